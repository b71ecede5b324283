// The partner providers tab. The list and its summary are read together for the filters as they
// stand (every keystroke reads again); only the newest load applies, so a reply asked before an
// organisation was chosen never shows under the new one. The page is built once and its parts
// drawn again from each reply: the table reads its rows in place, and the readiness panel is made
// anew only when the number of providers changes.
#include "screens/network/network_providers_tab.h"

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_records.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/eliding_headers.h"
#include "kit/count_tile.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_listing_readiness.h"
#include "screens/network/network_parts.h"
#include "screens/network/network_provider_add.h"
#include "screens/network/network_provider_extras.h"
#include "screens/network/network_provider_review.h"
#include "screens/network/provider_detail.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Network;

namespace {

// Shows the partner providers of one organisation and switches between a spinner, an error, the
// list page and the detail of one provider. The choice of view is made in one place, from the open
// id, the error and the rows read; on the page, the parts are then filled from the latest reply. A
// changed filter is stored and starts a load, and tickets discard replies that were overtaken. The
// chosen organisation is shared state outside the tab, so it has to be set before the requests
// that read it. The two text fields belong to the tab and must leave a page before that page is
// replaced.
QVBoxLayout *hostIn(QVBoxLayout *page)
{
    auto *host = new QVBoxLayout;
    host->setContentsMargins(0, 0, 0, 0);
    page->addLayout(host);
    return host;
}

// Puts `fresh` in the host in place of `old` (either may be null).
QWidget *replaceIn(QVBoxLayout *host, QWidget *old, QWidget *fresh)
{
    if (fresh)
        return swapView(host, old, fresh);
    // With nothing to put in, the old widget is hidden at once and deleted later, because it may
    // be the sender of the signal now being handled. The null returned overwrites the caller's
    // pointer, so it does not dangle.
    if (old) {
        host->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    return nullptr;
}

QList<Column> providerColumns()
{
    Column name{.header = QStringLiteral("Provider"), .flex = 3, .text = [](const json::object &r) { return providerName(r); }};
    name.bold = true;
    name.subline = greySubline([](const json::object &r) { return providerLegalUnder(r); });
    Column type{.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &r) { return providerTypeLabel(J(r)["providerType"].str()); }};
    Column location{.header = QStringLiteral("Primary location"), .flex = 3, .text = [](const json::object &r) { return primaryLocationText(r); }};
    Column status{.header = QStringLiteral("Network status"), .flex = 2, .text = [](const json::object &r) { return NetKit::friendly(J(r)["networkStatus"].str()); }};
    status.kind = CellKind::Badge;
    status.badgeColors = [](const json::object &r) { return NetKit::nbadgeColors(J(r)["networkStatus"].str()); };
    // Made with the same conversion as the cell's text, so the labels and the shown badges agree.
    // Change both together.
    for (const QString &code : providerStatuses())
        status.labels << NetKit::friendly(code);
    Column eligibility{.header = QStringLiteral("Eligibility"), .flex = 3, .text = [](const json::object &r) { return eligibilityLabel(J(r)["eligibilityStatus"].value()); }};
    eligibility.kind = CellKind::Badge;
    // Outlined and neutral: eligibility carries no colour of its own.
    eligibility.badgeColors = [](const json::object &) { return QPair<QColor, QColor>(KitColors::white, KitColors::ink); };
    for (const QString &code : eligibilityCodes())
        eligibility.labels << eligibilityLabel(code);
    Column required{.header = QStringLiteral("Required credentials"), .flex = 2, .text = [](const json::object &r) { return requiredCredentialsText(r); }};
    Column expiry{.header = QStringLiteral("Licence expiry"), .flex = 2, .text = [](const json::object &r) { return licenceExpiryText(r); }};
    Column actions{.header = QStringLiteral("Outstanding actions"), .flex = 3, .text = [](const json::object &r) { return outstandingActionsText(r); }};
    actions.multiline = true;
    // The order matters outside this function: the page picks columns by number for their headers,
    // where 2 is the location, 5 the required credentials and 7 the outstanding actions.
    return {name, type, location, status, eligibility, required, expiry, actions};
}

} // namespace

