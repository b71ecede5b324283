'use strict';
// Demo theatre: two rooms and an inactive one at the main site, a priced catalogue (one procedure
// for every site), approved safety settings with thresholds 8 and 9, and bookings in every status
// over a month, one with its phases and a score, one with consumables. Fixed ids: a second run
// keeps what is there.

const { ROOMS, PROCS, BOOKINGS, CONSUMABLES, SETTINGS, wordingFrom } = require('./theatre.cjs');
const { REFERRALS, SESSIONS, TARIFF } = require('./physio.cjs');
const { ADMISSIONS } = require('./mortuary.cjs');
const { seedSpecialty } = require('./specialty-demo.cjs');

const DEFAULT = {
  SIGN_IN: ['Patient identity confirmed', 'Site marked', 'Consent signed', 'Anaesthesia check done'],
  TIME_OUT: ['Team introduced by name and role', 'Procedure and site confirmed', 'Antibiotics given'],
  SIGN_OUT: ['Instrument and swab counts correct', 'Specimens labelled'],
};

function put(store, collection, parentId, record) {
  if (store.get(collection, parentId, record.id)) return false;
  store.insert(collection, parentId, { createdAt: record.created_at ?? record.recorded_at ?? null, updatedAt: record.created_at ?? record.recorded_at ?? null, ...record });
  return true;
}

function seedDemo({ store, at, sites: { main }, accounts }) {
  if (!main) return [];
  const seededBefore = Boolean(store.get(ADMISSIONS, '', 'demo-body-5'));
  const day = (days, hour, minute = 0) => {
    const d = new Date(Date.parse(at));
    d.setUTCDate(d.getUTCDate() + days);
    d.setUTCHours(hour, minute, 0, 0);
    return d.toISOString();
  };
  const rooms = [['demo-theatre-1', 'Main Theatre', true], ['demo-theatre-2', 'Minor Theatre', true], ['demo-theatre-3', 'Old Theatre', false]];
  for (const [id, name, active] of rooms) put(store, ROOMS, '', { id, name, site_id: main.id, is_active: active, created_at: at });
  const procs = [
    ['demo-proc-1', 'Caesarean Section', 'CS', 'C-Section', 1500000, 60, main.id],
    ['demo-proc-2', 'Appendectomy', 'APP', 'Appendix', 1200000, 90, main.id],
    ['demo-proc-3', 'Inguinal Hernia Repair', 'HER', 'Hernia', 900000, 75, null],
    ['demo-proc-4', 'Incision and Drainage', 'I&D', null, 150000, 30, main.id],
  ];
  for (const [id, name, code, short, price, minutes, site] of procs) {
    put(store, PROCS, '', { id, name, code, short_name: short, price, site_id: site, is_active: true, standard_duration_minutes: minutes, created_at: at });
  }
  if (!store.get(SETTINGS, '', 'org')) {
    const wording = {};
    for (const phase of Object.keys(DEFAULT)) wording[phase] = wordingFrom(DEFAULT[phase], []);
    store.insert(SETTINGS, '', { id: 'org', createdAt: at, updatedAt: at, wording, aldrete: { minWard: 8, minHome: 9 }, approved: true,
      reviewerName: 'Dr. Sarah Namutebi', approvalReason: 'Theatre committee minute 12/2026', approvedAt: at });
  }
  const surgeon = accounts?.DOCTOR;
  const booking = (id, patient, proc, room, when, status, notes = null) => ({
    id, patient_id: patient, procedure_id: proc, theatre_id: room, surgeon_user_id: surgeon?.id ?? null,
    surgeon_name: surgeon?.fullName ?? null, scheduled_for: when, notes, site_id: main.id, status, created_at: at,
  });
  const list = [
    booking('demo-booking-1', 'demo-pat-1', 'demo-proc-1', 'demo-theatre-1', day(1, 6, 30), 'BOOKED', 'Fasting from midnight.'),
    booking('demo-booking-2', 'demo-pat-2', 'demo-proc-2', 'demo-theatre-1', day(0, 7), 'IN_PROGRESS'),
    booking('demo-booking-3', 'demo-pat-3', 'demo-proc-3', 'demo-theatre-2', day(-7, 8), 'COMPLETED'),
    booking('demo-booking-4', 'demo-pat-4', 'demo-proc-4', 'demo-theatre-2', day(-14, 10), 'CANCELLED'),
    booking('demo-booking-5', 'demo-pat-5', 'demo-proc-2', null, day(14, 9), 'BOOKED'),
  ];
  let added = 0;
  for (const b of list) if (put(store, BOOKINGS, '', b)) added++;
  // The phases the operations under way and done passed, every item ticked.
  const done = (bookingId, phase, id, days) => ({
    id, booking_id: bookingId, phase, items_json: Object.fromEntries(wordingFrom(DEFAULT[phase], []).map((i) => [i.key, true])),
    wording_keys: wordingFrom(DEFAULT[phase], []).map((i) => i.key),
    team_json: [{ name: surgeon?.fullName ?? 'Dr. Surgeon', role: 'Surgeon' }, { name: 'Sr. Agnes Auma', role: 'Scrub nurse' }],
    completed_at: day(days, 6, 50), completed_by_name: 'Sr. Agnes Auma', voided_at: null, created_at: day(days, 6, 40),
  });
  put(store, 'theatre-checklists', 'demo-booking-2', done('demo-booking-2', 'SIGN_IN', 'demo-check-1', 0));
  put(store, 'theatre-checklists', 'demo-booking-2', done('demo-booking-2', 'TIME_OUT', 'demo-check-2', 0));
  for (const [phase, n] of [['SIGN_IN', 3], ['TIME_OUT', 4], ['SIGN_OUT', 5]]) {
    put(store, 'theatre-checklists', 'demo-booking-3', done('demo-booking-3', phase, `demo-check-${n}`, -7));
  }
  put(store, 'theatre-recovery-scores', 'demo-booking-2', { id: 'demo-score-1', created_at: day(0, 9), booking_id: 'demo-booking-2', activity: 2, respiration: 2,
    circulation: 1, consciousness: 1, oxygenSaturation: 2, total: 8, recorded_at: day(0, 9), recorded_by_name: 'Sr. Agnes Auma', voided_at: null });
  put(store, 'theatre-intraop', 'demo-booking-2', { id: 'demo-intraop-1', created_at: day(0, 7, 20), booking_id: 'demo-booking-2', entry_type: 'VITALS',
    data_json: { pulse: '84', systolic: '118', diastolic: '76', spo2: '98' }, recorded_at: day(0, 7, 20), recorded_by_name: 'Dr. Anaesthetist', voided_at: null });
  const used = [['demo-cons-1', 'Surgical gloves (pair)', 10, 2500], ['demo-cons-2', 'Vicryl 2-0 suture', 3, 18000.5]];
  for (const [id, description, qty, unit] of used) {
    put(store, CONSUMABLES, 'demo-booking-2', { id, booking_id: 'demo-booking-2', description, item_id: null, item_name: null, qty,
      unit_cost: unit, total_cost: Math.round(unit * 100 * qty) / 100, created_at: at });
  }
  added += seedPhysio(store, at, main, day);
  added += seedMortuary(store, at, main, day, seededBefore);
  added += seedSpecialty({ store, at, main, accounts, day });
  return added ? [`${added} theatre bookings and physiotherapy referrals at ${main.name ?? 'the main site'}`] : [];
}

