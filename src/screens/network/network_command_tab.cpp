// The command centre's frame: the per-address loader with its cache, the options, the refresh and
// its timer, the filter bar, the view buttons, the pager, tiles, sections and the list view.
#include "screens/network/network_command_tab.h"

#include "core/api/api_path.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/count_tile.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_labels.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Network;

// Loads, caches and redraws the command centre. A change of view, filter, choice or page updates a
// member and calls render(), which rebuilds the whole page from m_view, m_filters, m_choices,
// m_pages and the cache. Views ask for data through _ld: a cached reply is drawn at once,
// otherwise _ask starts fetch, which stores the reply or error under its address and calls
// render() again. That loop ends because _ask skips addresses that are stored, failed or on their
// way. The labels and the host layout must be set before the first render().
CommandCentreTab::CommandCentreTab(DesktopApi *api, Go go, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_go(std::move(go))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    // The label file is read from the program's folder: a failed read leaves the codes as they are
    // and is tried again at the next opening.
    m_labels = loadCommandLabels().value_or(json::object());
    m_timer = new QTimer(this);
    // 60 * 1000 milliseconds is one minute; each tick drops the replies and errors and so asks
    // again for what the open view needs.
    m_timer->setInterval(60 * 1000);
    connect(m_timer, &QTimer::timeout, this, [this] { _refresh(); });
    m_timer->start();
    render();
}

CommandCentreTab::~CommandCentreTab() = default;

QString CommandCentreTab::_qs(const Pairs &extra, bool withFilters) const { return queryText(m_filters, extra, withFilters); }

// The view is one text, a kind with an optional rest after a colon, such as "list:openReferrals".
// The cache is kept, so going back to a view already loaded draws it without a request.
void CommandCentreTab::_open(const QString &view)
{
    m_view = view;
    render();
}

// Drops the replies, errors and page numbers, because a page reached under the old filters may not
// exist in the new result.
void CommandCentreTab::_setF(const QString &key, const QString &value)
{
    setPair(m_filters, key, value);
    // The location list is narrowed to the chosen provider, so a location kept from the previous
    // one could contradict the new choice and would not be in the drop-down.
    if (key == QLatin1String("providerId"))
        setPair(m_filters, QStringLiteral("locationId"), QString());
    m_cache.clear();
    m_errors.clear();
    m_pages.clear();
    render();
}

// Keeps the view, filters, choices and page numbers, so the same page is asked for again. Dropping
// the errors matters as much as dropping the replies: _ask does not repeat an address whose error
// is stored.
void CommandCentreTab::_refresh()
{
    m_cache.clear();
    m_errors.clear();
    render();
}

void CommandCentreTab::clearFilters()
{
    // The date range goes back to its default and is the only pair left, so the other drop-downs
    // return to their "All" entries.
    m_filters = {{QStringLiteral("preset"), QStringLiteral("LAST_7_DAYS")}};
    m_cache.clear();
    m_errors.clear();
    render();
}

// Nothing is cleared: the page number is part of the query, so another page is another address,
// and a page seen before comes from the cache.
void CommandCentreTab::setPage(const QString &key, int page)
{
    m_pages.insert(key, page);
    render();
}

// Returns nullptr for an address without a reply. The pointer leads into m_cache itself, so it
// must not be kept past a change to the cache, such as a refresh or a wait for another request.
const json::object *CommandCentreTab::cached(const QString &url) const
{
    const auto found = m_cache.constFind(url);
    return found == m_cache.constEnd() ? nullptr : &*found;
}

// Returns the address in every case, so the caller can look it up, but sends a request only when
// the path is not refused and the address is neither cached nor in flight. A stored error also
// stops it, unless the request is quiet.
QString CommandCentreTab::_ask(const ApiPath &path, const QString &query, bool quiet)
{
    const QString url = path.text() + query;
    if (!path.refusal().isEmpty() || m_cache.contains(url) || m_inFlight.contains(url) || (!quiet && m_errors.contains(url)))
        return url;
    // Marked before the start, because a request can end at once. fetch would then have removed
    // the mark already, and setting it afterwards would keep this address from being asked for
    // again.
    m_inFlight.insert(url);
    spawn(this, fetch(url, quiet));
    return url;
}

