'use strict';
// Shifts: the types (a name, a code and the usual times), the roster (one user's shift of one type
// on a date at a site), each shift's attendance (clock-in, one break at a time, clock-out), the
// handover notes from one shift to the next, and presence (who has the program open). Days and
// times of day are the clinics' clock (UTC+3), as the reports read them. Every function that
// decides by the time takes "now" (ms) as an argument.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { inScope, requireSite, scopeIds } = require('../../site-access.cjs');
const { dayStart, clinicDay, DAY } = require('../reports/api.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const { staffFor } = require('./users.cjs');

const TYPES = 'shift-types';
const SHIFTS = 'shifts';
const ATTENDANCE = 'shift-attendance';
const NOTES = 'handover-notes';
const PRESENCE = 'presence';

// An arrival this long after the expected start is late; a shift not clocked into by its expected
// end (or this long after its start, when it has no end) is an absence; a clock-out this long
// before the expected end is an early exit, and this long after it overtime. A user is online for
// this long after a heartbeat.
const LATE_GRACE_MIN = 10;
const ABSENT_AFTER_MIN = 12 * 60;
const EARLY_EXIT_MIN = 15;
const OVERTIME_MIN = 30;
const ONLINE_MS = 2 * 60_000;
const MINUTE = 60_000;

const TIME = /^([01]?\d|2[0-3]):([0-5]\d)$/;
const minutesOf = (t) => {
  const m = typeof t === 'string' ? TIME.exec(t.trim()) : null;
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
};
// A type's usual times: its camel case keys, else the snake case ones.
const startOf = (type) => type?.defaultStartTime ?? type?.default_start_time ?? null;
const endOf = (type) => type?.defaultEndTime ?? type?.default_end_time ?? null;
const iso = (ms) => (ms === null || ms === undefined || Number.isNaN(ms) ? null : new Date(ms).toISOString());
const ms = (text) => (text ? Date.parse(text) : NaN);
// "HH:MM" on the clinics' clock.
const clock = (at) => new Date(at + 3 * 3600_000).toISOString().slice(11, 16);
const today = (nowMs) => clinicDay(nowMs);

// The expected start and end of a shift of `type` on `day`: the type's times on that local day;
// an end at or before the start is the next day's (a night shift).
function expectedTimes(type, day) {
  const base = dayStart(day);
  const start = minutesOf(startOf(type));
  const end = minutesOf(endOf(type));
  if (Number.isNaN(base) || start === null) return { startMs: null, endMs: null };
  const startMs = base + start * MINUTE;
  let endMs = end === null ? null : base + end * MINUTE;
  if (endMs !== null && endMs <= startMs) endMs += DAY;
  return { startMs, endMs };
}

// ----- types

function typeTime(body, field, label) {
  const v = fields.text(body, field, label, { required: true, max: 5 });
  if (minutesOf(v) === null) throw new HttpError(400, 'BAD_FIELD', `${label} must be a time written HH:MM.`, { field });
  return v;
}

function listTypes(ctx) {
  return { status: 200, body: { data: ctx.app.store.list(TYPES) } };
}

async function createType(ctx) {
  const body = await readJsonObject(ctx.req);
  const at = now();
  const record = {
    id: newId(), name: fields.text(body, 'name', 'The name', { required: true, max: 100 }),
    code: fields.text(body, 'code', 'The code', { required: true, max: 20 }),
    defaultStartTime: typeTime(body, 'defaultStartTime', 'The start time'), defaultEndTime: typeTime(body, 'defaultEndTime', 'The end time'),
    isActive: fields.flag(body, 'isActive', 'Active', { fallback: true }), createdAt: at, updatedAt: at,
  };
  return { status: 201, body: ctx.app.store.insert(TYPES, '', record) };
}

// Times written here are kept under the camel case keys only, so a type read before under the
// snake case ones has one pair of times from then on.
async function editType(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => {
    const found = store.get(TYPES, '', ctx.params.id);
    if (!found) throw notFound();
    const next = { ...found, updatedAt: now() };
    if ('name' in body) next.name = fields.text(body, 'name', 'The name', { required: true, max: 100 });
    if ('code' in body) next.code = fields.text(body, 'code', 'The code', { required: true, max: 20 });
    if ('defaultStartTime' in body) {
      next.defaultStartTime = typeTime(body, 'defaultStartTime', 'The start time');
      delete next.default_start_time;
    }
    if ('defaultEndTime' in body) {
      next.defaultEndTime = typeTime(body, 'defaultEndTime', 'The end time');
      delete next.default_end_time;
    }
    if ('isActive' in body) next.isActive = fields.flag(body, 'isActive', 'Active', { fallback: true });
    return { status: 200, body: store.update(TYPES, '', next) };
  });
}

