// The administrators' writes (a document switched on or off, a document uploaded as a file or as
// pasted text, a disease hidden or edited), each against every fault a write meets on its way:
// sent once under one request key, an unclear answer checked by reading the list back, and a
// press again where the write was not surely done: the same request, under the first key after an
// unclear answer. An upload or an edit not surely saved comes back in its dialog as typed.
#include "cds_fixture.h"
#include "cds_write_paths.h"
#include "screens/cds/disease_catalog_screen.h"
#include "screens/cds/knowledge_base_screen.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/write_faults.h"

#include <QDialog>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace cdstest;

namespace {

// The list before any write: one active document. It is also served on the reload in rows where
// the write did not reach the server.
const char *kDocument = R"({"data":[{"id":"D1","title":"Malaria guideline","isActive":true}]})";
const char *kSwitchedOff = R"({"data":[{"id":"D1","title":"Malaria guideline","isActive":false}]})";
// Differs from kDocument by the D2 row only, whose title is the one both ways of uploading put in
// the dialog.
const char *kUploaded = R"({"data":[{"id":"D1","title":"Malaria guideline","isActive":true},{"id":"D2","title":"Dosing guide","isActive":true}]})";

// The catalogue's one entry as the list shows it, hidden or not, with this ICD code.
json::value catalogueWith(bool hidden, const char *icd = "B54")
{
    // The diseaseCode is null, so the ICD code is the one code this entry carries. The hiding test
    // relies on that when it looks for B54 in the search text.
    json::array rows{json::object{{"id", "dx-1"}, {"diseaseName", "Malaria, unspecified"}, {"diseaseCode", nullptr}, {"icdCode", icd},
                                  {"category", "Infectious"}, {"isHidden", hidden}}};
    // The hidden count follows the flag, so the figures agree with the single row: 1 when it is
    // hidden, 0 when it is not.
    return json::object{{"rows", rows}, {"total", 1}, {"stats", json::object{{"total", 1}, {"hidden", hidden ? 1 : 0}}}};
}

// Opens the screen once its first reads are scripted, and waits for its list.
template<typename Screen, typename... Args>
void openAndLoad(WriteFaultFixture<Screen> &f, Args &&...args)
{
    // The spy is attached after open() returns, so this relies on loaded being emitted later, from
    // the event loop. A signal emitted inside open() would be missed and the wait would time out.
    f.open(1200, std::forward<Args>(args)...);
    QSignalSpy loaded(f.screen.get(), &Screen::loaded);
    QVERIFY(loaded.wait());
}

} // namespace

