'use strict';
// Decision support against the demo organisation: the visit list of a site (none for an empty
// site), a visit's context gathered from its owners, analyses built from it and recorded for the
// history, ratings counted on the dashboard by day, gap rules that fire on an analysis; with the
// online service off an analysis fails and nothing is recorded; another site's visit is not there;
// a role without the grant writes nothing.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startDemoWorld, withRecords } = require('../testkit/world.cjs');
const { api } = require('../testkit/harness.cjs');
const { changeControl } = require('../backend/domains/installcare/control.cjs');

const PASSWORD = 'demo cds password';

const count = (dataDir, collection) => withRecords(dataDir, (s) => s.count(collection));

test('decision support on the demo organisation', async (t) => {
  const { sending, dataDir, ready, bearers } = await startDemoWorld(t, { password: PASSWORD, who: ['consultant', 'nurse', 'medical.director', 'org.admin', 'platform.support.admin', 'platform.super.admin'] });
  // Signed in offline (the demo accounts need no code then); the AI service is reachable from here on.
  changeControl(dataDir, (c) => { c.online = true; });
  // The consultant holds the doctor's view-only grants on decision support (the demo doctor signs in with a code).
  const doctor = sending('consultant');
  const nurse = sending('nurse');
  const director = sending('medical.director');
  const ok = (res, status = 200) => {
    assert.equal(res.status, status, JSON.stringify(res.body));
    return res.body;
  };
  const main = withRecords(dataDir, (s) => s.get('visits', '', 'demo-visit-7').siteId);
  const elsewhere = withRecords(dataDir, (s) => s.listAll('visits').find((v) => v.siteId && v.siteId !== main));

  await t.test('the visit list by siteId: the site\'s visits, none for an empty one', async () => {
    const rows = ok(await doctor('GET', `/api/visits?siteId=${main}`));
    assert.ok(rows.length >= 10 && rows.every((v) => v.siteId === main));
    assert.ok(rows.some((v) => v.id === 'demo-visit-7'));
    assert.deepEqual(ok(await doctor('GET', '/api/visits?siteId=')), []);
    assert.ok(ok(await doctor('GET', '/api/visits?site_id=')).length >= rows.length, 'the queue\'s empty site_id keeps every visit');
    assert.equal((await doctor('GET', `/api/visits?siteId=${elsewhere.siteId}`)).status, 403);
  });

  await t.test('a visit\'s context: visit, patient, vitals, diagnoses and orders from their owners', async () => {
    const c = ok(await doctor('GET', '/api/cds/visits/demo-visit-7/context'));
    assert.equal(c.visit.id, 'demo-visit-7');
    assert.equal(c.patient.id, 'demo-pat-7');
    assert.ok(c.vitals.length === 1 && c.vitals[0].bloodPressure);
    assert.equal(c.diagnoses[0].icdCode, 'J06.9');
    assert.equal(c.notes[0].complaints, 'Fever and headache for three days');
    assert.deepEqual(Object.keys(c.orders).sort(), ['imaging', 'lab', 'prescriptions']);
    assert.equal((await doctor('GET', `/api/cds/visits/${elsewhere.id}/context`)).status, 404);
    assert.equal((await doctor('GET', '/api/cds/visits/no-such-visit/context')).status, 404);
  });

  await t.test('an analysis answers its mode and question from the context, fires gap rules and joins the history', async () => {
    const rule = ok(await director('POST', '/api/cds/gap-rules', { name: 'Missing Allergy Status', ruleType: 'MISSING_FIELD', isActive: true }), 201);
    const a = ok(await doctor('POST', '/api/cds/visits/demo-visit-7/analyze', { question: '  What should I rule out?  ', mode: 'DIFFERENTIAL' }));
    assert.equal(a.mode, 'DIFFERENTIAL');
    assert.equal(a.question, 'What should I rule out?');
    assert.match(a.source, /stand-in/);
    assert.ok(a.points.some((p) => p.includes('Acute upper respiratory infection')), JSON.stringify(a.points));
    assert.deepEqual(a.gaps.filter((g) => g.ruleId === rule.id).map((g) => g.finding), ['Not recorded: allergy status.']);
    const history = ok(await doctor('GET', '/api/cds/audit-history')).data;
    assert.deepEqual([history[0].id, history[0].mode, history[0].question], [a.id, 'DIFFERENTIAL', 'What should I rule out?']);
    // The patient with a recorded penicillin allergy does not fire the allergy rule.
    const allergic = ok(await doctor('POST', '/api/cds/visits/demo-visit-4/analyze', { question: 'Any risks?', mode: 'RISK' }));
    assert.ok(!allergic.gaps.some((g) => g.ruleId === rule.id));
    assert.ok(allergic.points.some((p) => p.includes('Penicillin')));
    ok(await director('DELETE', `/api/cds/gap-rules/${rule.id}`));

    const refused = [
      [{ question: '   ', mode: 'SUMMARY' }, 400, 'question'],
      [{ question: 'x', mode: 'GUESS' }, 400, 'mode'],
      [{ question: 'x', mode: 'SUMMARY', visitId: 'demo-visit-1' }, 400, 'visitId'],
    ];
    const before = count(dataDir, 'cds-analyses');
    for (const [body, status, field] of refused) {
      const res = await doctor('POST', '/api/cds/visits/demo-visit-7/analyze', body);
      assert.deepEqual([res.status, res.body.field], [status, field], JSON.stringify(body));
    }
    assert.equal((await doctor('POST', `/api/cds/visits/${elsewhere.id}/analyze`, { question: 'x', mode: 'SUMMARY' })).status, 404);
    assert.equal((await nurse('POST', '/api/cds/visits/demo-visit-7/analyze', { question: 'x', mode: 'SUMMARY' })).status, 403);
    assert.equal(count(dataDir, 'cds-analyses'), before, 'nothing recorded');
  });

  await t.test('offline, an analysis fails with NEEDS_INTERNET and records nothing; the context still reads', async () => {
    changeControl(dataDir, (c) => { c.online = false; });
    const before = count(dataDir, 'cds-analyses');
    const res = await doctor('POST', '/api/cds/visits/demo-visit-7/analyze', { question: 'What should I rule out?', mode: 'DIFFERENTIAL' });
    assert.equal(res.status, 503);
    assert.equal(res.body.code, 'NEEDS_INTERNET');
    assert.match(res.body.message, /online/);
    assert.equal(count(dataDir, 'cds-analyses'), before);
    ok(await doctor('GET', '/api/cds/visits/demo-visit-7/context'));
    changeControl(dataDir, (c) => { c.online = true; });
  });

  await t.test('ratings: the visit\'s site, counted on the dashboard by day; the doctor may rate, the nurse not', async () => {
    const today = new Date();
    const day = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const tomorrow = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1);
    const before = ok(await director('GET', `/api/cds/feedback/dashboard?dateFrom=${day(today)}&dateTo=${day(today)}`));
    const rated = ok(await doctor('POST', '/api/cds/feedback', { visitId: 'demo-visit-7', rating: 'HELPFUL' }), 201);
    assert.equal(rated.siteId, main);
    ok(await doctor('POST', '/api/cds/feedback', { visitId: 'demo-visit-7', rating: 'HELPFUL' }), 201); // rated again: kept
    const after = ok(await director('GET', `/api/cds/feedback/dashboard?dateFrom=${day(today)}&dateTo=${day(today)}`));
    assert.equal(after.total, before.total + 2);
    assert.equal(after.helpful, before.helpful + 2);
    assert.equal(after.feedbackItems[0].id !== undefined, true);
    assert.ok(after.feedbackItems.slice(0, 2).every((f) => f.rating === 'HELPFUL'));
    assert.equal(after.helpfulRate, Math.round((after.helpful / after.total) * 1000) / 10);
    const later = ok(await director('GET', `/api/cds/feedback/dashboard?dateFrom=${day(tomorrow)}`));
    assert.deepEqual([later.total, later.helpfulRate, later.feedbackItems], [0, 0, []]);
    const all = ok(await director('GET', '/api/cds/feedback/dashboard'));
    assert.ok(all.total >= after.total);
    assert.ok(all.feedbackItems.every((f, i) => i === 0 || all.feedbackItems[i - 1].createdAt >= f.createdAt), 'newest first');
    for (const q of ['?dateFrom=2025-02-30', '?dateTo=yesterday']) assert.equal((await director('GET', `/api/cds/feedback/dashboard${q}`)).status, 400, q);

    const stored = count(dataDir, 'cds-feedback');
    for (const [who, body, status] of [
      [nurse, { visitId: 'demo-visit-7', rating: 'HELPFUL' }, 403],
      [doctor, { visitId: elsewhere.id, rating: 'HELPFUL' }, 404],
      [doctor, { visitId: 'demo-visit-7', rating: 'GREAT' }, 400],
      [doctor, { visitId: 'demo-visit-7' }, 400],
      [doctor, { rating: 'HELPFUL' }, 400],
    ]) assert.equal((await who('POST', '/api/cds/feedback', body)).status, status, JSON.stringify(body));
    assert.equal((await doctor('GET', '/api/cds/feedback/dashboard')).status, 403);
    assert.equal(count(dataDir, 'cds-feedback'), stored);
  });

  await t.test('gap rules: added active, switched, deleted; a doctor changes none', async () => {
    const added = ok(await director('POST', '/api/cds/gap-rules', { name: '  Missing vitals  ', ruleType: 'MISSING_FIELD', isActive: true }), 201);
    assert.deepEqual([added.name, added.isActive], ['Missing vitals', true]);
    assert.equal(ok(await director('PATCH', `/api/cds/gap-rules/${added.id}`, { isActive: false })).isActive, false);
    assert.ok(ok(await director('GET', '/api/cds/gap-rules')).data.some((r) => r.id === added.id && r.isActive === false));
    const rules = count(dataDir, 'cds-gap-rules');
    for (const [who, method, path, body, status] of [
      [doctor, 'POST', '/api/cds/gap-rules', { name: 'x', ruleType: 'MISSING_FIELD' }, 403],
      [doctor, 'PATCH', `/api/cds/gap-rules/${added.id}`, { isActive: true }, 403],
      [doctor, 'DELETE', `/api/cds/gap-rules/${added.id}`, undefined, 403],
      [director, 'POST', '/api/cds/gap-rules', { name: '   ', ruleType: 'MISSING_FIELD' }, 400],
      [director, 'POST', '/api/cds/gap-rules', { name: 'x', ruleType: 'GUESS' }, 400],
      [director, 'POST', '/api/cds/gap-rules', { name: 'x' }, 400],
      [director, 'PATCH', '/api/cds/gap-rules/no-such-rule', { isActive: true }, 404],
    ]) assert.equal((await who(method, path, body)).status, status, `${method} ${path} ${JSON.stringify(body)}`);
    assert.equal(count(dataDir, 'cds-gap-rules'), rules);
    ok(await director('DELETE', `/api/cds/gap-rules/${added.id}`));
    assert.ok(!ok(await director('GET', '/api/cds/gap-rules')).data.some((r) => r.id === added.id));
  });

  await t.test('AI assistance: conversations and messages of the site, summary, draft, assessment; offline they fail', async () => {
    const threads = ok(await doctor('GET', '/api/ai/threads')).data;
    assert.ok(threads.length >= 3 && threads.every((th, i) => i === 0 || threads[i - 1].updatedAt >= th.updatedAt), 'latest changed first');
    const messages = ok(await doctor('GET', '/api/ai/threads/demo-ai-thread-1/messages')).data;
    assert.deepEqual(messages.map((m) => m.sender), ['Patient (Grace Nakato)', 'Reception', 'Patient (Grace Nakato)']);
    assert.deepEqual(ok(await doctor('GET', '/api/ai/threads/demo-ai-thread-4/messages')).data, []);
    assert.equal((await doctor('GET', '/api/ai/threads/no-such-thread/messages')).status, 404);

    const payload = messages.map(({ sender, content }) => ({ sender, content }));
    const summary = ok(await doctor('POST', '/api/ai/summarize', { messages: payload }));
    assert.match(summary.summary, /^3 message\(s\) from Patient \(Grace Nakato\), Reception\./);
    assert.match(summary.summary, /Should I keep taking the paracetamol\?/);
    // Messages without sender or content, as a client sends them when a stored one lacks either.
    assert.equal(ok(await doctor('POST', '/api/ai/summarize', { messages: [{ sender: '', content: '' }] })).summary, 'The conversation holds no message text to summarise.');
    const draft = ok(await doctor('POST', '/api/ai/draft-reply', { messages: payload, goal: 'respond helpfully' }));
    assert.match(draft.draft, /paracetamol/);
    const assessed = ok(await doctor('POST', '/api/ai/clinical-assist', { patientId: 'demo-pat-4', symptoms: 'fever and chest pain' }));
    assert.deepEqual(assessed.redFlags, ['Chest pain: an ECG and urgent review.']);
    assert.ok(assessed.considerations.includes('Recorded allergy: Penicillin.'));
    assert.equal(ok(await doctor('POST', '/api/ai/clinical-assist', { patientId: '', symptoms: 'cough' })).patientId, null);

    for (const [path, body, field] of [
      ['/api/ai/summarize', {}, 'messages'],
      ['/api/ai/summarize', { messages: ['hello'] }, 'messages'],
      ['/api/ai/draft-reply', { messages: payload, tone: 'warm' }, 'tone'],
      ['/api/ai/clinical-assist', { patientId: 'no-such-patient', symptoms: 'cough' }, 'patientId'],
    ]) {
      const res = await doctor('POST', path, body);
      assert.deepEqual([res.status, res.body.field], [400, field], `${path} ${JSON.stringify(body)}`);
    }
    assert.equal((await nurse('POST', '/api/ai/summarize', { messages: payload })).status, 403);
    assert.equal((await nurse('GET', '/api/ai/threads')).status, 403);

    changeControl(dataDir, (c) => { c.online = false; });
    for (const [path, body] of [['/api/ai/summarize', { messages: payload }], ['/api/ai/draft-reply', { messages: payload }], ['/api/ai/clinical-assist', { symptoms: 'cough' }]]) {
      const res = await doctor('POST', path, body);
      assert.deepEqual([res.status, res.body.code], [503, 'NEEDS_INTERNET'], path);
    }
    changeControl(dataDir, (c) => { c.online = true; });
  });

  await t.test('escalations: acknowledged and resolved by a doctor, a resolved one stays resolved', async () => {
    const rows = ok(await doctor('GET', '/api/escalations')).data;
    assert.deepEqual(new Set(rows.map((e) => e.status)), new Set(['OPEN', 'ACKNOWLEDGED', 'RESOLVED']));
    assert.equal(ok(await doctor('PATCH', '/api/escalations/demo-esc-1', { status: 'ACKNOWLEDGED' })).status, 'ACKNOWLEDGED');
    const resolved = ok(await doctor('PATCH', '/api/escalations/demo-esc-2', { status: 'RESOLVED' }));
    assert.ok(resolved.resolvedAt);
    assert.equal((await doctor('PATCH', '/api/escalations/demo-esc-2', { status: 'ACKNOWLEDGED' })).status, 409);
    for (const [who, id, body, status] of [
      [doctor, 'demo-esc-1', { status: 'OPEN' }, 400],
      [doctor, 'demo-esc-1', {}, 400],
      [doctor, 'no-such-escalation', { status: 'RESOLVED' }, 404],
      [nurse, 'demo-esc-1', { status: 'RESOLVED' }, 403],
    ]) assert.equal((await who('PATCH', `/api/escalations/${id}`, body)).status, status, JSON.stringify(body));
    assert.equal(withRecords(dataDir, (s) => s.get('escalations', '', 'demo-esc-1').status), 'ACKNOWLEDGED');
  });

  await t.test('knowledge base: a file upload as the client builds it, pasted text, chunks, view and switch', async () => {
    const admin = sending('org.admin');
    const support = sending('platform.support.admin');
    const departments = ok(await support('GET', '/api/departments'));
    const opd = departments.find((d) => d.siteId === main && d.name === 'General OPD');
    const otherDept = departments.find((d) => d.siteId !== main);
    const BOUNDARY = '----veltorakb7d3f';
    const form = (parts, file) => Buffer.concat([
      ...parts.map(([name, value]) => Buffer.from(`--${BOUNDARY}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`)),
      Buffer.from(`--${BOUNDARY}\r\nContent-Disposition: form-data; name="file"; filename="${file.name}"\r\nContent-Type: application/octet-stream\r\n\r\n`),
      file.bytes, Buffer.from(`\r\n--${BOUNDARY}--\r\n`),
    ]);
    const upload = (who, parts, f) => api(ready, 'POST', '/api/admin/kb/documents/upload',
      { bearer: bearers[who], rawBody: form(parts, f), headers: { 'content-type': `multipart/form-data; boundary=${BOUNDARY}` } });
    const guide = `# Dosing guide\n\n${'Give with food. '.repeat(80)}\n\nSecond part.`;
    const md = ok(await upload('org.admin', [['title', 'dosing.guide'], ['departmentId', opd.id]], { name: 'dosing.guide.md', bytes: Buffer.from(guide) }), 201);
    assert.deepEqual([md.title, md.departmentId, md.siteId, md.isActive, md.fileName], ['dosing.guide', opd.id, main, true, 'dosing.guide.md']);
    assert.ok(md.chunkCount >= 2 && !('content' in md));
    const pdf = ok(await upload('platform.support.admin', [['title', 'Scanned circular']], { name: 'circular.pdf', bytes: Buffer.from('%PDF-1.4 \u0000\u0001') }), 201);
    assert.deepEqual([pdf.departmentId, pdf.siteId, pdf.chunkCount], [null, null, 0]);
    const pasted = ok(await admin('POST', '/api/admin/kb/documents', { title: 'Short protocol', content: 'Wash hands.\n\nWear gloves.', departmentId: null }), 201);
    assert.equal(pasted.chunkCount, 1);

    const detail = ok(await admin('GET', `/api/admin/kb/documents/${md.id}`));
    assert.equal(detail.content, guide);
    assert.deepEqual(detail.chunks.map((c) => c.index), detail.chunks.map((_, i) => i));
    assert.ok(detail.chunks.every((c) => c.tokenCount > 0 && c.content.length <= 1000));
    assert.equal(ok(await admin('GET', `/api/admin/kb/documents/${pdf.id}`)).content, null);
    const rows = ok(await admin('GET', '/api/admin/kb/documents')).data;
    assert.deepEqual(rows.slice(0, 3).map((d) => d.id), [pasted.id, pdf.id, md.id]);
    assert.ok(rows.every((d) => !('content' in d) && !('chunks' in d) && typeof d.chunkCount === 'number'));
    assert.ok(rows.some((d) => d.id === 'demo-kb-4' && d.chunkCount === 0) && rows.some((d) => d.id === 'demo-kb-5' && d.isActive === false));
    assert.equal(ok(await admin('PATCH', `/api/admin/kb/documents/${md.id}`, { isActive: false })).isActive, false);

    const stored = count(dataDir, 'kb-documents');
    for (const [res, status, field] of [
      [await upload('org.admin', [['title', '   ']], { name: 'a.txt', bytes: Buffer.from('x') }), 400, 'title'],
      [await upload('org.admin', [['title', 'x'], ['departmentId', 'no-such-department']], { name: 'a.txt', bytes: Buffer.from('x') }), 400, 'departmentId'],
      [await upload('org.admin', [['title', 'x'], ['colour', 'red']], { name: 'a.txt', bytes: Buffer.from('x') }), 400, 'colour'],
      [await admin('POST', '/api/admin/kb/documents', { title: 'x', content: '  ', departmentId: null }), 400, 'content'],
      [await admin('POST', '/api/admin/kb/documents', { title: 'x', departmentId: null }), 400, 'content'],
      [await admin('PATCH', `/api/admin/kb/documents/${md.id}`, {}), 400, 'isActive'],
      [await doctor('POST', '/api/admin/kb/documents', { title: 'x', content: 'y', departmentId: null }), 403, undefined],
      [await upload('consultant', [['title', 'x']], { name: 'a.txt', bytes: Buffer.from('x') }), 403, undefined],
    ]) assert.deepEqual([res.status, res.body.field], [status, field], JSON.stringify(res.body));
    assert.equal(count(dataDir, 'kb-documents'), stored);
    // The medical director, of the main site only, files nothing under another site's department.
    assert.equal((await director('POST', '/api/admin/kb/documents', { title: 'x', content: 'y', departmentId: otherDept.id })).status, 404);
    assert.equal(count(dataDir, 'kb-documents'), stored);
  });

  await t.test('disease catalogue: pages, search, category and hidden entries in SQL; edits and hiding by the platform; the workspace search', async () => {
    const admin = sending('org.admin');
    const platform = sending('platform.super.admin');
    const list = async (who, q) => ok(await who('GET', `/api/admin/disease-catalog?${q}`));
    const first = await list(admin, 'page=1&limit=50');
    assert.equal(first.rows.length, 50);
    assert.ok(first.total > 50, 'more than a page');
    assert.ok(first.stats.total >= first.total + 2 && first.stats.hidden >= 2, JSON.stringify(first.stats));
    assert.ok(first.stats.categories.includes('Infectious') && first.stats.categories.includes('Respiratory'));
    assert.deepEqual(Object.keys(first.rows[0]).sort(), ['category', 'description', 'diseaseCode', 'diseaseName', 'icdCode', 'id', 'isHidden', 'name']);
    const second = await list(admin, 'page=2&limit=50');
    assert.equal(second.total, first.total);
    assert.ok(!second.rows.some((r) => first.rows.some((f) => f.id === r.id)), 'pages do not overlap');
    const lastPage = await list(admin, `page=${Math.ceil(first.total / 50)}&limit=50`);
    assert.equal(lastPage.rows.length, first.total - (Math.ceil(first.total / 50) - 1) * 50);

    // Search by name, code or ICD code in any case; blanks are searched as typed.
    for (const [q, expect] of [['mALaria', 'demo-dx-1'], ['dc-j06', 'demo-dx-2'], ['i10', 'demo-dx-4']]) {
      assert.ok((await list(admin, `page=1&limit=50&q=${encodeURIComponent(q)}`)).rows.some((r) => r.id === expect), q);
    }
    const spaced = await list(admin, `page=1&limit=50&q=${encodeURIComponent('Malaria, unspecified')}`);
    assert.ok(spaced.rows.some((r) => r.id === 'demo-dx-1') && spaced.rows.every((r) => r.diseaseName.toLowerCase().includes('malaria, unspecified')));
    assert.equal((await list(admin, 'page=1&limit=50&q=%20%20%20zzz')).total, 0);
    const resp = await list(admin, `page=1&limit=50&category=${encodeURIComponent('Respiratory')}`);
    assert.ok(resp.total >= 2 && resp.rows.every((r) => r.category === 'Respiratory'));
    const hidden = await list(admin, 'page=1&limit=200&showHidden=true&q=retired');
    assert.ok(hidden.rows.length >= 2 && hidden.rows.every((r) => r.isHidden === true));
    assert.equal((await list(admin, 'page=1&limit=50&q=retired')).total, 0);
    for (const q of ['page=0', 'limit=500', 'page=x']) assert.equal((await admin('GET', `/api/admin/disease-catalog?${q}`)).status, 400, q);
    assert.equal((await doctor('GET', '/api/admin/disease-catalog?page=1&limit=50')).status, 403);

    // The platform edits and hides; the workspace's search then leaves the entry out.
    const search = async (q) => ok(await doctor('GET', `/api/disease-catalog?q=${encodeURIComponent(q)}&limit=20`));
    assert.ok((await search('gastritis')).some((d) => d.id === 'demo-dx-8'));
    const edited = ok(await platform('PUT', '/api/admin/disease-catalog/demo-dx-8', { diseaseName: 'Gastritis, chronic', diseaseCode: 'DC-K29.5', icdCode: 'K29.5', category: 'Digestive', isHidden: false }));
    assert.deepEqual([edited.diseaseName, edited.icdCode, edited.isHidden], ['Gastritis, chronic', 'K29.5', false]);
    assert.equal((await search('K29.5'))[0].description, 'Gastritis, chronic');
    assert.equal(ok(await platform('PATCH', '/api/admin/disease-catalog/demo-dx-8/toggle-hidden')).isHidden, true);
    assert.deepEqual((await search('gastritis')).filter((d) => d.id === 'demo-dx-8'), []);
    assert.ok(!(await search('')).some((d) => d.isHidden === true), 'no hidden entry offered');
    assert.ok((await list(admin, 'page=1&limit=50&showHidden=true&q=K29.5')).rows.some((r) => r.id === 'demo-dx-8'));
    assert.equal(ok(await sending('platform.support.admin')('PATCH', '/api/admin/disease-catalog/demo-dx-8/toggle-hidden')).isHidden, false);
    assert.equal((await search('K29.5')).length, 1);
    assert.equal((await search('gastritis')).length <= 20, true);

    const before = withRecords(dataDir, (s) => JSON.stringify(s.get('disease-catalog', '', 'demo-dx-8')));
    for (const [who, method, path, body, status] of [
      [admin, 'PATCH', '/api/admin/disease-catalog/demo-dx-8/toggle-hidden', undefined, 403],
      [admin, 'PUT', '/api/admin/disease-catalog/demo-dx-8', { diseaseName: 'x' }, 403],
      [director, 'PUT', '/api/admin/disease-catalog/demo-dx-8', { diseaseName: 'x' }, 403],
      [platform, 'PUT', '/api/admin/disease-catalog/demo-dx-8', { diseaseName: '   ' }, 400],
      [platform, 'PUT', '/api/admin/disease-catalog/demo-dx-8', { diseaseName: 'x', isHidden: 'yes' }, 400],
      [platform, 'PUT', '/api/admin/disease-catalog/no-such-entry', { diseaseName: 'x' }, 404],
      [platform, 'PATCH', '/api/admin/disease-catalog/no-such-entry/toggle-hidden', undefined, 404],
    ]) assert.equal((await who(method, path, body)).status, status, `${method} ${path} ${JSON.stringify(body)}`);
    assert.equal(withRecords(dataDir, (s) => JSON.stringify(s.get('disease-catalog', '', 'demo-dx-8'))), before);
  });
});
