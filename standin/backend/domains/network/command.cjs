'use strict';
// The network command centre: one summary of the organisation's network for the filters chosen
// (counts of referrals, clinical continuity, compliance and money, and the exceptions that need
// attention), the filter choices, the list behind each count, and the exceptions with the
// managers' handling of them (acknowledge, escalate, assign, dismiss). Every figure is read from
// the network's own records; referrals keep to the user's sites.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const insurance = require('../insurance/api.cjs');
const staff = require('../staff/api.cjs');
const {
  PRACTITIONERS, EXCEPTIONS, PARTNERS, LOCATIONS, REFERRALS, MANAGER_ROLES, orgOf, isManager, orgRecords, day, daysUntil, DAY_MS, words,
} = require('./common.cjs');
const { assess, settingsOf } = require('./eligibility.cjs');
const { credentialRows } = require('./licensing.cjs');

const PRESETS = ['TODAY', 'YESTERDAY', 'LAST_7_DAYS', 'LAST_30_DAYS', 'LAST_90_DAYS', 'THIS_MONTH', 'CUSTOM'];
const { ALL_STATUSES: REFERRAL_STATUSES } = require('./referrals.cjs');
const URGENCIES = ['ROUTINE', 'URGENT', 'EMERGENCY'];
const PAYOR_TYPES = ['SELF_PAY', 'INSURANCE', 'CORPORATE', 'GOVERNMENT', 'NGO'];
const PAYMENT_STATUSES = ['UNBILLED', 'INVOICED', 'PARTIALLY_PAID', 'PAID', 'REFUNDED', 'VOIDED'];
const CLAIM_STATUSES = ['DRAFT', 'SUBMITTED', 'QUERIED', 'APPROVED', 'PAID', 'REJECTED'];
const EXCEPTION_TYPES = ['CREDENTIAL_LAPSED', 'REFERRAL_NO_RESPONSE', 'REFERRAL_STALLED', 'RESULT_OVERDUE', 'FOLLOW_UP_OVERDUE',
  'CONSENT_MISSING', 'CONTRACT_EXPIRING', 'SETTLEMENT_DISPUTE'];
const PRIORITIES = ['CRITICAL', 'URGENT', 'HIGH', 'MEDIUM', 'LOW'];
const MANAGEMENT = ['OPEN', 'ACKNOWLEDGED', 'ASSIGNED', 'DISMISSED', 'RESOLVED'];
const EXCEPTION_FILTERS = ['UNRESOLVED', ...MANAGEMENT, 'ALL'];
const CLOSED = new Set(['SERVICE_COMPLETED', 'CLOSED', 'DECLINED', 'CANCELLED']);
const REVIEW_TARGET_HOURS = 24;
const HOUR = 3_600_000;

const badQuery = (field, message) => new HttpError(400, 'BAD_QUERY', message, { field });

// ---- Filters and the period ----

function oneOfQuery(params, key, allowed) {
  const v = params.get(key) ?? '';
  if (v && !allowed.includes(v)) throw badQuery(key, `${words(key)} must be one of ${allowed.join(', ')}.`);
  return v;
}

function dateQuery(params, key) {
  const v = params.get(key) ?? '';
  if (!v) return '';
  try {
    return fields.date({ [key]: v }, key, words(key)).slice(0, 10);
  } catch (err) {
    throw badQuery(key, err.message);
  }
}

function wholeQuery(params, key, { min, max, fallback }) {
  const v = params.get(key);
  if (v === null || v === '') return fallback;
  if (!/^\d{1,9}$/.test(v) || Number(v) < min) throw badQuery(key, `${words(key)} must be a whole number of at least ${min}.`);
  return Math.min(Number(v), max);
}

