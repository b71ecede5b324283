'use strict';
// Payment schemes (insurers and corporate clients), the patients enrolled in them, and the claims
// that gather a scheme's portions of invoices. Amounts are added in integer hundredths; replies
// carry shillings. The portions come from billing's payer splits; a portion is claimed while a
// claim that is not rejected holds its invoice.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope } = require('../../site-access.cjs');
const billing = require('../billing/api.cjs');
const { patientById } = require('../patients/api.cjs');

const SCHEMES = 'schemes';
const MEMBERSHIPS = 'scheme-memberships';
const CLAIMS = 'scheme-claims';

const TYPES = new Set(['INSURER', 'CORPORATE']);
const CYCLES = new Set(['WEEKLY', 'MONTHLY', 'QUARTERLY', 'ANNUALLY']);
const MEMBER_STATUSES = new Set(['ACTIVE', 'SUSPENDED']);
// A claim moves only forward: drafted, submitted, then approved or rejected.
const CLAIM_MOVES = { DRAFT: ['SUBMITTED'], SUBMITTED: ['APPROVED', 'REJECTED'] };

const shillings = (c) => Math.round(c) / 100;
const bad = (field, message) => new HttpError(400, 'BAD_FIELD', message, { field });
const noSite = (v) => v === undefined || v === null || v === '';

// ---- Schemes -------------------------------------------------------------------------------------

function schemeRow(s) {
  const row = {
    id: s.id, name: s.name, type: s.type ?? 'INSURER', site_id: s.siteId ?? null,
    contact_name: s.contactName ?? '', contact_email: s.contactEmail ?? '', contact_phone: s.contactPhone ?? '',
    address: s.address ?? '', billing_cycle: s.billingCycle ?? 'MONTHLY',
    is_active: s.isActive === true, isActive: s.isActive === true,
  };
  if (s.creditAccount) {
    row.account_balance = s.creditAccount.balance;
    row.account_credit_limit = s.creditAccount.creditLimit;
  }
  return row;
}

function schemeInScope(ctx, id) {
  const s = ctx.app.store.get(SCHEMES, '', String(id ?? ''));
  if (!s || !inScope(ctx.sites, s.siteId)) throw notFound();
  return s;
}

// GET /api/schemes: a bare list, the schemes of every site the user works at and the org-wide ones.
function listSchemes(ctx) {
  const rows = ctx.app.store.listAll(SCHEMES).filter((s) => inScope(ctx.sites, s.siteId))
    .sort((a, b) => String(a.name).localeCompare(String(b.name)));
  return { status: 200, body: rows.map(schemeRow) };
}

// The eight keys of the scheme form. An edit may send back a type or cycle the scheme already had.
function schemeFields(ctx, body, before) {
  const name = fields.text(body, 'name', 'The name', { required: true });
  const pick = (field, label, allowed, fallback) => {
    const v = body[field];
    if (v === undefined || v === null || v === '') return before?.[field] ?? fallback;
    if (typeof v !== 'string' || !(allowed.has(v) || v === before?.[field])) throw bad(field, `${label} is not one we know.`);
    return v;
  };
  const type = pick('type', 'The type', TYPES, 'INSURER');
  const billingCycle = pick('billingCycle', 'The billing cycle', CYCLES, 'MONTHLY');
  let siteId = body.siteId;
  if (noSite(siteId)) siteId = null;
  else {
    siteId = String(siteId);
    if (!ctx.app.store.get('sites', '', siteId)) throw bad('siteId', 'The site was not found.');
    if (!inScope(ctx.sites, siteId)) throw bad('siteId', 'The site is not one you work at.');
  }
  return {
    name, type, siteId, billingCycle,
    contactName: fields.text(body, 'contactName', 'The contact name') ?? '',
    contactEmail: fields.text(body, 'contactEmail', 'The contact e-mail') ?? '',
    contactPhone: fields.text(body, 'contactPhone', 'The phone') ?? '',
    address: fields.text(body, 'address', 'The address', { multiline: true, max: 1000 }) ?? '',
  };
}

async function createScheme(ctx) {
  const body = await readJsonObject(ctx.req);
  const values = schemeFields(ctx, body, null);
  const at = now();
  const record = { id: newId(), ...values, isActive: true, createdAt: at, updatedAt: at };
  ctx.app.store.insert(SCHEMES, '', record);
  return { status: 201, body: schemeRow(record) };
}

