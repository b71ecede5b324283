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
    { method: 'GET', path: '/api/appointments/today', handler: appointments.today },
    { method: 'GET', path: '/api/appointments', handler: appointments.list },
    { method: 'POST', path: '/api/appointments', handler: appointments.create },
    { method: 'PATCH', path: '/api/appointments/:id/check-in', handler: appointments.checkIn },
    { method: 'PATCH', path: '/api/appointments/:id/status', handler: appointments.setStatus },
    { method: 'GET', path: '/api/referrals-bookings', handler: referrals.list },
    { method: 'POST', path: '/api/referrals-bookings', handler: referrals.create },
    { method: 'PATCH', path: '/api/referrals-bookings/:id/status', handler: referrals.setStatus },
    { method: 'POST', path: '/api/referrals-bookings/:id/outcomes', handler: referrals.outcome },
    { method: 'POST', path: '/api/referrals-bookings/:id/booking-payments', handler: referrals.payment },
    { method: 'POST', path: '/api/cross-site-bookings', handler: referrals.crossSite },
    { method: 'GET', path: '/api/visitor-passes', handler: visitorPasses.list },
    { method: 'POST', path: '/api/visitor-passes', handler: visitorPasses.create },
    { method: 'PATCH', path: '/api/visitor-passes/:id', handler: visitorPasses.update },
    { method: 'GET', path: '/api/app/sla/live', handler: sla.live },
    { method: 'GET', path: '/api/reception/shift-summary', handler: shiftSummary.summary },
    { method: 'POST', path: '/api/self-request', handler: selfRequest.create },
    { method: 'GET', path: '/api/self-request/recent', handler: selfRequest.recent },
    ...equipment.routes,
  ],
};
