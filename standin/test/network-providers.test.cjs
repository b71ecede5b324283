'use strict';
// The network's partner providers: the administrators' and the verification staff's pages only
// (a nurse is refused and nothing is written), one organisation's records per request (the
// verification staff act for one and may choose another; no one else may), the add rules
// (a duplicate legal name, a unit without its hospital), the profile and the status steps.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, withRecords } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');
const { SMALL_PDF: PDF, SMALL_PNG: PNG, form } = require('../testkit/forms.cjs');

const OTHER_ORG = 'org-other-health';

async function world(t) {
  const w = await startWorld(t, { roles: ['NURSE', 'SITE_ADMIN', 'PLATFORM_SUPER_ADMIN'] });
  const db = openRecords(w.dataDir);
  t.after(() => db.close());
  const org = db.prepare("SELECT data ->> '$.organizationId' AS org FROM records WHERE collection = 'sites' ORDER BY seq LIMIT 1").get().org;
  withRecords(w.dataDir, (store) => store.insert('organizations', '', { id: OTHER_ORG, name: 'Other Health', createdAt: 'x', updatedAt: 'x' }));
  // The verification staff act for an organisation: by default the one the world was set up with.
  const verifier = (actingFor = org) => (method, path, body) => w.as('PLATFORM_SUPER_ADMIN')(method, path,
    { body, headers: actingFor ? { 'x-act-as-org': actingFor } : {} });
  return { ...w, org, db, digest: () => recordsDigest(db), admin: w.sending('ORG_ADMIN'), verifier };
}

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

const NEW = {
  legalEntityName: 'Mbale Referral Hospital', providerType: 'HOSPITAL', tradingName: null, primaryContactEmail: null, notes: null,
  linkedOrganizationId: null, linkedSiteId: null, parentProviderId: null, ownershipType: null,
};

test('a nurse is refused on every provider route, and an administrator on the verifier-only steps; nothing is written', async (t) => {
  const { as, admin, digest, org } = await world(t);
  const hospital = ok(await admin('POST', '/api/network/providers', { ...NEW, linkedOrganizationId: org }), 201);
  const nurse = as('NURSE');
  const before = digest();
  for (const [method, path, body] of [
    ['GET', '/api/network/providers'], ['GET', '/api/network/providers/summary'], ['GET', '/api/network/provider-context'],
    ['GET', '/api/network/providers/listing-readiness'], ['POST', '/api/network/providers', NEW], ['GET', `/api/network/providers/${hospital.id}`],
    ['PATCH', `/api/network/providers/${hospital.id}`, { website: 'x' }], ['POST', `/api/network/providers/${hospital.id}/transition`, { action: 'SUBMIT' }],
    ['PUT', `/api/network/providers/${hospital.id}/institution`, { parentProviderId: null, ownershipType: null }],
    ['POST', `/api/network/providers/${hospital.id}/locations`, { locationName: 'A', addressLine1: 'B', cityOrDistrict: 'C' }],
    ['POST', `/api/network/providers/${hospital.id}/invite`, { firstName: 'A', lastName: 'B', email: 'a@example.org' }],
  ]) {
    const res = await nurse(method, path, body === undefined ? {} : { body });
    assert.equal(res.status, 403, `${method} ${path}`);
  }
  // The organisation's own administrator may not take a verification step, even on its own provider.
  for (const action of ['START_REVIEW', 'VERIFY', 'ACTIVATE', 'REJECT', 'REINSTATE']) {
    const res = await admin('POST', `/api/network/providers/${hospital.id}/transition`, { action, notes: 'because' });
    assert.equal(res.status, 403, action);
  }
  assert.equal(digest(), before);
});

