'use strict';
// How the network's AI clinical advisory service was used over the last 30 days, as aggregate
// counts only: whether a provider is configured, the prompt version, the requests' outcomes,
// latency and prompt tokens, and the requests by provider and model, by purpose and by the
// clinicians' feedback. No clinical content leaves the stored requests.

const { SETTINGS, orgOf, DAY_MS } = require('./common.cjs');
const { AI_REQUESTS, visibleRecords } = require('./care-common.cjs');

const countBy = (list, key) => {
  const out = new Map();
  for (const r of list) out.set(key(r), (out.get(key(r)) ?? 0) + 1);
  return out;
};

// GET /api/network/ai/operations
function operations(ctx) {
  const org = orgOf(ctx);
  const nowMs = Date.now();
  const settings = ctx.app.store.get(SETTINGS, '', org) ?? {};
  const recent = visibleRecords(ctx, AI_REQUESTS, org).filter((r) => Date.parse(r.createdAt) >= nowMs - 30 * DAY_MS);
  const succeeded = recent.filter((r) => r.outcome === 'SUCCEEDED');
  const timed = recent.filter((r) => Number.isFinite(r.latencyMs));
  const byProvider = [...countBy(recent, (r) => `${r.provider ?? ''}\u0000${r.model ?? ''}`)]
    .map(([k, requests]) => { const [provider, model] = k.split('\u0000'); return { provider, model, requests }; });
  const feedback = Object.fromEntries(countBy(recent.filter((r) => r.feedback), (r) => r.feedback));
  return {
    status: 200,
    body: {
      configured: settings.aiConfigured === true,
      promptVersion: settings.aiPromptVersion ?? null,
      requests: recent.length,
      succeeded: succeeded.length,
      failed: recent.filter((r) => r.outcome === 'FAILED' || r.outcome === 'REJECTED').length,
      unavailable: recent.filter((r) => r.outcome === 'UNAVAILABLE').length,
      // Left out when nothing was asked: there is no rate or latency to show.
      ...(recent.length ? { successRate: Math.round((succeeded.length / recent.length) * 1000) / 10 } : {}),
      ...(timed.length ? { averageLatencyMs: Math.round(timed.reduce((s, r) => s + r.latencyMs, 0) / timed.length) } : {}),
      promptTokens: recent.reduce((s, r) => s + (Number.isFinite(r.promptTokens) ? r.promptTokens : 0), 0),
      last24h: recent.filter((r) => Date.parse(r.createdAt) >= nowMs - DAY_MS).length,
      byProvider,
      byPurpose: [...countBy(recent, (r) => r.purpose ?? 'OTHER')].map(([purpose, requests]) => ({ purpose, requests })),
      feedback,
    },
  };
}

module.exports = { operations };
