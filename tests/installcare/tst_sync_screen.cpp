// "Online sync" against the fake backend, its reads the replies recorded from the seeded stand-in:
// what it shows of the status, only OPEN conflicts and NEW booking requests, the first ten log
// rows and their arrows, a run's message, failures kept in the message box (nothing applied when
// one of the four reads fails), and what each control sends.
#include "core/common.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/installcare/sync_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// One load of the page reads these four addresses. The bookings and conflicts paths are also the
// start of the addresses that change them.
const QString kStatus = QStringLiteral("/api/desktop/sync/status");
const QString kConflicts = QStringLiteral("/api/desktop/sync/conflicts");
const QString kBookings = QStringLiteral("/api/desktop/sync/bookings");
const QString kQueue = QStringLiteral("/api/desktop/sync/queue");

// Gives the four reads of a load their recorded replies. A test that needs one of them different
// sets that reply after calling this; a wildcard reply set later has to be followed by another
// call.
void recordedReads(FakeBackend &backend)
{
    backend.replyRecorded("GET", kStatus, QStringLiteral("installcare-sync-status"));
    backend.replyRecorded("GET", kConflicts, QStringLiteral("installcare-sync-conflicts"));
    backend.replyRecorded("GET", kBookings, QStringLiteral("installcare-sync-bookings"));
    backend.replyRecorded("GET", kQueue, QStringLiteral("installcare-sync-queue"));
}

struct Page
{
    // The order matters on the way out: the screen is destroyed first, then the api it points to,
    // then the backend.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<SyncScreen> screen;

    // Replies must be set before this, as showing the page starts its first load. Follow it with
    // loaded(1).
    void open()
    {
        api = backend.makeApi();
        screen = std::make_unique<SyncScreen>(api.get());
        screen->resize(1100, 900);
        screen->show();
    }
    // Waits until the four reads of a load have all been answered (and the page redrawn).
    bool loaded(qsizetype reads)
    {
        // Counts the reads of the queue address, one for each load, since the page was made. The
        // number asked for is therefore a running total: 1 after opening, 2 after the first
        // reload, and so on, not the loads since the last call.
        return QTest::qWaitFor([&] {
            qsizetype n = 0;
            for (const auto &r : backend.requests())
                n += r.path == kQueue ? 1 : 0;
            return n >= reads;
        }) && QTest::qWaitFor([] { QCoreApplication::processEvents(); return true; }, 50);
    }
    QString text(const QString &name) const { return shownTextIn(screen.get(), name); }
    // For names that several labels share, such as the time on each log row. Labels hidden within
    // the screen are left out, so an empty list means that none shows.
    QStringList texts(const QString &name) const
    {
        QStringList out;
        for (const QLabel *l : screen->findChildren<QLabel *>(name))
            if (l->isVisibleTo(screen.get()))
                out << l->text();
        return out;
    }
    // The painted cards of a list: each one's title, then its grey lines.
    QStringList cards(const QString &list) const
    {
        QStringList out;
        auto *cards = screen->findChild<CardList *>(list);
        // A missing or hidden list gives the same empty result as a list without cards.
        if (!cards || !cards->isVisibleTo(screen.get()))
            return out;
        // The cards are painted, so there are no labels to read. The texts are made with the
        // list's own title and lines functions instead, joined by a bar: "Patient|2026-12-20
        // 09:30". lines may be unset, and then the title stands alone, as for the conflicts.
        for (const json::object &r : cards->recordsModel()->records())
            out << (QStringList{cards->spec().title(r)} + (cards->spec().lines ? cards->spec().lines(r) : QStringList())).join(QLatin1Char('|'));
        return out;
    }
    // Everything that is not a GET, in the order it was sent, so the page's reloads do not disturb
    // the positions the tests use.
    QList<FakeBackend::Request> writes() const
    {
        QList<FakeBackend::Request> out;
        for (const auto &r : backend.requests())
            if (r.method != QLatin1String("GET"))
                out << r;
        return out;
    }
};

} // namespace

class TestSyncScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void labelsWhenAndSides()
    {
        QCOMPARE(SyncScreen::_label(QStringLiteral("patients")), QStringLiteral("Patients"));
        // A name without a label of its own is given back as it is, so a new kind of record still
        // shows something.
        QCOMPARE(SyncScreen::_label(QStringLiteral("invoices")), QStringLiteral("invoices"));
        const json::value z = parse(R"("2026-12-17T09:05:00Z")");
        QCOMPARE(SyncScreen::_when(&z), QStringLiteral("2026-12-17 12:05")); // UTC+3
        // A text that is no time and a missing value are treated alike: both read "never".
        const json::value bad = parse(R"("soon")");
        QCOMPARE(SyncScreen::_when(&bad), QStringLiteral("never"));
        QCOMPARE(SyncScreen::_when(nullptr), QStringLiteral("never"));
        const json::value record = parse(R"({"firstName":"Sarah","phone":"+256700111222","age":34})");
        // An object becomes one line for each key, in the order of the record, with numbers
        // written plainly. A plain text, as below, is shown without any key.
        QCOMPARE(SyncScreen::_sideText(&record), QStringLiteral("firstName: Sarah\nphone: +256700111222\nage: 34"));
        const json::value plain = parse(R"("changed on both sides")");
        QCOMPARE(SyncScreen::_sideText(&plain), QStringLiteral("changed on both sides"));
    }

    void runMessages_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("finished") << R"({"ok":true,"sent":4,"conflicts":0,"bookings":1})"
                                  << "Sync finished: 4 sent, 0 conflict(s), 1 new booking request(s).";
        QTest::newRow("not finished, said why") << R"({"ok":false,"message":"2 record(s) could not be sent; they will be retried."})"
                                                << "2 record(s) could not be sent; they will be retried.";
        // ok is the text "true" here, not the boolean, and that does not count as finished. With
        // no message in the reply either, the fixed sentence is used.
        QTest::newRow("not finished, nothing said") << R"({"ok":"true"})" << "Sync did not finish.";
    }

    void runMessages()
    {
        QFETCH(QString, reply);
        QTEST(SyncScreen::_runMessage(jsonDecodeBytes(reply.toUtf8()).as_object()), "message");
    }

    void showsTheRecordedComputer()
    {
        Page p;
        recordedReads(p.backend);
        p.open();
        QVERIFY(p.loaded(1));
        // loaded() has seen the requests; the first check of a drawn text still waits, and those
        // after it read the same drawing.
        QTRY_COMPARE(p.text(QStringLiteral("stateWord")), QStringLiteral("Connected"));
        // The dot has no text, so its colour is read from a property of the widget.
        QCOMPARE(p.screen->findChild<QWidget *>(QStringLiteral("stateDot"))->property("colour").value<QColor>(), KitColors::signalGreen);
        // Just the start is compared; the time of the last sync follows it.
        QVERIFY(p.text(QStringLiteral("stateDetail")).startsWith(QStringLiteral("Account org.admin@demo.veltora.test · last successful sync ")));
        QVERIFY(waitShown<QPushButton>(p.screen.get(), QStringLiteral("syncNow"))->isEnabled());
        // The value label is looked up inside its own tile, as the name statValue does not say
        // which tile it belongs to.
        QCOMPARE(p.screen->findChild<QWidget *>(QStringLiteral("tile:Waiting to send"))->findChild<QLabel *>(QStringLiteral("statValue"))->text(),
                 QStringLiteral("3"));
        // The one open conflict, both sides written out; the two new booking requests.
        QCOMPARE(p.text(QStringLiteral("conflictCount")), QStringLiteral("1"));
        QCOMPARE(p.texts(QStringLiteral("conflictTitle")), QStringList{QStringLiteral("Patients record bill-p003")});
        // The field of the online version is written out under its name, as _sideText does.
        QVERIFY(p.text(QStringLiteral("remoteSide")).contains(QStringLiteral("lastName: Namono Okello")));
        QCOMPARE(p.text(QStringLiteral("bookingCount")), QStringLiteral("2 new"));
        QCOMPARE(p.cards(QStringLiteral("conflictList")), QStringList{QStringLiteral("Patients record bill-p003")});
        QCOMPARE(p.cards(QStringLiteral("bookingList")).size(), 2);
        QVERIFY(p.cards(QStringLiteral("bookingList")).at(0).startsWith(QStringLiteral("Grace Atim|")));
        QVERIFY(p.cards(QStringLiteral("bookingList")).at(1).startsWith(QStringLiteral("Joseph Mugisha|")));
        QCOMPARE(p.screen->findChildren<Switch *>().size(), 3);
        QVERIFY(waitShown<QCheckBox>(p.screen.get(), QStringLiteral("shareSensitive")));
        QVERIFY(!p.screen->message());
        shoot(p.screen.get(), "admin-sync");
    }

    void listsOnlyOpenAndNewAndTenLogRows()
    {
        Page p;
        // Linked but not online: this gives the word "Offline" and the amber dot.
        p.backend.reply("GET", kStatus, 200, parse(R"({"online":false,"linked":true,"email":"a@b.test","pending":1,"settings":[]})"));
        // c1 is open and c2 already resolved, so one card and a count of 1 are expected.
        p.backend.reply("GET", kConflicts, 200, parse(R"({"conflicts":[
            {"id":"c1","entity":"visits","entityId":"V1","local":"here","remote":"there","status":"OPEN"},
            {"id":"c2","entity":"patients","entityId":"P2","local":{},"remote":{},"status":"RESOLVED"}]})"));
        // b1 has been seen and drops out. b2 has no patientName, so its card falls back to the
        // title "Patient", with the time wanted as its grey line.
        p.backend.reply("GET", kBookings, 200, parse(R"({"bookings":[
            {"cloudAppointmentId":"b1","status":"SEEN","payload":{"patientName":"Old"}},
            {"cloudAppointmentId":"b2","status":"NEW","payload":{"scheduledFor":"2026-12-20 09:30"}}]})"));
        json::array log;
        // Two words for sending and one for fetching, in upper and lower case: PUSH and upload
        // point up, pull points down.
        const char *directions[] = {"PUSH", "pull", "upload"};
        // 25 entries, well over the ten rows the page draws. The directions repeat every three:
        // entry 0 is PUSH, 1 is pull, 2 is upload, 3 is PUSH again.
        for (int i = 0; i < 25; ++i)
            log.push_back(json::object{{"direction", directions[i % 3]}, {"outcome", "OK"}, {"at", "2026-12-17T09:00:00Z"}});
        p.backend.reply("GET", kQueue, 200, json::object{{"log", log}});
        p.open();
        QVERIFY(p.loaded(1));
        QTRY_COMPARE(p.text(QStringLiteral("stateWord")), QStringLiteral("Offline"));
        QCOMPARE(p.screen->findChild<QWidget *>(QStringLiteral("stateDot"))->property("colour").value<QColor>(), KitColors::warnAmber);
        QCOMPARE(p.texts(QStringLiteral("conflictTitle")), QStringList{QStringLiteral("Visits record V1")});
        QCOMPARE(p.text(QStringLiteral("conflictCount")), QStringLiteral("1"));
        QCOMPARE(p.cards(QStringLiteral("bookingList")), QStringList{QStringLiteral("Patient|2026-12-20 09:30")});
        QCOMPARE(p.text(QStringLiteral("bookingCount")), QStringLiteral("1 new"));
        QCOMPARE(p.screen->findChildren<QWidget *>(QStringLiteral("logRow")).size(), 10);
        QStringList arrows;
        // Both arrow names are gathered in one pass over the labels. Two searches by name would
        // give the ups and the downs separately and lose the order of the rows.
        for (const QLabel *a : p.screen->findChildren<QLabel *>()) {
            if (a->objectName() == QLatin1String("arrowUp") || a->objectName() == QLatin1String("arrowDown"))
                arrows << a->objectName();
        }
        QCOMPARE(arrows.mid(0, 3), (QStringList{QStringLiteral("arrowUp"), QStringLiteral("arrowDown"), QStringLiteral("arrowUp")}));
        // 09:00 UTC is shown as 12:00, three hours on.
        QCOMPARE(p.texts(QStringLiteral("logAt")).first(), QStringLiteral("2026-12-17 12:00"));
        QVERIFY(showsText(p.screen.get(), QStringLiteral("Nothing to show until this computer is linked.")));
    }

    // Hundreds of conflicts are painted cards; the chosen one shows both versions in full, and its
    // buttons settle that one. Once it is settled the first open one is shown.
    void theChosenConflictIsTheOneShownAndSettled()
    {
        Page p;
        recordedReads(p.backend);
        // Set after the recorded reads, so it takes the place of the recorded conflicts while the
        // other three stay.
        p.backend.reply("GET", kConflicts, 200, parse(R"({"conflicts":[
            {"id":"c1","entity":"visits","entityId":"V1","local":"here","remote":"there","status":"OPEN"},
            {"id":"c2","entity":"patients","entityId":"P2","local":{"phone":"0700 1"},"remote":{"phone":"0700 2"},"status":"OPEN"}]})"));
        // The star covers the conflict's id and what follows it, so the request is answered
        // whichever conflict the page settles. The path is checked further down.
        p.backend.reply("POST", QStringLiteral("/api/desktop/sync/conflicts/*"), 200, parse(R"({"ok":true})"));
        p.open();
        QVERIFY(p.loaded(1));
        QTRY_COMPARE(p.cards(QStringLiteral("conflictList")), (QStringList{QStringLiteral("Visits record V1"), QStringLiteral("Patients record P2")}));
        QCOMPARE(p.text(QStringLiteral("conflictCount")), QStringLiteral("2"));
        // With nothing chosen yet, the first open conflict is the one written out.
        QTRY_COMPARE(p.text(QStringLiteral("conflictTitle")), QStringLiteral("Visits record V1"));
        QCOMPARE(p.text(QStringLiteral("remoteSide")), QStringLiteral("there"));

        auto *list = waitShown<CardList>(p.screen.get(), QStringLiteral("conflictList"));
        // A card has no place until the list has laid itself out, and a click in the middle of an
        // empty rectangle would miss.
        QTRY_VERIFY(!list->visualRect(list->model()->index(1, 0)).isEmpty());
        // A painted card is no widget that could be clicked. visualRect is in the coordinates of
        // the viewport, so the click is sent there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QTRY_COMPARE(p.text(QStringLiteral("conflictTitle")), QStringLiteral("Patients record P2"));
        QCOMPARE(p.text(QStringLiteral("localSide")), QStringLiteral("phone: 0700 1"));
        QCOMPARE(p.text(QStringLiteral("remoteSide")), QStringLiteral("phone: 0700 2"));

        // Set before the click, because settling a conflict makes the page read again at once. c2
        // is gone from this reply, as it would be once settled.
        p.backend.reply("GET", kConflicts, 200, parse(R"({"conflicts":[
            {"id":"c1","entity":"visits","entityId":"V1","local":"here","remote":"there","status":"OPEN"}]})"));
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("keepLocal")));
        QVERIFY(p.loaded(2));
        QCOMPARE(p.writes().size(), 1);
        // c2 in the address shows that the buttons act on the chosen conflict and not on the first
        // one in the list.
        QCOMPARE(p.writes().at(0).path, QStringLiteral("/api/desktop/sync/conflicts/c2/resolve"));
        QCOMPARE(p.writes().at(0).jsonText(), QStringLiteral(R"({"choice":"KEEP_LOCAL"})"));
        // The chosen conflict no longer exists after the reload, so the page goes back to the
        // first open one.
        QTRY_COMPARE(p.text(QStringLiteral("conflictTitle")), QStringLiteral("Visits record V1"));
        QCOMPARE(p.cards(QStringLiteral("conflictList")), QStringList{QStringLiteral("Visits record V1")});
        QCOMPARE(p.text(QStringLiteral("conflictCount")), QStringLiteral("1"));
    }

    void notLinked()
    {
        Page p;
        // Online but not linked reads "Not linked" with a grey dot: a missing link is told even
        // when the connection is there.
        p.backend.reply("GET", kStatus, 200, parse(R"({"online":true,"linked":false,"settings":[]})"));
        p.backend.reply("GET", kConflicts, 200, parse(R"({"conflicts":[]})"));
        // A reply without the bookings key is taken as no bookings, and the page shows the same
        // kind of sentence as for the empty lists beside it.
        p.backend.reply("GET", kBookings, 200, parse(R"({})"));
        p.backend.reply("GET", kQueue, 200, parse(R"({"log":[]})"));
        p.open();
        QVERIFY(p.loaded(1));
        QTRY_COMPARE(p.text(QStringLiteral("stateWord")), QStringLiteral("Not linked"));
        QCOMPARE(p.screen->findChild<QWidget *>(QStringLiteral("stateDot"))->property("colour").value<QColor>(), KitColors::grey);
        QCOMPARE(p.text(QStringLiteral("stateDetail")), QStringLiteral("Choose \"Sign in online\" on the first screen (needs the internet once)."));
        // The button is there but cannot be pressed: a run needs a linked computer.
        QVERIFY(!p.screen->findChild<QPushButton *>(QStringLiteral("syncNow"))->isEnabled());
        QVERIFY(showsText(p.screen.get(), QStringLiteral("No conflicts. Everything agrees.")));
        QVERIFY(showsText(p.screen.get(), QStringLiteral("No new booking requests.")));
        QVERIFY(showsText(p.screen.get(), QStringLiteral("No activity yet.")));
    }

    void aRunTellsItsCountsAndReloads()
    {
        Page p;
        recordedReads(p.backend);
        p.backend.reply("POST", QStringLiteral("/api/desktop/sync/run"), 200,
                        parse(R"({"ok":true,"sent":4,"conflicts":0,"bookings":1,"failed":0,"message":null})"));
        p.open();
        QVERIFY(p.loaded(1));
        // The button depends on the status, so wait until it can be pressed; a click on a disabled
        // button would be lost and no run would start.
        QTRY_VERIFY(waitShown<QPushButton>(p.screen.get(), QStringLiteral("syncNow"))->isEnabled());
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("syncNow")));
        // The second load is the page's own, started by the run and not by the test.
        QVERIFY(p.loaded(2));
        QTRY_COMPARE(p.text(QStringLiteral("syncMessage")), QStringLiteral("Sync finished: 4 sent, 0 conflict(s), 1 new booking request(s)."));
        // One press sends one POST; the reload after it is made of GETs and is not counted.
        QCOMPARE(p.writes().size(), 1);
    }

    void failuresGoToTheMessageAndStay_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        // The code NEEDS_INTERNET puts "Offline. " before the message. This page words it
        // differently from the mail settings, which speak of an internet connection.
        QTest::newRow("offline") << 503 << R"({"code":"NEEDS_INTERNET","message":"Synchronising needs the online service."})"
                                 << "Offline. Synchronising needs the online service.";
        // Other codes leave the backend's message as it is.
        QTest::newRow("refused") << 403 << R"({"code":"DEVICE_REVOKED","message":"This computer was removed by your administrator."})"
                                 << "This computer was removed by your administrator.";
    }

    void failuresGoToTheMessageAndStay()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        Page p;
        recordedReads(p.backend);
        p.backend.reply("POST", QStringLiteral("/api/desktop/sync/run"), status, jsonDecodeBytes(body.toUtf8()));
        p.open();
        QVERIFY(p.loaded(1));
        QTRY_VERIFY(waitShown<QPushButton>(p.screen.get(), QStringLiteral("syncNow"))->isEnabled());
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("syncNow")));
        QTRY_VERIFY(p.screen->message().has_value());
        // QTEST fetches the expected column by its name, so the message is not needed as a
        // variable until the comparison after the refresh.
        QTEST(*p.screen->message(), "message");
        // A refresh that succeeds keeps it.
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("refresh")));
        QVERIFY(p.loaded(2));
        QFETCH(QString, message);
        QTRY_COMPARE(p.text(QStringLiteral("syncMessage")), message);
    }

    void aTransportFailureIsShownToo()
    {
        Page p;
        recordedReads(p.backend);
        // The four reads are still answered and just the run gets no reply, so the failure comes
        // from the connection and not from the backend.
        p.backend.drop("POST", QStringLiteral("/api/desktop/sync/run"));
        p.open();
        QVERIFY(p.loaded(1));
        QTRY_VERIFY(waitShown<QPushButton>(p.screen.get(), QStringLiteral("syncNow"))->isEnabled());
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("syncNow")));
        // Noticing a lost connection may take much longer than a reply, so the wait is 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(p.screen->message().has_value(), 15000);
        QVERIFY(!p.screen->message()->isEmpty());
        // After the failure the button can be pressed again, so the run can be tried once more.
        QVERIFY(waitShown<QPushButton>(p.screen.get(), QStringLiteral("syncNow"))->isEnabled());
    }

    void nothingAppliedWhenOneReadFails()
    {
        Page p;
        recordedReads(p.backend);
        p.open();
        QVERIFY(p.loaded(1));
        // Make sure that the first load is drawn in full, as its values are what must still stand
        // after the failing one.
        QTRY_COMPARE(p.text(QStringLiteral("bookingCount")), QStringLiteral("2 new"));
        // Now the status says all is well but the bookings cannot be read: nothing of it shows.
        p.backend.reply("GET", kStatus, 200, parse(R"({"online":false,"linked":false,"settings":[]})"));
        // One read out of four fails. Its message is shown, though the three others were answered.
        p.backend.reply("GET", kBookings, 500, parse(R"({"message":"Database is locked"})"));
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("refresh")));
        QTRY_COMPARE(p.screen->message().value_or(QString()), QStringLiteral("Database is locked"));
        // The new status alone would have turned this into "Not linked". The old word and the old
        // count show that a load is applied as a whole or not at all.
        QTRY_COMPARE(p.text(QStringLiteral("stateWord")), QStringLiteral("Connected"));
        QTRY_COMPARE(p.text(QStringLiteral("bookingCount")), QStringLiteral("2 new"));
    }

    void eachControlSendsItsRequest()
    {
        Page p;
        recordedReads(p.backend);
        // This answers whatever a control sends, but it matches the four reads as well. The
        // recorded reads are therefore set again after it, or each load would get a bare ok
        // instead of its data.
        p.backend.reply("*", QStringLiteral("/api/desktop/sync/*"), 200, parse(R"({"ok":true})"));
        recordedReads(p.backend);
        p.open();
        QVERIFY(p.loaded(1));
        clickAsUser(waitShown<QPushButton>(p.screen.get(), QStringLiteral("acceptOnline")));
        // Wait for the reload after every control. A load draws controls anew, and a click on one
        // about to be replaced could be lost.
        QVERIFY(p.loaded(2));
        auto *bookings = waitShown<CardList>(p.screen.get(), QStringLiteral("bookingList"));
        QVERIFY(bookings);
        // The button on a booking card is painted too, so its place is asked from the list, and it
        // is empty until the card has been laid out.
        QTRY_VERIFY(!bookings->actionRect(bookings->model()->index(0, 0)).isEmpty());
        QTest::mouseClick(bookings->viewport(), Qt::LeftButton, {}, bookings->actionRect(bookings->model()->index(0, 0)).center());
        QVERIFY(p.loaded(3));
        // The object name ends in the setting's own name, which is also the last part of the
        // address the switch writes to.
        clickAsUser(waitShown<QCheckBox>(p.screen.get(), QStringLiteral("share:patients")));
        QVERIFY(p.loaded(4));
        clickAsUser(waitShown<QCheckBox>(p.screen.get(), QStringLiteral("shareSensitive")));
        QVERIFY(p.loaded(5));
        const auto writes = p.writes();
        // One request for each of the four controls, in the order they were used. The reads in
        // between are left out by writes().
        QCOMPARE(writes.size(), 4);
        QCOMPARE(writes.at(0).path, QStringLiteral("/api/desktop/sync/conflicts/demo-sync-conflict-1/resolve"));
        QCOMPARE(writes.at(0).jsonText(), QStringLiteral(R"({"choice":"ACCEPTED_ONLINE"})"));
        QCOMPARE(writes.at(1).path, QStringLiteral("/api/desktop/sync/bookings/cloud-appt-1001/acknowledge"));
        QCOMPARE(writes.at(2).method, QStringLiteral("PUT"));
        QCOMPARE(writes.at(2).path, QStringLiteral("/api/desktop/sync/settings/patients"));
        // The switch was on in the recorded settings, so pressing it sends enabled as false. The
        // request carries both flags, not just the one that changed.
        QCOMPARE(writes.at(2).jsonText(), QStringLiteral(R"({"enabled":false,"includeSensitive":false})"));
        // The box for sensitive data sends the pair as well, with enabled true beside its own
        // flag.
        QCOMPARE(writes.at(3).jsonText(), QStringLiteral(R"({"enabled":true,"includeSensitive":true})"));
    }

    // A sharing switch pressed from the keyboard is drawn again when its reload lands: it keeps the
    // focus, and the next Space goes to it, not nowhere.
    void aSwitchKeepsTheFocusThroughItsReload()
    {
        Page p;
        recordedReads(p.backend);
        p.backend.reply("PUT", QStringLiteral("/api/desktop/sync/settings/*"), 200, parse(R"({"ok":true})"));
        p.open();
        // Keyboard focus belongs to the active window; without this, focusWidget() could be null
        // further down.
        p.screen->activateWindow();
        QVERIFY(p.loaded(1));
        // A QPointer turns null when its widget is deleted, which is how the test sees below that
        // the switch was replaced.
        QPointer<QCheckBox> visits = waitShown<QCheckBox>(p.screen.get(), QStringLiteral("share:visits"));
        QVERIFY(visits);
        visits->setFocus(Qt::TabFocusReason); // as the Tab key leaves it
        // The key is sent without naming a widget, so where it lands depends on the focus alone,
        // as it would for someone at the keyboard.
        pressKeyAsUser(Qt::Key_Space);
        QVERIFY(p.loaded(2));
        // Looking at the focus before the old switch is gone would find the old one and prove
        // nothing.
        QTRY_VERIFY(!visits); // drawn again
        QWidget *focus = QApplication::focusWidget();
        // The switch with the focus is a new object, so it is recognised by its name and not by
        // its pointer. On failure the widget that has the focus is described.
        QVERIFY2(focus && focus->objectName() == QLatin1String("share:visits"), qPrintable(user_input_detail::describe(focus)));
        pressKeyAsUser(Qt::Key_Space);
        // A third load can only follow if the second Space reached the new switch and was sent.
        QVERIFY(p.loaded(3));
        const auto writes = p.writes();
        QCOMPARE(writes.size(), 2);
        // Both presses went to the same setting, so the focus did not slip to a neighbouring
        // switch.
        for (const auto &w : writes)
            QCOMPARE(w.path, QStringLiteral("/api/desktop/sync/settings/visits"));
    }
};

QTEST_MAIN(TestSyncScreen)
#include "tst_sync_screen.moc"
