'use strict';
const { ensureDepartments, ensureLaboratoryTests } = require('./demo-shared.cjs');

// Demo data of the configuration builder: custom visit forms (every field
// type, one select fed by a picklist) and a response already filed on a
// visit of the clinic day. Fixed ids: a second run keeps what is there.

function put(store, collection, record, at) {
  if (store.get(collection, '', record.id)) return false;
  store.insert(collection, '', { ...record, createdAt: record.createdAt ?? at, updatedAt: record.updatedAt ?? at });
  return true;
}

const DENTAL = {
  fields: [
    { name: 'tooth', label: 'Tooth (FDI number)', type: 'text', required: true },
    { name: 'procedure', label: 'Procedure', type: 'select', options: ['Extraction', 'Filling'], picklistKey: 'dental-procedures', required: true },
    { name: 'surfaces', label: 'Surfaces', type: 'multiselect', options: ['Mesial', 'Distal', 'Occlusal', 'Buccal', 'Lingual'] },
    { name: 'anaesthetic', label: 'Local anaesthetic given', type: 'checkbox' },
    { name: 'cartridges', label: 'Cartridges used', type: 'number' },
    { name: 'review', label: 'Review date', type: 'date' },
    { name: 'notes', label: 'Clinical notes', type: 'textarea' },
  ],
};

const FALLS = {
  fields: [
    { name: 'history', label: 'Fall in the last 3 months', type: 'checkbox' },
    { name: 'mobility', label: 'Mobility', type: 'select', options: ['Independent', 'Walking aid', 'Bed-bound'] },
    { name: 'score', label: 'Morse score', type: 'number' },
  ],
};

// Shared services (no site: offered at every site) and a site's own laboratory test.
function seedCatalogue(store, at, sites) {
  let added = 0;
  const add = (record) => { if (put(store, 'service-catalog', record, at)) added++; };
  add({ id: 'org-svc-shared-consult', serviceCode: 'CONS-ORG', name: 'Specialist consultation', category: 'CONSULTATION', price: 50000,
    siteId: null, isBookable: true, durationMinutes: 30, isActive: true });
  add({ id: 'org-svc-shared-dressing', serviceCode: 'DRS-ORG', name: 'Wound dressing', category: 'Procedure', price: 8000,
    siteId: null, isBookable: false, isActive: true });
  if (sites?.main) {
    add({ id: 'org-svc-lab-hba1c', serviceCode: 'HBA1C', name: 'HbA1c', category: 'Lab Test', price: 35000, costPrice: 20000,
      specimenType: 'Blood', labDepartment: 'Chemistry', normalRange: '4.0 - 5.6 %', resultDataType: 'Decimal',
      siteId: sites.main.id, isBookable: false, isActive: true });
    add({ id: 'org-svc-old-xray', serviceCode: 'XR-OLD', name: 'Plain film (retired)', category: 'Radiology', price: 30000,
      siteId: sites.main.id, isBookable: false, isActive: false });
  }
  return added;
}

// A clinic template, the front desk's first doctor's working week, the nurse in outpatients, a
// picklist of visit reasons and a receipt template.
function seedSetup(store, at, sites, accounts) {
  let added = 0;
  const add = (collection, record) => { if (put(store, collection, record, at)) added++; };
  add('site-templates', {
    id: 'org-tpl-standard', organizationId: sites?.main?.organizationId ?? null, name: 'Standard satellite clinic',
    description: 'Reception, triage and one consulting room; UGX, English.', defaultSettings: { currency: 'UGX', language: 'en' },
    defaultRoles: ['RECEPTION', 'NURSE', 'DOCTOR'], isActive: true,
  });
  const doctor = store.get('providers', '', 'demo-prov-main-okello');
  if (doctor) {
    if (!doctor.providerType) store.update('providers', '', { ...doctor, providerType: 'DOCTOR', isActive: true });
    for (let day = 1; day <= 5; day++) {
      add('provider-schedules', {
        id: `org-sched-okello-${day}`, providerId: doctor.id, siteId: doctor.siteId, dayOfWeek: day, startTime: '08:00', endTime: '17:00', slotMinutes: 20,
      });
    }
  }
  const nurse = accounts?.NURSE;
  if (nurse?.id && store.get('departments', '', 'demo-dep-main-opd')) {
    add('department-members', { id: nurse.id, departmentIds: ['demo-dep-main-opd'] });
  }
  add('config-picklists', {
    id: 'VISIT_REASONS', key: 'VISIT_REASONS', name: 'Visit reasons', scope: 'ORG', site_id: null, is_active: true,
    items: [
      { id: 'org-pl-vr-1', value: 'REVIEW', label: 'Review', sort_order: 0, is_active: true },
      { id: 'org-pl-vr-2', value: 'NEW_COMPLAINT', label: 'New complaint', sort_order: 1, is_active: true },
      { id: 'org-pl-vr-3', value: 'REFILL', label: 'Prescription refill', sort_order: 2, is_active: true },
      { id: 'org-pl-vr-4', value: 'CERTIFICATE', label: 'Medical certificate', sort_order: 3, is_active: false },
    ],
  });
  add('config-print-templates', {
    id: 'org-tmpl-receipt', key: 'RECEIPT_STANDARD', name: 'Standard Receipt', scope: 'ORG', site_id: null, version: 1, is_active: true,
    template_html: '<h2>{{hospital_name}}</h2>\n<p>{{site_name}}, {{site_address}}</p>\n<p>Receipt {{invoice_number}} for {{patient_name}}'
      + ' on {{date}} {{time}}</p>\n{{items}}\n<p><b>Total: {{total_amount}}</b></p>\n<p>Served by {{printed_by}}</p>',
  });
  return added;
}

