'use strict';
// The opening every request test takes: an agent on a fresh data folder, signed-in accounts and
// request helpers that send as one of them.
//
//   const { ready, main, as } = await startWorld(t, { roles: ['NURSE'] });
//   const nurse = as('NURSE');               // (method, path, { body, headers, ... })
//   await nurse('GET', '/api/visits');
//
// `as(role)` takes api()'s options; `sending(role)` takes the body alone.

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { STANDIN, tempDir, launchAgent, newWrapKey, api } = require('./harness.cjs');
const { ADMIN, addAccount, setUpAdmin, signIn, siteIds } = require('./accounts.cjs');

const STAFF_PASSWORD = 'staff password 1';

function helpers(ready, bearers) {
  return {
    as: (who) => (method, urlPath, opts) => api(ready, method, urlPath, { bearer: bearers[who], ...opts }),
    sending: (who) => (method, urlPath, body) => api(ready, method, urlPath, { bearer: bearers[who], body }),
  };
}

// The first administrator set up, signed in as ORG_ADMIN, and one account per role in `roles`
// (`<role>@<domain>`, with STAFF_PASSWORD) signed in under its role's name. `main` and `clinic` are
// the two seeded sites.
// `env`: the agent's environment overrides (test-only switches).
async function startWorld(t, { roles = [], domain = 'mbale.example', env } = {}) {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  const agent = launchAgent(t, root, env);
  const ready = await agent.start(newWrapKey());
  await setUpAdmin(ready);
  const [main, clinic] = siteIds(dataDir);
  const bearers = { ORG_ADMIN: (await signIn(ready, ADMIN.email, ADMIN.password)).accessToken };
  for (const role of roles) {
    const email = `${role.toLowerCase()}@${domain}`;
    await addAccount(dataDir, { email, password: STAFF_PASSWORD, role });
    bearers[role] = (await signIn(ready, email, STAFF_PASSWORD)).accessToken;
  }
  return { root, dataDir, agent, ready, main, clinic, bearers, ...helpers(ready, bearers) };
}

// Runs the demo seed on `dataDir` with `password` for every account.
function seedDemo(dataDir, password) {
  return spawnSync(process.execPath, [path.join(STANDIN, 'tools', 'seed-demo.cjs'), dataDir],
    { env: { PATH: process.env.PATH, VELTORA_DEMO_PASSWORD: password }, input: '', encoding: 'utf8' });
}

// The demo organisation, offline unless `online`, with the demo accounts in `who` (the part of the
// e-mail before "@demo.veltora.test") signed in under that name.
async function startDemoWorld(t, { password, who = [], online = false }) {
  const root = tempDir(t);
  const dataDir = path.join(root, 'data');
  const seeded = seedDemo(dataDir, password);
  assert.equal(seeded.status, 0, seeded.stderr);
  const agent = launchAgent(t, root, online ? {} : { VELTORA_STANDIN_ONLINE: '0' });
  const ready = await agent.start(newWrapKey());
  // The accounts with an authenticator (DOCTOR, the super admin) answer with the code of the
  // secret the seed printed for them.
  const secrets = Object.fromEntries([...seeded.stdout.matchAll(/^(\S+) signs in with a code[^\n]*\n {2}([A-Z2-7]{32})$/gm)]
    .map(([, role, secret]) => [role.toLowerCase().replaceAll('_', '.'), secret]));
  const bearers = {};
  for (const name of who) {
    let reply = (await api(ready, 'POST', '/api/auth/login', { body: { email: `${name}@demo.veltora.test`, password } })).body;
    if (reply.mfaRequired && secrets[name]) {
      const { codeAt } = require('../backend/totp.cjs');
      reply = (await api(ready, 'POST', '/api/auth/mfa', { body: { mfaTicket: reply.mfaTicket, code: codeAt(secrets[name], Date.now()) } })).body;
    }
    bearers[name] = reply.accessToken;
  }
  return { root, dataDir, agent, ready, bearers, secrets, ...helpers(ready, bearers) };
}

// Runs `fill(store)` on the running agent's records (the tables allow a second writer), for the
// fixtures no client request may write, e.g. a group account opened with a balance.
function withRecords(dataDir, fill) {
  const { Store } = require('../backend/store.cjs');
  const store = new Store(path.join(dataDir, 'records.sqlite'));
  try {
    return fill(store);
  } finally {
    store.close();
  }
}

// A records store in a scratch folder, closed and removed when the test ends: for the tests of
// one module's reads and writes that need no running agent.
function scratchStore(t) {
  const { Store } = require('../backend/store.cjs');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-store-'));
  const store = new Store(path.join(dir, 'records.sqlite'));
  t.after(() => {
    store.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return store;
}

module.exports = { STAFF_PASSWORD, startWorld, startDemoWorld, seedDemo, withRecords, scratchStore };
