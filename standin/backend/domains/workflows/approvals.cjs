'use strict';
// Approval requests: a move over a transition that requires approval raises one (PENDING), of
// the site of the instance's record; an approver decides it (APPROVED or REJECTED, with the
// signed-in user's e-mail and the decision notes), and the decision settles the instance through
// the workflows. Who decides: a role named in `approver_roles_json`, or, when it names none, any
// administration role. Replies are in snake case.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const { ADMIN_ROLES } = require('../../permissions.cjs');
const { roleList, settleApproval } = require('./workflows.cjs');

const APPROVALS = 'approvals';
const STATUSES = ['PENDING', 'APPROVED', 'REJECTED'];

const text = (value) => (typeof value === 'string' ? value : value == null ? '' : String(value));

// Raises the request for a move of `instance` into `target` over `transition`, inside the
// caller's transaction; a request already pending for that move is kept, not repeated.
function request(ctx, { instance, workflow, transition, target, siteId, comment }) {
  const store = ctx.app.store;
  const pending = store.query(APPROVALS, '', {
    filters: [{ names: ['instance_id'], values: [instance.id] }, { names: ['status'], values: ['PENDING'] }],
  }).find((a) => a.to_stage_id === target.id);
  if (pending) return pending;
  const user = ctx.session.user ?? {};
  const at = now();
  const record = {
    id: newId(),
    entity_type: instance.entity_type,
    entity_id: instance.entity_id,
    title: `${workflow.name}: ${transition.transition_name} → ${target.stage_name}`,
    notes: comment || null,
    status: 'PENDING',
    requested_by_email: user.email ?? null,
    requested_by_name: user.fullName ?? null,
    approver_roles_json: roleList(transition.approver_roles_json),
    instance_id: instance.id,
    workflow_id: workflow.id,
    transition_id: transition.id,
    to_stage_id: target.id,
    approved_by_email: null,
    decision_notes: null,
    decided_at: null,
    ...(siteId ? { siteId } : {}),
    created_at: at, createdAt: at, updatedAt: at,
  };
  store.insert(APPROVALS, '', record);
  return record;
}

// `?status=` (one of the three; every status without it) and `?siteId=` (that site; the user's
// sites without it), newest first.
function listApprovals(ctx) {
  const status = ctx.url.searchParams.get('status');
  const siteId = ctx.url.searchParams.get('siteId');
  if (status !== null && status !== '' && !STATUSES.includes(status)) {
    throw new HttpError(400, 'BAD_FIELD', 'The status must be PENDING, APPROVED or REJECTED.', { field: 'status' });
  }
  const filters = status ? [{ names: ['status'], values: [status] }] : [];
  if (siteId) filters.push({ names: ['siteId'], values: [siteId] });
  const rows = ctx.app.store.query(APPROVALS, '', { filters, sites: scopeIds(ctx.sites) }).reverse();
  return { status: 200, body: { data: rows } };
}

// Whether the signed-in user may decide `approval`.
function mayDecide(user, approval) {
  const roles = roleList(approval.approver_roles_json);
  return roles.length === 0 ? ADMIN_ROLES.has(user.role) : roles.includes(user.role);
}

const decide = (approved) => async (ctx) => {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  return store.transaction(() => {
    const approval = store.get(APPROVALS, '', ctx.params.id);
    if (!approval || !inScope(ctx.sites, approval.siteId)) throw notFound();
    if (approval.status !== 'PENDING') {
      throw new HttpError(409, 'ALREADY_DECIDED', `This request has already been ${approval.status.toLowerCase()}.`);
    }
    const user = ctx.session.user;
    if (!mayDecide(user, approval)) {
      throw new HttpError(403, 'NOT_AN_APPROVER', 'Your role may not decide this request.');
    }
    const at = now();
    const notes = body.decisionNotes === undefined || body.decisionNotes === null ? null : text(body.decisionNotes);
    const record = {
      ...approval, status: approved ? 'APPROVED' : 'REJECTED', approved_by_email: user.email ?? null,
      decision_notes: notes, decided_at: at, updatedAt: at,
    };
    store.update(APPROVALS, '', record);
    if (approval.instance_id) settleApproval(ctx, approval.instance_id, approval.to_stage_id, approved, notes);
    return { status: 200, body: record };
  });
};

const DECIDERS = { feature: 'approvals', right: 'edit' };

module.exports = {
  request,
  APPROVALS,
  approvalRoutes: [
    { method: 'GET', path: '/api/approvals', handler: listApprovals, needs: { feature: 'approvals' } },
    { method: 'POST', path: '/api/approvals/:id/approve', fields: { decisionNotes: 'note' }, handler: decide(true), needs: DECIDERS },
    { method: 'POST', path: '/api/approvals/:id/reject', fields: { decisionNotes: 'note' }, handler: decide(false), needs: DECIDERS },
  ],
};
