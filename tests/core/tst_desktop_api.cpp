// Every DesktopApi operation against the fake backend: the exact request it sends. Body texts are
// compared byte for byte because the backend reads some bodies by key order.
#include "core/api/api_exception.h"
#include "core/api/api_extras.h"
#include "support/fake_backend.h"

#include <QtTest>

#include <functional>

namespace {

using Call = std::function<QCoro::Task<json::object>(DesktopApi &)>;

// The text must be valid JSON with an array at the top: the parse result is dereferenced without a
// test, and as_array() is for arrays alone. parsedObject() below asks the same of an object.
json::array parsedList(const char *json) { return jsonio::parse(json)->as_array(); }
json::object parsedObject(const char *json) { return jsonio::parse(json)->as_object(); }

} // namespace

// Qt Test stores row values by meta-type, so the std::function needs one before it can be a column
// or be fetched. The macro specialises a Qt template and so has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Call)

class TestDesktopApi : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before operations() and then calls that once for each row. A row pairs one
    // client call with the method, target and body that must reach the backend.
    void operations_data()
    {
        // The name and type of each column must match its QFETCH in operations().
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target"); // path and query, as sent
        QTest::addColumn<QByteArray>("body"); // empty: no body and no content-type

        // Taking a Call parameter turns each lambda into the column's type. Streamed as it is, a
        // lambda would have a type of its own, which does not fit the column. Leaving out the last
        // argument means that no body is expected.
        auto row = [](const char *name, Call call, const char *method, const QString &target,
                      const QByteArray &body = {}) {
            // Values follow the order of the columns, and the method literal has to become a
            // QString to fit its column.
            QTest::newRow(name) << call << QString(method) << target << body;
        };

        // Generic calls
        row("getList keeps the caller's query",
            [](DesktopApi &a) { return a.getList("/api/patients?q=Nakato&page=2"); }, "GET",
            "/api/patients?q=Nakato&page=2");
        // z comes before a in the record and must do so in the body: sorting the keys would fail
        // this row.
        row("postJson", [](DesktopApi &a) { return a.postJson("/api/notes", parsedObject(R"({"z":1,"a":"t"})")); },
            "POST", "/api/notes", R"({"z":1,"a":"t"})");
        // An empty record still travels as the two bytes {}, so operations() expects a content
        // type here as well.
        row("patchJson with an empty record",
            [](DesktopApi &a) { return a.patchJson("/api/notes/n1", {}); }, "PATCH", "/api/notes/n1", "{}");
        // With no expected body given, operations() checks that the body is empty and that no
        // content type went with it.
        row("deleteJson", [](DesktopApi &a) { return a.deleteJson("/api/notes/n1"); }, "DELETE",
            "/api/notes/n1");
        row("listSites", [](DesktopApi &a) { return a.listSites(); }, "GET", "/api/sites");

        // Review of held records
        row("reviewState", [](DesktopApi &a) { return a.reviewState(); }, "GET", "/api/desktop/review/state");
        // Only the parts that were given are written: the ticket and the code are missing from the
        // body, not null.
        row("reviewUnlock with a password", [](DesktopApi &a) { return a.reviewUnlock("pw 1"); }, "POST",
            "/api/desktop/review/unlock", R"({"password":"pw 1"})");
        // std::nullopt drops the password key altogether, so the ticket becomes the first key.
        row("reviewUnlock with a code",
            [](DesktopApi &a) { return a.reviewUnlock(std::nullopt, "tk-9", "123456"); }, "POST",
            "/api/desktop/review/unlock", R"({"mfaTicket":"tk-9","mfaCode":"123456"})");
        row("reviewUnlock with all three",
            [](DesktopApi &a) { return a.reviewUnlock("pw", "tk", "000111"); }, "POST",
            "/api/desktop/review/unlock", R"({"password":"pw","mfaTicket":"tk","mfaCode":"000111"})");
        // This call takes no arguments yet sends an empty object, unlike runSync and testSmtp
        // below, which send no body at all.
        row("reviewLock", [](DesktopApi &a) { return a.reviewLock(); }, "POST", "/api/desktop/review/lock", "{}");
        // The filters keep the order given, status before entity; an alphabetical order would give
        // another target.
        row("reviewList with filters",
            [](DesktopApi &a) {
                return a.reviewList({{"status", "HELD"}, {"entity", "visit"}, {"from", "2025-03-01"},
                                     {"to", "2025-03-31"}});
            },
            "GET", "/api/desktop/review/records?status=HELD&entity=visit&from=2025-03-01&to=2025-03-31");
        // Without filters the question mark has to go too.
        row("reviewList without filters", [](DesktopApi &a) { return a.reviewList({}); }, "GET",
            "/api/desktop/review/records");
        // Each slash becomes %2F, so the id stays one segment. Its dots may stay plain because the
        // segment as a whole is not ".."; dotIdsAreNotSent() covers the ids that are.
        row("reviewDetail: slashes stay in one segment",
            [](DesktopApi &a) { return a.reviewDetail("a/../b"); }, "GET",
            "/api/desktop/review/records/a%2F..%2Fb");
        // The blank goes as %20, ? as %3F, = as %3D and # as %23. Left plain, the ? would start a
        // query and the # a fragment, and the id would be cut short.
        row("reviewDetail: query, fragment and blank encoded",
            [](DesktopApi &a) { return a.reviewDetail("r 1?x=1#y"); }, "GET",
            "/api/desktop/review/records/r%201%3Fx%3D1%23y");
        // The action is the last path segment, and the version goes into the body as a number
        // without quotes.
        row("reviewAct", [](DesktopApi &a) { return a.reviewAct("r1", "merge", 3); }, "POST",
            "/api/desktop/review/records/r1/merge", R"({"expectedVersion":3})");
        // The optional reason follows the version. The slash in the id must not add a segment, or
        // the action would no longer be the one after the id.
        row("reviewAct with a reason and an odd id",
            [](DesktopApi &a) { return a.reviewAct("r/1", "reject", 12, "Duplicate entry"); }, "POST",
            "/api/desktop/review/records/r%2F1/reject", R"({"expectedVersion":12,"reason":"Duplicate entry"})");

        // Status, visits, laboratory, dispensing
        row("getStatus", [](DesktopApi &a) { return a.getStatus(); }, "GET", "/api/desktop/status");
        row("updateVisitStatus",
            [](DesktopApi &a) { return a.updateVisitStatus("v/1", "IN_CONSULTATION"); }, "PATCH",
            "/api/visits/v%2F1/status", R"({"status":"IN_CONSULTATION"})");
        // é is the two bytes C3 A9 in UTF-8, and each byte is encoded by itself.
        row("updateVisitStatus with a non-ASCII id",
            [](DesktopApi &a) { return a.updateVisitStatus("visité", "DONE"); }, "PATCH",
            "/api/visits/visit%C3%A9/status", R"({"status":"DONE"})");
        // testsJson holds the list itself, not a string with JSON inside it.
        row("createLabOrder with an indication",
            [](DesktopApi &a) {
                return a.createLabOrder("v1", parsedList(R"([{"name":"CBC"},{"name":"Malaria RDT"}])"), "URGENT",
                                        "Fever for 3 days");
            },
            "POST", "/api/visits/v1/lab-orders",
            R"({"testsJson":[{"name":"CBC"},{"name":"Malaria RDT"}],"urgency":"URGENT","clinicalIndication":"Fever for 3 days"})");
        // An indication that was not given leaves no key behind, so urgency ends the body.
        row("createLabOrder without an indication",
            [](DesktopApi &a) { return a.createLabOrder("v#2", parsedList(R"([{"name":"CBC"}])"), "ROUTINE"); },
            "POST", "/api/visits/v%232/lab-orders", R"({"testsJson":[{"name":"CBC"}],"urgency":"ROUTINE"})");
        row("listDispenseQueue", [](DesktopApi &a) { return a.listDispenseQueue(); }, "GET",
            "/api/pharmacy/dispense-queue");
        // A null inside the caller's list is passed on as null. That differs from an optional
        // argument left out, whose key disappears.
        row("dispense",
            [](DesktopApi &a) {
                return a.dispense("v 1", parsedList(R"([{"itemId":"i1","qty":2,"batchId":null}])"));
            },
            "POST", "/api/visits/v%201/dispensations", R"({"items":[{"itemId":"i1","qty":2,"batchId":null}]})");

        // Items and inventory
        row("listItems", [](DesktopApi &a) { return a.listItems(); }, "GET", "/api/items");
        // The & inside the value must go as %26; left plain it would end site_id at "s" and begin
        // another parameter.
        row("listItems for a site", [](DesktopApi &a) { return a.listItems("s&1"); }, "GET",
            "/api/items?site_id=s%261");
        row("listInventory", [](DesktopApi &a) { return a.listInventory(); }, "GET", "/api/inventory");
        row("listInventory for a site", [](DesktopApi &a) { return a.listInventory("s1"); }, "GET",
            "/api/inventory?site_id=s1");
        // The price is text and stays in quotes. The item type is not an argument of the call:
        // DRUG is added on the client's side.
        row("createItem with a price",
            [](DesktopApi &a) { return a.createItem("Amoxicillin", "AMX", "box", "1500"); }, "POST", "/api/items",
            R"({"name":"Amoxicillin","sku":"AMX","unit":"box","itemType":"DRUG","sellingPrice":"1500"})");
        // As text the price keeps its last zero, 200.50, which a number would not promise. The
        // reorder level is a number and comes last.
        row("createItem with a price and a reorder level",
            [](DesktopApi &a) { return a.createItem("Paracetamol 500mg", "PCM", "strip", "200.50", 40); }, "POST",
            "/api/items",
            R"({"name":"Paracetamol 500mg","sku":"PCM","unit":"strip","itemType":"DRUG","sellingPrice":"200.50","reorderLevel":40})");
        // A level of 0 is a value and must be sent. Testing for non-zero instead of for presence
        // would lose it.
        row("createItem with a reorder level only",
            [](DesktopApi &a) { return a.createItem("ORS", "ORS", "sachet", std::nullopt, 0); }, "POST",
            "/api/items", R"({"name":"ORS","sku":"ORS","unit":"sachet","itemType":"DRUG","reorderLevel":0})");
        row("createItem with neither",
            [](DesktopApi &a) { return a.createItem("Gauze", "GZ", "roll"); }, "POST", "/api/items",
            R"({"name":"Gauze","sku":"GZ","unit":"roll","itemType":"DRUG"})");
        row("receiveStock with an expiry",
            [](DesktopApi &a) { return a.receiveStock("i1", "B-7", 100, "2026-01-31"); }, "POST", "/api/inventory",
            R"({"itemId":"i1","batchNo":"B-7","qtyOnHand":100,"expiryDate":"2026-01-31"})");
        // A quantity of 0 is written like any other number, while the expiry that was not given
        // has no key.
        row("receiveStock without an expiry",
            [](DesktopApi &a) { return a.receiveStock("i1", "B-8", 0); }, "POST", "/api/inventory",
            R"({"itemId":"i1","batchNo":"B-8","qtyOnHand":0})");

        // Staff and passwords
        row("listStaff", [](DesktopApi &a) { return a.listStaff(); }, "GET", "/api/admin/users");
        // The blanks around the password belong to it and must arrive untrimmed.
        row("createStaff",
            [](DesktopApi &a) {
                return a.createStaff("Dr. Okello", "okello@clinic.test", "DOCTOR", " Pass word1 ", "s1");
            },
            "POST", "/api/admin/users",
            R"({"fullName":"Dr. Okello","email":"okello@clinic.test","role":"DOCTOR","password":" Pass word1 ","siteId":"s1"})");
        // With nothing to change the request is still made, with an empty object as its body.
        row("updateStaff with neither", [](DesktopApi &a) { return a.updateStaff("u/1"); }, "PATCH",
            "/api/admin/users/u%2F1", "{}");
        // false is not the same as not given: it must appear in the body, whereas std::nullopt in
        // the next row leaves the key out.
        row("updateStaff deactivating", [](DesktopApi &a) { return a.updateStaff("u1", false); }, "PATCH",
            "/api/admin/users/u1", R"({"isActive":false})");
        row("updateStaff with a password only",
            [](DesktopApi &a) { return a.updateStaff("u1", std::nullopt, "NewPass123"); }, "PATCH",
            "/api/admin/users/u1", R"({"password":"NewPass123"})");
        row("updateStaff with both", [](DesktopApi &a) { return a.updateStaff("u1", true, "NewPass123"); },
            "PATCH", "/api/admin/users/u1", R"({"isActive":true,"password":"NewPass123"})");
        // Quotes inside a password must be escaped in the body, or they would end the JSON string
        // early.
        row("changePassword", [](DesktopApi &a) { return a.changePassword("old pw", "new \"pw\""); }, "POST",
            "/api/auth/change-password",
            // Not a raw literal: moc stops reading the file at a \" inside one.
            "{\"currentPassword\":\"old pw\",\"newPassword\":\"new \\\"pw\\\"\"}");

        // Synchronisation
        row("getSyncStatus", [](DesktopApi &a) { return a.getSyncStatus(); }, "GET", "/api/desktop/sync/status");
        row("getSyncConflicts", [](DesktopApi &a) { return a.getSyncConflicts(); }, "GET",
            "/api/desktop/sync/conflicts");
        row("getSyncBookings", [](DesktopApi &a) { return a.getSyncBookings(); }, "GET",
            "/api/desktop/sync/bookings");
        row("getSyncQueue", [](DesktopApi &a) { return a.getSyncQueue(); }, "GET", "/api/desktop/sync/queue");
        row("runSync", [](DesktopApi &a) { return a.runSync(); }, "POST", "/api/desktop/sync/run");
        // The choice is the first argument and the id the second, though the id comes first in the
        // request. Both are texts, so swapping them would still compile; this row would catch it.
        row("resolveSyncConflict",
            [](DesktopApi &a) { return a.resolveSyncConflict("ACCEPTED_ONLINE", "c/1"); }, "POST",
            "/api/desktop/sync/conflicts/c%2F1/resolve", R"({"choice":"ACCEPTED_ONLINE"})");
        row("acknowledgeSyncBooking", [](DesktopApi &a) { return a.acknowledgeSyncBooking("b#1 x"); }, "POST",
            "/api/desktop/sync/bookings/b%231%20x/acknowledge");
        // The middle argument goes into the path as one encoded segment; the two flags around it
        // form the body, in the order of the arguments.
        row("setSyncSharing", [](DesktopApi &a) { return a.setSyncSharing(true, "lab/results", false); }, "PUT",
            "/api/desktop/sync/settings/lab%2Fresults", R"({"enabled":true,"includeSensitive":false})");

        // Outgoing mail
        row("getSmtpSettings", [](DesktopApi &a) { return a.getSmtpSettings(); }, "GET", "/api/desktop/smtp");
        row("saveSmtpSettings with a password",
            [](DesktopApi &a) {
                return a.saveSmtpSettings("smtp.clinic.test", 587, "mailer", "s3cret", "noreply@clinic.test",
                                          "Kampala Clinic");
            },
            "PUT", "/api/desktop/smtp",
            R"({"host":"smtp.clinic.test","port":587,"username":"mailer","password":"s3cret","fromEmail":"noreply@clinic.test","fromName":"Kampala Clinic"})");
        // Here too std::nullopt removes the key: the body has no password, neither null nor an
        // empty text.
        row("saveSmtpSettings keeping the password",
            [](DesktopApi &a) {
                return a.saveSmtpSettings("smtp.clinic.test", 465, "mailer", std::nullopt, "noreply@clinic.test",
                                          "Kampala Clinic");
            },
            "PUT", "/api/desktop/smtp",
            R"({"host":"smtp.clinic.test","port":465,"username":"mailer","fromEmail":"noreply@clinic.test","fromName":"Kampala Clinic"})");
        row("testSmtp", [](DesktopApi &a) { return a.testSmtp(); }, "POST", "/api/desktop/smtp/test");

        // Signed-in reads of the home screen
        row("signOut", [](DesktopApi &a) { return a.signOut(); }, "POST", "/api/auth/logout");
        row("getMe", [](DesktopApi &a) { return a.getMe(); }, "GET", "/api/auth/me");
        row("getMyPermissions", [](DesktopApi &a) { return a.getMyPermissions(); }, "GET", "/api/auth/permissions");
        // The id sits in the middle of the path, so a plain slash would push "settings" one
        // segment further along.
        row("getSiteSettings encodes the id", [](DesktopApi &a) { return a.getSiteSettings("S 1/2"); }, "GET",
            "/api/sites/S%201%2F2/settings");
        row("getDashboardSummary for a site", [](DesktopApi &a) { return a.getDashboardSummary("S1"); }, "GET",
            "/api/dashboard/summary?site_id=S1");
        row("getDashboardSummary without a site", [](DesktopApi &a) { return a.getDashboardSummary(); }, "GET",
            "/api/dashboard/summary");
    }

    // Setting up and signing in happen before anyone is signed in: no bearer and no extra
    // headers go with them, even when a token is left on the client.
    void signInOperations_data()
    {
        // There is no method column: signInOperations() expects POST for every row.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        // Without the row helper the lambda has to be wrapped in Call by hand, and the texts in
        // QString and QByteArray, to match the column types.
        QTest::newRow("setupComputer")
            << Call([](DesktopApi &a) { return a.setupComputer("Lira Clinic", "Grace Nakato", "g@lira.test", " pass word 1 "); })
            << QString("/api/desktop/setup")
            << QByteArray("{\"organizationName\":\"Lira Clinic\",\"fullName\":\"Grace Nakato\",\"email\":\"g@lira.test\","
                          "\"password\":\" pass word 1 \"}");
        QTest::newRow("signIn") << Call([](DesktopApi &a) { return a.signIn("g@lira.test", "pw"); })
                                << QString("/api/auth/login")
                                << QByteArray("{\"email\":\"g@lira.test\",\"password\":\"pw\"}");
        // The code's key is "code" here, while reviewUnlock writes the same kind of value as
        // "mfaCode".
        QTest::newRow("verifyMfa") << Call([](DesktopApi &a) { return a.verifyMfa("t-1", "123456"); })
                                   << QString("/api/auth/mfa")
                                   << QByteArray("{\"mfaTicket\":\"t-1\",\"code\":\"123456\"}");
    }

    // Leaves a token on the client and an extra header in the shared set, makes the call, and then
    // checks that the request carried neither.
    void signInOperations()
    {
        QFETCH(Call, call);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        FakeBackend backend;
        backend.reply("POST", "/api/*", 200, json::object());
        auto api = backend.makeApi();
        api->setAccessToken("left-over");
        // These headers are not tied to this client object: they are reached through ApiExtras
        // itself, so what is set here outlasts the test unless it is cleared.
        ApiExtras::headers.set("X-Act-As-Org", "org-1");
        const auto r = settle(call(*api));
        // Cleared before the first check, because a failing QVERIFY or QCOMPARE returns from the
        // function at once and would leave the header set for later rows.
        ApiExtras::headers.clear();
        QVERIFY(r.finished && !r.error);
        const FakeBackend::Request &request = backend.lastRequest();
        QCOMPARE(request.method, QString("POST"));
        QCOMPARE(request.target, target);
        QCOMPARE(request.body, body);
        QVERIFY(!request.hasHeader("authorization"));
        QVERIFY(!request.hasHeader("x-act-as-org"));
    }
    // Makes one call against a backend that answers the row's method under /api/, then compares
    // the recorded request with the row.
    void operations()
    {
        QFETCH(Call, call);
        QFETCH(QString, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);

        FakeBackend backend;
        backend.reply(method, "/api/*", 200, parsedObject(R"({"ok":true,"echo":"reply"})"));
        auto api = backend.makeApi();
        api->setAccessToken("tok-1");

        const auto r = settle(call(*api));
        QVERIFY(r.finished);
        QVERIFY2(!r.error, "the call failed");
        // The reply must come back with its content and key order unchanged. The checks above come
        // first because the value is only there to dereference when the call succeeded.
        QCOMPARE(jsonio::serialize(*r.value), QByteArray(R"({"ok":true,"echo":"reply"})"));

        // Exactly one request: a repeated or additional one would fail here, before the last
        // request is looked at.
        QCOMPARE(backend.requests().size(), 1);
        const FakeBackend::Request &request = backend.lastRequest();
        QCOMPARE(request.method, method);
        QCOMPARE(request.target, target);
        QCOMPARE(request.body, body);
        // A content type is present exactly when there is a body, so an empty expected body also
        // proves that the header is absent.
        QCOMPARE(request.hasHeader("content-type"), !body.isEmpty());
        if (!body.isEmpty())
            QCOMPARE(request.header("content-type"), QString("application/json"));
        QCOMPARE(request.header("authorization"), QString("Bearer tok-1"));
    }

    // "." and ".." cannot travel as one segment: the HTTP layer resolves them even when encoded,
    // so the call fails before anything is sent.
    void dotIdsAreNotSent_data()
    {
        // One column is enough, since no request is expected that could be compared.
        QTest::addColumn<Call>("call");
        QTest::newRow("reviewDetail ..") << Call([](DesktopApi &a) { return a.reviewDetail(".."); });
        QTest::newRow("reviewAct .") << Call([](DesktopApi &a) { return a.reviewAct(".", "defer", 1); });
        // The action is a path segment as well, so it falls under the same rule as the id.
        QTest::newRow("reviewAct action ..") << Call([](DesktopApi &a) { return a.reviewAct("r1", "..", 1); });
        QTest::newRow("updateStaff ..") << Call([](DesktopApi &a) { return a.updateStaff("..", false); });
        QTest::newRow("updateVisitStatus .") << Call([](DesktopApi &a) { return a.updateVisitStatus(".", "DONE"); });
    }
    void dotIdsAreNotSent()
    {
        QFETCH(Call, call);
        FakeBackend backend;
        // Every method and path gets an answer, so the error expected below cannot come from a
        // backend that had no reply ready.
        backend.reply("*", "/*", 200);
        auto api = backend.makeApi();
        const auto r = settle(call(*api));
        QVERIFY(r.finished);
        QVERIFY(r.errorAs<ApiTransportError>());
        // Waits a while for a first request and must come back without one; looking at the count
        // at once could miss a request still on its way.
        QVERIFY(!backend.waitForRequests(1, 200));
    }
};

// Starts a QCoreApplication, which needs no display. The generated moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestDesktopApi)
#include "tst_desktop_api.moc"