// PATCH /api/schemes/:id: the form's eight keys, or `isActive` alone.
async function updateScheme(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  return store.transaction(() => {
    const before = schemeInScope(ctx, ctx.params.id);
    let next;
    if (Object.keys(body).length === 1 && 'isActive' in body) {
      if (typeof body.isActive !== 'boolean') throw bad('isActive', 'Whether the scheme is active must be true or false.');
      next = { ...before, isActive: body.isActive };
    } else {
      next = { ...before, ...schemeFields(ctx, body, before) };
      if ('isActive' in body) {
        if (typeof body.isActive !== 'boolean') throw bad('isActive', 'Whether the scheme is active must be true or false.');
        next.isActive = body.isActive;
      }
    }
    next.updatedAt = now();
    store.update(SCHEMES, '', next);
    return { status: 200, body: schemeRow(next) };
  });
}

// POST /api/schemes/:id/credit-account {creditLimit}: one account per scheme, starting at 0.
async function createCreditAccount(ctx) {
  const body = await readJsonObject(ctx.req);
  const limit = fields.amountCents(body, 'creditLimit', 'The credit limit', { min: 0, minExclusive: false });
  const { store } = ctx.app;
  return store.transaction(() => {
    const scheme = schemeInScope(ctx, ctx.params.id);
    if (scheme.creditAccount) throw new HttpError(409, 'ACCOUNT_EXISTS', `${scheme.name} already has a credit account.`);
    const next = { ...scheme, creditAccount: { balance: 0, creditLimit: shillings(limit), createdAt: now() }, updatedAt: now() };
    store.update(SCHEMES, '', next);
    return { status: 201, body: schemeRow(next) };
  });
}

// ---- Memberships ----------------------------------------------------------------------------------

function membershipRow(m) {
  return { id: m.id, schemeId: m.schemeId, patientId: m.patientId, memberNo: m.memberNo ?? null,
    expiryDate: m.expiryDate ?? null, status: m.status, createdAt: m.createdAt };
}

// GET /api/schemes/:id/memberships: in the order they were made.
function listMemberships(ctx) {
  const scheme = schemeInScope(ctx, ctx.params.id);
  const rows = ctx.app.store.query(MEMBERSHIPS, '', { filters: [{ names: ['schemeId'], values: [scheme.id] }] });
  return { status: 200, body: rows.map(membershipRow) };
}

// POST /api/patients/:patientId/schemes {schemeId, memberNo, expiryDate}
async function enrol(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const patient = patientById(store, ctx.params.patientId);
  if (!patient || !inScope(ctx.sites, patient.siteId)) throw notFound();
  const schemeId = fields.text(body, 'schemeId', 'The scheme', { required: true });
  const scheme = store.get(SCHEMES, '', schemeId);
  if (!scheme || !inScope(ctx.sites, scheme.siteId)) throw bad('schemeId', 'The scheme was not found.');
  const memberNo = fields.text(body, 'memberNo', 'The member number') ?? '';
  let expiryDate = body.expiryDate;
  if (noSite(expiryDate)) expiryDate = null;
  else if (typeof expiryDate !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(expiryDate) || Number.isNaN(Date.parse(expiryDate))) {
    throw bad('expiryDate', 'The expiry date is not a date (YYYY-MM-DD).');
  }
  const at = now();
  const record = { id: newId(), schemeId: scheme.id, patientId: patient.id, memberNo, expiryDate, status: 'ACTIVE', createdAt: at, updatedAt: at };
  store.insert(MEMBERSHIPS, '', record);
  return { status: 201, body: membershipRow(record) };
}

// PATCH /api/patients/:patientId/schemes/:id {status}: the membership is named by its id alone.
async function membershipStatus(ctx) {
  const body = await readJsonObject(ctx.req);
  const status = fields.text(body, 'status', 'The status', { required: true });
  if (!MEMBER_STATUSES.has(status)) throw bad('status', 'A membership is made ACTIVE or SUSPENDED.');
  const { store } = ctx.app;
  return store.transaction(() => {
    const m = store.get(MEMBERSHIPS, '', String(ctx.params.id));
    if (!m) throw notFound();
    const scheme = store.get(SCHEMES, '', m.schemeId);
    if (scheme && !inScope(ctx.sites, scheme.siteId)) throw notFound();
    if (m.status === 'EXPIRED') throw new HttpError(409, 'MEMBERSHIP_EXPIRED', 'An expired membership cannot be changed.');
    const next = { ...m, status, updatedAt: now() };
    store.update(MEMBERSHIPS, '', next);
    return { status: 200, body: membershipRow(next) };
  });
}

