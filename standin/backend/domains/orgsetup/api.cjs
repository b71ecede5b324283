'use strict';
// What other areas may ask of organisation set-up. It owns departments, providers, the services
// catalogue, the sites and their settings, and custom forms.

// The first site on record (the site of a session without one), or null.
function firstSiteId(store) {
  return store.query('sites', '', { limit: 1 })[0]?.id ?? null;
}

// Every site, in the order made: {id, name, code, organizationId} (the reports' site columns).
function siteList(store) {
  return store.list('sites').map((s) => ({ id: s.id, name: s.name ?? '', code: s.code ?? '', organizationId: s.organizationId ?? null }));
}

// The site's name, or "" when unknown.
function siteName(store, siteId) {
  if (!siteId) return '';
  return store.get('sites', '', String(siteId))?.name ?? '';
}

// The site's official dollar rate from its settings, or null.
function usdRateOf(store, siteId) {
  if (!siteId) return null;
  return store.get('sites', '', String(siteId))?.settings?.usdRate ?? null;
}

// The site's official dollar rate with who set it and when: {rate, setByName, setAt}; rate null
// when none is set.
function usdRateRecordOf(store, siteId) {
  const settings = siteId ? store.get('sites', '', String(siteId))?.settings : null;
  return { rate: settings?.usdRate ?? null, setByName: settings?.usdRateSetByName ?? null, setAt: settings?.usdRateSetAt ?? null };
}

// Sets the site's official dollar rate (a number above 0), naming who set it; false when the site
// is unknown. Inside the caller's transaction, if any.
function setUsdRate(store, siteId, rate, setByName, setAt) {
  const site = siteId ? store.get('sites', '', String(siteId)) : null;
  if (!site) return false;
  store.update('sites', '', { ...site, settings: { ...(site.settings ?? {}), usdRate: rate, usdRateSetByName: setByName, usdRateSetAt: setAt }, updatedAt: setAt });
  return true;
}

// The catalogue service with this id, or null.
function serviceById(store, id) {
  if (id === undefined || id === null || id === '') return null;
  return store.get('service-catalog', '', String(id));
}

// The service of this name (any case) offered at the site whose category passes `is`, or null.
function serviceNamed(store, siteId, name, is) {
  const key = String(name).trim().toLowerCase();
  return store.listAll('service-catalog').find((s) => (!s.siteId || !siteId || s.siteId === siteId)
    && is(String(s.category ?? '').toUpperCase()) && String(s.name ?? '').trim().toLowerCase() === key) ?? null;
}

// Adds the catalogue service unless one with its id is there (other areas' demo data); answers
// whether it was added.
function ensureService(store, service) {
  if (store.get('service-catalog', '', String(service.id))) return false;
  store.insert('service-catalog', '', service);
  return true;
}

// The staff limit of the independent practice at one of these sites: {limit, siteId}, or null.
const { staffLimitAt } = require('./practice.cjs');

// The laboratory tests offered at the site (its own and the shared ones), active, one per test
// name: the first on record, as walk-in pricing takes it.
function laboratoryTests(store, siteId) {
  const seen = new Set();
  const out = [];
  for (const s of store.listAll('service-catalog')) {
    if (String(s.category ?? '').toUpperCase() !== 'LABORATORY' || s.isActive === false) continue;
    if (s.siteId && siteId && s.siteId !== siteId) continue;
    const key = String(s.name ?? '').trim().toLowerCase();
    if (!key || seen.has(key)) continue;
    seen.add(key);
    out.push(s);
  }
  return out;
}

// The demo's departments of each site, written by set-up when missing: {added, main: {code: {id,
// name}}, other: {...}}; and the demo's laboratory tests, written when missing (answers how many
// were). Other areas' demo data files its records under these ids.
const { ensureDepartments: demoDepartments, ensureLaboratoryTests: demoLaboratoryTests } = require('./demo-shared.cjs');

// The bookable provider with this id, or null.
function providerById(store, id) {
  if (id === undefined || id === null || id === '') return null;
  return store.get('providers', '', String(id));
}

// A provider's name as lists show it: its display name, else its account's name.
const providerLabel = (provider) => provider?.displayName || provider?.user?.fullName || '';

// The active bookable providers of `siteIds` (null: every site), in the order made.
function bookableProviders(store, siteIds = null) {
  return store.query('providers', '', siteIds ? { sites: siteIds } : {})
    .filter((p) => p.isActive !== false && (!siteIds || siteIds.includes(String(p.siteId))));
}

// The departments the user works in, in the order set (the shifts file a shift under the first):
// their ids, [] for none.
function userDepartmentIds(store, userId) {
  const ids = store.get('department-members', '', String(userId))?.departmentIds;
  return Array.isArray(ids) ? ids.map(String) : [];
}

