'use strict';
// The compliance document register on the seeded demo: the platform's staff alone (an
// organisation administrator gets 403, the support admin records no counsel result; nothing
// written); a version's life from draft to retirement with its refusals (the preparer's approval,
// publication without a standing counsel review) and the super admin's audited override and
// waiver; approvals bound to the wording; counsel reviews requested once at a time, recorded and
// verified by two people; comparison of two wordings; assignment of the published version.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');

const PASSWORD = 'compliance demo password';
const D = '/api/compliance/documents';
const V = '/api/compliance/versions';

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

const RESULT = {
  decision: 'REVIEW_COMPLETED', reviewerName: 'Agnes Namara', reviewerDesignation: 'Advocate', reviewerQualification: 'LLB, Dip. LP',
  reviewerLicenceReference: '', evidenceBasis: 'EXTERNAL_OPINION', reviewerOrganisation: 'Namara & Co. Advocates', jurisdiction: 'Uganda',
  reviewedOn: '2026-12-10', comments: 'No outstanding amendments.', requiredAmendments: '', evidenceReference: 'Opinion letter NA/2026/114',
};

test('the compliance document register', async (t) => {
  const w = await startDemoWorld(t, { password: PASSWORD, who: ['platform.super.admin', 'platform.support.admin', 'org.admin'] });
  const [platform, support, admin] = ['platform.super.admin', 'platform.support.admin', 'org.admin'].map((who) => w.sending(who));
  const db = openRecords(w.dataDir);
  t.after(() => db.close());
  const digest = () => recordsDigest(db);
  const docByCode = async (code) => ok(await support('GET', D)).documents.find((d) => d.code === code);

  await t.test('an organisation administrator reaches none of it, the support admin records no counsel result; nothing is written', async () => {
    const before = digest();
    for (const [method, path, body] of [
      ['GET', D], ['POST', D, { code: 'X', title: 'X', documentClass: 'SOP', audiences: ['STAFF'] }], ['GET', `${D}/demo-cdoc-dpa`],
      ['POST', `${D}/demo-cdoc-conduct/versions`, {}], ['PATCH', `${D}/demo-cdoc-dpa/enforcement`, { mode: 'DRAFT' }],
      ['POST', `${D}/demo-cdoc-dpa/assignments`, { targets: [{ type: 'ROLE', id: 'DOCTOR' }] }], ['GET', `${V}/demo-cdoc-tos-v3`],
      ['PUT', `${V}/demo-cdoc-tos-v3`, { sections: [], versionLabel: '3', changeClassification: 'EDITORIAL' }], ['POST', `${V}/demo-cdoc-tos-v3/submit`, {}],
      ['GET', `${V}/demo-cdoc-tos-v3/governance`], ['POST', `${V}/demo-cdoc-tos-v3/reviews`, {}], ['GET', '/api/compliance/compare?a=version%3Ademo-cdoc-tos-v2&b=version%3Ademo-cdoc-tos-v3'],
    ]) assert.equal((await admin(method, path, body)).status, 403, `${method} ${path}`);
    assert.equal((await support('POST', '/api/compliance/reviews/demo-creview-privacy-1/result', RESULT)).status, 403);
    assert.equal(digest(), before);
  });

  await t.test('the documents list keeps its keys and the demo holds a version in every state', async () => {
    const dpa = await docByCode('DPA');
    for (const key of ['id', 'code', 'title', 'versionLabel', 'acceptanceRoute', 'assignments', 'accepted']) assert.ok(key in dpa, key);
    assert.deepEqual([dpa.versionLabel, dpa.assignments], ['3', 1]);
    const record = ok(await support('GET', `${D}/demo-cdoc-dpa`));
    assert.deepEqual(record.versions.map((v) => v.status), ['PUBLISHED', 'SUPERSEDED', 'RETIRED']);
    assert.deepEqual([record.published.versionLabel, record.openVersion, record.enforcement], ['3', null, 'ENFORCED']);
    assert.equal(ok(await support('GET', `${D}/demo-cdoc-tos`)).openVersion.status, 'DRAFT');
  });

  await t.test('a version\'s life: the preparer\'s approval refused, approved with an override of 20 characters, published, then superseded', async () => {
    const created = ok(await platform('POST', D, { code: 'FIRE_SAFETY', title: 'Fire safety policy', documentClass: 'CONTROLLED_POLICY', audiences: ['STAFF'],
      requiresAcknowledgement: true, requiresAcceptance: false, publiclyVisible: false }), 201);
    assert.deepEqual([created.versions, created.openVersion, created.published, created.legalReviewRequired], [[], null, null, false]);
    assert.equal(ok(await platform('POST', D, { code: 'fire_safety', title: 'Again', documentClass: 'SOP', audiences: ['STAFF'] }), 409).field, 'code');
    const v1 = ok(await platform('POST', `${D}/${created.id}/versions`, {}), 201);
    assert.deepEqual([v1.status, v1.versionLabel, v1.sections, v1.documentTitle], ['DRAFT', '1', [], 'Fire safety policy']);
    assert.equal((await platform('POST', `${D}/${created.id}/versions`, {})).status, 409);
    assert.equal((await platform('POST', `${V}/${v1.id}/submit`, {})).status, 409);
    const sections = [{ heading: ' 1. Exits ', paragraphs: ['Keep exits clear.', 'Doors open outwards.'] }, { heading: '2. Drills', paragraphs: ['Twice a year.'] }];
    const saved = ok(await platform('PUT', `${V}/${v1.id}`, { sections, versionLabel: '1', effectiveDate: null, changeClassification: 'SAFETY_CRITICAL',
      reacceptanceRequired: false, reacknowledgementRequired: true, reconsentRequired: false }));
    assert.deepEqual([saved.sections[0].heading, saved.effectiveDate, saved.reacknowledgementRequired], [' 1. Exits ', null, true]);
    assert.notEqual(saved.contentHash, v1.contentHash);
    ok(await platform('POST', `${V}/${v1.id}/submit`, {}));
    assert.equal((await platform('PUT', `${V}/${v1.id}`, { sections: [], versionLabel: '1', changeClassification: 'EDITORIAL' })).status, 409);
    const refused = await platform('POST', `${V}/${v1.id}/approve`, {});
    assert.equal(refused.status, 409);
    assert.match(refused.body.error ?? refused.body.message, /different authorised person/);
    assert.equal(ok(await platform('POST', `${V}/${v1.id}/approve`, { overrideReason: `  ${'x'.repeat(19)}  ` }), 400).field, 'overrideReason');
    const approved = ok(await platform('POST', `${V}/${v1.id}/approve`, { overrideReason: 'Sole administrator on duty tonight' }));
    assert.deepEqual([approved.status, approved.override.reason], ['APPROVED', 'Sole administrator on duty tonight']);
    assert.equal(ok(await platform('POST', `${V}/${v1.id}/publish`, {})).status, 'PUBLISHED');
    assert.equal(ok(await support('GET', `${D}/${created.id}`)).published.versionLabel, '1');

    const v2 = ok(await support('POST', `${D}/${created.id}/versions`, {}), 201);
    assert.deepEqual(v2.sections, saved.sections);
    ok(await support('POST', `${V}/${v2.id}/submit`, {}));
    assert.equal(ok(await support('POST', `${V}/${v2.id}/return`, {})).status, 'DRAFT');
    assert.equal((await support('POST', `${V}/${v2.id}/return`, {})).status, 409);
    ok(await support('POST', `${V}/${v2.id}/submit`, {}));
    assert.equal((await support('POST', `${V}/${v2.id}/approve`, {})).status, 409);
    assert.equal((await support('POST', `${V}/${v2.id}/approve`, { overrideReason: 'Support staff may not override this.' })).status, 403);
    ok(await platform('POST', `${V}/${v2.id}/approve`, {}));
    ok(await platform('POST', `${V}/${v2.id}/publish`, {}));
    const after = ok(await support('GET', `${D}/${created.id}`));
    assert.deepEqual(after.versions.map((v) => [v.versionLabel, v.status]), [['2', 'PUBLISHED'], ['1', 'SUPERSEDED']]);
    assert.equal(ok(await platform('PATCH', `${D}/${created.id}/enforcement`, { mode: 'ENFORCED' })).enforcement, 'ENFORCED');
    assert.equal(ok(await platform('POST', `${V}/${v1.id}/retire`, {})).status, 'RETIRED');
    const v3 = ok(await platform('POST', `${D}/${created.id}/versions`, {}), 201);
    assert.equal((await platform('DELETE', `${V}/${after.versions[0].id}`)).status, 409);
    assert.deepEqual(ok(await platform('DELETE', `${V}/${v3.id}`)), { deleted: true });
  });

  await t.test('with legal review required, publication waits for a completed review whose evidence another administrator verified', async () => {
    const v = 'demo-cdoc-privacy-v1';
    const refused = await platform('POST', `${V}/${v}/publish`, {});
    assert.equal(refused.status, 409);
    assert.match(refused.body.error ?? refused.body.message, /separately authorised waiver is permitted/);
    assert.equal((await platform('POST', `${V}/${v}/reviews`, {})).status, 409);
    const missing = ok(await platform('POST', '/api/compliance/reviews/demo-creview-privacy-1/result', { ...RESULT, evidenceReference: '  ' }), 400);
    assert.equal(missing.field, 'evidenceReference');
    ok(await platform('POST', '/api/compliance/reviews/demo-creview-privacy-1/result', RESULT));
    assert.equal((await platform('POST', `${V}/${v}/publish`, {})).status, 409);
    assert.equal((await platform('POST', '/api/compliance/reviews/demo-creview-privacy-1/verify-evidence', { note: 'Read the signed letter.' })).status, 403);
    assert.equal(ok(await support('POST', '/api/compliance/reviews/demo-creview-privacy-1/verify-evidence', { note: 'short' }), 400).field, 'note');
    assert.ok(ok(await support('POST', '/api/compliance/reviews/demo-creview-privacy-1/verify-evidence', { note: 'Read the signed opinion letter.' })).evidenceVerifiedAt);
    assert.equal(ok(await platform('POST', `${V}/${v}/publish`, {})).status, 'PUBLISHED');
  });

  await t.test('a waiver: the super admin\'s alone, with a reason of 20 and a reference of 6 characters', async () => {
    const d = ok(await platform('POST', D, { code: 'CONSENT_X', title: 'Research consent', documentClass: 'PATIENT_CONSENT', audiences: ['PATIENT'] }), 201);
    ok(await platform('PATCH', `${D}/${d.id}/legal-review-required`, { required: true }));
    const v = ok(await support('POST', `${D}/${d.id}/versions`, {}), 201);
    ok(await support('PUT', `${V}/${v.id}`, { sections: [{ heading: 'Consent', paragraphs: ['I agree.'] }], versionLabel: '1', changeClassification: 'MATERIAL_CONSENT',
      reconsentRequired: true }));
    ok(await support('POST', `${V}/${v.id}/submit`, {}));
    ok(await platform('POST', `${V}/${v.id}/approve`, {}));
    const waiver = { waiveLegalReview: true, waiverReason: 'Regulator deadline is tomorrow morning', waiverAuthorisationReference: 'BRD-2026-07' };
    assert.equal((await support('POST', `${V}/${v.id}/publish`, waiver)).status, 403);
    assert.equal(ok(await platform('POST', `${V}/${v.id}/publish`, { ...waiver, waiverAuthorisationReference: 'BRD-1' }), 400).field, 'waiverAuthorisationReference');
    assert.equal(ok(await platform('POST', `${V}/${v.id}/publish`, { ...waiver, waiverReason: 'x'.repeat(19) }), 400).field, 'waiverReason');
    const published = ok(await platform('POST', `${V}/${v.id}/publish`, waiver));
    assert.deepEqual([published.status, published.waiver.reference], ['PUBLISHED', 'BRD-2026-07']);
  });

  await t.test('approvals: bound to the present wording, comments needed unless approving, withdrawn with a reason and kept', async () => {
    const v = 'demo-cdoc-hygiene-v1';
    const gov = ok(await support('GET', `${V}/${v}/governance`));
    assert.deepEqual([gov.owner.state, gov.clinical.required, gov.ownerRecords], ['PENDING', true, []]);
    assert.equal((await support('POST', `${V}/${v}/approvals`, { approvalType: 'OWNER', decision: 'APPROVED', contentHash: 'stale', comments: '', evidenceReference: '' })).status, 409);
    assert.equal(ok(await support('POST', `${V}/${v}/approvals`, { approvalType: 'OWNER', decision: 'CHANGES_REQUESTED', contentHash: gov.contentHash, comments: '  ', evidenceReference: '' }), 400).field, 'comments');
    const approved = ok(await support('POST', `${V}/${v}/approvals`, { approvalType: 'OWNER', decision: 'APPROVED', contentHash: null, comments: '', evidenceReference: '' }), 201);
    const comment = ok(await platform('POST', `${V}/${v}/approvals`, { approvalType: 'CLINICAL_GOVERNANCE', decision: 'COMMENT', contentHash: gov.contentHash, comments: 'Add glove guidance', evidenceReference: 'IPC-3' }), 201);
    assert.equal(ok(await support('GET', `${V}/${v}/governance`)).owner.state, 'APPROVED');
    assert.equal((await support('POST', `/api/compliance/approvals/${comment.id}/withdraw`, { reason: 'Made in error here' })).status, 409);
    assert.equal(ok(await support('POST', `/api/compliance/approvals/${approved.id}/withdraw`, { reason: ' 123456789 ' }), 400).field, 'reason');
    ok(await support('POST', `/api/compliance/approvals/${approved.id}/withdraw`, { reason: 'Approved the wrong wording' }));
    const after = ok(await support('GET', `${V}/${v}/governance`));
    assert.equal(after.owner.state, 'PENDING');
    assert.equal(after.ownerRecords.length, 2);
    assert.ok(after.ownerRecords.find((r) => r.id === approved.id).withdrawnAt);
    assert.equal((await support('POST', `${V}/demo-cdoc-dpa-v3/approvals`, { approvalType: 'OWNER', decision: 'APPROVED', contentHash: null, comments: '', evidenceReference: '' })).status, 409);
  });

  await t.test('counsel reviews: one request at a time, withdrawn with a reason', async () => {
    const v = 'demo-cdoc-tos-v3';
    const asked = ok(await support('POST', `${V}/${v}/reviews`, { assignedReviewerName: '', assignedReviewerOrganisation: '', requestNote: '' }), 201);
    assert.equal(asked.status, 'REVIEW_REQUESTED');
    assert.equal((await support('POST', `${V}/${v}/reviews`, {})).status, 409);
    assert.equal(ok(await support('POST', `/api/compliance/reviews/${asked.id}/withdraw`, { reason: 'too short' }), 400).field, 'reason');
    ok(await support('POST', `/api/compliance/reviews/${asked.id}/withdraw`, { reason: 'Asked for the wrong draft' }));
    assert.equal((await support('POST', `/api/compliance/reviews/${asked.id}/withdraw`, { reason: 'Asked for the wrong draft' })).status, 409);
    ok(await support('POST', `${V}/${v}/reviews`, {}), 201);
    const listed = ok(await support('GET', `${D}/demo-cdoc-tos/reviews`)).data;
    assert.deepEqual(listed.map((r) => [r.versionLabel, r.status]).sort(), [['3', 'REVIEW_REQUESTED'], ['3', 'WITHDRAWN']]);
  });

  await t.test('comparing wordings: clauses by heading, paragraphs by text, topics from the words', async () => {
    const cmp = async (a, b) => ok(await support('GET', `/api/compliance/compare?a=${encodeURIComponent(a)}&b=${encodeURIComponent(b)}`));
    const diff = await cmp('version:demo-cdoc-tos-v2', 'version:demo-cdoc-tos-v3');
    assert.equal(diff.identical, false);
    assert.deepEqual({ ...diff.summary, topics: diff.summary.topics }, { modified: 0, added: 1, removed: 0, unchanged: 2, topics: ['payment'] });
    assert.deepEqual(diff.rows.map((r) => [r.heading, r.kind]), [['1. Purpose', 'UNCHANGED'], ['2. Obligations', 'UNCHANGED'], ['3. Fees', 'ADDED']]);
    const older = await cmp('version:demo-cdoc-dpa-v2', 'version:demo-cdoc-dpa-v3');
    const obligations = older.rows.find((r) => r.heading === '2. Obligations');
    assert.deepEqual([obligations.kind, obligations.paragraphs.map((p) => p.kind)], ['MODIFIED', ['REMOVED', 'ADDED', 'ADDED']]);
    assert.ok(obligations.topics.includes('records'));
    assert.equal((await cmp('version:demo-cdoc-dpa-v3', 'version:demo-cdoc-dpa-v3')).identical, true);
    assert.equal((await cmp('review:demo-creview-privacy-1', 'version:demo-cdoc-privacy-v1')).identical, true);
    assert.equal((await support('GET', '/api/compliance/compare?a=demo-cdoc-dpa-v3&b=version%3Ademo-cdoc-dpa-v3')).status, 400);
    assert.equal((await support('GET', '/api/compliance/compare?a=version%3Anone&b=version%3Ademo-cdoc-dpa-v3')).status, 404);
  });

  await t.test('assigning the published version: by role over this computer\'s accounts, or to one person; again counts as already assigned', async () => {
    const body = { targets: [{ type: 'ROLE', id: 'ORG_ADMIN' }], dueAt: '2027-01-31' };
    const first = ok(await platform('POST', `${D}/demo-cdoc-conduct/assignments`, body));
    assert.ok(first.created >= 1);
    assert.deepEqual(ok(await platform('POST', `${D}/demo-cdoc-conduct/assignments`, body)), { created: 0, alreadyAssigned: first.created, versionLabel: '1' });
    assert.equal(ok(await platform('POST', `${D}/demo-cdoc-conduct/assignments`, { ...body, dueAt: 'next week' }), 400).field, 'dueAt');
    assert.equal(ok(await platform('POST', `${D}/demo-cdoc-conduct/assignments`, { targets: [{ type: 'USER', id: 'nobody' }] }), 400).field, 'targets');
    assert.equal((await platform('POST', `${D}/demo-cdoc-hygiene/assignments`, body)).status, 409);
    const rows = ok(await support('GET', '/api/compliance/assignments')).data.filter((a) => a.code === 'CONDUCT' && a.targetType === 'PERSON');
    assert.equal(rows.length, first.created);
    assert.ok(rows.every((a) => a.dueAt === '2027-01-31' && a.status === 'ASSIGNED'));
  });
});
