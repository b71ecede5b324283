'use strict';
// The reports: each answers its keys over no records with empty lists and zero counts, computes
// them from a small clinic's records (of the site asked for, within the period), refuses the
// roles it is not offered to and the sites and organisations the user does not work at, pages
// the staff activity, and writes its files as CSV bytes of the same rows.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, withRecords } = require('../testkit/world.cjs');

const DAY = 86_400_000;
const clinicDay = (ms) => new Date(ms + 3 * 3_600_000).toISOString().slice(0, 10);
const PERIOD = `from=${clinicDay(Date.now() - 2 * DAY)}&to=${clinicDay(Date.now() + DAY)}`;
const ago = (minutes) => new Date(Date.now() - minutes * 60_000).toISOString();

// Every report's reply over no records.
const EMPTY = {
  'opd-summary': { totalVisits: 0, opdVisits: 0, selfRequestVisits: 0, uniquePatients: 0, topServices: [], statusBreakdown: {} },
  'triage-summary': { total: 0, uniquePatients: 0, avgTemp: 0, avgPulse: 0, byNurse: [] },
  'clinical-summary': { totalConsultations: 0, uniquePatients: 0, byDoctor: [], topDiagnoses: [] },
  'referrals-summary': { total: 0, confirmed: 0, completed: 0, cancelled: 0, byType: [], byDestination: [] },
  'ipd-summary': { admissionsInPeriod: 0, dischargesInPeriod: 0, currentInpatients: 0, avgLengthOfStay: 0, wardBreakdown: [] },
  'ipd-census': { currentlyAdmitted: 0, avgLosDays: 0, dischargesInPeriod: 0, wardSummary: [], periodAdmissions: [] },
  'nursing-summary': {
    mar: { total_scheduled: 0, administered: 0, missed: 0, compliance_rate: 0, byNurse: [], byStatus: [] },
    notes: { total: 0, vitalRecordings: 0, byType: [] },
    carePlans: { total: 0, byStatus: [] },
  },
  'cashier-summary': { totalCollected: 0, invoiceCount: 0, paymentCount: 0, byMethod: [], byCashier: [] },
  'billing-detail': { summary: { totalBilled: 0, invoiceCount: 0, totalCollected: 0, totalOutstanding: 0, totalRefunded: 0 }, paymentMethods: [], rows: [] },
  'cashier-daily': { totalCollected: 0, totalOtherIncome: 0, totalRefunds: 0, totalExpenditure: 0, dailyTotals: [], shiftSummary: [] },
  'finance-extended': {
    totalExpenditure: 0, totalOtherIncome: 0, totalRefundsPaid: 0, pendingRefunds: 0, totalOutstanding: 0, expendByCategory: [],
    otherIncomeBySource: [], refundRegister: [], outstandingByPayer: [], revenueByPayer: [],
  },
  'lab-summary': { totalOrders: 0, completed: 0, completionRate: 0, pending: 0, cancelled: 0, avgTurnaroundMins: null, topTests: [] },
  'radiology-summary': { total: 0, completed: 0, ordered: 0, avgTurnaroundMins: null, byType: [], topBodyParts: [] },
  'dispensation-log': { total: 0, uniquePatients: 0, uniquePharmacists: 0, byPharmacist: [], recent: [] },
  'adr-returns': {
    adr: { total: 0, unique_patients: 0, severe: 0, flagged: 0, recent: [] },
    returns: { total: 0, accepted: 0, rejected: 0, pending: 0, recent: [] },
  },
  'stock-movement-log': { byType: [], movements: [] },
  'low-stock': { totalLowStock: 0, outOfStock: 0, items: [] },
  'staff-activity-records': { records: [], total: 0, page: 1, pageSize: 50 },
};

