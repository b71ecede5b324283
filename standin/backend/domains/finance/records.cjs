'use strict';
// The finance office's own records: cashier shifts, expenditures (one store for the shift's form
// and the expenditures screen), other income, refund requests and settlements between sites.
// Amounts are checked and added in integer hundredths; replies carry shillings. Days are
// "YYYY-MM-DD" in UTC+3, the office's day.

const { HttpError, notFound, readJsonObject, FORBIDDEN } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope, scopeIds, requireSite, allowedSites, sessionSite } = require('../../site-access.cjs');
const billing = require('../billing/api.cjs');

const text = (v) => (v === undefined || v === null ? '' : String(v));
const shillings = (c) => Math.round(c) / 100;
const cents = (v) => {
  const m = /^\s*([+-]?)(\d+)(?:\.(\d{1,2}))?\s*$/.exec(typeof v === 'number' ? String(v) : text(v));
  if (!m) return 0;
  const c = Number(m[2]) * 100 + Number((m[3] ?? '').padEnd(2, '0'));
  return m[1] === '-' ? -c : c;
};

// The office's day (UTC+3) of a moment.
function officeDay(at = new Date()) {
  return new Date(new Date(at).getTime() + 3 * 3_600_000).toISOString().slice(0, 10);
}

const SHIFTS = 'finance-shifts';
const EXPENDITURES = 'expenditures';
const OTHER_INCOME = 'finance-other-income';
const REFUNDS = 'finance-refund-requests';
const SETTLEMENTS = 'settlements';

// The site a new record of this user is filed under: the clinic of this computer when the user
// works there, else the user's first site.
function homeSite(ctx) {
  const sites = allowedSites(ctx.app.store, ctx.session.user);
  return sessionSite(sites, ctx.app.clinicSiteId)?.id ?? null;
}

const who = (ctx) => ({ id: ctx.session.user.id, name: ctx.session.user.fullName ?? '' });

// ---- Shifts --------------------------------------------------------------------------------------

function openShiftOf(store, userId) {
  return store.query(SHIFTS, '', { filters: [{ names: ['openedByUserId'], values: [userId] }, { names: ['status'], values: ['OPEN'] }], limit: 1 })[0] ?? null;
}

// GET /api/finance/shifts?date=  Newest first; `date` keeps the shifts opened that day and those
// opened before it and still open (one left open past midnight must still be found to be closed:
// a cashier has one open shift at most).
function listShifts(ctx) {
  const date = (ctx.url.searchParams.get('date') ?? '').trim();
  if (date && !/^\d{4}-\d{2}-\d{2}$/.test(date)) throw new HttpError(400, 'BAD_FIELD', 'The date is not a date (YYYY-MM-DD).', { field: 'date' });
  const rows = ctx.app.store.query(SHIFTS, '', { sites: scopeIds(ctx.sites) })
    .filter((s) => !date || officeDay(s.openedAt) === date || (s.status === 'OPEN' && officeDay(s.openedAt) < date))
    .sort((a, b) => text(b.openedAt).localeCompare(text(a.openedAt)));
  return { status: 200, body: { data: rows } };
}

// POST /api/finance/shifts/open {openingFloatAmount}
async function openShift(ctx) {
  const body = await readJsonObject(ctx.req);
  const float = fields.amountCents(body, 'openingFloatAmount', 'The opening float', { minExclusive: false });
  const { store } = ctx.app;
  return store.transaction(() => {
    const open = openShiftOf(store, ctx.session.user.id);
    if (open) {
      throw new HttpError(409, 'SHIFT_OPEN', `You already have an open shift (opened ${open.openedAt}). Close it before opening another.`);
    }
    const at = now();
    const shift = store.insert(SHIFTS, '', {
      id: `SHF-${newId().slice(0, 8).toUpperCase()}`, siteId: homeSite(ctx), openedByUserId: ctx.session.user.id,
      openedByName: who(ctx).name, status: 'OPEN', openedAt: at, closedAt: null, openingFloatAmount: shillings(float),
      createdAt: at, updatedAt: at,
    });
    return { status: 201, body: shift };
  });
}

function loadShift(ctx) {
  const shift = ctx.app.store.get(SHIFTS, '', ctx.params.id);
  if (!shift || !inScope(ctx.sites, shift.siteId)) throw notFound();
  return shift;
}

const MANAGERS = new Set(['ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN']);