// ----- the roster

// Name and role by account id, read once per reply.
function people(app) {
  const cache = new Map();
  return (id) => {
    if (!cache.has(id)) {
      const a = id ? app.local.byId(String(id)) : null;
      cache.set(id, a ? { id: a.id, fullName: a.fullName, role: a.role } : null);
    }
    return cache.get(id);
  };
}

function lookups(app) {
  const { store } = app;
  const types = new Map(store.list(TYPES).map((t) => [t.id, t]));
  const sites = new Map(store.list('sites').map((s) => [s.id, s]));
  return { who: people(app), type: (id) => types.get(id) ?? null, site: (id) => sites.get(id) ?? null };
}

// A shift as the lists send it: snake case keys beside the nested user, type and site.
function shiftRow(shift, look) {
  const user = look.who(shift.userId);
  const type = look.type(shift.shiftTypeId);
  const site = look.site(shift.siteId);
  return {
    id: shift.id, user_id: shift.userId, site_id: shift.siteId, department_id: shift.departmentId ?? null,
    shift_type_id: shift.shiftTypeId, shift_date: shift.shiftDate, notes: shift.notes ?? null,
    staff_name: user?.fullName ?? null, user, shift_type_name: type?.name ?? null,
    shiftType: type ? { id: type.id, name: type.name, code: type.code ?? null } : null,
    site: site ? { id: site.id, name: site.name ?? '' } : null,
    expected_start_at: shift.expectedStartAt ?? null, expected_end_at: shift.expectedEndAt ?? null, status: shift.status ?? 'SCHEDULED',
  };
}

function dayOf(ctx, field, label, fallback) {
  const v = (ctx.url.searchParams.get(field) ?? '').trim();
  if (!v) {
    if (fallback) return fallback;
    throw new HttpError(400, 'BAD_QUERY', `${label} is missing: a day written YYYY-MM-DD.`, { field });
  }
  if (!/^\d{4}-\d{2}-\d{2}$/.test(v) || Number.isNaN(dayStart(v))) {
    throw new HttpError(400, 'BAD_QUERY', `${label} must be a day written YYYY-MM-DD.`, { field });
  }
  return v;
}

// The shifts of `days` within the user's sites (and at `siteId` when given), in the order made.
function shiftsOn(ctx, days, siteId = null) {
  const filters = [{ names: ['shiftDate'], values: days }];
  if (siteId) filters.push({ names: ['siteId'], values: [siteId] });
  return ctx.app.store.query(SHIFTS, '', { filters, sites: scopeIds(ctx.sites) });
}

const siteParam = (ctx) => (ctx.url.searchParams.get('siteId') ?? '').trim() || null;

// GET /api/shifts?date=&siteId=
function listShifts(ctx) {
  const date = dayOf(ctx, 'date', 'The date', today(Date.now()));
  const look = lookups(ctx.app);
  return { status: 200, body: { data: shiftsOn(ctx, [date], siteParam(ctx)).map((s) => shiftRow(s, look)) } };
}

