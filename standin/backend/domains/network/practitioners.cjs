'use strict';
// The organisation's register of network practitioners: their profiles, login invitations,
// credentials (uploaded as documents, then verified or rejected by a reviewer) and onboarding
// statuses. Every record carries the organisation it belongs to.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { readFormOrJson } = require('../../multipart.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const {
  PRACTITIONERS, CREDENTIALS, orgOf, ownRecord, orgRecords, keepDocument, documentReply, uploadedFile, FORM_LIMIT, DAY_MS, words,
} = require('./common.cjs');
const { CREDENTIAL_TYPES, assess, credentialsByType } = require('./eligibility.cjs');

const STATUSES = ['DRAFT', 'APPLICATION_SUBMITTED', 'UNDER_REVIEW', 'VERIFIED', 'ACTIVE', 'SUSPENDED', 'EXPIRED', 'REJECTED', 'TERMINATED'];
const RELATIONSHIPS = ['INTERNAL', 'INDEPENDENT_CONTRACTOR', 'PARTNER_FACILITY', 'OTHER'];
const VERIFICATION = ['PENDING', 'VERIFIED', 'REJECTED', 'EXPIRED'];
// action → [statuses it may leave, the status it reaches, whether it needs a reason]
const TRANSITIONS = {
  SUBMIT: [['DRAFT', 'REJECTED'], 'APPLICATION_SUBMITTED', false],
  START_REVIEW: [['APPLICATION_SUBMITTED'], 'UNDER_REVIEW', false],
  VERIFY: [['UNDER_REVIEW'], 'VERIFIED', false],
  ACTIVATE: [['VERIFIED'], 'ACTIVE', false],
  SUSPEND: [['ACTIVE', 'VERIFIED'], 'SUSPENDED', true],
  REINSTATE: [['SUSPENDED', 'EXPIRED'], 'ACTIVE', false],
  REJECT: [['APPLICATION_SUBMITTED', 'UNDER_REVIEW'], 'REJECTED', true],
  TERMINATE: [['ACTIVE', 'VERIFIED', 'SUSPENDED', 'EXPIRED'], 'TERMINATED', true],
};
const INVITATION_DAYS = 7;

const badQuery = (name, message) => new HttpError(400, 'BAD_QUERY', message, { field: name });

// The login account's state as the detail shows it: an invitation not taken up in time has expired.
function accountStatusOf(p, nowMs = Date.now()) {
  const status = p.accountStatus ?? 'NONE';
  if (status === 'INVITED' && p.invitationExpiresAt && Date.parse(p.invitationExpiresAt) < nowMs) return 'INVITATION_EXPIRED';
  return status;
}

// A credential as the screens read it: no document bytes, whether there is a document.
function credentialRow(c, practitionerName) {
  const { documentId, ...rest } = c;
  return { ...rest, hasDocument: Boolean(documentId), ...(practitionerName !== undefined ? { practitionerName } : {}) };
}

// GET /api/network/practitioners?status=&q=: the register under `data`, in the order added.
function listPractitioners(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const params = ctx.url.searchParams;
  const status = params.get('status') ?? '';
  if (status && !STATUSES.includes(status)) throw badQuery('status', `The status must be one of ${STATUSES.join(', ')}.`);
  const q = (params.get('q') ?? '').trim().toLowerCase();
  const filters = status ? [{ names: ['networkStatus'], values: [status] }] : [];
  const pending = new Map();
  for (const c of orgRecords(store, CREDENTIALS, org, [{ names: ['verificationStatus'], values: ['PENDING'] }])) {
    pending.set(String(c.practitionerId), (pending.get(String(c.practitionerId)) ?? 0) + 1);
  }
  const rows = orgRecords(store, PRACTITIONERS, org, filters)
    .filter((p) => !q || String(p.legalName ?? '').toLowerCase().includes(q) || String(p.email ?? '').toLowerCase().includes(q))
    .map((p) => ({ ...p, accountStatus: accountStatusOf(p), pendingCredentials: pending.get(p.id) ?? 0 }));
  return { status: 200, body: { data: rows } };
}

// The practitioner as the detail reads it: credentials, the verified licence and eligibility.
function detail(store, org, p) {
  const [{ credentials, eligibility }] = assess(store, org, [p]);
  const licence = credentialsByType(credentials).get('ANNUAL_PRACTISING_LICENCE')?.onFile ?? null;
  const provider = orgsetup.providerById(store, p.providerId);
  return {
    ...p,
    accountStatus: accountStatusOf(p),
    pendingCredentials: credentials.filter((c) => c.verificationStatus === 'PENDING').length,
    licenceNumber: licence?.verificationStatus === 'VERIFIED' ? licence.credentialNumber ?? null : null,
    licenceExpiryDate: licence?.verificationStatus === 'VERIFIED' ? licence.expiryDate ?? null : null,
    providerName: provider ? orgsetup.providerLabel(provider) : null,
    credentials: credentials.map((c) => credentialRow(c)),
    eligibility,
  };
}

