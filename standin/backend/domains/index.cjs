'use strict';
// The stand-in's areas. Every folder here is one area (named as in the
// client's src/screens/<area>/) and holds an index.cjs that exports
//
//   routes       [{method, path, handler, needs | public: true, duringPasswordChange?,
//                ids?, siteExempt?}]
//                path is a template such as "/api/visits/:visitId/status";
//                needs says what the signed-in user must hold (needs.cjs:
//                'signed-in', {feature, right?}, {roles}, or both); ids the
//                records its query or body names beyond the address, each
//                read within the user's sites before the handler runs
//                (site-access.cjs: {invoiceId: 'invoices'}); siteExempt, a
//                sentence saying why the generated checks by site leave the
//                route out; the handler gets {req, res, url, app, session,
//                params, sites} (params decoded, sites the user's site scope)
//                and answers {status, body}
//   collections  [{name, needs, fields, ids?}]: served by the generic record store
//                (record-store.cjs), owned by this area; name is "patients"
//                or "visits/lab-orders", and needs is one declaration for the
//                collection's six routes (a feature's right follows the
//                method) or a split {view, write} (write covers POST, PATCH,
//                PUT and DELETE; {create, edit, delete} may each be given on
//                their own), e.g. {name: 'disease-catalog', needs: {view:
//                {feature: 'visits'}, write: {roles: ['ORG_ADMIN']}}}; fields
//                are those its writes take (fields.cjs), as for a route
//   Every write route declares `fields`, the body fields it takes ({} for
//   none; fields.cjs), or `anyFields`, why it takes fields no list names.
//
// A route or collection that declares nothing stops the backend at start.

// and, optionally, demo.cjs exporting seedDemo(ctx), which
// tools/seed-demo.cjs calls, and other-site-demo.cjs, the same for the second
// site's records, called after every area's demo.cjs. The backend answers these routes and nothing
// else; see routes.cjs for how a request finds its route.

const fs = require('node:fs');
const path = require('node:path');
const { collectionRoutes } = require('../record-store.cjs');

const KEYS = new Set(['routes', 'collections']);

// The areas of `dir`, in name order.
function loadAreas(dir = __dirname) {
  return fs.readdirSync(dir, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name)
    .sort()
    .map((name) => {
      const index = path.join(dir, name, 'index.cjs');
      if (!fs.existsSync(index)) throw new Error(`the area ${name} has no index.cjs`);
      const area = require(index);
      for (const key of Object.keys(area)) {
        if (!KEYS.has(key)) throw new Error(`the area ${name} exports "${key}"; an area exports routes and collections`);
      }
      const demo = path.join(dir, name, 'demo.cjs');
      const otherSiteDemo = path.join(dir, name, 'other-site-demo.cjs');
      return {
        name,
        routes: area.routes ?? [],
        collections: area.collections ?? [],
        demo: fs.existsSync(demo) ? demo : null,
        otherSiteDemo: fs.existsSync(otherSiteDemo) ? otherSiteDemo : null,
      };
    });
}

// Every route the areas declare, the generic store's included, each marked
// with its area.
function declaredRoutes(areas = loadAreas()) {
  return areas.flatMap((area) => [
    ...area.routes,
    ...area.collections.flatMap((collection) => {
      if (typeof collection !== 'object' || collection === null || typeof collection.name !== 'string') {
        throw new Error(`the area ${area.name} lists a collection ${JSON.stringify(collection)} without {name, needs}`);
      }
      if (collection.needs === undefined) throw new Error(`the collection ${collection.name} (area ${area.name}) declares no needs`);
      const routes = collectionRoutes(collection.name, collection.needs, collection);
      return collection.ids ? routes.map((route) => ({ ...route, ids: collection.ids })) : routes;
    }),
  ].map((route) => ({ ...route, area: area.name })));
}

// [{area, seedDemo}] for the areas with demo data: every area's demo.cjs, then every area's
// other-site-demo.cjs (the second site's records, which may lean on any area's first ones).
function demoSeeders(areas = loadAreas()) {
  const seeders = (key, file) => areas.filter((area) => area[key]).map((area) => {
    const { seedDemo } = require(area[key]);
    if (typeof seedDemo !== 'function') throw new Error(`${area.name}/${file} does not export seedDemo`);
    return { area: area.name, seedDemo };
  });
  return [...seeders('demo', 'demo.cjs'), ...seeders('otherSiteDemo', 'other-site-demo.cjs')];
}

module.exports = { loadAreas, declaredRoutes, demoSeeders };