// POST /api/finance/shifts/:id/close  The shift's own cashier, or a manager.
function closeShift(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const shift = loadShift(ctx);
    if (shift.openedByUserId !== ctx.session.user.id && !MANAGERS.has(ctx.session.user.role)) throw FORBIDDEN();
    if (shift.status !== 'OPEN') throw new HttpError(409, 'SHIFT_CLOSED', 'This shift is already closed.');
    const at = now();
    return { status: 200, body: store.update(SHIFTS, '', { ...shift, status: 'CLOSED', closedAt: at, closedBy: ctx.session.user.id, updatedAt: at }) };
  });
}

// GET /api/finance/shifts/:id/transactions  The shift's expenditures (negative) and other income.
function shiftTransactions(ctx) {
  const shift = loadShift(ctx);
  const { store } = ctx.app;
  const byShift = (collection) => store.query(collection, '', { filters: [{ names: ['shiftId'], values: [shift.id] }] });
  const rows = [
    ...byShift(EXPENDITURES).map((e) => ({ id: e.id, createdAt: e.createdAt, type: 'EXPENDITURE', method: e.method ?? null,
      amount: -e.amount, givenTo: e.givenTo ?? null, description: e.description ?? null, category: e.category ?? null,
      reference: e.reference ?? null })),
    ...byShift(OTHER_INCOME).map((o) => ({ id: o.id, createdAt: o.createdAt, type: 'OTHER_INCOME', method: o.paymentMethod ?? null,
      amount: o.amount, givenTo: o.givenTo ?? null, description: o.notes ?? o.description ?? null, category: o.incomeSource ?? null,
      reference: o.documentNo ?? null })),
  ].sort((a, b) => text(a.createdAt).localeCompare(text(b.createdAt)));
  return { status: 200, body: { data: rows } };
}

// ---- Expenditures --------------------------------------------------------------------------------

const SHIFT_METHODS = ['CASH', 'MOMO', 'CARD', 'BANK', 'OTHER'];

function expenditureRecord(ctx, { amount, category, description, reference, givenTo, method, day, siteId, shiftId }) {
  const at = now();
  return {
    id: `EXP-${newId().slice(0, 8).toUpperCase()}`, siteId, shiftId: shiftId ?? null, expenditureDate: day,
    category, description, reference: reference || null, givenTo: givenTo || null, method: method ?? null,
    amount: shillings(amount), recordedBy: ctx.session.user.id, recordedByName: who(ctx).name, createdAt: at, updatedAt: at,
  };
}

// POST /api/finance/expenditure  The shift form's expenditure, tied to the user's open shift.
async function shiftExpenditure(ctx) {
  const body = await readJsonObject(ctx.req);
  const amount = fields.amountCents(body, 'amount', 'The amount');
  const method = fields.oneOf(body, 'method', 'The method', SHIFT_METHODS, { required: false, fallback: 'CASH' });
  const category = fields.text(body, 'category', 'The category', { max: 200, fallback: '' });
  const description = fields.text(body, 'description', 'The description', { multiline: true, max: 2000, fallback: '' });
  const reference = fields.text(body, 'reference', 'The reference', { max: 200, fallback: '' });
  const givenTo = fields.text(body, 'givenTo', 'Given to', { max: 200, fallback: '' });
  const { store } = ctx.app;
  return store.transaction(() => {
    const shift = openShiftOf(store, ctx.session.user.id);
    const record = store.insert(EXPENDITURES, '', expenditureRecord(ctx, {
      amount, category: category || 'General', description, reference, givenTo, method, day: officeDay(),
      siteId: shift?.siteId ?? homeSite(ctx), shiftId: shift?.id,
    }));
    return { status: 201, body: record };
  });
}

