'use strict';
// What other areas may ask of the payer desk. It owns schemes, their memberships and claims, the
// custom-fee accounts and the insurers.

const SCHEMES = 'schemes';

// The scheme with this id, or null.
function schemeById(store, id) {
  if (id === undefined || id === null || id === '') return null;
  return store.get(SCHEMES, '', String(id));
}

// Whether a patient's bill may go to the scheme: it exists and is switched on.
function schemeIsActive(store, id) {
  return schemeById(store, id)?.isActive === true;
}

// The patient's membership of the scheme that is ACTIVE and not expired on `day` ("YYYY-MM-DD"),
// or null: a scheme shares an invoice only of its members.
function activeMembership(store, schemeId, patientId, day) {
  if (!schemeId || !patientId) return null;
  return store.query('scheme-memberships', '', { filters: [{ names: ['patientId'], values: [String(patientId)] }] })
    .find((m) => String(m.schemeId) === String(schemeId) && m.status === 'ACTIVE' && (!m.expiryDate || String(m.expiryDate) >= day)) ?? null;
}

// The number of the claim that holds the invoice's scheme share (one that is not rejected), or
// null: while it does, the share may not move.
function claimHolding(store, invoiceId) {
  for (const claim of store.listAll('scheme-claims')) {
    if (claim.status === 'REJECTED') continue;
    if ((claim.items ?? []).some((i) => String(i.invoiceId) === String(invoiceId))) return claim.claimNumber ?? claim.id;
  }
  return null;
}

const { insurerNamed } = require('./insurers.cjs');

// The schemes switched on at `siteIds` (null: every site), those of every site included, as
// {id, name} by name: the choices of the network's finance filter.
function schemeList(store, siteIds = null) {
  return store.listAll(SCHEMES)
    .filter((s) => s.isActive === true && (!siteIds || !s.siteId || siteIds.includes(String(s.siteId))))
    .map((s) => ({ id: s.id, name: s.name ?? '' }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

module.exports = { schemeById, schemeIsActive, insurerNamed, activeMembership, claimHolding, schemeList };
