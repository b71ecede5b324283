'use strict';
// Demo data of the front desk, for both sites: patients to book (when the
// patient register has seeded none), providers in set-up's departments, and today's
// appointments in every status (the REQUESTED ones came from outside).
// Fixed ids: a second run keeps what is there.

const { now } = require('../../store.cjs');
const { demoDepartments } = require('../orgsetup/api.cjs');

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
  // Set-up's departments: the providers, appointments and referrals below are filed under them.
  const departmentsBySite = demoDepartments(store, sites, stamp);
  for (const site of [sites.main, sites.other].filter(Boolean)) {
    const key = site === sites.main ? 'main' : 'other';
    const departments = departmentsBySite[key];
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
        departmentId: departments[dep].id,
        departmentName: departments[dep].name,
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
        departmentId: departments[dep].id,
        scheduledFor: todayAt(hour, minute),
        appointmentType: type,
        bookingType,
        notes,
        reason: status === 'REQUESTED' ? notes : null,
        status,
        // Remote consultations carry their fee: paid, or still required while only requested.
        ...(type !== 'IN_PERSON' ? { telemedPayment: { status: status === 'REQUESTED' ? 'REQUIRED' : 'PAID', requiredAmount: 30000, currency: 'UGX' } } : {}),
      }, stamp);
    });
  }
  // Referrals of each status; the last one a cross-site booking to the other site.
  const statuses = ['SENT', 'RECEIVED', 'SCHEDULED', 'ARRIVED', 'CLOSED', 'CANCELLED', 'SENT'];
  statuses.forEach((status, i) => {
    const crossSite = i === statuses.length - 1 && sites.other;
    added += put(store, 'referrals', {
      id: `demo-ref-${i + 1}`,
      organizationId: sites.main.organizationId ?? null,
      createdAtSiteId: sites.main.id,
      referredToSiteId: crossSite ? sites.other.id : sites.main.id,
      patientId: PATIENTS[i % PATIENTS.length][0],
      bookingType: ['SPECIALIST', 'XRAY', 'ULTRASOUND', 'CONSULTATION', 'LAB_TEST', 'DENTAL', 'CONSULTATION'][i],
      bookingNotes: i % 2 === 0 ? 'Referred from the morning clinic' : null,
      departmentId: crossSite ? null : departmentsBySite.main[['opd', 'paed', 'surg'][i % 3]].id,
      status,
      ...(status === 'SCHEDULED' ? { scheduledFor: todayAt(15, 0) } : {}),
    }, stamp);
  });
  // Visitor passes: two active today, one expired, one completed.
  const passes = [
    ['Joseph Namubiru', '0701111222', 'CM90011', 0, 'Spouse', 'Visit Patient', 0, 18, 'ACTIVE'],
    ['Agnes Mukasa', '', '', 1, 'Parent', 'Deliver Items', 0, 17, 'ACTIVE'],
    ['Brian Atim', '0702333444', 'CM90033', 2, 'Sibling', 'Visit Patient', -1, 18, 'ACTIVE'],
    ['Mary Ssali', '0703555666', '', 3, 'Friend', 'Accompany to Clinic', -1, 12, 'COMPLETED'],
  ];
  passes.forEach(([visitorName, visitorPhone, visitorNationalId, patient, relationship, purpose, day, hour, status], i) => {
    const until = new Date();
    until.setDate(until.getDate() + day);
    until.setHours(hour, 0, 0, 0);
    const from = new Date(until.getTime() - 9 * 3600 * 1000);
    added += put(store, 'visitor-passes', {
      id: `demo-pass-${i + 1}`, patientId: PATIENTS[patient][0], visitorName, visitorPhone, visitorNationalId, relationship,
      purpose, siteId: sites.main.id, validFrom: from.toISOString(), validUntil: until.toISOString(), status,
      issuer: { fullName: 'Rose Reception', role: 'RECEPTION' },
    }, stamp);
  });
  // Service-level trackers started at fixed offsets from the seed: breached,
  // warned and running ones (their minutes move on with the clock).
  const trackers = [
    ['Outpatients', 'VISIT', 'V-1001', 'Triage within 15 minutes', 15, 40],
    ['Outpatients', 'VISIT', 'V-1002', 'Doctor within 60 minutes', 60, 52],
    ['Outpatients', 'VISIT', 'V-1003', 'Doctor within 60 minutes', 60, 10],
    ['Laboratory', 'LAB_ORDER', 'L-2001', 'Results within 2 hours', 120, 130],
    ['Laboratory', 'LAB_ORDER', 'L-2002', 'Results within 2 hours', 120, 30],
    [null, 'PRESCRIPTION', 'RX-3001', 'Dispense within 30 minutes', 30, 5],
  ];
  trackers.forEach(([departmentId, entityType, entityId, ruleName, targetMinutes, minutesAgo], i) => {
    added += put(store, 'sla-trackers', {
      id: `demo-sla-${i + 1}`, siteId: sites.main.id, departmentId, entityType, entityId, ruleName, targetMinutes,
      startedAt: new Date(Date.now() - minutesAgo * 60000).toISOString(),
    }, stamp);
  });
  // Imaging services of the catalogue, for walk-in radiology requests.
  [['demo-svc-xray-chest', 'XR-CHEST', 'Chest X-ray', 35000], ['demo-svc-us-abdo', 'US-ABDO', 'Abdominal ultrasound', 40000]]
    .forEach(([id, serviceCode, name, price]) => {
      added += put(store, 'service-catalog', { id, serviceCode, name, price, category: 'Radiology', siteId: sites.main.id }, stamp);
    });
  // The equipment register of both sites, the main site's maintenance, shift
  // reports and equipment requests.
  const day = (offset) => {
    const d = new Date();
    d.setDate(d.getDate() + offset);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  };
  const equipment = [
    ['xray', 'X-ray machine', 'Mobilett Mira', 'XR-2019-0042', 'Radiology', 'X-ray room', 'OPERATIONAL'],
    ['us', 'Ultrasound scanner', 'Vivid T8', 'US-7731', 'Radiology', 'Scan room 2', 'OPERATIONAL'],
    ['analyser', 'Haematology analyser', 'XN-350', 'HA-11802', 'Laboratory', 'Main lab', 'UNDER_MAINTENANCE'],
    ['autoclave', 'Autoclave', 'Tuttnauer 3870', 'AC-5512', 'Theatre', 'Sterile services', 'OPERATIONAL'],
    ['monitor', 'Patient monitor', 'IntelliVue MX450', 'PM-3310', 'Wards', 'Ward B', 'OUT_OF_SERVICE'],
  ];
  for (const site of [sites.main, sites.other].filter(Boolean)) {
    const key = site === sites.main ? 'main' : 'other';
    equipment.forEach(([code, name, model, serialNumber, department, location, status]) => {
      added += put(store, 'equipment', {
        id: `demo-eq-${key}-${code}`, name, model, serialNumber: `${serialNumber}${key === 'other' ? '-B' : ''}`, department, location,
        status, notes: '', siteId: site.id,
      }, stamp);
    });
  }
  const maintenance = [
    ['1', 'xray', 'ROUTINE', 7, 'Quarterly', 'SCHEDULED', null],
    ['2', 'analyser', 'CALIBRATION', 0, 'Monthly', 'IN_PROGRESS', null],
    ['3', 'autoclave', 'REPAIR', -10, '', 'COMPLETED', -8],
  ];
  maintenance.forEach(([n, eq, maintenanceType, offset, frequency, status, doneOffset]) => {
    added += put(store, 'equipment-maintenance', {
      id: `demo-mnt-${n}`, equipmentId: `demo-eq-main-${eq}`, maintenanceType, scheduledDate: day(offset), frequency, notes: '',
      siteId: sites.main.id, status, ...(doneOffset !== null ? { completedDate: day(doneOffset) } : {}),
    }, stamp);
  });
  const reports = [
    ['1', -1, 'NIGHT', 'Quiet night; two admissions from casualty.'],
    ['2', 0, 'MORNING', 'Busy outpatients; X-ray queue cleared by 11:00.'],
  ];
  reports.forEach(([n, offset, shiftType, notes]) => {
    added += put(store, 'shift-reports', { id: `demo-shift-${n}`, shiftType, shiftDate: day(offset), reportData: [], notes, siteId: sites.main.id }, stamp);
  });
  const requests = [
    ['1', 'Patient monitor', 'REPAIR', 'HIGH', 'Ward B monitor shows no SpO2 reading.', 'PENDING'],
    ['2', 'Wheelchair', 'NEW', 'MEDIUM', 'Only one wheelchair for the outpatients.', 'PENDING'],
    ['3', 'Examination couch', 'REPLACEMENT', 'LOW', 'Torn cover in room 4.', 'APPROVED'],
    ['4', 'Nebuliser', 'NEW', 'LOW', 'A second one for the children\'s ward.', 'REJECTED'],
  ];
  requests.forEach(([n, equipmentName, requestType, priority, justification, status]) => {
    added += put(store, 'equipment-requests', {
      id: `demo-eqreq-${n}`, equipmentName, requestType, priority, justification, status, siteId: sites.main.id,
    }, stamp);
  });
  return added ? [`Front desk: ${added} demo records (appointments, referrals, visitor passes, trackers, equipment, providers, patients).`] : [];
}

module.exports = { seedDemo };
