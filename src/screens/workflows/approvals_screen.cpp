// The approvals inbox: header with the status tabs, the filter bar, and the request cards.
#include "screens/workflows/approvals_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/staff_text.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/workflows/workflows_rules.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

using namespace workflowrules;

namespace {

// The tabs appear in this order. Each value is compared with m_status and sent as the load's
// status parameter, so it must stay in the backend's spelling; the tab's label is derived from it
// in render().
const QStringList kStatuses{QStringLiteral("PENDING"), QStringLiteral("APPROVED"), QStringLiteral("REJECTED")};

// The day is cut out of the timestamp's text without parsing it or converting its time zone:
// "2024-03-05T09:30:00" gives "2024-03-05". Text without a T is returned whole, and an approval
// with neither spelling of the field gives an empty day.
QString dateText(const json::object &approval)
{
    const J a(approval);
    const QString at = jf(approval, "created_at") ? a["created_at"].str() : a["createdAt"].str();
    const qsizetype t = at.indexOf(QLatin1Char('T'));
    return t < 0 ? at : at.left(t);
}

} // namespace

namespace {

// What the search looks in: the joined lower-cased type, id, requester name, notes and title.
QString searchTextOf(const json::object &approval)
{
    const J r(approval);
    return QStringList{r["entity_type"].str(), r["entity_id"].str(), r["requested_by_name"].str(), r["notes"].str(), r["title"].str()}
        .join(QLatin1Char(' '))
        .toLower();
}

} // namespace

// Works out the days and search texts afresh and hands them to keptRows(), so it follows the same
// rule as the screen, which instead passes the texts load() has cached. The result holds positions
// in approvals, in their original order.
std::vector<int> ApprovalsScreen::filteredRows(const Records &approvals, const QString &from, const QString &to, const QString &search)
{
    std::vector<QString> days, texts;
    for (const json::object &a : approvals) {
        days.push_back(dateText(a));
        texts.push_back(searchTextOf(a));
    }
    return keptRows(days, texts, from, to, search);
}

// Days are compared as text, which follows the calendar only because both sides are written
// yyyy-MM-dd. Both ends are included: from 2024-03-05 to 2024-03-07 keeps 2024-03-07 itself. An
// empty bound or search lets everything through. An empty day sorts before any date, so it fails a
// set "from" but passes a "to". Both vectors must have the same length, since texts is read at the
// index of days.
std::vector<int> ApprovalsScreen::keptRows(const std::vector<QString> &days, const std::vector<QString> &texts, const QString &from,
                                           const QString &to, const QString &search)
{
    std::vector<int> out;
    // The texts arrive already in lower case, so lowering the search once makes the match ignore
    // case.
    const QString wanted = search.toLower();
    for (std::size_t i = 0; i < days.size(); ++i) {
        const QString &day = days[i];
        if (!from.isEmpty() && day < from)
            continue;
        if (!to.isEmpty() && day > to)
            continue;
        if (!wanted.isEmpty() && !texts[i].contains(wanted))
            continue;
        out.push_back(int(i));
    }
    return out;
}

Records ApprovalsScreen::filtered(const Records &approvals, const QString &from, const QString &to, const QString &search)
{
    Records out;
    for (int i : filteredRows(approvals, from, to, search))
        out.push_back(approvals[std::size_t(i)]);
    return out;
}

// The total is named only when filters hide something: 3 of 12 loaded gives "3 of 12 approvals",
// while 12 of 12 gives "12 approvals".
QString ApprovalsScreen::countText(qsizetype shown, qsizetype loaded)
{
    QString text = QString::number(shown);
    if (shown != loaded)
        text += QStringLiteral(" of %1").arg(loaded);
    return text + (shown == 1 ? QStringLiteral(" approval") : QStringLiteral(" approvals"));
}