test('the organisation in scope: the verification staff act for one, may name another, and no one else may', async (t) => {
  const { admin, as, verifier, org, digest } = await world(t);
  const mine = ok(await admin('POST', '/api/network/providers', { ...NEW, linkedOrganizationId: org }), 201);
  const theirs = ok(await verifier(OTHER_ORG)('POST', '/api/network/providers', { ...NEW, legalEntityName: 'Other Clinic', providerType: 'CLINIC' }), 201);
  assert.equal(theirs.organizationId, OTHER_ORG);

  // The administrator sees her own organisation's provider only; naming the other is refused.
  assert.deepEqual(ok(await admin('GET', '/api/network/providers')).map((p) => p.id), [mine.id]);
  const before = digest();
  assert.equal((await admin('GET', `/api/network/providers?organizationId=${OTHER_ORG}`)).status, 403);
  assert.equal((await admin('POST', `/api/network/providers?organizationId=${OTHER_ORG}`, { ...NEW, legalEntityName: 'Sneaky' })).status, 403);
  assert.equal((await admin('GET', `/api/network/providers/${theirs.id}`)).status, 404);
  // Only the platform's staff act for an organisation.
  assert.equal((await as('ORG_ADMIN')('GET', '/api/network/providers', { headers: { 'x-act-as-org': OTHER_ORG } })).status, 403);
  assert.equal(digest(), before);

  // The verifier: her own organisation is the one she acts for; she may choose another on record.
  const v = verifier();
  assert.deepEqual(ok(await v('GET', '/api/network/providers')).map((p) => p.id), [mine.id]);
  assert.deepEqual(ok(await v('GET', `/api/network/providers?organizationId=${OTHER_ORG}`)).map((p) => p.id), [theirs.id]);
  assert.equal((await v('GET', '/api/network/providers?organizationId=no-such-org')).status, 404);
  assert.equal((await verifier(null)('GET', '/api/network/providers')).status, 409);
  assert.equal((await verifier('no-such-org')('GET', '/api/network/providers')).status, 404);

  const ctxMine = ok(await admin('GET', '/api/network/provider-context'));
  assert.deepEqual([ctxMine.canVerify, ctxMine.canChooseOrganisation, ctxMine.organization.id, ctxMine.organisations.length], [false, false, org, 1]);
  assert.deepEqual(ctxMine.hospitals, [{ id: mine.id, name: 'Mbale Referral Hospital', networkStatus: 'DRAFT' }]);
  assert.equal(ctxMine.sites.length, 2);
  assert.ok(ctxMine.requirements.rows.length > 0);
  const ctxOther = ok(await v('GET', `/api/network/provider-context?organizationId=${OTHER_ORG}`));
  assert.deepEqual([ctxOther.canVerify, ctxOther.canChooseOrganisation, ctxOther.organization.id], [true, true, org]);
  assert.deepEqual(ctxOther.organisations.map((o) => o.id).sort(), [org, OTHER_ORG].sort());
  assert.deepEqual([ctxOther.sites, ctxOther.hospitals], [[], []]);

  // Outside the pages that work for an organisation the header is no one's business: a site
  // administrator whose program still sends it signs out.
  assert.equal((await as('SITE_ADMIN')('GET', '/api/network/providers', { headers: { 'x-act-as-org': org } })).status, 403);
  const out = await as('SITE_ADMIN')('POST', '/api/auth/logout', { headers: { 'x-act-as-org': org } });
  assert.ok(out.status < 300, JSON.stringify(out.body));
  assert.equal((await as('SITE_ADMIN')('GET', '/api/auth/me')).status, 401);
});

test('adding: the nine keys, a duplicate legal name, a unit needs its hospital, and only its own sites', async (t) => {
  const { admin, as, org, main, clinic, digest } = await world(t);
  const hospital = ok(await admin('POST', '/api/network/providers', { ...NEW, linkedOrganizationId: org, linkedSiteId: main }), 201);
  assert.deepEqual([hospital.networkStatus, hospital.linkedSiteId, hospital.eligibility.status, hospital.locations, hospital.representatives],
    ['DRAFT', main, 'INELIGIBLE_MISSING_CREDENTIAL', [], []]);
  const pharmacy = ok(await admin('POST', '/api/network/providers', { ...NEW, legalEntityName: '  Hospital Pharmacy ', providerType: 'PHARMACY',
    tradingName: 'The Pharmacy', primaryContactEmail: 'rx@example.org', notes: 'Ground floor', linkedOrganizationId: org,
    parentProviderId: hospital.id, ownershipType: 'HOSPITAL_OWNED' }), 201);
  assert.deepEqual([pharmacy.legalEntityName, pharmacy.tradingName, pharmacy.parentProviderId, pharmacy.ownershipType],
    ['Hospital Pharmacy', 'The Pharmacy', hospital.id, 'HOSPITAL_OWNED']);
  assert.deepEqual(pharmacy.eligibility.credentials.map((c) => [c.credentialType, c.state]),
    [['FACILITY_LICENCE', 'MISSING'], ['PHARMACY_LICENCE', 'MISSING']]);

  const before = digest();
  const refused = [
    [{ ...NEW, legalEntityName: 'hospital PHARMACY' }, 409, 'legalEntityName'],
    [{ ...NEW, legalEntityName: 'Unit', providerType: 'LABORATORY', ownershipType: 'HOSPITAL_OWNED' }, 400, 'parentProviderId'],
    [{ ...NEW, legalEntityName: 'Unit', providerType: 'LABORATORY', parentProviderId: pharmacy.id, ownershipType: 'HOSPITAL_OWNED' }, 400, 'parentProviderId'],
    [{ ...NEW, legalEntityName: 'Wing', parentProviderId: hospital.id, ownershipType: 'HOSPITAL_OWNED' }, 400, 'parentProviderId'],
    [{ ...NEW, legalEntityName: 'Unit', providerType: 'DIAGNOSTIC_CENTRE' }, 400, 'providerType'],
    [{ ...NEW, legalEntityName: '  ' }, 400, 'legalEntityName'],
    [{ ...NEW, legalEntityName: 'Unit', linkedOrganizationId: OTHER_ORG }, 400, 'linkedOrganizationId'],
    [{ ...NEW, legalEntityName: 'Unit', primaryContactEmail: 'not an address' }, 400, 'primaryContactEmail'],
    [{ ...NEW, legalEntityName: 'Unit', siteId: main }, 400, 'siteId'],
  ];
  for (const [body, status, field] of refused) {
    const res = await admin('POST', '/api/network/providers', body);
    assert.deepEqual([res.status, res.body.field], [status, field], JSON.stringify(body));
  }
  assert.match((await admin('POST', '/api/network/providers', refused[0][0])).body.message, /already exists/);
  // A site administrator of the main site may not file a provider under the clinic's site.
  assert.equal((await as('SITE_ADMIN')('POST', '/api/network/providers', { body: { ...NEW, legalEntityName: 'Unit', linkedSiteId: clinic } })).status, 404);
  assert.equal(digest(), before);
});