// GET /api/expenditures?site_id=&date_from=&date_to=  Filtered in SQL, oldest first.
function listExpenditures(ctx) {
  const q = ctx.url.searchParams;
  const site = q.get('site_id') ?? '';
  const from = q.get('date_from') ?? '';
  const to = q.get('date_to') ?? '';
  for (const [field, v] of [['date_from', from], ['date_to', to]]) {
    if (v && !/^\d{4}-\d{2}-\d{2}$/.test(v)) throw new HttpError(400, 'BAD_FIELD', 'The date is not a date (YYYY-MM-DD).', { field });
  }
  const where = ["collection = 'expenditures'", "parent_id = ''"];
  const params = [];
  if (site) { where.push("data ->> '$.siteId' = ?"); params.push(site); }
  if (from) { where.push("substr(data ->> '$.expenditureDate', 1, 10) >= ?"); params.push(from); }
  if (to) { where.push("substr(data ->> '$.expenditureDate', 1, 10) <= ?"); params.push(to); }
  const sites = scopeIds(ctx.sites);
  if (sites) {
    where.push(`(data ->> '$.siteId' IS NULL OR data ->> '$.siteId' IN (${sites.map(() => '?').join(',') || "''"}))`);
    params.push(...sites);
  }
  const rows = ctx.app.store.db.prepare(`SELECT data FROM records WHERE ${where.join(' AND ')} ORDER BY seq`).all(...params)
    .map((r) => JSON.parse(r.data));
  return { status: 200, body: { data: rows } };
}

// POST /api/expenditures {category, amount, description, reference, givenTo, expenditureDate, siteId?}
async function createExpenditure(ctx) {
  const body = await readJsonObject(ctx.req);
  const category = fields.text(body, 'category', 'The category', { required: true, max: 200 });
  const amount = fields.amountCents(body, 'amount', 'The amount');
  const description = fields.text(body, 'description', 'The description', { required: true, multiline: true, max: 2000 });
  const reference = fields.text(body, 'reference', 'The reference', { max: 200, fallback: '' });
  const givenTo = fields.text(body, 'givenTo', 'Given to', { max: 200, fallback: '' });
  const day = fields.text(body, 'expenditureDate', 'The date', { fallback: '' }) || officeDay();
  if (!/^\d{4}-\d{2}-\d{2}$/.test(day)) throw new HttpError(400, 'BAD_FIELD', 'The date is not a date (YYYY-MM-DD).', { field: 'expenditureDate' });
  const siteId = fields.text(body, 'siteId', 'The site', { max: 100, fallback: '' }) || homeSite(ctx);
  requireSite(ctx.sites, siteId);
  const { store } = ctx.app;
  const record = store.insert(EXPENDITURES, '', expenditureRecord(ctx, { amount, category, description, reference, givenTo, method: 'CASH', day, siteId }));
  return { status: 201, body: record };
}

// ---- Other income --------------------------------------------------------------------------------

const OI_METHODS = ['CASH', 'MOMO_MANUAL', 'CARD_MANUAL', 'BANK', 'CHEQUE', 'OTHER', 'MOMO', 'CARD'];
const CURRENCIES = ['UGX', 'USD', 'KES', 'EUR', 'GBP'];

function nextIncomeNo(store) {
  const n = store.count(OTHER_INCOME) + 1;
  return `OI-${String(n).padStart(5, '0')}`;
}

// POST /api/finance/other-income  The tab's full record, or the shift form's short one (type,
// method, amount, category, description, reference, givenTo), which is listed under today.
async function createOtherIncome(ctx) {
  const body = await readJsonObject(ctx.req);
  const short = body.incomeSource === undefined && body.type !== undefined;
  const amount = fields.amountCents(body, 'amount', 'The amount');
  let record;
  if (short) {
    const method = fields.oneOf(body, 'method', 'The method', SHIFT_METHODS, { required: false, fallback: 'CASH' });
    record = {
      incomeDate: officeDay(), incomeSource: fields.text(body, 'category', 'The category', { max: 200, fallback: '' }) || 'Miscellaneous',
      paymentMethod: method, currency: 'UGX', amountTendered: shillings(amount), exchangeRate: 1,
      documentNo: fields.text(body, 'reference', 'The reference', { max: 200, fallback: '' }) || null,
      notes: fields.text(body, 'description', 'The description', { multiline: true, max: 2000, fallback: '' }) || null,
      givenTo: fields.text(body, 'givenTo', 'Given to', { max: 200, fallback: '' }) || null,
    };
  } else {
    const incomeDate = fields.text(body, 'incomeDate', 'The income date', { required: true, max: 10 });
    if (!/^\d{4}-\d{2}-\d{2}$/.test(incomeDate)) throw new HttpError(400, 'BAD_FIELD', 'The income date is not a date (YYYY-MM-DD).', { field: 'incomeDate' });
    const currency = fields.oneOf(body, 'currency', 'The currency', CURRENCIES, { required: false, fallback: 'UGX' });
    const tendered = fields.decimal(body, 'amountTendered', 'The amount tendered', { required: false, min: 0, fallback: null });
    const rate = fields.decimal(body, 'exchangeRate', 'The exchange rate', { required: false, min: 0, fallback: 1 });
    record = {
      incomeDate, incomeSource: fields.text(body, 'incomeSource', 'The income source', { required: true, max: 200 }),
      paymentMethod: fields.oneOf(body, 'paymentMethod', 'The payment method', OI_METHODS, { required: false, fallback: 'CASH' }),
      currency, amountTendered: tendered ?? shillings(amount), exchangeRate: rate ?? 1,
      documentNo: fields.text(body, 'documentNo', 'The document number', { max: 200 }) || null,
      notes: fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000 }) || null,
    };
  }
  const { store } = ctx.app;
  return store.transaction(() => {
    const shift = openShiftOf(store, ctx.session.user.id);
    const at = now();
    const saved = store.insert(OTHER_INCOME, '', {
      id: `OI-${newId().slice(0, 8).toUpperCase()}`, incomeNo: nextIncomeNo(store), ...record, amount: shillings(amount),
      siteId: shift?.siteId ?? homeSite(ctx), shiftId: shift?.id ?? null, recordedBy: ctx.session.user.id,
      recordedByName: who(ctx).name, createdAt: at, updatedAt: at,
    });
    return { status: 201, body: saved };
  });
}