// The filters of a command request, checked: {preset, dateFrom, dateTo, providerId, …}.
function filtersOf(ctx) {
  const p = ctx.url.searchParams;
  return {
    preset: oneOfQuery(p, 'preset', PRESETS) || 'LAST_7_DAYS',
    dateFrom: dateQuery(p, 'dateFrom'),
    dateTo: dateQuery(p, 'dateTo'),
    providerId: p.get('providerId') ?? '',
    locationId: p.get('locationId') ?? '',
    practitionerId: p.get('practitionerId') ?? '',
    status: oneOfQuery(p, 'status', REFERRAL_STATUSES),
    urgency: oneOfQuery(p, 'urgency', URGENCIES),
    payorType: oneOfQuery(p, 'payorType', PAYOR_TYPES),
    schemeId: p.get('schemeId') ?? '',
    paymentStatus: oneOfQuery(p, 'paymentStatus', PAYMENT_STATUSES),
    claimStatus: oneOfQuery(p, 'claimStatus', CLAIM_STATUSES),
  };
}

// The period [lo, hi) of the preset (UTC days), with its words.
function windowOf(f, nowMs) {
  const today = Date.parse(`${day(nowMs)}T00:00:00Z`);
  const back = (n, label) => ({ lo: today - (n - 1) * DAY_MS, hi: today + DAY_MS, label, description: `${day(today - (n - 1) * DAY_MS)} to ${day(today)}` });
  switch (f.preset) {
    case 'TODAY': return { lo: today, hi: today + DAY_MS, label: 'Today', description: day(today) };
    case 'YESTERDAY': return { lo: today - DAY_MS, hi: today, label: 'Yesterday', description: day(today - DAY_MS) };
    case 'LAST_30_DAYS': return back(30, 'Last 30 days');
    case 'LAST_90_DAYS': return back(90, 'Last 90 days');
    case 'THIS_MONTH': {
      const lo = Date.parse(`${day(nowMs).slice(0, 7)}-01T00:00:00Z`);
      return { lo, hi: today + DAY_MS, label: 'This month', description: `${day(lo)} to ${day(today)}` };
    }
    case 'CUSTOM': {
      const lo = f.dateFrom ? Date.parse(`${f.dateFrom}T00:00:00Z`) : -Infinity;
      const hi = f.dateTo ? Date.parse(`${f.dateTo}T00:00:00Z`) + DAY_MS : Infinity;
      if (lo >= hi) throw badQuery('dateTo', 'The end of the period is before its start.');
      return { lo, hi, label: 'Custom period', description: `${f.dateFrom || 'the start'} to ${f.dateTo || 'today'}` };
    }
    default: return back(7, 'Last 7 days');
  }
}

// ---- The records the counts read ----

const ms = (v) => (v ? Date.parse(v) : NaN);

// The organisation's referrals at the user's sites that pass the filters (all but the period).
function referralsOf(ctx, org, f) {
  return ctx.app.store.query(REFERRALS, '', { sites: scopeIds(ctx.sites) })
    .filter((r) => inScope(ctx.sites, r.siteId) && (!r.organizationId || String(r.organizationId) === org))
    .filter((r) => (!f.providerId || String(r.providerId ?? '') === f.providerId) && (!f.locationId || String(r.locationId ?? '') === f.locationId)
      && (!f.practitionerId || String(r.practitionerId ?? '') === f.practitionerId) && (!f.status || r.status === f.status)
      && (!f.urgency || r.urgency === f.urgency) && (!f.payorType || r.payorType === f.payorType)
      && (!f.schemeId || String(r.schemeId ?? '') === f.schemeId) && (!f.paymentStatus || r.paymentStatus === f.paymentStatus)
      && (!f.claimStatus || r.claimStatus === f.claimStatus));
}

const inWindow = (r, c) => ms(r.createdAt) >= c.window.lo && ms(r.createdAt) < c.window.hi;
// Whether a referral got as far as `step` on its way (a cancelled one only when it was sent on
// before, as its response tells).
const AFTER_SENT = ['SENT', 'RECEIVED', 'ACCEPTED', 'APPOINTMENT_SCHEDULED', 'PATIENT_ARRIVED', 'SERVICE_IN_PROGRESS', 'RESULT_PENDING', 'SERVICE_COMPLETED',
  'ADMITTED', 'CLOSED', 'DECLINED'];
