'use strict';
// Demo data of the pharmacy: a catalogue with batches (one low, one expiring
// within 90 days, one expired), and prescriptions on today's visits: one
// unpaid visit with a pending prescription, one paid visit waiting for the
// hand-over, an urgent inpatient, some cancelled and dispensed history with a
// pending return, and suppliers with linked items and purchase orders in several states.
// The visits area and the billing area have not written their demo data yet,
// so the few patients, visits and invoices these need are written here as
// minimal records (fixed ids, kept when already there).

const DAY = 24 * 3600 * 1000;

function seedDemo({ store, at, sites, accounts }) {
  const site = sites.main.id;
  const t = (offsetMs) => new Date(Date.parse(at) + offsetMs).toISOString();
  const date = (offsetDays) => t(offsetDays * DAY).slice(0, 10);
  let added = 0;
  const put = (collection, parentId, record) => {
    if (store.get(collection, parentId, record.id)) return;
    store.insert(collection, parentId, { createdAt: at, updatedAt: at, ...record });
    added += 1;
  };

  // Catalogue and stock.
  const items = [
    ['demo-item-amox', 'Amoxicillin 500mg', 'AMX-500', 'capsule', 1500, 20],
    ['demo-item-para', 'Paracetamol 500mg', 'PCM-500', 'tablet', 200, 50],
    ['demo-item-metf', 'Metformin 500mg', 'MET-500', 'tablet', 300, 40],
    ['demo-item-ors', 'ORS sachet', 'ORS-01', 'sachet', 500, 30],
  ];
  for (const [id, name, sku, unit, price, reorderLevel] of items) {
    put('items', '', { id, name, sku, unit, itemType: 'DRUG', sellingPrice: price, reorderLevel, reorderQty: reorderLevel * 2 });
  }
  // Stocked by none of the sites: prescribing shows it out of stock.
  put('items', '', { id: 'demo-item-ceft', name: 'Ceftriaxone 1g injection', sku: 'CEF-1G', unit: 'vial', itemType: 'DRUG', sellingPrice: 8000 });
  // Ward consumables the inpatient chart charges.
  for (const [id, name, sku, price] of [['demo-item-gloves', 'Examination gloves (pair)', 'GLV-01', 500],
    ['demo-item-giving-set', 'IV giving set', 'IVG-01', 3500], ['demo-item-cannula', 'IV cannula 18G', 'CAN-18', 2500]]) {
    put('items', '', { id, name, sku, unit: 'piece', itemType: 'CONSUMABLE', sellingPrice: price });
  }
  // Laboratory tests and clinical services as catalogue items (not stocked): what the antenatal
  // package manager's catalogue search finds under LAB_TEST and SERVICE.
  for (const [id, name, sku, itemType, price] of [
    ['demo-item-lab-fbc', 'Full Blood Count', 'LAB-FBC', 'LAB_TEST', 25000],
    ['demo-item-lab-group', 'Blood Grouping & Rhesus', 'LAB-BGRH', 'LAB_TEST', 10000],
    ['demo-item-lab-hiv', 'HIV Rapid Test', 'LAB-HIV', 'LAB_TEST', 8000],
    ['demo-item-lab-rpr', 'Syphilis (RPR)', 'LAB-RPR', 'LAB_TEST', 8000],
    ['demo-item-lab-uri', 'Urinalysis', 'LAB-URI', 'LAB_TEST', 12000],
    ['demo-item-lab-mrdt', 'Malaria RDT', 'LAB-MRDT', 'LAB_TEST', 10000],
    ['demo-item-lab-hbsag', 'Hepatitis B Surface Antigen', 'LAB-HBSAG', 'LAB_TEST', 15000],
    ['demo-item-lab-rbs', 'Random Blood Sugar', 'LAB-RBS', 'LAB_TEST', 5000],
    ['demo-item-lab-ogtt', 'Oral Glucose Tolerance Test', 'LAB-OGTT', 'LAB_TEST', 20000],
    ['demo-item-lab-hb', 'Haemoglobin (Hb)', 'LAB-HB', 'LAB_TEST', 5000],
    ['demo-item-svc-anc', 'ANC Consultation', 'SVC-ANC', 'SERVICE', 15000],
    ['demo-item-svc-obs-us', 'Obstetric Ultrasound Scan', 'SVC-USOB', 'SERVICE', 60000],
    ['demo-item-svc-anomaly', 'Anomaly Scan (20 weeks)', 'SVC-USAN', 'SERVICE', 80000],
    ['demo-item-svc-growth', 'Growth Scan (third trimester)', 'SVC-USGR', 'SERVICE', 60000],
    ['demo-item-svc-tt', 'Tetanus toxoid vaccination', 'SVC-TT', 'SERVICE', 5000],
    ['demo-item-svc-ctg', 'Cardiotocography (CTG)', 'SVC-CTG', 'SERVICE', 30000],
  ]) {
    put('items', '', { id, name, sku, itemType, sellingPrice: price });
  }
  const batches = [
    ['demo-batch-amox-1', 'demo-item-amox', 'AMX-2401', 12, date(400)],
    ['demo-batch-para-1', 'demo-item-para', 'PCM-2402', 240, date(60)],
    ['demo-batch-metf-1', 'demo-item-metf', 'MET-2311', 25, date(-10)],
    ['demo-batch-metf-2', 'demo-item-metf', 'MET-2405', 8, date(300)],
    ['demo-batch-ors-1', 'demo-item-ors', 'ORS-2406', 5, date(500)],
  ];
  for (const [id, itemId, batchNo, qty, expiryDate] of batches) {
    put('inventory', '', { id, itemId, siteId: site, batchNo, qtyOnHand: qty, qtyReceived: qty, expiryDate });
  }

  // Patients, visits and invoices (minimal, until their areas seed them).
  const patients = [
    ['demo-patient-1', 'Grace', 'Namubiru'], ['demo-patient-2', 'Joseph', 'Okello'], ['demo-patient-3', 'Sarah', 'Achieng'],
  ];
  for (const [id, firstName, lastName] of patients) put('patients', '', { id, firstName, lastName, siteId: site });
  const visits = [
    { id: 'demo-visit-rx', patientId: 'demo-patient-1', visitCode: 'V-1001', visitType: 'OUTPATIENT', status: 'IN_CONSULTATION' },
    { id: 'demo-visit-paid', patientId: 'demo-patient-2', visitCode: 'V-1002', visitType: 'OUTPATIENT', status: 'CLOSED' },
    { id: 'demo-visit-ipd', patientId: 'demo-patient-3', visitCode: 'V-1003', visitType: 'INPATIENT', status: 'ADMITTED',
      isIPD: true, ipdPharmacyUrgent: false, ipdAdmissionDate: t(-2 * DAY), ipdWard: 'Medical Ward', ipdBed: 'M-04' },
  ];
  for (const v of visits) put('visits', '', { siteId: site, createdAt: t(-3600 * 1000), ...v });
  // Invoices as billing keeps them: lines on the invoice, each naming its source, and the
  // payment filed under it.
  const line = (id, sourceRef, description, itemId, quantity, unitPrice) => ({
    id, description, itemType: 'DRUG', quantity, unitPrice, lineTotal: quantity * unitPrice, payerType: 'PATIENT',
    inventoryItemId: itemId, revenueSiteId: site, sourceRef,
  });
  const invoice = (id, visitId, patientId, invoiceNumber, items, paid) => {
    const total = items.reduce((sum, l) => sum + l.lineTotal, 0);
    put('invoices', '', { id, visitId, patientId, siteId: site, invoiceNumber, status: paid >= total && paid > 0 ? 'PAID' : 'ISSUED',
      items, totalAmount: total, totalPaid: paid, paidAmount: paid, balance: total - paid });
    if (paid > 0) {
      put('invoices/payments', id, { id: `PMT-${id.toUpperCase()}`, invoiceId: id, siteId: site, amount: paid, method: 'CASH',
        reference: null, receivedAt: at, receivedBy: null });
    }
  };
  invoice('demo-invoice-rx', 'demo-visit-rx', 'demo-patient-1', 'INV-2001', [], 0);
  invoice('demo-invoice-paid', 'demo-visit-paid', 'demo-patient-2', 'INV-2002',
    [line('demo-line-paid-1', 'prescription-item:demo-rx-paid-1', 'Paracetamol 500mg', 'demo-item-para', 20, 200)], 4000);
  invoice('demo-invoice-ipd', 'demo-visit-ipd', 'demo-patient-3', 'INV-2003',
    [line('demo-line-ipd-1', 'prescription-item:demo-rx-ipd-1', 'Amoxicillin 500mg', 'demo-item-amox', 1, 1500)], 0);

  // Prescription items.
  const prescriber = accounts.DOCTOR?.fullName ?? 'Demo Doctor';
  const rx = (id, visitId, patientId, itemId, drugName, fields) => put('prescription-items', '', {
    id, visitId, patientId, siteId: site, itemId, drugName, dosage: '1 tab', frequency: '1×3 (TID)', duration: '5 days',
    quantity: 10, prescriberName: prescriber, createdAt: t(-30 * 60 * 1000), ...fields,
  });
  rx('demo-rx-pending-1', 'demo-visit-rx', 'demo-patient-1', 'demo-item-amox', 'Amoxicillin 500mg',
    { dosage: '500mg', quantity: 10, unitPrice: 1500, status: 'PENDING' });
  rx('demo-rx-pending-2', 'demo-visit-rx', 'demo-patient-1', 'demo-item-ors', 'ORS sachet',
    { dosage: '1 sachet', frequency: 'after each loose stool', quantity: 4, unitPrice: 500, status: 'PENDING' });
  rx('demo-rx-paid-1', 'demo-visit-paid', 'demo-patient-2', 'demo-item-para', 'Paracetamol 500mg',
    { quantity: 20, unitPrice: 200, status: 'BILLED', invoiceItemId: 'demo-line-paid-1' });
  rx('demo-rx-ipd-1', 'demo-visit-ipd', 'demo-patient-3', 'demo-item-amox', 'Amoxicillin 500mg',
    { quantity: 1, unitPrice: 1500, status: 'BILLED', invoiceItemId: 'demo-line-ipd-1' });
  rx('demo-rx-cancelled-1', 'demo-visit-paid', 'demo-patient-2', 'demo-item-metf', 'Metformin 500mg',
    { status: 'CANCELLED', cancellationReason: 'Out of stock', unitPrice: 300, createdAt: t(-3 * DAY), dispensedAt: t(-3 * DAY) });
  rx('demo-rx-dispensed-1', 'demo-visit-paid', 'demo-patient-2', 'demo-item-para', 'Paracetamol 500mg',
    { status: 'DISPENSED', unitPrice: 200, createdAt: t(-5 * DAY), dispensedAt: t(-5 * DAY), dispenserName: 'Demo Pharmacist' });

  // The ward chart's admitted patient: a drug already dispensed on the ward (its reaction can be reported).
  rx('demo-rx-ipd-2', 'demo-visit-ipd', 'demo-patient-3', 'demo-item-para', 'Paracetamol 500mg',
    { dosage: '1 g', route: 'ORAL', frequency: '1×3 (TID)', quantity: 6, unitPrice: 200, status: 'DISPENSED', createdAt: t(-DAY),
      dispensedAt: t(-20 * 60 * 60 * 1000), dispenserName: 'Demo Pharmacist' });

  // Suppliers with the items they provide, and purchase orders in several states.
  const suppliers = [
    ['demo-supplier-nms', 'National Medical Stores', 'Ruth Akello', 'orders@nms.example', '+256 414 000111', 'Entebbe Road, Kampala', 'Net 30', true],
    ['demo-supplier-joint', 'Joint Medical Store', 'Peter Mugisha', 'sales@jms.example', '+256 414 000222', 'Nsambya, Kampala', 'Net 14', true],
    ['demo-supplier-old', 'Lakeside Pharma Ltd', null, null, '+256 772 000333', null, 'Cash on delivery', false],
  ];
  for (const [id, name, contactPerson, email, phone, address, paymentTerms, isActive] of suppliers) {
    put('suppliers', '', { id, name, contactPerson, email, phone, address, paymentTerms, isActive });
  }
  const links = [
    ['demo-link-1', 'demo-supplier-nms', 'demo-item-amox', 1100, 7, true],
    ['demo-link-2', 'demo-supplier-nms', 'demo-item-para', 120, 7, true],
    ['demo-link-3', 'demo-supplier-nms', 'demo-item-ors', 300, 10, false],
    ['demo-link-4', 'demo-supplier-joint', 'demo-item-metf', 210, 5, true],
    ['demo-link-5', 'demo-supplier-joint', 'demo-item-amox', 1150, 3, false],
  ];
  for (const [id, supplierId, itemId, unitCost, leadTimeDays, isPreferred] of links) {
    put('supplier-items', '', { id, supplierId, itemId, unitCost, leadTimeDays, isPreferred });
  }
  const pharmacist = accounts.PHARMACIST?.fullName ?? 'Demo Pharmacist';
  const names = Object.fromEntries(items.map(([id, name]) => [id, name]));
  const order = (id, number, supplierId, status, lines, fields = {}) => {
    const supplier = suppliers.find((s) => s[0] === supplierId);
    const items = lines.map(([lineId, itemId, qtyOrdered, unitCost, qtyReceived = 0]) => ({
      id: lineId, itemId, itemName: names[itemId], qtyOrdered, qtyReceived, unitCost, totalCost: qtyOrdered * unitCost,
    }));
    put('purchase-orders', '', {
      id, poNumber: number, supplierId, supplierName: supplier[1], siteId: site, status, notes: null,
      totalAmount: items.reduce((sum, l) => sum + l.totalCost, 0), requestedByName: pharmacist,
      approvedByName: null, approvedAt: null, orderedAt: null, grns: [], grnNumbers: [], items, ...fields,
    });
  };
  order('demo-po-draft', 'PO-00001', 'demo-supplier-nms', 'DRAFT', [['demo-pol-1', 'demo-item-ors', 100, 300]],
    { createdAt: t(-1 * DAY), notes: 'Top up before the rainy season' });
  order('demo-po-pending', 'PO-00002', 'demo-supplier-joint', 'PENDING_APPROVAL', [['demo-pol-2', 'demo-item-metf', 200, 210]],
    { createdAt: t(-2 * DAY) });
  order('demo-po-ordered', 'PO-00003', 'demo-supplier-nms', 'ORDERED', [
    ['demo-pol-3', 'demo-item-amox', 50, 1100], ['demo-pol-4', 'demo-item-para', 500, 120], ['demo-pol-5', 'demo-item-ors', 60, 300],
  ], { createdAt: t(-6 * DAY), approvedByName: pharmacist, approvedAt: t(-5 * DAY), orderedAt: t(-5 * DAY) });
  order('demo-po-received', 'PO-00004', 'demo-supplier-joint', 'RECEIVED', [['demo-pol-6', 'demo-item-metf', 40, 210, 40]], {
    createdAt: t(-20 * DAY), approvedByName: pharmacist, approvedAt: t(-19 * DAY), orderedAt: t(-19 * DAY),
    grns: [{ grnNumber: 'GRN-00001', receivedAt: t(-14 * DAY), notes: '1 line received by ' + pharmacist }], grnNumbers: ['GRN-00001'],
  });
  order('demo-po-cancelled', 'PO-00005', 'demo-supplier-old', 'CANCELLED', [['demo-pol-7', 'demo-item-para', 100, 150]],
    { createdAt: t(-30 * DAY) });

  // A return of part of the dispensed paracetamol, waiting for the pharmacist's decision.
  put('pharmacy-returns', '', { id: 'demo-return-1', prescriptionItemId: 'demo-rx-dispensed-1', patientId: 'demo-patient-2',
    itemId: 'demo-item-para', drugName: 'Paracetamol 500mg', quantityReturned: 4, reason: 'Fever settled; unopened strip returned',
    status: 'PENDING', siteId: site, requestedByName: pharmacist, createdAt: t(-1 * DAY) });

  // A walk-in pharmacy request from the front desk, waiting for the pharmacist's check: its
  // visit and unpaid invoice, whose lines the request shows under the invoice's ids.
  put('visits', '', { id: 'demo-visit-walkin', siteId: site, patientId: null, visitCode: 'W-3001', visitType: 'PHARMACY_ONLY',
    category: 'Walk-in', status: 'WAITING_BILLING' });
  const walkInLines = [
    { ...line('demo-walkin-line-1', 'walk-in-line:demo-walkin-line-1', 'Paracetamol 500mg', 'demo-item-para', 10, 200),
      notes: 'Dosage: 1 tablet | Duration: 3 days' },
    { ...line('demo-walkin-line-2', 'walk-in-line:demo-walkin-line-2', 'ORS sachet', 'demo-item-ors', 2, 500), notes: 'Dosage: 1 sachet' },
  ];
  invoice('demo-invoice-walkin', 'demo-visit-walkin', null, 'INV-2004', walkInLines, 0);
  put('self-requests', '', { id: 'demo-walkin-1', siteId: site, requestType: 'PHARMACY_ONLY', visitId: 'demo-visit-walkin',
    visitCode: 'W-3001', patientId: null, patient: null, patientName: 'Walk-in customer', invoiceId: 'demo-invoice-walkin',
    invoiceNumber: 'INV-2004', verified: false, invoiceStatus: 'ISSUED',
    invoiceItems: walkInLines.map((l) => ({ ...l, invoiceId: 'demo-invoice-walkin' })), drugItems: [] });

  return added ? [`Pharmacy: ${added} demo records (items, laboratory tests and services, batches, prescriptions on ${visits.length} visits, suppliers and orders).`] : [];
}

module.exports = { seedDemo };
