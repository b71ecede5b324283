'use strict';
// Workflow definitions (written by the workflow builder) and the instances that follow a record
// through their stages. Replies are in snake case, as the workflow engine writes them. A workflow
// holds its stages (`sort_order`, `allowed_roles_json`) and its transitions (`from_stage_id`,
// `to_stage_id`, `requires_approval`, `approver_roles_json`); role lists are always arrays, an
// empty one meaning every role (stages) or any administrator (approvers). An instance keeps its
// current stage and its events (`meta_json.comment`). Moving into the last stage completes it.
//
// A SITE or DEPARTMENT workflow may name no site or department (the builder sends none): it is
// kept as it is and applies organisation-wide.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const { DEFAULT_ROLES, ADMIN_PORTAL_ROLES } = require('../../permissions.cjs');
const visits = require('../visits/api.cjs');

const WORKFLOWS = 'workflows';
const INSTANCES = 'workflow-instances';

const ENTITY_TYPES = ['VISIT', 'APPOINTMENT', 'ADMISSION', 'IMAGING_REQUEST', 'REFUND', 'EXPENDITURE'];
const SCOPES = ['ORG', 'SITE', 'DEPARTMENT'];
// The roles a stage or transition may name: every role an account can hold.
const ROLE_CODES = [...DEFAULT_ROLES];
const ROLE_LIST = { kind: 'list', max: ROLE_CODES.length, of: ROLE_CODES };
// Who designs workflows.
const DESIGNERS = { roles: [...ADMIN_PORTAL_ROLES, 'PLATFORM_SUPER_ADMIN'] };
const WORKERS = { feature: ['visits', 'tasks'] };

const text = (value) => (typeof value === 'string' ? value : value == null ? '' : String(value));
// A role list as stored: the distinct texts of an array, in order; anything else is none.
const roleList = (value) => (Array.isArray(value) ? [...new Set(value.map(text).filter(Boolean))] : []);
const decimal = (value) => {
  const n = Number.parseFloat(text(value));
  return Number.isFinite(n) ? n : 0;
};
// Stages in pipeline order: by sort order, equal ones in stored order.
const stagesOf = (workflow) => (Array.isArray(workflow?.stages) ? workflow.stages : [])
  .map((s, i) => [s, i]).sort(([a, i], [b, j]) => decimal(a.sort_order) - decimal(b.sort_order) || i - j).map(([s]) => s);
const transitionsOf = (workflow) => (Array.isArray(workflow?.transitions) ? workflow.transitions : []);
const actor = (ctx) => ctx.session.user?.fullName ?? null;

// The workflow as the builder reads it.
function shownWorkflow(workflow) {
  return {
    ...workflow,
    is_active: workflow.is_active !== false,
    stages: stagesOf(workflow).map((s) => ({ ...s, allowed_roles_json: roleList(s.allowed_roles_json) })),
    transitions: transitionsOf(workflow).map((t) => ({
      ...t, requires_approval: t.requires_approval === true, approver_roles_json: roleList(t.approver_roles_json),
    })),
  };
}

// The instance as the client reads it: its workflow's name and stages, the current stage's name,
// its events in order.
function shown(store, instance, workflow = store.get(WORKFLOWS, '', instance.workflow_id)) {
  const stages = stagesOf(workflow);
  const current = stages.find((s) => s.id === instance.current_stage_id);
  return {
    ...instance,
    workflow_name: workflow?.name ?? null,
    current_stage_name: current?.stage_name ?? null,
    stages,
    events: Array.isArray(instance.events) ? instance.events : [],
  };
}

// The site an instance's record belongs to (a visit's, for now).
function instanceSite(store, instance) {
  if (instance.siteId) return instance.siteId;
  if (instance.entity_type === 'VISIT') return visits.visitById(store, instance.entity_id)?.siteId ?? null;
  return null;
}

