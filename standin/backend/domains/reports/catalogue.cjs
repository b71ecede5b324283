'use strict';
// Which roles run which report: the reports screen offers each report to these roles only, and
// the report's route refuses any other role, whatever its grant on `reports`.

const { HttpError } = require('../../http.cjs');

const REPORT_ROLES = ['SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN', 'MEDICAL_DIRECTOR', 'PLATFORM_SUPPORT_ADMIN'];
const plus = (...extra) => [...REPORT_ROLES, ...extra];

const REPORT_ROLES_BY_KEY = {
  opd: plus('DOCTOR', 'NURSE', 'MIDWIFE', 'CONSULTANT', 'DENTIST', 'THERAPIST', 'RECEPTION', 'RECORDS_OFFICER'),
  ipd: plus('DOCTOR', 'NURSE', 'MIDWIFE', 'CONSULTANT', 'ANAESTHESIOLOGIST', 'THEATRE_ASSISTANT'),
  lab: plus('LAB_TECHNICIAN', 'DOCTOR', 'CONSULTANT'),
  pharmacy: plus('PHARMACIST', 'PHARMACY_ADMIN', 'DOCTOR', 'NURSE', 'MIDWIFE', 'CONSULTANT'),
  cashier: plus('CASHIER', 'CASHIER_EXTRA', 'ACCOUNTANT'),
  finance: plus('CASHIER', 'CASHIER_EXTRA', 'ACCOUNTANT'),
  radiology: plus('RADIOLOGIST', 'IMAGING', 'DOCTOR', 'CONSULTANT', 'DENTIST'),
  triage: plus('NURSE', 'MIDWIFE', 'DOCTOR', 'CONSULTANT', 'ANAESTHESIOLOGIST'),
  clinical: plus('DOCTOR', 'DENTIST', 'CONSULTANT', 'THERAPIST', 'ANAESTHESIOLOGIST'),
  stock: plus('PHARMACIST', 'PHARMACY_ADMIN', 'LAB_TECHNICIAN'),
  lowstock: plus('PHARMACIST', 'PHARMACY_ADMIN', 'LAB_TECHNICIAN'),
  theater: plus('THEATRE_ASSISTANT', 'PLASTICS_ASSISTANT', 'ANAESTHESIOLOGIST', 'DOCTOR'),
  ipdcensus: plus('DOCTOR', 'NURSE', 'MIDWIFE', 'CONSULTANT', 'ANAESTHESIOLOGIST'),
  referrals: plus('DOCTOR', 'NURSE', 'MIDWIFE', 'CONSULTANT', 'RECEPTION', 'RECORDS_OFFICER'),
  dispensation: plus('PHARMACIST', 'PHARMACY_ADMIN', 'DOCTOR', 'NURSE', 'MIDWIFE', 'CONSULTANT'),
  nursing: plus('NURSE', 'MIDWIFE', 'DOCTOR', 'CONSULTANT', 'ANAESTHESIOLOGIST'),
  'cashier-daily': plus('CASHIER', 'CASHIER_EXTRA', 'ACCOUNTANT'),
  'finance-ext': plus('CASHIER', 'CASHIER_EXTRA', 'ACCOUNTANT'),
  'adr-returns': plus('PHARMACIST', 'PHARMACY_ADMIN', 'DOCTOR', 'NURSE', 'MIDWIFE', 'CONSULTANT'),
  'org-kpi': ['ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN', 'ACCOUNTANT'],
  'staff-activity': plus(),
  'hiv-cohort': ['SITE_ADMIN', 'ORG_ADMIN', 'INSTITUTIONAL_OWNER', 'PLATFORM_SUPER_ADMIN', 'PLATFORM_SUPPORT_ADMIN', 'DOCTOR',
    'NURSE_MANAGER', 'CONSULTANT', 'CLINICAL_OFFICER', 'MEDICAL_OFFICER'],
};

const TITLES = {
  opd: 'OPD', ipd: 'IPD', lab: 'Lab', pharmacy: 'Pharmacy', cashier: 'Cashier', finance: 'Finance / Billing', radiology: 'Radiology',
  triage: 'Triage', clinical: 'Clinical', stock: 'Stock Movements', lowstock: 'Low Stock Alert', theater: 'Theater',
  ipdcensus: 'IPD Census', referrals: 'Referrals', dispensation: 'Dispensations', nursing: 'Nursing / MAR',
  'cashier-daily': 'Daily Cashbook', 'finance-ext': 'Finance Extended', 'adr-returns': 'ADR / Returns', 'org-kpi': 'Org KPI',
  'staff-activity': 'Staff Activity', 'hiv-cohort': 'HIV / ART',
};

// Throws 403 naming the report when the signed-in role does not run report `key`.
function requireReportRole(ctx, key) {
  const roles = REPORT_ROLES_BY_KEY[key];
  if (!roles) throw new Error(`no report ${key}`);
  const role = ctx.session?.user?.role ?? ctx.session?.claims?.role;
  if (!roles.includes(role)) {
    throw new HttpError(403, 'FORBIDDEN', `Your role does not run the "${TITLES[key]}" report.`);
  }
}

module.exports = { REPORT_ROLES, REPORT_ROLES_BY_KEY, requireReportRole };
