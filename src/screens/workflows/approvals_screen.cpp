// The approvals inbox: header with the status tabs, the filter bar, and the request cards.
#include "screens/workflows/approvals_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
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
#include <QVBoxLayout>

using namespace workflowrules;

namespace {

const QStringList kStatuses{QStringLiteral("PENDING"), QStringLiteral("APPROVED"), QStringLiteral("REJECTED")};

QString dateText(const json::object &approval)
{
    const J a(approval);
    const QString at = jf(approval, "created_at") ? a["created_at"].str() : a["createdAt"].str();
    const qsizetype t = at.indexOf(QLatin1Char('T'));
    return t < 0 ? at : at.left(t);
}

} // namespace

Records ApprovalsScreen::filtered(const Records &approvals, const QString &from, const QString &to, const QString &search)
{
    Records out;
    const QString wanted = search.toLower();
    for (const json::object &a : approvals) {
        const QString day = dateText(a);
        if (!from.isEmpty() && day < from)
            continue;
        if (!to.isEmpty() && day > to)
            continue;
        if (!wanted.isEmpty()) {
            const J r(a);
            const QString joined = QStringList{r["entity_type"].str(), r["entity_id"].str(), r["requested_by_name"].str(), r["notes"].str(),
                                               r["title"].str()}
                                       .join(QLatin1Char(' '))
                                       .toLower();
            if (!joined.contains(wanted))
                continue;
        }
        out.push_back(a);
    }
    return out;
}

QString ApprovalsScreen::countText(qsizetype shown, qsizetype loaded)
{
    QString text = QString::number(shown);
    if (shown != loaded)
        text += QStringLiteral(" of %1").arg(loaded);
    return text + (shown == 1 ? QStringLiteral(" approval") : QStringLiteral(" approvals"));
}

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

    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    page->addWidget(body);
    page->addStretch(1);
    render();
    spawn(this, init());
}

ApprovalsScreen::~ApprovalsScreen() = default;

QCoro::Task<void> ApprovalsScreen::init()
{
    // No site selector: the first site, when the list can be read; without one, no siteId.
    const QString site = co_await guarded(this, firstSiteIdIfAny(api()));
    if (!site.isEmpty())
        m_siteId = site;
    co_await guarded(this, load());
}

void ApprovalsScreen::setStatus(const QString &status)
{
    m_status = status;
    render();
    spawn(this, load());
}

void ApprovalsScreen::setDates(const QString &from, const QString &to)
{
    m_from = from;
    m_to = to;
    render();
}

QCoro::Task<void> ApprovalsScreen::load()
{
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
        m_approvals = rows(std::move(*got.value));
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
    if (!day)
        co_return;
    (isFrom ? m_from : m_to) = day->toString(Qt::ISODate);
    render();
}

QCoro::Task<void> ApprovalsScreen::decide(QString id, QString action)
{
    const std::shared_ptr<BusyGuard> guard = m_deciding.of(id);
    auto hold = guard->tryHold();
    if (!hold)
        co_return; // a second press while the first is on its way sends nothing
    const QString notes = m_notesOwner == id && m_notes ? m_notes->text() : QString();
    const json::value sent(jobject({{"decisionNotes", notes}}));
    const bool approving = action == QLatin1String("approve");
    const bool done = co_await guarded(this, attempt(this, [this, id, sent, approving] {
        if (approving)
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/approvals/{}/approve", id), sent));
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/approvals/{}/reject", id), sent));
    }, [this](const QString &failure) { m_message = failure; }));
    if (!done) {
        render();
        co_return;
    }
    if (m_notes) {
        const QSignalBlocker quiet(m_notes.data());
        m_notes->setText(QString());
    }
    m_notes.clear();
    m_notesOwner.clear();
    m_message = QStringLiteral("Successfully ") + (action == QLatin1String("approve") ? QStringLiteral("approved") : QStringLiteral("rejected"));
    render();
    co_await guarded(this, load());
}

