'use strict';
// Wards and beds of the main site (the clinic has none), most beds free so a
// demo user can admit: beds in every state (one under maintenance, one held
// for a network referral), one ward's rate stored as text and one ward without
// a rate. Every occupied bed has its admission: one of today's queue, whose
// visit the queue marks as inpatient; one admitted thirty hours before the
// seed from a visit still in consultation, so its ward stay comes to two days
// (the visit and its invoice are billing's demo, bill-ward-v1), with imported
// history; others on an inpatient visit of their own (every stay has a visit,
// which its orders and bill go on); the pharmacy's urgent inpatient, whose chart has a day of
// fluids, care plans, doses, pending charges and pre-authorisations. A year of
// discharges, bed holds with their outcomes, and nursing notes. Fixed ids: a
// second run keeps what is there.

const WARDS = [
  ['demo-ward-med', 'Medical Ward', 'GENERAL', 50000, 'Block A, Ground Floor', ['M-01', 'M-02', 'M-03', 'M-04', 'M-05', 'M-06']],
  ['demo-ward-general', 'General Ward', 'GENERAL', 45000, 'Block A, First Floor', ['G-01', 'G-02', 'G-03', 'G-04']],
  ['demo-ward-surg', 'Surgical Ward', 'SURGICAL', 60000, 'Block B', ['S-01', 'S-02', 'S-03', 'S-04']],
  ['demo-ward-mat', 'Maternity Ward', 'MATERNITY', 50000, 'Block C', ['MAT-01', 'MAT-02', 'MAT-03']],
  ['demo-ward-paed', 'Paediatric Ward', 'PEDIATRIC', null, null, ['P-01', 'P-02', 'P-03', 'P-04']],
  ['demo-ward-pvt', 'Private Wing', 'PRIVATE', '150000', 'Block D', ['PV-01', 'PV-02']],
];
const MAINTENANCE = new Set(['P-03']);
const HELD = { bed: 'MAT-03', holdId: 'demo-hold-1', referralId: 'demo-nref-2', reference: 'NW-REF-7702' };

const HOUR = 3600_000;
const DAY = 24 * HOUR;

