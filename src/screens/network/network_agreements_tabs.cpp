// The provider agreements tab, an agreement's dialog and the new-agreement dialog. Loads apply only
// when no newer load has started; an action or upload that ends after its dialog has closed
// leaves the closed dialog alone and reads the list again instead.
#include "screens/network/network_agreements_tabs.h"

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/action_dialog.h"
#include "kit/busy_guard.h"
#include "kit/card_paint.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/info_dialog.h"
#include "kit/keep_focus.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_parts.h"
#include "screens/network/provider_list.h"
#include "screens/network/read_back.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

using namespace Network;

// What one opening of an agreement's dialog keeps; the fields outlive each redrawn body.
struct AgreementForm
{
    QString id;
    // The body and the buttons read everything they show of the agreement from this record.
    // reloadAgreement replaces it as a whole and only after a successful read, so a failed read
    // leaves the last good one on display.
    json::object record;
    // True until the awaited dialog in _detail returns. Code that resumes after an await checks it
    // before it redraws, because a write can outlast the dialog.
    bool open = true;
    bool busy = false;
    // Set by the first press on "Terminate…" and cleared after a successful write. While set, the
    // body shows the termination panel and the buttons include the confirmation.
    bool terminating = false;
    QString terminationDate;
    // A hidden child of the tab that owns the reason field between two bodies. It is a QPointer
    // because the tab's destruction takes the widget with it.
    QPointer<QWidget> keeper;
    // One field for the whole opening, moved into the panel and back out at each redraw, so the
    // typed text survives.
    TextField *reason = nullptr;
    BusyGuard acting;
    std::function<void()> redraw; // the open dialog's
};

namespace {

// Returns the same label, so a name can be given inside the call that adds it to a layout. Labels
// that sit beside others in a flow row pass false for the wrapping.
QLabel *named(QLabel *label, const QString &name, bool wrap = true)
{
    label->setObjectName(name);
    label->setWordWrap(wrap);
    return label;
}

} // namespace

// The first render comes before the requests and shows the spinner, as no summary is there yet.
// The two reads then run independently and each renders when it ends, so either may finish first.
AgreementsTab::AgreementsTab(DesktopApi *api, std::optional<QString> providerId, QWidget *parent)
    : QWidget(parent), WebKit(this, api), NetKit(this), m_providerId(std::move(providerId))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    render();
    spawn(this, _load());
    if (networkView())
        spawn(this, readProviders());
}

AgreementsTab::~AgreementsTab() = default;

// Fills the provider names for the filter and the new-agreement dialog. The call inside is
// qualified because this method has the same name as the function in the namespace.
QCoro::Task<void> AgreementsTab::readProviders()
{
    const std::optional<json::array> providers = co_await Network::readProviders(this, api());
    if (!providers)
        co_return; // the filter and the dialog then offer their first entry alone
    const json::value list(*providers);
    m_providers = jl(&list);
    // The filter's entries are built anew in header(), so a render is what brings the names in. If
    // the agreements are still loading, it just draws the spinner again.
    render();
}

// Reads the list in one of two ways: one provider's agreements with their eligibility, or the
// network's summary and filtered list. Both end in render() and loaded(), also after a failure;
// only a load overtaken by a newer one ends without either.
QCoro::Task<void> AgreementsTab::_load()
{
    // Taken before the first await, so the tickets follow the order in which the loads were
    // started and not the order of the replies.
    const LoadTicket::Ticket ticket = m_loads.take();
    if (m_providerId) {
        auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/providers/{}/agreements", *m_providerId)));
        Outcome<json::object> got = co_await std::move(reading);
        if (!m_loads.isNewest(ticket))
            co_return;
        if (got.value) {
            const J r(*got.value);
            m_agreements = std::make_shared<const Records>(jl(r["agreements"].value()));
            m_required = r["agreementEligibility"]["required"].flag();
            m_satisfied = r["agreementEligibility"]["ok"].flag();
            // This view has no counts, but render() takes an unset summary for "still loading".
            // The empty object marks the load as done.
            m_summary = json::object();
            m_error.reset();
        } else {
            // The old agreements stay in memory, yet render() shows the error in place of the list
            // until a later load succeeds and resets it.
            m_error = NetKit::err(got.failure);
        }
        render();
        Q_EMIT loaded();
        co_return;
    }
    // The query is built from the filters as they are now. A filter changed during the wait starts
    // its own load with its own path and does not alter this one.
    const QString path = QStringLiteral("/api/network/provider-agreements?") + agreementListQuery(m_filters);
    std::exception_ptr failure;
    json::object summary;
    Records rows;
    // The summary and the list are read one after the other into locals. If the second request
    // fails, the first result is dropped too, so the tiles and the table change together or not at
    // all.
    try {
        auto summing = guarded(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/provider-agreements/summary"))));
        summary = co_await std::move(summing);
        auto listing = guarded(this, api()->sendBytes(ApiPath(path)));
        const QByteArray bytes = co_await std::move(listing);
        const json::value decoded = jsonDecodeBytes(bytes);
        rows = jl(&decoded);
    } catch (const ScreenClosed &) {
        // The screen is gone at this point, so the exception must leave the coroutine before any
        // member is touched. Treating it as an ordinary failure would go on to m_loads and
        // render().
        throw;
    } catch (...) {
        // Kept for later instead of shown at once, so that the ticket is checked first: the
        // failure of an outdated load must not replace the result of a newer one.
        failure = std::current_exception();
    }
    // Only the newest load applies: a reply to filters since changed is dropped.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (failure) {
        m_error = NetKit::err(failure);
    } else {
        m_summary = std::move(summary);
        m_agreements = std::make_shared<const Records>(std::move(rows));
        m_error.reset();
    }
    render();
    Q_EMIT loaded();
}

