'use strict';
// The compliance document register: the platform's policies, consents and agreements, each a code
// with a history of versions. A version is written as a draft, submitted, approved by someone other
// than who prepared it (or by the super admin with an audited override), published (the earlier
// published one superseded; while legal review is required, only with a standing counsel review or
// the super admin's audited waiver) and retired. Beside the wording: the approvals bound to its
// content hash, the legal review records, the comparison of two wordings, and the assignment of the
// published version to people, into the assignments store "My Agreements" reads.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const staff = require('../staff/api.cjs');
const { PLATFORM_ROLES } = require('./api.cjs');
const { ASSIGNMENTS, ACCEPTED, contentHash } = require('./assignments.cjs');

const DOCUMENTS = 'compliance-documents';
const VERSIONS = 'compliance-versions';
const REVIEWS = 'compliance-reviews';
const DECISIONS = 'compliance-approvals';

const CLASSES = ['PUBLIC_LEGAL', 'PATIENT_CONSENT', 'PRACTITIONER_AGREEMENT', 'PROVIDER_AGREEMENT', 'DATA_GOVERNANCE_AGREEMENT',
  'CONTROLLED_POLICY', 'SOP', 'FINANCIAL_POLICY', 'CREDENTIAL_REQUIREMENT'];
const AUDIENCES = ['PATIENT', 'PRACTITIONER', 'PROVIDER', 'STAFF', 'PUBLIC'];
const ENFORCEMENT = ['DRAFT', 'MONITOR_ONLY', 'ENFORCED'];
const CLASSIFICATIONS = ['EDITORIAL', 'MATERIAL_CONTRACTUAL', 'MATERIAL_PRIVACY', 'MATERIAL_CONSENT', 'SAFETY_CRITICAL', 'OPERATIONAL'];
const VERSION_STATUSES = ['DRAFT', 'IN_REVIEW', 'APPROVED', 'PUBLISHED', 'SUPERSEDED', 'RETIRED'];
const OPEN_STATUSES = ['DRAFT', 'IN_REVIEW', 'APPROVED'];
const REVIEW_STATUSES = ['REVIEW_REQUESTED', 'REVIEW_COMPLETED', 'CHANGES_REQUIRED', 'WITHDRAWN'];
const EVIDENCE = ['EXTERNAL_OPINION', 'INTERNAL_COUNSEL'];
const APPROVAL_TYPES = ['OWNER', 'CLINICAL_GOVERNANCE'];
const DECISION_KINDS = ['APPROVED', 'CHANGES_REQUESTED', 'COMMENT'];
// Classes whose wording also needs the clinical governance approval.
const CLINICAL_CLASSES = new Set(['PATIENT_CONSENT', 'SOP']);
const SUPER = 'PLATFORM_SUPER_ADMIN';
const DIFFERENT_PERSON = 'You prepared this version, so a different authorised person must approve it (a Platform Super Admin may approve with an audited override reason of 20 or more characters).';
const WAIVER_ONLY = 'Legal counsel review is required before publication and no completed review stands for this wording; only a separately authorised waiver is permitted (a Platform Super Admin, with a reason and an authorisation reference).';

const refuse = (code, message, extra) => new HttpError(409, code, message, extra);
const who = (ctx) => ({ id: ctx.session.user.id, name: ctx.session.user.fullName ?? null, role: ctx.session.user.role });
const trimmed = (v) => (typeof v === 'string' ? v.trim() : '');
const hashOf = (v) => contentHash(v.sections ?? []);
// A reason or note of at least `n` characters, trimmed; else a 400 naming the field.
function atLeast(body, field, n, message) {
  const v = trimmed(body[field]);
  if (v.length < n) throw new HttpError(400, 'BAD_FIELD', message, { field });
  return v;
}
const byNumber = (a, b) => (b.versionNumber ?? 0) - (a.versionNumber ?? 0);

// ---- Reading ----

function documentOf(store, id) {
  const d = store.get(DOCUMENTS, '', String(id));
  if (!d) throw notFound();
  return d;
}
function reviewOf(store, id) {
  const r = store.get(REVIEWS, '', String(id));
  if (!r) throw notFound();
  return r;
}
function versionOf(store, id) {
  const v = store.get(VERSIONS, '', String(id));
  if (!v) throw notFound();
  return v;
}
const versionsOf = (store, documentId) => store.query(VERSIONS, '', { filters: [{ names: ['documentId'], values: [String(documentId)] }] }).sort(byNumber);
const reviewsOf = (store, versionId) => store.query(REVIEWS, '', { filters: [{ names: ['versionId'], values: [String(versionId)] }] });
const decisionsOf = (store, versionId) => store.query(DECISIONS, '', { filters: [{ names: ['versionId'], values: [String(versionId)] }] });

const summary = (v) => ({ id: v.id, versionLabel: v.versionLabel, status: v.status, changeClassification: v.changeClassification,
  effectiveDate: v.effectiveDate ?? null, publishedAt: v.publishedAt ?? null, updatedAt: v.updatedAt ?? null });

