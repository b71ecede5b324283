'use strict';
// Documentation the healthcare network expects for a visit that came
// through it (origin VELTORA_NETWORK): one obligation per service given, in
// the order they were raised, and the exception requests staff send to the
// network's reviewers when the documentation cannot be completed now.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');

const OBLIGATIONS = 'network-obligations';
const REASONS = new Set(['EMERGENCY', 'SYSTEM_OUTAGE', 'RESULTS_PENDING', 'TRANSFER_OR_REFERRAL', 'OTHER']);
const OPEN = new Set(['AWAITING', 'IN_PROGRESS', 'OVERDUE']);

function forVisit(ctx) {
  const store = ctx.app.store;
  const visit = store.get('visits', '', ctx.params.visitId);
  if (!visit) throw notFound();
  if (visit.origin !== 'VELTORA_NETWORK') return { status: 200, body: { network: false, obligations: [] } };
  const obligations = store.query(OBLIGATIONS, '', { filters: [{ names: ['visitId'], values: [visit.id] }] });
  return { status: 200, body: { network: true, visitId: visit.id, obligations } };
}

async function requestException(ctx) {
  const body = await readJsonObject(ctx.req);
  if (!REASONS.has(body.reasonType)) throw new HttpError(400, 'BAD_REASON', 'Choose one of the exception reasons.', { field: 'reasonType' });
  const explanation = typeof body.explanation === 'string' ? body.explanation.trim() : '';
  if (explanation.length < 10) {
    throw new HttpError(400, 'EXPLANATION_REQUIRED', 'Explain in at least 10 characters why the documentation cannot be completed now.', { field: 'explanation' });
  }
  const store = ctx.app.store;
  return store.transaction(() => {
    const obligation = store.get(OBLIGATIONS, '', ctx.params.id);
    if (!obligation) throw notFound();
    if (!OPEN.has(obligation.status) || String(obligation.exception?.status ?? '').startsWith('PEND')) {
      throw new HttpError(409, 'NOT_OPEN', 'An exception cannot be requested for this obligation now.');
    }
    const at = now();
    const record = {
      ...obligation,
      status: 'EXCEPTION_REVIEW',
      exception: { status: 'PENDING', reasonType: body.reasonType, explanation: body.explanation, requestedAt: at,
        requestedByName: ctx.session.user?.fullName ?? null, statusBefore: obligation.status },
      updatedAt: at,
    };
    store.update(OBLIGATIONS, '', record);
    return { status: 201, body: record };
  });
}

