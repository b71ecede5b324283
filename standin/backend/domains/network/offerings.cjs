'use strict';
// The services a partner provider offers at its locations: each offering is one master catalogue
// service at one location with its price, pricing terms, availability and booking rules, and an
// approval status. A change to a live offering stays pending (the terms it replaced kept) until it
// is approved or rejected, so no approved price is lost to an edit nobody accepted. The directory
// lists every provider's offerings with what keeps each off the public page.

const { HttpError, readJsonObject, notFound } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { PARTNERS, LOCATIONS, OFFERINGS, orgOf, partnerRecords, referralsTo, words } = require('./common.cjs');
const { ownProvider, closed, displayName, facts, listRow } = require('./providers.cjs');
const { catalogEntry, entryForInternal, ownServices } = require('./service-catalog.cjs');

const STATUSES = ['DRAFT', 'PENDING_APPROVAL', 'ACTIVE', 'INACTIVE', 'REJECTED'];
const PRICING_TYPES = ['FIXED', 'FROM', 'PER_KM', 'PER_VISIT', 'PER_DAY', 'QUOTE_ONLY'];
// The panel's editor offers the first five, the directory's label list AVAILABLE too.
const AVAILABILITY = ['ALWAYS', 'BUSINESS_HOURS', 'SCHEDULED', 'ON_REQUEST', 'EMERGENCY_24_7', 'AVAILABLE'];
const TURNAROUND_UNITS = ['MINUTES', 'HOURS', 'DAYS'];
const SURCHARGE_KINDS = ['FLAT', 'PERCENT'];
// What can be activated in one go: everything not live yet.
const ACTIVATABLE = ['DRAFT', 'INACTIVE', 'REJECTED', 'PENDING_APPROVAL'];
// The terms an edit changes, kept aside while a change to a live offering waits for approval.
const TERMS = ['availabilityType', 'bookingRequired', 'notes', 'cashPrice', 'currency', 'estimatedTurnaroundValue', 'estimatedTurnaroundUnit',
  'pricingType', 'pricePublic', 'acceptsRequests', 'referralRequired', 'pricingConfig'];
// The price terms of each pricing type.
const CONFIG_KEYS = { PER_KM: ['baseFee', 'perKm', 'minCharge', 'maxDistanceKm', 'waitingPerHour', 'surcharge'], PER_VISIT: ['minUnits', 'maxUnits'],
  PER_DAY: ['minUnits', 'maxUnits'] };
const ALL_CONFIG_KEYS = ['baseFee', 'perKm', 'minCharge', 'maxDistanceKm', 'waitingPerHour', 'surcharge', 'minUnits', 'maxUnits'];

// The route's declared fields (the router checks their kinds; the handler the rest).
const TERM_FIELDS = {
  availabilityType: AVAILABILITY, bookingRequired: 'flag', notes: { kind: 'note', max: 2000 }, cashPrice: { kind: 'amount', max: 1e10 },
  currency: { kind: 'text', max: 10 }, estimatedTurnaroundValue: { kind: 'decimal', min: 0, max: 100000 }, estimatedTurnaroundUnit: TURNAROUND_UNITS,
  pricingType: PRICING_TYPES, pricePublic: 'flag', acceptsRequests: 'flag', referralRequired: 'flag', pricingConfig: 'record',
};
const NEW_FIELDS = { ...TERM_FIELDS, catalogServiceId: 'id', internalServiceId: 'id', locationId: 'id' };

const money = (cents) => (cents === null ? null : Number(cents) / 100);
const conflict = (code, message) => new HttpError(409, code, message);

// Runs a check of a nested object's field, its failure naming the field under `prefix`.
function within(prefix, fn) {
  try {
    return fn();
  } catch (err) {
    if (err instanceof HttpError && err.extra?.field && !String(err.extra.field).startsWith(prefix)) err.extra.field = `${prefix}${err.extra.field}`;
    throw err;
  }
}

