'use strict';
// Wards and beds of the main site, most beds free so a demo user can admit
// from a visit: one ward full (its beds show "No available beds"), one bed
// being cleaned, and one patient of today's queue already admitted, whose
// visit the queue marks as inpatient. Fixed ids: a second run keeps what is
// there.

const WARDS = [
  ['demo-ward-med', 'Medical Ward', 'GENERAL', 50000, ['M-01', 'M-02', 'M-03', 'M-04', 'M-05', 'M-06']],
  ['demo-ward-surg', 'Surgical Ward', 'SURGICAL', 60000, ['S-01', 'S-02', 'S-03', 'S-04']],
  ['demo-ward-mat', 'Maternity Ward', 'MATERNITY', 45000, ['MAT-01', 'MAT-02', 'MAT-03']],
  ['demo-ward-paed', 'Paediatric Ward', 'PAEDIATRIC', 40000, ['P-01', 'P-02', 'P-03', 'P-04']],
  ['demo-ward-pvt', 'Private Wing', 'PRIVATE', 150000, ['PV-01', 'PV-02']],
];
const OCCUPIED = new Set(['M-05', 'S-01', 'PV-01', 'PV-02']);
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
    put('wards', { id: wardId, name, wardType, dailyRate, siteId: site, bedCount: beds.length });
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
  return added ? [`Inpatient: ${WARDS.length} wards with ${WARDS.reduce((n, w) => n + w[4].length, 0)} beds at ${sites.main.name ?? 'the main site'}, one patient admitted.`] : [];
}

module.exports = { seedDemo };
