'use strict';
// The healthcare network's switch, practitioner register, credential review and contracts: the
// administrators' pages only (a nurse is refused and nothing is written), the managers' writes
// only theirs, onboarding steps by the table, uploads as forms with a real document, contracts
// along their steps.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');
const { SMALL_PDF: PDF, SMALL_PNG: PNG, form } = require('../testkit/forms.cjs');

async function world(t) {
  const w = await startWorld(t, { roles: ['NURSE', 'SITE_ADMIN', 'INSTITUTIONAL_OWNER'] });
  const db = openRecords(w.dataDir);
  t.after(() => db.close());
  return { ...w, digest: () => recordsDigest(db) };
}

test('the network pages are the administrators\': a nurse is refused on every route group and nothing is written', async (t) => {
  const { as, sending, digest } = await world(t);
  const made = (await sending('ORG_ADMIN')('POST', '/api/network/practitioners', { legalName: 'Dr. Aisha Nankya', email: 'aisha@example.org' })).body;
  const nurse = as('NURSE');
  const before = digest();
  for (const [method, path, body] of [
    ['GET', '/api/network/status'], ['PUT', '/api/network/flag', { enabled: true }], ['GET', '/api/network/policy'],
    ['PUT', '/api/network/policy', { contractRequired: true }], ['GET', '/api/network/practitioners'],
    ['POST', '/api/network/practitioners', { legalName: 'X', email: 'x@example.org' }], ['GET', `/api/network/practitioners/${made.id}`],
    ['PATCH', `/api/network/practitioners/${made.id}`, { phone: '0700' }], ['POST', `/api/network/practitioners/${made.id}/invite`],
    ['POST', `/api/network/practitioners/${made.id}/transition`, { action: 'SUBMIT' }], ['GET', '/api/network/credentials?status=PENDING'],
    ['GET', '/api/network/contracts'], ['GET', `/api/network/practitioners/${made.id}/contracts`],
    ['POST', `/api/network/practitioners/${made.id}/credentials`, { credentialType: 'DEGREE' }], ['POST', `/api/network/practitioners/${made.id}/notify-licensing`, {}],
    ['POST', `/api/network/practitioners/${made.id}/contracts`, { effectiveDate: '2026-01-01' }], ['POST', '/api/network/contracts/x/send', {}],
    ['GET', '/api/network/licensing/summary'], ['POST', '/api/network/licensing/run-check', {}], ['GET', '/api/network/affected-appointments'],
    ['GET', '/api/network/reassign-options'], ['POST', '/api/network/affected-appointments/x/resolve', { action: 'CANCEL' }],
    ['GET', '/api/network/command?preset=LAST_7_DAYS'], ['GET', '/api/network/command/options'], ['GET', '/api/network/command/lists/openReferrals'],
    ['GET', '/api/network/command/exceptions'], ['GET', '/api/network/command/managers'], ['POST', '/api/network/command/exceptions/x/dismiss', { reason: 'abc' }],
  ]) {
    const res = await nurse(method, path, body === undefined ? {} : { body });
    assert.equal(res.status, 403, `${method} ${path}`);
  }
  assert.equal(digest(), before);
});

test('the switch: off until a manager turns it on; a site administrator reads it but may not change it', async (t) => {
  const { as, sending } = await world(t);
  const admin = sending('ORG_ADMIN');
  assert.deepEqual((await admin('GET', '/api/network/status')).body.enabled, false);
  const refused = await sending('SITE_ADMIN')('PUT', '/api/network/flag', { enabled: true });
  assert.equal(refused.status, 403);
  assert.equal((await as('SITE_ADMIN')('GET', '/api/network/status')).body.canManage, false);
  for (const [body, field] of [[{}, 'enabled'], [{ enabled: 'true' }, 'enabled']]) {
    const res = await admin('PUT', '/api/network/flag', body);
    assert.deepEqual([res.status, res.body.field], [400, field]);
  }
  assert.deepEqual((await admin('PUT', '/api/network/flag', { enabled: true })).body.enabled, true);
  // One switch for the organisation: the owner and the site administrator see it on.
  assert.equal((await as('INSTITUTIONAL_OWNER')('GET', '/api/network/status')).body.enabled, true);
  assert.equal((await as('SITE_ADMIN')('GET', '/api/network/status')).body.enabled, true);
  assert.equal((await admin('PUT', '/api/network/flag', { enabled: false })).body.enabled, false);
  assert.equal((await admin('GET', '/api/network/status')).body.enabled, false);
});

