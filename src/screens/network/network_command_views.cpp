// The command centre's analysis views: the referral flow, the providers', practitioners' and
// services' performance with the detail panel, the metrics, compliance, finance and activity. They
// only read: every reply comes through the frame's loader and its cache.
#include "screens/network/network_command_tab.h"

#include "core/api/api_path.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Network;

namespace {

// The order here is the order in the severity drop-down. The list also decides which presets
// complianceChoices reads as a severity, so a code added here becomes both a pick and a recognised
// preset.
const QStringList kSeverities{QStringLiteral("ACTION_NOW"), QStringLiteral("EXPIRING_SOON"), QStringLiteral("WARNING"), QStringLiteral("INFORMATION")};
// Used only to recognise a preset as a subject. The subject drop-down in _compliance spells out
// the same two codes with its own wording, so a new code has to be added in both places.
const QStringList kSubjects{QStringLiteral("PROVIDER"), QStringLiteral("PRACTITIONER")};
// The codes go to the server as the "area" value of the activity query, and their order is the
// order of the drop-down.
const QStringList kAreas{QStringLiteral("REFERRAL"), QStringLiteral("RESULT"),     QStringLiteral("RESPONSIBILITY"),
                         QStringLiteral("COMPLIANCE"), QStringLiteral("FINANCE"), QStringLiteral("MANAGEMENT")};
// Unlike the severities and areas, these and the claim statuses get their labels from
// NetKit::friendly, inside _finance.
const QStringList kPaymentStatuses{QStringLiteral("UNBILLED"), QStringLiteral("INVOICED"), QStringLiteral("PARTIALLY_PAID"),
                                   QStringLiteral("PAID"),     QStringLiteral("REFUNDED"), QStringLiteral("VOIDED")};
const QStringList kClaimStatuses{QStringLiteral("DRAFT"),    QStringLiteral("SUBMITTED"), QStringLiteral("QUERIED"),
                                 QStringLiteral("APPROVED"), QStringLiteral("PAID"),      QStringLiteral("REJECTED")};

// A cell of a member as received.
std::function<QString(const json::object &)> raw(const char *key)
{
    // The lambda keeps the bare pointer, not a copy of the text, and runs whenever the table asks
    // for a cell. The key must therefore outlive the table, which the string literals passed in
    // this file do. The same holds for the three helpers below.
    return [key](const json::object &row) { return J(row)[key].str(); };
}
// A cell of a member as received, "—" when missing or empty.
std::function<QString(const json::object &)> orDash(const char *key)
{
    return [key](const json::object &row) {
        const QString t = J(row)[key].str();
        return t.isEmpty() ? QStringLiteral("—") : t;
    };
}
std::function<QString(const json::object &)> median(const char *key)
{
    // value() gives a pointer that may be null for a missing member. It is passed on as it is, so
    // the wording of a missing figure is medianText's decision and stays the same in every table.
    return [key](const json::object &row) { return medianText(J(row)[key].value()); };
}
std::function<QString(const json::object &)> prettyOf(const char *key)
{
    return [key](const json::object &row) { return pretty(J(row)[key].value()); };
}

// Builds the entries of a drop-down with an "all" line on top. That line's code is the empty
// string, which stands for no restriction in the stored choices. With the six areas the result has
// seven entries: the empty code with "All areas", then REFERRAL to MANAGEMENT in list order.
Options prettyOptions(const QString &allText, const QStringList &codes)
{
    Options out{{QString(), allText}};
    for (const QString &code : codes) {
        // pretty() takes a pointer to a JSON value, so the code is wrapped in a local that lives
        // until the call is over.
        const json::value v(code.toStdString());
        out.append({code, pretty(&v)});
    }
    return out;
}

// Wrapping is on because several notes are whole sentences from the server, whose length is not
// known here. The object name is set only when one is given; repeated lines such as "detailLine"
// share theirs.
QLabel *note(const QString &text, const char *name = nullptr)
{
    QLabel *label = kitText(text, TextRole::Note);
    label->setWordWrap(true);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel *semibold(const QString &text) { return kitText(text, TextRole::ListTitle); }

// The funnel's count with its bar: count/largest of 120 wide, 8 high.
QWidget *funnelBar(const QString &count, double width)
{
    // The count arrives as text and the width already worked out, so this only lays the two side
    // by side and does no scaling of its own.
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(kitText(count + QStringLiteral("  "), TextRole::Body));
    // The value is the same 1 for every stage: the length a reader compares is the fixed width set
    // below, not the progress value.
    QProgressBar *bar = thinProgress(1);
    bar->setValue(1);
    bar->setObjectName(QStringLiteral("funnelBar"));
    // Widths are whole pixels: 17.14 becomes 17, and anything under 0.5 becomes 0, in which case
    // only the count's text is left to see.
    bar->setFixedSize(int(std::lround(width)), 8);
    layout->addWidget(bar);
    // The stretch takes the rest of the cell, so all bars stay at the left next to their counts
    // instead of drifting with the column's width.
    layout->addStretch(1);
    return cell;
}

} // namespace

// ---- Flow --------------------------------------------------------------------------------------

QWidget *CommandCentreTab::_flow()
{
    // The address carries the page's filters through _qs(), so each set of filters is an address
    // of its own with its own kept reply. The whole view, heading included, is built inside the
    // loader's builder and appears only with the reply.
    return _ld(QStringLiteral("/api/network/command/flow"), [this](const json::object &reply) -> QWidget * {
        const J r(reply);
        QWidget *box = column(8);
        box->setObjectName(QStringLiteral("flow"));
        QVBoxLayout *layout = columnOf(box);
        layout->addWidget(kitText(QStringLiteral("Referral flow"), TextRole::CardTitle));
        layout->addWidget(note(r["window"]["label"].str() + QStringLiteral(" (") + r["window"]["description"].str() + QStringLiteral("). ")
                                   + r["funnelNote"].str(),
                               "flowWindow"));
        // A separate list of rows, not the reply itself, because two computed members are written
        // into each row below while the reply is const.
        Records stages = jl(r["funnel"].value());
        // One number per stage, in the same order. A count that is missing or not a number goes in
        // as 0 instead of being skipped; skipping it would shift every later stage onto the wrong
        // bar and share.
        QList<double> counts;
        for (const json::object &stage : stages)
            counts << (J(stage)["count"].isNumber() ? J(stage)["count"].num() : 0);
        const QList<FunnelStage> drawn = funnelStages(counts);
        for (std::size_t i = 0; i < stages.size(); ++i) {
            // A table cell sees nothing but its row, so the computed figures travel as extra
            // members: "_bar" for the bar's width, "_share" for the text of the share column. The
            // leading underscore sets them apart from the members the server sends.
            stages[i]["_bar"] = drawn[qsizetype(i)].barWidth;
            stages[i]["_share"] = drawn[qsizetype(i)].share.toStdString();
        }
        // Pressing a stage opens the drill-down view whose key is "list:" followed by the stage's
        // listKey. The operation tiles further down build their keys the same way, so both lead to
        // the same kind of list.
        QList<Column> columns{
            {.header = QStringLiteral("Stage"), .flex = 3, .text = raw("label"), .kind = CellKind::Chip,
             .onPress = [this](int, const json::object &stage) { _open(QStringLiteral("list:") + J(stage)["listKey"].str()); }},
            {.header = QStringLiteral("Referrals"), .flex = 3, .text = raw("count"),
             .widget = [](const json::object &stage) { return funnelBar(J(stage)["count"].str(), J(stage)["_bar"].num()); }},
            {.header = QStringLiteral("Share of created"), .flex = 2, .text = raw("_share")},
            {.header = QStringLiteral("Definition"), .flex = 6, .text = raw("definition")}};
        // The local has the same name as the kit's method and is already in scope in its own
        // initialiser, so the method can only be reached through this->. Columns and stages are
        // moved in and must not be used afterwards.
        RecordsTable *table = this->table(std::move(columns), std::move(stages));
        table->setObjectName(QStringLiteral("funnel"));
        layout->addWidget(table);
        layout->addWidget(semibold(QStringLiteral("Current status of referrals")));
        QList<QWidget *> tiles;
        for (const json::object &entry : r["operations"].objects()) {
            // The key is made into a string of its own and captured by value. A tap comes long
            // after this loop, when a reference to the entry would no longer be valid.
            const QString view = QStringLiteral("list:") + J(entry)["listKey"].str();
            QWidget *tile = _card(J(entry)["label"].str(), J(entry)["count"].value(), [this, view] { _open(view); });
            tile->setObjectName(QStringLiteral("operation"));
            tiles << tile;
        }
        layout->addWidget(flowRow(tiles, 8, 8));
        return box;
    }, _qs());
}

// ---- Performance -------------------------------------------------------------------------------

QString CommandCentreTab::perfQuery(const QString &view) const
{
    // Each searchable view has its own stored text, "qproviders" or "qpractitioners", so a search
    // in one does not narrow the other. Services have no search input and therefore send an empty
    // text.
    const QString q = view == QLatin1String("services") ? QString() : m_choices.value(QStringLiteral("q") + view);
    // The page comes from the pager key "perf:" plus the view, so each of the three tables keeps
    // its own place. The filters are included, as _qs adds them unless told not to.
    return _qs({{QStringLiteral("page"), QString::number(_pg(QStringLiteral("perf:") + view))},
                {QStringLiteral("limit"), QStringLiteral("25")},
                {QStringLiteral("q"), q}});
}

// Draws the heading and search input directly and only the table through the loader, so the input
// stays in place while a new search is loading. A selected row's panel follows below the table
// with a request of its own.
QWidget *CommandCentreTab::_perf(const QString &view)
{
    // Only "providers" and "services" are tested; any other key is drawn and asked for as
    // practitioners.
    const bool services = view == QLatin1String("services");
    const bool providers = view == QLatin1String("providers");
    QWidget *box = column(8);
    box->setObjectName(QStringLiteral("perf"));
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitText(providers   ? QStringLiteral("Provider performance")
                              : services ? QStringLiteral("Service performance")
                                         : QStringLiteral("Practitioner performance"),
                              TextRole::CardTitle));
    if (!services) {
        // The input outlives the drawing it sits in, so its text survives the redraw that its own
        // typing causes.
        TextField *search = _in(QStringLiteral("q") + view);
        // This method runs on every drawing but the input is the same object each time. The
        // property makes the set-up happen once; without it the third drawing would leave three
        // connections, and each keystroke would redraw three times.
        if (!search->property("bound").toBool()) {
            search->setProperty("bound", true);
            search->setHint(QStringLiteral("Search by name"));
            search->setFixedWidth(300);
            search->setAccessibleName(QStringLiteral("Search by name"));
            // The text and the page are stored before render(), because the redraw builds its
            // query from both. Going back to page 1 matters: a search typed on page 4 would
            // otherwise ask for page 4 of a much shorter result. Each different text makes a
            // different address, so typing "a" and then "ab" leads to two requests.
            connect(search, &TextField::textChanged, this, [this, view](const QString &text) {
                m_choices.insert(QStringLiteral("q") + view, text);
                m_pages.insert(QStringLiteral("perf:") + view, 1);
                render();
            });
        }
        // Qt hides a widget when its parent changes, and this one is moved from drawing to
        // drawing, so it is shown explicitly each time.
        search->show();
        layout->addWidget(search);
    }
    // One builder serves all three addresses; the view flags pick its columns. It captures copies,
    // not references to this method's locals, so it does not depend on the method still running.
    const std::function<QWidget *(const json::object &)> table = [this, view, providers, services](const json::object &reply) -> QWidget * {
        const J r(reply);
        QWidget *part = column(8);
        QVBoxLayout *partLayout = columnOf(part);
        partLayout->addWidget(note(QStringLiteral("Referrals created ") + r["window"]["description"].str()
                                   + QStringLiteral(". Times are medians with the sample size (n). N/A means no recorded timestamps. "
                                                    "No scores or rankings are calculated.")));
        // With no rows the builder returns early, so neither the table nor the capacity note nor
        // the pager is drawn.
        Records rows = jl(r["rows"].value());
        if (rows.empty()) {
            partLayout->addWidget(note(QStringLiteral("Nothing to show for this period."), "empty"));
            return part;
        }
        QList<Column> columns;
        if (providers) {
            columns = {{.header = QStringLiteral("Provider"), .flex = 3, .text = raw("name")},
                       {.header = QStringLiteral("Referrals"), .flex = 1, .text = raw("referralsReceived")},
                       {.header = QStringLiteral("Accepted"), .flex = 1, .text = raw("accepted")},
                       {.header = QStringLiteral("Declined"), .flex = 1, .text = raw("declined")},
                       {.header = QStringLiteral("Acceptance rate"), .flex = 2, .text = [](const json::object &row) {
                            // The sample size is the number of decided referrals, not of all
                            // received: with 10 received, 6 accepted and 2 declined the text ends
                            // in "(n=8)". The rate itself is taken from the reply and not worked
                            // out here.
                            const J x(row);
                            return percent(x["acceptanceRate"].value()) + QStringLiteral(" (n=")
                                   + QString::number(wholeCount(x["accepted"].value()) + wholeCount(x["declined"].value())) + QLatin1Char(')');
                        }},
                       {.header = QStringLiteral("Response"), .flex = 2, .text = median("response")},
                       {.header = QStringLiteral("Service turnaround"), .flex = 2, .text = median("service")},
                       {.header = QStringLiteral("Result return"), .flex = 2, .text = median("result")},
                       {.header = QStringLiteral("Review"), .flex = 2, .text = median("review")},
                       {.header = QStringLiteral("Eligibility"), .flex = 2, .text = prettyOf("eligibility")}};
        } else if (services) {
            // The reply names the referral count "volume" here, where the provider rows call it
            // "referralsReceived"; the two column sets cannot share that entry.
            columns = {{.header = QStringLiteral("Service"), .flex = 3, .text = raw("name")},
                       {.header = QStringLiteral("Referrals"), .flex = 1, .text = raw("volume")},
                       {.header = QStringLiteral("Completed"), .flex = 1, .text = raw("completed")},
                       {.header = QStringLiteral("Declined"), .flex = 1, .text = raw("declined")},
                       {.header = QStringLiteral("Providers offering"), .flex = 2, .text = raw("providersOffering")},
                       {.header = QStringLiteral("Response"), .flex = 2, .text = median("response")},
                       {.header = QStringLiteral("Service turnaround"), .flex = 2, .text = median("service")},
                       {.header = QStringLiteral("Result return"), .flex = 2, .text = median("result")}};
        } else {
            columns = {{.header = QStringLiteral("Practitioner"), .flex = 3, .text = raw("name")},
                       {.header = QStringLiteral("Eligibility"), .flex = 2, .text = prettyOf("eligibility")},
                       {.header = QStringLiteral("Licence"), .flex = 3, .text = [](const json::object &row) {
                            // The expiry is shown only when there is one, so a licence without it
                            // reads as the bare status. Ten characters are the YYYY-MM-DD part of
                            // an ISO timestamp; a plain date of that form passes unchanged.
                            const J x(row);
                            QString text = pretty(x["licenceStatus"].value());
                            if (x["licenceExpiry"].has())
                                text += QStringLiteral(" (") + x["licenceExpiry"].str().left(10) + QLatin1Char(')');
                            return text;
                        }},
                       {.header = QStringLiteral("Contract"), .flex = 2, .text = prettyOf("contractStatus")},
                       {.header = QStringLiteral("Care relationships"), .flex = 2, .text = raw("careRelationships")},
                       {.header = QStringLiteral("Results awaiting review"), .flex = 2, .text = raw("resultsAwaitingReview")},
                       {.header = QStringLiteral("Overdue reviews"), .flex = 2, .text = raw("overdueReviews")},
                       {.header = QStringLiteral("Follow-ups open"), .flex = 2, .text = raw("followUpsOutstanding")},
                       {.header = QStringLiteral("Handovers"), .flex = 2, .text = raw("handoverRequests")},
                       {.header = QStringLiteral("Review turnaround"), .flex = 2, .text = median("reviewTurnaround")}};
        }
        // Services have no detail panel, so they get no button. A press stores the row's id under
        // "sel" plus the view, and the next drawing finds it there and adds the panel. No pager
        // key is passed, since the selection has no bearing on the table's page.
        if (!services)
            columns.append({.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Details"); },
                            .kind = CellKind::Button,
                            .onPress = [this, view](int, const json::object &row) { setChoice(QStringLiteral("sel") + view, J(row)["id"].str()); },
                            .labels = {QStringLiteral("Details")}});
        // As in _flow, this-> is needed because the new local hides the method's name. The rows
        // are moved in, so the empty test has to come before.
        RecordsTable *table = this->table(std::move(columns), std::move(rows));
        table->setObjectName(QStringLiteral("perfTable"));
        partLayout->addWidget(table);
        if (services)
            partLayout->addWidget(note(r["capacityNote"].str(), "capacityNote"));
        // The key must be the one perfQuery reads. With another key the pager would change a page
        // number that no query uses.
        partLayout->addWidget(_pager(QStringLiteral("perf:") + view, reply));
        return part;
    };
    // One literal path per view, so each address is read as the route it names.
    const QString query = perfQuery(view);
    // Only the chosen branch is evaluated, so a drawing asks for one of the three addresses and
    // not for all of them.
    layout->addWidget(providers  ? _ld(QStringLiteral("/api/network/command/providers"), table, query)
                      : services ? _ld(QStringLiteral("/api/network/command/services"), table, query)
                                 : _ld(QStringLiteral("/api/network/command/practitioners"), table, query));
    // The test is whether the key is present, not whether its value is empty, and this is why
    // closing the panel removes the key. A new search leaves the key alone, so the panel can stay
    // open for a row the table no longer lists.
    const QString selected = QStringLiteral("sel") + view;
    if (!services && m_choices.contains(selected))
        layout->addWidget(perfDetail(view, m_choices.value(selected)));
    return box;
}

