'use strict';
// Numbered schema migrations: a fresh data folder gets every step, a folder
// from before the steps were numbered keeps its records and accounts, a file
// from a newer stand-in is refused, and a failed step changes nothing.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Database = require('better-sqlite3');
const { openData } = require('../backend/data.cjs');
const { migrate, RECORDS, DIRECTORY } = require('../backend/migrations.cjs');

const quiet = () => {};

function dataDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-migrate-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function inspect(file) {
  const db = new Database(file, { readonly: true });
  try {
    return {
      version: db.pragma('user_version', { simple: true }),
      names: db.prepare("SELECT name FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE 'sqlite_%' ORDER BY name")
        .all().map((r) => r.name),
    };
  } finally {
    db.close();
  }
}

// The files as the stand-in made them before its schema had numbered steps
// (user_version 0): every table created on open with IF NOT EXISTS.
const UNNUMBERED_RECORDS = `
CREATE TABLE records (seq INTEGER PRIMARY KEY, collection TEXT NOT NULL, id TEXT NOT NULL,
  parent_id TEXT NOT NULL DEFAULT '', data TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  UNIQUE (collection, parent_id, id));
CREATE INDEX records_by_collection ON records (collection, parent_id, seq);
CREATE TABLE users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, full_name TEXT NOT NULL,
  role TEXT NOT NULL, site_ids TEXT NOT NULL DEFAULT '[]', password_hash TEXT NOT NULL,
  must_change_password INTEGER NOT NULL DEFAULT 0, mfa_secret TEXT, mfa_last_step INTEGER,
  last_online_sign_in_at TEXT, failed_attempts INTEGER NOT NULL DEFAULT 0, locked_until TEXT,
  is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE revoked_tokens (jti TEXT PRIMARY KEY, expires_at INTEGER NOT NULL);
CREATE TABLE sign_in_tickets (ticket_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, via TEXT NOT NULL,
  expires_at INTEGER NOT NULL, tries INTEGER NOT NULL DEFAULT 0);
CREATE TABLE role_permissions (role TEXT NOT NULL, feature TEXT NOT NULL, can_view INTEGER NOT NULL,
  can_create INTEGER NOT NULL, can_edit INTEGER NOT NULL, can_delete INTEGER NOT NULL,
  overridden INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (role, feature));
INSERT INTO records (collection, id, parent_id, data, created_at, updated_at) VALUES
  ('organizations', 'O1', '', '{"id":"O1","name":"Mbale Health","createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-01T00:00:00.000Z"}', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z'),
  ('sites', 'S1', '', '{"id":"S1","name":"Mbale","type":"MAIN","createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-01T00:00:00.000Z"}', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z'),
  ('visits/lab-orders', 'L1', 'V1', '{"id":"L1","visitId":"V1","createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-01T00:00:00.000Z"}', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');
INSERT INTO users (id, email, full_name, role, site_ids, password_hash, created_at, updated_at) VALUES
  ('U1', 'ruth@mbale.example', 'Ruth Admin', 'ORG_ADMIN', '["S1"]', '$scrypt$ln=14,r=8,p=1$AA==$AA==', '2024-01-01', '2024-01-01');
INSERT INTO role_permissions VALUES ('CASHIER', 'billing', 0, 0, 0, 0, 1);
`;
const UNNUMBERED_DIRECTORY = `
CREATE TABLE directory_accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, full_name TEXT NOT NULL,
  role TEXT NOT NULL, site_ids TEXT NOT NULL DEFAULT '[]', password_hash TEXT NOT NULL,
  must_change_password INTEGER NOT NULL DEFAULT 0, mfa_secret TEXT, mfa_last_step INTEGER,
  last_online_sign_in_at TEXT, failed_attempts INTEGER NOT NULL DEFAULT 0, locked_until TEXT,
  is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
INSERT INTO directory_accounts (id, email, full_name, role, password_hash, created_at, updated_at) VALUES
  ('U1', 'ruth@mbale.example', 'Ruth Admin', 'ORG_ADMIN', '$scrypt$ln=14,r=8,p=1$AA==$AA==', '2024-01-01', '2024-01-01');
`;

function writeDb(file, sql) {
  const db = new Database(file);
  db.exec(sql);
  db.close();
}

