'use strict';
// Staff communication: the site's chat (site, department and direct conversations), audio calls
// between colleagues (the backend carries only their signalling) and the telemedicine sessions
// of the front desk's remote appointments with their consultation notes.

const { messageRoutes } = require('./messages.cjs');
const { callRoutes } = require('./calls.cjs');
const { telemedRoutes } = require('./telemed.cjs');

module.exports = {
  routes: [...messageRoutes, ...callRoutes, ...telemedRoutes],
};
