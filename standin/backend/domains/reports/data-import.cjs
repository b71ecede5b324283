'use strict';
// The data import: a type's CSV template, a dry run that judges every row of a file (new, an
// update of a record already there, already there, or invalid with its reason), and the commit
// of a batch of rows in one transaction. Every record is written through its owner's api.cjs:
// patients through the register, visits and their findings through the visits, drugs and
// consumables (with opening stock at a site) through the pharmacy, diseases into the catalogue
// the visit's diagnosis search reads. A repeated batch (same request key) gets the key store's
// kept reply and writes nothing.

const { HttpError, readJsonObject } = require('../../http.cjs');
const trail = require('../audit/api.cjs');
const patients = require('../patients/api.cjs');
const visits = require('../visits/api.cjs');
const cds = require('../cds/api.cjs');
const pharmacy = require('../pharmacy/api.cjs');
const { DATA_TOOL_ROLES } = require('./data-browser.cjs');
const { csvFile } = require('./csv.cjs');

const NEEDS = { roles: DATA_TOOL_ROLES };
const PREVIEW_MAX = 2000;
const BATCH_MAX = 1000;
const CELL_MAX = 4000;

// The types whose records belong to a site, as the desktop program's type list says
// (assets/data_import_types.json; the node tests hold the two together).
const SITE_REQUIRED = new Set(['PATIENTS', 'PATIENT_VISITS', 'OPD_CLINICAL_FINDINGS', 'IPD_CLINICAL_FINDINGS']);

// Each type's template columns; the first named column of a list is the one the template shows,
// the others are accepted spellings.
const PATIENT_CODE = ['Patient Code', 'Patient No', 'Patient Number', 'PatientCode', 'PatientNo', 'MRN', 'Code'];
const COLUMNS = {
  PATIENTS: [PATIENT_CODE, ['First Name'], ['Last Name'], ['Sex', 'Gender'], ['Date of Birth', 'DOB'], ['Phone', 'Phone Number'],
    ['National ID', 'NIN'], ['Address']],
  PATIENT_VISITS: [PATIENT_CODE, ['Visit Date'], ['Visit Type'], ['Clinical Notes', 'Notes']],
  OPD_CLINICAL_FINDINGS: [PATIENT_CODE, ['Visit Date'], ['Diagnosis'], ['ICD Code'], ['Findings', 'Notes']],
  IPD_CLINICAL_FINDINGS: [PATIENT_CODE, ['Visit Date'], ['Diagnosis'], ['ICD Code'], ['Findings', 'Notes']],
  DRUGS: [['Name', 'Drug Name'], ['SKU'], ['Unit'], ['Cost Price'], ['Selling Price'], ['Opening Stock'], ['Batch No'], ['Expiry Date']],
  CONSUMABLES: [['Name', 'Item Name'], ['SKU'], ['Unit'], ['Cost Price'], ['Selling Price'], ['Opening Stock'], ['Batch No'], ['Expiry Date']],
  DISEASES: [['Disease Code'], ['Disease Name'], ['ICD Code'], ['Category']],
};

const bad = (field, message) => new HttpError(400, 'BAD_FIELD', message, { field });
const low = (v) => String(v ?? '').trim().toLowerCase();
const DATE = /^\d{4}-\d{2}-\d{2}$/;
const validDate = (t) => DATE.test(t) && !Number.isNaN(Date.parse(`${t}T00:00:00Z`)) && new Date(`${t}T00:00:00Z`).toISOString().startsWith(t);

// ---- The request ------------------------------------------------------------------------------

