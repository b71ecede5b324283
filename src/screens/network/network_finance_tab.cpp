// The finance tab. Only the newest load applies (typing in the search box starts one per change,
// and the overview's two reads of one load apply together); a failed load keeps every reply and
// shows its message above the view. Writes run one at a time under the tab's busy guard, and the
// view reloads after each, failed or not.
#include "screens/network/network_finance_tab.h"

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/finance_record_dialog.h"
#include "screens/network/network_finance_rules.h"
#include "screens/network/network_parts.h"
#include "screens/network/provider_list.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace NetFinance;

namespace {

// Hands back the label it was given, so a label can be made, named and placed in one expression.
// Word wrap lets long hints follow the tab's width.
QLabel *named(QLabel *label, const QString &name)
{
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The badge column of a status key: its words on the kit's network badge colours.
Column badgeColumn(const QString &header, const char *key, const QStringList &codes)
{
    // The labels are the words of the codes given, worked out once. The cells don't consult them:
    // each takes its words and colours from the row's own code, so a code outside `codes` still
    // gets a badge text.
    QStringList labels;
    for (const QString &code : codes)
        labels << NetKit::friendly(code);
    // Both lambdas keep the bare `key` pointer and run each time a cell is drawn, long after this
    // function returns. Pass a string literal or other text that outlives the table.
    return Column{.header = header,
                  .flex = 2,
                  .text = [key](const json::object &r) { return NetKit::friendly(J(r)[key].str()); },
                  .kind = CellKind::Badge,
                  .badgeColors = [key](const json::object &r) { return NetKit::nbadgeColors(J(r)[key].str()); },
                  .labels = labels};
}

} // namespace

// The search box is made once and belongs to the tab; render() only lends it to the page being
// drawn, so its text and cursor outlast a redraw. render() runs before the two reads start, which
// puts the spinner on screen first. The reads are independent: providers arriving late only cause
// one more redraw.
FinanceTab::FinanceTab(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api), m_net(this), m_search(new TextField(1, this))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    m_search->setObjectName(QStringLiteral("financeSearch"));
    m_search->setHint(QStringLiteral("Search service, patient or reference"));
    m_search->setAccessibleName(QStringLiteral("Search service, patient or reference"));
    m_search->setFixedWidth(320);
    m_search->hide();
    connect(m_search, &TextField::textChanged, this, [this](const QString &text) { setFilter(QStringLiteral("q"), text); });
    render();
    spawn(this, readProviders());
    spawn(this, _load());
}

FinanceTab::~FinanceTab() = default;

QCoro::Task<void> FinanceTab::readProviders()
{
    // A failure leaves the Provider filter with "All" only.
    std::optional<json::array> providers = co_await Network::readProviders(this, api());
    if (!providers)
        co_return;
    m_providers = std::move(*providers);
    // The Provider choices are built from m_providers while drawing, so an overview already on
    // screen shows them only after another render().
    render();
}

// The first render() draws whatever reply the chosen view kept from an earlier visit, or a spinner
// when there is none; the load then brings it up to date. Filters and page are left alone, so
// coming back to the overview finds them as they were.
void FinanceTab::showView(const QString &key)
{
    m_view = key;
    render();
    spawn(this, _load());
}

// Any change of filter goes back to page 1, because the new result may have fewer pages: from page
// 4 of 80 records, a filter leaving 30 has only 2. Nothing is redrawn here, so the text of a day
// button follows when _load() renders.
void FinanceTab::setFilter(const QString &key, const QString &value)
{
    Network::setPair(m_filters, key, value);
    m_page = 1;
    spawn(this, _load());
}

void FinanceTab::clearFilters()
{
    m_filters.clear();
    {
        // Setting the text would otherwise emit textChanged, which runs setFilter() for "q" and
        // starts a load of its own beside the one below.
        const QSignalBlocker quiet(m_search);
        m_search->setText(QString());
    }
    m_page = 1;
    spawn(this, _load());
}

// Pages count from 1 and `by` is -1 or 1 from pager(), which decides from m_page and the page
// count which step to offer. The filters stay as they are.
void FinanceTab::movePage(long long by)
{
    m_page += by;
    spawn(this, _load());
}

