'use strict';
// The outgoing mail server the backend sends e-mails through. One record; the password is kept
// sealed with the records key and never sent back (`passwordSet` says whether one is held). The
// test tries a real login only against a server on this computer (the stand-in reaches no
// other); a login is EHLO, STARTTLS when the server offers it on port 587 (TLS from the start on
// 465), then AUTH PLAIN.

const net = require('node:net');
const tls = require('node:tls');
const { HttpError, readJsonObject } = require('../../http.cjs');
const { text, wholeNumber, checkEmail } = require('../../fields.cjs');
const { now } = require('../../store.cjs');

const SETTINGS = 'smtp-settings';
const SETTINGS_ID = 'outgoing';
const LOCAL_HOSTS = new Set(['localhost', '127.0.0.1', '::1']);
const TEST_LIMIT_MS = 10_000;

const settingsOf = (store) => store.get(SETTINGS, '', SETTINGS_ID);

// Whether e-mail can be sent: settings saved here, or a relay the stand-in was started with.
function configured(store) {
  const s = settingsOf(store);
  return Boolean(s && s.host) || Boolean((process.env.STANDIN_MAIL_RELAY ?? '').trim());
}

function reply(store) {
  const s = settingsOf(store);
  if (!s || !s.host) return { configured: false, passwordSet: Boolean(s?.password) };
  return { configured: true, passwordSet: Boolean(s.password), host: s.host, port: s.port, username: s.username, fromEmail: s.fromEmail, fromName: s.fromName };
}

function getSettings(ctx) {
  return { status: 200, body: reply(ctx.app.store) };
}

// PUT /api/desktop/smtp {host, port, username, password?, fromEmail, fromName}
async function saveSettings(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store, local } = ctx.app;
  const host = text(body, 'host', 'The mail server', { required: true, max: 253 });
  if (/\s/.test(host)) throw new HttpError(400, 'BAD_FIELD', 'The mail server must be a host name without blanks.', { field: 'host' });
  const port = wholeNumber(body, 'port', 'The port', { min: 1, max: 65535 });
  const username = text(body, 'username', 'The user name', { max: 254, fallback: '' });
  const fromEmail = text(body, 'fromEmail', 'The sender address', { required: true, max: 254 });
  try {
    checkEmail(fromEmail);
  } catch {
    throw new HttpError(400, 'BAD_EMAIL', 'The sender address is not valid.', { field: 'fromEmail' });
  }
  const fromName = text(body, 'fromName', 'The sender name', { max: 200, fallback: '' });
  let password = null;
  if (body.password !== undefined && body.password !== null && body.password !== '') {
    if (typeof body.password !== 'string') throw new HttpError(400, 'BAD_FIELD', 'The password must be text.', { field: 'password' });
    if (body.password.length > 500) throw new HttpError(400, 'BAD_FIELD', 'The password is longer than 500 characters.', { field: 'password' });
    password = body.password;
  }
  if (!local.box) throw new HttpError(503, 'NO_RECORDS_KEY', 'The backend was started without the key that seals secrets.');
  const at = now();
  const old = settingsOf(store);
  const record = {
    id: SETTINGS_ID, host, port, username, fromEmail, fromName,
    // Sealed to this record, so a copy elsewhere does not open; blank keeps the one held.
    password: password !== null ? local.box.seal(password, SETTINGS_ID) : old?.password ?? null,
    savedBy: ctx.session.user?.fullName ?? null, createdAt: old?.createdAt ?? at, updatedAt: at,
  };
  if (old) store.update(SETTINGS, '', record); else store.insert(SETTINGS, '', record);
  return { status: 200, body: reply(store) };
}

