'use strict';
// The reports: each a read over the owners' records (through their api.cjs) for a site, or the
// user's sites, and a period. Nothing here writes. Each route needs the `reports` grant, and its
// handler refuses a role that does not run that report.

const { requireReportRole } = require('./catalogue.cjs');
const { reportPeriod, clinicDay } = require('./period.cjs');
const { csvFile } = require('./csv.cjs');
const clinical = require('./clinical.cjs');
const inpatient = require('./inpatient.cjs');
const money = require('./finance.cjs');
const stores = require('./stores.cjs');
const staff = require('./staff.cjs');
const dataBrowser = require('./data-browser.cjs');
const dataImport = require('./data-import.cjs');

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

// A report's rows as a CSV file named for the report and its period (days on the clinics' clock).
const file = (base, header, rows) => (ctx, period) => csvFile(`${base}-${clinicDay(period.lo)}-to-${clinicDay(period.hi - 1)}.csv`, header, rows(ctx, period));

module.exports = {
  routes: [
    report('opd-summary', 'opd', clinical.opdSummary),
    report('ipd-summary', 'ipd', inpatient.ipdSummary),
    report('lab-summary', 'lab', stores.labSummary),
    report('cashier-summary', 'cashier', money.cashierSummary),
    report('billing-detail', 'finance', money.billingDetail),
    report('radiology-summary', 'radiology', stores.radiologySummary),
    report('triage-summary', 'triage', clinical.triageSummary),
    report('clinical-summary', 'clinical', clinical.clinicalSummary),
    report('stock-movement-log', 'stock', stores.stockMovementLog),
    report('low-stock', 'lowstock', stores.lowStock, { period: false }),
    report('ipd-census', 'ipdcensus', inpatient.ipdCensus),
    report('referrals-summary', 'referrals', clinical.referralsSummary),
    report('dispensation-log', 'dispensation', stores.dispensationLog),
    report('nursing-summary', 'nursing', inpatient.nursingSummary),
    report('cashier-daily', 'cashier-daily', money.cashierDaily),
    report('finance-extended', 'finance-ext', money.financeExtended),
    report('adr-returns', 'adr-returns', stores.adrReturns),
    report('org-kpi', 'org-kpi', money.orgKpi),
    report('staff-activity-records', 'staff-activity', staff.staffActivityRecords),
    report('lab-export', 'lab', file('lab-report',
      ['Ordered', 'Visit Code', 'Patient', 'Patient Code', 'Tests', 'Status', 'Completed', 'Turnaround (min)'], stores.labCsv)),
    report('billing-detail-export', 'finance', file('billing-report',
      ['Invoice No.', 'Date', 'Patient', 'Patient Code', 'Payer', 'Billed (UGX)', 'Paid (UGX)', 'Due (UGX)', 'Status', 'Method'], money.billingDetailCsv)),
    report('staff-activity-records-export', 'staff-activity', file('staff-activity',
      ['Staff', 'Role', 'Activity', 'Patient', 'Visit Code', 'Date / Time'], staff.staffActivityCsv)),
    report('staff-list', 'staff-activity', staff.staffListReport, { period: false }),
    ...dataBrowser.routes,
    ...dataImport.routes,
  ],
};
