// Visitor passes against the fake backend: expiry (one minute past, unparsable), what each pass
// offers, issuing (enablement and the UTC body), completing, and the printed card.
#include "kit/kit_style.h"
#include "frontdesk_fixture.h"
#include "support/recorded.h"
#include "screens/frontdesk/visitors_screen.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/recording_printing.h"
#include "support/user_input.h"
#include "support/offers.h"
#include "kit/patient_picker.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTimeEdit>

using namespace fd;

namespace {

// Drives the visitor pass screen and its dialogs against scripted replies, then checks the tables,
// the recorded requests and the print jobs. Passes are built relative to the current time, so
// whether one has expired does not depend on the day the tests run. The end of a pass is given as
// plain text, which lets a test hand in one that cannot be parsed. A later reply() for the same
// path takes over from the earlier one, and the refresh test relies on that. Printing goes to a
// recorder installed once before the first test, and printedCard needs it in place.
json::object pass(const char *id, const char *status, const QString &validUntil, bool withPatient = true)
{
    json::object p{{"id", id}, {"status", status}, {"visitorName", std::string("Visitor ") + id}, {"validUntil", validUntil.toStdString()}};
    // Without a patient the key is left out altogether, which is the case the tables have to fill
    // with their own text.
    if (withPatient)
        p["patient"] = json::object{{"firstName", "Grace"}, {"lastName", "Namubiru"}};
    return p;
}

// A negative offset gives a moment already past: in(-60) ended a minute ago. The text is UTC and
// ends in Z, so the local zone cannot shift it.
QString in(qint64 seconds) { return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate); }

} // namespace

