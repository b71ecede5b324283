'use strict';
// Admissions made from a visit. An admission occupies its bed: the bed must
// still be AVAILABLE when the request arrives (another user may have taken it
// since the dialog read the beds), and a patient already admitted somewhere is
// not admitted twice. The patient's admissions tab, the visit queue's
// inpatient marks and the dashboard read these records.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { patientById } = require('../patients/api.cjs');
const { visitById, visitIdsOfPatient, addVisit } = require('../visits/api.cjs');
const { expireHolds } = require('./holds.cjs');

const text = (v) => (v === undefined || v === null ? '' : String(v).trim());
const active = (a) => !a.status || String(a.status).toUpperCase() === 'ADMITTED';

function money(value, field) {
  if (value === undefined || value === null || value === '') return null;
  const n = typeof value === 'number' ? value : Number(String(value).trim());
  if (!Number.isFinite(n) || n < 0) throw new HttpError(400, 'VALIDATION', `${field} must be an amount of 0 or more.`, { field });
  return n;
}

// The visit a stay without a linked one goes on, inside the caller's transaction: the patient's
// open visit at the site, or an inpatient visit of its own, so the chart can order and the stay
// can be billed.
function stayVisit(ctx, patient, siteId) {
  const { store } = ctx.app;
  const open = visitIdsOfPatient(store, patient.id).map((id) => visitById(store, id))
    .filter((v) => v && v.status !== 'CLOSED' && String(v.siteId) === String(siteId))
    .sort((x, y) => String(y.createdAt ?? '').localeCompare(String(x.createdAt ?? '')));
  return open[0] ?? addVisit(ctx, { patientId: String(patient.id), siteId, visitType: 'IPD', category: 'Inpatient', visitDate: now(), status: 'IN_CONSULT' });
}

// POST /api/admissions {patientId, visitId, siteId, wardId, bedId, diagnosis, dailyRate?, status}
async function admit(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  for (const field of ['patientId', 'bedId']) {
    if (text(body[field]) === '') throw new HttpError(400, 'VALIDATION', `${field} is required.`, { field });
  }
  // The ward office may admit before a diagnosis is written (it sends null); a text sent must say something.
  if (body.diagnosis !== undefined && body.diagnosis !== null
      && (typeof body.diagnosis !== 'string' || body.diagnosis.trim() === '')) {
    throw new HttpError(400, 'VALIDATION', 'An admitting diagnosis is required.', { field: 'diagnosis' });
  }
  const rate = money(body.dailyRate, 'dailyRate');
  return store.transaction(() => {
    expireHolds(store);
    const patient = patientById(store, text(body.patientId));
    if (!patient) throw new HttpError(400, 'VALIDATION', 'No such patient.', { field: 'patientId' });
    const visit = text(body.visitId) ? visitById(store, text(body.visitId)) : null;
    if (text(body.visitId) && !visit) throw new HttpError(400, 'VALIDATION', 'No such visit.', { field: 'visitId' });
    if (visit && visit.patientId && String(visit.patientId) !== String(patient.id)) {
      throw new HttpError(400, 'VALIDATION', 'The visit belongs to another patient.', { field: 'visitId' });
    }
    const bed = store.get('beds', '', text(body.bedId));
    if (!bed) throw new HttpError(400, 'VALIDATION', 'No such bed.', { field: 'bedId' });
    // The bed decides the ward; a request naming another ward is not filed under the wrong one.
    if (text(body.wardId) && text(body.wardId) !== text(bed.wardId)) {
      throw new HttpError(400, 'VALIDATION', 'The bed is not in the chosen ward.', { field: 'bedId' });
    }
    if (String(bed.status ?? '').toUpperCase() !== 'AVAILABLE') {
      throw new HttpError(409, 'BED_NOT_AVAILABLE', bed.bedNumber ? `Bed ${bed.bedNumber} is no longer available.` : 'The bed is no longer available.');
    }
    if (store.listAll('admissions').some((a) => String(a.patientId) === String(patient.id) && active(a))) {
      throw new HttpError(409, 'ALREADY_ADMITTED', 'This patient is already admitted.');
    }
    const ward = bed.wardId ? store.get('wards', '', String(bed.wardId)) : null;
    const siteId = bed.siteId ?? visit?.siteId ?? body.siteId ?? ctx.session.claims.siteId ?? null;
    const stay = visit ?? stayVisit(ctx, patient, siteId);
    const at = now();
    const admission = store.insert('admissions', '', {
      id: newId(),
      patientId: patient.id,
      patientName: `${patient.firstName ?? ''} ${patient.lastName ?? ''}`.trim(),
      patientCode: patient.patientCode ?? null,
      gender: patient.gender ?? null,
      visitId: stay.id,
      siteId,
      wardId: bed.wardId ?? null,
      wardName: ward?.name ?? null,
      bedId: bed.id,
      bedNumber: bed.bedNumber ?? null,
      bedLabel: bed.bedNumber ?? null,
      diagnosis: body.diagnosis ?? null,
      dailyRate: rate ?? (ward ? money(ward.dailyRate, 'dailyRate') : null),
      status: 'ADMITTED',
      admissionDate: at,
      doctorName: ctx.session.user.fullName ?? null,
      admittedByUserId: ctx.session.user.id ?? null,
      admittingDoctorId: text(body.admittingDoctorId) || (ctx.session.user.id ?? null),
      createdAt: at,
      updatedAt: at,
    });
    store.update('beds', '', { ...bed, status: 'OCCUPIED', patientId: patient.id, admissionId: admission.id, updatedAt: at });
    return { status: 201, body: admission };
  });
}

module.exports = {
  stayVisit,
  routes: [
    // The front desk admits as well as the clinicians.
    { method: 'POST', path: '/api/admissions', fields: { patientId: 'id', bedId: 'id', diagnosis: 'note', dailyRate: 'amount', visitId: 'id', wardId: 'id', admittingDoctorId: 'id', siteId: 'id', status: ['ADMITTED'] }, ids: { patientId: 'patients', visitId: 'visits', bedId: 'beds', wardId: 'wards' }, handler: admit, needs: { feature: ['inpatient', 'visits'] } },
  ],
};
