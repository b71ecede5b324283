'use strict';
// The disease catalogue the diagnoses are chosen from: shared by every site. Administrators page
// through it (search by name, code or ICD code in any case, a category, hidden entries on demand)
// with counts over the whole catalogue, all in SQL; platform staff edit an entry or hide it, and a
// hidden entry stays in the catalogue but leaves the doctors' diagnosis search. Entries keep
// their keys (`name` and `description` for the name, `diseaseCode`, `icdCode`, `category`) and a
// hidden one `isHidden: true`; the administrators' list names the name `diseaseName`.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { text, prepared } = require('./common.cjs');

const CATALOGUE = 'disease-catalog';
const PAGE_MAX = 200;

// The entry's fields as the catalogue's index holds them (the same texts, or SQLite reads every
// record): hidden or not, the name, codes in small letters, the category.
const { DISEASE_HIDDEN: HIDDEN, DISEASE_NAME: NAME, DISEASE_CODE: CODE, DISEASE_ICD: ICD, DISEASE_CATEGORY: CATEGORY } = require('../../migrations.cjs');
// Only the catalogue's own records: the index holds those (a sub-record it never has). The
// statements name the index, as the planner otherwise takes the wider collection index and reads
// every record.
const IN_CATALOGUE = "collection = 'disease-catalog'";
const FROM = 'FROM records INDEXED BY records_disease_catalog';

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
// code, in any case (of the Latin letters, as SQLite's lower() folds them).
function searchClause(q) {
  return { sql: `(instr(${NAME}, lower(?)) > 0 OR instr(${CODE}, lower(?)) > 0 OR instr(${ICD}, lower(?)) > 0)`, params: [q, q, q] };
}

// GET /api/admin/disease-catalog?page=&limit=&q=&category=&showHidden=: {rows, total, stats}
function adminList(ctx) {
  const q = ctx.url.searchParams;
  const page = whole(q, 'page', { min: 1, max: 1e6, fallback: 1 });
  const limit = whole(q, 'limit', { min: 1, max: PAGE_MAX, fallback: 50 });
  const where = [IN_CATALOGUE];
  const args = [];
  if (q.get('showHidden') !== 'true') where.push(`(${HIDDEN}) = 0`);
  const category = q.get('category');
  if (category) {
    where.push(`${CATEGORY} = ?`);
    args.push(category);
  }
  const search = q.get('q');
  if (search !== null && search !== '') {
    const clause = searchClause(search);
    where.push(clause.sql);
    args.push(...clause.params);
  }
  const { db } = ctx.app.store;
  const total = prepared(db, `SELECT COUNT(*) AS n ${FROM} WHERE ${where.join(' AND ')}`).get(...args).n;
  // The page's ids from the index alone, then only their records.
  const ids = prepared(db, `SELECT seq ${FROM} WHERE ${where.join(' AND ')} ORDER BY ${NAME}, seq LIMIT ? OFFSET ?`)
    .all(...args, limit, (page - 1) * limit).map((r) => r.seq);
  const bySeq = prepared(db, `SELECT data FROM records WHERE seq = ? AND ${IN_CATALOGUE}`);
  const rows = ids.map((seq) => shown(JSON.parse(bySeq.get(seq).data)));
  const counts = prepared(db, `SELECT COUNT(*) AS total, COALESCE(SUM(${HIDDEN}), 0) AS hidden ${FROM} WHERE ${IN_CATALOGUE}`).get();
  const categories = prepared(db, `SELECT DISTINCT ${CATEGORY} AS c ${FROM} WHERE ${IN_CATALOGUE} AND ${CATEGORY} != ''`)
    .all().map((r) => r.c).sort((a, b) => a.localeCompare(b));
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
  const where = [IN_CATALOGUE, `(${HIDDEN}) = 0`];
  const args = [];
  for (const key of ['q', 'search']) {
    const value = q.get(key);
    if (!value) continue;
    where.push(`(instr(${NAME}, lower(?)) > 0 OR instr(${CODE}, lower(?)) > 0 OR instr(${ICD}, lower(?)) > 0
      OR instr(lower(coalesce(data ->> '$.description', '')), lower(?)) > 0 OR instr(lower(coalesce(${CATEGORY}, '')), lower(?)) > 0)`);
    args.push(...Array(5).fill(value));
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
