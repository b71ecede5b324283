'use strict';
// What other areas may ask of the payer desk. It owns schemes, their memberships and claims, the
// custom-fee accounts and the insurers.

const SCHEMES = 'schemes';

// The scheme with this id, or null.
function schemeById(store, id) {
  if (id === undefined || id === null || id === '') return null;
  return store.get(SCHEMES, '', String(id));
}

// Whether a patient's bill may go to the scheme: it exists and is switched on.
function schemeIsActive(store, id) {
  return schemeById(store, id)?.isActive === true;
}

const { insurerNamed } = require('./insurers.cjs');

module.exports = { schemeById, schemeIsActive, insurerNamed };
