// The command centre's attention view (the exceptions list by preset and choices) and the view of
// one exception with the managers' four actions.
#include "screens/network/network_command_tab.h"

#include "core/api/api_path.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Network;

namespace {

// Draws the attention view as a filtered, paged table of exceptions, or as one exception with its
// facts, history and actions. _attention is the entry for both and hands over to _exception when
// it is given an exception key. The drop-down choices live in m_choices, attentionQuery turns them
// and the page number into the request's query, and _ld runs the builder lambdas once the reply is
// in the cache. An action goes through exceptionAction, which waits for the request, empties
// m_cache and redraws, so that the next drawing asks again. The words below fill the status
// drop-down in this order.
const QStringList kStatusWords{QStringLiteral("UNRESOLVED"), QStringLiteral("OPEN"),      QStringLiteral("ACKNOWLEDGED"),
                               QStringLiteral("ASSIGNED"),   QStringLiteral("DISMISSED"), QStringLiteral("RESOLVED"),
                               QStringLiteral("ALL")};

QLabel *escalatedBadge() { return toneBadge(QStringLiteral("Escalated"), KitColors::Tones::red); }

// The priority badge and, for an escalated exception, the escalated one beside it.
QWidget *priorityCell(const json::object &row)
{
    const J r(row);
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // A row without a priority shows a dash, not an empty badge, and can still carry the escalated
    // badge after it.
    if (r["priority"].str().isEmpty())
        layout->addWidget(kitText(QStringLiteral("—"), TextRole::Body));
    else
        layout->addWidget(CommandCentreTab::_prio(r["priority"].str()));
    if (r["escalation"].str() == QLatin1String("ESCALATED"))
        layout->addWidget(escalatedBadge());
    // The stretch takes the spare width, so the badges stay together at the left of the cell.
    layout->addStretch(1);
    return cell;
}

} // namespace

// Red covers CRITICAL and URGENT, HIGH has a tone of its own, and any other code, an empty one
// included, falls through to grey. The attention views test for an empty priority before calling;
// the home view's top rows pass theirs as it comes.
QLabel *CommandCentreTab::_prio(const QString &priority)
{
    // pretty() takes a pointer to a json value, so the code is wrapped in a local one that lives
    // until the text is made.
    const json::value code(priority.toStdString());
    const QString text = pretty(&code);
    if (priority == QLatin1String("CRITICAL") || priority == QLatin1String("URGENT"))
        return toneBadge(text, KitColors::Tones::red);
    if (priority == QLatin1String("HIGH"))
        return toneBadge(text, NetKit::highTone());
    return toneBadge(text, KitColors::Tones::grey);
}

// The preset is empty, "escalated", "priority:" with a code, or a status code. With no choices
// made, "priority:CRITICAL" gives status UNRESOLVED and priority CRITICAL, "OPEN" gives status
// OPEN and no priority, and "escalated" gives status UNRESOLVED with escalated=1.
QString CommandCentreTab::attentionQuery(const QString &preset) const
{
    QString presetStatus, presetPriority;
    // The prefix is 9 characters long, so mid(9) leaves the bare code; prefix and number have to
    // change together.
    if (preset.startsWith(QLatin1String("priority:")))
        presetPriority = preset.mid(9);
    else if (!preset.isEmpty() && preset != QLatin1String("escalated"))
        presetStatus = preset;
    // A choice once made wins over every preset until it is changed.
    const QString status = m_choices.contains(QStringLiteral("aStatus")) && !m_choices.value(QStringLiteral("aStatus")).isEmpty()
                               ? m_choices.value(QStringLiteral("aStatus"))
                               : (presetStatus.isEmpty() ? QStringLiteral("UNRESOLVED") : presetStatus);
    // An empty choice counts as none made, so the preset's priority is used then.
    const QString priority = !m_choices.value(QStringLiteral("aPriority")).isEmpty() ? m_choices.value(QStringLiteral("aPriority")) : presetPriority;
    const QString pagerKey = QStringLiteral("attn:") + preset;
    // The page is read under the same key that _attention hands to the pager and the drop-downs.
    // If the two differed, a press on Next would change a number this query does not read. The
    // closing false is the withFilters argument, which _list and the main request leave at its
    // default.
    return _qs({{QStringLiteral("status"), status},
                  {QStringLiteral("page"), QString::number(_pg(pagerKey))},
                  {QStringLiteral("limit"), QStringLiteral("25")},
                  {QStringLiteral("type"), m_choices.value(QStringLiteral("aType"))},
                  {QStringLiteral("priority"), priority},
                  {QStringLiteral("escalated"), preset == QLatin1String("escalated") ? QStringLiteral("1") : QString()}},
                 false);
}

