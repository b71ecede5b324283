// The front desk and the clinician against the real stand-in with the demo day: sign in, register a
// visit for a found patient, step it to IN CONSULT, save the note, prescribe from stock, and see it
// waiting for billing; admit another patient to a free bed.
// Real widgets, driven as a user would. With VELTORA_SCREENSHOT_DIR set, pictures of the queue and
// the workspace are saved there.
#include "core/agent/startup_log.h"
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/list_row.h"
#include "screens/orgsetup/sites_screen.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/signin/login_screen.h"
#include "screens/visits/visit_workspace.h"
#include "screens/visits/visits_screen.h"
#include "shell/home_screen.h"
#include "shell/startup.h"
#include "support/agent_fixture.h"
#include "support/demo_session.h"
#include "support/kit_screen.h"
#include "support/memory_secure_storage.h"
#include "support/settle.h"
#include "support/widget_lookup.h"
#include "support/user_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The card of the visit whose record matches, clicked where a user would.
bool clickCard(CardList *list, const std::function<bool(const json::object &)> &which)
{
    const Records &records = list->recordsModel()->records();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (which(records[i])) {
            const QModelIndex index = list->model()->index(int(i), 0);
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).topLeft() + QPoint(30, 12));
            return true;
        }
    return false;
}

// The first search offer of the prescribing dialog's current body.
ListRow *visibleMatch(QDialog *dialog)
{
    for (ListRow *row : dialog->findChildren<ListRow *>(QStringLiteral("rxMatch")))
        if (row->isVisibleTo(dialog))
            return row;
    return nullptr;
}

QComboBox *visibleCombo(QDialog *dialog, const QString &name)
{
    for (QComboBox *box : dialog->findChildren<QComboBox *>(name))
        if (box->isVisibleTo(dialog))
            return box;
    return nullptr;
}

QString statusShown(VisitWorkspace *ws)
{
    auto *badge = ws->findChild<QLabel *>(QStringLiteral("statusBadge"));
    if (!badge)
        return {};
    // A narrow badge cuts its text and keeps the whole of it as the tooltip.
    QString tip = badge->toolTip();
    return tip.isEmpty() ? badge->text() : tip.remove(QStringLiteral("<p>")).remove(QStringLiteral("</p>"));
}

} // namespace

class VisitsEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The program's own look, as its main() sets it, so the pictures show what a user sees.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void registerStepAndNote()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 860)), qPrintable(session.failure()));
        QCOMPARE(session.state()->decision(), StartupState::Decision::Login);
        QVERIFY2(session.signIn(QStringLiteral("site.admin@demo.veltora.test")), qPrintable(session.failure()));
        HomeScreen *home = session.home();

        // The front desk's queue with the demo day.
        // The item is offered once the permissions have arrived.
        // A site administrator lands on the sites page first.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SitesScreen *>(home->currentPage()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (!qobject_cast<VisitsScreen *>(home->currentPage()))
                    home->open(1);
                return qobject_cast<VisitsScreen *>(home->currentPage()) != nullptr;
            }(),
            20000);
        auto *queue = qobject_cast<VisitsScreen *>(home->currentPage());
        QTRY_VERIFY_WITH_TIMEOUT(!queue->visits().empty(), 20000);
        shoot(queue, "visits-queue");

        // A new visit for a found patient, billed to insurance.
        QTest::mouseClick(buttonWithText(queue, QStringLiteral("New Visit")), Qt::LeftButton);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *search = dialog->findChild<TextField *>(QStringLiteral("patientSearch"));
        typeAsUser(search->lineEdit(), QStringLiteral("Achieng"));
        // Several patients are called Achieng: the receptionist picks Esther, who is billed to insurance.
        const auto esther = [dialog]() -> QPushButton * {
            for (QPushButton *row : dialog->findChildren<QPushButton *>(QStringLiteral("patientResult")))
                if (row->isVisible() && row->text().startsWith(QLatin1String("Esther Achieng")))
                    return row;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(esther(), 10000);
        QTest::mouseClick(esther(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QComboBox *>(QStringLiteral("insurer")), 10000);
        const qsizetype before = qsizetype(queue->visits().size());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(qsizetype(queue->visits().size()), before + 1, 20000);
        json::object created;
        for (const json::object &v : queue->visits())
            if (J(v)["patient"]["lastName"].str() == QLatin1String("Achieng") && J(v)["status"].str() == QLatin1String("REGISTERED"))
                created = v;
        QVERIFY(!created.empty());
        QCOMPARE(J(created)["billMode"].str(), QStringLiteral("INSURANCE"));
        const QString code = J(created)["visitCode"].str();
        const QStringList lines = queue->openList()->spec().lines(created);
        QCOMPARE(queue->openList()->spec().firstLineTail(created).first, QStringLiteral("→ Awaiting Triage"));

        // Open it and step it to the clinician.
        QVERIFY(clickCard(queue->openList(), [&](const json::object &v) { return J(v)["visitCode"].str() == code; }));
        QTRY_VERIFY(queue->workspace());
        VisitWorkspace *ws = queue->workspace();
        for (const char *step : {"WAITING_NURSE", "IN_TRIAGE", "WAITING_DOCTOR", "IN_CONSULT"}) {
            const QString name = QStringLiteral("step:") + QString::fromLatin1(step);
            QTRY_VERIFY_WITH_TIMEOUT(ws->findChild<QPushButton *>(name), 10000);
            QTest::mouseClick(ws->findChild<QPushButton *>(name), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(statusShown(ws), QString::fromLatin1(step).replace('_', ' '), 10000);
        }

        // The note, with a paediatric finding; the backend moves the visit on to billing.
        auto *tabs = ws->findChild<WebTabs *>(QStringLiteral("visitTabs"));
        QTest::mouseClick(tabs->tabs().at(3), Qt::LeftButton);
        QTRY_VERIFY(ws->findChild<QPushButton *>(QStringLiteral("saveNote")));
        typeAsUser(ws->noteField(QStringLiteral("complaints"))->textEdit(), QStringLiteral("Fever for two days"));
        typeAsUser(ws->noteField(QStringLiteral("assessment"))->textEdit(), QStringLiteral("Malaria"));
        ws->setNoteSection(QStringLiteral("Paediatrics"));
        typeAsUser(ws->noteField(QStringLiteral("paedFeverDays"))->lineEdit(), QStringLiteral("2"));
        shoot(ws, "visit-workspace-note");
        QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("saveNote")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(statusShown(ws), QStringLiteral("WAITING BILLING"), 10000);
        QTRY_COMPARE(ws->findChildren<QWidget *>(QStringLiteral("noteCard")).size(), 1);

        // A drug from stock: the search shows what the site holds; the Rx tab counts it.
        QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("quickPrescribe")), Qt::LeftButton);
        dialog = openDialog();
        QVERIFY(dialog);
        auto *drug = dialog->findChild<TextField *>(QStringLiteral("rxDrug"));
        typeAsUser(drug->lineEdit(), QStringLiteral("in"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleMatch(dialog), 10000);
        shoot(dialog, "visit-prescribe-dialog");
        drug->setText(QStringLiteral("Amox"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleMatch(dialog) ? visibleMatch(dialog)->titleLabel()->text() : QString(),
                                  QStringLiteral("Amoxicillin 500mg"), 10000);
        QCOMPARE(visibleMatch(dialog)->subtitleLabel()->text(), QStringLiteral("UGX 1500 · In stock: 12"));
        QTest::mouseClick(visibleMatch(dialog), Qt::LeftButton);
        dialog->findChild<TextField *>(QStringLiteral("rxDose"))->setText(QStringLiteral("500"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Prescription sent to pharmacy"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(ws->tabLabels().at(5), QStringLiteral("Rx (1)"), 10000);

        // Back on the queue, it waits for the cashier.
        QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("queueButton")), Qt::LeftButton);
        QTRY_VERIFY(!queue->workspace());
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(queue->visits().begin(), queue->visits().end(), [&](const json::object &v) {
            return J(v)["visitCode"].str() == code && J(v)["status"].str() == QLatin1String("WAITING_BILLING");
        }), 10000);

        // A patient waiting for billing admitted to a free bed of the medical ward.
        QVERIFY(clickCard(queue->openList(), [](const json::object &v) { return J(v)["id"].str() == QLatin1String("demo-visit-10"); }));
        QTRY_VERIFY(queue->workspace());
        ws = queue->workspace();
        QTRY_VERIFY_WITH_TIMEOUT(ws->findChild<QPushButton *>(QStringLiteral("admit")), 10000);
        QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("admit")), Qt::LeftButton);
        dialog = openDialog();
        QVERIFY(dialog);
        auto *ward = visibleCombo(dialog, QStringLiteral("admitWard"));
        QVERIFY(ward);
        ward->setCurrentIndex(ward->findText(QStringLiteral("Medical Ward (GENERAL)")));
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("admitRate"))->text(), QStringLiteral("50000"));
        visibleCombo(dialog, QStringLiteral("admitBed"))->setCurrentIndex(1);
        shoot(dialog, "visit-admit-dialog");
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(ws), QStringLiteral("Patient admitted"), 10000);
        QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("queueButton")), Qt::LeftButton);
        QTRY_VERIFY(!queue->workspace());

        // A demo visit with its triage, note and diagnosis, for the picture of the summary.
        QVERIFY(clickCard(queue->openList(), [](const json::object &v) { return J(v)["id"].str() == QLatin1String("demo-visit-9"); }));
        QTRY_VERIFY(queue->workspace());
        QTRY_VERIFY_WITH_TIMEOUT(queue->workspace()->findChild<QWidget *>(QStringLiteral("latestNote")), 10000);
        shoot(queue->workspace(), "visit-workspace-summary");

        QVERIFY(session.stop());
    }
};

QTEST_MAIN(VisitsEndToEnd)
#include "tst_visits_end_to_end.moc"
