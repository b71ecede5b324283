'use strict';
// The command centre's analysis views, read from the network's own records for the filters
// chosen: the referral funnel and the current status counts, the performance of partner
// providers, practitioners and services (with a detail per provider and practitioner), the
// medians and trend of the referral measures, the compliance items, the money by currency with
// its exceptions, and the activity feed every network write adds to. Medians are in seconds with
// the number of cases measured ({median, n}); a measure with no case has no median.

const { notFound } = require('../../http.cjs');
const { orgOf, orgRecords, CONTRACTS, day, daysUntil, DAY_MS, words } = require('./common.cjs');
const { assess, settingsOf } = require('./eligibility.cjs');
const { credentialRows } = require('./licensing.cjs');
const cmd = require('./command.cjs');
const { RESPONSIBILITIES, ACTIVITY, AREAS, pageParams, codeParam, searchParam, matches, visibleRecords } = require('./care-common.cjs');

const PERF_LIMIT = 25;
const SEVERITIES = ['ACTION_NOW', 'EXPIRING_SOON', 'WARNING', 'INFORMATION'];
const SUBJECTS = ['PROVIDER', 'PRACTITIONER'];

const ms = (v) => (v ? Date.parse(v) : NaN);
const secondsBetween = (from, to) => { const d = (ms(to) - ms(from)) / 1000; return Number.isFinite(d) && d >= 0 ? d : null; };

// {median, n} of the values that are numbers; no median when there are none.
function median(values) {
  const xs = values.filter((v) => typeof v === 'number' && Number.isFinite(v)).sort((a, b) => a - b);
  if (!xs.length) return { n: 0 };
  const mid = Math.floor(xs.length / 2);
  return { median: xs.length % 2 ? xs[mid] : (xs[mid - 1] + xs[mid]) / 2, n: xs.length };
}

// The four measures of a set of referrals.
const measures = (refs) => ({
  response: median(refs.map((r) => secondsBetween(r.createdAt, r.respondedAt))),
  scheduling: median(refs.map((r) => secondsBetween(r.respondedAt, r.scheduleSetAt))),
  service: median(refs.map((r) => secondsBetween(r.scheduledAt, r.completedAt))),
  result: median(refs.map((r) => secondsBetween(r.completedAt, r.resultReturnedAt))),
  review: median(refs.map((r) => secondsBetween(r.resultReturnedAt, r.resultReviewedAt))),
});

function acceptance(refs) {
  const accepted = refs.filter((r) => cmd.reached(r, 'ACCEPTED')).length;
  const declined = refs.filter((r) => r.status === 'DECLINED').length;
  return { accepted, declined, ...(accepted + declined ? { acceptanceRate: accepted / (accepted + declined) } : {}) };
}

const inWindow = (c) => (r) => ms(r.createdAt) >= c.window.lo && ms(r.createdAt) < c.window.hi;
const windowOf = (c) => ({ label: c.window.label, description: c.window.description });

function page(all, ctx, limit = PERF_LIMIT) {
  const { page: p, limit: l } = pageParams(ctx, { limit });
  return { rows: all.slice((p - 1) * l, p * l), total: all.length, page: p, limit: l };
}

// GET /api/network/command/flow
function flow(ctx) {
  const c = cmd.context(ctx);
  const count = (key) => c.referrals.filter((r) => cmd.LISTS[key].test(r, c)).length;
  const stage = (label, key, definition) => ({ label, count: count(key), definition, listKey: key });
  return {
    status: 200,
    body: {
      window: windowOf(c),
      funnelNote: 'Each stage counts the referrals created in the period that got at least that far.',
      funnel: [
        stage('Created', 'referralsInPeriod', 'Referrals created in the period.'),
        stage('Sent', 'sentInPeriod', 'Sent on to a partner facility (the patient chose and consented).'),
        stage('Accepted', 'acceptedInPeriod', 'Accepted by the facility.'),
        stage('Scheduled', 'scheduledInPeriod', 'An appointment at the facility was set.'),
        stage('Completed', 'completedInPeriod', 'The facility completed the service.'),
      ],
      operations: ['openReferrals', 'providerNoResponse', 'notScheduled', 'stalledPatient', 'servicesInProgress', 'resultsToReturn']
        .map((key) => ({ label: cmd.LISTS[key].label, count: count(key), listKey: key })),
    },
  };
}