// Draws the panel for one provider or practitioner. It has its own address and goes through the
// same loader, so it can still be loading, or fail, while the table above it is complete.
QWidget *CommandCentreTab::perfDetail(const QString &view, const QString &id)
{
    const bool providers = view == QLatin1String("providers");
    const std::function<QWidget *(const json::object &)> card = [this, view, id, providers](const json::object &reply) -> QWidget * {
        const J r(reply);
        QWidget *inner = column(6);
        QVBoxLayout *layout = columnOf(inner);
        auto *head = new QHBoxLayout;
        QLabel *name = kitText(r["name"].str(), TextRole::ListTitle);
        name->setObjectName(QStringLiteral("detailName"));
        head->addWidget(name, 1);
        // Removing the selection is enough to close the panel, because the redraw that follows no
        // longer finds the key and leaves the panel out. Storing an empty id instead would keep
        // the key, and the panel with it.
        QPushButton *close = btn(QStringLiteral("Close"), [this, view] {
            m_choices.remove(QStringLiteral("sel") + view);
            render();
        });
        close->setObjectName(QStringLiteral("closeDetail"));
        head->addWidget(close);
        layout->addLayout(head);
        // Adds a titled block of lines, or nothing at all for an empty list, so no title stands
        // without entries. The reference to the layout is sound because the helper is called only
        // within this builder. The entries are a generic parameter so that whatever range
        // objects() gives can be passed directly.
        auto list = [&layout](const QString &title, const auto &entries, const std::function<QString(const J &)> &line) {
            if (entries.empty())
                return;
            layout->addWidget(semibold(title));
            for (const json::object &entry : entries)
                layout->addWidget(note(QStringLiteral("• ") + line(J(entry)), "detailLine"));
        };
        // A reason "Fully booked" with n 3 becomes the line "• Fully booked: 3".
        list(QStringLiteral("Decline reasons (period)"), r["declineReasons"].objects(),
             [](const J &e) { return e["reason"].str() + QStringLiteral(": ") + e["n"].str(); });
        list(QStringLiteral("Services"), r["services"].objects(),
             [](const J &e) { return e["name"].str() + QStringLiteral(" · ") + pretty(e["status"].value()); });
        list(QStringLiteral("Compliance"), r["compliance"].objects(),
             [](const J &e) { return pretty(e["severity"].value()) + QStringLiteral(" · ") + e["detail"].str(); });
        // The view key doubles as the key of the network page's tab, so "providers" both names
        // this view and opens the tab of that name with the record in focus. Renaming a view key
        // would break this jump.
        QPushButton *open = btn(providers ? QStringLiteral("Open provider record") : QStringLiteral("Open practitioner record"),
                                [this, view, id] { m_go(view, id); }, {.primary = true});
        open->setObjectName(QStringLiteral("openRecord"));
        auto *foot = new QHBoxLayout;
        foot->addWidget(open);
        foot->addStretch(1);
        layout->addLayout(foot);
        return webCard(inner, 12);
    };
    // The id fills the path's placeholder, and the filters go along because the panel's decline
    // reasons are those of the chosen period.
    QWidget *panel = providers ? _ld(ApiPath("/api/network/command/providers/{}", id), card, _qs())
                               : _ld(ApiPath("/api/network/command/practitioners/{}", id), card, _qs());
    // The loader can hand back something other than the card, such as its spinner or error line. A
    // name that is already set is kept, and only an unnamed widget becomes "detailPanel".
    panel->setObjectName(panel->objectName().isEmpty() ? QStringLiteral("detailPanel") : panel->objectName());
    // The wrapper has no spacing of its own, so the gap above the panel is the 8 added here on top
    // of the outer column's.
    QWidget *box = column(0);
    columnOf(box)->addSpacing(8);
    columnOf(box)->addWidget(panel);
    return box;
}