// Kept apart from m_filters, so clearing the overview's filters doesn't touch it. An empty status
// stands for all claims: _load() then leaves the parameter out.
void FinanceTab::setClaimsStatus(const QString &status)
{
    m_claimsStatus = status;
    spawn(this, _load());
}

void FinanceTab::setSettlementsStatus(const QString &status)
{
    m_settlementsStatus = status;
    spawn(this, _load());
}

// Gives the same field for the same key each time, so what was typed survives redraws. The field
// is created hidden and render() hides it again before every drawing, so the view that places it
// must also call show().
TextField *FinanceTab::nc(const QString &key)
{
    // A reference into the map: a new key is inserted with a null pointer, and the assignment
    // below fills that entry in place.
    TextField *&field = m_fields[key];
    if (!field) {
        field = new TextField(1, this);
        field->hide();
    }
    return field;
}

QCoro::Task<void> FinanceTab::_load()
{
    // Taken before the first await. Every later load takes a newer ticket, so after each await
    // isNewest() tells whether this one has been overtaken; an overtaken load must leave without
    // touching the replies, the error or the screen.
    const LoadTicket::Ticket ticket = m_loads.take();
    // The message of a failed load goes as the next one starts. Without one nothing changes on
    // screen yet, so a keystroke in the search box redraws nothing until its reply is there.
    if (m_error) {
        m_error.reset();
        render();
    }
    const QString view = m_view;
    // A failure is only noted in the catch and dealt with after the ticket check below, so an
    // overtaken load that fails can't put its message over a newer load's result.
    std::exception_ptr failure;
    try {
        if (view == QLatin1String("overview")) {
            // The filter query is already form-encoded and is appended as it stands: currency
            // "UGX" and search "a b" give "summary?currency=UGX&q=a+b". Without filters the path
            // simply ends in "?".
            const QString summaryPath = QStringLiteral("/api/network/finance/summary?") + filterQuery(m_filters);
            auto summary = guarded(this, call(QStringLiteral("GET"), ApiPath(summaryPath)));
            json::object gotSummary = co_await std::move(summary);
            // Checked between the two reads as well, so an overtaken load doesn't send the second
            // request at all.
            if (!m_loads.isNewest(ticket))
                co_return;
            const QString pagePath = QStringLiteral("/api/network/finance/transactions?") + recordsQuery(m_filters, m_page);
            auto page = guarded(this, call(QStringLiteral("GET"), ApiPath(pagePath)));
            json::object gotPage = co_await std::move(page);
            if (!m_loads.isNewest(ticket))
                co_return;
            // Both replies wait in locals until the second has arrived, and nothing is awaited
            // between these two assignments. If the second read fails, neither member changes, so
            // the counters and the records drawn together come from the same load.
            m_summary = std::move(gotSummary);
            m_records = std::move(gotPage);
        } else if (view == QLatin1String("claims")) {
            QString path = QStringLiteral("/api/network/finance/claims?limit=50");
            if (!m_claimsStatus.isEmpty())
                path += QStringLiteral("&status=") + m_claimsStatus;
            auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath(path)));
            json::object got = co_await std::move(reading);
            if (!m_loads.isNewest(ticket))
                co_return;
            m_claims = std::move(got);
        } else if (view == QLatin1String("settlements")) {
            QString path = QStringLiteral("/api/network/finance/settlements?limit=50");
            if (!m_settlementsStatus.isEmpty())
                path += QStringLiteral("&status=") + m_settlementsStatus;
            auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath(path)));
            json::object got = co_await std::move(reading);
            if (!m_loads.isNewest(ticket))
                co_return;
            m_settlements = std::move(got);
        } else if (view == QLatin1String("disputes")) {
            // A bare list, read without the organisation scope.
            auto reading = guarded(this, api()->sendBytes(ApiPath(QStringLiteral("/api/network/finance/disputes"))));
            // This endpoint answers with a JSON list, so the raw bytes are decoded here instead of
            // going through call(), whose result the other branches take as an object. A decoding
            // error thrown here ends in the same catch as a failed request.
            const QByteArray got = co_await std::move(reading);
            const json::value decoded = jsonDecodeBytes(got);
            if (!m_loads.isNewest(ticket))
                co_return;
            // Rebuilt from the objects that jl() gives, so the disputes view gets a list with
            // nothing but objects in it.
            json::array list;
            for (json::object &row : jl(&decoded))
                list.emplace_back(std::move(row));
            m_disputes = std::move(list);
        } else if (view == QLatin1String("exceptions")) {
            auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/finance/exceptions?exceptionsOnly=true"))));
            json::object got = co_await std::move(reading);
            if (!m_loads.isNewest(ticket))
                co_return;
            m_exceptions = std::move(got);
        } else {
            // Reached for "policy" and for any key not named above. render() likewise falls back
            // to policyView() for a key without a drawing, so a new view needs its branch in both
            // places.
            auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/finance/policy"))));
            json::object got = co_await std::move(reading);
            if (!m_loads.isNewest(ticket))
                co_return;
            m_policy = std::move(got);
        }
    } catch (const ScreenClosed &) {
        // Passed on before the code below runs, since that code reads members and redraws, which
        // must not happen for a screen that is gone.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed again for the failure path, which skips the checks inside the try.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (failure)
        m_error = NetKit::err(failure);
    // Runs after success and failure alike. `loaded` follows the redraw, so whoever listens finds
    // the new widgets; an overtaken load emits nothing.
    render();
    Q_EMIT loaded();
}

