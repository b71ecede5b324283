'use strict';
// Decision support's records of the second site, so that each of its lists has rows at both
// sites: an analysis of one of the clinic's visits with its rating, a conversation with an
// escalation, and a knowledge-base document under one of the clinic's departments. Fixed ids: a
// second run keeps them.

const orgsetup = require('../orgsetup/api.cjs');
const { chunksOf } = require('./knowledge.cjs');

const VISIT = 'demo-visit-demo-patient-48-2';

function put(store, collection, parent, record) {
  if (store.get(collection, parent, record.id)) return false;
  store.insert(collection, parent, record);
  return true;
}

function seedDemo({ store, at, sites }) {
  const { other } = sites;
  if (!other) return [];
  const site = other.id;
  const stamp = { createdAt: at, updatedAt: at };
  if (store.get('visits', '', VISIT)) {
    put(store, 'cds-analyses', '', { id: 'demo-cds-an-clinic', visitId: VISIT, siteId: site, mode: 'RISK', question: 'Any risk markers?',
      points: ['Recorded with the demo organisation.'], gaps: [], userId: null, userName: null, ...stamp });
    put(store, 'cds-feedback', '', { id: 'demo-cds-fb-clinic', visitId: VISIT, siteId: site, analysisId: 'demo-cds-an-clinic', rating: 'HELPFUL',
      clinicianNotes: null, userId: null, userName: null, ...stamp });
  }
  if (put(store, 'ai-threads', '', { id: 'demo-ai-thread-clinic', siteId: site, subject: 'Clinic patient asking for a refill', status: 'OPEN', ...stamp })) {
    put(store, 'ai-threads/messages', 'demo-ai-thread-clinic', { id: 'demo-ai-thread-clinic-m1', threadId: 'demo-ai-thread-clinic',
      sender: 'Patient', content: 'Can I collect my blood pressure tablets on Friday?', ...stamp });
  }
  put(store, 'escalations', '', { id: 'demo-esc-clinic', siteId: site, threadId: 'demo-ai-thread-clinic', reason: 'Refill request needs a prescriber',
    summary: null, status: 'OPEN', acknowledgedAt: null, acknowledgedBy: null, resolvedAt: null, resolvedBy: null, ...stamp });
  const department = Object.values(orgsetup.demoDepartments(store, sites, at).other ?? {})[0];
  if (department) {
    const content = 'Open 8:00 to 17:00, Monday to Saturday. Emergencies go to the main hospital after hours.';
    const chunks = chunksOf(content);
    put(store, 'kb-documents', '', { id: 'demo-kb-clinic', title: 'Clinic Opening Hours Protocol', departmentId: department.id, siteId: site,
      isActive: true, sourceType: 'TEXT', fileName: null, contentType: null, sizeBytes: null, content, chunks, chunkCount: chunks.length, createdBy: null, ...stamp });
  }
  return [];
}

module.exports = { seedDemo };