// Builds the parts that last as long as the screen; the tabs and the filter row are filled by
// render(). The order matters: the notes box needs the list's viewport as its parent, and render()
// uses all of these widgets, so it runs only once they exist, before init() starts the first load.
ApprovalsScreen::ApprovalsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(Icon::Approve, KitColors::ink).pixmap(22, 22));
    head->addWidget(icon);
    head->addWidget(kitText(QStringLiteral("Pending Approvals"), TextRole::NameTitle), 1);
    m_tabsRow = new QHBoxLayout;
    head->addLayout(m_tabsRow);
    page->addLayout(head);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);

    QWidget *bar = noteBox(6);
    bar->setObjectName(QStringLiteral("filters"));
    m_filterRow = new QHBoxLayout;
    columnOf(bar)->addLayout(m_filterRow);
    page->addWidget(bar);
    m_search = tf({.hint = QStringLiteral("Search…"), .onChanged = [this](const QString &) { render(); }});
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setParent(this);

    m_loadingText = center(QStringLiteral("Loading approvals..."));
    m_loadingText->setObjectName(QStringLiteral("loadingApprovals"));
    page->addWidget(m_loadingText);
    m_empty = noteBox(6, QMargins(20, 24, 20, 24));
    m_emptyText = kitText(QString(), TextRole::Hint);
    m_emptyText->setObjectName(QStringLiteral("empty"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    columnOf(m_empty)->addWidget(m_emptyText);
    page->addWidget(m_empty);

    // The cards are painted: an inbox of thousands costs no widget per card.
    CardSpec spec;
    spec.cardWidth = 340;
    spec.fitLines = true;
    // A tab shows one status, so its cards are alike: pending ones with the notes box and the
    // two buttons, decided ones with four lines.
    spec.alike = true;
    // Four lines are the sender, the date, the decider and the notes of a decided card; a pending
    // card fills only the first two.
    spec.lineCount = 4;
    spec.buttonsBelow = true;
    spec.title = [](const json::object &a) { return QStringLiteral("Request for ") + J(a)["entity_id"].str(); };
    spec.pills = [](const json::object &a) {
        const J r(a);
        QList<Pill> pills{Pill{r["entity_type"].str(), KitColors::white, KitColors::ink, true, QColor()}};
        const QString status = r["status"].str();
        // A pending card carries just its type. Among decided ones, any status other than APPROVED
        // is painted red.
        if (status != QLatin1String("PENDING"))
            pills << Pill{status, status == QLatin1String("APPROVED") ? KitColors::blue : KitColors::red, KitColors::white, false, QColor()};
        return pills;
    };
    spec.lines = [](const json::object &a) {
        const J r(a);
        QStringList lines{QStringLiteral("From: ") + r["requested_by_email"].str(), md(r["created_at"])};
        if (r["status"].str() == QLatin1String("PENDING"))
            return lines;
        lines << QStringLiteral("by ") + r["approved_by_email"].str();
        // A blank line without notes, so that every decided card has the same height.
        const QString notes = r["decision_notes"].str();
        lines << (notes.isEmpty() ? QString() : QLatin1Char('"') + notes + QLatin1Char('"'));
        return lines;
    };
    spec.field = [this](const json::object &a) -> std::optional<CardField> {
        const J r(a);
        if (r["status"].str() != QLatin1String("PENDING"))
            return std::nullopt;
        // The card paints the unsent notes only if it owns them; every other pending card gets an
        // empty text and shows the hint.
        return CardField{m_notesOwner == r["id"].str() ? m_notesText : QString(), QStringLiteral("Add decision notes (optional)"), 2};
    };
    spec.onField = [this](int, const json::object &a) { editNotes(J(a)["id"].str()); };
    // Enter on a pending card opens its notes too.
    spec.onTap = [this](int, const json::object &a) {
        if (J(a)["status"].str() == QLatin1String("PENDING"))
            editNotes(J(a)["id"].str());
    };
    spec.buttons = [this](const json::object &a) { return buttonsOf(a); };
    spec.onButton = [this](int, const json::object &a, int button) {
        // Buttons come back as positions in the list buttonsOf() returns, so 0 has to remain
        // Approve there.
        spawn(this, decide(J(a)["id"].str(), button == 0 ? QStringLiteral("approve") : QStringLiteral("reject")));
    };
    m_list = new CardList(spec);
    m_list->setObjectName(QStringLiteral("approvals"));
    m_list->setMinimumHeight(420);
    page->addWidget(m_list, 1);

    m_notes = tf({.hint = QStringLiteral("Add decision notes (optional)"), .lines = 2});
    m_notes->setObjectName(QStringLiteral("notes"));
    // There is one real text box for all the cards. It lives inside the list's viewport and
    // editNotes() places it on the card being edited.
    m_notes->setParent(m_list->viewport());
    m_notes->hide();
    // Typing makes the edited card the owner of the one buffer; the former owner's notes go.
    connect(m_notes, &TextField::textChanged, this, [this](const QString &text) {
        m_notesOwner = m_editing;
        m_notesText = text;
        m_list->viewport()->update();
    });
    render();
    spawn(this, init());
}

ApprovalsScreen::~ApprovalsScreen() = default;

// The site is settled before the first load, because load() puts m_siteId into its query.
QCoro::Task<void> ApprovalsScreen::init()
{
    // No site selector: the first site, when the list can be read; without one, no siteId.
    const QString site = co_await guarded(this, firstSiteIdIfAny(api()));
    if (!site.isEmpty())
        m_siteId = site;
    co_await guarded(this, load());
}

// The status is filtered by the backend, so a change of tab needs a new load, whereas dates and
// search work on the rows already here and carry over to the new tab.
void ApprovalsScreen::setStatus(const QString &status)
{
    m_status = status;
    render();
    spawn(this, load());
}

// Expects yyyy-MM-dd, the form keptRows() compares; an empty string leaves that side open.
void ApprovalsScreen::setDates(const QString &from, const QString &to)
{
    m_from = from;
    m_to = to;
    render();
}

QCoro::Task<void> ApprovalsScreen::load()
{
    // Taken before the request goes out, so that a later call makes this ticket outdated. The
    // outdated load then returns without touching m_loading, which now belongs to the newer one.
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    render();
    Query query;
    query.add(QStringLiteral("status"), m_status).addIfSet(QStringLiteral("siteId"), m_siteId);
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/approvals", query));
    Outcome<json::object> got = co_await std::move(reading);
    // A reply overtaken by a newer load (another tab) is dropped.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value) {
        // A new list replaces the old one instead of being changed in place, as the card list has
        // been handed the old one by shared pointer.
        m_approvals = std::make_shared<const Records>(rows(std::move(*got.value)));
        // What the filters read, once per load: a keystroke then only compares.
        m_days.clear();
        m_searchTexts.clear();
        for (const json::object &a : *m_approvals) {
            // Both caches are filled in the order of m_approvals and must be replaced together
            // with it: keptRows() returns positions in them that renderList() uses as rows of the
            // list.
            m_days.push_back(dateText(a));
            m_searchTexts.push_back(searchTextOf(a));
        }
        m_message.reset();
    } else {
        m_message = attemptMessage(got.failure);
    }
    m_loading = false;
    render();
    Q_EMIT loaded();
}

