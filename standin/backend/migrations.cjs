'use strict';
// Numbered schema migrations. A database's PRAGMA user_version is the number
// of steps it has had; opening it runs the missing ones, in order, in one
// transaction, so a failed step leaves the file as it was.
//
// Append new steps at the end; never change or reorder a step that has
// landed, since databases out there (and backups restored into place) have
// already run it. Step 1 is the layout from before steps were numbered: its
// statements are IF NOT EXISTS, so a database made then passes through it
// unchanged.

// An invoice's row of the invoice list, as stored text, from the record `r`: the keys the list's
// reader takes; a figure the invoice lacks is left out, a link it lacks is null.
function invoiceListRow(r) {
  return `json_patch(json_object('id', ${r}.data -> '$.id', 'invoiceNumber', ${r}.data -> '$.invoiceNumber',
         'status', ${r}.data -> '$.status', 'visitId', ${r}.data -> '$.visitId', 'visitType', ${r}.data -> '$.visitType',
         'visitCode', ${r}.data -> '$.visitCode', 'patientId', ${r}.data -> '$.patientId',
         'patient', json_remove(${r}.data -> '$.patient', '$.phone', '$.email'),
         'createdAt', ${r}.data -> '$.createdAt', 'totalAmount', ${r}.data -> '$.totalAmount',
         'totalPaid', ${r}.data -> '$.totalPaid', 'balance', ${r}.data -> '$.balance'),
         json_object('invoiceNumber', ${r}.data -> '$.invoiceNumber', 'status', ${r}.data -> '$.status',
         'createdAt', ${r}.data -> '$.createdAt', 'totalAmount', ${r}.data -> '$.totalAmount', 'totalPaid', ${r}.data -> '$.totalPaid',
         'balance', ${r}.data -> '$.balance'))`;
}

// A patient's site (as the site index holds it) and searched texts, one line in small letters,
// from the record `r`.
function patientLine(r) {
  return `coalesce(${r}.data ->> '$.siteId', ''),
    lower(concat_ws(char(10), ${r}.data ->> '$.firstName', ${r}.data ->> '$.lastName', ${r}.data ->> '$.otherName',
      ${r}.data ->> '$.patientCode', ${r}.data ->> '$.phone', ${r}.data ->> '$.insuranceCardNo',
      coalesce(${r}.data ->> '$.firstName', '') || ' ' || coalesce(${r}.data ->> '$.lastName', '')))`;
}

// The home screen's tiles (domains/home/dashboard.cjs) read their records through these, as step 9
// indexed them; the expressions are the ones its queries use, character for character. Step 9 is
// fixed once landed: a tile that needs another field or collection adds a step of its own.
// A record's site: its siteId, else its site_id, else none.
const TILE_SITE = "coalesce(data ->> '$.siteId', data ->> '$.site_id')";
// A record's status in capitals with the spaces at its ends taken off ('' when it holds no text).
const TILE_STATE = "CASE WHEN json_type(data, '$.status') = 'text' THEN upper(trim(data ->> '$.status')) ELSE '' END";
// The collections the tiles read by status or site, and the records their index holds.
const STATE_COLLECTIONS = ['invoices', 'lab-orders', 'visits/lab-orders', 'prescriptions', 'visits/prescriptions', 'referrals',
  'admissions', 'sla-items', 'items', 'inventory'];
const stateRecords = `collection IN (${STATE_COLLECTIONS.map((c) => `'${c}'`).join(', ')})`;
// A service-level tracker's site ('' for none), and which trackers still run.
const TRACKER_SITE = "coalesce(data ->> '$.siteId', '')";
const runningTrackers = "collection = 'sla-trackers' AND data ->> '$.stoppedAt' IS NULL";
// The disease catalogue's entries, as decision support's catalogue reads them (domains/cds/
// catalogue.cjs uses these very texts, so that its statements read the index step 15 made): hidden
// or not, the name, the disease and ICD codes in small letters, and the category.
const DISEASE_HIDDEN = "coalesce(data ->> '$.isHidden', 0) = 1";
const DISEASE_NAME = "lower(coalesce(data ->> '$.name', data ->> '$.description', ''))";
const DISEASE_CODE = "lower(coalesce(data ->> '$.diseaseCode', ''))";
const DISEASE_ICD = "lower(coalesce(data ->> '$.icdCode', ''))";
const DISEASE_CATEGORY = "data ->> '$.category'";
// The audit trail's text index (step 16) numbers its rows seq | (site number << this): seqs stay
// below 2^40, site numbers below 2^22 (domains/audit/trail.cjs reads them so).
const AUDIT_SITE_SHIFT = 40;
// The network's partner-provider collections: the index of each, the field naming its organisation
// and whether it is also read by provider.
const PARTNER_INDEXES = {
  'network-providers': ['records_network_providers', 'organizationId', false],
  'network-provider-locations': ['records_network_provider_locations', 'organizationId', true],
  'network-provider-representatives': ['records_network_provider_representatives', 'organizationId', true],
  'network-facility-credentials': ['records_network_facility_credentials', 'ownerOrganizationId', true],
};
// The network's offerings, master catalogue and agreements, read as PARTNER_INDEXES' are (step 18).
const SERVICE_INDEXES = {
  'network-provider-services': ['records_network_provider_services', 'organizationId', true],
  'network-service-catalog': ['records_network_service_catalog', 'organizationId', false],
  'network-agreements': ['records_network_agreements', 'organizationId', true],
};

