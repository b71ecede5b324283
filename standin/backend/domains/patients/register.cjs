'use strict';
// The register's search, registration and its administrators' counts.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now, siteIn, SITE } = require('../../store.cjs');
const { inScope, scopeIds, keptSite } = require('../../site-access.cjs');
const checks = require('../../fields.cjs');
const { noteWrite } = require('../installcare/api.cjs');

const YES_NO = new Set(['true', 'false']);

// GET /api/patients: `q` (or `search`, which the kit's picker sends) over the
// name, patient number, phone and insurance card number; the register's
// filters `siteId`, `sex`, `insured`, `hasEmail`, `hasPhone`; `limit` (50
// when absent) and `offset`. Answers the page and the count before the limit.
function searchPatients(ctx) {
  const params = ctx.url.searchParams;
  const where = ["collection = 'patients'", "parent_id = ''"];
  const args = [];
  const text = (params.get('q') ?? params.get('search') ?? '').trim();
  // What finds the text among the patients' lines (patient_lines, one per patient), or null.
  let found = null;
  if (text) {
    // The trigram index finds a part of three letters or more; a shorter part is looked for in
    // each patient's line of texts in small letters, which is still far smaller than the records.
    if ([...text].length >= 3) {
      found = { sql: 'seq IN (SELECT rowid FROM patient_text WHERE patient_text MATCH ?)', args: [`"${text.replaceAll('"', '""')}"`] };
    } else if (/^[\x20-\x7e]*$/.test(text)) {
      // ASCII: the line holds its ASCII letters small already, and GLOB tests it as it is.
      found = { sql: 'low GLOB ?', args: [`*${text.toLowerCase().replace(/[*?[]/g, (c) => `[${c}]`)}*`] };
    } else {
      // Other letters are made small by fold; SQLite's LIKE takes care of the ASCII ones.
      found = { sql: "fold(low) LIKE ? ESCAPE '\\'", args: [`%${text.toLowerCase().replace(/[\\%_]/g, (c) => `\\${c}`)}%`] };
    }
  }
  const sites = scopeIds(ctx.sites);
  const site = params.get('siteId');
  if (site) {
    where.push(`${SITE} = ?`);
    args.push(site);
  }
  const sex = params.get('sex');
  if (sex) {
    where.push("data ->> '$.sex' = ?");
    args.push(sex);
  }
  const present = (param, field) => {
    const v = params.get(param);
    if (v === null) return;
    if (!YES_NO.has(v)) throw new HttpError(400, 'BAD_QUERY', `${param} must be true or false.`);
    // Written as the patient filter index holds it, so that a count reads the index alone.
    where.push(`(trim(coalesce(data ->> '$.${field}', '')) <> '') = ${v === 'true' ? 1 : 0}`);
  };
  present('insured', 'insuranceName');
  present('hasEmail', 'email');
  present('hasPhone', 'phone');
  const whole = (name, fallback) => {
    const v = params.get(name);
    if (v === null) return fallback;
    if (!/^\d+$/.test(v)) throw new HttpError(400, 'BAD_QUERY', 'limit and offset must be whole numbers.');
    return Number(v);
  };
  const limit = whole('limit', 50);
  const offset = whole('offset', 0);
  const db = ctx.app.store.db;
  // The records at `places` (newest first), read whole.
  const read = (places) => db.prepare('SELECT data FROM records WHERE seq IN (SELECT value FROM json_each(?)) ORDER BY seq DESC')
    .pluck().all(JSON.stringify(places)).map((data) => JSON.parse(data));
  const page = (places) => read(places.slice(offset, offset + limit));
  const unfiltered = where.length === 2;
  // The lines carry each patient's site: a page or search within the user's sites alone tests
  // the lines and reads no record but the page's.
  const lineWhere = [];
  const lineArgs = [];
  if (sites) {
    lineWhere.push(`site IN (${['', ...sites].map(() => '?').join(', ')})`);
    lineArgs.push('', ...sites);
  }
  if (found && unfiltered) {
    // The matches are listed once, in order, and counted here.
    const places = db.prepare(`SELECT seq FROM patient_lines WHERE ${[found.sql, ...lineWhere].join(' AND ')} ORDER BY seq DESC`)
      .pluck().all(...found.args, ...lineArgs);
    return { status: 200, body: { patients: page(places), total: places.length } };
  }
  if (sites) {
    const clause = siteIn(sites);
    where.push(clause.sql);
    args.push(...clause.params);
  }
  const clause = where.join(' AND ');
  if (!found && unfiltered) {
    // The register's first pages: counted from the site index, the page's places the newest lines.
    const total = db.prepare(`SELECT COUNT(*) AS n FROM records WHERE ${clause}`).get(...args).n;
    const places = db.prepare(`SELECT seq FROM patient_lines ${lineWhere.length ? `WHERE ${lineWhere[0]}` : ''} `
      + 'ORDER BY seq DESC LIMIT ? OFFSET ?').pluck().all(...lineArgs, limit, offset);
    return { status: 200, body: { patients: read(places), total } };
  }
  if (found) {
    const places = db.prepare(`SELECT seq FROM records WHERE ${clause} AND seq IN (SELECT seq FROM patient_lines WHERE ${found.sql}) `
      + 'ORDER BY seq DESC').pluck().all(...args, ...found.args);
    return { status: 200, body: { patients: page(places), total: places.length } };
  }
  const total = db.prepare(`SELECT COUNT(*) AS n FROM records WHERE ${clause}`).get(...args).n;
  // The page's places first, from the indexes alone; only its own rows are read whole. (The
  // "+" keeps the planner from walking the whole register in order and filtering as it goes.)
  const patients = db.prepare(`SELECT data FROM records WHERE seq IN (SELECT seq FROM records WHERE ${clause} `
    + 'ORDER BY +seq DESC LIMIT ? OFFSET ?) ORDER BY seq DESC')
    .all(...args, limit, offset).map((row) => JSON.parse(row.data));
  return { status: 200, body: { patients, total } };
}

