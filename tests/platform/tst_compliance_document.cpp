// The compliance document dialog and the new document dialog: what a document offers (as a table
// of documents), the recorded documents shown, the enforcement mode asked or sent at once, the
// legal review setting and its refusal, a first draft handed to the version editor, a first load
// that fails, the way in from the console's "Documents" tab and the dialog closing with its page,
// and the new document sent as typed, against every fault its write meets.
#include "platform_ops_fixture.h"

#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/platform/compliance_rules.h"
#include "support/card_presses.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

using namespace platformtest;
using namespace compliance;

namespace {

// Both the register the console lists and the address a new document is POSTed to, so tests tell
// the two uses apart by method.
const QString kDocuments = QStringLiteral("/api/compliance/documents");
// Setting changes go to addresses made by appending to this one, such as "/enforcement"; a GET
// count on it alone therefore leaves those requests out.
const QString kTos = QStringLiteral("/api/compliance/documents/demo-cdoc-tos");

// Waits in two stages: up to waitForDialog's limit for the window, then up to 5 seconds for the
// title label that comes with the loaded document. The second result is dropped, so a null return
// means that no dialog showed, while a document that failed to load still returns its dialog.
QDialog *openDocument(Fixture &f, const QString &id)
{
    spawn(f.page.get(), f.more->documentDialog(id));
    QDialog *d = waitForDialog(QStringLiteral("Document"));
    if (d)
        (void)QTest::qWaitFor([d] { return d->findChild<QLabel *>(QStringLiteral("documentTitle")) != nullptr; }, 5000);
    return d;
}

QString textOf(QDialog *d, const char *name)
{
    auto *label = d->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// The shown buttons of the dialog's body, in order, "Close" left out.
QStringList buttonsIn(QDialog *d)
{
    // findChildren searches the whole object tree, so the order is that of the children in the
    // tree, not of positions on the screen. Hidden buttons are skipped, and so is one whose text
    // is exactly "Close".
    QStringList out;
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() != QLatin1String("Close"))
            out << b->text();
    return out;
}

// Several labels share one object name, one for each line of a list; the texts of those now
// visible come back in tree order. No match gives an empty list, not a failure.
QStringList shownLines(QDialog *d, const char *name)
{
    QStringList out;
    for (QLabel *l : d->findChildren<QLabel *>(QString::fromLatin1(name)))
        if (l->isVisible())
            out << l->text();
    return out;
}

// Waits for `done`, closing the version editor whenever one shows (a user reading it and closing).
bool closingTheEditor(const std::function<bool()> &done)
{
    // The closing happens inside the polled condition because the editor may show at any moment of
    // the wait. Each round closes it first and tests `done` afterwards, for up to 10 seconds; a
    // `done` that depends on the editor being closed would otherwise time out.
    return QTest::qWaitFor([&done] {
        if (QDialog *editor = dialogTitled(QStringLiteral("Version")))
            if (QPushButton *close = dialogButton(editor, QStringLiteral("Close")))
                close->click();
        return done();
    }, 10000);
}

// The body of a recorded reply as a value, for scripting it as the answer to another request, such
// as a PATCH that returns the changed document.
json::value recordedDocument(const char *name)
{
    return FakeBackend::recorded(QString::fromLatin1(name));
}

} // namespace