// With a record named: that record's instances, newest first. Without: every instance of the
// user's sites, newest first, with its workflow's name and current stage.
function listInstances(ctx) {
  const entityType = ctx.url.searchParams.get('entityType');
  const entityId = ctx.url.searchParams.get('entityId');
  const store = ctx.app.store;
  if (entityType === null && entityId === null) {
    const workflows = new Map(store.list(WORKFLOWS).map((w) => [w.id, w]));
    const rows = store.query(INSTANCES, '', { sites: scopeIds(ctx.sites) }).reverse()
      .filter((i) => inScope(ctx.sites, instanceSite(store, i)))
      .map((i) => {
        const { stages, events, ...row } = shown(store, i, workflows.get(i.workflow_id));
        return row;
      });
    return { status: 200, body: { data: rows } };
  }
  const rows = store.query(INSTANCES, '', {
    filters: [{ names: ['entity_type'], values: [entityType ?? ''] }, { names: ['entity_id'], values: [entityId ?? ''] }],
  }).reverse().map((instance) => shown(store, instance));
  return { status: 200, body: { data: rows } };
}

function oneInstance(ctx) {
  const instance = ctx.app.store.get(INSTANCES, '', ctx.params.id);
  if (!instance) throw notFound();
  return { status: 200, body: shown(ctx.app.store, instance) };
}

const visibleWorkflow = (ctx, w) => inScope(ctx.sites, w.site_id);

// Without a query every workflow the user's sites see, inactive ones too, oldest first; with
// `?entityType=` the active ones of that kind, as a record's start needs.
function listWorkflows(ctx) {
  const entityType = ctx.url.searchParams.get('entityType');
  const rows = ctx.app.store.list(WORKFLOWS)
    .filter((w) => visibleWorkflow(ctx, w))
    .filter((w) => entityType === null || (w.is_active !== false && w.entity_type === entityType))
    .map(shownWorkflow);
  return { status: 200, body: { data: rows } };
}

function workflowOf(ctx, id) {
  const workflow = ctx.app.store.get(WORKFLOWS, '', id);
  if (!workflow || !visibleWorkflow(ctx, workflow)) throw notFound();
  return workflow;
}

function saveWorkflow(store, workflow) {
  const at = now();
  return store.update(WORKFLOWS, '', { ...workflow, updated_at: at, updatedAt: at });
}

async function createWorkflow(ctx) {
  const body = await readJsonObject(ctx.req);
  if (!ENTITY_TYPES.includes(body.entityType)) throw new HttpError(400, 'MISSING_FIELD', 'Entity type is missing.', { field: 'entityType' });
  const at = now();
  const record = {
    id: newId(), name: text(body.name).trim(), entity_type: body.entityType, scope: body.scope ?? 'ORG',
    site_id: body.siteId || null, department_id: body.departmentId || null, is_active: true, stages: [], transitions: [],
    created_at: at, updated_at: at, createdAt: at, updatedAt: at,
  };
  ctx.app.store.insert(WORKFLOWS, '', record);
  return { status: 201, body: shownWorkflow(record) };
}

async function renameWorkflow(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  return store.transaction(() => {
    const workflow = workflowOf(ctx, ctx.params.id);
    return { status: 200, body: shownWorkflow(saveWorkflow(store, { ...workflow, name: text(body.name).trim() })) };
  });
}

function toggleWorkflow(ctx) {
  const store = ctx.app.store;
  return store.transaction(() => {
    const workflow = workflowOf(ctx, ctx.params.id);
    return { status: 200, body: shownWorkflow(saveWorkflow(store, { ...workflow, is_active: workflow.is_active === false })) };
  });
}

// The workflow goes with its stages and transitions. One that records have run through stays, so
// their instances keep the workflow they name: it can be switched off instead.
function deleteWorkflow(ctx) {
  const store = ctx.app.store;
  return store.transaction(() => {
    workflowOf(ctx, ctx.params.id);
    if (store.query(INSTANCES, '', { filters: [{ names: ['workflow_id'], values: [ctx.params.id] }], limit: 1 }).length > 0) {
      throw new HttpError(409, 'WORKFLOW_IN_USE', 'Records have run through this workflow; switch it off instead of deleting it.');
    }
    store.remove(WORKFLOWS, '', ctx.params.id);
    return { status: 200, body: { deleted: true } };
  });
}

// The workflow holding the stage or transition `id` (under `key`), with that part.
function holding(ctx, key, id) {
  for (const workflow of ctx.app.store.list(WORKFLOWS)) {
    const part = (Array.isArray(workflow[key]) ? workflow[key] : []).find((p) => p.id === id);
    if (part && visibleWorkflow(ctx, workflow)) return { workflow, part };
  }
  throw notFound();
}

function stageFrom(body, existing) {
  return {
    id: existing?.id ?? newId(),
    stage_key: text(body.stageKey).trim(),
    stage_name: text(body.stageName).trim(),
    sort_order: body.sortOrder ?? 0,
    allowed_roles_json: roleList(body.allowedRolesJson),
  };
}

