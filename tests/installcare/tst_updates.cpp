// Updates against the fake agent: the one routine that installs and ends the program (the exit
// recorded, never taken), the updates page (its first look, the offer card's precedence, sizes,
// the refresh timer that reads only while busy, a failed download), and the prompt after sign-in
// (when it checks, when it stays silent, a required update that cannot be put off, the progress
// read from the polls).
#include "core/agent/agent_client.h"
#include "core/platform/platform_services.h"
#include "kit/kit_style.h"
#include "screens/installcare/update_prompt.h"
#include "screens/installcare/update_screen.h"
#include "installcare/recording_agent.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Stands in for the real exit so that an install does not end the test program. The list is static
// because the object itself is handed over to PlatformServices, and the tests still need to read
// the codes.
struct RecordedExit final : ProcessExit
{
    // Unlike a real exit this returns, so whatever follows the call in the install routine still
    // runs here.
    void exitNow(int code) override { codes.append(code); }
    static inline QList<int> codes;
};

// 52428800 bytes is 50 × 1048576, hence the "50 MB" expected below. The download is idle and the
// update optional, so both the page and the prompt start by offering the download.
const char *kOffer = R"({"currentVersion":"1.1.0","available":{"version":"1.2.0","required":false,"releaseDate":"2026-12-01",)"
                     R"("sizeBytes":52428800,"notes":["Faster billing"],"databaseChanges":true},"download":{"state":"idle","received":0,"total":0},)"
                     R"("downloaded":false,"settings":{"autoCheck":true,"channel":"stable","installMode":"ask"},"history":[]})";

using Agent = RecordingAgent;

// The prompt does not hand its dialog to the test, so it is looked up among the top-level windows.
// Hidden ones are passed over, since a closed dialog may still exist; null means that none is on
// screen.
UpdateDialog *shownDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<UpdateDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Keeps the order in which the dialog lists its buttons, so comparing the result checks their
// order as well as their wording.
QStringList buttonTexts(UpdateDialog *d)
{
    QStringList out;
    for (QPushButton *b : d->buttons())
        out << b->text();
    return out;
}

} // namespace

