'use strict';
// Imaging requests of a visit: placed REQUESTED, listed by visit with the
// report the imaging inbox wrote, cancelled (kept as CANCELLED, with its
// unpaid charge taken off), and charged to the visit's invoice once, at their
// price, as "radiology-order:<id>".

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { requireEdit } = require('../../grants.cjs');
const fields = require('../../fields.cjs');
const { allowedSites } = require('../../site-access.cjs');
const billing = require('../billing/api.cjs');
const visits = require('../visits/api.cjs');

const C = 'radiology-orders';
const FINISHED = new Set(['DONE', 'REPORTED', 'COMPLETED', 'CANCELLED']);
const EXAM_TYPES = ['XRAY', 'ULTRASOUND', 'CT', 'MRI', 'FLUOROSCOPY', 'OTHER'];
const URGENCIES = ['ROUTINE', 'URGENT', 'EMERGENCY'];

// The order with what the visit's views read of it: the study name, and from the latest report
// the inbox wrote, its text as the findings and as the report line. An impression or conclusion
// stored on the order stays as stored, and the report line prefers them.
function withReport(order) {
  const reports = Array.isArray(order.reports) ? order.reports : [];
  const latest = reports[reports.length - 1];
  const out = { ...order };
  if (out.studyType === undefined && order.examType) out.studyType = order.examType;
  if (latest && typeof latest.reportText === 'string' && latest.reportText.trim() !== '') {
    out.findings = latest.reportText;
    if (latest.critical === true && latest.criticalFinding) out.criticalFinding = latest.criticalFinding;
  }
  const text = out.conclusion || out.impression || out.findings;
  if (text) out.reportText = text;
  return out;
}

// GET /api/radiology-orders?visit_id= (visitId is read too)
function listOrders(ctx) {
  const { store } = ctx.app;
  const q = ctx.url.searchParams;
  const visitId = q.get('visit_id') ?? q.get('visitId');
  // Only the studies of the sites the user works at.
  const sites = new Set(allowedSites(store, ctx.session.user).map((s) => s.id));
  const rows = store.listAll(C)
    .filter((o) => !visitId || o.visitId === visitId)
    .filter((o) => {
      const site = o.siteId ?? visits.visitById(store, o.visitId)?.siteId ?? null;
      return !site || sites.has(site);
    })
    .map(withReport);
  return { status: 200, body: { data: rows } };
}

// POST /api/radiology-orders {visitId, patientId, siteId, organizationId, orderingDoctorId,
// examType, bodyPart, clinicalIndication, urgency, price}: one record, REQUESTED. The visit
// decides the patient and the site.
async function placeOrder(ctx) {
  requireEdit(ctx, ['visits', 'radiology', 'inpatient']);
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const visitId = fields.id(body, 'visitId', 'The visit');
  const examType = fields.oneOf(body, 'examType', 'The exam type', EXAM_TYPES, { upper: true });
  const bodyPart = fields.text(body, 'bodyPart', 'The body part or exam', { max: 200 });
  if (!bodyPart) throw new HttpError(400, 'BODY_PART_REQUIRED', 'Say what is to be imaged.', { field: 'bodyPart' });
  const clinicalIndication = fields.text(body, 'clinicalIndication', 'The clinical indication', { multiline: true, max: 2000 });
  const urgency = fields.oneOf(body, 'urgency', 'The urgency', URGENCIES, { required: false, upper: true, fallback: 'ROUTINE' });
  const priceCents = fields.amountCents(body, 'price', 'The price', { required: false, min: 0, minExclusive: false });
  const organizationId = fields.id(body, 'organizationId', 'The organisation', { required: false });
  const orderingDoctorId = fields.id(body, 'orderingDoctorId', 'The ordering doctor', { required: false });
  return store.transaction(() => {
    const visit = visits.visitById(store, visitId);
    if (!visit) throw new HttpError(400, 'VISIT_REQUIRED', 'An imaging request needs an existing visit.', { field: 'visitId' });
    visits.requireVisitSite(ctx, visit);
    const at = now();
    const user = ctx.session.user;
    const record = {
      id: newId(), visitId: visit.id, patientId: visit.patientId ?? null, siteId: visit.siteId ?? null,
      organizationId: organizationId ?? visit.organizationId ?? null, orderingDoctorId: orderingDoctorId ?? user.id,
      examType, bodyPart, clinicalIndication: clinicalIndication || null, urgency,
      price: priceCents === null ? null : (priceCents / 100).toFixed(2).replace(/\.00$/, ''),
      status: 'REQUESTED', requestedByName: user.fullName ?? user.email ?? null, reports: [], invoicedItemId: null,
      createdAt: at, updatedAt: at,
    };
    return { status: 201, body: withReport(store.insert(C, '', record)) };
  });
}

// ---- The ward chart's side: a visit's imaging requests in the chart's words ---------------------

const CHART_PRIORITIES = ['ROUTINE', 'URGENT', 'STAT'];

// A request as the chart reads it: the study, its region, priority and when it was asked.
function chartView(order) {
  const o = withReport(order);
  return {
    ...o, studyType: o.studyType ?? o.examType ?? null, bodyPart: o.bodyPart ?? null,
    priority: o.priority ?? o.urgency ?? null, clinicalInfo: o.clinicalIndication ?? null, status: o.status ?? 'REQUESTED',
  };
}

