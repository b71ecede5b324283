'use strict';
// Laboratory orders: the laboratory queue's list, its status steps and the
// results post. Orders are filed under their visit (the generic store's
// visits/lab-orders, where the dashboard gathers them); one placed without a
// status counts as ORDERED.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { collectionRoutes } = require('../../record-store.cjs');
const { requireEdit } = require('../../grants.cjs');
const { raiseAlert } = require('./critical-alerts.cjs');
const { inScope } = require('../../site-access.cjs');
const { invoiceStatesByVisit } = require('../billing/invoices.cjs');

const ORDERS = 'visits/lab-orders';
const STATUSES = new Set(['ORDERED', 'SAMPLE_COLLECTED', 'PROCESSING', 'COMPLETED', 'CANCELLED']);

const siteOf = (record) => record?.siteId ?? record?.site_id ?? null;

function findOrder(store, id) {
  const order = store.listAll(ORDERS).find((o) => o.id === id);
  if (!order) throw notFound();
  return order;
}

function save(store, order) {
  return store.update(ORDERS, order.visitId ?? '', { ...order, updatedAt: now() });
}

// The order as the queue reads it: its visit, patient and invoice joined.
// Payment is read from the visit's invoice, so a walk-in unlocks once the
// cashier has taken the money; an order whose visit has no invoice keeps its
// own `invoicePaid`/`invoiceStatus`.
function view(store, order, visitsById, patientsById, invoices) {
  const visit = visitsById.get(order.visitId) ?? null;
  const patient = patientsById.get(order.patientId ?? visit?.patientId) ?? null;
  const invoice = invoices.get(order.visitId) ?? null;
  return {
    ...order,
    status: order.status ?? 'ORDERED',
    patient: patient && {
      id: patient.id, firstName: patient.firstName ?? '', lastName: patient.lastName ?? '',
      patientCode: patient.patientCode ?? null, phone: patient.phone ?? null, sex: patient.sex ?? null,
    },
    visit: visit && { id: visit.id, visitCode: visit.visitCode ?? null, visitType: visit.visitType ?? null },
    invoicePaid: invoice ? invoice.paid : order.invoicePaid === true,
    invoiceStatus: invoice ? invoice.status : order.invoiceStatus ?? null,
    results: Array.isArray(order.results) ? order.results : [],
  };
}

function listOrders(ctx) {
  const { store } = ctx.app;
  const siteId = ctx.url.searchParams.get('site_id');
  const visitsById = new Map(store.listAll('visits').map((v) => [v.id, v]));
  const patientsById = new Map(store.listAll('patients').map((p) => [p.id, p]));
  const invoices = invoiceStatesByVisit(store);
  const rows = store.listAll(ORDERS)
    .filter((o) => {
      const site = siteOf(o) ?? siteOf(visitsById.get(o.visitId));
      return inScope(ctx.sites, site) && (!siteId || site === siteId);
    })
    .map((o) => view(store, o, visitsById, patientsById, invoices));
  return { status: 200, body: { data: rows } };
}

async function setStatus(ctx) {
  requireEdit(ctx, ['lab-queue']);
  const body = await readJsonObject(ctx.req);
  if (!STATUSES.has(body.status)) {
    throw new HttpError(400, 'BAD_STATUS', 'The status must be one of the laboratory order statuses.', { field: 'status' });
  }
  const order = findOrder(ctx.app.store, ctx.params.id);
  const saved = save(ctx.app.store, { ...order, status: body.status });
  return { status: 200, body: saved };
}

function number(text) {
  if (typeof text === 'number') return Number.isFinite(text) ? text : null;
  if (typeof text !== 'string' || text.trim() === '') return null;
  const n = Number(text.trim());
  return Number.isFinite(n) ? n : null;
}

