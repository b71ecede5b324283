'use strict';
// What other areas may ask of billing. Billing owns invoices, their lines (every charge, named by
// its sourceRef: "lab-order:<id>", "radiology-order:<id>", "prescription-item:<id>",
// "walk-in-line:<id>", "charge:<id>"), payments, refunds, wallets and group accounts; no other
// area reads or writes them except through these functions.

const { addLine, removeLinesFor, cents } = require('./visit-lines.cjs');
const { invoiceStatesByVisit, newInvoice } = require('./invoices.cjs');

module.exports = { addLine, removeLinesFor, cents, invoiceStatesByVisit, newInvoice };