ProvidersTab::ProvidersTab(DesktopApi *api, std::optional<QString> focusId, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_openId(std::move(focusId)), m_search(new TextField(1, this)),
      m_location(new TextField(1, this))
{
    // Whatever organisation a tab chose before, this one starts with the user's own. (The network
    // page clears it too when a tab ends; nothing is cleared in the destructor, which runs after
    // the next tab's first requests.)
    NetScope::scopeOrgId.reset();
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    m_search->setObjectName(QStringLiteral("providerSearch"));
    m_search->setHint(QStringLiteral("Search name"));
    m_search->setAccessibleName(QStringLiteral("Search name"));
    m_search->setFixedWidth(220);
    // The field is a child of the tab but in no layout yet; visible, it would lie over the
    // content. Building the filter bar shows it.
    m_search->hide();
    connect(m_search, &TextField::textChanged, this, [this](const QString &text) { _setF(QStringLiteral("q"), text); });
    m_location->setObjectName(QStringLiteral("providerLocation"));
    m_location->setHint(QStringLiteral("Location (city, region)"));
    m_location->setAccessibleName(QStringLiteral("Location (city, region)"));
    m_location->setFixedWidth(220);
    m_location->hide();
    connect(m_location, &TextField::textChanged, this, [this](const QString &text) { _setF(QStringLiteral("location"), text); });
    render();
    // The two loads are independent and may end in either order. If the list comes first, the page
    // appears without the context's controls; if the context comes first, it is stored and the
    // spinner stays.
    spawn(this, _load());
    spawn(this, _loadCtx());
}

ProvidersTab::~ProvidersTab() = default;

// False until the context has been read, so the verifier's controls appear only after that.
bool ProvidersTab::_canVerify() const { return m_ctx && J(*m_ctx)["canVerify"].flag(); }

QCoro::Task<void> ProvidersTab::_load()
{
    // Typing "ab" starts one load for "a" and one for "ab". If the first answers last, its ticket
    // is no longer the newest and its result is dropped, whether rows or an error.
    const LoadTicket::Ticket ticket = m_loads.take();
    // The list is read as bytes, which add no scope of their own: the scope goes on here.
    QString path = QStringLiteral("/api/network/providers");
    path += providerQuery(m_filters);
    std::exception_ptr failure;
    SharedRecords rows;
    json::object summary;
    try {
        auto reading = guarded(this, api()->sendBytes(ApiPath(NetScope::q(path))));
        const QByteArray bytes = co_await std::move(reading);
        rows = std::make_shared<const Records>(recordsFromBytes(bytes));
        auto counting = guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/providers/summary"))));
        summary = co_await std::move(counting);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!m_loads.isNewest(ticket))
        co_return; // a newer filter, or another organisation, was asked for meanwhile
    if (failure) {
        // The error outranks the rows when the view is chosen, so the page gives way to it until a
        // load succeeds, unless a detail is open.
        m_error = NetKit::err(failure); // what was shown before stays underneath
    } else {
        // Rows and summary are stored together, and only when both requests succeeded. If the list
        // arrives but the summary fails, both keep their former values, so the tiles and the table
        // come from the same load.
        m_rows = std::move(rows);
        m_summary = std::move(summary);
        m_error.reset();
    }
    render();
}

QCoro::Task<void> ProvidersTab::_loadCtx()
{
    const LoadTicket::Ticket ticket = m_ctxLoads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/provider-context"))));
    Outcome<json::object> got = co_await std::move(reading);
    if (!m_ctxLoads.isNewest(ticket) || !got.value)
        co_return; // a failure leaves the picker and the verifier's controls as they were
    m_ctx = std::move(*got.value);
    // The context can bring the picker, the verifier's panels or a new detail, and render works
    // out which of these applies.
    render();
}

void ProvidersTab::_setF(const QString &key, const QString &value)
{
    setPair(m_filters, key, value);
    // The button is null while no page is shown. Its visibility follows the filters at once
    // instead of waiting for the reply, and the bar is not rebuilt, so a text field keeps its
    // cursor.
    if (m_clear)
        m_clear->setVisible(anyFilterSet(m_filters));
    spawn(this, _load());
}

void ProvidersTab::chooseOrganisation(const QString &id)
{
    // Set before the loads below are started, since they take the scope when they build their
    // requests. An empty id clears it, which stands for the user's own organisation.
    NetScope::scopeOrgId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    // Without these resets the rows of the former organisation would stay on screen until the new
    // reply came. The filters are kept and apply to the new organisation too.
    m_rows.reset();
    m_summary.reset();
    m_openId.reset();
    render();
    spawn(this, _load());
    spawn(this, _loadCtx());
}

void ProvidersTab::open(const QString &id)
{
    // The rows read so far stay in place, so going back can show the page at once.
    m_openId = id;
    render();
}

void ProvidersTab::clearFilters()
{
    m_filters.clear();
    {
        // Emptying the boxes is no filter change of its own.
        const QSignalBlocker quietSearch(m_search);
        const QSignalBlocker quietLocation(m_location);
        m_search->setText(QString());
        m_location->setText(QString());
    }
    // The drop-down boxes are made again from the emptied filters, which puts them back to their
    // "all" choices. The signal blockers have ended by now, and the single load below replaces one
    // load per field.
    fillFilters();
    spawn(this, _load());
}

// Takes the two fields back from a page about to be replaced. Left in it, they would be deleted
// with it, and the tab's pointers to them would dangle.
void ProvidersTab::keepTextFields()
{
    for (TextField *field : {m_search, m_location}) {
        field->hide();
        field->setParent(this);
    }
}

void ProvidersTab::render()
{
    const KeepFocus keep(this);
    // The order sets the rank: an open detail stays even when a list load behind it fails, an
    // error hides older rows, and the page needs both the rows and the summary.
    const Shown want = m_openId                   ? Shown::Detail
                       : m_error                  ? Shown::Error
                       : (!m_rows || !m_summary) ? Shown::Loading
                                                  : Shown::Page;
    // A detail is made again for another provider, and when the context that says whether the
    // viewer verifies comes after it opened (a focus opens it before the context is read).
    const bool same = want == m_shown && (want != Shown::Detail || (m_shownDetail == *m_openId && m_detailVerifies == _canVerify()))
                      && want != Shown::Error;
    // An error view is built again each time, since its text may differ. A page already shown is
    // kept and only refilled below, so a reply to a keystroke does not replace the field being
    // typed in.
    if (!same) {
        // Needed only when leaving a page, because in the other views the fields are already with
        // the tab. It has to happen before the swap below.
        if (m_shown == Shown::Page)
            keepTextFields();
        QWidget *fresh = nullptr;
        if (want == Shown::Detail) {
            auto *detail = new ProviderDetail(api(), *m_openId, _canVerify());
            connect(detail, &ProviderDetail::back, this, [this] {
                // The page returns at once with the rows read earlier, and the load then brings in
                // whatever was changed in the detail.
                m_openId.reset();
                render();
                spawn(this, _load());
            });
            // Reloads the list behind the detail. The render that follows finds the same provider
            // and the same right to verify, so the open detail is left as it is.
            connect(detail, &ProviderDetail::changed, this, [this] { spawn(this, _load()); });
            m_shownDetail = *m_openId;
            m_detailVerifies = _canVerify();
            fresh = detail;
        } else if (want == Shown::Error) {
            QWidget *box = column(0);
            columnOf(box)->addWidget(NetKit::errText(m_error));
            columnOf(box)->addStretch(1);
            fresh = box;
        } else if (want == Shown::Loading) {
            fresh = centredSpinner();
        } else {
            fresh = buildPage();
        }
        // Skipped for a page, whose pointers buildPage has just set. For any other view they would
        // point at widgets that go with the old page.
        if (want != Shown::Page) {
            // The page's parts went with it; a page shown again makes them afresh.
            m_pickerHost = m_requirementsHost = m_tilesHost = m_awaitingHost = m_readinessHost = m_reviewHost = m_filterHost = nullptr;
            m_picker = m_requirements = m_tiles = m_awaiting = m_readiness = m_review = m_filterBar = nullptr;
            m_clear = nullptr;
            m_table = nullptr;
            m_empty = nullptr;
            // A key left behind, say "lr-12", would match the next page with 12 providers, and
            // that page would be left without its readiness panel.
            m_readinessKey.clear();
        }
        m_view = swapView(m_host, m_view, fresh, 1);
        m_shown = want;
    }
    // Runs for a page just built as well as for one that stayed, so buildPage can leave the parts
    // that depend on data empty.
    if (m_shown == Shown::Page)
        fillPage();
    Q_EMIT redrawn();
}

// Lays out the page with an empty slot for each replaceable part, in the order they appear on
// screen. A slot keeps its place while empty, so a part that comes later or is replaced does not
// move the others out of order.
QWidget *ProvidersTab::buildPage()
{
    QWidget *page = column(12);
    QVBoxLayout *layout = columnOf(page);
    m_pickerHost = hostIn(layout);

    QLabel *intro = kitText(QStringLiteral("Partner facilities (hospitals, clinics, laboratories…) in your network. These are "
                                           "organisations, separate from individual practitioners."),
                            TextRole::Hint);
    intro->setWordWrap(true);
    auto *head = new QHBoxLayout;
    head->addWidget(intro, 1);
    head->addWidget(btn(QStringLiteral("Credential requirements"), [this] {
        // The flag lives in the tab, not in the page, so an editor left open is made again when
        // the page is rebuilt. Closing passes null, which removes the editor together with any
        // edits not saved.
        m_showRequirements = !m_showRequirements;
        QWidget *editor = nullptr;
        if (m_showRequirements)
            editor = new RequirementsEditor(api(), [this] { spawn(this, _load()); });
        m_requirements = replaceIn(m_requirementsHost, m_requirements, editor);
    }));
    head->addWidget(btn(
        QStringLiteral("Add provider"),
        [this] {
            // The context is handed over as it stands now and may still be absent. The reload
            // returns the tab's own load, so the dialog can wait for the fresh list before it
            // opens the new provider.
            spawn(this, addProvider(this, m_ctx, [this]() -> QCoro::Task<void> { return _load(); },
                                    [this](QString id) { open(id); }));
        },
        {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)}));
    layout->addLayout(head);
    m_requirementsHost = hostIn(layout);
    if (m_showRequirements)
        m_requirements = replaceIn(m_requirementsHost, nullptr, new RequirementsEditor(api(), [this] { spawn(this, _load()); }));
    m_tilesHost = hostIn(layout);
    m_awaitingHost = hostIn(layout);
    m_readinessHost = hostIn(layout);
    m_reviewHost = hostIn(layout);
    m_filterHost = hostIn(layout);

    // The row number is checked against the model as it is now, because a reply may have shortened
    // the list: with three rows left, a tap reported for row 5 opens nothing.
    m_table = table(providerColumns(), Records(), {.onTap = [this](int row) {
                        if (m_table && row >= 0 && row < m_table->recordsModel()->rowCount())
                            open(J(m_table->recordsModel()->record(row))["id"].str());
                    }});
    m_table->setObjectName(QStringLiteral("providers"));
    // Eight columns, two of them wide badges and one of dates, have more than the page's width
    // beside the sidebar: the long headers over long texts may elide (whole in their tooltips).
    for (const int column : {2, 5, 7})
        letHeaderElide(m_table, column);
    growUpTo(m_table);
    layout->addWidget(m_table);
    m_empty = kitText(QString(), TextRole::Hint);
    m_empty->setObjectName(QStringLiteral("noProviders"));
    layout->addWidget(m_empty);
    layout->addStretch(1);
    // Comes after the filter slot has been made, and sets the clear button that fillPage uses
    // without testing it.
    fillFilters();
    return page;
}