// ---- Metrics -----------------------------------------------------------------------------------

QWidget *CommandCentreTab::_metrics()
{
    // One reply feeds every block of this view except the metric definitions, which come from the
    // shared labels. Some tables take rows as received, others get rows put together here from
    // single figures.
    return _ld(QStringLiteral("/api/network/command/metrics"), [this](const json::object &reply) -> QWidget * {
        const J r(reply);
        const J overall = r["overall"];
        QWidget *box = column(8);
        box->setObjectName(QStringLiteral("metrics"));
        QVBoxLayout *layout = columnOf(box);
        layout->addWidget(kitText(QStringLiteral("Metrics and trends"), TextRole::CardTitle));
        layout->addWidget(note(QStringLiteral("Referrals created ") + r["window"]["description"].str() + QLatin1Char('.')));
        // The overall figures are members of one object, while a table wants a list of rows. Each
        // row is therefore made by hand with the members "measure" and "value", the very names the
        // columns below read.
        auto measure = [](const QString &name, const QString &value) {
            json::object row;
            row["measure"] = name.toStdString();
            row["value"] = value.toStdString();
            return row;
        };
        // The six rows are fixed and appear whether or not a figure was received. The values are
        // finished texts because the last row differs from the rest: it holds a rate with its
        // counts, such as "(accepted 6, declined 2)", and not a median.
        Records measures{measure(QStringLiteral("Response"), medianText(overall["response"].value())),
                         measure(QStringLiteral("Scheduling"), medianText(overall["scheduling"].value())),
                         measure(QStringLiteral("Service turnaround"), medianText(overall["service"].value())),
                         measure(QStringLiteral("Result return"), medianText(overall["result"].value())),
                         measure(QStringLiteral("Result review"), medianText(overall["review"].value())),
                         measure(QStringLiteral("Acceptance rate"), percent(overall["acceptanceRate"].value()) + QStringLiteral(" (accepted ")
                                                                        + overall["accepted"].str() + QStringLiteral(", declined ")
                                                                        + overall["declined"].str() + QLatin1Char(')'))};
        RecordsTable *measureTable = table({{.header = QStringLiteral("Measure"), .flex = 3, .text = raw("measure")},
                                            {.header = QStringLiteral("Median (n)"), .flex = 5, .text = raw("value")}},
                                           std::move(measures));
        measureTable->setObjectName(QStringLiteral("measures"));
        layout->addWidget(measureTable);

        layout->addWidget(semibold(QStringLiteral("Decline reasons")));
        // Read into a local first so that it can be tested: an empty list gets a sentence in place
        // of a table without rows.
        Records reasons = jl(r["declineReasons"].value());
        if (reasons.empty()) {
            layout->addWidget(note(QStringLiteral("No declines in the period.")));
        } else {
            RecordsTable *t = table({{.header = QStringLiteral("Reason"), .flex = 5, .text = raw("reason")},
                                     {.header = QStringLiteral("Declines"), .flex = 1, .text = raw("n")}},
                                    std::move(reasons));
            t->setObjectName(QStringLiteral("declineReasons"));
            layout->addWidget(t);
        }

        const J trend = r["trend"];
        layout->addWidget(semibold(QStringLiteral("Trend")));
        layout->addWidget(note(trend["note"].str()));
        // Turns one of the trend's two windows into a table row. The period becomes part of the
        // row's name, as in "Current (A to B)" for a window from A to B, and all values are stored
        // as text so the raw columns can show them unchanged.
        auto window = [&trend](const char *key, const QString &name) {
            const J w = trend[key];
            json::object row;
            row["window"] = (name + QStringLiteral(" (") + w["from"].str() + QStringLiteral(" to ") + w["to"].str() + QLatin1Char(')')).toStdString();
            row["created"] = w["created"].str().toStdString();
            row["completed"] = w["completed"].str().toStdString();
            row["response"] = medianText(w["response"].value()).toStdString();
            return row;
        };
        // The order of the two records is the order on screen: the current window first, the one
        // it is compared with below.
        RecordsTable *windows = table({{.header = QStringLiteral("Window"), .flex = 4, .text = raw("window")},
                                       {.header = QStringLiteral("Referrals created"), .flex = 2, .text = raw("created")},
                                       {.header = QStringLiteral("Completed"), .flex = 2, .text = raw("completed")},
                                       {.header = QStringLiteral("Response (median)"), .flex = 3, .text = raw("response")}},
                                      Records{window("current", QStringLiteral("Current")), window("previous", QStringLiteral("Previous"))});
        windows->setObjectName(QStringLiteral("trend"));
        layout->addWidget(windows);
        RecordsTable *daily = table({{.header = QStringLiteral("Day"), .flex = 3, .text = raw("day")},
                                     {.header = QStringLiteral("Created"), .flex = 1, .text = raw("n")}},
                                    jl(trend["daily"].value()));
        daily->setObjectName(QStringLiteral("daily"));
        layout->addWidget(daily);

        layout->addWidget(semibold(QStringLiteral("Metric definitions")));
        // The definitions are read from the labels the tab holds, not from this reply, so they do
        // not change with the filters.
        for (const json::object &entry : J(m_labels)["metricDefinitions"].objects()) {
            const J e(entry);
            layout->addWidget(note(e["label"].str() + QStringLiteral(": ") + e["definition"].str() + QStringLiteral(" (") + e["timestamps"].str()
                                   + QLatin1Char(')'),
                                   "definition"));
        }
        return box;
    }, _qs());
}

