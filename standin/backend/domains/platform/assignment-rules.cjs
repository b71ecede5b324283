'use strict';
// Compliance assignment rules: a document (by its code) assigned by rule to everyone of a kind
// (every organisation, a role), renewed every so many months. A rule is switched on for new
// registrations only (activating it assigns nothing to those already registered), switched off,
// and deleted only while off. Processing renewals reminds, for every active rule, those whose
// assignment of its document is still open or whose acceptance is older than the renewal period,
// once a day at most.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const { PLATFORM_ROLES } = require('./api.cjs');
const { ASSIGNMENTS, ACCEPTED } = require('./assignments.cjs');

const RULES = 'compliance-assignment-rules';
const ACTIVATIONS = ['ACTIVE', 'INACTIVE'];
const REMIND_EVERY_MS = 24 * 3600 * 1000;

const ruleRow = (r) => ({
  id: r.id, document: r.document, assignTo: r.assignTo, renewEveryMonths: r.renewEveryMonths ?? null, activation: r.activation,
  active: r.activation === 'ACTIVE', activatedAt: r.activatedAt ?? null, deactivatedAt: r.deactivatedAt ?? null, appliesFrom: r.appliesFrom ?? null,
});

function ruleOf(ctx) {
  const r = ctx.app.store.get(RULES, '', ctx.params.id);
  if (!r) throw notFound();
  return r;
}

// GET /api/compliance/assignment-rules: {data}, in the order made.
const listRules = (ctx) => ({ status: 200, body: { data: ctx.app.store.list(RULES).map(ruleRow) } });

const switchTo = (activation) => async (ctx) => {
  await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const r = ruleOf(ctx);
    if (r.activation === activation) {
      throw new HttpError(409, activation === 'ACTIVE' ? 'ALREADY_ACTIVE' : 'ALREADY_INACTIVE', `This rule is already ${activation === 'ACTIVE' ? 'active' : 'inactive'}.`);
    }
    const at = now();
    // Switched on for new registrations only: those registered before `appliesFrom` are left as they are.
    const next = activation === 'ACTIVE'
      ? { ...r, activation, activatedAt: at, appliesFrom: at, activatedById: ctx.session.user.id, updatedAt: at }
      : { ...r, activation, deactivatedAt: at, deactivatedById: ctx.session.user.id, updatedAt: at };
    store.update(RULES, '', next);
    return { status: 200, body: ruleRow(next) };
  });
};

// DELETE /api/compliance/assignment-rules/:id: only a rule that is off.
function deleteRule(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const r = ruleOf(ctx);
    if (r.activation === 'ACTIVE') throw new HttpError(409, 'ACTIVE', 'Deactivate the rule before deleting it.');
    store.remove(RULES, '', r.id);
    return { status: 200, body: { deleted: true } };
  });
}

// POST /api/compliance/assignment-renewals/process {}: {reminded, rules, processedAt}.
async function processRenewals(ctx) {
  await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const at = now();
    const nowMs = Date.parse(at);
    const active = store.list(RULES).filter((r) => r.activation === 'ACTIVE');
    let reminded = 0;
    for (const rule of active) {
      const renewMs = (Number(rule.renewEveryMonths) || 0) * 30 * 24 * 3600 * 1000;
      for (const a of store.list(ASSIGNMENTS).filter((x) => x.code === rule.document)) {
        const open = a.status !== ACCEPTED;
        const lapsed = !open && renewMs > 0 && nowMs - Date.parse(a.acceptance?.acceptedAt ?? at) >= renewMs;
        const lately = a.lastReminderAt && nowMs - Date.parse(a.lastReminderAt) < REMIND_EVERY_MS;
        if ((!open && !lapsed) || lately) continue;
        store.update(ASSIGNMENTS, '', { ...a, lastReminderAt: at, reminders: (a.reminders ?? 0) + 1, updatedAt: at });
        reminded += 1;
      }
    }
    return { status: 200, body: { reminded, rules: active.length, processedAt: at } };
  });
}

const PLATFORM = { roles: [...PLATFORM_ROLES] };
const R = '/api/compliance/assignment-rules';

const routes = [
  { method: 'GET', path: R, handler: listRules, needs: PLATFORM },
  { method: 'POST', path: `${R}/:id/activate`, fields: {}, handler: switchTo('ACTIVE'), needs: PLATFORM },
  { method: 'POST', path: `${R}/:id/deactivate`, fields: {}, handler: switchTo('INACTIVE'), needs: PLATFORM },
  { method: 'DELETE', path: `${R}/:id`, fields: {}, handler: deleteRule, needs: PLATFORM },
  { method: 'POST', path: '/api/compliance/assignment-renewals/process', fields: {}, handler: processRenewals, needs: PLATFORM },
];

module.exports = { routes, RULES, ACTIVATIONS };
