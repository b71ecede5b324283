// The front desk's walk-ins and equipment against the real program and stand-in with the demo
// data: the receptionist chooses her own password at the first sign-in, sells to an anonymous
// walk-in and registers a new one with two tests and a drug, both then listed as recent requests
// with their invoices at the billing desk; a site administrator adds equipment, schedules the
// second machine's maintenance, completes it and approves a pending equipment request.
// With VELTORA_SCREENSHOT_DIR set to a folder, the screens are written there as pictures.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"
#include "screens/frontdesk/equipment_screen.h"
#include "screens/frontdesk/self_request_screen.h"
#include "shell/home_screen.h"
#include "shell/startup.h"
#include "support/agent_fixture.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

QLineEdit *line(QWidget *in, const QString &name)
{
    auto *field = shown<TextField>(in, name);
    return field ? field->lineEdit() : nullptr;
}

// The n-th shown row of the walk-in form's lines (the extra drugs come after the order lines).
QWidget *lineRow(QWidget *screen, int n)
{
    int seen = 0;
    for (QWidget *w : screen->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^line\\d+$"))))
        if (w->isVisible() && seen++ == n)
            return w;
    return nullptr;
}

bool choose(QWidget *row, const QString &combo, const QString &text)
{
    auto *box = row ? row->findChild<QComboBox *>(combo) : nullptr;
    const int at = box ? box->findText(text) : -1;
    if (at < 0)
        return false;
    box->setCurrentIndex(at);
    return true;
}

QString cellText(const RecordsTable *table, int row, int column) { return table->model()->index(row, column).data().toString(); }

void picture(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(200); // let the last layout settle before the picture
    QVERIFY(widget->grab().save(dir + QLatin1Char('/') + name));
}

} // namespace

class FrontDeskEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The program's own look, as the host sets it.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void walkInsAndEquipment()
    {
        FailureLog failures;

        // The receptionist signs in with the demo password and must choose her own first.
        DemoSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("reception@demo.veltora.test")), qPrintable(session.failure()));
        HomeScreen *home = session.home();
        auto *walkIns = session.open<SelfRequestScreen>(QStringLiteral("self-request"));
        QVERIFY(walkIns);
        auto *recent = walkIns->findChild<RecordsTable *>(QStringLiteral("recent"));

        // An anonymous sale: one medicine, no patient.
        QPushButton *add = walkIns->findChild<QPushButton *>(QStringLiteral("addLine"));
        QPushButton *submit = walkIns->findChild<QPushButton *>(QStringLiteral("submit"));
        QTRY_VERIFY_WITH_TIMEOUT(add->isVisible(), 10000);
        add->click();
        QTRY_VERIFY_WITH_TIMEOUT(choose(lineRow(walkIns, 0), QStringLiteral("item"), QStringLiteral("Paracetamol 500mg")), 20000);
        // The items have come, so the load is done: the recent list holds the demo's requests.
        const int before = recent->model()->rowCount();
        lineRow(walkIns, 0)->findChild<TextField *>(QStringLiteral("days"))->setText(QStringLiteral("3"));
        QVERIFY(submit->isEnabled());
        submit->click();
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(walkIns), QStringLiteral("Pharmacy request created: sent to the cashier for payment"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(recent->isVisible() && recent->model()->rowCount() == before + 1, 20000);
        QCOMPARE(cellText(recent, 0, 1), QStringLiteral("PHARMACY_ONLY"));
        QCOMPARE(cellText(recent, 0, 2), QStringLiteral("Walk-in customer"));
        QCOMPARE(cellText(recent, 0, 3), QStringLiteral("ISSUED"));

        // A new walk-in with two tests and a drug on the same invoice.
        walkIns->findChild<WebTabs *>(QStringLiteral("kinds"))->tabs()[1]->click();
        QTRY_VERIFY(shown<QCheckBox>(walkIns, QStringLiteral("newPatient")));
        shown<QCheckBox>(walkIns, QStringLiteral("newPatient"))->setChecked(true);
        QTRY_VERIFY(line(walkIns, QStringLiteral("firstName")));
        line(walkIns, QStringLiteral("firstName"))->setText(QStringLiteral("Amina"));
        line(walkIns, QStringLiteral("lastName"))->setText(QStringLiteral("Walkin"));
        add->click();
        add->click();
        QTRY_VERIFY(lineRow(walkIns, 1));
        QVERIFY(choose(lineRow(walkIns, 0), QStringLiteral("service"), QStringLiteral("Potassium")));
        QVERIFY(choose(lineRow(walkIns, 1), QStringLiteral("service"), QStringLiteral("Malaria RDT")));
        buttonWithText(walkIns, QStringLiteral("Add Drugs"))->click();
        QTRY_VERIFY(lineRow(walkIns, 2));
        QVERIFY(choose(lineRow(walkIns, 2), QStringLiteral("item"), QStringLiteral("ORS sachet")));
        QVERIFY(submit->isEnabled());
        picture(home, QStringLiteral("frontdesk-self-request.png"));
        submit->click();
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(walkIns), QStringLiteral("Request created: invoice generated, patient pays at the cashier"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(recent->model()->rowCount() == before + 2, 20000);
        QCOMPARE(cellText(recent, 0, 1), QStringLiteral("LAB_ONLY"));
        QCOMPARE(cellText(recent, 0, 2), QStringLiteral("Amina Walkin"));
        QTRY_VERIFY(!lineRow(walkIns, 0)); // the form is cleared

        // Both invoices wait at the billing desk, at the catalogue's and the items' prices.
        auto invoices = runCall(session.state()->api()->getList(QStringLiteral("/api/invoices")), 10000);
        QVERIFY(invoices.ok());
        QStringList walkInInvoices;
        for (const json::object &invoice : rows(*invoices.value))
            if (J(invoice)["visitType"].str().endsWith(QLatin1String("_ONLY")) && J(invoice)["status"].str() == QLatin1String("ISSUED"))
                walkInInvoices << J(invoice)["visitType"].str() + QLatin1Char(' ') + J(invoice)["totalAmount"].money().grouped();
        QVERIFY2(walkInInvoices.contains(QStringLiteral("PHARMACY_ONLY 1,800")), qPrintable(walkInInvoices.join(", ")));
        QVERIFY2(walkInInvoices.contains(QStringLiteral("LAB_ONLY 26,500")), qPrintable(walkInInvoices.join(", ")));

        // A site administrator on the same backend keeps the equipment register.
        std::unique_ptr<DesktopApi> admin = session.client(QStringLiteral("site.admin@demo.veltora.test"));
        QVERIFY2(admin, qPrintable(session.failure()));
        EquipmentScreen equipment(admin.get(), QStringLiteral("SITE_ADMIN"));
        equipment.resize(1300, 860);
        QSignalSpy loaded(&equipment, &EquipmentScreen::loaded);
        equipment.show();
        QVERIFY(loaded.wait(20000));
        auto *tabs = equipment.findChild<WebTabs *>(QStringLiteral("tabs"));
        QCOMPARE(tabs->tabs()[0]->text(), QStringLiteral("Equipment (5)"));
        picture(&equipment, QStringLiteral("frontdesk-equipment.png"));

        shown<QPushButton>(&equipment, QStringLiteral("addEquipment"))->click();
        QDialog *form = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((form = qobject_cast<QDialog *>(QApplication::activeModalWidget())), 10000);
        form->findChildren<TextField *>().at(0)->setText(QStringLiteral("ECG machine"));
        form->findChildren<TextField *>().at(4)->setText(QStringLiteral("Room 3"));
        buttonWithText(form, QStringLiteral("Save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&equipment), QStringLiteral("Equipment added"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(tabs->tabs()[0]->text(), QStringLiteral("Equipment (6)"), 10000);

        // Maintenance for the second machine, then completed.
        tabs->tabs()[1]->click();
        const QString maintenanceBefore = tabs->tabs()[1]->text();
        shown<QPushButton>(&equipment, QStringLiteral("scheduleMaintenance"))->click();
        QTRY_VERIFY_WITH_TIMEOUT((form = qobject_cast<QDialog *>(QApplication::activeModalWidget())), 10000);
        auto *which = form->findChild<QComboBox *>(QStringLiteral("equipment"));
        which->setCurrentIndex(1);
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Schedule maintenance for Ultrasound scanner"));
        form->findChild<TextField *>(QStringLiteral("type"))->setText(QStringLiteral("CALIBRATION"));
        form->findChild<QPushButton *>(QStringLiteral("dialogAction"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&equipment), QStringLiteral("Maintenance scheduled"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tabs->tabs()[1]->text() != maintenanceBefore, 10000);
        auto *schedule = equipment.findChild<RecordsTable *>(QStringLiteral("maintenance"));
        int entry = -1;
        for (int r = 0; r < schedule->model()->rowCount(); ++r)
            if (cellText(schedule, r, 0) == QLatin1String("Ultrasound scanner") && cellText(schedule, r, 1) == QLatin1String("CALIBRATION"))
                entry = r;
        QVERIFY(entry >= 0);
        QCOMPARE(cellText(schedule, entry, 3), QStringLiteral("SCHEDULED"));
        picture(&equipment, QStringLiteral("frontdesk-equipment-maintenance.png"));
        const QModelIndex complete = schedule->model()->index(entry, 4);
        schedule->scrollTo(complete);
        QTest::mouseClick(schedule->viewport(), Qt::LeftButton, {}, schedule->controlRect(complete).center());
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&equipment), QStringLiteral("Maintenance completed"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(cellText(schedule, entry, 3), QStringLiteral("COMPLETED"), 10000);
        QCOMPARE(cellText(schedule, entry, 4), QString());

        // A pending request approved.
        tabs->tabs()[3]->click();
        auto *requests = equipment.findChild<RecordsTable *>(QStringLiteral("requests"));
        int pending = -1;
        for (int r = 0; r < requests->model()->rowCount() && pending < 0; ++r)
            if (cellText(requests, r, 4) == QLatin1String("PENDING"))
                pending = r;
        QVERIFY(pending >= 0);
        const QString name = cellText(requests, pending, 0);
        picture(&equipment, QStringLiteral("frontdesk-equipment-requests.png"));
        const QModelIndex approve = requests->model()->index(pending, 5);
        QTest::mouseClick(requests->viewport(), Qt::LeftButton, {}, requests->controlRect(approve).center());
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&equipment), QStringLiteral("Request approved"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(cellText(requests, pending, 4), QStringLiteral("APPROVED"), 10000);
        QCOMPARE(cellText(requests, pending, 0), name);

        for (const QString &text : failures.lines())
            QVERIFY(!text.contains(DemoSession::password) && !text.contains(DemoSession::newPassword));
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(FrontDeskEndToEnd)
#include "tst_frontdesk_end_to_end.moc"
