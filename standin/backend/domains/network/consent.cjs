'use strict';
// Consent and access: what patients decided about who may see which parts of their record (the
// access grants and the consent requests), every attempt to reach a patient's data (the access
// log), and the consent wording patients read, kept in versions. Staff only read the patients'
// decisions; their writes are publishing a new wording version and switching versions on or off.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { orgOf, orgRecords, DAY_MS } = require('./common.cjs');
const {
  GRANTS, CONSENTS, ACCESS_EVENTS, TEMPLATES, patientOf, visibleRecords, visibleRecord, recordActivity, codeParam, searchParam, matches,
} = require('./care-common.cjs');

const GRANT_STATUSES = ['ACTIVE', 'REVOKED', 'EXPIRED'];
const CONSENT_STATUSES = ['PENDING', 'GRANTED', 'DECLINED', 'REVOKED'];
const OUTCOMES = ['ALLOWED', 'DENIED'];
const CONSENT_TYPES = ['PRACTITIONER_ACCESS', 'RECORD_SHARING', 'REFERRAL', 'TELEMEDICINE'];
const PURPOSES = ['TREATMENT', 'REFERRAL', 'CONTINUITY_OF_CARE', 'EMERGENCY'];
const SCOPES = ['PATIENT_DEMOGRAPHICS_MINIMUM', 'FULL_RECORD', 'SUMMARY', 'ENCOUNTER', 'LAB_RESULTS'];

const newestFirst = (key) => (a, b) => String(b[key] ?? '').localeCompare(String(a[key] ?? ''));

// GET /api/network/consent-summary
function summary(ctx) {
  const org = orgOf(ctx);
  const grants = Object.fromEntries(GRANT_STATUSES.map((s) => [s, 0]));
  for (const g of visibleRecords(ctx, GRANTS, org)) grants[g.status] = (grants[g.status] ?? 0) + 1;
  const consents = Object.fromEntries(CONSENT_STATUSES.map((s) => [s, 0]));
  for (const c of visibleRecords(ctx, CONSENTS, org)) consents[c.status] = (consents[c.status] ?? 0) + 1;
  const since = Date.now() - 7 * DAY_MS;
  const deniedLast7Days = visibleRecords(ctx, ACCESS_EVENTS, org, [{ names: ['outcome'], values: ['DENIED'] }])
    .filter((e) => Date.parse(e.createdAt) >= since).length;
  return { status: 200, body: { grants, consents, deniedLast7Days } };
}

function grantRow(store, g) {
  return { id: g.id, patientName: patientOf(store, g).name, granteeLabel: g.granteeLabel ?? null, status: g.status, purpose: g.purpose,
    scopes: Array.isArray(g.scopes) ? g.scopes : [], expiresAt: g.expiresAt ?? null };
}

// GET /api/network/access-grants?q=&status=: a bare list, newest first; `q` in the patient's
// name or code or in who was granted access.
function grants(ctx) {
  const p = ctx.url.searchParams;
  const org = orgOf(ctx);
  const status = codeParam(p, 'status', GRANT_STATUSES);
  const needle = searchParam(p);
  const { store } = ctx.app;
  const rows = visibleRecords(ctx, GRANTS, org).filter((g) => !status || g.status === status)
    .filter((g) => { const pt = patientOf(store, g); return matches(needle, pt.name, pt.code, g.granteeLabel); })
    .sort(newestFirst('validFrom'));
  return { status: 200, body: rows.map((g) => grantRow(store, g)) };
}

// GET /api/network/access-grants/:id: the grant with the consent it came from and its activity.
function grant(ctx) {
  const org = orgOf(ctx);
  const { store } = ctx.app;
  const g = visibleRecord(ctx, GRANTS, ctx.params.id, org);
  const patient = patientOf(store, g);
  const consent = g.consentId ? store.get(CONSENTS, '', String(g.consentId)) : null;
  const events = visibleRecords(ctx, ACCESS_EVENTS, org, [{ names: ['grantId'], values: [g.id] }]).sort(newestFirst('createdAt'))
    .map((e) => ({ createdAt: e.createdAt, eventType: e.eventType, outcome: e.outcome }));
  return {
    status: 200,
    body: { ...grantRow(store, g), patientCode: patient.code, validFrom: g.validFrom ?? null, revokedAt: g.revokedAt ?? null,
      ...(consent ? { consent: { id: consent.id, version: consent.version ?? null } } : {}), events },
  };
}

// GET /api/network/consents: a bare list, newest first.
function consents(ctx) {
  const org = orgOf(ctx);
  const { store } = ctx.app;
  const rows = visibleRecords(ctx, CONSENTS, org).sort(newestFirst('createdAt')).map((c) => ({
    id: c.id, patientName: patientOf(store, c).name, consentType: c.consentType, version: c.version ?? null, status: c.status,
    granteeLabel: c.granteeLabel ?? null, createdAt: c.createdAt ?? null, grantedAt: c.grantedAt ?? null, declinedAt: c.declinedAt ?? null,
    revokedAt: c.revokedAt ?? null,
  }));
  return { status: 200, body: rows };
}