function requireUniqueKey(workflow, stage) {
  if (stagesOf(workflow).some((s) => s.id !== stage.id && s.stage_key === stage.stage_key)) {
    throw new HttpError(409, 'STAGE_KEY_TAKEN', `This workflow already has a stage with the key "${stage.stage_key}".`, { field: 'stageKey' });
  }
}

async function addStage(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  return store.transaction(() => {
    const workflow = workflowOf(ctx, ctx.params.id);
    const stage = stageFrom(body, null);
    requireUniqueKey(workflow, stage);
    saveWorkflow(store, { ...workflow, stages: [...(workflow.stages ?? []), stage] });
    return { status: 201, body: stage };
  });
}

async function editStage(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  return store.transaction(() => {
    const { workflow, part } = holding(ctx, 'stages', ctx.params.id);
    const stage = stageFrom(body, part);
    requireUniqueKey(workflow, stage);
    saveWorkflow(store, { ...workflow, stages: workflow.stages.map((s) => (s.id === stage.id ? stage : s)) });
    return { status: 200, body: stage };
  });
}

// A stage goes with every transition into or out of it.
function deleteStage(ctx) {
  const store = ctx.app.store;
  return store.transaction(() => {
    const { workflow, part } = holding(ctx, 'stages', ctx.params.id);
    saveWorkflow(store, {
      ...workflow,
      stages: workflow.stages.filter((s) => s.id !== part.id),
      transitions: transitionsOf(workflow).filter((t) => t.from_stage_id !== part.id && t.to_stage_id !== part.id),
    });
    return { status: 200, body: { deleted: true } };
  });
}

function transitionFrom(workflow, body, existing) {
  const ids = new Set(stagesOf(workflow).map((s) => s.id));
  const from = text(body.fromStageId);
  const to = text(body.toStageId);
  if (!ids.has(from)) throw new HttpError(400, 'UNKNOWN_STAGE', 'The stage it leaves is not part of this workflow.', { field: 'fromStageId' });
  if (!ids.has(to)) throw new HttpError(400, 'UNKNOWN_STAGE', 'The stage it enters is not part of this workflow.', { field: 'toStageId' });
  if (from === to) throw new HttpError(400, 'SAME_STAGE', 'A transition leaves one stage for another.', { field: 'toStageId' });
  return {
    id: existing?.id ?? newId(),
    from_stage_id: from,
    to_stage_id: to,
    transition_name: text(body.transitionName).trim(),
    requires_approval: body.requiresApproval === true,
    approver_roles_json: roleList(body.approverRolesJson),
  };
}

async function addTransition(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  return store.transaction(() => {
    const workflow = workflowOf(ctx, ctx.params.id);
    const transition = transitionFrom(workflow, body, null);
    saveWorkflow(store, { ...workflow, transitions: [...transitionsOf(workflow), transition] });
    return { status: 201, body: transition };
  });
}

async function editTransition(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  return store.transaction(() => {
    const { workflow, part } = holding(ctx, 'transitions', ctx.params.id);
    const transition = transitionFrom(workflow, body, part);
    saveWorkflow(store, { ...workflow, transitions: workflow.transitions.map((t) => (t.id === part.id ? transition : t)) });
    return { status: 200, body: transition };
  });
}

function deleteTransition(ctx) {
  const store = ctx.app.store;
  return store.transaction(() => {
    const { workflow, part } = holding(ctx, 'transitions', ctx.params.id);
    saveWorkflow(store, { ...workflow, transitions: workflow.transitions.filter((t) => t.id !== part.id) });
    return { status: 200, body: { deleted: true } };
  });
}

function event(ctx, type, toStageId, meta) {
  return { id: newId(), event_type: type, to_stage_id: toStageId, meta_json: meta, actor_name: actor(ctx), created_at: now() };
}