// GET /api/finance/other-income?from=&to=  By income day, inclusive, oldest first.
function listOtherIncome(ctx) {
  const q = ctx.url.searchParams;
  const from = (q.get('from') ?? '').trim();
  const to = (q.get('to') ?? '').trim();
  const rows = ctx.app.store.query(OTHER_INCOME, '', { sites: scopeIds(ctx.sites) })
    .filter((o) => (!from || text(o.incomeDate) >= from) && (!to || text(o.incomeDate) <= to));
  return { status: 200, body: { data: rows } };
}

function nextOtherIncomeNo(ctx) {
  return { status: 200, body: { incomeNo: nextIncomeNo(ctx.app.store) } };
}

// ---- Refund requests -----------------------------------------------------------------------------

const CAN_APPROVE = new Set(['ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN']);
const CAN_PAY = new Set(['CASHIER', ...CAN_APPROVE]);
const PAYOUT_METHODS = ['CASH', 'MOMO_MANUAL', 'CARD_MANUAL'];

// GET /api/finance/refunds  Newest first.
function listRefunds(ctx) {
  const rows = ctx.app.store.query(REFUNDS, '', { sites: scopeIds(ctx.sites) })
    .sort((a, b) => text(b.createdAt).localeCompare(text(a.createdAt)));
  return { status: 200, body: { data: rows } };
}

// POST /api/finance/refunds {invoiceId?, amount, reason}
async function createRefund(ctx) {
  const body = await readJsonObject(ctx.req);
  const amount = fields.amountCents(body, 'amount', 'The amount');
  const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 4000 });
  const invoiceId = fields.text(body, 'invoiceId', 'The invoice', { max: 100, fallback: '' });
  const { store } = ctx.app;
  return store.transaction(() => {
    let invoice = null;
    if (invoiceId) {
      invoice = billing.invoiceById(store, invoiceId);
      if (!invoice || !inScope(ctx.sites, invoice.siteId)) throw new HttpError(404, 'NOT_FOUND', 'The invoice was not found.', { field: 'invoiceId' });
      const left = billing.netPaidCents(store, invoice.id);
      if (amount > left) {
        throw new HttpError(400, 'ABOVE_PAID', `At most UGX ${shillings(Math.max(0, left)).toLocaleString('en-US')} can be refunded on this invoice.`, { field: 'amount' });
      }
    }
    const at = now();
    const record = store.insert(REFUNDS, '', {
      id: `RR-${newId().slice(0, 8).toUpperCase()}`, invoiceId: invoice?.id ?? null, invoiceRef: invoice?.invoiceNumber ?? null,
      siteId: invoice?.siteId ?? homeSite(ctx), amount: shillings(amount), reason, status: 'REQUESTED',
      requestedBy: ctx.session.user.id, requestedByName: who(ctx).name, approvedByName: null, paidByName: null,
      createdAt: at, updatedAt: at,
    });
    return { status: 201, body: record };
  });
}

function loadRefund(ctx) {
  const record = ctx.app.store.get(REFUNDS, '', ctx.params.id);
  if (!record || !inScope(ctx.sites, record.siteId)) throw notFound();
  return record;
}