test('the list: filters, list fields and the summary; the profile and the status steps', async (t) => {
  const { admin, verifier, org } = await world(t);
  const hospital = ok(await admin('POST', '/api/network/providers', { ...NEW, linkedOrganizationId: org }), 201);
  const lab = ok(await admin('POST', '/api/network/providers', { ...NEW, legalEntityName: 'Elgon Lab Services', tradingName: 'Elgon Lab', providerType: 'LABORATORY' }), 201);

  // The profile: a blank clears, the legal name may not be blanked, a later updatedAt every time.
  const edited = ok(await admin('PATCH', `/api/network/providers/${lab.id}`, { legalEntityName: 'Elgon Laboratory Services', tradingName: '',
    website: 'https://elgon.example', publicDirectoryListed: false, notes: 'Pays late' }));
  assert.deepEqual([edited.legalEntityName, edited.tradingName, edited.website, edited.publicDirectoryListed, edited.notes],
    ['Elgon Laboratory Services', null, 'https://elgon.example', false, 'Pays late']);
  assert.ok(edited.updatedAt > lab.updatedAt);
  for (const [body, status, field] of [[{ legalEntityName: ' ' }, 400, 'legalEntityName'], [{ legalEntityName: 'mbale referral hospital' }, 409, 'legalEntityName'],
    [{ billingContactEmail: 'x@' }, 400, 'billingContactEmail'], [{ statusReason: 'x' }, 400, 'statusReason']]) {
    const res = await admin('PATCH', `/api/network/providers/${lab.id}`, body);
    assert.deepEqual([res.status, res.body.field], [status, field], JSON.stringify(body));
  }

  // Submitting needs an active location; the location carries the list's primary location.
  assert.equal((await admin('POST', `/api/network/providers/${lab.id}/transition`, { action: 'SUBMIT' })).status, 409);
  const where = { locationName: 'Main lab', addressLine1: 'Plot 4 Republic St', addressLine2: null, cityOrDistrict: 'Mbale', region: 'Eastern',
    country: 'Uganda', telephone: null, email: null, latitude: 1.0821, longitude: 34.1754, operatingHours: { text: 'Mon–Fri 08:00–17:00' },
    isPrimary: true, isActive: true };
  ok(await admin('POST', `/api/network/providers/${lab.id}/locations`, where), 201);
  ok(await admin('POST', `/api/network/providers/${lab.id}/locations`, { ...where, locationName: 'Tororo branch', cityOrDistrict: 'Tororo', isPrimary: false }), 201);
  const submitted = ok(await admin('POST', `/api/network/providers/${lab.id}/transition`, { action: 'SUBMIT' }));
  assert.equal(submitted.networkStatus, 'APPLICATION_SUBMITTED');
  assert.equal((await admin('POST', `/api/network/providers/${lab.id}/transition`, { action: 'SUBMIT' })).status, 409);

  const rows = ok(await admin('GET', '/api/network/providers'));
  const row = rows.find((r) => r.id === lab.id);
  assert.deepEqual([row.primaryLocation.locationName, row.primaryLocation.cityOrDistrict, row.locationCount, row.eligibilityStatus,
    row.requiredCredentials, row.licenceExpiry, row.outstandingActions],
  ['Main lab', 'Mbale', 2, 'INELIGIBLE_MISSING_CREDENTIAL', { valid: 0, total: 1 }, null, ['Upload facility licence', 'Start review']]);
  const ids = async (query) => ok(await admin('GET', `/api/network/providers?${query}`)).map((r) => r.id);
  for (const [query, expected] of [
    ['q=elgon', [lab.id]], ['q=MBALE+REF', [hospital.id]], ['type=LABORATORY', [lab.id]], ['status=DRAFT', [hospital.id]],
    ['eligibility=INELIGIBLE', [hospital.id, lab.id]], ['eligibility=ELIGIBLE', []], ['location=tororo', [lab.id]], ['location=eastern', [lab.id]],
    ['credentialStatus=PENDING', []], ['expiryDays=30', []], ['q=', [hospital.id, lab.id]],
  ]) assert.deepEqual(await ids(query), expected, query);
  for (const query of ['type=DIAGNOSTIC_CENTRE', 'status=OPEN', 'eligibility=MAYBE', 'expiryDays=soon']) {
    assert.equal((await admin('GET', `/api/network/providers?${query}`)).status, 400, query);
  }
  assert.deepEqual(ok(await admin('GET', '/api/network/providers/summary')), { total: 2, draft: 1, awaitingReview: 1, verified: 0, active: 0,
    suspended: 0, expired: 0, missingRequiredCredential: 2, renewalPending: 0 });

  // The verification staff take the review steps; a rejection needs its reason and keeps it.
  const v = verifier();
  ok(await v('POST', `/api/network/providers/${lab.id}/transition`, { action: 'START_REVIEW' }));
  assert.equal((await v('POST', `/api/network/providers/${lab.id}/transition`, { action: 'REJECT', notes: ' ' })).status, 400);
  const rejected = ok(await v('POST', `/api/network/providers/${lab.id}/transition`, { action: 'REJECT', notes: 'Licence unreadable' }));
  assert.deepEqual([rejected.networkStatus, rejected.statusReason, rejected.eligibility.status], ['REJECTED', 'Licence unreadable', 'INELIGIBLE_MISSING_CREDENTIAL']);
  assert.deepEqual(rejected.statusHistory.map((h) => h.to), ['APPLICATION_SUBMITTED', 'UNDER_REVIEW', 'REJECTED']);
});