// ---- Claims ---------------------------------------------------------------------------------------

function claimRow(c) {
  return {
    id: c.id, claim_number: c.claimNumber, scheme_id: c.schemeId, status: c.status, total_amount: shillings(c.totalCents),
    submitted_at: c.submittedAt ?? null, paid_at: c.paidAt ?? null, created_at: c.createdAt,
    items: c.items.map((i) => ({ invoice_id: i.invoiceId, description: i.description, amount: shillings(i.amountCents) })),
  };
}

// The invoice ids of the scheme already held by a claim that is not rejected.
function claimedInvoices(store, schemeId) {
  const held = new Set();
  for (const c of store.query(CLAIMS, '', { filters: [{ names: ['schemeId'], values: [schemeId] }] })) {
    if (c.status === 'REJECTED') continue;
    for (const i of c.items) held.add(String(i.invoiceId));
  }
  return held;
}

function unclaimedPortions(ctx, schemeId) {
  const held = claimedInvoices(ctx.app.store, schemeId);
  return billing.schemePortions(ctx.app.store, schemeId)
    .filter((p) => !held.has(String(p.invoiceId)) && inScope(ctx.sites, p.siteId));
}

// GET /api/claims/by-scheme/:schemeId: newest first.
function claimsOfScheme(ctx) {
  const scheme = schemeInScope(ctx, ctx.params.schemeId);
  const rows = ctx.app.store.query(CLAIMS, '', { filters: [{ names: ['schemeId'], values: [scheme.id] }] })
    .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
  return { status: 200, body: rows.map(claimRow) };
}

// GET /api/schemes/:id/unclaimed-invoices
function unclaimed(ctx) {
  const scheme = schemeInScope(ctx, ctx.params.id);
  const rows = unclaimedPortions(ctx, scheme.id).map((p) => ({
    invoice_id: p.invoiceId, invoice_number: p.invoiceNumber, patient_name: p.patientName, patient_code: p.patientCode,
    invoice_date: p.invoiceDate, total_amount: shillings(p.totalCents), portion_amount: shillings(p.portionCents),
  }));
  return { status: 200, body: rows };
}

function nextClaimNumber(store, at) {
  const day = at.slice(0, 10).replaceAll('-', '');
  const n = store.listAll(CLAIMS).filter((c) => String(c.claimNumber).startsWith(`CLM-${day}-`)).length + 1;
  return `CLM-${day}-${String(n).padStart(4, '0')}`;
}

// POST /api/claims/batch {schemeId, invoiceIds}: a DRAFT claim of the portions, in the order given.
async function batch(ctx) {
  const body = await readJsonObject(ctx.req);
  const schemeId = fields.text(body, 'schemeId', 'The scheme', { required: true });
  if (!Array.isArray(body.invoiceIds) || body.invoiceIds.length === 0) throw bad('invoiceIds', 'Choose at least one invoice.');
  const ids = body.invoiceIds.map((v) => (typeof v === 'string' || typeof v === 'number' ? String(v) : ''));
  if (ids.some((v) => v === '')) throw bad('invoiceIds', 'Each invoice is named by its id.');
  if (new Set(ids).size !== ids.length) throw bad('invoiceIds', 'An invoice is chosen twice.');
  const { store } = ctx.app;
  return store.transaction(() => {
    const scheme = store.get(SCHEMES, '', schemeId);
    if (!scheme || !inScope(ctx.sites, scheme.siteId)) throw bad('schemeId', 'The scheme was not found.');
    const open = new Map(unclaimedPortions(ctx, scheme.id).map((p) => [String(p.invoiceId), p]));
    const held = claimedInvoices(store, scheme.id);
    const items = ids.map((id) => {
      const p = open.get(id);
      if (!p) {
        if (held.has(id)) throw new HttpError(409, 'ALREADY_CLAIMED', `An invoice chosen is already in a claim of ${scheme.name}.`, { field: 'invoiceIds' });
        throw bad('invoiceIds', `An invoice chosen has no portion for ${scheme.name}.`);
      }
      return { invoiceId: p.invoiceId, description: `Invoice ${p.invoiceNumber}${p.patientName ? ` — ${p.patientName}` : ''}`, amountCents: p.portionCents };
    });
    const at = now();
    const claim = {
      id: newId(), claimNumber: nextClaimNumber(store, at), schemeId: scheme.id, siteId: scheme.siteId ?? null, status: 'DRAFT',
      totalCents: items.reduce((s, i) => s + i.amountCents, 0), items, createdBy: ctx.session.user.id, createdAt: at, updatedAt: at,
    };
    store.insert(CLAIMS, '', claim);
    return { status: 201, body: claimRow(claim) };
  });
}

