'use strict';
// The rest of the invoice workspace's requests: new
// lines, wallet deposits, payers (the schemes are the payer desk's), and online payment orders with
// a small read-only checkout page on loopback.

const http = require('node:http');
const crypto = require('node:crypto');
const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { cents, shillings } = require('./money.cjs');
const inv = require('./invoices.cjs');
const { patientById } = require('../patients/api.cjs');
const { serviceById } = require('../orgsetup/api.cjs');
const { schemeById, schemeIsActive, activeMembership, claimHolding } = require('../insurance/api.cjs');
const fields = require('../../fields.cjs');

const text = (v) => (v === undefined || v === null ? '' : String(v));

// POST /api/invoices/:id/items: billing rights, or edit rights on visits (the
// visit workspace's charges). Each line is its own source ("charge:<id>").
async function addItem(ctx) {
  if (!inv.may(ctx, ['billing', 'finance', 'visits'])) throw new HttpError(403, 'FORBIDDEN', 'You do not have permission to do this.');
  const body = await readJsonObject(ctx.req);
  if (typeof body.description !== 'string' || body.description.trim() === '') {
    throw new HttpError(400, 'BAD_DESCRIPTION', 'Describe the item.', { field: 'description' });
  }
  const description = fields.text(body, 'description', 'The description', { required: true, max: 500 });
  const quantity = body.quantity;
  if (!Number.isInteger(quantity) || quantity < 1 || quantity > 1_000_000) {
    throw new HttpError(400, 'BAD_QUANTITY', 'The quantity must be a whole number of at least 1.', { field: 'quantity' });
  }
  const { store } = ctx.app;
  const serviceId = fields.id(body, 'serviceId', 'The service', { required: false });
  const service = serviceId ? serviceById(store, serviceId) : null;
  if (serviceId && !service) throw new HttpError(400, 'BAD_SERVICE', 'This service is not in the catalogue.', { field: 'serviceId' });
  // A catalogue service is charged at the catalogue's price, whatever price was sent; only a
  // service the catalogue gives no price, or a line without a service, takes the sent one.
  const catalogued = service ? cents(service.price) : null;
  const unit = catalogued !== null && catalogued >= 0 ? catalogued
    : fields.amountCents(body, 'unitPrice', 'The unit price', { minExclusive: false });
  return store.transaction(() => {
    const invoice = inv.loadInvoice(store, ctx.params.id);
    if (invoice.status === 'VOID') throw new HttpError(409, 'INVOICE_VOID', 'This invoice is void.');
    const lineId = newId();
    const line = {
      id: lineId, description, quantity, unitPrice: shillings(unit), lineTotal: shillings(unit * quantity),
      payerType: 'PATIENT', serviceId: service ? service.id : null, sourceRef: `charge:${lineId}`, createdAt: now(),
    };
    const next = { ...invoice, items: [...(invoice.items ?? []), line], updatedAt: now() };
    store.update('invoices', '', next);
    return { status: 201, body: inv.fullInvoice(store, inv.settle(store, next)) };
  });
}

const DEPOSIT_METHODS = ['CASH', 'MOMO_MANUAL', 'CARD_MANUAL', 'BANK', 'CHEQUE'];

// POST /api/patients/:patientId/wallet/deposit {amount, description, reference, method?}: the
// deposit keeps its method (cash when none is sent) and the patient's site, for the cashbook.
async function deposit(ctx) {
  inv.requireMoney(ctx);
  const body = await readJsonObject(ctx.req);
  const amount = inv.positiveCents(body.amount);
  const method = fields.oneOf(body, 'method', 'The payment method', DEPOSIT_METHODS, { required: false, fallback: 'CASH' });
  const { store } = ctx.app;
  const patientId = ctx.params.patientId;
  const patient = patientById(store, patientId);
  if (!patient) throw notFound();
  return store.transaction(() => {
    const at = now();
    const wallet = store.get('wallets', '', patientId);
    const balance = (cents(wallet?.balance) ?? 0) + amount;
    if (wallet) store.update('wallets', '', { ...wallet, balance: shillings(balance), updatedAt: at });
    else store.insert('wallets', '', { id: patientId, patientId, balance: shillings(balance), createdAt: at, updatedAt: at });
    store.insert('wallets/transactions', patientId, {
      id: newId(), walletId: patientId, type: 'DEPOSIT', amount: shillings(amount),
      description: fields.text(body, 'description', 'The description', { max: 500 }) || 'Deposit',
      reference: fields.text(body, 'reference', 'The reference', { max: 200 }) || null,
      method, siteId: patient.siteId ?? null, by: ctx.session.user.id ?? null, createdAt: at, updatedAt: at,
    });
    return { status: 201, body: { patientId, balance: shillings(balance), newBalance: shillings(balance) } };
  });
}

function getPayers(ctx) {
  inv.requireView(ctx);
  const invoice = inv.loadInvoice(ctx.app.store, ctx.params.id);
  return { status: 200, body: invoice.payers ?? [] };
}

