// The patient register against the real program and stand-in with the demo data: the receptionist
// (who must first choose a new password) searches part of a name, narrows by gender, registers an
// insured patient, edits the phone, finds the patient listed with the total updated, and opens a
// visit for them that Today's Queue then shows; the doctor (who signs in with a code) pages through
// a patient's visits, opens one and returns, and reads her timeline across both sites.
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/patients/patient_profile_tabs.h"
#include "screens/patients/patients_screen.h"
#include "screens/patients/timeline_screen.h"
#include "screens/visits/visits_screen.h"
#include "shell/home_screen.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/widget_lookup.h"
#include "support/kit_screen.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

void choose(QComboBox *box, const QString &value) { box->setCurrentIndex(box->findData(value)); }

bool everyName(const Records &patients, const std::function<bool(const json::object &)> &test)
{
    return !patients.empty() && std::all_of(patients.begin(), patients.end(), test);
}

// The selected patient's name above the profile.
QString shownName(QWidget *reg)
{
    for (QLabel *label : reg->findChildren<QLabel *>(QStringLiteral("patientName")))
        if (label->isVisible())
            return label->text();
    return {};
}

QString fullName(const json::object &p) { return J(p)["firstName"].str() + QLatin1Char(' ') + J(p)["lastName"].str(); }

} // namespace

class PatientsEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void receptionistRegistersAndOpensAVisit()
    {
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("reception@demo.veltora.test")), qPrintable(session.failure()));
        auto *reg = session.open<PatientsScreen>(QStringLiteral("patients"));
        QVERIFY(reg);
        QTRY_VERIFY_WITH_TIMEOUT(reg->total() >= 60 && !reg->insurers().empty(), 20000);
        const qint64 everyone = reg->total();

        // Part of a name, then only women.
        reg->setSearchText(QStringLiteral("okel"));
        QTRY_VERIFY_WITH_TIMEOUT(reg->total() < everyone && everyName(reg->patients(), [](const json::object &p) {
                                     return fullName(p).contains(QLatin1String("Okel"));
                                 }),
                                 10000);
        const qint64 okellos = reg->total();
        choose(reg->findChild<QComboBox *>(QStringLiteral("genderFilter")), QStringLiteral("F"));
        QTRY_VERIFY_WITH_TIMEOUT(reg->total() < okellos && everyName(reg->patients(), [](const json::object &p) {
                                     return J(p)["sex"].str() == QLatin1String("F") && fullName(p).contains(QLatin1String("Okel"));
                                 }),
                                 10000);
        choose(reg->findChild<QComboBox *>(QStringLiteral("genderFilter")), QStringLiteral("All"));
        reg->setSearchText(QString());
        QTRY_COMPARE_WITH_TIMEOUT(reg->total(), everyone, 10000);

        // An insured patient registered.
        reg->findChild<QPushButton *>(QStringLiteral("registerPatient"))->click();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog(reg)));
        dialog->findChild<TextField *>(QStringLiteral("field:firstName"))->setText(QStringLiteral("Zawadi"));
        dialog->findChild<TextField *>(QStringLiteral("field:lastName"))->setText(QStringLiteral("Endtoend"));
        choose(dialog->findChild<QComboBox *>(QStringLiteral("field:sex")), QStringLiteral("F"));
        choose(dialog->findChild<QComboBox *>(QStringLiteral("field:defaultBillMode")), QStringLiteral("INSURANCE"));
        QTRY_VERIFY(dialog->findChild<QComboBox *>(QStringLiteral("field:insuranceName")));
        choose(dialog->findChild<QComboBox *>(QStringLiteral("field:insuranceName")), QStringLiteral("Jubilee Health"));
        dialog->findChild<TextField *>(QStringLiteral("field:insuranceCardNo"))->setText(QStringLiteral("JH-4242"));
        QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
        dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(reg), QStringLiteral("Patient registered"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(shownName(reg), QStringLiteral("Zawadi Endtoend"), 10000);

        // The phone edited.
        reg->findChild<QPushButton *>(QStringLiteral("editPatient"))->click();
        QTRY_VERIFY((dialog = shownDialog(reg)));
        dialog->findChild<TextField *>(QStringLiteral("field:phone"))->setText(QStringLiteral("0772424242"));
        dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(reg), QStringLiteral("Patient updated"), 10000);

        // Listed, with the total one more.
        QTRY_COMPARE_WITH_TIMEOUT(reg->total(), everyone + 1, 10000);
        reg->setSearchText(QStringLiteral("endtoend"));
        QTRY_VERIFY_WITH_TIMEOUT(reg->patients().size() == 1 && J(reg->patients().front())["phone"].str() == QLatin1String("0772424242"),
                                 10000);
        const json::object patient = reg->patients().front();
        QCOMPARE(J(patient)["insuranceName"].str(), QStringLiteral("Jubilee Health"));
        QCOMPARE(J(patient)["insuranceCardNo"].str(), QStringLiteral("JH-4242"));

        // A new visit from the register, in the visits area's own dialog with the patient chosen.
        reg->select(patient);
        reg->findChild<QPushButton *>(QStringLiteral("newVisit"))->click();
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shownDialog(reg)) && dialog->findChild<QComboBox *>(QStringLiteral("department")), 10000);
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("patientSearch"))->text(), QStringLiteral("Zawadi Endtoend"));
        dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(reg), QStringLiteral("Visit created"), 10000);
        // The profile behind it counts the new visit.
        const auto visitCount = [reg] {
            for (QLabel *l : reg->profile()->findChildren<QLabel *>(QStringLiteral("visitCount")))
                if (l->isVisible())
                    return l->text();
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(visitCount(), QStringLiteral("Visits: 1"), 10000);

        // With VELTORA_SCREENSHOT_DIR set: the demo patient's lab and billing tabs.
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            reg->setSearchText(QStringLiteral("Grace Okello"));
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(reg->patients().begin(), reg->patients().end(), [](const json::object &p) {
                                         return J(p)["id"].str() == QLatin1String("demo-patient-1");
                                     }),
                                     10000);
            for (const json::object &p : Records(reg->patients()))
                if (J(p)["id"].str() == QLatin1String("demo-patient-1"))
                    reg->select(p);
            QTRY_VERIFY_WITH_TIMEOUT(reg->profile() && reg->profile()->state()._booted, 10000);
            reg->profile()->_ensure(1);
            QTRY_VERIFY_WITH_TIMEOUT(reg->profile()->state()._labsLoaded, 10000);
            QTest::qWait(300);
            QVERIFY(reg->profile()->grab().save(dir + QStringLiteral("/patients-profile-labs.png")));
            reg->profile()->_ensure(2);
            QTRY_VERIFY_WITH_TIMEOUT(reg->profile()->state()._billingLoaded, 10000);
            QTest::qWait(300);
            QVERIFY(reg->profile()->grab().save(dir + QStringLiteral("/patients-profile-billing.png")));
        }

        // Today's Queue shows it.
        auto *queue = session.open<VisitsScreen>(QStringLiteral("visits"));
        QVERIFY(queue);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(queue->visits().begin(), queue->visits().end(), [](const json::object &v) {
                                     return VisitsScreen::_name(v) == QLatin1String("Zawadi Endtoend");
                                 }),
                                 20000);
        QVERIFY(session.stop());
    }

    // The doctor (who signs in with an authenticator code) pages through the demo patient's visits,
    // opens one in the visit workspace and comes back; the timeline shows her visits with their
    // site. The doctor works at the main site only, so the other site's visits stay out of both.
    void doctorPagesVisitsOpensOneAndReadsTheTimeline()
    {
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("doctor@demo.veltora.test")), qPrintable(session.failure()));
        auto *reg = session.open<PatientsScreen>(QStringLiteral("patients"));
        QVERIFY(reg);
        const auto grace = [](const json::object &p) { return J(p)["id"].str() == QLatin1String("demo-patient-1"); };
        reg->setSearchText(QStringLiteral("Grace Okello"));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(reg->patients().begin(), reg->patients().end(), grace), 10000);
        const json::object patient = *std::find_if(reg->patients().begin(), reg->patients().end(), grace);
        reg->select(patient);
        QTRY_VERIFY_WITH_TIMEOUT(reg->profile() && reg->profile()->state()._booted, 10000);
        PatientProfileTabs *profile = reg->profile();
        const int visits = int(profile->state()._visits.size());
        QVERIFY(visits >= 30); // of her 45, the 30 at the main site
        QVERIFY(visits < 45);

        // Twenty at a time.
        const auto cards = [profile] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return int(profile->findChildren<QFrame *>(QStringLiteral("visitCard")).size());
        };
        QTRY_COMPARE(cards(), 20);
        for (int shown = 20; shown < visits; shown += 20) {
            QPushButton *more = nullptr;
            QTRY_VERIFY((more = profile->findChild<QPushButton *>(QStringLiteral("moreVisits"))));
            QCOMPARE(more->text(), QStringLiteral("Show %1 more of %2 remaining visits").arg(std::min(20, visits - shown)).arg(visits - shown));
            more->click();
            QTRY_COMPARE(cards(), std::min(shown + 20, visits));
        }
        QVERIFY(!profile->findChild<QPushButton *>(QStringLiteral("moreVisits")));

        // One visit in the workspace over the whole window, until its back action.
        QFrame *card = profile->findChildren<QFrame *>(QStringLiteral("visitCard")).value(0);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
        QWidget *page = nullptr;
        QTRY_VERIFY((page = session.window()->findChild<QWidget *>(QStringLiteral("visitPage"))) && page->isVisible());
        QPushButton *back = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((back = page->findChild<QPushButton *>(QStringLiteral("queueButton"))) && back->isVisible(), 10000);
        back->click();
        QTRY_VERIFY(!session.window()->findChild<QWidget *>(QStringLiteral("visitPage")));
        QCOMPARE(reg->profile(), profile);

        // The timeline: every visit the doctor may see, with its site's name.
        auto *timeline = session.open<TimelineScreen>(QStringLiteral("timeline"));
        QVERIFY(timeline);
        timeline->setSearchText(QStringLiteral("Grace Okello"));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(timeline->results().begin(), timeline->results().end(), grace), 10000);
        timeline->open(*std::find_if(timeline->results().begin(), timeline->results().end(), grace));
        QTRY_VERIFY_WITH_TIMEOUT(int(timeline->entries().size()) == visits && !timeline->sites().empty(), 10000);
        QSet<QString> siteNames;
        for (const json::object &visit : timeline->entries())
            siteNames.insert(TimelineScreen::_site(timeline->sites(), J(visit)["siteId"].str()));
        QVERIFY2(siteNames == QSet<QString>{QStringLiteral("Main Hospital")},
                 qPrintable(QStringList(siteNames.begin(), siteNames.end()).join(QStringLiteral(", "))));
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            QTest::qWait(300);
            QVERIFY(session.window()->grab().save(dir + QStringLiteral("/patients-timeline.png")));
        }
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(PatientsEndToEnd)
#include "tst_patients_end_to_end.moc"