test('a fresh data folder gets every step, and opening it again changes nothing', (t) => {
  const dir = dataDir(t);
  openData(dir, quiet).close();
  const records = inspect(path.join(dir, 'records.sqlite'));
  assert.equal(records.version, RECORDS.length);
  for (const name of ['records', 'records_by_collection', 'records_by_collection_seq', 'users', 'revoked_tokens',
    'sign_in_tickets', 'role_permissions']) {
    assert.ok(records.names.includes(name), name);
  }
  assert.equal(inspect(path.join(dir, 'online-directory.sqlite')).version, DIRECTORY.length);

  const data = openData(dir, quiet);
  assert.equal(data.store.list('sites').length, 2, 'seeded once');
  data.close();
  assert.deepEqual(inspect(path.join(dir, 'records.sqlite')), records);
});

test('a data folder from before numbered steps keeps its records, accounts and changes', (t) => {
  const dir = dataDir(t);
  writeDb(path.join(dir, 'records.sqlite'), UNNUMBERED_RECORDS);
  writeDb(path.join(dir, 'online-directory.sqlite'), UNNUMBERED_DIRECTORY);

  const data = openData(dir, quiet);
  try {
    assert.deepEqual(data.store.list('sites').map((s) => s.id), ['S1'], 'not seeded again');
    assert.equal(data.store.listAll('visits/lab-orders')[0].visitId, 'V1');
    assert.equal(data.local.byId('U1').email, 'ruth@mbale.example');
    assert.equal(data.directory.byEmail('RUTH@mbale.example').id, 'U1');
    const billing = data.permissions.forRole('CASHIER').find((g) => g.feature === 'billing');
    assert.deepEqual([billing.canView, billing.fromDb], [false, true], 'an administrator\'s change survives');
  } finally {
    data.close();
  }
  assert.equal(inspect(path.join(dir, 'records.sqlite')).version, RECORDS.length);
  assert.equal(inspect(path.join(dir, 'online-directory.sqlite')).version, DIRECTORY.length);
});

test('records from a newer stand-in are refused and left as they are', (t) => {
  const dir = dataDir(t);
  openData(dir, quiet).close();
  const file = path.join(dir, 'records.sqlite');
  const db = new Database(file);
  db.pragma(`user_version = ${RECORDS.length + 1}`);
  db.close();
  assert.throws(() => openData(dir, quiet), /records\.sqlite has schema version \d+, newer than this stand-in knows/);
  assert.equal(inspect(file).version, RECORDS.length + 1);
});

test('a step that fails leaves the database as the steps before it left it', (t) => {
  const dir = dataDir(t);
  const db = new Database(path.join(dir, 'x.sqlite'));
  t.after(() => db.close());
  const first = 'CREATE TABLE a (x);';
  migrate(db, [first], 'x.sqlite');
  const failing = [first, 'CREATE TABLE b (x); INSERT INTO a VALUES (1);', 'INSERT INTO nowhere VALUES (1);'];
  assert.throws(() => migrate(db, failing, 'x.sqlite'), /no such table: nowhere/);
  assert.equal(db.pragma('user_version', { simple: true }), 1);
  assert.equal(db.prepare("SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'b'").get().n, 0);
  assert.equal(db.prepare('SELECT COUNT(*) AS n FROM a').get().n, 0);
});

test('adverse reactions stored in the pharmacy\'s old keys read in the profile\'s keys after the step', () => {
  const db = new Database(':memory:');
  try {
    migrate(db, RECORDS.slice(0, 2), 'records.sqlite');
    const put = db.prepare("INSERT INTO records (collection, id, data, created_at, updated_at) VALUES ('adverse-drug-reactions', ?, ?, 't', 't')");
    put.run('old-flagged', JSON.stringify({ id: 'old-flagged', drugName: 'Penicillin', flagOnPatient: true, reportedByName: 'Ann' }));
    put.run('old-plain', JSON.stringify({ id: 'old-plain', flagOnPatient: false }));
    put.run('new', JSON.stringify({ id: 'new', flaggedOnPatient: true, reporterName: 'Bo' }));
    migrate(db, RECORDS, 'records.sqlite');
    const rows = Object.fromEntries(db.prepare('SELECT id, data FROM records ORDER BY seq').all().map((r) => [r.id, JSON.parse(r.data)]));
    assert.deepEqual(rows['old-flagged'], { id: 'old-flagged', drugName: 'Penicillin', flaggedOnPatient: true, reporterName: 'Ann' });
    assert.deepEqual(rows['old-plain'], { id: 'old-plain', flaggedOnPatient: false });
    assert.deepEqual(rows.new, { id: 'new', flaggedOnPatient: true, reporterName: 'Bo' });
  } finally {
    db.close();
  }
});

