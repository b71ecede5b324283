'use strict';
// What the stand-in's benches share: a started stand-in over a large clinic's records, one request
// as the program sends it, timed to the last byte of its reply, and the median of a list of times.

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const STANDIN = path.resolve(__dirname, '..', '..', 'standin');
const { launchAgent, newWrapKey } = require(path.join(STANDIN, 'testkit', 'harness.cjs'));
const { seedDemo } = require(path.join(STANDIN, 'testkit', 'world.cjs'));

// One request as the program sends it; `ms` runs until the reply's last byte, before it is read.
function api(ready, method, urlPath, { body, bearer } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { 'x-desktop-token': ready.desktopToken };
    if (bearer !== undefined) headers.authorization = `Bearer ${bearer}`;
    const payload = body === undefined ? undefined : JSON.stringify(body);
    if (payload !== undefined) {
      headers['content-type'] = 'application/json';
      headers['content-length'] = Buffer.byteLength(payload);
    }
    const t0 = process.hrtime.bigint();
    const req = http.request({ host: '127.0.0.1', port: ready.port, method, path: urlPath, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => {
        const ms = Number(process.hrtime.bigint() - t0) / 1e6;
        const text = Buffer.concat(chunks).toString('utf8');
        let parsed = null;
        try {
          parsed = text ? JSON.parse(text) : null;
        } catch {
          parsed = null; // the CSV export
        }
        resolve({ status: res.statusCode, ms, bytes: Buffer.byteLength(text), body: parsed });
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

function median(list) {
  const s = [...list].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// Runs `body` against a started stand-in: a scratch data folder with the demo organisation (its
// accounts' password `password`), into which `seed(dataDir)` writes the bench's own records (timed,
// and told by `seeded(result)`), then the agent, started offline. `body` gets
// { ready, agent, seeded: seed's result, signIn(name): a demo account's access token }. The records
// are checked against every area's rules when the agent stops, unless `checkRecords` is false.
// With BENCH_KEEP=<folder> the data folder is kept there, to run the client against it.
async function withSeededStandin({ password, seed, seeded, checkRecords = true }, body) {
  const cleanups = [];
  const t = { after: (fn) => cleanups.push(fn) };
  const keep = process.env.BENCH_KEEP;
  const root = keep ? path.resolve(keep) : fs.mkdtempSync(path.join(os.tmpdir(), 'veltora-bench-'));
  fs.mkdirSync(root, { recursive: true });
  const dataDir = path.join(root, 'data');
  try {
    const demo = seedDemo(dataDir, password);
    if (demo.status !== 0) throw new Error(demo.stderr);
    const began = Date.now();
    const result = seed(dataDir);
    process.stdout.write(`${seeded(result)} in ${Date.now() - began} ms\n`);
    const agent = launchAgent(t, root, { VELTORA_STANDIN_ONLINE: '0' }, { checkRecords });
    const ready = await agent.start(newWrapKey());
    const signIn = async (name) => (await api(ready, 'POST', '/api/auth/login',
      { body: { email: `${name}@demo.veltora.test`, password } })).body.accessToken;
    await body({ ready, agent, seeded: result, signIn });
    if (keep) process.stdout.write(`kept ${root}; accounts <role>@demo.veltora.test, password "${password}"\n`);
  } finally {
    while (cleanups.length) await cleanups.pop()();
    if (!keep) fs.rmSync(root, { recursive: true, force: true });
  }
}

// Sends one GET `runs` + 1 times and keeps the times of the last `runs` (the first warms the
// statement cache); answers them with the last reply's status, size and body.
async function timedGets(ready, url, bearer, runs) {
  const times = [];
  let last = null;
  for (let r = 0; r < runs + 1; r++) {
    last = await api(ready, 'GET', url, { bearer });
    if (r > 0) times.push(last.ms);
  }
  return { times, status: last.status, bytes: last.bytes, body: last.body };
}

// "median  12.3 ms  (11.0–14.2)": the median, fastest and slowest of `times`.
const spread = (times) => `median ${median(times).toFixed(1).padStart(7)} ms  (${Math.min(...times).toFixed(1)}–${Math.max(...times).toFixed(1)})`;

// Runs `main`, and ends the process with its error's stack if it fails.
function runBench(main) {
  main().catch((err) => {
    process.stderr.write(`${err.stack}\n`);
    process.exit(1);
  });
}

module.exports = { api, median, withSeededStandin, timedGets, spread, runBench };
