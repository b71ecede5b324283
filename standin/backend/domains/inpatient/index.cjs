'use strict';
// Inpatient care: the wards and beds of each site, admissions (from a visit,
// from the ward office, or on a held bed's arrival), which occupy their bed,
// discharge with the ward-stay invoice, transfers, nursing notes, the imported
// inpatient history, bed holds for network referrals, and the nursing record
// (fluid balance, care plans, medication administration), the stay's own
// charges and its bill, insurers' pre-authorisations, and shift handovers.

const admissions = require('./admissions.cjs');
const wards = require('./wards.cjs');
const office = require('./ward-office.cjs');
const holds = require('./holds.cjs');
const nursing = require('./nursing-records.cjs');
const charges = require('./charges.cjs');
const preauth = require('./preauth.cjs');
const handovers = require('./handovers.cjs');

module.exports = {
  routes: [...admissions.routes, ...wards.routes, ...office.routes, ...holds.routes, ...nursing.routes, ...charges.routes, ...preauth.routes, ...handovers.routes],
};
