'use strict';
// Walking the route table for the generated tests: every route that is not public, with what it
// needs; which role may call it by the roles' default grants; accounts of those roles at chosen
// sites; real ids for its address; and a digest of the stored records, so a test can tell that a
// refused request wrote nothing.
//
//   const routes = routeTable();
//   const fill = addressFiller(db, mainSiteId);
//   for (const route of routes.filter((r) => r.method !== 'GET')) {
//     const role = ROLES_NARROW_FIRST.find((r) => mayCall(r, route));
//     ... api(ready, route.method, fill(route), { bearer, body }) ...
//   }

const crypto = require('node:crypto');
const path = require('node:path');
const Database = require('better-sqlite3');
const { declaredRoutes } = require('../backend/domains/index.cjs');
const { normalise, allows } = require('../backend/needs.cjs');
const { defaultsFor } = require('../backend/permissions.cjs');
const { api } = require('./harness.cjs');
const { addAccount, signIn } = require('./accounts.cjs');
const { declaredFields } = require('../backend/routes.cjs');

// The routes a signed-in user may be sent to, each with its need normalised (`need`).
function routeTable(routes = declaredRoutes()) {
  return routes.filter((r) => !r.public).map((r) => ({ ...r, need: normalise(r.needs, `${r.method} ${r.path}`) }));
}

const defaults = { forRole: (role) => defaultsFor(role) };

// Whether `role`, holding its default grants, passes the route's gate.
function mayCall(role, route) {
  return allows(defaults, { role }, route.need, route.method);
}

// The roles that work at some sites only, the narrowest grants first: the first that may call a
// route is the least privileged caller of it.
const ROLES_NARROW_FIRST = [
  'GUEST', 'KITCHEN_STAFF', 'SECURITY', 'RECEPTION', 'NURSE', 'MIDWIFE', 'CASHIER', 'CASHIER_EXTRA', 'LAB_TECHNICIAN',
  'RADIOLOGIST', 'IMAGING', 'PHARMACIST', 'PHARMACY_ADMIN', 'RECORDS_OFFICER', 'ACCOUNTANT', 'THEATRE_ASSISTANT',
  'PLASTICS_ASSISTANT', 'THERAPIST', 'DENTIST', 'DOCTOR', 'ANAESTHESIOLOGIST', 'CONSULTANT', 'MEDICAL_DIRECTOR', 'SITE_ADMIN',
];

// The records database of a data folder, read-only (closed by the caller).
function openRecords(dataDir) {
  return new Database(path.join(dataDir, 'records.sqlite'), { readonly: true, fileMustExist: true });
}

// A digest of every stored record: equal before and after means nothing was written.
function recordsDigest(db) {
  const hash = crypto.createHash('sha256');
  for (const row of db.prepare('SELECT collection, parent_id, id, data FROM records ORDER BY seq').iterate()) {
    hash.update(`${row.collection}\u0000${row.parent_id}\u0000${row.id}\u0000${row.data}\u0001`);
  }
  return hash.digest('hex');
}

// Real ids for a route's parameters, of the site `siteId` where the record has a site of its own;
// `given` overrides a parameter ({entityId: 'x'}).
function addressFiller(db, siteId) {
  const first = db.prepare(`SELECT id FROM records WHERE collection = ?
    AND (coalesce(data ->> '$.siteId', '') = '' OR data ->> '$.siteId' = ?) ORDER BY seq LIMIT 1`);
  const idIn = (collection) => first.get(collection, siteId)?.id;
  const named = { visitId: 'visits', patientId: 'patients', accountId: 'group-accounts' };
  return (route, given = {}) => route.path.split('/').map((seg, i, all) => {
    if (!seg.startsWith(':')) return seg;
    const param = seg.slice(1);
    if (param in given) return encodeURIComponent(given[param]);
    if (param === 'siteId') return siteId;
    const collection = named[param] ?? all[i - 1];
    const id = idIn(collection) ?? idIn(`visits/${collection}`) ?? `no-${param}`;
    return encodeURIComponent(id);
  }).join('/');
}