// PATCH /api/claims/:id/status {status}
async function claimStatus(ctx) {
  const body = await readJsonObject(ctx.req);
  const status = fields.text(body, 'status', 'The status', { required: true });
  const { store } = ctx.app;
  return store.transaction(() => {
    const claim = store.get(CLAIMS, '', String(ctx.params.id));
    if (!claim || !inScope(ctx.sites, claim.siteId)) throw notFound();
    if (!(CLAIM_MOVES[claim.status] ?? []).includes(status)) {
      throw new HttpError(409, 'BAD_STATUS', `A ${claim.status.toLowerCase()} claim cannot be made ${status.toLowerCase()}.`, { field: 'status' });
    }
    const at = now();
    const next = { ...claim, status, updatedAt: at };
    if (status === 'SUBMITTED') next.submittedAt = at;
    if (status === 'APPROVED') next.approvedAt = at;
    if (status === 'REJECTED') next.rejectedAt = at;
    store.update(CLAIMS, '', next);
    return { status: 200, body: claimRow(next) };
  });
}

const VIEW = { feature: ['schemes', 'claims', 'billing', 'finance'], right: 'view' };
const SCHEME_EDIT = { feature: 'schemes', right: 'edit' };

module.exports = {
  SCHEMES, MEMBERSHIPS, CLAIMS,
  schemeRoutes: [
    { method: 'GET', path: '/api/schemes', handler: listSchemes, needs: VIEW },
    { method: 'POST', path: '/api/schemes', fields: { name: 'text', type: 'text', billingCycle: 'text', siteId: 'id', contactName: 'text', contactEmail: 'text', contactPhone: 'text', address: { kind: 'note', max: 1000 } }, handler: createScheme, needs: SCHEME_EDIT },
    { method: 'PATCH', path: '/api/schemes/:id', fields: { name: 'text', type: 'text', billingCycle: 'text', siteId: 'id', contactName: 'text', contactEmail: 'text', contactPhone: 'text', address: { kind: 'note', max: 1000 }, isActive: 'flag' }, handler: updateScheme, needs: SCHEME_EDIT },
    { method: 'POST', path: '/api/schemes/:id/credit-account', fields: { creditLimit: 'amount' }, handler: createCreditAccount, needs: SCHEME_EDIT },
    { method: 'GET', path: '/api/schemes/:id/memberships', handler: listMemberships, needs: { feature: ['schemes', 'claims'], right: 'view' } },
    { method: 'POST', path: '/api/patients/:patientId/schemes', fields: { schemeId: 'id', memberNo: 'text', expiryDate: 'date' }, ids: { schemeId: 'schemes' }, handler: enrol, needs: SCHEME_EDIT },
    { method: 'PATCH', path: '/api/patients/:patientId/schemes/:id', fields: { status: 'text' }, handler: membershipStatus, needs: SCHEME_EDIT },
    { method: 'GET', path: '/api/schemes/:id/unclaimed-invoices', handler: unclaimed, needs: { feature: 'claims', right: 'view' } },
    { method: 'GET', path: '/api/claims/by-scheme/:schemeId', handler: claimsOfScheme, needs: { feature: 'claims', right: 'view' } },
    { method: 'POST', path: '/api/claims/batch', fields: { schemeId: 'text', invoiceIds: 'list' }, ids: { schemeId: 'schemes', 'invoiceIds[]': 'invoices' }, handler: batch, needs: { feature: 'claims', right: 'create' } },
    { method: 'PATCH', path: '/api/claims/:id/status', fields: { status: 'text' }, handler: claimStatus, needs: { feature: 'claims', right: 'edit' } },
  ],
};