// One line-oriented SMTP conversation on `socket`: `expect(code)` reads a whole reply.
function conversation(socket) {
  let buffer = '';
  let waiter = null;
  const replies = [];
  const take = () => {
    const lines = buffer.split('\r\n');
    for (let i = 0; i < lines.length - 1; i += 1) {
      if (/^\d{3} /.test(lines[i]) || /^\d{3}$/.test(lines[i])) {
        replies.push({ code: Number(lines[i].slice(0, 3)), lines: lines.slice(0, i + 1) });
        buffer = lines.slice(i + 1).join('\r\n');
        return take();
      }
    }
    if (waiter && replies.length) {
      const w = waiter;
      waiter = null;
      w.resolve(replies.shift());
    }
    return undefined;
  };
  const onData = (d) => { buffer += d.toString('utf8'); take(); };
  const onEnd = () => { if (waiter) waiter.reject(new Error('the server closed the connection')); };
  socket.on('data', onData);
  socket.on('end', onEnd);
  socket.on('error', (err) => { if (waiter) waiter.reject(err); });
  return {
    read: () => new Promise((resolve, reject) => {
      if (replies.length) resolve(replies.shift());
      else waiter = { resolve, reject };
    }),
    send: (line) => socket.write(`${line}\r\n`),
    detach: () => { socket.off('data', onData); socket.off('end', onEnd); },
  };
}

const textOf = (r) => r.lines.map((l) => l.slice(4)).join(' ').trim();

async function login({ host, port, username, password }) {
  const secure = port === 465;
  let socket = await new Promise((resolve, reject) => {
    const s = secure ? tls.connect({ host, port, servername: host }) : net.connect({ host, port });
    s.once(secure ? 'secureConnect' : 'connect', () => resolve(s));
    s.once('error', reject);
    // A server that stops answering is let go with the test's limit.
    s.setTimeout(TEST_LIMIT_MS, () => s.destroy(new Error('the mail server did not answer in time')));
  });
  try {
    let talk = conversation(socket);
    const greeting = await talk.read();
    if (greeting.code !== 220) return { ok: false, error: textOf(greeting) || `greeting ${greeting.code}` };
    talk.send('EHLO veltora-desktop');
    let hello = await talk.read();
    if (hello.code !== 250) return { ok: false, error: textOf(hello) };
    if (!secure && hello.lines.some((l) => /STARTTLS/i.test(l))) {
      talk.send('STARTTLS');
      const go = await talk.read();
      if (go.code !== 220) return { ok: false, error: textOf(go) };
      talk.detach();
      socket = await new Promise((resolve, reject) => {
        const s = tls.connect({ socket, servername: host });
        s.once('secureConnect', () => resolve(s));
        s.once('error', reject);
      });
      talk = conversation(socket);
      talk.send('EHLO veltora-desktop');
      hello = await talk.read();
      if (hello.code !== 250) return { ok: false, error: textOf(hello) };
    }
    if (username) {
      talk.send(`AUTH PLAIN ${Buffer.from(`\u0000${username}\u0000${password ?? ''}`, 'utf8').toString('base64')}`);
      const auth = await talk.read();
      if (auth.code !== 235) return { ok: false, error: textOf(auth) || `login refused (${auth.code})` };
    }
    talk.send('QUIT');
    return { ok: true };
  } finally {
    socket.destroy();
  }
}

// POST /api/desktop/smtp/test: tries the saved settings, not what a page may show.
async function testSettings(ctx) {
  const { app } = ctx;
  const s = settingsOf(app.store);
  if (!s || !s.host) throw new HttpError(409, 'NOT_CONFIGURED', 'Save the mail server settings first.');
  if (!app.online) throw new HttpError(503, 'NEEDS_INTERNET', 'Testing the mail server needs the internet.');
  if (!LOCAL_HOSTS.has(s.host.toLowerCase())) {
    return { status: 200, body: { ok: false, error: `the stand-in reaches no outside mail server, so ${s.host} was not tried` } };
  }
  const password = s.password ? app.local.box?.open(s.password, SETTINGS_ID) ?? null : null;
  let timer;
  try {
    const result = await Promise.race([
      login({ host: s.host, port: s.port, username: s.username, password }),
      new Promise((resolve) => { timer = setTimeout(() => resolve({ ok: false, error: 'the mail server did not answer in time' }), TEST_LIMIT_MS); }),
    ]);
    return { status: 200, body: result.ok ? { ok: true } : { ok: false, error: result.error } };
  } catch (err) {
    return { status: 200, body: { ok: false, error: err.code === 'ECONNREFUSED' ? 'nothing answers on that port' : err.message } };
  } finally {
    clearTimeout(timer);
  }
}

module.exports = { configured, getSettings, saveSettings, testSettings, SETTINGS };
