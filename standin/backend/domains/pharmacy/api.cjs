'use strict';
// What other areas may ask of the pharmacy. It owns items and stock batches, prescription items,
// dispensing and adverse reactions.

const { itemById } = require('./inventory.cjs');
const { isUncheckedWalkInLine, removeInvoiceItem, waitingVisits } = require('./dispense-queue.cjs');
const { correctPrescription } = require('./prescription-items.cjs');
const { siteOf, number, upper, insert } = require('./records.cjs');
const { rowsBetween, atSites } = require('../../period-rows.cjs');
const patients = require('../patients/api.cjs');

// ---- For the reports ---------------------------------------------------------------------------------

// A record's site: its own, else its patient's (a reaction report names only the patient).
const siteOrPatients = (store, r) => siteOf(r) ?? patients.patientById(store, r.patientId)?.siteId ?? null;

// The hand-overs (dispensations) made in [lo, hi) at `siteIds` (null: every site), oldest first.
const dispensationsBetween = (store, lo, hi, siteIds) => rowsBetween(store, 'visits/dispensations', lo, hi, { anyParent: true })
  .filter((d) => atSites(siteIds, siteOf(d)));

// The adverse reaction reports and the returns made in [lo, hi) at `siteIds`, oldest first.
const reactionsBetween = (store, lo, hi, siteIds) => rowsBetween(store, 'adverse-drug-reactions', lo, hi)
  .filter((r) => atSites(siteIds, siteOrPatients(store, r)));
const returnsBetween = (store, lo, hi, siteIds) => rowsBetween(store, 'pharmacy-returns', lo, hi)
  .filter((r) => atSites(siteIds, siteOrPatients(store, r)));

// The stock that moved in [lo, hi) at `siteIds`, oldest first, as the stores' log reads it: a
// batch received, the lines of a hand-over, an accepted return. Each {at, type, itemId, qty,
// reason, performedBy, siteId}. (Adjustments change batches in place and leave no entry.)
function stockMovementsBetween(store, lo, hi, siteIds) {
  const out = [];
  const within = (text) => { const at = Date.parse(text ?? ''); return !Number.isNaN(at) && at >= lo && at < hi; };
  for (const b of rowsBetween(store, 'inventory', lo, hi)) {
    if (!atSites(siteIds, siteOf(b))) continue;
    out.push({ at: b.createdAt, type: b.batchNo === 'RETURNED' ? 'RETURN' : 'STOCK_IN', itemId: b.itemId,
      qty: Math.trunc(number(b.qtyReceived ?? b.qtyOnHand) ?? 0), reason: b.batchNo ? `Batch ${b.batchNo}` : null, performedBy: b.receivedByName ?? null, siteId: siteOf(b) });
  }
  for (const d of dispensationsBetween(store, lo, hi, siteIds)) {
    let lines = d.items;
    if (typeof lines === 'string') { try { lines = JSON.parse(lines); } catch { lines = []; } }
    for (const line of Array.isArray(lines) ? lines : []) {
      if (!line || line.itemId == null) continue;
      out.push({ at: d.createdAt, type: 'DISPENSE', itemId: line.itemId, qty: -Math.trunc(number(line.qty) ?? 0), reason: 'Dispensed',
        performedBy: d.dispensedByName ?? null, performedById: d.dispensedByUserId ?? null, siteId: siteOf(d) });
    }
  }
  for (const r of store.listAll('pharmacy-returns')) {
    if (upper(r.status) !== 'ACCEPTED' || !within(r.processedAt) || !atSites(siteIds, siteOrPatients(store, r)) || r.itemId == null) continue;
    out.push({ at: r.processedAt, type: 'RETURN', itemId: r.itemId, qty: Math.trunc(number(r.quantityReturned) ?? 0),
      reason: r.reason ?? null, performedBy: r.processedByName ?? null, siteId: siteOrPatients(store, r) });
  }
  return out.sort((a, b) => String(a.at).localeCompare(String(b.at)));
}