// With an exception key the preset plays no part, and canManage matters only on that path: the
// table itself has no management actions.
QWidget *CommandCentreTab::_attention(const QString &preset, const std::optional<QString> &exceptionKey, bool canManage)
{
    if (exceptionKey)
        return _exception(*exceptionKey, canManage);
    const QString pagerKey = QStringLiteral("attn:") + preset;
    QWidget *box = column(8);
    box->setObjectName(QStringLiteral("attention"));
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitText(QStringLiteral("Attention required"), TextRole::ListTitle));

    // The key serves three ends: the entry in m_choices that attentionQuery reads, the drop-down's
    // object name, and the name its callback stores under. The callback copies pagerKey, because
    // it runs long after this function's local has gone.
    auto select = [this, &pagerKey](const char *key, int width, const Options &options, const QString &label) {
        const QString name = QString::fromLatin1(key);
        QComboBox *choice = dd(m_choices.value(name), options, [this, name, pagerKey](std::optional<QString> value) {
            // A new choice puts this preset's list back to page 1, since a narrower result may not
            // have the page that was open.
            setChoice(name, value.value_or(QString()), pagerKey);
        });
        choice->setObjectName(name);
        choice->setAccessibleName(label);
        choice->setFixedWidth(width);
        return choice;
    };
    Options types{{QString(), QStringLiteral("All types")}};
    for (const QString &code : codesOf(m_labels, "exceptionTypes"))
        types.append({code, labelOf(m_labels, "exceptionLabels", code)});
    Options priorities{{QString(), QStringLiteral("All priorities")}};
    for (const QString &code : codesOf(m_labels, "priorities")) {
        const json::value v(code.toStdString());
        priorities.append({code, pretty(&v)});
    }
    // Unlike the two lists above, this one has no empty entry: "ALL" is a status word of its own
    // and is sent as it stands.
    Options statuses;
    for (const QString &code : kStatusWords) {
        const json::value v(code.toStdString());
        statuses.append({code, pretty(&v)});
    }
    layout->addWidget(flowRow({select("aType", 240, types, QStringLiteral("Type")), select("aPriority", 180, priorities, QStringLiteral("Priority")),
                               select("aStatus", 180, statuses, QStringLiteral("Status"))}));

    // The builder runs during a drawing, and only when the reply for this exact address is cached.
    // Until then _ld returns the loading box or the error text, while the drop-downs above stay
    // usable.
    layout->addWidget(_ld(QStringLiteral("/api/network/command/exceptions"), [this, pagerKey](const json::object &reply) -> QWidget * {
        QWidget *list = column(6);
        Records rows = jl(J(reply)["rows"].value());
        if (rows.empty()) {
            columnOf(list)->addWidget(kitText(QStringLiteral("No exceptions match these filters."), TextRole::Note));
        } else {
            // The returned lambda keeps only the pointer, which holds good because the keys passed
            // in are string literals.
            auto orDash = [](const char *key) {
                return [key](const json::object &row) {
                    const QString t = J(row)[key].str();
                    return t.isEmpty() ? QStringLiteral("—") : t;
                };
            };
            // Details opens the view "exception:" plus the row's key, which currentView sends back
            // to _attention as an exception key. The Since column falls back to resolvedAt for a
            // row that has no since.
            QList<Column> columns{
                {.header = QStringLiteral("Priority"), .flex = 2, .text = [](const json::object &row) { return J(row)["priority"].str(); },
                 .widget = priorityCell},
                {.header = QStringLiteral("Exception"), .flex = 4, .text = [](const json::object &row) { return J(row)["title"].str(); }},
                {.header = QStringLiteral("Reference"), .flex = 2, .text = orDash("reference")},
                {.header = QStringLiteral("Provider / name"), .flex = 3, .text = orDash("providerName")},
                {.header = QStringLiteral("Since"), .flex = 3, .text = [](const json::object &row) {
                     const J r(row);
                     return when(r["since"].has() ? r["since"].value() : r["resolvedAt"].value());
                 }},
                {.header = QStringLiteral("Management"), .flex = 2, .text = [](const json::object &row) { return pretty(J(row)["managementStatus"].value()); }},
                {.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Details"); }, .kind = CellKind::Button,
                 .onPress = [this](int, const json::object &row) { _open(QStringLiteral("exception:") + J(row)["key"].str()); },
                 .labels = {QStringLiteral("Details")}}};
            // The local variable hides the member function of the same name in its own
            // initialiser, hence the explicit this->.
            RecordsTable *table = this->table(std::move(columns), std::move(rows));
            table->setObjectName(QStringLiteral("exceptions"));
            columnOf(list)->addWidget(table);
        }
        // The pager stands outside the branch, so a page that comes back empty still has its way
        // to the other pages.
        columnOf(list)->addWidget(_pager(pagerKey, reply));
        return list;
    }, attentionQuery(preset)));

    QLabel *how = kitText(QStringLiteral("How priority is decided"), TextRole::Value);
    layout->addWidget(how);
    // The rules are ready sentences from the label file, shown as they are and not looked up as
    // codes.
    for (const QString &rule : codesOf(m_labels, "priorityRules")) {
        QLabel *l = kitText(QStringLiteral("• ") + rule, TextRole::Note);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    return box;
}