// The department with this id as {id, name, siteId}, or null.
function departmentById(store, id) {
  const found = id ? store.get('departments', '', String(id)) : null;
  return found ? { id: found.id, name: found.name ?? '', siteId: found.siteId ?? null } : null;
}

// The active departments of the site as {id, name, code}, by name (the staff chat's channels).
function siteDepartments(store, siteId) {
  if (!siteId) return [];
  return store.query('departments', '', { filters: [{ names: ['siteId'], values: [String(siteId)] }] })
    .filter((d) => d.isActive !== false)
    .map((d) => ({ id: d.id, name: d.name ?? '', code: d.code ?? null }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

module.exports = {
  providerById, providerLabel, bookableProviders,
  userDepartmentIds, departmentById, siteDepartments,
  demoDepartments, demoLaboratoryTests,
  firstSiteId, siteName, siteList, usdRateOf, usdRateRecordOf, setUsdRate, serviceById, serviceNamed, ensureService, staffLimitAt,
  laboratoryTests,
};

// Pages of the catalogues for the data browser (`options` as the store's `page`; {rows, total}
// counted and cut in SQL): `extra-charges` and `procedures` (their own catalogues), and the
// services catalogue's `lab-tests` and `dental` entries (by their category).
const CATALOGUE_PAGES = {
  'extra-charges': ['extra-charges-catalog', null],
  procedures: ['procedures-catalog', null],
  'lab-tests': ['service-catalog', ['LABORATORY', 'Laboratory', 'Lab Test', 'LAB', 'LAB_TEST']],
  dental: ['service-catalog', ['DENTAL', 'Dental']],
};
module.exports.cataloguePage = (store, which, options) => {
  const [collection, categories] = CATALOGUE_PAGES[which];
  const filters = [...(options.filters ?? []), ...(categories ? [{ names: ['category'], values: categories }] : [])];
  return store.page(collection, '', { ...options, filters });
};
// A bookable provider's name as lists show it; '' when unknown.
module.exports.providerName = (store, id) => {
  const p = id ? store.get('providers', '', String(id)) : null;
  return p ? String(p.displayName ?? p.user?.fullName ?? '') : '';
};

// The platform console's hospitals. A hospital's sites, counted; a new hospital's first site; and
// all of one hospital's sites handed to another (the records and accounts at those sites follow
// them, since they name the site, not the organisation). The caller holds the transaction.
module.exports.sitesOfOrganisation = (store, organizationId) => store.query('sites', '', {
  filters: [{ names: ['organizationId'], values: [String(organizationId)] }],
}).map((s) => ({ id: s.id, name: s.name ?? '', code: s.code ?? '' }));
module.exports.addSite = (store, { id, organizationId, name, code, at }) => store.insert('sites', '', {
  id, name, code, organizationId: String(organizationId), type: 'MAIN', isActive: true, createdAt: at, updatedAt: at,
});
module.exports.moveSites = (store, fromOrganisationId, toOrganisationId, at) => {
  const moved = module.exports.sitesOfOrganisation(store, fromOrganisationId);
  for (const { id } of moved) {
    const site = store.get('sites', '', id);
    store.update('sites', '', { ...site, organizationId: String(toOrganisationId), updatedAt: at });
  }
  return moved.length;
};

// The network's offerings. The active services of the catalogue offered at these sites (their own
// and the shared ones), in the order made, matching `q` in their name, code or category (any
// case), at most `limit`; `onlyId` narrows them to that one service.
module.exports.catalogueServices = (store, siteIds, q = '', limit = Infinity, onlyId = null) => {
  const sites = new Set(siteIds.map(String));
  const needle = String(q).trim().toLowerCase();
  const out = [];
  const candidates = onlyId ? [store.get('service-catalog', '', String(onlyId))].filter(Boolean) : store.listAll('service-catalog');
  for (const s of candidates) {
    if (out.length >= limit) break;
    if (s.isActive === false || (s.siteId && !sites.has(String(s.siteId)))) continue;
    if (needle && ![s.name, s.serviceCode, s.category].some((v) => String(v ?? '').toLowerCase().includes(needle))) continue;
    out.push({ id: s.id, name: s.name ?? '', serviceCode: s.serviceCode ?? null, category: s.category ?? null, price: s.price ?? null, siteId: s.siteId ?? null });
  }
  return out;
};

// The active departments of an organisation's sites as {id, name, code, siteId}, by name (the
// network's hospitals overview).
module.exports.organisationDepartments = (store, organizationId) => {
  const siteIds = module.exports.sitesOfOrganisation(store, organizationId).map((s) => s.id);
  if (siteIds.length === 0) return [];
  return store.query('departments', '', { filters: [{ names: ['siteId'], values: siteIds }] })
    .filter((d) => d.isActive !== false)
    .map((d) => ({ id: d.id, name: d.name ?? '', code: d.code ?? null, siteId: d.siteId ?? null }))
    .sort((a, b) => a.name.localeCompare(b.name));
};
