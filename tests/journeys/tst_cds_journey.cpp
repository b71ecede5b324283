// Decision support end to end, against the real program and the seeded stand-in, each role on a
// client of its own: the demo doctor (in the program's window) picks a visit, asks "What should I
// rule out?" in the DIFFERENTIAL mode, rates the answer "Helpful" and finds it under "History"; the
// medical director's feedback dashboard counts that rating; the platform administrator hides a
// disease in the catalogue, and the doctor's diagnosis search on the visit no longer offers it.
// With VELTORA_SCREENSHOT_DIR set, pictures of the pages are saved there.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/list_row.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/cds/cds_feedback_screen.h"
#include "screens/cds/cds_screen.h"
#include "screens/cds/disease_catalog_screen.h"
#include "screens/visits/visit_workspace.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "journeys/journey_steps.h"

#include <QComboBox>
#include <QRegularExpression>

using namespace journey;

namespace {

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

const QString kVisit = QStringLiteral("demo-visit-7");
const QString kQuestion = QStringLiteral("What should I rule out?");
const QString kDisease = QStringLiteral("Shigellosis, unspecified");
const QString kOther = QStringLiteral("Salmonella enteritis");

void pressTab(QWidget *screen, int index) { press(screen->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[index]); }

RecordsTable *table(QWidget *in, const char *name) { return in->findChild<RecordsTable *>(QString::fromLatin1(name)); }

int rowCount(RecordsTable *t) { return t && t->isVisible() ? t->model()->rowCount() : 0; }

QString tile(CdsFeedbackScreen *screen, const char *key)
{
    QWidget *w = screen->findChild<QWidget *>(QStringLiteral("tile:") + QString::fromLatin1(key));
    QLabel *value = w ? w->findChild<QLabel *>(QStringLiteral("statValue")) : nullptr;
    return value ? value->text() : QString();
}

// The titles the diagnosis search on the workspace's Dx tab offers now.
QStringList dxOffers(VisitWorkspace *ws)
{
    QStringList titles;
    for (ListRow *row : ws->findChildren<ListRow *>(QStringLiteral("dxHit")))
        if (row->isVisible())
            titles << shownTexts(row);
    return titles;
}

} // namespace

class CdsJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void anAnalysisIsRatedAndAHiddenDiseaseLeavesTheSearch()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(email("doctor"), QStringLiteral("Main Hospital")), qPrintable(session.failure()));
        DesktopApi *doctorApi = session.state()->api();
        auto directorApi = session.client(email("medical.director"));
        auto platformApi = session.client(email("platform.super.admin"));
        QVERIFY2(directorApi && platformApi, qPrintable(session.failure()));

        // ---- Medical director: the dashboard's count before ---------------------------------------
        auto dashboard = window<CdsFeedbackScreen>(QSize(1360, 900), directorApi.get());
        // The demo holds ratings of every kind: a total above nought is the loaded dashboard.
        QTRY_VERIFY_WITH_TIMEOUT(tile(dashboard.get(), "total").toInt() > 0, kWait);
        const int helpfulBefore = tile(dashboard.get(), "helpful").toInt();
        const int totalBefore = tile(dashboard.get(), "total").toInt();

        // ---- Doctor: a visit chosen, a differential asked and rated, the history read -------------
        auto cds = window<CdsScreen>(QSize(1360, 900), doctorApi);
        pressTab(cds.get(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(rowCount(table(cds.get(), "history")) > 0, kWait);
        const int historyBefore = rowCount(table(cds.get(), "history"));
        pressTab(cds.get(), 0);
        const auto visitRow = [&] { return rowOf(table(cds.get(), "visits"), [](const json::object &v) { return J(v)["id"].str() == kVisit; }); };
        QTRY_VERIFY_WITH_TIMEOUT(visitRow() >= 0, kWait);
        clickCell(table(cds.get(), "visits"), visitRow(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(cds.get()), QStringLiteral("Visit context loaded"), kWait);
        pressTab(cds.get(), 2);
        choose(shown<QComboBox>(cds.get(), QStringLiteral("mode")), QStringLiteral("DIFFERENTIAL"));
        typeIn(cds->findChild<TextField *>(QStringLiteral("question"))->textEdit(), kQuestion);
        press(pressable(cds.get(), QStringLiteral("runAnalysis")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(cds.get()), QStringLiteral("Analysis ready"), kWait);
        press(buttonWithText(cds.get(), QStringLiteral("Helpful")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(cds.get()), QStringLiteral("Feedback sent"), kWait);
        shoot(cds.get(), "cds-analysis-rated");
        pressTab(cds.get(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(table(cds.get(), "history")), historyBefore + 1, kWait);
        QCOMPARE(cellText(table(cds.get(), "history"), 0, 1), QStringLiteral("DIFFERENTIAL"));
        QCOMPARE(cellText(table(cds.get(), "history"), 0, 2), kQuestion);

        // ---- Medical director: the rating counted -------------------------------------------------
        press(pressable(dashboard.get(), QStringLiteral("apply")));
        QTRY_COMPARE_WITH_TIMEOUT(tile(dashboard.get(), "helpful").toInt(), helpfulBefore + 1, kWait);
        QCOMPARE(tile(dashboard.get(), "total").toInt(), totalBefore + 1);
        shoot(dashboard.get(), "cds-feedback-dashboard");

        // ---- Doctor: the disease offered on the visit's Dx tab ------------------------------------
        auto ws = window<VisitWorkspace>(QSize(1280, 900), doctorApi, kVisit, QStringLiteral("DOCTOR"), [] {});
        const QRegularExpression dx(QStringLiteral("^Dx"));
        QTRY_VERIFY_WITH_TIMEOUT(ws->tabLabels().indexOf(dx) >= 0, kWait);
        ws->selectTab(int(ws->tabLabels().indexOf(dx)));
        QTRY_VERIFY_WITH_TIMEOUT(ws->dxSearchField() && ws->dxSearchField()->isVisible(), kWait);
        // "A0" finds both by their ICD codes (A02.0, A03.9): the one left shows a search answered.
        retype(ws->dxSearchField()->lineEdit(), QStringLiteral("A0"));
        QTRY_VERIFY_WITH_TIMEOUT(dxOffers(ws.get()).contains(kDisease) && dxOffers(ws.get()).contains(kOther), kWait);

        // ---- Platform administrator: the disease hidden -------------------------------------------
        auto catalogue = window<DiseaseCatalogScreen>(QSize(1360, 900), platformApi.get(), QStringLiteral("PLATFORM_SUPER_ADMIN"));
        QTRY_VERIFY_WITH_TIMEOUT(rowCount(table(catalogue.get(), "diseases")) > 0, kWait);
        typeIn(catalogue->findChild<TextField *>(QStringLiteral("search"))->lineEdit(), QStringLiteral("Shigell"));
        const auto diseaseRow = [&] {
            return rowOf(table(catalogue.get(), "diseases"), [](const json::object &d) { return J(d)["diseaseName"].str() == kDisease; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowCount(table(catalogue.get(), "diseases")) == 1 && diseaseRow() == 0, kWait);
        QCOMPARE(cellText(table(catalogue.get(), "diseases"), 0, 6), QStringLiteral("Hide"));
        clickCell(table(catalogue.get(), "diseases"), 0, 6);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(catalogue.get()), QStringLiteral("Updated"), kWait);
        // Read back: hidden entries are left out until "Show Hidden" is on.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(table(catalogue.get(), "diseases")), 0, kWait);
        press(pressable(catalogue.get(), QStringLiteral("showHidden")));
        QTRY_VERIFY_WITH_TIMEOUT(diseaseRow() == 0 && cellText(table(catalogue.get(), "diseases"), 0, 6) == QLatin1String("Make visible"), kWait);
        shoot(catalogue.get(), "cds-catalogue-hidden");

        // ---- Doctor: the search no longer offers it -----------------------------------------------
        // Typed again, the search asks afresh (a text under two letters clears the offers first).
        retype(ws->dxSearchField()->lineEdit(), QStringLiteral("A0"));
        QTRY_VERIFY_WITH_TIMEOUT(dxOffers(ws.get()).contains(kOther), kWait);
        QVERIFY2(!dxOffers(ws.get()).contains(kDisease), qPrintable(dxOffers(ws.get()).join(QStringLiteral(" | "))));
        shoot(ws.get(), "cds-dx-search-after-hiding");

        QVERIFY2(session.stop(), qPrintable(session.failure()));
    }
};

QTEST_MAIN(CdsJourney)
#include "tst_cds_journey.moc"
