#!/usr/bin/env node
'use strict';
// Writes the README's table "What each route needs" from the route table, so
// the two cannot drift apart:
//
//   node tools/route-needs.cjs           rewrite the section in README.md
//   node tools/route-needs.cjs --check   exit 1 when README.md differs
//
// The section lies between the two marker lines below; the rest of the
// README is left alone.

const fs = require('node:fs');
const path = require('node:path');
const { declaredRoutes } = require('../backend/domains/index.cjs');
const { normalise, describe } = require('../backend/needs.cjs');

const README = path.join(__dirname, '..', 'README.md');
const BEGIN = '<!-- route-needs: begin (written by tools/route-needs.cjs) -->';
const END = '<!-- route-needs: end -->';

// The table, one row a route, in the areas' order and each area's own.
function routeNeedsTable(routes = declaredRoutes()) {
  const rows = routes.map((r) => {
    const need = r.public ? { public: true } : normalise(r.needs, `${r.method} ${r.path}`);
    return `| \`${r.area}\` | \`${r.method} ${r.path}\` | ${describe(need, r.method)} |`;
  });
  return ['| Area | Route | Needs |', '|---|---|---|', ...rows].join('\n');
}

function withSection(text, table) {
  const begin = text.indexOf(BEGIN);
  const end = text.indexOf(END);
  if (begin < 0 || end < begin) throw new Error(`README.md has no section between "${BEGIN}" and "${END}"`);
  return `${text.slice(0, begin + BEGIN.length)}\n${table}\n${text.slice(end)}`;
}

function main() {
  const text = fs.readFileSync(README, 'utf8');
  const wanted = withSection(text, routeNeedsTable());
  if (process.argv.includes('--check')) {
    if (wanted !== text) {
      process.stderr.write('README.md: "What each route needs" differs from the route table; run node tools/route-needs.cjs\n');
      process.exit(1);
    }
    return;
  }
  if (wanted !== text) fs.writeFileSync(README, wanted);
}

if (require.main === module) main();

module.exports = { routeNeedsTable, withSection, README };
