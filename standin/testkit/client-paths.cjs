'use strict';
// Reads the desktop client's C++ sources for the requests they can send: every
// string literal that starts with "/api/", with the method taken from the
// call that sends it. It understands the shapes the client writes:
//
//   api->sendJson("GET", "/api/sites/" + segment(siteId) + "/settings", true)
//   kit->call(QStringLiteral("POST"), ApiPath("/api/patients/{}/visits", id), query, body)
//   api->getList(QStringLiteral("/api/patients?status=") + status)
//   const QString path = QStringLiteral("/api/x?q=") + text;  ...  call("GET", path)
//   call(editing ? "PATCH" : "POST", ...)        (both methods)
//
// A path becomes a template: each piece that is not a literal, and each {} of
// ApiPath, is one parameter; the query and fragment are dropped. A literal it
// cannot place (not in a sending call, or with a method it cannot read) is
// reported as unplaced, for the caller to judge.

const fs = require('node:fs');
const path = require('node:path');

// Functions that send a request, by their last name: where the method and path are.
const SENDERS = {
  sendJson: { methodArg: 0, pathArg: 1 },
  call: { methodArg: 0, pathArg: 1 },
  getList: { method: 'GET', pathArg: 0 },
  postJson: { method: 'POST', pathArg: 0 },
  patchJson: { method: 'PATCH', pathArg: 0 },
  deleteJson: { method: 'DELETE', pathArg: 0 },
  sendBytes: { method: 'GET', pathArg: 0 },
  sendRaw: { method: 'POST', pathArg: 0 },
  downloadServerFile: { method: 'GET', pathArg: 0 },
  multipart: { method: 'POST', pathArg: 0 },
  openDoc: { method: 'GET', pathArg: 0 },
  siteList: { method: 'GET', pathArg: 3 },
  // The theatre area's writes that show their own note or message.
  safetyAct: { methodArg: 0, pathArg: 1 },
  sendChange: { methodArg: 0, pathArg: 1 },
  // The specialty tabs' reads of their record, and their writes that read the tab again.
  readRecord: { method: 'GET', pathArg: 0 },
  // The decision-support pages' list read back after a write whose answer did not arrive.
  readBack: { method: 'GET', pathArg: 3 },
  postAndLoad: { method: 'POST', pathArg: 0 },
  // The compliance editor's sections: one POST, then the editor loaded again.
  sendThenReload: { method: 'POST', pathArg: 2 },
  // The platform console's section table: each tab's path is read (GET) when the tab is shown.
  tab: { method: 'GET', pathArg: 1 },
  // The specialty page's requests (method first); the home-visit page's take the path first and
  // are GETs unless a method follows.
  _call: { methodArg: 0, pathArg: 1, inFile: {
    'home_visits_screen.cpp': { pathArg: 0, methodArg: 1, defaultMethod: 'GET' },
    'home_visit_detail.cpp': { pathArg: 0, methodArg: 1, defaultMethod: 'GET' },
    'home_visit_settings.cpp': { pathArg: 0, methodArg: 1, defaultMethod: 'GET' },
  } },
  // The inpatient area's list reads at the handover's start and the pre-authorisation actions.
  readList: { method: 'GET', pathArg: 0 },
  _preAct: { methodArg: 1, pathArg: 2 },
  // The scheme tabs' writes (method, then path, after the kit).
  sendWrite: { methodArg: 1, pathArg: 2 },
  // The organisation set-up screens' writes take a collection: a record is created there (POST)
  // or, given an id (not std::nullopt), updated at collection/<id> (PATCH); it is deleted at
  // collection/<id>.
  saveRecord: {
    pathArg: 1,
    requests: (template, argText) => [{ method: 'POST', template },
      ...(argText(2) === 'std::nullopt' ? [] : [{ method: 'PATCH', template: `${template}/{}` }])],
  },
  removeRecord: { pathArg: 2, requests: (template) => [{ method: 'DELETE', template: `${template}/{}` }] },
  // The network command centre's per-path loader: a GET of the path, shown through a builder.
  _ld: { method: 'GET', pathArg: 0 },
  // Its request of an address without drawing it (the filter choices), its exception actions, and
  // the contract steps, each sent to the address it is given.
  _ask: { method: 'GET', pathArg: 0 },
  exceptionAction: { method: 'POST', pathArg: 0 },
  _post: { method: 'POST', pathArg: 0 },
  // The workflow builder's stage and transition writes, which reload the workflows after.
  sendAndReload: { methodArg: 0, pathArg: 1 },
  // The staff calls' signalling writes, whose failures the call itself reports (method, then path,
  // after the API); the chat panel's read of one conversation; the telemedicine screen's reads of
  // a record that may be absent (also read back after a write's unclear answer).
  sendQuietly: { methodArg: 1, pathArg: 2 },
  _loadConversation: { method: 'GET', pathArg: 2 },
  _try: { method: 'GET', pathArg: 0 },
  _find: { method: 'GET', pathArg: 0 },
  // The practitioner's online page opening a document it fetches from the address it is given.
  _open: { method: 'GET', pathArg: 0 },
  // The console operations' read of a list after a write whose answer did not arrive, and the
  // cache page's operations (a POST of the path each button gives).
  readListBack: { method: 'GET', pathArg: 1 },
  _act: { method: 'POST', pathArg: 1 },
  // The network bookings page's read of a booking or its participation after a write whose answer
  // did not arrive.
  bookingReadBack: { method: 'GET', pathArg: 1 },
};
// Calls a path passes through unchanged as far as its route goes.
const WRAPPERS = new Set(['QStringLiteral', 'QLatin1String', 'QLatin1StringView', 'QString', 'QStringView', 'ApiPath', 'q']);
const isSender = (call) => Object.hasOwn(SENDERS, call.name);
const METHODS = new Set(['GET', 'POST', 'PUT', 'PATCH', 'DELETE']);
const OPEN = '([{';
const CLOSE = ')]}';