// The tests share one order of steps. The first list and the faulty write are scripted, the screen
// is opened and loaded, then the list reply is replaced by what the server holds after the write,
// and only then is the control pressed. Replacing the list earlier would let the screen start from
// the result.
class TestCdsAdminWriteFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The name matters as much as the content: the upload dialog is expected to propose
        // "Dosing guide" from it.
        m_file = m_dir.filePath(QStringLiteral("Dosing guide.txt"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile goes out of scope right after this, which flushes and closes it before a test
        // picks the file.
        file.write("Paracetamol 15 mg/kg.\n");
    }
    // The upload rows install a picker and none of them takes it away, so the last one is released
    // here.
    void cleanupTestCase() { PlatformServices::setFilePicker(nullptr); }

    // The shared helper supplies the fault and savedOnReload columns that the test fetches.
    void switchingADocument_data() { addWriteFaultRowsWithSavedTimeout(); }
    void switchingADocument()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        WriteFaultFixture<KnowledgeBaseScreen> f;
        f.backend.reply("GET", "/api/departments", 200, j(R"({"data":[]})"));
        f.backend.reply("GET", "/api/admin/kb/documents", 200, j(kDocument));
        scriptWriteFault(f.backend, "PATCH", "/api/admin/kb/documents/D1", fault, j(R"({"id":"D1","isActive":false})"));
        openAndLoad(f);
        // Replaced after the first load: the screen starts with an active document, and the reads
        // after the press find it switched off only where the row says the write was saved.
        f.backend.reply("GET", "/api/admin/kb/documents", 200, j(savedOnReload ? kSwitchedOff : kDocument));
        RecordsTable *table = f.screen->findChild<RecordsTable *>(QStringLiteral("documents"));
        // Column 5 of the row holds the switch. The toast is passed as a callable, so it is looked
        // up when the helper asks for it and not while these arguments are being built.
        pressThroughFault({.backend = &f.backend, .method = "PATCH", .path = "/api/admin/kb/documents/D1", .saved = j(R"({"id":"D1"})"),
                           .press = [table] { clickRow(table, 0, 5); }, .told = [&] { return lastToast(f.screen.get()); },
                           .success = QStringLiteral("Document deactivated")},
                          fault, toldAfterWrite(fault, savedOnReload, {}, QStringLiteral("the change")), savedOnReload);
    }

    // Both ways of uploading: the multipart file and the pasted text, the dialog kept on failure.
    void uploadingADocument_data()
    {
        QTest::addColumn<bool>("asFile");
        QTest::addColumn<WriteFault>("fault");
        QTest::addColumn<bool>("savedOnReload");
        // Crosses the two ways of uploading with the fault rows: the whole set runs for the file
        // first and then again for the text, and the row name starts with which one it is.
        for (const bool asFile : {true, false})
            for (const FaultRow &f : kFaultRows)
                QTest::addRow("%s, %s", asFile ? "file" : "text", f.name) << asFile << f.fault << f.savedOnReload;
    }
    void uploadingADocument()
    {
        QFETCH(bool, asFile);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        // Installed in both modes, but only the file branch presses the button that asks for a
        // file. The path was prepared in initTestCase.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(m_file));
        // A file has an endpoint of its own, while pasted text is posted to the path the list is
        // read from. The two replies on that path are told apart by their method.
        const QString path = asFile ? QStringLiteral("/api/admin/kb/documents/upload") : QStringLiteral("/api/admin/kb/documents");
        WriteFaultFixture<KnowledgeBaseScreen> f;
        f.backend.reply("GET", "/api/departments", 200, j(R"({"data":[]})"));
        f.backend.reply("GET", "/api/admin/kb/documents", 200, j(kDocument));
        scriptWriteFault(f.backend, "POST", path, fault, j(R"({"id":"D2"})"));
        openAndLoad(f);
        f.backend.reply("GET", "/api/admin/kb/documents", 200, j(savedOnReload ? kUploaded : kDocument));

        // Lives outside the lambda and is captured by reference, so a second press knows that the
        // first one already opened and filled the dialog.
        QDialog *dialog = nullptr;
        auto press = [&] {
            if (dialog) {
                // Back as typed: the same dialog, pressed again.
                QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 10000);
                // The title must have survived the failed write. Nothing is typed again on this
                // path, so the second request can only carry what the dialog kept.
                QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("title"))->text(), QStringLiteral("Dosing guide"));
                clickAsUser(actionOf(dialog));
                return;
            }
            clickAsUser(f.screen->findChild<QPushButton *>(QStringLiteral("uploadDocument")));
            dialog = waitForDialog(QStringLiteral("Upload Document"));
            QVERIFY(dialog);
            if (asFile) {
                clickAsUser(dialog->findChild<QPushButton *>(QStringLiteral("chooseFile")));
                // The title is not typed here: picking "Dosing guide.txt" fills in "Dosing guide".
                // Waiting for it also keeps the action from being pressed before the file has been
                // taken up.
                QTRY_COMPARE(dialog->findChild<TextField *>(QStringLiteral("title"))->text(), QStringLiteral("Dosing guide"));
            } else {
                clickAsUser(shownButton(dialog, QStringLiteral("Paste Text")));
                // Pasted text has no file name to propose a title, so the title is typed, the same
                // one as in the file branch. That lets both modes share the reload list and the
                // check on a second press.
                typeAsUser(dialog->findChild<TextField *>(QStringLiteral("title"))->lineEdit(), QStringLiteral("Dosing guide"));
                typeAsUser(dialog->findChild<TextField *>(QStringLiteral("content"))->textEdit(), QStringLiteral("Paracetamol 15 mg/kg."));
            }
            clickAsUser(actionOf(dialog));
        };
        pressThroughFault({.backend = &f.backend, .method = "POST", .path = path, .saved = j(R"({"id":"D2"})"), .press = press,
                           .told = [&] { return lastToast(f.screen.get()); }, .success = QStringLiteral("Document uploaded successfully")},
                          fault, toldAfterWrite(fault, savedOnReload, {}, QStringLiteral("the document")), savedOnReload);
        // A failed check inside the helper or the press lambda returns from that function only, so
        // the test has to ask for itself before going on.
        if (QTest::currentTestFailed())
            return;
        // Done: the dialog has gone for good.
        QTest::qWait(100);
        // Looked for after a pause and not at once, so a dialog that came back late would still be
        // caught.
        QVERIFY(!dialogTitled(QStringLiteral("Upload Document")));
    }

    void hidingADisease_data() { addWriteFaultRowsWithSavedTimeout(); }
    void hidingADisease()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        WriteFaultFixture<DiseaseCatalogScreen> f;
        f.backend.reply("GET", "/api/admin/disease-catalog", 200, catalogueWith(false));
        scriptWriteFault(f.backend, "PATCH", "/api/admin/disease-catalog/dx-1/toggle-hidden", fault, j(R"({"id":"dx-1","isHidden":true})"));
        openAndLoad(f, std::optional<QString>(QStringLiteral("PLATFORM_SUPER_ADMIN")));
        // The entry reads as hidden only where the row says the write was saved; otherwise the
        // reload shows it unchanged.
        f.backend.reply("GET", "/api/admin/disease-catalog", 200, catalogueWith(savedOnReload));
        RecordsTable *table = f.screen->findChild<RecordsTable *>(QStringLiteral("diseases"));
        // Column 6 hides or shows the entry; column 5 of the same table opens the edit dialog used
        // in the next test.
        pressThroughFault({.backend = &f.backend, .method = "PATCH", .path = "/api/admin/disease-catalog/dx-1/toggle-hidden",
                           .saved = j(R"({"id":"dx-1"})"), .press = [table] { clickRow(table, 0, 6); },
                           .told = [&] { return lastToast(f.screen.get()); }, .success = QStringLiteral("Updated")},
                          fault, toldAfterWrite(fault, savedOnReload, {}, QStringLiteral("the change")), savedOnReload);
        // Only an unclear answer makes the screen look the entry up, so the other faults have no
        // such read to find.
        if (QTest::currentTestFailed() || !uncertain(fault))
            return;
        // The check looked the entry up by its code among hidden and shown ones.
        const auto reads = f.backend.requestsTo("GET", "/api/admin/disease-catalog");
        // Ordinary loads of the list go to the same path, so one matching request among them is
        // enough.
        QVERIFY(std::any_of(reads.begin(), reads.end(), [](const FakeBackend::Request &r) {
            return r.queryValue(QStringLiteral("q")) == QStringLiteral("B54") && r.queryValue(QStringLiteral("showHidden")) == QStringLiteral("true");
        }));
    }

    void editingADisease_data() { addWriteFaultRowsWithSavedTimeout(); }
    void editingADisease()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        WriteFaultFixture<DiseaseCatalogScreen> f;
        f.backend.reply("GET", "/api/admin/disease-catalog", 200, catalogueWith(false));
        scriptWriteFault(f.backend, "PUT", "/api/admin/disease-catalog/dx-1", fault, j(R"({"id":"dx-1"})"));
        openAndLoad(f, std::optional<QString>(QStringLiteral("PLATFORM_SUPER_ADMIN")));
        // A saved edit shows up as the new code, B54.0; an unsaved one leaves B54 in the list.
        f.backend.reply("GET", "/api/admin/disease-catalog", 200, catalogueWith(false, savedOnReload ? "B54.0" : "B54"));
        RecordsTable *table = f.screen->findChild<RecordsTable *>(QStringLiteral("diseases"));
        QDialog *dialog = nullptr;
        auto press = [&] {
            if (dialog) {
                QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 10000);
                // The field must hold the typed B54.0 and not the B54 that the list still has, or
                // the second press would send the old code.
                QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("icdCode"))->text(), QStringLiteral("B54.0"));
                clickAsUser(actionOf(dialog));
                return;
            }
            clickRow(table, 0, 5);
            dialog = waitForDialog(QStringLiteral("Edit Disease"));
            QVERIFY(dialog);
            // The field opens with the current code in it, so the text is replaced; adding to it
            // would leave both codes in the field.
            replaceAsUser(dialog->findChild<TextField *>(QStringLiteral("icdCode"))->lineEdit(), QStringLiteral("B54.0"));
            clickAsUser(actionOf(dialog));
        };
        pressThroughFault({.backend = &f.backend, .method = "PUT", .path = "/api/admin/disease-catalog/dx-1", .saved = j(R"({"id":"dx-1"})"),
                           .press = press, .told = [&] { return lastToast(f.screen.get()); }, .success = QStringLiteral("Disease updated")},
                          fault, toldAfterWrite(fault, savedOnReload, {}, QStringLiteral("the disease")), savedOnReload);
    }

private:
    // Removes the directory and the file in it when the test object is destroyed, so the path
    // stays valid for all the tests.
    QTemporaryDir m_dir;
    QString m_file;
};

QTEST_MAIN(TestCdsAdminWriteFaults)
#include "tst_cds_admin_write_faults.moc"
