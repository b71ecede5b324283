'use strict';
// Demo data of the patient register at the two seeded sites: about sixty
// patients with their visits (one with 45), lab orders (one with two result
// records and a panel), invoices in each status, family, corporate and
// antenatal group accounts with their ledgers, admissions, adverse drug
// reactions, e-mails and two HIV enrolments with their history, one with an
// antenatal visit today. Fixed ids: a second run keeps what is there.

const FIRST = ['Grace', 'Amina', 'Joseph', 'Sarah', 'David', 'Esther', 'Peter', 'Ruth', 'Moses', 'Florence',
  'Isaac', 'Harriet', 'Samuel', 'Agnes', 'Daniel', 'Juliet', 'Brian', 'Catherine', 'Paul', 'Winnie'];
const LAST = ['Okello', 'Nakato', 'Mugisha', 'Achieng', 'Ssempala', 'Namubiru', 'Tumusiime', 'Atim'];
const DOCTORS = ['Joseph Mukasa', 'Sarah Achieng', 'Peter Kato'];
const TYPES = ['OUTPATIENT', 'REVIEW', 'EMERGENCY', 'ANTENATAL'];
const STATUSES = ['WAITING_NURSE', 'IN_CONSULT', 'AWAITING_BILLING', 'DONE', 'CLOSED'];

function put(store, collection, record, parentId, at) {
  if (store.get(collection, parentId, record.id)) return false;
  const createdAt = record.createdAt ?? record.sentAt ?? at;
  store.insert(collection, parentId, { ...record, createdAt, updatedAt: createdAt });
  return true;
}

function daysAgo(at, days, hour = 9) {
  const d = new Date(at);
  d.setUTCDate(d.getUTCDate() - days);
  d.setUTCHours(hour, 0, 0, 0);
  return d.toISOString();
}