// GET /api/visits/:visitId/radiology-orders
function listVisitImaging(ctx) {
  const { store } = ctx.app;
  const visit = visits.visitById(store, ctx.params.visitId);
  if (!visit) throw notFound();
  visits.requireVisitSite(ctx, visit);
  const rows = store.listAll(C).filter((o) => o.visitId === visit.id).map(chartView);
  return { status: 200, body: { data: rows } };
}

// POST /api/visits/:visitId/radiology-orders {studyType, bodyPart?, priority?, clinicalInfo?}: one
// REQUESTED record the imaging inbox works, the study named as the catalogue names it and priced
// at the site's catalogue price when it is there. The visit gives the patient and the site.
async function placeVisitImaging(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const studyType = fields.text(body, 'studyType', 'The study', { required: true, max: 200 });
  const bodyPart = fields.text(body, 'bodyPart', 'The body part', { max: 200 });
  const priority = fields.oneOf(body, 'priority', 'The priority', CHART_PRIORITIES, { required: false, upper: true, fallback: 'ROUTINE' });
  const clinicalInfo = fields.text(body, 'clinicalInfo', 'The clinical information', { multiline: true, max: 2000 });
  return store.transaction(() => {
    const visit = visits.visitById(store, ctx.params.visitId);
    if (!visit) throw notFound();
    visits.requireVisitSite(ctx, visit);
    const key = studyType.trim().toLowerCase();
    const exam = store.listAll('radiology-catalog').find((r) => (!r.siteId || !visit.siteId || r.siteId === visit.siteId)
      && String(r.name ?? '').trim().toLowerCase() === key) ?? null;
    const cents = exam ? Math.round(Number(exam.price) * 100) : NaN;
    const at = now();
    const user = ctx.session.user;
    const record = {
      id: newId(), visitId: visit.id, patientId: visit.patientId ?? null, siteId: visit.siteId ?? null,
      organizationId: visit.organizationId ?? null, orderingDoctorId: user.id,
      examType: studyType, studyType, bodyPart: bodyPart || null, clinicalIndication: clinicalInfo || null, urgency: priority,
      price: Number.isFinite(cents) && cents >= 0 ? (cents / 100).toFixed(2).replace(/\.00$/, '') : null,
      status: 'REQUESTED', requestedByName: user.fullName ?? user.email ?? null, reports: [], invoicedItemId: null,
      createdAt: at, updatedAt: at,
    };
    return { status: 201, body: chartView(store.insert(C, '', record)) };
  });
}

// DELETE /api/radiology-orders/:id: cancelled and kept; its unpaid charge leaves the invoice.
function cancelOrder(ctx) {
  requireEdit(ctx, ['visits', 'radiology', 'inpatient']);
  const { store } = ctx.app;
  return store.transaction(() => {
    const order = store.get(C, '', ctx.params.id);
    if (!order) throw notFound();
    if (FINISHED.has(order.status)) throw new HttpError(409, 'ORDER_FINISHED', 'This study is finished and cannot be cancelled.');
    billing.removeLinesFor(store, `radiology-order:${order.id}`);
    return { status: 200, body: store.update(C, '', { ...order, status: 'CANCELLED', invoicedItemId: null, updatedAt: now() }) };
  });
}

// POST /api/radiology-orders/:id/add-to-invoice: once per study.
function addToInvoice(ctx) {
  requireEdit(ctx, ['visits', 'radiology', 'inpatient', 'billing']);
  const { store } = ctx.app;
  return store.transaction(() => {
    const order = store.get(C, '', ctx.params.id);
    if (!order) throw notFound();
    if (order.invoicedItemId) throw new HttpError(409, 'ALREADY_INVOICED', 'This study is already on the invoice.');
    if (order.status === 'CANCELLED') throw new HttpError(409, 'ORDER_CANCELLED', 'A cancelled study is not charged.');
    const price = billing.cents(order.price);
    if (price === null || price <= 0n) throw new HttpError(409, 'NO_PRICE', 'This study has no price.');
    const item = billing.addLine(store, order.visitId, {
      description: `${order.examType ?? 'Imaging'}: ${order.bodyPart}`, quantity: 1, unitPrice: order.price,
      revenueSiteId: order.siteId ?? null, sourceRef: `radiology-order:${order.id}`,
    });
    store.update(C, '', { ...order, invoicedItemId: item.id, updatedAt: now() });
    return { status: 200, body: { ok: true, itemId: item.id } };
  });
}

// A walk-in's imaging request, made by the front desk's request with the line it charged.
function addWalkInImaging(store, values) {
  const at = now();
  return store.insert(C, '', {
    id: newId(), status: 'REQUESTED', urgency: 'ROUTINE', reports: [], ...values, walkIn: true, createdAt: at, updatedAt: at,
  });
}

// Removes every imaging request of a visit (the visit is being deleted), inside the caller's transaction.
function removeOrdersOfVisit(store, visitId) {
  for (const o of store.listAll(C).filter((x) => x.visitId === visitId)) store.remove(C, '', o.id);
}

module.exports = { listOrders, placeOrder, listVisitImaging, placeVisitImaging, cancelOrder, addToInvoice, addWalkInImaging, removeOrdersOfVisit, withReport };
