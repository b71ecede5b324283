// The pharmacy workspace and its dispense queue.
#include "screens/pharmacy/pharmacy_screen.h"
#include "kit/columns.h"
#include "kit/plain_text.h"

#include "core/api/desktop_api.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/pharmacy/pharmacy_reports_tab.h"
#include "screens/pharmacy/pharmacy_returns_tab.h"
#include "screens/pharmacy/pharmacy_rx_queue.h"
#include "screens/pharmacy/pharmacy_verify_tab.h"
#include "screens/pharmacy/pharmacy_stock_tab.h"
#include "screens/pharmacy/pharmacy_purchase_orders.h"
#include "screens/pharmacy/pharmacy_reorder_tab.h"
#include "screens/pharmacy/pharmacy_suppliers_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The order is fixed by position: showTab() picks a screen by the same index, so a label moved,
// added or removed here needs the same change in the table there. Index 1 must stay the dispense
// queue, because showTab() has no screen to build for it and _load() falls back to it. The legacy
// verification label isn't listed, as tabLabels() appends it at index 8 when it is needed.
const QStringList kTabs = {
    QStringLiteral("Prescription Queue"), QStringLiteral("Dispense Queue"), QStringLiteral("Returns"),
    QStringLiteral("Suppliers"),          QStringLiteral("Purchase Orders"), QStringLiteral("Reorder Alerts"),
    QStringLiteral("Stock"),              QStringLiteral("Reports"),
};

// Matched whole and case-sensitively by mayMarkUrgent(). A screen opened without a role holds an
// empty string, which isn't in the set, so it gets no urgent button.
const QSet<QString> kUrgentRoles = {
    QStringLiteral("NURSE"),     QStringLiteral("MIDWIFE"),   QStringLiteral("PHARMACIST"),
    QStringLiteral("PHARMACY_ADMIN"), QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"),
    QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN"),
};

bool isIpd(const json::object &entry) { return J(entry)["isIPD"].flag(); }

// The notes part that begins with `word` ("Dosage:"), without the word, trimmed; "—" when none.
QString notesPart(const json::object &line, const QString &word)
{
    // Notes are read as parts joined by " | ". From "Dosage: 1 tab | Duration: 5 days" the word
    // "Dosage:" gives "1 tab" and "Duration:" gives "5 days". The first part that begins with the
    // word wins, and the match is case-sensitive.
    const QStringList parts = J(line)["notes"].str().split(QStringLiteral(" | "));
    for (const QString &part : parts)
        if (part.startsWith(word))
            return part.mid(word.size()).trimmed();
    return QStringLiteral("—");
}

// A quantity read by the money rule; exactly 0 counts as 1.
Decimal quantityOf(const json::object &line)
{
    const Decimal q = Decimal::of(jf(line, "quantity"));
    return q.isZero() ? Decimal(1) : q;
}

// An empty `head` leaves the heading out, so the panel holds the text alone.
QFrame *notePanel(const QString &tone, const QString &head, const QString &text)
{
    QFrame *panel = tonedPanel(tone, 4);
    QVBoxLayout *layout = columnOf(panel);
    if (!head.isEmpty()) {
        auto *h = kitText(head, TextRole::Value);
        layout->addWidget(h);
    }
    layout->addWidget(tonedText(tone, clipText(text)));
    return panel;
}

QLabel *sectionHead(const QString &text, const char *tone)
{
    auto *label = plainLabel(text);
    label->setProperty("kit", "sectionHead");
    label->setProperty("tone", tone);
    return label;
}

// A tab that is a screen of its own; `withRole`: one whose actions follow the user's role.
template<typename Tab, bool withRole = false>
QWidget *makeTab(DesktopApi *api, [[maybe_unused]] const QString &role)
{
    // The branch not taken is discarded at compile time, so a tab class needs only the constructor
    // it is used with. Both forms keep the same signature, which lets showTab() hold them in one
    // array of function pointers. The tab is made without a parent and gets one when showTab()
    // adds it to the layout.
    if constexpr (withRole)
        return new Tab(api, role);
    else
        return new Tab(api);
}

} // namespace

