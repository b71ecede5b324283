'use strict';
// The compliance register walked as the console's dialogs send it, each role on its own account:
// the super admin creates a document (its code upper-cased by the dialog), writes its first draft,
// approves her own version with an audited override and publishes it, then assigns it to the
// organisation administrators; the demo organisation administrator, inside the online session,
// opens and accepts it on "My Agreements", and the console's "Assignments" finds it accepted.
// Then a second version under required legal review: publication refused until counsel's result
// is recorded on the requested review and another administrator verified its evidence; the
// earlier version superseded, the document enforced, and the two wordings compared.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'compliance journey password';
const D = '/api/compliance/documents';
const V = '/api/compliance/versions';
const MY = '/api/desktop/online/any/compliance/my-assignments';

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};
const refusal = (res, status) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body.error ?? res.body.message ?? '';
};

// The document dialog's first display and every reload: the record; the editor's three reads.
const documentDialogLoad = async (as, id) => ok(await as('GET', `${D}/${id}`));
async function editorLoad(as, id) {
  const version = ok(await as('GET', `${V}/${id}`));
  const governance = ok(await as('GET', `${V}/${id}/governance`));
  const reviews = ok(await as('GET', `${V}/${id}/reviews`)).data;
  return { version, governance, reviews };
}
// The editor's save body, keys in the order it sends them.
const saveBody = (sections, label = '1', classification = 'EDITORIAL') => ({
  sections, versionLabel: label, effectiveDate: null, changeClassification: classification,
  reacceptanceRequired: classification === 'MATERIAL_CONTRACTUAL', reacknowledgementRequired: classification === 'SAFETY_CRITICAL',
  reconsentRequired: classification === 'MATERIAL_CONSENT',
});

const SECTIONS = [
  { heading: '1. When', paragraphs: ['Before and after every patient contact.', 'After touching a patient\'s surroundings.'] },
  { heading: '2. How', paragraphs: ['Alcohol hand rub for 20 seconds.'] },
];
const OVERRIDE = 'Sole administrator on duty for this policy';

// The super admin's draft taken through review to publication with her audited override.
async function publishOwnDraft(platform, documentId, sections, label, classification) {
  const draft = ok(await platform('POST', `${D}/${documentId}/versions`, {}), 201);
  await documentDialogLoad(platform, documentId);
  await editorLoad(platform, draft.id);
  ok(await platform('PUT', `${V}/${draft.id}`, saveBody(sections, label, classification)));
  ok(await platform('POST', `${V}/${draft.id}/submit`, {}));
  const refused = refusal(await platform('POST', `${V}/${draft.id}/approve`, {}), 409);
  assert.match(refused, /different authorised person/);
  ok(await platform('POST', `${V}/${draft.id}/approve`, { overrideReason: OVERRIDE }));
  return draft.id;
}

