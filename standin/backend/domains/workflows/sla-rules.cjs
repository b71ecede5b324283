'use strict';
// SLA rules (the time targets the SLA engine watches), the default preset set, and the SLA
// metrics worked out from the front desk's trackers. Rules are served in snake case; a SITE or
// DEPARTMENT rule that names no site or department (the rule form sends "") is kept as it is and
// applies organisation-wide. The metrics take "now" as an argument, so their rules are testable
// without a clock.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const { ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');
const frontdesk = require('../frontdesk/api.cjs');

const RULES = 'sla-rules';
const ENTITY_TYPES = ['VISIT', 'APPOINTMENT', 'LAB_ORDER', 'IMAGING_REQUEST', 'REFERRAL_BOOKING', 'ADMISSION'];
const ESCALATION_ROLES = ['RECEPTION', 'NURSE', 'DOCTOR', 'DENTIST', 'CONSULTANT', 'THERAPIST', 'IMAGING', 'PHARMACIST',
  'LAB_TECHNICIAN', 'CASHIER', 'ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN'];
const DESIGNERS = { roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };
// Managers read the rules and how well they are met.
const READERS = { roles: [...DESIGNERS.roles, 'MEDICAL_DIRECTOR'] };

const MINUTE = 60_000;
const DAY = 86_400_000;
const TREND_DAYS = 14;

// The fixed default set, inserted once (their ids say they are the presets).
const PRESETS = [
  ['VISIT', 'IN_QUEUE', null, 30, 5, ['NURSE']],
  ['VISIT', null, 'WAITING_DOCTOR', 60, 10, ['DOCTOR', 'SITE_ADMIN']],
  ['APPOINTMENT', 'CHECKED_IN', null, 20, 5, ['RECEPTION']],
  ['LAB_ORDER', 'PENDING', null, 120, 20, ['LAB_TECHNICIAN']],
  ['IMAGING_REQUEST', 'ORDERED', null, 240, 30, ['IMAGING']],
  ['REFERRAL_BOOKING', 'PENDING', null, 1440, 120, ['RECEPTION', 'SITE_ADMIN']],
  ['ADMISSION', null, 'AWAITING_BED', 120, 30, ['NURSE', 'SITE_ADMIN']],
].map(([entity_type, status_key, stage_key, target_minutes, warn_before_minutes, roles], i) => ({
  id: `sla-preset-${i + 1}`, name: null, scope: 'ORG', site_id: null, department_id: null, entity_type, stage_key, status_key,
  target_minutes, warn_before_minutes, escalation_roles_json: roles, create_task_on_breach: true, is_active: true,
}));

const blank = (v) => v === undefined || v === null || v === '';

// The rules of `?siteId=` (that site's and the organisation-wide ones), else every rule the
// user's sites see, oldest first.
function listRules(ctx) {
  const siteId = ctx.url.searchParams.get('siteId');
  const rows = ctx.app.store.list(RULES)
    .filter((r) => inScope(ctx.sites, r.site_id))
    .filter((r) => !siteId || blank(r.site_id) || r.site_id === siteId);
  return { status: 200, body: { data: rows } };
}

function ruleFrom(body, existing) {
  return {
    name: existing?.name ?? null,
    scope: body.scope,
    site_id: blank(body.siteId) ? null : body.siteId,
    department_id: blank(body.departmentId) ? null : body.departmentId,
    entity_type: body.entityType,
    stage_key: blank(body.stageKey) ? null : body.stageKey,
    status_key: blank(body.statusKey) ? null : body.statusKey,
    target_minutes: body.targetMinutes,
    warn_before_minutes: body.warnBeforeMinutes ?? 0,
    escalation_roles_json: [...new Set(body.escalationRolesJson ?? [])],
    create_task_on_breach: body.createTaskOnBreach !== false,
  };
}

function requireWhole(body) {
  for (const key of ['scope', 'entityType', 'targetMinutes']) {
    if (blank(body[key])) throw new HttpError(400, 'MISSING_FIELD', `${key === 'targetMinutes' ? 'Target minutes' : key === 'scope' ? 'Scope' : 'Entity type'} is missing.`, { field: key });
  }
}

async function createRule(ctx) {
  const body = await readJsonObject(ctx.req);
  requireWhole(body);
  const at = now();
  const record = { id: newId(), ...ruleFrom(body, null), is_active: true, created_at: at, updated_at: at, createdAt: at, updatedAt: at };
  ctx.app.store.insert(RULES, '', record);
  return { status: 201, body: record };
}

function ruleOf(ctx) {
  const rule = ctx.app.store.get(RULES, '', ctx.params.id);
  if (!rule || !inScope(ctx.sites, rule.site_id)) throw notFound();
  return rule;
}

async function editRule(ctx) {
  const body = await readJsonObject(ctx.req);
  requireWhole(body);
  const store = ctx.app.store;
  return store.transaction(() => {
    const rule = ruleOf(ctx);
    const at = now();
    const record = { ...rule, ...ruleFrom(body, rule), updated_at: at, updatedAt: at };
    store.update(RULES, '', record);
    return { status: 200, body: record };
  });
}

function toggleRule(ctx) {
  const store = ctx.app.store;
  return store.transaction(() => {
    const rule = ruleOf(ctx);
    const at = now();
    const record = { ...rule, is_active: rule.is_active === false, updated_at: at, updatedAt: at };
    store.update(RULES, '', record);
    return { status: 200, body: record };
  });
}