function move(ctx, from, change) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const record = loadRefund(ctx);
    if (record.status !== from) {
      throw new HttpError(409, 'BAD_STATUS', `This request is ${record.status}; only a ${from} request can be ${change.word}.`);
    }
    const at = now();
    const next = { ...record, ...change.fields(record, at), updatedAt: at };
    return { status: 200, body: store.update(REFUNDS, '', next) };
  });
}

// An invoice's approved requests waiting to be paid, in hundredths; `except` left out.
function approvedUnpaidCents(store, invoiceId, except = null) {
  return store.query(REFUNDS, '', { filters: [{ names: ['invoiceId'], values: [String(invoiceId)] }] })
    .filter((r) => r.status === 'APPROVED' && r.id !== except).reduce((s, r) => s + cents(r.amount), 0);
}

// Approval holds what is left to refund on the invoice for this request: what was paid, less what
// went back, less the requests already approved and waiting to be paid.
// The approver is never the one who asked: a refund takes two people before it is paid out.
function approveRefund(ctx) {
  return move(ctx, 'REQUESTED', {
    word: 'approved',
    fields: (record, at) => {
      if (record.requestedBy === ctx.session.user.id) {
        throw new HttpError(403, 'OWN_REQUEST', 'You asked for this refund; another approver must approve it.');
      }
      if (record.invoiceId) {
        const left = billing.netPaidCents(ctx.app.store, record.invoiceId) - approvedUnpaidCents(ctx.app.store, record.invoiceId, record.id);
        if (cents(record.amount) > left) {
          throw new HttpError(409, 'ABOVE_REFUNDABLE', `Only UGX ${shillings(Math.max(0, left)).toLocaleString('en-US')} is left to refund on this invoice `
            + 'once the requests already approved are paid; reject this request or cancel another.');
        }
      }
      return { status: 'APPROVED', approvedBy: ctx.session.user.id, approvedByName: who(ctx).name, approvedAt: at };
    },
  });
}

// PATCH /api/finance/refunds/:id/cancel {reason}  A request that will not be paid (raised twice,
// or approved for more than is left) is cancelled with its reason, from REQUESTED or APPROVED.
async function cancelRefund(ctx) {
  const body = await readJsonObject(ctx.req);
  const reason = fields.text(body, 'reason', 'The reason', { required: true, multiline: true, max: 2000 });
  const { store } = ctx.app;
  return store.transaction(() => {
    const record = loadRefund(ctx);
    if (record.status !== 'REQUESTED' && record.status !== 'APPROVED') {
      throw new HttpError(409, 'BAD_STATUS', `This request is ${record.status}; only a REQUESTED or APPROVED request can be cancelled.`);
    }
    const at = now();
    return { status: 200, body: store.update(REFUNDS, '', { ...record, status: 'CANCELLED', cancelReason: reason, cancelledBy: ctx.session.user.id,
      cancelledByName: who(ctx).name, cancelledAt: at, updatedAt: at }) };
  });
}

function rejectRefund(ctx) {
  return move(ctx, 'REQUESTED', { word: 'rejected', fields: (_, at) => ({ status: 'REJECTED', rejectedBy: ctx.session.user.id, rejectedByName: who(ctx).name, rejectedAt: at }) });
}

// PATCH /api/finance/refunds/:id/pay {method}  An invoice's refund goes back as a negative
// payment under it, within what is paid and not yet refunded.
async function payRefund(ctx) {
  const body = await readJsonObject(ctx.req);
  const method = fields.oneOf(body, 'method', 'The payment method', PAYOUT_METHODS, { required: false, fallback: 'CASH' });
  return move(ctx, 'APPROVED', {
    word: 'paid',
    // The money leaves once: under the invoice (back to the account or wallet that paid it, the
    // rest in `method`), or, without an invoice, as a movement of its own at the request's site.
    fields: (record, at) => {
      const by = ctx.session.user.id;
      const payments = record.invoiceId
        ? billing.payRefund(ctx.app.store, record.invoiceId, { amountCents: cents(record.amount), method, reason: text(record.reason), by,
          actor: ctx.session.user, at }).payments
        : [billing.payRefundWithoutInvoice(ctx.app.store, { siteId: record.siteId, amountCents: cents(record.amount), method,
          reason: text(record.reason), by, at })];
      return { status: 'PAID', method, paidBy: by, paidByName: who(ctx).name, paidAt: at, paymentId: payments[payments.length - 1].id,
        paymentIds: payments.map((p) => p.id) };
    },
  });
}