test('the compliance journey: created, drafted, approved with override, published, assigned and accepted', async (t) => {
  const who = ['platform.super.admin', 'platform.support.admin', 'org.admin'];
  const { as } = await startDemoWorld(t, { password: PASSWORD, who, online: true });
  const [platform, support, admin] = who.map((w) => {
    const send = as(w);
    return (method, path, body) => send(method, path, body === undefined ? {} : { body });
  });

  const created = ok(await platform('POST', D, { code: ' hand_hygiene_2027 '.trim().toUpperCase(), title: 'Hand hygiene policy',
    documentClass: 'CONTROLLED_POLICY', audiences: ['STAFF'], requiresAcknowledgement: false, requiresAcceptance: true, publiclyVisible: false }), 201);
  assert.equal(created.code, 'HAND_HYGIENE_2027');
  assert.ok(ok(await platform('GET', D)).documents.some((d) => d.id === created.id));
  const fresh = await documentDialogLoad(platform, created.id);
  assert.deepEqual([fresh.status, fresh.versions, fresh.openVersion, fresh.published], ['ACTIVE', [], null, null]);

  const v1 = await publishOwnDraft(platform, created.id, SECTIONS, '1', 'EDITORIAL');
  const approved = await editorLoad(platform, v1);
  assert.equal(approved.version.status, 'APPROVED');
  ok(await platform('POST', `${V}/${v1}/publish`, {}));
  const published = await documentDialogLoad(platform, created.id);
  assert.deepEqual([published.published?.versionLabel, published.openVersion], ['1', null]);

  // "Assign to people…": the user list read as the dialog opens, then the role with a due date.
  ok(await platform('GET', '/api/users'));
  const assigned = ok(await platform('POST', `${D}/${created.id}/assignments`, { targets: [{ type: 'ROLE', id: 'ORG_ADMIN' }], dueAt: '2027-01-31' }));
  assert.ok(assigned.created >= 1, JSON.stringify(assigned));
  assert.equal(assigned.alreadyAssigned, 0);

  // "My Agreements": locked until the online password, then the new agreement opened and accepted.
  assert.equal(ok(await admin('GET', '/api/desktop/review/state')).unlocked, false);
  ok(await admin('POST', '/api/desktop/review/unlock', { password: PASSWORD }));
  const mine = ok(await admin('GET', MY)).data.find((a) => a.code === 'HAND_HYGIENE_2027');
  assert.ok(mine, 'the assignment is on the administrator\'s list');
  assert.deepEqual([mine.title, mine.versionLabel, mine.status, mine.canAct, mine.required, mine.dueAt],
    ['Hand hygiene policy', '1', 'ASSIGNED', true, true, '2027-01-31']);
  const read = ok(await admin('POST', `${MY}/${mine.id}/view`, {}));
  assert.deepEqual([read.acceptanceRoute, read.sections], ['ACCEPTANCE', SECTIONS]);
  ok(await admin('POST', `${MY}/${mine.id}/accept`, { confirmed: true }));
  assert.equal(ok(await admin('GET', MY)).data.find((a) => a.id === mine.id).status, 'COMPLETED');

  // The console's "Assignments": the same assignment accepted, by whom; a copy that matches.
  const row = ok(await platform('GET', '/api/compliance/assignments')).data.find((a) => a.id === mine.id);
  assert.deepEqual([row.code, row.status, row.acceptedBy], ['HAND_HYGIENE_2027', 'COMPLETED', 'Demo Org Admin']);
  assert.ok(row.acceptedAt);
  assert.equal(ok(await admin('GET', `${MY}/${mine.id}/copy`)).evidence.hashMatchesVersion, true);

  // A second version under required legal review.
  ok(await platform('PATCH', `${D}/${created.id}/legal-review-required`, { required: true }));
  assert.equal((await documentDialogLoad(platform, created.id)).legalReviewRequired, true);
  const revised = [SECTIONS[0], { heading: '2. How', paragraphs: ['Alcohol hand rub for 20 seconds, or soap and water for 40 seconds.'] },
    { heading: '3. Records', paragraphs: ['Ward audits are recorded monthly.'] }];
  const v2 = await publishOwnDraft(platform, created.id, revised, '2', 'MATERIAL_CONTRACTUAL');
  const waiver = refusal(await platform('POST', `${V}/${v2}/publish`, {}), 409);
  assert.match(waiver, /separately authorised waiver is permitted/);

  // "Request legal review of this wording…", then counsel's result recorded by the super admin.
  ok(await platform('POST', `${V}/${v2}/reviews`, { assignedReviewerName: 'Counsel Agnes Namara', assignedReviewerOrganisation: 'Namara & Co. Advocates',
    requestNote: '' }), 201);
  const requested = (await editorLoad(platform, v2)).reviews;
  assert.deepEqual(requested.map((r) => r.status), ['REVIEW_REQUESTED']);
  ok(await platform('POST', `/api/compliance/reviews/${requested[0].id}/result`, {
    decision: 'REVIEW_COMPLETED', reviewerName: 'Agnes Namara', reviewerDesignation: 'Advocate', reviewerQualification: 'LLB, Dip. LP',
    reviewerLicenceReference: '', evidenceBasis: 'EXTERNAL_OPINION', reviewerOrganisation: 'Namara & Co. Advocates', jurisdiction: 'Uganda',
    reviewedOn: '2026-12-10', comments: 'No outstanding amendments.', requiredAmendments: '', evidenceReference: 'Opinion letter NA/2026/114',
  }));
  // Still refused until a second administrator verified the opinion's evidence.
  assert.match(refusal(await platform('POST', `${V}/${v2}/publish`, {}), 409), /separately authorised waiver is permitted/);
  const completed = (await editorLoad(support, v2)).reviews[0];
  assert.deepEqual([completed.status, completed.evidenceClass, completed.evidenceVerifiedAt ?? null], ['REVIEW_COMPLETED', 'EXTERNAL_OPINION', null]);
  ok(await support('POST', `/api/compliance/reviews/${completed.id}/verify-evidence`, { note: 'Read the signed opinion letter.' }));
  ok(await platform('POST', `${V}/${v2}/publish`, {}));
  const after = await documentDialogLoad(platform, created.id);
  assert.deepEqual(after.versions.map((v) => [v.versionLabel, v.status]), [['2', 'PUBLISHED'], ['1', 'SUPERSEDED']]);

  // "Enforced" once confirmed, then "Compare versions": Earlier the second listed, Later the first.
  assert.equal(ok(await platform('PATCH', `${D}/${created.id}/enforcement`, { mode: 'ENFORCED' })).enforcement, 'ENFORCED');
  const offered = ok(await platform('GET', `${D}/${created.id}/reviews`)).data;
  assert.deepEqual(offered.map((r) => [r.versionLabel, r.status]), [['2', 'REVIEW_COMPLETED']]);
  const [later, earlier] = after.versions.map((v) => `version%3A${v.id}`);
  const diff = ok(await platform('GET', `/api/compliance/compare?a=${earlier}&b=${later}`));
  assert.equal(diff.identical, false);
  assert.deepEqual([diff.summary.modified, diff.summary.added, diff.summary.removed, diff.summary.unchanged], [1, 1, 0, 1]);
  assert.deepEqual(diff.rows.find((r) => r.heading === '2. How').paragraphs.map((p) => p.kind), ['REMOVED', 'ADDED']);
});
