'use strict';
// Roles and what each may do. A grant is one entry per feature: the 36
// module keys (which are also the sidebar's section keys) and the 23
// dashboard tile keys ("widget:…", view only). Defaults are written into
// role_permissions on every start; an administrator's change is stored as an
// override there and is never replaced by a default.

const ROLE_GROUPS = [
  ['Platform', ['PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN']],
  ['Administration', ['INSTITUTIONAL_OWNER', 'ORG_ADMIN', 'SITE_ADMIN']],
  ['Clinical', ['MEDICAL_DIRECTOR', 'DOCTOR', 'DENTIST', 'CONSULTANT', 'THERAPIST', 'ANAESTHESIOLOGIST', 'NURSE',
    'MIDWIFE', 'THEATRE_ASSISTANT', 'PLASTICS_ASSISTANT']],
  ['Diagnostics', ['LAB_TECHNICIAN', 'RADIOLOGIST', 'IMAGING', 'PHARMACIST', 'PHARMACY_ADMIN']],
  ['Finance', ['CASHIER', 'CASHIER_EXTRA', 'ACCOUNTANT']],
  ['Support', ['RECEPTION', 'RECORDS_OFFICER', 'KITCHEN_STAFF', 'SECURITY', 'GUEST']],
];
const BUILT_IN_ROLES = ROLE_GROUPS.flatMap(([, roles]) => roles);

const MODULE_KEYS = [
  'dashboard', 'patients', 'visits', 'queue', 'my-shift', 'help',
  'referrals', 'timeline', 'cds', 'telemedicine', 'ai-assist', 'inpatient', 'handover', 'radiology', 'theatre',
  'billing', 'finance', 'expenditures', 'claims', 'schemes', 'reports',
  'lab-queue', 'lab-inventory', 'pharmacy',
  'self-request', 'appointments', 'check-in', 'network-bookings', 'home-visits', 'visitors', 'shift-summary',
  'incidents', 'equipment', 'tasks', 'approvals', 'sla',
];

// Tile key -> roles it is shown to by default.
const TILES = {
  'widget:today-visits': ['DOCTOR', 'NURSE', 'RECEPTION', 'SITE_ADMIN', 'ORG_ADMIN', 'MEDICAL_DIRECTOR', 'MIDWIFE'],
  'widget:daily-revenue': ['CASHIER', 'CASHIER_EXTRA', 'ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN', 'PHARMACIST', 'PHARMACY_ADMIN'],
  'widget:open-invoices': ['CASHIER', 'CASHIER_EXTRA', 'ACCOUNTANT', 'SITE_ADMIN', 'ORG_ADMIN'],
  'widget:pending-labs': ['DOCTOR', 'NURSE', 'SITE_ADMIN', 'MEDICAL_DIRECTOR'],
  'widget:pending-referrals': ['DOCTOR', 'NURSE', 'SITE_ADMIN', 'MEDICAL_DIRECTOR', 'CONSULTANT'],
  'widget:telemed-today': ['DOCTOR', 'CONSULTANT', 'SITE_ADMIN', 'MEDICAL_DIRECTOR'],
  'widget:pharm-verify-queue': ['PHARMACIST', 'PHARMACY_ADMIN'],
  'widget:pharm-dispense-queue': ['PHARMACIST', 'PHARMACY_ADMIN'],
  'widget:pharm-low-stock': ['PHARMACIST', 'PHARMACY_ADMIN'],
  'widget:lab-pending-list': ['LAB_TECHNICIAN'],
  'widget:lab-completed-count': ['LAB_TECHNICIAN'],
  'widget:lab-walkin-count': ['LAB_TECHNICIAN'],
  'widget:doctor-queue': ['DOCTOR', 'DENTIST', 'CONSULTANT', 'ANAESTHESIOLOGIST', 'MEDICAL_DIRECTOR'],
  'widget:triage-pending': ['NURSE', 'MIDWIFE'],
  'widget:inpatient-count': ['DOCTOR', 'NURSE', 'MIDWIFE', 'MEDICAL_DIRECTOR', 'SITE_ADMIN'],
  'widget:sla-summary': ['SITE_ADMIN', 'ORG_ADMIN', 'MEDICAL_DIRECTOR'],
  'widget:appointments-today': ['RECEPTION', 'RECORDS_OFFICER', 'SITE_ADMIN'],
  'widget:visitor-count': ['SECURITY', 'RECEPTION'],
  'widget:recent-visits-list': ['DOCTOR', 'NURSE', 'RECEPTION', 'SITE_ADMIN', 'MEDICAL_DIRECTOR'],
  'widget:recent-lab-list': ['LAB_TECHNICIAN'],
  'widget:appt-list': ['RECEPTION', 'SITE_ADMIN'],
  'widget:pharm-verify-list': ['PHARMACIST', 'PHARMACY_ADMIN'],
  'widget:doc-queue-list': ['DOCTOR', 'CONSULTANT', 'MEDICAL_DIRECTOR'],
};
const TILE_KEYS = Object.keys(TILES);
const FEATURES = [...MODULE_KEYS, ...TILE_KEYS];
const FEATURE_SET = new Set(FEATURES);

