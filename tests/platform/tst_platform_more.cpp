// The console's further operations: the shared helpers as one table, which rows and tabs get the
// pattern and policy decisions and which header buttons, the two decisions sent, the large dialog
// shell, the medicine dialog (its gate and its body) and the catalogue import (its bytes against a
// golden file, the two uploads alike, the preview's texts, the file that cannot be read, the
// refused preview).
#include "platform_ops_fixture.h"

#include "core/platform/platform_services.h"
#include "screens/platform/medicines.h"
#include "support/fake_pickers.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace platformtest;
using namespace platform_more;

namespace {

// A POST to this path creates a medicine. Editing sends a PATCH to the same path with the encoded
// id appended, so both tests depend on this one constant.
const QString kMedicines = QStringLiteral("/api/network/pharmacy/medicines");
const QString kImport = QStringLiteral("/api/network/pharmacy/medicines/import");

// Flattens the optional button list to its texts. No list and an empty list both come out empty
// here, so the tests that expect no decision check the optional itself instead.
QStringList labels(const std::optional<CellButtons> &buttons)
{
    QStringList out;
    if (buttons)
        for (const CellButton &b : *buttons)
            out << b.text;
    return out;
}

// Writes the bytes into the caller's temporary directory and returns the full path. That directory
// is deleted with its QTemporaryDir, so the caller must keep the object alive until the import has
// read the file.
QString fileIn(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // Opened without the Text flag, so CR LF in the bytes reaches the disk unchanged on each
    // platform; the upload is later compared byte for byte. A short write aborts the run, because
    // QVERIFY cannot return from a function that has a result.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write %s", qPrintable(path));
    return path;
}

// These bytes are part of the upload compared with the golden file, so a change here needs the
// same change there. The brand is left empty between its two commas. The preview's counts do not
// come from this text; the fake backend scripts them.
const QByteArray kCsv = "medicine_code,generic_name,brand_name,strength,formulation,pack_size,classification\r\n"
                        "AMX500,Amoxicillin,,500 mg,Capsule,10,PRESCRIPTION_ONLY\r\n";

// A preview with `errors` error records and the counts given.
json::value preview(int errors, const char *accepted)
{
    // Records are numbered from row 2: with 120 errors they run from row 2 to row 121, and the
    // 50th is row 51.
    json::array list;
    for (int i = 1; i <= errors; ++i)
        list.push_back(json::object{{"row", i + 1}, {"code", "BAD_CLASSIFICATION"}, {"message", "Unknown classification"}});
    // The total is the errors plus one created and one updated row, so 120 errors give 122 rows
    // and 2 errors give 4.
    json::object reply{{"rows", errors + 2}, {"created", 1}, {"updated", 1}, {"rejected", errors}, {"errors", list}};
    // A null pointer leaves the key out of the reply, which is a different case from sending 0.
    // The text is parsed as JSON, so "3" becomes a number; it must be valid JSON, because the
    // result is dereferenced unchecked.
    if (accepted)
        reply["accepted"] = *jsonio::parse(QByteArray(accepted));
    return reply;
}

} // namespace