test('reports over no records answer every key, lists empty and counts 0', async (t) => {
  const { as, main } = await startWorld(t);
  const admin = as('ORG_ADMIN');
  for (const [name, expected] of Object.entries(EMPTY)) {
    const res = await admin('GET', `/api/reports/${name}?site_id=${main}&${PERIOD}`);
    assert.deepEqual([res.status, res.body], [200, expected], name);
  }
  const kpi = (await admin('GET', `/api/reports/org-kpi?${PERIOD}`)).body;
  assert.deepEqual(kpi.totals, { revenue: 0, netRevenue: 0, expenditure: 0, visits: 0, admissions: 0, outstanding: 0 });
  assert.ok(kpi.sites.every((s) => s.opd_visits === 0 && s.revenue === 0 && s.outstanding === 0));
  const theatre = (await admin('GET', `/api/theatre/report?siteId=${main}&${PERIOD}`)).body;
  assert.deepEqual(theatre, { summary: { total: 0, completed: 0, cancelled: 0, booked: 0, in_progress: 0 }, topProcedures: [], bySurgeon: [], byMonth: [], recent: [] });
  const hiv = (await admin('GET', `/api/hiv/cohort-summary?quarter_start=2026-04-01&quarter_end=2026-06-30&site_id=${main}`)).body;
  assert.equal(hiv.vlSuppressionRate, null);
  assert.deepEqual(hiv.regimenBreakdown, []);
  assert.ok(['totalEverEnrolled', 'currentlyActive', 'newThisQuarter', 'lostToFollowUp', 'dead', 'transferredOut', 'tbCoinfected', 'pmtctLinked',
    'onFirstLine', 'onSecondLine', 'onThirdLine', 'vlSuppressed', 'cd4Below200'].every((k) => hiv[k] === 0), JSON.stringify(hiv));
  const pharmacy = (await admin('GET', `/api/pharmacy/reports?site_id=${main}&${PERIOD}`)).body;
  assert.deepEqual([pharmacy.totalPrescriptions, pharmacy.dispensed, pharmacy.revenue, pharmacy.pending, pharmacy.topDrugs], [0, 0, 0, 0, []]);
  const file = await admin('GET', `/api/reports/billing-detail-export?site_id=${main}&${PERIOD}`);
  assert.equal(file.bytes.toString('utf8'), '\uFEFFInvoice No.,Date,Patient,Patient Code,Payer,Billed (UGX),Paid (UGX),Due (UGX),Status,Method');
});

