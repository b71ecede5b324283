'use strict';
// The home pages: the role dashboard's tiles.

const { summary } = require('./summary.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/dashboard/summary', handler: summary, needs: { feature: 'dashboard' } },
  ],
};
