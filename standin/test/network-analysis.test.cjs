'use strict';
// The command centre's analysis views on the seeded demo: every view takes every global filter
// key and refuses a bad one; the funnel counts what got at least that far and each stage opens
// its list; performance pages and searches with medians as {median, n}; compliance filters by
// severity and subject while its counts stay by subject; finance is the managers'; activity
// pages by `hasMore` and narrows by area.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');

const PASSWORD = 'demo password for the network analysis';
const GLOBAL = 'preset=LAST_30_DAYS&dateFrom=&dateTo=&providerId=&locationId=&practitionerId=&status=&urgency=&payorType=&schemeId=&paymentStatus=&claimStatus=';
const VIEWS = ['flow', 'providers', 'practitioners', 'services', 'metrics', 'compliance', 'finance', 'finance/exceptions', 'activity'];

test('the command centre analysis views on the demo organisation', async (t) => {
  const { as } = await startDemoWorld(t, { password: PASSWORD, who: ['org.admin', 'site.admin'] });
  const admin = as('org.admin');
  const get = async (path, who = admin) => {
    const res = await who('GET', path);
    assert.equal(res.status, 200, `${path}: ${JSON.stringify(res.body)}`);
    return res.body;
  };

  await t.test('every view takes the global filters and refuses a bad one', async () => {
    for (const view of VIEWS) {
      await get(`/api/network/command/${view}?${GLOBAL}`);
      for (const bad of ['preset=SOMETIME', 'status=SCHEDULED', 'dateFrom=2026-02-30']) {
        assert.equal((await admin('GET', `/api/network/command/${view}?${bad}`)).status, 400, `${view} ${bad}`);
      }
    }
    for (const view of ['finance', 'finance/exceptions']) assert.equal((await as('site.admin')('GET', `/api/network/command/${view}`)).status, 403, view);
  });

  await t.test('flow: stages never grow down the funnel; each stage and status count opens its list with that many rows', async () => {
    const flow = await get(`/api/network/command/flow?${GLOBAL}`);
    assert.deepEqual(flow.funnel.map((s) => s.label), ['Created', 'Sent', 'Accepted', 'Scheduled', 'Completed']);
    flow.funnel.slice(1).forEach((s, i) => assert.ok(s.count <= flow.funnel[i].count, s.label));
    for (const entry of [...flow.funnel, ...flow.operations]) {
      const list = await get(`/api/network/command/lists/${entry.listKey}?${GLOBAL}&page=1&limit=200`);
      assert.equal(list.total, entry.count, entry.listKey);
    }
    const none = await get('/api/network/command/flow?preset=CUSTOM&dateFrom=2020-01-01&dateTo=2020-01-31');
    assert.deepEqual(none.funnel.map((s) => s.count), [0, 0, 0, 0, 0]);
  });

  await t.test('performance: 25 a page by default, a search in the name, medians with their sample size', async () => {
    const providers = await get(`/api/network/command/providers?${GLOBAL}&page=1&limit=25`);
    // The demo's twelve partner providers of the organisation, in every status.
    assert.deepEqual([providers.total, providers.limit, providers.rows.length], [12, 25, 12]);
    const imaging = providers.rows.find((r) => r.id === 'demo-npp-1');
    assert.equal(imaging.response.n > 0 && typeof imaging.response.median, 'number');
    const idle = providers.rows.find((r) => r.id === 'demo-npp-3');
    assert.deepEqual([idle.referralsReceived, 'acceptanceRate' in idle, idle.response, idle.eligibility], [0, false, { n: 0 }, 'INELIGIBLE']);
    assert.deepEqual((await get(`/api/network/command/providers?${GLOBAL}&q=elgon`)).rows.map((r) => r.id), ['demo-npp-2']);
    assert.deepEqual((await get(`/api/network/command/providers?${GLOBAL}&page=4&limit=5`)).rows.length, 0);
    assert.deepEqual((await get(`/api/network/command/providers?${GLOBAL}&page=3&limit=5`)).rows.length, 2);
    const people = await get(`/api/network/command/practitioners?${GLOBAL}`);
    const kato = people.rows.find((r) => r.id === 'demo-np-1');
    assert.deepEqual([kato.eligibility, kato.licenceStatus], ['INELIGIBLE', 'EXPIRED']);
    const services = await get(`/api/network/command/services?${GLOBAL}`);
    assert.equal(typeof services.capacityNote, 'string');
    assert.ok(services.rows.every((r) => typeof r.volume === 'number' && 'response' in r));
    const detail = await get(`/api/network/command/practitioners/demo-np-1?${GLOBAL}`);
    assert.deepEqual(detail.compliance[0].severity, 'ACTION_NOW');
    const declines = await get(`/api/network/command/providers/demo-npp-4?${GLOBAL}`);
    assert.deepEqual(declines.declineReasons, [{ reason: 'No cardiologist available this month.', n: 1 }]);
    assert.equal((await admin('GET', '/api/network/command/providers/no-such')).status, 404);
  });

  await t.test('metrics: the overall medians, acceptance and a trend over two periods of one length', async () => {
    const m = await get(`/api/network/command/metrics?${GLOBAL}`);
    for (const key of ['response', 'scheduling', 'service', 'result', 'review']) assert.equal(typeof m.overall[key].n, 'number', key);
    assert.equal(m.overall.acceptanceRate, m.overall.accepted / (m.overall.accepted + m.overall.declined));
    assert.equal(m.trend.daily.length, 30);
    assert.equal(m.trend.daily.reduce((s, d) => s + d.n, 0), m.trend.current.created);
  });

  await t.test('compliance: severity and subject filter the rows; the counts follow the subject only', async () => {
    const all = await get(`/api/network/command/compliance?${GLOBAL}&page=1&limit=25`);
    const sum = Object.values(all.counts).reduce((a, b) => a + b, 0);
    assert.equal(all.total, sum);
    const now = await get('/api/network/command/compliance?severity=ACTION_NOW&page=1&limit=25');
    assert.deepEqual([now.total, now.counts], [all.counts.actionNow, all.counts]);
    assert.ok(now.rows.every((r) => r.severity === 'ACTION_NOW' && r.link.tab));
    const providers = await get('/api/network/command/compliance?subjectType=PROVIDER');
    assert.ok(providers.rows.every((r) => r.link.tab === 'providers'));
    assert.equal((await admin('GET', '/api/network/command/compliance?subjectType=CLINIC')).status, 400);
  });

  await t.test('finance: totals per currency of the services completed in the period; a payor narrows them', async () => {
    const all = await get(`/api/network/command/finance?${GLOBAL}`);
    assert.deepEqual(all.totals.map((x) => [x.currency, x.services, x.gross, x.outstanding]), [['UGX', 3, 550000, 280000]]);
    const self = await get('/api/network/command/finance?preset=LAST_30_DAYS&payorType=SELF_PAY');
    assert.deepEqual(self.totals.map((x) => [x.services, x.gross]), [[1, 250000]]);
    const exceptions = await get(`/api/network/command/finance/exceptions?${GLOBAL}&page=1&limit=25`);
    assert.ok(exceptions.rows.some((r) => r.reference === 'NW-REF-7750' && r.label === 'Completed but not billed'));
  });

  await t.test('activity: newest first, narrowed by area, paged by hasMore', async () => {
    const first = await get(`/api/network/command/activity?${GLOBAL}&page=1&limit=4`);
    assert.deepEqual([first.rows.length, first.hasMore], [4, true]);
    const second = await get(`/api/network/command/activity?${GLOBAL}&page=2&limit=4`);
    assert.deepEqual(second.hasMore, false);
    const times = [...first.rows, ...second.rows].map((r) => r.at);
    assert.deepEqual(times, [...times].sort().reverse());
    const results = await get(`/api/network/command/activity?${GLOBAL}&area=RESULT`);
    assert.deepEqual(results.rows.map((r) => [r.label, r.linkType, r.linkId]), [['Result returned', 'referral', 'demo-nref-10']]);
    assert.ok(!('linkId' in first.rows.find((r) => r.linkType === 'finance')));
    assert.equal((await admin('GET', '/api/network/command/activity?area=BILLING')).status, 400);
  });
});
