'use strict';
// The report files the backend writes: UTF-8 with a byte-order mark, CR LF between rows, comma
// separated, a cell quoted only when it holds a comma, a quote, a CR or an LF. A cell that a
// spreadsheet would run as a formula (=, +, -, @ first) gets a leading apostrophe, so a name
// typed at the front desk cannot become one.

const { FileBody } = require('../../http.cjs');

const FORMULA = /^[=+\-@\t\r]/;

function cell(value) {
  let t = value === undefined || value === null ? '' : String(value);
  if (typeof value !== 'number' && FORMULA.test(t)) t = `'${t}`;
  return /[",\r\n]/.test(t) ? `"${t.replaceAll('"', '""')}"` : t;
}

// The file of a header row and rows (lists of values).
function csvText(header, rows) {
  return `\uFEFF${[header, ...rows].map((r) => r.map(cell).join(',')).join('\r\n')}`;
}

const csvFile = (fileName, header, rows) => new FileBody(Buffer.from(csvText(header, rows), 'utf8'), 'text/csv; charset=utf-8', fileName);

module.exports = { cell, csvText, csvFile };
