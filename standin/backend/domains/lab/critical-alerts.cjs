'use strict';
// Critical-result alerts: the critical limits (new ones unapproved until a
// named reviewer approves them; retiring sets isActive false), the site's
// escalation time and imaging approval, and the alerts that lab results
// beyond an approved limit and critical imaging findings raise.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');

const LIMITS = 'critical-limits';
const ALERTS = 'critical-alerts';
const SETTINGS = 'critical-settings';
const DEFAULT_MINUTES = 15;

const siteOf = (ctx) => ctx.session.claims?.siteId ?? ctx.session.user?.siteIds?.[0] ?? '';

function raiseAlert(store, fields) {
  const at = now();
  return store.insert(ALERTS, '', { id: newId(), status: 'OPEN', ...fields, createdAt: at, updatedAt: at });
}

function settingsOf(store, siteId) {
  return store.get(SETTINGS, '', siteId ?? '') ?? { id: siteId ?? '', escalationMinutes: DEFAULT_MINUTES, imagingApproved: false };
}

function saveSettings(store, settings) {
  const at = now();
  const before = store.get(SETTINGS, '', settings.id);
  const record = { ...settings, createdAt: before?.createdAt ?? at, updatedAt: at };
  if (before) store.update(SETTINGS, '', record);
  else store.insert(SETTINGS, '', record);
  return record;
}

// Whether critical imaging findings raise alerts at the site.
function imagingAlertsOn(store, siteId) {
  return settingsOf(store, siteId).imagingApproved === true;
}

function findLimit(store, id) {
  const limit = store.get(LIMITS, '', id);
  if (!limit) throw notFound();
  return limit;
}

const text = (v) => (v === undefined || v === null ? '' : String(v));

function listLimits(ctx) {
  return { status: 200, body: { data: ctx.app.store.listAll(LIMITS) } };
}

async function saveLimit(ctx) {
  const body = await readJsonObject(ctx.req);
  const parameterName = text(body.parameterName).trim();
  if (!parameterName) throw new HttpError(400, 'BAD_LIMIT', 'Name the parameter as it is on the lab form.', { field: 'parameterName' });
  const low = text(body.lowLimit).trim();
  const high = text(body.highLimit).trim();
  if (!low && !high) throw new HttpError(400, 'BAD_LIMIT', 'Give a critical low, a critical high, or both.', { field: 'lowLimit' });
  for (const [field, v] of [['lowLimit', low], ['highLimit', high]]) {
    if (v && !Number.isFinite(Number(v))) throw new HttpError(400, 'BAD_LIMIT', 'A critical limit must be a number.', { field });
  }
  const at = now();
  const record = {
    id: newId(), parameterName, unit: text(body.unit).trim() || null,
    lowLimit: low ? Number(low) : null, highLimit: high ? Number(high) : null,
    approved: false, reviewerName: null, isActive: true, siteId: siteOf(ctx), createdAt: at, updatedAt: at,
  };
  return { status: 201, body: ctx.app.store.insert(LIMITS, '', record) };
}

async function approveLimit(ctx) {
  const body = await readJsonObject(ctx.req);
  const reviewerName = text(body.reviewerName).trim();
  if (!reviewerName) throw new HttpError(400, 'REVIEWER_REQUIRED', 'Name the clinical reviewer who approves this limit.', { field: 'reviewerName' });
  const limit = findLimit(ctx.app.store, ctx.params.id);
  const saved = ctx.app.store.update(LIMITS, '', {
    ...limit, approved: true, reviewerName, approvalReason: text(body.reason), approvedAt: now(), updatedAt: now(),
  });
  return { status: 200, body: saved };
}

function retireLimit(ctx) {
  const limit = findLimit(ctx.app.store, ctx.params.id);
  return { status: 200, body: ctx.app.store.update(LIMITS, '', { ...limit, isActive: false, updatedAt: now() }) };
}

