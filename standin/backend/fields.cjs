'use strict';
// Checks of request body fields, shared by every area's write routes. Each
// throws a 400 naming the field (`field` in the reply, and the label in the
// message) and returns the value to store; nothing is written when one throws.

const { HttpError } = require('./http.cjs');

// Control characters other than tab, line feed and carriage return; in one-line
// text, those three as well.
const CONTROL_MULTI = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F]/;
const CONTROL_LINE = /[\u0000-\u001F\u007F]/;
const TEXT_MAX = 500;
const NOTE_MAX = 20000;

const bad = (field, message, code = 'BAD_FIELD') => new HttpError(400, code, message, { field });

// `label` is how the field reads in the message, e.g. "The e-mail address".
function requiredText(body, field, label, { trim = true } = {}) {
  const v = body[field];
  if (typeof v !== 'string' || v.trim() === '') {
    throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
  }
  return trim ? v.trim() : v;
}

// Text of a field: trimmed; `required` refuses missing or blank; one-line text
// (the default) refuses control characters and `multiline` allows line breaks
// and tabs; at most `max` characters (500 for one line, 20,000 for several).
// Missing or null gives `fallback` (null).
function text(body, field, label, { required = false, multiline = false, max, fallback = null } = {}) {
  const v = body[field];
  if (v === undefined || v === null || (typeof v === 'string' && v.trim() === '')) {
    if (required) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
    return v === undefined || v === null ? fallback : '';
  }
  if (typeof v !== 'string') throw bad(field, `${label} must be text.`);
  const limit = max ?? (multiline ? NOTE_MAX : TEXT_MAX);
  if (v.length > limit) throw bad(field, `${label} is longer than ${limit.toLocaleString('en-US')} characters.`);
  if ((multiline ? CONTROL_MULTI : CONTROL_LINE).test(v)) throw bad(field, `${label} holds characters that cannot be stored.`);
  return v.trim();
}

const DECIMAL = /^([+-]?)(\d{1,15})(?:\.(\d+))?$/;

// An amount of money or a decimal quantity, as exact hundredths (an integer).
// Accepts a JSON number or decimal text ("1500", "1500.5"); refuses other
// forms ("1e9", "0x10", "1,500"), more than two decimals, and values outside
// [min, max] (in shillings; default 0 < value ≤ 1,000,000,000,000).
// Missing or null: `fallback` unless `required`.
function amountCents(body, field, label, { required = true, min = 0, minExclusive = true, max = 1e12, fallback = null } = {}) {
  const v = body[field];
  if (v === undefined || v === null || v === '') {
    if (required) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
    return fallback;
  }
  let t;
  if (typeof v === 'number' && Number.isFinite(v)) t = String(v);
  else if (typeof v === 'string') t = v.trim();
  else throw bad(field, `${label} must be a number.`);
  if (/e/i.test(t) && typeof v === 'number') t = v.toFixed(2);
  const m = DECIMAL.exec(t);
  if (!m) throw bad(field, `${label} must be a number such as 1500 or 1500.50.`);
  const frac = m[3] ?? '';
  if (frac.replace(/0+$/, '').length > 2) throw bad(field, `${label} has more than two decimals.`);
  const c = (BigInt(m[2]) * 100n + BigInt(frac.padEnd(2, '0').slice(0, 2))) * (m[1] === '-' ? -1n : 1n);
  const n = Number(c);
  const lo = Math.round(min * 100);
  if (minExclusive ? n <= lo : n < lo) {
    throw bad(field, minExclusive ? `${label} must be above ${min}.` : `${label} must be at least ${min}.`);
  }
  if (n > Math.round(max * 100)) throw bad(field, `${label} must be at most ${max.toLocaleString('en-US')}.`);
  return n;
}

