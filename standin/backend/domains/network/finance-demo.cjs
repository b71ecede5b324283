'use strict';
// Demo money of the healthcare network: financial records in UGX, USD and KES in every payment
// and payable state, settlements in each status (one disputed), claims in each status and
// disputes in each. Fixed ids: a second run keeps what is there. One UGX record of a registered
// main-site patient waits for its invoice, and two completed referrals wait for their records.

const billing = require('../billing/api.cjs');
const { RECORDS, SETTLEMENTS, CLAIMS, DISPUTES, cents, amount } = require('./finance-common.cjs');
const { derive } = require('./finance.cjs');
const { figures } = require('./finance-settlements.cjs');

function seedFinance({ store, at, sites, accounts }) {
  const org = sites.main.organizationId ? String(sites.main.organizationId) : null;
  if (!org || store.get(RECORDS, '', 'demo-nfr-1')) return null;
  const main = sites.main.id;
  const ms = Date.parse(at);
  const daysAgo = (n) => new Date(ms - n * 86_400_000).toISOString();
  const admin = { id: accounts.ORG_ADMIN?.id ?? null, name: accounts.ORG_ADMIN?.fullName ?? 'Demo Org Admin' };
  const owner = { id: accounts.INSTITUTIONAL_OWNER?.id ?? null, name: accounts.INSTITUTIONAL_OWNER?.fullName ?? 'Demo Owner' };
  const scheme = store.list('schemes').find((s) => s.isActive === true && (!s.siteId || s.siteId === main)) ?? null;
  const names = { 'demo-npp-1': 'Mbale Regional Imaging Centre', 'demo-npp-2': 'Elgon Specialist Clinic', 'demo-npp-4': 'Kapchorwa Maternity Home' };
  const history = (action, when, who = null) => [{ createdAt: when, action, actorName: who?.name ?? null, role: who ? 'ORG_ADMIN' : 'SYSTEM' }];

  const records = new Map();
  // n, currency, service, provider, days ago, gross, patient share, insurer share, payable, extra
  const record = (n, currency, service, providerId, ago, gross, patient, insurer, payable, extra = {}) => {
    const r = derive({
      id: `demo-nfr-${n}`, organizationId: org, siteId: main, referralId: null, referralReference: `NW-SVC-${8800 + n}`, patientId: null, patientName: null,
      providerId, providerName: names[providerId], serviceName: service, locationName: null, serviceDate: daysAgo(ago), currency, status: 'ACTIVE',
      grossAmount: gross, patientAmount: patient, insurerAmount: insurer, corporateAmount: amount(cents(gross) - cents(patient) - cents(insurer)), otherAmount: 0,
      providerPayableAmount: payable, networkAmount: payable === null ? null : amount(cents(gross) - cents(payable)), schemeId: insurer ? scheme?.id ?? null : null,
      schemeName: insurer ? scheme?.name ?? null : null, payableStatus: 'ACCRUED', claimStatus: null, claimId: null, invoiceId: null, invoiceNumber: null,
      allocations: [], refundLinks: [],
      commercial: { basis: payable === null ? 'No agreed provider payable for this service.' : `Provider payable as agreed for ${service}.`,
        agreementReference: payable === null ? null : 'AGR-DEMO-01', model: payable === null ? null : 'REVENUE_SHARE', refundPolicy: 'FULL_BEFORE_SERVICE' },
      version: 1, audit: history('CREATED', daysAgo(ago)), createdAt: daysAgo(ago), updatedAt: daysAgo(ago), ...extra,
    });
    records.set(r.id, r);
    return r;
  };

    // The echocardiogram waits for its invoice (its patient registered at the main site); the
  // referral for postnatal care has its insured record, the other two completed ones wait for theirs.
  record(1, 'UGX', 'Echocardiogram', 'demo-npp-1', 1, 250000, 250000, 0, 200000, { patientId: 'demo-patient-1', locationName: 'Town outreach unit' });
  record(2, 'UGX', 'Postnatal care', 'demo-npp-4', 6, 120000, 20000, 100000, 90000,
    { referralId: 'demo-nref-11', referralReference: 'NW-REF-7762', patientName: 'Agnes Chebet' });
  // Payment states: a patient's own money from the billing demo, allocated whole or in part.
  // (The billing demo's patients at the main site, whose payments are whole shillings.)
  const candidates = Array.from({ length: 60 }, (_, i) => `bill-p${String(i + 1).padStart(3, '0')}`)
    .map((pid) => ({ pid, moves: billing.paymentsOfPatient(store, pid).filter((p) => p.siteId === main && p.cents % 100 === 0) }))
    .map((x) => ({ ...x, payments: x.moves.filter((p) => p.cents > 0), refunds: x.moves.filter((p) => p.cents < 0) }))
    .filter((x) => x.payments.length > 0);
  const paidBy = candidates.filter((x) => x.refunds.length === 0);
  const refundedTo = candidates.find((x) => x.refunds.length > 0 && -x.refunds[0].cents <= x.payments[0].cents);
  const invoiceOf = (p) => billing.invoiceStatus(store, p.invoiceId);
  const allocated = (n, service, ago, who, share, extraShare) => {
    const p = who.payments[0];
    const inv = invoiceOf(p);
    return record(n, 'UGX', service, 'demo-npp-1', ago, amount(share + extraShare), amount(share + extraShare), 0, amount(Math.round((share + extraShare) * 0.8 / 100) * 100),
      { patientId: who.pid, invoiceId: inv?.id ?? null, invoiceNumber: inv?.invoiceNumber ?? null, allocations: [{ paymentId: p.id, amount: amount(share) }] });
  };
  if (paidBy[0]) allocated(3, 'Chest X-ray', 3, paidBy[0], paidBy[0].payments[0].cents, 0);
  if (paidBy[1]) allocated(4, 'Abdominal ultrasound', 4, paidBy[1], paidBy[1].payments[0].cents, 5000000);
  if (paidBy[2]) {
    const inv = invoiceOf(paidBy[2].payments[0]);
    record(17, 'UGX', 'Bone scan', 'demo-npp-1', 5, 350000, 350000, 0, 280000,
      { patientId: paidBy[2].pid, invoiceId: inv?.id ?? null, invoiceNumber: inv?.invoiceNumber ?? null });
  }
  if (refundedTo) {
    const back = -refundedTo.refunds[0].cents;
    const p = refundedTo.payments[0];
    const inv = invoiceOf(p);
    record(16, 'UGX', 'Doppler ultrasound', 'demo-npp-1', 7, amount(back), amount(back), 0, amount(back - back / 5 - ((back - back / 5) % 100)), {
      patientId: refundedTo.pid, invoiceId: inv?.id ?? null, invoiceNumber: inv?.invoiceNumber ?? null, allocations: [{ paymentId: p.id, amount: amount(back) }],
      refundLinks: [{ refundId: refundedTo.refunds[0].id, amount: amount(back) }] });
  }
  record(5, 'UGX', 'CT head', 'demo-npp-1', 2, 450000, 450000, 0, null, { patientName: 'Godfrey Mutebi' });
  record(6, 'UGX', 'MRI knee', 'demo-npp-1', 9, 600000, 600000, 0, 480000, { patientName: 'Simon Okello', status: 'VOIDED', voidReason: 'Entered twice.',
    voidedAt: daysAgo(8) });
  // USD and KES services of the specialist clinic and the imaging centre.
  record(7, 'USD', 'Teleradiology report', 'demo-npp-2', 5, 120.5, 120.5, 0, 95.25, { patientName: 'John Barasa' });
  record(8, 'USD', 'Cardiology second opinion', 'demo-npp-2', 12, 80, 80, 0, 64, { patientName: 'Ruth Akello', status: 'VOIDED', voidReason: 'The opinion was not given.',
    voidedAt: daysAgo(10) });
  record(9, 'USD', 'Specialist consultation', 'demo-npp-2', 20, 40, 0, 40, 30, { patientName: 'Paul Mugisha' });
  record(10, 'KES', 'Malaria rapid test', 'demo-npp-1', 15, 1500.5, 1500.5, 0, 1200, { patientName: 'Joy Auma' });
  record(11, 'KES', 'Ultrasound abdomen', 'demo-npp-1', 25, 2300, 300, 2000, 1800, { patientName: 'Grace Apio' });
  record(12, 'KES', 'Full blood count', 'demo-npp-1', 30, 900, 0, 900, 700, { patientName: 'Moses Kirabo' });
  // Claims in each status, on UGX and KES insured records.
  record(13, 'UGX', 'Antenatal scan', 'demo-npp-4', 8, 90000, 10000, 80000, 70000, { patientName: 'Sarah Namono' });
  record(14, 'UGX', 'Delivery care', 'demo-npp-4', 14, 300000, 50000, 250000, 240000, { patientName: 'Betty Auma' });
  record(15, 'UGX', 'Dental review', 'demo-npp-2', 18, 70000, 0, 70000, 50000, { patientName: 'Joan Nakato' });

  // Settlements in each status; the paid KES one disputed. Each holds its own records.
  const settlement = (n, status, currency, providerId, periodDays, lineIds, extra = {}) => {
    const lines = lineIds.map((id) => {
      const r = records.get(id);
      return { recordId: id, serviceDate: r.serviceDate, serviceName: r.serviceName, referralReference: r.referralReference, partnerAmount: r.providerPayableAmount };
    });
    const s = figures({
      id: `demo-nst-${n}`, organizationId: org, reference: `NST-DEMO-${String(n).padStart(4, '0')}`, providerId, providerName: names[providerId],
      periodStart: daysAgo(periodDays).slice(0, 10), periodEnd: daysAgo(0).slice(0, 10), currency, status, version: 1, lines, adjustments: [], payments: [],
      preparedById: admin.id, preparedByName: admin.name, approvedById: null, approvedByName: null, history: history('PREPARED', daysAgo(1), admin),
      createdAt: daysAgo(1), updatedAt: daysAgo(1), ...extra,
    });
    if (status !== 'CANCELLED') {
      for (const id of lineIds) {
        const r = records.get(id);
        records.set(id, derive({ ...r, payableStatus: status === 'PAID' ? 'SETTLED' : 'IN_SETTLEMENT', settlementId: s.id, version: r.version + 1 }));
      }
    }
    return s;
  };
  const approved = { approvedById: owner.id, approvedByName: owner.name, approvedAt: daysAgo(1) };
  const paying = (c, ref) => ({ amount: c, paymentReference: ref, paidAt: daysAgo(0), actorName: admin.name });
  const settlements = [
    settlement(1, 'DRAFT', 'UGX', 'demo-npp-4', 30, ['demo-nfr-2'], { adjustments: [{ amount: -5000, reason: 'Late discharge summary', createdAt: daysAgo(1), actorName: admin.name }] }),
    settlement(2, 'APPROVED', 'USD', 'demo-npp-2', 30, ['demo-nfr-7'], approved),
    settlement(3, 'PARTIALLY_PAID', 'KES', 'demo-npp-1', 30, ['demo-nfr-10'], { ...approved, payments: [paying(500, 'MPESA-QX81K')] }),
    settlement(4, 'PAID', 'KES', 'demo-npp-1', 40, ['demo-nfr-11', 'demo-nfr-12'], { ...approved, payments: [paying(2500, 'EFT-20931')] }),
    settlement(5, 'CANCELLED', 'UGX', 'demo-npp-1', 30, ['demo-nfr-5'], { cancellationReason: 'Prepared for the wrong month.' }),
  ];

  // Claims in each status (each on its own insured record, to the first active scheme).
  const claims = [];
  if (scheme) {
    const claim = (n, recordId, status, extra = {}) => {
      const r = records.get(recordId);
      const c = {
        id: `demo-ncl-${n}`, organizationId: org, siteId: main, recordId, claimNumber: `NCL-DEMO-${String(n).padStart(4, '0')}`, schemeId: scheme.id,
        schemeName: scheme.name ?? null, memberReference: `MEM-${4400 + n}`, status, serviceName: r.serviceName, providerId: r.providerId,
        providerName: r.providerName, serviceDate: r.serviceDate, claimedAmount: r.insurerAmount, approvedAmount: null, paidAmount: null, paymentReference: null,
        rejectionReason: null, currency: r.currency, version: 1, events: [{ eventType: 'CREATED', createdAt: r.createdAt, reason: null, actorName: admin.name }],
        createdAt: r.createdAt, updatedAt: r.createdAt, ...extra,
      };
      records.set(recordId, derive({ ...r, claimId: c.id, claimStatus: status, schemeId: scheme.id, schemeName: scheme.name ?? null, version: records.get(recordId).version + 1 }));
      claims.push(c);
    };
    claim(1, 'demo-nfr-15', 'DRAFT');
    claim(2, 'demo-nfr-2', 'SUBMITTED');
    claim(3, 'demo-nfr-13', 'QUERIED');
    claim(4, 'demo-nfr-14', 'APPROVED', { approvedAmount: 240000 });
    claim(5, 'demo-nfr-11', 'PAID', { approvedAmount: 2000, paidAmount: 2000, paymentReference: 'INS-PAY-5531', paidAt: daysAgo(2) });
    claim(6, 'demo-nfr-9', 'REJECTED', { rejectionReason: 'The member was not covered on the service date.' });
  }

  const disputes = [
    { id: 'demo-ndp-1', providerId: 'demo-npp-1', type: 'AMOUNT', status: 'OPEN', settlementId: 'demo-nst-4', settlementReference: 'NST-DEMO-0004',
      reason: 'The ultrasound was paid at last year\'s rate.' },
    { id: 'demo-ndp-2', providerId: 'demo-npp-1', type: 'MISSING_SERVICE', status: 'UNDER_REVIEW', settlementId: 'demo-nst-3', settlementReference: 'NST-DEMO-0003',
      reason: 'Two malaria tests are missing from the batch.', resolutionNotes: 'Checking the lab register.' },
    { id: 'demo-ndp-3', providerId: 'demo-npp-2', type: 'DUPLICATE', status: 'RESOLVED', reason: 'A consultation was listed twice.',
      resolutionNotes: 'The duplicate was taken off before approval.' },
    { id: 'demo-ndp-4', providerId: 'demo-npp-4', type: 'RATE', status: 'REJECTED', reason: 'Asked for the emergency rate.',
      resolutionNotes: 'The agreement has no emergency rate for this service.' },
  ].map((d, i) => ({ ...d, organizationId: org, providerName: names[d.providerId], version: 1, history: [], createdAt: daysAgo(3 + i), updatedAt: daysAgo(2) }));

  for (const r of records.values()) store.insert(RECORDS, '', r);
  for (const s of settlements) store.insert(SETTLEMENTS, '', s);
  for (const c of claims) store.insert(CLAIMS, '', c);
  for (const d of disputes) store.insert(DISPUTES, '', d);
  return `Network finance: ${records.size} financial records in UGX, USD and KES (one awaiting its invoice), five settlements in each status (one disputed), `
    + `${claims.length} claims and four disputes.`;
}

module.exports = { seedFinance };
