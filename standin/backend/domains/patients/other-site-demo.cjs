'use strict';
// HIV care at the clinic: one of its patients enrolled there. Fixed id: a second run keeps it.

const PATIENT = 'demo-patient-27';

function seedDemo({ store, at, sites }) {
  const { other } = sites;
  if (!other || !store.get('patients', '', PATIENT) || store.get('hiv-enrollments', '', 'demo-hiv-clinic')) return [];
  store.insert('hiv-enrollments', '', {
    id: 'demo-hiv-clinic', patientId: PATIENT, siteId: other.id, artNumber: 'ART-2210', enrollmentDate: '2025-03-03',
    hivDiagnosisDate: '2025-02-20', whoStage: 1, entryPoint: 'VCT', tbCoinfection: false, status: 'ACTIVE',
    regimens: [{ regimenName: 'TDF/3TC/DTG', regimenLine: 'First', startDate: '2025-03-03', endDate: null }],
    cd4: [], vl: [], adherence: [], ois: [], createdAt: at, updatedAt: at,
  });
  return [];
}

module.exports = { seedDemo };
