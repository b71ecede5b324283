// The billing desk. Everything shown is worked out from the last lists received each time the page
// is drawn: filtering, counting and paging happen here, only the date range goes to the backend.
#include "screens/billing/billing_screen.h"

#include "core/api/desktop_api.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/billing/account_charge.h"
#include "screens/billing/invoice_figures.h"
#include "screens/billing/invoice_workspace.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Billing;

namespace {

// A line that shows and hides keeps its room in the layout.
void keepPlace(QWidget *line)
{
    QSizePolicy policy = line->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    // sizePolicy() hands back a copy, so the retain flag has no effect until the changed policy is
    // set on the widget again.
    line->setSizePolicy(policy);
    line->setMinimumHeight(line->fontMetrics().height()); // also while it has no text yet
}

// The order here is the order of the status chips. "ALL" is not a status an invoice carries:
// matching() reads it as no status filter, and chipsRow() counts every loaded invoice for it.
const QStringList kStatuses = {QStringLiteral("ALL"), QStringLiteral("DRAFT"), QStringLiteral("ISSUED"),
                               QStringLiteral("PART_PAID"), QStringLiteral("PAID"), QStringLiteral("VOID")};

// DRAFT has no branch of its own. It falls through to the draft tone together with any status not
// listed here, so a new status needs a line here to get its own colour.
const KitColors::Tone &statusTone(const QString &status)
{
    using namespace KitColors;
    if (status == QLatin1String("ISSUED"))
        return Tones::blue;
    if (status == QLatin1String("PART_PAID"))
        return Tones::yellow;
    if (status == QLatin1String("PAID"))
        return Tones::green;
    if (status == QLatin1String("VOID"))
        return Tones::red;
    return Tones::draft;
}

// Differs from statusTone() for a status outside the list: the pill falls back to the draft tone,
// while the avatar turns indigo. The list must therefore name each status that statusTone() is
// meant to colour, DRAFT included.
KitColors::Tone avatarTone(const QString &status)
{
    static const QStringList known = {QStringLiteral("DRAFT"), QStringLiteral("ISSUED"), QStringLiteral("PART_PAID"),
                                      QStringLiteral("PAID"), QStringLiteral("VOID")};
    return known.contains(status) ? statusTone(status) : KitColors::Tones::indigo;
}

// A typed amount; 0 when it does not read ("1,000" included).
Money typedAmount(const QString &text) { return Money::parse(text).value_or(Money()); }

// An empty name gives a space rather than nothing, so two initials joined together still take two
// characters: "ana" and "" give "A ".
QString firstLetter(const QString &name) { return name.isEmpty() ? QStringLiteral(" ") : name.left(1).toUpper(); }

} // namespace

// Builds the parts that live as long as the screen: search field, empty text, card list and pager
// slot. The panels, chips and filters go into m_body and are rebuilt by render(). The order
// matters, because render() ends in showList(), which uses m_empty, m_list and m_pagerSlot without
// checking them, so all three must exist before the first render().
BillingScreen::BillingScreen(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    setObjectName(QStringLiteral("billingScreen"));
    QVBoxLayout *page = scrollingPage(this);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(webTitle(QStringLiteral("Billing")), 1);
    // The field sits outside the content that render() replaces, and typing calls showList()
    // alone, so the field being typed into is not rebuilt at each keystroke. The page goes back to
    // 1 because the old page number belongs to a different set of matches.
    m_searchField = tf({.hint = QStringLiteral("Search invoice, patient, visit…"),
                        .onChanged =
                            [this](const QString &text) {
                                m_search = text;
                                m_page = 1;
                                showList();
                            },
                        .width = 320});
    m_searchField->setObjectName(QStringLiteral("billingSearch"));
    head->addWidget(m_searchField, 0, Qt::AlignVCenter);
    QPushButton *refresh = btn(QString(), [this] { spawn(this, load()); },
                               {.icon = KitIcons::icon(Icon::Sync, KitColors::grey)});
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    head->addWidget(refresh, 0, Qt::AlignVCenter);
    page->addLayout(head);

    m_body = new QVBoxLayout;
    m_body->setSpacing(12);
    page->addLayout(m_body);

    m_empty = center(QString());
    m_empty->setObjectName(QStringLiteral("emptyText"));
    page->addWidget(m_empty);

    CardSpec spec;
    spec.title = [](const json::object &invoice) { return J(invoice)["invoiceNumber"].str(); };
    spec.lineCount = 2;
    // Two lines of text per card. Optional parts are left out rather than shown empty. For
    // example, an invoice with a total of 500, 200 paid and 300 open shows all three amounts on
    // the second line, an unpaid one has no "Paid:" part, and a void one shows no "Bal:" even if
    // its balance is above zero.
    spec.lines = [](const json::object &invoice) {
        const J in(invoice);
        QStringList first;
        if (in["visitCode"].has())
            first << in["visitCode"].str();
        if (in["visitType"].has())
            first << words(in["visitType"].str());
        first << QStringLiteral("·") << patientName(invoice);
        if (in["patient"]["patientCode"].has())
            first << in["patient"]["patientCode"].str();
        QStringList second{shortDate(in["createdAt"].value()), money(in["totalAmount"].value())};
        if (in["totalPaid"].money().isPositive())
            second << QStringLiteral("Paid: ") + money(in["totalPaid"].value());
        if (in["balance"].money().isPositive() && in["status"].str() != QLatin1String("VOID"))
            second << QStringLiteral("Bal: ") + money(in["balance"].value());
        return QStringList{first.join(QLatin1Char(' ')), second.join(QStringLiteral("    "))};
    };
    spec.pills = [](const json::object &invoice) {
        const QString status = J(invoice)["status"].str();
        const KitColors::Tone &tone = statusTone(status);
        return QList<Pill>{Pill{status, tone.bg, tone.fg, false, {}}};
    };
    // Without a patient object there are no initials to take, so the avatar shows "#" instead of
    // blanks.
    spec.avatar = [](const json::object &invoice) {
        const J patient = J(invoice)["patient"];
        const QString letters = patient.isObject()
                                    ? firstLetter(patient["firstName"].str()) + firstLetter(patient["lastName"].str())
                                    : QStringLiteral("#");
        return CardAvatar{letters, avatarTone(J(invoice)["status"].str())};
    };
    spec.buttons = [this](const json::object &invoice) { return cardButtons(invoice); };
    // The button arrives as an index, so the list of buttons is worked out again to find which one
    // it was. This also reads the busy state at the moment of the press: a button drawn as enabled
    // does nothing if a write has started since. The range check covers a list that has become
    // shorter in the meantime.
    spec.onButton = [this](int, const json::object &invoice, int which) {
        const QList<CardButton> buttons = cardButtons(invoice);
        if (which >= 0 && which < buttons.size() && buttons.at(which).enabled)
            pressed(invoice, buttons.at(which).text);
    };
    spec.onTap = [this](int, const json::object &invoice) { open(invoice); };
    m_list = new CardList(spec);
    m_list->setObjectName(QStringLiteral("invoiceList"));
    // The page scrolls, not the list: it is as tall as its cards.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->addWidget(m_list);

    m_pagerSlot = new QVBoxLayout;
    m_pagerSlot->setContentsMargins(0, 0, 0, 0);
    page->addLayout(m_pagerSlot);
    page->addStretch(1);

    // Draws the page once from the still empty lists, so there is something to see while the first
    // load waits for its replies.
    render();
    spawn(this, load());
}