// ---- Compliance --------------------------------------------------------------------------------

QPair<QString, QString> CommandCentreTab::complianceChoices(const QString &preset) const
{
    // A choice made once, even "all", wins over every preset for the life of the tab.
    auto inForce = [this, &preset](const QString &key, const QStringList &presets) {
        // With nothing stored, the preset EXPIRING_SOON gives that severity and an empty subject,
        // while PROVIDER gives an empty severity and that subject. Once "All severities" is
        // picked, "cSev" holds an empty string; the key is still present, so even the preset
        // ACTION_NOW no longer sets a severity. Testing the value for emptiness instead would
        // bring the preset back.
        return m_choices.contains(key) ? m_choices.value(key) : presets.contains(preset) ? preset : QString();
    };
    // Severity first, subject second. The callers unpack the pair by position and both halves are
    // strings, so a swap would compile without a word.
    return {inForce(QStringLiteral("cSev"), kSeverities), inForce(QStringLiteral("cSub"), kSubjects)};
}

QString CommandCentreTab::complianceQuery(const QString &preset) const
{
    const auto [severity, subject] = complianceChoices(preset);
    // The final false leaves the page's filters out, so the period and the other filters do not
    // narrow this list; only the two choices and the page do.
    return _qs({{QStringLiteral("severity"), severity},
                {QStringLiteral("subjectType"), subject},
                {QStringLiteral("page"), QString::number(_pg(QStringLiteral("comp")))},
                {QStringLiteral("limit"), QStringLiteral("25")}},
               false);
}

