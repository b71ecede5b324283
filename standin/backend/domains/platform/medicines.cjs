'use strict';
// The network's medicines catalogue, kept by the platform's staff: one record per product (its
// code, names, strength, formulation, pack size and legal classification), suspended and
// reinstated with a reason, recalled and cleared, each change written to the medicine's history;
// the catalogue imported from a CSV file (a dry run first, then the same file saved); and the
// product images pharmacies submit, approved or rejected while pending.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { readForm } = require('../../multipart.cjs');
const { PLATFORM_ROLES } = require('./api.cjs');

const MEDICINES = 'platform-medicines';
const IMAGES = 'platform-medicine-images';
const CLASSIFICATIONS = ['OTC', 'PHARMACY_ONLY', 'PRESCRIPTION_ONLY', 'CONTROLLED'];
const IMAGE_STATUSES = ['PENDING', 'APPROVED', 'REJECTED'];
// The medicine's text fields, as the catalogue and the import's columns name them.
const TEXTS = [
  ['medicineCode', 'medicine_code', 'The code', 40], ['genericName', 'generic_name', 'The generic name', 200],
  ['brandName', 'brand_name', 'The brand name', 200], ['strength', 'strength', 'The strength', 100],
  ['formulation', 'formulation', 'The formulation', 100], ['packSize', 'pack_size', 'The pack size', 60],
];
const IMPORT_LIMIT = 5 * 1024 * 1024;
const CLASSIFICATION_MESSAGE = `Choose the classification: ${CLASSIFICATIONS.join(', ')}.`;

const actor = (ctx) => ({ id: ctx.session.user.id, name: ctx.session.user.fullName ?? null });
const entry = (ctx, action, at, extra = {}) => ({ at, action, byId: actor(ctx).id, byName: actor(ctx).name, ...extra });

// A medicine as the catalogue lists it (no history). `form`, `category`, `status` and `recalled`
// are the keys the console's list has always shown.
function medicineRow(m) {
  const active = m.active !== false;
  return {
    id: m.id, medicineCode: m.medicineCode, genericName: m.genericName, strength: m.strength ?? '', formulation: m.formulation ?? '',
    classification: m.classification, status: active ? 'ACTIVE' : 'SUSPENDED', brandName: m.brandName ?? null, packSize: m.packSize ?? '',
    active, statusReason: m.statusReason ?? null, recalled: Boolean(m.recalledAt), recalledAt: m.recalledAt ?? null,
    recallReason: m.recallReason ?? null, form: m.formulation ?? '', category: m.classification, updatedAt: m.updatedAt ?? null,
  };
}

const codeKey = (code) => String(code ?? '').trim().toUpperCase();
function byCode(store, code, exceptId = null) {
  const key = codeKey(code);
  return store.list(MEDICINES).find((m) => codeKey(m.medicineCode) === key && m.id !== exceptId) ?? null;
}

function medicineOf(ctx) {
  const m = ctx.app.store.get(MEDICINES, '', ctx.params.id);
  if (!m) throw notFound();
  return m;
}

// The medicine's fields from a body (all of them for a new one; those sent for an edit).
function medicineFields(body, { creating }) {
  const out = {};
  for (const [key, , label, max] of TEXTS) {
    if (!creating && body[key] === undefined) continue;
    const required = key === 'medicineCode' || key === 'genericName';
    const value = fields.text(body, key, label, { required, max });
    out[key] = key === 'brandName' ? (value || null) : (value ?? '');
  }
  if (creating || body.classification !== undefined) {
    if (!CLASSIFICATIONS.includes(body.classification)) {
      throw new HttpError(400, body.classification ? 'BAD_FIELD' : 'MISSING_FIELD', CLASSIFICATION_MESSAGE, { field: 'classification' });
    }
    out.classification = body.classification;
  }
  return out;
}

const duplicate = (code) => new HttpError(409, 'CODE_TAKEN', `Another medicine already has the code ${code}.`, { field: 'medicineCode' });

// GET /api/network/pharmacy/medicines: {data}, by generic name.
function listMedicines(ctx) {
  const rows = ctx.app.store.list(MEDICINES).map(medicineRow)
    .sort((a, b) => a.genericName.localeCompare(b.genericName) || a.medicineCode.localeCompare(b.medicineCode));
  return { status: 200, body: { data: rows } };
}

// POST /api/network/pharmacy/medicines: 201 the new medicine.
async function createMedicine(ctx) {
  const body = await readJsonObject(ctx.req);
  const given = medicineFields(body, { creating: true });
  const { store } = ctx.app;
  if (byCode(store, given.medicineCode)) throw duplicate(given.medicineCode);
  const at = now();
  const record = { id: newId(), ...given, active: true, statusReason: null, recalledAt: null, recallReason: null,
    history: [entry(ctx, 'CREATED', at)], createdAt: at, updatedAt: at };
  store.insert(MEDICINES, '', record);
  return { status: 201, body: medicineRow(record) };
}

