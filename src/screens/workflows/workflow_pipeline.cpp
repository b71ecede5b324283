// The workflow editor's body: the stage pipeline in order, the transitions, and their dialogs with
// the role field and the role picker.
#include "screens/workflows/workflows_screen.h"

#include "core/session.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"
#include "screens/workflows/workflows_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using SetupParts::iconButton;
using SetupParts::Redraw;
using namespace workflowrules;

namespace {

// The pale colour sets of the stage cards, taken by position and repeating after the eighth.
const KitColors::Tone &stageTone(int position)
{
    // Static, so the reference handed out stays valid after the return. The position counts from
    // zero and must not be negative: 7 gives red, 8 % 8 = 0 gives blue again and 9 gives green.
    static const QList<KitColors::Tone> tones{KitColors::Tones::blue,   KitColors::Tones::green,  KitColors::Tones::amber,
                                              KitColors::Tones::indigo, KitColors::Tones::orange, KitColors::Tones::slate,
                                              KitColors::Tones::yellow, KitColors::Tones::red};
    return tones[position % tones.size()];
}

QString idOf(const json::object &record) { return J(record)["id"].str(); }

// The label has no parent yet; it gets one through the layout it is added to.
QLabel *iconLabel(Icon icon, const QColor &colour, int size = 14)
{
    auto *label = new QLabel;
    label->setPixmap(KitIcons::icon(icon, colour).pixmap(size, size));
    return label;
}

} // namespace

// Shared by the line under a stage card and the row in the full list, so a transition can be
// edited or deleted from either place.
void WorkflowsScreen::addTransitionButtons(QHBoxLayout *line, const json::object &transition)
{
    QToolButton *edit = iconButton(Icon::Pencil, KitColors::grey, QStringLiteral("Edit transition"), QStringLiteral("editTransition"));
    // The transition is captured by copy: the list it comes from is local to addPipeline() and is
    // gone by the time of a click.
    connect(edit, &QToolButton::clicked, this, [this, transition] { spawn(this, trans(transition)); });
    line->addWidget(edit);
    QToolButton *del = iconButton(Icon::Trash, KitColors::red, QStringLiteral("Delete transition"), QStringLiteral("deleteTransition"));
    connect(del, &QToolButton::clicked, this, [this, transition] { spawn(this, removeTransition(transition)); });
    line->addWidget(del);
}

