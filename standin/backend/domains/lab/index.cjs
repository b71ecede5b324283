'use strict';
// Laboratory orders, filed under their visit; the dashboard counts them.

module.exports = {
  collections: ['visits/lab-orders', 'radiology-orders'],
};