// Loads one record by its key. A key that ApiPath refuses comes out of _ld as an error text, and
// no request is sent.
QWidget *CommandCentreTab::_exception(const QString &exceptionKey, bool canManage)
{
    return _ld(ApiPath("/api/network/command/exceptions/{}", exceptionKey), [this, exceptionKey, canManage](const json::object &record) -> QWidget * {
        const J r(record);
        const bool active = r["active"].flag();
        // An exception can still be active at its source and yet be dismissed here. It then offers
        // no management actions, but keeps its link to the source workflow.
        const bool canAct = active && r["managementStatus"].str() != QLatin1String("DISMISSED");
        QWidget *box = column(8);
        box->setObjectName(QStringLiteral("exception"));
        QVBoxLayout *layout = columnOf(box);
        // Back leads to the attention view without a preset, whichever list or tile the exception
        // was opened from.
        layout->addWidget(_back(QStringLiteral("attention")));
        QList<QWidget *> head;
        QLabel *title = kitText(r["title"].str(), TextRole::ListTitle);
        title->setObjectName(QStringLiteral("exceptionTitle"));
        head << title;
        if (!r["priority"].str().isEmpty())
            head << _prio(r["priority"].str());
        if (r["escalation"].str() == QLatin1String("ESCALATED"))
            head << escalatedBadge();
        head << toneBadge(pretty(r["managementStatus"].value()), KitColors::Tones::grey);
        layout->addWidget(flowRow(head));

        // Adds one captioned line, with a dash for an empty value. It holds the layout by
        // reference, so it may be used only while this builder runs.
        auto fact = [&layout](const QString &label, const QString &value, const char *name) {
            auto *row = new QHBoxLayout;
            QLabel *caption = kitText(label, TextRole::Note);
            caption->setFixedWidth(140);
            row->addWidget(caption);
            QLabel *shown = kitText(value.isEmpty() ? QStringLiteral("—") : value, TextRole::Body);
            shown->setObjectName(QString::fromLatin1(name));
            shown->setWordWrap(true);
            row->addWidget(shown, 1);
            layout->addLayout(row);
        };
        fact(QStringLiteral("Reference"), r["reference"].str(), "fact-reference");
        fact(QStringLiteral("Provider / name"), r["providerName"].str(), "fact-provider");
        fact(QStringLiteral("Detail"), r["detail"].str(), "fact-detail");
        fact(QStringLiteral("Since"), when(r["since"].value()), "fact-since");
        fact(QStringLiteral("Source state"), active ? QStringLiteral("Still unresolved at the source") : QStringLiteral("Resolved at the source"),
             "fact-source");

        if (active && r["link"].isObject()) {
            const QString tab = r["link"]["tab"].str();
            // A link may name a tab without an item. The missing id is passed on as nullopt, which
            // keeps it apart from an id that is an empty text.
            const std::optional<QString> id = r["link"]["id"].has() ? std::optional<QString>(r["link"]["id"].str()) : std::nullopt;
            QPushButton *source = btn(QStringLiteral("Open in source workflow"), [this, tab, id] { m_go(tab, id); }, {.primary = true});
            source->setObjectName(QStringLiteral("openSource"));
            auto *row = new QHBoxLayout;
            row->addWidget(source);
            row->addStretch(1);
            layout->addLayout(row);
        }

        // canManage comes from the main reply and canAct from this record, and both have to hold.
        // While the main reply is not there, currentView passes false and the actions stay out.
        if (canManage && canAct) {
            QLabel *note = kitText(QStringLiteral("Acknowledging only records that this was seen. The exception stays open until it is resolved in the source workflow."),
                                   TextRole::Note);
            note->setWordWrap(true);
            layout->addWidget(note);
            QPushButton *acknowledge = btn(QStringLiteral("Acknowledge"), [this, exceptionKey] {
                spawn(this, exceptionAction(ApiPath("/api/network/command/exceptions/{}/acknowledge", exceptionKey), {}, QStringLiteral("Acknowledged")));
            });
            acknowledge->setObjectName(QStringLiteral("acknowledge"));
            const bool escalated = r["escalation"].str() == QLatin1String("ESCALATED");
            // An exception that is already escalated gets an empty callback, so the button stays
            // in its place but has nothing to send.
            QPushButton *escalate = btn(QStringLiteral("Escalate"),
                                        escalated ? std::function<void()>() : [this, exceptionKey] {
                                            spawn(this, exceptionAction(ApiPath("/api/network/command/exceptions/{}/escalate", exceptionKey), {}, QStringLiteral("Escalated")));
                                        },
                                        {.danger = true});
            escalate->setObjectName(QStringLiteral("escalate"));
            auto *actions = new QHBoxLayout;
            actions->addWidget(acknowledge);
            actions->addWidget(escalate);
            actions->addStretch(1);
            layout->addLayout(actions);

            // A second load inside the first: the managers have their own address and cache entry,
            // so the rest of the exception shows while this row is still loading.
            layout->addWidget(_ld(QStringLiteral("/api/network/command/managers"), [this, exceptionKey](const json::object &managers) -> QWidget * {
                auto *row = new QWidget;
                auto *rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                Options options{{QString(), QStringLiteral("Choose a manager")}};
                for (const json::object &m : J(managers)["rows"].objects())
                    options.append({J(m)["id"].str(), J(m)["name"].str()});
                // The choice is stored in m_choices, and setChoice redraws. That redraw is what
                // gives Assign its action, as the button is built from the stored choice and not
                // from the drop-down.
                QComboBox *who = dd(m_choices.value(QStringLiteral("assignee")), options,
                                    [this](std::optional<QString> value) { setChoice(QStringLiteral("assignee"), value.value_or(QString())); });
                who->setObjectName(QStringLiteral("assignee"));
                who->setAccessibleName(QStringLiteral("Manager"));
                who->setFixedWidth(260);
                rowLayout->addWidget(who);
                const QString chosen = m_choices.value(QStringLiteral("assignee"));
                // The manager's id is copied when the button is built, so a press sends the person
                // shown in this drawing. Without a choice the callback is empty.
                QPushButton *assign = btn(QStringLiteral("Assign"), chosen.isEmpty() ? std::function<void()>() : [this, exceptionKey, chosen] {
                    spawn(this, exceptionAction(ApiPath("/api/network/command/exceptions/{}/assign", exceptionKey), json::object{{"assigneeUserId", chosen.toStdString()}},
                                    QStringLiteral("Assigned")));
                });
                assign->setObjectName(QStringLiteral("assign"));
                rowLayout->addWidget(assign);
                rowLayout->addStretch(1);
                return row;
            }));

            auto *dismissRow = new QHBoxLayout;
            // This is the kept input, not a new one, so a half-typed reason survives the redraws
            // that the timer or a finished request sets off.
            TextField *reason = _in(QStringLiteral("dismiss"));
            reason->setHint(QStringLiteral("Reason for dismissing"));
            reason->setFixedWidth(320);
            dismissRow->addWidget(reason);
            // render() hid the input explicitly, and a widget hidden that way stays hidden in its
            // new place until show() is called.
            reason->show();
            QPushButton *dismissButton = btn(QStringLiteral("Dismiss"), [this, exceptionKey] { spawn(this, dismiss(exceptionKey)); });
            dismissButton->setObjectName(QStringLiteral("dismissButton"));
            dismissRow->addWidget(dismissButton);
            dismissRow->addStretch(1);
            layout->addLayout(dismissRow);
        }

        layout->addWidget(kitText(QStringLiteral("History"), TextRole::Value));
        const J history = r["history"];
        if (history.objects().empty()) {
            layout->addWidget(kitText(QStringLiteral("No management actions yet."), TextRole::Note));
        } else {
            // Entries keep the order of the reply. Each line is the time and the event, then "by"
            // with the actor and the detail, the last two only where they are not empty.
            for (const json::object &entry : history.objects()) {
                const J e(entry);
                QString text = when(e["at"].value()) + QStringLiteral(" · ") + pretty(e["event"].value());
                if (!e["actor"].str().isEmpty())
                    text += QStringLiteral(" by ") + e["actor"].str();
                if (!e["detail"].str().isEmpty())
                    text += QStringLiteral(" · ") + e["detail"].str();
                QLabel *l = kitText(text, TextRole::Value);
                l->setObjectName(QStringLiteral("historyLine"));
                l->setWordWrap(true);
                layout->addWidget(l);
            }
        }
        return box;
    });
}

