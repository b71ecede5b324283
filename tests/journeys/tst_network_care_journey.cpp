// Referrals and care responsibility across the network against the real program and stand-in with
// the demo data, each write read back where the next role sees it: the organisation's
// administrator schedules an accepted referral for tomorrow 10:30 and sees the new status, the
// timeline entry and the list follow; cancels an accepted incoming transfer whose ward bed is held;
// the nurse finds that hold released on "Incoming transfers" and the bed free; the administrator
// asks for a handover of an overdue follow-up, finds it pending in the list, and cancels it; the
// site administrator finds all four writes on the command centre's "Activity".
// With VELTORA_SCREENSHOT_DIR set to a folder, the tabs are written there as pictures.
#include "core/api/desktop_api.h"
#include "core/common.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "journeys/journey_steps.h"
#include "screens/inpatient/inpatient_screen.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_referrals_tab.h"
#include "screens/network/network_responsibility_ai_tabs.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QtTest>

using journey::kWait;

namespace {

void picture(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(300);
    QVERIFY(widget->grab().save(dir + QLatin1Char('/') + name));
}

void pressTab(QWidget *page, const QString &label)
{
    QPushButton *b = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((b = buttonWithText(page, label)), kWait);
    clickAsUser(b);
}

// The modal dialog on top whose title starts with `prefix`.
QDialog *dialogStarting(const QString &prefix)
{
    QDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        found = d && d->isVisible() && d->windowTitle().startsWith(prefix) ? d : nullptr;
        return found != nullptr;
    }, kWait);
    return found;
}

// Answers the picker that opens over `over`.
template<typename Answer>
void answerPicker(QWidget *over, Answer answer)
{
    QDialog *picker = openDialog(over, kWait);
    QVERIFY(picker);
    answer(picker);
    clickAsUser(dialogButton(picker, QStringLiteral("OK")));
}

QString titleShown(QDialog *dialog, const char *name)
{
    QLabel *l = shown<QLabel>(dialog, QString::fromLatin1(name));
    return l ? l->text() : QString();
}

QStringList timelineTitles(QDialog *dialog)
{
    QStringList out;
    for (QLabel *l : dialog->findChildren<QLabel *>(QStringLiteral("timelineTitle")))
        if (l->isVisible())
            out << l->text();
    return out;
}

// The referral's card in the tab's list, by id.
const json::object *listed(ReferralsTab *tab, const QString &id)
{
    auto *list = tab->findChild<CardList *>(QStringLiteral("referrals"));
    if (!list || !list->isVisible())
        return nullptr;
    for (const json::object &r : list->recordsModel()->records())
        if (J(r)["id"].str() == id)
            return &r;
    return nullptr;
}

// The nurse's inpatient screen on "Incoming transfers", as she opens it.
std::unique_ptr<InpatientScreen> nurseWard(DesktopApi *api)
{
    auto nurse = journey::window<InpatientScreen>(QSize(1280, 800), api, std::nullopt, QStringLiteral("NURSE"));
    // The ward's figures first, as the screen opens on them (the site is known from then on).
    (void)QTest::qWaitFor([&] { return shown(nurse.get(), QStringLiteral("statAdmitted")) != nullptr; }, kWait);
    QPushButton *transfers = nullptr;
    if (QTest::qWaitFor([&] { return (transfers = shown<QPushButton>(nurse.get(), QStringLiteral("tab:transfers"))) != nullptr; }, kWait))
        clickAsUser(transfers);
    (void)QTest::qWaitFor([&] { return shown(nurse.get(), QStringLiteral("transfersTab")) != nullptr; }, kWait);
    return nurse;
}

QString bedStatus(QWidget *office, const QString &bed)
{
    QWidget *tile = shown(office, QStringLiteral("bed:") + bed);
    if (!tile)
        return {};
    auto *label = tile->findChild<QLabel *>(QStringLiteral("bedStatus"));
    return label ? label->text() : QString();
}

QWidget *responsibilityRow(QWidget *in, const QString &id)
{
    for (QWidget *w : in->findChildren<QWidget *>(QStringLiteral("responsibilityRow")))
        if (w->isVisible() && w->property("rowId").toString() == id)
            return w;
    return nullptr;
}

} // namespace

class NetworkCareJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void scheduleCancelAndHandOver()
    {
        FailureLog failures;
        DemoSession session;
        QVERIFY2(session.start(QSize(1280, 800)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("org.admin@demo.veltora.test")), qPrintable(session.failure()));
        auto nurseApi = session.client(QStringLiteral("nurse@demo.veltora.test"));
        QVERIFY2(nurseApi, qPrintable(session.failure()));
        auto *network = session.open<ZezazocareNetworkScreen>(QStringLiteral("network"));
        QVERIFY(network);
        QTRY_VERIFY_WITH_TIMEOUT(network->enabled().has_value(), kWait);
        if (!*network->enabled()) {
            clickAsUser(shown<Switch>(network, QStringLiteral("networkSwitch")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(network), QStringLiteral("Zezazocare Network enabled"), kWait);
        }

        // "Referrals": the accepted referral NW-REF-7740 opened from its card.
        pressTab(network, QStringLiteral("Referrals"));
        ReferralsTab *referrals = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((referrals = qobject_cast<ReferralsTab *>(network->currentView())), kWait);
        const QString scheduledId = QStringLiteral("demo-nref-6");
        QTRY_VERIFY_WITH_TIMEOUT(listed(referrals, scheduledId), kWait);
        QCOMPARE(J(*listed(referrals, scheduledId))["status"].str(), QStringLiteral("ACCEPTED"));
        picture(network, QStringLiteral("network-referrals.png"));
        QVERIFY(journey::clickCard(referrals->findChild<CardList *>(QStringLiteral("referrals")),
                                   [&](const json::object &r) { return J(r)["id"].str() == scheduledId; }));
        QDialog *dialog = dialogStarting(QStringLiteral("NW-REF-7740"));
        QVERIFY(dialog);
        const QStringList timelineBefore = timelineTitles(dialog);

        // Tomorrow, 10:30, with where to go and instructions.
        const QDate tomorrow = QDate::currentDate().addDays(1);
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("pickDate")));
        answerPicker(dialog, [&](QDialog *picker) { picker->findChild<QCalendarWidget *>()->setSelectedDate(tomorrow); });
        QTRY_COMPARE_WITH_TIMEOUT(shown<QPushButton>(dialog, QStringLiteral("pickDate"))->text(), tomorrow.toString(Qt::ISODate), kWait);
        clickAsUser(shown<QPushButton>(dialog, QStringLiteral("pickTime")));
        answerPicker(dialog, [](QDialog *picker) { picker->findChild<QTimeEdit *>()->setTime(QTime(10, 30)); });
        QTRY_COMPARE_WITH_TIMEOUT(shown<QPushButton>(dialog, QStringLiteral("pickTime"))->text(), QStringLiteral("10:30"), kWait);
        journey::typeIn(shown<TextField>(dialog, QStringLiteral("whereToGo"))->lineEdit(), QStringLiteral("Cardiology clinic, 2nd floor"));
        journey::typeIn(shown<TextField>(dialog, QStringLiteral("instructions"))->lineEdit(), QStringLiteral("Bring the last ECG"));
        picture(dialog, QStringLiteral("network-referral-dialog.png"));
        journey::press(shown<QPushButton>(dialog, QStringLiteral("scheduleAppointment")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(referrals), QStringLiteral("Appointment scheduled"), kWait);

        // The dialog reads the referral again: the new status, the appointment, one more timeline entry.
        const QString scheduledLabel = referrals->_label("statusLabels", QStringLiteral("APPOINTMENT_SCHEDULED"));
        QTRY_COMPARE_WITH_TIMEOUT(titleShown(dialog, "referralStatusBadge"), scheduledLabel, kWait);
        QVERIFY2(titleShown(dialog, "fact-appointment").startsWith(tomorrow.toString(Qt::ISODate)), qPrintable(titleShown(dialog, "fact-appointment")));
        QVERIFY2(titleShown(dialog, "fact-appointment").contains(QStringLiteral("10:30")), qPrintable(titleShown(dialog, "fact-appointment")));
        QTRY_COMPARE_WITH_TIMEOUT(timelineTitles(dialog).size(), timelineBefore.size() + 1, kWait);
        QVERIFY(!shown(dialog, QStringLiteral("scheduleAppointment")));
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        // The list behind it follows.
        QTRY_VERIFY_WITH_TIMEOUT(listed(referrals, scheduledId) && J(*listed(referrals, scheduledId))["status"].str() == QLatin1String("APPOINTMENT_SCHEDULED"),
                                 kWait);

        // NW-REF-7702: an accepted incoming transfer with a maternity bed held, cancelled with a reason.
        const QString heldId = QStringLiteral("demo-nref-2");
        {
            // Before: the nurse sees the bed held for it on "Incoming transfers".
            auto nurse = nurseWard(nurseApi.get());
            (void)QTest::qWaitFor([&] { return shown(nurse.get(), QStringLiteral("hold:demo-hold-1")) != nullptr; }, kWait);
            QVERIFY2(shown(nurse.get(), QStringLiteral("hold:demo-hold-1")), qPrintable(labelsIn(nurse.get()).join(QStringLiteral(" | "))));
            QVERIFY(journey::showsPart(shown(nurse.get(), QStringLiteral("hold:demo-hold-1")), QStringLiteral("for NW-REF-7702")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(listed(referrals, heldId), kWait);
        QVERIFY(journey::clickCard(referrals->findChild<CardList *>(QStringLiteral("referrals")),
                                   [&](const json::object &r) { return J(r)["id"].str() == heldId; }));
        dialog = dialogStarting(QStringLiteral("NW-REF-7702"));
        QVERIFY(dialog);
        journey::press(shown<QPushButton>(dialog, QStringLiteral("cancelReferral")));
        TextField *reason = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((reason = shown<TextField>(dialog, QStringLiteral("cancelReason"))), kWait);
        journey::typeIn(reason->textEdit(), QStringLiteral("Family moved her to a private hospital"));
        QTRY_VERIFY_WITH_TIMEOUT(journey::pressable(dialog, QStringLiteral("confirmCancel")), kWait);
        journey::press(journey::pressable(dialog, QStringLiteral("confirmCancel")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(referrals), QStringLiteral("Referral cancelled"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(titleShown(dialog, "referralStatusBadge"), referrals->_label("statusLabels", QStringLiteral("CANCELLED")), kWait);
        QVERIFY2(titleShown(dialog, "fact-cancelled").startsWith(QStringLiteral("Family moved her to a private hospital (")),
                 qPrintable(titleShown(dialog, "fact-cancelled")));
        QVERIFY(timelineTitles(dialog).contains(referrals->_label("eventLabels", QStringLiteral("NETWORK_REFERRAL_CANCELLED"))));
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        QTRY_VERIFY_WITH_TIMEOUT(listed(referrals, heldId) && J(*listed(referrals, heldId))["status"].str() == QLatin1String("CANCELLED"), kWait);

        // The nurse: the hold is gone from "Beds on hold" and listed as released, the cancelled
        // referral no longer waits for a bed, and the maternity bed is free.
        {
            auto nurse = nurseWard(nurseApi.get());
            // The list as read (the page shows empty lists until the reply is in).
            const auto released = [&] {
                for (QLabel *l : nurse->findChildren<QLabel *>(QStringLiteral("recentHold")))
                    if (l->isVisible() && l->text() == QStringLiteral("MAT-03 · NW-REF-7702 · Released · Referral cancelled: Family moved her to a private hospital"))
                        return true;
                return false;
            };
            (void)QTest::qWaitFor(released, kWait);
            QVERIFY2(released(), qPrintable(labelsIn(nurse.get()).join(QStringLiteral(" | "))));
            QVERIFY(!shown(nurse.get(), QStringLiteral("hold:demo-hold-1")));
            QVERIFY(!shown(nurse.get(), QStringLiteral("referral:") + heldId));
            clickAsUser(shown<QPushButton>(nurse.get(), QStringLiteral("tab:wards")));
            QWidget *ward = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((ward = shown(nurse.get(), QStringLiteral("ward:demo-ward-mat"))), kWait);
            QTest::mouseClick(ward, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(bedStatus(nurse.get(), QStringLiteral("MAT-03")), QStringLiteral("AVAILABLE"), kWait);
        }

        // "Care responsibility": the overdue follow-up FU-2150 handed over to another doctor, read
        // back as pending in the list, then the handover cancelled.
        pressTab(network, QStringLiteral("Care responsibility"));
        QWidget *tab = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tab = network->currentView()) && shown(tab, QStringLiteral("bucket-OVERDUE")), kWait);
        clickAsUser(shown(tab, QStringLiteral("bucket-OVERDUE")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(tab, QStringLiteral("bucket-OVERDUE"))->property("selected").toBool(), kWait);
        const QString followUp = QStringLiteral("demo-nrs-6");
        QTRY_VERIFY_WITH_TIMEOUT(responsibilityRow(tab, followUp), kWait);
        picture(network, QStringLiteral("network-responsibility.png"));
        clickAsUser(shownIn<QPushButton>(responsibilityRow(tab, followUp), QStringLiteral("openRecord")));
        dialog = openDialog(nullptr, kWait);
        QVERIFY(dialog);
        QComboBox *doctor = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((doctor = shown<QComboBox>(dialog, QStringLiteral("handoverDoctor"))) && doctor->count() > 1, kWait);
        // Choosing redraws the dialog: the name is read before.
        const QString chosen = doctor->itemText(1);
        journey::choose(doctor, chosen);
        journey::typeIn(shown<TextField>(dialog, QStringLiteral("handoverReason"))->textEdit(), QStringLiteral("The doctor has left the network"));
        QPushButton *request = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((request = journey::pressable(dialog, QStringLiteral("requestHandover"))), kWait);
        journey::press(request);
        QTRY_COMPARE_WITH_TIMEOUT(journey::anyToast(), QStringLiteral("Handover requested"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(journey::pressable(dialog, QStringLiteral("cancelHandover")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(titleShown(dialog, "holderLine").endsWith(QStringLiteral(", moving to ") + chosen.section(QStringLiteral(" — "), 0, 0) + QLatin1Char('.')), kWait);
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));

        // The list read again shows it pending under "Handover pending".
        clickAsUser(shown(tab, QStringLiteral("bucket-HANDOVER_PENDING")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(tab, QStringLiteral("bucket-HANDOVER_PENDING"))->property("selected").toBool(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(responsibilityRow(tab, followUp), kWait);

        clickAsUser(shownIn<QPushButton>(responsibilityRow(tab, followUp), QStringLiteral("openRecord")));
        dialog = openDialog(nullptr, kWait);
        QVERIFY(dialog);
        QPushButton *cancel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((cancel = journey::pressable(dialog, QStringLiteral("cancelHandover"))), kWait);
        journey::press(cancel);
        QTRY_COMPARE_WITH_TIMEOUT(journey::anyToast(), QStringLiteral("Handover cancelled"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(dialog, QStringLiteral("cancelHandover")), kWait);
        QVERIFY(shown(dialog, QStringLiteral("handoverDoctor")));
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        QTRY_VERIFY_WITH_TIMEOUT(!responsibilityRow(tab, followUp), kWait);
        const json::object record = journey::get(session.state()->api(), QStringLiteral("/api/network/responsibility/") + followUp);
        QCOMPARE(J(record)["status"].str(), QStringLiteral("REASSIGNMENT_REQUIRED"));

        // The site administrator finds the four writes on the command centre's "Activity", newest
        // first: the appointment at tomorrow 10:30 given in UTC, the cancellation with its bed.
        {
            auto siteAdminApi = session.client(QStringLiteral("site.admin@demo.veltora.test"));
            QVERIFY2(siteAdminApi, qPrintable(session.failure()));
            ZezazocareNetworkScreen siteAdmin(siteAdminApi.get());
            siteAdmin.resize(1280, 800);
            siteAdmin.show();
            QTRY_VERIFY_WITH_TIMEOUT(siteAdmin.enabled().value_or(false), kWait);
            pressTab(&siteAdmin, QStringLiteral("Command Centre"));
            QPushButton *view = nullptr;
            (void)QTest::qWaitFor([&] { return (view = journey::pressable(&siteAdmin, QStringLiteral("view-activity"))) != nullptr; }, kWait);
            QVERIFY2(view, qPrintable(labelsIn(&siteAdmin).join(QStringLiteral(" | "))));
            clickAsUser(view);
            RecordsTable *table = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((table = shown<RecordsTable>(&siteAdmin, QStringLiteral("activityTable"))), kWait);
            // What the table shows, event and reference, row by row.
            const auto shownRows = [&] {
                QStringList out;
                for (int row = 0; row < table->model()->rowCount(); ++row)
                    out << journey::cellText(table, row, 1) + QStringLiteral(" | ") + journey::cellText(table, row, 2);
                return out;
            };
            const QString at = QDateTime(tomorrow, QTime(10, 30)).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            const QString doctorName = chosen.section(QStringLiteral(" — "), 0, 0);
            const QStringList expected{QStringLiteral("Handover cancelled | FU-2150"),
                                       QStringLiteral("Handover requested to ") + doctorName + QStringLiteral(" | FU-2150"),
                                       QStringLiteral("Referral cancelled; bed MAT-03 released | NW-REF-7702"),
                                       QStringLiteral("Appointment scheduled for ") + at + QStringLiteral(" UTC | NW-REF-7740")};
            (void)QTest::qWaitFor([&] { return shownRows().mid(0, 4) == expected; }, kWait);
            QCOMPARE(shownRows().mid(0, 4), expected);
            picture(&siteAdmin, QStringLiteral("network-activity.png"));
        }

        QVERIFY2(session.stop(), qPrintable(session.failure()));
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(NetworkCareJourney)
#include "tst_network_care_journey.moc"
