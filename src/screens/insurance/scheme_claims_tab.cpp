// The claims tab.
#include "screens/insurance/scheme_claims_tab.h"
#include "screens/insurance/payer_forms.h"
#include "screens/insurance/schemes_parts.h"
#include "screens/insurance/schemes_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/tap_frame.h"
#include "kit/web_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <QVBoxLayout>

using namespace schemeparts;

namespace {

// Picks a badge's colour pair by exact, case-sensitive match on the status. A status outside the
// six named here, an empty one included, gets the plain pair, so a new status still draws.
QPair<QColor, QColor> claimColours(const QString &status)
{
    if (status == QLatin1String("DRAFT"))
        return tone(KitColors::Tones::grey);
    if (status == QLatin1String("SUBMITTED"))
        return tone(KitColors::Tones::blue);
    if (status == QLatin1String("QUERIED"))
        return tone(KitColors::Tones::yellow);
    if (status == QLatin1String("APPROVED"))
        return tone(KitColors::Tones::green);
    if (status == QLatin1String("PAID"))
        return tone(KitColors::Tones::paidBand);
    if (status == QLatin1String("REJECTED"))
        return tone(KitColors::Tones::red);
    return tone(KitColors::Tones::plain);
}

QLabel *badge(const QString &label, QPair<QColor, QColor> colours)
{
    return webBadge(label, colours.first, colours.second, false);
}

} // namespace

ClaimsTab::ClaimsTab(DesktopApi *api, QWidget *parent) : SchemeScopedTab(api, QStringLiteral("claimsTab"), parent)
{
    // Drawn once before the spawned _init, so the tab has contents while that coroutine waits on
    // its requests.
    redraw();
    spawn(this, _init());
}

ClaimsTab::~ClaimsTab() = default;

// Choosing the scheme already shown keeps its claims and its open row and only loads again; a
// different one empties both first. m_schemeId is set before _loadClaims is spawned, so the load
// starts with the new scheme.
void ClaimsTab::chooseScheme(const QString &schemeId)
{
    // Another scheme's claims never show under this one's name, nor take its actions.
    if (schemeId != m_schemeId) {
        m_claims.clear();
        m_expanded.reset();
    }
    m_schemeId = schemeId;
    spawn(this, _loadClaims());
}

// Keeps at most one claim open: with A open, a tap on B opens B and closes A, and a second tap on
// B closes it. An empty m_expanded equals no id, so the first tap takes the else branch.
void ClaimsTab::toggleExpanded(const QString &claimId)
{
    if (m_expanded == claimId)
        m_expanded.reset();
    else
        m_expanded = claimId;
    redraw();
}

// Gives the base tab's _loadRows the request to make and m_claims as the list to fill. The lambda
// takes the scheme as its argument instead of reading m_schemeId.
QCoro::Task<void> ClaimsTab::_loadClaims()
{
    return _loadRows([this](QString scheme) { return call(QStringLiteral("GET"), ApiPath("/api/claims/by-scheme/{}", scheme)); },
                     m_claims);
}

