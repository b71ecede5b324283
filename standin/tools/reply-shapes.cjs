'use strict';
// The shape of a JSON reply, and how two shapes differ: for every object the set of its keys and
// the JSON type of each value, the elements of a list taken together. Values do not count, so a
// recorded reply still matches the stand-in's when only ids, names or amounts changed.

const typeOf = (v) => (v === null ? 'null' : Array.isArray(v) ? 'array' : typeof v);

// The shape of a value: its JSON type, the shapes of an object's keys, and the shape of a list's
// elements taken together (a key any element has, with every type it takes).
function shapeOf(values, into = { types: new Set(), keys: new Map(), items: null }) {
  for (const v of values) {
    const type = typeOf(v);
    into.types.add(type);
    if (type === 'object') {
      for (const [k, child] of Object.entries(v)) {
        if (!into.keys.has(k)) into.keys.set(k, { types: new Set(), keys: new Map(), items: null });
        shapeOf([child], into.keys.get(k));
      }
    } else if (type === 'array') {
      into.items ??= { types: new Set(), keys: new Map(), items: null };
      shapeOf(v, into.items);
    }
  }
  return into;
}

const typesText = (types) => [...types].sort().join('|') || 'nothing';

// Each difference between two shapes, as "<key path>: <what differs>".
function differences(was, now, at = '$', out = []) {
  if (typesText(was.types) !== typesText(now.types)) out.push(`${at}: was ${typesText(was.types)}, now ${typesText(now.types)}`);
  for (const k of new Set([...was.keys.keys(), ...now.keys.keys()])) {
    const where = `${at}.${k}`;
    if (!now.keys.has(k)) out.push(`${where}: key missing from the stand-in's reply`);
    else if (!was.keys.has(k)) out.push(`${where}: new key in the stand-in's reply`);
    else differences(was.keys.get(k), now.keys.get(k), where, out);
  }
  // An empty list says nothing about its elements' keys: only two lists with elements compare.
  if (was.items?.types.size && now.items?.types.size) differences(was.items, now.items, `${at}[]`, out);
  return out;
}

module.exports = { shapeOf, differences };