function providerEligibility(p, nowMs) {
  if (p.networkStatus !== 'ACTIVE') return 'INELIGIBLE';
  return (daysUntil(p.accreditationExpiryDate, nowMs) ?? Infinity) <= 30 ? 'ELIGIBLE_WITH_WARNINGS' : 'ELIGIBLE';
}

function providerRows(c) {
  const refs = c.referrals.filter(inWindow(c));
  return c.partners.filter((p) => !c.f.providerId || p.id === c.f.providerId).map((p) => {
    const own = refs.filter((r) => String(r.providerId ?? '') === String(p.id));
    const m = measures(own);
    return { id: p.id, name: p.name ?? '', referralsReceived: own.length, ...acceptance(own), response: m.response, service: m.service,
      result: m.result, review: m.review, eligibility: providerEligibility(p, c.nowMs) };
  });
}

function practitionerFacts(ctx, c) {
  const { store } = ctx.app;
  const settings = settingsOf(store, c.org);
  const watched = c.practitioners.filter((p) => !['REJECTED', 'TERMINATED', 'DRAFT'].includes(p.networkStatus)
    && (!c.f.practitionerId || p.id === c.f.practitionerId));
  const assessed = assess(store, c.org, watched, c.nowMs);
  const licences = new Map(credentialRows(assessed, settings, c.nowMs).filter((r) => r.credentialType === 'ANNUAL_PRACTISING_LICENCE')
    .map((r) => [r.practitionerId, r]));
  return { assessed, licences };
}

function practitionerRows(ctx, c) {
  const { assessed, licences } = practitionerFacts(ctx, c);
  const resp = visibleRecords(ctx, RESPONSIBILITIES, c.org).filter((r) => !['COMPLETED', 'REASSIGNED', 'CANCELLED'].includes(r.status));
  return assessed.map(({ practitioner: p, contracts, eligibility }) => {
    const held = resp.filter((r) => String(r.holderId ?? '') === String(p.id));
    const lic = licences.get(p.id);
    const contract = contracts.find((x) => x.status === 'ACTIVE') ?? contracts.at(-1) ?? null;
    const own = c.referrals.filter((r) => String(r.practitionerId ?? '') === String(p.id));
    return {
      id: p.id, name: p.legalName ?? '', eligibility: eligibility.status,
      licenceStatus: lic ? ({ EXPIRING: 'EXPIRING_SOON' }[lic.state] ?? lic.state) : 'MISSING', licenceExpiry: lic?.expiryDate ?? null,
      contractStatus: contract?.status ?? 'NONE',
      careRelationships: held.length,
      resultsAwaitingReview: held.filter((r) => r.type === 'RESULT_REVIEW').length,
      overdueReviews: held.filter((r) => r.type === 'RESULT_REVIEW' && r.dueAt && ms(r.dueAt) < c.nowMs).length,
      followUpsOutstanding: held.filter((r) => r.type === 'FOLLOW_UP' || r.type === 'DISCHARGE_FOLLOW_UP').length,
      handoverRequests: resp.filter((r) => r.status === 'TRANSFER_PENDING' && (String(r.holderId) === String(p.id) || String(r.handoverToId) === String(p.id))).length,
      reviewTurnaround: median(own.map((r) => secondsBetween(r.resultReturnedAt, r.resultReviewedAt))),
    };
  });
}

function serviceRows(c) {
  const refs = c.referrals.filter(inWindow(c));
  const names = [...new Set(refs.map((r) => r.service ?? '').filter(Boolean))].sort();
  return names.map((name) => {
    const own = refs.filter((r) => r.service === name);
    const m = measures(own);
    return { name, volume: own.length, completed: own.filter((r) => Boolean(r.completedAt)).length, declined: own.filter((r) => r.status === 'DECLINED').length,
      providersOffering: new Set(own.map((r) => r.providerId).filter(Boolean)).size, response: m.response, service: m.service, result: m.result };
  });
}