function documentRecord(store, d) {
  const versions = versionsOf(store, d.id);
  const open = versions.find((v) => OPEN_STATUSES.includes(v.status)) ?? null;
  const published = versions.find((v) => v.status === 'PUBLISHED') ?? null;
  return {
    id: d.id, code: d.code, title: d.title, documentClass: d.documentClass, audiences: d.audiences ?? [],
    requiresAcknowledgement: d.requiresAcknowledgement === true, requiresAcceptance: d.requiresAcceptance === true,
    publiclyVisible: d.publiclyVisible === true, jurisdiction: d.jurisdiction ?? 'Uganda', status: d.status,
    legalReviewRequired: d.legalReviewRequired === true, enforcement: d.enforcement ?? 'DRAFT',
    versions: versions.map(summary), openVersion: open ? summary(open) : null, published: published ? summary(published) : null,
    createdAt: d.createdAt, updatedAt: d.updatedAt,
  };
}

// GET /api/compliance/documents: {documents}, each with its published version's label and how
// many of its assignments there are and have been accepted (the console's columns).
function listDocuments(ctx) {
  const { store } = ctx.app;
  const counts = new Map();
  for (const a of store.list(ASSIGNMENTS)) {
    const c = counts.get(a.code) ?? { assignments: 0, accepted: 0 };
    c.assignments += 1;
    if (a.status === ACCEPTED) c.accepted += 1;
    counts.set(a.code, c);
  }
  const rows = store.list(DOCUMENTS).map((d) => {
    const r = documentRecord(store, d);
    return {
      id: r.id, code: r.code, title: r.title, versionLabel: r.published?.versionLabel ?? null, acceptanceRoute: r.requiresAcceptance ? 'ACCEPTANCE' : null,
      status: r.status, documentClass: r.documentClass, enforcement: r.enforcement,
      openVersion: r.openVersion ? `v${r.openVersion.versionLabel} (${r.openVersion.status})` : null, ...(counts.get(r.code) ?? { assignments: 0, accepted: 0 }),
    };
  });
  return { status: 200, body: { documents: rows } };
}

const getDocument = (ctx) => ({ status: 200, body: documentRecord(ctx.app.store, documentOf(ctx.app.store, ctx.params.id)) });

function versionRecord(store, v) {
  const d = store.get(DOCUMENTS, '', v.documentId);
  const { history, ...rest } = v;
  return { ...rest, documentTitle: d?.title ?? null, documentCode: d?.code ?? null, contentHash: hashOf(v), history: history ?? [] };
}
const getVersion = (ctx) => ({ status: 200, body: versionRecord(ctx.app.store, versionOf(ctx.app.store, ctx.params.id)) });

// ---- Documents ----

// POST /api/compliance/documents: 201 the document record; the code unique.
async function createDocument(ctx) {
  const body = await readJsonObject(ctx.req);
  const code = fields.text(body, 'code', 'The document code', { required: true, max: 60 }).toUpperCase();
  if (!/^[A-Z0-9][A-Z0-9_-]*$/.test(code)) throw new HttpError(400, 'BAD_FIELD', 'The document code holds letters, digits, "_" and "-" only.', { field: 'code' });
  const title = fields.text(body, 'title', 'The title', { required: true, max: 200 });
  const documentClass = fields.oneOf(body, 'documentClass', 'The class', CLASSES);
  const audiences = Array.isArray(body.audiences) ? body.audiences : [];
  if (audiences.length === 0 || audiences.some((a) => !AUDIENCES.includes(a))) {
    throw new HttpError(400, 'BAD_FIELD', `Choose the audience: ${AUDIENCES.join(', ')}.`, { field: 'audiences' });
  }
  const { store } = ctx.app;
  return store.transaction(() => {
    if (store.list(DOCUMENTS).some((d) => d.code === code)) throw refuse('CODE_TAKEN', `A document with the code ${code} already exists.`, { field: 'code' });
    const at = now();
    const d = {
      id: newId(), code, title, documentClass, audiences: [...new Set(audiences)], requiresAcknowledgement: body.requiresAcknowledgement === true,
      requiresAcceptance: body.requiresAcceptance === true, publiclyVisible: body.publiclyVisible === true, jurisdiction: 'Uganda', status: 'ACTIVE',
      legalReviewRequired: false, enforcement: 'DRAFT', createdById: who(ctx).id, createdAt: at, updatedAt: at,
    };
    store.insert(DOCUMENTS, '', d);
    return { status: 201, body: documentRecord(store, d) };
  });
}

// POST /api/compliance/documents/:id/versions {}: 201 a new draft holding the published wording
// (none for the first); refused while a version is open.
async function createVersion(ctx) {
  await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const d = documentOf(store, ctx.params.id);
    if (d.status !== 'ACTIVE') throw refuse('NOT_ACTIVE', 'This document is not active.');
    const versions = versionsOf(store, d.id);
    const open = versions.find((v) => OPEN_STATUSES.includes(v.status));
    if (open) throw refuse('VERSION_OPEN', `Version ${open.versionLabel} is still open: finish or discard it first.`);
    const published = versions.find((v) => v.status === 'PUBLISHED');
    const number = (versions[0]?.versionNumber ?? 0) + 1;
    const at = now();
    const me = who(ctx);
    const v = {
      id: newId(), documentId: d.id, versionNumber: number, versionLabel: String(number), status: 'DRAFT', effectiveDate: null,
      changeClassification: 'EDITORIAL', reacceptanceRequired: false, reacknowledgementRequired: false, reconsentRequired: false,
      sections: structuredClone(published?.sections ?? []), preparedById: me.id, preparedByName: me.name, editorIds: [me.id],
      history: [{ at, action: 'CREATED', byId: me.id, byName: me.name, ...(published ? { copiedFrom: published.versionLabel } : {}) }],
      createdAt: at, updatedAt: at,
    };
    store.insert(VERSIONS, '', v);
    return { status: 201, body: versionRecord(store, v) };
  });
}

