// The "Workflow" tab of the visit workspace: the visit's workflow instance with its stages, the
// moves to the next stages and the history; or a start when the visit has none. The backend runs
// the workflow engine; the tab reads, asks and shows what comes back.
#include "screens/visits/visit_workflow_tab.h"
#include "kit/plain_text.h"

#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/web_ui.h"
#include "screens/visits/visit_panel_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace visitpanel;

// The key is built before visitId is moved into the member, because bases are initialised first.
// The loading text comes from _load() itself, as _loaded is still false.
VisitWorkflowTab::VisitWorkflowTab(DesktopApi *api, QString visitId)
    : VisitPanel(api, QStringLiteral("wf") + visitId), WebKit(this, api), m_visitId(std::move(visitId))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    spawn(this, _load());
}

void VisitWorkflowTab::refresh()
{
    spawn(this, _load());
}

// Finds the stage whose id equals current_stage_id, comparing both as text. With the fallback of
// 0, each stage with a positive sort_order then counts as ahead in nextStages().
double VisitWorkflowTab::currentOrder(const json::object &instance)
{
    const J i(instance);
    const QString current = i["current_stage_id"].str();
    for (const json::object &stage : i["stages"].objects())
        if (J(stage)["id"].str() == current)
            return J(stage)["sort_order"].num();
    return 0;
}

// Nothing is sorted here: with the current stage at order 1 and a list ordered 1, 4, 3, 5, the
// result is the stages with 4 and 3.
Records VisitWorkflowTab::nextStages(const json::object &instance)
{
    const double order = currentOrder(instance);
    Records next;
    for (const json::object &stage : J(instance)["stages"].objects()) {
        if (next.size() == 2)
            break;
        // Strictly greater, so the current stage and others sharing its order are left out.
        if (J(stage)["sort_order"].num() > order)
            next.push_back(stage);
    }
    return next;
}

// For example, "STAGE_MOVED_BACK" becomes "STAGE MOVED_BACK"; a type without an underscore comes
// back unchanged.
QString VisitWorkflowTab::eventTitle(const QString &type)
{
    QString title = type;
    const qsizetype at = title.indexOf(QLatin1Char('_'));
    if (at >= 0)
        title[at] = QLatin1Char(' ');
    return title;
}

// Two requests in a row: the listing gives the id of the instance, and the second reads that
// instance by id. A failure of either leaves through the returned task, and _load() picks it up as
// an outcome.
QCoro::Task<std::optional<json::object>> VisitWorkflowTab::fetch()
{
    auto listing = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/workflows/instances"),
                                      Query().add("entityType", "VISIT").add("entityId", m_visitId)));
    const json::object list = co_await std::move(listing);
    const Records instances = rows(list);
    // No instance is a successful answer, not a failure: _load() stores the empty value and
    // redraw() then offers the start button.
    if (instances.empty())
        co_return std::nullopt;
    const QString id = J(instances.front())["id"].str();
    auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/workflows/instances/{}", id)));
    co_return co_await std::move(reading);
}

QCoro::Task<void> VisitWorkflowTab::_load()
{
    // Taken before the first await, so that the order of the tickets is the order in which the
    // loads began.
    const LoadTicket::Ticket ticket = m_loads.take();
    _loading = true;
    // A reload keeps what is shown (and the note being typed) until its reply replaces it.
    if (!_loaded)
        redraw();
    auto load = outcome(this, fetch());
    Outcome<std::optional<json::object>> got = co_await std::move(load);
    // A reply overtaken by a newer load changes nothing, not even _loading, which the newer load
    // will clear.
    if (!m_loads.isNewest(ticket))
        co_return;
    _loading = false;
    if (got.failure) {
        toast(QStringLiteral("Error: ") + failureText(got.failure));
        // What was shown stays; before any load succeeded that is the failure, not an invitation
        // to start a second instance.
        if (!_loaded)
            _failure = failureText(got.failure);
    } else {
        // Set even when the visit has no instance, because redraw() uses it to tell "nothing
        // there" from "not known yet".
        _loaded = true;
        _failure.reset();
        // The value is itself an optional, so an empty one replaces an instance shown earlier.
        _instance = std::move(*got.value);
    }
    redraw();
}

