'use strict';
// Demo data of the network bookings: a week of online bookings at the main hospital in every
// status (NW-BK-20431 checked in with today's network visit, one checked in whose visit was never
// linked, one accepted three hours ago and not checked in, requests whose patient is on the
// register, one completed yesterday), and one at the second site. Fixed ids: a second run keeps
// what is there. The patients come from the visits' and the register's demos (seeded later in the
// same run).

const { demoDepartments } = require('../orgsetup/api.cjs');

const HOUR = 3_600_000;

function put(store, collection, record, at) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', { ...record, createdAt: record.createdAt ?? at, updatedAt: record.updatedAt ?? at });
  return true;
}

// [n, reference, status, hours from now, requester [first, last, birth, phone, claimed id], practitioner, reason, more]
const BOOKINGS = [
  [1, 'NW-BK-20431', 'CHECKED_IN', -3, ['Esther', 'Achieng', '1996-04-08', '+256774001122', 'VP-10431'], 'Dr. Mary Achieng', 'Fever and headache for three days',
    { hospitalPatientId: 'demo-pat-5', associationBasis: 'EXISTING_RECORD', identityMatch: 'CONFIRMED', visitId: 'demo-visit-network-1' }],
  [2, 'NW-BK-20432', 'CHECKED_IN', -5, ['John', 'Mugisha', '1984-02-03', '+256701223344', null], 'Dr. Joseph Kato', 'Review of a healing wound',
    { hospitalPatientId: 'demo-pat-2', associationBasis: 'EXISTING_RECORD' }],
  [3, 'NW-BK-20433', 'ACCEPTED', -3, ['Ruth', 'Nalubega', '1979-07-25', '+256706334455', null], 'Dr. Aisha Nankya', 'Antenatal booking visit',
    { hospitalPatientId: 'demo-pat-7', associationBasis: 'EXISTING_RECORD' }],
  [4, 'NW-BK-20434', 'ACCEPTED', 2, ['Amina', 'Atim', '1961-02-15', '+256772555010', 'VP-20434'], 'Dr. Mary Achieng', 'Child immunisation advice', {}],
  [5, 'NW-BK-20435', 'REQUESTED', 20, ['Grace', 'Okello', '1960-01-15', '+256770000000', null], 'Dr. Joseph Kato', 'Knee pain when walking', {}],
  [6, 'NW-BK-20436', 'REQUESTED', 44, ['Joan', 'Kyomuhendo', '1990-09-12', '+256782404040', null], 'Dr. Aisha Nankya', 'Family planning consultation', {}],
  [7, 'NW-BK-20437', 'ACCEPTED', 26, ['Moses', 'Kato', '1958-11-30', '+256752889900', null], 'Dr. Joseph Kato', 'Blood pressure review',
    { hospitalPatientId: 'demo-pat-4', associationBasis: 'EXISTING_RECORD', rescheduled: 1 }],
  [8, 'NW-BK-20438', 'REQUESTED', 6, ['Patrick', 'Okot', '1975-05-02', '+256703909090', null], 'Dr. Mary Achieng', 'Chest pain since this morning', { emergency: true }],
  [9, 'NW-BK-20439', 'CANCELLED', -24, ['Brian', 'Tumusiime', '1993-10-09', '+256756121314', null], 'Dr. Joseph Kato', 'Sports injury',
    { cancelledBy: 'PATIENT', cancelReason: 'Feeling better.' }],
  [10, 'NW-BK-20440', 'NO_SHOW', -48, ['Samuel', 'Byaruhanga', '1967-12-02', '+256772667788', null], 'Dr. Aisha Nankya', 'Diabetes follow-up',
    { hospitalPatientId: 'demo-pat-8', associationBasis: 'EXISTING_RECORD' }],
  [11, 'NW-BK-20441', 'CHECKED_IN', -26, ['Florence', 'Auma', '2001-03-14', '+256783990011', null], 'Dr. Mary Achieng', 'Skin rash',
    { hospitalPatientId: 'demo-pat-9', associationBasis: 'EXISTING_RECORD', visitId: 'demo-visit-network-2' }],
];