// A whole number within [min, max]; JSON numbers or digit text.
function wholeNumber(body, field, label, { required = true, min = 0, max = 1e9, fallback = null } = {}) {
  const v = body[field];
  if (v === undefined || v === null || v === '') {
    if (required) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
    return fallback;
  }
  const n = typeof v === 'number' ? v : (typeof v === 'string' && /^\s*-?\d{1,12}\s*$/.test(v) ? Number(v) : NaN);
  if (!Number.isInteger(n)) throw bad(field, `${label} must be a whole number.`);
  if (n < min || n > max) throw bad(field, `${label} must be between ${min} and ${max}.`);
  return n;
}

// A calendar date "YYYY-MM-DD" (a time after it, "T…" or " HH:MM", is kept)
// that exists on the calendar.
function date(body, field, label, { required = true, fallback = null } = {}) {
  const v = body[field];
  if (v === undefined || v === null || v === '') {
    if (required) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
    return fallback;
  }
  const m = typeof v === 'string' ? /^(\d{4})-(\d{2})-(\d{2})([T ][0-9:.]+(Z|[+-]\d{2}:?\d{2})?)?$/.exec(v.trim()) : null;
  if (m) {
    const d = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3]));
    if (d.getUTCFullYear() === +m[1] && d.getUTCMonth() === +m[2] - 1 && d.getUTCDate() === +m[3]) return v.trim();
  }
  throw bad(field, `${label} must be a date written YYYY-MM-DD.`);
}

// One of the allowed values (compared as given; `upper` compares in capitals and returns capitals).
function oneOf(body, field, label, allowed, { required = true, upper = false, fallback = null } = {}) {
  const v = body[field];
  if (v === undefined || v === null || v === '') {
    if (required) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
    return fallback;
  }
  const given = typeof v === 'string' && upper ? v.trim().toUpperCase() : v;
  if (!allowed.includes(given)) throw bad(field, `${label} must be one of ${allowed.join(', ')}.`);
  return given;
}

// An id of a record: non-empty text (or a whole number, given back as text),
// without control characters or path separators; at most 128 characters.
function id(body, field, label, { required = true, fallback = null } = {}) {
  const v = body[field];
  if (v === undefined || v === null || v === '') {
    if (required) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
    return fallback;
  }
  const t = typeof v === 'number' && Number.isSafeInteger(v) ? String(v) : v;
  if (typeof t !== 'string' || t.length > 128 || CONTROL_LINE.test(t) || /[\\/]/.test(t) || t === '.' || t === '..') {
    throw bad(field, `${label} is not a valid id.`);
  }
  return t;
}

// true or false; missing or null gives `fallback`.
function flag(body, field, label, { fallback = false } = {}) {
  const v = body[field];
  if (v === undefined || v === null) return fallback;
  if (typeof v !== 'boolean') throw bad(field, `${label} must be true or false.`);
  return v;
}

const EMAIL = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;

function checkEmail(email) {
  if (email.length > 254 || !EMAIL.test(email)) {
    throw new HttpError(400, 'BAD_EMAIL', 'The e-mail address is not valid.', { field: 'email' });
  }
  return email;
}

// A decimal number within [min, max] (a percentage, a vital sign): a JSON number or decimal text
// ("37.5"); not "1e9", "0x10" or "12,5". Missing or null: `fallback` unless `required`.
function decimal(body, field, label, { required = true, min = -1e12, max = 1e12, fallback = null } = {}) {
  const v = body[field];
  if (v === undefined || v === null || v === '') {
    if (required) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
    return fallback;
  }
  const t = typeof v === 'number' && Number.isFinite(v) ? String(v) : typeof v === 'string' ? v.trim() : null;
  if (t === null || !/^[+-]?\d{1,15}(\.\d{1,6})?$/.test(t)) throw bad(field, `${label} must be a number.`);
  const n = Number(t);
  if (n < min || n > max) throw bad(field, `${label} must be from ${min} to ${max}.`);
  return n;
}