const AFTER_ACCEPTED = ['ACCEPTED', 'APPOINTMENT_SCHEDULED', 'PATIENT_ARRIVED', 'SERVICE_IN_PROGRESS', 'RESULT_PENDING', 'SERVICE_COMPLETED', 'ADMITTED', 'CLOSED'];
function reached(r, step) {
  if (step === 'SENT') return AFTER_SENT.includes(r.status) || (r.status === 'CANCELLED' && Boolean(r.respondedAt));
  return AFTER_ACCEPTED.includes(r.status) || (r.status === 'CANCELLED' && Boolean(r.respondedAt) && !r.declineReason);
}

// The lists behind the counts: each a label, the kind of its rows (which tab opens them), the
// time shown and the test of a referral (or the practitioners and providers it lists).
const open = (r) => !CLOSED.has(r.status);
const awaitingReview = (r) => Boolean(r.resultReturnedAt) && !r.resultReviewedAt;
const LISTS = {
  referralsToday: { label: 'Referrals created today', at: 'createdAt', atLabel: 'Created', test: (r, c) => day(ms(r.createdAt)) === c.today },
  referralsInPeriod: { label: 'Referrals created in the period', at: 'createdAt', atLabel: 'Created', test: (r, c) => inWindow(r, c) },
  sentInPeriod: { funnel: true, label: 'Created in the period and sent to a facility', at: 'createdAt', atLabel: 'Created', test: (r, c) => inWindow(r, c) && reached(r, 'SENT') },
  acceptedInPeriod: { funnel: true, label: 'Created in the period and accepted', at: 'createdAt', atLabel: 'Created', test: (r, c) => inWindow(r, c) && reached(r, 'ACCEPTED') },
  scheduledInPeriod: { funnel: true, label: 'Created in the period and scheduled', at: 'createdAt', atLabel: 'Created', test: (r, c) => inWindow(r, c) && Boolean(r.scheduledAt) },
  completedInPeriod: { funnel: true, label: 'Created in the period and completed', at: 'createdAt', atLabel: 'Created', test: (r, c) => inWindow(r, c) && Boolean(r.completedAt) },
  openReferrals: { label: 'Open referrals', at: 'createdAt', atLabel: 'Created', test: open },
  servicesInProgress: { label: 'Services in progress', at: 'updatedAt', atLabel: 'Last change', test: (r) => ['PATIENT_ARRIVED', 'SERVICE_IN_PROGRESS', 'ADMITTED'].includes(r.status) },
  resultsReturnedToday: { label: 'Results returned today', at: 'resultReturnedAt', atLabel: 'Returned', test: (r, c) => Boolean(r.resultReturnedAt) && day(ms(r.resultReturnedAt)) === c.today },
  followUpsDueToday: { label: 'Follow-ups due today', at: 'followUpDue', atLabel: 'Due', test: (r, c) => r.followUpDue === c.today && !r.followUpDoneAt },
  activePractitioners: { label: 'Active practitioners', kind: 'practitioner', atLabel: 'Last change' },
  activeProviders: { label: 'Active partner providers', kind: 'provider', atLabel: 'Last change' },
  stalledPatient: { label: 'Accepted, patient not arrived', at: 'scheduledAt', atLabel: 'Expected', test: (r, c) => ['ACCEPTED', 'APPOINTMENT_SCHEDULED'].includes(r.status) && ms(r.scheduledAt) < c.nowMs },
  providerNoResponse: { label: 'No answer from the provider in 48 hours', at: 'createdAt', atLabel: 'Sent', test: (r, c) => r.status === 'SENT' && ms(r.createdAt) < c.nowMs - 48 * HOUR },
  notScheduled: { label: 'Accepted, not yet scheduled', at: 'createdAt', atLabel: 'Created', test: (r) => r.status === 'ACCEPTED' && !r.scheduledAt },
  resultsToReturn: { label: 'Results to return', at: 'completedAt', atLabel: 'Completed', test: (r) => ['SERVICE_COMPLETED', 'RESULT_PENDING'].includes(r.status) && !r.resultReturnedAt },
  resultsOverdue: { label: 'Results overdue (72 hours)', at: 'completedAt', atLabel: 'Completed', test: (r, c) => ['SERVICE_COMPLETED', 'RESULT_PENDING'].includes(r.status) && !r.resultReturnedAt && ms(r.completedAt) < c.nowMs - 72 * HOUR },
  resultsAwaitingReview: { label: 'Results awaiting review', at: 'resultReturnedAt', atLabel: 'Returned', test: awaitingReview },
  urgentAwaitingReview: { label: 'Urgent results awaiting review', at: 'resultReturnedAt', atLabel: 'Returned', test: (r) => awaitingReview(r) && r.urgency !== 'ROUTINE' },
  reviewsOverdue: { label: 'Reviews overdue', at: 'resultReturnedAt', atLabel: 'Returned', test: (r, c) => awaitingReview(r) && ms(r.resultReturnedAt) < c.nowMs - REVIEW_TARGET_HOURS * HOUR },
  followUpsOverdue: { label: 'Follow-ups overdue', at: 'followUpDue', atLabel: 'Due', test: (r, c) => Boolean(r.followUpDue) && r.followUpDue < c.today && !r.followUpDoneAt },
  followUpsNoResponsible: { label: 'Follow-ups without a responsible clinician', at: 'followUpDue', atLabel: 'Due', test: (r) => Boolean(r.followUpDue) && !r.followUpDoneAt && !r.responsibleName },
  followUpsAwaitingBooking: { label: 'Follow-ups awaiting booking', at: 'followUpDue', atLabel: 'Due', test: (r) => Boolean(r.followUpDue) && !r.followUpDoneAt && !r.followUpBookedAt },
  transfersPending: { label: 'Transfers pending', kind: 'transfer', at: 'createdAt', atLabel: 'Requested', test: (r) => r.transferStatus === 'PENDING' },
  handoversPending: { label: 'Handovers pending', kind: 'resp', at: 'updatedAt', atLabel: 'Last change', test: (r) => r.responsibilityStatus === 'HANDOVER_PENDING' },
  reassignmentRequired: { label: 'Reassignment required', kind: 'resp', at: 'updatedAt', atLabel: 'Last change', test: (r) => r.responsibilityStatus === 'REASSIGNMENT_REQUIRED' },
  unassigned: { label: 'No responsible clinician', kind: 'resp', at: 'createdAt', atLabel: 'Created', test: (r) => open(r) && ['ACCEPTED', 'APPOINTMENT_SCHEDULED', 'PATIENT_ARRIVED', 'SERVICE_IN_PROGRESS', 'ADMITTED'].includes(r.status) && !r.responsibleName },
  pendingAcceptance: { label: 'Responsibility awaiting acceptance', kind: 'resp', at: 'updatedAt', atLabel: 'Offered', test: (r) => r.responsibilityStatus === 'PENDING_ACCEPTANCE' },
  respOverdue: { label: 'Responsibility reviews overdue', kind: 'resp', at: 'responsibilityDueAt', atLabel: 'Due', test: (r, c) => Boolean(r.responsibilityDueAt) && ms(r.responsibilityDueAt) < c.nowMs && open(r) },
};

