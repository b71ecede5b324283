// Staff, roles and shifts against the real program and the seeded stand-in: the organisation's
// administrator grants Nurse "Billing" (editing brings viewing) and the "SLA Alerts" tile on Roles &
// Permissions; the demo nurse's client is then served the grant, so the navigation table offers her
// "Billing" and her dashboard the tile; she opens My Shift, reads the handover banner, clocks in,
// takes a break and leaves a handover note; the administrator's live board, refreshing while it is
// shown, then has her online with the clock-in time her page showed.
#include "core/api/desktop_api.h"
#include "core/grants.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "screens/staff/my_shift_screen.h"
#include "screens/staff/role_permissions_screen.h"
#include "screens/staff/shifts_admin_screen.h"
#include "screens/staff/shifts_intelligence_screen.h"
#include "screens/staff/staff_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "journeys/journey_steps.h"

#include <QPlainTextEdit>
#include <QTimer>

using namespace journey;

namespace {

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

// What the role's own client is granted now, as the sidebar and the dashboard read it.
Navigation::Access accessOf(DesktopApi *api, const QString &role)
{
    auto asked = settle(api->getMyPermissions(), kWait);
    Navigation::Access access;
    access.role = role;
    if (asked.finished && !asked.error && asked.value)
        access.granted = Grants::fromReply(*asked.value).viewable();
    return access;
}

bool offers(const Navigation::Access &access, const QString &row)
{
    for (const Navigation::Entry &e : Navigation::entries())
        if (e.name == row)
            return Navigation::visibleItems(access).contains(e.id);
    return false;
}

// The card of the list whose person is `name`; empty when none shows.
json::object cardOf(CardList *list, const QString &name)
{
    if (!list)
        return {};
    for (const json::object &r : list->recordsModel()->records())
        if (J(r)["user"]["fullName"].str() == name)
            return r;
    return {};
}

} // namespace

class StaffJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries(); // the areas' screens register their rows, as at start-up
    }

    void aGrantAndAClockInReadBack()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(email("org.admin")), qPrintable(session.failure()));
        DesktopApi *adminApi = session.state()->api();
        auto nurseApi = session.client(email("nurse"));
        QVERIFY2(nurseApi, qPrintable(session.failure()));

        // Before: the nurse has neither billing nor the SLA tile.
        const Navigation::Access before = accessOf(nurseApi.get(), QStringLiteral("NURSE"));
        QVERIFY(!before.granted.isEmpty());
        QVERIFY(!offers(before, QStringLiteral("billing")));
        QVERIFY(!before.granted.contains(QStringLiteral("widget:sla-summary")));

        // ---- The administrator: Nurse gets "Billing" and the SLA Alerts tile -----------------------
        {
            auto roles = window<RolePermissionsScreen>(QSize(1360, 900), adminApi);
            // The roles are painted rows: the nurse's is the one whose record names her role.
            const auto nurseRow = [&roles]() {
                auto *list = roles->findChild<RecordsTable *>(QStringLiteral("roleList"));
                for (int row = 0; list && list->isVisible() && row < list->model()->rowCount(); ++row)
                    if (J(list->recordsModel()->record(row))["role"].str() == QLatin1String("NURSE"))
                        return row;
                return -1;
            };
            QTRY_VERIFY_WITH_TIMEOUT(nurseRow() >= 0, kWait);
            const QString clicked = tryClickCell(roles->findChild<RecordsTable *>(QStringLiteral("roleList")), nurseRow(), 0);
            QVERIFY2(clicked.isEmpty(), qPrintable(clicked));
            TickBox *edit = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((edit = roles->findChild<TickBox *>(QStringLiteral("billing:canEdit"))) && edit->isVisible(), kWait);
            QVERIFY(!roles->findChild<TickBox *>(QStringLiteral("billing:canView"))->isChecked());
            press(edit);
            QVERIFY(roles->findChild<TickBox *>(QStringLiteral("billing:canView"))->isChecked());
            shoot(roles.get(), "org.admin-role-permissions");

            WebTabs *tabs = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((tabs = roles->findChild<WebTabs *>(QStringLiteral("detailTabs"))) && tabs->isVisible(), kWait);
            press(tabs->tabs()[1]);
            QPushButton *recommended = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((recommended = pressable(roles.get(), QStringLiteral("loadRecommended"))), kWait);
            press(recommended);
            TickBox *sla = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((sla = roles->findChild<TickBox *>(QStringLiteral("widget:sla-summary"))) && sla->isVisible(), kWait);
            QVERIFY(!sla->isChecked()); // not among a nurse's recommended tiles
            press(sla);
            QVERIFY(sla->isChecked());
            shoot(roles.get(), "org.admin-role-permissions-widgets");
            QPushButton *save = pressable(roles.get(), QStringLiteral("saveChanges"));
            QVERIFY(save && save->isEnabled());
            press(save);
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(roles.get()), QStringLiteral("Nurse permissions updated successfully."), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!roles->isDirty(), kWait);
        }

        // ---- The nurse's client is served the grant ------------------------------------------------
        const Navigation::Access after = accessOf(nurseApi.get(), QStringLiteral("NURSE"));
        QVERIFY(offers(after, QStringLiteral("billing")));
        QVERIFY(after.granted.contains(QStringLiteral("widget:sla-summary")));

        // The administrator's live board, open and refreshing while the nurse works.
        auto board = window<ShiftsAdminScreen>(QSize(1360, 900), adminApi, QStringLiteral("sh-admin"));
        QSignalSpy refreshed(board.get(), &ShiftsAdminScreen::liveLoaded);
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.size() >= 1, kWait);
        CardList *attendance = board->findChild<CardList *>(QStringLiteral("attendance"));
        const json::object expected = cardOf(attendance, QStringLiteral("Demo Nurse"));
        QVERIFY2(!expected.empty(), "the demo nurse is on today's roster");
        QCOMPARE(attendance->spec().lines(expected).at(1), QStringLiteral("Clock In --:--"));

        // ---- The nurse: My Shift ---------------------------------------------------------------------
        QString clockedIn;
        {
            auto shift = window<MyShiftScreen>(QSize(1360, 900), nurseApi.get());
            QLabel *banner = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((banner = shown<QLabel>(shift.get(), QStringLiteral("handoverBanner"))), kWait);
            QVERIFY2(banner->text().endsWith(QLatin1String(" from the previous shift")), qPrintable(banner->text()));

            QPushButton *in = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((in = pressable(shift.get(), QStringLiteral("clock-in"))), kWait);
            press(in);
            QPushButton *breakStart = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((breakStart = pressable(shift.get(), QStringLiteral("break-start"))), kWait);
            for (const QString &text : shownTexts(shift.get()))
                if (text.startsWith(QStringLiteral("✓ Clocked in at ")))
                    clockedIn = text.mid(16);
            QVERIFY2(!clockedIn.isEmpty(), qPrintable(shownTexts(shift.get()).join(" | ")));

            press(breakStart);
            QPushButton *breakEnd = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((breakEnd = pressable(shift.get(), QStringLiteral("break-end"))), kWait);
            press(breakEnd);
            QTRY_VERIFY_WITH_TIMEOUT(pressable(shift.get(), QStringLiteral("clock-out")), kWait);

            const int mine = int(shift->findChildren<QLabel *>(QStringLiteral("myNote")).size());
            auto *note = shift->findChild<TextField *>(QStringLiteral("handoverNote"));
            QVERIFY(note);
            typeIn(note->textEdit(), QStringLiteral("Bed 4 settled; antenatal clinic covered until 16:00."));
            press(pressable(shift.get(), QStringLiteral("saveNote")));
            QTRY_COMPARE_WITH_TIMEOUT(int(shift->findChildren<QLabel *>(QStringLiteral("myNote")).size()), mine + 1, kWait);
            QCOMPARE(note->text(), QString());
            shoot(shift.get(), "nurse-my-shift");
        }

        // ---- The administrator's board, at its next refresh ------------------------------------------
        for (QTimer *t : board->findChildren<QTimer *>())
            if (t->interval() == ShiftsAdminScreen::kRefreshMs)
                t->setInterval(200); // the 30 s refresh, sooner
        const qsizetype loads = refreshed.size();
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.size() > loads, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(attendance->spec().lines(cardOf(attendance, QStringLiteral("Demo Nurse"))).value(1),
                                  QStringLiteral("Clock In ") + clockedIn, kWait);
        CardList *presence = board->findChild<CardList *>(QStringLiteral("presence"));
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            const json::object seen = cardOf(presence, QStringLiteral("Demo Nurse"));
            return J(seen)["isOnline"].flag();
        }(), kWait);
        QCOMPARE(presence->spec().avatar(cardOf(presence, QStringLiteral("Demo Nurse"))).tone.bg, KitColors::Tones::solidGreen.bg);
        shoot(board.get(), "org.admin-shifts-live");
        board->selectTab(1);
        QTRY_VERIFY_WITH_TIMEOUT(board->findChild<RecordsTable *>(QStringLiteral("roster"))
                                     && board->findChild<RecordsTable *>(QStringLiteral("roster"))->isVisible(), kWait);
        shoot(board.get(), "org.admin-shifts-roster");

        board.reset();

        // ---- The rest of the administrator's pages, on the seeded organisation ------------------------
        {
            auto staff = window<StaffScreen>(QSize(1360, 900), adminApi);
            CardList *accounts = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((accounts = staff->findChild<CardList *>(QStringLiteral("staffList")))
                                         && !accounts->recordsModel()->records().empty(), kWait);
            shoot(staff.get(), "org.admin-staff");
        }
        for (const char *section : {"alerts", "coverage", "attendance"}) {
            auto view = window<ShiftsIntelligenceScreen>(QSize(1360, 900), adminApi, QString::fromLatin1(section),
                                                         QStringLiteral("sh-") + QLatin1String(section));
            QSignalSpy ended(view.get(), &ShiftsIntelligenceScreen::loadEnded);
            QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 1, kWait);
            shoot(view.get(), (QStringLiteral("org.admin-shifts-") + QLatin1String(section)).toLatin1().constData());
        }
        QVERIFY2(session.stop(), qPrintable(session.failure()));
    }
};

QTEST_MAIN(StaffJourney)
#include "tst_staff_journey.moc"
