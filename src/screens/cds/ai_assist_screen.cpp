// AI assistance on one page: conversations with their summary and draft reply, clinical assist,
// and escalations. A reply about a thread is applied only while that thread is still the open
// one, so a late summary or message list never lands under another conversation.
#include "screens/cds/ai_assist_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/cds/cds_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using cdsparts::ReplyBox;
using cdsparts::firstPresent;
using cdsparts::firstText;
using cdsparts::readBack;
using cdsparts::textOf;

namespace {

// An exact match on one status: any other text, an unknown one included, counts as unresolved, so
// the row keeps both of its buttons.
bool resolved(const json::object &escalation) { return textOf(escalation, "status") == QLatin1String("RESOLVED"); }

// A card holding a column; answers the column.
QVBoxLayout *cardColumn(QVBoxLayout *page, QWidget *headingRow)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(headingRow);
    page->addWidget(webCard(content, 16));
    return column;
}

} // namespace

QString AiAssistScreen::messageLine(const json::object &message)
{
    return textOf(message, "sender") + QStringLiteral(": ") + textOf(message, "content");
}

// Built afresh from m_messages for each request. Only the two named fields are copied over, so
// whatever else a stored message carries, such as an id or a time, stays out of the request. With
// no messages the result is an empty array; render() keeps the two thread buttons off in that
// case.
json::array AiAssistScreen::_payload() const
{
    json::array payload;
    payload.reserve(m_messages.size());
    for (const json::object &m : m_messages)
        payload.push_back(jobject({{"sender", textOf(m, "sender")}, {"content", textOf(m, "content")}}));
    return payload;
}