BillingScreen::~BillingScreen() = default;

// Fetches the site, the invoices and the waiting visits, draws them, then finds out which patients
// can pay from a group account and draws again. Several loads may overlap, since the refresh
// button, a date change and a finished write each start one. The ticket taken at the start decides
// which of them may write to the screen's members.
QCoro::Task<void> BillingScreen::load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    try {
        // The site is looked up until one is found and then kept, so later loads skip this
        // request. The first site listed that has an id is not searched for: it is the front entry
        // or none.
        if (!m_siteId) {
            auto asking = guarded(this, api()->listSites());
            const json::object sites = co_await std::move(asking);
            const Records list = rows(sites);
            if (!list.empty() && J(list.front())["id"].has())
                m_siteId = J(list.front())["id"].str();
        }
        // Still no site after asking. The ticket is checked before the message is set, so an older
        // load cannot put it over the result of a newer one.
        if (!m_siteId) {
            if (m_loads.isNewest(ticket)) {
                m_message = QStringLiteral("No site found on this computer.");
                m_loading = false;
                render();
            }
            co_return;
        }
        const QString site = *m_siteId;
        // The date bounds go out as they stand, empty strings included when no bound is picked.
        // Search, status and type are not sent, as matching() applies them to the reply.
        auto listing = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/invoices"),
                                          Query().add(QStringLiteral("site_id"), site)
                                              .add(QStringLiteral("dateFrom"), m_dateFrom)
                                              .add(QStringLiteral("dateTo"), m_dateTo)));
        json::object invoices = co_await std::move(listing);
        Records waiting;
        // This inner try keeps a failed visits request from reaching the outer handler, which
        // would replace the page's message although the invoices did arrive. ScreenClosed has to
        // be caught first and passed on, or the catch-all would swallow it and the code below
        // would go on using the screen.
        try {
            auto visits = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/visits"),
                                             Query().add(QStringLiteral("site_id"), site)
                                                 .add(QStringLiteral("status"), "WAITING_BILLING")));
            waiting = rows(co_await std::move(visits));
        } catch (const ScreenClosed &) {
            throw;
        } catch (...) {
            // The waiting visits are a help, not the desk's purpose: without them the list stands.
        }
        // Checked once after both replies and before the first member is changed. Up to here the
        // results sit in locals, so an outdated load ends without leaving a mix of old and new
        // lists.
        if (!m_loads.isNewest(ticket))
            co_return;
        // From here to render() there is no co_await, and none may be added. prepare() fills
        // arrays that share their index with m_invoices, and a redraw between the two steps would
        // read statuses and texts belonging to other invoices.
        m_invoices = rows(std::move(invoices));
        prepare();
        m_waiting = std::move(waiting);
        m_message.reset();
        // The invoices are shown before the account question is settled. m_loading is left alone
        // here, and m_groupPatients still holds the answer of the previous load, so "Pay" buttons
        // follow that until the second render() below.
        render();

        // Who may pay from a group account, among the patients with something still due. A list
        // row that says so itself (`patientHasGroupAccount`) is taken at its word; a patient
        // whose rows do not say is asked about, up to kProbeLanes at once. The answer is a set,
        // so the order the replies come back in changes nothing.
        auto probe = std::make_shared<AccountProbe>();
        // Keeps each patient to one decision however many open invoices they have. The first row
        // with something due decides: if it carries the flag, that value counts, otherwise the
        // patient is queued for a request. Later rows of the same patient are skipped.
        QSet<QString> asked;
        for (const json::object &invoice : m_invoices) {
            const J in(invoice);
            const QString status = in["status"].str();
            if (status == QLatin1String("PAID") || status == QLatin1String("VOID"))
                continue;
            if (!in["balance"].money().isPositive())
                continue;
            QString id = patientId(invoice);
            if (asked.contains(id))
                continue;
            asked.insert(id);
            if (in["patientHasGroupAccount"].isBool()) {
                if (in["patientHasGroupAccount"].flag())
                    probe->withAccount.insert(std::move(id));
            } else {
                probe->patients.push_back(std::move(id));
            }
        }
        // A QCoro task starts running when it is called, so all lanes are under way once this loop
        // ends, and awaiting them one after another does not make them run in turn. With 3
        // patients to ask about and a limit of at least 3, three lanes start; with none, no lane
        // starts and the code goes straight on.
        std::vector<QCoro::Task<void>> lanes;
        const std::size_t laneCount = std::min<std::size_t>(kProbeLanes, probe->patients.size());
        for (std::size_t i = 0; i < laneCount; ++i)
            lanes.push_back(probeLane(probe, ticket));
        for (QCoro::Task<void> &lane : lanes)
            co_await std::move(lane);
        // The lanes report a closed screen through a flag instead of throwing, so that each of
        // them is awaited to its end first. The exception is raised here, before m_loads or any
        // other member is read.
        if (probe->closed)
            throw ScreenClosed();
        if (probe->superseded || !m_loads.isNewest(ticket))
            co_return; // a newer load asks again
        // The set is replaced whole, not added to, so a patient who no longer has an account loses
        // the "Pay" button after this load.
        m_groupPatients = std::move(probe->withAccount);
        m_loading = false;
        render();
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        // A failure of an outdated load is dropped: its message would otherwise cover the result
        // of a newer load. When it does count, the invoices already in m_invoices stay on the page
        // below the message.
        if (!m_loads.isNewest(ticket))
            co_return;
        m_message = failureText(std::current_exception());
        m_loading = false;
        render();
    }
}

