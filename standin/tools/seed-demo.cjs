#!/usr/bin/env node
'use strict';
// Fills a data folder with a demo organisation for trying the client:
//
//   node tools/seed-demo.cjs <data dir>
//
// One account per built-in role, <role in lower case, "_" -> ".">@demo.veltora.test,
// all with one password: VELTORA_DEMO_PASSWORD, or asked for on the terminal.
// Every account counts as signed in online before, so offline sign-in works at
// once. DOCTOR and PLATFORM_SUPER_ADMIN have multi-factor sign-in (each secret is printed when
// it is first made, the super admin's with its step-up recovery codes), RECEPTION must change its password, CASHIER and ACCOUNTANT may
// work at both sites. Running it again sets the password anew and keeps the rest. More
// nurses (MORE_ACCOUNTS) give a shift handover someone to hand to, the rosters a night
// nurse and a nurse at the second site, and the supervisor check a supervisor by privilege.
// Then each area with demo data (backend/domains/<area>/demo.cjs) adds its
// own, in the same transaction.

const fs = require('node:fs');
const { openData } = require('../backend/data.cjs');
const { newId } = require('../backend/store.cjs');
const { BUILT_IN_ROLES } = require('../backend/permissions.cjs');
const { demoSeeders } = require('../backend/domains/index.cjs');
const { hashPassword, passwordLength } = require('../backend/passwords.cjs');
const { newSecret } = require('../backend/totp.cjs');
const { makeRecoveryCodes } = require('../backend/domains/signin/api.cjs');

const DOMAIN = 'demo.veltora.test';
// Accounts beyond the one per role: [email name, full name, role, {site: 'other' to work at the
// second site, supervisor: true for the supervisor privilege}].
const MORE_ACCOUNTS = [
  ['ward.nurse', 'Demo Ward Nurse', 'NURSE'],
  ['night.nurse', 'Demo Night Nurse', 'NURSE'],
  ['senior.nurse', 'Demo Senior Nurse', 'NURSE', { supervisor: true }],
  ['clinic.nurse', 'Demo Clinic Nurse', 'NURSE', { site: 'other' }],
  ['network.practitioner', 'Demo Network Practitioner', 'NETWORK_PRACTITIONER'],
];
// Signs in with an authenticator and holds recovery codes for the console's step-up.
const STEP_UP_ROLE = 'PLATFORM_SUPER_ADMIN';
const ORGANIZATION = 'Demo Health Group';

function say(line = '') {
  process.stdout.write(`${line}\n`);
}

function stop(message) {
  process.stderr.write(`seed-demo: ${message}\n`);
  process.exit(2);
}

const emailFor = (role) => `${role.toLowerCase().replaceAll('_', '.')}@${DOMAIN}`;
const labelFor = (role) => role.toLowerCase().split('_').map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w)).join(' ');

// Reads a line from the terminal without showing it.
function askHidden(question) {
  return new Promise((resolve, reject) => {
    const input = process.stdin;
    let value = '';
    const finish = () => {
      input.off('data', onData);
      input.setRawMode(false);
      input.pause();
      process.stderr.write('\n');
    };
    const onData = (chunk) => {
      for (const ch of chunk) {
        if (ch === '\r' || ch === '\n') {
          finish();
          resolve(value);
          return;
        }
        if (ch === '\u0003' || ch === '\u0004') {
          finish();
          reject(new Error('cancelled'));
          return;
        }
        if (ch === '\u007f' || ch === '\b') value = [...value].slice(0, -1).join('');
        else value += ch;
      }
    };
    process.stderr.write(question);
    input.setEncoding('utf8');
    input.setRawMode(true);
    input.resume();
    input.on('data', onData);
  });
}

async function demoPassword() {
  const fromEnv = process.env.VELTORA_DEMO_PASSWORD;
  if (fromEnv !== undefined && fromEnv !== '') return fromEnv;
  if (!process.stdin.isTTY) stop('set VELTORA_DEMO_PASSWORD or run this in a terminal to be asked for the password.');
  const first = await askHidden('Password for the demo accounts (at least 10 characters): ');
  if (passwordLength(first) >= 10 && (await askHidden('The same password again: ')) !== first) {
    stop('the two passwords differ; nothing was changed.');
  }
  return first;
}