// The price terms of `pricingConfig` for the pricing type: numbers checked (money with at most two
// decimals), keys of another type refused unless empty, the surcharge dropped when it is none or 0.
function pricingConfigOf(body, pricingType) {
  const config = fields.record(body, 'pricingConfig', 'The pricing terms', { required: false }) ?? {};
  const allowed = CONFIG_KEYS[pricingType] ?? [];
  const out = {};
  for (const key of Object.keys(config)) {
    const field = `pricingConfig.${key}`;
    if (!ALL_CONFIG_KEYS.includes(key)) throw new HttpError(400, 'UNKNOWN_FIELD', `"${field}" is not a pricing term.`, { field });
    if (config[key] === null || config[key] === undefined) continue;
    if (!allowed.includes(key)) {
      throw new HttpError(400, 'BAD_FIELD', `${words(pricingType)} pricing takes no ${fields.labelOf(key).toLowerCase()}.`, { field });
    }
  }
  const named = (fn) => within('pricingConfig.', fn);
  for (const key of allowed) {
    if (key === 'surcharge') continue;
    const label = fields.labelOf(key);
    if (key === 'minUnits' || key === 'maxUnits') out[key] = named(() => fields.wholeNumber(config, key, label, { required: false, min: 0, max: 100000 }));
    else if (key === 'maxDistanceKm') out[key] = named(() => fields.decimal(config, key, label, { required: false, min: 0, max: 100000 }));
    else out[key] = money(named(() => fields.amountCents(config, key, label, { required: false, min: 0, minExclusive: false, max: 1e10 })));
  }
  if (pricingType === 'PER_KM') {
    out.baseFee = out.baseFee ?? 0;
    const s = named(() => fields.record(config, 'surcharge', 'The surcharge', { required: false }));
    if (s) {
      for (const k of Object.keys(s)) {
        if (!['label', 'kind', 'value'].includes(k)) throw new HttpError(400, 'UNKNOWN_FIELD', `"pricingConfig.surcharge.${k}" is not a surcharge term.`, { field: `pricingConfig.surcharge.${k}` });
      }
      const inner = (fn) => within('pricingConfig.surcharge.', fn);
      const kind = inner(() => fields.oneOf(s, 'kind', 'The surcharge kind', SURCHARGE_KINDS, { required: false })) ?? 'FLAT';
      const value = money(inner(() => fields.amountCents(s, 'value', 'The surcharge', { required: false, min: 0, minExclusive: false,
        max: kind === 'PERCENT' ? 1000 : 1e10 })));
      const label = inner(() => fields.text(s, 'label', 'The surcharge label', { max: 100 })) || 'Night/emergency surcharge';
      out.surcharge = value ? { label, kind, value } : null;
    } else out.surcharge = null;
  }
  if (out.minUnits != null && out.maxUnits != null && out.maxUnits < out.minUnits) {
    throw new HttpError(400, 'BAD_FIELD', 'The maximum is below the minimum.', { field: 'pricingConfig.maxUnits' });
  }
  return out;
}

// The terms a body sets: every key it holds (a key left out keeps its value on an edit).
function termsOf(body, current) {
  const has = (k) => Object.hasOwn(body, k);
  const out = {};
  if (has('availabilityType')) out.availabilityType = body.availabilityType ?? 'BUSINESS_HOURS';
  for (const k of ['bookingRequired', 'pricePublic', 'acceptsRequests', 'referralRequired']) {
    if (has(k)) out[k] = body[k] === null ? (k === 'acceptsRequests') : fields.flag(body, k, fields.labelOf(k));
  }
  if (has('notes')) out.notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000 }) || null;
  if (has('cashPrice')) out.cashPrice = money(fields.amountCents(body, 'cashPrice', 'The price', { required: false, min: 0, minExclusive: false, max: 1e10 }));
  if (has('currency')) {
    const c = (fields.text(body, 'currency', 'The currency', { max: 10 }) ?? '').toUpperCase();
    if (c && !/^[A-Z]{3}$/.test(c)) throw new HttpError(400, 'BAD_FIELD', 'The currency must be a three-letter code such as UGX.', { field: 'currency' });
    out.currency = c || null;
  }
  if (has('estimatedTurnaroundValue')) {
    out.estimatedTurnaroundValue = fields.decimal(body, 'estimatedTurnaroundValue', 'The estimated turnaround', { required: false, min: 0, max: 100000 });
  }
  if (has('estimatedTurnaroundUnit')) out.estimatedTurnaroundUnit = body.estimatedTurnaroundUnit ?? null;
  if (has('pricingType')) out.pricingType = body.pricingType ?? 'FIXED';
  const pricingType = out.pricingType ?? current?.pricingType ?? 'FIXED';
  if (has('pricingConfig') || has('pricingType')) out.pricingConfig = pricingConfigOf(body, pricingType);
  // A price the type does not show is none; a quote keeps its currency.
  if (pricingType === 'PER_KM' || pricingType === 'QUOTE_ONLY') {
    out.cashPrice = null;
    out.currency = out.currency ?? current?.currency ?? 'UGX';
  }
  const value = has('estimatedTurnaroundValue') ? out.estimatedTurnaroundValue : current?.estimatedTurnaroundValue ?? null;
  if (value === null) out.estimatedTurnaroundUnit = null;
  return out;
}

