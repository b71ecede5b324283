'use strict';
// The rules the staff area's records obey: custom roles with codes of their own, shift types with
// times, shifts of a known type at a site, one attendance per shift that agrees with its shift and
// keeps its times in order, handover notes and coverage rules that name what exists.

const { namesASite, namesA } = require('../../record-links.cjs');
const { BUILT_IN_ROLES, DEFAULT_ROLES } = require('../../permissions.cjs');
const { ROLE_CODE } = require('./role-permissions.cjs');
const { TIME } = require('./shifts.cjs');

const given = (v) => v !== undefined && v !== null && v !== '';
const t = (v) => (given(v) ? Date.parse(v) : null);

module.exports = [
  {
    name: 'a custom role has a code of the role-code form that no built-in role and no other custom role has',
    check(records) {
      const seen = new Set([...BUILT_IN_ROLES, ...DEFAULT_ROLES]);
      return records.all('custom-roles').flatMap((r) => {
        const bad = typeof r.roleName !== 'string' || !ROLE_CODE.test(r.roleName) || seen.has(r.roleName);
        seen.add(r.roleName);
        return bad ? [{ 'custom-roles': r.id, roleName: r.roleName }] : [];
      });
    },
  },
  {
    name: 'a shift type has a name, a code and its usual start and end as HH:MM (under either key)',
    check(records) {
      return records.all('shift-types').filter((x) => {
        const start = x.defaultStartTime ?? x.default_start_time;
        const end = x.defaultEndTime ?? x.default_end_time;
        return !given(x.name) || !given(x.code) || !TIME.test(String(start ?? '')) || !TIME.test(String(end ?? ''));
      }).map((x) => ({ 'shift-types': x.id }));
    },
  },
  namesASite(['shifts', 'shift-attendance', 'handover-notes'], { required: true }),
  namesASite(['coverage-rules', 'visiting-doctors', 'presence', 'site-access-grants']),
  namesA('shifts', 'shiftTypeId', 'shift-types', { required: true }),
  namesA('coverage-rules', 'shiftTypeId', 'shift-types', { required: true }),
  namesA('shift-attendance', 'shiftId', 'shifts', { required: true }),
  {
    name: "a shift's expected end is after its expected start",
    check(records) {
      return records.all('shifts').filter((s) => given(s.expectedStartAt) && given(s.expectedEndAt) && !(t(s.expectedEndAt) > t(s.expectedStartAt)))
        .map((s) => ({ shifts: s.id }));
    },
  },
  {
    name: 'a shift has one attendance, of its user at its site',
    check(records) {
      const shifts = new Map(records.all('shifts').map((s) => [s.id, s]));
      const seen = new Set();
      return records.all('shift-attendance').flatMap((a) => {
        const shift = shifts.get(a.shiftId);
        const twice = seen.has(a.shiftId);
        seen.add(a.shiftId);
        if (!shift) return [];
        return twice || a.userId !== shift.userId || a.siteId !== shift.siteId ? [{ 'shift-attendance': a.id, shiftId: a.shiftId }] : [];
      });
    },
  },
  {
    name: 'an attendance keeps its times in order: in, then each break starting and ending, then out; nothing before the clock-in',
    check(records) {
      return records.all('shift-attendance').filter((a) => {
        const inAt = t(a.clockInAt);
        const outAt = t(a.clockOutAt);
        const breaks = Array.isArray(a.breaks) ? a.breaks : [];
        if (inAt === null) return outAt !== null || given(a.breakStartAt) || breaks.length > 0;
        if (outAt !== null && outAt < inAt) return true;
        if (given(a.breakStartAt) && (t(a.breakStartAt) < inAt || (outAt !== null && !given(a.breakEndAt)))) return true;
        if (given(a.breakEndAt) && (!given(a.breakStartAt) || t(a.breakEndAt) < t(a.breakStartAt))) return true;
        return breaks.some((b) => t(b.startAt) < inAt || (given(b.endAt) && t(b.endAt) < t(b.startAt)) || (outAt !== null && (!given(b.endAt) || t(b.endAt) > outAt)));
      }).map((a) => ({ 'shift-attendance': a.id }));
    },
  },
  {
    name: 'a handover note has text and an author',
    check(records) {
      return records.all('handover-notes').filter((n) => typeof n.notes !== 'string' || n.notes.trim() === '' || !given(n.writtenByUserId))
        .map((n) => ({ 'handover-notes': n.id }));
    },
  },
  {
    name: 'a coverage rule asks a whole number of staff, 0 or more, of a role in a department',
    check(records) {
      return records.all('coverage-rules').filter((r) => !Number.isInteger(r.minimumRequired) || r.minimumRequired < 0
        || !given(r.role) || !given(r.departmentId)).map((r) => ({ 'coverage-rules': r.id }));
    },
  },
];