// Creates the instance while m_writing is held, then reloads so that the tab shows what the
// backend made. Without a successful start there is no reload and the start button stays.
QCoro::Task<void> VisitWorkflowTab::_start()
{
    auto starting = guarded(this, runHeld(m_writing, [this] { return _startInstance(); }, QStringLiteral("Workflow Started")));
    if (!co_await std::move(starting))
        co_return;
    auto again = guarded(this, _load());
    co_await std::move(again);
}

QCoro::Task<void> VisitWorkflowTab::_startInstance()
{
    auto listing = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/admin/workflows"), Query().add("entityType", "VISIT")));
    const json::object reply = co_await std::move(listing);
    const Records workflows = rows(reply);
    // Thrown before anything is posted; the exception passes out of this task to the runHeld()
    // call in _start().
    if (workflows.empty())
        throw std::runtime_error("No active VISIT workflows found.");
    // The id is passed on as the JSON value it arrived as, so a number stays a number. A missing
    // id is sent as null.
    const json::object body = jobject({{"entityType", "VISIT"}, {"entityId", m_visitId}, {"workflowId", J(workflows.front())["id"].value()
                                                                                              ? *J(workflows.front())["id"].value()
                                                                                              : json::value(nullptr)}});
    auto posting = guarded(this, call(QStringLiteral("POST"), ApiPath("/api/workflows/instances"), json::value(body)));
    co_await std::move(posting);
}

QCoro::Task<void> VisitWorkflowTab::_move(QString stageId)
{
    if (!_instance)
        co_return;
    // The hold lives in this coroutine's frame until the end, so it covers both the PATCH and the
    // reload inside _sendMove().
    auto hold = m_writing.tryHold();
    if (!hold)
        co_return; // the first press is still on its way
    // The id and the note are copied before the await, because a reload may replace _instance and
    // the user may go on typing while the request runs.
    const QString instanceId = J(*_instance)["id"].str();
    const QString note = m_note ? m_note->text() : QString();
    auto moving = guarded(this, _sendMove(instanceId, stageId, note));
    co_await std::move(moving);
}

// Sends the move and reports the result itself. A failure ends here without a reload, so the view
// and the typed note stay as they are.
QCoro::Task<void> VisitWorkflowTab::_sendMove(QString instanceId, QString stageId, QString note)
{
    const json::object body = jobject({{"toStageId", stageId}, {"comment", note}});
    auto moving = outcome(this, call(QStringLiteral("PATCH"), ApiPath("/api/workflows/instances/{}/move", instanceId), json::value(body)));
    Outcome<json::object> got = co_await std::move(moving);
    if (!got.value) {
        // The note stays for another try.
        toast(QStringLiteral("Error: ") + failureText(got.failure));
        co_return;
    }
    // A move that only asked for approval has not moved: it says so and nothing else.
    toast(J(*got.value)["requiresApproval"].flag() ? QStringLiteral("Approval Requested: this transition requires approval.")
                                                   : QStringLiteral("Stage Moved"));
    // Cleared after an approval request too, since the backend has then accepted the comment along
    // with the request. The field is gone or not yet made when the pointer is null.
    if (m_note)
        m_note->setText(QString());
    auto again = guarded(this, _load());
    co_await std::move(again);
}

