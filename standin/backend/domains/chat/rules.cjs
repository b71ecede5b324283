'use strict';
// What the chat's records obey: a message belongs to a site and to exactly one conversation that
// its fields name (the site's channel, a department of that site while it exists, or two
// colleagues; a removed department's channel keeps its history); a call is
// between two different colleagues, keeps to its statuses, carries an answer once answered and
// lists of well-formed candidates; a telemedicine session or note belongs to an appointment, an
// appointment has at most one session still open and one note, an ended session says when and a
// finalized note says when.

const { namesASite, namesA } = require('../../record-links.cjs');
const { dmKey } = require('./messages.cjs');

const CALL_STATUSES = ['ringing', 'active', 'declined', 'ended'];
const SESSION_STATUSES = ['WAITING', 'LIVE', 'ENDED'];

function conversationOf(m) {
  if (m.departmentId) return `dept:${m.departmentId}`;
  if (m.toUserId) return dmKey(m.from_user_id, m.toUserId);
  return 'site';
}

const wellFormed = (c) => c && typeof c.candidate === 'string' && (c.sdpMid === null || typeof c.sdpMid === 'string')
  && (c.sdpMLineIndex === null || Number.isInteger(c.sdpMLineIndex));

const twice = (rows, key) => {
  const seen = new Set();
  return rows.filter((r) => (seen.has(r[key]) ? true : (seen.add(r[key]), false)));
};

module.exports = [
  namesASite(['chat-messages', 'telemed-sessions', 'telemed-summaries'], { required: true }),
  {
    name: 'a chat message has an author and content and is filed under the one conversation its fields name, a department of its own site',
    check(records) {
      const departments = new Map(records.all('departments').map((d) => [d.id, d]));
      return records.all('chat-messages').filter((m) => !m.from_user_id || typeof m.content !== 'string' || m.content.trim() === ''
        || (m.departmentId && m.toUserId) || m.conversation !== conversationOf(m)
        || (m.departmentId && departments.get(m.departmentId) && departments.get(m.departmentId).siteId !== m.siteId))
        .map((m) => ({ 'chat-messages': m.id, conversation: m.conversation, problem: 'conversation or author does not hold' }));
    },
  },
  {
    name: 'a call is between two different colleagues, keeps to ringing, active, declined or ended, has an answer once answered, and its candidates are well formed',
    check(records) {
      return records.all('chat-calls').filter((c) => !c.caller_id || !c.callee_id || c.caller_id === c.callee_id
        || !CALL_STATUSES.includes(c.status) || typeof c.offer !== 'string'
        || ((c.status === 'active' || c.answered_at) && typeof c.answer !== 'string')
        || !Array.isArray(c.caller_ice) || !Array.isArray(c.callee_ice)
        || ![...c.caller_ice, ...c.callee_ice].every(wellFormed))
        .map((c) => ({ 'chat-calls': c.id, status: c.status, problem: 'call record does not hold' }));
    },
  },
  namesA('telemed-sessions', 'appointmentId', 'appointments', { required: true }),
  namesA('telemed-summaries', 'appointmentId', 'appointments', { required: true }),
  {
    name: 'a telemedicine session is WAITING, LIVE or ENDED, an ended one says when, and an appointment has at most one session still open',
    check(records) {
      const sessions = records.all('telemed-sessions');
      const bad = sessions.filter((s) => !SESSION_STATUSES.includes(s.status) || (s.status === 'ENDED') !== Boolean(s.endedAt))
        .map((s) => ({ 'telemed-sessions': s.id, status: s.status, problem: 'status or end time' }));
      return [...bad, ...twice(sessions.filter((s) => s.status !== 'ENDED'), 'appointmentId')
        .map((s) => ({ 'telemed-sessions': s.id, problem: 'a second open session of its appointment' }))];
    },
  },
  {
    name: 'an appointment has at most one consultation note, and a finalized note says when',
    check(records) {
      const notes = records.all('telemed-summaries');
      return [
        ...notes.filter((n) => (n.finalized === true) !== Boolean(n.finalizedAt)).map((n) => ({ 'telemed-summaries': n.id, problem: 'finalized without a time' })),
        ...twice(notes, 'appointmentId').map((n) => ({ 'telemed-summaries': n.id, problem: 'a second note of its appointment' })),
      ];
    },
  },
];
