'use strict';
// multipart/form-data bodies, for the routes that take a file (a credential's scan, a signed
// contract). A route that takes one declares `files` (the names of its file parts) beside its
// `fields` (the text parts, checked as a JSON body's are) and its own `bodyLimit`. The body is
// read within that limit (http.cjs) and parsed once: text parts become the form's fields, file
// parts its files ({name, fileName, contentType, bytes}).

const { HttpError, readBody, readJsonObject } = require('./http.cjs');

const BAD_FORM = (message) => new HttpError(400, 'BAD_FORM', message);
const PARSED = Symbol('parsed form');

// The boundary of a multipart/form-data content type, or null for any other type.
function boundaryOf(contentType) {
  if (typeof contentType !== 'string' || !/^\s*multipart\/form-data\s*(;|$)/i.test(contentType)) return null;
  const m = /;\s*boundary=(?:"([^"]{1,70})"|([^\s;]{1,70}))/i.exec(contentType);
  return m ? (m[1] ?? m[2]) : null;
}

const isMultipart = (req) => boundaryOf(req.headers['content-type']) !== null;

// The value of one parameter of a Content-Disposition header ("name", "filename"), with the
// percent escapes browsers (and the desktop client) write for '"', CR and LF undone.
function dispositionParam(header, key) {
  const m = new RegExp(`;\\s*${key}="([^"]*)"`, 'i').exec(header);
  if (!m) return null;
  return m[1].replace(/%22/g, '"').replace(/%0D/gi, '\r').replace(/%0A/gi, '\n');
}

// {fields: {name: text}, files: [{name, fileName, contentType, bytes}]} of a whole body.
function parseForm(body, boundary) {
  const delimiter = Buffer.from(`--${boundary}`);
  const fields = {};
  const files = [];
  let at = body.indexOf(delimiter);
  if (at < 0) throw BAD_FORM('The form has no parts.');
  for (;;) {
    at += delimiter.length;
    // "--" after a delimiter closes the form.
    if (body[at] === 0x2d && body[at + 1] === 0x2d) break;
    if (body[at] !== 0x0d || body[at + 1] !== 0x0a) throw BAD_FORM('The form is not well formed.');
    const headEnd = body.indexOf('\r\n\r\n', at + 2);
    if (headEnd < 0) throw BAD_FORM('A part of the form has no end to its headers.');
    const head = body.subarray(at + 2, headEnd).toString('utf8');
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headEnd + 4);
    if (next < 0) throw BAD_FORM('A part of the form is cut short.');
    const content = body.subarray(headEnd + 4, next);
    const headers = {};
    for (const line of head.split('\r\n')) {
      const colon = line.indexOf(':');
      if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    const disposition = headers['content-disposition'] ?? '';
    const name = dispositionParam(disposition, 'name');
    if (!/^\s*form-data\s*;/i.test(disposition) || !name) throw BAD_FORM('A part of the form has no name.');
    const fileName = dispositionParam(disposition, 'filename');
    if (fileName !== null) {
      files.push({ name, fileName, contentType: headers['content-type'] ?? 'application/octet-stream', bytes: Buffer.from(content) });
    } else {
      if (Object.hasOwn(fields, name)) throw new HttpError(400, 'BAD_FIELD', `The form sends "${name}" twice.`, { field: name });
      fields[name] = content.toString('utf8');
    }
    at = next + 2;
  }
  return { fields, files };
}

// The request's form, read once within `limit` bytes; a body that is not multipart is refused.
function readForm(req, limit) {
  if (!req[PARSED]) {
    req[PARSED] = (async () => {
      const boundary = boundaryOf(req.headers['content-type']);
      if (!boundary) throw BAD_FORM('This request takes a form (multipart/form-data) with its file.');
      return parseForm(await readBody(req, limit), boundary);
    })();
    req[PARSED].catch(() => {});
  }
  return req[PARSED];
}

// The request's form, or, for a body sent as JSON, its fields and no file: a route that takes a
// file checks its other fields the same either way, and says itself that the file is missing.
async function readFormOrJson(req, limit) {
  if (isMultipart(req)) return readForm(req, limit);
  await readBody(req, limit);
  return { fields: await readJsonObject(req), files: [] };
}

// The form's file parts checked against the names a route declares: one part each at most.
function checkFiles(files, declared) {
  const seen = new Set();
  for (const file of files) {
    if (!declared.includes(file.name)) {
      throw new HttpError(400, 'UNKNOWN_FIELD', `"${file.name}" is not a file this request takes.`, { field: file.name });
    }
    if (seen.has(file.name)) throw new HttpError(400, 'BAD_FIELD', `The form sends the file "${file.name}" twice.`, { field: file.name });
    seen.add(file.name);
  }
}

module.exports = { boundaryOf, isMultipart, parseForm, readForm, readFormOrJson, checkFiles };