QCoro::Task<bool> FinanceTab::_act(Action action, QString message, WriteCheck check)
{
    // A second write while one runs sends nothing and reloads nothing.
    if (m_acting.isBusy())
        co_return false;
    // The arguments are taken by value and moved on, because this coroutine outlives the call that
    // started it. The outcome is kept in `done` until the reload is over, so the caller continues
    // with a fresh view. A failed reload ends up in m_error inside _load() and doesn't alter
    // `done`.
    auto running = guarded(this, runHeld(m_acting, std::move(action), std::move(message), std::move(check)));
    const bool done = co_await std::move(running);
    auto reloading = guarded(this, _load());
    co_await std::move(reloading);
    co_return done;
}

QCoro::Task<bool> FinanceTab::act(Action action, QString message, WriteCheck check)
{
    return _act(std::move(action), std::move(message), std::move(check));
}

// `id` is a copy held by the coroutine, so it stays valid while the dialog is open, even if the
// table row it came from is replaced. The load afterwards runs whatever happened in the dialog, as
// the record may have changed there; this task doesn't wait for it.
QCoro::Task<void> FinanceTab::_txDetail(QString id)
{
    auto shown = guarded(this, openFinanceRecord(*this, id));
    co_await std::move(shown);
    spawn(this, _load());
}

QCoro::Task<void> FinanceTab::checkCompleted()
{
    // The check only adds records for completed services that have none, so running it again
    // after a lost answer adds nothing twice; the reload shows what is there.
    auto running = guarded(this, _act([this]() -> QCoro::Task<void> {
        auto sending = guarded(this, call(QStringLiteral("POST"), ApiPath(QStringLiteral("/api/network/finance/sync"))));
        const json::object reply = co_await std::move(sending);
        // Shown from inside the action because only here is the reply at hand, with the number of
        // new records in it.
        toast(syncToast(reply));
    }, QStringLiteral("Done"), WriteCheck{.what = QStringLiteral("the check"), .notSavedNote = {}, .find = [] {
        // There is no stored value to compare, so the answer is always "not known". The inner
        // lambda captures nothing, so its coroutine doesn't depend on the lambda object, which is
        // gone as soon as the call returns.
        return []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; }();
    }}));
    co_await std::move(running);
}

