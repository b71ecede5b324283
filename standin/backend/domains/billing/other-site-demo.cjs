'use strict';
// The clinic's own billing: an issued invoice for one of its emergency visits, so the clinic has
// invoices of its own beside the hospital's. Fixed ids: a second run keeps what is there.

const PATIENT = 'demo-patient-24';
const VISIT = `demo-visit-${PATIENT}-2`;

function seedDemo({ store, at, sites }) {
  const { other } = sites;
  const patient = store.get('patients', '', PATIENT);
  if (!other || !patient || !store.get('visits', '', VISIT) || store.get('invoices', '', 'bill-inv-clinic-1')) return [];
  const brief = { id: patient.id, firstName: patient.firstName, lastName: patient.lastName, patientCode: patient.patientCode };
  store.insert('invoices', '', {
    id: 'bill-inv-clinic-1', invoiceNumber: 'INV-C00001', siteId: other.id, visitId: VISIT, visitType: 'EMERGENCY',
    patientId: patient.id, patient: brief, status: 'ISSUED',
    items: [{ id: 'bill-inv-clinic-1-1', description: 'Consultation (Emergency)', quantity: 1, unitPrice: 30000, lineTotal: 30000, payerType: 'PATIENT' }],
    totalAmount: 30000, totalPaid: 0, paidAmount: 0, balance: 30000, createdAt: at, updatedAt: at,
  });
  return [`Billing: an invoice at ${other.name ?? 'the clinic'}.`];
}

module.exports = { seedDemo };