// Builds every widget once; later changes only fill, show, hide or enable them. The widget
// pointers have no initial value in the class, so render() must not run before the last of them is
// assigned. That is why it is called at the end, just before the first load.
AiAssistScreen::AiAssistScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    page->addLayout(titleRow(QStringLiteral("AI Assist"),
                             QStringLiteral("Summaries, draft replies and clinical decision help. Advisory only: a clinician decides."),
                             {refreshBtn([this] { spawn(this, _load()); })}));
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);

    // Conversations.
    QVBoxLayout *threads = cardColumn(page, heading(QStringLiteral("Conversations"), KitIcons::icon(Icon::Message, KitColors::ink)));
    m_noThreads = center(QStringLiteral("No conversations"));
    threads->addWidget(m_noThreads);
    m_threadTable = table({{.header = QStringLiteral("Conversation"), .flex = 5,
                            .text = [](const json::object &t) { return firstText(t, {"subject", "title", "id"}); }},
                           {.header = QStringLiteral("Status"), .flex = 2,
                            .text = [](const json::object &t) {
                                const QString status = textOf(t, "status");
                                return status.isEmpty() ? QStringLiteral("—") : status;
                            },
                            .kind = CellKind::Badge,
                            .badgeColors = [](const json::object &t) { return WebKit::statusColors(textOf(t, "status")); }},
                           {.header = QStringLiteral("Updated"), .flex = 3,
                            .text = [](const json::object &t) { return jd(firstPresent(t, {"updatedAt", "createdAt"}), true); }}},
                          {},
                          {.onTap = [this](int row) {
                               // The table is reached through the member when the tap comes,
                               // because m_threadTable is not yet assigned while this lambda is
                               // being made. The row is checked against the model as it is now:
                               // with 3 rows only 0, 1 and 2 open a thread, and -1 or 3 does
                               // nothing.
                               if (row >= 0 && row < m_threadTable->model()->rowCount())
                                   spawn(this, _open(m_threadTable->recordsModel()->record(row)));
                           }});
    m_threadTable->setObjectName(QStringLiteral("threads"));
    m_threadTable->setFitToRows(true);
    threads->addWidget(m_threadTable);
    // Messages, request buttons and both reply boxes share this one parent, so render() can hide
    // the whole conversation part with a single call while no thread is open.
    m_threadPart = new QWidget;
    auto *thread = new QVBoxLayout(m_threadPart);
    thread->setContentsMargins(0, 0, 0, 0);
    thread->addWidget(kitRule());
    thread->addWidget(heading(QStringLiteral("Messages")));
    m_messageLines = new QVBoxLayout;
    m_messageLines->setContentsMargins(0, 0, 0, 0);
    m_messageLines->setSpacing(4);
    thread->addLayout(m_messageLines);
    auto *actions = new QHBoxLayout;
    // The guard is given a function that makes the task, not a task, so no request exists until
    // the guard calls it. The same m_asking also serves Draft reply and Analyse.
    m_summarize = btn(QStringLiteral("Summarize"), [this] { m_asking.start(this, [this] { return _summarize(); }); }, {.primary = true});
    m_summarize->setObjectName(QStringLiteral("summarize"));
    m_draftButton = btn(QStringLiteral("Draft reply"), [this] { m_asking.start(this, [this] { return _reply(); }); });
    m_draftButton->setObjectName(QStringLiteral("draftReply"));
    actions->addWidget(m_summarize);
    actions->addWidget(m_draftButton);
    actions->addStretch(1);
    thread->addLayout(actions);
    m_summaryBox = new ReplyBox;
    // The assistant answers in prose: long lines wrap rather than scroll sideways.
    m_summaryBox->setWrapping(true);
    m_summaryBox->setObjectName(QStringLiteral("summary"));
    thread->addWidget(m_summaryBox);
    m_draftBox = new ReplyBox;
    m_draftBox->setWrapping(true);
    m_draftBox->setObjectName(QStringLiteral("draft"));
    thread->addWidget(m_draftBox);
    threads->addWidget(m_threadPart);

    // Clinical assist.
    QVBoxLayout *clinical = cardColumn(page, heading(QStringLiteral("Clinical assist"), KitIcons::icon(Icon::Stethoscope, KitColors::ink)));
    clinical->addWidget(lbl(QStringLiteral("Patient ID")));
    // Each edit runs render(), since whether Analyse can be pressed depends on the text of this
    // field and of the symptoms field.
    m_patientId = tf({.hint = QStringLiteral("Patient ID"), .onChanged = [this](const QString &) { render(); }});
    m_patientId->setObjectName(QStringLiteral("patientId"));
    clinical->addWidget(m_patientId);
    clinical->addWidget(lbl(QStringLiteral("Symptoms")));
    m_symptoms = tf({.hint = QStringLiteral("Describe the symptoms"), .lines = 3, .onChanged = [this](const QString &) { render(); }});
    m_symptoms->setObjectName(QStringLiteral("symptoms"));
    clinical->addWidget(m_symptoms);
    auto *analyseRow = new QHBoxLayout;
    m_analyse = btn(QStringLiteral("Analyse"), [this] { m_asking.start(this, [this] { return _clin(); }); }, {.primary = true});
    m_analyse->setObjectName(QStringLiteral("analyse"));
    // Held together while one of them runs: the guard gives the keyboard back to the button pressed.
    for (QPushButton *b : {m_summarize, m_draftButton, m_analyse})
        m_asking.add(b);
    analyseRow->addWidget(m_analyse);
    analyseRow->addStretch(1);
    clinical->addLayout(analyseRow);
    m_assessmentBox = new ReplyBox;
    m_assessmentBox->setWrapping(true);
    m_assessmentBox->setObjectName(QStringLiteral("assessment"));
    clinical->addWidget(m_assessmentBox);

    // Escalations.
    QVBoxLayout *escalations = cardColumn(page, heading(QStringLiteral("Escalations"), KitIcons::icon(Icon::Alert, KitColors::ink)));
    m_noEscalations = center(QStringLiteral("No escalations"));
    escalations->addWidget(m_noEscalations);
    // Makes one button column of the escalation table; the two columns differ only in caption and
    // in the status they send. Label and status are captured by value because the column's
    // functions are called long after this constructor has returned. A resolved row gets an empty
    // caption and cannot be pressed, so RESOLVED is final on this screen.
    auto action = [this](const QString &label, const QString &status) {
        return Column{.header = QString(), .flex = 2, .text = [label](const json::object &e) { return resolved(e) ? QString() : label; },
                      .align = Qt::AlignRight | Qt::AlignVCenter, .kind = CellKind::Button,
                      .onPress = [this, status](int, const json::object &e) {
                          // The escalation is copied into the task's maker, so the update still
                          // has its own record if a list load replaces m_escalations in the
                          // meantime. These updates have a guard of their own, apart from the one
                          // for the AI requests.
                          m_escalating.start(this, [this, e, status] { return _escUpdate(e, status); });
                      },
                      .pressable = [](const json::object &e) { return !resolved(e); }, .labels = {label}};
    };
    m_escalationTable = table({{.header = QStringLiteral("Reason"), .flex = 5,
                                .text = [](const json::object &e) { return firstText(e, {"reason", "summary", "id"}); }},
                               {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &e) { return textOf(e, "status"); },
                                .kind = CellKind::Badge,
                                .badgeColors = [](const json::object &e) { return WebKit::statusColors(textOf(e, "status")); }},
                               {.header = QStringLiteral("When"), .flex = 2, .text = [](const json::object &e) { return jd(jf(e, "createdAt"), true); }},
                               action(QStringLiteral("Acknowledge"), QStringLiteral("ACKNOWLEDGED")),
                               action(QStringLiteral("Resolve"), QStringLiteral("RESOLVED"))},
                              {});
    m_escalationTable->setObjectName(QStringLiteral("escalations"));
    m_escalationTable->setFitToRows(true);
    escalations->addWidget(m_escalationTable);
    page->addStretch(1);

    render();
    spawn(this, _load());
}