// GET /api/network/command/{providers,practitioners,services}?…&page=&limit=&q=
function performance(view) {
  return (ctx) => {
    const c = cmd.context(ctx);
    const needle = searchParam(ctx.url.searchParams);
    const all = (view === 'providers' ? providerRows(c) : view === 'practitioners' ? practitionerRows(ctx, c) : serviceRows(c))
      .filter((r) => matches(needle, r.name));
    const body = { ...page(all, ctx), window: windowOf(c) };
    if (view === 'services') body.capacityNote = 'Capacity is not measured: volume counts the referrals created in the period.';
    return { status: 200, body };
  };
}

function declineReasons(refs) {
  const by = new Map();
  for (const r of refs) if (r.status === 'DECLINED') by.set(r.declineReason || 'No reason given', (by.get(r.declineReason || 'No reason given') ?? 0) + 1);
  return [...by].sort((a, b) => b[1] - a[1]).map(([reason, n]) => ({ reason, n }));
}

// GET /api/network/command/providers/:id
function providerDetail(ctx) {
  const c = cmd.context(ctx);
  const p = c.partners.find((x) => String(x.id) === ctx.params.id);
  if (!p) throw notFound();
  const own = c.referrals.filter((r) => String(r.providerId ?? '') === String(p.id));
  const services = [...new Map(own.map((r) => [r.service, r])).keys()].filter(Boolean).map((name) => ({ name, status: 'ACTIVE' }));
  const compliance = complianceItems(ctx, c).filter((i) => i.link.id === p.id).map((i) => ({ severity: i.severity, detail: i.detail }));
  return { status: 200, body: { id: p.id, name: p.name ?? '', declineReasons: declineReasons(own.filter(inWindow(c))), services, compliance } };
}

// GET /api/network/command/practitioners/:id
function practitionerDetail(ctx) {
  const c = cmd.context(ctx);
  const p = c.practitioners.find((x) => String(x.id) === ctx.params.id);
  if (!p) throw notFound();
  const own = c.referrals.filter((r) => String(r.practitionerId ?? '') === String(p.id));
  const services = orgRecords(ctx.app.store, CONTRACTS, c.org).filter((x) => String(x.practitionerId) === String(p.id))
    .map((x) => ({ name: words(x.contractType), status: x.status }));
  const compliance = complianceItems(ctx, c).filter((i) => i.link.id === p.id).map((i) => ({ severity: i.severity, detail: i.detail }));
  return { status: 200, body: { id: p.id, name: p.legalName ?? '', declineReasons: declineReasons(own.filter(inWindow(c))), services, compliance } };
}

// GET /api/network/command/metrics
function metrics(ctx) {
  const c = cmd.context(ctx);
  const refs = c.referrals.filter(inWindow(c));
  const span = Number.isFinite(c.window.lo) && Number.isFinite(c.window.hi) ? c.window.hi - c.window.lo : 7 * DAY_MS;
  const hi = Number.isFinite(c.window.hi) ? c.window.hi : Date.parse(`${day(c.nowMs)}T00:00:00Z`) + DAY_MS;
  const lo = Number.isFinite(c.window.lo) ? c.window.lo : hi - span;
  const between = (a, b) => c.referrals.filter((r) => ms(r.createdAt) >= a && ms(r.createdAt) < b);
  const side = (a, b) => {
    const set = between(a, b);
    return { from: day(a), to: day(b - DAY_MS), created: set.length, completed: set.filter((r) => Boolean(r.completedAt)).length,
      response: median(set.map((r) => secondsBetween(r.createdAt, r.respondedAt))) };
  };
  const daily = [];
  for (let t = Math.max(lo, hi - 90 * DAY_MS); t < hi; t += DAY_MS) daily.push({ day: day(t), n: between(t, t + DAY_MS).length });
  return {
    status: 200,
    body: {
      window: windowOf(c),
      overall: { ...measures(refs), ...acceptance(refs) },
      declineReasons: declineReasons(refs),
      trend: { note: 'The period against the one of the same length just before it.', current: side(lo, hi), previous: side(lo - span, lo), daily },
    },
  };
}