const dayFromNow = (n) => new Date(Date.now() + n * 86_400_000).toISOString().slice(0, 10);

test('credentials: uploaded pending, verified by the verification staff only, a renewal taking over; eligibility and activation follow', async (t) => {
  const { as, admin, verifier, org, digest } = await world(t);
  const v = verifier();
  const clinic = ok(await admin('POST', '/api/network/providers', { ...NEW, legalEntityName: 'Namakwekwe Clinic', providerType: 'CLINIC' }), 201);
  const location = ok(await admin('POST', `/api/network/providers/${clinic.id}/locations`,
    { locationName: 'Clinic', addressLine1: 'Plot 1', cityOrDistrict: 'Mbale', isPrimary: true, isActive: true }), 201);
  const upload = (fields, file = { name: 'licence.pdf', type: 'application/pdf', bytes: PDF }, who = as('ORG_ADMIN')) =>
    who('POST', `/api/network/providers/${clinic.id}/credentials`, form(fields, file));

  // What an upload needs: a type, a document that is one, the expiry date the policy asks for.
  for (const [fields, file, field] of [
    [{ credentialType: 'FACILITY_LICENCE', expiryDate: dayFromNow(300) }, null, 'file'],
    [{ credentialType: 'FACILITY_LICENCE', expiryDate: dayFromNow(300) }, { name: 'licence.pdf', type: 'application/pdf', bytes: Buffer.from('not a pdf') }, 'file'],
    [{ credentialType: 'FACILITY_LICENCE' }, undefined, 'expiryDate'],
    [{ credentialType: 'DEGREE', expiryDate: dayFromNow(300) }, undefined, 'credentialType'],
    [{ credentialType: 'FACILITY_LICENCE', expiryDate: dayFromNow(300), locationId: 'elsewhere' }, undefined, 'locationId'],
  ]) {
    const res = await upload(fields, file);
    assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(fields));
  }
  const first = ok(await upload({ credentialType: 'FACILITY_LICENCE', credentialNumber: 'UMDPC/F/118', issuingAuthority: 'Medical Board',
    issuedDate: dayFromNow(-60), expiryDate: dayFromNow(20), locationId: location.id }), 201);
  assert.deepEqual([first.verificationStatus, first.isCurrent, first.ownerOrganizationId, first.hasDocument, first.documentId],
    ['PENDING', false, org, true, undefined]);
  const document = await admin('GET', `/api/network/provider-credentials/${first.id}/document`);
  assert.equal(document.status, 200);

  const queue = ok(await admin('GET', '/api/network/provider-credentials?status=PENDING'));
  assert.deepEqual(queue.map((c) => [c.id, c.providerName, c.providerTradingName]), [[first.id, 'Namakwekwe Clinic', null]]);
  assert.equal((await admin('GET', '/api/network/provider-credentials?status=LOST')).status, 400);

  // Only the verification staff decide; the organisation's own administrator is refused and nothing is written.
  const before = digest();
  assert.equal((await admin('POST', `/api/network/provider-credentials/${first.id}/verify`, { method: 'DOCUMENT_REVIEW' })).status, 403);
  assert.equal((await admin('POST', `/api/network/provider-credentials/${first.id}/reject`, { notes: 'x', requestReplacement: true })).status, 403);
  assert.equal((await v('POST', `/api/network/provider-credentials/${first.id}/reject`, { notes: '  ', requestReplacement: true })).status, 400);
  assert.equal((await v('POST', `/api/network/provider-credentials/${first.id}/verify`, { method: 'GUESSWORK' })).status, 400);
  assert.equal(digest(), before);

  const verified = ok(await v('POST', `/api/network/provider-credentials/${first.id}/verify`,
    { method: 'REGULATOR_REGISTER_CHECK', source: 'Public register' }));
  assert.deepEqual([verified.verificationStatus, verified.isCurrent, verified.verificationMethod, verified.verificationSource, Boolean(verified.verifiedAt)],
    ['VERIFIED', true, 'REGULATOR_REGISTER_CHECK', 'Public register', true]);
  assert.equal((await v('POST', `/api/network/provider-credentials/${first.id}/verify`, { method: 'DOCUMENT_REVIEW' })).status, 409);

  // Expiring within the policy's warning days: eligible once active, renewal due, in the expiry filter.
  let row = ok(await admin('GET', '/api/network/providers?expiryDays=30')).find((r) => r.id === clinic.id);
  assert.deepEqual([row.eligibilityStatus, row.requiredCredentials, row.licenceExpiry.expiryDate], ['NOT_ACTIVE', { valid: 1, total: 1 }, dayFromNow(20)]);
  assert.deepEqual(ok(await admin('GET', '/api/network/providers?expiryDays=14')), []);
  ok(await admin('POST', `/api/network/providers/${clinic.id}/transition`, { action: 'SUBMIT' }));
  for (const action of ['START_REVIEW', 'VERIFY', 'ACTIVATE']) ok(await v('POST', `/api/network/providers/${clinic.id}/transition`, { action }));
  const active = ok(await admin('GET', `/api/network/providers/${clinic.id}`));
  assert.deepEqual([active.networkStatus, active.eligibility.status, active.eligibility.eligible, active.eligibility.warnings.length],
    ['ACTIVE', 'EXPIRING', true, 1]);

  // The renewal waits beside the one in force, then takes over once verified; the old one stays in history.
  const renewal = ok(await upload({ credentialType: 'FACILITY_LICENCE', expiryDate: dayFromNow(400), replacesCredentialId: first.id },
    { name: 'renewal.png', type: 'image/png', bytes: PNG }), 201);
  assert.equal(ok(await admin('GET', '/api/network/providers/summary')).renewalPending, 1);
  assert.deepEqual(ok(await admin('GET', `/api/network/providers/${clinic.id}`)).eligibility.credentials[0],
    { credentialType: 'FACILITY_LICENCE', state: 'EXPIRING', expiryDate: dayFromNow(20), renewalPending: true });
  ok(await v('POST', `/api/network/provider-credentials/${renewal.id}/verify`, { method: 'DOCUMENT_REVIEW' }));
  const list = ok(await admin('GET', `/api/network/providers/${clinic.id}/credentials`));
  assert.deepEqual(list.map((c) => [c.id, c.isCurrent, c.replacedById]), [[renewal.id, true, null], [first.id, false, renewal.id]]);
  assert.equal((await upload({ credentialType: 'FACILITY_LICENCE', expiryDate: dayFromNow(500), replacesCredentialId: first.id })).status, 409);
  assert.equal(ok(await admin('GET', `/api/network/providers/${clinic.id}`)).eligibility.status, 'ELIGIBLE');

  // A rejection keeps its reason and whether a replacement was asked for.
  const third = ok(await upload({ credentialType: 'PROFESSIONAL_INDEMNITY' }), 201);
  const rejected = ok(await v('POST', `/api/network/provider-credentials/${third.id}/reject`, { notes: 'Cover lapsed', requestReplacement: false }));
  assert.deepEqual([rejected.verificationStatus, rejected.verificationNotes, rejected.requestReplacement], ['REJECTED', 'Cover lapsed', false]);
  assert.deepEqual(ok(await admin('GET', '/api/network/providers?credentialStatus=REJECTED')).map((r) => r.id), [clinic.id]);
});

