'use strict';
// The staff area's rules name the records that break them: a shift type without usable times, a
// second attendance for a shift or one of another user, times out of order, a blank handover
// note, a negative coverage minimum, a custom role taking a built-in code. A small sound set of
// records breaks none.

const test = require('node:test');
const assert = require('node:assert/strict');
const rules = require('../backend/domains/staff/rules.cjs');

const SOUND = {
  sites: [{ id: 's1' }],
  'shift-types': [{ id: 'day', name: 'Day', code: 'DAY', defaultStartTime: '08:00', defaultEndTime: '17:00' },
    { id: 'night', name: 'Night', code: 'NIGHT', default_start_time: '20:00', default_end_time: '8:00' }],
  shifts: [{ id: 'sh1', userId: 'u1', siteId: 's1', shiftTypeId: 'day', shiftDate: '2026-03-02',
    expectedStartAt: '2026-03-02T05:00:00.000Z', expectedEndAt: '2026-03-02T14:00:00.000Z' }],
  'shift-attendance': [{ id: 'a1', shiftId: 'sh1', userId: 'u1', siteId: 's1', clockInAt: '2026-03-02T05:05:00.000Z',
    breakStartAt: '2026-03-02T09:00:00.000Z', breakEndAt: '2026-03-02T09:30:00.000Z', clockOutAt: '2026-03-02T14:00:00.000Z',
    breaks: [{ startAt: '2026-03-02T09:00:00.000Z', endAt: '2026-03-02T09:30:00.000Z' }] }],
  'handover-notes': [{ id: 'n1', siteId: 's1', writtenByUserId: 'u1', notes: ' Bed 4. ' }],
  'coverage-rules': [{ id: 'c1', departmentId: 'd1', role: 'NURSE', shiftTypeId: 'day', minimumRequired: 0 }],
  'custom-roles': [{ id: 'r1', roleName: 'TRIAGE_NURSE' }],
};

function broken(change) {
  const data = { ...structuredClone(SOUND), ...change };
  const records = { all: (c) => data[c] ?? [], collections: () => Object.keys(data) };
  return rules.flatMap((rule) => (rule.check(records).length ? [rule.name] : []));
}

test('a sound set of records breaks no staff rule', () => {
  assert.deepEqual(broken({}), []);
});

test('each fault is named by its rule', () => {
  const att = SOUND['shift-attendance'][0];
  const cases = [
    ['a type without an end time', { 'shift-types': [{ ...SOUND['shift-types'][0], defaultEndTime: '5pm' }] }, /shift type has a name/],
    ['a second attendance for the shift', { 'shift-attendance': [att, { ...att, id: 'a2' }] }, /one attendance/],
    ['an attendance of another user', { 'shift-attendance': [{ ...att, userId: 'u2' }] }, /one attendance/],
    ['a clock-out before the clock-in', { 'shift-attendance': [{ ...att, clockOutAt: '2026-03-02T05:00:00.000Z' }] }, /in order/],
    ['a break not ended at the clock-out', { 'shift-attendance': [{ ...att, breakEndAt: null }] }, /in order/],
    ['a break without a clock-in', { 'shift-attendance': [{ ...att, clockInAt: null, clockOutAt: null }] }, /in order/],
    ['a blank note', { 'handover-notes': [{ ...SOUND['handover-notes'][0], notes: '  ' }] }, /handover note has text/],
    ['a negative minimum', { 'coverage-rules': [{ ...SOUND['coverage-rules'][0], minimumRequired: -1 }] }, /coverage rule asks/],
    ['a custom role with a built-in code', { 'custom-roles': [{ id: 'r1', roleName: 'NURSE' }] }, /custom role has a code/],
    ['a shift of no known type', { shifts: [{ ...SOUND.shifts[0], shiftTypeId: 'gone' }] }, /shiftTypeId names shift-types/],
    ['a shift ending before it starts', { shifts: [{ ...SOUND.shifts[0], expectedEndAt: '2026-03-02T04:00:00.000Z' }] }, /expected end is after/],
  ];
  for (const [name, change, rule] of cases) {
    const names = broken(change);
    assert.equal(names.length, 1, `${name}: ${names.join('; ')}`);
    assert.match(names[0], rule, name);
  }
});
