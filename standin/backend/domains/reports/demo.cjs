'use strict';
// The demo's report data that the owners' own demo records lack, filed through their api.cjs: an
// HIV cohort at the main hospital with first-, second- and third-line regimens, patients lost,
// dead and transferred, results below and above the thresholds; and activity by staff of several
// roles (today a midwife's triage, a consultant's and a dentist's notes; days back the
// pharmacist's hand-overs), so the staff activity report has more than one person of each kind.

const patients = require('../patients/api.cjs');
const visits = require('../visits/api.cjs');
const cds = require('../cds/api.cjs');
const pharmacy = require('../pharmacy/api.cjs');
const { REPORTS } = require('./data-browser.cjs');

const DAY = 86_400_000;

function seedDemo({ store, at, sites: { main }, accounts }) {
  const now = Date.parse(at);
  const day = (ago) => new Date(now - ago * DAY).toISOString().slice(0, 10);
  const time = (minutesAgo) => new Date(now - minutesAgo * 60_000).toISOString();
  let filed = 0;

  // [patient, ART number, enrolled days ago, status, line, regimen, tb, entry, latest CD4, latest VL copies (0: undetectable)]
  const cohort = [
    ['bill-p001', 'ART-0901', 20, 'ACTIVE', 'FIRST', 'TDF/3TC/DTG', false, 'OPD', 160, 12000],
    ['bill-p002', 'ART-0902', 400, 'ACTIVE', 'SECOND', 'AZT/3TC/LPV/r', true, 'TB_CLINIC', 310, 0],
    ['bill-p003', 'ART-0903', 900, 'ACTIVE', 'THIRD', 'DRV/r/DTG/ETV', false, 'OPD', 420, 400],
    ['bill-p004', 'ART-0904', 700, 'LTFU', 'FIRST', 'TDF/3TC/EFV', false, 'OPD', 250, null],
    ['bill-p005', 'ART-0905', 1200, 'DEAD', 'SECOND', 'ABC/3TC/ATV/r', true, 'INPATIENT', 90, 56000],
    ['bill-p006', 'ART-0906', 500, 'TRANSFERRED_OUT', 'FIRST', 'TDF/3TC/DTG', false, 'PMTCT', 600, 0],
    ['bill-p007', 'ART-0907', 10, 'ACTIVE', 'FIRST', 'TDF/3TC/DTG', false, 'PMTCT', null, null],
  ];
  for (const [patientId, art, ago, status, line, regimen, tb, entry, cd4, copies] of cohort) {
    const enrolled = day(ago);
    const tested = day(Math.max(1, ago - 7));
    filed += patients.seedHivEnrollment(store, {
      id: `rep-hiv-${patientId}`, patientId, siteId: main.id, artNumber: art, enrollmentDate: enrolled, hivDiagnosisDate: enrolled, whoStage: tb ? 3 : 2,
      entryPoint: entry, tbCoinfection: tb, status,
      regimens: [{ regimenName: regimen, regimenLine: line, startDate: enrolled, endDate: null }],
      cd4: cd4 === null ? [] : [{ testDate: tested, cd4Count: cd4 }],
      vl: copies === null ? [] : [copies === 0 ? { testDate: tested, undetectable: true } : { testDate: tested, vlCopies: copies, suppressed: copies < 1000 }],
      adherence: [], ois: [], createdAt: time(ago * 24 * 60), updatedAt: time(ago * 24 * 60),
    }) ? 1 : 0;
  }

  const who = (role) => accounts[role] ?? null;
  // On visits already closed, so the day's queue stays as the visits demo lays it out.
  const notes = [
    ['triage', 'rep-triage-1', 'demo-visit-12', 'MIDWIFE', 95, { nurseName: who('MIDWIFE')?.fullName, nurseId: who('MIDWIFE')?.id,
      vitalsJson: { temperature: '36.9', pulse: '88', bloodPressure: '118/76' }, notes: '' }],
    ['triage', 'rep-triage-2', 'demo-visit-13', 'MIDWIFE', 80, { nurseName: who('MIDWIFE')?.fullName, nurseId: who('MIDWIFE')?.id,
      vitalsJson: { temperature: '38.2', pulse: '104', bloodPressure: '126/84' }, notes: 'Febrile' }],
    ['notes', 'rep-note-1', 'demo-visit-12', 'CONSULTANT', 70, { doctorName: who('CONSULTANT')?.fullName, doctorId: who('CONSULTANT')?.id,
      complaints: 'Lower abdominal pain', assessment: 'Urinary tract infection', plan: 'Urinalysis; antibiotics', clinicalDataJson: null }],
    ['notes', 'rep-note-2', 'demo-visit-13', 'DENTIST', 50, { doctorName: who('DENTIST')?.fullName, doctorId: who('DENTIST')?.id,
      complaints: 'Toothache, lower left', assessment: 'Dental caries 36', plan: 'Filling booked', clinicalDataJson: null }],
  ];
  for (const [kind, id, visitId, role, minutesAgo, fields] of notes) {
    if (!who(role)) continue;
    filed += visits.seedVisitRecord(store, kind, { createdAt: time(minutesAgo), updatedAt: time(minutesAgo), id, visitId, ...fields }) ? 1 : 0;
  }
  const pharmacist = who('PHARMACIST');
  if (pharmacist) {
    // Days back, so the pharmacy's own figures of today and yesterday stay its demo's.
    const handOvers = [
      ['rep-disp-1', 'demo-visit-12', 3 * 24 * 60 + 40, [{ itemId: 'demo-item-para', name: 'Paracetamol 500mg', qty: 10 }]],
      ['rep-disp-2', 'demo-visit-14', 4 * 24 * 60 + 25, [{ itemId: 'demo-item-amox', name: 'Amoxicillin 500mg', qty: 15 }]],
    ];
    for (const [id, visitId, minutesAgo, items] of handOvers) {
      filed += pharmacy.seedDispensation(store, { id, visitId, siteId: main.id, items, dispensedByUserId: pharmacist.id, createdAt: time(minutesAgo) }) ? 1 : 0;
    }
  }
  filed += seedExportErrors({ store, now, main, accounts });
  return filed ? [`Reports: an HIV cohort of ${cohort.length} at ${main.name ?? 'the main site'} and activity by a midwife, a consultant, a dentist and the pharmacist.`] : [];
}

