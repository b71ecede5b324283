// The front desk's visit queue against the fake backend: the query each filter sends, what the
// lists show, times, status changes and late replies.
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/visits/visits_screen.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "visits/visit_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// The codes in the order the list holds them, or nothing when the list is hidden inside its
// window. A hidden list therefore reads the same as an empty one, even if its model still holds
// records, so the tests compare what the user can see.
QStringList codesOf(const CardList *list)
{
    QStringList codes;
    if (!list->isVisibleTo(list->window()))
        return codes;
    for (const json::object &r : list->recordsModel()->records())
        codes << J(r)["visitCode"].str();
    return codes;
}

QPushButton *dialogButton(QDialog *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Counts queue loads only: the path must match exactly, so the read of a single visit such as
// /api/visits/V1 and the PATCH of a status are left out. Tests take this number before an action
// and then wait for it to grow by one.
int visitLoads(const FakeBackend &backend)
{
    int n = 0;
    for (const auto &r : backend.requests())
        if (r.method == QLatin1String("GET") && r.path == QLatin1String("/api/visits"))
            ++n;
    return n;
}

// Each row covers a case: V1 has a phone and an early status, V2 has no phone, V3 is an inpatient
// without a patient, V4 carries a text where the patient record belongs, and V5 and V6 have no
// hasTriage at all. Several tests rely on these exact gaps, so filling one in changes the counts
// and lists they expect.
const char *kQueue = R"([
  {"id": "V1", "visitCode": "VC-1", "status": "REGISTERED", "visitType": "OPD", "hasTriage": false,
   "patient": {"id": "P1", "firstName": "Grace", "lastName": "Nakato", "patientCode": "PAT-1", "phone": "+256700"}},
  {"id": "V2", "visitCode": "VC-2", "status": "IN_CONSULT", "hasTriage": false,
   "patient": {"id": "P2", "firstName": "John", "lastName": "Mugisha", "patientCode": "PAT-2"}},
  {"id": "V3", "visitCode": "VC-3", "status": "IN_CONSULT", "isIPD": true, "hasTriage": false},
  {"id": "V4", "visitCode": "VC-4", "status": "CLOSED", "hasTriage": true, "patientId": "P9", "patient": "gone"},
  {"id": "V5", "visitCode": "VC-5", "status": "CLOSED",
   "patient": {"id": "P5", "firstName": "Aisha", "lastName": "Nambi", "patientCode": "PAT-5"}},
  {"id": "V6", "visitCode": "VC-6", "status": "WAITING_BILLING",
   "patient": {"id": "P6", "firstName": "Moses", "lastName": "Kato", "patientCode": "PAT-6"}}
])";

} // namespace

// Tests that need a screen build their own Fixture, so canned replies and the log of requests
// never carry over from one test to the next. The usual course is to set replies, open the screen,
// act on it through its methods or a mouse click, and then compare the request log, the card lists
// or the last toast. Replies come through the event loop, so results that depend on one are waited
// for with the QTRY macros.
class TestVisitQueue : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // The order of these three matters: members are destroyed in reverse, so the screen goes
        // before the api it points to, and the api before the backend that made it.
        FakeBackend backend;
        std::unique_ptr<DesktopApi> api;
        std::unique_ptr<VisitsScreen> screen;
        // Sets the default replies. A test that wants another answer registers the same route
        // again, and does so before open() when the first load should already see it. The ids "S
        // 1" and "D&1" contain characters that must be encoded in a query.
        explicit Fixture(const char *visits = kQueue)
        {
            backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S 1", "name": "Main"}])"));
            backend.reply("GET", "/api/departments", 200, parse(R"([{"id": "D&1", "name": "OPD"}])"));
            backend.reply("GET", "/api/visits", 200, parse(visits));
            backend.reply("PATCH", "/api/visits/*", 200, json::object{});
            api = backend.makeApi();
            api->setAccessToken(QStringLiteral("token"));
        }
        // Builds the screen and returns once the backend has logged exactly one queue load. That
        // says nothing about the rows being in place, so tests that use them wait for visits() or
        // for a list afterwards.
        void open()
        {
            screen = std::make_unique<VisitsScreen>(api.get(), QStringLiteral("RECEPTION"));
            screen->resize(1000, 800);
            screen->show();
            QTRY_COMPARE(visitLoads(backend), 1);
            QTRY_VERIFY(!screen->visits().empty() || visitLoads(backend) >= 1);
        }
        QString lastQueueQuery() const
        {
            // Walks backwards so that the newest queue request wins over earlier ones, skipping
            // requests for other paths.
            for (qsizetype i = backend.requests().size() - 1; i >= 0; --i)
                if (backend.requests().at(i).path == QLatin1String("/api/visits"))
                    return backend.requests().at(i).rawQuery;
            // Differs from an empty query, which is a valid result when no filter adds a part.
            return QStringLiteral("<none>");
        }
    };

