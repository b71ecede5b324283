'use strict';
// Installation care: what this installation is and how it stands.

const { desktopStatus } = require('./desktop-status.cjs');

module.exports = {
  routes: [
    { method: 'GET', path: '/api/desktop/status', handler: desktopStatus, public: true },
  ],
};