// The checked request: {type, rows, siteId, updateExisting}. The rows are objects of texts.
function requestOf(ctx, body, maxRows) {
  const type = typeof body.type === 'string' ? body.type.trim() : '';
  if (!type) throw bad('type', 'The import type is missing.');
  if (!COLUMNS[type]) throw bad('type', `The import type "${type}" is not one the import takes.`);
  if (!Array.isArray(body.rows)) throw bad('rows', 'The rows are missing.');
  if (body.rows.length > maxRows) throw bad('rows', `At most ${maxRows.toLocaleString('en-US')} rows are taken at once.`);
  body.rows.forEach((row, i) => {
    if (row === null || typeof row !== 'object' || Array.isArray(row)) throw bad('rows', `Row ${i + 1} must be a set of named values.`);
    for (const v of Object.values(row)) {
      if (typeof v !== 'string') throw bad('rows', `Row ${i + 1} holds a value that is not text.`);
      if (v.length > CELL_MAX) throw bad('rows', `Row ${i + 1} holds a cell longer than ${CELL_MAX.toLocaleString('en-US')} characters.`);
    }
  });
  // The organisation counts for the platform's super administrator alone, who must name one.
  if (ctx.session.user.role === 'PLATFORM_SUPER_ADMIN') {
    const orgId = typeof body.orgId === 'string' ? body.orgId.trim() : '';
    if (!orgId) throw bad('orgId', 'Choose the organisation to import into.');
    if (ctx.app.store.listAll('organizations').length && !ctx.app.store.get('organizations', '', orgId)) {
      throw bad('orgId', 'The organisation is not known.');
    }
  }
  const siteId = typeof body.siteId === 'string' && body.siteId.trim() ? body.siteId.trim() : null;
  if (siteId && !ctx.app.store.get('sites', '', siteId)) throw bad('siteId', 'The site is not known.');
  if (!siteId && SITE_REQUIRED.has(type)) throw bad('siteId', 'This import type needs a target site.');
  return { type, rows: body.rows, siteId, updateExisting: body.updateExisting === true };
}

// The row's value under the first of `names` it has (headers compared trimmed, in any case).
function cellOf(row, names) {
  const keys = Object.keys(row);
  for (const name of names) {
    const key = keys.find((k) => low(k) === low(name));
    if (key !== undefined && String(row[key]).trim() !== '') return String(row[key]).trim();
  }
  return '';
}

// A number cell: null when empty, NaN when it is not a plain decimal of 0 or more.
function amountOf(text) {
  if (text === '') return null;
  const t = text.replaceAll(',', '');
  return /^\d{1,12}(\.\d{1,2})?$/.test(t) ? Number(t) : NaN;
}

// ---- Judging the rows ---------------------------------------------------------------------------

// A row's verdict: {status, displayName, reason, apply}; `apply(store)` writes it (NEW, UPDATE).
const verdict = (status, displayName, reason, apply = null, extra = {}) => ({ status, displayName, reason, apply, ...extra });

function patientsJudge(ctx, req) {
  const { store } = ctx.app;
  const atSite = store.query('patients', '', { filters: [{ names: ['siteId'], values: [req.siteId] }] });
  const byCode = new Map();
  const byNin = new Map();
  for (const p of atSite) {
    for (const code of [p.patientCode, p.importedCode]) if (code) byCode.set(low(code), p);
    if (p.nationalId) byNin.set(low(p.nationalId), p);
  }
  const seen = new Map();
  return (row, n) => {
    const code = cellOf(row, PATIENT_CODE);
    const first = cellOf(row, ['First Name']);
    const last = cellOf(row, ['Last Name']);
    const name = `${first} ${last}`.trim() || code;
    if (code && seen.has(low(code))) return verdict('EXISTS', name, `Repeats the patient of row ${seen.get(low(code))} in this file.`, null, { repeat: true });
    if (code) seen.set(low(code), n);
    const nin = cellOf(row, ['National ID', 'NIN']);
    const dob = cellOf(row, ['Date of Birth', 'DOB']);
    if (dob && !validDate(dob)) return verdict('INVALID', name, 'Date of Birth must be a date written YYYY-MM-DD.');
    const fields = {
      firstName: first, lastName: last, sex: cellOf(row, ['Sex', 'Gender']).toUpperCase(), dob, phone: cellOf(row, ['Phone', 'Phone Number']),
      nationalId: nin, address: cellOf(row, ['Address']),
    };
    const given = Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== ''));
    const existing = (code && byCode.get(low(code))) || (nin && byNin.get(low(nin))) || null;
    if (existing) {
      const label = `${existing.firstName ?? ''} ${existing.lastName ?? ''}`.trim() || name;
      if (!req.updateExisting) return verdict('EXISTS', label, `Already registered as ${existing.patientCode}.`);
      return verdict('UPDATE', label, `Updates ${existing.patientCode}; empty cells keep what is stored.`,
        (s) => patients.updateImportedPatient(s, existing.id, given));
    }
    if (!first) return verdict('INVALID', name, 'First Name is missing.');
    if (!last) return verdict('INVALID', name, 'Last Name is missing.');
    return verdict('NEW', name, 'A new patient at the site.', () => {
      const record = patients.addPatient(ctx, { ...given, ...(code ? { importedCode: code } : {}) }, req.siteId);
      if (code) byCode.set(low(code), record);
      if (nin) byNin.set(low(nin), record);
    });
  };
}