// One of several lanes working through the same queue. The shared pointer is taken by value, so
// the queue and its flags live as long as the last lane that uses them. No exception leaves a
// lane: load() learns how it went from the closed and superseded flags.
QCoro::Task<void> BillingScreen::probeLane(std::shared_ptr<AccountProbe> probe, LoadTicket::Ticket ticket)
{
    // Takes the next patient not yet asked about until none is left. A closed screen or a newer
    // load ends every lane; `this` is not touched after either.
    while (!probe->closed && !probe->superseded && probe->next < probe->patients.size()) {
        // Taking the id and moving the counter on happen without a co_await since the loop's
        // check, so two lanes cannot take the same patient or run past the end. The id is copied
        // because it is used again after the reply.
        const QString id = probe->patients[probe->next++];
        try {
            auto asking = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/group-accounts/by-patient/{}", id)));
            const json::object accounts = co_await std::move(asking);
            if (!m_loads.isNewest(ticket)) {
                probe->superseded = true;
                co_return;
            }
            // One account without an ancPackageName is enough to offer "Pay", so the search stops
            // there. payFromAccount() picks its accounts by the same test, and the two must stay
            // alike, or the button would appear for patients whose dialog then has nothing to
            // offer.
            for (const json::object &account : J(accounts)["data"].objects())
                if (!J(account)["ancPackageName"].has()) {
                    probe->withAccount.insert(id);
                    break;
                }
        } catch (const ScreenClosed &) {
            probe->closed = true;
            co_return;
        } catch (...) {
            // This patient simply gets no "Pay" button.
        }
    }
}

// Works out once per load what filtering needs on each keystroke: status, type and a lower-case
// search text for each invoice, plus the counts for the chips and the ids of visits that have an
// invoice. Entry i of each array belongs to m_invoices[i], so this must run whenever m_invoices is
// replaced.
void BillingScreen::prepare()
{
    const std::size_t n = m_invoices.size();
    m_statuses.assign(n, QString());
    m_types.assign(n, QString());
    m_searchTexts.assign(n, QString());
    m_statusCounts.clear();
    m_invoicedVisits.clear();
    QSet<QString> types;
    for (std::size_t i = 0; i < n; ++i) {
        const json::object &invoice = m_invoices[i];
        const J in(invoice);
        m_statuses[i] = in["status"].str();
        m_types[i] = visitTypeOf(invoice);
        types.insert(m_types[i]);
        ++m_statusCounts[m_statuses[i]];
        m_invoicedVisits.insert(in["visitId"].str());
        // One text per invoice, its parts on lines of their own: a typed query (one line) matches within a part.
        m_searchTexts[i] = patientName(invoice).toLower() + QLatin1Char('\n') + in["invoiceNumber"].str().toLower()
                           + QLatin1Char('\n') + visitCodeOf(invoice).toLower() + QLatin1Char('\n')
                           + in["totalAmount"].money().rounded().wholeText();
    }
    // A QSet has no useful order, so the types are sorted to keep the dropdown the same between
    // loads. "ALL" is put in front after sorting, which keeps it first whatever the types are
    // called.
    m_typeOptions = QStringList(types.begin(), types.end());
    std::sort(m_typeOptions.begin(), m_typeOptions.end());
    m_typeOptions.prepend(QStringLiteral("ALL"));
}

// Returns positions in m_invoices, in the order received, rather than copies of the records. An
// invoice must pass all three tests: status, type and search. A query of blanks is empty once
// trimmed and filters nothing. The query is lowered because prepare() stored its texts in lower
// case.
std::vector<int> BillingScreen::matching() const
{
    const QString query = m_search.trimmed().toLower();
    const bool anyStatus = m_status == QLatin1String("ALL");
    const bool anyType = m_type == QLatin1String("ALL");
    std::vector<int> shown;
    for (std::size_t i = 0; i < m_searchTexts.size(); ++i) {
        if (!anyStatus && m_statuses[i] != m_status)
            continue;
        if (!anyType && m_types[i] != m_type)
            continue;
        if (!query.isEmpty() && !m_searchTexts[i].contains(query))
            continue;
        shown.push_back(int(i));
    }
    return shown;
}

// Copies of the matching invoices on all pages, not just the one shown.
Records BillingScreen::filtered() const
{
    Records shown;
    for (int i : matching())
        shown.push_back(m_invoices[std::size_t(i)]);
    return shown;
}

