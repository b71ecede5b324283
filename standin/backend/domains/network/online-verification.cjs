'use strict';
// The hospital's own verification on the online pages: its profile is the organisation's hospital
// among the partner providers (made in draft on "Start verification"), its checklist the credential
// policy's rows for a hospital, each with the newest document uploaded for it. The hospital's
// administrators upload; the platform's staff, naming the hospital as `organizationId`, upload on
// its behalf (saying who handed the document over) and take the review steps. Every call needs
// the caller's online session.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { readFormOrJson } = require('../../multipart.cjs');
const audit = require('../audit/api.cjs');
const platform = require('../platform/api.cjs');
const { PARTNERS, FACILITY_CREDENTIALS, orgOf, keepDocument, uploadedFile, FORM_LIMIT, canVerify } = require('./common.cjs');
const { providerRequirements, shownStatus, credentialLabel, assessProvider, FACILITY_CREDENTIAL_TYPES } = require('./provider-eligibility.cjs');
const pv = require('./providers.cjs');
const pc = require('./provider-credentials.cjs');

const STATUS_OF = { PENDING: 'UPLOADED', VERIFIED: 'VERIFIED', REJECTED: 'REJECTED', EXPIRED: 'EXPIRED' };

// The organisation's own hospital profile, or null.
function hospitalProfile(store, org) {
  return store.query(PARTNERS, '', { filters: [{ names: ['organizationId'], values: [org] }] })
    .find((p) => p.providerType === 'HOSPITAL' && !p.parentProviderId && String(p.linkedOrganizationId ?? org) === org) ?? null;
}

const credentialsOf = (store, org, providerId) => store.query(FACILITY_CREDENTIALS, '', {
  filters: [{ names: ['ownerOrganizationId'], values: [org] }, { names: ['providerId'], values: [String(providerId)] }],
});

function verificationReply(ctx, org) {
  const { store } = ctx.app;
  const profile = hospitalProfile(store, org);
  const rows = providerRequirements(store, org).rows.filter((r) => r.active !== false && (!r.providerType || r.providerType === 'HOSPITAL'));
  const nowMs = Date.now();
  const credentials = profile ? credentialsOf(store, org, profile.id) : [];
  const byType = new Map(rows.map((r) => [r.credentialType, r]));
  const items = [...byType.values()].map((r) => {
    const latest = credentials.filter((c) => c.credentialType === r.credentialType).at(-1) ?? null;
    const status = latest ? STATUS_OF[shownStatus(latest, nowMs)] : 'MISSING';
    return {
      credentialType: r.credentialType, label: credentialLabel(r.credentialType), status, required: r.requiredForActivation === true,
      needsExpiry: r.mustHaveExpiryDate === true,
      credential: latest ? {
        id: latest.id, createdAt: latest.createdAt, uploadedByName: latest.uploadedByName ?? null, uploadedOnBehalf: latest.uploadedOnBehalf === true,
        expiryDate: latest.expiryDate, verificationStatus: shownStatus(latest, nowMs), verificationNotes: latest.verificationNotes ?? null,
      } : null,
    };
  });
  const requiredMissing = items.filter((i) => i.required && i.status !== 'VERIFIED').length;
  const requests = credentials.filter((c) => c.verificationStatus === 'REJECTED' && c.requestReplacement === true && !c.replacedById)
    .map((c) => ({ credentialType: c.credentialType, reason: c.verificationNotes ?? '' }));
  const eligible = profile ? assessProvider(profile, credentials, rows, nowMs).eligibility.eligible === true : false;
  const isPlatform = platform.isPlatformRole(ctx.session.user.role);
  return {
    organisation: { id: org, name: platform.organisationById(store, org)?.name ?? null },
    verification: { eligible, reason: eligible ? 'The hospital may take network bookings.' : (profile ? 'The hospital is not yet verified and active.' : 'Verification has not started.') },
    checklist: { summary: { requiredMissing, complete: requiredMissing === 0 }, requests, items },
    profile: profile ? { id: profile.id, networkStatus: profile.networkStatus, legalEntityName: profile.legalEntityName } : null,
    viewer: { canVerify: isPlatform, canUpload: true, platform: isPlatform },
    participation: profile?.networkStatus === 'ACTIVE' ? 'Taking network bookings' : 'Not taking network bookings',
  };
}

// GET /api/desktop/online/any/network/hospital-verification[?organizationId=]
function readVerification(ctx) {
  audit.requireOnlineSession(ctx);
  return { status: 200, body: verificationReply(ctx, orgOf(ctx)) };
}

// POST …/hospital-verification/profile {}: the hospital's profile, in draft, once.
async function startProfile(ctx) {
  audit.requireOnlineSession(ctx);
  await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  if (hospitalProfile(store, org)) throw new HttpError(409, 'ALREADY_STARTED', 'Verification has already started for this hospital.');
  const name = platform.organisationById(store, org)?.name ?? 'Hospital';
  const at = now();
  const record = {
    id: newId(), organizationId: org, legalEntityName: name, providerType: 'HOSPITAL', ...Object.fromEntries(pv.PROFILE_KEYS.map((k) => [k, null])),
    notes: null, linkedOrganizationId: org, linkedSiteId: null, parentProviderId: null, ownershipType: null, publicDirectoryListed: null,
    networkStatus: 'DRAFT', statusReason: null, statusHistory: [],
  };
  store.insert(PARTNERS, '', { ...record, name: pv.displayName(record), createdAt: at, updatedAt: at });
  return { status: 201, body: verificationReply(ctx, org) };
}