// GET /api/network/access-history?q=&outcome=: a bare list, newest first.
function accessHistory(ctx) {
  const p = ctx.url.searchParams;
  const org = orgOf(ctx);
  const outcome = codeParam(p, 'outcome', OUTCOMES);
  const needle = searchParam(p);
  const { store } = ctx.app;
  const filters = outcome ? [{ names: ['outcome'], values: [outcome] }] : [];
  const rows = visibleRecords(ctx, ACCESS_EVENTS, org, filters)
    .map((e) => ({ e, patient: patientOf(store, e) }))
    .filter(({ e, patient }) => matches(needle, patient.name, patient.code, e.granteeLabel))
    .sort((a, b) => String(b.e.createdAt ?? '').localeCompare(String(a.e.createdAt ?? '')))
    .map(({ e, patient }) => ({
      id: e.id, createdAt: e.createdAt, outcome: e.outcome, patientName: patient.name, granteeLabel: e.granteeLabel ?? null,
      actorRole: e.actorRole ?? null, eventType: e.eventType, scope: e.scope ?? null, reasonCodes: Array.isArray(e.reasonCodes) ? e.reasonCodes : [],
    }));
  return { status: 200, body: rows };
}

function templateRows(ctx, org) {
  const { store } = ctx.app;
  const used = new Map();
  for (const c of orgRecords(store, CONSENTS, org)) if (c.templateId) used.set(String(c.templateId), (used.get(String(c.templateId)) ?? 0) + 1);
  return orgRecords(store, TEMPLATES, org)
    .sort((a, b) => a.consentType.localeCompare(b.consentType) || b.version - a.version)
    .map((t) => ({ id: t.id, consentType: t.consentType, version: t.version, active: t.active === true, title: t.title, summary: t.summary ?? null,
      effectiveDate: t.effectiveDate ?? null, usedCount: used.get(String(t.id)) ?? 0 }));
}

// GET /api/network/consent-templates: every version, by type and newest version first.
function templates(ctx) {
  return { status: 200, body: templateRows(ctx, orgOf(ctx)) };
}

// POST /api/network/consent-templates {consentType, title, summary, body}: the next version of
// its type, in force from today; earlier versions stay as they are, attached to the consents
// given under them.
async function publish(ctx) {
  const body = await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  const consentType = fields.oneOf(body, 'consentType', 'The consent type', CONSENT_TYPES);
  const title = fields.text(body, 'title', 'The title', { required: true, max: 200 });
  const short = fields.text(body, 'summary', 'The summary', { required: true, max: 500 });
  const text = fields.text(body, 'body', 'The wording', { required: true, multiline: true, max: 20000 });
  const { store } = ctx.app;
  return store.transaction(() => {
    const versions = orgRecords(store, TEMPLATES, org, [{ names: ['consentType'], values: [consentType] }]);
    const version = versions.reduce((m, t) => Math.max(m, Number(t.version) || 0), 0) + 1;
    const at = now();
    const t = { id: newId(), organizationId: org, consentType, version, active: true, title, summary: short, body: text, effectiveDate: at.slice(0, 10),
      publishedByName: ctx.session.user.fullName ?? null, createdAt: at, updatedAt: at };
    store.insert(TEMPLATES, '', t);
    recordActivity(store, { org, area: 'COMPLIANCE', label: `Consent wording published: ${consentType.toLowerCase().replaceAll('_', ' ')} v${version}`,
      actorName: ctx.session.user.fullName ?? null }, at);
    return { status: 201, body: templateRows(ctx, org).find((r) => r.id === t.id) };
  });
}

// PATCH /api/network/consent-templates/:id {active}
async function setActive(ctx) {
  const body = await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  if (typeof body.active !== 'boolean') throw new HttpError(400, body.active === undefined ? 'MISSING_FIELD' : 'BAD_FIELD', 'Send true or false.', { field: 'active' });
  const { store } = ctx.app;
  return store.transaction(() => {
    const t = store.get(TEMPLATES, '', String(ctx.params.id));
    if (!t || String(t.organizationId) !== org) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
    const at = now();
    store.update(TEMPLATES, '', { ...t, active: body.active, updatedAt: at });
    recordActivity(store, { org, area: 'COMPLIANCE', label: `Consent wording ${t.consentType.toLowerCase().replaceAll('_', ' ')} v${t.version} ${body.active ? 'activated' : 'deactivated'}`,
      actorName: ctx.session.user.fullName ?? null }, at);
    return { status: 200, body: templateRows(ctx, org).find((r) => r.id === t.id) };
  });
}

module.exports = {
  GRANT_STATUSES, CONSENT_STATUSES, OUTCOMES, CONSENT_TYPES, PURPOSES, SCOPES,
  summary, grants, grant, consents, accessHistory, templates, publish, setActive,
};
