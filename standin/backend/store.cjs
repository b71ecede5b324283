'use strict';
// The record store: every record is JSON text in one table, keyed by
// collection, parent id ('' for top-level records) and id.

const crypto = require('node:crypto');
const Database = require('better-sqlite3');
const { migrate, RECORDS } = require('./migrations.cjs');

class Store {
  constructor(file) {
    this.db = new Database(file);
    try {
      this.db.pragma('journal_mode = WAL');
      this.db.pragma('busy_timeout = 5000');
      // Deleted and overwritten content (an account's old secret) is zeroed, not left in free pages.
      this.db.pragma('secure_delete = ON');
      migrate(this.db, RECORDS, 'records.sqlite');
    } catch (err) {
      this.db.close();
      throw err;
    }
    const db = this.db;
    // JavaScript's lower case, so that text search folds accents' cases (É, é) too.
    db.function('fold', { deterministic: true }, (text) => (typeof text === 'string' ? text.toLowerCase() : text));
    this.sql = {
      list: db.prepare('SELECT data FROM records WHERE collection = ? AND parent_id = ? ORDER BY seq'),
      listAll: db.prepare('SELECT data FROM records WHERE collection = ? ORDER BY seq'),
      get: db.prepare('SELECT data FROM records WHERE collection = ? AND parent_id = ? AND id = ?'),
      insert: db.prepare(
        'INSERT INTO records (collection, id, parent_id, data, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)'),
      update: db.prepare(
        'UPDATE records SET data = ?, updated_at = ? WHERE collection = ? AND parent_id = ? AND id = ?'),
      remove: db.prepare('DELETE FROM records WHERE collection = ? AND parent_id = ? AND id = ?'),
      count: db.prepare('SELECT COUNT(*) AS n FROM records WHERE collection = ?'),
    };
  }

  close() {
    if (this.db.open) this.db.close();
  }

  transaction(fn) {
    return this.db.transaction(fn)();
  }

  list(collection, parentId = '') {
    return this.sql.list.all(collection, parentId).map((row) => JSON.parse(row.data));
  }

  // Every record of a collection, whatever its parent.
  listAll(collection) {
    return this.sql.listAll.all(collection).map((row) => JSON.parse(row.data));
  }

  // One page of a list in creation order, filtered in SQL, so a long list is
  // never read whole. `filters`: a list of {names, values}, see fieldIn
  // below. `texts`: each must occur, case-insensitively, in some text value
  // of the record, nested ones too. `sites`: when given, only records with
  // no siteId or one of these.
  query(collection, parentId, options = {}) {
    const { limit = null, offset = 0 } = options;
    const { where, params } = this.#where(collection, parentId, options);
    const sql = `SELECT data FROM records WHERE ${where.join(' AND ')} ORDER BY seq LIMIT ? OFFSET ?`;
    params.push(limit ?? -1, offset);
    return this.db.prepare(sql).all(...params).map((row) => JSON.parse(row.data));
  }

  // A page of `query` with the number of records the filters match, both in SQL: {rows, total}.
  // `parentId` null: a sub-collection's records whatever their parent.
  page(collection, parentId, options = {}) {
    const { where, params } = this.#where(collection, parentId, options);
    const total = this.db.prepare(`SELECT COUNT(*) AS n FROM records WHERE ${where.join(' AND ')}`).get(...params).n;
    return { rows: this.query(collection, parentId, options), total };
  }

  #where(collection, parentId, { filters = [], texts = [], sites = null }) {
    // A parent id of null reads the records of every parent.
    const where = parentId === null ? ['collection = ?'] : ['collection = ?', 'parent_id = ?'];
    const params = parentId === null ? [collection] : [collection, parentId];
    for (const { names, values } of filters) {
      const clause = fieldIn(names, values);
      where.push(clause.sql);
      params.push(...clause.params);
    }
    if (sites) {
      const clause = siteIn(sites);
      where.push(clause.sql);
      params.push(...clause.params);
    }
    for (const text of texts) {
      where.push("EXISTS (SELECT 1 FROM json_tree(records.data) AS t WHERE t.type = 'text' AND instr(fold(t.atom), ?) > 0)");
      params.push(text.toLowerCase());
    }
    return { where, params };
  }

  get(collection, parentId, id) {
    const row = this.sql.get.get(collection, parentId, id);
    return row ? JSON.parse(row.data) : null;
  }

  count(collection) {
    return this.sql.count.get(collection).n;
  }

  // `record` must already carry id, createdAt and updatedAt.
  insert(collection, parentId, record) {
    this.sql.insert.run(collection, record.id, parentId, JSON.stringify(record), record.createdAt, record.updatedAt);
    return record;
  }

  update(collection, parentId, record) {
    this.sql.update.run(JSON.stringify(record), record.updatedAt, collection, parentId, record.id);
    return record;
  }

  remove(collection, parentId, id) {
    return this.sql.remove.run(collection, parentId, id).changes > 0;
  }
}

// A JSON path naming one top-level field. Field names are limited by the
// caller to characters that need no escaping inside the quotes.
function jsonPath(name) {
  return `$."${name}"`;
}

// SQL (with its parameters) for: the first of `names` present in the record
// holds a scalar whose JSON text is one of `values` (the string itself for
// text). A present field that is null, a list or an object matches nothing.
function fieldIn(names, values) {
  const slots = values.map(() => '?').join(', ');
  const scalar = (name) => {
    const p = jsonPath(name);
    return {
      sql: "(json_type(data, ?) IN ('text', 'integer', 'real', 'true', 'false') AND "
        + `(CASE json_type(data, ?) WHEN 'text' THEN data ->> ? ELSE data -> ? END) IN (${slots}))`,
      params: [p, p, p, p, ...values],
    };
  };
  if (names.length === 1) return scalar(names[0]);
  const [first, second] = names.map(scalar);
  return {
    sql: `(CASE WHEN json_type(data, ?) IS NOT NULL THEN ${first.sql} ELSE ${second.sql} END)`,
    params: [jsonPath(names[0]), ...first.params, ...second.params],
  };
}

// The record's site as the site index holds it ('' when it has none).
const SITE = "coalesce(data ->> '$.siteId', '')";

// SQL for: the record has no siteId (absent, null or "") or one of `sites`.
function siteIn(sites) {
  return { sql: `${SITE} IN (${['', ...sites].map(() => '?').join(', ')})`, params: ['', ...sites] };
}

function newId() {
  return crypto.randomUUID();
}

function now() {
  return new Date().toISOString();
}

module.exports = { Store, newId, now, siteIn, SITE };
