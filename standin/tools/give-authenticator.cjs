#!/usr/bin/env node
'use strict';
// Gives an online account an authenticator: a new secret in the online directory of a data folder,
// printed once on its own line, so that a test can make the account's 6-digit codes. The online
// review then asks that account for a code after its password.
//
//   node standin/tools/give-authenticator.cjs <data folder> <e-mail>
//
// Exit status: 0 with the secret printed, 1 when no online account has the e-mail, 2 on a usage
// or read error. Safe beside a running backend: the directory is written in one statement.

const path = require('node:path');
const { openDirectory } = require('../backend/accounts.cjs');
const { newSecret } = require('../backend/totp.cjs');

const [dir, email] = process.argv.slice(2);
if (!dir || !email || process.argv.length > 4) {
  process.stderr.write('usage: give-authenticator.cjs <data folder> <e-mail>\n');
  process.exit(2);
}
let directory;
try {
  directory = openDirectory(path.resolve(dir));
} catch (err) {
  process.stderr.write(`give-authenticator: ${err.message}\n`);
  process.exit(2);
}
try {
  const account = directory.accounts.byEmail(email.trim().toLowerCase());
  if (!account) {
    process.stderr.write(`give-authenticator: no online account has the e-mail ${email}\n`);
    process.exit(1);
  }
  const secret = newSecret();
  directory.accounts.save({ ...account, mfaSecret: secret, mfaLastStep: null, updatedAt: new Date().toISOString() });
  process.stdout.write(`${secret}\n`);
} finally {
  directory.db.close();
}