// Writes the switch's new position. The check serves an answer that did not arrive: it reads the
// summary again and compares the stored policy with the wanted one.
QCoro::Task<void> AgreementsTab::_policy(bool required)
{
    const QString done = required ? QStringLiteral("Agreements now required for eligibility")
                                  : QStringLiteral("Agreements no longer required for eligibility");
    WriteCheck check;
    check.what = QStringLiteral("the policy change");
    check.find = [this, required]() -> QCoro::Task<std::optional<bool>> {
        auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/provider-agreements/summary"))));
        Outcome<json::object> got = co_await std::move(reading);
        // An unreadable summary proves neither outcome, so the answer is "unknown" and not "no".
        if (!got.value)
            co_return std::nullopt;
        // With required = true, a stored true gives true (the write is there) and a stored false
        // gives false. With required = false it is the other way round, so the check serves both
        // directions.
        co_return J(*got.value)["policyRequired"].flag() == required;
    };
    json::object body{{"providerAgreementRequired", required}};
    auto running = guarded(this, run([this, body] {
        return discarded(call(QStringLiteral("PUT"), ApiPath(QStringLiteral("/api/network/provider-agreement-policy")), json::value(body)));
    }, done, check));
    const bool ok = co_await std::move(running);
    // The counts stay as they were: only the switch follows.
    if (ok && m_summary)
        (*m_summary)["policyRequired"] = required;
    // Runs after a failure as well. The switch is built anew from the stored value, which then is
    // still the old one, so it jumps back to what the service last reported.
    render();
}

// Builds the row above the table. It may be called only once a summary is set, which render()
// ensures, as the network view reads it without a check.
QWidget *AgreementsTab::header()
{
    QPushButton *create = btn(QStringLiteral("New agreement"), [this] { spawn(this, _create()); }, {.primary = true});
    create->setObjectName(QStringLiteral("newAgreement"));
    // The button joins the guard that the tab's writes run under. Since header() builds a new
    // button at each render, each one has to be added again.
    m_writing.add(create);
    if (!networkView()) {
        QLabel *line = named(kitText(agreementPolicyLine(m_required, m_satisfied), TextRole::Hint), QStringLiteral("policyLine"));
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(line, 1);
        h->addWidget(create);
        return row;
    }
    const J s(*m_summary);
    auto *policy = new Switch(QStringLiteral("Require an active agreement for provider eligibility"), s["policyRequired"].flag());
    policy->setObjectName(QStringLiteral("agreementPolicy"));
    // Connected after the switch has received its initial value, so drawing the page does not
    // itself start a policy write.
    connect(policy, &QCheckBox::toggled, this, [this](bool on) { spawn(this, _policy(on)); });
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    auto *row = new QHBoxLayout;
    row->addWidget(policy, 1);
    row->addWidget(create);
    layout->addLayout(row);
    QList<QWidget *> tiles;
    for (const auto &[key, label] : agreementTiles()) {
        QWidget *tile = stat(label, tileFigure(*m_summary, key));
        tile->setObjectName(QStringLiteral("agreementTile-") + key);
        tile->setFixedWidth(128);
        tiles << tile;
    }
    layout->addWidget(flowRow(tiles, 8, 8));

    // Makes one filter box for the field that the member pointer names, so the five boxes share
    // one handler. The choice is stored before the load starts, because _load builds its query
    // from m_filters: picking "30" for the expiry puts "30" in expiryDays and the next path
    // already carries it.
    auto filter = [this](QString AgreementFilters::*field, Options options, const QString &name, const QString &label, int width) {
        QComboBox *box = dd(m_filters.*field, options, [this, field](std::optional<QString> value) {
            // No value and the first entry of each box both end as an empty string, so the field
            // has a single form for "no choice".
            m_filters.*field = value.value_or(QString());
            spawn(this, _load());
        });
        box->setObjectName(name);
        box->setAccessibleName(label);
        box->setFixedWidth(width);
        return box;
    };
    Options providers{{QString(), QStringLiteral("All providers")}};
    for (const json::object &p : m_providers)
        providers.append({J(p)["id"].str(), agreementProviderLabel(p)});
    Options types{{QString(), QStringLiteral("All provider types")}};
    types.append(codeOptions(providerTypes(), NetKit::friendly));
    Options kinds{{QString(), QStringLiteral("All agreement types")}};
    kinds.append(codeOptions(agreementTypes(), NetKit::friendly));
    Options statuses{{QString(), QStringLiteral("All statuses")}};
    statuses.append(codeOptions(agreementStatuses(), NetKit::friendly));
    Options expiry{{QString(), QStringLiteral("Any expiry")}};
    for (const char *days : {"7", "14", "30", "60"})
        expiry.append({QString::fromLatin1(days), QStringLiteral("Expires within ") + QString::fromLatin1(days) + QStringLiteral(" days")});
    layout->addWidget(flowRow({filter(&AgreementFilters::providerId, providers, QStringLiteral("filterProvider"), QStringLiteral("Provider"), 220),
                               filter(&AgreementFilters::providerType, types, QStringLiteral("filterProviderType"), QStringLiteral("Provider type"), 200),
                               filter(&AgreementFilters::type, kinds, QStringLiteral("filterType"), QStringLiteral("Agreement type"), 240),
                               filter(&AgreementFilters::status, statuses, QStringLiteral("filterStatus"), QStringLiteral("Status"), 160),
                               filter(&AgreementFilters::expiryDays, expiry, QStringLiteral("filterExpiry"), QStringLiteral("Expiry"), 190)},
                              8, 8));
    return page;
}

