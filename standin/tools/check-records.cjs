#!/usr/bin/env node
'use strict';
// Checks the records of a data folder against every area's rules and prints
// each broken rule with the records that break it.
//
//   node standin/tools/check-records.cjs <data folder>
//
// Exit status: 0 when every rule holds, 1 when any is broken, 2 on a usage
// or read error. Safe on a live folder: it only reads.

const path = require('node:path');
const { checkDataFolder, describeBroken } = require('../backend/rules.cjs');

const dir = process.argv[2];
if (!dir || process.argv.length > 3) {
  process.stderr.write('usage: check-records.cjs <data folder>\n');
  process.exit(2);
}
let broken;
try {
  broken = checkDataFolder(path.resolve(dir));
} catch (err) {
  process.stderr.write(`check-records: ${err.message}\n`);
  process.exit(2);
}
if (broken.length) {
  process.stdout.write(`${broken.length} rule(s) broken\n${describeBroken(broken, 50)}\n`);
  process.exit(1);
}
process.stdout.write('every rule holds\n');