// The patient and visit a row names at the site: {patient, visit, date} or {reason}.
function visitFinder(ctx, req) {
  const { store } = ctx.app;
  const byCode = new Map();
  for (const p of store.query('patients', '', { filters: [{ names: ['siteId'], values: [req.siteId] }] })) {
    for (const code of [p.patientCode, p.importedCode]) if (code) byCode.set(low(code), p);
  }
  const visitsOf = new Map();
  for (const v of visits.visitsOfSite(store, req.siteId)) {
    const key = `${v.patientId}|${v.visitDate ?? String(v.createdAt ?? '').slice(0, 10)}`;
    if (!visitsOf.has(key)) visitsOf.set(key, v);
  }
  return {
    find(row) {
      const code = cellOf(row, PATIENT_CODE);
      if (!code) return { reason: 'Patient Code is missing.' };
      const patient = byCode.get(low(code));
      if (!patient) return { reason: `No patient with the code ${code} at this site.` };
      const date = cellOf(row, ['Visit Date']);
      if (!validDate(date)) return { patient, reason: 'Visit Date must be a date written YYYY-MM-DD.' };
      return { patient, date, visit: visitsOf.get(`${patient.id}|${date}`) ?? null };
    },
    remember(visit) {
      visitsOf.set(`${visit.patientId}|${visit.visitDate}`, visit);
    },
  };
}

const nameOf = (p) => `${p.firstName ?? ''} ${p.lastName ?? ''}`.trim();

function visitsJudge(ctx, req) {
  const finder = visitFinder(ctx, req);
  return (row) => {
    const { patient, date, visit, reason } = finder.find(row);
    const name = patient ? nameOf(patient) : cellOf(row, PATIENT_CODE);
    if (reason) return verdict('INVALID', name, reason);
    const notes = cellOf(row, ['Clinical Notes', 'Notes']);
    if (visit) {
      if (req.updateExisting && notes && !visit.clinicalNotes) {
        return verdict('UPDATE', name, `The visit of ${date} gets its clinical notes.`, (s) => visits.addImportedNotes(s, visit.id, notes));
      }
      return verdict('EXISTS', name, `A visit of ${date} is already recorded.`);
    }
    return verdict('NEW', name, `A visit of ${date}.`, () => {
      const made = visits.addImportedVisit(ctx, {
        patientId: patient.id, siteId: req.siteId, visitDate: date, visitType: cellOf(row, ['Visit Type']) || 'OPD',
        ...(notes ? { clinicalNotes: notes } : {}),
      });
      finder.remember(made);
    });
  };
}

