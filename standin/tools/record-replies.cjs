#!/usr/bin/env node
'use strict';
// Records what the seeded stand-in answers to the reads the client's screens are built from, so
// that the screen tests read real replies rather than shapes written to suit the client:
//
//   node standin/tools/record-replies.cjs               records into tests/support/replies/
//   node standin/tools/record-replies.cjs --out <dir>   records into <dir>
//   node standin/tools/record-replies.cjs --check <dir> records into a scratch folder and compares
//                                                       the KEYS of each reply with <dir>'s
//
// One file a reply, <name>.json: where it came from (role, method, path), the status and the body.
// The demo seed fills a fresh data folder and the backend runs in this process, both under a
// frozen clock with counted ids (frozen-world.cjs): two recordings of the same stand-in are equal
// byte for byte, so a re-recording shows in a diff only what the stand-in changed.
//
// --check compares shapes, not values: for every object the set of its keys and the JSON type of
// each value, the elements of a list taken together. It exits 1 naming each reply and key path
// that differs, so a test fixture cannot drift from what the stand-in answers.

process.env.VELTORA_FROZEN_ID_TAG = 'bac0';
require('./frozen-world.cjs'); // before any backend module reads the clock

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { shapeOf, differences } = require('./reply-shapes.cjs');

const STANDIN = path.resolve(__dirname, '..');
const REPO = path.resolve(STANDIN, '..');
const DEFAULT_OUT = path.join(REPO, 'tests', 'support', 'replies');
const PASSWORD = 'recorded demo password';
const NEW_PASSWORD = 'recorded demo password, changed';
const DOMAIN = 'demo.veltora.test';

