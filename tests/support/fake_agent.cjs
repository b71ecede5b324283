// A stand-in agent whose behaviour each test chooses with FAKE_AGENT_MODE (comma-separated):
//   ready            answer `start` and announce ready with FAKE_AGENT_PORT / FAKE_AGENT_TOKEN
//   start-fails      answer `start` with ok false and an error
//   never-ready      answer `start` but never announce ready
//   exit-on-start    exit (code 3) when `start` arrives, before any reply
//   exit-at-once     exit (code 4) right after starting
//   ignore-stdin     keep running after stdin closes and ignore SIGTERM (only a kill ends it)
//   silent-shutdown  never answer `shutdown`
//   awkward          write replies split across writes, several lines in one write, garbage,
//                    invalid UTF-8 and stderr noise
//   silent-start     never answer `start`
//   exit-after-ready exit (code 5) FAKE_AGENT_EXIT_MS (default 100) ms after announcing ready
//   ready-again      announce ready a second time, FAKE_AGENT_AGAIN_MS (default 200) ms after the
//                    first, with FAKE_AGENT_PORT2 and the token "fake-token-2"
//   control-bytes    write lines holding NUL, ESC, BEL, DEL and C1 characters to stderr and stdout
//                    as soon as it starts
//   no-clinic-ready  answer `selectClinic` but never announce the restarted service (by default
//                    ready follows the reply, as the real agent restarts the service for the clinic)
// Every command other than start/shutdown is echoed back as {"echo": <request>}, except
// "fail" (ok false with error "It broke."), "fail-bare" (ok false, no error),
// "emit" (sends the event named by the request's `name`, then replies), "say" (writes the
// request's `text` as one line of output, then replies) and "self" (replies with its pid, working
// directory and VELTORA_* environment, so tests can see how it was started).
// FAKE_AGENT_REPLIES, a JSON object command -> result, answers those commands with that result
// (ok true) in place of the echo ({"$replies": [...]} answers each in turn, the last one repeating); FAKE_AGENT_FAILS, a JSON object command -> error text, answers
// them with ok false and that error. FAKE_AGENT_SILENT, a comma-separated list of commands, never
// answers those (the agent stays up).
'use strict';
const modes = new Set((process.env.FAKE_AGENT_MODE || 'ready').split(','));
const fs = require('fs');
const record = process.env.FAKE_AGENT_RECORD; // file to append received lines to
const scripted = JSON.parse(process.env.FAKE_AGENT_REPLIES || '{}');
const failing = JSON.parse(process.env.FAKE_AGENT_FAILS || '{}');
const own = (table, cmd) => Object.prototype.hasOwnProperty.call(table, cmd);
const silent = new Set((process.env.FAKE_AGENT_SILENT || '').split(',').filter(Boolean));

function out(text) { process.stdout.write(text); }
// Awkward messages go out one after another, so that the pieces of one never land inside another.
let writes = Promise.resolve();
function send(obj) {
  const line = Buffer.from(JSON.stringify(obj) + '\n');
  if (!modes.has('awkward')) return out(line);
  writes = writes.then(async () => {
    // A byte split, which can fall inside a multi-byte character.
    const mid = Math.floor(line.length / 2);
    out('not json at all\n');
    out(Buffer.from([0xff, 0xfe, 0x0a]));
    process.stderr.write('noise on stderr\n');
    out(line.subarray(0, mid));
    await new Promise((resolve) => setTimeout(resolve, 20));
    out(Buffer.concat([line.subarray(mid), Buffer.from('{"event":"tick"}\n')]));
  });
}
// Exits once everything already sent has been written.
function exitSoon(code) { writes.then(() => setTimeout(() => process.exit(code), 10)); }

if (modes.has('exit-at-once')) process.exit(4);
if (modes.has('control-bytes')) {
  process.stderr.write('bell\x07 nul\x00 esc\x1b[31mred\x1b[0m del\x7f c1\u0085\u009b end\n');
  out(Buffer.from('not a message \x1b]0;title\x07\n'));
}
if (modes.has('ignore-stdin')) process.on('SIGTERM', () => {});

