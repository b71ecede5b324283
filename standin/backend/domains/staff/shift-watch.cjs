'use strict';
// What the shift administrators watch: alerts for today's late and absent staff and for
// departments below their coverage rules, the rules themselves with the live staffing against
// them, and the attendance report of a period. Alerts are worked out from the roster, the
// attendance and the rules whenever they are read (so they follow what happens); what an
// administrator did with one (acknowledged, resolved) is kept by its id, which stays the same as
// long as its cause does: a shift's lateness or absence, a rule's gap on a day.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const { BUILT_IN_ROLES } = require('../../permissions.cjs');
const { dayStart, DAY } = require('../reports/api.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const shifts = require('./shifts.cjs');

const RULES = 'coverage-rules';
const ALERT_STATES = 'shift-alert-states';
const REPORT_STATUSES = ['ON_TIME', 'LATE', 'ABSENT', 'EARLY_EXIT', 'OVERTIME'];

// ----- coverage

// The rules the user sees: those of a department at one of their sites.
function rulesFor(ctx) {
  const { store } = ctx.app;
  return store.list(RULES).filter((r) => inScope(ctx.sites, orgsetup.departmentById(store, r.departmentId)?.siteId ?? r.siteId));
}

// Who is on duty now (clocked in, not out, on today's or last night's shifts) within the user's
// sites, counted by the shift's department and the user's role.
function liveStaff(ctx, nowMs) {
  const { store } = ctx.app;
  const look = shifts.lookups(ctx.app);
  const counts = new Map();
  const list = shifts.shiftsOn(ctx, [shifts.today(nowMs - DAY), shifts.today(nowMs)]);
  const atts = shifts.attendanceFor(store, list);
  for (const s of list) {
    if (!shifts.onDuty(atts.get(s.id))) continue;
    const role = look.who(s.userId)?.role ?? null;
    const key = JSON.stringify([s.departmentId ?? null, role]);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return [...counts].map(([key, n]) => {
    const [departmentId, role] = JSON.parse(key);
    return { department_id: departmentId, role, active_count: n };
  });
}

function ruleStatusRow(store, r) {
  return {
    id: r.id, department_id: r.departmentId, department_name: orgsetup.departmentById(store, r.departmentId)?.name ?? null, role: r.role,
    minimum_required: r.minimumRequired, shift_type_id: r.shiftTypeId, site_id: r.siteId ?? null,
  };
}

// GET /api/shifts/coverage-status
function coverageStatus(ctx) {
  const { store } = ctx.app;
  return { status: 200, body: { rules: rulesFor(ctx).map((r) => ruleStatusRow(store, r)), liveStaff: liveStaff(ctx, Date.now()) } };
}

// GET /api/shifts/coverage-rules
function listRules(ctx) {
  const { store } = ctx.app;
  const look = shifts.lookups(ctx.app);
  const data = rulesFor(ctx).map((r) => {
    const type = look.type(r.shiftTypeId);
    const row = {
      id: r.id, siteId: r.siteId ?? null, departmentId: r.departmentId, department_name: orgsetup.departmentById(store, r.departmentId)?.name ?? null,
      role: r.role, shiftTypeId: r.shiftTypeId, shiftType: type ? { id: type.id, name: type.name } : null, shift_type_name: type?.name ?? null,
      minimumRequired: r.minimumRequired,
    };
    if (r.siteId) row.site_name = look.site(r.siteId)?.name ?? '';
    return row;
  });
  return { status: 200, body: { data } };
}

// POST /api/shifts/coverage-rules {siteId ("" for every site), departmentId, role, shiftTypeId,
// minimumRequired (0 or more)}: a department of the named site.
async function createRule(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const siteId = fields.id(body, 'siteId', 'The site', { required: false });
  if (siteId && !store.get('sites', '', siteId)) throw new HttpError(400, 'BAD_FIELD', 'The site does not exist.', { field: 'siteId' });
  const departmentId = fields.id(body, 'departmentId', 'The department');
  const department = orgsetup.departmentById(store, departmentId);
  if (!department || !inScope(ctx.sites, department.siteId)) {
    throw new HttpError(400, 'BAD_FIELD', 'There is no such department at your sites.', { field: 'departmentId' });
  }
  if (siteId && department.siteId && department.siteId !== siteId) {
    throw new HttpError(400, 'BAD_FIELD', 'The department is not at that site.', { field: 'departmentId' });
  }
  const role = fields.oneOf(body, 'role', 'The role', BUILT_IN_ROLES);
  const shiftTypeId = fields.id(body, 'shiftTypeId', 'The shift type');
  if (!store.get(shifts.TYPES, '', shiftTypeId)) throw new HttpError(400, 'BAD_FIELD', 'There is no such shift type.', { field: 'shiftTypeId' });
  const minimumRequired = fields.wholeNumber(body, 'minimumRequired', 'The minimum', { min: 0, max: 1000 });
  const at = now();
  const record = { id: newId(), siteId: siteId || null, departmentId, role, shiftTypeId, minimumRequired, createdAt: at, updatedAt: at };
  store.insert(RULES, '', record);
  return { status: 201, body: record };
}

// DELETE /api/shifts/coverage-rules/:id
function deleteRule(ctx) {
  const { store } = ctx.app;
  const found = rulesFor(ctx).find((r) => r.id === ctx.params.id);
  if (!found) throw notFound();
  store.remove(RULES, '', found.id);
  return { status: 200, body: { ok: true } };
}

// ----- alerts

// Today's alerts within the user's sites, each {id, siteId, alert_type, message, …}, before what
// was done with them.
function derivedAlerts(ctx, nowMs) {
  const { store } = ctx.app;
  const look = shifts.lookups(ctx.app);
  const day = shifts.today(nowMs);
  const out = [];
  const list = shifts.shiftsOn(ctx, [day]);
  const atts = shifts.attendanceFor(store, list);
  for (const s of list) {
    const a = atts.get(s.id) ?? null;
    const status = shifts.statusOf(s, a, nowMs);
    const start = shifts.ms(s.expectedStartAt);
    const who = look.who(s.userId);
    const name = who?.fullName ?? 'A staff member';
    const type = look.type(s.shiftTypeId)?.name ?? 'the shift';
    const common = {
      siteId: s.siteId, staff_name: who?.fullName ?? null, user_id: s.userId, shift_id: s.id, department_id: s.departmentId ?? null,
      department_name: orgsetup.departmentById(store, s.departmentId)?.name ?? null,
    };
    if (status === 'ABSENT') {
      const from = shifts.absentFrom(s);
      out.push({ id: `absent-${s.id}`, alert_type: 'ABSENT', created_at: Number.isFinite(from) ? new Date(from).toISOString() : null,
        message: `${name} did not come in for ${type} (expected at ${Number.isFinite(start) ? shifts.clock(start) : '--:--'}).`, ...common });
    } else if (status === 'LATE') {
      out.push({ id: `late-${s.id}`, alert_type: 'LATE_ARRIVAL', created_at: a.clockInAt,
        message: `${name} clocked in late for ${type}: expected at ${shifts.clock(start)}, in at ${shifts.clock(shifts.ms(a.clockInAt))}.`, ...common });
    } else if (status === 'EXPECTED' && Number.isFinite(start) && nowMs > start + shifts.LATE_GRACE_MIN * shifts.MINUTE) {
      out.push({ id: `late-${s.id}`, alert_type: 'LATE_ARRIVAL', created_at: new Date(start + shifts.LATE_GRACE_MIN * shifts.MINUTE).toISOString(),
        message: `${name} has not clocked in for ${type}, which started at ${shifts.clock(start)}.`, ...common });
    }
  }
  const live = liveStaff(ctx, nowMs);
  for (const r of rulesFor(ctx)) {
    const active = live.filter((l) => l.department_id === r.departmentId && l.role === r.role).reduce((n, l) => n + l.active_count, 0);
    if (active >= r.minimumRequired) continue;
    const department = orgsetup.departmentById(store, r.departmentId);
    out.push({
      id: `coverage-${r.id}-${day}`, alert_type: 'COVERAGE_GAP', created_at: new Date(dayStart(day)).toISOString(),
      message: `Department ${r.departmentId} has ${active} of the ${r.minimumRequired} ${r.role} required on duty.`,
      siteId: department?.siteId ?? r.siteId ?? null, staff_name: null, department_id: r.departmentId, department_name: department?.name ?? null,
      rule_id: r.id,
    });
  }
  return out;
}

// Today's alerts with what was done with them: `status` ACTIVE, ACKNOWLEDGED or RESOLVED.
function alertsNow(ctx, nowMs) {
  const { store } = ctx.app;
  return derivedAlerts(ctx, nowMs).map((alert) => {
    const state = store.get(ALERT_STATES, '', alert.id);
    const { siteId, ...rest } = alert;
    return {
      ...rest, site_id: siteId, status: state?.status ?? 'ACTIVE', acknowledged_at: state?.acknowledgedAt ?? null,
      resolved_at: state?.resolvedAt ?? null,
    };
  });
}

// GET /api/shifts/alerts?status=: ACTIVE gives those not resolved (an acknowledged one stays
// listed); RESOLVED the resolved ones; none, all.
function listAlerts(ctx) {
  const asked = (ctx.url.searchParams.get('status') ?? '').trim().toUpperCase();
  if (asked && !['ACTIVE', 'ACKNOWLEDGED', 'RESOLVED'].includes(asked)) {
    throw new HttpError(400, 'BAD_QUERY', 'The status must be ACTIVE, ACKNOWLEDGED or RESOLVED.', { field: 'status' });
  }
  const data = alertsNow(ctx, Date.now()).filter((a) => {
    if (asked === 'ACTIVE') return a.status !== 'RESOLVED';
    return !asked || a.status === asked;
  });
  return { status: 200, body: { data } };
}

// POST /api/shifts/alerts/:id/acknowledge and …/resolve: an alert of today within the user's sites.
const alertAction = (status) => (ctx) => {
  const { store } = ctx.app;
  const alert = alertsNow(ctx, Date.now()).find((a) => a.id === ctx.params.id);
  if (!alert) throw notFound();
  if (alert.status === 'RESOLVED') throw new HttpError(409, 'ALERT_RESOLVED', 'This alert is already resolved.');
  const at = now();
  const before = store.get(ALERT_STATES, '', alert.id);
  const me = ctx.session.user;
  const record = {
    ...(before ?? { id: alert.id, siteId: alert.site_id, createdAt: at }), status, updatedAt: at,
    ...(status === 'RESOLVED' ? { resolvedAt: at, resolvedById: me.id } : { acknowledgedAt: at, acknowledgedById: me.id }),
  };
  if (before) store.update(ALERT_STATES, '', record);
  else store.insert(ALERT_STATES, '', record);
  return { status: 200, body: { ...alert, status, ...(status === 'RESOLVED' ? { resolved_at: at } : { acknowledged_at: at }) } };
};

// ----- the attendance report

// GET /api/shifts/attendance-report?startDate=&endDate=&siteId= (the 30 days to today when not
// given): the shifts of those days counted
// by attendance status (ON_TIME, LATE, ABSENT, EARLY_EXIT, OVERTIME; a shift still to come is not
// counted), [{attendance_status, count}] in that order, statuses with none left out.
function attendanceReport(ctx) {
  const { store } = ctx.app;
  const nowMs = Date.now();
  const endDate = shifts.dayOf(ctx, 'endDate', 'The end date', shifts.today(nowMs));
  const startDate = shifts.dayOf(ctx, 'startDate', 'The start date', shifts.today(dayStart(endDate) - 30 * DAY));
  const lo = dayStart(startDate);
  const hi = dayStart(endDate);
  if (hi < lo) throw new HttpError(400, 'BAD_QUERY', 'The end date is before the start date.', { field: 'endDate' });
  if (hi - lo > 366 * DAY) throw new HttpError(400, 'BAD_QUERY', 'The period is longer than a year.', { field: 'endDate' });
  const days = [];
  for (let d = lo; d <= hi; d += DAY) days.push(shifts.today(d));
  const counts = new Map();
  const list = shifts.shiftsOn(ctx, days, shifts.siteParam(ctx));
  const atts = shifts.attendanceFor(store, list);
  for (const s of list) {
    const status = shifts.statusOf(s, atts.get(s.id) ?? null, nowMs);
    if (status !== 'EXPECTED') counts.set(status, (counts.get(status) ?? 0) + 1);
  }
  const data = [...REPORT_STATUSES, ...[...counts.keys()].filter((k) => !REPORT_STATUSES.includes(k))]
    .filter((k) => counts.has(k)).map((k) => ({ attendance_status: k, count: counts.get(k) }));
  return { status: 200, body: { data } };
}

module.exports = {
  coverageStatus, listRules, createRule, deleteRule, listAlerts, alertAction, attendanceReport, derivedAlerts, scopeIds,
  RULES, ALERT_STATES,
};
