// The version editor: the wording of one version of a compliance document (label, effective date,
// classification, sections), the steps of its life (submit, return, approve, publish, retire,
// discard), the override and waiver forms two refusals of the backend open, and below them the
// version's approvals and legal review.
//
// Every field is built once and kept for the editor's life: a refresh only brings texts, enabling
// and what is shown in line with the state, so typing keeps its field, cursor and scroll place,
// and moving a section moves its box.
#include "screens/platform/platform_more.h"

#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/api/request_key.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/action_dialog.h"
#include "kit/busy_guard.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/kit_layout.h"
#include "kit/load_ticket.h"
#include "kit/look.h"
#include "screens/platform/compliance_version_rules.h"
#include "screens/platform/platform_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace compliance_version;
using platform_more::rowsOf;
using platform_more::s;

namespace {

// refresh runs while the user types, so a label that already shows the right text is left
// untouched.
void setShownText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// One section of the wording: its heading with the arrows and the delete icon, and its body.
// Kept across refreshes and moved when the sections move.
class SectionBox : public QWidget
{
public:
    // The box does not know its own position. It hands itself to the callbacks and the editor
    // looks up where it stands, so no index can go stale when sections are moved or removed.
    SectionBox(WebKit &kit, std::function<void(SectionBox *)> changed, std::function<void(SectionBox *, int)> move,
               std::function<void(SectionBox *)> remove)
    {
        setProperty("kit", QStringLiteral("noteBox"));
        // A plain QWidget subclass does not paint a style sheet background unless this attribute
        // is set.
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(QStringLiteral("section"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(10, 8, 10, 8);
        box->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->setSpacing(4);
        // The callback is captured by value because the field keeps calling it long after the
        // constructor's parameters are gone.
        heading = kit.tf({.hint = QStringLiteral("Heading"), .onChanged = [this, changed](const QString &) { changed(this); }});
        heading->setObjectName(QStringLiteral("heading"));
        top->addWidget(heading, 1);
        // The number is the distance to move: -1 is one place up, 1 is one place down.
        up = iconOnlyButton(Icon::ArrowUp, KitColors::ink, QStringLiteral("Move up"), [this, move] { move(this, -1); });
        up->setObjectName(QStringLiteral("moveUp"));
        down = iconOnlyButton(Icon::ArrowDown, KitColors::ink, QStringLiteral("Move down"), [this, move] { move(this, 1); });
        down->setObjectName(QStringLiteral("moveDown"));
        erase = iconOnlyButton(Icon::Trash, KitColors::red, QStringLiteral("Delete section"), [this, remove] { remove(this); });
        erase->setObjectName(QStringLiteral("deleteSection"));
        top->addWidget(up);
        top->addWidget(down);
        top->addWidget(erase);
        box->addLayout(top);
        body = kit.tf({.hint = QStringLiteral("Text (blank line between paragraphs)"), .lines = 5,
                       .onChanged = [this, changed](const QString &) { changed(this); }});
        body->setObjectName(QStringLiteral("body"));
        box->addWidget(body);
    }

    // The text exactly as typed. Nothing is trimmed here, so any tidying is left to the code that
    // builds the request.
    SectionText text() const { return {heading->text(), body->text()}; }

    // Public because the editor sets texts, read-only state and arrows directly. The widgets are
    // children of the box and go with it.
    TextField *heading;
    TextField *body;
    QToolButton *up;
    QToolButton *down;
    QToolButton *erase;
};

// The editor: its state and its long-lived widgets. It lives inside the workbench dialog and
// goes with it; every await is guarded by it, so a reply for a closed editor changes nothing.
class VersionEditor : public QWidget
{
public:
    // Builds all the fields at once but shows only the loading line. The constructor starts no
    // request: versionDialog spawns load, and the content stays hidden until a version has been
    // applied.
    VersionEditor(PlatformMore &more, PlatformHost &host, QString versionId)
        : m_more(more), m_host(host), m_kit(host.kit()), m_id(std::move(versionId))
    {
        setObjectName(QStringLiteral("versionEditor"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(8);
        m_loading = kitText(QStringLiteral("Loading…"), TextRole::Hint);
        m_loading->setObjectName(QStringLiteral("versionLoading"));
        m_loading->setWordWrap(true);
        outer->addWidget(m_loading);
        m_content = column(8);
        m_content->hide();
        outer->addWidget(m_content);
        build();
    }

    QCoro::Task<void> load();
    json::array sections() const;
    QCoro::Task<bool> save();
    QCoro::Task<void> step(Step st, std::optional<json::object> body);

private:
    void build();
    QWidget *buildPanels();
    void refresh();
    void refreshSoon();
    void apply(const json::object &version, std::optional<json::object> governance, Records reviews);
    void rebuildGovernance();
    bool isDraft() const { return m_status == QLatin1String("DRAFT"); }
    bool busy() const { return m_writes.isBusy(); }
    VersionForm form() const;

    SectionBox *addSection(const SectionText &text);
    void sectionChanged(SectionBox *);
    void moveSection(SectionBox *box, int by);
    void removeSection(SectionBox *box);
    void edited();

    // The presses: each starts one action under the write guard.
    void pressSave();
    void pressStep(StepButton button);
    void pressOverride();
    void pressWaiver();
    void startStep(Step st, std::optional<json::object> body);
    QCoro::Task<void> askDiscard();
    QCoro::Task<void> askRetire();
    QCoro::Task<void> discard();
    void closeEditor();

    PlatformMore &m_more;
    PlatformHost &m_host;
    WebKit &m_kit;
    const QString m_id;

    // State.
    std::optional<json::object> m_version;
    // Taken from the version in apply and nowhere else, so the buttons and the read-only state
    // change only after a load, not when a step is sent.
    QString m_status;
    std::optional<QString> m_error;
    // Survives a reload, because apply clears only the error: step sets this message, then loads,
    // and the user still sees it. A refused step clears it.
    std::optional<QString> m_success;
    // Set by each edit and cleared only in apply, so after a save it stays set until the version
    // has been read again. It enables "Save draft" and makes step save first.
    bool m_unsaved = false;
    QString m_classification = QStringLiteral("EDITORIAL");
    // Has no field of its own on screen. It follows the loaded version or the classification
    // picked, and is sent along with the form.
    Reconfirm m_reconfirm;
    // Stays empty when the governance request fails, which does not keep the version itself from
    // being shown.
    std::optional<json::object> m_governance;
    Records m_reviews;
    // The first load's failure, shown alone in place of "Loading…".
    std::optional<QString> m_firstFailure;
    bool m_applying = false; // texts set by a load are not edits
    // Each load takes a ticket, and only the holder of the newest one may change the editor,
    // whatever order the replies arrive in.
    LoadTicket m_loads;
    // One guard for saving, the steps and the discard, so two of them cannot overlap. refresh
    // reads it to disable the buttons.
    BusyGuard m_writes;

    // Widgets, built once.
    QLabel *m_loading = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_hash = nullptr;
    QLabel *m_errorText = nullptr;
    QLabel *m_successText = nullptr;
    QLabel *m_lockedNote = nullptr;
    TextField *m_label = nullptr;
    TextField *m_date = nullptr;
    QComboBox *m_classificationBox = nullptr;
    QVBoxLayout *m_sectionsLayout = nullptr;
    // In document order, which is also the order sent. Adding, moving and removing must change
    // this list and m_sectionsLayout together, or the screen and the saved wording would differ.
    QList<SectionBox *> m_sections;
    QPushButton *m_addSection = nullptr;
    QList<QPair<StepButton, QPushButton *>> m_stepButtons;
    QWidget *m_overridePanel = nullptr;
    TextField *m_overrideReason = nullptr;
    QPushButton *m_overrideButton = nullptr;
    QWidget *m_waiverPanel = nullptr;
    TextField *m_waiverReason = nullptr;
    TextField *m_waiverReference = nullptr;
    QPushButton *m_waiverButton = nullptr;
    QVBoxLayout *m_approvalsSlot = nullptr;
    QVBoxLayout *m_reviewSlot = nullptr;
    // Replaced at each applied load, unlike the fields above. The QPointer becomes null by itself
    // if the widget is deleted elsewhere.
    QPointer<QWidget> m_approvals;
    QPointer<QWidget> m_review;
};

// Gives the reload callback something to await when the editor is already gone.
QCoro::Task<void> noReload() { co_return; }

void VersionEditor::build()
{
    QVBoxLayout *content = columnOf(m_content);
    // A wrapping line of the editor's head, named for the tests.
    const auto line = [content](TextRole role, const QString &name, const QString &text = QString()) {
        QLabel *label = kitText(text, role);
        label->setObjectName(name);
        label->setWordWrap(true);
        content->addWidget(label);
        return label;
    };
    m_title = line(TextRole::CardTitle, QStringLiteral("versionTitle"));
    m_hash = line(TextRole::Note, QStringLiteral("contentHash"));
    // Makes the hash selectable, so it can be copied and compared elsewhere.
    m_hash->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorText = line(TextRole::Error, QStringLiteral("versionError"));
    m_successText = line(TextRole::Success, QStringLiteral("versionSuccess"));
    m_lockedNote = line(TextRole::Note, QStringLiteral("lockedNote"),
                        QStringLiteral("Only a draft can be edited. To change the wording, create a new version."));

    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    m_label = m_kit.tf({.onChanged = [this](const QString &) { edited(); }});
    m_label->setObjectName(QStringLiteral("field:versionLabel"));
    m_date = m_kit.tf({.onChanged = [this](const QString &) { edited(); }});
    m_date->setObjectName(QStringLiteral("field:effectiveDate"));
    pair->addWidget(KitLayout::labelled(m_kit, QStringLiteral("Version label"), m_label), 1);
    pair->addWidget(KitLayout::labelled(m_kit, QStringLiteral("Effective date (YYYY-MM-DD)"), m_date), 1);
    content->addLayout(pair);

    m_classificationBox = m_kit.dd(m_classification, classificationOptions(), [this](std::optional<QString> code) {
        // Only a draft's classification can change; it sets the re-confirmations of its row.
        if (!code || !isDraft() || m_applying)
            return;
        m_classification = *code;
        // The picked row replaces the re-confirmations the loaded version had. Both members are
        // set before refresh, which puts the drop-down on m_classification.
        m_reconfirm = reconfirmFor(*code);
        m_unsaved = true;
        refresh();
    });
    m_classificationBox->setObjectName(QStringLiteral("field:changeClassification"));
    content->addWidget(KitLayout::labelled(m_kit, QStringLiteral("Change classification"), m_classificationBox));

    content->addWidget(m_kit.lbl(QStringLiteral("Sections")));
    QWidget *sections = column(8);
    m_sectionsLayout = columnOf(sections);
    content->addWidget(sections);
    m_addSection = m_kit.btn(QStringLiteral("Add section"), [this] {
        // addSection fills the fields with edits muted, so the new section has to be marked as
        // unsaved here by hand.
        addSection({});
        m_unsaved = true;
        refresh();
    });
    m_addSection->setObjectName(QStringLiteral("addSection"));
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(m_addSection);
    addRow->addStretch(1);
    content->addLayout(addRow);

    // The step buttons: all built once in their order; a status shows some of them.
    QList<QWidget *> buttons;
    // Captures local variables by reference, which holds only because it is called within build.
    // Each button goes into two lists: one by its kind for refresh, one for the layout.
    const auto stepButton = [&](StepButton which, const QString &label, WebKit::BtnOptions look, std::function<void()> press) {
        QPushButton *b = m_kit.btn(label, std::move(press), look);
        m_stepButtons << qMakePair(which, b);
        buttons << b;
    };
    stepButton(StepButton::SaveDraft, QStringLiteral("Save draft"), {.primary = true}, [this] { pressSave(); });
    stepButton(StepButton::Submit, QStringLiteral("Submit for review"), {}, [this] { pressStep(StepButton::Submit); });
    stepButton(StepButton::Return, QStringLiteral("Return to draft"), {}, [this] { pressStep(StepButton::Return); });
    stepButton(StepButton::Approve, QStringLiteral("Approve"), {.primary = true}, [this] { pressStep(StepButton::Approve); });
    stepButton(StepButton::Publish, QStringLiteral("Publish"), {.primary = true}, [this] { pressStep(StepButton::Publish); });
    // Retire and discard are questions first: they are spawned as coroutines of the editor and
    // reach the write guard only after a yes. The other buttons start their write at once.
    stepButton(StepButton::Retire, QStringLiteral("Retire"), {.danger = true}, [this] { spawn(this, askRetire()); });
    stepButton(StepButton::Discard, QStringLiteral("Discard draft"), {.danger = true}, [this] { spawn(this, askDiscard()); });
    QWidget *steps = flowRow(buttons);
    steps->setObjectName(QStringLiteral("stepButtons"));
    content->addWidget(steps);

    content->addWidget(buildPanels());

    content->addWidget(kitRule());
    // An empty column that only marks the place. rebuildGovernance fills it, and the one below it,
    // once a version has been loaded.
    QWidget *approvals = column(0);
    m_approvalsSlot = columnOf(approvals);
    content->addWidget(approvals);
    content->addWidget(kitRule());
    QWidget *review = column(0);
    m_reviewSlot = columnOf(review);
    content->addWidget(review);
}

QWidget *VersionEditor::buildPanels()
{
    QWidget *panels = column(8);
    const auto panel = [](const QString &name, const QString &text) {
        QFrame *frame = tonedPanel(QStringLiteral("amber"), 6, QMargins(12, 12, 12, 12));
        frame->setObjectName(name);
        QVBoxLayout *layout = columnOf(frame);
        layout->addWidget(tonedText(QString(), text));
        return frame;
    };
    const auto buttonRow = [](QPushButton *button) {
        auto *row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch(1);
        return row;
    };

    m_overridePanel = panel(QStringLiteral("overridePanel"),
                            QStringLiteral("You prepared this version, so a different person should approve it. A Platform Super Admin "
                                           "may approve with an audited override."));
    // Calls refresh and not edited: the reason is no part of the wording and must not mark the
    // draft as unsaved, but each keystroke can change whether the button is enabled.
    m_overrideReason = m_kit.tf({.lines = 2, .onChanged = [this](const QString &) { refresh(); }});
    m_overrideReason->setObjectName(QStringLiteral("field:overrideReason"));
    m_overridePanel->layout()->addWidget(KitLayout::labelled(m_kit, QStringLiteral("Override reason (20+ characters)"), m_overrideReason));
    m_overrideButton = m_kit.btn(QStringLiteral("Approve with override"), [this] { pressOverride(); }, {.primary = true});
    columnOf(m_overridePanel)->addLayout(buttonRow(m_overrideButton));
    columnOf(panels)->addWidget(m_overridePanel);

    m_waiverPanel = panel(QStringLiteral("waiverPanel"),
                          QStringLiteral("Publish without a completed legal review (Platform Super Admin only, audited). The audit trail "
                                         "will say it was published without a recorded counsel review."));
    m_waiverReason = m_kit.tf({.lines = 2, .onChanged = [this](const QString &) { refresh(); }});
    m_waiverReason->setObjectName(QStringLiteral("field:waiverReason"));
    m_waiverPanel->layout()->addWidget(KitLayout::labelled(m_kit, QStringLiteral("Why publication cannot wait (20+ characters)"), m_waiverReason));
    m_waiverReference = m_kit.tf({.onChanged = [this](const QString &) { refresh(); }});
    m_waiverReference->setObjectName(QStringLiteral("field:waiverReference"));
    m_waiverPanel->layout()->addWidget(
        KitLayout::labelled(m_kit, QStringLiteral("Separate authorisation reference (6+ characters)"), m_waiverReference));
    m_waiverButton = m_kit.btn(QStringLiteral("Publish with waiver"), [this] { pressWaiver(); }, {.primary = true});
    columnOf(m_waiverPanel)->addLayout(buttonRow(m_waiverButton));
    columnOf(panels)->addWidget(m_waiverPanel);
    // Both panels start hidden. refresh shows one when the text of the current error asks for it.
    m_overridePanel->hide();
    m_waiverPanel->hide();
    return panels;
}

// ---- State to widgets ------------------------------------------------------------------------------

void VersionEditor::refresh()
{
    // Until the first version has arrived there is nothing to fill the fields with, so only the
    // loading line or the first failure is shown.
    if (!m_version) {
        setShownText(m_loading, m_firstFailure.value_or(QStringLiteral("Loading…")));
        // Qt does not evaluate a style sheet again when a property changes, so the label is
        // unpolished and polished once. The comparison keeps later refreshes from repeating that.
        if (m_firstFailure && m_loading->property("kit").toString() != QLatin1String(roleName(TextRole::Error))) {
            setTextRole(m_loading, TextRole::Error);
            m_loading->style()->unpolish(m_loading);
            m_loading->style()->polish(m_loading);
        }
        m_loading->show();
        m_content->hide();
        return;
    }
    m_loading->hide();
    const json::object &v = *m_version;
    const bool draft = isDraft();
    const bool writing = busy();
    setShownText(m_title, titleLine(v));
    setShownText(m_hash, QStringLiteral("Content hash: ") + s(jf(v, "contentHash")));
    setShownText(m_errorText, m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
    setShownText(m_successText, m_success.value_or(QString()));
    m_successText->setVisible(m_success.has_value());
    m_lockedNote->setVisible(!draft);

    // Outside a draft nothing typed would ever be sent: the wording is shown read-only.
    m_label->setReadOnly(!draft);
    m_date->setReadOnly(!draft);
    {
        // Without the blocker, setting the index would call the drop-down's callback, which would
        // mark a loaded draft as edited and enter refresh again.
        const QSignalBlocker quiet(m_classificationBox);
        // findData gives -1 for a code that is not among the options, and the box then shows no
        // choice.
        m_classificationBox->setCurrentIndex(m_classificationBox->findData(m_classification));
    }
    m_classificationBox->setEnabled(draft);
    for (int i = 0; i < m_sections.size(); ++i) {
        SectionBox *box = m_sections.at(i);
        box->heading->setReadOnly(!draft);
        box->body->setReadOnly(!draft);
        box->up->setVisible(draft);
        box->down->setVisible(draft);
        box->erase->setVisible(draft);
        // Worked out again for each box, since a move or removal changes who is first and last.
        // With three sections, index 0 has no way up, and index 2 has no way down because 2 + 1 is
        // not below 3.
        box->up->setEnabled(i > 0);
        box->down->setEnabled(i + 1 < m_sections.size());
    }
    m_addSection->setVisible(draft);

    const QList<StepButton> offered = stepButtonsFor(m_status);
    for (const auto &[which, button] : std::as_const(m_stepButtons)) {
        button->setVisible(offered.contains(which));
        // A running write disables all the buttons. Otherwise only "Save draft" has a further
        // condition: on a freshly loaded draft it is disabled while "Submit for review" can be
        // pressed.
        button->setEnabled(!writing && (which != StepButton::SaveDraft || m_unsaved));
    }

    const QString error = m_error.value_or(QString());
    // The panels have no state of their own. They follow the error text, so clearing m_error
    // closes them.
    m_overridePanel->setVisible(asksOverride(error));
    m_overrideButton->setEnabled(!writing && overrideReady(m_overrideReason->text()));
    m_waiverPanel->setVisible(asksWaiver(error, m_status));
    m_waiverButton->setEnabled(!writing && waiverReady(m_waiverReason->text(), m_waiverReference->text()));
    m_content->show();
}

// After the write guard has let go: the buttons it held follow the state again.
void VersionEditor::refreshSoon()
{
    // The editor is the timer's context object, so a refresh still queued when the editor is
    // deleted does not run.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void VersionEditor::rebuildGovernance()
{
    // What the two sections read of the editor, and its load as their reload.
    PlatformMore::VersionSectionsView view;
    view.versionId = m_id;
    view.status = m_status;
    view.governance = m_governance;
    view.reviews = m_reviews;
    // A section may hold this callback longer than the editor lives, so it carries a QPointer and
    // falls back to noReload.
    view.reload = [editor = QPointer<VersionEditor>(this)]() -> QCoro::Task<void> { return editor ? editor->load() : noReload(); };
    // The previous widget goes in and the new one comes back. The result has to be stored, or the
    // next load would not know which widget to replace.
    m_approvals = swapView(m_approvalsSlot, m_approvals, m_more.approvalsSection(view));
    m_review = swapView(m_reviewSlot, m_review, m_more.legalReviewSection(view));
}

void VersionEditor::apply(const json::object &version, std::optional<json::object> governance, Records reviews)
{
    // Held for the whole call, because section boxes and the two lower sections may be removed or
    // replaced below.
    const KeepFocus keep(this);
    // Never emptied again: from here on the content is shown, and a later failed load is reported
    // in the error line above it.
    m_version = version;
    m_status = s(jf(version, "status"));
    m_governance = std::move(governance);
    m_reviews = std::move(reviews);
    // A fresh version makes the last refusal outdated, and with it the override or waiver form it
    // had opened.
    m_error.reset();
    const VersionForm loaded = formOf(version);
    // Setting a text can fire the same onChanged as typing. The flag keeps edited from marking the
    // draft as unsaved and from refreshing while the form is half filled.
    m_applying = true;
    m_label->setText(loaded.label);
    m_date->setText(loaded.effectiveDate);
    m_classification = loaded.classification;
    m_reconfirm = loaded.reconfirm;
    // The boxes there are take the loaded sections in order; the rest go or are added.
    while (m_sections.size() > loaded.sections.size()) {
        // Taken from the end, so the remaining boxes keep their positions. With three boxes and
        // two loaded sections the third goes and the first two are refilled.
        SectionBox *gone = m_sections.takeLast();
        m_sectionsLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    for (int i = 0; i < loaded.sections.size(); ++i) {
        if (i < m_sections.size()) {
            // An equal text is not set again, so the field being typed in keeps its cursor when a
            // reload brings back the same wording.
            if (m_sections.at(i)->heading->text() != loaded.sections.at(i).heading)
                m_sections.at(i)->heading->setText(loaded.sections.at(i).heading);
            if (m_sections.at(i)->body->text() != loaded.sections.at(i).body)
                m_sections.at(i)->body->setText(loaded.sections.at(i).body);
        } else {
            // Appends to m_sections, so the list grows in step with i and the next round again
            // finds i equal to its size.
            addSection(loaded.sections.at(i));
        }
    }
    m_applying = false;
    // The fields now hold what was loaded, so there is nothing left to save. This is cleared
    // before refresh, which disables "Save draft" on it.
    m_unsaved = false;
    rebuildGovernance();
    refresh();
}

// Texts are read from the fields, which hold the only copy of what is typed. The classification
// and its re-confirmations come from the members.
VersionForm VersionEditor::form() const
{
    VersionForm f;
    f.label = m_label->text();
    f.effectiveDate = m_date->text();
    f.classification = m_classification;
    f.reconfirm = m_reconfirm;
    for (const SectionBox *box : m_sections)
        f.sections << box->text();
    return f;
}

json::array VersionEditor::sections() const { return sectionsForm(form().sections); }

// ---- Editing -----------------------------------------------------------------------------------------

void VersionEditor::edited()
{
    if (m_applying)
        return;
    m_unsaved = true;
    refresh();
}

// Which box changed does not matter, because a save sends the whole form.
void VersionEditor::sectionChanged(SectionBox *) { edited(); }

SectionBox *VersionEditor::addSection(const SectionText &text)
{
    auto *box = new SectionBox(
        m_kit, [this](SectionBox *b) { sectionChanged(b); }, [this](SectionBox *b, int by) { moveSection(b, by); },
        [this](SectionBox *b) { removeSection(b); });
    // The old value is put back instead of false, because apply calls this with the flag already
    // set and fills further sections afterwards. A plain false would turn those texts into edits.
    const bool was = m_applying;
    m_applying = true;
    box->heading->setText(text.heading);
    box->body->setText(text.body);
    m_applying = was;
    m_sections << box;
    m_sectionsLayout->addWidget(box);
    return box;
}

void VersionEditor::moveSection(SectionBox *box, int by)
{
    const int from = int(m_sections.indexOf(box));
    const int to = from + by;
    // Covers a box no longer in the list as well as a move past either end: with three sections,
    // index 2 moved by 1 gives 3 and is refused.
    if (from < 0 || to < 0 || to >= m_sections.size())
        return;
    // The box itself moves, its fields with it (what is typed, the focus, the cursor).
    m_sections.move(from, to);
    // Taken out first, so that the insert position matches the list. For A B C with A moved down,
    // the list is B A C; the layout becomes B C, and inserting at 1 gives B A C.
    m_sectionsLayout->removeWidget(box);
    m_sectionsLayout->insertWidget(to, box);
    m_unsaved = true;
    refresh();
}

void VersionEditor::removeSection(SectionBox *box)
{
    const int at = int(m_sections.indexOf(box));
    // A removed box lives on until the event loop deletes it, so a second press on it ends here.
    if (at < 0)
        return;
    const KeepFocus keep(this);
    m_sections.removeAt(at);
    m_sectionsLayout->removeWidget(box);
    box->hide();
    box->deleteLater(); // later: the press came from its own icon
    m_unsaved = true;
    refresh();
}

// ---- Loading -------------------------------------------------------------------------------------------

QCoro::Task<void> VersionEditor::load()
{
    // Taken before the first await, so a load started later makes this one outdated at once.
    const LoadTicket::Ticket ticket = m_loads.take();
    WebKit &kit = m_kit;
    const QString id = m_id;
    json::object version;
    try {
        auto reading = guarded(this, kit.call(QStringLiteral("GET"), ApiPath("/api/compliance/versions/{}", id)));
        version = co_await std::move(reading);
    } catch (const ScreenClosed &) {
        // The editor no longer exists in this case. Handling it as an ordinary failure would touch
        // deleted members.
        throw;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // An overtaken load stays silent about its failure too, since a newer one will bring its
        // own result.
        if (!m_loads.isNewest(ticket))
            co_return;
        // Without a version the failure takes the place of the loading line. With one, the wording
        // stays on screen and the failure appears above it.
        if (!m_version)
            m_firstFailure = failureText(failure);
        else
            m_error = failureText(failure);
        refresh();
        co_return;
    }
    // Either of the other two may fail on its own: the sections then read as empty.
    std::optional<json::object> governance;
    {
        // outcome gives a failure back as a missing value and does not throw it, so a refused
        // governance request still lets the version through.
        auto reading = outcome(this, kit.call(QStringLiteral("GET"), ApiPath("/api/compliance/versions/{}/governance", id)));
        Outcome<json::object> got = co_await std::move(reading);
        governance = std::move(got.value);
    }
    Records reviews;
    {
        auto reading = outcome(this, kit.call(QStringLiteral("GET"), ApiPath("/api/compliance/versions/{}/reviews", id)));
        Outcome<json::object> got = co_await std::move(reading);
        if (got.value)
            reviews = rowsOf(json::value(std::move(*got.value)));
    }
    // Asked again after all three replies, so the version, its governance and its reviews are
    // taken over together or not at all.
    if (!m_loads.isNewest(ticket))
        co_return;
    apply(version, std::move(governance), std::move(reviews));
}

// ---- Writes ----------------------------------------------------------------------------------------------

QCoro::Task<bool> VersionEditor::save()
{
    // One snapshot serves both the request and the later comparison. Reading the fields again in
    // the check would compare the stored version with text typed after sending.
    const json::object sent = saveBody(form());
    // The lambdas below capture this pointer and a copy of the id and leave out the editor, so
    // they reach none of its members when they run.
    WebKit *kit = &m_kit;
    const QString id = m_id;
    // An answer that did not arrive: the version read back tells whether it holds the wording.
    WriteCheck check{.what = QStringLiteral("the draft"), .find = [kit, id, sent]() -> QCoro::Task<std::optional<bool>> {
                         const json::object version = co_await kit->call(QStringLiteral("GET"), ApiPath("/api/compliance/versions/{}", id));
                         co_return holdsSaved(version, sent);
                     }};
    auto saving = guarded(this, kit->run([kit, id, sent]() -> QCoro::Task<void> {
        return discarded(kit->call(QStringLiteral("PUT"), ApiPath("/api/compliance/versions/{}", id), json::value(sent)));
    }, QStringLiteral("Draft saved."), std::move(check)));
    co_return co_await std::move(saving);
}

QCoro::Task<void> VersionEditor::step(Step st, std::optional<json::object> body)
{
    // The press's request keys, for the step sent after a save has been awaited.
    std::shared_ptr<RequestKeys> keys = RequestKeyScope::current();
    // A caller outside a press has no current keys, so a fresh set is made and shared by the save
    // and the step.
    if (!keys)
        keys = std::make_shared<RequestKeys>();
    // The step request carries no wording, so the edits have to reach the backend first:
    // submitting an edited draft sends the PUT, then the POST. Outside a draft the fields are
    // read-only and this is skipped.
    if (m_unsaved && isDraft()) {
        auto saving = [this, &keys] {
            // The scope covers only the start of the save and ends before the await. Held across
            // it, the keys would also be current for other code that runs in the meantime.
            const RequestKeyScope scope(keys);
            return save();
        }();
        if (!co_await std::move(saving))
            co_return; // its toast has said why
    }
    WebKit *kit = &m_kit;
    const QString id = m_id;
    // Noted before sending, because the check needs the status as it was at the press, and a load
    // in between could replace m_status.
    const QString before = m_status;
    // A step without details still sends an empty object as its body.
    const json::value sent = body ? json::value(std::move(*body)) : json::value(json::object());
    // An answer that did not arrive: done when the version has left the status it had.
    WriteCheck check{.what = st.what, .find = [kit, id, before]() -> QCoro::Task<std::optional<bool>> {
                         const json::object version = co_await kit->call(QStringLiteral("GET"), ApiPath("/api/compliance/versions/{}", id));
                         // Any other status counts as done: for a step sent from DRAFT, a version
                         // read back as DRAFT means it did not happen.
                         co_return s(jf(version, "status")) != before;
                     }};
    const ApiPath path(QStringLiteral("/api/compliance/versions/{}/") + st.action, id);
    auto sending = [&] {
        // The same keys as for the save, made current again because that scope ended before the
        // await.
        const RequestKeyScope scope(keys);
        return guarded(this, runQuietly(*kit, [kit, path, sent]() -> QCoro::Task<void> {
            return discarded(kit->call(QStringLiteral("POST"), path, sent));
        }, std::move(check)));
    }();
    const QuietOutcome got = co_await std::move(sending);
    if (got.done) {
        // Set before the reload, so the message is already on screen while the new version is
        // being read.
        m_success = st.message;
        m_error.reset();
        refresh();
        // Brings in the new status, and with it the buttons, the read-only state and the two lower
        // sections.
        auto reloading = guarded(this, load());
        co_await std::move(reloading);
        // Spawned on the page and not on the editor, so closing the dialog does not cut this
        // reload short.
        spawn(m_host.page(), m_host._load());
    } else if (got.refusal) {
        // The edits stay; the text may open the override or the waiver form.
        m_error = *got.refusal;
        // Old good news must not stand beside a refusal. m_unsaved is left alone, because nothing
        // was reloaded.
        m_success.reset();
        refresh();
    }
}

void VersionEditor::startStep(Step st, std::optional<json::object> body)
{
    if (m_writes.start(this, [this, st, body]() -> QCoro::Task<void> {
            // The inner lambda captures nothing and takes its values as parameters. A coroutine
            // copies parameters into its own frame, while captures stay in the lambda object,
            // which may be gone when the coroutine resumes.
            return [](VersionEditor *self, Step st, std::optional<json::object> body) -> QCoro::Task<void> {
                co_await self->step(std::move(st), std::move(body));
                // Not reached when step ends with an exception, as it does once the editor is
                // closed, so self is not used after that.
                self->refreshSoon();
            }(this, st, body);
        }))
        refresh();
}

void VersionEditor::pressSave()
{
    const bool started = m_writes.start(this, [this]() -> QCoro::Task<void> {
        // The editor is passed as a parameter and not captured, for the same reason as in
        // startStep.
        return [](VersionEditor *self) -> QCoro::Task<void> {
            auto saving = self->save();
            // Reloads only after a successful save, because apply overwrites the fields: after a
            // refusal that would throw away what was typed.
            if (co_await std::move(saving)) {
                auto reloading = guarded(self, self->load());
                co_await std::move(reloading);
            }
            self->refreshSoon();
        }(this);
    });
    if (started)
        refresh();
}

void VersionEditor::pressStep(StepButton button) { startStep(stepOf(button), std::nullopt); }

void VersionEditor::pressOverride()
{
    // Tests the same condition as the button's enabling, so the request body is not built from a
    // reason that is too short.
    if (!overrideReady(m_overrideReason->text()))
        return;
    startStep(overrideStep(), overrideBody(m_overrideReason->text()));
}

void VersionEditor::pressWaiver()
{
    // Both texts must qualify, as for the button: a long enough reason without a reference ends
    // here.
    if (!waiverReady(m_waiverReason->text(), m_waiverReference->text()))
        return;
    startStep(waiverStep(), waiverBody(m_waiverReason->text(), m_waiverReference->text()));
}

QCoro::Task<void> VersionEditor::askRetire()
{
    // The question is asked outside the write guard, so an open dialog does not block the other
    // buttons. Only a yes leads to startStep.
    auto asking = guarded(this, m_kit.ask(QStringLiteral("Retire this version?"), [](std::function<void()>) -> QWidget * {
        QLabel *text = kitText(QStringLiteral("It will no longer be usable."), TextRole::Body);
        text->setWordWrap(true);
        return text;
    }, QStringLiteral("Retire"), WebKit::DialogOptions{.destructive = true}));
    if (co_await std::move(asking))
        startStep(stepOf(StepButton::Retire), std::nullopt);
}

QCoro::Task<void> VersionEditor::askDiscard()
{
    auto asking = guarded(this, m_kit.ask(QStringLiteral("Discard this draft?"), [](std::function<void()>) -> QWidget * {
        QLabel *text = kitText(QStringLiteral("This deletes the draft."), TextRole::Body);
        text->setWordWrap(true);
        return text;
    }, QStringLiteral("Discard"), WebKit::DialogOptions{.destructive = true}));
    if (!co_await std::move(asking))
        co_return;
    // The lambda only returns the task of a member coroutine, whose frame holds the editor pointer
    // itself, so no inner lambda is needed here.
    if (m_writes.start(this, [this]() -> QCoro::Task<void> { return discard(); }))
        refresh();
}

QCoro::Task<void> VersionEditor::discard()
{
    WebKit *kit = &m_kit;
    const QString id = m_id;
    // An answer that did not arrive: done when the version can no longer be found.
    WriteCheck check{.what = QStringLiteral("the discard"), .find = [kit, id]() -> QCoro::Task<std::optional<bool>> {
                         try {
                             co_await kit->call(QStringLiteral("GET"), ApiPath("/api/compliance/versions/{}", id));
                         } catch (const ApiException &e) {
                             // Not found is the proof that the discard went through. Any other
                             // error says nothing about the draft and is passed on.
                             if (e.status == 404)
                                 co_return true;
                             throw;
                         }
                         // The version could still be read, so the deletion did not take place.
                         co_return false;
                     }};
    auto deleting = guarded(this, kit->run([kit, id]() -> QCoro::Task<void> {
        return discarded(kit->call(QStringLiteral("DELETE"), ApiPath("/api/compliance/versions/{}", id)));
    }, QStringLiteral("Discarded."), std::move(check)));
    if (co_await std::move(deleting)) {
        // The list behind the dialog is reloaded first. closeEditor only queues the closing, so
        // this coroutine can still finish normally.
        spawn(m_host.page(), m_host._load());
        closeEditor();
        co_return;
    }
    // Only after a failed discard: the editor stays open and its buttons have to be enabled again.
    refreshSoon();
}

void VersionEditor::closeEditor()
{
    // Queued: the dialog's close ends the editor, which must not happen under its own call.
    if (auto *dialog = qobject_cast<QDialog *>(window()))
        QTimer::singleShot(0, dialog, [d = QPointer<QDialog>(dialog)] {
            // The user may have closed the dialog between the queueing and this call. The QPointer
            // covers a deleted dialog and the visibility test one that is already closed.
            if (d && d->isVisible())
                d->accept();
        });
}

} // namespace

QCoro::Task<void> PlatformMore::versionDialog(QString versionId)
{
    // Created without a parent, so until the dialog takes it in, nothing but the guard below would
    // delete it.
    QPointer<VersionEditor> editor = new VersionEditor(*this, m_host, versionId);
    // Whatever ends the dialog (its "Close", a discard, the console page going) ends the editor.
    struct Ends
    {
        QPointer<VersionEditor> editor;
        // Runs when this coroutine's frame ends, also through an exception. If the dialog has
        // already deleted the editor, the QPointer is null and delete does nothing.
        ~Ends() { delete editor.data(); }
    } ends{editor};
    // Starts reading before the dialog opens; the editor shows its loading line until the reply is
    // there.
    spawn(editor.data(), editor->load());
    // Hands over the existing editor instead of making one. An empty widget stands in if it is
    // already gone, so the workbench does not receive a null pointer.
    WorkbenchBody body = [editor](std::function<void()>) -> QWidget * { return editor ? static_cast<QWidget *>(editor.data()) : new QWidget; };
    // Guarded by the page and not by the editor: when the console page goes, the wait ends and the
    // guard above still deletes the editor.
    co_await guarded(m_host.page(), workbench(QStringLiteral("Version"), std::move(body), 820));
}
