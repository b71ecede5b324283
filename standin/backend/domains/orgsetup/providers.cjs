'use strict';
// Bookable providers of each site, their weekly working periods and the slots
// made from them. The appointments board and the visit queue read providers
// through /api/providers; the set-up page writes them through
// /api/admin/providers (the same records). A provider names its department;
// its `departmentName` is the department's name at the time of reading, and
// one filed with only its account's name reads with that name as its own
// (and one filed without a type as a doctor).

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope, requireSite, scopeIds } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');

const PROVIDERS = 'providers';
const SCHEDULES = 'provider-schedules';
const SLOTS = 'provider-slots';
const TYPES = ['DOCTOR', 'DENTIST', 'CONSULTANT', 'NURSE', 'THERAPIST', 'IMAGING'];
const HHMM = /^([01]\d|2[0-3]):([0-5]\d)$/;
const DAY_MS = 86_400_000;
const MAX_PERIOD_DAYS = 62;

const refuse = (field, message) => new HttpError(400, 'BAD_FIELD', message, { field });

function withDepartment(store, provider) {
  let out = provider.displayName || !provider.user?.fullName ? provider : { ...provider, displayName: provider.user.fullName };
  // Providers filed before the type existed were doctors.
  if (!out.providerType) out = { ...out, providerType: 'DOCTOR' };
  if (!out.departmentId) return out;
  const dept = store.get('departments', '', String(out.departmentId));
  return dept ? { ...out, departmentName: dept.name ?? out.departmentName ?? null } : out;
}

// The site's providers (`site_id` or `siteId`), every visible one without it; in the order made.
function listProviders(ctx) {
  const { store } = ctx.app;
  const site = ctx.url.searchParams.get('site_id') ?? ctx.url.searchParams.get('siteId');
  const query = { sites: scopeIds(ctx.sites) };
  if (site) query.filters = [{ names: ['siteId'], values: [site] }];
  return { status: 200, body: store.query(PROVIDERS, '', query).map((p) => withDepartment(store, p)) };
}

function provider(ctx, id) {
  const found = ctx.app.store.get(PROVIDERS, '', String(id));
  if (!found || !inScope(ctx.sites, found.siteId)) throw notFound();
  return found;
}

function readProvider(ctx) {
  return { status: 200, body: withDepartment(ctx.app.store, provider(ctx, ctx.params.id)) };
}

async function createProvider(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const displayName = fields.text(body, 'displayName', 'The display name', { required: true, max: 200 });
  const providerType = fields.oneOf(body, 'providerType', 'The provider type', TYPES, { required: false, upper: true, fallback: 'DOCTOR' });
  const siteId = fields.id(body, 'siteId', 'The site');
  const site = store.get('sites', '', siteId);
  if (!site) throw refuse('siteId', 'The site does not exist.');
  requireSite(ctx.sites, siteId);
  const departmentId = fields.id(body, 'departmentId', 'The department');
  const dept = store.get('departments', '', departmentId);
  if (!dept || !inScope(ctx.sites, dept.siteId)) throw refuse('departmentId', 'The department does not exist.');
  const specialtyId = fields.text(body, 'specialtyId', 'The specialty', { max: 128, fallback: '' }) ?? '';
  let specialtyName = null;
  if (specialtyId !== '') {
    const spec = store.get('specialties', '', specialtyId);
    if (!spec) throw refuse('specialtyId', 'The specialty does not exist.');
    specialtyName = spec.name ?? null;
  }
  const at = now();
  const record = {
    id: newId(), displayName, providerType, departmentId: dept.id, departmentName: dept.name ?? null,
    specialtyId, specialtyName, siteId, organizationId: site.organizationId ?? null, isActive: true,
    createdAt: at, updatedAt: at,
  };
  return { status: 201, body: store.insert(PROVIDERS, '', record) };
}

async function editProvider(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => {
    const found = provider(ctx, ctx.params.id);
    const next = { ...found, updatedAt: now() };
    if ('displayName' in body) next.displayName = fields.text(body, 'displayName', 'The display name', { required: true, max: 200 });
    if ('providerType' in body) next.providerType = fields.oneOf(body, 'providerType', 'The provider type', TYPES, { upper: true });
    if ('isActive' in body) next.isActive = fields.flag(body, 'isActive', 'Active', { fallback: true });
    if ('departmentId' in body) {
      const dept = store.get('departments', '', fields.id(body, 'departmentId', 'The department'));
      if (!dept || !inScope(ctx.sites, dept.siteId)) throw refuse('departmentId', 'The department does not exist.');
      next.departmentId = dept.id;
      next.departmentName = dept.name ?? null;
    }
    return { status: 200, body: store.update(PROVIDERS, '', next) };
  });
}

function byProvider(store, collection, providerId) {
  return store.query(collection, '', { filters: [{ names: ['providerId'], values: [providerId] }] });
}

// Its schedules and the slots nobody booked go with it.
function deleteProvider(ctx) {
  const { store } = ctx.app;
  return store.transaction(() => {
    const found = provider(ctx, ctx.params.id);
    for (const s of byProvider(store, SCHEDULES, found.id)) store.remove(SCHEDULES, '', s.id);
    for (const s of byProvider(store, SLOTS, found.id)) store.remove(SLOTS, '', s.id);
    store.remove(PROVIDERS, '', found.id);
    return { status: 200, body: { ok: true } };
  });
}

