// The theatre screen against the fake backend: the display helpers, the bodies it sends, the
// booking list by site and status, the detail's actions by status, a status change whose page was
// left, one invoice request per press, the safety panel's gate, team line, ticks and roles, and
// the safety settings' save body.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/theatre/safety_panel.h"
#include "screens/theatre/safety_settings.h"
#include "screens/theatre/theatre_format.h"
#include "screens/theatre/theatre_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/signed_in_as.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Takes literal text; a JSON text built at run time goes through json::parse directly, as in
// serveBooking.
json::value parse(const char *text) { return json::parse(text); }
// Compares request bodies as text, so the tests pin key order, explicit nulls and whether a number
// is sent as a number or as text.
QString body(const json::object &o) { return QString::fromUtf8(jsonio::serialize(o)); }

// Reads the label as shown, not the screen's own state, so a message that is set but not displayed
// does not pass.
QString messageOf(QWidget *screen) { return shownTextIn(screen, QStringLiteral("message")); }

// Null when no such button is on view. The tests use that null to assert absence, and wait for the
// button before they press it.
QPushButton *visibleButton(QWidget *screen, const QString &name) { return shownIn<QPushButton>(screen, name); }

QLabel *visibleLabel(QWidget *screen, const QString &name) { return shownIn<QLabel>(screen, name); }

// The text of the visible label, empty while the page is still being rebuilt and shows none.
QString visibleText(QWidget *screen, const QString &name) { return shownTextIn(screen, name); }

// Two phases are missing from the gate. The only checklist row is a Time Out completed at 09:00
// and voided at 09:05, so a reader that looked at completed_at alone would wrongly take the phase
// as done.
const char *kSafety = R"({"gate":{"enforced":true,"missing":["Sign In","Time Out"]},"bookingStatus":"BOOKED",
  "settings":{"wording":{"SIGN_IN":[{"key":"identity","label":"Identity confirmed"},{"key":"site","label":"Site marked"}],
                          "TIME_OUT":[],"SIGN_OUT":[]}},
  "checklists":[{"id":"C0","phase":"TIME_OUT","completed_at":"2026-03-02T09:00:00Z","team_json":[],"voided_at":"2026-03-02T09:05:00Z"}],
  "intraop":[],"recoveryScores":[],"discharges":[]})";