// Tries in turn the path's refusal, a stored error, the cached reply and the loading box. Without
// a builder, or when it returns nullptr, a loaded reply gives an empty column, so the result is
// never null.
QWidget *CommandCentreTab::_ld(const ApiPath &path, std::function<QWidget *(const json::object &)> builder, const QString &query)
{
    if (!path.refusal().isEmpty())
        return NetKit::errText(path.refusal());
    // The error is looked up after asking, so a request that fails at once already shows its text
    // in this drawing.
    const QString url = _ask(path, query);
    if (const auto failed = m_errors.constFind(url); failed != m_errors.constEnd())
        return NetKit::errText(*failed);
    if (const json::object *reply = cached(url)) {
        QWidget *built = builder ? builder(*reply) : nullptr;
        return built ? built : column(0);
    }
    QWidget *box = column(0);
    columnOf(box)->setContentsMargins(16, 16, 16, 16);
    columnOf(box)->addWidget(centredSpinner());
    // render() looks at this name to tell a main request still on its way from one that is done.
    box->setObjectName(QStringLiteral("loading"));
    return box;
}

// Takes the address by value, since it is used again after the wait. The in-flight mark goes
// first, on success and failure alike. A quiet failure returns before render(): each drawing asks
// for the options again, so drawing here would repeat a failing request without pause.
QCoro::Task<void> CommandCentreTab::fetch(QString url, bool quiet)
{
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(url)));
    Outcome<json::object> got = co_await std::move(reading);
    // A reply asked for before a clearing still lands under its own address.
    m_inFlight.remove(url);
    if (got.value) {
        m_cache.insert(url, std::move(*got.value));
    } else {
        // The options' failure shows nothing and is asked again at a later drawing, not now.
        if (quiet)
            co_return;
        m_errors.insert(url, NetKit::err(got.failure));
    }
    render();
}

// Creates the input at its first use and returns the same one from then on, which keeps its text
// across drawings. The reference into m_inputs lets the new pointer be stored directly in its
// entry.
TextField *CommandCentreTab::_in(const QString &key)
{
    TextField *&input = m_inputs[key];
    if (!input) {
        input = new TextField(1, this);
        input->setObjectName(key);
    }
    return input;
}

// Choices belong to single views and, unlike filters, clear no replies. Where the choice is part
// of a query it leads to another address by itself. With a pager key, that list goes back to page
// 1.
void CommandCentreTab::setChoice(const QString &key, const QString &value, const QString &pagerKey)
{
    m_choices.insert(key, value);
    if (!pagerKey.isEmpty())
        m_pages.insert(pagerKey, 1);
    render();
}

