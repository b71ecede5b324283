// Audit and record governance against the real program and the seeded stand-in, each write read
// back where another role sees it:
//   the cashier voids an invoice line on her billing desk with the accountant's password;
//   the organisation's administrator (the window's user) filters the audit trail to the cashier's
//   VOID_ITEM actions, finds that void first with "✓ Supervisor approved" and opens it, then runs
//   the cashier's staff report, which counts it among her sensitive actions;
//   given an authenticator online, the administrator opens the review of incoming records with her
//   online password and the authenticator's code, and defers a conflicting patient record;
//   the nurse reports a high "Needle Stick" incident, the administrator moves it to investigation,
//   and the nurse's own register shows it so.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "screens/audit/audit_screen.h"
#include "screens/audit/incidents_screen.h"
#include "screens/audit/review_screen.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "journeys/journey_steps.h"

#include <QProcess>
#include <QToolButton>

using namespace journey;

namespace {

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

// An authenticator for the account's online sign-in, made by the stand-in's tool on the running
// session's data: its secret, or empty when the tool refused.
QString giveAuthenticator(const QString &dataDir, const QString &account)
{
    QProcess tool;
    tool.start(QStandardPaths::findExecutable(QStringLiteral("node")),
               {QStringLiteral(VELTORA_SOURCE_DIR "/standin/tools/give-authenticator.cjs"), dataDir, account});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
        qWarning().noquote() << QString::fromUtf8(tool.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The badge texts shown inside `in` whose object name is `name`.
QStringList shownNamed(QWidget *in, const QString &name)
{
    QStringList out;
    for (QLabel *label : in->findChildren<QLabel *>(name))
        if (label->isVisible())
            out << label->text();
    return out;
}

// The incident's status in the register's rows, or empty when it is not listed.
QString statusOf(IncidentsAdminScreen *screen, const QString &id)
{
    for (const json::object &r : *screen->_incidents())
        if (J(r)["id"].str() == id)
            return J(r)["status"].str();
    return {};
}

} // namespace

class AuditJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries();
    }

