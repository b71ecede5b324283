// The compliance version editor: its rules as tables (what a loaded version fills in, the
// paragraphs of a body, the save body, the buttons by status, the two refusals and their forms),
// then the editor on the recorded versions: a draft edited, moved, saved and submitted; the
// versions outside a draft read-only with their own steps; the override and waiver forms a refusal
// opens; retiring and discarding; failed loads; the faults a save and a step meet; and a closed
// editor that a late answer no longer reaches.
#include "platform_ops_fixture.h"

#include "screens/platform/compliance_version_rules.h"
#include "kit/kit_style.h"
#include "support/recorded.h"

#include <QComboBox>
#include <QLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace platformtest;
using namespace compliance_version;

namespace {

// The id that opens the editor. The path below ends in the same id, and the two must stay equal or
// the editor's reads would not meet the scripted replies.
const QString kDraftId = QStringLiteral("demo-cdoc-tos-v3");
// The version's own address: it is read with GET, saved with PUT and discarded with DELETE. The
// governance, the reviews and the steps have addresses that begin with it, such as this one
// followed by "/submit".
const QString kDraft = QStringLiteral("/api/compliance/versions/demo-cdoc-tos-v3");
const QString kInReview = QStringLiteral("/api/compliance/versions/demo-cdoc-hygiene-v1");
const QString kApproved = QStringLiteral("/api/compliance/versions/demo-cdoc-privacy-v1");
const QString kPublished = QStringLiteral("/api/compliance/versions/demo-cdoc-dpa-v3");

// The backend's two refusals, word for word as it sends them.
const char *kDifferentPerson = "You prepared this version, so a different authorised person must approve it (a Platform Super Admin may "
                               "approve with an audited override reason of 20 or more characters).";
// The editor opens its waiver form on the strength of this message, so the wording is part of what
// is tested; a shortened text could stop the form from appearing.
const char *kWaiverOnly = "Legal counsel review is required before publication and no completed review stands for this wording; only a "
                          "separately authorised waiver is permitted (a Platform Super Admin, with a reason and an authorisation reference).";

// Returned by value, so a test can change the status, the label or the sections without touching
// what another test gets.
json::object recordedVersion(const char *name) { return FakeBackend::recorded(QString::fromLatin1(name)).as_object(); }

// Takes its own copy and changes the status alone, so a reload can show the version one step
// further while its title, wording and hash stay as recorded.
json::object withStatus(json::object version, const char *status)
{
    version["status"] = status;
    return version;
}

// Scripts the three reads of a version: the record, its governance and its reviews (`recorded`
// names their replies; the version has none of its own recorded when `governance` is empty).
void scriptVersion(FakeBackend &backend, const QString &path, const QString &recorded, bool withGovernance = true)
{
    backend.replyRecorded(QStringLiteral("GET"), path, recorded);
    // The companion replies are found by adding "-governance" and "-reviews" to the recorded name,
    // so a version scripted this way needs all three recordings.
    if (withGovernance) {
        backend.replyRecorded(QStringLiteral("GET"), path + QStringLiteral("/governance"), recorded + QStringLiteral("-governance"));
        backend.replyRecorded(QStringLiteral("GET"), path + QStringLiteral("/reviews"), recorded + QStringLiteral("-reviews"));
    } else {
        // The other case refuses the governance read outright and gives an empty list of reviews,
        // which also shows that the editor opens without its governance.
        backend.reply(QStringLiteral("GET"), path + QStringLiteral("/governance"), 403, j(R"({"message":"Not allowed"})"));
        backend.reply(QStringLiteral("GET"), path + QStringLiteral("/reviews"), 200, j(R"({"data":[]})"));
    }
}

// Counts reads of the version's own address. The governance and the reviews have addresses of
// their own and do not add to it, so one load of the editor counts as 1.
int reads(FakeBackend &backend, const QString &path) { return int(backend.requestsTo(QStringLiteral("GET"), path).size()); }

// The editor opened on a version whose reads are scripted, once loaded.
struct Editor
{
    // A failed check in here returns from the constructor but does not stop the calling test,
    // which is why the tests check the dialog themselves before they go on.
    explicit Editor(const QString &id, Fixture &f)
    {
        done = started(f.more->versionDialog(id));
        dialog = waitForDialog(QStringLiteral("Version"));
        // Loading is over when the label is hidden or when it says something else. The second half
        // is needed for a first load that fails, where the label stays and shows the error;
        // waiting for it to hide would run into the time limit.
        if (dialog)
            QTRY_VERIFY(!dialog->findChild<QLabel *>(QStringLiteral("versionLoading"))->isVisible()
                        || dialog->findChild<QLabel *>(QStringLiteral("versionLoading"))->text() != QStringLiteral("Loading…"));
    }
    // A label that is missing or hidden gives an empty string, so comparing with a text checks at
    // once that the label exists, is shown and says just that.
    QString text(const char *name) const
    {
        auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
        return label && label->isVisibleTo(dialog) ? label->text() : QString();
    }
    // False both for a hidden widget and for one that does not exist. A test that expects
    // something to be absent therefore cannot tell the two apart.
    bool shown(const char *name) const
    {
        auto *w = dialog->findChild<QWidget *>(QString::fromLatin1(name));
        return w && w->isVisibleTo(dialog);
    }
    // Takes the whole object name, prefix included, as in "field:versionLabel".
    TextField *field(const char *name) const { return dialog->findChild<TextField *>(QString::fromLatin1(name)); }
    // The section boxes in the order shown.
    QList<QWidget *> sections() const
    {
        QList<QWidget *> out;
        // Any one box is enough to reach the layout that holds them all. With no box left there is
        // no layout to ask, and the empty list is the right answer.
        auto *first = dialog->findChild<QWidget *>(QStringLiteral("section"));
        if (!first)
            return out;
        QLayout *layout = first->parentWidget()->layout();
        // Goes by place in the layout because that is the order on screen; the order in which the
        // widgets were created need not follow a move. Items that are no widgets and boxes that
        // are hidden are passed over.
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget *w = layout->itemAt(i)->widget(); w && w->isVisibleTo(dialog))
                out << w;
        return out;
    }
    // Searches inside one box because the names "heading" and "body" occur again in each section;
    // a search from the dialog could return another section's field.
    static TextField *part(QWidget *section, const char *name) { return section->findChild<TextField *>(QString::fromLatin1(name)); }
    static QToolButton *icon(QWidget *section, const char *name) { return section->findChild<QToolButton *>(QString::fromLatin1(name)); }
    // The step buttons shown, in order, "(off)" after a disabled one.
    QStringList steps() const
    {
        QStringList out;
        // Read from the row's layout for the same reason as the sections: the comparison is about
        // the order the user sees. Hidden buttons are left out, so one list checks which steps
        // there are, their order and whether they can be pressed.
        QLayout *row = dialog->findChild<QWidget *>(QStringLiteral("stepButtons"))->layout();
        for (int i = 0; i < row->count(); ++i)
            if (auto *b = qobject_cast<QPushButton *>(row->itemAt(i)->widget()); b && b->isVisibleTo(dialog))
                out << b->text() + (b->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return out;
    }
    QPushButton *button(const QString &label) const { return buttonWithText(dialog, label); }

    // Filled when the editor's task has completed. Tests look at it to tell a closed editor from
    // one that is still running.
    std::shared_ptr<std::optional<bool>> done;
    // Stays null when no dialog appears in time. The struct does not own the dialog and must not
    // delete it.
    QDialog *dialog = nullptr;
};

QString textOf(TextField *f) { return f ? f->text() : QStringLiteral("<none>"); }

// With VELTORA_SCREENSHOT_DIR set: the console page at 1280×800 with the editor over it, as
// `name`.png.
void shootOverPage(QWidget *page, QDialog *dialog, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    // Leaves time for layout and painting to settle before the page and the dialog are grabbed.
    QTest::qWait(300);
    QPixmap picture = page->grab();
    QPainter paint(&picture);
    // A dark wash, 90 of 255 opaque, over the page, so that the editor drawn next stands out from
    // it.
    paint.fillRect(picture.rect(), QColor(15, 23, 42, 90));
    // The dialog is a window of its own, so its place on the page is the difference of the two
    // corners on the screen: a dialog at 300, 150 over a page at 100, 50 is drawn at 200, 100.
    paint.drawPixmap(dialog->mapToGlobal(QPoint(0, 0)) - page->mapToGlobal(QPoint(0, 0)), dialog->grab());
    // The painter has to let go of the picture before the picture is saved.
    paint.end();
    picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// The first tests call the rules directly and need no backend; those after them open the editor on
// scripted replies. Each editor test has its own Fixture, so the counts of requests and console
// reloads start from zero.
class TestComplianceVersion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- Rules ---------------------------------------------------------------------------------

    void paragraphs_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expected");
        // Three line breaks in a row part the text just once, the single break after "Second,"
        // stays inside its paragraph, the piece of blanks disappears and the space after "Fourth."
        // is trimmed. Four pieces become three paragraphs.
        QTest::newRow("four pieces: three breaks, an inner break, blanks only")
            << "First.\n\n\nSecond,\nwith a break.\n\n   \t \n\nFourth. " << QStringList{"First.", "Second,\nwith a break.", "Fourth."};
        QTest::newRow("blank lines only") << "\n\n  \n\n\n" << QStringList{};
        QTest::newRow("one break stays inside") << "a\nb" << QStringList{"a\nb"};
        // Parting takes line breaks that follow one another directly. Here a space stands between
        // them, so the text stays one paragraph with its blank line inside.
        QTest::newRow("blanks between breaks do not part") << "a\n \nb" << QStringList{"a\n \nb"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void paragraphs()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, expected);
        QCOMPARE(paragraphsOf(body), expected);
    }

