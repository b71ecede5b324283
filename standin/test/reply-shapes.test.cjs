'use strict';
// tools/reply-shapes.cjs: what counts as a changed reply when recorded replies are checked
// against the stand-in (keys and JSON types, never values).

const test = require('node:test');
const assert = require('node:assert/strict');
const { shapeOf, differences } = require('../tools/reply-shapes.cjs');

const diff = (was, now) => differences(shapeOf([was]), shapeOf([now]));

test('values may change; keys and JSON types may not', () => {
  const cases = [
    ['other values', { id: 'a', total: 1, items: [{ n: 'x' }] }, { id: 'b', total: 2.5, items: [{ n: 'y' }, { n: 'z' }] }, []],
    ['a key gone', { id: 'a', testName: 'FBC' }, { id: 'a' }, ["$.testName: key missing from the stand-in's reply"]],
    ['a key added', { id: 'a' }, { id: 'a', extra: 1 }, ["$.extra: new key in the stand-in's reply"]],
    ['a type changed', { total: '100' }, { total: 100 }, ['$.total: was string, now number']],
    ['a nested key of a list element', { data: [{ id: 1, patient: { name: 'A' } }] }, { data: [{ id: 1, patient: { fullName: 'A' } }] },
      ["$.data[].patient.name: key missing from the stand-in's reply", "$.data[].patient.fullName: new key in the stand-in's reply"]],
    ['a key some elements lack is still there', { data: [{ a: 1 }, { a: 1, b: null }] }, { data: [{ a: 2, b: null }] }, []],
    ['an empty list compares with any list', { data: [] }, { data: [{ id: 1 }] }, []],
    ['a list turned into an object', [{ id: 1 }], { data: [{ id: 1 }] }, ['$: was array, now object', "$.data: new key in the stand-in's reply"]],
  ];
  for (const [name, was, now, expected] of cases) assert.deepEqual(diff(was, now), expected, name);
});
