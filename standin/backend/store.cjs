'use strict';
// The record store: every record is JSON text in one table, keyed by
// collection, parent id ('' for top-level records) and id.

const crypto = require('node:crypto');
const Database = require('better-sqlite3');

const SCHEMA = `
CREATE TABLE IF NOT EXISTS records (
  seq        INTEGER PRIMARY KEY,
  collection TEXT NOT NULL,
  id         TEXT NOT NULL,
  parent_id  TEXT NOT NULL DEFAULT '',
  data       TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (collection, parent_id, id)
);
CREATE INDEX IF NOT EXISTS records_by_collection ON records (collection, parent_id, seq);
`;

class Store {
  constructor(file) {
    this.db = new Database(file);
    this.db.pragma('journal_mode = WAL');
    this.db.pragma('busy_timeout = 5000');
    this.db.exec(SCHEMA);
    const db = this.db;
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

function newId() {
  return crypto.randomUUID();
}

function now() {
  return new Date().toISOString();
}

module.exports = { Store, newId, now };
