'use strict';
// Theatre and therapies: physiotherapy referrals from the visit workspace.

const { physioRoutes } = require('./physio.cjs');

module.exports = {
  routes: [...physioRoutes],
};