// The day fields the tiles read, each with the collections they read it in.
const LABS = ['lab-orders', 'visits/lab-orders'];
const DAY_FIELDS = {
  visitDate: ['visits'],
  createdAt: ['visits', 'appointments', 'payments', 'invoices/payments', ...LABS, 'visitors'],
  date: ['appointments'],
  scheduledAt: ['appointments'],
  startAt: ['appointments'],
  paidAt: ['payments', 'invoices/payments'],
  completedAt: LABS,
  resultedAt: LABS,
  updatedAt: LABS,
  issuedAt: ['visitors'],
};
// A day field's date as written ("YYYY-MM-DD" at its start), or '~' for any other value.
const dayKey = (field) => `CASE WHEN data ->> '$.${field}' GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' `
  + `THEN substr(data ->> '$.${field}', 1, 10) ELSE '~' END`;
// The records a day field's index holds.
const dayRecords = (field) => `collection IN (${DAY_FIELDS[field].map((c) => `'${c}'`).join(', ')}) AND data ->> '$.${field}' IS NOT NULL`;

const RECORDS = [
  // 1: the record store, this computer's accounts, signed-out tokens,
  //    pending multi-factor sign-ins and the roles' permissions.
  `CREATE TABLE IF NOT EXISTS records (
     seq        INTEGER PRIMARY KEY,
     collection TEXT NOT NULL,
     id         TEXT NOT NULL,
     parent_id  TEXT NOT NULL DEFAULT '',
     data       TEXT NOT NULL,
     created_at TEXT NOT NULL,
     updated_at TEXT NOT NULL,
     UNIQUE (collection, parent_id, id)
   );
   CREATE INDEX IF NOT EXISTS records_by_collection ON records (collection, parent_id, seq);
   CREATE TABLE IF NOT EXISTS users (
     id                      TEXT PRIMARY KEY,
     email                   TEXT NOT NULL UNIQUE COLLATE NOCASE,
     full_name               TEXT NOT NULL,
     role                    TEXT NOT NULL,
     site_ids                TEXT NOT NULL DEFAULT '[]',
     password_hash           TEXT NOT NULL,
     must_change_password    INTEGER NOT NULL DEFAULT 0,
     mfa_secret              TEXT,
     mfa_last_step           INTEGER,
     last_online_sign_in_at  TEXT,
     failed_attempts         INTEGER NOT NULL DEFAULT 0,
     locked_until            TEXT,
     is_active               INTEGER NOT NULL DEFAULT 1,
     created_at              TEXT NOT NULL,
     updated_at              TEXT NOT NULL
   );
   CREATE TABLE IF NOT EXISTS revoked_tokens (
     jti        TEXT PRIMARY KEY,
     expires_at INTEGER NOT NULL
   );
   CREATE TABLE IF NOT EXISTS sign_in_tickets (
     ticket_hash TEXT PRIMARY KEY,
     user_id     TEXT NOT NULL,
     via         TEXT NOT NULL,
     expires_at  INTEGER NOT NULL,
     tries       INTEGER NOT NULL DEFAULT 0
   );
   CREATE TABLE IF NOT EXISTS role_permissions (
     role       TEXT NOT NULL,
     feature    TEXT NOT NULL,
     can_view   INTEGER NOT NULL,
     can_create INTEGER NOT NULL,
     can_edit   INTEGER NOT NULL,
     can_delete INTEGER NOT NULL,
     overridden INTEGER NOT NULL DEFAULT 0,
     PRIMARY KEY (role, feature)
   );`,
  // 2: a collection read across all its parents in order (the dashboard reads
  //    visits/lab-orders of every visit at once) needs no sort.
  'CREATE INDEX records_by_collection_seq ON records (collection, seq);',
  // 3: adverse drug reactions keep one set of keys, the ones the patient profile reads:
  //    `flagOnPatient` becomes `flaggedOnPatient` and `reportedByName` becomes `reporterName`.
  `UPDATE records SET data = json_set(data, '$.reporterName', data ->> '$.reportedByName')
     WHERE collection = 'adverse-drug-reactions' AND json_type(data, '$.reporterName') IS NULL
       AND json_type(data, '$.reportedByName') = 'text';
   UPDATE records SET data = json_set(data, '$.flaggedOnPatient', json(CASE WHEN json_type(data, '$.flagOnPatient') = 'true'
                                                                       THEN 'true' ELSE 'false' END))
     WHERE collection = 'adverse-drug-reactions' AND json_type(data, '$.flaggedOnPatient') IS NULL
       AND json_type(data, '$.flagOnPatient') IS NOT NULL;
   UPDATE records SET data = json_remove(data, '$.flagOnPatient', '$.reportedByName')
     WHERE collection = 'adverse-drug-reactions'
       AND (json_type(data, '$.flagOnPatient') IS NOT NULL OR json_type(data, '$.reportedByName') IS NOT NULL);`,
  // 4: request keys: the first reply to each user's keyed write, kept a day.
  `CREATE TABLE request_keys (
     user_id      TEXT NOT NULL,
     request_key  TEXT NOT NULL,
     method       TEXT NOT NULL,
     path         TEXT NOT NULL,
     request_hash TEXT NOT NULL,
     status       INTEGER NOT NULL,
     reply        TEXT NOT NULL,
     created_ms   INTEGER NOT NULL,
     PRIMARY KEY (user_id, request_key, method, path)
   );
   CREATE INDEX request_keys_by_age ON request_keys (created_ms);`,
  // 5: indexes on the record fields the lists filter and sort by, and the patient register's text
  //    search (name, number, phone, card) as a trigram index, so that a search for part of a
  //    name finds its rows without reading every patient. The expressions here are the ones the
  //    queries use, character for character: SQLite matches an indexed expression only so.
  `CREATE INDEX records_by_site ON records (collection, parent_id, coalesce(data ->> '$.siteId', ''), seq);
   CREATE INDEX records_by_created ON records (collection, parent_id, (data ->> '$.createdAt'));
   CREATE INDEX records_by_month ON records (collection, parent_id, substr(data ->> '$.createdAt', 1, 7),
     coalesce(data ->> '$.siteId', ''));
   CREATE INDEX records_by_status ON records (collection, (data ->> '$.status'));
   CREATE INDEX records_by_patient ON records (collection, (data ->> '$.patientId'));
   CREATE INDEX records_by_visit ON records (collection, (data ->> '$.visitId'));
   CREATE INDEX records_by_code ON records (collection, (data ->> '$.patientCode'));
   CREATE INDEX records_patient_filters ON records (collection, parent_id, coalesce(data ->> '$.siteId', ''),
     (data ->> '$.sex'), trim(coalesce(data ->> '$.insuranceName', '')) <> '');
   CREATE VIRTUAL TABLE patient_text USING fts5(first, last, other, code, phone, card, whole, every UNINDEXED,
     tokenize = 'trigram');
   CREATE TRIGGER patient_text_added AFTER INSERT ON records
     WHEN new.collection = 'patients' AND new.parent_id = '' BEGIN
       INSERT INTO patient_text (rowid, first, last, other, code, phone, card, whole, every) VALUES (new.seq,
         coalesce(new.data ->> '$.firstName', ''), coalesce(new.data ->> '$.lastName', ''),
         coalesce(new.data ->> '$.otherName', ''), coalesce(new.data ->> '$.patientCode', ''),
         coalesce(new.data ->> '$.phone', ''), coalesce(new.data ->> '$.insuranceCardNo', ''),
         coalesce(new.data ->> '$.firstName', '') || ' ' || coalesce(new.data ->> '$.lastName', ''),
         concat_ws(char(10), new.data ->> '$.firstName', new.data ->> '$.lastName', new.data ->> '$.otherName',
           new.data ->> '$.patientCode', new.data ->> '$.phone', new.data ->> '$.insuranceCardNo',
           coalesce(new.data ->> '$.firstName', '') || ' ' || coalesce(new.data ->> '$.lastName', '')));
     END;
   CREATE TRIGGER patient_text_changed AFTER UPDATE OF data ON records
     WHEN new.collection = 'patients' AND new.parent_id = '' BEGIN
       DELETE FROM patient_text WHERE rowid = old.seq;
       INSERT INTO patient_text (rowid, first, last, other, code, phone, card, whole, every) VALUES (new.seq,
         coalesce(new.data ->> '$.firstName', ''), coalesce(new.data ->> '$.lastName', ''),
         coalesce(new.data ->> '$.otherName', ''), coalesce(new.data ->> '$.patientCode', ''),
         coalesce(new.data ->> '$.phone', ''), coalesce(new.data ->> '$.insuranceCardNo', ''),
         coalesce(new.data ->> '$.firstName', '') || ' ' || coalesce(new.data ->> '$.lastName', ''),
         concat_ws(char(10), new.data ->> '$.firstName', new.data ->> '$.lastName', new.data ->> '$.otherName',
           new.data ->> '$.patientCode', new.data ->> '$.phone', new.data ->> '$.insuranceCardNo',
           coalesce(new.data ->> '$.firstName', '') || ' ' || coalesce(new.data ->> '$.lastName', '')));
     END;
   CREATE TRIGGER patient_text_removed AFTER DELETE ON records
     WHEN old.collection = 'patients' AND old.parent_id = '' BEGIN
       DELETE FROM patient_text WHERE rowid = old.seq;
     END;
   INSERT INTO patient_text (rowid, first, last, other, code, phone, card, whole, every)
     SELECT seq, coalesce(data ->> '$.firstName', ''), coalesce(data ->> '$.lastName', ''),
       coalesce(data ->> '$.otherName', ''), coalesce(data ->> '$.patientCode', ''),
       coalesce(data ->> '$.phone', ''), coalesce(data ->> '$.insuranceCardNo', ''),
       coalesce(data ->> '$.firstName', '') || ' ' || coalesce(data ->> '$.lastName', ''),
       concat_ws(char(10), data ->> '$.firstName', data ->> '$.lastName', data ->> '$.otherName',
         data ->> '$.patientCode', data ->> '$.phone', data ->> '$.insuranceCardNo',
         coalesce(data ->> '$.firstName', '') || ' ' || coalesce(data ->> '$.lastName', ''))
     FROM records WHERE collection = 'patients' AND parent_id = '';`,
  // 6: sites carry their kind as `siteType` (MAIN_HOSPITAL or SATELLITE_CLINIC), a clinic its
  //    hospital as `parentSiteId` (the first main site of its organisation) and `isActive`;
  //    `type` stays for the tools that read it.
  `UPDATE records SET data = json_set(data, '$.siteType',
       CASE WHEN data ->> '$.type' = 'SATELLITE' THEN 'SATELLITE_CLINIC' ELSE 'MAIN_HOSPITAL' END)
     WHERE collection = 'sites' AND json_type(data, '$.siteType') IS NULL;
   UPDATE records SET data = json_set(data, '$.parentSiteId', (
       SELECT m.id FROM records m WHERE m.collection = 'sites' AND m.data ->> '$.siteType' = 'MAIN_HOSPITAL'
         AND m.data ->> '$.organizationId' IS records.data ->> '$.organizationId' ORDER BY m.seq LIMIT 1))
     WHERE collection = 'sites' AND data ->> '$.siteType' = 'SATELLITE_CLINIC' AND json_type(data, '$.parentSiteId') IS NULL;
   UPDATE records SET data = json_set(data, '$.parentSiteId', json('null'))
     WHERE collection = 'sites' AND json_type(data, '$.parentSiteId') IS NULL;
   UPDATE records SET data = json_set(data, '$.isActive', json('true'))
     WHERE collection = 'sites' AND json_type(data, '$.isActive') IS NULL;`,
  // 7: each invoice's row of the invoice list, written as the list sends it, with the site, time
  //    and patient it is chosen by: a site's thousands of invoices are answered without reading
  //    and rewriting each whole invoice with its lines. (The links are null when missing; the
  //    number, status, time and figures, which the merge takes out when null, are left out.)
  //    And each patient's searched texts as one
  //    line in a plain table: a search of one or two letters, which no trigram can find, reads
  //    these short lines rather than the text index's own rows.
  `CREATE TABLE patient_lines (
     seq   INTEGER PRIMARY KEY,
     every TEXT NOT NULL
   );
   CREATE TRIGGER patient_lines_added AFTER INSERT ON records
     WHEN new.collection = 'patients' AND new.parent_id = '' BEGIN
       INSERT INTO patient_lines (seq, every) VALUES (new.seq, concat_ws(char(10), new.data ->> '$.firstName', new.data ->> '$.lastName', new.data ->> '$.otherName',
           new.data ->> '$.patientCode', new.data ->> '$.phone', new.data ->> '$.insuranceCardNo',
           coalesce(new.data ->> '$.firstName', '') || ' ' || coalesce(new.data ->> '$.lastName', '')));
     END;
   CREATE TRIGGER patient_lines_changed AFTER UPDATE OF data ON records
     WHEN new.collection = 'patients' AND new.parent_id = '' BEGIN
       INSERT OR REPLACE INTO patient_lines (seq, every) VALUES (new.seq, concat_ws(char(10), new.data ->> '$.firstName', new.data ->> '$.lastName', new.data ->> '$.otherName',
           new.data ->> '$.patientCode', new.data ->> '$.phone', new.data ->> '$.insuranceCardNo',
           coalesce(new.data ->> '$.firstName', '') || ' ' || coalesce(new.data ->> '$.lastName', '')));
     END;
   CREATE TRIGGER patient_lines_removed AFTER DELETE ON records
     WHEN old.collection = 'patients' AND old.parent_id = '' BEGIN
       DELETE FROM patient_lines WHERE seq = old.seq;
     END;
   INSERT INTO patient_lines (seq, every)
     SELECT new.seq, concat_ws(char(10), new.data ->> '$.firstName', new.data ->> '$.lastName', new.data ->> '$.otherName',
           new.data ->> '$.patientCode', new.data ->> '$.phone', new.data ->> '$.insuranceCardNo',
           coalesce(new.data ->> '$.firstName', '') || ' ' || coalesce(new.data ->> '$.lastName', '')) FROM records AS new WHERE collection = 'patients' AND parent_id = '';
   CREATE TABLE invoice_rows (
     seq     INTEGER PRIMARY KEY,
     site    TEXT NOT NULL,
     created TEXT,
     patient TEXT,
     row     TEXT NOT NULL
   );
   CREATE INDEX invoice_rows_by_site ON invoice_rows (site, seq);
   CREATE INDEX invoice_rows_by_created ON invoice_rows (site, created);
   CREATE INDEX invoice_rows_by_time ON invoice_rows (created);
   CREATE TRIGGER invoice_rows_added AFTER INSERT ON records
     WHEN new.collection = 'invoices' AND new.parent_id = '' BEGIN
       INSERT INTO invoice_rows (seq, site, created, patient, row) VALUES (new.seq, coalesce(new.data ->> '$.siteId', ''), new.data ->> '$.createdAt',
         coalesce(new.data ->> '$.patient.id', new.data ->> '$.patientId'),
         json_patch(json_object('id', new.data -> '$.id', 'invoiceNumber', new.data -> '$.invoiceNumber',
         'status', new.data -> '$.status', 'visitId', new.data -> '$.visitId', 'visitType', new.data -> '$.visitType',
         'visitCode', new.data -> '$.visitCode', 'patientId', new.data -> '$.patientId', 'patient', new.data -> '$.patient',
         'createdAt', new.data -> '$.createdAt', 'totalAmount', new.data -> '$.totalAmount',
         'totalPaid', new.data -> '$.totalPaid', 'paidAmount', new.data -> '$.paidAmount', 'balance', new.data -> '$.balance'),
         json_object('invoiceNumber', new.data -> '$.invoiceNumber', 'status', new.data -> '$.status',
         'createdAt', new.data -> '$.createdAt', 'totalAmount', new.data -> '$.totalAmount', 'totalPaid', new.data -> '$.totalPaid',
         'paidAmount', new.data -> '$.paidAmount', 'balance', new.data -> '$.balance')));
     END;
   CREATE TRIGGER invoice_rows_changed AFTER UPDATE OF data ON records
     WHEN new.collection = 'invoices' AND new.parent_id = '' BEGIN
       INSERT OR REPLACE INTO invoice_rows (seq, site, created, patient, row) VALUES (new.seq, coalesce(new.data ->> '$.siteId', ''), new.data ->> '$.createdAt',
         coalesce(new.data ->> '$.patient.id', new.data ->> '$.patientId'),
         json_patch(json_object('id', new.data -> '$.id', 'invoiceNumber', new.data -> '$.invoiceNumber',
         'status', new.data -> '$.status', 'visitId', new.data -> '$.visitId', 'visitType', new.data -> '$.visitType',
         'visitCode', new.data -> '$.visitCode', 'patientId', new.data -> '$.patientId', 'patient', new.data -> '$.patient',
         'createdAt', new.data -> '$.createdAt', 'totalAmount', new.data -> '$.totalAmount',
         'totalPaid', new.data -> '$.totalPaid', 'paidAmount', new.data -> '$.paidAmount', 'balance', new.data -> '$.balance'),
         json_object('invoiceNumber', new.data -> '$.invoiceNumber', 'status', new.data -> '$.status',
         'createdAt', new.data -> '$.createdAt', 'totalAmount', new.data -> '$.totalAmount', 'totalPaid', new.data -> '$.totalPaid',
         'paidAmount', new.data -> '$.paidAmount', 'balance', new.data -> '$.balance')));
     END;
   CREATE TRIGGER invoice_rows_removed AFTER DELETE ON records
     WHEN old.collection = 'invoices' AND old.parent_id = '' BEGIN
       DELETE FROM invoice_rows WHERE seq = old.seq;
     END;
   INSERT INTO invoice_rows (seq, site, created, patient, row)
     SELECT new.seq, coalesce(new.data ->> '$.siteId', ''), new.data ->> '$.createdAt',
       coalesce(new.data ->> '$.patient.id', new.data ->> '$.patientId'),
       json_patch(json_object('id', new.data -> '$.id', 'invoiceNumber', new.data -> '$.invoiceNumber',
       'status', new.data -> '$.status', 'visitId', new.data -> '$.visitId', 'visitType', new.data -> '$.visitType',
       'visitCode', new.data -> '$.visitCode', 'patientId', new.data -> '$.patientId', 'patient', new.data -> '$.patient',
       'createdAt', new.data -> '$.createdAt', 'totalAmount', new.data -> '$.totalAmount',
       'totalPaid', new.data -> '$.totalPaid', 'paidAmount', new.data -> '$.paidAmount', 'balance', new.data -> '$.balance'),
       json_object('invoiceNumber', new.data -> '$.invoiceNumber', 'status', new.data -> '$.status',
       'createdAt', new.data -> '$.createdAt', 'totalAmount', new.data -> '$.totalAmount', 'totalPaid', new.data -> '$.totalPaid',
       'paidAmount', new.data -> '$.paidAmount', 'balance', new.data -> '$.balance'))
     FROM records AS new WHERE collection = 'invoices' AND parent_id = '';`,
  // 8: the invoice list's rows without what no reader of the list takes: the patient's phone
  //    and e-mail, and `paidAmount` (the same figure as `totalPaid`). A fifth less to send.
  `DROP TRIGGER invoice_rows_added;
   DROP TRIGGER invoice_rows_changed;
   CREATE TRIGGER invoice_rows_added AFTER INSERT ON records
     WHEN new.collection = 'invoices' AND new.parent_id = '' BEGIN
       INSERT INTO invoice_rows (seq, site, created, patient, row) VALUES (new.seq, coalesce(new.data ->> '$.siteId', ''), new.data ->> '$.createdAt',
         coalesce(new.data ->> '$.patient.id', new.data ->> '$.patientId'), ${invoiceListRow('new')});
     END;
   CREATE TRIGGER invoice_rows_changed AFTER UPDATE OF data ON records
     WHEN new.collection = 'invoices' AND new.parent_id = '' BEGIN
       INSERT OR REPLACE INTO invoice_rows (seq, site, created, patient, row) VALUES (new.seq, coalesce(new.data ->> '$.siteId', ''), new.data ->> '$.createdAt',
         coalesce(new.data ->> '$.patient.id', new.data ->> '$.patientId'), ${invoiceListRow('new')});
     END;
   UPDATE invoice_rows SET row = (SELECT ${invoiceListRow('r')} FROM records AS r WHERE r.seq = invoice_rows.seq);`,
  // 9: what the home screen's tiles read on every refresh, from indexes: each record's status (as
  //    the tiles compare it) and site, and for the records a tile counts by day, each day field's
  //    date. See the home area's dashboard.cjs.
  `CREATE INDEX records_by_state ON records (collection, ${TILE_SITE}, ${TILE_STATE}, parent_id) WHERE ${stateRecords};
   ${Object.keys(DAY_FIELDS).map((field) => `CREATE INDEX records_by_day_${field} ON records (collection, ${dayKey(field)})
     WHERE ${dayRecords(field)};`).join('\n   ')}`,
  // 10: each patient's line of searched texts kept with the patient's site and in small letters
  //    (ASCII ones; SQLite's lower), so that a search of one or two letters tests each line once,
  //    without a case-blind LIKE, and keeps to the user's sites without reading the records.
  `DROP TRIGGER patient_lines_added;
   DROP TRIGGER patient_lines_changed;
   DROP TRIGGER patient_lines_removed;
   DROP TABLE patient_lines;
   CREATE TABLE patient_lines (
     seq  INTEGER PRIMARY KEY,
     site NOT NULL, -- no type: the site as the record holds it, a number never made text
     low  TEXT NOT NULL
   );
   CREATE TRIGGER patient_lines_added AFTER INSERT ON records
     WHEN new.collection = 'patients' AND new.parent_id = '' BEGIN
       INSERT INTO patient_lines (seq, site, low) VALUES (new.seq, ${patientLine('new')});
     END;
   CREATE TRIGGER patient_lines_changed AFTER UPDATE OF data ON records
     WHEN new.collection = 'patients' AND new.parent_id = '' BEGIN
       INSERT OR REPLACE INTO patient_lines (seq, site, low) VALUES (new.seq, ${patientLine('new')});
     END;
   CREATE TRIGGER patient_lines_removed AFTER DELETE ON records
     WHEN old.collection = 'patients' AND old.parent_id = '' BEGIN
       DELETE FROM patient_lines WHERE seq = old.seq;
     END;
   INSERT INTO patient_lines (seq, site, low)
     SELECT r.seq, ${patientLine('r')} FROM records AS r WHERE r.collection = 'patients' AND r.parent_id = '';`,
  // 11: staff accounts' supervisor privilege and specialty (the staff screen's columns).
  `ALTER TABLE users ADD COLUMN is_supervisor INTEGER NOT NULL DEFAULT 0;
   ALTER TABLE users ADD COLUMN specialization TEXT;`,
  // 12: the audit trail, a table of its own (domains/audit/trail.cjs writes it): one row an action, the
  //    columns its filters and pages read, indexed newest first by each filter. Billing's supervised
  //    changes (kept until now as audit-events) and the visits' deletions (visit-deletions) move in.
  `CREATE TABLE audit_log (
     seq         INTEGER PRIMARY KEY,
     id          TEXT NOT NULL UNIQUE,
     created_at  TEXT NOT NULL,
     action      TEXT NOT NULL,
     entity      TEXT NOT NULL DEFAULT '',
     entity_id   TEXT NOT NULL DEFAULT '',
     user_id     TEXT NOT NULL DEFAULT '',
     actor_name  TEXT NOT NULL DEFAULT '',
     user_role   TEXT NOT NULL DEFAULT '',
     site_id     TEXT NOT NULL DEFAULT '',
     approved_by TEXT,
     ip          TEXT NOT NULL DEFAULT '',
     found       TEXT NOT NULL DEFAULT '',
     data        TEXT NOT NULL DEFAULT '{}'
   );
   CREATE INDEX audit_log_by_time ON audit_log (created_at, seq);
   CREATE INDEX audit_log_by_site ON audit_log (site_id, created_at, seq);
   CREATE INDEX audit_log_by_user ON audit_log (user_id, created_at, seq);
   CREATE INDEX audit_log_by_action ON audit_log (action, created_at, seq);
   CREATE INDEX audit_log_by_entity ON audit_log (entity, created_at, seq);
   CREATE INDEX audit_log_by_user_action ON audit_log (user_id, action, site_id, created_at, seq);
   CREATE INDEX audit_log_by_action_site ON audit_log (action, site_id, created_at, seq);
   INSERT INTO audit_log (id, created_at, action, entity, entity_id, user_id, actor_name, site_id, approved_by, found, data)
     SELECT data ->> '$.id', data ->> '$.createdAt',
       CASE data ->> '$.action' WHEN 'INVOICE_LINE_VOIDED' THEN 'VOID_ITEM' WHEN 'INVOICE_LINE_REDUCED' THEN 'REDUCE_QTY'
         ELSE 'REFUND_PROCESSED' END,
       'invoice', coalesce(data ->> '$.invoiceId', data ->> '$.subjectId', ''), coalesce(data ->> '$.userId', ''),
       coalesce(data ->> '$.userName', ''), coalesce(data ->> '$.siteId', ''), data ->> '$.supervisorId',
       lower(concat_ws(char(10), data ->> '$.userName', coalesce(data ->> '$.invoiceId', data ->> '$.subjectId'),
         CASE data ->> '$.action' WHEN 'INVOICE_LINE_VOIDED' THEN 'VOID_ITEM' WHEN 'INVOICE_LINE_REDUCED' THEN 'REDUCE_QTY'
         ELSE 'REFUND_PROCESSED' END)),
       json_object('metaJson', json_remove(data, '$.id', '$.action', '$.userId', '$.userName', '$.createdAt', '$.updatedAt'))
     FROM records WHERE collection = 'audit-events'
       AND data ->> '$.action' IN ('INVOICE_LINE_VOIDED', 'INVOICE_LINE_REDUCED', 'INVOICE_REFUNDED') ORDER BY seq;
   DELETE FROM records WHERE collection = 'audit-events'
     AND data ->> '$.action' IN ('INVOICE_LINE_VOIDED', 'INVOICE_LINE_REDUCED', 'INVOICE_REFUNDED');
   INSERT INTO audit_log (id, created_at, action, entity, entity_id, user_id, found, data)
     SELECT data ->> '$.id', data ->> '$.createdAt', 'DELETE_VISIT', 'visit', coalesce(data ->> '$.visitId', ''),
       coalesce(data ->> '$.deletedBy', ''), lower(concat_ws(char(10), data ->> '$.visitId', 'DELETE_VISIT')),
       json_object('metaJson', json_object('visitCode', data -> '$.visitCode', 'reason', data -> '$.reason'))
     FROM records WHERE collection = 'visit-deletions' ORDER BY seq;
   DELETE FROM records WHERE collection = 'visit-deletions';`,
  // 13: the service-level trackers still running, by site: the home screen's "SLA Alerts" tile
  //    counts those the live rule calls breached or warned (the front desk's sla.cjs).
  `CREATE INDEX records_running_trackers ON records (collection, ${TRACKER_SITE}, seq) WHERE ${runningTrackers};`,
  // 14: the staff chat: each conversation's messages read by site and conversation in the order
  //    written, and the calls waiting for a colleague by callee; a remote appointment's payment
  //    that waited as PENDING is REQUIRED, as the telemedicine screen reads it.
  `CREATE INDEX records_chat_conversations ON records (data ->> '$.siteId', data ->> '$.conversation', seq)
     WHERE collection = 'chat-messages';
   CREATE INDEX records_chat_calls_by_callee ON records (data ->> '$.callee_id', seq) WHERE collection = 'chat-calls';
   UPDATE records SET data = json_set(data, '$.telemedPayment.status', 'REQUIRED')
     WHERE collection = 'appointments' AND data ->> '$.telemedPayment.status' = 'PENDING';`,
  // 15: the disease catalogue, paged by name with its hidden entries left out or counted apart,
  //    searched by name, disease code and ICD code and listed by category, from one index that
  //    holds all of these, so that a page of 50 among tens of thousands reads only its 50 records.
  `CREATE INDEX records_disease_catalog ON records (${DISEASE_HIDDEN}, ${DISEASE_NAME}, seq, ${DISEASE_CODE}, ${DISEASE_ICD},
     ${DISEASE_CATEGORY}) WHERE collection = 'disease-catalog';`,
  // 16: the audit trail's searched line (`found`, already in small letters) as a trigram index, so
  //    that a search finds its entries without reading the whole trail. Its row id is the entry's
  //    seq with the number of the entry's site (audit_sites) above bit 40: a search keeps to the
  //    user's sites, and counts its matches there, from the index alone. Case is kept: the line
  //    and the search are lowered alike beforehand. Each line is indexed with two line breaks
  //    after it, so that its last two characters start a trigram too: a search of two characters
  //    is then the trigrams that start with it, which the index's terms (audit_terms) list.
  `CREATE TABLE audit_sites (
     n       INTEGER PRIMARY KEY,
     site_id TEXT NOT NULL UNIQUE
   );
   CREATE VIRTUAL TABLE audit_text USING fts5(found, content = '', contentless_delete = 1,
     tokenize = 'trigram case_sensitive 1');
   CREATE TRIGGER audit_text_added AFTER INSERT ON audit_log BEGIN
     INSERT OR IGNORE INTO audit_sites (site_id) VALUES (new.site_id);
     INSERT INTO audit_text (rowid, found)
       VALUES (((SELECT n FROM audit_sites WHERE site_id = new.site_id) << ${AUDIT_SITE_SHIFT}) | new.seq, new.found || char(10, 10));
   END;
   CREATE TRIGGER audit_text_changed AFTER UPDATE OF seq, site_id, found ON audit_log BEGIN
     DELETE FROM audit_text WHERE rowid = ((SELECT n FROM audit_sites WHERE site_id = old.site_id) << ${AUDIT_SITE_SHIFT}) | old.seq;
     INSERT OR IGNORE INTO audit_sites (site_id) VALUES (new.site_id);
     INSERT INTO audit_text (rowid, found)
       VALUES (((SELECT n FROM audit_sites WHERE site_id = new.site_id) << ${AUDIT_SITE_SHIFT}) | new.seq, new.found || char(10, 10));
   END;
   CREATE TRIGGER audit_text_removed AFTER DELETE ON audit_log BEGIN
     DELETE FROM audit_text WHERE rowid = ((SELECT n FROM audit_sites WHERE site_id = old.site_id) << ${AUDIT_SITE_SHIFT}) | old.seq;
   END;
   INSERT INTO audit_sites (site_id) SELECT DISTINCT site_id FROM audit_log ORDER BY site_id;
   INSERT INTO audit_text (rowid, found)
     SELECT (s.n << ${AUDIT_SITE_SHIFT}) | l.seq, l.found || char(10, 10) FROM audit_log AS l JOIN audit_sites AS s ON s.site_id = l.site_id;
   CREATE VIRTUAL TABLE audit_terms USING fts5vocab(audit_text, row);`,
  // 17: the network's partner providers, their locations and representatives by organisation, and
  //     their facility credentials by owning organisation, each also by provider, in the order
  //     made (the statements of domains/network/common.cjs's partnerRecords use these very texts).
  //     IF NOT EXISTS: a folder that ran this step before the one ahead of it landed runs it again.
  `${Object.entries(PARTNER_INDEXES).map(([collection, [name, org, byProvider]]) => `CREATE INDEX IF NOT EXISTS ${name} ON records
     ((data ->> '$.${org}'), ${byProvider ? "(data ->> '$.providerId'), " : ''}seq) WHERE collection = '${collection}';`).join('\n   ')}`,
  // 18: the network's service offerings and agreements by organisation and by provider, and its
  //     master catalogue by organisation, in the order made (as step 17's); its referrals by the
  //     provider they went to (domains/network/common.cjs's referralsTo).
  `${Object.entries(SERVICE_INDEXES).map(([collection, [name, org, byProvider]]) => `CREATE INDEX IF NOT EXISTS ${name} ON records
     ((data ->> '$.${org}'), ${byProvider ? "(data ->> '$.providerId'), " : ''}seq) WHERE collection = '${collection}';`).join('\n   ')}
   CREATE INDEX IF NOT EXISTS records_network_referrals_by_provider ON records ((data ->> '$.providerId'), seq)
     WHERE collection = 'network-referrals';`,
  // 19: the network's money: financial records, settlements with partner providers, insurance
  //     claims and disputes, each by organisation in the order made (domains/network/finance*.cjs).
  `CREATE INDEX IF NOT EXISTS records_network_finance_records ON records ((data ->> '$.organizationId'), seq)
     WHERE collection = 'network-finance-records';
   CREATE INDEX IF NOT EXISTS records_network_settlements ON records ((data ->> '$.organizationId'), seq)
     WHERE collection = 'network-settlements';
   CREATE INDEX IF NOT EXISTS records_network_claims ON records ((data ->> '$.organizationId'), seq)
     WHERE collection = 'network-claims';
   CREATE INDEX IF NOT EXISTS records_network_disputes ON records ((data ->> '$.organizationId'), seq)
     WHERE collection = 'network-disputes';`,
];