// What keeps the offering off the public page, with the codes the directory shows in words.
function offeringEligibility(o, providerEligibility, location) {
  const reasons = [];
  const status = providerEligibility?.status;
  if (status && !providerEligibility.eligible) {
    const code = { SUSPENDED: 'PROVIDER_SUSPENDED', INELIGIBLE_CREDENTIAL_EXPIRED: 'FACILITY_LICENCE_EXPIRED',
      INELIGIBLE_AGREEMENT_REQUIRED: 'AGREEMENT_REQUIRED', INELIGIBLE_AGREEMENT_EXPIRED: 'AGREEMENT_EXPIRED' }[status] ?? 'PROVIDER_INELIGIBLE';
    reasons.push({ code, message: providerEligibility.reasons?.find((r) => r.code !== 'NOT_ACTIVE')?.message ?? `The provider is ${words(status).toLowerCase()}.` });
  }
  if (o.status !== 'ACTIVE') reasons.push({ code: 'SERVICE_INACTIVE', message: `The service is ${words(o.status).toLowerCase()}.` });
  if (location && location.isActive === false) reasons.push({ code: 'LOCATION_INACTIVE', message: 'The location is inactive.' });
  return { eligible: reasons.length === 0, reasons };
}

// Offerings as the lists read them, each with its provider's and location's names and eligibility.
function rowsOf(store, org, offerings, providerId = null) {
  if (offerings.length === 0) return [];
  const f = facts(store, org, providerId);
  const providers = new Map();
  const provider = (id) => {
    if (!providers.has(id)) {
      const p = store.get(PARTNERS, '', id);
      providers.set(id, p ? { p, eligibility: listRow(p, f).assessed.eligibility } : null);
    }
    return providers.get(id);
  };
  const locations = new Map([...f.locations.values()].flat().map((l) => [String(l.id), l]));
  return offerings.map((o) => {
    const p = provider(String(o.providerId));
    const l = locations.get(String(o.locationId)) ?? null;
    const { approvedTerms, ...rest } = o;
    return { ...rest, providerName: p ? displayName(p.p) : '', providerType: p?.p.providerType ?? null, locationName: l?.locationName ?? null,
      eligibility: offeringEligibility(o, p?.eligibility, l) };
  });
}

function ownOffering(ctx, id, org = orgOf(ctx)) {
  const o = ctx.app.store.get(OFFERINGS, '', String(id));
  if (!o || String(o.organizationId) !== org) throw notFound();
  return o;
}

const reply = (store, org, o) => rowsOf(store, org, [store.get(OFFERINGS, '', o.id)], o.providerId)[0];

// GET /api/network/providers/:id/services {data}: the provider's offerings, in the order added.
function listServices(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  return { status: 200, body: { data: rowsOf(store, org, partnerRecords(store, OFFERINGS, org, { providerId: p.id }), p.id) } };
}

