'use strict';
const { demoDepartments } = require('../orgsetup/api.cjs');
const { seedPartnerProviders } = require('./provider-demo.cjs');
const { seedServices } = require('./service-demo.cjs');
const { seedOwnProfile } = require('./online-profile.cjs');
// Demo data of the healthcare network: a visit that came through the network
// today, with its documentation obligations in several states. Fixed ids: a
// second run keeps what is there.

function put(store, collection, record, at) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', { ...record, createdAt: record.createdAt ?? at, updatedAt: record.updatedAt ?? at });
  return true;
}

function seedDemo({ store, at, sites, accounts, moreAccounts }) {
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
    urgency: 'URGENT', service: 'Inpatient admission', events: timeline(extra.status ?? 'ACCEPTED', created, {}), ...extra,
  });
  referral(1, 'NW-REF-7731', 'Esther Nalwoga', { service: 'Medical admission', scheduledAt: new Date(Date.parse(at) + 4 * 3600000).toISOString() });
  referral(2, 'NW-REF-7702', 'Peter Ssemanda', { urgency: 'EMERGENCY', service: 'Obstetric care' });
  referral(3, 'NW-REF-7690', 'Ruth Akello', { urgency: 'ROUTINE', service: 'Surgical review', accessValid: false });
  referral(4, 'NW-REF-7655', 'Daniel Opio', { status: 'CLOSED' });
  referral(5, 'NW-REF-7610', 'Mary Atim', { status: 'CLOSED' });
  const lines = added ? ['Network: a network visit today with five documentation obligations (one overdue); three referrals waiting for a bed.'] : [];
  const core = seedNetworkCore({ store, at, sites, accounts });
  const partners = seedPartnerProviders({ store, at, sites, DEMO_PDF, DEMO_PNG });
  const services = seedServices({ store, at, org: sites.main.organizationId ? String(sites.main.organizationId) : null, DEMO_PDF });
  // The demo's network practitioner's own register entry, for the online profile page.
  const self = moreAccounts?.['network.practitioner'];
  if (self) seedOwnProfile({ store, at, org: sites.main.organizationId, email: self.email, name: 'Dr. Demo Network Practitioner', documentId: 'demo-ndoc-pdf' });
  const reviews = require('./documentation-demo.cjs').seedDocumentationReviews({ store, at, accounts });
  return [...lines, ...(core ? [core] : []), ...(partners ? [partners] : []), ...(services ? [services] : []), ...(reviews ? [reviews] : [])];
}

// ---- The network core: partner providers, practitioners, credentials, contracts, exceptions ----

const DAY = 86_400_000;
// The smallest real documents, so that "Open document" opens something: a PDF page and a PNG dot.
const DEMO_PDF = Buffer.from('%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n'
  + '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n');
const DEMO_PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000'
  + '1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082', 'hex');

