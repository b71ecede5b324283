// The legacy verification tab.
#include "screens/pharmacy/pharmacy_verify_tab.h"
#include "screens/pharmacy/pharmacy_rx_parts.h"


#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
using namespace rxparts;

// Builds the fixed frame once: title row, message bar, then the body that redraw() swaps in. The
// bar has to exist before redraw() is called, because redraw() writes m_error into it first. The
// empty view is drawn before the first load is spawned.
PharmacyVerify::PharmacyVerify(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    m_page = scrollingPage(this);
    m_page->addLayout(titleRow(QStringLiteral("Pharmacy Verification"),
                               QStringLiteral("Review pending self-requests and transfer to cashier once verified"),
                               {refreshBtn([this] { spawn(this, _load()); })}));
    m_messageBar = new MessageBar;
    m_page->addWidget(m_messageBar);
    redraw();
    spawn(this, _load());
}

// Resolves the site, then reads its verify queue. The site found is kept in m_siteId, which is
// handed to the lookup again on the next load.
QCoro::Task<json::object> PharmacyVerify::fetch()
{
    auto siteCall = guarded(this, chosenOrFirstSiteId(api(), m_siteId));
    const QString found = co_await std::move(siteCall);
    if (m_siteId.isEmpty()) // a site chosen meanwhile stays
        m_siteId = found;
    // The query takes m_siteId and not the lookup's result, so a site set while the lookup was
    // awaited is the one whose queue is read.
    auto load = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/pharmacy/verify-queue"),
                                   Query().add(QStringLiteral("site_id"), m_siteId)));
    co_return co_await std::move(load);
}

// Reads the queue and shows a spinner meanwhile. Refresh, the constructor and act() can all start
// a load, so several may overlap; the ticket taken first decides which of them may write its
// result.
QCoro::Task<void> PharmacyVerify::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    auto load = outcome(this, fetch());
    Outcome<json::object> got = co_await std::move(load);
    // An overtaken load leaves without touching m_loading: the newer load owns the flag and clears
    // it when its own reply is in. Clearing it here would take the spinner away too early.
    if (!m_loads.isNewest(ticket))
        co_return;
    applyRows(std::move(got), m_requests, m_error);
    m_loading = false;
    redraw();
}

// Splits the notes at " | " and takes the first piece that starts with the label and a colon. With
// notes "Dosage: 1 tablet | Duration: 5 days" and label "Duration", the second piece matches, its
// first 8 + 2 characters are cut off and "5 days" is left.
QString PharmacyVerify::_part(const json::object &line, const QString &label)
{
    const QStringList pieces = J(line)["notes"].str().split(QStringLiteral(" | "));
    for (QString piece : pieces)
        if (piece.startsWith(label + QLatin1Char(':'))) {
            // The match above asks for the colon alone, the cut for colon and space. A piece such
            // as "Dosage:1 tablet" therefore matches but comes back whole, label included.
            const qsizetype at = piece.indexOf(label + QStringLiteral(": "));
            if (at >= 0)
                piece.remove(at, label.size() + 2);
            return piece;
        }
    // Reached when no piece carries the label, which includes empty notes.
    return QStringLiteral("—");
}

// Adds up the invoice lines even when the card's table lists drugItems instead, so the total can
// cover lines that the table does not show. Without invoice lines it is the default Money.
Money PharmacyVerify::grandTotal(const json::object &request)
{
    Money total;
    for (const json::object &line : jl(jf(request, "invoiceItems")))
        total += Money::of(jf(line, "lineTotal"));
    return total;
}

// Rebuilds the whole body from m_error, m_loading, m_requests and m_busy. Buttons get their
// enabled state while a card is built, so a change to one of these members shows only after
// another call.
void PharmacyVerify::redraw()
{
    m_messageBar->setMessage(m_error);
    QLabel *empty = center(QStringLiteral("No pending requests to verify"));
    empty->setObjectName(QStringLiteral("emptyVerify"));
    QWidget *view = cardsView(12, m_loading ? centredSpinner() : nullptr, empty, m_requests,
                              [this](const json::object &request) { return _card(request); }, false);
    // swapView() needs the previous body to replace it, so its result is kept in m_body for the
    // next redraw.
    m_body = swapView(m_page, m_body, view, 1);
}