// Builds a complete new page and swaps it for the old one, so the views need no code for updating
// widgets in place. Anything that has to survive, such as typed text or a chosen manager, must
// live in a member.
void CommandCentreTab::render()
{
    // A request that ends at once (refused before it is sent) asks for a redraw while this one
    // builds: it follows when this one is done.
    if (m_rendering) {
        // The zero timer runs from the event loop, after this drawing has returned, so the two
        // never build inside one another.
        QTimer::singleShot(0, this, [this] { render(); });
        return;
    }
    m_rendering = true;
    // Created before the inputs are hidden, because hiding a widget takes the keyboard focus from
    // it.
    const KeepFocus keep(this);
    // The kept inputs leave the old drawing before it is deleted; the views place them again.
    for (TextField *input : std::as_const(m_inputs)) {
        // Left in the old page, the inputs would be deleted as its children, and m_inputs would
        // keep pointers to widgets that are gone.
        input->hide();
        input->setParent(this);
    }
    // Asked quietly, so a failure shows no error: the filter bar is then drawn with the "All"
    // entries alone for the lists that come from the options.
    const QString options = _ask(QStringLiteral("/api/network/command/options"), QString(), true);
    m_mainUrl = _ask(QStringLiteral("/api/network/command"), _qs());
    const json::object *summary = cached(m_mainUrl);
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    layout->addWidget(header(summary));
    layout->addWidget(filterBar(cached(options)));
    layout->addWidget(kitText(QStringLiteral("Specialty filtering is not available (specialty is not recorded on referrals)."), TextRole::Note));
    layout->addWidget(viewRow(summary));
    // The same address as above, so it sends no second request. With no builder it contributes
    // only the loading box or the error text, and an empty column once the reply is there.
    QWidget *mainLoad = _ld(QStringLiteral("/api/network/command"), nullptr, _qs());
    mainLoad->setObjectName(mainLoad->objectName().isEmpty() ? QStringLiteral("mainLoad") : mainLoad->objectName());
    layout->addWidget(mainLoad);
    if (QWidget *shown = currentView(summary))
        layout->addWidget(shown);
    // The stretch gathers spare height at the bottom, so a short view stays at the top.
    layout->addStretch(1);
    m_drawn = swapView(m_host, m_drawn, page, 1);
    // Reset before the signal, so a receiver that calls render() gets its drawing at once and not
    // a postponed one.
    m_rendering = false;
    Q_EMIT redrawn();
}

// The time is that of the main reply, with an ellipsis until there is one, so it shows the age of
// the counts and not of the drawing.
QWidget *CommandCentreTab::header(const json::object *summary)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(kitText(QStringLiteral("Network command centre"), TextRole::CardTitle), 1);
    QLabel *updated = kitText(QStringLiteral("Updated ") + (summary ? when(J(*summary)["generatedAt"].value()) : QStringLiteral("…"))
                                  + QStringLiteral("  "),
                              TextRole::Note);
    updated->setObjectName(QStringLiteral("updated"));
    layout->addWidget(updated);
    layout->addWidget(refreshBtn([this] { _refresh(); }));
    return row;
}

QWidget *CommandCentreTab::fld(const QString &label, const QString &key, const Options &options, const QString &allLabel, int width)
{
    QWidget *box = column(4);
    box->setFixedWidth(width);
    columnOf(box)->addWidget(kitText(label, TextRole::Note));
    // The first entry has an empty value, which _setF stores as the filter's value; it is also
    // what a cleared drop-down gives.
    Options all{{QString(), allLabel}};
    all.append(options);
    QComboBox *choice = dd(pairValue(m_filters, key), all, [this, key](std::optional<QString> value) { _setF(key, value.value_or(QString())); });
    choice->setObjectName(key);
    choice->setAccessibleName(label);
    columnOf(box)->addWidget(choice);
    return box;
}

// The button shows the stored date as its text. Closing the picker without a day leaves the filter
// as it was and causes no redraw.
QWidget *CommandCentreTab::dateButton(const QString &label, const QString &key)
{
    QWidget *box = column(4);
    box->setFixedWidth(150);
    columnOf(box)->addWidget(kitText(label, TextRole::Note));
    const QString value = pairValue(m_filters, key);
    QPushButton *pick = btn(value.isEmpty() ? QStringLiteral("Pick date") : value, [this, key] {
        const QString current = pairValue(m_filters, key);
        // The lambda captures nothing and gets its values as parameters on purpose. It is a
        // temporary that is gone after this statement, so captures would dangle after the wait,
        // while parameters are copied into the coroutine's frame.
        spawn(this, [](CommandCentreTab *self, QString key, QString start) -> QCoro::Task<void> {
            auto picking = guarded(self, self->pickDate(start));
            const std::optional<QString> day = co_await std::move(picking);
            if (day)
                self->_setF(key, *day);
        }(this, key, current.isEmpty() ? NetKit::today() : current));
    });
    pick->setObjectName(key);
    pick->setAccessibleName(label);
    columnOf(box)->addWidget(pick);
    return box;
}

