// A reaction to a dispensed drug, reported in the pharmacy with "Flag on patient record" ticked,
// shows on the patient's profile as a nurse opens it: its description, "Flagged on patient" and
// who reported it.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "screens/patients/patient_profile_tabs.h"
#include "screens/patients/patients_screen.h"
#include "screens/pharmacy/pharmacy_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "journeys/journey_steps.h"

#include <QCheckBox>
#include <QFrame>

using namespace journey;

namespace {

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

} // namespace

class JourneyReactionFlagged : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries();
    }

    void reportedInThePharmacyShownOnTheProfile()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(email("site.admin")), qPrintable(session.failure()));
        auto pharmacyApi = session.client(email("pharmacist"));
        auto nurseApi = session.client(email("nurse"));
        QVERIFY2(pharmacyApi && nurseApi, qPrintable(session.failure()));

        // ---- Pharmacist: a dispensed paracetamol from the history, a reaction reported ------------
        const QString description = QStringLiteral("Itchy rash on both arms two hours after the first dose");
        QString patientName; // as the pharmacy's history names the patient
        {
            auto pharmacy = window<PharmacyScreen>(QSize(1360, 900), pharmacyApi.get(), QStringLiteral("PHARMACIST"));
            // The history opens from its own tab of the prescription queue; the queue is built
            // again once the pharmacy's counts arrive, so the tab is pressed until it shows, and
            // the row's "Report ADR" until its dialog opens.
            const auto history = [&] { return shown<RecordsTable>(pharmacy.get(), QStringLiteral("history")); };
            const auto dispensed = [](const json::object &i) { return J(i)["id"].str() == QLatin1String("demo-rx-dispensed-1"); };
            QDialog *d = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                if ((d = dialogTitled(QStringLiteral("Report Adverse Drug Reaction"))))
                    return true;
                RecordsTable *table = history();
                if (!table) {
                    if (QPushButton *tab = buttonWithText(pharmacy.get(), QStringLiteral("Dispensed History")))
                        press(tab);
                    return false;
                }
                const int row = rowOf(table, dispensed);
                if (row < 0 || cellText(table, row, 5) != QLatin1String("Report ADR") || !user_input_detail::whyNotClickable(table).isEmpty())
                    return false;
                patientName = cellText(table, row, 2).section(QStringLiteral(" · "), 0, 0); // "name · visit code"
                // The queue may be built again by a reply that was still on its way: the click goes
                // to the table shown once the page has settled, or waits for the next try.
                if (!tryClickCell(history, dispensed, 5).isEmpty())
                    return false;
                return (d = dialog(QStringLiteral("Report Adverse Drug Reaction"))) != nullptr;
            }(), kWait);
            QVERIFY(!patientName.isEmpty());
            QVERIFY(d);
            typeIn(d->findChild<TextField *>(QStringLiteral("adrDescription"))->textEdit(), description);
            choose(d->findChild<QComboBox *>(QStringLiteral("adrSeverity")), QStringLiteral("Moderate"));
            typeIn(d->findChild<TextField *>(QStringLiteral("adrAction"))->textEdit(), QStringLiteral("Stopped; cetirizine given"));
            auto *flag = d->findChild<QCheckBox *>(QStringLiteral("adrFlag"));
            QVERIFY(flag);
            if (!flag->isChecked())
                tick(flag);
            QTRY_VERIFY(d->findChild<QCheckBox *>(QStringLiteral("adrFlag"))->isChecked());
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(pharmacy.get()), QStringLiteral("Adverse drug reaction reported"), kWait);
        }

        // ---- Nurse: the patient's profile shows it, flagged, with its reporter ----------------------
        auto reg = window<PatientsScreen>(QSize(1360, 1000), nurseApi.get(), QStringLiteral("NURSE"));
        TextField *search = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((search = shown<TextField>(reg.get(), QStringLiteral("patientSearch"))), kWait);
        typeIn(search->lineEdit(), patientName);
        const auto patients = [&] { return shown<RecordsTable>(reg.get(), QStringLiteral("patientList")); };
        const auto theirs = [](const json::object &p) { return J(p)["id"].str() == QLatin1String("demo-patient-2"); };
        if (!QTest::qWaitFor([&] { return rowOf(patients(), theirs) >= 0; }, kWait)) {
            QStringList listed;
            for (const json::object &p : reg->patients())
                listed << J(p)["id"].str() + QLatin1Char(' ') + J(p)["firstName"].str() + QLatin1Char(' ') + J(p)["lastName"].str();
            QFAIL(qPrintable(QStringLiteral("the register lists ") + listed.join(QStringLiteral(", ")) + QStringLiteral(" for ") + search->text() + QStringLiteral(" | ") + shownTexts(reg.get()).join(QStringLiteral(" | "))));
        }
        clickCell(patients, theirs, 1);
        PatientProfileTabs *profile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((profile = reg->profile()) && profile->state()._booted, kWait);
        WebTabs *tabs = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tabs = shown<WebTabs>(profile, QStringLiteral("profileTabs"))), kWait);
        QPushButton *adrTab = nullptr;
        for (QPushButton *b : tabs->tabs())
            if (b->text().startsWith(QLatin1String("ADR History")))
                adrTab = b;
        QVERIFY(adrTab);
        press(adrTab);
        QFrame *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            card = nullptr;
            for (QFrame *f : profile->findChildren<QFrame *>(QStringLiteral("adrCard")))
                if (f->isVisible() && showsPart(f, QStringLiteral("Itchy rash")))
                    card = f;
            return card != nullptr;
        }(), kWait);
        QVERIFY2(showsText(card, QStringLiteral("Flagged on patient")), qPrintable(shownTexts(card).join(" | ")));
        QCOMPARE(shown<QLabel>(card, QStringLiteral("reporter"))->text(), QStringLiteral("Reported by: Demo Pharmacist"));
        QVERIFY(showsText(card, QStringLiteral("Action taken: Stopped; cetirizine given")));
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(JourneyReactionFlagged)
#include "tst_journey_reaction_flagged.moc"
