'use strict';
// Demo data for the laboratory: its panels and orders in every status (the
// tests they name, LAB-FBC and the rest, are set-up's catalogue entries).
// The patients and visits they hang on are written here as minimal records
// while their own areas seed none; every record has a fixed id and is
// written only when missing, so running the seed again changes nothing.

const PANELS = [
  {
    id: 'demo-lab-panel-fbc', testName: 'Full Blood Count', specimenType: 'BLOOD',
    parameters: [
      { name: 'Haemoglobin', unit: 'g/dL', referenceRange: '12-16', resultType: 'NUMERIC' },
      { name: 'WBC', unit: 'x10^9/L', referenceRange: '4-11', resultType: 'NUMERIC' },
      { name: 'Platelets', unit: 'x10^9/L', referenceRange: '150-400', resultType: 'NUMERIC' },
      { name: 'MCV', unit: 'fL', referenceRange: '80-100', resultType: 'NUMERIC' },
      { name: 'RBC morphology', unit: '', referenceRange: 'Normocytic normochromic', resultType: 'TEXT' },
      { name: 'Blood film', unit: '', referenceRange: 'No parasites seen', resultType: 'TEXT' },
    ],
  },
  {
    id: 'demo-lab-panel-urinalysis', testName: 'Urinalysis', specimenType: 'URINE',
    parameters: [
      { name: 'Appearance', unit: '', referenceRange: 'Pale Yellow/Clear', resultType: 'TEXT' },
      { name: 'Protein', unit: '', referenceRange: 'Nil', resultType: 'TEXT' },
      { name: 'Glucose', unit: '', referenceRange: 'Nil', resultType: 'TEXT' },
      { name: 'Pus cells', unit: '/hpf', referenceRange: '0-5 /hpf', resultType: 'TEXT' },
      { name: 'pH', unit: '', referenceRange: '4.5-8', resultType: 'NUMERIC' },
    ],
  },
];

const PATIENTS = [
  ['demo-lab-pt-1', 'Grace', 'Namusoke', 'PT-00101', '0772 100 101', 'F'],
  ['demo-lab-pt-2', 'Moses', 'Okello', 'PT-00102', '0772 100 102', 'M'],
  ['demo-lab-pt-3', 'Aisha', 'Nakato', 'PT-00103', '0772 100 103', 'F'],
  ['demo-lab-pt-4', 'Peter', 'Ssempala', 'PT-00104', null, 'M'],
  ['demo-lab-pt-5', 'Ruth', 'Achieng', 'PT-00105', '0772 100 105', null],
];

// Visit id, patient, code, type.
const VISITS = [
  ['demo-lab-v-1', 'demo-lab-pt-1', 'V-2401', 'OPD'],
  ['demo-lab-v-2', 'demo-lab-pt-2', 'V-2402', 'OPD'],
  ['demo-lab-v-3', 'demo-lab-pt-3', 'V-2403', 'OPD'],
  ['demo-lab-v-4', 'demo-lab-pt-4', 'W-2404', 'LAB_ONLY'],
  ['demo-lab-v-5', 'demo-lab-pt-5', 'W-2405', 'LAB_ONLY'],
];

const test = (name, code) => ({ name, code });

function results(at, by) {
  return [{
    resultJson: [
      {
        testName: 'Full Blood Count', result: '', unit: '', referenceRange: '', flag: 'NORMAL', resultType: 'PANEL',
        specimenType: 'BLOOD', isPanel: true,
        parameters: [
          { name: 'Haemoglobin', result: '10.9', unit: 'g/dL', referenceRange: '12-16', flag: 'LOW', resultType: 'NUMERIC' },
          { name: 'WBC', result: '7.2', unit: 'x10^9/L', referenceRange: '4-11', flag: 'NORMAL', resultType: 'NUMERIC' },
          { name: 'Platelets', result: '254', unit: 'x10^9/L', referenceRange: '150-400', flag: 'NORMAL', resultType: 'NUMERIC' },
          { name: 'MCV', result: '76', unit: 'fL', referenceRange: '80-100', flag: 'LOW', resultType: 'NUMERIC' },
          { name: 'RBC morphology', result: 'Microcytic hypochromic', unit: '', referenceRange: 'Normocytic normochromic', flag: 'NORMAL', resultType: 'TEXT' },
          { name: 'Blood film', result: 'No parasites seen', unit: '', referenceRange: 'No parasites seen', flag: 'NORMAL', resultType: 'TEXT' },
        ],
      },
      {
        testName: 'C-Reactive Protein', result: '34', unit: 'mg/L', referenceRange: '<10', flag: 'CRITICAL', resultType: 'NUMERIC',
        specimenType: 'SERUM', unitFromCatalog: true, rangeFromCatalog: true, isPanel: false,
      },
    ],
    additionalNotes: 'Picture suggests iron deficiency; repeat FBC after 4 weeks of iron.',
    enteredByName: by,
    createdAt: at,
  }];
}