// POST /api/shifts {userId, shiftTypeId, siteId, shiftDate, notes}: the shift expects the type's
// times on that day, and is filed under the user's first department (none when they have none).
async function createShift(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const userId = fields.id(body, 'userId', 'The staff member');
  if (!staffFor(ctx).some((a) => a.id === userId)) {
    throw new HttpError(400, 'BAD_FIELD', 'There is no such staff member at your sites.', { field: 'userId' });
  }
  const shiftTypeId = fields.id(body, 'shiftTypeId', 'The shift type');
  const type = store.get(TYPES, '', shiftTypeId);
  if (!type) throw new HttpError(400, 'BAD_FIELD', 'There is no such shift type.', { field: 'shiftTypeId' });
  const siteId = fields.id(body, 'siteId', 'The site');
  if (!store.get('sites', '', siteId)) throw new HttpError(400, 'BAD_FIELD', 'The site does not exist.', { field: 'siteId' });
  requireSite(ctx.sites, siteId);
  const shiftDate = fields.date(body, 'shiftDate', 'The date').slice(0, 10);
  const notes = fields.text(body, 'notes', 'The notes', { multiline: true, max: 2000 }) || null;
  const { startMs, endMs } = expectedTimes(type, shiftDate);
  const at = now();
  const record = {
    id: newId(), userId, shiftTypeId, siteId, departmentId: orgsetup.userDepartmentIds(store, userId)[0] ?? null, shiftDate, notes,
    expectedStartAt: iso(startMs), expectedEndAt: iso(endMs), status: 'SCHEDULED', createdById: ctx.session.user.id,
    createdAt: at, updatedAt: at,
  };
  store.insert(SHIFTS, '', record);
  return { status: 201, body: shiftRow(record, lookups(ctx.app)) };
}

// DELETE /api/shifts/:id: a shift nobody has clocked into yet goes, with its attendance.
function cancelShift(ctx) {
  const { store } = ctx.app;
  const shift = store.get(SHIFTS, '', ctx.params.id);
  if (!shift || !inScope(ctx.sites, shift.siteId)) throw notFound();
  const att = attendanceOf(store, shift.id);
  if (att?.clockInAt) throw new HttpError(409, 'SHIFT_STARTED', 'This shift has been clocked into and cannot be cancelled.');
  store.transaction(() => {
    if (att) store.remove(ATTENDANCE, '', att.id);
    store.remove(SHIFTS, '', shift.id);
  });
  return { status: 200, body: { ok: true } };
}

// ----- attendance

function attendanceOf(store, shiftId) {
  return store.query(ATTENDANCE, '', { filters: [{ names: ['shiftId'], values: [shiftId] }], limit: 1 })[0] ?? null;
}

// The attendance of each of `list` (shifts), by shift id, read in one query by their days.
function attendanceFor(store, list) {
  const days = [...new Set(list.map((s) => s.shiftDate))];
  const ids = new Set(list.map((s) => s.id));
  const byShift = new Map();
  if (!days.length) return byShift;
  for (const a of store.query(ATTENDANCE, '', { filters: [{ names: ['shiftDate'], values: days }] })) {
    if (ids.has(a.shiftId)) byShift.set(a.shiftId, a);
  }
  return byShift;
}

const attendanceReply = (a) => (a ? {
  id: a.id, shiftId: a.shiftId, userId: a.userId, siteId: a.siteId, shiftDate: a.shiftDate, clockInAt: a.clockInAt ?? null,
  clockOutAt: a.clockOutAt ?? null, breakStartAt: a.breakStartAt ?? null, breakEndAt: a.breakEndAt ?? null,
  attendanceStatus: a.attendanceStatus ?? null,
} : null);

const onDuty = (a) => Boolean(a?.clockInAt && !a.clockOutAt);
const onBreak = (a) => Boolean(a?.breakStartAt && !a.breakEndAt);
const refuse = (message) => new HttpError(409, 'NOT_NOW', message);