function seedBookings({ store, at, sites, accounts }) {
  const org = sites.main.organizationId ? String(sites.main.organizationId) : null;
  if (!org) return null;
  const nowMs = Date.parse(at);
  const when = (hours) => new Date(nowMs + hours * HOUR).toISOString();
  let added = 0;
  // Yesterday's network visit, closed: its booking reads as completed.
  const yesterday = when(-26);
  if (put(store, 'visits', {
    id: 'demo-visit-network-2', visitCode: `VIS-${yesterday.slice(0, 10).replaceAll('-', '')}-951`, patientId: 'demo-pat-9', siteId: sites.main.id,
    organizationId: org, status: 'CLOSED', visitType: 'OPD', category: 'Consultation', origin: 'VELTORA_NETWORK',
    departmentId: demoDepartments(store, sites, at).main.opd.id, visitDate: yesterday.slice(0, 10), visitPriority: 'NORMAL',
    toSeeDoctorName: accounts?.DOCTOR?.fullName ?? 'Doctor', billMode: 'CASH', coPayPercent: 0,
    closedAt: when(-24), createdAt: yesterday, updatedAt: when(-24),
  }, at)) added++;
  const book = (n, reference, status, hours, [firstName, lastName, dateOfBirth, phone, claimed], practitionerName, reason, more, siteId = sites.main.id) => {
    const { rescheduled = 0, ...extra } = more;
    const created = when(Math.min(hours, 0) - 72);
    const history = [{ at: created, type: 'REQUESTED', byName: `${firstName} ${lastName}`, byRole: 'PATIENT' }];
    if (status !== 'REQUESTED' && !(status === 'CANCELLED' && !extra.hospitalPatientId)) history.push({ at: when(Math.min(hours, 0) - 48), type: 'ACCEPTED', to: 'ACCEPTED', byName: 'Reception' });
    if (extra.hospitalPatientId) history.push({ at: when(Math.min(hours, 0) - 24), type: 'PATIENT_MATCHED', patientId: extra.hospitalPatientId, byName: 'Reception' });
    for (let i = 0; i < rescheduled; i++) history.push({ at: when(-30), type: 'RESCHEDULED', to: when(hours), byName: 'Reception' });
    if (status === 'CHECKED_IN') history.push({ at: when(hours), type: 'CHECKED_IN', to: 'CHECKED_IN', ...(extra.visitId ? { visitId: extra.visitId } : {}), byName: 'Reception' });
    if (status === 'CANCELLED') history.push({ at: when(hours - 10), type: 'CANCELLED', to: 'CANCELLED', byName: `${firstName} ${lastName}`, byRole: 'PATIENT' });
    if (status === 'NO_SHOW') history.push({ at: when(hours + 3), type: 'NO_SHOW', to: 'NO_SHOW', byName: 'Reception' });
    if (put(store, 'network-bookings', {
      id: `demo-nbk-${n}`, organizationId: String(store.get('sites', '', siteId)?.organizationId ?? org), siteId, reference, status, scheduledFor: when(hours), rescheduleCount: rescheduled,
      requester: { firstName, lastName, dateOfBirth, phone, ...(claimed ? { claimedVeltoraPatientId: claimed } : {}) }, practitionerName, reason,
      emergency: false, ...extra, ...(status === 'CANCELLED' ? { cancelledAt: when(hours - 10) } : {}), history, createdAt: created, updatedAt: history.at(-1).at,
    }, at)) added++;
  };
  for (const row of BOOKINGS) book(...row);
  if (sites.other) {
    book(12, 'NW-BK-20442', 'REQUESTED', 30, ['Rose', 'Akiror', '1985-06-20', '+256774121212', null], 'Dr. Brian Wafula', 'General check-up', {}, sites.other.id);
  }
  return added ? `Network bookings: ${BOOKINGS.length} this week at the main hospital in every status (NW-BK-20431 checked in with today's network `
    + 'visit, NW-BK-20432 checked in without a visit, NW-BK-20433 accepted three hours ago, NW-BK-20434 and NW-BK-20435 with a patient on the register).' : null;
}

module.exports = { seedBookings };