// Needs m_agreements to be set. Each branch of _load assigns it together with the summary that
// render() tests, so the two must stay paired.
QWidget *AgreementsTab::table()
{
    if (m_agreements->empty())
        return named(kitText(QStringLiteral("No agreements."), TextRole::Hint), QStringLiteral("noAgreements"));
    QList<Column> columns;
    columns.append(Column{.header = QStringLiteral("Reference"), .flex = 3, .text = [](const json::object &a) { return J(a)["agreementReference"].str(); }});
    // The provider column appears only in the network view; in a single provider's view each row
    // would repeat the same name.
    if (networkView())
        columns.append(Column{.header = QStringLiteral("Provider"), .flex = 3, .text = [](const json::object &a) { return J(a)["providerName"].str(); }});
    columns.append(Column{.header = QStringLiteral("Type"), .flex = 3, .text = [](const json::object &a) {
                              return agreementTypeShort(J(a)["agreementType"].str());
                          }});
    Column status{.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &a) { return NetKit::friendly(J(a)["status"].str()); }};
    status.kind = CellKind::Badge;
    status.badgeColors = [](const json::object &a) { return NetKit::nbadgeColors(J(a)["status"].str()); };
    for (const QString &code : agreementStatuses())
        status.labels << NetKit::friendly(code);
    columns.append(status);
    columns.append(Column{.header = QStringLiteral("Expires"), .flex = 2, .text = [](const json::object &a) { return jd(J(a)["expiryDate"].value()); }});
    Column open{.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("Open"); }};
    open.kind = CellKind::Button;
    open.labels = {QStringLiteral("Open")};
    open.onPress = [this](int, const json::object &a) { spawn(this, _detail(J(a)["id"].str())); };
    columns.append(open);
    // The rows read in place: the table holds the list, not a copy of it.
    RecordsTable *shown = WebKit::table(columns, Records());
    // A later load puts a new list into m_agreements and does not change this one, so a table
    // still on screen keeps valid rows until render() swaps it out.
    shown->setRows(m_agreements);
    shown->setObjectName(QStringLiteral("agreements"));
    growUpTo(shown);
    return shown;
}

// Builds the whole page anew from the members and swaps it in. An error comes before everything
// else, then the spinner while no summary is set, then the header and the table. Pointers to
// widgets of the page do not outlive a render.
void AgreementsTab::render()
{
    // Lives to the end of the function and so spans the swap, in which the widget that holds the
    // focus is replaced.
    const KeepFocus keep(this);
    QWidget *page = column(12);
    QVBoxLayout *layout = columnOf(page);
    if (m_error) {
        QLabel *line = NetKit::errText(m_error);
        line->setObjectName(QStringLiteral("agreementsError"));
        layout->addWidget(line);
    } else if (!m_summary) {
        layout->addWidget(centredSpinner());
    } else {
        layout->addWidget(header());
        layout->addWidget(table());
    }
    layout->addStretch(1);
    // The returned view is remembered, since the next render has to hand it in as the one to
    // replace.
    m_drawn = swapView(m_host, m_drawn, page, 1);
    Q_EMIT redrawn();
}

// ---- An agreement's dialog ------------------------------------------------------------------------

