'use strict';
// The pharmacy's two reports for a site: inventory consumption over a date
// range (per item received, dispensed, returned, and stock now) and the
// dispensing summary of a period (hand-overs, drug lines billed, reaction
// reports, returns, and the drugs sold most), which the reports screen reads too.

const { HttpError } = require('../../http.cjs');
const { siteOf, number, upper } = require('./records.cjs');
const { linesOfType } = require('../billing/api.cjs');
const reports = require('../reports/api.cjs');
const { holds } = require('../../rights.cjs');

const DAY = 24 * 3600 * 1000;
const DATE = /^\d{4}-\d{2}-\d{2}$/;
const cents = (v) => Math.round((number(v) ?? 0) * 100);

// [start, end) in milliseconds of a from and a to day (both included), in UTC.
function dayRange(from, to) {
  if (!DATE.test(from ?? '') || !DATE.test(to ?? '')) throw new HttpError(400, 'BAD_QUERY', 'from and to must read YYYY-MM-DD.');
  const start = Date.parse(`${from}T00:00:00Z`);
  const end = Date.parse(`${to}T00:00:00Z`) + DAY;
  if (Number.isNaN(start) || Number.isNaN(end)) throw new HttpError(400, 'BAD_QUERY', 'from and to must be dates.');
  if (end <= start) throw new HttpError(400, 'BAD_QUERY', 'from must not be after to.');
  return [start, end];
}

const within = (text, [start, end]) => {
  const at = Date.parse(text ?? '');
  return !Number.isNaN(at) && at >= start && at < end;
};

// GET /api/reports/inventory-consumption?site_id=&from=&to=
function consumption(ctx) {
  const q = ctx.url.searchParams;
  const site = q.get('site_id') || ctx.session.claims.siteId;
  const range = dayRange(q.get('from'), q.get('to'));
  const { store } = ctx.app;
  const atSite = (r) => siteOf(r) === null || siteOf(r) === site;
  const figures = new Map();
  const of = (itemId) => {
    const key = String(itemId);
    if (!figures.has(key)) figures.set(key, { received: 0, consumed: 0, returned: 0, stock: 0 });
    return figures.get(key);
  };
  for (const b of store.listAll('inventory').filter(atSite)) {
    of(b.itemId).stock += Math.trunc(number(b.qtyOnHand) ?? 0);
    if (within(b.createdAt, range) && b.batchNo !== 'RETURNED') of(b.itemId).received += Math.trunc(number(b.qtyReceived ?? b.qtyOnHand) ?? 0);
  }
  for (const d of store.listAll('visits/dispensations').filter((r) => atSite(r) && within(r.createdAt, range))) {
    let lines = d.items;
    if (typeof lines === 'string') { try { lines = JSON.parse(lines); } catch { lines = []; } }
    for (const line of Array.isArray(lines) ? lines : []) {
      if (line && line.itemId != null) of(line.itemId).consumed += Math.trunc(number(line.qty) ?? 0);
    }
  }
  for (const r of store.listAll('pharmacy-returns').filter((x) => atSite(x) && upper(x.status) === 'ACCEPTED' && within(x.processedAt, range))) {
    if (r.itemId != null) of(r.itemId).returned += Math.trunc(number(r.quantityReturned) ?? 0);
  }
  const items = store.listAll('items').map((item) => ({ item, f: figures.get(String(item.id)) }))
    .filter(({ f }) => f && (f.received || f.consumed || f.returned))
    .sort((a, b) => b.f.consumed - a.f.consumed || String(a.item.name).localeCompare(String(b.item.name)))
    .map(({ item, f }) => ({
      item_id: item.id, name: item.name ?? null, sku: item.sku ?? null, category_name: item.categoryName ?? null,
      unit: item.unit ?? item.baseUnit ?? null, received_qty: f.received, consumed_qty: f.consumed,
      returned_qty: f.returned, current_stock: f.stock,
    }));
  const sum = (key) => items.reduce((s, r) => s + r[key], 0);
  let remaining = 0;
  for (const f of figures.values()) remaining += f.stock;
  return {
    status: 200,
    body: {
      summary: { total_received: sum('received_qty'), total_consumed: sum('consumed_qty'), total_returned: sum('returned_qty'),
        total_remaining: remaining },
      items,
    },
  };
}

