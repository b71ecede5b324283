'use strict';
// What decision support's routes share: the online AI service's switch, the caller as the records
// name them, and the short helpers its replies are built with.

const { HttpError } = require('../../http.cjs');
const { siteIn } = require('../../store.cjs');
const { scopeIds } = require('../../site-access.cjs');

// The analyses, summaries, drafts and assessments are the online AI service's work: with the
// service out of reach they fail and say so, and nothing is recorded.
function requireOnline(ctx, what) {
  if (!ctx.app.online) {
    throw new HttpError(503, 'NEEDS_INTERNET', `${what} needs the online AI service, which cannot be reached. Check the internet connection and try again.`);
  }
}

const me = (ctx) => ({ id: ctx.session.user.id, name: ctx.session.user.fullName ?? null, role: ctx.session.user.role ?? null });

const text = (v) => (v === undefined || v === null ? '' : String(v)).trim();

// Every reply that plays the AI service says where it came from.
const SOURCE = 'stand-in (deterministic; no AI model)';

// The FROM and WHERE of a list of `collection`'s records at the user's sites (and those of no
// site): {from, where: [...], args: [...]}. With a site to narrow by, the statement reads the site
// index by name: the planner would otherwise walk the whole collection to keep its order.
function atUserSites(ctx, collection) {
  const where = ['collection = ?', "parent_id = ''"];
  const args = [collection];
  const sites = scopeIds(ctx.sites);
  if (!sites) return { from: 'FROM records', where, args };
  const clause = siteIn(sites);
  return { from: 'FROM records INDEXED BY records_by_site', where: [...where, clause.sql], args: [...args, ...clause.params] };
}

const statements = new WeakMap();

// One prepared statement per database and text.
function prepared(db, sql) {
  let byDb = statements.get(db);
  if (!byDb) statements.set(db, (byDb = new Map()));
  if (!byDb.has(sql)) byDb.set(sql, db.prepare(sql));
  return byDb.get(sql);
}

module.exports = { requireOnline, me, text, SOURCE, atUserSites, prepared };