// The order of the steps matters. The dispense view's widgets come first, because showTab() and
// redraw() use them without a null check, and the first load starts last, because it redraws too.
// Tab 0 is selected at the start, so the dispense queue is loaded while its view is still hidden.
// A missing role becomes an empty string.
PharmacyScreen::PharmacyScreen(DesktopApi *api, std::optional<QString> role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(role.value_or(QString()))
{
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);

    // The dispense view belongs to the workspace: built once, shown for tab 1.
    m_dispenseView = new QWidget;
    m_dispenseView->setObjectName(QStringLiteral("dispenseQueue"));
    QVBoxLayout *page = scrollingPage(m_dispenseView);
    page->addLayout(titleRow(QStringLiteral("Dispense Queue"), QStringLiteral("Billed and paid prescriptions ready to dispense"),
                             {refreshBtn([this] { spawn(this, _load()); })}));
    m_messageBar = new MessageBar;
    page->addWidget(m_messageBar);
    m_chips = new QWidget;
    // redraw() casts this layout back to QHBoxLayout to add its stretch, so the type has to stay
    // the same in both places.
    new QHBoxLayout(m_chips);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_chips);
    m_progress = thinProgress(0);
    page->addWidget(m_progress);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(12);
    page->addLayout(m_cards);
    page->addStretch(1);

    buildTabs();
    // Stands below the tab row, which buildTabs() has already put at index 0. Hidden or shown, the
    // view stays in this layout for the life of the screen.
    m_root->addWidget(m_dispenseView, 1);
    showTab();
    redraw();
    spawn(this, _load());
}

// The legacy label depends on m_legacyCount, so the number of tabs can change between loads: 8
// labels at a count of 0, 9 at a count of 3, the last reading "Verification (Legacy) (3)". Code
// that changes the count must call buildTabs() afterwards, or the row shown no longer agrees with
// this list.
QStringList PharmacyScreen::tabLabels() const
{
    QStringList labels = kTabs;
    if (m_legacyCount > 0)
        labels << QStringLiteral("Verification (Legacy) (%1)").arg(m_legacyCount);
    return labels;
}

// Makes a whole new row from the current labels and selection instead of editing the old one. The
// first call inserts it at the top, and later calls swap it into the old row's place, so the
// content below isn't moved or rebuilt.
void PharmacyScreen::buildTabs()
{
    WebTabs *fresh = webTabs(tabLabels(), m_selected, [this](int index) { selectTab(index); });
    fresh->setObjectName(QStringLiteral("pharmacyTabs"));
    if (m_tabs) {
        m_root->replaceWidget(m_tabs, fresh);
        // Deletion waits for the event loop, so code of the old row that may still be running can
        // finish first.
        m_tabs->deleteLater();
    } else {
        m_root->insertWidget(0, fresh);
    }
    m_tabs = fresh;
}

void PharmacyScreen::selectTab(int index)
{
    // Checked against the labels as they stand now, so index 8 is accepted only while the legacy
    // tab is shown.
    if (index < 0 || index >= tabLabels().size())
        return;
    m_selected = index;
    m_tabs->setSelected(index);
    showTab();
}

// Each selection builds the tab's screen afresh; the dispense view stays as it is.
void PharmacyScreen::showTab()
{
    // The old screen leaves the layout at once but is destroyed later by the event loop. Clearing
    // m_content matters when the dispense view comes next, since no new screen then replaces the
    // pointer and tabContent() must return null.
    if (m_content) {
        m_root->removeWidget(m_content);
        m_content->deleteLater();
        m_content = nullptr;
    }
    // The tabs by their place in the row; the dispensing view (1) is the screen's own.
    using Make = QWidget *(*)(DesktopApi *, const QString &);
    // This local table hides the label list of the same name. Its places follow that list, with
    // the legacy verification screen added as the ninth, at index 8. The null at index 1 stands
    // for the dispense view.
    static const Make kTabs[] = {makeTab<PharmacyRxQueue, true>, nullptr, makeTab<PharmacyReturns, true>, makeTab<PharmacySuppliers>,
                                 makeTab<PharmacyPurchaseOrders>, makeTab<PharmacyReorder>, makeTab<PharmacyStock>, makeTab<PharmacyReports>,
                                 makeTab<PharmacyVerify>};
    // A null entry and an index outside the table both give no tab, and the dispense view is then
    // shown in its place.
    const bool known = m_selected >= 0 && size_t(m_selected) < std::size(kTabs) && kTabs[m_selected];
    QWidget *tab = known ? kTabs[m_selected](api(), m_role) : nullptr;
    m_dispenseView->setVisible(tab == nullptr);
    if (tab) {
        tab->setObjectName(QStringLiteral("pharmacyTab"));
        m_content = tab;
        m_root->addWidget(tab, 1);
    }
}

