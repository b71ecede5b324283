'use strict';
// The written agreements between the organisation and its partner providers: a draft gets its
// documents, is sent to the partner, who views and accepts it (tools/accept-agreement.cjs plays
// the partner), is activated and in the end terminated; one not yet accepted may be cancelled.
// Each step is kept in the agreement's history. An active agreement near or past its end shows
// as EXPIRING or EXPIRED. The organisation's policy may make an active agreement a condition of
// a provider's eligibility (provider-eligibility.cjs).

const crypto = require('node:crypto');
const { HttpError, readJsonObject, notFound } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { readFormOrJson } = require('../../multipart.cjs');
const {
  PARTNERS, AGREEMENTS, DOCUMENTS, orgOf, partnerRecords, keepDocument, documentReply, uploadedFile, FORM_LIMIT, daysUntil, words,
} = require('./common.cjs');
const { ownProvider, closed, displayName } = require('./providers.cjs');
const { PROVIDER_TYPES } = require('./provider-eligibility.cjs');
const { settingsOf, saveSettings } = require('./eligibility.cjs');
const { shownAgreementStatus, agreementStanding, IN_FORCE } = require('./agreement-status.cjs');

const TYPES = ['NETWORK_PARTICIPATION_AGREEMENT', 'REFERRAL_PARTNER_AGREEMENT', 'DIAGNOSTIC_SERVICES_AGREEMENT', 'HOSPITAL_PARTNERSHIP_AGREEMENT',
  'DATA_SHARING_AGREEMENT', 'SERVICE_LEVEL_AGREEMENT', 'COMMERCIAL_AGREEMENT', 'OTHER'];
const STATUSES = ['DRAFT', 'SENT', 'VIEWED', 'ACCEPTED', 'SIGNED', 'ACTIVE', 'EXPIRING', 'EXPIRED', 'TERMINATED', 'CANCELLED'];
// What is stored: EXPIRING and EXPIRED are worked out from an active agreement's dates.
const STORED_STATUSES = ['DRAFT', 'SENT', 'VIEWED', 'ACCEPTED', 'SIGNED', 'ACTIVE', 'TERMINATED', 'CANCELLED'];
const MODELS = ['NO_COMMERCIAL_FEE', 'PLATFORM_FEE', 'FIXED_SERVICE_FEE', 'SUBSCRIPTION', 'REVENUE_SHARE', 'COORDINATION_FEE', 'CUSTOM'];
const KINDS = ['MAIN', 'DATA_SHARING', 'SLA', 'SIGNED'];
const KIND_LABELS = { MAIN: 'Main agreement', DATA_SHARING: 'Data-sharing document', SLA: 'Service-level document', SIGNED: 'Signed copy' };
const FLAGS = { MAIN: 'hasMainDocument', DATA_SHARING: 'hasDataSharingDocument', SLA: 'hasSlaDocument', SIGNED: 'hasSignedDocument' };
// The shown statuses in which a document of the kind may be uploaded.
const UPLOAD_WHILE = { MAIN: ['DRAFT'], DATA_SHARING: ['DRAFT'], SLA: ['DRAFT'], SIGNED: ['SENT', 'VIEWED', 'ACCEPTED', 'SIGNED', 'ACTIVE', 'EXPIRING'] };
// step → [shown statuses it may leave, the status it stores, the history event]
const STEPS = {
  send: [['DRAFT'], 'SENT', 'SENT'],
  activate: [['ACCEPTED', 'SIGNED'], 'ACTIVE', 'ACTIVATED'],
  cancel: [['DRAFT', 'SENT', 'VIEWED'], 'CANCELLED', 'CANCELLED'],
  terminate: [['ACTIVE', 'EXPIRING'], 'TERMINATED', 'TERMINATED'],
};
const EXPIRY_WINDOWS = [60, 30, 14, 7];

const CREATE_FIELDS = {
  agreementReference: { kind: 'text', max: 100, required: true }, agreementType: TYPES, agreementVersion: { kind: 'text', max: 40 },
  effectiveDate: { kind: 'date', required: true }, expiryDate: 'date', commercialModel: MODELS, dataSharingRequired: 'flag', slaRequired: 'flag',
  digitalAcceptanceRequired: 'flag',
};

const event = (ctx, eventType, at, extra = {}) => ({ createdAt: at, eventType, actorName: ctx?.session?.user?.fullName ?? null,
  actorRole: ctx ? (ctx.session?.user?.role ?? null) : 'SYSTEM', ...extra });

