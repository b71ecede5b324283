'use strict';
// What decision support's records obey: an analysis and a rating name a visit that exists and
// sit at that visit's site; an analysis keeps to the five modes and a rating to the four
// ratings; a gap rule has a name, one of the five kinds and a yes-or-no active switch; a
// conversation and an escalation belong to a site, a message to its conversation, an escalation
// keeps to its three statuses and a resolved one says when; a knowledge-base document filed under a
// department sits at its site, and counts the chunks it holds.

const { namesASite, namesA } = require('../../record-links.cjs');
const { MODES } = require('./analysis.cjs');
const { RATINGS } = require('./feedback.cjs');
const { RULE_TYPES } = require('./gaps.cjs');
const { ESCALATION_STATUSES } = require('./assist.cjs');

const atItsVisitsSite = (collection) => ({
  name: `a ${collection} record sits at the site of its visit`,
  check(records) {
    const visits = new Map(records.all('visits').map((v) => [v.id, v]));
    return records.all(collection).filter((r) => visits.has(r.visitId) && (visits.get(r.visitId).siteId ?? null) !== (r.siteId ?? null))
      .map((r) => ({ [collection]: r.id, siteId: r.siteId, visitSite: visits.get(r.visitId).siteId }));
  },
});

module.exports = [
  namesASite(['cds-analyses', 'cds-feedback']),
  namesA('cds-analyses', 'visitId', 'visits', { required: true }),
  namesA('cds-feedback', 'visitId', 'visits', { required: true }),
  atItsVisitsSite('cds-analyses'),
  atItsVisitsSite('cds-feedback'),
  {
    name: 'an analysis is of one of the five modes and has a question; a rating is one of the four',
    check(records) {
      return [
        ...records.all('cds-analyses').filter((a) => !MODES.includes(a.mode) || typeof a.question !== 'string' || a.question.trim() === '')
          .map((a) => ({ 'cds-analyses': a.id, mode: a.mode })),
        ...records.all('cds-feedback').filter((f) => !RATINGS.includes(f.rating)).map((f) => ({ 'cds-feedback': f.id, rating: f.rating })),
      ];
    },
  },
  {
    name: 'a gap rule has a name, one of the five rule types and a yes-or-no active switch',
    check(records) {
      return records.all('cds-gap-rules').filter((r) => typeof r.name !== 'string' || r.name.trim() === '' || !RULE_TYPES.includes(r.ruleType) || typeof r.isActive !== 'boolean')
        .map((r) => ({ 'cds-gap-rules': r.id, ruleType: r.ruleType, isActive: r.isActive }));
    },
  },
  namesASite(['ai-threads', 'escalations'], { required: true }),
  namesA('ai-threads/messages', 'threadId', 'ai-threads', { required: true }),
  namesA('escalations', 'threadId', 'ai-threads'),
  {
    name: 'a conversation is OPEN or CLOSED; an escalation is OPEN, ACKNOWLEDGED or RESOLVED, and a resolved one says when',
    check(records) {
      return [
        ...records.all('ai-threads').filter((th) => !['OPEN', 'CLOSED'].includes(th.status)).map((th) => ({ 'ai-threads': th.id, status: th.status })),
        ...records.all('escalations').filter((e) => !ESCALATION_STATUSES.includes(e.status) || (e.status === 'RESOLVED') !== Boolean(e.resolvedAt))
          .map((e) => ({ escalations: e.id, status: e.status, resolvedAt: e.resolvedAt ?? null })),
      ];
    },
  },
  {
    name: 'a knowledge-base document has a title, a yes-or-no active switch, the site of its department (none without one) and as many chunks as it counts',
    check(records) {
      const departments = new Map(records.all('departments').map((d) => [d.id, d]));
      return records.all('kb-documents').filter((d) => typeof d.title !== 'string' || d.title.trim() === '' || typeof d.isActive !== 'boolean'
        || !Array.isArray(d.chunks) || d.chunks.length !== d.chunkCount
        || (d.departmentId ? departments.has(d.departmentId) && (departments.get(d.departmentId).siteId ?? null) !== (d.siteId ?? null) : (d.siteId ?? null) !== null))
        .map((d) => ({ 'kb-documents': d.id, departmentId: d.departmentId, siteId: d.siteId, chunkCount: d.chunkCount }));
    },
  },
];
