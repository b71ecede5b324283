'use strict';
// The rules installation care's records obey: synchronisation's queue, conflicts, booking
// requests, log and sharing, and the one outgoing-mail record with its password sealed.

const { SecretBox } = require('../../secret-box.cjs');

const KINDS = new Set(['patients', 'visits', 'appointments']);
const name = (collection, r) => ({ collection, id: r.id });

module.exports = [
  {
    name: 'a record waiting to be sent is PENDING or FAILED, is of a shared kind, and waits once',
    check: (records) => records.all('sync-queue').filter((q) => !['PENDING', 'FAILED'].includes(q.status)
      || !KINDS.has(q.entity) || q.id !== `${q.entity}:${q.entityId}`).map((q) => name('sync-queue', q)),
  },
  {
    name: 'a conflict is OPEN, or RESOLVED saying which copy was kept, and a record has at most one open',
    check: (records) => {
      const open = new Set();
      return records.all('sync-conflicts').filter((c) => {
        if (!KINDS.has(c.entity)) return true;
        if (c.status === 'RESOLVED') return !['KEEP_LOCAL', 'ACCEPTED_ONLINE'].includes(c.choice);
        if (c.status !== 'OPEN') return true;
        const key = `${c.entity}/${c.entityId}`;
        if (open.has(key)) return true;
        open.add(key);
        return false;
      }).map((c) => name('sync-conflicts', c));
    },
  },
  {
    name: 'a booking request made online is NEW or SEEN, filed under its online id',
    check: (records) => records.all('sync-bookings').filter((b) => !['NEW', 'SEEN'].includes(b.status) || b.id !== b.cloudAppointmentId)
      .map((b) => name('sync-bookings', b)),
  },
  {
    name: 'sensitive details are shared only with shared patients',
    check: (records) => records.all('sync-sharing').filter((s) => !KINDS.has(s.id) || typeof s.enabled !== 'boolean'
      || (s.includeSensitive === true && (s.id !== 'patients' || s.enabled !== true))).map((s) => name('sync-sharing', s)),
  },
  {
    name: 'the outgoing-mail password is kept sealed',
    check: (records) => records.all('smtp-settings').filter((s) => s.password !== null && s.password !== undefined
      && !SecretBox.isSealed(s.password)).map((s) => name('smtp-settings', s)),
  },
];
