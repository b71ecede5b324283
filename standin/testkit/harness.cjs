'use strict';
// Launches the real agent the way the desktop client does: from an install
// layout of symlinks, `<res>/node/node agent/agent.cjs` with cwd <res> and the
// nine environment variables, speaking JSON lines.

const { execFileSync, spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { checkDataFolder, describeBroken } = require('../backend/rules.cjs');

const STANDIN = path.resolve(__dirname, '..');

// Cleanups run last-in first-out, so agents stop before their folders go.
const cleanups = new WeakMap();
function onCleanup(t, fn) {
  if (!cleanups.has(t)) {
    const stack = [];
    cleanups.set(t, stack);
    t.after(async () => {
      while (stack.length) await stack.pop()();
    });
  }
  cleanups.get(t).push(fn);
}

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-standin-'));
  onCleanup(t, () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function installLayout(root) {
  const res = path.join(root, 'install', 'data', 'resources');
  fs.mkdirSync(path.join(res, 'node'), { recursive: true });
  fs.symlinkSync(process.execPath, path.join(res, 'node', 'node'));
  for (const name of ['agent', 'backend', 'postgres']) fs.symlinkSync(path.join(STANDIN, name), path.join(res, name));
  return res;
}

function agentEnv(root, res, overrides = {}) {
  return {
    PATH: process.env.PATH,
    VELTORA_DATA_DIR: path.join(root, 'data'),
    VELTORA_PG_BIN: path.join(res, 'postgres', 'bin'),
    VELTORA_SERVER_CMD: path.join(res, 'node', 'node'),
    VELTORA_SERVER_ARGS: JSON.stringify([path.join(res, 'backend', 'index.cjs')]),
    VELTORA_SERVER_CWD: res,
    VELTORA_BASELINE_DIR: path.join(res, 'baseline'),
    VELTORA_MIGRATIONS_DIR: path.join(res, 'migrations'),
    VELTORA_INSTALL_DIR: path.join(root, 'install'),
    VELTORA_APP_VERSION: '0.1.0',
    // The suite's note of the routes that answered 2xx (backend/tried-routes.cjs).
    ...(process.env.VELTORA_TRIED_ROUTES ? { VELTORA_TRIED_ROUTES: process.env.VELTORA_TRIED_ROUTES } : {}),
    ...overrides,
  };
}

class Agent {
  constructor(child) {
    this.child = child;
    this.nextId = 1;
    this.pending = new Map();
    this.events = [];
    this.eventWaiters = [];
    this.stderr = '';
    this.stdoutLines = [];
    this.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    child.stderr.on('data', (d) => { this.stderr += d; });
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      this.stdoutLines.push(line);
      const msg = JSON.parse(line); // stdout must carry protocol lines only
      if (msg.event) {
        const i = this.eventWaiters.findIndex((w) => w.name === msg.event);
        if (i >= 0) this.eventWaiters.splice(i, 1)[0].resolve(msg);
        else this.events.push(msg);
      } else {
        this.pending.get(msg.id)?.(msg);
        this.pending.delete(msg.id);
      }
    });
  }

  write(line) {
    this.child.stdin.write(`${line}\n`);
  }

  request(cmd, args = {}) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending.set(id, resolve);
      this.write(JSON.stringify({ id, cmd, ...args }));
    });
  }

  async ok(cmd, args) {
    const reply = await this.request(cmd, args);
    if (!reply.ok) throw new Error(`${cmd} failed: ${reply.code} ${reply.error}`);
    return reply.result;
  }

  event(name, ms = 10_000) {
    const i = this.events.findIndex((e) => e.event === name);
    if (i >= 0) return Promise.resolve(this.events.splice(i, 1)[0]);
    return new Promise((resolve, reject) => {
      const waiter = { name, resolve };
      this.eventWaiters.push(waiter);
      setTimeout(() => {
        const j = this.eventWaiters.indexOf(waiter);
        if (j >= 0) {
          this.eventWaiters.splice(j, 1);
          reject(new Error(`no ${name} event within ${ms} ms`));
        }
      }, ms).unref();
    });
  }

  // Sends start and returns the ready event that must follow the reply.
  async start(wrapKey) {
    await this.ok('start', { wrapKey });
    return this.event('ready');
  }

  // The backend is the agent's only child process.
  backendPids() {
    try {
      return execFileSync('pgrep', ['-P', String(this.child.pid)], { encoding: 'utf8' })
        .trim().split(/\s+/).filter(Boolean).map(Number);
    } catch (err) {
      if (err.status === 1) return []; // pgrep found none
      throw err;
    }
  }
}

// Fails naming each broken rule when the records of `dataDir` break any.
function assertRecordsAgree(dataDir) {
  const broken = checkDataFolder(dataDir);
  if (broken.length) throw new Error(`the records break ${broken.length} rule(s):\n${describeBroken(broken)}`);
}

function newWrapKey() {
  return crypto.randomBytes(32).toString('hex');
}

// Starts an agent on `root` (a temp dir that holds data/ and install/) and
// makes sure it is gone when the test ends; once it is gone, the records it
// leaves must obey every area's rules, or the test fails naming the broken
// ones. A test that damages its records on purpose passes { checkRecords: false }.
function launchAgent(t, root, envOverrides, { checkRecords = true } = {}) {
  const res = fs.existsSync(path.join(root, 'install')) ? path.join(root, 'install', 'data', 'resources') : installLayout(root);
  const child = spawn(path.join(res, 'node', 'node'), ['agent/agent.cjs'], {
    cwd: res,
    env: agentEnv(root, res, envOverrides),
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const agent = new Agent(child);
  onCleanup(t, async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 8000);
      await agent.exited;
      clearTimeout(timer);
    }
    if (checkRecords) assertRecordsAgree(path.join(root, 'data'));
  });
  return agent;
}

// `token` is the desktop token (the ready event's unless given), `bearer` an
// access token for the authorization header, `authorization` a raw header value.
function api(ready, method, urlPath, { body, token = ready.desktopToken, bearer, authorization, rawBody, headers: extra = {} } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { ...extra };
    if (token !== null) headers['x-desktop-token'] = token;
    if (bearer !== undefined) headers.authorization = `Bearer ${bearer}`;
    if (authorization !== undefined) headers.authorization = authorization;
    const payload = rawBody ?? (body === undefined ? undefined : JSON.stringify(body));
    if (payload !== undefined) {
      // A form (multipart) names its own type.
      if (!headers['content-type']) headers['content-type'] = 'application/json';
      // Node sends a DELETE body without chunking: without its length the server reads it as a
      // second request.
      headers['content-length'] = Buffer.byteLength(payload);
    }
    const req = http.request({ host: '127.0.0.1', port: ready.port, method, path: urlPath, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (d) => { chunks.push(d); });
      res.on('end', () => {
        // A file (a report's CSV) comes back as its text, and its bytes as they were sent.
        const bytes = Buffer.concat(chunks);
        const text = bytes.toString('utf8');
        const json = !res.headers['content-type'] || res.headers['content-type'].startsWith('application/json');
        resolve({ status: res.statusCode, headers: res.headers, body: !text ? null : json ? JSON.parse(text) : text, bytes });
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

function portAccepts(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function waitUntil(check, ms = 8000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check()) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return false;
}

module.exports = { STANDIN, tempDir, launchAgent, assertRecordsAgree, newWrapKey, api, portAccepts, processAlive, waitUntil };