// The agreement as the pages read it: its shown status, its document flags, no document ids.
function row(a, providerName, nowMs = Date.now()) {
  const { documents, ...rest } = a;
  const flags = Object.fromEntries(KINDS.map((k) => [FLAGS[k], Boolean(documents?.[k])]));
  return { ...rest, status: shownAgreementStatus(a, nowMs), storedStatus: a.status, providerName, ...flags };
}

function ownAgreement(ctx, id, org = orgOf(ctx)) {
  const a = ctx.app.store.get(AGREEMENTS, '', String(id));
  if (!a || String(a.organizationId) !== org) throw notFound();
  return a;
}

const providerNames = (store, org) => new Map(partnerRecords(store, PARTNERS, org).map((p) => [String(p.id), p]));

const badQuery = (name, message) => new HttpError(400, 'BAD_QUERY', message, { field: name });

// GET /api/network/provider-agreements?providerId=&providerType=&type=&status=&expiryDays=: a bare
// array, in the order made; the status is matched as shown, the expiry window from today.
function listAgreements(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const params = ctx.url.searchParams;
  const one = (k, allowed) => {
    const v = params.get(k) ?? '';
    if (v && !allowed.includes(v)) throw badQuery(k, `${fields.labelOf(k)} must be one of ${allowed.join(', ')}.`);
    return v;
  };
  const providerType = one('providerType', PROVIDER_TYPES);
  const type = one('type', TYPES);
  const status = one('status', STATUSES);
  const expiryText = params.get('expiryDays') ?? '';
  if (expiryText && !/^\d{1,4}$/.test(expiryText)) throw badQuery('expiryDays', 'The expiry window must be a whole number of days.');
  const providerId = params.get('providerId') ?? '';
  const providers = providerNames(store, org);
  const nowMs = Date.now();
  const rows = partnerRecords(store, AGREEMENTS, org, { providerId }).filter((a) => {
    if (type && a.agreementType !== type) return false;
    if (providerType && providers.get(String(a.providerId))?.providerType !== providerType) return false;
    if (status && shownAgreementStatus(a, nowMs) !== status) return false;
    if (expiryText) {
      const days = daysUntil(a.expiryDate, nowMs);
      if (days === null || days < 0 || days > Number(expiryText)) return false;
    }
    return true;
  }).map((a) => row(a, displayName(providers.get(String(a.providerId)) ?? {}), nowMs));
  return { status: 200, body: rows };
}

// The providers the policy reaches: every one not closed or turned down.
const reached = (p) => !['TERMINATED', 'REJECTED'].includes(p.networkStatus);

// GET /api/network/provider-agreements/summary: the nine counts and the policy.
function summary(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const nowMs = Date.now();
  const counts = { active: 0, awaitingPartner: 0, expiring60: 0, expiring30: 0, expiring14: 0, expiring7: 0, expired: 0, terminated: 0, missingRequiredAgreement: 0 };
  const byProvider = new Map();
  for (const a of partnerRecords(store, AGREEMENTS, org)) {
    const shown = shownAgreementStatus(a, nowMs);
    if (!byProvider.has(String(a.providerId))) byProvider.set(String(a.providerId), []);
    byProvider.get(String(a.providerId)).push(a);
    if (IN_FORCE.has(shown)) {
      counts.active += 1;
      const days = daysUntil(a.expiryDate, nowMs);
      if (days !== null) for (const w of EXPIRY_WINDOWS) if (days <= w) counts[`expiring${w}`] += 1;
    } else if (shown === 'SENT' || shown === 'VIEWED') counts.awaitingPartner += 1;
    else if (shown === 'EXPIRED') counts.expired += 1;
    else if (shown === 'TERMINATED') counts.terminated += 1;
  }
  const policyRequired = settingsOf(store, org).providerAgreementRequired;
  if (policyRequired) {
    counts.missingRequiredAgreement = partnerRecords(store, PARTNERS, org)
      .filter((p) => reached(p) && agreementStanding(byProvider.get(String(p.id)) ?? [], nowMs) !== 'ACTIVE').length;
  }
  return { status: 200, body: { ...counts, policyRequired } };
}

// GET /api/network/providers/:id/agreements {agreements, agreementEligibility}
function providerAgreements(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  const nowMs = Date.now();
  const own = partnerRecords(store, AGREEMENTS, org, { providerId: p.id });
  const required = settingsOf(store, org).providerAgreementRequired && reached(p);
  const standing = agreementStanding(own, nowMs);
  return {
    status: 200,
    body: { agreements: own.map((a) => row(a, displayName(p), nowMs)), agreementEligibility: { required, ok: !required || standing === 'ACTIVE', standing } },
  };
}