// Every compliance item of the organisation's providers and practitioners, most urgent first.
function complianceItems(ctx, c) {
  const items = [];
  for (const p of c.partners) {
    const days = daysUntil(p.accreditationExpiryDate, c.nowMs);
    const link = { tab: 'providers', id: p.id };
    if (p.networkStatus === 'SUSPENDED') items.push({ severity: 'ACTION_NOW', subjectType: 'PROVIDER', name: p.name ?? '', kind: 'PROVIDER_STATUS', detail: 'Suspended from the network', date: p.updatedAt ?? null, link });
    if (days !== null && days < 0) items.push({ severity: 'ACTION_NOW', subjectType: 'PROVIDER', name: p.name ?? '', kind: 'ACCREDITATION', detail: 'Accreditation has lapsed', date: p.accreditationExpiryDate, link });
    else if (days !== null && days <= 30) items.push({ severity: 'EXPIRING_SOON', subjectType: 'PROVIDER', name: p.name ?? '', kind: 'ACCREDITATION', detail: `Accreditation ends in ${days} day${days === 1 ? '' : 's'}`, date: p.accreditationExpiryDate, link });
  }
  const { assessed, licences } = practitionerFacts(ctx, c);
  const settings = settingsOf(ctx.app.store, c.org);
  for (const { practitioner: p, eligibility, contracts } of assessed) {
    const link = { tab: 'practitioners', id: p.id };
    const base = { subjectType: 'PRACTITIONER', name: p.legalName ?? '', link };
    for (const r of eligibility.reasons) items.push({ ...base, severity: r.code === 'EXPIRED' || r.code === 'MISSING' ? 'ACTION_NOW' : 'WARNING', kind: r.code, detail: r.message, date: licences.get(p.id)?.expiryDate ?? null });
    for (const w of eligibility.warnings ?? []) items.push({ ...base, severity: 'WARNING', kind: w.code, detail: w.message, date: null });
    for (const contract of contracts.filter((x) => x.status === 'ACTIVE')) {
      const days = daysUntil(contract.expiryDate, c.nowMs);
      if (days !== null && days >= 0 && days <= 30) items.push({ ...base, link: { tab: 'contracts', id: null }, severity: 'INFORMATION', kind: 'CONTRACT', detail: `Contract ends in ${days} day${days === 1 ? '' : 's'}`, date: contract.expiryDate });
    }
  }
  for (const row of credentialRows(assessed, settings, c.nowMs).filter((r) => r.state === 'EXPIRING')) {
    items.push({ severity: 'EXPIRING_SOON', subjectType: 'PRACTITIONER', name: row.practitionerName, kind: row.credentialType,
      detail: `${words(row.credentialType)} ends in ${row.daysRemaining} day${row.daysRemaining === 1 ? '' : 's'}`, date: row.expiryDate, link: { tab: 'practitioners', id: row.practitionerId } });
  }
  return items.sort((a, b) => SEVERITIES.indexOf(a.severity) - SEVERITIES.indexOf(b.severity));
}

// GET /api/network/command/compliance?severity=&subjectType=&page=&limit=
function compliance(ctx) {
  const p = ctx.url.searchParams;
  const severity = codeParam(p, 'severity', SEVERITIES);
  const subject = codeParam(p, 'subjectType', SUBJECTS);
  const c = cmd.context(ctx);
  const all = complianceItems(ctx, c).filter((i) => !subject || i.subjectType === subject);
  const counts = { actionNow: 0, expiringSoon: 0, warning: 0, information: 0 };
  const key = { ACTION_NOW: 'actionNow', EXPIRING_SOON: 'expiringSoon', WARNING: 'warning', INFORMATION: 'information' };
  for (const i of all) counts[key[i.severity]]++;
  const shown = all.filter((i) => !severity || i.severity === severity).map(({ subjectType, ...rest }) => rest);
  return { status: 200, body: { counts, ...page(shown, ctx) } };
}

// The completed referrals of the period (their completion time in it) that the finance views read.
const completedIn = (c) => c.referrals.filter((r) => r.completedAt && ms(r.completedAt) >= c.window.lo && ms(r.completedAt) < c.window.hi);

