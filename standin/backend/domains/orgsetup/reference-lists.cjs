'use strict';
// Providers and departments of the organisation: generic records, read by
// the front desk's booking and queue (and the visit queue). Listed here once,
// whichever area's screens landed first.

module.exports = {
  collections: ['providers', 'departments'],
};
