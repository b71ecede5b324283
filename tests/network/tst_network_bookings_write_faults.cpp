// The network bookings page's writes against the faults a write meets: accepting a booking from its
// card (read back by the booking's status when the answer is lost) and sending a quotation from its
// dialog (kept open as typed when the write is not known done; a second press after a lost answer
// repeats the request key, after a refusal it is a new request).
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "screens/network/network_bookings_screen.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/write_faults.h"

#include <QtTest>

namespace {

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// The id b1 is repeated in the accept address and in the card press below, so the three must
// change together.
const char *kBookings = R"({"bookings":[{"id":"b1","reference":"NW-BK-1","status":"REQUESTED","bookingStatus":"REQUESTED",
  "scheduledFor":"2030-03-06T06:00:00Z","requester":{"firstName":"Sarah","lastName":"Nakato"}}]})";
// The service name ends up in the dialog title the test waits for. The estimate of 150000 differs
// from the 175000 typed later, so finding 175000 in the field shows that the typed text was kept.
const char *kRequests = R"({"requests":[{"id":"r1","status":"PENDING_HOSPITAL_REVIEW","service":"Ambulance transfer",
  "pricingLabel":"On request","reference":"SR-1","estimate":{"amount":150000,"currency":"UGX"}}]})";

struct Page : WriteFaultFixture<NetworkBookingsScreen>
{
    // Scripts the three replies before the base open() shows the screen, so that its first load
    // finds them. The base call is qualified because this open() hides the one it inherits.
    void open()
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network-bookings"), 200, parse(kBookings));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/participation"), 200, parse(R"({"status":"ACCEPTED"})"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/service-requests"), 200, parse(kRequests));
        WriteFaultFixture::open(1280, QStringLiteral("RECEPTION"), [] {});
        // A drawn card does not prove that loading has ended, so both are waited for before a test
        // presses anything.
        QTRY_COMPARE(screen->bookingCards()->recordsModel()->rowCount(), 1);
        QTRY_VERIFY(!screen->isLoading());
    }
    ~Page()
    {
        // Lets work still under way finish while the fixture's members exist, since this body runs
        // before the base is destroyed. The screen is null if opening never built it, and a
        // timeout after 8 seconds is ignored so that teardown goes on.
        if (screen)
            static_cast<void>(QTest::qWaitFor([this] { return !screen->isLoading() && !screen->isBusy(); }, 8000));
        QTest::qWait(150);
    }
};

} // namespace

// Both tests take the same path: script the fault, press, check what was sent, wait until the
// screen is idle, then branch on whether the write counts as done. The fault has to be scripted
// before the press that meets it.
class TestNetworkBookingsWriteFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void acceptFromTheCard_data() { addWriteFaultRowsWithSavedTimeout(); }
    void acceptFromTheCard()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Page page;
        page.open();
        const QString path = QStringLiteral("/api/network-bookings/b1/accept");
        scriptWriteFault(page.backend, QStringLiteral("POST"), path, fault, json::object());
        // This is the state found when the booking is read back: ACCEPTED stands for a write that
        // was saved although its answer was lost, REQUESTED for one that was not.
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network-bookings/b1"), 200,
                           json::object{{"id", "b1"}, {"bookingStatus", savedOnReload ? "ACCEPTED" : "REQUESTED"}});
        pressCardButton(page.screen->bookingCards(), QStringLiteral("b1"), QStringLiteral("Accept booking"));
        checkSentOnce(page.backend, QStringLiteral("POST"), path, fault);
        QTRY_VERIFY_WITH_TIMEOUT(!page.screen->isBusy(), 10000);
        if (doneAtFirst(fault, savedOnReload)) {
            QTRY_COMPARE(toastOf(page.screen->window()), QStringLiteral("Booking accepted"));
            QVERIFY(page.screen->errorText().isEmpty());
            return;
        }
        WriteCheck check;
        check.what = QStringLiteral("the acceptance");
        // An uncertain fault must give the shared wording for an unknown outcome, built around
        // "the acceptance"; another failure gives the plain server error text.
        const QString told = uncertain(fault) ? uncertainOutcomeText(check, false, true) : QString::fromLatin1(kServerErrorMessage);
        QTRY_COMPARE(page.screen->errorText(), told);
        QVERIFY(toastOf(page.screen->window()).isEmpty());
    }

    void quotationFromItsDialog_data() { addWriteFaultRows(); }
    void quotationFromItsDialog()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Page page;
        page.open();
        const QString path = QStringLiteral("/api/service-requests/r1/quotation");
        scriptWriteFault(page.backend, QStringLiteral("POST"), path, fault, json::object());
        pressCardButton(page.screen->requestCards(), QStringLiteral("r1"), QStringLiteral("Send quotation"));
        const QString title = QStringLiteral("Quotation for Ambulance transfer");
        QDialog *dialog = waitForDialog(title);
        QVERIFY(dialog);
        replaceAsUser(shown<TextField>(dialog, QStringLiteral("quotedPrice"))->lineEdit(), QStringLiteral("175000"));
        // A click on a disabled button does nothing in Qt, so the test waits for the typed price
        // to enable it.
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Send quotation"))->isEnabled());
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Send quotation")), Qt::LeftButton);
        checkSentOnce(page.backend, QStringLiteral("POST"), path, fault);
        QTRY_VERIFY_WITH_TIMEOUT(!page.screen->isBusy(), 10000);
        // Nothing reads a quotation back on its own: a lost answer cannot be told done.
        const bool done = fault == WriteFault::DropThenAnswer;
        Q_UNUSED(savedOnReload);
        checkDialogAfterFirstPress(done, dialog, title);
        if (done) {
            QTRY_COMPARE(toastOf(page.screen->window()), QStringLiteral("Quotation sent"));
            return;
        }
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("quotedPrice"))->text(), QStringLiteral("175000"));
        QVERIFY(!page.screen->errorText().isEmpty());
        // The key is read before the second press, because constLast() would afterwards return the
        // second request.
        const QString firstKey = page.backend.requestsTo(QStringLiteral("POST"), path).constLast().header(QStringLiteral("Idempotency-Key"));
        // From here the address answers 200, so the second press succeeds whichever fault the row
        // began with.
        page.backend.reply(QStringLiteral("POST"), path, 200, json::object());
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Send quotation"))->isEnabled());
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Send quotation")), Qt::LeftButton);
        QTRY_COMPARE(toastOf(page.screen->window()), QStringLiteral("Quotation sent"));
        const QString secondKey = page.backend.requestsTo(QStringLiteral("POST"), path).constLast().header(QStringLiteral("Idempotency-Key"));
        // The keys must match exactly when the outcome was uncertain. After a lost answer both
        // sides are true, and the repeated key lets a server recognise a quotation it already
        // holds; after a refusal both are false, as the new press carries a new key.
        QCOMPARE(secondKey == firstKey, uncertain(fault));
    }
};

QTEST_MAIN(TestNetworkBookingsWriteFaults)
#include "tst_network_bookings_write_faults.moc"