const patchDocument = (apply) => async (ctx) => {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const d = documentOf(store, ctx.params.id);
    const next = { ...d, ...apply(body, d, store), updatedAt: now() };
    store.update(DOCUMENTS, '', next);
    return { status: 200, body: documentRecord(store, next) };
  });
};

// PATCH …/legal-review-required {required}
const setLegalReview = patchDocument((body) => {
  if (typeof body.required !== 'boolean') throw new HttpError(400, 'MISSING_FIELD', 'Say whether legal review is required.', { field: 'required' });
  return { legalReviewRequired: body.required };
});

// PATCH …/enforcement {mode}: only once a version is published.
const setEnforcement = patchDocument((body, d, store) => {
  const mode = fields.oneOf(body, 'mode', 'The enforcement mode', ENFORCEMENT);
  if (!versionsOf(store, d.id).some((v) => v.status === 'PUBLISHED')) throw refuse('NOT_PUBLISHED', 'Publish a version before setting its enforcement.');
  return { enforcement: mode };
});

// ---- A version's wording and life ----

// The save body's sections as stored: headings as typed, paragraphs trimmed, empty ones dropped.
function sectionsOf(body) {
  if (!Array.isArray(body.sections)) throw new HttpError(400, 'MISSING_FIELD', 'The sections are missing.', { field: 'sections' });
  return body.sections.map((s) => ({
    heading: typeof s.heading === 'string' ? s.heading : '',
    paragraphs: (Array.isArray(s.paragraphs) ? s.paragraphs : []).map(trimmed).filter(Boolean),
  }));
}

// PUT /api/compliance/versions/:id: a draft's wording and settings. A changed wording invalidates
// the completed counsel reviews of the wording before.
async function saveVersion(ctx) {
  const body = await readJsonObject(ctx.req);
  const sections = sectionsOf(body);
  const versionLabel = fields.text(body, 'versionLabel', 'The version label', { required: true, max: 40 });
  const effectiveDate = body.effectiveDate === null || body.effectiveDate === undefined || body.effectiveDate === ''
    ? null : fields.date(body, 'effectiveDate', 'The effective date');
  const changeClassification = fields.oneOf(body, 'changeClassification', 'The change classification', CLASSIFICATIONS);
  const flags = Object.fromEntries(['reacceptanceRequired', 'reacknowledgementRequired', 'reconsentRequired'].map((k) => [k, body[k] === true]));
  const { store } = ctx.app;
  return store.transaction(() => {
    const v = versionOf(store, ctx.params.id);
    if (v.status !== 'DRAFT') throw refuse('NOT_DRAFT', 'Only a draft can be edited. To change the wording, create a new version.');
    const at = now();
    const me = who(ctx);
    const next = { ...v, sections, versionLabel, effectiveDate, changeClassification, ...flags,
      editorIds: [...new Set([...(v.editorIds ?? []), me.id])], history: [...(v.history ?? []), { at, action: 'SAVED', byId: me.id, byName: me.name }], updatedAt: at };
    const hash = hashOf(next);
    if (hash !== hashOf(v)) {
      for (const r of reviewsOf(store, v.id)) {
        if (r.status === 'REVIEW_COMPLETED' && !r.invalidatedAt && r.contentHash !== hash) store.update(REVIEWS, '', { ...r, invalidatedAt: at, updatedAt: at });
      }
    }
    store.update(VERSIONS, '', next);
    return { status: 200, body: versionRecord(store, next) };
  });
}

// A completed counsel review that stands for the version's present wording.
function standingReview(store, v) {
  const hash = hashOf(v);
  return reviewsOf(store, v.id).find((r) => r.status === 'REVIEW_COMPLETED' && !r.invalidatedAt && r.contentHash === hash
    && (r.evidenceClass === 'INTERNAL_COUNSEL' || r.evidenceVerifiedAt)) ?? null;
}

const STEPS = {
  submit: { from: ['DRAFT'], to: 'IN_REVIEW', check: (v) => {
    if (!(v.sections ?? []).some((s) => trimmed(s.heading) || (s.paragraphs ?? []).length)) throw refuse('EMPTY', 'Write at least one section before submitting.');
  } },
  return: { from: ['IN_REVIEW', 'APPROVED'], to: 'DRAFT' },
  approve: { from: ['IN_REVIEW'], to: 'APPROVED' },
  publish: { from: ['APPROVED'], to: 'PUBLISHED' },
  retire: { from: ['PUBLISHED', 'SUPERSEDED'], to: 'RETIRED' },
};
const STEP_WORDS = { submit: 'submitted for review', return: 'returned to draft', approve: 'approved', publish: 'published', retire: 'retired' };
const STEP_FIELDS = { approve: { overrideReason: { kind: 'note', max: 2000 } },
  publish: { waiveLegalReview: 'flag', waiverReason: { kind: 'note', max: 2000 }, waiverAuthorisationReference: { kind: 'text', max: 200 } } };

