'use strict';
// The clinic's minor theatre and its procedure, a physiotherapy referral and a body in its
// mortuary. Fixed ids: a second run keeps what is there.

const PATIENT = 'demo-patient-33';

function seedDemo({ store, at, sites }) {
  const { other } = sites;
  if (!other || !store.get('patients', '', PATIENT) || store.get('theatre-rooms', '', 'demo-theatre-clinic')) return [];
  const stamp = { createdAt: at, updatedAt: at, created_at: at };
  store.insert('theatre-rooms', '', { id: 'demo-theatre-clinic', name: 'Minor Theatre', site_id: other.id, is_active: true, ...stamp });
  store.insert('theatre-procedures', '', { id: 'demo-proc-clinic', name: 'Incision and drainage', code: 'ID', short_name: 'I&D',
    price: 80000, site_id: other.id, is_active: true, standard_duration_minutes: 30, ...stamp });
  store.insert('physio-referrals', '', { id: 'demo-physio-clinic', patientId: PATIENT, visitId: null, siteId: other.id,
    diagnosis: 'Frozen shoulder', treatmentGoal: 'Full range of movement', status: 'PENDING', referredByName: 'Dr. Okello', ...stamp });
  store.insert('mortuary-admissions', '', { id: 'demo-body-clinic', referenceNo: 'MORT-C-0001', status: 'ADMITTED', siteId: other.id,
    patientId: null, patientName: 'Unknown adult female', age: null, gender: 'FEMALE', timeOfDeath: at,
    causeOfDeathProvisional: 'Unknown', nextOfKinName: '', nextOfKinPhone: '', nextOfKinPhone2: '', notes: '', pmRequest: null,
    release: null, ...stamp });
  return [];
}

module.exports = { seedDemo };
