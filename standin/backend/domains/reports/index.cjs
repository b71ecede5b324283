'use strict';
// The reports: each a read over the owners' records (through their api.cjs) for a site, or the
// user's sites, and a period. Nothing here writes. Each route needs the `reports` grant, and its
// handler refuses a role that does not run that report.

const { requireReportRole } = require('./catalogue.cjs');
const { reportPeriod } = require('./period.cjs');
const { EMPTY } = require('./shapes.cjs');
const { csvFile } = require('./csv.cjs');

const READS = { feature: 'reports' };

// A report route: the role check, then the reply of `compute(ctx, period)`.
function report(name, key, compute, { period = true } = {}) {
  return {
    method: 'GET', path: `/api/reports/${name}`, needs: READS,
    handler: (ctx) => {
      requireReportRole(ctx, key);
      return { status: 200, body: compute(ctx, period ? reportPeriod(ctx) : null) };
    },
  };
}

const pending = (name) => () => EMPTY[name]();

module.exports = {
  routes: [
    report('opd-summary', 'opd', pending('opd-summary')),
    report('ipd-summary', 'ipd', pending('ipd-summary')),
    report('lab-summary', 'lab', pending('lab-summary')),
    report('cashier-summary', 'cashier', pending('cashier-summary')),
    report('billing-detail', 'finance', pending('billing-detail')),
    report('radiology-summary', 'radiology', pending('radiology-summary')),
    report('triage-summary', 'triage', pending('triage-summary')),
    report('clinical-summary', 'clinical', pending('clinical-summary')),
    report('stock-movement-log', 'stock', pending('stock-movement-log')),
    report('low-stock', 'lowstock', pending('low-stock'), { period: false }),
    report('ipd-census', 'ipdcensus', pending('ipd-census')),
    report('referrals-summary', 'referrals', pending('referrals-summary')),
    report('dispensation-log', 'dispensation', pending('dispensation-log')),
    report('nursing-summary', 'nursing', pending('nursing-summary')),
    report('cashier-daily', 'cashier-daily', pending('cashier-daily')),
    report('finance-extended', 'finance-ext', pending('finance-extended')),
    report('adr-returns', 'adr-returns', pending('adr-returns')),
    report('org-kpi', 'org-kpi', pending('org-kpi')),
    report('staff-activity-records', 'staff-activity', pending('staff-activity-records')),
    report('lab-export', 'lab', () => csvFile('lab-report.csv', ['Ordered', 'Visit', 'Patient', 'Tests', 'Status', 'Completed', 'Turnaround (min)'], [])),
    report('billing-detail-export', 'finance', () => csvFile('billing-report.csv', ['Invoice No.', 'Date', 'Patient', 'Patient Code', 'Payer', 'Billed (UGX)', 'Paid (UGX)', 'Due (UGX)', 'Status', 'Method'], [])),
    report('staff-activity-records-export', 'staff-activity', () => csvFile('staff-activity.csv', ['Staff', 'Role', 'Activity', 'Patient', 'Visit Code', 'Date / Time'], [])),
    report('staff-list', 'staff-activity', pending('staff-list'), { period: false }),
  ],
};
