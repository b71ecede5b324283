'use strict';
// The rules the audit area's records obey: incidents and the held records of the online review.

const { STATUSES: INCIDENT_STATUSES, SEVERITIES, CATEGORIES } = require('./incidents.cjs');
const { STATUSES: HELD_STATUSES, DECISIONS } = require('./review.cjs');

const HISTORY_STATUS = Object.fromEntries(Object.values(DECISIONS).map((d) => [d.history, d.status]));

module.exports = [
  {
    name: 'an incident belongs to a site and has a known category, severity and status',
    check: (records) => records.all('incidents')
      .filter((i) => !i.siteId || !CATEGORIES.includes(i.category) || !SEVERITIES.includes(i.severity) || !INCIDENT_STATUSES.includes(i.status))
      .map((i) => ({ id: i.id, siteId: i.siteId, category: i.category, severity: i.severity, status: i.status })),
  },
  {
    name: "an incident's history moves one step forward at a time and ends at its status",
    check: (records) => records.all('incidents').filter((i) => {
      const steps = i.history ?? [];
      let at = 'OPEN';
      for (const s of steps) {
        if (s.from !== at || INCIDENT_STATUSES.indexOf(s.to) !== INCIDENT_STATUSES.indexOf(at) + 1) return true;
        at = s.to;
      }
      return at !== i.status;
    }).map((i) => ({ id: i.id, status: i.status, history: i.history })),
  },
  {
    name: 'a held record has a known status and a whole version of at least 1',
    check: (records) => records.all('held-records')
      .filter((r) => !HELD_STATUSES.includes(r.status) || !Number.isSafeInteger(r.version) || r.version < 1)
      .map((r) => ({ id: r.id, status: r.status, version: r.version })),
  },
  {
    name: "a decided held record's last desktop decision in its history is its status",
    check: (records) => records.all('held-records').filter((r) => {
      const decisions = (r.history ?? []).filter((h) => HISTORY_STATUS[h.action]);
      const last = decisions.at(-1);
      if (['APPLIED', 'REJECTED'].includes(r.status)) return !last || HISTORY_STATUS[last.action] !== r.status;
      return false;
    }).map((r) => ({ id: r.id, status: r.status })),
  },
];