// The source with comments blanked out (same length, so positions hold) and
// the string literals found on the way: [{start, end, value}].
function scan(text) {
  const out = text.split('');
  const literals = [];
  let i = 0;
  const blank = (from, to) => {
    for (let k = from; k < to; k++) if (out[k] !== '\n') out[k] = ' ';
  };
  while (i < text.length) {
    const c = text[i];
    if (c === '/' && text[i + 1] === '/') {
      const end = text.indexOf('\n', i);
      const stop = end === -1 ? text.length : end;
      blank(i, stop);
      i = stop;
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      const stop = end === -1 ? text.length : end + 2;
      blank(i, stop);
      i = stop;
    } else if (c === 'R' && text[i + 1] === '"' && !/[A-Za-z0-9_]/.test(text[i - 1] ?? '')) {
      const open = text.indexOf('(', i + 2);
      const delim = text.slice(i + 2, open);
      const close = text.indexOf(`)${delim}"`, open);
      const stop = close + delim.length + 2;
      literals.push({ start: i, end: stop, value: text.slice(open + 1, close) });
      i = stop;
    } else if (c === '"') {
      let k = i + 1;
      let value = '';
      while (k < text.length && text[k] !== '"') {
        if (text[k] === '\\') {
          value += unescape(text[k + 1]);
          k += 2;
        } else {
          value += text[k++];
        }
      }
      literals.push({ start: i, end: k + 1, value });
      i = k + 1;
    } else if (c === "'" && !/[0-9A-Fa-f]/.test(text[i - 1] ?? '')) { // not a digit separator (1'000)
      let k = i + 1;
      while (k < text.length && text[k] !== "'") k += text[k] === '\\' ? 2 : 1;
      i = k + 1;
    } else {
      i++;
    }
  }
  return { code: out.join(''), literals };
}

function unescape(ch) {
  return { n: '\n', t: '\t', r: '\r', 0: '\0' }[ch] ?? ch;
}

