'use strict';
// The network practitioner's own profile on the online pages: their register entry (matched by
// their account's e-mail address), its editable profile, their credentials (uploaded pending
// review) with the documents, and their contracts: a sent contract becomes viewed when its
// document is read, and only a viewed one is accepted, with both declarations. Every call needs
// the caller's online session.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { readFormOrJson } = require('../../multipart.cjs');
const audit = require('../audit/api.cjs');
const { PRACTITIONERS, CREDENTIALS, CONTRACTS, keepDocument, documentReply, uploadedFile, FORM_LIMIT } = require('./common.cjs');
const { CREDENTIAL_TYPES } = require('./eligibility.cjs');
const pr = require('./practitioners.cjs');
const ct = require('./contracts.cjs');

const TEXTS = { phone: 40, regulatoryBody: 200, specialty: 200, subspecialty: 200, qualifications: 2000, currentWorkplaces: 2000 };

// The caller's register entry, or 404.
function me(ctx) {
  audit.requireOnlineSession(ctx);
  const email = String(ctx.session.user.email ?? '').toLowerCase();
  const found = email ? ctx.app.store.list(PRACTITIONERS).find((p) => String(p.email ?? '').toLowerCase() === email) : null;
  if (!found) throw new HttpError(404, 'NOT_IN_REGISTER', 'Your account is not in the network\'s practitioner register.');
  return found;
}

const reply = (ctx, p) => ({ status: 200, body: pr.detail(ctx.app.store, String(p.organizationId), p) });

function readMe(ctx) {
  return reply(ctx, me(ctx));
}

// PATCH …/me: the seven profile keys; one left out is kept, null or blank clears it.
async function editMe(ctx) {
  const body = await readJsonObject(ctx.req);
  const p = me(ctx);
  const next = { ...p };
  for (const [key, max] of Object.entries(TEXTS)) {
    if (Object.hasOwn(body, key)) next[key] = fields.text(body, key, key === 'phone' ? 'The telephone number' : `The ${key}`, { multiline: max > 500, max }) || null;
  }
  if (Object.hasOwn(body, 'languages')) {
    const given = fields.list(body, 'languages', 'The languages', { required: false, max: 30, fallback: [] });
    next.languages = given.map((l, i) => fields.text({ l }, 'l', `Language ${i + 1}`, { required: true, max: 60 }));
  }
  next.updatedAt = now();
  ctx.app.store.update(PRACTITIONERS, '', next);
  return reply(ctx, next);
}

// POST …/me/credentials (a form): a credential pending review.
async function uploadMine(ctx) {
  const form = await readFormOrJson(ctx.req, FORM_LIMIT);
  const body = form.fields;
  const p = me(ctx);
  const { store } = ctx.app;
  const credentialType = fields.oneOf(body, 'credentialType', 'The credential type', CREDENTIAL_TYPES);
  const credentialNumber = fields.text(body, 'credentialNumber', 'The number', { max: 100 }) || null;
  const expiryDate = fields.date(body, 'expiryDate', 'The expiry date', { required: false });
  const replacesId = fields.id(body, 'replacesCredentialId', 'The credential renewed', { required: false });
  if (replacesId) {
    const old = store.get(CREDENTIALS, '', replacesId);
    if (!old || String(old.practitionerId) !== String(p.id) || old.credentialType !== credentialType) {
      throw new HttpError(400, 'BAD_FIELD', 'The credential renewed is not one of yours of that type.', { field: 'replacesCredentialId' });
    }
  }
  const file = uploadedFile(form, { required: true });
  const at = now();
  const org = String(p.organizationId);
  const record = store.transaction(() => store.insert(CREDENTIALS, '', {
    id: newId(), organizationId: org, practitionerId: p.id, credentialType, credentialNumber, issuingAuthority: null, issuedDate: null,
    expiryDate: expiryDate ? expiryDate.slice(0, 10) : null, verificationStatus: 'PENDING', verificationNotes: null,
    replacesCredentialId: replacesId || null, documentId: keepDocument(store, org, file, at), createdAt: at, updatedAt: at,
  }));
  return { status: 201, body: pr.credentialRow(record) };
}

function myCredentialDocument(ctx) {
  const p = me(ctx);
  const c = ctx.app.store.get(CREDENTIALS, '', ctx.params.id);
  if (!c || String(c.practitionerId) !== String(p.id)) throw notFound();
  return documentReply(ctx.app.store, c.documentId, 'credential');
}

// The practitioner's contracts that have been sent to them (drafts stay the hospital's).
const myContracts = (store, p) => store.query(CONTRACTS, '', { filters: [{ names: ['practitionerId'], values: [String(p.id)] }] })
  .filter((c) => c.status !== 'DRAFT');

function listMine(ctx) {
  const p = me(ctx);
  return { status: 200, body: { data: myContracts(ctx.app.store, p).map((c) => ct.row(c, p.legalName ?? '')) } };
}

function myContract(ctx, p) {
  const c = myContracts(ctx.app.store, p).find((x) => x.id === ctx.params.id);
  if (!c) throw notFound();
  return c;
}

