// The knowledge base against the fake backend: the document table with its department lookup and
// chunk counts, the document view, switching a document, and the two ways of uploading.
#include "cds_fixture.h"
#include "screens/cds/cds_rules.h"
#include "screens/cds/knowledge_base_screen.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/recorded.h"

#include <QComboBox>
#include <QDialog>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace cdstest;

namespace {

// The ids mix types on purpose: Medicine has the string "3" and Surgery the number 7. D1 carries
// "3" and finds Medicine, D2 carries the number 3 and finds nothing, D3 carries 7 and finds
// Surgery. Changing the type of one id here changes the expected department column.
const char *kDepartments = R"([{"id":"3","name":"Medicine"},{"id":7,"name":"Surgery"}])";
// The rows differ in how they state their chunks: D1 has a count, D2 an array of two, D3 an object
// instead of an array, D4 nothing at all. D2 also holds the string "true" and a date that can't be
// parsed, and D4 has just an id and a title, so defaults are covered too.
const char *kDocuments = R"({"data":[
    {"id":"D1","title":"Malaria guideline","departmentId":"3","isActive":true,"chunkCount":4,"createdAt":"2026-03-01T08:30:00"},
    {"id":"D2","title":"Sepsis bundle","departmentId":3,"isActive":"true","chunks":[{},{}],"createdAt":"not a date"},
    {"id":"D3","title":"Theatre checklist","departmentId":7,"isActive":false,"chunks":{"n":1}},
    {"id":"D4","title":"Formulary"}]})";

// Members are destroyed in reverse order: the screen first, then the api it points to without
// owning, then the backend. Keep this declaration order, or the screen would outlive the api it
// was built with.
struct Opened
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<KnowledgeBaseScreen> screen;

    // Replies are scripted before the screen exists, because showing it starts the reads. The
    // defaults serve most tests; pass other JSON to change what the table is filled from.
    explicit Opened(const char *departments = kDepartments, const json::value &documents = j(kDocuments))
    {
        backend.reply("GET", "/api/departments", 200, j(departments));
        backend.reply("GET", "/api/admin/kb/documents", 200, documents);
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<KnowledgeBaseScreen>(api.get());
        screen->resize(1200, 800);
        // The spy must be connected before show(), or a load that finished early would be missed
        // and the wait would time out.
        QSignalSpy loaded(screen.get(), &KnowledgeBaseScreen::loaded);
        screen->show();
        QVERIFY(loaded.wait());
    }
    RecordsTable *documents() const { return screen->findChild<RecordsTable *>(QStringLiteral("documents")); }
    // Goes through the real button instead of calling the screen, so the button's wiring is tested
    // as well. Callers check the returned pointer before using the dialog.
    QDialog *openUpload() const
    {
        clickAsUser(screen->findChild<QPushButton *>(QStringLiteral("uploadDocument")));
        return waitForDialog(QStringLiteral("Upload Document"));
    }
};

// Finds a descendant of the dialog by type and object name, at any depth. A null dialog gives null
// instead of a crash, but a caller that dereferences the result still needs the dialog to be
// there.
template<typename T>
T *in(QDialog *dialog, const char *name)
{
    return dialog ? dialog->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

QPushButton *uploadButton(QDialog *dialog) { return in<QPushButton>(dialog, "dialogAction"); }

} // namespace

class TestKnowledgeBaseScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theTableReadsEachDocument()
    {
        Opened o;
        RecordsTable *table = o.documents();
        QCOMPARE(columnTexts(table, 0), (QStringList{"Malaria guideline", "Sepsis bundle", "Theatre checklist", "Formulary"}));
        // Ids are compared as values: 3 is not "3".
        QCOMPARE(columnTexts(table, 1), (QStringList{"Medicine", "—", "Surgery", "—"}));
        // Only the boolean true is active.
        QCOMPARE(columnTexts(table, 2), (QStringList{"Active", "Inactive", "Inactive", "Inactive"}));
        // The count comes from chunkCount when given (4), else from the length of the chunks array
        // (2). D3's chunks is an object, so its one member is not counted and the cell shows 0, as
        // it does for D4, which has no chunks field.
        QCOMPARE(columnTexts(table, 3), (QStringList{"4", "2", "0", "0"}));
        QCOMPARE(cell(table, 0, 4), QStringLiteral("2026-03-01 08:30"));
        // A date that can't be parsed leaves the cell empty; the raw text "not a date" must not
        // reach the user.
        QCOMPARE(cell(table, 1, 4), QString());
        // The button names the change it makes, so it is the opposite of the status column: D2,
        // inactive because its flag is a string, offers Activate.
        QCOMPARE(columnTexts(table, 5), (QStringList{"Deactivate", "Activate", "Activate", "Activate"}));
        QCOMPARE(columnTexts(table, 6), (QStringList{"View", "View", "View", "View"}));
    }

    void theRecordedDocuments()
    {
        Opened o(kDepartments, FakeBackend::recorded("cds-documents"));
        const Records documents = recorded::list("cds-documents");
        // An empty recording would make the comparisons below pass with nothing compared.
        QVERIFY(!documents.empty());
        QCOMPARE(columnTexts(o.documents(), 0), fieldTexts(documents, "title"));
        QCOMPARE(columnTexts(o.documents(), 2), activeTexts(documents));
        QCOMPARE(columnTexts(o.documents(), 3), fieldTexts(documents, "chunkCount"));
    }

    // A failed department lookup must not stop the documents from loading. The screen is built by
    // hand because Opened always answers the departments with 200.
    void withoutDepartmentsEveryRowShowsADash()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/departments", 500, j(R"({"message":"No"})"));
        backend.reply("GET", "/api/admin/kb/documents", 200, j(kDocuments));
        auto api = backend.makeApi();
        KnowledgeBaseScreen screen(api.get());
        QSignalSpy loaded(&screen, &KnowledgeBaseScreen::loaded);
        screen.show();
        QVERIFY(loaded.wait());
        QCOMPARE(columnTexts(screen.findChild<RecordsTable *>(QStringLiteral("documents")), 1), (QStringList{"—", "—", "—", "—"}));
        QCOMPARE(screen.findChild<MessageBar *>()->text(), QString()); // silent
    }

    void aDocumentIsViewed()
    {
        Opened o;
        // The first chunk has its text under "content", the second under "chunkText" and without a
        // token count, so the view has to accept both field names.
        o.backend.reply("GET", "/api/admin/kb/documents/D1", 200, j(R"({"title":"Malaria guideline","departmentId":"3","isActive":true,
            "createdAt":"2026-03-01T08:30:00","rawContent":"Treat with ACT.","chunks":[
            {"tokenCount":120,"content":"First part"},{"chunkText":"Second part"}]})"));
        clickRow(o.documents(), 0, 6);
        QTRY_COMPARE(o.backend.requestsTo("GET", "/api/admin/kb/documents/D1").size(), 1);
        QDialog *view = waitForDialog(QStringLiteral("Malaria guideline"));
        QVERIFY(view);
        QCOMPARE(in<QLabel>(view, "documentLine")->text(),
                 QStringLiteral("Department: Medicine • Status: Active • Created: ") + jd(j(R"("2026-03-01T08:30:00")"), true));
        QCOMPARE(in<QLabel>(view, "documentContent")->text(), QStringLiteral("Treat with ACT."));
        QVERIFY(showsLabel(view, "Chunks (2)"));
        QVERIFY(showsLabel(view, "Chunk 1") && showsLabel(view, "Chunk 2"));
        QVERIFY(showsLabel(view, "120 tokens"));
        QStringList chunks;
        for (QLabel *l : view->findChildren<QLabel *>(QStringLiteral("chunk")))
            chunks << l->text();
        QCOMPARE(chunks, (QStringList{"First part", "Second part"}));
        view->reject();

        o.backend.reply("GET", "/api/admin/kb/documents/D4", 200, j(R"({"title":"Formulary","chunks":[]})"));
        // Row 3 is D4. Its reply lacks a department, an active flag, a creation date and content,
        // so the view falls back to its own wording and drops the "Created" part of the line
        // instead of showing it blank.
        clickRow(o.documents(), 3, 6);
        view = waitForDialog(QStringLiteral("Formulary"));
        QVERIFY(view);
        QCOMPARE(in<QLabel>(view, "documentLine")->text(), QStringLiteral("Department: No department assigned • Status: Inactive"));
        QCOMPARE(in<QLabel>(view, "documentContent")->text(), QStringLiteral("No content available"));
        // With no chunks the heading is left out altogether, not shown with a zero.
        QVERIFY(!showsLabel(view, "Chunks (0)"));
        view->reject();

        o.backend.reply("GET", "/api/admin/kb/documents/D2", 404, j(R"({"message":"Document not found"})"));
        clickRow(o.documents(), 1, 6);
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Error: Document not found"));
    }

    void aDocumentIsSwitchedOff()
    {
        Opened o;
        o.backend.reply("PATCH", "/api/admin/kb/documents/D1", 200, j(R"({"id":"D1","isActive":false})"));
        o.backend.clear();
        // Opened has already waited for the first load, so the signal this spy catches belongs to
        // the reload that follows the switch.
        QSignalSpy loaded(o.screen.get(), &KnowledgeBaseScreen::loaded);
        clickRow(o.documents(), 0, 5);
        QVERIFY(loaded.wait());
        // D1 is active, so the press sends the opposite value, and the body holds that one field
        // alone.
        QCOMPARE(o.backend.requestsTo("PATCH", "/api/admin/kb/documents/D1").last().jsonText(), QStringLiteral(R"({"isActive":false})"));
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Document deactivated"));
    }

    void aFileIsUploadedWithADepartment()
    {
        QTemporaryDir dir;
        // The name has two dots so that the suggested title shows which part is cut: only the last
        // suffix goes, leaving "dosing.guide" and not "dosing".
        const QString path = dir.filePath(QStringLiteral("dosing.guide.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The explicit length is needed because the bytes include a zero: built from the literal
        // alone, the array would stop after the 8 characters of "%PDF-1.4" and lose the last two.
        file.write(QByteArray("%PDF-1.4\x00\x01", 10));
        file.close();
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(path));

        Opened o;
        o.backend.reply("POST", "/api/admin/kb/documents/upload", 201, j(R"({"id":"D9"})"));
        QDialog *dialog = o.openUpload();
        QVERIFY(dialog);
        QVERIFY(!uploadButton(dialog)->isEnabled());
        QVERIFY(showsLabel(dialog, "No file chosen"));
        auto *department = in<QComboBox>(dialog, "department");
        // The department is optional for enabling the upload; it is chosen here so that Surgery's
        // numeric id 7 can be seen going out as the text "7" in the body below.
        department->setCurrentIndex(department->findText(QStringLiteral("Surgery")));
        clickAsUser(in<QPushButton>(dialog, "chooseFile"));
        QTRY_VERIFY(showsLabel(dialog, "dosing.guide.pdf"));
        QCOMPARE(FakePicker::lastExtensions, (QStringList{"pdf", "docx", "doc", "csv", "xlsx", "txt", "md", "rtf"}));
        QCOMPARE(in<TextField>(dialog, "title")->text(), QStringLiteral("dosing.guide"));
        QVERIFY(uploadButton(dialog)->isEnabled());
        clickAsUser(uploadButton(dialog));
        QTRY_COMPARE(lastToast(o.screen.get()), QStringLiteral("Document uploaded successfully"));
        const auto sent = o.backend.requestsTo("POST", "/api/admin/kb/documents/upload");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("content-type"), cdsrules::kbContentType());
        // The expected body is built with the cdsrules helper, so this checks which title,
        // department, file name and bytes are sent, not the layout of the body itself.
        QCOMPARE(sent.first().body, cdsrules::kbUploadBody(QStringLiteral("dosing.guide"), QStringLiteral("7"), QStringLiteral("dosing.guide.pdf"),
                                                           QByteArray("%PDF-1.4\x00\x01", 10)));

        // A title typed first stays when the file is chosen.
        dialog = o.openUpload();
        QVERIFY(dialog);
        typeAsUser(in<TextField>(dialog, "title")->lineEdit(), QStringLiteral("Dosing"));
        clickAsUser(in<QPushButton>(dialog, "chooseFile"));
        QTRY_VERIFY(showsLabel(dialog, "dosing.guide.pdf"));
        QCOMPARE(in<TextField>(dialog, "title")->text(), QStringLiteral("Dosing"));
        dialog->reject();
        // The picker is shared by the whole process, so the fake is removed before another test
        // can meet it.
        PlatformServices::setFilePicker(nullptr);
    }

    void pastedTextIsSentAsTyped()
    {
        Opened o;
        o.backend.reply("POST", "/api/admin/kb/documents", 201, j(R"({"id":"D8"})"));
        QDialog *dialog = o.openUpload();
        QVERIFY(dialog);
        clickAsUser(shownButton(dialog, QStringLiteral("Paste Text")));
        QTRY_VERIFY(in<TextField>(dialog, "content"));
        // A title of blanks is a title; what is typed goes as typed.
        typeAsUser(in<TextField>(dialog, "title")->lineEdit(), QStringLiteral("  "));
        // The blank title alone is not enough: the button stays disabled until there is content
        // too.
        QVERIFY(!uploadButton(dialog)->isEnabled());
        typeAsUser(in<TextField>(dialog, "content")->textEdit(), QStringLiteral(" Give ORS. "));
        QVERIFY(uploadButton(dialog)->isEnabled());
        QSignalSpy loaded(o.screen.get(), &KnowledgeBaseScreen::loaded);
        clickAsUser(uploadButton(dialog));
        QVERIFY(loaded.wait());
        // The spaces around both texts survive, and with no department chosen the field is sent as
        // null, not left out.
        QCOMPARE(o.backend.requestsTo("POST", "/api/admin/kb/documents").last().jsonText(),
                 QStringLiteral(R"({"title":"  ","content":" Give ORS. ","departmentId":null})"));
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Document uploaded successfully"));
    }
};

QTEST_MAIN(TestKnowledgeBaseScreen)
#include "tst_knowledge_base_screen.moc"
