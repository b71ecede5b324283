'use strict';
// A partner provider's facility credentials (licences, registrations, indemnity cover), uploaded
// with their document and then verified or rejected by the platform's verification staff; a
// renewal takes over from the credential it replaces once it is verified. And the organisation's
// credential policy, which says what each provider type must hold.

const { HttpError, readJsonObject, notFound } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { readFormOrJson } = require('../../multipart.cjs');
const {
  PARTNERS, LOCATIONS, FACILITY_CREDENTIALS, orgOf, partnerRecords, keepDocument, documentReply, uploadedFile, FORM_LIMIT, words,
} = require('./common.cjs');
const { saveSettings } = require('./eligibility.cjs');
const {
  FACILITY_CREDENTIAL_TYPES, VERIFICATION_STATUSES, REQUIREMENT_PROVIDER_TYPES, providerRequirements, shownStatus, credentialLabel,
} = require('./provider-eligibility.cjs');
const { ownProvider, closed, saveProvider, displayName } = require('./providers.cjs');

const METHODS = ['DOCUMENT_REVIEW', 'REGULATOR_REGISTER_CHECK', 'PHONE_CONFIRMATION', 'OTHER'];

const credentialsOf = (store, org, where = {}) => partnerRecords(store, FACILITY_CREDENTIALS, org, where);

// A credential as the screens read it: its status as shown, no document bytes, whether there is
// a document.
function credentialRow(c, nowMs = Date.now()) {
  const { documentId, ...rest } = c;
  return { ...rest, verificationStatus: shownStatus(c, nowMs), hasDocument: Boolean(documentId) };
}

// The organisation's credential with this id, else 404.
function ownCredential(ctx, id, org = orgOf(ctx)) {
  const c = ctx.app.store.get(FACILITY_CREDENTIALS, '', String(id));
  if (!c || String(c.ownerOrganizationId) !== org) throw notFound();
  return c;
}

// POST /api/network/providers/:id/credentials (a form): a credential with its document, pending
// review; `replacesCredentialId` makes it the renewal of one of the provider's credentials.
async function uploadCredential(ctx) {
  const form = await readFormOrJson(ctx.req, FORM_LIMIT);
  const body = form.fields;
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  const credentialType = fields.oneOf(body, 'credentialType', 'The credential type', FACILITY_CREDENTIAL_TYPES);
  const issuedDate = fields.date(body, 'issuedDate', 'The issue date', { required: false });
  const expiryDate = fields.date(body, 'expiryDate', 'The expiry date', { required: false });
  if (issuedDate && expiryDate && expiryDate.slice(0, 10) < issuedDate.slice(0, 10)) {
    throw new HttpError(400, 'BAD_FIELD', 'The expiry date is before the issue date.', { field: 'expiryDate' });
  }
  const mustExpire = providerRequirements(store, org).rows.some((r) => r.active === true && r.mustHaveExpiryDate === true
    && r.credentialType === credentialType && (!r.providerType || r.providerType === p.providerType));
  if (mustExpire && !expiryDate) {
    throw new HttpError(400, 'MISSING_FIELD', `A ${credentialLabel(credentialType).toLowerCase()} must carry its expiry date.`, { field: 'expiryDate' });
  }
  const locationId = fields.id(body, 'locationId', 'The location', { required: false });
  if (locationId) {
    const l = store.get(LOCATIONS, '', locationId);
    if (!l || String(l.providerId) !== String(p.id)) throw new HttpError(400, 'BAD_FIELD', 'The location is not one of this provider\'s.', { field: 'locationId' });
  }
  const replacesId = fields.id(body, 'replacesCredentialId', 'The credential renewed', { required: false });
  if (replacesId) {
    const old = store.get(FACILITY_CREDENTIALS, '', replacesId);
    if (!old || String(old.providerId) !== String(p.id)) {
      throw new HttpError(400, 'BAD_FIELD', 'The credential renewed is not one of this provider\'s.', { field: 'replacesCredentialId' });
    }
    if (old.replacedById) throw new HttpError(409, 'ALREADY_REPLACED', 'This credential has already been replaced.', { field: 'replacesCredentialId' });
  }
  const credentialNumber = fields.text(body, 'credentialNumber', 'The number', { max: 100 }) || null;
  const issuingAuthority = fields.text(body, 'issuingAuthority', 'The issuing authority', { max: 200 }) || null;
  const file = uploadedFile(form, { required: true });
  const at = now();
  // The document, the credential naming it and the provider's new `updatedAt` together or not at all.
  const record = store.transaction(() => {
    const c = store.insert(FACILITY_CREDENTIALS, '', {
      id: newId(), ownerOrganizationId: org, providerId: p.id, credentialType, credentialNumber, issuingAuthority,
      issuedDate: issuedDate ? issuedDate.slice(0, 10) : null, expiryDate: expiryDate ? expiryDate.slice(0, 10) : null,
      locationId: locationId || null, replacesCredentialId: replacesId || null, replacedById: null, isCurrent: false,
      verificationStatus: 'PENDING', verificationMethod: null, verificationSource: null, verificationNotes: null, verifiedAt: null,
      requestReplacement: false, documentId: keepDocument(store, org, file, at), createdAt: at, updatedAt: at,
    });
    saveProvider(store, p, at);
    return c;
  });
  return { status: 201, body: credentialRow(record) };
}

// GET /api/network/providers/:id/credentials: a bare list, newest first.
function providerCredentials(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  const rows = credentialsOf(store, org, { providerId: p.id }).reverse().map((c) => credentialRow(c));
  return { status: 200, body: rows };
}