function findingsJudge(ctx, req, tally) {
  const { store } = ctx.app;
  const finder = visitFinder(ctx, req);
  const catalogue = new Set(cds.catalogueEntries(store).flatMap((d) => [low(d.icdCode), low(d.diseaseCode)]).filter(Boolean));
  const done = new Set();
  return (row) => {
    const { patient, date, visit, reason } = finder.find(row);
    const name = patient ? nameOf(patient) : cellOf(row, PATIENT_CODE);
    if (reason) return verdict('INVALID', name, reason);
    if (!visit) {
      tally.unmatchedVisits += 1;
      return verdict('INVALID', name, `No visit of ${date} for this patient at the site.`);
    }
    tally.visitsFound += 1;
    const diagnosis = cellOf(row, ['Diagnosis']);
    const icd = cellOf(row, ['ICD Code']);
    if (!diagnosis && !icd) return verdict('INVALID', name, 'Diagnosis and ICD Code are both missing.');
    if (icd && catalogue.has(low(icd))) tally.itemsFound += 1;
    else tally.unmatchedItems += 1;
    if (done.has(visit.id)) {
      tally.dupSkipped += 1;
      return verdict('EXISTS', name, `The visit of ${date} already has findings earlier in this file.`);
    }
    done.add(visit.id);
    const findings = { icdCode: icd, description: diagnosis || icd, notes: cellOf(row, ['Findings', 'Notes']), findingsType: req.type };
    if (visits.importedFindingsOf(store, visit.id).length) {
      tally.alreadyImported += 1;
      if (!req.updateExisting) {
        tally.dupSkipped += 1;
        return verdict('EXISTS', name, `The visit of ${date} already has imported findings.`);
      }
      return verdict('UPDATE', name, `The findings of the visit of ${date} are replaced.`, (s) => visits.replaceImportedFindings(s, visit.id, findings));
    }
    return verdict('NEW', name, `Findings for the visit of ${date}.`, (s) => visits.replaceImportedFindings(s, visit.id, findings));
  };
}

function itemsJudge(ctx, req) {
  const { store } = ctx.app;
  const itemType = req.type === 'DRUGS' ? 'DRUG' : 'CONSUMABLE';
  const bySku = new Map();
  const byName = new Map();
  for (const item of pharmacy.catalogueItems(store)) {
    if (item.sku) bySku.set(low(item.sku), item);
    if (item.name) byName.set(low(item.name), item);
  }
  return (row) => {
    const name = cellOf(row, ['Name', 'Drug Name', 'Item Name']);
    const sku = cellOf(row, ['SKU']);
    if (!name) return verdict('INVALID', sku, 'Name is missing.');
    const cost = amountOf(cellOf(row, ['Cost Price']));
    const price = amountOf(cellOf(row, ['Selling Price']));
    const stock = amountOf(cellOf(row, ['Opening Stock']));
    if (Number.isNaN(cost)) return verdict('INVALID', name, 'Cost Price must be an amount of 0 or more.');
    if (Number.isNaN(price)) return verdict('INVALID', name, 'Selling Price must be an amount of 0 or more.');
    if (Number.isNaN(stock) || (stock !== null && !Number.isInteger(stock))) return verdict('INVALID', name, 'Opening Stock must be a whole number.');
    const expiry = cellOf(row, ['Expiry Date']);
    if (expiry && !validDate(expiry)) return verdict('INVALID', name, 'Expiry Date must be a date written YYYY-MM-DD.');
    const batch = (itemId) => (stock && req.siteId
      ? pharmacy.addOpeningStock(store, { itemId, siteId: req.siteId, qtyOnHand: stock, batchNo: cellOf(row, ['Batch No']) || 'OPENING', expiryDate: expiry || null })
      : null);
    const existing = (sku && bySku.get(low(sku))) || byName.get(low(name)) || null;
    if (existing) {
      if (stock && req.siteId) return verdict('UPDATE', existing.name, `Opening stock of ${stock} added at the site.`, () => batch(existing.id));
      return verdict('EXISTS', existing.name, 'Already in the catalogue.');
    }
    return verdict('NEW', name, stock && req.siteId ? `A new item with opening stock of ${stock}.` : 'A new catalogue item.', () => {
      const item = pharmacy.addCatalogueItem(store, {
        name, ...(sku ? { sku } : {}), unit: cellOf(row, ['Unit']) || 'unit', itemType, siteId: req.siteId,
        ...(cost !== null ? { costPrice: cost } : {}), ...(price !== null ? { sellingPrice: price } : {}),
      });
      if (sku) bySku.set(low(sku), item);
      byName.set(low(name), item);
      batch(item.id);
    });
  };
}