// PATCH /api/network/pharmacy/medicines/:id: an edit of its fields, and/or `active` with
// `statusReason` (a reason is needed to suspend).
async function patchMedicine(ctx) {
  const body = await readJsonObject(ctx.req);
  const given = medicineFields(body, { creating: false });
  const active = body.active === undefined || body.active === null ? null : fields.flag(body, 'active', 'Active');
  const reason = fields.text(body, 'statusReason', 'The reason', { multiline: true, max: 2000 });
  const { store } = ctx.app;
  const m = medicineOf(ctx);
  if (given.medicineCode !== undefined && byCode(store, given.medicineCode, m.id)) throw duplicate(given.medicineCode);
  const at = now();
  const history = [...(m.history ?? [])];
  const changed = Object.keys(given).filter((k) => (given[k] ?? null) !== (m[k] ?? null));
  if (changed.length) history.push(entry(ctx, 'EDITED', at, { changes: Object.fromEntries(changed.map((k) => [k, { from: m[k] ?? null, to: given[k] ?? null }])) }));
  let status = {};
  if (active === false) {
    if (m.active === false) throw new HttpError(409, 'ALREADY_SUSPENDED', 'This medicine is already suspended.');
    if (!reason) throw new HttpError(400, 'MISSING_FIELD', 'Give the reason for suspending the medicine.', { field: 'statusReason' });
    status = { active: false, statusReason: reason };
    history.push(entry(ctx, 'SUSPENDED', at, { reason }));
  } else if (active === true) {
    if (m.active !== false) throw new HttpError(409, 'NOT_SUSPENDED', 'This medicine is not suspended.');
    status = { active: true, statusReason: reason || null };
    history.push(entry(ctx, 'REINSTATED', at, reason ? { reason } : {}));
  }
  const next = { ...m, ...given, ...status, history, updatedAt: at };
  store.update(MEDICINES, '', next);
  return { status: 200, body: medicineRow(next) };
}

// POST /api/network/pharmacy/medicines/:id/recall {reason} recalls; {recalled: false} clears it.
async function recall(ctx) {
  const body = await readJsonObject(ctx.req);
  const clearing = body.recalled === false;
  const reason = fields.text(body, 'reason', 'The recall reason', { multiline: true, max: 2000 });
  const { store } = ctx.app;
  const m = medicineOf(ctx);
  const at = now();
  let next;
  if (clearing) {
    if (!m.recalledAt) throw new HttpError(409, 'NOT_RECALLED', 'This medicine is not recalled.');
    next = { ...m, recalledAt: null, recallReason: null, history: [...(m.history ?? []), entry(ctx, 'RECALL_CLEARED', at)], updatedAt: at };
  } else {
    if (body.recalled !== undefined && body.recalled !== null && body.recalled !== true) {
      throw new HttpError(400, 'BAD_FIELD', 'Recalled must be true or false.', { field: 'recalled' });
    }
    if (m.recalledAt) throw new HttpError(409, 'ALREADY_RECALLED', 'This medicine is already recalled.');
    if (!reason) throw new HttpError(400, 'MISSING_FIELD', 'Give the recall reason.', { field: 'reason' });
    next = { ...m, recalledAt: at, recallReason: reason, history: [...(m.history ?? []), entry(ctx, 'RECALLED', at, { reason })], updatedAt: at };
  }
  store.update(MEDICINES, '', next);
  return { status: 200, body: medicineRow(next) };
}

// GET /api/network/pharmacy/medicines/:id/history: {medicine, history} oldest first.
function history(ctx) {
  const m = medicineOf(ctx);
  return { status: 200, body: { medicine: { id: m.id, medicineCode: m.medicineCode, genericName: m.genericName }, history: m.history ?? [] } };
}

// ---- Import ----

// The rows of a CSV text (RFC 4180: quoted fields may hold commas, quotes doubled, line breaks).
function parseCsv(text) {
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { cell += '"'; i++; } else if (c === '"') quoted = false; else cell += c;
    } else if (c === '"' && cell === '') quoted = true;
    else if (c === ',') { row.push(cell); cell = ''; } else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      row.push(cell); rows.push(row); row = []; cell = '';
    } else cell += c;
  }
  if (quoted) throw new HttpError(400, 'BAD_FILE', 'The file ends inside a quoted value.');
  if (cell !== '' || row.length) { row.push(cell); rows.push(row); }
  return rows;
}

const SPREADSHEET = /\.(xlsx|xls|xlsm|ods)$/i;
const looksLikeSpreadsheet = (file) => SPREADSHEET.test(file.fileName ?? '')
  || (file.bytes.length >= 4 && (file.bytes.subarray(0, 4).equals(Buffer.from([0x50, 0x4b, 0x03, 0x04])) || file.bytes.subarray(0, 4).equals(Buffer.from([0xd0, 0xcf, 0x11, 0xe0]))));