// POST …/network/providers/:id/transition {action}: only the hospital's own profile; the review
// steps stay the platform's.
async function transition(ctx) {
  audit.requireOnlineSession(ctx);
  const profile = hospitalProfile(ctx.app.store, orgOf(ctx));
  if (!profile || String(profile.id) !== ctx.params.id) throw notFound();
  return pv.transition(ctx);
}

// POST …/hospital-verification/documents (a form): a document for a checklist item, pending review.
async function uploadDocument(ctx) {
  audit.requireOnlineSession(ctx);
  const form = await readFormOrJson(ctx.req, FORM_LIMIT);
  const body = form.fields;
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const profile = hospitalProfile(store, org);
  if (!profile) throw new HttpError(409, 'NOT_STARTED', 'Start verification before uploading documents.');
  const credentialType = fields.oneOf(body, 'credentialType', 'The document type', FACILITY_CREDENTIAL_TYPES);
  const row = providerRequirements(store, org).rows.find((r) => r.credentialType === credentialType && (!r.providerType || r.providerType === 'HOSPITAL'));
  const credentialNumber = fields.text(body, 'credentialNumber', 'The document number', { max: 100 }) || null;
  const expiryDate = fields.date(body, 'expiryDate', 'The expiry date', { required: false });
  if (row?.mustHaveExpiryDate === true && (!credentialNumber || !expiryDate)) {
    throw new HttpError(400, 'MISSING_FIELD', 'This document needs its number and expiry date.', { field: credentialNumber ? 'expiryDate' : 'credentialNumber' });
  }
  const onBehalf = canVerify(ctx);
  const receivedFrom = fields.text(body, 'receivedFrom', 'Received from', { max: 200 }) || null;
  if (onBehalf && !receivedFrom) throw new HttpError(400, 'MISSING_FIELD', 'Say who handed the document over.', { field: 'receivedFrom' });
  const receivedAt = fields.date(body, 'receivedAt', 'The date received', { required: false });
  const receivedNote = fields.text(body, 'receivedNote', 'The note', { multiline: true, max: 1000 }) || null;
  const replacesId = fields.id(body, 'replacesCredentialId', 'The document replaced', { required: false });
  if (replacesId) {
    const old = store.get(FACILITY_CREDENTIALS, '', replacesId);
    if (!old || String(old.providerId) !== String(profile.id) || old.credentialType !== credentialType) {
      throw new HttpError(400, 'BAD_FIELD', 'The document replaced is not one of this hospital\'s of that type.', { field: 'replacesCredentialId' });
    }
    if (old.replacedById) throw new HttpError(409, 'ALREADY_REPLACED', 'This document has already been replaced.', { field: 'replacesCredentialId' });
  }
  const file = uploadedFile(form, { required: true });
  const at = now();
  const record = store.transaction(() => store.insert(FACILITY_CREDENTIALS, '', {
    id: newId(), ownerOrganizationId: org, providerId: profile.id, credentialType, credentialNumber, issuingAuthority: null, issuedDate: null,
    expiryDate: expiryDate ? expiryDate.slice(0, 10) : null, locationId: null, replacesCredentialId: replacesId || null, replacedById: null,
    isCurrent: false, verificationStatus: 'PENDING', verificationMethod: null, verificationSource: null, verificationNotes: null, verifiedAt: null,
    requestReplacement: false, uploadedByName: ctx.session.user.fullName ?? null, uploadedOnBehalf: onBehalf,
    received: onBehalf ? { from: receivedFrom, at: receivedAt ? receivedAt.slice(0, 10) : null, note: receivedNote } : null,
    documentId: keepDocument(store, org, file, at), createdAt: at, updatedAt: at,
  }));
  return { status: 201, body: pc.credentialRow(record) };
}

// GET …/network/provider-credentials/:id/document
function document(ctx) {
  audit.requireOnlineSession(ctx);
  return pc.credentialDocument(ctx);
}

const DESK = { roles: ['INSTITUTIONAL_OWNER', 'ORG_ADMIN', 'SITE_ADMIN', ...platform.PLATFORM_ROLES] };
const O = '/api/desktop/online/any/network';

const onlineVerificationRoutes = [
  { method: 'GET', path: `${O}/hospital-verification`, handler: readVerification, needs: DESK },
  { method: 'POST', path: `${O}/hospital-verification/profile`, fields: {}, handler: startProfile, needs: DESK },
  { method: 'POST', path: `${O}/providers/:id/transition`, fields: { action: Object.keys(pv.TRANSITIONS), notes: { kind: 'note', max: 2000 } }, handler: transition, needs: DESK },
  { method: 'POST', path: `${O}/hospital-verification/documents`, fields: {
    credentialType: FACILITY_CREDENTIAL_TYPES, credentialNumber: { kind: 'text', max: 100 }, expiryDate: 'date', receivedFrom: { kind: 'text', max: 200 },
    receivedAt: 'date', receivedNote: { kind: 'note', max: 1000 }, replacesCredentialId: 'id' }, files: ['file'], bodyLimit: FORM_LIMIT,
  handler: uploadDocument, needs: DESK },
  { method: 'GET', path: `${O}/provider-credentials/:id/document`, handler: document, needs: DESK },
];

module.exports = { onlineVerificationRoutes };
