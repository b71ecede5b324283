'use strict';
// Demo data of the front desk, for both sites: patients to book (when the
// patient register has seeded none), providers and departments, and today's
// appointments in every status (the REQUESTED ones came from outside).
// Fixed ids: a second run keeps what is there.

const { now } = require('../../store.cjs');

function put(store, collection, record, at) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', { ...record, createdAt: at, updatedAt: at });
  return true;
}

const PATIENTS = [
  ['demo-pt-1', 'Grace', 'Namubiru', 'PT-0001', '0772100201'],
  ['demo-pt-2', 'John', 'Mukasa', 'PT-0002', '0772100202'],
  ['demo-pt-3', 'Sarah', 'Atim', 'PT-0003', null],
  ['demo-pt-4', 'Peter', 'Ssali', 'PT-0004', '0772100204'],
  ['demo-pt-5', 'Ruth', 'Akello', 'PT-0005', '0772100205'],
  ['demo-pt-6', 'Moses', 'Okello', 'PT-0006', '0772100206'],
  ['demo-pt-7', 'Esther', 'Nabirye', 'PT-0007', '0772100207'],
];

// Today at hh:mm local time, as an instant.
function todayAt(hour, minute) {
  const d = new Date();
  d.setHours(hour, minute, 0, 0);
  return d.toISOString();
}

function seedDemo({ store, at, sites }) {
  const stamp = at ?? now();
  let added = 0;
  for (const [id, firstName, lastName, patientCode, phone] of PATIENTS) {
    added += put(store, 'patients', {
      id, firstName, lastName, patientCode, patientNumber: patientCode, phone, siteId: sites.main.id,
    }, stamp);
  }
  for (const site of [sites.main, sites.other].filter(Boolean)) {
    const key = site === sites.main ? 'main' : 'other';
    const departments = [['opd', 'Outpatients'], ['paed', 'Paediatrics'], ['surg', 'Surgery']];
    for (const [code, name] of departments) {
      added += put(store, 'departments', { id: `demo-dep-${key}-${code}`, name, siteId: site.id, isActive: true }, stamp);
    }
    const providers = [
      ['okello', 'Dr Samuel Okello', 'General Medicine', 'opd'],
      ['achieng', 'Dr Mary Achieng', 'Paediatrics', 'paed'],
      ['kato', null, 'Surgery', 'surg'],
    ];
    for (const [code, displayName, specialtyName, dep] of providers) {
      added += put(store, 'providers', {
        id: `demo-prov-${key}-${code}`,
        displayName,
        user: { fullName: code === 'kato' ? 'Dr Joseph Kato' : displayName },
        specialtyName,
        departmentId: `demo-dep-${key}-${dep}`,
        departmentName: departments.find(([c]) => c === dep)[1],
        siteId: site.id,
      }, stamp);
    }
    const appointments = [
      ['PENDING', 0, 8, 30, 'IN_PERSON', 'BOOKED', 'okello', 'Blood pressure review'],
      ['PENDING', 1, 9, 30, 'VIDEO', 'BOOKED', 'achieng', null],
      ['PENDING', 6, 11, 0, 'IN_PERSON', 'WALK_IN', null, null],
      ['CONFIRMED', 2, 10, 0, 'IN_PERSON', 'BOOKED', 'kato', 'Pre-operative check'],
      ['ARRIVED', 3, 8, 0, 'IN_PERSON', 'BOOKED', 'okello', null],
      ['COMPLETED', 4, 7, 30, 'AUDIO', 'BOOKED', 'achieng', 'Lab results discussed'],
      ['CANCELLED', 5, 12, 0, 'IN_PERSON', 'BOOKED', 'okello', null],
      ['NO_SHOW', 1, 7, 0, 'IN_PERSON', 'BOOKED', 'kato', null],
      ['REQUESTED', 2, 14, 0, 'VIDEO', 'ONLINE', 'achieng', 'Rash on both arms'],
      ['REQUESTED', 6, 15, 30, 'IN_PERSON', 'ONLINE', null, 'Knee pain'],
    ];
    appointments.forEach(([status, patient, hour, minute, type, bookingType, prov, notes], i) => {
      const provider = prov ? `demo-prov-${key}-${prov}` : null;
      const dep = prov ? providers.find(([c]) => c === prov)[3] : 'opd';
      added += put(store, 'appointments', {
        id: `demo-appt-${key}-${i + 1}`,
        patientId: PATIENTS[patient][0],
        siteId: site.id,
        providerId: provider,
        departmentId: `demo-dep-${key}-${dep}`,
        scheduledFor: todayAt(hour, minute),
        appointmentType: type,
        bookingType,
        notes,
        reason: status === 'REQUESTED' ? notes : null,
        status,
        ...(type !== 'IN_PERSON' ? { telemedPayment: { status: status === 'REQUESTED' ? 'PENDING' : 'PAID' } } : {}),
      }, stamp);
    });
  }
  return added ? [`Front desk: ${added} demo records (appointments, providers, departments, patients).`] : [];
}

module.exports = { seedDemo };
