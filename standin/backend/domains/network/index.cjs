'use strict';
// The healthcare network: the documentation it expects for the visits that
// came through it.

const { networkDocumentationRoutes } = require('./network-documentation.cjs');

module.exports = {
  routes: [...networkDocumentationRoutes],
};