// An active location of the provider, else 400 naming `locationId`.
function activeLocation(store, p, locationId) {
  const l = locationId ? store.get(LOCATIONS, '', String(locationId)) : null;
  if (!l || String(l.providerId) !== String(p.id)) throw new HttpError(400, 'BAD_FIELD', 'The location is not a location of this provider.', { field: 'locationId' });
  if (l.isActive === false) throw new HttpError(400, 'BAD_FIELD', 'The location is not active.', { field: 'locationId' });
  return l;
}

const offeredAt = (store, org, p, locationId) => new Set(partnerRecords(store, OFFERINGS, org, { providerId: p.id })
  .filter((o) => String(o.locationId) === String(locationId)).map((o) => String(o.catalogServiceId)));

function newOffering(org, p, l, entry, terms, at) {
  return {
    id: newId(), organizationId: org, providerId: p.id, locationId: l.id, catalogServiceId: entry.id, serviceName: entry.serviceName,
    serviceCategory: entry.serviceCategory ?? null, specialty: entry.specialty ?? null, providerServiceName: null, status: 'DRAFT',
    hasPendingChanges: false, statusReason: null, publicVisible: false, availabilityType: 'BUSINESS_HOURS', bookingRequired: false,
    notes: null, cashPrice: null, currency: 'UGX', estimatedTurnaroundValue: null, estimatedTurnaroundUnit: null, pricingType: 'FIXED',
    pricePublic: false, acceptsRequests: true, referralRequired: false, pricingConfig: {}, ...terms, createdAt: at, updatedAt: at,
  };
}

// POST /api/network/providers/:id/services: a draft offering of a master catalogue service, or
// of one of the hospital's own services (added to the master catalogue when not there yet).
async function addService(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  const catalogServiceId = fields.id(body, 'catalogServiceId', 'The catalogue service', { required: false });
  const internalServiceId = fields.id(body, 'internalServiceId', 'The own service', { required: false });
  if (!catalogServiceId && !internalServiceId) throw new HttpError(400, 'MISSING_FIELD', 'Choose a service.', { field: 'catalogServiceId' });
  const l = activeLocation(store, p, fields.id(body, 'locationId', 'The location', { required: false }));
  const terms = termsOf(body, null);
  const at = now();
  let made;
  store.transaction(() => {
    const entry = internalServiceId ? entryForInternal(ctx, org, internalServiceId, at) : catalogEntry(store, org, catalogServiceId, 'catalogServiceId');
    if (entry.active !== true) throw conflict('SERVICE_SWITCHED_OFF', `"${entry.serviceName}" is switched off in the network catalogue.`);
    if (offeredAt(store, org, p, l.id).has(String(entry.id))) {
      throw conflict('ALREADY_OFFERED', `"${entry.serviceName}" is already offered at ${l.locationName}.`);
    }
    made = store.insert(OFFERINGS, '', newOffering(org, p, l, entry, terms, at));
  });
  return { status: 201, body: reply(store, org, made) };
}

// PATCH /api/network/provider-services/:id: new terms. On a live offering the change waits for
// approval, the approved terms kept aside; elsewhere it takes effect at once.
async function editService(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const o = ownOffering(ctx, ctx.params.id, org);
  const terms = termsOf(body, o);
  const at = now();
  const live = o.status === 'ACTIVE';
  const changed = TERMS.some((k) => k in terms && JSON.stringify(terms[k] ?? null) !== JSON.stringify(o[k] ?? null));
  const next = { ...o, ...terms, updatedAt: at };
  if (live && changed && !o.hasPendingChanges) {
    next.hasPendingChanges = true;
    next.approvedTerms = Object.fromEntries(TERMS.map((k) => [k, o[k] ?? null]));
  }
  store.update(OFFERINGS, '', next);
  return { status: 200, body: reply(store, org, next) };
}

