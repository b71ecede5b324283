'use strict';
const { demoDepartments } = require('../orgsetup/api.cjs');
// The diagnoses are the catalogue's (decision support seeds it first).
const { DEMO_DIAGNOSES: DISEASES } = require('../cds/api.cjs');
const { localDay } = require('./records.cjs');

// A realistic clinic day for the visit queue and workspace: clinicians,
// insurers and accounts, priced consultation, imaging,
// procedure and extra-charge catalogues, patients, and visits in set-up's
// departments (its laboratory tests are set-up's too) in every status relative to the run's time, some triaged, some not, some
// with notes and diagnoses. Fixed ids: a second run keeps what is there.

function put(store, collection, parent, record, at) {
  if (store.get(collection, parent, record.id)) return false;
  store.insert(collection, parent, { createdAt: at, updatedAt: at, ...record });
  return true;
}

// The departments the visits below are in, by set-up's department codes.
const DEPARTMENTS = ['opd', 'paed', 'mat'];
const SPECIALTIES = ['General Practice', 'Paediatrics', 'Obstetrics & Gynaecology', 'Dentistry'];
const PROVIDERS = [
  ['demo-prov-1', 'Dr. Sarah Namubiru', 'General Practice'], ['demo-prov-2', 'Dr. Joseph Okello', 'Paediatrics'],
  ['demo-prov-3', 'Dr. Grace Atim', 'Obstetrics & Gynaecology'], ['demo-prov-4', 'Dr. Peter Ssali', 'Dentistry'],
];
const INSURERS = ['Jubilee Health', 'AAR Insurance', 'UAP Old Mutual', 'Sanlam Health'];
const ACCOUNTS = [
  ['demo-acc-1', 'Mbale Teachers Scheme', 'MTS-001', 'ACCOUNT'], ['demo-acc-2', 'Kampala Sugar Staff', 'KSS-114', 'GROUP_ACCOUNT'],
];
const PATIENTS = [
  ['Grace', 'Nakato', 'F', '1991-06-15', '+256772100201', 'CASH'], ['John', 'Mugisha', 'M', '1984-02-03', '+256701223344', 'INSURANCE'],
  ['Aisha', 'Nambi', 'F', '2019-09-21', '+256782556677', 'CASH'], ['Moses', 'Kato', 'M', '1958-11-30', '+256752889900', 'ACCOUNT'],
  ['Esther', 'Achieng', 'F', '1996-04-08', '+256774001122', 'INSURANCE'], ['David', 'Opio', 'M', '2012-01-17', '', 'CASH'],
  ['Ruth', 'Nalubega', 'F', '1979-07-25', '+256706334455', 'CASH'], ['Samuel', 'Byaruhanga', 'M', '1967-12-02', '+256772667788', 'CASH'],
  ['Florence', 'Auma', 'F', '2001-03-14', '+256783990011', 'INSURANCE'], ['Brian', 'Tumusiime', 'M', '1993-10-09', '+256756121314', 'CASH'],
  ['Mary', 'Akello', 'F', '1988-05-19', '+256771151617', 'CASH'], ['Isaac', 'Wasswa', 'M', '2016-08-28', '+256702181920', 'CASH'],
];
// [patient index, status, minutes ago, department, provider, triaged, note, diagnosis]
const VISITS = [
  [0, 'REGISTERED', 6, 0, 0, false], [1, 'REGISTERED', 14, 0, 0, false], [2, 'WAITING_NURSE', 22, 1, 1, false],
  [3, 'IN_TRIAGE', 31, 0, 0, false], [4, 'WAITING_DOCTOR', 48, 2, 2, true], [5, 'WAITING_DOCTOR', 55, 1, 1, true],
  [6, 'IN_CONSULT', 72, 0, 0, true, true, 1], [7, 'IN_CONSULT', 95, 0, 0, false], [8, 'LAB_REQUESTED', 130, 2, 2, true, true, 0],
  [9, 'WAITING_BILLING', 170, 0, 0, true, true, 2], [10, 'WAITING_BILLING', 210, 0, 0, false, true, 7],
  [11, 'CLOSED', 260, 1, 1, true, true, 0], [1, 'CLOSED', 60 * 26, 0, 0, true, true, 3], [4, 'CLOSED', 60 * 24 * 9, 2, 2, true, true, 9],
];

// Minutes before seeding of the oldest of today's visits.
const TODAY_SPAN = 300;

