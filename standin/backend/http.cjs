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

function sendJson(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'content-type': 'application/json; charset=utf-8',
    'content-length': Buffer.byteLength(text),
  });
  res.end(text);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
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

module.exports = { HttpError, notFound, sendJson, readJsonObject, FORBIDDEN };