// What to record: [name, role, method, path]. `role` is the demo account that reads it (the
// built-in role); `{main}` and `{clinic}` in a path stand for the two seeded sites' ids, `{today}`
// for the recording's day. Names are what the tests load: <area>-<what>.
const RECORDINGS = [
  ['sites', 'ORG_ADMIN', 'GET', '/api/sites'],
  // Organisation set-up: a site's catalogue with the shared services.
  ['orgsetup-service-catalog', 'ORG_ADMIN', 'GET', '/api/service-catalog?site_id={main}'],
  ['orgsetup-departments', 'ORG_ADMIN', 'GET', '/api/departments?siteId={main}'],
  ['orgsetup-departments-all', 'ORG_ADMIN', 'GET', '/api/departments'],
  ['orgsetup-specialties', 'ORG_ADMIN', 'GET', '/api/specialties'],
  ['orgsetup-users', 'ORG_ADMIN', 'GET', '/api/users'],
  ['orgsetup-providers', 'ORG_ADMIN', 'GET', '/api/admin/providers?site_id={main}'],
  ['orgsetup-provider-schedules', 'ORG_ADMIN', 'GET', '/api/admin/providers/demo-prov-main-okello/schedules'],
  ['orgsetup-picklists', 'ORG_ADMIN', 'GET', '/api/admin/config/picklists'],
  ['orgsetup-picklist-items', 'ORG_ADMIN', 'GET', '/api/admin/config/picklists/VISIT_REASONS/items'],
  ['orgsetup-forms', 'ORG_ADMIN', 'GET', '/api/admin/config/forms'],
  ['orgsetup-print-templates', 'ORG_ADMIN', 'GET', '/api/admin/config/print-templates'],
  ['orgsetup-site-templates', 'ORG_ADMIN', 'GET', '/api/site-templates'],
  ['orgsetup-practice', 'INSTITUTIONAL_OWNER', 'GET', '/api/practice/me'],
  ['orgsetup-practice-setup', 'INSTITUTIONAL_OWNER', 'GET', '/api/practice/setup'],
  ['orgsetup-practice-requests', 'INSTITUTIONAL_OWNER', 'GET', '/api/practice/booking-requests'],
  // Patients: the register and a profile.
  ['patients-register', 'RECEPTION', 'GET', '/api/patients?limit=50'],
  ['patients-record', 'RECEPTION', 'GET', '/api/patients/bill-p003'],
  ['patients-visits', 'DOCTOR', 'GET', '/api/patients/demo-pat-2/visits'],
  ['patients-lab-orders', 'DOCTOR', 'GET', '/api/patients/demo-lab-pt-1/lab-orders'],
  ['patients-invoices', 'CASHIER', 'GET', '/api/patients/bill-p003/invoices'],
  ['patients-group-accounts', 'CASHIER', 'GET', '/api/group-accounts/by-patient/bill-p003'],
  ['patients-insurance-summary', 'CASHIER', 'GET', '/api/patients/bill-p004/insurance-summary'],
  ['patients-active-admission', 'DOCTOR', 'GET', '/api/patients/bill-p003/active-admission'],
  // Visits: the queue and the workspace of a visit in consultation.
  ['visits-queue', 'NURSE', 'GET', '/api/visits?site_id={main}&date={today}'],
  ['visits-record', 'DOCTOR', 'GET', '/api/visits/demo-visit-7'],
  ['visits-billed-visit', 'CASHIER', 'GET', '/api/visits/bill-ward-v1'],
  ['visits-patient-history', 'DOCTOR', 'GET', '/api/patients/demo-pat-7/visits'],
  ['visits-lab-visit', 'DOCTOR', 'GET', '/api/visits/demo-lab-v-1'],
  ['visits-lab-orders', 'DOCTOR', 'GET', '/api/visits/demo-lab-v-1/lab-orders'],
  ['visits-prescription-items', 'DOCTOR', 'GET', '/api/prescription-items?visit_id=demo-visit-rx'],
  ['visits-radiology-orders', 'DOCTOR', 'GET', '/api/radiology-orders?visit_id=demo-lab-v-1'],
  ['visits-radiology-reported', 'DOCTOR', 'GET', '/api/radiology-orders?visit_id=demo-lab-v-2'],
  ['visits-critical-alerts', 'DOCTOR', 'GET', '/api/critical-alerts/by-visit/demo-lab-v-3'],
  ['visits-wards', 'DOCTOR', 'GET', '/api/wards?site_id={main}'],
  ['visits-beds', 'DOCTOR', 'GET', '/api/beds?site_id={main}'],
  ['visits-site-settings', 'DOCTOR', 'GET', '/api/sites/{main}/settings'],
  // Billing: the desk and an invoice.
  ['billing-invoices', 'CASHIER', 'GET', '/api/invoices?site_id={main}&dateFrom=&dateTo='],
  ['billing-waiting-visits', 'CASHIER', 'GET', '/api/visits?site_id={main}&status=WAITING_BILLING'],
  ['billing-invoice', 'CASHIER', 'GET', '/api/invoices/bill-inv005'],
  // Laboratory and imaging.
  ['lab-orders', 'LAB_TECHNICIAN', 'GET', '/api/lab-orders?site_id={main}'],
  ['lab-imaging-inbox', 'RADIOLOGIST', 'GET', '/api/imaging/inbox?siteId={main}'],
  ['lab-imaging-request', 'RADIOLOGIST', 'GET', '/api/imaging/requests/demo-img-1'],
  ['theatre-bookings', 'NURSE', 'GET', '/api/theatre/bookings?siteId={main}'],
  ['theatre-booking', 'NURSE', 'GET', '/api/theatre/bookings/demo-booking-2'],
  ['theatre-safety', 'NURSE', 'GET', '/api/theatre/bookings/demo-booking-2/safety'],
  ['theatre-rooms', 'NURSE', 'GET', '/api/theatre/theatres?siteId={main}'],
  ['theatre-procedures', 'NURSE', 'GET', '/api/theatre/procedures?siteId={main}'],
  ['theatre-safety-settings', 'NURSE', 'GET', '/api/theatre/safety/settings'],
  ['theatre-physio-referrals', 'THERAPIST', 'GET', '/api/physio/referrals'],
  ['theatre-physio-referral', 'THERAPIST', 'GET', '/api/physio/referrals/demo-physio-2'],
  ['theatre-mortuary-register', 'NURSE', 'GET', '/api/mortuary/admissions'],
  ['theatre-mortuary-alerts', 'NURSE', 'GET', '/api/mortuary/alerts'],
  ['theatre-mortuary-body', 'NURSE', 'GET', '/api/mortuary/admissions/demo-body-4'],
  // Specialty clinics and home-visit requests.
  ['theatre-specialty-status', 'DENTIST', 'GET', '/api/specialty/status'],
  ['theatre-dental-record', 'DENTIST', 'GET', '/api/specialty/dental/patients/demo-pat-7'],
  ['theatre-dental-visits', 'DENTIST', 'GET', '/api/specialty/patients/demo-pat-7/visits'],
  ['theatre-dental-charges', 'CASHIER', 'GET', '/api/specialty/dental/charges'],
  ['theatre-anc-record', 'MIDWIFE', 'GET', '/api/specialty/anc/patients/demo-pat-5'],
  ['theatre-assessment-templates', 'MEDICAL_DIRECTOR', 'GET', '/api/specialty/templates?specialty=MENTAL_ZEZAZO'],
  ['theatre-assessment-records', 'MEDICAL_DIRECTOR', 'GET', '/api/specialty/patients/demo-pat-1/records'],
  ['theatre-vaccinations', 'NURSE', 'GET', '/api/specialty/vaccinations/patients/demo-pat-3'],
  ['theatre-reminder-consent', 'NURSE', 'GET', '/api/patients/demo-pat-1/reminder-consent'],
  ['theatre-home-care-visits', 'NURSE', 'GET', '/api/specialty/home-visits'],
  ['theatre-home-visit-requests', 'ORG_ADMIN', 'GET', '/api/home-visit-requests'],
  ['theatre-home-visit-request', 'ORG_ADMIN', 'GET', '/api/home-visit-requests/demo-hvr-3'],
  ['theatre-home-visit-settings', 'ORG_ADMIN', 'GET', '/api/home-visit-requests/settings'],
  ['theatre-home-visit-clinicians', 'ORG_ADMIN', 'GET', '/api/home-visit-requests/demo-hvr-1/clinicians'],
  ['theatre-home-visit-localities', 'ORG_ADMIN', 'GET', '/api/public/home-visits/localities'],
  ['lab-critical-alerts', 'LAB_TECHNICIAN', 'GET', '/api/critical-alerts?status=OPEN'],
  ['lab-critical-limits', 'LAB_TECHNICIAN', 'GET', '/api/critical-alerts/limits'],
  ['lab-critical-settings', 'LAB_TECHNICIAN', 'GET', '/api/critical-alerts/settings'],
  ['lab-items', 'LAB_TECHNICIAN', 'GET', '/api/items?site_id={main}'],
  ['lab-inventory', 'LAB_TECHNICIAN', 'GET', '/api/inventory?site_id={main}'],
  ['lab-reorder-alerts', 'LAB_TECHNICIAN', 'GET', '/api/inventory/reorder-alerts?site_id={main}'],
  // Pharmacy: the queues and the stock.
  ['pharmacy-prescription-items', 'PHARMACIST', 'GET', '/api/prescription-items?site_id={main}'],
  ['pharmacy-dispense-queue', 'PHARMACIST', 'GET', '/api/pharmacy/dispense-queue?site_id={main}'],
  ['pharmacy-verify-queue', 'PHARMACIST', 'GET', '/api/pharmacy/verify-queue?site_id={main}'],
  ['pharmacy-items', 'PHARMACIST', 'GET', '/api/items'],
  ['pharmacy-inventory', 'PHARMACIST', 'GET', '/api/inventory?site_id={main}'],
  ['pharmacy-inventory-alerts', 'PHARMACIST', 'GET', '/api/inventory/alerts?site_id={main}'],
  ['pharmacy-reorder-alerts', 'PHARMACIST', 'GET', '/api/inventory/reorder-alerts?site_id={main}'],
  ['pharmacy-suppliers', 'PHARMACIST', 'GET', '/api/suppliers'],
  ['pharmacy-purchase-orders', 'PHARMACIST', 'GET', '/api/purchase-orders?site_id={main}'],
  ['pharmacy-returns', 'PHARMACIST', 'GET', '/api/pharmacy/returns?status=PENDING'],
  // Front desk.
  ['frontdesk-appointments-today', 'RECEPTION', 'GET', '/api/appointments/today?site_id={main}'],
  ['frontdesk-appointments', 'RECEPTION', 'GET', '/api/appointments?site_id={main}'],
  ['frontdesk-departments', 'RECEPTION', 'GET', '/api/departments'],
  ['frontdesk-referrals', 'RECEPTION', 'GET', '/api/referrals-bookings?site_id={main}'],
  ['frontdesk-visitor-passes', 'RECEPTION', 'GET', '/api/visitor-passes?site_id={main}'],
  ['frontdesk-shift-summary', 'RECEPTION', 'GET', '/api/reception/shift-summary?site_id={main}&date={today}&shiftStart=07:00&shiftEnd=14:00'],
  ['frontdesk-self-requests', 'PHARMACIST', 'GET', '/api/self-request/recent'],
  ['frontdesk-sla-live', 'SITE_ADMIN', 'GET', '/api/app/sla/live?siteId={main}'],
  ['frontdesk-equipment', 'SITE_ADMIN', 'GET', '/api/equipment?site_id={main}'],
  ['frontdesk-equipment-maintenance', 'SITE_ADMIN', 'GET', '/api/equipment-maintenance?site_id={main}'],
  ['frontdesk-shift-reports', 'SITE_ADMIN', 'GET', '/api/shift-reports?site_id={main}'],
  ['frontdesk-equipment-requests', 'SITE_ADMIN', 'GET', '/api/equipment-requests?site_id={main}'],
  // Home.
  ['home-dashboard-summary', 'DOCTOR', 'GET', '/api/dashboard/summary?site_id={main}'],
  ['home-me', 'DOCTOR', 'GET', '/api/auth/me'],
  // What three roles are granted: the screens show what these refuse as disabled.
  ['home-permissions-doctor', 'DOCTOR', 'GET', '/api/auth/permissions'],
  ['home-permissions-nurse', 'NURSE', 'GET', '/api/auth/permissions'],
  ['home-permissions-reception', 'RECEPTION', 'GET', '/api/auth/permissions'],
  // The finance office: the cashier's shifts, the day's cashbook, refunds and their ledger, other
  // income, the sales report, the refund dialog's lookup, the invoice search, expenditures and
  // settlements.
  ['finance-shifts', 'CASHIER', 'GET', '/api/finance/shifts'],
  ['finance-cashbook', 'ACCOUNTANT', 'GET', '/api/finance/daily-cashbook?from={today}T00%3A00%3A00&to={today}T23%3A59%3A59&localDate={today}'],
  ['finance-refunds', 'ACCOUNTANT', 'GET', '/api/finance/refunds'],
  ['finance-ledger', 'ACCOUNTANT', 'GET', '/api/payments/refunds?dateFrom={today}&dateTo={today}'],
  ['finance-other-income', 'ACCOUNTANT', 'GET', '/api/finance/other-income?from={today}&to={today}'],
  ['finance-sales-report', 'ACCOUNTANT', 'GET', '/api/reports/sales-report?from={today}T00%3A00%3A00&to={today}T23%3A59%3A59'],
  ['finance-invoice-lookup', 'CASHIER', 'GET', '/api/invoices/lookup?number=INV-002801'],
  ['finance-payment-search', 'CASHIER', 'GET', '/api/payments/search?q=INV-0028'],
  ['finance-expenditures', 'ACCOUNTANT', 'GET', '/api/expenditures?site_id={main}'],
  ['finance-settlements', 'ACCOUNTANT', 'GET', '/api/settlements?site_id={main}'],
  ['finance-settlement-summary', 'ACCOUNTANT', 'GET', '/api/reports/settlement-summary?site_id={main}'],
  // Reports: the main hospital's, from the seed's first days to today.
  ['reports-opd', 'SITE_ADMIN', 'GET', '/api/reports/opd-summary?site_id={main}&from=2000-01-01T00%3A00%3A00.000Z&to={today}T23%3A59%3A59.000Z'],
  ['reports-billing-detail', 'ACCOUNTANT', 'GET', '/api/reports/billing-detail?site_id={main}&from=2000-01-01T00%3A00%3A00.000Z&to={today}T23%3A59%3A59.000Z'],
  ['reports-nursing', 'NURSE', 'GET', '/api/reports/nursing-summary?site_id={main}&from=2000-01-01T00%3A00%3A00.000Z&to={today}T23%3A59%3A59.000Z'],
  ['reports-stock', 'PHARMACIST', 'GET', '/api/reports/stock-movement-log?site_id={main}&from=2000-01-01T00%3A00%3A00.000Z&to={today}T23%3A59%3A59.000Z'],
  ['reports-staff-activity', 'SITE_ADMIN', 'GET', '/api/reports/staff-activity-records?site_id={main}&from=2000-01-01T00%3A00%3A00.000Z&to={today}T23%3A59%3A59.000Z&page=1&page_size=50'],
  ['reports-staff-list', 'SITE_ADMIN', 'GET', '/api/reports/staff-list?site_id={main}'],
  // Inpatient: the ward office of the main site and one chart.
  ['inpatient-dashboard', 'NURSE', 'GET', '/api/inpatients/dashboard?siteId={main}'],
  ['inpatient-wards', 'NURSE', 'GET', '/api/wards?site_id={main}'],
  ['inpatient-ward-beds', 'NURSE', 'GET', '/api/wards/demo-ward-med/beds'],
  ['inpatient-current', 'NURSE', 'GET', '/api/admissions?site_id={main}&status=ADMITTED'],
  ['inpatient-past', 'NURSE', 'GET', '/api/admissions?site_id={main}&status=DISCHARGED'],
  ['inpatient-nursing-notes', 'NURSE', 'GET', '/api/nursing-notes?admission_id=demo-adm-ward'],
  ['inpatient-ipd-history', 'NURSE', 'GET', '/api/inpatients/demo-adm-ward/ipd-history'],
  ['inpatient-clinical-notes', 'DOCTOR', 'GET', '/api/visits/demo-visit-7/clinical-notes'],
  ['inpatient-reservations', 'NURSE', 'GET', '/api/inpatients/reservations?siteId={main}'],
  ['inpatient-active-visit', 'NURSE', 'GET', '/api/patients/demo-pat-7/active-visit?siteId={main}'],
  // Payer desk: the scheme registry, one insurer's members, claims and unclaimed portions.
  ['insurance-schemes', 'ACCOUNTANT', 'GET', '/api/schemes'],
  ['insurance-memberships', 'ACCOUNTANT', 'GET', '/api/schemes/bill-sch-jubilee/memberships'],
  ['insurance-claims', 'ACCOUNTANT', 'GET', '/api/claims/by-scheme/bill-sch-jubilee'],
  ['insurance-unclaimed', 'ACCOUNTANT', 'GET', '/api/schemes/bill-sch-jubilee/unclaimed-invoices'],
  ['insurance-custom-fees', 'ACCOUNTANT', 'GET', '/api/custom-fees?search=&page=1&limit=200'],
  ['insurance-fee-accounts', 'ACCOUNTANT', 'GET', '/api/custom-fees/accounts'],
  // The main site's accounts: the demo accountant works at both sites, the panel's tests read one.
  ['insurance-group-accounts', 'SITE_ADMIN', 'GET', '/api/group-accounts'],
  ['insurance-wallet-accounts', 'CASHIER', 'GET', '/api/wallet-accounts?site_id={main}'],
  ['insurance-wallet-accounts-clinic', 'CASHIER', 'GET', '/api/wallet-accounts?site_id={clinic}'],
  ['inpatient-chart-lab', 'DOCTOR', 'GET', '/api/visits/demo-visit-ipd/lab-orders'],
  ['inpatient-chart-radiology', 'DOCTOR', 'GET', '/api/visits/demo-visit-ipd/radiology-orders'],
  ['inpatient-chart-prescriptions', 'DOCTOR', 'GET', '/api/visits/demo-visit-ipd/prescriptions'],
  ['inpatient-lab-tests', 'DOCTOR', 'GET', '/api/lab-tests?site_id={main}'],
  ['inpatient-radiology-catalog', 'DOCTOR', 'GET', '/api/radiology-catalog?site_id={main}'],
  ['inpatient-inventory', 'DOCTOR', 'GET', '/api/inventory?site_id={main}'],
  ['inpatient-fluid', 'NURSE', 'GET', '/api/fluid-balance?admission_id=demo-adm-ipd'],
  ['inpatient-care-plans', 'NURSE', 'GET', '/api/nursing-care-plans?admission_id=demo-adm-ipd'],
  ['inpatient-mar', 'NURSE', 'GET', '/api/medication-administrations?admission_id=demo-adm-ipd'],
  ['inpatient-charges', 'NURSE', 'GET', '/api/inpatients/demo-adm-ipd/charges'],
  ['inpatient-bill', 'NURSE', 'GET', '/api/inpatients/demo-adm-ipd/bill'],
  ['inpatient-preauths', 'NURSE', 'GET', '/api/inpatients/demo-adm-ipd/preauthorisations'],
  ['inpatient-consumables', 'NURSE', 'GET', '/api/items?item_type=CONSUMABLE&site_id={main}'],
  ['inpatient-procedures', 'NURSE', 'GET', '/api/procedures-catalog?site_id={main}'],
  ['handover-list', 'NURSE', 'GET', '/api/clinical-handovers?site_id={main}&date={today}'],
  // Accounts panel: the overdrawn family account with its members and statement, a wallet's history.
  ['insurance-group-account', 'CASHIER', 'GET', '/api/group-accounts/bill-ga-arrears'],
  ['insurance-wallet-transactions', 'CASHIER', 'GET', '/api/patients/bill-p001/wallet/transactions'],
  // Antenatal accounts: the list at both sites and one mother's account with its history.
  ['insurance-anc-accounts', 'CASHIER', 'GET', '/api/anc-accounts'],
  ['insurance-anc-account', 'CASHIER', 'GET', '/api/anc-accounts/patient/bill-anc-m2'],
  ['insurance-insurers', 'ACCOUNTANT', 'GET', '/api/insurers'],
  // The antenatal package manager: the package names, a package's covered items, the catalogue's tests.
  ['insurance-anc-packages', 'CASHIER', 'GET', '/api/anc-packages'],
  ['insurance-anc-package-services', 'CASHIER', 'GET', '/api/anc-packages/ANC%20Package%202/services'],
  ['insurance-anc-catalog-lab', 'CASHIER', 'GET', '/api/items?item_type=LAB_TEST&q=blood&limit=20'],
  // Installation care: the demo computer's synchronisation and its (unconfigured) mail server.
  ['installcare-sync-status', 'ORG_ADMIN', 'GET', '/api/desktop/sync/status'],
  ['installcare-sync-conflicts', 'ORG_ADMIN', 'GET', '/api/desktop/sync/conflicts'],
  ['installcare-sync-bookings', 'ORG_ADMIN', 'GET', '/api/desktop/sync/bookings'],
  ['installcare-sync-queue', 'ORG_ADMIN', 'GET', '/api/desktop/sync/queue'],
  ['installcare-smtp', 'ORG_ADMIN', 'GET', '/api/desktop/smtp'],
  // Data browser: a category's first page at the main site, a count, and the export error reports.
  ['reports-browser-patients', 'ORG_ADMIN', 'GET', '/api/admin/data-browser?category=patients&siteId={main}&search=&limit=50&offset=0'],
  ['reports-browser-count', 'ORG_ADMIN', 'GET', '/api/admin/data-browser?category=visits&siteId={main}&limit=1&offset=0'],
  ['reports-export-errors', 'ORG_ADMIN', 'GET', '/api/admin/data-browser/export/errors/list'],
  ['reports-export-error-rows', 'ORG_ADMIN', 'GET', '/api/admin/data-browser/export/errors?key=exp-demo-today'],
  // The healthcare network page: its switch, the practitioner register, the credentials waiting for
  // review, the contracts, and licence monitoring with its policy, affected appointments and the
  // providers they can move to.
  ['network-status', 'ORG_ADMIN', 'GET', '/api/network/status'],
  ['network-practitioners', 'ORG_ADMIN', 'GET', '/api/network/practitioners'],
  ['network-credentials-pending', 'ORG_ADMIN', 'GET', '/api/network/credentials?status=PENDING'],
  ['network-contracts', 'ORG_ADMIN', 'GET', '/api/network/contracts'],
  ['network-licensing-summary', 'ORG_ADMIN', 'GET', '/api/network/licensing/summary'],
  ['network-policy', 'ORG_ADMIN', 'GET', '/api/network/policy'],
  ['network-affected-appointments', 'ORG_ADMIN', 'GET', '/api/network/affected-appointments'],
  ['network-reassign-options', 'ORG_ADMIN', 'GET', '/api/network/reassign-options'],
  ['network-practitioner', 'ORG_ADMIN', 'GET', '/api/network/practitioners/demo-np-1'],
  ['network-practitioner-contracts', 'ORG_ADMIN', 'GET', '/api/network/practitioners/demo-np-1/contracts'],
  // The command centre: its summary and filter choices, a list behind a count, the exceptions, one
  // exception and the managers it can be assigned to.
  ['network-command', 'ORG_ADMIN', 'GET', '/api/network/command?preset=LAST_7_DAYS'],
  ['network-command-options', 'ORG_ADMIN', 'GET', '/api/network/command/options'],
  ['network-command-list', 'ORG_ADMIN', 'GET', '/api/network/command/lists/openReferrals?preset=LAST_7_DAYS&page=1&limit=25'],
  ['network-command-exceptions', 'ORG_ADMIN', 'GET', '/api/network/command/exceptions?status=UNRESOLVED&page=1&limit=25'],
  ['network-command-exception', 'ORG_ADMIN', 'GET', '/api/network/command/exceptions/demo-nex-1'],
  ['network-command-managers', 'ORG_ADMIN', 'GET', '/api/network/command/managers'],
  // Audit: the trail's first page and the cashier's supervised voids, the main site's incidents.
  ['audit-logs', 'ORG_ADMIN', 'GET', '/api/audit-logs?limit=50&offset=0'],
  ['audit-logs-voids', 'ORG_ADMIN', 'GET', '/api/audit-logs?limit=50&offset=0&action=VOID_ITEM'],
  ['audit-incidents-main', 'SITE_ADMIN', 'GET', '/api/incidents?site_id={main}'],
  // Workflows: the builder's definitions and live instances, the approvals and tasks, SLA rules and metrics.
  ['workflows-definitions', 'ORG_ADMIN', 'GET', '/api/admin/workflows'],
  ['workflows-instances', 'ORG_ADMIN', 'GET', '/api/workflows/instances'],
  ['workflows-approvals-pending', 'MEDICAL_DIRECTOR', 'GET', '/api/approvals?status=PENDING&siteId={main}'],
  ['workflows-approvals-approved', 'MEDICAL_DIRECTOR', 'GET', '/api/approvals?status=APPROVED&siteId={main}'],
  ['workflows-tasks-mine', 'NURSE', 'GET', '/api/tasks?assignedToMe=1&siteId={main}'],
  ['workflows-task-comments', 'NURSE', 'GET', '/api/tasks/demo-task-1/comments'],
  ['workflows-sla-metrics', 'ORG_ADMIN', 'GET', '/api/admin/sla/metrics'],
  // Staff, roles and shifts: the permission matrix, the accounts, the roster and live board, the
  // nurse's own shift and the administrator's alerts, coverage and attendance.
  ['staff-role-permissions', 'ORG_ADMIN', 'GET', '/api/admin/role-permissions'],
  ['staff-admin-sites', 'ORG_ADMIN', 'GET', '/api/admin/sites'],
  ['staff-users', 'ORG_ADMIN', 'GET', '/api/admin/users'],
  ['staff-visiting-doctors', 'ORG_ADMIN', 'GET', '/api/visiting-doctors'],
  ['staff-shifts-live', 'ORG_ADMIN', 'GET', '/api/shifts/live'],
  ['staff-shifts', 'ORG_ADMIN', 'GET', '/api/shifts?date={today}'],
  ['staff-shift-types', 'ORG_ADMIN', 'GET', '/api/shifts/types'],
  ['staff-my-shift', 'NURSE', 'GET', '/api/shifts/me/today'],
  ['staff-handover', 'NURSE', 'GET', '/api/shifts/handover?siteId={main}&date={today}'],
  ['staff-shift-alerts', 'ORG_ADMIN', 'GET', '/api/shifts/alerts?status=ACTIVE'],
  ['staff-coverage-status', 'ORG_ADMIN', 'GET', '/api/shifts/coverage-status'],
  ['staff-coverage-rules', 'ORG_ADMIN', 'GET', '/api/shifts/coverage-rules'],
  // Staff chat and telemedicine: the site's channel, a department's, the directory, the remote
  // appointments with a payment that is still required.
  ['chat-site-messages', 'NURSE', 'GET', '/api/site-chat/messages?siteId={main}'],
  ['chat-department-messages', 'NURSE', 'GET', '/api/site-chat/messages?siteId={main}&departmentId=demo-dep-main-opd'],
  ['chat-departments', 'NURSE', 'GET', '/api/site-chat/departments?siteId={main}'],
  ['chat-staff', 'NURSE', 'GET', '/api/site-chat/staff?siteId={main}'],
  ['chat-incoming-none', 'NURSE', 'GET', '/api/site-chat/calls/incoming'],
  ['telemed-appointments', 'DOCTOR', 'GET', '/api/telemed/appointments?siteId={main}'],
  ['telemed-payment-required', 'DOCTOR', 'GET', '/api/telemed/appointment-payment/demo-appt-main-9'],
  // Network analysis and care: the command centre's views, continuity, consent, referrals,
  // responsibility and the AI report, as the organisation administrator reads them.
  ['network-command-flow', 'ORG_ADMIN', 'GET', '/api/network/command/flow?preset=LAST_7_DAYS'],
  ['network-command-practitioners', 'ORG_ADMIN', 'GET', '/api/network/command/practitioners?preset=LAST_7_DAYS&page=1&limit=25'],
  ['network-command-activity', 'ORG_ADMIN', 'GET', '/api/network/command/activity?preset=LAST_7_DAYS&page=1&limit=25'],
  ['network-continuity', 'ORG_ADMIN', 'GET', '/api/network/care-continuity'],
  ['network-continuity-doctors', 'ORG_ADMIN', 'GET', '/api/network/care-continuity/doctors'],
  ['network-consent-summary', 'ORG_ADMIN', 'GET', '/api/network/consent-summary'],
  ['network-access-grants', 'ORG_ADMIN', 'GET', '/api/network/access-grants'],
  ['network-referrals', 'ORG_ADMIN', 'GET', '/api/network/referrals'],
  ['network-referral', 'ORG_ADMIN', 'GET', '/api/network/referrals/demo-nref-2'],
  ['network-responsibility-summary', 'ORG_ADMIN', 'GET', '/api/network/responsibility/summary'],
  ['network-responsibility', 'ORG_ADMIN', 'GET', '/api/network/responsibility?page=1&limit=25'],
  ['network-ai-operations', 'ORG_ADMIN', 'GET', '/api/network/ai/operations'],
  ['workflows-sla-rules', 'ORG_ADMIN', 'GET', '/api/admin/sla/rules'],
  // The online review (its session opened first): every held record, and one in conflict.
  ['audit-review-records', 'ORG_ADMIN', 'GET', '/api/desktop/review/records'],
  ['audit-review-conflict', 'ORG_ADMIN', 'GET', '/api/desktop/review/records/demo-held-6'],
  // Decision support: a site's visits as the doctor picks one, that visit's context and an
  // analysis asked.
  ['cds-visits', 'DOCTOR', 'GET', '/api/visits?siteId={main}'],
  ['cds-context', 'DOCTOR', 'GET', '/api/cds/visits/demo-visit-7/context'],
  ['cds-analysis', 'DOCTOR', 'POST', '/api/cds/visits/demo-visit-7/analyze', { question: 'What should I rule out?', mode: 'DIFFERENTIAL' }],
  // The history with that analysis in it.
  ['cds-history', 'DOCTOR', 'GET', '/api/cds/audit-history'],
  // The ratings' dashboard and the gap rules as the medical director reads them.
  ['cds-feedback-dashboard', 'MEDICAL_DIRECTOR', 'GET', '/api/cds/feedback/dashboard'],
  ['cds-gap-rules', 'MEDICAL_DIRECTOR', 'GET', '/api/cds/gap-rules'],
  // AI assistance: the site's conversations, one conversation's messages and the escalations.
  ['cds-threads', 'DOCTOR', 'GET', '/api/ai/threads'],
  ['cds-thread-messages', 'DOCTOR', 'GET', '/api/ai/threads/demo-ai-thread-1/messages'],
  ['cds-escalations', 'DOCTOR', 'GET', '/api/escalations'],
  // The knowledge base's documents as the organisation administrator reads them.
  ['cds-documents', 'ORG_ADMIN', 'GET', '/api/admin/kb/documents'],
  // The disease catalogue's first page as platform staff read it.
  ['cds-catalogue', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/admin/disease-catalog?page=1&limit=50'],
  // Data import: a preview of a small patient file at the main site (a new row, a repeat of it in
  // other case, a row without a first name), and the commit of its batch. Last: the commit writes.
  ['reports-import-preview', 'ORG_ADMIN', 'POST', '/api/admin/data-import/preview', { type: 'PATIENTS', siteId: '{main}', rows: [
    { 'Patient Code': 'IMP-1', 'First Name': 'Esther', 'Last Name': 'Nambi', Sex: 'F', Phone: '0772100200' },
    { 'Patient Code': ' imp-1 ', 'First Name': 'Esther', 'Last Name': 'Nambi', Sex: 'F', Phone: '0772100200' },
    { 'Patient Code': 'IMP-2', 'First Name': '', 'Last Name': 'Okot', Sex: 'M', Phone: '0772100300' }] }],
  ['reports-import-commit', 'ORG_ADMIN', 'POST', '/api/admin/data-import/commit', { type: 'PATIENTS', siteId: '{main}', rows: [
    { 'Patient Code': 'IMP-1', 'First Name': 'Esther', 'Last Name': 'Nambi', Sex: 'F', Phone: '0772100200' }] }],
  // The partner providers tab: the list with its summary, and listing readiness (the
  // context is recorded below), as the demo organisation's administrator reads them.
  ['network-providers', 'ORG_ADMIN', 'GET', '/api/network/providers'],
  ['network-providers-summary', 'ORG_ADMIN', 'GET', '/api/network/providers/summary'],
  ['network-listing-readiness', 'ORG_ADMIN', 'GET', '/api/network/providers/listing-readiness'],
  // Partner providers' forms: the context the add dialog offers, the credentials waiting for a
  // decision and the credential policy.
  ['network-provider-context', 'ORG_ADMIN', 'GET', '/api/network/provider-context'],
  ['network-provider-credentials-pending', 'ORG_ADMIN', 'GET', '/api/network/provider-credentials?status=PENDING'],
  ['network-provider-requirements', 'ORG_ADMIN', 'GET', '/api/network/provider-requirements'],
  // The provider detail: a seeded provider's record and its credentials.
  ['network-provider-detail', 'ORG_ADMIN', 'GET', '/api/network/providers/demo-npp-1'],
  ['network-provider-detail-credentials', 'ORG_ADMIN', 'GET', '/api/network/providers/demo-npp-1/credentials'],
  // Provider agreements: the network's counts and list, one provider's, and an accepted one's detail.
  ['network-agreements-summary', 'ORG_ADMIN', 'GET', '/api/network/provider-agreements/summary'],
  ['network-agreements', 'ORG_ADMIN', 'GET', '/api/network/provider-agreements?'],
  ['network-provider-agreements', 'ORG_ADMIN', 'GET', '/api/network/providers/demo-npp-aff/agreements'],
  ['network-agreement-detail', 'ORG_ADMIN', 'GET', '/api/network/provider-agreements/demo-nagr-5'],
  // The service directory: the master catalogue (with its search parameter) and every offering.
  ['network-service-catalog', 'ORG_ADMIN', 'GET', '/api/network/service-catalog?q='],
  ['network-directory-offerings', 'ORG_ADMIN', 'GET', '/api/network/provider-services?'],
  // The console's own operations: the hospitals with their counts, the roles with their
  // permissions, and the database statistics, as the platform super admin reads them.
  ['platform-hospitals', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/platform/hospitals'],
  ['platform-roles', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/platform/roles'],
  ['platform-cache-stats', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/admin/cache/db-stats'],
  // The hospital's verification on the online pages (behind the online session), as the demo
  // organisation's administrator reads it.
  ['network-hospital-verification', 'ORG_ADMIN', 'GET', '/api/desktop/online/any/network/hospital-verification'],
  // The online pages (the online session opened first): the organisation's agreements, one read
  // and one accepted copy; the practitioner's own profile and contracts.
  ['network-online-assignments', 'ORG_ADMIN', 'GET', '/api/desktop/online/any/compliance/my-assignments'],
  ['network-online-assignment-view', 'ORG_ADMIN', 'POST', '/api/desktop/online/any/compliance/my-assignments/demo-asg-1/view', {}],
  ['network-online-assignment-copy', 'ORG_ADMIN', 'GET', '/api/desktop/online/any/compliance/my-assignments/demo-asg-2/copy'],
  ['network-online-profile', 'NETWORK_PRACTITIONER', 'GET', '/api/desktop/online/any/network/me'],
  ['network-online-contracts', 'NETWORK_PRACTITIONER', 'GET', '/api/desktop/online/any/network/me/contracts'],
  // The main hospital's services panel and its offering editor's lists; the hospitals tab.
  ['network-offerings-main', 'ORG_ADMIN', 'GET', '/api/network/providers/demo-npp-main/services'],
  ['network-participation-main', 'ORG_ADMIN', 'GET', '/api/network/providers/demo-npp-main/booking-participation'],
  ['network-offer-catalog', 'ORG_ADMIN', 'GET', '/api/network/service-catalog'],
  ['network-internal-services', 'ORG_ADMIN', 'GET', '/api/network/internal-services?q='],
  ['network-hospitals', 'ORG_ADMIN', 'GET', '/api/network/providers?type=HOSPITAL'],
  ['network-hospital-overview', 'ORG_ADMIN', 'GET', '/api/network/institutions/demo-npp-main/overview'],
  // The console page's own reads: the credentials waiting for review, the platform's users, the
  // website enquiries, and the network documentation's cases as an organisation administrator.
  ['platform-document-reviews', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/platform/document-reviews?status=PENDING&type=&q='],
  ['platform-users', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/platform/users'],
  ['platform-enquiries', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/admin/enquiries'],
  ['platform-netdoc-cases', 'ORG_ADMIN', 'GET', '/api/network-documentation/cases'],
  // Network finance: the overview's two reads without filters, a record awaiting its invoice, an
  // insured record, a voided one, a record with payments allocated, and the policy.
  ['network-finance-summary', 'ORG_ADMIN', 'GET', '/api/network/finance/summary?'],
  ['network-finance-records', 'ORG_ADMIN', 'GET', '/api/network/finance/transactions?&page=1&limit=25'],
  ['network-finance-record', 'ORG_ADMIN', 'GET', '/api/network/finance/transactions/demo-nfr-1'],
  ['network-finance-record-insured', 'ORG_ADMIN', 'GET', '/api/network/finance/transactions/demo-nfr-13'],
  ['network-finance-record-voided', 'ORG_ADMIN', 'GET', '/api/network/finance/transactions/demo-nfr-6'],
  ['network-finance-record-allocated', 'ORG_ADMIN', 'GET', '/api/network/finance/transactions/demo-nfr-4'],
  ['network-finance-policy', 'ORG_ADMIN', 'GET', '/api/network/finance/policy'],
  // The network bookings page as reception reads it: the week's bookings, the hospital's
  // participation, the documentation gaps, one booking with its history and an accepted booking's
  // candidates on the register.
  ['network-bookings', 'RECEPTION', 'GET', '/api/network-bookings'],
  ['network-bookings-participation', 'RECEPTION', 'GET', '/api/network-bookings/participation'],
  ['network-bookings-gaps', 'RECEPTION', 'GET', '/api/network-bookings/documentation-gaps'],
  ['network-booking-history', 'RECEPTION', 'GET', '/api/network-bookings/demo-nbk-1'],
  ['network-booking-candidates', 'RECEPTION', 'GET', '/api/network-bookings/demo-nbk-4/candidates'],
  ['network-service-requests', 'RECEPTION', 'GET', '/api/service-requests'],
  // Network finance: settlements (a draft and a part-paid batch), claims, disputes and exceptions.
  ['network-finance-settlements', 'ORG_ADMIN', 'GET', '/api/network/finance/settlements?limit=50'],
  ['network-finance-settlement-draft', 'ORG_ADMIN', 'GET', '/api/network/finance/settlements/demo-nst-1'],
  ['network-finance-settlement-part-paid', 'ORG_ADMIN', 'GET', '/api/network/finance/settlements/demo-nst-3'],
  ['network-finance-claims', 'ORG_ADMIN', 'GET', '/api/network/finance/claims?limit=50'],
  ['network-finance-disputes', 'ORG_ADMIN', 'GET', '/api/network/finance/disputes'],
  ['network-finance-exceptions', 'ORG_ADMIN', 'GET', '/api/network/finance/exceptions?exceptionsOnly=true'],
  // The console's marketplace and network documentation tabs the platform's staff decide on.
  ['platform-medicines', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/network/pharmacy/medicines'],
  ['platform-image-submissions', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/network/pharmacy/image-submissions'],
  ['platform-netdoc-exceptions', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/network-documentation/exceptions'],
  ['platform-netdoc-reviews', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/network-documentation/cases'],
  ['platform-netdoc-policy', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/network-documentation/config'],
  ['platform-assignment-rules', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/assignment-rules'],
  // The compliance register: documents in each state, versions with their approvals and counsel
  // reviews, a comparison of two wordings, and the accounts a version can be assigned to.
  ['compliance-documents', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/documents'],
  ['compliance-document-tos', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/documents/demo-cdoc-tos'],
  ['compliance-document-dpa', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/documents/demo-cdoc-dpa'],
  ['compliance-document-privacy', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/documents/demo-cdoc-privacy'],
  ['compliance-document-privacy-reviews', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/documents/demo-cdoc-privacy/reviews'],
  ['compliance-version-draft', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/versions/demo-cdoc-tos-v3'],
  ['compliance-version-draft-governance', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/versions/demo-cdoc-tos-v3/governance'],
  ['compliance-version-draft-reviews', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/versions/demo-cdoc-tos-v3/reviews'],
  ['compliance-version-in-review', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/versions/demo-cdoc-hygiene-v1'],
  ['compliance-version-in-review-governance', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/versions/demo-cdoc-hygiene-v1/governance'],
  ['compliance-version-approved', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/versions/demo-cdoc-privacy-v1'],
  ['compliance-version-approved-governance', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/versions/demo-cdoc-privacy-v1/governance'],
  ['compliance-version-approved-reviews', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/versions/demo-cdoc-privacy-v1/reviews'],
  ['compliance-version-published', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/versions/demo-cdoc-dpa-v3'],
  ['compliance-compare-dpa', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/compliance/compare?a=version%3Ademo-cdoc-dpa-v2&b=version%3Ademo-cdoc-dpa-v3'],
  ['platform-accounts', 'PLATFORM_SUPER_ADMIN', 'GET', '/api/users'],
];

// ---- Recording --------------------------------------------------------------------------------

function fail(message) {
  process.stderr.write(`record-replies: ${message}\n`);
  process.exit(2);
}

function seed(dataDir) {
  const run = spawnSync(process.execPath, ['-r', path.join(__dirname, 'frozen-world.cjs'), path.join(__dirname, 'seed-demo.cjs'), dataDir], {
    env: { PATH: process.env.PATH, TZ: 'UTC', VELTORA_DEMO_PASSWORD: PASSWORD, VELTORA_FROZEN_ID_TAG: '5eed' },
    input: '',
    encoding: 'utf8',
  });
  if (run.status !== 0) fail(`the demo seed failed:\n${run.stderr}`);
  const secret = /^ {2}([A-Z2-7]{32})$/m.exec(run.stdout)?.[1];
  if (!secret) fail('the demo seed printed no authenticator secret for DOCTOR');
  // The other accounts with an authenticator (the super admin), by the role the seed names.
  const secrets = Object.fromEntries([...run.stdout.matchAll(/^(\S+) signs in with a code[^\n]*\n {2}([A-Z2-7]{32})$/gm)]
    .map(([, role, roleSecret]) => [role, roleSecret]));
  return { doctorSecret: secret, secrets };
}

function request(port, desktopToken, method, urlPath, { bearer, body } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { 'x-desktop-token': desktopToken };
    if (bearer) headers.authorization = `Bearer ${bearer}`;
    const payload = body === undefined ? undefined : JSON.stringify(body);
    if (payload !== undefined) {
      headers['content-type'] = 'application/json';
      headers['content-length'] = Buffer.byteLength(payload);
    }
    const req = http.request({ host: '127.0.0.1', port, method, path: urlPath, headers, agent: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => {
        let parsed = null;
        try {
          parsed = text ? JSON.parse(text) : null;
        } catch {
          reject(new Error(`${method} ${urlPath} answered ${res.statusCode} with a body that is not JSON`));
          return;
        }
        resolve({ status: res.statusCode, body: parsed });
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

// Starts the backend on `dataDir` in this process; resolves to {call, close}.
async function startBackend(dataDir) {
  const { openData } = require('../backend/data.cjs');
  const { createHandler } = require('../backend/router.cjs');
  const data = openData(dataDir, (line) => process.stderr.write(`record-replies: ${line}\n`));
  const desktopToken = 'recording-desktop-token-0123456789abcdef';
  const app = { ...data, desktopToken, appVersion: '0.1.0', online: true, clinicSiteId: null };
  const server = http.createServer(createHandler(app));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    call: (method, urlPath, opts) => request(port, desktopToken, method, urlPath, opts),
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => {
        data.close();
        resolve();
      });
    }),
  };
}

const emailOf = (role) => `${role.toLowerCase().replaceAll('_', '.')}@${DOMAIN}`;

// Signs `role`'s demo account in, taking the steps its account asks for; the access token.
async function signIn(call, role, { doctorSecret, secrets = {} }) {
  const { codeAt } = require('../backend/totp.cjs');
  let res = await call('POST', '/api/auth/login', { body: { email: emailOf(role), password: PASSWORD } });
  if (res.status === 200 && res.body?.mfaRequired) {
    res = await call('POST', '/api/auth/mfa', { body: { mfaTicket: res.body.mfaTicket, code: codeAt(secrets[role] ?? doctorSecret, Date.now()) } });
  }
  if (res.status !== 200 || !res.body?.accessToken) fail(`${role} could not sign in: ${res.status} ${JSON.stringify(res.body)}`);
  if (res.body.mustChangePassword) {
    const changed = await call('POST', '/api/auth/change-password',
      { bearer: res.body.accessToken, body: { currentPassword: PASSWORD, newPassword: NEW_PASSWORD } });
    if (changed.status !== 200) fail(`${role} could not choose a new password: ${changed.status} ${JSON.stringify(changed.body)}`);
    res = await call('POST', '/api/auth/login', { body: { email: emailOf(role), password: NEW_PASSWORD } });
    if (res.status !== 200 || !res.body?.accessToken) fail(`${role} could not sign in again: ${res.status} ${JSON.stringify(res.body)}`);
  }
  return res.body.accessToken;
}

// Opens `role`'s online review session, which the held records are read behind, once.
const reviewOpen = new Set();
async function openReview(call, role, bearer) {
  if (reviewOpen.has(role)) return;
  for (const password of [NEW_PASSWORD, PASSWORD]) {
    const res = await call('POST', '/api/desktop/review/unlock', { bearer, body: { password } });
    if (res.status === 200 && res.body?.unlocked === true) {
      reviewOpen.add(role);
      return;
    }
  }
  fail(`${role} could not open the online review session`);
}

// Records every entry of RECORDINGS into `outDir`; files there from an earlier recording that the
// table no longer names are removed.
async function record(outDir) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-replies-'));
  try {
    const dataDir = path.join(scratch, 'data');
    const secrets = seed(dataDir);
    const backend = await startBackend(dataDir);
    try {
      const tokens = {};
      const tokenOf = async (role) => (tokens[role] ??= await signIn(backend.call, role, secrets));
      const sites = (await backend.call('GET', '/api/sites', { bearer: await tokenOf('ORG_ADMIN') })).body;
      const main = sites.find((s) => s.type === 'MAIN') ?? sites[0];
      const clinic = sites.find((s) => s !== main);
      const place = { main: main.id, clinic: clinic?.id ?? '', today: new Date().toISOString().slice(0, 10) };

      fs.mkdirSync(outDir, { recursive: true });
      const names = new Set();
      for (const [name, role, method, template, body] of RECORDINGS) {
        if (names.has(name)) fail(`two recordings are named ${name}`);
        names.add(name);
        const urlPath = template.replace(/\{(main|clinic|today)\}/g, (_, key) => encodeURIComponent(place[key]));
        if (urlPath.startsWith('/api/desktop/review/records') || urlPath.startsWith('/api/desktop/online/any/')) await openReview(backend.call, role, await tokenOf(role));
        // A write's body names the places as the path does.
        const sent = body === undefined ? {} : { body: JSON.parse(JSON.stringify(body).replace(/\{(main|clinic|today)\}/g, (_, key) => place[key])) };
        const res = await backend.call(method, urlPath, { bearer: await tokenOf(role), ...sent });
        if (res.status < 200 || res.status > 299) fail(`${name}: ${role} ${method} ${urlPath} answered ${res.status} ${JSON.stringify(res.body)}`);
        const file = { recordedFrom: { role, method, path: template }, status: res.status, body: res.body };
        fs.writeFileSync(path.join(outDir, `${name}.json`), `${JSON.stringify(file, null, 2)}\n`);
      }
      for (const entry of fs.readdirSync(outDir)) {
        if (entry.endsWith('.json') && !names.has(entry.slice(0, -5)) && isRecording(path.join(outDir, entry))) {
          fs.rmSync(path.join(outDir, entry));
        }
      }
    } finally {
      await backend.close();
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

function readRecording(file) {
  try {
    const parsed = JSON.parse(fs.readFileSync(file, 'utf8'));
    return parsed && typeof parsed === 'object' && parsed.recordedFrom ? parsed : null;
  } catch {
    return null;
  }
}

const isRecording = (file) => readRecording(file) !== null;

// ---- Comparing ------------------------------------------------------------------------------

// The differences between the recordings in `committedDir` and a fresh one in `freshDir`.
function compare(committedDir, freshDir) {
  const found = [];
  const fresh = new Map(RECORDINGS.map(([name]) => [name, readRecording(path.join(freshDir, `${name}.json`))]));
  for (const [name, now] of fresh) {
    const was = readRecording(path.join(committedDir, `${name}.json`));
    if (!was) {
      found.push(`${name}: not recorded in ${committedDir} (run node standin/tools/record-replies.cjs)`);
      continue;
    }
    const from = (r) => `${r.recordedFrom.role} ${r.recordedFrom.method} ${r.recordedFrom.path}`;
    if (from(was) !== from(now)) found.push(`${name}: recorded from ${from(was)}, now from ${from(now)}`);
    if (was.status !== now.status) found.push(`${name}: status was ${was.status}, now ${now.status}`);
    for (const d of differences(shapeOf([was.body]), shapeOf([now.body]))) found.push(`${name}: ${d}`);
  }
  for (const entry of fs.existsSync(committedDir) ? fs.readdirSync(committedDir).sort() : []) {
    const name = entry.slice(0, -5);
    if (entry.endsWith('.json') && !fresh.has(name) && isRecording(path.join(committedDir, entry))) {
      found.push(`${name}: recorded in ${committedDir} but no longer in the table`);
    }
  }
  return found;
}

// ---- Command line -----------------------------------------------------------------------------

async function main(argv) {
  const usage = 'usage: node standin/tools/record-replies.cjs [--out <dir> | --check <dir>]';
  if (argv.length === 0) {
    await record(DEFAULT_OUT);
    process.stdout.write(`${RECORDINGS.length} replies recorded in ${path.relative(process.cwd(), DEFAULT_OUT) || '.'}\n`);
    return 0;
  }
  if (argv.length !== 2 || !['--out', '--check'].includes(argv[0])) fail(usage);
  const dir = path.resolve(argv[1]);
  if (argv[0] === '--out') {
    await record(dir);
    process.stdout.write(`${RECORDINGS.length} replies recorded in ${dir}\n`);
    return 0;
  }
  const freshDir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-replies-check-'));
  try {
    await record(freshDir);
    const found = compare(dir, freshDir);
    if (found.length === 0) {
      process.stdout.write(`The ${RECORDINGS.length} recorded replies in ${dir} have the stand-in's keys.\n`);
      return 0;
    }
    process.stderr.write(`The recorded replies in ${dir} differ from the stand-in's (re-record with `
      + `node standin/tools/record-replies.cjs and mend the tests that read them):\n`);
    for (const line of found) process.stderr.write(`  ${line}\n`);
    return 1;
  } finally {
    fs.rmSync(freshDir, { recursive: true, force: true });
  }
}

main(process.argv.slice(2)).then((code) => process.exit(code), (err) => fail(err.stack ?? String(err)));