QCoro::Task<void> ApprovalsScreen::pickDate(bool isFrom)
{
    const QDate today = QDate::currentDate();
    auto picking = pickDay(this, today, DayRange{QDate(2020, 1, 1), today.addDays(365)});
    const std::optional<QDate> day = co_await guarded(this, std::move(picking));
    // Closing the picker without a day keeps the filter as it was.
    if (!day)
        co_return;
    (isFrom ? m_from : m_to) = day->toString(Qt::ISODate);
    render();
}

// Sends one decision, then reads the list again. The id and action are taken by value because the
// coroutine outlives the click that started it. The guard belongs to the approval's id, so
// different cards can be decided at the same time.
QCoro::Task<void> ApprovalsScreen::decide(QString id, QString action)
{
    const std::shared_ptr<BusyGuard> guard = m_deciding.of(id);
    // The buttons are painted: greyed while held, and again when the hold ends.
    const QPointer<QWidget> cards = m_list->viewport();
    // Declared before the hold, so it is destroyed after it: the last repaint then finds the guard
    // free and paints the buttons enabled. The QPointer covers the list being gone by that time.
    const auto repaint = qScopeGuard([cards] {
        if (cards)
            cards->update();
    });
    auto hold = guard->tryHold();
    if (!hold)
        co_return; // a second press while the first is on its way sends nothing
    cards->update();
    // Notes typed for another card are not sent with this one; an empty text goes instead.
    const QString notes = m_notesOwner == id ? m_notesText : QString();
    const json::value sent(jobject({{"decisionNotes", notes}}));
    const bool approving = action == QLatin1String("approve");
    const bool done = co_await guarded(this, attempt(this, [this, id, sent, approving] {
        if (approving)
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/approvals/{}/approve", id), sent));
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/approvals/{}/reject", id), sent));
    }, [this](const QString &failure) { m_message = failure; }));
    // After a failure the notes stay in the buffer, ready for another try.
    if (!done) {
        render();
        co_return;
    }
    {
        const QSignalBlocker quiet(m_notes);
        m_notes->setText(QString());
    }
    m_notesOwner.clear();
    m_notesText.clear();
    m_editing.clear();
    m_list->setEditor(nullptr, QString());
    m_message = QStringLiteral("Successfully ") + (action == QLatin1String("approve") ? QStringLiteral("approved") : QStringLiteral("rejected"));
    render();
    // The hold lasts until this reload ends, so the card's buttons stay grey while the decided row
    // is still in the list.
    co_await guarded(this, load());
}

// Asked when the cards are painted, so a change in the guard shows only after the viewport is
// updated, which decide() sees to.
QList<CardButton> ApprovalsScreen::buttonsOf(const json::object &approval) const
{
    const J a(approval);
    if (a["status"].str() != QLatin1String("PENDING"))
        return {};
    // Held while its decision runs.
    const bool free = !m_deciding.isBusy(a["id"].str());
    return {CardButton{QStringLiteral("Approve"), free}, CardButton{QStringLiteral("Reject"), free, true}};
}

