'use strict';
// GET /api/app/sla/live?siteId=: the site's running service-level trackers,
// in snake case, their minutes worked out at each request from when they
// started and their target: BREACHED once the target has passed, WARNED in
// its last fifth, else ACTIVE.

const COLLECTION = 'sla-trackers';

function live(ctx) {
  const siteId = ctx.url.searchParams.get('siteId');
  const { store } = ctx.app;
  const filters = siteId ? [{ names: ['siteId'], values: [siteId] }] : [];
  const at = Date.now();
  const rows = store.query(COLLECTION, '', { filters })
    .filter((t) => !t.stoppedAt)
    .map((t) => {
      const elapsed = (at - new Date(t.startedAt).getTime()) / 60000;
      const target = Number(t.targetMinutes) || 0;
      const remaining = target - elapsed;
      const status = remaining <= 0 ? 'BREACHED' : remaining <= target * 0.2 ? 'WARNED' : 'ACTIVE';
      return {
        id: t.id,
        department_id: t.departmentId ?? null,
        entity_type: t.entityType,
        entity_id: t.entityId,
        rule_name: t.ruleName ?? null,
        name: t.name ?? null,
        status,
        elapsed_minutes: Math.round(elapsed * 10) / 10,
        target_minutes: target,
        remaining_minutes: Math.round(remaining * 10) / 10,
      };
    });
  return { status: 200, body: rows };
}

module.exports = { live };