QCoro::Task<void> FinanceTab::savePolicy(bool on)
{
    // Settles whether the write arrived by reading the policy again: if `on` was true and the
    // stored flag is now true, the answer is yes; if it is still false, no. `on` is read from the
    // lambda's captures after an await, so the WriteCheck holding the lambda must live until the
    // check has finished.
    WriteCheck check{.what = QStringLiteral("the policy"), .notSavedNote = {}, .find = [this, on]() -> QCoro::Task<std::optional<bool>> {
        auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/finance/policy"))));
        const json::object now = co_await std::move(reading);
        co_return J(now)["separationOfDuties"].flag() == on;
    }};
    auto running = guarded(this, _act([this, on]() -> QCoro::Task<void> {
        // Sends the wanted value itself, not a "flip", so sending it twice ends in the same state.
        // The reply is dropped because the reload in _act() reads the policy anew.
        return discarded(call(QStringLiteral("PUT"), ApiPath(QStringLiteral("/api/network/finance/policy")),
                              json::value(json::object{{"separationOfDuties", on}})));
    }, QStringLiteral("Policy saved"), std::move(check)));
    co_await std::move(running);
}

// ---- Drawing --------------------------------------------------------------------------------------

void FinanceTab::render()
{
    // Made before any widget is hidden or moved, as hiding a field takes its focus away, and alive
    // until the function ends, after the new page is in place.
    const KeepFocus keep(this);
    // The kept fields belong to the tab: take them back before the old content goes.
    m_search->hide();
    m_search->setParent(this);
    // Hidden as well as taken back, because the next view may not place them, and a visible child
    // of the tab outside any layout would lie over the page.
    for (TextField *field : std::as_const(m_fields)) {
        field->hide();
        field->setParent(this);
    }
    QWidget *page = column(0);
    QVBoxLayout *layout = columnOf(page);
    layout->addWidget(viewButtons());
    layout->addSpacing(10);
    if (QLabel *error = NetKit::errText(m_error)) {
        error->setObjectName(QStringLiteral("financeError"));
        layout->addWidget(error);
    }
    // Overview and policy are drawn by this class, the other views by the function financeView()
    // finds for the key; a key with none gets the policy. Content may stay null, when a first load
    // failed and there is no reply to draw: then only the error shows under the buttons.
    QWidget *content = nullptr;
    if (m_view == QLatin1String("overview")) {
        content = overview();
    } else if (const FinanceView &view = financeView(m_view); view && m_view != QLatin1String("policy")) {
        content = view(*this);
    } else {
        content = policyView();
    }
    if (content)
        layout->addWidget(content);
    layout->addStretch(1);
    m_drawn = swapView(m_host, m_drawn, page, 1);
    // Emitted for every redraw, including those that follow no load, such as switching views;
    // `loaded` is the signal that marks a finished load.
    Q_EMIT redrawn();
}

QWidget *FinanceTab::viewButtons()
{
    QList<QWidget *> buttons;
    for (const auto &[key, label] : views()) {
        // A view drawn elsewhere shows its button once its drawing is there.
        const bool own = key == QLatin1String("overview") || key == QLatin1String("policy");
        if (!own && !financeView(key))
            continue;
        QPushButton *b = btn(label, [this, key] { showView(key); }, {.primary = key == m_view});
        b->setObjectName(QStringLiteral("financeView-") + key);
        buttons << b;
    }
    return flowRow(buttons, 6, 6);
}

QWidget *FinanceTab::overview()
{
    // Null with an error, so that no spinner turns below the message of a load that has ended.
    // Once a first load has succeeded this no longer applies: after a later failure the kept
    // replies are drawn under the message.
    if (!m_summary || !m_records)
        return m_error ? nullptr : centredSpinner();
    QWidget *out = column(12);
    QVBoxLayout *layout = columnOf(out);
    QLabel *intro = named(kitText(QStringLiteral("Services completed by network providers, what was billed and collected, and what each "
                                                 "provider is owed. Amounts are never combined across currencies."),
                                  TextRole::Hint),
                          QStringLiteral("financeIntro"));
    QPushButton *check = btn(QStringLiteral("Check completed services"), [this] { spawn(this, checkCompleted()); });
    check->setObjectName(QStringLiteral("checkCompleted"));
    auto *head = new QHBoxLayout;
    head->addWidget(intro, 1);
    head->addWidget(check, 0, Qt::AlignTop);
    layout->addLayout(head);
    layout->addWidget(counters(*m_summary));
    layout->addWidget(totals(*m_summary));
    QWidget *inner = column(10);
    QVBoxLayout *card = columnOf(inner);
    card->addWidget(filters(*m_summary));
    card->addWidget(records(*m_records));
    card->addWidget(pager(*m_records));
    layout->addWidget(webCard(inner, 12));
    return out;
}

