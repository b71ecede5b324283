'use strict';
// The partner providers of an organisation's network: hospitals, their units and outside
// facilities, each with its profile, status steps, locations, hospital link and representatives.
// The list, the summary and the detail carry what the providers' credentials and the
// organisation's policy make of each one (provider-eligibility.cjs).

const { HttpError, readJsonObject, notFound, FORBIDDEN } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const platform = require('../platform/api.cjs');
const {
  PARTNERS, LOCATIONS, FACILITY_CREDENTIALS, REPRESENTATIVES, AGREEMENTS, orgOf, ownOrgOf, canVerify, partnerRecords, daysUntil, DAY_MS, words,
} = require('./common.cjs');
const {
  PROVIDER_TYPES, NETWORK_STATUSES, ELIGIBILITY_STATUSES, VERIFICATION_STATUSES, credentialLabel, providerRequirements, shownStatus,
  assessProvider,
} = require('./provider-eligibility.cjs');
const { settingsOf } = require('./eligibility.cjs');
const { agreementStanding } = require('./agreement-status.cjs');

// The profile's texts beside the legal name, in the order the detail shows them.
const PROFILE_KEYS = ['tradingName', 'registrationNumber', 'regulatoryAuthority', 'website', 'primaryContactName', 'primaryContactEmail',
  'primaryContactPhone', 'clinicalContactName', 'clinicalContactEmail', 'clinicalContactPhone', 'billingContactName', 'billingContactEmail',
  'billingContactPhone', 'supervisingPractitionerName', 'supervisingPractitionerRegistration'];
const EMAIL_KEYS = new Set(['primaryContactEmail', 'clinicalContactEmail', 'billingContactEmail']);
const OWNERSHIP_TYPES = ['HOSPITAL_OWNED', 'INDEPENDENT_AFFILIATED'];
const WAITING = ['APPLICATION_SUBMITTED', 'UNDER_REVIEW', 'VERIFIED'];

// action → [statuses it may leave, the status it reaches, whether it needs a reason, verifiers only]
const TRANSITIONS = {
  SUBMIT: [['DRAFT'], 'APPLICATION_SUBMITTED', false, false],
  START_REVIEW: [['APPLICATION_SUBMITTED'], 'UNDER_REVIEW', false, true],
  VERIFY: [['UNDER_REVIEW'], 'VERIFIED', false, true],
  ACTIVATE: [['VERIFIED'], 'ACTIVE', false, true],
  REJECT: [['APPLICATION_SUBMITTED', 'UNDER_REVIEW', 'VERIFIED'], 'REJECTED', true, true],
  SUSPEND: [['ACTIVE', 'EXPIRED'], 'SUSPENDED', true, false],
  REINSTATE: [['SUSPENDED', 'EXPIRED'], 'ACTIVE', false, true],
  TERMINATE: [['ACTIVE', 'SUSPENDED', 'EXPIRED'], 'TERMINATED', true, false],
};

const badQuery = (name, message) => new HttpError(400, 'BAD_QUERY', message, { field: name });
const displayName = (p) => p.tradingName || p.legalEntityName || p.name || '';
const sameName = (a, b) => String(a ?? '').trim().toLowerCase() === String(b ?? '').trim().toLowerCase();

// The organisation's provider with this id, else 404.
function ownProvider(ctx, id, org = orgOf(ctx)) {
  const p = ctx.app.store.get(PARTNERS, '', String(id));
  if (!p || String(p.organizationId) !== org) throw notFound();
  return p;
}

const closed = (p) => {
  if (p.networkStatus === 'TERMINATED') throw new HttpError(409, 'PROVIDER_CLOSED', "This provider's record is closed and is kept for history.");
};

// What the list, summary and detail read about the organisation's providers (or one of them),
// each read once.
function facts(store, org, providerId = null) {
  const byProvider = (records) => {
    const out = new Map();
    for (const r of records) {
      const key = String(r.providerId);
      if (!out.has(key)) out.set(key, []);
      out.get(key).push(r);
    }
    return out;
  };
  return {
    rows: providerRequirements(store, org).rows,
    locations: byProvider(partnerRecords(store, LOCATIONS, org, { providerId })),
    credentials: byProvider(partnerRecords(store, FACILITY_CREDENTIALS, org, { providerId })),
    agreementRequired: settingsOf(store, org).providerAgreementRequired,
    agreements: byProvider(partnerRecords(store, AGREEMENTS, org, { providerId })),
    nowMs: Date.now(),
  };
}

