'use strict';
// Opens everything the backend keeps in a data folder: the local records
// (with accounts, sessions and permissions beside them), the online directory
// and the session signing key. Shared by the backend and tools/seed-demo.cjs.

const fs = require('node:fs');
const path = require('node:path');
const { Store } = require('./store.cjs');
const { seedIfEmpty } = require('./seed.cjs');
const { AccountTable, openDirectory } = require('./accounts.cjs');
const { Sessions, loadSigningKey } = require('./sessions.cjs');
const { Permissions } = require('./permissions.cjs');
const { SecretBox } = require('./secret-box.cjs');

// `recordsKey` (32 bytes, from the agent) seals this computer's copies of the
// authenticator secrets; the backend always has it, a tool run by hand may not.
function openData(dataDir, log, { recordsKey = null } = {}) {
  const store = new Store(path.join(dataDir, 'records.sqlite'));
  let directory = null;
  try {
    seedIfEmpty(store);
    const local = new AccountTable(store.db, 'users', { box: recordsKey ? new SecretBox(recordsKey) : null, log });
    if (local.sealClearSecrets() > 0) {
      // The clear copies were overwritten (secure_delete); the log may still hold them.
      store.db.pragma('wal_checkpoint(TRUNCATE)');
    }
    directory = openDirectory(dataDir);
    const sessions = new Sessions(store.db, loadSigningKey(dataDir, log));
    const permissions = new Permissions(store.db);
    permissions.seedDefaults(require('./domains/platform/api.cjs').platformRoleDefaults(store));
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

// The data folder is the program's alone: 0700, and every file in it (the
// databases with their -wal and -shm, the session key, the agent's settings)
// 0600. Re-applied at every start, since a folder or file made by an older
// version, a restore or a hand copy may be wider.
function tightenModes(dataDir) {
  fs.chmodSync(dataDir, 0o700);
  for (const entry of fs.readdirSync(dataDir, { withFileTypes: true })) {
    const full = path.join(dataDir, entry.name);
    if (entry.isFile()) fs.chmodSync(full, 0o600);
    else if (entry.isDirectory()) fs.chmodSync(full, 0o700);
  }
}

// The organisation this computer belongs to (the first one on record).
function organization(store) {
  return store.list('organizations')[0] ?? null;
}

module.exports = { openData, organization, tightenModes };