// The attendance after `action` at `nowMs`, or a refusal saying why: in once, a break only on duty
// (one at a time; the record shows the latest, `breaks` keeps them all), out ends the shift and
// not during a break. Arriving more than the grace after the expected start is LATE, else
// ON_TIME; leaving well before the expected end is EARLY_EXIT, well after it OVERTIME.
function clockStep(before, action, shift, nowMs) {
  const at = iso(nowMs);
  const a = before ? { ...before, breaks: [...(before.breaks ?? [])] } : null;
  const start = ms(shift.expectedStartAt);
  const end = ms(shift.expectedEndAt);
  switch (action) {
    case 'clock-in': {
      if (a?.clockInAt) throw refuse(a.clockOutAt ? 'This shift is already completed.' : 'You are already clocked in.');
      const late = Number.isFinite(start) && nowMs > start + LATE_GRACE_MIN * MINUTE;
      return { ...(a ?? {}), clockInAt: at, attendanceStatus: late ? 'LATE' : 'ON_TIME' };
    }
    case 'break-start':
      if (!onDuty(a)) throw refuse('Clock in before taking a break.');
      if (onBreak(a)) throw refuse('You are already on a break.');
      a.breaks.push({ startAt: at, endAt: null });
      return { ...a, breakStartAt: at, breakEndAt: null };
    case 'break-end':
      if (!onDuty(a) || !onBreak(a)) throw refuse('You are not on a break.');
      a.breaks[a.breaks.length - 1] = { startAt: a.breakStartAt, endAt: at };
      return { ...a, breakEndAt: at };
    case 'clock-out': {
      if (!onDuty(a)) throw refuse(a?.clockOutAt ? 'This shift is already completed.' : 'You are not clocked in.');
      if (onBreak(a)) throw refuse('End the break before clocking out.');
      let status = a.attendanceStatus;
      if (Number.isFinite(end) && nowMs < end - EARLY_EXIT_MIN * MINUTE) status = 'EARLY_EXIT';
      else if (Number.isFinite(end) && nowMs > end + OVERTIME_MIN * MINUTE) status = 'OVERTIME';
      return { ...a, clockOutAt: at, attendanceStatus: status };
    }
    default: throw notFound();
  }
}

// The shift of the signed-in user named by the body, or 404.
function ownShift(ctx, shiftId) {
  const shift = ctx.app.store.get(SHIFTS, '', shiftId);
  if (!shift || shift.userId !== ctx.session.user.id) throw notFound();
  return shift;
}

// POST /api/shifts/clock-in, clock-out, break-start, break-end {shiftId, siteId}: the attendance
// is filed against the shift (and its site), whatever site the body names.
const clockAction = (action) => async (ctx) => {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const shift = ownShift(ctx, fields.id(body, 'shiftId', 'The shift'));
  fields.id(body, 'siteId', 'The site', { required: false });
  return store.transaction(() => {
    const before = attendanceOf(store, shift.id);
    const step = clockStep(before, action, shift, Date.now());
    const at = now();
    const record = before
      ? { ...step, updatedAt: at }
      : { id: newId(), shiftId: shift.id, userId: shift.userId, siteId: shift.siteId, shiftDate: shift.shiftDate, breaks: [], ...step, createdAt: at, updatedAt: at };
    if (before) store.update(ATTENDANCE, '', record);
    else store.insert(ATTENDANCE, '', record);
    return { status: 200, body: attendanceReply(record) };
  });
};

// When a shift nobody clocked into counts as missed: its expected end, else long after its start.
function absentFrom(shift) {
  const end = ms(shift.expectedEndAt);
  if (Number.isFinite(end)) return end;
  const start = ms(shift.expectedStartAt);
  return Number.isFinite(start) ? start + ABSENT_AFTER_MIN * MINUTE : NaN;
}

// A shift's attendance status as the boards show it: what its attendance says once clocked in;
// ABSENT once it is over with no clock-in; EXPECTED until then.
function statusOf(shift, att, nowMs) {
  if (att?.clockInAt) return att.attendanceStatus ?? 'ON_TIME';
  if (att?.attendanceStatus === 'ABSENT') return 'ABSENT';
  const from = absentFrom(shift);
  return Number.isFinite(from) && nowMs >= from ? 'ABSENT' : 'EXPECTED';
}

