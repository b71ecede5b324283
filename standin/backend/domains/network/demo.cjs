'use strict';
const { demoDepartments } = require('../orgsetup/api.cjs');
// Demo data of the healthcare network: a visit that came through the network
// today, with its documentation obligations in several states. Fixed ids: a
// second run keeps what is there.

function put(store, collection, record, at) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', { ...record, createdAt: record.createdAt ?? at, updatedAt: record.updatedAt ?? at });
  return true;
}

function seedDemo({ store, at, sites, accounts }) {
  let added = 0;
  const add = (collection, record) => { if (put(store, collection, record, at)) added++; };
  const created = new Date(new Date(at).getTime() - 3 * 3600000).toISOString();
  const day = created.slice(0, 10).replaceAll('-', '');
  // The visit's patient comes from the visits area's demo (seeded in the same run).
  add('visits', {
    id: 'demo-visit-network-1', visitCode: `VIS-${day}-950`, patientId: 'demo-pat-5', siteId: sites.main.id,
    organizationId: sites.main.organizationId ?? null, status: 'IN_CONSULT', visitType: 'OPD', category: 'Consultation',
    origin: 'VELTORA_NETWORK', departmentId: demoDepartments(store, sites, at).main.opd.id, visitDate: created.slice(0, 10), visitPriority: 'NORMAL',
    toSeeDoctorName: accounts.DOCTOR?.fullName ?? 'Doctor', billMode: 'INSURANCE', coPayPercent: 0, createdAt: created,
  });
  const booking = 'NW-BK-20431';
  const obligation = (n, serviceType, status, extra = {}) => add('network-obligations', {
    id: `demo-nwo-${n}`, visitId: 'demo-visit-network-1', bookingReference: booking, serviceType, status, missing: [], ...extra,
  });
  obligation(1, 'DOCTOR_CONSULTATION', 'IN_PROGRESS', { missing: [{ label: 'Final diagnosis' }, { label: 'Treatment plan' }] });
  obligation(2, 'LABORATORY', 'AWAITING', { pendingReason: 'RESULTS', missing: [{ label: 'Full blood count result' }] });
  obligation(3, 'PHARMACY', 'OVERDUE', { missing: [{ label: 'Dispensing record' }] });
  obligation(4, 'IMAGING', 'COMPLETE');
  obligation(5, 'INPATIENT', 'EXCEPTION_REVIEW', {
    exception: { status: 'PENDING', reasonType: 'TRANSFER_OR_REFERRAL', explanation: 'Transferred to the regional hospital.' },
  });
  // Referrals accepted at the main site that need a ward bed: one waiting, one with a bed held
  // (inpatient care's demo holds it), one whose consent has lapsed; two older ones closed.
  const referral = (n, reference, patientName, extra) => add('network-referrals', {
    id: `demo-nref-${n}`, reference, patientName, siteId: sites.main.id, status: 'ACCEPTED', needsBed: true, accessValid: true,
    urgency: 'URGENT', service: 'Inpatient admission', ...extra,
  });
  referral(1, 'NW-REF-7731', 'Esther Nalwoga', { service: 'Medical admission', scheduledAt: new Date(Date.parse(at) + 4 * 3600000).toISOString() });
  referral(2, 'NW-REF-7702', 'Peter Ssemanda', { urgency: 'EMERGENCY', service: 'Obstetric care' });
  referral(3, 'NW-REF-7690', 'Ruth Akello', { urgency: 'ROUTINE', service: 'Surgical review', accessValid: false });
  referral(4, 'NW-REF-7655', 'Daniel Opio', { status: 'CLOSED' });
  referral(5, 'NW-REF-7610', 'Mary Atim', { status: 'CLOSED' });
  return added ? ['Network: a network visit today with five documentation obligations (one overdue); three referrals waiting for a bed.'] : [];
}

module.exports = { seedDemo };