function readPractitioner(ctx) {
  const org = orgOf(ctx);
  return { status: 200, body: detail(ctx.app.store, org, ownRecord(ctx, PRACTITIONERS, ctx.params.id, org)) };
}

async function createPractitioner(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const legalName = fields.text(body, 'legalName', 'The legal name', { required: true, max: 200 });
  const email = fields.checkEmail(fields.text(body, 'email', 'The e-mail address', { required: true, max: 254 }));
  const taken = orgRecords(store, PRACTITIONERS, org).some((p) => String(p.email ?? '').toLowerCase() === email.toLowerCase());
  if (taken) throw new HttpError(409, 'ALREADY_EXISTS', 'A practitioner with this e-mail address is already in the register.', { field: 'email' });
  const at = now();
  const record = {
    id: newId(), organizationId: org, legalName, email,
    phone: fields.text(body, 'phone', 'The telephone number', { max: 40 }) || null,
    specialty: fields.text(body, 'specialty', 'The specialty', { max: 200 }) || null,
    subspecialty: null, regulatoryBody: null, registrationNumber: null, qualifications: null, currentWorkplaces: null,
    languages: [], consultationFee: null, telemedicineEnabled: false,
    employmentRelationship: fields.oneOf(body, 'employmentRelationship', 'The employment relationship', RELATIONSHIPS,
      { required: false, fallback: 'INDEPENDENT_CONTRACTOR' }),
    networkStatus: 'DRAFT', accountStatus: 'NONE', providerId: null, statusHistory: [], createdAt: at, updatedAt: at,
  };
  store.insert(PRACTITIONERS, '', record);
  return { status: 201, body: detail(store, org, record) };
}

// PATCH: the profile; a key sent as null (or blank) clears it, a key left out keeps it.
async function editPractitioner(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownRecord(ctx, PRACTITIONERS, ctx.params.id, org);
  const next = { ...p };
  const has = (key) => Object.hasOwn(body, key);
  if (has('legalName')) next.legalName = fields.text(body, 'legalName', 'The legal name', { required: true, max: 200 });
  for (const [key, label, multiline] of [['phone', 'The telephone number'], ['specialty', 'The specialty'], ['subspecialty', 'The subspecialty'],
    ['registrationNumber', 'The registration number'], ['regulatoryBody', 'The regulatory body'],
    ['qualifications', 'The qualifications', true], ['currentWorkplaces', 'The current workplaces', true]]) {
    if (has(key)) next[key] = fields.text(body, key, label, { multiline: Boolean(multiline), max: multiline ? 2000 : 200 }) || null;
  }
  if (has('telemedicineEnabled')) next.telemedicineEnabled = fields.flag(body, 'telemedicineEnabled', 'Telemedicine enabled');
  if (has('languages')) {
    const given = fields.list(body, 'languages', 'The languages', { required: false, max: 30, fallback: [] });
    next.languages = given.map((v, i) => fields.text({ v }, 'v', `Language ${i + 1}`, { required: true, max: 60 }));
  }
  if (has('consultationFee')) {
    const cents = fields.amountCents(body, 'consultationFee', 'The consultation fee', { required: false, min: 0, minExclusive: false, max: 100_000_000 });
    next.consultationFee = cents === null ? null : cents / 100;
  }
  next.updatedAt = now();
  store.update(PRACTITIONERS, '', next);
  return { status: 200, body: detail(store, org, next) };
}

// POST …/invite: a login invitation to the practitioner's e-mail, valid for seven days.
function invite(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownRecord(ctx, PRACTITIONERS, ctx.params.id, org);
  const status = accountStatusOf(p);
  if (!['NONE', 'INVITED', 'INVITATION_EXPIRED'].includes(status)) {
    throw new HttpError(409, 'ACCOUNT_EXISTS', 'This practitioner already has a login account.');
  }
  const at = now();
  store.update(PRACTITIONERS, '', { ...p, accountStatus: 'INVITED', invitedAt: at,
    invitationExpiresAt: new Date(Date.parse(at) + INVITATION_DAYS * DAY_MS).toISOString(), updatedAt: at });
  return { status: 200, body: { emailStatus: 'SENT', accountStatus: 'INVITED', message: `Invitation e-mailed to ${p.email}.` } };
}

// POST …/transition {action, notes}: one step of the onboarding table.
async function transition(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const action = fields.oneOf(body, 'action', 'The action', Object.keys(TRANSITIONS));
  const notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000 }) || null;
  const p = ownRecord(ctx, PRACTITIONERS, ctx.params.id, org);
  const [from, to, needsReason] = TRANSITIONS[action];
  if (!from.includes(p.networkStatus)) {
    throw new HttpError(409, 'BAD_TRANSITION',
      `A practitioner who is ${words(p.networkStatus).toLowerCase()} cannot take the step "${words(action).toLowerCase()}".`);
  }
  if (needsReason && !notes) throw new HttpError(400, 'MISSING_FIELD', 'Give a reason for this step.', { field: 'notes' });
  const at = now();
  const entry = { at, action, from: p.networkStatus, to, notes, byName: ctx.session.user.fullName ?? null };
  const next = { ...p, networkStatus: to, statusHistory: [...(p.statusHistory ?? []), entry], updatedAt: at };
  store.update(PRACTITIONERS, '', next);
  return { status: 200, body: detail(store, org, next) };
}

