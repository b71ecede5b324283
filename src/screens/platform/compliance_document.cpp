// The compliance document dialog (one document: its versions, its settings, and the way into the
// version editor, the assignment and the comparison) and the new document dialog.
#include "screens/platform/platform_more.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/action_dialog.h"
#include "kit/busy_guard.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/kit_layout.h"
#include "kit/load_ticket.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "screens/platform/compliance_rules.h"
#include "screens/platform/platform_form.h"
#include "screens/platform/platform_rules.h"
#include "screens/platform/platform_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <set>

using namespace compliance;
using platform_more::s;

namespace {

// What one document dialog holds while it is open.
struct DocumentState
{
    QString id;
    // The last document read successfully, and the source of everything documentBody shows. It is
    // empty until the first load succeeds and is replaced as a whole by each later one.
    std::optional<json::object> record;
    std::optional<QString> error;
    // Lets documentBody start the first load itself, once, although it runs again for every
    // redraw.
    bool firstDisplay = true;
    // Reloads can overlap, for instance one after a setting and one after the version editor
    // closes; the ticket lets the latest one win.
    LoadTicket loads;
    // One change of the document at a time: a second press while one is on its way does nothing.
    BusyGuard writing;
};
using State = std::shared_ptr<DocumentState>;

QCoro::Task<void> load(PlatformHost *host, State state, std::function<void()> set)
{
    WebKit *kit = &host->kit();
    // Taken before the request, so a reload started later outranks this one even if its answer
    // comes back first.
    const LoadTicket::Ticket ticket = state->loads.take();
    auto reading = outcome(host->page(), kit->call(QStringLiteral("GET"), ApiPath("/api/compliance/documents/{}", state->id)));
    Outcome<json::object> got = co_await std::move(reading);
    // An older answer could bring back values from before a change, so it is dropped without a
    // redraw.
    if (!state->loads.isNewest(ticket))
        co_return;
    if (got.value) {
        state->record = std::move(*got.value);
        state->error.reset();
    } else {
        // A reload that fails keeps what was shown; the message stands only while nothing was.
        state->error = failureText(got.failure);
    }
    set();
}

// After a change whose answer did not arrive: the document read again, and whether it shows the
// change (`shows`).
WriteCheck documentCheck(WebKit *kit, QString id, QString what, std::function<bool(const json::object &)> shows)
{
    // The lambda copies the client, the id and the test, because it may run long after this
    // function has returned. The answer is judged by the document's present value: if it already
    // shows the wanted value, the change counts as made.
    return WriteCheck{.what = std::move(what), .find = [kit, id, shows]() -> QCoro::Task<std::optional<bool>> {
                          const json::object document = co_await kit->call(QStringLiteral("GET"), ApiPath("/api/compliance/documents/{}", id));
                          co_return shows(document);
                      }};
}

// One change of the document, then the dialog and the console's list loaded again. A refusal
// redraws the dialog, so its tick box and drop-down show the record's values again.
QCoro::Task<void> act(PlatformHost *host, State state, std::function<void()> set, QString method, QString suffix, json::object body,
                      QString message, WriteCheck check)
{
    WebKit *kit = &host->kit();
    // The suffix joins the pattern before the id is filled in: with id "d1" and suffix
    // "/enforcement" the path is /api/compliance/documents/d1/enforcement.
    const ApiPath path(QStringView(QStringLiteral("/api/compliance/documents/{}") + suffix), state->id);
    // The reply is thrown away, since the load below reads the whole document again and is the one
    // source of what the dialog shows.
    auto sending = guarded(host->page(), kit->run([kit, method, path, body]() -> QCoro::Task<void> {
        return discarded(kit->call(method, path, json::value(body)));
    }, message, std::move(check)));
    if (!co_await std::move(sending)) {
        set();
        co_return;
    }
    // The reload is awaited as part of the guarded change, so the dialog has its new values before
    // the change is over. The console's list is merely started, as nothing here depends on it.
    co_await load(host, state, set);
    spawn(host->page(), host->_load());
}

// Starts a change under the dialog's guard; while one is on its way the press is dropped and the
// dialog shows the record's values again.
void startChange(PlatformHost *host, const State &state, std::function<void()> set, QString method, QString suffix, json::object body,
                 QString message, WriteCheck check)
{
    // Everything is captured by copy because the change goes on after this function returns; act
    // then takes its own copies as coroutine parameters.
    const bool started = state->writing.start(host->page(), [=]() -> QCoro::Task<void> {
        return act(host, state, set, method, suffix, body, message, check);
    });
    // The control has already moved under the user's hand although nothing was sent, so without
    // this redraw it would show a value the document does not have.
    if (!started)
        set();
}

QCoro::Task<void> openVersion(PlatformMore *more, PlatformHost *host, State state, std::function<void()> set, QString versionId)
{
    // The reload follows however the editor ended, because the version may have been changed or
    // published while it was open.
    co_await guarded(host->page(), more->versionDialog(versionId));
    co_await load(host, state, set);
}

// A creation through the kit's runner whose refusal is toasted in the backend's own words (no
// "Error: " before them); whether it was written.
QCoro::Task<bool> writeTellingRefusal(QWidget *page, WebKit *kit, Action action, WriteCheck check)
{
    auto sending = guarded(page, runQuietly(*kit, std::move(action), std::move(check)));
    const QuietOutcome got = co_await std::move(sending);
    // The refusal is told here, so a caller needs just the returned flag to decide whether to go
    // on.
    if (got.refusal)
        kit->toast(*got.refusal);
    co_return got.done;
}

QCoro::Task<void> createVersion(PlatformMore *more, PlatformHost *host, State state, std::function<void()> set)
{
    WebKit *kit = &host->kit();
    QWidget *page = host->page();
    const QString id = state->id;
    // Filled by whichever learns the new version's id: the reply to the creation, or the check
    // that reads the document when no reply came.
    auto created = std::make_shared<QString>();
    // The ids the dialog knew before the request. They let the check tell the version just created
    // from one that was already there.
    std::set<QString> known;
    if (state->record)
        for (const json::object &v : versionsOf(*state->record))
            known.insert(s(jf(v, "id")));
    // An answer that did not arrive: the document's open version, when it is a new one, is this.
    WriteCheck check{.what = QStringLiteral("the new version"), .find = [kit, id, known, created]() -> QCoro::Task<std::optional<bool>> {
                         const json::object document = co_await kit->call(QStringLiteral("GET"), ApiPath("/api/compliance/documents/{}", id));
                         const std::optional<json::object> open = summaryOf(document, "openVersion");
                         // With v1 and v2 known, an open v3 must be the one just asked for, so the
                         // creation counts as done and v3 is remembered. If v2 is the open one, or
                         // none is open, nothing new was written.
                         if (!open || known.contains(s(jf(*open, "id"))))
                             co_return false;
                         *created = s(jf(*open, "id"));
                         co_return true;
                     }};
    const bool done = co_await writeTellingRefusal(page, kit, [kit, id, created]() -> QCoro::Task<void> {
        const json::object reply = co_await kit->call(QStringLiteral("POST"), ApiPath("/api/compliance/documents/{}/versions", id), json::value(json::object()));
        *created = s(jf(reply, "id"));
    }, std::move(check));
    // Nothing was created, so the dialog keeps what it shows and no editor opens.
    if (!done)
        co_return;
    // The dialog is brought up to date before the editor opens over it, and again once the editor
    // has closed, because editing can change the lines shown here.
    co_await load(host, state, set);
    spawn(page, host->_load());
    // A reply without an id still means a version was made; there is just nothing to open, and the
    // reloaded dialog lists it.
    if (created->isEmpty())
        co_return;
    co_await guarded(page, more->versionDialog(*created));
    co_await load(host, state, set);
}

QCoro::Task<void> enforceAfterAsking(PlatformHost *host, State state, std::function<void()> set, WriteCheck check)
{
    WebKit *kit = &host->kit();
    WebKit::BodyBuilder body = [](std::function<void()>) -> QWidget * {
        QLabel *text = kitText(QStringLiteral("People who have not accepted it will be required to do so."), TextRole::Body);
        text->setWordWrap(true);
        return text;
    };
    auto asking = guarded(host->page(), kit->ask(QStringLiteral("Enforce this document?"), body, QStringLiteral("Enforce"),
                                                 WebKit::DialogOptions{.destructive = true}));
    // The drop-down already shows the new mode when the question appears, so declining must redraw
    // it to the record's value.
    if (!co_await std::move(asking)) {
        set();
        co_return;
    }
    // The guard is taken only after the answer, so an open question does not block other changes.
    // If another change is on its way by then, startChange drops this one and redraws.
    startChange(host, state, set, QStringLiteral("PATCH"), QStringLiteral("/enforcement"), jobject({{"mode", QStringLiteral("ENFORCED")}}),
                QStringLiteral("Enforcement updated."), std::move(check));
}

QLabel *wrapped(const QString &text, TextRole role, const char *name = nullptr)
{
    QLabel *label = kitText(text, role);
    label->setWordWrap(true);
    // Labels without a name get no object name.
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The dialog's content for what it holds now.
QWidget *documentBody(PlatformMore *more, PlatformHost *host, const State &state, std::function<void()> set)
{
    WebKit &kit = host->kit();
    WebKit *k = &kit;
    QWidget *page = host->page();
    // The flag is cleared before the load starts, because the load ends in a redraw that runs this
    // function again; with the flag still set, every redraw would start another load.
    if (state->firstDisplay) {
        state->firstDisplay = false;
        spawn(page, load(host, state, set));
    }
    QWidget *box = column(8);
    QVBoxLayout *col = columnOf(box);
    // Without a record there is either the failure of the first load or the loading line. Once a
    // record is there, a failed reload no longer reaches this branch.
    if (!state->record) {
        col->addWidget(state->error ? wrapped(*state->error, TextRole::Error, "documentError") : wrapped(QStringLiteral("Loading…"), TextRole::Hint));
        return box;
    }
    // This reference is good for the build only, since a reload replaces the record. The callbacks
    // copy the ids they need or go through the shared state.
    const json::object &doc = *state->record;
    const QString id = state->id;
    col->addWidget(wrapped(s(jf(doc, "title")), TextRole::NameTitle, "documentTitle"));
    col->addWidget(wrapped(headerLine(doc), TextRole::Note, "documentLine"));

    const std::optional<json::object> open = summaryOf(doc, "openVersion");
    // The rule that supplies the label also decides whether the button exists: no label, no
    // creation offered.
    if (const std::optional<QString> create = createVersionLabel(doc)) {
        QPushButton *b = kit.btn(*create, [more, host, state, set] {
            // The result of start is ignored here, unlike in startChange: a button has no value to
            // put back when its press is dropped.
            state->writing.start(host->page(), [=]() -> QCoro::Task<void> { return createVersion(more, host, state, set); });
        }, WebKit::BtnOptions{.primary = true});
        state->writing.add(b);
        col->addWidget(b, 0, Qt::AlignLeft);
    }
    if (open) {
        // The id is copied into the callback, so the button keeps opening the version it was
        // labelled with.
        QPushButton *b = kit.btn(openVersionLabel(*open), [more, host, state, set, versionId = s(jf(*open, "id"))] {
            spawn(host->page(), openVersion(more, host, state, set, versionId));
        });
        col->addWidget(b, 0, Qt::AlignLeft);
    }

    auto *legal = new TickBox(QStringLiteral("Legal counsel review required before publication"));
    legal->setObjectName(QStringLiteral("legalReviewRequired"));
    legal->setChecked(J(doc)["legalReviewRequired"].flag());
    // The signal is clicked and not toggled, so only a user's press sends a change; setting the
    // tick from the record while building does not.
    QObject::connect(legal, &QCheckBox::clicked, legal, [host, state, set, k, id](bool ticked) {
        startChange(host, state, set, QStringLiteral("PATCH"), QStringLiteral("/legal-review-required"), jobject({{"required", ticked}}),
                    QStringLiteral("Setting updated."),
                    documentCheck(k, id, QStringLiteral("the setting"), [ticked](const json::object &d) { return J(d)["legalReviewRequired"].flag() == ticked; }));
    });
    state->writing.add(legal);
    col->addWidget(legal);

    if (offersEnforcement(doc)) {
        col->addWidget(kit.lbl(QStringLiteral("Enforcement mode")));
        QComboBox *mode = kit.dd(s(jf(doc, "enforcement")), enforcementOptions(), [host, state, set, k, id](std::optional<QString> choice) {
            // The callback reads the record at the time of the choice and not as it was when the
            // drop-down was built, so a reload in between is taken into account.
            if (!state->record)
                return;
            const EnforcementStep step = enforcementStep(choice, *state->record);
            if (step == EnforcementStep::Nothing)
                return;
            // The choice is read without a test, so enforcementStep has to answer Nothing for an
            // empty one; the return above relies on that.
            const QString chosen = *choice;
            WriteCheck check = documentCheck(k, id, QStringLiteral("the enforcement mode"),
                                             [chosen](const json::object &d) { return J(d)["enforcement"].str() == chosen; });
            // Of the two remaining steps, Ask goes through the confirmation and the other is sent
            // at once. Both end in startChange with the same check, so guard and redraw work
            // alike.
            if (step == EnforcementStep::Ask)
                spawn(host->page(), enforceAfterAsking(host, state, set, std::move(check)));
            else
                startChange(host, state, set, QStringLiteral("PATCH"), QStringLiteral("/enforcement"), jobject({{"mode", chosen}}),
                            QStringLiteral("Enforcement updated."), std::move(check));
        });
        mode->setObjectName(QStringLiteral("enforcement"));
        state->writing.add(mode);
        col->addWidget(mode);
    }

    const Records versions = versionsOf(doc);
    QList<QWidget *> actions;
    // A comparison needs two versions, so a document with one gets no button. The list is copied
    // into the callback and stays as it was when the button was built.
    if (versions.size() >= 2)
        actions << kit.btn(QStringLiteral("Compare versions"), [more, host, id, versions] { spawn(host->page(), more->compareDialog(id, versions)); });
    // What is assigned is the published version, so the button is absent until the document has
    // one.
    if (summaryOf(doc, "published"))
        actions << kit.btn(QStringLiteral("Assign to people…"), [more, host, id] { spawn(host->page(), more->assignDocument(id)); });
    if (!actions.isEmpty())
        col->addWidget(flowRow(actions, 8));

    col->addSpacing(6);
    col->addWidget(kit.heading(QStringLiteral("Version history")));
    if (versions.empty())
        col->addWidget(wrapped(QStringLiteral("No versions yet."), TextRole::Note, "noVersions"));
    for (const json::object &v : versions) {
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        QLabel *text = wrapped(versionLine(v), TextRole::Body, "versionLine");
        row->addWidget(text, 1);
        // The rows use the same path as the open version's button above: the editor first, then a
        // reload of this dialog.
        row->addWidget(kit.btn(versionAction(v), [more, host, state, set, versionId = s(jf(v, "id"))] {
            spawn(host->page(), openVersion(more, host, state, set, versionId));
        }));
        col->addWidget(line);
    }
    return box;
}

} // namespace

QCoro::Task<void> PlatformMore::documentDialog(QString documentId)
{
    // The builder passed to workbench holds this state, and with it the record and the guard,
    // across redraws. Nothing is loaded here; the first build does that.
    auto state = std::make_shared<DocumentState>();
    state->id = documentId;
    PlatformHost *host = &m_host;
    co_await workbench(QStringLiteral("Document"), [this, host, state](std::function<void()> set) -> QWidget * {
        return documentBody(this, host, state, std::move(set));
    });
}

QCoro::Task<void> PlatformMore::newComplianceDocument()
{
    WebKit *kit = &m_host.kit();
    auto form = std::make_shared<DialogForm>();
    const auto refresh = redrawOf(form);
    // Holds the class, the audience and the ticks as they are chosen. The code and the title are
    // not kept here but read from their fields when needed.
    auto choices = std::make_shared<NewDocument>();
    // Each keystroke redraws the dialog, so that the action's enabled rule is worked out again;
    // the title field gets the same redraw.
    TextField *codeField = kit->tf({.hint = QStringLiteral("EXAMPLE_POLICY"), .onChanged = [refresh](const QString &) { refresh(); }});
    codeField->setObjectName(QStringLiteral("field:code"));
    form->add(KitLayout::labelled(*kit, QStringLiteral("Document code"), codeField));
    const QPointer<TextField> code = codeField;
    const QPointer<TextField> title = field(*form, QStringLiteral("Title"), QStringLiteral("title"), {.set = refresh});

    // Choosing nothing keeps the previous choice.
    QComboBox *documentClass = kit->dd(choices->documentClass, classOptions(), [choices](std::optional<QString> v) {
        if (v)
            choices->documentClass = *v;
    });
    documentClass->setObjectName(QStringLiteral("field:documentClass"));
    form->add(KitLayout::labelled(*kit, QStringLiteral("Class"), documentClass));
    QComboBox *audience = kit->dd(choices->audience, audienceOptions(), [choices](std::optional<QString> v) {
        if (v)
            choices->audience = *v;
    });
    audience->setObjectName(QStringLiteral("field:audience"));
    form->add(KitLayout::labelled(*kit, QStringLiteral("Audience"), audience));
    // The form is captured by reference because this helper is called only below, before the
    // coroutine first waits. The handler inside lives as long as its box and so copies the shared
    // choices and the member pointer.
    const auto tick = [&form, choices](const QString &text, const char *name, bool NewDocument::*flag) {
        auto *box = new TickBox(text);
        box->setObjectName(QString::fromLatin1(name));
        QObject::connect(box, &QCheckBox::toggled, box, [choices, flag](bool on) { (*choices).*flag = on; });
        form->add(box);
    };
    tick(QStringLiteral("Requires acknowledgement"), "field:requiresAcknowledgement", &NewDocument::acknowledgement);
    tick(QStringLiteral("Requires acceptance"), "field:requiresAcceptance", &NewDocument::acceptance);
    tick(QStringLiteral("Public when published"), "field:publiclyVisible", &NewDocument::publiclyVisible);

    // Joins the choices with the present text of the two fields. The enabled rule and the request
    // both use it, so they judge and send the same values; a field that no longer exists counts as
    // empty text.
    const auto typed = [code, title, choices] {
        NewDocument f = *choices;
        f.code = code ? code->text() : QString();
        f.title = title ? title->text() : QString();
        return f;
    };
    WebKit::DialogOptions options{.enabled = [typed] { return ready(typed()); }, .awaitAction = true};
    Action create = [this, kit, typed]() -> QCoro::Task<void> {
        // As in the assignment dialog, the coroutine takes its values as parameters so that they
        // live in its own frame, and the body is fixed at the press.
        return [](PlatformMore *self, WebKit *kit, json::object body) -> QCoro::Task<void> {
            QWidget *page = self->m_host.page();
            auto id = std::make_shared<QString>();
            // Taken from the body and not from the field, so the check looks for exactly the code
            // that was sent.
            const QString codeSent = J(body)["code"].str();
            // An answer that did not arrive: the register lists a document of that code once it
            // was created (codes are unique).
            WriteCheck check{.what = QStringLiteral("the new document"), .find = [kit, codeSent, id]() -> QCoro::Task<std::optional<bool>> {
                                 json::object list = co_await kit->call(QStringLiteral("GET"), ApiPath("/api/compliance/documents"));
                                 // The first entry with that code settles it and supplies the id,
                                 // which lets the new document be opened even though the reply was
                                 // lost. No match means it was not created.
                                 for (const json::object &d : Platform::_list(std::optional<json::object>(std::move(list))))
                                     if (s(jf(d, "code")) == codeSent) {
                                         *id = s(jf(d, "id"));
                                         co_return true;
                                     }
                                 co_return false;
                             }};
            const bool done = co_await writeTellingRefusal(page, kit, [kit, body, id]() -> QCoro::Task<void> {
                const json::object reply = co_await kit->call(QStringLiteral("POST"), ApiPath("/api/compliance/documents"), json::value(body));
                *id = s(jf(reply, "id"));
            }, std::move(check));
            // After a refusal nothing is reloaded or opened, and the refusal itself has already
            // been told.
            if (!done)
                co_return;
            spawn(page, self->m_host._load());
            kit->toast(QStringLiteral("Document created"));
            // The id comes from the reply or from the check. If neither gave one, the document
            // still exists and the console's list is being reloaded, but there is no dialog to
            // open.
            if (!id->isEmpty())
                co_await guarded(page, self->documentDialog(*id));
        }(this, kit, creationBody(typed()));
    };
    co_await guarded(m_host.page(), kit->dialog(QStringLiteral("New document"), form->body(), QStringLiteral("Create document"), create, options));
}
