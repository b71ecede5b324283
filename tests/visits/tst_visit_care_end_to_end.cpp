// The visit workspace's programme panels against the real stand-in with the demo day, driven as a
// user would: a nurse's HIV care entries and the PMTCT link, a workflow move with a note, a custom
// form with a picklist, a physiotherapy referral and an exception on a network visit's overdue
// documentation. With VELTORA_SCREENSHOT_DIR set, pictures of each panel are saved there.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "screens/visits/visit_panel.h"
#include "screens/visits/visit_workspace.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/widget_lookup.h"
#include "support/user_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Picks an entry by its stored item data, not by the label the user sees, so a reworded label
// leaves the callers working. findData gives -1 for an unknown value, and the check then prints
// that value. A failed check here returns from this helper only: the failure is recorded, but the
// calling test carries on with its next statement.
void choose(QComboBox *box, const QString &value)
{
    QVERIFY(box);
    const int at = box->findData(value);
    QVERIFY2(at >= 0, qPrintable(value));
    box->setCurrentIndex(at);
}

// The workspace of one demo visit in a window of its own, on the named tab.
std::unique_ptr<VisitWorkspace> workspaceOn(DesktopApi *api, const QString &visitId, const QString &tab)
{
    // The caller owns the workspace and gets a null pointer if the tabs don't arrive within 20
    // seconds, so each caller checks it before use. Waiting for Workflow as well as the asked tab
    // matters when that tab is there early: an index read before the remaining tabs are in could
    // point at another tab by the time it is selected.
    auto ws = std::make_unique<VisitWorkspace>(api, visitId, QStringLiteral("SITE_ADMIN"), [] {});
    ws->resize(1240, 900);
    ws->show();
    // The site's flags add tabs before the role's own; the tab is chosen once they are in.
    if (!QTest::qWaitFor([&] { return ws->tabLabels().contains(QStringLiteral("Workflow")) && ws->tabLabels().contains(tab); }, 20000))
        return nullptr;
    ws->selectTab(int(ws->tabLabels().indexOf(tab)));
    return ws;
}

} // namespace