// The text is stored unchecked. Any value other than "ipd" or "opd" lists the whole queue, but the
// section headings appear only for exactly "all".
void PharmacyScreen::setFilter(const QString &filter)
{
    m_filter = filter;
    redraw();
}

// Runs two steps in turn: the legacy count, which may fail quietly, then the dispense queue, whose
// failure ends up in m_message. Several loads can overlap, from the refresh button, a hand-over or
// an urgent flip. Each takes a ticket, and only the newest may change the count or the queue.
QCoro::Task<void> PharmacyScreen::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    redraw();
    // The legacy count: any failure leaves the count as it was.
    try {
        auto sitesCall = guarded(this, api()->listSites());
        const json::object sites = co_await std::move(sitesCall);
        const Records siteRows = rows(sites);
        // Only the first site's verify queue is counted. With no sites the count stays as it was.
        if (!siteRows.empty()) {
            const QString siteId = J(siteRows.front())["id"].str();
            auto legacyCall = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/pharmacy/verify-queue"),
                                                 Query().add(QStringLiteral("site_id"), siteId)));
            const json::object legacy = co_await std::move(legacyCall);
            if (m_loads.isNewest(ticket)) {
                const int count = int(rows(legacy).size());
                // showTab() builds the open tab's screen anew and drops whatever was entered
                // there, so an unchanged count must not reach it.
                if (count != m_legacyCount) {
                    m_legacyCount = count;
                    // Covers the legacy tab vanishing while it is open: with the count down to 0
                    // there are 8 labels, index 8 is out of range, and the selection moves to the
                    // dispense queue. The new count has to be stored first, because tabLabels()
                    // reads it, and the selection settled before buildTabs() and showTab() use it.
                    if (m_selected >= tabLabels().size())
                        m_selected = 1;
                    buildTabs();
                    showTab();
                }
            }
        }
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
    }
    auto queueCall = outcome(this, api()->listDispenseQueue());
    Outcome<json::object> got = co_await std::move(queueCall);
    // An overtaken load leaves without clearing m_loading, because the newer load is still to
    // finish and clears it itself.
    if (!m_loads.isNewest(ticket))
        co_return;
    // Sets the queue and the message together. _findHandedOver() later reads a set message as a
    // sign that the queue did not load.
    applyRows(std::move(got), m_queue, m_message);
    m_loading = false;
    redraw();
}

// Splits the queue into two groups and keeps the queue's own order within each. redraw() relies on
// all inpatients coming before the outpatients to place its headings.
Records PharmacyScreen::visibleEntries() const
{
    Records ipd;
    Records opd;
    for (const json::object &entry : m_queue)
        (isIpd(entry) ? ipd : opd).push_back(entry);
    if (m_filter == QLatin1String("ipd"))
        return ipd;
    if (m_filter == QLatin1String("opd"))
        return opd;
    Records all = std::move(ipd);
    all.insert(all.end(), opd.begin(), opd.end());
    return all;
}

