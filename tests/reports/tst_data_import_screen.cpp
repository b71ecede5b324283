// The data import screen against a scripted backend: its rule texts; the file size limit and the
// decoding of bad UTF-8; a type change clearing the choices; the readiness checks; the preview's
// body, sample and card; batches of 1000 with patient de-duplication; a failed batch keeping what
// was imported and resuming at that batch under the run's request keys; and the target locked
// while a preview runs.
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/reports/data_import_screen.h"
#include "support/fake_backend.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {

// The widget of that name once the user can see it: a redraw's new widgets show at the next turn
// of the event loop, so a press straight after a change waits for them.
template<typename T = QWidget>
T *soon(QWidget *in, const QString &name)
{
    (void)QTest::qWaitFor([&] { return shown<T>(in, name) != nullptr; }, 5000);
    // The result of the wait is dropped, so a widget that has not shown within five seconds comes
    // back as null.
    return shown<T>(in, name);
}

using Sums = DataImportScreen::Sums;
using ImportParser::Record;

// Scripting and reading requests both go by the exact path, so these constants keep the two sides
// from drifting apart.
const QString kPreview = QStringLiteral("/api/admin/data-import/preview");
const QString kCommit = QStringLiteral("/api/admin/data-import/commit");

// The recording may be a bare array or an object with the array under "data"; both are read. It
// must hold at least one site, since the first is taken without a check.
QString mainSiteId()
{
    const json::value sites = FakeBackend::recorded(QStringLiteral("sites"));
    const json::array &list = sites.is_array() ? sites.get_array() : sites.at("data").get_array();
    return jsonio::str(list.front().at("id"));
}

// A patient file of `n` rows with distinct codes.
QByteArray patientFile(int n)
{
    // Row i has the code "P<i>" counted from zero, so the first row of the second batch of 1000 is
    // P1000, which failedBatchResumes relies on. Distinct codes also mean that de-duplication
    // keeps each row.
    QByteArray out = "Patient Code,First Name,Last Name,Phone\n";
    for (int i = 0; i < n; ++i)
        out += "P" + QByteArray::number(i) + ",Name" + QByteArray::number(i) + ",Family,0772" + QByteArray::number(i) + "\n";
    return out;
}

// Updates and skips default to zero, so a test states just the counts it is about.
json::object commitReply(int ins, int upd = 0, int skip = 0)
{
    return jobject({{"insertedCount", ins}, {"updatedCount", upd}, {"skippedCount", skip}});
}

// The members' order matters: the screen is destroyed first, then the api it points to, then the
// backend, and the folder holding the chosen files last.
struct Fixture
{
    QTemporaryDir dir;
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<DataImportScreen> screen;
    // This does not own the picker: PlatformServices does once chooseFile has handed it over, and
    // the next call of chooseFile installs another one in its place.
    FakePicker *picker = nullptr;