// Everything the counts and lists read, once per request.
function context(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const f = filtersOf(ctx);
  const nowMs = Date.now();
  const partners = orgRecords(store, PARTNERS, org);
  const practitioners = orgRecords(store, PRACTITIONERS, org);
  return {
    org, f, nowMs, today: day(nowMs), window: windowOf(f, nowMs), referrals: referralsOf(ctx, org, f), practitioners, partners,
    partnerNames: new Map(partners.map((p) => [p.id, p.name ?? ''])), practitionerNames: new Map(practitioners.map((p) => [p.id, p.legalName ?? ''])),
  };
}

// The records of one list, newest first.
function listRecords(key, c) {
  const def = LISTS[key];
  if (def.kind === 'practitioner') {
    return c.practitioners.filter((p) => p.networkStatus === 'ACTIVE' && (!c.f.practitionerId || p.id === c.f.practitionerId));
  }
  if (def.kind === 'provider') return c.partners.filter((p) => p.networkStatus === 'ACTIVE' && (!c.f.providerId || p.id === c.f.providerId));
  return c.referrals.filter((r) => def.test(r, c)).sort((a, b) => String(b[def.at] ?? '').localeCompare(String(a[def.at] ?? '')));
}

function listRow(key, record, c) {
  const def = LISTS[key];
  if (def.kind === 'practitioner') {
    return { id: record.id, reference: record.email ?? null, statusLabel: words(record.networkStatus), urgency: null, providerName: null,
      serviceName: record.specialty ?? null, practitionerName: record.legalName ?? null, at: record.updatedAt ?? null };
  }
  if (def.kind === 'provider') {
    return { id: record.id, providerId: record.id, reference: record.code ?? null, statusLabel: words(record.networkStatus), urgency: null,
      providerName: record.name ?? null, serviceName: words(record.providerType) || null, practitionerName: null, at: record.updatedAt ?? null };
  }
  return {
    id: record.id, referralId: record.id, providerId: record.providerId ?? null, reference: record.reference ?? null, statusLabel: words(record.status),
    urgency: record.urgency ?? null, providerName: c.partnerNames.get(String(record.providerId)) || null, serviceName: record.service ?? null,
    practitionerName: c.practitionerNames.get(String(record.practitionerId)) || null, at: record[def.at] ?? null,
  };
}

