'use strict';
// The rules theatre bookings, physiotherapy sessions and mortuary releases obey where they meet
// billing, and the safety checklist behind an operation. Billing's lines and payments are read,
// never written.

const billing = require('../billing/api.cjs');

// Exact hundredths of an amount (a number or a decimal text); null when it is none.
const cents = (value) => {
  const c = billing.cents(value);
  return c === null ? null : Number(c);
};
const { BOOKINGS, PROCS, CONSUMABLES, CHECKLISTS, settingsOf, PHASES_PASSED } = require('./theatre.cjs');
const { REFERRALS, SESSIONS } = require('./physio.cjs');
const { ADMISSIONS } = require('./mortuary.cjs');

const byId = (rows) => new Map(rows.map((r) => [String(r.id), r]));

// Every line of a live invoice by its sourceRef, with how much of it the invoice's net payments
// cover (lines in order, as billing counts it).
function billedLines(records) {
  const paidBy = new Map();
  for (const p of records.all('invoices/payments')) {
    paidBy.set(String(p.invoiceId), (paidBy.get(String(p.invoiceId)) ?? 0) + (cents(p.amount) ?? 0));
  }
  const bySource = new Map();
  for (const invoice of records.all('invoices')) {
    if (invoice.status === 'VOID') continue;
    let left = paidBy.get(String(invoice.id)) ?? 0;
    for (const line of invoice.items ?? []) {
      const amount = Math.max(0, cents(line.lineTotal) ?? 0);
      const covered = Math.max(0, Math.min(left, amount));
      left -= covered;
      if (!line.sourceRef) continue;
      bySource.set(line.sourceRef, [...(bySource.get(line.sourceRef) ?? []),
        { invoice, line, unpaid: covered < amount }]);
    }
  }
  return bySource;
}

// A settings-like reader over the stored records (the theatre's own settingsOf takes a store).
const storeOf = (records) => ({ get: (collection, parent, id) => records.all(collection).find((r) => String(r.id) === String(id)) ?? null });

module.exports = [
  {
    name: 'every priced procedure and every consumable of an invoiced booking has its line',
    check(records) {
      const lines = billedLines(records);
      const procs = byId(records.all(PROCS));
      const out = [];
      for (const b of records.all(BOOKINGS)) {
        if (!b.invoice || b.status === 'CANCELLED') continue;
        const price = cents(procs.get(String(b.procedure_id))?.price ?? 0) ?? 0;
        if (price > 0 && (lines.get(`theatre-booking:${b.id}`) ?? []).length !== 1) {
          out.push({ booking: b.id, procedure: b.procedure_id, lines: (lines.get(`theatre-booking:${b.id}`) ?? []).length });
        }
        for (const c of records.all(CONSUMABLES).filter((x) => x.booking_id === b.id)) {
          if ((lines.get(`theatre-consumable:${c.id}`) ?? []).length !== 1) {
            out.push({ booking: b.id, consumable: c.id, description: c.description, lines: (lines.get(`theatre-consumable:${c.id}`) ?? []).length });
          }
        }
      }
      return out;
    },
  },
  {
    name: 'a cancelled booking has no unpaid line',
    check(records) {
      const lines = billedLines(records);
      const out = [];
      for (const b of records.all(BOOKINGS).filter((x) => x.status === 'CANCELLED')) {
        const refs = [`theatre-booking:${b.id}`, ...records.all(CONSUMABLES).filter((c) => c.booking_id === b.id).map((c) => `theatre-consumable:${c.id}`)];
        for (const ref of refs) {
          for (const { invoice, line, unpaid } of lines.get(ref) ?? []) {
            if (unpaid) out.push({ booking: b.id, invoice: invoice.id, line: line.id, sourceRef: ref, lineTotal: line.lineTotal });
          }
        }
      }
      return out;
    },
  },
  {
    name: 'an operation in progress or completed has every item of the approved wording ticked in each phase it passed',
    check(records) {
      const settings = settingsOf(storeOf(records));
      if (settings.approved !== true) return [];
      const out = [];
      for (const b of records.all(BOOKINGS)) {
        // A move made while the checklist was not enforced is not judged by it.
        if (b.gate_enforced === false) continue;
        const phases = PHASES_PASSED[b.status] ?? [];
        const rows = records.all(CHECKLISTS).filter((c) => c.booking_id === b.id && !c.voided_at && c.completed_at);
        for (const phase of phases) {
          const row = rows.find((c) => c.phase === phase);
          const keys = Array.isArray(row?.wording_keys) ? row.wording_keys : (settings.wording[phase] ?? []).map((i) => i.key);
          const open = keys.filter((key) => row?.items_json?.[key] !== true);
          if (!row || open.length) out.push({ booking: b.id, status: b.status, phase, completed: Boolean(row), unticked: open });
        }
      }
      return out;
    },
  },
  {
    name: "a physiotherapy session is billed on the referred patient's own visit, once",
    check(records) {
      const lines = billedLines(records);
      const referrals = byId(records.all(REFERRALS));
      const visits = byId(records.all('visits'));
      const out = [];
      for (const s of records.all(SESSIONS)) {
        const found = lines.get(`physio-session:${s.id}`) ?? [];
        const patient = referrals.get(String(s.referralId))?.patientId ?? null;
        const wrong = found.filter(({ invoice }) => String(visits.get(String(invoice.visitId))?.patientId) !== String(patient));
        const expected = (cents(s.price ?? 0) ?? 0) > 0 ? 1 : found.length;
        if (wrong.length || found.length > 1 || found.length !== expected) {
          out.push({ session: s.id, referral: s.referralId, patient, lines: found.map(({ invoice, line }) => ({ invoice: invoice.id, line: line.id, visit: invoice.visitId })) });
        }
      }
      return out;
    },
  },
  {
    name: 'a mortuary release with a storage fee has its line, at the fee',
    check(records) {
      const lines = billedLines(records);
      const out = [];
      for (const a of records.all(ADMISSIONS)) {
        const fee = a.status === 'RELEASED' ? cents(a.release?.storageFeesUgx ?? 0) ?? 0 : 0;
        if (fee <= 0) continue;
        const found = lines.get(`mortuary-release:${a.id}`) ?? [];
        if (found.length !== 1 || cents(found[0].line.lineTotal) !== fee) {
          out.push({ body: a.id, referenceNo: a.referenceNo, fee: fee / 100, lines: found.map(({ line }) => line.lineTotal) });
        }
      }
      return out;
    },
  },
];
