'use strict';
// The register's search, registration and its administrators' counts.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now, siteIn, SITE } = require('../../store.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const checks = require('../../fields.cjs');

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
  // A short text is tested against every patient's line: then the matches are listed once and
  // counted here, rather than tested once for the count and again for the page.
  let readEveryLine = false;
  if (text) {
    // The trigram index finds a part of three letters or more; a shorter part is looked for in a
    // plain copy of the texts, which is still far smaller than the records.
    if ([...text].length >= 3) {
      where.push('seq IN (SELECT rowid FROM patient_text WHERE patient_text MATCH ?)');
      args.push(`"${text.replaceAll('"', '""')}"`);
    } else {
      // All the texts, a line each, in one column of a table of their own: a query of one line
      // matches within one of them, and one test a patient is cheaper than seven. SQLite's LIKE
      // already ignores the case of ASCII letters; other letters go through fold.
      const like = `%${text.toLowerCase().replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
      const folded = /^[\x20-\x7e]*$/.test(text) ? (c) => c : (c) => `fold(${c})`;
      if (/[\r\n]/.test(text)) {
        const columns = ['first', 'last', 'other', 'code', 'phone', 'card', 'whole'];
        where.push(`seq IN (SELECT rowid FROM patient_text WHERE ${columns.map((c) => `${folded(c)} LIKE ? ESCAPE '\\'`).join(' OR ')})`);
        for (let i = 0; i < columns.length; i++) args.push(like);
      } else {
        where.push(`seq IN (SELECT seq FROM patient_lines WHERE ${folded('every')} LIKE ? ESCAPE '\\')`);
        args.push(like);
      }
      readEveryLine = true;
    }
  }
  const sites = scopeIds(ctx.sites);
  if (sites) {
    const clause = siteIn(sites);
    where.push(clause.sql);
    args.push(...clause.params);
  }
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
  const clause = where.join(' AND ');
  if (readEveryLine) {
    const places = db.prepare(`SELECT seq FROM records WHERE ${clause} ORDER BY seq DESC`).pluck().all(...args);
    const page = places.slice(offset, offset + limit);
    const patients = db.prepare('SELECT data FROM records WHERE seq IN (SELECT value FROM json_each(?)) ORDER BY seq DESC')
      .pluck().all(JSON.stringify(page)).map((data) => JSON.parse(data));
    return { status: 200, body: { patients, total: places.length } };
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
    const changes = Object.fromEntries(Object.entries(body).filter(([k]) => !FIXED.has(k)));
    const merged = { ...existing, ...changes, id, createdAt: existing.createdAt, updatedAt: now() };
    return { status: 200, body: store.update('patients', '', merged) };
  });
}

// PUT /api/patients/:id: the record replaced by the checked body (names never
// blank when given); the patient number and creation time stay. An unknown id
// is created as the generic store does.
async function replacePatient(ctx) {
  const { body, id } = await checkedChange(ctx);
  const { store } = ctx.app;
  return store.transaction(() => {
    const existing = store.get('patients', '', id);
    const at = now();
    const kept = existing ? Object.fromEntries([...FIXED].filter((k) => k in existing).map((k) => [k, existing[k]])) : {};
    const record = { ...Object.fromEntries(Object.entries(body).filter(([k]) => !FIXED.has(k))), id, ...kept,
      createdAt: existing?.createdAt ?? at, updatedAt: at };
    if (existing) return { status: 200, body: store.update('patients', '', record) };
    return { status: 201, body: store.insert('patients', '', record) };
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

module.exports = { searchPatients, registerPatient, updatePatient, replacePatient, addPatient, countsBySite, registrationTrends };