// The status is tested again here, so a visit in the reply with another status is not offered.
// m_invoicedVisits is filled by prepare(), and ids are compared through str() on both sides.
Records BillingScreen::waitingWithoutInvoice() const
{
    Records visits;
    for (const json::object &visit : m_waiting)
        if (J(visit)["status"].str() == QLatin1String("WAITING_BILLING") && !m_invoicedVisits.contains(J(visit)["id"].str()))
            visits.push_back(visit);
    return visits;
}

// Before the first prepare() the list is empty. A lone "ALL" then gives the dropdown an entry to
// show.
QStringList BillingScreen::typeOptions() const
{
    return m_typeOptions.isEmpty() ? QStringList{QStringLiteral("ALL")} : m_typeOptions;
}

int BillingScreen::pageCount() const
{
    const int count = int(matching().size());
    // Rounds up without floating point. With a page size of 20, 41 matches give (41 + 19) / 20 = 3
    // pages and 40 give 59 / 20 = 2. No matches still count as one page, which keeps the clamp in
    // shownPage() valid, as its upper bound may not be below 1.
    return std::max(1, (count + kPageSize - 1) / kPageSize);
}

// m_page is the page asked for and may lie past the end once the list has become shorter. It is
// brought into range when read and is not changed itself: asked for page 5 of 2, this gives 2.
int BillingScreen::shownPage() const { return std::clamp(m_page, 1, pageCount()); }

// Throws away the changing part of the page and builds it anew from the members, then lets
// showList() fill in the cards. Needed after a change to the lists, the status, the type, the
// dates, the message or the busy state. A change of search text or page needs showList() alone.
void BillingScreen::render()
{
    // render() is often called from a click on a chip or dropdown inside this very widget.
    // deleteLater() lets that handler finish before its sender goes. Hiding comes first, because
    // the old content would otherwise stay visible beside the new until the event loop deletes it.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("billingContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    if (m_message)
        column->addWidget(messageBar(m_message));

    const Records waiting = waitingWithoutInvoice();
    if (!waiting.empty())
        column->addWidget(waitingPanel(waiting));

    column->addWidget(chipsRow());
    column->addWidget(filterRow());

    if (m_loading) {
        QProgressBar *bar = thinProgress(0);
        bar->setObjectName(QStringLiteral("loading"));
        column->addWidget(bar);
    }

    m_body->addWidget(m_content);
    m_content->show(); // at once, not on the next turn of the event loop
    // Has to come last: filterRow() has just made a new "Clear filters" button and result count,
    // and showList() gives them their visibility and text.
    showList();
}

// Brings everything that depends on the filters up to date: result count, empty text, cards and
// pager. It works from a single call to matching(), so the count, the cards and the page numbers
// agree with each other.
void BillingScreen::showList()
{
    const std::vector<int> shown = matching();
    const int count = int(shown.size());

    // The status is left out on purpose of this test's parts: a chosen chip alone does not bring
    // up "Clear filters", and clearFilters() leaves the chip as it is.
    const bool filtering = !m_search.trimmed().isEmpty() || !m_dateFrom.isEmpty() || !m_dateTo.isEmpty()
                           || m_type != QLatin1String("ALL");
    if (m_clear && m_resultCount) {
        m_clear->setVisible(filtering);
        m_resultCount->setVisible(filtering);
        m_resultCount->setText(QStringLiteral("— %1 result%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")));
    }

    // While loading, an empty list may just mean that no reply has come yet, so the text is held
    // back.
    m_empty->setVisible(shown.empty() && !m_loading);
    m_empty->setText(m_search.trimmed().isEmpty() ? QStringLiteral("No invoices found.")
                                                   : QStringLiteral("No invoices match \"%1\"").arg(m_search));

    // With a page size of 20 and 45 matches, page 3 covers positions 40 up to but not including
    // 45, which is 5 cards. With no matches the page is 1 and both ends are 0, so no card is
    // copied and the list is hidden. The positions refer to the matches, and shown[] turns each
    // into an index of m_invoices.
    const int page = std::clamp(m_page, 1, std::max(1, (count + kPageSize - 1) / kPageSize));
    const int from = (page - 1) * kPageSize;
    const int to = std::min(count, page * kPageSize);
    Records cards;
    cards.reserve(std::size_t(std::max(0, to - from)));
    for (int i = from; i < to; ++i)
        cards.push_back(m_invoices[std::size_t(shown[std::size_t(i)])]);
    m_list->setRecords(std::move(cards));
    m_list->setFixedHeight(m_list->cardsHeight());
    m_list->setVisible(to > from);
    m_list->viewport()->update(); // the buttons follow the desk's busy state

    // The pager is rebuilt each time, as its text and the targets of its buttons are fixed when it
    // is made. showList() may have been called by one of those buttons, hence deleteLater(). The
    // pointer is cleared because no new pager follows when everything fits on one page.
    if (m_pager) {
        m_pager->hide();
        m_pager->deleteLater();
        m_pager = nullptr;
    }
    if (count > kPageSize) {
        m_pager = pager(count);
        m_pagerSlot->addWidget(m_pager);
        m_pager->show(); // at once, as the page it counts
    }
}