// GET /api/shifts/me/today: {shift, attendance} of the signed-in user: the shift they are on duty
// for (last night's included), else today's first not yet completed, else today's last; both null
// without one.
function myToday(ctx) {
  const { store } = ctx.app;
  const nowMs = Date.now();
  const day = today(nowMs);
  const mine = store.query(SHIFTS, '', {
    filters: [{ names: ['userId'], values: [ctx.session.user.id] }, { names: ['shiftDate'], values: [today(nowMs - DAY), day] }],
  });
  const atts = attendanceFor(store, mine);
  const withAtt = mine.map((s) => ({ s, a: atts.get(s.id) ?? null }));
  const todays = withAtt.filter(({ s }) => s.shiftDate === day).sort((x, y) => String(x.s.expectedStartAt).localeCompare(String(y.s.expectedStartAt)));
  const pick = withAtt.find(({ a }) => onDuty(a)) ?? todays.find(({ a }) => !a?.clockOutAt) ?? todays.at(-1) ?? null;
  return {
    status: 200,
    body: { shift: pick ? shiftRow(pick.s, lookups(ctx.app)) : null, attendance: pick ? attendanceReply(pick.a) : null },
  };
}

// ----- handover notes

function noteRow(n, look) {
  return {
    id: n.id, site_id: n.siteId, department_id: n.departmentId ?? null, shift_type_id: n.shiftTypeId ?? null, shift_date: n.shiftDate,
    written_by_user_id: n.writtenByUserId, author_name: n.authorName ?? '', shift_type_name: look.type(n.shiftTypeId)?.name ?? null,
    created_at: n.createdAt, notes: n.notes,
  };
}

// GET /api/shifts/handover?date=&siteId=: the notes for that day's shifts and those written on
// that day (a night shift's, written after midnight), newest first, of the user's sites.
function listNotes(ctx) {
  const date = dayOf(ctx, 'date', 'The date', today(Date.now()));
  const siteId = siteParam(ctx);
  const look = lookups(ctx.app);
  const rows = ctx.app.store.query(NOTES, '', { sites: scopeIds(ctx.sites), ...(siteId ? { filters: [{ names: ['siteId'], values: [siteId] }] } : {}) })
    .filter((n) => n.shiftDate === date || clinicDay(ms(n.createdAt)) === date)
    .reverse();
  return { status: 200, body: { data: rows.map((n) => noteRow(n, look)) } };
}

// POST /api/shifts/handover {siteId, departmentId, shiftTypeId, shiftDate, notes}: the note as
// typed (a note of blanks only is refused), signed by the user.
async function createNote(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const siteId = fields.id(body, 'siteId', 'The site');
  if (!store.get('sites', '', siteId)) throw new HttpError(400, 'BAD_FIELD', 'The site does not exist.', { field: 'siteId' });
  requireSite(ctx.sites, siteId);
  const departmentId = fields.id(body, 'departmentId', 'The department', { required: false });
  if (departmentId && !orgsetup.departmentById(store, departmentId)) {
    throw new HttpError(400, 'BAD_FIELD', 'There is no such department.', { field: 'departmentId' });
  }
  const shiftTypeId = fields.id(body, 'shiftTypeId', 'The shift type', { required: false });
  if (shiftTypeId && !store.get(TYPES, '', shiftTypeId)) throw new HttpError(400, 'BAD_FIELD', 'There is no such shift type.', { field: 'shiftTypeId' });
  const shiftDate = fields.date(body, 'shiftDate', 'The date').slice(0, 10);
  fields.text(body, 'notes', 'The note', { required: true, multiline: true, max: 10000 });
  const at = now();
  const record = {
    id: newId(), siteId, departmentId, shiftTypeId, shiftDate, writtenByUserId: ctx.session.user.id,
    authorName: ctx.session.user.fullName ?? '', notes: body.notes, createdAt: at, updatedAt: at,
  };
  store.insert(NOTES, '', record);
  return { status: 201, body: noteRow(record, lookups(ctx.app)) };
}

