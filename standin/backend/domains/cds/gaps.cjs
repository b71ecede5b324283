'use strict';
// Gap rules: deterministic quality checks run on every decision-support analysis. Each is one of
// five kinds; which of a visit's records a kind looks at is fixed here, and a missing-field rule
// whose name names a field (allergies, vitals, complaints, diagnosis) checks that one field. The
// rules are the organisation's (no site of their own): administrators keep them.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { text } = require('./common.cjs');

const RULES = 'cds-gap-rules';
const RULE_TYPES = ['MISSING_FIELD', 'LAB_THRESHOLD', 'LAB_TREND', 'MED_CONTRAINDICATION', 'NOTE_INCONSISTENCY'];

// The fields a missing-field rule knows, each with the words of a rule's name that pick it and
// whether the visit's context holds it.
const FIELDS = [
  { words: /allerg/i, label: 'allergy status', present: (c) => text(c.patient?.allergies) !== '' },
  { words: /vital|blood pressure|temperature|pulse/i, label: 'vital signs', present: (c) => c.vitals.length > 0 },
  { words: /complaint|history/i, label: 'presenting complaint', present: (c) => c.notes.some((n) => text(n.complaints) !== '') },
  { words: /diagnos/i, label: 'diagnosis', present: (c) => c.diagnoses.length > 0 },
];

// Every result row of the visit's lab orders, panel parameters included.
function resultRows(labOrders) {
  const rows = [];
  const walk = (r) => {
    if (!r || typeof r !== 'object') return;
    rows.push(r);
    if (Array.isArray(r.parameters)) r.parameters.forEach(walk);
  };
  for (const order of labOrders) for (const r of Array.isArray(order.results) ? order.results : []) walk(r);
  return rows;
}

const flagged = (r) => ['LOW', 'HIGH', 'CRITICAL', 'ABNORMAL'].includes(String(r.flag ?? '').toUpperCase());

// What a rule finds in a visit's context: a sentence, or null when it does not fire.
function finding(rule, c) {
  switch (rule.ruleType) {
    case 'MISSING_FIELD': {
      const named = FIELDS.filter((f) => f.words.test(rule.name));
      const missing = (named.length ? named : FIELDS.slice(1, 3)).filter((f) => !f.present(c)).map((f) => f.label);
      return missing.length ? `Not recorded: ${missing.join(', ')}.` : null;
    }
    case 'LAB_THRESHOLD': {
      const out = resultRows(c.orders.lab).filter(flagged);
      return out.length ? `Outside the reference range: ${out.map((r) => `${r.name ?? r.testName} ${r.result ?? ''} (${String(r.flag).toUpperCase()})`.trim()).join('; ')}.` : null;
    }
    case 'LAB_TREND': {
      // The same test measured twice on the visit, the later value 20% or more from the first.
      const byTest = new Map();
      for (const r of resultRows(c.orders.lab)) {
        const value = Number.parseFloat(r.result);
        const name = r.name ?? r.testName;
        if (!name || !Number.isFinite(value)) continue;
        byTest.set(name, [...(byTest.get(name) ?? []), value]);
      }
      const moved = [...byTest].filter(([, v]) => v.length > 1 && v[0] !== 0 && Math.abs(v[v.length - 1] - v[0]) / Math.abs(v[0]) >= 0.2);
      return moved.length ? `Changed by a fifth or more: ${moved.map(([n, v]) => `${n} ${v[0]} → ${v[v.length - 1]}`).join('; ')}.` : null;
    }
    case 'MED_CONTRAINDICATION': {
      const allergies = text(c.patient?.allergies).toLowerCase();
      if (!allergies) return null;
      const words = allergies.split(/[^a-z0-9]+/).filter((w) => w.length > 3);
      const hits = c.orders.prescriptions.filter((p) => words.some((w) => text(p.drugName).toLowerCase().includes(w.slice(0, 5))));
      return hits.length ? `Prescribed despite the recorded allergy (${c.patient.allergies}): ${hits.map((p) => p.drugName).join(', ')}.` : null;
    }
    case 'NOTE_INCONSISTENCY': {
      if (c.diagnoses.length && !c.notes.length) return 'Diagnoses are recorded without a doctor\'s note.';
      const assessed = c.notes.map((n) => text(n.assessment).toLowerCase()).filter(Boolean);
      const unnamed = c.diagnoses.filter((d) => assessed.length && !assessed.some((a) => a.includes(text(d.description).toLowerCase().slice(0, 12))));
      return unnamed.length ? `The note's assessment does not mention: ${unnamed.map((d) => d.description).join(', ')}.` : null;
    }
    default:
      return null;
  }
}

// The active rules that fire on a visit's context: [{ruleId, name, ruleType, finding}].
function firedRules(store, context) {
  return store.list(RULES).filter((r) => r.isActive === true)
    .map((r) => ({ ruleId: r.id, name: r.name, ruleType: r.ruleType, finding: finding(r, context) }))
    .filter((r) => r.finding !== null);
}

function listRules(ctx) {
  return { status: 200, body: { data: ctx.app.store.list(RULES) } };
}

async function addRule(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = text(body.name);
  if (name === '') throw new HttpError(400, 'MISSING_FIELD', 'The rule needs a name.', { field: 'name' });
  if (!RULE_TYPES.includes(body.ruleType)) throw new HttpError(400, 'MISSING_FIELD', 'Choose the rule type.', { field: 'ruleType' });
  const at = now();
  const rule = {
    id: newId(), name, ruleType: body.ruleType, isActive: body.isActive !== false,
    createdBy: ctx.session.user.id, createdAt: at, updatedAt: at,
  };
  ctx.app.store.insert(RULES, '', rule);
  return { status: 201, body: rule };
}

function ruleOf(store, id) {
  const rule = store.get(RULES, '', id);
  if (!rule) throw notFound();
  return rule;
}

async function changeRule(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const rule = ruleOf(store, ctx.params.id);
    const changed = { ...rule, updatedAt: now() };
    if (body.isActive !== undefined) changed.isActive = body.isActive;
    if (body.name !== undefined) {
      const name = text(body.name);
      if (name === '') throw new HttpError(400, 'MISSING_FIELD', 'The rule needs a name.', { field: 'name' });
      changed.name = name;
    }
    if (body.ruleType !== undefined) changed.ruleType = body.ruleType;
    return { status: 200, body: store.update(RULES, '', changed) };
  });
}

function deleteRule(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    ruleOf(store, ctx.params.id);
    store.remove(RULES, '', ctx.params.id);
    return { status: 200, body: { ok: true } };
  });
}

module.exports = { RULES, RULE_TYPES, firedRules, finding, listRules, addRule, changeRule, deleteRule };
