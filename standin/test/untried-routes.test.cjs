'use strict';
// The check after the suite: the write routes no test got through are named, those on the
// known list are reported apart, and a known entry that is now tried fails the check too.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('../testkit/harness.cjs');
const { untried } = require('../tools/untried-routes.cjs');

test('untried write routes are named; the known list only shrinks', (t) => {
  const folder = tempDir(t);
  // Two processes' notes, a route in both.
  fs.writeFileSync(path.join(folder, '101.txt'), 'POST /api/a\nGET /api/a\n');
  fs.writeFileSync(path.join(folder, '102.txt'), 'POST /api/a\nDELETE /api/c/:id\n');
  const routes = ['GET /api/a', 'POST /api/a', 'PATCH /api/b/:id', 'DELETE /api/c/:id', 'PUT /api/d/:id', 'GET /api/e']
    .map((line) => ({ method: line.split(' ')[0], path: line.split(' ')[1] }));
  const known = { 'PUT /api/d/:id': 'awaiting its mend', 'DELETE /api/c/:id': 'awaiting its mend', 'POST /api/gone': 'removed' };
  assert.deepEqual(untried(folder, routes, known), {
    noted: 3,
    never: ['PATCH /api/b/:id'],
    nowTried: ['DELETE /api/c/:id', 'POST /api/gone'],
    known: ['PUT /api/d/:id'],
  });
  assert.equal(untried(path.join(folder, 'none'), routes, {}).noted, 0);
});
