// Installation care against the real program and the seeded stand-in: the receptionist signs in
// online; the online service goes away (the stand-in's control script), she registers a patient and
// the strip under her home screen's header says one record more waits to be sent; the service comes
// back, the organisation's administrator presses "Sync now" on the synchronisation page, reads the
// run's message and settles the open conflict, and at her home's next refresh her strip is green.
// Then the administrator saves a backup into a folder of her own and checks it.
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/kit_style.h"
#include "screens/installcare/backup_screen.h"
#include "screens/installcare/sync_screen.h"
#include "screens/installcare/sync_status_bar.h"
#include "screens/patients/patients_screen.h"
#include "shell/home_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/fake_pickers.h"
#include "journeys/journey_steps.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>

using namespace journey;

namespace {

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

// Flips the stand-in's outside world as its control script does for a person running the demo.
bool control(const DemoSession &session, const QStringList &what)
{
    QProcess node;
    node.start(QStringLiteral("node"), QStringList{QStringLiteral(VELTORA_SOURCE_DIR "/standin/tools/standin-control.cjs"), session.dataDir()} + what);
    return node.waitForFinished(kWait) && node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0;
}

// The strip under the home screen's header; null while none shows.
SyncStatusBar *strip(DemoSession &session)
{
    return session.home() ? session.home()->findChild<SyncStatusBar *>() : nullptr;
}

QString stripText(DemoSession &session)
{
    SyncStatusBar *bar = strip(session);
    return bar ? bar->summary().message : QString();
}

// How many records the strip says wait to be sent; -1 when it says no such thing.
int waiting(const QString &message)
{
    static const QRegularExpression count(QStringLiteral("(\\d+) record\\(s\\) will be sent"));
    const QRegularExpressionMatch m = count.match(message);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Settles every open conflict the page shows with the central system's version, one press each.
void settleAll(SyncScreen *sync)
{
    // The chosen conflict (the first, until another is chosen) shows with its buttons under the list.
    const auto open = [sync] { return sync->findChild<CardList *>(QStringLiteral("conflictList"))->recordsModel()->rowCount(); };
    QPushButton *next = nullptr;
    while ((next = pressable(sync, QStringLiteral("acceptOnline")))) {
        const int left = open();
        press(next);
        QTRY_COMPARE_WITH_TIMEOUT(open(), left - 1, kWait);
        if (left == 1)
            QTRY_VERIFY_WITH_TIMEOUT(!pressable(sync, QStringLiteral("acceptOnline")), kWait);
    }
}

} // namespace

class InstallCareJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries();
    }
    void cleanup() { PlatformServices::setFilePicker(nullptr); }

    void offlineWorkSentAndSettledThenBackedUp()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY(control(session, {QStringLiteral("online")}));
        QVERIFY2(session.signIn(email("reception")), qPrintable(session.failure()));
        DesktopApi *receptionApi = session.state()->api();
        session.home()->setRefreshInterval(std::chrono::milliseconds(300));
        QTRY_VERIFY_WITH_TIMEOUT(!stripText(session).isEmpty(), kWait);
        QVERIFY2(!stripText(session).startsWith(QLatin1String("Working offline. ")), qPrintable(stripText(session)));
        auto adminApi = session.client(email("org.admin"));
        QVERIFY2(adminApi, qPrintable(session.failure()));
        // The seeded conflict is settled first: while one is open the strip speaks of it alone.
        {
            auto sync = window<SyncScreen>(QSize(1360, 900), adminApi.get());
            QTRY_VERIFY_WITH_TIMEOUT(pressable(sync.get(), QStringLiteral("acceptOnline")), kWait);
            settleAll(sync.get());
        }
        // Meanwhile the central system changes a record this computer has waiting: the run finds it.
        QVERIFY(control(session, {QStringLiteral("change-central"), QStringLiteral("patients"), QStringLiteral("bill-p001"),
                                  QStringLiteral("phone=+256700999888")}));

        // ---- Offline: the receptionist registers a patient ------------------------------------------
        QVERIFY(control(session, {QStringLiteral("offline")}));
        QTRY_VERIFY2_WITH_TIMEOUT(stripText(session).startsWith(QLatin1String("Working offline. ")), qPrintable(stripText(session)), kWait);
        // The seeded computer has records waiting already: hers is one more.
        const int before = std::max(waiting(stripText(session)), 0);
        {
            auto reg = window<PatientsScreen>(QSize(1300, 900), receptionApi, QStringLiteral("RECEPTION"));
            QPushButton *add = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((add = pressable(reg.get(), QStringLiteral("registerPatient"))), kWait);
            press(add);
            QDialog *d = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((d = shownDialog(reg.get())), kWait);
            typeIn(d->findChild<TextField *>(QStringLiteral("field:firstName"))->lineEdit(), QStringLiteral("Agnes"));
            typeIn(d->findChild<TextField *>(QStringLiteral("field:lastName"))->lineEdit(), QStringLiteral("Offline Nakato"));
            QComboBox *sex = d->findChild<QComboBox *>(QStringLiteral("field:sex"));
            sex->setCurrentIndex(sex->findData(QStringLiteral("F")));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(reg.get()), QStringLiteral("Patient registered"), kWait);
        }
        QTRY_COMPARE_WITH_TIMEOUT(stripText(session),
                                  QStringLiteral("Working offline. %1 record(s) will be sent when the connection returns.").arg(before + 1), kWait);
        QCOMPARE(strip(session)->summary().level, 1);
        shoot(session.window(), "reception-sync-strip-offline");

        // ---- Back online: the administrator syncs and settles the conflict -----------------------------
        QVERIFY(control(session, {QStringLiteral("online")}));
        {
            auto sync = window<SyncScreen>(QSize(1360, 900), adminApi.get());
            QPushButton *now = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((now = pressable(sync.get(), QStringLiteral("syncNow"))) && now->isEnabled(), kWait);
            press(now);
            QTRY_VERIFY_WITH_TIMEOUT(sync->message().value_or(QString()).startsWith(QLatin1String("Sync finished: ")), kWait);
            QVERIFY2(sync->message()->contains(QStringLiteral("%1 sent, 1 conflict(s)").arg(before)), qPrintable(*sync->message()));
            shoot(sync.get(), "org.admin-sync");

            QTRY_VERIFY_WITH_TIMEOUT(pressable(sync.get(), QStringLiteral("acceptOnline")), kWait);
            settleAll(sync.get());
        }

        // ---- The receptionist's strip, at the next refresh ---------------------------------------------
        QTRY_VERIFY2_WITH_TIMEOUT(strip(session) && strip(session)->summary().level == 0, qPrintable(stripText(session)), kWait);
        shoot(session.window(), "reception-sync-strip-green");

        // ---- The administrator saves a backup and checks it ------------------------------------------
        {
            QTemporaryDir folder;
            QVERIFY(folder.isValid());
            const QString file = folder.filePath(QStringLiteral("clinic.vtbk"));
            auto backups = window<BackupScreen>(QSize(1360, 900), session.state()->agent());
            PasswordField *passphrase = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((passphrase = backups->passphraseField()) && passphrase->isVisible(), kWait);
            typeIn(passphrase->lineEdit(), QStringLiteral("river-sun-42"));
            PlatformServices::setFilePicker(std::make_unique<FakePicker>(file));
            press(pressable(backups.get(), QStringLiteral("createBackup")));
            QTRY_VERIFY2_WITH_TIMEOUT(backups->message().value_or(QString()).startsWith(QLatin1String("Backup saved (")),
                                      qPrintable(backups->message().value_or(QString())), kWait);
            QVERIFY(QFileInfo(file).size() > 0);
            QVERIFY(!backups->message()->contains(QStringLiteral("river-sun-42")));
            shoot(backups.get(), "org.admin-backup");
            QPushButton *check = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((check = pressable(backups.get(), QStringLiteral("checkBackup"))) && check->isEnabled(), kWait);
            press(check);
            QTRY_VERIFY2_WITH_TIMEOUT(backups->message().value_or(QString()).startsWith(QLatin1String("This backup is intact and can be restored.")),
                                      qPrintable(backups->message().value_or(QString())), kWait);
        }
        QVERIFY2(session.stop(), qPrintable(session.failure()));
    }
};

QTEST_MAIN(InstallCareJourney)
#include "tst_installcare_journey.moc"
