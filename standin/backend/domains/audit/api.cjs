'use strict';
// What other areas may ask of audit: supervisor verification tokens and record corrections, and
// one line of the audit trail for an administrator's action (a staff account deleted).

const { consumeToken, recordSupervised } = require('./supervisor.cjs');
const { newId, now } = require('../../store.cjs');

// One line of the audit trail: who did `action` to `subjectId`, and why.
function recordEvent(store, { action, session, subjectId, reason = null, details = {} }) {
  const at = now();
  store.insert('audit-events', '', {
    id: newId(), action, userId: session.user.id, userName: session.user.fullName ?? null, subjectId, reason, ...details,
    createdAt: at, updatedAt: at,
  });
}

module.exports = { consumeToken, recordSupervised, recordEvent };
