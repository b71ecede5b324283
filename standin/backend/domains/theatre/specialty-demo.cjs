'use strict';
// Demo specialty clinics and home visits: every service approved but one, priced dental
// treatments with charges waiting on today's visits, a pregnancy with its contacts, assessments,
// vaccinations, home-care visits in each status, patients' home-visit requests in every status (one
// asking for another time) and the facility's offer. The demo patients and visits are seeded after
// this area under these fixed ids; a second run keeps what is there.

const { SERVICES, DENTAL, PREGNANCIES, CONTACTS, RECORDS, DOSES, HOME_CARE, CODES, ANC_WEEKS } = require('./specialty.cjs');
const { REQUESTS, SETTINGS, LOCALITIES } = require('./home-visit-requests.cjs');
const orgsetup = require('../orgsetup/api.cjs');

function put(store, collection, record) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', record);
  return true;
}

function seedSpecialty({ store, at, main, accounts, day }) {
  const reviewer = 'Dr. Sarah Namutebi';
  for (const code of CODES) {
    put(store, SERVICES, { id: code, enabled: code !== 'SPECIALIST', reviewerName: reviewer, reason: 'Clinical governance minute 7/2026',
      changedBy: reviewer, changedAt: at, createdAt: at, updatedAt: at });
  }
  const dental = [['demo-svc-dental-filling', 'DENT-FIL', 'Dental filling (composite)', 60000], ['demo-svc-dental-extraction', 'DENT-EXT', 'Tooth extraction', 40000],
    ['demo-svc-dental-scaling', 'DENT-SCL', 'Scaling and polishing', 35000], ['demo-svc-dental-rct', 'DENT-RCT', 'Root canal treatment', 250000]];
  for (const [id, serviceCode, name, price] of dental) {
    orgsetup.ensureService(store, { id, serviceCode, name, price, category: 'Dental', siteId: main.id, createdAt: at, updatedAt: at });
  }
  const dentist = accounts?.DENTIST?.fullName ?? 'Dentist';
  const ago = (minutes) => new Date(Date.parse(at) - minutes * 60000).toISOString();
  const entry = (id, patient, tooth, finding, planStatus, procedureName, service, visit, chargeStatus, minutes) => ({
    id, patientId: `demo-pat-${patient}`, siteId: main.id, tooth, finding, planStatus, procedureName, serviceCatalogId: service, visitId: visit,
    chargeStatus, recordedBy: dentist, createdAt: ago(minutes), updatedAt: ago(minutes),
    ...(planStatus === 'COMPLETED' ? { completedAt: ago(minutes - 5) } : {}),
    ...(chargeStatus === 'REQUESTED' ? { chargeRequestedAt: ago(minutes - 10) } : {}),
  });
  // Ruth (demo-pat-7, today's visit 7): a completed filling whose charge is not yet requested.
  // Brian and Florence (visits 10 and 9 of today): charges waiting for the cashier.
  const entries = [
    entry('demo-dent-1', 7, '16', 'CARIES', 'COMPLETED', 'Composite filling', 'demo-svc-dental-filling', 'demo-visit-7', 'NONE', 40),
    entry('demo-dent-2', 7, '26', 'CARIES', 'PLANNED', 'Composite filling', 'demo-svc-dental-filling', 'demo-visit-7', 'NONE', 38),
    entry('demo-dent-3', 7, '38', 'IMPACTED', 'FINDING', null, null, null, 'NONE', 36),
    entry('demo-dent-4', 10, '46', 'FRACTURED', 'COMPLETED', 'Extraction', 'demo-svc-dental-extraction', 'demo-visit-10', 'REQUESTED', 120),
    entry('demo-dent-5', 9, '11', 'OTHER', 'COMPLETED', 'Scaling and polishing', 'demo-svc-dental-scaling', 'demo-visit-9', 'REQUESTED', 100),
  ];
  let added = 0;
  for (const e of entries) added += put(store, DENTAL, e);

  // Esther (demo-pat-5): 20 weeks pregnant, two contacts held, the rest to come.
  const lmp = day(-140, 0).slice(0, 10);
  const addDays = (d, n) => new Date(Date.parse(`${d}T00:00:00Z`) + n * 86400000).toISOString().slice(0, 10);
  if (put(store, PREGNANCIES, { id: 'demo-preg-1', patientId: 'demo-pat-5', siteId: main.id, lmp, edd: addDays(lmp, 280), status: 'ACTIVE',
    createdAt: day(-60, 9), updatedAt: day(-60, 9) })) {
    ANC_WEEKS.forEach((w, i) => put(store, CONTACTS, { id: `demo-anc-${i + 1}`, pregnancyId: 'demo-preg-1', patientId: 'demo-pat-5', siteId: main.id,
      visitType: 'ANTENATAL', contactNumber: i + 1, scheduledFor: addDays(lmp, w * 7), status: i < 2 ? 'ATTENDED' : 'SCHEDULED',
      referralAdvised: i === 1, ...(i < 2 ? { findings: { systolic: i === 1 ? 142 : 118, diastolic: i === 1 ? 92 : 74 } } : {}),
      createdAt: day(-60, 9), updatedAt: day(-60, 9) }));
  }

  put(store, RECORDS, { id: 'demo-rec-1', patientId: 'demo-pat-1', siteId: main.id, specialty: 'MENTAL_ZEZAZO', templateKey: 'phq4',
    data: { q1: '1 Several days', q2: '1 Several days', q3: '0 Not at all', q4: '1 Several days' }, status: 'FINAL',
    flags: ['PHQ-4 score 3: mild distress; review at the next visit.'], riskLevel: 'MODERATE', recordedBy: 'Dr. Demo', createdAt: day(-30, 10), updatedAt: day(-30, 10) });
  put(store, RECORDS, { id: 'demo-rec-2', patientId: 'demo-pat-4', siteId: main.id, specialty: 'EYE', templateKey: 'eye-exam',
    data: { vaRight: '6/9', vaLeft: '6/12', iop: '24' }, status: 'FINAL', flags: ['Intra-ocular pressure 24 mmHg: refer for glaucoma assessment.'],
    riskLevel: 'MODERATE', recordedBy: 'Dr. Demo', createdAt: day(-12, 11), updatedAt: day(-12, 11) });

  // Aisha (demo-pat-3, born 2019): her first doses given, the rest overdue.
  for (const [id, code, dose] of [['demo-dose-1', 'BCG', 1], ['demo-dose-2', 'OPV', 1], ['demo-dose-3', 'OPV', 2], ['demo-dose-4', 'DPT', 1]]) {
    put(store, DOSES, { id, patientId: 'demo-pat-3', siteId: main.id, vaccineCode: code, dose, batchNumber: `B-${id.slice(-1)}2019`,
      administeredOn: '2019-11-05', status: 'GIVEN', givenBy: 'Nurse Demo', createdAt: at, updatedAt: at });
  }

  const nurse = accounts?.NURSE;
  const home = (id, patient, name, when, address, status, extra = {}) => ({ id, patientId: patient, patientName: name, siteId: main.id, scheduledFor: when,
    address, reason: 'Post-discharge review', assignedUserId: nurse?.id ?? null, assignedName: nurse?.fullName ?? null, requestId: null, status,
    createdAt: at, updatedAt: at, ...extra });
  const visits = [
    home('demo-home-1', 'demo-pat-4', 'Moses Kato', day(1, 7), 'Plot 14, Ntinda Road, Nakawa', 'SCHEDULED'),
    home('demo-home-2', 'demo-pat-8', 'Samuel Byaruhanga', day(0, 6), 'Kisaasi, off Kyebando Road', 'EN_ROUTE'),
    home('demo-home-3', 'demo-pat-7', 'Ruth Nalubega', day(0, 5), 'Muyenga, Tank Hill Road', 'ARRIVED'),
    home('demo-home-4', 'demo-pat-1', 'Grace Nakato', day(-3, 8), 'Kansanga, Ggaba Road', 'COMPLETED',
      { documentation: { vitals: 'BP 124/78, afebrile', findings: 'Wound healing well', careGiven: 'Dressing changed', followUp: 'Review in one week' } }),
    home('demo-home-5', 'demo-pat-2', 'John Mugisha', day(-1, 9), 'Bukoto, Kira Road', 'CANCELLED', { cancelReason: 'Patient admitted elsewhere' }),
  ];
  for (const v of visits) added += put(store, HOME_CARE, v);

  put(store, SETTINGS, { id: 'org', accepting: true, localities: ['kampala-central', 'nakawa', 'makindye'], services: ['NURSING_CARE', 'WOUND_CARE', 'ELDERLY_REVIEW'],
    fees: { NURSING_CARE: 50000, WOUND_CARE: 30000, ELDERLY_REVIEW: 45000, PHYSIO_HOME: 60000 }, weekdays: [1, 2, 3, 4, 5, 6], available24x7: false,
    windowStart: '08:00', windowEnd: '18:00', maxPerDay: 6, publicNote: 'We call to confirm before every visit.', createdAt: at, updatedAt: at });
  const request = (n, status, service, locality, first, last, extra = {}) => ({
    id: `demo-hvr-${n}`, reference: `HV-${String(2400 + n)}`, status, serviceCode: service, siteId: main.id,
    locality: LOCALITIES.find((l) => l.slug === locality)?.name ?? locality,
    preferredDate: day(n % 3, 0).slice(0, 10), preferredWindow: ['MORNING', 'AFTERNOON', 'EVENING'][n % 3],
    patient: { firstName: first, lastName: last, phone: `+2567720${String(10000 + n * 137).slice(-5)}`, address: `House ${n * 7}, ${LOCALITIES.find((l) => l.slug === locality)?.name ?? locality}`,
      dateOfBirth: `19${60 + n * 3}-0${(n % 9) + 1}-1${n % 9}` },
    reason: 'Needs help after a hospital stay', feeQuotedUgx: { NURSING_CARE: 50000, WOUND_CARE: 30000, ELDERLY_REVIEW: 45000 }[service] ?? null,
    paymentState: 'NOT_COLLECTED', detailsReleased: false, history: [{ at: day(-n, 7), type: 'REQUESTED', by: null }],
    createdAt: day(-n, 7), updatedAt: day(-n, 7), ...extra });
  const accepted = (n, visitId, when, extra = {}) => ({ status: 'ACCEPTED', scheduledFor: when, visitId, assignedUserId: nurse?.id ?? null,
    assignedName: nurse?.fullName ?? null, detailsReleased: true, ...extra });
  const requests = [
    request(1, 'REQUESTED', 'NURSING_CARE', 'nakawa', 'Harriet', 'Namusoke'),
    request(2, 'REQUESTED', 'WOUND_CARE', 'kampala-central', 'Peter', 'Ssemakula'),
    request(3, 'ACCEPTED', 'ELDERLY_REVIEW', 'makindye', 'Joyce', 'Atim', accepted(3, 'demo-home-r3', day(2, 8),
      { rescheduleRequestedFor: day(3, 12), rescheduleNote: 'My daughter can only be home on Thursday.' })),
    request(4, 'ACCEPTED', 'WOUND_CARE', 'nakawa', 'Daniel', 'Okello', accepted(4, 'demo-home-r4', day(1, 9))),
    request(5, 'COMPLETED', 'NURSING_CARE', 'kampala-central', 'Sarah', 'Nansubuga', accepted(5, 'demo-home-r5', day(-2, 9),
      { status: 'COMPLETED', outcome: 'Catheter changed; family taught care', paymentState: 'COLLECTED', paymentNote: 'Cash at the door' })),
    request(6, 'DECLINED', 'WOUND_CARE', 'makindye', 'Tom', 'Kiggundu', { declineReason: 'Outside our hours on that day' }),
    request(7, 'CANCELLED', 'ELDERLY_REVIEW', 'nakawa', 'Mercy', 'Adong', { cancelReason: 'Patient travelled upcountry' }),
    request(8, 'EXPIRED', 'NURSING_CARE', 'makindye', 'Henry', 'Mutebi'),
    request(9, 'MISSED', 'WOUND_CARE', 'kampala-central', 'Agnes', 'Nabirye'),
  ];
  for (const r of requests) {
    if (!put(store, REQUESTS, r)) continue;
    added++;
    if (r.visitId) {
      const p = r.patient;
      put(store, HOME_CARE, { id: r.visitId, patientId: null, patientName: `${p.firstName} ${p.lastName}`, siteId: main.id, scheduledFor: r.scheduledFor,
        address: p.address, reason: 'Home visit request', assignedUserId: r.assignedUserId, assignedName: r.assignedName,
        requestId: r.id, status: r.status === 'COMPLETED' ? 'COMPLETED' : 'SCHEDULED', createdAt: r.createdAt, updatedAt: r.createdAt });
    }
  }
  return added;
}

module.exports = { seedSpecialty };
