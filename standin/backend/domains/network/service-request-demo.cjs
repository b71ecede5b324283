'use strict';
// Demo data of the service requests: one of each kind (transport with and without its distance,
// care at home by the day and by the visit, a fixed-price service, a service priced on request)
// in every status, two placed in one cart, one in US dollars, and one at the second site. Fixed
// ids: a second run keeps what is there.

const HOUR = 3_600_000;

function put(store, record, at) {
  if (store.get('service-requests', '', record.id)) return false;
  store.insert('service-requests', '', { ...record, createdAt: record.createdAt ?? at, updatedAt: record.updatedAt ?? at });
  return true;
}

const AMBULANCE = { service: 'Ambulance transfer', pricingType: 'PER_KM', pricingLabel: 'UGX 5,000 per km' };
const NURSING = { service: 'Home nursing care', pricingType: 'PER_DAY', pricingLabel: 'UGX 50,000 per day' };
const PHYSIO = { service: 'Home physiotherapy', pricingType: 'PER_VISIT', pricingLabel: 'UGX 40,000 per visit' };
const REPORT = { service: 'Medical report', pricingType: 'FIXED', pricingLabel: 'UGX 30,000', price: { amount: 30000, currency: 'UGX' } };
const SPECIALIST = { service: 'Specialist home visit', pricingType: 'ON_REQUEST', pricingLabel: 'Priced on request' };

// [n, reference, status, kind, hours to the service, patient [first, last, phone], more]
const REQUESTS = [
  [1, 'SR-30101', 'PENDING_HOSPITAL_REVIEW', AMBULANCE, 30, ['Sarah', 'Namono', '+256772300101'],
    { estimate: { amount: 150000, currency: 'UGX' }, distanceKm: 30, details: { pickupAddress: 'Plot 12, Namakwekwe, Mbale', destinationAddress: 'Main Hospital, Mbale', emergency: false } }],
  [2, 'SR-30102', 'PENDING_HOSPITAL_REVIEW', AMBULANCE, 2, ['Peter', 'Wandera', '+256701300102'],
    { details: { pickupAddress: 'Bugema trading centre', destinationAddress: 'Main Hospital, Mbale', emergency: true } }],
  [3, 'SR-30103', 'PENDING_HOSPITAL_REVIEW', REPORT, 48, ['Agnes', 'Chebet', '+256782300103'],
    { estimate: { amount: 30000, currency: 'UGX' }, details: { requirements: 'A report of the knee operation for the employer' } }],
  [4, 'SR-30104', 'QUOTATION_SENT', NURSING, 24, ['Joseph', 'Mukasa', '+256752300104'],
    { estimate: { amount: 250000, currency: 'UGX' }, details: { patientAddress: 'Nkokonjeru, Mbale', careType: 'Wound care', units: 5, schedule: 'Mornings' },
      quotations: [[1, 'SENT', 250000, [['Dressings', 20000]]]] }],
  [5, 'SR-30105', 'ACCEPTED_BY_PATIENT', PHYSIO, 72, ['Harriet', 'Achan', '+256774300105'],
    { estimate: { amount: 160000, currency: 'UGX' }, details: { patientAddress: 'Malukhu, Mbale', careType: 'Stroke rehabilitation', units: 4, schedule: 'Tuesdays and Fridays' },
      quotations: [[1, 'SUPERSEDED', 160000, []], [2, 'ACCEPTED', 140000, [['Transport', 10000.5]]]] }],
  [6, 'SR-30106', 'DECLINED_BY_PATIENT', SPECIALIST, 96, ['Daniel', 'Opio', '+256703300106'],
    { cartReference: 'CART-5521', details: { patientAddress: 'Industrial area, Mbale', careType: 'Cardiology review', units: 1 },
      quotations: [[1, 'DECLINED', 300000, []]] }],
  [7, 'SR-30107', 'CONFIRMED', REPORT, 12, ['Daniel', 'Opio', '+256703300106'],
    { cartReference: 'CART-5521', estimate: { amount: 30000, currency: 'UGX' }, details: { requirements: 'Travel insurance form' } }],
  [8, 'SR-30108', 'EXPIRED', { ...SPECIALIST, pricingLabel: 'Priced on request (USD)' }, 120, ['Lucy', 'Adongo', '+256772300108'],
    { currency: 'USD', estimate: { amount: 120.5, currency: 'USD' }, details: { patientAddress: 'Kampala Road, Mbale', careType: 'Dermatology review', units: 1 },
      quotations: [[1, 'EXPIRED', 150.25, []]] }],
  [9, 'SR-30109', 'CANCELLED', AMBULANCE, -20, ['Mary', 'Atim', '+256782300109'],
    { distanceKm: 12.5, estimate: { amount: 62500, currency: 'UGX' }, details: { pickupAddress: 'Namatala', destinationAddress: 'Main Hospital, Mbale', emergency: false },
      cancelledBy: 'HOSPITAL', declineReason: 'No ambulance free at that hour.' }],
];

function seedServiceRequests({ store, at, sites }) {
  const org = sites.main.organizationId ? String(sites.main.organizationId) : null;
  if (!org) return null;
  const nowMs = Date.parse(at);
  const when = (hours) => new Date(nowMs + hours * HOUR).toISOString();
  let added = 0;
  const request = (n, reference, status, kind, hours, [firstName, lastName, phone], more, siteId = sites.main.id) => {
    const { quotations = [], currency = 'UGX', ...extra } = more;
    const created = when(-30 - n);
    const shown = quotations.map(([revision, qStatus, base, charges]) => {
      const total = charges.reduce((sum, [, amount]) => sum + Math.round(amount * 100), Math.round(base * 100)) / 100;
      return { id: `demo-nsq-${n}-${revision}`, revision, status: qStatus, currency, baseAmount: base,
        additionalCharges: charges.map(([label, amount]) => ({ label, amount })), totalAmount: total, notes: '', expiresAt: when(qStatus === 'EXPIRED' ? -2 : 24 * 7),
        createdAt: when(-28 + revision), byName: 'Demo Reception' };
    });
    if (put(store, {
      id: `demo-nsr-${n}`, organizationId: String(store.get('sites', '', siteId)?.organizationId ?? org), siteId, reference, status, currency, ...kind,
      patient: { firstName, lastName, phone }, scheduledFor: when(hours), quotations: shown, ...extra,
      ...(status === 'CONFIRMED' ? { confirmedAt: when(-2) } : {}), ...(status === 'CANCELLED' ? { cancelledAt: when(-22) } : {}),
      history: [{ at: created, type: 'REQUESTED', to: 'PENDING_HOSPITAL_REVIEW', byName: `${firstName} ${lastName}`, byRole: 'PATIENT' }], createdAt: created,
    }, at)) added++;
  };
  for (const row of REQUESTS) request(...row);
  if (sites.other) request(10, 'SR-30110', 'PENDING_HOSPITAL_REVIEW', REPORT, 40, ['Rose', 'Akiror', '+256774121212'], { estimate: { amount: 30000, currency: 'UGX' } }, sites.other.id);
  return added ? `Service requests: ${REQUESTS.length} at the main hospital of every kind and status (SR-30101 a transport waiting for its quotation; `
    + 'SR-30105 accepted by the patient; SR-30106 and SR-30107 in one cart; SR-30108 in US dollars).' : null;
}

module.exports = { seedServiceRequests };
