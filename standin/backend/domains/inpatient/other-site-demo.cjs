'use strict';
// The clinic's ward: two beds, one of them taken by a patient admitted from the clinic's own
// emergency visit. Fixed ids: a second run keeps what is there.

const PATIENT = 'demo-patient-18';
const VISIT = `demo-visit-${PATIENT}-2`;

function seedDemo({ store, at, sites }) {
  const { other } = sites;
  const patient = store.get('patients', '', PATIENT);
  if (!other || !patient || !store.get('visits', '', VISIT) || store.get('wards', '', 'demo-ward-clinic')) return [];
  store.insert('wards', '', { id: 'demo-ward-clinic', name: 'Observation Ward', wardType: 'GENERAL', dailyRate: 30000,
    location: 'Clinic block', siteId: other.id, totalBeds: 2, createdAt: at, updatedAt: at });
  const admitted = new Date(Date.parse(at) - 5 * 3600_000).toISOString();
  store.insert('admissions', '', {
    id: 'demo-adm-clinic-1', patientId: patient.id, patientName: `${patient.firstName} ${patient.lastName}`,
    patientCode: patient.patientCode ?? null, gender: patient.sex ?? null, visitId: VISIT, siteId: other.id,
    wardId: 'demo-ward-clinic', wardName: 'Observation Ward', bedId: 'demo-bed-c-01', bedNumber: 'C-01', bedLabel: 'C-01',
    diagnosis: 'Dehydration', dailyRate: 30000, status: 'ADMITTED', admissionDate: admitted, doctorName: 'Dr. Okello',
    createdAt: admitted, updatedAt: at,
  });
  store.insert('beds', '', { id: 'demo-bed-c-01', bedNumber: 'C-01', wardId: 'demo-ward-clinic', siteId: other.id, status: 'OCCUPIED',
    patientId: patient.id, admissionId: 'demo-adm-clinic-1', createdAt: at, updatedAt: at });
  store.insert('beds', '', { id: 'demo-bed-c-02', bedNumber: 'C-02', wardId: 'demo-ward-clinic', siteId: other.id, status: 'AVAILABLE',
    createdAt: at, updatedAt: at });
  return [`Inpatient: a ward of 2 beds at ${other.name ?? 'the clinic'}, one patient admitted.`];
}

module.exports = { seedDemo };
