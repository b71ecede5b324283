// The referrals register against the fake backend: the buttons each status and role get, the
// lines of a referral, creating internal and external referrals (enablement and bodies), the
// outcome and the booking payment with its amount gate and one payment at a time.
#include "frontdesk_fixture.h"
#include "kit/records_table.h"
#include "support/offers.h"
#include "support/recorded.h"
#include "screens/frontdesk/referrals_screen.h"
#include "support/fixed_time_zone.h"
#include "kit/web_ui.h"
#include "support/kit_screen.h"
#include "support/user_input.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

using namespace fd;

namespace {

// S1, the first entry, acts as the screen's own site: the list is asked for with site_id S1 and
// new referrals start from it. S2 is the one possible external destination. S3 is inactive and
// must not be offered. S1 and S2 carry no isActive at all, so an absent flag counts as active.
const char *kSites = R"([{"id":"S1","organizationId":"O1","name":"Main Hospital","siteType":"MAIN"},
  {"id":"S2","organizationId":"O1","name":"Town Clinic","siteType":"SATELLITE_CLINIC"},
  {"id":"S3","organizationId":"O1","name":"Closed Clinic","isActive":false}])";

// One referral per status, plus one with an unlisted status.
json::array referralsByStatus()
{
    // The ids follow the order of the statuses: R1 is DRAFT, R2 SENT, R3 RECEIVED, R4 SCHEDULED
    // and so on to R8. The table keeps this order, so row n shows R(n+1). The tests click rows and
    // expect requests by that rule, for example row 3 and /R4/outcomes; a status inserted in the
    // middle would shift them all.
    json::array list;
    int n = 0;
    for (const char *status : {"DRAFT", "SENT", "RECEIVED", "SCHEDULED", "ARRIVED", "CLOSED", "CANCELLED", "ODD"})
        list.push_back(json::object{{"id", "R" + std::to_string(++n)}, {"status", status}, {"patientName", "P"},
                                    {"referredToSiteId", "S1"}});
    return list;
}

// The buttons a row offers, by their texts.
QStringList offered(const RecordsTable *table, int row)
{
    // Columns 0 to 2 hold the referral's data and the controls start at column 3. A cell that
    // can't be pressed is skipped, so the result has no gaps and keeps the column order.
    QStringList texts;
    for (int column = 3; column < table->model()->columnCount(); ++column)
        if (pressable(table, row, column))
            texts << cell(table, row, column);
    return texts;
}

// A shown screen with what it needs to live. The screen works on a raw pointer to the api, so the
// api is declared first: members are destroyed in reverse order and the screen goes before it. The
// table belongs to the screen and is not to be deleted here.
struct Opened
{
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ReferralsScreen> screen;
    RecordsTable *table = nullptr;
};

// Builds the screen on a client of the fake backend and waits until the table has the given number
// of rows. The replies must be registered before this call, and the backend must outlive the
// result. With rows 0 the wait can end before the list has been answered, so such a caller has to
// wait for the request itself.
Opened open(FakeBackend &backend, std::optional<QString> role, int rows)
{
    Opened o;
    o.api = backend.makeApi();
    o.screen = std::make_unique<ReferralsScreen>(o.api.get(), std::move(role));
    o.screen->resize(1300, 800);
    o.screen->show();
    o.table = o.screen->findChild<TableCard *>(QStringLiteral("referrals"))->table();
    // A timeout only warns, since a helper that returns a value can't use the QVERIFY macros; the
    // test then fails at its own checks on the rows.
    if (!QTest::qWaitFor([&] { return o.table->model()->rowCount() == rows; }, 5000))
        qWarning("the referrals did not load");
    return o;
}

} // namespace

