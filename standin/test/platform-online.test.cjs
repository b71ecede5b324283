'use strict';
// The online pages inside the online session: a nurse is refused, nothing written; without the
// session every page answers REVIEW_LOCKED; "My Agreements" lists only what is assigned to the
// caller's organisation, role or self; a document is accepted by the tick box only once opened,
// only on its own route, and its copy carries the evidence the platform then finds accepted.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'demo password 12';
const MY = '/api/desktop/online/any/compliance/my-assignments';

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

test('my agreements: locked outside the online session, the caller\'s own, accepted once read, found accepted by the platform', async (t) => {
  const who = ['org.admin', 'nurse', 'network.practitioner', 'platform.support.admin'];
  const { as } = await startDemoWorld(t, { password: PASSWORD, who, online: true });
  const [admin, nurse, practitioner, support] = who.map((w) => as(w));
  for (const [method, path] of [['GET', MY], ['POST', `${MY}/demo-asg-1/view`], ['GET', `${MY}/demo-asg-2/copy`], ['POST', `${MY}/demo-asg-1/accept`]]) {
    assert.equal((await nurse(method, path, { body: {} })).status, 403, `${method} ${path}`);
    const locked = await admin(method, path, method === 'GET' ? {} : { body: path.endsWith('accept') ? { confirmed: true } : {} });
    assert.equal(locked.body.code, 'REVIEW_LOCKED', `${method} ${path}`);
  }
  const unlocked = ok(await admin('POST', '/api/desktop/review/unlock', { body: { password: PASSWORD } }));
  assert.equal(unlocked.unlocked, true);
  const mine = ok(await admin('GET', MY)).data;
  assert.deepEqual(mine.map((a) => [a.id, a.status, a.canAct]), [['demo-asg-1', 'ASSIGNED', true], ['demo-asg-2', 'COMPLETED', true], ['demo-asg-3', 'ASSIGNED', true]]);
  assert.ok(mine.every((a) => !('sections' in a)));

  assert.equal((await admin('POST', `${MY}/demo-asg-1/accept`, { body: { confirmed: true } })).body.code, 'NOT_VIEWED');
  assert.equal((await admin('GET', `${MY}/demo-asg-1/copy`)).status, 409);
  const doc = ok(await admin('POST', `${MY}/demo-asg-1/view`, { body: {} }));
  assert.deepEqual([doc.acceptanceRoute, doc.sections.length], ['ACCEPTANCE', 2]);
  assert.equal((await admin('POST', `${MY}/demo-asg-1/accept`, { body: { confirmed: false } })).status, 400);
  assert.equal(ok(await admin('POST', `${MY}/demo-asg-1/accept`, { body: { confirmed: true } })).status, 'COMPLETED');
  assert.equal((await admin('POST', `${MY}/demo-asg-1/accept`, { body: { confirmed: true } })).status, 409);
  ok(await admin('POST', `${MY}/demo-asg-3/view`, { body: {} }));
  assert.equal((await admin('POST', `${MY}/demo-asg-3/accept`, { body: { confirmed: true } })).body.code, 'OTHER_ROUTE');
  const copy = ok(await admin('GET', `${MY}/demo-asg-1/copy`));
  assert.equal(copy.evidence.hashMatchesVersion, true);
  assert.match(copy.evidence.contentHash, /^[0-9a-f]{64}$/);
  assert.deepEqual([copy.code, copy.versionLabel, copy.signatory.role, copy.signatory.organisation], ['DPA', '3', 'ORG_ADMIN', 'Demo Health Group']);
  // The practitioner's own assignment is not the organisation's, and theirs is not the organisation's.
  assert.equal((await admin('POST', `${MY}/demo-asg-4/view`, { body: {} })).status, 404);
  ok(await practitioner('POST', '/api/desktop/review/unlock', { body: { password: PASSWORD } }));
  assert.deepEqual(ok(await practitioner('GET', MY)).data.map((a) => a.id), ['demo-asg-4']);

  const seen = ok(await support('GET', '/api/compliance/assignments')).data.find((a) => a.id === 'demo-asg-1');
  assert.deepEqual([seen.status, seen.acceptedBy], ['COMPLETED', 'Demo Org Admin']);
  assert.equal(ok(await support('GET', '/api/compliance/consents')).data.length, 2);
  assert.equal((await admin('GET', '/api/compliance/assignments')).status, 403);
});

