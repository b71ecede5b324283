'use strict';
// HIV care: a patient's enrolment status, enrolling, and the enrolment's
// summary with its regimens, CD4 and viral load results, adherence and
// opportunistic infections (held as lists in the enrolment record).

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { byField } = require('./shared.cjs');

const HISTORY = ['regimens', 'cd4', 'vl', 'adherence', 'ois'];

function withoutHistory(enrollment) {
  const out = { ...enrollment };
  for (const key of HISTORY) delete out[key];
  return out;
}

function patientStatus(ctx) {
  const patient = ctx.app.store.get('patients', '', ctx.params.patientId);
  if (!patient) throw notFound();
  const active = byField(ctx.app.store, 'hiv-enrollments', 'patientId', patient.id).find((e) => (e.status ?? 'ACTIVE') === 'ACTIVE');
  return { status: 200, body: { enrolled: Boolean(active), enrollment: active ? withoutHistory(active) : null } };
}

async function enrol(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const patient = typeof body.patientId === 'string' ? store.get('patients', '', body.patientId) : null;
  if (!patient) throw new HttpError(400, 'BAD_BODY', 'Choose a registered patient.', { field: 'patientId' });
  for (const field of ['artNumber', 'enrollmentDate']) {
    if (typeof body[field] !== 'string' || body[field].trim() === '') {
      throw new HttpError(400, 'MISSING_FIELD', 'The ART number and the enrolment date are required.', { field });
    }
  }
  return store.transaction(() => {
    const open = byField(store, 'hiv-enrollments', 'patientId', patient.id).find((e) => (e.status ?? 'ACTIVE') === 'ACTIVE');
    if (open) throw new HttpError(409, 'ALREADY_ENROLLED', 'This patient is already enrolled in HIV care.');
    const at = now();
    const record = {
      id: newId(),
      patientId: patient.id,
      siteId: body.siteId ?? patient.siteId ?? null,
      artNumber: body.artNumber.trim(),
      enrollmentDate: body.enrollmentDate.trim(),
      hivDiagnosisDate: body.hivDiagnosisDate ?? null,
      whoStage: body.whoStage ?? null,
      entryPoint: body.entryPoint ?? null,
      tbCoinfection: body.tbCoinfection === true,
      transferInFrom: body.transferInFrom ?? null,
      notes: body.notes ?? null,
      status: 'ACTIVE',
      createdAt: at,
      updatedAt: at,
    };
    store.insert('hiv-enrollments', '', record);
    return { status: 201, body: withoutHistory(record) };
  });
}

function summary(ctx) {
  const store = ctx.app.store;
  const enrollment = store.get('hiv-enrollments', '', ctx.params.enrollmentId);
  if (!enrollment) throw notFound();
  const patient = store.get('patients', '', enrollment.patientId) ?? {};
  const body = {
    ...withoutHistory(enrollment),
    patient: {
      id: patient.id ?? null,
      fullName: [patient.firstName, patient.lastName].filter(Boolean).join(' '),
      patientCode: patient.patientCode ?? null,
    },
  };
  for (const key of HISTORY) body[key] = Array.isArray(enrollment[key]) ? enrollment[key] : [];
  return { status: 200, body };
}

module.exports = {
  hivRoutes: [
    { method: 'GET', path: '/api/hiv/patient-status/:patientId', handler: patientStatus },
    { method: 'POST', path: '/api/hiv/enrollments', handler: enrol },
    { method: 'GET', path: '/api/hiv/enrollments/:enrollmentId', handler: summary },
  ],
};
