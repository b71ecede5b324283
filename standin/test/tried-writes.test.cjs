'use strict';
// Writes that no other test got through: each answers 2xx once on its main path, so the suite's
// note of tried routes holds them (tools/untried-routes.cjs).

const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld } = require('../testkit/world.cjs');

test('a ward, a shift report, a print template and a clinical note, each changed through its own route', async (t) => {
  const { main, sending } = await startWorld(t);
  const admin = sending('ORG_ADMIN');
  const ok = async (method, path, body, status = 200) => {
    const res = await admin(method, path, body);
    assert.equal(res.status, status, `${method} ${path}: ${JSON.stringify(res.body)}`);
    return res.body;
  };

  const ward = await ok('POST', '/api/wards', { name: 'Spare ward', wardType: 'GENERAL', dailyRate: '20000', siteId: main }, 201);
  await ok('DELETE', `/api/wards/${ward.id}`);
  assert.equal((await admin('GET', `/api/wards/${ward.id}`)).status, 404);

  const report = await ok('POST', '/api/shift-reports', { shiftType: 'MORNING', shiftDate: '2025-03-01', siteId: main }, 201);
  const replaced = await ok('PUT', `/api/shift-reports/${report.id}`, { shiftType: 'NIGHT', shiftDate: '2025-03-02', notes: 'Quiet', siteId: main });
  assert.deepEqual([replaced.shiftType, replaced.notes, replaced.createdAt], ['NIGHT', 'Quiet', report.createdAt]);

  const template = await ok('POST', '/api/admin/config/print-templates', { key: 'RECEIPT', name: 'Receipt', templateHtml: '<p>\n\t{{total}}</p>' }, 201);
  assert.equal((await ok('PATCH', `/api/admin/config/print-templates/${template.id}`, { name: 'Receipt (A5)', templateHtml: '<p>{{total}}</p>' })).name, 'Receipt (A5)');
  assert.equal((await ok('POST', `/api/admin/config/print-templates/${template.id}/version`, {}, 201)).version, 2);

  const patient = await ok('POST', '/api/patients', { firstName: 'Ruth', lastName: 'Akello', sex: 'F', siteId: main }, 201);
  const visit = await ok('POST', '/api/visits', { patientId: patient.id, siteId: main, visitType: 'OPD' }, 201);
  const note = await ok('POST', `/api/visits/${visit.id}/clinical-notes`, { noteType: 'PROGRESS', content: 'Stable overnight', assessment: 'Improving', plan: 'Review at noon' }, 201);
  assert.deepEqual([note.content, note.plan], ['Stable overnight', 'Review at noon']);
});
