'use strict';
// AI assistance: the site's stored conversations with their messages, a summary and a draft reply
// of the messages a client sends, a clinical assessment from a patient's records and the
// symptoms given, and the escalations staff acknowledge and resolve. Conversations and
// escalations belong to a site; a conversation's messages to their conversation. The summary,
// draft and assessment are built by fixed rules from what is sent and stored (no model), need the
// online service, and store nothing.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');
const patients = require('../patients/api.cjs');
const visits = require('../visits/api.cjs');
const { requireOnline, me, text, SOURCE, atUserSites, prepared } = require('./common.cjs');

const THREADS = 'ai-threads';
const MESSAGES = 'ai-threads/messages';
const ESCALATIONS = 'escalations';
const ESCALATION_STATUSES = ['OPEN', 'ACKNOWLEDGED', 'RESOLVED'];

// The records of a site-bound collection at the user's sites, ordered by `order` (SQL).
function listAtUserSites(ctx, collection, order) {
  const { from, where, args } = atUserSites(ctx, collection);
  return prepared(ctx.app.store.db, `SELECT data ${from} WHERE ${where.join(' AND ')} ORDER BY ${order} LIMIT 1000`)
    .all(...args).map((r) => JSON.parse(r.data));
}

// GET /api/ai/threads: the conversations of the user's sites, the latest changed first.
function listThreads(ctx) {
  return { status: 200, body: { data: listAtUserSites(ctx, THREADS, "data ->> '$.updatedAt' DESC, seq DESC") } };
}

function threadOf(ctx) {
  const thread = ctx.app.store.get(THREADS, '', ctx.params.threadId);
  if (!thread || !inScope(ctx.sites, thread.siteId)) throw notFound();
  return thread;
}

// GET /api/ai/threads/:threadId/messages: the conversation's messages, oldest first.
function listMessages(ctx) {
  const thread = threadOf(ctx);
  return { status: 200, body: { data: ctx.app.store.list(MESSAGES, thread.id) } };
}

// The messages a client sends: [{sender, content}] as texts ("" for a missing one).
function sentMessages(body) {
  return body.messages.map((m, i) => {
    if (!m || typeof m !== 'object' || Array.isArray(m)) throw new HttpError(400, 'BAD_FIELD', `Message ${i + 1} must be a set of named values.`, { field: 'messages' });
    return { sender: text(m.sender), content: text(m.content) };
  });
}

const clip = (s, n) => (s.length > n ? `${s.slice(0, n - 1).trimEnd()}…` : s);

// POST /api/ai/summarize {messages}: {summary, messageCount, participants, source}
async function summarize(ctx) {
  const body = await readJsonObject(ctx.req);
  const messages = sentMessages(body);
  requireOnline(ctx, 'A summary');
  const said = messages.filter((m) => m.content !== '');
  const participants = [...new Set(said.map((m) => m.sender || 'Unknown'))];
  const questions = said.filter((m) => m.content.includes('?')).map((m) => clip(m.content, 120));
  const summary = said.length === 0
    ? 'The conversation holds no message text to summarise.'
    : [
      `${said.length} message(s) from ${participants.join(', ')}.`,
      `It opens: "${clip(said[0].content, 160)}"`,
      said.length > 1 ? `Latest: "${clip(said[said.length - 1].content, 160)}"` : null,
      questions.length ? `Open questions: ${questions.join(' | ')}` : 'No open question.',
    ].filter(Boolean).join('\n');
  return { status: 200, body: { summary, messageCount: messages.length, participants, source: SOURCE } };
}

// POST /api/ai/draft-reply {messages, goal}: {draft, goal, source}
async function draftReply(ctx) {
  const body = await readJsonObject(ctx.req);
  const messages = sentMessages(body);
  const goal = text(body.goal) || 'respond helpfully';
  requireOnline(ctx, 'A draft reply');
  const last = [...messages].reverse().find((m) => m.content !== '');
  const draft = last
    ? `Thank you${last.sender ? `, ${last.sender}` : ''}. About "${clip(last.content, 120)}": we have noted it and a clinician will follow up with you shortly. Please reply here if anything changes before then.`
    : 'Thank you for your message. A clinician will follow up with you shortly.';
  return { status: 200, body: { draft, goal, source: SOURCE } };
}

