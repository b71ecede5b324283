'use strict';
// What the workflows' records obey: a workflow's transitions join two of its own stages and its
// stage keys are distinct; an instance's workflow exists; an approval or task keeps to its
// statuses, a decided approval names who decided and a pending one names no one; tasks belong
// to a site and their comments to a task; an SLA rule's target is a whole number above 0 and
// its warning lead one of 0 or more.

const { namesASite, namesA } = require('../../record-links.cjs');

const WHOLE = (v) => Number.isInteger(v);

module.exports = [
  {
    name: 'a workflow\'s transitions join two distinct stages of that workflow, and its stage keys are distinct',
    check(records) {
      return records.all('workflows').flatMap((w) => {
        const stages = Array.isArray(w.stages) ? w.stages : [];
        const ids = new Set(stages.map((s) => s.id));
        const keys = stages.map((s) => s.stage_key).filter((k) => k !== undefined && k !== null);
        const bad = (Array.isArray(w.transitions) ? w.transitions : [])
          .filter((t) => !ids.has(t.from_stage_id) || !ids.has(t.to_stage_id) || t.from_stage_id === t.to_stage_id)
          .map((t) => ({ workflows: w.id, transition: t.id, problem: 'joins no two stages of the workflow' }));
        if (new Set(keys).size !== keys.length) bad.push({ workflows: w.id, problem: 'two stages share a key' });
        return bad;
      });
    },
  },
  namesA('workflow-instances', 'workflow_id', 'workflows', { required: true }),
  namesA('approvals', 'instance_id', 'workflow-instances'),
  {
    name: 'an approval is PENDING with no decider, or APPROVED or REJECTED with the e-mail of who decided',
    check(records) {
      return records.all('approvals').flatMap((a) => {
        if (a.status === 'PENDING') return a.approved_by_email ? [{ approvals: a.id, problem: 'pending with a decider' }] : [];
        if (a.status === 'APPROVED' || a.status === 'REJECTED') return a.approved_by_email ? [] : [{ approvals: a.id, problem: 'decided by no one' }];
        return [{ approvals: a.id, status: a.status, problem: 'unknown status' }];
      });
    },
  },
  namesASite(['tasks'], { required: true }),
  {
    name: 'a task\'s status is TODO, IN_PROGRESS or DONE and its priority HIGH, MEDIUM or LOW',
    check(records) {
      return records.all('tasks').filter((t) => !['TODO', 'IN_PROGRESS', 'DONE'].includes(t.status) || !['HIGH', 'MEDIUM', 'LOW'].includes(t.priority))
        .map((t) => ({ tasks: t.id, status: t.status, priority: t.priority, problem: 'outside the vocabulary' }));
    },
  },
  namesA('task-comments', 'task_id', 'tasks', { required: true }),
  {
    name: 'an SLA rule\'s target is a whole number of minutes above 0 and its warning lead a whole number of 0 or more',
    check(records) {
      return records.all('sla-rules').filter((r) => !WHOLE(r.target_minutes) || r.target_minutes <= 0
        || !WHOLE(r.warn_before_minutes) || r.warn_before_minutes < 0)
        .map((r) => ({ 'sla-rules': r.id, problem: 'target or warning lead out of range' }));
    },
  },
];
