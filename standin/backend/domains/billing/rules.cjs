'use strict';
// What billing's records obey.

// The links of invoices (kept as their own list, after any other rules of this file): an invoice
// is of a site and of a registered patient when it names one (a walk-in sale names none), its
// visit exists and is that patient's, and a payment
// names an invoice that exists.
const { namesASite, namesA, visitOfItsPatient } = require('../../record-links.cjs');

const invoiceLinks = [
  namesASite(['invoices'], { required: true }),
  namesA('invoices', 'patientId', 'patients'),
  namesA('invoices', 'visitId', 'visits'),
  visitOfItsPatient('invoices'),
  namesA('invoices/payments', 'invoiceId', 'invoices', { required: true }),
];

module.exports = [...(Array.isArray(module.exports) ? module.exports : []), ...invoiceLinks];
