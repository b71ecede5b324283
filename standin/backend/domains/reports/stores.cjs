'use strict';
// The diagnostics and pharmacy reports: lab and imaging orders, hand-overs, reaction reports and
// returns, the stores' movements and the items to reorder.

const lab = require('../lab/api.cjs');
const pharmacy = require('../pharmacy/api.cjs');
const visits = require('../visits/api.cjs');
const { text, ranked, groups, round1, num, distinct, patientOf, staffIndex } = require('./common.cjs');
const { siteIdsOf } = require('./period.cjs');

const minutesBetween = (a, b) => (Date.parse(b ?? '') - Date.parse(a ?? '')) / 60_000;
// The mean of the non-negative turnarounds to one decimal; null when there are none.
function meanMinutes(pairs) {
  const xs = pairs.map(([a, b]) => minutesBetween(a, b)).filter((m) => Number.isFinite(m) && m >= 0);
  return xs.length ? round1(xs.reduce((s, m) => s + m, 0) / xs.length) : null;
}
const testNames = (o) => (Array.isArray(o.testsJson) ? o.testsJson : [])
  .map((t) => (t && typeof t === 'object' ? text(t.testName ?? t.name) : text(t))).filter(Boolean);
const PENDING_LAB = new Set(['ORDERED', 'PENDING', 'IN_PROGRESS', 'SAMPLE_COLLECTED', 'REQUESTED']);

// GET /api/reports/lab-summary
function labSummary(ctx, { siteIds, lo, hi }) {
  const orders = lab.labOrdersBetween(ctx.app.store, lo, hi, siteIds);
  const completed = orders.filter((o) => o.status === 'COMPLETED');
  return {
    totalOrders: orders.length,
    completed: completed.length,
    completionRate: orders.length ? round1((completed.length / orders.length) * 100) : 0,
    pending: orders.filter((o) => PENDING_LAB.has(o.status ?? 'ORDERED')).length,
    cancelled: orders.filter((o) => o.status === 'CANCELLED').length,
    avgTurnaroundMins: meanMinutes(completed.map((o) => [o.createdAt, o.completedAt])),
    topTests: ranked(orders.flatMap(testNames), (n) => n, 20).map(([name, count]) => ({ name, count })),
  };
}

// The lab orders of the period as the lab's CSV file holds them.
function labCsv(ctx, { siteIds, lo, hi }) {
  const { store } = ctx.app;
  return lab.labOrdersBetween(store, lo, hi, siteIds).map((o) => {
    const visit = visits.visitById(store, o.visitId);
    const p = patientOf(store, visit?.patientId ?? o.patientId, visit?.patient);
    const turnaround = o.status === 'COMPLETED' ? minutesBetween(o.createdAt, o.completedAt) : NaN;
    return [o.createdAt ?? '', text(visit?.visitCode), p.name, p.code, testNames(o).join('; '), text(o.status ?? 'ORDERED'),
      o.completedAt ?? '', Number.isFinite(turnaround) && turnaround >= 0 ? Math.round(turnaround) : ''];
  });
}

// GET /api/reports/radiology-summary: "ordered" counts the requests not yet done or reported.
function radiologySummary(ctx, { siteIds, lo, hi }) {
  const orders = lab.imagingOrdersBetween(ctx.app.store, lo, hi, siteIds);
  const done = orders.filter((o) => o.status === 'REPORTED' || o.status === 'DONE');
  const firstReport = (o) => (Array.isArray(o.reports) && o.reports[0] ? o.reports[0].createdAt : null);
  return {
    total: orders.length,
    completed: done.length,
    ordered: orders.filter((o) => ['REQUESTED', 'SCHEDULED'].includes(o.status ?? 'REQUESTED')).length,
    avgTurnaroundMins: meanMinutes(done.map((o) => [o.createdAt, firstReport(o)]).filter(([, b]) => b)),
    byType: ranked(orders, (o) => text(o.examType)).map(([type, count]) => ({ exam_type: type, count })),
    topBodyParts: ranked(orders, (o) => text(o.bodyPart), 10).map(([part, count]) => ({ body_part: part, count })),
  };
}

