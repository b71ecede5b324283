'use strict';
// Opens everything the backend keeps in a data folder: the local records
// (with accounts, sessions and permissions beside them), the online directory
// and the session signing key. Shared by the backend and tools/seed-demo.cjs.

const path = require('node:path');
const { Store } = require('./store.cjs');
const { seedIfEmpty } = require('./seed.cjs');
const { AccountTable, openDirectory } = require('./accounts.cjs');
const { Sessions, loadSigningKey } = require('./sessions.cjs');
const { Permissions } = require('./permissions.cjs');

function openData(dataDir, log) {
  const store = new Store(path.join(dataDir, 'records.sqlite'));
  let directory = null;
  try {
    seedIfEmpty(store);
    const local = new AccountTable(store.db, 'users');
    directory = openDirectory(dataDir);
    const sessions = new Sessions(store.db, loadSigningKey(dataDir, log));
    const permissions = new Permissions(store.db);
    permissions.seedDefaults();
    return {
      store,
      local,
      directory: directory.accounts,
      sessions,
      permissions,
      close() {
        if (directory.db.open) directory.db.close();
        store.close();
      },
    };
  } catch (err) {
    if (directory && directory.db.open) directory.db.close();
    store.close();
    throw err;
  }
}

// The organisation this computer belongs to (the first one on record).
function organization(store) {
  return store.list('organizations')[0] ?? null;
}

module.exports = { openData, organization };
