'use strict';
// Shifts: the clock as a state machine (in once, breaks only on duty, out ends it, late past the
// grace), the roster an administrator lays out and a nurse works through on her own page, the
// live board that shows her, handover notes, the alerts for late and absent staff and for a
// department below its coverage rule (acknowledged, then resolved), the coverage figures and the
// attendance report. Other roles are refused the administrators' writes, with nothing written.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, withRecords } = require('../testkit/world.cjs');
const { clockStep, statusOf, expectedTimes } = require('../backend/domains/staff/shifts.cjs');

const MIN = 60_000;
const T0 = Date.parse('2026-03-02T05:00:00.000Z'); // 08:00 on the clinics' clock
const SHIFT = { expectedStartAt: new Date(T0).toISOString(), expectedEndAt: new Date(T0 + 9 * 60 * MIN).toISOString() };

test('the clock: each action from each state', () => {
  const run = (steps) => steps.reduce((att, [action, at]) => clockStep(att, action, SHIFT, T0 + at * MIN), null);
  const refused = (steps, action, at, message) => assert.throws(() => clockStep(run(steps), action, SHIFT, T0 + at * MIN),
    (err) => err.status === 409 && err.message === message, `${action} after ${steps.map((s) => s[0]).join(', ')}`);

  assert.equal(run([['clock-in', 10]]).attendanceStatus, 'ON_TIME', 'within the grace');
  assert.equal(run([['clock-in', 11]]).attendanceStatus, 'LATE');
  const day = run([['clock-in', 0], ['break-start', 120], ['break-end', 150], ['break-start', 300], ['break-end', 320], ['clock-out', 540]]);
  assert.deepEqual([day.breakStartAt, day.breakEndAt, day.breaks.length, day.attendanceStatus],
    [new Date(T0 + 300 * MIN).toISOString(), new Date(T0 + 320 * MIN).toISOString(), 2, 'ON_TIME'], 'the latest break is shown, all are kept');
  assert.equal(run([['clock-in', 20], ['clock-out', 500]]).attendanceStatus, 'EARLY_EXIT');
  assert.equal(run([['clock-in', 0], ['clock-out', 600]]).attendanceStatus, 'OVERTIME');
  assert.equal(run([['clock-in', 20], ['clock-out', 540]]).attendanceStatus, 'LATE', 'a late arrival stays late');

  refused([], 'break-start', 0, 'Clock in before taking a break.');
  refused([], 'clock-out', 0, 'You are not clocked in.');
  refused([['clock-in', 0]], 'clock-in', 5, 'You are already clocked in.');
  refused([['clock-in', 0], ['break-start', 60]], 'clock-out', 90, 'End the break before clocking out.');
  refused([['clock-in', 0], ['break-start', 60]], 'break-start', 90, 'You are already on a break.');
  refused([['clock-in', 0]], 'break-end', 60, 'You are not on a break.');
  refused([['clock-in', 0], ['clock-out', 540]], 'clock-in', 600, 'This shift is already completed.');
  refused([['clock-in', 0], ['clock-out', 540]], 'break-start', 600, 'Clock in before taking a break.');

  // Not clocked in: expected until the shift is over, then absent.
  assert.deepEqual([statusOf(SHIFT, null, T0 + 539 * MIN), statusOf(SHIFT, null, T0 + 540 * MIN)], ['EXPECTED', 'ABSENT']);
  // A night shift ends the next morning; a type's snake case times are read too.
  const night = expectedTimes({ default_start_time: '20:00', default_end_time: '08:00' }, '2026-03-02');
  assert.deepEqual([new Date(night.startMs).toISOString(), new Date(night.endMs).toISOString()], ['2026-03-02T17:00:00.000Z', '2026-03-03T05:00:00.000Z']);
});

