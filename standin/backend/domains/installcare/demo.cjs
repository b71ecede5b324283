'use strict';
// The demo computer is linked to the central system (by the administrator's online sign-in) and
// has three records waiting to be sent, one conflict on a patient both sides changed, two
// booking requests patients made online, and a short log. Outgoing mail is not configured. It
// names the billing demo's patients and visits by their fixed ids (their seeders run later).

const DAY = 86_400_000;

function seedDemo({ store, at, accounts, sites: { main } }) {
  const nowMs = Date.parse(at);
  const ago = (minutes) => new Date(nowMs - minutes * 60_000).toISOString();
  let added = 0;
  const put = (collection, record) => {
    if (store.get(collection, '', record.id)) return;
    store.insert(collection, '', { createdAt: record.createdAt ?? at, updatedAt: at, ...record });
    added += 1;
  };
  const email = accounts.ORG_ADMIN?.email ?? null;
  put('sync-state', { id: 'this-computer', linked: true, email, linkedAt: ago(3 * 24 * 60), lastSyncAt: ago(2 * 60), lastError: null });
  for (const [entity, entityId, minutes] of [['patients', 'bill-p001', 50], ['patients', 'bill-p002', 40], ['visits', 'bill-v001', 30]]) {
    put('sync-queue', { id: `${entity}:${entityId}`, entity, entityId, siteId: main.id, status: 'PENDING', attempts: 0, lastError: null, createdAt: ago(minutes) });
  }
  put('sync-conflicts', {
    id: 'demo-sync-conflict-1', entity: 'patients', entityId: 'bill-p003', siteId: main.id, status: 'OPEN', createdAt: ago(2 * 60),
    local: { firstName: 'Sarah', lastName: 'Namono', phone: '+256700111222' },
    remote: { firstName: 'Sarah', lastName: 'Namono Okello', phone: '+256772333444' },
  });
  const day = (n) => new Date(nowMs + n * DAY).toISOString().slice(0, 10);
  put('sync-bookings', { id: 'cloud-appt-1001', cloudAppointmentId: 'cloud-appt-1001', status: 'NEW', createdAt: ago(3 * 60),
    payload: { patientName: 'Grace Atim', scheduledFor: `${day(1)} 09:30`, reason: 'Antenatal check' } });
  put('sync-bookings', { id: 'cloud-appt-1002', cloudAppointmentId: 'cloud-appt-1002', status: 'NEW', createdAt: ago(2 * 60 + 30),
    payload: { patientName: 'Joseph Mugisha', scheduledFor: `${day(2)} 14:00`, reason: 'Follow-up on blood pressure' } });
  put('sync-log', { id: 'demo-sync-log-1', direction: 'PUSH', outcome: 'OK', at: ago(2 * 60), detail: '5 sent, 1 conflict(s), 0 failed', createdAt: ago(2 * 60) });
  put('sync-log', { id: 'demo-sync-log-2', direction: 'PULL', outcome: 'OK', at: ago(2 * 60), detail: '2 new booking request(s)', createdAt: ago(2 * 60 - 1) });
  put('sync-log', { id: 'demo-sync-log-3', direction: 'PUSH', outcome: 'FAILED', at: ago(26 * 60), detail: '0 sent, 0 conflict(s), 2 failed', createdAt: ago(26 * 60) });
  return added ? [`installation care: a linked computer with 3 records waiting, 1 conflict and 2 booking requests (${added} records)`] : [];
}

module.exports = { seedDemo };
