'use strict';
// Custom fees: the price one corporate account or insurer pays for one item, at one site or at
// every site; their accounts for the list's filter; the import of a small starting tariff; and the
// site's official dollar rate, with the market rate offered as a proposal (this stand-in is
// offline, so the market rate is a fixed one).

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const { setUsdRate, usdRateRecordOf } = require('../orgsetup/api.cjs');

const FEES = 'custom-fees';
const EDITORS = ['ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN'];
const RATE_SETTERS = ['ACCOUNTANT', 'SITE_ADMIN', ...EDITORS];
const SOURCES = new Set(['ACCOUNT', 'INSURANCE']);
const MARKET_RATE = 3725.5;
const PAGE_MAX = 500;

const shillings = (c) => Math.round(c) / 100;
const bad = (field, message) => new HttpError(400, 'BAD_FIELD', message, { field });
const noSite = (v) => v === undefined || v === null || v === '';

// The starting tariff the import adds.
const STARTING_TARIFF = [
  ['INSURANCE', 'Unity Mutual Cover', 'I15-001', 'T295', 'Hepatitis B core antibody Total', 'Test', 42000],
  ['INSURANCE', 'Unity Mutual Cover', 'I15-001', 'C001', 'Consultation (General OPD)', 'Service', 25000],
  ['ACCOUNT', 'Lakeside Traders Staff', 'A15-002', 'C001', 'Consultation (General OPD)', 'Service', 22000],
  ['ACCOUNT', 'Lakeside Traders Staff', 'A15-002', 'D114', 'Amoxicillin 500mg x21', 'Drug', 9500],
];

function row(f) {
  return { ...f, customFee: shillings(f.customFeeCents), customFeeCents: undefined };
}

const SQL_TEXT = (key) => `coalesce(data ->> '$.${key}', '')`;

// GET /api/custom-fees?search&page&limit&sourceType&accountName&insuranceName&itemCategory&siteId
function list(ctx) {
  const q = ctx.url.searchParams;
  const page = Number.parseInt(q.get('page') ?? '1', 10);
  const limit = Number.parseInt(q.get('limit') ?? '200', 10);
  if (!Number.isInteger(page) || page < 1) throw bad('page', 'The page is a whole number from 1.');
  if (!Number.isInteger(limit) || limit < 1 || limit > PAGE_MAX) throw bad('limit', `The page size is a whole number from 1 to ${PAGE_MAX}.`);
  const where = ["collection = 'custom-fees'"];
  const args = [];
  const search = (q.get('search') ?? '').trim().toLowerCase();
  if (search) {
    where.push(`(instr(lower(${SQL_TEXT('itemName')}), ?) > 0 OR instr(lower(${SQL_TEXT('itemCode')}), ?) > 0)`);
    args.push(search, search);
  }
  for (const key of ['sourceType', 'accountName', 'insuranceName', 'itemCategory']) {
    const v = q.get(key);
    if (v !== null && v !== '') {
      where.push(`${SQL_TEXT(key)} = ?`);
      args.push(v);
    }
  }
  const site = q.get('siteId');
  if (site) {
    where.push(`${SQL_TEXT('siteId')} = ?`);
    args.push(site);
  }
  const sites = scopeIds(ctx.sites);
  if (sites) {
    where.push(`(${SQL_TEXT('siteId')} = '' OR ${SQL_TEXT('siteId')} IN (${sites.map(() => '?').join(',') || "''"}))`);
    args.push(...sites);
  }
  const db = ctx.app.store.db;
  const clause = where.join(' AND ');
  const total = db.prepare(`SELECT count(*) AS n FROM records WHERE ${clause}`).get(...args).n;
  const rows = db.prepare(`SELECT data FROM records WHERE ${clause} ORDER BY lower(${SQL_TEXT('itemName')}), seq LIMIT ? OFFSET ?`)
    .all(...args, limit, (page - 1) * limit).map((r) => row(JSON.parse(r.data)));
  return { status: 200, body: { customFees: rows, total } };
}

// The names of the fees' accounts and insurers (of the site when given), with how many fees each.
function feeAccountCounts(ctx, site) {
  const counts = new Map();
  for (const f of ctx.app.store.listAll(FEES)) {
    if (site && f.siteId && f.siteId !== site) continue;
    if (!inScope(ctx.sites, f.siteId)) continue;
    const name = f.sourceType === 'INSURANCE' ? f.insuranceName : f.accountName;
    if (!name) continue;
    const c = counts.get(name) ?? { name, source_type: f.sourceType, item_count: 0 };
    c.item_count += 1;
    counts.set(name, c);
  }
  return counts;
}

function values(ctx, body) {
  const sourceType = fields.text(body, 'sourceType', 'The type', { required: true });
  if (!SOURCES.has(sourceType)) throw bad('sourceType', 'The type is a corporate account or an insurance scheme.');
  const nameField = sourceType === 'ACCOUNT' ? 'accountName' : 'insuranceName';
  const out = {
    sourceType,
    accountName: fields.text(body, 'accountName', 'The account name') ?? '',
    accountNo: fields.text(body, 'accountNo', 'The account number') ?? '',
    insuranceName: fields.text(body, 'insuranceName', 'The insurance name') ?? '',
    insuranceNo: fields.text(body, 'insuranceNo', 'The insurance number') ?? '',
    itemCode: fields.text(body, 'itemCode', 'The item code', { required: true }),
    itemName: fields.text(body, 'itemName', 'The item name', { required: true }),
    itemCategory: fields.text(body, 'itemCategory', 'The category', { required: true }),
    currency: fields.text(body, 'currency', 'The currency') || 'Uganda Shs.',
    customFeeCents: fields.amountCents(body, 'customFee', 'The custom fee', { min: 0, minExclusive: false }),
    requiresPayment: body.requiresPayment !== false,
  };
  if (!out[nameField]) throw new HttpError(400, 'MISSING_FIELD', `The ${sourceType === 'ACCOUNT' ? 'account' : 'insurance'} name is missing.`, { field: nameField });
  let siteId = body.siteId;
  if (noSite(siteId)) siteId = null;
  else {
    siteId = String(siteId);
    if (!ctx.app.store.get('sites', '', siteId)) throw bad('siteId', 'The site was not found.');
    if (!inScope(ctx.sites, siteId)) throw bad('siteId', 'The site is not one you work at.');
  }
  out.siteId = siteId;
  return out;
}

