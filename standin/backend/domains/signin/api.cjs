'use strict';
// What other areas may ask of sign-in: whether a request carries a valid step-up of its user
// (protected platform actions), and a user's recovery codes made afresh (the demo seed).

const { requireStepUp, makeRecoveryCodes } = require('./step-up.cjs');

module.exports = { requireStepUp, makeRecoveryCodes };
