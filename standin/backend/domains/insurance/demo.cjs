'use strict';
// Demo payer desk: the schemes billing's demo made, given their type, site and contacts, more
// schemes at both sites (one with a credit account in deficit), memberships in each status and
// claims in each status over the invoice portions billing's payer splits made, the rest left
// unclaimed, and a tariff of a thousand custom fees. Fixed ids: a second run keeps what is there.

const { SCHEMES, MEMBERSHIPS, CLAIMS } = require('./schemes.cjs');
const { FEES } = require('./fees.cjs');
const { INSURERS } = require('./insurers.cjs');
const billing = require('../billing/api.cjs');

function put(store, collection, record) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', record);
  return true;
}

function seedDemo({ store, at, sites: { main, other } }) {
  if (!main) return [];
  const stamp = (daysAgo) => new Date(Date.parse(at) - daysAgo * 86_400_000).toISOString();
  const contact = (name, email, phone, address) => ({ contactName: name, contactEmail: email, contactPhone: phone, address });

  // Billing's three schemes, completed.
  const known = {
    'bill-sch-jubilee': { type: 'INSURER', siteId: null, billingCycle: 'MONTHLY', ...contact('Claims Desk', 'claims@first-insurer.example', '+256414000101', 'Plot 14, Kampala Road') },
    'bill-sch-aar': { type: 'INSURER', siteId: null, billingCycle: 'MONTHLY', ...contact('Brenda Akello', 'claims@second-insurer.example', '+256414000202', 'Plot 3, Lumumba Avenue'),
      creditAccount: { balance: -1500000, creditLimit: 5000000, createdAt: stamp(60) } },
    'bill-sch-old': { type: 'CORPORATE', siteId: main.id, billingCycle: 'QUARTERLY', ...contact('', 'hr@retired.example', '', '') },
  };
  for (const [id, extra] of Object.entries(known)) {
    const s = store.get(SCHEMES, '', id);
    if (s && s.type === undefined) store.update(SCHEMES, '', { ...s, ...extra, updatedAt: at });
  }
  const more = [
    { id: 'ins-sch-lakeside', name: 'Lakeside Traders Staff', type: 'CORPORATE', siteId: main.id, billingCycle: 'MONTHLY',
      ...contact('Peter Ssemwanga', 'hr@lakeside.example', '+256772100200', 'Industrial Area, Kampala'),
      creditAccount: { balance: 850000, creditLimit: 2000000, createdAt: stamp(90) } },
    { id: 'ins-sch-unity', name: 'Unity Mutual Cover', type: 'INSURER', siteId: null, billingCycle: 'QUARTERLY',
      ...contact('', '', '+256414300300', 'Plot 9, Jinja Road') },
  ];
  if (other) {
    more.push({ id: 'ins-sch-hillside', name: 'Hillside Growers Co-operative', type: 'CORPORATE', siteId: other.id, billingCycle: 'WEEKLY',
      ...contact('Juliet Nalwoga', 'office@hillside.example', '+256782400400', 'Market Street'),
      creditAccount: { balance: 0, creditLimit: 0, createdAt: stamp(30) } });
  }
  let schemes = 0;
  for (const s of more) if (put(store, SCHEMES, { ...s, isActive: true, createdAt: stamp(120), updatedAt: at })) schemes += 1;

  // Memberships: insured patients of billing's demo in the two insurers, one of each status.
  const members = [
    ['ins-mem-1', 'bill-sch-jubilee', 'bill-p004', 'JH-000004', '2027-12-31', 'ACTIVE'],
    ['ins-mem-2', 'bill-sch-jubilee', 'bill-p008', 'JH-000008', null, 'ACTIVE'],
    ['ins-mem-3', 'bill-sch-jubilee', 'bill-p012', 'JH-000012', '2026-06-30', 'SUSPENDED'],
    ['ins-mem-4', 'bill-sch-jubilee', 'bill-p016', 'JH-000016', '2025-01-31', 'EXPIRED'],
    ['ins-mem-5', 'bill-sch-aar', 'bill-p006', 'AAR-5521', null, 'ACTIVE'],
    ['ins-mem-6', 'ins-sch-lakeside', 'bill-p015', '', null, 'ACTIVE'],
    // The ward patient whose open invoice the payer desk shares with the insurer.
    ['ins-mem-7', 'bill-sch-jubilee', 'bill-p003', 'JH-000003', null, 'ACTIVE'],
  ];
  let memberships = 0;
  for (const [id, schemeId, patientId, memberNo, expiryDate, status] of members) {
    if (!store.get('patients', '', patientId)) continue;
    if (put(store, MEMBERSHIPS, { id, schemeId, patientId, memberNo, expiryDate, status, createdAt: stamp(200), updatedAt: at })) memberships += 1;
  }
  // The patients whose invoices billing's demo splits with a scheme are its members, with no expiry.
  for (const schemeId of ['bill-sch-jubilee', 'bill-sch-aar']) {
    const patientIds = new Set(billing.schemePortions(store, schemeId).map((p) => store.get('invoices', '', p.invoiceId)?.patientId).filter(Boolean));
    for (const patientId of patientIds) {
      const enrolled = store.query(MEMBERSHIPS, '', { filters: [{ names: ['patientId'], values: [patientId] }] }).some((m) => m.schemeId === schemeId);
      if (enrolled) continue;
      const memberNo = `${schemeId === 'bill-sch-jubilee' ? 'JH' : 'AAR'}-${patientId.slice(-3)}`;
      if (put(store, MEMBERSHIPS, { id: `ins-mem-${schemeId.slice(9)}-${patientId}`, schemeId, patientId, memberNo, expiryDate: null, status: 'ACTIVE',
        createdAt: stamp(200), updatedAt: at })) memberships += 1;
    }
  }

  // Claims in each status over the first portions of each insurer; later portions stay unclaimed.
  const STATUSES = ['DRAFT', 'SUBMITTED', 'APPROVED', 'PAID', 'REJECTED', 'QUERIED'];
  let claims = 0;
  for (const schemeId of ['bill-sch-jubilee', 'bill-sch-aar']) {
    const portions = billing.schemePortions(store, schemeId);
    const statuses = schemeId === 'bill-sch-jubilee' ? STATUSES : ['APPROVED'];
    statuses.forEach((status, k) => {
      const p = portions[k];
      if (!p) return;
      const day = stamp(40 - k * 5).slice(0, 10).replaceAll('-', '');
      const claim = {
        id: `ins-clm-${schemeId.slice(9)}-${k + 1}`, claimNumber: `CLM-${day}-${String(k + 1).padStart(4, '0')}`, schemeId,
        siteId: null, status, totalCents: p.portionCents,
        items: [{ invoiceId: p.invoiceId, description: `Invoice ${p.invoiceNumber}${p.patientName ? ` — ${p.patientName}` : ''}`, amountCents: p.portionCents }],
        submittedAt: status === 'DRAFT' ? null : stamp(38 - k * 5), paidAt: status === 'PAID' ? stamp(20) : null,
        createdAt: stamp(40 - k * 5), updatedAt: at,
      };
      if (put(store, CLAIMS, claim)) claims += 1;
    });
  }
  // A thousand custom fees: five payers by two hundred items, some for the main site only.
  const PAYERS = [['ACCOUNT', 'Lakeside Traders Staff', 'A15-002'], ['ACCOUNT', 'Hillside Growers Co-operative', 'A15-007'],
    ['INSURANCE', 'Unity Mutual Cover', 'I15-001'], ['INSURANCE', 'Jubilee Health', 'I15-004'], ['INSURANCE', 'AAR Insurance', 'I15-009']];
  const CATEGORIES = ['Drug', 'Service', 'Test', 'Procedure', 'Radiology', 'Extra Charge', 'Consumable'];
  const ITEMS = ['Full Blood Count', 'Malaria RDT', 'Chest X-ray', 'Urinalysis', 'Consultation', 'Dressing', 'Paracetamol 500mg',
    'Amoxicillin 500mg', 'Ultrasound', 'Specialist Review'];
  let fees = 0;
  PAYERS.forEach(([sourceType, name, no], p) => {
    for (let k = 1; k <= 200; k += 1) {
      const id = `ins-fee-${p + 1}-${String(k).padStart(3, '0')}`;
      const fee = {
        id, siteId: k % 5 === 0 ? main.id : null, sourceType,
        accountName: sourceType === 'ACCOUNT' ? name : '', accountNo: sourceType === 'ACCOUNT' ? no : '',
        insuranceName: sourceType === 'INSURANCE' ? name : '', insuranceNo: sourceType === 'INSURANCE' && k % 7 !== 0 ? no : '',
        itemCode: `T${String(100 + k).padStart(4, '0')}`, itemName: `${ITEMS[k % ITEMS.length]} (${k})`, itemCategory: CATEGORIES[k % CATEGORIES.length],
        customFeeCents: (5000 + ((k * 37 + p * 11) % 200) * 500) * 100, currency: 'Uganda Shs.', requiresPayment: k % 9 !== 0,
        createdAt: at, updatedAt: at,
      };
      if (put(store, FEES, fee)) fees += 1;
    }
  });
  // Insurers for one site, beside those of every site the register's demo made.
  put(store, INSURERS, { id: 'ins-insurer-main', organizationId: main.organizationId ?? null, siteId: main.id, name: 'Lakeshore Health Cover',
    contactEmail: 'claims@lakeshore-cover.example', contactPhone: '+256414777001', isActive: true, createdAt: at, updatedAt: at });
  put(store, INSURERS, { id: 'ins-insurer-old', organizationId: main.organizationId ?? null, siteId: null, name: 'Retired Mutual Plan',
    contactEmail: null, contactPhone: null, isActive: false, createdAt: at, updatedAt: at });
  return schemes || memberships || claims || fees ? [`insurance: ${schemes} schemes, ${memberships} memberships, ${claims} claims, ${fees} custom fees`] : [];
}

module.exports = { seedDemo };
