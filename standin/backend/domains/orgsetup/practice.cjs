'use strict';
// An independent practice: its verification and licence (the platform's to
// change), its public page and link-preview image, its weekly appointment
// availability and the booking requests its public page receives. Its people
// read it; only its owner changes the page, the image and the availability.
// A booking request goes from NEW to BOOKED (with its appointment) or
// DECLINED, once.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');
const fields = require('../../fields.cjs');

const PRACTICES = 'practices';
const REQUESTS = 'practice-booking-requests';
const IMAGES = 'practice-seo-images';
const MAX_IMAGE_BYTES = 900 * 1024;
const HHMM = /^([01]\d|2[0-3]):([0-5]\d)$/;

const refuse = (field, message) => new HttpError(400, 'BAD_FIELD', message, { field });
const NOT_OWNER = () => new HttpError(403, 'FORBIDDEN', 'Only the practice\'s owner can change this.');

// The practice of the signed-in user: the one at a site the user works at.
function practiceOf(ctx) {
  const found = ctx.app.store.list(PRACTICES).find((p) => inScope(ctx.sites, p.siteId));
  if (!found) throw notFound();
  return found;
}

const isOwner = (ctx, practice) => practice.ownerId === ctx.session.user?.id;

function staffCount(ctx, practice) {
  return ctx.app.local.list().filter((a) => a.isActive !== false && (a.siteIds ?? []).includes(practice.siteId)).length;
}

function view(ctx, practice) {
  const { ownerId: _o, staffLimit, availability: _a, ...rest } = practice;
  return { ...rest, isOwner: isOwner(ctx, practice), staff: { active: staffCount(ctx, practice), limit: staffLimit ?? null } };
}

function readPractice(ctx) {
  return { status: 200, body: view(ctx, practiceOf(ctx)) };
}

async function editPractice(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  return store.transaction(() => {
    const practice = practiceOf(ctx);
    if (!isOwner(ctx, practice)) throw NOT_OWNER();
    const next = { ...practice, updatedAt: now() };
    if ('publicDescription' in body) {
      next.publicDescription = fields.text(body, 'publicDescription', 'The description', { multiline: true, max: 2000, fallback: '' }) ?? '';
    }
    if ('publicEnabled' in body) {
      if (typeof body.publicEnabled !== 'boolean') throw refuse('publicEnabled', 'The public page is either on or off.');
      if (body.publicEnabled && !practice.operational) {
        throw new HttpError(409, 'NOT_VERIFIED', 'The public page can be switched on once the platform has verified the practice.');
      }
      next.publicEnabled = body.publicEnabled;
    }
    return { status: 200, body: view(ctx, store.update(PRACTICES, '', next)) };
  });
}

// What is left to do before the practice takes bookings; the public page is optional.
function readSetup(ctx) {
  const practice = practiceOf(ctx);
  if (!isOwner(ctx, practice)) throw NOT_OWNER();
  const services = ctx.app.store.query('service-catalog', '', { filters: [{ names: ['siteId'], values: [practice.siteId] }], limit: 1 });
  const availability = Array.isArray(practice.availability) ? practice.availability : [];
  const steps = [
    { label: 'Add your services and prices', done: services.length > 0, optional: false },
    { label: 'Set your appointment availability', done: availability.length > 0, optional: false },
    { label: 'Describe your practice and switch on its public page', done: practice.publicEnabled === true, optional: true },
  ];
  return { status: 200, body: { steps, availability } };
}

async function putAvailability(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const list = fields.list(body, 'days', 'The days', { max: 7 });
  const days = [];
  const seen = new Set();
  for (const [i, entry] of list.entries()) {
    if (!entry || typeof entry !== 'object' || Array.isArray(entry)) throw refuse('days', `Day ${i + 1} must be an object.`);
    const dayOfWeek = fields.wholeNumber(entry, 'dayOfWeek', 'The day of the week', { min: 0, max: 6 });
    if (seen.has(dayOfWeek)) throw refuse('days', 'Each day of the week may appear once.');
    seen.add(dayOfWeek);
    const startTime = fields.text(entry, 'startTime', 'The start time', { required: true, max: 5 });
    const endTime = fields.text(entry, 'endTime', 'The end time', { required: true, max: 5 });
    if (!HHMM.test(startTime) || !HHMM.test(endTime)) throw refuse('days', 'Times are HH:MM on the 24-hour clock.');
    if (endTime <= startTime) throw refuse('days', `The end of day ${dayOfWeek} must be after its start.`);
    const slotMinutes = fields.wholeNumber(entry, 'slotMinutes', 'The appointment length', { min: 5, max: 240 });
    days.push({ dayOfWeek, startTime, endTime, slotMinutes });
  }
  return store.transaction(() => {
    const practice = practiceOf(ctx);
    if (!isOwner(ctx, practice)) throw NOT_OWNER();
    store.update(PRACTICES, '', { ...practice, availability: days, updatedAt: now() });
    return { status: 200, body: { days } };
  });
}

function readSeoImage(ctx) {
  const practice = practiceOf(ctx);
  const image = ctx.app.store.get(IMAGES, '', practice.id);
  return { status: 200, body: { image: image ? { status: image.status, note: image.note ?? '', alt: image.alt ?? '', bytes: image.bytes } : null } };
}

