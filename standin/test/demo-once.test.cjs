'use strict';
// The seeded demo's pick lists: every department and every laboratory test of a site is on record
// once, and the records filed under a department name one that exists.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { tempDir } = require('../testkit/harness.cjs');
const { seedDemo } = require('../testkit/world.cjs');
const Database = require('better-sqlite3');

test('the demo seeds each department and laboratory test once, and files records under them', (t) => {
  const dataDir = path.join(tempDir(t), 'data');
  for (let run = 0; run < 2; run++) assert.equal(seedDemo(dataDir, 'demo once password').status, 0);
  const db = new Database(path.join(dataDir, 'records.sqlite'), { readonly: true, fileMustExist: true });
  t.after(() => db.close());
  const rows = (sql) => db.prepare(sql).all();
  const twice = (collection, where = '1') => rows(`SELECT json_extract(data, '$.siteId') AS site, lower(trim(json_extract(data, '$.name'))) AS name,
      COUNT(*) AS n FROM records WHERE collection = '${collection}' AND ${where} GROUP BY site, name HAVING n > 1`);
  assert.ok(rows("SELECT id FROM records WHERE collection = 'departments'").length >= 6);
  assert.deepEqual(twice('departments'), []);
  assert.deepEqual(twice('service-catalog', "upper(json_extract(data, '$.category')) IN ('LABORATORY', 'LAB TEST')"), []);

  const departments = new Set(rows("SELECT id FROM records WHERE collection = 'departments'").map((r) => r.id));
  for (const collection of ['visits', 'providers', 'appointments', 'referrals', 'kb-documents']) {
    const filed = rows(`SELECT id, json_extract(data, '$.departmentId') AS dep FROM records
      WHERE collection = '${collection}' AND json_extract(data, '$.departmentId') IS NOT NULL`);
    assert.ok(filed.length > 0, collection);
    for (const { id, dep } of filed) assert.ok(departments.has(dep), `${collection} ${id} is filed under ${dep}, which is not on record`);
  }
});