// Brings the parts of the page in line with the latest rows, summary and context. It dereferences
// the rows and the summary, so it may run only while the page is the view, which render ensures.
void ProvidersTab::fillPage()
{
    fillPicker();

    QList<QWidget *> tiles;
    for (const auto &[key, label] : providerTiles()) {
        QFrame *tile = countTile(label, tileFigure(*m_summary, key), false, false, {});
        tile->setFixedWidth(130);
        tile->setObjectName(QStringLiteral("providerTile"));
        tiles << tile;
    }
    // The tiles are made anew on each call, since they hold no input that could be lost.
    m_tiles = replaceIn(m_tilesHost, m_tiles, flowRow(tiles, 8, 8));
    m_awaiting = replaceIn(m_awaitingHost, m_awaiting, awaitingPanel());

    // A new panel (which reads again) only when the number of providers changed.
    const QString key = QStringLiteral("lr-") + QString::number((*m_rows)->size());
    // Twelve providers give "lr-12". A reload that again finds twelve keeps the panel, while
    // thirteen or a filter that leaves three replaces it.
    if (key != m_readinessKey) {
        m_readinessKey = key;
        m_readiness = replaceIn(m_readinessHost, m_readiness, new ListingReadinessPanel(api()));
        m_readiness->hide(); // it takes no room while it reads, and shows itself once it has read
    }
    // The queue's verifier buttons follow the context, which may come after the page.
    if (!m_review || m_reviewVerifies != _canVerify()) {
        m_reviewVerifies = _canVerify();
        m_review = replaceIn(m_reviewHost, m_review, new ProviderReviewQueue(api(), m_reviewVerifies, [this] { spawn(this, _load()); }, this));
    }

    m_clear->setVisible(anyFilterSet(m_filters));
    // The table gets the rows even when there are none, so it keeps nothing of an earlier reply
    // behind the hint that takes its place.
    m_table->setRows(*m_rows);
    const bool none = (*m_rows)->empty();
    m_table->setVisible(!none);
    m_empty->setText(noProvidersText(m_filters));
    m_empty->setVisible(none);
}