let buffer = '';
process.stdin.on('data', (chunk) => {
  buffer += chunk.toString('utf8');
  let nl;
  while ((nl = buffer.indexOf('\n')) >= 0) {
    const line = buffer.slice(0, nl);
    buffer = buffer.slice(nl + 1);
    if (record) fs.appendFileSync(record, line + '\n');
    let req;
    try { req = JSON.parse(line); } catch { continue; }
    handle(req);
  }
});
process.stdin.on('end', () => {
  if (modes.has('ignore-stdin')) { setInterval(() => {}, 1000); return; }
  process.exit(0);
});

function handle(req) {
  const id = req.id;
  if (silent.has(req.cmd)) return;
  switch (req.cmd) {
    case 'start':
      if (modes.has('exit-on-start')) process.exit(3);
      if (modes.has('start-fails')) return send({ id, ok: false, code: 'BACKEND_FAILED', error: 'The records service could not start.' });
      if (modes.has('silent-start')) return;
      send({ id, ok: true, result: {} });
      if (modes.has('ready')) {
        setTimeout(() => {
          send({ event: 'ready', port: Number(process.env.FAKE_AGENT_PORT || 1), desktopToken: process.env.FAKE_AGENT_TOKEN || 'fake-token' });
          if (modes.has('exit-after-ready')) setTimeout(() => process.exit(5), Number(process.env.FAKE_AGENT_EXIT_MS || 100));
          if (modes.has('ready-again')) {
            setTimeout(() => send({ event: 'ready', port: Number(process.env.FAKE_AGENT_PORT2 || 1), desktopToken: 'fake-token-2' }),
              Number(process.env.FAKE_AGENT_AGAIN_MS || 200));
          }
        }, 10);
      }
      return;
    case 'shutdown':
      if (modes.has('silent-shutdown')) return;
      send({ id, ok: true, result: {} });
      if (!modes.has('ignore-stdin')) exitSoon(0);
      return;
    case 'fail':
      return send({ id, ok: false, code: 'BROKEN', error: 'It broke.' });
    case 'fail-bare':
      return send({ id, ok: false });
    case 'emit':
      send({ event: req.name, detail: req.detail ?? null });
      return send({ id, ok: true });
    case 'say':
      out(String(req.text) + '\n');
      return send({ id, ok: true });
    case 'self': {
      const env = Object.fromEntries(Object.entries(process.env).filter(([k]) => k.startsWith('VELTORA_')));
      return send({ id, ok: true, result: { pid: process.pid, cwd: process.cwd(), env } });
    }
    case 'selectClinic':
      if (own(failing, req.cmd)) return send({ id, ok: false, code: 'SCRIPTED', error: String(failing[req.cmd]) });
      send({ id, ok: true, result: own(scripted, req.cmd) ? scripted[req.cmd] : { echo: req } });
      if (!modes.has('no-clinic-ready')) {
        setTimeout(() => send({ event: 'ready', port: Number(process.env.FAKE_AGENT_PORT || 1), desktopToken: process.env.FAKE_AGENT_TOKEN || 'fake-token' }), 10);
      }
      return;
    default:
      if (own(failing, req.cmd)) return send({ id, ok: false, code: 'SCRIPTED', error: String(failing[req.cmd]) });
      if (own(scripted, req.cmd)) return send({ id, ok: true, result: nextReply(req.cmd) });
      return send({ id, ok: true, result: { echo: req } });
  }
}

// A scripted reply of the form {"$replies": [a, b, …]} answers a, then b, …, the last one again
// from then on: a download's progress read by one status request after another.
const answered = {};
function nextReply(cmd) {
  const reply = scripted[cmd];
  if (!reply || typeof reply !== 'object' || !Array.isArray(reply.$replies) || reply.$replies.length === 0) return reply;
  const n = answered[cmd] = (answered[cmd] ?? -1) + 1;
  return reply.$replies[Math.min(n, reply.$replies.length - 1)];
}