// Senders as one account per role that works at `sites` only, made and signed in on first use:
// `(await as('NURSE'))('POST', url, { body })`.
function accountsAt(ready, dataDir, sites, { tag = 'walk', password = 'route walk password' } = {}) {
  const bearers = new Map();
  return async (role) => {
    if (!bearers.has(role)) {
      const email = `${role.toLowerCase().replaceAll('_', '.')}.${tag}@walk.example`;
      await addAccount(dataDir, { email, password, role, where: 'both', sites });
      bearers.set(role, (await signIn(ready, email, password)).accessToken);
    }
    const bearer = bearers.get(role);
    return (method, urlPath, opts = {}) => api(ready, method, urlPath, { bearer, ...opts });
  };
}

// The address parameters of a route ("/api/x/:id" → ["id"]).
function addressParams(route) {
  return route.path.split('/').filter((seg) => seg.startsWith(':')).map((seg) => seg.slice(1));
}

// ---- The walk of every write route's declared fields ----

// Demo accounts by the part of the e-mail before "@", narrow roles first: the first whose
// role's defaults pass a route's gate calls it. (DOCTOR signs in with a code and RECEPTION must
// change its password first, so neither is here.)
const DEMO_ACCOUNTS = {
  nurse: 'NURSE', cashier: 'CASHIER', 'lab.technician': 'LAB_TECHNICIAN', pharmacist: 'PHARMACIST',
  'pharmacy.admin': 'PHARMACY_ADMIN', 'records.officer': 'RECORDS_OFFICER', accountant: 'ACCOUNTANT',
  'medical.director': 'MEDICAL_DIRECTOR', consultant: 'CONSULTANT', radiologist: 'RADIOLOGIST',
  'theatre.assistant': 'THEATRE_ASSISTANT', 'site.admin': 'SITE_ADMIN', 'org.admin': 'ORG_ADMIN',
  'platform.super.admin': 'PLATFORM_SUPER_ADMIN',
};

// Every declared route with its gate and its declared fields (a Map, or null for a read or an
// `anyFields` route), as the router holds them.
function walkedRoutes() {
  return declaredRoutes().map((r) => {
    const where = `${r.method} ${r.path}`;
    return { ...r, key: where, need: r.public ? null : normalise(r.needs, where), declared: declaredFields(r, where) };
  });
}

function routeWalk(dataDir) {
  const db = new Database(path.join(dataDir, 'records.sqlite'), { readonly: true, fileMustExist: true });
  const main = db.prepare("SELECT id FROM records WHERE collection = 'sites' AND data ->> '$.type' = 'MAIN'").get().id;
  const first = db.prepare(`SELECT id FROM records WHERE collection = ?
    AND (coalesce(data ->> '$.siteId', '') = '' OR data ->> '$.siteId' = ?) ORDER BY seq LIMIT 1`);
  const idIn = (collection) => first.get(collection, main)?.id;
  const named = { visitId: 'visits', patientId: 'patients', accountId: 'group-accounts' };
  const routes = walkedRoutes();
  return {
    db,
    main,
    routes,
    writes: routes.filter((r) => r.method !== 'GET'),
    digest: () => recordsDigest(db),
    // The route's address with a record of the main site for each parameter, where one is found.
    address(route) {
      return route.path.split('/').map((seg, i, all) => {
        if (!seg.startsWith(':')) return seg;
        const param = seg.slice(1);
        if (param === 'siteId') return main;
        const collection = named[param] ?? all[i - 1];
        return encodeURIComponent(idIn(collection) ?? idIn(`visits/${collection}`) ?? `no-${param}`);
      }).join('/');
    },
    // The demo account that passes the route's gate (null for a public route).
    callerFor(route) {
      if (route.public) return null;
      return Object.keys(DEMO_ACCOUNTS).find((who) => allows(defaults, { role: DEMO_ACCOUNTS[who] }, route.need, route.method));
    },
    close: () => db.close(),
  };
}

module.exports = {
  DEMO_ACCOUNTS, walkedRoutes, routeWalk,
  routeTable, mayCall, ROLES_NARROW_FIRST, openRecords, recordsDigest, addressFiller, addressParams, accountsAt,
};
