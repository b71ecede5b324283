'use strict';
// Walk-in requests raised at the front desk, the pharmacy or the laboratory
// without a consultation. One request registers the walk-in when asked,
// opens a visit of the request's type and writes, each the way its owner
// reads it: the invoice (billing), the laboratory order or imaging requests
// (laboratory) and, when drugs are sold, the entry of the pharmacist's
// verification queue (`self-requests`, which the recent list reads too).
// Prices come from the site's catalogue and the item catalogue, never from
// the client's `unitPrice`.

const { HttpError, readJsonObject } = require('../../http.cjs');
const checks = require('../../fields.cjs');
const { newId, now } = require('../../store.cjs');
const { addPatient, patientById } = require('../patients/api.cjs');
const { addVisit } = require('../visits/api.cjs');
const { addLine, ensureInvoice, invoiceStatus } = require('../billing/api.cjs');
const { itemById } = require('../pharmacy/api.cjs');
const { addWalkInOrder, addWalkInImaging } = require('../lab/api.cjs');
const { firstSiteId, serviceNamed } = require('../orgsetup/api.cjs');

const { REQUESTS } = require('./walk-in-requests.cjs');
const KINDS = { PHARMACY_ONLY: 'pharmacy', LAB_ONLY: 'lab', RADIOLOGY_ONLY: 'radiology' };
const text = (v) => (v === undefined || v === null ? '' : String(v).trim());
const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// A line's text field, checked as one line of at most `max` characters (a
// number reads as its text); missing gives "".
function lineText(line, key, label, max = 200) {
  const v = line[key];
  const given = typeof v === 'number' && Number.isFinite(v) ? String(v) : v;
  return checks.text({ [key]: given }, key, label, { max, fallback: '' }) ?? '';
}

function bad(message, field) {
  return new HttpError(400, 'BAD_BODY', message, field ? { field } : {});
}

// The site the request is made at: the session's, else the first site.
function siteOf(ctx) {
  return ctx.session.claims.siteId ?? firstSiteId(ctx.app.store);
}

// The catalogue service of this name at the site whose category passes `is`.
const service = serviceNamed;
const isLab = (c) => c.includes('LAB');
const isImaging = (c) => c.includes('RADIO') || c.includes('IMAG');

// A drug line of the body as priced: the item, a whole quantity above 0, its dosage notes.
function drugLine(store, line, field) {
  const item = itemById(store, line.itemId);
  if (!item) throw bad('Choose a medicine for every line.', field);
  const qty = Number(line.qty);
  if (!Number.isInteger(qty) || qty <= 0) throw bad('Every medicine needs a quantity above 0.', field);
  const dosage = lineText(line, 'dosage', 'The dosage');
  const duration = lineText(line, 'duration', 'The duration');
  const notes = [dosage && `Dosage: ${dosage}`, duration && `Duration: ${duration} days`]
    .filter(Boolean).join(' | ');
  return {
    description: text(item.name), quantity: qty, unitPrice: item.sellingPrice ?? item.unitPrice ?? 0, itemType: 'DRUG',
    inventoryItemId: item.id, batchId: lineText(line, 'batchId', 'The batch') || null, notes,
  };
}