AiAssistScreen::~AiAssistScreen() = default;

// Derives everything shown from the members and sends nothing, so it can be called after any
// change of state. The message lines are the exception: they change only through renderMessages(),
// which spares rebuilding them on each keystroke in the clinical fields.
void AiAssistScreen::render()
{
    m_messageBar->setMessage(m_loadError);
    m_noThreads->setVisible(m_threads->empty());
    m_threadTable->setVisible(!m_threads->empty());
    m_threadPart->setVisible(m_openThread.has_value());
    // Messages are needed, not just an open thread: _open() empties the list before it asks for
    // the new one, so neither button works until the messages have come. That prevents a request
    // with an empty conversation.
    const bool canAsk = !m_busy && !m_messages.empty();
    m_summarize->setEnabled(canAsk);
    m_draftButton->setEnabled(canAsk);
    // The box shows whenever a reply is held, even an empty one; only an unset value hides it. A
    // text that is already in the box is not set again, since render() also runs for edits that
    // have nothing to do with the replies.
    auto showBox = [](ReplyBox *box, const std::optional<QString> &text) {
        box->setVisible(text.has_value());
        if (text && box->text() != *text)
            box->setText(*text);
    };
    showBox(m_summaryBox, m_summary);
    showBox(m_draftBox, m_draft);
    // One filled field is enough, and spaces alone do not count. With a blank patient id and the
    // symptoms "cough" the button is on, and ask(), which trims in the same way, sends the id as
    // an empty text.
    m_analyse->setEnabled(!m_busy && (!m_patientId->text().trimmed().isEmpty() || !m_symptoms->text().trimmed().isEmpty()));
    showBox(m_assessmentBox, m_assessment);
    m_noEscalations->setVisible(m_escalations->empty());
    m_escalationTable->setVisible(!m_escalations->empty());
}

// Replaces all the lines, so the old ones must be dropped first or a new conversation would be
// appended to the last one. Must be called after each change of m_messages, as render() does not
// do it.
void AiAssistScreen::renderMessages()
{
    dropContents(m_messageLines);
    for (const json::object &m : m_messages) {
        QLabel *line = plainLabel(messageLine(m));
        line->setWordWrap(true);
        line->setObjectName(QStringLiteral("message"));
        m_messageLines->addWidget(line);
    }
}

