'use strict';
// Wards and beds of the main site (the clinic has none), most beds free so a
// demo user can admit from a visit: one ward full (its beds show "No available
// beds"), one bed being cleaned, one ward's rate stored as text and one ward
// without a rate. Two patients are admitted: one of today's queue, whose visit
// the queue marks as inpatient, and one admitted thirty hours before the seed
// from a visit still in consultation, so its ward stay comes to two days (the
// visit and its invoice are billing's demo, bill-ward-v1). Fixed ids: a second
// run keeps what is there.

const WARDS = [
  ['demo-ward-med', 'Medical Ward', 'GENERAL', 50000, ['M-01', 'M-02', 'M-03', 'M-04', 'M-05', 'M-06']],
  ['demo-ward-general', 'General Ward', 'GENERAL', 45000, ['G-01', 'G-02', 'G-03', 'G-04']],
  ['demo-ward-surg', 'Surgical Ward', 'SURGICAL', 60000, ['S-01', 'S-02', 'S-03', 'S-04']],
  ['demo-ward-mat', 'Maternity Ward', 'MATERNITY', 50000, ['MAT-01', 'MAT-02', 'MAT-03']],
  ['demo-ward-paed', 'Paediatric Ward', 'PAEDIATRIC', null, ['P-01', 'P-02', 'P-03', 'P-04']],
  ['demo-ward-pvt', 'Private Wing', 'PRIVATE', '150000', ['PV-01', 'PV-02']],
];
const OCCUPIED = new Set(['M-05', 'S-01', 'PV-01', 'PV-02', 'G-04']);
const CLEANING = new Set(['P-03']);
// The admitted patient of the visit queue's demo day (its visit in consultation).
const ADMITTED = { bed: 'M-02', visitId: 'demo-visit-8', patientId: 'demo-pat-8', diagnosis: 'Community-acquired pneumonia' };

function seedDemo({ store, at, sites, accounts }) {
  const site = sites.main.id;
  let added = 0;
  const put = (collection, record) => {
    if (store.get(collection, '', record.id)) return;
    store.insert(collection, '', { createdAt: at, updatedAt: at, ...record });
    added += 1;
  };
  for (const [wardId, name, wardType, dailyRate, beds] of WARDS) {
    put('wards', { id: wardId, name, wardType, ...(dailyRate === null ? {} : { dailyRate }), siteId: site, bedCount: beds.length });
    for (const bedNumber of beds) {
      const id = `demo-bed-${bedNumber.toLowerCase()}`;
      let status = 'AVAILABLE';
      if (OCCUPIED.has(bedNumber) || bedNumber === ADMITTED.bed) status = 'OCCUPIED';
      else if (CLEANING.has(bedNumber)) status = 'CLEANING';
      put('beds', { id, bedNumber, wardId, siteId: site, status,
        ...(bedNumber === ADMITTED.bed ? { patientId: ADMITTED.patientId, admissionId: 'demo-adm-ward-1' } : {}) });
    }
  }
  put('admissions', {
    id: 'demo-adm-ward-1', patientId: ADMITTED.patientId, visitId: ADMITTED.visitId, siteId: site,
    wardId: 'demo-ward-med', wardName: 'Medical Ward', bedId: `demo-bed-${ADMITTED.bed.toLowerCase()}`,
    bedNumber: ADMITTED.bed, bedLabel: ADMITTED.bed, diagnosis: ADMITTED.diagnosis, dailyRate: 50000, status: 'ADMITTED',
    admissionDate: new Date(Date.parse(at) - 40 * 60_000).toISOString(), doctorName: accounts.DOCTOR?.fullName ?? 'Doctor',
  });
  const stayed = new Date(Date.parse(at) - 30 * 3600_000).toISOString();
  put('admissions', {
    id: 'demo-adm-ward', patientId: 'bill-p003', visitId: 'bill-ward-v1', siteId: site, wardId: 'demo-ward-general',
    wardName: 'General Ward', bedId: 'demo-bed-g-04', bedNumber: 'G-04', bedLabel: 'G-04', status: 'ADMITTED',
    admissionDate: stayed, doctorName: 'Dr. Ivan Tumusiime', diagnosis: 'Community-acquired pneumonia', dailyRate: 45000,
    createdAt: stayed,
  });
  return added ? [`Inpatient: ${WARDS.length} wards with ${WARDS.reduce((n, w) => n + w[4].length, 0)} beds at ${sites.main.name ?? 'the main site'}, two patients admitted.`] : [];
}

module.exports = { seedDemo };
