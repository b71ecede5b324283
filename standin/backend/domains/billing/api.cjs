'use strict';
// What other areas may ask of billing. Billing owns invoices, their lines (every charge, named by
// its sourceRef: "lab-order:<id>", "radiology-order:<id>", "prescription-item:<id>",
// "walk-in-line:<id>", "charge:<id>"), payments, refunds, wallets and group accounts; no other
// area reads or writes them except through these functions.

const lines = require('./visit-lines.cjs');
const { invoiceStatesByVisit, newInvoice, invoiceFigures, invoiceFiguresById, invoicesOfPatient } = require('./invoices.cjs');

module.exports = {
  // Charges: add one with its sourceRef; take off the unpaid lines of a sourceRef (a paid one is
  // refused with 409 LINE_PAID); the line of a sourceRef and whether it is paid.
  addLine: lines.addLine,
  removeLinesFor: lines.removeLinesFor,
  lineFor: lines.lineFor,
  // A correction of one line (the record-correction dialog).
  correctLine: lines.correctLine,
  // The visit's open invoice (made when missing), its summary, and an invoice's status by id.
  ensureInvoice: lines.ensureInvoice,
  invoiceSummary: lines.invoiceSummary,
  invoiceStatus: lines.invoiceStatus,
  invoiceStatesByVisit,
  // The lines of one kind on a site's invoices (the pharmacy's sales report).
  linesOfType: lines.linesOfType,
  newInvoice,
  // Paid and balance of an invoice, and a patient's invoices with them (the patient profile).
  invoiceFigures,
  invoiceFiguresById,
  invoicesOfPatient,
  // The insurer of this name (billing keeps the insurers until the payer desk moves them), or null.
  insurerNamed: (store, name) => {
    const row = store.db.prepare("SELECT data FROM records WHERE collection = 'insurers' AND data ->> '$.name' = ? LIMIT 1").get(String(name));
    return row ? JSON.parse(row.data) : null;
  },
  // Exact hundredths of a decimal text, as a BigInt.
  cents: lines.cents,
};
