'use strict';
// Clinical decision support and AI assistance: a visit's clinical context and advisory analyses
// with the clinicians' ratings and their history, the ratings' dashboard and the gap rules run on
// every analysis; AI conversations with summaries and draft replies, clinical assistance and
// escalations; the knowledge base the analyses cite; and the disease catalogue the diagnoses
// are chosen from. Every analysis, summary, draft and assessment is built from the stored records
// (no model) and needs the online service.

const { ADMIN_ROLES } = require('../../permissions.cjs');
const analysis = require('./analysis.cjs');
const feedback = require('./feedback.cjs');
const gaps = require('./gaps.cjs');
const assist = require('./assist.cjs');
const knowledge = require('./knowledge.cjs');
const catalogue = require('./catalogue.cjs');

// Doctors hold only the view right on decision support, and asking is what the screen is for.
const CDS = { feature: 'cds', right: 'view' };
const ADMINS = { roles: [...ADMIN_ROLES] };
// Only platform staff change the catalogue every organisation's doctors search.
const PLATFORM = { roles: [...ADMIN_ROLES].filter((r) => r.startsWith('PLATFORM_')) };
const DISEASE_FIELDS = { diseaseCode: { kind: 'text', max: 200 }, icdCode: { kind: 'text', max: 200 }, category: { kind: 'text', max: 200 } };
// Doctors likewise hold only the view right on AI assistance, escalation updates included.
const ASSIST = { feature: 'ai-assist', right: 'view' };
const MESSAGES = { kind: 'list', max: 500, of: { sender: { kind: 'text', max: 200 }, content: { kind: 'note', max: 10000 } } };

module.exports = {
  routes: [
    { method: 'GET', path: '/api/cds/visits/:visitId/context', handler: analysis.context, needs: CDS },
    {
      method: 'POST', path: '/api/cds/visits/:visitId/analyze', handler: analysis.analyze, needs: CDS,
      fields: { question: { kind: 'note', max: 2000, required: true }, mode: analysis.MODES },
    },
    {
      method: 'POST', path: '/api/cds/feedback', handler: feedback.addFeedback, needs: CDS, ids: { visitId: 'visits' },
      fields: { visitId: { kind: 'id', required: true }, rating: feedback.RATINGS, clinicianNotes: { kind: 'note', max: 2000 }, analysisId: 'id' },
    },
    { method: 'GET', path: '/api/cds/audit-history', handler: analysis.history, needs: CDS },
    { method: 'GET', path: '/api/cds/feedback/dashboard', handler: feedback.dashboard, needs: ADMINS },
    { method: 'GET', path: '/api/cds/gap-rules', handler: gaps.listRules, needs: ADMINS },
    {
      method: 'POST', path: '/api/cds/gap-rules', handler: gaps.addRule, needs: ADMINS,
      fields: { name: { kind: 'text', max: 200, required: true }, ruleType: gaps.RULE_TYPES, isActive: 'flag' },
    },
    {
      method: 'PATCH', path: '/api/cds/gap-rules/:id', handler: gaps.changeRule, needs: ADMINS,
      fields: { isActive: 'flag', name: { kind: 'text', max: 200 }, ruleType: gaps.RULE_TYPES },
    },
    { method: 'DELETE', path: '/api/cds/gap-rules/:id', handler: gaps.deleteRule, needs: ADMINS, fields: {} },
    { method: 'GET', path: '/api/ai/threads', handler: assist.listThreads, needs: ASSIST },
    { method: 'GET', path: '/api/ai/threads/:threadId/messages', handler: assist.listMessages, needs: ASSIST },
    { method: 'POST', path: '/api/ai/summarize', handler: assist.summarize, needs: ASSIST, fields: { messages: { ...MESSAGES, required: true } } },
    { method: 'POST', path: '/api/ai/draft-reply', handler: assist.draftReply, needs: ASSIST, fields: { messages: { ...MESSAGES, required: true }, goal: { kind: 'text', max: 500 } } },
    {
      method: 'POST', path: '/api/ai/clinical-assist', handler: assist.clinicalAssist, needs: ASSIST, ids: { patientId: 'patients' },
      fields: { patientId: { kind: 'text', max: 200 }, symptoms: { kind: 'note', max: 4000 } },
    },
    { method: 'GET', path: '/api/admin/kb/documents', handler: knowledge.listDocuments, needs: ADMINS },
    { method: 'GET', path: '/api/admin/kb/documents/:id', handler: knowledge.readDocument, needs: ADMINS },
    { method: 'PATCH', path: '/api/admin/kb/documents/:id', handler: knowledge.switchDocument, needs: ADMINS, fields: { isActive: { kind: 'flag', required: true } } },
    {
      method: 'POST', path: '/api/admin/kb/documents', handler: knowledge.addText, needs: ADMINS, ids: { departmentId: 'departments' },
      fields: { title: { kind: 'text', max: 300, required: true }, content: { kind: 'note', max: 500000, required: true }, departmentId: 'id' },
    },
    {
      method: 'POST', path: '/api/admin/kb/documents/upload', handler: knowledge.upload, needs: ADMINS, ids: { departmentId: 'departments' },
      fields: { title: { kind: 'text', max: 300, required: true }, departmentId: 'id' }, files: ['file'], bodyLimit: knowledge.FORM_LIMIT,
    },
    { method: 'GET', path: '/api/admin/disease-catalog', handler: catalogue.adminList, needs: ADMINS },
    {
      method: 'PUT', path: '/api/admin/disease-catalog/:id', handler: catalogue.edit, needs: PLATFORM,
      fields: { diseaseName: { kind: 'text', max: 300, required: true }, ...DISEASE_FIELDS, isHidden: 'flag' },
    },
    { method: 'PATCH', path: '/api/admin/disease-catalog/:id/toggle-hidden', handler: catalogue.toggleHidden, needs: PLATFORM, fields: {} },
    // The visit workspace's diagnosis search: anyone signed in.
    { method: 'GET', path: '/api/disease-catalog', handler: catalogue.search, needs: 'signed-in' },
    {
      method: 'POST', path: '/api/disease-catalog', handler: catalogue.add, needs: ADMINS,
      fields: { name: { kind: 'text', max: 300 }, description: { kind: 'note', max: 2000 }, ...DISEASE_FIELDS },
    },
    { method: 'GET', path: '/api/escalations', handler: assist.listEscalations, needs: ASSIST },
    { method: 'PATCH', path: '/api/escalations/:id', handler: assist.updateEscalation, needs: ASSIST, fields: { status: ['ACKNOWLEDGED', 'RESOLVED'] } },
  ],
};
