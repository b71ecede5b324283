'use strict';
// Demo finance office at the main site: today's shifts and takings of two cashiers (the demo
// cashier's own shift of the morning is closed, so they can open one), refund requests in every
// status, item-void refunds in the ledger, other income in UGX and USD, four months of
// expenditures and settlements between the two sites in each status. Fixed ids: a second run
// keeps what is there.

const billing = require('../billing/api.cjs');
const rec = require('./records.cjs');

const COST_CENTRES = ['Pharmacy-001', 'Laboratory-002', 'Utilities-012', 'Generator-017', 'Kitchen-009', 'Transport-010',
  'Cleaning Dept-029', 'Security-027', 'I.T-015', 'Laundry-011'];
const WHAT = ['Fuel for generator', 'Printer toner', 'Cleaning supplies', 'Staff lunch', 'Boda transport to supplier',
  'Water bill', 'Gloves and syringes', 'Electricity tokens', 'Internet bundle', 'Detergent'];
const PEOPLE = ['Okello Fuel Station', 'Kampala Office Mart', 'Nakato Cleaning Co.', 'Mama Rose Canteen', 'John Ssebunya',
  'NWSC', 'MedSupply Uganda', 'UMEME', 'MTN Business', 'Jinja Wholesale'];

function put(store, collection, record) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', record);
  return true;
}

