'use strict';
// Staff chat messages: one channel for the whole site, one for each of its departments, and
// direct messages between two colleagues. Each message is filed under its site and its
// conversation ("site", "dept:<id>" or "dm:<id>|<id>", the two ids in order), so one
// conversation is read through its own index, oldest first. Only a message's author deletes it.

const { HttpError, notFound, FORBIDDEN, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const staff = require('../staff/api.cjs');
const { chatSite, me } = require('./common.cjs');

const MESSAGES = 'chat-messages';

const dmKey = (a, b) => `dm:${[String(a), String(b)].sort().join('|')}`;

const conversationStatements = new WeakMap();

// The messages of one conversation at one site, oldest first.
function conversation(store, siteId, key) {
  let statement = conversationStatements.get(store.db);
  if (!statement) {
    statement = store.db.prepare(`SELECT data FROM records WHERE collection = 'chat-messages'
      AND data ->> '$.siteId' = ? AND data ->> '$.conversation' = ? ORDER BY seq`);
    conversationStatements.set(store.db, statement);
  }
  return statement.all(siteId, key).map((row) => JSON.parse(row.data));
}

// A department of the site, or a 400 naming `field`.
function siteDepartment(ctx, siteId, id, field) {
  const department = orgsetup.departmentById(ctx.app.store, id);
  if (!department || String(department.siteId) !== siteId) {
    throw new HttpError(400, 'BAD_FIELD', 'This department is not one of the site\'s.', { field });
  }
  return department;
}

// An active colleague who works at the site (not the caller), or a 400 naming `field`.
function siteColleague(ctx, siteId, id, field) {
  const found = staff.staffList(ctx, { siteIds: [siteId] }).find((a) => a.id === String(id) && a.isActive);
  if (!found || found.id === me(ctx).id) throw new HttpError(400, 'BAD_FIELD', 'Choose a colleague of this site.', { field });
  return found;
}

// The conversation a request names: `departmentId`, else `dmWith` / `toUserId`, else the site's.
function conversationOf(ctx, siteId, source, { dmField }) {
  const departmentId = source.departmentId;
  const other = source[dmField];
  const given = (v) => v !== undefined && v !== null && v !== '';
  if (given(departmentId) && given(other)) {
    throw new HttpError(400, 'BAD_FIELD', 'A message goes to a department or to a colleague, not both.', { field: dmField });
  }
  if (given(departmentId)) return { key: `dept:${siteDepartment(ctx, siteId, String(departmentId), 'departmentId').id}`, departmentId: String(departmentId) };
  if (given(other)) return { key: dmKey(me(ctx).id, siteColleague(ctx, siteId, String(other), dmField).id), toUserId: String(other) };
  return { key: 'site' };
}

function shown(message) {
  const { conversation: _c, ...rest } = message;
  return rest;
}

function listMessages(ctx) {
  const q = ctx.url.searchParams;
  const siteId = chatSite(ctx, q.get('siteId'));
  const { key } = conversationOf(ctx, siteId, { departmentId: q.get('departmentId'), dmWith: q.get('dmWith') }, { dmField: 'dmWith' });
  return { status: 200, body: conversation(ctx.app.store, siteId, key).map(shown) };
}

async function sendMessage(ctx) {
  const body = await readJsonObject(ctx.req);
  const siteId = chatSite(ctx, body.siteId);
  const content = typeof body.content === 'string' ? body.content.trim() : '';
  if (content === '') throw new HttpError(400, 'MISSING_FIELD', 'The message is empty.', { field: 'content' });
  const { key, departmentId = null, toUserId = null } = conversationOf(ctx, siteId, body, { dmField: 'toUserId' });
  const user = me(ctx);
  const at = now();
  const message = {
    id: newId(), siteId, conversation: key, departmentId, toUserId,
    from_user_id: user.id, from_user_name: user.fullName, from_user_role: user.role,
    content, created_at: at, createdAt: at, updatedAt: at,
  };
  ctx.app.store.insert(MESSAGES, '', message);
  return { status: 201, body: shown(message) };
}

function deleteMessage(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const message = store.get(MESSAGES, '', ctx.params.id);
    if (!message || !inScope(ctx.sites, message.siteId)) throw notFound();
    // Direct messages are seen only by their two colleagues.
    if (message.toUserId && ![message.from_user_id, message.toUserId].includes(me(ctx).id)) throw notFound();
    if (message.from_user_id !== me(ctx).id) throw FORBIDDEN();
    store.remove(MESSAGES, '', message.id);
    return { status: 200, body: { deleted: true } };
  });
}

// The site's departments as the chat lists them: {id, name, code}, by name.
function listDepartments(ctx) {
  const siteId = chatSite(ctx, ctx.url.searchParams.get('siteId'));
  return { status: 200, body: orgsetup.siteDepartments(ctx.app.store, siteId).map((d) => ({ id: d.id, name: d.name, code: d.code ?? null })) };
}

// The site's active accounts: {id, full_name, role, department}, the department being the first
// the account works in at this site (null for none), by name.
function listStaff(ctx) {
  const siteId = chatSite(ctx, ctx.url.searchParams.get('siteId'));
  const { store } = ctx.app;
  const rows = staff.staffList(ctx, { siteIds: [siteId] }).filter((a) => a.isActive).map((a) => {
    const department = orgsetup.userDepartmentIds(store, a.id).map((id) => orgsetup.departmentById(store, id))
      .find((d) => d && String(d.siteId) === siteId);
    return { id: a.id, full_name: a.fullName, role: a.role, department: department?.name ?? null };
  });
  rows.sort((a, b) => a.full_name.localeCompare(b.full_name));
  return { status: 200, body: rows };
}

module.exports = {
  MESSAGES,
  dmKey,
  messageRoutes: [
    { method: 'GET', path: '/api/site-chat/messages', handler: listMessages, needs: 'signed-in', ids: { departmentId: 'departments' } },
    {
      method: 'POST', path: '/api/site-chat/messages', handler: sendMessage, needs: 'signed-in', ids: { departmentId: 'departments' },
      fields: { siteId: { kind: 'id', required: true }, content: { kind: 'note', max: 4000, required: true }, departmentId: 'id', toUserId: 'id' },
    },
    { method: 'DELETE', path: '/api/site-chat/messages/:id', handler: deleteMessage, needs: 'signed-in', fields: {} },
    { method: 'GET', path: '/api/site-chat/departments', handler: listDepartments, needs: 'signed-in' },
    { method: 'GET', path: '/api/site-chat/staff', handler: listStaff, needs: 'signed-in' },
  ],
};
