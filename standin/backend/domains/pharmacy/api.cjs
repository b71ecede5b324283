'use strict';
// What other areas may ask of the pharmacy. It owns items and stock batches, prescription items,
// dispensing and adverse reactions.

const { itemById } = require('./inventory.cjs');
const { waitingVisits } = require('./dispense-queue.cjs');

// How many visits of the site wait in the dispense queue: the pharmacist's dashboard figure.
function dispenseQueueCount(store, siteId) {
  return waitingVisits(store, siteId).length;
}

module.exports = { itemById, dispenseQueueCount };