test('a day of shifts', async (t) => {
  const { as, main, clinic, dataDir } = await startWorld(t, { roles: ['NURSE', 'DOCTOR'] });
  const admin = as('ORG_ADMIN');
  const nurse = as('NURSE');
  const ok = async (res, status = 200) => {
    const r = await res;
    assert.equal(r.status, status, JSON.stringify(r.body));
    return r.body;
  };
  const nowMs = Date.now();
  const clinicNow = new Date(nowMs + 3 * 3600_000);
  const todayText = clinicNow.toISOString().slice(0, 10);
  const minutesIntoDay = clinicNow.getUTCHours() * 60 + clinicNow.getUTCMinutes();
  const dayOver = minutesIntoDay >= 23 * 60 + 59; // the whole-day type below ends at 23:59

  const staff = (await ok(admin('GET', '/api/admin/users'))).data;
  const nurseId = staff.find((a) => a.role === 'NURSE').id;
  const doctorId = staff.find((a) => a.role === 'DOCTOR').id;
  const ward = await ok(admin('POST', '/api/departments', { body: { name: 'Ward A', code: 'WA', siteId: main } }), 201);
  await ok(admin('PUT', `/api/users/${nurseId}/departments`, { body: { departmentIds: [ward.id] } }));

  // A whole-day type (so the shift has begun whenever the test runs) and a type stored with
  // snake case times only, as older records are.
  const allDay = await ok(admin('POST', '/api/shifts/types', { body: { name: 'All day', code: 'ALL', defaultStartTime: '00:00', defaultEndTime: '23:59', isActive: true } }), 201);
  withRecords(dataDir, (store) => store.insert('shift-types', '', {
    id: 'night', name: 'Night', code: 'NIGHT', default_start_time: '20:00', default_end_time: '08:00', isActive: true, createdAt: '2026-01-01T00:00:00.000Z', updatedAt: '2026-01-01T00:00:00.000Z',
  }));
  const types = (await ok(admin('GET', '/api/shifts/types'))).data;
  assert.deepEqual(types.map((x) => [x.name, x.defaultStartTime ?? x.default_start_time]), [['All day', '00:00'], ['Night', '20:00']]);
  const bad = await admin('POST', '/api/shifts/types', { body: { name: 'X', code: 'X', defaultStartTime: '25:00', defaultEndTime: '08:00' } });
  assert.deepEqual([bad.status, bad.body.field], [400, 'defaultStartTime']);
  const edited = await ok(admin('PATCH', '/api/shifts/types/night', { body: { name: 'Night', code: 'NIGHT', defaultStartTime: '19:00', defaultEndTime: '07:00', isActive: false } }));
  assert.deepEqual([edited.defaultStartTime, edited.default_start_time, edited.isActive], ['19:00', undefined, false]);

  // The roster: the nurse and the doctor today; a shift at the clinic is kept from the list of the main site.
  const assign = (userId, siteId = main) => admin('POST', '/api/shifts', { body: { userId, shiftTypeId: allDay.id, siteId, shiftDate: todayText, notes: 'Cover bay 2' } });
  const nurseShift = await ok(assign(nurseId), 201);
  assert.deepEqual([nurseShift.staff_name, nurseShift.department_id, nurseShift.shift_type_name, nurseShift.site.name, nurseShift.status],
    ['Test nurse', ward.id, 'All day', nurseShift.site.name, 'SCHEDULED']);
  const doctorShift = await ok(assign(doctorId), 201);
  const roster = (await ok(admin('GET', `/api/shifts?date=${todayText}&siteId=${main}`))).data;
  assert.deepEqual(roster.map((s) => s.id), [nurseShift.id, doctorShift.id]);
  assert.equal((await ok(admin('GET', `/api/shifts?date=${todayText}&siteId=${clinic}`))).data.length, 0);
  assert.equal((await admin('GET', '/api/shifts?date=2026-02-30')).body.field, 'date');

  await t.test('the nurse works her shift from her own page', async () => {
    const mine = await ok(nurse('GET', '/api/shifts/me/today'));
    assert.deepEqual([mine.shift.id, mine.shift.site_id, mine.attendance], [nurseShift.id, main, null]);
    assert.equal((await ok(as('DOCTOR')('GET', '/api/shifts/me/today'))).shift.id, doctorShift.id);
    await ok(nurse('POST', '/api/presence/heartbeat', { body: { currentModule: 'MY_SHIFT' } }));
    // The page sends the first site of the list, which may be one she does not work at: the
    // attendance is the shift's, at its site.
    const act = (action) => nurse('POST', `/api/shifts/${action}`, { body: { shiftId: nurseShift.id, siteId: null } });
    const inAt = await ok(nurse('POST', '/api/shifts/clock-in', { body: { shiftId: nurseShift.id, siteId: clinic } }));
    assert.equal(inAt.siteId, main);
    assert.equal(inAt.attendanceStatus, minutesIntoDay > 10 ? 'LATE' : 'ON_TIME');
    assert.equal((await act('clock-in')).body.code, 'NOT_NOW');
    const onBreak = await ok(act('break-start'));
    assert.ok(onBreak.breakStartAt && !onBreak.breakEndAt);
    assert.equal((await act('clock-out')).body.message, 'End the break before clocking out.');
    await ok(act('break-end'));
    // Another user's shift is not hers to clock.
    assert.equal((await nurse('POST', '/api/shifts/clock-in', { body: { shiftId: doctorShift.id, siteId: main } })).status, 404);

    const live = await ok(admin('GET', `/api/shifts/live?siteId=${main}`));
    const hers = live.attendance.find((r) => r.shiftId === nurseShift.id);
    assert.equal(hers.clockInAt, inAt.clockInAt);
    assert.deepEqual(live.presence.map((p) => [p.user.fullName, p.isOnline, p.currentModule]), [['Test nurse', true, 'MY_SHIFT']]);
    assert.equal(live.stats.scheduled, 2);
    assert.equal(live.stats.clockedIn, 1);
    assert.equal(live.stats.online, 1);
    assert.equal(live.stats.absent, dayOver ? 1 : 0, 'the doctor has not come in, and the shift is not over');
    assert.equal(live.attendance.find((r) => r.shiftId === doctorShift.id).attendanceStatus, dayOver ? 'ABSENT' : 'EXPECTED');

    const note = await ok(nurse('POST', '/api/shifts/handover', {
      body: { siteId: main, departmentId: ward.id, shiftTypeId: allDay.id, shiftDate: todayText, notes: '  Bed 4 needs a review at 10.\n' },
    }), 201);
    assert.deepEqual([note.notes, note.author_name, note.shift_type_name], ['  Bed 4 needs a review at 10.\n', 'Test nurse', 'All day']);
    assert.equal((await nurse('POST', '/api/shifts/handover', { body: { siteId: main, shiftDate: todayText, notes: '   ' } })).body.field, 'notes');
    const notes = (await ok(nurse('GET', `/api/shifts/handover?siteId=${main}&date=${todayText}`))).data;
    assert.deepEqual(notes.map((n) => n.id), [note.id]);
    assert.equal((await ok(admin('GET', `/api/shifts/handover?siteId=${clinic}&date=${todayText}`))).data.length, 0);
  });

  await t.test('coverage against its rules, and the alerts', async () => {
    const rule = await ok(admin('POST', '/api/shifts/coverage-rules', {
      body: { siteId: '', departmentId: ward.id, role: 'NURSE', shiftTypeId: allDay.id, minimumRequired: 2 },
    }), 201);
    assert.equal((await admin('POST', '/api/shifts/coverage-rules', {
      body: { siteId: '', departmentId: ward.id, role: 'NURSE', shiftTypeId: allDay.id, minimumRequired: -1 },
    })).body.field, 'minimumRequired');
    const status = await ok(admin('GET', '/api/shifts/coverage-status'));
    assert.deepEqual(status.rules.map((r) => [r.department_name, r.role, r.minimum_required]), [['Ward A', 'NURSE', 2]]);
    assert.deepEqual(status.liveStaff, [{ department_id: ward.id, role: 'NURSE', active_count: 1 }]);
    const rules = (await ok(admin('GET', '/api/shifts/coverage-rules'))).data;
    assert.deepEqual(rules.map((r) => [r.department_name, r.shift_type_name, r.minimumRequired, 'site_name' in r]), [['Ward A', 'All day', 2, false]]);

    const alerts = async () => (await ok(admin('GET', '/api/shifts/alerts?status=ACTIVE'))).data;
    const gap = (await alerts()).find((a) => a.alert_type === 'COVERAGE_GAP');
    assert.equal(gap.message, `Department ${ward.id} has 1 of the 2 NURSE required on duty.`);
    assert.equal(gap.department_name, 'Ward A');
    if (minutesIntoDay > 10 && !dayOver) {
      const late = (await alerts()).find((a) => a.shift_id === doctorShift.id);
      assert.deepEqual([late.alert_type, late.message], ['LATE_ARRIVAL', 'Test doctor has not clocked in for All day, which started at 00:00.']);
    }
    await ok(admin('POST', `/api/shifts/alerts/${gap.id}/acknowledge`));
    assert.equal((await alerts()).find((a) => a.id === gap.id).status, 'ACKNOWLEDGED', 'an acknowledged alert stays listed');
    await ok(admin('POST', `/api/shifts/alerts/${gap.id}/resolve`));
    assert.ok(!(await alerts()).some((a) => a.id === gap.id));
    assert.equal((await admin('POST', `/api/shifts/alerts/${gap.id}/resolve`)).body.code, 'ALERT_RESOLVED');
    assert.equal((await admin('POST', '/api/shifts/alerts/no-such-alert/acknowledge')).status, 404);
    await ok(admin('DELETE', `/api/shifts/coverage-rules/${rule.id}`));
    assert.deepEqual((await ok(admin('GET', '/api/shifts/coverage-rules'))).data, []);
  });

  await t.test('the attendance report; a shift is cancelled only before anyone clocks into it', async () => {
    const report = (await ok(admin('GET', `/api/shifts/attendance-report?startDate=${todayText}&endDate=${todayText}`))).data;
    const counted = Object.fromEntries(report.map((r) => [r.attendance_status, r.count]));
    assert.equal(counted[minutesIntoDay > 10 ? 'LATE' : 'ON_TIME'], 1);
    assert.equal(counted.ABSENT, dayOver ? 1 : undefined, 'a shift still running is not counted');
    assert.equal((await admin('GET', '/api/shifts/attendance-report?startDate=2026-03-02&endDate=2026-03-01')).body.field, 'endDate');

    assert.equal((await admin('DELETE', `/api/shifts/${nurseShift.id}`)).body.code, 'SHIFT_STARTED');
    await ok(admin('DELETE', `/api/shifts/${doctorShift.id}`));
    assert.equal((await ok(admin('GET', `/api/shifts?date=${todayText}`))).data.length, 1);
    await ok(nurse('POST', '/api/shifts/clock-out', { body: { shiftId: nurseShift.id, siteId: null } }));
  });

  await t.test('other roles are refused the administrators\' writes, and nothing is written', async () => {
    const before = JSON.stringify([(await admin('GET', '/api/shifts/types')).body, (await admin('GET', `/api/shifts?date=${todayText}`)).body,
      (await admin('GET', '/api/shifts/coverage-rules')).body]);
    for (const [method, path, body] of [
      ['POST', '/api/shifts/types', { name: 'X', code: 'X', defaultStartTime: '08:00', defaultEndTime: '17:00', isActive: true }],
      ['PATCH', `/api/shifts/types/${allDay.id}`, { name: 'Renamed' }],
      ['POST', '/api/shifts', { userId: nurseId, shiftTypeId: allDay.id, siteId: main, shiftDate: todayText, notes: '' }],
      ['DELETE', `/api/shifts/${nurseShift.id}`, {}],
      ['POST', '/api/shifts/coverage-rules', { siteId: '', departmentId: ward.id, role: 'NURSE', shiftTypeId: allDay.id, minimumRequired: 1 }],
      ['POST', '/api/shifts/alerts/x/acknowledge', {}],
      ['POST', '/api/shifts/alerts/x/resolve', {}],
    ]) {
      assert.equal((await nurse(method, path, { body })).status, 403, `${method} ${path}`);
    }
    for (const path of ['/api/shifts/live', '/api/shifts/alerts', '/api/shifts/coverage-status', `/api/shifts?date=${todayText}`]) {
      assert.equal((await nurse('GET', path)).status, 403, path);
    }
    assert.equal(JSON.stringify([(await admin('GET', '/api/shifts/types')).body, (await admin('GET', `/api/shifts?date=${todayText}`)).body,
      (await admin('GET', '/api/shifts/coverage-rules')).body]), before);
  });
});
