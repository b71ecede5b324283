'use strict';
// What the network's routes share: the organisation a request works for, the collections the
// network owns, its documents, and the small readers of codes and dates.

const { HttpError, notFound, FORBIDDEN, FileBody } = require('../../http.cjs');
const { ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');
const { newId } = require('../../store.cjs');
const platform = require('../platform/api.cjs');
const { PARTNER_INDEXES, SERVICE_INDEXES } = require('../../migrations.cjs');

// No module key covers the network: its pages are the administrators'.
const ADMINS = { roles: [...ADMIN_PORTAL_ROLES] };
// The partner providers' pages: the administrators', and the platform's verification staff, who
// act for an organisation. The verification staff alone take the verifier-only steps.
const VERIFIERS = { roles: [...platform.PLATFORM_ROLES] };
const PROVIDER_DESK = { roles: [...ADMIN_PORTAL_ROLES, ...platform.PLATFORM_ROLES] };
const canVerify = (ctx) => platform.isPlatformRole(ctx.session.user.role);
// Who runs the network (turns it on, sets its policy, manages exceptions, sees its money).
const MANAGER_ROLES = new Set(['INSTITUTIONAL_OWNER', 'ORG_ADMIN']);
const MANAGERS = { roles: [...MANAGER_ROLES] };

const SETTINGS = 'network-settings';
const PRACTITIONERS = 'network-practitioners';
const CREDENTIALS = 'network-credentials';
const CONTRACTS = 'network-contracts';
const DOCUMENTS = 'network-documents';
const EXCEPTIONS = 'network-exceptions';
const DECISIONS = 'network-appointment-decisions';
const PARTNERS = 'network-providers';
const LOCATIONS = 'network-provider-locations';
const REFERRALS = 'network-referrals';
// Facility credentials: a partner provider's licences and registrations, each kept with the
// organisation that owns it (`ownerOrganizationId`).
const FACILITY_CREDENTIALS = 'network-facility-credentials';
const REPRESENTATIVES = 'network-provider-representatives';
// Service offerings, the master catalogue, provider agreements and each hospital's booking
// participation (one record per hospital provider, its id the hospital's).
const OFFERINGS = 'network-provider-services';
const CATALOG = 'network-service-catalog';
const AGREEMENTS = 'network-agreements';
const PARTICIPATION = 'network-booking-participation';

// The user's own organisation: for the platform's staff, the one they act for (the
// X-Act-As-Org header, read by the router; anyone else naming one is refused); for everyone else
// the session's site's, else that of the first site the user works at.
function ownOrgOf(ctx) {
  const acting = ctx.actingFor;
  if (acting && !acting.allowed) throw FORBIDDEN();
  if (platform.isPlatformRole(ctx.session.user.role)) {
    if (!acting) throw new HttpError(409, 'NO_ORGANISATION', 'Choose the organisation you act for first.');
    if (!platform.organisationById(ctx.app.store, acting.id)) {
      throw new HttpError(404, 'NO_ORGANISATION', 'The organisation you act for is not on record.');
    }
    return acting.id;
  }
  const { store } = ctx.app;
  const sessionSite = ctx.session?.claims?.siteId ? store.get('sites', '', String(ctx.session.claims.siteId)) : null;
  const site = sessionSite ?? store.list('sites').find((s) => ctx.sites.all || ctx.sites.ids.has(s.id)) ?? null;
  const own = site?.organizationId ?? null;
  if (own === null) throw new HttpError(409, 'NO_ORGANISATION', 'Your account works at no site of an organisation.');
  return String(own);
}

// The organisation of the request: the user's own, unless the partner-providers page names one
// (`organizationId`). Only the platform's staff may name another organisation on record; anyone
// else naming one is refused.
function orgOf(ctx) {
  const asked = ctx.url.searchParams.get('organizationId');
  // The platform console's document review names the credential's owner without acting for it.
  if (asked && !ctx.actingFor && platform.isPlatformRole(ctx.session.user.role)) {
    if (!platform.organisationById(ctx.app.store, asked)) throw notFound();
    return asked;
  }
  const own = ownOrgOf(ctx);
  if (!asked || asked === own) return own;
  if (!platform.isPlatformRole(ctx.session.user.role)) throw FORBIDDEN();
  if (!platform.organisationById(ctx.app.store, asked)) throw notFound();
  return asked;
}

const isManager = (ctx) => MANAGER_ROLES.has(ctx.session.user.role);

// A record of the network's collection that belongs to the organisation, else 404.
function ownRecord(ctx, collection, id, org = orgOf(ctx)) {
  const record = ctx.app.store.get(collection, '', String(id));
  if (!record || String(record.organizationId) !== org) throw notFound();
  return record;
}

// The organisation's records of a collection, in the order made, filtered in SQL.
function orgRecords(store, collection, org, filters = []) {
  return store.query(collection, '', { filters: [{ names: ['organizationId'], values: [org] }, ...filters] });
}

// The partner providers' records of an organisation (`collection` one of PARTNER_INDEXES'), in
// the order made, read through their index: `where` narrows them further by fields of one value
// each ({providerId, networkStatus, …}; `providerId` by the index too, the others among the
// organisation's).
const partnerStatements = new WeakMap();
function partnerRecords(store, collection, org, where = {}) {
  const [index, orgField] = PARTNER_INDEXES[collection] ?? SERVICE_INDEXES[collection];
  const keys = Object.keys(where).filter((k) => where[k] !== undefined && where[k] !== null && where[k] !== '').sort();
  for (const k of keys) if (!/^[A-Za-z]+$/.test(k)) throw new Error(`partnerRecords: a bad field name ${k}`);
  // Named, since for a whole organisation the planner would rather walk the collection in order.
  const sql = `SELECT data FROM records INDEXED BY ${index} WHERE collection = '${collection}' AND data ->> '$.${orgField}' = ?`
    + keys.map((k) => ` AND data ->> '$.${k}' = ?`).join('') + ' ORDER BY seq';
  let cache = partnerStatements.get(store.db);
  if (!cache) partnerStatements.set(store.db, (cache = new Map()));
  let statement = cache.get(sql);
  if (!statement) cache.set(sql, (statement = store.db.prepare(sql)));
  return statement.all(String(org), ...keys.map((k) => String(where[k]))).map((row) => JSON.parse(row.data));
}

// The network referrals sent to any of these providers, in the order made, read through step 18's
// index (named, since the planner would rather walk the collection in order; a folder that ran the
// step before the index joined it reads them without).
function referralsTo(store, providerIds) {
  if (providerIds.length === 0) return [];
  const where = `WHERE collection = 'network-referrals' AND data ->> '$.providerId' IN (${providerIds.map(() => '?').join(', ')}) ORDER BY seq`;
  let statement;
  try {
    statement = store.db.prepare(`SELECT data FROM records INDEXED BY records_network_referrals_by_provider ${where}`);
  } catch {
    statement = store.db.prepare(`SELECT data FROM records ${where}`);
  }
  return statement.all(...providerIds.map(String)).map((row) => JSON.parse(row.data));
}

// A stored document: the bytes of an uploaded file, kept apart from the record that names it so
// that lists never carry them.
function keepDocument(store, org, file, at) {
  const id = newId();
  store.insert(DOCUMENTS, '', { id, organizationId: org, fileName: file.fileName, contentType: file.contentType,
    size: file.bytes.length, data: file.bytes.toString('base64'), createdAt: at, updatedAt: at });
  return id;
}

// The document's bytes as a file reply, or 404 when there is none.
function documentReply(store, documentId, fallbackName) {
  const doc = documentId ? store.get(DOCUMENTS, '', String(documentId)) : null;
  if (!doc) throw new HttpError(404, 'NO_DOCUMENT', 'No document is on file for this record.');
  return { status: 200, body: new FileBody(Buffer.from(doc.data, 'base64'), doc.contentType || 'application/octet-stream', doc.fileName || fallbackName) };
}

// Uploads: a PDF or an image of at most 10 MB, recognised by its first bytes (the name alone
// proves nothing).
const UPLOAD_LIMIT = 10 * 1024 * 1024;
const FORM_LIMIT = UPLOAD_LIMIT + 64 * 1024;

function documentKind(bytes) {
  if (bytes.subarray(0, 5).toString('latin1') === '%PDF-') return 'application/pdf';
  if (bytes[0] === 0x89 && bytes.subarray(1, 4).toString('latin1') === 'PNG') return 'image/png';
  if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  if (bytes.subarray(0, 4).toString('latin1') === 'RIFF' && bytes.subarray(8, 12).toString('latin1') === 'WEBP') return 'image/webp';
  return null;
}

// The form's file `file`, checked: `required` refuses a form without one.
function uploadedFile(form, { required }) {
  const file = form.files.find((f) => f.name === 'file') ?? null;
  if (!file) {
    if (required) throw new HttpError(400, 'MISSING_FIELD', 'Choose a document file.', { field: 'file' });
    return null;
  }
  if (file.bytes.length === 0) throw new HttpError(400, 'BAD_FIELD', 'The chosen file is empty.', { field: 'file' });
  if (file.bytes.length > UPLOAD_LIMIT) throw new HttpError(413, 'FILE_TOO_LARGE', 'The document is larger than 10 MB.', { field: 'file' });
  const contentType = documentKind(file.bytes);
  if (!contentType) throw new HttpError(400, 'BAD_FILE_TYPE', 'The document must be a PDF or an image (PNG, JPEG or WebP).', { field: 'file' });
  return { ...file, contentType, fileName: String(file.fileName).replace(/[\\/\r\n\u0000-\u001f]/g, '_').slice(0, 200) || 'document' };
}

// "YYYY-MM-DD" of an instant, on the UTC calendar.
const day = (ms) => new Date(ms).toISOString().slice(0, 10);
const DAY_MS = 86_400_000;

// Whole days from today (UTC) to a "YYYY-MM-DD" date; null when there is no date.
function daysUntil(date, nowMs = Date.now()) {
  if (typeof date !== 'string' || !/^\d{4}-\d{2}-\d{2}/.test(date)) return null;
  return Math.round((Date.parse(`${date.slice(0, 10)}T00:00:00Z`) - Date.parse(`${day(nowMs)}T00:00:00Z`)) / DAY_MS);
}

const words = (code) => {
  const t = String(code ?? '').toLowerCase().replaceAll('_', ' ');
  return t ? t[0].toUpperCase() + t.slice(1) : '';
};

module.exports = {
  ADMINS, MANAGERS, MANAGER_ROLES, VERIFIERS, PROVIDER_DESK, canVerify, ownOrgOf, SETTINGS, PRACTITIONERS, CREDENTIALS, CONTRACTS, DOCUMENTS, EXCEPTIONS, DECISIONS, PARTNERS, LOCATIONS, REFERRALS,
  FACILITY_CREDENTIALS, REPRESENTATIVES, OFFERINGS, CATALOG, AGREEMENTS, PARTICIPATION,
  orgOf, isManager, ownRecord, orgRecords, partnerRecords, referralsTo, keepDocument, documentReply, uploadedFile, FORM_LIMIT, UPLOAD_LIMIT, day, daysUntil, DAY_MS, words,
};

// An ISO-8601 date-time with its zone ("2025-03-04T06:00:00.000Z") in the body's `field`, read as an
// instant (ISO text in UTC); `future` refuses one that is not after now. A 400 naming the field.
module.exports.instant = (body, field, label, { future = false } = {}) => {
  const t = require('../../fields.cjs').text(body, field, label, { required: true, max: 40 });
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?(Z|[+-]\d{2}:\d{2})$/.test(t) || Number.isNaN(Date.parse(t))) {
    throw new HttpError(400, 'BAD_FIELD', `${label} must be a date and time with its zone, such as 2025-03-04T06:00:00.000Z.`, { field });
  }
  if (future && Date.parse(t) <= Date.now()) throw new HttpError(400, 'BAD_FIELD', `${label} must be in the future.`, { field });
  return new Date(Date.parse(t)).toISOString();
};