QWidget *FinanceTab::counters(const json::object &summary)
{
    const J s(summary);
    // A count missing from the reply reads "0"; one that is there is shown as it came.
    auto counter = [&](const QString &label, const char *key, const QString &name) {
        QLabel *text = kitText(label + QStringLiteral(": ") + (s[key].has() ? s[key].str() : QStringLiteral("0")), TextRole::Value);
        text->setObjectName(name);
        return static_cast<QWidget *>(text);
    };
    return flowRow({counter(QStringLiteral("Settlements awaiting approval"), "settlementsAwaitingApproval", QStringLiteral("awaitingApproval")),
                    counter(QStringLiteral("Open disputes"), "openDisputes", QStringLiteral("openDisputes")),
                    counter(QStringLiteral("Completed services without a financial record"), "unattributedCompleted",
                            QStringLiteral("unattributedCompleted"))},
                   24, 6);
}

QWidget *FinanceTab::totals(const json::object &summary)
{
    const J list = J(summary)["totals"];
    if (list.objects().empty())
        return named(kitText(QStringLiteral("No financial records yet. They appear when a partner completes a service."), TextRole::Hint),
                     QStringLiteral("noFinanceRecords"));
    QList<QWidget *> cards;
    // One card per currency entry, and nothing is added up across entries. An entry with currency
    // "UGX", services 3 and gross "1500" gives the title "UGX · 3 service(s)" and the line "Gross"
    // with "UGX 1,500". A missing amount shows "—", unlike a missing count, which shows "0".
    for (const json::object &entry : list.objects()) {
        const J t(entry);
        const QString currency = t["currency"].str();
        QWidget *inner = column(4);
        QVBoxLayout *lines = columnOf(inner);
        lines->addWidget(kitText(currency + QStringLiteral(" · ") + (t["services"].has() ? t["services"].str() : QStringLiteral("0"))
                                     + QStringLiteral(" service(s)"),
                                 TextRole::CardTitle));
        auto row = [&](const QString &label, const QString &value) {
            auto *line = new QHBoxLayout;
            line->addWidget(kitText(label, TextRole::Hint), 1);
            QLabel *shown = kitText(value, TextRole::Value);
            shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(shown);
            lines->addLayout(line);
        };
        const QList<QPair<QString, const char *>> amounts = {
            {QStringLiteral("Gross"), "gross"},         {QStringLiteral("Patient amount"), "patient"},
            {QStringLiteral("Insurer / third party"), "thirdParty"}, {QStringLiteral("Collected"), "collected"},
            {QStringLiteral("Outstanding"), "outstanding"}, {QStringLiteral("Partner payable"), "partnerPayable"},
            {QStringLiteral("Settled"), "settled"},     {QStringLiteral("Unsettled"), "unsettled"}};
        for (const auto &[label, key] : amounts)
            row(label, fmtMoney(t[key].value(), currency));
        row(QStringLiteral("Claims pending"), t["claimsPending"].has() ? t["claimsPending"].str() : QStringLiteral("0"));
        row(QStringLiteral("Claims rejected"), t["claimsRejected"].has() ? t["claimsRejected"].str() : QStringLiteral("0"));
        QFrame *card = webCard(inner, 12);
        card->setObjectName(QStringLiteral("currencyCard-") + currency);
        card->setFixedWidth(280);
        cards << card;
    }
    return flowRow(cards, 12, 12);
}