// The preset set goes in once: afterwards (any preset already there) nothing is inserted.
function loadPresets(ctx) {
  const store = ctx.app.store;
  return store.transaction(() => {
    if (PRESETS.some((p) => store.get(RULES, '', p.id))) return { status: 200, body: { skipped: true, inserted: 0 } };
    const at = now();
    for (const preset of PRESETS) store.insert(RULES, '', { ...preset, created_at: at, updated_at: at, createdAt: at, updatedAt: at });
    return { status: 200, body: { skipped: false, inserted: PRESETS.length } };
  });
}

// A tracker's state at `at`: RESOLVED once stopped, else BREACHED once its target has passed,
// WARNED in its last fifth, ACTIVE before (the live monitor's rule).
function trackerState(tracker, at) {
  return tracker.stoppedAt ? 'RESOLVED' : frontdesk.slaState(tracker, at);
}

// When a tracker breached (its start plus its target), or null when it never did by `at`: a
// stopped one breached only when it stopped after its target.
function breachedAt(tracker, at) {
  const due = Date.parse(tracker.startedAt) + (Number(tracker.targetMinutes) || 0) * MINUTE;
  const end = tracker.stoppedAt ? Date.parse(tracker.stoppedAt) : at;
  return Number.isFinite(due) && end > due ? due : null;
}

const dayOf = (ms) => new Date(ms).toISOString().slice(0, 10);

// The metrics of `trackers` at `at`: counts by state, the breaches of each of the last 14 days
// (none when no day had one), the stages breached most (five, most first) and the average
// resolution per kind of record and stage.
function metricsOf(trackers, at) {
  const counts = new Map();
  for (const t of trackers) {
    const state = trackerState(t, at);
    counts.set(state, (counts.get(state) ?? 0) + 1);
  }
  const summary = ['ACTIVE', 'WARNED', 'BREACHED', 'RESOLVED'].filter((s) => counts.has(s)).map((status) => ({ status, count: counts.get(status) }));

  const firstDay = Date.parse(dayOf(at)) - (TREND_DAYS - 1) * DAY;
  const perDay = new Map();
  const bottlenecks = new Map();
  for (const t of trackers) {
    const when = breachedAt(t, at);
    if (when === null) continue;
    const key = JSON.stringify([t.entityType ?? null, t.stageKey ?? null, t.statusKey ?? null]);
    bottlenecks.set(key, (bottlenecks.get(key) ?? 0) + 1);
    if (when >= firstDay) perDay.set(dayOf(when), (perDay.get(dayOf(when)) ?? 0) + 1);
  }
  const breachTrends = perDay.size === 0 ? [] : Array.from({ length: TREND_DAYS }, (_, i) => {
    const breach_date = dayOf(firstDay + i * DAY);
    return { breach_date, breach_count: perDay.get(breach_date) ?? 0 };
  });
  const topBottlenecks = [...bottlenecks].map(([key, breach_count]) => {
    const [entity_type, stage_key, status_key] = JSON.parse(key);
    return { entity_type, stage_key, status_key, breach_count };
  }).sort((a, b) => b.breach_count - a.breach_count).slice(0, 5);

  const resolved = new Map();
  for (const t of trackers) {
    if (!t.stoppedAt) continue;
    const key = JSON.stringify([t.entityType ?? null, t.stageKey ?? null, t.statusKey ?? null]);
    const sum = resolved.get(key) ?? { minutes: 0, count: 0 };
    sum.minutes += (Date.parse(t.stoppedAt) - Date.parse(t.startedAt)) / MINUTE;
    sum.count += 1;
    resolved.set(key, sum);
  }
  const avgResolution = [...resolved].map(([key, { minutes, count }]) => {
    const [entity_type, stage_key, status_key] = JSON.parse(key);
    return { entity_type, stage_key, status_key, avg_resolution_minutes: Math.round((minutes / count) * 10) / 10, count };
  });
  return { summary, breachTrends, topBottlenecks, avgResolution };
}

function metrics(ctx) {
  const siteId = ctx.url.searchParams.get('siteId');
  const sites = siteId ? [siteId] : scopeIds(ctx.sites);
  return { status: 200, body: metricsOf(frontdesk.slaTrackers(ctx.app.store, sites), Date.now()) };
}

const RULE_FIELDS = {
  scope: ['ORG', 'SITE', 'DEPARTMENT'],
  siteId: 'id',
  departmentId: 'id',
  entityType: ENTITY_TYPES,
  stageKey: { kind: 'text', max: 100 },
  statusKey: { kind: 'text', max: 100 },
  targetMinutes: { kind: 'whole', min: 1, max: 525_600, required: true },
  warnBeforeMinutes: { kind: 'whole', max: 525_600 },
  escalationRolesJson: { kind: 'list', max: ESCALATION_ROLES.length, of: ESCALATION_ROLES },
  createTaskOnBreach: 'flag',
};

module.exports = {
  RULES,
  PRESETS,
  metricsOf,
  trackerState,
  slaRoutes: [
    { method: 'GET', path: '/api/admin/sla/rules', handler: listRules, needs: READERS },
    { method: 'POST', path: '/api/admin/sla/rules', fields: RULE_FIELDS, ids: { departmentId: 'departments' }, handler: createRule, needs: DESIGNERS },
    { method: 'PATCH', path: '/api/admin/sla/rules/:id', fields: RULE_FIELDS, ids: { departmentId: 'departments' }, handler: editRule, needs: DESIGNERS },
    { method: 'PATCH', path: '/api/admin/sla/rules/:id/toggle', fields: {}, handler: toggleRule, needs: DESIGNERS },
    { method: 'POST', path: '/api/admin/sla/presets/load', fields: {}, handler: loadPresets, needs: DESIGNERS },
    { method: 'GET', path: '/api/admin/sla/metrics', handler: metrics, needs: READERS },
  ],
};