// Picks one of four views from the state. The order of the tests matters: loading and failure
// count only until a load has succeeded, and after that the last known instance, or the start
// button, is shown even while a reload runs.
void VisitWorkflowTab::redraw()
{
    // Made first so that its scope spans both the moving of the note field and the swap of the
    // views.
    const KeepFocus keepFocus(this);
    QWidget *view = nullptr;
    if (_loading && !_loaded) {
        view = center(QStringLiteral("Loading workflow..."));
    } else if (!_loaded && _failure) {
        view = center(*_failure);
        view->setObjectName(QStringLiteral("wfFailure"));
    } else if (!_instance) {
        auto *box = column(8);
        columnOf(box)->addWidget(center(QStringLiteral("No Workflow Active\nThis visit doesn't have an active workflow instance assigned yet.")));
        auto *start = btn(QStringLiteral("Initialize Visit Workflow"), [this] { spawn(this, _start()); }, BtnOptions{.primary = true});
        start->setObjectName(QStringLiteral("wfStart"));
        // Each redraw makes a new button, so each one is registered with the guard that _start()
        // and _move() share.
        m_writing.add(start);
        columnOf(box)->addWidget(start, 0, Qt::AlignHCenter);
        view = box;
    } else {
        view = instanceView(*_instance);
    }
    // The note outlives a view without it (a completed instance, a start): what was typed stays.
    if (m_note && !view->isAncestorOf(m_note))
        m_note->setParent(this);
    // By now the note sits in the new view or directly under this tab. Were it still in the old
    // view, it would be deleted together with it.
    showView(m_host, m_view, view);
}