// Rebuilds the chips and cards from m_queue, m_filter, m_message, m_loading and m_busyVisits. A
// change to one of these shows only after a call to this method. It touches only the dispense
// view, so it may run while another tab is open.
void PharmacyScreen::redraw()
{
    m_messageBar->setMessage(m_message);
    m_progress->setVisible(m_loading);

    // Filter chips with their counts.
    const int total = int(m_queue.size());
    // Counted over the whole queue and not the filtered list, so the chips keep their numbers
    // whichever filter is on.
    int ipdCount = 0;
    for (const json::object &entry : m_queue)
        ipdCount += isIpd(entry) ? 1 : 0;
    const int opdCount = total - ipdCount;
    QLayout *chipRow = m_chips->layout();
    while (QLayoutItem *item = chipRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<std::tuple<QString, QString, int>> chips = {
        {QStringLiteral("all"), QStringLiteral("All"), total},
        {QStringLiteral("opd"), QStringLiteral("OPD (Outpatient)"), opdCount},
        {QStringLiteral("ipd"), QStringLiteral("IPD (Inpatient)"), ipdCount},
    };
    for (const auto &[value, label, count] : chips) {
        const QString text = count > 0 ? label + QLatin1Char(' ') + QString::number(count) : label;
        // The value is copied into the handler because the chip outlives the local list it comes
        // from.
        QPushButton *chip = btn(text, [this, v = value] { setFilter(v); }, BtnOptions{.primary = m_filter == value});
        chip->setObjectName(QStringLiteral("chip:") + value);
        chipRow->addWidget(chip);
    }
    // The loop above takes out the stretch along with the chips, so each redraw adds it again to
    // keep the chips at the left.
    static_cast<QHBoxLayout *>(chipRow)->addStretch(1);

    // Cards.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A redraw can begin from a button on one of these cards, so the card is deleted later
            // and not on the spot. Until then it is out of the layout but still a child of the
            // page, and hiding it keeps it from showing over the new cards.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const Records visible = visibleEntries();
    if (visible.empty()) {
        // While a load is running, an empty list doesn't yet mean that nothing is pending, so the
        // text waits for the load to end. A filter that matches no entry shows the same text.
        if (!m_loading) {
            QLabel *empty = center(QStringLiteral("No prescriptions pending dispensation"));
            empty->setObjectName(QStringLiteral("emptyQueue"));
            m_cards->addWidget(empty);
        }
        return;
    }
    int visibleIpd = 0;
    for (const json::object &entry : visible)
        visibleIpd += isIpd(entry) ? 1 : 0;
    const int visibleOpd = int(visible.size()) - visibleIpd;
    for (int i = 0; i < int(visible.size()); ++i) {
        // With 2 inpatients and 3 outpatients the headings go before cards 0 and 2. With no
        // inpatients visibleIpd is 0, so the outpatient heading comes before card 0. A group
        // without entries gets no heading.
        if (m_filter == QLatin1String("all")) {
            if (i == 0 && visibleIpd > 0)
                m_cards->addWidget(sectionHead(QStringLiteral("IPD — Inpatient (%1)").arg(visibleIpd), "purple"));
            if (i == visibleIpd && visibleOpd > 0)
                m_cards->addWidget(sectionHead(QStringLiteral("OPD — Outpatient (%1)").arg(visibleOpd), "green"));
        }
        m_cards->addWidget(_card(visible[size_t(i)]));
    }
}

// Builds one card from the entry alone, plus the user's role and the busy visits. Two facts steer
// it: whether the patient is an inpatient, and whether the entry still awaits payment, which
// _isRx() tells from its source. The entry belongs to a list that redraw() drops on return, so the
// button handlers keep copies.
QWidget *PharmacyScreen::_card(const json::object &entry)
{
    const bool inpatient = isIpd(entry);
    const bool awaiting = _isRx(entry);
    const bool urgent = inpatient && J(entry)["ipdPharmacyUrgent"].flag();
    const std::optional<QDateTime> admitted = parseDate(J(entry)["ipdAdmissionDate"].str());
    // Worked out at the moment of drawing, so an open card gains the badge only at the next
    // redraw.
    const bool overADay = _overADay(entry, QDateTime::currentDateTime());
    const Records lines = _items(entry);
    const QString visitId = J(entry)["id"].str();

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    // Header: icon, name, badges; buttons at the right.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new QLabel;
    const QColor iconColour = inpatient ? KitColors::purple : awaiting ? KitColors::amber : KitColors::green;
    icon->setPixmap(KitIcons::icon(Icon::Pill, iconColour).pixmap(20, 20));
    header->addWidget(icon);
    QList<QWidget *> marks;
    QLabel *name = kitText(_pname(entry), TextRole::ListTitle);
    name->setObjectName(QStringLiteral("patientName"));
    marks << name;
    marks << webBadge(J(entry)["visitCode"].str());
    if (inpatient)
        marks << toneBadge(QStringLiteral("IPD"), KitColors::Tones::purple);
    if (urgent)
        marks << toneBadge(QStringLiteral("URGENT"), KitColors::Tones::alarm);
    if (overADay)
        marks << toneBadge(QStringLiteral(">24h Admitted"), KitColors::Tones::red);
    marks << (awaiting ? toneBadge(QStringLiteral("BILLED · AWAITING PAYMENT"), KitColors::Tones::amber)
                       : toneBadge(QStringLiteral("PAID"), KitColors::Tones::green));
    for (QWidget *mark : marks)
        mark->setProperty("cardMark", true);
    header->addWidget(flowRow(marks), 1);
    // Offered for inpatients only, and only to roles that may set the flag. The label shows the
    // present state, and a click asks for the opposite one.
    if (inpatient && mayMarkUrgent(m_role)) {
        QPushButton *flag = btn(urgent ? QStringLiteral("Urgent") : QStringLiteral("Mark Urgent"),
                                [this, visitId] { spawn(this, _urgent(visitId)); },
                                BtnOptions{.danger = urgent, .color = KitColors::red,
                                           .icon = KitIcons::icon(Icon::Alert, urgent ? KitColors::white : KitColors::red)});
        flag->setObjectName(QStringLiteral("urgent"));
        // Off while this visit has a hand-over or flip under way. Buttons of other visits stay on,
        // but m_acting still stops a second action from being sent.
        flag->setEnabled(!m_busyVisits.contains(visitId));
        header->addWidget(flag, 0, Qt::AlignTop);
    }
    // An unpaid entry has no dispense button at all, so the hand-over can start only from a card
    // marked as paid.
    if (!awaiting) {
        QPushButton *give = btn(QStringLiteral("Dispense All"), [this, entry] { spawn(this, _dispense(entry)); },
                                BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Check, KitColors::white)});
        give->setObjectName(QStringLiteral("dispenseAll"));
        give->setEnabled(!J(entry)["isDispensed"].flag() && !m_busyVisits.contains(visitId));
        header->addWidget(give, 0, Qt::AlignTop);
    }
    layout->addLayout(header);

    // Detail line.
    QString detail = shortDate(jf(entry, "createdAt")) + QStringLiteral(" · Invoice ");
    const QString invoiceNumber = J(entry)["invoice"]["invoiceNumber"].str();
    // A dash stands in for a missing number, so the word "Invoice" is never left with nothing
    // after it.
    detail += invoiceNumber.isEmpty() ? QStringLiteral("—") : invoiceNumber;
    if (inpatient && admitted)
        detail += QStringLiteral(" · Admitted ") + shortDate(jf(entry, "ipdAdmissionDate"));
    if (inpatient) {
        QStringList place;
        const QString ward = J(entry)["ipdWard"].str();
        const QString bed = J(entry)["ipdBed"].str();
        if (!ward.isEmpty())
            place << ward;
        if (!bed.isEmpty())
            place << QStringLiteral("Bed ") + bed;
        if (!place.isEmpty())
            detail += QStringLiteral(" · ") + place.join(QStringLiteral(" · "));
    }
    QLabel *detailLabel = kitText(clipText(detail), TextRole::Note);
    detailLabel->setObjectName(QStringLiteral("detail"));
    layout->addWidget(detailLabel);

    // Notes.
    if (awaiting) {
        layout->addWidget(notePanel(QStringLiteral("amber"), {},
                                    QStringLiteral("Prescription billed — prepare medications. Dispense once payment is collected by cashier.")));
    } else if (J(entry)["status"].str() == QLatin1String("CLOSED")) {
        layout->addWidget(notePanel(QStringLiteral("blue"), {},
                                    QStringLiteral("Visit is closed — patient paid and was seen by the doctor. Please dispense and hand over the medications.")));
    } else if (const QString text = J(entry)["prescriptionText"].str(); J(entry)["prescriptionText"].isString() && !text.isEmpty()) {
        layout->addWidget(notePanel(QString(), QStringLiteral("Doctor's Prescription Notes"), text));
    }

    // Lines.
    QList<Column> columns;
    columns << Column{.header = QStringLiteral("Item"), .flex = 4, .text = [](const json::object &l) {
        const QString n = _lineName(l, QString());
        return n.isEmpty() ? QStringLiteral("—") : n;
    }};
    columns << Column{.header = QStringLiteral("Dosage"), .flex = 3, .text = [](const json::object &l) { return _dose(l); }};
    columns << Column{.header = QStringLiteral("Duration"), .flex = 2, .text = [](const json::object &l) { return _dur(l); }};
    columns << Column{.header = QStringLiteral("Qty"), .flex = 1, .text = [](const json::object &l) {
        // A line without a quantity shows 1, the same figure the dispense dialog fills in for it.
        return J(l)["quantity"].has() ? J(l)["quantity"].str() : QStringLiteral("1");
    }, .kind = CellKind::Badge};
    columns << Column{.header = QStringLiteral("Unit Price"), .flex = 2, .text = [](const json::object &l) {
        return ugx(Money::of(jf(l, "unitPrice")));
    }};
    columns << Column{.header = QStringLiteral("Amount"), .flex = 2, .text = [](const json::object &l) { return ugx(_line(l)); }};
    RecordsTable *lineTable = table(columns, lines);
    lineTable->setFitToRows(true);
    lineTable->setObjectName(QStringLiteral("lines"));
    layout->addWidget(lineTable);

    QLabel *totalLabel = plainLabel(QStringLiteral("Grand Total   ") + ugx(_total(entry)));
    totalLabel->setProperty("kit", "total");
    totalLabel->setObjectName(QStringLiteral("grandTotal"));
    totalLabel->setAlignment(Qt::AlignRight);
    layout->addWidget(totalLabel);

    QFrame *card = webCard(body);
    card->setObjectName(QStringLiteral("entry:") + visitId);
    // For inpatients urgency and length of stay decide, and payment doesn't: an urgent unpaid
    // inpatient is red and a calm one purple. Only outpatients turn amber while unpaid and green
    // once paid.
    const char *tone = inpatient ? ((urgent || overADay) ? "red" : "purple") : (awaiting ? "amber" : "green");
    card->setProperty("tone", tone);
    return card;
}

