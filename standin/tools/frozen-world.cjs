'use strict';
// Makes a stand-in process repeatable, for recording its replies: the clock stands still at one
// instant in UTC and record ids are counted instead of drawn, so the same seed and the same reads
// give the same replies byte for byte on any day. Loaded first (`node -r frozen-world.cjs ...`, or
// required before any backend module); VELTORA_FROZEN_ID_TAG (four hex digits) keeps the ids of
// two processes apart.
//
// Only for tools: a backend that users run keeps the real clock.

const crypto = require('node:crypto');

// A Monday at noon: the seeds' "today at 08:30" lies behind it and "today at 14:00" ahead.
const FROZEN_AT = Date.parse('2026-03-02T12:00:00.000Z');

process.env.TZ = 'UTC';

// `new Date()`, `Date.now()` and `Date()` read the frozen instant; every other use is the real Date.
const RealDate = Date;
globalThis.Date = new Proxy(RealDate, {
  construct(target, args, newTarget) {
    return Reflect.construct(target, args.length === 0 ? [FROZEN_AT] : args, newTarget);
  },
  apply() {
    return new RealDate(FROZEN_AT).toString();
  },
  get(target, key, receiver) {
    return key === 'now' ? () => FROZEN_AT : Reflect.get(target, key, receiver);
  },
});

const tag = /^[0-9a-f]{4}$/.test(process.env.VELTORA_FROZEN_ID_TAG ?? '') ? process.env.VELTORA_FROZEN_ID_TAG : '0000';
let counted = 0;
crypto.randomUUID = () => {
  counted += 1;
  return `00000000-${tag}-4000-8000-${counted.toString(16).padStart(12, '0')}`;
};

module.exports = { FROZEN_AT };