// Reads both lists and replaces them together. On failure the lists shown before stay and only the
// message bar changes. The open thread, its messages and its replies are left alone in either
// case. A load overtaken by a newer one ends without the loaded() signal.
QCoro::Task<void> AiAssistScreen::_load()
{
    // Taken before the first wait, so tickets follow the order in which loads began. If Refresh is
    // pressed twice and the first answer arrives last, its ticket is no longer the newest and the
    // answer is dropped.
    const LoadTicket::Ticket ticket = m_listLoads.take();
    // The threads first, and only then the escalations: both or neither are applied.
    auto reading = outcome(this, [](AiAssistScreen *self) -> QCoro::Task<std::pair<json::object, json::object>> {
        // The screen comes in as a parameter, not a capture: a coroutine keeps its parameters in
        // its own frame, while captures live in the lambda object, a temporary that is gone when
        // this code resumes after a wait.
        json::object threads = co_await self->call(QStringLiteral("GET"), "/api/ai/threads");
        json::object escalations = co_await self->call(QStringLiteral("GET"), "/api/escalations");
        co_return std::pair{std::move(threads), std::move(escalations)};
    }(this));
    auto got = co_await std::move(reading);
    if (!m_listLoads.isNewest(ticket))
        co_return;
    if (got.value) {
        // A new list is made instead of changing the old one, which is const and may still be
        // shared with the table until setRows() hands over the new one.
        m_threads = std::make_shared<const Records>(rows(std::move(got.value->first)));
        m_escalations = std::make_shared<const Records>(rows(std::move(got.value->second)));
        m_threadTable->setRows(m_threads);
        m_escalationTable->setRows(m_escalations);
        m_loadError.reset();
    } else {
        m_loadError = failureText(got.failure);
    }
    render();
    Q_EMIT loaded();
}

// Switches the page to the thread at once, then fills in its messages when they arrive. The record
// is taken by value because the tapped row's model can be reloaded while this waits.
QCoro::Task<void> AiAssistScreen::_open(json::object thread)
{
    const LoadTicket::Ticket ticket = m_messageLoads.take();
    // Raised on every opening, also when the same thread is opened again. ask() compares it to
    // tell whether a reply still belongs here: one asked for at 3 is dropped once this has become
    // 4.
    ++m_opened;
    // Must be read before the next line moves the record away.
    const QString id = textOf(thread, "id");
    m_openThread = std::move(thread);
    m_summary.reset();
    m_draft.reset();
    // The previous messages go before the request starts, so they are neither shown under the new
    // thread nor sent for it by _payload().
    m_messages.clear();
    renderMessages();
    render();
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/ai/threads/{}/messages", id)));
    Outcome<json::object> got = co_await std::move(reading);
    // Another thread opened meanwhile: these messages are not the open one's.
    if (!m_messageLoads.isNewest(ticket))
        co_return;
    if (got.value) {
        m_messages = rows(std::move(*got.value));
        renderMessages();
        render();
    } else {
        // The thread stays open with no messages, so Summarize and Draft reply remain off; tapping
        // the thread again repeats the load.
        toast(failureText(got.failure));
    }
    Q_EMIT messagesLoaded();
}