class TestUpdates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The exit has to be replaced here, before an install can be
    // tried, or the first successful one would end the test program.
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        PlatformServices::setProcessExit(std::make_unique<RecordedExit>());
    }
    // Qt calls this before each test and each data row. The codes are static, so without clearing
    // them an exit from one row would be counted in the next.
    void init() { RecordedExit::codes.clear(); }

    // Sizes are shown as whole megabytes of 1048576 bytes, so 1.4 becomes 1. A size that is absent
    // or written as text leaves the size out altogether, with its bullet, instead of showing 0 MB.
    void sizes()
    {
        QCOMPARE(UpdateScreen::megabytes(50.0 * 1048576), QStringLiteral("50"));
        QCOMPARE(UpdateScreen::megabytes(1.4 * 1048576), QStringLiteral("1"));
        QCOMPARE(UpdateDialog::sizeText(json::parse(R"({"sizeBytes":52428800})").as_object()), QStringLiteral(" • 50 MB"));
        QCOMPARE(UpdateDialog::sizeText(json::parse(R"({"sizeBytes":"52428800"})").as_object()), QString());
        QCOMPARE(UpdateDialog::sizeText(json::object()), QString());
    }

    // scripted holds the replies, failing maps a command to its error text, and silent names a
    // command that gets no answer. In the toast column "*" accepts any wording, as long as
    // something is shown.
    void installAndExit_data()
    {
        QTest::addColumn<QByteArray>("scripted");
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<QByteArray>("silent");
        QTest::addColumn<bool>("exits");
        QTest::addColumn<bool>("shutdown");
        QTest::addColumn<QString>("toast");
        QTest::newRow("installed") << QByteArray(R"({"updateInstall":{"manual":false}})") << QByteArray("{}") << QByteArray() << true << true << "";
        // With manual set the program has nothing to restart for: it stays open, the agent is not
        // told to shut down, and no error is shown.
        QTest::newRow("package manager") << QByteArray(R"({"updateInstall":{"manual":true}})") << QByteArray("{}") << QByteArray() << false << false << "";
        // The agent's own sentence has to reach the user unchanged.
        QTest::newRow("refused") << QByteArray("{}") << QByteArray(R"({"updateInstall":"Download the update before installing it."})") << QByteArray()
                                 << false << false << "Download the update before installing it.";
        QTest::newRow("out of time") << QByteArray("{}") << QByteArray("{}") << QByteArray("updateInstall") << false << false << "*";
    }

    void installAndExit()
    {
        QFETCH(QByteArray, scripted);
        QFETCH(QByteArray, failing);
        QFETCH(QByteArray, silent);
        QFETCH(bool, exits);
        QFETCH(bool, shutdown);
        QFETCH(QString, toast);
        Agent a(scripted, failing, silent);
        // The limit for the unanswered command is cut to 300 ms, so that it gives up well inside
        // the 8 s allowed for the whole call.
        if (!silent.isEmpty())
            a.agent->setCommandLimit(QStringLiteral("updateInstall"), std::chrono::milliseconds(300));
        QVERIFY(a.launch());
        Screen place(nullptr);
        place.resize(800, 600);
        place.show();
        // The routine gets a visible screen because its errors are shown there as toasts.
        const auto done = runCall(installUpdateAndExit(a.agent.get(), &place), 8000);
        QVERIFY(done.finished);
        // Success means exactly one exit with code 0; the other rows must record none, so a failed
        // install leaves the program running.
        QCOMPARE(RecordedExit::codes, exits ? QList<int>{0} : QList<int>{});
        QCOMPARE(a.commands().contains(QStringLiteral("shutdown")), shutdown);
        if (toast == QLatin1String("*"))
            QVERIFY(!lastToast(&place).isEmpty());
        else
            QCOMPARE(lastToast(&place), toast);
    }

    // updateStatus never answers, so the page has to draw itself from no data at all: an empty
    // version, no history, and automatic checks shown as off until the agent says otherwise.
    void thePageBeforeTheFirstReply()
    {
        Agent a("{}", "{}", "updateStatus");
        QVERIFY(a.launch());
        UpdateScreen page(a.agent.get());
        page.show();
        QTRY_COMPARE(shownTextIn(&page, QStringLiteral("versionLine")), QStringLiteral("Current version:    •   Last checked: never"));
        QVERIFY(waitShown<QLabel>(&page, QStringLiteral("latest")));
        QVERIFY(showsText(&page, QStringLiteral("No updates yet.")));
        QVERIFY(!waitShown<QCheckBox>(&page, QStringLiteral("autoCheck"))->isChecked());
    }

    // The rows go from highest precedence to lowest: manual command, install, progress, download
    // button.
    void theOfferCard_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("shows");
        // This update is also marked as downloaded, so the row shows that the manual command wins
        // over the install button.
        QTest::newRow("package manager") << QByteArray(R"({"available":{"version":"2.0.0","sizeBytes":1468006},"downloaded":true,)"
                                                       R"("manualInstall":{"command":"sudo apt upgrade veltora"},"download":{"state":"done"}})")
                                         << "manualCommand";
        QTest::newRow("downloaded") << QByteArray(R"({"available":{"version":"2.0.0"},"downloaded":true,"download":{"state":"done"}})")
                                    << "installRestart";
        QTest::newRow("downloading") << QByteArray(R"({"available":{"version":"2.0.0"},"downloaded":false,"download":{"state":"downloading","received":5,"total":10}})")
                                     << "downloadBar";
        // A failed download falls back to the download button, so the user can try again with the
        // reason beside it.
        QTest::newRow("not yet") << QByteArray(R"({"available":{"version":"2.0.0"},"downloaded":false,"download":{"state":"failed","error":"The disk is full."}})")
                                 << "downloadNow";
    }

    void theOfferCard()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, shows);
        Agent a(R"({"updateStatus":)" + status + "}");
        QVERIFY(a.launch());
        UpdateScreen page(a.agent.get());
        page.show();
        QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("offerCard")));
        const QStringList kinds{QStringLiteral("manualCommand"), QStringLiteral("installRestart"), QStringLiteral("downloadBar"),
                                QStringLiteral("downloadNow")};
        // Checks all four kinds each time, so a card that shows the right control together with
        // another one also fails.
        for (const QString &kind : kinds)
            QCOMPARE(page.findChild<QWidget *>(kind) != nullptr, kind == shows);
        if (shows == QLatin1String("downloadNow"))
            QTRY_COMPARE(shownTextIn(&page, QStringLiteral("downloadError")), QStringLiteral("The disk is full."));
        // The status has no release date, so its place stays blank; 1468006 bytes is about 1.4 MB
        // and shows as 1.
        if (shows == QLatin1String("manualCommand"))
            QTRY_COMPARE(shownTextIn(&page, QStringLiteral("offerReleased")), QStringLiteral("Released    •   1 MB"));
        if (shows == QLatin1String("downloadBar")) {
            auto *bar = waitShown<QProgressBar>(&page, QStringLiteral("downloadBar"));
            QVERIFY(bar);
            // The bar counts in thousandths: 5 of 10 received gives 500.
            QCOMPARE(bar->value(), 500);
        }
    }

    // updateDownload gets no answer, so the page stays busy after the click and the polling can be
    // watched for as long as needed.
    void theTimerReadsOnlyWhileBusy()
    {
        Agent a(QByteArray(R"({"updateStatus":)") + kOffer + "}", "{}", "updateDownload");
        QVERIFY(a.launch());
        UpdateScreen page(a.agent.get());
        // Polls every 40 ms so that several fit into a short test.
        page.refreshTimer()->setInterval(40);
        page.show();
        QTRY_VERIFY(page.findChild<QPushButton *>(QStringLiteral("downloadNow")));
        QTRY_COMPARE(shownTextIn(&page, QStringLiteral("offerReleased")), QStringLiteral("Released 2026-12-01   •   50 MB"));
        // 300 ms would hold about seven polls. The count staying at 1, the page's first read,
        // shows that an idle page does not poll.
        QTest::qWait(300);
        QCOMPARE(a.count(QStringLiteral("updateStatus")), 1);
        clickAsUser(waitShown<QPushButton>(&page, QStringLiteral("downloadNow")));
        QVERIFY(page.isBusy());
        // Three reads are the first one plus at least two polls, so the timer repeats and does not
        // fire just once.
        QTRY_VERIFY(a.count(QStringLiteral("updateStatus")) >= 3);
        // The button is looked up anew on each try, because a poll draws the page again and may
        // replace it.
        QTRY_VERIFY(!waitShown<QPushButton>(&page, QStringLiteral("checkNow"))->isEnabled());
        shoot(&page, "admin-updates-downloading");
    }

    // While a download runs the page is drawn again at every poll: a drop-down reached with the
    // keyboard keeps the focus, and the next key still changes it.
    void aPollKeepsTheDropDownInFocus()
    {
        Agent a(QByteArray(R"({"updateStatus":)") + kOffer + "}", "{}", "updateDownload");
        QVERIFY(a.launch());
        UpdateScreen page(a.agent.get());
        page.refreshTimer()->setInterval(40);
        page.show();
        page.activateWindow();
        clickAsUser(waitShown<QPushButton>(&page, QStringLiteral("downloadNow")));
        QVERIFY(page.isBusy());
        // A QPointer turns null when its widget is deleted, which is how the test notices below
        // that a poll has replaced the drop-down.
        QPointer<QComboBox> channel = waitShown<QComboBox>(&page, QStringLiteral("channel"));
        QVERIFY(channel);
        channel->setFocus(Qt::TabFocusReason); // as the Tab key leaves it
        QTRY_VERIFY(!channel); // drawn again by a poll
        // The old drop-down is gone, so the focus must now be on the new one with the same name;
        // otherwise the next key would go elsewhere.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && focus->objectName() == QLatin1String("channel"), qPrintable(user_input_detail::describe(focus)));
        // One step down moves the channel from "stable" to "testing" and must send the settings
        // once, which shows that the new drop-down is wired up as well as focused.
        pressKeyAsUser(Qt::Key_Down);
        QTRY_COMPARE(a.count(QStringLiteral("updateSettings")), 1);
        QFile sent(a.record);
        QVERIFY(sent.open(QIODevice::ReadOnly));
        QVERIFY(sent.readAll().contains(R"("channel":"testing")"));
    }

    // The failed download must also end the busy state, or the check button would stay disabled
    // and the error could not be cleared. The check succeeds with the same offer, and that success
    // removes the message.
    void aFailedDownloadIsToldAndClearedByTheNextCheck()
    {
        Agent a(QByteArray(R"({"updateStatus":)") + kOffer + R"(,"updateCheck":)" + kOffer + "}",
                R"({"updateDownload":"The update could not be downloaded (ENOSPC)."})");
        QVERIFY(a.launch());
        UpdateScreen page(a.agent.get());
        page.show();
        clickAsUser(waitShown<QPushButton>(&page, QStringLiteral("downloadNow")));
        QTRY_COMPARE(page.error().value_or(QString()), QStringLiteral("The update could not be downloaded (ENOSPC)."));
        QVERIFY(!page.isBusy());
        clickAsUser(waitShown<QPushButton>(&page, QStringLiteral("checkNow")));
        QTRY_VERIFY(!page.error());
    }

    // Goes through the question twice: declining must send nothing, and accepting must run the
    // install up to the recorded exit.
    void installAsksFirst()
    {
        Agent a(R"({"updateStatus":{"available":{"version":"2.0.0"},"downloaded":true},"updateInstall":{"manual":false}})");
        QVERIFY(a.launch());
        UpdateScreen page(a.agent.get());
        page.show();
        clickAsUser(waitShown<QPushButton>(&page, QStringLiteral("installRestart")));
        auto *confirm = waitShown<QDialog>(&page, QStringLiteral("installConfirm"));
        QVERIFY(confirm);
        clickAsUser(dialogButton(confirm, QStringLiteral("Not now")));
        // A command sent by mistake would arrive a little later, so the test waits before stating
        // that none was sent.
        QTest::qWait(200);
        QVERIFY(!a.commands().contains(QStringLiteral("updateInstall")));
        clickAsUser(waitShown<QPushButton>(&page, QStringLiteral("installRestart")));
        // The second click opens the question again, so the dialog is looked up afresh and the
        // earlier pointer is not reused.
        confirm = waitShown<QDialog>(&page, QStringLiteral("installConfirm"));
        clickAsUser(dialogButton(confirm, QStringLiteral("Install and restart")));
        QTRY_COMPARE(RecordedExit::codes, QList<int>{0});
    }

    // A missing autoCheck counts as on; only an explicit false stops the check. An offer already
    // in the status makes a check needless, even though autoCheck is true there.
    void thePromptChecksOnlyWhenAsked_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("checks");
        QTest::newRow("autoCheck absent") << QByteArray(R"({"currentVersion":"1.1.0","settings":{}})") << true;
        QTest::newRow("autoCheck false") << QByteArray(R"({"currentVersion":"1.1.0","settings":{"autoCheck":false}})") << false;
        QTest::newRow("an offer known") << QByteArray(kOffer) << false;
    }

    void thePromptChecksOnlyWhenAsked()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, checks);
        Agent a(R"({"updateStatus":)" + status + R"(,"updateCheck":{"currentVersion":"1.1.0"}})");
        QVERIFY(a.launch());
        Screen place(nullptr);
        place.show();
        // Started without waiting for it to finish, so the test can go on to look at the dialog
        // and close it.
        spawn(&place, promptForUpdateOnOpen(&place, a.agent.get()));
        QTRY_VERIFY(a.count(QStringLiteral("updateStatus")) == 1);
        // Gives an unwanted check time to be sent; counting straight after the status read could
        // miss it.
        QTest::qWait(200);
        QCOMPARE(a.count(QStringLiteral("updateCheck")), checks ? 1 : 0);
        UpdateDialog *d = shownDialog();
        // The reply to updateCheck holds no offer, so a dialog may appear only in the row whose
        // status already had one.
        QCOMPARE(d != nullptr, status == QByteArray(kOffer));
        if (d) {
            QCOMPARE(d->findChild<QLabel *>(QStringLiteral("versionLine"))->text(), QStringLiteral("You are on version 1.1.0 • 50 MB"));
            QCOMPARE(buttonTexts(d), (QStringList{QStringLiteral("Later"), QStringLiteral("Download update")}));
            // An optional update can be dismissed with Escape, in contrast to the required one
            // below.
            QTest::keyClick(d, Qt::Key_Escape);
            QTRY_VERIFY(!shownDialog());
        }
    }

    // A failing status read must end the prompt quietly, with no dialog and no toast, so that a
    // stopped agent does not greet the user with an error after sign-in.
    void aStoppedAgentGivesNoDialog()
    {
        Agent a("{}", R"({"updateStatus":"The service is shutting down."})");
        QVERIFY(a.launch());
        Screen place(nullptr);
        place.show();
        const auto done = runCall(promptForUpdateOnOpen(&place, a.agent.get()));
        QVERIFY(done.finished);
        QVERIFY(!shownDialog());
        QCOMPARE(lastToast(&place), QString());
    }

    // With required set the "Later" button is left out and the version line gains a closing
    // sentence. The dialog must then stay up whatever is tried.
    void aRequiredUpdateCannotBePutOff()
    {
        Agent a(R"({"updateStatus":{"currentVersion":"1.1.0","available":{"version":"2.0.0","required":true},"downloaded":false}})");
        QVERIFY(a.launch());
        Screen place(nullptr);
        place.show();
        spawn(&place, promptForUpdateOnOpen(&place, a.agent.get()));
        QTRY_VERIFY(shownDialog());
        UpdateDialog *d = shownDialog();
        QCOMPARE(buttonTexts(d), QStringList{QStringLiteral("Download update")});
        QVERIFY(d->findChild<QLabel *>(QStringLiteral("versionLine"))->text().endsWith(
            QStringLiteral("\nThis update is required to keep using the software.")));
        shoot(d, "update-prompt-required");
        // Tries the ways out in turn: Escape, reject(), close() and a click on the screen behind.
        // Comparing the pointer at the end shows that the same dialog stayed, not that a new one
        // was opened.
        QTest::keyClick(d, Qt::Key_Escape);
        d->reject();
        d->close();
        QTest::mouseClick(&place, Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY(shownDialog() == d);
    }

    // updateDownload never answers, so the bar can only move by what the polls read. The status
    // replies are handed out in order: the prompt's first read gets the offer, then the polls get
    // 100 and 300 of 400.
    void theProgressComesFromThePolls()
    {
        const QByteArray step = R"({"currentVersion":"1.1.0","available":{"version":"2.0.0"},"downloaded":false,"download":{"state":"downloading","received":%1,"total":400}})";
        QByteArray replies = R"({"updateStatus":{"$replies":[)" + QByteArray(kOffer) + "," + QByteArray(step).replace("%1", "100") + ","
                             + QByteArray(step).replace("%1", "300") + "]}}";
        Agent a(replies, "{}", "updateDownload");
        QVERIFY(a.launch());
        Screen place(nullptr);
        place.show();
        spawn(&place, promptForUpdateOnOpen(&place, a.agent.get()));
        QTRY_VERIFY(shownDialog());
        UpdateDialog *d = shownDialog();
        // Set before the click, so that the polling started by the download already runs at the
        // short interval.
        d->pollTimer()->setInterval(40);
        clickAsUser(d->findChild<QPushButton *>(QStringLiteral("downloadUpdate")));
        QTRY_COMPARE(d->findChild<QPushButton *>(QStringLiteral("downloadUpdate"))->text(), QStringLiteral("Downloading…"));
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("later"))->isEnabled());
        // The bar may not exist until a poll reports progress, so it is looked up on each try and
        // checked for null. 300 of 400 in thousandths is 750.
        QTRY_VERIFY(d->findChild<QProgressBar *>(QStringLiteral("downloadBar"))
                    && d->findChild<QProgressBar *>(QStringLiteral("downloadBar"))->value() == 750);
        shoot(d, "update-prompt-downloading");
        // The download is still unanswered, so the test has to end the dialog itself; it is made
        // dismissable first so that closing it is allowed.
        d->setDismissable(true);
        d->done(QDialog::Rejected);
    }
};

QTEST_MAIN(TestUpdates)
#include "tst_updates.moc"