    // What a loaded version puts into the fields.
    void loadedForm_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("classification");
        // Three digits in the order reacceptance, reacknowledgement, reconsent, so "010" means
        // that reacknowledgement alone is set.
        QTest::addColumn<QString>("flags");
        // Each section is written as its heading, a bar and its body, and the sections are joined
        // by semicolons.
        QTest::addColumn<QString>("sections");
        QTest::newRow("a date and time shows the date")
            << R"({"effectiveDate":"2026-04-01T08:00:00.000Z","changeClassification":"SAFETY_CRITICAL","reacknowledgementRequired":true})"
            << "2026-04-01" << "SAFETY_CRITICAL" << "010" << "";
        // "2026-4-1" has 8 characters where a full date has 10, so the field is left empty and not
        // filled with part of a date.
        QTest::newRow("a short date shows nothing") << R"({"effectiveDate":"2026-4-1"})" << "" << "EDITORIAL" << "000" << "";
        // The string "true" and the number 1 are not the JSON value true, so both flags stay off;
        // an empty classification is read as if there were none.
        QTest::newRow("empty classification reads editorial, only true counts")
            << R"({"changeClassification":"","reacceptanceRequired":"true","reconsentRequired":1})" << "" << "EDITORIAL" << "000" << "";
        // The first section has no heading, so nothing stands before its bar, and its two
        // paragraphs are joined by a blank line. The second has a text where a list belongs and
        // gets an empty body. The number and the string are no sections and are dropped.
        QTest::newRow("sections: missing heading, paragraphs not a list, non-records dropped")
            << R"({"sections":[{"paragraphs":["a","b"]},{"heading":"H","paragraphs":"x"},3,"s"]})" << "" << "EDITORIAL" << "000"
            << "|a\n\nb;H|";
    }
    void loadedForm()
    {
        QFETCH(QString, version);
        QFETCH(QString, date);
        QFETCH(QString, classification);
        QFETCH(QString, flags);
        QFETCH(QString, sections);
        const VersionForm form = formOf(j(version.toUtf8().constData()).as_object());
        QCOMPARE(form.effectiveDate, date);
        QCOMPARE(form.classification, classification);
        const auto bit = [](bool b) { return b ? QLatin1Char('1') : QLatin1Char('0'); };
        // Starts from an empty string so that the additions put characters together; the order
        // must match the flags column of the table.
        QCOMPARE(QString() + bit(form.reconfirm.reacceptance) + bit(form.reconfirm.reacknowledgement) + bit(form.reconfirm.reconsent), flags);
        QStringList shown;
        for (const SectionText &s : form.sections)
            shown << s.heading + QLatin1Char('|') + s.body;
        QCOMPARE(shown.join(QLatin1Char(';')), sections);
    }

    // The save body: keys in order, label and date trimmed (an empty date as null), headings as
    // typed; the classification table's re-confirmations; a version read back holding it.
    void saveBodyAndClassifications()
    {
        VersionForm form;
        form.label = QStringLiteral(" 4 ");
        // Blanks alone count as no date, which the body must state as null and not as an empty
        // string.
        form.effectiveDate = QStringLiteral("   ");
        form.classification = QStringLiteral("MATERIAL_CONSENT");
        form.reconfirm = reconfirmFor(form.classification);
        // The heading keeps its blanks because headings are sent as typed, while the body is cut
        // into paragraphs: "One." and "Two", the three line breaks between them leaving nothing
        // behind.
        form.sections = {{QStringLiteral("  Scope  "), QStringLiteral("One.\n\n\nTwo")}};
        const json::object body = saveBody(form);
        // Compared as serialized text and not as an object, so that the order of the keys is
        // checked as well.
        QCOMPARE(QString::fromUtf8(jsonio::serialize(body)),
                 QStringLiteral(R"({"sections":[{"heading":"  Scope  ","paragraphs":["One.","Two"]}],"versionLabel":"4","effectiveDate":null,)"
                                R"("changeClassification":"MATERIAL_CONSENT","reacceptanceRequired":false,"reacknowledgementRequired":false,)"
                                R"("reconsentRequired":true})"));
        form.effectiveDate = QStringLiteral(" 2026-05-01 ");
        QCOMPARE(QString::fromUtf8(jsonio::serialize(saveBody(form).at("effectiveDate"))), QStringLiteral(R"("2026-05-01")"));

        // The order matters, not just the set: it is the order of the choices, and the next check
        // relies on it by taking the second one.
        QCOMPARE(classificationCodes(), (QStringList{"EDITORIAL", "MATERIAL_CONTRACTUAL", "MATERIAL_PRIVACY", "MATERIAL_CONSENT",
                                                     "SAFETY_CRITICAL", "OPERATIONAL"}));
        QCOMPARE(classificationOptions().at(1).second, QStringLiteral("Material contractual"));
        QCOMPARE(reconfirmFor(QStringLiteral("MATERIAL_CONTRACTUAL")), (Reconfirm{true, false, false}));
        QCOMPARE(reconfirmFor(QStringLiteral("SAFETY_CRITICAL")), (Reconfirm{false, true, false}));
        // A privacy change is material by name, yet it asks for no re-confirmation from the table.
        QCOMPARE(reconfirmFor(QStringLiteral("MATERIAL_PRIVACY")), Reconfirm{});

        // Read back: the stored version as it holds the save, then with a paragraph lost.
        json::object stored = body;
        // The body was made while the date was still blank, so null is what the stored version
        // must hold; the later change to the form does not reach it.
        stored["effectiveDate"] = nullptr;
        stored["status"] = "DRAFT";
        // The stored version also has a status, which the save never sent. Extra keys must not
        // count against it, because a version read back carries more than was saved.
        QVERIFY(holdsSaved(stored, body));
        // The second paragraph, "Two", is missing here, so the save cannot be taken as done. A
        // comparison of the headings alone would miss it.
        stored["sections"] = j(R"([{"heading":"  Scope  ","paragraphs":["One."]}])");
        QVERIFY(!holdsSaved(stored, body));
    }

    void stepButtons_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("draft") << "DRAFT" << "save submit discard";
        QTest::newRow("in review") << "IN_REVIEW" << "return approve";
        QTest::newRow("approved") << "APPROVED" << "return publish";
        QTest::newRow("published") << "PUBLISHED" << "retire";
        QTest::newRow("superseded") << "SUPERSEDED" << "retire";
        QTest::newRow("retired") << "RETIRED" << "";
        // The statuses are compared exactly as the backend writes them, so "draft" is unknown and
        // brings no buttons at all.
        QTest::newRow("lower case is another status") << "draft" << "";
    }
    void stepButtons()
    {
        QFETCH(QString, status);
        QFETCH(QString, expected);
        QStringList names;
        // Saving and discarding are named here by hand; the other buttons give the name of their
        // step. Those names are the same words that end the addresses the editor posts to, such as
        // "submit" and "return".
        for (StepButton b : stepButtonsFor(status))
            names << (b == StepButton::SaveDraft ? QStringLiteral("save") : b == StepButton::Discard ? QStringLiteral("discard") : stepOf(b).action);
        QCOMPARE(names.join(QLatin1Char(' ')), expected);
    }

    // Which refusal opens which form, and when the forms can be sent.
    void refusalForms()
    {
        const QString other = QString::fromLatin1(kDifferentPerson);
        const QString waiver = QString::fromLatin1(kWaiverOnly);
        QVERIFY(asksOverride(other));
        // Much the same meaning in other words does not open the form: the refusal is recognised
        // by its wording.
        QVERIFY(!asksOverride(QStringLiteral("A different person must approve")));
        QVERIFY(asksWaiver(waiver, QStringLiteral("APPROVED")));
        // The message alone is not enough. A waiver goes with publishing, so the version has to be
        // approved as well.
        QVERIFY(!asksWaiver(waiver, QStringLiteral("IN_REVIEW")));
        QVERIFY(!asksWaiver(other, QStringLiteral("APPROVED")));

        const QString nineteen(19, QLatin1Char('r'));
        // 3 blanks, 19 letters, 2 blanks and a line break make 25 characters, but 19 after
        // trimming, one short of the limit of 20.
        QVERIFY(!overrideReady(QStringLiteral("   ") + nineteen + QStringLiteral("  \n")));
        QVERIFY(overrideReady(nineteen + QLatin1Char('s')));
        // The reason is long enough here, so it is the reference that holds the form back: "REF-5"
        // has 5 characters once trimmed, and 6 are needed. The next line turns this round, with a
        // full reference and a reason of 19.
        QVERIFY(!waiverReady(nineteen + QLatin1Char('s'), QStringLiteral(" REF-5 ")));
        QVERIFY(!waiverReady(nineteen, QStringLiteral("REF-06")));
        QVERIFY(waiverReady(nineteen + QLatin1Char('s'), QStringLiteral("REF-06")));
        QCOMPARE(QString::fromUtf8(jsonio::serialize(waiverBody(QStringLiteral(" why "), QStringLiteral(" ref ")))),
                 QStringLiteral(R"({"waiveLegalReview":true,"waiverReason":"why","waiverAuthorisationReference":"ref"})"));
    }

    // ---- The editor ------------------------------------------------------------------------------

    // A draft: the three reads in order, the title, hash and fields; moving a section moves its
    // box with what is typed in it; a classification change sets its re-confirmations; "Save
    // draft" (off until something changes) sends the wording as shown and reloads.
    void draftEditedAndSaved()
    {
        Fixture f;
        scriptVersion(f.backend, kDraft, QStringLiteral("compliance-version-draft"));
        // The answer to the save is an empty object, so what the editor shows afterwards must come
        // from reading the version again.
        f.backend.reply(QStringLiteral("PUT"), kDraft, 200, json::object());
        Editor e(kDraftId, f);
        QVERIFY(e.dialog);
        QStringList order;
        for (const auto &r : f.backend.requests())
            order << r.path;
        // The version comes first and its governance and reviews after it. The comparison of the
        // whole list also shows that opening the editor sends nothing else.
        QCOMPARE(order, (QStringList{kDraft, kDraft + "/governance", kDraft + "/reviews"}));
        QCOMPARE(e.text("versionTitle"), QStringLiteral("Platform terms of service — version 3 (Draft)"));
        QCOMPARE(e.text("contentHash"), QStringLiteral("Content hash: dcaf974b3ad6a63cd5b9d5f351b42d8f8e66b2c64664459f3f0f0150449b26ff"));
        QVERIFY(!e.shown("lockedNote"));
        QVERIFY(!e.shown("versionError"));
        QCOMPARE(textOf(e.field("field:versionLabel")), QStringLiteral("3"));
        QCOMPARE(textOf(e.field("field:effectiveDate")), QString());
        auto *classification = e.dialog->findChild<QComboBox *>(QStringLiteral("field:changeClassification"));
        QCOMPARE(classification->currentText(), QStringLiteral("Material contractual"));
        // Nothing has been changed yet, so there is nothing to save, but a draft can be submitted
        // or discarded as it stands.
        QCOMPARE(e.steps(), (QStringList{"Save draft (off)", "Submit for review", "Discard draft"}));
        QList<QWidget *> boxes = e.sections();
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(textOf(Editor::part(boxes[1], "body")),
                 QStringLiteral("Records are kept accurately and shared only as the law allows.\n\nBreaches are reported within 72 hours."));
        // The first section cannot go further up, nor the last further down, so these two arrows
        // are off.
        QVERIFY(!Editor::icon(boxes[0], "moveUp")->isEnabled());
        QVERIFY(!Editor::icon(boxes[2], "moveDown")->isEnabled());
        shoot(e.dialog, "compliance-version-draft");

        typeAsUser(Editor::part(boxes[2], "body"), QStringLiteral(" Late fees apply."));
        QCOMPARE(e.steps().value(0), QStringLiteral("Save draft"));
        // Kept to compare the pointer after the move: the same text box must turn up in the new
        // place, with its cursor and undo history, and not a new one holding the same text.
        QPlainTextEdit *typedIn = Editor::part(boxes[2], "body")->textEdit();
        clickAsUser(Editor::icon(boxes[2], "moveUp"));
        const QList<QWidget *> moved = e.sections();
        // The very same boxes in a new order, which shows that a move rearranges them and does not
        // build them again.
        QCOMPARE(moved, (QList<QWidget *>{boxes[0], boxes[2], boxes[1]}));
        QCOMPARE(Editor::part(moved[1], "body")->textEdit(), typedIn);
        typeAsUser(e.field("field:effectiveDate")->lineEdit(), QStringLiteral("2026-04-01"));
        // Chosen by its code and not by its place in the list. The choice also sets the
        // re-confirmations, which the body below shows: reacceptance off and reconsent on.
        classification->setCurrentIndex(classification->findData(QStringLiteral("MATERIAL_CONSENT")));

        clickAsUser(e.button(QStringLiteral("Save draft")));
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Draft saved."));
        // Fees now stands before Obligations, its added sentence is part of the same paragraph,
        // and the blank line in Obligations has become two paragraphs again. The numbers in the
        // headings are wording and do not follow the move.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("PUT"), kDraft).at(0).jsonText(),
                 QStringLiteral(R"({"sections":[{"heading":"1. Purpose","paragraphs":["This platform terms of service sets out what each party undertakes."]},)"
                                R"({"heading":"3. Fees","paragraphs":["Subscription fees are invoiced monthly in UGX. Late fees apply."]},)"
                                R"({"heading":"2. Obligations","paragraphs":["Records are kept accurately and shared only as the law allows.",)"
                                R"("Breaches are reported within 72 hours."]}],"versionLabel":"3","effectiveDate":"2026-04-01",)"
                                R"("changeClassification":"MATERIAL_CONSENT","reacceptanceRequired":false,"reacknowledgementRequired":false,)"
                                R"("reconsentRequired":true})"));
        // The reload brings the stored wording back and nothing is unsaved.
        QTRY_COMPARE(reads(f.backend, kDraft), 2);
        QTRY_COMPARE(e.steps().value(0), QStringLiteral("Save draft (off)"));
        // The backend still answers with the recorded draft, so after the reload the second
        // section is Obligations again. That the moved order is gone proves that the boxes were
        // filled from the new read.
        QTRY_COMPARE(textOf(Editor::part(e.sections().at(1), "heading")), QStringLiteral("2. Obligations"));
        // Saving a draft leaves the console behind the editor alone; a step, by contrast, reloads
        // it.
        QCOMPARE(f.page->loads, 0);
    }

    // Sections down to none: one section has both arrows off; the last one deleted, an added one
    // deleted again, the save sends an empty list and the re-confirmations as loaded.
    void sectionsDeletedToNone()
    {
        Fixture f;
        scriptVersion(f.backend, kDraft, QStringLiteral("compliance-version-draft"));
        f.backend.reply(QStringLiteral("PUT"), kDraft, 200, json::object());
        Editor e(kDraftId, f);
        QVERIFY(e.dialog);
        // Takes away Purpose, which makes Fees the second box; deleting the second one next leaves
        // Obligations. The boxes are fetched anew each time because a deletion changes their
        // places.
        clickAsUser(Editor::icon(e.sections().at(0), "deleteSection"));
        clickAsUser(Editor::icon(e.sections().at(1), "deleteSection"));
        QCOMPARE(e.sections().size(), 1);
        QCOMPARE(textOf(Editor::part(e.sections().at(0), "heading")), QStringLiteral("2. Obligations"));
        QVERIFY(!Editor::icon(e.sections().at(0), "moveUp")->isEnabled());
        QVERIFY(!Editor::icon(e.sections().at(0), "moveDown")->isEnabled());
        clickAsUser(Editor::icon(e.sections().at(0), "deleteSection"));
        clickAsUser(e.button(QStringLiteral("Add section")));
        QCOMPARE(e.sections().size(), 1);
        QCOMPARE(textOf(Editor::part(e.sections().at(0), "heading")), QString());
        clickAsUser(Editor::icon(e.sections().at(0), "deleteSection"));
        // A version may be left without sections: the editor does not keep a last one or put an
        // empty one in its place.
        QVERIFY(e.sections().isEmpty());
        clickAsUser(e.button(QStringLiteral("Save draft")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("PUT"), kDraft).size(), 1);
        // The sections are an empty list and not left out, which is how the backend learns that
        // they were removed. The classification was not touched, so its re-confirmations go out as
        // they were loaded.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("PUT"), kDraft).at(0).jsonText(),
                 QStringLiteral(R"({"sections":[],"versionLabel":"3","effectiveDate":null,"changeClassification":"MATERIAL_CONTRACTUAL",)"
                                R"("reacceptanceRequired":true,"reacknowledgementRequired":false,"reconsentRequired":false})"));
    }

    // "Submit for review" with unsaved edits saves first and submits after; when the save is
    // refused nothing is submitted and the edits stay. A step that succeeds shows its message
    // in green, reloads the editor and the console, and the green text outlives a reload that
    // then fails (its message in red, the content kept).
    void submitSavesFirst()
    {
        Fixture f;
        scriptVersion(f.backend, kDraft, QStringLiteral("compliance-version-draft"));
        f.backend.reply(QStringLiteral("PUT"), kDraft, 400, j(R"({"message":"The effective date must be a date."})"));
        f.backend.reply(QStringLiteral("POST"), kDraft + "/submit", 200, json::object());
        Editor e(kDraftId, f);
        QVERIFY(e.dialog);
        typeAsUser(e.field("field:effectiveDate")->lineEdit(), QStringLiteral("soon"));
        clickAsUser(e.button(QStringLiteral("Submit for review")));
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Error: The effective date must be a date."));
        // Leaves a moment in which a submission sent by mistake would arrive; without it the check
        // that none was sent could pass too early.
        QTest::qWait(50);
        QVERIFY(f.backend.requestsTo(QStringLiteral("POST"), kDraft + "/submit").isEmpty());
        QCOMPARE(textOf(e.field("field:effectiveDate")), QStringLiteral("soon"));
        QCOMPARE(e.steps().value(0), QStringLiteral("Save draft"));

        replaceAsUser(e.field("field:effectiveDate")->lineEdit(), QStringLiteral("2026-04-01"));
        f.backend.reply(QStringLiteral("PUT"), kDraft, 200, json::object());
        // The next read finds the version in review and the one after it fails. The first belongs
        // to the reload after submitting, the second to the reload after "Return to draft" further
        // down.
        f.backend.reply(QStringLiteral("GET"), kDraft, 200, withStatus(recordedVersion("compliance-version-draft"), "IN_REVIEW"))
            .then(500, j(R"({"message":"Backend restarting"})"));
        clickAsUser(e.button(QStringLiteral("Submit for review")));
        // The console is reloaded once the step has gone through, so this wait also covers the
        // save and the submission before it.
        QTRY_COMPARE(f.page->loads, 1);
        QStringList writes;
        for (const auto &r : f.backend.requests())
            if (r.method != QLatin1String("GET"))
                writes << r.method + QLatin1Char(' ') + r.path;
        // Two saves, the refused one and the one that was taken, and a single submission after
        // them. Submitting before saving would send the older wording to review.
        QCOMPARE(writes, (QStringList{"PUT " + kDraft, "PUT " + kDraft, "POST " + kDraft + "/submit"}));
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), kDraft + "/submit").at(0).jsonText(), QStringLiteral("{}"));
        QCOMPARE(e.text("versionSuccess"), QStringLiteral("Submitted for review."));
        QTRY_COMPARE(e.steps(), (QStringList{"Return to draft", "Approve"}));
        QVERIFY(e.shown("lockedNote"));

        // A later reload that fails: the red message beside the green one, the content kept.
        f.backend.reply(QStringLiteral("POST"), kDraft + "/return", 200, json::object());
        clickAsUser(e.button(QStringLiteral("Return to draft")));
        // The step itself succeeded and only the reading afterwards failed, so both messages are
        // right and have to stand side by side.
        QTRY_COMPARE(e.text("versionError"), QStringLiteral("Backend restarting"));
        QCOMPARE(e.text("versionSuccess"), QStringLiteral("Returned to draft."));
        // Still "In review" although the version was returned: no newer record could be read, so
        // the editor keeps showing the last one it has.
        QCOMPARE(e.text("versionTitle"), QStringLiteral("Platform terms of service — version 3 (In review)"));
    }

    // Outside a draft: the note, the wording read-only (typing changes nothing), no arrows, no
    // "Add section", the classification fixed, and the status's own steps; a failed governance
    // read does not stop the editor.
    void readOnlyOutsideDraft_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("recorded");
        // Whether the version's governance and reviews are taken from recordings; when false, the
        // governance read is refused and the list of reviews is empty.
        QTest::addColumn<bool>("governance");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("in review") << "demo-cdoc-hygiene-v1" << kInReview << "compliance-version-in-review" << false
                                   << "Hand hygiene standard operating procedure — version 1 (In review)"
                                   << QStringList{"Return to draft", "Approve"};
        QTest::newRow("approved") << "demo-cdoc-privacy-v1" << kApproved << "compliance-version-approved" << true
                                  << "Patient privacy notice — version 1 (Approved)" << QStringList{"Return to draft", "Publish"};
        QTest::newRow("published, governance refused") << "demo-cdoc-dpa-v3" << kPublished << "compliance-version-published" << false
                                                       << "Data processing agreement — version 3 (Published)" << QStringList{"Retire"};
    }
    // The three rows go through the same checks, so the lock is shown to depend on the version not
    // being a draft and not on one particular status.
    void readOnlyOutsideDraft()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        QFETCH(QString, recorded);
        QFETCH(bool, governance);
        QFETCH(QString, title);
        QFETCH(QStringList, steps);
        Fixture f;
        scriptVersion(f.backend, path, recorded, governance);
        Editor e(id, f);
        QVERIFY(e.dialog);
        QCOMPARE(e.text("versionTitle"), title);
        QCOMPARE(e.steps(), steps);
        QCOMPARE(e.text("lockedNote"), QStringLiteral("Only a draft can be edited. To change the wording, create a new version."));
        QVERIFY(!e.shown("addSection"));
        QVERIFY(!e.dialog->findChild<QComboBox *>(QStringLiteral("field:changeClassification"))->isEnabled());
        // Read before typing and compared after it, so the test does not depend on what the
        // recorded label is.
        const QString label = textOf(e.field("field:versionLabel"));
        typeAsUser(e.field("field:versionLabel")->lineEdit(), QStringLiteral("9"));
        QCOMPARE(textOf(e.field("field:versionLabel")), label);
        // value() gives a null pointer when there are no sections, which the next line turns into
        // a failed check and not a crash.
        QWidget *first = e.sections().value(0);
        QVERIFY(first);
        QVERIFY(Editor::part(first, "body")->textEdit()->isReadOnly());
        QVERIFY(Editor::part(first, "heading")->lineEdit()->isReadOnly());
        // In a draft with one section the arrows are off but still there; here they must not be
        // shown at all.
        QVERIFY(!Editor::icon(first, "moveUp")->isVisibleTo(e.dialog));
        QVERIFY(!Editor::icon(first, "deleteSection")->isVisibleTo(e.dialog));
    }

    // An approval refused because the approver prepared the version opens the override form:
    // its button waits for 20 characters once trimmed; the override sent trimmed, its message
    // in green, the form gone with the red text.
    void overrideAfterRefusedApproval()
    {
        Fixture f;
        scriptVersion(f.backend, kInReview, QStringLiteral("compliance-version-in-review"), false);
        // The plain approval is refused with the message that opens the override form; the
        // scripted reply is replaced further down, before the override is sent.
        f.backend.reply(QStringLiteral("POST"), kInReview + "/approve", 409, json::object{{"code", "SAME_PERSON"}, {"message", kDifferentPerson}});
        Editor e(QStringLiteral("demo-cdoc-hygiene-v1"), f);
        QVERIFY(e.dialog);
        QVERIFY(!e.shown("overridePanel"));
        clickAsUser(e.button(QStringLiteral("Approve")));
        QTRY_COMPARE(e.text("versionError"), QString::fromLatin1(kDifferentPerson));
        QVERIFY(e.shown("overridePanel"));
        QVERIFY(!e.shown("waiverPanel"));
        QVERIFY(showsText(e.dialog, QStringLiteral("You prepared this version, so a different person should approve it. A Platform Super "
                                                   "Admin may approve with an audited override.")));
        QPushButton *approve = e.button(QStringLiteral("Approve with override"));
        QPlainTextEdit *reason = e.field("field:overrideReason")->textEdit();
        typeAsUser(e.field("field:overrideReason"), QStringLiteral("  Owner away on leave"));
        QVERIFY(!approve->isEnabled()); // 19 once trimmed
        // Typed into whatever has the focus, without clicking the field again. The full stop is
        // the twentieth character, and the two blanks after it do not count.
        user_input_detail::typeIntoFocus(QStringLiteral(".  "));
        QVERIFY(approve->isEnabled());
        // Turning the button on refreshes the editor, and that refresh must not take the focus
        // away from someone who is still typing.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(reason));

        f.backend.reply(QStringLiteral("POST"), kInReview + "/approve", 200, json::object());
        // The reload after the override must find the version approved, or the steps compared
        // below would still be those of a version in review.
        f.backend.reply(QStringLiteral("GET"), kInReview, 200, withStatus(recordedVersion("compliance-version-in-review"), "APPROVED"));
        clickAsUser(approve);
        QTRY_COMPARE(e.text("versionSuccess"), QStringLiteral("Approved with audited override."));
        // The second request to the same address: the first was the plain approval, and the
        // override differs from it by carrying the trimmed reason.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), kInReview + "/approve").at(1).jsonText(),
                 QStringLiteral(R"({"overrideReason":"Owner away on leave."})"));
        QTRY_COMPARE(e.steps(), (QStringList{"Return to draft", "Publish"}));
        QVERIFY(!e.shown("overridePanel"));
        QVERIFY(!e.shown("versionError"));
        QTRY_COMPARE(f.page->loads, 1);
    }

    // A publication refused for want of a legal review opens the waiver form on an approved
    // version: a reference of 5 keeps it off; the waiver goes out trimmed. Screenshot of the form.
    void waiverAfterRefusedPublication()
    {
        Fixture f;
        scriptVersion(f.backend, kApproved, QStringLiteral("compliance-version-approved"));
        f.backend.reply(QStringLiteral("POST"), kApproved + "/publish", 409,
                        json::object{{"code", "LEGAL_REVIEW_REQUIRED"}, {"message", kWaiverOnly}});
        Editor e(QStringLiteral("demo-cdoc-privacy-v1"), f);
        QVERIFY(e.dialog);
        clickAsUser(e.button(QStringLiteral("Publish")));
        QTRY_VERIFY(e.shown("waiverPanel"));
        QVERIFY(!e.shown("overridePanel"));
        QPushButton *publish = e.button(QStringLiteral("Publish with waiver"));
        typeAsUser(e.field("field:waiverReason"), QStringLiteral(" Regulator deadline is this Friday "));
        // The reason is well over 20 characters, so the reference alone keeps the button off:
        // "AUTH7" has 5. The "7 " typed next makes it "AUTH77" once trimmed, which is the 6
        // required.
        typeAsUser(e.field("field:waiverReference")->lineEdit(), QStringLiteral("AUTH7"));
        QVERIFY(!publish->isEnabled());
        user_input_detail::typeIntoFocus(QStringLiteral("7 "));
        QVERIFY(publish->isEnabled());
        shoot(e.dialog, "compliance-version-waiver");

        f.backend.reply(QStringLiteral("POST"), kApproved + "/publish", 200, json::object());
        f.backend.reply(QStringLiteral("GET"), kApproved, 200, withStatus(recordedVersion("compliance-version-approved"), "PUBLISHED"));
        clickAsUser(publish);
        QTRY_COMPARE(e.text("versionSuccess"), QStringLiteral("Published without recorded legal review (audited)."));
        // Again the second request, after the refused one. The blanks typed around the reason and
        // after the reference are gone.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), kApproved + "/publish").at(1).jsonText(),
                 QStringLiteral(R"({"waiveLegalReview":true,"waiverReason":"Regulator deadline is this Friday","waiverAuthorisationReference":"AUTH77"})"));
        QTRY_COMPARE(e.steps(), QStringList{"Retire"});
        QVERIFY(!e.shown("waiverPanel"));
    }

    // "Retire" asks first and sends nothing on "Cancel"; "Discard draft" asks, a refused delete
    // keeps the editor with the toast, and a delete done closes it and reloads the console.
    void retireAndDiscard()
    {
        Fixture f;
        scriptVersion(f.backend, kPublished, QStringLiteral("compliance-version-published"), false);
        f.backend.reply(QStringLiteral("POST"), kPublished + "/retire", 200, json::object());
        {
            Editor e(QStringLiteral("demo-cdoc-dpa-v3"), f);
            QVERIFY(e.dialog);
            clickAsUser(e.button(QStringLiteral("Retire")));
            QDialog *ask = waitForDialog(QStringLiteral("Retire this version?"));
            QVERIFY(ask);
            QVERIFY(showsText(ask, QStringLiteral("It will no longer be usable.")));
            clickAsUser(dialogButton(ask, QStringLiteral("Cancel")));
            // Gives a request sent in spite of "Cancel" the time to show up before the check that
            // there was none.
            QTest::qWait(50);
            QVERIFY(f.backend.requestsTo(QStringLiteral("POST"), kPublished + "/retire").isEmpty());
            clickAsUser(e.button(QStringLiteral("Retire")));
            ask = waitForDialog(QStringLiteral("Retire this version?"));
            clickAsUser(actionOf(ask));
            QTRY_COMPARE(e.text("versionSuccess"), QStringLiteral("Retired."));
            QCOMPARE(f.backend.requestsTo(QStringLiteral("POST"), kPublished + "/retire").at(0).jsonText(), QStringLiteral("{}"));
            // This editor is closed, and its task awaited, before the next one opens, so that
            // looking for a dialog titled "Version" finds the new one.
            clickAsUser(e.button(QStringLiteral("Close")));
            QTRY_VERIFY(e.done->has_value());
        }

        scriptVersion(f.backend, kDraft, QStringLiteral("compliance-version-draft"));
        f.backend.reply(QStringLiteral("DELETE"), kDraft, 409, j(R"({"message":"Only a draft can be discarded."})"));
        Editor e(kDraftId, f);
        QVERIFY(e.dialog);
        // Counted from here and not from zero, because retiring the other version in the same
        // console may already have reloaded it.
        const int loads = f.page->loads;
        clickAsUser(e.button(QStringLiteral("Discard draft")));
        QDialog *ask = waitForDialog(QStringLiteral("Discard this draft?"));
        QVERIFY(showsText(ask, QStringLiteral("This deletes the draft.")));
        QCOMPARE(actionOf(ask)->text(), QStringLiteral("Discard"));
        clickAsUser(actionOf(ask));
        QTRY_COMPARE(lastToast(f.page.get()), QStringLiteral("Error: Only a draft can be discarded."));
        QVERIFY(e.dialog->isVisible());
        // A refused delete must leave the task running as well as the window open, since the draft
        // still exists and can be worked on.
        QVERIFY(!e.done->has_value());

        f.backend.reply(QStringLiteral("DELETE"), kDraft, 200, j(R"({"deleted":true})"));
        clickAsUser(e.button(QStringLiteral("Discard draft")));
        clickAsUser(actionOf(waitForDialog(QStringLiteral("Discard this draft?"))));
        QTRY_VERIFY(e.done->has_value());
        QCOMPARE(lastToast(f.page.get()), QStringLiteral("Discarded."));
        // One reload more than before: the refused delete added none and the one that was done
        // added exactly one.
        QCOMPARE(f.page->loads, loads + 1);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("DELETE"), kDraft).size(), 2);
    }

    // A first load that fails shows only its message; "Close" still ends the editor.
    void firstLoadFails()
    {
        Fixture f;
        // Just the version's own read is scripted, and it fails; the message has to appear without
        // the governance or the reviews being of any use.
        f.backend.reply(QStringLiteral("GET"), kDraft, 404, j(R"({"message":"Version not found"})"));
        Editor e(kDraftId, f);
        QVERIFY(e.dialog);
        QTRY_COMPARE(e.text("versionLoading"), QStringLiteral("Version not found"));
        // With no version there is nothing to name or to act on, so neither the title nor the row
        // of steps may be shown.
        QVERIFY(!e.shown("versionTitle"));
        QVERIFY(!e.shown("stepButtons"));
        clickAsUser(e.button(QStringLiteral("Close")));
        QTRY_VERIFY(e.done->has_value());
    }

    // Typing in a section far down keeps the editor where it was scrolled to: a refresh moves
    // nothing.
    void typingKeepsTheScrollPlace()
    {
        Fixture f;
        json::object version = recordedVersion("compliance-version-draft");
        json::array many;
        // Twelve sections make the content taller than the editor's box, so that there is
        // something to scroll.
        for (int i = 1; i <= 12; ++i)
            many.push_back(jobject({{"heading", QStringLiteral("Clause %1").arg(i)}, {"paragraphs", jarray({QStringLiteral("Text %1").arg(i)})}}));
        version["sections"] = many;
        f.backend.reply(QStringLiteral("GET"), kDraft, 200, version);
        f.backend.reply(QStringLiteral("GET"), kDraft + "/governance", 200, json::object());
        f.backend.reply(QStringLiteral("GET"), kDraft + "/reviews", 200, json::object());
        Editor e(kDraftId, f);
        QVERIFY(e.dialog);
        TextField *last = Editor::part(e.sections().at(11), "body");
        // The first typing brings the last section into view. The scroll place is noted after
        // that, so this wanted movement is not mistaken for a jump.
        typeAsUser(last, QStringLiteral(" more"));
        auto *box = e.dialog->findChild<QScrollArea *>(QStringLiteral("workbenchBox"));
        const int scrolled = box->verticalScrollBar()->value();
        // Without this the comparison below would also pass for content that never scrolled, with
        // 0 on both sides.
        QVERIFY(scrolled > 0);
        typeAsUser(last, QStringLiteral(" words"));
        // Lets a refresh that was put off until the event loop runs take place before the scroll
        // place is compared.
        QTest::qWait(20);
        QCOMPARE(box->verticalScrollBar()->value(), scrolled);
        QCOMPARE(last->text(), QStringLiteral("Text 12 more words"));
    }

    // A closed editor: a step answered after "Close" reloads nothing; the console page gone while
    // the editor loads ends it quietly.
    void lateAnswersChangeNothing()
    {
        Fixture f;
        scriptVersion(f.backend, kInReview, QStringLiteral("compliance-version-in-review"), false);
        // The answer is held back for 400 ms, which leaves time to close the editor while the step
        // is still on its way.
        f.backend.reply(QStringLiteral("POST"), kInReview + "/return", 200, json::object()).delay(400);
        {
            Editor e(QStringLiteral("demo-cdoc-hygiene-v1"), f);
            QVERIFY(e.dialog);
            clickAsUser(e.button(QStringLiteral("Return to draft")));
            // Waits until the request has been sent, so that closing really falls between the
            // sending and the answer.
            QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("POST"), kInReview + "/return").size(), 1);
            clickAsUser(e.button(QStringLiteral("Close")));
            QTRY_VERIFY(e.done->has_value());
            // Longer than the 400 ms of delay, so the answer has arrived by now and had its chance
            // to set off a reload.
            QTest::qWait(700);
            QCOMPARE(f.page->loads, 0);
            // The one read is that of opening the editor; a reload after the late answer would
            // make it 2.
            QCOMPARE(reads(f.backend, kInReview), 1);
        }
        f.backend.reply(QStringLiteral("GET"), kInReview, 200, recordedVersion("compliance-version-in-review")).delay(300);
        auto done = started(f.more->versionDialog(QStringLiteral("demo-cdoc-hygiene-v1")));
        QVERIFY(waitForDialog(QStringLiteral("Version")));
        // Destroys the page while the version's read is still outstanding; the answer comes after
        // 300 ms and the wait below lasts 600.
        f.page.reset();
        QTest::qWait(600);
        // The task must have ended, not merely survived: one that hung on for a dialog that is
        // gone would leave this empty.
        QVERIFY(done->has_value());
    }

    // Pictures in the program's look: a draft of three sections, and an approved version with the
    // waiver form a refused publication opened.
    void screenshots()
    {
        if (qEnvironmentVariableIsEmpty("VELTORA_SCREENSHOT_DIR"))
            QSKIP("VELTORA_SCREENSHOT_DIR is not set");
        // Set for these pictures alone and taken off again at the end, as the style belongs to the
        // whole application and would otherwise carry over into the tests that follow.
        qApp->setStyleSheet(KitStyle::styleSheet());
        Fixture f;
        f.page->resize(1280, 800);
        scriptVersion(f.backend, kDraft, QStringLiteral("compliance-version-draft"));
        {
            Editor e(kDraftId, f);
            QVERIFY(e.dialog);
            shootOverPage(f.page.get(), e.dialog, QStringLiteral("version-editor-draft"));
            // Closed and awaited so that the draft's editor is neither in the second picture nor
            // found in place of the second editor.
            clickAsUser(e.button(QStringLiteral("Close")));
            QTRY_VERIFY(e.done->has_value());
        }
        scriptVersion(f.backend, kApproved, QStringLiteral("compliance-version-approved"));
        f.backend.reply(QStringLiteral("POST"), kApproved + "/publish", 409, json::object{{"message", kWaiverOnly}});
        Editor e(QStringLiteral("demo-cdoc-privacy-v1"), f);
        QVERIFY(e.dialog);
        clickAsUser(e.button(QStringLiteral("Publish")));
        QTRY_VERIFY(e.shown("waiverPanel"));
        typeAsUser(e.field("field:waiverReason"), QStringLiteral("Regulator deadline is this Friday"));
        shootOverPage(f.page.get(), e.dialog, QStringLiteral("version-editor-waiver"));
        qApp->setStyleSheet(QString());
    }

    // A save and a step meet the write faults: one request per press under one key; the
    // refusal said (a save's as a toast, a step's in red), an unclear answer checked by reading
    // the version back; a second press repeats the key only after an unclear answer.
    void writeFaults_data() { addWriteFaultRowsFor({"save", "submit"}); }
    void writeFaults()
    {
        QFETCH(QString, write);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Fixture f;
        f.api->setHeadTimeouts(kShortLimit, kShortLimit);
        f.api->setReplyTimeouts(kShortLimit, kShortLimit);
        // The editor is opened on healthy replies; the fault is scripted afterwards, so it meets
        // the write and not the loading.
        scriptVersion(f.backend, kDraft, QStringLiteral("compliance-version-draft"));
        Editor e(kDraftId, f);
        QVERIFY(e.dialog);
        const bool save = write == QLatin1String("save");
        const QString method = save ? QStringLiteral("PUT") : QStringLiteral("POST");
        const QString path = save ? kDraft : kDraft + "/submit";
        // What a read after the write will return. It is the recorded draft unless the write is to
        // be found saved, and then it holds just the change that the write makes.
        json::object after = recordedVersion("compliance-version-draft");
        if (save) {
            // One letter after the recorded label "3" gives "3a" and makes the draft unsaved,
            // without which "Save draft" would be off. The submission is pressed with nothing
            // typed, so no save goes ahead of it.
            typeAsUser(e.field("field:versionLabel")->lineEdit(), QStringLiteral("a"));
            if (savedOnReload)
                after["versionLabel"] = "3a";
        } else if (savedOnReload) {
            after["status"] = "IN_REVIEW";
        }
        // Replaces the reply now that the editor has loaded, so the opening read saw the old
        // version and any later one sees this.
        f.backend.reply(QStringLiteral("GET"), kDraft, 200, after);
        scriptWriteFault(f.backend, method, path, fault, json::object());
        QPushButton *press = e.button(save ? QStringLiteral("Save draft") : QStringLiteral("Submit for review"));
        clickAsUser(press);
        checkSentOnce(f.backend, method, path, fault);
        const bool done = doneAtFirst(fault, savedOnReload);
        const QString what = save ? QStringLiteral("the draft") : QStringLiteral("the submission");
        // A successful step is told inside the editor and not as a toast, so no toast text is
        // expected for it.
        const QString success = save ? QStringLiteral("Draft saved.") : QString();
        // A save's outcome is always told as a toast. A step uses one only when its answer was
        // unclear; its refusal stands in red in the editor, which is checked further down.
        if (save || uncertain(fault)) {
            const QString told = toldAfterWrite(fault, savedOnReload, success, what);
            if (!told.isEmpty())
                QTRY_COMPARE(lastToast(f.page.get()), told);
        }
        if (!save && fault == WriteFault::ServerError)
            QTRY_COMPARE(e.text("versionError"), QString::fromLatin1(kServerErrorMessage));
        if (done) {
            // The opening read and the reload make 2. After an unclear answer the version is also
            // read back to see whether the write was done, which makes 3.
            QTRY_COMPARE(reads(f.backend, kDraft), uncertain(fault) ? 3 : 2);
            if (!save)
                QTRY_COMPARE(e.text("versionSuccess"), QStringLiteral("Submitted for review."));
            return;
        }
        // The button has to come back on before the second press below, or that press would do
        // nothing.
        QTRY_VERIFY(press->isEnabled());
        QVERIFY(!e.shown("versionSuccess"));
        // The label still holds what was typed, so a save that failed costs the user no work and
        // the second press sends the same wording.
        if (save)
            QCOMPARE(textOf(e.field("field:versionLabel")), QStringLiteral("3a"));
        checkPressedAgain(f.backend, method, path, press, fault, json::object());
    }
};

QTEST_MAIN(TestComplianceVersion)
#include "tst_compliance_version.moc"