    void aVoidTraceableAReviewDeferredAnIncidentMovedOn()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(email("org.admin")), qPrintable(session.failure()));
        DesktopApi *adminApi = session.state()->api();
        auto cashierApi = session.client(email("cashier"));
        auto nurseApi = session.client(email("nurse"));
        QVERIFY2(cashierApi && nurseApi, qPrintable(session.failure()));

        // ---- The cashier voids an unpaid line on the accountant's approval --------------------------
        QString invoiceId;
        QString voidedLine;
        {
            auto desk = window<BillingScreen>(QSize(1360, 900), cashierApi.get(), QStringLiteral("CASHIER"));
            CardList *list = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((list = desk->invoiceList()) && !list->recordsModel()->records().empty(), kWait);
            QString number;
            for (const json::object &invoice : list->recordsModel()->records())
                if (number.isEmpty() && J(invoice)["status"].str() == QLatin1String("ISSUED") && J(invoice)["totalPaid"].money().isZero()) {
                    number = J(invoice)["invoiceNumber"].str();
                    invoiceId = J(invoice)["id"].str();
                }
            QVERIFY2(!number.isEmpty(), "the demo has an issued invoice with nothing paid");
            InvoiceWorkspaceDialog *workspace = openOnlyInvoice(desk.get(), number);
            QVERIFY(workspace);
            for (const json::object &item : J(*workspace->invoice())["items"].objects())
                if (voidedLine.isEmpty())
                    voidedLine = J(item)["id"].str();
            QVERIFY2(!voidedLine.isEmpty(), "the invoice has a line");
            QToolButton *bin = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((bin = shown<QToolButton>(workspace, QStringLiteral("voidLine:") + voidedLine)) && bin->isEnabled(), kWait);
            press(bin);
            QDialog *d = dialog(QStringLiteral("Void Line Item"));
            QVERIFY(d);
            typeIn(d->findChild<TextField *>(QStringLiteral("reason"))->textEdit(), QStringLiteral("Charged twice at the counter"));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            QTRY_VERIFY_WITH_TIMEOUT((d = dialog(QStringLiteral("Supervisor approval required"))), kWait);
            typeIn(d->findChild<TextField *>(QStringLiteral("supervisorEmail"))->lineEdit(), email("accountant"));
            typeIn(d->findChild<PasswordField *>(QStringLiteral("supervisorPassword"))->lineEdit(), DemoSession::password);
            press(d->findChild<QPushButton *>(QStringLiteral("verifySupervisor")));
            QTRY_VERIFY_WITH_TIMEOUT(showsPart(d, QStringLiteral("Verified: Demo Accountant")), kWait);
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(workspace), QStringLiteral("Item updated"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!workspace->isMoving(), kWait);
            for (const json::object &item : J(*workspace->invoice())["items"].objects())
                QVERIFY2(J(item)["id"].str() != voidedLine, "the voided line is gone from the invoice");
            press(pressable(workspace, QStringLiteral("close")));
        }

        // ---- The administrator's audit trail: the cashier's voids, this one first ----------------------
        QString cashierId;
        {
            auto audit = window<AuditScreen>(QSize(1360, 900), adminApi);
            QTRY_VERIFY_WITH_TIMEOUT(!audit->_users().empty() && shown<QComboBox>(audit.get(), QStringLiteral("filterStaff")), kWait);
            for (const json::object &u : audit->_users())
                if (J(u)["email"].str() == email("cashier"))
                    cashierId = J(u)["id"].str();
            QVERIFY(!cashierId.isEmpty());
            choose(audit.get(), QStringLiteral("filterStaff"), cashierId);
            choose(audit.get(), QStringLiteral("filterAction"), QStringLiteral("VOID_ITEM"));
            QSignalSpy loaded(audit.get(), &AuditScreen::loaded);
            press(onTop(audit.get(), QStringLiteral("applyFilters")));
            QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !audit->_loading(), kWait);
            QVERIFY(!audit->_logs().empty());
            for (const json::object &e : audit->_logs()) {
                QCOMPARE(J(e)["action"].str(), QStringLiteral("VOID_ITEM"));
                QCOMPARE(J(e)["userId"].str(), cashierId);
            }
            // Newest first: the void just made, on the invoice it was made on, with who approved it.
            const int voids = audit->_total();
            const json::object newest = audit->_logs().front();
            QCOMPARE(J(newest)["entityId"].str(), invoiceId);
            const QString entryId = J(newest)["id"].str();
            QWidget *row = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((row = shown<QWidget>(audit.get(), QStringLiteral("auditEntry-") + entryId)), kWait);
            QVERIFY(showsPart(row, QStringLiteral("✓ Supervisor approved")));
            QVERIFY(shownTextIn(audit.get(), QStringLiteral("auditCount")).endsWith(
                QStringLiteral(" total • showing %1").arg(audit->_logs().size())));
            press(row);
            QWidget *detail = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((detail = shown<QWidget>(audit.get(), QStringLiteral("auditDetail"))), kWait);
            QVERIFY2(showsPart(detail, QStringLiteral("Charged twice at the counter")), qPrintable(shownTexts(detail).join(" | ")));
            shoot(audit.get(), "org.admin-audit-trail-void");

            // The cashier's staff report: the void among her actions, counted as sensitive.
            press(audit->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs().at(1));
            choose(audit.get(), QStringLiteral("staffReportUser"), cashierId);
            QPushButton *run = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((run = onTop(audit.get(), QStringLiteral("runStaffReport"))), kWait);
            const qsizetype reports = loaded.size();
            press(run);
            QTRY_VERIFY_WITH_TIMEOUT(loaded.size() > reports && !audit->_srLoading(), kWait);
            QVERIFY(audit->_srStaff());
            QCOMPARE(J(*audit->_srStaff())["fullName"].str(), QStringLiteral("Demo Cashier"));
            QCOMPARE(J(audit->_srRows().front())["id"].str(), entryId);
            QTRY_COMPARE_WITH_TIMEOUT(shownTextIn(audit.get(), QStringLiteral("staffReportName")), QStringLiteral("Demo Cashier"), kWait);
            const QStringList badges = shownNamed(audit.get(), QStringLiteral("breakdownBadge"));
            // As many voids as the trail counted for her under the same (whole-period) filter.
            QVERIFY2(badges.contains(QStringLiteral("%1× VOID_ITEM").arg(voids)), qPrintable(badges.join(", ")));
            QVERIFY(shownTextIn(audit.get(), QStringLiteral("sensitiveLine")).contains(QStringLiteral("sensitive action")));
            shoot(audit.get(), "org.admin-audit-staff-report");
        }

        // ---- The review of incoming records, behind the online password and a code --------------------
        const QString secret = giveAuthenticator(session.dataDir(), email("org.admin"));
        QVERIFY2(!secret.isEmpty(), "the administrator's online account got an authenticator");
        const QString heldId = QStringLiteral("demo-held-6"); // a patient changed online and here
        {
            auto review = window<ReviewScreen>(QSize(1360, 900), adminApi);
            QPushButton *open = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((open = pressable(review.get(), QStringLiteral("review-unlock"))), kWait);
            typeIn(review->findChild<PasswordField *>(QStringLiteral("review-password"))->lineEdit(), DemoSession::password);
            press(open);
            TextField *code = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((code = shown<TextField>(review.get(), QStringLiteral("review-code"))), kWait);
            QCOMPARE(review->findChild<PasswordField *>(QStringLiteral("review-password"))->text(), QString());
            typeIn(code->lineEdit(), DemoSession::totp(secret, QDateTime::currentSecsSinceEpoch()));
            press(pressable(review.get(), QStringLiteral("review-unlock")));
            QTRY_VERIFY2_WITH_TIMEOUT(review->_unlocked(), qPrintable(review->_message().value_or(QString())), kWait);

            // Conflicting patient records only.
            choose(review.get(), QStringLiteral("filter-status"), QStringLiteral("CONFLICT"));
            choose(review.get(), QStringLiteral("filter-entity"), QStringLiteral("patients"));
            CardList *rows = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((rows = shown<CardList>(review.get(), QStringLiteral("review-rows")))
                                         && rows->recordsModel()->records().size() == 1 && !review->_busy(), kWait);
            QCOMPARE(J(rows->recordsModel()->records().front())["id"].str(), heldId);
            shoot(review.get(), "org.admin-review-list");
            QVERIFY(clickCard(rows, [&](const json::object &r) { return J(r)["id"].str() == heldId; }));
            QPushButton *defer = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((defer = pressable(review.get(), QStringLiteral("review-defer"))), kWait);
            QVERIFY(showsPart(review.get(), QStringLiteral("What would change")));
            shoot(review.get(), "org.admin-review-detail");
            press(defer);
            QDialog *d = dialog(QStringLiteral("Defer this Patient?"));
            QVERIFY(d);
            typeIn(d->findChild<CountedField *>(QStringLiteral("review-reason"))->field()->lineEdit(), QStringLiteral("Ask the clinic which phone is right"));
            press(dialogButton(d, QStringLiteral("Defer")));
            // Back on the list, which no longer holds it among the conflicts.
            QTRY_COMPARE_WITH_TIMEOUT(review->_message().value_or(QString()), QStringLiteral("Deferred."), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!review->_busy() && !review->_detail() && review->_records()->empty(), kWait);
            QCOMPARE(shownTextIn(review.get(), QStringLiteral("review-message")), QStringLiteral("Deferred."));
            // Among the deferred records, with the reason in its history.
            choose(review.get(), QStringLiteral("filter-status"), QStringLiteral("DEFERRED"));
            const bool listed = QTest::qWaitFor([&] {
                return (rows = shown<CardList>(review.get(), QStringLiteral("review-rows"))) && !review->_busy()
                       && clickCard(rows, [&](const json::object &r) { return J(r)["id"].str() == heldId; });
            }, kWait);
            QStringList seen;
            for (const json::object &r : *review->_records())
                seen << J(r)["id"].str() + QLatin1Char(' ') + J(r)["status"].str();
            QVERIFY2(listed, qPrintable(seen.join(", ") + QStringLiteral(" | ") + review->_message().value_or(QString())
                                        + QStringLiteral(" | ") + review->_status().value_or(QStringLiteral("no status"))));
            QTRY_VERIFY_WITH_TIMEOUT(review->_detail() && J(*review->_detail())["id"].str() == heldId, kWait);
            QTRY_VERIFY_WITH_TIMEOUT(showsPart(review.get(), QStringLiteral("Ask the clinic which phone is right")), kWait);
        }
        // Read back as the service holds it now, through the administrator's own session.
        {
            const json::object held = get(adminApi, QStringLiteral("/api/desktop/review/records/") + heldId);
            QCOMPARE(J(held)["status"].str(), QStringLiteral("DEFERRED"));
            QString lastReason;
            for (const json::object &h : J(held)["history"].objects())
                lastReason = J(h)["reason"].str();
            QCOMPARE(lastReason, QStringLiteral("Ask the clinic which phone is right"));
        }

        // ---- The nurse reports an incident; the administrator moves it on --------------------------------
        QString incidentId;
        {
            auto nurseRegister = window<IncidentsAdminScreen>(QSize(1360, 900), nurseApi.get());
            QPushButton *report = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(!nurseRegister->_sites().empty() && (report = pressable(nurseRegister.get(), QStringLiteral("reportIncident"))), kWait);
            const auto before = nurseRegister->_incidents();
            press(report);
            QDialog *d = dialog(QStringLiteral("Report Incident"));
            QVERIFY(d);
            choose(d->findChild<QComboBox *>(QStringLiteral("reportCategory")), QStringLiteral("Needle Stick"));
            choose(d->findChild<QComboBox *>(QStringLiteral("reportSeverity")), QStringLiteral("HIGH"));
            typeIn(d->findChild<TextField *>(QStringLiteral("reportDescription"))->textEdit(),
                   QStringLiteral("Needle stick while resheathing after an injection in the OPD."));
            QTRY_VERIFY(action(d)->isEnabled());
            press(action(d));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(nurseRegister.get()), QStringLiteral("Incident reported"), kWait);
            // The list read after the report holds it; a read started before it may land first.
            const auto reported = [&] {
                for (const json::object &r : *nurseRegister->_incidents())
                    if (J(r)["description"].str() == QLatin1String("Needle stick while resheathing after an injection in the OPD."))
                        return J(r)["id"].str();
                return QString();
            };
            QTRY_VERIFY_WITH_TIMEOUT(nurseRegister->_incidents() != before && !(incidentId = reported()).isEmpty(), kWait);
            QCOMPARE(statusOf(nurseRegister.get(), incidentId), QStringLiteral("OPEN"));
        }
        {
            auto register_ = window<IncidentsAdminScreen>(QSize(1360, 900), adminApi);
            QTRY_VERIFY_WITH_TIMEOUT(statusOf(register_.get(), incidentId) == QLatin1String("OPEN"), kWait);
            const auto isIt = [&](const json::object &r) { return J(r)["id"].str() == incidentId; };
            const TableFinder incidents = [&] { return shown<RecordsTable>(register_.get(), QStringLiteral("incidents")); };
            QCOMPARE(cellText(incidents(), rowOf(incidents(), isIt), 5), QStringLiteral("Investigate"));
            clickCell(incidents, isIt, 5);
            QTRY_COMPARE_WITH_TIMEOUT(statusOf(register_.get(), incidentId), QStringLiteral("INVESTIGATING"), kWait);
            QCOMPARE(cellText(incidents(), rowOf(incidents(), isIt), 5), QStringLiteral("Resolve"));
            shoot(register_.get(), "org.admin-incidents");
        }
        {
            // The nurse's register, opened again, has it under investigation.
            auto nurseRegister = window<IncidentsAdminScreen>(QSize(1360, 900), nurseApi.get());
            QTRY_COMPARE_WITH_TIMEOUT(statusOf(nurseRegister.get(), incidentId), QStringLiteral("INVESTIGATING"), kWait);
            const TableFinder incidents = [&] { return shown<RecordsTable>(nurseRegister.get(), QStringLiteral("incidents")); };
            const int row = rowOf(incidents(), [&](const json::object &r) { return J(r)["id"].str() == incidentId; });
            QCOMPARE(cellText(incidents(), row, 2), QStringLiteral("INVESTIGATING"));
        }
        QVERIFY2(session.stop(), qPrintable(session.failure()));
    }
};

QTEST_MAIN(AuditJourney)
#include "tst_audit_journey.moc"