// ---- Exceptions ----

const unresolved = (e) => e.active === true && !['DISMISSED', 'RESOLVED'].includes(e.managementStatus);
const rank = (p) => { const i = PRIORITIES.indexOf(p); return i < 0 ? PRIORITIES.length : i; };
const byUrgency = (a, b) => rank(a.priority) - rank(b.priority) || String(b.since ?? '').localeCompare(String(a.since ?? ''));

function exceptionRow(e) {
  const { history, organizationId, subjectId, createdAt, updatedAt, ...rest } = e;
  return { key: e.id, ...rest };
}

function attentionOf(store, org) {
  const live = orgRecords(store, EXCEPTIONS, org).filter(unresolved).sort(byUrgency);
  const byPriority = Object.fromEntries(PRIORITIES.map((p) => [p, live.filter((e) => e.priority === p).length]));
  return {
    counts: { total: live.length, escalated: live.filter((e) => e.escalation === 'ESCALATED').length,
      unacknowledged: live.filter((e) => e.managementStatus === 'OPEN').length, byPriority },
    top: live.slice(0, 5).map((e) => ({ key: e.id, priority: e.priority, escalation: e.escalation ?? null, title: e.title,
      reference: e.reference ?? null, providerName: e.providerName ?? null })),
  };
}

// ---- Routes ----