// Opens a dialog with one quantity field per line and sends the hand-over when it is confirmed.
// The entry is taken by value because the coroutine goes on after the card and the queue it came
// from may have been replaced. The lines are read once, so the dialog, the check and the request
// all work on the same list in the same order.
QCoro::Task<void> PharmacyScreen::_dispense(json::object entry)
{
    const Records lines = _items(entry);
    if (lines.empty()) {
        toast(QStringLiteral("No billed medicines on this visit: add them to the bill first"));
        co_return;
    }
    const QString visitId = J(entry)["id"].str();
    // The fields outlive each redraw of the dialog's body.
    auto fields = std::make_shared<QList<QPointer<TextField>>>();
    const QString subtitle = _pname(entry) + QStringLiteral(" · ") + J(entry)["visitCode"].str();
    auto valid = [fields] {
        for (const QPointer<TextField> &f : *fields)
            if (!f || !wholeAbove0(f->text()))
                return false;
        return true;
    };
    BodyBuilder body = [this, fields, lines, subtitle](std::function<void()> redrawDialog) -> QWidget * {
        // Only the first build creates the fields. Later builds put the same ones into a new box,
        // so what the user has typed survives the redraw.
        if (fields->isEmpty()) {
            for (const json::object &line : lines) {
                TextField *field = tf(TfOptions{.number = true, .width = 80});
                // Filled in before the signal is connected, so the starting value doesn't set off
                // a redraw in the middle of building the body. A starting quantity that isn't a
                // whole number, such as 1.5, has to be corrected before the dialog counts as
                // valid.
                field->setText(J(line)["quantity"].has() ? J(line)["quantity"].str() : QStringLiteral("1"));
                QObject::connect(field, &TextField::textChanged, field, [redrawDialog] { redrawDialog(); });
                fields->append(field);
            }
        }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(kitText(subtitle, TextRole::Hint));
        for (int i = 0; i < int(lines.size()); ++i) {
            auto *row = new QHBoxLayout;
            row->addWidget(kitText(_lineName(lines[size_t(i)], QStringLiteral("Item")), TextRole::Body), 1);
            if (TextField *field = fields->value(i))
                row->addWidget(field);
            layout->addLayout(row);
        }
        return box;
    };
    Action confirm = [this, fields, lines, visitId]() -> QCoro::Task<void> {
        QList<qint64> quantities;
        // Reads the fields again at the moment of confirming. The quantities are collected in line
        // order, since dispenseLines() pairs them with the lines by index.
        for (const QPointer<TextField> &f : *fields) {
            const std::optional<qint64> q = f ? wholeAbove0(f->text()) : std::nullopt;
            if (!q) {
                toast(QStringLiteral("Enter a whole quantity above zero for every line"));
                co_return;
            }
            quantities << *q;
        }
        // One hand-over at a time; this visit's button stays off until the reload shows it.
        auto hold = m_acting.tryHold();
        if (!hold || m_busyVisits.contains(visitId))
            co_return;
        m_busyVisits.insert(visitId);
        redraw();
        const json::array body = dispenseLines(lines, quantities);
        // Used when it is unclear whether the hand-over was saved: `find` reloads the queue and
        // looks for the visit there.
        WriteCheck check{.what = QStringLiteral("the hand-over"),
                         .notSavedNote = QStringLiteral("no stock was drawn"),
                         .find = [this, visitId] { return _findHandedOver(visitId); }};
        auto sent = guarded(this, run([this, visitId, body]() -> QCoro::Task<void> {
            return discarded(api()->dispense(visitId, body));
        }, QStringLiteral("Drugs dispensed. Stock has been reduced."), check));
        const bool ok = co_await std::move(sent);
        // Only a success reloads here. The visit stays in m_busyVisits until the reload is done,
        // so the old card can't be used to dispense again. After a failure the button simply comes
        // back on.
        if (ok) {
            auto reload = guarded(this, _load());
            co_await std::move(reload);
        }
        m_busyVisits.remove(visitId);
        redraw();
    };
    auto shown = guarded(this, dialog(QStringLiteral("Dispense All"), body, QStringLiteral("Confirm dispensing"), confirm,
                                      DialogOptions{.enabled = valid}));
    co_await std::move(shown);
}