// POST /api/compliance/versions/:id/<step>: the version after the step.
const step = (name) => async (ctx) => {
  const body = await readJsonObject(ctx.req);
  const spec = STEPS[name];
  const { store } = ctx.app;
  return store.transaction(() => {
    const v = versionOf(store, ctx.params.id);
    if (!spec.from.includes(v.status)) throw refuse('WRONG_STATUS', `A version that is ${v.status.toLowerCase().replaceAll('_', ' ')} cannot be ${STEP_WORDS[name]}.`);
    spec.check?.(v);
    const at = now();
    const me = who(ctx);
    const entry = { at, action: name.toUpperCase(), byId: me.id, byName: me.name };
    let extra = {};
    if (name === 'approve') {
      const prepared = [v.preparedById, ...(v.editorIds ?? [])].includes(me.id);
      const reason = trimmed(body.overrideReason);
      if (prepared) {
        if (!reason) throw refuse('SAME_PERSON', DIFFERENT_PERSON);
        if (me.role !== SUPER) throw new HttpError(403, 'FORBIDDEN', 'Only a Platform Super Admin may approve with an override.');
        if (reason.length < 20) throw new HttpError(400, 'BAD_FIELD', 'The override reason needs at least 20 characters.', { field: 'overrideReason' });
        entry.overrideReason = reason;
      }
      extra = { approvedAt: at, approvedById: me.id, approvedByName: me.name, override: prepared ? { reason, byId: me.id, at } : null };
    }
    if (name === 'publish') {
      const d = store.get(DOCUMENTS, '', v.documentId);
      if (d?.legalReviewRequired === true && !standingReview(store, v)) {
        if (body.waiveLegalReview !== true) throw refuse('LEGAL_REVIEW_REQUIRED', WAIVER_ONLY);
        if (me.role !== SUPER) throw new HttpError(403, 'FORBIDDEN', 'Only a Platform Super Admin may publish with a waiver.');
        const reason = trimmed(body.waiverReason);
        const reference = trimmed(body.waiverAuthorisationReference);
        if (reason.length < 20) throw new HttpError(400, 'BAD_FIELD', 'The waiver reason needs at least 20 characters.', { field: 'waiverReason' });
        if (reference.length < 6) throw new HttpError(400, 'BAD_FIELD', 'The authorisation reference needs at least 6 characters.', { field: 'waiverAuthorisationReference' });
        extra.waiver = { reason, reference, byId: me.id, byName: me.name, at };
        entry.waiver = true;
      }
      for (const old of versionsOf(store, v.documentId).filter((x) => x.status === 'PUBLISHED')) {
        store.update(VERSIONS, '', { ...old, status: 'SUPERSEDED', supersededAt: at, history: [...(old.history ?? []), { at, action: 'SUPERSEDED', byId: me.id, byName: me.name }], updatedAt: at });
      }
      Object.assign(extra, { publishedAt: at, publishedById: me.id, publishedByName: me.name });
    }
    if (name === 'return') extra = { approvedAt: null, approvedById: null, approvedByName: null, override: null };
    if (name === 'retire') extra = { retiredAt: at };
    if (name === 'submit') extra = { submittedAt: at };
    const next = { ...v, ...extra, status: spec.to, history: [...(v.history ?? []), entry], updatedAt: at };
    store.update(VERSIONS, '', next);
    return { status: 200, body: versionRecord(store, next) };
  });
};

// DELETE /api/compliance/versions/:id: a draft, with its reviews and decisions.
function discardVersion(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const v = versionOf(store, ctx.params.id);
    if (v.status !== 'DRAFT') throw refuse('NOT_DRAFT', 'Only a draft can be discarded.');
    for (const r of reviewsOf(store, v.id)) store.remove(REVIEWS, '', r.id);
    for (const a of decisionsOf(store, v.id)) store.remove(DECISIONS, '', a.id);
    store.remove(VERSIONS, '', v.id);
    return { status: 200, body: { deleted: true } };
  });
}

// ---- Approvals ----

function stateOf(list) {
  if (list.some((a) => a.decision === 'APPROVED')) return 'APPROVED';
  if (list.some((a) => a.decision === 'CHANGES_REQUESTED')) return 'CHANGES_REQUESTED';
  return 'PENDING';
}
const clinicalRequired = (store, v) => CLINICAL_CLASSES.has(store.get(DOCUMENTS, '', v.documentId)?.documentClass);

// GET /api/compliance/versions/:id/governance: {owner, clinical, ownerRecords, contentHash}: each
// state from the standing decisions bound to the present wording.
function governance(ctx) {
  const { store } = ctx.app;
  const v = versionOf(store, ctx.params.id);
  const hash = hashOf(v);
  const records = decisionsOf(store, v.id).sort((a, b) => String(a.decidedAt).localeCompare(String(b.decidedAt)));
  const standing = (type) => records.filter((a) => a.approvalType === type && !a.withdrawnAt && a.contentHash === hash);
  return {
    status: 200,
    body: {
      owner: { state: stateOf(standing('OWNER')) }, clinical: { state: stateOf(standing('CLINICAL_GOVERNANCE')), required: clinicalRequired(store, v) },
      ownerRecords: records.map(({ versionId, ...a }) => ({ ...a, current: a.contentHash === hash })), contentHash: hash,
    },
  };
}