// The innermost call around `pos` within its statement: {name, nameStart, open, close}, or null.
function enclosingCall(code, pos) {
  let depth = 0;
  for (let i = pos - 1; i >= 0; i--) {
    const c = code[i];
    if (CLOSE.includes(c)) depth++;
    else if (OPEN.includes(c)) {
      if (depth > 0) {
        depth--;
        continue;
      }
      if (c !== '(') return null; // a brace or bracket: the start of a block or list
      const m = /([A-Za-z_][A-Za-z0-9_]*(?:\s*(?:::|->|\.)\s*[A-Za-z_][A-Za-z0-9_]*)*)\s*$/.exec(code.slice(Math.max(0, i - 200), i));
      if (!m) return { name: '', nameStart: i, open: i, close: matching(code, i) };
      const full = m[1];
      return { name: full.split(/::|->|\./).pop().trim(), nameStart: i - m[0].length, open: i, close: matching(code, i) };
    } else if (c === ';' && depth === 0) return null;
  }
  return null;
}

function matching(code, open) {
  let depth = 0;
  for (let i = open; i < code.length; i++) {
    if (OPEN.includes(code[i])) depth++;
    else if (CLOSE.includes(code[i]) && --depth === 0) return i;
  }
  return code.length;
}

// Top-level pieces of code[from, to) split at `sep`.
function split(code, from, to, sep) {
  const parts = [];
  let depth = 0;
  let start = from;
  for (let i = from; i < to; i++) {
    const c = code[i];
    if (OPEN.includes(c)) depth++;
    else if (CLOSE.includes(c)) depth--;
    else if (c === sep && depth === 0) {
      parts.push({ start, end: i });
      start = i + 1;
    }
  }
  parts.push({ start, end: to });
  return parts;
}

function literalsIn(ctx, from, to) {
  return ctx.literals.filter((l) => l.start >= from && l.end <= to);
}

// The text of a piece that is a literal, or a wrapper around one literal; else null.
function literalPiece(ctx, piece) {
  const lits = literalsIn(ctx, piece.start, piece.end);
  if (lits.length !== 1) return null;
  const blanked = (ctx.code.slice(piece.start, lits[0].start) + ctx.code.slice(lits[0].end, piece.end)).replace(/\s+/g, '');
  if (/^(u8|u|U|L)?(_s|_L1)?$/.test(blanked)) return lits[0].value;
  const wrapped = /^([A-Za-z_:]+)\(\)$/.exec(blanked);
  if (wrapped && WRAPPERS.has(wrapped[1].split('::').pop())) return lits[0].value;
  return null;
}