// Works without the options reply and without the label file, so the filters stand from the first
// drawing and fill up later.
QWidget *CommandCentreTab::filterBar(const json::object *optionsReply)
{
    QList<QWidget *> parts;
    // When the label file gives no list of presets, the default range stands in, so the drop-down
    // is not left without an entry.
    QStringList presets = codesOf(m_labels, "datePresets");
    if (!J(m_labels)["datePresets"].isList())
        presets = {QStringLiteral("LAST_7_DAYS")};
    Options presetOptions;
    for (const QString &code : presets)
        presetOptions.append({code, labelOf(m_labels, "presetLabels", code)});
    const QString preset = pairValue(m_filters, QStringLiteral("preset"));
    {
        QWidget *box = column(4);
        box->setFixedWidth(170);
        columnOf(box)->addWidget(kitText(QStringLiteral("Date range"), TextRole::Note));
        // The range has no "All" entry, so an empty value is turned into LAST_7_DAYS both when
        // shown and when stored.
        QComboBox *choice = dd(preset.isEmpty() ? QStringLiteral("LAST_7_DAYS") : preset, presetOptions, [this](std::optional<QString> value) {
            _setF(QStringLiteral("preset"), value && !value->isEmpty() ? *value : QStringLiteral("LAST_7_DAYS"));
        });
        choice->setObjectName(QStringLiteral("preset"));
        choice->setAccessibleName(QStringLiteral("Date range"));
        columnOf(box)->addWidget(choice);
        parts << box;
    }
    // The two dates appear only for CUSTOM; choosing it goes through _setF, whose redraw brings
    // the buttons in.
    if (preset == QLatin1String("CUSTOM")) {
        parts << dateButton(QStringLiteral("From"), QStringLiteral("dateFrom"));
        parts << dateButton(QStringLiteral("To"), QStringLiteral("dateTo"));
    }
    const J options = optionsReply ? J(*optionsReply) : J();
    // With a provider given, entries of other providers are skipped: for "p1", a location whose
    // providerId is "p2" is left out. An empty provider keeps them all, as it does for the lists
    // that pass none.
    auto named = [](const J &list, const QString &provider = {}) {
        Options out;
        for (const json::object &o : list.objects()) {
            if (!provider.isEmpty() && J(o)["providerId"].str() != provider)
                continue;
            out.append({J(o)["id"].str(), J(o)["name"].str()});
        }
        return out;
    };
    parts << fld(QStringLiteral("Provider"), QStringLiteral("providerId"), named(options["providers"]), QStringLiteral("All providers"));
    parts << fld(QStringLiteral("Location"), QStringLiteral("locationId"),
                 named(options["locations"], pairValue(m_filters, QStringLiteral("providerId"))), QStringLiteral("All locations"));
    parts << fld(QStringLiteral("Practitioner"), QStringLiteral("practitionerId"), named(options["practitioners"]),
                 QStringLiteral("All practitioners"));
    // These lists come from the label file and not from the options reply: one key names the
    // codes, the other the words shown for them.
    auto coded = [this](const char *list, const char *words) {
        Options out;
        for (const QString &code : codesOf(m_labels, list))
            out.append({code, labelOf(m_labels, words, code)});
        return out;
    };
    parts << fld(QStringLiteral("Referral status"), QStringLiteral("status"), coded("referralStatuses", "statusLabels"),
                 QStringLiteral("All statuses"));
    parts << fld(QStringLiteral("Urgency"), QStringLiteral("urgency"), coded("urgencies", "urgencyLabels"), QStringLiteral("All urgencies"));
    QPushButton *clear = btn(QStringLiteral("Clear filters"), [this] { clearFilters(); });
    clear->setObjectName(QStringLiteral("clearFilters"));
    // Aligned to the bottom of the row: the drop-downs stand under their labels.
    QWidget *clearBox = column(0);
    columnOf(clearBox)->addStretch(1);
    columnOf(clearBox)->addWidget(clear);
    parts << clearBox;
    QWidget *bar = flowRow(parts, 8, 8);
    bar->setObjectName(QStringLiteral("filterBar"));
    return bar;
}