function seedDemo({ store, at, sites, accounts }) {
  const main = sites.main;
  const other = sites.other ?? sites.main;
  const reception = accounts.RECEPTION?.fullName ?? 'Reception';
  const cashier = accounts.CASHIER?.fullName ?? 'Cashier';
  let added = 0;
  const add = (collection, record, parentId = '') => { if (put(store, collection, record, parentId, at)) added += 1; };

  add('insurers', { id: 'demo-ins-jubilee', name: 'Jubilee Health', coveragePercentage: 90, createdAt: at });
  add('insurers', { id: 'demo-ins-aar', name: 'AAR Insurance', coveragePercentage: 80, createdAt: at });
  add('billing-accounts', { id: 'demo-ba-1', name: 'Okello Family', source_type: 'GROUP_ACCOUNT', account_no: 'GA-0001', createdAt: at });
  add('billing-accounts', { id: 'demo-ba-2', name: 'Nile Breweries Staff', source_type: 'ACCOUNT', account_no: 'AC-0002', createdAt: at });
  add('billing-accounts', { id: 'demo-ba-3', name: 'Consultation fee', source_type: 'FEE', account_no: 'FEE-1', createdAt: at });

  // Sixty patients, registered over the last year, two in three at the main site.
  const patients = [];
  for (let i = 0; i < 60; i++) {
    const site = i % 3 === 2 ? other : main;
    const insured = i % 4 === 0;
    const p = {
      id: `demo-patient-${i + 1}`,
      firstName: FIRST[i % FIRST.length],
      lastName: LAST[(i * 7) % LAST.length],
      sex: i === 59 ? 'UNKNOWN' : (i % 2 === 0 ? 'F' : 'M'),
      dob: `${1960 + (i % 55)}-${String((i % 12) + 1).padStart(2, '0')}-15`,
      phone: i % 5 === 4 ? null : `07${String(70000000 + i * 1371).slice(0, 8)}`,
      email: i % 3 === 0 ? `patient${i + 1}@mail.test` : null,
      siteId: site.id,
      patientCode: `${site.code}-${String(i + 1).padStart(6, '0')}`,
      patientNumber: `${site.code}-${String(i + 1).padStart(6, '0')}`,
      defaultBillMode: insured ? 'INSURANCE' : 'CASH',
      insuranceName: insured ? (i % 8 === 0 ? 'Jubilee Health' : 'AAR Insurance') : null,
      insuranceCardNo: insured ? `CARD-${1000 + i}` : null,
      insuranceMainMember: insured ? 'Self' : null,
      allergies: i === 0 ? 'Penicillin' : null,
      createdAt: daysAgo(at, 360 - i * 6),
    };
    patients.push(p);
    add('patients', p);
  }
  const grace = patients[0];
  const amina = patients[1];

  // Visits: Grace has 45 at both sites; the others one to three.
  const visit = (p, n, days, site, status) => {
    const v = {
      id: `demo-visit-${p.id}-${n}`,
      visitCode: `V-${p.patientCode.split('-')[1]}-${String(n).padStart(2, '0')}`,
      patientId: p.id,
      patient: { id: p.id, firstName: p.firstName, lastName: p.lastName, patientCode: p.patientCode, sex: p.sex },
      siteId: site.id,
      status,
      visitType: TYPES[n % TYPES.length],
      toSeeDoctorName: DOCTORS[n % DOCTORS.length],
      seenByDoctorName: status === 'CLOSED' || status === 'DONE' ? DOCTORS[n % DOCTORS.length] : null,
      clinicalPreview: status === 'CLOSED' ? (n % 2 === 0
        ? 'Fever and headache for three days; malaria RDT positive, started on artemether-lumefantrine and advised to return if no better.'
        : 'Review of blood pressure; stable on current medication.') : null,
      primaryDx: status === 'CLOSED' ? (n % 2 === 0 ? { icdCode: 'B54', description: 'Malaria, unspecified' } : { description: 'Essential hypertension' }) : null,
      createdAt: daysAgo(at, days, 8 + (n % 8)),
    };
    add('visits', v);
    return v;
  };
  for (let n = 1; n <= 45; n++) visit(grace, n, 45 * 6 - n * 6, n % 3 === 0 ? other : main, n === 45 ? 'IN_CONSULT' : 'CLOSED');
  patients.slice(1).forEach((p, i) => {
    const count = 1 + (i % 3);
    for (let n = 1; n <= count; n++) {
      visit(p, n, (i * 5 + n * 11) % 200, n === 2 ? other : (p.siteId === main.id ? main : other), n === count ? STATUSES[i % STATUSES.length] : 'CLOSED');
    }
  });

  // Invoices of Grace in each status, with payments.
  const invoice = (p, n, status, total, paid, days) => {
    const inv = {
      id: `demo-invoice-${p.id}-${n}`, invoiceNumber: `INV-${String(2400 + n).padStart(6, '0')}`, patientId: p.id,
      visitId: `demo-visit-${p.id}-${n}`, visitCode: `V-${p.patientCode.split('-')[1]}-${String(n).padStart(2, '0')}`,
      status, totalAmount: total, siteId: p.siteId, createdAt: daysAgo(at, days),
      items: [{ id: `demo-invoice-${p.id}-${n}-line`, description: 'Consultation', quantity: 1, unitPrice: total, lineTotal: total, payerType: 'PATIENT' }],
    };
    add('invoices', inv);
    if (paid > 0) add('payments', { id: `demo-payment-${inv.id}`, invoiceId: inv.id, amount: paid, method: 'CASH', createdAt: daysAgo(at, days) });
    return inv;
  };
  invoice(grace, 45, 'ISSUED', 10000, 0, 0);
  invoice(grace, 44, 'PART_PAID', 25000, 10000, 6);
  invoice(grace, 43, 'PAID', 18000, 18000, 12);
  invoice(grace, 42, 'DRAFT', 7500, 0, 18);
  invoice(grace, 41, 'VOID', 5000, 0, 24);
  invoice(amina, 1, 'ISSUED', 42000, 0, 3);

  // Group accounts: Grace belongs to a family and a corporate account, and to an antenatal package.
  const account = (id, name, type, balance, creditLimit, members, extra = {}) =>
    add('group-accounts', { id, name, type, status: 'ACTIVE', ownerName: `${grace.firstName} ${grace.lastName}`, balance, creditLimit, memberPatientIds: members, createdAt: daysAgo(at, 300), ...extra });
  account('demo-ga-family', 'Okello Family', 'FAMILY', 6000, 10000, [grace.id, amina.id]);
  account('demo-ga-corporate', 'Nile Breweries Staff', 'CORPORATE', -2500, 50000, [grace.id], { ownerName: 'Nile Breweries HR' });
  account('demo-ga-anc', 'ANC Package — Okello', 'ANC', 120000, 0, [grace.id], { ancPackageName: 'Standard ANC' });
  const tx = (id, accountId, type, amount, balanceAfter, days, extra = {}) =>
    add('group-account-transactions', { id, accountId, type, amount, balanceAfter, performerName: cashier, createdAt: daysAgo(at, days, 11), ...extra });
  tx('demo-tx-1', 'demo-ga-family', 'DEPOSIT', 20000, 20000, 90, { reference: 'Cash deposit', method: 'CASH' });
  tx('demo-tx-2', 'demo-ga-family', 'CHARGE', 9000, 11000, 60, { invoiceNumber: 'INV-002390', patientName: 'Amina Nakato' });
  tx('demo-tx-3', 'demo-ga-family', 'CHARGE', 5000, 6000, 30, { invoiceNumber: 'INV-002391', patientName: 'Grace Okello' });
  tx('demo-tx-4', 'demo-ga-corporate', 'DEPOSIT', 30000, 30000, 120, { reference: 'Payroll transfer', method: 'BANK' });
  tx('demo-tx-5', 'demo-ga-corporate', 'CHARGE', 32500, -2500, 20, { invoiceNumber: 'INV-002392', patientName: 'Grace Okello' });
  tx('demo-tx-6', 'demo-ga-anc', 'DEPOSIT', 120000, 120000, 150, { reference: 'Opening deposit', method: 'CASH' });

  // Lab orders of Grace: one with two result records and a panel, one without results.
  add('visits/lab-orders', {
    id: 'demo-lab-1', visitId: `demo-visit-${grace.id}-44`, patientId: grace.id, status: 'COMPLETED', invoicePaid: true,
    testsJson: [{ testName: 'Full Blood Count' }, { testName: 'Malaria RDT' }],
    results: [
      { resultJson: [
        { testName: 'Full Blood Count', isPanel: true, parameters: [
          { name: 'Haemoglobin', result: '11.2', unit: 'g/dL', referenceRange: '12–16', flag: 'LOW' },
          { name: 'WBC', result: '7.1', unit: '×10⁹/L', referenceRange: '4–11', flag: 'NORMAL' },
          { name: 'Platelets', result: '240', unit: '×10⁹/L', referenceRange: '150–400' }] },
        { testName: 'Malaria RDT', result: 'Positive', flag: 'HIGH' }],
      additionalNotes: '<p>P. falciparum seen on film.</p>' },
      { resultJson: { testName: 'Malaria RDT (repeat)', result: 'Negative', flag: 'NORMAL' } }],
    createdAt: daysAgo(at, 6, 10),
  }, `demo-visit-${grace.id}-44`);
  add('visits/lab-orders', {
    id: 'demo-lab-2', visitId: `demo-visit-${grace.id}-43`, patientId: grace.id, status: 'COMPLETED', invoicePaid: true,
    testsJson: [{ testName: 'Random Blood Sugar' }],
    results: [{ resultJson: [{ testName: 'Random Blood Sugar', result: '6.4', unit: 'mmol/L', referenceRange: '3.9–7.8', flag: 'NORMAL' }] }],
    createdAt: daysAgo(at, 12, 10),
  }, `demo-visit-${grace.id}-43`);
  add('visits/lab-orders', {
    id: 'demo-lab-3', visitId: `demo-visit-${grace.id}-42`, patientId: grace.id, status: 'PROCESSING',
    testsJson: [{ testName: 'Urinalysis' }],
    results: [{ resultJson: [{ testName: 'Urinalysis', result: 'see report' }], additionalNotes: 'Trace protein; no casts.' }],
    createdAt: daysAgo(at, 18, 10),
  }, `demo-visit-${grace.id}-42`);
  add('visits/lab-orders', {
    id: 'demo-lab-4', visitId: `demo-visit-${grace.id}-45`, patientId: grace.id, status: 'ORDERED',
    testsJson: [{ testName: 'Lipid Profile' }], results: [], createdAt: daysAgo(at, 0, 9),
  }, `demo-visit-${grace.id}-45`);

  // Reactions and e-mails.
  // The admissions (demo-adm-1, demo-adm-2 of these patients) are inpatient care's demo.
  add('adverse-drug-reactions', { id: 'demo-adr-1', patientId: grace.id, drugName: 'Penicillin', severity: 'SEVERE',
    reactionDescription: 'Generalised urticaria and wheeze within an hour of the first dose.', actionTaken: 'Stopped; given antihistamine.',
    reporterName: 'Dr. Mukasa', flaggedOnPatient: true, createdAt: daysAgo(at, 100) });
  add('adverse-drug-reactions', { id: 'demo-adr-2', patientId: grace.id, drugName: 'Co-trimoxazole', severity: 'MILD',
    reactionDescription: 'Mild rash.', createdAt: daysAgo(at, 200) });
  add('email-logs', { id: 'demo-mail-1', patientId: grace.id, subject: 'Your appointment on Monday', senderName: reception,
    template: 'appointment_reminder', body: 'Dear Grace,\nThis is a reminder of your review on Monday at 9:00.', sentAt: daysAgo(at, 8) });
  add('email-logs', { id: 'demo-mail-2', patientId: grace.id, subject: 'Your lab results are ready', senderName: 'Lab desk',
    body: 'Your results are ready for collection.', sentAt: daysAgo(at, 5) });

  // One HIV enrolment with its history.
  add('hiv-enrollments', {
    id: 'demo-hiv-1', patientId: amina.id, siteId: amina.siteId, artNumber: 'ART-0457', enrollmentDate: '2023-06-01',
    hivDiagnosisDate: '2023-05-20', whoStage: 2, entryPoint: 'PMTCT', tbCoinfection: false, status: 'ACTIVE',
    regimens: [{ regimenName: 'TDF/3TC/DTG', regimenLine: 'First', startDate: '2023-06-01', endDate: null }],
    cd4: [{ testDate: '2025-01-10', cd4Count: 540 }, { testDate: '2024-07-02', cd4Count: 420 }, { testDate: '2023-06-01', cd4Count: 180 }],
    vl: [{ testDate: '2025-01-10', undetectable: true }, { testDate: '2024-07-02', vlCopies: 180, suppressed: true }],
    adherence: [{ visitDate: '2025-02-01', pillsDispensed: 30, pillsReturned: 1, adherencePct: 97 },
      { visitDate: '2025-01-02', pillsDispensed: 30, pillsReturned: 0, adherencePct: 100 }],
    ois: [{ visitDate: '2023-06-01', oiName: 'Oral candidiasis', treatment: 'Fluconazole' }],
    createdAt: daysAgo(at, 500),
  });
  // A second enrolment, on TB treatment too, with today's antenatal visit, not yet linked for PMTCT.
  const mother = patients[40];
  add('hiv-enrollments', {
    id: 'demo-hiv-2', patientId: mother.id, siteId: mother.siteId, artNumber: 'ART-1182', enrollmentDate: '2024-02-12',
    hivDiagnosisDate: '2024-02-01', whoStage: 1, entryPoint: 'PMTCT', tbCoinfection: true, status: 'ACTIVE',
    regimens: [{ regimenName: 'TDF/3TC/DTG', regimenLine: 'FIRST', startDate: '2024-02-12', endDate: null }],
    cd4: [{ testDate: daysAgo(at, 60).slice(0, 10), cd4Count: 486 }, { testDate: '2024-02-12', cd4Count: 310 }],
    vl: [{ testDate: daysAgo(at, 60).slice(0, 10), vlCopies: 40 }],
    adherence: [1, 2, 3, 4, 5, 6, 7].map((m) => ({ visitDate: daysAgo(at, m * 30).slice(0, 10), pillsDispensed: 30, pillsReturned: m % 3 })),
    ois: [],
    createdAt: daysAgo(at, 300),
  });
  add('visits', {
    id: 'demo-visit-hiv-anc', visitCode: `V-${mother.patientCode.split('-')[1]}-ANC`, patientId: mother.id,
    patient: { id: mother.id, firstName: mother.firstName, lastName: mother.lastName, patientCode: mother.patientCode, sex: mother.sex },
    siteId: mother.siteId, status: 'IN_CONSULT', visitType: 'ANTENATAL', toSeeDoctorName: DOCTORS[0], createdAt: at,
  });

  return added ? [`patients: ${added} demo records (Grace Okello has 45 visits; two patients are enrolled in HIV care, one with an antenatal visit today).`] : [];
}

module.exports = { seedDemo };
