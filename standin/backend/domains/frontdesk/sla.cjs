'use strict';
// GET /api/app/sla/live?siteId=: the site's running service-level trackers,
// in snake case, their minutes worked out at each request from when they
// started and their target: BREACHED once the target has passed, WARNED in
// its last fifth, else ACTIVE.

const { TRACKER_SITE, runningTrackers } = require('../../migrations.cjs');

const COLLECTION = 'sla-trackers';

// A running tracker's state at `at` (ms): BREACHED once its target has passed, WARNED in its last
// fifth, else ACTIVE; with its minutes.
function liveState(tracker, at) {
  const elapsed = (at - new Date(tracker.startedAt).getTime()) / 60000;
  const target = Number(tracker.targetMinutes) || 0;
  const remaining = target - elapsed;
  const status = remaining <= 0 ? 'BREACHED' : remaining <= target * 0.2 ? 'WARNED' : 'ACTIVE';
  return { status, elapsed, target, remaining };
}

// The trackers still running at `siteId` and at no site, in their order, through the index of
// migration 13.
function runningAt(store, siteId) {
  // One site a read, so that each reaches its trackers in order through the index.
  const read = store.db.prepare(`SELECT seq, data FROM records WHERE ${runningTrackers} AND ${TRACKER_SITE} = ? ORDER BY seq`);
  return [...read.all(String(siteId)), ...(String(siteId) === '' ? [] : read.all(''))]
    .sort((a, b) => a.seq - b.seq).map((row) => JSON.parse(row.data));
}

function live(ctx) {
  const siteId = ctx.url.searchParams.get('siteId');
  const { store } = ctx.app;
  const filters = siteId ? [{ names: ['siteId'], values: [siteId] }] : [];
  const at = Date.now();
  const rows = store.query(COLLECTION, '', { filters })
    .filter((t) => !t.stoppedAt)
    .map((t) => {
      const { status, elapsed, target, remaining } = liveState(t, at);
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

module.exports = { live, liveState, runningAt };
