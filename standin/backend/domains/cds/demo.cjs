'use strict';
// Demo data of decision support and AI assistance at the main site: analyses with ratings in all
// four kinds (with the clinicians' notes), two gap rules, conversations with their messages,
// escalations open, acknowledged and resolved; knowledge-base documents with and without a
// department (set-up's, by id), one a file kept without content, one switched off; the disease
// catalogue: the twelve diagnoses of the demo visits (`demo-dx-1` … `12`) and some 135 more, the
// last two retired and hidden. It runs before the visits' demo, so it names the
// visits by their fixed ids. Fixed ids: a second run keeps what is there.

const orgsetup = require('../orgsetup/api.cjs');
const { chunksOf } = require('./knowledge.cjs');
const { DEMO_DIAGNOSES } = require('./api.cjs');
const MORE_DIAGNOSES = require('./demo-diseases.cjs');

const HOUR = 3_600_000;
const ago = (at, hours) => new Date(new Date(at).getTime() - hours * HOUR).toISOString();

function put(store, collection, parent, record) {
  if (store.get(collection, parent, record.id)) return false;
  store.insert(collection, parent, record);
  return true;
}

// [id, visit, mode, question, hours ago]
const ANALYSES = [
  ['demo-cds-an-1', 'demo-visit-7', 'SUMMARY', 'Summarise this visit for the handover.', 50],
  ['demo-cds-an-2', 'demo-visit-9', 'DIFFERENTIAL', 'What else could explain the fever?', 30],
  ['demo-cds-an-3', 'demo-visit-10', 'MEDICATION_REVIEW', 'Is the current medication safe together?', 20],
  ['demo-cds-an-4', 'demo-visit-12', 'FOLLOW_UP', 'When should this child be reviewed?', 6],
];
// [id, analysis, rating, notes, hours ago]
const FEEDBACK = [
  ['demo-cds-fb-1', 'demo-cds-an-1', 'HELPFUL', 'Clear summary; saved time at handover.', 49],
  ['demo-cds-fb-2', 'demo-cds-an-2', 'PARTIALLY_HELPFUL', 'Reasonable list, but missed typhoid.', 29],
  ['demo-cds-fb-3', 'demo-cds-an-3', 'NOT_HELPFUL', 'Did not look at the recorded allergy.', 19],
  ['demo-cds-fb-4', 'demo-cds-an-4', 'HELPFUL', null, 5],
  ['demo-cds-fb-5', 'demo-cds-an-2', 'HARMFUL', 'Suggested a drug the patient is allergic to.', 28],
];
const GAP_RULES = [
  ['demo-cds-rule-1', 'Missing vital signs', 'MISSING_FIELD', true],
  ['demo-cds-rule-2', 'Abnormal lab result not addressed', 'LAB_THRESHOLD', true],
];
// [id, subject, status, hours ago, [sender, content]...]
const THREADS = [
  ['demo-ai-thread-1', 'Patient asking about malaria test results', 'OPEN', 3, [
    ['Patient (Grace Nakato)', 'Good morning, are my malaria test results ready?'],
    ['Reception', 'Good morning, the laboratory is finishing them now.'],
    ['Patient (Grace Nakato)', 'Thank you. Should I keep taking the paracetamol?'],
  ]],
  ['demo-ai-thread-2', 'Follow-up after hypertension review', 'OPEN', 26, [
    ['Patient (John Mugisha)', 'My blood pressure readings at home are around 150/95.'],
    ['Nurse', 'Thank you for sending them. Are you taking the tablets every morning?'],
    ['Patient (John Mugisha)', 'Yes, but I sometimes feel dizzy in the afternoon.'],
  ]],
  ['demo-ai-thread-3', 'Question about child vaccination schedule', 'CLOSED', 72, [
    ['Parent (Aisha Nambi)', 'When is the next vaccination for my daughter?'],
    ['Nurse', 'At nine months: measles and rubella. We will send a reminder.'],
  ]],
  ['demo-ai-thread-4', 'Empty conversation opened by mistake', 'CLOSED', 100, []],
];
// [id, thread, reason, summary, status, hours ago]
const ESCALATIONS = [
  ['demo-esc-1', 'demo-ai-thread-2', 'Dizziness on antihypertensives reported by patient', 'Home BP 150/95 with afternoon dizziness', 'OPEN', 25],
  ['demo-esc-2', 'demo-ai-thread-1', 'Patient asks whether to continue medication', null, 'OPEN', 2],
  ['demo-esc-3', null, 'Critical potassium result needs a doctor\'s review', 'K+ 6.1 mmol/L', 'ACKNOWLEDGED', 8],
  ['demo-esc-4', 'demo-ai-thread-3', 'Vaccination reminder requested', null, 'RESOLVED', 70],
];