QWidget *CommandCentreTab::_compliance(const QString &preset)
{
    QWidget *box = column(8);
    box->setObjectName(QStringLiteral("compliance"));
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitText(QStringLiteral("Compliance"), TextRole::CardTitle));
    // The query and the two boxes below get their values from the same function, so the boxes show
    // what is being asked for, also when it comes from the preset and not from a pick.
    const QString query = complianceQuery(preset);
    const auto [severity, subject] = complianceChoices(preset);
    // Both boxes name the pager key "comp", so a pick returns the list to its first page. The
    // subject's entries are written out because their wording is plural and not what pretty()
    // would be asked to make of the codes.
    layout->addWidget(flowRow({choiceBox(QStringLiteral("cSev"), severity, prettyOptions(QStringLiteral("All severities"), kSeverities), 220,
                                         QStringLiteral("comp"), QStringLiteral("Severity")),
                               choiceBox(QStringLiteral("cSub"), subject,
                                         {{QString(), QStringLiteral("Providers and practitioners")},
                                          {QStringLiteral("PROVIDER"), QStringLiteral("Providers")},
                                          {QStringLiteral("PRACTITIONER"), QStringLiteral("Practitioners")}},
                                         240, QStringLiteral("comp"), QStringLiteral("Subject"))}));
    layout->addWidget(_ld(QStringLiteral("/api/network/command/compliance"), [this](const json::object &reply) -> QWidget * {
        const J r(reply);
        const J c = r["counts"];
        QWidget *part = column(8);
        QVBoxLayout *partLayout = columnOf(part);
        // The counts come from the reply's own totals and are not counted from the rows, of which
        // at most 25 are asked for. All four texts go into one arg() call, so a percent sign
        // within one of them is not taken for a placeholder.
        partLayout->addWidget(note(QStringLiteral("Action now %1 · Expiring soon %2 · Warning %3 · Information %4")
                                       .arg(c["actionNow"].str(), c["expiringSoon"].str(), c["warning"].str(), c["information"].str()),
                                   "complianceCounts"));
        Records rows = jl(r["rows"].value());
        // Only the table is replaced by the sentence. The pager is added in both cases, unlike in
        // the performance views.
        if (rows.empty()) {
            partLayout->addWidget(note(QStringLiteral("No compliance items."), "empty"));
        } else {
            RecordsTable *t = table(
                {{.header = QStringLiteral("Severity"), .flex = 2, .text = prettyOf("severity")},
                 {.header = QStringLiteral("Subject"), .flex = 3, .text = raw("name")},
                 {.header = QStringLiteral("Item"), .flex = 2, .text = prettyOf("kind")},
                 {.header = QStringLiteral("Detail"), .flex = 4, .text = raw("detail")},
                 {.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &row) { return dateOnly(J(row)["date"].value()); }},
                 {.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Open"); }, .kind = CellKind::Button,
                  .onPress = [this](int, const json::object &row) {
                      // The row itself says where it leads: a tab and perhaps a record. Without an
                      // id the tab is opened with no record in focus, which differs from passing
                      // an empty id.
                      const J link = J(row)["link"];
                      m_go(link["tab"].str(), link["id"].has() ? std::optional<QString>(link["id"].str()) : std::nullopt);
                  },
                  .labels = {QStringLiteral("Open")}}},
                std::move(rows));
            t->setObjectName(QStringLiteral("complianceTable"));
            partLayout->addWidget(t);
        }
        partLayout->addWidget(_pager(QStringLiteral("comp"), reply));
        return part;
    }, query));
    return box;
}