// Symptom words and what an assessment says of them.
const SIGNS = [
  [/fever|hot|temperature/i, 'Fever: check temperature and consider a malaria test.', false],
  [/cough|breath|wheez/i, 'Respiratory symptoms: check respiratory rate and oxygen saturation.', false],
  [/chest pain/i, 'Chest pain: an ECG and urgent review.', true],
  [/bleed/i, 'Bleeding: assess its amount and the vital signs now.', true],
  [/unconscious|convuls|seizure|fit/i, 'Altered consciousness or seizures: emergency review.', true],
  [/headache/i, 'Headache: check the blood pressure and ask about neck stiffness.', false],
  [/vomit|diarrh/i, 'Vomiting or diarrhoea: assess hydration.', false],
  [/pregnan/i, 'Pregnancy: refer to antenatal care for review.', false],
];

// POST /api/ai/clinical-assist {patientId, symptoms}: an assessment from the symptoms and, when
// a patient is named, their record (age, allergies, latest diagnoses).
async function clinicalAssist(ctx) {
  const body = await readJsonObject(ctx.req);
  const patientId = text(body.patientId);
  const symptoms = text(body.symptoms);
  const { store } = ctx.app;
  const patient = patientId ? patients.patientById(store, patientId) : null;
  if (patientId && !patient) throw new HttpError(400, 'BAD_FIELD', 'No patient has this id.', { field: 'patientId' });
  requireOnline(ctx, 'An assessment');
  const found = SIGNS.filter(([re]) => re.test(symptoms));
  const diagnoses = patient
    ? visits.visitIdsOfPatient(store, patient.id).flatMap((id) => visits.diagnosesOfVisit(store, id)).map((d) => d.description).filter(Boolean)
    : [];
  return {
    status: 200,
    body: {
      patientId: patientId || null,
      patient: patient ? { name: [patient.firstName, patient.lastName].filter(Boolean).join(' '), dob: patient.dob ?? null, allergies: patient.allergies ?? null } : null,
      symptoms,
      assessment: symptoms === '' ? 'No symptoms given: describe them for an assessment.' : found.length ? found.map(([, say]) => say).join(' ') : 'No pattern recognised in the symptoms given: assess in person.',
      redFlags: found.filter(([, , urgent]) => urgent).map(([, say]) => say),
      considerations: [
        ...(patient?.allergies ? [`Recorded allergy: ${patient.allergies}.`] : []),
        ...(diagnoses.length ? [`Earlier diagnoses: ${[...new Set(diagnoses)].slice(-5).join('; ')}.`] : []),
      ],
      advisory: 'Advisory only: a clinician decides.',
      source: SOURCE,
    },
  };
}

// GET /api/escalations: the escalations of the user's sites, newest first.
function listEscalations(ctx) {
  return { status: 200, body: { data: listAtUserSites(ctx, ESCALATIONS, 'seq DESC') } };
}

// PATCH /api/escalations/:id {status}: ACKNOWLEDGED or RESOLVED; a resolved one stays resolved.
async function updateEscalation(ctx) {
  const body = await readJsonObject(ctx.req);
  if (!['ACKNOWLEDGED', 'RESOLVED'].includes(body.status)) throw new HttpError(400, 'MISSING_FIELD', 'Choose ACKNOWLEDGED or RESOLVED.', { field: 'status' });
  const { store } = ctx.app;
  return store.transaction(() => {
    const escalation = store.get(ESCALATIONS, '', ctx.params.id);
    if (!escalation || !inScope(ctx.sites, escalation.siteId)) throw notFound();
    if (escalation.status === 'RESOLVED') {
      if (body.status === 'RESOLVED') return { status: 200, body: escalation };
      throw new HttpError(409, 'ALREADY_RESOLVED', 'This escalation has already been resolved.');
    }
    const at = now();
    const user = me(ctx);
    const changed = { ...escalation, status: body.status, updatedAt: at };
    if (body.status === 'ACKNOWLEDGED' && !escalation.acknowledgedAt) Object.assign(changed, { acknowledgedAt: at, acknowledgedBy: user.id });
    if (body.status === 'RESOLVED') Object.assign(changed, { resolvedAt: at, resolvedBy: user.id });
    return { status: 200, body: store.update(ESCALATIONS, '', changed) };
  });
}

module.exports = {
  THREADS, MESSAGES, ESCALATIONS, ESCALATION_STATUSES,
  listThreads, listMessages, summarize, draftReply, clinicalAssist, listEscalations, updateEscalation,
};
