'use strict';
// Decision support on a visit: the clinical context gathered from the owners of the visit's
// records, advisory analyses in five modes built from that context (no model: every point is
// drawn from the stored records, and the reply says so), and the record of analyses made, which
// the history lists newest first. An analysis belongs to its visit's site.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const visits = require('../visits/api.cjs');
const patients = require('../patients/api.cjs');
const lab = require('../lab/api.cjs');
const pharmacy = require('../pharmacy/api.cjs');
const { requireOnline, me, text, SOURCE, atUserSites, prepared } = require('./common.cjs');
const { firedRules } = require('./gaps.cjs');

const ANALYSES = 'cds-analyses';
const MODES = ['SUMMARY', 'DIFFERENTIAL', 'RISK', 'MEDICATION_REVIEW', 'FOLLOW_UP'];

// Vital signs keyed as the triage form keys them, with the words an analysis uses.
const VITALS = [
  ['temperature', 'temperature', '°C'], ['bloodPressure', 'blood pressure', 'mmHg'], ['pulse', 'pulse', '/min'],
  ['respiratoryRate', 'respiratory rate', '/min'], ['spO2', 'SpO₂', '%'], ['weight', 'weight', 'kg'], ['height', 'height', 'cm'],
];

function ageOf(dob, at) {
  const born = new Date(String(dob ?? ''));
  if (Number.isNaN(born.getTime())) return null;
  const t = new Date(at);
  let years = t.getUTCFullYear() - born.getUTCFullYear();
  if (t.getUTCMonth() < born.getUTCMonth() || (t.getUTCMonth() === born.getUTCMonth() && t.getUTCDate() < born.getUTCDate())) years--;
  return years >= 0 ? years : null;
}

// The visit's clinical context as its owners keep it: the visit, its patient, vital signs (the
// triage notes, newest last), diagnoses, doctor's notes and orders (lab, imaging, prescriptions).
function contextOf(store, visit) {
  const patient = visit.patientId ? patients.patientById(store, visit.patientId) : null;
  const triage = visits.triageOfVisit(store, visit.id);
  return {
    visit: {
      id: visit.id, visitCode: visit.visitCode ?? null, status: visit.status ?? null, visitType: visit.visitType ?? null,
      siteId: visit.siteId ?? null, departmentId: visit.departmentId ?? null, doctor: visit.toSeeDoctorName ?? null, createdAt: visit.createdAt ?? null,
    },
    patient: patient ? {
      id: patient.id, patientCode: patient.patientCode ?? null, firstName: patient.firstName ?? null, lastName: patient.lastName ?? null,
      sex: patient.sex ?? patient.gender ?? null, dob: patient.dob ?? null, age: ageOf(patient.dob, visit.createdAt ?? now()),
      allergies: patient.allergies ?? null, bloodGroup: patient.bloodGroup ?? null,
    } : null,
    vitals: triage.filter((t) => t.vitalsJson && typeof t.vitalsJson === 'object').map((t) => ({ ...t.vitalsJson, takenAt: t.createdAt, notes: t.notes ?? '' })),
    diagnoses: visits.diagnosesOfVisit(store, visit.id).map((d) => ({
      icdCode: d.icdCode ?? null, description: d.description ?? null, category: d.category ?? null, isPrimary: d.isPrimary === true,
    })),
    notes: visits.doctorNotesOfVisit(store, visit.id).map((n) => ({
      complaints: n.complaints ?? '', assessment: n.assessment ?? '', plan: n.plan ?? '', doctorName: n.doctorName ?? null, createdAt: n.createdAt,
    })),
    orders: {
      lab: lab.labOrdersOfVisit(store, visit.id).map((o) => ({ id: o.id, testName: o.testName ?? null, status: o.status ?? null, results: o.results ?? [], createdAt: o.createdAt })),
      imaging: lab.imagingOrdersOfVisit(store, visit.id).map((o) => ({
        id: o.id, study: o.examType ?? o.studyType ?? null, bodyPart: o.bodyPart ?? null, status: o.status ?? null,
        report: o.reportText ?? null, createdAt: o.createdAt,
      })),
      prescriptions: pharmacy.prescriptionsOfVisit(store, visit.id).map((p) => ({
        id: p.id, drugName: p.drugName ?? null, dosage: p.dosage ?? null, frequency: p.frequency ?? null, duration: p.duration ?? null,
        status: p.status ?? null, createdAt: p.createdAt,
      })),
    },
  };
}

function visitOf(ctx) {
  const visit = visits.visitById(ctx.app.store, ctx.params.visitId);
  if (!visit) throw notFound();
  return visit;
}

// GET /api/cds/visits/:visitId/context
function context(ctx) {
  const visit = visitOf(ctx);
  return { status: 200, body: { ...contextOf(ctx.app.store, visit), generatedAt: now() } };
}

const vitalLine = (v) => VITALS.filter(([k]) => text(v[k]) !== '').map(([k, label, unit]) => `${label} ${text(v[k])}${unit === '%' ? '' : ' '}${unit}`).join(', ');