// Answers the requests for one site and one booking. The status and consumables given here shape
// the booking's detail only; the list row and the safety record say BOOKED whatever is passed.
void serveBooking(FakeBackend &backend, const char *status, bool consumables)
{
    backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
    backend.reply("GET", "/api/theatre/bookings", 200, parse(R"({"data":[{"id":"B1","status":"BOOKED","patient_name":"Ann B"}]})"));
    backend.reply("GET", "/api/theatre/theatres", 200, parse(R"({"data":[]})"));
    backend.reply("GET", "/api/theatre/procedures", 200, parse(R"({"data":[]})"));
    // The two-argument arg() fills both places in one pass. The status goes in unescaped, so it
    // must be a plain word. The two consumable lines mix totals as text and as a number: "5000"
    // and 1500.5 make 6500.5, shown as 6,501.
    QString detail = QStringLiteral(R"({"id":"B1","status":"%1","patient_name":"Ann B","consumables":%2})")
                         .arg(QString::fromUtf8(status),
                              consumables ? QStringLiteral(R"([{"id":"K1","description":"Gloves","qty":2,"unit_cost":2500,"total_cost":"5000"},
                                                               {"id":"K2","description":"Suture","item_name":"Vicryl","qty":1,"unit_cost":1500.5,"total_cost":1500.5}])")
                                          : QStringLiteral("[]"));
    backend.reply("GET", "/api/theatre/bookings/B1", 200, json::parse(detail.toStdString()));
    backend.reply("GET", "/api/theatre/bookings/B1/safety", 200, parse(kSafety));
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data fills a table. The tests declare the backend first, then the api, then the widget, so the
// widget is destroyed before what it uses.
class TestTheatreScreen : public QObject
{
    Q_OBJECT

private slots:
    // Each JSON value is tried as a time and as an amount of money. The expected times hold in a
    // zone three hours ahead of UTC, so 06:05Z reads 9:05 AM.
    void locAndMoney_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("loc");
        QTest::addColumn<QString>("money");
        QTest::newRow("none") << "null" << "—" << "0";
        // Text that is empty or unreadable gives a dash as a time and 0 as money, never an error.
        QTest::newRow("empty text") << R"("")" << "—" << "0";
        QTest::newRow("no date") << R"("abc")" << "—" << "0";
        // A bare date means local midnight. Read as UTC midnight it would show 3:00 AM in this
        // zone.
        QTest::newRow("day only") << R"("2026-03-14")" << "3/14/2026, 12:00 AM" << "0";
        QTest::newRow("utc") << R"("2026-03-14T06:05:00Z")" << "3/14/2026, 9:05 AM" << "0";
        // A time without a zone is already local and is not shifted, unlike the row above.
        QTest::newRow("no zone is local") << R"("2026-03-14T21:30:00")" << "3/14/2026, 9:30 PM" << "0";
        // Halves round up and thousands are grouped: 999.5 becomes 1000, then 1,000. The dash in
        // the loc column is not compared for the number rows.
        QTest::newRow("half up") << "999.5" << "—" << "1,000";
        QTest::newRow("text") << R"("1234.4")" << "—" << "1,234";
        QTest::newRow("large") << "1234567.5" << "—" << "1,234,568";
        QTest::newRow("negative") << "-1200" << "—" << "-1,200";
        // -0.4 rounds to zero and must lose its sign, or the amount would read "-0".
        QTest::newRow("nought below zero") << "-0.4" << "—" << "0";
    }
    void locAndMoney()
    {
        QFETCH(QString, json);
        QFETCH(QString, loc);
        QFETCH(QString, money);
        const json::value v = json::parse(json.toStdString());
        // Only null and text are tried as times; for a number the loc column is a filler.
        if (!v.is_number())
            QCOMPARE(TheatreFormat::loc(v), loc);
        QCOMPARE(TheatreFormat::money(v), money);
        QCOMPARE(TheatreFormat::loc(nullptr), QStringLiteral("—"));
    }

    void bookingBodyIsUtcWithNulls()
    {
        // No theatre and empty notes are given on purpose: both keys must still be in the body, as
        // null, and not be left out.
        const json::object b = TheatreScreen::bookingBody(QStringLiteral("P1"), QStringLiteral("7"), std::nullopt,
                                                          QDateTime(QDate(2024, 6, 3), QTime(9, 30)), QString(), QStringLiteral("S1"));
        // 9:30 local is sent as 06:30 UTC, with milliseconds and a Z.
        QCOMPARE(body(b), QStringLiteral(R"({"patientId":"P1","procedureId":"7","theatreId":null,"surgeonUserId":null,)"
                                         R"("scheduledFor":"2024-06-03T06:30:00.000Z","notes":null,"siteId":"S1"})"));
        // The other side of the null rules: notes of two spaces are not empty and go out
        // untouched, while a site that is not given is null.
        const json::object blanks = TheatreScreen::bookingBody(QStringLiteral("P1"), QStringLiteral("7"), QStringLiteral("T1"),
                                                               QDateTime(QDate(2024, 6, 3), QTime(0, 15)), QStringLiteral("  "), std::nullopt);
        QCOMPARE(J(blanks)["notes"].str(), QStringLiteral("  "));
        // 0:15 on 3 June local is 21:15 on 2 June in UTC, so the date must move back along with
        // the hour.
        QCOMPARE(J(blanks)["scheduledFor"].str(), QStringLiteral("2024-06-02T21:15:00.000Z"));
        QVERIFY(J(blanks)["siteId"].isNull());
    }

    // The quantity must be a whole number of at least 1 and the cost a plain number not below
    // zero. A row with nothing in "sent" expects a refusal.
    void consumableBodies_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("sent"); // "" when refused
        // Blank fields have defaults, quantity 1 and cost 0, and are not refused. The description
        // keeps its outer spaces.
        QTest::newRow("empty gives 1 and 0") << "" << "" << R"({"description":" Gloves ","qty":1,"unitCost":0,"itemId":null})";
        // Spaces around the quantity are ignored, and the cost goes out as the number 1500.5, not
        // as the text typed.
        QTest::newRow("decimal cost") << " 3 " << "1500.50" << R"({"description":" Gloves ","qty":3,"unitCost":1500.5,"itemId":null})";
        QTest::newRow("letters") << "abc" << "" << "";
        QTest::newRow("zero") << "0" << "" << "";
        QTest::newRow("fraction") << "1.5" << "" << "";
        // A thousands comma is refused, so "1,500" cannot be taken as 1 or as 1.5.
        QTest::newRow("grouped cost") << "1" << "1,500" << "";
        QTest::newRow("negative cost") << "1" << "-5" << "";
    }
    void consumableBodies()
    {
        QFETCH(QString, qty);
        QFETCH(QString, cost);
        QFETCH(QString, sent);
        QString error;
        // A refusal is an empty optional with the reason written through the error pointer. The
        // test asks only that there is a reason, not how it is worded.
        const std::optional<json::object> b = TheatreScreen::consumableBody(QStringLiteral(" Gloves "), qty, cost, &error);
        if (sent.isEmpty()) {
            QVERIFY(!b);
            QVERIFY(!error.isEmpty());
        } else {
            // QVERIFY leaves the test when it fails, so the optional is not dereferenced while
            // empty.
            QVERIFY(b);
            QCOMPARE(body(*b), sent);
        }
    }

    void procedureSearchAndTotals()
    {
        // The rows differ in which fields they have: a code, a short name, or the name alone. The
        // search must cope with the missing ones.
        const json::value list = parse(R"([{"name":"C-Section","code":"CS"},{"name":"Appendectomy","short_name":"Appx"},{"name":"Hernia"}])");
        const Records procs = jl(list);
        // Case is ignored and part of a name is enough: "SECT" finds C-Section. The next line
        // finds Appendectomy through its short name, since "appx" is not in the name.
        QCOMPARE(TheatreScreen::shownProcedures(procs, QStringLiteral("SECT")).size(), size_t(1));
        QCOMPARE(TheatreScreen::shownProcedures(procs, QStringLiteral("appx")).size(), size_t(1));
        // An empty search shows the whole list, not an empty one.
        QCOMPARE(TheatreScreen::shownProcedures(procs, QString()).size(), size_t(3));
        QCOMPARE(TheatreScreen::shownProcedures(procs, QStringLiteral("zzz")).size(), size_t(0));
        // Text and number totals are added alike, and an unreadable or absent total counts as
        // nothing: 5000 + 1500.5 + 0 + 0 = 6500.5, which rounds to 6,501.
        const json::value costs = parse(R"([{"total_cost":"5000"},{"total_cost":1500.5},{"total_cost":"abc"},{}])");
        QCOMPARE(TheatreScreen::consumablesTotal(jl(costs)), QStringLiteral("6,501"));
    }

    // With no site to work at, bookings and theatres are not asked for at all, while procedures
    // are asked for without a site.
    void noSiteNoBookings()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/theatre/procedures", 200, parse(R"({"data":[{"id":"1","name":"C-Section","is_active":"true"}]})"));
        auto api = backend.makeApi();
        TheatreScreen screen(api.get(), QStringLiteral("NURSE"));
        screen.show();
        // A request that was not made proves nothing until the load has run, so the test waits for
        // the procedures before it looks for absent requests.
        QTRY_COMPARE(screen.procedures().size(), size_t(1));
        // The parameter must be left out, not sent empty.
        QVERIFY(!backend.requestsTo("GET", "/api/theatre/procedures").first().queryValue("siteId"));
        QVERIFY(backend.requestsTo("GET", "/api/theatre/bookings").isEmpty());
        QVERIFY(backend.requestsTo("GET", "/api/theatre/theatres").isEmpty());
        // Both tabs must say that they are empty, even though their lists were never requested.
        QVERIFY(visibleLabel(&screen, QStringLiteral("emptyBookings")));
        screen.setTab(1);
        QVERIFY(visibleLabel(&screen, QStringLiteral("emptyTheatres")));
    }

    // A doctor may view the theatre list but not book: "New Booking" says so before any form is
    // filled; a nurse, granted theatre work, books.
    void newBookingFollowsTheGrants_data()
    {
        // The role goes both to the session and to the screen. "refused" is the reason shown, and
        // an empty one means that the button is on.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("refused");
        QTest::newRow("doctor") << "DOCTOR" << "Your role (Doctor) may view here but not make changes.";
        QTest::newRow("nurse") << "NURSE" << "";
    }
    void newBookingFollowsTheGrants()
    {
        QFETCH(QString, role);
        QFETCH(QString, refused);
        FakeBackend backend;
        serveBooking(backend, "BOOKED", false);
        auto api = backend.makeApi();
        // Signed in before the screen is built, so the session's role is in place when the screen
        // is made.
        signInAs(api.get(), role);
        TheatreScreen screen(api.get(), role);
        screen.show();
        QTRY_VERIFY(visibleButton(&screen, QStringLiteral("newBooking")));
        QPushButton *add = visibleButton(&screen, QStringLiteral("newBooking"));
        // One column drives all three checks: the button is on exactly when there is no reason,
        // and the reason is the same in the tooltip as in what refusedBecause reads.
        QCOMPARE(add->isEnabled(), refused.isEmpty());
        QCOMPARE(refusedBecause(add), refused);
        QCOMPARE(add->toolTip(), refused);
    }

    // The site list holds every site, main hospital first: a clinic's staff work on the clinic's
    // theatre, the session's site, not on the first listed.
    void worksAtTheSessionSite_data()
    {
        // The ids come from the recorded answer, so the rows stay right if it is recorded again,
        // as long as it holds two sites or more with the main one first.
        const json::array sites = FakeBackend::recorded(QStringLiteral("sites")).as_array();
        const QString main = jtext(jf(sites.at(0).as_object(), "id"));
        const QString clinic = jtext(jf(sites.at(1).as_object(), "id"));
        QTest::addColumn<std::optional<QString>>("session");
        QTest::addColumn<QString>("claim");
        QTest::addColumn<QString>("expected");
        // The token names the main hospital here, so the row passes only if the site handed to the
        // screen wins over the token's.
        QTest::newRow("the home screen's site") << std::optional<QString>(clinic) << main << clinic;
        // With no site handed over, the token's site is used, though the list begins with another.
        QTest::newRow("the token's site") << std::optional<QString>() << clinic << clinic;
        QTest::newRow("neither: the first listed") << std::optional<QString>() << QString() << main;
    }
    void worksAtTheSessionSite()
    {
        QFETCH(std::optional<QString>, session);
        QFETCH(QString, claim);
        QFETCH(QString, expected);
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        backend.replyRecorded("GET", "/api/theatre/bookings", QStringLiteral("theatre-bookings"));
        backend.replyRecorded("GET", "/api/theatre/theatres", QStringLiteral("theatre-rooms"));
        backend.replyRecorded("GET", "/api/theatre/procedures", QStringLiteral("theatre-procedures"));
        auto api = backend.makeApi();
        // An empty claim leaves the api without a token, the case where only the site list can
        // decide.
        if (!claim.isEmpty()) {
            // A token has three parts joined by dots. Only the middle one carries data, so the
            // other two are fillers; it is encoded as base64url without padding, as JSON Web
            // Tokens are.
            const QByteArray payload = QByteArray::fromStdString(json::serialize(json::object{{"userId", "U1"}, {"siteId", claim.toStdString()}}));
            api->setAccessToken(QStringLiteral("h.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                                + QStringLiteral(".s"));
        }
        // Built after the token is set, so its site can be read from the first load on.
        TheatreScreen screen(api.get(), QStringLiteral("NURSE"), session);
        screen.show();
        QTRY_COMPARE(backend.requestsTo("GET", "/api/theatre/bookings").size(), 1);
        QTRY_COMPARE(backend.requestsTo("GET", "/api/theatre/theatres").size(), 1);
        QCOMPARE(screen.siteId(), std::optional<QString>(expected));
        // The first request of each list is the one checked, so a load that began at the wrong
        // site and was then corrected would fail.
        QCOMPARE(backend.requestsTo("GET", "/api/theatre/bookings").first().queryValue("siteId"), std::optional<QString>(expected));
        QCOMPARE(backend.requestsTo("GET", "/api/theatre/theatres").first().queryValue("siteId"), std::optional<QString>(expected));
    }

    void filterAndListQuery()
    {
        FakeBackend backend;
        serveBooking(backend, "BOOKED", false);
        auto api = backend.makeApi();
        TheatreScreen screen(api.get(), QStringLiteral("NURSE"));
        screen.show();
        QTRY_COMPARE(screen.bookings().size(), size_t(1));
        const auto first = backend.requestsTo("GET", "/api/theatre/bookings").first();
        QCOMPARE(first.queryValue("siteId"), std::optional<QString>("S1"));
        // The "all" filter sends no status parameter at all.
        QVERIFY(!first.queryValue("status"));
        // Forgets the requests logged so far, so the counts below see only what the presses cause.
        // The prepared answers stay in force.
        backend.clear();
        clickAsUser(visibleButton(&screen, QStringLiteral("filter_ALL")));
        // "All" is already chosen, so pressing it must send nothing. There is no event to wait for
        // in that case, so a fixed 100 ms gives a stray request time to show up.
        QTest::qWait(100);
        QVERIFY(backend.requestsTo("GET", "/api/theatre/bookings").isEmpty());
        clickAsUser(visibleButton(&screen, QStringLiteral("filter_BOOKED")));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/theatre/bookings").size(), 1);
        QCOMPARE(backend.requestsTo("GET", "/api/theatre/bookings").first().queryValue("status"), std::optional<QString>("BOOKED"));
    }

    // Starting and cancelling belong to a booked operation and completing to one in progress. The
    // invoice is expected in both rows with consumables, the cancelled one included.
    void actionsFollowTheStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("consumables");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("booked") << "BOOKED" << false << QStringList{"start", "cancel"};
        QTest::newRow("in progress") << "IN_PROGRESS" << true << QStringList{"complete", "generateInvoice"};
        QTest::newRow("completed bare") << "COMPLETED" << false << QStringList{};
        QTest::newRow("cancelled with lines") << "CANCELLED" << true << QStringList{"generateInvoice"};
    }
    void actionsFollowTheStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, consumables);
        QFETCH(QStringList, shown);
        FakeBackend backend;
        // The temporary byte array lives until the call returns, which is long enough because
        // serveBooking copies the text into the detail.
        serveBooking(backend, status.toUtf8().constData(), consumables);
        auto api = backend.makeApi();
        TheatreScreen screen(api.get(), QStringLiteral("NURSE"));
        screen.show();
        QTRY_COMPARE(screen.bookings().size(), size_t(1));
        screen.openBooking(QStringLiteral("B1"));
        // Waits for the card and not for a button, since a completed booking without consumables
        // shows none of the four.
        QTRY_VERIFY(screen.findChild<QWidget *>(QStringLiteral("actionsCard")));
        // Every button is checked in every row, so one that shows under the wrong status fails as
        // surely as one that is missing.
        for (const char *name : {"start", "cancel", "complete", "generateInvoice"})
            QCOMPARE(visibleButton(&screen, QString::fromUtf8(name)) != nullptr, shown.contains(QString::fromUtf8(name)));
        if (consumables)
            QCOMPARE(visibleLabel(&screen, QStringLiteral("consumablesTotal"))->text(), QStringLiteral("Total: UGX 6,501"));
        else
            QVERIFY(visibleLabel(&screen, QStringLiteral("noConsumables")));
    }

    // The seeded stand-in's answers: the site's bookings, one in progress with its consumables, and
    // its safety record with Sign In and Time Out done.
    void recordedBookingInProgress()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        backend.replyRecorded("GET", "/api/theatre/bookings", "theatre-bookings");
        backend.replyRecorded("GET", "/api/theatre/theatres", "theatre-rooms");
        backend.replyRecorded("GET", "/api/theatre/procedures", "theatre-procedures");
        const json::value booking = FakeBackend::recorded("theatre-booking");
        // The id is taken from the recording, so the two paths below match whichever booking it
        // holds.
        const QString id = J(booking)["id"].str();
        backend.replyRecorded("GET", QStringLiteral("/api/theatre/bookings/") + id, "theatre-booking");
        backend.replyRecorded("GET", QStringLiteral("/api/theatre/bookings/") + id + QStringLiteral("/safety"), "theatre-safety");
        auto api = backend.makeApi();
        TheatreScreen screen(api.get(), QStringLiteral("ANAESTHESIOLOGIST"));
        screen.resize(1200, 900);
        screen.show();
        QTRY_COMPARE(screen.bookings().size(), jl(jf(FakeBackend::recorded("theatre-bookings").as_object(), "data")).size());
        // The count checked below takes its total from the screen, so the procedures must have
        // arrived first.
        QTRY_VERIFY(!screen.procedures().empty());
        screen.setTab(2);
        QTRY_VERIFY(screen.findChild<QWidget *>(QStringLiteral("procedureSearch")));
        typeAsUser(screen.findChild<TextField *>(QStringLiteral("procedureSearch"))->lineEdit(), QStringLiteral("sect"));
        // "sect" must leave exactly one procedure of the recorded list; the total is not fixed
        // here.
        QTRY_COMPARE(visibleText(&screen, QStringLiteral("procedureCount")),
                     QStringLiteral("1 of %1 procedure(s) for this site").arg(screen.procedures().size()));
        screen.setTab(0);
        // Pictures are saved only when the variable names a folder. The style sheet is set on the
        // whole application and stays on for the tests that follow.
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            // Lets the new style be laid out and painted before the window is grabbed.
            QTest::qWait(200);
            screen.grab().save(dir + QStringLiteral("/theatre-bookings.png"));
        }
        screen.openBooking(id);
        QTRY_VERIFY(visibleButton(&screen, QStringLiteral("complete")));
        QVERIFY(visibleButton(&screen, QStringLiteral("generateInvoice")));
        auto *panel = screen.findChild<SafetyPanel *>();
        // The wait repeats the check of the record but not the search for the panel, so the panel
        // must already exist once the booking's buttons are on view.
        QTRY_VERIFY(panel && panel->record());
        QTRY_VERIFY(visibleLabel(panel, QStringLiteral("phaseState_SIGN_IN")));
        // Only the opening word is compared, so the test does not depend on the rest of the line.
        QVERIFY(visibleLabel(panel, QStringLiteral("phaseState_SIGN_IN"))->text().startsWith(QStringLiteral("Completed ")));
        QCOMPARE(visibleLabel(panel, QStringLiteral("phaseState_SIGN_OUT"))->text(), QStringLiteral("Not completed"));
        // The anaesthesiologist scores and discharges; the intra-operative form is theirs too.
        QVERIFY(panel->findChild<QComboBox *>(QStringLiteral("score_activity")));
        QVERIFY(visibleButton(panel, QStringLiteral("add_VITALS")));
        QVERIFY(visibleButton(panel, QStringLiteral("dischargeFromRecovery")));
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            QTest::qWait(200);
            screen.grab().save(dir + QStringLiteral("/theatre-booking.png"));
        }
    }

    void backDuringAStatusChangeReloadsOnlyTheList()
    {
        FakeBackend backend;
        serveBooking(backend, "BOOKED", false);
        // The 400 ms delay leaves time to press Back while the change is still running.
        backend.reply("PATCH", "/api/theatre/bookings/B1/status", 200, json::object()).delay(400);
        auto api = backend.makeApi();
        TheatreScreen screen(api.get(), QStringLiteral("NURSE"));
        screen.show();
        QTRY_COMPARE(screen.bookings().size(), size_t(1));
        screen.openBooking(QStringLiteral("B1"));
        QTRY_VERIFY(visibleButton(&screen, QStringLiteral("start")));
        // The list and the detail have both been read once by now. Clearing the log makes the
        // counts at the end speak of the reload alone.
        backend.clear();
        clickAsUser(visibleButton(&screen, QStringLiteral("start")));
        // Back is pressed only after the request has gone out; pressed earlier, the test would not
        // cover a change that is under way.
        QTRY_COMPARE(backend.requestsTo("PATCH", "/api/theatre/bookings/B1/status").size(), 1);
        clickAsUser(visibleButton(&screen, QStringLiteral("back")));
        // The outcome is still told on the list, though the booking's page has been left.
        QTRY_COMPARE(messageOf(&screen), QStringLiteral("Status updated to In Progress"));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/theatre/bookings").size(), 1);
        // With the page left there is no detail to refresh, and the late answer must not select
        // the booking again.
        QVERIFY(backend.requestsTo("GET", "/api/theatre/bookings/B1").isEmpty());
        QVERIFY(!screen.selected());
        // Guards against a path built from a booking that is no longer selected, such as one
        // ending in bookings/null.
        for (const auto &r : backend.requests())
            QVERIFY2(!r.path.contains(QStringLiteral("null")), qPrintable(r.path));
    }

    // The message line tells the booking as it now stands: a refusal in the error tone until the
    // booking is read again after the step that mended it, a done change in the success tone.
    void messagesFollowTheBooking()
    {
        FakeBackend backend;
        serveBooking(backend, "BOOKED", false);
        // The first press is refused with 409 and the second accepted, so one test sees both
        // tones.
        backend.reply("PATCH", "/api/theatre/bookings/B1/status", 409,
                      parse(R"({"message":"The surgical safety checklist is required: Time Out not completed."})"))
            .then(200, json::object());
        auto api = backend.makeApi();
        TheatreScreen screen(api.get(), QStringLiteral("NURSE"));
        screen.show();
        QTRY_COMPARE(screen.bookings().size(), size_t(1));
        screen.openBooking(QStringLiteral("B1"));
        QTRY_VERIFY(visibleButton(&screen, QStringLiteral("start")));
        clickAsUser(visibleButton(&screen, QStringLiteral("start")));
        QTRY_COMPARE(messageOf(&screen), QStringLiteral("The surgical safety checklist is required: Time Out not completed."));
        // The backend's own sentence is shown unchanged, and it does not count as a done message.
        QVERIFY(!screen.messageIsDone());
        // The safety panel's step done: it has the booking read again, and the refusal goes.
        spawn(&screen, screen._reloadSel());
        QTRY_VERIFY(!screen.message());
        // The button is looked up afresh, so the test still holds if the reload has rebuilt the
        // page, and it must be on before it is pressed.
        QTRY_VERIFY(visibleButton(&screen, QStringLiteral("start")) && visibleButton(&screen, QStringLiteral("start"))->isEnabled());
        clickAsUser(visibleButton(&screen, QStringLiteral("start")));
        QTRY_COMPARE(messageOf(&screen), QStringLiteral("Status updated to In Progress"));
        QVERIFY(screen.messageIsDone());
        // The label carries the tone as a property too, so the look and the screen's state are
        // checked to agree.
        QCOMPARE(visibleLabel(&screen, QStringLiteral("message"))->property("tone").toString(), QStringLiteral("done"));
    }

    void invoiceIsSentOncePerPress()
    {
        FakeBackend backend;
        serveBooking(backend, "IN_PROGRESS", true);
        // The delay keeps the request running while the second press is tried. The amount comes as
        // text: "6501.5" is shown as 6,502.
        backend.reply("POST", "/api/theatre/bookings/B1/generate-invoice", 201, parse(R"({"invoiceNumber":"INV-7","totalAmount":"6501.5"})")).delay(300);
        auto api = backend.makeApi();
        TheatreScreen screen(api.get(), QStringLiteral("NURSE"));
        screen.show();
        QTRY_COMPARE(screen.bookings().size(), size_t(1));
        screen.openBooking(QStringLiteral("B1"));
        QTRY_VERIFY(visibleButton(&screen, QStringLiteral("generateInvoice")));
        // The pointer is kept so that both presses reach the very same button.
        QPushButton *invoice = visibleButton(&screen, QStringLiteral("generateInvoice"));
        clickAsUser(invoice);
        // While the request runs the button is off: a second press sends nothing.
        QTRY_VERIFY(!invoice->isEnabled());
        // Qt ignores click() on a disabled button, so switching it off is what holds the second
        // request back.
        invoice->click();
        QTRY_COMPARE(messageOf(&screen), QStringLiteral("Invoice created: INV-7 — UGX 6,502"));
        // Counted after the answer has arrived, so a second request sent meanwhile would show.
        QCOMPARE(backend.requestsTo("POST", "/api/theatre/bookings/B1/generate-invoice").size(), 1);
    }

    // The badge tells whether the checklist is enforced; the line tells what blocks the next step.
    // An empty line means that nothing is to be shown.
    void gateTexts_data()
    {
        QTest::addColumn<QString>("gate");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("line");
        const QString off = QStringLiteral("Checklist not enforced (awaiting reviewer approval)");
        const QString on = QStringLiteral("Checklist required to start");
        const QString two = QStringLiteral(R"({"enforced":true,"missing":["A","B"]})");
        QTest::newRow("absent") << "null" << "BOOKED" << off << "";
        QTest::newRow("not an object") << "[1]" << "BOOKED" << off << "";
        // Only the JSON value true enforces the gate. The text "true" does not, and then the
        // missing phases are not listed either.
        QTest::newRow("enforced as text") << R"({"enforced":"true","missing":["A"]})" << "BOOKED" << off << "";
        QTest::newRow("enforced, nothing missing") << R"({"enforced":true,"missing":[]})" << "BOOKED" << on << "";
        // An absent list of missing phases counts as an empty one.
        QTest::newRow("enforced, missing absent") << R"({"enforced":true})" << "BOOKED" << on << "";
        QTest::newRow("two missing") << two << "BOOKED" << on << "Cannot start yet: A and B not completed.";
        // An empty status is treated as not yet started, so the warning is still given.
        QTest::newRow("no status read") << two << "" << on << "Cannot start yet: A and B not completed.";
        // Started: what is missing keeps it from completing, not from starting.
        QTest::newRow("in theatre") << R"({"enforced":true,"missing":["Sign Out"]})" << "IN_PROGRESS" << on
                                    << "Cannot complete yet: Sign Out not completed.";
        // A completed or cancelled booking has no step left to block, so the line goes though two
        // phases are missing; the badge stays.
        QTest::newRow("completed") << two << "COMPLETED" << on << "";
        QTest::newRow("cancelled") << two << "CANCELLED" << on << "";
    }
    void gateTexts()
    {
        QFETCH(QString, gate);
        QFETCH(QString, status);
        QFETCH(QString, badge);
        QFETCH(QString, line);
        const json::value g = json::parse(gate.toStdString());
        QCOMPARE(SafetyPanel::gateBadgeText(&g), badge);
        // No line and an empty line are taken as the same thing, which lets the table use "" for
        // both.
        QCOMPARE(SafetyPanel::cannotStartText(&g, status).value_or(QString()), line);
    }

    void teamLines_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // Commas split the people, blank pieces are dropped and spaces trimmed. Someone without
        // brackets gets an empty role, not a missing one.
        QTest::newRow("three") << "Dr A (Surgeon), B ,, C (Scrub nurse)"
                               << R"([{"name":"Dr A","role":"Surgeon"},{"name":"B","role":""},{"name":"C","role":"Scrub nurse"}])";
        QTest::newRow("empty") << "" << "[]";
        // The role runs from the first opening bracket to the last closing one, so the inner
        // brackets stay in it.
        QTest::newRow("two brackets") << "X (a) (b)" << "[{\"name\":\"X\",\"role\":\"a) (b\"}]";
    }
    void teamLines()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(QString::fromUtf8(jsonio::serialize(SafetyPanel::teamMembers(typed))), sent);
    }

    void panelSendsTouchedTicksAndHidesFormsFromOtherRoles()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/theatre/bookings/B1/safety", 200, parse(kSafety));
        backend.reply("PUT", "/api/theatre/bookings/B1/checklists/SIGN_IN", 409, parse(R"({"message":"Tick every item first: Site marked."})"));
        auto api = backend.makeApi();
        // The last argument is a callback that does nothing, as no booking screen stands around
        // the panel here.
        SafetyPanel panel(api.get(), QStringLiteral("B1"), QStringLiteral("NURSE"), [] {});
        panel.show();
        QTRY_VERIFY(panel.record());
        QCOMPARE(visibleLabel(&panel, QStringLiteral("cannotStart"))->text(), QStringLiteral("Cannot start yet: Sign In and Time Out not completed."));
        // The voided Time Out row leaves that phase open again.
        QCOMPARE(visibleLabel(&panel, QStringLiteral("phaseState_TIME_OUT"))->text(), QStringLiteral("Not completed"));
        // A tick is named after its phase and the key of its wording item, so the fixture's
        // wording decides which ticks exist.
        auto *tick = panel.findChild<QCheckBox *>(QStringLiteral("tick_SIGN_IN_identity"));
        QVERIFY(tick);
        clickAsUser(tick);
        typeAsUser(panel.findChild<TextField *>(QStringLiteral("team_SIGN_IN"))->lineEdit(), QStringLiteral("Dr A (Surgeon)"));
        clickAsUser(visibleButton(&panel, QStringLiteral("complete_SIGN_IN")));
        QTRY_COMPARE(backend.requestsTo("PUT", "/api/theatre/bookings/B1/checklists/SIGN_IN").size(), 1);
        // Only "identity" was touched, so "site" is left out and not sent as false. The typed team
        // line goes out already split into name and role.
        QCOMPARE(body(J(*backend.requestsTo("PUT", "/api/theatre/bookings/B1/checklists/SIGN_IN").first().jsonBody).object()),
                 QStringLiteral(R"({"items":{"identity":true},"teamMembers":[{"name":"Dr A","role":"Surgeon"}],"complete":true})"));
        // The backend's reason follows a fixed opening, so the user sees that the step did not go
        // through and why.
        QTRY_COMPARE(visibleText(&panel, QStringLiteral("safetyNote")), QStringLiteral("Not saved: Tick every item first: Site marked."));

        // The same record read in another role: the gate's badge stays on view, but the forms are
        // gone.
        SafetyPanel reader(api.get(), QStringLiteral("B1"), QStringLiteral("RECEPTION"), [] {});
        reader.show();
        QTRY_VERIFY(reader.record());
        QVERIFY(visibleLabel(&reader, QStringLiteral("gateBadge")));
        // findChild also sees hidden widgets, so this proves that the tick was never made. The two
        // checks below prove only that the buttons are not on view.
        QVERIFY(!reader.findChild<QCheckBox *>(QStringLiteral("tick_SIGN_IN_identity")));
        QVERIFY(!visibleButton(&reader, QStringLiteral("complete_SIGN_IN")));
        QVERIFY(!visibleButton(&reader, QStringLiteral("add_VITALS")));
    }

    // A step the backend refuses leaves the keys on the step's own button, not on the button
    // Qt moved them to while it was disabled (Sign In's "Void").
    void aRefusedStepKeepsTheFocus()
    {
        FakeBackend backend;
        // Sign In is completed, so it offers "Void", and Time Out is still open. That gives the
        // focus another button to move to.
        backend.reply("GET", "/api/theatre/bookings/B1/safety", 200, parse(R"({"gate":{"enforced":true,"missing":["Time Out"]},"bookingStatus":"BOOKED",
          "settings":{"wording":{"SIGN_IN":[],"TIME_OUT":[{"key":"team","label":"Team introduced"}],"SIGN_OUT":[]}},
          "checklists":[{"id":"C1","phase":"SIGN_IN","completed_at":"2026-03-02T09:00:00Z","team_json":[]}],
          "intraop":[],"recoveryScores":[],"discharges":[]})"));
        // The delay keeps the button disabled for a while, long enough for the focus to leave it.
        backend.reply("PUT", "/api/theatre/bookings/B1/checklists/TIME_OUT", 409, parse(R"({"message":"Tick every item first: Team introduced."})")).delay(200);
        auto api = backend.makeApi();
        SafetyPanel panel(api.get(), QStringLiteral("B1"), QStringLiteral("NURSE"), [] {});
        panel.show();
        panel.activateWindow();
        // Qt gives keyboard focus only within an active window, so the key press must wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QTRY_VERIFY(panel.record());
        QVERIFY(visibleButton(&panel, QStringLiteral("void_SIGN_IN")));
        // Focused and pressed by keyboard, as the mouse would not show where the keys go next.
        visibleButton(&panel, QStringLiteral("complete_TIME_OUT"))->setFocus(Qt::TabFocusReason);
        pressKeyAsUser(Qt::Key_Space);
        QTRY_COMPARE(visibleText(&panel, QStringLiteral("safetyNote")), QStringLiteral("Not saved: Tick every item first: Team introduced."));
        // A disabled widget cannot hold the focus, so the button must be on again before the focus
        // is checked.
        QTRY_VERIFY(visibleButton(&panel, QStringLiteral("complete_TIME_OUT"))->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), visibleButton(&panel, QStringLiteral("complete_TIME_OUT")));
    }

    void settingsSaveBody()
    {
        // The thresholds are loaded in two forms, a number and a text, to show that an untouched
        // one is sent back just as it came.
        const json::value loaded = parse(R"({"aldrete":{"minWard":8,"minHome":"9"}})");
        // Each phase is typed one item to a line. Lines are trimmed and blank ones dropped, so the
        // Sign In text gives two items and the empty Time Out an empty list.
        QHash<QString, QString> wording{{QStringLiteral("SIGN_IN"), QStringLiteral("  Identity \n\n Site  \n")},
                                        {QStringLiteral("TIME_OUT"), QString()},
                                        {QStringLiteral("SIGN_OUT"), QStringLiteral("Counts")}};
        // Empty threshold fields fall back to the loaded values, so saving the wording alone does
        // not wipe them.
        QCOMPARE(body(SafetySettings::saveBody(wording, QString(), QString(), loaded.get_object())),
                 QStringLiteral(R"({"wording":{"SIGN_IN":["Identity","Site"],"TIME_OUT":[],"SIGN_OUT":["Counts"]},"aldrete":{"minWard":8,"minHome":"9"}})"));
        // A typed threshold replaces the loaded one and is sent as text, "7" and not 7.
        QCOMPARE(body(SafetySettings::saveBody(wording, QStringLiteral("7"), QString(), loaded.get_object())).contains(QStringLiteral(R"("minWard":"7")")), true);
    }

    // The settings tab keeps what was typed when the page redraws (a list finishing its load).
    void settingsSurviveARedraw()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/theatre/procedures", 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/theatre/safety/settings", 200,
                      parse(R"({"wording":{"SIGN_IN":[{"key":"a","label":"A"}]},"aldrete":{"minWard":8,"minHome":9},"approved":false})"));
        auto api = backend.makeApi();
        TheatreScreen screen(api.get(), QStringLiteral("MEDICAL_DIRECTOR"));
        screen.show();
        screen.setTab(3);
        QTRY_VERIFY(visibleButton(&screen, QStringLiteral("saveSettings")));
        // The loaded value is 8, so a 7 at the end can only be what was typed here.
        typeAsUser(screen.findChild<TextField *>(QStringLiteral("minWard"))->lineEdit(), QStringLiteral("7"));
        // Choosing the open tab again is one redraw; leaving for the bookings and coming back is
        // another. The typed value must outlive both.
        screen.setTab(3);
        screen.setTab(0);
        screen.setTab(3);
        QTRY_VERIFY(visibleButton(&screen, QStringLiteral("saveSettings")));
        QCOMPARE(screen.findChild<TextField *>(QStringLiteral("minWard"))->text(), QStringLiteral("7"));
        // One read in all: the return to the tab must not load the settings again, as that would
        // put the 8 back over the 7.
        QCOMPARE(backend.requestsTo("GET", "/api/theatre/safety/settings").size(), 1);
    }

    // The same unapproved settings are read in three roles: the site admin may save, the medical
    // director may approve, and the nurse may only look.
    void siteAdminSavesButCannotApprove()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/theatre/safety/settings", 200,
                      parse(R"({"wording":{"SIGN_IN":[{"key":"a","label":"A"}]},"aldrete":{"minWard":8,"minHome":9},"approved":false})"));
        auto api = backend.makeApi();
        SafetySettings admin(api.get(), QStringLiteral("SITE_ADMIN"));
        admin.show();
        // Waits for the record first, since a missing button means nothing before the page has
        // been filled.
        QTRY_VERIFY(admin.record());
        QVERIFY(visibleButton(&admin, QStringLiteral("saveSettings")));
        QVERIFY(!visibleButton(&admin, QStringLiteral("approve")));
        SafetySettings director(api.get(), QStringLiteral("MEDICAL_DIRECTOR"));
        director.show();
        QTRY_VERIFY(director.record());
        QVERIFY(visibleButton(&director, QStringLiteral("approve")));
        SafetySettings nurse(api.get(), QStringLiteral("NURSE"));
        nurse.show();
        QTRY_VERIFY(nurse.record());
        QVERIFY(!visibleButton(&nurse, QStringLiteral("saveSettings")));
        // The wording is still there for the nurse to read; the field is disabled and not removed.
        QVERIFY(!nurse.findChild<TextField *>(QStringLiteral("wording_SIGN_IN"))->isEnabled());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTheatreScreen)
#include "tst_theatre_screen.moc"