// Gives three answers: true when the visit has left the queue, false when it is still listed, and
// none when the reload failed and an old queue would prove nothing.
QCoro::Task<std::optional<bool>> PharmacyScreen::_findHandedOver(QString visitId)
{
    auto reload = guarded(this, _load());
    co_await std::move(reload);
    if (m_message)
        co_return std::nullopt; // the queue did not load: nothing to tell from
    // A visit leaves the queue once its medicines are handed over.
    for (const json::object &entry : m_queue)
        if (J(entry)["id"].str() == visitId)
            co_return false;
    co_return true;
}

// Asks the server to flip the flag and sends no wanted state, so a repeated request would undo the
// first. The hold and the busy mark keep a double click from sending two.
QCoro::Task<void> PharmacyScreen::_urgent(QString visitId)
{
    auto hold = m_acting.tryHold();
    if (!hold || m_busyVisits.contains(visitId))
        co_return;
    m_busyVisits.insert(visitId);
    redraw();
    auto sent = guarded(this, run([this, visitId]() -> QCoro::Task<void> {
        auto flip = call(QStringLiteral("POST"), ApiPath("/api/pharmacy/dispense-queue/{}/toggle-urgent", visitId));
        co_await std::move(flip);
    }, QStringLiteral("Updated")));
    const bool ok = co_await std::move(sent);
    // The flag isn't changed locally; the reload brings the new state, and the visit stays busy
    // until then.
    if (ok) {
        auto reload = guarded(this, _load());
        co_await std::move(reload);
    }
    m_busyVisits.remove(visitId);
    redraw();
}