// GET /api/network/command?preset=&…: the summary.
function summary(ctx) {
  const { store } = ctx.app;
  const c = context(ctx);
  const manager = isManager(ctx);
  const counts = {};
  const labels = {};
  // The funnel's lists are the flow view's; the summary counts the others.
  for (const key of Object.keys(LISTS).filter((k) => !LISTS[k].funnel)) {
    counts[key] = listRecords(key, c).length;
    labels[key] = LISTS[key].label;
  }
  const settings = settingsOf(store, c.org);
  const assessed = assess(store, c.org, c.practitioners, c.nowMs);
  const rows = credentialRows(assessed, settings, c.nowMs);
  const watched = (a) => ['ACTIVE', 'VERIFIED', 'EXPIRED', 'SUSPENDED'].includes(a.practitioner.networkStatus);
  const attention = attentionOf(store, c.org);
  const body = {
    generatedAt: new Date(c.nowMs).toISOString(),
    window: { label: c.window.label, description: c.window.description },
    sections: { operations: true, clinical: true, compliance: true, finance: manager },
    canManage: manager,
    narrative: `${counts.referralsInPeriod} referral${counts.referralsInPeriod === 1 ? '' : 's'} created (${c.window.label.toLowerCase()}), `
      + `${counts.openReferrals} open; ${attention.counts.total} exception${attention.counts.total === 1 ? '' : 's'} need${attention.counts.total === 1 ? 's' : ''} attention.`,
    reconciliation: { state: 'CURRENT', message: 'Counts are read from the records on this computer as they stand.' },
    counts,
    labels,
    attention,
    compliance: {
      actionNow: assessed.filter((a) => watched(a) && a.eligibility.reasons.some((r) => r.code === 'EXPIRED' || r.code === 'MISSING')).length,
      expiringSoon: rows.filter((r) => r.onFile && r.daysRemaining !== null && r.daysRemaining >= 0 && r.daysRemaining <= 30).length,
      providerWarnings: c.partners.filter((p) => p.networkStatus === 'SUSPENDED' || (daysUntil(p.accreditationExpiryDate, c.nowMs) ?? Infinity) <= 30).length,
      practitionerWarnings: assessed.filter((a) => watched(a) && a.eligibility.status === 'ELIGIBLE_WITH_WARNINGS').length,
    },
    reviewTargetHours: REVIEW_TARGET_HOURS,
  };
  if (manager) {
    const completed = c.referrals.filter((r) => r.status === 'SERVICE_COMPLETED' || r.status === 'CLOSED');
    body.finance = {
      timestampNote: 'Counts use each referral\'s completion time; money is in Uganda shillings.',
      exceptionCount: completed.filter((r) => r.paymentStatus === 'UNBILLED' || r.claimStatus === 'REJECTED').length,
      openDisputes: c.referrals.filter((r) => r.disputeStatus === 'OPEN').length,
      settlementsAwaitingApproval: c.referrals.filter((r) => r.settlementStatus === 'AWAITING_APPROVAL').length,
      unattributedCompleted: completed.filter((r) => !r.payorType).length,
    };
  }
  return { status: 200, body };
}

// GET /api/network/command/options: the filter choices.
function options(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const siteIds = ctx.sites.all ? null : [...ctx.sites.ids];
  return {
    status: 200,
    body: {
      providers: orgRecords(store, PARTNERS, org).map((p) => ({ id: p.id, name: p.name ?? '' })),
      locations: orgRecords(store, LOCATIONS, org).map((l) => ({ id: l.id, name: l.name ?? '', providerId: l.providerId })),
      practitioners: orgRecords(store, PRACTITIONERS, org).filter((p) => !['REJECTED', 'TERMINATED'].includes(p.networkStatus))
        .map((p) => ({ id: p.id, name: p.legalName ?? '' })),
      schemes: insurance.schemeList(store, siteIds),
    },
  };
}

function paging(ctx) {
  const params = ctx.url.searchParams;
  return { page: wholeQuery(params, 'page', { min: 1, max: 100000, fallback: 1 }), limit: wholeQuery(params, 'limit', { min: 1, max: 200, fallback: 25 }) };
}

// GET /api/network/command/lists/:listKey?…&page=&limit=
function list(ctx) {
  const key = ctx.params.listKey;
  if (!Object.hasOwn(LISTS, key)) throw new HttpError(404, 'NOT_FOUND', 'There is no such list.');
  const c = context(ctx);
  const { page, limit } = paging(ctx);
  const all = listRecords(key, c);
  const def = LISTS[key];
  return {
    status: 200,
    body: { kind: def.kind ?? 'referral', key, label: def.label, total: all.length, page, limit, atLabel: def.atLabel,
      rows: all.slice((page - 1) * limit, page * limit).map((r) => listRow(key, r, c)) },
  };
}

// GET /api/network/command/exceptions?status=&type=&priority=&escalated=1&page=&limit=
function exceptions(ctx) {
  const params = ctx.url.searchParams;
  const org = orgOf(ctx);
  const status = oneOfQuery(params, 'status', EXCEPTION_FILTERS) || 'UNRESOLVED';
  const type = oneOfQuery(params, 'type', EXCEPTION_TYPES);
  const priority = oneOfQuery(params, 'priority', PRIORITIES);
  const escalated = params.get('escalated') ?? '';
  if (escalated && escalated !== '1') throw badQuery('escalated', 'Escalated is 1 or left out.');
  const { page, limit } = paging(ctx);
  const all = orgRecords(ctx.app.store, EXCEPTIONS, org)
    .filter((e) => (status === 'ALL' || (status === 'UNRESOLVED' ? unresolved(e) : e.managementStatus === status))
      && (!type || e.type === type) && (!priority || e.priority === priority) && (!escalated || e.escalation === 'ESCALATED'))
    .sort(byUrgency);
  return { status: 200, body: { total: all.length, page, limit, rows: all.slice((page - 1) * limit, page * limit).map(exceptionRow) } };
}

