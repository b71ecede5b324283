'use strict';
// Laboratory orders: placed for a visit (which moves it to LAB_REQUESTED and
// charges each priced test to its invoice), listed for the visit and for the
// laboratory queue, stepped along, resulted and deleted while not started.
// Orders are filed under their visit (visits/lab-orders, where the dashboard
// gathers them); one stored without a status counts as ORDERED.

const { HttpError, notFound, readJsonObject, FORBIDDEN } = require('../../http.cjs');
const { allowedSites, inScope } = require('../../site-access.cjs');
const { newId, now } = require('../../store.cjs');
const { requireEdit } = require('../../grants.cjs');
const { requireRight } = require('../../rights.cjs');
const fields = require('../../fields.cjs');
const billing = require('../billing/api.cjs');
const visits = require('../visits/api.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const { raiseAlert, ALERTS } = require('./critical-alerts.cjs');

const ORDERS = 'visits/lab-orders';
const STATUSES = new Set(['ORDERED', 'SAMPLE_COLLECTED', 'PROCESSING', 'COMPLETED', 'CANCELLED']);
const NOT_STARTED = new Set(['PENDING', 'ORDERED']);
const URGENCIES = ['ROUTINE', 'URGENT', 'EMERGENCY'];
const FLAGS = ['NORMAL', 'LOW', 'HIGH', 'CRITICAL'];

const siteOf = (record) => record?.siteId ?? record?.site_id ?? null;
const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function findOrder(store, id) {
  const order = store.listAll(ORDERS).find((o) => o.id === id);
  if (!order) throw notFound();
  return order;
}

function save(store, order) {
  return store.update(ORDERS, order.visitId ?? '', { ...order, updatedAt: now() });
}

// Runs a field check on an element of a list, naming the element in the error ("testsJson[1].name").
function inElement(path, check) {
  try {
    return check();
  } catch (err) {
    if (err instanceof HttpError && err.extra && 'field' in err.extra) {
      err.extra = { ...err.extra, field: err.extra.field ? `${path}.${err.extra.field}` : path };
    }
    throw err;
  }
}

// ---- Requested tests ------------------------------------------------------------------------------

// The tests of a new order as stored: each a record with its name, and the catalogue code, price
// (decimal text, empty when none) and notes the ordering screen sent. A bare text is a test name.
function requestedTests(body) {
  const raw = fields.list(body, 'testsJson', 'The list of tests', { max: 100 });
  if (raw.length === 0) throw new HttpError(400, 'BAD_FIELD', 'Name at least one test.', { field: 'testsJson' });
  return raw.map((element, i) => inElement(`testsJson[${i}]`, () => {
    const t = isRecord(element) ? element : typeof element === 'string' ? { name: element } : null;
    if (!t) throw new HttpError(400, 'BAD_FIELD', `Test ${i + 1} must be a name or a record.`, { field: '' });
    const name = fields.text(t.name !== undefined ? t : { name: t.testName }, 'name', `The name of test ${i + 1}`, { required: true, max: 200 });
    const test = { name };
    for (const key of ['code', 'serviceCode', 'testCode', 'specimenType', 'unit', 'referenceRange']) {
      const v = fields.text(t, key, `The ${key} of test ${i + 1}`, { max: 200 });
      if (v !== null) test[key] = v;
    }
    const cents = fields.amountCents(t, 'price', `The price of test ${i + 1}`, { required: false, min: 0, minExclusive: false });
    test.price = cents === null ? '' : (cents / 100).toFixed(2).replace(/\.00$/, '');
    const notes = fields.text(t, 'notes', `The notes of test ${i + 1}`, { multiline: true, max: 2000 });
    if (notes) test.notes = notes;
    return test;
  }));
}

const testNameOf = (t) => (isRecord(t) ? String(t.testName ?? t.name ?? '') : String(t ?? ''));

// One name for the whole order, as the visit's lists show it.
function orderName(order) {
  const names = (Array.isArray(order.testsJson) ? order.testsJson : []).map(testNameOf).filter(Boolean);
  return names.length ? names.join(', ') : null;
}

// POST /api/visits/:visitId/lab-orders {testsJson, urgency?, clinicalIndication?}: a new ORDERED
// order. The visit moves to LAB_REQUESTED (a closed visit stays closed) and each test with a price
// above 0 becomes a line of the visit's invoice, named "lab-order:<id>" so that deleting the
// order takes its charge along.
async function placeOrder(ctx) {
  requireRight(ctx, ['visits', 'lab-queue', 'inpatient'], 'POST');
  const body = await readJsonObject(ctx.req);
  const tests = requestedTests(body);
  const urgency = fields.oneOf(body, 'urgency', 'The urgency', URGENCIES, { required: false, upper: true, fallback: 'ROUTINE' });
  const clinicalIndication = fields.text(body, 'clinicalIndication', 'The clinical indication', { multiline: true, max: 2000 });
  const { store } = ctx.app;
  return store.transaction(() => {
    const visit = visits.visitById(store, ctx.params.visitId);
    if (!visit) throw notFound();
    visits.requireVisitSite(ctx, visit);
    const at = now();
    const user = ctx.session.user;
    const order = store.insert(ORDERS, visit.id, {
      id: newId(), visitId: visit.id, patientId: visit.patientId ?? null, siteId: visit.siteId ?? null,
      testsJson: tests, urgency, ...(clinicalIndication ? { clinicalIndication } : {}), status: 'ORDERED',
      orderedByUser: { id: user.id, name: user.fullName ?? user.email ?? '', role: user.role },
      createdAt: at, updatedAt: at,
    });
    // A test sent without any price (the ward's chart names only the test) is charged at the
    // site's catalogue price of that code or name; a price sent empty stays uncharged.
    const unpriced = (i) => isRecord(body.testsJson[i]) && !('price' in body.testsJson[i]);
    const catalogue = tests.some((_, i) => unpriced(i)) ? orgsetup.laboratoryTests(store, visit.siteId ?? null) : [];
    for (const [i, t] of tests.entries()) {
      if (unpriced(i)) {
        const code = t.testCode ?? t.code ?? t.serviceCode ?? null;
        const entry = catalogue.find((c) => code && c.serviceCode === code)
          ?? catalogue.find((c) => String(c.name ?? '').trim().toLowerCase() === t.name.trim().toLowerCase());
        const cents = entry ? Math.round(Number(entry.price) * 100) : NaN;
        if (Number.isFinite(cents) && cents > 0) t.price = (cents / 100).toFixed(2).replace(/\.00$/, '');
      }
      if (!t.price || Number(t.price) <= 0) continue;
      billing.addLine(store, visit.id, {
        description: t.name, quantity: 1, unitPrice: t.price, revenueSiteId: visit.siteId ?? null, sourceRef: `lab-order:${order.id}`,
      });
    }
    visits.moveStatus(store, visit.id, 'LAB_REQUESTED');
    return { status: 201, body: { ...order, testName: orderName(order) } };
  });
}

// ---- Reading ------------------------------------------------------------------------------------------

// The result rows of an order as the visit's screens show them, one per test or panel parameter
// with a value: parameterName, value, unit, and referenceRange and flag when written.
function resultRows(order) {
  const rows = [];
  const add = (name, e) => {
    const value = e.result === undefined || e.result === null ? '' : String(e.result);
    if (value.trim() === '') return;
    const row = { parameterName: String(name ?? ''), value, unit: String(e.unit ?? '') };
    if (e.referenceRange) row.referenceRange = String(e.referenceRange);
    if (e.flag) row.flag = String(e.flag);
    rows.push(row);
  };
  for (const record of Array.isArray(order.results) ? order.results : []) {
    const entries = Array.isArray(record?.resultJson) ? record.resultJson : isRecord(record?.resultJson) ? [record.resultJson] : [];
    for (const e of entries.filter(isRecord)) {
      if (e.isPanel === true && Array.isArray(e.parameters)) e.parameters.filter(isRecord).forEach((p) => add(p.name, p));
      else add(e.testName, e);
    }
  }
  return rows;
}

// An order as the visit workspace and the previous-visit view read it.
function visitView(order) {
  // Each test named as the ordering screens name it too (the ward chart reads `testName`).
  const testsJson = Array.isArray(order.testsJson)
    ? order.testsJson.map((t) => (isRecord(t) ? { ...t, testName: testNameOf(t) } : t)) : order.testsJson;
  return { ...order, testsJson, status: order.status ?? 'ORDERED', testName: orderName(order), results: resultRows(order) };
}

function ordersOfVisit(store, visitId) {
  return store.list(ORDERS, visitId).map(visitView);
}

// GET /api/visits/:visitId/lab-orders
function listVisitOrders(ctx) {
  const { store } = ctx.app;
  const visit = visits.visitById(store, ctx.params.visitId);
  if (!visit) throw notFound();
  visits.requireVisitSite(ctx, visit);
  return { status: 200, body: ordersOfVisit(store, ctx.params.visitId) };
}

// GET /api/lab-tests?site_id=: the laboratory tests the site offers, as order pickers read them.
function labTests(ctx) {
  const { store } = ctx.app;
  const siteId = ctx.url.searchParams.get('site_id') || null;
  if (siteId && !inScope(ctx.sites, siteId)) throw FORBIDDEN();
  const rows = orgsetup.laboratoryTests(store, siteId).map((s) => ({
    id: s.id, name: s.name, code: s.serviceCode ?? null, price: s.price ?? null,
  }));
  return { status: 200, body: { data: rows } };
}

// Whether the order's visit has paid: read from the visit's invoice, so a walk-in unlocks once
// the cashier has taken the money; an order whose visit has no invoice keeps its own values.
function paymentOf(order, invoices) {
  const invoice = invoices.get(order.visitId) ?? null;
  return {
    invoicePaid: invoice ? invoice.paid : order.invoicePaid === true,
    invoiceStatus: invoice ? invoice.status : order.invoiceStatus ?? null,
  };
}

// The order as the queue reads it: its visit, patient and invoice joined.
function queueView(order, visitsById, patientsById, invoices) {
  const visit = visitsById.get(order.visitId) ?? null;
  const patient = patientsById.get(order.patientId ?? visit?.patientId) ?? null;
  return {
    ...order,
    status: order.status ?? 'ORDERED',
    testName: orderName(order),
    patient: patient && {
      id: patient.id, firstName: patient.firstName ?? '', lastName: patient.lastName ?? '',
      patientCode: patient.patientCode ?? null, phone: patient.phone ?? null, sex: patient.sex ?? null,
    },
    visit: visit && { id: visit.id, visitCode: visit.visitCode ?? null, visitType: visit.visitType ?? null },
    ...paymentOf(order, invoices),
    results: Array.isArray(order.results) ? order.results : [],
  };
}

function listOrders(ctx) {
  const { store } = ctx.app;
  const siteId = ctx.url.searchParams.get('site_id');
  // Only the orders of the sites the user works at.
  const sites = new Set(allowedSites(store, ctx.session.user).map((s) => s.id));
  if (siteId && !sites.has(siteId)) throw FORBIDDEN();
  const visitsById = visits.visitsById(store);
  const patientsById = new Map(store.listAll('patients').map((p) => [p.id, p]));
  const invoices = billing.invoiceStatesByVisit(store);
  const rows = store.listAll(ORDERS)
    .filter((o) => {
      const site = siteOf(o) ?? siteOf(visitsById.get(o.visitId));
      return inScope(ctx.sites, site) && (!siteId || site === siteId);
    })
    .map((o) => queueView(o, visitsById, patientsById, invoices));
  return { status: 200, body: { data: rows } };
}

// ---- Steps and results ------------------------------------------------------------------------------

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

// A decimal result as a number; null for anything else ("positive", "0x10", "1e3").
function number(value) {
  const t = typeof value === 'number' ? String(value) : typeof value === 'string' ? value.trim() : '';
  return /^[+-]?\d+(\.\d+)?$/.test(t) ? Number(t) : null;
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

const ENTRY_TEXTS = ['unit', 'referenceRange', 'resultType', 'specimenType'];

// One parameter of a panel, or one single-test entry, as stored: its texts checked, in the key
// order the result entry screen writes them.
function resultFields(e, nameKey) {
  const out = {};
  out[nameKey] = fields.text(e, nameKey, 'The test name', { max: 200 }) ?? '';
  const result = typeof e.result === 'number' && Number.isFinite(e.result) ? { result: String(e.result) } : e;
  out.result = fields.text(result, 'result', 'A result', { multiline: true, max: 2000 }) ?? '';
  for (const key of ENTRY_TEXTS) {
    const v = fields.text(e, key, `The ${key}`, { max: 200 });
    if (v !== null) out[key] = v;
  }
  const flag = fields.oneOf(e, 'flag', 'The flag', FLAGS, { required: false, upper: true });
  if (flag !== null) out.flag = flag;
  return out;
}

// The posted entries, each a record; a panel's parameters a list of records.
function resultEntries(body) {
  const raw = fields.list(body, 'resultJson', 'The results', { max: 200 });
  return raw.map((e, i) => inElement(`resultJson[${i}]`, () => {
    if (!isRecord(e)) throw new HttpError(400, 'BAD_FIELD', `Result ${i + 1} must be a record.`, { field: '' });
    const entry = resultFields(e, 'testName');
    for (const key of ['unitFromCatalog', 'rangeFromCatalog']) if (typeof e[key] === 'boolean') entry[key] = e[key];
    entry.isPanel = e.isPanel === true;
    if (entry.isPanel) {
      const params = fields.list(e, 'parameters', 'The parameters', { max: 200 });
      entry.parameters = params.map((p, j) => inElement(`parameters[${j}]`, () => {
        if (!isRecord(p)) throw new HttpError(400, 'BAD_FIELD', `Parameter ${j + 1} must be a record.`, { field: '' });
        return resultFields(p, 'name');
      }));
    }
    return entry;
  }));
}

// A walk-in laboratory request's results wait for the cashier: its order may not be resulted
// until the visit's invoice is paid.
function lockedForPayment(store, order) {
  const visit = visits.visitById(store, order.visitId);
  if (order.walkIn !== true && visit?.visitType !== 'LAB_ONLY') return false;
  return paymentOf(order, billing.invoiceStatesByVisit(store)).invoicePaid !== true;
}

// Raises an alert for each critical value, unless the visit already has an open one for that
// parameter: a result posted again, or read again, raises no second alert.
function raiseCritical(store, order, entries) {
  const visit = visits.visitById(store, order.visitId);
  const patient = store.get('patients', '', order.patientId ?? visit?.patientId ?? '');
  const open = store.listAll(ALERTS).filter((a) => a.status === 'OPEN' && a.visitId === (order.visitId ?? null));
  for (const v of criticalValues(store, entries)) {
    if (open.some((a) => String(a.parameter ?? '').toLowerCase() === v.parameter.toLowerCase())) continue;
    open.push(raiseAlert(store, {
      parameter: v.parameter, detail: v.detail,
      patientName: patient ? `${patient.firstName ?? ''} ${patient.lastName ?? ''}`.trim() : null,
      visitCode: visit?.visitCode ?? null, visitId: order.visitId ?? null, labOrderId: order.id,
      siteId: siteOf(order) ?? siteOf(visit), source: 'LAB',
    }));
  }
}

async function postResults(ctx) {
  requireEdit(ctx, ['lab-queue']);
  const body = await readJsonObject(ctx.req);
  const entries = resultEntries(body);
  const additionalNotes = fields.text(body, 'additionalNotes', 'The additional notes', { multiline: true });
  if (body.partial !== undefined && typeof body.partial !== 'boolean') {
    throw new HttpError(400, 'BAD_FIELD', 'partial must be true or false.', { field: 'partial' });
  }
  const { store } = ctx.app;
  return store.transaction(() => {
    const order = findOrder(store, ctx.params.id);
    if (order.status === 'CANCELLED') throw new HttpError(409, 'ORDER_CANCELLED', 'This order was cancelled and takes no results.');
    if (lockedForPayment(store, order)) {
      throw new HttpError(409, 'PAYMENT_REQUIRED',
        'This walk-in request has not been paid. The cashier must confirm payment before results can be entered.');
    }
    const at = now();
    const record = {
      resultJson: entries, additionalNotes: additionalNotes || null,
      enteredByName: ctx.session.user.fullName ?? ctx.session.user.email ?? null, createdAt: at,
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
    raiseCritical(store, order, entries);
    return { status: 200, body: saved };
  });
}

// ---- Deleting -----------------------------------------------------------------------------------------

// DELETE /api/lab-orders/:id {reason}: an order the laboratory has not started goes, with its
// unpaid charge; one whose charge was paid stays until the money is refunded.
async function deleteOrder(ctx) {
  requireEdit(ctx, ['visits', 'lab-queue', 'inpatient']);
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const reason = fields.text(body, 'reason', 'The reason', { multiline: true, max: 2000 });
  if (!reason) throw new HttpError(400, 'REASON_REQUIRED', 'A reason is required.', { field: 'reason' });
  return store.transaction(() => {
    const order = findOrder(store, ctx.params.id);
    if (order.status && !NOT_STARTED.has(order.status)) {
      throw new HttpError(409, 'ORDER_STARTED', 'The laboratory has started this order; it cannot be deleted.');
    }
    billing.removeLinesFor(store, `lab-order:${order.id}`);
    store.remove(ORDERS, order.visitId, order.id);
    const at = now();
    store.insert('lab-order-deletions', '', {
      id: newId(), labOrderId: order.id, visitId: order.visitId ?? null, reason, deletedBy: ctx.session.user.id,
      createdAt: at, updatedAt: at,
    });
    return { status: 200, body: { ok: true } };
  });
}

// ---- For other areas ------------------------------------------------------------------------------------

// A walk-in's order, made by the front desk's request for the visit it opened.
function addWalkInOrder(store, visitId, values) {
  const at = now();
  return store.insert(ORDERS, visitId, {
    id: newId(), visitId, status: 'ORDERED', urgency: 'ROUTINE', orderedByUser: null, ...values, walkIn: true,
    createdAt: at, updatedAt: at,
  });
}

// Removes every lab order of a visit (the visit is being deleted), inside the caller's transaction.
function removeOrdersOfVisit(store, visitId) {
  for (const o of store.list(ORDERS, visitId)) store.remove(ORDERS, visitId, o.id);
}

module.exports = {
  ORDERS, placeOrder, listVisitOrders, labTests, listOrders, setStatus, postResults, deleteOrder,
  addWalkInOrder, ordersOfVisit, removeOrdersOfVisit, resultRows,
};