// Each test, and each data row of a test, makes its own FakeBackend, so the request counts start
// from zero every time. The counts of GET requests to the referrals list are the proof of a
// reload: one for opening the screen, a second after a successful change.
class TestReferrals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The status badges' fills and inks, as the referral list draws them.
    void statusTones_data()
    {
        // DRAFT and CLOSED share one pair of colours. LOST is a status the screen doesn't know and
        // checks the fallback, a white fill with dark ink, so an unexpected value from the backend
        // still draws a readable badge.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("draft") << "DRAFT" << QColor(0xF3F4F6) << QColor(0x1F2937);
        QTest::newRow("sent") << "SENT" << QColor(0xDBEAFE) << QColor(0x1E40AF);
        QTest::newRow("received") << "RECEIVED" << QColor(0xFEF9C3) << QColor(0x854D0E);
        QTest::newRow("scheduled") << "SCHEDULED" << QColor(0xF3E8FF) << QColor(0x6B21A8);
        QTest::newRow("arrived") << "ARRIVED" << QColor(0xDCFCE7) << QColor(0x166534);
        QTest::newRow("closed") << "CLOSED" << QColor(0xF3F4F6) << QColor(0x1F2937);
        QTest::newRow("cancelled") << "CANCELLED" << QColor(0xFEE2E2) << QColor(0x991B1B);
        QTest::newRow("other") << "LOST" << QColor(0xFFFFFF) << QColor(0x0F172A);
    }
    void statusTones()
    {
        QFETCH(QString, status);
        QFETCH(QColor, fill);
        QFETCH(QColor, ink);
        // The parentheses around the pair are needed: without them the preprocessor would split
        // the macro's arguments at the comma inside the template brackets.
        QCOMPARE(ReferralsScreen::statusColors(status), (QPair<QColor, QColor>(fill, ink)));
    }

    void buttonsByStatusAndRole_data()
    {
        // The role is optional because a screen opened without any role is a case of its own: it
        // must behave like a role that takes no payments, not like one that may do everything.
        QTest::addColumn<std::optional<QString>>("role");
        QTest::addColumn<bool>("pays");
        QTest::newRow("cashier") << std::optional<QString>("CASHIER") << true;
        QTest::newRow("site admin") << std::optional<QString>("SITE_ADMIN") << true;
        QTest::newRow("receptionist") << std::optional<QString>("RECEPTION") << false;
        QTest::newRow("no role") << std::optional<QString>() << false;
    }
    void buttonsByStatusAndRole()
    {
        QFETCH(std::optional<QString>, role);
        QFETCH(bool, pays);
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        backend.reply("GET", "/api/departments", 200, j("[]"));
        backend.reply("GET", "/api/referrals-bookings", 200, referralsByStatus());
        Opened o = open(backend, role, 8);
        const QStringList pay = pays ? QStringList{"Pay"} : QStringList{};
        // One entry per row, in the order of referralsByStatus(). Pay comes last wherever it is
        // offered. CLOSED and CANCELLED offer nothing, not even Pay to a cashier, while the
        // unknown status ODD still gets Close and Cancel but no step forward.
        const QList<QStringList> expected{
            QStringList{"Close", "Cancel"} + pay,
            QStringList{"Receive", "Close", "Cancel"} + pay,
            QStringList{"Schedule", "Close", "Cancel"} + pay,
            QStringList{"Mark Arrived", "Record Outcome", "Close", "Cancel"} + pay,
            QStringList{"Record Outcome", "Close", "Cancel"} + pay,
            {},
            {},
            QStringList{"Close", "Cancel"} + pay,
        };
        for (int row = 0; row < 8; ++row)
            QCOMPARE(offered(o.table, row), expected.at(row));
        QCOMPARE(backend.requestsTo("GET", "/api/referrals-bookings").first().query, (Query{{"site_id", "S1"}}));
    }

    // The register as the seeded stand-in answers it: each referral offers the steps of its status.
    void theRecordedRegisterOffersEachStatusItsSteps()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", "sites");
        backend.reply("GET", "/api/departments", 200, j("[]"));
        backend.replyRecorded("GET", "/api/referrals-bookings", "frontdesk-referrals");
        const Records referrals = recorded::list("frontdesk-referrals");
        Opened o = open(backend, QStringLiteral("RECEPTION"), int(referrals.size()));
        // Keyed by status, as the recorded list sets its own order. Pay is missing throughout
        // because the screen is opened as RECEPTION.
        const QHash<QString, QStringList> steps{
            {"SENT", {"Receive", "Close", "Cancel"}},
            {"RECEIVED", {"Schedule", "Close", "Cancel"}},
            {"SCHEDULED", {"Mark Arrived", "Record Outcome", "Close", "Cancel"}},
            {"ARRIVED", {"Record Outcome", "Close", "Cancel"}},
            {"CLOSED", {}},
            {"CANCELLED", {}},
        };
        QCOMPARE(o.table->model()->rowCount(), int(referrals.size()));
        for (int row = 0; row < int(referrals.size()); ++row) {
            const QString status = J(referrals[std::size_t(row)])["status"].str();
            // Checked before the comparison because value() gives an empty list for an unknown
            // key: a status missing from the map would otherwise pass as one that offers no
            // buttons. The failure message names the status.
            QVERIFY2(steps.contains(status), qPrintable(status));
            QCOMPARE(offered(o.table, row), steps.value(status));
        }
    }

    void statusStepsSendAndReload()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        backend.reply("GET", "/api/departments", 200, j("[]"));
        backend.reply("GET", "/api/referrals-bookings", 200, referralsByStatus());
        backend.reply("PATCH", "/api/referrals-bookings/R2/status", 200);
        backend.reply("PATCH", "/api/referrals-bookings/R3/status", 409, j(R"({"message":"Not now."})"));
        Opened o = open(backend, std::nullopt, 8);
        // The controls have fixed columns whatever the status: 3 is the next step, 4 the outcome,
        // 5 Close and 6 Cancel, with empty cells where a status lacks one. Row 1 is R2 in SENT, so
        // column 3 is Receive.
        clickControl(o.table, 1, 3);
        clickControl(o.table, 1, 3); // pressed again before the answer: sent once
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Referral received"));
        QCOMPARE(body(backend.requestsTo("PATCH", "/api/referrals-bookings/R2/status").first()), QByteArray(R"({"status":"RECEIVED"})"));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/referrals-bookings").size(), 2);
        // Counted only after the reload, when a second request from the double press would have
        // had time to arrive.
        QCOMPARE(backend.requestsTo("PATCH", "/api/referrals-bookings/R2/status").size(), 1);
        // Cancel: taken once the first move has ended with its reload (a press before that is
        // dropped, as the double press above shows).
        QTRY_VERIFY([&] {
            // QTRY_VERIFY evaluates this lambda again and again until it is true, so it presses
            // Cancel on R3 at each attempt. The guard stops the pressing once the request is
            // there; without it an extra press could spoil the count of one below.
            if (backend.requestsTo("PATCH", "/api/referrals-bookings/R3/status").isEmpty())
                clickControl(o.table, 2, 6);
            return !backend.requestsTo("PATCH", "/api/referrals-bookings/R3/status").isEmpty();
        }());
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Error: Not now."));
        QCOMPARE(backend.requestsTo("PATCH", "/api/referrals-bookings/R3/status").size(), 1);
        // The list count is already 2, so a retrying comparison would pass at once and prove
        // nothing. The fixed wait gives an unwanted reload time to show: a refused change must
        // leave the list as it is.
        QTest::qWait(100);
        QCOMPARE(backend.requestsTo("GET", "/api/referrals-bookings").size(), 2);
    }

    void linesOfAReferral()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        // The departments fail on purpose: the referrals must load and show all the same.
        backend.reply("GET", "/api/departments", 500);
        backend.reply("GET", "/api/referrals-bookings", 200, j(R"([
            {"id":1,"patientId":"abcd","bookingType":"CT_SCAN","referredToSiteId":"S1","status":"SENT"},
            {"id":2,"patientId":"0123456789ab","referredToSiteId":"S2","status":"SENT","bookingNotes":"Urgent",
             "scheduledFor":"2025-03-07T06:30:00Z"},
            {"id":3,"patientName":"Grace Namubiru","referredToSiteId":"S9","bookingType":"X","status":"SENT"}])"));
        Opened o = open(backend, std::nullopt, 3);
        // Without a name the patient is shown by the first eight characters of the id:
        // "0123456789ab" is cut to "01234567" and "abcd" is filled up with four blanks, each
        // followed by three dots.
        QCOMPARE(columnTexts(o.table, 0), (QStringList{"Patient abcd    ...", "Patient 01234567...", "Grace Namubiru"}));
        // The kind line, grey under the patient's.
        QStringList kinds;
        // The subline is optional and pairs a text with a colour. An absent one becomes an empty
        // text, so it would show up as a mismatch in the list below.
        for (int row = 0; row < o.table->model()->rowCount(); ++row)
            kinds << o.table->recordsModel()->columns().at(0).subline(o.table->recordsModel()->record(row)).value_or(QPair<QString, QColor>()).first;
        // The target site decides the ending: S1 is the own site and reads as internal, S2 is
        // found by name, and S9 is not among the sites, so it gets the general wording.
        // Underscores in the booking type turn into blanks, and a missing type leaves the part
        // before the dot empty.
        QCOMPARE(kinds, (QStringList{"CT SCAN · Internal referral", " · To: Town Clinic", "X · To: Another Site"}));
        // 06:30 UTC is expected as 09:30, so the check holds only in a time zone three hours ahead
        // of UTC.
        QCOMPARE(cell(o.table, 1, 1), QStringLiteral("— · Urgent · Scheduled: 07 Mar 2025, 09:30"));
    }

    void createReferralBodies_data()
    {
        // The bodies are compared byte for byte, so the order of the keys counts, and so does the
        // patient id staying the number 42 rather than a string. Both rows choose MRI and a
        // department in the form, but only the internal body carries them; the external one has
        // just the sites, the patient and the notes.
        QTest::addColumn<bool>("external");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("toast");
        QTest::newRow("internal") << false << QByteArray("/api/referrals-bookings")
                                  << QByteArray(R"({"organizationId":"O1","createdAtSiteId":"S1","referredToSiteId":"S1","patientId":42,)"
                                                R"("bookingType":"MRI","bookingNotes":"","status":"SENT","departmentId":"D2"})")
                                  << "Internal referral created";
        QTest::newRow("external") << true << QByteArray("/api/cross-site-bookings")
                                  << QByteArray(R"({"organizationId":"O1","originSiteId":"S1","destinationSiteId":"S2","patientId":42,)"
                                                R"("bookingNotes":""})")
                                  << "Referral sent";
    }
    void createReferralBodies()
    {
        QFETCH(bool, external);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, expected);
        QFETCH(QString, toast);
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        backend.reply("GET", "/api/departments", 200, j(R"([{"id":"D1","name":"Old","isActive":false},{"id":"D2","name":"Paediatrics"}])"));
        backend.reply("GET", "/api/referrals-bookings", 200, j("[]"));
        backend.reply("GET", "/api/patients", 200, j(R"([{"id":42,"firstName":"Grace","lastName":"Namubiru","patientNumber":"PT-42"}])"));
        backend.reply("POST", QString::fromLatin1(path), 201);
        Opened o = open(backend, std::nullopt, 0);
        // The table is empty before and after the answer, so the open above can't tell whether the
        // list was asked for. This wait makes sure the first request is in, which the count of two
        // at the end builds on.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/referrals-bookings").size(), 1);
        QVERIFY(o.screen->findChild<QLabel *>(QStringLiteral("emptyText"))->isVisible());

        button(o.screen.get(), QStringLiteral("New Referral"))->click();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QPushButton *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QTRY_COMPARE(action->text(), QStringLiteral("Create Internal Referral"));
        // A patient is required, and none has been chosen yet.
        QVERIFY(!action->isEnabled());
        auto *department = dialog->findChild<QComboBox *>(QStringLiteral("department"));
        QCOMPARE(department->count(), 2); // the inactive one is left out
        department->setCurrentIndex(1);
        auto *type = dialog->findChild<QComboBox *>(QStringLiteral("bookingType"));
        QCOMPARE(type->currentText(), QStringLiteral("Specialist"));
        type->setCurrentIndex(type->findText(QStringLiteral("MRI")));

        dialog->findChild<QPushButton *>(QStringLiteral("searchPatient"))->click();
        QDialog *search = openDialog(dialog);
        QVERIFY(search);
        typeAsUser(search->findChild<QLineEdit *>(QStringLiteral("patientSearch")), QStringLiteral("Grace"));
        auto *picker = search->findChild<SearchBox *>(QStringLiteral("patientPicker"));
        // The offers come from the backend's answer to the typed text, so the choice has to wait
        // for them.
        QTRY_COMPARE(picker->offersModel()->rowCount(), 1);
        chooseOffer(picker, QStringLiteral("Grace"));
        QTRY_COMPARE(labelText(dialog, QStringLiteral("chosenPatient")), QStringLiteral("Grace Namubiru  #PT-42"));
        QTRY_VERIFY(action->isEnabled());

        // Switching the scope keeps the chosen patient but adds a second condition, the
        // destination, so the action that was enabled a moment ago is disabled again. The
        // department box leaves the dialog with the switch; the pointer to it taken above must not
        // be used from here on.
        if (external) {
            dialog->findChild<WebTabs *>(QStringLiteral("scope"))->tabs().at(1)->click();
            QTRY_COMPARE(action->text(), QStringLiteral("Send External Referral"));
            QVERIFY(!action->isEnabled()); // no destination yet
            auto *site = dialog->findChild<QComboBox *>(QStringLiteral("destinationSite"));
            QCOMPARE(site->count(), 2); // "Select site...", then Town Clinic: not this site, not an inactive one
            QCOMPARE(site->itemText(1), QStringLiteral("Town Clinic (SATELLITE CLINIC)"));
            QVERIFY(!dialog->findChild<QComboBox *>(QStringLiteral("department")));
            site->setCurrentIndex(1);
            QTRY_VERIFY(action->isEnabled());
        }
        action->click();
        // Waiting for the request comes first, as first() on an empty list is not allowed.
        QTRY_COMPARE(backend.requestsTo("POST", QString::fromLatin1(path)).size(), 1);
        QCOMPARE(body(backend.requestsTo("POST", QString::fromLatin1(path)).first()), expected);
        QTRY_COMPARE(lastToast(o.screen.get()), toast);
        QTRY_COMPARE(backend.requestsTo("GET", "/api/referrals-bookings").size(), 2);
    }

    void outcomeNeedsText()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        backend.reply("GET", "/api/departments", 200, j("[]"));
        backend.reply("GET", "/api/referrals-bookings", 200, referralsByStatus());
        backend.reply("POST", "/api/referrals-bookings/R4/outcomes", 201);
        Opened o = open(backend, std::nullopt, 8);
        // Row 3 is R4 in SCHEDULED and column 4 is Record Outcome.
        clickControl(o.table, 3, 4);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QPushButton *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        auto *field = dialog->findChild<TextField *>(QStringLiteral("outcome"));
        // Blanks alone count as no text. The trimming serves only this check: the leading blanks
        // of the next text are still in the body that is sent.
        field->setText(QStringLiteral("   "));
        QVERIFY(!action->isEnabled());
        field->setText(QStringLiteral("  Admitted to ward 3"));
        QVERIFY(action->isEnabled());
        action->click();
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Outcome saved"));
        QCOMPARE(body(backend.requestsTo("POST", "/api/referrals-bookings/R4/outcomes").first()),
                 QByteArray(R"({"outcome":"  Admitted to ward 3"})"));
    }

    void paymentOnlyAboveZeroAndOneAtATime_data()
    {
        // All refused amounts sit in one row, so they are tried one after the other in the same
        // open dialog. "1,500" is refused for its comma alone, since "1500" is accepted right
        // after.
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("amounts") << QStringList{"", "0", "0.00", "-5", "abc", "1,500"};
    }
    void paymentOnlyAboveZeroAndOneAtATime()
    {
        QFETCH(QStringList, refused);
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, j(kSites));
        backend.reply("GET", "/api/departments", 200, j("[]"));
        backend.reply("GET", "/api/referrals-bookings", 200, referralsByStatus());
        // The delay keeps the payment under way long enough for the check that Pay can't be
        // pressed; with an immediate answer the button might be back before the test looks.
        backend.reply("POST", "/api/referrals-bookings/R2/booking-payments", 201).delay(300);
        Opened o = open(backend, QStringLiteral("CASHIER"), 8);
        // Pay is in the last column, which is counted from the end rather than written as a
        // number.
        const int payColumn = o.table->model()->columnCount() - 1;
        clickControl(o.table, 1, payColumn);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QPushButton *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        auto *amount = dialog->findChild<TextField *>(QStringLiteral("amount"));
        for (const QString &text : refused) {
            amount->setText(text);
            QVERIFY2(!action->isEnabled(), qPrintable(text));
        }
        amount->setText(QStringLiteral("1500"));
        QVERIFY(action->isEnabled());
        dialog->findChild<QComboBox *>(QStringLiteral("method"))->setCurrentIndex(1);
        dialog->findChild<TextField *>(QStringLiteral("reference"))->setText(QStringLiteral("MM-991"));
        action->click();
        // While it is on its way the row offers no second "Pay".
        QTRY_COMPARE(backend.requestsTo("POST", "/api/referrals-bookings/R2/booking-payments").size(), 1);
        QVERIFY(!pressable(o.table, 1, payColumn));
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Booking payment collected"));
        // The amount goes out as a string, just as typed, and the second entry of the method box
        // is sent as MOMO_MANUAL.
        QCOMPARE(body(backend.requestsTo("POST", "/api/referrals-bookings/R2/booking-payments").first()),
                 QByteArray(R"({"amount":"1500","method":"MOMO_MANUAL","reference":"MM-991"})"));
        // The block on Pay ends with the payment, so a further payment on the same referral is
        // possible. The fake backend still lists R2 as SENT in the same row, so row 1 is the right
        // one after a reload too.
        QTRY_VERIFY(pressable(o.table, 1, payColumn));
    }
};

QTEST_MAIN(TestReferrals)
#include "tst_referrals.moc"