// POST /api/network/provider-services/:id/<approve|reject|activate|deactivate>.
const DECISIONS = {
  approve: (o) => {
    if (o.hasPendingChanges) return { hasPendingChanges: false, approvedTerms: undefined };
    if (o.status === 'PENDING_APPROVAL') return { status: 'ACTIVE', statusReason: null };
    return null;
  },
  reject: (o, reason) => {
    if (o.hasPendingChanges) return { ...(o.approvedTerms ?? {}), hasPendingChanges: false, approvedTerms: undefined, statusReason: reason };
    if (o.status === 'PENDING_APPROVAL') return { status: 'REJECTED', statusReason: reason };
    return null;
  },
  activate: (o) => (['DRAFT', 'INACTIVE', 'REJECTED'].includes(o.status) ? { status: 'ACTIVE', statusReason: null } : null),
  deactivate: (o) => (o.status === 'ACTIVE' ? { status: 'INACTIVE' } : null),
};

function decide(action) {
  return async (ctx) => {
    const body = await readJsonObject(ctx.req);
    const { store } = ctx.app;
    const org = orgOf(ctx);
    const reason = action === 'reject' ? fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 }) : null;
    const o = ownOffering(ctx, ctx.params.id, org);
    const change = DECISIONS[action](o, reason);
    if (!change) {
      const state = `${words(o.status).toLowerCase()}${o.hasPendingChanges ? ' with changes pending' : ''}`;
      throw conflict('BAD_TRANSITION', `A service that is ${state} cannot be ${action === 'approve' ? 'approved' : `${action}d`}.`);
    }
    const next = { ...o, ...change, updatedAt: now() };
    if (next.approvedTerms === undefined) delete next.approvedTerms;
    store.update(OFFERINGS, '', next);
    return { status: 200, body: reply(store, org, next) };
  };
}

// The provider's offerings named by `ids` (every one of them the provider's, else 400).
function named(ctx, store, org, p, body) {
  const ids = fields.list(body, 'ids', 'The services', { max: 20000 }).map(String);
  const mine = new Map(partnerRecords(store, OFFERINGS, org, { providerId: p.id }).map((o) => [String(o.id), o]));
  const missing = ids.find((id) => !mine.has(id));
  if (missing !== undefined) throw new HttpError(400, 'BAD_FIELD', 'A chosen service is not one of this provider\'s.', { field: 'ids' });
  return [...new Set(ids)].map((id) => mine.get(id));
}

// POST /api/network/providers/:id/services/visibility {ids, visible | acceptsRequests} {updated}.
async function setVisibility(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  const given = ['visible', 'acceptsRequests'].filter((k) => body[k] !== undefined && body[k] !== null);
  if (given.length !== 1) throw new HttpError(400, 'MISSING_FIELD', 'Say whether the services are shown or take online booking requests.', { field: 'visible' });
  const value = fields.flag(body, given[0], fields.labelOf(given[0]));
  const key = given[0] === 'visible' ? 'publicVisible' : 'acceptsRequests';
  const at = now();
  let updated = 0;
  store.transaction(() => {
    for (const o of named(ctx, store, org, p, body)) {
      store.update(OFFERINGS, '', { ...o, [key]: value, updatedAt: at });
      updated += 1;
    }
  });
  return { status: 200, body: { updated } };
}

// The offerings a network referral names (their history needs them).
function inUse(store, offerings) {
  if (offerings.length === 0) return new Set();
  const ids = new Set(offerings.map((o) => String(o.id)));
  const providerIds = [...new Set(offerings.map((o) => String(o.providerId)))];
  return new Set(referralsTo(store, providerIds)
    .map((r) => String(r.providerServiceId ?? '')).filter((id) => ids.has(id)));
}

// POST /api/network/providers/:id/services/remove {ids} {removed, kept}: offerings in use are kept.
async function removeServices(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  let removed = 0;
  let kept = 0;
  store.transaction(() => {
    const chosen = named(ctx, store, org, p, body);
    const used = inUse(store, chosen);
    for (const o of chosen) {
      if (used.has(String(o.id))) kept += 1;
      else {
        store.remove(OFFERINGS, '', o.id);
        removed += 1;
      }
    }
  });
  return { status: 200, body: { removed, kept } };
}

