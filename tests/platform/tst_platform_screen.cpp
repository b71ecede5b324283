// The console page against the fake backend with replies recorded from the seeded stand-in: tabs
// by role, the record table with its filter and count, tiles for replies without a list, the
// newest tab's reply alone shown, the 103 restriction, and the page's own row actions (credential
// decisions, platform users, enquiries) with the bodies they send.
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/platform/platform_screen.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include <memory>

namespace {

// For literals that are valid JSON: the result of the parse is dereferenced without a look at
// whether it succeeded.
json::value j(const char *text) { return *jsonio::parse(QByteArray(text)); }

// Holds one screen together with the backend and the API object it talks to. The constructor shows
// the screen, so a test can go straight on to wait for the first load, and the helpers look the
// widgets up anew on each call.
struct Page
{
    explicit Page(int section, const QString &role = QStringLiteral("PLATFORM_SUPER_ADMIN"),
                  const std::function<void(FakeBackend &)> &script = {})
    {
        // The replies must be in place before the screen exists, because it starts loading by
        // itself and its first request would otherwise find nothing prepared.
        if (script)
            script(backend);
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        // The screen receives a plain pointer to the API object, which therefore has to outlive
        // it.
        screen = std::make_unique<PlatformScreen>(api.get(), section, role);
        screen->resize(1280, 800);
        screen->show();
    }
    // Null while the page shows no record table, as with tiles or an error. Tests use this to tell
    // the two layouts apart.
    RecordsTable *table() const { return screen->findChild<RecordsTable *>(QStringLiteral("records")); }
    // A hidden label and a missing one both give an empty text, so an old count left in a hidden
    // label is not mistaken for a current one.
    QString count() const
    {
        auto *label = screen->findChild<QLabel *>(QStringLiteral("rowCount"));
        return label && label->isVisible() ? label->text() : QString();
    }
    // Waits for the load to end.
    bool loaded() const
    {
        // Returns false if the screen is still loading after five seconds. It looks at the loading
        // state alone, so it also returns true for a load that ended in an error.
        return QTest::qWaitFor([this] { return !screen->isLoading(); }, 5000);
    }
    // Matches the text and the visibility, so a hidden chip counts as absent and gives null.
    QPushButton *chip(const QString &title) const
    {
        for (auto *c : screen->findChildren<Chip *>())
            if (c->text() == title && c->isVisible())
                return c;
        return nullptr;
    }
    // Without a table the loop does not start and the list is empty.
    QStringList headers() const
    {
        QStringList out;
        RecordsTable *t = table();
        for (int c = 0; t && c < t->model()->columnCount(); ++c)
            out << t->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // Ids are compared as text, and the result is the row's present position in the model, or -1
    // when no row has that id. Positions can change with a reload or a filter, so look the row up
    // again after either.
    int rowOf(const QString &id) const
    {
        RecordsTable *t = table();
        for (int r = 0; t && r < t->recordsModel()->rowCount(); ++r)
            if (jtext(jf(t->recordsModel()->record(r), "id")) == id)
                return r;
        return -1;
    }

    // The order of these members matters. They are destroyed from the last to the first: the
    // screen goes before the API object it points to, and that goes before the backend it was made
    // from.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<PlatformScreen> screen;
};

} // namespace

// Each test drives a real PlatformScreen through clicks and typing, then checks both what the page
// shows and what the fake backend received. A test waits for the load to end before it reads the
// table.
class TestPlatformScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An administration role sees the network documentation without "Overview" and loads "Cases"
    // first; a platform role starts at "Overview". The chip of the tab shown reloads it.
    void networkDocumentationTabsByRole()
    {
        // The cases come from a recorded reply. The wildcard answers any other path of the section
        // with an empty object, so an unexpected first tab would load and be caught by the checks
        // below.
        Page admin(112, QStringLiteral("ORG_ADMIN"), [](FakeBackend &b) {
            b.replyRecorded("GET", "/api/network-documentation/cases", "platform-netdoc-cases");
            b.reply("GET", "/api/network-documentation/*", 200, json::object{});
        });
        QVERIFY(admin.loaded());
        QVERIFY(!admin.chip(QStringLiteral("Overview")));
        QVERIFY(admin.chip(QStringLiteral("Cases"))->isChecked());
        // The first request of all goes to the cases, so "Overview" was not loaded and then
        // hidden.
        QCOMPARE(admin.backend.requests().at(0).path, QStringLiteral("/api/network-documentation/cases"));
        // The text is typed so that there is something to clear. Pressing the tab's chip empties
        // the filter, whereas "Refresh" keeps it.
        typeAsUser(admin.screen->findChild<TextField *>(QStringLiteral("filter"))->lineEdit(), QStringLiteral("zzz"));
        clickAsUser(admin.chip(QStringLiteral("Cases")));
        QVERIFY(admin.loaded());
        // Two requests: the first load and the one caused by pressing the chip already selected.
        QCOMPARE(admin.backend.requestsTo("GET", "/api/network-documentation/cases").size(), 2);
        QCOMPARE(admin.screen->findChild<TextField *>(QStringLiteral("filter"))->text(), QString());

        Page platform(112, QStringLiteral("PLATFORM_SUPPORT_ADMIN"), [](FakeBackend &b) { b.reply("GET", "/api/network-documentation/*", 200, json::object{}); });
        QVERIFY(platform.loaded());
        QVERIFY(platform.chip(QStringLiteral("Overview"))->isChecked());
        QCOMPARE(platform.backend.requests().at(0).path, QStringLiteral("/api/network-documentation/overview"));
    }

