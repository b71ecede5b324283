'use strict';
// Physiotherapy referrals: a clinician refers a visit's patient with a
// diagnosis or indication and an optional treatment goal; each request is a
// new referral, waiting for the physiotherapy department.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');

const text = (value) => (typeof value === 'string' ? value : '');

async function refer(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const patient = text(body.patientId) ? store.get('patients', '', body.patientId) : null;
  if (!patient) throw new HttpError(400, 'PATIENT_REQUIRED', 'The referral needs a registered patient.', { field: 'patientId' });
  if (text(body.diagnosis).trim() === '') {
    throw new HttpError(400, 'MISSING_FIELD', 'Enter the diagnosis or indication.', { field: 'diagnosis' });
  }
  const at = now();
  const record = {
    id: newId(), patientId: patient.id, visitId: text(body.visitId) || null,
    siteId: text(body.siteId) || patient.siteId || null, diagnosis: body.diagnosis,
    treatmentGoal: text(body.treatmentGoal), status: 'PENDING',
    referredByName: ctx.session.user?.fullName ?? null, createdAt: at, updatedAt: at,
  };
  store.insert('physio-referrals', '', record);
  return { status: 201, body: record };
}

module.exports = {
  physioRoutes: [{ method: 'POST', path: '/api/physio/referrals', handler: refer, needs: { feature: 'visits' } }],
};