async function create(ctx) {
  const body = await readJsonObject(ctx.req);
  const v = values(ctx, body);
  const at = now();
  const record = { id: newId(), ...v, createdAt: at, updatedAt: at };
  ctx.app.store.insert(FEES, '', record);
  return { status: 201, body: row(record) };
}

function feeInScope(ctx) {
  const f = ctx.app.store.get(FEES, '', String(ctx.params.id));
  if (!f || !inScope(ctx.sites, f.siteId)) throw notFound();
  return f;
}

async function update(ctx) {
  const body = await readJsonObject(ctx.req);
  const v = values(ctx, body);
  return ctx.app.store.transaction(() => {
    const f = feeInScope(ctx);
    const next = { ...f, ...v, updatedAt: now() };
    ctx.app.store.update(FEES, '', next);
    return { status: 200, body: row(next) };
  });
}

function remove(ctx) {
  return ctx.app.store.transaction(() => {
    const f = feeInScope(ctx);
    ctx.app.store.remove(FEES, '', f.id);
    return { status: 200, body: { id: f.id } };
  });
}

// POST /api/admin/import-custom-fees: the starting tariff, for every site, once: a fee already
// there (same type, name, item and no site) is not added again.
function importFees(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const have = new Set(store.listAll(FEES).filter((f) => !f.siteId)
      .map((f) => [f.sourceType, f.sourceType === 'INSURANCE' ? f.insuranceName : f.accountName, f.itemCode].join('\u0000')));
    const at = now();
    let added = 0;
    for (const [sourceType, name, no, itemCode, itemName, itemCategory, fee] of STARTING_TARIFF) {
      if (have.has([sourceType, name, itemCode].join('\u0000'))) continue;
      store.insert(FEES, '', {
        id: newId(), siteId: null, sourceType, accountName: sourceType === 'ACCOUNT' ? name : '', accountNo: sourceType === 'ACCOUNT' ? no : '',
        insuranceName: sourceType === 'INSURANCE' ? name : '', insuranceNo: sourceType === 'INSURANCE' ? no : '', itemCode, itemName, itemCategory,
        customFeeCents: fee * 100, currency: 'Uganda Shs.', requiresPayment: true, createdAt: at, updatedAt: at,
      });
      added += 1;
    }
    return { status: 200, body: { imported: added } };
  });
}

// ---- The dollar rate ------------------------------------------------------------------------------

function liveRate() {
  return { status: 200, body: { rate: MARKET_RATE, source: 'live' } };
}

// PUT /api/finance/usd-rate {siteId, rate}: a number above 0 becomes the site's official rate.
async function setRate(ctx) {
  const body = await readJsonObject(ctx.req);
  const siteId = fields.text(body, 'siteId', 'The site', { required: true });
  const cents = fields.amountCents(body, 'rate', 'The rate', { min: 0, minExclusive: true, max: 1e6 });
  if (!ctx.app.store.get('sites', '', siteId)) throw bad('siteId', 'The site was not found.');
  if (!inScope(ctx.sites, siteId)) throw bad('siteId', 'The site is not one you work at.');
  const at = now();
  const { store } = ctx.app;
  return store.transaction(() => {
    setUsdRate(store, siteId, shillings(cents), ctx.session.user.fullName ?? '', at);
    const r = usdRateRecordOf(store, siteId);
    return { status: 200, body: { siteId, rate: r.rate, source: 'official', setByName: r.setByName, setAt: r.setAt } };
  });
}

module.exports = {
  FEES, feeAccountCounts,
  feeRoutes: [
    { method: 'GET', path: '/api/custom-fees', handler: list, needs: { feature: ['finance', 'billing'], right: 'view' } },
    { method: 'POST', path: '/api/custom-fees', fields: { sourceType: 'text', accountName: 'text', accountNo: 'text', insuranceName: 'text', insuranceNo: 'text', itemCode: 'text', itemName: 'text', itemCategory: 'text', currency: 'text', customFee: 'amount', requiresPayment: 'flag', siteId: 'id' }, handler: create, needs: { roles: EDITORS } },
    { method: 'PATCH', path: '/api/custom-fees/:id', fields: { sourceType: 'text', accountName: 'text', accountNo: 'text', insuranceName: 'text', insuranceNo: 'text', itemCode: 'text', itemName: 'text', itemCategory: 'text', currency: 'text', customFee: 'amount', requiresPayment: 'flag', siteId: 'id' }, handler: update, needs: { roles: EDITORS } },
    { method: 'DELETE', path: '/api/custom-fees/:id', fields: {}, handler: remove, needs: { roles: EDITORS } },
    { method: 'POST', path: '/api/admin/import-custom-fees', fields: {}, handler: importFees, needs: { roles: EDITORS } },
    { method: 'GET', path: '/api/finance/usd-rate/live', handler: liveRate, needs: { roles: RATE_SETTERS } },
    { method: 'PUT', path: '/api/finance/usd-rate', fields: { siteId: 'text', rate: { kind: 'amount', max: 1000000 } }, handler: setRate, needs: { roles: RATE_SETTERS } },
  ],
};
