'use strict';
// What the generated tests walk: the declared routes, a caller for each, real ids for their
// addresses, and a digest of the stored records to show that a refusal wrote nothing.
//
//   const walk = routeWalk(dataDir);
//   for (const route of walk.writes) await as(walk.callerFor(route))(route.method, walk.address(route), …);

const crypto = require('node:crypto');
const path = require('node:path');
const Database = require('better-sqlite3');
const { declaredRoutes } = require('../backend/domains/index.cjs');
const { normalise, allows } = require('../backend/needs.cjs');
const { defaultsFor } = require('../backend/permissions.cjs');
const { declaredFields } = require('../backend/routes.cjs');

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

const defaults = { forRole: (role) => defaultsFor(role) };

// Every declared route with its gate and its declared fields (a Map, or null for a read or an
// `anyFields` route), as the router holds them.
function walkedRoutes() {
  return declaredRoutes().map((r) => {
    const where = `${r.method} ${r.path}`;
    return { ...r, key: where, need: r.public ? null : normalise(r.needs, where), declared: declaredFields(r, where) };
  });
}

// A digest of every stored record: equal before and after means nothing was written.
function recordsDigest(db) {
  const hash = crypto.createHash('sha256');
  for (const row of db.prepare('SELECT collection, parent_id, id, data FROM records ORDER BY seq').iterate()) {
    hash.update(`${row.collection}\u0000${row.parent_id}\u0000${row.id}\u0000${row.data}\u0001`);
  }
  return hash.digest('hex');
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

module.exports = { DEMO_ACCOUNTS, walkedRoutes, recordsDigest, routeWalk };
