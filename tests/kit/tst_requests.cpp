// Requests without string-building: paths with ids as single segments, queries encoded once, the
// organisation scope's "?"/"&" rule over the whole address, a refused path that never leaves, and
// the HTTP status kept on a refusal. Then the two guards of a screen's requests: the newest load
// wins over an older reply that arrives last, and one submit at a time against a double click.
#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/async.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"
#include "support/fake_backend.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>

namespace {

class Screen : public QWidget, public WebKit
{
public:
    explicit Screen(DesktopApi *api) : QWidget(nullptr), WebKit(this, api) {}

    // A search as a screen writes it: a ticket first, the reply applied only while it is newest.
    QCoro::Task<void> search(QString text)
    {
        const LoadTicket::Ticket ticket = loads.take();
        const json::object reply = co_await guarded(this, call("GET", "/api/patients", Query().add("search", text)));
        if (!loads.isNewest(ticket))
            co_return;
        shown = J(reply)["term"].str();
        ++applied;
    }

    QCoro::Task<void> save()
    {
        co_await guarded(this, call("POST", ApiPath("/api/visits/{}/close", QStringLiteral("v1")), json::object()));
        ++saved;
    }

    LoadTicket loads;
    BusyGuard saving;
    QString shown;
    int applied = 0;
    int saved = 0;
};

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Query)

