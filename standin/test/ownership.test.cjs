'use strict';
// Every record has one owning area: another area reaches it only through the
// owner's api.cjs. One case per area: none of its modules may require a file
// of another area other than that area's api.cjs.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const DOMAINS = path.join(__dirname, '..', 'backend', 'domains');
const REQUIRE = /\brequire\(\s*(['"`])([^'"`]+)\1\s*\)/g;

const areas = fs.readdirSync(DOMAINS, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name).sort();

function modulesOf(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return modulesOf(full);
    return e.name.endsWith('.cjs') || e.name.endsWith('.js') ? [full] : [];
  });
}

// The files of other areas that `area` (a folder of `domains`) requires, other than their
// api.cjs: "file → target".
function strayRequires(area, domains = DOMAINS) {
  const stray = [];
  for (const file of modulesOf(path.join(domains, area))) {
    const source = fs.readFileSync(file, 'utf8');
    for (const [, , spec] of source.matchAll(REQUIRE)) {
      if (!spec.startsWith('.')) continue;
      const target = path.resolve(path.dirname(file), spec);
      const inside = path.relative(domains, target).split(path.sep);
      if (inside[0] === '..' || inside.length < 2) continue; // outside the areas (http.cjs, store.cjs …)
      const [owner, ...rest] = inside;
      if (owner === area || (rest.length === 1 && rest[0] === 'api.cjs')) continue;
      stray.push(`${path.relative(domains, file)} → ${path.relative(domains, target)}`);
    }
  }
  return stray;
}

test('the check finds a require of another area\'s inner file', (t) => {
  const domains = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'domains-'));
  t.after(() => fs.rmSync(domains, { recursive: true, force: true }));
  fs.mkdirSync(path.join(domains, 'probe', 'inner'), { recursive: true });
  fs.writeFileSync(path.join(domains, 'probe', 'inner', 'x.cjs'), [
    "require('../../billing/api.cjs');", "require('../../billing/invoices.cjs');", 'require("../own.cjs");',
    "require('../../../http.cjs');", "const late = () => require('../../pharmacy/inventory.cjs');",
  ].join('\n'));
  assert.deepEqual(strayRequires('probe', domains),
    ['probe/inner/x.cjs → billing/invoices.cjs', 'probe/inner/x.cjs → pharmacy/inventory.cjs']);
});

test('areas reach each other only through api.cjs', async (t) => {
  for (const area of areas) {
    await t.test(area, () => {
      assert.deepEqual(strayRequires(area), [], `${area} requires another area's inner files`);
    });
  }
});