// Referrals in each status at the main site, with sessions; a priced session.
function seedPhysio(store, at, main, day) {
  put(store, TARIFF, '', { id: 'session', price: 30000, created_at: at });
  // The visits are seeded after this area: the demo referrals stand without a visit (their sessions
  // are not billed); a referral made from a visit's Physio tab is.
  const referrals = [
    ['demo-physio-1', 1, 'Low back pain, mechanical', 'Pain-free walking 30 min', 'PENDING', 0],
    ['demo-physio-2', 2, 'Post-fracture stiffness, right wrist', 'Full range of motion', 'ACTIVE', 3],
    ['demo-physio-3', 3, 'Frozen shoulder, left', '', 'DISCHARGED', 2],
    ['demo-physio-4', 4, 'Knee osteoarthritis', 'Climb stairs unaided', 'ACTIVE', 1],
  ];
  let added = 0;
  for (const [id, n, diagnosis, goal, status, count] of referrals) {
    const visit = { patientId: `demo-pat-${n}`, id: null, siteId: main.id };
    const created = day(-(count * 3 + 2), 8);
    if (!put(store, REFERRALS, '', { id, patientId: visit.patientId, visitId: visit.id, siteId: visit.siteId ?? main.id, diagnosis,
      treatmentGoal: goal, status, referredByName: 'Dr. Demo', created_at: created, createdAt: created,
      ...(status === 'DISCHARGED' ? { dischargeOutcome: 'RESOLVED', dischargeSummary: 'Full range regained after two sessions.' } : {}) })) continue;
    added++;
    for (let k = 0; k < count; k++) {
      const when = day(-(count - k) * 3, 10);
      put(store, SESSIONS, id, { id: `${id}-s${k + 1}`, referralId: id, siteId: visit.siteId ?? main.id, sessionDate: when.slice(0, 10),
        durationMins: 45, modalitiesJson: k % 2 ? ['Exercise Therapy', 'TENS'] : ['Ultrasound', 'Mobilisation'], painScore: Math.max(0, 7 - k * 2),
        progressNotes: 'Tolerated exercises well.', nextSessionNotes: k === count - 1 ? 'Continue home exercises.' : null,
        therapistName: 'Physio Demo', billingInvoiceItemId: null, created_at: when });
    }
  }
  return added;
}

