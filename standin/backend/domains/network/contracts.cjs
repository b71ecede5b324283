'use strict';
// Contracts between the organisation and its network practitioners: a draft (with or without its
// document) is sent, signed (the signed copy recorded), activated, and in the end terminated;
// one not yet active may be cancelled. The status moves only along these steps.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { readFormOrJson } = require('../../multipart.cjs');
const { CONTRACTS, PRACTITIONERS, orgOf, ownRecord, orgRecords, keepDocument, documentReply, uploadedFile, FORM_LIMIT, words } = require('./common.cjs');
const { displayStatusOf } = require('./eligibility.cjs');

const STATUSES = ['DRAFT', 'SENT', 'VIEWED', 'ACCEPTED', 'SIGNED', 'ACTIVE', 'EXPIRING', 'EXPIRED', 'TERMINATED', 'CANCELLED'];
const TYPES = ['INDEPENDENT_PRACTITIONER_AGREEMENT', 'TELEMEDICINE_PRACTITIONER_AGREEMENT', 'CONSULTANT_AGREEMENT',
  'FACILITY_AFFILIATED_PRACTITIONER_AGREEMENT', 'OTHER'];
const MODELS = ['PER_CONSULTATION', 'REVENUE_SHARE', 'SESSION_RATE', 'RETAINER', 'CUSTOM'];
// step → [statuses it may leave, the status it reaches]
const STEPS = {
  send: [['DRAFT'], 'SENT'],
  'signed-document': [['DRAFT', 'SENT', 'VIEWED'], 'SIGNED'],
  activate: [['ACCEPTED', 'SIGNED'], 'ACTIVE'],
  cancel: [['DRAFT', 'SENT', 'VIEWED', 'ACCEPTED', 'SIGNED'], 'CANCELLED'],
  terminate: [['ACTIVE'], 'TERMINATED'],
};

// A contract as the lists read it: its shown status, whether a document is on file, no ids of documents.
function row(c, practitionerName) {
  const { documentId, signedDocumentId, ...rest } = c;
  // The shown status only where it differs: a screen shows `displayStatus` whenever it is there.
  const shown = displayStatusOf(c);
  return { ...rest, ...(shown === c.status ? {} : { displayStatus: shown }), hasDocument: Boolean(signedDocumentId || documentId), practitionerName };
}

function names(store, org) {
  return new Map(orgRecords(store, PRACTITIONERS, org).map((p) => [p.id, p.legalName ?? '']));
}

// GET /api/network/contracts?status=: every contract of the organisation, a bare list, newest
// first; the filter matches the status as shown (an active contract near its end is EXPIRING).
function listContracts(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const status = ctx.url.searchParams.get('status') ?? '';
  if (status && !STATUSES.includes(status)) throw new HttpError(400, 'BAD_QUERY', `The status must be one of ${STATUSES.join(', ')}.`, { field: 'status' });
  const byName = names(store, org);
  const rows = orgRecords(store, CONTRACTS, org)
    .map((c) => row(c, byName.get(String(c.practitionerId)) ?? ''))
    .filter((c) => !status || (c.displayStatus ?? c.status) === status)
    .reverse();
  return { status: 200, body: rows };
}

// GET /api/network/practitioners/:id/contracts: one practitioner's, a bare list, newest first.
function practitionerContracts(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownRecord(ctx, PRACTITIONERS, ctx.params.id, org);
  const rows = orgRecords(store, CONTRACTS, org, [{ names: ['practitionerId'], values: [p.id] }]).map((c) => row(c, p.legalName ?? '')).reverse();
  return { status: 200, body: rows };
}

// The next contract reference of the organisation: PC-<year>-<number>.
function nextReference(store, org, at) {
  const year = at.slice(0, 4);
  const taken = orgRecords(store, CONTRACTS, org).map((c) => /^PC-(\d{4})-(\d+)$/.exec(c.contractReference ?? '')).filter((m) => m && m[1] === year);
  const n = taken.reduce((max, m) => Math.max(max, Number(m[2])), 0) + 1;
  return `PC-${year}-${String(n).padStart(4, '0')}`;
}

