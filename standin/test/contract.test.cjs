'use strict';
// The contract between the desktop client and the stand-in: every request the
// client's API layer, kit, shell and screens can send (read from the C++
// sources) reaches a route some area declares, with that method. A client
// path with a typo, or a request whose area has not declared it, fails here
// rather than in front of a user.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { readSource, readClient } = require('../testkit/client-paths.cjs');
const { declaredRoutes } = require('../backend/domains/index.cjs');
const { compileTemplate } = require('../backend/routes.cjs');

const ROOT = path.resolve(__dirname, '..', '..');
const CLIENT = ['src/core/api', 'src/kit', 'src/shell', 'src/screens'];

// Literals starting with /api/ that are not requests, or whose request the
// reader cannot place; each says why. An entry no longer found fails the test.
const NOT_REQUESTS = {
  'src/kit/network_kit.cpp /api/network/': 'the prefix that decides whether a path gets the organisation scope',
  // Paths put together from a named step; each route is walked by compliance-journey.test.cjs.
  'src/screens/platform/compliance_document.cpp /api/compliance/documents/{}': 'a document change: the suffix /legal-review-required or /enforcement follows',
  'src/screens/platform/compliance_version.cpp /api/compliance/versions/{}/': 'a version\'s step: submit, return, approve, publish or retire',
  'src/screens/platform/compliance_rules.cpp /api/compliance/compare?': 'the comparison\'s two references, form-encoded; the compare screen sends it as a GET',
};

// Files that keep GET paths apart from the call that sends them: the report catalogue holds each
// report's path beside its builders, and the reports screen sends whichever is chosen; the invoice
// workspace reads the patient's related records from one table, each on its own. Each literal
// there must be a GET some area declares.
const GET_PATH_TABLES = ['src/screens/reports/report_catalogue.cpp', 'src/screens/billing/invoice_workspace.cpp'];
// Requests the client's API layer can send whose area has not landed in the
// stand-in yet: no screen sends them today. Each names the area that will
// declare it. An entry that is now served, or no longer sent, fails the test:
// take it out.
const AWAITING_AREA = {
};

// Whether a declared route takes the client's template: literals equal, and a
// client parameter (which may be anything) only where the route has one too.
function takes(route, method, template) {
  if (route.method !== method) return false;
  const client = template.slice(1).split('/');
  const { segments } = compileTemplate(route.path);
  if (segments.length !== client.length) return false;
  return segments.every((seg, i) => (seg.param ? client[i] !== '' : seg.literal === client[i]));
}

test('the reader finds requests in the shapes the client writes', () => {
  const source = `
    // api->sendJson("GET", "/api/commented/out", true);
    /* call("GET", "/api/commented/too") */
    auto a = co_await api->sendJson("GET", "/api/sites/" + segment(siteId) + "/settings", true);
    auto b = co_await guarded(this, kit->call(QStringLiteral("POST"), ApiPath("/api/patients/{}/visits", id), query, body));
    auto c = co_await kit->call(editing ? u"PATCH"_s : u"POST"_s, QStringLiteral("/api/items/") + id);
    auto d = co_await api->getList(QStringLiteral("/api/patients?status=") + status + QLatin1String("&limit=25"));
    const QString path = QStringLiteral("/api/visits/") + id + QStringLiteral("/notes?draft=1");
    if (ready) {
        auto e = co_await m_kit->call(QStringLiteral("GET"), NetScope::q(path));
    }
    auto f = co_await api->sendBytes(R"(/api/reports/export)", query);
    auto g = co_await kit->call(method, "/api/unknown/method");
    bool h = path.startsWith(QLatin1String("/api/network/"));
    auto i = co_await api->deleteJson(QString("/api/x/%1").arg(id));
  `;
  const { requests, unplaced } = readSource('x.cpp', source);
  assert.deepEqual(requests.map((r) => `${r.method} ${r.template} :${r.line}`), [
    'GET /api/sites/{}/settings :4',
    'POST /api/patients/{}/visits :5',
    'PATCH /api/items/{} :6',
    'POST /api/items/{} :6',
    'GET /api/patients :7',
    'GET /api/visits/{}/notes :8',
    'GET /api/reports/export :12',
  ]);
  assert.deepEqual(unplaced.map((u) => `${u.literal} :${u.line} ${u.reason}`), [
    '/api/unknown/method :13 the method of call is not a literal',
    '/api/network/ :14 inside startsWith(…), which sends nothing',
    '/api/x/%1 :15 the path of deleteJson does not start with a literal /api/…',
  ]);
});

test('every request the client can send reaches a declared route with its method', () => {
  const { requests, unplaced } = readClient(ROOT, CLIENT);
  const routes = declaredRoutes();

  // The reader still reads the client: the sign-in requests and the kit's patient search.
  const sent = new Set(requests.map((r) => `${r.method} ${r.template}`));
  for (const known of ['GET /api/desktop/status', 'POST /api/auth/login', 'GET /api/sites/{}/settings', 'GET /api/patients']) {
    assert.ok(sent.has(known), `the reader no longer finds ${known}`);
  }

  const tabled = unplaced.filter((u) => GET_PATH_TABLES.includes(u.file));
  assert.ok(tabled.length > 0, 'the GET path tables hold no paths any more: take them out of GET_PATH_TABLES');
  assert.deepEqual(tabled.filter((u) => !routes.some((route) => takes(route, 'GET', u.literal)))
    .map((u) => `${u.file}:${u.line} GET ${u.literal}`), [], 'report paths no area declares as GET');
  const unexplained = unplaced.filter((u) => !GET_PATH_TABLES.includes(u.file) && !(`${u.file} ${u.literal}` in NOT_REQUESTS));
  assert.deepEqual(unexplained.map((u) => `${u.file}:${u.line} "${u.literal}": ${u.reason}`), [],
    'literals the reader cannot place: make the call readable, or list them in NOT_REQUESTS with the reason');
  const stale = Object.keys(NOT_REQUESTS).filter((key) => !unplaced.some((u) => `${u.file} ${u.literal}` === key));
  assert.deepEqual(stale, [], 'NOT_REQUESTS entries no longer in the sources');

  const unserved = requests.filter((r) => !routes.some((route) => takes(route, r.method, r.template)));
  const missing = unserved.filter((r) => !(`${r.method} ${r.template}` in AWAITING_AREA));
  assert.deepEqual(missing.map((r) => `${r.method} ${r.template} (${r.file}:${r.line})`), [],
    'client requests no area declares: fix the client path, or declare the route in its area');

  const awaiting = new Set(unserved.map((r) => `${r.method} ${r.template}`));
  const done = Object.keys(AWAITING_AREA).filter((key) => !awaiting.has(key));
  assert.deepEqual(done, [], 'AWAITING_AREA entries now served or no longer sent: take them out');
});
