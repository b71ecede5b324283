'use strict';
// The network's financial records: made from completed referrals (one without a price stays
// unattributed), listed by the overview's filters and paged, summed per currency and never across
// currencies; each action bumps the version, refuses a stale copy and a voided record; the
// patient's share goes on billing's invoice and the cashier's payment is allocated to it; a
// cashier reads but changes nothing; the policy is the managers'.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, withRecords } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');

const F = '/api/network/finance';

const ok = (res, status = 200) => {
  assert.equal(res.status, status, JSON.stringify(res.body));
  return res.body;
};

// An organisation with a partner provider, a patient, an active scheme and completed referrals:
// UGX with shares, USD, KES with decimals, one without a price, one not completed.
async function world(t) {
  const w = await startWorld(t, { roles: ['CASHIER', 'CASHIER_EXTRA', 'ACCOUNTANT'] });
  const db = openRecords(w.dataDir);
  t.after(() => db.close());
  const { org } = db.prepare("SELECT data ->> '$.organizationId' AS org FROM records WHERE collection = 'sites' ORDER BY seq LIMIT 1").get();
  const at = new Date().toISOString();
  withRecords(w.dataDir, (store) => {
    store.insert('network-providers', '', { id: 'P1', organizationId: org, legalEntityName: 'Mbale Imaging Ltd', tradingName: 'Mbale Imaging',
      providerType: 'IMAGING_CENTRE', networkStatus: 'ACTIVE', createdAt: at, updatedAt: at });
    store.insert('network-providers', '', { id: 'P2', organizationId: org, legalEntityName: 'Tororo Lab', providerType: 'LABORATORY',
      networkStatus: 'ACTIVE', createdAt: at, updatedAt: at });
    store.insert('patients', '', { id: 'PAT1', siteId: w.main, firstName: 'Grace', lastName: 'Akello', patientCode: 'P-0001', createdAt: at, updatedAt: at });
    store.insert('schemes', '', { id: 'SCH1', name: 'Jubilee Health', isActive: true, createdAt: at, updatedAt: at });
    const ref = (id, extra) => store.insert('network-referrals', '', { id, organizationId: org, siteId: w.main, status: 'SERVICE_COMPLETED',
      completedAt: '2026-03-02T10:00:00Z', createdAt: at, updatedAt: at, ...extra });
    ref('R-UGX', { reference: 'NW-1', patientId: 'PAT1', patientName: 'Grace Akello', providerId: 'P1', service: 'CT head', currency: 'UGX',
      gross: 300000, patientShare: 300000, thirdPartyShare: 0, partnerPayable: 240000 });
    ref('R-USD', { reference: 'NW-2', patientName: 'Ann Apio', providerId: 'P2', service: 'Full blood count', currency: 'USD', gross: 40.5,
      partnerPayable: 30.25, completedAt: '2026-02-10T10:00:00Z' });
    ref('R-KES', { reference: 'NW-3', patientName: 'Joy Auma', providerId: 'P2', service: 'Malaria test', currency: 'kes', gross: '1500.50', partnerPayable: '1200' });
    ref('R-FREE', { reference: 'NW-4', patientName: 'Tom Ouma', providerId: 'P1', service: 'Eye test' });
    ref('R-OPEN', { reference: 'NW-5', patientName: 'Sam Oloo', providerId: 'P1', service: 'MRI knee', status: 'SERVICE_IN_PROGRESS', currency: 'UGX', gross: 9 });
  });
  const admin = w.sending('ORG_ADMIN');
  const byRef = async (reference) => (await admin('GET', `${F}/transactions?q=${reference}`)).body.rows[0];
  return { ...w, org, db, digest: () => recordsDigest(db), admin, byRef };
}

