'use strict';
// What the network bookings obey: each belongs to an organisation and a site that exist, holds a
// status of the bookings' vocabulary and a reference no other booking has; a linked patient exists
// and says how it was linked; a booking's visit exists, is of its patient at its site, came
// through the network, and is no other booking's; a cancelled booking says when and by whom; the
// times it was moved are the moves its history holds.

const { namesA, namesASite } = require('../../record-links.cjs');
const { BOOKINGS, STATUSES, BASES } = require('./bookings.cjs');

const blank = (v) => v === undefined || v === null || v === '';

module.exports = [
  namesASite([BOOKINGS], { required: true }),
  namesA(BOOKINGS, 'hospitalPatientId', 'patients'),
  namesA(BOOKINGS, 'visitId', 'visits'),
  {
    name: 'a network booking belongs to an organisation, holds a status of its vocabulary and a reference of its own, and a linked patient says how it was linked',
    check(records) {
      const references = new Map();
      return records.all(BOOKINGS).flatMap((b) => {
        const out = [];
        if (blank(b.organizationId)) out.push({ [BOOKINGS]: b.id, problem: 'no organisation' });
        if (!STATUSES.includes(b.status)) out.push({ [BOOKINGS]: b.id, status: b.status ?? null });
        if (blank(b.reference)) out.push({ [BOOKINGS]: b.id, problem: 'no reference' });
        else if (references.has(b.reference)) out.push({ [BOOKINGS]: b.id, reference: b.reference, problem: `also ${references.get(b.reference)}'s` });
        else references.set(b.reference, b.id);
        if (!blank(b.hospitalPatientId) && !BASES.includes(b.associationBasis)) out.push({ [BOOKINGS]: b.id, associationBasis: b.associationBasis ?? null });
        if (['ACCEPTED', 'REQUESTED'].includes(b.status) && !blank(b.visitId)) out.push({ [BOOKINGS]: b.id, problem: 'a visit before check-in' });
        if (b.status === 'CHECKED_IN' && blank(b.hospitalPatientId)) out.push({ [BOOKINGS]: b.id, problem: 'checked in without a patient' });
        if (b.status === 'CANCELLED' && (blank(b.cancelledAt) || blank(b.cancelledBy))) out.push({ [BOOKINGS]: b.id, problem: 'cancelled without when or by whom' });
        const moves = (Array.isArray(b.history) ? b.history : []).filter((h) => h.type === 'RESCHEDULED').length;
        if ((b.rescheduleCount ?? 0) !== moves) out.push({ [BOOKINGS]: b.id, rescheduleCount: b.rescheduleCount ?? 0, moves });
        return out;
      });
    },
  },
  {
    name: 'a network booking\'s visit is of its patient at its site, came through the network, and is no other booking\'s',
    check(records) {
      const visits = new Map(records.all('visits').map((v) => [String(v.id), v]));
      const taken = new Map();
      return records.all(BOOKINGS).filter((b) => !blank(b.visitId)).flatMap((b) => {
        const v = visits.get(String(b.visitId));
        if (!v) return [];
        const out = [];
        if (String(v.patientId ?? '') !== String(b.hospitalPatientId ?? '')) out.push({ [BOOKINGS]: b.id, visitId: b.visitId, problem: 'another patient\'s visit' });
        if (String(v.siteId ?? '') !== String(b.siteId ?? '')) out.push({ [BOOKINGS]: b.id, visitId: b.visitId, problem: 'a visit at another site' });
        if (v.origin !== 'VELTORA_NETWORK') out.push({ [BOOKINGS]: b.id, visitId: b.visitId, problem: 'a visit that did not come through the network' });
        if (taken.has(String(b.visitId))) out.push({ [BOOKINGS]: b.id, visitId: b.visitId, problem: `also ${taken.get(String(b.visitId))}'s` });
        taken.set(String(b.visitId), b.id);
        return out;
      });
    },
  },
];
