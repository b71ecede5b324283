'use strict';
// Walk-in requests (`self-requests`, written by self-request.cjs) as the
// pharmacy reads and marks them through api.cjs: its verification queue, the
// trimming of an unchecked request's lines, and the hand-over of its medicines.

const { now } = require('../../store.cjs');

const REQUESTS = 'self-requests';

const isDrug = (line) => String(line?.itemType ?? '').toUpperCase() === 'DRUG';

// The site's requests (all sites without one), oldest first.
function walkInRequests(store, siteId = null) {
  return store.listAll(REQUESTS).filter((r) => !siteId || !r.siteId || r.siteId === siteId);
}

// The request holding a line with this id, or null.
function walkInRequestOfLine(store, lineId) {
  const id = String(lineId);
  return store.listAll(REQUESTS).find((r) => Array.isArray(r.invoiceItems) && r.invoiceItems.some((l) => String(l?.id) === id)) ?? null;
}

// The request of a visit, or null.
function walkInRequestOfVisit(store, visitId) {
  return store.query(REQUESTS, '', { filters: [{ names: ['visitId'], values: [String(visitId)] }] })[0] ?? null;
}

function saveRequest(store, request, fields) {
  return store.update(REQUESTS, '', { ...request, ...fields, updatedAt: now() });
}

// The pharmacist has checked the request; it goes to the cashier.
function markWalkInVerified(store, request, byName) {
  return saveRequest(store, request, { verified: true, verifiedAt: now(), verifiedByName: byName ?? null });
}

// Takes a line off the request (its invoice line is billing's to remove).
function removeWalkInLine(store, request, lineId) {
  const id = String(lineId);
  const keep = (lines) => (Array.isArray(lines) ? lines.filter((l) => String(l?.id) !== id) : lines);
  return saveRequest(store, request, { invoiceItems: keep(request.invoiceItems), drugItems: keep(request.drugItems) });
}

// The request's medicines were handed over at `at`.
function markWalkInDispensed(store, request, at = now()) {
  return saveRequest(store, request, { dispensed: true, dispensedAt: at });
}

// The medicine lines of a request.
const walkInDrugLines = (request) => (Array.isArray(request?.invoiceItems) ? request.invoiceItems.filter(isDrug) : []);

module.exports = {
  REQUESTS,
  walkInRequests, walkInRequestOfLine, walkInRequestOfVisit, markWalkInVerified, removeWalkInLine, markWalkInDispensed,
  walkInDrugLines,
};