// GET /api/network/command/finance: whole shillings by currency.
function finance(ctx) {
  const c = cmd.context(ctx);
  const done = completedIn(c);
  const byCurrency = new Map();
  const num = (v) => (Number.isFinite(v) ? v : 0);
  for (const r of done.filter((x) => x.currency)) {
    const t = byCurrency.get(r.currency) ?? { currency: r.currency, services: 0, gross: 0, patient: 0, thirdParty: 0, collected: 0, outstanding: 0,
      partnerPayable: 0, settled: 0, unsettled: 0, claimsPending: 0, claimsRejected: 0 };
    t.services++;
    t.gross += num(r.gross);
    t.patient += num(r.patientShare);
    t.thirdParty += num(r.thirdPartyShare);
    t.collected += num(r.collected);
    t.outstanding += Math.max(0, num(r.gross) - num(r.collected));
    t.partnerPayable += num(r.partnerPayable);
    t.settled += num(r.settled);
    t.unsettled += Math.max(0, num(r.partnerPayable) - num(r.settled));
    if (['SUBMITTED', 'QUERIED'].includes(r.claimStatus)) t.claimsPending++;
    if (r.claimStatus === 'REJECTED') t.claimsRejected++;
    byCurrency.set(r.currency, t);
  }
  return {
    status: 200,
    body: {
      timestampNote: 'Counts use each referral\'s completion time; amounts are whole units of their currency.',
      totals: [...byCurrency.values()],
      openDisputes: c.referrals.filter((r) => r.disputeStatus === 'OPEN').length,
      settlementsAwaitingApproval: c.referrals.filter((r) => r.settlementStatus === 'AWAITING_APPROVAL').length,
      unattributedCompleted: done.filter((r) => !r.payorType).length,
    },
  };
}

// GET /api/network/command/finance/exceptions?…&page=&limit=
function financeExceptions(ctx) {
  const c = cmd.context(ctx);
  const rows = [];
  for (const r of completedIn(c)) {
    const base = { referralId: r.id, reference: r.reference ?? null, providerName: c.partnerNames.get(String(r.providerId)) || null };
    if (r.paymentStatus === 'UNBILLED') rows.push({ ...base, label: 'Completed but not billed' });
    if (r.claimStatus === 'REJECTED') rows.push({ ...base, label: 'Claim rejected' });
    if (!r.payorType) rows.push({ ...base, label: 'Completed without a payor' });
  }
  for (const r of c.referrals) {
    const base = { referralId: r.id, reference: r.reference ?? null, providerName: c.partnerNames.get(String(r.providerId)) || null };
    if (r.disputeStatus === 'OPEN') rows.push({ ...base, label: 'Settlement disputed' });
    if (r.settlementStatus === 'AWAITING_APPROVAL') rows.push({ ...base, label: 'Settlement awaiting approval' });
  }
  return { status: 200, body: page(rows, ctx) };
}

// GET /api/network/command/activity?…&area=&page=&limit=: newest first, in the period.
function activity(ctx) {
  const c = cmd.context(ctx);
  const area = codeParam(ctx.url.searchParams, 'area', AREAS);
  const { page: p, limit } = pageParams(ctx);
  const all = visibleRecords(ctx, ACTIVITY, c.org, area ? [{ names: ['area'], values: [area] }] : [])
    .filter((e) => ms(e.at) >= c.window.lo && ms(e.at) < c.window.hi)
    .sort((a, b) => String(b.at).localeCompare(String(a.at)));
  const rows = all.slice((p - 1) * limit, p * limit).map((e) => ({ at: e.at, area: e.area, label: e.label, reference: e.reference ?? null,
    providerName: e.providerName ?? null, linkType: e.linkType ?? null, ...(e.linkId ? { linkId: e.linkId } : {}) }));
  return { status: 200, body: { rows, hasMore: p * limit < all.length, page: p, limit } };
}

module.exports = {
  SEVERITIES, SUBJECTS, median, flow, performance, providerDetail, practitionerDetail, metrics, compliance, finance, financeExceptions, activity,
};
