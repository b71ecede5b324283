'use strict';
// What the service requests obey: each belongs to an organisation and a site that exist and holds
// a status of its vocabulary; its quotations are revisions 1, 2, … in its own currency, of
// statuses of their own, at most one open, each totalling exactly its price and charges; a request
// waiting on a quotation has an open one; one the hospital declined carries its reason.

const { namesASite } = require('../../record-links.cjs');
const { REQUESTS, STATUSES, QUOTATION_STATUSES } = require('./service-requests.cjs');

const cents = (v) => (typeof v === 'number' && Number.isFinite(v) ? Math.round(v * 100) : NaN);

module.exports = [
  namesASite([REQUESTS], { required: true }),
  {
    name: 'a service request belongs to an organisation and holds a status of its vocabulary; one declined by the hospital carries its reason',
    check(records) {
      return records.all(REQUESTS).flatMap((r) => {
        const out = [];
        if (!r.organizationId) out.push({ [REQUESTS]: r.id, problem: 'no organisation' });
        if (!STATUSES.includes(r.status)) out.push({ [REQUESTS]: r.id, status: r.status ?? null });
        if (r.cancelledBy === 'HOSPITAL' && !(typeof r.declineReason === 'string' && r.declineReason.trim().length >= 3)) {
          out.push({ [REQUESTS]: r.id, problem: 'declined without a reason' });
        }
        return out;
      });
    },
  },
  {
    name: 'a service request\'s quotations are revisions 1, 2, … in its currency, at most one open, each its price and charges exactly; one waiting on a quotation has an open one',
    check(records) {
      return records.all(REQUESTS).flatMap((r) => {
        const out = [];
        const quotations = Array.isArray(r.quotations) ? r.quotations : [];
        const revisions = quotations.map((q) => q.revision).sort((a, b) => a - b);
        if (revisions.some((n, i) => n !== i + 1)) out.push({ [REQUESTS]: r.id, revisions });
        for (const q of quotations) {
          if (!QUOTATION_STATUSES.includes(q.status)) out.push({ [REQUESTS]: r.id, revision: q.revision, status: q.status ?? null });
          if (q.currency !== (r.currency ?? 'UGX')) out.push({ [REQUESTS]: r.id, revision: q.revision, currency: q.currency ?? null });
          const sum = (q.additionalCharges ?? []).reduce((s, c) => s + cents(c.amount), cents(q.baseAmount));
          if (sum !== cents(q.totalAmount)) out.push({ [REQUESTS]: r.id, revision: q.revision, totalAmount: q.totalAmount ?? null, parts: sum / 100 });
        }
        const open = quotations.filter((q) => q.status === 'SENT').length;
        if (open > 1) out.push({ [REQUESTS]: r.id, problem: `${open} open quotations` });
        if (r.status === 'QUOTATION_SENT' && open === 0) out.push({ [REQUESTS]: r.id, problem: 'quotation sent, none open' });
        return out;
      });
    },
  },
];
