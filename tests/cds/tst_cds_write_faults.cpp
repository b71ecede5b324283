// The gap rule a medical director adds, against each fault a write meets on its way: sent once
// under one request key, the user told what happened, and the dialog back with what was typed
// whenever the rule was not surely saved; a second press after an unclear answer reuses the key.
#include "cds_fixture.h"
#include "screens/cds/cds_feedback_screen.h"
#include "support/kit_screen.h"
#include "support/write_faults.h"

#include <QDialog>
#include <QSignalSpy>

using namespace cdstest;

class TestCdsWriteFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addingAGapRule_data()
    {
        QTest::addColumn<WriteFault>("fault");
        QTest::newRow("server error") << WriteFault::ServerError;
        QTest::newRow("dropped, then answered") << WriteFault::DropThenAnswer;
        QTest::newRow("answer cut") << WriteFault::CutBody;
        QTest::newRow("no answer") << WriteFault::NoReply;
        QTest::newRow("not JSON") << WriteFault::NotJson;
    }
    void addingAGapRule()
    {
        QFETCH(WriteFault, fault);
        WriteFaultFixture<CdsFeedbackScreen> f;
        f.backend.reply("GET", "/api/cds/feedback/dashboard", 200, j(R"({"total":0,"feedbackItems":[]})"));
        f.backend.reply("GET", "/api/cds/gap-rules", 200, j(R"({"data":[]})"));
        scriptWriteFault(f.backend, "POST", "/api/cds/gap-rules", fault, j(R"({"id":"R9"})"));
        f.open(1200);
        QTRY_VERIFY(f.screen->findChild<QPushButton *>(QStringLiteral("addRule"))->isVisible());

        clickAsUser(f.screen->findChild<QPushButton *>(QStringLiteral("addRule")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add Gap Rule"));
        QVERIFY(dialog);
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("ruleName"))->lineEdit(), QStringLiteral("Missing Allergy Status"));
        clickAsUser(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        checkSentOnce(f.backend, "POST", "/api/cds/gap-rules", fault);
        if (fault == WriteFault::DropThenAnswer) {
            QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Gap rule added"));
            checkDialogAfterFirstPress(true, dialog, QStringLiteral("Add Gap Rule"));
            return;
        }
        if (fault == WriteFault::ServerError)
            QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Error: ") + QString::fromLatin1(kServerErrorMessage));
        // Not surely saved: the dialog comes back as typed.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 15000);
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("ruleName"))->text(), QStringLiteral("Missing Allergy Status"));
        if (!uncertain(fault))
            return;
        // Pressed again after an unclear answer: the same request key, so the backend writes once.
        f.backend.reply("POST", "/api/cds/gap-rules", 201, j(R"({"id":"R9"})"));
        clickAsUser(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")));
        QTRY_COMPARE(f.backend.requestsTo("POST", "/api/cds/gap-rules").size(), 2);
        QCOMPARE(distinctKeys(f.backend.requestsTo("POST", "/api/cds/gap-rules")), 1);
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Gap rule added"));
    }
};

QTEST_MAIN(TestCdsWriteFaults)
#include "tst_cds_write_faults.moc"
