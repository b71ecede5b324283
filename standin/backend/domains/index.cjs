'use strict';
// The stand-in's areas. Every folder here is one area (named as in the
// client's src/screens/<area>/) and holds an index.cjs that exports
//
//   routes       [{method, path, handler, public?, duringPasswordChange?}]
//                path is a template such as "/api/visits/:visitId/status";
//                the handler gets {req, res, url, app, session, params}
//                (params decoded) and answers {status, body}
//   collections  ["patients", "visits/lab-orders"]: served by the generic
//                record store (record-store.cjs), owned by this area
//
// and, optionally, demo.cjs exporting seedDemo(ctx), which
// tools/seed-demo.cjs calls. The backend answers these routes and nothing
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
      return {
        name,
        routes: area.routes ?? [],
        collections: area.collections ?? [],
        demo: fs.existsSync(demo) ? demo : null,
      };
    });
}

// Every route the areas declare, the generic store's included, each marked
// with its area.
function declaredRoutes(areas = loadAreas()) {
  return areas.flatMap((area) => [
    ...area.routes,
    ...area.collections.flatMap((collection) => collectionRoutes(collection)),
  ].map((route) => ({ ...route, area: area.name })));
}

// [{area, seedDemo}] for the areas with demo data.
function demoSeeders(areas = loadAreas()) {
  return areas.filter((area) => area.demo).map((area) => {
    const { seedDemo } = require(area.demo);
    if (typeof seedDemo !== 'function') throw new Error(`${area.name}/demo.cjs does not export seedDemo`);
    return { area: area.name, seedDemo };
  });
}

module.exports = { loadAreas, declaredRoutes, demoSeeders };