function diseasesJudge(ctx) {
  const { store } = ctx.app;
  const known = new Map();
  for (const d of cds.catalogueEntries(store)) {
    for (const code of [d.diseaseCode, d.icdCode]) if (code) known.set(low(code), d);
  }
  return (row) => {
    const code = cellOf(row, ['Disease Code']);
    const name = cellOf(row, ['Disease Name']);
    const icd = cellOf(row, ['ICD Code']);
    if (!name) return verdict('INVALID', code || icd, 'Disease Name is missing.');
    if (!code && !icd) return verdict('INVALID', name, 'Disease Code and ICD Code are both missing.');
    const existing = (code && known.get(low(code))) || (icd && known.get(low(icd))) || null;
    if (existing) return verdict('EXISTS', name, `Already in the catalogue as ${existing.diseaseCode || existing.icdCode}.`);
    return verdict('NEW', name, 'A new catalogue entry, shared by every site.', () => {
      const d = cds.addCatalogueDisease(store, { diseaseCode: code || null, icdCode: icd || null, name, description: name, category: cellOf(row, ['Category']) });
      for (const c of [code, icd]) if (c) known.set(low(c), d);
    });
  };
}

function judgeOf(ctx, req, tally) {
  switch (req.type) {
    case 'PATIENTS': return patientsJudge(ctx, req);
    case 'PATIENT_VISITS': return visitsJudge(ctx, req);
    case 'OPD_CLINICAL_FINDINGS':
    case 'IPD_CLINICAL_FINDINGS': return findingsJudge(ctx, req, tally);
    case 'DRUGS':
    case 'CONSUMABLES': return itemsJudge(ctx, req);
    default: return diseasesJudge(ctx);
  }
}

const FINDINGS = new Set(['OPD_CLINICAL_FINDINGS', 'IPD_CLINICAL_FINDINGS']);
const newTally = () => ({ visitsFound: 0, itemsFound: 0, alreadyImported: 0, unmatchedVisits: 0, unmatchedItems: 0, dupSkipped: 0 });

// ---- Routes ---------------------------------------------------------------------------------------

// GET /api/admin/data-import/template?type=
function template(ctx) {
  const type = (ctx.url.searchParams.get('type') ?? '').trim();
  if (!COLUMNS[type]) throw new HttpError(400, 'BAD_QUERY', type ? `The import type "${type}" is not one the import takes.` : 'type is missing.', { field: 'type' });
  return { status: 200, body: csvFile(`template_${type.toLowerCase()}.csv`, COLUMNS[type].map((names) => names[0]), []) };
}