// POST /api/network/practitioners/:id/contracts (a form): a new draft, its document optional.
async function createContract(ctx) {
  const form = await readFormOrJson(ctx.req, FORM_LIMIT);
  const body = form.fields;
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownRecord(ctx, PRACTITIONERS, ctx.params.id, org);
  if (p.networkStatus === 'TERMINATED') throw new HttpError(409, 'BAD_STATUS', 'A terminated practitioner takes no new contract.');
  const contractType = fields.oneOf(body, 'contractType', 'The contract type', TYPES, { required: false, fallback: TYPES[0] });
  const remunerationModel = fields.oneOf(body, 'remunerationModel', 'The remuneration model', MODELS, { required: false, fallback: MODELS[0] });
  const effectiveDate = fields.date(body, 'effectiveDate', 'The effective date').slice(0, 10);
  const expiry = fields.date(body, 'expiryDate', 'The expiry date', { required: false });
  const expiryDate = expiry ? expiry.slice(0, 10) : null;
  if (expiryDate && expiryDate <= effectiveDate) throw new HttpError(400, 'BAD_FIELD', 'The expiry date must come after the effective date.', { field: 'expiryDate' });
  const remunerationDetails = fields.text(body, 'remunerationDetails', 'The remuneration details', { multiline: true, max: 4000 }) || null;
  const file = uploadedFile(form, { required: false });
  const at = now();
  const record = {
    id: newId(), organizationId: org, practitionerId: p.id, contractReference: nextReference(store, org, at), status: 'DRAFT',
    contractType, remunerationModel,
    remunerationDetails,
    effectiveDate, expiryDate, acceptedAt: null, terminationDate: null, terminationReason: null,
    documentId: null, signedDocumentId: null, history: [], createdAt: at, updatedAt: at,
  };
  // The document and the contract naming it are kept together or not at all.
  store.transaction(() => {
    if (file) record.documentId = keepDocument(store, org, file, at);
    store.insert(CONTRACTS, '', record);
  });
  return { status: 201, body: row(record, p.legalName ?? '') };
}

// One step: refused (409) from a status the step does not leave.
function stepped(ctx, step, changes) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const c = ownRecord(ctx, CONTRACTS, ctx.params.id, org);
  const [from, to] = STEPS[step];
  if (!from.includes(c.status)) {
    throw new HttpError(409, 'BAD_STATUS', `A contract that is ${words(c.status).toLowerCase()} cannot be ${{ send: 'sent', 'signed-document': 'signed', activate: 'activated', cancel: 'cancelled', terminate: 'terminated' }[step]}.`);
  }
  const at = now();
  const next = store.transaction(() => store.update(CONTRACTS, '', {
    ...c, ...changes(at), status: to, history: [...(c.history ?? []), { at, step, from: c.status, to, byName: ctx.session.user.fullName ?? null }], updatedAt: at,
  }));
  const p = store.get(PRACTITIONERS, '', String(c.practitionerId));
  return { status: 200, body: row(next, p?.legalName ?? '') };
}

const simpleStep = (step) => (ctx) => stepped(ctx, step, (at) => (step === 'send' ? { sentAt: at } : step === 'activate' ? { activatedAt: at } : { cancelledAt: at }));

async function terminate(ctx) {
  const body = await readJsonObject(ctx.req);
  const terminationDate = fields.date(body, 'terminationDate', 'The termination date').slice(0, 10);
  const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 });
  if (reason.length < 3) throw new HttpError(400, 'BAD_FIELD', 'The reason needs at least 3 characters.', { field: 'reason' });
  return stepped(ctx, 'terminate', () => ({ terminationDate, terminationReason: reason }));
}

// POST …/signed-document (a form with the file): the signed copy; the contract is then signed.
async function signedCopy(ctx) {
  const form = await readFormOrJson(ctx.req, FORM_LIMIT);
  const file = uploadedFile(form, { required: true });
  const org = orgOf(ctx);
  ownRecord(ctx, CONTRACTS, ctx.params.id, org); // 404 before the document is kept
  return stepped(ctx, 'signed-document', (at) => ({ signedDocumentId: keepDocument(ctx.app.store, org, file, at), acceptedAt: at }));
}

function contractDocument(ctx) {
  const c = ownRecord(ctx, CONTRACTS, ctx.params.id);
  return documentReply(ctx.app.store, c.signedDocumentId ?? c.documentId, 'contract');
}

module.exports = {
  STATUSES, TYPES, MODELS, STEPS, listContracts, practitionerContracts, createContract, terminate, signedCopy, contractDocument,
  send: simpleStep('send'), activate: simpleStep('activate'), cancel: simpleStep('cancel'),
};

// The practitioner's own online profile page lists their contracts as the register does.
module.exports.row = row;