// POST …/credentials (a form): a credential with its document, waiting for review.
async function uploadCredential(ctx) {
  const form = await readFormOrJson(ctx.req, FORM_LIMIT);
  const body = form.fields;
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownRecord(ctx, PRACTITIONERS, ctx.params.id, org);
  const credentialType = fields.oneOf(body, 'credentialType', 'The credential type', CREDENTIAL_TYPES);
  const issuedDate = fields.date(body, 'issuedDate', 'The issue date', { required: false });
  const expiryDate = fields.date(body, 'expiryDate', 'The expiry date', { required: false });
  if (issuedDate && expiryDate && expiryDate.slice(0, 10) < issuedDate.slice(0, 10)) {
    throw new HttpError(400, 'BAD_FIELD', 'The expiry date is before the issue date.', { field: 'expiryDate' });
  }
  const credentialNumber = fields.text(body, 'credentialNumber', 'The number', { max: 100 }) || null;
  const issuingAuthority = fields.text(body, 'issuingAuthority', 'The issuing authority', { max: 200 }) || null;
  const file = uploadedFile(form, { required: true });
  const at = now();
  // The document and the credential naming it are kept together or not at all.
  const record = store.transaction(() => store.insert(CREDENTIALS, '', {
    id: newId(), organizationId: org, practitionerId: p.id, credentialType, credentialNumber, issuingAuthority,
    issuedDate: issuedDate ? issuedDate.slice(0, 10) : null, expiryDate: expiryDate ? expiryDate.slice(0, 10) : null,
    verificationStatus: 'PENDING', verificationNotes: null, documentId: keepDocument(store, org, file, at), createdAt: at, updatedAt: at,
  }));
  return { status: 201, body: credentialRow(record) };
}

// POST …/notify-licensing: a reminder to the practitioner to renew what lapses.
function notifyLicensing(ctx) {
  const { store } = ctx.app;
  const p = ownRecord(ctx, PRACTITIONERS, ctx.params.id);
  const at = now();
  store.update(PRACTITIONERS, '', { ...p, licensingRemindedAt: at, licensingReminders: (p.licensingReminders ?? 0) + 1, updatedAt: at });
  return { status: 200, body: { emailStatus: 'SENT', message: `Reminder e-mailed to ${p.email}.` } };
}

// GET /api/network/credentials?status=: the organisation's credentials under `data`, oldest
// first, each with its practitioner's name (the review queue asks for PENDING).
function listCredentials(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const status = ctx.url.searchParams.get('status') ?? '';
  if (status && !VERIFICATION.includes(status)) throw badQuery('status', `The status must be one of ${VERIFICATION.join(', ')}.`);
  const names = new Map(orgRecords(store, PRACTITIONERS, org).map((p) => [p.id, p.legalName ?? '']));
  const rows = orgRecords(store, CREDENTIALS, org, status ? [{ names: ['verificationStatus'], values: [status] }] : [])
    .map((c) => credentialRow(c, names.get(String(c.practitionerId)) ?? ''));
  return { status: 200, body: { data: rows } };
}

// POST …/verify and …/reject: a reviewer's decision on a credential waiting for review.
function decide(outcome) {
  return async (ctx) => {
    const body = await readJsonObject(ctx.req);
    const { store } = ctx.app;
    const notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000, required: outcome === 'REJECTED' }) || null;
    const c = ownRecord(ctx, CREDENTIALS, ctx.params.id);
    if (c.verificationStatus !== 'PENDING') {
      throw new HttpError(409, 'ALREADY_DECIDED', `This credential was already ${words(c.verificationStatus).toLowerCase()}.`);
    }
    const at = now();
    const next = { ...c, verificationStatus: outcome, verificationNotes: notes, decidedAt: at, decidedByName: ctx.session.user.fullName ?? null, updatedAt: at };
    store.update(CREDENTIALS, '', next);
    return { status: 200, body: credentialRow(next) };
  };
}

function credentialDocument(ctx) {
  const c = ownRecord(ctx, CREDENTIALS, ctx.params.id);
  return documentReply(ctx.app.store, c.documentId, 'credential');
}

module.exports = {
  STATUSES, RELATIONSHIPS, TRANSITIONS, VERIFICATION, accountStatusOf,
  listPractitioners, readPractitioner, createPractitioner, editPractitioner, invite, transition, uploadCredential, notifyLicensing,
  listCredentials, verifyCredential: decide('VERIFIED'), rejectCredential: decide('REJECTED'), credentialDocument,
};

// The practitioner's own online profile page reads the register entry as the register shows it.
module.exports.detail = detail;
module.exports.credentialRow = credentialRow;