test('the requirements: a built-in policy until saved, the whole list replaced, eligibility and activation following it', async (t) => {
  const { as, admin, verifier, digest } = await world(t);
  const v = verifier();
  const start = ok(await admin('GET', '/api/network/provider-requirements'));
  assert.equal(start.isDefault, true);
  const lab = ok(await admin('POST', '/api/network/providers', { ...NEW, legalEntityName: 'Elgon Lab', providerType: 'LABORATORY' }), 201);
  ok(await admin('POST', `/api/network/providers/${lab.id}/locations`, { locationName: 'Lab', addressLine1: 'Plot 2', cityOrDistrict: 'Mbale' }), 201);
  const licence = ok(await as('ORG_ADMIN')('POST', `/api/network/providers/${lab.id}/credentials`,
    form({ credentialType: 'FACILITY_LICENCE', expiryDate: dayFromNow(300) }, { name: 'l.pdf', type: 'application/pdf', bytes: PDF })), 201);
  ok(await v('POST', `/api/network/provider-credentials/${licence.id}/verify`, { method: 'DOCUMENT_REVIEW' }));
  ok(await admin('POST', `/api/network/providers/${lab.id}/transition`, { action: 'SUBMIT' }));
  for (const action of ['START_REVIEW', 'VERIFY']) ok(await v('POST', `/api/network/providers/${lab.id}/transition`, { action }));

  // Requiring a laboratory licence for laboratories: the lab is ineligible at once and cannot be activated.
  const rows = [
    { providerType: null, credentialType: 'FACILITY_LICENCE', requiredForActivation: true, mustHaveExpiryDate: true, active: true, warningDays: [30, 14, 7] },
    { providerType: 'LABORATORY', credentialType: 'LABORATORY_LICENCE', requiredForActivation: true, mustHaveExpiryDate: false, active: true, warningDays: [] },
    { providerType: 'PHYSIOTHERAPY', credentialType: 'OTHER', requiredForActivation: true, mustHaveExpiryDate: false, active: false, warningDays: [60] },
  ];
  const saved = ok(await admin('PUT', '/api/network/provider-requirements', { rows }));
  assert.deepEqual(saved, { rows, isDefault: false });
  const row = ok(await admin('GET', '/api/network/providers')).find((r) => r.id === lab.id);
  assert.deepEqual([row.eligibilityStatus, row.requiredCredentials], ['INELIGIBLE_MISSING_CREDENTIAL', { valid: 1, total: 2 }]);
  const refused = await v('POST', `/api/network/providers/${lab.id}/transition`, { action: 'ACTIVATE' });
  assert.equal(refused.status, 409);
  assert.match(refused.body.message, /Laboratory licence is missing/);
  assert.deepEqual(ok(await admin('GET', '/api/network/provider-context')).requirements.rows, rows);

  // A bad row is refused whole, naming it; an empty list is a policy of its own.
  const before = digest();
  for (const [body, field] of [
    [{ rows: [{ ...rows[0], credentialType: 'DEGREE' }] }, 'rows[0].credentialType'],
    [{ rows: [rows[0], { ...rows[1], warningDays: [30, 0] }] }, 'rows[1].warningDays'],
    [{ rows: [{ ...rows[0], providerType: 'SPACESHIP' }] }, 'rows[0].providerType'],
    [{ rows: [{ ...rows[0], extra: 1 }] }, 'rows[0].extra'],
    [{}, 'rows'],
  ]) {
    const res = await admin('PUT', '/api/network/provider-requirements', body);
    assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(body));
  }
  assert.equal(digest(), before);
  assert.deepEqual(ok(await admin('PUT', '/api/network/provider-requirements', { rows: [] })), { rows: [], isDefault: false });
  ok(await v('POST', `/api/network/providers/${lab.id}/transition`, { action: 'ACTIVATE' }));
  assert.equal(ok(await admin('GET', `/api/network/providers/${lab.id}`)).eligibility.status, 'ELIGIBLE');
});