// Only JPEG, PNG and WebP pictures, told by their first bytes, not by a name.
function pictureKind(bytes) {
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  if (bytes.length >= 8 && bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'image/png';
  if (bytes.length >= 12 && bytes.toString('latin1', 0, 4) === 'RIFF' && bytes.toString('latin1', 8, 12) === 'WEBP') return 'image/webp';
  return null;
}

async function sendSeoImage(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const alt = fields.text(body, 'alt', 'The description', { max: 300, fallback: '' }) ?? '';
  const content = body.contentBase64;
  if (typeof content !== 'string' || content === '' || !/^[A-Za-z0-9+/]+={0,2}$/.test(content)) {
    throw refuse('contentBase64', 'The picture must be sent in Base64.');
  }
  const bytes = Buffer.from(content, 'base64');
  if (bytes.length > MAX_IMAGE_BYTES) throw refuse('contentBase64', 'Image not uploaded: use a JPEG, PNG or WebP under 900 KB.');
  const kind = pictureKind(bytes);
  if (!kind) throw refuse('contentBase64', 'Image not uploaded: use a JPEG, PNG or WebP under 900 KB.');
  return store.transaction(() => {
    const practice = practiceOf(ctx);
    if (!isOwner(ctx, practice)) throw NOT_OWNER();
    const at = now();
    const record = { id: practice.id, status: 'PENDING_REVIEW', note: '', alt, kind, bytes: bytes.length, contentBase64: content, createdAt: at, updatedAt: at };
    if (store.get(IMAGES, '', practice.id)) store.update(IMAGES, '', record);
    else store.insert(IMAGES, '', record);
    return { status: 201, body: { image: { status: record.status, note: '', alt, bytes: record.bytes } } };
  });
}

function listRequests(ctx) {
  const practice = practiceOf(ctx);
  const rows = ctx.app.store.query(REQUESTS, '', { filters: [{ names: ['practiceId'], values: [practice.id] }] });
  return { status: 200, body: rows };
}

async function handleRequest(ctx) {
  const { store } = ctx.app;
  const body = await readJsonObject(ctx.req);
  const action = fields.oneOf(body, 'action', 'The action', ['BOOK', 'DECLINE'], { upper: true });
  const appointmentId = action === 'BOOK' ? fields.id(body, 'appointmentId', 'The appointment') : null;
  return store.transaction(() => {
    const practice = practiceOf(ctx);
    const request = store.get(REQUESTS, '', ctx.params.id);
    if (!request || request.practiceId !== practice.id) throw notFound();
    if (request.status !== 'NEW') {
      throw new HttpError(409, 'ALREADY_HANDLED', `This request was already handled (${request.status}).`);
    }
    if (appointmentId && !store.get('appointments', '', appointmentId)) throw refuse('appointmentId', 'The appointment does not exist.');
    const at = now();
    const next = { ...request, status: action === 'BOOK' ? 'BOOKED' : 'DECLINED', appointmentId, handledBy: ctx.session.user?.id ?? null, handledAt: at, updatedAt: at };
    return { status: 200, body: store.update(REQUESTS, '', next) };
  });
}

function practiceRoutes({ readers, writers }) {
  return [
    { method: 'GET', path: '/api/practice/me', handler: readPractice, needs: readers },
    { method: 'PATCH', path: '/api/practice/me', fields: { publicDescription: { kind: 'note', max: 2000 }, publicEnabled: 'flag' }, handler: editPractice, needs: writers },
    { method: 'GET', path: '/api/practice/setup', handler: readSetup, needs: writers },
    { method: 'PUT', path: '/api/practice/availability', fields: { days: 'list' }, handler: putAvailability, needs: writers },
    { method: 'GET', path: '/api/practice/seo-image', handler: readSeoImage, needs: readers },
    // A picture of 900 KB is 1.2 MB in Base64.
    { method: 'POST', path: '/api/practice/seo-image', fields: { alt: { kind: 'text', max: 300 }, contentBase64: { kind: 'text', max: 1_250_000 } }, handler: sendSeoImage, needs: writers, bodyLimit: 2 * 1024 * 1024 },
    { method: 'GET', path: '/api/practice/booking-requests', handler: listRequests, needs: readers },
    { method: 'POST', path: '/api/practice/booking-requests/:id/handle', fields: { action: 'text', appointmentId: 'id' }, handler: handleRequest, needs: { feature: 'appointments', right: 'create', roles: writers.roles } },
  ];
}

// The staff limit of the practice at a site, or null when none runs there.
function staffLimitAt(store, siteIds) {
  const practice = store.list(PRACTICES).find((p) => (siteIds ?? []).includes(p.siteId));
  return practice ? { limit: practice.staffLimit ?? null, siteId: practice.siteId } : null;
}

// The site of the practice the signed-in user works at, or null.
function practiceSiteOf(ctx) {
  return ctx.app.store.list(PRACTICES).find((p) => inScope(ctx.sites, p.siteId))?.siteId ?? null;
}

module.exports = { practiceRoutes, staffLimitAt, practiceSiteOf, MAX_IMAGE_BYTES };