// ---- Readers --------------------------------------------------------------------------------

Records PharmacyScreen::_items(const json::object &entry)
{
    // The first list found ends the search even if it is empty. An empty billedPrescriptions thus
    // hides filled drugItems, and _dispense() then reports that there are no billed medicines.
    for (const char *key : {"billedPrescriptions", "drugItems", "invoiceItems"})
        if (J(entry)[key].isList())
            return jl(jf(entry, key));
    return {};
}

// Marks an entry that is billed but not yet paid. It decides the payment badge, whether the
// dispense button exists and how _total() gets its sum.
bool PharmacyScreen::_isRx(const json::object &entry)
{
    return J(entry)["source"].isString() && J(entry)["source"].str() == QLatin1String("prescription");
}

QString PharmacyScreen::_pname(const json::object &entry)
{
    if (!J(entry)["patient"].isObject())
        return QStringLiteral("Walk-in Customer");
    return J(entry)["patient"]["firstName"].str() + QLatin1Char(' ') + J(entry)["patient"]["lastName"].str();
}

// Lines come in two shapes, told apart by drugName. One with a drugName is priced here: 500 a unit
// times 3 gives 1500, and a quantity of 0 counts as 1 and gives 500. One without it is an invoice
// line and brings its own lineTotal.
Money PharmacyScreen::_line(const json::object &line)
{
    if (!J(line)["drugName"].has())
        return Money::of(jf(line, "lineTotal"));
    return Money::of(jf(line, "unitPrice")).times(quantityOf(line));
}