// The period's first day and last day (UTC dates); `custom` without both dates
// reads as this month.
function periodDays(period, dateFrom, dateTo, nowMs = Date.now()) {
  const today = new Date(nowMs);
  const iso = (d) => d.toISOString().slice(0, 10);
  const y = today.getUTCFullYear();
  const m = today.getUTCMonth();
  switch (period) {
  case 'today': return [iso(today), iso(today)];
  case 'week': {
    const monday = new Date(Date.UTC(y, m, today.getUTCDate() - ((today.getUTCDay() + 6) % 7)));
    return [iso(monday), iso(today)];
  }
  case 'year': return [`${y}-01-01`, iso(today)];
  case 'custom':
    if (DATE.test(dateFrom ?? '') && DATE.test(dateTo ?? '')) return [dateFrom, dateTo];
    return [iso(new Date(Date.UTC(y, m, 1))), iso(today)];
  case 'month': return [iso(new Date(Date.UTC(y, m, 1))), iso(today)];
  default: throw new HttpError(400, 'BAD_QUERY', 'period must be today, week, month, year or custom.');
  }
}

// GET /api/pharmacy/reports?site_id=&period=&dateFrom=&dateTo=, or ?site_id=&from=&to= (days on
// the clinics' clock, UTC+3, as the reports screen sends them). A role that reaches it through
// the reports alone, not the pharmacy's own screen, must be one the report is offered to.
function dispensingSummary(ctx) {
  if (!holds(ctx, ['pharmacy'], 'canView')) reports.requireReportRole(ctx, 'pharmacy');
  const q = ctx.url.searchParams;
  const site = q.get('site_id') || ctx.session.claims.siteId;
  let from;
  let to;
  let range;
  if (q.has('from') || q.has('to')) {
    range = reports.boundsOf(q.get('from'), q.get('to'));
    [from, to] = [reports.clinicDay(range[0]), reports.clinicDay(range[1] - 1)];
  } else {
    [from, to] = periodDays(q.get('period') || 'month', q.get('dateFrom'), q.get('dateTo'));
    range = dayRange(from, to);
  }
  const { store } = ctx.app;
  const atSite = (r) => siteOf(r) === null || siteOf(r) === site;
  const dispensations = store.listAll('visits/dispensations').filter((d) => atSite(d) && within(d.createdAt, range));
  const lines = linesOfType(store, site, 'DRUG').filter((l) => within(l.createdAt, range));
  const drugs = new Map();
  for (const l of lines) {
    const name = l.description ?? 'Unnamed drug';
    const d = drugs.get(name) ?? { name, totalQty: 0, revenue: 0, count: 0 };
    d.totalQty += number(l.quantity) ?? 0;
    d.count += 1;
    d.revenue += cents(l.lineTotal);
    drugs.set(name, d);
  }
  const topDrugs = [...drugs.values()].sort((a, b) => b.totalQty - a.totalQty || a.name.localeCompare(b.name)).slice(0, 10)
    .map((d) => ({ name: d.name, totalQty: d.totalQty, totalRevenue: d.revenue / 100, count: d.count }));
  const adrs = store.listAll('adverse-drug-reactions').filter((r) => within(r.createdAt, range));
  const adrBySeverity = {};
  for (const r of adrs) adrBySeverity[r.severity] = (adrBySeverity[r.severity] ?? 0) + 1;
  const returns = store.listAll('pharmacy-returns').filter((r) => atSite(r) && within(r.createdAt, range));
  const prescribed = store.listAll('prescription-items').filter((r) => atSite(r) && within(r.createdAt, range));
  const revenueCents = lines.reduce((s, l) => s + cents(l.lineTotal), 0);
  return {
    status: 200,
    body: {
      totalPrescriptions: prescribed.length,
      dispensed: prescribed.filter((r) => upper(r.status) === 'DISPENSED').length,
      revenue: revenueCents / 100,
      pending: prescribed.filter((r) => upper(r.status) === 'PENDING').length,
      summary: {
        totalDispensations: dispensations.length, totalRevenue: revenueCents / 100,
        totalItems: lines.length, totalAdrs: adrs.length, adrBySeverity, totalReturns: returns.length,
        pendingReturns: returns.filter((r) => upper(r.status) === 'PENDING').length,
      },
      topDrugs,
      period: { from, to },
    },
  };
}

module.exports = {
  periodDays,
  routes: [
    { method: 'GET', path: '/api/reports/inventory-consumption', handler: consumption, needs: { feature: ['pharmacy', 'lab-inventory', 'reports'] } },
    { method: 'GET', path: '/api/pharmacy/reports', handler: dispensingSummary, needs: { feature: ['pharmacy', 'reports'] } },
  ],
};
