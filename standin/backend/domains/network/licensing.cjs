'use strict';
// Licence monitoring: every practitioner's credentials by expiry band, the licence check (lapsed
// credentials marked expired, practitioners who may no longer practise marked so, exceptions
// raised and cleared), and the future appointments of practitioners found ineligible, each of
// which the clinic moves to another provider, cancels or leaves as it is. Appointments are the
// front desk's: read and changed through its api.cjs, each change naming the decision.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const fields = require('../../fields.cjs');
const { scopeIds, inScope } = require('../../site-access.cjs');
const frontdesk = require('../frontdesk/api.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const patients = require('../patients/api.cjs');
const {
  PRACTITIONERS, CREDENTIALS, EXCEPTIONS, DECISIONS, orgOf, orgRecords, daysUntil, words,
} = require('./common.cjs');
const { CREDENTIAL_TYPES, EXPIRING_DAYS, assess, credentialsByType, settingsOf, saveSettings } = require('./eligibility.cjs');

const STATES = ['VALID', 'EXPIRING', 'EXPIRED', 'MISSING', 'RENEWAL_PENDING'];
const WINDOWS = ['7', '14', '30', '60'];
const ACTIONS = ['REASSIGN', 'LEAVE_PENDING', 'CANCEL'];

const badQuery = (field, message) => new HttpError(400, 'BAD_QUERY', message, { field });

// One row per practitioner and credential type that counts: each on file (verified or lapsed)
// and each required one that is missing; practitioners who left the network are not watched.
function credentialRows(assessed, settings, nowMs) {
  const required = settings.requirements.filter((r) => r.active === true).map((r) => r.credentialType);
  const rows = [];
  for (const { practitioner: p, credentials, eligibility } of assessed) {
    if (['TERMINATED', 'REJECTED'].includes(p.networkStatus)) continue;
    const byType = credentialsByType(credentials);
    const types = CREDENTIAL_TYPES.filter((t) => required.includes(t) || byType.get(t)?.onFile);
    for (const type of types) {
      const { onFile = null, pending = null } = byType.get(type) ?? {};
      const days = onFile ? daysUntil(onFile.expiryDate, nowMs) : null;
      let state = !onFile ? 'MISSING' : days === null || days > EXPIRING_DAYS ? 'VALID' : days < 0 ? 'EXPIRED' : 'EXPIRING';
      if (pending) state = 'RENEWAL_PENDING';
      rows.push({
        practitionerId: p.id, practitionerName: p.legalName ?? '', specialty: p.specialty ?? null, credentialType: type,
        credentialId: onFile?.id ?? pending?.id ?? null, credentialNumber: onFile?.credentialNumber ?? null,
        renewalPending: Boolean(pending), expiryDate: onFile?.expiryDate ?? null, daysRemaining: days, state,
        required: required.includes(type), onFile: Boolean(onFile), eligibilityStatus: eligibility.status,
      });
    }
  }
  return rows;
}

// GET /api/network/licensing/summary?specialty=&credentialType=&status=&expiryWindow=
function summary(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const params = ctx.url.searchParams;
  const specialty = params.get('specialty') ?? '';
  const credentialType = params.get('credentialType') ?? '';
  const status = params.get('status') ?? '';
  const window = params.get('expiryWindow') ?? '';
  if (credentialType && !CREDENTIAL_TYPES.includes(credentialType)) throw badQuery('credentialType', `The credential type must be one of ${CREDENTIAL_TYPES.join(', ')}.`);
  if (status && !STATES.includes(status)) throw badQuery('status', `The state must be one of ${STATES.join(', ')}.`);
  if (window && !WINDOWS.includes(window)) throw badQuery('expiryWindow', `The expiry window must be one of ${WINDOWS.join(', ')} days.`);
  const nowMs = Date.now();
  const settings = settingsOf(store, org);
  const assessed = assess(store, org, orgRecords(store, PRACTITIONERS, org), nowMs);
  const all = credentialRows(assessed, settings, nowMs);
  const within = (r, n) => r.daysRemaining !== null && r.daysRemaining >= 0 && r.daysRemaining <= n && r.state !== 'MISSING';
  const cards = {
    eligible: assessed.filter((a) => a.practitioner.networkStatus === 'ACTIVE' && a.eligibility.status !== 'INELIGIBLE').length,
    expiring60: all.filter((r) => within(r, 60)).length,
    expiring30: all.filter((r) => within(r, 30)).length,
    expiring14: all.filter((r) => within(r, 14)).length,
    expiring7: all.filter((r) => within(r, 7)).length,
    expired: all.filter((r) => r.daysRemaining !== null && r.daysRemaining < 0).length,
    missingRequired: all.filter((r) => r.required && !r.onFile).length,
    renewalPending: all.filter((r) => r.renewalPending).length,
  };
  const rows = all.filter((r) => (!specialty || r.specialty === specialty) && (!credentialType || r.credentialType === credentialType)
    && (!status || r.state === status || (status === 'EXPIRING' && within(r, EXPIRING_DAYS)) || (status === 'EXPIRED' && r.daysRemaining !== null && r.daysRemaining < 0))
    && (!window || within(r, Number(window))));
  const specialties = [...new Set(assessed.map((a) => a.practitioner.specialty).filter((s) => typeof s === 'string' && s.trim()))].sort((a, b) => a.localeCompare(b));
  return { status: 200, body: { cards, rows, specialties, lastCheckAt: settings.lastCheckAt } };
}

// The practitioners found ineligible who see patients through a bookable provider.
function ineligibleProviders(store, org, nowMs) {
  const assessed = assess(store, org, orgRecords(store, PRACTITIONERS, org).filter((p) => p.providerId), nowMs);
  return assessed.filter((a) => a.eligibility.status === 'INELIGIBLE');
}

// The appointments still to come of ineligible practitioners at the user's sites, without those
// the clinic already chose to leave as they are.
function affected(ctx, org) {
  const { store } = ctx.app;
  const nowMs = Date.now();
  const ineligible = ineligibleProviders(store, org, nowMs);
  const byProvider = new Map(ineligible.map((a) => [String(a.practitioner.providerId), a]));
  const left = new Set(orgRecords(store, DECISIONS, org, [{ names: ['action'], values: ['LEAVE_PENDING'] }]).map((d) => String(d.appointmentId)));
  return frontdesk.upcomingAppointmentsWith(store, [...byProvider.keys()], new Date(nowMs).toISOString(), scopeIds(ctx.sites))
    .filter((a) => !left.has(String(a.id)))
    .map((a) => ({ appointment: a, assessed: byProvider.get(String(a.providerId)) }));
}

// GET /api/network/affected-appointments: a bare list, soonest first.
function affectedAppointments(ctx) {
  const { store } = ctx.app;
  const rows = affected(ctx, orgOf(ctx)).map(({ appointment: a, assessed }) => {
    const patient = patients.patientName(store, a.patientId);
    return {
      id: a.id, siteId: a.siteId, patientId: a.patientId, patientName: patient ? `${patient.firstName} ${patient.lastName}`.trim() : null,
      practitionerId: assessed.practitioner.id, practitionerName: assessed.practitioner.legalName ?? '', providerId: a.providerId,
      scheduledFor: a.scheduledFor, appointmentType: a.appointmentType ?? 'IN_PERSON', status: a.status,
      reasons: assessed.eligibility.reasons.map((r) => r.message),
    };
  });
  return { status: 200, body: rows };
}

// GET /api/network/reassign-options: the bookable providers of the user's sites that may take an
// appointment over (none linked to a practitioner found ineligible), a bare list.
function reassignOptions(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const blocked = new Set(ineligibleProviders(store, org, Date.now()).map((a) => String(a.practitioner.providerId)));
  const rows = orgsetup.bookableProviders(store, scopeIds(ctx.sites)).filter((p) => !blocked.has(String(p.id)))
    .map((p) => ({ id: p.id, name: orgsetup.providerLabel(p), siteId: p.siteId ?? null }));
  return { status: 200, body: rows };
}

// POST /api/network/affected-appointments/:id/resolve {action, newProviderId}
async function resolve(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const action = fields.oneOf(body, 'action', 'The decision', ACTIONS);
  const newProviderId = fields.id(body, 'newProviderId', 'The new provider', { required: action === 'REASSIGN' });
  if (action !== 'REASSIGN' && newProviderId) throw new HttpError(400, 'BAD_FIELD', 'Only a reassignment names a new provider.', { field: 'newProviderId' });
  const found = affected(ctx, org).find(({ appointment }) => String(appointment.id) === String(ctx.params.id));
  if (!found) {
    const a = frontdesk.appointmentById(store, ctx.params.id);
    if (!a || !inScope(ctx.sites, a.siteId)) throw new HttpError(404, 'NOT_FOUND', 'This appointment does not exist.');
    throw new HttpError(409, 'NOT_AFFECTED', 'This appointment no longer needs a decision.');
  }
  if (action === 'REASSIGN') {
    const provider = orgsetup.providerById(store, newProviderId);
    const blocked = new Set(ineligibleProviders(store, org, Date.now()).map((a) => String(a.practitioner.providerId)));
    if (!provider || !inScope(ctx.sites, provider.siteId) || blocked.has(String(provider.id)) || provider.isActive === false) {
      throw new HttpError(400, 'BAD_FIELD', 'Choose one of the providers offered for reassignment.', { field: 'newProviderId' });
    }
  }
  const at = now();
  const decision = {
    id: newId(), organizationId: org, appointmentId: found.appointment.id, siteId: found.appointment.siteId, action,
    practitionerId: found.assessed.practitioner.id, fromProviderId: found.appointment.providerId, newProviderId: newProviderId ?? null,
    decidedByName: ctx.session.user.fullName ?? null, createdAt: at, updatedAt: at,
  };
  const sourceRef = `network-decision:${decision.id}`;
  if (action === 'REASSIGN') frontdesk.moveAppointment(store, found.appointment.id, newProviderId, sourceRef);
  if (action === 'CANCEL') frontdesk.cancelAppointment(store, found.appointment.id, sourceRef);
  store.insert(DECISIONS, '', decision);
  return { status: 200, body: decision };
}

// POST /api/network/licensing/run-check: verified credentials past their expiry become expired;
// an active practitioner whose credential needed for bookings lapsed becomes expired; each
// practitioner found ineligible for a lapsed credential has one open exception, and one found
// eligible again has it resolved.
function runCheck(ctx) {
  const { store } = ctx.app;
  const org = orgOf(ctx);
  const at = now();
  const nowMs = Date.parse(at);
  let credentialsExpired = 0;
  for (const c of orgRecords(store, CREDENTIALS, org, [{ names: ['verificationStatus'], values: ['VERIFIED'] }])) {
    const days = daysUntil(c.expiryDate, nowMs);
    if (days !== null && days < 0) {
      store.update(CREDENTIALS, '', { ...c, verificationStatus: 'EXPIRED', updatedAt: at });
      credentialsExpired++;
    }
  }
  let practitionersExpired = 0;
  const open = new Map(orgRecords(store, EXCEPTIONS, org, [{ names: ['type'], values: ['CREDENTIAL_LAPSED'] }])
    .filter((e) => e.active === true).map((e) => [String(e.subjectId), e]));
  for (const { practitioner: p, eligibility } of assess(store, org, orgRecords(store, PRACTITIONERS, org), nowMs)) {
    const lapsed = eligibility.reasons.filter((r) => r.code === 'EXPIRED');
    if (p.networkStatus === 'ACTIVE' && lapsed.length) {
      store.update(PRACTITIONERS, '', { ...p, networkStatus: 'EXPIRED',
        statusHistory: [...(p.statusHistory ?? []), { at, action: 'LICENCE_CHECK', from: 'ACTIVE', to: 'EXPIRED', notes: lapsed.map((r) => r.message).join(' '), byName: null }],
        updatedAt: at });
      practitionersExpired++;
    }
    const existing = open.get(p.id);
    if (lapsed.length && !existing && !['TERMINATED', 'REJECTED'].includes(p.networkStatus)) {
      store.insert(EXCEPTIONS, '', {
        id: `exc-${newId()}`, organizationId: org, type: 'CREDENTIAL_LAPSED', subjectId: p.id, title: `${lapsed.map((r) => words(r.credentialType)).join(', ')} lapsed`,
        priority: p.providerId ? 'URGENT' : 'HIGH', escalation: null, managementStatus: 'OPEN', active: true, reference: p.legalName ?? '',
        providerName: p.legalName ?? '', detail: lapsed.map((r) => r.message).join(' '), since: at, resolvedAt: null,
        link: { tab: 'practitioners', id: p.id }, history: [], createdAt: at, updatedAt: at,
      });
    } else if (!lapsed.length && existing) {
      store.update(EXCEPTIONS, '', { ...existing, active: false, managementStatus: 'RESOLVED', resolvedAt: at,
        history: [...(existing.history ?? []), { at, event: 'RESOLVED', actor: null, detail: 'Resolved at the source by the licence check.' }], updatedAt: at });
    }
  }
  saveSettings(store, org, { lastCheckAt: at }, at);
  return { status: 200, body: { checkedAt: at, credentialsExpired, practitionersExpired } };
}

module.exports = { STATES, WINDOWS, ACTIONS, summary, affectedAppointments, reassignOptions, resolve, runCheck, credentialRows };