// The route template of a path expression.
function templateOf(ctx, from, to) {
  let out = '';
  for (const piece of split(ctx.code, from, to, '+')) {
    const text = ctx.code.slice(piece.start, piece.end).trim();
    const api = /^ApiPath\s*\(/.exec(text);
    if (api) {
      const open = piece.start + ctx.code.slice(piece.start).indexOf('(');
      const [first] = split(ctx.code, open + 1, matching(ctx.code, open), ',');
      out += literalPiece(ctx, first) ?? '{}';
      continue;
    }
    out += literalPiece(ctx, piece) ?? '{}';
  }
  return out.split(/[?#]/)[0];
}

function methodsOf(ctx, arg) {
  const found = literalsIn(ctx, arg.start, arg.end).map((l) => l.value).filter((v) => METHODS.has(v));
  return [...new Set(found)];
}

// The requests sent by the call `call` when the path is its argument holding `pos`,
// or a reason why none can be read.
function fromSender(ctx, call, pos, pathExpr) {
  const named = SENDERS[call.name];
  const sender = named.inFile?.[path.basename(ctx.file ?? '')] ?? named;
  const args = split(ctx.code, call.open + 1, call.close, ',');
  const index = args.findIndex((a) => a.start <= pos && pos < a.end);
  if (index !== sender.pathArg) return { reason: `not the path argument of ${call.name}` };
  if (sender.requests) {
    const expr = pathExpr ?? args[index];
    const template = templateOf(ctx, expr.start, expr.end);
    if (!template.startsWith('/api/')) return { reason: `the path of ${call.name} does not start with a literal /api/…` };
    const argText = (i) => (args[i] ? ctx.code.slice(args[i].start, args[i].end).trim() : '');
    return { requests: sender.requests(template, argText) };
  }
  const methodArg = args[sender.methodArg];
  const methods = sender.method ? [sender.method]
    : !methodArg && sender.defaultMethod ? [sender.defaultMethod] : methodsOf(ctx, methodArg ?? { start: 0, end: 0 });
  if (!methods.length) return { reason: `the method of ${call.name} is not a literal` };
  const expr = pathExpr ?? args[index];
  const template = templateOf(ctx, expr.start, expr.end);
  if (!template.startsWith('/api/')) return { reason: `the path of ${call.name} does not start with a literal /api/…` };
  return { requests: methods.map((method) => ({ method, template })) };
}

// Walks out of wrappers from [start, end) to the call that uses the expression.
function outerCall(ctx, start) {
  let call = enclosingCall(ctx.code, start);
  // A bare "(" (grouping) passes the path through too.
  while (call && (WRAPPERS.has(call.name) || call.name === '')) call = enclosingCall(ctx.code, call.nameStart);
  return call;
}

// `const QString path = <expr>;` around `pos`, then the sending calls that use
// `path` in the rest of its block.
function fromVariable(ctx, pos) {
  let begin = pos;
  while (begin > 0 && !';{}'.includes(ctx.code[begin - 1])) begin--;
  const [statement] = split(ctx.code, begin, ctx.code.length, ';');
  const head = /^\s*(?:(?:const|static|auto|QString|QStringView|&)\s*)*([A-Za-z_][A-Za-z0-9_]*)\s*=(?!=)/.exec(ctx.code.slice(begin, statement.end));
  if (!head) return { reason: 'not in a sending call nor assigned to a variable' };
  const expr = { start: begin + head[0].length, end: statement.end };
  const name = head[1];
  let depth = 0;
  let blockEnd = ctx.code.length;
  for (let i = statement.end; i < ctx.code.length; i++) {
    if (ctx.code[i] === '{') depth++;
    else if (ctx.code[i] === '}' && --depth < 0) {
      blockEnd = i;
      break;
    }
  }
  const requests = [];
  const use = new RegExp(`\\b${name}\\b`, 'g');
  use.lastIndex = statement.end;
  for (let m; (m = use.exec(ctx.code)) && m.index < blockEnd;) {
    const call = outerCall(ctx, m.index);
    if (!call || !isSender(call)) continue;
    const found = fromSender(ctx, call, m.index, expr);
    if (found.requests) requests.push(...found.requests);
  }
  return requests.length ? { requests } : { reason: `the variable ${name} is sent by no call it can read` };
}

function placeLiteral(ctx, literal) {
  const call = outerCall(ctx, literal.start);
  if (call && isSender(call)) return fromSender(ctx, call, literal.start);
  if (call) return { reason: `inside ${call.name}(…), which sends nothing` };
  return fromVariable(ctx, literal.start);
}

// {requests: [{method, template, file, line}], unplaced: [{file, line, literal, reason}]}
function readSource(file, text) {
  const { code, literals } = scan(text);
  const ctx = { code, literals, file };
  const requests = [];
  const unplaced = [];
  for (const literal of literals) {
    if (!literal.value.startsWith('/api/')) continue;
    const line = text.slice(0, literal.start).split('\n').length;
    const placed = placeLiteral(ctx, literal);
    if (placed.requests) for (const r of placed.requests) requests.push({ ...r, file, line });
    else unplaced.push({ file, line, literal: literal.value, reason: placed.reason });
  }
  return { requests, unplaced };
}

function sourceFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.(cpp|h)$/.test(entry.name) ? [full] : [];
  });
}

// Every request of the sources under `dirs`; file names relative to `root`.
function readClient(root, dirs) {
  const all = { requests: [], unplaced: [] };
  for (const dir of dirs) {
    for (const file of sourceFiles(path.join(root, dir)).sort()) {
      const found = readSource(path.relative(root, file), fs.readFileSync(file, 'utf8'));
      all.requests.push(...found.requests);
      all.unplaced.push(...found.unplaced);
    }
  }
  return all;
}

module.exports = { readSource, readClient };
