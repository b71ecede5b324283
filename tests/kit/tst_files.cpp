// The kit's files: CSV cells and files, printable pages, export rows, server downloads, opening
// files and addresses, and the private folder for pages with patient data. HOME and TMPDIR point
// into a throw-away folder, and the system opener is replaced so no viewer ever starts.
#include "kit/network_kit.h"
#include "kit/quiet_open.h"
#include "kit/web_kit.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recording_printing.h"
#include "support/user_input.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives back the marker "<missing>" when the file cannot be opened, so a comparison tells a file
// that was never written from one that is empty, and the failure message shows which it was.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// settle() needs a value: true once the void task has ended.
QCoro::Task<bool> ended(QCoro::Task<void> task)
{
    // An exception from the inner task is rethrown here, so the next line is not reached and the
    // error goes to whoever awaits this wrapper. The downloads below read it from the result of
    // settle().
    co_await std::move(task);
    co_return true;
}

// The parse result is used without a check, so the text must be valid JSON with an object at the
// top.
json::object record(const char *text) { return jsonio::parse(text)->as_object(); }

} // namespace

// Qt Test runs initTestCase() once, then init() and cleanup() around each test function and each
// of its data rows. The tests share the folders under m_root, the list of opened addresses and the
// opener's answer. init() resets the last two and empties Downloads, but it does not touch the
// environment, so a test that changes HOME, USERPROFILE or TMPDIR has to put it back itself.
class TestFiles : public QObject
{
    Q_OBJECT

private:
    // Its destructor removes the folder with everything the tests wrote below it, so it has to
    // live as long as the test object.
    QTemporaryDir m_root;
    QString m_home;
    QString m_tmp;
    // Addresses handed to the replaced opener, in call order. An empty list proves that no viewer
    // was asked for.
    QList<QUrl> m_opened;
    // What the replaced opener answers. False plays a computer on which no program takes the
    // address.
    bool m_openerResult = true;