// A line with a drugName has fields of its own: dosage "500 mg" and frequency "twice daily" give
// "500 mg · twice daily", and an empty one is left out with its separator. Other lines carry the
// dosage inside their notes.
QString PharmacyScreen::_dose(const json::object &line)
{
    if (!J(line)["drugName"].has())
        return notesPart(line, QStringLiteral("Dosage:"));
    QStringList parts;
    for (const char *key : {"dosage", "frequency"}) {
        const QString text = J(line)[key].str();
        if (!text.isEmpty())
            parts << text;
    }
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" · "));
}

QString PharmacyScreen::_dur(const json::object &line)
{
    if (!J(line)["drugName"].has())
        return notesPart(line, QStringLiteral("Duration:"));
    return J(line)["duration"].has() ? J(line)["duration"].str() : QStringLiteral("—");
}

QString PharmacyScreen::_lineName(const json::object &line, const QString &fallback)
{
    for (const char *key : {"drugName", "description", "itemName"})
        if (J(line)[key].has())
            return J(line)[key].str();
    return fallback;
}

// A paid entry shows the invoice's own total, even where the lines add up to something else. An
// unpaid one is summed from unit price times quantity for every line, without the lineTotal that
// _line() takes for lines lacking a drugName.
Money PharmacyScreen::_total(const json::object &entry)
{
    if (!_isRx(entry))
        return Money::of(jf(jm(jf(entry, "invoice")), "totalAmount"));
    Money total;
    for (const json::object &line : _items(entry))
        total += Money::of(jf(line, "unitPrice")).times(quantityOf(line));
    return total;
}

bool PharmacyScreen::_overADay(const json::object &entry, const QDateTime &now)
{
    if (!isIpd(entry))
        return false;
    const std::optional<QDateTime> admitted = parseDate(J(entry)["ipdAdmissionDate"].str());
    if (!admitted)
        return false;
    // Integer division drops the part hour, so 24 h 59 min counts as 24 and isn't over, while 25 h
    // is. An admission date in the future gives a negative number and so false.
    return admitted->secsTo(now) / 3600 > 24;
}

// Pairs lines and quantities by index, so both must be in the same order and of the same length. A
// quantity missing at the end would be sent as 0.
json::array PharmacyScreen::dispenseLines(const Records &lines, const QList<qint64> &quantities)
{
    json::array out;
    for (int i = 0; i < int(lines.size()); ++i) {
        const json::object &line = lines[size_t(i)];
        json::object o;
        const json::value *name = nullptr;
        // Takes the first of the three names that is present and not null. A null value resets the
        // pointer so that the next key gets its turn, and once a name is found the later keys are
        // passed over.
        for (const char *key : {"drugName", "description", "itemName"})
            if (!name && (name = jf(line, key)) && name->is_null())
                name = nullptr;
        o["name"] = name ? *name : json::value(nullptr);
        o["itemName"] = name ? *name : json::value(nullptr);
        // Left out altogether when the line has no stock item, unlike the price and notes below,
        // which are sent as null.
        if (const json::value *itemId = jf(line, "inventoryItemId"); itemId && !itemId->is_null())
            o["itemId"] = *itemId;
        o["qty"] = quantities.value(i);
        const json::value *price = jf(line, "unitPrice");
        o["unitPrice"] = price ? *price : json::value(nullptr);
        const json::value *notes = jf(line, "notes");
        o["notes"] = notes ? *notes : json::value(nullptr);
        out.push_back(std::move(o));
    }
    return out;
}

std::optional<qint64> PharmacyScreen::wholeAbove0(const QString &text)
{
    bool ok = false;
    // The whole text must be a number: " 12 " gives 12, while "2.5", "1,000", an empty field or a
    // number too large for 64 bits gives none. The dialog's check and its confirm action both use
    // this rule, so they can't disagree.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

bool PharmacyScreen::mayMarkUrgent(const QString &role) { return kUrgentRoles.contains(role); }