QWidget *BillingScreen::waitingPanel(const Records &visits)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setSpacing(8);
    const int n = int(visits.size());
    auto *headText = toneBand(QStringLiteral("%1 visit%2 waiting for billing with no invoice")
                                  .arg(n)
                                  .arg(n == 1 ? QString() : QStringLiteral("s")),
                              KitColors::Tones::amber);
    headText->setObjectName(QStringLiteral("waitingHead"));
    column->addWidget(headText);
    for (const json::object &visit : visits) {
        const J v(visit);
        auto *rowBox = new QWidget;
        rowBox->setObjectName(QStringLiteral("waitingVisit"));
        auto *row = new QHBoxLayout(rowBox);
        row->setContentsMargins(12, 8, 12, 8);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        QString who = QStringLiteral("Unknown Patient");
        if (v["patient"].isObject()) {
            who = v["patient"]["firstName"].str() + QLatin1Char(' ') + v["patient"]["lastName"].str();
            if (v["patient"]["patientCode"].has())
                who += QStringLiteral(" · ") + v["patient"]["patientCode"].str();
        }
        lines->addWidget(kitText(who, TextRole::ListTitle));
        // A visit without a code is shown by its id, so the row can still be told apart from
        // others.
        QString second = v["visitCode"].has() ? v["visitCode"].str() : v["id"].str();
        if (v["visitType"].has())
            second += QStringLiteral(" · ") + words(v["visitType"].str());
        lines->addWidget(kitText(second, TextRole::Hint));
        QStringList place;
        if (v["ipdWard"].has())
            place << v["ipdWard"].str();
        if (v["ipdBed"].has())
            place << QStringLiteral("Bed ") + v["ipdBed"].str();
        if (!place.isEmpty())
            lines->addWidget(kitText(place.join(QStringLiteral(" · ")), TextRole::Note));
        row->addLayout(lines, 1);
        // While a write is running the button gets an empty action. It is made anew by the
        // render() that follows each take and release of m_writing. The visit is captured by copy,
        // since the list it comes from is a local of render() and is gone by the time of the
        // click.
        QPushButton *create = btn(QStringLiteral("Create Invoice"),
                                  m_writing.isBusy() ? std::function<void()>() : [this, visit] { spawn(this, createFor(visit)); },
                                  {.primary = true});
        create->setObjectName(QStringLiteral("createInvoice"));
        row->addWidget(create, 0, Qt::AlignVCenter);
        column->addWidget(webCard(rowBox));
    }
    QFrame *panel = webCard(inner, 12);
    panel->setObjectName(QStringLiteral("waitingPanel"));
    return panel;
}

QWidget *BillingScreen::chipsRow()
{
    QList<QWidget *> chips;
    for (const QString &status : kStatuses) {
        // The numbers cover the whole loaded list, whatever search text or type is set, so a chip
        // may say 12 while fewer cards are shown. A status that no invoice has reads as 0.
        const int n = status == QLatin1String("ALL") ? int(m_invoices.size()) : m_statusCounts.value(status);
        auto *chip = new Chip(QStringLiteral("%1 (%2)").arg(words(status)).arg(n), status == m_status);
        chip->setObjectName(QStringLiteral("chip:") + status);
        // The lambda keeps its own copy of the status, as the chip is replaced by the render() it
        // triggers. No load is needed: the status filter works on invoices already here.
        connect(chip, &QPushButton::clicked, this, [this, status] {
            m_status = status;
            m_page = 1;
            render();
        });
        chips << chip;
    }
    QWidget *row = flowRow(chips);
    row->setObjectName(QStringLiteral("statusChips"));
    return row;
}

QWidget *BillingScreen::filterRow()
{
    QList<QWidget *> parts;
    parts << lbl(QStringLiteral("From"));
    QPushButton *from = btn(m_dateFrom.isEmpty() ? QStringLiteral("Pick") : m_dateFrom,
                            [this] { spawn(this, pickBound(false)); });
    from->setObjectName(QStringLiteral("dateFrom"));
    parts << from << lbl(QStringLiteral("To"));
    QPushButton *to = btn(m_dateTo.isEmpty() ? QStringLiteral("Pick") : m_dateTo, [this] { spawn(this, pickBound(true)); });
    to->setObjectName(QStringLiteral("dateTo"));
    parts << to << lbl(QStringLiteral("Type"));
    Options types;
    for (const QString &type : typeOptions())
        types.append({type, type == QLatin1String("ALL") ? QStringLiteral("All Types") : words(type)});
    // Without a value the current type stays. The entries carry the raw type as their value and
    // its readable form as the label, so m_type can be compared directly with the types stored by
    // prepare().
    QComboBox *type = dd(m_type, types, [this](std::optional<QString> value) {
        if (!value)
            return;
        m_type = *value;
        m_page = 1;
        render();
    });
    type->setObjectName(QStringLiteral("typeFilter"));
    type->setMinimumWidth(140);
    parts << type;
    // Shown while a filter is set; the list's refresh keeps them and the count up to date.
    m_clear = btn(QStringLiteral("Clear filters"), [this] { clearFilters(); });
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    parts << m_clear;
    m_resultCount = kitText(QString(), TextRole::Hint);
    m_resultCount->setObjectName(QStringLiteral("resultCount"));
    parts << m_resultCount;
    return flowRow(parts);
}

// Decides which actions a card offers. A DRAFT or ISSUED invoice can be voided; any invoice not
// PAID or VOID, with a positive balance and a patient in m_groupPatients, can be paid. An ISSUED
// one may have both buttons, a PART_PAID one "Pay" at most. While a write runs the buttons stay in
// place but are disabled, so the card does not change shape.
QList<CardButton> BillingScreen::cardButtons(const json::object &invoice) const
{
    const J in(invoice);
    const QString status = in["status"].str();
    const bool free = !m_writing.isBusy();
    QList<CardButton> buttons;
    if (status == QLatin1String("DRAFT") || status == QLatin1String("ISSUED"))
        buttons << CardButton{QStringLiteral("Void"), free, true};
    if (status != QLatin1String("PAID") && status != QLatin1String("VOID") && in["balance"].money().isPositive()
        && m_groupPatients.contains(patientId(invoice)))
        buttons << CardButton{QStringLiteral("Pay"), free, false};
    return buttons;
}

// The button is recognised by its text, so the words here must match those in cardButtons()
// exactly. A renamed button would otherwise do nothing when pressed.
void BillingScreen::pressed(const json::object &invoice, const QString &button)
{
    if (button == QLatin1String("Void"))
        spawn(this, voidInvoice(invoice));
    else if (button == QLatin1String("Pay"))
        spawn(this, payFromAccount(invoice));
}

