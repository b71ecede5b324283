// A laboratory technician's morning against the real program and stand-in with the demo data:
// sign in, find the patient's order, collect the sample, enter a blood count, a glucose and a
// malaria test, save one test on the way, complete the order and print the visit's results.
#include "core/agent/startup_log.h"
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/lab/lab_screen.h"
#include "screens/lab/radiology_screen.h"
#include "screens/signin/login_screen.h"
#include "shell/home_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/agent_fixture.h"
#include "support/demo_session.h"
#include "support/widget_lookup.h"
#include "support/kit_screen.h"
#include "support/memory_secure_storage.h"
#include "support/recording_printing.h"
#include "support/user_input.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {


// Searches all loaded orders, not the filtered ones, so a search typed on screen does not hide an
// order from it. It returns a copy, which keeps its old status after the screen reloads, so
// callers fetch the order again before each step.
json::object orderById(const LabScreen &screen, const QString &id)
{
    for (const json::object &o : screen.orders())
        if (J(o)["id"].str() == id)
            return o;
    // An unknown id gives an empty object rather than a failure, so a poll can start before the
    // order is there.
    return {};
}

// Looks the order up afresh on each call, which is what lets the QTRY macros wait for a status to
// change.
QString statusOf(const LabScreen &screen, const QString &id)
{
    const json::object order = orderById(screen, id);
    return J(order)["status"].str();
}

// Types through the line edit inside the field, as a user would. If the dialog has no such field,
// the test is marked as failed with the field's name and nothing is typed.
void typeInto(QDialog *dialog, const QString &field, const QString &text)
{
    auto *edit = dialog->findChild<TextField *>(QStringLiteral("field:") + field);
    QVERIFY2(edit, qPrintable(field));
    typeAsUser(edit->lineEdit(), text);
}

} // namespace

class LabEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One long slot, because each step needs the state the one before it left on the server: the
    // sample must be collected before results are entered, and the order completed before it is
    // printed.
    void technicianCompletesAndPrintsAVisit()
    {
        // Put in place before the session starts, so the program's printing comes here and the
        // page can be read back as HTML.
        RecordingPrinting *printing = RecordingPrinting::install();
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("lab.technician@demo.veltora.test")), qPrintable(session.failure()));
        HomeScreen *home = session.home();
        MainWindow &window = *session.window();
        auto *lab = session.open<LabScreen>(QStringLiteral("lab-queue"));
        QVERIFY(lab);
        // The laboratory's seven demo orders, and any other area's demo adds.
        QTRY_VERIFY_WITH_TIMEOUT(lab->orders().size() >= size_t(7), 20000);

        // Filter to the patient, collect her sample.
        typeAsUser(lab->findChild<TextField *>(QStringLiteral("labSearch"))->lineEdit(), QStringLiteral("namusoke"));
        // Compared without a wait: the filter works on orders already loaded, as the text is
        // typed.
        QCOMPARE(lab->shown().size(), size_t(2));
        // What advance does depends on the status of the order it is given. This first call
        // collects the sample, and the second one further down opens the result entry dialog.
        lab->advance(orderById(*lab, QStringLiteral("demo-lab-o-1")));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*lab, QStringLiteral("demo-lab-o-1")), QStringLiteral("SAMPLE_COLLECTED"), 10000);

        // Enter the results.
        // The catalogue and panels the entries start from.
        QTRY_VERIFY_WITH_TIMEOUT(!lab->catalogue().empty() && !lab->panels().empty(), 10000);
        // The order is fetched again because the copy used above still has its status from before
        // the collection.
        lab->advance(orderById(*lab, QStringLiteral("demo-lab-o-1")));
        QDialog *dialog = nullptr;
        // The assignment sits inside the condition, so each poll looks again and dialog ends up
        // holding the one that was found.
        QTRY_VERIFY((dialog = shownDialog(lab)));
        // Full Blood Count: the measured values typed, the text ones filled from their ranges.
        typeInto(dialog, QStringLiteral("p:0:0:result"), QStringLiteral("13.1"));
        typeInto(dialog, QStringLiteral("p:0:1:result"), QStringLiteral("6.4"));
        typeInto(dialog, QStringLiteral("p:0:2:result"), QStringLiteral("250"));
        typeInto(dialog, QStringLiteral("p:0:3:result"), QStringLiteral("88"));
        // Pressed after the typing, which shows that filling leaves entered values alone: the 13.1
        // typed above is still there in the printed page.
        dialog->findChild<QPushButton *>(QStringLiteral("fillNormal:0"))->click();
        // Glucose is flagged HIGH as it is typed, and saved alone on the way.
        typeInto(dialog, QStringLiteral("result:1"), QStringLiteral("7.9"));
        QTRY_COMPARE(dialog->findChild<QComboBox *>(QStringLiteral("flag:1"))->currentText(), QStringLiteral("HIGH"));
        // Saving one test leaves the dialog open, and the steps below go on using the same
        // pointer.
        dialog->findChild<QPushButton *>(QStringLiteral("save:1"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(lab), QStringLiteral("Result stored. Continue with remaining tests."), 10000);
        // Malaria RDT chosen POSITIVE.
        auto *malaria = dialog->findChild<QComboBox *>(QStringLiteral("result:2"));
        QVERIFY(malaria);
        // The list reads Positive, while the printed page has POSITIVE. findText matches case
        // here, so the text must be exactly as the list shows it.
        malaria->setCurrentIndex(malaria->findText(QStringLiteral("Positive")));
        QTRY_COMPARE(dialog->findChild<QComboBox *>(QStringLiteral("flag:2"))->currentText(), QStringLiteral("HIGH"));
        auto *complete = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        // click() does nothing on a disabled button, so the test waits until the button can be
        // pressed.
        QTRY_VERIFY(complete->isEnabled());
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            QTest::qWait(200);
            dialog->grab().save(dir + QStringLiteral("/lab-result-entry.png"));
        }
        complete->click();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*lab, QStringLiteral("demo-lab-o-1")), QStringLiteral("COMPLETED"), 10000);
        // Fetched after the status has changed, so this copy includes the stored results.
        const json::object done = orderById(*lab, QStringLiteral("demo-lab-o-1"));
        QCOMPARE(J(done)["results"].size(), size_t(1)); // the single save and the completion are one record
        QCOMPARE(J(done)["results"].at(0)["enteredByName"].str(), QStringLiteral("Demo Lab Technician"));

        // The visit's consolidated print: this order and the one completed earlier.
        lab->openDetail(done);
        // Looking for the print button as well makes sure this is the detail dialog and not the
        // entry dialog on its way out.
        QTRY_VERIFY((dialog = shownDialog(lab)) && dialog->findChild<QPushButton *>(QStringLiteral("detailPrint")));
        QPushButton *print = dialog->findChild<QPushButton *>(QStringLiteral("detailPrint"));
        QCOMPARE(print->text(), QStringLiteral("Print All (2) — Consolidated"));
        print->click();
        QTRY_COMPARE_WITH_TIMEOUT(printing->printed.size(), 1, 10000);
        const QString page = printing->printed.first().html;
        // One table for each of the two orders counted on the button.
        QCOMPARE(page.count(QStringLiteral("<table")), 2);
        // Cells are matched together with their neighbours, so the order of the columns is checked
        // too: test, result, unit, range, flag.
        for (const char *expected : {"<td>Full Blood Count — Haemoglobin</td><td>13.1</td>",
                                     "<td>Fasting Blood Glucose</td><td>7.9</td><td nowrap>mmol/L</td><td nowrap>3.9-5.6</td><td nowrap>HIGH</td>",
                                     "<td>Malaria RDT</td><td>POSITIVE</td>", "<td>No parasites seen</td>"})
            QVERIFY2(page.contains(QString::fromUtf8(expected)), expected);
        QTRY_COMPARE(lastToast(lab), QStringLiteral("Print ready"));

        // Everything in this block runs only when pictures are asked for, including its checks. It
        // comes after the main checks, so it may clear the search and open other pages freely.
        if (const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            qApp->setStyleSheet(KitStyle::styleSheet());
            lab->findChild<TextField *>(QStringLiteral("labSearch"))->setText(QString());
            QTest::qWait(300);
            window.grab().save(dir + QStringLiteral("/lab-queue.png"));
            // An empty return counts as success here.
            QVERIFY(printing->htmlToPdf(page, dir + QStringLiteral("/lab-results.html")).isEmpty());
            // The walk-in held for payment, and the selective print of the completed blood count.
            lab->openDetail(orderById(*lab, QStringLiteral("demo-lab-o-6")));
            QTRY_VERIFY((dialog = shownDialog(lab)) && dialog->findChild<QWidget *>(QStringLiteral("labOrderDetail")));
            QTest::qWait(300);
            dialog->grab().save(dir + QStringLiteral("/lab-order-detail.png"));
            dialog->reject();
            // The closed dialog must be gone before the next one opens, or shownDialog could
            // return the old one.
            QTRY_VERIFY(!shownDialog(lab));
            lab->selectPrint(orderById(*lab, QStringLiteral("demo-lab-o-4")));
            QTRY_VERIFY((dialog = shownDialog(lab)) && dialog->findChild<QWidget *>(QStringLiteral("selectPrint")));
            if (auto *group = dialog->findChild<Collapsible *>(QStringLiteral("group:0")))
                group->head()->click();
            QTest::qWait(300);
            dialog = shownDialog(lab);
            dialog->grab().save(dir + QStringLiteral("/lab-select-print.png"));
            dialog->reject();
            QTRY_VERIFY(!shownDialog(lab));
            // The other laboratory pages as the technician sees them with the demo data.
            for (const char *name : {"lab-inventory", "critical-results"}) {
                // Pages are opened by id, so the entry is looked up by its name first.
                for (const Navigation::Entry &entry : Navigation::entries())
                    if (entry.name == QLatin1String(name))
                        home->open(entry.id);
                QTest::qWait(1500);
                window.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
                // The inventory's other two tabs.
                if (auto *tabs = home->currentPage() ? home->currentPage()->findChild<WebTabs *>() : nullptr) {
                    // The first tab is already in the picture taken above, so only the other two
                    // are pressed.
                    for (int tab : {1, 2}) {
                        tabs->tabs().at(tab)->click();
                        QTest::qWait(300);
                        window.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('-')
                                           + QString::number(tab) + QStringLiteral(".png"));
                    }
                }
            }
            // The imaging inbox and a request as the demo radiologist sees them.
            std::unique_ptr<DesktopApi> radiologist = session.client(QStringLiteral("radiologist@demo.veltora.test"));
            QVERIFY2(radiologist, qPrintable(session.failure()));
            RadiologyScreen inbox(radiologist.get());
            inbox.resize(1200, 760);
            inbox.show();
            QTRY_VERIFY_WITH_TIMEOUT(inbox.requests().size() >= size_t(4), 10000);
            QTest::qWait(300);
            inbox.grab().save(dir + QStringLiteral("/radiology-inbox.png"));
            inbox.openRequest(QStringLiteral("demo-img-4"));
            // The request arrives after openRequest returns, and selected() stays empty until
            // then.
            QTRY_VERIFY_WITH_TIMEOUT(inbox.selected().has_value(), 10000);
            QTest::qWait(300);
            inbox.grab().save(dir + QStringLiteral("/radiology-detail.png"));
        }
        // Reached after the radiologist's screen and client have gone out of scope, so neither is
        // still in use when the session stops.
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(LabEndToEnd)
#include "tst_lab_end_to_end.moc"