namespace {

// Reads the agreement into the form; the toast and false when it could not be read.
QCoro::Task<bool> reloadAgreement(AgreementsTab *tab, std::shared_ptr<AgreementForm> form)
{
    auto reading = outcome(tab, tab->call(QStringLiteral("GET"), ApiPath("/api/network/provider-agreements/{}", form->id)));
    Outcome<json::object> got = co_await std::move(reading);
    if (!got.value) {
        tab->toast(QStringLiteral("Could not load agreement: ") + NetKit::err(got.failure));
        co_return false;
    }
    // Reached only after a successful read. The caller does the redrawing, so a single redraw can
    // show the new record and the end of the busy state together.
    form->record = std::move(*got.value);
    co_return true;
}

// After an answer that did not arrive: the agreement read again tells whether `judge` finds the
// write there.
QCoro::Task<std::optional<json::object>> rereadAgreement(QPointer<AgreementsTab> tab, QString id)
{
    // This can run well after the write began, when the tab may already be gone. The pointer is
    // tested before the first use, and the missing record counts as "unknown".
    if (!tab)
        co_return std::nullopt;
    auto reading = outcome(tab.data(), tab->call(QStringLiteral("GET"), ApiPath("/api/network/provider-agreements/{}", id)));
    Outcome<json::object> got = co_await std::move(reading);
    co_return std::move(got.value);
}

// Joins the two halves of a check: reading the agreement again and asking `judge` about it. The
// tab is held by a guarded pointer, and the id and the judge by value, because the check outlives
// the function that made it.
WriteCheck agreementCheck(AgreementsTab *tab, QString id, QString what, std::function<bool(const json::object &)> judge)
{
    return Network::readBack<json::object>(std::move(what), [tab = QPointer<AgreementsTab>(tab), id] { return rereadAgreement(tab, id); },
                                           [judge](const json::object &now) { return std::optional<bool>(judge(now)); });
}

// The provider's agreements as they are now (none when they cannot be read).
QCoro::Task<std::optional<Records>> rereadProviderAgreements(QPointer<AgreementsTab> tab, QString providerId)
{
    if (!tab)
        co_return std::nullopt;
    auto reading = outcome(tab.data(), tab->call(QStringLiteral("GET"), ApiPath("/api/network/providers/{}/agreements", providerId)));
    Outcome<json::object> got = co_await std::move(reading);
    // An unreadable answer must not look like an empty list, which would mean that the provider
    // has no agreements and the write did not arrive.
    if (!got.value)
        co_return std::nullopt;
    co_return jl(J(*got.value)["agreements"].value());
}

// Runs a write of the dialog under its guard (the dialog's request keys) and the tab's (one write
// of the tab at a time): busy while it runs, the agreement read again after a success. Ended after
// the dialog closed: nothing of the dialog is touched, the list is read again.
void startWrite(AgreementsTab *tab, BusyGuard &writing, std::shared_ptr<AgreementForm> form, Action write, QString done, WriteCheck check)
{
    // A write asked for while another of the tab is running is dropped without a message, not
    // queued.
    if (writing.isBusy())
        return;
    form->acting.start(tab, [tab, &writing, form, write = std::move(write), done = std::move(done), check = std::move(check)]() -> QCoro::Task<void> {
        // The captures belong to the outer lambda, which may be gone once the coroutine has
        // paused. Passing them as parameters copies them into the coroutine's own frame, where
        // they last until it ends. The guard is the exception: it stays a reference to a member of
        // the tab.
        return [](AgreementsTab *tab, BusyGuard &writing, std::shared_ptr<AgreementForm> form, Action write, QString done,
                  WriteCheck check) -> QCoro::Task<void> {
            form->busy = true;
            // Draws the dialog with its write buttons disabled before the request goes out.
            if (form->open && form->redraw)
                form->redraw();
            // The tab's hold is taken before the first await, while the tab is sure to be there.
            auto running = guarded(tab, tab->runHeld(writing, write, done, check));
            const bool ok = co_await std::move(running);
            if (ok && form->open) {
                // Only a success closes the termination panel. After a failure it stays open with
                // its date and reason, ready for another try.
                form->terminating = false;
                auto reloading = guarded(tab, reloadAgreement(tab, form));
                co_await std::move(reloading);
            }
            // Cleared before the redraw below, because the new buttons read it to decide whether
            // they are enabled.
            form->busy = false;
            if (form->open) {
                if (form->redraw)
                    form->redraw();
            } else if (ok) {
                // The close of the dialog has already started a read of the list, but that one may
                // have run before this write took effect. A failed write changed nothing to show,
                // so it needs no second read.
                spawn(tab, tab->_load());
            }
        }(tab, writing, form, write, done, check);
    });
}

} // namespace