class TestVisitors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other tests. printedCard casts the platform's printing
    // service to RecordingPrinting, so the recorder has to be installed by then.
    void initTestCase() { RecordingPrinting::install(); }

    // The passes as the seeded stand-in answers them: a pass still active past its end reads as
    // expired (the recording's day has passed), and each visitor shows with phone and ID.
    void theRecordedPassesAsShown()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.replyRecorded("GET", "/api/visitor-passes", "frontdesk-visitor-passes");
        auto api = backend.makeApi();
        VisitorsScreen screen(api.get());
        screen.resize(1300, 800);
        screen.show();
        const Records passes = recorded::list("frontdesk-visitor-passes");
        RecordsTable *history = screen.findChild<TableCard *>(QStringLiteral("history"))->table();
        // The rows arrive with the reply, so waiting for the count lets the later comparisons read
        // a filled table.
        QTRY_COMPARE(history->model()->rowCount(), int(passes.size()));
        QStringList statuses;
        QStringList visitors;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const json::object &p : passes) {
            const J pass(p);
            const QDateTime until = QDateTime::fromString(pass["validUntil"].str(), Qt::ISODateWithMs);
            // An ACTIVE pass whose end can be read and has passed is expected as EXPIRED. A
            // COMPLETED one with the same end keeps its status, and so does an ACTIVE one whose
            // end cannot be parsed.
            statuses << (pass["status"].str() == "ACTIVE" && until.isValid() && until < now ? QStringLiteral("EXPIRED") : pass["status"].str());
            const QString phone = pass["visitorPhone"].str();
            const QString id = pass["visitorNationalId"].str();
            // Missing and empty values look alike here, since both come out as empty text: a
            // visitor with neither reads as "name · No phone · No ID".
            visitors << pass["visitorName"].str() + QStringLiteral(" · ") + (phone.isEmpty() ? QStringLiteral("No phone") : phone)
                            + QStringLiteral(" · ") + (id.isEmpty() ? QStringLiteral("No ID") : id);
        }
        QCOMPARE(columnTexts(history, 5), statuses);
        QCOMPARE(columnTexts(history, 0), visitors);
    }

    void expiryAndWhatEachPassOffers()
    {
        FakeBackend backend;
        siteS1(backend);
        // One pass per case: an hour left, one minute over, an end that cannot be parsed together
        // with no patient, and two that were ended by status while their time still runs.
        json::array passes{pass("P1", "ACTIVE", in(3600)), pass("P2", "ACTIVE", in(-60)), pass("P3", "ACTIVE", "not a date", false),
                           pass("P4", "COMPLETED", in(3600)), pass("P5", "REVOKED", in(3600))};
        // The issuer has a role but no name, so the column has to fall back to "Staff" and still
        // show the role.
        passes[0].as_object()["issuer"] = json::object{{"role", "SITE_ADMIN"}};
        // An empty phone must read the same as no phone at all.
        passes[0].as_object()["visitorPhone"] = "";
        backend.reply("GET", "/api/visitor-passes", 200, passes);
        auto api = backend.makeApi();
        VisitorsScreen screen(api.get());
        screen.resize(1300, 800);
        screen.show();
        RecordsTable *history = screen.findChild<TableCard *>(QStringLiteral("history"))->table();
        QTRY_COMPARE(history->model()->rowCount(), 5);
        QCOMPARE(backend.requestsTo("GET", "/api/visitor-passes").first().query, (Query{{"site_id", "S1"}}));
        // P2 turns into EXPIRED by its time alone, while P3 stays ACTIVE because an unreadable end
        // cannot have passed.
        QCOMPARE(columnTexts(history, 5), (QStringList{"ACTIVE", "EXPIRED", "ACTIVE", "COMPLETED", "REVOKED"}));
        // An expired pass: dark ink on pale slate.
        QCOMPARE(history->model()->index(1, 5).data(RecordsModel::BadgeBackgroundRole).value<QColor>(), QColor(0xF1, 0xF5, 0xF9));
        QCOMPARE(history->model()->index(1, 5).data(RecordsModel::BadgeForegroundRole).value<QColor>(), QColor(0x0F, 0x17, 0x2A));
        // Complete sits in the last column; taking it from the count keeps the test right if
        // columns are added before it.
        const int complete = history->model()->columnCount() - 1;
        QStringList offers;
        // Rows without the control add an empty text, so one comparison shows the offers of all
        // five passes. P1 and P3, the two that still read ACTIVE, may be completed.
        for (int row = 0; row < 5; ++row)
            offers << (pressable(history, row, complete) ? QStringLiteral("Complete") : QString());
        QCOMPARE(offers, (QStringList{"Complete", "", "Complete", "", ""}));
        QCOMPARE(cell(history, 2, 1), QStringLiteral("Unknown"));
        // An end that cannot be parsed leaves nothing after "To: ".
        QVERIFY(cell(history, 2, 4).endsWith(QLatin1String("To: ")));
        QCOMPARE(cell(history, 0, 0), QStringLiteral("Visitor P1 · No phone · No ID"));
        // The underscore in SITE_ADMIN is shown as a blank. The next row has no issuer, so "Staff"
        // stands alone there.
        QCOMPARE(cell(history, 0, 6), QStringLiteral("Staff (SITE ADMIN)"));
        QCOMPARE(cell(history, 1, 6), QStringLiteral("Staff"));

        auto *active = screen.findChild<RecordsTable *>(QStringLiteral("activeToday"));
        // Three passes carry the status ACTIVE, but P2 has expired, which leaves P1 and P3.
        QCOMPARE(labelText(&screen, QStringLiteral("activeTitle")), QStringLiteral("Active Today (2)"));
        // This table shows a dash for the missing patient where the history says "Unknown".
        QCOMPARE(columnTexts(active, 1), (QStringList{"Grace Namubiru", "—"}));
        QCOMPARE(cell(active, 0, 0), QStringLiteral("Visitor P1"));
        QVERIFY(!cell(history, 0, 4).endsWith(QLatin1String("To: "))); // row 0's texts made before the refresh

        // Refreshed with other passes in other places: each row reads its own pass, not what the
        // row in its place read before.
        json::array again{pass("P4", "ACTIVE", in(-60)), pass("P1", "COMPLETED", in(3600)), pass("P2", "ACTIVE", in(7200), false)};
        // P2's end is copied so that the history and the active table can both be compared with
        // the text when() makes of it.
        const json::value end = again[2].as_object()["validUntil"];
        backend.reply("GET", "/api/visitor-passes", 200, again);
        QPushButton *refresh = nullptr;
        for (QPushButton *b : screen.findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Refresh"))
                refresh = b;
        QVERIFY(refresh);
        clickAsUser(refresh);
        // Going from five rows to three shows that the new reply is in; checks made earlier could
        // still read the old passes.
        QTRY_COMPARE(history->model()->rowCount(), 3);
        // Each id now stands in another row and with another state: P4 active but a minute over,
        // P1 completed, P2 active again.
        QCOMPARE(columnTexts(history, 5), (QStringList{"EXPIRED", "COMPLETED", "ACTIVE"}));
        QCOMPARE(columnTexts(history, 1), (QStringList{"Grace Namubiru", "Grace Namubiru", "Unknown"}));
        // These passes have no start, so "From: " is followed by nothing and two blanks meet
        // before the dot.
        QCOMPARE(cell(history, 2, 4), QStringLiteral("From:  · To: ") + VisitorsScreen::when(&end));
        QCOMPARE(cell(history, 0, 4), QStringLiteral("From:  · To: ") + VisitorsScreen::when(&again[0].as_object()["validUntil"]));
        QCOMPARE(labelText(&screen, QStringLiteral("activeTitle")), QStringLiteral("Active Today (1)"));
        QCOMPARE(cell(active, 0, 0), QStringLiteral("Visitor P2"));
        QCOMPARE(cell(active, 0, 2), VisitorsScreen::when(&end));
    }

    void noActivePassHidesTheBlock()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/visitor-passes", 200, json::array{pass("P4", "COMPLETED", in(3600))});
        auto api = backend.makeApi();
        VisitorsScreen screen(api.get());
        screen.show();
        // Waits for the loaded row first, so that the block is judged on the reply and not on its
        // state before the load.
        QTRY_COMPARE(screen.findChild<TableCard *>(QStringLiteral("history"))->table()->model()->rowCount(), 1);
        // isHidden() looks at the widget's own flag, so the result does not depend on its parents
        // being visible.
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("activeBlock"))->isHidden());
    }

    void issueSendsUtcAndCompleteReloads()
    {
        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/visitor-passes", 200, json::array{pass("P1", "ACTIVE", in(3600))});
        backend.reply("GET", "/api/patients", 200, j(R"([{"id":"PT9","firstName":"Grace","lastName":"Namubiru","patientCode":"PT-9"}])"));
        backend.reply("POST", "/api/visitor-passes", 201);
        backend.reply("PATCH", "/api/visitor-passes/P1", 200);
        auto api = backend.makeApi();
        VisitorsScreen screen(api.get());
        screen.show();
        // The first load has to be counted before the dialog opens: issuing then brings the count
        // to 2 and completing to 3.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/visitor-passes").size(), 1);

        button(&screen, QStringLiteral("Issue Pass"))->click();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QPushButton *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        // Pressable from the start; without a patient and a visitor it says so and stays open.
        const auto refused = [&] {
            QVERIFY(action->isEnabled());
            clickAsUser(action);
            QVERIFY(dialog->isVisible());
            auto *error = dialog->findChild<QLabel *>(QStringLiteral("passError"));
            QVERIFY(error);
            QCOMPARE(error->text(), QStringLiteral("Please select a patient and enter visitor name"));
            QVERIFY(backend.requestsTo("POST", "/api/visitor-passes").isEmpty());
        };
        refused();
        // The default: 23:59 today.
        const json::value defaultUntil(QDateTime(QDate::currentDate(), QTime(23, 59)).toString(Qt::ISODate).toStdString());
        // The expected text goes through the same when() as the button, so the comparison is about
        // the moment and not the format.
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("validUntil"))->text(), VisitorsScreen::when(&defaultUntil));
        // The kit's patient picker, worked by the keys: Down and Enter pick, the name goes into the
        // field and the keys on to the visitor's name.
        auto *search = dialog->findChild<PatientPicker *>(QStringLiteral("patientSearch"));
        QVERIFY(search);
        typeAsUser(search->lineEdit(), QStringLiteral("Gr"));
        // The offers come from the patients request, so they appear some time after the typing.
        QTRY_VERIFY(search->offersShown());
        // The offer carries the patient code to tell namesakes apart; once picked, the field holds
        // the name alone.
        QCOMPARE(search->offersView()->model()->index(0, 0).data().toString(), QStringLiteral("Grace Namubiru (PT-9)"));
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        QTRY_COMPARE(search->text(), QStringLiteral("Grace Namubiru"));
        QVERIFY(dialog->isVisible());
        // The focus is on a widget inside the TextField, so the test asks for an ancestor and not
        // for the field itself.
        QTRY_VERIFY(dialog->findChild<TextField *>(QStringLiteral("visitorName"))->isAncestorOf(QApplication::focusWidget()));
        dialog->findChild<TextField *>(QStringLiteral("visitorName"))->setText(QStringLiteral("   "));
        refused(); // blanks are no name
        // The outer blanks are there to be trimmed; the posted name is checked without them.
        dialog->findChild<TextField *>(QStringLiteral("visitorName"))->setText(QStringLiteral(" Joseph Namubiru "));
        // Typing again drops the chosen patient.
        typeAsUser(search->lineEdit(), QStringLiteral("x"));
        // The visitor's name is valid by now, so this refusal can come only from the patient
        // having been dropped.
        refused();
        QTRY_VERIFY(search->offersShown());
        chooseOffer(search, QStringLiteral("Grace"));
        QTRY_COMPARE(search->text(), QStringLiteral("Grace Namubiru"));

        // Valid until tomorrow 18:00 local (UTC+3): 15:00Z.
        const QDate tomorrow = QDate::currentDate().addDays(1);
        dialog->findChild<QPushButton *>(QStringLiteral("validUntil"))->click();
        QDialog *picker = openDialog(dialog);
        QVERIFY(picker);
        auto *calendar = picker->findChild<QCalendarWidget *>();
        // A pass may end today at the earliest and 365 days from now at the latest.
        QCOMPARE(calendar->minimumDate(), QDate::currentDate());
        QCOMPARE(calendar->maximumDate(), QDate::currentDate().addDays(365));
        calendar->setSelectedDate(tomorrow);
        button(picker, QStringLiteral("OK"))->click();
        QDialog *clock = nullptr;
        // The clock opens after the calendar has been accepted. Asking for a QTimeEdit tells the
        // two dialogs apart, and the assignment inside the condition leaves the last dialog found
        // in the pointer.
        QTRY_VERIFY((clock = openDialog(dialog)) && clock->findChild<QTimeEdit *>());
        // The clock starts from the time already set, here the 23:59 default, and not from the
        // current time.
        QCOMPARE(clock->findChild<QTimeEdit *>()->time(), QTime(23, 59));
        clock->findChild<QTimeEdit *>()->setTime(QTime(18, 0));
        button(clock, QStringLiteral("OK"))->click();
        // Waits until the button shows 18:00 as 6:00 PM, so that the pass is sent with the new end
        // and not the default.
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("validUntil"))->text().endsWith(QLatin1String("6:00 PM")));
        action->click();

        QTRY_COMPARE(backend.requestsTo("POST", "/api/visitor-passes").size(), 1);
        const json::object posted = backend.requestsTo("POST", "/api/visitor-passes").first().jsonBody->as_object();
        QStringList keys;
        for (const auto &member : posted)
            keys << QString::fromStdString(std::string(member.key()));
        // Pins the set of keys and also their order, since the JSON object is walked in the order
        // it was sent.
        QCOMPARE(keys, (QStringList{"patientId", "visitorName", "visitorPhone", "visitorNationalId", "relationship", "purpose",
                                    "siteId", "validFrom", "validUntil"}));
        QCOMPARE(J(posted)["visitorName"].str(), QStringLiteral("Joseph Namubiru"));
        // The test never touches the relationship or the purpose, so these two are the dialog's
        // defaults.
        QCOMPARE(J(posted)["relationship"].str(), QStringLiteral("Friend"));
        QCOMPARE(J(posted)["purpose"].str(), QStringLiteral("Visit Patient"));
        QCOMPARE(J(posted)["siteId"].str(), QStringLiteral("S1"));
        // 18:00 at UTC+3 is 15:00 on the same date, so the day stays and just the hour moves.
        // Milliseconds and the Z are part of the expected form.
        QCOMPARE(J(posted)["validUntil"].str(), tomorrow.toString(Qt::ISODate) + QStringLiteral("T15:00:00.000Z"));
        QVERIFY(J(posted)["validFrom"].str().endsWith(QLatin1Char('Z')));
        // Issuing reloads the list, which makes this the second read.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/visitor-passes").size(), 2);

        // Pressed twice before the answer: completed once.
        RecordsTable *history = screen.findChild<TableCard *>(QStringLiteral("history"))->table();
        clickControl(history, 0, history->model()->columnCount() - 1);
        clickControl(history, 0, history->model()->columnCount() - 1);
        QTRY_COMPARE(backend.requestsTo("PATCH", "/api/visitor-passes/P1").size(), 1);
        // The status is the whole body; no other field of the pass goes along.
        QCOMPARE(body(backend.requestsTo("PATCH", "/api/visitor-passes/P1").first()), QByteArray(R"({"status":"COMPLETED"})"));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/visitor-passes").size(), 3);
        // Counted again after the reload, by which time a second PATCH from the double click would
        // have been recorded.
        QCOMPARE(backend.requestsTo("PATCH", "/api/visitor-passes/P1").size(), 1);
    }

    void printedCard_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("shortId");
        // The card shows the first eight characters in capitals; the shorter id in the next row is
        // used whole.
        QTest::newRow("thirteen characters") << "abcdef123-xyz" << "ABCDEF12";
        QTest::newRow("two characters") << "p7" << "P7";
    }
    void printedCard()
    {
        QFETCH(QString, id);
        QFETCH(QString, shortId);
        // Covers the card's fallbacks in one pass: markup in the name, no patient, and an end that
        // is not a date.
        json::object p{{"id", id.toStdString()}, {"visitorName", "Tom <b>& Jerry</b>"}, {"validUntil", "never"},
                       {"relationship", "Friend"}, {"issuer", json::object{{"fullName", "Rose"}, {"role", "RECEPTION"}}}};
        const QString html = VisitorsScreen::passHtml(p);
        QVERIFY(html.startsWith(QStringLiteral("<html><head><style>body{font-family:") + KitStyle::printFonts() + QStringLiteral(";padding:20px}.pass-card{")));
        QVERIFY(html.contains(QStringLiteral("<h2>VISITOR PASS</h2><p>ID: ") + shortId + QStringLiteral("</p>")));
        // The name must appear as text: its <, > and & turn into entities, so that it cannot
        // change the card's markup.
        QVERIFY(html.contains(QLatin1String("<span class=\"label\">Visitor:</span> Tom &lt;b&gt;&amp; Jerry&lt;/b&gt;</div>")));
        QVERIFY(html.contains(QLatin1String("<span class=\"label\">Patient:</span> N/A</div>")));
        QVERIFY(html.contains(QLatin1String("<span class=\"label\">Valid Until:</span> </div>")));
        QVERIFY(html.contains(QLatin1String("<span class=\"label\">Issued By:</span> Rose (RECEPTION)</div>")));

        FakeBackend backend;
        siteS1(backend);
        backend.reply("GET", "/api/visitor-passes", 200, json::array{p});
        auto api = backend.makeApi();
        VisitorsScreen screen(api.get());
        screen.resize(1280, 800); // the desk's window, wide enough for every column
        screen.show();
        RecordsTable *history = screen.findChild<TableCard *>(QStringLiteral("history"))->table();
        QTRY_COMPARE(history->model()->rowCount(), 1);
        auto *printing = static_cast<RecordingPrinting *>(PlatformServices::printing());
        // The recorder is shared by the whole run; without clearing it, the second data row would
        // find two jobs.
        printing->printed.clear();
        // The print control sits in the last column but one, just before Complete.
        clickControl(history, 0, history->model()->columnCount() - 2);
        QTRY_COMPARE(printing->printed.size(), 1);
        // Pressing the control has to print exactly what passHtml() makes of the same record.
        QCOMPARE(printing->printed.first().html, html);
    }
};

// Supplies main(); the moc output has to be included here because the Q_OBJECT class lives in a
// .cpp.
QTEST_MAIN(TestVisitors)
#include "tst_visitors.moc"