// POST /api/network/providers/:id/agreements: a draft.
async function createAgreement(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  const agreementReference = fields.text(body, 'agreementReference', 'The reference', { required: true, max: 100 });
  if (agreementReference.length < 2) throw new HttpError(400, 'BAD_FIELD', 'The reference needs at least 2 characters.', { field: 'agreementReference' });
  const effectiveDate = fields.date(body, 'effectiveDate', 'The effective date').slice(0, 10);
  const expiryDate = fields.date(body, 'expiryDate', 'The expiry date', { required: false })?.slice(0, 10) ?? null;
  if (expiryDate && expiryDate < effectiveDate) throw new HttpError(400, 'BAD_FIELD', 'The expiry date is before the effective date.', { field: 'expiryDate' });
  const flag = (k, fallback) => (body[k] === undefined || body[k] === null ? fallback : fields.flag(body, k, fields.labelOf(k)));
  const at = now();
  const record = {
    id: newId(), organizationId: org, providerId: p.id, agreementReference,
    agreementType: fields.oneOf(body, 'agreementType', 'The agreement type', TYPES, { required: false }) ?? 'NETWORK_PARTICIPATION_AGREEMENT',
    agreementVersion: fields.text(body, 'agreementVersion', 'The version', { max: 40 }) || 'v1', status: 'DRAFT', effectiveDate, expiryDate,
    commercialModel: fields.oneOf(body, 'commercialModel', 'The commercial model', MODELS, { required: false }) ?? 'NO_COMMERCIAL_FEE',
    commercialTerms: {}, dataSharingRequired: flag('dataSharingRequired', false), slaRequired: flag('slaRequired', false),
    digitalAcceptanceRequired: flag('digitalAcceptanceRequired', true), documents: {}, sentAt: null, viewedAt: null, viewedByName: null,
    acceptedAt: null, acceptedByName: null, acceptedIp: null, acceptedDocumentSha256: null, terminationDate: null, terminationReason: null,
    cancellationReason: null, history: [event(ctx, 'CREATED', at)], createdAt: at, updatedAt: at,
  };
  store.transaction(() => {
    const taken = partnerRecords(store, AGREEMENTS, org).find((a) => a.agreementReference.toLowerCase() === agreementReference.toLowerCase());
    if (taken) throw new HttpError(409, 'ALREADY_EXISTS', `An agreement with the reference "${agreementReference}" already exists.`, { field: 'agreementReference' });
    store.insert(AGREEMENTS, '', record);
  });
  return { status: 201, body: row(record, displayName(p)) };
}

const detailOf = (store, a) => row(a, displayName(store.get(PARTNERS, '', String(a.providerId)) ?? {}));

// GET /api/network/provider-agreements/:id: the agreement with its document flags and history.
function readAgreement(ctx) {
  return { status: 200, body: detailOf(ctx.app.store, ownAgreement(ctx, ctx.params.id)) };
}

// POST /api/network/provider-agreements/:id/<step>: one step, refused from a wrong status.
function step(name) {
  return async (ctx) => {
    const body = await readJsonObject(ctx.req);
    const { store } = ctx.app;
    const org = orgOf(ctx);
    const extra = {};
    if (name === 'cancel' || name === 'terminate') {
      const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 });
      if (reason.length < 3) throw new HttpError(400, 'BAD_FIELD', 'The reason needs at least 3 characters.', { field: 'reason' });
      if (name === 'cancel') extra.cancellationReason = reason;
      else {
        extra.terminationReason = reason;
        extra.terminationDate = fields.date(body, 'terminationDate', 'The termination date').slice(0, 10);
      }
    }
    const a = ownAgreement(ctx, ctx.params.id, org);
    const [from, to, eventType] = STEPS[name];
    const shown = shownAgreementStatus(a);
    if (!from.includes(shown)) {
      throw new HttpError(409, 'BAD_TRANSITION', `An agreement that is ${words(shown).toLowerCase()} cannot be ${name === 'send' ? 'sent' : `${name}${name.endsWith('e') ? 'd' : 'led'}`}.`);
    }
    if (name === 'send' && !a.documents?.MAIN) throw new HttpError(409, 'NO_MAIN_DOCUMENT', 'Upload the main agreement before sending it to the partner.');
    if (name === 'terminate' && extra.terminationDate < a.effectiveDate) {
      throw new HttpError(400, 'BAD_FIELD', 'The termination date is before the agreement took effect.', { field: 'terminationDate' });
    }
    const at = now();
    const next = { ...a, ...extra, status: to, ...(name === 'send' ? { sentAt: at } : {}), history: [...(a.history ?? []), event(ctx, eventType, at)], updatedAt: at };
    store.update(AGREEMENTS, '', next);
    return { status: 200, body: detailOf(store, next) };
  };
}

