'use strict';
// The data browser: the administrators' look through the stored records, one category and one
// site at a time, fifty a page with a search, and the category (or a page of it) as a CSV file.
// Every category is read from its owner's records through its api.cjs, counted and cut in SQL;
// each row answers the fields the browser's columns name.

const patients = require('../patients/api.cjs');
const visits = require('../visits/api.cjs');
const cds = require('../cds/api.cjs');
const pharmacy = require('../pharmacy/api.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const lab = require('../lab/api.cjs');
const billing = require('../billing/api.cjs');
const inpatient = require('../inpatient/api.cjs');
const theatre = require('../theatre/api.cjs');
const frontdesk = require('../frontdesk/api.cjs');
const finance = require('../finance/api.cjs');
const { text } = require('./common.cjs');

const val = (v) => (v === undefined ? null : v);

// A record's patient: its name and code, from the record's own copy, its embedded patient or
// the register.
function patientOf(store, record) {
  const own = text(record.patientName);
  const embedded = record.patient && typeof record.patient === 'object' ? record.patient : null;
  const p = embedded && (embedded.firstName || embedded.lastName) ? embedded : patients.patientById(store, record.patientId ?? record.patient_id);
  const name = own || (p ? [p.firstName, p.lastName].filter(Boolean).join(' ') : '');
  return { patientName: name || null, patientNumber: val(record.patientCode ?? record.patientNumber ?? p?.patientCode ?? p?.patientNumber) };
}

// The visit code of a record that names its visit.
function visitCodeOf(store, record) {
  if (record.visitCode) return record.visitCode;
  const v = record.visitId ? visits.visitById(store, record.visitId) : null;
  return v ? val(v.visitCode) : null;
}

// The patient and visit code of a record that names its patient, or only its visit.
function withVisit(store, r) {
  const named = r.patientId || r.patientName || (r.patient && typeof r.patient === 'object');
  const visit = !named && r.visitId ? visits.visitById(store, r.visitId) : null;
  return { ...patientOf(store, visit ?? r), visitCode: visitCodeOf(store, r) };
}

const catalogueRow = (r) => ({ id: r.id, code: val(r.code ?? r.serviceCode), name: val(r.name), category: val(r.category), price: val(r.price) });
const itemRow = (r) => ({ id: r.id, sku: val(r.sku), name: val(r.name), unit: val(r.unit ?? r.baseUnit), costPrice: val(r.costPrice), sellingPrice: val(r.sellingPrice), stockQuantity: val(r.stockQuantity) });

// key → [page(store, options), row(store, record)]; `options` {sites, texts, limit, offset}.
const CATEGORIES = {
  patients: [patients.patientPage, (s, r) => ({
    id: r.id, patientNumber: val(r.patientCode ?? r.patientNumber), name: [r.firstName, r.otherName ?? r.middleName, r.lastName].filter(Boolean).join(' ') || val(r.name),
    gender: val(r.sex ?? r.gender), dob: val(r.dob ?? r.dateOfBirth), phone: val(r.phone),
  })],
  visits: [visits.visitPage, (s, r) => ({
    id: r.id, visitNumber: val(r.visitCode), ...patientOf(s, r), visitType: val(r.visitType), status: val(r.status), createdAt: val(r.createdAt),
  })],
  drugs: [(s, o) => pharmacy.itemPage(s, 'DRUG', o), (s, r) => itemRow(r)],
  consumables: [(s, o) => pharmacy.itemPage(s, 'CONSUMABLE', o), (s, r) => itemRow(r)],
  'extra-charges': [(s, o) => orgsetup.cataloguePage(s, 'extra-charges', o), (s, r) => catalogueRow(r)],
  'lab-tests': [(s, o) => orgsetup.cataloguePage(s, 'lab-tests', o), (s, r) => ({ ...catalogueRow(r), labDepartment: val(r.labDepartment) })],
  procedures: [(s, o) => orgsetup.cataloguePage(s, 'procedures', o), (s, r) => ({ id: r.id, code: val(r.code), name: val(r.name), shortName: val(r.shortName ?? r.short_name), price: val(r.price) })],
  radiology: [lab.imagingCataloguePage, (s, r) => catalogueRow(r)],
  diseases: [cds.diseasePage, (s, r) => ({ id: r.id, icdCode: val(r.icdCode), diseaseCode: val(r.diseaseCode), name: val(r.name ?? r.description), category: val(r.category) })],
  dental: [(s, o) => orgsetup.cataloguePage(s, 'dental', o), (s, r) => catalogueRow(r)],
  invoices: [billing.invoicePage, (s, r) => ({
    id: r.id, invoiceNumber: val(r.invoiceNumber), ...withVisit(s, r), totalAmount: val(r.totalAmount), status: val(r.status), createdAt: val(r.createdAt),
  })],
  payments: [billing.paymentPage, (s, r) => {
    const invoice = s.get('invoices', '', String(r.invoiceId ?? '')) ?? {};
    return { id: r.id, reference: val(r.reference), invoiceNumber: val(invoice.invoiceNumber), patientName: patientOf(s, invoice).patientName, method: val(r.method), amount: val(r.amount), receivedAt: val(r.receivedAt ?? r.createdAt) };
  }],
  'lab-orders': [lab.labOrderPage, (s, r) => ({ id: r.id, ...withVisit(s, r), urgency: val(r.urgency), status: val(r.status), createdAt: val(r.createdAt) })],
  admissions: [inpatient.admissionPage, (s, r) => ({
    id: r.id, ...withVisit(s, r), diagnosis: val(r.diagnosis), status: val(r.status), admissionDate: val(r.admissionDate), dischargeDate: val(r.dischargeDate),
  })],
  'radiology-orders': [lab.imagingOrderPage, (s, r) => ({
    id: r.id, ...withVisit(s, r), examName: val(r.examName ?? r.bodyPart), examType: val(r.examType), examDate: val(r.examDate ?? r.scheduledFor ?? r.createdAt), status: val(r.status),
  })],
  'theatre-bookings': [theatre.bookingPage, (s, r) => ({
    id: r.id, ...patientOf(s, { ...r, patientId: r.patient_id }), visitCode: visitCodeOf(s, { visitId: r.visit_id ?? r.visitId }), procedureName: val(r.procedureName),
    scheduledFor: val(r.scheduled_for ?? r.scheduledFor), status: val(r.status),
  })],
  prescriptions: [pharmacy.prescriptionPage, (s, r) => ({
    id: r.id, drugName: val(r.drugName), ...withVisit(s, r), dosage: val(r.dosage), quantity: val(r.quantity), unitPrice: val(r.unitPrice), status: val(r.status), createdAt: val(r.createdAt),
  })],
  appointments: [frontdesk.appointmentPage, (s, r) => ({
    id: r.id, ...patientOf(s, r), providerName: orgsetup.providerName(s, r.providerId) || null, appointmentType: val(r.appointmentType), status: val(r.status),
    scheduledFor: val(r.scheduledFor), reason: val(r.reason ?? r.notes),
  })],
  expenditures: [finance.expenditurePage, (s, r) => ({
    id: r.id, category: val(r.category), description: val(r.description), givenTo: val(r.givenTo), amount: val(r.amount), reference: val(r.reference), expenditureDate: val(r.expenditureDate),
  })],
  diagnoses: [visits.diagnosisPage, (s, r) => ({
    id: r.id, ...withVisit(s, r), icdCode: val(r.icdCode), diseaseCode: val(r.diseaseCode), description: val(r.description), isPrimary: r.isPrimary === true, createdAt: val(r.createdAt),
  })],
};

// The columns of each category's rows (and of its CSV file), in the browser's order.
const COLUMNS = {
  patients: [['patientNumber', 'No.'], ['name', 'Name'], ['gender', 'Gender'], ['dob', 'Date of Birth'], ['phone', 'Phone']],
  visits: [['visitNumber', 'Visit No.'], ['patientName', 'Patient'], ['patientNumber', 'Patient No.'], ['visitType', 'Type'], ['status', 'Status'], ['createdAt', 'Date']],
  drugs: [['sku', 'SKU'], ['name', 'Name'], ['unit', 'Unit'], ['costPrice', 'Cost (UGX)'], ['sellingPrice', 'Price (UGX)'], ['stockQuantity', 'Stock']],
  'extra-charges': [['code', 'Code'], ['name', 'Name'], ['category', 'Category'], ['price', 'Price (UGX)']],
  'lab-tests': [['code', 'Code'], ['name', 'Name'], ['category', 'Category'], ['labDepartment', 'Department'], ['price', 'Price (UGX)']],
  procedures: [['code', 'Code'], ['name', 'Name'], ['shortName', 'Short Name'], ['price', 'Price (UGX)']],
  diseases: [['icdCode', 'ICD Code'], ['diseaseCode', 'Disease Code'], ['name', 'Name'], ['category', 'Category']],
  invoices: [['invoiceNumber', 'Invoice No.'], ['patientName', 'Patient'], ['patientNumber', 'Patient No.'], ['visitCode', 'Visit No.'], ['totalAmount', 'Amount (UGX)'], ['status', 'Status'], ['createdAt', 'Date']],
  payments: [['reference', 'Receipt No.'], ['invoiceNumber', 'Invoice No.'], ['patientName', 'Patient'], ['method', 'Method'], ['amount', 'Amount (UGX)'], ['receivedAt', 'Date']],
  'lab-orders': [['patientName', 'Patient'], ['patientNumber', 'Patient No.'], ['visitCode', 'Visit No.'], ['urgency', 'Urgency'], ['status', 'Status'], ['createdAt', 'Date']],
  admissions: [['patientName', 'Patient'], ['patientNumber', 'Patient No.'], ['visitCode', 'Visit No.'], ['diagnosis', 'Diagnosis'], ['status', 'Status'], ['admissionDate', 'Admitted'], ['dischargeDate', 'Discharged']],
  'radiology-orders': [['patientName', 'Patient'], ['patientNumber', 'Patient No.'], ['visitCode', 'Visit No.'], ['examName', 'Exam / Body Part'], ['examType', 'Type'], ['examDate', 'Exam Date'], ['status', 'Status']],
  'theatre-bookings': [['patientName', 'Patient'], ['patientNumber', 'Patient No.'], ['visitCode', 'Visit No.'], ['procedureName', 'Procedure'], ['scheduledFor', 'Date'], ['status', 'Status']],
  prescriptions: [['drugName', 'Drug'], ['patientName', 'Patient'], ['patientNumber', 'Patient No.'], ['visitCode', 'Visit No.'], ['dosage', 'Dosage'], ['quantity', 'Qty'], ['unitPrice', 'Unit Price (UGX)'], ['status', 'Status'], ['createdAt', 'Date']],
  appointments: [['patientName', 'Patient'], ['patientNumber', 'Patient No.'], ['providerName', 'Provider'], ['appointmentType', 'Type'], ['status', 'Status'], ['scheduledFor', 'Scheduled'], ['reason', 'Reason']],
  expenditures: [['category', 'Category'], ['description', 'Description'], ['givenTo', 'Given To'], ['amount', 'Amount (UGX)'], ['reference', 'Reference'], ['expenditureDate', 'Date']],
  diagnoses: [['patientName', 'Patient'], ['patientNumber', 'Patient No.'], ['visitCode', 'Visit No.'], ['icdCode', 'ICD Code'], ['diseaseCode', 'Disease Code'], ['description', 'Description'], ['isPrimary', 'Primary'], ['createdAt', 'Date']],
};
COLUMNS.consumables = COLUMNS.drugs;
COLUMNS.radiology = COLUMNS['extra-charges'];
COLUMNS.dental = COLUMNS['extra-charges'];

const CATEGORY_KEYS = Object.keys(CATEGORIES);

// The rows of `category` ({rows, total}) for `sites` (null: every site), the search text and
// the window.
function browse(store, category, { sites, search = '', limit = null, offset = 0 }) {
  const [page, row] = CATEGORIES[category];
  const texts = search.trim() ? [search.trim()] : [];
  const { rows, total } = page(store, { sites, texts, limit, offset });
  return { rows: rows.map((r) => row(store, r)), total };
}

// A hint for a category whose records are shared by every site.
function hintOf(category) {
  if (category === 'diseases') return 'The disease catalogue is shared by every site.';
  if (category === 'drugs' || category === 'consumables') return 'Stock is the quantity on hand at the chosen site.';
  return null;
}

module.exports = { CATEGORY_KEYS, COLUMNS, browse, hintOf };