test('the demo: partners in all nine statuses, a second organisation with its submitted clinic, and what each viewer is offered', async (t) => {
  const { startDemoWorld } = require('../testkit/world.cjs');
  const { as, dataDir } = await startDemoWorld(t, { password: 'demo partners password', who: ['org.admin', 'platform.super.admin'] });
  const db = openRecords(dataDir);
  t.after(() => db.close());
  const org = db.prepare("SELECT data ->> '$.organizationId' AS org FROM records WHERE collection = 'sites' ORDER BY seq LIMIT 1").get().org;
  const admin = as('org.admin');
  const v = (method, path) => as('platform.super.admin')(method, path, { headers: { 'x-act-as-org': org } });
  const read = async (send, path) => ok(await send('GET', path));

  const rows = await read(admin, '/api/network/providers');
  assert.deepEqual([...new Set(rows.map((r) => r.networkStatus))].sort(), ['ACTIVE', 'APPLICATION_SUBMITTED', 'DRAFT', 'EXPIRED', 'REJECTED',
    'SUSPENDED', 'TERMINATED', 'UNDER_REVIEW', 'VERIFIED']);
  const byId = new Map(rows.map((r) => [r.id, r]));
  assert.deepEqual(['demo-npp-main', 'demo-npp-2', 'demo-npp-3', 'demo-npp-6', 'demo-npp-rx'].map((id) => byId.get(id).eligibilityStatus),
    ['ELIGIBLE', 'EXPIRING', 'SUSPENDED', 'INELIGIBLE_CREDENTIAL_EXPIRED', 'INELIGIBLE_MISSING_CREDENTIAL']);
  assert.deepEqual([byId.get('demo-npp-rx').parentProviderId, byId.get('demo-npp-aff').ownershipType], ['demo-npp-main', 'INDEPENDENT_AFFILIATED']);
  const detail = await read(admin, '/api/network/providers/demo-npp-1');
  assert.deepEqual(detail.representatives.map((r) => [Boolean(r.invitation.acceptedAt), Boolean(r.invitation.revokedAt)]), [[true, false], [false, true]]);
  const summary = await read(admin, '/api/network/providers/summary');
  assert.deepEqual([summary.total, summary.awaitingReview, summary.renewalPending], [12, 2, 1]);
  const rejected = (await read(admin, '/api/network/providers/demo-npp-7/credentials'))[0];
  assert.deepEqual([rejected.verificationStatus, Boolean(rejected.verificationNotes)], ['REJECTED', true]);
  const document = await admin('GET', '/api/network/provider-credentials/demo-nfc-7/document');
  assert.equal(document.bytes.subarray(0, 5).toString('latin1'), '%PDF-');

  // The administrator is offered her organisation only; the verification staff every one, and the
  // second organisation's clinic waits there with its licence.
  assert.deepEqual((await read(admin, '/api/network/provider-context')).organisations.map((o) => o.id), [org]);
  const ctx = await read(v, '/api/network/provider-context');
  const second = ctx.organisations.find((o) => o.id !== org);
  assert.equal(second.name, 'Elgon Partners Health');
  const theirs = await read(v, `/api/network/providers?organizationId=${second.id}`);
  assert.deepEqual(theirs.map((r) => [r.legalEntityName, r.networkStatus]), [['Elgon Community Clinic Ltd', 'APPLICATION_SUBMITTED']]);
  const queue = await read(v, `/api/network/provider-credentials?status=PENDING&organizationId=${second.id}`);
  assert.deepEqual(queue.map((c) => [c.providerTradingName, c.credentialType]), [['Elgon Community Clinic', 'FACILITY_LICENCE']]);
  assert.equal((await admin('GET', `/api/network/provider-credentials?status=PENDING&organizationId=${second.id}`)).status, 403);
});

