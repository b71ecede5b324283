'use strict';
// What other areas may ask of audit: supervisor verification tokens and record corrections.

const { consumeToken, recordSupervised } = require('./supervisor.cjs');

module.exports = { consumeToken, recordSupervised };
