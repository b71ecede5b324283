'use strict';
// What the network's money shares: its collections, exact amounts in their own currency (whole
// hundredths, whole units for the zero-decimal currencies, never added across currencies), the
// version check that refuses a change made on a stale copy, and who may see which record.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');
const { SETTINGS, orgOf } = require('./common.cjs');

const RECORDS = 'network-finance-records';
const SETTLEMENTS = 'network-settlements';
const CLAIMS = 'network-claims';
const DISPUTES = 'network-disputes';

// The currencies that have no minor unit: their amounts are whole.
const ZERO_DECIMAL = new Set(['UGX', 'RWF', 'JPY', 'KRW', 'XOF', 'XAF', 'BIF', 'CLP', 'DJF', 'GNF', 'ISK', 'KMF', 'PYG', 'VND', 'VUV']);

const DECIMAL = /^(-)?(\d{1,13})(?:\.(\d+))?$/;

// Exact hundredths of an amount (a JSON number or decimal text); null when it is none or has
// more than two decimals (trailing zeros aside).
function cents(v) {
  let t;
  if (typeof v === 'number') {
    if (!Number.isFinite(v)) return null;
    t = String(v);
  } else if (typeof v === 'string') t = v.trim();
  else return null;
  const m = DECIMAL.exec(t);
  if (!m) return null;
  const frac = (m[3] ?? '').replace(/0+$/, '');
  if (frac.length > 2) return null;
  const c = Number(m[2]) * 100 + Number(frac.padEnd(2, '0'));
  return m[1] === '-' && c !== 0 ? -c : c;
}

// Hundredths back to the JSON number that writes the exact decimal (150050 → 1500.5).
const amount = (c) => (c === null || c === undefined ? null : c / 100);

// Whether `c` hundredths is a valid amount of `currency` (whole units where there is no minor unit).
const fitsCurrency = (c, currency) => !ZERO_DECIMAL.has(currency) || c % 100 === 0;

const sum = (list) => list.reduce((s, c) => s + c, 0);

// A typed amount of `currency` from the body, in hundredths: refused (400 naming the field) when
// it is not an exact decimal of the currency or falls outside its bounds.
function moneyIn(body, field, label, currency, { required = true, signed = false, positive = false } = {}) {
  const v = body[field];
  if (v === undefined || v === null || (typeof v === 'string' && v.trim() === '')) {
    if (required) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
    return null;
  }
  const c = cents(v);
  if (c === null) throw new HttpError(400, 'BAD_FIELD', `${label} must be an amount such as 1500 or 1500.50.`, { field });
  if (!fitsCurrency(c, currency)) throw new HttpError(400, 'BAD_FIELD', `${label} must be a whole number of ${currency}.`, { field });
  if (!signed && c < 0) throw new HttpError(400, 'BAD_FIELD', `${label} cannot be below 0.`, { field });
  if (positive && c <= 0) throw new HttpError(400, 'BAD_FIELD', `${label} must be above 0.`, { field });
  if (Math.abs(c) > 1e14) throw new HttpError(400, 'BAD_FIELD', `${label} is too large.`, { field });
  return c;
}

// Refuses a change made on a stale copy: `expectedVersion`, when sent (always, where `required`),
// must be the record's version.
function checkVersion(body, record, { required = false } = {}) {
  const v = body.expectedVersion;
  if (v === undefined || v === null || v === '') {
    if (required) throw new HttpError(400, 'MISSING_FIELD', 'The version you saw is missing.', { field: 'expectedVersion' });
    return;
  }
  if (String(v) !== String(record.version)) {
    throw new HttpError(409, 'STALE_VERSION', 'This was changed by someone else since you opened it. Look at it again and retry.');
  }
}

// A record of the network's money that belongs to the organisation and, when it has a site, to
// one of the user's sites; else 404.
function ownMoneyRecord(ctx, collection, id, org) {
  const record = ctx.app.store.get(collection, '', String(id));
  if (!record || String(record.organizationId) !== org || !inScope(ctx.sites, record.siteId)) throw notFound();
  return record;
}

// One change of one record: the body read, then in one transaction the record loaded (`load`
// refuses what may not be changed), its next state worked out by `apply` and stored, and
// `after` given the chance to follow it in the records it holds. Answers the next state.
async function changeOne(ctx, collection, { load, apply, after = () => {} }) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const at = now();
  let next;
  store.transaction(() => {
    const current = load(ctx, org, body);
    next = apply(current, body, at, org);
    store.update(collection, '', next);
    after(next, at);
  });
  return next;
}

// One line of a record's history.
const auditEntry = (ctx, action, at, extra = {}) => ({ createdAt: at, action, actorName: ctx.session.user.fullName ?? null,
  actorId: ctx.session.user.id ?? null, role: ctx.session.user.role ?? null, ...extra });

// The organisation's finance policy: whether preparing, approving and paying a settlement need
// three people (off until a manager turns it on).
function financePolicy(store, org) {
  return { separationOfDuties: store.get(SETTINGS, '', org)?.financeSeparationOfDuties === true };
}

// A provider's shown name.
const providerName = (p) => (p ? p.tradingName || p.legalEntityName || p.name || null : null);

// Page and limit of a list's query: page from 1, limit at most `max`.
function pageOf(params, { limit: fallback = 25, max = 100 } = {}) {
  const read = (key, dflt, hi) => {
    const t = params.get(key);
    if (t === null || t === '') return dflt;
    if (!/^\d{1,7}$/.test(t) || Number(t) < 1) throw new HttpError(400, 'BAD_QUERY', `${key} must be a whole number from 1.`, { field: key });
    return Math.min(Number(t), hi);
  };
  return { page: read('page', 1, 1_000_000), limit: read('limit', fallback, max) };
}

// A code of the query that must be one of `allowed` (empty when not given).
function codeOf(params, key, allowed) {
  const v = params.get(key) ?? '';
  if (v && !allowed.includes(v)) throw new HttpError(400, 'BAD_QUERY', `${key} must be one of ${allowed.join(', ')}.`, { field: key });
  return v;
}

module.exports = {
  RECORDS, SETTLEMENTS, CLAIMS, DISPUTES, ZERO_DECIMAL, cents, amount, fitsCurrency, sum, moneyIn, checkVersion, ownMoneyRecord,
  changeOne, auditEntry, financePolicy, providerName, pageOf, codeOf,
};