// Sends one action and then redraws. The parameters are taken by value because a coroutine
// outlives the statement that starts it, and references to the caller's temporaries would dangle
// after the first wait.
QCoro::Task<void> CommandCentreTab::exceptionAction(ApiPath action, json::object body, QString done)
{
    // The backend refuses an action on an exception that is dismissed or resolved, so a second
    // press is answered by it; each press sends its own request.
    auto running = guarded(this, run([this, action, body] { return discarded(call(QStringLiteral("POST"), action, json::value(body))); }, done));
    co_await std::move(running);
    // Emptied after the wait: done earlier, a redraw during the request could store the old state
    // again. The whole cache goes, as the table, the record and the home counts can all change
    // with one action.
    m_cache.clear();
    render();
}

QCoro::Task<void> CommandCentreTab::dismiss(QString exceptionKey)
{
    // The text is read at the press, before anything is awaited. Trimming comes first, so "  ab "
    // counts as 2 characters and is turned down, while "abc" passes.
    const QString reason = _in(QStringLiteral("dismiss"))->text().trimmed();
    if (reason.size() < 3) {
        toast(QStringLiteral("Enter a reason (at least 3 characters)"));
        co_return;
    }
    // Clearing the cache and redrawing are left to exceptionAction, as for the other three
    // actions.
    auto acting = guarded(this, exceptionAction(ApiPath("/api/network/command/exceptions/{}/dismiss", exceptionKey), json::object{{"reason", reason.toStdString()}},
                                    QStringLiteral("Dismissed")));
    co_await std::move(acting);
}
