'use strict';
// What the network's care routes share (referrals, continuity, consent, responsibility and the
// command centre's analysis): the collections, the patient's name and code as the register
// holds them, the organisation's practitioners by id, the activity feed every write adds to,
// a record of the organisation at the user's sites, and the readers of a page and a search.

const { HttpError, notFound } = require('../../http.cjs');
const { newId } = require('../../store.cjs');
const { inScope, scopeIds } = require('../../site-access.cjs');
const patients = require('../patients/api.cjs');
const { PRACTITIONERS, orgRecords } = require('./common.cjs');

const TRANSFERS = 'network-care-transfers';
const CARE_ITEMS = 'network-care-items';
const GRANTS = 'network-access-grants';
const CONSENTS = 'network-consents';
const ACCESS_EVENTS = 'network-access-events';
const TEMPLATES = 'network-consent-templates';
const RESPONSIBILITIES = 'network-responsibilities';
const ACTIVITY = 'network-activity';
const AI_REQUESTS = 'network-ai-requests';

const badQuery = (field, message) => new HttpError(400, 'BAD_QUERY', message, { field });

// The patient as the register names them: {name, code}; the stored name when the register has
// no such patient.
function patientOf(store, record) {
  const p = patients.patientById(store, record.patientId);
  if (!p) return { name: record.patientName ?? '', code: record.patientCode ?? '' };
  return { name: `${p.firstName ?? ''} ${p.lastName ?? ''}`.trim(), code: p.patientCode ?? '' };
}

// The organisation's practitioners by id.
function practitionerMap(store, org) {
  return new Map(orgRecords(store, PRACTITIONERS, org).map((p) => [String(p.id), p]));
}

// The doctors a patient's care may move to: the organisation's active practitioners.
function activeDoctors(store, org) {
  return orgRecords(store, PRACTITIONERS, org).filter((p) => p.networkStatus === 'ACTIVE')
    .map((p) => ({ id: p.id, name: p.legalName ?? '', specialty: p.specialty ?? null }));
}

// The organisation's records of a collection at the user's sites (a record of no site is the
// organisation's own), filtered in SQL by organisation and site.
function visibleRecords(ctx, collection, org, filters = []) {
  return ctx.app.store.query(collection, '', { sites: scopeIds(ctx.sites), filters: [{ names: ['organizationId'], values: [org] }, ...filters] })
    .filter((r) => inScope(ctx.sites, r.siteId));
}

// One record of the organisation at the user's sites, else 404 (another site's reads as none).
function visibleRecord(ctx, collection, id, org) {
  const r = ctx.app.store.get(collection, '', String(id));
  if (!r || String(r.organizationId) !== String(org) || !inScope(ctx.sites, r.siteId)) throw notFound();
  return r;
}

// Adds one line to the network's activity feed (the command centre's "Activity").
const AREAS = ['REFERRAL', 'RESULT', 'RESPONSIBILITY', 'COMPLIANCE', 'FINANCE', 'MANAGEMENT'];
function recordActivity(store, { org, siteId = null, area, label, reference = null, providerName = null, linkType = null, linkId = null, actorName = null }, at) {
  if (!AREAS.includes(area)) throw new Error(`unknown activity area ${area}`);
  store.insert(ACTIVITY, '', { id: newId(), organizationId: String(org), siteId, at, area, label, reference, providerName, linkType,
    linkId: linkId === null ? null : String(linkId), actorName, createdAt: at, updatedAt: at });
}

// A whole number of the query, or `fallback` when left out; 400 naming it otherwise.
function wholeParam(params, key, { min, max, fallback }) {
  const v = params.get(key);
  if (v === null || v === '') return fallback;
  if (!/^\d{1,9}$/.test(v) || Number(v) < min) throw badQuery(key, `${key} must be a whole number of at least ${min}.`);
  return Math.min(Number(v), max);
}

function pageParams(ctx, { limit = 25 } = {}) {
  const p = ctx.url.searchParams;
  return { page: wholeParam(p, 'page', { min: 1, max: 100000, fallback: 1 }), limit: wholeParam(p, 'limit', { min: 1, max: 200, fallback: limit }) };
}

// A code of the query: one of `allowed`, or empty when left out; 400 naming it otherwise.
function codeParam(params, key, allowed) {
  const v = params.get(key) ?? '';
  if (v && !allowed.includes(v)) throw badQuery(key, `${key} must be one of ${allowed.join(', ')}.`);
  return v;
}

// The search text of the query, trimmed and lower-cased ('' when none).
const searchParam = (params, key = 'q') => (params.get(key) ?? '').trim().toLowerCase();
const matches = (needle, ...texts) => !needle || texts.some((t) => typeof t === 'string' && t.toLowerCase().includes(needle));

module.exports = {
  TRANSFERS, CARE_ITEMS, GRANTS, CONSENTS, ACCESS_EVENTS, TEMPLATES, RESPONSIBILITIES, ACTIVITY, AI_REQUESTS, AREAS,
  badQuery, patientOf, practitionerMap, activeDoctors, visibleRecords, visibleRecord, recordActivity, wholeParam, pageParams, codeParam,
  searchParam, matches,
};