// The texts of what still waits to be done for the provider, first the most pressing.
function outstanding(p, assessed, locations) {
  const out = [];
  if (['DRAFT', 'REJECTED'].includes(p.networkStatus) && !locations.some((l) => l.isActive === true)) out.push('Add an active location');
  for (const c of assessed.eligibility.credentials) {
    const label = credentialLabel(c.credentialType);
    if (c.state === 'MISSING') out.push(`Upload ${label.toLowerCase()}`);
    else if (c.state === 'PENDING') out.push(`Verify ${label.toLowerCase()}`);
    else if (c.state === 'EXPIRED' && !c.renewalPending) out.push(`Renew ${label.toLowerCase()} (expired)`);
    else if (c.state === 'EXPIRING' && !c.renewalPending) out.push(`Renew ${label.toLowerCase()} (expires ${String(c.expiryDate).slice(0, 10)})`);
  }
  const step = { DRAFT: 'Submit for review', APPLICATION_SUBMITTED: 'Start review', UNDER_REVIEW: 'Verify provider', VERIFIED: 'Activate in network' };
  if (step[p.networkStatus]) out.push(step[p.networkStatus]);
  return out;
}

// The primary location: the one marked so, else the first active one, else none.
function primaryOf(locations) {
  const l = locations.find((x) => x.isPrimary === true) ?? locations.find((x) => x.isActive === true) ?? null;
  return l ? { id: l.id, locationName: l.locationName ?? l.name ?? '', cityOrDistrict: l.cityOrDistrict ?? l.city ?? null } : null;
}

const publicLocation = (l) => ({
  id: l.id, providerId: l.providerId, locationName: l.locationName ?? l.name ?? '', addressLine1: l.addressLine1 ?? null,
  addressLine2: l.addressLine2 ?? null, cityOrDistrict: l.cityOrDistrict ?? l.city ?? null, region: l.region ?? null,
  country: l.country ?? null, telephone: l.telephone ?? null, email: l.email ?? null, latitude: l.latitude ?? null,
  longitude: l.longitude ?? null, operatingHours: l.operatingHours ?? null, isPrimary: l.isPrimary === true, isActive: l.isActive !== false,
  createdAt: l.createdAt ?? null, updatedAt: l.updatedAt ?? null,
});

// What the provider's credentials and the policy make of it, with its locations and credentials.
function assessed(p, f) {
  const locations = f.locations.get(String(p.id)) ?? [];
  const credentials = f.credentials.get(String(p.id)) ?? [];
  const agreement = { required: f.agreementRequired, standing: agreementStanding(f.agreements.get(String(p.id)) ?? [], f.nowMs) };
  return { assessed: assessProvider(p, credentials, f.rows, f.nowMs, agreement), locations, credentials };
}

// A provider as the list reads it: the record with its list fields, without its history.
function listRow(p, f) {
  const { assessed: a, locations, credentials } = assessed(p, f);
  return {
    row: {
      ...p,
      statusHistory: undefined, // the detail's alone: JSON leaves it out
      primaryLocation: primaryOf(locations),
      locationCount: locations.length,
      eligibilityStatus: a.eligibility.status,
      requiredCredentials: a.requiredCredentials,
      licenceExpiry: a.licenceExpiry,
      outstandingActions: outstanding(p, a, locations),
    },
    assessed: a, locations, credentials,
  };
}

// The provider as the detail reads it.
function detail(store, org, p) {
  const f = facts(store, org, p.id);
  const { row, assessed: a, locations } = listRow(p, f);
  const representatives = partnerRecords(store, REPRESENTATIVES, org, { providerId: p.id })
    .map((r) => ({ id: r.id, name: r.name, firstName: r.firstName, lastName: r.lastName, email: r.email, invitation: r.invitation ?? null }));
  return { ...row, statusHistory: p.statusHistory ?? [], eligibility: a.eligibility, locations: locations.map(publicLocation), representatives };
}