// online-directory.sqlite, the online service's accounts.
const DIRECTORY = [
  // 1: the accounts, laid out as this computer's `users`.
  `CREATE TABLE IF NOT EXISTS directory_accounts (
     id                      TEXT PRIMARY KEY,
     email                   TEXT NOT NULL UNIQUE COLLATE NOCASE,
     full_name               TEXT NOT NULL,
     role                    TEXT NOT NULL,
     site_ids                TEXT NOT NULL DEFAULT '[]',
     password_hash           TEXT NOT NULL,
     must_change_password    INTEGER NOT NULL DEFAULT 0,
     mfa_secret              TEXT,
     mfa_last_step           INTEGER,
     last_online_sign_in_at  TEXT,
     failed_attempts         INTEGER NOT NULL DEFAULT 0,
     locked_until            TEXT,
     is_active               INTEGER NOT NULL DEFAULT 1,
     created_at              TEXT NOT NULL,
     updated_at              TEXT NOT NULL
   );`,
  // 2: as the records' step 11: the supervisor privilege and specialty.
  `ALTER TABLE directory_accounts ADD COLUMN is_supervisor INTEGER NOT NULL DEFAULT 0;
   ALTER TABLE directory_accounts ADD COLUMN specialization TEXT;`,
];

// Brings `db` up to the last of `steps` (SQL text or a function of the
// database). The version is read inside the write transaction, so the backend
// and tools/seed-demo.cjs opening one file at once never run a step twice.
// A file from a newer stand-in is refused rather than guessed at.
function migrate(db, steps, name) {
  db.transaction(() => {
    const version = db.pragma('user_version', { simple: true });
    if (version > steps.length) {
      throw new Error(`${name} has schema version ${version}, newer than this stand-in knows (${steps.length}).`);
    }
    for (let v = version; v < steps.length; v++) {
      const step = steps[v];
      if (typeof step === 'function') step(db);
      else db.exec(step);
    }
    if (version !== steps.length) db.pragma(`user_version = ${steps.length}`);
  }).immediate();
}

module.exports = {
  migrate, RECORDS, DIRECTORY, TILE_SITE, TILE_STATE, STATE_COLLECTIONS, stateRecords, DAY_FIELDS, dayKey, dayRecords, TRACKER_SITE,
  runningTrackers, DISEASE_HIDDEN, DISEASE_NAME, DISEASE_CODE, DISEASE_ICD, DISEASE_CATEGORY, AUDIT_SITE_SHIFT, PARTNER_INDEXES, SERVICE_INDEXES,
};
