// The assignment of a document's published version to a role or a person, and the comparison of
// two of its wordings (the backend compares; the dialog shows its answer).
#include "screens/platform/platform_more.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/action_dialog.h"
#include "kit/columns.h"
#include "kit/kit_layout.h"
#include "kit/load_ticket.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "screens/platform/compliance_rules.h"
#include "screens/platform/platform_form.h"
#include "screens/platform/platform_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <utility>

using namespace compliance;
using platform_more::s;

namespace {

// These two strings are both the item data of the "Assign to" choice and the target type handed to
// assignmentBody, so a change here changes what the request is built from as well as what the
// handlers compare against.
const QString kRole = QStringLiteral("ROLE");
const QString kUser = QStringLiteral("USER");
const QString kDefaultRole = QStringLiteral("DOCTOR");

// Whom the assignment dialog assigns to.
struct Target
{
    // The defaults match what the dialog first shows, the role kind with kDefaultRole selected, so
    // an untouched dialog already describes a complete target. Type and id belong together:
    // whoever changes the type must replace the id too.
    QString type = kRole;
    QString id = kDefaultRole;
};

// What one comparison dialog holds while it is open.
struct CompareState
{
    Options options; // "Choose…" and the wordings, fixed while the dialog is open
    // The values of the two chosen wordings. An empty string means "Choose…" is still selected,
    // and compareBody then gives the Compare button nothing to run.
    QString earlier;
    QString later;
    // Both are empty until the first answer; after that runCompare sets one and clears the other,
    // so an old result never stands beside a new error.
    std::optional<json::object> result;
    std::optional<QString> error;
    // The two view settings live here and not in the widgets, because the body is built anew from
    // this state and the controls take their values from it again.
    bool changedOnly = true;
    bool sideBySide = false;
    // Only the latest "Compare" is shown: an earlier pair's late answer is dropped.
    LoadTicket loads;
};
using CompareRef = std::shared_ptr<CompareState>;

// A wrapped line of a clause. Its height comes from its width alone, worked out once per width:
// a label's own size hints lay its text out at a guessed width, at no width at all (a line per
// word) and on one line, and the layouts ask its height for a width several times, each a fresh
// layout of the text; for the hundreds of lines of a long comparison that cost more than the
// rest of the dialog.
class ClauseText : public QLabel
{
public:
    // Both hints are fixed numbers plus one line's height and never look at the text, so asking
    // for them costs no text layout. The real height comes from heightForWidth, which a
    // word-wrapped label offers to its layout.
    QSize sizeHint() const override { return QSize(120, fontMetrics().height()); }
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height()); }
    int heightForWidth(int width) const override
    {
        // The last two widths measured are remembered, and a hit returns without laying the text
        // out. The key is the width alone, so text and word wrap must be set before the first
        // call, as plain() does.
        for (const auto &[w, h] : m_heights)
            if (w == width)
                return h;
        const int height = QLabel::heightForWidth(width);
        // The slots are filled in turn. Widths 400 and 385 take slots 0 and 1 and bring m_next
        // back to 0, so a third width of 300 replaces 400 while 385 stays remembered.
        m_heights[m_next] = {width, height};
        m_next = (m_next + 1) % int(m_heights.size());
        return height;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // A new font or style changes the height of the same text at the same width. The slots are
        // emptied before the base class handles the event, so a height asked for during that
        // handling is measured afresh. m_next can stay where it is, since both slots are free.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_heights.fill({-1, 0});
        QLabel::changeEvent(event);
    }

private:
    // A width of -1 marks an empty slot, as no laid-out widget has that width. The members are
    // mutable because heightForWidth is const and still has to store what it measured.
    mutable std::array<std::pair<int, int>, 2> m_heights{{{-1, 0}, {-1, 0}}};
    mutable int m_next = 0;
};