test('the register: search and filter, the profile, the onboarding table and the invitation', async (t) => {
  const { sending, as } = await world(t);
  const admin = sending('ORG_ADMIN');
  const add = (legalName, email, extra = {}) => admin('POST', '/api/network/practitioners', { legalName, email, ...extra });
  const a = (await add('Dr. Aisha Nankya', 'aisha@example.org', { phone: null, specialty: 'Paediatrics', employmentRelationship: 'INTERNAL' })).body;
  const b = (await add('Dr. Ben & Sons Clinic', 'ben@example.org')).body;
  assert.deepEqual([a.networkStatus, a.employmentRelationship, a.phone, b.employmentRelationship, a.accountStatus], ['DRAFT', 'INTERNAL', null, 'INDEPENDENT_CONTRACTOR', 'NONE']);
  assert.equal((await add('Again', 'AISHA@example.org')).status, 409);
  assert.equal((await add('', 'c@example.org')).body.field, 'legalName');

  const names = async (query) => (await as('ORG_ADMIN')('GET', `/api/network/practitioners${query}`)).body.data.map((p) => p.legalName);
  assert.deepEqual(await names(''), ['Dr. Aisha Nankya', 'Dr. Ben & Sons Clinic']);
  assert.deepEqual(await names('?q=+ben+%26+'), ['Dr. Ben & Sons Clinic']);
  assert.deepEqual(await names('?q=AISHA%40'), ['Dr. Aisha Nankya']);
  assert.deepEqual(await names('?status=DRAFT&q=dr'), ['Dr. Aisha Nankya', 'Dr. Ben & Sons Clinic']);
  assert.deepEqual(await names('?status=ACTIVE'), []);
  assert.equal((await as('ORG_ADMIN')('GET', '/api/network/practitioners?status=BOGUS')).status, 400);

  // The profile: keys sent as null clear, the fee is a number, languages a list of texts.
  const saved = await admin('PATCH', `/api/network/practitioners/${a.id}`, {
    legalName: 'Dr. Aisha N. Nankya', phone: null, specialty: null, subspecialty: 'Neonatology', registrationNumber: 'UMDPC-1', regulatoryBody: 'UMDPC',
    qualifications: 'MBChB\nMMed', currentWorkplaces: null, telemedicineEnabled: true, languages: ['English', 'Luganda'], consultationFee: 50000,
  });
  assert.equal(saved.status, 200, JSON.stringify(saved.body));
  assert.deepEqual([saved.body.specialty, saved.body.languages, saved.body.consultationFee, saved.body.telemedicineEnabled], [null, ['English', 'Luganda'], 50000, true]);
  for (const [body, field] of [[{ consultationFee: '50,000' }, 'consultationFee'], [{ legalName: '  ' }, 'legalName'], [{ languages: 'English' }, 'languages']]) {
    const res = await admin('PATCH', `/api/network/practitioners/${a.id}`, body);
    assert.deepEqual([res.status, res.body.field], [400, field], JSON.stringify(body));
  }
  assert.equal((await admin('PATCH', `/api/network/practitioners/${a.id}`, { consultationFee: null })).body.consultationFee, null);

  // The onboarding steps by the table; a wrong step is 409 with a message, a reason is required where the table says.
  const step = (action, notes) => admin('POST', `/api/network/practitioners/${a.id}/transition`, notes === undefined ? { action } : { action, notes });
  assert.equal((await step('ACTIVATE')).status, 409);
  const walk = [['SUBMIT', 'APPLICATION_SUBMITTED'], ['START_REVIEW', 'UNDER_REVIEW'], ['VERIFY', 'VERIFIED'], ['ACTIVATE', 'ACTIVE']];
  for (const [action, reached] of walk) assert.equal((await step(action)).body.networkStatus, reached, action);
  const noReason = await step('SUSPEND', '   ');
  assert.deepEqual([noReason.status, noReason.body.field], [400, 'notes']);
  assert.equal((await step('SUSPEND', 'Licence query')).body.networkStatus, 'SUSPENDED');
  const wrong = await step('VERIFY');
  assert.equal(wrong.status, 409);
  assert.match(wrong.body.message, /suspended/);
  assert.equal((await step('TERMINATE', 'Left the region')).body.networkStatus, 'TERMINATED');
  assert.equal((await step('REINSTATE')).status, 409);

  // The invitation: sent once more while it waits, refused once the account exists.
  const invited = await admin('POST', `/api/network/practitioners/${b.id}/invite`);
  assert.deepEqual([invited.body.emailStatus, invited.body.accountStatus], ['SENT', 'INVITED']);
  assert.equal((await as('ORG_ADMIN')('GET', `/api/network/practitioners/${b.id}`)).body.accountStatus, 'INVITED');
  assert.equal((await admin('POST', `/api/network/practitioners/${b.id}/invite`)).status, 200);
  assert.equal((await as('ORG_ADMIN')('GET', '/api/network/practitioners/no-such')).status, 404);
  // The partner providers page's organisation scope: the user's own is heard, another refused.
  const org = (await as('ORG_ADMIN')('GET', '/api/network/status')).body.organizationId;
  assert.equal((await as('ORG_ADMIN')('GET', `/api/network/practitioners?organizationId=${org}`)).body.data.length, 2);
  assert.equal((await as('ORG_ADMIN')('GET', '/api/network/practitioners?organizationId=another-org')).status, 403);
});