// The documentation desk of the platform console (and of the organisation's administrators):
// every network visit's obligations within the caller's sites, as an overview, as cases (one per
// visit, with the services whose documentation keeps lapsing as pattern reviews), the exceptions
// requested, the obligations themselves and the documentation policy; and the reviewers'
// decisions on them: exceptions approved or rejected, cases and patterns reviewed with a note,
// a policy's clinical governance approval recorded.
const { PLATFORM_ROLES } = require('../platform/api.cjs');
const { ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');
const { inScope } = require('../../site-access.cjs');

const DESK = { roles: [...PLATFORM_ROLES, ...ADMIN_PORTAL_ROLES] };
// The network's reviewers, who decide exceptions, cases and patterns, are the platform's staff.
const REVIEWERS = { roles: [...PLATFORM_ROLES] };
const POLICIES = [
  ['DOCTOR_CONSULTATION', 24, ['Final diagnosis', 'Treatment plan']], ['LABORATORY', 48, ['Result']], ['PHARMACY', 24, ['Dispensing record']],
  ['IMAGING', 72, ['Report']], ['INPATIENT', 72, ['Discharge summary']],
].map(([serviceType, dueHours, required]) => ({ id: `policy-${serviceType.toLowerCase()}`, serviceType, dueHours, required: required.join(', '), governanceApproved: false }));
// The reviewers' records: a case's review (one per visit, by the visit's id), a pattern's review
// (by the pattern's id) and a policy's clinical governance approval (by the policy's id).
const CASE_REVIEWS = 'network-documentation-case-reviews';
const PATTERN_REVIEWS = 'network-documentation-pattern-reviews';
const POLICY_APPROVALS = 'network-documentation-policy-approvals';
const CASE_REVIEW_STATUSES = ['UNDER_REVIEW', 'CLOSED_REVIEWED'];
const EXCEPTION_DECISIONS = { APPROVE: 'APPROVED', REJECT: 'REJECTED' };
// An approved exception closes the obligation.
const CLOSED_EXCEPTION = 'CLOSED_EXCEPTION';

// The obligations of visits within the caller's sites, each with its visit's code and site.
function deskObligations(ctx) {
  const { store } = ctx.app;
  const visits = new Map();
  return store.list(OBLIGATIONS).flatMap((o) => {
    if (!visits.has(o.visitId)) visits.set(o.visitId, store.get('visits', '', String(o.visitId)));
    const v = visits.get(o.visitId);
    if (!v || !inScope(ctx.sites, v.siteId)) return [];
    return [{ ...o, visitCode: v.visitCode ?? null, siteId: v.siteId ?? null }];
  });
}

const obligationRow = (o) => ({
  id: o.id, visitCode: o.visitCode, bookingReference: o.bookingReference ?? null, serviceType: o.serviceType, status: o.status,
  missing: (o.missing ?? []).map((m) => m.label).join(', ') || null, visitId: o.visitId, updatedAt: o.updatedAt,
});

// One case per visit. Its status is its review's while one stands (UNDER_REVIEW, CLOSED_REVIEWED),
// else what its obligations say: OVERDUE, OPEN (something outstanding) or CLOSED.
function casesOf(obligations, reviews = new Map()) {
  const byVisit = new Map();
  for (const o of obligations) byVisit.set(o.visitId, [...(byVisit.get(o.visitId) ?? []), o]);
  return [...byVisit.values()].map((list) => {
    const open = list.filter((o) => OPEN.has(o.status)).length;
    const overdue = list.filter((o) => o.status === 'OVERDUE').length;
    const pending = list.filter((o) => o.exception?.status === 'PENDING').length;
    const review = reviews.get(String(list[0].visitId)) ?? null;
    return {
      id: list[0].visitId, visitCode: list[0].visitCode, bookingReference: list[0].bookingReference ?? null, obligations: list.length,
      open, overdue, exceptionsPending: pending, status: review?.status ?? (overdue ? 'OVERDUE' : open || pending ? 'OPEN' : 'CLOSED'),
      reviewNote: review?.note ?? null, reviewedAt: review?.reviewedAt ?? null, reviewedByName: review?.reviewedByName ?? null, visitId: list[0].visitId,
    };
  });
}

const byId = (store, collection) => new Map(store.list(collection).map((r) => [String(r.id), r]));

function overview(ctx) {
  const all = deskObligations(ctx);
  return {
    status: 200,
    body: {
      obligations: all.length, open: all.filter((o) => OPEN.has(o.status)).length, overdue: all.filter((o) => o.status === 'OVERDUE').length,
      exceptionsPending: all.filter((o) => o.exception?.status === 'PENDING').length, cases: casesOf(all).length,
      complete: all.filter((o) => o.status === 'COMPLETE').length,
    },
  };
}

// The services whose documentation keeps lapsing (overdue or excepted), one pattern each. A
// reviewed pattern opens again once more records lapse than when it was reviewed.
function patternsOf(store, all) {
  const lapsing = new Map();
  for (const o of all) if (o.status === 'OVERDUE' || o.exception) lapsing.set(o.serviceType, (lapsing.get(o.serviceType) ?? 0) + 1);
  const reviews = byId(store, PATTERN_REVIEWS);
  return [...lapsing].map(([serviceType, occurrences]) => {
    const id = `pattern-${serviceType.toLowerCase()}`;
    const review = reviews.get(id);
    const reviewed = review && occurrences <= review.occurrences;
    return {
      id, serviceType, occurrences, status: reviewed ? 'REVIEWED' : 'OPEN', summary: `${occurrences} ${serviceType.toLowerCase().replaceAll('_', ' ')} record(s) late or excepted`,
      reviewNote: review?.note ?? null, reviewedAt: review?.reviewedAt ?? null, reviewedByName: review?.reviewedByName ?? null,
    };
  });
}

function cases(ctx) {
  const all = deskObligations(ctx);
  return { status: 200, body: { cases: casesOf(all, byId(ctx.app.store, CASE_REVIEWS)), patternReviews: patternsOf(ctx.app.store, all) } };
}

function exceptions(ctx) {
  const rows = deskObligations(ctx).filter((o) => o.exception).map((o) => ({
    id: o.id, visitCode: o.visitCode, serviceType: o.serviceType, status: o.exception.status, reasonType: o.exception.reasonType ?? null,
    explanation: o.exception.explanation ?? null, requestedAt: o.exception.requestedAt ?? null, requestedByName: o.exception.requestedByName ?? null,
    obligationStatus: o.status, reviewNote: o.exception.reviewNote ?? null, reviewedAt: o.exception.reviewedAt ?? null,
    reviewedByName: o.exception.reviewedByName ?? null, visitId: o.visitId,
  }));
  return { status: 200, body: { exceptions: rows } };
}

const obligations = (ctx) => ({ status: 200, body: { obligations: deskObligations(ctx).map(obligationRow) } });
function policiesOf(store) {
  const approvals = byId(store, POLICY_APPROVALS);
  return POLICIES.map((p) => {
    const a = approvals.get(p.id);
    return { ...p, governanceApproved: Boolean(a), governanceReference: a?.reference ?? null, approvedAt: a?.approvedAt ?? null, approvedByName: a?.approvedByName ?? null };
  });
}
const config = (ctx) => ({ status: 200, body: { config: { defaultDueHours: 48, exceptionReasons: [...REASONS] }, policies: policiesOf(ctx.app.store) } });

// ---- The reviewers' decisions (the platform's staff) ----

const reviewer = (ctx) => ({ reviewedById: ctx.session.user.id, reviewedByName: ctx.session.user.fullName ?? null });
function reviewNote(body) {
  const note = typeof body.note === 'string' ? body.note.trim() : '';
  if (note.length < 5) throw new HttpError(400, 'NOTE_REQUIRED', 'Write a review note of at least 5 characters.', { field: 'note' });
  return note;
}
// The obligation with this id, when its visit is within the caller's sites.
function deskObligation(ctx, id) {
  const { store } = ctx.app;
  const o = store.get(OBLIGATIONS, '', String(id));
  const v = o ? store.get('visits', '', String(o.visitId)) : null;
  if (!o || !v || !inScope(ctx.sites, v.siteId)) throw notFound();
  return o;
}

// POST /api/network-documentation/exceptions/:id/review {decision, note}: a pending exception
// (the id is its obligation's) approved, which closes the obligation, or rejected, which returns
// the obligation to where it stood before the request.
async function reviewException(ctx) {
  const body = await readJsonObject(ctx.req);
  const decided = EXCEPTION_DECISIONS[body.decision];
  if (!decided) throw new HttpError(400, 'BAD_FIELD', 'Decide APPROVE or REJECT.', { field: 'decision' });
  const note = reviewNote(body);
  const { store } = ctx.app;
  return store.transaction(() => {
    const o = deskObligation(ctx, ctx.params.id);
    if (o.exception?.status !== 'PENDING') throw new HttpError(409, 'NOT_PENDING', 'This exception has already been decided, or none was requested.');
    const at = now();
    const back = OPEN.has(o.exception.statusBefore) ? o.exception.statusBefore : 'IN_PROGRESS';
    const next = {
      ...o, status: decided === 'APPROVED' ? CLOSED_EXCEPTION : back,
      exception: { ...o.exception, status: decided, reviewNote: note, reviewedAt: at, ...reviewer(ctx) }, updatedAt: at,
    };
    store.update(OBLIGATIONS, '', next);
    return { status: 200, body: next };
  });
}

// POST /api/network-documentation/cases/:id/review {status, note}: a visit's case taken under
// review or closed as reviewed; a closed one stays closed.
async function reviewCase(ctx) {
  const body = await readJsonObject(ctx.req);
  if (!CASE_REVIEW_STATUSES.includes(body.status)) throw new HttpError(400, 'BAD_FIELD', 'Choose UNDER_REVIEW or CLOSED_REVIEWED.', { field: 'status' });
  const note = reviewNote(body);
  const { store } = ctx.app;
  return store.transaction(() => {
    const visitId = String(ctx.params.id);
    const mine = deskObligations(ctx).filter((o) => String(o.visitId) === visitId);
    if (mine.length === 0) throw notFound();
    const held = store.get(CASE_REVIEWS, '', visitId);
    if (held?.status === 'CLOSED_REVIEWED') throw new HttpError(409, 'CLOSED', 'This case has already been closed.');
    const at = now();
    const entry = { status: body.status, note, at, ...reviewer(ctx) };
    const record = { id: visitId, status: body.status, note, reviewedAt: at, ...reviewer(ctx), history: [...(held?.history ?? []), entry],
      createdAt: held?.createdAt ?? at, updatedAt: at };
    if (held) store.update(CASE_REVIEWS, '', record); else store.insert(CASE_REVIEWS, '', record);
    return { status: 200, body: casesOf(mine, new Map([[visitId, record]]))[0] };
  });
}

// POST /api/network-documentation/pattern-reviews/:id/review {note}: an open pattern marked
// reviewed at its present count of lapses.
async function reviewPattern(ctx) {
  const body = await readJsonObject(ctx.req);
  const note = typeof body.note === 'string' && body.note.trim() ? body.note.trim() : null;
  if (!note) throw new HttpError(400, 'NOTE_REQUIRED', 'Write a review note.', { field: 'note' });
  const { store } = ctx.app;
  return store.transaction(() => {
    const pattern = patternsOf(store, deskObligations(ctx)).find((p) => p.id === ctx.params.id);
    if (!pattern) throw notFound();
    if (pattern.status !== 'OPEN') throw new HttpError(409, 'REVIEWED', 'This pattern has already been reviewed.');
    const at = now();
    const held = store.get(PATTERN_REVIEWS, '', pattern.id);
    const record = { id: pattern.id, serviceType: pattern.serviceType, occurrences: pattern.occurrences, note, reviewedAt: at, ...reviewer(ctx),
      createdAt: held?.createdAt ?? at, updatedAt: at };
    if (held) store.update(PATTERN_REVIEWS, '', record); else store.insert(PATTERN_REVIEWS, '', record);
    return { status: 200, body: patternsOf(store, deskObligations(ctx)).find((p) => p.id === pattern.id) };
  });
}

// POST /api/network-documentation/config/:serviceType/approve {reference}: the clinical governance
// approval of a service's documentation policy, once (the super admin's).
async function approvePolicy(ctx) {
  const body = await readJsonObject(ctx.req);
  const reference = typeof body.reference === 'string' ? body.reference.trim() : '';
  if (!reference) throw new HttpError(400, 'MISSING_FIELD', 'Give the clinical governance approval reference.', { field: 'reference' });
  const { store } = ctx.app;
  const policy = POLICIES.find((p) => p.serviceType === ctx.params.serviceType);
  if (!policy) throw notFound();
  return store.transaction(() => {
    if (store.get(POLICY_APPROVALS, '', policy.id)) throw new HttpError(409, 'APPROVED', 'This policy already has its governance approval.');
    const at = now();
    store.insert(POLICY_APPROVALS, '', { id: policy.id, serviceType: policy.serviceType, reference, approvedAt: at,
      approvedById: ctx.session.user.id, approvedByName: ctx.session.user.fullName ?? null, createdAt: at, updatedAt: at });
    return { status: 200, body: policiesOf(store).find((p) => p.id === policy.id) };
  });
}

module.exports = {
  OBLIGATIONS, CASE_REVIEWS, PATTERN_REVIEWS, POLICY_APPROVALS, CASE_REVIEW_STATUSES, CLOSED_EXCEPTION,
  networkDocumentationRoutes: [
    { method: 'GET', path: '/api/network-documentation/overview', handler: overview, needs: { roles: [...PLATFORM_ROLES] } },
    { method: 'GET', path: '/api/network-documentation/cases', handler: cases, needs: DESK },
    { method: 'GET', path: '/api/network-documentation/exceptions', handler: exceptions, needs: DESK },
    { method: 'GET', path: '/api/network-documentation/obligations', handler: obligations, needs: DESK },
    { method: 'GET', path: '/api/network-documentation/config', handler: config, needs: DESK },
    { method: 'POST', path: '/api/network-documentation/exceptions/:id/review', fields: { decision: Object.keys(EXCEPTION_DECISIONS), note: { kind: 'note', max: 2000 } },
      handler: reviewException, needs: REVIEWERS },
    { method: 'POST', path: '/api/network-documentation/cases/:id/review', fields: { status: CASE_REVIEW_STATUSES, note: { kind: 'note', max: 2000 } },
      handler: reviewCase, needs: REVIEWERS },
    { method: 'POST', path: '/api/network-documentation/pattern-reviews/:id/review', fields: { note: { kind: 'note', max: 2000 } }, handler: reviewPattern, needs: REVIEWERS },
    { method: 'POST', path: '/api/network-documentation/config/:serviceType/approve', fields: { reference: { kind: 'text', max: 200 } },
      handler: approvePolicy, needs: { roles: ['PLATFORM_SUPER_ADMIN'] } },
    { method: 'GET', path: '/api/network-documentation/visits/:visitId', handler: forVisit, needs: { feature: 'visits' } },
    { method: 'POST', path: '/api/network-documentation/obligations/:id/exceptions', fields: { reasonType: 'note', explanation: 'note' }, handler: requestException, needs: { feature: 'visits' } },
  ],
};
