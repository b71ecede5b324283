// A patient file imported against the real program and the seeded stand-in, while the stand-in
// loses the answer of the second batch after writing it: the demo organisation administrator
// previews a file of 2,500 rows (50 of them repeating a patient) for the main hospital and
// imports it; if the lost answer stops the import, a second press completes it. Then the data
// browser's "Patients" count has grown by the file's distinct patients, each written once, and
// the demo receptionist's patient register finds an imported patient once, with the file's phone.
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/kit_style.h"
#include "screens/patients/patients_screen.h"
#include "screens/reports/data_browser_screen.h"
#include "screens/reports/data_import_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "support/fake_pickers.h"
#include "journeys/journey_steps.h"

#include <QScrollBar>
#include <QTemporaryDir>

using namespace journey;

namespace {

QString email(const char *who) { return QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test"); }

constexpr int kRows = 2500;
constexpr int kRepeats = 50;

// 2,500 rows: 2,450 distinct patients, the last 50 rows repeating the first 50 codes in lower case.
QByteArray patientFile()
{
    QByteArray out = "Patient Code,First Name,Last Name,Sex,Phone\n";
    for (int i = 0; i < kRows; ++i) {
        const int p = i < kRows - kRepeats ? i : i - (kRows - kRepeats);
        const QByteArray no = QByteArray::number(p).rightJustified(4, '0');
        out += (i < kRows - kRepeats ? "JRN-" : "jrn-") + no + ",Imported," + (p == 42 ? QByteArray("Wanyenze") : "Journey" + no)
               + ",F,07015" + no + "\n";
    }
    return out;
}

int patientsCount(DataBrowserScreen *browser)
{
    const auto it = browser->_counts().constFind(QStringLiteral("patients"));
    return it != browser->_counts().constEnd() && it->has_value() ? **it : -1;
}

// Scrolls the page until the widget's top is at the top of the view, for its picture.
void toTop(QWidget *widget)
{
    QTest::qWait(200); // the page laid out and its scroll range set first
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->verticalScrollBar()->setValue(widget->mapTo(area->widget(), QPoint(0, 0)).y() - 8);
            return;
        }
}

} // namespace

class DataImportJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        (void)Navigation::entries();
        // The stand-in writes the second batch and then loses its answer.
        qputenv("STANDIN_IMPORT_FAULT", "drop:2");
    }

    void aPatientFileIsImportedOnceThoughABatchAnswerIsLost()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 900)), qPrintable(session.failure()));
        QVERIFY2(session.signIn(email("org.admin")), qPrintable(session.failure()));
        DesktopApi *adminApi = session.state()->api();
        auto receptionApi = session.client(email("reception"));
        QVERIFY2(receptionApi, qPrintable(session.failure()));
        QVERIFY(choosePassword(receptionApi.get(), DemoSession::password, DemoSession::newPassword));

        // The browser's patients at the main hospital, before.
        auto browser = window<DataBrowserScreen>(QSize(1360, 900), adminApi);
        QTRY_VERIFY_WITH_TIMEOUT(patientsCount(browser.get()) >= 0, kWait);
        const int before = patientsCount(browser.get());
        const QString mainSite = browser->_site();

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("patients.csv"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(patientFile());
        }
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(file));

        auto import = window<DataImportScreen>(QSize(1360, 900), adminApi, QStringLiteral("ORG_ADMIN"));
        QComboBox *site = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((site = shown<QComboBox>(import.get(), QStringLiteral("siteChoice"))), kWait);
        choose(site, mainSite);
        QTRY_COMPARE(import->_targetSite(), mainSite);
        QWidget *fileArea = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((fileArea = pressable<QWidget>(import.get(), QStringLiteral("fileArea"))), kWait);
        press(fileArea);
        QTRY_VERIFY_WITH_TIMEOUT(import->_fileName(), kWait);
        QPushButton *previewButton = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((previewButton = pressable(import.get(), QStringLiteral("previewImport"))), kWait);
        press(previewButton);
        QTRY_VERIFY_WITH_TIMEOUT(import->_previewRows() && !import->_analysing(), kWait);
        QCOMPARE(shownTextIn(import.get(), QStringLiteral("sampledNote")),
                 QStringLiteral("Large file — previewing the first 2,000 of 2,500 rows; the import still processes every row."));
        toTop(shown<QWidget>(import.get(), QStringLiteral("previewCard")));
        shoot(import.get(), "org.admin-data-import-preview");

        QPushButton *importButton = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((importButton = pressable(import.get(), QStringLiteral("importButton"))), kWait);
        press(importButton);
        QTRY_VERIFY_WITH_TIMEOUT(!import->_importing(), 3 * kWait);
        if (!import->_result()) {
            // The lost answer stopped the import at batch 2: batch 1's counts stay, and the next
            // press resumes there, the written batch answered again under its key.
            QVERIFY2(anyToast().startsWith(QStringLiteral("Import failed: Batch 2 of 3 failed: ")), qPrintable(anyToast()));
            QVERIFY(import->_canResume());
            QPushButton *resumeButton = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((resumeButton = pressable(import.get(), QStringLiteral("importButton"))), kWait);
            press(resumeButton);
            QTRY_VERIFY_WITH_TIMEOUT(import->_result() && !import->_importing(), 3 * kWait);
        }
        QCOMPARE(import->_result()->ins, double(kRows - kRepeats));
        QTRY_COMPARE(shownTextIn(import.get(), QStringLiteral("resultText")), QStringLiteral("2450 new records imported. "));
        reveal(shown<QWidget>(import.get(), QStringLiteral("resultText")));
        shoot(import.get(), "org.admin-data-import-result");

        // The browser counts each distinct patient once.
        browser->_chooseSite(mainSite);
        QTRY_COMPARE_WITH_TIMEOUT(patientsCount(browser.get()), before + kRows - kRepeats, kWait);
        // The pass goes on to count the other categories: let it end, so no read outlives the run.
        const qsizetype categories = qsizetype(browser->_cats().size()) - 1; // the disease list has no count
        QTRY_COMPARE_WITH_TIMEOUT(browser->_counts().size(), categories, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->_reportsLoading(), kWait);
        shoot(browser.get(), "org.admin-data-browser");
        // The imported patients as the browser lists them.
        QWidget *tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tile = shown<QWidget>(browser.get(), QStringLiteral("tile-patients"))), kWait);
        press(tile);
        TextField *browserSearch = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((browserSearch = shown<TextField>(browser.get(), QStringLiteral("browserSearch"))), kWait);
        typeIn(browserSearch->lineEdit(), QStringLiteral("Imported"));
        QTRY_VERIFY_WITH_TIMEOUT(!browser->_loading() && browser->_total() == kRows - kRepeats, kWait);
        shoot(browser.get(), "org.admin-data-browser-patients");

        // The receptionist finds the imported patient once, with the file's phone.
        auto reg = window<PatientsScreen>(QSize(1360, 900), receptionApi.get(), QStringLiteral("RECEPTION"));
        TextField *search = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((search = reg->findChild<TextField *>(QStringLiteral("patientSearch"))) && search->isVisible(), kWait);
        typeIn(search->lineEdit(), QStringLiteral("Wanyenze"));
        QTRY_VERIFY_WITH_TIMEOUT(reg->patients().size() == 1 && J(reg->patients().front())["lastName"].str() == QLatin1String("Wanyenze"), kWait);
        QCOMPARE(J(reg->patients().front())["phone"].str(), QStringLiteral("070150042"));
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(DataImportJourney)
#include "tst_data_import_journey.moc"