// POST /api/network/provider-agreements/:id/documents (a form: `kind` and the file): the
// document of that kind, replacing any before it.
async function uploadDocument(ctx) {
  const form = await readFormOrJson(ctx.req, FORM_LIMIT);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const kind = fields.oneOf(form.fields, 'kind', 'The document kind', KINDS);
  const file = uploadedFile(form, { required: true });
  const a = ownAgreement(ctx, ctx.params.id, org);
  const shown = shownAgreementStatus(a);
  if (!UPLOAD_WHILE[kind].includes(shown)) {
    throw new HttpError(409, 'BAD_TRANSITION', `A ${KIND_LABELS[kind].toLowerCase()} cannot be uploaded to an agreement that is ${words(shown).toLowerCase()}.`);
  }
  const at = now();
  let next;
  store.transaction(() => {
    const old = a.documents?.[kind];
    if (old && store.get(DOCUMENTS, '', String(old))) store.remove(DOCUMENTS, '', String(old));
    const documentId = keepDocument(store, org, file, at);
    next = { ...a, documents: { ...(a.documents ?? {}), [kind]: documentId },
      history: [...(a.history ?? []), event(ctx, 'DOCUMENT_UPLOADED', at, { kind })], updatedAt: at };
    store.update(AGREEMENTS, '', next);
  });
  return { status: 201, body: detailOf(store, next) };
}

// GET /api/network/provider-agreements/:id/documents/:kind
function agreementDocument(ctx) {
  const a = ownAgreement(ctx, ctx.params.id);
  const kind = ctx.params.kind;
  if (!KINDS.includes(kind)) throw new HttpError(404, 'NO_DOCUMENT', 'No document of that kind is kept for an agreement.');
  return documentReply(ctx.app.store, a.documents?.[kind], `agreement-${kind.toLowerCase()}`);
}

// PUT /api/network/provider-agreement-policy {providerAgreementRequired}
async function setPolicy(ctx) {
  const body = await readJsonObject(ctx.req);
  const org = orgOf(ctx);
  if (typeof body.providerAgreementRequired !== 'boolean') {
    throw new HttpError(400, body.providerAgreementRequired === undefined ? 'MISSING_FIELD' : 'BAD_FIELD', 'Send true or false.', { field: 'providerAgreementRequired' });
  }
  saveSettings(ctx.app.store, org, { providerAgreementRequired: body.providerAgreementRequired }, now());
  return { status: 200, body: { providerAgreementRequired: body.providerAgreementRequired } };
}

// The partner's side, played by tools/accept-agreement.cjs: a sent agreement viewed and accepted
// by `name` from `ip`, with the digest of the main document accepted. Answers the agreement.
function acceptAsPartner(store, id, { name, ip }, at = now()) {
  const a = store.get(AGREEMENTS, '', String(id));
  if (!a) throw new Error(`no agreement ${id}`);
  const shown = shownAgreementStatus(a);
  if (!['SENT', 'VIEWED'].includes(shown)) throw new Error(`the agreement is ${words(shown).toLowerCase()}, not sent`);
  const doc = a.documents?.MAIN ? store.get(DOCUMENTS, '', String(a.documents.MAIN)) : null;
  if (!doc) throw new Error('the agreement has no main document');
  const sha = crypto.createHash('sha256').update(Buffer.from(doc.data, 'base64')).digest('hex');
  const partner = { actorName: name, actorRole: 'PARTNER' };
  const history = [...(a.history ?? [])];
  if (!a.viewedAt) history.push({ createdAt: at, eventType: 'VIEWED', ...partner });
  history.push({ createdAt: at, eventType: 'ACCEPTED', ...partner });
  const next = { ...a, status: 'ACCEPTED', viewedAt: a.viewedAt ?? at, viewedByName: a.viewedByName ?? name, acceptedAt: at, acceptedByName: name,
    acceptedIp: ip, acceptedDocumentSha256: sha, history, updatedAt: at };
  store.update(AGREEMENTS, '', next);
  return next;
}

module.exports = {
  TYPES, STATUSES, STORED_STATUSES, MODELS, KINDS, STEPS, CREATE_FIELDS, listAgreements, summary, providerAgreements, createAgreement,
  readAgreement, uploadDocument, agreementDocument, setPolicy, acceptAsPartner,
  send: step('send'), activate: step('activate'), cancel: step('cancel'), terminate: step('terminate'),
};
