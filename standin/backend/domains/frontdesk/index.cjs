'use strict';
// The front desk: appointments (today's board, the requests queue, booking,
// check-in and status moves), referrals and cross-site bookings, visitor
// passes, the live service-level trackers, the reception's shift summary,
// walk-in requests and the equipment register with its maintenance, shift
// reports and equipment requests.

const appointments = require('./appointments.cjs');
const referrals = require('./referrals.cjs');
const visitorPasses = require('./visitor-passes.cjs');
const sla = require('./sla.cjs');
const shiftSummary = require('./shift-summary.cjs');
const selfRequest = require('./self-request.cjs');
const equipment = require('./equipment.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/appointments/today', handler: appointments.today, needs: { feature: ['appointments', 'check-in'] } },
    { method: 'GET', path: '/api/appointments', handler: appointments.list, needs: { feature: ['appointments', 'queue'] } },
    { method: 'POST', path: '/api/appointments', fields: { patientId: 'id', siteId: 'id', scheduledFor: 'date', appointmentType: 'text', providerId: 'id', notes: 'note', status: 'text' }, ids: { patientId: 'patients', providerId: 'providers' }, handler: appointments.create, needs: { feature: 'appointments' } },
    { method: 'PATCH', path: '/api/appointments/:id/check-in', fields: { status: 'text' }, handler: appointments.checkIn, needs: { feature: ['appointments', 'check-in'] } },
    { method: 'PATCH', path: '/api/appointments/:id/status', fields: { status: 'text' }, handler: appointments.setStatus, needs: { feature: ['queue', 'appointments'] } },
    { method: 'GET', path: '/api/referrals-bookings', handler: referrals.list, needs: { feature: 'referrals' } },
    { method: 'POST', path: '/api/referrals-bookings', fields: { createdAtSiteId: 'id', organizationId: 'id', referredToSiteId: 'id', patientId: 'id', bookingType: 'text', bookingNotes: 'note', departmentId: 'id', status: 'text' }, ids: { patientId: 'patients', departmentId: 'departments' }, handler: referrals.create, needs: { feature: 'referrals' } },
    { method: 'PATCH', path: '/api/referrals-bookings/:id/status', fields: { status: 'text' }, handler: referrals.setStatus, needs: { feature: 'referrals' } },
    { method: 'POST', path: '/api/referrals-bookings/:id/outcomes', fields: { outcome: 'text' }, handler: referrals.outcome, needs: { feature: 'referrals' } },
    { method: 'POST', path: '/api/referrals-bookings/:id/booking-payments', fields: { amount: 'amount', method: 'text', reference: 'text' }, handler: referrals.payment, needs: { feature: 'referrals' } },
    { method: 'POST', path: '/api/cross-site-bookings', fields: { originSiteId: 'id', destinationSiteId: 'id', organizationId: 'id', patientId: 'id', bookingNotes: 'note' }, handler: referrals.crossSite, needs: { feature: 'referrals' } },
    { method: 'GET', path: '/api/visitor-passes', handler: visitorPasses.list, needs: { feature: 'visitors' } },
    { method: 'POST', path: '/api/visitor-passes', fields: { patientId: 'id', visitorName: 'text', siteId: 'id', validFrom: 'date', validUntil: 'date', visitorPhone: 'text', visitorNationalId: 'id', relationship: 'text', purpose: 'text' }, ids: { patientId: 'patients' }, handler: visitorPasses.create, needs: { feature: 'visitors' } },
    { method: 'PATCH', path: '/api/visitor-passes/:id', fields: { status: 'text' }, handler: visitorPasses.update, needs: { feature: 'visitors' } },
    { method: 'GET', path: '/api/app/sla/live', handler: sla.live, needs: { feature: 'sla' } },
    { method: 'GET', path: '/api/reception/shift-summary', handler: shiftSummary.summary, needs: { feature: 'shift-summary' } },
    { method: 'POST', path: '/api/self-request', fields: { requestType: 'text', items: 'list', patientId: 'id', newPatient: 'record', drugItems: 'list' }, ids: { patientId: 'patients' }, handler: selfRequest.create, needs: { feature: 'self-request' } },
    { method: 'GET', path: '/api/self-request/recent', handler: selfRequest.recent, needs: { feature: 'self-request' } },
    ...equipment.routes,
  ],
};
