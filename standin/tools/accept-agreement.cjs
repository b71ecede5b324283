#!/usr/bin/env node
'use strict';
// Plays the partner of a provider agreement: a sent agreement of a data folder is marked viewed
// and accepted by a named person from a network address, with the SHA-256 digest of its main
// document as the document accepted, so that "Activate" can be reached by hand.
//
//   node standin/tools/accept-agreement.cjs <data folder> <agreement id or reference> [--name <name>] [--ip <address>]
//
// Exit status: 0 with the agreement's reference and digest printed, 1 when no agreement matches or
// it is not waiting for the partner, 2 on a usage or read error. Safe beside a running backend:
// the agreement is written in one transaction.

const fs = require('node:fs');
const path = require('node:path');
const { Store } = require('../backend/store.cjs');
const { acceptAsPartner } = require('../backend/domains/network/agreements.cjs');

const args = process.argv.slice(2);
const positional = [];
const options = { name: 'Partner representative', ip: '127.0.0.1' };
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--name' || args[i] === '--ip') options[args[i].slice(2)] = args[++i];
  else positional.push(args[i]);
}
const usage = () => {
  process.stderr.write('usage: accept-agreement.cjs <data folder> <agreement id or reference> [--name <name>] [--ip <address>]\n');
  process.exit(2);
};
if (positional.length !== 2 || !options.name || !options.ip) usage();
const file = path.join(path.resolve(positional[0]), 'records.sqlite');
if (!fs.existsSync(file)) {
  process.stderr.write(`accept-agreement: no records in ${positional[0]}\n`);
  process.exit(2);
}
const store = new Store(file);
try {
  const wanted = positional[1].trim();
  const found = store.get('network-agreements', '', wanted)
    ?? store.listAll('network-agreements').find((a) => String(a.agreementReference ?? '').toLowerCase() === wanted.toLowerCase());
  if (!found) {
    process.stderr.write(`accept-agreement: no agreement ${wanted}\n`);
    process.exit(1);
  }
  let accepted;
  try {
    store.transaction(() => { accepted = acceptAsPartner(store, found.id, options); });
  } catch (err) {
    process.stderr.write(`accept-agreement: ${err.message}\n`);
    process.exit(1);
  }
  process.stdout.write(`${accepted.agreementReference} accepted by ${accepted.acceptedByName}; document ${accepted.acceptedDocumentSha256}\n`);
} finally {
  store.close();
}