// For the data browser: a disease entry whose name holds a NUL (an export skips it) and two
// export error reports at the main hospital, one from today and one older than a day.
function seedExportErrors({ store, now, main, accounts }) {
  const stamp = (ms) => new Date(ms).toISOString();
  let filed = cds.seedDisease(store, {
    id: 'rep-dx-unwritable', icdCode: 'Z99.9', diseaseCode: 'DC-Z99.9', name: 'Dependence on enabling machine\u0000', category: 'Other',
    description: 'Dependence on enabling machine', createdAt: stamp(now - 30 * DAY), updatedAt: stamp(now - 30 * DAY),
  }) ? 1 : 0;
  const by = accounts.ORG_ADMIN?.email ?? null;
  const reason = 'A text holds a NUL character.';
  const reports = [
    ['rep-export-today', 'exp-demo-today', 'diseases', 2 * 3600_000, [{ rowIndex: 11, id: 'rep-dx-unwritable', label: 'Dependence on enabling machine', reason }]],
    ['rep-export-old', 'exp-demo-old', 'patients', 3 * DAY, [{ rowIndex: 4, id: 'demo-patient-4', label: null, reason }]],
  ];
  for (const [id, key, category, ago, errors] of reports) {
    if (store.get(REPORTS, '', id)) continue;
    store.insert(REPORTS, '', { id, key, category, siteId: main.id, skippedCount: errors.length, triggeredByEmail: by, errors, createdAt: stamp(now - ago), updatedAt: stamp(now - ago) });
    filed += 1;
  }
  return filed;
}

module.exports = { seedDemo };
