'use strict';
// The demo's departments and laboratory tests. Organisation set-up owns both, so they are written
// here once; the front desk, visits and laboratory demos file their records against these ids
// (through api.cjs) instead of writing look-alikes of their own, which pick lists showed twice.

// [code, name, at the second site too]
const DEPARTMENTS = [
  ['opd', 'General OPD', true], ['paed', 'Paediatrics', true], ['surg', 'Surgery', true],
  ['mat', 'Maternity', false], ['dental', 'Dental', false], ['emerg', 'Emergency', false],
];

// [id, code, name, result type, normal range, unit, specimen, price, laboratory section]
const LABORATORY_TESTS = [
  ['demo-lab-svc-fbc', 'LAB-FBC', 'Full Blood Count', 'string', '', '', 'BLOOD', '25000', 'HAEMATOLOGY'],
  ['demo-lab-svc-glu', 'LAB-GLU', 'Fasting Blood Glucose', 'decimal', '3.9-5.6', 'mmol/L', 'BLOOD', '8000', 'BIOCHEMISTRY'],
  ['demo-lab-svc-mrdt', 'LAB-MRDT', 'Malaria RDT', 'string', 'Negative', 'n/a', 'BLOOD', '10000', 'PARASITOLOGY'],
  ['demo-lab-svc-uri', 'LAB-URI', 'Urinalysis', 'string', '', '', 'urine', '12000', 'URINALYSIS'],
  ['demo-lab-svc-k', 'LAB-K', 'Potassium', 'decimal', '3.5-5.1', 'mmol/L', 'SERUM', '15000', 'BIOCHEMISTRY'],
  ['demo-lab-svc-crp', 'LAB-CRP', 'C-Reactive Protein', 'number', '<10', 'mg/L', 'SERUM', '20000', 'BIOCHEMISTRY'],
  ['demo-lab-svc-lft', 'LAB-LFT', 'Liver Function Tests', 'string', '', '', 'SERUM', 35000, 'BIOCHEMISTRY'],
  ['demo-lab-svc-widal', 'LAB-WIDAL', 'Widal Test', 'string', '', '', 'SERUM', 10000, 'SEROLOGY'],
];

function put(store, collection, record, at) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', { ...record, createdAt: record.createdAt ?? at, updatedAt: record.updatedAt ?? at });
  return true;
}

const siteKey = (sites, site) => (site === sites.main ? 'main' : 'other');
const departmentId = (key, code) => `demo-dep-${key}-${code}`;

// The demo departments of each site, written when missing: {added, main: {code: {id, name}},
// other: {...}} (other only with a second site).
function ensureDepartments(store, sites, at) {
  const out = { added: 0 };
  for (const site of [sites?.main, sites?.other].filter(Boolean)) {
    const key = siteKey(sites, site);
    out[key] = {};
    for (const [code, name, everywhere] of DEPARTMENTS) {
      if (key !== 'main' && !everywhere) continue;
      const id = departmentId(key, code);
      if (put(store, 'departments', { id, name, siteId: site.id, isActive: true }, at)) out.added++;
      out[key][code] = { id, name: store.get('departments', '', id)?.name ?? name };
    }
  }
  return out;
}

// The laboratory tests of the main site's catalogue, written when missing; answers how many.
function ensureLaboratoryTests(store, sites, at) {
  if (!sites?.main) return 0;
  let added = 0;
  for (const [id, serviceCode, name, resultDataType, normalRange, unitMeasure, specimenType, price, labDepartment] of LABORATORY_TESTS) {
    if (put(store, 'service-catalog', {
      id, serviceCode, name, category: 'Laboratory', resultDataType, normalRange, unitMeasure, specimenType, price, labDepartment,
      siteId: sites.main.id,
    }, at)) added++;
  }
  return added;
}

module.exports = { ensureDepartments, ensureLaboratoryTests };
