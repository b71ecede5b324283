'use strict';
// What the ward office reads and writes of a visit: the patient's open visit
// (linked to a new admission) and the visit's doctor notes as chart notes.
// A chart note leaves the visit's status alone, unlike the consultation's
// doctor-note.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope } = require('../../site-access.cjs');

const NOTES = 'visits/doctor-notes';
const ENDED = new Set(['CLOSED', 'COMPLETED', 'CANCELLED', 'DISCHARGED']);
const NOTE_TYPES = ['PROGRESS', 'ADMISSION', 'CONSULT', 'OPERATIVE', 'DISCHARGE'];

// GET /api/patients/:patientId/active-visit?siteId=: the newest open visit, or {"id": null}.
function activeVisit(ctx) {
  const site = ctx.url.searchParams.get('siteId');
  const { store } = ctx.app;
  const open = store.query('visits', '', { filters: [{ names: ['patientId'], values: [String(ctx.params.patientId)] }] })
    .filter((v) => !ENDED.has(String(v.status)) && inScope(ctx.sites, v.siteId) && (!site || String(v.siteId) === site))
    .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
  const v = open[0];
  return { status: 200, body: v ? { id: v.id, visitCode: v.visitCode ?? null, status: v.status ?? null } : { id: null } };
}

function visibleVisit(ctx) {
  const visit = ctx.app.store.get('visits', '', String(ctx.params.visitId));
  if (!visit || !inScope(ctx.sites, visit.siteId)) throw notFound();
  return visit;
}

const shown = (n) => ({ ...n, noteType: n.noteType ?? 'PROGRESS', authorName: n.doctorName ?? null, complaint: n.complaints ?? n.complaint ?? null,
  content: n.content ?? '' });

// GET /api/visits/:visitId/clinical-notes: newest first.
function listNotes(ctx) {
  const visit = visibleVisit(ctx);
  return { status: 200, body: ctx.app.store.list(NOTES, visit.id).slice().reverse().map(shown) };
}

// POST /api/visits/:visitId/clinical-notes {noteType, content, assessment, plan}
async function addNote(ctx) {
  const body = await readJsonObject(ctx.req);
  const noteType = fields.oneOf(body, 'noteType', 'The note type', NOTE_TYPES, { required: false, fallback: 'PROGRESS' });
  const content = fields.text(body, 'content', 'The note', { required: true, multiline: true });
  const assessment = fields.text(body, 'assessment', 'The assessment', { multiline: true }) ?? '';
  const plan = fields.text(body, 'plan', 'The plan', { multiline: true }) ?? '';
  const { store } = ctx.app;
  return store.transaction(() => {
    const visit = visibleVisit(ctx);
    if (!visit) throw new HttpError(404, 'NOT_FOUND', 'Not found.');
    const at = now();
    const note = store.insert(NOTES, visit.id, {
      id: newId(), visitId: visit.id, noteType, content, assessment, plan, complaints: '',
      doctorName: ctx.session?.user?.fullName ?? null, doctorId: ctx.session?.user?.id ?? null, createdAt: at, updatedAt: at,
    });
    return { status: 201, body: shown(note) };
  });
}

module.exports = {
  routes: [
    { method: 'GET', path: '/api/patients/:patientId/active-visit', handler: activeVisit, needs: { feature: ['inpatient', 'visits'], right: 'view' } },
    { method: 'GET', path: '/api/visits/:visitId/clinical-notes', handler: listNotes, needs: { feature: ['inpatient', 'visits'], right: 'view' } },
    { method: 'POST', path: '/api/visits/:visitId/clinical-notes', fields: { noteType: 'text', content: 'note', assessment: 'note', plan: 'note' }, handler: addNote, needs: { feature: 'inpatient', right: 'edit' } },
  ],
};