function seedDemo({ store, at, sites, accounts }) {
  const siteId = sites.main.id;
  // Written once: a second run keeps what the first wrote and what was done with it since
  // (a completed order, an acknowledged alert).
  const put = (collection, parentId, record) => {
    if (store.get(collection, parentId, record.id)) return;
    store.insert(collection, parentId, { ...record, createdAt: record.createdAt ?? at, updatedAt: at });
  };

  for (const p of PANELS) put('lab-panels', '', { ...p, siteId });
  for (const [id, firstName, lastName, patientCode, phone, sex] of PATIENTS) {
    put('patients', '', { id, firstName, lastName, patientCode, phone, sex, siteId });
  }
  const today = new Date(at);
  const timeToday = (h, m) => new Date(today.getFullYear(), today.getMonth(), today.getDate(), h, m).toISOString();
  for (const [id, patientId, visitCode, visitType] of VISITS) {
    put('visits', '', { id, patientId, visitCode, visitType, status: 'IN_PROGRESS', siteId, visitDate: timeToday(7, 30) });
  }

  const doctor = accounts.DOCTOR ? { name: accounts.DOCTOR.fullName, role: 'DOCTOR' } : null;
  const tech = accounts.LAB_TECHNICIAN?.fullName ?? 'Demo Lab Technician';
  const orders = [
    ['demo-lab-o-1', 'demo-lab-v-1', 'ORDERED', [test('Full Blood Count', 'LAB-FBC'), test('Fasting Blood Glucose', 'LAB-GLU'), test('Malaria RDT', 'LAB-MRDT')], timeToday(8, 5)],
    ['demo-lab-o-2', 'demo-lab-v-2', 'SAMPLE_COLLECTED',
      [test('Full Blood Count', 'LAB-FBC'), test('Fasting Blood Glucose', 'LAB-GLU'), test('Malaria RDT', 'LAB-MRDT')], timeToday(8, 20)],
    ['demo-lab-o-3', 'demo-lab-v-3', 'PROCESSING', [test('Urinalysis', 'LAB-URI'), test('Dengue IgG/IgM')], timeToday(8, 40)],
    ['demo-lab-o-4', 'demo-lab-v-1', 'COMPLETED', [test('Full Blood Count', 'LAB-FBC'), test('C-Reactive Protein', 'LAB-CRP')], timeToday(7, 45)],
    ['demo-lab-o-5', 'demo-lab-v-3', 'CANCELLED', [test('Potassium', 'LAB-K')], timeToday(7, 50)],
    ['demo-lab-o-6', 'demo-lab-v-4', 'SAMPLE_COLLECTED', [test('Malaria RDT', 'LAB-MRDT')], timeToday(9, 0), { invoicePaid: false, invoiceStatus: 'ISSUED', walkIn: true }],
    ['demo-lab-o-7', 'demo-lab-v-5', 'SAMPLE_COLLECTED', [test('Fasting Blood Glucose', 'LAB-GLU')], timeToday(9, 10), { invoicePaid: true, invoiceStatus: 'PAID', walkIn: true }],
  ];
  for (const [id, visitId, status, testsJson, createdAt, extra] of orders) {
    const record = {
      id, visitId, siteId, status, testsJson, urgency: 'ROUTINE', createdAt,
      invoicePaid: false, invoiceStatus: 'ISSUED', orderedByUser: extra?.walkIn ? null : doctor, ...extra,
    };
    if (status === 'COMPLETED') Object.assign(record, { results: results(timeToday(8, 30), tech), completedAt: timeToday(8, 30), invoicePaid: true, invoiceStatus: 'PAID' });
    put('visits/lab-orders', visitId, record);
  }
  const radiologist = accounts.RADIOLOGIST?.fullName ?? 'Demo Radiologist';
  const imaging = [
    ['demo-img-1', 'demo-lab-v-1', 'X-Ray', 'Chest', 'URGENT', 'REQUESTED', 'Cough for 3 weeks, night sweats.', {}],
    ['demo-img-2', 'demo-lab-v-2', 'Ultrasound', 'Abdomen', 'ROUTINE', 'SCHEDULED', 'Right upper quadrant pain.',
      { scheduledFor: timeToday(14, 0) }],
    ['demo-img-3', 'demo-lab-v-3', 'X-Ray', 'Left wrist', 'STAT', 'DONE', 'Fall on outstretched hand.', {}],
    ['demo-img-4', 'demo-lab-v-2', 'CT', 'Head', 'URGENT', 'REPORTED', 'Headache with vomiting.', {
      reports: [{ id: 'demo-img-4-r1', reportText: 'No intracranial haemorrhage. Mild sinus mucosal thickening.', critical: false,
        criticalFinding: null, reportedByName: radiologist, createdAt: timeToday(9, 30) }],
    }],
  ];
  // The ward chart's orders of an admitted patient (the visit the inpatient demo admits from).
  put('visits/lab-orders', 'demo-visit-ipd', {
    id: 'demo-lab-o-ipd', visitId: 'demo-visit-ipd', siteId, status: 'COMPLETED', testsJson: [test('Full Blood Count', 'LAB-FBC')],
    urgency: 'URGENT', createdAt: timeToday(6, 30), invoicePaid: false, invoiceStatus: 'ISSUED', orderedByUser: doctor,
    results: results(timeToday(7, 30), tech), completedAt: timeToday(7, 30),
  });
  imaging.push(['demo-img-ipd', 'demo-visit-ipd', 'Chest X-ray (PA)', 'Chest', 'URGENT', 'REQUESTED', 'Fever, tachypnoea; query pneumonia.',
    { studyType: 'Chest X-ray (PA)' }]);
  for (const [id, visitId, examType, bodyPart, urgency, status, clinicalIndication, extra] of imaging) {
    put('radiology-orders', '', {
      id, visitId, siteId, examType, bodyPart, urgency, status, clinicalIndication,
      requestedByName: doctor?.name ?? 'Demo Doctor', reports: [], createdAt: timeToday(8, 0), ...extra,
    });
  }
  const director = accounts.MEDICAL_DIRECTOR?.fullName ?? 'Demo Medical Director';
  put('critical-limits', '', {
    id: 'demo-limit-k', parameterName: 'Potassium', unit: 'mmol/L', lowLimit: 2.5, highLimit: 6.5, approved: true,
    reviewerName: director, approvalReason: 'Laboratory policy 2024/07', isActive: true, siteId,
  });
  put('critical-limits', '', {
    id: 'demo-limit-hb', parameterName: 'Haemoglobin', unit: 'g/dL', lowLimit: 5, highLimit: null, approved: false,
    reviewerName: null, isActive: true, siteId,
  });
  put('critical-settings', '', { id: siteId, escalationMinutes: 15, imagingApproved: false, imagingReviewerName: null });
  put('critical-alerts', '', {
    id: 'demo-alert-k', status: 'OPEN', parameter: 'Potassium', detail: 'Potassium 7.1 mmol/L',
    patientName: 'Aisha Nakato', visitCode: 'V-2403', visitId: 'demo-lab-v-3', siteId, source: 'LAB', createdAt: timeToday(7, 55),
  });
  put('critical-alerts', '', {
    id: 'demo-alert-na', status: 'OPEN', parameter: 'Sodium', detail: 'Sodium 118 mmol/L',
    patientName: 'Aisha Nakato', visitCode: 'V-2403', visitId: 'demo-lab-v-3', siteId, source: 'LAB', createdAt: timeToday(7, 40),
  });
  const day = (offset) => {
    const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() + offset);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  };
  const supplies = [
    ['demo-lab-item-slides', 'LAB-001', 'Microscope Slides', 'Box', 5, 'Consumables', [['SL-2401', 40, day(400)]]],
    ['demo-lab-item-mrdt', 'LAB-002', 'Malaria RDT Kits', 'Kit', 20, 'Reagents', [['MR-2311', 6, day(-3)], ['MR-2402', 30, day(20)]]],
    ['demo-lab-item-giemsa', 'LAB-003', 'Giemsa Stain 500 mL', 'Bottle', 2, 'Reagents', [['GS-2405', 8, day(200)]]],
    ['demo-lab-item-edta', 'LAB-004', 'EDTA Tubes', 'Box', 10, 'Consumables', [['ED-2404', 4, day(90)]]],
  ];
  for (const [id, sku, name, baseUnit, reorderLevel, categoryName, batches] of supplies) {
    // Items are the organisation's; the site is written too while the item list is the generic store's.
    put('items', '', { id, sku, name, baseUnit, reorderLevel, categoryName, itemType: 'LAB_SUPPLY', siteId });
    batches.forEach(([batchNo, qtyOnHand, expiryDate], i) => {
      put('inventory', '', { id: `${id}-b${i + 1}`, itemId: id, batchNo, qtyOnHand, expiryDate, siteId });
    });
  }
  return [`Laboratory: ${supplies.length} supplies, ${imaging.length} imaging requests, 2 critical limits and two open alerts, ${orders.length} orders, ${PANELS.length} panels (with ${PATIENTS.length} patients and ${VISITS.length} visits of their own)`];
}

module.exports = { seedDemo };
