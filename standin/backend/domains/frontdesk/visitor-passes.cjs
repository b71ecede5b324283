'use strict';
// Visitor passes: issued ACTIVE by the signed-in account (its name and role
// kept as the issuer), listed by site with the visited patient, completed as
// the visitor leaves.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');

const COLLECTION = 'visitor-passes';

function shaped(store, pass) {
  const patient = store.get('patients', '', String(pass.patientId ?? ''));
  return { ...pass, patient: patient ? { id: patient.id, firstName: patient.firstName ?? '', lastName: patient.lastName ?? '' } : null };
}

function list(ctx) {
  const siteId = ctx.url.searchParams.get('site_id') ?? '';
  const { store } = ctx.app;
  const rows = store.query(COLLECTION, '', { filters: [{ names: ['siteId'], values: [siteId] }] })
    .map((p) => shaped(store, p))
    .reverse();
  return { status: 200, body: rows };
}

async function create(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  if (body.patientId == null || !store.get('patients', '', String(body.patientId))) {
    throw new HttpError(400, 'BAD_BODY', 'Choose the patient being visited.', { field: 'patientId' });
  }
  if (typeof body.visitorName !== 'string' || body.visitorName.trim() === '') {
    throw new HttpError(400, 'BAD_BODY', 'Enter the visitor\'s name.', { field: 'visitorName' });
  }
  if (!body.siteId || !store.get('sites', '', String(body.siteId))) {
    throw new HttpError(400, 'BAD_BODY', 'Choose the site of the visit.', { field: 'siteId' });
  }
  const from = new Date(body.validFrom ?? Date.now());
  const until = new Date(body.validUntil ?? '');
  if (Number.isNaN(until.getTime()) || until <= from) {
    throw new HttpError(400, 'BAD_BODY', 'The pass must be valid until a later time.', { field: 'validUntil' });
  }
  const at = now();
  const { user } = ctx.session;
  const pass = {
    id: newId(),
    patientId: String(body.patientId),
    visitorName: body.visitorName.trim(),
    visitorPhone: body.visitorPhone ?? '',
    visitorNationalId: body.visitorNationalId ?? '',
    relationship: body.relationship ?? null,
    purpose: body.purpose ?? null,
    siteId: String(body.siteId),
    validFrom: from.toISOString(),
    validUntil: until.toISOString(),
    status: 'ACTIVE',
    issuer: { id: user.id, fullName: user.fullName ?? null, role: user.role },
    createdAt: at,
    updatedAt: at,
  };
  store.insert(COLLECTION, '', pass);
  return { status: 201, body: shaped(store, pass) };
}

async function update(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const pass = store.get(COLLECTION, '', ctx.params.id);
  if (!pass) throw new HttpError(404, 'NOT_FOUND', 'This visitor pass does not exist.');
  if (body.status !== 'COMPLETED') throw new HttpError(400, 'BAD_BODY', 'A pass can only be completed.', { field: 'status' });
  if (pass.status !== 'ACTIVE') throw new HttpError(409, 'BAD_STATUS', 'This pass is already completed.');
  const next = { ...pass, status: 'COMPLETED', completedAt: now(), updatedAt: now() };
  store.update(COLLECTION, '', next);
  return { status: 200, body: shaped(store, next) };
}

module.exports = { list, create, update };
