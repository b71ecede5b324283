'use strict';
// What a report reads of its query: the site (or the user's sites when none is named) and the
// period. A bound is an instant with its zone (2026-05-31T21:00:00.000Z) or a plain day, read on
// the clinics' clock (UTC+3); the last bound is included whole (its day, or its second).

const { HttpError } = require('../../http.cjs');
const { scopeIds } = require('../../site-access.cjs');

const DAY = 86_400_000;
const DAY_TEXT = /^\d{4}-\d{2}-\d{2}$/;
const INSTANT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d{1,3})?)?(?:Z|[+-]\d{2}:\d{2})$/;

function dayStart(day) {
  const ms = Date.parse(`${day}T00:00:00+03:00`);
  // Date.parse rolls 2026-02-30 over; a day that does not exist is refused.
  return !Number.isNaN(ms) && new Date(ms + 3 * 3600_000).toISOString().slice(0, 10) === day ? ms : NaN;
}

// [lo, hi) in ms of a from and a to bound; each missing or malformed bound a 400 naming it.
function boundsOf(fromText, toText, fromField = 'from', toField = 'to') {
  const read = (text, field, end) => {
    const t = (text ?? '').trim();
    if (!t) throw new HttpError(400, 'BAD_QUERY', `${field} is missing: a day (YYYY-MM-DD) or an instant.`, { field });
    let ms = NaN;
    if (DAY_TEXT.test(t)) ms = dayStart(t) + (end ? DAY : 0);
    else if (INSTANT.test(t)) ms = Date.parse(t) + (end ? 1000 : 0);
    if (Number.isNaN(ms)) throw new HttpError(400, 'BAD_QUERY', `${field} is not a day (YYYY-MM-DD) or an instant.`, { field });
    return ms;
  };
  return [read(fromText, fromField, false), read(toText, toField, true)];
}

// The sites a report covers: the one named by `param` (the router has checked the user works
// there), else the user's own (null: every site, for the organisation-wide roles).
function siteIdsOf(ctx, param = 'site_id') {
  const named = (ctx.url.searchParams.get(param) ?? '').trim();
  return named ? [named] : scopeIds(ctx.sites);
}

// {siteIds, lo, hi} of a report's query in the common style (site_id, from, to).
function reportPeriod(ctx, { site = 'site_id', from = 'from', to = 'to' } = {}) {
  const q = ctx.url.searchParams;
  const [lo, hi] = boundsOf(q.get(from), q.get(to), from, to);
  return { siteIds: siteIdsOf(ctx, site), lo, hi };
}

// The day (YYYY-MM-DD) of an instant on the clinics' clock.
const clinicDay = (ms) => new Date(ms + 3 * 3600_000).toISOString().slice(0, 10);

module.exports = { DAY, dayStart, boundsOf, siteIdsOf, reportPeriod, clinicDay };