const one = (params, name, allowed, label) => {
  const v = params.get(name) ?? '';
  if (v && !allowed.includes(v)) throw badQuery(name, `${label} must be one of ${allowed.join(', ')}.`);
  return v;
};

// GET /api/network/providers?q=&type=&status=&eligibility=&credentialStatus=&expiryDays=&location=:
// a bare array of list rows, in the order added.
function listProviders(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const params = ctx.url.searchParams;
  const type = one(params, 'type', PROVIDER_TYPES, 'The type');
  const status = one(params, 'status', NETWORK_STATUSES, 'The status');
  const eligibility = one(params, 'eligibility', ['INELIGIBLE', ...ELIGIBILITY_STATUSES], 'The eligibility');
  const credentialStatus = one(params, 'credentialStatus', VERIFICATION_STATUSES, 'The credential status');
  const expiryText = params.get('expiryDays') ?? '';
  if (expiryText && !/^\d{1,4}$/.test(expiryText)) throw badQuery('expiryDays', 'The expiry window must be a whole number of days.');
  const expiryDays = expiryText ? Number(expiryText) : null;
  const q = (params.get('q') ?? '').trim().toLowerCase();
  const place = (params.get('location') ?? '').trim().toLowerCase();
  const f = facts(store, org);
  const rows = [];
  for (const p of partnerRecords(store, PARTNERS, org, { providerType: type, networkStatus: status })) {
    if (q && ![p.legalEntityName, p.tradingName, p.name].some((n) => String(n ?? '').toLowerCase().includes(q))) continue;
    const { row, locations, credentials } = listRow(p, f);
    if (eligibility && !(eligibility === 'INELIGIBLE' ? row.eligibilityStatus.startsWith('INELIGIBLE') : row.eligibilityStatus === eligibility)) continue;
    if (place && !locations.some((l) => [l.cityOrDistrict, l.city, l.region].some((v) => String(v ?? '').toLowerCase().includes(place)))) continue;
    if (credentialStatus && !credentials.some((c) => shownStatus(c, f.nowMs) === credentialStatus)) continue;
    if (expiryDays !== null && !credentials.some((c) => {
      if (c.verificationStatus !== 'VERIFIED' || c.isCurrent !== true) return false;
      const days = daysUntil(c.expiryDate, f.nowMs);
      return days !== null && days >= 0 && days <= expiryDays;
    })) continue;
    rows.push(row);
  }
  return { status: 200, body: rows };
}

// GET /api/network/providers/summary: the nine counts of the organisation's providers.
function summary(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const f = facts(store, org);
  const counts = { total: 0, draft: 0, awaitingReview: 0, verified: 0, active: 0, suspended: 0, expired: 0, missingRequiredCredential: 0, renewalPending: 0 };
  for (const p of partnerRecords(store, PARTNERS, org)) {
    const { assessed: a } = assessed(p, f);
    counts.total += 1;
    const byStatus = { DRAFT: 'draft', APPLICATION_SUBMITTED: 'awaitingReview', UNDER_REVIEW: 'awaitingReview', VERIFIED: 'verified',
      ACTIVE: 'active', SUSPENDED: 'suspended', EXPIRED: 'expired' }[p.networkStatus];
    if (byStatus) counts[byStatus] += 1;
    if (a.eligibility.credentials.some((c) => c.state === 'MISSING')) counts.missingRequiredCredential += 1;
    if (a.eligibility.credentials.some((c) => c.renewalPending)) counts.renewalPending += 1;
  }
  return { status: 200, body: counts };
}

const hospitalsOf = (store, org) => partnerRecords(store, PARTNERS, org, { providerType: 'HOSPITAL' });

// GET /api/network/provider-context: who the viewer is here and what the add dialog offers.
function context(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const own = ownOrgOf(ctx);
  const verifier = canVerify(ctx);
  const ownRecord = platform.organisationById(store, own);
  return {
    status: 200,
    body: {
      organization: { id: own, name: ownRecord?.name ?? '' },
      organisations: verifier ? platform.organisationList(store) : [{ id: own, name: ownRecord?.name ?? '' }],
      canVerify: verifier,
      canChooseOrganisation: verifier,
      sites: orgsetup.siteList(store).filter((s) => String(s.organizationId) === org && (ctx.sites.all || ctx.sites.ids.has(s.id)))
        .map((s) => ({ id: s.id, name: s.name })),
      hospitals: hospitalsOf(store, org).map((h) => ({ id: h.id, name: displayName(h), networkStatus: h.networkStatus })),
      requirements: { rows: providerRequirements(store, org).rows },
    },
  };
}

