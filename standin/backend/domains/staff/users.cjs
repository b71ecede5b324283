'use strict';
// This computer's staff accounts as other screens list them (a doctor to assign): names, roles
// and sites only, never a password hash or an authenticator secret.

const { BUILT_IN_ROLES } = require('../../permissions.cjs');
const { inScope } = require('../../site-access.cjs');

async function listUsers(ctx) {
  const q = ctx.url.searchParams;
  const role = q.get('role') ?? '';
  const siteId = q.get('siteId') ?? '';
  if (role && !BUILT_IN_ROLES.includes(role)) return { status: 200, body: { data: [] } };
  const rows = ctx.app.local.db.prepare('SELECT id, full_name, role, site_ids, is_active FROM users WHERE is_active = 1 ORDER BY full_name').all();
  const data = rows
    .map((r) => ({ id: r.id, fullName: r.full_name, role: r.role, siteIds: JSON.parse(r.site_ids) }))
    .filter((u) => (!role || u.role === role) && (!siteId || u.siteIds.includes(siteId)))
    .filter((u) => u.siteIds.length === 0 || u.siteIds.some((s) => inScope(ctx.sites, s)));
  return { status: 200, body: { data } };
}

module.exports = { listUsers };