QWidget *CommandCentreTab::viewRow(const json::object *summary)
{
    QList<QWidget *> buttons;
    // A single exception has no button of its own, so the attention button is marked while one is
    // open.
    QString current = splitView(m_view).first;
    if (current == QLatin1String("exception"))
        current = QStringLiteral("attention");
    for (const auto &[key, text] : viewButtons()) {
        if (!viewShows(key, summary))
            continue;
        QPushButton *b = btn(text, [this, key] { _open(key); }, {.primary = key == current});
        b->setObjectName(QStringLiteral("view-") + key);
        buttons << b;
    }
    QWidget *row = flowRow(buttons, 6, 6);
    row->setObjectName(QStringLiteral("views"));
    return row;
}

// Picks the builder by the kind of m_view and passes the rest on as its argument. A null result
// means there is nothing to add: the home view before the main reply, or a kind not tested for
// here.
QWidget *CommandCentreTab::currentView(const json::object *summary)
{
    const auto [kind, rest] = splitView(m_view);
    if (kind == QLatin1String("home"))
        return summary ? _home(*summary) : nullptr;
    if (kind == QLatin1String("list"))
        return _list(rest);
    // False until the main reply is there; the redraw that follows it brings in the actions for
    // those who may manage.
    const bool canManage = summary && J(*summary)["canManage"].flag();
    if (kind == QLatin1String("attention"))
        return _attention(rest, std::nullopt, canManage);
    if (kind == QLatin1String("exception"))
        return _attention(QString(), rest, canManage);
    if (kind == QLatin1String("flow"))
        return _flow();
    if (kind == QLatin1String("providers") || kind == QLatin1String("practitioners") || kind == QLatin1String("services"))
        return _perf(kind);
    if (kind == QLatin1String("metrics"))
        return _metrics();
    if (kind == QLatin1String("compliance"))
        return _compliance(rest);
    // render() has asked for the options already, so as a rule this only yields the address for
    // the lookup; the result can be nullptr while they load.
    if (kind == QLatin1String("finance"))
        return _finance(cached(_ask(QStringLiteral("/api/network/command/options"), QString(), true)));
    if (kind == QLatin1String("activity"))
        return _activity();
    return nullptr;
}

// At either end the button gets an empty callback: on page 1 of 3, Previous has none and Next
// calls setPage with 2. The key must be the one the view's query reads its page from.
QWidget *CommandCentreTab::_pager(const QString &key, const json::object &reply)
{
    const PagerState pager = pagerOf(reply, _pg(key));
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("pager"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *text = kitText(pagerText(pager), TextRole::Note);
    text->setObjectName(QStringLiteral("pagerText"));
    layout->addWidget(text, 1);
    const int page = int(pager.page);
    QPushButton *previous = btn(QStringLiteral("Previous"), pager.page > 1 ? std::function<void()>([this, key, page] { setPage(key, page - 1); }) : nullptr);
    QPushButton *next = btn(QStringLiteral("Next"), pager.page < pager.pages ? std::function<void()>([this, key, page] { setPage(key, page + 1); }) : nullptr);
    previous->setObjectName(QStringLiteral("previous"));
    next->setObjectName(QStringLiteral("next"));
    layout->addWidget(previous);
    layout->addWidget(next);
    return row;
}

// A count marked bad loses the mark at zero. With bad set, 0 passes false and false to countTile,
// 3 passes true and true, and a missing value shows a dash and passes true and false. The press
// action stays in all cases.
QWidget *CommandCentreTab::_card(const QString &label, const json::value *value, std::function<void()> onTap, bool bad)
{
    const J v(value);
    const bool zero = v.isNumber() && v.num() == 0;
    const QString text = v.has() ? v.str() : QStringLiteral("–");
    return countTile(label, text, bad && !zero, bad && !zero && v.has(), std::move(onTap));
}

QWidget *CommandCentreTab::_sec(const QString &title, const QString &subtitle, QWidget *body)
{
    QWidget *box = column(0);
    QVBoxLayout *layout = columnOf(box);
    layout->setContentsMargins(0, 14, 0, 0);
    QLabel *heading = kitText(title, TextRole::ListTitle);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    layout->addWidget(heading);
    layout->addWidget(kitText(subtitle, TextRole::Note));
    layout->addSpacing(6);
    // A section may have no body and then shows its title and subtitle alone.
    if (body)
        layout->addWidget(body);
    return box;
}

// Leads to the view the caller names; no history of visited views is kept.
QWidget *CommandCentreTab::_back(const QString &view)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton *back = btn(QStringLiteral("← Back"), [this, view] { _open(view); });
    back->setObjectName(QStringLiteral("back"));
    layout->addWidget(back);
    layout->addStretch(1);
    return row;
}