function seedNetworkCore({ store, at, sites, accounts }) {
  const org = sites.main.organizationId ? String(sites.main.organizationId) : null;
  if (!org || store.get('network-practitioners', '', 'demo-np-1')) return null;
  const nowMs = Date.parse(at);
  const dayAt = (n) => new Date(nowMs + n * DAY).toISOString().slice(0, 10);
  const when = (hours) => new Date(nowMs + hours * 3600000).toISOString();
  const add = (collection, record) => put(store, collection, { organizationId: org, ...record }, at);
  add('network-documents', { id: 'demo-ndoc-pdf', fileName: 'scan.pdf', contentType: 'application/pdf', size: DEMO_PDF.length, data: DEMO_PDF.toString('base64') });
  add('network-documents', { id: 'demo-ndoc-png', fileName: 'scan.png', contentType: 'image/png', size: DEMO_PNG.length, data: DEMO_PNG.toString('base64') });

  // The partner providers and their locations are provider-demo.cjs's.

  // Practitioners in every onboarding status; Dr Kato and Dr Achieng see patients through the
  // front desk's bookable providers of the main site (Kato's practising licence has lapsed).
  const practitioners = [
    [1, 'Dr. Joseph Kato', 'Surgery', 'ACTIVE', 'demo-prov-main-kato', 'INDEPENDENT_CONTRACTOR'],
    [2, 'Dr. Mary Achieng', 'Paediatrics', 'ACTIVE', 'demo-prov-main-achieng', 'INTERNAL'],
    [3, 'Dr. Aisha Nankya', 'Obstetrics & Gynaecology', 'ACTIVE', null, 'INDEPENDENT_CONTRACTOR'],
    [4, 'Dr. Brian Wafula', 'Internal Medicine', 'VERIFIED', null, 'PARTNER_FACILITY'],
    [5, 'Dr. Grace Nabirye', 'Dermatology', 'UNDER_REVIEW', null, 'INDEPENDENT_CONTRACTOR'],
    [6, 'Dr. Peter Mugisha', 'Psychiatry', 'APPLICATION_SUBMITTED', null, 'INDEPENDENT_CONTRACTOR'],
    [7, 'Dr. Ruth Akello', 'General Practice', 'DRAFT', null, 'INDEPENDENT_CONTRACTOR'],
    [8, 'Dr. Henry Otim', 'Orthopaedics', 'SUSPENDED', null, 'OTHER'],
    [9, 'Dr. Lydia Auma', 'Ophthalmology', 'EXPIRED', null, 'INDEPENDENT_CONTRACTOR'],
    [10, 'Dr. Moses Ssebunya', 'Radiology', 'REJECTED', null, 'INDEPENDENT_CONTRACTOR'],
    [11, 'Dr. Sarah Nansubuga', 'Anaesthesia', 'TERMINATED', null, 'INDEPENDENT_CONTRACTOR'],
  ];
  for (const [n, legalName, specialty, networkStatus, providerId, employmentRelationship] of practitioners) {
    const first = legalName.split(' ')[1].toLowerCase();
    add('network-practitioners', {
      id: `demo-np-${n}`, legalName, email: `${first}.${n}@practitioners.demo.veltora.test`, phone: `+256 772 40${String(n).padStart(4, '0')}`,
      specialty, subspecialty: null, regulatoryBody: 'Uganda Medical and Dental Practitioners Council', registrationNumber: `UMDPC-${2400 + n}`,
      qualifications: 'MBChB (Makerere)', currentWorkplaces: n % 2 ? 'Mbale Regional Referral Hospital' : null,
      languages: n % 3 ? ['English', 'Luganda'] : ['English', 'Lumasaba'], consultationFee: 40000 + n * 5000, telemedicineEnabled: n % 2 === 0,
      employmentRelationship, networkStatus, accountStatus: n <= 3 ? 'ACTIVE' : n === 4 ? 'INVITED' : 'NONE',
      ...(n === 4 ? { invitedAt: when(-24), invitationExpiresAt: when(24 * 6) } : {}), providerId, statusHistory: [],
    });
  }
  // Credentials: [practitioner, type, status, expiry in days (null: none), notes, document]
  const credentials = [
    [1, 'PROFESSIONAL_REGISTRATION', 'VERIFIED', 700, null, 'pdf'], [1, 'ANNUAL_PRACTISING_LICENCE', 'VERIFIED', -5, null, 'pdf'],
    [1, 'PROFESSIONAL_INDEMNITY', 'VERIFIED', 150, null, 'png'],
    [2, 'PROFESSIONAL_REGISTRATION', 'VERIFIED', null, null, 'pdf'], [2, 'ANNUAL_PRACTISING_LICENCE', 'VERIFIED', 20, null, 'pdf'],
    [2, 'ANNUAL_PRACTISING_LICENCE', 'PENDING', 385, null, 'pdf'], [2, 'PROFESSIONAL_INDEMNITY', 'VERIFIED', 6, null, 'png'],
    [3, 'PROFESSIONAL_REGISTRATION', 'VERIFIED', 900, null, 'pdf'], [3, 'ANNUAL_PRACTISING_LICENCE', 'VERIFIED', 200, null, 'pdf'],
    [3, 'PROFESSIONAL_INDEMNITY', 'VERIFIED', 320, null, 'png'], [3, 'SPECIALIST_REGISTRATION', 'VERIFIED', 45, null, 'pdf'],
    [4, 'PROFESSIONAL_REGISTRATION', 'VERIFIED', 500, null, 'pdf'], [4, 'ANNUAL_PRACTISING_LICENCE', 'VERIFIED', 12, null, 'pdf'],
    [5, 'PROFESSIONAL_REGISTRATION', 'PENDING', 600, null, 'pdf'], [5, 'ANNUAL_PRACTISING_LICENCE', 'PENDING', 300, null, 'png'],
    [6, 'PROFESSIONAL_REGISTRATION', 'REJECTED', 400, 'The scan is unreadable; upload a clearer copy.', 'png'],
    [6, 'DEGREE', 'PENDING', null, null, 'pdf'],
    [8, 'ANNUAL_PRACTISING_LICENCE', 'VERIFIED', 30, null, 'pdf'], [9, 'ANNUAL_PRACTISING_LICENCE', 'EXPIRED', -40, null, 'pdf'],
  ];
  credentials.forEach(([n, credentialType, verificationStatus, days, notes, doc], i) => add('network-credentials', {
    id: `demo-ncr-${i + 1}`, practitionerId: `demo-np-${n}`, credentialType, credentialNumber: `${credentialType.split('_').map((w) => w[0]).join('')}-${7100 + i}`,
    issuingAuthority: credentialType === 'DEGREE' ? 'Makerere University' : 'UMDPC', issuedDate: dayAt(-300), expiryDate: days === null ? null : dayAt(days),
    verificationStatus, verificationNotes: notes, documentId: `demo-ndoc-${doc}`,
  }));
  // Contracts in every status: [practitioner, status, type, model, effective (days), expiry (days or null), extra]
  const contracts = [
    [1, 'ACTIVE', 'INDEPENDENT_PRACTITIONER_AGREEMENT', 'PER_CONSULTATION', -200, 165, { acceptedAt: when(-24 * 205) }],
    [2, 'ACTIVE', 'CONSULTANT_AGREEMENT', 'SESSION_RATE', -330, 25, { acceptedAt: when(-24 * 335) }],
    [3, 'SIGNED', 'TELEMEDICINE_PRACTITIONER_AGREEMENT', 'REVENUE_SHARE', 10, 375, { acceptedAt: when(-30) }],
    [3, 'EXPIRED', 'INDEPENDENT_PRACTITIONER_AGREEMENT', 'PER_CONSULTATION', -400, -35, { acceptedAt: when(-24 * 405) }],
    [4, 'SENT', 'FACILITY_AFFILIATED_PRACTITIONER_AGREEMENT', 'RETAINER', 14, null, { sentAt: when(-48) }],
    [4, 'VIEWED', 'OTHER', 'CUSTOM', 14, 379, { sentAt: when(-72) }],
    [5, 'DRAFT', 'INDEPENDENT_PRACTITIONER_AGREEMENT', 'PER_CONSULTATION', 30, null, {}],
    [6, 'ACCEPTED', 'CONSULTANT_AGREEMENT', 'PER_CONSULTATION', 7, 372, { acceptedAt: when(-5) }],
    [8, 'TERMINATED', 'INDEPENDENT_PRACTITIONER_AGREEMENT', 'PER_CONSULTATION', -150, 215, { terminationDate: dayAt(-3), terminationReason: 'Suspended by the council pending a hearing.' }],
    [11, 'CANCELLED', 'INDEPENDENT_PRACTITIONER_AGREEMENT', 'PER_CONSULTATION', -20, null, {}],
  ];
  contracts.forEach(([n, status, contractType, remunerationModel, effective, expiry, extra], i) => add('network-contracts', {
    id: `demo-nct-${i + 1}`, practitionerId: `demo-np-${n}`, contractReference: `PC-${at.slice(0, 4)}-${String(i + 1).padStart(4, '0')}`, status,
    contractType, remunerationModel, remunerationDetails: remunerationModel === 'PER_CONSULTATION' ? 'UGX 35,000 per consultation' : null,
    effectiveDate: dayAt(effective), expiryDate: expiry === null ? null : dayAt(expiry), acceptedAt: null, terminationDate: null, terminationReason: null,
    documentId: i % 3 === 2 ? null : 'demo-ndoc-pdf', signedDocumentId: ['ACTIVE', 'SIGNED', 'EXPIRED', 'TERMINATED'].includes(status) ? 'demo-ndoc-png' : null,
    history: [], ...extra,
  }));

  // Exceptions of every priority and in each way of handling them.
  const exceptions = [
    ['CREDENTIAL_LAPSED', 'Annual practising licence lapsed', 'CRITICAL', 'ESCALATED', 'OPEN', true, 'Dr. Joseph Kato', 'Dr. Joseph Kato',
      'The practising licence expired 5 days ago; the practitioner still has appointments booked.', -24 * 5, { tab: 'practitioners', id: 'demo-np-1' }],
    ['REFERRAL_NO_RESPONSE', 'No answer to an urgent referral', 'URGENT', null, 'OPEN', true, 'NW-REF-7744', 'Elgon Specialist Clinic',
      'Sent 3 days ago; the provider has not accepted or declined.', -72, { tab: 'referrals', id: 'demo-nref-7' }],
    ['RESULT_OVERDUE', 'Imaging result not returned', 'HIGH', null, 'ACKNOWLEDGED', true, 'NW-REF-7750', 'Mbale Regional Imaging Centre',
      'The scan was done 4 days ago; no report has come back.', -96, { tab: 'referrals', id: 'demo-nref-8' }],
    ['FOLLOW_UP_OVERDUE', 'Follow-up not booked', 'MEDIUM', null, 'ASSIGNED', true, 'NW-REF-7762', 'Kapchorwa Maternity Home',
      'The discharge letter asks for a review within a week.', -30, { tab: 'continuity' }],
    ['CONTRACT_EXPIRING', 'Practitioner contract ends soon', 'LOW', null, 'OPEN', true, 'PC-0002', 'Dr. Mary Achieng',
      'The consultant agreement ends in 25 days.', -10, { tab: 'contracts' }],
    ['CONSENT_MISSING', 'Consent to share not recorded', 'HIGH', null, 'DISMISSED', true, 'NW-REF-7655', 'Elgon Specialist Clinic',
      'The patient\'s consent was taken on paper.', -120, { tab: 'consent' }],
    ['SETTLEMENT_DISPUTE', 'Settlement amount disputed', 'MEDIUM', null, 'RESOLVED', false, 'NW-REF-7610', 'Tororo Community Pharmacy',
      'The pharmacy disputed the dispensing fee; settled after review.', -240, { tab: 'finance' }],
  ];
  exceptions.forEach(([type, title, priority, escalation, managementStatus, active, reference, providerName, detail, hours, link], i) => {
    const history = [];
    if (escalation) history.push({ at: when(hours + 2), event: 'ESCALATED', actor: 'Demo Org Admin', detail: null });
    if (managementStatus === 'ACKNOWLEDGED') history.push({ at: when(hours + 3), event: 'ACKNOWLEDGED', actor: 'Demo Org Admin', detail: null });
    if (managementStatus === 'ASSIGNED') history.push({ at: when(hours + 3), event: 'ASSIGNED', actor: 'Demo Institutional Owner', detail: 'Assigned to Demo Org Admin' });
    if (managementStatus === 'DISMISSED') history.push({ at: when(hours + 5), event: 'DISMISSED', actor: 'Demo Org Admin', detail: 'Paper consent scanned into the record.' });
    if (managementStatus === 'RESOLVED') history.push({ at: when(hours + 48), event: 'RESOLVED', actor: null, detail: 'Resolved at the source.' });
    add('network-exceptions', {
      id: `demo-nex-${i + 1}`, type, subjectId: link.id ?? null, title, priority, escalation, managementStatus, active, reference, providerName, detail,
      since: when(hours), resolvedAt: active ? null : when(hours + 48), link, history,
      ...(managementStatus === 'ASSIGNED' ? { assigneeUserId: accounts.ORG_ADMIN?.id ?? 'demo-org-admin', assigneeName: accounts.ORG_ADMIN?.fullName ?? 'Demo Org Admin' } : {}),
    });
  });

  // Referrals through the network at the main site, none waiting for a ward bed.
  const referrals = [
    [6, 'NW-REF-7740', 'Sarah Namono', 'ACCEPTED', 'URGENT', 'Cardiology review', 'demo-npp-2', 'demo-npl-3', 'demo-np-3', { createdAt: when(-5), scheduledAt: when(-2) }],
    [7, 'NW-REF-7744', 'Isaac Wanyama', 'SENT', 'URGENT', 'Orthopaedic opinion', 'demo-npp-2', 'demo-npl-3', null, { createdAt: when(-72) }],
    [8, 'NW-REF-7750', 'Florence Nakiyingi', 'SERVICE_COMPLETED', 'ROUTINE', 'Abdominal ultrasound', 'demo-npp-1', 'demo-npl-1', null,
      { createdAt: when(-24 * 5), respondedAt: when(-24 * 5 + 3), completedAt: when(-96), payorType: 'INSURANCE', schemeId: null, paymentStatus: 'UNBILLED',
        claimStatus: 'DRAFT', currency: 'UGX', gross: 180000, patientShare: 0, thirdPartyShare: 180000, collected: 0, partnerPayable: 150000, settled: 0 }],
    [9, 'NW-REF-7755', 'Godfrey Mutebi', 'SERVICE_IN_PROGRESS', 'EMERGENCY', 'CT head', 'demo-npp-1', 'demo-npl-1', 'demo-np-1', { createdAt: when(-3), responsibleName: 'Dr. Joseph Kato' }],
    [10, 'NW-REF-7758', 'Harriet Achan', 'SERVICE_COMPLETED', 'URGENT', 'Echocardiogram', 'demo-npp-1', 'demo-npl-2', 'demo-np-2',
      { createdAt: when(-24 * 3), respondedAt: when(-24 * 3 + 1), scheduledAt: when(-40), completedAt: when(-30), resultReturnedAt: when(-28),
        payorType: 'SELF_PAY', paymentStatus: 'PAID', settlementStatus: 'AWAITING_APPROVAL', currency: 'UGX', gross: 250000, patientShare: 250000,
        thirdPartyShare: 0, collected: 250000, partnerPayable: 200000, settled: 0 }],
    [11, 'NW-REF-7762', 'Agnes Chebet', 'CLOSED', 'ROUTINE', 'Postnatal care', 'demo-npp-4', 'demo-npl-5', 'demo-np-3',
      { createdAt: when(-24 * 9), completedAt: when(-24 * 6), resultReturnedAt: when(-24 * 6), resultReviewedAt: when(-24 * 5), followUpDue: dayAt(-1),
        responsibilityStatus: 'REASSIGNMENT_REQUIRED', payorType: 'INSURANCE', paymentStatus: 'INVOICED', claimStatus: 'SUBMITTED', disputeStatus: 'OPEN',
        respondedAt: when(-24 * 9 + 6), currency: 'UGX', gross: 120000, patientShare: 20000, thirdPartyShare: 100000, collected: 20000, partnerPayable: 90000, settled: 90000 }],
    [12, 'NW-REF-7766', 'Collins Okware', 'ACCEPTED', 'ROUTINE', 'Physiotherapy assessment', 'demo-npp-4', 'demo-npl-5', null,
      { createdAt: when(-6), followUpDue: dayAt(0), responsibilityStatus: 'PENDING_ACCEPTANCE' }],
  ];
  for (const [n, reference, patientName, status, urgency, service, providerId, locationId, practitionerId, extra] of referrals) {
    add('network-referrals', { id: `demo-nref-${n}`, reference, patientName, siteId: sites.main.id, status, urgency, service, needsBed: false,
      accessValid: true, providerId, locationId, practitionerId, updatedAt: extra.createdAt, events: timeline(status, extra.createdAt, extra), ...extra });
  }
  seedNetworkCare({ store, at, sites, org, add, when, dayAt });
  return 'Network: eleven practitioners in every onboarding status with credentials near and past expiry, ten contracts, '
    + 'seven exceptions and seven more referrals; the switch is off until an administrator turns it on.';
}

