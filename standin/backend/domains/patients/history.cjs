'use strict';
// One patient's history as the profile reads it: admissions, coverage and
// insurance, lab orders, invoices and e-mails, each read from its owner.

const { notFound } = require('../../http.cjs');
const { byField, money } = require('./shared.cjs');
const { inScope, siteOf } = require('../../site-access.cjs');
const { invoicesOfPatient, invoiceFiguresById, insurerNamed } = require('../billing/api.cjs');
const { admissionsOfPatient } = require('../inpatient/api.cjs');
const { labOrdersOfPatient } = require('../lab/api.cjs');
const { visitIdsOfPatient } = require('../visits/api.cjs');

// The patient's records of the user's sites only.
const ofUsersSites = (ctx, collection) => (record) => inScope(ctx.sites, siteOf(ctx.app.store, record, collection));

function patientOf(ctx) {
  const patient = ctx.app.store.get('patients', '', ctx.params.patientId);
  if (!patient) throw notFound();
  return patient;
}

function admissions(ctx) {
  const patient = patientOf(ctx);
  const rows = admissionsOfPatient(ctx.app.store, patient.id).filter(ofUsersSites(ctx, 'admissions'));
  const body = rows.map((a) => {
    const end = a.dischargeDate ? new Date(a.dischargeDate) : new Date();
    const days = a.admissionDate ? Math.max(0, Math.round((end - new Date(a.admissionDate)) / 86400000)) : null;
    return { ...a, days: a.days ?? days };
  });
  return { status: 200, body };
}

// The ADMITTED admission, or {}.
function activeAdmission(ctx) {
  const patient = patientOf(ctx);
  const open = admissionsOfPatient(ctx.app.store, patient.id).find((a) => a.status === 'ADMITTED');
  return { status: 200, body: open ?? {} };
}

function insurerOf(ctx, patient) {
  if (!patient.insuranceName) return null;
  return insurerNamed(ctx.app.store, patient.insuranceName) ?? { name: patient.insuranceName };
}

function insuranceSummary(ctx) {
  const patient = patientOf(ctx);
  const insurer = insurerOf(ctx, patient);
  const cover = patient?.insurance;
  if (!insurer && cover && typeof cover === 'object') {
    // Cover written on the patient record itself (the billing demo's insured patients).
    return {
      status: 200,
      body: {
        hasInsurance: true, insurerName: cover.insurerName ?? '', policy: { policyNumber: cover.policyNumber ?? '' },
        coveragePercentage: cover.coveragePercentage ?? 0, patientPercentage: cover.patientPercentage ?? 0,
      },
    };
  }
  if (!insurer) return { status: 200, body: { hasInsurance: false } };
  const covered = money(insurer.coveragePercentage ?? 100);
  return {
    status: 200,
    body: {
      hasInsurance: true,
      insurerName: insurer.name,
      policy: { policyNumber: patient.insuranceCardNo ?? null, mainMember: patient.insuranceMainMember ?? null },
      coveragePercentage: covered,
      patientPercentage: 100 - covered,
    },
  };
}

// What the patient's cover pays now: the insurer's share, or the billing account.
function liveCoverage(ctx) {
  const patient = patientOf(ctx);
  const insurer = insurerOf(ctx, patient);
  const body = {};
  if (insurer) {
    body.scheme = insurer.name;
    body.cardNo = patient.insuranceCardNo ?? null;
    body.coveredPercent = money(insurer.coveragePercentage ?? 100);
  }
  if (patient.defaultBillNo) body.billingAccount = patient.toBillCustomer ?? patient.defaultBillNo;
  if (patient.defaultBillMode) body.billMode = patient.defaultBillMode;
  return { status: 200, body };
}

// The patient's invoices, newest first, with what is paid and due (billing's figures).
function invoices(ctx) {
  const patient = patientOf(ctx);
  const store = ctx.app.store;
  return { status: 200, body: invoicesOfPatient(store, patient.id).filter(ofUsersSites(ctx, 'invoices')) };
}

// Lab orders of the patient's visits (or carrying the patient's id), newest
// first, with their result records and whether their invoice is paid.
function labOrders(ctx) {
  const patient = patientOf(ctx);
  const store = ctx.app.store;
  const rows = labOrdersOfPatient(store, patient.id, visitIdsOfPatient(store, patient.id))
    .filter(ofUsersSites(ctx, 'visits/lab-orders'));
  const body = rows.map((order) => {
    const figures = order.invoiceId ? invoiceFiguresById(store, order.invoiceId) : null;
    return { ...order, invoicePaid: figures ? figures.balance <= 0 : (order.invoicePaid ?? false) };
  });
  return { status: 200, body };
}

function emailLogs(ctx) {
  const patient = patientOf(ctx);
  return { status: 200, body: byField(ctx.app.store, 'email-logs', 'patientId', patient.id, { order: "data ->> '$.sentAt' DESC, seq DESC" }) };
}

module.exports = { admissions, activeAdmission, insuranceSummary, liveCoverage, invoices, labOrders, emailLogs };
