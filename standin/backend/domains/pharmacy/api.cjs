'use strict';
// What other areas may ask of the pharmacy. It owns items and stock batches, prescription items,
// dispensing and adverse reactions.

const { itemById } = require('./inventory.cjs');
const { isUncheckedWalkInLine, removeInvoiceItem } = require('./dispense-queue.cjs');
const { correctPrescription } = require('./prescription-items.cjs');

module.exports = {
  itemById,
  // DELETE /api/invoice-items/:id for a line of a walk-in request the pharmacist has not checked
  // and nobody has paid: whether the line is one, and its removal (the request's line and its
  // invoice line).
  isUncheckedWalkInLine,
  removeWalkInLine: removeInvoiceItem,
  // A correction of a prescription item (the record-correction dialog).
  correctPrescription,
};
