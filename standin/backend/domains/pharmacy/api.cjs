'use strict';
// What other areas may ask of the pharmacy. It owns items and stock batches, prescription items,
// dispensing and adverse reactions.

const { itemById } = require('./inventory.cjs');
const { isUncheckedWalkInLine, removeInvoiceItem, waitingVisits } = require('./dispense-queue.cjs');
const { correctPrescription } = require('./prescription-items.cjs');

// How many visits of the site wait in the dispense queue: the pharmacist's dashboard figure.
function dispenseQueueCount(store, siteId) {
  return waitingVisits(store, siteId).length;
}

module.exports = {
  itemById,
  // DELETE /api/invoice-items/:id for a line of a walk-in request the pharmacist has not checked
  // and nobody has paid: whether the line is one, and its removal (the request's line and its
  // invoice line).
  isUncheckedWalkInLine,
  removeWalkInLine: removeInvoiceItem,
  // A correction of a prescription item (the record-correction dialog).
  correctPrescription,
  dispenseQueueCount,
};
