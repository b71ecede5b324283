'use strict';
// The healthcare network: the organisation's switch and policy, its practitioners with their
// credentials, contracts and licence monitoring, the command centre, and the documentation it
// expects for the visits that came through it. Every network route is the administrators'
// (no module key covers the network); the switch, the policy and the exceptions' handling are
// the managers' (owner and organisation administrator).

const { networkDocumentationRoutes } = require('./network-documentation.cjs');
const { onlineVerificationRoutes } = require('./online-verification.cjs');
const { onlineProfileRoutes } = require('./online-profile.cjs');
const { ADMINS, MANAGERS, MANAGER_ROLES, PROVIDER_DESK, VERIFIERS, FORM_LIMIT } = require('./common.cjs');
const settings = require('./settings.cjs');
const pr = require('./practitioners.cjs');
const ct = require('./contracts.cjs');
const lic = require('./licensing.cjs');
const cmd = require('./command.cjs');
const ref = require('./referrals.cjs');
const cont = require('./continuity.cjs');
const consent = require('./consent.cjs');
const resp = require('./responsibility.cjs');
const ai = require('./ai.cjs');
const an = require('./analysis.cjs');
const pv = require('./providers.cjs');
const pc = require('./provider-credentials.cjs');
const of = require('./offerings.cjs');
const bp = require('./participation.cjs');
const sc = require('./service-catalog.cjs');
const ag = require('./agreements.cjs');
const inst = require('./institutions.cjs');
const fin = require('./finance.cjs');
const fst = require('./finance-settlements.cjs');
const fcl = require('./finance-claims.cjs');
const bk = require('./bookings.cjs');
const sr = require('./service-requests.cjs');
const { PROVIDER_TYPES, REQUIREMENT_PROVIDER_TYPES, FACILITY_CREDENTIAL_TYPES } = require('./provider-eligibility.cjs');

const N = '/api/network';
const FINANCE_VIEW = { feature: 'finance', right: 'view' };
const FINANCE_EDIT = { feature: 'finance', right: 'edit' };
// A record's version as the client last saw it; amounts typed in the client's money fields, checked
// against the record's currency by the handler (a text, or a number).
const VERSION = { kind: 'whole', max: 1e9 };
const MONEY_TEXT = { kind: 'decimal', min: -1e14, max: 1e14 };

