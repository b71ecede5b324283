'use strict';
// Whether a patient agrees to appointment reminders by e-mail. Consent is given only when the
// patient has an e-mail address on file; it can always be withdrawn. E-mail delivery counts as
// configured when installation care says so (outgoing-mail settings saved on this computer, or
// the stand-in started with STANDIN_MAIL_RELAY set); SMS reminders are not offered.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const { requireVisible } = require('../../site-access.cjs');
const installcare = require('../installcare/api.cjs');

const CONSENTS = 'reminder-consents';

function patientOf(ctx) {
  const p = ctx.app.store.get('patients', '', String(ctx.params.patientId));
  if (!p) throw new HttpError(404, 'NOT_FOUND', 'This patient is not on record.');
  requireVisible(ctx, p, 'patients');
  return p;
}

const hasEmail = (p) => typeof p.email === 'string' && /^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(p.email.trim());

function reply(store, p) {
  const c = store.get(CONSENTS, '', p.id);
  return {
    email: { consent: c?.email === true, hasAddress: hasEmail(p), ...(c?.emailChangedAt ? { changedAt: c.emailChangedAt } : {}) },
    channels: { email: { configured: installcare.configured(store) }, sms: { configured: false } },
  };
}

function getConsent(ctx) {
  const p = patientOf(ctx);
  return { status: 200, body: reply(ctx.app.store, p) };
}

async function setConsent(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const p = patientOf(ctx);
  if (body.channel !== 'EMAIL') throw new HttpError(400, 'INVALID_FIELD', 'Only e-mail reminders can be recorded.', { field: 'channel' });
  if (typeof body.granted !== 'boolean') throw new HttpError(400, 'INVALID_FIELD', 'Say whether the patient agrees.', { field: 'granted' });
  if (body.granted && !hasEmail(p)) throw new HttpError(409, 'NO_ADDRESS', 'This patient has no e-mail address on file.');
  const at = now();
  const old = store.get(CONSENTS, '', p.id);
  const record = { id: p.id, email: body.granted, emailChangedAt: at, emailChangedBy: ctx.session.user?.fullName ?? null,
    createdAt: old?.createdAt ?? at, updatedAt: at };
  if (old) store.update(CONSENTS, '', record); else store.insert(CONSENTS, '', record);
  return { status: 200, body: reply(store, p) };
}

module.exports = { getConsent, setConsent, CONSENTS };