// Reads the agreement, shows its dialog and waits for it to close. The helpers below share one
// form: act, upload and askCancel start writes through startWrite, which changes the form and
// calls its redraw, and the body and buttons are then built again from it.
QCoro::Task<void> AgreementsTab::_detail(QString id)
{
    auto form = std::make_shared<AgreementForm>();
    form->id = id;
    auto reading = guarded(this, reloadAgreement(this, form));
    // Without a record there is nothing to draw, so no dialog opens; reloadAgreement has already
    // shown the toast.
    if (!co_await std::move(reading))
        co_return;
    form->terminationDate = NetKit::today();
    form->keeper = new QWidget(this);
    form->keeper->hide();
    form->reason = new TextField(1, form->keeper);
    form->reason->setObjectName(QStringLiteral("terminationReason"));
    form->reason->setAccessibleName(QStringLiteral("Reason"));
    // Each keystroke redraws, as the confirmation's enabled state depends on the length of the
    // text. The keeper is the connection's context, so deleting it also releases the form that the
    // handler holds.
    connect(form->reason, &TextField::textChanged, form->keeper, [form] {
        if (form->redraw)
            form->redraw();
    });

    // Sends one of the four status changes. The status expected after the action serves as
    // evidence: if the answer is lost, the agreement is read again and the write counts as done
    // when its status equals that one.
    auto act = [this, form](const QString &action, json::object body, const QString &done) {
        const QString status = agreementStatusAfter(action);
        Action write = [this, id = form->id, action, body] {
            if (action == QLatin1String("send"))
                return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/provider-agreements/{}/send", id), json::value(body)));
            if (action == QLatin1String("activate"))
                return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/provider-agreements/{}/activate", id), json::value(body)));
            if (action == QLatin1String("cancel"))
                return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/provider-agreements/{}/cancel", id), json::value(body)));
            // The last case has no test of its own, so any other action code would end here as a
            // termination. A new action needs its own branch above.
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/provider-agreements/{}/terminate", id), json::value(body)));
        };
        startWrite(this, m_writing, form, std::move(write), done,
                   agreementCheck(this, form->id, QStringLiteral("the change"), [status](const json::object &a) { return J(a)["status"].str() == status; }));
    };
    auto upload = [this, form](const AgreementDoc &doc) {
        spawn(this, [](AgreementsTab *self, std::shared_ptr<AgreementForm> form, AgreementDoc doc) -> QCoro::Task<void> {
            auto picking = guarded(self, self->pickDoc());
            std::optional<PickedFile> file = co_await std::move(picking);
            // Another write may have started while the file was being chosen. The chosen file is
            // then dropped, as is a cancelled choice.
            if (!file || form->busy)
                co_return;
            // The record tells by one flag per document kind whether it is there. Any kind other
            // than the three tested falls to the signed document.
            const QString flag = doc.kind == QLatin1String("MAIN")           ? QStringLiteral("hasMainDocument")
                                 : doc.kind == QLatin1String("DATA_SHARING") ? QStringLiteral("hasDataSharingDocument")
                                 : doc.kind == QLatin1String("SLA")          ? QStringLiteral("hasSlaDocument")
                                                                             : QStringLiteral("hasSignedDocument");
            // A replaced document cannot be told from the record: only a first one can.
            WriteCheck check = agreementCheck(self, form->id, doc.label, [flag, had = doc.uploaded](const json::object &a) {
                // For a first upload had is false, so the flag alone decides: true means that the
                // file arrived.
                return !had && J(a)[flag].flag();
            });
            // With a document already there the judge would answer "no" each time, even after a
            // successful replacement. The read-back is taken out so that no such wrong verdict is
            // given.
            if (doc.uploaded)
                check.find = nullptr;
            Action write = [self, id = form->id, kind = doc.kind, file] {
                return discarded(self->multipart(ApiPath("/api/network/provider-agreements/{}/documents", id), {{QStringLiteral("kind"), kind}}, file));
            };
            startWrite(self, self->m_writing, form, std::move(write), doc.label + QStringLiteral(" uploaded"), std::move(check));
        }(this, form, doc));
    };
    auto askCancel = [this, form, act] {
        spawn(this, [](AgreementsTab *self, std::shared_ptr<AgreementForm> form, std::function<void(QString, json::object, QString)> act) -> QCoro::Task<void> {
            // Empty each time it opens.
            auto reason = std::make_shared<QPointer<TextField>>();
            HeldBody body = [reason](std::function<void()>, std::function<void()>) {
                QWidget *box = column(6);
                auto *field = new TextField(1, box);
                // A body built again takes over the text of the field before it, as long as that
                // field still exists. The first build finds none and starts empty.
                if (*reason)
                    field->setText((*reason)->text());
                field->setObjectName(QStringLiteral("cancelReason"));
                field->setAccessibleName(QStringLiteral("Reason"));
                *reason = field;
                columnOf(box)->addWidget(field);
                return box;
            };
            // The text is kept apart from the field, because it is needed after the dialog has
            // closed and the field may be gone.
            auto text = std::make_shared<QString>();
            HeldAction confirm{.label = QStringLiteral("Cancel agreement"), .look = HeldAction::Look::Primary, .enabled = {},
                               .run = [reason, text]() -> QCoro::Task<bool> {
                                   // Nothing happens until the reason holds three characters.
                                   *text = *reason ? (*reason)->text().trimmed() : QString();
                                   // The count is made after trimming: " ab " leaves two
                                   // characters and gives false, "abc" gives true.
                                   co_return text->size() >= 3;
                               }};
            ActionDialogOptions options;
            options.cancelLabel = QStringLiteral("Back");
            auto asking = guarded(self, actionDialog(*self, QStringLiteral("Reason for cancelling this agreement?"), body, {confirm}, options));
            // The agreement's dialog can have closed while the question was open; the cancellation
            // is then not sent.
            if (!co_await std::move(asking) || !form->open)
                co_return;
            // The trimmed text is sent here, unlike the termination's reason, which goes as typed.
            act(QStringLiteral("cancel"), json::object{{"reason", text->toStdString()}}, QStringLiteral("Agreement cancelled"));
        }(this, form, act));
    };

    InfoBody body = [this, form, upload](std::function<void()> redraw, std::function<void()>) -> QWidget * {
        // Kept in the form so that writes, typing and the date choice can ask for a new body from
        // outside this function.
        form->redraw = redraw;
        // The field is taken out of the previous body first. Left there, it would be deleted along
        // with it, and form->reason would point to nothing valid.
        form->reason->setParent(form->keeper);
        form->reason->hide();
        const J a(form->record);
        const QString status = a["status"].str();
        QWidget *box = column(10);
        QVBoxLayout *layout = columnOf(box);
        layout->addWidget(named(kitText(a["providerName"].str() + QStringLiteral(" · ") + NetKit::friendly(a["agreementType"].str()), TextRole::Hint),
                                QStringLiteral("agreementSubtitle")));
        QLabel *badge = NetKit::nbadge(status);
        badge->setObjectName(QStringLiteral("agreementStatus"));
        layout->addWidget(flowRow({badge, named(kitText(agreementFactsLine(form->record), TextRole::Body), QStringLiteral("agreementFacts"), false)}, 8, 6));
        const QString commercial = agreementCommercialLine(form->record);
        if (!commercial.isEmpty())
            layout->addWidget(named(kitText(commercial, TextRole::Body), QStringLiteral("agreementCommercial")));
        layout->addWidget(kitText(QStringLiteral("Documents"), TextRole::ListTitle));
        for (const AgreementDoc &doc : agreementDocs(form->record)) {
            QList<QWidget *> row{named(kitText(doc.uploaded ? doc.label : doc.label + QStringLiteral(" — not uploaded"), TextRole::Body),
                                       QStringLiteral("doc-") + doc.kind, false)};
            // Opening needs an uploaded file, while uploading depends on the kind and the
            // agreement's status. A row can therefore have both buttons, one or none.
            if (doc.uploaded) {
                QPushButton *open = btn(QStringLiteral("Open"), [this, id = form->id, kind = doc.kind] {
                    spawn(this, openDoc(ApiPath("/api/network/provider-agreements/{}/documents/{}", id, kind), QStringLiteral("agreement")));
                });
                open->setObjectName(QStringLiteral("open-") + doc.kind);
                row << open;
            }
            if (agreementUploadAllowed(doc.kind, status)) {
                QPushButton *put = btn(doc.uploaded ? QStringLiteral("Replace") : QStringLiteral("Upload"), [upload, doc] { upload(doc); });
                put->setObjectName(QStringLiteral("upload-") + doc.kind);
                put->setEnabled(!form->busy);
                row << put;
            }
            layout->addWidget(flowRow(row, 8, 6));
        }
        layout->addWidget(named(kitText(agreementSentLine(form->record), TextRole::Body), QStringLiteral("agreementSent")));
        layout->addWidget(named(kitText(agreementAcceptedLine(form->record), TextRole::Body), QStringLiteral("agreementAccepted")));
        layout->addWidget(named(kitText(QStringLiteral("Digital acceptance is recorded as evidence of review; the network owner decides whether a "
                                                       "signed copy is also required."),
                                        TextRole::Hint),
                                QStringLiteral("acceptanceNote")));
        const QString terminated = agreementTerminatedLine(form->record);
        if (!terminated.isEmpty())
            layout->addWidget(named(kitText(terminated, TextRole::Error), QStringLiteral("agreementTerminated")));
        if (form->terminating) {
            QWidget *inner = column(8);
            QFrame *panel = webCard(inner, 12);
            tintCard(panel, KitColors::Tones::red);
            panel->setObjectName(QStringLiteral("terminationPanel"));
            QVBoxLayout *in = columnOf(inner);
            QPushButton *date = btn(form->terminationDate, [this, form] {
                spawn(this, [](AgreementsTab *self, std::shared_ptr<AgreementForm> form) -> QCoro::Task<void> {
                    auto picking = guarded(self, self->pickDate(form->terminationDate));
                    const std::optional<QString> day = co_await std::move(picking);
                    if (!day)
                        co_return;
                    form->terminationDate = *day;
                    // The button takes its text from the form, so the new date appears only with a
                    // redraw.
                    if (form->open && form->redraw)
                        form->redraw();
                }(this, form));
            });
            date->setObjectName(QStringLiteral("terminationDate"));
            in->addWidget(labelled(*this, QStringLiteral("Termination date"), date));
            // Needed because the field was hidden explicitly at the top of this function; placing
            // it in a visible panel would not bring it back.
            form->reason->show();
            in->addWidget(labelled(*this, QStringLiteral("Reason"), form->reason));
            layout->addWidget(panel);
        }
        layout->addWidget(kitText(QStringLiteral("History"), TextRole::ListTitle));
        for (const json::object &event : jl(a["history"].value()))
            layout->addWidget(named(kitText(agreementHistoryLine(event), TextRole::Hint), QStringLiteral("historyLine")));
        return box;
    };

    // Runs again at each redraw, so the choice of buttons and their enabled state follow the
    // record, the busy flag and the reason's length.
    InfoButtons buttons = [this, form, act, askCancel](std::function<void()>, std::function<void()>) {
        const J a(form->record);
        QList<QPushButton *> out;
        if (form->terminating) {
            QPushButton *confirm = btn(QStringLiteral("Confirm termination"), [form, act] {
                // The reason goes as typed: the trimming only decides whether it is long enough.
                json::object body{{"terminationDate", form->terminationDate.toStdString()}, {"reason", form->reason->text().toStdString()}};
                act(QStringLiteral("terminate"), std::move(body), QStringLiteral("Agreement terminated"));
            }, {.danger = true});
            confirm->setObjectName(QStringLiteral("confirmTermination"));
            // The same minimum as for a cancellation: "  ab " counts as two characters and leaves
            // the button disabled, "abc" enables it.
            confirm->setEnabled(!form->busy && form->reason->text().trimmed().size() >= 3);
            out << confirm;
        }
        for (const QString &action : agreementActions(a["status"].str(), form->terminating)) {
            QPushButton *b = nullptr;
            if (action == QLatin1String("send")) {
                b = btn(QStringLiteral("Send to partner"), [act] { act(QStringLiteral("send"), json::object(), QStringLiteral("Agreement sent to partner")); },
                        {.primary = true});
                // A draft without its main document cannot be sent from here; the button becomes
                // available after the upload, when the record has been read again.
                b->setEnabled(!form->busy && a["hasMainDocument"].flag());
            } else if (action == QLatin1String("activate")) {
                b = btn(QStringLiteral("Activate"), [act] { act(QStringLiteral("activate"), json::object(), QStringLiteral("Agreement activated")); },
                        {.primary = true});
                b->setEnabled(!form->busy);
            } else if (action == QLatin1String("terminate")) {
                // Sends nothing. It only opens the panel, and the write waits for "Confirm
                // termination".
                b = btn(QStringLiteral("Terminate…"), [form] {
                    form->terminating = true;
                    if (form->redraw)
                        form->redraw();
                }, {.danger = true});
            } else {
                b = btn(QStringLiteral("Cancel agreement"), askCancel);
                b->setEnabled(!form->busy);
            }
            b->setObjectName(QStringLiteral("action-") + action);
            out << b;
        }
        return out;
    };

    const J r(form->record);
    const QString title = r["agreementReference"].str().isEmpty() ? QStringLiteral("Agreement") : r["agreementReference"].str();
    // Ends only when the dialog has closed, so the lines after it are the clean-up of this
    // opening.
    auto opened = guarded(this, redrawnInfo(*this, title, std::move(body), 620, std::move(buttons)));
    co_await std::move(opened);
    // Set before the next await, so a write that is still running finds the dialog closed when it
    // resumes.
    form->open = false;
    // The stored function belongs to the closed dialog. Emptying it makes the tests before each
    // redraw fail.
    form->redraw = nullptr;
    if (form->keeper)
        form->keeper->deleteLater();
    // The list is read after each close, whether or not something was changed in the dialog.
    auto reloading = guarded(this, _load());
    co_await std::move(reloading);
}

