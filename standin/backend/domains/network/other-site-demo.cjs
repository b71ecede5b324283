'use strict';
// A network referral received by the clinic. Fixed id: a second run keeps it. And the main
// site's appointments still to come with Dr. Joseph Kato, whose practising licence has lapsed:
// booked through the front desk here, once every area's first records (the patients) are there.

const frontdesk = require('../frontdesk/api.cjs');

const DAY = 86_400_000;
const KATO = 'demo-prov-main-kato';
// The demo's bookings are told by their note (a second run books none again).
const NOTE = 'Surgical review after a network referral';

function seedAffectedAppointments(store, at, main) {
  if (!store.get('providers', '', KATO) || !store.get('network-practitioners', '', 'demo-np-1')) return;
  const booked = frontdesk.upcomingAppointmentsWith(store, [KATO], new Date(0).toISOString(), null);
  if (booked.some((a) => a.notes === NOTE)) return;
  [['demo-pat-2', 1, 9], ['demo-pat-3', 2, 11], ['demo-pat-6', 4, 14]].forEach(([patientId, days, hour]) => {
    if (!store.get('patients', '', patientId)) return;
    const when = new Date(Date.parse(at.slice(0, 10)) + days * DAY + hour * 3600000).toISOString();
    frontdesk.bookAppointment(store, { patientId, siteId: main.id, scheduledFor: when, providerId: KATO, notes: NOTE });
  });
}

function seedDemo({ store, at, sites }) {
  const { main, other } = sites;
  seedAffectedAppointments(store, at, main);
  if (other && other.organizationId && !store.get('network-care-items', '', 'demo-nci-clinic') && store.get('patients', '', 'demo-patient-3')) {
    // A follow-up of a clinic patient whose doctor's licence lapsed: the clinic's own care queue.
    store.insert('network-care-items', '', { id: 'demo-nci-clinic', organizationId: String(other.organizationId), siteId: other.id, kind: 'FOLLOW_UP',
      patientId: 'demo-patient-3', practitionerId: 'demo-np-9', since: at, dueDate: null, transferId: null, createdAt: at, updatedAt: at });
  }
  if (!other || store.get('network-referrals', '', 'demo-nref-clinic')) return [];
  store.insert('network-referrals', '', {
    id: 'demo-nref-clinic', reference: 'NW-REF-7801', patientName: 'Rose Akiror', siteId: other.id, status: 'ACCEPTED',
    needsBed: false, accessValid: true, urgency: 'ROUTINE', service: 'Antenatal review', scheduledAt: at, createdAt: at, updatedAt: at,
  });
  return [];
}

module.exports = { seedDemo };
