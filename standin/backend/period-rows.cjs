'use strict';
// The records of one collection whose time field falls in a period, read in SQL so a long
// collection is narrowed before it is parsed. For the owning areas' readers (their api.cjs): a
// report asks an owner, never a collection. Times are ISO-8601 texts in UTC, as the store writes
// them, so their text order is their time order.

const iso = (ms) => (ms === -Infinity ? '' : ms === Infinity ? '\uffff' : new Date(ms).toISOString());

// Records of `collection` whose `field` lies in [lo, hi) (ms; open bounds as ±Infinity), in the
// order they were made; top-level ones only unless `anyParent`.
function rowsBetween(store, collection, lo, hi, { field = 'createdAt', anyParent = false } = {}) {
  if (!/^[A-Za-z_]+$/.test(field)) throw new Error(`bad field ${field}`);
  // The path written out, so the index on the creation time serves it.
  const at = `data ->> '$.${field}'`;
  const parent = anyParent ? '' : "AND parent_id = ''";
  return store.db.prepare(
    `SELECT data FROM records WHERE collection = ? ${parent} AND ${at} >= ? AND ${at} < ? ORDER BY seq`,
  ).all(collection, iso(lo), iso(hi)).map((row) => JSON.parse(row.data));
}

// A site scope of `ids` (null for every site), in the form site-access.cjs's inScope reads.
const scopeOf = (ids) => (ids ? { all: false, ids: new Set(ids.map(String)) } : { all: true, ids: null });

// Whether a record of `siteId` counts for a report over `ids` (null: every site). A record of
// no site counts only for every site.
const atSites = (ids, siteId) => !ids || (siteId !== undefined && siteId !== null && siteId !== '' && ids.includes(String(siteId)));

module.exports = { rowsBetween, scopeOf, atSites };
