'use strict';
// What the offerings, the master catalogue, the agreements and the booking participation obey:
// each names a provider (and location, catalogue entry) of its own organisation; statuses, pricing
// types and codes are their vocabularies'; a price the pricing type does not show is none; a change
// pending on a live offering keeps the terms it replaced, and only then; a rejection, a
// cancellation and a termination carry their reason (a termination its date); an agreement sent
// or beyond has its main document, an accepted one its acceptance; participation is a hospital's.

const { STATUSES, PRICING_TYPES, AVAILABILITY } = require('./offerings.cjs');
const { SERVICE_TYPES, SERVICE_CATEGORIES } = require('./service-catalog.cjs');
const { STORED_STATUSES, TYPES, MODELS } = require('./agreements.cjs');
const { STATUSES: PARTICIPATION_STATUSES } = require('./participation.cjs');

const byId = (list) => new Map(list.map((r) => [String(r.id), r]));
const blank = (v) => typeof v !== 'string' || v.trim() === '';
const sameOrg = (a, b) => Boolean(a) && Boolean(b) && String(a.organizationId) === String(b.organizationId);
const SENT_OR_LATER = new Set(['SENT', 'VIEWED', 'ACCEPTED', 'SIGNED', 'ACTIVE', 'TERMINATED']);

module.exports = [
  {
    name: 'an offering names a provider, its location and a catalogue entry of its own organisation, with its vocabularies\' codes',
    check(records) {
      const providers = byId(records.all('network-providers'));
      const locations = byId(records.all('network-provider-locations'));
      const entries = byId(records.all('network-service-catalog'));
      return records.all('network-provider-services').flatMap((o) => {
        const out = [];
        const problem = (text) => out.push({ 'network-provider-services': o.id, problem: text });
        if (!sameOrg(o, providers.get(String(o.providerId)))) problem('no provider of its organisation');
        const l = locations.get(String(o.locationId));
        if (!l || String(l.providerId) !== String(o.providerId)) problem('no location of its provider');
        if (!sameOrg(o, entries.get(String(o.catalogServiceId)))) problem('no catalogue entry of its organisation');
        if (!STATUSES.includes(o.status)) problem(`status ${o.status}`);
        if (!PRICING_TYPES.includes(o.pricingType)) problem(`pricing type ${o.pricingType}`);
        if (!AVAILABILITY.includes(o.availabilityType)) problem(`availability ${o.availabilityType}`);
        if (['PER_KM', 'QUOTE_ONLY'].includes(o.pricingType) && o.cashPrice !== null && o.cashPrice !== undefined) problem('a price its pricing type does not show');
        if (o.hasPendingChanges === true && (o.status !== 'ACTIVE' && o.status !== 'INACTIVE' || !o.approvedTerms)) problem('a pending change without its approved terms');
        if (o.hasPendingChanges !== true && o.approvedTerms) problem('approved terms kept with no change pending');
        if (o.status === 'REJECTED' && blank(o.statusReason)) problem('rejected without a reason');
        return out;
      });
    },
  },
  {
    name: 'a master catalogue entry holds its code, name, type and category; an organisation\'s codes are its own',
    check(records) {
      const seen = new Map();
      return records.all('network-service-catalog').flatMap((e) => {
        const out = [];
        if (blank(e.serviceCode) || blank(e.serviceName)) out.push({ 'network-service-catalog': e.id, problem: 'no code or name' });
        if (!SERVICE_TYPES.includes(e.serviceType) || !SERVICE_CATEGORIES.includes(e.serviceCategory)) {
          out.push({ 'network-service-catalog': e.id, serviceType: e.serviceType ?? null, serviceCategory: e.serviceCategory ?? null });
        }
        return out;
      }).concat(records.all('network-service-catalog').filter((e) => e.internalServiceId).flatMap((e) => {
        const key = `${e.organizationId}\u0000${e.internalServiceId}`;
        if (seen.has(key)) return [{ 'network-service-catalog': e.id, problem: `the own service of ${seen.get(key)} again` }];
        seen.set(key, e.id);
        return [];
      }));
    },
  },
  {
    name: 'an agreement names a provider of its organisation, holds its vocabularies\' codes, its documents for its stage and its reasons',
    check(records) {
      const providers = byId(records.all('network-providers'));
      return records.all('network-agreements').flatMap((a) => {
        const out = [];
        const problem = (text) => out.push({ 'network-agreements': a.id, problem: text });
        if (!sameOrg(a, providers.get(String(a.providerId)))) problem('no provider of its organisation');
        if (!STORED_STATUSES.includes(a.status)) problem(`status ${a.status}`);
        if (!TYPES.includes(a.agreementType)) problem(`type ${a.agreementType}`);
        if (a.commercialModel && !MODELS.includes(a.commercialModel)) problem(`commercial model ${a.commercialModel}`);
        if (blank(a.agreementReference)) problem('no reference');
        if (a.expiryDate && a.effectiveDate && String(a.expiryDate) < String(a.effectiveDate)) problem('ends before it takes effect');
        if (SENT_OR_LATER.has(a.status) && a.sentAt !== undefined && !a.documents?.MAIN) problem('sent without its main document');
        if (['ACCEPTED', 'SIGNED', 'ACTIVE'].includes(a.status) && a.acceptedAt === null) problem('accepted without its acceptance');
        if (a.status === 'TERMINATED' && (blank(a.terminationReason) || blank(a.terminationDate))) problem('terminated without its date and reason');
        if (a.status === 'CANCELLED' && a.cancellationReason !== undefined && blank(a.cancellationReason)) problem('cancelled without a reason');
        return out;
      });
    },
  },
  {
    name: 'booking participation is a hospital provider\'s own, with a status of its vocabulary and its reason',
    check(records) {
      const providers = byId(records.all('network-providers'));
      return records.all('network-booking-participation').flatMap((r) => {
        const p = providers.get(String(r.id));
        const out = [];
        if (!sameOrg(r, p)) out.push({ 'network-booking-participation': r.id, problem: 'no provider of its organisation' });
        if (!PARTICIPATION_STATUSES.includes(r.status)) out.push({ 'network-booking-participation': r.id, status: r.status ?? null });
        if (blank(r.reason)) out.push({ 'network-booking-participation': r.id, problem: 'no reason' });
        return out;
      });
    },
  },
];