QWidget *ApprovalsScreen::card(const json::object &approval)
{
    const J a(approval);
    const QString id = a["id"].str();
    QWidget *box = noteBox(6);
    box->setObjectName(QStringLiteral("approval:") + id);
    box->setFixedWidth(340);
    QVBoxLayout *col = columnOf(box);
    auto *top = new QHBoxLayout;
    QLabel *kind = webBadge(a["entity_type"].str());
    kind->setObjectName(QStringLiteral("entityType"));
    top->addWidget(kind);
    top->addStretch(1);
    QLabel *when = kitText(md(a["created_at"]), TextRole::Note);
    when->setObjectName(QStringLiteral("createdAt"));
    top->addWidget(when);
    col->addLayout(top);
    QLabel *what = kitText(QStringLiteral("Request for ") + a["entity_id"].str(), TextRole::ListTitle);
    what->setObjectName(QStringLiteral("requestFor"));
    col->addWidget(what);
    QLabel *from = kitText(QStringLiteral("From: ") + a["requested_by_email"].str(), TextRole::Note);
    from->setObjectName(QStringLiteral("from"));
    col->addWidget(from);
    const QString status = a["status"].str();
    if (status == QLatin1String("PENDING")) {
        TextField *notes;
        if (m_notesOwner == id && m_notes) {
            notes = m_notes;
            notes->show();
        } else {
            // A fresh field; typing in it makes this card the owner of the one buffer, and the
            // former owner's notes go.
            notes = tf({.hint = QStringLiteral("Add decision notes (optional)"), .lines = 2});
            notes->setObjectName(QStringLiteral("notes"));
            QPointer<TextField> field(notes);
            connect(notes, &TextField::textChanged, this, [this, id, field](const QString &) {
                if (!field || m_notesOwner == id)
                    return;
                if (m_notes && m_notes != field) {
                    const QSignalBlocker quiet(m_notes.data());
                    m_notes->setText(QString());
                }
                m_notesOwner = id;
                m_notes = field;
            });
        }
        col->addWidget(notes);
        const std::shared_ptr<BusyGuard> guard = m_deciding.of(id);
        auto *buttons = new QHBoxLayout;
        QPushButton *approve = btn(QStringLiteral("Approve"), [this, id] { spawn(this, decide(id, QStringLiteral("approve"))); },
                                   {.color = KitColors::green, .icon = KitIcons::icon(Icon::Check, KitColors::green)});
        approve->setObjectName(QStringLiteral("approve"));
        QPushButton *reject = btn(QStringLiteral("Reject"), [this, id] { spawn(this, decide(id, QStringLiteral("reject"))); },
                                  {.color = KitColors::red, .icon = KitIcons::icon(Icon::Close, KitColors::red)});
        reject->setObjectName(QStringLiteral("reject"));
        guard->add(approve);
        guard->add(reject);
        buttons->addWidget(approve, 1);
        buttons->addWidget(reject, 1);
        col->addLayout(buttons);
        return box;
    }
    auto *decided = new QHBoxLayout;
    QLabel *badge = webBadge(status, status == QLatin1String("APPROVED") ? KitColors::blue : KitColors::red, KitColors::white, false);
    badge->setObjectName(QStringLiteral("decision"));
    decided->addWidget(badge);
    QLabel *by = kitText(QStringLiteral("by ") + a["approved_by_email"].str(), TextRole::Note);
    by->setObjectName(QStringLiteral("decidedBy"));
    decided->addWidget(by, 1);
    col->addLayout(decided);
    const QString notes = a["decision_notes"].str();
    if (!notes.isEmpty()) {
        QLabel *quoted = kitText(QLatin1Char('"') + notes + QLatin1Char('"'), TextRole::Hint);
        quoted->setObjectName(QStringLiteral("decisionNotes"));
        QFont italic = quoted->font();
        italic.setItalic(true);
        quoted->setFont(italic);
        quoted->setWordWrap(true);
        QWidget *tinted = noteBox(2);
        columnOf(tinted)->addWidget(quoted);
        col->addWidget(tinted);
    }
    return box;
}

void ApprovalsScreen::render()
{
    KeepFocus keep(this);
    m_messageBar->setMessage(m_message);
    dropContents(m_tabsRow);
    for (const QString &status : kStatuses) {
        const QString label = status.left(1) + status.mid(1).toLower();
        QPushButton *tab = btn(label, [this, status] { setStatus(status); }, {.primary = status == m_status});
        tab->setObjectName(QStringLiteral("tab:") + status);
        m_tabsRow->addWidget(tab);
    }

    m_search->setParent(this);
    m_search->hide();
    dropContents(m_filterRow);
    auto dateButton = [this](const QString &caption, const QString &value, bool isFrom) {
        QWidget *cell = column(2);
        columnOf(cell)->addWidget(kitText(caption, TextRole::Caption));
        QPushButton *b = btn(value.isEmpty() ? QStringLiteral("dd/mm/yyyy") : value, [this, isFrom] { spawn(this, pickDate(isFrom)); });
        b->setObjectName(isFrom ? QStringLiteral("from") : QStringLiteral("to"));
        b->setFixedSize(144, 32);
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
    const Records shown = filtered(m_approvals, m_from, m_to, m_search->text());
    if (!m_loading && !m_approvals.empty()) {
        QLabel *count = kitText(countText(qsizetype(shown.size()), qsizetype(m_approvals.size())), TextRole::Note);
        count->setObjectName(QStringLiteral("count"));
        m_filterRow->addWidget(count, 0, Qt::AlignBottom);
    }

    // The owner's field, with its text, outlives the redraw.
    if (m_notes) {
        m_notes->hide();
        m_notes->setParent(this);
    }
    dropContents(m_body);
    if (m_loading) {
        QLabel *loading = center(QStringLiteral("Loading approvals..."));
        loading->setObjectName(QStringLiteral("loadingApprovals"));
        m_body->addWidget(loading);
        return;
    }
    if (shown.empty()) {
        QWidget *box = noteBox(6, QMargins(20, 24, 20, 24));
        QLabel *empty = kitText(m_approvals.empty() ? QStringLiteral("No ") + m_status.toLower() + QStringLiteral(" approvals found")
                                                    : QStringLiteral("No approvals match your filters"),
                                TextRole::Hint);
        empty->setObjectName(QStringLiteral("empty"));
        empty->setAlignment(Qt::AlignCenter);
        columnOf(box)->addWidget(empty);
        m_body->addWidget(box);
        return;
    }
    QList<QWidget *> cards;
    for (const json::object &a : shown)
        cards << card(a);
    m_body->addWidget(flowRow(cards, 12, 12));
}
