'use strict';
// What other areas may ask of the front desk. It owns appointments (with remote ones and their
// payment), check-ins, referrals, visitors and walk-in requests (`self-requests`).

const w = require('./walk-in-requests.cjs');

module.exports = {
  walkInRequests: w.walkInRequests,
  walkInRequestOfLine: w.walkInRequestOfLine,
  walkInRequestOfVisit: w.walkInRequestOfVisit,
  walkInDrugLines: w.walkInDrugLines,
  markWalkInVerified: w.markWalkInVerified,
  removeWalkInLine: w.removeWalkInLine,
  markWalkInDispensed: w.markWalkInDispensed,
};
