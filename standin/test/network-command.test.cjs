'use strict';
// The network command centre on the seeded demo: the summary by role and filters, the filter
// choices, the lists behind the counts with their paging, and the exceptions with the managers'
// handling (the site administrator reads them but acts on none).

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld } = require('../testkit/world.cjs');
const { openRecords, recordsDigest } = require('../testkit/route-walk.cjs');

const PASSWORD = 'demo password for the network';

test('the command centre on the demo organisation', async (t) => {
  const { as, dataDir } = await startDemoWorld(t, { password: PASSWORD, who: ['org.admin', 'site.admin', 'institutional.owner', 'nurse'] });
  const db = openRecords(dataDir);
  t.after(() => db.close());
  const admin = as('org.admin');
  const siteAdmin = as('site.admin');
  const get = async (who, path) => {
    const res = await who('GET', path);
    assert.equal(res.status, 200, `${path}: ${JSON.stringify(res.body)}`);
    return res.body;
  };

  await t.test('the summary: every section and the finance counts for a manager; no finance and no handling for a site administrator', async () => {
    const full = await get(admin, '/api/network/command?preset=LAST_7_DAYS');
    assert.deepEqual(full.sections, { operations: true, clinical: true, compliance: true, finance: true });
    assert.equal(full.canManage, true);
    for (const key of ['referralsToday', 'referralsInPeriod', 'openReferrals', 'stalledPatient', 'providerNoResponse', 'notScheduled',
      'resultsToReturn', 'urgentAwaitingReview', 'followUpsOverdue', 'respOverdue', 'activePractitioners', 'activeProviders']) {
      assert.equal(typeof full.counts[key], 'number', key);
      assert.equal(typeof full.labels[key], 'string', key);
    }
    assert.equal(full.counts.activePractitioners, 3);
    assert.equal(full.counts.providerNoResponse, 1);
    assert.deepEqual(full.attention.counts, { total: 5, escalated: 1, unacknowledged: 3, byPriority: { CRITICAL: 1, URGENT: 1, HIGH: 1, MEDIUM: 1, LOW: 1 } });
    assert.deepEqual(full.attention.top.map((e) => e.priority), ['CRITICAL', 'URGENT', 'HIGH', 'MEDIUM', 'LOW']);
    assert.deepEqual(Object.keys(full.finance), ['timestampNote', 'exceptionCount', 'openDisputes', 'settlementsAwaitingApproval', 'unattributedCompleted']);
    assert.equal(full.compliance.actionNow, 3, 'Dr. Kato and Dr. Auma (lapsed licences), Dr. Otim (no registration)');
    assert.equal(full.reconciliation.state, 'CURRENT');
    assert.equal(full.window.label, 'Last 7 days');

    const narrow = await get(siteAdmin, '/api/network/command?preset=LAST_7_DAYS');
    assert.equal(narrow.canManage, false);
    assert.equal(narrow.sections.finance, false);
    assert.equal('finance' in narrow, false);
    assert.ok(narrow.attention);
    assert.equal((await as('nurse')('GET', '/api/network/command')).status, 403);
  });

  await t.test('filters: every key taken, checked, and narrowing the counts', async () => {
    const open = async (query) => (await get(admin, `/api/network/command?preset=LAST_7_DAYS${query}`)).counts.openReferrals;
    const all = await open('');
    assert.ok(all >= 5);
    assert.equal(await open('&urgency=EMERGENCY'), 2);
    assert.equal(await open('&providerId=demo-npp-2&locationId=demo-npl-3'), 2);
    assert.equal(await open('&practitionerId=demo-np-1'), 1);
    assert.equal(await open('&status=SENT'), 1);
    assert.equal((await get(admin, '/api/network/command?preset=LAST_7_DAYS&payorType=INSURANCE&paymentStatus=UNBILLED&claimStatus=DRAFT&schemeId=')).counts.resultsToReturn, 1);
    const custom = await get(admin, '/api/network/command?preset=CUSTOM&dateFrom=2020-01-01&dateTo=2020-01-31');
    assert.deepEqual([custom.counts.referralsInPeriod, custom.window.description], [0, '2020-01-01 to 2020-01-31']);
    for (const query of ['?preset=LAST_YEAR', '?preset=CUSTOM&dateFrom=2020-02-30', '?urgency=SOON', '?preset=CUSTOM&dateFrom=2020-02-01&dateTo=2020-01-01',
      '?payorType=CASH']) {
      assert.equal((await admin('GET', `/api/network/command${query}`)).status, 400, query);
    }
  });

  await t.test('options and lists: the filter choices, and each count\'s list paged, with what opens a row', async () => {
    const options = await get(admin, '/api/network/command/options');
    assert.deepEqual(Object.keys(options), ['providers', 'locations', 'practitioners', 'schemes']);
    assert.equal(options.providers.length, 12); // the demo organisation's partner providers, none of the second organisation's
    assert.ok(options.locations.every((l) => options.providers.some((p) => p.id === l.providerId)));
    assert.ok(!options.practitioners.some((p) => p.name === 'Dr. Sarah Nansubuga'), 'a terminated practitioner is no choice');
    assert.ok(Array.isArray(options.schemes));

    const list = await get(admin, '/api/network/command/lists/openReferrals?preset=LAST_7_DAYS&page=1&limit=2');
    assert.deepEqual([list.kind, list.label, list.limit, list.rows.length], ['referral', 'Open referrals', 2, 2]);
    const second = await get(admin, `/api/network/command/lists/openReferrals?preset=LAST_7_DAYS&page=2&limit=2`);
    assert.notDeepEqual(second.rows.map((r) => r.id), list.rows.map((r) => r.id));
    const row = list.rows[0];
    for (const key of ['reference', 'statusLabel', 'urgency', 'providerName', 'serviceName', 'practitionerName', 'at', 'id', 'referralId']) assert.ok(key in row, key);
    const people = await get(admin, '/api/network/command/lists/activePractitioners');
    assert.deepEqual([people.kind, people.total], ['practitioner', 3]);
    assert.equal((await get(admin, '/api/network/command/lists/activeProviders')).kind, 'provider');
    assert.equal((await get(admin, '/api/network/command/lists/handoversPending')).kind, 'resp');
    assert.equal((await admin('GET', '/api/network/command/lists/noSuchList')).status, 404);
    assert.equal((await admin('GET', '/api/network/command/lists/openReferrals?limit=0')).status, 400);
  });

  await t.test('exceptions: by status, type, priority and escalation, paged; the detail with its history', async () => {
    const rows = async (query) => (await get(admin, `/api/network/command/exceptions${query}`)).rows.map((e) => e.key);
    assert.deepEqual(await rows('?status=UNRESOLVED&page=1&limit=25'), ['demo-nex-1', 'demo-nex-2', 'demo-nex-3', 'demo-nex-4', 'demo-nex-5']);
    assert.deepEqual(await rows('?status=UNRESOLVED&page=1&limit=25&priority=CRITICAL'), ['demo-nex-1']);
    assert.deepEqual(await rows('?status=UNRESOLVED&escalated=1'), ['demo-nex-1']);
    assert.deepEqual(await rows('?status=OPEN'), ['demo-nex-1', 'demo-nex-2', 'demo-nex-5']);
    assert.deepEqual(await rows('?status=DISMISSED'), ['demo-nex-6']);
    assert.deepEqual(await rows('?status=ALL&type=SETTLEMENT_DISPUTE'), ['demo-nex-7']);
    const paged = await get(admin, '/api/network/command/exceptions?status=ALL&page=2&limit=3');
    assert.deepEqual([paged.total, paged.rows.length, paged.page], [7, 3, 2]);
    assert.equal((await admin('GET', '/api/network/command/exceptions?status=LATE')).status, 400);
    const detail = await get(siteAdmin, '/api/network/command/exceptions/demo-nex-1');
    assert.deepEqual([detail.key, detail.link.tab, detail.link.id, detail.history[0].event], ['demo-nex-1', 'practitioners', 'demo-np-1', 'ESCALATED']);
    assert.equal((await admin('GET', '/api/network/command/exceptions/no-such')).status, 404);
  });

  await t.test('handling: the managers acknowledge, escalate, assign and dismiss; nothing on one dismissed or resolved', async () => {
    const post = (who, key, action, body = {}) => who('POST', `/api/network/command/exceptions/${key}/${action}`, { body });
    const before = recordsDigest(db);
    assert.equal((await post(siteAdmin, 'demo-nex-2', 'acknowledge')).status, 403);
    assert.equal(recordsDigest(db), before);
    const managers = (await get(siteAdmin, '/api/network/command/managers')).rows;
    assert.deepEqual(managers.map((m) => m.role).sort(), ['INSTITUTIONAL_OWNER', 'ORG_ADMIN']);

    assert.equal((await post(admin, 'demo-nex-2', 'acknowledge')).body.managementStatus, 'ACKNOWLEDGED');
    assert.equal((await post(admin, 'demo-nex-2', 'acknowledge')).status, 409);
    assert.equal((await post(admin, 'demo-nex-2', 'escalate')).body.escalation, 'ESCALATED');
    assert.equal((await post(admin, 'demo-nex-2', 'escalate')).status, 409);
    const wrong = await post(admin, 'demo-nex-2', 'assign', { assigneeUserId: 'someone-else' });
    assert.deepEqual([wrong.status, wrong.body.field], [400, 'assigneeUserId']);
    const owner = managers.find((m) => m.role === 'INSTITUTIONAL_OWNER');
    const assigned = (await post(as('institutional.owner'), 'demo-nex-2', 'assign', { assigneeUserId: owner.id })).body;
    assert.deepEqual([assigned.managementStatus, assigned.assigneeName], ['ASSIGNED', owner.name]);
    for (const reason of ['  ab  ', undefined]) {
      const res = await post(admin, 'demo-nex-2', 'dismiss', reason === undefined ? {} : { reason });
      assert.deepEqual([res.status, res.body.field], [400, 'reason'], String(reason));
    }
    const dismissed = (await post(admin, 'demo-nex-2', 'dismiss', { reason: 'abc' })).body;
    assert.deepEqual(dismissed.history.map((h) => [h.event, h.detail]), [['ACKNOWLEDGED', null], ['ESCALATED', null],
      ['ASSIGNED', `Assigned to ${owner.name}`], ['DISMISSED', 'abc']]);
    for (const key of ['demo-nex-2', 'demo-nex-6', 'demo-nex-7']) assert.equal((await post(admin, key, 'escalate')).status, 409, key);
    const after = (await get(admin, '/api/network/command?preset=LAST_7_DAYS')).attention.counts;
    assert.deepEqual([after.total, after.unacknowledged], [4, 2]);
  });

  await t.test('the demo: Dr. Kato\'s appointments still to come need a decision, and the others\' providers may take them', async () => {
    const affected = await get(admin, '/api/network/affected-appointments');
    assert.ok(affected.length >= 3);
    assert.ok(affected.every((a) => a.practitionerName === 'Dr. Joseph Kato' && a.scheduledFor >= new Date().toISOString()));
    const options = await get(admin, '/api/network/reassign-options');
    assert.ok(!options.some((o) => o.id === 'demo-prov-main-kato'));
    assert.ok(options.some((o) => o.id === 'demo-prov-main-okello'));
    const summary = await get(admin, '/api/network/licensing/summary');
    assert.ok(summary.cards.expired >= 1 && summary.cards.expiring7 >= 1 && summary.cards.renewalPending >= 1 && summary.cards.missingRequired >= 1);
    assert.equal((await get(admin, '/api/network/status')).enabled, false, 'the switch starts off');
  });
});