async function startInstance(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const entityType = text(body.entityType);
  const entityId = text(body.entityId);
  if (!entityType || !entityId) throw new HttpError(400, 'BAD_BODY', 'Name the record the workflow is for.');
  const workflow = store.get(WORKFLOWS, '', text(body.workflowId));
  if (!workflow || workflow.is_active === false) throw new HttpError(400, 'UNKNOWN_WORKFLOW', 'This workflow does not exist or is not active.');
  if (workflow.entity_type !== entityType) throw new HttpError(400, 'WRONG_ENTITY', 'This workflow is not for this kind of record.');
  const first = stagesOf(workflow)[0];
  if (!first) throw new HttpError(409, 'NO_STAGES', 'This workflow has no stages.');
  return store.transaction(() => {
    const running = store.query(INSTANCES, '', {
      filters: [{ names: ['entity_type'], values: [entityType] }, { names: ['entity_id'], values: [entityId] },
        { names: ['status'], values: ['ACTIVE'] }],
    });
    if (running.length > 0) throw new HttpError(409, 'ALREADY_RUNNING', 'This record already has an active workflow.');
    const at = now();
    const siteId = entityType === 'VISIT' ? visits.visitById(store, entityId)?.siteId ?? null : null;
    const instance = {
      id: newId(), workflow_id: workflow.id, entity_type: entityType, entity_id: entityId, status: 'ACTIVE',
      current_stage_id: first.id, events: [event(ctx, 'WORKFLOW_STARTED', first.id, {})],
      ...(siteId ? { siteId } : {}),
      created_at: at, updated_at: at, createdAt: at, updatedAt: at,
    };
    store.insert(INSTANCES, '', instance);
    return { status: 201, body: shown(store, instance) };
  });
}

// The transition whose approval a move from `fromId` into `toId` waits for, or null: the one
// between the two stages when there is one; with none between them, an approval-requiring
// transition into the target, so that skipping stages never bypasses an approval.
function approvalFor(workflow, fromId, toId) {
  const transitions = transitionsOf(workflow);
  const direct = transitions.filter((t) => t.from_stage_id === fromId && t.to_stage_id === toId);
  if (direct.length > 0) return direct.find((t) => t.requires_approval === true) ?? null;
  return transitions.find((t) => t.to_stage_id === toId && t.requires_approval === true) ?? null;
}

// Makes `target` the instance's current stage, with its event; the last stage completes it.
// Answers the record to store.
function moveTo(ctx, record, stages, target, meta) {
  record.current_stage_id = target.id;
  delete record.pending_stage_id;
  record.events.push(event(ctx, 'STAGE_MOVED', target.id, meta));
  if (stages[stages.length - 1].id === target.id) {
    record.status = 'COMPLETED';
    record.events.push(event(ctx, 'WORKFLOW_COMPLETED', target.id, {}));
  }
  return record;
}

const editable = (instance) => {
  const at = now();
  return { ...instance, events: [...(instance.events ?? [])], updated_at: at, updatedAt: at };
};

// A move that needs approval only records the request (an approval of the approvals' own);
// any other makes the stage current.
async function move(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const approvals = require('./approvals.cjs');
  return store.transaction(() => {
    const instance = store.get(INSTANCES, '', ctx.params.id);
    if (!instance) throw notFound();
    if (instance.status !== 'ACTIVE') throw new HttpError(409, 'NOT_ACTIVE', 'This workflow is no longer active.');
    const workflow = store.get(WORKFLOWS, '', instance.workflow_id);
    const stages = stagesOf(workflow);
    const target = stages.find((s) => s.id === text(body.toStageId));
    if (!target) throw new HttpError(400, 'UNKNOWN_STAGE', 'This stage is not part of the workflow.');
    if (target.id === instance.current_stage_id) throw new HttpError(409, 'SAME_STAGE', 'The workflow is already at this stage.');
    const comment = text(body.comment);
    const meta = comment ? { comment } : {};
    const record = editable(instance);
    const gate = approvalFor(workflow, instance.current_stage_id, target.id);
    if (gate) {
      record.pending_stage_id = target.id;
      record.events.push(event(ctx, 'APPROVAL_REQUESTED', target.id, meta));
      store.update(INSTANCES, '', record);
      approvals.request(ctx, {
        instance: record, workflow, transition: gate, target, siteId: instanceSite(store, record), comment,
      });
      return { status: 200, body: { requiresApproval: true, instance: shown(store, record) } };
    }
    store.update(INSTANCES, '', moveTo(ctx, record, stages, target, meta));
    return { status: 200, body: { requiresApproval: false, instance: shown(store, record) } };
  });
}