// ---- The new-agreement dialog ------------------------------------------------------------------------

QCoro::Task<void> AgreementsTab::_create()
{
    // The controls write each change into this shared form, and the create action reads it from
    // there. The date choice holds the form too, so it may end after the dialog without harm to
    // it.
    auto form = std::make_shared<NewAgreement>();
    form->effective = NetKit::today();
    if (m_providerId)
        form->providerId = *m_providerId;
    // A copy taken at the opening: providers that arrive while the dialog is open do not change
    // its list.
    const Records providers = m_providers;
    const bool choosing = networkView();
    // Filled in when the dialog builds its body, which is after the controls below are made. They
    // share the pointer and test for an empty function before they call it.
    auto redraw = std::make_shared<std::function<void()>>();
    QPointer<QWidget> box = column(8);
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(named(kitText(QStringLiteral("Created as a draft. Upload the documents next, then send it to the partner."), TextRole::Hint),
                            QStringLiteral("draftNote")));
    if (choosing) {
        Options options{{QString(), QStringLiteral("Select…")}};
        for (const json::object &p : providers)
            options.append({J(p)["id"].str(), agreementProviderLabel(p)});
        // "Select…" has an empty id, so going back to it clears the provider. The redraw then lets
        // the create button be judged again.
        QComboBox *provider = dd(QString(), options, [form, redraw](std::optional<QString> value) {
            form->providerId = value.value_or(QString());
            if (*redraw)
                (*redraw)();
        });
        provider->setObjectName(QStringLiteral("agreementProvider"));
        provider->setAccessibleName(QStringLiteral("Provider"));
        layout->addWidget(labelled(*this, QStringLiteral("Provider"), provider));
    }
    TextField *reference = tf({.onChanged = [form, redraw](const QString &text) {
        form->reference = text;
        if (*redraw)
            (*redraw)();
    }});
    reference->setObjectName(QStringLiteral("agreementReference"));
    reference->setAccessibleName(QStringLiteral("Reference"));
    layout->addWidget(labelled(*this, QStringLiteral("Reference"), reference));
    QComboBox *type = dd(form->type, codeOptions(agreementTypes(), NetKit::friendly), [form](std::optional<QString> value) {
        // Without a value the earlier type stays, so the form does not lose its preset.
        if (value)
            form->type = *value;
    });
    type->setObjectName(QStringLiteral("agreementType"));
    type->setAccessibleName(QStringLiteral("Type"));
    layout->addWidget(labelled(*this, QStringLiteral("Type"), type));
    // Makes the button for either date; the flag chooses the field that it writes. An expiry never
    // chosen stays empty in the form, and its button reads "No end date".
    auto dateButton = [this, form](bool expiry) {
        QPushButton *b = btn(expiry ? QStringLiteral("No end date") : form->effective, {});
        QPointer<QPushButton> shown(b);
        connect(b, &QPushButton::clicked, this, [this, form, expiry, shown] {
            // The picker needs a day to start from. An empty expiry starts at today, one chosen
            // earlier starts at that day, and the effective date starts at its current value.
            const QString start = expiry ? (form->expiry.isEmpty() ? NetKit::today() : form->expiry) : form->effective;
            spawn(this, [](AgreementsTab *self, std::shared_ptr<NewAgreement> form, bool expiry, QString start, QPointer<QPushButton> shown) -> QCoro::Task<void> {
                auto picking = guarded(self, self->pickDate(start));
                const std::optional<QString> day = co_await std::move(picking);
                if (!day)
                    co_return;
                (expiry ? form->expiry : form->effective) = *day;
                // The dialog and its button may be gone by the time a day is chosen; the guarded
                // pointer is then null.
                if (shown)
                    shown->setText(*day);
            }(this, form, expiry, start, shown));
        });
        // The button was made with an empty handler and its click is connected by hand, so its
        // enabled state is set here and not left to btn.
        b->setEnabled(true);
        b->setObjectName(expiry ? QStringLiteral("agreementExpiry") : QStringLiteral("agreementEffective"));
        return b;
    };
    layout->addWidget(labelled(*this, QStringLiteral("Effective"), dateButton(false)));
    layout->addWidget(labelled(*this, QStringLiteral("Expires"), dateButton(true)));
    TextField *version = tf({.onChanged = [form](const QString &text) { form->version = text; }});
    version->setText(form->version);
    version->setObjectName(QStringLiteral("agreementVersion"));
    version->setAccessibleName(QStringLiteral("Version"));
    layout->addWidget(labelled(*this, QStringLiteral("Version"), version));
    QComboBox *model = dd(form->model, codeOptions(commercialModels(), NetKit::friendly), [form](std::optional<QString> value) {
        if (value)
            form->model = *value;
    });
    model->setObjectName(QStringLiteral("commercialModel"));
    model->setAccessibleName(QStringLiteral("Commercial model"));
    layout->addWidget(labelled(*this, QStringLiteral("Commercial model"), model));
    // Each entry pairs a text with a pointer to the flag that it sets, so the three switches share
    // one handler. A further flag needs only another entry.
    for (const auto &[text, flag, name] : {std::tuple{QStringLiteral("Data-sharing document required"), &NewAgreement::dataSharing, "dataSharingRequired"},
                                           std::tuple{QStringLiteral("Service-level document required"), &NewAgreement::sla, "slaRequired"},
                                           std::tuple{QStringLiteral("Partner accepts digitally"), &NewAgreement::digital, "digitalAcceptance"}}) {
        auto *toggle = new Switch(text, (*form).*flag);
        toggle->setObjectName(QString::fromLatin1(name));
        connect(toggle, &QCheckBox::toggled, toggle, [form, flag](bool on) { (*form).*flag = on; });
        layout->addWidget(toggle);
    }

    DialogOptions options;
    // Only the provider and the reference ask for a redraw when they change. If canCreateAgreement
    // came to depend on another field, that field's control would have to do so too.
    options.enabled = [form] { return canCreateAgreement(*form); };
    Action create = [this, form]() -> QCoro::Task<void> {
        // The form is passed by value, so the request, the check and the reading back all work on
        // what was entered at the press, even if a field changes afterwards.
        return [](AgreementsTab *self, NewAgreement sent) -> QCoro::Task<void> {
            // Receives the new agreement's id from either the reply or the check, so the code
            // after the write need not know which of them supplied it.
            auto created = std::make_shared<std::optional<QString>>();
            const json::object body = newAgreementBody(sent);
            // After an answer that did not arrive: the provider's agreements read again hold the
            // draft when one of its reference was made (its dialog then opens as after a reply).
            WriteCheck check = Network::readBack<Records>(
                QStringLiteral("the agreement"),
                [tab = QPointer<AgreementsTab>(self), provider = sent.providerId] { return rereadProviderAgreements(tab, provider); },
                [reference = J(body)["agreementReference"].str().trimmed(), created](const Records &now) {
                    // The first draft with the same reference is taken. Both sides are trimmed, so
                    // "A-7 " as entered matches "A-7" as stored, while an agreement of that
                    // reference with another status does not count.
                    for (const json::object &a : now)
                        if (J(a)["agreementReference"].str().trimmed() == reference && J(a)["status"].str() == QLatin1String("DRAFT")) {
                            *created = J(a)["id"].str();
                            return std::optional<bool>(true);
                        }
                    // The list was read and holds no such draft, which is a definite "no"; a list
                    // that could not be read never reaches this function.
                    return std::optional<bool>(false);
                });
            auto running = guarded(self, self->runHeld(self->m_writing, [self, sent, body, created]() -> QCoro::Task<void> {
                return [](AgreementsTab *self, QString provider, json::object body, std::shared_ptr<std::optional<QString>> created) -> QCoro::Task<void> {
                    auto calling = self->call(QStringLiteral("POST"), ApiPath("/api/network/providers/{}/agreements", provider), json::value(body));
                    const json::object reply = co_await std::move(calling);
                    *created = J(reply)["id"].str();
                }(self, sent.providerId, body, created);
            }, QStringLiteral("Draft agreement created"), std::move(check)));
            const bool ok = co_await std::move(running);
            // Also read after a failure, so the list shows what the service holds now.
            auto reloading = guarded(self, self->_load());
            co_await std::move(reloading);
            // Started without waiting for it, so this action can end while the agreement's dialog
            // is open. A reply without an id opens nothing.
            if (ok && *created && !(*created)->isEmpty())
                spawn(self, self->_detail(**created));
        }(this, *form);
    };
    auto shown = guarded(this, dialog(QStringLiteral("New agreement"), keptBody(box, redraw), QStringLiteral("Create draft"), std::move(create), options));
    // Waits for the dialog to close. The redraw is then emptied, because the function in it
    // belongs to that dialog.
    co_await std::move(shown);
    *redraw = nullptr;
}