// The first tests call the rules directly with small JSON objects; the rest drive real dialogs
// against a scripted backend and check both what is shown and what was sent. Each dialog test
// builds its own backend, so request counts and reload counts start from zero.
class TestComplianceDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots, so the application-wide style is in place
    // before the first widget is made.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // What a document offers: the version button, the enforcement choice, the header line.
    void offers_data()
    {
        // An empty "create" stands for no version button at all; "line" is the header exactly as
        // joined, separators included.
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("create");
        QTest::addColumn<bool>("enforcement");
        QTest::addColumn<QString>("line");
        QTest::newRow("active, no versions") << R"({"status":"ACTIVE","versions":[],"code":"C","documentClass":"SOP","jurisdiction":"Uganda"})"
                                             << "Create first draft" << false << "C · Sop · Uganda · Not published";
        // Enforcement needs both a published version and a true acknowledgement or acceptance
        // flag; this row has both. Code, class and jurisdiction are missing, yet their separators
        // stay, which gives " ·  ·  · " before "Published v1".
        QTest::newRow("active, versions, none open")
            << R"({"status":"ACTIVE","versions":[{"id":"v1"}],"published":{"versionLabel":"1"},"requiresAcknowledgement":true})"
            << "Create new version" << true << " ·  ·  · Published v1";
        // Only an object counts as an open version, so this text does not hold back "Create new
        // version". The raw string has the delimiter j because the value "v2 (DRAFT)" contains a
        // bracket followed by a quote, which would end a plain raw string early. Enforcement is
        // false here since neither flag is set.
        QTest::newRow("open version held as text counts as none")
            << R"j({"status":"ACTIVE","versions":[{"id":"v1"}],"openVersion":"v2 (DRAFT)","published":{"versionLabel":"1"}})j" << "Create new version"
            << false << " ·  ·  · Published v1";
        // The same version list as above, but with a real open version: no further version may be
        // started until that one is dealt with.
        QTest::newRow("an open version") << R"({"status":"ACTIVE","versions":[{"id":"v1"}],"openVersion":{"id":"v1"}})" << "" << false
                                         << " ·  ·  · Not published";
        // With an empty version list an ACTIVE document would offer "Create first draft"; RETIRED
        // takes the offer away.
        QTest::newRow("retired") << R"({"status":"RETIRED","versions":[]})" << "" << false << " ·  ·  · Not published";
        // A missing status is not read as ACTIVE, so nothing is offered.
        QTest::newRow("status missing") << R"({"versions":[]})" << "" << false << " ·  ·  · Not published";
        // The flag must be a JSON true. The text "true" does not count, so enforcement stays off
        // although version 2 is published.
        QTest::newRow("acceptance as text true") << R"({"published":{"versionLabel":"2"},"requiresAcceptance":"true"})" << "" << false
                                                 << " ·  ·  · Published v2";
        // The reverse case: the flag is a real true, but "published" is text and not an object, so
        // the document counts as unpublished in the header and for enforcement alike.
        QTest::newRow("published as text") << R"({"published":"v2","requiresAcceptance":true})" << "" << false << " ·  ·  · Not published";
    }
    void offers()
    {
        QFETCH(QString, document);
        QFETCH(QString, create);
        QFETCH(bool, enforcement);
        QFETCH(QString, line);
        // The temporary UTF-8 bytes and the parsed value live until the end of this statement;
        // `doc` holds an object of its own, so nothing refers to them afterwards.
        const json::object doc = j(document.toUtf8().constData()).as_object();
        // No label at all is turned into an empty string to match the rows whose "create" is
        // empty.
        QCOMPARE(createVersionLabel(doc).value_or(QString()), create);
        QCOMPARE(offersEnforcement(doc), enforcement);
        QCOMPARE(headerLine(doc), line);
    }

    // The enforcement choice: none or the mode in force sends nothing, ENFORCED asks first.
    void enforcementSteps()
    {
        const json::object doc = j(R"({"enforcement":"DRAFT"})").as_object();
        // nullopt is a choice box with nothing chosen.
        QCOMPARE(enforcementStep(std::nullopt, doc), EnforcementStep::Nothing);
        QCOMPARE(enforcementStep(QStringLiteral("DRAFT"), doc), EnforcementStep::Nothing);
        QCOMPARE(enforcementStep(QStringLiteral("MONITOR_ONLY"), doc), EnforcementStep::Send);
        QCOMPARE(enforcementStep(QStringLiteral("ENFORCED"), doc), EnforcementStep::Ask);
        // The mode already in force is ruled out before the question is considered: choosing
        // ENFORCED on an enforced document neither asks nor sends.
        QCOMPARE(enforcementStep(QStringLiteral("ENFORCED"), j(R"({"enforcement":"ENFORCED"})").as_object()), EnforcementStep::Nothing);
    }

    // A recorded document with an open draft and a published version: its lines, buttons and
    // settings as it holds them.
    void showsTheDocument()
    {
        Fixture f;
        f.backend.replyRecorded("GET", kTos, "compliance-document-tos");
        QDialog *d = openDocument(f, QStringLiteral("demo-cdoc-tos"));
        QVERIFY(d);
        QCOMPARE(textOf(d, "documentTitle"), QStringLiteral("Platform terms of service"));
        QCOMPARE(textOf(d, "documentLine"), QStringLiteral("TOS · Public legal · Uganda · Published v2"));
        // The three versions give one "Edit" for the draft v3 and a "View" each for v2 and v1,
        // after the buttons that concern the whole document.
        QCOMPARE(buttonsIn(d), (QStringList{"Open v3 (Draft)", "Compare versions", "Assign to people…", "Edit", "View", "View"}));
        QCOMPARE(shownLines(d, "versionLine"),
                 (QStringList{"v3 · Draft · Material contractual", "v2 · Published · Material contractual", "v1 · Superseded · Editorial"}));
        QVERIFY(!d->findChild<QCheckBox *>(QStringLiteral("legalReviewRequired"))->isChecked());
        QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("enforcement"))->currentText(), QStringLiteral("Monitor only"));
        QVERIFY(showsText(d, QStringLiteral("Enforcement mode")));
        shoot(d, "compliance-document");
        clickAsUser(dialogButton(d, QStringLiteral("Close")));
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Document")));
        // One GET from opening to closing: closing the dialog without a change must not load the
        // document again.
        QCOMPARE(f.backend.requestsTo("GET", kTos).size(), 1);
    }

    // The other side: legal review ticked, an approved open version, one version (no comparison),
    // nothing published (no enforcement, no assignment).
    void unpublishedDocument()
    {
        Fixture f;
        f.backend.replyRecorded("GET", "/api/compliance/documents/demo-cdoc-privacy", "compliance-document-privacy");
        QDialog *d = openDocument(f, QStringLiteral("demo-cdoc-privacy"));
        QVERIFY(d);
        QCOMPARE(textOf(d, "documentLine"), QStringLiteral("PRIVACY · Public legal · Uganda · Not published"));
        // The open version is approved, not a draft, so its row offers "View" where a draft's row
        // offers "Edit".
        QCOMPARE(buttonsIn(d), (QStringList{"Open v1 (Approved)", "View"}));
        QVERIFY(d->findChild<QCheckBox *>(QStringLiteral("legalReviewRequired"))->isChecked());
        // The choice box is left out entirely rather than disabled, so the lookup by name finds
        // nothing.
        QVERIFY(!d->findChild<QComboBox *>(QStringLiteral("enforcement")));
    }

    // "Enforced" asks first ("Cancel" sends nothing and shows the mode in force again); any other
    // mode goes at once. Each change says so and loads the document and the console again.
    void enforcementMode()
    {
        Fixture f;
        f.backend.replyRecorded("GET", kTos, "compliance-document-tos");
        f.backend.reply("PATCH", kTos + QStringLiteral("/enforcement"), 200, recordedDocument("compliance-document-tos"));
        QDialog *d = openDocument(f, QStringLiteral("demo-cdoc-tos"));
        QVERIFY(d);
        // Looked up anew at each use, since a reload may rebuild the dialog's body and a kept
        // pointer could then dangle.
        const auto mode = [d] { return d->findChild<QComboBox *>(QStringLiteral("enforcement")); };
        // The entry is found by the code it carries, not by the caption shown. Setting the index
        // from code is enough to start the change; no mouse press is needed.
        mode()->setCurrentIndex(mode()->findData(QStringLiteral("ENFORCED")));
        QDialog *ask = waitForDialog(QStringLiteral("Enforce this document?"));
        QVERIFY(ask);
        QVERIFY(showsText(ask, QStringLiteral("People who have not accepted it will be required to do so.")));
        clickAsUser(buttonWithText(ask, QStringLiteral("Cancel")));
        QTRY_COMPARE(mode()->currentText(), QStringLiteral("Monitor only"));
        // The box has returned to the mode in force by now, so this also proves that putting it
        // back does not itself send a change.
        QCOMPARE(f.backend.requestsTo("PATCH", kTos + QStringLiteral("/enforcement")).size(), 0);

        mode()->setCurrentIndex(mode()->findData(QStringLiteral("ENFORCED")));
        ask = waitForDialog(QStringLiteral("Enforce this document?"));
        QVERIFY(ask);
        clickAsUser(buttonWithText(ask, QStringLiteral("Enforce")));
        // Waiting for the console's reload comes before reading the first PATCH: by then the
        // request has been recorded, and at(0) has something to return.
        QTRY_COMPARE(f.page->loads, 1);
        QCOMPARE(f.backend.requestsTo("PATCH", kTos + QStringLiteral("/enforcement")).at(0).jsonText(), QStringLiteral(R"({"mode":"ENFORCED"})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Enforcement updated."));
        // One load for opening the dialog and one after the change; the cancelled attempt added
        // none.
        QCOMPARE(f.backend.requestsTo("GET", kTos).size(), 2);

        // The reload served the same recording, so "Monitor only" is again the mode in force.
        // DRAFT therefore counts as a change, and one that needs no question.
        mode()->setCurrentIndex(mode()->findData(QStringLiteral("DRAFT")));
        QTRY_COMPARE(f.page->loads, 2);
        QVERIFY(!dialogTitled(QStringLiteral("Enforce this document?")));
        QCOMPARE(f.backend.requestsTo("PATCH", kTos + QStringLiteral("/enforcement")).at(1).jsonText(), QStringLiteral(R"({"mode":"DRAFT"})"));
    }

    // The legal review box sends what was ticked; a refusal says the backend's message, reloads
    // nothing and shows the record's value again.
    void legalReviewSetting()
    {
        Fixture f;
        const QString path = kTos + QStringLiteral("/legal-review-required");
        f.backend.replyRecorded("GET", kTos, "compliance-document-tos");
        // The replies are used in order: the first PATCH succeeds, the second is refused.
        f.backend.reply("PATCH", path, 200, recordedDocument("compliance-document-tos"))
            .then(409, j(R"({"message":"Only a Platform Super Admin changes this."})"));
        QDialog *d = openDocument(f, QStringLiteral("demo-cdoc-tos"));
        QVERIFY(d);
        // A fresh lookup for each use, as the successful change reloads the document between the
        // two clicks.
        const auto box = [d] { return d->findChild<QCheckBox *>(QStringLiteral("legalReviewRequired")); };
        clickAsUser(box());
        QTRY_COMPARE(f.page->loads, 1);
        QCOMPARE(f.backend.requestsTo("PATCH", path).at(0).jsonText(), QStringLiteral(R"({"required":true})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Setting updated."));
        QCOMPARE(f.backend.requestsTo("GET", kTos).size(), 2);

        // The reloaded recording still says that no review is required, so the box is unticked
        // again and this click asks for true a second time.
        clickAsUser(box());
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Error: Only a Platform Super Admin changes this."));
        // The null test lets the polling go on if the box is missing for a moment while the body
        // is rebuilt.
        QTRY_VERIFY(box() && !box()->isChecked());
        // Both counts stand where the successful change left them, so the old value came back
        // without a request.
        QCOMPARE(f.page->loads, 1);
        QCOMPARE(f.backend.requestsTo("GET", kTos).size(), 2);
    }

    // "Create first draft": the draft made, the dialog and the console loaded again, the version
    // editor opened on it and, once closed, the document loaded once more, showing the draft.
    // A refusal says only the backend's message.
    void createFirstDraft()
    {
        const QString path = QStringLiteral("/api/compliance/documents/doc-1");
        const char *empty = R"({"id":"doc-1","code":"NEW","title":"New policy","status":"ACTIVE","versions":[]})";
        const char *drafted = R"({"id":"doc-1","code":"NEW","title":"New policy","status":"ACTIVE",
            "versions":[{"id":"v-1","versionLabel":"1","status":"DRAFT","changeClassification":"EDITORIAL"}],
            "openVersion":{"id":"v-1","versionLabel":"1","status":"DRAFT"}})";
        {
            // The inner block ends the first Fixture before the second is built, so the two runs
            // share no backend, page or request counts.
            Fixture f;
            // The first load gets the document without versions; loads after the POST get it with
            // its draft.
            f.backend.reply("GET", path, 200, j(empty)).then(200, j(drafted));
            f.backend.reply("POST", path + QStringLiteral("/versions"), 201, j(R"({"id":"v-1","status":"DRAFT"})"));
            QDialog *d = openDocument(f, QStringLiteral("doc-1"));
            QVERIFY(d);
            QVERIFY(showsText(d, QStringLiteral("No versions yet.")));
            QVERIFY(d->findChildren<QLabel *>(QStringLiteral("versionLine")).isEmpty());
            clickAsUser(buttonWithText(d, QStringLiteral("Create first draft")));
            // The three GETs are the opening, the reload once the draft is made, and the one after
            // the editor closes. The third depends on that closing, hence the helper instead of a
            // plain wait.
            QVERIFY(closingTheEditor([&f, path] { return f.backend.requestsTo("GET", path).size() == 3; }));
            QCOMPARE(f.backend.requestsTo("POST", path + QStringLiteral("/versions")).at(0).jsonText(), QStringLiteral("{}"));
            // The console was loaded again for the new draft, but not a second time when the
            // editor closed.
            QCOMPARE(f.page->loads, 1);
            QTRY_COMPARE(shownLines(d, "versionLine"), QStringList{"v1 · Draft · Editorial"});
            QCOMPARE(buttonsIn(d), (QStringList{"Open v1 (Draft)", "Edit"}));
        }

        Fixture g;
        g.backend.reply("GET", path, 200, j(empty));
        // The refusal is shown without the "Error: " that a refused setting change puts in front.
        g.backend.reply("POST", path + QStringLiteral("/versions"), 409, j(R"({"message":"Version 1 is still open: finish or discard it first."})"));
        QDialog *again = openDocument(g, QStringLiteral("doc-1"));
        QVERIFY(again);
        clickAsUser(buttonWithText(again, QStringLiteral("Create first draft")));
        QTRY_COMPARE(lastToast(g.page.get()), QStringLiteral("Version 1 is still open: finish or discard it first."));
        // Something that must not happen cannot be polled for, so a short pause gives a mistaken
        // reload or editor the time to appear before the counts are checked.
        QTest::qWait(100);
        QCOMPARE(g.backend.requestsTo("GET", path).size(), 1);
        QCOMPARE(g.page->loads, 0);
        QVERIFY(!dialogTitled(QStringLiteral("Version")));
    }

    // A first load that fails leaves the backend's message and "Close" alone.
    void firstLoadFails()
    {
        Fixture f;
        f.backend.reply("GET", "/api/compliance/documents/gone", 404, j(R"({"message":"That document is not on record."})"));
        // Started by hand because openDocument would sit out its 5 seconds waiting for a title
        // that a failed load does not bring.
        spawn(f.page.get(), f.more->documentDialog(QStringLiteral("gone")));
        QDialog *d = waitForDialog(QStringLiteral("Document"));
        QVERIFY(d);
        QTRY_COMPARE(textOf(d, "documentError"), QStringLiteral("That document is not on record."));
        // buttonsIn leaves "Close" out, so an empty list means that no other button is shown.
        QVERIFY(buttonsIn(d).isEmpty());
        QVERIFY(!showsText(d, QStringLiteral("Loading…")));
    }

    // From the console: "New document" in the header and "Open" on each row of "Documents" only;
    // "Open" shows that document. Closing the console's page closes the dialog, and its late
    // reply changes nothing.
    void fromTheConsole()
    {
        Fixture f;
        // The number is the same one PlatformScreen is built with below; within it the tabs are
        // told apart by their captions.
        QCOMPARE(f.more->moreHasRowActions(111, QStringLiteral("Documents")), true);
        QCOMPARE(f.more->moreHasRowActions(111, QStringLiteral("Assignment rules")), false);
        QVERIFY(!f.more->moreRowActions(111, QStringLiteral("Assignments"), j(R"({"id":"a"})").as_object()));
        QVERIFY(f.more->moreHeaderButtons(111, QStringLiteral("Assignments")).isEmpty());
        const CellButtons header = f.more->moreHeaderButtons(111, QStringLiteral("Documents"));
        QCOMPARE(header.size(), 1);
        QCOMPARE(header.at(0).text, QStringLiteral("New document"));
        QVERIFY(header.at(0).look == CellButton::Look::Primary);

        // This part runs a real PlatformScreen with its own backend in place of the Fixture's
        // page, so the tab, the table and the button are used as a person would use them.
        FakeBackend backend;
        backend.replyRecorded("GET", kDocuments, "compliance-documents");
        // The delay keeps each load of this document under way for 300 ms, long enough for the
        // page to be destroyed before a late reply arrives.
        backend.replyRecorded("GET", "/api/compliance/documents/demo-cdoc-dpa", "compliance-document-dpa").delay(300);
        // Answers the screen's other GETs with an empty list; the two addresses scripted above
        // keep their own replies, as the six rows checked below show.
        backend.reply("GET", "/api/*", 200, json::object{{"data", json::array()}});
        std::unique_ptr<DesktopApi> api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        // The screen holds a bare pointer to the api, so it is declared after it: locals are
        // destroyed in reverse order, screen first, then api, then backend.
        auto screen = std::make_unique<PlatformScreen>(api.get(), 111, QStringLiteral("PLATFORM_SUPER_ADMIN"));
        screen->resize(1280, 800);
        screen->show();
        QTRY_VERIFY(!screen->isLoading());
        for (auto *c : screen->findChildren<Chip *>())
            if (c->text() == QLatin1String("Documents")) {
                clickAsUser(c);
                // Leaves the loop at once, because the click may rebuild the chips and the list
                // being walked would then hold dead pointers.
                break;
            }
        QTRY_VERIFY(screen->findChild<RecordsTable *>(QStringLiteral("records")));
        RecordsTable *table = screen->findChild<RecordsTable *>(QStringLiteral("records"));
        QTRY_COMPARE(table->recordsModel()->rowCount(), 6);
        // The row buttons sit in the table's last column, after the data columns.
        const int actions = table->model()->columnCount() - 1;
        for (int r = 0; r < 6; ++r)
            QCOMPARE(cellButtonLabels(table, r, actions), QStringList{"Open"});
        QVERIFY(buttonWithText(screen.get(), QStringLiteral("New document")));
        QVERIFY(pressCellButton(table, 0, actions, QStringLiteral("Open")));
        QDialog *d = waitForDialog(QStringLiteral("Document"));
        QVERIFY(d);
        QTRY_COMPARE(textOf(d, "documentTitle"), QStringLiteral("Data processing agreement"));
        QCOMPARE(backend.requestsTo("GET", "/api/compliance/documents/demo-cdoc-dpa").size(), 1);
        QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("enforcement"))->currentText(), QStringLiteral("Enforced"));

        // A reload on its way when the page goes: the dialog goes with it.
        const QPointer<QDialog> dialog = d;
        // A QPointer turns null when its dialog is destroyed, whereas `d` would dangle. The entry
        // at index 1 is sent without a question, which the wait for the PATCH below relies on.
        d->findChild<QComboBox *>(QStringLiteral("enforcement"))->setCurrentIndex(1);
        // Makes sure the dialog's change is really under way before the screen is destroyed.
        QTRY_COMPARE(backend.requestsTo("PATCH", "/api/compliance/documents/demo-cdoc-dpa/enforcement").size(), 1);
        screen.reset();
        QVERIFY(!dialog);
        // Longer than the 300 ms delay, so a late reply comes in while the test is still running,
        // and any use of the destroyed dialog would show here.
        QTest::qWait(500);
    }

    // The new document: "Create document" waits for a code and a title of more than blanks; the
    // code goes out trimmed and upper-cased, the choices as made; the console is loaded again,
    // "Document created" said and the new document opened.
    void newDocument()
    {
        Fixture f;
        f.backend.reply("POST", kDocuments, 201, j(R"({"id":"doc-9","code":"MY_POLICY"})"));
        f.backend.reply("GET", "/api/compliance/documents/doc-9", 200,
                        j(R"({"id":"doc-9","code":"MY_POLICY","title":"Leave policy","status":"ACTIVE","versions":[]})"));
        // The running call is kept so that the end of the test can check that it finished, and not
        // just that its dialogs went away.
        auto done = started(f.more->newComplianceDocument());
        QDialog *d = waitForDialog(QStringLiteral("New document"));
        QVERIFY(d);
        for (const char *caption : {"Document code", "Title", "Class", "Audience"})
            QVERIFY2(showsText(d, QString::fromUtf8(caption)), caption);
        QCOMPARE(lineIn(d, QStringLiteral("field:code"))->placeholderText(), QStringLiteral("EXAMPLE_POLICY"));
        auto *documentClass = d->findChild<QComboBox *>(QStringLiteral("field:documentClass"));
        auto *audience = d->findChild<QComboBox *>(QStringLiteral("field:audience"));
        QCOMPARE(documentClass->count(), 9);
        QCOMPARE(documentClass->currentText(), QStringLiteral("Controlled policy"));
        QCOMPARE(audience->currentText(), QStringLiteral("Staff"));
        QVERIFY(!actionOf(d)->isEnabled());
        // The blanks and lower case are deliberate input: " my_policy " must go out as
        // "MY_POLICY".
        typeAsUser(lineIn(d, QStringLiteral("field:code")), QStringLiteral(" my_policy "));
        // Three blanks are text to the field but no title, so the button has to stay disabled
        // although both fields have been typed in.
        typeAsUser(lineIn(d, QStringLiteral("field:title")), QStringLiteral("   "));
        QVERIFY(!actionOf(d)->isEnabled());
        typeAsUser(lineIn(d, QStringLiteral("field:title")), QStringLiteral("Leave policy "));
        QVERIFY(actionOf(d)->isEnabled());
        documentClass->setCurrentIndex(documentClass->findData(QStringLiteral("SOP")));
        audience->setCurrentIndex(audience->findData(QStringLiteral("PRACTITIONER")));
        clickAsUser(d->findChild<QCheckBox *>(QStringLiteral("field:requiresAcceptance")));
        clickAsUser(d->findChild<QCheckBox *>(QStringLiteral("field:publiclyVisible")));
        // Ticked and unticked again, so the box ends as false after having been touched; the body
        // below must carry that false.
        clickAsUser(d->findChild<QCheckBox *>(QStringLiteral("field:publiclyVisible")));
        shoot(d, "compliance-new-document");
        clickAsUser(actionOf(d));
        QDialog *opened = waitForDialog(QStringLiteral("Document"));
        QVERIFY(opened);
        // Compared as exact text, so the order of the fields counts too. Unticked boxes are sent
        // as false rather than left out, and the single audience goes as a list of one.
        QCOMPARE(f.backend.requestsTo("POST", kDocuments).at(0).jsonText(),
                 QStringLiteral(R"({"code":"MY_POLICY","title":"Leave policy","documentClass":"SOP","audiences":["PRACTITIONER"],)"
                                R"("requiresAcknowledgement":false,"requiresAcceptance":true,"publiclyVisible":false})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Document created"));
        QCOMPARE(f.page->loads, 1);
        QTRY_COMPARE(textOf(opened, "documentTitle"), QStringLiteral("Leave policy"));
        clickAsUser(dialogButton(opened, QStringLiteral("Close")));
        // The call ends after the document it opened has been closed, so the caller stays waiting
        // for as long as that second dialog is up.
        QTRY_VERIFY(done->has_value());
    }

    // "Create document" against every fault of its write: sent once under one key, the refusal
    // in the backend's words, an unclear answer checked against the register, and the form back
    // as typed when nothing was made (pressed again, the same key after an unclear answer).
    void newDocumentFaults_data() { addWriteFaultRows(); }
    void newDocumentFaults()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f;
        // Short limits for both the headers and the whole reply let the rows whose answer does not
        // come end quickly.
        f.api->setHeadTimeouts(kShortLimit, kShortLimit);
        f.api->setReplyTimeouts(kShortLimit, kShortLimit);
        const json::value saved = j(R"({"id":"doc-9","code":"LEAVE"})");
        scriptWriteFault(f.backend, "POST", kDocuments, fault, saved);
        // What the register says when an unclear answer is checked. The row where nothing was
        // saved still lists another document, TOS, so the check must look for the code and not
        // merely for a list with entries.
        f.backend.reply("GET", kDocuments, 200,
                        j(savedOnReload ? R"({"documents":[{"id":"doc-9","code":"LEAVE"}]})" : R"({"documents":[{"id":"d1","code":"TOS"}]})"));
        f.backend.reply("GET", "/api/compliance/documents/doc-9", 200, j(R"({"id":"doc-9","code":"LEAVE","title":"Leave","status":"ACTIVE"})"));
        spawn(f.page.get(), f.more->newComplianceDocument());
        QDialog *d = waitForDialog(QStringLiteral("New document"));
        QVERIFY(d);
        // Typed in lower case while the register holds "LEAVE", so the check has to compare the
        // code as sent, not as typed.
        typeAsUser(lineIn(d, QStringLiteral("field:code")), QStringLiteral("leave"));
        typeAsUser(lineIn(d, QStringLiteral("field:title")), QStringLiteral("Leave"));
        clickAsUser(actionOf(d));
        checkSentOnce(f.backend, "POST", kDocuments, fault);
        // True when the flow is expected to end with a created document without a second press,
        // whether from the reply or from finding it in the register.
        const bool done = doneAtFirst(fault, savedOnReload);
        if (fault == WriteFault::ServerError)
            QTRY_COMPARE(lastToast(f.page.get()), QString::fromLatin1(kServerErrorMessage));
        else if (done)
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.page.get()), QStringLiteral("Document created"), 10000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(f.page.get()), toldAfterWrite(fault, false, QString(), QStringLiteral("the new document")), 10000);
        // Looked for among all toasts, because after a successful check "Document created" comes
        // later and is the last one.
        if (uncertain(fault))
            QVERIFY(toastsOf(f.page.get()).contains(toldAfterWrite(fault, savedOnReload, QString(), QStringLiteral("the new document"))));
        QTRY_COMPARE(f.page->loads, done ? 1 : 0);
        if (done) {
            QDialog *opened = waitForDialog(QStringLiteral("Document"));
            QVERIFY(opened);
            QTRY_COMPARE(textOf(opened, "documentTitle"), QStringLiteral("Leave"));
            // The document exists, so there is no form to return to; the rest is for rows where
            // nothing was made.
            return;
        }
        QTRY_VERIFY(d->isVisible());
        // The upper-cased code belongs to the request alone: the field still holds "leave".
        QCOMPARE(lineIn(d, QStringLiteral("field:code"))->text(), QStringLiteral("leave"));
        checkPressedAgain(f.backend, "POST", kDocuments, actionOf(d), fault, saved);
        // The second press succeeds, and it is the first to load the console again: the failed
        // attempt had left the count at 0.
        QTRY_COMPARE(f.page->loads, 1);
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestComplianceDocument)
#include "tst_compliance_document.moc"