// The items at or under their reorder level at `siteIds` (null: every site), with the stock on
// hand there: [{item, stock}]. An item kept by one site only is that site's.
function lowStockAt(store, siteIds) {
  const onHand = new Map();
  for (const b of store.listAll('inventory')) {
    if (siteOf(b) !== null && !atSites(siteIds, siteOf(b))) continue;
    onHand.set(String(b.itemId), (onHand.get(String(b.itemId)) ?? 0) + Math.trunc(number(b.qtyOnHand) ?? 0));
  }
  return store.listAll('items')
    .filter((i) => (siteOf(i) === null || atSites(siteIds, siteOf(i))) && number(i.reorderLevel) !== null
      && (onHand.get(String(i.id)) ?? 0) <= number(i.reorderLevel))
    .map((item) => ({ item, stock: onHand.get(String(item.id)) ?? 0 }));
}

// How many visits of the site wait in the dispense queue: the pharmacist's dashboard figure.
function dispenseQueueCount(store, siteId) {
  return waitingVisits(store, siteId).length;
}

// A hand-over a demo files on a visit as it was made ({id, visitId, siteId, items, dispensedByUserId,
// createdAt}); the batches are left as the demo stocked them. Kept when one of that id is there.
function seedDispensation(store, record) {
  if (store.get('visits/dispensations', String(record.visitId), record.id)) return false;
  store.insert('visits/dispensations', String(record.visitId), { updatedAt: record.createdAt, ...record });
  return true;
}

module.exports = {
  seedDispensation,
  itemById,
  // DELETE /api/invoice-items/:id for a line of a walk-in request the pharmacist has not checked
  // and nobody has paid: whether the line is one, and its removal (the request's line and its
  // invoice line).
  isUncheckedWalkInLine,
  removeWalkInLine: removeInvoiceItem,
  // A correction of a prescription item (the record-correction dialog).
  correctPrescription,
  dispenseQueueCount,
  dispensationsBetween,
  reactionsBetween,
  returnsBetween,
  stockMovementsBetween,
  lowStockAt,
};

// Pages for the data browser (`options` as the store's `page`; {rows, total} counted and cut in
// SQL): the items of one `itemType` (DRUG, CONSUMABLE) kept at `options.sites`, each with `stockQuantity`, its batches'
// stock on hand at `options.sites` (null: every site); and prescription items.
module.exports.itemPage = (store, itemType, { sites, ...options }) => {
  const page = store.page('items', '', { ...options, sites, filters: [...(options.filters ?? []), { names: ['itemType'], values: [itemType] }] });
  const ids = page.rows.map((i) => String(i.id));
  const onHand = new Map();
  if (ids.length) {
    for (const b of store.query('inventory', '', { sites, filters: [{ names: ['itemId'], values: ids }] })) {
      onHand.set(String(b.itemId), (onHand.get(String(b.itemId)) ?? 0) + Math.trunc(number(b.qtyOnHand) ?? 0));
    }
  }
  return { rows: page.rows.map((i) => ({ ...i, stockQuantity: onHand.get(String(i.id)) ?? 0 })), total: page.total };
};
module.exports.prescriptionPage = (store, options) => store.page('prescription-items', '', options);

// ---- For the data import: catalogue items and their opening stock (the records behind
// inventory.cjs's routes) ----------------------------------------------------------------------------

// The items of the catalogue, every site's.
module.exports.catalogueItems = (store) => store.listAll('items');

// A new catalogue item ({name, sku?, unit, itemType, costPrice?, sellingPrice?, siteId?}), inside
// the caller's transaction. Answers the item.
module.exports.addCatalogueItem = (store, fields) => insert(store, 'items', '', fields);

// Opening stock of an item at a site ({itemId, siteId, qtyOnHand, batchNo, expiryDate}), as a
// received batch. Answers the batch.
module.exports.addOpeningStock = (store, { itemId, siteId, qtyOnHand, batchNo, expiryDate }) => insert(store, 'inventory', '', {
  itemId, siteId, qtyOnHand, qtyReceived: qtyOnHand, batchNo, expiryDate: expiryDate ?? null,
});

// A visit's prescription items, in the order written (decision support reads them as the visit's
// medication).
module.exports.prescriptionsOfVisit = (store, visitId) => store.query('prescription-items', '', { filters: [{ names: ['visitId'], values: [String(visitId)] }] });