test('network financial records', async (t) => {
  const w = await world(t);
  const { admin } = w;

  await t.test('checking completed services makes one record per priced completed referral, once; the rest stay unattributed', async () => {
    assert.equal(ok(await admin('GET', `${F}/summary`)).unattributedCompleted, 4);
    assert.deepEqual(ok(await admin('POST', `${F}/sync`, {})), { created: 3 });
    assert.deepEqual(ok(await admin('POST', `${F}/sync`, {})), { created: 0 });
    const s = ok(await admin('GET', `${F}/summary`));
    assert.equal(s.unattributedCompleted, 1);
    // Each currency its own, exact: nothing added across them.
    assert.deepEqual(s.totals.map((x) => [x.currency, x.services, x.gross, x.partnerPayable, x.unsettled]).sort(),
      [['KES', 1, 1500.5, 1200, 1200], ['UGX', 1, 300000, 240000, 240000], ['USD', 1, 40.5, 30.25, 30.25]]);
    // Without a price the retry says why; a referral still in progress has none owed.
    const noPrice = await admin('POST', `${F}/referrals/R-FREE/attribute`, {});
    assert.equal(noPrice.status, 409);
    assert.match(noPrice.body.error ?? noPrice.body.message, /no price/);
    assert.equal((await admin('POST', `${F}/referrals/R-OPEN/attribute`, {})).status, 409);
  });

  await t.test('the list by filters, paged, newest first', async () => {
    const all = ok(await admin('GET', `${F}/transactions?page=1&limit=25`));
    assert.equal(all.total, 3);
    assert.deepEqual(all.rows.map((r) => r.referralReference), ['NW-3', 'NW-2', 'NW-1']);
    const cases = [
      ['currency=UGX', ['NW-1']], ['currency=KES&q=malaria', ['NW-3']], ['providerId=P2', ['NW-3', 'NW-2']], ['q=a+b', []],
      ['dateFrom=2026-03-01&dateTo=2026-03-31', ['NW-3', 'NW-1']], ['paymentStatus=UNBILLED&settlementStatus=ACCRUED', ['NW-3', 'NW-2', 'NW-1']],
      ['payorType=PATIENT_SELF_PAY&page=2&limit=1', ['NW-2']], ['currency=&q=', ['NW-3', 'NW-2', 'NW-1']],
    ];
    for (const [query, refs] of cases) {
      const page = ok(await admin('GET', `${F}/transactions?${query}`));
      assert.deepEqual(page.rows.map((r) => r.referralReference), refs, query);
    }
    assert.equal((await admin('GET', `${F}/transactions?paymentStatus=LOST`)).status, 400);
    const ugx = ok(await admin('GET', `${F}/summary?currency=UGX`));
    assert.deepEqual(ugx.totals.map((x) => x.currency), ['UGX']);
  });

  await t.test('a cashier reads the records but every action is refused and nothing is written', async () => {
    const cashier = w.sending('CASHIER');
    const r = await w.byRef('NW-1');
    ok(await cashier('GET', `${F}/transactions/${r.id}`));
    const before = w.digest();
    for (const [method, path, body] of [['POST', `${F}/sync`, {}], ['POST', `${F}/transactions/${r.id}/invoice`, {}],
      ['POST', `${F}/transactions/${r.id}/void`, { reason: 'Wrong patient', expectedVersion: r.version }], ['PUT', `${F}/policy`, { separationOfDuties: true }],
      ['POST', `${F}/transactions/${r.id}/payor`, { patientAmount: '1', expectedVersion: r.version }]]) {
      assert.equal((await cashier(method, path, body)).status, 403, path);
    }
    assert.equal(w.digest(), before);
    // The policy binds the finance staff: only a manager sets it.
    assert.equal((await w.sending('CASHIER_EXTRA')('PUT', `${F}/policy`, { separationOfDuties: true })).status, 403);
  });

  await t.test('the split: exact in the currency, a stale version refused, the rest corporate', async () => {
    const r = await w.byRef('NW-1');
    const split = (body) => admin('POST', `${F}/transactions/${r.id}/payor`, { expectedVersion: r.version, ...body });
    for (const [body, status] of [[{ patientAmount: '100000.5' }, 400], [{ patientAmount: '400000' }, 400], [{ patientAmount: '1000', schemeAmount: '5000' }, 400],
      [{ patientAmount: '1000', schemeAmount: '5000', schemeId: 'NOPE' }, 400], [{ patientAmount: '1', expectedVersion: r.version + 5 }, 409]]) {
      assert.equal((await split(body)).status, status, JSON.stringify(body));
    }
    const d = ok(await split({ patientAmount: '200000', schemeAmount: '60000', schemeId: 'SCH1' }));
    assert.equal(d.version, r.version + 1);
    assert.deepEqual([d.patientAmount, d.insurerAmount, d.corporateAmount, d.payorType], [200000, 60000, 40000, 'MIXED']);
    const stale = await split({ patientAmount: '300000' });
    assert.equal(stale.status, 409);
    assert.match(stale.body.error ?? stale.body.message, /changed by someone else/);
  });

  await t.test('invoice, payment at the desk, allocation: the record shows it collected', async () => {
    const r = await w.byRef('NW-1');
    const usd = await w.byRef('NW-2');
    assert.equal((await admin('POST', `${F}/transactions/${usd.id}/invoice`, {})).status, 409);
    const d = ok(await admin('POST', `${F}/transactions/${r.id}/invoice`, {}));
    assert.ok(d.invoiceNumber);
    assert.equal(d.paymentStatus, 'INVOICED');
    assert.equal((await admin('POST', `${F}/transactions/${r.id}/invoice`, {})).status, 409);
    // Once invoiced the split is fixed.
    assert.equal((await admin('POST', `${F}/transactions/${r.id}/payor`, { patientAmount: '1', expectedVersion: d.version })).status, 409);
    const invoice = JSON.parse(w.db.prepare("SELECT data FROM records WHERE collection = 'invoices' AND data ->> '$.invoiceNumber' = ?").get(d.invoiceNumber).data);
    assert.deepEqual(invoice.items.map((i) => [i.sourceRef, Number(i.lineTotal)]), [[`network-record:${r.id}`, 200000]]);
    ok(await w.sending('CASHIER')('POST', `/api/invoices/${invoice.id}/payments`, { amount: 150000, method: 'CASH' }), 201);
    const seen = ok(await admin('GET', `${F}/transactions/${r.id}`));
    assert.equal(seen.payments.length, 1);
    assert.deepEqual([seen.payments[0].allocatedHere, seen.payments[0].unallocated], [0, 150000]);
    const paid = ok(await admin('POST', `${F}/transactions/${r.id}/payments`, { paymentId: seen.payments[0].id }));
    assert.deepEqual([paid.collectedAmount, paid.outstandingAmount, paid.paymentStatus], [150000, 50000, 'PARTIALLY_PAID']);
    assert.deepEqual([paid.payments[0].allocatedHere, paid.payments[0].unallocated], [150000, 0]);
    // Allocated twice is refused; a voiding while money is held too.
    assert.equal((await admin('POST', `${F}/transactions/${r.id}/payments`, { paymentId: seen.payments[0].id })).status, 409);
    assert.equal((await admin('POST', `${F}/transactions/${r.id}/void`, { reason: 'Wrong patient', expectedVersion: paid.version })).status, 409);
    assert.deepEqual(paid.audit.slice(0, 3).map((a) => a.action), ['PAYMENT_ALLOCATED', 'INVOICE_CREATED', 'PAYOR_SAVED']);
    // A refund paid back at the desk is linked once, and the record shows it.
    withRecords(w.dataDir, (store) => require('../backend/domains/billing/api.cjs').payRefund(store, invoice.id,
      { amountCents: 2000000, method: 'CASH', reason: 'Charged twice', by: null }));
    const refund = ok(await admin('GET', `${F}/transactions/${r.id}`)).refunds.available;
    assert.deepEqual(refund.map((f) => [f.amount, f.currency]), [[20000, 'UGX']]);
    const linked = ok(await admin('POST', `${F}/transactions/${r.id}/refunds`, { refundId: refund[0].id }));
    assert.deepEqual([linked.collectedAmount, linked.outstandingAmount, linked.refunds.available], [130000, 70000, []]);
    assert.equal((await admin('POST', `${F}/transactions/${r.id}/refunds`, { refundId: refund[0].id })).status, 404);
  });

  await t.test('a referral completed after the check gets its record on retry', async () => {
    withRecords(w.dataDir, (store) => store.insert('network-referrals', '', { id: 'R-LATE', organizationId: w.org, siteId: w.main, status: 'CLOSED',
      reference: 'NW-6', patientName: 'Ann Apio', providerId: 'P1', service: 'Dental X-ray', currency: 'UGX', gross: 45000, partnerPayable: 30000,
      completedAt: '2026-04-20T09:00:00Z', createdAt: '2026-04-19T09:00:00Z', updatedAt: '2026-04-20T09:00:00Z' }));
    const made = ok(await admin('POST', `${F}/referrals/R-LATE/attribute`, {}), 201);
    assert.deepEqual([made.referralReference, made.grossAmount, made.providerPayableAmount, made.networkAmount], ['NW-6', 45000, 30000, 15000]);
    assert.equal((await admin('POST', `${F}/referrals/R-LATE/attribute`, {})).status, 409);
  });

  await t.test('a claim for the insurer amount; a voided record takes no action', async () => {
    const r = await w.byRef('NW-1');
    const d = ok(await admin('POST', `${F}/transactions/${r.id}/claim`, { memberReference: 'JUB-778' }));
    assert.deepEqual([d.claim.status, d.claim.claimed, d.claimStatus], ['DRAFT', 60000, 'DRAFT']);
    assert.equal((await admin('POST', `${F}/transactions/${r.id}/claim`, { memberReference: 'JUB-778' })).status, 409);
    const usd = await w.byRef('NW-2');
    assert.equal((await admin('POST', `${F}/transactions/${usd.id}/claim`, {})).status, 409);
    assert.equal((await admin('POST', `${F}/transactions/${usd.id}/void`, { reason: 'no', expectedVersion: usd.version })).status, 400);
    const v = ok(await admin('POST', `${F}/transactions/${usd.id}/void`, { reason: 'Entered twice', expectedVersion: usd.version }));
    assert.deepEqual([v.status, v.paymentStatus], ['VOIDED', 'VOIDED']);
    const before = w.digest();
    for (const [suffix, body] of [['/invoice', {}], ['/payor', { patientAmount: '1', expectedVersion: v.version }], ['/void', { reason: 'Again', expectedVersion: v.version }]]) {
      assert.equal((await admin('POST', `${F}/transactions/${usd.id}${suffix}`, body)).status, 409, suffix);
    }
    assert.equal(w.digest(), before);
  });

  await t.test('the policy', async () => {
    assert.deepEqual(ok(await admin('GET', `${F}/policy`)), { separationOfDuties: false });
    assert.deepEqual(ok(await admin('PUT', `${F}/policy`, { separationOfDuties: true })), { separationOfDuties: true });
    assert.equal((await admin('PUT', `${F}/policy`, { separationOfDuties: 'yes' })).status, 400);
    assert.deepEqual(ok(await w.sending('CASHIER')('GET', `${F}/policy`)), { separationOfDuties: true });
  });
  await t.test('a settlement: prepared from the accrued payables, adjusted, approved and paid in parts under separation of duties', async () => {
    const extra = w.sending('CASHIER_EXTRA');
    const cashier = w.sending('CASHIER');
    const body = { providerId: 'P1', currency: 'ugx', periodStart: '2026-03-01', periodEnd: '2026-03-31' };
    const before = w.digest();
    assert.equal((await cashier('POST', `${F}/settlements`, body)).status, 403);
    assert.equal(w.digest(), before);
    const made = ok(await admin('POST', `${F}/settlements`, body), 201);
    assert.deepEqual([made.status, made.currency, made.grossPayable, made.netPayable, made.outstanding], ['DRAFT', 'UGX', 240000, 240000, 240000]);
    // The record is held: a second settlement finds nothing, and the record says where it is.
    assert.equal((await admin('POST', `${F}/settlements`, body)).status, 409);
    assert.equal((await w.byRef('NW-1')).payableStatus, 'IN_SETTLEMENT');
    const go = async (suffix, extraBody, who = admin) => {
      const { settlement } = ok(await admin('GET', `${F}/settlements/${made.id}`));
      return who('POST', `${F}/settlements/${made.id}${suffix}`, { expectedVersion: settlement.version, ...extraBody });
    };
    for (const [suffix, b, status] of [['/adjustments', { amount: '-15000.5', reason: 'Late report' }, 400], ['/adjustments', { amount: '-15000', reason: 'no' }, 400],
      ['/adjustments', { amount: '-250000', reason: 'Too much' }, 400], ['/mark-paid', { amount: '1', paymentReference: 'MM-1' }, 409]]) {
      assert.equal((await go(suffix, b)).status, status, `${suffix} ${JSON.stringify(b)}`);
    }
    const adjusted = ok(await go('/adjustments', { amount: '-15000', reason: 'Report sent late' }));
    assert.deepEqual([adjusted.settlement.adjustmentsTotal, adjusted.settlement.netPayable], [-15000, 225000]);
    assert.equal((await admin('POST', `${F}/settlements/${made.id}/approve`, { expectedVersion: made.version })).status, 409, 'a stale version');
    // The preparer may not approve; someone else may, and may not then record the payment.
    const own = await go('/approve', {});
    assert.equal(own.status, 409);
    assert.match(own.body.error ?? own.body.message, /separation of duties/);
    assert.equal(ok(await go('/approve', {}, extra)).settlement.status, 'APPROVED');
    assert.equal((await go('/mark-paid', { amount: '1000', paymentReference: 'MM-77' }, extra)).status, 409);
    assert.equal(ok(await go('/mark-paid', { amount: '100000', paymentReference: 'MM-77' })).settlement.status, 'PARTIALLY_PAID');
    assert.equal((await go('/mark-paid', { amount: '125001', paymentReference: 'MM-78' })).status, 400);
    const paid = ok(await go('/mark-paid', { amount: '125000', paymentReference: 'MM-78' }));
    assert.deepEqual([paid.settlement.status, paid.settlement.paidAmount, paid.settlement.outstanding, paid.payments.length], ['PAID', 225000, 0, 2]);
    assert.equal((await w.byRef('NW-1')).payableStatus, 'SETTLED');
    assert.deepEqual(ok(await admin('GET', `${F}/settlements?limit=50&status=PAID`)).rows.map((r) => r.reference), [made.reference]);
  });

  await t.test('a cancelled draft gives its records back', async () => {
    const made = ok(await admin('POST', `${F}/settlements`, { providerId: 'P2', currency: 'KES', periodStart: '2026-01-01', periodEnd: '2026-12-31' }), 201);
    assert.deepEqual([made.grossPayable, made.lineCount], [1200, 1]);
    assert.equal((await w.byRef('NW-3')).payableStatus, 'IN_SETTLEMENT');
    const done = ok(await admin('POST', `${F}/settlements/${made.id}/cancel`, { reason: 'Wrong period', expectedVersion: made.version }));
    assert.equal(done.settlement.status, 'CANCELLED');
    assert.equal((await w.byRef('NW-3')).payableStatus, 'ACCRUED');
    assert.deepEqual(ok(await admin('GET', `${F}/settlements?status=DRAFT`)).rows, []);
    assert.equal((await admin('GET', `${F}/settlements?status=LOST`)).status, 400);
  });
  await t.test('a claim moves one step at a time from the status the user saw', async () => {
    const cashier = w.sending('CASHIER');
    const { rows: [claim] } = ok(await admin('GET', `${F}/claims?limit=50`));
    assert.deepEqual([claim.status, claim.claimedAmount, claim.currency, 'approvedAmount' in claim, 'rejectionReason' in claim], ['DRAFT', 60000, 'UGX', false, false]);
    const act = (body, who = admin) => who('POST', `${F}/claims/${claim.id}/action`, body);
    const before = w.digest();
    assert.equal((await act({ action: 'SUBMIT', expectedStatus: 'DRAFT' }, cashier)).status, 403);
    assert.equal(w.digest(), before);
    assert.equal(ok(await act({ action: 'SUBMIT', expectedStatus: 'DRAFT' })).status, 'SUBMITTED');

    // The same press again carries a status that is gone.
    const stale = await act({ action: 'SUBMIT', expectedStatus: 'DRAFT' });
    assert.equal(stale.status, 409);
    assert.match(stale.body.error ?? stale.body.message, /submitted now/);
    for (const [body, status] of [[{ action: 'MARK_PAID', expectedStatus: 'SUBMITTED', amount: 60000, reference: 'X' }, 409],
      [{ action: 'REJECT', expectedStatus: 'SUBMITTED', reason: '' }, 400], [{ action: 'APPROVE', expectedStatus: 'SUBMITTED', amount: '60000.5' }, 400],
      [{ action: 'APPROVE', expectedStatus: 'SUBMITTED', amount: '70000' }, 400]]) {
      assert.equal((await act(body)).status, status, JSON.stringify(body));
    }
    ok(await act({ action: 'QUERY', expectedStatus: 'SUBMITTED', reason: 'Send the report' }));
    ok(await act({ action: 'RESUBMIT', expectedStatus: 'QUERIED' }));
    const approved = ok(await act({ action: 'APPROVE', expectedStatus: 'SUBMITTED', amount: '50000' }));
    assert.equal(approved.approvedAmount, 50000);
    assert.deepEqual((await w.byRef('NW-1')).exceptions, ['CLAIM_APPROVED_UNPAID']);
    // The payment is the approved amount, with the insurer's reference.
    assert.equal((await act({ action: 'MARK_PAID', expectedStatus: 'APPROVED', amount: 60000, reference: 'JUB-PAY-1' })).status, 400);
    assert.equal((await act({ action: 'MARK_PAID', expectedStatus: 'APPROVED', amount: 50000, reference: '' })).status, 400);
    const paid = ok(await act({ action: 'MARK_PAID', expectedStatus: 'APPROVED', amount: 50000, reference: 'JUB-PAY-1' }));
    assert.deepEqual([paid.status, paid.paidAmount, paid.paymentReference], ['PAID', 50000, 'JUB-PAY-1']);
    const record = ok(await admin('GET', `${F}/transactions/${(await w.byRef('NW-1')).id}`));
    assert.deepEqual([record.claimStatus, record.claim.status, record.claimEvents.map((e) => e.eventType)],
      ['PAID', 'PAID', ['CREATED', 'SUBMIT', 'QUERY', 'RESUBMIT', 'APPROVE', 'MARK_PAID']]);
    assert.deepEqual(ok(await admin('GET', `${F}/claims?status=PAID`)).rows.map((r) => r.id), [claim.id]);
    assert.deepEqual(ok(await admin('GET', `${F}/claims?status=DRAFT`)).rows, []);
    // While the insurer has a claim its record is not voided.
    const kes = await w.byRef('NW-3');
    const split = ok(await admin('POST', `${F}/transactions/${kes.id}/payor`, { patientAmount: '500.5', schemeAmount: '1000', schemeId: 'SCH1', expectedVersion: kes.version }));
    const second = ok(await admin('POST', `${F}/transactions/${kes.id}/claim`, { memberReference: 'JUB-9' })).claim;
    ok(await admin('POST', `${F}/claims/${second.id}/action`, { action: 'SUBMIT', expectedStatus: 'DRAFT' }));
    const refused = await admin('POST', `${F}/transactions/${kes.id}/void`, { reason: 'Entered twice', expectedVersion: split.version + 2 });
    assert.deepEqual([refused.status, refused.body.code], [409, 'CLAIM_LIVE']);
  });

  await t.test('disputes are reviewed, then decided with notes; the exceptions name what the checks found', async () => {
    const at = new Date().toISOString();
    const { rows: [paidSettlement] } = ok(await admin('GET', `${F}/settlements?status=PAID`));
    withRecords(w.dataDir, (store) => {
      store.insert('network-disputes', '', { id: 'D1', organizationId: w.org, providerId: 'P1', providerName: 'Mbale Imaging', type: 'AMOUNT', status: 'OPEN',
        settlementId: paidSettlement.id, settlementReference: paidSettlement.reference, reason: 'Two scans were left out.', version: 1, createdAt: at, updatedAt: at });
      store.insert('network-disputes', '', { id: 'D2', organizationId: w.org, providerId: 'P2', providerName: 'Tororo Lab', type: 'RATE', status: 'REJECTED',
        reason: 'Old rate used.', resolutionNotes: 'The agreed rate was applied.', version: 3, createdAt: at, updatedAt: at });
    });
    const list = ok(await admin('GET', `${F}/disputes`));
    assert.deepEqual(list.map((d) => [d.id, d.status, 'settlementReference' in d, 'resolutionNotes' in d]), [['D1', 'OPEN', true, false], ['D2', 'REJECTED', false, true]]);
    assert.equal(ok(await admin('GET', `${F}/summary`)).openDisputes, 1);
    assert.equal(ok(await admin('GET', `${F}/settlements/${paidSettlement.id}`)).disputes.length, 1);
    const resolve = (body) => admin('POST', `${F}/disputes/D1/resolve`, body);
    assert.equal((await resolve({ status: 'UNDER_REVIEW', expectedVersion: 7 })).status, 409);
    const review = ok(await resolve({ status: 'UNDER_REVIEW', expectedVersion: 1 }));
    assert.equal(review.status, 'UNDER_REVIEW');
    assert.equal((await resolve({ status: 'UNDER_REVIEW', expectedVersion: review.version })).status, 409);
    assert.equal((await resolve({ status: 'RESOLVED', notes: '  ', expectedVersion: review.version })).status, 400);
    const done = ok(await resolve({ status: 'RESOLVED', notes: 'Added in the next batch.', expectedVersion: review.version }));
    assert.deepEqual([done.status, done.resolutionNotes], ['RESOLVED', 'Added in the next batch.']);
    assert.equal((await admin('POST', `${F}/disputes/D2/resolve`, { status: 'RESOLVED', notes: 'Again', expectedVersion: 3 })).status, 409);

    const ex = ok(await admin('GET', `${F}/exceptions?exceptionsOnly=true`));
    assert.deepEqual(ex.unattributed.map((u) => [u.referralId, u.providerName]), [['R-FREE', 'Mbale Imaging']]);
    assert.deepEqual(ex.settlementMismatches, []);
    assert.deepEqual(ex.rows.map((r) => r.exceptions), []);
    // A settlement whose stored totals disagree with its lines is named, not mended.
    withRecords(w.dataDir, (store) => {
      const s = store.get('network-settlements', '', paidSettlement.id);
      store.update('network-settlements', '', { ...s, netPayable: 1 });
    });
    assert.deepEqual(ok(await admin('GET', `${F}/exceptions?exceptionsOnly=true`)).settlementMismatches.map((m) => [m.reference, m.currency]),
      [[paidSettlement.reference, 'UGX']]);
    withRecords(w.dataDir, (store) => {
      const s = store.get('network-settlements', '', paidSettlement.id);
      store.update('network-settlements', '', { ...s, netPayable: paidSettlement.netPayable });
    });
  });
});