// POST /api/compliance/versions/:id/approvals: 201 the decision, bound to the wording it names.
async function recordDecision(ctx) {
  const body = await readJsonObject(ctx.req);
  const approvalType = fields.oneOf(body, 'approvalType', 'The approval', APPROVAL_TYPES);
  const decision = fields.oneOf(body, 'decision', 'The decision', DECISION_KINDS);
  const comments = trimmed(body.comments);
  if (decision !== 'APPROVED' && !comments) throw new HttpError(400, 'MISSING_FIELD', 'Say what should change, or what your comment is.', { field: 'comments' });
  const { store } = ctx.app;
  return store.transaction(() => {
    const v = versionOf(store, ctx.params.id);
    if (!OPEN_STATUSES.includes(v.status)) throw refuse('WRONG_STATUS', 'Decisions are recorded on a draft, a version in review or an approved one.');
    if (approvalType === 'CLINICAL_GOVERNANCE' && !clinicalRequired(store, v)) throw refuse('NOT_REQUIRED', 'This document needs no clinical governance approval.');
    const hash = hashOf(v);
    if (body.contentHash !== null && body.contentHash !== undefined && body.contentHash !== hash) {
      throw refuse('WORDING_CHANGED', 'The wording has changed since you read it; reload and decide on the present wording.');
    }
    const at = now();
    const me = who(ctx);
    const record = { id: newId(), versionId: v.id, approvalType, decision, approverId: me.id, approverName: me.name, decidedAt: at, comments,
      evidenceReference: trimmed(body.evidenceReference), contentHash: hash, withdrawnAt: null, createdAt: at, updatedAt: at };
    store.insert(DECISIONS, '', record);
    return { status: 201, body: record };
  });
}

// POST /api/compliance/approvals/:id/withdraw {reason}: kept in the history as withdrawn.
async function withdrawDecision(ctx) {
  const body = await readJsonObject(ctx.req);
  const reason = atLeast(body, 'reason', 10, 'Say why in at least 10 characters.');
  const { store } = ctx.app;
  return store.transaction(() => {
    const a = store.get(DECISIONS, '', ctx.params.id);
    if (!a) throw notFound();
    if (a.decision === 'COMMENT') throw refuse('COMMENT', 'A comment is not withdrawn.');
    if (a.withdrawnAt) throw refuse('WITHDRAWN', 'This decision has already been withdrawn.');
    const at = now();
    const next = { ...a, withdrawnAt: at, withdrawnReason: reason, withdrawnById: who(ctx).id, updatedAt: at };
    store.update(DECISIONS, '', next);
    return { status: 200, body: next };
  });
}

// ---- Legal counsel reviews ----

const reviewRow = (store, r) => {
  const { sections, ...rest } = r;
  return { ...rest, versionLabel: r.versionLabel ?? store.get(VERSIONS, '', r.versionId)?.versionLabel ?? null };
};
const listVersionReviews = (ctx) => {
  const v = versionOf(ctx.app.store, ctx.params.id);
  return { status: 200, body: { data: reviewsOf(ctx.app.store, v.id).map((r) => reviewRow(ctx.app.store, r)) } };
};
const listDocumentReviews = (ctx) => {
  const { store } = ctx.app;
  const d = documentOf(store, ctx.params.id);
  return { status: 200, body: { data: versionsOf(store, d.id).flatMap((v) => reviewsOf(store, v.id)).map((r) => reviewRow(store, r)) } };
};

// POST /api/compliance/versions/:id/reviews: 201 a request for counsel's review of the present
// wording; one open at a time.
async function requestReview(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const v = versionOf(store, ctx.params.id);
    if (!OPEN_STATUSES.includes(v.status)) throw refuse('WRONG_STATUS', 'Legal review is requested for a draft, a version in review or an approved one.');
    if (reviewsOf(store, v.id).some((r) => r.status === 'REVIEW_REQUESTED')) throw refuse('REVIEW_OPEN', 'A legal review of this version is already requested.');
    const at = now();
    const me = who(ctx);
    const r = {
      id: newId(), versionId: v.id, documentId: v.documentId, versionLabel: v.versionLabel, status: 'REVIEW_REQUESTED',
      assignedReviewerName: trimmed(body.assignedReviewerName), assignedReviewerOrganisation: trimmed(body.assignedReviewerOrganisation),
      requestNote: trimmed(body.requestNote), requestedAt: at, requestedById: me.id, requestedByName: me.name,
      sections: structuredClone(v.sections ?? []), contentHash: hashOf(v), createdAt: at, updatedAt: at,
    };
    store.insert(REVIEWS, '', r);
    return { status: 201, body: reviewRow(store, r) };
  });
}

const RESULT_TEXTS = ['reviewerName', 'reviewerDesignation', 'reviewerQualification', 'reviewerLicenceReference', 'reviewerOrganisation',
  'jurisdiction', 'comments', 'requiredAmendments', 'evidenceReference'];

