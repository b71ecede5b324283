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
        requestedByName: ctx.session.user?.fullName ?? null },
      updatedAt: at,
    };
    store.update(OBLIGATIONS, '', record);
    return { status: 201, body: record };
  });
}

// The documentation desk of the platform console (and of the organisation's administrators):
// every network visit's obligations within the caller's sites, as an overview, as cases (one per
// visit, with the services whose documentation keeps lapsing as pattern reviews), the exceptions
// requested, the obligations themselves and the documentation policy.
const { PLATFORM_ROLES } = require('../platform/api.cjs');
const { ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');
const { inScope } = require('../../site-access.cjs');

const DESK = { roles: [...PLATFORM_ROLES, ...ADMIN_PORTAL_ROLES] };
const POLICIES = [
  ['DOCTOR_CONSULTATION', 24, ['Final diagnosis', 'Treatment plan']], ['LABORATORY', 48, ['Result']], ['PHARMACY', 24, ['Dispensing record']],
  ['IMAGING', 72, ['Report']], ['INPATIENT', 72, ['Discharge summary']],
].map(([serviceType, dueHours, required]) => ({ id: `policy-${serviceType.toLowerCase()}`, serviceType, dueHours, required: required.join(', '), governanceApproved: false }));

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

function casesOf(obligations) {
  const byVisit = new Map();
  for (const o of obligations) byVisit.set(o.visitId, [...(byVisit.get(o.visitId) ?? []), o]);
  return [...byVisit.values()].map((list) => {
    const open = list.filter((o) => OPEN.has(o.status)).length;
    const overdue = list.filter((o) => o.status === 'OVERDUE').length;
    const pending = list.filter((o) => o.exception?.status === 'PENDING').length;
    return {
      id: list[0].visitId, visitCode: list[0].visitCode, bookingReference: list[0].bookingReference ?? null, obligations: list.length,
      open, overdue, exceptionsPending: pending, status: overdue ? 'OVERDUE' : open || pending ? 'OPEN' : 'CLOSED', visitId: list[0].visitId,
    };
  });
}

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

function cases(ctx) {
  const all = deskObligations(ctx);
  const lapsing = new Map();
  for (const o of all) if (o.status === 'OVERDUE' || o.exception) lapsing.set(o.serviceType, (lapsing.get(o.serviceType) ?? 0) + 1);
  const patternReviews = [...lapsing].map(([serviceType, occurrences]) => ({
    id: `pattern-${serviceType.toLowerCase()}`, serviceType, occurrences, status: 'OPEN', summary: `${occurrences} ${serviceType.toLowerCase().replaceAll('_', ' ')} record(s) late or excepted`,
  }));
  return { status: 200, body: { cases: casesOf(all), patternReviews } };
}

function exceptions(ctx) {
  const rows = deskObligations(ctx).filter((o) => o.exception).map((o) => ({
    id: o.id, visitCode: o.visitCode, serviceType: o.serviceType, status: o.exception.status, reasonType: o.exception.reasonType ?? null,
    explanation: o.exception.explanation ?? null, requestedAt: o.exception.requestedAt ?? null, requestedByName: o.exception.requestedByName ?? null,
    obligationStatus: o.status, visitId: o.visitId,
  }));
  return { status: 200, body: { exceptions: rows } };
}

const obligations = (ctx) => ({ status: 200, body: { obligations: deskObligations(ctx).map(obligationRow) } });
const config = () => ({ status: 200, body: { config: { defaultDueHours: 48, exceptionReasons: [...REASONS] }, policies: POLICIES } });

module.exports = {
  networkDocumentationRoutes: [
    { method: 'GET', path: '/api/network-documentation/overview', handler: overview, needs: { roles: [...PLATFORM_ROLES] } },
    { method: 'GET', path: '/api/network-documentation/cases', handler: cases, needs: DESK },
    { method: 'GET', path: '/api/network-documentation/exceptions', handler: exceptions, needs: DESK },
    { method: 'GET', path: '/api/network-documentation/obligations', handler: obligations, needs: DESK },
    { method: 'GET', path: '/api/network-documentation/config', handler: config, needs: DESK },
    { method: 'GET', path: '/api/network-documentation/visits/:visitId', handler: forVisit, needs: { feature: 'visits' } },
    { method: 'POST', path: '/api/network-documentation/obligations/:id/exceptions', fields: { reasonType: 'note', explanation: 'note' }, handler: requestException, needs: { feature: 'visits' } },
  ],
};

// The bookings page's documentation gaps read the same obligations.
module.exports.deskObligations = deskObligations;