// The preview of a file: every data row judged against the catalogue and the rows before it.
function judgeFile(store, file) {
  if (looksLikeSpreadsheet(file)) {
    throw new HttpError(400, 'SPREADSHEET', 'Spreadsheets are not read here: save the sheet as CSV (comma-separated) and import that file.', { field: 'file' });
  }
  const text = file.bytes.toString('utf8').replace(/^\uFEFF/, '');
  if (text.includes('\uFFFD')) throw new HttpError(400, 'BAD_FILE', 'The file is not UTF-8 text.', { field: 'file' });
  const lines = parseCsv(text);
  const header = (lines[0] ?? []).map((h) => h.trim().toLowerCase());
  const missing = ['medicine_code', 'generic_name', 'classification'].filter((c) => !header.includes(c));
  if (missing.length) {
    throw new HttpError(400, 'BAD_FILE', `The first line must name the columns; missing: ${missing.join(', ')}.`, { field: 'file' });
  }
  const col = (cells, name) => (header.includes(name) ? (cells[header.indexOf(name)] ?? '').trim() : '');
  const known = new Map(store.list(MEDICINES).map((m) => [codeKey(m.medicineCode), m]));
  const seen = new Set();
  const result = { rows: 0, created: 0, updated: 0, rejected: 0, accepted: 0, errors: [], valid: [] };
  lines.slice(1).forEach((cells, i) => {
    if (cells.every((c) => c.trim() === '')) return;
    const row = i + 2;
    result.rows += 1;
    const fail = (code, message) => { result.rejected += 1; result.errors.push({ row, code, message }); };
    const values = Object.fromEntries(TEXTS.map(([key, column]) => [key, col(cells, column)]));
    const classification = col(cells, 'classification').toUpperCase();
    if (!values.medicineCode) return fail('MISSING_CODE', 'The medicine code is empty.');
    if (!values.genericName) return fail('MISSING_NAME', 'The generic name is empty.');
    if (!classification) return fail('MISSING_CLASSIFICATION', 'The classification is empty; it is never guessed.');
    if (!CLASSIFICATIONS.includes(classification)) return fail('UNKNOWN_CLASSIFICATION', `"${col(cells, 'classification')}" is not one of ${CLASSIFICATIONS.join(', ')}.`);
    const long = TEXTS.find(([key, , , max]) => values[key].length > max);
    if (long) return fail('TOO_LONG', `${long[2]} is longer than ${long[3]} characters.`);
    if (TEXTS.some(([key]) => /[\u0000-\u001F\u007F]/.test(values[key]))) return fail('BAD_TEXT', 'A value holds characters that cannot be stored.');
    const key = codeKey(values.medicineCode);
    if (seen.has(key)) return fail('DUPLICATE_CODE', `The code ${values.medicineCode} appears earlier in the file.`);
    seen.add(key);
    const existing = known.get(key) ?? null;
    if (existing) result.updated += 1; else result.created += 1;
    result.accepted += 1;
    result.valid.push({ ...values, brandName: values.brandName || null, classification, existing });
  });
  return result;
}

// POST /api/network/pharmacy/medicines/import?commit=false|true (a form with the file `file`):
// {rows, created, updated, rejected, accepted, errors, committed}; with commit=true the valid rows
// are saved in one transaction (rejected rows are not).
async function importCatalogue(ctx) {
  const commitParam = ctx.url.searchParams.get('commit') ?? 'false';
  if (!['true', 'false'].includes(commitParam)) throw new HttpError(400, 'BAD_FIELD', 'commit must be true or false.', { field: 'commit' });
  const form = await readForm(ctx.req, IMPORT_LIMIT);
  const file = form.files.find((f) => f.name === 'file');
  if (!file) throw new HttpError(400, 'MISSING_FIELD', 'Choose the catalogue file to import.', { field: 'file' });
  const { store } = ctx.app;
  const run = () => {
    const judged = judgeFile(store, file);
    if (commitParam === 'true') {
      const at = now();
      for (const { existing, ...values } of judged.valid) {
        if (existing) {
          const changes = Object.fromEntries(Object.keys(values).filter((k) => (values[k] ?? null) !== (existing[k] ?? null))
            .map((k) => [k, { from: existing[k] ?? null, to: values[k] ?? null }]));
          store.update(MEDICINES, '', { ...existing, ...values, history: [...(existing.history ?? []), entry(ctx, 'IMPORTED', at, { file: file.fileName, changes })], updatedAt: at });
        } else {
          store.insert(MEDICINES, '', { id: newId(), ...values, active: true, statusReason: null, recalledAt: null, recallReason: null,
            history: [entry(ctx, 'IMPORTED', at, { file: file.fileName })], createdAt: at, updatedAt: at });
        }
      }
    }
    const { valid, ...preview } = judged;
    return { ...preview, committed: commitParam === 'true' };
  };
  return { status: 200, body: commitParam === 'true' ? store.transaction(run) : run() };
}