function seedDemo({ store, at, sites: { main, other }, accounts }) {
  const stamp = (minutesAgo) => new Date(Date.parse(at) - minutesAgo * 60_000).toISOString();
  const cashier = accounts.CASHIER;
  const extra = accounts.CASHIER_EXTRA ?? accounts.ACCOUNTANT;
  const accountant = accounts.ACCOUNTANT;
  if (!main || !cashier || !extra || !accountant) return [];
  if (store.get(rec.SHIFTS, '', 'fin-shift-1')) return [];
  const today = rec.officeDay(at);
  // The office's day began at 00:00 UTC+3; morning moments stay inside it.
  const dayStart = Date.parse(`${today}T00:00:00+03:00`);
  const sinceDayStart = Math.max(0, Math.floor((Date.parse(at) - dayStart) / 60_000));
  const todayAt = (fraction) => stamp(Math.floor(sinceDayStart * (1 - fraction)));

  // Shifts: the demo cashier's morning shift (closed), the other cashier's (open), older ones.
  const shift = (id, who, openedAt, closedAt, float) => put(store, rec.SHIFTS, {
    id, siteId: main.id, openedByUserId: who.id, openedByName: who.fullName, status: closedAt ? 'CLOSED' : 'OPEN',
    openedAt, closedAt, openingFloatAmount: float, createdAt: openedAt, updatedAt: closedAt ?? openedAt,
  });
  shift('fin-shift-1', cashier, todayAt(0.05), todayAt(0.5), 100000);
  shift('fin-shift-2', extra, todayAt(0.1), null, 75000);
  for (let d = 1; d <= 6; d += 1) {
    shift(`fin-shift-old-${d}`, d % 2 ? cashier : extra, stamp(d * 1440 + 600), stamp(d * 1440 + 60), 50000 + d * 5000);
  }

  // Today's takings of the two cashiers on the invoices still open: the last six, so that the
  // billing desk's first open invoices stay open for the other areas' demo.
  const open = store.listAll('invoices').filter((i) => i.siteId === main.id && i.status === 'ISSUED' && !String(i.id).startsWith('bill-ward'));
  open.slice(-6).forEach((invoice, k) => {
    const due = billing.patientDueCents(store, invoice);
    if (due <= 0) return;
    billing.addPayment(store, invoice, { amount: due, method: k % 3 === 1 ? 'MOMO_MANUAL' : 'CASH',
      reference: k % 3 === 1 ? `MoMo Ref: MP${String(7000 + k).padStart(8, '0')}` : null, by: k % 2 ? extra.id : cashier.id });
  });

  // Refund requests in every status; the paid one goes back under its invoice.
  const paid = store.listAll('invoices').filter((i) => i.siteId === main.id && i.status === 'PAID' && i.id !== 'bill-fin-inv');
  const request = (id, invoice, amount, reason, status, minutesAgo) => {
    const record = {
      id, invoiceId: invoice?.id ?? null, invoiceRef: invoice?.invoiceNumber ?? (invoice ? null : 'WALK-IN'), siteId: main.id,
      amount, reason, status, requestedBy: cashier.id, requestedByName: cashier.fullName,
      approvedByName: ['APPROVED', 'PAID'].includes(status) ? accountant.fullName : null,
      paidByName: status === 'PAID' ? cashier.fullName : null, method: status === 'PAID' ? 'CASH' : null,
      createdAt: stamp(minutesAgo), updatedAt: stamp(minutesAgo),
    };
    if (store.get(rec.REFUNDS, '', id)) return;
    if (status === 'PAID' && invoice) {
      const payout = billing.payRefund(store, invoice.id, { amountCents: rec.cents(amount), method: 'CASH', reason, actor: cashier, at: stamp(minutesAgo - 5) });
      record.paymentId = payout.id;
      record.paymentIds = payout.payments.map((p) => p.id);
      record.paidAt = stamp(minutesAgo - 5);
    }
    put(store, rec.REFUNDS, record);
  };
  request('fin-rr-1', paid[0], 5000, 'Patient charged twice for a test', 'REQUESTED', 90);
  request('fin-rr-2', paid[1], 8000, 'Test not done: reagent out of stock', 'REQUESTED', 300);
  request('fin-rr-3', paid[2], 6000, 'Drug returned unopened', 'APPROVED', 1500);
  request('fin-rr-4', null, 12000, 'Deposit returned to the family', 'REJECTED', 2900);
  request('fin-rr-5', paid[3], 2000, 'Paracetamol returned', 'PAID', 60);

  // Refunds of voided lines, as the supervised void leaves them in the ledger.
  if (paid[4]) {
    const line = (paid[4].items ?? [])[0];
    billing.payRefund(store, paid[4].id, { amountCents: Math.min(rec.cents(line?.lineTotal ?? 0), billing.netPaidCents(store, paid[4].id)),
      method: 'CASH', reason: `Item voided - ${line?.description ?? 'line'}`, by: cashier.id, at: stamp(45), prefix: 'AUTO_REFUND: ' });
  }

  // Other income today in UGX and in dollars.
  const income = (id, source, method, currency, tendered, rate, minutesAgo, who, extraFields = {}) => {
    const amount = Math.round(tendered * rate * 100) / 100;
    put(store, rec.OTHER_INCOME, {
      id, incomeNo: `OI-${id.slice(-5)}`, incomeDate: rec.officeDay(stamp(minutesAgo)), incomeSource: source, paymentMethod: method,
      currency, amountTendered: tendered, exchangeRate: rate, amount, documentNo: extraFields.documentNo ?? null,
      notes: extraFields.notes ?? null, siteId: main.id, shiftId: null, recordedBy: who.id, recordedByName: who.fullName,
      createdAt: stamp(minutesAgo), updatedAt: stamp(minutesAgo),
    });
  };
  income('fin-oi-00001', 'Canteen / Cafeteria', 'CASH', 'UGX', 45000, 1, Math.floor(sinceDayStart * 0.6), cashier, { notes: 'Lunch sales' });
  income('fin-oi-00002', 'Parking Fees', 'MOMO_MANUAL', 'UGX', 12000, 1, Math.floor(sinceDayStart * 0.4), extra, { documentNo: 'PK-2210' });
  income('fin-oi-00003', 'Conference / Meeting Room', 'CASH', 'USD', 50, 3650, Math.floor(sinceDayStart * 0.3), accountant,
    { documentNo: 'RCPT-5581', notes: 'Half-day booking' });
  income('fin-oi-00004', 'Rental Income', 'BANK', 'UGX', 600000, 1, 4 * 1440, accountant, { documentNo: 'BNK-9921' });

  // Four months of expenditures, two or three a day.
  let n = 0;
  for (let d = 0; d < 120; d += 1) {
    for (let k = 0; k < 2 + (d % 2); k += 1) {
      n += 1;
      const minutesAgo = d * 1440 + 90 + k * 180;
      const day = rec.officeDay(stamp(minutesAgo));
      put(store, rec.EXPENDITURES, {
        id: `fin-exp-${String(n).padStart(4, '0')}`, siteId: main.id, shiftId: null, expenditureDate: day,
        category: COST_CENTRES[(d + k) % COST_CENTRES.length], description: WHAT[(d * 3 + k) % WHAT.length],
        givenTo: PEOPLE[(d + k * 7) % PEOPLE.length], reference: n % 4 === 0 ? null : `PV-${String(3000 + n)}`,
        method: 'CASH', amount: 5000 + ((d * 37 + k * 101) % 40) * 2500, recordedBy: k % 2 ? extra.id : accountant.id,
        recordedByName: k % 2 ? extra.fullName : accountant.fullName, createdAt: stamp(minutesAgo), updatedAt: stamp(minutesAgo),
      });
    }
  }

  // Settlements between the two sites, each status.
  if (other) {
    const settlement = (id, from, to, amount, reason, status, minutesAgo) => put(store, rec.SETTLEMENTS, {
      id, fromSiteId: from.id, toSiteId: to.id, amount, reason, status, createdAt: stamp(minutesAgo),
      acknowledgedAt: status !== 'PENDING' ? stamp(minutesAgo - 600) : null, settledAt: status === 'SETTLED' ? stamp(minutesAgo - 1200) : null,
      updatedAt: stamp(minutesAgo),
    });
    settlement('fin-st-1', other, main, 180000, 'Laboratory tests run for the clinic', 'PENDING', 2000);
    settlement('fin-st-2', other, main, 95000.5, 'Imaging for referred patients', 'ACKNOWLEDGED', 6000);
    settlement('fin-st-3', other, main, 240000, 'Pharmacy stock transfer', 'SETTLED', 20000);
    settlement('fin-st-4', main, other, 60000, 'Payments collected for the clinic', 'PENDING', 3000);
    settlement('fin-st-5', main, other, 35000, 'Ambulance transfer', 'SETTLED', 15000);
  }
  return [`finance: shifts, refund requests, other income, ${n} expenditures and settlements`];
}

module.exports = { seedDemo };