function seedDemo({ store, at, sites, accounts }) {
  const site = sites.main.id;
  const t = (ms) => new Date(Date.parse(at) + ms).toISOString();
  const doctor = accounts.DOCTOR?.fullName ?? 'Doctor';
  const nurse = accounts.NURSE?.fullName ?? 'Nurse';
  let added = 0;
  const put = (collection, record, parent = '') => {
    if (store.get(collection, parent, record.id)) return;
    store.insert(collection, parent, { createdAt: at, updatedAt: at, ...record });
    added += 1;
  };
  const wardOf = new Map();
  const rateOf = new Map();
  for (const [wardId, name, , dailyRate, , beds] of WARDS) {
    for (const b of beds) wardOf.set(b, [wardId, name]);
    rateOf.set(wardId, dailyRate);
  }
  const bedId = (number) => `demo-bed-${number.toLowerCase()}`;
  // The inpatient visit a stay without a clinic visit is on: open while admitted, closed after.
  const stayVisit = (id, patientId, admitted, discharged = null) => put('visits', {
    id, visitCode: `IPD-${id.replace(/^demo-adm-/, '').replace(/-visit$/, '').toUpperCase()}`, visitType: 'IPD', category: 'Inpatient',
    siteId: site, patientId, status: discharged ? 'CLOSED' : 'IN_CONSULT', visitDate: admitted.slice(0, 10), createdAt: admitted,
    updatedAt: discharged ?? admitted,
  });

  // Current admissions: [id, patient, visit or null, bed, diagnosis, admitted (ms before the seed), extra]
  const current = [
    ['demo-adm-ward-1', 'demo-pat-8', 'demo-visit-8', 'M-02', 'Community-acquired pneumonia', 40 * 60_000, { doctorName: doctor }],
    ['demo-adm-ward', 'bill-p003', 'bill-ward-v1', 'G-04', 'Community-acquired pneumonia', 30 * HOUR, { doctorName: 'Ivan Tumusiime', dailyRate: 45000 }],
    ['demo-adm-2', 'demo-patient-5', 'demo-adm-2-visit', 'S-01', 'Appendicitis', 2 * DAY, { doctorName: 'Kato' }],
    ['demo-adm-ipd', 'demo-patient-3', 'demo-visit-ipd', 'M-04', 'Puerperal sepsis', 2 * DAY, { doctorName: 'Mukasa' }],
    ['demo-adm-pvt-1', 'demo-patient-7', 'demo-adm-pvt-1-visit', 'PV-01', 'Post-operative care', 3 * DAY, { doctorName: 'Kato' }],
    ['demo-adm-pvt-2', 'demo-patient-10', 'demo-adm-pvt-2-visit', 'PV-02', 'Diabetic ketoacidosis', 5 * DAY, { doctorName: doctor }],
    ['demo-adm-med-5', 'demo-patient-13', 'demo-adm-med-5-visit', 'M-05', 'Severe anaemia', 26 * HOUR, { doctorName: doctor }],
  ];
  const occupiedBy = new Map(current.map(([id, patientId, , bed]) => [bed, { id, patientId }]));

  for (const [wardId, name, wardType, dailyRate, location, beds] of WARDS) {
    put('wards', { id: wardId, name, wardType, ...(dailyRate === null ? {} : { dailyRate }), ...(location ? { location } : {}),
      siteId: site, totalBeds: beds.length });
    for (const bedNumber of beds) {
      const who = occupiedBy.get(bedNumber);
      let status = 'AVAILABLE';
      if (who) status = 'OCCUPIED';
      else if (MAINTENANCE.has(bedNumber)) status = 'MAINTENANCE';
      else if (bedNumber === HELD.bed) status = 'RESERVED';
      put('beds', { id: bedId(bedNumber), bedNumber, wardId, siteId: site, status,
        ...(who ? { patientId: who.patientId, admissionId: who.id } : {}),
        ...(bedNumber === HELD.bed ? { holdId: HELD.holdId } : {}) });
    }
  }

  for (const [id, patientId, visitId, bed, diagnosis, ago, extra] of current) {
    const [wardId, wardName] = wardOf.get(bed);
    const admitted = t(-ago);
    if (visitId === `${id}-visit`) stayVisit(visitId, patientId, admitted);
    put('admissions', {
      id, patientId, visitId, siteId: site, wardId, wardName, bedId: bedId(bed), bedNumber: bed, bedLabel: bed, diagnosis,
      dailyRate: rateOf.get(wardId) === null ? null : Number(rateOf.get(wardId)), status: 'ADMITTED', admissionDate: admitted,
      createdAt: admitted, ...extra,
    });
  }
  // The records imported for one stay from the hospital's former system.
  put('admissions/ipd-history', {
    id: 'demo-ipd-history-1', admissionId: 'demo-adm-ward',
    legacyAdmissionNo: 'A-20931',
    items: [
      { notes: 'IMP:PRESCRIPTION:1', drug_name: 'Ceftriaxone 1g inj', dosage: '1g IV 12-hourly', quantity: 4, unit_price: 8500,
        status: 'DISPENSED', created_at: t(-29 * HOUR), legacy_admission_no: 'A-20931' },
      { notes: 'IMP:CONSUMABLE:1', drug_name: 'IV giving set', dosage: null, quantity: 1, unit_price: '3500', status: 'DISPENSED',
        created_at: t(-29 * HOUR) },
      { notes: 'IMP:PRESCRIPTION:2', drug_name: 'Paracetamol 500mg', dosage: '1g oral 8-hourly', quantity: 12, unit_price: 200,
        status: 'PENDING', created_at: t(-5 * HOUR) },
      { notes: 'IMP:PRESCRIPTION:3', drug_name: 'Metronidazole 500mg inf', dosage: '500mg IV 8-hourly', quantity: 3, unit_price: null,
        status: 'CANCELLED', created_at: 'not recorded' },
    ],
    theatreBookings: [
      { procedure_name: 'Chest drain insertion', theatre_name: 'Minor Theatre', surgeon_name: 'Dr. Kato', scheduled_for: t(-20 * HOUR),
        status: 'COMPLETED', legacy_admission_no: 'A-20931' },
      { procedure_name: null, theatre_name: 'Main Theatre', surgeon_name: 'Dr. Kato', scheduled_for: t(DAY), status: 'BOOKED' },
    ],
  }, 'demo-adm-ward');

  // A year of discharges, one every fifteen days, in turn through the wards.
  const dischargedWards = ['demo-ward-med', 'demo-ward-general', 'demo-ward-surg', 'demo-ward-mat'];
  const diagnoses = ['Severe malaria', 'Pneumonia', 'Appendicitis', 'Normal delivery', 'Gastroenteritis', 'Hypertensive crisis'];
  for (let i = 0; i < 24; i += 1) {
    const wardId = dischargedWards[i % dischargedWards.length];
    const [, wardName, , rate, , beds] = WARDS.find((w) => w[0] === wardId);
    const stay = 1 + (i % 5);
    const out = t(-(i * 15 + 1) * DAY - 6 * HOUR);
    const admitted = new Date(Date.parse(out) - stay * DAY + 3 * HOUR).toISOString();
    const bed = beds[i % beds.length];
    const id = i === 0 ? 'demo-adm-1' : `demo-adm-past-${i}`;
    const patientId = i === 0 ? 'demo-patient-1' : `demo-patient-${[2, 4, 8, 11, 14, 16][i % 6]}`;
    stayVisit(`${id}-visit`, patientId, admitted, out);
    put('admissions', {
      id, patientId, visitId: `${id}-visit`, siteId: site, wardId, wardName, bedId: bedId(bed), bedNumber: bed, bedLabel: bed, status: 'DISCHARGED',
      diagnosis: diagnoses[i % diagnoses.length], dailyRate: Number(rate), doctorName: i % 2 ? 'Mukasa' : doctor,
      admissionDate: admitted, dischargeDate: out, createdAt: admitted,
      dischargeSummary: 'Treated and improved; discharged home.', dischargeInstructions: 'Review in one week.',
    });
  }

  // Bed holds for network referrals: one held now, one released, one expired.
  put('bed-holds', { id: HELD.holdId, referralId: HELD.referralId, reference: HELD.reference, bedId: bedId(HELD.bed), bedNumber: HELD.bed,
    wardId: 'demo-ward-mat', wardName: 'Maternity Ward', siteId: site, status: 'ACTIVE', holdHours: 12, expiresAt: t(10 * HOUR),
    createdAt: t(-2 * HOUR) });
  put('bed-holds', { id: 'demo-hold-2', referralId: 'demo-nref-4', reference: 'NW-REF-7655', bedId: bedId('S-03'), bedNumber: 'S-03',
    wardId: 'demo-ward-surg', wardName: 'Surgical Ward', siteId: site, status: 'RELEASED', reason: 'Patient went to another facility',
    holdHours: 24, expiresAt: t(-DAY), endedAt: t(-30 * HOUR), createdAt: t(-2 * DAY) });
  put('bed-holds', { id: 'demo-hold-3', referralId: 'demo-nref-5', reference: 'NW-REF-7610', bedId: bedId('G-02'), bedNumber: 'G-02',
    wardId: 'demo-ward-general', wardName: 'General Ward', siteId: site, status: 'EXPIRED', holdHours: 24, expiresAt: t(-3 * DAY),
    endedAt: t(-3 * DAY), createdAt: t(-4 * DAY) });

  // Nursing notes of the two longest current stays.
  const notes = [
    ['demo-nn-1', 'demo-adm-ward', 'OBSERVATION', 'Temp 38.4°C, RR 24, SpO2 93% on room air. Oxygen started at 2 L/min.', 28 * HOUR],
    ['demo-nn-2', 'demo-adm-ward', 'MEDICATION', 'Ceftriaxone 1g IV given as charted.', 20 * HOUR],
    ['demo-nn-3', 'demo-adm-ward', 'GENERAL', 'Slept well; tolerating oral fluids.', 6 * HOUR],
    ['demo-nn-4', 'demo-adm-pvt-2', 'INCIDENT', 'Hypoglycaemia 3.1 mmol/L at 02:00, corrected with 50 ml D50.', 2 * DAY],
  ];
  for (const [id, admissionId, noteType, content, ago] of notes) {
    put('admissions/nursing-notes', { id, admissionId, noteType, content, authorName: nurse, nurseId: accounts.NURSE?.id ?? null,
      createdAt: t(-ago) }, admissionId);
  }
  // The chart of the admitted patient with a visit (demo-adm-ipd): today's fluid balance, care
  // plans, doses, charges not yet invoiced, insurers' pre-authorisations; and today's handovers.
  const chart = 'demo-adm-ipd';
  const today = new Date(Date.parse(at));
  const hourToday = (h, m = 0) => new Date(today.getFullYear(), today.getMonth(), today.getDate(), h, m).toISOString();
  const base = { admissionId: chart, patientId: 'demo-patient-3', siteId: site };
  const recorder = accounts.NURSE?.id ?? null;
  [['demo-fluid-1', 'INTAKE', 'ORAL', 400, 'Tea and water', hourToday(0, 30)], ['demo-fluid-2', 'INTAKE', 'IV', 1000, 'Normal saline', hourToday(1, 0)],
    ['demo-fluid-3', 'OUTPUT', 'URINE', 350, null, hourToday(0, 45)], ['demo-fluid-4', 'OUTPUT', 'VOMIT', 150, 'After breakfast', hourToday(1, 15)]]
    .forEach(([id, entryType, category, volumeMl, notes, when]) => put('admissions/fluid-balance', {
      id, ...base, entryType, category, volumeMl, notes, recordedByUserId: recorder, recordedAt: when, createdAt: when,
    }, chart));
  put('admissions/care-plans', { id: 'demo-plan-1', ...base, problem: 'Risk of infection related to the IV line', goal: 'No signs of infection at the cannula site',
    interventions: 'Inspect the site every shift; change the dressing when soiled; hand hygiene', evaluationDate: today.toISOString().slice(0, 10),
    evaluationNotes: null, status: 'ACTIVE', createdByUserId: recorder, createdAt: t(-DAY) }, chart);
  put('admissions/care-plans', { id: 'demo-plan-2', ...base, problem: 'Fever', goal: 'Temperature below 37.5°C within 24 hours', interventions: '',
    evaluationDate: null, evaluationNotes: 'Afebrile since the morning round.', status: 'ACHIEVED', createdByUserId: recorder, createdAt: t(-2 * DAY) }, chart);
  [['demo-mar-1', 'Ceftriaxone', '1 g', 'IV', 'SCHEDULED', hourToday(20, 0), null], ['demo-mar-2', 'Paracetamol', '1 g', 'ORAL', 'GIVEN', hourToday(6, 0), hourToday(6, 10)],
    ['demo-mar-3', 'Metronidazole', '500 mg', 'IV', 'HELD', hourToday(4, 0), null]]
    .forEach(([id, medicationName, dosage, route, status, scheduledTime, administeredAt]) => put('admissions/medication-administrations', {
      id, ...base, medicationName, dosage, route, frequency: null, scheduledTime, status, administeredAt,
      administeredByUserId: administeredAt ? recorder : null, notes: null, createdAt: t(-DAY),
    }, chart));
  [['demo-charge-1', 'CONSUMABLE', 'IV giving set', 1, '3500'], ['demo-charge-2', 'PROCEDURE', 'IV cannulation', 1, '8000'],
    ['demo-charge-3', 'CONSUMABLE', 'Examination gloves (pair)', 4, '500']]
    .forEach(([id, chargeType, description, qty, unitPrice]) => put('admissions/charges', {
      id, admissionId: chart, chargeType, description, qty, unitPrice, status: 'PENDING', invoiceId: null, createdByUserId: recorder,
      createdAt: t(-6 * HOUR),
    }, chart));
  put('admissions/preauthorisations', { id: 'demo-pre-1', admissionId: chart, insurer_name: 'Jubilee Health', status: 'APPROVED', reference: 'JUB-2291',
    valid_until: t(20 * DAY), notes: 'Ward stay and antibiotics', createdAt: t(-DAY) }, chart);
  put('admissions/preauthorisations', { id: 'demo-pre-2', admissionId: chart, insurer_name: 'AAR Insurance', status: 'REQUESTED', reference: null,
    valid_until: null, notes: 'Chest X-ray', createdAt: t(-2 * HOUR) }, chart);
  put('admissions/preauthorisations', { id: 'demo-pre-3', admissionId: chart, insurer_name: 'UAP Old Mutual', status: 'DECLINED', reference: null,
    valid_until: null, notes: 'Not a member on the admission day', createdAt: t(-2 * DAY) }, chart);
  const day = (iso) => { const d = new Date(iso); return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`; };
  put('clinical-handovers', { id: 'demo-handover-1', siteId: site, wardId: 'demo-ward-med', shiftDate: day(at), shiftType: 'NIGHT',
    handoverByUserId: recorder, handoverToUserId: null, createdAt: hourToday(7, 5),
    patientSummaries: [
      { patientId: 'demo-patient-3', patientName: 'Joseph Tumusiime', keyIssues: 'Febrile overnight, 38.6°C at 02:00', pendingActions: 'Ceftriaxone due 20:00; FBC result', alerts: 'Penicillin allergy' },
      { patientId: 'demo-patient-13', patientName: 'Samuel Ssempala', keyIssues: 'Second unit of blood running', pendingActions: 'Post-transfusion Hb', alerts: '' },
    ], generalNotes: 'Suction machine in M-bay needs a new canister.' });
  put('clinical-handovers', { id: 'demo-handover-2', siteId: site, wardId: 'demo-ward-surg', shiftDate: day(at), shiftType: 'MORNING',
    handoverByUserId: recorder, handoverToUserId: null, createdAt: hourToday(13, 10), patientSummaries: [
      { patientId: 'demo-patient-5', patientName: 'David Ssempala', keyIssues: 'Day 2 after appendicectomy, pain controlled', pendingActions: 'Remove the drain if under 50 ml', alerts: '' },
    ] });

  return added ? [`Inpatient: ${WARDS.length} wards with ${WARDS.reduce((n, w) => n + w[5].length, 0)} beds at ${sites.main.name ?? 'the main site'}, ${current.length} patients admitted, 24 discharges, 3 bed holds.`] : [];
}

module.exports = { seedDemo };