// An independent practice at the clinic, verified, owned by the institutional owner, with its week
// and two requests from its public page.
function seedPractice(store, at, sites, accounts) {
  const site = sites?.other ?? sites?.main;
  const owner = accounts?.INSTITUTIONAL_OWNER;
  if (!site || !owner) return 0;
  let added = 0;
  const add = (collection, record) => { if (put(store, collection, record, at)) added++; };
  const provider = store.get('providers', '', `demo-prov-${site === sites.other ? 'other' : 'main'}-okello`);
  add('practices', {
    id: 'org-practice-1', organizationId: site.organizationId ?? null, tradingName: 'Kireka Family Clinic', status: 'VERIFIED',
    operational: true, ownerId: owner.id, category: 'GENERAL_PRACTICE', licenceNumber: 'UMDPC/2024/0187', licenceExpiry: '2027-06-30',
    enabledSpecialties: ['General consultation', 'Antenatal care'], approvedModules: ['Laboratory'], publicEnabled: false,
    publicPath: '/p/kireka-family-clinic', publicDescription: 'A family clinic open on weekdays.', staffLimit: 25,
    siteId: site.id, providerId: provider?.id ?? null,
    availability: [1, 2, 3, 4, 5].map((dayOfWeek) => ({ dayOfWeek, startTime: '08:00', endTime: '17:00', slotMinutes: 30 })),
  });
  const when = (days) => new Date(new Date(at).getTime() + days * 86_400_000).toISOString().slice(0, 10);
  add('practice-booking-requests', {
    id: 'org-breq-1', practiceId: 'org-practice-1', name: 'Grace Nakato', phone: '+256772440011', email: 'grace.nakato@example.ug',
    serviceName: 'General consultation', preferredDate: when(2), status: 'NEW',
  });
  add('practice-booking-requests', {
    id: 'org-breq-2', practiceId: 'org-practice-1', name: 'Ssemakula', phone: '+256701550022', email: '',
    serviceName: '', preferredDate: '', status: 'NEW',
  });
  return added;
}

function seedDemo({ store, at, accounts, sites }) {
  let added = 0;
  const add = (collection, record) => { if (put(store, collection, record, at)) added++; };
  const departments = ensureDepartments(store, sites, at).added;
  const tests = ensureLaboratoryTests(store, sites, at);
  const services = seedCatalogue(store, at, sites);
  const setup = seedSetup(store, at, sites, accounts);
  const practice = seedPractice(store, at, sites, accounts);
  add('config-picklists', {
    id: 'dental-procedures', key: 'dental-procedures', name: 'Dental procedures', scope: 'ORG', site_id: null, is_active: true,
    items: [
      { value: 'EXTRACTION', label: 'Extraction' }, { value: 'FILLING_AMALGAM', label: 'Filling (amalgam)' },
      { value: 'FILLING_COMPOSITE', label: 'Filling (composite)' }, { value: 'ROOT_CANAL', label: 'Root canal treatment' },
      { value: 'SCALING', label: 'Scaling and polishing' },
    ],
  });
  add('config-forms', {
    id: 'demo-form-dental', key: 'DENTAL_PROCEDURE', version: 1, scope: 'ORG', applies_to: 'VISIT', title: 'Dental procedure note', description: 'Tooth, procedure and anaesthesia for each dental visit.',
    entity_type: 'VISIT', site_id: null, is_active: true, schema_json: DENTAL,
  });
  add('config-forms', {
    id: 'demo-form-falls', key: 'FALLS_RISK', version: 1, scope: 'ORG', applies_to: 'VISIT', title: 'Falls risk screen', description: 'For patients over 65 or with a fall history.',
    entity_type: 'VISIT', site_id: null, is_active: true, schema_json: FALLS,
  });
  const when = new Date(new Date(at).getTime() - 40 * 60000).toISOString();
  add('config-form-responses', {
    id: 'demo-form-resp-1', form_id: 'demo-form-falls', form_title: 'Falls risk screen', schema_json: FALLS,
    entity_type: 'VISIT', entity_id: 'demo-visit-7', response_json: { history: true, mobility: 'Walking aid', score: '45' },
    created_by_name: accounts.NURSE?.fullName ?? 'Nurse', created_at: when, createdAt: when, updatedAt: when,
  });
  const lines = [];
  if (departments || tests) lines.push(`Departments and laboratory tests: ${departments} departments, ${tests} tests.`);
  if (services) lines.push('Service catalogue: two shared services, a laboratory test and a retired service at the main site.');
  if (added) lines.push('Custom forms: a dental note with a picklist and a falls screen, one response on a visit.');
  if (practice) lines.push('Independent practice: a verified clinic practice with its week and two booking requests.');
  if (setup) lines.push('Set-up: a clinic template, a doctor\'s working week, the nurse in outpatients, visit reasons and a receipt template.');
  return lines;
}

module.exports = { seedDemo };
