'use strict';
// The data browser's requests: a page of a category (or its count), the category or one page of
// it as a CSV file, and the error reports of the exports that had to skip rows. A row is skipped
// when one of its texts cannot be written as UTF-8 (a lone surrogate) or holds a NUL, which a
// spreadsheet would cut the row at; the export says so in a report kept for a day.

const { HttpError } = require('../../http.cjs');
const { newId } = require('../../store.cjs');
const { scopeIds } = require('../../site-access.cjs');
const { CATEGORY_KEYS, COLUMNS, browse, hintOf } = require('./browser.cjs');
const { csvFile } = require('./csv.cjs');

// The administrators of an organisation or a site, and the platform's.
const DATA_TOOL_ROLES = ['INSTITUTIONAL_OWNER', 'ORG_ADMIN', 'SITE_ADMIN', 'PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN'];
const NEEDS = { roles: DATA_TOOL_ROLES };
const REPORTS = 'export-error-reports';
const REPORT_DAY = 86_400_000;
const PAGE_MAX = 500;
// A whole-category export holds at most this many records.
const EXPORT_MAX = 100_000;

const badQuery = (field, message) => new HttpError(400, 'BAD_QUERY', message, { field });

function categoryOf(q) {
  const category = (q.get('category') ?? '').trim();
  if (!category) throw badQuery('category', 'category is missing.');
  if (!CATEGORY_KEYS.includes(category)) throw badQuery('category', `category "${category}" is not one the browser lists.`);
  return category;
}

// A whole number of the query in [min, max]; `fallback` when absent.
function wholeOf(q, name, fallback, min, max) {
  const raw = (q.get(name) ?? '').trim();
  if (raw === '') return fallback;
  if (!/^\d+$/.test(raw) || Number(raw) < min || Number(raw) > max) throw badQuery(name, `${name} must be a whole number from ${min} to ${max}.`);
  return Number(raw);
}

// The sites asked for: the one named (the router has refused one the user does not work at),
// else the user's own (null: every site).
function sitesOf(ctx) {
  const named = (ctx.url.searchParams.get('siteId') ?? '').trim();
  return named ? [named] : scopeIds(ctx.sites);
}

// GET /api/admin/data-browser?category=&siteId=&search=&limit=&offset=
function page(ctx) {
  const q = ctx.url.searchParams;
  const category = categoryOf(q);
  const limit = wholeOf(q, 'limit', 50, 1, PAGE_MAX);
  const offset = wholeOf(q, 'offset', 0, 0, Number.MAX_SAFE_INTEGER);
  const { rows, total } = browse(ctx.app.store, category, { sites: sitesOf(ctx), search: q.get('search') ?? '', limit, offset });
  const hint = hintOf(category);
  return { status: 200, body: { rows, total, ...(hint ? { hint } : {}) } };
}

const cellText = (v) => (v === undefined || v === null ? '' : typeof v === 'object' ? JSON.stringify(v) : String(v));

// Why a row cannot be written, or null.
function unwritable(values) {
  for (const v of values) {
    const t = cellText(v);
    if (!t.isWellFormed()) return 'A text holds a character that is not valid Unicode.';
    if (t.includes('\u0000')) return 'A text holds a NUL character.';
  }
  return null;
}

const labelOf = (row) => cellText(row.name ?? row.patientName ?? row.drugName ?? row.invoiceNumber ?? row.reference ?? row.description ?? '') || null;

// GET /api/admin/data-browser/export?category=&siteId=&search=[&exportOffset=&exportLimit=]
function exportCsv(ctx) {
  const q = ctx.url.searchParams;
  const category = categoryOf(q);
  const paged = q.has('exportOffset') || q.has('exportLimit');
  const offset = wholeOf(q, 'exportOffset', 0, 0, Number.MAX_SAFE_INTEGER);
  const limit = paged ? wholeOf(q, 'exportLimit', 50, 1, PAGE_MAX) : EXPORT_MAX;
  const sites = sitesOf(ctx);
  const { rows } = browse(ctx.app.store, category, { sites, search: q.get('search') ?? '', limit, offset });
  const columns = COLUMNS[category];
  const written = [];
  const errors = [];
  rows.forEach((row, i) => {
    const values = columns.map(([field]) => row[field]);
    const reason = unwritable(values);
    if (reason) errors.push({ rowIndex: offset + i, id: cellText(row.id), label: labelOf(row), reason });
    else written.push(values.map((v) => (typeof v === 'boolean' ? (v ? 'Yes' : '') : v)));
  });
  if (errors.length) {
    const at = new Date().toISOString();
    ctx.app.store.insert(REPORTS, '', {
      id: newId(), key: `exp-${newId().slice(0, 8)}`, category, siteId: sites?.length === 1 ? sites[0] : null, skippedCount: errors.length,
      triggeredByEmail: ctx.session.user.email ?? null, triggeredByUserId: ctx.session.user.id, errors, createdAt: at, updatedAt: at,
    });
  }
  return { status: 200, body: csvFile(`${category}.csv`, columns.map(([, header]) => header), written) };
}

// The reports the user may see: those of their sites, and those of every site for the roles
// that work at every site.
function visibleReports(ctx, options = {}) {
  return ctx.app.store.query(REPORTS, '', { sites: scopeIds(ctx.sites), ...options });
}

// GET /api/admin/data-browser/export/errors/list: the last 24 hours', newest first.
function listReports(ctx) {
  const since = new Date(Date.now() - REPORT_DAY).toISOString();
  const reports = visibleReports(ctx).filter((r) => (r.createdAt ?? '') >= since).reverse()
    .map(({ key, category, skippedCount, triggeredByEmail, createdAt }) => ({ key, category, skippedCount, triggeredByEmail, createdAt }));
  return { status: 200, body: { reports } };
}

// GET /api/admin/data-browser/export/errors?key=: 404 for a key naming no report (or none), 410 for one
// older than a day; neither with a message of its own.
function reportRows(ctx) {
  const key = (ctx.url.searchParams.get('key') ?? '').trim();
  const report = key && visibleReports(ctx, { filters: [{ names: ['key'], values: [key] }] })[0];
  if (!report) return { status: 404, body: { code: 'NOT_FOUND' } };
  if (Date.parse(report.createdAt ?? '') < Date.now() - REPORT_DAY) return { status: 410, body: { code: 'EXPIRED' } };
  return { status: 200, body: { key: report.key, category: report.category, skippedCount: report.skippedCount, errors: report.errors ?? [] } };
}

const routes = [
  { method: 'GET', path: '/api/admin/data-browser', needs: NEEDS, handler: page },
  { method: 'GET', path: '/api/admin/data-browser/export', needs: NEEDS, handler: exportCsv },
  { method: 'GET', path: '/api/admin/data-browser/export/errors/list', needs: NEEDS, handler: listReports },
  { method: 'GET', path: '/api/admin/data-browser/export/errors', needs: NEEDS, handler: reportRows },
];

module.exports = { routes, DATA_TOOL_ROLES, REPORTS, REPORT_DAY };