// A JSON list (of at most `max` elements); missing or null: `fallback` unless `required`.
function list(body, field, label, { required = true, max = 500, fallback = null } = {}) {
  const v = body[field];
  if (v === undefined || v === null) {
    if (required) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
    return fallback;
  }
  if (!Array.isArray(v)) throw bad(field, `${label} must be a list.`);
  if (v.length > max) throw bad(field, `${label} holds more than ${max} entries.`);
  return v;
}

// A JSON object (not a list); missing or null: `fallback` unless `required`.
function record(body, field, label, { required = true, fallback = null } = {}) {
  const v = body[field];
  if (v === undefined || v === null) {
    if (required) throw new HttpError(400, 'MISSING_FIELD', `${label} is missing.`, { field });
    return fallback;
  }
  if (typeof v !== 'object' || Array.isArray(v)) throw bad(field, `${label} must be a set of named values.`);
  return v;
}

// What a write route takes, declared beside it as `fields: { name: kind }`, where a kind is one of
//
//   'text'     one line of text, at most 500 characters, no control characters
//   'note'     text of several lines (tabs and line breaks allowed), at most 10,000 characters
//   'id'       a record's id (see `id`)
//   'date'     a calendar date that exists, a time after it allowed (see `date`)
//   'amount'   money or a decimal quantity with at most two decimals, 0 or more (see `amountCents`)
//   'whole'    a whole number from 0 to 1,000,000,000
//   'decimal'  a number written in decimals (see `decimal`)
//   'flag'     true or false
//   'list'     a JSON list of at most 500 entries
//   'record'   a JSON object
//   [values]   one of these values
//
// or { kind, max?, min?, required?, of?, label? }: `label` is how messages name the field (else
// its name in words: "dailyRate", "Daily rate"), `max`/`min` bound a number (a text's `max` is its
// length), `required` refuses a create (POST, PUT) without it and any write that blanks it, and
// `of` declares a list's entries: one kind for each (`of: 'id'`) or their fields (`of: {…}`).
// Null stands for "not given" everywhere. The router checks every declared field before the handler runs, and refuses a
// field the route does not declare, so a handler stores nothing it was not meant to be sent.
const KINDS = new Set(['text', 'note', 'id', 'date', 'amount', 'whole', 'decimal', 'flag', 'list', 'record']);

// The declaration in one shape: {kind, max, min, required, of, values}; throws naming `where`.
function normaliseField(spec, where) {
  if (Array.isArray(spec)) {
    if (spec.length === 0) throw new Error(`${where}: a list of values must not be empty`);
    return { kind: 'oneOf', values: spec, required: false };
  }
  const s = typeof spec === 'string' ? { kind: spec } : spec;
  if (!s || typeof s !== 'object' || !KINDS.has(s.kind)) throw new Error(`${where}: unknown kind ${JSON.stringify(spec)}`);
  for (const key of Object.keys(s)) {
    if (!['kind', 'max', 'min', 'required', 'of', 'label'].includes(key)) throw new Error(`${where}: unknown key "${key}"`);
  }
  if (s.of !== undefined && s.kind !== 'list') throw new Error(`${where}: only a list declares its entries`);
  // Entries are either of one kind (`of: 'id'`) or sets of named values (`of: {field: kind}`).
  const entryKind = typeof s.of === 'string' || Array.isArray(s.of) || (s.of && typeof s.of === 'object' && 'kind' in s.of);
  const of = s.of === undefined ? null
    : entryKind ? { entry: normaliseField(s.of, `${where} entries`) } : { fields: normaliseFields(s.of, `${where} entries`) };
  return { kind: s.kind, max: s.max, min: s.min, required: s.required === true, of, label: s.label };
}

// A route's `fields` in one shape (a Map of field to normalised kind); throws naming `where`.
function normaliseFields(declared, where) {
  if (!declared || typeof declared !== 'object' || Array.isArray(declared)) {
    throw new Error(`${where}: fields must be an object of field names and kinds`);
  }
  return new Map(Object.entries(declared).map(([name, spec]) => [name, normaliseField(spec, `${where}: field ${name}`)]));
}

