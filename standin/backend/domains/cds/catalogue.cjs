'use strict';
// The disease catalogue the diagnoses are chosen from: shared by every site. Administrators page
// through it (search by name, code or ICD code in any case, a category, hidden entries on demand)
// with counts over the whole catalogue, all in SQL; platform staff edit an entry or hide it, and a
// hidden entry stays in the catalogue but leaves the doctors' diagnosis search. Entries keep
// their keys (`name` and `description` for the name, `diseaseCode`, `icdCode`, `category`) and a
// hidden one `isHidden: true`; the administrators' list names the name `diseaseName`.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { text } = require('./common.cjs');

const CATALOGUE = 'disease-catalog';
const PAGE_MAX = 200;

const NAME = "coalesce(data ->> '$.name', data ->> '$.description', '')";
const HIDDEN = "coalesce(data ->> '$.isHidden', 0) = 1";

const statements = new WeakMap();
function prepared(db, sql) {
  let byDb = statements.get(db);
  if (!byDb) statements.set(db, (byDb = new Map()));
  if (!byDb.has(sql)) byDb.set(sql, db.prepare(sql));
  return byDb.get(sql);
}

function whole(q, name, { min, max, fallback }) {
  const value = q.get(name);
  if (value === null || value === '') return fallback;
  if (!/^\d+$/.test(value) || Number(value) < min || Number(value) > max) {
    throw new HttpError(400, 'BAD_QUERY', `${name} must be a whole number from ${min} to ${max}.`, { field: name });
  }
  return Number(value);
}

// An entry as the administrators' list shows it.
const shown = (d) => ({
  id: d.id, diseaseName: d.name ?? d.description ?? '', diseaseCode: d.diseaseCode ?? null, icdCode: d.icdCode ?? null,
  category: d.category ?? null, isHidden: d.isHidden === true, name: d.name ?? null, description: d.description ?? null,
});

// The search's SQL: the text (as typed, blanks included) in the name, the disease code or the ICD
// code, in any case.
function searchClause(q) {
  return {
    sql: `(instr(fold(${NAME}), ?) > 0 OR instr(fold(coalesce(data ->> '$.diseaseCode', '')), ?) > 0 OR instr(fold(coalesce(data ->> '$.icdCode', '')), ?) > 0)`,
    params: [q.toLowerCase(), q.toLowerCase(), q.toLowerCase()],
  };
}

// GET /api/admin/disease-catalog?page=&limit=&q=&category=&showHidden=: {rows, total, stats}
function adminList(ctx) {
  const q = ctx.url.searchParams;
  const page = whole(q, 'page', { min: 1, max: 1e6, fallback: 1 });
  const limit = whole(q, 'limit', { min: 1, max: PAGE_MAX, fallback: 50 });
  const where = ["collection = 'disease-catalog'", "parent_id = ''"];
  const args = [];
  if (q.get('showHidden') !== 'true') where.push(`NOT ${HIDDEN}`);
  const category = q.get('category');
  if (category) {
    where.push("data ->> '$.category' = ?");
    args.push(category);
  }
  const search = q.get('q');
  if (search !== null && search !== '') {
    const clause = searchClause(search);
    where.push(clause.sql);
    args.push(...clause.params);
  }
  const { db } = ctx.app.store;
  const total = prepared(db, `SELECT COUNT(*) AS n FROM records WHERE ${where.join(' AND ')}`).get(...args).n;
  const rows = prepared(db, `SELECT data FROM records WHERE ${where.join(' AND ')} ORDER BY fold(${NAME}), seq LIMIT ? OFFSET ?`)
    .all(...args, limit, (page - 1) * limit).map((r) => shown(JSON.parse(r.data)));
  const counts = prepared(db, `SELECT COUNT(*) AS total, COALESCE(SUM(${HIDDEN}), 0) AS hidden FROM records WHERE collection = 'disease-catalog' AND parent_id = ''`).get();
  const categories = prepared(db, `SELECT DISTINCT data ->> '$.category' AS c FROM records WHERE collection = 'disease-catalog' AND parent_id = ''
    AND coalesce(data ->> '$.category', '') != '' ORDER BY fold(c)`).all().map((r) => r.c);
  return { status: 200, body: { rows, total, page, limit, stats: { total: counts.total, hidden: counts.hidden, categories } } };
}

