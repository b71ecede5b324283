'use strict';
// What other areas may ask of the reports: the report routes they declare themselves (the
// pharmacy's, the theatre's, the HIV cohort) refuse the roles the reports screen does not offer
// them the report to, and read the period as the reports do.

const { requireReportRole, REPORT_ROLES_BY_KEY } = require('./catalogue.cjs');
const { boundsOf, siteIdsOf, dayStart, clinicDay, DAY } = require('./period.cjs');

module.exports = { requireReportRole, REPORT_ROLES_BY_KEY, boundsOf, siteIdsOf, dayStart, clinicDay, DAY };