const ADMIN_PORTAL_ROLES = new Set(['INSTITUTIONAL_OWNER', 'ORG_ADMIN', 'SITE_ADMIN']);
const ADMIN_ROLES = new Set(['PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN', ...ADMIN_PORTAL_ROLES, 'MEDICAL_DIRECTOR']);
// Roles that work at every site of the organisation, whatever their site list says.
const ALL_SITE_ROLES = new Set(['PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN', 'INSTITUTIONAL_OWNER', 'ORG_ADMIN']);

// The roles an account may be given by the staff screens: no administrator above a site's, no
// platform role. RECEPTION is a new account's default.
const ASSIGNABLE_ROLES = new Set(['RECEPTION', 'NURSE', 'DOCTOR', 'DENTIST', 'CONSULTANT', 'THERAPIST', 'MIDWIFE',
  'LAB_TECHNICIAN', 'PHARMACIST', 'CASHIER', 'ACCOUNTANT', 'RECORDS_OFFICER', 'SITE_ADMIN']);

// How far a role reaches over others' grants: an editor changes only roles of a lower level,
// never its own. Every role not named here (the staff roles, custom roles) is level 0.
const ROLE_LEVELS = {
  PLATFORM_SUPER_ADMIN: 5, PLATFORM_SUPPORT_ADMIN: 4, INSTITUTIONAL_OWNER: 4, ORG_ADMIN: 3, SITE_ADMIN: 2,
  MEDICAL_DIRECTOR: 1,
};
const roleLevel = (role) => ROLE_LEVELS[role] ?? 0;