// The one path for all three requests: take a snapshot of the input, hold the buttons, send, then
// decide whether the reply still applies. A summary or draft for a thread that has been left is
// dropped without a toast; askEnded() is emitted for it all the same.
QCoro::Task<void> AiAssistScreen::ask(Ask what)
{
    // Everything the request depends on is read before the first wait, so typing or opening
    // another thread meanwhile changes neither what is sent nor the number compared afterwards.
    const quint64 opened = m_opened;
    const json::array payload = _payload();
    const QString patientId = m_patientId->text().trimmed();
    const QString symptoms = m_symptoms->text().trimmed();
    m_busy = true;
    render();
    json::object reply;
    bool came = false;
    auto asking = guarded(this, run([this, what, payload, patientId, symptoms, &reply, &came]() -> QCoro::Task<void> {
        switch (what) {
        case Ask::Summary:
            reply = co_await call(QStringLiteral("POST"), "/api/ai/summarize", json::value(jobject({{"messages", json::value(payload)}})));
            break;
        case Ask::Draft:
            reply = co_await call(QStringLiteral("POST"), "/api/ai/draft-reply",
                                  json::value(jobject({{"messages", json::value(payload)}, {"goal", "respond helpfully"}})));
            break;
        case Ask::Assessment:
            reply = co_await call(QStringLiteral("POST"), "/api/ai/clinical-assist",
                                  json::value(jobject({{"patientId", patientId}, {"symptoms", symptoms}})));
            break;
        }
        // Reached only if the request returned without an exception. Without this flag a failed
        // request would look like an empty reply and be shown as a result.
        came = true;
    }, QString()));
    co_await std::move(asking);
    // Cleared whatever the outcome, and before render() below; otherwise a failed request would
    // leave the three buttons off.
    m_busy = false;
    // A summary or draft is the open thread's only while that thread is still open.
    const bool applies = came && (what == Ask::Assessment || (opened == m_opened && m_openThread));
    // For example, a request starts at opening 2 and another thread is opened, making it 3: a
    // summary or draft is now discarded, but an assessment is still shown.
    if (applies) {
        switch (what) {
        case Ask::Summary: {
            const json::value *summary = jf(reply, "summary");
            // Without a usable summary field the whole reply is shown instead. The pointer refers
            // into the reply, so the reply is moved only on the branch that no longer needs the
            // pointer.
            m_summary = summary && !summary->is_null() ? prettyJson(summary) : prettyJson(json::value(std::move(reply)));
            break;
        }
        case Ask::Draft:
            m_draft = textOf(reply, "draft");
            break;
        case Ask::Assessment:
            m_assessment = prettyJson(json::value(std::move(reply)));
            break;
        }
    }
    render();
    // Drawn again once the hold has ended: the guard then gives back the states from before it.
    QTimer::singleShot(0, this, [this] { render(); });
    if (applies)
        toast(what == Ask::Summary ? QStringLiteral("Summary ready")
              : what == Ask::Draft ? QStringLiteral("Draft ready")
                                   : QStringLiteral("Assessment ready"));
    Q_EMIT askEnded();
}

QCoro::Task<void> AiAssistScreen::_summarize()
{
    auto asking = guarded(this, ask(Ask::Summary));
    co_await std::move(asking);
}

QCoro::Task<void> AiAssistScreen::_reply()
{
    auto asking = guarded(this, ask(Ask::Draft));
    co_await std::move(asking);
}

QCoro::Task<void> AiAssistScreen::_clin()
{
    auto asking = guarded(this, ask(Ask::Assessment));
    co_await std::move(asking);
}

// Sends the status, then fetches the lists again; the row is not changed locally, so the table
// shows what the backend holds. Both parameters are by value because they are needed across waits.
QCoro::Task<void> AiAssistScreen::_escUpdate(json::object escalation, QString status)
{
    const QString id = textOf(escalation, "id");
    const json::object body = jobject({{"status", status}});
    // Saved when the escalation now reads the status sent; the lists are shown again either way.
    const WriteCheck check = readBack(this, *this, QStringLiteral("the escalation's new status"), "/api/escalations", {}, id,
                                      [status](const json::object &e) { return textOf(e, "status") == status; },
                                      [this] { return _load(); });
    auto sending = guarded(this, run([this, id, body] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/escalations/{}", id), json::value(body)));
    }, QStringLiteral("Escalation ") + status, check));
    // A false result ends here, without the reload below.
    if (!co_await std::move(sending))
        co_return;
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}
