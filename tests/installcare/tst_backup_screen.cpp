// The backup page against the fake agent: the recovery box (the real agent never switches backups
// on by itself), the passphrase's length checked only after a dialog and before anything is sent,
// automatic backups turned on (schedule, then the first backup, its failure told), the restore
// confirmed before the length check, "Turn off" without a passphrase, and failures of the agent
// (refused, out of time) told on the page with the buttons back.
#include "core/agent/agent_client.h"
#include "core/platform/platform_services.h"
#include "kit/kit_style.h"
#include "screens/installcare/backup_screen.h"
#include "installcare/recording_agent.h"
#include "support/fake_pickers.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The status of an agent with automatic backups off. It is a bare object, so each user wraps it
// under a command name: replies() puts it under backupStatus, and the turn-off test also under
// stopBackupSchedule.
const char *kOff = R"({"configured":false,"intervalHours":null,"folder":null,"keep":null,"lastSuccessAt":null,"lastError":null,)"
                   R"("overdue":false,"automatic":false,"recoveryPassphrase":null})";

// The page over a fake agent.
struct Page : RecordingAgent
{
    // Being a member of the derived struct, the screen is destroyed before the RecordingAgent
    // base, so the agent whose raw pointer it was given outlives it.
    std::unique_ptr<BackupScreen> screen;

    using RecordingAgent::RecordingAgent;
    // Launches the agent first, as the screen is built on it, then returns once backupStatus is
    // among the recorded commands. That tells that the page has asked, not that the answer is
    // drawn, so the tests still wait for the widgets they read.
    bool open()
    {
        if (!launch())
            return false;
        screen = std::make_unique<BackupScreen>(agent.get());
        screen->resize(1000, 800);
        screen->show();
        return QTest::qWaitFor([&] { return commands().contains(QStringLiteral("backupStatus")); });
    }
    void type(const QString &passphrase) { typeAsUser(screen->passphraseField()->lineEdit(), passphrase); }
    void press(const char *name) { clickAsUser(waitShown<QPushButton>(screen.get(), QString::fromLatin1(name))); }
    // Folds "no message" into an empty string, which is handy for comparing texts. A test that
    // must tell that nothing was said asks screen->message() itself.
    QString message() const { return screen->message().value_or(QString()); }
};

// The extra replies go inside the same object, so they must start with a comma and leave the last
// brace out: passing ,"backup":{"bytes":48213} gives an object with the two keys backupStatus and
// backup.
QByteArray replies(const char *extra = "") { return QByteArray(R"({"backupStatus":)") + kOff + extra + "}"; }

} // namespace

class TestBackupScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }
    // Runs after every test and every data row. The picker is set for the whole process, so
    // without this a fake path would be handed on to the next test.
    void cleanup() { PlatformServices::setFilePicker(nullptr); }

    // Month and day are padded to two digits: 3 and 9 become 03 and 09.
    void proposedName() { QCOMPARE(BackupScreen::proposedName(QDate(2026, 3, 9)), QStringLiteral("veltora-backup-2026-03-09.vtbk")); }

    void theRecoveryBoxFillsTheField()
    {
        // automatic is true and a recovery passphrase is present here; kOff has false and null in
        // their place, which is the case of the next test.
        Page p(R"({"backupStatus":{"configured":true,"intervalHours":24,"folder":"/srv/backups","keep":14,"lastSuccessAt":null,)"
               R"("automatic":true,"recoveryPassphrase":"river-sun-42x"}})");
        QVERIFY(p.open());
        QLabel *secret = waitShown<QLabel>(p.screen.get(), QStringLiteral("recovery-passphrase"));
        QVERIFY(secret);
        QCOMPARE(secret->text(), QStringLiteral("river-sun-42x"));
        QCOMPARE(shownTextIn(p.screen.get(), QStringLiteral("autoStatus")),
                 QStringLiteral("On: every 24 hours to /srv/backups, keeping the newest 14. Last successful backup: none yet."));
        QVERIFY(waitShown<QPushButton>(p.screen.get(), QStringLiteral("turnOff")));
        QCOMPARE(waitShown<QPushButton>(p.screen.get(), QStringLiteral("chooseFolder"))->text(), QStringLiteral("Change folder"));
        shoot(p.screen.get(), "admin-backup-recovery");
        p.press("useRecovery");
        QCOMPARE(p.screen->passphraseField()->text(), QStringLiteral("river-sun-42x"));
        // Filling the field from the recovery box is done in the page alone: the status read at
        // opening is still the one command sent.
        QCOMPARE(p.commands(), QStringList{QStringLiteral("backupStatus")});
    }

    void noRecoveryBoxWithoutAutomatic()
    {
        Page p(replies());
        QVERIFY(p.open());
        // Wait for a control that the drawn status brings before looking for what must be absent;
        // on a page not drawn yet the absence would prove nothing.
        QTRY_VERIFY(p.screen->findChild<QWidget *>(QStringLiteral("chooseFolder")));
        QVERIFY(!p.screen->findChild<QLabel *>(QStringLiteral("recovery-passphrase")));
        QVERIFY(shownTextIn(p.screen.get(), QStringLiteral("autoStatus")).startsWith(QStringLiteral("Off. Enter a passphrase above")));
        QVERIFY(!p.screen->findChild<QPushButton *>(QStringLiteral("turnOff")));
    }

    void thePassphraseIsCheckedAfterTheDialog_data()
    {
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<bool>("sent");
        // The rows sit on both sides of the limit: 9 characters are refused, 10 are sent.
        QTest::newRow("9 characters") << QStringLiteral("123456789") << false;
        QTest::newRow("10 characters") << QStringLiteral("1234567890") << true;
        // The accented letter counts as one of the ten characters, though it takes two bytes in
        // UTF-8.
        QTest::newRow("10 with an accent") << QStringLiteral("passéword1") << true;
    }

    void thePassphraseIsCheckedAfterTheDialog()
    {
        QFETCH(QString, passphrase);
        QFETCH(bool, sent);
        // The agent could answer "backup" in each row, so in the refused row it is the page that
        // holds the command back.
        Page p(replies(R"(,"backup":{"bytes":48213})"));
        QVERIFY(p.open());
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(p.dir.filePath(QStringLiteral("b.vtbk"))));
        // The counter is static and outlives a row, so it is set back to zero before the one call
        // expected below.
        FakePicker::calls = 0;
        p.type(passphrase);
        p.press("createBackup");
        QTRY_VERIFY(p.screen->message().has_value());
        // One call in the 9 character row too: the file is asked for first and the length is
        // looked at afterwards.
        QCOMPARE(FakePicker::calls, 1);
        if (sent) {
            QCOMPARE(p.message(), QStringLiteral("Backup saved (48213 bytes). Keep it, and the passphrase, somewhere safe and away from this computer."));
            QCOMPARE(p.commands().last(), QStringLiteral("backup"));
        } else {
            QCOMPARE(p.message(), QStringLiteral("Use a passphrase of at least 10 characters."));
            QCOMPARE(p.commands(), QStringList{QStringLiteral("backupStatus")});
        }
        // The passphrase reaches neither the page's text nor anything but the agent's line.
        QVERIFY(!p.message().contains(passphrase));
    }

    void aCancelledDialogDoesNothing()
    {
        Page p(replies());
        QVERIFY(p.open());
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(QString()));
        // Too short on purpose. If a cancelled dialog still led on to the length check, the
        // message about 10 characters would appear.
        p.type(QStringLiteral("123"));
        p.press("checkBackup");
        // There is no event to wait for when nothing should happen, so the page gets 200 ms to do
        // something before it is looked at.
        QTest::qWait(200);
        QVERIFY(!p.screen->message());
        QCOMPARE(p.commands(), QStringList{QStringLiteral("backupStatus")});
    }

    void turningOnSchedulesThenBacksUp()
    {
        // Both commands answer with a status object. The failed first backup is not an agent error
        // but a normal backupNow reply whose lastError holds a text, and the page puts that text
        // at the end of its message.
        Page p(replies(R"(,"setBackupSchedule":{"configured":true,"intervalHours":24,"folder":"/srv/b","keep":14,"lastSuccessAt":null},)"
                       R"("backupNow":{"configured":true,"intervalHours":24,"folder":"/srv/b","keep":14,"lastSuccessAt":null,"lastError":"The disk is full."})"));
        QVERIFY(p.open());
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(QStringLiteral("/srv/b")));
        p.type(QStringLiteral("a long passphrase"));
        p.press("chooseFolder");
        QTRY_VERIFY(p.screen->message().has_value());
        QCOMPARE(p.message(), QStringLiteral("Automatic backups are on, but the first backup failed: The disk is full."));
        // mid(1) leaves out the status read at opening. The order counts: the schedule is set
        // before the first backup is asked for.
        QCOMPARE(p.commands().mid(1), (QStringList{QStringLiteral("setBackupSchedule"), QStringLiteral("backupNow")}));
        // The status is read again after the backup: its line follows once that answer is drawn.
        QTRY_VERIFY(shownTextIn(p.screen.get(), QStringLiteral("autoStatus")).startsWith(QStringLiteral("On: every 24 hours to /srv/b")));
        // The page has to come to rest even though the first backup failed.
        QTRY_VERIFY(!p.screen->isBusy());
    }

    void theFirstBackupSaved()
    {
        // The same two replies as in the failing case, but lastError is null and lastSuccessAt has
        // a time, so the message tells of a saved backup.
        Page p(replies(R"(,"setBackupSchedule":{"configured":true,"intervalHours":24,"folder":"/srv/b","keep":14},)"
                       R"("backupNow":{"configured":true,"intervalHours":24,"folder":"/srv/b","keep":14,"lastSuccessAt":"2026-12-17T09:00:00Z","lastError":null})"));
        QVERIFY(p.open());
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(QStringLiteral("/srv/b")));
        p.type(QStringLiteral("a long passphrase"));
        p.press("chooseFolder");
        QTRY_COMPARE(p.message(), QStringLiteral("Automatic backups are on. The first backup has been saved."));
    }

    void restoreConfirmsBeforeTheLengthCheck()
    {
        Page p(replies());
        QVERIFY(p.open());
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(QStringLiteral("/srv/b/old.vtbk")));
        // Five characters, so the length check is bound to refuse once it is reached.
        p.type(QStringLiteral("short"));
        p.press("restoreBackup");
        QDialog *confirm = waitForDialog(QStringLiteral("Replace current records?"));
        QVERIFY(confirm);
        QVERIFY(showsText(confirm, QStringLiteral("The records on this computer will be replaced by the backup. "
                                                  "The current records are kept aside, not deleted.")));
        // No message while the dialog is open: the length check has not run yet.
        QVERIFY(!p.screen->message());
        clickAsUser(dialogButton(confirm, QStringLiteral("Restore")));
        QTRY_COMPARE(p.message(), QStringLiteral("Use a passphrase of at least 10 characters."));
        // Confirming was not enough: the short passphrase stops the restore before any command
        // leaves the page.
        QCOMPARE(p.commands(), QStringList{QStringLiteral("backupStatus")});
    }

    void turnOffNeedsNoPassphrase()
    {
        // The status must say configured, or there is no "Turn off" button to press.
        Page p(R"({"backupStatus":{"configured":true,"intervalHours":24,"folder":"/srv/b","keep":14},"stopBackupSchedule":)" + QByteArray(kOff) + "}");
        QVERIFY(p.open());
        p.press("turnOff");
        QTRY_COMPARE(p.message(), QStringLiteral("Automatic backups are off."));
        QCOMPARE(p.commands().last(), QStringLiteral("stopBackupSchedule"));
        // The backupStatus reply of this agent says configured, so the "Off." line has to come
        // from the answer to stopBackupSchedule.
        QTRY_VERIFY(shownTextIn(p.screen.get(), QStringLiteral("autoStatus")).startsWith(QStringLiteral("Off.")));
    }

    void agentFailuresAreToldAndTheButtonsComeBack_data()
    {
        // "failing" maps a command to the error the agent gives for it; "silent" names a command
        // it leaves without an answer.
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<QByteArray>("silent");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << QByteArray(R"({"verifyBackup":"The passphrase does not open this backup."})") << QByteArray()
                                 << "The passphrase does not open this backup.";
        // An empty message means that the page must say something but the wording is left open.
        QTest::newRow("out of time") << QByteArray("{}") << QByteArray("verifyBackup") << "";
    }

    void agentFailuresAreToldAndTheButtonsComeBack()
    {
        QFETCH(QByteArray, failing);
        QFETCH(QByteArray, silent);
        QFETCH(QString, message);
        Page p(replies(), failing, silent);
        // A short limit of 400 ms makes the silent row run out of time well inside the 5000 ms
        // allowed below.
        p.agent->setCommandLimit(QStringLiteral("verifyBackup"), std::chrono::milliseconds(400));
        QVERIFY(p.open());
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(QStringLiteral("/srv/b/old.vtbk")));
        p.type(QStringLiteral("a long passphrase"));
        p.press("checkBackup");
        // Waits for the check to have begun, or to be over already if the refusal came quickly.
        // Without it the wait for "not busy" could succeed before the work had started.
        QTRY_VERIFY(p.screen->isBusy() || p.screen->message().has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!p.screen->isBusy(), 5000);
        QVERIFY(p.screen->message().has_value());
        if (!message.isEmpty())
            QCOMPARE(p.message(), message);
        else
            QVERIFY(!p.message().isEmpty());
        QVERIFY(waitShown<QPushButton>(p.screen.get(), QStringLiteral("checkBackup"))->isEnabled());
        // findChild finds hidden widgets too, so the busy bar must be gone, not merely out of
        // sight.
        QVERIFY(!p.screen->findChild<QProgressBar *>(QStringLiteral("busyBar")));
    }
};

// The test class has Q_OBJECT and is defined in a source file, so its moc code is included after
// it.
QTEST_MAIN(TestBackupScreen)
#include "tst_backup_screen.moc"