// Who works a visit's clinical record: orders lab tests, prescribes and records diagnoses.
const CLINICAL_ROLES = ['DOCTOR', 'DENTIST', 'CONSULTANT', 'THERAPIST', 'ANAESTHESIOLOGIST', 'RADIOLOGIST', 'IMAGING',
  'MEDICAL_DIRECTOR', 'NURSE', 'MIDWIFE', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN'];
// Who writes a doctor's note: the clinical roles but the nurses and midwives, who read them.
const NOTE_WRITER_ROLES = CLINICAL_ROLES.filter((r) => r !== 'NURSE' && r !== 'MIDWIFE');
// Who orders, charges and cancels imaging from a visit.
const IMAGING_ORDER_ROLES = ['DOCTOR', 'SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN'];

// Default module grants: v = view, w = view, create and edit, a = all four.
// Every staff role (not GUEST, not the platform) also gets COMMON.
const COMMON = 'dashboard:v help:v my-shift:v incidents:w tasks:w';
const ALL_MODULES = MODULE_KEYS.map((k) => `${k}:a`).join(' ');
const MODULE_DEFAULTS = {
  PLATFORM_SUPER_ADMIN: 'dashboard:v help:v reports:v sla:v',
  PLATFORM_SUPPORT_ADMIN: 'dashboard:v help:v incidents:v reports:v',
  INSTITUTIONAL_OWNER: ALL_MODULES,
  ORG_ADMIN: ALL_MODULES,
  SITE_ADMIN: ALL_MODULES,
  MEDICAL_DIRECTOR: `${MODULE_KEYS.map((k) => `${k}:v`).join(' ')} patients:w visits:w referrals:w timeline:w cds:w
    telemedicine:w ai-assist:w inpatient:w handover:w radiology:w theatre:w approvals:w sla:w`,
  DOCTOR: `${COMMON} patients:w visits:w queue:v referrals:w timeline:v cds:v telemedicine:w ai-assist:v inpatient:w
    handover:w lab-queue:v radiology:v theatre:v pharmacy:v appointments:v home-visits:v shift-summary:v reports:v`,
  DENTIST: `${COMMON} patients:w visits:w queue:v referrals:w timeline:v cds:v ai-assist:v lab-queue:v radiology:v
    appointments:v theatre:w reports:v`,
  CONSULTANT: `${COMMON} patients:w visits:w queue:v referrals:w timeline:v cds:v telemedicine:w ai-assist:v
    inpatient:w handover:w lab-queue:v radiology:v theatre:w appointments:v reports:v`,
  THERAPIST: `${COMMON} patients:v visits:w queue:v referrals:w timeline:v appointments:v home-visits:w reports:v`,
  ANAESTHESIOLOGIST: `${COMMON} patients:v visits:w timeline:v cds:v inpatient:v handover:w lab-queue:v theatre:w reports:v`,
  NURSE: `${COMMON} patients:w visits:w queue:v referrals:v timeline:v inpatient:w handover:w lab-queue:v pharmacy:v
    appointments:v check-in:w home-visits:v visitors:v shift-summary:v equipment:v theatre:w reports:v`,
  MIDWIFE: `${COMMON} patients:w visits:w queue:v referrals:v timeline:v inpatient:w handover:w lab-queue:v check-in:w reports:v`,
  THEATRE_ASSISTANT: `${COMMON} patients:v handover:v theatre:w equipment:w reports:v`,
  PLASTICS_ASSISTANT: `${COMMON} patients:v visits:v theatre:w equipment:v reports:v`,
  LAB_TECHNICIAN: `${COMMON} patients:v visits:v lab-queue:w lab-inventory:w self-request:w equipment:v reports:v`,
  RADIOLOGIST: `${COMMON} patients:v visits:v referrals:v timeline:v radiology:w reports:v`,
  IMAGING: `${COMMON} patients:v visits:v radiology:w equipment:v reports:v`,
  PHARMACIST: `${COMMON} patients:v visits:v billing:v reports:v pharmacy:w lab-inventory:v self-request:w`,
  PHARMACY_ADMIN: `${COMMON} patients:v visits:v billing:v expenditures:v reports:v pharmacy:a self-request:w approvals:w`,
  CASHIER: `${COMMON} patients:v visits:v billing:w finance:v claims:v schemes:v reports:v self-request:v shift-summary:v`,
  CASHIER_EXTRA: `${COMMON} patients:v visits:v billing:w finance:w expenditures:w claims:w schemes:v reports:v
    self-request:v approvals:v`,
  ACCOUNTANT: `${COMMON} visits:v billing:v finance:a expenditures:a claims:w schemes:w reports:v approvals:w`,
  RECEPTION: `${COMMON} patients:w visits:w queue:w referrals:v billing:v self-request:w appointments:w check-in:w
    network-bookings:w home-visits:w visitors:w shift-summary:v reports:v`,
  RECORDS_OFFICER: `${COMMON} patients:w visits:v referrals:v timeline:v reports:v appointments:w`,
  KITCHEN_STAFF: `${COMMON} inpatient:v`,
  SECURITY: `${COMMON} check-in:v visitors:w`,
  GUEST: 'dashboard:v help:v',
  // Outside practitioners of the booking network; not in any group above.
  NETWORK_PRACTITIONER: 'dashboard:v help:v patients:v referrals:w telemedicine:w network-bookings:w',
};
const DEFAULT_ROLES = Object.keys(MODULE_DEFAULTS);

function noGrant(feature) {
  return { feature, canView: false, canCreate: false, canEdit: false, canDelete: false };
}

function defaultsFor(role) {
  const grants = new Map(FEATURES.map((f) => [f, noGrant(f)]));
  for (const item of (MODULE_DEFAULTS[role] ?? '').split(/\s+/).filter(Boolean)) {
    const [feature, level] = item.split(':');
    if (!grants.has(feature) || !'vwa'.includes(level)) throw new Error(`bad default grant ${item} for ${role}`);
    grants.set(feature, {
      feature, canView: true, canCreate: level !== 'v', canEdit: level !== 'v', canDelete: level === 'a',
    });
  }
  for (const [tile, roles] of Object.entries(TILES)) {
    if (roles.includes(role) || ADMIN_PORTAL_ROLES.has(role)) grants.get(tile).canView = true;
  }
  return FEATURES.map((f) => grants.get(f));
}

// The role's built-in defaults with the platform's own grants of its modules over them.
function withPlatformDefaults(role, moduleGrants) {
  const given = new Map((moduleGrants ?? []).map((g) => [g.feature, g]));
  return defaultsFor(role).map((g) => {
    const p = given.get(g.feature);
    return p && MODULE_KEYS.includes(g.feature)
      ? { feature: g.feature, canView: p.canView === true, canCreate: p.canCreate === true, canEdit: p.canEdit === true, canDelete: p.canDelete === true }
      : g;
  });
}

const bit = (b) => (b ? 1 : 0);

class Permissions {
  constructor(db) {
    this.db = db;
    this.sql = {
      seed: db.prepare(
        `INSERT INTO role_permissions (role, feature, can_view, can_create, can_edit, can_delete, overridden)
         VALUES (?, ?, ?, ?, ?, ?, 0)
         ON CONFLICT (role, feature) DO UPDATE SET can_view = excluded.can_view, can_create = excluded.can_create,
           can_edit = excluded.can_edit, can_delete = excluded.can_delete
         WHERE role_permissions.overridden = 0`),
      override: db.prepare(
        `INSERT INTO role_permissions (role, feature, can_view, can_create, can_edit, can_delete, overridden)
         VALUES (?, ?, ?, ?, ?, ?, 1)
         ON CONFLICT (role, feature) DO UPDATE SET can_view = excluded.can_view, can_create = excluded.can_create,
           can_edit = excluded.can_edit, can_delete = excluded.can_delete, overridden = 1`),
      forRole: db.prepare('SELECT * FROM role_permissions WHERE role = ?'),
    };
  }

  // Brings the stored defaults in line with this program's, as the platform set them
  // (`platformDefaults`: role -> its module grants, from the platform console); overrides stay.
  seedDefaults(platformDefaults = {}) {
    this.platformDefaults = { ...platformDefaults };
    this.db.transaction(() => {
      for (const role of DEFAULT_ROLES) {
        for (const g of withPlatformDefaults(role, platformDefaults[role])) {
          this.sql.seed.run(role, g.feature, bit(g.canView), bit(g.canCreate), bit(g.canEdit), bit(g.canDelete));
        }
      }
    })();
  }

  // Every feature in FEATURES order, with fromDb telling an override from a default.
  forRole(role) {
    const rows = new Map(this.sql.forRole.all(role).map((r) => [r.feature, r]));
    return FEATURES.map((feature) => {
      const r = rows.get(feature);
      if (!r) return { ...noGrant(feature), fromDb: false };
      return {
        feature,
        canView: r.can_view === 1,
        canCreate: r.can_create === 1,
        canEdit: r.can_edit === 1,
        canDelete: r.can_delete === 1,
        fromDb: r.overridden === 1,
      };
    });
  }

  // The role's defaults written anew (the platform changed or reset them): every row a hospital
  // has not overridden takes them; an override stays.
  applyDefaults(role, moduleGrants = null) {
    this.platformDefaults = { ...this.platformDefaults, [role]: moduleGrants };
    this.db.transaction(() => {
      for (const g of withPlatformDefaults(role, moduleGrants)) {
        this.sql.seed.run(role, g.feature, bit(g.canView), bit(g.canCreate), bit(g.canEdit), bit(g.canDelete));
      }
    })();
  }

  // Entries must already be checked. A tile is view-only whatever was sent.
  override(role, entries) {
    this.db.transaction(() => {
      for (const e of entries) {
        const tile = e.feature.startsWith('widget:');
        this.sql.override.run(role, e.feature, bit(e.canView),
          bit(!tile && e.canCreate), bit(!tile && e.canEdit), bit(!tile && e.canDelete));
      }
    })();
  }

  // Drops the role's overrides: a built-in role is back on its defaults.
  resetRole(role) {
    this.db.transaction(() => {
      this.db.prepare('DELETE FROM role_permissions WHERE role = ? AND overridden = 1').run(role);
      for (const g of withPlatformDefaults(role, this.platformDefaults?.[role])) {
        this.sql.seed.run(role, g.feature, bit(g.canView), bit(g.canCreate), bit(g.canEdit), bit(g.canDelete));
      }
    })();
  }

  // Every grant of the role goes (a custom role that is deleted).
  removeRole(role) {
    this.db.prepare('DELETE FROM role_permissions WHERE role = ?').run(role);
  }
}

module.exports = {
  Permissions, ROLE_GROUPS, BUILT_IN_ROLES, MODULE_KEYS, TILE_KEYS, FEATURES, FEATURE_SET,
  ADMIN_ROLES, ADMIN_PORTAL_ROLES, ALL_SITE_ROLES, DEFAULT_ROLES, defaultsFor, withPlatformDefaults,
  ASSIGNABLE_ROLES, roleLevel, CLINICAL_ROLES, NOTE_WRITER_ROLES, IMAGING_ORDER_ROLES,
};