// The hospital a unit is linked to: a hospital provider of the organisation other than itself.
function checkParent(store, org, parentId, self = null) {
  const parent = store.get(PARTNERS, '', String(parentId));
  if (!parent || String(parent.organizationId) !== org || parent.providerType !== 'HOSPITAL' || (self && String(self) === String(parent.id))) {
    throw new HttpError(400, 'BAD_FIELD', 'The parent hospital is not a hospital of this network.', { field: 'parentProviderId' });
  }
  return String(parent.id);
}

// The link to a parent hospital from a body's `parentProviderId` and `ownershipType`: both or neither.
function linkOf(store, org, body, providerType, self = null) {
  const parentId = fields.id(body, 'parentProviderId', 'The parent hospital', { required: false });
  const ownershipType = fields.oneOf(body, 'ownershipType', 'The relationship to the hospital', OWNERSHIP_TYPES, { required: false });
  if (!parentId && !ownershipType) return { parentProviderId: null, ownershipType: null };
  if (!parentId) throw new HttpError(400, 'MISSING_FIELD', 'Choose the parent hospital.', { field: 'parentProviderId' });
  if (!ownershipType) throw new HttpError(400, 'MISSING_FIELD', 'Choose the relationship to the hospital.', { field: 'ownershipType' });
  if (providerType === 'HOSPITAL') throw new HttpError(400, 'BAD_FIELD', 'A hospital is not linked to another hospital.', { field: 'parentProviderId' });
  return { parentProviderId: checkParent(store, org, parentId, self), ownershipType };
}

function checkLegalNameFree(store, org, name, self = null) {
  const taken = partnerRecords(store, PARTNERS, org).find((p) => String(p.id) !== String(self ?? '') && sameName(p.legalEntityName ?? p.name, name));
  if (taken) throw new HttpError(409, 'ALREADY_EXISTS', `A provider named "${taken.legalEntityName ?? taken.name}" already exists in this network.`, { field: 'legalEntityName' });
}

const optionalText = (body, key, label, max = 200) => fields.text(body, key, label, { max }) || null;
const optionalEmail = (body, key, label) => {
  const v = optionalText(body, key, label, 254);
  if (v === null) return null;
  try {
    return fields.checkEmail(v);
  } catch (err) {
    if (err instanceof HttpError) err.extra.field = key;
    throw err;
  }
};

// POST /api/network/providers: a new provider, a draft, under the organisation in scope.
async function createProvider(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const legalEntityName = fields.text(body, 'legalEntityName', 'The legal name', { required: true, max: 200 });
  const providerType = fields.oneOf(body, 'providerType', 'The provider type', PROVIDER_TYPES);
  const linkedOrganizationId = fields.id(body, 'linkedOrganizationId', 'The institution', { required: false });
  if (linkedOrganizationId && linkedOrganizationId !== org) {
    throw new HttpError(400, 'BAD_FIELD', 'A provider is registered under the institution whose providers are shown.', { field: 'linkedOrganizationId' });
  }
  const linkedSiteId = fields.id(body, 'linkedSiteId', 'The hospital site', { required: false });
  if (linkedSiteId) {
    const site = orgsetup.siteList(store).find((s) => s.id === linkedSiteId);
    if (!site || String(site.organizationId) !== org) throw new HttpError(400, 'BAD_FIELD', 'The hospital site is not a site of this institution.', { field: 'linkedSiteId' });
  }
  const link = linkOf(store, org, body, providerType);
  const record = {
    id: newId(), organizationId: org, legalEntityName, providerType,
    ...Object.fromEntries(PROFILE_KEYS.map((k) => [k, null])),
    tradingName: optionalText(body, 'tradingName', 'The trading name'),
    primaryContactEmail: optionalEmail(body, 'primaryContactEmail', 'The primary contact e-mail'),
    notes: fields.text(body, 'notes', 'The administrator notes', { multiline: true, max: 4000 }) || null,
    linkedOrganizationId: linkedOrganizationId || null, linkedSiteId: linkedSiteId || null, ...link,
    publicDirectoryListed: null, networkStatus: 'DRAFT', statusReason: null, statusHistory: [],
  };
  const at = now();
  store.transaction(() => {
    checkLegalNameFree(store, org, legalEntityName);
    store.insert(PARTNERS, '', { ...record, name: displayName(record), createdAt: at, updatedAt: at });
  });
  return { status: 201, body: detail(store, org, store.get(PARTNERS, '', record.id)) };
}