const PDF = Buffer.from('%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n');
const BOUNDARY = '----online7f3a9c';
function form(fields, file) {
  const chunks = Object.entries(fields).map(([k, v]) => Buffer.from(`--${BOUNDARY}\r\nContent-Disposition: form-data; name="${k}"\r\n\r\n${v}\r\n`));
  if (file) {
    chunks.push(Buffer.from(`--${BOUNDARY}\r\nContent-Disposition: form-data; name="file"; filename="licence.pdf"\r\nContent-Type: application/pdf\r\n\r\n`), file, Buffer.from('\r\n'));
  }
  chunks.push(Buffer.from(`--${BOUNDARY}--\r\n`));
  return { rawBody: Buffer.concat(chunks), headers: { 'content-type': `multipart/form-data; boundary=${BOUNDARY}` } };
}

test('hospital verification: the administrator uploads inside the session, the platform reads it for the hospital and uploads on its behalf', async (t) => {
  const who = ['org.admin', 'nurse', 'platform.support.admin'];
  const { as } = await startDemoWorld(t, { password: PASSWORD, who, online: true });
  const [admin, nurse, support] = who.map((w) => as(w));
  const V = '/api/desktop/online/any/network/hospital-verification';
  assert.equal((await nurse('GET', V)).status, 403);
  assert.equal((await admin('GET', V)).body.code, 'REVIEW_LOCKED');
  ok(await admin('POST', '/api/desktop/review/unlock', { body: { password: PASSWORD } }));
  const before = ok(await admin('GET', V));
  assert.deepEqual([before.viewer.platform, before.viewer.canVerify, typeof before.profile?.id], [false, false, 'string']);
  const licence = before.checklist.items.find((i) => i.credentialType === 'FACILITY_LICENCE');
  assert.ok(licence);
  const expiry = new Date(Date.now() + 300 * 86_400_000).toISOString().slice(0, 10);
  const fieldsSent = { credentialType: 'FACILITY_LICENCE', credentialNumber: 'UMDPC/H/0042-R', expiryDate: expiry,
    ...(licence.credential ? { replacesCredentialId: licence.credential.id } : {}) };
  const uploaded = ok(await admin('POST', `${V}/documents`, form(fieldsSent, PDF)), 201);
  assert.equal(uploaded.verificationStatus, 'PENDING');
  assert.equal(ok(await admin('GET', V)).checklist.items.find((i) => i.credentialType === 'FACILITY_LICENCE').status, 'UPLOADED');
  // Another organisation is not the administrator's to name.
  assert.equal((await admin('GET', `${V}?organizationId=demo-org-elgon-partners`)).status, 403);

  ok(await support('POST', '/api/desktop/review/unlock', { body: { password: PASSWORD } }));
  const org = before.organisation.id;
  const seen = ok(await support('GET', `${V}?organizationId=${org}`));
  assert.deepEqual([seen.viewer.platform, seen.checklist.items.find((i) => i.credentialType === 'FACILITY_LICENCE').credential.id], [true, uploaded.id]);
  const bytes = await support('GET', `/api/desktop/online/any/network/provider-credentials/${uploaded.id}/document?organizationId=${org}`);
  assert.equal(bytes.status, 200);
  const noSource = await support('POST', `${V}/documents?organizationId=${org}`, form({ credentialType: 'PROFESSIONAL_INDEMNITY' }, PDF));
  assert.equal(noSource.body.field, 'receivedFrom');
  const onBehalf = ok(await support('POST', `${V}/documents?organizationId=${org}`,
    form({ credentialType: 'PROFESSIONAL_INDEMNITY', receivedFrom: 'Hospital courier', receivedAt: '2026-12-01' }, PDF)), 201);
  assert.equal(onBehalf.uploadedOnBehalf, true);
  // The organisation without a profile starts one; a second start is refused.
  const elgon = `${V}?organizationId=demo-org-elgon-partners`;
  assert.equal(ok(await support('GET', elgon)).profile, null);
  assert.equal(ok(await support('POST', `${V}/profile?organizationId=demo-org-elgon-partners`, { body: {} }), 201).profile.networkStatus, 'DRAFT');
  assert.equal((await support('POST', `${V}/profile?organizationId=demo-org-elgon-partners`, { body: {} })).status, 409);
  // The hospital's own profile moves only by the steps its side may take; the review steps stay
  // the platform's, for the hospital it names.
  const T = `/api/desktop/online/any/network/providers/${before.profile.id}/transition`;
  assert.equal(ok(await admin('GET', V)).profile.networkStatus, 'ACTIVE');
  assert.equal((await admin('POST', T, { body: { action: 'REINSTATE' } })).status, 403);
  assert.equal(ok(await admin('POST', T, { body: { action: 'SUSPEND', notes: 'Licence renewal under way' } })).networkStatus, 'SUSPENDED');
  assert.equal(ok(await support('POST', `${T}?organizationId=${org}`, { body: { action: 'REINSTATE' } })).networkStatus, 'ACTIVE');
  assert.equal((await admin('POST', `/api/desktop/online/any/network/providers/demo-npp-1/transition`, { body: { action: 'SUSPEND', notes: 'x' } })).status, 404);
});