test('reports from a small clinic\'s records', async (t) => {
  const { as, sending, main, clinic, dataDir } = await startWorld(t, { roles: ['CASHIER', 'NURSE', 'ACCOUNTANT', 'PHARMACIST'] });
  const admin = as('ORG_ADMIN');
  const post = sending('ORG_ADMIN');
  const cashier = sending('CASHIER');

  // Two patients and visits at the main site (one a walk-in), one at the clinic; two invoices paid
  // in part and in full through the desk.
  const tricky = { firstName: '=HYPERLINK("x")', lastName: 'Obbo, Jr' };
  const p1 = (await post('POST', '/api/patients', { id: 'P1', firstName: 'Grace', lastName: 'Atim', siteId: main })).body.patientCode;
  const p2 = (await post('POST', '/api/patients', { id: 'P2', ...tricky, siteId: main })).body.patientCode;
  await post('POST', '/api/patients', { id: 'P3', firstName: 'Away', lastName: 'Patient', patientCode: 'PT-3', siteId: clinic });
  const visit = async (id, patientId, siteId, extra) => (await post('POST', '/api/visits', {
    id, siteId, patientId, status: 'WAITING_BILLING', visitType: 'OPD', toSeeServiceName: 'Consultation', toSeeServiceFee: 20000, ...extra,
  })).body.visitCode;
  await visit('V1', 'P1', main, {});
  const v2 = await visit('V2', 'P2', main, { visitType: 'PHARMACY_ONLY', category: 'Walk-in' });
  await visit('V3', 'P3', clinic, {});
  const i1 = (await cashier('POST', '/api/invoices', { visitId: 'V1' })).body;
  await cashier('POST', `/api/invoices/${i1.id}/items`, { description: 'Malaria RDT', quantity: 1, unitPrice: 5000 });
  const i1Total = (await cashier('GET', `/api/invoices/${i1.id}`)).body.totalAmount;
  assert.equal((await cashier('POST', `/api/invoices/${i1.id}/payments`, { amount: '15000', method: 'CASH' })).status, 201);
  const i2 = (await cashier('POST', '/api/invoices', { visitId: 'V2' })).body;
  const i2Total = (await cashier('GET', `/api/invoices/${i2.id}`)).body.totalAmount;
  assert.equal((await cashier('POST', `/api/invoices/${i2.id}/payments`, { amount: String(i2Total), method: 'MOMO_MANUAL' })).status, 201);

  // The rest as their areas store it.
  withRecords(dataDir, (store) => {
    const put = (collection, parent, record) => store.insert(collection, parent, { createdAt: ago(30), updatedAt: ago(30), ...record });
    put('visits/triage-notes', 'V1', { id: 'T1', visitId: 'V1', nurseName: 'Nurse One', nurseId: 'N1', vitalsJson: { temperature: '36.5', pulse: '80' } });
    put('visits/triage-notes', 'V2', { id: 'T2', visitId: 'V2', nurseName: 'Nurse Amp', nurseId: 'nurse&1', vitalsJson: { temperature: '37.5', pulse: '91' }, createdAt: ago(20) });
    put('visits/triage-notes', 'V3', { id: 'T3', visitId: 'V3', nurseName: 'Away Nurse', nurseId: 'N3', vitalsJson: { temperature: '40', pulse: '150' } });
    put('visits/triage-notes', 'V1', { id: 'T0', visitId: 'V1', nurseName: 'Nurse One', nurseId: 'N1', vitalsJson: {}, createdAt: ago(10 * 24 * 60) });
    put('visits/doctor-notes', 'V1', { id: 'D1', visitId: 'V1', doctorName: 'Dr A', doctorId: 'DOC1', createdAt: ago(15) });
    put('visits/diagnoses', 'V1', { id: 'X1', visitId: 'V1', icdCode: 'B54', description: 'Malaria' });
    put('visits/diagnoses', 'V2', { id: 'X2', visitId: 'V2', icdCode: '', description: 'Headache' });
    put('visits/diagnoses', 'V2', { id: 'X3', visitId: 'V2', icdCode: 'B54', description: 'Malaria' });
    put('visits/lab-orders', 'V1', { id: 'L1', visitId: 'V1', siteId: main, status: 'COMPLETED', testsJson: [{ name: 'Malaria RDT' }, { name: 'FBC' }],
      createdAt: ago(100), completedAt: ago(40), results: [{ enteredByName: 'Test lab technician', resultJson: [] }] });
    put('visits/lab-orders', 'V2', { id: 'L2', visitId: 'V2', siteId: main, status: 'ORDERED', testsJson: [{ name: 'Malaria RDT' }] });
    put('visits/lab-orders', 'V3', { id: 'L3', visitId: 'V3', siteId: clinic, status: 'ORDERED', testsJson: [{ name: 'Away test' }] });
    put('radiology-orders', '', { id: 'R1', visitId: 'V1', siteId: main, examType: 'X-Ray', bodyPart: 'Chest', status: 'REPORTED', createdAt: ago(200),
      reports: [{ createdAt: ago(110) }] });
    put('radiology-orders', '', { id: 'R2', visitId: 'V2', siteId: main, examType: 'X-Ray', bodyPart: 'Left wrist', status: 'REQUESTED', reports: [] });
    put('radiology-orders', '', { id: 'R3', visitId: 'V1', siteId: main, examType: 'Ultrasound', bodyPart: 'Abdomen', status: 'SCHEDULED', reports: [] });
    put('visits/dispensations', 'V2', { id: 'DS1', visitId: 'V2', siteId: main, items: [{ itemId: 'IT1', qty: 4 }], dispensedByUserId: 'PH1' });
    put('adverse-drug-reactions', '', { id: 'A1', patientId: 'P1', drugName: 'Penicillin', severity: 'SEVERE', flaggedOnPatient: true, reporterName: 'Dr A' });
    put('adverse-drug-reactions', '', { id: 'A2', patientId: 'P3', siteId: clinic, drugName: 'Away drug', severity: 'MILD' });
    put('pharmacy-returns', '', { id: 'RT1', patientId: 'P2', siteId: main, drugName: 'Paracetamol', quantityReturned: 4, status: 'PENDING', requestedByName: 'Test pharmacist' });
    put('items', '', { id: 'IT1', name: 'Paracetamol', sku: 'PCM', baseUnit: 'tablet', reorderLevel: 10, siteId: main });
    put('items', '', { id: 'IT2', name: 'Gloves', sku: 'GLV', baseUnit: 'box', reorderLevel: 2, siteId: main });
    put('inventory', '', { id: 'B1', itemId: 'IT1', batchNo: 'B-1', qtyOnHand: 6, siteId: main });
    put('inventory', '', { id: 'B2', itemId: 'IT2', batchNo: 'B-2', qtyOnHand: 0, siteId: main });
    put('wards', '', { id: 'W1', name: 'Medical', siteId: main, totalBeds: 4 });
    put('beds', '', { id: 'BD1', bedNumber: 'M-1', wardId: 'W1', siteId: main, status: 'OCCUPIED' });
    put('beds', '', { id: 'BD2', bedNumber: 'M-2', wardId: 'W1', siteId: main, status: 'AVAILABLE' });
    put('admissions', '', { id: 'AD1', patientId: 'P1', visitId: 'V1', siteId: main, wardId: 'W1', wardName: 'Medical', bedId: 'BD1', status: 'ADMITTED', admissionDate: ago(60) });
    put('admissions', '', { id: 'AD2', patientId: 'P2', visitId: 'V2', siteId: main, wardId: 'W1', wardName: 'Medical', status: 'DISCHARGED',
      admissionDate: ago(3 * 24 * 60), dischargeDate: ago(60) });
    put('admissions/medication-administrations', 'AD1', { id: 'M1', admissionId: 'AD1', siteId: main, status: 'GIVEN', scheduledTime: ago(50), administeredByUserId: 'N1' });
    put('admissions/medication-administrations', 'AD1', { id: 'M2', admissionId: 'AD1', siteId: main, status: 'MISSED', scheduledTime: ago(40) });
    put('admissions/nursing-notes', 'AD1', { id: 'NN1', admissionId: 'AD1', noteType: 'OBSERVATION' });
    put('admissions/care-plans', 'AD1', { id: 'CP1', admissionId: 'AD1', siteId: main, status: 'ACTIVE' });
    put('referrals', '', { id: 'RF1', patientId: 'P1', createdAtSiteId: main, referredToSiteId: clinic, bookingType: 'XRAY', status: 'SCHEDULED' });
    put('referrals', '', { id: 'RF2', patientId: 'P2', createdAtSiteId: main, referredToSiteId: clinic, bookingType: 'XRAY', status: 'CANCELLED' });
    put('expenditures', '', { id: 'E1', siteId: main, expenditureDate: clinicDay(Date.now()), category: 'FUEL', amount: 3000.5 });
    put('finance-other-income', '', { id: 'O1', siteId: main, incomeDate: clinicDay(Date.now()), incomeSource: 'Canteen', paymentMethod: 'CASH', amount: 1200 });
    put('theatre-rooms', '', { id: 'TR1', name: 'Main Theatre', site_id: main });
    put('theatre-procedures', '', { id: 'PR1', name: 'Appendectomy', site_id: main });
    put('theatre-bookings', '', { id: 'BK1', patient_id: 'P1', procedure_id: 'PR1', theatre_id: 'TR1', surgeon_name: 'Dr A', site_id: main, status: 'BOOKED', scheduled_for: ago(-120) });
    put('theatre-bookings', '', { id: 'BK2', patient_id: 'P2', procedure_id: 'PR1', site_id: main, status: 'CANCELLED', scheduled_for: ago(120) });
    put('theatre-bookings', '', { id: 'BK3', patient_id: 'P3', procedure_id: 'PR1', site_id: clinic, status: 'BOOKED', scheduled_for: ago(60) });
    put('theatre-bookings', '', { id: 'BK4', patient_id: 'P1', procedure_id: 'PR1', site_id: main, status: 'BOOKED', scheduled_for: ago(20 * 24 * 60) });
    put('hiv-enrollments', '', { id: 'H1', patientId: 'P1', siteId: main, enrollmentDate: '2026-05-02', status: 'ACTIVE', entryPoint: 'PMTCT', tbCoinfection: true,
      regimens: [{ regimenName: 'TDF/3TC/DTG', regimenLine: 'FIRST', startDate: '2026-05-02', endDate: null }],
      cd4: [{ testDate: '2026-05-02', cd4Count: 150 }], vl: [{ testDate: '2026-06-01', vlCopies: 50 }] });
    put('hiv-enrollments', '', { id: 'H2', patientId: 'P2', siteId: main, enrollmentDate: '2025-01-10', status: 'ACTIVE',
      regimens: [{ regimenName: 'AZT/3TC/LPV/r', regimenLine: 'SECOND', startDate: '2025-06-01', endDate: null }], vl: [{ testDate: '2026-04-10', vlCopies: 5000 }] });
    put('hiv-enrollments', '', { id: 'H3', patientId: 'P1', siteId: main, enrollmentDate: '2026-08-01', status: 'DEAD' });
  });
  const get = async (name, query = `site_id=${main}&${PERIOD}`) => {
    const res = await admin('GET', `/api/reports/${name}?${query}`);
    assert.equal(res.status, 200, `${name}: ${JSON.stringify(res.body)}`);
    return res.body;
  };

  await t.test('visits, triage, consultations and referrals of the main site', async () => {
    const opd = await get('opd-summary');
    assert.deepEqual([opd.totalVisits, opd.opdVisits, opd.selfRequestVisits, opd.uniquePatients], [2, 1, 1, 2]);
    assert.deepEqual(opd.statusBreakdown, { BILLED: 2 });
    // Without a site, a report covers the user's own: the main site's nurse, the main site; the
    // organisation's administrator, both.
    assert.equal((await as('NURSE')('GET', `/api/reports/opd-summary?${PERIOD}`)).body.totalVisits, 2);
    assert.equal((await get('opd-summary', PERIOD)).totalVisits, 3);
    assert.ok(opd.topServices.some((s) => s.name === 'Malaria RDT' && s.count === 1), JSON.stringify(opd.topServices));
    const triage = await get('triage-summary');
    assert.deepEqual([triage.total, triage.uniquePatients, triage.avgTemp, triage.avgPulse], [2, 2, 37, 86]);
    assert.deepEqual(triage.byNurse.map((n) => [n.nurse_name, n.triage_count]).sort(), [['Nurse Amp', 1], ['Nurse One', 1]]);
    const clinical = await get('clinical-summary');
    assert.deepEqual([clinical.totalConsultations, clinical.uniquePatients, clinical.byDoctor.length], [1, 1, 1]);
    assert.deepEqual(clinical.topDiagnoses, [{ icd_code: 'B54', description: 'Malaria', count: 2 }, { icd_code: '', description: 'Headache', count: 1 }]);
    const referrals = await get('referrals-summary');
    assert.deepEqual([referrals.total, referrals.confirmed, referrals.completed, referrals.cancelled], [2, 1, 0, 1]);
    assert.deepEqual(referrals.byType, [{ booking_type: 'XRAY', count: 2 }]);
    assert.equal(referrals.byDestination.length, 1);
  });

  await t.test('wards and nursing', async () => {
    const ipd = await get('ipd-summary');
    assert.deepEqual([ipd.admissionsInPeriod, ipd.dischargesInPeriod, ipd.currentInpatients], [1, 1, 1]);
    assert.ok(Math.abs(ipd.avgLengthOfStay - 3) < 0.1, String(ipd.avgLengthOfStay));
    assert.deepEqual(ipd.wardBreakdown, [{ ward: 'Medical', count: 1 }]);
    const census = await get('ipd-census');
    assert.deepEqual(census.wardSummary, [{ ward_name: 'Medical', occupied: 1, total_beds: 2, available_beds: 1 }]);
    assert.deepEqual(census.periodAdmissions.map((a) => [a.patient_name, a.patient_code, a.status]), [['Grace Atim', p1, 'ADMITTED']]);
    const nursing = await get('nursing-summary');
    assert.deepEqual([nursing.mar.total_scheduled, nursing.mar.administered, nursing.mar.missed, nursing.mar.compliance_rate], [2, 1, 1, 50]);
    assert.deepEqual([nursing.notes.total, nursing.notes.vitalRecordings], [1, 1]);
    assert.deepEqual(nursing.carePlans, { total: 1, byStatus: [{ status: 'ACTIVE', count: 1 }] });
  });

  await t.test('money: collections, billing detail, cashbook, the office and the organisation', async () => {
    const cash = await get('cashier-summary');
    const collected = 15000 + Number(i2Total);
    assert.deepEqual([cash.totalCollected, cash.invoiceCount, cash.paymentCount], [collected, 2, 2]);
    assert.deepEqual(cash.byMethod.map((m) => [m.method, m.count]).sort(), [['CASH', 1], ['MOMO_MANUAL', 1]]);
    assert.deepEqual(cash.byCashier.map((c) => [c.role, c.total]), [['CASHIER', collected]]);
    const bill = await get('billing-detail');
    assert.deepEqual(bill.summary, {
      totalBilled: Number(i1Total) + Number(i2Total), invoiceCount: 2, totalCollected: collected, totalOutstanding: Number(i1Total) - 15000, totalRefunded: 0,
    });
    const row = bill.rows.find((r) => r.patientCode === p2);
    assert.deepEqual([row.patientName, row.amountDue, row.status, row.paymentMethods], ['=HYPERLINK("x") Obbo, Jr', 0, 'PAID', 'MOMO_MANUAL']);
    const daily = await get('cashier-daily');
    assert.deepEqual([daily.totalCollected, daily.totalOtherIncome, daily.totalExpenditure], [collected, 1200, 3000.5]);
    assert.deepEqual(daily.dailyTotals.map((d) => [d.total, d.payments, d.invoices]), [[collected, 2, 2]]);
    const ext = await get('finance-extended');
    assert.deepEqual([ext.totalExpenditure, ext.totalOtherIncome, ext.totalOutstanding], [3000.5, 1200, Number(i1Total) - 15000]);
    assert.deepEqual(ext.expendByCategory, [{ category: 'FUEL', total: 3000.5 }]);
    assert.deepEqual(ext.otherIncomeBySource, [{ source: 'Canteen', method: 'CASH', total: 1200, count: 1 }]);
    const kpi = await get('org-kpi', PERIOD);
    const mainRow = kpi.sites.find((s) => s.opd_visits === 2);
    assert.deepEqual([mainRow.revenue, mainRow.expenditure, mainRow.netRevenue], [collected + 1200, 3000.5, collected + 1200 - 3000.5]);
    assert.deepEqual([kpi.totals.visits, kpi.totals.admissions], [3, 1]);
  });

  await t.test('laboratory, imaging, pharmacy and stores', async () => {
    const lab = await get('lab-summary');
    assert.deepEqual([lab.totalOrders, lab.completed, lab.completionRate, lab.pending, lab.avgTurnaroundMins], [2, 1, 50, 1, 60]);
    assert.deepEqual(lab.topTests, [{ name: 'Malaria RDT', count: 2 }, { name: 'FBC', count: 1 }]);
    const rad = await get('radiology-summary');
    assert.deepEqual([rad.total, rad.completed, rad.ordered, rad.avgTurnaroundMins], [3, 1, 2, 90]);
    assert.deepEqual(rad.byType, [{ exam_type: 'X-Ray', count: 2 }, { exam_type: 'Ultrasound', count: 1 }]);
    const disp = await get('dispensation-log');
    assert.deepEqual([disp.total, disp.uniquePatients, disp.uniquePharmacists, disp.recent[0].patient_code], [1, 1, 1, p2]);
    const adr = await get('adr-returns');
    assert.deepEqual([adr.adr.total, adr.adr.severe, adr.adr.flagged, adr.returns.total, adr.returns.pending], [1, 1, 1, 1, 1]);
    const stock = await get('stock-movement-log');
    assert.deepEqual(stock.byType, [{ type: 'STOCK_IN', count: 2 }, { type: 'DISPENSE', count: 1 }]);
    assert.ok(stock.movements.some((m) => m.type === 'DISPENSE' && m.item_name === 'Paracetamol' && m.qty === -4 && m.sku === 'PCM'));
    const low = await get('low-stock', `site_id=${main}`);
    assert.deepEqual([low.totalLowStock, low.outOfStock], [2, 1]);
    assert.deepEqual(low.items.map((i) => [i.name, i.current_stock, i.reorder_level, i.unit]), [['Paracetamol', 6, 10, 'tablet'], ['Gloves', 0, 2, 'box']]);
    const pharmacy = (await admin('GET', `/api/pharmacy/reports?site_id=${main}&${PERIOD}`)).body;
    assert.equal(pharmacy.topDrugs.every((d) => Number.isInteger(d.count)), true);
  });

  await t.test('the theatre: the period\'s operations at the site, unassigned ones too', async () => {
    const res = await as('ORG_ADMIN')('GET', `/api/theatre/report?siteId=${encodeURIComponent(main)}&${PERIOD}`);
    assert.equal(res.status, 200, JSON.stringify(res.body));
    const { summary, topProcedures, bySurgeon, byMonth, recent } = res.body;
    assert.deepEqual(summary, { total: 2, completed: 0, cancelled: 1, booked: 1, in_progress: 0 });
    assert.deepEqual(topProcedures, [{ procedure_name: 'Appendectomy', total: 2, completed: 0, cancelled: 1 }]);
    assert.deepEqual(bySurgeon.map((s) => [s.surgeon_name, s.total]).sort(), [['Dr A', 1], [null, 1]].sort());
    assert.equal(byMonth.reduce((n, m) => n + m.total, 0), 3, 'the twelve months hold the one before the period too');
    assert.deepEqual(recent.map((r) => [r.patient_name, r.procedure_name, r.theatre_name, r.status]),
      [['Grace Atim', 'Appendectomy', 'Main Theatre', 'BOOKED'], ['=HYPERLINK("x") Obbo, Jr', 'Appendectomy', null, 'CANCELLED']]);
  });

  await t.test('the HIV cohort at a quarter\'s end', async () => {
    const hiv = (await admin('GET', `/api/hiv/cohort-summary?quarter_start=2026-04-01&quarter_end=2026-06-30&site_id=${main}`)).body;
    assert.deepEqual(
      [hiv.totalEverEnrolled, hiv.currentlyActive, hiv.newThisQuarter, hiv.dead, hiv.tbCoinfected, hiv.pmtctLinked, hiv.onFirstLine, hiv.onSecondLine,
        hiv.vlSuppressed, hiv.vlSuppressionRate, hiv.cd4Below200],
      [2, 2, 1, 0, 1, 1, 1, 1, 1, 50, 1]);
    assert.deepEqual(hiv.regimenBreakdown.map((r) => [r.regimenName, r.regimenLine, r.count]).sort(), [['AZT/3TC/LPV/r', 'SECOND', 1], ['TDF/3TC/DTG', 'FIRST', 1]]);
    const later = (await admin('GET', `/api/hiv/cohort-summary?quarter_start=2026-07-01&quarter_end=2026-09-30&site_id=${main}`)).body;
    assert.deepEqual([later.totalEverEnrolled, later.dead, later.newThisQuarter], [3, 1, 1]);
  });

  await t.test('staff activity: filters, pages, an id holding "&", and the whole period as a file', async () => {
    const all = await get('staff-activity-records');
    assert.deepEqual([all.total, all.pageSize], [5, 50]);
    assert.deepEqual(all.records.map((r) => r.activityType).sort(), ['DISPENSATION', 'DOCTOR_NOTE', 'LAB_RESULT', 'TRIAGE', 'TRIAGE']);
    assert.deepEqual(all.records.map((r) => r.createdAt), all.records.map((r) => r.createdAt).sort().reverse(), 'newest first');
    const page2 = await get('staff-activity-records', `site_id=${main}&${PERIOD}&page=2&page_size=4`);
    assert.deepEqual([page2.total, page2.page, page2.pageSize, page2.records.length], [all.total, 2, 4, all.total - 4]);
    assert.deepEqual(page2.records, all.records.slice(4));
    const amp = await get('staff-activity-records', `site_id=${main}&${PERIOD}&user_id=${encodeURIComponent('nurse&1')}`);
    assert.deepEqual(amp.records.map((r) => [r.staffName, r.activityType, r.visitCode]), [['Nurse Amp', 'TRIAGE', v2]]);
    const labOnly = await get('staff-activity-records', `site_id=${main}&${PERIOD}&activity_type=lab`);
    assert.deepEqual(labOnly.records.map((r) => [r.staffName, r.patientName]), [['Test lab technician', 'Grace Atim']]);
    for (const [query, field] of [['activity_type=all-of-it', 'activity_type'], ['page=0', 'page'], ['page_size=501', 'page_size']]) {
      const res = await admin('GET', `/api/reports/staff-activity-records?site_id=${main}&${PERIOD}&${query}`);
      assert.deepEqual([res.status, res.body.field], [400, field], query);
    }
    const file = await admin('GET', `/api/reports/staff-activity-records-export?site_id=${main}&${PERIOD}`);
    assert.match(file.headers['content-type'], /^text\/csv/);
    const lines = file.bytes.toString('utf8').split('\r\n');
    assert.equal(lines.length, 1 + all.total, 'the whole period, unpaged');
    assert.equal(lines[0], '\uFEFFStaff,Role,Activity,Patient,Visit Code,Date / Time');
    const staffList = (await admin('GET', `/api/reports/staff-list?site_id=${main}`)).body.data;
    assert.ok(staffList.some((a) => a.role === 'CASHIER'));
    assert.ok(staffList.every((a) => Object.keys(a).sort().join() === 'fullName,id,role'), JSON.stringify(staffList[0]));
  });

  await t.test('the files are CSV bytes of the same rows', async () => {
    const file = await admin('GET', `/api/reports/billing-detail-export?site_id=${main}&${PERIOD}`);
    const text = file.bytes.toString('utf8');
    assert.deepEqual([...file.bytes.subarray(0, 3)], [0xEF, 0xBB, 0xBF]);
    const rows = text.slice(1).split('\r\n');
    assert.equal(rows.length, 3);
    assert.ok(rows.some((r) => r.includes(`,"'=HYPERLINK(""x"") Obbo, Jr",${p2},`)), text);
    assert.match(file.headers['content-disposition'], /billing-report-\d{4}-\d{2}-\d{2}-to-\d{4}-\d{2}-\d{2}\.csv/);
    const labFile = (await admin('GET', `/api/reports/lab-export?site_id=${main}&${PERIOD}`)).bytes.toString('utf8').split('\r\n');
    assert.equal(labFile.length, 3);
    assert.match(labFile.find((l) => l.includes('COMPLETED')), /Malaria RDT; FBC,COMPLETED,.*,60$/);
  });
});