// The next patient number at the site: <site code>-<6 digits>.
function nextCode(ctx, siteId) {
  const site = ctx.app.store.get('sites', '', siteId);
  const prefix = (site?.code ?? 'PT').toUpperCase();
  const row = ctx.app.store.db.prepare(
    "SELECT COUNT(*) AS n FROM records WHERE collection = 'patients' AND data ->> '$.patientCode' LIKE ?",
  ).get(`${prefix}-%`);
  let n = row.n + 1;
  const taken = ctx.app.store.db.prepare(
    "SELECT 1 FROM records WHERE collection = 'patients' AND data ->> '$.patientCode' = ?",
  );
  while (taken.get(`${prefix}-${String(n).padStart(6, '0')}`)) n += 1;
  return `${prefix}-${String(n).padStart(6, '0')}`;
}

const NAMES = { firstName: 'The first name', lastName: 'The last name', otherName: 'The other name', middleName: 'The middle name' };
const DATES = { dob: 'The date of birth', dateOfBirth: 'The date of birth' };
const SEVERAL_LINES = new Set(['allergies', 'address', 'notes', 'medicalHistory']);
const FIXED = new Set(['patientCode', 'patientNumber', 'createdAt', 'updatedAt']);

// The fields of a patient record in `body`, checked: a valid id when one is
// given, first and last name (required when `creating`, never blank), dates
// that are dates, and every other text without control characters (line
// breaks only in the free-text fields) and of a sensible length. Throws a 400
// naming the field.
function checkPatient(body, { creating }) {
  if ('id' in body) checks.id(body, 'id', 'The patient id');
  for (const [field, label] of Object.entries(NAMES)) {
    const required = field === 'firstName' || field === 'lastName' ? creating || field in body : false;
    if (required || field in body) checks.text(body, field, label, { required, max: 100 });
  }
  for (const [field, label] of Object.entries(DATES)) {
    if (field in body) checks.date(body, field, label, { required: false });
  }
  if ('siteId' in body) checks.id(body, 'siteId', 'The site', { required: false });
  for (const [field, value] of Object.entries(body)) {
    if (typeof value !== 'string' || field in NAMES || field in DATES || field === 'id' || field === 'siteId') continue;
    checks.text(body, field, `The field ${field}`, { multiline: SEVERAL_LINES.has(field), max: SEVERAL_LINES.has(field) ? 4000 : 500 });
  }
}

// A new patient record at the site, inside the caller's transaction; first
// and last name required, sex UNKNOWN when not given. The front desk's
// walk-in requests register through it too.
function addPatient(ctx, body, siteId) {
  checkPatient(body, { creating: true });
  const { store } = ctx.app;
  if ('id' in body && store.get('patients', '', String(body.id))) {
    throw new HttpError(409, 'ALREADY_EXISTS', 'A patient with this id already exists.', { field: 'id' });
  }
  const code = nextCode(ctx, siteId);
  const at = now();
  const trimmed = Object.fromEntries(Object.entries(body).filter(([k]) => !FIXED.has(k))
    .map(([k, v]) => [k, typeof v === 'string' && k in NAMES ? v.trim() : v]));
  const record = {
    ...trimmed,
    id: 'id' in body ? String(body.id) : newId(),
    sex: body.sex || 'UNKNOWN',
    siteId,
    patientCode: code,
    patientNumber: code,
    createdAt: at,
    updatedAt: at,
  };
  store.insert('patients', '', record);
  noteWrite(store, 'patients', record);
  return record;
}

// POST /api/patients
async function registerPatient(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  return store.transaction(() => ({ status: 201, body: addPatient(ctx, body, ctx.session.claims.siteId ?? body.siteId ?? null) }));
}

