// ApiBase against the fake backend: addresses, headers, bodies, reply shapes, failures and limits.
#include "core/api/api_exception.h"
#include "core/common.h"
#include "core/api/api_extras.h"
#include "support/fake_backend.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

QByteArray text(const json::object &object) { return jsonio::serialize(object); }

// The result is dereferenced without a check, so the literal passed in must be valid JSON.
json::value parsed(const char *json) { return *jsonio::parse(json); }

// The whole literal, NUL bytes included.
template<qsizetype N>
QByteArray raw(const char (&bytes)[N]) { return QByteArray(bytes, N - 1); }

// A port nothing listens on.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port. The probe stops listening when it goes out of scope
    // on return, so a later connection to that number is refused instead of timing out.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each case
// has its own backend, client and request log. A slot ending in _data supplies the rows for the
// slot of the same name. QVERIFY and QCOMPARE return from the slot when they fail, which is why
// the checks on finished and error come before a value is dereferenced.
class TestApiBase : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Declared after the backend so that it is also destroyed first, the same order cleanup()
    // uses.
    std::unique_ptr<DesktopApi> m_api;

private slots:
    void init()
    {
        // These headers are reached without an instance and so are shared by the whole process.
        // They are cleared before and after each case, or a header set by one test would show up
        // in the requests of the next.
        ApiExtras::headers.clear();
        m_backend = std::make_unique<FakeBackend>();
        m_api = m_backend->makeApi();
    }
    void cleanup()
    {
        m_api.reset();
        m_backend.reset();
        ApiExtras::headers.clear();
    }

    void address_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<Query>("expectedQuery");

        QTest::newRow("no query") << "/api/items" << Query{} << "/api/items" << Query{};
        QTest::newRow("query in the path")
            << "/api/items?site_id=s1&q=amox" << Query{} << "/api/items"
            << Query{{"site_id", "s1"}, {"q", "amox"}};
        QTest::newRow("query map only") << "/api/items" << Query{{"site_id", "s1"}} << "/api/items"
                                        << Query{{"site_id", "s1"}};
        // The path gives site_id=old and q=amox, the map gives site_id=new and page=2. The new
        // site_id takes the place of the old one, q is untouched, and page, which the path lacks,
        // goes to the end.
        QTest::newRow("map overrides a path parameter in place")
            << "/api/items?site_id=old&q=amox" << Query{{"site_id", "new"}, {"page", "2"}}
            << "/api/items" << Query{{"site_id", "new"}, {"q", "amox"}, {"page", "2"}};
        // One entry in the map stands for all copies of that name: a=1 and a=3 both go, and a
        // single a=4 is left where the first one stood.
        QTest::newRow("map overrides every copy of a path parameter")
            << "/api/items?a=1&b=2&a=3" << Query{{"a", "4"}} << "/api/items"
            << Query{{"a", "4"}, {"b", "2"}};
        // %26 and %3D are an encoded & and =. Decoding the path before splitting it would turn
        // this one parameter into two, q=a and b=c.
        QTest::newRow("encoded path parameter kept as written")
            << "/api/patients?q=a%26b%3Dc" << Query{} << "/api/patients" << Query{{"q", "a&b=c"}};
        // Left unencoded, & would start another parameter, # would end the query, and + may be
        // read as a blank. The second entry puts the same characters into a name, which needs the
        // same encoding as a value.
        QTest::newRow("reserved characters and blanks")
            << "/api/patients" << Query{{"q", "a&b=c+d#e f"}, {"k&=+# y", "v"}} << "/api/patients"
            << Query{{"q", "a&b=c+d#e f"}, {"k&=+# y", "v"}};
        QTest::newRow("non-ASCII") << "/api/patients" << Query{{"name", "Nakato Ñandú 東京"}}
                                   << "/api/patients" << Query{{"name", "Nakato Ñandú 東京"}};
        // A parameter with an empty value must still be sent; it is not the same as leaving the
        // parameter out.
        QTest::newRow("empty value") << "/api/patients" << Query{{"q", ""}} << "/api/patients"
                                     << Query{{"q", ""}};
    }
    void address()
    {
        QFETCH(QString, path);
        QFETCH(Query, query);
        QFETCH(QString, expectedPath);
        QFETCH(Query, expectedQuery);

        // Nothing is scripted for these addresses, so the backend answers with an error of its
        // own. Only the end of the call and the recorded request matter here, which is why r.error
        // is not checked.
        const auto r = settle(m_api->sendJson("GET", path, true, std::nullopt, query));
        QVERIFY(r.finished);
        QVERIFY(m_backend->waitForRequests(1));
        const FakeBackend::Request &request = m_backend->lastRequest();
        QCOMPARE(request.path, expectedPath);
        QCOMPARE(request.query, expectedQuery);
        // The parsed query can't show a bare trailing ?, so the raw target is checked: the mark is
        // there exactly when parameters are expected.
        QCOMPARE(request.target.contains(QLatin1Char('?')), !expectedQuery.isEmpty());
    }

    // Qt resolves dot segments, encoded or not; such a request would reach another resource.
    void dotSegmentPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("sent");
        QTest::newRow("..") << "/api/records/../admin/users" << false;
        // The two escapes differ in case on purpose: %2E and %2e both stand for a dot.
        QTest::newRow("encoded ..") << "/api/records/%2E%2e" << false;
        QTest::newRow(".") << "/api/records/./r1" << false;
        QTest::newRow("dots inside a name") << "/api/records/a..b/.hidden" << true;
        // An encoded slash does not separate segments, so a%2F..%2Fb is a single segment whose
        // name merely contains two dots.
        QTest::newRow("encoded slashes around ..") << "/api/records/a%2F..%2Fb" << true;
        QTest::newRow(".. in the query only") << "/api/records?path=../x" << true;
    }
    void dotSegmentPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, sent);
        const auto r = settle(m_api->sendJson("GET", path, true));
        QVERIFY(r.finished);
        if (sent) {
            QVERIFY(m_backend->waitForRequests(1));
            // Compared with the raw target, so the escapes and dots must arrive exactly as
            // written, with nothing decoded or tidied on the way.
            QCOMPARE(m_backend->lastRequest().target, path);
        } else {
            // The refusal comes from the client itself, and the wait that follows gives a request
            // time to show up before its absence is accepted.
            QVERIFY(r.errorAs<ApiTransportError>());
            QVERIFY(!m_backend->waitForRequests(1, 200));
        }
    }

    void headers_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<bool>("withExtras");

        QTest::newRow("GET, signed in") << "GET" << true << true << false << false;
        // The token and the extras are both set while auth is false, so this row shows that auth
        // holds back both kinds of header.
        QTest::newRow("POST with body, no auth, extras set") << "POST" << false << true << true << true;
        // The method alone does not bring a content-type; only a body does.
        QTest::newRow("POST without body") << "POST" << true << true << false << false;
        QTest::newRow("DELETE with body") << "DELETE" << true << true << true << false;
        QTest::newRow("PUT with body and extras") << "PUT" << true << true << true << true;
        // Signing in governs the bearer only. The extras depend on auth alone, so they go out here
        // although no token has been set.
        QTest::newRow("auth before sign-in: extras, no bearer") << "PATCH" << true << false << true << true;
    }
    void headers()
    {
        QFETCH(QString, method);
        QFETCH(bool, auth);
        QFETCH(bool, signedIn);
        QFETCH(bool, withBody);
        QFETCH(bool, withExtras);

        if (signedIn)
            m_api->setAccessToken("tok-123");
        if (withExtras) {
            // The two names are set in different case and looked up in lower case below, so the
            // checks do not depend on how a name was written.
            ApiExtras::headers.set("X-Act-As-Org", "org-7");
            ApiExtras::headers.set("x-mfa-step-up", "654321");
        }
        std::optional<json::value> body;
        if (withBody)
            body = parsed(R"({"a":1})");

        const auto r = settle(m_api->sendJson(method, "/api/x", auth, body));
        QVERIFY(r.finished);
        const FakeBackend::Request &request = m_backend->lastRequest();
        QCOMPARE(request.method, method);
        // Checked in every row, the one with auth false included: the desktop token does not
        // depend on auth or on being signed in.
        QCOMPARE(request.header("x-desktop-token"), QString("test-desktop-token"));

        // Both directions are checked: a body brings the content-type, and without a body there is
        // neither a header nor a single body byte.
        QCOMPARE(request.hasHeader("content-type"), withBody);
        QCOMPARE(request.body, withBody ? QByteArray(R"({"a":1})") : QByteArray());
        if (withBody)
            QCOMPARE(request.header("content-type"), QString("application/json"));

        QCOMPARE(request.hasHeader("authorization"), auth && signedIn);
        if (auth && signedIn)
            QCOMPARE(request.header("authorization"), QString("Bearer tok-123"));

        // Unlike the bearer check above, signedIn plays no part in this condition.
        QCOMPARE(request.hasHeader("x-act-as-org"), auth && withExtras);
        QCOMPARE(request.hasHeader("x-mfa-step-up"), auth && withExtras);
        if (auth && withExtras) {
            QCOMPARE(request.header("x-act-as-org"), QString("org-7"));
            QCOMPARE(request.header("x-mfa-step-up"), QString("654321"));
        }
    }

    // The backend reads some bodies by key order, and money fields by their number kind.
    void bodyKeepsKeyOrderAndNumberKinds()
    {
        const json::value body = parsed(R"({"zeta":"last first","alpha":12.0,"mid":12,"none":null,"list":[3,1,2]})");
        const auto r = settle(m_api->sendJson("POST", "/api/x", true, body));
        QVERIFY(r.finished);
        const FakeBackend::Request &request = m_backend->lastRequest();
        // This compares with the project's own serializer, so a fault in that serializer would
        // pass unseen. The comparison with the literal at the end of the test covers that.
        QCOMPARE(request.body, jsonio::serialize(body));
        QVERIFY(request.jsonBody);
        const json::object &sent = request.jsonBody->as_object();
        // The keys are gathered by iterating over the object, because lookups by name would
        // succeed in whatever order they were sent.
        QStringList keys;
        for (const auto &entry : sent)
            keys << QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        QCOMPARE(keys, QStringList({"zeta", "alpha", "mid", "none", "list"}));
        // 12.0 and 12 are equal as numbers, but the first must stay a double and the second an
        // integer after the trip.
        QVERIFY(sent.at("alpha").is_double());
        QVERIFY(sent.at("mid").is_int64());
        QVERIFY(sent.at("none").is_null());
        // A double goes out as its decimal text, 12.0, never in exponent form.
        QCOMPARE(request.body, QByteArray(R"({"zeta":"last first","alpha":12.0,"mid":12,"none":null,"list":[3,1,2]})"));
    }

    // sendJson hands back an object for every readable reply: an object passes through as it is,
    // an empty body becomes {}, and every other JSON value is wrapped under the key data.
    void replyShapes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("empty 200") << 200 << QByteArray() << QByteArray("{}");
        QTest::newRow("204") << 204 << QByteArray() << QByteArray("{}");
        QTest::newRow("object keeps its key order")
            << 201 << QByteArray(R"({"z":1,"a":{"y":2,"b":3}})") << QByteArray(R"({"z":1,"a":{"y":2,"b":3}})");
        QTest::newRow("list under data") << 200 << QByteArray(R"([{"id":"s1"},{"id":"s2"}])")
                                         << QByteArray(R"({"data":[{"id":"s1"},{"id":"s2"}]})");
        QTest::newRow("empty list under data") << 200 << QByteArray("[]") << QByteArray(R"({"data":[]})");
        QTest::newRow("number under data") << 200 << QByteArray("42") << QByteArray(R"({"data":42})");
        QTest::newRow("string under data") << 200 << QByteArray(R"("ok")") << QByteArray(R"({"data":"ok"})");
        // A JSON null is a value and is wrapped like the others, so it can be told from an empty
        // body, which gives {} without a data key.
        QTest::newRow("null under data") << 200 << QByteArray("null") << QByteArray(R"({"data":null})");
    }
    void replyShapes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);

        m_backend->replyBytes("GET", "/api/x", status, body, "application/json");
        const auto r = settle(m_api->sendJson("GET", "/api/x", true));
        QVERIFY(r.finished);
        QVERIFY2(!r.error, "the call failed");
        QCOMPARE(text(*r.value), expected);
    }

    // A reply read as it arrives: characters of several bytes split between chunks, and what is
    // not UTF-8 JSON, read as when the reply arrives whole.
    void replyReadInPieces_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected"); // empty: unreadable
        // The É takes two bytes (C3 89) and the emoji four (F0 9F 98 80), so a piece can end in
        // the middle of either. Decoding each piece on its own would spoil them.
        QTest::newRow("several-byte characters") << QByteArray("{\"name\":\"\xC3\x89lodie \xF0\x9F\x98\x80\"}")
                                                 << QByteArray("{\"name\":\"\xC3\x89lodie \xF0\x9F\x98\x80\"}");
        // Blanks before and after the value are allowed and do not count as further content.
        QTest::newRow("list under data") << QByteArray(" [1, {\"a\":[]}] \n") << QByteArray(R"({"data":[1,{"a":[]}]})");
        // Blanks without a value are read like an empty body, not as a broken one.
        QTest::newRow("blanks only") << QByteArray(" \r\n\t") << QByteArray("{}");
        // C3 opens a two-byte character, but 28 is a plain bracket and can't continue it. By then
        // the member a has been read correctly, and that partial result must not reach the caller.
        QTest::newRow("invalid UTF-8 late") << QByteArray("{\"a\":\"ok\",\"b\":\"\xC3\x28\"}") << QByteArray();
        // The first object is complete and valid, so the reader must still look at what follows it
        // before accepting the reply.
        QTest::newRow("a second value") << QByteArray("{} {}") << QByteArray();
        // Every byte here is valid so far; the fault shows only when the reply ends with the list
        // and the object still open.
        QTest::newRow("cut-off") << QByteArray(R"({"rows":[1,2)") << QByteArray();
    }
    void replyReadInPieces()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        m_backend->replyBytes("GET", "/api/x", 200, body, "application/json").trickle(1);
        const auto r = settle(m_api->sendJson("GET", "/api/x", true));
        QVERIFY(r.finished);
        // An empty expectation can serve as the marker for failure because a readable reply never
        // serializes to nothing: the shortest result is {}.
        if (expected.isEmpty()) {
            const auto e = r.errorAs<ApiTransportError>();
            QVERIFY(e);
            QCOMPARE(e->kind, ApiTransportError::Kind::BadReply);
        } else {
            QVERIFY2(!r.error, "the call failed");
            QCOMPARE(text(*r.value), expected);
        }
    }

    // A list of thousands of records, read in many pieces as they arrive, reaches the caller whole;
    // its records, handed on without a copy, and a copy of one outlive the request, the client,
    // the backend and each other.
    void largeListOutlivesItsReply()
    {
        // The records mix nested arrays, non-ASCII text, integers and doubles, so the comparison
        // below covers each kind of storage. The amounts end in .5, which a double holds exactly.
        json::array list;
        for (int i = 0; i < 4000; ++i)
            list.push_back(json::object{{"id", "R" + std::to_string(i)}, {"name", "Patient " + std::to_string(i) + " Namusoke-\xC3\x89"},
                                        {"tests", json::array{json::object{{"code", "FBC"}}, i}}, {"amount", 1000.5 + i}});
        const QByteArray sent = jsonio::serialize(json::object{{"data", list}});
        // Guards the test itself: the limit is 262144 bytes, or about 66 bytes for each of the
        // 4000 records. If the records were made smaller, the reply might no longer arrive in
        // several pieces.
        QVERIFY(sent.size() > 4 * 64 * 1024); // several of the pieces the reply is read in
        m_backend->replyBytes("GET", "/api/big", 200, sent, "application/json");
        // Not const, unlike the results in the other tests, because the value is moved out below.
        auto r = settle(m_api->sendJson("GET", "/api/big", true));
        QVERIFY(r.finished && !r.error);
        // The value is moved, so the records are taken over from the reply and not copied. From
        // here on, shared is the only owner the test keeps.
        SharedRecords shared = std::make_shared<const Records>(rows(std::move(*r.value)));
        r.value.reset();
        m_api.reset();
        m_backend.reset();
        // Objects released with deleteLater live until their event is handled. Running those
        // events now makes sure the reply and its buffers are really gone before the records are
        // read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(shared->size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            QCOMPARE(jsonio::serialize((*shared)[i]), jsonio::serialize(list[i]));
        // A copy of the last record is taken before the list goes. Writing to it after that, and
        // reading its nested values, shows that it does not lean on the storage of the list.
        json::object kept = (*shared)[3999];
        shared.reset();
        kept["name"] = "changed after the list went";
        QCOMPARE(jsonio::str(kept["id"]), QString("R3999"));
        QCOMPARE(jsonio::serialize(kept["tests"]), QByteArray(R"([{"code":"FBC"},3999])"));
    }

    void apiException_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasCode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("needsInternet");

        const QByteArray j = "application/json";
        // Both texts are present and message is chosen; error is only the fallback.
        QTest::newRow("message wins over error")
            << 400 << QByteArray(R"({"error":"Bad Request","message":"Name is required.","code":"VALIDATION"})")
            << j << "Name is required." << true << "VALIDATION" << false;
        QTest::newRow("error when no message") << 409 << QByteArray(R"({"error":"Already dispensed."})") << j
                                               << "Already dispensed." << false << "" << false;
        // The choice depends on the type as well as on presence: message is an object here, so it
        // is passed over and the text in error is used.
        QTest::newRow("non-text message falls to error")
            << 400 << QByteArray(R"({"message":{"k":1},"error":"Invalid body"})") << j << "Invalid body"
            << false << "" << false;
        QTest::newRow("neither: default text") << 500 << QByteArray("{}") << j
                                               << "The request failed (500)." << false << "" << false;
        // With no body to read, the text is built from the status alone, as it is for an object
        // with neither field.
        QTest::newRow("empty body") << 401 << QByteArray() << QByteArray() << "The request failed (401)."
                                    << false << "" << false;
        // The number 42 is handed on as the text 42, so callers compare codes as strings whatever
        // kind the backend sends.
        QTest::newRow("numeric code as text") << 422 << QByteArray(R"({"message":"No.","code":42})") << j
                                              << "No." << true << "42" << false;
        // A null code leaves the optional unset, so callers can't mistake it for an empty or
        // literal code.
        QTest::newRow("null code is none") << 400 << QByteArray(R"({"message":"No.","code":null})") << j
                                           << "No." << false << "" << false;
        QTest::newRow("needs internet")
            << 503 << QByteArray(R"({"message":"The online service cannot be reached.","code":"NEEDS_INTERNET"})")
            << j << "The online service cannot be reached." << true << "NEEDS_INTERNET" << true;
        // Paired with the row above: both carry a code, but only NEEDS_INTERNET makes
        // needsInternet() true.
        QTest::newRow("other code does not need internet")
            << 423 << QByteArray(R"({"message":"Review is locked.","code":"REVIEW_LOCKED"})") << j
            << "Review is locked." << true << "REVIEW_LOCKED" << false;
        // The page contains a piece of JSON with a code in it. The body as a whole is not JSON, so
        // nothing may be picked out of it and the default text is used.
        QTest::newRow("HTML error page")
            << 502 << QByteArray("<html><body><h1>502 Bad Gateway</h1>{\"code\":\"X\"}</body></html>")
            << QByteArray("text/html") << "The request failed (502)." << false << "" << false;
        // The fields sit inside a list element, not at the top level, so they do not count as the
        // message and code of the reply.
        QTest::newRow("list body: no message, no code")
            << 400 << QByteArray(R"([{"message":"inner","code":"INNER"}])") << j
            << "The request failed (400)." << false << "" << false;
        QTest::newRow("non-ASCII message") << 400 << QByteArray(R"({"message":"Échec de l’envoi"})") << j
                                           << "Échec de l’envoi" << false << "" << false;
    }
    void apiException()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, message);
        QFETCH(bool, hasCode);
        QFETCH(QString, code);
        QFETCH(bool, needsInternet);

        // Both methods are scripted because sendJson and sendRaw arrive as POST here while
        // sendBytes arrives as GET.
        m_backend->replyBytes("POST", "/api/x", status, body, contentType);
        m_backend->replyBytes("GET", "/api/x", status, body, contentType);

        // Every way of sending fails alike.
        const auto viaJson = settle(m_api->sendJson("POST", "/api/x", true, parsed("{}")));
        const auto bytes = settle(m_api->sendBytes("/api/x"));
        const auto raw = settle(m_api->sendRaw("/api/x", "a=1", "text/plain"));
        QVERIFY(viaJson.finished && bytes.finished && raw.finished);
        // The three results have different types. Taking the error out of each gives one common
        // type, so the same checks can run over all of them.
        const std::optional<ApiException> errors[] = {viaJson.errorAs<ApiException>(),
                                                      bytes.errorAs<ApiException>(),
                                                      raw.errorAs<ApiException>()};
        for (const auto &e : errors) {
            QVERIFY2(e, "not an ApiException");
            QCOMPARE(e->message, message);
            // what() yields plain bytes, so the text is decoded as UTF-8 before comparing; the row
            // with accents would show a wrong encoding.
            QCOMPARE(QString::fromUtf8(e->what()), message);
            QCOMPARE(e->code.has_value(), hasCode);
            if (hasCode)
                QCOMPARE(*e->code, code);
            QCOMPARE(e->needsInternet(), needsInternet);
        }
    }

    // A 2xx status with a body that can't be read is a fault of the exchange, not an answer from
    // the backend, so it must not reach handlers that expect a backend message.
    void unreadable2xxIsNotApiException_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("HTML") << QByteArray("<!doctype html><p>Welcome</p>");
        QTest::newRow("cut-off JSON") << QByteArray(R"({"rows":[1,2)");
        QTest::newRow("invalid UTF-8 in a string") << QByteArray("{\"name\":\"\xC3\x28\"}");
    }
    void unreadable2xxIsNotApiException()
    {
        QFETCH(QByteArray, body);
        m_backend->replyBytes("GET", "/api/x", 200, body, "application/json");
        const auto r = settle(m_api->sendJson("GET", "/api/x", true));
        QVERIFY(r.finished);
        QVERIFY(!r.errorAs<ApiException>());
        const auto e = r.errorAs<ApiTransportError>();
        QVERIFY(e);
        QCOMPARE(e->kind, ApiTransportError::Kind::BadReply);
    }

    void sendBytesReturnsBodyUnchanged()
    {
        m_api->setAccessToken("tok");
        // raw() takes the length from the array, so the NUL after the first line is kept; a
        // QByteArray built from a plain pointer would stop there. The bytes are also not valid
        // UTF-8, so passing them through text would change them.
        const QByteArray pdf = raw("%PDF-1.7\n\x00\x01\xff\xfe\xc3\x28 end\r\n");
        m_backend->replyBytes("GET", "/api/documents/d1", 200, pdf, "application/pdf");
        m_backend->replyBytes("GET", "/api/empty", 200, {});

        const auto r = settle(m_api->sendBytes("/api/documents/d1?inline=1", Query{{"v", "2"}}));
        QVERIFY(r.finished);
        QVERIFY(!r.error);
        QCOMPARE(*r.value, pdf);
        const FakeBackend::Request &request = m_backend->lastRequest();
        QCOMPARE(request.method, QString("GET"));
        // Parameters in the path and in the map are merged for sendBytes too: inline=1 comes from
        // the path and v=2 from the map.
        QCOMPARE(request.query, Query({{"inline", "1"}, {"v", "2"}}));
        QCOMPARE(request.header("authorization"), QString("Bearer tok"));
        QVERIFY(!request.hasHeader("content-type"));

        const auto empty = settle(m_api->sendBytes("/api/empty"));
        QVERIFY(empty.finished && !empty.error);
        // An empty body is a valid result here: the value is present and has no bytes, with no {}
        // put in its place as sendJson does.
        QVERIFY(empty.value->isEmpty());
    }

    void sendRawSendsBytesAsGiven()
    {
        m_api->setAccessToken("tok");
        ApiExtras::headers.set("X-Act-As-Org", "org-7");
        // The NUL and FF bytes inside the part would be lost or altered if the upload were treated
        // as text at some point.
        const QByteArray upload = raw("--B\r\ncontent-disposition: form-data; name=\"f\"\r\n\r\n\x00\xff\r\n--B--\r\n");
        m_backend->reply("POST", "/api/uploads", 201, parsed(R"({"id":"f1","size":2})"));

        const auto r = settle(m_api->sendRaw("/api/uploads", upload, "multipart/form-data; boundary=B",
                                             Query{{"kind", "lab result"}}));
        QVERIFY(r.finished);
        QVERIFY(!r.error);
        QCOMPARE(text(*r.value), QByteArray(R"({"id":"f1","size":2})"));
        const FakeBackend::Request &request = m_backend->lastRequest();
        QCOMPARE(request.method, QString("POST"));
        QCOMPARE(request.body, upload);
        // The type must arrive whole, since the boundary in it is what lets a receiver split the
        // body.
        QCOMPARE(request.header("content-type"), QString("multipart/form-data; boundary=B"));
        QCOMPARE(request.header("authorization"), QString("Bearer tok"));
        // sendRaw takes no auth argument; the bearer and the extras go with it once they are set.
        QCOMPARE(request.header("x-act-as-org"), QString("org-7"));
        QCOMPARE(request.query, Query({{"kind", "lab result"}}));
    }

    // sendRaw is stricter than sendJson: an empty body does not become {}, and a list or string is
    // not wrapped under data. Anything but an object ends as BadReply.
    void sendRawRefusesNonObjectReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("list") << QByteArray(R"([{"id":"f1"}])");
        QTest::newRow("string") << QByteArray(R"("stored")");
        QTest::newRow("not JSON") << QByteArray("stored");
    }
    void sendRawRefusesNonObjectReplies()
    {
        QFETCH(QByteArray, body);
        m_backend->replyBytes("POST", "/api/uploads", 200, body, "application/json");
        const auto r = settle(m_api->sendRaw("/api/uploads", "x", "text/plain"));
        QVERIFY(r.finished);
        const auto e = r.errorAs<ApiTransportError>();
        QVERIFY(e);
        QCOMPARE(e->kind, ApiTransportError::Kind::BadReply);
    }

    void transportFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<ApiTransportError::Kind>("kind");
        QTest::newRow("silent server") << "silent" << ApiTransportError::Kind::Timeout;
        QTest::newRow("head arrives too late") << "late" << ApiTransportError::Kind::Timeout;
        QTest::newRow("silent server, raw upload") << "silent raw" << ApiTransportError::Kind::Timeout;
        QTest::newRow("connection dropped") << "drop" << ApiTransportError::Kind::Transport;
        QTest::newRow("port refused") << "refused" << ApiTransportError::Kind::Transport;
    }
    void transportFailures()
    {
        QFETCH(QString, fault);
        QFETCH(ApiTransportError::Kind, kind);

        // Replaces the client from init() with one that points at a port without a listener. The
        // scripts below still go to the fake backend, which this row never reaches.
        if (fault == "refused")
            m_api = std::make_unique<DesktopApi>(closedPort(), "t");
        // Each fault is tied to a method of its own, so choosing the method below chooses the
        // fault. POST is for sendRaw.
        m_backend->silent("GET", "/api/x");
        m_backend->silent("POST", "/api/x");
        // The answer would come after 1500 ms, well past the 200 ms limit, so this row must time
        // out although the server is not silent.
        m_backend->reply("PUT", "/api/x", 200).delay(1500);
        m_backend->drop("DELETE", "/api/x");
        const QString method = fault == "late" ? "PUT" : fault == "drop" ? "DELETE" : "GET";
        // The first limit applies to sendJson and the second to sendRaw. The limit not under test
        // is set to 10 s, so if a call used the wrong one it would run past the 3 s allowed at the
        // end.
        m_api->setHeadTimeouts(fault == "silent raw" ? 10s : 200ms, fault == "silent raw" ? 200ms : 10s);

        QElapsedTimer clock;
        clock.start();
        const auto r = fault == "silent raw" ? settle(m_api->sendRaw("/api/x", "x", "text/plain"))
                                              : settle(m_api->sendJson(method, "/api/x", true));
        QVERIFY2(r.finished, "the call never ended");
        QVERIFY(!r.errorAs<ApiException>());
        const auto e = r.errorAs<ApiTransportError>();
        QVERIFY(e);
        QCOMPARE(e->kind, kind);
        QVERIFY(!e->message().isEmpty());
        // The bound is far above the 200 ms limit to leave room for a slow machine, and far below
        // the 10 s of the other limit.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    // The limit is on the head: a large reply still streaming in is not cut off.
    void slowBodyAfterTimelyHeadCompletes()
    {
        m_backend->reply("GET", "/api/report", 200, parsed(R"({"rows":[1,2,3]})")).bodyDelay(700);
        // The body comes 700 ms after the head, so a limit wrongly applied to the whole reply
        // would end the call at 200 ms.
        m_api->setHeadTimeouts(200ms, 200ms);
        QElapsedTimer clock;
        clock.start();
        const auto r = settle(m_api->sendJson("GET", "/api/report", true));
        QVERIFY(r.finished);
        // Without this check the test would also pass if the delay had no effect. 600 instead of
        // 700 leaves some slack for timers.
        QVERIFY(clock.elapsed() >= 600); // the body really came after the limit
        QVERIFY2(!r.error, r.errorAs<ApiTransportError>() ? r.errorAs<ApiTransportError>()->what() : "");
        QCOMPARE(text(*r.value), QByteArray(R"({"rows":[1,2,3]})"));
    }

    // The whole reply has its limit too, and a reply that stops before its announced length is
    // not taken for a whole one.
    void bodyFaultsAfterTheHead_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<ApiTransportError::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("body trickles past the whole-reply limit")
            << "trickle" << ApiTransportError::Kind::Timeout << "did not finish its reply within 1 seconds";
        QTest::newRow("connection closed before the announced length")
            << "cut" << ApiTransportError::Kind::Transport << "broke off before its end";
        QTest::newRow("cut short, raw upload") << "cut raw" << ApiTransportError::Kind::Transport
                                               << "broke off before its end";
        QTest::newRow("cut short, bytes") << "cut bytes" << ApiTransportError::Kind::Transport
                                          << "broke off before its end";
    }
    void bodyFaultsAfterTheHead()
    {
        QFETCH(QString, fault);
        QFETCH(ApiTransportError::Kind, kind);
        QFETCH(QString, message);

        const json::value body = parsed(R"({"configured":true,"rows":[1,2,3,4,5,6,7,8,9,10]})");
        // The * matches any method, so the same script serves sendRaw, which posts, and the calls
        // that use GET.
        if (fault == "trickle")
            m_backend->reply("*", "/api/x", 200, body).trickle(100);
        else
            m_backend->reply("*", "/api/x", 200, body).cutAfter(12);
        m_api->setHeadTimeouts(1s, 1s); // the head comes at once: only the whole-reply limit can end it
        // As with the head limits, both are set so that the JSON and the raw calls are covered
        // alike.
        m_api->setReplyTimeouts(1s, 1s);

        Settled<json::object> r;
        if (fault == "cut raw") {
            r = settle(m_api->sendRaw("/api/x", "x", "text/plain"));
        } else if (fault == "cut bytes") {
            // sendBytes yields bytes and not an object, so its result can't be assigned to r; the
            // parts that do not depend on the type are carried over.
            const auto bytes = settle(m_api->sendBytes("/api/x"));
            r.finished = bytes.finished;
            r.error = bytes.error;
        } else {
            r = settle(m_api->sendJson("GET", "/api/x", true));
        }
        QVERIFY2(r.finished, "the call never ended");
        QVERIFY(!r.value);
        const auto e = r.errorAs<ApiTransportError>();
        QVERIFY(e);
        QCOMPARE(e->kind, kind);
        QVERIFY2(e->message().contains(message), qPrintable(e->message()));
    }

    // A loopback reply must never send a request (with the desktop token, the bearer and the extra
    // headers) anywhere else: redirects are refused, whatever the status.
    void redirectsAreRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }
    void redirectsAreRefused()
    {
        QFETCH(int, status);
        // A second server on its own port plays the target of the redirect. It would answer any
        // method, so a followed redirect would succeed and leave a trace in its request log.
        FakeBackend elsewhere;
        elsewhere.reply("*", "/api/stolen", 200, parsed(R"({"followed":true})"));
        const QByteArray target = "http://127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/api/stolen";
        m_backend->reply("*", "/api/x", status, parsed(R"({"message":"Moved"})")).header("Location", target);
        m_api->setAccessToken("secret-bearer");
        ApiExtras::headers.set("X-Act-As-Org", "org-7");

        const auto json = settle(m_api->sendJson("POST", "/api/x", true, parsed(R"({"a":1})")));
        const auto bytes = settle(m_api->sendBytes("/api/x"));
        // Gives a request sent on the side time to arrive, since checking the log at once could
        // miss it.
        QTest::qWait(50);
        QVERIFY(elsewhere.requests().isEmpty());
        // The refused redirect is reported like any other error status, with the message taken
        // from the body of the redirect reply.
        QVERIFY(json.errorAs<ApiException>());
        QCOMPARE(json.errorAs<ApiException>()->message, QString("Moved"));
        QVERIFY(bytes.errorAs<ApiException>());
    }

    void backendRestartIsReachedAgain()
    {
        // Nothing is scripted yet, so only the end of the call counts. It makes sure the client
        // has already talked to this server before the server goes away.
        QVERIFY(settle(m_api->sendJson("GET", "/api/x", true)).finished);
        m_backend->stop();
        // The call made while the server is down must fail by itself, without spoiling the client
        // for the next one.
        QVERIFY(settle(m_api->sendJson("GET", "/api/x", true)).errorAs<ApiTransportError>());
        // The client is not rebuilt and still holds the port from init(), so the backend has to
        // come back on the same one.
        QVERIFY(m_backend->start());
        m_backend->reply("GET", "/api/x", 200, parsed(R"({"back":true})"));
        const auto r = settle(m_api->sendJson("GET", "/api/x", true));
        QVERIFY(r.finished && !r.error);
        QCOMPARE(text(*r.value), QByteArray(R"({"back":true})"));
    }

    // The fixture's own script rules, which every screen test relies on.
    void fakeBackendScripts()
    {
        // The four scripts overlap on purpose. The checks below show which one wins: an exact path
        // before a prefix, a longer prefix before a shorter one, and a named method before *.
        m_backend->reply("GET", "/api/visits/*", 200, parsed(R"({"route":"prefix"})"));
        m_backend->reply("GET", "/api/visits/v1/*", 200, parsed(R"({"route":"longer prefix"})"));
        m_backend->reply("GET", "/api/visits/v1/notes", 200, parsed(R"({"route":"exact"})"));
        m_backend->reply("*", "/api/visits/v1/notes", 200, parsed(R"({"route":"any method"})"));
        // Answers chained with then() are used up in order, and the last one repeats: four posts
        // give busy, 2, 3 and 3.
        m_backend->reply("POST", "/api/sync", 500, parsed(R"({"message":"busy"})")).then(200, parsed(R"({"n":2})"))
            .then(200, parsed(R"({"n":3})"));

        // Turns every outcome into one string: the message of a backend error, the serialized
        // reply, or a fixed text for other failures.
        auto route = [&](const QString &method, const QString &path) {
            const auto r = settle(m_api->sendJson(method, path, true));
            if (const auto e = r.errorAs<ApiException>())
                return e->message;
            return r.value ? QString::fromUtf8(text(*r.value)) : QString("no answer");
        };
        QCOMPARE(route("GET", "/api/visits/v2"), QString(R"({"route":"prefix"})"));
        // The query takes no part in matching; /api/visits/v1/labs is found with or without ?x=1.
        QCOMPARE(route("GET", "/api/visits/v1/labs?x=1"), QString(R"({"route":"longer prefix"})"));
        QCOMPARE(route("GET", "/api/visits/v1/notes"), QString(R"({"route":"exact"})"));
        QCOMPARE(route("DELETE", "/api/visits/v1/notes"), QString(R"({"route":"any method"})"));
        QCOMPARE(route("GET", "/api/visitsX"), QString("Not scripted: GET /api/visitsX"));
        QCOMPARE(route("POST", "/api/sync"), QString("busy"));
        QCOMPARE(route("POST", "/api/sync"), QString(R"({"n":2})"));
        QCOMPARE(route("POST", "/api/sync"), QString(R"({"n":3})"));
        QCOMPARE(route("POST", "/api/sync"), QString(R"({"n":3})"));

        // Re-scripting replaces the queue; a held-back answer does not block another connection.
        m_backend->reply("POST", "/api/sync", 200, parsed(R"({"n":9})")).delay(300);
        // Empties the log of requests but keeps the scripts: the notes route still answers below,
        // and the count at the end starts from here.
        m_backend->clear();
        auto slowDone = std::make_shared<bool>(false);
        // The client and the flag are passed as parameters because those are copied into the
        // coroutine. The lambda is a temporary that is gone once this statement ends, so captures
        // would dangle when the coroutine resumes.
        auto slow = [](DesktopApi *api, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await api->sendJson("POST", "/api/sync", true);
            *done = true;
        }(m_api.get(), slowDone);
        // The delayed request must have reached the backend before the next one is sent, or the
        // test would not show two of them open at once.
        QVERIFY(m_backend->waitForRequests(1));
        QCOMPARE(route("GET", "/api/visits/v1/notes"), QString(R"({"route":"exact"})"));
        // The slow call is still waiting when the other answer is in; a backend serving one
        // request at a time would have finished it first.
        QVERIFY(!*slowDone);
        QTRY_VERIFY(*slowDone);
        // One held-back post and one notes request; the earlier ones were cleared.
        QCOMPARE(m_backend->requests().size(), 2);
    }

    void destroyingClientInFlightEndsTheCall()
    {
        m_backend->silent("GET", "/api/desktop/status");
        // The coroutine starts running when it is called, so the request goes out before anyone
        // awaits the task.
        QCoro::Task<json::object> task = m_api->getStatus();
        // Makes sure the request is really under way, so that the reset below hits a call waiting
        // for its reply and not one yet to be sent.
        QVERIFY(m_backend->waitForRequests(1));
        m_api.reset();
        // The client is already gone here. The coroutine must still resume and end with a
        // transport error, or whoever awaits it would hang.
        const auto r = settle(std::move(task));
        QVERIFY2(r.finished, "the awaiting coroutine never ended");
        QVERIFY(r.errorAs<ApiTransportError>());
    }
};

// Runs the tests with a QCoreApplication, which supplies the event loop that networking needs
// without requiring a display. The moc file is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestApiBase)
#include "tst_api_base.moc"