// Built for the number of matches passed in, using the same clamp as showList(), so text and cards
// name the same page. With a page size of 20 and 45 matches, page 3 reads "Showing 41–45 of 45".
// The caller asks for a pager when there is more than one page, so the first number is never past
// the last.
QWidget *BillingScreen::pager(int filteredCount)
{
    const int pages = std::max(1, (filteredCount + kPageSize - 1) / kPageSize);
    const int page = std::clamp(m_page, 1, pages);
    const int first = (page - 1) * kPageSize + 1;
    const int last = std::min(page * kPageSize, filteredCount);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("pager"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *where = kitText(QStringLiteral("Showing %1–%2 of %3").arg(first).arg(last).arg(filteredCount), TextRole::Hint);
    where->setObjectName(QStringLiteral("pagerText"));
    row->addWidget(where, 1);
    // Makes the action for one target page. The target is worked out now and copied into the
    // lambda, which stays right because the pager is replaced after each move.
    auto go = [this](int to) {
        return [this, to] {
            m_page = to;
            showList();
        };
    };
    // At either end of the pages the two buttons pointing outwards get no action, so a move cannot
    // leave the range 1 to pages.
    QPushButton *firstButton = btn(QStringLiteral("«"), page > 1 ? std::function<void()>(go(1)) : nullptr);
    QPushButton *prev = btn(QStringLiteral("‹ Prev"), page > 1 ? std::function<void()>(go(page - 1)) : nullptr);
    QLabel *at = kitText(QStringLiteral("Page %1 of %2").arg(page).arg(pages), TextRole::Value);
    QPushButton *next = btn(QStringLiteral("Next ›"), page < pages ? std::function<void()>(go(page + 1)) : nullptr);
    QPushButton *lastButton = btn(QStringLiteral("»"), page < pages ? std::function<void()>(go(pages)) : nullptr);
    firstButton->setObjectName(QStringLiteral("firstPage"));
    prev->setObjectName(QStringLiteral("prevPage"));
    next->setObjectName(QStringLiteral("nextPage"));
    lastButton->setObjectName(QStringLiteral("lastPage"));
    for (QWidget *w : {static_cast<QWidget *>(firstButton), static_cast<QWidget *>(prev), static_cast<QWidget *>(at),
                       static_cast<QWidget *>(next), static_cast<QWidget *>(lastButton)})
        row->addWidget(w);
    return box;
}

// Handles both date buttons: upper picks the "To" bound, otherwise "From". No day chosen leaves
// the filter and the list untouched. A chosen day is drawn on its button at once, and then the
// list is loaded again, because the date range is applied by the backend and not by matching().
QCoro::Task<void> BillingScreen::pickBound(bool upper)
{
    auto asking = guarded(this, pickDate(upper ? m_dateTo : m_dateFrom));
    const std::optional<QString> day = co_await std::move(asking);
    if (!day)
        co_return;
    (upper ? m_dateTo : m_dateFrom) = *day;
    m_page = 1;
    render();
    co_await load();
}

// Resets search, type and both dates and goes back to page 1. render() shows the cleared filters
// straight away on the invoices at hand; the load is needed because those were fetched for the old
// date range.
void BillingScreen::clearFilters()
{
    m_searchField->setText(QString());
    m_search.clear();
    m_type = QStringLiteral("ALL");
    m_page = 1;
    m_dateFrom.clear();
    m_dateTo.clear();
    render();
    spawn(this, load());
}

// Takes the visit by value: the coroutine outlives the click that started it, and a reference
// could end up pointing at a visit that a reload has replaced.
QCoro::Task<void> BillingScreen::createFor(json::object visit)
{
    std::optional<BusyGuard::Hold> hold = m_writing.tryHold();
    if (!hold)
        co_return; // one write at a time
    // Drawn again while the hold is taken, so the write buttons on the page show that the desk is
    // busy.
    render();
    // The id is passed on as the JSON value that came in, not as text, so a number stays a number
    // in the request. A visit without an id sends null.
    json::value visitId = J(visit)["id"].value() ? *J(visit)["id"].value() : json::value();
    auto creating = guarded(this, run([this, visitId]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/invoices"), json::object{{"visitId", visitId}}));
    }, QStringLiteral("Invoice created")));
    const bool created = co_await std::move(creating);
    // The hold goes before render(), not at the end of the function: drawn the other way round,
    // the buttons would still be built as busy. The list is loaded again only after a successful
    // write.
    hold.reset();
    render();
    if (created)
        co_await load();
}

// Asks for a reason, then voids the invoice. The hold is taken before the dialog opens and kept
// through the request, so no other write of this desk can start while the question stands. Each
// way out, whether cancelled, without a reason or done, must release it and then render() to bring
// the buttons back.
QCoro::Task<void> BillingScreen::voidInvoice(json::object invoice)
{
    std::optional<BusyGuard::Hold> hold = m_writing.tryHold();
    if (!hold)
        co_return;
    render();
    auto *field = tf({.lines = 2});
    field->setObjectName(QStringLiteral("voidReason"));
    auto text = std::make_shared<QString>();
    // The typed reason is kept as it changes: the dialog and its field are gone when the action runs.
    connect(field, &TextField::textChanged, this, [text](const QString &typed) { *text = typed; });
    const QString number = J(invoice)["invoiceNumber"].str();
    auto asking = guarded(this, ask(
        QStringLiteral("Void this invoice"),
        [this, field, number](std::function<void()>) -> QWidget * {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(kitText(QStringLiteral("Invoice ") + number, TextRole::Body));
            column->addWidget(lbl(QStringLiteral("Reason (required)")));
            column->addWidget(field);
            return body;
        },
        QStringLiteral("Void invoice"), {.destructive = true}));
    const bool pressed = co_await std::move(asking);
    if (!pressed) {
        hold.reset();
        render();
        co_return;
    }
    // A reason made of blanks counts as none. The check comes after the dialog has closed, so the
    // user is told by a toast and has to press "Void" again.
    const QString why = text->trimmed();
    if (why.isEmpty()) {
        toast(QStringLiteral("Give a reason to void an invoice."));
        hold.reset();
        render();
        co_return;
    }
    const QString id = J(invoice)["id"].str();
    auto voiding = guarded(this, run([this, id, why]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/invoices/{}/void", id), jobject({{"reason", why}})));
    }, QStringLiteral("Invoice voided")));
    const bool voided = co_await std::move(voiding);
    hold.reset();
    render();
    if (voided)
        co_await load();
}

