'use strict';
// What other areas may ask of audit: supervisor verification tokens, the audit trail's entries of
// their named actions, the incidents a site reported in a period, and one line of the audit events
// for an administrator's action (a staff account deleted).

const { consumeToken, recordSupervised } = require('./supervisor.cjs');
const { record, recordedNamed, recordWrite, ipOf } = require('./trail.cjs');
const { incidentsReported } = require('./incidents.cjs');
const { newId, now } = require('../../store.cjs');

// One line of the audit events: who did `action` to `subjectId`, and why.
function recordEvent(store, { action, session, subjectId, reason = null, details = {} }) {
  const at = now();
  store.insert('audit-events', '', {
    id: newId(), action, userId: session.user.id, userName: session.user.fullName ?? null, subjectId, reason, ...details,
    createdAt: at, updatedAt: at,
  });
}

module.exports = { consumeToken, recordSupervised, record, recordedNamed, recordWrite, ipOf, incidentsReported, recordEvent };

// Whether the user has recorded activity in the audit trail (an account with history is kept,
// deactivated, rather than deleted), and whether an organisation's sites have any (a hospital
// with history is never deleted).
module.exports.hasActivity = (store, userId) => Boolean(
  store.db.prepare('SELECT 1 FROM audit_log WHERE user_id = ? LIMIT 1').get(String(userId)));
module.exports.hasSiteActivity = (store, siteIds) => siteIds.length > 0 && Boolean(store.db.prepare(
  `SELECT 1 FROM audit_log WHERE site_id IN (${siteIds.map(() => '?').join(', ')}) LIMIT 1`).get(...siteIds.map(String)));

// The online pages' gate: the online service reachable and the user's online session open (else
// REVIEW_LOCKED, and the page asks for the online password again).
module.exports.requireOnlineSession = require('./review.cjs').requireSession;