test('the invoice list rows drop the patient\'s phone and e-mail and the repeated paid figure, for rows stored before the step and after', () => {
  const db = new Database(':memory:');
  try {
    migrate(db, RECORDS.slice(0, 7), 'records.sqlite');
    const put = db.prepare("INSERT INTO records (collection, id, data, created_at, updated_at) VALUES ('invoices', ?, ?, 't', 't')");
    const invoice = (id, extra) => JSON.stringify({
      id, invoiceNumber: `INV-${id}`, status: 'ISSUED', siteId: 'S1', patientId: 'P1', visitId: null, createdAt: '2025-03-01T08:00:00Z',
      patient: { id: 'P1', firstName: 'Ann', lastName: 'Atim', patientCode: 'PT-1', phone: '0772000001', email: 'ann@example.test' },
      totalAmount: 1000, totalPaid: 400, paidAmount: 400, balance: 600, ...extra,
    });
    put.run('old', invoice('old'));
    put.run('changed', invoice('changed'));
    put.run('bare', invoice('bare', { patient: null, totalPaid: undefined, paidAmount: undefined }));
    migrate(db, RECORDS, 'records.sqlite');
    put.run('new', invoice('new'));
    db.prepare("UPDATE records SET data = ? WHERE id = 'changed'").run(invoice('changed', { status: 'PAID' }));
    const rows = Object.fromEntries(db.prepare('SELECT row FROM invoice_rows').all().map((r) => [JSON.parse(r.row).id, JSON.parse(r.row)]));
    const expected = (id, status = 'ISSUED') => ({
      id, invoiceNumber: `INV-${id}`, status, visitId: null, visitType: null, visitCode: null, patientId: 'P1',
      patient: { id: 'P1', firstName: 'Ann', lastName: 'Atim', patientCode: 'PT-1' }, createdAt: '2025-03-01T08:00:00Z',
      totalAmount: 1000, totalPaid: 400, balance: 600,
    });
    assert.deepEqual(rows.old, expected('old'));
    assert.deepEqual(rows.new, expected('new'));
    assert.deepEqual(rows.changed, expected('changed', 'PAID'));
    // Without a patient or a paid figure: the link null, the figure left out.
    assert.equal(rows.bare.patient, null);
    assert.ok(!('totalPaid' in rows.bare) && !('paidAmount' in rows.bare));
  } finally {
    db.close();
  }
});

test("the audit trail's text index holds the entries stored before the step and follows every later insert, change and removal", () => {
  const db = new Database(':memory:');
  try {
    migrate(db, RECORDS.slice(0, 15), 'records.sqlite');
    const put = db.prepare("INSERT INTO audit_log (id, created_at, action, site_id, found) VALUES (?, 't', 'LOGIN', ?, ?)");
    put.run('old-main', 'S1', 'ann okello\nold-main\nlogin');
    put.run('old-none', '', 'bo kato\nold-none\nlogin');
    migrate(db, RECORDS, 'records.sqlite');
    put.run('new-clinic', 'S2', 'cy okello\nnew-clinic\nlogin');
    put.run('gone', 'S1', 'dee okello\ngone\nlogin');
    db.prepare("UPDATE audit_log SET found = 'bo atim\nold-none\nlogin' WHERE id = 'old-none'").run();
    db.prepare("UPDATE audit_log SET site_id = 'S3' WHERE id = 'new-clinic'").run();
    db.prepare("DELETE FROM audit_log WHERE id = 'gone'").run();
    // Each match as its entry's id and site, as the index's row id names them.
    const found = (text) => db.prepare(`SELECT l.id, s.site_id FROM audit_text AS t JOIN audit_sites AS s ON s.n = t.rowid >> 40
        JOIN audit_log AS l ON l.seq = t.rowid & (1 << 40) - 1 WHERE audit_text MATCH ? ORDER BY l.seq`).all(`"${text}"`)
      .map((r) => `${r.id}@${r.site_id}`);
    assert.deepEqual(found('okello'), ['old-main@S1', 'new-clinic@S3']);
    assert.deepEqual(found('kato'), []);
    assert.deepEqual(found('atim'), ['old-none@']);
    assert.equal(db.prepare("SELECT count(*) AS n FROM audit_text WHERE audit_text MATCH 'login'").get().n, 3);
    // Every line, the earlier ones too, ends in a trigram that starts with its last two characters.
    assert.deepEqual(found('in\n'), ['old-main@S1', 'old-none@', 'new-clinic@S3']);
    assert.ok(db.prepare("SELECT term FROM audit_terms WHERE term >= 'in' ORDER BY term LIMIT 1").get().term.startsWith('in'));
  } finally {
    db.close();
  }
});
