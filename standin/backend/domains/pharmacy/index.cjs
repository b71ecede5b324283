'use strict';
// Pharmacy and stores: items with their stock (the dashboard's low-stock
// tile) and dispensations filed under a visit.

module.exports = {
  collections: ['items', 'inventory', 'visits/dispensations', 'prescription-items'],
};