private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // Every filter state sends exactly its query parts, in order, encoded.
    void queryFollowsTheFilters_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("department");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("query");
        // Local date, in the form the query and the new visit's body both use.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // "ALL" for status or department adds no part, and the mode "today" becomes a date.
        QTest::newRow("start") << "ALL" << "ALL" << "today" << "site_id=S%201&date=" + today;
        QTest::newRow("status") << "WAITING_NURSE" << "ALL" << "all" << "site_id=S%201&status=WAITING_NURSE";
        // The skipped filter is not sent as a status but as its own flag, and a numeric mode
        // becomes hours: "48" gives hours=48.
        QTest::newRow("triage skipped") << "TRIAGE_SKIPPED" << "ALL" << "48" << "site_id=S%201&triage_skipped=true&hours=48";
        // The & in the id has to go out as %26, or it would end the department's value and begin a
        // new query part.
        QTest::newRow("department") << "ALL" << "D&1" << "72" << "site_id=S%201&department_id=D%261&hours=72";
        QTest::newRow("all time") << "ALL" << "ALL" << "all" << "site_id=S%201";
    }
    void queryFollowsTheFilters()
    {
        QFETCH(QString, status);
        QFETCH(QString, department);
        QFETCH(QString, mode);
        QFETCH(QString, query);
        Fixture f;
        f.open();
        QTRY_VERIFY(!f.screen->visits().empty());
        f.screen->setDateMode(mode);
        f.screen->setDepartment(department);
        f.screen->setStatusFilter(status);
        // Only the final query counts here; whatever is sent between the three setters is allowed
        // to pass by.
        QTRY_COMPARE(f.lastQueueQuery(), query);
    }

    // A failed sites read sends the queue without a site; "Custom Date" loads only on Apply.
    void noSiteAndCustomDates()
    {
        Fixture f;
        // Replaces the fixture's good reply, and must come before open(), which starts the
        // loading.
        f.backend.reply("GET", "/api/sites", 500, parse(R"({"message": "down"})"));
        f.open();
        QCOMPARE(f.lastQueueQuery().startsWith(QLatin1String("date=")), true);
        const int loads = visitLoads(f.backend);
        f.screen->setDateMode(QStringLiteral("custom"));
        // The absence of a request cannot be polled for, so the test gives an unwanted load some
        // time to show up before it compares the count.
        QTest::qWait(50);
        QCOMPARE(visitLoads(f.backend), loads);
        QPushButton *apply = nullptr;
        // The button is found by its text, and hidden ones are passed over, since a click should
        // land on the one the user sees.
        for (auto *b : f.screen->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Apply") && b->isVisibleTo(f.screen.get()))
                apply = b;
        QVERIFY(apply);
        QTest::mouseClick(apply, Qt::LeftButton);
        QTRY_COMPARE(visitLoads(f.backend), loads + 1);
        // Nothing is left to send: the site is unknown, status and department are at "ALL", and no
        // dates were entered.
        QCOMPARE(f.lastQueueQuery(), QString());
    }

    // Inpatients never show; closed visits go under "Closed (n)" only with "ALL"; search matches
    // names, patient codes and visit codes.
    void listsAndSearch()
    {
        Fixture f;
        f.open();
        // VC-3 is missing because it is an inpatient; the others keep the order of the reply.
        QTRY_COMPARE(codesOf(f.screen->openList()), (QStringList{"VC-1", "VC-2", "VC-6"}));
        QCOMPARE(codesOf(f.screen->closedList()), (QStringList{"VC-4", "VC-5"}));
        bool sawCaption = false;
        for (auto *l : f.screen->findChildren<QLabel *>())
            if (l->text() == QLatin1String("Closed (2)") && l->isVisibleTo(f.screen.get()))
                sawCaption = true;
        QVERIFY(sawCaption);

        // Spaces around the text and its case are ignored, so this finds the last name "Nakato".
        // The lists follow a search at once, which is why the comparisons below do not wait.
        f.screen->setSearch(QStringLiteral("  NAKATO "));
        QCOMPARE(codesOf(f.screen->openList()), QStringList{"VC-1"});
        f.screen->setSearch(QStringLiteral("pat-5"));
        QCOMPARE(codesOf(f.screen->closedList()), QStringList{"VC-5"});
        // A visit whose patient is no record matches only by its code.
        f.screen->setSearch(QStringLiteral("p9"));
        // V4 has the patientId "P9", but that id is not among the searched texts.
        QCOMPARE(codesOf(f.screen->closedList()), QStringList());
        f.screen->setSearch(QStringLiteral("vc-4"));
        QCOMPARE(codesOf(f.screen->closedList()), QStringList{"VC-4"});
        f.screen->setSearch(QStringLiteral("nobody"));
        auto *empty = f.screen->findChild<QLabel *>(QStringLiteral("emptyText"));
        QCOMPARE(empty->text(), QStringLiteral("No visits match \"nobody\""));
        QVERIFY(empty->isVisibleTo(f.screen.get()));
    }

    void theRecordedQueueSplitsOpenAndClosed()
    {
        Fixture f;
        // The recorded reply takes the place of the small queue, and the expected lists are worked
        // out from the same recording rather than written down here.
        f.backend.replyRecorded("GET", "/api/visits", "visits-queue");
        f.open();
        // Inpatients leave the queue; closed visits go to their own list; the order is the reply's.
        QStringList open;
        QStringList closed;
        for (const json::object &v : recorded::list("visits-queue")) {
            const J r(v);
            if (!r["isIPD"].flag())
                (r["status"].str() == "CLOSED" ? closed : open) << r["visitCode"].str();
        }
        // Guards the comparisons below: with an empty expected list, a hidden or unfilled card
        // list would pass unnoticed.
        QVERIFY(!open.isEmpty() && !closed.isEmpty());
        QTRY_COMPARE(codesOf(f.screen->openList()), open);
        QCOMPARE(codesOf(f.screen->closedList()), closed);
        bool sawCaption = false;
        for (auto *l : f.screen->findChildren<QLabel *>())
            sawCaption = sawCaption || (l->text() == QStringLiteral("Closed (%1)").arg(closed.size()) && l->isVisibleTo(f.screen.get()));
        QVERIFY(sawCaption);

        // A search by a waiting patient's code finds that patient's visit.
        const json::object waiting = recorded::first("visits-queue", [](const J &v) { return v["status"].str() == "WAITING_DOCTOR"; });
        // Lower case on purpose, so the match has to ignore case.
        f.screen->setSearch(J(waiting)["patient"]["patientCode"].str().toLower());
        QVERIFY(codesOf(f.screen->openList()).contains(J(waiting)["visitCode"].str()));
        // Without this check an unfiltered list would pass too, since it also contains the visit.
        QVERIFY(codesOf(f.screen->openList()).size() < open.size());
    }

    // The "Triage Skipped" chip keeps only hasTriage exactly false at the four late statuses, and
    // counts what it holds (inpatients included).
    void triageSkippedFilter()
    {
        Fixture f;
        f.open();
        QTRY_VERIFY(!f.screen->visits().empty());
        f.screen->setStatusFilter(QStringLiteral("TRIAGE_SKIPPED"));
        QTRY_COMPARE(f.screen->visits().size(), std::size_t(2)); // V2 and V3; V5 and V6 have no hasTriage
        // V3 counts in visits() and on the chip, yet gets no card because it is an inpatient: the
        // chip says 2 while the list shows one.
        QCOMPARE(codesOf(f.screen->openList()), QStringList{"VC-2"});
        auto *chip = f.screen->findChild<QPushButton *>(QStringLiteral("status:TRIAGE_SKIPPED"));
        QCOMPARE(chip->text(), QStringLiteral("Triage Skipped (2)"));
        // On the cards, a missing hasTriage counts as skipped.
        QVERIFY(VisitsScreen::triageSkipped(json::object{{"status", "CLOSED"}}));
        // hasTriage is missing here as well, but the status comes too early for the visit to count
        // as skipped.
        QVERIFY(!VisitsScreen::triageSkipped(json::object{{"status", "WAITING_DOCTOR"}}));
        QVERIFY(!VisitsScreen::triageSkipped(json::object{{"status", "CLOSED"}, {"hasTriage", true}}));
    }

    void cardTexts()
    {
        // With no patient record the name falls back to the patientId, and a number is shown as
        // text.
        QCOMPARE(VisitsScreen::_name(json::object{{"patientId", 42}, {"patient", "x"}}), QStringLiteral("42"));
        QCOMPARE(VisitsScreen::_ini(json::object{{"patient", "x"}}), QStringLiteral("?"));
        // The gap between the two initials stays even when the last name is missing.
        QCOMPARE(VisitsScreen::_ini(json::object{{"patient", json::object{{"firstName", "grace"}}}}), QStringLiteral("G "));
        QCOMPARE(VisitsScreen::_time(QStringLiteral("not a time")), QString());
    }

    void ago_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("text");
        // A negative age lies ahead of now, as when the server's clock runs fast; it reads like a
        // fresh visit.
        QTest::newRow("future") << -600 << "just now";
        QTest::newRow("59 s") << 59 << "just now";
        // Units are rounded down: 59 * 60 + 59 is 3599 seconds, one short of an hour, and still
        // gives 59 minutes.
        QTest::newRow("59 min") << 59 * 60 + 59 << "59 min ago";
        QTest::newRow("60 min") << 60 * 60 << "1 h ago";
        // 1439 minutes are 23 hours and 59 minutes, the last minute before the text changes to
        // days.
        QTest::newRow("1439 min") << 1439 * 60 << "23 h ago";
        QTest::newRow("1440 min") << 1440 * 60 << "1 d ago";
    }
    void ago()
    {
        QFETCH(int, secondsAgo);
        QFETCH(QString, text);
        // A fixed moment passed in as now keeps the results independent of the clock on the
        // machine.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-07T12:00:00Z"), Qt::ISODate);
        const QString at = now.addSecs(-secondsAgo).toUTC().toString(Qt::ISODate);
        QCOMPARE(VisitsScreen::_ago(at, now), text);
        QCOMPARE(VisitsScreen::_ago(QStringLiteral("garbage"), now), QString());
    }

    // An older load's reply that arrives after a newer one's changes nothing.
    void olderReplyArrivingLastIsDropped()
    {
        Fixture f;
        // The first request gets OLD after 600 ms, and the next one gets NEW without that delay,
        // so the replies arrive in the opposite order to the requests.
        f.backend.reply("GET", "/api/visits", 200, parse(R"([{"id": "OLD", "visitCode": "OLD", "status": "REGISTERED"}])"))
            .delay(600)
            .then(200, parse(R"([{"id": "NEW", "visitCode": "NEW", "status": "REGISTERED"}])"));
        f.screen = std::make_unique<VisitsScreen>(f.api.get(), std::nullopt);
        f.screen->show();
        // The first load must have been logged before the second starts, so that the delayed reply
        // belongs to the older one.
        QTRY_COMPARE(visitLoads(f.backend), 1);
        spawn(f.screen.get(), f.screen->_load());
        QTRY_COMPARE(codesOf(f.screen->openList()), QStringList{"NEW"});
        // 900 ms is longer than the 600 ms delay, so OLD has had time to arrive and would have
        // replaced the list if it were not dropped.
        QTest::qWait(900);
        QCOMPARE(codesOf(f.screen->openList()), QStringList{"NEW"});
        // The dropped reply must not leave the progress bar showing either.
        QVERIFY(!f.screen->findChild<QProgressBar *>()->isVisibleTo(f.screen.get()));
    }

    // A status change sends the encoded id, toasts and reloads, whether it worked or not.
    void statusChange_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("toast");
        // The toast shows the status with a space in place of the underscore.
        QTest::newRow("accepted") << 200 << "Status updated to IN TRIAGE";
        QTest::newRow("refused") << 409 << "Error: Not allowed now";
    }
    void statusChange()
    {
        QFETCH(int, code);
        QFETCH(QString, toast);
        // The id holds a space and a slash; an unencoded slash would split it into two path
        // segments.
        Fixture f(R"([{"id": "V 1/2", "visitCode": "VC-1", "status": "WAITING_NURSE"}])");
        f.backend.reply("PATCH", "/api/visits/*", code, parse(code == 200 ? "{}" : R"({"message": "Not allowed now"})"));
        f.open();
        QTRY_VERIFY(!f.screen->visits().empty());
        const int loads = visitLoads(f.backend);
        f.screen->changeStatus(f.screen->visits().front(), QStringLiteral("WAITING_NURSE")); // same: nothing
        f.screen->changeStatus(f.screen->visits().front(), QStringLiteral("IN_TRIAGE"));
        QTRY_COMPARE(visitLoads(f.backend), loads + 1);
        // The reload is the last request in the log, so the PATCH is the one before it.
        const auto &patch = f.backend.requests().at(f.backend.requests().size() - 2);
        QCOMPARE(patch.method, QStringLiteral("PATCH"));
        QCOMPARE(patch.path, QStringLiteral("/api/visits/V%201%2F2/status"));
        QCOMPARE(jsonio::serialize(*patch.jsonBody), QByteArray(R"({"status":"IN_TRIAGE"})"));
        QTRY_COMPARE(lastToast(f.screen.get()), toast);
    }

    // Opening a card shows a fresh workspace for that visit; its back action returns and reloads.
    void openAndComeBack()
    {
        Fixture f;
        f.backend.reply("GET", "/api/visits/V1", 200, parse(R"({"id": "V1", "visitCode": "VC-1", "status": "REGISTERED"})"));
        f.open();
        QTRY_VERIFY(!f.screen->visits().empty());
        f.screen->open(QStringLiteral("V1"));
        QVERIFY(f.screen->workspace());
        QCOMPARE(f.screen->workspace()->visitId(), QStringLiteral("V1"));
        QCOMPARE(f.screen->workspace()->role(), QStringLiteral("RECEPTION"));
        QTRY_VERIFY(f.screen->workspace()->findChild<QPushButton *>(QStringLiteral("queueButton")));
        // Taken after the workspace has loaded, so the one extra load counted below comes from
        // going back.
        const int loads = visitLoads(f.backend);
        QTest::mouseClick(f.screen->workspace()->findChild<QPushButton *>(QStringLiteral("queueButton")), Qt::LeftButton);
        QTRY_COMPARE(visitLoads(f.backend), loads + 1);
        QVERIFY(!f.screen->workspace());
        QVERIFY(f.screen->openList()->isVisibleTo(f.screen.get()));
    }
    // The new visit: without a patient only a toast; with one, the pruned body with the patient's
    // billing defaults and the fixed co-pay keys, then a reload.
    void newVisit()
    {
        Fixture f;
        f.backend.reply("GET", "/api/providers", 200, parse(R"([{"id": "PR1", "displayName": "Dr. Atim", "specialtyName": "Paediatrics"}])"));
        // One failing list must not stop the dialog from opening or the visit from being created.
        f.backend.reply("GET", "/api/specialties", 500, parse(R"({"message": "down"})"));
        f.backend.reply("GET", "/api/custom-fees/accounts", 200, parse(R"({"rows": []})"));
        f.backend.reply("GET", "/api/insurers", 200, parse(R"([{"name": "Jubilee"}])"));
        f.backend.reply("GET", "/api/patients", 200, parse(R"([{"id": 7, "firstName": "Grace", "lastName": "Nakato", "patientCode": "PAT-1",
            "defaultBillMode": "insurance", "insuranceName": "Jubilee", "insuranceCardNo": "C-1"}])"));
        f.backend.reply("POST", "/api/visits", 201, json::object{{"id", "NEW"}});
        f.open();

        spawn(f.screen.get(), f.screen->_newVisit());
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialogButton(dialog, "dialogAction"), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Select a patient first"));
        for (const auto &r : f.backend.requests())
            QVERIFY(r.method != QLatin1String("POST"));

        spawn(f.screen.get(), f.screen->_newVisit());
        dialog = openDialog();
        QVERIFY(dialog);
        auto *search = dialog->findChild<TextField *>(QStringLiteral("patientSearch"));
        // A single letter is too short to start a patient search.
        search->setText(QStringLiteral("g"));
        QTest::qWait(50);
        for (const auto &r : f.backend.requests())
            QVERIFY(r.path != QLatin1String("/api/patients"));
        // Two letters are enough, and the spaces are trimmed: the query below carries q=gr.
        search->setText(QStringLiteral(" gr "));
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("patientResult")));
        const auto found = std::find_if(f.backend.requests().begin(), f.backend.requests().end(),
                                        [](const auto &r) { return r.path == QLatin1String("/api/patients"); });
        QCOMPARE(found->rawQuery, QStringLiteral("q=gr&limit=8"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("patientResult")), Qt::LeftButton);
        // The insurer box appears because the patient's default bill mode is insurance; waiting
        // for it makes sure the defaults are in the form before it is sent.
        QTRY_VERIFY(dialog->findChild<QComboBox *>(QStringLiteral("insurer")));
        const int loads = visitLoads(f.backend);
        QTest::mouseClick(dialogButton(dialog, "dialogAction"), Qt::LeftButton);
        QTRY_COMPARE(visitLoads(f.backend), loads + 1);
        // The first POST found is the right one, since the check above showed that the attempt
        // without a patient sent none.
        const auto post = std::find_if(f.backend.requests().begin(), f.backend.requests().end(),
                                       [](const auto &r) { return r.method == QLatin1String("POST"); });
        QVERIFY(post != f.backend.requests().end());
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Compared as text, so the order of the keys counts too. The patient's id stays the number
        // 7, "insurance" goes out in capitals, and the insurer's name becomes billCustomerName. No
        // provider was picked, so the body has no key for one.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(*post->jsonBody)),
                 QStringLiteral(R"({"patientId":7,"visitType":"OPD","visitDate":"%1","category":"Consultation","visitPriority":"NORMAL","billMode":"INSURANCE","memberCardNo":"C-1","billCustomerName":"Jubilee","coPayType":"NA","coPayPercent":"0","coPayValue":"0"})")
                     .arg(today));
        QCOMPARE(lastToast(f.screen.get()), QStringLiteral("Visit created"));
    }

    // The text: a template replaces what was typed, the counter follows, blanks send nothing, and
    // the message goes untrimmed.
    // A card reads as drawn: the status's avatar, the next step in its colour after the code, and
    // a send button only for a patient with a phone, which opens the message for that patient;
    // every list shows all its cards within the scrolling page.
    void cardLooksAndSendButton()
    {
        Fixture f;
        f.open();
        QTRY_COMPARE(codesOf(f.screen->openList()), (QStringList{"VC-1", "VC-2", "VC-6"}));
        CardList *list = f.screen->openList();
        const Records &cards = list->recordsModel()->records();
        const CardSpec &spec = list->spec();
        QCOMPARE(spec.avatar(cards[0]).letters, QStringLiteral("GN"));
        QCOMPARE(spec.avatar(cards[0]).tone.bg, QColor(0xDB, 0xEA, 0xFE));
        QCOMPARE(spec.firstLineTail(cards[0]), (QPair<QString, QColor>(QStringLiteral("→ Awaiting Triage"), QColor(0xA1, 0x62, 0x07))));
        QCOMPARE(spec.firstLineTail(cards[2]).second, QColor(0x15, 0x80, 0x3D));
        QCOMPARE(spec.lines(cards[0]).value(0), QStringLiteral("VC-1 · OPD"));
        // A closed visit has no next step, so nothing follows its code.
        QVERIFY(spec.firstLineTail(f.screen->closedList()->recordsModel()->records()[0]).first.isEmpty());
        QCOMPARE(f.screen->findChild<QPushButton *>(QStringLiteral("status:TRIAGE_SKIPPED"))->property("tone").toString(),
                 QStringLiteral("warn"));

        // Grace has a phone: a send button before the status drop-down; John has none.
        QCOMPARE(list->buttonsOf(cards[0]).size(), 2);
        QCOMPARE(list->buttonsOf(cards[0]).first().text, QStringLiteral("Send SMS"));
        QVERIFY(list->buttonsOf(cards[0]).first().icon.has_value());
        QCOMPARE(list->buttonsOf(cards[1]).size(), 1);
        // The list is as tall as all its cards together, so only the page scrolls and not the list
        // inside it.
        QCOMPARE(list->height(), list->cardsHeight());
        const QRect send = list->buttonRects(list->model()->index(0, 0)).first();
        QCOMPARE(send.width(), send.height());
        // The rectangle is used in the viewport's coordinates, so the click goes to the viewport
        // rather than to a button widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, send.center());
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(!f.screen->workspace()); // the press opened the message, not the visit
        dialog->reject();
    }

    void quickSms()
    {
        Fixture f;
        f.backend.reply("POST", "/api/sms/quick-send", 201, json::object{});
        f.open();
        const json::object patient{{"id", "P1"}, {"firstName", "Grace"}, {"lastName", "Nakato"}, {"phone", "+256700"}};
        spawn(f.screen.get(), f.screen->_sms(patient));
        QDialog *dialog = openDialog();
        dialog->findChild<TextField *>(QStringLiteral("smsMessage"))->setText(QStringLiteral("   "));
        QTest::mouseClick(dialogButton(dialog, "dialogAction"), Qt::LeftButton);
        // Time for a message to go out by mistake before the log is searched for one.
        QTest::qWait(100);
        for (const auto &r : f.backend.requests())
            QVERIFY(r.path != QLatin1String("/api/sms/quick-send"));

        spawn(f.screen.get(), f.screen->_sms(patient));
        dialog = openDialog();
        dialog->findChild<TextField *>(QStringLiteral("smsMessage"))->setText(QStringLiteral("typed"));
        // Picked after typing, so the count of 61 belongs to the template alone and shows that
        // "typed" was replaced, not added to.
        dialog->findChild<QComboBox *>(QStringLiteral("smsTemplate"))->setCurrentIndex(1);
        QTRY_COMPARE(dialog->findChild<QLabel *>(QStringLiteral("smsCount"))->text(), QStringLiteral("61/160 characters"));
        auto *field = dialog->findChild<TextField *>(QStringLiteral("smsMessage"));
        // The added space makes the text 62 characters long and must still be there at the end of
        // the message sent below.
        field->setText(field->text() + QStringLiteral(" "));
        QTest::mouseClick(dialogButton(dialog, "dialogAction"), Qt::LeftButton);
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("SMS sent to +256700"));
        QCOMPARE(QString::fromUtf8(jsonio::serialize(*f.backend.lastRequest().jsonBody)),
                 QStringLiteral(R"({"phone":"+256700","message":"Your turn is coming up. Please proceed to the reception desk. ","patientId":"P1"})"));
    }
};


QTEST_MAIN(TestVisitQueue)
#include "tst_visit_queue.moc"