// Rebuilds the organisation picker from the context. When there are no choices to offer, a null
// widget goes to the slot and removes any earlier picker.
void ProvidersTab::fillPicker()
{
    const std::optional<Options> choices = organisationChoices(m_ctx ? &*m_ctx : nullptr);
    QWidget *picker = nullptr;
    if (choices) {
        // No scope is shown as the choice with the empty value, and choosing that one hands an
        // empty id back, which clears the scope again.
        QComboBox *box = dd(NetScope::scopeOrgId.value_or(QString()), *choices,
                            [this](std::optional<QString> id) { chooseOrganisation(id.value_or(QString())); });
        box->setObjectName(QStringLiteral("institution"));
        box->setAccessibleName(QStringLiteral("Institution"));
        // As wide as its longest name, so "(my organisation)" is never cut, within the page.
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setMinimumWidth(320);
        box->setMaximumWidth(560);
        picker = new QWidget;
        auto *row = new QHBoxLayout(picker);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(kitText(QStringLiteral("Institution  "), TextRole::Hint));
        row->addWidget(box);
        row->addStretch(1);
    }
    m_picker = replaceIn(m_pickerHost, m_picker, picker);
}

void ProvidersTab::fillFilters()
{
    // Each box starts with an empty value for "all". The key ties the box to its filter: it
    // selects the current value, names the widget and says which filter a change sets.
    const auto fld = [this](const QString &label, const QString &key, const Options &options, const QString &all) {
        Options choices{{QString(), all}};
        choices.append(options);
        QComboBox *box = dd(pairValue(m_filters, key), choices, [this, key](std::optional<QString> value) { _setF(key, value.value_or(QString())); });
        box->setObjectName(QStringLiteral("filter-") + key);
        box->setAccessibleName(label);
        box->setFixedWidth(190);
        QWidget *field = labelled(*this, label, box);
        field->setFixedWidth(190);
        return field;
    };
    // A choice of its own ahead of the single codes, so that ineligible providers can be asked for
    // without naming one particular code.
    Options eligibility{{QStringLiteral("INELIGIBLE"), QStringLiteral("Any ineligible")}};
    eligibility.append(codeOptions(eligibilityCodes(), [](const QString &code) { return eligibilityLabel(code); }));
    Options expiry;
    // For 30 the stored value is "30" and the label reads "Expires within 30 days".
    for (const int days : {7, 14, 30, 60, 90})
        expiry.append({QString::number(days), QStringLiteral("Expires within ") + QString::number(days) + QStringLiteral(" days")});
    // The fields were hidden explicitly while they were out of a page, and Qt does not show such a
    // widget along with its new parent.
    m_search->show();
    m_location->show();
    m_clear = btn(QStringLiteral("Clear filters"), [this] { clearFilters(); });
    m_clear->setVisible(anyFilterSet(m_filters));
    QWidget *bar = flowRow({m_search, fld(QStringLiteral("Type"), QStringLiteral("type"), codeOptions(providerTypes(), providerTypeLabel), QStringLiteral("All types")),
                            fld(QStringLiteral("Status"), QStringLiteral("status"), codeOptions(providerStatuses(), NetKit::friendly), QStringLiteral("All statuses")),
                            fld(QStringLiteral("Eligibility"), QStringLiteral("eligibility"), eligibility, QStringLiteral("All eligibility")),
                            fld(QStringLiteral("Credential status"), QStringLiteral("credentialStatus"),
                                codeOptions({QStringLiteral("PENDING"), QStringLiteral("VERIFIED"), QStringLiteral("REJECTED"), QStringLiteral("EXPIRED")},
                                            NetKit::friendly),
                                QStringLiteral("Any credential status")),
                            fld(QStringLiteral("Expiry window"), QStringLiteral("expiryDays"), expiry, QStringLiteral("Any expiry")), m_location, m_clear},
                           8, 8);
    // The new bar has already taken over both text fields, so the old one can go without them.
    // Removing the old bar before building the new one would delete the fields.
    m_filterBar = replaceIn(m_filterHost, m_filterBar, bar);
}