// The timeline of a demo referral that reached `status`: the steps before it, an hour apart
// from its creation.
const PATH = ['SENT', 'RECEIVED', 'ACCEPTED', 'APPOINTMENT_SCHEDULED', 'PATIENT_ARRIVED', 'SERVICE_IN_PROGRESS', 'RESULT_PENDING', 'SERVICE_COMPLETED', 'CLOSED'];
function timeline(status, createdAt, extra) {
  const start = Date.parse(createdAt ?? new Date().toISOString());
  const at = (i) => new Date(start + i * 3600000).toISOString();
  const to = PATH.indexOf(status);
  const steps = to >= 0 ? PATH.slice(0, to + 1) : status === 'DECLINED' ? ['SENT', 'RECEIVED', 'DECLINED']
    : status === 'CANCELLED' ? ['SENT', 'CANCELLED'] : [];
  return steps.map((eventType, i) => ({ eventType, createdAt: at(i), actorType: i === 0 || eventType === 'CANCELLED' ? 'CLINIC_STAFF' : 'PARTNER_FACILITY',
    actorName: null, notes: eventType === 'DECLINED' ? extra.declineReason ?? null : eventType === 'CANCELLED' ? extra.cancelReason ?? null : null }));
}

// ---- Referrals in the remaining statuses, care continuity, consent, responsibility, AI use ----