function readProvider(ctx) {
  const org = orgOf(ctx);
  return { status: 200, body: detail(ctx.app.store, org, ownProvider(ctx, ctx.params.id, org)) };
}

// Writes the provider back with a fresh `updatedAt` (the detail's panels start afresh from it)
// and what the network's other pages read of it: its name, its primary location's city and the
// end of the licence in force that ends first.
function saveProvider(store, p, at) {
  const locations = partnerRecords(store, LOCATIONS, p.organizationId, { providerId: p.id });
  const primary = primaryOf(locations);
  const ends = partnerRecords(store, FACILITY_CREDENTIALS, p.organizationId, { providerId: p.id })
    .filter((c) => c.isCurrent === true && c.verificationStatus === 'VERIFIED' && c.expiryDate).map((c) => String(c.expiryDate)).sort();
  // Later than the last one even within one millisecond, so that a panel keyed by it starts afresh.
  const last = Date.parse(store.get(PARTNERS, '', p.id)?.updatedAt ?? '');
  const updatedAt = Number.isFinite(last) && Date.parse(at) <= last ? new Date(last + 1).toISOString() : at;
  return store.update(PARTNERS, '', { ...p, name: displayName(p), city: primary?.cityOrDistrict ?? null, accreditationExpiryDate: ends[0] ?? null, updatedAt });
}

// PATCH /api/network/providers/:id: the profile; a key sent as null or blank clears it (never
// the legal name), a key left out keeps it.
async function editProvider(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  const next = { ...p };
  const has = (key) => Object.hasOwn(body, key);
  if (has('legalEntityName')) next.legalEntityName = fields.text(body, 'legalEntityName', 'The legal name', { required: true, max: 200 });
  for (const key of PROFILE_KEYS) {
    if (!has(key)) continue;
    const label = `The ${words(key.replace(/([A-Z])/g, '_$1')).toLowerCase()}`;
    next[key] = EMAIL_KEYS.has(key) ? optionalEmail(body, key, label) : optionalText(body, key, label, key === 'website' ? 500 : 200);
  }
  if (has('notes')) next.notes = fields.text(body, 'notes', 'The administrator notes', { multiline: true, max: 4000 }) || null;
  if (has('publicDirectoryListed')) {
    next.publicDirectoryListed = body.publicDirectoryListed === null ? null : fields.flag(body, 'publicDirectoryListed', 'Listed in the public directory');
  }
  const at = now();
  store.transaction(() => {
    if (has('legalEntityName')) checkLegalNameFree(store, org, next.legalEntityName, p.id);
    saveProvider(store, next, at);
  });
  return { status: 200, body: detail(store, org, store.get(PARTNERS, '', p.id)) };
}

