'use strict';
// Amounts in integer hundredths of a shilling: what the client sends as text
// or number is read exactly from its decimal text, never added as floats.

const DECIMAL = /^\s*([+-]?)(\d+)(?:\.(\d+))?\s*$/;

// Hundredths of the value, rounded half away from zero; null when it is no
// decimal number ("1,500", "", null, objects).
function cents(value) {
  let text;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return null;
    text = String(value);
    if (/e/i.test(text)) text = value.toFixed(6);
  } else if (typeof value === 'string') {
    text = value;
  } else {
    return null;
  }
  const m = DECIMAL.exec(text);
  if (!m) return null;
  const frac = (m[3] ?? '').padEnd(3, '0');
  let n = BigInt(m[2]) * 100n + BigInt(frac.slice(0, 2));
  if (Number(frac[2]) >= 5) n += 1n;
  if (n > BigInt(Number.MAX_SAFE_INTEGER)) return null;
  const out = Number(n);
  return m[1] === '-' ? -out : out;
}

// Hundredths as the JSON number of shillings (1234550 → 12345.5).
const shillings = (c) => Math.round(c) / 100;

module.exports = { cents, shillings };
