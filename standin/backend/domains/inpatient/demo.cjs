'use strict';
// Demo wards at the main site (the clinic has none), and one patient admitted
// thirty hours before the seed to the General Ward from a visit still in
// consultation, so its ward stay comes to two days. The visit and its invoice
// are billing's demo (bill-ward-v1). Fixed ids: a second run keeps what is there.

const WARDS = [
  ['demo-ward-general', 'General Ward', 45000],
  ['demo-ward-maternity', 'Maternity Ward', 50000],
  ['demo-ward-private', 'Private Ward', '120000'],
  ['demo-ward-paeds', 'Paediatric Ward', null],
];

function seedDemo({ store, at, sites: { main } }) {
  const put = (collection, record) => {
    if (store.get(collection, '', record.id)) return false;
    store.insert(collection, '', { ...record, createdAt: record.createdAt ?? at, updatedAt: at });
    return true;
  };
  let wards = 0;
  for (const [id, name, dailyRate] of WARDS) {
    const ward = { id, name, siteId: main.id, capacity: 20 };
    if (dailyRate !== null) ward.dailyRate = dailyRate;
    if (put('wards', ward)) wards += 1;
  }
  const admitted = new Date(Date.parse(at) - 30 * 3600_000).toISOString();
  put('admissions', {
    id: 'demo-adm-ward', patientId: 'bill-p003', visitId: 'bill-ward-v1', siteId: main.id, wardId: 'demo-ward-general',
    wardName: 'General Ward', bedNumber: '4', status: 'ADMITTED', admissionDate: admitted, doctorName: 'Dr. Ivan Tumusiime',
    diagnosis: 'Community-acquired pneumonia', createdAt: admitted,
  });
  return wards ? [`inpatient: ${wards} wards, one patient admitted 30 hours ago`] : [];
}

module.exports = { seedDemo };