// PUT /api/invoices/:id/payers {payers: [{payerType, schemeId, portionAmount}]}:
// portions must add up to the total; a scheme payer needs an active scheme.
async function putPayers(ctx) {
  inv.requireMoney(ctx);
  const body = await readJsonObject(ctx.req);
  if (!Array.isArray(body.payers) || body.payers.length === 0) {
    throw new HttpError(400, 'BAD_PAYERS', 'Give at least one payer.', { field: 'payers' });
  }
  const { store } = ctx.app;
  const payers = body.payers.map((p) => {
    const payerType = text(p?.payerType);
    if (payerType !== 'PATIENT' && payerType !== 'SCHEME') throw new HttpError(400, 'BAD_PAYERS', 'A payer is the patient or a scheme.');
    const portion = cents(p.portionAmount);
    if (portion === null || portion < 0) throw new HttpError(400, 'BAD_PAYERS', 'Each portion must be an amount of 0 or more.');
    let schemeId = null;
    if (payerType === 'SCHEME') {
      const scheme = schemeById(store, text(p.schemeId));
      if (!scheme || !schemeIsActive(store, scheme.id)) throw new HttpError(400, 'BAD_PAYERS', 'Choose an active scheme for each scheme payer.');
      schemeId = scheme.id;
    }
    return { payerType, schemeId, portionAmount: shillings(portion), portion };
  });
  return store.transaction(() => {
    const invoice = inv.loadInvoice(store, ctx.params.id);
    if (invoice.status === 'VOID') throw new HttpError(409, 'INVOICE_VOID', 'This invoice is void.');
    // A claimed share stays as claimed: the claim asks the scheme for exactly it.
    const claim = claimHolding(store, invoice.id);
    if (claim) throw new HttpError(409, 'ALREADY_CLAIMED', `The scheme's share of this invoice is in claim ${claim}; the split cannot change now.`);
    // A scheme shares only the invoice of its member, the membership active on the invoice's date.
    const day = String(invoice.createdAt ?? now()).slice(0, 10);
    for (const p of payers) {
      if (p.payerType !== 'SCHEME' || p.portion === 0) continue;
      if (!activeMembership(store, p.schemeId, invoice.patientId, day)) {
        throw new HttpError(400, 'NOT_A_MEMBER', `The patient has no active membership of ${schemeById(store, p.schemeId)?.name ?? 'this scheme'} on the invoice's date.`,
          { field: 'payers' });
      }
    }
    const total = inv.totalCents(invoice);
    const sum = payers.reduce((s, p) => s + p.portion, 0);
    if (sum !== total) {
      throw new HttpError(400, 'SPLIT_MISMATCH',
        `The portions add up to UGX ${shillings(sum).toLocaleString('en-US')}, not the total of UGX ${shillings(total).toLocaleString('en-US')}.`);
    }
    // What the patient has already paid stays the patient's: a scheme takes a share only of
    // what is left, or the clinic would be paid twice for it.
    const paid = inv.paidCents(inv.paymentsOf(store, invoice.id));
    const patientShare = payers.filter((p) => p.payerType === 'PATIENT').reduce((s, p) => s + p.portion, 0);
    if (paid > patientShare) {
      throw new HttpError(409, 'PAID_ABOVE_SHARE', `The patient has already paid UGX ${shillings(paid).toLocaleString('en-US')}, more than `
        + `the patient's share of UGX ${shillings(patientShare).toLocaleString('en-US')}; the schemes can share only what is not yet paid.`,
      { field: 'payers' });
    }
    const saved = payers.map(({ portion, ...rest }) => rest);
    store.update('invoices', '', { ...invoice, payers: saved, updatedAt: now() });
    return { status: 200, body: saved };
  });
}

// ---- Online payment orders ------------------------------------------------------------------------

const GATEWAY_COUNTRIES = new Set(['UG', 'KE']);
const orders = new Map(); // reference -> {amount, currency, description}
let checkout = null;

// The checkout page: read-only, on loopback, without the desktop token and
// without patient data (the order's reference, amount and description only).
function checkoutServer() {
  if (checkout) return checkout;
  checkout = new Promise((resolve, reject) => {
    const server = http.createServer((req, res) => {
      const ref = new URL(req.url, 'http://127.0.0.1').searchParams.get('ref') ?? '';
      const order = orders.get(ref);
      const esc = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
      const page = order
        ? `<!doctype html><meta charset="utf-8"><title>Pesapal checkout</title><h1>Pesapal checkout (demo)</h1>
<p>${esc(order.description)}</p><p>Amount: ${esc(order.currency)} ${esc(order.amount.toLocaleString('en-US'))}</p>
<p>Order ${esc(ref)}. This demo page takes no payment.</p>`
        : '<!doctype html><meta charset="utf-8"><title>Pesapal checkout</title><p>No such order.</p>';
      res.writeHead(order ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
      res.end(page);
    });
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      server.unref(); // never keeps the backend running
      resolve(server.address().port);
    });
  });
  return checkout;
}

// POST /api/pesapal/submit-order
async function submitOrder(ctx) {
  inv.requireMoney(ctx);
  const body = await readJsonObject(ctx.req);
  const amount = inv.positiveCents(body.amount);
  const country = text(body.countryCode);
  if (!GATEWAY_COUNTRIES.has(country)) return { status: 200, body: { message: `Pesapal is not configured for ${country || 'this country'}.` } };
  const invoice = inv.loadInvoice(ctx.app.store, fields.id(body, 'invoiceId', 'The invoice'));
  const ref = crypto.randomBytes(8).toString('hex');
  orders.set(ref, { amount: shillings(amount), currency: text(body.currency) || 'UGX', description: `Invoice ${invoice.invoiceNumber}` });
  const port = await checkoutServer();
  return { status: 200, body: { orderTrackingId: ref, redirectUrl: `http://127.0.0.1:${port}/checkout?ref=${ref}` } };
}

module.exports = { addItem, deposit, getPayers, putPayers, submitOrder };