// Builds the whole card anew from the instance: head, stage chips, transition box and history. The
// note field is the one widget carried over from an earlier call.
QWidget *VisitWorkflowTab::instanceView(const json::object &instance)
{
    const J i(instance);
    auto *page = column(14);
    QVBoxLayout *col = columnOf(page);

    QHBoxLayout *head = rowLayout(10);
    auto *name = kitText(i["workflow_name"].has() ? i["workflow_name"].str() : QStringLiteral("Workflow"), TextRole::Body);
    name->setProperty("kit", "panelTitle");
    name->setObjectName(QStringLiteral("wfName"));
    head->addWidget(name);
    auto *status = toneBadge(i["status"].str(), KitColors::Tones::green);
    status->setObjectName(QStringLiteral("wfStatus"));
    head->addWidget(status);
    head->addStretch(1);
    col->addLayout(head);
    col->addWidget(kitText(QStringLiteral("Instance ID: ") + i["id"].str(), TextRole::Hint));

    // The stage chips: passed green, current blue, ahead grey.
    const QString current = i["current_stage_id"].str();
    const double order = currentOrder(instance);
    QList<QWidget *> chips;
    int index = 0;
    for (const json::object &stage : i["stages"].objects()) {
        const J s(stage);
        auto *chip = new QFrame;
        chip->setProperty("kit", "stageChip");
        const bool isCurrent = s["id"].str() == current;
        // With stages ordered 1, 2, 3 and the second current, the tones are "passed", "current"
        // and empty. The id is tested first, so the current stage is marked by identity and not by
        // its order.
        const QString tone = isCurrent ? QStringLiteral("current") : s["sort_order"].num() < order ? QStringLiteral("passed") : QString();
        chip->setProperty("tone", tone);
        chip->setObjectName(QStringLiteral("wfStage%1").arg(index++));
        chip->setFixedWidth(160);
        auto *inside = new QVBoxLayout(chip);
        inside->setContentsMargins(8, 8, 8, 8);
        auto *label = kitText(s["stage_name"].str().toUpper(), TextRole::Body);
        label->setProperty("kit", "stageName");
        label->setAlignment(Qt::AlignCenter);
        // One line: the wrapping row sizes chips by their hint, which a wrapped label guesses.
        label->setToolTip(plainToolTip(s["stage_name"].str()));
        inside->addWidget(label);
        chips << chip;
    }
    auto *chipRow = flowRow(chips);
    chipRow->setObjectName(QStringLiteral("wfStages"));
    col->addWidget(chipRow);

    // The transition box.
    auto *box = new QFrame;
    box->setProperty("kit", "formBox");
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->setSpacing(6);
    inner->addWidget(kitText(QStringLiteral("STAGE TRANSITION"), TextRole::Caption));
    auto *at = kitText(QStringLiteral("Currently at: ") + i["current_stage_name"].str(), TextRole::Value);
    at->setObjectName(QStringLiteral("wfCurrent"));
    inner->addWidget(at);
    inner->addWidget(kitText(QStringLiteral("Last updated ") + jd(i["updated_at"].value(), true), TextRole::Note));
    // A completed instance gets neither note nor move buttons; redraw() then parks an existing
    // note under the tab.
    if (i["status"].str() != QLatin1String("COMPLETED")) {
        // Made once and reused in later views, so a redraw does not lose the text.
        if (!m_note) {
            m_note = tf(TfOptions{.hint = QStringLiteral("Describe what was done in this stage..."), .lines = 3});
            m_note->setObjectName(QStringLiteral("wfNote"));
        }
        inner->addWidget(lbl(QStringLiteral("Notes for transition")));
        inner->addWidget(m_note);
        QList<QWidget *> moves;
        for (const json::object &stage : nextStages(instance)) {
            // Copied into the button's handler by value, because the stage records exist just for
            // the duration of this loop.
            const QString id = J(stage)["id"].str();
            auto *move = btn(QStringLiteral("Move to ") + J(stage)["stage_name"].str(), [this, id] { spawn(this, _move(id)); },
                             BtnOptions{.primary = true});
            move->setObjectName(QStringLiteral("wfMove"));
            m_writing.add(move);
            moves << move;
        }
        // With no stage ahead, as at the last one, the row is left out and the note stands alone.
        if (!moves.isEmpty())
            inner->addWidget(flowRow(moves));
    }
    col->addWidget(box);

    // The history.
    col->addWidget(heading(QStringLiteral("Workflow History")));
    int row = 0;
    // Shown in the order of the reply; row numbers the object names from 0.
    for (const json::object &event : i["events"].objects()) {
        const J e(event);
        QStringList parts;
        // The event carries just the stage's id, so its name is looked up in the instance's own
        // stage list.
        if (e["to_stage_id"].has()) {
            const QString target = e["to_stage_id"].str();
            QString names;
            for (const json::object &stage : i["stages"].objects())
                if (J(stage)["id"].str() == target)
                    names += J(stage)["stage_name"].str();
            parts << QStringLiteral("Target: ") + names;
        }
        if (e["meta_json"].isObject() && e["meta_json"]["comment"].has())
            parts << QLatin1Char('"') + e["meta_json"]["comment"].str() + QLatin1Char('"');
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("wfEvent%1").arg(row++));
        auto *lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 4, 0, 4);
        lineRow->setSpacing(10);
        auto *dot = new QLabel;
        dot->setProperty("kit", "eventDot");
        dot->setFixedSize(8, 8);
        lineRow->addWidget(dot, 0, Qt::AlignTop | Qt::AlignHCenter);
        auto *texts = column(2);
        auto *title = kitText(eventTitle(e["event_type"].str()), TextRole::Value);
        title->setObjectName(QStringLiteral("wfEventTitle"));
        columnOf(texts)->addWidget(title);
        // An event with a target and a comment reads like: Target: Review  ·  "Bloods done". With
        // neither, the title stands without a second line.
        if (!parts.isEmpty()) {
            auto *sub = kitText(parts.join(QStringLiteral("  ·  ")), TextRole::Hint);
            sub->setObjectName(QStringLiteral("wfEventDetail"));
            sub->setWordWrap(true);
            columnOf(texts)->addWidget(sub);
        }
        lineRow->addWidget(texts, 1);
        lineRow->addWidget(kitText(jd(e["created_at"].value(), true, false), TextRole::Note), 0, Qt::AlignTop);
        col->addWidget(line);
    }
    return webCard(page, 18);
}
