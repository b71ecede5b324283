'use strict';
// Theatre and therapies: the operating theatre with its safety record, and physiotherapy referrals.

const { physioRoutes } = require('./physio.cjs');
const { theatreRoutes } = require('./theatre.cjs');

module.exports = {
  routes: [...physioRoutes, ...theatreRoutes],
};