// A decided approval's effect on its instance, inside the caller's transaction: approved, the
// instance moves to the stage the request was for (while it is active and the stage still
// there); rejected, it stays. Each leaves an event.
function settleApproval(ctx, instanceId, toStageId, approved, notes) {
  const store = ctx.app.store;
  const instance = store.get(INSTANCES, '', instanceId);
  if (!instance) return;
  const record = editable(instance);
  const meta = notes ? { comment: notes } : {};
  if (record.pending_stage_id === toStageId) delete record.pending_stage_id;
  const stages = stagesOf(store.get(WORKFLOWS, '', instance.workflow_id));
  const target = stages.find((s) => s.id === toStageId);
  if (approved && instance.status === 'ACTIVE' && target && instance.current_stage_id !== toStageId) {
    record.events.push(event(ctx, 'APPROVAL_GRANTED', toStageId, meta));
    moveTo(ctx, record, stages, target, meta);
  } else {
    record.events.push(event(ctx, approved ? 'APPROVAL_GRANTED' : 'APPROVAL_REJECTED', toStageId, meta));
  }
  store.update(INSTANCES, '', record);
}

const WORKFLOW_FIELDS = {
  name: { kind: 'text', max: 200, required: true },
  entityType: ENTITY_TYPES,
  scope: SCOPES,
  siteId: 'id',
  departmentId: 'id',
};
const STAGE_FIELDS = {
  stageKey: { kind: 'text', max: 100, required: true },
  stageName: { kind: 'text', max: 200, required: true },
  sortOrder: { kind: 'whole', min: -1_000_000, max: 1_000_000 },
  allowedRolesJson: ROLE_LIST,
};
const TRANSITION_FIELDS = {
  fromStageId: { kind: 'id', required: true },
  toStageId: { kind: 'id', required: true },
  transitionName: { kind: 'text', max: 200, required: true },
  requiresApproval: 'flag',
  approverRolesJson: ROLE_LIST,
};

module.exports = {
  stagesOf,
  roleList,
  settleApproval,
  instanceSite,
  WORKFLOWS,
  INSTANCES,
  workflowRoutes: [
    { method: 'GET', path: '/api/workflows/instances', handler: listInstances, needs: WORKERS },
    { method: 'POST', path: '/api/workflows/instances', fields: { entityType: 'text', entityId: 'id', workflowId: 'id' }, ids: { entityId: { by: 'entityType', of: { VISIT: 'visits' } } }, handler: startInstance, needs: WORKERS },
    { method: 'GET', path: '/api/workflows/instances/:id', handler: oneInstance, needs: WORKERS },
    { method: 'PATCH', path: '/api/workflows/instances/:id/move', fields: { toStageId: 'id', comment: 'note' }, handler: move, needs: { feature: ['visits', 'tasks'], right: 'edit' } },
    { method: 'GET', path: '/api/admin/workflows', handler: listWorkflows, needs: WORKERS },
    { method: 'POST', path: '/api/admin/workflows', fields: WORKFLOW_FIELDS, ids: { departmentId: 'departments' }, handler: createWorkflow, needs: DESIGNERS },
    { method: 'PATCH', path: '/api/admin/workflows/:id', fields: { name: WORKFLOW_FIELDS.name }, handler: renameWorkflow, needs: DESIGNERS },
    { method: 'PATCH', path: '/api/admin/workflows/:id/toggle', fields: {}, handler: toggleWorkflow, needs: DESIGNERS },
    { method: 'DELETE', path: '/api/admin/workflows/:id', fields: {}, handler: deleteWorkflow, needs: DESIGNERS },
    { method: 'POST', path: '/api/admin/workflows/:id/stages', fields: STAGE_FIELDS, handler: addStage, needs: DESIGNERS },
    { method: 'PATCH', path: '/api/admin/workflow-stages/:id', fields: STAGE_FIELDS, handler: editStage, needs: DESIGNERS },
    { method: 'DELETE', path: '/api/admin/workflow-stages/:id', fields: {}, handler: deleteStage, needs: DESIGNERS },
    { method: 'POST', path: '/api/admin/workflows/:id/transitions', fields: TRANSITION_FIELDS, handler: addTransition, needs: DESIGNERS },
    { method: 'PATCH', path: '/api/admin/workflow-transitions/:id', fields: TRANSITION_FIELDS, handler: editTransition, needs: DESIGNERS },
    { method: 'DELETE', path: '/api/admin/workflow-transitions/:id', fields: {}, handler: deleteTransition, needs: DESIGNERS },
  ],
};
