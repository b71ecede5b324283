'use strict';
// Small HTTP helpers shared by the route handlers.

// `extra` holds further keys of the error reply, e.g. {field} for a missing field.
class HttpError extends Error {
  constructor(status, code, message, extra = {}) {
    super(message);
    this.status = status;
    this.code = code;
    this.extra = extra;
  }
}

const notFound = () => new HttpError(404, 'NOT_FOUND', 'Not found.');

// A reply body already written as JSON text (a long list put together from stored rows), sent
// as it stands: strings, or UTF-8 bytes as Buffers, in pieces sent one after another in one
// write, so a long text need not be copied once more only to be joined. `text` is the whole.
class JsonText {
  constructor(...parts) {
    this.parts = parts;
  }

  get text() {
    return this.parts.length === 1 ? this.parts[0] : Buffer.concat(this.parts.map((p) => Buffer.from(p)));
  }
}

// A reply that is not JSON (a CSV file): its bytes and their content type, sent as they are.
class FileBody {
  constructor(bytes, contentType, fileName = null) {
    this.bytes = Buffer.from(bytes);
    this.contentType = contentType;
    this.fileName = fileName;
  }
}

function sendJson(res, status, body) {
  if (body instanceof FileBody) {
    const headers = { 'content-type': body.contentType, 'content-length': body.bytes.length };
    if (body.fileName) headers['content-disposition'] = `attachment; filename="${body.fileName.replace(/[^A-Za-z0-9._-]/g, '_')}"`;
    res.writeHead(status, headers);
    res.end(body.bytes);
    return;
  }
  const parts = body instanceof JsonText ? body.parts : [JSON.stringify(body)];
  res.writeHead(status, {
    'content-type': 'application/json; charset=utf-8',
    'content-length': parts.reduce((n, p) => n + Buffer.byteLength(p), 0),
  });
  if (parts.length === 1) {
    res.end(parts[0]);
    return;
  }
  res.cork();
  for (const p of parts) res.write(p);
  res.end();
}

// Bodies are bounded before they are held: a JSON body may be 1 MiB, a route
// that takes files declares its own `bodyLimit`. Nesting is bounded too: SQLite's
// JSON functions give up on a document nested 1,000 deep, so one such record
// would break every query over its collection.
const JSON_BODY_LIMIT = 1024 * 1024;
const MAX_DEPTH = 64;

const TOO_LARGE = () => new HttpError(413, 'BODY_TOO_LARGE', 'The request is too large.');

// Past this much more than its limit a body is not worth reading to its end.
const DRAIN_LIMIT = 32 * 1024 * 1024;

// Reads the whole body, counting while it arrives: past `limit` bytes it stops
// keeping chunks and fails with 413. The 413 waits until the sender has sent
// its last byte (read and dropped), since a sender still writing would see
// its connection closed instead of the answer; only a body far past the
// limit is refused at once. The result is kept on the request, so a second
// read (the router reads first, the handler later) gets the same bytes
// without waiting on the socket.
function readBody(req, limit = JSON_BODY_LIMIT) {
  if (req.veltoraBody) return req.veltoraBody;
  req.veltoraBody = new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    const chunks = [];
    let size = 0;
    const over = () => size > limit || declared > limit;
    const tooFar = () => size > limit + DRAIN_LIMIT || declared > limit + DRAIN_LIMIT;
    req.on('data', (c) => {
      size += c.length;
      if (!over()) chunks.push(c);
      else {
        chunks.length = 0;
        if (tooFar()) reject(TOO_LARGE());
      }
    });
    if (tooFar()) reject(TOO_LARGE());
    req.on('end', () => (over() ? reject(TOO_LARGE()) : resolve(Buffer.concat(chunks))));
    req.on('error', reject);
    req.on('close', () => { if (!req.complete) reject(new HttpError(400, 'BODY_CUT', 'The request ended before its body did.')); });
  });
  // A handler that never reads the body must not leave an unhandled rejection behind.
  req.veltoraBody.catch(() => {});
  return req.veltoraBody;
}

// The deepest nesting of arrays and objects in JSON text, counted outside
// strings; stops counting once past `max`.
function nestingDepth(text, max = MAX_DEPTH) {
  let depth = 0;
  let deepest = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++; // backslash: skip the escaped character
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      depth++;
      if (depth > deepest) {
        deepest = depth;
        if (deepest > max) return deepest;
      }
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return deepest;
}

const PARSED = Symbol('parsed body');

// An empty body reads as an empty object so that POST/PATCH without a body work.
// The body is read once: the router looks at a write's body before its handler does.
function readJsonObject(req) {
  if (!req[PARSED]) req[PARSED] = parseJsonObject(req);
  return req[PARSED];
}

async function parseJsonObject(req) {
  const raw = (await readBody(req)).toString('utf8');
  if (raw.trim() === '') return {};
  if (nestingDepth(raw) > MAX_DEPTH) {
    throw new HttpError(400, 'TOO_DEEP', `The request nests values more than ${MAX_DEPTH} levels deep.`);
  }
  let value;
  try {
    value = JSON.parse(raw);
  } catch {
    throw new HttpError(400, 'BAD_JSON', 'The request body is not valid JSON.');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new HttpError(400, 'BAD_BODY', 'The request body must be a JSON object.');
  }
  return value;
}

const FORBIDDEN = () => new HttpError(403, 'FORBIDDEN', 'You do not have permission to do this.');

module.exports = {
  HttpError, notFound, sendJson, FileBody, readBody, readJsonObject, nestingDepth, FORBIDDEN, JSON_BODY_LIMIT, MAX_DEPTH, JsonText,
};
