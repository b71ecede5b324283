// The platform console's decisions and the medicines catalogue against the real program and
// stand-in with the demo data, each write read back where it shows: the platform super admin
// approves the network visit's pending documentation exception under "Network Documentation" →
// "Exceptions", and the nurse finds the obligation closed with the approved exception in that
// visit's documentation panel; the super admin then imports a small medicines CSV (its preview
// first) and finds the new medicines under "Marketplace" → "Medicines" (the row with the unknown
// classification not among them); one of them is suspended with a reason from its row, the other
// recalled, and its history read.
// With VELTORA_SCREENSHOT_DIR set to a folder, the pages are written there as pictures.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "journeys/journey_steps.h"
#include "journeys/platform_steps.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/platform/platform_screen.h"
#include "screens/visits/visit_documentation_status.h"
#include "support/card_presses.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using journey::kWait;
using journey::recordsOf;
using journey::rowWhere;

namespace {

const QString kVisit = QStringLiteral("demo-visit-network-1");
const QString kException = QStringLiteral("demo-nwo-5");

int actionsColumn(PlatformScreen *page) { return recordsOf(page)->model()->columnCount() - 1; }

// The row buttons of the medicine `code`; none while the table is not shown.
QStringList buttonsOf(PlatformScreen *page, const QString &code)
{
    RecordsTable *t = recordsOf(page);
    return t ? cellButtonLabels(t, rowWhere(page, "medicineCode", code), t->model()->columnCount() - 1) : QStringList();
}

// The text the table shows under the header `header` in the row of the medicine `code`.
QString cellUnder(PlatformScreen *page, const QString &code, const QString &header)
{
    RecordsTable *t = recordsOf(page);
    const int row = rowWhere(page, "medicineCode", code);
    if (row < 0)
        return QString();
    for (int c = 0; c < t->model()->columnCount(); ++c)
        if (t->model()->headerData(c, Qt::Horizontal).toString() == header)
            return t->model()->index(row, c).data().toString();
    return QString();
}

// Opens the tab by its chip and waits for its table.
bool openTab(PlatformScreen *page, const QString &title)
{
    for (auto *chip : page->findChildren<Chip *>())
        if (chip->text() == title && chip->isVisible()) {
            clickAsUser(chip);
            return QTest::qWaitFor([page] { return recordsOf(page) != nullptr; }, kWait);
        }
    return false;
}

// The obligation lines the documentation panel shows, as text.
QStringList obligationLines(QWidget *panel)
{
    QStringList lines;
    for (int i = 0;; ++i) {
        auto *line = panel->findChild<QWidget *>(QStringLiteral("obligation%1").arg(i));
        if (!line)
            break;
        QStringList texts;
        for (auto *label : line->findChildren<QLabel *>())
            texts << label->text();
        lines << texts.join(QLatin1Char(' '));
    }
    return lines;
}

bool anyLineHas(QWidget *panel, const QString &service, const QString &status)
{
    for (const QString &line : obligationLines(panel))
        if (line.contains(service) && line.contains(status))
            return true;
    return false;
}

} // namespace

class PlatformCatalogueJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void exceptionApprovedAndCatalogueImported()
    {
        FailureLog failures;
        DemoSession session;
        QVERIFY2(session.start(QSize(1280, 800)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(QStringLiteral("platform.super.admin@demo.veltora.test")), qPrintable(session.failure()));

        // The nurse's view of the visit before: the inpatient record's exception under review.
        auto nurseApi = session.client(QStringLiteral("nurse@demo.veltora.test"));
        QVERIFY2(nurseApi, qPrintable(session.failure()));
        auto panel = journey::window<VisitDocumentationStatus>(QSize(900, 600), nurseApi.get(), kVisit);
        QTRY_VERIFY_WITH_TIMEOUT(anyLineHas(panel.get(), QStringLiteral("Inpatient"), QStringLiteral("Exception under review")), kWait);

        // "Network Documentation" → "Exceptions": the pending exception approved with a note.
        auto *docs = session.open<PlatformScreen>(QStringLiteral("plat112"));
        QVERIFY(docs);
        QVERIFY(openTab(docs, QStringLiteral("Exceptions")));
        QTRY_VERIFY_WITH_TIMEOUT(rowWhere(docs, "id", kException) >= 0, kWait);
        QVERIFY(pressCellButton(recordsOf(docs), rowWhere(docs, "id", kException), actionsColumn(docs), QStringLiteral("Approve")));
        QDialog *note = waitForDialog(QStringLiteral("Review note (at least 5 characters)"), kWait);
        QVERIFY(note);
        journey::typeIn(note->findChild<TextField *>(QStringLiteral("field:reason"))->textEdit(),
                        QStringLiteral("Transfer to the regional hospital confirmed by the ward."));
        clickAsUser(actionOf(note));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(docs), QStringLiteral("Exception approved"), kWait);
        // Read again: decided, it offers no decision any more.
        QTRY_VERIFY_WITH_TIMEOUT(rowWhere(docs, "id", kException) < 0
                                     || cellButtonLabels(recordsOf(docs), rowWhere(docs, "id", kException), actionsColumn(docs)).isEmpty(),
                                 kWait);
        journey::picture(docs, QStringLiteral("platform-journey-exceptions.png"));

        // The nurse's panel read again: the obligation closed with the approved exception.
        QTest::mouseClick(panel->findChild<QToolButton *>(QStringLiteral("docsRefresh")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(anyLineHas(panel.get(), QStringLiteral("Inpatient"), QStringLiteral("Closed with approved exception")), kWait);

        // "Marketplace": a small catalogue imported, previewed first.
        QTemporaryDir files;
        const QString csv = files.filePath(QStringLiteral("new-medicines.csv"));
        {
            QFile file(csv);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("medicine_code,generic_name,brand_name,strength,formulation,pack_size,classification\r\n"
                       "JRN-001,Artemether lumefantrine,Coartem,20/120 mg,Tablet,24,PRESCRIPTION_ONLY\r\n"
                       "JRN-002,Oral rehydration salts,,20.5 g,Powder,1,OTC\r\n"
                       "JRN-003,Zinc sulphate,,20 mg,Dispersible tablet,10,SOMETIMES\r\n");
        }
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(csv));
        auto *market = session.open<PlatformScreen>(QStringLiteral("plat110"));
        QVERIFY(market);
        QVERIFY(openTab(market, QStringLiteral("Medicines")));
        clickAsUser(buttonWithText(market, QStringLiteral("Import catalogue")));
        QDialog *preview = waitForDialog(QStringLiteral("Import preview: new-medicines.csv"), kWait);
        QVERIFY2(preview, qPrintable(lastToast(market)));
        QVERIFY(showsText(preview, QStringLiteral("3 rows: 2 new, 0 updated, 1 with errors. Nothing is saved yet.")));
        QCOMPARE(preview->findChildren<QLabel *>(QStringLiteral("previewError")).size(), 1);
        QCOMPARE(actionOf(preview)->text(), QStringLiteral("Save 2 valid row(s)"));
        journey::picture(preview, QStringLiteral("platform-journey-import-preview.png"));
        clickAsUser(actionOf(preview));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(market), QStringLiteral("Catalogue import saved."), kWait);
        PlatformServices::setFilePicker(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(rowWhere(market, "medicineCode", QStringLiteral("JRN-001")) >= 0, kWait);
        QVERIFY(rowWhere(market, "medicineCode", QStringLiteral("JRN-002")) >= 0);
        QCOMPARE(rowWhere(market, "medicineCode", QStringLiteral("JRN-003")), -1);

        // One new medicine suspended from its row with a reason: the table read again shows it
        // suspended and offers "Reinstate" instead.
        QVERIFY(pressCellButton(recordsOf(market), rowWhere(market, "medicineCode", QStringLiteral("JRN-001")), actionsColumn(market),
                                QStringLiteral("Suspend")));
        QDialog *why = waitForDialog(QStringLiteral("Reason for suspending this medicine (shown in its history)"), kWait);
        QVERIFY(why);
        journey::typeIn(why->findChild<TextField *>(QStringLiteral("field:reason"))->textEdit(),
                        QStringLiteral("Packs of the first delivery were mislabelled."));
        clickAsUser(actionOf(why));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(market), QStringLiteral("Medicine suspended."), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(cellUnder(market, QStringLiteral("JRN-001"), QStringLiteral("Status")), QStringLiteral("SUSPENDED"), kWait);
        QVERIFY(buttonsOf(market, QStringLiteral("JRN-001")).contains(QStringLiteral("Reinstate")));
        QCOMPARE(cellUnder(market, QStringLiteral("JRN-002"), QStringLiteral("Status")), QStringLiteral("ACTIVE"));

        // The other recalled with a reason, and its history read: the import, then the recall.
        QVERIFY(pressCellButton(recordsOf(market), rowWhere(market, "medicineCode", QStringLiteral("JRN-002")), actionsColumn(market),
                                QStringLiteral("Recall")));
        QDialog *recall = waitForDialog(QStringLiteral("Recall reason"), kWait);
        QVERIFY(recall);
        journey::typeIn(recall->findChild<TextField *>(QStringLiteral("field:reason"))->textEdit(),
                        QStringLiteral("Sachets found torn at two pharmacies."));
        clickAsUser(actionOf(recall));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(market), QStringLiteral("Medicine recalled."), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(buttonsOf(market, QStringLiteral("JRN-002")).contains(QStringLiteral("Clear recall")), kWait);
        QVERIFY(pressCellButton(recordsOf(market), rowWhere(market, "medicineCode", QStringLiteral("JRN-002")), actionsColumn(market),
                                QStringLiteral("History")));
        QDialog *history = waitForDialog(QStringLiteral("History"), kWait);
        QVERIFY(history);
        const QString told = history->findChild<QLabel *>(QStringLiteral("historyText"))->text();
        QVERIFY2(told.indexOf(QStringLiteral("IMPORTED")) >= 0 && told.indexOf(QStringLiteral("IMPORTED")) < told.indexOf(QStringLiteral("RECALLED")),
                 qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Sachets found torn at two pharmacies.")), qPrintable(told));
        clickAsUser(buttonWithText(history, QStringLiteral("Close")));

        journey::picture(market, QStringLiteral("platform-journey-medicines.png"));
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(PlatformCatalogueJourney)
#include "tst_platform_catalogue_journey.moc"