// The body of a change to the patient in the address, checked, with that patient's id.
async function checkedChange(ctx) {
  const body = await readJsonObject(ctx.req);
  checkPatient(body, { creating: false });
  const id = String(ctx.params.id);
  if ('id' in body && String(body.id) !== id) {
    throw new HttpError(400, 'ID_MISMATCH', 'The id in the request body does not match the record in the address.');
  }
  return { body, id };
}

// PATCH /api/patients/:id: a shallow merge of the checked fields; the id and
// the patient number stay.
async function updatePatient(ctx) {
  const { body, id } = await checkedChange(ctx);
  const { store } = ctx.app;
  return store.transaction(() => {
    const existing = store.get('patients', '', id);
    if (!existing) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
    const siteId = keptSite(ctx.sites, existing, body);
    const changes = Object.fromEntries(Object.entries(body).filter(([k]) => !FIXED.has(k)));
    const merged = { ...existing, ...changes, id, siteId, createdAt: existing.createdAt, updatedAt: now() };
    store.update('patients', '', merged);
    noteWrite(store, 'patients', merged);
    return { status: 200, body: merged };
  });
}

// PUT /api/patients/:id: the record replaced by the checked body (names never
// blank when given); the patient number, site and creation time stay. It never
// creates: a patient is registered (POST), which gives the number and the site.
async function replacePatient(ctx) {
  const { body, id } = await checkedChange(ctx);
  const { store } = ctx.app;
  return store.transaction(() => {
    const existing = store.get('patients', '', id);
    if (!existing) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
    const siteId = keptSite(ctx.sites, existing, body);
    const at = now();
    const kept = Object.fromEntries([...FIXED].filter((k) => k in existing).map((k) => [k, existing[k]]));
    const record = { ...Object.fromEntries(Object.entries(body).filter(([k]) => !FIXED.has(k))), id, siteId, ...kept,
      createdAt: existing.createdAt, updatedAt: at };
    store.update('patients', '', record);
    noteWrite(store, 'patients', record);
    return { status: 200, body: record };
  });
}

// GET /api/admin/patient-counts-by-site
function countsBySite(ctx) {
  const db = ctx.app.store.db;
  const sites = ctx.app.store.list('sites').filter((s) => inScope(ctx.sites, s.id));
  const count = db.prepare(`SELECT COUNT(*) AS n FROM records WHERE collection = 'patients' AND parent_id = '' AND ${SITE} = ?`);
  return {
    status: 200,
    body: { sites: sites.map((s) => ({ siteId: s.id, siteCode: s.code, siteName: s.name, count: count.get(s.id).n })) },
  };
}

// GET /api/admin/patient-registration-trends?months=12: one point per month,
// oldest first, with the count of each site's registrations under its code.
// One grouped count over the months asked for, read from the month index.
function registrationTrends(ctx) {
  const months = Math.min(Math.max(Number(ctx.url.searchParams.get('months')) || 12, 1), 36);
  const sites = ctx.app.store.list('sites').filter((s) => inScope(ctx.sites, s.id));
  const today = new Date();
  const monthOf = (i) => new Date(Date.UTC(today.getUTCFullYear(), today.getUTCMonth() - i, 1)).toISOString().slice(0, 7);
  const counts = new Map();
  const rows = ctx.app.store.db.prepare(
    `SELECT substr(data ->> '$.createdAt', 1, 7) AS month, ${SITE} AS site, COUNT(*) AS n FROM records
      WHERE collection = 'patients' AND parent_id = '' AND substr(data ->> '$.createdAt', 1, 7) BETWEEN ? AND ?
      GROUP BY 1, 2`,
  ).all(monthOf(months - 1), monthOf(0));
  for (const row of rows) counts.set(`${row.month}|${row.site}`, row.n);
  const data = [];
  for (let i = months - 1; i >= 0; i--) {
    const month = monthOf(i);
    const point = { month };
    for (const s of sites) point[s.code] = counts.get(`${month}|${s.id}`) ?? 0;
    data.push(point);
  }
  return { status: 200, body: { data, sites: sites.map((s) => ({ siteCode: s.code, siteName: s.name })) } };
}

// The data import's update of a patient it matched: the given fields (non-empty, checked as the
// register checks them) over the stored ones; the id, codes and site stay. Inside the caller's
// transaction. Answers the record.
function updateImportedPatient(store, id, changes) {
  checkPatient(changes, { creating: false });
  const existing = store.get('patients', '', String(id));
  if (!existing) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
  const kept = Object.fromEntries(Object.entries(changes).filter(([k]) => !FIXED.has(k) && k !== 'id' && k !== 'siteId'));
  const merged = { ...existing, ...kept, updatedAt: now() };
  store.update('patients', '', merged);
  noteWrite(store, 'patients', merged);
  return merged;
}

module.exports = { searchPatients, registerPatient, updatePatient, replacePatient, addPatient, countsBySite, registrationTrends, updateImportedPatient };
