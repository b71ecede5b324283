'use strict';
// For the test suites: when VELTORA_TRIED_ROUTES names a folder, each route that answers 2xx is
// noted there once per process ("POST /api/admissions", one a line, in <pid>.txt), so that a
// check after the suite can name the routes no test ever got through
// (tools/untried-routes.cjs). Unset, nothing is written.

const fs = require('node:fs');
const path = require('node:path');

const noted = new Set();

function noteTried(route, status) {
  const folder = process.env.VELTORA_TRIED_ROUTES;
  if (!folder || status < 200 || status >= 300) return;
  const key = `${route.method} ${route.path}`;
  if (noted.has(key)) return;
  noted.add(key);
  try {
    fs.mkdirSync(folder, { recursive: true });
    fs.appendFileSync(path.join(folder, `${process.pid}.txt`), `${key}\n`);
  } catch (err) {
    process.stderr.write(`tried routes: ${err.message}\n`);
  }
}

module.exports = { noteTried };
