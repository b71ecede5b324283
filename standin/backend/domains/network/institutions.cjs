'use strict';
// One hospital of the network with what hangs off it: its departments (set-up's, for a hospital
// linked to an organisation of the system), the units it runs and the independent businesses that
// work with it, each with the network referrals it has received.

const orgsetup = require('../orgsetup/api.cjs');
const platform = require('../platform/api.cjs');
const { PARTNERS, LOCATIONS, orgOf, partnerRecords, referralsTo } = require('./common.cjs');
const { ownProvider, displayName } = require('./providers.cjs');

// The departments of a hospital linked to an organisation: those of its own site when it is linked
// to one of that organisation's sites; otherwise the organisation's, each name once (every site
// has its own "Outpatients", and the hospital has one).
function hospitalDepartments(store, h, linked) {
  const site = h.linkedSiteId ? String(h.linkedSiteId) : null;
  if (site && orgsetup.sitesOfOrganisation(store, linked).some((s) => String(s.id) === site)) return orgsetup.siteDepartments(store, site);
  const seen = new Set();
  return orgsetup.organisationDepartments(store, linked)
    .filter((d) => !seen.has(d.name.trim().toLowerCase()) && seen.add(d.name.trim().toLowerCase()))
    .map(({ id, name, code }) => ({ id, name, code }));
}

// GET /api/network/institutions/:id/overview
function overview(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const h = ownProvider(ctx, ctx.params.id, org);
  const linked = h.linkedOrganizationId && platform.organisationById(store, h.linkedOrganizationId) ? String(h.linkedOrganizationId) : null;
  const units = partnerRecords(store, PARTNERS, org).filter((p) => String(p.parentProviderId ?? '') === String(h.id));
  const received = new Map();
  if (units.length) {
    for (const r of referralsTo(store, units.map((u) => u.id))) {
      received.set(String(r.providerId), (received.get(String(r.providerId)) ?? 0) + 1);
    }
  }
  const unit = (p) => {
    const locations = partnerRecords(store, LOCATIONS, org, { providerId: p.id });
    const l = locations.find((x) => x.isPrimary === true) ?? locations.find((x) => x.isActive !== false) ?? null;
    return { id: p.id, name: displayName(p), providerType: p.providerType, ownershipType: p.ownershipType, locationName: l?.locationName ?? null,
      networkStatus: p.networkStatus, referralsReceived: received.get(String(p.id)) ?? 0 };
  };
  return {
    status: 200,
    body: {
      hospital: { id: h.id, name: displayName(h), legalEntityName: h.legalEntityName, tradingName: h.tradingName ?? null, providerType: h.providerType,
        networkStatus: h.networkStatus, linkedOrganizationId: linked },
      departments: linked ? hospitalDepartments(store, h, linked) : [],
      hospitalOwned: units.filter((u) => u.ownershipType === 'HOSPITAL_OWNED').map(unit),
      independentAffiliated: units.filter((u) => u.ownershipType === 'INDEPENDENT_AFFILIATED').map(unit),
    },
  };
}

module.exports = { overview };