// ----- presence

// POST /api/presence/heartbeat {currentModule}: the user has the program open, at the session's site.
async function heartbeat(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const currentModule = fields.text(body, 'currentModule', 'The module', { max: 64 }) || null;
  const me = ctx.session.user;
  const at = now();
  const before = store.get(PRESENCE, '', me.id);
  const record = {
    ...(before ?? { id: me.id, userId: me.id, createdAt: at }), siteId: ctx.session.claims.siteId ?? null, currentModule, lastSeenAt: at, updatedAt: at,
  };
  if (before) store.update(PRESENCE, '', record);
  else store.insert(PRESENCE, '', record);
  return { status: 200, body: { ok: true, lastSeenAt: at } };
}

// GET /api/shifts/live?siteId=: today's figures, who has the program open today (online: a
// heartbeat within two minutes) and today's shifts with their arrival.
function liveBoard(ctx) {
  const { store } = ctx.app;
  const nowMs = Date.now();
  const day = today(nowMs);
  const siteId = siteParam(ctx);
  const look = lookups(ctx.app);
  const shifts = shiftsOn(ctx, [day], siteId);
  const atts = attendanceFor(store, shifts);
  const attendance = shifts.map((s) => {
    const a = atts.get(s.id) ?? null;
    const type = look.type(s.shiftTypeId);
    return {
      shiftId: s.id, userId: s.userId, user: look.who(s.userId), shiftType: type ? { id: type.id, name: type.name } : null,
      site: look.site(s.siteId) ? { id: s.siteId, name: look.site(s.siteId).name ?? '' } : null, expectedStartAt: s.expectedStartAt ?? null,
      clockInAt: a?.clockInAt ?? null, clockOutAt: a?.clockOutAt ?? null, breakStartAt: a?.breakStartAt ?? null, breakEndAt: a?.breakEndAt ?? null,
      attendanceStatus: statusOf(s, a, nowMs),
    };
  });
  const presence = store.query(PRESENCE, '', { sites: scopeIds(ctx.sites), ...(siteId ? { filters: [{ names: ['siteId'], values: [siteId] }] } : {}) })
    .filter((p) => clinicDay(ms(p.lastSeenAt)) === day && look.who(p.userId))
    .map((p) => ({
      userId: p.userId, user: look.who(p.userId), siteId: p.siteId ?? null, isOnline: nowMs - ms(p.lastSeenAt) <= ONLINE_MS,
      currentModule: p.currentModule ?? null, lastSeenAt: p.lastSeenAt,
    }))
    .sort((x, y) => Number(y.isOnline) - Number(x.isOnline) || y.lastSeenAt.localeCompare(x.lastSeenAt));
  const stats = {
    scheduled: attendance.length,
    clockedIn: attendance.filter((r) => r.clockInAt && !r.clockOutAt).length,
    late: attendance.filter((r) => r.attendanceStatus === 'LATE').length,
    absent: attendance.filter((r) => r.attendanceStatus === 'ABSENT').length,
    online: presence.filter((p) => p.isOnline).length,
  };
  return { status: 200, body: { stats, presence, attendance } };
}

module.exports = {
  listTypes, createType, editType, listShifts, createShift, cancelShift, clockAction, myToday, listNotes, createNote, heartbeat, liveBoard,
  clockStep, statusOf, absentFrom, expectedTimes, attendanceOf, attendanceFor, shiftsOn, lookups, dayOf, siteParam, today, clock, onDuty, ms,
  TYPES, SHIFTS, ATTENDANCE, NOTES, PRESENCE, TIME, LATE_GRACE_MIN, ABSENT_AFTER_MIN, EARLY_EXIT_MIN, OVERTIME_MIN, MINUTE,
};
