'use strict';
// Visits, which the dashboard counts.

module.exports = {
  collections: ['visits'],
};