test('my network profile: the practitioner\'s own entry, saved, a licence uploaded pending, a contract accepted only once viewed and with both ticks', async (t) => {
  const who = ['network.practitioner', 'nurse'];
  const { as } = await startDemoWorld(t, { password: PASSWORD, who, online: true });
  const [me, nurse] = who.map((w) => as(w));
  const M = '/api/desktop/online/any/network/me';
  assert.equal((await nurse('GET', M)).status, 403);
  assert.equal((await me('GET', M)).body.code, 'REVIEW_LOCKED');
  ok(await me('POST', '/api/desktop/review/unlock', { body: { password: PASSWORD } }));
  const profile = ok(await me('GET', M));
  assert.equal(profile.email, 'network.practitioner@demo.veltora.test');
  const saved = ok(await me('PATCH', M, { body: { phone: '+256 700 111 222', languages: ['English', 'Lusoga'], subspecialty: null } }));
  assert.deepEqual([saved.phone, saved.languages, saved.specialty], ['+256 700 111 222', ['English', 'Lusoga'], 'Family medicine']);
  const expiry = new Date(Date.now() + 200 * 86_400_000).toISOString().slice(0, 10);
  const licence = ok(await me('POST', `${M}/credentials`, form({ credentialType: 'ANNUAL_PRACTISING_LICENCE', credentialNumber: 'UMDPC/2027/115', expiryDate: expiry }, PDF)), 201);
  assert.equal(licence.verificationStatus, 'PENDING');
  assert.ok(ok(await me('GET', M)).credentials.some((c) => c.id === licence.id));
  assert.equal((await me('GET', `${M}/credentials/${licence.id}/document`)).status, 200);

  const contracts = ok(await me('GET', `${M}/contracts`)).data;
  const sent = contracts.find((c) => c.status === 'SENT');
  const viewed = contracts.find((c) => c.status === 'VIEWED');
  const both = { declarations: { readAndUnderstood: true, authorisedToAccept: true } };
  assert.equal((await me('POST', `${M}/contracts/${sent.id}/accept`, { body: both })).body.code, 'NOT_VIEWED');
  assert.equal((await me('POST', `${M}/contracts/${viewed.id}/accept`, { body: { declarations: { readAndUnderstood: true } } })).status, 400);
  assert.equal(ok(await me('POST', `${M}/contracts/${viewed.id}/accept`, { body: both })).status, 'ACCEPTED');
  assert.equal((await me('GET', `${M}/contracts/${sent.id}/document`)).status, 200);
  assert.equal(ok(await me('GET', `${M}/contracts`)).data.find((c) => c.id === sent.id).status, 'VIEWED');
  ok(await me('POST', `${M}/contracts/${sent.id}/accept`, { body: both }));
});