// Qt Test runs the private slots, with initTestCase once before the rest. The panels share one
// slot because they share one signed-in session, and their order counts where they use the same
// visit.
class VisitCareEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Set on the application rather than on a widget, so the workspaces and dialogs, which open as
    // windows of their own, are styled too.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void panels()
    {
        // Declared outside the blocks below so that it outlives each workspace, which works
        // through the session's API. Each block destroys its workspace at its closing brace,
        // before the next one opens.
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 860)), qPrintable(session.failure()));
        QCOMPARE(session.state()->decision(), StartupState::Decision::Login);
        QVERIFY2(session.signIn(QStringLiteral("site.admin@demo.veltora.test")), qPrintable(session.failure()));
        DesktopApi *api = session.state()->api();
        QVERIFY(api);

        // HIV care on today's antenatal visit: a CD4 count and a viral load, then the PMTCT link.
        {
            auto ws = workspaceOn(api, QStringLiteral("demo-visit-hiv-anc"), QStringLiteral("HIV Care"));
            QVERIFY(ws);
            QTRY_VERIFY_WITH_TIMEOUT(ws->findChild<QWidget *>(QStringLiteral("hivTiles")), 10000);
            QTest::mouseClick(buttonWithText(ws.get(), QStringLiteral("Record CD4")), Qt::LeftButton);
            // A simulated click is delivered before mouseClick returns, so this line is reached
            // only if the button's handler doesn't block in a dialog loop of its own.
            QDialog *dialog = openDialog();
            QVERIFY(dialog);
            dialog->findChild<TextField *>(QStringLiteral("hivDate"))->setText(QStringLiteral("2026-12-01"));
            dialog->findChild<TextField *>(QStringLiteral("hivCd4"))->setText(QStringLiteral("612"));
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
            // The new value has to come back into the panel, reformatted: 612 entered for
            // 2026-12-01 reads "612 (01 Dec 2026)".
            QTRY_VERIFY_WITH_TIMEOUT(showsText(ws.get(), QStringLiteral("612 (01 Dec 2026)")), 10000);
            QTest::mouseClick(buttonWithText(ws.get(), QStringLiteral("Record Viral Load")), Qt::LeftButton);
            // Looked up afresh, since the pointer still refers to the CD4 dialog.
            dialog = openDialog();
            QVERIFY(dialog);
            dialog->findChild<TextField *>(QStringLiteral("hivDate"))->setText(QStringLiteral("2026-12-01"));
            dialog->findChild<TextField *>(QStringLiteral("hivCopies"))->setText(QStringLiteral("180"));
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(showsText(ws.get(), QStringLiteral("180 copies (01 Dec 2026)")), 10000);
            shoot(ws.get(), "visit-hiv-care");
            QTest::mouseClick(buttonWithText(ws.get(), QStringLiteral("Switch Regimen")), Qt::LeftButton);
            dialog = openDialog();
            QVERIFY(dialog);
            choose(dialog->findChild<QComboBox *>(QStringLiteral("hivLine")), QStringLiteral("SECOND"));
            // Read without waiting, so the regimen list must be refilled within the change of line
            // itself. Entry 1 is compared, not entry 0.
            QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("hivRegimenName"))->itemText(1), QStringLiteral("AZT/3TC/ATV/r (preferred)"));
            shoot(dialog, "visit-hiv-switch-regimen");
            // Cancelled, so the regimen isn't switched. The wait that follows is needed because an
            // open modal dialog would block the click on the workspace's link button.
            dialog->reject();
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("hivLinkAnc")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(showsText(ws.get(), QStringLiteral("PMTCT Active: this ANC visit is linked to the patient's HIV Care enrollment.")), 10000);
        }

        // The visit workflow, moved on a stage with a note.
        {
            auto ws = workspaceOn(api, QStringLiteral("demo-visit-7"), QStringLiteral("Workflow"));
            QVERIFY(ws);
            QTRY_VERIFY_WITH_TIMEOUT(ws->findChild<TextField *>(QStringLiteral("wfNote")), 10000);
            // Depends on the demo data: the visit must still be at Triage, so this block can't run
            // twice on the same data.
            QVERIFY(showsText(ws.get(), QStringLiteral("Currently at: Triage")));
            typeAsUser(ws->findChild<TextField *>(QStringLiteral("wfNote"))->textEdit(), QStringLiteral("Vitals recorded, seen by the nurse"));
            QTest::mouseClick(buttonWithText(ws.get(), QStringLiteral("Move to Consultation")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(showsText(ws.get(), QStringLiteral("Currently at: Consultation")), 10000);
            // Checked at once after the stage has changed, so the history entry with the note must
            // appear no later than the new stage.
            QVERIFY(showsText(ws.get(), QStringLiteral("Target: Consultation  ·  \"Vitals recorded, seen by the nurse\"")));
            shoot(ws.get(), "visit-workflow");
        }

        // A custom form whose procedure comes from the builder's picklist.
        {
            auto ws = workspaceOn(api, QStringLiteral("demo-visit-7"), QStringLiteral("Custom Forms"));
            QVERIFY(ws);
            QTRY_VERIFY_WITH_TIMEOUT(ws->findChild<QWidget *>(QStringLiteral("cfForm")), 10000);
            QTest::mouseClick(ws->findChildren<QWidget *>(QStringLiteral("cfForm")).first(), Qt::LeftButton);
            // The picklist's entries may arrive after the form opens. Until then itemText(1) is an
            // empty string, and the comparison is retried for up to 10 seconds.
            QTRY_COMPARE_WITH_TIMEOUT(ws->findChild<QComboBox *>(QStringLiteral("cf:procedure"))->itemText(1), QStringLiteral("Filling (amalgam)"), 10000);
            typeAsUser(ws->findChild<TextField *>(QStringLiteral("cf:tooth"))->lineEdit(), QStringLiteral("36"));
            choose(ws->findChild<QComboBox *>(QStringLiteral("cf:procedure")), QStringLiteral("ROOT_CANAL"));
            // Field widgets are named "cf:" plus the field key, and a choice shown as a chip adds
            // its option, as in "cf:surfaces:Occlusal".
            QTest::mouseClick(ws->findChild<Chip *>(QStringLiteral("cf:surfaces:Occlusal")), Qt::LeftButton);
            typeAsUser(ws->findChild<TextField *>(QStringLiteral("cf:notes"))->textEdit(), QStringLiteral("Pulp exposed; dressed."));
            shoot(ws.get(), "visit-custom-forms");
            QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("cfSubmit")), Qt::LeftButton);
            // The submitted entry shows the stored code ROOT_CANAL rather than a label, and the
            // chosen chips as a bracketed list.
            QTRY_VERIFY_WITH_TIMEOUT(showsText(ws.get(), QStringLiteral("Procedure: ROOT_CANAL")), 10000);
            QVERIFY(showsText(ws.get(), QStringLiteral("Surfaces: [Occlusal]")));
        }

        // A physiotherapy referral.
        {
            auto ws = workspaceOn(api, QStringLiteral("demo-visit-7"), QStringLiteral("Physio"));
            QVERIFY(ws);
            QTRY_VERIFY(ws->findChild<QPushButton *>(QStringLiteral("physioRefer")));
            QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("physioRefer")), Qt::LeftButton);
            QDialog *dialog = openDialog();
            QVERIFY(dialog);
            dialog->findChild<TextField *>(QStringLiteral("physioDiagnosis"))->setText(QStringLiteral("Low back pain"));
            dialog->findChild<TextField *>(QStringLiteral("physioGoal"))->setText(QStringLiteral("Pain management"));
            shoot(dialog, "visit-physio-referral");
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(showsText(ws->window(), QStringLiteral("Physio referral created")), 10000);
        }

        // The network visit's documentation: an exception for the overdue pharmacy record.
        {
            auto ws = workspaceOn(api, QStringLiteral("demo-visit-network-1"), QStringLiteral("Summary"));
            QVERIFY(ws);
            // Waits for a later row than the one used below, so the picture isn't taken while the
            // list is still empty.
            QTRY_VERIFY_WITH_TIMEOUT(ws->findChild<QWidget *>(QStringLiteral("obligation4")), 10000);
            shoot(ws.get(), "visit-documentation-status");
            auto *overdue = ws->findChild<QWidget *>(QStringLiteral("obligation2"));
            QVERIFY(showsText(overdue, QStringLiteral("Overdue")));
            // Searched for inside the row, so that a button of the same name in another row can't
            // be hit.
            QTest::mouseClick(overdue->findChild<QPushButton *>(QStringLiteral("docsException")), Qt::LeftButton);
            QDialog *dialog = openDialog();
            QVERIFY(dialog);
            choose(dialog->findChild<QComboBox *>(QStringLiteral("docsReason")), QStringLiteral("SYSTEM_OUTAGE"));
            dialog->findChild<TextField *>(QStringLiteral("docsExplanation"))->setText(QStringLiteral("Pharmacy system down all morning"));
            // A click on a disabled button does nothing, so the test waits until the reason and
            // explanation have enabled it.
            QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"))->isEnabled());
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
            // The row is found again on each try instead of through the earlier pointer, which
            // would dangle if the refresh rebuilt the rows.
            QTRY_VERIFY_WITH_TIMEOUT(showsText(ws->findChild<QWidget *>(QStringLiteral("obligation2")), QStringLiteral("Exception under review")), 10000);
            // findChild also finds hidden widgets, so the button must be gone from the row, not
            // just out of sight.
            QVERIFY(!ws->findChild<QWidget *>(QStringLiteral("obligation2"))->findChild<QPushButton *>(QStringLiteral("docsException")));
        }

        QVERIFY(session.stop());
    }
};

// Creates the application object and runs the slots. The moc include after it is needed because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(VisitCareEndToEnd)
#include "tst_visit_care_end_to_end.moc"