// "dailyRate" → "Daily rate", "patient_id" → "Patient id".
function labelOf(field) {
  const words = field.replace(/[_-]+/g, ' ').replace(/([a-z0-9])([A-Z])/g, '$1 $2').toLowerCase().trim();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

function checkOne(body, field, spec, label) {
  const v = body[field];
  if (v === undefined || v === null) return;
  const { max, min } = spec;
  switch (spec.kind) {
    case 'text': text(body, field, label, { max: max ?? TEXT_MAX }); break;
    case 'note': text(body, field, label, { multiline: true, max: max ?? 10000 }); break;
    case 'id': id(body, field, label, { required: false }); break;
    case 'date': date(body, field, label, { required: false }); break;
    case 'amount': amountCents(body, field, label, { required: false, min: min ?? 0, minExclusive: false, max: max ?? 1e12 }); break;
    case 'whole': wholeNumber(body, field, label, { required: false, min: min ?? 0, max: max ?? 1e9 }); break;
    case 'decimal': decimal(body, field, label, { required: false, min: min ?? -1e12, max: max ?? 1e12 }); break;
    case 'flag': flag(body, field, label); break;
    case 'record': record(body, field, label, { required: false }); break;
    case 'oneOf': oneOf(body, field, label, spec.values, { required: false }); break;
    case 'list': {
      const entries = list(body, field, label, { required: false, max: max ?? 500 });
      if (entries && spec.of) {
        entries.forEach((entry, i) => {
          const where = `${field}[${i}]`;
          const entryLabel = `${label}, entry ${i + 1}`;
          if (spec.of.entry) {
            if (entry === null) throw bad(field, `${entryLabel} is empty.`);
            try {
              checkOne({ [field]: entry }, field, spec.of.entry, entryLabel);
            } catch (err) {
              if (err instanceof HttpError) err.extra.field = field;
              throw err;
            }
            return;
          }
          if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) {
            throw bad(field, `${entryLabel} must be a set of named values.`);
          }
          checkFields(entry, spec.of.fields, { creating: true, prefix: `${where}.`, labelPrefix: `${entryLabel}: ` });
        });
      }
      break;
    }
    default: throw new Error(`unknown kind ${spec.kind}`);
  }
}

// Checks `body` against normalised declared fields: a field not declared is refused, each given
// field must be of its kind, and a required one may not be blanked (nor left out when `creating`).
// Throws a 400 naming the field; returns nothing (the handler reads the body itself).
function checkFields(body, declared, { creating = false, prefix = '', labelPrefix = '' } = {}) {
  for (const field of Object.keys(body)) {
    if (!declared.has(field)) {
      throw new HttpError(400, 'UNKNOWN_FIELD', `${labelPrefix}"${prefix}${field}" is not a field this request takes.`, { field: `${prefix}${field}` });
    }
  }
  // What is given is checked before what is missing, so a wrong value is named first.
  for (const [field, spec] of declared) {
    try {
      checkOne(body, field, spec, `${labelPrefix}${spec.label ?? labelOf(field)}`);
    } catch (err) {
      if (err instanceof HttpError && prefix && err.extra?.field === field) err.extra.field = `${prefix}${field}`;
      throw err;
    }
  }
  for (const [field, spec] of declared) {
    const v = body[field];
    const blank = v === undefined || v === null || (typeof v === 'string' && v.trim() === '');
    if (spec.required && blank && (creating || v !== undefined)) {
      throw new HttpError(400, 'MISSING_FIELD', `${labelPrefix}${spec.label ?? labelOf(field)} is missing.`, { field: `${prefix}${field}` });
    }
  }
}

module.exports = {
  requiredText, checkEmail, text, amountCents, wholeNumber, date, oneOf, id, flag, decimal, list, record,
  normaliseFields, checkFields, labelOf, TEXT_MAX,
};
