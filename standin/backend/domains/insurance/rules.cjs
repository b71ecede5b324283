'use strict';
// The rules the payer desk's records obey: a claim asks for exactly the scheme shares of its
// invoices as they stand, and a scheme shares an invoice only of a patient enrolled in it. Each
// check returns the records that break its rule.

const { amountCents: cents } = require('../billing/api.cjs');

const c = (v) => cents(v) ?? 0;
const text = (v) => (v === undefined || v === null ? '' : String(v));

// A scheme's share of an invoice as it stands, in hundredths: nothing on a void invoice.
function shareOf(invoice, schemeId) {
  if (!invoice || invoice.status === 'VOID' || !Array.isArray(invoice.payers)) return 0;
  return invoice.payers.filter((p) => p?.payerType === 'SCHEME' && text(p.schemeId) === text(schemeId))
    .reduce((s, p) => s + c(p.portionAmount), 0);
}

module.exports = [
  {
    name: "a claim's amount is the sum of the scheme shares of its invoices as they stand",
    check(records) {
      const invoices = new Map(records.all('invoices').map((i) => [text(i.id), i]));
      const out = [];
      for (const claim of records.all('scheme-claims')) {
        if (claim.status === 'REJECTED') continue;
        const items = claim.items ?? [];
        const wrong = items.filter((item) => item.amountCents !== shareOf(invoices.get(text(item.invoiceId)), claim.schemeId))
          .map((item) => ({ invoice: item.invoiceId, claimed: item.amountCents / 100,
            share: shareOf(invoices.get(text(item.invoiceId)), claim.schemeId) / 100 }));
        const sum = items.reduce((s, item) => s + (item.amountCents ?? 0), 0);
        if (wrong.length || sum !== claim.totalCents) {
          out.push({ claim: claim.id, claimNumber: claim.claimNumber ?? null, status: claim.status, total: (claim.totalCents ?? 0) / 100,
            itemsAddUpTo: sum / 100, items: wrong });
        }
      }
      return out;
    },
  },
  {
    // A membership keeps no history of its status: one suspended since still counts, one whose
    // expiry came before the invoice's day does not.
    name: "a scheme shares an invoice only of a patient enrolled in it, the membership not expired on the invoice's date",
    check(records) {
      const memberships = records.all('scheme-memberships');
      const out = [];
      for (const invoice of records.all('invoices')) {
        if (invoice.status === 'VOID' || !Array.isArray(invoice.payers)) continue;
        const day = text(invoice.createdAt).slice(0, 10);
        for (const p of invoice.payers) {
          if (p?.payerType !== 'SCHEME' || c(p.portionAmount) <= 0) continue;
          const enrolled = memberships.some((m) => text(m.schemeId) === text(p.schemeId) && text(m.patientId) === text(invoice.patientId)
            && m.status !== 'EXPIRED' && (!m.expiryDate || text(m.expiryDate) >= day));
          if (!enrolled) {
            out.push({ invoice: invoice.id, invoiceNumber: invoice.invoiceNumber ?? null, patient: invoice.patientId ?? null,
              scheme: p.schemeId, invoiceDate: day });
          }
        }
      }
      return out;
    },
  },
];