    // The record table: the first row's plain fields (ids left out), the count under it; the
    // filter narrows the same table as the user types, "nul" keeps rows holding an empty value and
    // a text nobody holds leaves "0 of …".
    void tableFilterAndCount()
    {
        Page page(105, QStringLiteral("PLATFORM_SUPER_ADMIN"), [](FakeBackend &b) {
            // The first record sets the columns. Its two ids and the nested `meta` are left out,
            // while `note` stays although it is null here, which gives the five headers checked
            // below.
            b.reply("GET", "/api/platform/practices", 200, j(R"({"data":[
                {"id":"p1","name":"Kisenyi Family Clinic","ownerId":"u1","district":"Kampala","beds":12,"verified":true,"note":null,"meta":{"a":1}},
                {"id":"p2","name":"Wakiso Care","ownerId":"u2","district":"Wakiso","beds":4,"verified":false,"note":"new"},
                {"id":"p3","name":"Entebbe Road Practice","ownerId":"u3","district":"Wakiso","beds":0,"verified":false,"note":"x"}]})"));
        });
        QVERIFY(page.loaded());
        RecordsTable *table = page.table();
        QVERIFY(table);
        QCOMPARE(page.headers(), (QStringList{"Name", "District", "Beds", "Verified", "Note"}));
        QCOMPARE(page.count(), QStringLiteral("3 of 3"));
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("Yes"));
        QCOMPARE(table->model()->index(0, 4).data().toString(), QStringLiteral("—"));
        QLineEdit *filter = page.screen->findChild<TextField *>(QStringLiteral("filter"))->lineEdit();
        // The second record matches by name and district, the third by its district alone, so two
        // of three remain.
        typeAsUser(filter, QStringLiteral("wakiso"));
        QCOMPARE(page.count(), QStringLiteral("2 of 3"));
        QCOMPARE(page.table(), table); // narrowed in place
        // The field has to keep the focus while rows come and go, or the user would have to click
        // into it again after a letter.
        QVERIFY(filter->hasFocus());
        // The null note of the first record reads as "null" in the search, though its cell shows a
        // dash. The other notes, "new" and "x", do not match.
        replaceAsUser(filter, QStringLiteral("nul"));
        QCOMPARE(page.count(), QStringLiteral("1 of 3"));
        QCOMPARE(jtext(jf(table->recordsModel()->record(0), "id")), QStringLiteral("p1"));
        replaceAsUser(filter, QStringLiteral("nobody"));
        QCOMPARE(page.count(), QStringLiteral("0 of 3"));
        // One request in total: the filter works on the rows already loaded and does not ask the
        // server again.
        QCOMPARE(page.backend.requests().size(), 1);
        // "Refresh" keeps the filter and applies it to the new rows.
        clickAsUser(page.screen->findChild<QPushButton *>(QStringLiteral("refresh")));
        QVERIFY(page.loaded());
        // "nobody" is still in the filter, so the reloaded rows are counted against it at once.
        QCOMPARE(page.count(), QStringLiteral("0 of 3"));
    }

    // A reply without a listed list shows its plain fields as tiles and its lists of records as
    // small tables; an empty `data` beats a filled `items`; nothing at all says so.
    void tilesAndNothing()
    {
        Page page(109, QStringLiteral("PLATFORM_SUPER_ADMIN"), [](FakeBackend &b) {
            b.reply("GET", "/api/platform/launch-switches", 200, j(R"({"data":[],"items":[{"id":"i","label":"Bookings","on":true}],"total":0})"));
        });
        QVERIFY(page.loaded());
        // The empty `data` was chosen as the list and has no rows. The page therefore shows no
        // record table, and `items` appears under its own heading instead of filling one.
        QVERIFY(!page.table());
        QVERIFY(showsText(page.screen.get(), QStringLiteral("Items")));
        QVERIFY(showsText(page.screen.get(), QStringLiteral("Total")));
        QVERIFY(!page.screen->findChild<TextField *>(QStringLiteral("filter"))->isVisible());

        // Here `data` is an object and its one list is empty, so there is neither a row, nor a
        // plain field, nor a small table to show.
        page.backend.reply("GET", "/api/platform/launch-switches", 200, j(R"({"data":{"x":[]}})"));
        clickAsUser(page.screen->findChild<QPushButton *>(QStringLiteral("refresh")));
        QVERIFY(page.loaded());
        QVERIFY(showsText(page.screen.get(), QStringLiteral("Nothing here yet.")));

        page.backend.reply("GET", "/api/platform/launch-switches", 500, j(R"({"message":"Switches are resting"})"));
        clickAsUser(page.screen->findChild<QPushButton *>(QStringLiteral("refresh")));
        QVERIFY(page.loaded());
        QVERIFY(showsText(page.screen.get(), QStringLiteral("Switches are resting")));
        // The button has to survive an error, since it is how the user tries again.
        QVERIFY(page.screen->findChild<QPushButton *>(QStringLiteral("refresh"))->isVisible());
    }

    // The reply of a tab left before it arrived is never shown under the tab chosen since.
    void aLeftTabsReplyIsDropped()
    {
        Page page(102, QStringLiteral("PLATFORM_SUPER_ADMIN"), [](FakeBackend &b) {
            // The delay makes the first tab's reply arrive after the second's, the order in which
            // it could overwrite the newer rows.
            b.reply("GET", "/api/platform/document-reviews", 200, j(R"({"data":[{"id":"late","credentialType":"OLD"}]})")).delay(600);
            b.reply("GET", "/api/platform/document-requests", 200, j(R"({"data":[{"id":"r1","hospital":"Mengo"}]})"));
        });
        // The first request must be under way before the tab is changed, or there would be no late
        // reply to drop. Waiting for the load to end would defeat the test.
        QVERIFY(page.backend.waitForRequests(1));
        clickAsUser(page.chip(QStringLiteral("Requests to hospitals")));
        QTRY_VERIFY(page.table() && page.rowOf(QStringLiteral("r1")) == 0);
        // 900 ms is longer than the 600 ms delay, so the late reply has had time to arrive before
        // the table is checked for it.
        QTest::qWait(900); // the first tab's reply has come and gone
        QCOMPARE(page.rowOf(QStringLiteral("late")), -1);
        QCOMPARE(page.rowOf(QStringLiteral("r1")), 0);
        QCOMPARE(page.screen->currentTabTitle(), QStringLiteral("Requests to hospitals"));
    }

    // Only the super admin manages platform users: anyone else gets one sentence, the load still
    // going out.
    void usersRestricted()
    {
        Page page(103, QStringLiteral("PLATFORM_SUPPORT_ADMIN"), [](FakeBackend &b) { b.reply("GET", "/api/platform/users", 403, json::object{}); });
        // Waits for the request and not for the end of the load, because the sentence does not
        // depend on the reply.
        QVERIFY(page.backend.waitForRequests(1));
        QVERIFY(showsText(page.screen.get(), QStringLiteral("Platform user management is restricted to the Platform Super Admin.")));
        QVERIFY(!page.screen->findChild<QPushButton *>(QStringLiteral("refresh")));
    }

    // Document reviews: pending rows offer "Verify…" and "Reject…", others nothing; the decisions
    // carry the owner's organisation, the trimmed texts, and reload the tab.
    void credentialDecisions()
    {
        Page page(102, QStringLiteral("PLATFORM_SUPER_ADMIN"), [](FakeBackend &b) {
            b.replyRecorded("GET", "/api/platform/document-reviews", "platform-document-reviews");
            // One wildcard answers both the verification and the rejection. The tests below tell
            // them apart by the full path.
            b.reply("POST", "/api/network/provider-credentials/*", 200, json::object{{"ok", true}});
        });
        QVERIFY(page.loaded());
        const Records rows = recorded::list(QStringLiteral("platform-document-reviews"));
        QVERIFY(!rows.empty());
        QCOMPARE(page.headers().last(), QStringLiteral("Actions"));
        QVERIFY(!page.headers().contains(QStringLiteral("Verification Notes")));
        // The actions column is the last one, so its index is the number of headers less one. It
        // has to be worked out because the other columns follow from the recorded data.
        const int actions = int(page.headers().size()) - 1;
        // The record is picked by its status, not by a fixed id, so the recording can be renewed
        // as long as it holds a pending review.
        const json::object pending = recorded::first(QStringLiteral("platform-document-reviews"),
                                                     [](const J &r) { return r["verificationStatus"].str() == QLatin1String("PENDING"); });
        const QString id = jtext(jf(pending, "id"));
        const int row = page.rowOf(id);
        QVERIFY(row >= 0);
        QCOMPARE(cellButtonLabels(page.table(), row, actions), (QStringList{"Verify…", "Reject…"}));

        QVERIFY(pressCellButton(page.table(), row, actions, QStringLiteral("Verify…")));
        QDialog *verify = waitForDialog(QStringLiteral("Review ") + jtext(jf(pending, "credentialType")));
        QVERIFY(verify);
        QVERIFY(verify->findChild<QLabel *>(QStringLiteral("credentialFacts"))->text().contains(QStringLiteral(" · No. ")));
        auto *method = verify->findChild<QComboBox *>(QStringLiteral("method"));
        // The method is chosen by the code stored with the entry, which is what the body carries,
        // and not by its label or position.
        method->setCurrentIndex(method->findData(QStringLiteral("REGULATOR_REGISTER_CHECK")));
        typeAsUser(verify->findChild<TextField *>(QStringLiteral("notes"))->textEdit(), QStringLiteral("  register page 4  "));
        clickAsUser(dialogButton(verify, QStringLiteral("Verify")));
        QTRY_COMPARE(page.backend.requestsTo("POST", QStringLiteral("/api/network/provider-credentials/%1/verify").arg(id)).size(), 1);
        const auto sent = page.backend.requestsTo("POST", QStringLiteral("/api/network/provider-credentials/%1/verify").arg(id)).at(0);
        // The notes were typed with two spaces on either side and arrive without them.
        QCOMPARE(sent.jsonText(), QStringLiteral(R"({"method":"REGULATOR_REGISTER_CHECK","notes":"register page 4"})"));
        // The organisation travels in the query and not in the body. Comparing with a set optional
        // also fails when the parameter is missing.
        QCOMPARE(sent.queryValue(QStringLiteral("organizationId")), std::optional<QString>(jtext(jf(pending, "ownerOrganizationId"))));
        // The second read of the list is the reload after the decision. It has to end before the
        // next press, as the table's rows come from it.
        QTRY_COMPARE(page.backend.requestsTo("GET", "/api/platform/document-reviews").size(), 2);
        QVERIFY(page.loaded());

        // Reject: not while the reason is blank; the box unticked says so in the message.
        QVERIFY(pressCellButton(page.table(), page.rowOf(id), actions, QStringLiteral("Reject…")));
        QDialog *reject = waitForDialog(QStringLiteral("Reject ") + jtext(jf(pending, "credentialType")));
        QVERIFY(reject);
        QPushButton *confirm = dialogButton(reject, QStringLiteral("Reject"));
        QVERIFY(!confirm->isEnabled());
        // Three spaces are not a reason. The button looks at the trimmed text, so it stays
        // disabled until a visible character is there.
        typeAsUser(reject->findChild<TextField *>(QStringLiteral("reason"))->textEdit(), QStringLiteral("   "));
        QVERIFY(!confirm->isEnabled());
        typeAsUser(reject->findChild<TextField *>(QStringLiteral("reason"))->textEdit(), QStringLiteral("blurred scan "));
        QVERIFY(confirm->isEnabled());
        // The box starts ticked, so one click unticks it and the body carries `requestReplacement`
        // false.
        clickAsUser(reject->findChild<TickBox *>(QStringLiteral("requestReplacement")));
        clickAsUser(confirm);
        const QString rejectPath = QStringLiteral("/api/network/provider-credentials/%1/reject").arg(id);
        QTRY_COMPARE(page.backend.requestsTo("POST", rejectPath).size(), 1);
        QCOMPARE(page.backend.requestsTo("POST", rejectPath).at(0).jsonText(),
                 QStringLiteral(R"({"notes":"blurred scan","requestReplacement":false})"));
    }

    // Without `canReview` the reviews have no actions column; a decided row's cell is empty.
    void reviewsWithoutRight()
    {
        Page page(102, QStringLiteral("PLATFORM_SUPPORT_ADMIN"), [](FakeBackend &b) {
            // The row is pending and would offer decisions, but `canReview` is false, so the whole
            // column is missing.
            b.reply("GET", "/api/platform/document-reviews", 200,
                    j(R"({"data":[{"id":"c1","credentialType":"LICENSE","verificationStatus":"PENDING"}],"canReview":false})"));
        });
        QVERIFY(page.loaded());
        QVERIFY(!page.headers().contains(QStringLiteral("Actions")));
        // Now the right is there and the row is decided. The column has to appear with an empty
        // cell, which shows that the right rules the column and the status rules the cell.
        page.backend.reply("GET", "/api/platform/document-reviews", 200,
                           j(R"({"data":[{"id":"c1","credentialType":"LICENSE","verificationStatus":"VERIFIED"}],"canReview":true})"));
        clickAsUser(page.screen->findChild<QPushButton *>(QStringLiteral("refresh")));
        QVERIFY(page.loaded());
        QCOMPARE(page.headers().last(), QStringLiteral("Actions"));
        QVERIFY(cellButtonLabels(page.table(), 0, int(page.headers().size()) - 1).isEmpty());
    }

    // Platform users: "Deactivate" acts at once with the opposite of the row's flag; "Delete" asks
    // first and sends nothing when cancelled.
    void platformUsers()
    {
        Page page(103, QStringLiteral("PLATFORM_SUPER_ADMIN"), [](FakeBackend &b) {
            b.replyRecorded("GET", "/api/platform/users", "platform-users");
            // The star as method covers both the PATCH of "Deactivate" and the DELETE.
            b.reply("*", "/api/platform/users/*", 200, json::object{{"ok", true}});
        });
        QVERIFY(page.loaded());
        // An active user is needed, because the button's text and the value sent follow from the
        // flag: true gives "Deactivate" and sends false.
        const json::object active = recorded::first(QStringLiteral("platform-users"), [](const J &r) { return r["isActive"].flag(); });
        const QString id = jtext(jf(active, "id"));
        const int actions = int(page.headers().size()) - 1;
        QCOMPARE(cellButtonLabels(page.table(), page.rowOf(id), actions), (QStringList{"Deactivate", "Delete"}));
        QVERIFY(pressCellButton(page.table(), page.rowOf(id), actions, QStringLiteral("Deactivate")));
        const QString path = QStringLiteral("/api/platform/users/%1").arg(id);
        QTRY_COMPARE(page.backend.requestsTo("PATCH", path).size(), 1);
        QCOMPARE(page.backend.requestsTo("PATCH", path).at(0).jsonText(), QStringLiteral(R"({"isActive":false})"));
        // The list is read again after the change. The recorded reply is the same as before, so
        // the user is still in the table for the steps that follow.
        QVERIFY(page.loaded());

        QVERIFY(pressCellButton(page.table(), page.rowOf(id), actions, QStringLiteral("Delete")));
        QDialog *ask = waitForDialog(QStringLiteral("Delete ") + jtext(jf(active, "fullName")) + QStringLiteral("?"));
        QVERIFY(ask);
        clickAsUser(dialogButton(ask, QStringLiteral("Cancel")));
        // A short wait gives a request sent in spite of "Cancel" the time to show up.
        QTest::qWait(100);
        QCOMPARE(page.backend.requestsTo("DELETE", path).size(), 0);
        // The second press has to ask again. A dialog cancelled once must not count as an answer.
        QVERIFY(pressCellButton(page.table(), page.rowOf(id), actions, QStringLiteral("Delete")));
        ask = waitForDialog(QStringLiteral("Delete ") + jtext(jf(active, "fullName")) + QStringLiteral("?"));
        clickAsUser(dialogButton(ask, QStringLiteral("Delete")));
        QTRY_COMPARE(page.backend.requestsTo("DELETE", path).size(), 1);
    }

    // An enquiry's status: its drop-down shows "New" for a missing or unknown code; a choice is
    // sent, and a refusal does not reload.
    void enquiryStatus()
    {
        Page page(107, QStringLiteral("PLATFORM_SUPPORT_ADMIN"), [](FakeBackend &b) {
            // Three rows for three cases: a known status, one that is not on offer, and none at
            // all. The last two are both labelled "New".
            b.reply("GET", "/api/admin/enquiries", 200,
                    j(R"({"data":[{"id":"e1","name":"Asha","status":"CLOSED"},{"id":"e2","name":"Brian","status":"ARCHIVED"},{"id":"e3","name":"Carol"}]})"));
            // The first change succeeds and the second is refused, so the order of the two choices
            // below matters.
            b.reply("PATCH", "/api/admin/enquiries/*", 200, json::object{{"ok", true}}).then(409, j(R"({"message":"Already closed"})"));
        });
        QVERIFY(page.loaded());
        const int actions = int(page.headers().size()) - 1;
        QCOMPARE(cellButtonLabels(page.table(), 0, actions), QStringList{"Closed ▾"});
        QCOMPARE(cellButtonLabels(page.table(), 1, actions), QStringList{"New ▾"});
        QCOMPARE(cellButtonLabels(page.table(), 2, actions), QStringList{"New ▾"});
        // Opens the drop-down by pressing the cell's first button, whatever its label is at the
        // moment, then triggers the entry with the given text. Triggering an action from code does
        // not close the menu, so it is closed by hand.
        const auto choose = [&](int row, const QString &status) {
            QVERIFY(pressCellButton(page.table(), row, actions, cellButtonLabels(page.table(), row, actions).value(0)));
            QMenu *menu = nullptr;
            QTRY_VERIFY((menu = page.screen->findChild<QMenu *>(QStringLiteral("enquiryStatus"))) && menu->isVisible());
            for (QAction *option : menu->actions())
                if (option->text() == status)
                    option->trigger();
            menu->close();
        };
        // Row 1 is the record with the unknown status. Choosing "In progress" sends its code,
        // IN_PROGRESS, and not the label.
        choose(1, QStringLiteral("In progress"));
        QTRY_COMPARE(page.backend.requestsTo("PATCH", "/api/admin/enquiries/e2").size(), 1);
        QCOMPARE(page.backend.requestsTo("PATCH", "/api/admin/enquiries/e2").at(0).jsonText(), QStringLiteral(R"({"status":"IN_PROGRESS"})"));
        // The second read is the reload after the accepted change. It has to finish before the
        // next cell is pressed.
        QTRY_COMPARE(page.backend.requestsTo("GET", "/api/admin/enquiries").size(), 2);
        QVERIFY(page.loaded());
        choose(0, QStringLiteral("New"));
        QTRY_COMPARE(page.backend.requestsTo("PATCH", "/api/admin/enquiries/e1").size(), 1);
        // A reload after the refusal would come a moment after the PATCH, so the count is taken
        // after a pause. It must still be two.
        QTest::qWait(200);
        QCOMPARE(page.backend.requestsTo("GET", "/api/admin/enquiries").size(), 2);
    }
};

QTEST_MAIN(TestPlatformScreen)
#include "tst_platform_screen.moc"
