'use strict';
// Puts markup into every free text of a data folder's records and accounts, for tests that check
// record text is shown as the characters it holds:
//
//   node markup_records.cjs <standin dir> <data dir>
//
// "Grace" becomes '<b><font color="red">Grace</font></b>'. Ids, dates, numbers, codes in capitals
// and the fields the screens decide by (status, type, role …) are left alone, so the screens still
// load and show the records.

const path = require('node:path');

const [, , standinDir, dataDir] = process.argv;
const Database = require(path.resolve(standinDir, 'node_modules', 'better-sqlite3'));

const MARK = (text) => `<b><font color="red">${text}</font></b>`;
const DECIDING = new Set(['status', 'type', 'role', 'method', 'currency', 'sex', 'gender', 'priority', 'billMode',
  'paymentStatus', 'visitType', 'kind', 'category', 'flag', 'unit', 'email', 'phone', 'code']);

function freeText(key, value) {
  if (typeof value !== 'string' || value.trim() === '') return false;
  if (key === 'id' || /(Id|Ids|_id|At|Date|On)$/.test(key) || DECIDING.has(key)) return false;
  if (/^\d{4}-\d{2}-\d{2}/.test(value)) return false; // dates
  if (/^[-+]?[\d.,\s]+$/.test(value)) return false; // numbers
  if (/^[A-Z0-9_\-/.]+$/.test(value)) return false; // enumerations, codes
  return /[a-z]/.test(value);
}

function markUp(value, key = '') {
  if (Array.isArray(value)) return value.map((v) => markUp(v, key));
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, markUp(v, k)]));
  }
  return freeText(key, value) ? MARK(value) : value;
}

const db = new Database(path.join(dataDir, 'records.sqlite'), { fileMustExist: true });
db.pragma('busy_timeout = 5000');
db.transaction(() => {
  const update = db.prepare('UPDATE records SET data = ? WHERE seq = ?');
  for (const row of db.prepare('SELECT seq, data FROM records').all()) {
    update.run(JSON.stringify(markUp(JSON.parse(row.data))), row.seq);
  }
  db.prepare("UPDATE users SET full_name = '<b><font color=\"red\">' || full_name || '</font></b>'").run();
})();
db.close();
