'use strict';
// The clinic's own office: one expenditure of today. Fixed id: a second run keeps it.

function seedDemo({ store, at, sites, accounts }) {
  const { other } = sites;
  if (!other || store.get('expenditures', '', 'fin-exp-clinic-1')) return [];
  store.insert('expenditures', '', { id: 'fin-exp-clinic-1', siteId: other.id, shiftId: null, expenditureDate: at.slice(0, 10),
    category: 'Utilities', description: 'Water bill', givenTo: 'Water utility', reference: 'PV-C001', method: 'CASH', amount: 45000,
    recordedBy: accounts.ACCOUNTANT?.id ?? null, recordedByName: accounts.ACCOUNTANT?.fullName ?? 'Accountant', createdAt: at, updatedAt: at });
  return [];
}

module.exports = { seedDemo };