QComboBox *CommandCentreTab::choiceBox(const QString &key, const QString &value, const Options &options, int width, const QString &pagerKey,
                                       const QString &label)
{
    // A pick without a value is stored as an empty string, the code of the "all" entry. The key
    // doubles as the box's object name, so it should stay unique among the boxes of one view.
    QComboBox *choice = dd(value, options, [this, key, pagerKey](std::optional<QString> picked) { setChoice(key, picked.value_or(QString()), pagerKey); });
    choice->setObjectName(key);
    choice->setAccessibleName(label);
    choice->setFixedWidth(width);
    return choice;
}

// ---- Finance -----------------------------------------------------------------------------------

QWidget *CommandCentreTab::_finance(const json::object *options)
{
    QWidget *box = column(8);
    box->setObjectName(QStringLiteral("finance"));
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitText(QStringLiteral("Finance"), TextRole::CardTitle));
    // No "all" entry is added here, unlike in prettyOptions, because fld takes that label as a
    // parameter of its own.
    auto friendly = [](const QStringList &codes) {
        Options out;
        for (const QString &code : codes)
            out.append({code, NetKit::friendly(code)});
        return out;
    };
    // The schemes depend on the options reply, which may not be there yet. The list then stays
    // empty and the rest of the view is drawn all the same.
    Options schemes;
    if (options)
        for (const json::object &s : J(*options)["schemes"].objects())
            schemes.append({J(s)["id"].str(), J(s)["name"].str()});
    // The picks are not added to any query by hand: both requests below take the filters from
    // _qs().
    layout->addWidget(flowRow({fld(QStringLiteral("Payor"), QStringLiteral("payorType"), friendly(codesOf(m_labels, "payorTypes")),
                                   QStringLiteral("All payors"), 190),
                               fld(QStringLiteral("Insurer / scheme"), QStringLiteral("schemeId"), schemes, QStringLiteral("All insurers"), 190),
                               fld(QStringLiteral("Financial status"), QStringLiteral("paymentStatus"), friendly(kPaymentStatuses),
                                   QStringLiteral("All statuses"), 190),
                               fld(QStringLiteral("Claim status"), QStringLiteral("claimStatus"), friendly(kClaimStatuses),
                                   QStringLiteral("All claim statuses"), 190)},
                              8, 8));
    // Totals and exceptions are two requests with a loader each, so one can be shown while the
    // other is loading or has failed.
    layout->addWidget(_ld(QStringLiteral("/api/network/command/finance"), [this](const json::object &reply) -> QWidget * {
        const J r(reply);
        QWidget *part = column(8);
        QVBoxLayout *partLayout = columnOf(part);
        partLayout->addWidget(note(r["timestampNote"].str()));
        // Each row names its currency beside its amounts. The amounts are shown as received, and
        // nothing is summed across rows, as that could mix currencies.
        Records totals = jl(r["totals"].value());
        if (totals.empty()) {
            partLayout->addWidget(note(QStringLiteral("No financial activity in this period."), "empty"));
        } else {
            RecordsTable *t = table({{.header = QStringLiteral("Currency"), .flex = 1, .text = raw("currency")},
                                     {.header = QStringLiteral("Services"), .flex = 1, .text = raw("services")},
                                     {.header = QStringLiteral("Gross"), .flex = 2, .text = raw("gross")},
                                     {.header = QStringLiteral("Patient"), .flex = 2, .text = raw("patient")},
                                     {.header = QStringLiteral("Third party"), .flex = 2, .text = raw("thirdParty")},
                                     {.header = QStringLiteral("Collected"), .flex = 2, .text = raw("collected")},
                                     {.header = QStringLiteral("Outstanding"), .flex = 2, .text = raw("outstanding")},
                                     {.header = QStringLiteral("Partner payable"), .flex = 2, .text = raw("partnerPayable")},
                                     {.header = QStringLiteral("Settled"), .flex = 2, .text = raw("settled")},
                                     {.header = QStringLiteral("Unsettled"), .flex = 2, .text = raw("unsettled")},
                                     {.header = QStringLiteral("Claims pending"), .flex = 1, .text = raw("claimsPending")},
                                     {.header = QStringLiteral("Claims rejected"), .flex = 1, .text = raw("claimsRejected")}},
                                    std::move(totals));
            t->setObjectName(QStringLiteral("totals"));
            partLayout->addWidget(t);
        }
        // Stands outside the empty test, so the three counts are shown even in a period without
        // any totals.
        partLayout->addWidget(note(QStringLiteral("Open disputes %1 · Settlements awaiting approval %2 · Completed without financial record %3")
                                       .arg(r["openDisputes"].str(), r["settlementsAwaitingApproval"].str(), r["unattributedCompleted"].str()),
                                   "financeCounts"));
        return part;
    }, _qs()));
    layout->addWidget(semibold(QStringLiteral("Finance exceptions")));
    layout->addWidget(_ld(QStringLiteral("/api/network/command/finance/exceptions"), [this](const json::object &reply) -> QWidget * {
        QWidget *part = column(8);
        Records rows = jl(J(reply)["rows"].value());
        if (rows.empty()) {
            columnOf(part)->addWidget(note(QStringLiteral("No finance exceptions."), "noExceptions"));
        } else {
            RecordsTable *t = table({{.header = QStringLiteral("Reference"), .flex = 3, .text = raw("reference")},
                                     {.header = QStringLiteral("Provider"), .flex = 3, .text = orDash("providerName")},
                                     {.header = QStringLiteral("Issue"), .flex = 5, .text = raw("label")}},
                                    std::move(rows));
            t->setObjectName(QStringLiteral("financeExceptions"));
            columnOf(part)->addWidget(t);
        }
        // The pager key "fin" is the one the query below reads its page from; the two must change
        // together. The totals above have no pages.
        columnOf(part)->addWidget(_pager(QStringLiteral("fin"), reply));
        return part;
    }, _qs({{QStringLiteral("page"), QString::number(_pg(QStringLiteral("fin")))}, {QStringLiteral("limit"), QStringLiteral("25")}})));
    // The finance tab is opened as a whole, so no record is passed to focus.
    QPushButton *open = btn(QStringLiteral("Open network finance"), [this] { m_go(QStringLiteral("finance"), std::nullopt); }, {.primary = true});
    open->setObjectName(QStringLiteral("openFinance"));
    auto *row = new QHBoxLayout;
    row->addWidget(open);
    row->addStretch(1);
    layout->addLayout(row);
    return box;
}