// Opens the invoice in its own dialog, which deletes itself on closing. The list is loaded again
// whatever the dialog's result, since the invoice may have been changed there before it was
// closed.
void BillingScreen::open(const json::object &invoice)
{
    auto *workspace = new InvoiceWorkspaceDialog(api(), J(invoice)["id"].str(), m_role, {}, this);
    workspace->setAttribute(Qt::WA_DeleteOnClose);
    connect(workspace, &QDialog::finished, this, [this] { spawn(this, load()); });
    workspace->open();
}

// Splits an invoice's balance over the patient's group accounts. It fetches the accounts, builds
// the dialog with one amount field for each, keeps the typed texts in a shared Split, and after
// "Charge Accounts" turns them into allocations for chargeSplit(). m_writing is held from the
// start to the end, so other writes wait until the dialog is done.
QCoro::Task<void> BillingScreen::payFromAccount(json::object invoice)
{
    std::optional<BusyGuard::Hold> hold = m_writing.tryHold();
    if (!hold)
        co_return;
    render();
    const QString patient = patientId(invoice);
    Records accounts;
    try {
        auto asking = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/group-accounts/by-patient/{}", patient)));
        const json::object reply = co_await std::move(asking);
        for (const json::object &account : J(reply)["data"].objects())
            if (!J(account)["ancPackageName"].has())
                accounts.push_back(account);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        // No accounts to offer: the dialog says so.
    }
    // A negative balance is treated as nothing due. The tolerance is one hundredth: with 100.00
    // due, a total of 100.01 still passes and 100.02 is over.
    const Money dueRead = J(invoice)["balance"].money();
    const Money due = dueRead.isNegative() ? Money() : dueRead;
    const Money tolerance = Money::fromHundredths(1);

    struct Panel
    {
        QString id;
        Money available;
        TextField *field = nullptr;
        QPushButton *fill = nullptr;
        QLabel *problem = nullptr;
    };
    // The state shared by the dialog's handlers and this coroutine. panels and typed run in step,
    // entry i of both belonging to account i. The widget pointers are not owned here and are good
    // while the dialog's body exists; ids, amounts and typed texts remain usable after it.
    struct Split
    {
        std::vector<Panel> panels;
        QLabel *total = nullptr;
        QLabel *remaining = nullptr;
        QLabel *over = nullptr;
        std::function<void()> refresh;
        std::function<void()> redrawDialog; // asks the dialog again whether its action may run
        std::vector<QString> typed; // the fields' texts, kept as they change
    };
    auto split = std::make_shared<Split>();
    auto *body = new QWidget;
    QPointer<QWidget> keep = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QString head = QStringLiteral("Invoice ") + J(invoice)["invoiceNumber"].str();
    if (J(invoice)["patient"].isObject())
        head += QStringLiteral(" · ") + patientName(invoice);
    column->addWidget(kitText(head, TextRole::Hint));
    if (accounts.empty()) {
        QLabel *none = center(QStringLiteral("No linked group accounts found for this patient."));
        none->setObjectName(QStringLiteral("noAccounts"));
        column->addWidget(none);
    } else {
        auto *dueRow = new QHBoxLayout;
        dueRow->addWidget(kitText(QStringLiteral("Balance due:"), TextRole::Value), 1);
        QLabel *dueText = kitText(money(due), TextRole::ListTitle);
        dueText->setObjectName(QStringLiteral("due"));
        dueRow->addWidget(dueText);
        auto *dueBox = new QWidget;
        dueRow->setContentsMargins(0, 0, 0, 0);
        dueBox->setLayout(dueRow);
        column->addWidget(dueBox);
        // The handlers hold the Split weakly. refresh is stored inside the Split itself, so a
        // strong pointer in it would keep the object alive for good.
        std::weak_ptr<Split> weak = split;
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            const J a(accounts[i]);
            Panel panel;
            panel.id = a["id"].str();
            // What an account can pay is its balance plus its credit limit: 200 and 500 give 700,
            // and a balance of -100 with the same limit gives 400.
            panel.available = a["balance"].money() + a["creditLimit"].money();
            auto *inner = new QWidget;
            auto *lines = new QVBoxLayout(inner);
            lines->setSpacing(4);
            lines->addWidget(kitText(a["name"].str(), TextRole::ListTitle));
            lines->addWidget(kitText(a["type"].str() + QStringLiteral(" · Available: ") + money(panel.available), TextRole::Hint));
            auto *entry = new QHBoxLayout;
            panel.field = tf({.hint = QStringLiteral("0"), .number = true});
            panel.field->setObjectName(QStringLiteral("allocation:") + panel.id);
            entry->addWidget(panel.field, 1);
            panel.fill = btn(QStringLiteral("Fill remaining"), [weak, i, due] {
                auto s = weak.lock();
                if (!s)
                    return;
                // Adds up what the other accounts cover and leaves out this field's own text,
                // which is about to be replaced. With 100 due and 30 typed elsewhere, 70 is left
                // for this one.
                Money others;
                for (std::size_t k = 0; k < s->panels.size(); ++k)
                    if (k != i)
                        others += typedAmount(s->typed[k]);
                s->panels[i].field->setText((due - others).rounded().wholeText());
            });
            panel.fill->setObjectName(QStringLiteral("fill:") + panel.id);
            entry->addWidget(panel.fill);
            entry->setContentsMargins(0, 0, 0, 0);
            auto *entryBox = new QWidget;
            entryBox->setLayout(entry);
            lines->addWidget(entryBox);
            panel.problem = kitText(QString(), TextRole::Error);
            panel.problem->setObjectName(QStringLiteral("problem:") + panel.id);
            keepPlace(panel.problem);
            lines->addWidget(panel.problem);
            column->addWidget(webCard(inner, 10));
            QObject::connect(panel.field, &TextField::textChanged, body, [weak, i](const QString &text) {
                if (auto s = weak.lock()) {
                    s->typed[i] = text;
                    s->refresh();
                    if (s->redrawDialog)
                        s->redrawDialog();
                }
            });
            // Both lists grow together at the end of each turn, so index i captured by the
            // handlers above points at this account in each of them.
            split->panels.push_back(panel);
            split->typed.emplace_back();
        }
        split->total = kitText(QString(), TextRole::Value);
        split->total->setProperty("kit", "runningTotal");
        split->total->setObjectName(QStringLiteral("allocated"));
        column->addWidget(split->total);
        split->remaining = kitText(QString(), TextRole::Hint);
        split->remaining->setObjectName(QStringLiteral("remaining"));
        column->addWidget(split->remaining);
        split->over = kitText(QString(), TextRole::Error);
        split->over->setObjectName(QStringLiteral("over"));
        // The lines that come and go keep their room, so the buttons stay under the pointer
        // (after "Fill remaining" the remainder goes).
        keepPlace(split->remaining);
        keepPlace(split->over);
        column->addWidget(split->over);
        // Runs after each change of a field. The total is summed first, since each account's
        // remainder depends on all the others.
        split->refresh = [weak, due, tolerance] {
            auto s = weak.lock();
            if (!s)
                return;
            Money total;
            for (const QString &t : s->typed)
                total += typedAmount(t);
            for (std::size_t i = 0; i < s->panels.size(); ++i) {
                const Money entered = typedAmount(s->typed[i]);
                Panel &p = s->panels[i];
                // What would be left for this account if its own entry were taken out. With 100
                // due and 30 and 50 typed, the total is 80 and the first account could take 100 -
                // (80 - 30) = 50. At zero or below, "Fill remaining" is switched off.
                const Money remainder = due - (total - entered);
                p.fill->setEnabled(remainder.isPositive());
                if (entered.isNegative())
                    p.problem->setText(QStringLiteral("Amount cannot be negative"));
                else if (entered > p.available + tolerance)
                    p.problem->setText(QStringLiteral("Exceeds available balance by ") + money(entered - p.available));
                else
                    p.problem->clear();
                p.problem->setVisible(!p.problem->text().isEmpty());
            }
            const bool over = total > due + tolerance;
            s->total->setText(QStringLiteral("Total allocated: ") + money(total));
            // The look depends on the "over" property. Qt does not apply a style sheet again when
            // a dynamic property changes, so the label has to be repolished.
            s->total->setProperty("over", over);
            KitStyle::repolish(s->total);
            const Money left = due - total;
            // "Remaining" and the excess line do not appear together. When the total equals the
            // amount due, or is above it by no more than the tolerance, neither shows.
            s->remaining->setVisible(!over && left.isPositive());
            s->remaining->setText(QStringLiteral("Remaining: ") + money(left));
            s->over->setVisible(over);
            s->over->setText(QStringLiteral("Total exceeds balance due by ") + money(total - due));
        };
        // Run once by hand, as no field has changed yet: it sets the first total, the full
        // remainder and the state of the fill buttons.
        split->refresh();
    }

    // "Charge Accounts" only with an amount to charge: Enter at 0 does nothing.
    DialogOptions options;
    options.width = 480;
    options.enabled = [weak = std::weak_ptr<Split>(split)] {
        auto s = weak.lock();
        if (!s)
            return false;
        Money charged; // what would be sent: the amounts above 0
        for (const QString &t : s->typed)
            if (const Money amount = typedAmount(t); amount.isPositive())
                charged += amount;
        return charged.isPositive();
    };
    // Hands the finished body to the dialog and stores its redraw function, through which the
    // field handlers have the "Charge Accounts" condition tested again after each change. The body
    // is kept in a QPointer, which turns null if the widget is deleted.
    auto asking = guarded(this, ask(QStringLiteral("Pay from Group Account"), [keep, split](std::function<void()> redraw) -> QWidget * {
        split->redrawDialog = redraw;
        return keep;
    }, QStringLiteral("Charge Accounts"), options));
    const bool pressed = co_await std::move(asking);
    bool charged = false;
    if (pressed) {
        std::vector<Allocation> allocations;
        Money sum;
        // Reads the stored texts and account ids, not the fields, which belong to the dialog that
        // has been answered. Empty, unreadable, zero and negative entries are skipped and make no
        // allocation.
        for (std::size_t i = 0; i < split->panels.size(); ++i) {
            const Money amount = typedAmount(split->typed[i]);
            if (!amount.isPositive())
                continue;
            sum += amount;
            allocations.push_back({split->panels[i].id, amount, {}});
        }
        if (allocations.empty()) {
            // Nothing to charge.
        } else if (sum > due + tolerance) {
            toast(QStringLiteral("Total exceeds balance due"));
        } else {
            const json::value invoiceId = J(invoice)["id"].value() ? *J(invoice)["id"].value() : json::value();
            auto charging = guarded(this, run([this, invoiceId, patient, allocations]() {
                return chargeSplit(*this, invoiceId, patient, allocations);
            }, QStringLiteral("Payment posted")));
            charged = co_await std::move(charging);
        }
    }
    if (charged) {
        // Held until the reloaded list shows the new balance.
        auto reloading = guarded(this, load());
        co_await std::move(reloading);
    }
    hold.reset();
    render();
}