// Builds one request's card: patient and visit code with the transfer button, the table of lines,
// and the total. Both kinds of write on the card go through act(), keyed by the request's id or
// the line's id.
QWidget *PharmacyVerify::_card(const json::object &request)
{
    // Taken as a copy because the button's callback runs later, when m_requests may already hold
    // other rows.
    const QString id = J(request)["id"].str();
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(16, 14, 16, 14);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(Icon::User, KitColors::grey).pixmap(18, 18));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    // A request whose patient is not an object is shown as a walk-in.
    const QString name = J(request)["patient"].isObject()
                             ? J(request)["patient"]["firstName"].str() + QLatin1Char(' ') + J(request)["patient"]["lastName"].str()
                             : QStringLiteral("Walk-in Customer");
    QLabel *nameLabel = kitText(clipText(name), TextRole::Value);
    nameLabel->setObjectName(QStringLiteral("name"));
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(webBadge(J(request)["visitCode"].str()));
    nameRow->addStretch(1);
    who->addLayout(nameRow);
    who->addWidget(grey(jd(jf(request, "createdAt"), true)));
    head->addLayout(who, 1);
    QPushButton *transfer = btn(QStringLiteral("Transfer to Cashier"), [this, id] {
        spawn(this, act(id, [this, id]() -> QCoro::Task<void> {
            auto posting = call(QStringLiteral("POST"), ApiPath("/api/pharmacy/verify/{}", id));
            co_await std::move(posting);
        }, QStringLiteral("Transferred to cashier")));
    }, BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Check, KitColors::white)});
    transfer->setObjectName(QStringLiteral("transfer"));
    // m_busy holds this id from the press until act() has finished, and each card built in between
    // comes out with the button disabled.
    transfer->setEnabled(!m_busy.contains(id));
    head->addWidget(transfer, 0, Qt::AlignTop);
    layout->addLayout(head);

    const Records drugLines = jl(jf(request, "drugItems"));
    // Drug lines are preferred; a request without them lists its invoice lines, so the table is
    // not left empty while there is something billed.
    const Records lines = drugLines.empty() ? jl(jf(request, "invoiceItems")) : drugLines;
    QList<Column> columns;
    columns << Column{.header = QStringLiteral("Item"), .flex = 4, .text = [](const json::object &l) { return J(l)["description"].str(); }};
    columns << Column{.header = QStringLiteral("Dosage"), .flex = 2, .text = [](const json::object &l) { return _part(l, QStringLiteral("Dosage")); }};
    columns << Column{.header = QStringLiteral("Duration"), .flex = 2,
                      .text = [](const json::object &l) { return _part(l, QStringLiteral("Duration")); }};
    columns << Column{.header = QStringLiteral("Qty"), .flex = 1, .text = [](const json::object &l) { return J(l)["quantity"].str(); }};
    columns << Column{.header = QStringLiteral("Unit Price"), .flex = 2,
                      .text = [](const json::object &l) { return QStringLiteral("UGX ") + jfmt(Money::of(jf(l, "unitPrice"))); }};
    columns << Column{.header = QStringLiteral("Amount"), .flex = 2,
                      .text = [](const json::object &l) { return QStringLiteral("UGX ") + jfmt(Money::of(jf(l, "lineTotal"))); }};
    // A line can be removed only if it has an id, since the delete path is built from it, and only
    // while no removal of the same line is running. Other lines stay pressable.
    columns << Column{.header = QStringLiteral("Remove"), .flex = 1, .text = [](const json::object &) { return QStringLiteral("✕"); },
                      .color = [](const json::object &) { return std::optional<QColor>(KitColors::red); },
                      .kind = CellKind::Button, .onPress = [this](int, const json::object &line) {
                          const QString lineId = J(line)["id"].str();
                          spawn(this, act(lineId, [this, lineId]() -> QCoro::Task<void> {
                              auto deleting = call(QStringLiteral("DELETE"), ApiPath("/api/invoice-items/{}", lineId));
                              co_await std::move(deleting);
                          }, QStringLiteral("Item removed")));
                      },
                      .pressable = [this](const json::object &line) {
                          return J(line)["id"].has() && !m_busy.contains(J(line)["id"].str());
                      }};
    RecordsTable *t = table(columns, lines);
    t->setFitToRows(true);
    t->setObjectName(QStringLiteral("lines"));
    layout->addWidget(t);
    QLabel *total = plainLabel(QStringLiteral("Grand Total  UGX ") + jfmt(grandTotal(request)));
    total->setProperty("kit", "total");
    total->setObjectName(QStringLiteral("grandTotal"));
    total->setAlignment(Qt::AlignRight);
    layout->addWidget(total);
    QFrame *frame = webCard(inner);
    frame->setObjectName(QStringLiteral("request:") + id);
    return frame;
}

// Runs one write, then reloads on success. The parameters are taken by value because the coroutine
// goes on after the caller's arguments are gone.
QCoro::Task<void> PharmacyVerify::act(QString key, Action action, QString success)
{
    // One write per request or line at a time, its control off until the reload is in.
    if (m_busy.contains(key))
        co_return;
    // There is no suspension between the test above and this insert, so a second press with the
    // same key finds the key already there.
    m_busy.insert(key);
    redraw();
    auto sent = guarded(this, run(std::move(action), success));
    const bool ok = co_await std::move(sent);
    // A failed write skips the reload and leaves the rows as they were.
    if (ok) {
        auto reload = guarded(this, _load());
        co_await std::move(reload);
    }
    // The key is released after success and failure alike; otherwise the control would stay off.
    m_busy.remove(key);
    // The reload drew its cards while the key was still in m_busy, so their buttons came out
    // disabled. This redraw turns them on again.
    redraw();
}