class TestRequests : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { NetScope::scopeOrgId.reset(); }

    void pathsEncodeEachIdAsOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "p-17" << "/api/patients/p-17/visits";
        QTest::newRow("slash") << "a/b" << "/api/patients/a%2Fb/visits";
        QTest::newRow("query and fragment marks") << "x?y=1#z" << "/api/patients/x%3Fy%3D1%23z/visits";
        QTest::newRow("blank and percent") << "a b%20" << "/api/patients/a%20b%2520/visits";
        QTest::newRow("dots inside an id") << "v1.2" << "/api/patients/v1.2/visits";
        QTest::newRow("non-ASCII") << "Ünal-é" << "/api/patients/%C3%9Cnal-%C3%A9/visits";
        QTest::newRow("a path climbing out") << "../admin" << "/api/patients/..%2Fadmin/visits";
    }
    void pathsEncodeEachIdAsOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        const ApiPath built("/api/patients/{}/visits", id);
        QCOMPARE(built.text(), path);
        QVERIFY(built.refusal().isEmpty());
    }

    void severalIdsAndNumbers()
    {
        QCOMPARE(ApiPath("/api/invoices/{}/lines/{}", QStringLiteral("inv 1"), 42).text(), "/api/invoices/inv%201/lines/42");
        QCOMPARE(ApiPath(QStringLiteral("/api/sites")).text(), "/api/sites");
    }

    void idsThatCannotBeOneSegmentAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("dot") << ".";
        QTest::newRow("two dots") << "..";
        QTest::newRow("empty") << "";
    }
    void idsThatCannotBeOneSegmentAreRefused()
    {
        QFETCH(QString, id);
        FakeBackend backend;
        auto api = backend.makeApi();
        Screen screen(api.get());
        const ApiPath path("/api/visits/{}", id);
        QVERIFY(!path.refusal().isEmpty());
        const auto done = settle(screen.call("DELETE", path));
        QVERIFY(done.finished);
        QVERIFY(done.errorAs<ApiTransportError>());
        QVERIFY(backend.requests().isEmpty()); // nothing left the program
        // The raw client refuses the same path too.
        QVERIFY(settle(api->sendJson("DELETE", path, true)).errorAs<ApiTransportError>());
        QVERIFY(backend.requests().isEmpty());
    }

    void queriesAreEncodedOnce()
    {
        const Query query = Query()
                                .add("search", QStringLiteral("Ann & Bo/ü+1=2 #3"))
                                .add("limit", 8)
                                .add("from", QString())                    // a blank that is sent
                                .addIfNotBlank("status", QStringLiteral(" ")) // one that is not
                                .addIfSet("site_id", std::nullopt)
                                .addIfSet("ward", QStringLiteral("W 2"));
        QCOMPARE(query.encoded(), QByteArray("search=Ann%20%26%20Bo%2F%C3%BC%2B1%3D2%20%233&limit=8&from=&ward=W%202"));
        QCOMPARE(query.appendTo("/api/x"), QString("/api/x?") + QString::fromLatin1(query.encoded()));
        QCOMPARE(Query().add("a", "1").appendTo("/api/x?b=2"), "/api/x?b=2&a=1");
        QCOMPARE(Query().appendTo("/api/x"), "/api/x");
    }

    // What the backend receives from call(): the path as built, the query decoded back to the very
    // texts given, and the organisation scope added by its "?"/"&" rule over the whole address.
    void callSendsPathQueryAndScope_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Query>("query");
        QTest::addColumn<std::optional<QString>>("scope");
        QTest::addColumn<QString>("target");

        const Query search = Query().add("search", QStringLiteral("Nakato ü")).add("limit", 8);
        QTest::newRow("no scope outside the network") << "/api/patients" << search << std::optional<QString>("org 7")
                                                      << "/api/patients?search=Nakato%20%C3%BC&limit=8";
        QTest::newRow("scope after the query: &") << "/api/network/providers" << search << std::optional<QString>("org 7")
                                                  << "/api/network/providers?search=Nakato%20%C3%BC&limit=8&organizationId=org%207";
        QTest::newRow("scope without a query: ?") << "/api/network/providers" << Query() << std::optional<QString>("a&b")
                                                  << "/api/network/providers?organizationId=a%26b";
        QTest::newRow("no scope set") << "/api/network/providers" << search << std::optional<QString>()
                                      << "/api/network/providers?search=Nakato%20%C3%BC&limit=8";
    }
    void callSendsPathQueryAndScope()
    {
        QFETCH(QString, path);
        QFETCH(Query, query);
        QFETCH(std::optional<QString>, scope);
        QFETCH(QString, target);
        FakeBackend backend;
        backend.reply("*", "/api/*", 200, json::object{{"ok", true}});
        auto api = backend.makeApi();
        Screen screen(api.get());
        NetScope::scopeOrgId = scope;
        const auto done = settle(screen.call("GET", path, query));
        QVERIFY(done.finished && !done.error);
        QCOMPARE(backend.lastRequest().target, target);
        for (const auto &[key, value] : query)
            QCOMPARE(backend.lastRequest().queryValue(key).value_or("(absent)"), value);
    }

    void bodyWithoutQuery()
    {
        FakeBackend backend;
        backend.reply("POST", "/api/visits/v%201/notes", 201, json::object{{"id", "n1"}});
        auto api = backend.makeApi();
        Screen screen(api.get());
        const auto done = settle(screen.call("POST", ApiPath("/api/visits/{}/notes", QStringLiteral("v 1")),
                                             jobject({{"text", QStringLiteral("<b>x</b>")}})));
        QVERIFY(done.finished && !done.error);
        QCOMPARE(J(*done.value)["id"].str(), "n1");
        QCOMPARE(backend.lastRequest().body, QByteArray(R"({"text":"<b>x</b>"})"));
        QVERIFY(backend.lastRequest().rawQuery.isEmpty());
    }

    // A refusal keeps its HTTP status, so a screen can name a "403".
    void refusalKeepsItsStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("403 with a message") << 403 << QByteArray(R"({"message":"Not allowed"})") << "Not allowed";
        QTest::newRow("409 with an error") << 409 << QByteArray(R"({"error":"Busy"})") << "Busy";
        QTest::newRow("500 without JSON") << 500 << QByteArray("oops") << "The request failed (500).";
    }
    void refusalKeepsItsStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FakeBackend backend;
        backend.replyBytes("GET", "/api/x", status, body, "application/json");
        auto api = backend.makeApi();
        Screen screen(api.get());
        const auto failure = settle(screen.call("GET", "/api/x")).errorAs<ApiException>();
        QVERIFY(failure);
        QCOMPARE(failure->status, status);
        QCOMPARE(failure->message, message);
    }

    // Two searches: the first one's reply arrives last and must not replace the second one's.
    void newestLoadWinsOverAnOlderReplyArrivingLast()
    {
        FakeBackend backend;
        auto api = backend.makeApi();
        Screen screen(api.get());
        backend.reply("GET", "/api/patients", 200, json::object{{"term", "old"}}).delay(400).then(200, json::object{{"term", "new"}});
        auto first = screen.search("na");
        QVERIFY(backend.waitForRequests(1));
        auto second = screen.search("nak");
        QVERIFY(settle(std::move(second)).finished);
        QCOMPARE(screen.shown, "new");
        QVERIFY(settle(std::move(first)).finished);
        QCOMPARE(backend.requests().size(), 2);
        QCOMPARE(screen.shown, "new"); // the older reply came last and was dropped
        QCOMPARE(screen.applied, 1);

        // dropAll outdates a load still on its way.
        LoadTicket tickets;
        const LoadTicket::Ticket ticket = tickets.take();
        QVERIFY(tickets.isNewest(ticket));
        tickets.dropAll();
        QVERIFY(!tickets.isNewest(ticket));
        QVERIFY(!tickets.isNewest(LoadTicket::Ticket()));
    }

    // A double click sends one request; the button is disabled while it runs and enabled after.
    void busyGuardTakesOneSubmitAtATime()
    {
        FakeBackend backend;
        backend.reply("POST", "/api/visits/v1/close", 200).delay(300);
        auto api = backend.makeApi();
        Screen screen(api.get());
        auto *button = new QPushButton("Close visit", &screen);
        auto *action = new QAction("Close visit", &screen);
        screen.saving.attach(button, &screen, [s = &screen] { return s->save(); });
        screen.saving.add(action);
        screen.show();

        QTest::mouseDClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton); // disabled now: does nothing
        QVERIFY(screen.saving.isBusy());
        QVERIFY(!button->isEnabled());
        QVERIFY(!action->isEnabled());
        QVERIFY(!screen.saving.start(&screen, [s = &screen] { return s->save(); }));
        QTRY_COMPARE(screen.saved, 1);
        QVERIFY(!screen.saving.isBusy());
        QVERIFY(button->isEnabled());
        QVERIFY(action->isEnabled());
        QCOMPARE(backend.requests().size(), 1);

        // Free again: the next click sends the next request.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(screen.saved, 2);
        QCOMPARE(backend.requests().size(), 2);
    }

    // A failed request ends the hold too, and a widget disabled for its own reason stays disabled.
    void busyGuardReleasesOnFailureAndKeepsOtherStates()
    {
        FakeBackend backend;
        backend.reply("POST", "/api/visits/v1/close", 409, json::object{{"message", "Closed already"}});
        auto api = backend.makeApi();
        Screen screen(api.get());
        auto *invalid = new QPushButton("Submit", &screen);
        invalid->setEnabled(false); // the form is not valid yet
        screen.saving.add(invalid);
        {
            auto hold = screen.saving.tryHold();
            QVERIFY(hold);
            QVERIFY(!screen.saving.tryHold());
            const auto done = settle(screen.call("POST", "/api/visits/v1/close", json::object()));
            QVERIFY(done.errorAs<ApiException>());
        }
        QVERIFY(!screen.saving.isBusy());
        QVERIFY(!invalid->isEnabled());

        // Through start(): the failure is reported and the guard is free again.
        QVERIFY(screen.saving.start(&screen, [s = &screen] { return s->save(); }));
        QTRY_VERIFY(!screen.saving.isBusy());
        QCOMPARE(screen.saved, 0);
    }

    // The screen closes while a held request is on its way: nothing is touched afterwards.
    void holdOutlivesItsScreen()
    {
        FakeBackend backend;
        backend.reply("POST", "/api/visits/v1/close", 200).delay(200);
        auto api = backend.makeApi();
        auto *screen = new Screen(api.get());
        auto *button = new QPushButton("Close visit", screen);
        screen->saving.attach(button, screen, [screen] { return screen->save(); });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(backend.waitForRequests(1));
        delete screen;
        QTest::qWait(400); // the reply arrives; ASan reports any touch of the freed screen
    }
};

QTEST_MAIN(TestRequests)
#include "tst_requests.moc"
