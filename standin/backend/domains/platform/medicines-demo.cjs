'use strict';
// The demo's medicines catalogue: 300 products with fixed ids (demo-med-1 … demo-med-300), the
// first three as the console has always shown them (Artemether/Lumefantrine suspended and
// recalled), each with its history; and the images pharmacies submitted, two still pending.
// Safe to run again: each record is made once.

const { MEDICINES, IMAGES } = require('./medicines.cjs');

const NAMES = [
  ['Amoxicillin', 'AMX', 'Capsule', 'PRESCRIPTION_ONLY'], ['Paracetamol', 'PCM', 'Tablet', 'OTC'],
  ['Artemether/Lumefantrine', 'ALU', 'Tablet', 'PRESCRIPTION_ONLY'], ['Metformin', 'MET', 'Tablet', 'PRESCRIPTION_ONLY'],
  ['Ibuprofen', 'IBU', 'Tablet', 'PHARMACY_ONLY'], ['Ciprofloxacin', 'CIP', 'Tablet', 'PRESCRIPTION_ONLY'],
  ['Oral rehydration salts', 'ORS', 'Sachet', 'OTC'], ['Zinc sulphate', 'ZNC', 'Dispersible tablet', 'OTC'],
  ['Amlodipine', 'AML', 'Tablet', 'PRESCRIPTION_ONLY'], ['Morphine sulphate', 'MOR', 'Oral solution', 'CONTROLLED'],
  ['Ferrous sulphate', 'FES', 'Tablet', 'PHARMACY_ONLY'], ['Cotrimoxazole', 'CTX', 'Tablet', 'PRESCRIPTION_ONLY'],
  ['Albendazole', 'ALB', 'Chewable tablet', 'PHARMACY_ONLY'], ['Diazepam', 'DZP', 'Tablet', 'CONTROLLED'],
  ['Salbutamol', 'SAL', 'Inhaler', 'PRESCRIPTION_ONLY'],
];
const STRENGTHS = ['100 mg', '200 mg', '250 mg', '500 mg', '1 g', '5 mg', '10 mg', '20 mg', '40 mg', '80 mg',
  '2 mg/ml', '5 mg/5 ml', '20/120 mg', '400 mg', '125 mg/5 ml', '50 mg', '300 mg', '600 mg', '750 mg', '850 mg'];
const BRANDS = [null, 'Quality Chemicals', 'Cipla', 'Medipharm', 'Abacus', null];
const PACKS = ['10', '20', '28', '30', '100', '1000'];

function seedMedicines({ store, at, superAdmin }) {
  const day = (n) => new Date(Date.parse(at) - n * 86_400_000).toISOString();
  const by = { byId: superAdmin?.id ?? null, byName: superAdmin?.fullName ?? 'Platform super admin' };
  let added = 0;
  const put = (collection, record) => {
    if (store.get(collection, '', record.id)) return;
    store.insert(collection, '', { createdAt: at, updatedAt: at, ...record });
    added += 1;
  };
  for (let n = 1; n <= 300; n++) {
    const [genericName, prefix, formulation, classification] = NAMES[(n - 1) % NAMES.length];
    const strength = n <= 3 ? ['500 mg', '500 mg', '20/120 mg'][n - 1] : STRENGTHS[Math.floor((n - 1) / NAMES.length) % STRENGTHS.length];
    const created = day(120 - (n % 90));
    const record = {
      id: `demo-med-${n}`, medicineCode: `${prefix}-${String(n).padStart(3, '0')}`, genericName, brandName: BRANDS[n % BRANDS.length],
      strength, formulation, packSize: PACKS[n % PACKS.length], classification, active: true, statusReason: null, recalledAt: null, recallReason: null,
      history: [{ at: created, action: 'CREATED', ...by }], createdAt: created, updatedAt: created,
    };
    if (n === 3 || n === 47) {
      const reason = n === 3 ? 'Batch failed the quality test at the national laboratory.' : 'Supplier licence under review.';
      Object.assign(record, { active: false, statusReason: reason });
      record.history.push({ at: day(10), action: 'SUSPENDED', reason, ...by });
    }
    if (n === 3) {
      Object.assign(record, { recalledAt: day(9), recallReason: 'Batch AL-2231 recalled by the regulator.' });
      record.history.push({ at: day(9), action: 'RECALLED', reason: 'Batch AL-2231 recalled by the regulator.', ...by });
    }
    put(MEDICINES, record);
  }
  [
    ['demo-img-1', 'demo-med-2', 'Paracetamol 500 mg', 'Mbale Central Pharmacy', 'PENDING', 1],
    ['demo-img-2', 'demo-med-1', 'Amoxicillin 500 mg', 'Tororo Chemists', 'PENDING', 2],
    ['demo-img-3', 'demo-med-4', 'Metformin 500 mg', 'Mbale Central Pharmacy', 'APPROVED', 6],
  ].forEach(([id, medicineId, medicine, submittedBy, status, ago]) => put(IMAGES, {
    id, medicineId, medicine, submittedBy, status, imageName: `${medicineId}-pack.jpg`, submittedAt: day(ago),
    ...(status === 'APPROVED' ? { decidedAt: day(ago - 1), decidedById: by.byId, decidedByName: by.byName } : {}),
  }));
  return added;
}

module.exports = { seedMedicines };
