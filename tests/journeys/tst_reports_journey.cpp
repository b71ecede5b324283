// A day's work read back in the reports, against the real program and the seeded stand-in: the
// demo receptionist registers a visit on Today's Queue; the demo cashier invoices one of today's
// outpatient visits waiting for billing (a visit just registered has no invoice until it waits for
// billing), with its consultation, and takes the payment; then the site administrator's "OPD" for
// "Today" counts one visit more, and the accountant's "Finance / Billing" lists the payment under
// the patient's name.
#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/kit_style.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/reports/reports_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/fixed_time_zone.h" // the clinic's clock: the stand-in counts its days in East Africa Time
#include "journeys/journey_steps.h"

using namespace journey;

namespace {

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

// The value shown on the tile labelled `label`; empty when no such tile shows.
QString tile(QWidget *screen, const QString &label)
{
    for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("statLabel")))
        if (l->isVisible() && l->text() == label)
            if (auto *value = l->parentWidget()->findChild<QLabel *>(QStringLiteral("statValue")))
                return value->text();
    return {};
}

// Runs the report `key` for "Today" as a person does: its chip, the preset, "Load Report".
void loadToday(ReportsScreen *screen, const QString &key)
{
    press(pressable(screen, QStringLiteral("report-") + key));
    QPushButton *today = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((today = pressable(screen, QStringLiteral("preset-0"))), kWait);
    press(today);
    QPushButton *load = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((load = pressable(screen, QStringLiteral("loadReport"))), kWait);
    press(load);
    QTRY_VERIFY_WITH_TIMEOUT(screen->_data() && !screen->_loading() && screen->_tab() == key, kWait);
}

// The billing desk's first row of an outpatient visit of today waiting for an invoice.
QWidget *waitingToday(QWidget *desk)
{
    const QString today = QStringLiteral("VIS-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    for (QWidget *row : desk->findChildren<QWidget *>(QStringLiteral("waitingVisit")))
        if (row->isVisible())
            for (QLabel *label : row->findChildren<QLabel *>())
                if (label->text().startsWith(today) && label->text().endsWith(QStringLiteral(" · OPD")))
                    return row;
    return nullptr;
}

// The rows of the shown "Patient Billing Detail" table.
QList<QStringList> billingRows(ReportsScreen *screen)
{
    QList<QStringList> out;
    for (auto *table : screen->findChildren<RecordsTable *>(QStringLiteral("sectionTable"))) {
        if (!table->isVisible() || table->model()->columnCount() != 9)
            continue;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 9; ++c)
                cells << table->model()->index(r, c).data().toString();
            out << cells;
        }
    }
    return out;
}

} // namespace

class ReportsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries();
    }

    void aVisitAndItsPaymentReachTheReports()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(email("site.admin")), qPrintable(session.failure()));
        DesktopApi *adminApi = session.state()->api();
        auto receptionApi = session.client(email("reception"));
        auto cashierApi = session.client(email("cashier"));
        auto accountantApi = session.client(email("accountant"));
        QVERIFY(receptionApi && choosePassword(receptionApi.get(), DemoSession::password, DemoSession::newPassword));
        QVERIFY2(receptionApi && cashierApi && accountantApi, qPrintable(session.failure()));

        // The site administrator's outpatients today, before.
        auto admin = window<ReportsScreen>(QSize(1360, 900), adminApi, QStringLiteral("SITE_ADMIN"));
        QTRY_VERIFY_WITH_TIMEOUT(!admin->_site().isEmpty(), kWait);
        loadToday(admin.get(), QStringLiteral("opd"));
        QString before;
        QTRY_VERIFY_WITH_TIMEOUT(!(before = tile(admin.get(), QStringLiteral("Total Visits"))).isEmpty(), kWait);

        // ---- Reception: a visit on Today's Queue ----------------------------------------------
        {
            QString patient;
            QString visitCode;
            auto queue = window<VisitsScreen>(QSize(1360, 900), receptionApi.get(), QStringLiteral("RECEPTION"));
            QPushButton *newVisit = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((newVisit = pressable(queue.get(), QStringLiteral("newVisit"))), kWait);
            press(newVisit);
            QDialog *d = dialog(QStringLiteral("Create New Visit"));
            QVERIFY(d);
            auto *search = d->findChild<TextField *>(QStringLiteral("patientSearch"));
            typeIn(search->lineEdit(), QStringLiteral("Grace"));
            QPushButton *result = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((result = pressable(d, QStringLiteral("patientResult"))), kWait);
            press(result);
            QTRY_VERIFY(!search->text().isEmpty() && search->text() != QLatin1String("Grace"));
            patient = search->text();
            QTRY_VERIFY_WITH_TIMEOUT(action(d)->isEnabled(), kWait);
            const size_t known = queue->visits().size();
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(queue.get()), QStringLiteral("Visit created"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(queue->visits().size() > known, kWait);
            // The newest of the patient's visits is the one just made.
            QString newest;
            for (const json::object &v : queue->visits())
                if (VisitsScreen::_name(v) == patient && J(v)["createdAt"].str() > newest) {
                    newest = J(v)["createdAt"].str();
                    visitCode = J(v)["visitCode"].str();
                }
            QVERIFY2(!visitCode.isEmpty(), qPrintable(patient));
        }

        // ---- Cashier: an outpatient visit's invoice with its consultation, paid ------------------
        QString patient;
        QString visitCode;
        QString invoiceNumber;
        QString billed;
        {
            auto desk = window<BillingScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
            // A new visit has no invoice until it waits for billing: the cashier invoices one of
            // today's outpatient visits that wait for it.
            QWidget *waiting = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((waiting = waitingToday(desk.get())), kWait);
            const QList<QLabel *> labels = waiting->findChildren<QLabel *>();
            patient = labels.at(0)->text().section(QStringLiteral(" · "), 0, 0);
            visitCode = labels.at(1)->text().section(QStringLiteral(" · "), 0, 0);
            press(pressable(waiting, QStringLiteral("createInvoice")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(desk.get()), QStringLiteral("Invoice created"), kWait);
            TextField *search = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((search = desk->findChild<TextField *>(QStringLiteral("billingSearch"))) && search->isVisible(), kWait);
            typeIn(search->lineEdit(), visitCode);
            QTRY_VERIFY_WITH_TIMEOUT(desk->invoiceList() && desk->invoiceList()->isVisible()
                                         && desk->invoiceList()->recordsModel()->records().size() == 1, kWait);
            QVERIFY(clickCard(desk->invoiceList(), [](const json::object &) { return true; }));
            InvoiceWorkspaceDialog *workspace = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value(), kWait);
            invoiceNumber = J(*workspace->invoice())["invoiceNumber"].str();
            bool consulted = false;
            for (const json::object &item : J(*workspace->invoice())["items"].objects())
                consulted = consulted || J(item)["description"].str().startsWith(QLatin1String("Consultation"));
            if (!consulted) {
                addConsultation(workspace);
                if (QTest::currentTestFailed())
                    return;
            }
            billed = J(*workspace->invoice())["totalAmount"].money().grouped();
            QPushButton *collect = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((collect = pressable(workspace, QStringLiteral("collectPayment"))), kWait);
            press(collect);
            QDialog *d = dialog(QStringLiteral("Collect Payment"));
            QVERIFY(d);
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(shown<QLabel>(workspace, QStringLiteral("statusBadge"))
                                          ? shown<QLabel>(workspace, QStringLiteral("statusBadge"))->text() : QString(),
                                      QStringLiteral("PAID"), kWait);
            QTRY_VERIFY(!workspace->isMoving());
            press(pressable(workspace, QStringLiteral("close")));
        }

        // ---- The reports read it back ------------------------------------------------------------
        press(pressable(admin.get(), QStringLiteral("loadReport")));
        QTRY_COMPARE_WITH_TIMEOUT(tile(admin.get(), QStringLiteral("Total Visits")), QString::number(before.toInt() + 1), kWait);

        auto accountant = window<ReportsScreen>(QSize(1360, 900), accountantApi.get(), QStringLiteral("ACCOUNTANT"));
        QTRY_VERIFY_WITH_TIMEOUT(!accountant->_site().isEmpty(), kWait);
        loadToday(accountant.get(), QStringLiteral("finance"));
        QStringList row;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (const QStringList &r : billingRows(accountant.get()))
                if (r.first() == invoiceNumber)
                    row = r;
            return !row.isEmpty();
        }(), kWait);
        QVERIFY2(row.at(2).startsWith(patient), qPrintable(row.join(" | ")));
        QCOMPARE(row.at(4), billed);
        QCOMPARE(row.at(5), billed);
        QCOMPARE(row.at(6), QStringLiteral("—"));
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(ReportsJourney)
#include "tst_reports_journey.moc"
