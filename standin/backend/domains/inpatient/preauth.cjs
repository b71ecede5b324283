'use strict';
// Insurers' pre-authorisations of an admission: requested, then approved with the insurer's
// reference (valid for 30 days), declined or cancelled; an approval later marked expired. Only
// those moves are allowed.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope } = require('../../site-access.cjs');

const PREAUTHS = 'admissions/preauthorisations';
const MOVES = { REQUESTED: ['APPROVED', 'DECLINED', 'CANCELLED'], APPROVED: ['EXPIRED'] };
const VALID_DAYS = 30;

function visibleAdmission(ctx, id) {
  const a = ctx.app.store.get('admissions', '', String(id));
  if (!a || !inScope(ctx.sites, a.siteId)) throw notFound();
  return a;
}

// GET /api/inpatients/:id/preauthorisations
function listPreauths(ctx) {
  const a = visibleAdmission(ctx, ctx.params.id);
  return { status: 200, body: { data: ctx.app.store.list(PREAUTHS, a.id) } };
}

// POST /api/inpatients/:id/preauthorisations {insurerName, notes}: REQUESTED.
async function requestPreauth(ctx) {
  const body = await readJsonObject(ctx.req);
  const insurer = fields.text(body, 'insurerName', 'The insurer', { required: true, max: 200 });
  const notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000 });
  const { store } = ctx.app;
  return store.transaction(() => {
    const a = visibleAdmission(ctx, ctx.params.id);
    const at = now();
    const record = store.insert(PREAUTHS, a.id, {
      id: newId(), admissionId: a.id, insurer_name: insurer, status: 'REQUESTED', reference: null, valid_until: null,
      notes: notes || null, requestedByUserId: ctx.session.user.id ?? null, createdAt: at, updatedAt: at,
    });
    return { status: 201, body: record };
  });
}

// PATCH /api/inpatients/:id/preauthorisations/:preId {status, reference?}: one of the moves above;
// an approval keeps the reference and runs for 30 days from now.
async function movePreauth(ctx) {
  const body = await readJsonObject(ctx.req);
  const status = fields.oneOf(body, 'status', 'The status', ['APPROVED', 'DECLINED', 'CANCELLED', 'EXPIRED'], { upper: true });
  const reference = status === 'APPROVED' ? fields.text(body, 'reference', 'The reference', { max: 200 }) : null;
  const { store } = ctx.app;
  return store.transaction(() => {
    const a = visibleAdmission(ctx, ctx.params.id);
    const record = store.get(PREAUTHS, a.id, String(ctx.params.preId));
    if (!record) throw notFound();
    if (!(MOVES[record.status] ?? []).includes(status)) {
      throw new HttpError(409, 'BAD_MOVE', `A ${String(record.status).toLowerCase()} pre-authorisation cannot be marked ${status.toLowerCase()}.`, { field: 'status' });
    }
    const at = now();
    const approved = status === 'APPROVED'
      ? { reference: reference || null, valid_until: new Date(Date.now() + VALID_DAYS * 86_400_000).toISOString() } : {};
    return { status: 200, body: store.update(PREAUTHS, a.id, { ...record, status, ...approved, updatedAt: at }) };
  });
}

const VIEW = { feature: 'inpatient', right: 'view' };
const EDIT = { feature: 'inpatient', right: 'edit' };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/inpatients/:id/preauthorisations', handler: listPreauths, needs: VIEW },
    { method: 'POST', path: '/api/inpatients/:id/preauthorisations', fields: { insurerName: { kind: 'text', max: 200 }, notes: { kind: 'note', max: 2000 } }, handler: requestPreauth, needs: EDIT },
    { method: 'PATCH', path: '/api/inpatients/:id/preauthorisations/:preId', fields: { status: 'text', reference: { kind: 'text', max: 200 } }, handler: movePreauth, needs: EDIT },
  ],
};