// Bodies in every status at the main site, two of them long stays; the released one's storage fee
// on an invoice of its own, owed by the next of kin who collected the body.
function seedMortuary(store, at, main, day, seededBefore) {
  const bodies = [
    ['demo-body-1', 'MORT-2026-0001', 'ADMITTED', 'Unknown adult male', null, 'MALE', -21, 'Road traffic accident', '', null, null],
    ['demo-body-2', 'MORT-2026-0002', 'ADMITTED', 'Sarah Nakimuli', 78, 'FEMALE', -16, 'Cardiorespiratory arrest', '+256772100200', null, null],
    ['demo-body-3', 'MORT-2026-0003', 'PM_REQUESTED', 'Peter Ouma', 34, 'MALE', -3, 'Suspected poisoning', '+256701555666',
      { id: 'demo-pm-1', pmType: 'MEDICO_LEGAL', requestedBy: 'Inspector Mugisha, Central Police', scheduledDate: day(1, 9).slice(0, 10), findingsText: '' }, null],
    ['demo-body-4', 'MORT-2026-0004', 'PM_DONE', 'Agnes Akello', 61, 'FEMALE', -5, 'Stroke', '+256752333444',
      { id: 'demo-pm-2', pmType: 'CLINICAL', requestedBy: 'Dr. Demo', scheduledDate: day(-3, 9).slice(0, 10), completedAt: day(-3, 14),
        findingsText: 'Massive intracerebral haemorrhage, left hemisphere.' }, null],
    ['demo-body-5', 'MORT-2026-0005', 'RELEASED', 'Joseph Kato', 45, 'MALE', -10, 'Sepsis', '+256782777888', null,
      { releasedToName: 'Ruth Kato', releasedToRelationship: 'Wife', idNumber: 'CM8800221', burialPermitNo: 'BP-10442', releasedAt: day(-2, 11),
        storageDays: 8, storageFeesUgx: 160000 }],
  ];
  let added = 0;
  for (const [id, ref, status, name, age, gender, ago, cause, phone, pm, rel] of bodies) {
    const created = day(ago, 7);
    if (put(store, ADMISSIONS, '', { id, referenceNo: ref, status, siteId: main.id, patientId: null, patientName: name, age, gender,
      timeOfDeath: day(ago, 4), causeOfDeathProvisional: cause, nextOfKinName: phone ? 'Next of kin' : '', nextOfKinPhone: phone,
      nextOfKinPhone2: '', notes: '', pmRequest: pm, release: rel, created_at: created, createdAt: created })) added++;
  }
  if (!seededBefore) {
    const released = day(-2, 11);
    put(store, 'visits', '', { id: 'demo-body-5-visit', visitCode: 'MORT-2026-0005', visitType: 'MORTUARY', category: 'Mortuary',
      siteId: main.id, patientId: null, billCustomerName: 'Ruth Kato', status: 'WAITING_BILLING', visitDate: released.slice(0, 10),
      createdAt: released, updatedAt: released });
    const line = { id: 'demo-body-5-fee', description: 'Mortuary storage — MORT-2026-0005 (8 days)', quantity: 8, unitPrice: 20000,
      lineTotal: 160000, payerType: 'PATIENT', revenueSiteId: main.id, sourceRef: 'mortuary-release:demo-body-5', createdAt: released };
    put(store, 'invoices', '', { id: 'demo-body-5-invoice', invoiceNumber: `INV-${String(store.count('invoices') + 1).padStart(6, '0')}`,
      siteId: main.id, visitId: 'demo-body-5-visit', visitType: 'MORTUARY', visitCode: 'MORT-2026-0005', patientId: null, patient: null,
      status: 'ISSUED', items: [line], totalAmount: 160000, totalPaid: 0, paidAmount: 0, balance: 160000, createdAt: released, updatedAt: released });
  }
  return added;
}

module.exports = { seedDemo };
