'use strict';
// Pharmacy and stores: items with their stock (the dashboard's low-stock
// tile), dispensations filed under a visit, and adverse drug reactions
// (the patient profile lists them by `patientId`).

module.exports = {
  collections: ['items', 'inventory', 'visits/dispensations', 'adverse-drug-reactions'],
};