// POST /api/compliance/reviews/:id/result (the super admin): counsel's result on a requested
// review, an administrator-recorded representation.
async function recordResult(ctx) {
  const body = await readJsonObject(ctx.req);
  const decision = fields.oneOf(body, 'decision', 'The result', ['REVIEW_COMPLETED', 'CHANGES_REQUIRED']);
  const evidenceClass = fields.oneOf(body, 'evidenceBasis', 'What the record is', EVIDENCE);
  const t = Object.fromEntries(RESULT_TEXTS.map((k) => [k, trimmed(body[k])]));
  const need = (key, label) => { if (!t[key]) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field: key }); };
  need('reviewerName', 'The reviewer\'s full name');
  need('reviewerDesignation', 'The professional designation');
  need('reviewerOrganisation', 'The organisation or law firm');
  need('jurisdiction', 'The jurisdiction');
  need('comments', 'The reviewer\'s comments');
  const reviewedOn = fields.date(body, 'reviewedOn', 'The date reviewed');
  if (decision === 'CHANGES_REQUIRED') need('requiredAmendments', 'The required amendments');
  if (evidenceClass === 'EXTERNAL_OPINION') {
    need('reviewerQualification', 'The professional qualification');
    if (decision === 'REVIEW_COMPLETED') need('evidenceReference', 'The supporting evidence reference');
  }
  const { store } = ctx.app;
  return store.transaction(() => {
    const r = reviewOf(store, ctx.params.id);
    if (r.status !== 'REVIEW_REQUESTED') throw refuse('WRONG_STATUS', 'A result is recorded only on a requested review.');
    const at = now();
    const me = who(ctx);
    const evidenceLabel = evidenceClass === 'EXTERNAL_OPINION'
      ? `External legal opinion (administrator-recorded representation); evidence: ${t.evidenceReference || 'none given'}`
      : 'Internal counsel review (administrator-recorded representation)';
    const next = { ...r, ...t, status: decision, reviewedOn, evidenceClass, evidenceLabel, recordedAt: at, recordedById: me.id, recordedByName: me.name,
      evidenceVerifiedAt: null, invalidatedAt: null, updatedAt: at };
    store.update(REVIEWS, '', next);
    return { status: 200, body: reviewRow(store, next) };
  });
}

// POST /api/compliance/reviews/:id/verify-evidence {note}: an external opinion's evidence checked
// by someone other than who recorded it.
async function verifyEvidence(ctx) {
  const body = await readJsonObject(ctx.req);
  const note = atLeast(body, 'note', 10, 'Say what you inspected in at least 10 characters.');
  const { store } = ctx.app;
  return store.transaction(() => {
    const r = reviewOf(store, ctx.params.id);
    if (r.status !== 'REVIEW_COMPLETED' || r.evidenceClass !== 'EXTERNAL_OPINION' || r.evidenceVerifiedAt || r.invalidatedAt) {
      throw refuse('WRONG_STATUS', 'Only the evidence of a completed external opinion, not yet verified and still standing, is verified.');
    }
    const me = who(ctx);
    if (r.recordedById === me.id) throw new HttpError(403, 'SAME_PERSON', 'You recorded this result: another administrator verifies its evidence.');
    const at = now();
    const next = { ...r, evidenceVerifiedAt: at, evidenceVerifiedById: me.id, evidenceVerifiedByName: me.name, verificationNote: note, updatedAt: at };
    store.update(REVIEWS, '', next);
    return { status: 200, body: reviewRow(store, next) };
  });
}

// POST /api/compliance/reviews/:id/withdraw {reason}
async function withdrawReview(ctx) {
  const body = await readJsonObject(ctx.req);
  const reason = atLeast(body, 'reason', 10, 'Say why in at least 10 characters.');
  const { store } = ctx.app;
  return store.transaction(() => {
    const r = reviewOf(store, ctx.params.id);
    if (r.status === 'WITHDRAWN') throw refuse('WITHDRAWN', 'This review record has already been withdrawn.');
    const at = now();
    const next = { ...r, status: 'WITHDRAWN', withdrawnAt: at, withdrawnReason: reason, withdrawnById: who(ctx).id, updatedAt: at };
    store.update(REVIEWS, '', next);
    return { status: 200, body: reviewRow(store, next) };
  });
}

// ---- Comparison ----

const TOPICS = [
  ['privacy', ['privacy', 'personal data', 'confidential', 'data protection']], ['consent', ['consent']],
  ['payment', ['fee', 'payment', 'price', 'invoice', 'refund']], ['liability', ['liab', 'indemn']],
  ['termination', ['terminat']], ['safety', ['safety', 'adverse', 'incident']], ['records', ['record']],
  ['data sharing', ['share', 'sharing', 'disclos']],
];
const topicsIn = (texts) => {
  const text = texts.join(' ').toLowerCase();
  return TOPICS.filter(([, words]) => words.some((w) => text.includes(w))).map(([topic]) => topic);
};