// ---- Image submissions ----

const imageRow = (s) => ({
  id: s.id, medicine: s.medicine, submittedBy: s.submittedBy, status: s.status, submittedAt: s.submittedAt, medicineId: s.medicineId ?? null,
  imageName: s.imageName ?? null, decidedAt: s.decidedAt ?? null, decidedByName: s.decidedByName ?? null, reason: s.reason ?? null,
});

// GET /api/network/pharmacy/image-submissions: {data}, newest first.
function listImages(ctx) {
  const rows = ctx.app.store.list(IMAGES).map(imageRow).sort((a, b) => String(b.submittedAt).localeCompare(String(a.submittedAt)));
  return { status: 200, body: { data: rows } };
}

// POST /api/network/pharmacy/image-submissions/:id/decision {approve, reason}: a pending image
// approved (it becomes the medicine's image) or rejected with a reason.
async function decideImage(ctx) {
  const body = await readJsonObject(ctx.req);
  if (typeof body.approve !== 'boolean') throw new HttpError(400, 'MISSING_FIELD', 'Say whether the image is approved.', { field: 'approve' });
  const reason = fields.text(body, 'reason', 'The reason', { multiline: true, max: 2000 });
  if (!body.approve && !reason) throw new HttpError(400, 'MISSING_FIELD', 'Give the reason for rejecting the image.', { field: 'reason' });
  const { store } = ctx.app;
  return store.transaction(() => {
    const s = store.get(IMAGES, '', ctx.params.id);
    if (!s) throw notFound();
    if (String(s.status).toUpperCase() !== 'PENDING') throw new HttpError(409, 'DECIDED', 'This image has already been decided.');
    const at = now();
    const next = { ...s, status: body.approve ? 'APPROVED' : 'REJECTED', reason: reason || null, decidedAt: at, decidedById: actor(ctx).id, decidedByName: actor(ctx).name, updatedAt: at };
    store.update(IMAGES, '', next);
    const m = s.medicineId ? store.get(MEDICINES, '', s.medicineId) : null;
    if (m) {
      const action = body.approve ? 'IMAGE_APPROVED' : 'IMAGE_REJECTED';
      store.update(MEDICINES, '', { ...m, ...(body.approve ? { imageName: s.imageName ?? null } : {}),
        history: [...(m.history ?? []), entry(ctx, action, at, { image: s.imageName ?? null, ...(reason ? { reason } : {}) })], updatedAt: at });
    }
    return { status: 200, body: imageRow(next) };
  });
}

const PLATFORM = { roles: [...PLATFORM_ROLES] };
const M = '/api/network/pharmacy/medicines';
const MEDICINE_FIELDS = {
  medicineCode: { kind: 'text', max: 40, required: true }, genericName: { kind: 'text', max: 200, required: true }, brandName: { kind: 'text', max: 200 },
  strength: { kind: 'text', max: 100 }, formulation: { kind: 'text', max: 100 }, packSize: { kind: 'text', max: 60 }, classification: CLASSIFICATIONS,
};

const routes = [
  { method: 'GET', path: M, handler: listMedicines, needs: PLATFORM },
  { method: 'POST', path: M, fields: { ...MEDICINE_FIELDS, classification: { kind: 'text', max: 40, required: true } }, handler: createMedicine, needs: PLATFORM },
  { method: 'POST', path: `${M}/import`, fields: {}, files: ['file'], bodyLimit: IMPORT_LIMIT, handler: importCatalogue, needs: PLATFORM },
  { method: 'PATCH', path: `${M}/:id`, fields: { ...MEDICINE_FIELDS, classification: { kind: 'text', max: 40 }, active: 'flag', statusReason: { kind: 'note', max: 2000 } },
    handler: patchMedicine, needs: PLATFORM },
  { method: 'POST', path: `${M}/:id/recall`, fields: { reason: { kind: 'note', max: 2000 }, recalled: 'flag' }, handler: recall, needs: PLATFORM },
  { method: 'GET', path: `${M}/:id/history`, handler: history, needs: PLATFORM },
  { method: 'GET', path: '/api/network/pharmacy/image-submissions', handler: listImages, needs: PLATFORM },
  { method: 'POST', path: '/api/network/pharmacy/image-submissions/:id/decision', fields: { approve: 'flag', reason: { kind: 'note', max: 2000 } },
    handler: decideImage, needs: PLATFORM },
];

module.exports = { routes, MEDICINES, IMAGES, CLASSIFICATIONS, IMAGE_STATUSES, medicineRow, parseCsv };
