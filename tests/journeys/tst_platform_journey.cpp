// The platform console against the real program and stand-in with the demo data, each write read
// back where it shows: the platform super admin creates a hospital with its administrator, moves
// the training hospital's data into it after a step-up confirmed with one of the recovery codes the
// seed printed, and finds the new counts under "Hospitals"; the organisation's administrator,
// past the online password, hands in a replacement of the hospital's licence, which she verifies
// under "Document review" and he then finds verified on "Hospital verification"; he accepts an
// agreement on "My Agreements", which she finds accepted under "Compliance" → "Assignments".
// With VELTORA_SCREENSHOT_DIR set to a folder, the pages are written there as pictures.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "journeys/journey_steps.h"
#include "journeys/platform_steps.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "core/platform/platform_services.h"
#include "screens/network/hospital_verification.h"
#include "screens/network/my_agreements.h"
#include "screens/network/online_gate.h"
#include "screens/platform/platform_screen.h"
#include "support/card_presses.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

using journey::kWait;
using journey::recordsOf;
using journey::rowWhere;

namespace {

const QString kNewHospital = QStringLiteral("Kisubi Mission Hospital");
const QString kTraining = QStringLiteral("Training Hospital (test)");
const QString kLicenceNumber = QStringLiteral("UMDPC/H/0042-R");

// The training hospital gets a ward of its own, so there is data to move (the seed leaves it
// empty). Written beside the running stand-in, as the stand-in's own tests write records.
bool giveTrainingHospitalASite(const QString &dataDir)
{
    const QString script = QStringLiteral(
        "const { withRecords } = require(process.argv[1] + '/standin/testkit/world.cjs');"
        "withRecords(process.argv[2], (store) => { const at = new Date().toISOString();"
        " store.insert('sites', '', { id: 'journey-site-training', name: 'Training Ward', code: 'TRW',"
        " organizationId: 'demo-org-test', type: 'MAIN', isActive: true, createdAt: at, updatedAt: at }); });");
    QProcess node;
    node.start(QStandardPaths::findExecutable(QStringLiteral("node")),
               {QStringLiteral("-e"), script, QStringLiteral(VELTORA_SOURCE_DIR), dataDir});
    return node.waitForFinished(60000) && node.exitCode() == 0;
}

// Opens the online session on a page behind the gate when it is not open yet.
void unlock(QWidget *page)
{
    _OnlineGate *gate = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((gate = page->findChild<_OnlineGate *>()) && gate->_unlocked().has_value(), kWait);
    if (*gate->_unlocked())
        return;
    journey::typeIn(gate->passwordField()->lineEdit(), DemoSession::password);
    clickAsUser(buttonWithText(gate, QStringLiteral("Open")));
    QTRY_VERIFY_WITH_TIMEOUT(gate->_body(), kWait);
}

int actionsColumn(PlatformScreen *page) { return recordsOf(page)->model()->columnCount() - 1; }

QPushButton *buttonLabelled(QWidget *in, const QString &label)
{
    QPushButton *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = buttonWithText(in, label)) != nullptr && found->isVisible(); }, kWait);
    return found;
}

} // namespace

class PlatformJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void hospitalsMovedAndAgreementAccepted()
    {
        FailureLog failures;
        DemoSession session;
        QVERIFY2(session.start(QSize(1280, 800)), qPrintable(session.failure()));
        const QStringList codes = session.recoveryCodes();
        QVERIFY2(!codes.isEmpty(), "the seed printed no recovery codes");
        QVERIFY(giveTrainingHospitalASite(session.dataDir()));
        QVERIFY2(session.signIn(QStringLiteral("platform.super.admin@demo.veltora.test")), qPrintable(session.failure()));

        // "Hospitals": a new hospital with its administrator.
        auto *hospitals = session.open<PlatformScreen>(QStringLiteral("plat101"));
        QVERIFY(hospitals);
        QTRY_VERIFY_WITH_TIMEOUT(rowWhere(hospitals, "name", kTraining) >= 0, kWait);
        clickAsUser(buttonLabelled(hospitals, QStringLiteral("New hospital")));
        QDialog *create = waitForDialog(QStringLiteral("New hospital"), kWait);
        QVERIFY(create);
        journey::typeIn(create->findChild<TextField *>(QStringLiteral("field:organisationName"))->lineEdit(), kNewHospital);
        journey::typeIn(create->findChild<TextField *>(QStringLiteral("field:adminFirstName"))->lineEdit(), QStringLiteral("Ann"));
        journey::typeIn(create->findChild<TextField *>(QStringLiteral("field:adminLastName"))->lineEdit(), QStringLiteral("Okot"));
        journey::typeIn(create->findChild<TextField *>(QStringLiteral("field:adminEmail"))->lineEdit(), QStringLiteral("ann.okot@kisubi.example"));
        clickAsUser(actionOf(create));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(hospitals), QStringLiteral("Hospital created"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rowWhere(hospitals, "name", kNewHospital) >= 0, kWait);
        const QString newId = J(recordsOf(hospitals)->recordsModel()->record(rowWhere(hospitals, "name", kNewHospital)))["id"].str();
        const int sitesBefore = int(J(recordsOf(hospitals)->recordsModel()->record(rowWhere(hospitals, "name", kNewHospital)))["sites"].num());

        // The training hospital's data moved into it, after a step-up with a recovery code.
        const int training = rowWhere(hospitals, "name", kTraining);
        QVERIFY(pressCellButton(recordsOf(hospitals), training, actionsColumn(hospitals), QStringLiteral("Move data")));
        QDialog *stepUp = waitForDialog(QStringLiteral("Confirm it is you"), kWait);
        QVERIFY(stepUp);
        clickAsUser(stepUp->findChild<QPushButton *>(QStringLiteral("switchMode")));
        journey::typeIn(stepUp->findChild<TextField *>(QStringLiteral("field:code"))->lineEdit(), codes.first());
        clickAsUser(actionOf(stepUp));
        QDialog *move = waitForDialog(QStringLiteral("Move data from ") + kTraining, kWait);
        QVERIFY2(move, qPrintable(lastToast(hospitals)));
        auto *target = move->findChild<QComboBox *>(QStringLiteral("field:target"));
        const int choice = target->findData(newId);
        QVERIFY(choice > 0);
        target->setCurrentIndex(choice);
        journey::typeIn(move->findChild<TextField *>(QStringLiteral("field:confirm"))->lineEdit(), kTraining.toUpper());
        journey::picture(move, QStringLiteral("platform-journey-move.png"));
        clickAsUser(actionOf(move));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(hospitals), QStringLiteral("Data moved. The list now shows the new counts."), kWait);
        // The list read again: the ward now counts under the new hospital.
        QTRY_VERIFY_WITH_TIMEOUT(rowWhere(hospitals, "name", kNewHospital) >= 0
                                     && int(J(recordsOf(hospitals)->recordsModel()->record(rowWhere(hospitals, "name", kNewHospital)))["sites"].num()) == sitesBefore + 1,
                                 kWait);
        QCOMPARE(int(J(recordsOf(hospitals)->recordsModel()->record(rowWhere(hospitals, "name", kTraining)))["sites"].num()), 0);
        // With nothing left, the training hospital offers no move any more.
        QVERIFY(!cellButtonLabels(recordsOf(hospitals), rowWhere(hospitals, "name", kTraining), actionsColumn(hospitals))
                     .contains(QStringLiteral("Move data")));
        journey::picture(hospitals, QStringLiteral("platform-journey-hospitals.png"));

        // The organisation's administrator, past the online password, hands in a replacement of
        // the hospital's facility licence on "Hospital verification".
        auto adminApi = session.client(QStringLiteral("org.admin@demo.veltora.test"));
        QVERIFY2(adminApi, qPrintable(session.failure()));
        QTemporaryDir files;
        const QString licence = files.filePath(QStringLiteral("licence.pdf"));
        {
            QFile file(licence);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n%%EOF\n");
        }
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(licence));
        auto verification = journey::window<HospitalVerificationScreen>(QSize(1280, 800), adminApi.get());
        unlock(verification.get());
        clickAsUser(buttonLabelled(verification.get(), QStringLiteral("Upload replacement")));
        clickAsUser(buttonLabelled(verification.get(), QStringLiteral("Choose file (PDF, JPG, PNG or WebP)")));
        QTRY_VERIFY_WITH_TIMEOUT(shown<TextField>(verification.get(), QStringLiteral("verify-number")), kWait);
        journey::typeIn(shown<TextField>(verification.get(), QStringLiteral("verify-number"))->lineEdit(), kLicenceNumber);
        journey::typeIn(shown<TextField>(verification.get(), QStringLiteral("verify-expiry"))->lineEdit(), QStringLiteral("2027-06-30"));
        QPushButton *upload = shown<QPushButton>(verification.get(), QStringLiteral("verify-upload"));
        QTRY_VERIFY_WITH_TIMEOUT(upload && upload->isEnabled(), kWait);
        clickAsUser(upload);
        QTRY_VERIFY_WITH_TIMEOUT(showsText(verification.get(), QStringLiteral("Uploaded - awaiting review")), kWait);
        PlatformServices::setFilePicker(nullptr);

        // The super admin verifies it under "Document review".
        auto *reviews = session.open<PlatformScreen>(QStringLiteral("plat102"));
        QVERIFY(reviews);
        QTRY_VERIFY_WITH_TIMEOUT(rowWhere(reviews, "credentialNumber", kLicenceNumber) >= 0, kWait);
        QVERIFY(pressCellButton(recordsOf(reviews), rowWhere(reviews, "credentialNumber", kLicenceNumber), actionsColumn(reviews),
                                QStringLiteral("Verify…")));
        QDialog *review = waitForDialog(QStringLiteral("Review FACILITY_LICENCE"), kWait);
        QVERIFY(review);
        clickAsUser(actionOf(review));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(reviews), QStringLiteral("Credential verified"), kWait);

        // He finds it verified when the page is read again.
        verification.reset();
        verification = journey::window<HospitalVerificationScreen>(QSize(1280, 800), adminApi.get());
        unlock(verification.get());
        _VerifyBody *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = verification->findChild<_VerifyBody *>()) && page->_data().has_value(), kWait);
        QVERIFY(!showsText(verification.get(), QStringLiteral("Uploaded - awaiting review")));
        // The licence on the checklist is now the replacement, verified.
        json::object licenceItem;
        for (const json::object &item : J(*page->_data())["checklist"]["items"].objects())
            if (J(item)["credentialType"].str() == QLatin1String("FACILITY_LICENCE"))
                licenceItem = item;
        QVERIFY(J(licenceItem)["credential"]["id"].str() != QLatin1String("demo-nfc-main"));
        QCOMPARE(J(licenceItem)["credential"]["verificationStatus"].str(), QStringLiteral("VERIFIED"));
        journey::picture(verification.get(), QStringLiteral("platform-journey-verification.png"));
        verification.reset();

        // He accepts an agreement on "My Agreements".
        auto agreements = journey::window<MyAgreementsScreen>(QSize(1280, 800), adminApi.get());
        _OnlineGate *gate = agreements->gate();
        unlock(agreements.get());
        AgreementsBody *body = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((body = qobject_cast<AgreementsBody *>(gate->_body())) && body->_assignments().has_value(),
                                 kWait);
        // The seed's agreement assigned to the organisation and not yet read.
        const QString open = QStringLiteral("demo-asg-1");
        QWidget *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = shown<QFrame>(body, QStringLiteral("assignment-") + open)), kWait);
        clickAsUser(buttonLabelled(card, QStringLiteral("Open and read")));
        // The card is drawn again with the document, its box and "Accept".
        TickBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = shown<QFrame>(body, QStringLiteral("assignment-") + open)) && (box = card->findChild<TickBox *>())
                                     && box->isVisible(),
                                 kWait);
        clickAsUser(box);
        clickAsUser(buttonLabelled(card, QStringLiteral("Accept")));
        QTRY_COMPARE_WITH_TIMEOUT(body->_message().value_or(QString()), QStringLiteral("Acceptance recorded."), kWait);

        // The super admin finds it accepted under "Compliance" → "Assignments".
        auto *compliance = session.open<PlatformScreen>(QStringLiteral("plat111"));
        QVERIFY(compliance);
        clickAsUser(buttonLabelled(compliance, QStringLiteral("Assignments")));
        QTRY_VERIFY_WITH_TIMEOUT(rowWhere(compliance, "id", open) >= 0, kWait);
        // Accepted: the assignment is complete, with when and by whom.
        const json::object row = recordsOf(compliance)->recordsModel()->record(rowWhere(compliance, "id", open));
        QCOMPARE(J(row)["status"].str(), QStringLiteral("COMPLETED"));
        QVERIFY(J(row)["acceptedAt"].date().has_value());
        QVERIFY(!J(row)["acceptedBy"].str().isEmpty());
        journey::picture(compliance, QStringLiteral("platform-journey-assignments.png"));

        agreements.reset();
        QVERIFY2(session.stop(), qPrintable(session.failure()));
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(PlatformJourney)
#include "tst_platform_journey.moc"