QWidget *FinanceTab::fld(const QString &label, const QString &key, const Options &options)
{
    // "All" carries the empty key. Choosing it stores an empty value, which filterQuery() leaves
    // out, so the request goes without that filter.
    Options all{{QString(), QStringLiteral("All")}};
    all.append(options);
    // The selection is read from m_filters at every drawing, since the box itself is new each time
    // and remembers nothing.
    QComboBox *box = dd(Network::pairValue(m_filters, key), all, [this, key](std::optional<QString> value) {
        setFilter(key, value.value_or(QString()));
    });
    box->setObjectName(QStringLiteral("filter-") + key);
    box->setAccessibleName(label);
    box->setMinimumWidth(130);
    return Network::labelled(*this, label, box);
}

QWidget *FinanceTab::filters(const json::object &summary)
{
    QList<QWidget *> row;
    auto dayFilter = [&](const QString &label, const QString &key) {
        // "Any" is only the button's text; the date handed to the button stays empty, so the word
        // never gets into the filter.
        const QString value = Network::pairValue(m_filters, key);
        QPushButton *b = m_net.dayButton(value.isEmpty() ? QStringLiteral("Any") : value, value,
                                         [this, key](const QString &day) { setFilter(key, day); });
        b->setObjectName(QStringLiteral("filter-") + key);
        b->setAccessibleName(label);
        row << Network::labelled(*this, label, b);
    };
    dayFilter(QStringLiteral("From"), QStringLiteral("dateFrom"));
    dayFilter(QStringLiteral("To"), QStringLiteral("dateTo"));
    Options providers;
    for (const json::value &p : m_providers)
        if (p.is_object())
            providers.append({J(p)["id"].str(), providerLabel(p.get_object())});
    row << fld(QStringLiteral("Provider"), QStringLiteral("providerId"), providers);
    Options currencies;
    // The choices come from the summary just drawn, so a currency is offered only if that reply
    // has totals for it.
    for (const json::object &entry : J(summary)["totals"].objects())
        currencies.append({J(entry)["currency"].str(), J(entry)["currency"].str()});
    row << fld(QStringLiteral("Currency"), QStringLiteral("currency"), currencies);
    row << fld(QStringLiteral("Payment"), QStringLiteral("paymentStatus"), Network::codeOptions(paymentStatuses(), NetKit::friendly));
    row << fld(QStringLiteral("Settlement"), QStringLiteral("settlementStatus"), Network::codeOptions(settlementStatuses(), NetKit::friendly));
    row << fld(QStringLiteral("Claim"), QStringLiteral("claimStatus"), Network::codeOptions(claimStatuses(), NetKit::friendly));
    row << fld(QStringLiteral("Payor"), QStringLiteral("payorType"), Network::codeOptions(payorTypes(), NetKit::friendly));

    QWidget *out = column(8);
    QVBoxLayout *layout = columnOf(out);
    layout->addWidget(flowRow(row, 8, 8));
    // render() hid the box explicitly, and Qt keeps such a widget hidden even when its new parent
    // is shown, so it has to be shown here. Adding it to the layout below moves it into the page.
    m_search->show();
    QPushButton *clear = btn(QStringLiteral("Clear"), [this] { clearFilters(); });
    clear->setObjectName(QStringLiteral("clearFilters"));
    auto *search = new QHBoxLayout;
    search->addWidget(m_search);
    search->addWidget(clear);
    search->addStretch(1);
    layout->addLayout(search);
    return out;
}