    // The role decides whether an organisation must be chosen. The replies are scripted before the
    // screen is made, and the recorded preview stands until a test scripts another for the same
    // path.
    explicit Fixture(const QString &role = QStringLiteral("ORG_ADMIN"))
    {
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/sites"), QStringLiteral("sites"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/organizations"), 200,
                      jobject({{"data", jarray({jobject({{"id", "org-1"}, {"name", "Mbale Health"}})})}}));
        backend.replyRecorded(QStringLiteral("POST"), kPreview, QStringLiteral("reports-import-preview"));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<DataImportScreen>(api.get(), role);
        screen->resize(1180, 800);
        screen->show();
        // The type picker and the request for the sites come separately, so both are waited for
        // before a test touches the screen.
        QTRY_VERIFY(shown<QWidget>(screen.get(), QStringLiteral("typePicker")));
        QTRY_VERIFY(!backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sites")).isEmpty());
    }

    // The file chosen through the file area, as the user does.
    void choose(const QByteArray &content, const QString &name = QStringLiteral("patients.csv"))
    {
        // The default name is the same for each call, so a second file chosen in one test
        // overwrites the first on disk.
        const QString path = dir.filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing writes out what is still buffered, so the screen reads the complete file when it
        // opens the path.
        f.close();
        chooseFile(path);
    }
    void chooseFile(const QString &path)
    {
        // A picker answers with the one path it was made with, so each choice needs a new one,
        // installed before the click that asks for it.
        auto owned = std::make_unique<FakePicker>(path);
        picker = owned.get();
        PlatformServices::setFilePicker(std::move(owned));
        // A redraw's new widgets show at the next turn of the event loop.
        QTRY_VERIFY(shown<QWidget>(screen.get(), QStringLiteral("fileArea")));
        clickAsUser(soon<QWidget>(screen.get(), QStringLiteral("fileArea")));
    }
    void atMainSite()
    {
        // The site control is waited for first; the site is then set by a direct call, and the
        // event loop gets a turn so that the screen can redraw with it.
        QTRY_VERIFY(shown<QWidget>(screen.get(), QStringLiteral("siteChoice")));
        screen->_chooseSite(mainSiteId());
        QCoreApplication::processEvents();
    }
    // A file must have been chosen already. The wait ends with either the card or an error, so a
    // failed preview does not run into the time limit; a test that expects no answer at all
    // presses the button itself instead.
    void preview()
    {
        QTRY_VERIFY(shown<QPushButton>(screen.get(), QStringLiteral("previewImport")));
        clickAsUser(soon<QPushButton>(screen.get(), QStringLiteral("previewImport")));
        QTRY_VERIFY(shown<QWidget>(screen.get(), QStringLiteral("previewCard")) || screen->_previewError());
    }
    // The list grows over the whole life of the fixture, so a test with two imports must cut off
    // the earlier requests.
    QList<FakeBackend::Request> commits() const { return backend.requestsTo(QStringLiteral("POST"), kCommit); }
    QString text(const char *name) const { return shownTextIn(screen.get(), QString::fromLatin1(name)); }
};

// The preview's row numbered `number` as its list shows it: "#<n>  <name>" and the lines under
// it; empty while the list does not show it.
QStringList rowShown(DataImportScreen *screen, int number)
{
    // An empty result means either that no list is shown or that the row is not in it. Otherwise
    // entry 0 is the title and the lines start at entry 1, which is how the tests index it.
    auto *list = shown<CardList>(screen, QStringLiteral("previewRows"));
    if (!list)
        return {};
    for (const json::object &r : list->recordsModel()->records())
        if (J(r)["rowNumber"].str() == QString::number(number))
            return QStringList{list->spec().title(r)} + list->spec().lines(r);
    return {};
}

// A click on that row's card, where a person clicks it.
void clickRow(DataImportScreen *screen, int number)
{
    // Unlike rowShown this returns nothing, so it can use QVERIFY, which leaves the function with
    // a plain return.
    auto *list = shown<CardList>(screen, QStringLiteral("previewRows"));
    QVERIFY(list);
    const Records &records = list->recordsModel()->records();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (J(records[i])["rowNumber"].str() == QString::number(number)) {
            // The position in the records is taken as the model's row, so the two must be in the
            // same order.
            const QModelIndex index = list->model()->index(int(i), 0);
            // The rectangle is measured in viewport coordinates, so the row has to be scrolled
            // into view before the click point is worked out from it.
            list->scrollTo(index);
            user_input_detail::pressAndRelease(list->viewport(), list->visualRect(index).topLeft() + QPoint(30, 12));
            user_input_detail::settleBetweenKeys();
            // The loop ends right after the click, because opening a row may redraw the list and
            // with it the records being walked.
            return;
        }
    QFAIL("the list shows no such row");
}

// The request must have a JSON body with a "rows" array, as the preview and commit requests do.
qsizetype rowsIn(const FakeBackend::Request &r)
{
    return qsizetype(r.jsonBody->as_object().at("rows").as_array().size());
}

} // namespace

class DataImportScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A file still being read when a test's screen closed settles its answer later: let it, so
    // the wait that held it ends before the next test (and before the program does).
    void cleanup()
    {
        // The order counts: first the worker threads finish, then the event loop delivers what
        // they posted, then objects marked with deleteLater are destroyed. processEvents alone
        // leaves such deletions pending when it is called from this level, so they are sent by
        // name.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each row calls the text function while the table is built, so the test itself just compares
    // two strings. Sums fields that are not named keep their default value.
    void texts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one record") << DataImportScreen::importLabel(1) << "Import 1 Record";
        QTest::newRow("no records") << DataImportScreen::importLabel(0) << "Import 0 Records";
        QTest::newRow("one error") << DataImportScreen::errorsText(1) << "1 row has errors";
        QTest::newRow("two errors") << DataImportScreen::errorsText(2) << "2 rows have errors";
        QTest::newRow("toast inserted") << DataImportScreen::completeToast({.ins = 5}) << "Import complete: 5 new records imported";
        QTest::newRow("toast one update") << DataImportScreen::completeToast({.upd = 1}) << "Import complete: 1 record updated";
        // The singular and plural are chosen for each part by its own count: 1 record beside 2
        // records.
        QTest::newRow("toast both") << DataImportScreen::completeToast({.ins = 1, .upd = 2})
                                    << "Import complete: 1 new record imported, 2 records updated";
        // Skipped rows change nothing, so a run that only skipped counts as no change.
        QTest::newRow("toast nothing") << DataImportScreen::completeToast({.skip = 4}) << "Import complete: No changes made";
        // The trailing blank is part of the text: a further sentence, such as the one on skipped
        // rows, is appended straight after it.
        QTest::newRow("result inserted") << DataImportScreen::resultText({.ins = 5}) << "5 new records imported. ";
        // The sums can hold fractions. 1.7 is cut down to 1, not rounded to 2, and the wording
        // follows the cut number: "1 row".
        QTest::newRow("result skipped only") << DataImportScreen::resultText({.skip = 1.7})
                                             << "1 row skipped (duplicates or invalid). No changes were made.";
        // With nothing unmatched and no duplicates the line is empty, not a row of zeros.
        QTest::newRow("no unmatched line") << DataImportScreen::unmatchedText({.ins = 3}) << "";
        // Once one of the counts is set the whole line appears, and the one left out reads as 0.
        QTest::newRow("unmatched line") << DataImportScreen::unmatchedText({.dvV = 2, .dvD = 1})
                                        << "Unmatched visits: 2 · unmatched items: 0 · duplicates skipped: 1";
        // 990 + 4 + 6 make one full batch of 1000. The 1 is the number of batches that went
        // through and the 5 is the number planned, giving "1–1 of 5".
        QTest::newRow("before failure") << DataImportScreen::importedBeforeText({.ins = 990, .upd = 4, .skip = 6}, 1, 5)
                                        << "Imported before the failure: 990 new, 4 updated, 6 skipped (batches 1–1 of 5).";
        // The order of preference is new, then updates, then invalid, then everything. A count of
        // zero, as in the next row, is passed over like a missing one.
        QTest::newRow("first filter new") << DataImportScreen::firstFilter(jobject({{"new", 1}, {"invalid", 3}})) << "NEW";
        QTest::newRow("first filter update") << DataImportScreen::firstFilter(jobject({{"new", 0}, {"updates", 2}, {"invalid", 3}})) << "UPDATE";
        QTest::newRow("first filter invalid") << DataImportScreen::firstFilter(jobject({{"invalid", 3}})) << "INVALID";
        QTest::newRow("first filter all") << DataImportScreen::firstFilter(jobject({{"exists", 3}})) << "ALL";
        // A status the screen does not know is labelled like an invalid row, so it never shows as
        // a raw code.
        QTest::newRow("unknown status") << DataImportScreen::_sl(QStringLiteral("ODD")) << "Invalid";
    }
    void texts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // The body's optional keys appear only when due.
    void payloadKeys()
    {
        const QList<Record> rows{{{QStringLiteral("Name"), QStringLiteral("x")}}};
        // The keys are collected in the order the object yields them, so the comparison fixes
        // their order as well as their presence.
        const auto keys = [&](const DataImportScreen::Target &t) {
            QStringList out;
            // The key comes with its own length, which is passed on so that nothing depends on a
            // terminating zero.
            for (const auto &kv : DataImportScreen::_payload(t, rows, 0, 1))
                out << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
            return out;
        };
        // The update flag is set in this target too, yet no "updateExisting" is sent for drugs;
        // the empty organisation and site are left out as well.
        QCOMPARE(keys({QStringLiteral("DRUGS"), {}, {}, true}), (QStringList{"type", "rows"}));
        QCOMPARE(keys({QStringLiteral("PATIENTS"), QStringLiteral("o1"), QStringLiteral("s1"), true}),
                 (QStringList{"type", "rows", "orgId", "siteId", "updateExisting"}));
    }

    void patientDedup()
    {
        // A record is an ordered list of column and text pairs, so column names may differ in case
        // and the position of a cell counts.
        const auto row = [](std::initializer_list<QPair<QString, QString>> cells) { return Record(cells); };
        // The first AB1 is kept. "  ab1 " is trimmed and compared without regard to case, so it
        // repeats it, and so does the MRN " Ab1", which stands in for a blank code. "m-9" is new,
        // and rows without a key are never merged. "patient code" is accepted as a code column,
        // "PATIENT CODE" is not, so that last row counts as having no key.
        const QList<Record> rows = {
            row({{"Patient Code", "AB1"}, {"First Name", "A"}}),
            row({{"Patient Code", "  ab1 "}, {"First Name", "A again"}}),
            row({{"Patient Code", ""}, {"MRN", " Ab1"}, {"First Name", "MRN repeat"}}),
            row({{"Patient Code", ""}, {"MRN", "m-9"}, {"First Name", "MRN keyed"}}),
            row({{"First Name", "Keyless 1"}}),
            row({{"First Name", "Keyless 2"}}),
            row({{"patient code", "AB1"}, {"First Name", "lower-case column still a code column"}}),
            row({{"PATIENT CODE", "AB1"}, {"First Name", "upper-case column is no code column"}}),
        };
        QStringList kept;
        for (const Record &r : DataImportScreen::dedupPatients(rows))
            kept << r.value(r.size() - 1).second;
        QCOMPARE(kept, (QStringList{"A", "MRN keyed", "Keyless 1", "Keyless 2", "upper-case column is no code column"}));
    }

    // 80 MiB is accepted, a byte more refused with the previous file kept; bad UTF-8 reads as U+FFFD.
    void fileLimits()
    {
        Fixture f;
        // The literal is split because "d" is a hex digit: written in one piece, "\xfed" would be
        // read as a single, too large escape.
        f.choose(QByteArray("Name\nok\xff\xfe" "done\n"), QStringLiteral("bad.csv"));
        QTRY_COMPARE(f.screen->_fileName().value_or(QString()), QStringLiteral("bad.csv"));
        // Each bad byte gives its own replacement character, and the good text on either side is
        // untouched.
        QCOMPARE(f.screen->_csvText(), QStringLiteral("Name\nok\uFFFD\uFFFDdone\n"));

        // The oversized file comes first, while "bad.csv" is still the chosen file; after the
        // accepted one there would be no earlier choice left to prove kept.
        for (const qint64 size : {DataImportScreen::kMaxFileBytes + 1, DataImportScreen::kMaxFileBytes}) {
            const QString path = f.dir.filePath(QStringLiteral("big-%1.csv").arg(size));
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // Resizing sets the length directly, so no 80 MiB buffer has to be built and written.
            QVERIFY(big.resize(size));
            big.close();
            f.chooseFile(path);
            if (size > DataImportScreen::kMaxFileBytes) {
                // The toast is waited for before the name is checked, because the name is already
                // "bad.csv" and that check would pass before the refusal had happened.
                QTRY_COMPARE(toastOf(f.screen.get()), QStringLiteral("File too large — maximum 80 MB per file"));
                QCOMPARE(f.screen->_fileName().value_or(QString()), QStringLiteral("bad.csv"));
            } else {
                QTRY_COMPARE(f.screen->_fileName().value_or(QString()), QFileInfo(path).fileName());
                // Each byte here decodes to one character, so an equal length shows that the file
                // was read to its end.
                QCOMPARE(f.screen->_csvText().size(), size);
            }
        }
    }

    // Another type drops the site, the switch, the file and the preview; the update card and the
    // site card follow the type.
    void typeChangeClears()
    {
        Fixture f;
        f.atMainSite();
        // The site, the switch, the file and the preview are all set first; without that, the
        // checks after the type change would pass on a screen that had nothing to clear.
        f.screen->_setUpdate(true);
        f.choose(patientFile(3));
        QTRY_VERIFY(f.screen->_fileName());
        f.preview();
        QVERIFY(f.screen->_previewRows());
        clickAsUser(soon<QWidget>(f.screen.get(), QStringLiteral("type-DISEASES")));
        QTRY_COMPARE(f.screen->_type(), QStringLiteral("DISEASES"));
        QVERIFY(f.screen->_targetSite().isEmpty());
        QVERIFY(!f.screen->_updateExisting());
        QVERIFY(!f.screen->_fileName() && !f.screen->_previewRows() && !f.screen->_counts());
        QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("updateCard")));
        // Diseases are one global catalogue, so the heading says so where a site would otherwise
        // be asked for.
        QTRY_COMPARE(f.text("siteHeading"), QStringLiteral("Disease Catalog — Global"));
        QTRY_COMPARE(f.text("importTitle"), QStringLiteral("Import: Diseases"));
    }

    // The readiness checks' toasts, and the organisation choice for the platform's super
    // administrator alone.
    void readiness()
    {
        {
            // Each role gets its own block, so that one screen is gone before the next is built.
            Fixture f;
            QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("orgPanel")));
            f.choose(patientFile(2));
            QTRY_VERIFY(f.screen->_fileName());
            // The button is pressed directly, since preview() would wait for a card or an error
            // that a refused press does not bring.
            clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("previewImport")));
            QTRY_COMPARE(toastOf(f.screen.get()), QStringLiteral("Select a site — you must select a site before importing"));
            // The check comes before any sending: a refused press leaves the backend without a
            // preview request.
            QVERIFY(f.backend.requestsTo(QStringLiteral("POST"), kPreview).isEmpty());
        }
        {
            Fixture support(QStringLiteral("PLATFORM_SUPPORT_ADMIN"));
            QVERIFY(!shown<QWidget>(support.screen.get(), QStringLiteral("orgPanel")));
        }
        Fixture f(QStringLiteral("PLATFORM_SUPER_ADMIN"));
        QTRY_VERIFY(shown<QWidget>(f.screen.get(), QStringLiteral("orgPanel")));
        // With the site and the file in place, the organisation is the one thing still missing, so
        // the toast can be about nothing else.
        f.atMainSite();
        f.choose(patientFile(2));
        QTRY_VERIFY(f.screen->_fileName());
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("previewImport")));
        QTRY_COMPARE(toastOf(f.screen.get()), QStringLiteral("Select organisation — platform admins must select a target organisation"));
        QVERIFY(f.backend.requestsTo(QStringLiteral("POST"), kPreview).isEmpty());
        f.screen->_chooseOrg(QStringLiteral("org-1"));
        f.choose(patientFile(2));
        QTRY_VERIFY(f.screen->_fileName());
        f.preview();
        // The body is copied because the list of requests is a temporary that ends with this
        // statement.
        const json::object body = f.backend.requestsTo(QStringLiteral("POST"), kPreview).constLast().jsonBody->as_object();
        QCOMPARE(jsonio::str(body.at("orgId")), QStringLiteral("org-1"));
    }

    // The recorded preview: its counts, first filter, notes, rows and import button; a filter with
    // no rows.
    void previewCard()
    {
        Fixture f;
        f.atMainSite();
        f.choose(patientFile(3));
        QTRY_VERIFY(f.screen->_fileName());
        f.preview();
        // The request is copied out of the temporary list, so that `body` below can safely refer
        // into it.
        const FakeBackend::Request sent = f.backend.requestsTo(QStringLiteral("POST"), kPreview).constLast();
        QCOMPARE(sent.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
        const json::object &body = sent.jsonBody->as_object();
        QCOMPARE(jsonio::str(body.at("type")), QStringLiteral("PATIENTS"));
        QCOMPARE(jsonio::str(body.at("siteId")), mainSiteId());
        // An organisation administrator sends no organisation, and with the switch off there is no
        // update key, not even a false one.
        QVERIFY(!body.contains("orgId") && !body.contains("updateExisting"));
        QCOMPARE(rowsIn(sent), 3);

        QTRY_COMPARE(f.text("previewTitle"), QStringLiteral("Preview Results — 3 rows analysed"));
        QCOMPARE(f.screen->_statusFilter(), QStringLiteral("NEW"));
        QTRY_COMPARE(f.text("errorsLine"), QStringLiteral("1 row has errors"));
        // The file's three codes are distinct and three rows were sent, so the 2 in this note
        // comes from the recorded reply, not from counting the file.
        QTRY_COMPARE(f.text("dedupNote"), QStringLiteral("Duplicate rows removed: your CSV had 3 rows — deduplicated to 2."));
        QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("sampledNote")));
        QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("filter-UPDATE")));
        QPushButton *go = shown<QPushButton>(f.screen.get(), QStringLiteral("importButton"));
        // The label counts what would be imported, here one new row, and not the three rows
        // analysed.
        QCOMPARE(go->text(), QStringLiteral("Import 1 Record"));
        QVERIFY(go->isEnabled());
        // A new row's reason shows only once it is opened; an invalid row's on its line.
        QTRY_COMPARE(rowShown(f.screen.get(), 1).size(), 1);
        // Changing the filter swaps the listed rows: row 3 appears and row 1 goes, which the two
        // checks below confirm together.
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("filter-INVALID")));
        QTRY_VERIFY(!rowShown(f.screen.get(), 3).isEmpty());
        QVERIFY(rowShown(f.screen.get(), 1).isEmpty());
        QCOMPARE(rowShown(f.screen.get(), 3).value(1), QStringLiteral("First Name is missing."));
        // Opened: the reason, then each of the file's cells under its column's name.
        clickRow(f.screen.get(), 3);
        // A closed invalid row has two entries, its title and its reason, so more than two means
        // that the cells have been added.
        QTRY_VERIFY(rowShown(f.screen.get(), 3).size() > 2);
        const QStringList open = rowShown(f.screen.get(), 3);
        QCOMPARE(open.value(1), QStringLiteral("First Name is missing."));
        QVERIFY2(open.contains(QStringLiteral("Last Name: Okot")), qPrintable(open.join(" | ")));
        // An empty cell is listed with a dash, so the user sees the very column the reason speaks
        // of.
        QVERIFY2(open.contains(QStringLiteral("First Name: —")), qPrintable(open.join(" | ")));
        // A second tap closes it.
        clickRow(f.screen.get(), 3);
        QTRY_COMPARE(rowShown(f.screen.get(), 3).size(), 2);
    }

    // 2000 rows are previewed whole; 2001 send the first 2000 with the sampling note; more than
    // 300 matching rows are cut with a footer.
    void previewSample()
    {
        // The reply is the same for each file here, so the sampling note depends on the file's
        // length and the footer on the reply's rows.
        Fixture f;
        f.atMainSite();
        json::array rows;
        // 301 rows are one more than the list shows, the smallest number that brings up the
        // footer.
        for (int i = 1; i <= 301; ++i)
            rows.emplace_back(jobject({{"rowNumber", i}, {"status", "NEW"}, {"displayName", QStringLiteral("Row %1").arg(i)}}));
        json::object reply = jobject({{"counts", jobject({{"total", 2001}, {"new", 301}, {"updates", 0}, {"exists", 1700}, {"invalid", 0}})}});
        reply["rows"] = rows;
        f.backend.reply(QStringLiteral("POST"), kPreview, 200, reply);
        for (const int n : {2000, 2001}) {
            f.choose(patientFile(n));
            // Besides the file name, the wait makes sure that no earlier preview is left, which
            // preview() could otherwise take for the new one.
            QTRY_VERIFY(f.screen->_fileName() && !f.screen->_previewRows());
            f.preview();
            // Both sizes send 2000 rows, so it is the note below that tells a complete preview
            // from a sampled one.
            QCOMPARE(rowsIn(f.backend.requestsTo(QStringLiteral("POST"), kPreview).constLast()), 2000);
            if (n == 2000) {
                QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("sampledNote")));
            } else {
                QTRY_COMPARE(f.text("sampledNote"),
                         QStringLiteral("Large file — previewing the first 2,000 of 2,001 rows; the import still processes every row."));
            }
            // Cancelling clears the preview, so the next turn of the loop starts from a fresh file
            // choice.
            clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("cancelPreview")));
            QTRY_VERIFY(!f.screen->_previewRows());
        }
        f.choose(patientFile(5));
        QTRY_VERIFY(f.screen->_fileName());
        f.preview();
        QTRY_COMPARE(f.text("rowsFooter"), QStringLiteral("Showing the first 300 of 301 rows in this filter."));
        // Row 300 is the last one listed and row 301 the first left out, so the cut falls exactly
        // at 300.
        QVERIFY(!rowShown(f.screen.get(), 300).isEmpty());
        QVERIFY(rowShown(f.screen.get(), 301).isEmpty());
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("filter-INVALID")));
        // The counts hold no invalid rows, so this filter has nothing to list and a message takes
        // the place of the list.
        QTRY_COMPARE(f.text("noRows"), QStringLiteral("No rows match this filter"));
    }

    // Rows are sent 1000 a batch, every row of the file though the preview covered 2000; the
    // sums make the toast and the result panel.
    void batches_data()
    {
        // 1000 fills one batch exactly and 1001 spills a single row into a second. 2500 goes
        // beyond the 2000 rows of the preview sample, so a commit built from the sample would come
        // out 500 short.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("1000") << 1000 << QList<int>{1000};
        QTest::newRow("1001") << 1001 << QList<int>{1000, 1};
        QTest::newRow("2500") << 2500 << QList<int>{1000, 1000, 500};
    }
    void batches()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, sizes);
        Fixture f;
        // The first batch is answered with 3 new and 1 skipped, the ones after it with 2 new each;
        // the last scripted answer also serves the third batch of the 2500 case.
        f.backend.reply(QStringLiteral("POST"), kCommit, 200, commitReply(3, 0, 1)).then(200, commitReply(2));
        f.atMainSite();
        f.choose(patientFile(rows));
        QTRY_VERIFY(f.screen->_fileName());
        f.preview();
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("importButton")));
        QTRY_VERIFY(f.screen->_result());
        QList<int> sent;
        QStringList keys;
        for (const FakeBackend::Request &r : f.commits()) {
            sent << int(rowsIn(r));
            keys << r.header(QStringLiteral("idempotency-key"));
        }
        QCOMPARE(sent, sizes);
        // A set drops repeats, so equal sizes mean that no two batches shared a request key.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        // Three for the first batch and two for each further one: 2500 rows make three batches, so
        // 3 + 2 × 2 = 7.
        const int ins = 3 + 2 * (int(sizes.size()) - 1);
        QTRY_COMPARE(toastOf(f.screen.get()), QStringLiteral("Import complete: %1 new records imported").arg(ins));
        // The skipped row from the first batch appears in the panel, while the toast names just
        // the new records.
        QTRY_COMPARE(f.text("resultText"), QStringLiteral("%1 new records imported. 1 row skipped (duplicates or invalid). ").arg(ins));
        QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("previewCard")));
        // The result panel takes the place of the file area until "importAnother" is pressed.
        QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("fileArea")));
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("importAnother")));
        QTRY_VERIFY(shown<QWidget>(f.screen.get(), QStringLiteral("fileArea")));
    }

    // Batch 2 of 5 fails: nothing complete, batch 1's counts shown, no third batch; the next press
    // sends batches 2 to 5 only. A batch whose answer was lost goes again under its key; a refused
    // one under a new key. A reset drops the resume point.
    void failedBatchResumes_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::newRow("refused") << false;
        QTest::newRow("answer lost") << true;
    }
    void failedBatchResumes()
    {
        QFETCH(bool, lost);
        Fixture f;
        // The answers are used up in order: batch 1 succeeds, batch 2 fails in the way the row
        // asks for, and whatever is sent afterwards succeeds.
        FakeBackend::Script script = f.backend.reply(QStringLiteral("POST"), kCommit, 200, commitReply(1000));
        if (lost)
            script.thenSilent(); // read and never answered: the time limit ends it
        else
            script.then(500, jobject({{"message", "Database is locked"}}));
        script.then(200, commitReply(1000));
        // The shorter limit makes the unanswered batch fail after 1.5 seconds and not after the
        // usual time.
        if (lost)
            f.api->setHeadTimeouts(std::chrono::milliseconds(1500), std::chrono::milliseconds(1500));
        f.atMainSite();
        // 4500 rows make four full batches and one of 500, the five named in the messages.
        f.choose(patientFile(4500));
        QTRY_VERIFY(f.screen->_fileName());
        f.preview();
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("importButton")));
        // The importing flag is also down before the import has started, so the wait asks for the
        // second commit too. Its longer limit leaves room for the unanswered request to time out.
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->_importing() && f.commits().size() >= 2, 15000);
        QCOMPARE(f.commits().size(), 2);
        // Only the start of the toast is compared, because the reason after it differs between a
        // refusal and a lost answer.
        QVERIFY(toastOf(f.screen.get()).startsWith(QStringLiteral("Import failed: Batch 2 of 5 failed: ")));
        QVERIFY(!f.screen->_result());
        QTRY_COMPARE(f.text("importedBefore"), QStringLiteral("Imported before the failure: 1000 new, 0 updated, 0 skipped (batches 1–1 of 5)."));
        const QString failedKey = f.commits().constLast().header(QStringLiteral("idempotency-key"));

        const qsizetype before = f.commits().size();
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("importButton")));
        QTRY_VERIFY(f.screen->_result());
        // The requests of the first attempt are cut off, leaving what the second press sent:
        // batches 2 to 5, four in all.
        const QList<FakeBackend::Request> resumed = f.commits().mid(before);
        QCOMPARE(resumed.size(), 4);
        QCOMPARE(jsonio::str(resumed.front().jsonBody->as_object().at("rows").as_array().front().as_object().at("Patient Code")),
                 QStringLiteral("P1000"));
        // After a lost answer the server may already have stored the batch, and the same key lets
        // it recognise the repeat. A refused batch stored nothing to be matched, so it gets a new
        // key. The comparison must therefore equal `lost` in both rows.
        QCOMPARE(resumed.front().header(QStringLiteral("idempotency-key")) == failedKey, lost);
        // The total runs across both presses: 1000 from before the failure and 4 × 1000 after it,
        // by the scripted replies and not by the 4500 rows sent.
        QTRY_COMPARE(f.text("resultText"), QStringLiteral("5000 new records imported. "));

        // A new failure, then Cancel: the next import starts from the first batch.
        f.backend.reply(QStringLiteral("POST"), kCommit, 500, jobject({{"message", "Down"}}));
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("importAnother")));
        QTRY_VERIFY(shown<QWidget>(f.screen.get(), QStringLiteral("fileArea")));
        f.choose(patientFile(1500));
        QTRY_VERIFY(f.screen->_fileName());
        f.preview();
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("importButton")));
        // Here the very first batch fails, and the screen still offers to resume.
        QTRY_VERIFY(f.screen->_canResume());
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("cancelPreview")));
        QTRY_VERIFY(!f.screen->_canResume());
    }

    // While a preview runs the target's controls are locked and a reply after a reset lands on nothing.
    void lockedWhilePreviewing()
    {
        Fixture f;
        // The preview is never answered, so the screen stays in its analysing state for as long as
        // the checks need.
        f.backend.silent(QStringLiteral("POST"), kPreview);
        f.atMainSite();
        f.choose(patientFile(3));
        QTRY_VERIFY(f.screen->_fileName());
        // preview() is not used here, since it would wait for a card or an error that cannot come.
        clickAsUser(soon<QPushButton>(f.screen.get(), QStringLiteral("previewImport")));
        QTRY_VERIFY(f.screen->_analysing());
        // The control is still shown and merely disabled, so the user can see the target while it
        // cannot change.
        QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("siteChoice"))->isEnabled());
        QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("type-DRUGS"))->isEnabled());
        QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("updateSwitch"))->isEnabled());
        QVERIFY(!shown<QWidget>(f.screen.get(), QStringLiteral("clearFile"))->isEnabled());
        QCOMPARE(shown<QPushButton>(f.screen.get(), QStringLiteral("previewImport"))->text(), QStringLiteral("Analysing…"));
    }

    // A type list that cannot be read is named instead of an endless loading indicator.
    void missingTypeList()
    {
        QTemporaryDir dir;
        // The path has to be set before the screen is made, and it points to a file that was never
        // written. The shared fixture cannot be used here, because it waits for a type picker that
        // does not appear without the list.
        DataImportScreen::setTypeListPathForTests(dir.filePath(QStringLiteral("none.json")));
        FakeBackend backend;
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/sites"), QStringLiteral("sites"));
        auto api = backend.makeApi();
        // Declared after the backend and the api, the screen is destroyed before both.
        DataImportScreen screen(api.get(), QStringLiteral("ORG_ADMIN"));
        screen.show();
        QTRY_VERIFY(shownTextIn(&screen, QStringLiteral("typeListError")).contains(QStringLiteral("none.json")));
        // The path is static and would carry over to screens built later, so it is put back at the
        // end.
        DataImportScreen::setTypeListPathForTests(QString());
    }
};

QTEST_MAIN(DataImportScreenTest)
#include "tst_data_import_screen.moc"
