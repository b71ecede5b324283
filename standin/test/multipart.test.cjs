'use strict';
// The form reader of uploads: parts as the desktop client and browsers write them, and the forms
// it refuses with a 400 rather than guessing.

const test = require('node:test');
const assert = require('node:assert/strict');
const { boundaryOf, parseForm, checkFiles } = require('../backend/multipart.cjs');

const B = '----veltorakit7f3a9c';
const body = (...parts) => Buffer.from(`${parts.join('')}--${B}--\r\n`, 'latin1');
const field = (name, value) => `--${B}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`;
const file = (name, fileName, bytes, type = 'application/pdf') =>
  `--${B}\r\nContent-Disposition: form-data; name="${name}"; filename="${fileName}"\r\nContent-Type: ${type}\r\n\r\n${bytes}\r\n`;

test('the boundary of a form, and no boundary for anything else', () => {
  const cases = [
    [`multipart/form-data; boundary=${B}`, B],
    ['multipart/form-data; boundary="a b;c"', 'a b;c'],
    ['Multipart/Form-Data;charset=utf-8; boundary=xyz', 'xyz'],
    ['multipart/form-data', null],
    ['application/json', null],
    ['multipart/mixed; boundary=xyz', null],
    [undefined, null],
  ];
  for (const [type, expected] of cases) assert.equal(boundaryOf(type), expected, String(type));
});

test('fields and files come out as sent: binary bytes, CR LF inside a file, escaped quotes in names', () => {
  const bytes = '%PDF-1.4\r\n\u0000\u00ff--not the boundary\r\n%%EOF';
  const form = parseForm(body(field('credentialType', 'DEGREE'), field('credentialNumber', ''), field('note', 'two\r\nlines'),
    file('file', 'registration %22final%22.pdf', bytes)), B);
  assert.deepEqual(form.fields, { credentialType: 'DEGREE', credentialNumber: '', note: 'two\r\nlines' });
  assert.equal(form.files.length, 1);
  assert.deepEqual([form.files[0].name, form.files[0].fileName, form.files[0].contentType], ['file', 'registration "final".pdf', 'application/pdf']);
  assert.ok(form.files[0].bytes.equals(Buffer.from(bytes, 'latin1')));
  assert.deepEqual(parseForm(body(), B), { fields: {}, files: [] });
});

test('forms refused: cut short, without names, a field twice, an undeclared or repeated file', () => {
  const refusals = [
    [Buffer.from(`${field('a', '1')}`), 'cut short'],
    [Buffer.from('no parts at all'), 'no delimiter'],
    [body(`--${B}\r\nContent-Disposition: form-data\r\n\r\nx\r\n`), 'a part without a name'],
    [body(`--${B}\r\nContent-Disposition: form-data; name="a"\r\nx\r\n`), 'headers without their end'],
    [body(field('a', '1'), field('a', '2')), 'a field twice'],
  ];
  for (const [raw, why] of refusals) {
    assert.throws(() => parseForm(raw, B), (err) => err.status === 400, why);
  }
  const twoFiles = parseForm(body(file('file', 'a.pdf', 'x'), file('file', 'b.pdf', 'y')), B);
  assert.throws(() => checkFiles(twoFiles.files, ['file']), (err) => err.status === 400 && err.extra.field === 'file');
  const other = parseForm(body(file('photo', 'a.png', 'x')), B);
  assert.throws(() => checkFiles(other.files, ['file']), (err) => err.status === 400 && err.extra.field === 'photo');
});