test('credentials: uploaded as a form, pending until a reviewer verifies or rejects, the document given back as sent', async (t) => {
  const { sending, as, digest } = await world(t);
  const admin = sending('ORG_ADMIN');
  const owner = sending('INSTITUTIONAL_OWNER');
  const p = (await admin('POST', '/api/network/practitioners', { legalName: 'Dr. Joel Okot', email: 'joel@example.org' })).body;
  const upload = (fields, file) => as('ORG_ADMIN')('POST', `/api/network/practitioners/${p.id}/credentials`, form(fields, file));

  const before = digest();
  for (const [fields, file, status, field] of [
    [{ credentialType: 'PROFESSIONAL_REGISTRATION' }, null, 400, 'file'],
    [{ credentialType: 'PROFESSIONAL_REGISTRATION' }, { name: 'scan.pdf', type: 'application/pdf', bytes: Buffer.from('not a document') }, 400, 'file'],
    [{ credentialType: 'NOT_A_TYPE' }, { name: 'scan.pdf', type: 'application/pdf', bytes: PDF }, 400, 'credentialType'],
    [{ credentialType: 'DEGREE', expiryDate: '2025-02-30' }, { name: 'scan.pdf', type: 'application/pdf', bytes: PDF }, 400, 'expiryDate'],
    [{ credentialType: 'DEGREE', issuedDate: '2025-03-01', expiryDate: '2025-01-01' }, { name: 'scan.pdf', type: 'application/pdf', bytes: PDF }, 400, 'expiryDate'],
  ]) {
    const res = await upload(fields, file);
    assert.deepEqual([res.status, res.body.field], [status, field], JSON.stringify(fields));
  }
  const tooBig = await upload({ credentialType: 'DEGREE' }, { name: 'big.pdf', type: 'application/pdf', bytes: Buffer.concat([PDF, Buffer.alloc(11 * 1024 * 1024)]) });
  assert.equal(tooBig.status, 413);
  assert.equal(digest(), before, 'no refused upload is kept');

  const reg = await upload({ credentialType: 'PROFESSIONAL_REGISTRATION', credentialNumber: 'REG-77', expiryDate: '2030-01-31' },
    { name: 'registration "final".pdf', type: 'application/pdf', bytes: PDF });
  assert.equal(reg.status, 201, JSON.stringify(reg.body));
  assert.deepEqual([reg.body.verificationStatus, reg.body.hasDocument, reg.body.documentId, reg.body.issuingAuthority], ['PENDING', true, undefined, null]);
  // A form sent again under its request key (its answer lost) files one credential.
  const keyed = form({ credentialType: 'ANNUAL_PRACTISING_LICENCE', credentialNumber: 'APL-9', issuingAuthority: 'UMDPC', expiryDate: '2031-12-31' },
    { name: 'licence.png', type: 'image/png', bytes: PNG });
  keyed.headers['idempotency-key'] = 'upload-licence-1';
  const send = () => as('ORG_ADMIN')('POST', `/api/network/practitioners/${p.id}/credentials`, keyed);
  const lic = (await send()).body;
  const again = await send();
  assert.deepEqual([again.headers['idempotent-replayed'], again.body.id], ['true', lic.id]);
  assert.equal((await as('ORG_ADMIN')('GET', '/api/network/practitioners')).body.data[0].pendingCredentials, 2);

  // A site administrator's form is read as the router checks a site-bound user's body: the same way.
  const bySite = await as('SITE_ADMIN')('POST', `/api/network/practitioners/${p.id}/credentials`,
    form({ credentialType: 'IDENTIFICATION', credentialNumber: 'NIN-1' }, { name: 'id.png', type: 'image/png', bytes: PNG }));
  assert.equal(bySite.status, 201, JSON.stringify(bySite.body));
  assert.equal((await sending('SITE_ADMIN')('POST', `/api/network/credentials/${bySite.body.id}/reject`, { notes: 'Wrong person' })).status, 200);
  const queue = (await as('INSTITUTIONAL_OWNER')('GET', '/api/network/credentials?status=PENDING')).body.data;
  assert.deepEqual(queue.map((c) => [c.practitionerName, c.credentialType]), [['Dr. Joel Okot', 'PROFESSIONAL_REGISTRATION'], ['Dr. Joel Okot', 'ANNUAL_PRACTISING_LICENCE']]);
  const doc = await as('INSTITUTIONAL_OWNER')('GET', `/api/network/credentials/${lic.id}/document`);
  assert.equal(doc.headers['content-type'], 'image/png');
  assert.ok(doc.bytes.equals(PNG));

  // A rejection needs its reason; a decision is made once.
  const noReason = await owner('POST', `/api/network/credentials/${reg.body.id}/reject`, { notes: '  ' });
  assert.deepEqual([noReason.status, noReason.body.field], [400, 'notes']);
  assert.equal((await owner('POST', `/api/network/credentials/${reg.body.id}/reject`, { notes: 'Scan unreadable' })).body.verificationStatus, 'REJECTED');
  assert.equal((await owner('POST', `/api/network/credentials/${lic.id}/verify`, {})).body.verificationStatus, 'VERIFIED');
  assert.equal((await owner('POST', `/api/network/credentials/${lic.id}/verify`, { notes: 'again' })).status, 409);
  assert.deepEqual((await as('INSTITUTIONAL_OWNER')('GET', '/api/network/credentials?status=PENDING')).body.data, []);

  const detail = (await as('ORG_ADMIN')('GET', `/api/network/practitioners/${p.id}`)).body;
  assert.deepEqual([detail.licenceNumber, detail.licenceExpiryDate, detail.pendingCredentials], ['APL-9', '2031-12-31', 0]);
  assert.equal(detail.eligibility.status, 'INELIGIBLE');
  assert.deepEqual(detail.eligibility.reasons.map((r) => r.code), ['NOT_ACTIVE', 'MISSING']);
});