test('who may run which report, and where', async (t) => {
  const { as, main, clinic } = await startWorld(t, { roles: ['NURSE', 'CASHIER', 'ACCOUNTANT', 'PHARMACIST', 'THEATRE_ASSISTANT', 'RECEPTION'] });
  const cases = [
    // [role, path, status]
    ['NURSE', `/api/reports/cashier-summary?${PERIOD}`, 403],
    ['NURSE', `/api/reports/nursing-summary?${PERIOD}`, 200],
    ['CASHIER', `/api/reports/opd-summary?${PERIOD}`, 403],
    ['CASHIER', `/api/reports/billing-detail-export?${PERIOD}`, 200],
    ['CASHIER', `/api/reports/org-kpi?${PERIOD}`, 403],
    ['ACCOUNTANT', `/api/reports/org-kpi?${PERIOD}`, 200],
    ['RECEPTION', `/api/reports/referrals-summary?${PERIOD}`, 200],
    ['RECEPTION', `/api/reports/lab-summary?${PERIOD}`, 403],
    ['PHARMACIST', '/api/reports/low-stock', 200],
    ['PHARMACIST', `/api/reports/staff-activity-records?${PERIOD}`, 403],
    ['PHARMACIST', `/api/reports/staff-list?site_id=${main}`, 403],
    ['THEATRE_ASSISTANT', `/api/theatre/report?${PERIOD}`, 200],
    ['THEATRE_ASSISTANT', `/api/hiv/cohort-summary?site_id=${main}`, 403],
    ['NURSE', `/api/hiv/cohort-summary?site_id=${main}`, 403],
    ['NURSE', `/api/pharmacy/reports?${PERIOD}`, 200],
    // A user of the main site names the clinic, or an organisation not theirs.
    ['NURSE', `/api/reports/opd-summary?site_id=${clinic}&${PERIOD}`, 403],
    ['THEATRE_ASSISTANT', `/api/theatre/report?siteId=${clinic}&${PERIOD}`, 403],
    ['ACCOUNTANT', `/api/reports/org-kpi?org_id=another-org&${PERIOD}`, 403],
    ['ORG_ADMIN', `/api/reports/org-kpi?org_id=another-org&${PERIOD}`, 403],
    // A period that is not one.
    ['NURSE', '/api/reports/opd-summary?from=2026-02-30&to=2026-03-01', 400],
    ['NURSE', '/api/reports/opd-summary?to=2026-03-01', 400],
  ];
  const wrong = [];
  for (const [role, url, status] of cases) {
    const res = await as(role)('GET', url);
    if (res.status !== status) wrong.push(`${role} ${url}: ${res.status} ${JSON.stringify(res.body).slice(0, 120)}`);
    if (status === 403 && !res.body?.message) wrong.push(`${role} ${url}: a refusal without a message`);
  }
  assert.deepEqual(wrong, []);
  const refused = await as('CASHIER')('GET', `/api/reports/opd-summary?${PERIOD}`);
  assert.equal(refused.body.message, 'Your role does not run the "OPD" report.');
  // Instants and plain days read the same period.
  const days = (await as('NURSE')('GET', `/api/reports/opd-summary?site_id=${main}&from=2026-06-01&to=2026-06-01`)).body;
  const instants = (await as('NURSE')('GET', `/api/reports/opd-summary?site_id=${main}&from=2026-05-31T21%3A00%3A00.000Z&to=2026-06-01T20%3A59%3A59.000Z`)).body;
  assert.deepEqual(days, instants);
});

test('every built-in role a report is offered to views reports by default', () => {
  const { defaultsFor, BUILT_IN_ROLES } = require('../backend/permissions.cjs');
  const { REPORT_ROLES_BY_KEY } = require('../backend/domains/reports/catalogue.cjs');
  const offered = new Set(Object.values(REPORT_ROLES_BY_KEY).flat());
  const missing = BUILT_IN_ROLES.filter((role) => offered.has(role) && !defaultsFor(role).find((g) => g.feature === 'reports').canView);
  assert.deepEqual(missing, []);
});