QLabel *plain(const QString &text, const char *look, const QString &kind = QString())
{
    QLabel *label = new ClauseText;
    // The text comes from the documents, so it is shown literally: under Qt's automatic format, a
    // wording that happens to contain tags could be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setProperty("kit", look);
    // Without a kind the property is left unset, which keeps an unmarked paragraph distinct from
    // an added or removed one.
    if (!kind.isEmpty())
        label->setProperty("kind", kind);
    label->setWordWrap(true);
    return label;
}

QString kindOf(const json::object &record)
{
    // The backend's upper-case kind becomes the lower-case form the widgets carry, for example
    // "ADDED" to "added", the same spelling clauseBox writes for its change lines.
    return s(jf(record, "kind")).toLower();
}

QCoro::Task<void> runCompare(WebKit *kit, QWidget *page, CompareRef state, std::function<void()> set)
{
    // The ticket is taken before the request goes out, so tickets follow the order of the presses
    // and not the order of the answers. The state is held by value, which keeps it alive across
    // the wait even if the dialog closes.
    const LoadTicket::Ticket ticket = state->loads.take();
    auto asking = outcome(page, kit->call(QStringLiteral("GET"), ApiPath(comparePath(state->earlier, state->later))));
    Outcome<json::object> got = co_await std::move(asking);
    // If A/B is asked for and then A/C, the answer for A/B finds a newer ticket and leaves without
    // touching the state or redrawing, whichever answer arrives first.
    if (!state->loads.isNewest(ticket))
        co_return;
    // A failure also clears the previous result, so a comparison of another pair can't be mistaken
    // for the answer to this one.
    if (got.value) {
        state->result = std::move(*got.value);
        state->error.reset();
    } else {
        state->error = failureText(got.failure);
        state->result.reset();
    }
    set();
}

// One side of a side-by-side clause: its heading and the paragraphs that side holds.
QWidget *sideColumn(const QString &head, const Records &paragraphs, const char *leftOut, const char *marked)
{
    QWidget *side = column(4);
    QLabel *title = plain(head, "sideHead");
    columnOf(side)->addWidget(title);
    for (const json::object &p : paragraphs) {
        const QString kind = s(jf(p, "kind"));
        // The other side's paragraphs are skipped and this side's own changes get a mark. With an
        // unchanged A, a REMOVED B and an ADDED C, the earlier side shows A and B with B marked,
        // and the later side shows A and C with C marked.
        if (kind == QLatin1String(leftOut))
            continue;
        columnOf(side)->addWidget(plain(s(jf(p, "text")), "sideText", kind == QLatin1String(marked) ? kind.toLower() : QString()));
    }
    // The two sides seldom have the same height; the stretch takes up the spare room below the
    // shorter one, so its paragraphs stay at the top.
    columnOf(side)->addStretch(1);
    return side;
}