const BOOKING_DESK = { feature: 'network-bookings', right: 'edit' };
const BOOKING_GAPS = { roles: ['ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'SITE_ADMIN', 'RECEPTION'] };
const TEXT = (max) => ({ kind: 'text', max });
const NOTES = { kind: 'note', max: 2000 };
const PROFILE = Object.fromEntries(pv.PROFILE_KEYS.map((k) => [k, TEXT(k === 'website' ? 500 : k.endsWith('Email') ? 254 : 200)]));
const LOCATION = {
  locationName: { kind: 'text', max: 200, required: true }, addressLine1: { kind: 'text', max: 300, required: true }, addressLine2: TEXT(300),
  cityOrDistrict: { kind: 'text', max: 200, required: true }, region: TEXT(200), country: TEXT(100), telephone: TEXT(40), email: TEXT(254),
  latitude: { kind: 'decimal', min: -90, max: 90 }, longitude: { kind: 'decimal', min: -180, max: 180 }, operatingHours: 'record',
  isPrimary: 'flag', isActive: 'flag',
};

module.exports = {
  routes: [
    ...networkDocumentationRoutes,
    ...onlineVerificationRoutes,
    ...onlineProfileRoutes,
    // The network screen's first reads are also the verification staff's, who reach the partner
    // providers acting for an organisation.
    { method: 'GET', path: `${N}/status`, handler: settings.status, needs: PROVIDER_DESK },
    { method: 'PUT', path: `${N}/flag`, fields: { enabled: 'flag' }, handler: settings.setFlag, needs: MANAGERS },
    { method: 'GET', path: `${N}/policy`, handler: settings.policy, needs: ADMINS },
    { method: 'PUT', path: `${N}/policy`, fields: { contractRequired: 'flag' }, handler: settings.setPolicy, needs: MANAGERS },

    { method: 'GET', path: `${N}/practitioners`, handler: pr.listPractitioners, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/practitioners`, fields: { legalName: { kind: 'text', max: 200, required: true }, email: { kind: 'text', max: 254, required: true },
      phone: TEXT(40), specialty: TEXT(200), employmentRelationship: pr.RELATIONSHIPS }, handler: pr.createPractitioner, needs: ADMINS },
    { method: 'GET', path: `${N}/practitioners/:id`, handler: pr.readPractitioner, needs: ADMINS },
    { method: 'PATCH', path: `${N}/practitioners/:id`, fields: { legalName: { kind: 'text', max: 200, required: true }, phone: TEXT(40), specialty: TEXT(200),
      subspecialty: TEXT(200), registrationNumber: TEXT(200), regulatoryBody: TEXT(200), qualifications: NOTES, currentWorkplaces: NOTES,
      telemedicineEnabled: 'flag', languages: { kind: 'list', max: 30, of: { kind: 'text', max: 60 } },
      consultationFee: { kind: 'amount', max: 100_000_000 } }, handler: pr.editPractitioner, needs: ADMINS },
    { method: 'POST', path: `${N}/practitioners/:id/invite`, fields: {}, handler: pr.invite, needs: ADMINS },
    { method: 'POST', path: `${N}/practitioners/:id/transition`, fields: { action: Object.keys(pr.TRANSITIONS), notes: NOTES }, handler: pr.transition, needs: ADMINS },
    { method: 'POST', path: `${N}/practitioners/:id/credentials`, fields: { credentialType: require('./eligibility.cjs').CREDENTIAL_TYPES,
      credentialNumber: TEXT(100), issuingAuthority: TEXT(200), issuedDate: 'date', expiryDate: 'date' }, files: ['file'], bodyLimit: FORM_LIMIT,
    handler: pr.uploadCredential, needs: ADMINS },
    { method: 'POST', path: `${N}/practitioners/:id/notify-licensing`, fields: {}, handler: pr.notifyLicensing, needs: ADMINS },
    { method: 'GET', path: `${N}/credentials`, handler: pr.listCredentials, needs: ADMINS },
    { method: 'POST', path: `${N}/credentials/:id/verify`, fields: { notes: NOTES }, handler: pr.verifyCredential, needs: ADMINS },
    { method: 'POST', path: `${N}/credentials/:id/reject`, fields: { notes: { ...NOTES, required: true } }, handler: pr.rejectCredential, needs: ADMINS },
    { method: 'GET', path: `${N}/credentials/:id/document`, handler: pr.credentialDocument, needs: ADMINS },

    { method: 'GET', path: `${N}/contracts`, handler: ct.listContracts, needs: ADMINS },
    { method: 'GET', path: `${N}/practitioners/:id/contracts`, handler: ct.practitionerContracts, needs: ADMINS },
    { method: 'POST', path: `${N}/practitioners/:id/contracts`, fields: { contractType: ct.TYPES, remunerationModel: ct.MODELS,
      remunerationDetails: { kind: 'note', max: 4000 }, effectiveDate: { kind: 'date', required: true }, expiryDate: 'date' }, files: ['file'],
    bodyLimit: FORM_LIMIT, handler: ct.createContract, needs: ADMINS },
    { method: 'POST', path: `${N}/contracts/:id/send`, fields: {}, handler: ct.send, needs: ADMINS },
    { method: 'POST', path: `${N}/contracts/:id/activate`, fields: {}, handler: ct.activate, needs: ADMINS },
    { method: 'POST', path: `${N}/contracts/:id/cancel`, fields: {}, handler: ct.cancel, needs: ADMINS },
    { method: 'POST', path: `${N}/contracts/:id/terminate`, fields: { terminationDate: { kind: 'date', required: true }, reason: { kind: 'note', max: 2000, required: true } },
      handler: ct.terminate, needs: ADMINS },
    { method: 'POST', path: `${N}/contracts/:id/signed-document`, fields: {}, files: ['file'], bodyLimit: FORM_LIMIT, handler: ct.signedCopy, needs: ADMINS },
    { method: 'GET', path: `${N}/contracts/:id/document`, handler: ct.contractDocument, needs: ADMINS },

    { method: 'GET', path: `${N}/licensing/summary`, handler: lic.summary, needs: ADMINS },
    { method: 'POST', path: `${N}/licensing/run-check`, fields: {}, handler: lic.runCheck, needs: ADMINS },
    { method: 'GET', path: `${N}/affected-appointments`, handler: lic.affectedAppointments, needs: ADMINS },
    { method: 'GET', path: `${N}/reassign-options`, handler: lic.reassignOptions, needs: ADMINS },
    { method: 'POST', path: `${N}/affected-appointments/:id/resolve`, fields: { action: lic.ACTIONS, newProviderId: 'id' },
      ids: { newProviderId: 'providers' }, handler: lic.resolve, needs: ADMINS },

    { method: 'GET', path: `${N}/command`, handler: cmd.summary, needs: ADMINS },
    { method: 'GET', path: `${N}/command/options`, handler: cmd.options, needs: ADMINS },
    { method: 'GET', path: `${N}/command/lists/:listKey`, handler: cmd.list, needs: ADMINS },
    { method: 'GET', path: `${N}/command/exceptions`, handler: cmd.exceptions, needs: ADMINS },
    { method: 'GET', path: `${N}/command/exceptions/:key`, handler: cmd.exception, needs: ADMINS },
    { method: 'POST', path: `${N}/command/exceptions/:key/acknowledge`, fields: {}, handler: cmd.acknowledge, needs: MANAGERS },
    { method: 'POST', path: `${N}/command/exceptions/:key/escalate`, fields: {}, handler: cmd.escalate, needs: MANAGERS },
    { method: 'POST', path: `${N}/command/exceptions/:key/assign`, fields: { assigneeUserId: 'id' }, handler: cmd.assign, needs: MANAGERS },
    { method: 'POST', path: `${N}/command/exceptions/:key/dismiss`, fields: { reason: { kind: 'note', max: 2000 } }, handler: cmd.dismiss, needs: MANAGERS },
    { method: 'GET', path: `${N}/command/managers`, handler: cmd.managers, needs: ADMINS },
    { method: 'GET', path: `${N}/command/flow`, handler: an.flow, needs: ADMINS },
    { method: 'GET', path: `${N}/command/providers`, handler: an.performance('providers'), needs: ADMINS },
    { method: 'GET', path: `${N}/command/practitioners`, handler: an.performance('practitioners'), needs: ADMINS },
    { method: 'GET', path: `${N}/command/services`, handler: an.performance('services'), needs: ADMINS },
    { method: 'GET', path: `${N}/command/providers/:id`, handler: an.providerDetail, needs: ADMINS },
    { method: 'GET', path: `${N}/command/practitioners/:id`, handler: an.practitionerDetail, needs: ADMINS },
    { method: 'GET', path: `${N}/command/metrics`, handler: an.metrics, needs: ADMINS },
    { method: 'GET', path: `${N}/command/compliance`, handler: an.compliance, needs: ADMINS },
    { method: 'GET', path: `${N}/command/finance`, handler: an.finance, needs: MANAGERS },
    { method: 'GET', path: `${N}/command/finance/exceptions`, handler: an.financeExceptions, needs: MANAGERS },
    { method: 'GET', path: `${N}/command/activity`, handler: an.activity, needs: ADMINS },

    { method: 'GET', path: `${N}/referrals`, handler: ref.list, needs: ADMINS },
    { method: 'GET', path: `${N}/referrals/:id`, handler: ref.detail, needs: ADMINS },
    { method: 'POST', path: `${N}/referrals/:id/schedule`, fields: { scheduledAt: { kind: 'text', max: 40, required: true }, location: TEXT(500),
      instructions: NOTES, contact: TEXT(500) }, handler: ref.schedule, needs: ADMINS },
    { method: 'POST', path: `${N}/referrals/:id/cancel`, fields: { reason: { ...NOTES, required: true } }, handler: ref.cancel, needs: ADMINS },

    { method: 'GET', path: `${N}/care-continuity`, handler: cont.overview, needs: ADMINS },
    { method: 'GET', path: `${N}/care-continuity/doctors`, handler: cont.doctors, needs: ADMINS },
    { method: 'PUT', path: `${N}/care-continuity/policy`, fields: { practitionerTransferAcceptanceRequired: 'flag' }, handler: cont.setPolicy, needs: MANAGERS },
    { method: 'POST', path: `${N}/care-transfers`, fields: { patientId: 'id', toPractitionerId: 'id', fromPractitionerId: 'id', transferType: cont.TRANSFER_TYPES,
      followUpId: 'id', resultId: 'id', reason: NOTES }, ids: { patientId: 'patients', followUpId: 'network-care-items', resultId: 'network-care-items' },
    handler: cont.create, needs: ADMINS },
    { method: 'POST', path: `${N}/care-transfers/:id/reassign`, fields: { toPractitionerId: 'id' }, handler: cont.reassign, needs: ADMINS },
    { method: 'POST', path: `${N}/care-transfers/:id/cancel`, fields: {}, handler: cont.cancel, needs: ADMINS },

    { method: 'GET', path: `${N}/consent-summary`, handler: consent.summary, needs: ADMINS },
    { method: 'GET', path: `${N}/access-grants`, handler: consent.grants, needs: ADMINS },
    { method: 'GET', path: `${N}/access-grants/:id`, handler: consent.grant, needs: ADMINS },
    { method: 'GET', path: `${N}/consents`, handler: consent.consents, needs: ADMINS },
    { method: 'GET', path: `${N}/access-history`, handler: consent.accessHistory, needs: ADMINS },
    { method: 'GET', path: `${N}/consent-templates`, handler: consent.templates, needs: ADMINS },
    { method: 'POST', path: `${N}/consent-templates`, fields: { consentType: consent.CONSENT_TYPES, title: { kind: 'text', max: 200, required: true },
      summary: { kind: 'text', max: 500, required: true }, body: { kind: 'note', max: 20000, required: true } }, handler: consent.publish, needs: ADMINS },
    { method: 'PATCH', path: `${N}/consent-templates/:id`, fields: { active: 'flag' }, handler: consent.setActive, needs: ADMINS },

    { method: 'GET', path: `${N}/responsibility`, handler: resp.list, needs: ADMINS },
    { method: 'GET', path: `${N}/responsibility/summary`, handler: resp.summary, needs: ADMINS },
    { method: 'GET', path: `${N}/responsibility/:id`, handler: resp.detail, needs: ADMINS },
    { method: 'GET', path: `${N}/responsibility/:id/coordination-candidates`, handler: resp.candidates, needs: ADMINS },
    { method: 'POST', path: `${N}/responsibility/:id/handover`, fields: { toPractitionerId: 'id', reason: { ...NOTES, required: true } },
      handler: resp.handover, needs: ADMINS },
    { method: 'POST', path: `${N}/responsibility/:id/cancel-handover`, fields: {}, handler: resp.cancelHandover, needs: ADMINS },
    { method: 'POST', path: `${N}/responsibility/:id/reassign-coordination`, fields: { toPractitionerId: 'id', reason: { ...NOTES, required: true } },
      handler: resp.reassignCoordination, needs: ADMINS },

    { method: 'GET', path: `${N}/ai/operations`, handler: ai.operations, needs: ADMINS },

    // Partner providers: the administrators' and the platform's verification staff's.
    { method: 'GET', path: `${N}/providers`, handler: pv.listProviders, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/providers/summary`, handler: pv.summary, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/providers/listing-readiness`, handler: pv.listingReadiness, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/provider-context`, handler: pv.context, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers`, fields: { legalEntityName: { kind: 'text', max: 200, required: true }, providerType: PROVIDER_TYPES,
      tradingName: TEXT(200), primaryContactEmail: TEXT(254), notes: { kind: 'note', max: 4000 }, linkedOrganizationId: 'id', linkedSiteId: 'id',
      parentProviderId: 'id', ownershipType: pv.OWNERSHIP_TYPES }, ids: { linkedSiteId: 'sites' }, handler: pv.createProvider, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/providers/:id`, handler: pv.readProvider, needs: PROVIDER_DESK },
    { method: 'PATCH', path: `${N}/providers/:id`, fields: { legalEntityName: { kind: 'text', max: 200, required: true }, ...PROFILE,
      notes: { kind: 'note', max: 4000 }, publicDirectoryListed: 'flag' }, handler: pv.editProvider, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers/:id/transition`, fields: { action: Object.keys(pv.TRANSITIONS), notes: NOTES },
      handler: pv.transition, needs: PROVIDER_DESK },
    { method: 'PUT', path: `${N}/providers/:id/institution`, fields: { parentProviderId: 'id', ownershipType: pv.OWNERSHIP_TYPES },
      handler: pv.setInstitution, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers/:id/locations`, fields: LOCATION, handler: pv.addLocation, needs: PROVIDER_DESK },
    { method: 'PATCH', path: `${N}/provider-locations/:id`, fields: LOCATION, handler: pv.editLocation, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers/:id/invite`, fields: { firstName: { kind: 'text', max: 100, required: true },
      lastName: { kind: 'text', max: 100, required: true }, email: { kind: 'text', max: 254, required: true } }, handler: pv.invite, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers/:id/credentials`, fields: { credentialType: FACILITY_CREDENTIAL_TYPES, credentialNumber: TEXT(100),
      issuingAuthority: TEXT(200), issuedDate: 'date', expiryDate: 'date', locationId: 'id', replacesCredentialId: 'id' }, files: ['file'],
    bodyLimit: FORM_LIMIT, handler: pc.uploadCredential, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/providers/:id/credentials`, handler: pc.providerCredentials, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/provider-credentials`, handler: pc.credentialQueue, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/provider-credentials/:id/verify`, fields: { method: pc.METHODS, source: TEXT(500), notes: NOTES },
      handler: pc.verifyCredential, needs: VERIFIERS },
    { method: 'POST', path: `${N}/provider-credentials/:id/reject`, fields: { notes: { ...NOTES, required: true }, requestReplacement: 'flag' },
      handler: pc.rejectCredential, needs: VERIFIERS },
    { method: 'GET', path: `${N}/provider-credentials/:id/document`, handler: pc.credentialDocument, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/provider-requirements`, handler: pc.requirements, needs: PROVIDER_DESK },
    { method: 'PUT', path: `${N}/provider-requirements`, fields: { rows: { kind: 'list', max: 200, of: {
      providerType: REQUIREMENT_PROVIDER_TYPES, credentialType: FACILITY_CREDENTIAL_TYPES, requiredForActivation: 'flag', mustHaveExpiryDate: 'flag',
      active: 'flag', warningDays: { kind: 'list', max: 20, of: { kind: 'whole', min: 1, max: 3650 } } } } }, handler: pc.saveRequirements, needs: PROVIDER_DESK },

    // A provider's service offerings and its hospital's booking participation; the master
    // catalogue and the directory of every provider's offerings.
    { method: 'GET', path: `${N}/providers/:id/services`, handler: of.listServices, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers/:id/services`, fields: of.NEW_FIELDS, ids: { internalServiceId: 'service-catalog' }, handler: of.addService,
      needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers/:id/services/visibility`, fields: { ids: { kind: 'list', max: 20000, of: 'id' }, visible: 'flag',
      acceptsRequests: 'flag' }, handler: of.setVisibility, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers/:id/services/remove`, fields: { ids: { kind: 'list', max: 20000, of: 'id', required: true } },
      handler: of.removeServices, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers/:id/services/activate-all`, fields: {}, handler: of.activateAll, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers/:id/services/add-all`, fields: { locationId: { kind: 'id', required: true } }, handler: of.addAll, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/providers/:id/booking-participation`, handler: bp.readParticipation, needs: PROVIDER_DESK },
    { method: 'PUT', path: `${N}/providers/:id/booking-participation`, fields: { status: ['ACCEPTED', 'SUSPENDED'],
      reason: { kind: 'note', max: 2000, required: true } }, handler: bp.setParticipation, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/provider-services`, handler: of.directory, needs: PROVIDER_DESK },
    { method: 'PATCH', path: `${N}/provider-services/:id`, fields: of.TERM_FIELDS, handler: of.editService, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/provider-services/:id/approve`, fields: {}, handler: of.approve, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/provider-services/:id/reject`, fields: { reason: { kind: 'note', max: 2000, required: true } }, handler: of.reject, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/provider-services/:id/activate`, fields: {}, handler: of.activate, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/provider-services/:id/deactivate`, fields: {}, handler: of.deactivate, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/internal-services`, handler: sc.internalServices, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/service-catalog`, handler: sc.listCatalog, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/service-catalog`, fields: sc.ENTRY_FIELDS, handler: sc.addEntry, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/service-catalog/import-internal`, fields: {}, handler: sc.importInternal, needs: PROVIDER_DESK },
    { method: 'PATCH', path: `${N}/service-catalog/:id`, fields: { ...sc.ENTRY_FIELDS, active: 'flag' }, handler: sc.editEntry, needs: PROVIDER_DESK },

    // Provider agreements and the policy that makes one a condition of eligibility.
    { method: 'GET', path: `${N}/provider-agreements/summary`, handler: ag.summary, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/provider-agreements`, handler: ag.listAgreements, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/providers/:id/agreements`, handler: ag.providerAgreements, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/providers/:id/agreements`, fields: ag.CREATE_FIELDS, handler: ag.createAgreement, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/provider-agreements/:id`, handler: ag.readAgreement, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/provider-agreements/:id/send`, fields: {}, handler: ag.send, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/provider-agreements/:id/activate`, fields: {}, handler: ag.activate, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/provider-agreements/:id/cancel`, fields: { reason: { kind: 'note', max: 2000, required: true } }, handler: ag.cancel, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/provider-agreements/:id/terminate`, fields: { terminationDate: { kind: 'date', required: true },
      reason: { kind: 'note', max: 2000, required: true } }, handler: ag.terminate, needs: PROVIDER_DESK },
    { method: 'POST', path: `${N}/provider-agreements/:id/documents`, fields: { kind: ag.KINDS }, files: ['file'], bodyLimit: FORM_LIMIT,
      handler: ag.uploadDocument, needs: PROVIDER_DESK },
    { method: 'GET', path: `${N}/provider-agreements/:id/documents/:kind`, handler: ag.agreementDocument, needs: PROVIDER_DESK },
    { method: 'PUT', path: `${N}/provider-agreement-policy`, fields: { providerAgreementRequired: 'flag' }, handler: ag.setPolicy, needs: MANAGERS },

    // One hospital with its departments, units and affiliates.
    { method: 'GET', path: `${N}/institutions/:id/overview`, handler: inst.overview, needs: PROVIDER_DESK },

    // The network's money: financial records of the services partners completed, their actions,
    // the check of completed services and the finance policy. Read with the finance grant, changed
    // with its edit right; the policy that binds the finance staff is the managers'.
    { method: 'GET', path: `${N}/finance/summary`, handler: fin.summary, needs: FINANCE_VIEW },
    { method: 'GET', path: `${N}/finance/transactions`, handler: fin.listTransactions, needs: FINANCE_VIEW },
    { method: 'GET', path: `${N}/finance/transactions/:id`, handler: fin.readTransaction, needs: FINANCE_VIEW },
    { method: 'POST', path: `${N}/finance/transactions/:id/invoice`, fields: { siteId: 'id', expectedVersion: VERSION }, handler: fin.invoice, needs: FINANCE_EDIT },
    { method: 'POST', path: `${N}/finance/transactions/:id/payments`, fields: { paymentId: { kind: 'text', max: 100, required: true }, expectedVersion: VERSION },
      handler: fin.allocate, needs: FINANCE_EDIT },
    { method: 'POST', path: `${N}/finance/transactions/:id/refunds`, fields: { refundId: { kind: 'text', max: 100, required: true }, expectedVersion: VERSION },
      handler: fin.linkRefund, needs: FINANCE_EDIT },
    { method: 'POST', path: `${N}/finance/transactions/:id/payor`, fields: { patientAmount: MONEY_TEXT, schemeAmount: MONEY_TEXT, schemeId: 'id',
      expectedVersion: { ...VERSION, required: true } }, handler: fin.payor, needs: FINANCE_EDIT },
    { method: 'POST', path: `${N}/finance/transactions/:id/claim`, fields: { memberReference: TEXT(100), expectedVersion: VERSION }, handler: fin.claim,
      needs: FINANCE_EDIT },
    { method: 'POST', path: `${N}/finance/transactions/:id/void`, fields: { reason: { kind: 'note', max: 2000, required: true },
      expectedVersion: { ...VERSION, required: true } }, handler: fin.voidRecord, needs: FINANCE_EDIT },
    { method: 'POST', path: `${N}/finance/sync`, fields: {}, handler: fin.sync, needs: FINANCE_EDIT },
    { method: 'POST', path: `${N}/finance/referrals/:id/attribute`, fields: {}, handler: fin.attribute, needs: FINANCE_EDIT },
    { method: 'GET', path: `${N}/finance/policy`, handler: fin.policy, needs: FINANCE_VIEW },
    { method: 'PUT', path: `${N}/finance/policy`, fields: { separationOfDuties: 'flag' }, handler: fin.setPolicy,
      needs: { feature: 'finance', right: 'edit', onlyRoles: [...MANAGER_ROLES] } },
    // Settlements with partner providers (not the finance office's settlements between sites).
    { method: 'GET', path: `${N}/finance/settlements`, handler: fst.listSettlements, needs: FINANCE_VIEW },
    { method: 'POST', path: `${N}/finance/settlements`, fields: { providerId: { kind: 'id', required: true }, currency: TEXT(10),
      periodStart: { kind: 'date', required: true }, periodEnd: { kind: 'date', required: true } }, handler: fst.prepare, needs: FINANCE_EDIT },
    { method: 'GET', path: `${N}/finance/settlements/:id`, handler: fst.readSettlement, needs: FINANCE_VIEW },
    { method: 'POST', path: `${N}/finance/settlements/:id/adjustments`, fields: { amount: MONEY_TEXT, reason: { kind: 'note', max: 2000 },
      expectedVersion: { ...VERSION, required: true } }, handler: fst.adjust, needs: FINANCE_EDIT },
    { method: 'POST', path: `${N}/finance/settlements/:id/approve`, fields: { expectedVersion: { ...VERSION, required: true } }, handler: fst.approve,
      needs: FINANCE_EDIT },
    { method: 'POST', path: `${N}/finance/settlements/:id/cancel`, fields: { reason: { kind: 'note', max: 2000 }, expectedVersion: { ...VERSION, required: true } },
      handler: fst.cancel, needs: FINANCE_EDIT },
    { method: 'POST', path: `${N}/finance/settlements/:id/mark-paid`, fields: { amount: MONEY_TEXT, paymentReference: TEXT(200),
      expectedVersion: { ...VERSION, required: true } }, handler: fst.markPaid, needs: FINANCE_EDIT },
    // Insurance claims for network services, settlement disputes and the finance checks' exceptions.
    { method: 'GET', path: `${N}/finance/claims`, handler: fcl.listClaims, needs: FINANCE_VIEW },
    { method: 'POST', path: `${N}/finance/claims/:id/action`, fields: { action: fcl.CLAIM_ACTIONS, expectedStatus: fin.CLAIM_STATUSES,
      reason: { kind: 'note', max: 2000 }, amount: MONEY_TEXT, reference: TEXT(200) }, handler: fcl.claimAction, needs: FINANCE_EDIT },
    { method: 'GET', path: `${N}/finance/disputes`, handler: fcl.listDisputes, needs: FINANCE_VIEW },
    { method: 'POST', path: `${N}/finance/disputes/:id/resolve`, fields: { status: ['UNDER_REVIEW', 'RESOLVED', 'REJECTED'], notes: { kind: 'note', max: 4000 },
      expectedVersion: { ...VERSION, required: true } }, handler: fcl.resolveDispute, needs: FINANCE_EDIT },
    { method: 'GET', path: `${N}/finance/exceptions`, handler: fcl.exceptions, needs: FINANCE_VIEW },
    // Online bookings with the hospital's practitioners, as reception turns them into visits, and
    // the hospital's participation in them: reception's page (edit on network-bookings); the
    // participation changed by the managers, the documentation gaps read by the administrators
    // and reception.
    { method: 'GET', path: '/api/network-bookings', handler: bk.list, needs: { feature: 'network-bookings' } },
    { method: 'GET', path: '/api/network-bookings/participation', handler: bp.readOwnParticipation, needs: { feature: 'network-bookings' } },
    { method: 'PUT', path: '/api/network-bookings/participation', fields: { status: ['ACCEPTED', 'SUSPENDED', 'WITHDRAWN'] },
      handler: bp.setOwnParticipation, needs: MANAGERS },
    { method: 'GET', path: '/api/network-bookings/documentation-gaps', handler: bk.documentationGaps, needs: BOOKING_GAPS },
    { method: 'GET', path: '/api/network-bookings/:id', handler: bk.detail, needs: { feature: 'network-bookings' } },
    { method: 'GET', path: '/api/network-bookings/:id/candidates', handler: bk.candidates, needs: { feature: 'network-bookings' } },
    { method: 'POST', path: '/api/network-bookings/:id/accept', fields: {}, handler: bk.accept, needs: BOOKING_DESK },
    { method: 'POST', path: '/api/network-bookings/:id/associate-patient', fields: { patientId: 'id', createProvisional: 'flag' },
      handler: bk.associate, needs: BOOKING_DESK },
    { method: 'POST', path: '/api/network-bookings/:id/check-in', fields: { emergency: 'flag' }, handler: bk.checkIn, needs: BOOKING_DESK },
    { method: 'POST', path: '/api/network-bookings/:id/reschedule', fields: { scheduledFor: { kind: 'text', max: 40, required: true } },
      handler: bk.reschedule, needs: BOOKING_DESK },
    { method: 'POST', path: '/api/network-bookings/:id/cancel', fields: { reason: { kind: 'note', max: 500 } }, handler: bk.cancel, needs: BOOKING_DESK },
    { method: 'POST', path: '/api/network-bookings/:id/no-show', fields: {}, handler: bk.noShow, needs: BOOKING_DESK },

    // The services patients asked of the hospital through the network, answered on the same page.
    { method: 'GET', path: '/api/service-requests', handler: sr.list, needs: { feature: 'network-bookings' } },
    { method: 'POST', path: '/api/service-requests/:id/quotation', fields: { baseAmount: { kind: 'amount', required: true },
      additionalCharges: { kind: 'list', max: 50, of: { label: { kind: 'text', max: 200 }, amount: 'amount' } }, notes: { kind: 'note', max: 1000 },
      expiresAt: { kind: 'text', max: 40, required: true } }, handler: sr.quote, needs: BOOKING_DESK },
    { method: 'POST', path: '/api/service-requests/:id/confirm', fields: {}, handler: sr.confirm, needs: BOOKING_DESK },
    { method: 'POST', path: '/api/service-requests/:id/decline', fields: { reason: { kind: 'note', max: 500, required: true } }, handler: sr.decline, needs: BOOKING_DESK },
  ],
};