function seedDemo({ store, at, sites, accounts }) {
  const site = sites.main.id;
  const base = new Date(at).getTime();
  // Today's queue stays on today when the demo is seeded in the small hours: times that would fall
  // before local midnight are drawn towards it, keeping their order.
  const midnight = new Date(base);
  midnight.setHours(0, 0, 0, 0);
  const sinceMidnight = base - midnight.getTime();
  const ago = (minutes) => (minutes < TODAY_SPAN && sinceMidnight < TODAY_SPAN * 60_000
    ? new Date(base - Math.max(0, minutes / TODAY_SPAN) * sinceMidnight).toISOString()
    : new Date(base - minutes * 60_000).toISOString());
  const departments = demoDepartments(store, sites, at).main;
  SPECIALTIES.forEach((name, i) => put(store, 'specialties', '', { id: `demo-spec-${i + 1}`, name }, at));
  for (const [id, displayName, specialtyName] of PROVIDERS) put(store, 'providers', '', { id, displayName, specialtyName, siteId: site }, at);
  INSURERS.forEach((name, i) => put(store, 'insurers', '', { id: `demo-ins-${i + 1}`, name }, at));
  for (const [id, name, accountNo, sourceType] of ACCOUNTS) {
    put(store, 'fee-accounts', '', { id, name, account_no: accountNo, source_type: sourceType, siteId: site }, at);
  }
  // Priced catalogues the workspace orders and charges from.
  put(store, 'service-catalog', '', { id: 'demo-svc-consult', serviceCode: 'CONS', name: 'General consultation', price: 20000, category: 'Consultation', siteId: site }, at);
  [['cxr', 'Chest X-ray (PA)', 40000, 'General X-Ray'], ['us-abd', 'Abdominal ultrasound', 50000, 'Ultrasound Services'],
    ['us-obs', 'Obstetric ultrasound', 45000, 'Ultrasound Services'], ['ct-head', 'CT head', 250000, 'CT']].forEach(([id, name, price, category]) => put(store, 'radiology-catalog', '', {
    id: `demo-rad-${id}`, name, price, category, siteId: site,
  }, at));
  [['suture', 'Wound suturing', 25000], ['dressing', 'Wound dressing', 10000], ['iv', 'IV cannulation', 8000]].forEach(([id, name, price]) => put(store, 'procedures-catalog', '', { id: `demo-proc-${id}`, name, price, siteId: site }, at));
  [['ambulance', 'Ambulance transfer', 60000], ['report', 'Medical report', 30000]].forEach(([id, name, price]) => put(store, 'extra-charges-catalog', '', { id: `demo-extra-${id}`, name, price, siteId: site }, at));
  PATIENTS.forEach(([firstName, lastName, sex, dob, phone, bill], i) => put(store, 'patients', '', {
    id: `demo-pat-${i + 1}`, patientCode: `PAT-${String(1001 + i)}`, firstName, lastName, sex, dob,
    ...(phone ? { phone } : {}), defaultBillMode: bill, siteId: site,
    ...(bill === 'INSURANCE' ? { insuranceName: INSURERS[i % INSURERS.length], insuranceCardNo: `CARD-${4400 + i}`, insuranceMainMember: `${firstName} ${lastName}` } : {}),
    ...(i === 3 ? { allergies: 'Penicillin', bloodGroup: 'O+' } : {}),
  }, at));
  const nurse = accounts.NURSE?.fullName ?? 'Nurse';
  const doctor = accounts.DOCTOR?.fullName ?? 'Doctor';
  let added = 0;
  VISITS.forEach(([p, status, minutes, dep, prov, triaged, noted, dx], i) => {
    const id = `demo-visit-${i + 1}`;
    const created = ago(minutes);
    // The code's day is the clinic's (local) day, the day its queue counts the visit in.
    const day = localDay(created).replaceAll('-', '');
    const patient = PATIENTS[p];
    const [, provName, provSpec] = PROVIDERS[prov];
    const visit = {
      id, visitCode: `VIS-${day}-${String(900 + i)}`, patientId: `demo-pat-${p + 1}`, siteId: site,
      organizationId: sites.main.organizationId ?? null, status, visitType: 'OPD', category: 'Consultation',
      departmentId: departments[DEPARTMENTS[dep]].id, visitDate: created.slice(0, 10), visitPriority: 'NORMAL',
      toSeeDoctorId: PROVIDERS[prov][0], toSeeDoctorName: provName, toSeeDoctorNameRaw: provName, toSeeDoctorSpecialty: provSpec,
      billMode: patient[5], coPayPercent: 0, createdAt: created, updatedAt: created,
      ...(status === 'CLOSED' ? { closedAt: ago(Math.max(0, minutes - 40)) } : {}),
    };
    if (!put(store, 'visits', '', visit, at)) return;
    added++;
    if (triaged) {
      put(store, 'visits/triage-notes', id, {
        id: `${id}-triage`, visitId: id, nurseName: nurse, createdAt: ago(minutes - 10), updatedAt: ago(minutes - 10),
        vitalsJson: { temperature: String(36.6 + (i % 4) * 0.4), bloodPressure: `${118 + i}/${76 + (i % 6)}`, pulse: String(72 + i),
          respiratoryRate: '18', spO2: '98', weight: p === 2 || p === 11 || p === 5 ? '24' : String(58 + i), height: p === 2 || p === 11 || p === 5 ? '118' : String(160 + i), muac: '', headCircumference: '' },
        notes: i % 3 === 0 ? 'Alert, oriented.' : '',
      }, at);
    }
    if (noted) {
      put(store, 'visits/doctor-notes', id, {
        id: `${id}-note`, visitId: id, doctorName: doctor, createdAt: ago(minutes - 25), updatedAt: ago(minutes - 25),
        complaints: 'Fever and headache for three days', assessment: DISEASES[dx ?? 0][1], plan: 'Review with results; oral medication.',
        clinicalDataJson: null,
      }, at);
    }
    if (dx !== undefined) {
      const [icdCode, description, category] = DISEASES[dx];
      put(store, 'visits/diagnoses', id, { id: `${id}-dx`, visitId: id, icdCode, description, category, diseaseCode: `DC-${icdCode}`, notes: '' }, at);
    }
  });
  return added ? [`Visits: ${added} demo visits at ${sites.main.name ?? 'the main site'}, with clinicians and insurers.`] : [];
}

module.exports = { seedDemo };