function exceptionRecord(ctx, org = orgOf(ctx)) {
  const e = ctx.app.store.get(EXCEPTIONS, '', String(ctx.params.key));
  if (!e || String(e.organizationId) !== org) throw notFound();
  return e;
}

function exception(ctx) {
  const e = exceptionRecord(ctx);
  return { status: 200, body: { ...exceptionRow(e), history: e.history ?? [] } };
}

// GET /api/network/command/managers: who an exception may be assigned to.
function managerRows(ctx) {
  return staff.staffList(ctx).filter((a) => MANAGER_ROLES.has(a.role) && a.isActive !== false)
    .map((a) => ({ id: a.id, name: a.fullName ?? '', role: a.role }));
}

function managers(ctx) {
  return { status: 200, body: { rows: managerRows(ctx) } };
}

// POST …/exceptions/:key/<action>: the managers' handling; none on an exception that is resolved,
// dismissed or no longer active at its source.
function act(action) {
  return async (ctx) => {
    const body = await readJsonObject(ctx.req);
    const { store } = ctx.app;
    const e = exceptionRecord(ctx);
    if (!unresolved(e)) {
      throw new HttpError(409, 'NOT_OPEN', `This exception is ${e.active === true ? words(e.managementStatus).toLowerCase() : 'resolved at its source'}: it takes no further action.`);
    }
    const at = now();
    const actor = ctx.session.user.fullName ?? null;
    let changes;
    let detail = null;
    if (action === 'acknowledge') {
      if (e.managementStatus !== 'OPEN') throw new HttpError(409, 'ALREADY_ACKNOWLEDGED', 'This exception was already acknowledged.');
      changes = { managementStatus: 'ACKNOWLEDGED', acknowledgedAt: at };
    } else if (action === 'escalate') {
      if (e.escalation === 'ESCALATED') throw new HttpError(409, 'ALREADY_ESCALATED', 'This exception was already escalated.');
      changes = { escalation: 'ESCALATED', escalatedAt: at };
    } else if (action === 'assign') {
      const assignee = fields.id(body, 'assigneeUserId', 'The manager');
      const manager = managerRows(ctx).find((m) => m.id === assignee);
      if (!manager) throw new HttpError(400, 'BAD_FIELD', 'Choose one of the network\'s managers.', { field: 'assigneeUserId' });
      changes = { managementStatus: 'ASSIGNED', assigneeUserId: manager.id, assigneeName: manager.name };
      detail = `Assigned to ${manager.name}`;
    } else {
      const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 });
      if (reason.length < 3) throw new HttpError(400, 'BAD_FIELD', 'Enter a reason of at least 3 characters.', { field: 'reason' });
      changes = { managementStatus: 'DISMISSED', dismissReason: reason, dismissedAt: at };
      detail = reason;
    }
    const event = { acknowledge: 'ACKNOWLEDGED', escalate: 'ESCALATED', assign: 'ASSIGNED', dismiss: 'DISMISSED' }[action];
    const next = { ...e, ...changes, history: [...(e.history ?? []), { at, event, actor, detail }], updatedAt: at };
    store.update(EXCEPTIONS, '', next);
    return { status: 200, body: { ...exceptionRow(next), history: next.history } };
  };
}

module.exports = {
  PRESETS, REFERRAL_STATUSES, URGENCIES, PAYOR_TYPES, PAYMENT_STATUSES, CLAIM_STATUSES, EXCEPTION_TYPES, PRIORITIES, MANAGEMENT, LISTS,
  summary, options, list, exceptions, exception, managers, context, filtersOf, reached, oneOfQuery, CLOSED,
  acknowledge: act('acknowledge'), escalate: act('escalate'), assign: act('assign'), dismiss: act('dismiss'),
};
