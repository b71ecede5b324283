// The journeys' writes tried by a role whose grant does not cover them, through the screens that
// offer them: the screen shows the refusal, and the role that owns the record reads it back
// unchanged. A cashier (visits: view) records triage and moves a visit on; a nurse corrects an
// invoice line; a cashier opens the laboratory's work list.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "screens/lab/lab_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "journeys/journey_steps.h"

using namespace journey;

namespace {

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

// The visit as its owner reads it: a fresh workspace on that role's client.
json::object visitAsOwner(DesktopApi *api, const QString &visitId, const QString &role)
{
    auto queue = window<VisitsScreen>(QSize(1360, 900), api, role);
    VisitWorkspace *ws = openFromQueue(queue.get(), visitId);
    return ws ? ws->visit() : json::object();
}

bool refused(const QString &toast) { return toast.startsWith(QLatin1String("Error")); }

} // namespace

class JourneyRefusedWithoutGrant : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries();
    }

    void writesOutsideTheGrant()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(email("site.admin")), qPrintable(session.failure()));
        auto cashierApi = session.client(email("cashier"));
        auto nurseApi = session.client(email("nurse"));
        auto accountantApi = session.client(email("accountant"));
        QVERIFY2(cashierApi && nurseApi && accountantApi, qPrintable(session.failure()));

        // A visit in triage with no triage recorded yet.
        const QString inTriage = QStringLiteral("demo-visit-4");
        const json::object before = visitAsOwner(nurseApi.get(), inTriage, QStringLiteral("NURSE"));
        QCOMPARE(J(before)["status"].str(), QStringLiteral("IN_TRIAGE"));
        const size_t triagesBefore = J(before)["triageNotes"].size();

        // ---- A cashier records vital signs and moves the visit on ---------------------------------
        {
            auto queue = window<VisitsScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
            VisitWorkspace *ws = openFromQueue(queue.get(), inTriage);
            QVERIFY(ws);
            openTab(ws, QStringLiteral("Triage"));
            TextField *weight = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((weight = ws->vitalField(QStringLiteral("weight"))) && weight->isVisible(), kWait);
            typeIn(weight->lineEdit(), QStringLiteral("70"));
            QPushButton *save = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((save = pressable(ws, QStringLiteral("saveTriage"))), kWait);
            press(save);
            QTRY_VERIFY2_WITH_TIMEOUT(refused(lastToast(ws)), qPrintable(QStringLiteral("the screen said: ") + lastToast(ws)), kWait);
            // What was typed is still there to show the nurse.
            QCOMPARE(ws->vitalField(QStringLiteral("weight"))->text(), QStringLiteral("70"));

            if (QPushButton *step = pressable(ws, QStringLiteral("step:WAITING_DOCTOR"))) {
                press(step);
                QTRY_VERIFY2_WITH_TIMEOUT(refused(lastToast(ws)), qPrintable(QStringLiteral("the screen said: ") + lastToast(ws)), kWait);
                QCOMPARE(statusShown(ws), QStringLiteral("IN TRIAGE"));
            }
        }
        {
            const json::object after = visitAsOwner(nurseApi.get(), inTriage, QStringLiteral("NURSE"));
            QCOMPARE(J(after)["status"].str(), QStringLiteral("IN_TRIAGE"));
            QCOMPARE(J(after)["triageNotes"].size(), triagesBefore);
        }

        // ---- A nurse corrects an invoice line --------------------------------------------------------
        const QString billed = QStringLiteral("bill-v001");
        QString lineBefore;
        {
            auto queue = window<VisitsScreen>(QSize(1360, 900), nurseApi.get(), QStringLiteral("NURSE"));
            VisitWorkspace *ws = openFromQueue(queue.get(), billed);
            QVERIFY(ws);
            openTab(ws, QStringLiteral("Billing"));
            QPushButton *correct = nullptr;
            if (QTest::qWaitFor([&] { return (correct = pressable(ws, QStringLiteral("correct:billing"))) != nullptr; }, 10000)) {
                ListRow *line = shown<ListRow>(ws, QStringLiteral("invoiceLine"));
                QVERIFY(line);
                lineBefore = line->subtitleLabel()->text();
                press(correct);
                QDialog *d = dialog(QStringLiteral("Correct Billing Item"));
                QVERIFY(d);
                retype(d->findChild<TextField *>(QStringLiteral("field:unitPrice"))->lineEdit(), QStringLiteral("1"));
                typeIn(d->findChild<TextField *>(QStringLiteral("reason"))->textEdit(), QStringLiteral("Trying"));
                press(d->findChild<QPushButton *>(QStringLiteral("saveCorrection")));
                QLabel *error = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((error = d->findChild<QLabel *>(QStringLiteral("correctionError"))) && error->isVisible()
                                             && error->text().startsWith(QLatin1String("Correction failed")),
                                         kWait);
                d->reject();
            }
        }
        if (!lineBefore.isEmpty()) {
            // The accountant reads the line as it was.
            auto queue = window<VisitsScreen>(QSize(1360, 900), accountantApi.get(), QStringLiteral("ACCOUNTANT"));
            VisitWorkspace *ws = openFromQueue(queue.get(), billed);
            QVERIFY(ws);
            openTab(ws, QStringLiteral("Billing"));
            ListRow *line = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((line = shown<ListRow>(ws, QStringLiteral("invoiceLine"))), kWait);
            QCOMPARE(line->subtitleLabel()->text(), lineBefore);
        }

        // ---- A cashier opens the laboratory's work list ----------------------------------------------
        {
            auto lab = window<LabScreen>(QSize(1360, 900), cashierApi.get());
            QLabel *error = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                for (QWidget *w : lab->findChildren<QWidget *>(QStringLiteral("labError")))
                    if (w->isVisible())
                        return true;
                return false;
            }(), kWait);
            Q_UNUSED(error);
            QVERIFY(lab->orders().empty());
        }
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(JourneyRefusedWithoutGrant)
#include "tst_journey_refused_without_grant.moc"
