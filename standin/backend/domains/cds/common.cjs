'use strict';
// What decision support's routes share: the online AI service's switch, the caller as the records
// name them, and the short helpers its replies are built with.

const { HttpError } = require('../../http.cjs');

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

module.exports = { requireOnline, me, text, SOURCE };