// The two lists merged in order by their longest common run of equal keys: [{a, b}] with one side
// missing where an entry stands in one list only.
function merge(a, b, key) {
  const n = a.length;
  const m = b.length;
  const L = Array.from({ length: n + 1 }, () => new Array(m + 1).fill(0));
  for (let i = n - 1; i >= 0; i--) for (let j = m - 1; j >= 0; j--) L[i][j] = key(a[i]) === key(b[j]) ? L[i + 1][j + 1] + 1 : Math.max(L[i + 1][j], L[i][j + 1]);
  const out = [];
  let i = 0;
  let j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && key(a[i]) === key(b[j])) out.push({ a: a[i++], b: b[j++] });
    else if (i < n && (j >= m || L[i + 1][j] >= L[i][j + 1])) out.push({ a: a[i++] });
    else out.push({ b: b[j++] });
  }
  return out;
}

function compareWordings(earlier, later) {
  const heading = (s) => String(s.heading ?? '').trim().toLowerCase();
  const rows = merge(earlier, later, heading).map(({ a, b }) => {
    const paragraphs = merge(a?.paragraphs ?? [], b?.paragraphs ?? [], (p) => p).map((p) => ({
      kind: p.a !== undefined && p.b !== undefined ? 'SAME' : p.a !== undefined ? 'REMOVED' : 'ADDED', text: p.a ?? p.b,
    }));
    const kind = !a ? 'ADDED' : !b ? 'REMOVED' : paragraphs.every((p) => p.kind === 'SAME') ? 'UNCHANGED' : 'MODIFIED';
    const changed = paragraphs.filter((p) => p.kind !== 'SAME').map((p) => p.text);
    return { kind, heading: (b ?? a).heading ?? '', topics: kind === 'UNCHANGED' ? [] : topicsIn([changed.join(' '), kind === 'MODIFIED' ? '' : (b ?? a).heading ?? '']), paragraphs };
  });
  const count = (k) => rows.filter((r) => r.kind === k).length;
  const topics = [...new Set(rows.flatMap((r) => r.topics))];
  return { identical: rows.every((r) => r.kind === 'UNCHANGED'), summary: { modified: count('MODIFIED'), added: count('ADDED'), removed: count('REMOVED'), unchanged: count('UNCHANGED'), topics }, rows };
}

function wordingOf(store, ref, field) {
  const m = /^(version|review):(.+)$/.exec(ref ?? '');
  if (!m) throw new HttpError(400, 'BAD_FIELD', 'Name a wording as version:<id> or review:<id>.', { field });
  const record = store.get(m[1] === 'version' ? VERSIONS : REVIEWS, '', m[2]);
  if (!record) throw new HttpError(404, 'NOT_FOUND', `The wording ${ref} is not on record.`, { field });
  return record.sections ?? [];
}

// GET /api/compliance/compare?a=<ref>&b=<ref>: {identical, summary, rows} (clauses matched by
// heading, paragraphs by their text).
function compare(ctx) {
  const p = ctx.url.searchParams;
  const { store } = ctx.app;
  return { status: 200, body: compareWordings(wordingOf(store, p.get('a'), 'a'), wordingOf(store, p.get('b'), 'b')) };
}

// ---- Assignment ----

// POST /api/compliance/documents/:id/assignments {targets: [{type, id}], dueAt}: the published
// version assigned to each account of a role, or to one person, among this computer's accounts;
// {created, alreadyAssigned}.
async function assignDocument(ctx) {
  const body = await readJsonObject(ctx.req);
  const targets = Array.isArray(body.targets) ? body.targets : [];
  if (targets.length === 0) throw new HttpError(400, 'MISSING_FIELD', 'Choose whom to assign it to.', { field: 'targets' });
  const dueAt = body.dueAt === undefined || body.dueAt === null ? null : fields.date(body, 'dueAt', 'The due date');
  const accounts = staff.staffList(ctx).filter((a) => a.isActive !== false);
  const people = new Map();
  for (const t of targets) {
    if (t?.type === 'ROLE' && typeof t.id === 'string' && t.id) accounts.filter((a) => a.role === t.id).forEach((a) => people.set(a.id, a));
    else if (t?.type === 'USER' && typeof t.id === 'string' && t.id) {
      const a = accounts.find((x) => x.id === t.id);
      if (!a) throw new HttpError(400, 'BAD_FIELD', 'That person has no account here.', { field: 'targets' });
      people.set(a.id, a);
    } else throw new HttpError(400, 'BAD_FIELD', 'Each target is a ROLE or a USER with its id.', { field: 'targets' });
  }
  const { store } = ctx.app;
  return store.transaction(() => {
    const d = documentOf(store, ctx.params.id);
    const published = versionsOf(store, d.id).find((v) => v.status === 'PUBLISHED');
    if (!published) throw refuse('NOT_PUBLISHED', 'Publish a version before assigning the document.');
    const held = store.list(ASSIGNMENTS).filter((a) => a.code === d.code && a.versionLabel === published.versionLabel && a.target?.type === 'PERSON');
    let created = 0;
    let alreadyAssigned = 0;
    const at = now();
    for (const person of people.values()) {
      if (held.some((a) => String(a.target.userId) === String(person.id))) { alreadyAssigned += 1; continue; }
      store.insert(ASSIGNMENTS, '', {
        id: newId(), code: d.code, title: d.title, versionLabel: published.versionLabel, documentId: d.id, versionId: published.id,
        acceptanceRoute: 'ACCEPTANCE', sections: structuredClone(published.sections ?? []), target: { type: 'PERSON', userId: person.id, name: person.fullName ?? null },
        targetName: person.fullName ?? null, required: d.requiresAcceptance === true || d.requiresAcknowledgement === true, dueAt, status: 'ASSIGNED',
        stages: {}, acceptance: null, assignedById: who(ctx).id, createdAt: at, updatedAt: at,
      });
      created += 1;
    }
    return { status: 200, body: { created, alreadyAssigned, versionLabel: published.versionLabel } };
  });
}

