'use strict';
// The reports read the owning areas' records and write only the data browser's export error
// reports: each names a category the browser lists, counts exactly the rows it lists, and each
// skipped row says why.

const { namesASite } = require('../../record-links.cjs');
const { CATEGORY_KEYS } = require('./browser.cjs');
const { REPORTS } = require('./data-browser.cjs');

module.exports = [
  {
    name: 'an export error report names a category the browser lists and counts the rows it lists, each with its reason',
    check: (records) => records.all(REPORTS).filter((r) => !CATEGORY_KEYS.includes(r.category) || !Array.isArray(r.errors)
      || r.skippedCount !== r.errors.length || r.errors.some((e) => !e || typeof e.reason !== 'string' || e.reason === ''))
      .map((r) => ({ id: r.id, category: r.category, skippedCount: r.skippedCount })),
  },
  namesASite([REPORTS]),
];
