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
  const lines = added ? ['Network: a network visit today with five documentation obligations (one overdue); three referrals waiting for a bed.'] : [];
  const core = seedNetworkCore({ store, at, sites, accounts });
  return core ? [...lines, core] : lines;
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

  // Partner providers with their locations.
  [['demo-npp-1', 'Mbale Regional Imaging Centre', 'DIAGNOSTIC_CENTRE', 'ACTIVE', 'MRIC', 400],
    ['demo-npp-2', 'Elgon Specialist Clinic', 'SPECIALIST_CLINIC', 'ACTIVE', 'ESC', 20],
    ['demo-npp-3', 'Tororo Community Pharmacy', 'PHARMACY', 'SUSPENDED', 'TCP', -10],
    ['demo-npp-4', 'Kapchorwa Maternity Home', 'HOSPITAL', 'ACTIVE', 'KMH', 250]].forEach(([id, name, providerType, networkStatus, code, days]) => {
    add('network-providers', { id, name, code, providerType, networkStatus, city: 'Mbale', accreditationExpiryDate: dayAt(days) });
  });
  [['demo-npl-1', 'demo-npp-1', 'Main imaging suite'], ['demo-npl-2', 'demo-npp-1', 'Town outreach unit'], ['demo-npl-3', 'demo-npp-2', 'Elgon clinic'],
    ['demo-npl-4', 'demo-npp-3', 'Tororo branch'], ['demo-npl-5', 'demo-npp-4', 'Kapchorwa ward']].forEach(([id, providerId, name]) => {
    add('network-provider-locations', { id, providerId, name });
  });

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
    [8, 'NW-REF-7750', 'Florence Nakiyingi', 'COMPLETED', 'ROUTINE', 'Abdominal ultrasound', 'demo-npp-1', 'demo-npl-1', null,
      { createdAt: when(-24 * 5), completedAt: when(-96), payorType: 'INSURANCE', schemeId: null, paymentStatus: 'UNBILLED', claimStatus: 'DRAFT' }],
    [9, 'NW-REF-7755', 'Godfrey Mutebi', 'IN_PROGRESS', 'EMERGENCY', 'CT head', 'demo-npp-1', 'demo-npl-1', 'demo-np-1', { createdAt: when(-3), responsibleName: 'Dr. Joseph Kato' }],
    [10, 'NW-REF-7758', 'Harriet Achan', 'COMPLETED', 'URGENT', 'Echocardiogram', 'demo-npp-1', 'demo-npl-2', 'demo-np-2',
      { createdAt: when(-24 * 3), completedAt: when(-30), resultReturnedAt: when(-28), payorType: 'SELF_PAY', paymentStatus: 'PAID', settlementStatus: 'AWAITING_APPROVAL' }],
    [11, 'NW-REF-7762', 'Agnes Chebet', 'CLOSED', 'ROUTINE', 'Postnatal care', 'demo-npp-4', 'demo-npl-5', 'demo-np-3',
      { createdAt: when(-24 * 9), completedAt: when(-24 * 6), resultReturnedAt: when(-24 * 6), resultReviewedAt: when(-24 * 5), followUpDue: dayAt(-1),
        responsibilityStatus: 'REASSIGNMENT_REQUIRED', payorType: 'INSURANCE', paymentStatus: 'INVOICED', claimStatus: 'SUBMITTED', disputeStatus: 'OPEN' }],
    [12, 'NW-REF-7766', 'Collins Okware', 'ACCEPTED', 'ROUTINE', 'Physiotherapy assessment', 'demo-npp-4', 'demo-npl-5', null,
      { createdAt: when(-6), followUpDue: dayAt(0), responsibilityStatus: 'PENDING_ACCEPTANCE' }],
  ];
  for (const [n, reference, patientName, status, urgency, service, providerId, locationId, practitionerId, extra] of referrals) {
    add('network-referrals', { id: `demo-nref-${n}`, reference, patientName, siteId: sites.main.id, status, urgency, service, needsBed: false,
      accessValid: true, providerId, locationId, practitionerId, updatedAt: extra.createdAt, ...extra });
  }
  return 'Network: eleven practitioners in every onboarding status with credentials near and past expiry, ten contracts, four partner providers, '
    + 'seven exceptions and seven more referrals; the switch is off until an administrator turns it on.';
}

module.exports = { seedDemo };
