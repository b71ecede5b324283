'use strict';
// What other areas may ask of visits. Visits owns visits and their status, triage, doctor notes
// and diagnoses.

const { addVisit, STATUSES } = require('./records.cjs');
const { visitById, markDispensed, toggleIpdUrgent, markBilled, visitIdsOfPatient } = require('./lookup.cjs');
const { correctVisitRecord } = require('./record-corrections.cjs');
const { HttpError, FORBIDDEN } = require('../../http.cjs');
const { allowedSites } = require('../../site-access.cjs');
const { now, newId } = require('../../store.cjs');
const { rowsBetween, atSites } = require('../../period-rows.cjs');

// ---- For the reports: a period's visits and their clinical records ----------------------------------

// The visits made in [lo, hi) (ms) at `siteIds` (null: every site), oldest first.
function visitsBetween(store, lo, hi, siteIds) {
  return rowsBetween(store, 'visits', lo, hi).filter((v) => atSites(siteIds, v.siteId));
}

const VISIT_RECORDS = { triage: 'visits/triage-notes', notes: 'visits/doctor-notes', diagnoses: 'visits/diagnoses' };

// The triage notes, doctor notes or diagnoses (`kind`) written in [lo, hi) on visits of
// `siteIds`, oldest first, each as {record, visit}.
function visitRecordsBetween(store, kind, lo, hi, siteIds) {
  const visits = new Map();
  const visitOf = (id) => {
    if (!visits.has(id)) visits.set(id, store.get('visits', '', String(id ?? '')));
    return visits.get(id);
  };
  return rowsBetween(store, VISIT_RECORDS[kind], lo, hi, { anyParent: true })
    .map((record) => ({ record, visit: visitOf(record.visitId) }))
    .filter(({ visit }) => visit && atSites(siteIds, visit.siteId));
}

// Every visit by id, for lists that join their visit.
function visitsById(store) {
  return new Map(store.listAll('visits').map((v) => [v.id, v]));
}

// Moves a visit to `status` inside the caller's transaction, unless it is closed (a closed visit
// stays closed: orders written on it later do not reopen it). Answers the visit as it stands.
function moveStatus(store, visitId, status) {
  if (!STATUSES.includes(status)) throw new HttpError(500, 'INTERNAL', `Unknown visit status ${status}.`);
  const visit = visitById(store, visitId);
  if (!visit) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
  if (visit.status === 'CLOSED' || visit.status === status) return visit;
  return store.update('visits', '', { ...visit, status, updatedAt: now() });
}

// The visits of a site, in the order they were made.
function visitsOfSite(store, siteId) {
  return store.query('visits', '', { filters: [{ names: ['siteId'], values: [siteId] }] });
}

// Throws 403 unless the signed-in user works at the visit's site: a visit's records are read and
// written only by users of its site.
function requireVisitSite(ctx, visit) {
  if (visit.siteId && !allowedSites(ctx.app.store, ctx.session.user).some((s) => s.id === visit.siteId)) throw FORBIDDEN();
}

// A triage note or doctor note (`kind` as for visitRecordsBetween) a demo files on a visit as
// written then; kept when one of that id is there. Answers whether it was filed.
function seedVisitRecord(store, kind, record) {
  const collection = VISIT_RECORDS[kind];
  if (!store.get('visits', '', String(record.visitId)) || store.get(collection, String(record.visitId), record.id)) return false;
  store.insert(collection, String(record.visitId), record);
  return true;
}

// The central system's version of a visit's fields, kept here after a person chose it over this
// computer's (synchronisation); the id, site and patient stay. Answers the record, or null.
function takeCentralCopy(store, id, changes) {
  const visit = visitById(store, id);
  if (!visit) return null;
  const { patientId, siteId, ...rest } = changes;
  return store.update('visits', '', { ...visit, ...rest, updatedAt: now() });
}

module.exports = {
  seedVisitRecord, takeCentralCopy,
  addVisit, visitById, visitsById, visitsOfSite, moveStatus, requireVisitSite,
  markDispensed, toggleIpdUrgent, markBilled, visitIdsOfPatient, correctVisitRecord,
  visitsBetween, visitRecordsBetween,
};

// Pages for the data browser (`options` as the store's `page`; {rows, total} counted and cut in
// SQL): visits; diagnoses, which carry no site of their own
// and so are kept to the visits of `options.sites` (null: every site).
module.exports.visitPage = (store, options) => store.page('visits', '', options);
module.exports.diagnosisPage = (store, { sites, ...options }) => {
  if (!sites) return store.page('visits/diagnoses', null, options);
  const ids = store.query('visits', '', { sites }).filter((v) => v.siteId).map((v) => String(v.id));
  if (ids.length === 0) return { rows: [], total: 0 };
  return store.page('visits/diagnoses', null, { ...options, filters: [...(options.filters ?? []), { names: ['visitId'], values: ids }] });
};

// ---- For the data import: past visits, their notes and findings -----------------------------------

const IMPORTED_DIAGNOSES = 'visits/diagnoses';

// A past visit from an import file, closed as it is recorded (it joins no queue). Inside the
// caller's transaction. Answers the visit.
module.exports.addImportedVisit = (ctx, fields) => {
  const visit = addVisit(ctx, { ...fields, imported: true });
  return moveStatus(ctx.app.store, visit.id, 'CLOSED');
};

// The clinical notes an import gives a visit that had none.
module.exports.addImportedNotes = (store, visitId, notes) => {
  const visit = visitById(store, visitId);
  if (!visit) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
  return store.update('visits', '', { ...visit, clinicalNotes: notes, updatedAt: now() });
};

// The diagnoses an import wrote on the visit.
module.exports.importedFindingsOf = (store, visitId) => store.query(IMPORTED_DIAGNOSES, String(visitId), {}).filter((d) => d.imported === true);

// The visit's imported findings replaced by `findings` ({icdCode, description, notes, findingsType}):
// one diagnosis, primary unless the visit already has another primary one.
module.exports.replaceImportedFindings = (store, visitId, findings) => {
  const parent = String(visitId);
  const all = store.query(IMPORTED_DIAGNOSES, parent, {});
  for (const d of all.filter((r) => r.imported === true)) store.remove(IMPORTED_DIAGNOSES, parent, d.id);
  const at = now();
  const primaryTaken = all.some((d) => d.imported !== true && d.isPrimary === true);
  return store.insert(IMPORTED_DIAGNOSES, parent, {
    id: newId(), visitId: parent, icdCode: findings.icdCode || null, description: findings.description, notes: findings.notes ?? '',
    findingsType: findings.findingsType, isPrimary: !primaryTaken, imported: true, createdAt: at, updatedAt: at,
  });
};

// ---- For decision support: a visit's clinical record as its owner keeps it ------------------------

// The visit's triage notes (vital signs in `vitalsJson`), doctor notes and diagnoses, each in the
// order written.
module.exports.triageOfVisit = (store, visitId) => store.list(VISIT_RECORDS.triage, String(visitId));
module.exports.doctorNotesOfVisit = (store, visitId) => store.list(VISIT_RECORDS.notes, String(visitId));
module.exports.diagnosesOfVisit = (store, visitId) => store.list(VISIT_RECORDS.diagnoses, String(visitId));
