'use strict';
// What other areas may ask of the patient register. It owns patients, HIV status and enrolments.

const { addPatient } = require('./register.cjs');

// The patient record with this id, or null.
function patientById(store, id) {
  if (id === undefined || id === null || id === '') return null;
  return store.get('patients', '', String(id));
}

// The patient as lists in other areas name them: id, first and last name; null when unknown.
function patientName(store, id) {
  const p = patientById(store, id);
  return p ? { id: p.id, firstName: p.firstName ?? '', lastName: p.lastName ?? '' } : null;
}

// An HIV enrolment a demo files as it stands (its regimens, results and status in the record),
// for a registered patient; kept when one of that id is there. Answers whether it was filed.
function seedHivEnrollment(store, record) {
  if (store.get('hiv-enrollments', '', record.id) || !patientById(store, record.patientId)) return false;
  store.insert('hiv-enrollments', '', record);
  return true;
}

// The central system's version of a patient's fields, kept here after a person chose it over this
// computer's (synchronisation); the id, number and site stay. Answers the record, or null.
function takeCentralCopy(store, id, changes) {
  const p = patientById(store, id);
  if (!p) return null;
  return store.update('patients', '', { ...p, ...changes, id: p.id, siteId: p.siteId, patientCode: p.patientCode,
    patientNumber: p.patientNumber, createdAt: p.createdAt, updatedAt: new Date().toISOString() });
}

module.exports = { addPatient, patientById, patientName, seedHivEnrollment, takeCentralCopy };

// A page of the register for the data browser: `options` as the store's `page` ({sites, texts,
// limit, offset}); {rows, total}, counted and cut in SQL.
module.exports.patientPage = (store, options) => store.page('patients', '', options);

// The data import's update of a patient it matched (register.cjs).
module.exports.updateImportedPatient = require('./register.cjs').updateImportedPatient;

// The number of patients registered at these sites (the platform console's hospital counts), in SQL.
module.exports.patientCountAt = (store, siteIds) => {
  if (siteIds.length === 0) return 0;
  const { SITE } = require('../../store.cjs');
  return store.db.prepare(`SELECT COUNT(*) AS n FROM records WHERE collection = 'patients' AND parent_id = ''
    AND ${SITE} IN (${siteIds.map(() => '?').join(', ')})`).get(...siteIds.map(String)).n;
};

// The patients at these sites who may be the person named (`firstName`, `lastName`, `dob` as
// "YYYY-MM-DD", each optional), best first: both names and the birth date alike, then both names,
// then one name and the birth date. Names compare without case or surrounding blanks; at most 20.
module.exports.matchCandidates = (store, { firstName, lastName, dob }, siteIds) => {
  const fold = (v) => (typeof v === 'string' ? v.trim().toLowerCase() : '');
  const first = fold(firstName);
  const last = fold(lastName);
  const born = typeof dob === 'string' ? dob.slice(0, 10) : '';
  if (!last && !born) return [];
  const { SITE } = require('../../store.cjs');
  const where = ["collection = 'patients'", "parent_id = ''",
    "(lower(trim(coalesce(data ->> '$.lastName', ''))) = ? OR substr(coalesce(data ->> '$.dob', data ->> '$.dateOfBirth', ''), 1, 10) = ?)"];
  const args = [last || '\u0000', born || '\u0000'];
  if (siteIds) {
    if (siteIds.length === 0) return [];
    where.push(`${SITE} IN (${siteIds.map(() => '?').join(', ')})`);
    args.push(...siteIds.map(String));
  }
  const rows = store.db.prepare(`SELECT data FROM records WHERE ${where.join(' AND ')} ORDER BY seq LIMIT 500`).all(...args).map((r) => JSON.parse(r.data));
  const score = (p) => {
    const sameFirst = first && fold(p.firstName) === first;
    const sameLast = last && fold(p.lastName) === last;
    const sameBorn = born && String(p.dob ?? p.dateOfBirth ?? '').slice(0, 10) === born;
    if (sameFirst && sameLast && sameBorn) return 3;
    if (sameFirst && sameLast) return 2;
    if ((sameFirst || sameLast) && sameBorn) return 1;
    return 0;
  };
  return rows.map((p) => ({ p, s: score(p) })).filter((x) => x.s > 0).sort((a, b) => b.s - a.s).slice(0, 20).map((x) => x.p);
};