// ---- Activity ----------------------------------------------------------------------------------

QWidget *CommandCentreTab::_activity()
{
    QWidget *box = column(8);
    box->setObjectName(QStringLiteral("activity"));
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitText(QStringLiteral("Recent activity"), TextRole::CardTitle));
    // A new area goes back to the first page through the pager key "act", which is also the key
    // the query and the two buttons use.
    layout->addWidget(flowRow({choiceBox(QStringLiteral("area"), m_choices.value(QStringLiteral("area")), prettyOptions(QStringLiteral("All areas"), kAreas),
                                         240, QStringLiteral("act"), QStringLiteral("Area"))}));
    // Read once and used for the query and both buttons, so the steps start from the page being
    // shown: on page 3 they lead to 2 and 4.
    const int page = _pg(QStringLiteral("act"));
    layout->addWidget(_ld(QStringLiteral("/api/network/command/activity"), [this, page](const json::object &reply) -> QWidget * {
        const J r(reply);
        QWidget *part = column(8);
        QVBoxLayout *partLayout = columnOf(part);
        Records rows = jl(r["rows"].value());
        if (rows.empty()) {
            partLayout->addWidget(note(QStringLiteral("No activity in this period."), "empty"));
        } else {
            // Only events with a linkId can be opened. The cell's text and its pressable test
            // check the same member, so a row without it shows neither label nor working button.
            RecordsTable *t = table(
                {{.header = QStringLiteral("When"), .flex = 3, .text = [](const json::object &row) { return when(J(row)["at"].value()); }},
                 {.header = QStringLiteral("Event"), .flex = 4, .text = raw("label")},
                 {.header = QStringLiteral("Reference"), .flex = 2, .text = orDash("reference")},
                 {.header = QStringLiteral("Provider"), .flex = 3, .text = orDash("providerName")},
                 {.header = QString(), .flex = 1, .text = [](const json::object &row) { return J(row)["linkId"].has() ? QStringLiteral("Open") : QString(); },
                  .kind = CellKind::Button,
                  .onPress = [this](int, const json::object &row) {
                      // The target is worked out from the row and may be none even where a linkId
                      // is present; the press then does nothing.
                      if (const std::optional<OpenTarget> target = activityTarget(row))
                          m_go(target->key, target->id);
                  },
                  .pressable = [](const json::object &row) { return J(row)["linkId"].has(); },
                  .labels = {QStringLiteral("Open")}}},
                std::move(rows));
            t->setObjectName(QStringLiteral("activityTable"));
            partLayout->addWidget(t);
        }
        // Paging is built by hand here from the reply's hasMore flag instead of through _pager. It
        // is added below an empty list too, so a reader on an empty later page can still go back.
        auto *paging = new QHBoxLayout;
        paging->addStretch(1);
        // On page 1 the button gets no handler, which keeps the page from falling below 1. The
        // lambda is wrapped in std::function explicitly because a lambda and nullptr have no
        // common type for the conditional.
        QPushButton *previous = btn(QStringLiteral("Previous"), page > 1 ? std::function<void()>([this, page] { setPage(QStringLiteral("act"), page - 1); })
                                                                         : nullptr);
        // Only the value true means another page: a missing or odd value keeps "Next" off.
        const bool more = r["hasMore"].value() && r["hasMore"].value()->is_bool() && r["hasMore"].value()->get_bool();
        QPushButton *next = btn(QStringLiteral("Next"), more ? std::function<void()>([this, page] { setPage(QStringLiteral("act"), page + 1); }) : nullptr);
        previous->setObjectName(QStringLiteral("previous"));
        next->setObjectName(QStringLiteral("next"));
        paging->addWidget(previous);
        paging->addWidget(next);
        partLayout->addLayout(paging);
        return part;
    }, _qs({{QStringLiteral("area"), m_choices.value(QStringLiteral("area"))},
            {QStringLiteral("page"), QString::number(page)},
            {QStringLiteral("limit"), QStringLiteral("25")}})));
    return box;
}