// ---- Schedules ---------------------------------------------------------------------------------

function listSchedules(ctx) {
  const found = provider(ctx, ctx.params.id);
  return { status: 200, body: byProvider(ctx.app.store, SCHEDULES, found.id) };
}

const minutesOf = (hhmm) => Number(hhmm.slice(0, 2)) * 60 + Number(hhmm.slice(3, 5));

function clock(body, field, label) {
  const value = fields.text(body, field, label, { required: true, max: 5 });
  if (!HHMM.test(value)) throw refuse(field, `${label} must be a time HH:MM on the 24-hour clock.`);
  return value;
}

async function addSchedule(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const dayOfWeek = fields.wholeNumber(body, 'dayOfWeek', 'The day of the week', { min: 0, max: 6 });
  const startTime = clock(body, 'startTime', 'The start time');
  const endTime = clock(body, 'endTime', 'The end time');
  const slotMinutes = fields.wholeNumber(body, 'slotMinutes', 'The slot duration', { min: 5, max: 480 });
  const start = minutesOf(startTime);
  const end = minutesOf(endTime);
  if (end <= start) throw refuse('endTime', 'The end time must be after the start time.');
  if (end - start < slotMinutes) throw refuse('slotMinutes', 'The slot duration is longer than the working period.');
  return store.transaction(() => {
    const found = provider(ctx, ctx.params.id);
    const clash = byProvider(store, SCHEDULES, found.id).find((s) => Number(s.dayOfWeek) === dayOfWeek
      && minutesOf(s.startTime) < end && start < minutesOf(s.endTime));
    if (clash) {
      throw refuse('startTime', `This period overlaps the schedule ${clash.startTime}–${clash.endTime} on the same day.`);
    }
    const at = now();
    const record = {
      id: newId(), providerId: found.id, siteId: found.siteId ?? null, dayOfWeek, startTime, endTime, slotMinutes,
      createdAt: at, updatedAt: at,
    };
    return { status: 201, body: store.insert(SCHEDULES, '', record) };
  });
}

function deleteSchedule(ctx) {
  const { store } = ctx.app;
  const found = store.get(SCHEDULES, '', ctx.params.id);
  if (!found || !inScope(ctx.sites, found.siteId)) throw notFound();
  store.remove(SCHEDULES, '', found.id);
  return { status: 200, body: { ok: true } };
}

// ---- Slots -------------------------------------------------------------------------------------

function instant(body, field, label) {
  const value = fields.text(body, field, label, { required: true, max: 40 });
  const ms = Date.parse(value);
  if (!/^\d{4}-\d{2}-\d{2}T/.test(value) || Number.isNaN(ms)) throw refuse(field, `${label} must be a date and time.`);
  return ms;
}

// The slots of every schedule that start within [startDate, endDate) and are not there yet. The
// working hours are the site's clock, which is East Africa Time (UTC+3, no daylight saving).
const SITE_OFFSET_MS = 3 * 3_600_000;

async function generateSlots(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const from = instant(body, 'startDate', 'The start');
  const to = instant(body, 'endDate', 'The end');
  if (to <= from) throw refuse('endDate', 'The end must be after the start.');
  if (to - from > MAX_PERIOD_DAYS * DAY_MS) throw refuse('endDate', `Slots are made for at most ${MAX_PERIOD_DAYS} days at a time.`);
  return store.transaction(() => {
    const found = provider(ctx, ctx.params.id);
    const schedules = byProvider(store, SCHEDULES, found.id);
    const have = new Set(byProvider(store, SLOTS, found.id).map((s) => s.startsAt));
    const at = now();
    let created = 0;
    const firstDay = Math.floor((from + SITE_OFFSET_MS) / DAY_MS) * DAY_MS - SITE_OFFSET_MS;
    for (let day = firstDay; day < to; day += DAY_MS) {
      const weekday = new Date(day + SITE_OFFSET_MS).getUTCDay();
      for (const s of schedules) {
        if (Number(s.dayOfWeek) !== weekday) continue;
        const length = Number(s.slotMinutes) * 60_000;
        const end = day + minutesOf(s.endTime) * 60_000;
        for (let t = day + minutesOf(s.startTime) * 60_000; t + length <= end; t += length) {
          if (t < from || t >= to) continue;
          const startsAt = new Date(t).toISOString();
          if (have.has(startsAt)) continue;
          have.add(startsAt);
          store.insert(SLOTS, '', {
            id: newId(), providerId: found.id, siteId: found.siteId ?? null, scheduleId: s.id, startsAt,
            endsAt: new Date(t + length).toISOString(), status: 'AVAILABLE', createdAt: at, updatedAt: at,
          });
          created++;
        }
      }
    }
    return { status: 200, body: { created } };
  });
}

function listSlots(ctx) {
  const found = provider(ctx, ctx.params.id);
  const rows = byProvider(ctx.app.store, SLOTS, found.id).sort((a, b) => a.startsAt.localeCompare(b.startsAt));
  return { status: 200, body: rows };
}

module.exports = {
  TYPES, listProviders, readProvider, createProvider, editProvider, deleteProvider,
  listSchedules, addSchedule, deleteSchedule, generateSlots, listSlots,
};