test('contracts: a draft sent, signed, activated and terminated; each step only from its statuses', async (t) => {
  const { sending, as } = await world(t);
  const admin = sending('ORG_ADMIN');
  const p = (await admin('POST', '/api/network/practitioners', { legalName: 'Dr. Rose Apio', email: 'rose@example.org' })).body;
  const create = (fields, file) => as('ORG_ADMIN')('POST', `/api/network/practitioners/${p.id}/contracts`, form(fields, file));
  assert.equal((await create({ contractType: 'CONSULTANT_AGREEMENT' })).body.field, 'effectiveDate');
  assert.equal((await create({ effectiveDate: '2026-01-01', expiryDate: '2025-12-31' })).body.field, 'expiryDate');
  const draft = (await create({ contractType: 'CONSULTANT_AGREEMENT', remunerationModel: 'SESSION_RATE', effectiveDate: '2026-01-01' })).body;
  assert.deepEqual([draft.status, draft.hasDocument, draft.expiryDate, 'displayStatus' in draft], ['DRAFT', false, null, false]);
  assert.match(draft.contractReference, /^PC-\d{4}-0001$/);
  const other = (await create({ effectiveDate: '2026-01-01' }, { name: 'c.pdf', type: 'application/pdf', bytes: PDF })).body;
  assert.deepEqual([other.contractType, other.remunerationModel, other.hasDocument], ['INDEPENDENT_PRACTITIONER_AGREEMENT', 'PER_CONSULTATION', true]);

  const step = (id, name, body = {}) => admin('POST', `/api/network/contracts/${id}/${name}`, body);
  assert.equal((await step(draft.id, 'activate')).status, 409);
  assert.equal((await step(draft.id, 'send')).body.status, 'SENT');
  assert.equal((await step(draft.id, 'send')).status, 409);
  const signed = await as('ORG_ADMIN')('POST', `/api/network/contracts/${draft.id}/signed-document`, form({}, { name: 'signed.png', type: 'image/png', bytes: PNG }));
  assert.deepEqual([signed.body.status, signed.body.hasDocument, Boolean(signed.body.acceptedAt)], ['SIGNED', true, true]);
  assert.ok((await as('ORG_ADMIN')('GET', `/api/network/contracts/${draft.id}/document`)).bytes.equals(PNG));
  assert.equal((await step(draft.id, 'activate')).body.status, 'ACTIVE');
  assert.equal((await step(draft.id, 'cancel')).status, 409);
  for (const [body, field] of [[{ terminationDate: '2026-06-30', reason: '  ab  ' }, 'reason'], [{ reason: 'abc' }, 'terminationDate']]) {
    assert.deepEqual((await step(draft.id, 'terminate', body)).body.field, field);
  }
  const ended = (await step(draft.id, 'terminate', { terminationDate: '2026-06-30', reason: 'abc' })).body;
  assert.deepEqual([ended.status, ended.terminationReason, ended.terminationDate], ['TERMINATED', 'abc', '2026-06-30']);
  assert.equal((await step(other.id, 'cancel')).body.status, 'CANCELLED');

  const list = async (query) => (await as('ORG_ADMIN')('GET', `/api/network/contracts${query}`)).body;
  assert.deepEqual((await list('')).map((c) => [c.id, c.practitionerName]), [[other.id, 'Dr. Rose Apio'], [draft.id, 'Dr. Rose Apio']]);
  assert.deepEqual((await list('?status=TERMINATED')).map((c) => c.id), [draft.id]);
  assert.ok(Array.isArray((await as('ORG_ADMIN')('GET', `/api/network/practitioners/${p.id}/contracts`)).body));
  assert.equal((await as('ORG_ADMIN')('GET', `/api/network/contracts/${draft.id}/document`)).status, 200);
  assert.equal((await as('ORG_ADMIN')('GET', '/api/network/contracts?status=NOPE')).status, 400);
});