    // Built from m_home rather than asked of WebKit::downloadsDir(), so the expected paths do not
    // depend on the code under test.
    QString downloads() const { return m_home + QStringLiteral("/Downloads"); }

private slots:
    void initTestCase()
    {
        // A failure in this function makes Qt Test skip the test functions, so none of them runs
        // with HOME still pointing at the real home folder.
        QVERIFY(m_root.isValid());
        m_home = m_root.filePath(QStringLiteral("home"));
        m_tmp = m_root.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(m_home));
        QVERIFY(QDir().mkpath(m_tmp));
        // USERPROFILE is preferred to HOME when it is set, so one inherited from the environment
        // would send the exports outside the throw-away folder.
        qunsetenv("USERPROFILE");
        qputenv("HOME", QFile::encodeName(m_home));
        qputenv("TMPDIR", QFile::encodeName(m_tmp));
    }

    void init()
    {
        // Files of the previous test or data row must go, because the download test compares the
        // complete list of files in this folder. The folder is then made again, since without it
        // exports fall back to the home folder.
        QDir(downloads()).removeRecursively();
        QVERIFY(QDir().mkpath(downloads()));
        m_opened.clear();
        m_openerResult = true;
        // The lambda reads m_openerResult at the moment of the call, so a test can change the
        // answer halfway through. It records the address first, so a refused opening is listed
        // too.
        WebKit::setOpenerForTests([this](const QUrl &url) {
            m_opened << url;
            return m_openerResult;
        });
    }

    // The installed lambda holds a pointer to this object, so it is taken out again after each
    // test.
    void cleanup() { WebKit::setOpenerForTests({}); }

    // ---- texts ---------------------------------------------------------------------------------

    void csvEsc_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "Nakato Sarah" << "Nakato Sarah";
        // Unquoted, the comma would split this one cell into two.
        QTest::newRow("comma") << "Ward A, bed 3" << "\"Ward A, bed 3\"";
        QTest::newRow("quote doubled") << "5\" tube" << "\"5\"\" tube\"";
        QTest::newRow("line feed") << "line1\nline2" << "\"line1\nline2\"";
        QTest::newRow("carriage return alone") << "a\rb" << "\"a\rb\""; // readers end a row at a lone CR too
        QTest::newRow("empty") << "" << "";
        // Formula cells become text; numbers stay numbers.
        QTest::newRow("formula =") << "=1+1" << "'=1+1";
        // Both rules meet here. The apostrophe is put before the equals sign first, then the
        // commas and quotes cause the whole cell to be wrapped, so the apostrophe ends up inside
        // the outer quotes.
        QTest::newRow("formula with comma and quotes") << "=HYPERLINK(\"http://x\",\"y\")"
                                                       << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
        QTest::newRow("formula +") << "+cmd|' /C calc'!A0" << "'+cmd|' /C calc'!A0";
        // It starts like a negative number, but the text as a whole is not one, so it is treated
        // as a formula.
        QTest::newRow("formula -") << "-2+3" << "'-2+3";
        QTest::newRow("formula @") << "@SUM(A1:A2)" << "'@SUM(A1:A2)";
        // The tab hides the equals sign from a check of the first character, so a leading tab gets
        // the apostrophe as well.
        QTest::newRow("leading tab") << "\t=1" << "'\t=1";
        QTest::newRow("negative number") << "-12.5" << "-12.5";
        // The grouped number counts as a number and gets no apostrophe, yet its comma still needs
        // the quotes. The two decisions are independent.
        QTest::newRow("negative grouped money") << "-1,234" << "\"-1,234\"";
        // A leading plus alone does not make a formula. Digits and blanks after it leave the cell
        // as it was typed.
        QTest::newRow("phone number") << "+256 700 000000" << "+256 700 000000";
        QTest::newRow("percentage") << "-20%" << "-20%";
        QTest::newRow("lone dash") << "-" << "-";
        QTest::newRow("em dash placeholder") << "—" << "—";
        QTest::newRow("not at the start") << "a=b" << "a=b";
    }
    void csvEsc()
    {
        QFETCH(QString, cell);
        QFETCH(QString, written);
        QCOMPARE(WebKit::_csvEsc(cell), written);
    }

    void fileSafe_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("safe");
        QTest::newRow("words") << "Dispensation History Report" << "dispensation-history-report";
        // The blank, the dash and the blank between the words are three characters outside a-z and
        // 0-9, and together they give a single dash.
        QTest::newRow("runs become one dash") << "Finance Extended - Refunds" << "finance-extended-refunds";
        // Nothing is trimmed: the leading blank and the closing exclamation mark each leave a dash
        // at their end.
        QTest::newRow("ends keep their dash") << " Audit Log!" << "-audit-log-";
        // The six characters "../../" collapse into one dash. No dot or slash survives, so the
        // result cannot step out of the folder it is joined to.
        QTest::newRow("path characters") << "../../etc/passwd" << "-etc-passwd";
        // Accented letters are not turned into their base letters. Each is replaced like
        // punctuation, so the last one leaves a dash at the end.
        QTest::newRow("non-ASCII letters") << "Müller Café" << "m-ller-caf-";
        QTest::newRow("empty") << "" << "";
    }
    void fileSafe()
    {
        QFETCH(QString, text);
        QFETCH(QString, safe);
        QCOMPARE(WebKit::_fileSafe(text), safe);
    }

    void htmlEsc_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("markup") << "<script>alert(1)</script>" << "&lt;script&gt;alert(1)&lt;/script&gt;";
        // An ampersand is escaped even where it already begins an entity, so the reader sees the
        // text exactly as it was entered.
        QTest::newRow("ampersand first") << "&lt; A & B" << "&amp;lt; A &amp; B";
        // Because quotes pass unchanged, the result suits text between tags and not an attribute
        // value.
        QTest::newRow("quotes stay") << "say \"hi\" 'x'" << "say \"hi\" 'x'";
    }
    void htmlEsc()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(WebKit::_htmlEsc(text), escaped);
    }

    // ---- CSV files ------------------------------------------------------------------------------

    void exportCsvFileWritesBomCrlfAndOpens()
    {
        Screen screen;
        // One cell needs quotes, one row is empty, one cell looks like a formula and one is a
        // negative number, so a single file goes through all of these rules.
        const Rows rows = {{"Name", "Ward"}, {"Okello, John", "A"}, {}, {"=cmd", "-12.5"}};
        screen.exportCsvFile(QStringLiteral("Audit Log"), rows);

        const QString path = downloads() + QStringLiteral("/audit-log-")
                             + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv");
        // The three leading bytes are the UTF-8 byte order mark. CRLF stands between rows and not
        // after the last one, and the empty row shows up as two CRLF in succession.
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBFName,Ward\r\n\"Okello, John\",A\r\n\r\n'=cmd,-12.5"));
        QCOMPARE(lastToast(&screen), QStringLiteral("Saved to ") + path);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});

        // A second export replaces the file.
        screen.exportCsvFile(QStringLiteral("Audit Log"), {{"only"}});
        // The new content is shorter than the old, so bytes left over from the first export would
        // show here.
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBFonly"));
    }

    void exportCsvFileFolders()
    {
        Screen screen;
        // Without a Downloads subfolder the file goes into the home folder itself.
        QDir(downloads()).removeRecursively();
        screen.exportCsvFile(QStringLiteral("Schemes"), {{"a"}});
        const QString name = QStringLiteral("schemes-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                             + QStringLiteral(".csv");
        // The literal is split because a hex escape takes as many hex digits as follow. Written
        // together, the letter "a" would be read as part of \xBF.
        QCOMPARE(readAll(m_home + QLatin1Char('/') + name), QByteArray("\xEF\xBB\xBF" "a"));
        // init() empties Downloads but not the home folder, so this file has to be removed by
        // hand.
        QVERIFY(QFile::remove(m_home + QLatin1Char('/') + name));

        // USERPROFILE wins over HOME.
        const QString profile = m_root.filePath(QStringLiteral("profile"));
        QVERIFY(QDir().mkpath(profile + QStringLiteral("/Downloads")));
        qputenv("USERPROFILE", QFile::encodeName(profile));
        QCOMPARE(WebKit::downloadsDir(), profile + QStringLiteral("/Downloads"));
        // Left set, the variable would send the exports of later tests to the profile folder.
        qunsetenv("USERPROFILE");

        // A home that does not exist: the export fails and nothing is opened.
        qputenv("HOME", QFile::encodeName(m_root.filePath(QStringLiteral("missing"))));
        m_opened.clear();
        screen.exportCsvFile(QStringLiteral("Schemes"), {{"a"}});
        // HOME is restored before the checks, because a failing QVERIFY2 leaves the function at
        // once and later tests would inherit the missing folder.
        qputenv("HOME", QFile::encodeName(m_home));
        QVERIFY2(lastToast(&screen).startsWith(QStringLiteral("Export failed: ")), qPrintable(lastToast(&screen)));
        QVERIFY(m_opened.isEmpty());
    }

    // ---- printable pages -----------------------------------------------------------------------

    void printRowsHtmlRowRules()
    {
        const Rows rows = {
            {"Metric", "Value"}, {"Visits", "12"},                      // first table, header row first
            {},                                                           // closes it
            {"Lab <b>"},                                                  // a sub-heading
            {"Test", "Count"},   {"<script>alert(1)</script>", "3 & 4"}, // a new table after it
            {"Only heading"},                                             // closes it, heading
            {},                                                           // nothing open: nothing
            {"A", "B"},                                                   // last table, closed at the end
        };
        // The time is passed in, so the "Generated" text is fixed and the body can be compared in
        // full.
        const QString html = WebKit::printRowsHtml(QStringLiteral("Lab & X-ray"), QStringLiteral("Period: May"), rows,
                                                   QDateTime(QDate(2026, 6, 1), QTime(9, 5)));
        QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Lab &amp; X-ray</title>")));
        const QString body = html.mid(html.indexOf(QStringLiteral("<body>")));
        // Rows with two cells build tables and a row with one cell becomes a heading. The last
        // table has just its header row, so its body is written empty but still closed.
        QCOMPARE(body,
                 QStringLiteral("<body><h1>Lab &amp; X-ray</h1><p>Period: May &nbsp;|&nbsp; Generated: 2026-06-01 09:05</p>"
                                "<table><thead><tr><th>Metric</th><th>Value</th></tr></thead><tbody><tr><td>Visits</td><td>12</td></tr></tbody></table>"
                                "<h2>Lab &lt;b&gt;</h2>"
                                "<table><thead><tr><th>Test</th><th>Count</th></tr></thead>"
                                "<tbody><tr><td>&lt;script&gt;alert(1)&lt;/script&gt;</td><td>3 &amp; 4</td></tr></tbody></table>"
                                "<h2>Only heading</h2>"
                                "<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody></tbody></table>"
                                "<script>window.onload=function(){window.print();}</script></body></html>"));
    }

    // "Print" puts the page on paper through the print dialog; no browser page is written or
    // opened. Without a printing service the user is told so.
    void printRowsOpensThePrintDialog()
    {
        // The recorder takes the place of the print service and keeps each request, so the test
        // can read what would have gone to the dialog.
        RecordingPrinting *printing = RecordingPrinting::install();
        Screen screen;
        screen.printRows(QStringLiteral("Staff Report"), QStringLiteral("Nurse <A>"), {{"Name", "Role"}, {"x", "y"}});
        QCOMPARE(printing->printed.size(), 1);
        const auto &asked = printing->printed.first();
        // QCOMPARE wants the same type on both sides, hence the cast of the screen to a plain
        // QWidget pointer.
        QCOMPARE(asked.parent.data(), static_cast<QWidget *>(&screen));
        QCOMPARE(asked.title, QStringLiteral("Staff Report"));
        // The check stops after "Generated: " because printRows() uses the current time.
        QVERIFY(asked.html.contains(QStringLiteral("<p>Nurse &lt;A&gt; &nbsp;|&nbsp; Generated: ")));
        QVERIFY(asked.html.contains(QStringLiteral("<thead><tr><th>Name</th><th>Role</th></tr></thead><tbody><tr><td>x</td><td>y</td></tr>")));
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!QFile::exists(WebKit::privateTempDir() + QStringLiteral("/staff-report.html")));
        // A toast could also appear a little later, so the event loop runs for 50 ms before its
        // absence is checked.
        QTest::qWait(50);
        QVERIFY(lastToast(&screen).isEmpty());

        // With no service installed the next print has nowhere to go and must report that in a
        // toast.
        PlatformServices::setPrinting(nullptr);
        screen.printRows(QStringLiteral("Staff Report"), {}, {{"a", "b"}});
        QCOMPARE(lastToast(&screen), QStringLiteral("Print failed: printing is not available on this computer"));
    }

    void privateTempDirIsOwnAndClosed()
    {
        const QString dir = WebKit::privateTempDir();
        QCOMPARE(QFileInfo(dir).absolutePath(), QFileInfo(m_tmp).absoluteFilePath());
        struct stat st {};
        // lstat() describes the name itself and does not follow a link, so a symbolic link in
        // place of the folder would not pass for one.
        QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        // The mask 07777 keeps the set-user, set-group and sticky bits too, so the mode has to be
        // exactly read, write and enter for the owner and nothing else.
        QCOMPARE(int(st.st_mode & 07777), 0700);

        // A folder left open by someone is closed again.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        QCOMPARE(WebKit::privateTempDir(), dir);
        QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
    }

    void privateTempDirRefusesWhatIsNotOurFolder_data()
    {
        QTest::addColumn<QString>("squatter"); // what already holds the folder's name
        QTest::newRow("symbolic link to a folder") << "link";
        QTest::newRow("plain file") << "file";
        QTest::newRow("another user's folder") << "foreign";
    }
    // Each row puts something under the expected name in a fresh temporary folder and then points
    // TMPDIR there. The call must throw rather than use what it finds or fall back to another
    // place.
    void privateTempDirRefusesWhatIsNotOurFolder()
    {
        QFETCH(QString, squatter);
        QTemporaryDir otherTmp(m_tmp + QStringLiteral("/other-XXXXXX"));
        // This has to be the same name that privateTempDir() builds from the user id. With a
        // different one the folder would simply be created and no exception would come.
        const QString name = QStringLiteral("veltora-zezazo-%1").arg(::getuid());
        const QString taken = otherTmp.filePath(name);
        if (squatter == QLatin1String("link")) {
            // The link leads to a real folder of the same user, so a check that followed it would
            // find nothing to object to.
            QVERIFY(QDir().mkpath(otherTmp.filePath(QStringLiteral("elsewhere"))));
            QVERIFY(QFile::link(otherTmp.filePath(QStringLiteral("elsewhere")), taken));
        } else if (squatter == QLatin1String("file")) {
            QFile file(taken);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(taken));
            // Only root can give a folder away; 65534 is "nobody".
            if (::chown(QFile::encodeName(taken).constData(), 65534, 65534) != 0)
                QSKIP("cannot hand a folder to another user here");
        }
        // TMPDIR is changed after the point where the row may be skipped, so a skip leaves the
        // setting as it was.
        qputenv("TMPDIR", QFile::encodeName(otherTmp.path()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, WebKit::privateTempDir());
        qputenv("TMPDIR", QFile::encodeName(m_tmp));
    }

    // ---- export rows ----------------------------------------------------------------------------

    void autoRowsColumns()
    {
        // 20 plain keys after the id columns: only the first 14 become columns.
        QString wide = QStringLiteral(R"({"id":"r1","patientId":"p1","site_id":"s1","nested":{"a":1},"list":[1],)"
                                      R"("patientName":"Nakato","amountUGX":1500,"created_at":"2025-03-07T14:05:00",)"
                                      R"("paid":true,"note":null)");
        // Five plain keys come before these, from patientName to note. With 14 columns allowed,
        // extra0 to extra8 still fit and extra9 to extra15 are dropped.
        for (int i = 0; i < 16; ++i)
            wide += QStringLiteral(",\"extra%1\":%1").arg(i);
        wide += QLatin1Char('}');
        const Records records = {record(wide.toUtf8().constData()),
                                 record(R"({"patientName":"Okello","created_at":"2025-03-07","extra0":"x"})")};
        const Rows rows = WebKit::autoRows(records);
        QCOMPARE(rows.size(), 3);
        // Names are split at capitals and underscores, while a run of capitals such as UGX stays
        // together. The id keys, the nested object and the list give no column.
        const QStringList header = {"Patient Name", "Amount UGX", "Created at", "Paid",    "Note",
                                    "Extra0",       "Extra1",     "Extra2",     "Extra3",  "Extra4",
                                    "Extra5",       "Extra6",     "Extra7",     "Extra8"};
        QCOMPARE(rows.at(0), header);
        // A null becomes an empty cell, a boolean its word, and the full timestamp a readable date
        // with its time.
        QCOMPARE(rows.at(1).mid(0, 6),
                 (QStringList{"Nakato", "1500", "07 Mar 2025, 14:05", "true", "", "0"}));
        // Missing keys are empty; a date without a time is not a date-time text.
        QCOMPARE(rows.at(2).mid(0, 7), (QStringList{"Okello", "", "2025-03-07", "", "", "x", ""}));
        // A record with few keys is still filled up to the width of the header, so cells stay
        // under their columns.
        QCOMPARE(rows.at(2).size(), 14);
    }

    void autoRowsEmptyCases()
    {
        // Without records there is not even a header row.
        QVERIFY(WebKit::autoRows({}).isEmpty());
        // One record without plain keys: an empty header row and an empty row.
        QCOMPARE(WebKit::autoRows({record(R"({"id":"1","items":[]})")}), (Rows{{}, {}}));
    }

    void exportButtonsBuildRowsWhenPressed()
    {
        Screen screen;
        // Counts the builder's calls and is also written into the second cell, so each output
        // shows which press produced it: 1 for the CSV, 2 for the PDF and 3 for the print.
        int built = 0;
        QWidget *bar = screen.exportButtons(QStringLiteral("Scheme claims"), QStringLiteral("Claims"), [&built] {
            ++built;
            return Rows{{"Claim", "Amount"}, {"C-1", QString::number(built)}};
        });
        bar->setParent(&screen);
        QCOMPARE(built, 0);
        // Returns null for an unknown label, which is why all three buttons are checked before the
        // first click. The cast of nullptr gives both return statements the same type, as the
        // lambda's deduced return type requires.
        auto button = [bar](const QString &label) {
            for (auto *b : bar->findChildren<QPushButton *>())
                if (b->text() == label)
                    return b;
            return static_cast<QPushButton *>(nullptr);
        };
        QVERIFY(button("Export CSV (Excel)") && button("Export PDF") && button("Print"));

        button("Export CSV (Excel)")->click();
        const QString csv = downloads() + QStringLiteral("/scheme-claims-")
                            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".csv");
        QCOMPARE(readAll(csv), QByteArray("\xEF\xBB\xBF" "Claim,Amount\r\nC-1,1"));

        // "Export PDF": a PDF of the same page, named as the page is, in Downloads, with the way
        // to its folder; nothing is handed to a browser.
        RecordingPrinting *printing = RecordingPrinting::install();
        button("Export PDF")->click();
        const QString pdf = downloads() + QStringLiteral("/scheme-claims.pdf");
        QVERIFY(readAll(pdf).startsWith("%PDF-"));
        QCOMPARE(lastToast(&screen), QStringLiteral("Saved to ") + QDir::toNativeSeparators(pdf));
        QPushButton *showInFolder = screen.window()->findChild<QPushButton *>(QStringLiteral("toastAction"));
        QVERIFY(showInFolder && showInFolder->text() == QStringLiteral("Show in folder"));
        showInFolder->click();
        // The CSV was opened in a viewer, while the PDF was only saved. The second address is its
        // folder, opened by the toast's button.
        QCOMPARE(m_opened, (QList<QUrl>{QUrl::fromLocalFile(csv), QUrl::fromLocalFile(downloads())}));
        QVERIFY(printing->printed.isEmpty());
        // "Print": the print dialog on the page as it is at the press.
        button("Print")->click();
        QCOMPARE(printing->printed.size(), 1);
        // The 3 proves that the rows were built anew for this press and not kept from the CSV or
        // PDF before it.
        QVERIFY(printing->printed.first().html.contains(QStringLiteral("<td>C-1</td><td>3</td>")));
        QCOMPARE(printing->printed.first().title, QStringLiteral("Scheme claims"));
        QCOMPARE(m_opened.size(), 2);
    }

    void exportButtonsReportAFailingBuilder()
    {
        Screen screen;
        // The lambda only throws, so its return type is spelled out; otherwise it would be deduced
        // as void.
        QWidget *bar = screen.exportButtons(QStringLiteral("T"), {}, []() -> Rows { throw std::runtime_error("no data"); });
        bar->setParent(&screen);
        const auto buttons = bar->findChildren<QPushButton *>();
        // The buttons are taken by position here: 0 is the CSV export and 2 is Print.
        buttons.at(0)->click();
        QCOMPARE(lastToast(&screen), QStringLiteral("Export failed: no data"));
        buttons.at(2)->click();
        QCOMPARE(lastToast(&screen), QStringLiteral("Print failed: no data"));
        QVERIFY(m_opened.isEmpty());
    }

    // ---- server downloads -----------------------------------------------------------------------

    void downloadServerFileStaysInDownloads_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("savedAs");
        QTest::newRow("plain") << "billing-report-2026-06-01-to-2026-06-15.csv"
                               << "billing-report-2026-06-01-to-2026-06-15.csv";
        QTest::newRow("parent steps") << "../../x.pdf" << "x.pdf";
        QTest::newRow("subfolder") << "a/b.csv" << "b.csv";
        // Backslashes count as separators as well, even on systems where they are ordinary
        // characters in a file name.
        QTest::newRow("backslashes") << "..\\..\\evil.csv" << "evil.csv";
        QTest::newRow("absolute") << "/etc/cron.d/job" << "job";
        // The last part would name the parent folder instead of a file, so the fallback name is
        // used.
        QTest::newRow("dot dot only") << ".." << "download";
        QTest::newRow("trailing separator") << "reports/" << "download";
        QTest::newRow("empty") << "" << "download";
        // Two dots inside a name are not a step upwards, so the name is kept whole.
        QTest::newRow("dots inside stay") << "x..pdf" << "x..pdf";
    }
    void downloadServerFileStaysInDownloads()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, savedAs);
        FakeBackend backend;
        static const char raw[] = "a,b\r\n\x00\xff\xfe binary\n"; // a NUL and bytes that are not UTF-8
        // The length is given explicitly because the data holds a NUL. From the pointer alone the
        // array would end after the five bytes "a,b" and CRLF. The 1 taken off is the literal's
        // own terminator.
        const QByteArray bytes(raw, sizeof raw - 1);
        backend.replyBytes("GET", "/api/reports/lab-export", 200, bytes, "text/csv");
        auto api = backend.makeApi();
        Screen screen(api.get());

        const QString target = downloads() + QLatin1Char('/') + savedAs;
        {
            // The old file is longer than the reply, so a write that did not cut it off would
            // leave a tail. The braces close it before the download starts.
            QFile old(target); // an older file of that name is replaced
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older and longer content than the new one ........................");
        }
        const auto done = settle(ended(screen.downloadServerFile(QStringLiteral("/api/reports/lab-export?site_id=s1"), fileName)));
        QVERIFY(done.finished && !done.error);

        QCOMPARE(backend.requests().size(), 1);
        QCOMPARE(backend.lastRequest().target, QStringLiteral("/api/reports/lab-export?site_id=s1"));
        QCOMPARE(readAll(target), bytes);
        QCOMPARE(QDir(downloads()).entryList(QDir::Files), QStringList{savedAs});
        // From home/Downloads, "../../x.pdf" would land directly in this root folder, so it must
        // hold no files.
        QCOMPARE(QDir(m_root.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(lastToast(&screen), QStringLiteral("Saved to ") + target);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(target)});
    }

    void downloadServerFileActsForTheScopedOrganisation()
    {
        FakeBackend backend;
        backend.replyBytes("GET", "/api/network/claims/export", 200, "x");
        auto api = backend.makeApi();
        Screen screen(api.get());
        // The blank in the id shows that the value is percent-encoded, and the address already has
        // a query, so the parameter must be joined with "&" and not "?".
        NetScope::scopeOrgId = QStringLiteral("org 7");
        const auto done = settle(ended(screen.downloadServerFile(QStringLiteral("/api/network/claims/export?y=2026"),
                                                                 QStringLiteral("claims.csv"))));
        // The scope is shared by all requests, so it is reset before the checks, which may leave
        // the function early.
        NetScope::scopeOrgId.reset();
        QVERIFY(done.finished && !done.error);
        QCOMPARE(backend.lastRequest().target, QStringLiteral("/api/network/claims/export?y=2026&organizationId=org%207"));
        QCOMPARE(readAll(downloads() + QStringLiteral("/claims.csv")), QByteArray("x"));
    }

    void downloadServerFileFailures()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/audit-logs/export", 403, record(R"({"message":"Not allowed to export"})"));
        auto api = backend.makeApi();
        Screen screen(api.get());
        auto done = settle(ended(screen.downloadServerFile(QStringLiteral("/api/audit-logs/export"), QStringLiteral("a.csv"))));
        // The task itself ends normally after a refusal. The failure reaches the user through the
        // toast, with the message from the server's reply.
        QVERIFY(done.finished && !done.error);
        QCOMPARE(lastToast(&screen), QStringLiteral("Export failed: Not allowed to export"));
        QVERIFY(!QFile::exists(downloads() + QStringLiteral("/a.csv")));

        // The bytes arrive but cannot be written.
        backend.replyBytes("GET", "/api/audit-logs/export", 200, "x");
        // The request now succeeds, and the missing home folder makes the saving fail instead.
        qputenv("HOME", QFile::encodeName(m_root.filePath(QStringLiteral("missing"))));
        done = settle(ended(screen.downloadServerFile(QStringLiteral("/api/audit-logs/export"), QStringLiteral("a.csv"))));
        qputenv("HOME", QFile::encodeName(m_home));
        QVERIFY(done.finished && !done.error);
        QVERIFY2(lastToast(&screen).startsWith(QStringLiteral("Export failed: ")), qPrintable(lastToast(&screen)));
        QVERIFY(m_opened.isEmpty());
    }

    void downloadServerFileAfterTheScreenIsGone()
    {
        FakeBackend backend;
        // The delay holds the reply back long enough for the screen to be deleted while the
        // request is still under way.
        backend.replyBytes("GET", "/api/x", 200, "late").delay(100);
        auto api = backend.makeApi();
        auto *screen = new Screen(api.get());
        auto task = screen->downloadServerFile(QStringLiteral("/api/x"), QStringLiteral("late.csv"));
        // Waiting for the request makes sure the deletion falls between sending and answering, not
        // before anything was sent.
        QVERIFY(backend.waitForRequests(1));
        delete screen;
        const auto done = settle(ended(std::move(task)));
        QVERIFY(done.finished && done.errorAs<ScreenClosed>()); // nothing saved, nothing to report
        QVERIFY(!QFile::exists(downloads() + QStringLiteral("/late.csv")));
        QVERIFY(m_opened.isEmpty());
    }

    // ---- opening --------------------------------------------------------------------------------

    void openFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("toast");
        const QString refused = QStringLiteral("Saved, but could not open it: only http and https web addresses can be opened");
        QTest::newRow("https checkout") << "https://pay.example.com/checkout?order=9&x=%20" << true << "";
        QTest::newRow("http") << "http://127.0.0.1:3000/help" << true << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << false << refused;
        QTest::newRow("file address") << "file:///etc/passwd" << false << refused;
        QTest::newRow("ftp") << "ftp://example.com/x" << false << refused;
        QTest::newRow("custom handler") << "ms-settings:privacy" << false << refused;
        // The scheme is allowed, but the address names no host, so checking the scheme alone would
        // let it through.
        QTest::newRow("https without host") << "https:///x" << false << refused;
    }
    void openFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, opened);
        QFETCH(QString, toast);
        Screen screen;
        screen.openFile(target);
        QCOMPARE(m_opened, opened ? QList<QUrl>{QUrl(target)} : QList<QUrl>());
        QCOMPARE(lastToast(&screen), toast);
    }

    void openFileLocalFiles()
    {
        Screen screen;
        const QString path = downloads() + QStringLiteral("/a b#c.csv"); // blanks and '#' stay part of the path
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        screen.openFile(path);
        // Built as a local file address, the '#' stays in the path. Parsed as a plain address,
        // "c.csv" would become the fragment and the file would not be found.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        QCOMPARE(m_opened.first().toLocalFile(), path);

        m_opened.clear();
        screen.openFile(downloads() + QStringLiteral("/gone.csv"));
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(lastToast(&screen),
                 QStringLiteral("Saved, but could not open it: ") + downloads() + QStringLiteral("/gone.csv does not exist"));

        // No viewer: the toast says where the file went and offers its folder.
        m_openerResult = false;
        // The toast's button has to be visible on screen before a user's click can be played on
        // it.
        screen.show();
        screen.openFile(path);
        QCOMPARE(lastToast(&screen), QStringLiteral("Saved to ") + path + QStringLiteral(". No program is set to open it."));
        auto *show = screen.findChild<QPushButton *>(QStringLiteral("toastAction"));
        QVERIFY(show);
        QCOMPARE(show->text(), QStringLiteral("Show in folder"));
        m_opened.clear();
        m_openerResult = true;
        clickAsUser(show);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(downloads())});
        // Nor a folder viewer: the folder is named.
        m_openerResult = false;
        screen.openFile(path);
        // The button is looked up again because the new toast may have replaced the old one, and
        // the check is repeated until it is visible.
        QTRY_VERIFY((show = screen.findChild<QPushButton *>(QStringLiteral("toastAction"))) && show->isVisible());
        clickAsUser(show);
        QCOMPARE(lastToast(&screen), QStringLiteral("Could not open the folder: ") + downloads());
    }

    // The quiet form answers whether a viewer started and shows nothing either way; only an
    // existing file is handed to the opener.
    void openFileQuietlyAnswersAndShowsNothing()
    {
        Screen screen;
        screen.show();
        const QString path = downloads() + QStringLiteral("/scan 1.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(openFileQuietly(path));
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        m_openerResult = false;
        // The file exists, so the opener is asked, and its refusal becomes the answer.
        QVERIFY(!openFileQuietly(path));
        m_opened.clear();
        m_openerResult = true;
        // A missing file, an existing folder and an empty path must each be turned down before the
        // opener is reached. The message names the path that failed.
        for (const QString &notAFile : {downloads() + QStringLiteral("/gone.pdf"), downloads(), QString()})
            QVERIFY2(!openFileQuietly(notAFile), qPrintable(notAFile));
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(lastToast(&screen), QString());
        QVERIFY(!screen.findChild<QPushButton *>(QStringLiteral("toastAction")));
    }
};

// These tests create widgets, so they need the full application object that this macro sets up.
QTEST_MAIN(TestFiles)
#include "tst_files.moc"
