'use strict';
// Staff chat, calls and telemedicine against the demo organisation: conversations by site,
// department and colleague, oldest first, deleted only by their author; a call's signalling from
// offer to hang-up with each side's moves and candidates, missed once it has rung too long; the
// telemedicine sessions behind their payment gate with the administrators' override, and the
// consultation note saved and finalized once. Each write refuses a user without it, writing nothing.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld, withRecords } = require('../testkit/world.cjs');

const PASSWORD = 'demo chat password';

test('staff chat, calls and telemedicine on the demo organisation', async (t) => {
  const { sending, dataDir } = await startDemoWorld(t, {
    password: PASSWORD, who: ['nurse', 'ward.nurse', 'consultant', 'org.admin', 'clinic.nurse', 'lab.technician'],
  });
  const nurse = sending('nurse');
  const wardNurse = sending('ward.nurse');
  const consultant = sending('consultant');
  const admin = sending('org.admin');
  const clinicNurse = sending('clinic.nurse');
  const lab = sending('lab.technician');
  const ok = (res, status = 200) => {
    assert.equal(res.status, status, JSON.stringify(res.body));
    return res.body;
  };
  const sites = ok(await admin('GET', '/api/sites'));
  const main = (sites.data ?? sites).find((s) => s.id === 'demo-site-main')?.id ?? (sites.data ?? sites)[0].id;
  const staff = ok(await nurse('GET', `/api/site-chat/staff?siteId=${main}`));
  const idOf = (name) => staff.find((s) => s.full_name === name).id;
  const nurseId = idOf('Demo Nurse');
  const wardNurseId = idOf('Demo Ward Nurse');
  const consultantId = idOf('Demo Consultant');

  await t.test('conversations: site, department and direct, oldest first, each kept apart', async () => {
    const site = ok(await nurse('GET', `/api/site-chat/messages?siteId=${main}`));
    assert.ok(site.length >= 5);
    assert.deepEqual(Object.keys(site[0]).filter((k) => k.startsWith('from_')).sort(), ['from_user_id', 'from_user_name', 'from_user_role']);
    assert.ok(site.every((m, i) => i === 0 || site[i - 1].created_at <= m.created_at), 'oldest first');

    const departments = ok(await nurse('GET', `/api/site-chat/departments?siteId=${main}`));
    const opd = departments.find((d) => d.name === 'General OPD');
    assert.deepEqual(Object.keys(opd).sort(), ['code', 'id', 'name']);
    const sent = ok(await nurse('POST', '/api/site-chat/messages', { siteId: main, departmentId: opd.id, content: '  Room 2 is free  ' }), 201);
    assert.deepEqual([sent.content, sent.from_user_id, sent.from_user_name, sent.from_user_role], ['Room 2 is free', nurseId, 'Demo Nurse', 'NURSE']);
    const opdList = ok(await consultant('GET', `/api/site-chat/messages?siteId=${main}&departmentId=${opd.id}`));
    assert.equal(opdList[opdList.length - 1].id, sent.id);
    assert.ok(!ok(await consultant('GET', `/api/site-chat/messages?siteId=${main}`)).some((m) => m.id === sent.id), 'not in the site channel');

    const dm = ok(await nurse('POST', '/api/site-chat/messages', { siteId: main, toUserId: wardNurseId, content: 'Swap shifts on Friday?' }), 201);
    for (const [who, other] of [[nurse, wardNurseId], [wardNurse, nurseId]]) {
      const list = ok(await who('GET', `/api/site-chat/messages?siteId=${main}&dmWith=${other}`));
      assert.deepEqual(list.map((m) => m.id), [dm.id], 'seen both ways');
    }
    assert.deepEqual(ok(await consultant('GET', `/api/site-chat/messages?siteId=${main}&dmWith=${nurseId}`)).map((m) => m.id)
      .filter((id) => id === dm.id), [], 'a third colleague does not see it');

    const refused = [
      [{ siteId: main, content: '   ' }, 400, 'content'],
      [{ siteId: main, departmentId: opd.id, toUserId: wardNurseId, content: 'both' }, 400, 'toUserId'],
      [{ siteId: main, toUserId: nurseId, content: 'to myself' }, 400, 'toUserId'],
      [{ siteId: main, departmentId: 'no-such-department', content: 'x' }, 400, 'departmentId'],
      [{ content: 'no site', siteId: '' }, 400, 'siteId'],
    ];
    const before = ok(await nurse('GET', `/api/site-chat/messages?siteId=${main}`)).length;
    for (const [body, status, field] of refused) {
      const res = await nurse('POST', '/api/site-chat/messages', body);
      assert.deepEqual([res.status, res.body.field], [status, field], JSON.stringify(body));
    }
    assert.equal(ok(await nurse('GET', `/api/site-chat/messages?siteId=${main}`)).length, before);
    // The clinic nurse works at the other site only.
    assert.equal((await clinicNurse('GET', `/api/site-chat/messages?siteId=${main}`)).status, 403);
    assert.equal((await clinicNurse('POST', '/api/site-chat/messages', { siteId: main, content: 'hello' })).status, 403);
  });

  await t.test('a message is deleted by its author only', async () => {
    const mine = ok(await nurse('POST', '/api/site-chat/messages', { siteId: main, content: 'Delete me' }), 201);
    assert.equal((await consultant('DELETE', `/api/site-chat/messages/${mine.id}`)).status, 403);
    assert.ok(ok(await nurse('GET', `/api/site-chat/messages?siteId=${main}`)).some((m) => m.id === mine.id));
    ok(await nurse('DELETE', `/api/site-chat/messages/${mine.id}`));
    assert.ok(!ok(await nurse('GET', `/api/site-chat/messages?siteId=${main}`)).some((m) => m.id === mine.id));
    assert.equal((await nurse('DELETE', `/api/site-chat/messages/${mine.id}`)).status, 404);
  });

  await t.test('staff of the site with their department, never a secret', async () => {
    assert.ok(staff.every((s) => Object.keys(s).sort().join() === 'department,full_name,id,role'));
    assert.ok(!staff.some((s) => s.full_name === 'Demo Clinic Nurse'), 'the other site\'s nurse is not listed');
    assert.equal(staff.find((s) => s.id === nurseId).department, 'General OPD');
  });

  await t.test('a call: ringing, answered, candidates each way, hung up, in both histories', async () => {
    const offer = JSON.stringify({ type: 'offer', sdp: 'v=0 offer' });
    const call = ok(await consultant('POST', '/api/site-chat/calls', { calleeId: nurseId, offer }), 201);
    assert.equal(ok(await lab('GET', '/api/site-chat/calls/incoming')).id, undefined, 'no call for someone else');
    const incoming = ok(await nurse('GET', '/api/site-chat/calls/incoming'));
    assert.deepEqual([incoming.id, incoming.caller_name, incoming.offer], [call.id, 'Demo Consultant', offer]);

    const candidate = (n) => ({ candidate: `candidate:${n} 1 udp 1 127.0.0.1 5000${n} typ host`, sdpMid: '0', sdpMLineIndex: 0 });
    ok(await consultant('PATCH', `/api/site-chat/calls/${call.id}`, { iceCandidate: candidate(1), isCaller: true }));
    const refused = [
      [nurse, { status: 'ended', answer: 'x' }, 400, 'answer'],
      [nurse, { status: 'active' }, 400, 'answer'],
      [consultant, { status: 'active', answer: 'mine' }, 409, 'status'],
      [nurse, { iceCandidate: { candidate: 5 }, isCaller: false }, 400, 'iceCandidate'],
      [nurse, { iceCandidate: candidate(9), isCaller: true }, 403, undefined],
      [lab, { status: 'ended' }, 403, undefined],
    ];
    for (const [who, body, status, field] of refused) {
      const res = await who('PATCH', `/api/site-chat/calls/${call.id}`, body);
      assert.deepEqual([res.status, res.body.field], [status, field], JSON.stringify(body));
    }
    assert.equal((await lab('GET', `/api/site-chat/calls/${call.id}/signal`)).status, 403);

    const answer = JSON.stringify({ type: 'answer', sdp: 'v=0 answer' });
    ok(await nurse('PATCH', `/api/site-chat/calls/${call.id}`, { status: 'active', answer }));
    ok(await nurse('PATCH', `/api/site-chat/calls/${call.id}`, { iceCandidate: { candidate: 'candidate:2', sdpMid: null, sdpMLineIndex: 0 }, isCaller: false }));
    assert.deepEqual(ok(await nurse('GET', '/api/site-chat/calls/incoming')), {}, 'answered: no longer offered');
    const seen = ok(await consultant('GET', `/api/site-chat/calls/${call.id}/signal`));
    assert.deepEqual([seen.status, seen.answer, seen.caller_ice, seen.callee_ice],
      ['active', answer, [candidate(1)], [{ candidate: 'candidate:2', sdpMid: null, sdpMLineIndex: 0 }]]);

    ok(await consultant('PATCH', `/api/site-chat/calls/${call.id}`, { status: 'ended' }));
    assert.equal(ok(await nurse('GET', `/api/site-chat/calls/${call.id}/signal`)).status, 'ended');
    assert.equal((await nurse('PATCH', `/api/site-chat/calls/${call.id}`, { status: 'ended' })).status, 409, 'ended once');
    for (const who of [consultant, nurse]) {
      const entry = ok(await who('GET', '/api/site-chat/calls/history')).find((c) => c.id === call.id);
      assert.deepEqual([entry.caller_name, entry.callee_name, entry.status, entry.caller_id], ['Demo Consultant', 'Demo Nurse', 'ended', consultantId]);
    }
    ok(await nurse('DELETE', `/api/site-chat/calls/${call.id}`));
    assert.ok(!ok(await nurse('GET', '/api/site-chat/calls/history')).some((c) => c.id === call.id), 'gone from her history');
    assert.ok(ok(await consultant('GET', '/api/site-chat/calls/history')).some((c) => c.id === call.id), 'kept in his');
    assert.equal((await lab('DELETE', `/api/site-chat/calls/${call.id}`)).status, 403);
  });

  await t.test('declined, and missed once it has rung too long', async () => {
    const offer = JSON.stringify({ type: 'offer', sdp: 'v=0' });
    const declined = ok(await consultant('POST', '/api/site-chat/calls', { calleeId: wardNurseId, offer }), 201);
    ok(await wardNurse('PATCH', `/api/site-chat/calls/${declined.id}`, { status: 'declined' }));
    assert.equal(ok(await consultant('GET', `/api/site-chat/calls/${declined.id}/signal`)).status, 'declined');

    const older = ok(await consultant('POST', '/api/site-chat/calls', { calleeId: wardNurseId, offer }), 201);
    const newer = ok(await lab('POST', '/api/site-chat/calls', { calleeId: wardNurseId, offer }), 201);
    assert.equal(ok(await wardNurse('GET', '/api/site-chat/calls/incoming')).id, newer.id, 'the newest ringing call');
    withRecords(dataDir, (store) => {
      const call = store.get('chat-calls', '', newer.id);
      store.update('chat-calls', '', { ...call, created_at: new Date(Date.now() - 31_000).toISOString() });
    });
    assert.equal(ok(await wardNurse('GET', '/api/site-chat/calls/incoming')).id, older.id, 'the missed one is no longer offered');
    assert.equal(ok(await lab('GET', `/api/site-chat/calls/${newer.id}/signal`)).status, 'missed');
    assert.equal((await wardNurse('PATCH', `/api/site-chat/calls/${newer.id}`, { status: 'active', answer: 'late' })).status, 409);
    assert.equal(ok(await lab('GET', '/api/site-chat/calls/history')).find((c) => c.id === newer.id).status, 'missed');

    for (const [body, field] of [[{ calleeId: consultantId, offer: '' }, 'offer'], [{ calleeId: consultantId.replace(/./, 'x'), offer }, 'calleeId']]) {
      const res = await consultant('POST', '/api/site-chat/calls', body);
      assert.deepEqual([res.status, res.body.field], [400, field]);
    }
  });

  await t.test('telemedicine: the list with payment, the gate, the override, join, end and the note', async () => {
    const list = ok(await consultant('GET', `/api/telemed/appointments?siteId=${main}`));
    assert.ok(list.every((a) => ['VIDEO', 'AUDIO', 'CHAT'].includes(a.appointmentType) && a.siteId === main));
    const unpaid = list.find((a) => a.paymentStatus === 'REQUIRED');
    const paid = list.find((a) => a.paymentStatus === 'PAID');
    assert.ok(unpaid && paid && paid.patientName);
    assert.deepEqual(ok(await consultant('GET', `/api/telemed/appointment-payment/${unpaid.id}`)), { status: 'REQUIRED', requiredAmount: 30000, currency: 'UGX' });
    for (const path of ['sessions', 'encounter-summary']) assert.equal((await consultant('GET', `/api/telemed/${path}/${paid.id}`)).status, 404);

    assert.equal((await nurse('GET', `/api/telemed/appointments?siteId=${main}`)).status, 403, 'no telemedicine grant');
    assert.equal((await nurse('POST', '/api/telemed/sessions', { appointmentId: paid.id })).status, 403);
    const gate = await consultant('POST', '/api/telemed/sessions', { appointmentId: unpaid.id });
    assert.deepEqual([gate.status, gate.body.code], [409, 'PAYMENT_REQUIRED']);
    assert.equal((await consultant('POST', `/api/telemed/${unpaid.id}/override-start`, {})).status, 403, 'only administrators override');
    assert.equal((await consultant('GET', `/api/telemed/sessions/${unpaid.id}`)).status, 404, 'nothing written');
    const overridden = ok(await admin('POST', `/api/telemed/${unpaid.id}/override-start`, {}), 201);
    assert.deepEqual([overridden.override, overridden.status], [true, 'WAITING']);
    assert.equal(ok(await consultant('GET', `/api/telemed/sessions/${unpaid.id}`)).id, overridden.id);

    const session = ok(await consultant('POST', '/api/telemed/sessions', { appointmentId: paid.id }), 201);
    assert.equal((await consultant('POST', '/api/telemed/sessions', { appointmentId: paid.id })).status, 409, 'one open session');
    const joined = ok(await consultant('GET', `/api/telemed/sessions/${paid.id}/join`));
    assert.deepEqual([joined.joinUrl, joined.session.status, joined.session.id], ['', 'LIVE', session.id]);
    assert.equal((await nurse('POST', `/api/telemed/sessions/${session.id}/end`, {})).status, 403);
    const ended = ok(await consultant('POST', `/api/telemed/sessions/${session.id}/end`, {}));
    assert.ok(ended.status === 'ENDED' && ended.endedAt);
    assert.equal((await consultant('POST', `/api/telemed/sessions/${session.id}/end`, {})).status, 409);
    assert.equal((await consultant('GET', `/api/telemed/sessions/${paid.id}/join`)).status, 409);

    const draft = ok(await consultant('POST', '/api/telemed/encounter-summary', {
      appointmentId: paid.id, chiefComplaint: 'Cough', assessment: '', plan: 'Rest', prescriptions: '', followUpNotes: '',
    }), 201);
    assert.equal((await nurse('POST', '/api/telemed/encounter-summary', { appointmentId: paid.id, plan: 'x' })).status, 403);
    const saved = ok(await consultant('POST', '/api/telemed/encounter-summary', { appointmentId: paid.id, plan: 'Rest and fluids' }));
    assert.deepEqual([saved.id, saved.chiefComplaint, saved.plan, saved.finalized], [draft.id, 'Cough', 'Rest and fluids', false]);
    assert.equal((await nurse('POST', `/api/telemed/encounter-summary/${draft.id}/finalize`, {})).status, 403);
    const final = ok(await consultant('POST', `/api/telemed/encounter-summary/${draft.id}/finalize`, {}));
    assert.equal(final.finalized, true);
    assert.equal((await consultant('POST', `/api/telemed/encounter-summary/${draft.id}/finalize`, {})).status, 409);
    assert.equal((await consultant('POST', '/api/telemed/encounter-summary', { appointmentId: paid.id, plan: 'late' })).status, 409);
    assert.equal(ok(await consultant('GET', `/api/telemed/encounter-summary/${paid.id}`)).plan, 'Rest and fluids');
    assert.equal((await consultant('GET', '/api/telemed/sessions/demo-appt-main-1')).status, 404, 'an appointment in person');
  });
});