// GET /api/reports/dispensation-log
function dispensationLog(ctx, { siteIds, lo, hi }) {
  const { store } = ctx.app;
  const people = staffIndex(ctx);
  const rows = pharmacy.dispensationsBetween(store, lo, hi, siteIds).map((d) => {
    const visit = visits.visitById(store, d.visitId);
    return { d, visit, by: text(d.dispensedByUserId), patientId: visit?.patientId ?? null };
  });
  return {
    total: rows.length,
    uniquePatients: distinct(rows, (r) => r.patientId),
    uniquePharmacists: distinct(rows, (r) => r.by),
    byPharmacist: groups(rows, (r) => r.by).map(([id, list]) => ({
      pharmacist_name: people.nameOf(id) || 'Not recorded', role: people.roleOf(id, null), dispensation_count: list.length,
      patient_count: distinct(list, (r) => r.patientId),
    })).sort((a, b) => b.dispensation_count - a.dispensation_count),
    recent: rows.slice(-50).reverse().map((r) => {
      const p = patientOf(store, r.patientId, r.visit?.patient);
      return { patient_name: p.name || text(r.visit?.patientName) || 'Walk-in customer', patient_code: p.code, pharmacist_name: people.nameOf(r.by), created_at: r.d.createdAt ?? null };
    }),
  };
}

// GET /api/reports/adr-returns: the reaction reports and the returns of the period.
function adrReturns(ctx, { siteIds, lo, hi }) {
  const { store } = ctx.app;
  const adrs = pharmacy.reactionsBetween(store, lo, hi, siteIds);
  const returns = pharmacy.returnsBetween(store, lo, hi, siteIds);
  const who = (r) => patientOf(store, r.patientId);
  const newest = (list) => list.slice(-50).reverse();
  return {
    adr: {
      total: adrs.length,
      unique_patients: distinct(adrs, (r) => r.patientId),
      severe: adrs.filter((r) => ['SEVERE', 'LIFE_THREATENING', 'FATAL'].includes(text(r.severity).toUpperCase())).length,
      flagged: adrs.filter((r) => r.flaggedOnPatient === true).length,
      recent: newest(adrs).map((r) => ({
        drug_name: text(r.drugName), severity: text(r.severity), reaction_description: text(r.reactionDescription), patient_name: who(r).name,
        patient_code: who(r).code, reported_by: text(r.reporterName), created_at: r.createdAt ?? null,
      })),
    },
    returns: {
      total: returns.length,
      accepted: returns.filter((r) => r.status === 'ACCEPTED').length,
      rejected: returns.filter((r) => r.status === 'REJECTED').length,
      pending: returns.filter((r) => (r.status ?? 'PENDING') === 'PENDING').length,
      recent: newest(returns).map((r) => ({
        drug_name: text(r.drugName), quantity_returned: num(r.quantityReturned) ?? 0, reason: text(r.reason), status: text(r.status ?? 'PENDING'),
        patient_name: who(r).name, patient_code: who(r).code, requested_by: text(r.requestedByName), created_at: r.createdAt ?? null,
      })),
    },
  };
}

// GET /api/reports/stock-movement-log: newest first.
function stockMovementLog(ctx, { siteIds, lo, hi }) {
  const { store } = ctx.app;
  const people = staffIndex(ctx);
  const moves = pharmacy.stockMovementsBetween(store, lo, hi, siteIds);
  return {
    byType: ranked(moves, (m) => m.type).map(([type, count]) => ({ type, count })),
    movements: moves.slice().reverse().map((m) => {
      const item = pharmacy.itemById(store, m.itemId) ?? {};
      return {
        created_at: m.at ?? null, type: m.type, item_name: text(item.name) || text(m.itemId), sku: text(item.sku), qty: m.qty,
        unit: text(item.unit ?? item.baseUnit), reason: text(m.reason), performed_by: text(m.performedBy) || people.nameOf(m.performedById),
      };
    }),
  };
}

// GET /api/reports/low-stock?site_id=: no period; the stock as it stands.
function lowStock(ctx) {
  const rows = pharmacy.lowStockAt(ctx.app.store, siteIdsOf(ctx));
  return {
    totalLowStock: rows.length,
    outOfStock: rows.filter((r) => r.stock <= 0).length,
    items: rows.map(({ item, stock }) => ({
      name: text(item.name), sku: text(item.sku), category_name: text(item.categoryName), current_stock: stock,
      unit: text(item.unit ?? item.baseUnit), reorder_level: num(item.reorderLevel) ?? 0,
    })),
  };
}

module.exports = { labSummary, labCsv, radiologySummary, dispensationLog, adrReturns, stockMovementLog, lowStock };
