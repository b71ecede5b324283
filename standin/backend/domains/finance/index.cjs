'use strict';
// The finance office: cashier shifts and what they record, the daily cashbook, other income,
// refund requests and their payout, the sales report, expenditures and settlements between sites.

const rec = require('./records.cjs');
const reports = require('./reports.cjs');

const VIEW = { feature: ['finance', 'billing'] };
// A cashier edits billing and views finance; an accountant holds finance.
const MONEY = { feature: ['finance', 'billing'], right: 'edit' };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/finance/shifts', handler: rec.listShifts, needs: VIEW },
    { method: 'POST', path: '/api/finance/shifts/open', fields: { openingFloatAmount: 'amount' }, handler: rec.openShift, needs: MONEY },
    { method: 'POST', path: '/api/finance/shifts/:id/close', fields: {}, handler: rec.closeShift, needs: MONEY },
    { method: 'GET', path: '/api/finance/shifts/:id/transactions', handler: rec.shiftTransactions, needs: VIEW },
    { method: 'POST', path: '/api/finance/expenditure', fields: { amount: 'amount', method: 'text', category: { kind: 'text', max: 200 }, description: { kind: 'note', max: 2000 }, reference: { kind: 'text', max: 200 }, givenTo: { kind: 'text', max: 200 }, type: 'text' }, handler: rec.shiftExpenditure, needs: MONEY },
    { method: 'GET', path: '/api/finance/other-income', handler: rec.listOtherIncome, needs: VIEW },
    { method: 'GET', path: '/api/finance/other-income/next-no', handler: rec.nextOtherIncomeNo, needs: VIEW },
    { method: 'POST', path: '/api/finance/other-income', fields: { incomeSource: { kind: 'text', max: 200 }, type: 'text', amount: 'amount', method: 'text', category: { kind: 'text', max: 200 }, reference: { kind: 'text', max: 200 }, description: { kind: 'note', max: 2000 }, givenTo: { kind: 'text', max: 200 }, incomeDate: 'date', currency: 'text', amountTendered: 'amount', exchangeRate: 'amount', paymentMethod: 'text', documentNo: { kind: 'text', max: 200 }, notes: { kind: 'note', max: 2000 } }, handler: rec.createOtherIncome, needs: MONEY },
    { method: 'GET', path: '/api/finance/daily-cashbook', handler: reports.dailyCashbook, needs: VIEW },
    { method: 'GET', path: '/api/finance/refunds', handler: rec.listRefunds, needs: VIEW },
    { method: 'POST', path: '/api/finance/refunds', fields: { amount: 'amount', reason: { kind: 'note', max: 4000 }, invoiceId: { kind: 'text', max: 100 } }, ids: { invoiceId: 'invoices' }, handler: rec.createRefund, needs: MONEY },
    { method: 'PATCH', path: '/api/finance/refunds/:id/approve', fields: {}, handler: rec.approveRefund, needs: { roles: [...rec.CAN_APPROVE] } },
    { method: 'PATCH', path: '/api/finance/refunds/:id/reject', fields: {}, handler: rec.rejectRefund, needs: { roles: [...rec.CAN_APPROVE] } },
    { method: 'PATCH', path: '/api/finance/refunds/:id/pay', fields: { method: 'text' }, handler: rec.payRefund, needs: { roles: [...rec.CAN_PAY] } },
    { method: 'PATCH', path: '/api/finance/refunds/:id/cancel', fields: { reason: { kind: 'note', max: 2000 } }, handler: rec.cancelRefund, needs: { roles: [...rec.CAN_PAY] } },
    { method: 'GET', path: '/api/reports/sales-report', handler: reports.salesReport, needs: { feature: ['finance', 'billing', 'reports'] } },
    { method: 'GET', path: '/api/expenditures', handler: rec.listExpenditures, needs: { feature: 'expenditures' } },
    { method: 'POST', path: '/api/expenditures', fields: { category: { kind: 'text', max: 200 }, amount: 'amount', description: { kind: 'note', max: 2000 }, reference: { kind: 'text', max: 200 }, givenTo: { kind: 'text', max: 200 }, expenditureDate: 'date', siteId: 'id' }, handler: rec.createExpenditure, needs: { feature: 'expenditures' } },
    { method: 'GET', path: '/api/settlements', handler: rec.listSettlements, needs: { feature: 'finance' } },
    { method: 'GET', path: '/api/reports/settlement-summary', handler: rec.settlementSummary, needs: { feature: 'finance' } },
    { method: 'PATCH', path: '/api/settlements/:id/status', fields: { status: 'text' }, handler: rec.settlementStatus, needs: { feature: 'finance', right: 'edit' } },
  ],
};
