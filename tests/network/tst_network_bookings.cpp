// The network bookings page against a scripted backend: the card actions by status, link, visit and
// time; the handover warning's two-hour edge; the list's filtered path; one action at a time; the
// reschedule sent in UTC; participation by status and role; the patient match's exact bodies and a
// failed candidate search; the service requests' actions, quotation body and decline rule.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/small_controls.h"
#include "screens/network/network_bookings_screen.h"
#include "screens/network/network_finance_rules.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QtTest>

namespace {

// Drives the bookings page and its rule functions with fixed JSON and checks what they show and
// send. The rule tests pass parsed objects straight to the Bookings and NetFinance functions. The
// page tests build a Page, which scripts the backend's replies first and then, in open(), creates
// the screen under a pinned clock and waits for its first load. After that a test presses card or
// dialog buttons as a user would and reads the requests the backend recorded. A reply an action
// needs must be scripted before the press that triggers it.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }
// The text must hold a JSON object at its top level; a bare list or string belongs in parse().
json::object object(const char *text) { return parse(text).as_object(); }

// The moment the tests measure from. Times shown to the user are three hours later, because the
// local zone is UTC+3.
const QDateTime kNow = QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);

// Five bookings placed around kNow. b1 lies 18 hours ahead, b2 is 2 h 0 min 1 s past and so just
// over the warning edge, and b3 is exactly two hours past and so just inside it. b4 is checked in
// without a visitId, which warns whatever the time, and b5 is cancelled. Changing a time here
// moves a card across an edge that the tests rely on.
const char *kBookings = R"({"bookings":[
  {"id":"b1","reference":"NW-BK-1","status":"REQUESTED","bookingStatus":"REQUESTED","scheduledFor":"2025-03-06T06:00:00Z",
   "requester":{"firstName":"Sarah","lastName":"Nakato","dateOfBirth":"1990-04-02","phone":"0772000111"},
   "practitioner":{"name":"Dr Okello"},"site":"Main","reason":"Cough","rescheduleCount":0},
  {"id":"b2","reference":"NW-BK-2","status":"ACCEPTED","bookingStatus":"ACCEPTED","scheduledFor":"2025-03-05T09:59:59Z",
   "requester":{"firstName":"John","lastName":"Mugisha","claimedVeltoraPatientId":"VP-9"},"practitioner":{"name":"Dr Amina"},"rescheduleCount":2},
  {"id":"b3","reference":"NW-BK-3","status":"ACCEPTED","bookingStatus":"ACCEPTED","scheduledFor":"2025-03-05T10:00:00Z",
   "hospitalPatientId":"p-7","associationBasis":"EXISTING","identityMatch":"CONFIRMED","requester":{"firstName":"Ann","lastName":"Auma"}},
  {"id":"b4","reference":"NW-BK-4","status":"CHECKED_IN","bookingStatus":"CHECKED_IN","scheduledFor":"2025-03-05T08:00:00Z",
   "requester":{"firstName":"Peter","lastName":"Ouma"}},
  {"id":"b5","reference":"NW-BK-5","status":"CANCELLED","bookingStatus":"CANCELLED","cancelledBy":"PATIENT",
   "cancelledAt":"2025-03-04T07:30:00Z","cancelReason":"Travelling","requester":{"firstName":"Grace","lastName":"Akello"}}]})";

// One request for each case the dialogs need: r1 carries an estimate that fills the quotation's
// price, r2 has a fixed price, r3 already has two quotations and so offers a revision, r4 waits
// for the hospital's confirmation and can still be declined, and r5 is settled.
const char *kRequests = R"({"requests":[
  {"id":"r1","status":"PENDING_HOSPITAL_REVIEW","service":"Ambulance transfer","pricingLabel":"On request","pricingType":"QUOTE",
   "patient":{"firstName":"Sarah","lastName":"Nakato","phone":"0772"},"scheduledFor":"2025-03-06T06:00:00Z","reference":"SR-1",
   "details":{"pickupAddress":"Ntinda","destinationAddress":"Mulago","emergency":true},"estimate":{"amount":150000.5,"currency":"UGX"},
   "quotations":[]},
  {"id":"r2","status":"PENDING_HOSPITAL_REVIEW","service":"Home nursing","pricingLabel":"UGX 50,000 per day","pricingType":"FIXED",
   "price":{"amount":50000},"patient":{"firstName":"John"},"reference":"SR-2","quotations":[]},
  {"id":"r3","status":"QUOTATION_SENT","service":"Physio at home","pricingLabel":"Quoted","pricingType":"PER_VISIT","reference":"SR-3",
   "quotations":[{"totalAmount":"80000","currency":"UGX","revision":2,"status":"OPEN"},{"totalAmount":"70000","currency":"UGX","revision":1,"status":"SUPERSEDED"}]},
  {"id":"r4","status":"ACCEPTED_BY_PATIENT","service":"Transport","reference":"SR-4"},
  {"id":"r5","status":"CONFIRMED","service":"Transport","reference":"SR-5"}]})";

// Holds one test's backend, api and screen. The declaration order matters: members are destroyed
// in reverse, so the screen goes before the api it points to, and the api before the backend.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<NetworkBookingsScreen> screen;
    int visitsOpened = 0;

    // Runs while the members are still alive, so the screen can finish its reads and its action.
    // The wait ends after five seconds at the latest and its result is dropped, so a stuck load
    // delays the teardown but does not block it.
    ~Page()
    {
        // Nothing left on its way: a read the backend never answers would keep its coroutine.
        if (screen)
            static_cast<void>(QTest::qWaitFor([this] { return !screen->isLoading() && !screen->isBusy(); }, 5000));
        // Keeps the event loop turning a little longer, even when no screen was opened, so that
        // work already queued can run before the members go.
        QTest::qWait(150);
    }
    // Scripts the three reads of the page before any screen exists. A test can script the same
    // path again before open(), and the later reply is the one the page gets, as failingReads()
    // does with the service requests.
    explicit Page(const char *participation = R"({"status":"ACCEPTED","acceptingBookings":true,"networkEnabled":true})")
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network-bookings"), 200, parse(kBookings));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/participation"), 200, parse(participation));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/service-requests"), 200, parse(kRequests));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // Creates and shows the screen and returns once the first load is done. The role decides,
    // among other things, whether the participation card has buttons.
    void open(const QString &role = QStringLiteral("RECEPTION"))
    {
        screen = std::make_unique<NetworkBookingsScreen>(api.get(), role, [this] { ++visitsOpened; });
        // Set before the page is shown, so that warnings and the "No-show" button are judged
        // against kNow and not the day the test runs.
        screen->setClockForTests([] { return kNow; });
        screen->resize(1280, 800);
        screen->show();
        QTRY_VERIFY(!screen->isLoading());
        // Five is the number of bookings in kBookings, so a test that scripts another list before
        // open() would fail here. The recorded week has eleven and therefore builds its own
        // screen.
        QTRY_COMPARE(screen->bookingCards()->recordsModel()->rowCount(), 5);
    }
    CardList *cards() const { return screen->bookingCards(); }
    // The requests come in the order they were sent, so at(0) is the first press and at(1) the
    // second.
    QList<FakeBackend::Request> posts(const QString &path) const { return backend.requestsTo(QStringLiteral("POST"), path); }
};