// POST /api/network/providers/:id/transition {action, notes}: one step of the status table. The
// verification staff alone take the verifier-only steps.
async function transition(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const action = fields.oneOf(body, 'action', 'The action', Object.keys(TRANSITIONS));
  const notes = fields.text(body, 'notes', 'The reason', { multiline: true, max: 2000 }) || null;
  const [from, to, needsReason, verifiersOnly] = TRANSITIONS[action];
  if (verifiersOnly && !canVerify(ctx)) throw FORBIDDEN();
  const p = ownProvider(ctx, ctx.params.id, org);
  if (!from.includes(p.networkStatus)) {
    throw new HttpError(409, 'BAD_TRANSITION',
      `A provider that is ${words(p.networkStatus).toLowerCase()} cannot take the step "${words(action).toLowerCase()}".`);
  }
  if (needsReason && !notes) throw new HttpError(400, 'MISSING_FIELD', 'Give a reason for this step.', { field: 'notes' });
  const f = facts(store, org, p.id);
  const locations = f.locations.get(String(p.id)) ?? [];
  if (action === 'SUBMIT' && !locations.some((l) => l.isActive === true)) {
    throw new HttpError(409, 'NO_ACTIVE_LOCATION', 'Add at least one active location before submitting for review.');
  }
  if (action === 'ACTIVATE' || action === 'REINSTATE') {
    const { eligibility } = assessProvider({ ...p, networkStatus: 'ACTIVE' }, f.credentials.get(String(p.id)) ?? [], f.rows, f.nowMs);
    const blocking = eligibility.reasons.filter((r) => r.code !== 'NOT_ACTIVE');
    if (blocking.length) {
      throw new HttpError(409, 'NOT_ELIGIBLE', `This provider cannot be made active yet: ${blocking.map((r) => r.message).join(' ')}`);
    }
  }
  const at = now();
  const entry = { at, action, from: p.networkStatus, to, notes, byName: ctx.session.user.fullName ?? null };
  saveProvider(store, { ...p, networkStatus: to, statusReason: notes, statusHistory: [...(p.statusHistory ?? []), entry] }, at);
  return { status: 200, body: detail(store, org, store.get(PARTNERS, '', p.id)) };
}

// PUT /api/network/providers/:id/institution {parentProviderId, ownershipType}: the link to the
// parent hospital, or none when both are null.
async function setInstitution(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  const link = linkOf(store, org, body, p.providerType, p.id);
  saveProvider(store, { ...p, ...link }, now());
  return { status: 200, body: detail(store, org, store.get(PARTNERS, '', p.id)) };
}

// A location's fields from a body: all of them for a new one, those given for a change.
function locationFields(body, existing) {
  const has = (key) => !existing || Object.hasOwn(body, key);
  const out = {};
  if (has('locationName')) out.locationName = fields.text(body, 'locationName', 'The location name', { required: true, max: 200 });
  if (has('addressLine1')) out.addressLine1 = fields.text(body, 'addressLine1', 'Address line 1', { required: true, max: 300 });
  if (has('addressLine2')) out.addressLine2 = optionalText(body, 'addressLine2', 'Address line 2', 300);
  if (has('cityOrDistrict')) out.cityOrDistrict = fields.text(body, 'cityOrDistrict', 'The city or district', { required: true, max: 200 });
  if (has('region')) out.region = optionalText(body, 'region', 'The region');
  if (has('country')) out.country = optionalText(body, 'country', 'The country', 100) ?? (existing ? null : 'Uganda');
  if (has('telephone')) out.telephone = optionalText(body, 'telephone', 'The telephone number', 40);
  if (has('email')) out.email = optionalEmail(body, 'email', 'The e-mail address');
  if (has('latitude')) out.latitude = fields.decimal(body, 'latitude', 'The latitude', { required: false, min: -90, max: 90 });
  if (has('longitude')) out.longitude = fields.decimal(body, 'longitude', 'The longitude', { required: false, min: -180, max: 180 });
  if (has('operatingHours')) {
    const hours = fields.record(body, 'operatingHours', 'The operating hours', { required: false });
    if (hours) {
      const extra = Object.keys(hours).find((k) => k !== 'text');
      if (extra) throw new HttpError(400, 'BAD_FIELD', 'The operating hours hold only their text.', { field: 'operatingHours' });
    }
    const text = hours ? fields.text(hours, 'text', 'The operating hours', { max: 500 }) : null;
    out.operatingHours = text ? { text } : null;
  }
  if (has('isPrimary')) out.isPrimary = body.isPrimary === undefined || body.isPrimary === null ? false : fields.flag(body, 'isPrimary', 'Primary location');
  if (has('isActive')) out.isActive = body.isActive === undefined || body.isActive === null ? true : fields.flag(body, 'isActive', 'Active');
  return out;
}

// Writes the location and keeps one primary location per provider: the one just made primary.
function keepLocation(store, org, p, location, at) {
  store.transaction(() => {
    if (location.isPrimary === true) {
      for (const other of partnerRecords(store, LOCATIONS, org, { providerId: p.id })) {
        if (other.id !== location.id && other.isPrimary === true) store.update(LOCATIONS, '', { ...other, isPrimary: false, updatedAt: at });
      }
    }
    const stored = { ...location, name: location.locationName, city: location.cityOrDistrict, updatedAt: at };
    if (store.get(LOCATIONS, '', location.id)) store.update(LOCATIONS, '', stored);
    else store.insert(LOCATIONS, '', { ...stored, createdAt: at });
    saveProvider(store, p, at);
  });
  return publicLocation(store.get(LOCATIONS, '', location.id));
}

