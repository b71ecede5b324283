'use strict';
// Workflow tasks: work items of a site, assigned to a user (`assigned_to_email`) or a role
// (`assigned_role`), raised by the workflows and by breached SLA rules. Staff read them, step
// their status forward (TODO → IN_PROGRESS → DONE, never back) and comment on them. Replies are
// in snake case; comments are filed under their task.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');

const TASKS = 'tasks';
const COMMENTS = 'task-comments';
const STATUSES = ['TODO', 'IN_PROGRESS', 'DONE'];
const PRIORITIES = ['HIGH', 'MEDIUM', 'LOW'];

function taskOf(ctx, id) {
  const task = ctx.app.store.get(TASKS, '', id);
  if (!task || !inScope(ctx.sites, task.siteId)) throw notFound();
  return task;
}

function oneOfQuery(ctx, key, values) {
  const value = ctx.url.searchParams.get(key);
  if (value === null || value === '') return null;
  if (!values.includes(value)) throw new HttpError(400, 'BAD_FIELD', `The ${key} must be one of ${values.join(', ')}.`, { field: key });
  return value;
}

// `?assignedToMe=1` keeps the tasks assigned to the user's e-mail or role; `siteId`, `status`
// and `priority` narrow further. Open tasks first by due time (none last), then the done ones.
function listTasks(ctx) {
  const siteId = ctx.url.searchParams.get('siteId');
  const status = oneOfQuery(ctx, 'status', STATUSES);
  const priority = oneOfQuery(ctx, 'priority', PRIORITIES);
  const filters = [];
  if (siteId) filters.push({ names: ['siteId'], values: [siteId] });
  if (status) filters.push({ names: ['status'], values: [status] });
  if (priority) filters.push({ names: ['priority'], values: [priority] });
  let rows = ctx.app.store.query(TASKS, '', { filters, sites: scopeIds(ctx.sites) });
  if (ctx.url.searchParams.get('assignedToMe') === '1') {
    const { email, role } = ctx.session.user;
    rows = rows.filter((t) => (t.assigned_to_email && t.assigned_to_email === email)
      || (!t.assigned_to_email && t.assigned_role === role));
  }
  const due = (t) => (t.due_at ? Date.parse(t.due_at) : Number.POSITIVE_INFINITY);
  rows.sort((a, b) => (a.status === 'DONE') - (b.status === 'DONE') || due(a) - due(b));
  return { status: 200, body: { data: rows } };
}

// A status only moves forward.
async function setStatus(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  return store.transaction(() => {
    const task = taskOf(ctx, ctx.params.id);
    const to = body.status;
    if (!to) throw new HttpError(400, 'MISSING_FIELD', 'Status is missing.', { field: 'status' });
    if (STATUSES.indexOf(to) <= STATUSES.indexOf(task.status)) {
      throw new HttpError(409, 'STATUS_BACKWARDS', `This task is already ${task.status.replace('_', ' ').toLowerCase()}.`, { field: 'status' });
    }
    const at = now();
    const record = { ...task, status: to, updated_at: at, updatedAt: at, ...(to === 'DONE' ? { completed_at: at } : {}) };
    store.update(TASKS, '', record);
    return { status: 200, body: record };
  });
}

function listComments(ctx) {
  const task = taskOf(ctx, ctx.params.id);
  return { status: 200, body: { data: ctx.app.store.list(COMMENTS, task.id) } };
}

async function addComment(ctx) {
  const body = await readJsonObject(ctx.req);
  const store = ctx.app.store;
  const text = typeof body.body === 'string' ? body.body : '';
  if (text.trim() === '') throw new HttpError(400, 'MISSING_FIELD', 'Body is missing.', { field: 'body' });
  return store.transaction(() => {
    const task = taskOf(ctx, ctx.params.id);
    const user = ctx.session.user;
    const [first, ...rest] = (user.fullName ?? '').split(' ');
    const at = now();
    const comment = {
      id: newId(), task_id: task.id, body: text, author_email: user.email ?? null,
      author_first_name: first || null, author_last_name: rest.join(' ') || null,
      created_at: at, createdAt: at, updatedAt: at,
    };
    store.insert(COMMENTS, task.id, comment);
    return { status: 201, body: comment };
  });
}

// Raises a task inside the caller's transaction (the SLA rules' breaches, the demo).
function raiseTask(store, fields) {
  const at = now();
  const record = {
    id: newId(), status: 'TODO', priority: 'MEDIUM', due_at: null, description: null, entity_type: null, entity_id: null,
    created_by_email: null, assigned_to_email: null, assigned_role: null, created_at: at, updated_at: at,
    createdAt: at, updatedAt: at, ...fields,
  };
  store.insert(TASKS, '', record);
  return record;
}

module.exports = {
  TASKS,
  COMMENTS,
  raiseTask,
  taskRoutes: [
    { method: 'GET', path: '/api/tasks', handler: listTasks, needs: { feature: 'tasks' } },
    { method: 'PATCH', path: '/api/tasks/:id', fields: { status: ['IN_PROGRESS', 'DONE'] }, handler: setStatus, needs: { feature: 'tasks' } },
    { method: 'GET', path: '/api/tasks/:id/comments', handler: listComments, needs: { feature: 'tasks' } },
    { method: 'POST', path: '/api/tasks/:id/comments', fields: { body: { kind: 'note', max: 5000 } }, handler: addComment, needs: { feature: 'tasks', right: 'edit' } },
  ],
};