test('locations, the hospital link, representatives and readiness; a closed provider takes no more changes', async (t) => {
  const { admin, verifier, org, digest, dataDir } = await world(t);
  const hospital = ok(await admin('POST', '/api/network/providers', { ...NEW, linkedOrganizationId: org }), 201);
  const clinic = ok(await admin('POST', '/api/network/providers', { ...NEW, legalEntityName: 'Bugema Clinic', providerType: 'CLINIC' }), 201);
  const P = `/api/network/providers/${clinic.id}`;

  // One primary location: making another primary clears the first. Coordinates are numbers in range.
  const place = { locationName: 'Bugema', addressLine1: 'Plot 1', cityOrDistrict: 'Mbale', isPrimary: true };
  const first = ok(await admin('POST', `${P}/locations`, place), 201);
  assert.deepEqual([first.country, first.isActive, first.operatingHours], ['Uganda', true, null]);
  const second = ok(await admin('POST', `${P}/locations`, { ...place, locationName: 'Annex', latitude: -0.5, longitude: '34.25' }), 201);
  assert.deepEqual([second.latitude, second.longitude], [-0.5, 34.25]);
  const edited = ok(await admin('PATCH', `/api/network/provider-locations/${first.id}`, { region: 'Eastern', operatingHours: { text: 'Mon–Fri' }, isActive: false }));
  assert.deepEqual([edited.region, edited.operatingHours, edited.isActive, edited.isPrimary, edited.locationName], ['Eastern', { text: 'Mon–Fri' }, false, false, 'Bugema']);
  let before = digest();
  for (const [path, body, field] of [
    [`${P}/locations`, { ...place, locationName: ' ' }, 'locationName'], [`${P}/locations`, { locationName: 'X', addressLine1: 'Y' }, 'cityOrDistrict'],
    [`${P}/locations`, { ...place, latitude: '12,5' }, 'latitude'], [`${P}/locations`, { ...place, longitude: 181 }, 'longitude'],
    [`${P}/locations`, { ...place, operatingHours: { text: 'x', days: 5 } }, 'operatingHours'], [`${P}/locations`, { ...place, email: 'nope' }, 'email'],
  ]) {
    const res = await admin('POST', path, body);
    assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(body));
  }
  assert.equal((await admin('PATCH', `/api/network/provider-locations/${first.id}`, { addressLine1: '' })).status, 400);
  assert.equal(digest(), before);
  const detail = ok(await admin('GET', P));
  assert.deepEqual(detail.locations.map((l) => [l.locationName, l.isPrimary]), [['Bugema', false], ['Annex', true]]);
  assert.deepEqual(detail.primaryLocation.locationName, 'Annex');

  // The hospital link: both keys or neither, to a hospital of the organisation other than itself.
  const linked = ok(await admin('PUT', `${P}/institution`, { parentProviderId: hospital.id, ownershipType: 'INDEPENDENT_AFFILIATED' }));
  assert.deepEqual([linked.parentProviderId, linked.ownershipType], [hospital.id, 'INDEPENDENT_AFFILIATED']);
  assert.ok(linked.updatedAt > detail.updatedAt);
  for (const [id, body, field] of [
    [clinic.id, { parentProviderId: hospital.id, ownershipType: null }, 'ownershipType'], [clinic.id, { parentProviderId: clinic.id, ownershipType: 'HOSPITAL_OWNED' }, 'parentProviderId'],
    [hospital.id, { parentProviderId: hospital.id, ownershipType: 'HOSPITAL_OWNED' }, 'parentProviderId'], [clinic.id, { parentProviderId: 'nothing', ownershipType: 'HOSPITAL_OWNED' }, 'parentProviderId'],
  ]) {
    const res = await admin('PUT', `/api/network/providers/${id}/institution`, body);
    assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(body));
  }
  const unlinked = ok(await admin('PUT', `${P}/institution`, { parentProviderId: null, ownershipType: null }));
  assert.deepEqual([unlinked.parentProviderId, unlinked.ownershipType], [null, null]);

  // An invitation valid 72 hours; inviting the same address again supersedes the first.
  const sent = ok(await admin('POST', `${P}/invite`, { firstName: ' Rita ', lastName: 'Namono', email: 'rita@bugema.example' }), 201);
  assert.equal(Date.parse(sent.invitation.expiresAt) - Date.parse(sent.invitation.sentAt), 72 * 3600000);
  ok(await admin('POST', `${P}/invite`, { firstName: 'Rita', lastName: 'Namono', email: 'RITA@bugema.example' }), 201);
  const reps = ok(await admin('GET', P)).representatives;
  assert.deepEqual(reps.map((r) => [r.name, Boolean(r.invitation.revokedAt)]), [['Rita Namono', true], ['Rita Namono', false]]);
  assert.equal((await admin('POST', `${P}/invite`, { firstName: 'Rita', lastName: 'Namono', email: 'not-an-address' })).status, 400);

  // Readiness: what keeps each provider off the public page.
  const readiness = ok(await admin('GET', '/api/network/providers/listing-readiness'));
  assert.deepEqual([readiness.listedPublicly, readiness.total], [0, 2]);
  assert.deepEqual(readiness.providers.find((p) => p.id === hospital.id).blockers,
    ['Not active in the network (draft)', 'Facility licence is missing', 'No active location']);

  // The status steps keep to the table; a terminated record is kept for history and changes no more.
  const v = verifier();
  ok(await admin('POST', `${P}/transition`, { action: 'SUBMIT' }));
  for (const action of ['START_REVIEW', 'VERIFY']) ok(await v('POST', `${P}/transition`, { action }));
  assert.equal((await v('POST', `${P}/transition`, { action: 'ACTIVATE' })).status, 409); // no licence yet
  assert.equal((await admin('POST', `${P}/transition`, { action: 'TERMINATE', notes: 'x' })).status, 409); // not from VERIFIED
  withRecords(dataDir, (store) => store.update('network-providers', '', { ...store.get('network-providers', '', clinic.id),
    networkStatus: 'TERMINATED', statusReason: 'Closed' }));
  before = digest();
  for (const [method, path, body] of [['PATCH', P, { website: 'x' }], ['POST', `${P}/locations`, place], ['PUT', `${P}/institution`,
    { parentProviderId: null, ownershipType: null }], ['POST', `${P}/invite`, { firstName: 'A', lastName: 'B', email: 'a@b.example' }],
  ['PATCH', `/api/network/provider-locations/${first.id}`, { region: 'North' }], ['POST', `${P}/transition`, { action: 'SUBMIT' }]]) {
    const res = await admin(method, path, body);
    assert.equal(res.status, 409, `${method} ${path}`);
  }
  assert.equal(digest(), before);
});
