// The provider agreements' named writes through the faults a write meets: sent once under one
// request key, the user told what happened (the agreement read back after an unclear answer), the
// new-agreement dialog brought back as typed and an agreement's dialog kept with what was typed
// when the write was not done, and a second press after an unclear answer reusing the first one's
// key. One write at a time: a second press while one runs sends nothing.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/network/network_agreements_tabs.h"
#include "support/fake_backend.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

json::value parse(const QByteArray &text) { return jsonDecodeBytes(text); }

// The paths follow one agreement, ag-1, through the list, its detail and its writes. kOfProvider
// has two uses: GET lists the agreements of provider p2 and POST creates a draft for it.
const QString kList = QStringLiteral("/api/network/provider-agreements");
const QString kSummary = QStringLiteral("/api/network/provider-agreements/summary");
const QString kDetail = QStringLiteral("/api/network/provider-agreements/ag-1");
const QString kOfProvider = QStringLiteral("/api/network/providers/p2/agreements");

// The list shows one row whatever the write under test. Its status stays ACTIVE even where the
// detail says DRAFT, because the dialog's state is scripted through kDetail.
const QByteArray kRows = R"([{"id":"ag-1","agreementReference":"PA-001","providerName":"Lakeside Clinic",
    "agreementType":"REFERRAL_PARTNER_AGREEMENT","status":"ACTIVE","expiryDate":null}])";

// Builds the detail record by joining text. The extra part goes in directly after the status
// value, so it must start with a comma: "DRAFT" with `,"hasMainDocument":true` ends as
// `"status":"DRAFT","hasMainDocument":true}`.
QByteArray agreement(const char *status, const char *extra = "")
{
    return QByteArray(R"({"id":"ag-1","agreementReference":"PA-001","providerName":"Lakeside Clinic",
        "agreementType":"REFERRAL_PARTNER_AGREEMENT","agreementVersion":"v1","effectiveDate":"2026-01-01","expiryDate":null,
        "status":")") + status + "\"" + extra + "}";
}

// All that differs between the named writes: where the write goes, what the user is told, what the
// backend holds before and after, and which button starts it. One test body can then run them all.
struct Write
{
    QString path;
    QString success;
    QString what;
    QByteArray before;  // the agreement the dialog opens on
    QByteArray after;   // the agreement once the write is done
    QString button;     // the press, by name, in the agreement's dialog
};

// The three names tested here are the writes on an existing agreement; what is left over is
// "create", the fourth name in the rows.
Write writeNamed(const QString &name)
{
    // The main document is there before and after, so the status is the only change a read back
    // can find.
    if (name == QLatin1String("send"))
        return {kDetail + "/send", "Agreement sent to partner", "the change", agreement("DRAFT", R"(,"hasMainDocument":true)"),
                agreement("SENT", R"(,"hasMainDocument":true)"), "action-send"};
    // The reverse of sending: the status stays DRAFT and only the document flag shows that the
    // upload arrived.
    if (name == QLatin1String("upload"))
        return {kDetail + "/documents", "Main agreement uploaded", "Main agreement", agreement("DRAFT"), agreement("DRAFT", R"(,"hasMainDocument":true)"),
                "upload-MAIN"};
    // The button named here is the confirmation, which is reached only after "action-terminate"
    // has been pressed and a reason typed.
    if (name == QLatin1String("terminate"))
        return {kDetail + "/terminate", "Agreement terminated", "the change", agreement("ACTIVE"),
                agreement("TERMINATED", R"(,"terminationDate":"2026-05-01","terminationReason":"Closed")"), "confirmTermination"};
    // Creating starts from its own dialog and not from an agreement, so there is no before, after
    // or button name to give; the test handles those apart.
    return {kOfProvider, "Draft agreement created", "the agreement", {}, {}, {}};
}

// The row's control is painted in the last column and is not a widget, so the click goes to the
// table's viewport at the middle of the control's rectangle. The dialog is then awaited by the
// agreement's reference.
QDialog *openRow(RecordsTable *table)
{
    const QModelIndex index = table->model()->index(0, table->model()->columnCount() - 1);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(index).center());
    return waitForDialog(QStringLiteral("PA-001"));
}

} // namespace

class TestProviderAgreementsWriteFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The picker is shared by the whole process, so it is removed after each row and a later test
    // cannot be handed a path from a deleted directory.
    void cleanup() { PlatformServices::setFilePicker(nullptr); }

    void faults_data()
    {
        addWriteFaultRowsFor({"create", "send", "upload", "terminate"});
    }
    // Each row goes through the same stages: open the tab, bring the chosen write up to its last
    // press, script the fault, press, check the request and the message, and where the write was
    // not done press again.
    void faults()
    {
        QFETCH(QString, write);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const Write w = writeNamed(write);
        const bool creating = write == QLatin1String("create");
        WriteFaultFixture<AgreementsTab> t;
        t.backend.reply("GET", kSummary, 200, parse(R"({"active":1,"policyRequired":false})"));
        t.backend.replyBytes("GET", kList, 200, kRows, "application/json");
        t.backend.replyBytes("GET", "/api/network/providers", 200, R"([{"id":"p2","tradingName":"Mengo Labs"}])", "application/json");
        t.backend.reply("GET", kOfProvider, 200, parse(R"({"agreements":[]})"));
        // When creating, this detail is not read until the draft exists, so it is the record the
        // new draft's dialog opens on.
        t.backend.reply("GET", kDetail, 200, parse(creating ? agreement("DRAFT") : w.before));
        t.open(1280);
        AgreementsTab *tab = t.screen.get();
        RecordsTable *table = nullptr;
        // The assignment inside the condition is repeated on every poll until the table is shown,
        // and the extra parentheses keep it one macro argument.
        QTRY_VERIFY((table = shown<RecordsTable>(tab, QStringLiteral("agreements"))));
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/main.pdf");
        {
            // The inner block closes the file, so its bytes are on disk before the picker hands
            // out the path. The directory lives to the end of the test, since an upload may read
            // the file again on the second press.
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n%%EOF\n");
        }
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(pdf));

        // Brought to the press.
        QDialog *dialog = nullptr;
        QPushButton *press = nullptr;
        // Looks the button up anew on each call and reads dialog by reference, so it can be
        // defined before the dialog exists and still works if the dialog redraws its buttons.
        const auto pressOf = [&]() -> QPushButton * {
            return creating ? dialogButton(dialog, QStringLiteral("Create draft")) : shownIn<QPushButton>(dialog, w.button);
        };
        if (creating) {
            // Two entries mean that the one provider served has joined the filter's first entry.
            // Waiting for this ensures that p2 can be found when the dialog is filled in.
            QTRY_COMPARE(shown<QComboBox>(tab, QStringLiteral("filterProvider"))->count(), 2);
            clickAsUser(shown<QPushButton>(tab, QStringLiteral("newAgreement")));
            QVERIFY((dialog = waitForDialog(QStringLiteral("New agreement"))));
            QComboBox *provider = shownIn<QComboBox>(dialog, QStringLiteral("agreementProvider"));
            provider->setCurrentIndex(provider->findData(QStringLiteral("p2")));
            typeAsUser(dialog->findChild<TextField *>(QStringLiteral("agreementReference"))->lineEdit(), QStringLiteral("PA-009"));
        } else {
            QVERIFY((dialog = openRow(table)));
            // Termination has a step in between: its action reveals the reason field, which must
            // be visible before it can be typed into.
            if (write == QLatin1String("terminate")) {
                clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("action-terminate")));
                QTRY_VERIFY(dialog->findChild<TextField *>(QStringLiteral("terminationReason"))->isVisible());
                typeAsUser(dialog->findChild<TextField *>(QStringLiteral("terminationReason"))->lineEdit(), QStringLiteral("Closed"));
            }
        }
        QTRY_VERIFY((press = pressOf()) && press->isEnabled());

        // What the backend holds from now on.
        const bool saved = doneAtFirst(fault, savedOnReload);
        if (saved && creating)
            t.backend.reply("GET", kOfProvider, 200, parse(R"({"agreements":[{"id":"ag-1","agreementReference":"PA-009","status":"DRAFT"}]})"));
        else if (saved)
            t.backend.reply("GET", kDetail, 200, parse(w.after));
        const json::value answer = json::object{{"id", "ag-1"}};
        scriptWriteFault(t.backend, "POST", w.path, fault, answer);
        clickAsUser(press);
        // The toast is awaited before the requests are counted, so any resend belonging to the
        // first press has already gone out.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(tab), toldAfterWrite(fault, savedOnReload, w.success, w.what), 8000);
        checkSentOnce(t.backend, "POST", w.path, fault);

        if (creating) {
            checkDialogAfterFirstPress(saved, dialog, QStringLiteral("New agreement"));
            if (!saved) {
                QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("agreementReference"))->text(), QStringLiteral("PA-009"));
                // The second press is what creates the draft in these rows, so the done and not
                // done rows meet again below with the same dialog open.
                checkPressedAgain(t.backend, "POST", w.path, dialogButton(dialog, QStringLiteral("Create draft")), fault, answer);
            }
            // The draft made, its dialog opens.
            QDialog *opened = waitForDialog(QStringLiteral("PA-001"));
            QVERIFY(opened);
            clickAsUser(dialogButton(opened, QStringLiteral("Close")));
            // Gives the closing dialog time to finish before the backend and the tab are destroyed
            // at the end of the test.
            QTest::qWait(200);
            return;
        }
        if (saved) {
            // The agreement read again shows the write; its dialog stays open.
            QTRY_VERIFY(t.backend.requestsTo("GET", kDetail).size() >= 2);
            QVERIFY(dialog->isVisible());
            clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
            QTest::qWait(200);
            return;
        }
        // Not done: the dialog holds what it held, the termination's reason as typed, and the
        // press is offered again.
        QVERIFY(dialog->isVisible());
        if (write == QLatin1String("terminate"))
            QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("terminationReason"))->text(), QStringLiteral("Closed"));
        // The button is held while a write runs and may have been rebuilt since, so it is looked
        // up again until it is found and enabled.
        QTRY_VERIFY((press = pressOf()) && press->isEnabled());
        checkPressedAgain(t.backend, "POST", w.path, press, fault, answer);
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        QTest::qWait(200);
    }

    // While one write of the tab runs no other starts: the dialog's actions are held, and so is
    // "New agreement" behind it until the write has ended.
    void oneWriteAtATime()
    {
        WriteFaultFixture<AgreementsTab> t;
        t.backend.reply("GET", kSummary, 200, parse(R"({"active":1,"policyRequired":false})"));
        t.backend.replyBytes("GET", kList, 200, kRows, "application/json");
        t.backend.replyBytes("GET", "/api/network/providers", 200, R"([])", "application/json");
        t.backend.reply("GET", kDetail, 200, parse(agreement("DRAFT", R"(,"hasMainDocument":true)")));
        // The 800 ms delay keeps the write running long enough for the disabled buttons to be
        // seen.
        t.backend.reply("POST", kDetail + "/send", 200, json::object{{"id", "ag-1"}}).delay(800);
        t.open(1280);
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = shown<RecordsTable>(t.screen.get(), QStringLiteral("agreements"))));
        QPushButton *create = shown<QPushButton>(t.screen.get(), QStringLiteral("newAgreement"));
        QVERIFY(create && create->isEnabled());
        QDialog *dialog = openRow(table);
        QVERIFY(dialog);
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("action-send")));
        // Only this check waits. Once one action is seen disabled the write is running, and the
        // other buttons must already be disabled at that same moment.
        QTRY_VERIFY(!shownIn<QPushButton>(dialog, QStringLiteral("action-cancel"))->isEnabled());
        QVERIFY(!shownIn<QPushButton>(dialog, QStringLiteral("action-send"))->isEnabled());
        QVERIFY(!create->isEnabled());
        QTRY_COMPARE(lastToast(t.screen.get()), QStringLiteral("Agreement sent to partner"));
        QCOMPARE(t.backend.requestsTo("POST", kDetail + "/send").size(), 1);
        // Waited for because the toast can appear before the tab lets go of its buttons.
        QTRY_VERIFY(create->isEnabled());
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        QTest::qWait(200);
    }
};

QTEST_MAIN(TestProviderAgreementsWriteFaults)
#include "tst_provider_agreements_write_faults.moc"