// POST /api/network/providers/:id/locations
async function addLocation(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  const given = locationFields(body, null);
  const location = { id: newId(), organizationId: org, providerId: p.id, isPrimary: false, isActive: true, ...given };
  return { status: 201, body: keepLocation(store, org, p, location, now()) };
}

// PATCH /api/network/provider-locations/:id
async function editLocation(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const existing = store.get(LOCATIONS, '', String(ctx.params.id));
  if (!existing || String(existing.organizationId) !== org) throw notFound();
  const p = ownProvider(ctx, existing.providerId, org);
  closed(p);
  return { status: 200, body: keepLocation(store, org, p, { ...existing, ...locationFields(body, existing) }, now()) };
}

// GET /api/network/providers/listing-readiness: which providers appear on the public Find care
// page, and what keeps each of the others off it.
function listingReadiness(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const f = facts(store, org);
  const providers = partnerRecords(store, PARTNERS, org).map((p) => {
    const { assessed: a, locations } = assessed(p, f);
    const blockers = [];
    if (p.networkStatus !== 'ACTIVE') blockers.push(`Not active in the network (${words(p.networkStatus).toLowerCase()})`);
    for (const r of a.eligibility.reasons) if (r.code !== 'NOT_ACTIVE') blockers.push(r.message.replace(/\.$/, ''));
    if (!locations.some((l) => l.isActive === true)) blockers.push('No active location');
    if (p.publicDirectoryListed === false) blockers.push('Hidden from the public directory by the organisation');
    return { id: p.id, name: displayName(p), listedPublicly: blockers.length === 0, blockers };
  });
  return { status: 200, body: { listedPublicly: providers.filter((p) => p.listedPublicly).length, total: providers.length, providers } };
}

// POST /api/network/providers/:id/invite {firstName, lastName, email}: a representative of the
// facility, invited by a single-use link valid for 72 hours. An earlier invitation to the same
// address that was not taken up is superseded.
const INVITATION_HOURS = 72;
async function invite(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  const firstName = fields.text(body, 'firstName', 'The first name', { required: true, max: 100 });
  const lastName = fields.text(body, 'lastName', 'The last name', { required: true, max: 100 });
  const email = fields.checkEmail(fields.text(body, 'email', 'The e-mail address', { required: true, max: 254 }));
  const at = now();
  const earlier = partnerRecords(store, REPRESENTATIVES, org, { providerId: p.id })
    .filter((r) => sameName(r.email, email));
  if (earlier.some((r) => r.invitation?.acceptedAt)) {
    throw new HttpError(409, 'ALREADY_REPRESENTATIVE', 'This person already represents the facility.', { field: 'email' });
  }
  const record = {
    id: newId(), organizationId: org, providerId: p.id, firstName, lastName, name: `${firstName} ${lastName}`, email,
    invitation: { sentAt: at, expiresAt: new Date(Date.parse(at) + INVITATION_HOURS * 3600000).toISOString(), acceptedAt: null, revokedAt: null },
    createdAt: at, updatedAt: at,
  };
  store.transaction(() => {
    for (const r of earlier) {
      if (!r.invitation?.revokedAt) store.update(REPRESENTATIVES, '', { ...r, invitation: { ...(r.invitation ?? {}), revokedAt: at }, updatedAt: at });
    }
    store.insert(REPRESENTATIVES, '', record);
    saveProvider(store, p, at);
  });
  return { status: 201, body: { id: record.id, name: record.name, email, invitation: record.invitation, message: `Invitation e-mailed to ${email}.` } };
}

module.exports = {
  PROFILE_KEYS, OWNERSHIP_TYPES, TRANSITIONS, WAITING, INVITATION_HOURS, DAY_MS, displayName, ownProvider, closed, facts, listRow, detail, saveProvider,
  listProviders, summary, context, createProvider, readProvider, editProvider, transition, setInstitution, addLocation, editLocation,
  listingReadiness, invite,
};