// The page number is kept under the list's own key, so each list remembers its page. The filter
// bar's values go into the query here, unlike in the attention view.
QWidget *CommandCentreTab::_list(const QString &listKey)
{
    const QString pagerKey = QStringLiteral("list:") + listKey;
    const QString query = _qs({{QStringLiteral("page"), QString::number(_pg(pagerKey))}, {QStringLiteral("limit"), QStringLiteral("25")}});
    return _ld(ApiPath("/api/network/command/lists/{}", listKey), [this, pagerKey](const json::object &reply) -> QWidget * {
        const J r(reply);
        QWidget *box = column(6);
        QVBoxLayout *layout = columnOf(box);
        layout->addWidget(_back(QStringLiteral("home")));
        QLabel *title = kitText(r["label"].has() ? r["label"].str() : QStringLiteral("List"), TextRole::ListTitle);
        title->setObjectName(QStringLiteral("listTitle"));
        layout->addWidget(title);
        // The total comes from the reply, as the rows are one page of at most 25 asked for.
        // Passing both texts to a single arg() keeps a percent sign in the first from being read
        // as a placeholder.
        layout->addWidget(kitText(QStringLiteral("Count: %1. Time shown: %2.").arg(r["total"].str(), r["atLabel"].str()), TextRole::Note));
        Records rows = jl(r["rows"].value());
        if (rows.empty()) {
            layout->addWidget(kitText(QStringLiteral("Nothing in this list."), TextRole::Note));
        } else {
            const QString kind = r["kind"].str();
            // Holds only the pointer to the key, so it must be given string literals. Empty values
            // become a dash.
            auto textOf = [](const char *key) {
                return [key](const json::object &row) {
                    const QString t = J(row)[key].str();
                    return t.isEmpty() ? QStringLiteral("—") : t;
                };
            };
            QList<Column> columns{
                {.header = QStringLiteral("Reference"), .flex = 2, .text = textOf("reference")},
                {.header = QStringLiteral("Status"), .flex = 2, .text = textOf("statusLabel")},
                {.header = QStringLiteral("Urgency"), .flex = 1, .text = [](const json::object &row) { return pretty(J(row)["urgency"].value()); }},
                {.header = QStringLiteral("Provider"), .flex = 2, .text = textOf("providerName")},
                {.header = QStringLiteral("Service"), .flex = 2, .text = textOf("serviceName")},
                {.header = QStringLiteral("Practitioner"), .flex = 2, .text = textOf("practitionerName")},
                {.header = r["atLabel"].str(), .flex = 2, .text = [](const json::object &row) { return when(J(row)["at"].value()); }},
                {.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Open"); },
                 .kind = CellKind::Button,
                 .onPress = [this, kind](int, const json::object &row) {
                     // The kind of the list, copied from the reply, and the row together decide
                     // where to go. When they give no target, the press does nothing.
                     if (const std::optional<OpenTarget> target = listRowTarget(kind, row))
                         m_go(target->key, target->id);
                 },
                 .labels = {QStringLiteral("Open")}}};
            RecordsTable *table = this->table(std::move(columns), std::move(rows));
            table->setObjectName(QStringLiteral("listTable"));
            layout->addWidget(table);
        }
        // Added for an empty page too, so the user can still move to another one.
        layout->addWidget(_pager(pagerKey, reply));
        return box;
    }, query);
}