function seedNetworkCare({ store, at, sites, org, add, when, dayAt }) {
  const main = sites.main.id;
  // Patients of the main site in the register's demo (seeded in the same run, after this area).
  const patient = (n) => `demo-patient-${n}`;
  // Referrals in the statuses the others leave out (none an emergency, none at the Elgon clinic,
  // none of Dr. Kato's: the command centre's demo figures stay as they were).
  const more = [
    [13, 'NW-REF-7770', 'Joan Nakato', 'PATIENT_SELECTION_REQUIRED', 'ROUTINE', 'Dental review', null, null, 'demo-np-2', { createdAt: when(-20) }],
    [14, 'NW-REF-7771', 'Simon Okello', 'PATIENT_CONSENT_REQUIRED', 'URGENT', 'MRI knee', 'demo-npp-1', 'demo-npl-1', 'demo-np-3', { createdAt: when(-18) }],
    [15, 'NW-REF-7772', 'Betty Auma', 'RECEIVED', 'ROUTINE', 'Chest X-ray', 'demo-npp-1', 'demo-npl-2', 'demo-np-2', { createdAt: when(-16) }],
    [16, 'NW-REF-7773', 'Paul Mugisha', 'APPOINTMENT_SCHEDULED', 'ROUTINE', 'Antenatal scan', 'demo-npp-4', 'demo-npl-5', 'demo-np-3',
      { createdAt: when(-30), respondedAt: when(-28), scheduleSetAt: when(-25), scheduledAt: when(26), scheduleLocation: 'Kapchorwa ward, reception' }],
    [17, 'NW-REF-7774', 'Grace Apio', 'PATIENT_ARRIVED', 'URGENT', 'Ultrasound abdomen', 'demo-npp-1', 'demo-npl-1', 'demo-np-2',
      { createdAt: when(-10), respondedAt: when(-9), scheduleSetAt: when(-7), scheduledAt: when(-1) }],
    [18, 'NW-REF-7775', 'Moses Kirabo', 'RESULT_PENDING', 'ROUTINE', 'Full blood count', 'demo-npp-1', 'demo-npl-2', 'demo-np-3',
      { createdAt: when(-50), respondedAt: when(-49), scheduleSetAt: when(-45), scheduledAt: when(-30), completedAt: when(-8) }],
    [19, 'NW-REF-7776', 'Alice Nambi', 'DECLINED', 'URGENT', 'Cardiac stress test', 'demo-npp-4', 'demo-npl-5', 'demo-np-2',
      { createdAt: when(-40), respondedAt: when(-38), declineReason: 'No cardiologist available this month.' }],
    [20, 'NW-REF-7777', 'Tom Ouma', 'CANCELLED', 'ROUTINE', 'Eye test', 'demo-npp-1', 'demo-npl-1', 'demo-np-3',
      { createdAt: when(-60), cancelReason: 'The patient was seen at the clinic instead.', cancelledAt: when(-50) }],
    [21, 'NW-REF-7778', 'Lucy Adongo', 'ACCEPTED', 'ROUTINE', 'Physiotherapy review', 'demo-npp-4', 'demo-npl-5', 'demo-np-2',
      { createdAt: when(-12), respondedAt: when(-11) }],
  ];
  for (const [n, reference, patientName, status, urgency, service, providerId, locationId, practitionerId, extra] of more) {
    add('network-referrals', { id: `demo-nref-${n}`, reference, patientName, siteId: main, status, urgency, service, needsBed: false, accessValid: true,
      providerId, locationId, practitionerId, updatedAt: extra.cancelledAt ?? extra.respondedAt ?? extra.createdAt, events: timeline(status, extra.createdAt, extra), ...extra });
  }

  // Care continuity: work whose doctor (Dr. Otim, suspended; Dr. Auma, lapsed) is unavailable,
  // and transfers in each state. A declined transfer's follow-up is back in its queue.
  const item = (n, kind, p, practitionerId, extra = {}) => add('network-care-items', {
    id: `demo-nci-${n}`, kind, patientId: patient(p), siteId: main, practitionerId, since: when(-24 * (n + 1)), dueDate: null, transferId: null, ...extra,
  });
  const transfer = (n, itemN, p, status, kind, from, to, hours, extra = {}) => add('network-care-transfers', {
    id: `demo-nct-care-${n}`, patientId: patient(p), siteId: main, itemId: `demo-nci-${itemN}`, transferType: kind, fromPractitionerId: from,
    toPractitionerId: to, reason: 'Arranged by the clinic', status, requestedAt: when(hours), ...extra,
  });
  item(1, 'FOLLOW_UP', 1, 'demo-np-8', { dueDate: dayAt(2) });
  item(2, 'FOLLOW_UP', 2, 'demo-np-9', { dueDate: dayAt(-1) });
  item(3, 'RESULT_REVIEW', 4, 'demo-np-8');
  item(4, 'PREFERRED_DOCTOR', 5, 'demo-np-9');
  item(5, 'FOLLOW_UP', 7, 'demo-np-8', { dueDate: dayAt(5), transferId: 'demo-nct-care-1' });
  item(6, 'RESULT_REVIEW', 8, 'demo-np-9', { transferId: 'demo-nct-care-2' });
  item(7, 'FOLLOW_UP', 10, 'demo-np-8', { dueDate: dayAt(3) });
  item(8, 'PREFERRED_DOCTOR', 11, 'demo-np-8', { resolvedAt: when(-24) });
  transfer(1, 5, 7, 'AWAITING_PATIENT_CONFIRMATION', 'FOLLOW_UP_TRANSFER', 'demo-np-8', 'demo-np-2', -20);
  transfer(2, 6, 8, 'AWAITING_PRACTITIONER_ACCEPTANCE', 'RESULT_REVIEW_TRANSFER', 'demo-np-9', 'demo-np-3', -10);
  transfer(3, 7, 10, 'DECLINED', 'FOLLOW_UP_TRANSFER', 'demo-np-8', 'demo-np-3', -50, { endedAt: when(-30) });
  transfer(4, 8, 11, 'COMPLETED', 'PRACTITIONER_UNAVAILABLE', 'demo-np-8', 'demo-np-2', -72, { endedAt: when(-24) });

  // Consent wording in two versions, consent requests and decisions, access grants and the
  // access log with refused attempts.
  add('network-consent-templates', { id: 'demo-nctp-1', consentType: 'PRACTITIONER_ACCESS', version: 1, active: false, title: 'Sharing your record with a network doctor',
    summary: 'A network doctor may read the parts of your record you choose.', body: 'You choose which network doctor may read which parts of your record, and until when. You may withdraw at any time.',
    effectiveDate: dayAt(-200) });
  add('network-consent-templates', { id: 'demo-nctp-2', consentType: 'PRACTITIONER_ACCESS', version: 2, active: true, title: 'Sharing your record with a network doctor',
    summary: 'A network doctor may read the parts of your record you choose, for the purpose you agree.',
    body: 'You choose which network doctor may read which parts of your record, for which purpose and until when. You may withdraw at any time; what was already read stays in the access log.',
    effectiveDate: dayAt(-30) });
  const consent = (n, p, status, templateN, grantee, hours, extra = {}) => add('network-consents', {
    id: `demo-ncs-${n}`, patientId: patient(p), siteId: main, consentType: 'PRACTITIONER_ACCESS', templateId: `demo-nctp-${templateN}`, version: templateN,
    status, granteeLabel: grantee, createdAt: when(hours), grantedAt: null, declinedAt: null, revokedAt: null, ...extra,
  });
  consent(1, 13, 'PENDING', 2, 'Dr. Mary Achieng', -6);
  consent(2, 14, 'PENDING', 2, 'Mbale Regional Imaging Centre', -30);
  consent(3, 1, 'GRANTED', 2, 'Dr. Mary Achieng', -24 * 10, { grantedAt: when(-24 * 10 + 2) });
  consent(4, 2, 'GRANTED', 1, 'Dr. Aisha Nankya', -24 * 60, { grantedAt: when(-24 * 60 + 5) });
  consent(5, 4, 'DECLINED', 2, 'Elgon Specialist Clinic', -24 * 4, { declinedAt: when(-24 * 4 + 8) });
  consent(6, 5, 'REVOKED', 1, 'Dr. Joseph Kato', -24 * 90, { grantedAt: when(-24 * 90 + 1), revokedAt: when(-24 * 5) });
  const grant = (n, p, status, consentN, grantee, purpose, scopes, fromHours, untilDays, extra = {}) => add('network-access-grants', {
    id: `demo-nag-${n}`, patientId: patient(p), siteId: main, consentId: `demo-ncs-${consentN}`, granteeLabel: grantee, status, purpose, scopes,
    validFrom: when(fromHours), expiresAt: dayAt(untilDays), revokedAt: null, ...extra,
  });
  grant(1, 1, 'ACTIVE', 3, 'Dr. Mary Achieng', 'TREATMENT', ['PATIENT_DEMOGRAPHICS_MINIMUM', 'SUMMARY', 'LAB_RESULTS'], -24 * 10 + 2, 80);
  grant(2, 2, 'ACTIVE', 4, 'Dr. Aisha Nankya', 'CONTINUITY_OF_CARE', ['PATIENT_DEMOGRAPHICS_MINIMUM', 'FULL_RECORD'], -24 * 60 + 5, 30);
  grant(3, 5, 'REVOKED', 6, 'Dr. Joseph Kato', 'REFERRAL', ['PATIENT_DEMOGRAPHICS_MINIMUM', 'ENCOUNTER'], -24 * 90 + 1, 0, { revokedAt: when(-24 * 5) });
  grant(4, 7, 'EXPIRED', 3, 'Mbale Regional Imaging Centre', 'REFERRAL', ['PATIENT_DEMOGRAPHICS_MINIMUM', 'LAB_RESULTS'], -24 * 120, -20);
  const access = (n, p, grantN, outcome, grantee, role, eventType, scope, hours, reasonCodes = []) => add('network-access-events', {
    id: `demo-nae-${n}`, patientId: patient(p), siteId: main, grantId: grantN ? `demo-nag-${grantN}` : null, outcome, granteeLabel: grantee,
    actorRole: role, eventType, scope, reasonCodes, createdAt: when(hours),
  });
  access(1, 1, 1, 'ALLOWED', 'Dr. Mary Achieng', 'DOCTOR', 'GRANTED', 'SUMMARY,LAB_RESULTS', -24 * 10 + 2);
  access(2, 1, 1, 'ALLOWED', 'Dr. Mary Achieng', 'DOCTOR', 'VIEWED', 'SUMMARY', -24 * 2);
  access(3, 2, 2, 'ALLOWED', 'Dr. Aisha Nankya', 'DOCTOR', 'VIEWED', 'FULL_RECORD', -30);
  access(4, 5, 3, 'DENIED', 'Dr. Joseph Kato', 'DOCTOR', 'DENIED', 'ENCOUNTER', -24 * 2, ['GRANT_REVOKED']);
  access(5, 7, 4, 'DENIED', 'Mbale Regional Imaging Centre', 'LAB', 'DENIED', 'LAB_RESULTS', -24 * 3, ['GRANT_EXPIRED']);
  access(6, 4, null, 'DENIED', null, 'RECEPTION', 'DENIED', 'FULL_RECORD', -5, ['NO_CONSENT', 'SCOPE_NOT_GRANTED']);
  access(7, 5, 3, 'ALLOWED', 'Dr. Joseph Kato', 'DOCTOR', 'REVOKED', null, -24 * 5);
  access(8, 1, 1, 'DENIED', 'Dr. Mary Achieng', 'DOCTOR', 'DENIED', 'FULL_RECORD', -24 * 20, ['SCOPE_NOT_GRANTED']);

  // Care responsibility in every bucket.
  const resp = (n, type, p, holderId, status, extra = {}) => add('network-responsibilities', {
    id: `demo-nrs-${n}`, type, patientId: patient(p), siteId: main, holderId, holderLocation: holderId ? 'Main hospital' : null, reference: null,
    dueAt: null, status, events: holderId ? [{ at: when(-24 * 6), label: 'Responsibility accepted', holder: null, reason: null }] : [], ...extra,
  });
  resp(1, 'FOLLOW_UP', 1, 'demo-np-2', 'ACTIVE', { dueAt: when(24 * 3), reference: 'FU-2201' });
  resp(2, 'RESULT_REVIEW', 2, 'demo-np-3', 'ACCEPTED', { dueAt: when(-24), reference: 'RR-1180' });
  resp(3, 'REFERRAL_COORDINATION', 4, 'demo-np-2', 'ACTIVE', { referredById: 'demo-np-3', referralId: 'demo-nref-6', reference: 'NW-REF-7740', dueAt: when(24 * 2) });
  resp(4, 'CONSULTATION', 5, 'demo-np-1', 'PENDING_ACCEPTANCE', { dueAt: when(24), reference: 'CN-3302' });
  resp(5, 'FOLLOW_UP', 7, 'demo-np-3', 'TRANSFER_PENDING', { statusBeforeHandover: 'ACTIVE', handoverToId: 'demo-np-2', handoverAt: when(-72),
    handoverReason: 'Dr. Nankya is on leave.', dueAt: when(24 * 4), reference: 'FU-2188' });
  resp(6, 'FOLLOW_UP', 8, 'demo-np-8', 'REASSIGNMENT_REQUIRED', { dueAt: when(-48), reference: 'FU-2150' });
  resp(7, 'DIAGNOSTIC_SERVICE', 10, null, 'ACTIVE', { dueAt: when(12), reference: 'NW-REF-7772' });
  // Completed an hour ago, but never before today's midnight (UTC), so it stays in "completed today"
  // when the demo is seeded in the first hour of a day.
  const completedToday = new Date(Math.max(Date.parse(when(-1)), Date.parse(dayAt(0)))).toISOString();
  resp(8, 'SPECIALIST_CARE', 11, 'demo-np-2', 'COMPLETED', { completedAt: completedToday, reference: 'SC-0904' });

  // AI advisory use over the last month.
  const settings = store.get('network-settings', '', org);
  if (settings && settings.aiConfigured === undefined) store.update('network-settings', '', { ...settings, aiConfigured: true, aiPromptVersion: 'advisory-3.2' });
  else if (!settings) store.insert('network-settings', '', { id: org, organizationId: org, enabled: false, aiConfigured: true, aiPromptVersion: 'advisory-3.2', createdAt: at, updatedAt: at });
  const OUTCOMES = ['SUCCEEDED', 'SUCCEEDED', 'SUCCEEDED', 'FAILED', 'SUCCEEDED', 'UNAVAILABLE', 'SUCCEEDED', 'REJECTED', 'SUCCEEDED', 'SUCCEEDED', 'SUCCEEDED', 'SUCCEEDED'];
  const PURPOSES = ['DIFFERENTIAL_DIAGNOSIS', 'DRUG_INTERACTION', 'REFERRAL_SUMMARY', 'RESULT_EXPLANATION'];
  const FEEDBACK = ['HELPFUL', 'HELPFUL', 'NOT_HELPFUL', null, 'PARTLY_HELPFUL', null];
  OUTCOMES.forEach((outcome, i) => add('network-ai-requests', {
    id: `demo-nai-${i + 1}`, siteId: main, provider: i % 4 === 3 ? 'Hosted advisory service' : 'On-premises model', model: i % 4 === 3 ? 'advisory-large' : 'advisory-small',
    purpose: PURPOSES[i % PURPOSES.length], outcome, latencyMs: outcome === 'UNAVAILABLE' ? null : 800 + i * 130, promptTokens: 900 + i * 45,
    feedback: outcome === 'SUCCEEDED' ? FEEDBACK[i % FEEDBACK.length] : null, createdAt: when(-i * 50),
  }));

  // The network's recent activity.
  const activity = (n, area, label, reference, providerName, linkType, linkId, hours) => add('network-activity', {
    id: `demo-nac-${n}`, siteId: main, at: when(hours), area, label, reference, providerName, linkType, linkId, actorName: null,
  });
  activity(1, 'REFERRAL', 'Referral declined by the facility', 'NW-REF-7776', 'Kapchorwa Maternity Home', 'referral', 'demo-nref-19', -38);
  activity(2, 'RESULT', 'Result returned', 'NW-REF-7758', 'Mbale Regional Imaging Centre', 'referral', 'demo-nref-10', -28);
  activity(3, 'RESPONSIBILITY', 'Handover requested to Dr. Mary Achieng', 'FU-2188', null, 'responsibility', 'demo-nrs-5', -72);
  activity(4, 'COMPLIANCE', 'Accreditation of Tororo Community Pharmacy lapsed', null, 'Tororo Community Pharmacy', 'provider', 'demo-npp-3', -24 * 10);
  activity(5, 'FINANCE', 'Settlement awaiting approval', 'NW-REF-7758', 'Mbale Regional Imaging Centre', 'finance', null, -26);
  activity(6, 'MANAGEMENT', 'Exception escalated: annual practising licence lapsed', null, null, null, null, -24 * 5 + 2);
}

module.exports = { seedDemo };