function getSettings(ctx) {
  const s = settingsOf(ctx.app.store, siteOf(ctx));
  return {
    status: 200,
    body: { escalationMinutes: s.escalationMinutes, imagingApproved: s.imagingApproved === true, imagingReviewerName: s.imagingReviewerName ?? null },
  };
}

async function putSettings(ctx) {
  const body = await readJsonObject(ctx.req);
  const minutes = body.escalationMinutes;
  if (!Number.isInteger(minutes) || minutes < 0 || minutes > 10080) {
    throw new HttpError(400, 'BAD_MINUTES', 'The escalation time must be a whole number of minutes up to a week.', { field: 'escalationMinutes' });
  }
  const saved = saveSettings(ctx.app.store, { ...settingsOf(ctx.app.store, siteOf(ctx)), escalationMinutes: minutes });
  return { status: 200, body: { escalationMinutes: saved.escalationMinutes } };
}

async function imagingApproval(ctx) {
  const body = await readJsonObject(ctx.req);
  const s = settingsOf(ctx.app.store, siteOf(ctx));
  if (body.approved === true) {
    const reviewerName = text(body.reviewerName).trim();
    if (!reviewerName) throw new HttpError(400, 'REVIEWER_REQUIRED', 'Name the clinical reviewer who approves imaging alerts.', { field: 'reviewerName' });
    saveSettings(ctx.app.store, { ...s, imagingApproved: true, imagingReviewerName: reviewerName, imagingReason: text(body.reason) });
  } else {
    saveSettings(ctx.app.store, { ...s, imagingApproved: false, imagingReviewerName: null });
  }
  return getSettings(ctx);
}

// An alert as read: escalatedAt once it has stayed open past the escalation time.
function withEscalation(store, alert, at = Date.now()) {
  if (alert.status !== 'OPEN' || alert.escalatedAt) return alert;
  const minutes = settingsOf(store, alert.siteId).escalationMinutes ?? DEFAULT_MINUTES;
  const raised = Date.parse(alert.createdAt);
  if (Number.isNaN(raised) || at - raised < minutes * 60000) return alert;
  return { ...alert, escalatedAt: new Date(raised + minutes * 60000).toISOString() };
}

function listAlerts(ctx) {
  const { store } = ctx.app;
  const status = ctx.url.searchParams.get('status');
  const site = siteOf(ctx);
  const rows = store.listAll(ALERTS)
    .filter((a) => !status || a.status === status)
    .filter((a) => !a.siteId || !site || a.siteId === site)
    .filter((a) => inScope(ctx.sites, a.siteId))
    .map((a) => withEscalation(store, a));
  return { status: 200, body: { data: rows } };
}

// Every alert of the visit, acknowledged ones too: the visit's banner shows those grey.
function byVisit(ctx) {
  const { store } = ctx.app;
  const rows = store.listAll(ALERTS).filter((a) => a.visitId === ctx.params.visitId)
    .map((a) => withEscalation(store, a));
  return { status: 200, body: { data: rows } };
}

// Anyone signed in may acknowledge: the alert must reach someone.
async function acknowledge(ctx) {
  const body = await readJsonObject(ctx.req);
  const alert = ctx.app.store.get(ALERTS, '', ctx.params.id);
  if (!alert) throw notFound();
  if (alert.status !== 'OPEN') throw new HttpError(409, 'ALREADY_ACKNOWLEDGED', 'This alert has already been acknowledged.');
  const saved = ctx.app.store.update(ALERTS, '', {
    ...alert, status: 'ACKNOWLEDGED', acknowledgedAt: now(), acknowledgedByName: ctx.session.user.fullName ?? null,
    acknowledgementNote: text(body.note), updatedAt: now(),
  });
  return { status: 200, body: saved };
}

module.exports = {
  raiseAlert, imagingAlertsOn, listLimits, saveLimit, approveLimit, retireLimit, getSettings, putSettings,
  imagingApproval, listAlerts, byVisit, acknowledge, ALERTS, LIMITS, SETTINGS,
};
