// An online booking turned into a visit against the real program and the seeded stand-in, each
// write read back where the next role sees it: the receptionist accepts Grace Okello's requested
// booking on "Veltora Network Bookings", matches her to her record on the register, confirms her
// arrival and follows "Open visit" to "Today's Queue", which lists the new visit; the doctor opens
// that visit from his own queue and finds its network documentation panel.
// With VELTORA_SCREENSHOT_DIR set to a folder, the page is written there as a picture.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "journeys/journey_steps.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "screens/network/network_bookings_screen.h"
#include "screens/visits/visit_documentation_status.h"
#include "screens/visits/visit_workspace.h"
#include "screens/visits/visits_screen.h"
#include "shell/home_screen.h"
#include "support/card_presses.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

using journey::kWait;

namespace {

const QString kBooking = QStringLiteral("demo-nbk-5"); // NW-BK-20435, requested, its patient on the register

QString statusOf(CardList *cards, const QString &id)
{
    for (const json::object &b : cards->recordsModel()->records())
        if (J(b)["id"].str() == id)
            return J(b)["bookingStatus"].str();
    return {};
}

QString visitOf(CardList *cards, const QString &id)
{
    for (const json::object &b : cards->recordsModel()->records())
        if (J(b)["id"].str() == id)
            return J(b)["visitId"].str();
    return {};
}

} // namespace

class NetworkBookingsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void bookingToVisit()
    {
        FailureLog failures;
        DemoSession session;
        QVERIFY2(session.start(QSize(1280, 800)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("reception@demo.veltora.test")), qPrintable(session.failure()));
        auto doctorApi = session.client(QStringLiteral("doctor@demo.veltora.test"));
        QVERIFY2(doctorApi, qPrintable(session.failure()));
        auto *page = session.open<NetworkBookingsScreen>(QStringLiteral("network-bookings"));
        QVERIFY(page);
        CardList *cards = page->bookingCards();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(cards, kBooking), QStringLiteral("REQUESTED"), kWait);
        if (!qEnvironmentVariableIsEmpty("VELTORA_SCREENSHOT_DIR"))
            shoot(page, "journey-network-bookings");

        pressCardButton(cards, kBooking, QStringLiteral("Accept booking"));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Booking accepted"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(cards, kBooking), QStringLiteral("ACCEPTED"), kWait);

        // The backend proposes her record on the register; reception confirms it is her.
        pressCardButton(cards, kBooking, QStringLiteral("Match or register patient"));
        QDialog *match = journey::dialog(QStringLiteral("Match or register patient"));
        QVERIFY(match);
        QPushButton *pick = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pick = buttonWithText(match, QStringLiteral("This is the patient"))), kWait);
        QVERIFY(showsText(match, QStringLiteral("Grace Okello")));
        clickAsUser(pick);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Patient record matched"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(cardButtonEnabled(cards, kBooking, QStringLiteral("Confirm arrival and check in")), kWait);

        pressCardButton(cards, kBooking, QStringLiteral("Confirm arrival and check in"));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Patient checked in"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!visitOf(cards, kBooking).isEmpty(), kWait);
        const QString visitId = visitOf(cards, kBooking);
        QCOMPARE(statusOf(cards, kBooking), QStringLiteral("CHECKED_IN"));

        // "Open visit" leads to the visit queue, which lists the new visit.
        pressCardButton(cards, kBooking, QStringLiteral("Open visit"));
        VisitsScreen *queue = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((queue = qobject_cast<VisitsScreen *>(session.home()->currentPage())), kWait);
        QCOMPARE(session.home()->currentItem(), 1);
        const auto listed = [&] {
            for (const json::object &v : queue->visits())
                if (J(v)["id"].str() == visitId)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), kWait);

        // The doctor opens it from his queue: a network visit, with its documentation panel.
        auto doctorQueue = journey::window<VisitsScreen>(QSize(1360, 900), doctorApi.get(), QStringLiteral("DOCTOR"));
        VisitWorkspace *ws = journey::openFromQueue(doctorQueue.get(), visitId);
        QVERIFY(ws);
        QTRY_VERIFY_WITH_TIMEOUT(ws->findChild<VisitDocumentationStatus *>() && ws->findChild<VisitDocumentationStatus *>()->isVisible(), kWait);
        // Its obligations read: nothing of the workspace is left on its way when the journey ends.
        QTRY_VERIFY_WITH_TIMEOUT(shown(ws->findChild<VisitDocumentationStatus *>(), QStringLiteral("obligation0")), kWait);
        QTest::qWait(1500);
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(NetworkBookingsJourney)
#include "tst_network_bookings_journey.moc"