// Rebuilds the whole body from the current fields: top bar first, then exactly one of a note, the
// no-claims card or the table. Widgets from an earlier draw are dropped here, so nothing may keep
// a plain pointer to one across a call.
void ClaimsTab::redraw()
{
    dropContents(m_body);
    addTopBar([this] {
        QPushButton *create = btn(QStringLiteral("Create Claim"), [this] { spawn(this, _wizard()); },
                                  {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        create->setObjectName(QStringLiteral("createClaim"));
        return create;
    }, QStringLiteral("Scheme claims"), m_claims);
    if (m_schemeId.isEmpty() || m_loading) {
        // A missing scheme is tested first, so its note wins over "Loading…" when both conditions
        // hold.
        QLabel *note = center(m_schemeId.isEmpty() ? QStringLiteral("Select a scheme to view claims.") : QStringLiteral("Loading…"));
        note->setObjectName(QStringLiteral("emptyText"));
        m_body->addWidget(note);
        return;
    }
    if (m_claims.empty()) {
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        QLabel *none = kitText(QStringLiteral("No claims for this scheme yet."), TextRole::Body);
        none->setObjectName(QStringLiteral("emptyText"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
        QLabel *hint = kitText(QStringLiteral("Click \"Create Claim\" above to batch unclaimed invoices into a new claim."), TextRole::Faint);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        m_body->addWidget(webCard(inner, 24));
        return;
    }
    m_body->addWidget(claimsTable());
}

// Builds one row per claim, with the open claim's invoices in a panel directly under its row. Rows
// hold no state of their own: which one is open comes from m_expanded, and the buttons offered
// come from the claim's status.
QWidget *ClaimsTab::claimsTable()
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("claimsTable"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The numbers are stretch factors and must match those given to the cells below (3, 2, 2, 2,
    // 2, 4). Heading and rows are separate layouts, so a change on one side alone puts the columns
    // out of line.
    const QList<QPair<QString, int>> heads = {{QStringLiteral("Claim #"), 3}, {QStringLiteral("Total"), 2}, {QStringLiteral("Status"), 2},
                                              {QStringLiteral("Submitted"), 2}, {QStringLiteral("Paid"), 2}, {QStringLiteral("Actions"), 4}};
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(12, 8, 12, 8);
    for (const auto &[label, flex] : heads) {
        QLabel *h = kitText(label, TextRole::Caption);
        if (label == QLatin1String("Total"))
            h->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        headRow->addWidget(h, flex);
    }
    column->addWidget(head);
    column->addWidget(kitRule());
    for (const json::object &c : m_claims) {
        const J x(c);
        const QString id = x["id"].str();
        const bool open = m_expanded == id;
        // The toggle is queued because it redraws the tab and drops this very row; run directly,
        // it would do so while the row's own tap handler is still on the stack. The id is captured
        // by value, as the claim it came from may be replaced before the call runs.
        auto *line = new TapFrame([this, id] {
            QMetaObject::invokeMethod(this, [this, id] { toggleExpanded(id); }, Qt::QueuedConnection);
        });
        line->setObjectName(QStringLiteral("claimRow"));
        line->setProperty("claimId", id);
        auto *cells = new QHBoxLayout(line);
        cells->setContentsMargins(12, 6, 12, 6);
        QLabel *number = kitText((open ? QStringLiteral("▼ ") : QStringLiteral("▶ ")) + x["claim_number"].str(), TextRole::Value);
        QFont mono = number->font();
        mono.setFamilies({KitStyle::monoFamily()});
        mono.setStyleHint(QFont::Monospace);
        number->setFont(mono);
        number->setObjectName(QStringLiteral("claimNumber"));
        cells->addWidget(number, 3);
        QLabel *total = kitText(QStringLiteral("UGX ") + jfmt(x["total_amount"].money()), TextRole::Value);
        total->setObjectName(QStringLiteral("claimTotal"));
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cells->addWidget(total, 2);
        const QString status = x["status"].str();
        auto *statusBox = row({badge(status, claimColours(status)), nullptr});
        cells->addWidget(statusBox, 2);
        // A claim not yet submitted or paid shows "-" in that column.
        auto day = [](const J &v) { return v.has() ? jd(v.value()) : QStringLiteral("-"); };
        cells->addWidget(kitText(day(x["submitted_at"]), TextRole::Body), 2);
        cells->addWidget(kitText(day(x["paid_at"]), TextRole::Body), 2);
        QList<QWidget *> actions;
        // Makes one status button. The label also forms the object name, so "Submit" gives
        // "claimSubmit", and rewording a label renames the button for whatever looks it up. Each
        // button joins m_moves, the same guard _status takes its hold from.
        auto move = [this, id](const QString &label, const QString &next, bool danger, Icon icon) {
            QPushButton *b = btn(label, [this, id, next] { spawn(this, _status(id, next)); },
                                 {.color = danger ? std::optional<QColor>(KitColors::red) : std::nullopt,
                                  .icon = KitIcons::icon(icon, danger ? KitColors::red : KitColors::ink)});
            b->setObjectName(QStringLiteral("claim") + label);
            m_moves.add(b);
            return b;
        };
        // The moves offered: DRAFT to SUBMITTED, then SUBMITTED to APPROVED or REJECTED. APPROVED
        // shows only a note, and other statuses show neither button nor note, so PAID is never set
        // from this table.
        if (status == QLatin1String("DRAFT"))
            actions << move(QStringLiteral("Submit"), QStringLiteral("SUBMITTED"), false, Icon::Check);
        else if (status == QLatin1String("SUBMITTED"))
            actions << move(QStringLiteral("Approve"), QStringLiteral("APPROVED"), false, Icon::Check)
                    << move(QStringLiteral("Reject"), QStringLiteral("REJECTED"), true, Icon::Close);
        else if (status == QLatin1String("APPROVED")) {
            QLabel *owed = kitText(QStringLiteral("Payment outstanding"), TextRole::Warn);
            owed->setObjectName(QStringLiteral("paymentOutstanding"));
            actions << owed;
        }
        actions << nullptr;
        cells->addWidget(row(actions, 4), 4);
        column->addWidget(line);
        // An open claim whose items are not a list gets no panel; an empty list still gets one,
        // with a count of 0.
        if (open && x["items"].isList()) {
            auto *panel = new QFrame;
            panel->setObjectName(QStringLiteral("claimInvoices"));
            panel->setAutoFillBackground(true);
            panel->setBackgroundRole(QPalette::AlternateBase);
            auto *lines = new QVBoxLayout(panel);
            lines->setContentsMargins(36, 8, 12, 8);
            Records items = jl(x["items"].value());
            lines->addWidget(kitText(QStringLiteral("Invoices in this claim (") + QString::number(x["items"].size()) + QStringLiteral("):"),
                                     TextRole::Caption));
            for (const json::object &item : items) {
                QLabel *left = kitText(schemes::claimLineText(item), TextRole::Body);
                left->setObjectName(QStringLiteral("claimLine"));
                QLabel *right = kitText(QStringLiteral("UGX ") + jfmt(J(item)["amount"].money()), TextRole::Body);
                lines->addWidget(row({left, nullptr, right}));
            }
            column->addWidget(panel);
        }
        column->addWidget(kitRule());
    }
    return frame;
}

// Sends one status change, then loads the claims again so the row shows what the server now holds.
// After a failed write nothing is reloaded. The arguments are taken by value because the coroutine
// outlives the button click that started it.
QCoro::Task<void> ClaimsTab::_status(QString claimId, QString status)
{
    // Without a hold the call ends before any request. The hold is a local of the coroutine, so it
    // lasts through both the write and the reload that follows.
    auto hold = m_moves.tryHold();
    if (!hold)
        co_return;
    if (co_await sendWrite(*this, QStringLiteral("PATCH"), ApiPath("/api/claims/{}/status", claimId), json::object{{"status", text(status)}}))
        co_await _loadClaims();
}

// Runs the dialog that batches invoices into a claim. The Wizard state is shared by the body, the
// action and the loading coroutine. The dialog opens at once with a loading note; when the
// invoices arrive, the body is rebuilt, and from then on ticks only call refresh.
QCoro::Task<void> ClaimsTab::_wizard()
{
    struct Wizard
    {
        QString schemeName;
        SharedRecords invoices = std::make_shared<const Records>();
        QHash<QString, Money> portions; // by invoice id, read once
        bool loading = true;
        bool creating = false;
        // The same ids as in chosen, kept twice: this list gives the order for the request, the
        // set gives each row a quick lookup. Every change must touch both, or the ticks shown and
        // the invoices sent would differ.
        QStringList selected; // in the order ticked
        QSet<QString> chosen;
        // Empty until the body is first built, so it is tested before use.
        std::function<void()> redraw;
        // What a tick changes, updated in place: a tick redraws no body and copies no record.
        QPointer<QWidget> box;
        // These guarded pointers turn null when a rebuild or the closing dialog destroys the
        // widgets, which is why refresh tests each one before using it.
        QPointer<RecordsTable> table;
        QPointer<QCheckBox> all;
        QPointer<QLabel> count;
        QPointer<QLabel> total;

        QString label() const
        {
            return QStringLiteral("Batch & Create Claim (") + QString::number(selected.size()) + QStringLiteral(" invoices)");
        }
        // Brings the checkbox, count, total, table and action button in line with the selection.
        // With 5 invoices and two ticked, of portions 30000 and 45000, the count reads "Selected:
        // 2 of 5 invoices", the total comes to 75000 and "Select all" stays unticked.
        void refresh()
        {
            const int n = int(invoices->size());
            if (all) {
                const QSignalBlocker quiet(all);
                // Without n > 0, an empty list would count as fully selected, since 0 equals 0.
                all->setChecked(int(selected.size()) == n && n > 0);
            }
            if (count)
                count->setText(QStringLiteral("Selected: ") + QString::number(selected.size()) + QStringLiteral(" of ") + QString::number(n)
                               + QStringLiteral(" invoices"));
            if (total) {
                Money sum;
                for (const QString &id : selected)
                    sum += portions.value(id);
                total->setText(QStringLiteral("UGX ") + jfmt(sum));
            }
            // A repaint is enough, because the tick column's text is worked out from chosen and
            // not stored in the rows.
            if (table)
                table->viewport()->update();
            // The action button belongs to the dialog, not to this body, so it is reached through
            // the window. It is hidden while there are no invoices, and disabled with nothing
            // ticked or while a batch is being sent.
            if (box)
                if (auto *action = box->window()->findChild<QPushButton *>(QStringLiteral("dialogAction"))) {
                    // "&" is the button's mnemonic mark: doubled, it shows as itself.
                    action->setText(creating ? QStringLiteral("Creating...") : label().replace(QLatin1Char('&'), QStringLiteral("&&")));
                    action->setVisible(!invoices->empty());
                    action->setEnabled(!selected.isEmpty() && !creating);
                }
        }
        void toggle(const QString &id)
        {
            // QSet::remove returns true only if the id was there, so this one call both tests for
            // the tick and clears it. An id ticked again goes to the end of the order.
            if (chosen.remove(id))
                selected.removeAll(id);
            else {
                chosen.insert(id);
                selected.append(id);
            }
        }
    };
    auto w = std::make_shared<Wizard>();
    // Copied so that the invoices fetched and the claim posted belong to the same scheme, even if
    // the tab's choice changes while the dialog is open.
    const QString schemeId = m_schemeId;
    w->schemeName = schemes::chooserLabel(m_schemes, schemeId);
    // chooserLabel's prompt is not a scheme's name and must not land in the dialog title. The
    // match is on the exact text, so both places have to change together.
    if (w->schemeName == QLatin1String("Choose a scheme..."))
        w->schemeName.clear();
    BodyBuilder body = [this, w](std::function<void()> redraw) -> QWidget * {
        w->redraw = redraw;
        QWidget *box = ::column(8);
        box->setFixedWidth(640);
        w->box = box;
        // Deferred to the next event loop turn: until this function has returned, the box is not
        // yet inside the dialog, so box->window() would not lead to the action button. With box as
        // context, the call is dropped if the box is destroyed first.
        QTimer::singleShot(0, box, [w] { w->refresh(); });
        QVBoxLayout *column = columnOf(box);
        column->addWidget(kitText(QStringLiteral("Select invoices with unpaid scheme portions to batch into a new claim."), TextRole::Hint));
        if (w->loading) {
            QLabel *wait = kitText(QStringLiteral("Loading unclaimed invoices..."), TextRole::Hint);
            wait->setObjectName(QStringLiteral("wizardLoading"));
            wait->setAlignment(Qt::AlignCenter);
            column->addWidget(wait);
            return box;
        }
        if (w->invoices->empty()) {
            auto *inner = new QWidget;
            auto *lines = new QVBoxLayout(inner);
            QLabel *none = kitText(QStringLiteral("No unclaimed invoices for this scheme."), TextRole::Body);
            none->setObjectName(QStringLiteral("noUnclaimed"));
            lines->addWidget(none);
            lines->addWidget(kitText(QStringLiteral("Split invoices using the Payer Split in the Billing section first."), TextRole::Hint));
            column->addWidget(webCard(inner, 16));
            return box;
        }
        auto *all = new QCheckBox(QStringLiteral("Select all"));
        all->setObjectName(QStringLiteral("selectAll"));
        w->all = all;
        // Uses clicked, which setChecked does not emit, so refresh cannot set this off. The result
        // depends on the selection and not on the box's own state: with 3 of 5 ticked a click
        // selects all 5, and the next click clears them.
        connect(all, &QCheckBox::clicked, all, [w] {
            const bool every = int(w->selected.size()) == int(w->invoices->size());
            w->selected.clear();
            w->chosen.clear();
            if (!every)
                for (const json::object &inv : *w->invoices) {
                    const QString id = J(inv)["invoice_id"].str();
                    w->selected.append(id);
                    w->chosen.insert(id);
                }
            w->refresh();
        });
        column->addWidget(all, 0, Qt::AlignLeft);
        std::weak_ptr<Wizard> weak = w;
        QList<Column> columns = {
            {.header = QString(), .flex = 1,
             .text = [weak](const json::object &r) {
                 // The column does not keep the wizard alive; once it is gone, the row simply
                 // shows as unticked.
                 const auto state = weak.lock();
                 return state && state->chosen.contains(J(r)["invoice_id"].str()) ? QStringLiteral("☑") : QStringLiteral("☐");
             },
             .align = Qt::AlignCenter},
            {.header = QStringLiteral("Invoice #"), .flex = 2, .text = [](const json::object &r) { return J(r)["invoice_number"].str(); }},
            {.header = QStringLiteral("Patient"), .flex = 3,
             .text = [](const json::object &r) {
                 const J x(r);
                 QString s = x["patient_name"].has() ? x["patient_name"].str() : QStringLiteral("—");
                 if (x["patient_code"].has())
                     s += QStringLiteral(" (") + x["patient_code"].str() + QStringLiteral(")");
                 return s;
             }},
            {.header = QStringLiteral("Date"), .flex = 2,
             .text = [](const json::object &r) { return J(r)["invoice_date"].has() ? jd(J(r)["invoice_date"].value()) : QStringLiteral("—"); }},
            {.header = QStringLiteral("Invoice Total"), .flex = 2,
             .text = [](const json::object &r) { return QStringLiteral("UGX ") + jfmt(J(r)["total_amount"].money()); },
             .align = Qt::AlignRight | Qt::AlignVCenter},
            {.header = QStringLiteral("Scheme Portion"), .flex = 2,
             .text = [](const json::object &r) { return QStringLiteral("UGX ") + jfmt(J(r)["portion_amount"].money()); },
             .align = Qt::AlignRight | Qt::AlignVCenter, .color = [](const json::object &) { return std::optional<QColor>(KitColors::blue); }},
        };
        RecordsTable *list = table(columns, Records(), {.onTap = [w](int index) {
            // Checked before the cast below, where a negative index would turn into a huge size_t.
            if (index < 0 || index >= int(w->invoices->size()))
                return;
            w->toggle(J((*w->invoices)[size_t(index)])["invoice_id"].str());
            w->refresh();
        }});
        // The table shares the wizard's list, and onTap looks its index up in that same list, so
        // the rows must stay in the order of w->invoices.
        list->setRows(w->invoices);
        list->setObjectName(QStringLiteral("unclaimedTable"));
        list->setMaximumHeight(340);
        w->table = list;
        column->addWidget(list);
        column->addWidget(kitRule());
        QLabel *count = kitText(QString(), TextRole::Value);
        count->setObjectName(QStringLiteral("selectedCount"));
        w->count = count;
        auto *sum = new QWidget;
        auto *sumColumn = new QVBoxLayout(sum);
        sumColumn->setContentsMargins(0, 0, 0, 0);
        sumColumn->addWidget(kitText(QStringLiteral("Claim Total"), TextRole::Note), 0, Qt::AlignRight);
        QLabel *total = kitText(QString(), TextRole::NameTitle);
        total->setObjectName(QStringLiteral("claimTotalValue"));
        w->total = total;
        sumColumn->addWidget(total, 0, Qt::AlignRight);
        column->addWidget(row({count, nullptr, sum}));
        // Fills the count and total labels, which were created empty.
        w->refresh();
        return box;
    };
    // A refused batch opens the dialog again with its selection (the kit's dialog does so).
    Action create = [this, w, schemeId]() -> QCoro::Task<void> {
        // Set before the request and cleared right after it, whether or not it succeeded, so the
        // button is usable again after a refusal. The claims are reloaded only when the batch was
        // made.
        w->creating = true;
        json::array list;
        for (const QString &id : w->selected)
            list.emplace_back(id.toStdString());
        const bool made = co_await sendWrite(*this, QStringLiteral("POST"), ApiPath("/api/claims/batch"),
                                             json::object{{"schemeId", text(schemeId)}, {"invoiceIds", list}});
        w->creating = false;
        if (made)
            co_await _loadClaims();
    };
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would vanish with this temporary lambda at the first
    // suspension.
    spawn(this, [](ClaimsTab *tab, std::shared_ptr<Wizard> w, QString schemeId) -> QCoro::Task<void> {
        Outcome<json::object> got = co_await outcome(tab, tab->call(QStringLiteral("GET"), ApiPath("/api/schemes/{}/unclaimed-invoices", schemeId)));
        if (got.value) {
            auto list = std::make_shared<Records>(rows(std::move(*got.value)));
            // Portions are read once here, so that adding up the total after a tick needs no
            // search through the records.
            for (const json::object &inv : *list)
                w->portions.insert(J(inv)["invoice_id"].str(), J(inv)["portion_amount"].money());
            w->invoices = std::move(list);
        }
        // Cleared on failure too, so the loading note does not stay. If the answer comes before
        // the body exists, redraw is still empty and the first build already finds loading false.
        w->loading = false;
        if (w->redraw)
            w->redraw();
    }(this, w, schemeId));
    // The same condition refresh applies to the action button; the two must be kept in step.
    DialogOptions options{.enabled = [w] { return !w->selected.isEmpty() && !w->creating; }, .width = 688, .awaitAction = true};
    co_await guarded(this, dialog(QStringLiteral("Create Claim — ") + w->schemeName, body, w->label(), create, options));
}