// POST /api/network/providers/:id/services/activate-all {activated}: every offering not live yet.
async function activateAll(ctx) {
  await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  const at = now();
  let activated = 0;
  store.transaction(() => {
    for (const o of partnerRecords(store, OFFERINGS, org, { providerId: p.id })) {
      if (!ACTIVATABLE.includes(o.status)) continue;
      store.update(OFFERINGS, '', { ...o, status: 'ACTIVE', statusReason: null, updatedAt: at });
      activated += 1;
    }
  });
  return { status: 200, body: { activated } };
}

// POST /api/network/providers/:id/services/add-all {locationId} {offered}: a draft of every active
// service of the hospital's own catalogue not offered at that location yet, at its own price.
async function addAll(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const p = ownProvider(ctx, ctx.params.id, org);
  closed(p);
  const l = activeLocation(store, p, fields.id(body, 'locationId', 'The location', { required: true }));
  const at = now();
  let offered = 0;
  store.transaction(() => {
    const there = offeredAt(store, org, p, l.id);
    for (const service of ownServices(ctx, '', Infinity)) {
      const entry = entryForInternal(ctx, org, service.id, at);
      if (entry.active !== true || there.has(String(entry.id))) continue;
      there.add(String(entry.id));
      store.insert(OFFERINGS, '', newOffering(org, p, l, entry, { cashPrice: service.price ?? null }, at));
      offered += 1;
    }
  });
  return { status: 200, body: { offered } };
}

const badQuery = (name, message) => new HttpError(400, 'BAD_QUERY', message, { field: name });

// GET /api/network/provider-services?<filters>: every provider's offerings (a bare array), by the
// directory's eleven filters.
function directory(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const params = ctx.url.searchParams;
  const get = (k) => params.get(k) ?? '';
  const oneOf = (k, allowed) => {
    const v = get(k);
    if (v && !allowed.includes(v)) throw badQuery(k, `${fields.labelOf(k)} must be one of ${allowed.join(', ')}.`);
    return v;
  };
  const status = oneOf('status', STATUSES);
  const availability = oneOf('availability', AVAILABILITY);
  const eligibility = oneOf('eligibility', ['ELIGIBLE', 'INELIGIBLE']);
  const providerType = get('providerType');
  const maxText = get('maxPrice').trim();
  if (maxText && !/^\d{1,12}(\.\d{1,2})?$/.test(maxText)) throw badQuery('maxPrice', 'The maximum price must be a number such as 50000 or 50000.50.');
  const maxPrice = maxText ? Number(maxText) : null;
  const providerId = get('providerId');
  const serviceId = get('serviceId');
  const category = get('category');
  const needle = (k) => get(k).trim().toLowerCase();
  const q = needle('q');
  const specialty = needle('specialty');
  const place = needle('location');
  const has = (v, n) => String(v ?? '').toLowerCase().includes(n);
  const offerings = partnerRecords(store, OFFERINGS, org, { providerId }).filter((o) => (!status || o.status === status)
    && (!availability || o.availabilityType === availability) && (!serviceId || String(o.catalogServiceId) === serviceId)
    && (!category || o.serviceCategory === category) && (!specialty || has(o.specialty, specialty))
    && (maxPrice === null || (o.cashPrice !== null && o.cashPrice !== undefined && Number(o.cashPrice) <= maxPrice)));
  const rows = rowsOf(store, org, offerings, providerId || null).filter((r) => (!providerType || r.providerType === providerType)
    && (!q || [r.providerServiceName, r.serviceName, r.serviceCategory, r.providerName, r.locationName].some((v) => has(v, q)))
    && (!place || has(r.locationName, place) || has(store.get(LOCATIONS, '', String(r.locationId))?.cityOrDistrict, place))
    && (!eligibility || r.eligibility.eligible === (eligibility === 'ELIGIBLE')));
  return { status: 200, body: rows };
}

module.exports = {
  STATUSES, PRICING_TYPES, AVAILABILITY, TURNAROUND_UNITS, TERM_FIELDS, NEW_FIELDS, pricingConfigOf, offeringEligibility,
  listServices, addService, editService, setVisibility, removeServices, activateAll, addAll, directory,
  approve: decide('approve'), reject: decide('reject'), activate: decide('activate'), deactivate: decide('deactivate'),
};
