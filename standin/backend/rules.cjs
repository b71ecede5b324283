'use strict';
// The rules the records obey, gathered from each area's rules.cjs. An area's
// rules.cjs exports a list of
//
//   { name, check(records) }
//
// where `name` says the rule in a sentence ("an invoice's total is the sum of
// its live lines") and `check` returns the records that break it (each a
// small object naming the record and what is wrong; an empty list when the
// rule holds). `records` reads the store: records.all('invoices') is every
// record of a collection, whatever its parent, read once per check run, and
// records.collections() names every collection that holds records. The rules
// that records name records that exist are made by record-links.cjs.
//
// The tests run every rule when a stand-in stops; tools/check-records.cjs runs
// them on a data folder (a restored backup, say).

const fs = require('node:fs');
const path = require('node:path');
const Database = require('better-sqlite3');

const DOMAINS = path.join(__dirname, 'domains');

// [{area, name, check}] for every area that states rules, in area order.
function loadRules(dir = DOMAINS) {
  return fs.readdirSync(dir, { withFileTypes: true })
    .filter((entry) => entry.isDirectory() && fs.existsSync(path.join(dir, entry.name, 'rules.cjs')))
    .map((entry) => entry.name)
    .sort()
    .flatMap((area) => {
      const rules = require(path.join(dir, area, 'rules.cjs'));
      if (!Array.isArray(rules)) throw new Error(`${area}/rules.cjs must export a list of rules`);
      return rules.map((rule) => {
        if (typeof rule?.name !== 'string' || typeof rule.check !== 'function') {
          throw new Error(`${area}/rules.cjs lists a rule without a name and a check`);
        }
        return { area, name: rule.name, check: rule.check };
      });
    });
}

// A reader over a records database: every record of a collection, parsed once;
// the names of the collections that hold any.
function recordReader(db) {
  const listAll = db.prepare('SELECT data FROM records WHERE collection = ? ORDER BY seq');
  const names = db.prepare('SELECT DISTINCT collection FROM records ORDER BY collection');
  const cache = new Map();
  return {
    all(collection) {
      if (!cache.has(collection)) cache.set(collection, listAll.all(collection).map((row) => JSON.parse(row.data)));
      return cache.get(collection);
    },
    collections() {
      return names.all().map((row) => row.collection);
    },
  };
}

// The broken rules of the records in `db` (a better-sqlite3 database):
// [{area, rule, records}], empty when every rule holds.
function checkDatabase(db, rules = loadRules()) {
  const records = recordReader(db);
  const broken = [];
  for (const rule of rules) {
    let found;
    try {
      found = rule.check(records);
    } catch (err) {
      found = [{ error: `the check failed: ${err.stack || err}` }];
    }
    if (found.length) broken.push({ area: rule.area, rule: rule.name, records: found });
  }
  return broken;
}

// The broken rules of a data folder's records, read without writing; [] when
// the folder holds no records yet.
function checkDataFolder(dataDir, rules = loadRules()) {
  const file = path.join(dataDir, 'records.sqlite');
  if (!fs.existsSync(file)) return [];
  const db = new Database(file, { readonly: true, fileMustExist: true });
  try {
    const hasRecords = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'records'").get();
    return hasRecords ? checkDatabase(db, rules) : [];
  } finally {
    db.close();
  }
}

// The broken rules as text, a paragraph a rule with its records (at most
// `limit` of them each).
function describeBroken(broken, limit = 10) {
  return broken.map(({ area, rule, records }) => {
    const shown = records.slice(0, limit).map((r) => `  - ${JSON.stringify(r)}`);
    if (records.length > limit) shown.push(`  … and ${records.length - limit} more`);
    return `${area}: ${rule}\n${shown.join('\n')}`;
  }).join('\n');
}

module.exports = { loadRules, recordReader, checkDatabase, checkDataFolder, describeBroken };
