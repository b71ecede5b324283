'use strict';
// Clinicians' ratings of the analyses and the quality dashboard over them. A rating names its
// visit and belongs to the visit's site; the dashboard counts the ratings of the user's sites
// made on the days of an optional range (the local day of `createdAt`), in SQL.

const { HttpError, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const visits = require('../visits/api.cjs');
const { me, text, atUserSites, prepared } = require('./common.cjs');

const FEEDBACK = 'cds-feedback';
const RATINGS = ['HELPFUL', 'PARTIALLY_HELPFUL', 'NOT_HELPFUL', 'HARMFUL'];

// POST /api/cds/feedback {visitId, rating, clinicianNotes?, analysisId?}
async function addFeedback(ctx) {
  const body = await readJsonObject(ctx.req);
  const { store } = ctx.app;
  const visit = visits.visitById(store, String(body.visitId ?? ''));
  if (!visit) throw new HttpError(400, 'BAD_FIELD', 'No visit has this id.', { field: 'visitId' });
  if (!RATINGS.includes(body.rating)) throw new HttpError(400, 'MISSING_FIELD', 'Choose a rating.', { field: 'rating' });
  const analysisId = text(body.analysisId) || null;
  if (analysisId) {
    const analysis = store.get('cds-analyses', '', analysisId);
    if (!analysis || analysis.visitId !== visit.id) throw new HttpError(400, 'BAD_FIELD', 'This analysis is not one of the visit\'s.', { field: 'analysisId' });
  }
  const at = now();
  const user = me(ctx);
  const record = {
    id: newId(), visitId: visit.id, siteId: visit.siteId ?? null, analysisId, rating: body.rating,
    clinicianNotes: text(body.clinicianNotes) || null, userId: user.id, userName: user.name, createdAt: at, updatedAt: at,
  };
  store.insert(FEEDBACK, '', record);
  return { status: 201, body: record };
}

const DAY = /^\d{4}-\d{2}-\d{2}$/;

// The first instant of a local day, as ISO text; null for a day that does not exist.
function dayStart(day, field) {
  if (!DAY.test(day)) throw new HttpError(400, 'BAD_QUERY', `${field} must be a day written YYYY-MM-DD.`, { field });
  const [y, m, d] = day.split('-').map(Number);
  const at = new Date(y, m - 1, d);
  if (at.getFullYear() !== y || at.getMonth() !== m - 1 || at.getDate() !== d) throw new HttpError(400, 'BAD_QUERY', `${field} is not a day of the calendar.`, { field });
  return at;
}

// GET /api/cds/feedback/dashboard[?dateFrom=&dateTo=]: counts per rating, total, helpfulRate
// (helpful of total, in percent with one decimal) and the ratings newest first (the last 1,000).
function dashboard(ctx) {
  const q = ctx.url.searchParams;
  const { from, where, args } = atUserSites(ctx, FEEDBACK);
  if (q.get('dateFrom')) {
    where.push("data ->> '$.createdAt' >= ?");
    args.push(dayStart(q.get('dateFrom'), 'dateFrom').toISOString());
  }
  if (q.get('dateTo')) {
    const end = dayStart(q.get('dateTo'), 'dateTo');
    end.setDate(end.getDate() + 1);
    where.push("data ->> '$.createdAt' < ?");
    args.push(end.toISOString());
  }
  const { db } = ctx.app.store;
  const counts = Object.fromEntries(RATINGS.map((r) => [r, 0]));
  let total = 0;
  for (const row of prepared(db, `SELECT data ->> '$.rating' AS rating, COUNT(*) AS n ${from} WHERE ${where.join(' AND ')} GROUP BY 1`).all(...args)) {
    total += row.n;
    if (row.rating in counts) counts[row.rating] = row.n;
  }
  const feedbackItems = prepared(db, `SELECT data ${from} WHERE ${where.join(' AND ')} ORDER BY data ->> '$.createdAt' DESC, seq DESC LIMIT 1000`)
    .all(...args).map((r) => JSON.parse(r.data))
    .map((f) => ({ id: f.id, visitId: f.visitId, rating: f.rating, clinicianNotes: f.clinicianNotes ?? null, userName: f.userName ?? null, createdAt: f.createdAt }));
  return {
    status: 200,
    body: {
      total, helpful: counts.HELPFUL, partiallyHelpful: counts.PARTIALLY_HELPFUL, notHelpful: counts.NOT_HELPFUL, harmful: counts.HARMFUL,
      helpfulRate: total ? Math.round((counts.HELPFUL / total) * 1000) / 10 : 0,
      feedbackItems,
    },
  };
}

module.exports = { FEEDBACK, RATINGS, addFeedback, dashboard };
