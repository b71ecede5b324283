'use strict';
// Each report's reply over no records: every key the reports screen reads, lists empty and
// counts 0. The computed replies have exactly these keys.

const EMPTY = {
  'opd-summary': () => ({ totalVisits: 0, opdVisits: 0, selfRequestVisits: 0, uniquePatients: 0, topServices: [], statusBreakdown: {} }),
  'triage-summary': () => ({ total: 0, uniquePatients: 0, avgTemp: 0, avgPulse: 0, byNurse: [] }),
  'clinical-summary': () => ({ totalConsultations: 0, uniquePatients: 0, byDoctor: [], topDiagnoses: [] }),
  'referrals-summary': () => ({ total: 0, confirmed: 0, completed: 0, cancelled: 0, byType: [], byDestination: [] }),
  'ipd-summary': () => ({ admissionsInPeriod: 0, dischargesInPeriod: 0, currentInpatients: 0, avgLengthOfStay: 0, wardBreakdown: [] }),
  'ipd-census': () => ({ currentlyAdmitted: 0, avgLosDays: 0, dischargesInPeriod: 0, wardSummary: [], periodAdmissions: [] }),
  'nursing-summary': () => ({
    mar: { total_scheduled: 0, administered: 0, missed: 0, compliance_rate: 0, byNurse: [], byStatus: [] },
    notes: { total: 0, vitalRecordings: 0, byType: [] },
    carePlans: { total: 0, byStatus: [] },
  }),
  'cashier-summary': () => ({ totalCollected: 0, invoiceCount: 0, paymentCount: 0, byMethod: [], byCashier: [] }),
  'billing-detail': () => ({
    summary: { totalBilled: 0, invoiceCount: 0, totalCollected: 0, totalOutstanding: 0, totalRefunded: 0 }, paymentMethods: [], rows: [],
  }),
  'cashier-daily': () => ({ totalCollected: 0, totalOtherIncome: 0, totalRefunds: 0, totalExpenditure: 0, dailyTotals: [], shiftSummary: [] }),
  'finance-extended': () => ({
    totalExpenditure: 0, totalOtherIncome: 0, totalRefundsPaid: 0, pendingRefunds: 0, totalOutstanding: 0, expendByCategory: [],
    otherIncomeBySource: [], refundRegister: [], outstandingByPayer: [], revenueByPayer: [],
  }),
  'org-kpi': () => ({ totals: { revenue: 0, netRevenue: 0, expenditure: 0, visits: 0, admissions: 0, outstanding: 0 }, sites: [] }),
  'lab-summary': () => ({ totalOrders: 0, completed: 0, completionRate: 0, pending: 0, cancelled: 0, avgTurnaroundMins: null, topTests: [] }),
  'radiology-summary': () => ({ total: 0, completed: 0, ordered: 0, avgTurnaroundMins: null, byType: [], topBodyParts: [] }),
  'dispensation-log': () => ({ total: 0, uniquePatients: 0, uniquePharmacists: 0, byPharmacist: [], recent: [] }),
  'adr-returns': () => ({
    adr: { total: 0, unique_patients: 0, severe: 0, flagged: 0, recent: [] },
    returns: { total: 0, accepted: 0, rejected: 0, pending: 0, recent: [] },
  }),
  'stock-movement-log': () => ({ byType: [], movements: [] }),
  'low-stock': () => ({ totalLowStock: 0, outOfStock: 0, items: [] }),
  'staff-activity-records': () => ({ records: [], total: 0, page: 1, pageSize: 50 }),
  'staff-list': () => ({ rows: [] }),
};

module.exports = { EMPTY };