const PLATFORM = { roles: [...PLATFORM_ROLES] };
const SUPER_ONLY = { roles: [SUPER] };
const D = '/api/compliance/documents';
const V = '/api/compliance/versions';
const NOTE = { kind: 'note', max: 4000 };
const TEXT = { kind: 'text', max: 200 };

const routes = [
  { method: 'GET', path: D, handler: listDocuments, needs: PLATFORM },
  { method: 'POST', path: D, fields: { code: { kind: 'text', max: 60, required: true }, title: { kind: 'text', max: 200, required: true }, documentClass: CLASSES,
    audiences: { kind: 'list', max: 5, of: AUDIENCES }, requiresAcknowledgement: 'flag', requiresAcceptance: 'flag', publiclyVisible: 'flag' }, handler: createDocument, needs: PLATFORM },
  { method: 'GET', path: `${D}/:id`, handler: getDocument, needs: PLATFORM },
  { method: 'POST', path: `${D}/:id/versions`, fields: {}, handler: createVersion, needs: PLATFORM },
  { method: 'PATCH', path: `${D}/:id/legal-review-required`, fields: { required: 'flag' }, handler: setLegalReview, needs: PLATFORM },
  { method: 'PATCH', path: `${D}/:id/enforcement`, fields: { mode: ENFORCEMENT }, handler: setEnforcement, needs: PLATFORM },
  { method: 'GET', path: `${D}/:id/reviews`, handler: listDocumentReviews, needs: PLATFORM },
  { method: 'POST', path: `${D}/:id/assignments`, fields: { targets: { kind: 'list', max: 20, of: { type: ['ROLE', 'USER'], id: { kind: 'text', max: 100 } } }, dueAt: 'date' },
    handler: assignDocument, needs: PLATFORM },
  { method: 'GET', path: `${V}/:id`, handler: getVersion, needs: PLATFORM },
  { method: 'PUT', path: `${V}/:id`, fields: {
    sections: { kind: 'list', max: 300, of: { heading: { kind: 'text', max: 500 }, paragraphs: { kind: 'list', max: 200, of: { kind: 'note', max: 20000 } } } },
    versionLabel: { kind: 'text', max: 40, required: true }, effectiveDate: 'date', changeClassification: CLASSIFICATIONS,
    reacceptanceRequired: 'flag', reacknowledgementRequired: 'flag', reconsentRequired: 'flag' }, handler: saveVersion, needs: PLATFORM },
  ...Object.keys(STEPS).map((name) => ({ method: 'POST', path: `${V}/:id/${name}`, fields: STEP_FIELDS[name] ?? {}, handler: step(name), needs: PLATFORM })),
  { method: 'DELETE', path: `${V}/:id`, fields: {}, handler: discardVersion, needs: PLATFORM },
  { method: 'GET', path: `${V}/:id/governance`, handler: governance, needs: PLATFORM },
  { method: 'POST', path: `${V}/:id/approvals`, fields: { approvalType: APPROVAL_TYPES, decision: DECISION_KINDS, contentHash: { kind: 'text', max: 128 },
    comments: NOTE, evidenceReference: TEXT }, handler: recordDecision, needs: PLATFORM },
  { method: 'POST', path: '/api/compliance/approvals/:id/withdraw', fields: { reason: NOTE }, handler: withdrawDecision, needs: PLATFORM },
  { method: 'GET', path: `${V}/:id/reviews`, handler: listVersionReviews, needs: PLATFORM },
  { method: 'POST', path: `${V}/:id/reviews`, fields: { assignedReviewerName: TEXT, assignedReviewerOrganisation: TEXT, requestNote: NOTE }, handler: requestReview, needs: PLATFORM },
  { method: 'POST', path: '/api/compliance/reviews/:id/result', fields: { decision: ['REVIEW_COMPLETED', 'CHANGES_REQUIRED'], evidenceBasis: EVIDENCE, reviewedOn: 'date',
    ...Object.fromEntries(RESULT_TEXTS.map((k) => [k, ['comments', 'requiredAmendments'].includes(k) ? NOTE : TEXT])) }, handler: recordResult, needs: SUPER_ONLY },
  { method: 'POST', path: '/api/compliance/reviews/:id/verify-evidence', fields: { note: NOTE }, handler: verifyEvidence, needs: PLATFORM },
  { method: 'POST', path: '/api/compliance/reviews/:id/withdraw', fields: { reason: NOTE }, handler: withdrawReview, needs: PLATFORM },
  { method: 'GET', path: '/api/compliance/compare', handler: compare, needs: PLATFORM },
];

module.exports = {
  routes, DOCUMENTS, VERSIONS, REVIEWS, DECISIONS, CLASSES, VERSION_STATUSES, REVIEW_STATUSES, DECISION_KINDS, APPROVAL_TYPES, ENFORCEMENT,
  compareWordings, hashOf,
};