QWidget *FinanceTab::records(const json::object &page)
{
    const J rows = J(page)["rows"];
    if (rows.objects().empty())
        return named(kitText(QStringLiteral("No records match these filters."), TextRole::Hint), QStringLiteral("noRecordsMatch"));
    auto text = [](const char *key) { return [key](const json::object &r) { return J(r)[key].str(); }; };
    // The "Settlement" column reads `payableStatus` of the row, while the filter of the same name
    // is sent as `settlementStatus`. "State" passes no codes, so its badge words come from the
    // rows alone.
    QList<Column> columns{
        Column{.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &r) { return day(J(r)["serviceDate"].value()); }},
        Column{.header = QStringLiteral("Service"), .flex = 3, .text = text("serviceName"), .subline = greySubline(text("patientName"))},
        Column{.header = QStringLiteral("Provider"), .flex = 3, .text = text("providerName")},
        Column{.header = QStringLiteral("Gross"),
               .flex = 3,
               .text = [](const json::object &r) { return fmtMoney(J(r)["grossAmount"].value(), J(r)["currency"].str()); },
               .align = Qt::AlignRight | Qt::AlignVCenter},
        badgeColumn(QStringLiteral("Payment"), "paymentStatus", paymentStatuses()),
        badgeColumn(QStringLiteral("Settlement"), "payableStatus", settlementStatuses()),
        badgeColumn(QStringLiteral("Claim"), "claimStatus", claimStatuses()),
        badgeColumn(QStringLiteral("State"), "reconciliation", {}),
    };
    // One constant list shared by the table and the tap handler. A tapped row number is therefore
    // looked up in the very rows on screen, even when m_records has been replaced meanwhile.
    auto shared = std::make_shared<const Records>(jl(rows.value()));
    RecordsTable *table = WebKit::table(columns, Records(), {.head = std::nullopt, .onTap = [this, shared](int row) {
        // The number is checked against the list before use: with 25 rows, 0 to 24 open a record
        // and anything else does nothing.
        if (row >= 0 && std::size_t(row) < shared->size())
            spawn(this, _txDetail(J((*shared)[std::size_t(row)])["id"].str()));
    }});
    table->setObjectName(QStringLiteral("financeRecords"));
    table->setRows(shared);
    growUpTo(table);
    return table;
}

QWidget *FinanceTab::pager(const json::object &page)
{
    const long long total = totalOf(page);
    // Rounded up and at least 1: 51 records make 3 pages, and 0 records still read "Page 1 of 1",
    // with neither button given an action.
    const long long pages = pageCount(total);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *count = kitText(QString::number(total) + QStringLiteral(" record(s)"), TextRole::Hint);
    count->setObjectName(QStringLiteral("recordCount"));
    layout->addWidget(count, 1);
    QPushButton *previous = btn(QStringLiteral("Previous"), m_page > 1 ? std::function<void()>([this] { movePage(-1); }) : nullptr);
    previous->setObjectName(QStringLiteral("previousPage"));
    QLabel *at = kitText(QStringLiteral("Page ") + QString::number(m_page) + QStringLiteral(" of ") + QString::number(pages), TextRole::Value);
    at->setObjectName(QStringLiteral("pageOf"));
    QPushButton *next = btn(QStringLiteral("Next"), m_page < pages ? std::function<void()>([this] { movePage(1); }) : nullptr);
    next->setObjectName(QStringLiteral("nextPage"));
    layout->addWidget(previous);
    layout->addWidget(at);
    layout->addWidget(next);
    return row;
}

QWidget *FinanceTab::policyView()
{
    if (!m_policy)
        return m_error ? nullptr : centredSpinner();
    const bool on = J(*m_policy)["separationOfDuties"].flag();
    // A click flips the switch's drawing at once. The reload after the write builds a new switch
    // from the stored policy, so after a write that didn't succeed it returns to the value last
    // read.
    auto *toggle = new Switch(QString(), on);
    toggle->setObjectName(QStringLiteral("separationOfDuties"));
    toggle->setAccessibleName(QStringLiteral("Separate preparing, approving and paying"));
    m_acting.add(toggle);
    // The stored value decides what is sent, not the switch's own drawing.
    connect(toggle, &QCheckBox::clicked, this, [this, on] { spawn(this, savePolicy(!on)); });
    QWidget *texts = column(4);
    columnOf(texts)->addWidget(kitText(QStringLiteral("Separate preparing, approving and paying"), TextRole::CardTitle));
    columnOf(texts)->addWidget(named(kitText(QStringLiteral("When on, the person who prepares a settlement cannot approve it, and the person "
                                                            "who approves it cannot record the payment."),
                                             TextRole::Hint),
                                     QStringLiteral("policyNote")));
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(toggle, 0, Qt::AlignTop);
    row->addWidget(texts, 1);
    QFrame *card = webCard(inner, 16);
    card->setObjectName(QStringLiteral("policyCard"));
    return card;
}