async function main() {
  const dataDir = process.argv[2];
  if (!dataDir || process.argv.length > 3) stop('usage: node tools/seed-demo.cjs <data dir>');
  const password = await demoPassword().catch(() => stop('cancelled; nothing was changed.'));
  if (passwordLength(password) < 10) stop('the password needs at least 10 characters; nothing was changed.');

  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const data = openData(dataDir, (line) => process.stderr.write(`seed-demo: ${line}\n`));
  try {
    const { store, local, directory } = data;
    const sites = store.list('sites');
    const main = sites.find((s) => s.type === 'MAIN') ?? sites[0];
    const other = sites.find((s) => s !== main);
    const hashes = await Promise.all([...BUILT_IN_ROLES, ...MORE_ACCOUNTS].map(() => hashPassword(password)));
    const at = new Date().toISOString();
    let newDoctorSecret = null;
    let newSuperSecret = null;
    let recoveryCodes = null;
    const accounts = {};
    const areaLines = [];

    store.transaction(() => {
      // A real organisation keeps its name; only a fresh folder becomes the demo one.
      const org = store.list('organizations')[0];
      if (local.count() === 0 && org) store.update('organizations', '', { ...org, name: ORGANIZATION, updatedAt: at });

      BUILT_IN_ROLES.forEach((role, i) => {
        const email = emailFor(role);
        const before = directory.byEmail(email) ?? local.byEmail(email);
        let mfaSecret = null;
        if (role === 'DOCTOR') {
          mfaSecret = before?.mfaSecret ?? newSecret();
          if (!before?.mfaSecret) newDoctorSecret = mfaSecret;
        }
        if (role === STEP_UP_ROLE) {
          mfaSecret = before?.mfaSecret ?? newSecret();
          if (!before?.mfaSecret) newSuperSecret = mfaSecret;
        }
        const account = {
          id: before?.id ?? newId(),
          email,
          fullName: `Demo ${labelFor(role)}`,
          role,
          siteIds: (role === 'CASHIER' || role === 'ACCOUNTANT') && other ? [main.id, other.id] : [main.id],
          passwordHash: hashes[i],
          mustChangePassword: role === 'RECEPTION',
          mfaSecret,
          mfaLastStep: before?.mfaLastStep ?? null,
          failedAttempts: 0,
          lockedUntil: null,
          isActive: true,
          createdAt: before?.createdAt ?? at,
          updatedAt: at,
        };
        directory.saveReplacingEmail({ ...account, lastOnlineSignInAt: null });
        local.saveReplacingEmail({ ...account, lastOnlineSignInAt: at });
        accounts[role] = { id: account.id, email, fullName: account.fullName, role, siteIds: account.siteIds };
      });
      // Made a second after the role's own account, so lists by age keep that one first.
      const later = new Date(Date.parse(at) + 1000).toISOString();
      // The accounts beyond the one per role, by their e-mail name, for the areas' demos.
      const moreAccounts = {};
      MORE_ACCOUNTS.forEach(([name, fullName, role, { site = 'main', supervisor = false } = {}], i) => {
        const email = `${name}@${DOMAIN}`;
        const before = directory.byEmail(email) ?? local.byEmail(email);
        const account = {
          id: before?.id ?? newId(), email, fullName, role, siteIds: [(site === 'other' && other ? other : main).id],
          passwordHash: hashes[BUILT_IN_ROLES.length + i], mustChangePassword: false, mfaSecret: null, mfaLastStep: null,
          failedAttempts: 0, lockedUntil: null, isActive: true, isSupervisor: supervisor, specialization: before?.specialization ?? null,
          createdAt: before?.createdAt ?? later, updatedAt: at,
        };
        directory.saveReplacingEmail({ ...account, lastOnlineSignInAt: null });
        local.saveReplacingEmail({ ...account, lastOnlineSignInAt: at });
        moreAccounts[name] = { id: account.id, email, fullName, role, siteIds: account.siteIds };
      });

      if (newSuperSecret) recoveryCodes = makeRecoveryCodes(store, accounts[STEP_UP_ROLE].id);
      for (const { seedDemo } of demoSeeders()) {
        areaLines.push(...(seedDemo({ store, at, sites: { main, other: other ?? null }, accounts, moreAccounts }) ?? []));
      }
    });

    say(`${BUILT_IN_ROLES.length + MORE_ACCOUNTS.length} demo accounts are ready in ${dataDir}, all with the password you gave:`);
    for (const role of BUILT_IN_ROLES) say(`  ${emailFor(role)}`);
    for (const [name, , role, { site = 'main', supervisor = false } = {}] of MORE_ACCOUNTS) {
      const notes = [`another ${role.toLowerCase()}`, site === 'other' && other ? 'at the second site' : null, supervisor ? 'a supervisor' : null];
      say(`  ${name}@${DOMAIN} (${notes.filter(Boolean).join(', ')})`);
    }
    say(`RECEPTION must choose a new password at its first sign-in; CASHIER and ACCOUNTANT may work at ${other ? 'both sites' : 'the main site'}.`);
    if (newDoctorSecret) {
      say('');
      say('DOCTOR signs in with a code from an authenticator app. Its secret, shown only this once:');
      say(`  ${newDoctorSecret}`);
      say(`  otpauth://totp/Veltora:${encodeURIComponent(emailFor('DOCTOR'))}?secret=${newDoctorSecret}&issuer=Veltora`);
    } else {
      say('DOCTOR keeps the authenticator secret it was given when it was first made.');
    }
    if (newSuperSecret) {
      say('');
      say(`${STEP_UP_ROLE} signs in with a code from an authenticator app. Its secret, shown only this once:`);
      say(`  ${newSuperSecret}`);
      say(`  otpauth://totp/Veltora:${encodeURIComponent(emailFor(STEP_UP_ROLE))}?secret=${newSuperSecret}&issuer=Veltora`);
      say(`${STEP_UP_ROLE}'s recovery codes for the step-up, each good once, shown only this once:`);
      say(`  ${recoveryCodes.join(' ')}`);
    } else {
      say(`${STEP_UP_ROLE} keeps the authenticator secret and recovery codes it was given when it was first made.`);
    }
    if (areaLines.length) say('');
    for (const line of areaLines) say(line);
  } finally {
    data.close();
  }
}

main().catch((err) => stop(err.message));