// GET …/me/contracts/:id/document: the bytes; a sent contract is now viewed.
function contractDocument(ctx) {
  const p = me(ctx);
  const c = myContract(ctx, p);
  const out = documentReply(ctx.app.store, c.signedDocumentId ?? c.documentId, 'contract');
  if (c.status === 'SENT') {
    const at = now();
    ctx.app.store.update(CONTRACTS, '', { ...c, status: 'VIEWED', history: [...(c.history ?? []), { at, step: 'viewed', from: 'SENT', to: 'VIEWED', byName: ctx.session.user.fullName ?? null }], updatedAt: at });
  }
  return out;
}

// POST …/me/contracts/:id/accept {declarations: {readAndUnderstood, authorisedToAccept}}
async function acceptMine(ctx) {
  const body = await readJsonObject(ctx.req);
  const p = me(ctx);
  const d = fields.record(body, 'declarations', 'The declarations');
  if (d.readAndUnderstood !== true || d.authorisedToAccept !== true) {
    throw new HttpError(400, 'BAD_FIELD', 'Confirm both declarations to accept the contract.', { field: 'declarations' });
  }
  const c = myContract(ctx, p);
  if (c.status === 'SENT') throw new HttpError(409, 'NOT_VIEWED', 'Open and read the agreement before accepting it.');
  if (c.status !== 'VIEWED') throw new HttpError(409, 'BAD_STATUS', 'This contract is not waiting for your acceptance.');
  const at = now();
  const next = { ...c, status: 'ACCEPTED', acceptedAt: at, history: [...(c.history ?? []), { at, step: 'accepted', from: 'VIEWED', to: 'ACCEPTED', byName: ctx.session.user.fullName ?? null }], updatedAt: at };
  ctx.app.store.update(CONTRACTS, '', next);
  return { status: 200, body: ct.row(next, p.legalName ?? '') };
}

// The demo's network practitioner: a register entry for the demo account, with a sent and a
// viewed contract (each with its document).
function seedOwnProfile({ store, at, org, email, name, documentId }) {
  const put = (collection, record) => {
    if (!store.get(collection, '', record.id)) store.insert(collection, '', { createdAt: at, updatedAt: at, ...record });
  };
  put(PRACTITIONERS, {
    id: 'demo-npr-self', organizationId: org, legalName: name, email, phone: '+256 772 000 115', specialty: 'Family medicine', subspecialty: null,
    regulatoryBody: 'Uganda Medical and Dental Practitioners Council', registrationNumber: 'UMDPC/2019/4115', qualifications: 'MBChB', currentWorkplaces: null,
    languages: ['English', 'Luganda'], consultationFee: 40000, telemedicineEnabled: false, employmentRelationship: 'INDEPENDENT_CONTRACTOR',
    networkStatus: 'UNDER_REVIEW', accountStatus: 'ACTIVE', providerId: null, statusHistory: [],
  });
  const contract = (id, reference, status) => put(CONTRACTS, {
    id, organizationId: org, practitionerId: 'demo-npr-self', contractReference: reference, status, contractType: 'INDEPENDENT_PRACTITIONER_AGREEMENT',
    remunerationModel: 'PER_CONSULTATION', remunerationDetails: null, effectiveDate: at.slice(0, 10), expiryDate: null, acceptedAt: null,
    terminationDate: null, terminationReason: null, documentId, signedDocumentId: null, history: status === 'VIEWED' ? [{ at, step: 'viewed', from: 'SENT', to: 'VIEWED', byName: name }] : [],
  });
  contract('demo-nct-self-1', 'NC-SELF-0001', 'SENT');
  contract('demo-nct-self-2', 'NC-SELF-0002', 'VIEWED');
}

const SELF = { roles: ['NETWORK_PRACTITIONER'] };
const M = '/api/desktop/online/any/network/me';

const onlineProfileRoutes = [
  { method: 'GET', path: M, handler: readMe, needs: SELF },
  { method: 'PATCH', path: M, fields: { ...Object.fromEntries(Object.entries(TEXTS).map(([k, max]) => [k, { kind: max > 500 ? 'note' : 'text', max }])),
    languages: { kind: 'list', max: 30, of: { kind: 'text', max: 60 } } }, handler: editMe, needs: SELF },
  { method: 'POST', path: `${M}/credentials`, fields: { credentialType: CREDENTIAL_TYPES, credentialNumber: { kind: 'text', max: 100 }, expiryDate: 'date',
    replacesCredentialId: 'id' },
  files: ['file'], bodyLimit: FORM_LIMIT, handler: uploadMine, needs: SELF },
  { method: 'GET', path: `${M}/credentials/:id/document`, handler: myCredentialDocument, needs: SELF },
  { method: 'GET', path: `${M}/contracts`, handler: listMine, needs: SELF },
  { method: 'GET', path: `${M}/contracts/:id/document`, handler: contractDocument, needs: SELF },
  { method: 'POST', path: `${M}/contracts/:id/accept`, fields: { declarations: 'record' }, handler: acceptMine, needs: SELF },
];

module.exports = { onlineProfileRoutes, seedOwnProfile };