// POST /api/admin/data-import/preview: every row judged as the commit would judge it, nothing
// written (so no trail entry either).
async function preview(ctx) {
  const req = requestOf(ctx, await readJsonObject(ctx.req), PREVIEW_MAX);
  const tally = newTally();
  const judge = judgeOf(ctx, req, tally);
  const counts = { total: req.rows.length, new: 0, updates: 0, exists: 0, invalid: 0 };
  const KEY = { NEW: 'new', UPDATE: 'updates', EXISTS: 'exists', INVALID: 'invalid' };
  let repeats = 0;
  const rows = req.rows.map((data, i) => {
    const v = judge(data, i + 1);
    counts[KEY[v.status]] += 1;
    if (v.repeat) repeats += 1;
    return { rowNumber: i + 1, status: v.status, displayName: v.displayName, ...(v.reason ? { reason: v.reason } : {}), data };
  });
  const body = { rows, counts, truncated: false };
  if (req.type === 'PATIENTS') Object.assign(body, { patientOriginalCount: req.rows.length, patientDedupedCount: req.rows.length - repeats });
  if (FINDINGS.has(req.type)) Object.assign(body, { dvVisitsFound: tally.visitsFound, dvItemsFound: tally.itemsFound, dvAlreadyImported: tally.alreadyImported });
  return { status: 200, body };
}

// A test-only fault: STANDIN_IMPORT_FAULT="fail:<n>" makes the n-th commit since the start fail
// once with 503 and write nothing; "drop:<n>" makes it write and then lose its reply.
function faultOf(app) {
  const m = /^(fail|drop):(\d+)$/.exec((process.env.STANDIN_IMPORT_FAULT ?? '').trim());
  app.importCommits = (app.importCommits ?? 0) + 1;
  return m && Number(m[2]) === app.importCommits ? m[1] : null;
}

// POST /api/admin/data-import/commit: one batch, written in one transaction.
async function commit(ctx) {
  const req = requestOf(ctx, await readJsonObject(ctx.req), BATCH_MAX);
  const fault = faultOf(ctx.app);
  if (fault === 'fail') throw new HttpError(503, 'IMPORT_FAULT', 'The import could not be written just now.');
  const { store } = ctx.app;
  const reply = store.transaction(() => {
    const tally = newTally();
    const judge = judgeOf(ctx, req, tally);
    let inserted = 0;
    let updated = 0;
    let skipped = 0;
    req.rows.forEach((row, i) => {
      const v = judge(row, i + 1);
      if (v.apply) v.apply(store);
      if (v.status === 'NEW') inserted += 1;
      else if (v.status === 'UPDATE') updated += 1;
      else skipped += 1;
    });
    const counts = {
      insertedCount: inserted, updatedCount: updated, skippedCount: skipped,
      ...(FINDINGS.has(req.type) ? { dvUnmatchedVisits: tally.unmatchedVisits, dvUnmatchedItems: tally.unmatchedItems, dvDupSkipped: tally.dupSkipped } : {}),
    };
    // One trail entry per batch, with its counts rather than its thousand rows.
    trail.record(store, {
      action: 'CREATED', entity: 'data-import', session: ctx.session, siteId: req.siteId ?? '', ip: trail.ipOf(ctx),
      after: { type: req.type, rows: req.rows.length, ...counts }, meta: { method: 'POST', path: '/api/admin/data-import/commit' },
    });
    return counts;
  });
  if (fault === 'drop') {
    // Written and kept under its key; the answer never arrives.
    ctx.res.writeHead = () => ctx.res;
    ctx.res.end = () => ctx.res.socket?.destroy();
  }
  return { status: 200, body: reply };
}

// A preview of 2,000 rows or a batch of 1,000, each of a few dozen cells.
const FIELDS = { type: 'text', rows: { kind: 'list', max: PREVIEW_MAX }, orgId: 'id', siteId: 'id', updateExisting: 'flag' };

const routes = [
  { method: 'GET', path: '/api/admin/data-import/template', needs: NEEDS, handler: template },
  { method: 'POST', path: '/api/admin/data-import/preview', needs: NEEDS, fields: FIELDS, handler: preview, bodyLimit: 48 * 1024 * 1024, trail: false },
  { method: 'POST', path: '/api/admin/data-import/commit', needs: NEEDS, fields: { ...FIELDS, rows: { kind: 'list', max: BATCH_MAX } }, handler: commit, bodyLimit: 24 * 1024 * 1024 },
];

module.exports = { routes, COLUMNS, SITE_REQUIRED };