// ---- Settlements ---------------------------------------------------------------------------------

function siteParam(ctx) {
  const site = (ctx.url.searchParams.get('site_id') ?? '').trim();
  if (!site) throw new HttpError(400, 'MISSING_FIELD', 'Choose a site.', { field: 'site_id' });
  if (!inScope(ctx.sites, site)) throw FORBIDDEN();
  return site;
}

function settlementsOf(store, site) {
  const by = (key) => store.query(SETTLEMENTS, '', { filters: [{ names: [key], values: [site] }] }).reverse();
  return { incoming: by('toSiteId'), outgoing: by('fromSiteId') };
}

function listSettlements(ctx) {
  return { status: 200, body: settlementsOf(ctx.app.store, siteParam(ctx)) };
}

function settlementSummary(ctx) {
  const { incoming, outgoing } = settlementsOf(ctx.app.store, siteParam(ctx));
  const pending = (list) => list.filter((s) => s.status !== 'SETTLED').reduce((sum, s) => sum + cents(s.amount), 0);
  const inPending = pending(incoming);
  const outPending = pending(outgoing);
  return {
    status: 200,
    body: {
      netBalance: shillings(inPending - outPending),
      incoming: { pending: shillings(inPending), total: incoming.length },
      outgoing: { pending: shillings(outPending), total: outgoing.length },
    },
  };
}

// A debt the backend raises when one site collects money that is another's: PENDING, owed by
// `fromSiteId` (which holds the money) to `toSiteId`. `amount` in shillings, as text or number,
// above 0 with at most two decimals.
function raiseSettlement(store, { fromSiteId, toSiteId, amount, reason, source = null }) {
  const from = text(fromSiteId);
  const to = text(toSiteId);
  if (!from || !to || from === to) throw new Error('A settlement is owed between two different sites.');
  const owed = cents(amount);
  if (!(owed > 0) || !/^\s*\d+(\.\d{1,2})?\s*$/.test(text(amount))) throw new Error('A settlement owes an amount above 0.');
  const at = now();
  return store.insert(SETTLEMENTS, '', {
    id: `STL-${newId().slice(0, 8).toUpperCase()}`, fromSiteId: from, toSiteId: to, amount: shillings(owed),
    reason: text(reason) || null, status: 'PENDING', source, createdAt: at, acknowledgedAt: null, settledAt: null, updatedAt: at,
  });
}

const NEXT = { PENDING: 'ACKNOWLEDGED', ACKNOWLEDGED: 'SETTLED' };

// PATCH /api/settlements/:id/status {status}  One step forward, by the site owed the money.
async function settlementStatus(ctx) {
  const body = await readJsonObject(ctx.req);
  const status = fields.oneOf(body, 'status', 'The status', ['ACKNOWLEDGED', 'SETTLED']);
  const { store } = ctx.app;
  return store.transaction(() => {
    const s = store.get(SETTLEMENTS, '', ctx.params.id);
    if (!s || !inScope(ctx.sites, s.toSiteId)) throw notFound();
    if (NEXT[s.status] !== status) {
      throw new HttpError(409, 'BAD_STATUS', `This settlement is ${s.status}; it cannot become ${status}.`, { field: 'status' });
    }
    const at = now();
    const stamp = status === 'ACKNOWLEDGED' ? { acknowledgedAt: at, acknowledgedBy: ctx.session.user.id } : { settledAt: at, settledBy: ctx.session.user.id };
    return { status: 200, body: store.update(SETTLEMENTS, '', { ...s, status, ...stamp, updatedAt: at }) };
  });
}

module.exports = {
  officeDay, cents, shillings, openShiftOf, SHIFTS, EXPENDITURES, OTHER_INCOME, REFUNDS, SETTLEMENTS, CAN_APPROVE, CAN_PAY,
  listShifts, openShift, closeShift, shiftTransactions, shiftExpenditure, listExpenditures, createExpenditure,
  createOtherIncome, listOtherIncome, nextOtherIncomeNo, listRefunds, createRefund, approveRefund, rejectRefund, payRefund, cancelRefund,
  approvedUnpaidCents,
  listSettlements, settlementSummary, settlementStatus, raiseSettlement,
};