// Builds the panel of providers waiting for a decision, or returns null when the viewer does not
// verify or nothing waits. The caller passes null on to the slot, which removes an earlier panel.
QWidget *ProvidersTab::awaitingPanel()
{
    if (!_canVerify())
        return nullptr;
    // The rows waiting, as places in the list read: nothing is copied.
    std::vector<int> waiting;
    const Records &rows = **m_rows;
    // If only the rows at places 1 and 4 have a status with a decision phrase, the result is 1 and
    // 4. The places refer to this very list, so both have to be handed to the cards together.
    for (int i = 0; i < int(rows.size()); ++i)
        if (decisionPhrase(J(rows[size_t(i)])["networkStatus"].str()))
            waiting.push_back(i);
    if (waiting.empty())
        return nullptr;
    QFrame *panel = tonedPanel(QStringLiteral("amber"), 6, QMargins(12, 12, 12, 12));
    panel->setObjectName(QStringLiteral("awaitingDecision"));
    QVBoxLayout *layout = columnOf(panel);
    // The count is read here, before the vector is moved into the list further down.
    QLabel *heading = kitText(awaitingHeading(qsizetype(waiting.size())), TextRole::ListTitle);
    heading->setObjectName(QStringLiteral("awaitingHeading"));
    layout->addWidget(heading);
    // Painted lines: an organisation with thousands of applications builds no widget for each.
    CardSpec spec;
    spec.title = [](const json::object &r) { return providerName(r) + QStringLiteral(" - ") + decisionPhrase(J(r)["networkStatus"].str()).value_or(QString()); };
    spec.lineCount = 0;
    spec.action = [](const json::object &) { return QStringLiteral("Review and decide"); };
    spec.onAction = [this](int, const json::object &r) { open(J(r)["id"].str()); };
    spec.alike = true;
    auto *list = new CardList(spec);
    list->setObjectName(QStringLiteral("awaitingRows"));
    // The cards share the records and take over the places. The shared records are constant and a
    // reload puts a new list beside them, so the places stay right for as long as the panel is
    // shown.
    list->setRows(*m_rows, std::move(waiting));
    growUpTo(list, 240);
    layout->addWidget(list);
    QLabel *note = kitText(QStringLiteral("Opening it shows the documents, and the buttons to start review, verify, activate or reject."),
                           TextRole::Note);
    note->setWordWrap(true);
    layout->addWidget(note);
    return panel;
}