// Every value of the entries beyond an approved, active critical limit of its
// parameter (matched by name, in any case).
function criticalValues(store, entries) {
  const limits = store.listAll('critical-limits').filter((l) => l.approved === true && l.isActive !== false);
  if (limits.length === 0) return [];
  const values = [];
  for (const entry of entries) {
    const params = entry.isPanel && Array.isArray(entry.parameters) ? entry.parameters : [entry];
    for (const p of params) {
      const name = String(p.name ?? p.testName ?? '');
      const x = number(p.result);
      if (x === null) continue;
      const limit = limits.find((l) => String(l.parameterName ?? '').trim().toLowerCase() === name.trim().toLowerCase());
      if (!limit) continue;
      const low = number(limit.lowLimit);
      const high = number(limit.highLimit);
      if ((low !== null && x < low) || (high !== null && x > high)) {
        values.push({ parameter: name, detail: `${name} ${p.result}${p.unit ? ` ${p.unit}` : ''}` });
      }
    }
  }
  return values;
}

async function postResults(ctx) {
  requireEdit(ctx, ['lab-queue']);
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const order = findOrder(store, ctx.params.id);
  const entries = Array.isArray(body.resultJson) ? body.resultJson : [];
  const at = now();
  const record = {
    resultJson: entries,
    additionalNotes: typeof body.additionalNotes === 'string' ? body.additionalNotes : null,
    enteredByName: ctx.session.user.fullName ?? ctx.session.user.email ?? null,
    createdAt: at,
  };
  const results = Array.isArray(order.results) ? [...order.results] : [];
  if (body.partial === true) {
    // A single test saved on the way: it replaces the first record and keeps the status.
    results[0] = { ...(results[0] ?? {}), ...record };
    return { status: 200, body: save(store, { ...order, results }) };
  }
  // A completion after single saves finishes that record rather than adding a second.
  if (results.length > 0 && order.status !== 'COMPLETED') results[0] = { ...results[0], ...record };
  else results.push(record);
  const saved = save(store, { ...order, results, status: 'COMPLETED', completedAt: at });

  const visit = store.get('visits', '', order.visitId ?? '');
  const patient = store.get('patients', '', order.patientId ?? visit?.patientId ?? '');
  for (const v of criticalValues(store, entries)) {
    raiseAlert(store, {
      parameter: v.parameter, detail: v.detail,
      patientName: patient ? `${patient.firstName ?? ''} ${patient.lastName ?? ''}`.trim() : null,
      visitCode: visit?.visitCode ?? null, visitId: order.visitId ?? null, labOrderId: order.id,
      siteId: siteOf(order) ?? siteOf(visit), source: 'LAB',
    });
  }
  return { status: 200, body: saved };
}

// An order placed for a visit: the generic store's create, starting ORDERED
// when the body names no status (the dashboard and the visit read it stored).
function startingOrdered(create) {
  return async (ctx) => {
    const out = await create(ctx);
    const record = out.body;
    if (record.status === undefined || record.status === null || record.status === '') {
      out.body = ctx.app.store.update(ORDERS, record.visitId ?? '', { ...record, status: 'ORDERED' });
    }
    return out;
  };
}

// The visit's lab-order routes: the generic store's, with the starting status.
const visitOrderRoutes = collectionRoutes(ORDERS, { view: { feature: ['visits', 'lab-queue'] }, create: { feature: 'visits' }, write: { feature: ['visits', 'lab-queue'], right: 'edit' } })
  .map((route) => (route.method === 'POST' ? { ...route, handler: startingOrdered(route.handler) } : route));

// A walk-in's order, made by the front desk's request for the visit it opened.
function addWalkInOrder(store, visitId, fields) {
  const at = now();
  return store.insert(ORDERS, visitId, {
    id: newId(), visitId, status: 'ORDERED', urgency: 'ROUTINE', orderedByUser: null, ...fields, walkIn: true,
    createdAt: at, updatedAt: at,
  });
}

module.exports = { listOrders, setStatus, postResults, visitOrderRoutes, addWalkInOrder, ORDERS };