// Appends the whole editor body to the column without clearing it first, so a redraw needs an
// emptied column. A transition is drawn under the stage it leaves and again in the list below; one
// whose From stage is not among the stages appears in the list alone.
void WorkflowsScreen::addPipeline(QVBoxLayout *column, const json::object &workflow)
{
    // The number badge, the tone and the arrows follow the place in this list, not the stored sort
    // order: a stage with sort order 30 that stands second is shown as 2.
    const Records stages = pipeline(stagesOf(workflow));
    const Records transitions = transitionsOf(workflow);

    auto *head = new QHBoxLayout;
    head->addWidget(kitText(QStringLiteral("Stages Pipeline"), TextRole::CardTitle), 1);
    QPushButton *addStage = btn(QStringLiteral("Add Stage"), [this] { spawn(this, stage(std::nullopt)); },
                                {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
    addStage->setObjectName(QStringLiteral("addStage"));
    head->addWidget(addStage);
    column->addLayout(head);
    if (stages.empty())
        column->addWidget(kitText(QStringLiteral("No stages yet. Click \"Add Stage\" to begin designing the pipeline."), TextRole::Hint));
    for (int i = 0; i < int(stages.size()); ++i) {
        const json::object &s = stages[std::size_t(i)];
        const J st(s);
        // The leading colons are needed because the parameter `column` hides the function of that
        // name.
        QWidget *inner = ::column(6);
        QVBoxLayout *card = columnOf(inner);
        auto *top = new QHBoxLayout;
        QLabel *position = webBadge(QString::number(i + 1), stageTone(i).fg, KitColors::white, false);
        position->setObjectName(QStringLiteral("position"));
        top->addWidget(position);
        auto *names = new QVBoxLayout;
        QLabel *name = kitText(st["stage_name"].str(), TextRole::ListTitle);
        name->setObjectName(QStringLiteral("stageName"));
        names->addWidget(name);
        names->addWidget(kitText(st["stage_key"].str(), TextRole::Note));
        top->addLayout(names, 1);
        QToolButton *edit = iconButton(Icon::Pencil, KitColors::grey, QStringLiteral("Edit stage"), QStringLiteral("editStage"));
        // The stage is copied into the handler, as `stages` ends with this call while the button
        // lives on.
        connect(edit, &QToolButton::clicked, this, [this, s] { spawn(this, stage(s)); });
        top->addWidget(edit);
        QToolButton *del = iconButton(Icon::Trash, KitColors::red, QStringLiteral("Delete stage"), QStringLiteral("deleteStage"));
        connect(del, &QToolButton::clicked, this, [this, s] { spawn(this, removeStage(s)); });
        top->addWidget(del);
        card->addLayout(top);
        const QStringList roles = roleCodes(st["allowed_roles_json"]);
        if (!roles.isEmpty()) {
            QList<QWidget *> badges;
            // At most five roles get a badge and the rest become a number: seven roles give five
            // badges and "+2 more", while exactly five give no such text. A stage without roles
            // gets no row at all.
            for (const QString &role : roles.mid(0, 5)) {
                QLabel *b = webBadge(roleLabel(role));
                b->setObjectName(QStringLiteral("roleBadge"));
                badges << b;
            }
            if (roles.size() > 5) {
                QLabel *more = kitText(QStringLiteral("+%1 more").arg(roles.size() - 5), TextRole::Note);
                more->setObjectName(QStringLiteral("moreRoles"));
                badges << more;
            }
            card->addWidget(flowRow(badges, 6, 6));
        }
        for (const json::object &t : transitions) {
            const J tr(t);
            // Only outgoing transitions belong on the card; incoming ones are drawn at the stage
            // they start from.
            if (tr["from_stage_id"].str() != idOf(s))
                continue;
            auto *line = new QHBoxLayout;
            line->addWidget(iconLabel(Icon::ChevronRight, stageTone(i).fg));
            line->addWidget(kitText(tr["transition_name"].str(), TextRole::Value));
            line->addWidget(kitText(QStringLiteral("  → ") + stageName(stages, tr["to_stage_id"].str()), TextRole::Hint));
            if (tr["requires_approval"].flag()) {
                QLabel *shield = iconLabel(Icon::Shield, KitColors::amber);
                shield->setObjectName(QStringLiteral("approvalShield"));
                shield->setToolTip(QStringLiteral("Requires approval"));
                line->addWidget(shield);
            }
            line->addStretch(1);
            addTransitionButtons(line, t);
            card->addLayout(line);
        }
        QFrame *frame = webCard(inner, 10);
        frame->setObjectName(QStringLiteral("stage:") + idOf(s));
        tintCard(frame, stageTone(i));
        column->addWidget(frame);
        // Arrows stand between cards, so three stages get two and the last has none below it.
        if (i + 1 < int(stages.size())) {
            QLabel *down = iconLabel(Icon::ChevronDown, KitColors::grey);
            down->setAlignment(Qt::AlignCenter);
            column->addWidget(down);
        }
    }

    column->addWidget(kitRule());
    auto *transHead = new QHBoxLayout;
    transHead->addWidget(kitText(QStringLiteral("All Transitions"), TextRole::CardTitle), 1);
    // A transition needs two different stages, so with fewer than two the button receives an empty
    // handler. Both branches are wrapped in std::function because the conditional operator needs a
    // common type.
    QPushButton *addTransition = btn(QStringLiteral("Add Transition"),
                                     stages.size() >= 2 ? std::function<void()>([this] { spawn(this, trans(std::nullopt)); })
                                                        : std::function<void()>(),
                                     {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
    addTransition->setObjectName(QStringLiteral("addTransition"));
    transHead->addWidget(addTransition);
    column->addLayout(transHead);
    if (transitions.empty())
        column->addWidget(kitText(QStringLiteral("No transitions yet. Add transitions to control how items move between stages."), TextRole::Hint));
    for (const json::object &t : transitions) {
        const J tr(t);
        QWidget *inner = new QWidget;
        auto *line = new QHBoxLayout(inner);
        // The row drops its own margins, leaving the spacing to the card around it.
        line->setContentsMargins(0, 0, 0, 0);
        QLabel *from = webBadge(stageName(stages, tr["from_stage_id"].str()), KitColors::Tones::grey.bg, KitColors::Tones::grey.fg, false);
        from->setObjectName(QStringLiteral("from"));
        line->addWidget(from);
        line->addWidget(iconLabel(Icon::ChevronRight, KitColors::grey));
        QLabel *to = webBadge(stageName(stages, tr["to_stage_id"].str()));
        to->setObjectName(QStringLiteral("to"));
        line->addWidget(to);
        QLabel *label = kitText(tr["transition_name"].str(), TextRole::Value);
        label->setObjectName(QStringLiteral("transitionName"));
        line->addWidget(label);
        if (tr["requires_approval"].flag()) {
            QLabel *approval = webBadge(QStringLiteral("Approval"));
            approval->setObjectName(QStringLiteral("approvalBadge"));
            line->addWidget(approval);
        }
        line->addStretch(1);
        addTransitionButtons(line, t);
        QFrame *frame = webCard(inner, 8);
        frame->setObjectName(QStringLiteral("transition:") + idOf(t));
        column->addWidget(frame);
    }
}

// A summary of the chosen roles with a button that opens the picker. The list is shared with the
// calling dialog: the choice is written into it here, and the dialog's save action reads it from
// there, so no result has to be passed back.
QWidget *WorkflowsScreen::roleField(std::shared_ptr<QStringList> roles, std::function<void()> redraw)
{
    auto *field = new QWidget;
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *summary = kitText(QString(), TextRole::Hint);
    summary->setObjectName(QStringLiteral("roleSummary"));
    summary->setWordWrap(true);
    // Holds the label as a plain pointer, so after a wait it may be called only once the label is
    // known to exist.
    auto show = [summary, roles] { summary->setText(roles->isEmpty() ? QStringLiteral("None selected") : roleLabels(*roles)); };
    show();
    row->addWidget(summary, 1);
    // Becomes null when the label is destroyed, which can happen while the picker is open.
    QPointer<QLabel> guard(summary);
    QPushButton *choose = btn(QStringLiteral("Choose"), [this, roles, show, guard, redraw] {
        // The coroutine lambda captures nothing and gets everything as parameters. Parameters are
        // copied into the coroutine's frame, but captures would live in the temporary lambda
        // object, which is gone as soon as this statement ends, while the coroutine is still
        // waiting for the picker.
        spawn(this, [](WorkflowsScreen *self, std::shared_ptr<QStringList> roles, std::function<void()> show, QPointer<QLabel> guard,
                       std::function<void()> redraw) -> QCoro::Task<void> {
            // The picker works on a copy and gives back the same roles when it is not confirmed,
            // so the assignment below then changes nothing.
            const QStringList chosen = co_await guarded(self, self->pickRoles(*roles));
            *roles = chosen;
            // The shared list can be written even if the dialog has gone, but the label and the
            // redraw belong to it and are left alone in that case.
            if (guard) {
                show();
                redraw();
            }
        }(this, roles, show, guard, redraw));
    });
    choose->setObjectName(QStringLiteral("chooseRoles"));
    // Kept at the top because the summary wraps and can grow to several lines.
    row->addWidget(choose, 0, Qt::AlignTop);
    return field;
}

// Asks for a set of roles and returns it, or returns `current` unchanged if the dialog is not
// confirmed. Ticks go into a separate working list, so leaving the picker needs no undo.
QCoro::Task<QStringList> WorkflowsScreen::pickRoles(QStringList current)
{
    // Ticking appends a role, unticking drops its first occurrence; a role the picker does not
    // offer stays in the list.
    auto working = std::make_shared<QStringList>(current);
    Options options;
    for (const QString &role : workflowRoles())
        options.append({role, roleLabel(role)});
    // The boxes receive their initial ticks here, before the handlers are connected. The other way
    // round, setting a tick could append a role that the working list already has.
    auto *rows = new TickRows(options, current);
    rows->setObjectName(QStringLiteral("rolePicker"));
    for (const QString &role : workflowRoles()) {
        TickBox *box = rows->box(role);
        // The list keeps the order of ticking, not that of the boxes: with A and B chosen,
        // unticking A and ticking it again gives B, A. The handler shares ownership of the list,
        // and its connection ends with `rows`.
        connect(box, &TickBox::toggled, rows, [working, role](bool on) {
            if (on)
                working->append(role);
            else
                working->removeOne(role);
        });
    }
    auto *scroll = new QScrollArea;
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    // The size is fixed so that a long role list scrolls inside the dialog instead of stretching
    // it.
    scroll->setFixedSize(340, 420);
    const Redraw again;
    DialogOptions options2;
    options2.width = 400;
    const bool done = co_await guarded(this, ask(QStringLiteral("Select roles"), keptBody(scroll, again.fn), QStringLiteral("Done"), options2));
    co_return done ? *working : current;
}

// The common end of the stage and transition dialogs: sends the body, shows the given text on
// success, then loads the workflows again. All arguments come by value because they are needed
// across the awaits.
QCoro::Task<void> WorkflowsScreen::sendAndReload(QString method, ApiPath path, json::object body, QString done)
{
    auto sending = guarded(this, run([this, method, path, body] { return discarded(call(method, path, json::value(body))); }, done));
    // A failed call skips the reload, so the screen keeps the data it had.
    if (co_await std::move(sending))
        co_await guarded(this, loadWf());
}

// Turns role codes into the JSON form both dialogs send. No roles become null rather than an empty
// array; the dialogs present that case as "all roles" for a stage and "any admin" for an approval.
// Two roles A and B become ["A","B"], in the order chosen.
static json::value roleArray(const QStringList &roles)
{
    if (roles.isEmpty())
        return nullptr;
    json::array out;
    for (const QString &role : roles)
        out.emplace_back(json::value_from(role));
    return out;
}

// One dialog for adding and editing a stage: without `existing` it creates one. The fields are
// filled first, then connected, and the save action passes their content to sendAndReload(). With
// no current workflow it ends without opening anything.
QCoro::Task<void> WorkflowsScreen::stage(std::optional<json::object> existing)
{
    // A copy kept for the length of the dialog, independent of what becomes current meanwhile.
    const std::optional<json::object> workflow = cur();
    if (!workflow)
        co_return;
    const bool creating = !existing;
    const J st = existing ? J(*existing) : J();
    QWidget *body = column(6);
    QVBoxLayout *col = columnOf(body);
    col->addWidget(kitText(QStringLiteral("Define a step in the workflow pipeline."), TextRole::Hint));
    col->addWidget(lbl(QStringLiteral("Stage Name")));
    TextField *name = tf({.hint = QStringLiteral("e.g. Doctor Review")});
    name->setObjectName(QStringLiteral("stageName"));
    col->addWidget(name);
    col->addWidget(lbl(QStringLiteral("Stage Key (unique identifier)")));
    TextField *key = tf({.hint = QStringLiteral("e.g. doctor_review")});
    key->setObjectName(QStringLiteral("stageKey"));
    col->addWidget(key);
    col->addWidget(lbl(QStringLiteral("Sort Order")));
    TextField *order = tf({.number = true});
    order->setObjectName(QStringLiteral("sortOrder"));
    col->addWidget(order);
    // Worked out from the stages already there. It is offered for a new stage and also stands in
    // for an existing one that has no sort order.
    const QString defaultOrder = QString::number(defaultSortOrder(stagesOf(*workflow)));
    if (creating) {
        order->setText(defaultOrder);
    } else {
        // Set before the name's handler is connected below, so filling in the stored name cannot
        // rewrite the stored key.
        name->setText(st["stage_name"].str());
        key->setText(st["stage_key"].str());
        order->setText(st["sort_order"].has() ? st["sort_order"].str() : defaultOrder);
    }
    // Shared between the role field, which changes it, and the save action, which reads it.
    auto roles = std::make_shared<QStringList>(creating ? QStringList() : roleCodes(st["allowed_roles_json"]));
    const Redraw again;
    col->addWidget(lbl(QStringLiteral("Allowed Roles (leave empty = all roles)")));
    col->addWidget(roleField(roles, again));
    // The key follows the name while it is empty or still the one offered from the name.
    auto offered = std::make_shared<QString>();
    // For a new stage, the first letter finds the key empty and fills it; the next finds the key
    // equal to the last offer and replaces it. Once the user types a different key, it stays put
    // until it is emptied. When editing, the last offer starts empty, so renaming a stage leaves
    // its stored key alone.
    connect(name, &TextField::textChanged, body, [key, offered, again](const QString &typed) {
        if (key->text().isEmpty() || key->text() == *offered) {
            *offered = keyFromName(typed);
            key->setText(*offered);
        }
        again();
    });
    // The key takes part in deciding whether the dialog may be saved, so edits to it must trigger
    // a redraw as well.
    connect(key, &TextField::textChanged, body, again);
    DialogOptions options;
    // Trimmed for the test, so a name or key of spaces alone does not count as filled in.
    options.enabled = [name, key] { return !name->text().trimmed().isEmpty() && !key->text().trimmed().isEmpty(); };
    // The ids are taken as text now and captured by the action, so the save goes to the workflow
    // and stage the dialog was opened for.
    const QString workflowId = idOf(*workflow);
    const QString stageId = creating ? QString() : st["id"].str();
    // Reads the fields when it runs, not when the dialog is built, so it sends the latest input.
    // The request body is complete before the first await.
    Action act = [this, name, key, order, roles, creating, workflowId, stageId]() -> QCoro::Task<void> {
        json::object sent = jobject({{"stageKey", stageKey(key->text())}, {"stageName", name->text().trimmed()},
                                     {"sortOrder", parseSortOrder(order->text())}});
        sent["allowedRolesJson"] = roleArray(*roles);
        if (creating)
            co_await sendAndReload(QStringLiteral("POST"), ApiPath("/api/admin/workflows/{}/stages", workflowId), sent, QStringLiteral("Stage added"));
        else
            co_await sendAndReload(QStringLiteral("PATCH"), ApiPath("/api/admin/workflow-stages/{}", stageId), sent, QStringLiteral("Stage updated"));
    };
    co_await guarded(this, dialog(creating ? QStringLiteral("Add Stage") : QStringLiteral("Edit Stage"), keptBody(body, again.fn),
                                  creating ? QStringLiteral("Add Stage") : QStringLiteral("Update Stage"), act, options));
}

// Adds or edits a transition, laid out like stage(). From, To, the approval flag and the roles
// live in shared values, because the change handlers, the test for saving and the save action all
// use them after the widgets have been set up.
QCoro::Task<void> WorkflowsScreen::trans(std::optional<json::object> existing)
{
    const std::optional<json::object> workflow = cur();
    if (!workflow)
        co_return;
    const bool creating = !existing;
    const J tr = existing ? J(*existing) : J();
    const Records stages = pipeline(stagesOf(*workflow));
    auto from = std::make_shared<QString>(creating ? QString() : tr["from_stage_id"].str());
    auto to = std::make_shared<QString>(creating ? QString() : tr["to_stage_id"].str());
    auto approval = std::make_shared<bool>(!creating && tr["requires_approval"].flag());
    auto roles = std::make_shared<QStringList>(creating ? QStringList() : roleCodes(tr["approver_roles_json"]));

    QWidget *body = column(6);
    QVBoxLayout *col = columnOf(body);
    col->addWidget(kitText(QStringLiteral("Define how work moves between stages."), TextRole::Hint));
    const Redraw again;
    // An empty `skip` leaves out nothing. With stages A, B and C and A skipped, the list is the
    // prompt, B and C. The prompt has an empty id, so picking it counts as no choice.
    auto optionsExcept = [stages](const QString &skip) {
        Options options{{QString(), QStringLiteral("Select stage…")}};
        for (const json::object &s : stages)
            if (skip.isEmpty() || idOf(s) != skip)
                options.append({idOf(s), J(s)["stage_name"].str()});
        return options;
    };
    col->addWidget(lbl(QStringLiteral("From Stage")));
    // Given a handler that does nothing: the real one is connected further down, once the To list
    // it has to redraw exists.
    QComboBox *fromBox = dd(*from, optionsExcept(QString()), [](std::optional<QString>) {});
    fromBox->setObjectName(QStringLiteral("fromStage"));
    col->addWidget(fromBox);
    col->addWidget(lbl(QStringLiteral("To Stage")));
    // A holder of its own keeps the To box in its place in the column, so that it can be replaced
    // without touching the fields around it.
    auto *toHolder = new QWidget;
    auto *toLayout = new QVBoxLayout(toHolder);
    toLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(toHolder);
    // The To list leaves out the From stage: it is drawn again whenever From changes.
    auto drawTo = std::make_shared<std::function<void()>>();
    *drawTo = [this, toLayout, to, from, optionsExcept, again] {
        // The old box goes before the new one is built. The new box starts from *to, so an earlier
        // choice survives a change of From as long as it is still offered.
        dropContents(toLayout);
        QComboBox *toBox = dd(*to, optionsExcept(*from), [to, again](std::optional<QString> v) {
            *to = v.value_or(QString());
            again();
        });
        toBox->setObjectName(QStringLiteral("toStage"));
        toLayout->addWidget(toBox);
    };
    (*drawTo)();
    // From must be updated before the To list is drawn, since that list is filtered by it. An
    // index below zero means the box has no current item and is treated as no choice.
    connect(fromBox, &QComboBox::currentIndexChanged, body, [fromBox, from, to, drawTo, again](int index) {
        *from = index < 0 ? QString() : fromBox->itemData(index).toString();
        // A stage cannot lead to itself. With From A and To B, picking B as From clears To, and
        // the new list offers A and the others; without the clearing, the hidden value would still
        // be B and could be saved.
        if (!from->isEmpty() && *from == *to)
            to->clear();
        (*drawTo)();
        again();
    });
    col->addWidget(lbl(QStringLiteral("Transition Label")));
    TextField *label = tf({.hint = QStringLiteral("e.g. Approve, Escalate, Return for Revision")});
    label->setObjectName(QStringLiteral("transitionLabel"));
    if (!creating)
        label->setText(tr["transition_name"].str());
    col->addWidget(label);
    connect(label, &TextField::textChanged, body, again);
    auto *approvalBox = new TickBox(QStringLiteral("Requires Approval"));
    approvalBox->setObjectName(QStringLiteral("requiresApproval"));
    // Ticked before its handler is connected, so the handler does not run for the initial state;
    // the visibility of the approver block is therefore set separately below.
    approvalBox->setChecked(*approval);
    col->addWidget(approvalBox);
    col->addWidget(kitText(QStringLiteral("Stage moves via this transition will pause for authorisation."), TextRole::Note));
    QWidget *approvers = ::column(4);
    columnOf(approvers)->addWidget(lbl(QStringLiteral("Approver Roles (empty = any admin)")));
    columnOf(approvers)->addWidget(roleField(roles, again));
    approvers->setVisible(*approval);
    col->addWidget(approvers);
    connect(approvalBox, &TickBox::toggled, body, [approval, approvers, again](bool on) {
        *approval = on;
        // Hiding the block leaves the chosen roles in the shared list, so unticking and ticking
        // again brings them back.
        approvers->setVisible(on);
        again();
    });
    DialogOptions options;
    // Roles are not required even with approval ticked, because an empty list is a valid choice.
    options.enabled = [from, to, label] { return !from->isEmpty() && !to->isEmpty() && !label->text().trimmed().isEmpty(); };
    const QString workflowId = idOf(*workflow);
    // Stays empty for a new transition, where only the workflow's id goes into the path.
    const QString transitionId = creating ? QString() : tr["id"].str();
    Action act = [this, from, to, label, approval, roles, creating, workflowId, transitionId]() -> QCoro::Task<void> {
        // The approver roles go as chosen even with the box unticked.
        json::object sent = jobject({{"fromStageId", *from}, {"toStageId", *to}, {"transitionName", label->text().trimmed()},
                                     {"requiresApproval", *approval}});
        sent["approverRolesJson"] = roleArray(*roles);
        if (creating)
            co_await sendAndReload(QStringLiteral("POST"), ApiPath("/api/admin/workflows/{}/transitions", workflowId), sent,
                          QStringLiteral("Transition added"));
        else
            co_await sendAndReload(QStringLiteral("PATCH"), ApiPath("/api/admin/workflow-transitions/{}", transitionId), sent,
                          QStringLiteral("Transition updated"));
    };
    co_await guarded(this, dialog(creating ? QStringLiteral("Add Transition") : QStringLiteral("Edit Transition"), keptBody(body, again.fn),
                                  creating ? QStringLiteral("Add Transition") : QStringLiteral("Update Transition"), act, options));
}

// Hands the question, the path and the id to removeRecord(), and reloads if that reports success.
// The whole workflow data is fetched again because, as the question says, deleting a stage also
// deletes its transitions. Inside this body `stage` is the record, not the method of that name.
QCoro::Task<void> WorkflowsScreen::removeStage(json::object stage)
{
    auto removing = SetupParts::removeRecord(*this,
                                             QStringLiteral("Delete Stage? This permanently deletes the stage and all its transitions. "
                                                            "Active workflow instances may be affected."),
                                             QStringLiteral("/api/admin/workflow-stages"), idOf(stage), QStringLiteral("Stage deleted"));
    if (co_await guarded(this, std::move(removing)))
        co_await guarded(this, loadWf());
}

// The same steps for a single transition, with its own path and texts. The record is taken by
// value so that it remains valid while the coroutine waits.
QCoro::Task<void> WorkflowsScreen::removeTransition(json::object transition)
{
    auto removing = SetupParts::removeRecord(*this, QStringLiteral("Delete Transition? This removes the transition rule between stages."),
                                             QStringLiteral("/api/admin/workflow-transitions"), idOf(transition),
                                             QStringLiteral("Transition deleted"));
    // If the removal does not succeed, nothing is reloaded and the pipeline stays as drawn.
    if (co_await guarded(this, std::move(removing)))
        co_await guarded(this, loadWf());
}
