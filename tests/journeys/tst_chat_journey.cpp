// Staff chat, a call and telemedicine against the real program and stand-in with the demo data,
// each write read back where another role sees it: the nurse posts in the site channel and the
// doctor's open panel shows it at its next refresh with one alert; the doctor calls her from the
// directory, her watcher rings, she answers, both read "Connected", he hangs up, both read "Call
// ended" and both histories list the call; the organisation's administrator starts an unpaid
// appointment by the override and the doctor's telemedicine page shows its session with
// "Join Call". Media is the fake stack (both sides in this process), the alert a counter.
// With VELTORA_SCREENSHOT_DIR set to a folder, the screens are written there as pictures.
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "journeys/journey_steps.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/chat/incoming_call_watcher.h"
#include "screens/chat/staff_calls.h"
#include "screens/chat/staff_comms.h"
#include "screens/chat/telemed_screen.h"
#include "shell/home_context.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/fake_alert_sound.h"
#include "support/fake_media.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace journey;

namespace {

const int kRefresh = StaffCommsPanel::kRefreshMs + 4000; // one refresh on a loaded sanitizer build
const int kSignal = CallPanel::kPollMs + 4000;

bool holdsText(const Records &records, const char *key, const QString &text)
{
    for (const json::object &r : records)
        if (J(r)[key].str() == text)
            return true;
    return false;
}

const json::object *withId(const Records &records, const QString &id)
{
    for (const json::object &r : records)
        if (J(r)["id"].str() == id)
            return &r;
    return nullptr;
}

int rowOf(CardList *list, const std::function<bool(const json::object &)> &which)
{
    const Records &records = list->recordsModel()->records();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (which(records[i]))
            return int(i);
    return -1;
}

// Presses the card's first button (the directory's "Call") where a person would.
bool pressCardButton(CardList *list, const std::function<bool(const json::object &)> &which)
{
    const Records &records = list->recordsModel()->records();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (which(records[i])) {
            const QModelIndex index = list->model()->index(int(i), 0);
            list->scrollTo(index);
            const QList<QRect> rects = list->buttonRects(index);
            if (rects.isEmpty())
                return false;
            user_input_detail::pressAndRelease(list->viewport(), rects.first().center());
            user_input_detail::settleBetweenKeys();
            return true;
        }
    return false;
}

// The call dialog open over `window`, or nullptr.
QDialog *callDialogOver(QWidget *window)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->windowTitle() == QStringLiteral("Call") && d->parentWidget() == window)
            return d;
    return nullptr;
}

CallPanel *panelIn(QDialog *dialog) { return dialog ? dialog->findChild<CallPanel *>() : nullptr; }

} // namespace

class ChatJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void chatCallAndTelemedicine()
    {
        FailureLog failures;
        DemoSession session;
        QVERIFY2(session.start(QSize(1280, 800)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("doctor@demo.veltora.test"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));
        DesktopApi *doctorApi = session.state()->api();
        std::unique_ptr<DesktopApi> nurseApi = session.client(QStringLiteral("nurse@demo.veltora.test"));
        QVERIFY2(nurseApi, qPrintable(session.failure()));
        // Installed once the program has set up its own services, so the calls use these.
        FakeRealtimeMedia *media = FakeRealtimeMedia::install();
        media->setUpPeer = [](FakePeerConnection &peer) {
            peer.gatherOnLocalDescription = {{QStringLiteral("candidate:1 1 udp 9 127.0.0.1 5001 typ host"), QStringLiteral("0"), 0}};
        };
        CountingAlertSound *sound = CountingAlertSound::install();

        // Both panels open on the site channel, each in a window of its own.
        auto doctor = window<StaffCommsPanel>(QSize(460, 620), doctorApi, [] {});
        auto nurse = window<StaffCommsPanel>(QSize(460, 620), nurseApi.get(), [] {});
        QTRY_VERIFY_WITH_TIMEOUT(!doctor->conversation().empty() && !doctor->isLoading(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!nurse->conversation().empty() && !nurse->isLoading(), kWait);
        QCOMPARE(sound->plays, 0); // a first load is not news

        // The nurse posts; the doctor's panel shows it at its next refresh, with one alert.
        const QString posted = QStringLiteral("Ward round moved to 10:30, please");
        typeIn(shown<QLineEdit>(nurse.get(), QStringLiteral("chatInput")), posted);
        press(shown<QPushButton>(nurse.get(), QStringLiteral("chatSend")));
        QTRY_VERIFY_WITH_TIMEOUT(holdsText(nurse->conversation(), "content", posted), kWait);
        QCOMPARE(shown<QLineEdit>(nurse.get(), QStringLiteral("chatInput"))->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(holdsText(doctor->conversation(), "content", posted), kRefresh);
        const json::object mine = doctor->conversation().back();
        QCOMPARE(J(mine)["content"].str(), posted);
        QCOMPARE(J(mine)["from_user_name"].str(), QStringLiteral("Demo Nurse"));
        QCOMPARE(sound->plays, 1);
        picture(doctor.get(), QStringLiteral("chat-site-channel.png"));
        QTest::qWait(StaffCommsPanel::kRefreshMs + 500); // a refresh with nothing new: no second alert
        QCOMPARE(sound->plays, 1);

        // The doctor's departments and one department's channel, as the seed left them.
        press(shown<QPushButton>(doctor.get(), QStringLiteral("chatTabDepartments")));
        auto *departments = shown<CardList>(doctor.get(), QStringLiteral("chatDepartments"));
        QVERIFY(departments);
        QTRY_VERIFY_WITH_TIMEOUT(!departments->recordsModel()->records().empty(), kWait);
        picture(doctor.get(), QStringLiteral("chat-departments.png"));
        const int opd = rowOf(departments, [](const json::object &d) { return J(d)["name"].str() == QStringLiteral("General OPD"); });
        QVERIFY(opd >= 0);
        doctor->selectDepartment(departments->recordsModel()->records().at(std::size_t(opd)));
        QTRY_VERIFY_WITH_TIMEOUT(!doctor->isLoading() && !doctor->conversation().empty(), kWait);
        picture(doctor.get(), QStringLiteral("chat-department-channel.png"));
        QCOMPARE(sound->plays, 1);

        // The nurse's watcher, as her home screen would build it.
        QWidget nurseHome;
        nurseHome.resize(900, 700);
        nurseHome.show();
        DesktopApi *nurseRaw = nurseApi.get();
        auto *watcher = new IncomingCallWatcher([nurseRaw] { HomeContext c; c.api = nurseRaw; return c; }, nurseRaw, &nurseHome);
        watcher->start();

        // The doctor calls her from the directory.
        press(shown<QPushButton>(doctor.get(), QStringLiteral("chatTabCalls")));
        press(shown<QPushButton>(doctor.get(), QStringLiteral("chatDirectory")));
        auto *directory = shown<CardList>(doctor.get(), QStringLiteral("chatDirectoryList"));
        QVERIFY(directory);
        const auto isNurse = [](const json::object &s) { return J(s)["full_name"].str() == QStringLiteral("Demo Nurse"); };
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(directory, isNurse) >= 0, kWait);
        picture(doctor.get(), QStringLiteral("chat-directory.png"));
        QVERIFY(pressCardButton(directory, isNurse)); // once: a retried press would dial twice
        QDialog *doctorCall = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((doctorCall = callDialogOver(doctor.get())), kWait);
        QPointer<CallPanel> caller = panelIn(doctorCall);
        QVERIFY(caller);
        QTRY_COMPARE_WITH_TIMEOUT(caller->statusText(), QStringLiteral("Ringing…"), kWait);
        QVERIFY(caller->callId());
        const QString callId = *caller->callId();
        QTRY_COMPARE_WITH_TIMEOUT(watcher->lastSeenId().value_or(QString()), callId, kWait);

        // Her watcher rings; she answers.
        QDialog *ringing = dialog(QStringLiteral("Incoming call"));
        QVERIFY(ringing);
        QCOMPARE(shownTextIn(ringing, QStringLiteral("incomingCallText")), QStringLiteral("Demo Doctor is calling you"));
        picture(ringing, QStringLiteral("chat-incoming-call.png"));
        const int before = sound->plays;
        QTRY_VERIFY_WITH_TIMEOUT(sound->plays > before, IncomingCallWatcher::kRingMs + 2000); // it rings
        press(buttonWithText(ringing, QStringLiteral("Answer")));
        QDialog *nurseCall = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((nurseCall = callDialogOver(&nurseHome)), kWait);
        QPointer<CallPanel> callee = panelIn(nurseCall);
        QVERIFY(callee);
        QCOMPARE(callee->otherName(), QStringLiteral("Demo Doctor"));
        QTRY_COMPARE_WITH_TIMEOUT(callee->statusText(), QStringLiteral("Connected"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(caller->statusText(), QStringLiteral("Connected"), kWait);
        QCOMPARE(shownTextIn(doctorCall, QStringLiteral("callStatus")), QStringLiteral("Connected"));
        QCOMPARE(shownTextIn(nurseCall, QStringLiteral("callStatus")), QStringLiteral("Connected"));
        const int ringsAtAnswer = sound->plays;
        QTest::qWait(IncomingCallWatcher::kRingMs + 300);
        QCOMPARE(sound->plays, ringsAtAnswer); // the ringing stopped with the dialog
        picture(doctorCall, QStringLiteral("chat-call-connected.png"));

        // He hangs up: both read "Call ended". In one process the nurse's dialog, opened last, is
        // the modal on top, though it blocks only her window; a person at the doctor's computer
        // presses his own button, so the press goes straight to it.
        QPushButton *hangUp = shown<QPushButton>(doctorCall, QStringLiteral("callHangUp"));
        QVERIFY(hangUp && hangUp->isEnabled());
        user_input_detail::pressAndRelease(hangUp, hangUp->rect().center());
        QCOMPARE(caller->statusText(), QStringLiteral("Call ended"));
        QTRY_COMPARE_WITH_TIMEOUT(callee ? callee->statusText() : QStringLiteral("closed"), QStringLiteral("Call ended"), kSignal);
        QTRY_VERIFY_WITH_TIMEOUT(!callDialogOver(doctor.get()), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!callDialogOver(&nurseHome), kWait);

        // Both histories list the call, ended.
        press(shown<QPushButton>(doctor.get(), QStringLiteral("chatHistory")));
        QTRY_VERIFY_WITH_TIMEOUT(withId(doctor->history(), callId), kWait);
        QCOMPARE(J(*withId(doctor->history(), callId))["status"].str(), QStringLiteral("ended"));
        QCOMPARE(J(*withId(doctor->history(), callId))["callee_name"].str(), QStringLiteral("Demo Nurse"));
        picture(doctor.get(), QStringLiteral("chat-call-history.png"));
        press(shown<QPushButton>(nurse.get(), QStringLiteral("chatTabCalls")));
        press(shown<QPushButton>(nurse.get(), QStringLiteral("chatHistory")));
        QTRY_VERIFY_WITH_TIMEOUT(withId(nurse->history(), callId), kWait);
        QCOMPARE(J(*withId(nurse->history(), callId))["status"].str(), QStringLiteral("ended"));
        QCOMPARE(J(*withId(nurse->history(), callId))["caller_name"].str(), QStringLiteral("Demo Doctor"));
        delete watcher;

        // The administrator starts an unpaid appointment by the override.
        std::unique_ptr<DesktopApi> adminApi = session.client(QStringLiteral("org.admin@demo.veltora.test"));
        QVERIFY2(adminApi, qPrintable(session.failure()));
        QString appointmentId;
        {
            auto admin = window<TelemedScreen>(QSize(1280, 800), adminApi.get(), QStringLiteral("ORG_ADMIN"));
            RecordsTable *table = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((table = shown<RecordsTable>(admin.get(), QStringLiteral("telemedTable"))), kWait);
            int row = -1;
            QTRY_VERIFY_WITH_TIMEOUT((row = rowOf(table, [](const json::object &a) { return J(a)["paymentStatus"].str() == QStringLiteral("REQUIRED"); })) >= 0, kWait);
            appointmentId = J(admin->appointments().at(size_t(row)))["id"].str();
            clickCell(table, row, 0);
            QPushButton *gated = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((gated = buttonWithText(admin.get(), QStringLiteral("Create Session (Payment Required)"))), kWait);
            QVERIFY(!gated->isEnabled());
            picture(admin.get(), QStringLiteral("telemed-payment-required.png"));
            press(buttonWithText(admin.get(), QStringLiteral("Admin Override — Start Without Payment")));
            QTRY_VERIFY_WITH_TIMEOUT(admin->session().has_value(), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(buttonWithText(admin.get(), QStringLiteral("Join Call")), kWait);
        }

        // The doctor's telemedicine page shows that session with "Join Call".
        auto *telemed = session.open<TelemedScreen>(QStringLiteral("telemedicine"));
        QVERIFY(telemed);
        RecordsTable *table = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((table = shown<RecordsTable>(telemed, QStringLiteral("telemedTable"))), kWait);
        int row = -1;
        QTRY_VERIFY_WITH_TIMEOUT((row = rowOf(table, [&](const json::object &a) { return J(a)["id"].str() == appointmentId; })) >= 0, kWait);
        picture(telemed, QStringLiteral("telemed-list.png"));
        clickCell(table, row, 0);
        QTRY_VERIFY_WITH_TIMEOUT(telemed->session().has_value(), kWait);
        const json::object started = *telemed->session();
        QCOMPARE(J(started)["appointmentId"].str(), appointmentId);
        QTRY_VERIFY_WITH_TIMEOUT(buttonWithText(telemed, QStringLiteral("Join Call")), kWait);
        QVERIFY(buttonWithText(telemed, QStringLiteral("Join Call"))->isEnabled());
        picture(telemed, QStringLiteral("telemed-session.png"));

        doctor.reset();
        nurse.reset();
        QVERIFY2(session.stop(), qPrintable(session.failure()));
    }
};

QTEST_MAIN(ChatJourney)
#include "tst_chat_journey.moc"
