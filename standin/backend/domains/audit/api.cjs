'use strict';
// What other areas may ask of audit: supervisor verification tokens, the audit trail's entries of
// their named actions, and the incidents a site reported in a period.

const { consumeToken, recordSupervised } = require('./supervisor.cjs');
const { record, recordedNamed, recordWrite, ipOf } = require('./trail.cjs');
const { incidentsReported } = require('./incidents.cjs');

module.exports = { consumeToken, recordSupervised, record, recordedNamed, recordWrite, ipOf, incidentsReported };