function entryOf(store, id) {
  const entry = store.get(CATALOGUE, '', id);
  if (!entry) throw notFound();
  return entry;
}

// PUT /api/admin/disease-catalog/:id {diseaseName, diseaseCode, icdCode, category, isHidden}
async function edit(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = text(body.diseaseName);
  if (name === '') throw new HttpError(400, 'MISSING_FIELD', 'The disease needs a name.', { field: 'diseaseName' });
  const { store } = ctx.app;
  return store.transaction(() => {
    const entry = entryOf(store, ctx.params.id);
    const optional = (v) => (text(v) === '' ? null : text(v));
    const changed = {
      ...entry, name, description: name, diseaseCode: optional(body.diseaseCode), icdCode: optional(body.icdCode),
      category: optional(body.category), isHidden: body.isHidden === true, updatedAt: now(),
    };
    return { status: 200, body: shown(store.update(CATALOGUE, '', changed)) };
  });
}

// PATCH /api/admin/disease-catalog/:id/toggle-hidden: flips whether the entry is hidden.
function toggleHidden(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const entry = entryOf(store, ctx.params.id);
    return { status: 200, body: shown(store.update(CATALOGUE, '', { ...entry, isHidden: entry.isHidden !== true, updatedAt: now() })) };
  });
}

// GET /api/disease-catalog?q=&limit=: the visit workspace's diagnosis search, the entries as
// stored (a bare list in the catalogue's order), hidden ones left out; `q` in any text of the
// entry (name, description, codes, category), in any case.
function search(ctx) {
  const q = ctx.url.searchParams;
  const limit = whole(q, 'limit', { min: 0, max: 100000, fallback: -1 });
  const where = ["collection = 'disease-catalog'", "parent_id = ''", `NOT ${HIDDEN}`];
  const args = [];
  for (const key of ['q', 'search']) {
    const value = q.get(key);
    if (!value) continue;
    where.push(`(instr(fold(${NAME}), ?) > 0 OR instr(fold(coalesce(data ->> '$.description', '')), ?) > 0
      OR instr(fold(coalesce(data ->> '$.diseaseCode', '')), ?) > 0 OR instr(fold(coalesce(data ->> '$.icdCode', '')), ?) > 0
      OR instr(fold(coalesce(data ->> '$.category', '')), ?) > 0)`);
    args.push(...Array(5).fill(value.toLowerCase()));
  }
  const rows = prepared(ctx.app.store.db, `SELECT data FROM records WHERE ${where.join(' AND ')} ORDER BY seq LIMIT ?`).all(...args, limit)
    .map((r) => JSON.parse(r.data));
  return { status: 200, body: rows };
}

// An entry added by an administrator, visible: {name, icdCode, diseaseCode, description, category}.
async function add(ctx) {
  const body = await readJsonObject(ctx.req);
  const name = text(body.name) || text(body.description);
  if (name === '') throw new HttpError(400, 'MISSING_FIELD', 'The disease needs a name.', { field: 'name' });
  const entry = addEntry(ctx.app.store, {
    diseaseCode: text(body.diseaseCode) || null, icdCode: text(body.icdCode) || null, name, description: text(body.description) || name,
    category: text(body.category) || null,
  });
  return { status: 201, body: entry };
}

function addEntry(store, fields) {
  const at = now();
  return store.insert(CATALOGUE, '', { id: newId(), ...fields, createdAt: at, updatedAt: at });
}

module.exports = { CATALOGUE, adminList, edit, toggleHidden, search, add, addEntry };