// Every card's lines as counted for its height are the lines it shows, and its card is as tall as
// they make it.
bool countedAsShown(CardList *cards)
{
    // Two things can drift apart on a card: the quick count from the list of lines, and the height
    // of the laid-out row from the height worked out for the record. Either one would cut off text
    // or leave a gap, so one bad row fails the whole list.
    for (int row = 0; row < cards->recordsModel()->rowCount(); ++row) {
        const json::object &booking = cards->recordsModel()->record(row);
        if (cards->spec().countLines(booking) != cards->spec().lines(booking).size()
            || cards->visualRect(cards->model()->index(row, 0)).height() != cards->cardHeight(booking))
            return false;
    }
    // An empty list also ends up here, so callers make sure rows have loaded first. They mostly
    // wait for this result, since the layout may settle only after the data changes.
    return true;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Each page test builds its own screen and backend, so no test depends on what
// another one sent.
class TestNetworkBookings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ---- what a card offers ------------------------------------------------------------------

    void cardActions_data()
    {
        // The expected lists are compared in order, so a button that changes its place on the card
        // fails as surely as one that is missing.
        QTest::addColumn<QString>("booking");
        QTest::addColumn<QStringList>("actions");
        // The time is a day before kNow and still there is no "No-show": that button needs an
        // accepted booking, not just a past time.
        QTest::newRow("requested") << R"({"bookingStatus":"REQUESTED","scheduledFor":"2025-03-04T08:00:00Z"})"
                                   << QStringList{"Accept booking", "Emergency check-in", "Reschedule", "Cancel", "History"};
        // Without a hospitalPatientId the first step is matching the patient, and check-in is
        // offered only as the emergency one.
        QTest::newRow("accepted, unmatched, future") << R"({"bookingStatus":"ACCEPTED","scheduledFor":"2025-03-06T08:00:00Z"})"
                                                     << QStringList{"Match or register patient", "Emergency check-in", "Reschedule", "Cancel", "History"};
        // 11:59 is one minute before kNow, which is enough for "No-show". The hospitalPatientId
        // turns the matching step into the check-in.
        QTest::newRow("accepted, matched, past") << R"({"bookingStatus":"ACCEPTED","hospitalPatientId":"p1","scheduledFor":"2025-03-05T11:59:00Z"})"
                                                 << QStringList{"Confirm arrival and check in", "Emergency check-in", "Reschedule", "Cancel", "No-show", "History"};
        // A time that cannot be read counts as not yet passed, so "No-show" is left out rather
        // than offered by mistake.
        QTest::newRow("accepted, time unreadable") << R"({"bookingStatus":"ACCEPTED","scheduledFor":"soon"})"
                                                   << QStringList{"Match or register patient", "Emergency check-in", "Reschedule", "Cancel", "History"};
        QTest::newRow("checked in with visit") << R"({"bookingStatus":"CHECKED_IN","visitId":"v1"})" << QStringList{"Open visit", "History"};
        // With no visitId there is nothing to open, so only the history remains.
        QTest::newRow("checked in, no visit") << R"({"bookingStatus":"CHECKED_IN"})" << QStringList{"History"};
        QTest::newRow("completed") << R"({"bookingStatus":"COMPLETED","visitId":"v1"})" << QStringList{"Open visit", "History"};
        // A status the page does not know offers nothing that would change the booking.
        QTest::newRow("unknown status") << R"({"bookingStatus":"ODD"})" << QStringList{"History"};
    }
    void cardActions()
    {
        QFETCH(QString, booking);
        QFETCH(QStringList, actions);
        QCOMPARE(Bookings::cardActions(object(booking.toUtf8().constData()), kNow), actions);
    }

    // Each card as tall as the lines it shows (reason or none, cancelled, each handover warning),
    // also once the clock moves the warning off a card.
    void cardsAsTallAsTheirLines()
    {
        // The five bookings cover the different card shapes: b1 has a reason, b2 and b4 carry a
        // warning, b3 has neither, and b5 has the cancellation.
        Page page;
        page.open();
        QTRY_VERIFY(countedAsShown(page.cards()));
        // Finds the card by its booking id rather than its row, so the check does not depend on
        // the order of the list. It reads the laid-out height, not the calculated one.
        const auto height = [&](const QString &id) {
            for (int row = 0; row < page.cards()->recordsModel()->rowCount(); ++row)
                if (J(page.cards()->recordsModel()->record(row))["id"].str() == id)
                    return page.cards()->visualRect(page.cards()->model()->index(row, 0)).height();
            return -1;
        };
        // Measured while the warning shows: at kNow, b2 is 2 h 0 min 1 s past its time.
        const int warned = height(QStringLiteral("b2"));
        // The clock goes back to 11:00 UTC, when b2 is only 1 h 0 min 1 s late. Its warning line
        // goes, and the card has to shrink without a new load.
        page.screen->setClockForTests([] { return kNow.addSecs(-3600); }); // b2 within its two hours
        QTRY_VERIFY(height(QStringLiteral("b2")) < warned);
        QVERIFY(countedAsShown(page.cards()));
    }

    // The warning starts strictly after two hours; "No-show" is offered from the time on.
    void handoverWarningEdge()
    {
        // 10:00 is exactly two hours before kNow and gives no warning; 09:59:59 is one second more
        // and does. A comparison that included the edge would fail on the first.
        const json::object twoHours = object(R"({"bookingStatus":"ACCEPTED","scheduledFor":"2025-03-05T10:00:00Z"})");
        const json::object past = object(R"({"bookingStatus":"ACCEPTED","scheduledFor":"2025-03-05T09:59:59Z"})");
        QVERIFY(!NetFinance::incomplete(twoHours, kNow));
        QCOMPARE(NetFinance::incomplete(past, kNow), std::optional<QString>(QStringLiteral("Appointment time has passed and the patient was not checked in.")));
        QVERIFY(Bookings::cardActions(twoHours, kNow).contains(QStringLiteral("No-show")));
        // This warning does not look at the clock: the booking has no time at all, and the missing
        // visitId alone triggers it.
        QCOMPARE(NetFinance::incomplete(object(R"({"bookingStatus":"CHECKED_IN"})"), kNow),
                 std::optional<QString>(QStringLiteral("Checked in but no visit is linked. Contact support with the reference.")));
        QVERIFY(!NetFinance::incomplete(object(R"({"bookingStatus":"CHECKED_IN","visitId":"v"})"), kNow));
    }

    // Checks the wording where a fallback or a combination of fields decides the text.
    void texts()
    {
        // 06:30 UTC is 9:30 AM in the test's UTC+3 zone, so the hour shows that times are
        // converted for display.
        const json::value at(std::string("2025-03-05T06:30:00Z"));
        QCOMPARE(NetFinance::fmt(&at), QStringLiteral("Mar 5, 2025, 9:30 AM"));
        // Text that is no date is shown as it came, so the user still sees what the backend holds.
        const json::value odd(std::string("tomorrow"));
        QCOMPARE(NetFinance::fmt(&odd), QStringLiteral("tomorrow"));
        QCOMPARE(Bookings::matchLine(object(R"({"hospitalPatientId":"p","associationBasis":"PROVISIONAL_CREATED","identityMatch":"UNCONFIRMED"})")),
                 QStringLiteral("Matched to a provisional record at this hospital (claimed Veltora ID could not be confirmed)."));
        // With no hospitalPatientId the claimed ID is only a hint, and the line must not read as
        // if a match had been made.
        QCOMPARE(Bookings::matchLine(object(R"({"requester":{"claimedVeltoraPatientId":"VP"}})")),
                 QStringLiteral("A Veltora Patient ID was claimed. It is a hint only and does not prove who the patient is."));
        QCOMPARE(Bookings::cancelLine(object(R"({"bookingStatus":"CANCELLED","cancelledBy":"HOSPITAL"})")), QStringLiteral("Cancelled by the hospital"));
        // An unknown status is shown by its raw code instead of an empty label.
        QCOMPARE(Bookings::statusLabel(QStringLiteral("WEIRD")), QStringLiteral("WEIRD"));
    }

    // The amounts are JSON text, so a row can hold a number, a quoted string or nothing.
    void money_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("shown");
        // Amounts are shown in whole units with thousands separators, and a missing currency
        // becomes UGX.
        QTest::newRow("half up, no currency") << "1234567.5" << "" << "UGX 1,234,568";
        // 12.495 must be rounded once, to 12. Rounding to cents first would give 12.50 and then
        // 13.
        QTest::newRow("exact, below the half") << "12.495" << "UGX" << "UGX 12";
        QTest::newRow("text amount") << "\"80000\"" << "KES" << "KES 80,000";
        // Halves move away from zero: -2.5 becomes -3, where adding a half and rounding down would
        // give -2.
        QTest::newRow("negative half") << "-2.5" << "USD" << "USD -3";
        QTest::newRow("absent") << "" << "" << "UGX 0";
        // Text that is no number shows as zero, the same as an absent amount.
        QTest::newRow("not a number") << "\"abc\"" << "" << "UGX 0";
    }
    void money()
    {
        QFETCH(QString, amount);
        QFETCH(QString, currency);
        QFETCH(QString, shown);
        // An empty column stands for JSON null. Both values are kept in variables because cur()
        // takes their addresses.
        const json::value a = amount.isEmpty() ? json::value(nullptr) : parse(amount.toUtf8().constData());
        const json::value c = currency.isEmpty() ? json::value(nullptr) : json::value(currency.toStdString());
        QCOMPARE(NetFinance::cur(&a, &c), shown);
    }

    // Two rules meet here. Input that is not a whole number gives the default of 7 days, so "7.5"
    // and "ten" both become 7. A whole number is kept within 1 to 90, so 0 becomes 1 and 365
    // becomes 90. Spaces around the number do not matter.
    void validity()
    {
        QCOMPARE(Bookings::validityDays(QString()), 7);
        QCOMPARE(Bookings::validityDays(QStringLiteral("7.5")), 7);
        QCOMPARE(Bookings::validityDays(QStringLiteral("ten")), 7);
        QCOMPARE(Bookings::validityDays(QStringLiteral("0")), 1);
        QCOMPARE(Bookings::validityDays(QStringLiteral("365")), 90);
        QCOMPARE(Bookings::validityDays(QStringLiteral(" 14 ")), 14);
        // The serialized form is what goes out in the quotation: "1500.50" loses its trailing
        // zero, "2000" stays a whole number without a decimal point, and an empty field becomes 0.
        QCOMPARE(jsonio::serialize(Bookings::amountNumber(QStringLiteral("1500.50"))), QByteArray("1500.5"));
        QCOMPARE(jsonio::serialize(Bookings::amountNumber(QStringLiteral("2000"))), QByteArray("2000"));
        QCOMPARE(jsonio::serialize(Bookings::amountNumber(QString())), QByteArray("0"));
    }

    // The status decides first; the pricing type and the price matter only while the hospital
    // still has to review the request.
    void requestActions_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("actions");
        // "Confirm booking" without a quotation needs both the fixed type and a price. The next
        // row drops the price and loses the button.
        QTest::newRow("fixed with price") << R"({"status":"PENDING_HOSPITAL_REVIEW","pricingType":"FIXED","price":{"amount":5}})"
                                          << QStringList{"Send quotation", "Confirm booking", "Decline"};
        QTest::newRow("fixed without price") << R"({"status":"PENDING_HOSPITAL_REVIEW","pricingType":"FIXED"})" << QStringList{"Send quotation", "Decline"};
        // Once a quotation was sent, the button offers a revision, and confirming has to wait for
        // the patient's acceptance.
        QTest::newRow("quoted") << R"({"status":"QUOTATION_SENT","quotations":[{"revision":1}]})" << QStringList{"Revise quotation", "Decline"};
        QTest::newRow("accepted by patient") << R"({"status":"ACCEPTED_BY_PATIENT"})" << QStringList{"Confirm booking", "Decline"};
        // A confirmed or cancelled request is finished, so its card has no buttons at all.
        QTest::newRow("confirmed") << R"({"status":"CONFIRMED"})" << QStringList{};
        QTest::newRow("cancelled") << R"({"status":"CANCELLED"})" << QStringList{};
    }
    void requestActions()
    {
        QFETCH(QString, request);
        QFETCH(QStringList, actions);
        QCOMPARE(Bookings::requestActions(object(request.toUtf8().constData())), actions);
    }

    // Checks the text lines of a request card, first with nearly every part filled in and then
    // with parts of the wrong type.
    void requestLines()
    {
        const QStringList first = Bookings::requestLines(object(R"({"patient":{"firstName":"Sarah","lastName":"Nakato","phone":"0772"},
            "scheduledFor":"2025-03-06T06:00:00Z","reference":"SR-1","cartReference":"C-9","details":{"pickupAddress":"Ntinda",
            "destinationAddress":"Mulago","emergency":true},"distanceKm":12.5,"quotations":[{"totalAmount":80000,"currency":"UGX","revision":2,"status":"OPEN"}]})"));
        // 06:00 UTC shows as 9:00 AM. The request has no estimate, so the last line says that a
        // quotation is needed and adds the latest one, with its status in lower case.
        QCOMPARE(first, (QStringList{"Sarah Nakato · 0772 · Mar 6, 2025, 9:00 AM · SR-1 · Cart C-9 (quoted separately)",
                                     "Pickup: Ntinda → Mulago (12.5 km by road) · EMERGENCY",
                                     "No estimate: quotation needed · Latest quotation UGX 80,000 (rev 2, open)"}));
        // A patient or details that is no object counts as empty.
        const QStringList odd = Bookings::requestLines(object(R"({"patient":"x","details":[1],"pricingType":"PER_DAY","reference":"R"})"));
        // The separators stay although the name and phone are empty, and the blanks at the start
        // are not trimmed, so the expected text has to match space for space.
        QCOMPARE(odd.value(0), QStringLiteral("  ·  · R"));
    }

    // ---- the page ----------------------------------------------------------------------------

    void loadsAndFilters()
    {
        Page page;
        page.open();
        // The first load carries no query at all, not empty status and date parameters.
        // requestsTo() looks at the path only, while target keeps the query.
        QCOMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network-bookings")).at(0).target,
                 QStringLiteral("/api/network-bookings"));
        QVERIFY(!page.screen->findChild<QLabel *>(QStringLiteral("noBookings"))->isVisible());
        QCOMPARE(page.screen->requestCards()->recordsModel()->rowCount(), 5);

        // Scripted before the filters change, so the filtered load finds an empty list and the
        // empty text can be checked.
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network-bookings"), 200, parse(R"({"bookings":[]})"));
        auto *status = page.screen->findChild<QComboBox *>(QStringLiteral("bookingStatusFilter"));
        // Chosen by the text the user sees; the request must then carry the code, here NO_SHOW for
        // "No-show".
        status->setCurrentIndex(status->findText(QStringLiteral("No-show")));
        page.screen->setDateFilter(QStringLiteral("2025-03-05"));
        // Each filter is changed on its own, and a load for the status alone may go out first.
        // Waiting on the last request skips it.
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network-bookings")).constLast().target,
                     QStringLiteral("/api/network-bookings?status=NO_SHOW&date=2025-03-05"));
        QTRY_VERIFY(!page.screen->isLoading());
        auto *empty = page.screen->findChild<QLabel *>(QStringLiteral("noBookings"));
        QTRY_VERIFY(empty->isVisible());
        // The empty text depends on the filters: with one set it speaks of no match, and once both
        // are cleared it says there are no bookings yet.
        QCOMPARE(empty->text(), QStringLiteral("No network bookings match these filters."));
        clickAsUser(page.screen->findChild<QPushButton *>(QStringLiteral("clearBookingDate")));
        // The first entry means no status filter, so the query disappears again.
        status->setCurrentIndex(0);
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network-bookings")).constLast().target,
                     QStringLiteral("/api/network-bookings"));
        QTRY_COMPARE(empty->text(), QStringLiteral("No network bookings yet."));
    }

    // The requests alone may fail quietly; a failed participation keeps the bookings and says why.
    void failingReads()
    {
        Page page;
        // Replaces the good reply from the Page constructor before the first load, so the page
        // never sees any service requests.
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/service-requests"), 500, parse(R"({"message":"down"})"));
        page.open();
        QVERIFY(page.screen->errorText().isEmpty());
        // For the user a failed read of the requests looks the same as an empty list, with no
        // error shown.
        QVERIFY(page.screen->findChild<QLabel *>(QStringLiteral("noServiceRequests"))->isVisible());
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/participation"), 503,
                           parse(R"({"message":"Participation is unavailable"})"));
        // The bookings and requests replies stay as they were, so the participation read is the
        // only new failure of this reload.
        clickAsUser(page.screen->findChild<QPushButton *>(QStringLiteral("refresh")));
        QTRY_COMPARE(page.screen->errorText(), QStringLiteral("Participation is unavailable"));
        // The five cards are still there, so one failed read does not empty the list.
        QCOMPARE(page.cards()->recordsModel()->rowCount(), 5);
    }

    // One action at a time: a press while one runs sends nothing; then the page reloads.
    void oneActionAtATime()
    {
        Page page;
        page.open();
        // The 400 ms delay keeps the action running long enough to look at the buttons and try a
        // second action meanwhile.
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network-bookings/b1/accept"), 200, parse("{}")).delay(400);
        // Counted before the press, so the check further down proves exactly one reload after the
        // action and not merely some later read.
        const int loads = page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network-bookings")).size();
        pressCardButton(page.cards(), QStringLiteral("b1"), QStringLiteral("Accept booking"));
        QTRY_VERIFY(page.screen->isBusy());
        // The action runs on b1, yet b2's button is off as well: the lock covers the whole page,
        // not one card. "History" only reads and stays usable.
        QVERIFY(!cardButtonEnabled(page.cards(), QStringLiteral("b2"), QStringLiteral("Cancel")));
        QVERIFY(cardButtonEnabled(page.cards(), QStringLiteral("b2"), QStringLiteral("History")));
        // Starts as true, so it can turn false only through the result of _act().
        bool second = true;
        // Calls _act() directly to get past the disabled buttons. The coroutine takes its pointers
        // as parameters because those are copied into its frame; captures would be gone with the
        // temporary lambda after the first suspension.
        spawn(page.screen.get(), [](NetworkBookingsScreen *s, bool *out) -> QCoro::Task<void> {
            *out = co_await s->_act([]() -> QCoro::Task<void> { co_return; }, QStringLiteral("x"));
        }(page.screen.get(), &second));
        // _act() returns false when another action is running, and does so without waiting for
        // that action's turn to end.
        QTRY_VERIFY(!second);
        QTRY_VERIFY(!page.screen->isBusy());
        QCOMPARE(page.posts(QStringLiteral("/api/network-bookings/b1/accept")).size(), 1);
        // Accepting has nothing to add, but still sends an empty JSON object as its body.
        QCOMPARE(page.posts(QStringLiteral("/api/network-bookings/b1/accept")).at(0).jsonText(), QStringLiteral("{}"));
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network-bookings")).size(), loads + 1);
        QTRY_COMPARE(toastOf(page.screen->window()), QStringLiteral("Booking accepted"));
    }

    void refusedActionGoesToTheErrorBox()
    {
        Page page;
        page.open();
        // b2 is accepted and past its time, so the card does offer "No-show" and the refusal comes
        // from the backend. Its message must reach the user word for word.
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network-bookings/b2/no-show"), 409,
                           parse(R"({"message":"Only an accepted booking past its time can be a no-show"})"));
        pressCardButton(page.cards(), QStringLiteral("b2"), QStringLiteral("No-show"));
        QTRY_COMPARE(page.screen->errorText(), QStringLiteral("Only an accepted booking past its time can be a no-show"));
        QVERIFY(page.screen->findChild<QLabel *>(QStringLiteral("bookingsError"))->isVisible());
    }

    // Opens the dialog twice: closing it must send nothing, and confirming it without a reason
    // must send one request.
    void cancelSendsTheReasonAsTyped()
    {
        Page page;
        page.open();
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network-bookings/b1/cancel"), 200, parse("{}"));
        pressCardButton(page.cards(), QStringLiteral("b1"), QStringLiteral("Cancel"));
        QDialog *dialog = waitForDialog(QStringLiteral("Cancel booking NW-BK-1?"));
        QVERIFY(dialog);
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Close")), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        // Checked after the dialog has gone, so a request sent on closing would already have been
        // started.
        QVERIFY(page.posts(QStringLiteral("/api/network-bookings/b1/cancel")).isEmpty());

        pressCardButton(page.cards(), QStringLiteral("b1"), QStringLiteral("Cancel"));
        dialog = waitForDialog(QStringLiteral("Cancel booking NW-BK-1?"));
        QVERIFY(dialog);
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Cancel booking")), Qt::LeftButton);
        QTRY_COMPARE(page.posts(QStringLiteral("/api/network-bookings/b1/cancel")).size(), 1);
        // Unlike declining a service request, cancelling does not require a reason. The key is
        // sent with an empty text rather than left out.
        QCOMPARE(page.posts(QStringLiteral("/api/network-bookings/b1/cancel")).at(0).jsonText(), QStringLiteral(R"({"reason":""})"));
    }

    // The chosen local time goes out in UTC (the zone here is UTC+3).
    void rescheduleSendsUtc()
    {
        Page page;
        page.open();
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network-bookings/b1/reschedule"), 200, parse("{}"));
        pressCardButton(page.cards(), QStringLiteral("b1"), QStringLiteral("Reschedule"));
        QDialog *dialog = waitForDialog(QStringLiteral("Reschedule booking NW-BK-1"));
        QVERIFY(dialog);
        // The dialog starts without a chosen time, so it cannot be confirmed until both the day
        // and the hour have been picked.
        QVERIFY(!dialogButton(dialog, QStringLiteral("Reschedule"))->isEnabled());
        clickAsUser(dialog->findChild<QPushButton *>(QStringLiteral("chooseMoment")));
        QDialog *days = openDialog(dialog);
        QVERIFY(days);
        // Counted from the real date and not from kNow, so the chosen day lies in the future
        // whenever the test runs.
        const QDate day = QDate::currentDate().addDays(10);
        days->findChild<QCalendarWidget *>()->setSelectedDate(day);
        QTest::mouseClick(dialogButton(days, QStringLiteral("OK")), Qt::LeftButton);
        QDialog *times = nullptr;
        // The day picker closes and the time picker opens after it. Looking for a QTimeEdit in the
        // active dialog makes sure the second one has arrived and not the first one still closing.
        QTRY_VERIFY((times = qobject_cast<QDialog *>(QApplication::activeModalWidget())) && times->findChild<QTimeEdit *>());
        // The picker proposes 9:00, and the test accepts it unchanged; the expected UTC time below
        // depends on this.
        QCOMPARE(times->findChild<QTimeEdit *>()->time(), QTime(9, 0));
        QTest::mouseClick(dialogButton(times, QStringLiteral("OK")), Qt::LeftButton);
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Reschedule")) && dialogButton(dialog, QStringLiteral("Reschedule"))->isEnabled());
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Reschedule")), Qt::LeftButton);
        QTRY_COMPARE(page.posts(QStringLiteral("/api/network-bookings/b1/reschedule")).size(), 1);
        const QString sent = QString::fromStdString(std::string(
            page.posts(QStringLiteral("/api/network-bookings/b1/reschedule")).at(0).jsonBody->as_object().at("scheduledFor").as_string()));
        // 9:00 in UTC+3 is 06:00 UTC on the same day. QDateTime compares moments, so a text with a
        // +03:00 offset would pass as well, which is why the closing Z is checked separately.
        QCOMPARE(QDateTime::fromString(sent, Qt::ISODateWithMs), QDateTime(day, QTime(6, 0), Qt::UTC));
        QVERIFY(sent.endsWith(QLatin1Char('Z')));
    }

    // Each row names the buttons that must be usable and those that must be visible but disabled.
    // A button in neither list fails the test.
    void participationByStatusAndRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("participation");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        QTest::newRow("accepted") << "ORG_ADMIN" << R"({"status":"ACCEPTED","acceptingBookings":true,"networkEnabled":true})"
                                  << QStringList{"Pause", "Withdraw"} << QStringList{};
        // A suspended hospital returns through the same accept button that a new one uses, and can
        // still withdraw.
        QTest::newRow("suspended") << "INSTITUTIONAL_OWNER" << R"({"status":"SUSPENDED","networkEnabled":true})"
                                   << QStringList{"Accept network participation", "Withdraw"} << QStringList{};
        // With the network off the accept button stays visible but disabled, so the user sees that
        // the step exists.
        QTest::newRow("withdrawn, network off") << "ORG_ADMIN" << R"({"status":"WITHDRAWN","networkEnabled":false})"
                                                << QStringList{} << QStringList{"Accept network participation"};
        // Reception sees the card for information only: both lists are empty, so there must be no
        // button of any kind.
        QTest::newRow("reception") << "RECEPTION" << R"({"status":"ACCEPTED","acceptingBookings":true,"networkEnabled":true})"
                                   << QStringList{} << QStringList{};
    }
    void participationByStatusAndRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, participation);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        const QByteArray text = participation.toUtf8();
        Page page(text.constData());
        page.open(role);
        QWidget *card = nullptr;
        QTRY_VERIFY((card = shown<QWidget>(page.screen.get(), QStringLiteral("participationCard"))));
        QStringList on, off;
        // Sorts every button below the card into one of two lists, in the order they are found,
        // and the comparison keeps to that order.
        for (QPushButton *b : card->findChildren<QPushButton *>())
            (b->isEnabled() ? on : off) << b->text();
        QCOMPARE(on, enabled);
        QCOMPARE(off, disabled);
    }

    // "Pause" asks for confirmation first, then writes the participation with a PUT to the same
    // path the page reads it from.
    void pausingParticipation()
    {
        Page page;
        page.open(QStringLiteral("ORG_ADMIN"));
        page.backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/network-bookings/participation"), 200, parse("{}"));
        QWidget *card = nullptr;
        QTRY_VERIFY((card = shown<QWidget>(page.screen.get(), QStringLiteral("participationCard"))));
        clickAsUser(buttonWithText(card, QStringLiteral("Pause")));
        QDialog *dialog = waitForDialog(QStringLiteral("Pause Veltora bookings?"));
        QVERIFY(dialog);
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Confirm")), Qt::LeftButton);
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network-bookings/participation")).size(), 1);
        // Pausing is stored as SUSPENDED, the status from which the card offers to accept again.
        // Only the status is sent.
        QCOMPARE(page.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network-bookings/participation")).at(0).jsonText(),
                 QStringLiteral(R"({"status":"SUSPENDED"})"));
    }

    // The seeded week as reception reads it: the handover warnings, "Open visit" on a linked visit,
    // a booking's history unfolded and folded, the documentation gaps and a candidate on the register.
    void recordedWeek()
    {
        // Built without Page, because this test needs other replies, another clock and eleven
        // rows. The order of the locals matters in the same way: the screen is destroyed before
        // the counter, the api and the backend.
        FakeBackend backend;
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network-bookings"), QStringLiteral("network-bookings"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/participation"), QStringLiteral("network-bookings-participation"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/documentation-gaps"), QStringLiteral("network-bookings-gaps"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/demo-nbk-1"), QStringLiteral("network-booking-history"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/demo-nbk-4/candidates"), QStringLiteral("network-booking-candidates"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/service-requests"), QStringLiteral("network-service-requests"));
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        int opened = 0;
        NetworkBookingsScreen screen(api.get(), QStringLiteral("RECEPTION"), [&opened] { ++opened; });
        // The recorded bookings belong to this week, so the warnings come out as expected only
        // with the clock set to it.
        screen.setClockForTests([] { return QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC); });
        screen.resize(1280, 800);
        screen.show();
        CardList *cards = screen.bookingCards();
        QTRY_COMPARE(cards->recordsModel()->rowCount(), 11);
        QTRY_VERIFY(!screen.isLoading());
        // Joins a card's lines into one text, so a check can look for a phrase without knowing
        // which line holds it.
        const auto lines = [cards](const QString &id) { return cards->spec().lines(cardRecord(cards, id)).join(QLatin1Char('\n')); };
        QVERIFY(lines(QStringLiteral("demo-nbk-2")).contains(QStringLiteral("Incomplete handover: Checked in but no visit is linked.")));
        QVERIFY(lines(QStringLiteral("demo-nbk-3")).contains(QStringLiteral("Incomplete handover: Appointment time has passed")));
        QVERIFY(!lines(QStringLiteral("demo-nbk-4")).contains(QStringLiteral("Incomplete handover")));
        // The card with the overdue appointment must also stand out in the list, not only carry
        // the warning text.
        QVERIFY(cards->spec().highlight(cardRecord(cards, QStringLiteral("demo-nbk-3"))));
        QTRY_VERIFY(countedAsShown(cards));
        // The seeded requests of every kind: what each offers as the stand-in holds it.
        CardList *requests = screen.requestCards();
        QTRY_COMPARE(requests->recordsModel()->rowCount(), 9);
        // Collects the button texts in the order the card shows them, so the comparisons below
        // also fix the order.
        const auto offers = [requests](const QString &id) {
            QStringList out;
            for (const CardButton &b : cardButtons(requests, id))
                out << b.text;
            return out;
        };
        QCOMPARE(offers(QStringLiteral("demo-nsr-3")), (QStringList{"Send quotation", "Confirm booking", "Decline"}));
        QCOMPARE(offers(QStringLiteral("demo-nsr-5")), (QStringList{"Confirm booking", "Decline"}));
        QCOMPARE(offers(QStringLiteral("demo-nsr-4")), (QStringList{"Revise quotation", "Decline"}));
        // No buttons at all, as for the finished requests in requestActions().
        QCOMPARE(offers(QStringLiteral("demo-nsr-7")), QStringList());
        // The participation card: not joined, the network off, and no buttons for reception.
        QWidget *card = nullptr;
        QTRY_VERIFY((card = shown<QWidget>(&screen, QStringLiteral("participationCard"))));
        QVERIFY(showsText(card, QStringLiteral("Not joined")));
        QVERIFY(showsText(card, QStringLiteral("The Zezazocare Network is not enabled for this hospital.")));
        QVERIFY(card->findChildren<QPushButton *>().isEmpty());
        shoot(&screen, "network-bookings");

        pressCardButton(cards, QStringLiteral("demo-nbk-1"), QStringLiteral("Open visit"));
        // "Open visit" only calls the callback given to the screen; changing the page is left to
        // whoever created it.
        QTRY_COMPARE(opened, 1);
        pressCardButton(cards, QStringLiteral("demo-nbk-1"), QStringLiteral("History"));
        // The history arrives with its own read and is added to the card's lines, hence the wait.
        // The time is shown in the local zone.
        QTRY_VERIFY(lines(QStringLiteral("demo-nbk-1")).contains(QStringLiteral("• Feb 28, 2026, 12:00 PM · accepted → ACCEPTED")));
        QTRY_VERIFY(countedAsShown(cards)); // the unfolded history's card grows with it
        QVERIFY(cardButtonEnabled(cards, QStringLiteral("demo-nbk-1"), QStringLiteral("Hide history")));
        pressCardButton(cards, QStringLiteral("demo-nbk-1"), QStringLiteral("Hide history"));
        QTRY_VERIFY(!lines(QStringLiteral("demo-nbk-1")).contains(QStringLiteral("accepted →")));
        QTRY_VERIFY(countedAsShown(cards));
        pressCardButton(cards, QStringLiteral("demo-nbk-1"), QStringLiteral("History"));
        // Unfolding the history again reads it again, so the user gets its current state and not a
        // kept copy.
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/demo-nbk-1")).size(), 2);

        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("documentationGaps")));
        // The documentation gaps are read only after the button is pressed, so the list needs its
        // own wait.
        QTRY_COMPARE(screen.gapCards()->recordsModel()->rowCount(), 1);
        QCOMPARE(screen.gapCards()->spec().title(screen.gapCards()->recordsModel()->record(0)), QStringLiteral("NW-BK-20431"));
        // The state is shown in plain lower-case words instead of its code.
        QCOMPARE(screen.gapCards()->spec().pills(screen.gapCards()->recordsModel()->record(0)).value(0).text,
                 QStringLiteral("doctor consultation in progress"));

        pressCardButton(cards, QStringLiteral("demo-nbk-4"), QStringLiteral("Match or register patient"));
        QDialog *dialog = waitForDialog(QStringLiteral("Match or register patient"));
        QVERIFY(dialog);
        // The candidate's code and date of birth share one line, which helps to tell patients with
        // similar names apart.
        QTRY_VERIFY(showsText(dialog, QStringLiteral("MAIN-000002 · 1961-02-15")));
        QVERIFY(showsText(dialog, QStringLiteral("Amina Atim")));
        shoot(dialog, "network-bookings-match");
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Close")), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        // There is no Page destructor here, so this pause gives the last events time to run before
        // the locals go.
        QTest::qWait(100);
    }

    // ---- the patient match -------------------------------------------------------------------

    void matchBodiesAreExact()
    {
        Page page;
        page.open();
        // The second candidate has no date of birth, so its line is looked up by the code alone,
        // while the first is expected as code and date.
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/b2/candidates"), 200,
                           parse(R"({"candidates":[{"patientId":"p-1","name":"John Mugisha","patientCode":"P-001","dateOfBirth":"1988-01-01"},
                                                   {"patientId":"p-2","name":"Jon Mugisha","patientCode":"P-002"}]})"));
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network-bookings/b2/associate-patient"), 200, parse("{}"));
        pressCardButton(page.cards(), QStringLiteral("b2"), QStringLiteral("Match or register patient"));
        QDialog *dialog = waitForDialog(QStringLiteral("Match or register patient"));
        QVERIFY(dialog);
        // The pick buttons are named after the patientId, which lets the test choose the second
        // candidate and prove that the id sent is not simply the first one.
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("pick-p-2")));
        QVERIFY(showsText(dialog, QStringLiteral("P-002")));
        QVERIFY(showsText(dialog, QStringLiteral("P-001 · 1988-01-01")));
        clickAsUser(dialog->findChild<QPushButton *>(QStringLiteral("pick-p-2")));
        QTRY_COMPARE(page.posts(QStringLiteral("/api/network-bookings/b2/associate-patient")).size(), 1);
        // Picking sends only the chosen id. Registering a new patient sends only
        // createProvisional, so the two requests cannot be confused.
        QCOMPARE(page.posts(QStringLiteral("/api/network-bookings/b2/associate-patient")).at(0).jsonText(), QStringLiteral(R"({"patientId":"p-2"})"));
        // The next press needs the page to be free again, since a second action during the first
        // one is refused.
        QTRY_VERIFY(!page.screen->isBusy());

        // The bookings reply still shows b2 without a patient after the reload, so the same button
        // is offered a second time.
        pressCardButton(page.cards(), QStringLiteral("b2"), QStringLiteral("Match or register patient"));
        dialog = waitForDialog(QStringLiteral("Match or register patient"));
        QVERIFY(dialog);
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Register as new provisional patient")), Qt::LeftButton);
        QTRY_COMPARE(page.posts(QStringLiteral("/api/network-bookings/b2/associate-patient")).size(), 2);
        QCOMPARE(page.posts(QStringLiteral("/api/network-bookings/b2/associate-patient")).at(1).jsonText(),
                 QStringLiteral(R"({"createProvisional":true})"));
        // Two reads for two openings: the candidates are looked up afresh each time the dialog
        // opens.
        QCOMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/b2/candidates")).size(), 2);
    }

    // A failed search says so (an empty list would invite a second record) and registering stays.
    void failedCandidateSearch()
    {
        Page page;
        page.open();
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/b2/candidates"), 500,
                           parse(R"({"message":"Patient search is unavailable"})"));
        pressCardButton(page.cards(), QStringLiteral("b2"), QStringLiteral("Match or register patient"));
        QDialog *dialog = waitForDialog(QStringLiteral("Match or register patient"));
        QVERIFY(dialog);
        // The text joins the page's own words with the backend's message, so the user knows that
        // the search failed and why.
        QTRY_VERIFY(showsText(dialog, QStringLiteral("Could not look for matches: Patient search is unavailable")));
        QVERIFY(!showsText(dialog, QStringLiteral("No existing record at this hospital looks like a match.")));
        QVERIFY(dialogButton(dialog, QStringLiteral("Register as new provisional patient"))->isEnabled());
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Close")), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        // Nothing is linked or registered when the dialog is closed, even after a failed search.
        QVERIFY(page.posts(QStringLiteral("/api/network-bookings/b2/associate-patient")).isEmpty());
    }

    // ---- service requests --------------------------------------------------------------------

    void quotationBody()
    {
        // Follows one quotation from the filled-in price through three charge rows to the body
        // that is sent.
        Page page;
        page.open();
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/service-requests/r1/quotation"), 200, parse("{}"));
        pressCardButton(page.screen->requestCards(), QStringLiteral("r1"), QStringLiteral("Send quotation"));
        QDialog *dialog = waitForDialog(QStringLiteral("Quotation for Ambulance transfer"));
        QVERIFY(dialog);
        // The price starts with the request's estimate of 150000.5, so the user corrects a
        // proposal instead of typing from nothing.
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("quotedPrice"))->text(), QStringLiteral("150000.5"));
        // Three rows are added, and each is awaited before the next press because its fields carry
        // the row number in their names. The third stays empty on purpose.
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("addCharge")));
        QTRY_VERIFY(shown<TextField>(dialog, QStringLiteral("chargeAmount0")));
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("addCharge")));
        QTRY_VERIFY(shown<TextField>(dialog, QStringLiteral("chargeAmount1")));
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("addCharge")));
        QTRY_VERIFY(shown<TextField>(dialog, QStringLiteral("chargeAmount2")));
        typeAsUser(shown<TextField>(dialog, QStringLiteral("chargeLabel0"))->lineEdit(), QStringLiteral("Night fee"));
        typeAsUser(shown<TextField>(dialog, QStringLiteral("chargeAmount0"))->lineEdit(), QStringLiteral("1500.50"));
        typeAsUser(shown<TextField>(dialog, QStringLiteral("chargeLabel1"))->lineEdit(), QStringLiteral("Oxygen"));
        // A mistyped amount holds the send back rather than going out as a zero charge.
        typeAsUser(shown<TextField>(dialog, QStringLiteral("chargeAmount1"))->lineEdit(), QStringLiteral("2,000"));
        QTRY_VERIFY(!dialogButton(dialog, QStringLiteral("Send quotation"))->isEnabled());
        // Clearing the field allows the send again: an empty amount is accepted and counts as 0,
        // while "2,000" is not taken for a number.
        replaceAsUser(shown<TextField>(dialog, QStringLiteral("chargeAmount1"))->lineEdit(), QString());
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Send quotation"))->isEnabled());
        // 365 days are more than allowed, so the expiry date must come out at 90 days.
        replaceAsUser(shown<TextField>(dialog, QStringLiteral("validDays"))->lineEdit(), QStringLiteral("365"));
        shoot(dialog, "network-bookings-quotation");
        // Taken just before the click. Together with the time read after it, this frames the
        // moment from which the dialog counts the 90 days.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Send quotation")), Qt::LeftButton);
        QTRY_COMPARE(page.posts(QStringLiteral("/api/service-requests/r1/quotation")).size(), 1);
        const json::object body = page.posts(QStringLiteral("/api/service-requests/r1/quotation")).at(0).jsonBody->as_object();
        QCOMPARE(QString::fromUtf8(jsonio::serialize(body.at("baseAmount"))), QStringLiteral("150000.5"));
        // "1500.50" goes out as the number 1500.5, the labelled row without an amount goes out as
        // 0, and the untouched third row is left out.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(body.at("additionalCharges"))),
                 QStringLiteral(R"([{"label":"Night fee","amount":1500.5},{"label":"Oxygen","amount":0}])"));
        // Empty notes are sent as an empty text; the key is not dropped.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(body.at("notes"))), QStringLiteral("\"\""));
        const QDateTime expires = QDateTime::fromString(QString::fromStdString(std::string(body.at("expiresAt").as_string())), Qt::ISODateWithMs);
        // The expiry must lie 90 days after a moment between the two readings. The extra second at
        // the lower end leaves room for a time sent in whole seconds.
        QVERIFY(expires >= before.addDays(90).addSecs(-1) && expires <= QDateTime::currentDateTimeUtc().addDays(90));
        QTRY_COMPARE(toastOf(page.screen->window()), QStringLiteral("Quotation sent"));
    }

    // The button must follow the price as it is edited. Zero is refused just like a missing or
    // unreadable amount, so a quotation always needs a price above nothing.
    void sendNeedsAPositivePrice_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("negative") << "-5" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("positive") << "12.5" << true;
    }
    void sendNeedsAPositivePrice()
    {
        QFETCH(QString, price);
        QFETCH(bool, enabled);
        Page page;
        page.open();
        // r3 already has quotations and therefore opens the same dialog through "Revise
        // quotation".
        pressCardButton(page.screen->requestCards(), QStringLiteral("r3"), QStringLiteral("Revise quotation"));
        QDialog *dialog = waitForDialog(QStringLiteral("Quotation for Physio at home"));
        QVERIFY(dialog);
        // Replaces the whole text, so an amount already in the field cannot mix with the tested
        // one.
        replaceAsUser(shown<TextField>(dialog, QStringLiteral("quotedPrice"))->lineEdit(), price);
        QTRY_COMPARE(dialogButton(dialog, QStringLiteral("Send quotation"))->isEnabled(), enabled);
        // Leaves without sending, which also ends the dialog before the page is destroyed.
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
    }

    // The reason counts from three characters once trimmed; the trimmed reason is sent.
    void declineNeedsThreeCharacters()
    {
        Page page;
        page.open();
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/service-requests/r4/decline"), 200, parse("{}"));
        pressCardButton(page.screen->requestCards(), QStringLiteral("r4"), QStringLiteral("Decline"));
        QDialog *dialog = waitForDialog(QStringLiteral("Decline this request"));
        QVERIFY(dialog);
        QPlainTextEdit *reason = shown<QPlainTextEdit>(dialog, QString());
        QVERIFY(reason);
        // Six characters are typed, but only two remain after trimming, so the button has to stay
        // off.
        typeAsUser(reason, QStringLiteral("  ab  "));
        QVERIFY(!dialogButton(dialog, QStringLiteral("Decline"))->isEnabled());
        // Goes on typing where the cursor stands, which makes the text "  ab  c". Trimmed, that is
        // "ab  c" with five characters, enough for the button.
        typeAsUser(QApplication::focusWidget(), QStringLiteral("c"));
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Decline"))->isEnabled());
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Decline")), Qt::LeftButton);
        QTRY_COMPARE(page.posts(QStringLiteral("/api/service-requests/r4/decline")).size(), 1);
        // Only the outer spaces are removed; the two inside the reason are sent as typed.
        QCOMPARE(page.posts(QStringLiteral("/api/service-requests/r4/decline")).at(0).jsonText(), QStringLiteral(R"({"reason":"ab  c"})"));
    }
};

// Creates the application and runs the slots in the order they are declared. The class with
// Q_OBJECT lives in a .cpp file, so the moc file has to be included after it, or its meta-object
// code would be missing at link time.
QTEST_MAIN(TestNetworkBookings)
#include "tst_network_bookings.moc"