// POST /api/self-request {requestType, items, drugItems?, patientId? | newPatient?}
async function create(ctx) {
  const body = await readJsonObject(ctx.req);
  const kind = KINDS[body.requestType];
  if (!kind) throw bad('Choose a pharmacy, laboratory or radiology request.', 'requestType');
  const items = Array.isArray(body.items) ? body.items.filter(isRecord) : [];
  if (!items.length) throw bad('Add at least one line to the request.', 'items');
  const drugs = kind !== 'pharmacy' && Array.isArray(body.drugItems) ? body.drugItems.filter(isRecord) : [];
  const { store } = ctx.app;
  return store.transaction(() => {
    const siteId = siteOf(ctx);
    let patient = null;
    if (body.patientId !== undefined && body.patientId !== null) {
      patient = patientById(store, body.patientId);
      if (!patient) throw bad('The chosen patient is not on the register.', 'patientId');
    } else if (isRecord(body.newPatient) && kind !== 'pharmacy') {
      const p = body.newPatient;
      patient = addPatient(ctx, {
        firstName: text(p.firstName), lastName: text(p.lastName), sex: text(p.sex) || 'UNKNOWN', phone: text(p.phone) || null,
      }, siteId);
    } else if (kind !== 'pharmacy') {
      throw bad('A laboratory or radiology request needs a patient.', 'patientId');
    }

    // Each charge names its source: the laboratory order or imaging request it pays for, or
    // the walk-in line itself for a medicine. The request shows its lines under the invoice's ids.
    const lines = [];
    const scans = [];
    let labOrderId = null;
    if (kind === 'pharmacy') {
      items.forEach((line) => lines.push(drugLine(store, line, 'items')));
    } else if (kind === 'lab') {
      labOrderId = newId();
      const tests = items.map((line) => {
        const name = lineText(line, 'testName', 'The test name');
        if (!name) throw bad('Name every test.', 'items');
        const svc = service(store, siteId, name, isLab);
        lines.push({ description: name, quantity: 1, unitPrice: svc?.price ?? 0, itemType: 'LAB', sourceRef: `lab-order:${labOrderId}` });
        return { name, code: text(svc?.serviceCode ?? line.testCode) || null };
      });
      scans.push({ lab: tests });
    } else {
      items.forEach((line) => {
        const name = lineText(line, 'examName', 'The scan name');
        if (!name) throw bad('Name every scan.', 'items');
        const svc = service(store, siteId, name, isImaging);
        const scanId = newId();
        lines.push({ description: name, quantity: 1, unitPrice: svc?.price ?? 0, itemType: 'RADIOLOGY', sourceRef: `radiology-order:${scanId}` });
        scans.push({ scan: line, scanId, name, price: svc?.price ?? 0, line: lines.length - 1 });
      });
    }
    const drugLines = drugs.filter((d) => text(d.itemId)).map((d) => drugLine(store, d, 'drugItems'));

    const at = now();
    const visit = addVisit(ctx, {
      patientId: patient?.id ?? null, siteId, visitType: body.requestType, category: 'Walk-in', visitDate: at,
      status: 'WAITING_BILLING',
    });
    const who = patient && {
      id: patient.id, firstName: patient.firstName ?? '', lastName: patient.lastName ?? '',
      patientCode: patient.patientCode ?? null, phone: patient.phone ?? null, email: patient.email ?? null,
    };
    const invoice = ensureInvoice(store, { ...visit, patient: who }, at);
    const invoiceItems = [...lines, ...drugLines].map((line) => {
      const id = newId();
      return addLine(store, visit.id, { id, sourceRef: `walk-in-line:${id}`, ...line, revenueSiteId: siteId });
    });

    for (const order of scans) {
      if (order.lab) {
        addWalkInOrder(store, visit.id, {
          id: labOrderId, patientId: patient.id, siteId, testsJson: order.lab, invoicePaid: false, invoiceStatus: 'ISSUED',
        });
      } else {
        addWalkInImaging(store, {
          id: order.scanId, visitId: visit.id, patientId: patient.id, siteId, examName: order.name,
          examType: lineText(order.scan, 'examType', 'The scan type') || 'XRAY', bodyPart: lineText(order.scan, 'bodyPart', 'The body part'),
          clinicalIndication: lineText(order.scan, 'clinicalIndication', 'The clinical indication', 2000),
          urgency: lineText(order.scan, 'urgency', 'The urgency') || 'ROUTINE',
          price: order.price, invoicedItemId: invoiceItems[order.line].id,
        });
      }
    }

    const stored = invoiceStatus(store, invoice.id);
    const request = store.insert(REQUESTS, '', {
      id: newId(), siteId, requestType: body.requestType, visitId: visit.id, visitCode: visit.visitCode,
      patientId: patient?.id ?? null, patient: who, patientName: who ? `${who.firstName} ${who.lastName}`.trim() : 'Walk-in customer',
      invoiceId: invoice.id, invoiceNumber: stored.invoiceNumber, invoiceStatus: stored.status,
      // The pharmacist checks requests that sell drugs before the cashier takes the money.
      verified: !invoiceItems.some((l) => l.itemType === 'DRUG'),
      invoiceItems, drugItems: invoiceItems.filter((l) => l.itemType === 'DRUG' && kind !== 'pharmacy'),
      requestedByName: ctx.session.user.fullName ?? null, createdAt: at, updatedAt: at,
    });
    return {
      status: 201,
      body: { id: request.id, visitId: visit.id, visitCode: visit.visitCode, invoiceId: invoice.id, patientId: patient?.id ?? null },
    };
  });
}

// GET /api/self-request/recent: the site's requests, newest first, with the
// invoice's status as it stands now.
function recent(ctx) {
  const { store } = ctx.app;
  const siteId = siteOf(ctx);
  const rows = store.listAll(REQUESTS).filter((r) => !siteId || !r.siteId || r.siteId === siteId).reverse().slice(0, 50)
    .map((r) => {
      const invoice = invoiceStatus(store, r.invoiceId);
      return {
        id: r.id, createdAt: r.createdAt, requestType: r.requestType ?? null, patientName: r.patientName ?? null,
        patient: r.patient ?? null, visitCode: r.visitCode ?? null, invoiceNumber: r.invoiceNumber ?? null,
        status: invoice?.status ?? r.invoiceStatus ?? null,
      };
    });
  return { status: 200, body: { data: rows } };
}

module.exports = { create, recent };