// GET /api/network/provider-credentials?status=: a bare list of the organisation's credentials,
// oldest first, each with its provider's legal and trading names (the review queue asks for
// PENDING).
function credentialQueue(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const status = ctx.url.searchParams.get('status') ?? '';
  if (status && !VERIFICATION_STATUSES.includes(status)) {
    throw new HttpError(400, 'BAD_QUERY', `The status must be one of ${VERIFICATION_STATUSES.join(', ')}.`, { field: 'status' });
  }
  const providers = new Map(partnerRecords(store, PARTNERS, org).map((p) => [String(p.id), p]));
  // A pending credential is stored so; a lapsed one is a verified one past its date.
  const stored = status === 'EXPIRED' ? 'VERIFIED' : status;
  const nowMs = Date.now();
  const rows = credentialsOf(store, org, { verificationStatus: stored })
    .map((c) => credentialRow(c, nowMs))
    .filter((c) => !status || c.verificationStatus === status)
    .map((c) => {
      const p = providers.get(String(c.providerId));
      return { ...c, providerName: p?.legalEntityName ?? p?.name ?? null, providerTradingName: p?.tradingName ?? null };
    });
  return { status: 200, body: rows };
}

const pendingOnly = (c) => {
  if (c.verificationStatus !== 'PENDING') {
    throw new HttpError(409, 'ALREADY_DECIDED', `This credential was already ${words(c.verificationStatus).toLowerCase()}.`);
  }
};

// POST /api/network/provider-credentials/:id/verify {method, source, notes}: the credential is in
// force; a renewal takes over from the one it replaces, which stays in history.
async function verifyCredential(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const method = fields.oneOf(body, 'method', 'The verification method', METHODS);
  const source = fields.text(body, 'source', 'The verification source', { max: 500 }) || null;
  const notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000 }) || null;
  const c = ownCredential(ctx, ctx.params.id, org);
  pendingOnly(c);
  const p = store.get(PARTNERS, '', String(c.providerId));
  const at = now();
  const next = { ...c, verificationStatus: 'VERIFIED', verificationMethod: method, verificationSource: source, verificationNotes: notes,
    verifiedAt: at, verifiedByName: ctx.session.user.fullName ?? null, isCurrent: true, updatedAt: at };
  store.transaction(() => {
    // The one it renews, and any other of its type and location still in force, step down.
    for (const other of credentialsOf(store, org, { providerId: c.providerId })) {
      if (other.id === c.id) continue;
      const renewed = String(other.id) === String(c.replacesCredentialId ?? '');
      const sameSlot = other.isCurrent === true && other.credentialType === c.credentialType && String(other.locationId ?? '') === String(c.locationId ?? '');
      if (renewed || sameSlot) {
        store.update(FACILITY_CREDENTIALS, '', { ...other, isCurrent: false, ...(renewed ? { replacedById: c.id } : {}), updatedAt: at });
      }
    }
    store.update(FACILITY_CREDENTIALS, '', next);
    if (p) saveProvider(store, p, at);
  });
  return { status: 200, body: credentialRow(next) };
}

// POST /api/network/provider-credentials/:id/reject {notes, requestReplacement}: the reason is
// required; the provider may be asked to upload a replacement.
async function rejectCredential(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000, required: true });
  const requestReplacement = fields.flag(body, 'requestReplacement', 'Ask for a replacement', { fallback: false });
  const c = ownCredential(ctx, ctx.params.id, org);
  pendingOnly(c);
  const p = store.get(PARTNERS, '', String(c.providerId));
  const at = now();
  const next = { ...c, verificationStatus: 'REJECTED', verificationNotes: notes, requestReplacement, isCurrent: false,
    rejectedAt: at, rejectedByName: ctx.session.user.fullName ?? null, updatedAt: at };
  store.transaction(() => {
    store.update(FACILITY_CREDENTIALS, '', next);
    if (p) saveProvider(store, p, at);
  });
  return { status: 200, body: credentialRow(next) };
}

// GET /api/network/provider-credentials/:id/document
function credentialDocument(ctx) {
  const c = ownCredential(ctx, ctx.params.id);
  return documentReply(ctx.app.store, c.documentId, 'credential');
}

// GET /api/network/provider-requirements: {rows, isDefault}.
function requirements(ctx) {
  return { status: 200, body: providerRequirements(ctx.app.store, orgOf(ctx)) };
}

// PUT /api/network/provider-requirements {rows}: the whole policy replaced; every provider's
// eligibility follows it from the next read.
async function saveRequirements(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const given = fields.list(body, 'rows', 'The requirements', { required: true, max: 200 });
  const rows = given.map((r, i) => {
    const label = `Requirement ${i + 1}`;
    const providerType = fields.oneOf(r, 'providerType', `${label}: the provider type`, REQUIREMENT_PROVIDER_TYPES, { required: false });
    const days = fields.list(r, 'warningDays', `${label}: the warning days`, { required: false, max: 20, fallback: [] });
    return {
      providerType: providerType || null,
      credentialType: fields.oneOf(r, 'credentialType', `${label}: the credential type`, FACILITY_CREDENTIAL_TYPES),
      requiredForActivation: fields.flag(r, 'requiredForActivation', `${label}: required for activation`),
      mustHaveExpiryDate: fields.flag(r, 'mustHaveExpiryDate', `${label}: must have an expiry date`),
      active: fields.flag(r, 'active', `${label}: active`, { fallback: true }),
      warningDays: days.map((d, j) => fields.wholeNumber({ d }, 'd', `${label}: warning day ${j + 1}`, { min: 1, max: 3650 })),
    };
  });
  saveSettings(store, org, { providerRequirements: rows }, now());
  return { status: 200, body: providerRequirements(store, org) };
}

module.exports = {
  METHODS, credentialRow, uploadCredential, providerCredentials, credentialQueue, verifyCredential, rejectCredential, credentialDocument,
  requirements, saveRequirements, displayName,
};