// The points of an analysis in `mode`, each drawn from the context.
function pointsFor(mode, c) {
  const latest = c.vitals[c.vitals.length - 1];
  const complaint = c.notes.map((n) => text(n.complaints)).find(Boolean);
  const who = c.patient ? `${[c.patient.firstName, c.patient.lastName].filter(Boolean).join(' ')}${c.patient.age !== null ? `, ${c.patient.age} years` : ''}${c.patient.sex ? `, ${c.patient.sex}` : ''}` : 'Patient not on record';
  const dx = c.diagnoses.map((d) => `${d.description}${d.icdCode ? ` (${d.icdCode})` : ''}`);
  const drugs = c.orders.prescriptions.map((p) => [p.drugName, p.dosage, p.frequency].filter(Boolean).join(' '));
  const points = [];
  switch (mode) {
    case 'SUMMARY':
      points.push(who);
      points.push(complaint ? `Presenting complaint: ${complaint}.` : 'No presenting complaint recorded.');
      points.push(latest ? `Latest vitals: ${vitalLine(latest) || 'none measured'}.` : 'No vital signs recorded.');
      points.push(dx.length ? `Diagnoses: ${dx.join('; ')}.` : 'No diagnosis recorded yet.');
      points.push(`Orders: ${c.orders.lab.length} lab, ${c.orders.imaging.length} imaging, ${c.orders.prescriptions.length} prescription item(s).`);
      break;
    case 'DIFFERENTIAL':
      if (dx.length) points.push(`Working diagnosis on record: ${dx.join('; ')}.`);
      if (complaint) points.push(`Consider other causes of "${complaint}" and rule out serious ones before settling on the working diagnosis.`);
      if (latest && Number.parseFloat(latest.temperature) >= 37.5) points.push(`Fever recorded (${latest.temperature} °C): consider malaria, typhoid and bacterial infection; a malaria test if not done.`);
      if (!c.orders.lab.length) points.push('No laboratory tests ordered: investigations may narrow the differential.');
      if (!points.length) points.push('Too little recorded on this visit to weigh alternatives: record the complaint, vitals and findings first.');
      break;
    case 'RISK': {
      const bp = /^(\d+)\s*\/\s*(\d+)/.exec(text(latest?.bloodPressure));
      if (bp && (Number(bp[1]) >= 140 || Number(bp[2]) >= 90)) points.push(`Raised blood pressure (${latest.bloodPressure} mmHg).`);
      if (latest && Number.parseFloat(latest.spO2) > 0 && Number.parseFloat(latest.spO2) < 94) points.push(`Low oxygen saturation (${latest.spO2}%).`);
      if (c.patient?.age !== null && c.patient?.age !== undefined && (c.patient.age >= 65 || c.patient.age < 5)) points.push(`Age ${c.patient.age}: a group at higher risk.`);
      if (text(c.patient?.allergies)) points.push(`Recorded allergy: ${c.patient.allergies}.`);
      if (!points.length) points.push('No risk marker found in the recorded vitals, age or allergies.');
      break;
    }
    case 'MEDICATION_REVIEW':
      points.push(drugs.length ? `Prescribed: ${drugs.join('; ')}.` : 'No medication prescribed on this visit.');
      points.push(text(c.patient?.allergies) ? `Check each item against the recorded allergy: ${c.patient.allergies}.` : 'No allergy recorded: confirm the allergy status before prescribing.');
      break;
    case 'FOLLOW_UP': {
      const pending = c.orders.lab.filter((o) => o.status !== 'COMPLETED').length + c.orders.imaging.filter((o) => o.status !== 'COMPLETED' && o.status !== 'REPORTED').length;
      points.push(pending ? `${pending} order(s) still awaiting results: review them when they arrive.` : 'No order awaiting results.');
      const plan = c.notes.map((n) => text(n.plan)).find(Boolean);
      points.push(plan ? `Plan on record: ${plan}` : 'No plan recorded: set a review date.');
      break;
    }
    default:
      break;
  }
  return points;
}

// POST /api/cds/visits/:visitId/analyze {question, mode}
async function analyze(ctx) {
  const body = await readJsonObject(ctx.req);
  const question = text(body.question);
  if (question === '') throw new HttpError(400, 'MISSING_FIELD', 'Ask a question about this visit.', { field: 'question' });
  const mode = body.mode ?? 'SUMMARY';
  const visit = visitOf(ctx);
  requireOnline(ctx, 'An analysis');
  const { store } = ctx.app;
  const c = contextOf(store, visit);
  const at = now();
  const reply = {
    id: newId(), visitId: visit.id, mode, question,
    advisory: 'Advisory only: the clinician decides.',
    points: pointsFor(mode, c),
    gaps: firedRules(store, c),
    source: SOURCE,
    generatedAt: at,
  };
  const user = me(ctx);
  store.insert(ANALYSES, '', {
    id: reply.id, visitId: visit.id, siteId: visit.siteId ?? null, mode, question, points: reply.points, gaps: reply.gaps,
    userId: user.id, userName: user.name, createdAt: at, updatedAt: at,
  });
  return { status: 200, body: reply };
}

// GET /api/cds/audit-history: the analyses of the user's sites, newest first (the last 500).
function history(ctx) {
  const { from, where, args } = atUserSites(ctx, ANALYSES);
  const rows = prepared(ctx.app.store.db, `SELECT data ${from} WHERE ${where.join(' AND ')} ORDER BY seq DESC LIMIT 500`)
    .all(...args).map((r) => JSON.parse(r.data)).map(({ points, gaps, ...row }) => ({ ...row, gapCount: gaps?.length ?? 0 }));
  return { status: 200, body: { data: rows } };
}

module.exports = { ANALYSES, MODES, contextOf, context, analyze, history };