// The slots build their own Fixture, so recorded requests and the load count start afresh in each
// test. The file picker is different: it is set through a static call and stays until replaced, so
// an import test must set its own before it starts the import.
class TestPlatformMore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The kind column picks the helper under test and the input column holds JSON text. An empty
    // input means no value at all, which is kept apart from the JSON null and from the JSON empty
    // string.
    void helpers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("words of none") << "friendly" << "" << "";
        QTest::newRow("words of null") << "friendly" << "null" << "";
        QTest::newRow("words of empty text") << "friendly" << R"("")" << "";
        QTest::newRow("words of a code") << "friendly" << R"("MONITOR_ONLY")" << "Monitor only";
        QTest::newRow("words of the code in lower case") << "friendly" << R"("monitor_only")" << "Monitor only";
        QTest::newRow("text of a whole number") << "s" << "12" << "12";
        QTest::newRow("text of true") << "s" << "true" << "true";
        QTest::newRow("text of none") << "s" << "" << "";
        // An object under "data" is not taken as the list, so the search goes on to "rows". The
        // later row with a text under "data" shows the same for "items".
        QTest::newRow("rows beside an object under data") << "rows" << R"({"data":{"n":1},"rows":[{"id":"r1"},{"id":"r2"}]})" << "r1,r2";
        QTest::newRow("rows of a number") << "rows" << "12" << "";
        // Elements that are not objects are dropped and the order of the rest is kept: five
        // elements give a and b.
        QTest::newRow("rows of mixed elements") << "rows" << R"([{"id":"a"},3,"x",null,{"id":"b"}])" << "a,b";
        QTest::newRow("rows: a text under data, a list under items") << "rows" << R"({"data":"x","items":[{"id":"i"}]})" << "i";
        QTest::newRow("rows under results only") << "rows" << R"({"results":[{"id":"z"}]})" << "z";
        QTest::newRow("rows under patients is not read") << "rows" << R"({"patients":[{"id":"p"}]})" << "";
    }
    void helpers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // Empty input becomes an empty optional and then a null pointer below, which is how the
        // helpers are given "none". The text "null" parses to a real value, so its pointer is not
        // null.
        const std::optional<json::value> value = input.isEmpty() ? std::nullopt : jsonio::parse(input.toUtf8());
        const json::value *v = value ? &*value : nullptr;
        if (kind == QLatin1String("friendly")) {
            QCOMPARE(friendlyText(v), expected);
        } else if (kind == QLatin1String("s")) {
            QCOMPARE(s(v), expected);
        } else {
            QStringList ids;
            // The optional is dereferenced without a check here, so a "rows" line in the table
            // needs non-empty, valid JSON as its input.
            for (const json::object &r : rowsOf(*value))
                ids << J(r)["id"].str();
            QCOMPARE(ids.join(QLatin1Char(',')), expected);
        }
    }

    // Which rows get a pattern or policy decision, for which role; which tabs get a column and
    // which header buttons come from here.
    void netDocDecisionsAndHooks()
    {
        // The first fixture uses the default role, the second the support role; the same policy
        // row is offered to both further down.
        Fixture admin;
        Fixture support(QStringLiteral("PLATFORM_SUPPORT_ADMIN"));
        // The lambda's deduced return type makes it hand back the object by value, so the row does
        // not refer into the parsed temporary.
        const auto row = [](const char *text) { return j(text).as_object(); };
        const QString reviews = QStringLiteral("Pattern reviews");
        const QString policy = QStringLiteral("Policy");
        QCOMPARE(labels(admin.more->netDocMoreActions(reviews, row(R"({"id":"p1","status":"OPEN"})"))), QStringList{"Mark reviewed"});
        // The status is matched exactly: lower case, another status and a missing one all give no
        // button.
        QVERIFY(!admin.more->netDocMoreActions(reviews, row(R"({"id":"p1","status":"open"})")));
        QVERIFY(!admin.more->netDocMoreActions(reviews, row(R"({"id":"p1","status":"REVIEWED"})")));
        QVERIFY(!admin.more->netDocMoreActions(reviews, row(R"({"id":"p1"})")));
        const QStringList approval{"Record governance approval"};
        QCOMPARE(labels(admin.more->netDocMoreActions(policy, row(R"({"serviceType":"LAB","governanceApproved":false})"))), approval);
        // Only the boolean true counts as approved. The text "true" and a missing field still
        // offer the approval.
        QCOMPARE(labels(admin.more->netDocMoreActions(policy, row(R"({"serviceType":"LAB","governanceApproved":"true"})"))), approval);
        QCOMPARE(labels(admin.more->netDocMoreActions(policy, row(R"({"serviceType":"LAB"})"))), approval);
        QVERIFY(!admin.more->netDocMoreActions(policy, row(R"({"serviceType":"LAB","governanceApproved":true})")));
        QVERIFY(!support.more->netDocMoreActions(policy, row(R"({"serviceType":"LAB","governanceApproved":false})")));
        // Another tab, or another section, gets nothing from here.
        QVERIFY(!admin.more->netDocMoreActions(QStringLiteral("Cases"), row(R"({"id":"c","status":"OPEN"})")));
        // The tab and the row would earn a button in section 112, so this shows that the section
        // is checked as well as the tab's title.
        QVERIFY(!admin.more->moreRowActions(110, reviews, row(R"({"id":"p1","status":"OPEN"})")));

        // This question is answered for the tab alone, without a row, so a tab has its column even
        // when none of its rows has a button.
        QVERIFY(admin.more->moreHasRowActions(112, reviews));
        QVERIFY(admin.more->moreHasRowActions(112, policy));
        QVERIFY(!admin.more->moreHasRowActions(112, QStringLiteral("Cases")));
        QVERIFY(!admin.more->moreHasRowActions(110, policy));

        // Marks the primary look in the text, so that one list comparison covers the wording, the
        // order and which button is emphasised.
        const auto header = [&admin](int section, const char *tab) {
            QStringList out;
            for (const CellButton &b : admin.more->moreHeaderButtons(section, QString::fromLatin1(tab)))
                out << b.text + (b.look == CellButton::Look::Primary ? QStringLiteral(" (primary)") : QString());
            return out;
        };
        QCOMPARE(header(110, "Medicines"), (QStringList{"New medicine (primary)", "Import catalogue"}));
        QVERIFY(header(110, "Partners").isEmpty());
        QVERIFY(header(111, "Dashboard").isEmpty());
        QVERIFY(header(112, "Policy").isEmpty());
    }

    // "Mark reviewed" sends at once with its fixed note; the approval's reference must hold more
    // than blanks and goes out trimmed, into the policy's path.
    void netDocDecisionsSent()
    {
        // The fake replies must be registered before the press, since the pattern review is sent
        // at once with no dialog in between.
        Fixture f;
        f.backend.reply("POST", "/api/network-documentation/pattern-reviews/pr-7/review", 200, j(R"({"ok":true})"));
        press(f.more->netDocMoreActions(QStringLiteral("Pattern reviews"), j(R"({"id":"pr-7","status":"OPEN"})").as_object()),
              QStringLiteral("Mark reviewed"));
        // The reply arrives through the event loop, hence the waiting compare. The reload is
        // awaited first, so the request is surely recorded when at(0) reads it.
        QTRY_COMPARE(f.page->loads, 1);
        QCOMPARE(f.backend.requestsTo("POST", "/api/network-documentation/pattern-reviews/pr-7/review").at(0).jsonText(),
                 QStringLiteral(R"({"note":"Reviewed by management"})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Pattern review recorded"));

        // The policy row carries no id: the path is built from its serviceType.
        f.backend.reply("POST", "/api/network-documentation/config/LAB_RESULT/approve", 200, j(R"({"ok":true})"));
        press(f.more->netDocMoreActions(QStringLiteral("Policy"), j(R"({"serviceType":"LAB_RESULT","governanceApproved":false})").as_object()),
              QStringLiteral("Record governance approval"));
        QDialog *d = waitForDialog(QStringLiteral("Clinical governance approval reference"));
        QVERIFY(d);
        QVERIFY(showsText(d, QStringLiteral("Reference")));
        QVERIFY(!actionOf(d)->isEnabled());
        // Blanks alone must not open the gate, so the button is checked again after three of them.
        typeAsUser(lineIn(d, QStringLiteral("field:reference")), QStringLiteral("   "));
        QVERIFY(!actionOf(d)->isEnabled());
        // The typed text ends in a blank that the request below no longer has, which shows the
        // trimming.
        typeAsUser(lineIn(d, QStringLiteral("field:reference")), QStringLiteral("CGC-2026-04 "));
        QVERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        // The count runs on within one fixture: one load from the pattern review, the second from
        // this approval.
        QTRY_COMPARE(f.page->loads, 2);
        QCOMPARE(f.backend.requestsTo("POST", "/api/network-documentation/config/LAB_RESULT/approve").at(0).jsonText(),
                 QStringLiteral(R"({"reference":"CGC-2026-04"})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Approval recorded"));
    }

    // A refused decision: its message as the toast, no reload.
    void refusedDecisionKeepsTheTab()
    {
        Fixture f;
        f.backend.reply("POST", "/api/network-documentation/pattern-reviews/pr-7/review", 409, j(R"({"message":"Already reviewed"})"));
        press(f.more->netDocMoreActions(QStringLiteral("Pattern reviews"), j(R"({"id":"pr-7","status":"OPEN"})").as_object()),
              QStringLiteral("Mark reviewed"));
        // Waiting for the toast first matters: it shows that the refusal has been handled, so the
        // check for zero loads below does not pass merely because it ran too early.
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Error: Already reviewed"));
        QCOMPARE(f.page->loads, 0);
    }

    // The shell offers "Close" alone; its box keeps 560 high and a taller body scrolls in it;
    // the body is built again at each refresh.
    void workbenchShell()
    {
        // The builder captures these locals by reference and may run at any refresh, so they have
        // to outlive the dialog. It is closed, and its end awaited, before the test returns.
        Fixture f;
        int built = 0;
        std::function<void()> refresh;
        auto done = started(f.more->workbench(QStringLiteral("Compare wordings"), [&built, &refresh](std::function<void()> set) -> QWidget * {
            ++built;
            // Each build stores the callback it was given, so the refresh called later is the one
            // from the latest build.
            refresh = set;
            auto *tall = new QLabel(QStringLiteral("clause"));
            // Far taller than the 560 of the box, so the scroll bar must get a range. A body
            // shorter than the box would prove nothing.
            tall->setMinimumHeight(1500);
            return tall;
        }, 860));
        QDialog *d = waitForDialog(QStringLiteral("Compare wordings"));
        QVERIFY(d);
        QStringList buttons;
        // Hidden buttons are skipped, so the check is about what the user can see and not about
        // which widgets exist.
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->isVisible())
                buttons << b->text();
        QCOMPARE(buttons, QStringList{"Close"});
        auto *box = d->findChild<QScrollArea *>(QStringLiteral("workbenchBox"));
        QVERIFY(box);
        QCOMPARE(box->height(), 560);
        QCOMPARE(box->width(), 860);
        QTRY_VERIFY(box->verticalScrollBar()->maximum() > 0);
        // Compared with the count so far and not with a fixed number, so the test does not depend
        // on how many builds the opening took.
        const int before = built;
        refresh();
        QTRY_VERIFY(built > before);
        clickAsUser(buttonWithText(d, QStringLiteral("Close")));
        QTRY_VERIFY(done->has_value());
    }

    // A new medicine: "Save" waits for a code, a generic name and a chosen classification;
    // "Choose…" again takes it back. The body leaves out a blank brand and sends the others
    // trimmed, empty ones too.
    void newMedicine()
    {
        Fixture f;
        f.backend.reply("POST", kMedicines, 201, j(R"({"id":"med-1"})"));
        auto done = started(f.more->medicineDialog());
        QDialog *d = waitForDialog(QStringLiteral("New medicine"));
        QVERIFY(d);
        for (const char *caption : {"Code", "Generic name", "Brand (optional)", "Strength", "Formulation", "Pack size",
                                    "Classification (required, never guessed)"})
            QVERIFY2(showsText(d, QString::fromUtf8(caption)), caption);
        // The indexes used below follow this order: 0 is the "Choose…" entry, which counts as no
        // choice, and 3 is "Prescription only", sent as PRESCRIPTION_ONLY.
        auto *choice = d->findChild<QComboBox *>(QStringLiteral("field:classification"));
        QStringList offered;
        for (int i = 0; i < choice->count(); ++i)
            offered << choice->itemText(i);
        QCOMPARE(offered, (QStringList{"Choose…", "Otc", "Pharmacy only", "Prescription only", "Controlled"}));
        typeAsUser(lineIn(d, QStringLiteral("field:medicineCode")), QStringLiteral(" AMX500 "));
        typeAsUser(lineIn(d, QStringLiteral("field:genericName")), QStringLiteral("Amoxicillin"));
        typeAsUser(lineIn(d, QStringLiteral("field:brandName")), QStringLiteral("   "));
        typeAsUser(lineIn(d, QStringLiteral("field:packSize")), QStringLiteral("10"));
        // Code and generic name are already filled in, so it is the missing classification alone
        // that holds the button back.
        QVERIFY(!actionOf(d)->isEnabled());
        choice->setCurrentIndex(3);
        QTRY_VERIFY(actionOf(d)->isEnabled());
        // Going back to the first entry must close the gate again; a check that only noted that a
        // choice was once made would fail here.
        choice->setCurrentIndex(0);
        QTRY_VERIFY(!actionOf(d)->isEnabled());
        choice->setCurrentIndex(3);
        // Focus stays in the field typed in over the redraws.
        typeAsUser(lineIn(d, QStringLiteral("field:genericName")), QStringLiteral(" "));
        QVERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        QTRY_VERIFY(done->has_value());
        // The body is compared as text, so the order of the keys counts too. The blank brand is
        // absent, while the untouched strength and formulation go out as empty texts, and the code
        // has lost its outer blanks.
        QCOMPARE(f.backend.requestsTo("POST", kMedicines).at(0).jsonText(),
                 QStringLiteral(R"({"medicineCode":"AMX500","genericName":"Amoxicillin","strength":"","formulation":"","packSize":"10",)"
                                R"("classification":"PRESCRIPTION_ONLY"})"));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Medicine saved."));
        QCOMPARE(f.page->loads, 1);
    }

    // Editing: the record's values in the fields (a pack size of the number 10 as "10"), sent back
    // as texts to the medicine's own path.
    void editMedicine()
    {
        // The id holds a blank on purpose: "med 9" must appear in the path as med%209, where %20
        // is the blank and 9 the rest of the id.
        Fixture f;
        f.backend.reply("PATCH", kMedicines + QStringLiteral("/med%209"), 200, j(R"({"id":"med 9"})"));
        auto done = started(f.more->medicineDialog(j(R"({"id":"med 9","medicineCode":"PCM","genericName":"Paracetamol","brandName":"Panadol",
            "strength":"500 mg","formulation":"Tablet","packSize":10,"classification":"OTC","active":true})").as_object()));
        QDialog *d = waitForDialog(QStringLiteral("Edit medicine"));
        QVERIFY(d);
        QCOMPARE(lineIn(d, QStringLiteral("field:packSize"))->text(), QStringLiteral("10"));
        QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("field:classification"))->currentText(), QStringLiteral("Otc"));
        // The record already meets the gate, so saving is possible without any change.
        QVERIFY(actionOf(d)->isEnabled());
        clickAsUser(actionOf(d));
        QTRY_VERIFY(done->has_value());
        // The number 10 goes back as the text "10". The record's id and active fields are not part
        // of the body.
        QCOMPARE(f.backend.requestsTo("PATCH", QStringLiteral("/api/network/pharmacy/medicines/med%209")).at(0).jsonText(),
                 QStringLiteral(R"({"medicineCode":"PCM","genericName":"Paracetamol","brandName":"Panadol","strength":"500 mg",)"
                                R"("formulation":"Tablet","packSize":"10","classification":"OTC"})"));
    }

    // The import: the preview upload's bytes are the golden file's (the name without its quotes,
    // CR and LF), the saving upload sends the same bytes with commit=true, the preview says the
    // counts and the first 50 errors.
    void importUploadsTheSameBytesTwice()
    {
        // The file is really created under this name, so the file system has to allow quotes and
        // line breaks in names. The dialog's title shows the name as it is; the upload's file name
        // drops those characters.
        QTemporaryDir dir;
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(fileIn(dir, QStringLiteral("prices \"2026\"\r\n \u00FC.csv"), kCsv)));
        Fixture f;
        // The replies are used in order: the first POST gets the preview and the second the result
        // of saving.
        f.backend.reply("POST", kImport, 200, preview(120, "3")).then(200, j(R"({"saved":3})"));
        auto done = started(f.more->importMedicines());
        QDialog *d = waitForDialog(QStringLiteral("Import preview: prices \"2026\"\r\n \u00FC.csv"));
        QVERIFY(d);
        // Kept as a copy, so it can still be compared after the second upload has been recorded.
        const FakeBackend::Request first = f.backend.requestsTo("POST", kImport).at(0);
        QFile golden(QStringLiteral(VELTORA_SOURCE_DIR "/tests/platform/golden/medicines-import.multipart"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // A byte comparison works because the boundary is the same on each run; the header checked
        // next must name the boundary that the golden body uses.
        QCOMPARE(first.body, golden.readAll());
        QCOMPARE(first.header(QStringLiteral("content-type")), QStringLiteral("multipart/form-data; boundary=----veltoramk4c1e"));
        // The flag travels in the query and not in the body, which is why both uploads can have
        // identical bytes.
        QCOMPARE(first.queryValue(QStringLiteral("commit")), std::optional<QString>(QStringLiteral("false")));

        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("previewSummary"))->text(),
                 QStringLiteral("122 rows: 1 new, 1 updated, 120 with errors. Nothing is saved yet."));
        QVERIFY(showsText(d, QStringLiteral("Columns: medicine_code, generic_name, brand_name, strength, formulation, pack_size, "
                                            "classification. A missing or unknown classification rejects the row.")));
        const auto errors = d->findChildren<QLabel *>(QStringLiteral("previewError"));
        // The reply holds 120 errors but 50 labels are built, while the summary above still gives
        // the full count.
        QCOMPARE(errors.size(), 50);
        QCOMPARE(errors.first()->text(), QStringLiteral("Row 2 · BAD_CLASSIFICATION: Unknown classification"));
        QCOMPARE(errors.last()->text(), QStringLiteral("Row 51 · BAD_CLASSIFICATION: Unknown classification"));
        // The number comes from "accepted", which is 3 here, and not from adding the one new and
        // one updated row, which would give 2.
        QCOMPARE(actionOf(d)->text(), QStringLiteral("Save 3 valid row(s)"));
        shoot(d, "platform-medicines-import-preview");
        clickAsUser(actionOf(d));
        QTRY_VERIFY(done->has_value());
        QTRY_COMPARE(f.page->loads, 1);
        const FakeBackend::Request second = f.backend.requestsTo("POST", kImport).at(1);
        QCOMPARE(second.body, first.body);
        QCOMPARE(second.queryValue(QStringLiteral("commit")), std::optional<QString>(QStringLiteral("true")));
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Catalogue import saved."));
    }

    // Nothing valid: "Save 0 valid row(s)", disabled, also when `accepted` is missing; "Cancel"
    // sends nothing more.
    void importWithNothingValid_data()
    {
        // An empty text stands for a reply without the key, because a plain text column cannot
        // hold a null pointer.
        QTest::addColumn<QString>("accepted");
        QTest::newRow("accepted missing") << QString();
        QTest::newRow("accepted 0") << QStringLiteral("0");
    }
    void importWithNothingValid()
    {
        QFETCH(QString, accepted);
        QTemporaryDir dir;
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(fileIn(dir, QStringLiteral("bad.csv"), kCsv)));
        Fixture f;
        const QByteArray acceptedText = accepted.toUtf8();
        // The reply still reports one created and one updated row, so the zero on the button can
        // come only from "accepted", missing or 0.
        f.backend.reply("POST", kImport, 200, preview(2, accepted.isEmpty() ? nullptr : acceptedText.constData()));
        auto done = started(f.more->importMedicines());
        QDialog *d = waitForDialog(QStringLiteral("Import preview: bad.csv"));
        QVERIFY(d);
        QCOMPARE(actionOf(d)->text(), QStringLiteral("Save 0 valid row(s)"));
        QVERIFY(!actionOf(d)->isEnabled());
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
        QTRY_VERIFY(done->has_value());
        // The one request is the preview itself; cancelling adds no upload with commit=true.
        QCOMPARE(f.backend.requestsTo("POST", kImport).size(), 1);
        QCOMPARE(f.page->loads, 0);
    }

    // A file that cannot be read sends nothing; a refused preview says the backend's message and
    // shows no preview; a cancelled choice does nothing.
    void importStopsEarly()
    {
        Fixture f;
        QTemporaryDir dir;
        // The path lies in a directory that exists, but the file was never written, so opening it
        // fails.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(dir.filePath(QStringLiteral("gone.csv"))));
        auto unreadable = started(f.more->importMedicines());
        QTRY_VERIFY(unreadable->has_value());
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Could not read that file."));
        QCOMPARE(f.backend.requestsTo("POST", kImport).size(), 0);

        PlatformServices::setFilePicker(std::make_unique<FakePicker>(fileIn(dir, QStringLiteral("book.xlsx"), QByteArray("PK\x03\x04", 4))));
        // The refusal is scripted here, not decided by the client: the file is uploaded whatever
        // its name or content, and the backend's message is shown without the "Error: " that a
        // refused decision gets.
        f.backend.reply("POST", kImport, 400, j(R"({"message":"Spreadsheets are not read here: save the sheet as CSV."})"));
        auto refused = started(f.more->importMedicines());
        QTRY_VERIFY(refused->has_value());
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Spreadsheets are not read here: save the sheet as CSV."));
        QVERIFY(!dialogTitled(QStringLiteral("Import preview: book.xlsx")));

        // An empty path is how the picker reports a cancelled choice.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(QString()));
        auto cancelled = started(f.more->importMedicines());
        QTRY_VERIFY(cancelled->has_value());
        // Still the single upload of the refused file: neither the unreadable file nor the
        // cancelled choice added one.
        QCOMPARE(f.backend.requestsTo("POST", kImport).size(), 1);
        // The picker is held statically, so the fake is taken out here and does not outlast the
        // test.
        PlatformServices::setFilePicker(nullptr);
    }
};

// Supplies main() with the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestPlatformMore)
#include "tst_platform_more.moc"