void ApprovalsScreen::editNotes(const QString &id)
{
    if (m_editing != id) {
        // The editor shows the buffer on its owner's card only; typing elsewhere takes it over.
        m_editing = id;
        // Without the blocker, filling the box would count as typing and hand the buffer to this
        // card. With it, notes typed on A survive a look at B: the box shows empty on B, and
        // returning to A brings them back. Only typing on B discards them.
        const QSignalBlocker quiet(m_notes);
        m_notes->setText(m_notesOwner == id ? m_notesText : QString());
    }
    m_list->setEditor(m_notes, id);
    m_notes->setFocus(Qt::MouseFocusReason);
}

// Brings the whole screen in line with the current state. The tabs and filter row are built anew
// each time, so their buttons must not be kept in members; it runs on every keystroke in the
// search as well.
void ApprovalsScreen::render()
{
    KeepFocus keep(this);
    m_messageBar->setMessage(m_message);
    dropContents(m_tabsRow);
    for (const QString &status : kStatuses) {
        // "PENDING" becomes "Pending".
        const QString label = status.left(1) + status.mid(1).toLower();
        QPushButton *tab = btn(label, [this, status] { setStatus(status); }, {.primary = status == m_status});
        tab->setObjectName(QStringLiteral("tab:") + status);
        m_tabsRow->addWidget(tab);
    }

    // The search field is moved out before the row is emptied, so the same field, with its text,
    // outlives the rebuild and can be put into the new cell.
    m_search->setParent(this);
    m_search->hide();
    dropContents(m_filterRow);
    auto dateButton = [this](const QString &caption, const QString &value, bool isFrom) {
        QWidget *cell = column(2);
        columnOf(cell)->addWidget(kitText(caption, TextRole::Caption));
        QPushButton *b = btn(value.isEmpty() ? QStringLiteral("dd/mm/yyyy") : value, [this, isFrom] { spawn(this, pickDate(isFrom)); });
        b->setObjectName(isFrom ? QStringLiteral("from") : QStringLiteral("to"));
        b->setFixedWidth(144);
        columnOf(cell)->addWidget(b);
        return cell;
    };
    m_filterRow->addWidget(dateButton(QStringLiteral("From"), m_from, true));
    m_filterRow->addWidget(dateButton(QStringLiteral("To"), m_to, false));
    QWidget *searchCell = column(2);
    columnOf(searchCell)->addWidget(kitText(QStringLiteral("Search type / requester / notes"), TextRole::Caption));
    columnOf(searchCell)->addWidget(m_search);
    m_search->show();
    m_filterRow->addWidget(searchCell, 1);
    // Shown now, not once the layout gets round to it, so the search typed in has its focus back.
    searchCell->show();
    if (!m_search->text().isEmpty() || !m_from.isEmpty() || !m_to.isEmpty()) {
        QPushButton *clear = btn(QStringLiteral("Clear"), [this] {
            m_from.clear();
            m_to.clear();
            m_search->setText(QString());
            render();
        });
        clear->setObjectName(QStringLiteral("clear"));
        m_filterRow->addWidget(clear, 0, Qt::AlignBottom);
    }
    // Uses the texts cached by load(), so filtering does not read the records again.
    std::vector<int> shown = keptRows(m_days, m_searchTexts, m_from, m_to, m_search->text());
    if (!m_loading && !m_approvals->empty()) {
        QLabel *count = kitText(countText(qsizetype(shown.size()), qsizetype(m_approvals->size())), TextRole::Note);
        count->setObjectName(QStringLiteral("count"));
        m_filterRow->addWidget(count, 0, Qt::AlignBottom);
    }

    renderList(std::move(shown));
}

// Exactly one of the loading text, the empty note and the list is visible. The positions in shown
// must come from the current m_approvals, as both are given to the list together.
void ApprovalsScreen::renderList(std::vector<int> shown)
{
    const bool loaded = !m_loading;
    m_loadingText->setVisible(m_loading);
    m_empty->setVisible(loaded && shown.empty());
    // An empty tab reads "No pending approvals found"; the other text is for rows that were loaded
    // but all filtered out.
    m_emptyText->setText(m_approvals->empty() ? QStringLiteral("No ") + m_status.toLower() + QStringLiteral(" approvals found")
                                              : QStringLiteral("No approvals match your filters"));
    m_list->setVisible(loaded && !shown.empty());
    m_list->setRows(m_approvals, std::move(shown));
}
