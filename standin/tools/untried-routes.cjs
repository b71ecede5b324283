#!/usr/bin/env node
'use strict';
// After the stand-in's tests: every declared write route must have answered 2xx to some test.
//
//   node tools/untried-routes.cjs <folder>
//
// <folder> holds what the suite noted (backend/tried-routes.cjs: VELTORA_TRIED_ROUTES set while it
// ran). Exits 1 naming each write route (POST, PUT, PATCH, DELETE) that no test got through, and
// each entry of KNOWN_UNTRIED that a test now does get through (take it out), so the list only
// shrinks. Exits 2 when the folder holds no notes at all (the suite did not record).

const fs = require('node:fs');
const path = require('node:path');
const { declaredRoutes } = require('../backend/domains/index.cjs');

// Write routes no test gets through yet, each with why. Empty this as the work that tries them
// lands; an entry that is now tried fails the check.
const KNOWN_UNTRIED = {
  // Found when the check came in: no test sends these through yet.
};

function untried(folder, routes = declaredRoutes(), known = KNOWN_UNTRIED) {
  const tried = new Set();
  for (const name of fs.existsSync(folder) ? fs.readdirSync(folder) : []) {
    if (!name.endsWith('.txt')) continue;
    for (const line of fs.readFileSync(path.join(folder, name), 'utf8').split('\n')) if (line) tried.add(line);
  }
  const writes = routes.filter((r) => r.method !== 'GET').map((r) => `${r.method} ${r.path}`);
  return {
    noted: tried.size,
    never: writes.filter((key) => !tried.has(key) && !(key in known)),
    nowTried: Object.keys(known).filter((key) => tried.has(key) || !writes.includes(key)),
    known: Object.keys(known).filter((key) => !tried.has(key) && writes.includes(key)),
  };
}

module.exports = { untried, KNOWN_UNTRIED };

if (require.main === module) {
  const folder = process.argv[2];
  if (!folder) {
    process.stderr.write('usage: untried-routes.cjs <folder>\n');
    process.exit(2);
  }
  const result = untried(path.resolve(folder));
  if (result.noted === 0) {
    process.stderr.write(`${folder} holds no tried routes: was VELTORA_TRIED_ROUTES set for the suite?\n`);
    process.exit(2);
  }
  for (const key of result.known) process.stdout.write(`known untried: ${key} (${KNOWN_UNTRIED[key]})\n`);
  for (const key of result.never) process.stdout.write(`never answered 2xx to a test: ${key}\n`);
  for (const key of result.nowTried) process.stdout.write(`no longer untried, take it out of KNOWN_UNTRIED: ${key}\n`);
  process.exit(result.never.length || result.nowTried.length ? 1 : 0);
}