QWidget *clauseBox(const json::object &clause, bool sideBySide)
{
    auto *box = new QFrame;
    box->setProperty("kit", "clause");
    // This is the kind of the clause as a whole; the paragraphs inside carry their own marks.
    box->setProperty("kind", kindOf(clause));
    box->setObjectName(QStringLiteral("clause"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(4);
    col->addWidget(plain(clauseLine(clause), "clauseHead"));
    const Records paragraphs = paragraphsOf(clause);
    if (!sideBySide) {
        // A paragraph for which changeLine gives nothing is left out of the change summary. For
        // the rest there are two marks: ADDED gets "added", and whatever else has a line gets
        // "removed".
        for (const json::object &p : paragraphs)
            if (const std::optional<QString> line = changeLine(p))
                col->addWidget(plain(*line, "clauseText", s(jf(p, "kind")) == QLatin1String("ADDED") ? QStringLiteral("added") : QStringLiteral("removed")));
        return box;
    }
    auto *sides = new QHBoxLayout;
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(8);
    // The same paragraphs go to both columns with the left-out and marked kinds swapped. The equal
    // stretch of 1 shares the width evenly between them.
    sides->addWidget(sideColumn(QStringLiteral("Earlier"), paragraphs, "ADDED", "REMOVED"), 1);
    sides->addWidget(sideColumn(QStringLiteral("Later"), paragraphs, "REMOVED", "ADDED"), 1);
    col->addLayout(sides);
    return box;
}

QWidget *resultView(WebKit &kit, const CompareRef &state, const std::function<void()> &set)
{
    // The result must be present, which compareBody checks before calling. The reference is for
    // use while building only; the callbacks below hold the shared state instead, because a later
    // comparison replaces the result.
    const json::object &result = *state->result;
    QWidget *view = column(8);
    QVBoxLayout *col = columnOf(view);
    QLabel *summary = plain(summaryLine(result), "clauseHead");
    summary->setObjectName(QStringLiteral("compareSummary"));
    col->addWidget(summary);
    if (const std::optional<QString> topics = topicsLine(result)) {
        QLabel *line = kitText(*topics, TextRole::Note);
        line->setWordWrap(true);
        line->setObjectName(QStringLiteral("compareTopics"));
        col->addWidget(line);
    }
    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(12);
    // The label names the view the press leads to, not the one on show. Switching redraws from the
    // result already held and sends no request.
    QPushButton *flip = kit.btn(state->sideBySide ? QStringLiteral("Change summary") : QStringLiteral("Side by side"), [state, set] {
        state->sideBySide = !state->sideBySide;
        set();
    });
    flip->setObjectName(QStringLiteral("compareView"));
    controls->addWidget(flip);
    auto *changedOnly = new TickBox(QStringLiteral("Changed clauses only"));
    changedOnly->setObjectName(QStringLiteral("changedOnly"));
    // The tick is set before the signal is connected. In the other order, restoring a ticked box
    // would emit toggled and ask for a redraw in the middle of building one.
    changedOnly->setChecked(state->changedOnly);
    QObject::connect(changedOnly, &QCheckBox::toggled, changedOnly, [state, set](bool on) {
        state->changedOnly = on;
        set();
    });
    controls->addWidget(changedOnly);
    controls->addStretch(1);
    col->addLayout(controls);

    // The filter works on the result already held, so ticking or clearing the box needs no new
    // comparison. An empty list gets a line of its own below, so that the view does not look as if
    // it were still loading.
    const Records clauses = shownClauses(result, state->changedOnly);
    if (clauses.empty()) {
        QLabel *nothing = kitText(QStringLiteral("Nothing to show."), TextRole::Hint);
        nothing->setObjectName(QStringLiteral("nothingToShow"));
        col->addWidget(nothing);
    }
    for (const json::object &clause : clauses)
        col->addWidget(clauseBox(clause, state->sideBySide));
    return view;
}

QWidget *compareBody(WebKit &kit, QWidget *page, const CompareRef &state, const std::function<void()> &set)
{
    QWidget *box = column(6);
    QVBoxLayout *col = columnOf(box);
    WebKit *k = &kit;
    // A pointer to member lets one builder serve both drop-downs. It may capture by reference
    // because it runs only during this call; the callback inside outlives the call and so copies
    // the state, the redraw and the pointer.
    const auto choice = [&](const QString &label, const char *name, QString CompareState::*ref) {
        QComboBox *dd = kit.dd(state.get()->*ref, state->options, [state, set, ref](std::optional<QString> value) {
            // No value is stored as an empty string, the same as "Choose…", so there is a single
            // form of "not chosen" for the readiness test below.
            state.get()->*ref = value.value_or(QString());
            set();
        });
        dd->setObjectName(QString::fromLatin1(name));
        col->addWidget(KitLayout::labelled(kit, label, dd));
    };
    choice(QStringLiteral("Earlier / baseline"), "earlier", &CompareState::earlier);
    choice(QStringLiteral("Later / proposed"), "later", &CompareState::later);
    col->addSpacing(8);
    // Until both sides are chosen the button receives an empty function, so no request can be
    // built with an empty wording in its path. Each choice redraws the body, which works this out
    // again.
    const bool ready = !state->earlier.isEmpty() && !state->later.isEmpty();
    std::function<void()> compare;
    if (ready)
        compare = [k, page, state, set] { spawn(page, runCompare(k, page, state, set)); };
    QPushButton *go = kit.btn(QStringLiteral("Compare"), compare, WebKit::BtnOptions{.primary = true});
    go->setObjectName(QStringLiteral("compare"));
    col->addWidget(go, 0, Qt::AlignLeft);
    if (state->error) {
        QLabel *error = kitText(*state->error, TextRole::Error);
        error->setWordWrap(true);
        error->setObjectName(QStringLiteral("compareError"));
        col->addWidget(error);
    } else if (state->result) {
        col->addSpacing(6);
        col->addWidget(resultView(kit, state, set));
    }
    return box;
}

} // namespace

QCoro::Task<void> PlatformMore::assignDocument(QString documentId)
{
    WebKit *kit = &m_host.kit();
    QWidget *page = m_host.page();
    // The people offered; a list that cannot be read leaves only the roles to choose.
    Records users;
    // The people are read before any control is built, since the person drop-down takes its
    // options once and is not refilled while the dialog is open.
    auto reading = outcome(page, kit->call(QStringLiteral("GET"), ApiPath("/api/users")));
    Outcome<json::object> got = co_await std::move(reading);
    if (got.value)
        users = usersOf(json::value(std::move(*got.value)));

    // One target is shared by the drop-down handlers, the action's enabled rule and the action
    // itself, so what is checked is also what is sent.
    auto target = std::make_shared<Target>();
    auto form = std::make_shared<DialogForm>();
    const auto refresh = redrawOf(form);
    // Every control is built once and kept: a change of the kind shows the role or the person
    // choice and redraws the dialog for its action's rule.
    QComboBox *type = kit->dd(kRole, {{kRole, QStringLiteral("A role")}, {kUser, QStringLiteral("A person")}}, {});
    type->setObjectName(QStringLiteral("field:targetType"));
    form->add(KitLayout::labelled(*kit, QStringLiteral("Assign to"), type));
    QLabel *caption = kit->lbl(QStringLiteral("Role"));
    caption->setObjectName(QStringLiteral("targetCaption"));
    form->add(caption);
    QComboBox *role = kit->dd(kDefaultRole, roleOptions(), [target, refresh](std::optional<QString> v) {
        // The kind is tested because the type handler below also resets this drop-down when it
        // switches to a person; a callback set off by that reset must not put a role's code where
        // a person's id belongs.
        if (target->type == kRole && v)
            target->id = *v;
        refresh();
    });
    role->setObjectName(QStringLiteral("field:role"));
    form->add(role);
    QComboBox *person = kit->dd(QString(), userOptions(users), [target, refresh](std::optional<QString> v) {
        // Returning to the empty choice clears the id, which disables the action again.
        if (target->type == kUser)
            target->id = v.value_or(QString());
        refresh();
    });
    person->setObjectName(QStringLiteral("field:person"));
    person->hide();
    form->add(person);
    // The type handler reaches its sibling controls through guarded pointers, which turn null when
    // a widget is destroyed, so it can skip one that has gone.
    const QPointer<QLabel> captionRef = caption;
    const QPointer<QComboBox> roleRef = role;
    const QPointer<QComboBox> personRef = person;
    QObject::connect(type, &QComboBox::currentIndexChanged, type, [type, target, captionRef, roleRef, personRef, refresh](int index) {
        // The type is stored before the other drop-downs are reset, because their handlers decide
        // by it whether they may write the id. No selection counts as a role.
        target->type = index < 0 ? kRole : type->itemData(index).toString();
        const bool byRole = target->type == kRole;
        // An id never survives a change of kind. ROLE with DOCTOR becomes USER with an empty id,
        // so the action is disabled until a person is picked; switching back gives DOCTOR again,
        // matching the reset drop-down.
        target->id = byRole ? kDefaultRole : QString();
        if (captionRef)
            captionRef->setText(byRole ? QStringLiteral("Role") : QStringLiteral("Person"));
        if (roleRef) {
            roleRef->setCurrentIndex(roleRef->findData(kDefaultRole));
            roleRef->setVisible(byRole);
        }
        if (personRef) {
            personRef->setCurrentIndex(0);
            personRef->setVisible(!byRole);
        }
        refresh();
    });
    const QPointer<TextField> due = field(*form, QStringLiteral("Due date (optional, YYYY-MM-DD)"), QStringLiteral("dueAt"), {});

    // An empty id arises when a person is wanted but none is chosen; the role side always starts
    // from a default.
    WebKit::DialogOptions options{.enabled = [target] { return !target->id.isEmpty(); }, .awaitAction = true};
    Action assign = [this, kit, target, due, documentId]() -> QCoro::Task<void> {
        // The coroutine is a lambda without captures that gets everything as parameters, since
        // parameters are copied into the coroutine's frame. Captures would stay in the lambda
        // object and could be gone when the coroutine resumes. The body is built at the press,
        // from the target and due date as they stand then.
        return [](PlatformMore *self, WebKit *kit, QString documentId, json::object body) -> QCoro::Task<void> {
            QWidget *page = self->m_host.page();
            // The reply is shared because the inner action fills it while this coroutine reads it
            // afterwards, for the text of the toast.
            auto reply = std::make_shared<json::object>();
            // Whether an assignment whose answer did not arrive was made cannot be read back
            // here; assigning again only counts the people who have it already.
            auto sending = guarded(page, runQuietly(*kit, [kit, documentId, body, reply]() -> QCoro::Task<void> {
                *reply = co_await kit->call(QStringLiteral("POST"), ApiPath("/api/compliance/documents/{}/assignments", documentId), json::value(body));
            }, WriteCheck{.what = QStringLiteral("the assignment")}));
            const QuietOutcome got = co_await std::move(sending);
            // A refusal is told first, then anything not done ends here. The reply is therefore
            // read, and the console reloaded, only after a write that counts as done.
            if (got.refusal)
                kit->toast(*got.refusal);
            if (!got.done)
                co_return;
            kit->toast(assignedText(*reply));
            co_await guarded(page, self->m_host._load());
        }(this, kit, documentId, assignmentBody(target->type, target->id, due ? due->text() : QString()));
    };
    co_await guarded(page, kit->dialog(QStringLiteral("Assign the current published version"), form->body(), QStringLiteral("Assign current version"),
                                       assign, options));
}

QCoro::Task<void> PlatformMore::compareDialog(QString documentId, Records versions)
{
    WebKit *kit = &m_host.kit();
    QWidget *page = m_host.page();
    // Wordings put to counsel join the versions; a list that cannot be read offers versions only.
    Records reviews;
    auto reading = outcome(page, kit->call(QStringLiteral("GET"), ApiPath("/api/compliance/documents/{}/reviews", documentId)));
    Outcome<json::object> got = co_await std::move(reading);
    if (got.value)
        reviews = platform_more::rowsOf(json::value(std::move(*got.value)));

    auto state = std::make_shared<CompareState>();
    // The added first entry has an empty value, which is what compareBody takes as "not chosen".
    state->options = Options{{QString(), QStringLiteral("Choose…")}} + wordingOptions(versions, reviews);
    // The pair may be filled in from the start, which makes Compare ready at once, but no
    // comparison is requested until it is pressed.
    const QPair<QString, QString> start = startingPair(versions);
    state->earlier = start.first;
    state->later = start.second;
    co_await workbench(QStringLiteral("Compare wordings"), [kit, page, state](std::function<void()> set) -> QWidget * {
        return compareBody(*kit, page, state, set);
    }, 860);
}
