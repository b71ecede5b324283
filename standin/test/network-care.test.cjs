'use strict';
// The network's care routes on the seeded demo: care continuity (queues, transfers by kind, a
// different doctor, cancel, the acceptance policy), consent and access (summary, lists with their
// filters, a grant's detail, wording versions), care responsibility (buckets, the paged list,
// handover and its cancellation, coordination handed to another doctor) and the AI advisory
// report; each write shows in the command centre's activity.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'demo password for the network care';

test('the network care routes on the demo organisation', async (t) => {
  const { as } = await startDemoWorld(t, { password: PASSWORD, who: ['org.admin', 'site.admin'] });
  const admin = as('org.admin');
  const get = async (path, who = admin) => {
    const res = await who('GET', path);
    assert.equal(res.status, 200, `${path}: ${JSON.stringify(res.body)}`);
    return res.body;
  };
  const send = async (method, path, body, status = 200, who = admin) => {
    const res = await who(method, path, { body });
    assert.equal(res.status, status, `${method} ${path}: ${JSON.stringify(res.body)}`);
    return res.body;
  };
  const activity = async () => (await get('/api/network/command/activity?limit=5')).rows.map((r) => r.label);

  await t.test('continuity: seven queues, a transfer per kind, a different doctor, cancel and the policy', async () => {
    const first = await get('/api/network/care-continuity');
    assert.deepEqual(Object.keys(first.sections), ['UNAVAILABLE_FOLLOW_UPS', 'UNASSIGNED_REVIEWS', 'PREFERRED_UNAVAILABLE', 'AWAITING_PATIENT',
      'AWAITING_DOCTOR', 'DECLINED', 'COMPLETED']);
    // The organisation-wide administrator sees both sites: one follow-up waits at the other.
    assert.deepEqual(first.counts, { UNAVAILABLE_FOLLOW_UPS: 4, UNASSIGNED_REVIEWS: 1, PREFERRED_UNAVAILABLE: 1, AWAITING_PATIENT: 1, AWAITING_DOCTOR: 1,
      DECLINED: 1, COMPLETED: 1 });
    assert.deepEqual(first.policy, { practitionerTransferAcceptanceRequired: false });
    const item = first.sections.UNAVAILABLE_FOLLOW_UPS.find((r) => r.id === 'demo-nci-1');
    assert.deepEqual([item.kind, item.practitionerId, item.practitionerName, 'to' in item], ['FOLLOW_UP', 'demo-np-8', 'Dr. Henry Otim', false]);
    const waiting = first.sections.AWAITING_PATIENT[0];
    assert.deepEqual([waiting.from.name, waiting.to.name, waiting.practitionerId], ['Dr. Henry Otim', 'Dr. Mary Achieng', 'demo-np-2']);
    const code = item.patientCode;
    assert.deepEqual((await get(`/api/network/care-continuity?q=${encodeURIComponent(code.toLowerCase())}`)).counts.UNAVAILABLE_FOLLOW_UPS, 1);

    const doctors = await get('/api/network/care-continuity/doctors');
    assert.ok(Array.isArray(doctors));
    assert.deepEqual(doctors.map((d) => d.id), ['demo-np-1', 'demo-np-2', 'demo-np-3']);

    const post = (body, status) => send('POST', '/api/network/care-transfers', { reason: 'Arranged by the clinic', ...body }, status);
    const base = { patientId: 'demo-patient-1', toPractitionerId: 'demo-np-2', fromPractitionerId: 'demo-np-8' };
    // The body names the work by its kind; a wrong pairing is refused naming the field.
    for (const [body, field] of [
      [{ ...base, transferType: 'RESULT_REVIEW_TRANSFER', followUpId: 'demo-nci-1' }, 'transferType'],
      [{ ...base, transferType: 'FOLLOW_UP_TRANSFER', resultId: 'demo-nci-1' }, 'resultId'],
      [{ ...base, transferType: 'FOLLOW_UP_TRANSFER', followUpId: 'demo-nci-1', toPractitionerId: 'demo-np-8' }, 'toPractitionerId'],
      [{ ...base, transferType: 'FOLLOW_UP_TRANSFER', followUpId: 'demo-nci-1', toPractitionerId: 'demo-np-9' }, 'toPractitionerId'],
      [{ ...base, patientId: 'demo-patient-2', transferType: 'FOLLOW_UP_TRANSFER', followUpId: 'demo-nci-1' }, 'followUpId'],
    ]) assert.equal((await post(body, 400)).field, field, JSON.stringify(body));
    const made = await post({ ...base, transferType: 'FOLLOW_UP_TRANSFER', followUpId: 'demo-nci-1' }, 201);
    assert.deepEqual([made.status, made.to.name], ['AWAITING_PATIENT_CONFIRMATION', 'Dr. Mary Achieng']);
    assert.equal((await post({ ...base, transferType: 'FOLLOW_UP_TRANSFER', followUpId: 'demo-nci-1' }, 409)).code, 'ALREADY_REQUESTED');
    await post({ patientId: 'demo-patient-4', toPractitionerId: 'demo-np-3', fromPractitionerId: 'demo-np-8', transferType: 'RESULT_REVIEW_TRANSFER', resultId: 'demo-nci-3' }, 201);

    // With the policy on, a new transfer first waits for the doctor.
    await send('PUT', '/api/network/care-continuity/policy', { practitionerTransferAcceptanceRequired: true });
    const preferred = await post({ patientId: 'demo-patient-5', toPractitionerId: 'demo-np-1', fromPractitionerId: 'demo-np-9', transferType: 'PRACTITIONER_UNAVAILABLE' }, 201);
    assert.equal(preferred.status, 'AWAITING_PRACTITIONER_ACCEPTANCE');
    const mid = await get('/api/network/care-continuity');
    assert.deepEqual([mid.counts.UNAVAILABLE_FOLLOW_UPS, mid.counts.UNASSIGNED_REVIEWS, mid.counts.PREFERRED_UNAVAILABLE, mid.counts.AWAITING_PATIENT,
      mid.counts.AWAITING_DOCTOR, mid.policy.practitionerTransferAcceptanceRequired], [3, 0, 0, 3, 2, true]);

    // A different doctor replaces the waiting transfer; cancelling puts the follow-up back.
    assert.equal((await send('POST', `/api/network/care-transfers/${made.id}/reassign`, { toPractitionerId: 'demo-np-2' }, 400)).field, 'toPractitionerId');
    const moved = await send('POST', `/api/network/care-transfers/${made.id}/reassign`, { toPractitionerId: 'demo-np-3' }, 201);
    assert.deepEqual([moved.status, moved.to.name], ['AWAITING_PRACTITIONER_ACCEPTANCE', 'Dr. Aisha Nankya']);
    await send('POST', `/api/network/care-transfers/${made.id}/cancel`, {}, 409);
    await send('POST', `/api/network/care-transfers/${moved.id}/cancel`, {});
    await send('POST', '/api/network/care-transfers/demo-nct-care-3/cancel', {}, 409);
    const end = await get('/api/network/care-continuity');
    assert.ok(end.sections.UNAVAILABLE_FOLLOW_UPS.some((r) => r.id === 'demo-nci-1'));
    assert.equal((await send('PUT', '/api/network/care-continuity/policy', {}, 400)).field, 'practitionerTransferAcceptanceRequired');
    await send('PUT', '/api/network/care-continuity/policy', { practitionerTransferAcceptanceRequired: false }, 403, as('site.admin'));
    assert.ok((await activity()).includes('Care transfer cancelled'));
  });

  await t.test('consent: summary, the four lists with their filters, a grant\'s detail and wording versions', async () => {
    assert.deepEqual(await get('/api/network/consent-summary'), {
      grants: { ACTIVE: 2, REVOKED: 1, EXPIRED: 1 }, consents: { PENDING: 2, GRANTED: 2, DECLINED: 1, REVOKED: 1 }, deniedLast7Days: 3,
    });
    const grants = await get('/api/network/access-grants');
    assert.equal(grants.length, 4);
    assert.deepEqual((await get('/api/network/access-grants?status=REVOKED')).map((g) => g.id), ['demo-nag-3']);
    assert.deepEqual((await get('/api/network/access-grants?q=imaging')).map((g) => g.id), ['demo-nag-4']);
    const detail = await get('/api/network/access-grants/demo-nag-1');
    assert.deepEqual([detail.consent.version, detail.scopes[0], detail.events.length], [2, 'PATIENT_DEMOGRAPHICS_MINIMUM', 3]);
    assert.equal((await admin('GET', '/api/network/access-grants/no-such')).status, 404);
    assert.equal((await get('/api/network/consents')).length, 6);
    const refused = await get('/api/network/access-history?outcome=DENIED');
    assert.equal(refused.length, 4);
    assert.ok(refused.every((e) => e.outcome === 'DENIED' && e.reasonCodes.length > 0));
    assert.equal((await admin('GET', '/api/network/access-history?outcome=REFUSED')).status, 400);

    const publish = (body, status) => send('POST', '/api/network/consent-templates', body, status);
    assert.equal((await publish({ consentType: 'PRACTITIONER_ACCESS', title: 'T', summary: ' ', body: 'B' }, 400)).field, 'summary');
    assert.equal((await publish({ consentType: 'OTHER', title: 'T', summary: 'S', body: 'B' }, 400)).field, 'consentType');
    const v3 = await publish({ consentType: 'PRACTITIONER_ACCESS', title: 'Sharing your record', summary: 'Short.', body: 'Full wording.' }, 201);
    assert.deepEqual([v3.version, v3.active, v3.usedCount], [3, true, 0]);
    assert.equal((await publish({ consentType: 'TELEMEDICINE', title: 'Video visits', summary: 'Short.', body: 'Full.' }, 201)).version, 1);
    const off = await send('PATCH', '/api/network/consent-templates/demo-nctp-2', { active: false });
    assert.equal(off.active, false);
    assert.equal((await send('PATCH', '/api/network/consent-templates/demo-nctp-2', {}, 400)).field, 'active');
    const list = await get('/api/network/consent-templates');
    assert.deepEqual(list.filter((v) => v.consentType === 'PRACTITIONER_ACCESS').map((v) => [v.version, v.active, v.usedCount]), [[3, true, 0], [2, false, 4], [1, false, 2]]);
  });

  await t.test('responsibility: buckets, a paged and filtered list, handover and its cancellation, coordination reassigned', async () => {
    const sum = await get('/api/network/responsibility/summary');
    for (const bucket of ['ACTIVE', 'PENDING_ACCEPTANCE', 'HANDOVER_PENDING', 'REASSIGNMENT_REQUIRED', 'OVERDUE', 'UNASSIGNED', 'COMPLETED_TODAY']) {
      assert.ok(sum.counts[bucket] >= 1, bucket);
    }
    assert.deepEqual([sum.staleHandovers, sum.actionRequired], [1, 1]);
    const page = await get('/api/network/responsibility?page=1&limit=25');
    assert.equal(page.total, 8);
    assert.deepEqual((await get('/api/network/responsibility?page=2&limit=5')).rows.length, 3);
    assert.deepEqual((await get('/api/network/responsibility?page=1&limit=25&bucket=OVERDUE')).rows.map((r) => r.id), ['demo-nrs-6', 'demo-nrs-2']);
    assert.deepEqual((await get('/api/network/responsibility?page=1&limit=25&type=REFERRAL_COORDINATION&q=NW-REF+7740'.replace('+', '-'))).rows.map((r) => r.id), ['demo-nrs-3']);
    assert.deepEqual((await get('/api/network/responsibility?page=1&limit=25&q=mary+achieng')).total, 3);
    assert.equal((await admin('GET', '/api/network/responsibility?bucket=LATE')).status, 400);

    const handover = (id, body, status) => send('POST', `/api/network/responsibility/${id}/handover`, body, status);
    assert.equal((await handover('demo-nrs-1', { toPractitionerId: 'demo-np-2', reason: 'Leave' }, 400)).field, 'toPractitionerId', 'the holder');
    assert.equal((await handover('demo-nrs-1', { toPractitionerId: 'demo-np-3', reason: '  ' }, 400)).field, 'reason');
    await handover('demo-nrs-4', { toPractitionerId: 'demo-np-3', reason: 'Leave' }, 409);
    await handover('demo-nrs-5', { toPractitionerId: 'demo-np-1', reason: 'Leave' }, 409);
    const pending = await handover('demo-nrs-1', { toPractitionerId: 'demo-np-3', reason: 'Dr. Achieng is away next week.' });
    assert.deepEqual([pending.status, pending.handoverTo.name, pending.events.at(-1).label], ['TRANSFER_PENDING', 'Dr. Aisha Nankya', 'Handover requested']);
    const back = await send('POST', '/api/network/responsibility/demo-nrs-1/cancel-handover', {});
    assert.deepEqual([back.status, back.handoverTo], ['ACTIVE', null]);
    await send('POST', '/api/network/responsibility/demo-nrs-1/cancel-handover', {}, 409);

    const coordination = await get('/api/network/responsibility/demo-nrs-3');
    assert.deepEqual([coordination.canReassign, coordination.referredBy.name, coordination.holder.name], [true, 'Dr. Aisha Nankya', 'Dr. Mary Achieng']);
    assert.equal((await get('/api/network/responsibility/demo-nrs-3', as('site.admin'))).canReassign, false);
    const { items } = await get('/api/network/responsibility/demo-nrs-3/coordination-candidates');
    assert.deepEqual(items.map((d) => d.id), ['demo-np-1']);
    await send('POST', '/api/network/responsibility/demo-nrs-3/reassign-coordination', { toPractitionerId: 'demo-np-1', reason: 'Cover' }, 403, as('site.admin'));
    const { id } = await send('POST', '/api/network/responsibility/demo-nrs-3/reassign-coordination', { toPractitionerId: 'demo-np-1', reason: 'Cover' });
    const fresh = await get(`/api/network/responsibility/${encodeURIComponent(id)}`);
    assert.deepEqual([fresh.status, fresh.holder.name, fresh.events.at(-1).label], ['ACTIVE', 'Dr. Joseph Kato', 'Coordination reassigned']);
    assert.equal((await get('/api/network/responsibility/demo-nrs-3')).status, 'REASSIGNED');
    assert.ok((await activity()).includes('Coordination reassigned to Dr. Joseph Kato'));
  });

  await t.test('the AI advisory report: aggregate counts of the last 30 days', async () => {
    const report = await get('/api/network/ai/operations');
    assert.deepEqual([report.configured, report.promptVersion, report.requests, report.succeeded, report.failed, report.unavailable],
      [true, 'advisory-3.2', 12, 9, 2, 1]);
    assert.equal(report.successRate, 75);
    assert.equal(report.byProvider.reduce((s, p) => s + p.requests, 0), 12);
    assert.deepEqual(Object.keys(report.feedback).sort(), ['HELPFUL', 'NOT_HELPFUL', 'PARTLY_HELPFUL']);
  });
});