const MALARIA = `# Uncomplicated malaria: outpatient management

Confirm every suspected case with a malaria rapid diagnostic test or microscopy before treating.
Treat confirmed uncomplicated falciparum malaria with artemether-lumefantrine twice daily for three
days, taken with food. Give the first dose at the clinic and observe for vomiting for 30 minutes.

## Danger signs

Refer at once any patient with prostration, repeated vomiting, convulsions, altered consciousness,
respiratory distress, jaundice or severe anaemia: these are signs of severe malaria and need
parenteral artesunate.

## Follow-up

Review after three days if the fever persists, and counsel on mosquito nets for the household.`;
const HYPERTENSION = `Adult hypertension protocol

Measure blood pressure twice, seated, after five minutes of rest. A reading of 140/90 mmHg or more on
two visits confirms hypertension.

Start lifestyle advice for everyone: less salt, regular exercise, no smoking, limited alcohol.
Start a thiazide or a calcium channel blocker for stage 2 or for stage 1 with other risk factors.

Review monthly until the target below 140/90 is reached, then every three months.`;
const DOSING = `Drug,Dose by weight,Maximum
Paracetamol,15 mg/kg every 6 hours,4 doses a day
Amoxicillin,25 mg/kg twice daily,1 g a dose
Artemether-lumefantrine,by weight band,6 doses in all
ORS,75 ml/kg over 4 hours,as tolerated`;
// [id, title, department code or null, source, file name, content or null (a file kept as is), active, hours ago]
const DOCUMENTS = [
  ['demo-kb-1', 'Uncomplicated Malaria Management', 'opd', 'FILE', 'malaria-guideline.md', MALARIA, true, 24 * 30],
  ['demo-kb-2', 'Adult Hypertension Protocol', null, 'TEXT', null, HYPERTENSION, true, 24 * 20],
  ['demo-kb-3', 'Paediatric Dosing Reference', 'paed', 'FILE', 'paediatric-dosing.csv', DOSING, true, 24 * 10],
  ['demo-kb-4', 'Antenatal Care Handbook', 'mat', 'FILE', 'antenatal-care-handbook.pdf', null, true, 24 * 5],
  ['demo-kb-5', 'Old Cholera Circular 2019', null, 'TEXT', null, 'Superseded by the national cholera guideline of 2023.', false, 24 * 400],
];

function seedDemo({ store, at, sites, accounts }) {
  const site = sites.main.id;
  const doctor = accounts.DOCTOR;
  const retired = MORE_DIAGNOSES.length - 2;
  [...DEMO_DIAGNOSES, ...MORE_DIAGNOSES].forEach(([icdCode, description, category], i) => {
    put(store, 'disease-catalog', '', {
      id: `demo-dx-${i + 1}`, icdCode, description, name: description, category, diseaseCode: `DC-${icdCode}`,
      ...(i - DEMO_DIAGNOSES.length >= retired ? { isHidden: true } : {}), createdAt: at, updatedAt: at,
    });
  });
  const nurse = accounts.NURSE;
  let added = 0;
  for (const [id, visitId, mode, question, hours] of ANALYSES) {
    const when = ago(at, hours);
    added += put(store, 'cds-analyses', '', {
      id, visitId, siteId: site, mode, question, points: ['Recorded with the demo organisation.'], gaps: [],
      userId: doctor?.id ?? null, userName: doctor?.fullName ?? null, createdAt: when, updatedAt: when,
    });
  }
  for (const [id, analysisId, rating, clinicianNotes, hours] of FEEDBACK) {
    const when = ago(at, hours);
    const visitId = ANALYSES.find(([a]) => a === analysisId)[1];
    added += put(store, 'cds-feedback', '', {
      id, visitId, siteId: site, analysisId, rating, clinicianNotes, userId: doctor?.id ?? null, userName: doctor?.fullName ?? null,
      createdAt: when, updatedAt: when,
    });
  }
  for (const [id, name, ruleType, isActive] of GAP_RULES) {
    added += put(store, 'cds-gap-rules', '', { id, name, ruleType, isActive, createdBy: null, createdAt: ago(at, 24 * 14), updatedAt: ago(at, 24 * 14) });
  }
  for (const [id, subject, status, hours, messages] of THREADS) {
    const start = ago(at, hours + messages.length * 0.25);
    if (!put(store, 'ai-threads', '', { id, siteId: site, subject, status, createdAt: start, updatedAt: ago(at, hours) })) continue;
    added++;
    messages.forEach(([sender, content], i) => {
      const when = ago(at, hours + (messages.length - 1 - i) * 0.25);
      put(store, 'ai-threads/messages', id, { id: `${id}-m${i + 1}`, threadId: id, sender, content, createdAt: when, updatedAt: when });
    });
  }
  for (const [id, threadId, reason, summary, status, hours] of ESCALATIONS) {
    const when = ago(at, hours);
    added += put(store, 'escalations', '', {
      id, siteId: site, threadId, reason, summary, status,
      acknowledgedAt: status !== 'OPEN' ? ago(at, hours - 1) : null, acknowledgedBy: status !== 'OPEN' ? nurse?.id ?? null : null,
      resolvedAt: status === 'RESOLVED' ? ago(at, hours - 2) : null, resolvedBy: status === 'RESOLVED' ? nurse?.id ?? null : null,
      createdAt: when, updatedAt: when,
    });
  }
  const departments = orgsetup.demoDepartments(store, sites, at).main;
  for (const [id, title, code, sourceType, fileName, content, isActive, hours] of DOCUMENTS) {
    const when = ago(at, hours);
    const department = code ? departments[code] : null;
    const chunks = content === null ? [] : chunksOf(content);
    added += put(store, 'kb-documents', '', {
      id, title, departmentId: department?.id ?? null, siteId: department ? site : null, isActive, sourceType, fileName,
      contentType: fileName ? 'application/octet-stream' : null, sizeBytes: fileName ? (content === null ? 482_113 : Buffer.byteLength(content)) : null,
      content, chunks, chunkCount: chunks.length, createdBy: null, createdAt: when, updatedAt: when,
    });
  }
  return added ? ['Decision support: rated analyses, two gap rules, AI conversations, escalations and knowledge-base documents.'] : [];
}

module.exports = { seedDemo };
