/*
 * Shows a site's lab orders in a filterable table and moves each order on through its steps, from
 * the first status change to result entry and printing. The constructor builds the widgets and
 * starts boot, which finds the site before asking for any list. load then replaces m_orders and
 * works out one m_derived entry per order, at the same index. refresh reads those two with the
 * search, date and status filters and hands the table the places to show. Actions run as
 * coroutines that reload the orders after a successful change, so what is on screen comes from the
 * server's reply.
 */
#include "screens/lab/lab_screen.h"

#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/number_input.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/lab/lab_rules.h"
#include "screens/lab/lab_screen_parts.h"

#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using namespace LabRules;
using namespace labparts;

namespace {

// The position in this list is the filter's number. "ALL" must stay first, since refresh takes 0
// to mean no status filter and load stores only positions above 0. The buttons are made in this
// order too.
const QStringList kStatusFilters = {QStringLiteral("ALL"), QStringLiteral("ORDERED"), QStringLiteral("SAMPLE_COLLECTED"),
                                    QStringLiteral("PROCESSING"), QStringLiteral("COMPLETED")};

// What a search reads of an order: the patient's first and last names, code and phone, joined by
// blanks, in lower case.
QString searchText(const json::object &order)
{
    // The patient's fields found in one pass over its members, not one search each.
    J parts[4];
    if (const json::value *patient = jf(order, "patient"); patient && patient->is_object()) {
        for (const auto &member : patient->get_object()) {
            const std::string_view key = member.key();
            // Each field goes to a fixed slot, so the joined text has the same order whatever the
            // order of the JSON members. Other members get -1 and are skipped.
            const int at = key == "firstName" ? 0 : key == "lastName" ? 1 : key == "patientCode" ? 2 : key == "phone" ? 3 : -1;
            if (at >= 0)
                parts[at] = J(member.value());
        }
    }
    // The blank between the names lets a term such as "ama mensah" match across first and last
    // name. The text is folded here because refresh lowers the typed term before it compares.
    return foldedJoin({parts[0], parts[1], parts[2], parts[3]}, ' ');
}

QPair<QColor, QColor> toneOf(const KitColors::Tone &tone) { return {tone.bg, tone.fg}; }

// CANCELLED has a tone although it has no filter button, because such orders still appear under
// "ALL". A status not named here gets the tone of an ordered one.
QPair<QColor, QColor> statusTone(const QString &status)
{
    using namespace KitColors::Tones;
    if (status == QLatin1String("SAMPLE_COLLECTED"))
        return toneOf(blue);
    if (status == QLatin1String("PROCESSING"))
        return toneOf(amber);
    if (status == QLatin1String("COMPLETED"))
        return toneOf(green);
    if (status == QLatin1String("CANCELLED"))
        return toneOf(red);
    return toneOf(KitColors::Tones::labOrdered);
}

// A flag that is not listed, the empty one included, is coloured as normal.
QColor flagColor(const QString &flag)
{
    if (flag == QLatin1String("HIGH") || flag == QLatin1String("CRITICAL"))
        return KitColors::Tones::red.fg;
    if (flag == QLatin1String("LOW"))
        return KitColors::Tones::amber.fg;
    return KitColors::Tones::green.fg;
}


// Names at most two tests so that the cell stays short. An order of five tests reads "A · B  +3
// more", and one of two has no suffix.
QString testsCell(const json::object &order)
{
    const Records list = tests(order);
    QStringList names;
    for (size_t i = 0; i < list.size() && i < 2; ++i)
        names.append(testName(list[i]));
    QString out = names.join(QStringLiteral(" · "));
    if (list.size() > 2)
        out += QStringLiteral("  +") + QString::number(list.size() - 2) + QStringLiteral(" more");
    return out;
}

// Gives an empty text for a missing or unreadable time, which the details dialog uses to leave the
// time out of a result's heading.
QString seconds(const json::value *value)
{
    const std::optional<QDateTime> at = J(value).date();
    return at ? at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Closes the dialog the widget sits in (an action inside an info dialog's body).
void closeDialogOf(QWidget *widget)
{
    // The walk starts at the widget itself and stops at the nearest dialog, so an outer dialog
    // stays open. A null widget ends the loop at once, which covers a body that has already been
    // deleted.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
            return;
        }
    }
}

} // namespace

// The widgets must all exist before the closing refresh, which writes to the search box, date
// buttons, counts, table and empty notice without testing them for null.
LabScreen::LabScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("labQueue"));
    QVBoxLayout *page = scrollingPage(this);

    QPushButton *order = btn(QStringLiteral("Order tests"), [this] { openNewOrder(); },
                             BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    order->setObjectName(QStringLiteral("orderTests"));
    page->addLayout(titleRow(QStringLiteral("Lab Queue"), QStringLiteral("Laboratory orders of this site"),
                             {refreshBtn([this] { reload(); }, QString()), order}));

    m_error = messageBar(std::nullopt);
    m_error->setObjectName(QStringLiteral("labError"));
    page->addWidget(m_error);

    auto *filters = new QHBoxLayout;
    filters->setSpacing(8);
    m_search = tf(TfOptions{.hint = QStringLiteral("Search by patient name, code, or phone…"),
                            .onChanged = [this](const QString &) { refresh(); }, .width = 320});
    m_search->setObjectName(QStringLiteral("labSearch"));
    // The screen and the flag are passed to the inner coroutine as parameters, not captured.
    // Parameters are copied into the coroutine's frame, while captures belong to the temporary
    // lambda and would be gone after the first suspension.
    const auto pick = [this](bool from) {
        spawn(this, [](LabScreen *self, bool isFrom) -> QCoro::Task<void> {
            auto asked = guarded(self, self->pickDate(isFrom ? self->m_from : self->m_to));
            // No value means that no day was picked, and the earlier day then stays in force.
            const std::optional<QString> day = co_await std::move(asked);
            if (!day)
                co_return;
            (isFrom ? self->m_from : self->m_to) = *day;
            self->refresh();
        }(this, from));
    };
    m_fromButton = btn(QStringLiteral("From"), [pick] { pick(true); });
    m_fromButton->setObjectName(QStringLiteral("fromDate"));
    m_toButton = btn(QStringLiteral("To"), [pick] { pick(false); });
    m_toButton->setObjectName(QStringLiteral("toDate"));
    // The dates are emptied before the search text, so that the refresh set off by the text change
    // already sees all three filters cleared. The chosen status is left as it is.
    m_clear = btn(QStringLiteral("Clear"), [this] {
        m_from.clear();
        m_to.clear();
        m_search->setText(QString()); // refreshes
        // When the search box was already empty its text does not change, so clearing dates alone
        // depends on this call.
        refresh();
    });
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    filters->addWidget(m_search);
    filters->addWidget(m_fromButton);
    filters->addWidget(kitText(QStringLiteral("to"), TextRole::Hint));
    filters->addWidget(m_toButton);
    filters->addWidget(m_clear);
    filters->addStretch();
    page->addLayout(filters);

    // Stays empty here; the first refresh puts the status buttons and the count into it.
    m_statusRow = new QHBoxLayout;
    m_statusRow->setSpacing(8);
    page->addLayout(m_statusRow);
    m_count = kitText(QString(), TextRole::Hint);
    m_count->setObjectName(QStringLiteral("shownCount"));

    QList<Column> columns;
    columns.append(Column{.header = QStringLiteral("Patient"), .flex = 8, .text = [](const json::object &o) {
        const J patient = J(o)["patient"];
        // Trimming drops the joining blank when one of the two names is missing.
        const QString name = (patient["firstName"].str() + QLatin1Char(' ') + patient["lastName"].str()).trimmed();
        const QString code = patient["patientCode"].str();
        return code.isEmpty() ? name : name + QStringLiteral(" · ") + code;
    }, .bold = true});
    columns.append(Column{.header = QStringLiteral("Tests"), .flex = 6, .text = testsCell});
    // Text and badge colour both go through statusOf, so they use the status read at load instead
    // of searching the order's JSON again for each cell.
    columns.append(Column{.header = QStringLiteral("Status"), .flex = 7,
                          .text = [this](const json::object &o) { return statusText(statusOf(o)); },
                          .kind = CellKind::Badge,
                          .badgeColors = [this](const json::object &o) { return statusTone(statusOf(o)); },
                          .labels = {statusText(QStringLiteral("ORDERED")), statusText(QStringLiteral("SAMPLE_COLLECTED")),
                                     statusText(QStringLiteral("PROCESSING")), statusText(QStringLiteral("COMPLETED")),
                                     statusText(QStringLiteral("CANCELLED"))}});
    columns.append(Column{.header = QStringLiteral("Payment"), .flex = 4,
                          .text = [](const json::object &o) {
                              return J(o)["invoicePaid"].flag() ? QStringLiteral("Paid") : QStringLiteral("Unpaid");
                          },
                          .kind = CellKind::Badge, .badgeColors = [](const json::object &o) {
                              return toneOf(J(o)["invoicePaid"].flag() ? KitColors::Tones::green : KitColors::Tones::amber);
                          },
                          .labels = {QStringLiteral("Paid"), QStringLiteral("Unpaid")}});
    columns.append(Column{.header = QStringLiteral("Ordered"), .flex = 6,
                          .text = [this](const json::object &o) { return orderedText(o); }});
    // An order without a next step has an empty cell. One locked before completion reads "Awaiting
    // Payment" but cannot be pressed, as offeredStep gives nothing for it. The labels dereference
    // nextStep for ORDERED and PROCESSING, so LabRules must keep a step for both.
    columns.append(Column{.header = QStringLiteral("Actions"), .flex = 5,
                          .text = [this](const json::object &o) {
                              const std::optional<Step> step = nextStep(statusOf(o));
                              if (!step)
                                  return QString();
                              if (step->target == QLatin1String("COMPLETED") && locked(o))
                                  return QStringLiteral("Awaiting Payment");
                              return offeredStep(o).value_or(QString());
                          },
                          .kind = CellKind::Button,
                          .onPress = [this](int, const json::object &o) { advance(o); },
                          .pressable = [this](const json::object &o) { return offeredStep(o).has_value(); },
                          .labels = {nextStep(QStringLiteral("ORDERED"))->label, nextStep(QStringLiteral("PROCESSING"))->label,
                                     QStringLiteral("Awaiting Payment")}});
    // The order's details also open with a tap anywhere on its row.
    columns.append(Column{.header = QString(), .flex = 1,
                          .text = [](const json::object &) { return QStringLiteral("Order details"); },
                          .kind = CellKind::IconButton,
                          .onPress = [this](int, const json::object &o) { openDetail(o); },
                          .icon = Icon::Eye});
    // The text and pressable use the same test, so an order that cannot be printed has neither a
    // label nor a working button. The printer column below follows the same rule.
    columns.append(Column{.header = QString(), .flex = 1,
                          .text = [](const json::object &o) { return printable(o) ? QStringLiteral("Select tests to print") : QString(); },
                          .kind = CellKind::IconButton,
                          .onPress = [this](int, const json::object &o) { selectPrint(o); },
                          .pressable = [](const json::object &o) { return printable(o); },
                          .icon = Icon::Tasks});
    columns.append(Column{.header = QString(), .flex = 1,
                          .text = [](const json::object &o) { return printable(o) ? QStringLiteral("Print results") : QString(); },
                          .kind = CellKind::IconButton,
                          .onPress = [this](int, const json::object &o) { printOrder(o); },
                          .pressable = [](const json::object &o) { return printable(o); },
                          .icon = Icon::Printer});
    // The row number counts the rows shown, not the places in m_orders, so the order is fetched
    // from the table's model. A number outside the model's rows is ignored.
    m_table = table(columns, {}, TableOptions{.onTap = [this](int r) {
        if (r >= 0 && r < m_table->recordsModel()->rowCount())
            openDetail(m_table->recordsModel()->record(r));
    }});
    m_table->setObjectName(QStringLiteral("labTable"));
    page->addWidget(m_table);
    m_empty = center(QStringLiteral("No lab orders found"));
    m_empty->setObjectName(QStringLiteral("noOrders"));
    page->addWidget(m_empty);
    page->addStretch();

    // Draws the buttons and the empty notice before any reply has come. It reads m_orders, which
    // must therefore point to a list, even an empty one, from the start.
    refresh();
    spawn(this, boot());
}

// Asks for the orders again but not for the catalogue or the panels, which boot loads once.
void LabScreen::reload() { spawn(this, load()); }

// The reference leads into the table's model, so it should not be kept across a refresh, which may
// give the model new rows.
const Records &LabScreen::shown() const { return m_table->recordsModel()->records(); }

// The site must be known first, because both the catalogue and the order requests carry m_siteId.
// The catalogue and panels are then started side by side, and the orders do not wait for them.
QCoro::Task<void> LabScreen::boot()
{
    // No site: the lists are asked for without one.
    auto site = guarded(this, firstSiteIdIfAny(api()));
    const QString siteId = co_await std::move(site);
    if (!siteId.isEmpty())
        m_siteId = siteId;
    spawn(this, loadList(true));
    spawn(this, loadList(false));
    co_await load();
}

// Fills m_catalogue when the flag is true and m_panels when it is false. A failure shows no
// message and leaves the list as it was.
QCoro::Task<void> LabScreen::loadList(bool catalogue)
{
    auto asked = outcome(this, catalogue ? call(QStringLiteral("GET"), "/api/service-catalog",
                                                Query().addIfSet(QStringLiteral("site_id"), m_siteId))
                                         : call(QStringLiteral("GET"), "/api/lab-panels"));
    Outcome<json::object> got = co_await std::move(asked);
    if (!got.value)
        co_return; // result entry then works from the order's own values
    Records list = rows(*got.value);
    if (catalogue) {
        m_catalogue.clear();
        for (json::object &item : list) {
            // The category is matched by part and without regard to case, so "Laboratory" and
            // "LAB" are both kept. Items are moved out of the local list, which is not read again.
            if (J(item)["category"].str().toLower().contains(QLatin1String("lab")))
                m_catalogue.push_back(std::move(item));
        }
    } else {
        m_panels = std::move(list);
    }
}

QCoro::Task<void> LabScreen::load()
{
    // Taken before the request goes out, so tickets follow the order of asking. If two reloads
    // overlap and the first reply comes last, it is dropped, whether it holds orders or a failure.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto asked = outcome(this, call(QStringLiteral("GET"), "/api/lab-orders",
                                    Query().addIfSet(QStringLiteral("site_id"), m_siteId)));
    Outcome<json::object> got = co_await std::move(asked);
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.failure) {
        // The earlier orders and their derived values stay in place, so a failed reload adds a
        // message without emptying the table.
        m_error->setMessage(failureText(got.failure));
    } else {
        // A new list is made instead of changing the old one, because the table was handed the old
        // one and goes on using it until refresh gives it new rows.
        m_orders = std::make_shared<const Records>(rows(std::move(*got.value)));
        // m_base holds places in the old list. Without this reset a narrowing search would apply
        // them to the new list and read the wrong orders, or places beyond its end.
        m_baseFor.reset();
        m_orderedByMinute.clear();
        m_derived.clear();
        m_derived.reserve(m_orders->size());
        // Orders made in the same quarter hour (UTC) fall on the same local day in every time
        // zone, so each quarter hour's day is worked out once rather than once an order.
        QuarterHourDays daysByQuarter;
        // Orders created at 10:02 and 10:14 UTC share one result, while one at 10:16 needs its
        // own. An order without a readable day gets an empty text, which refresh lets through any
        // date filter.
        const auto dayOf = [&daysByQuarter](const json::object &order) {
            return daysByQuarter(jf(order, "createdAt"), [&order](const json::value *) { return localDay(order).value_or(QString()); });
        };
        // The few statuses are read once each and shared by their orders.
        std::vector<std::pair<std::string, std::pair<QString, int>>> statuses;
        // Looks the raw text up among the statuses already met, so the conversion and the filter
        // search run once for each distinct status. The limit of 32 keeps this linear search
        // short; further statuses are still read correctly, only not remembered. A status that is
        // not text is never remembered.
        const auto statusOfOrder = [&statuses](const json::object &order) -> std::pair<QString, int> {
            const json::value *v = jf(order, "status");
            const bool isText = v && v->is_string();
            if (isText) {
                const std::string_view raw(v->get_string());
                for (const auto &[known, read] : statuses)
                    if (known == raw)
                        return read;
            }
            const QString status = text(order, "status");
            const qsizetype filter = kStatusFilters.indexOf(status);
            // PROCESSING gives 3. CANCELLED is not in the list and gives -1, and so would an order
            // whose status was literally "ALL", so neither is counted under a status button.
            std::pair<QString, int> read{status, filter > 0 ? int(filter) : -1};
            if (isText && statuses.size() < 32)
                statuses.emplace_back(std::string(v->get_string()), read);
            return read;
        };
        // Exactly one entry is added per order and in the same order, so m_derived[i] belongs to
        // m_orders[i]. refresh and derivedOf rely on this. The short date is left unset until a
        // row asks for it.
        for (const json::object &order : *m_orders) {
            auto [status, filter] = statusOfOrder(order);
            m_derived.push_back(Derived{dayOf(order), searchText(order), status, std::nullopt, filter});
        }
        m_error->setMessage(std::nullopt);
        // A completed order is now in the list as it is; one whose completion is still posting
        // stays without a step until its own reload.
        m_completing.removeIf([this](const QString &id) {
            // An id is dropped when no post is recorded for it or when its post has ended, and the
            // order can then be offered a step again if its status has one.
            const auto posting = m_posting.find(id);
            return posting == m_posting.end() || !posting->second.isBusy();
        });
        // Tells the next refresh to hand the rows over even if the same places are shown, since
        // the orders at those places are new.
        m_loadedSinceShown = true;
    }
    refresh();
}

// Gives null for an order that has no place in the current list, so callers must be ready to read
// the order's own JSON.
const LabScreen::Derived *LabScreen::derivedOf(const json::object &order) const
{
    // The table's rows are places of m_orders, so a row's order lies within it.
    const std::optional<size_t> place = placeIn(*m_orders, order);
    // The size test also gives null while load is still filling m_derived, when a place could lie
    // beyond its end.
    return place && m_derived.size() == m_orders->size() ? &m_derived[*place] : nullptr;
}

QString LabScreen::orderedText(const json::object &order) const
{
    const Derived *d = derivedOf(order);
    if (!d)
        return shortDate(jf(order, "createdAt"));
    // Worked out at the first request and kept with the order, so load does not pay for it.
    // m_orderedByMinute in turn shares the text between orders whose times fall together.
    if (!d->ordered)
        d->ordered = m_orderedByMinute(jf(order, "createdAt"), [](const json::value *at) { return shortDate(at); });
    return *d->ordered;
}

QString LabScreen::statusOf(const json::object &order) const
{
    const Derived *d = derivedOf(order);
    return d ? d->status : text(order, "status");
}

// Both the Actions column and the details dialog use this answer to decide whether a step can be
// pressed. advance looks only at the status and does not repeat the lock and completion tests.
std::optional<QString> LabScreen::offeredStep(const json::object &order) const
{
    // Read for every row when the table measures its buttons: only a step to completion can be
    // locked, and only an order being completed needs its id.
    const std::optional<Step> step = nextStep(statusOf(order));
    if (!step || (step->target == QLatin1String("COMPLETED") && locked(order))
        || (!m_completing.isEmpty() && m_completing.contains(text(order, "id"))))
        return std::nullopt;
    return step->label;
}

// Works in three stages: the orders that pass the search and dates, then their counts and the
// chosen status, then the widgets. It can be called at any time after construction, and it touches
// the table only when the rows or their buttons may have changed.
void LabScreen::refresh()
{
    const QString term = m_search->text().trimmed().toLower();
    // The same tests as LabRules::dateOk and searchOk, on the texts worked out at load. A text
    // holding the term holds every part of it, so with the same dates a search holding the last
    // one reads only the orders the last one let through, in their order.
    const bool narrowing = m_baseFor && std::get<1>(*m_baseFor) == m_from && std::get<2>(*m_baseFor) == m_to
                           && term.contains(std::get<0>(*m_baseFor));
    const auto passes = [&](size_t i) {
        const Derived &d = m_derived[i];
        // Days are compared as text, so they must be in a form that sorts by date, such as
        // yyyy-MM-dd. Both ends are included: the same day in both fields keeps that day's orders.
        // An empty bound is open.
        const bool dayOk = d.day.isEmpty() || ((m_from.isEmpty() || d.day >= m_from) && (m_to.isEmpty() || d.day <= m_to));
        return dayOk && (term.isEmpty() || d.haystack.contains(term));
    };
    std::vector<size_t> base;
    // Going from "am" to "ama" reads only the orders that matched "am". Going back to "am" scans
    // the whole list, since "am" does not contain "ama". A change of either date does the same.
    if (narrowing) {
        for (size_t i : m_base)
            if (passes(i))
                base.push_back(i);
    } else {
        for (size_t i = 0; i < m_orders->size(); ++i)
            if (passes(i))
                base.push_back(i);
    }
    // Kept from before the status filter, so pressing another status button can reuse it without
    // losing orders of the other statuses.
    m_base = base;
    m_baseFor.emplace(term, m_from, m_to);
    // Each order's status filter was found at load: here only numbers are compared, and the
    // buttons' counts are made in the same pass.
    const qsizetype wanted = kStatusFilters.indexOf(m_status);
    std::vector<qsizetype> counts(size_t(kStatusFilters.size()), 0);
    std::vector<size_t> shownIndex;
    for (size_t i : base) {
        const int filter = m_derived[i].filter;
        if (filter > 0)
            ++counts[size_t(filter)];
        // With no status chosen all orders of the base are shown, those with filter -1 included.
        // The test for a positive filter stops an unknown m_status, which also gives -1, from
        // matching them.
        if (wanted == 0 || (filter > 0 && filter == wanted))
            shownIndex.push_back(i);
    }
    // Counts the whole base, so it can exceed the sum of the others: two ORDERED, two COMPLETED
    // and one CANCELLED order give 5 here.
    counts[0] = qsizetype(base.size());
    // Comparing the places is enough only while the list is unchanged, so a fresh load counts as
    // different rows.
    const bool sameRows = !m_loadedSinceShown && shownIndex == m_shownIndex;
    if (!sameRows)
        m_shownIndex = std::move(shownIndex);

    m_fromButton->setText(m_from.isEmpty() ? QStringLiteral("From") : m_from);
    m_toButton->setText(m_to.isEmpty() ? QStringLiteral("To") : m_to);
    // The status is left out, because Clear does not reset it. With only a status chosen, both the
    // Clear button and the result count stay hidden.
    const bool filtered = !term.isEmpty() || !m_from.isEmpty() || !m_to.isEmpty();
    m_clear->setVisible(filtered);

    // The five buttons are made once; a refresh gives them their counts and the selected look.
    if (m_statusButtons.isEmpty()) {
        for (const QString &status : kStatusFilters) {
            // The status is captured by value, as the button outlives the loop. A press changes
            // m_status alone and lets refresh restyle the buttons.
            QPushButton *button = btn(status, [this, status] {
                m_status = status;
                refresh();
            });
            button->setObjectName(QStringLiteral("status:") + status);
            m_statusButtons.append({status, button});
            m_statusRow->addWidget(button);
        }
        // Added after the buttons and in the same one-time block, so the count stands to their
        // right and is not added again.
        m_statusRow->addWidget(m_count);
        m_statusRow->addStretch();
    }
    for (const auto &[status, button] : std::as_const(m_statusButtons)) {
        const qsizetype count = counts[size_t(kStatusFilters.indexOf(status))];
        button->setText((status == QLatin1String("ALL") ? QStringLiteral("All") : statusText(status)) + QStringLiteral(" (")
                        + QString::number(count) + QLatin1Char(')'));
        const QString variant = status == m_status ? QStringLiteral("primary") : QStringLiteral("outlined");
        // Qt does not apply a style sheet again when a property changes, so the button is
        // unpolished and polished by hand. Doing this only on a real change spares the work at
        // each key typed in the search box.
        if (button->property("variant").toString() != variant) {
            button->setProperty("variant", variant);
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    const qsizetype n = qsizetype(m_shownIndex.size());
    m_count->setText(QString::number(n) + QStringLiteral(" result") + (n == 1 ? QString() : QStringLiteral("s")));
    m_count->setVisible(filtered);

    // While an order is being completed its row stays in place but its button changes, so
    // m_completingChanged forces the hand-over even for the same rows. Both marks are cleared once
    // the table has been given them.
    if (!sameRows || m_completingChanged) {
        m_table->setRows(m_orders, std::vector<int>(m_shownIndex.begin(), m_shownIndex.end()));
        m_loadedSinceShown = false;
        m_completingChanged = false;
    }
    m_table->setVisible(!m_shownIndex.empty());
    m_empty->setVisible(m_shownIndex.empty());
}

// ---- Steps ------------------------------------------------------------------------------------------

void LabScreen::advance(const json::object &order)
{
    const std::optional<Step> step = nextStep(text(order, "status"));
    if (!step)
        return;
    // Completion is not a plain status change: it goes through result entry. The other steps only
    // send the new status.
    if (step->target == QLatin1String("COMPLETED")) {
        spawn(this, enterResults(order, std::nullopt, std::nullopt));
        return;
    }
    spawn(this, collect(order, step->target));
}

// Order and target are taken by value because the coroutine goes on after advance has returned,
// when the caller's order and the local step may be gone.
QCoro::Task<void> LabScreen::collect(json::object order, QString target)
{
    // One hold serves the whole screen, so a second press is dropped while any status change is
    // under way, even on another order. It is kept to the end of the coroutine and so covers the
    // reload too.
    auto hold = m_stepping.tryHold();
    if (!hold)
        co_return;
    const QString id = text(order, "id");
    auto ran = guarded(this, run([this, id, target]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("PATCH"), ApiPath("/api/lab-orders/{}/status", id),
                      json::value(jobject({{"status", target}})));
    }, QStringLiteral("Status updated to ") + statusText(target)));
    // The list is asked for again only after success; otherwise the order keeps the status it
    // showed.
    if (co_await std::move(ran))
        co_await load();
}

// ---- Detail ---------------------------------------------------------------------------------------

void LabScreen::openDetail(const json::object &order) { spawn(this, detail(order)); }

QCoro::Task<void> LabScreen::detail(json::object order)
{
    // The visit's set, the entries and the step are worked out before the dialog is built and
    // copied into it, so a reload that replaces m_orders does not change what the dialog shows.
    const Records set = visitSet(order, *m_orders);
    const bool canPrint = printable(order);
    const Records entries = resultList(order);
    const std::optional<QString> step = offeredStep(order);
    const QPointer<LabScreen> self(this);

    auto shown = guarded(this, info(QStringLiteral("Lab Order Details"), [this, order, set, canPrint, entries, step, self]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("labOrderDetail"));
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        const QString status = text(order, "status");
        const auto [sbg, sfg] = statusTone(status);
        layout->addWidget(row({webBadge(statusText(status), sbg, sfg, false)}));
        layout->addWidget(kitText(seconds(jf(order, "createdAt")), TextRole::Note));

        const J patient = J(order)["patient"];
        if (patient.isObject()) {
            layout->addWidget(kitText(QStringLiteral("Patient"), TextRole::Caption));
            layout->addWidget(kitText((patient["firstName"].str() + QLatin1Char(' ') + patient["lastName"].str()).trimmed(),
                                      TextRole::ListTitle));
            const QString phone = patient["phone"].str();
            layout->addWidget(kitText(patient["patientCode"].str() + QStringLiteral(" · ")
                                          + (patient["sex"].str() == QLatin1String("M") ? QStringLiteral("Male")
                                                                                         : QStringLiteral("Female"))
                                          + QStringLiteral(" · ") + (phone.isEmpty() ? QStringLiteral("No phone") : phone),
                                      TextRole::Hint));
        }
        const bool paid = J(order)["invoicePaid"].flag();
        const KitColors::Tone payTone = paid ? KitColors::Tones::green : KitColors::Tones::amber;
        QList<QWidget *> badges{webBadge(paid ? QStringLiteral("Payment Confirmed") : QStringLiteral("Awaiting Payment"),
                                         payTone.bg, payTone.fg, false)};
        // Without a visit type there is no badge at all. A type other than the two named is shown
        // as a clinical visit.
        const J visitType = J(order)["visit"]["visitType"];
        if (visitType.has()) {
            const QString type = visitType.str();
            badges.append(webBadge(type == QLatin1String("PHARMACY_ONLY") ? QStringLiteral("Pharmacy Visit")
                                   : type == QLatin1String("LAB_ONLY")   ? QStringLiteral("Walk-in Lab")
                                                                         : QStringLiteral("Clinical Visit")));
        }
        auto *badgeRow = new QWidget;
        auto *badgeLayout = new QHBoxLayout(badgeRow);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        for (QWidget *b : badges)
            badgeLayout->addWidget(b);
        badgeLayout->addStretch();
        layout->addWidget(badgeRow);

        layout->addWidget(kitText(QStringLiteral("Requested Tests"), TextRole::Caption));
        for (const json::object &test : tests(order)) {
            QString line = QStringLiteral("• ") + testName(test);
            if (const QString code = text(test, "testCode"); !code.isEmpty())
                line += QStringLiteral(" (") + code + QLatin1Char(')');
            layout->addWidget(kitText(line, TextRole::Body));
        }

        const J results = J(order)["results"];
        if (results.isList() && results.size() > 0) {
            layout->addWidget(kitText(QStringLiteral("Results"), TextRole::Caption));
            for (const json::object &record : results.objects()) {
                QString by = QStringLiteral("Resulted by ") + text(record, "enteredByName");
                if (const QString at = seconds(jf(record, "createdAt")); !at.isEmpty())
                    by += QStringLiteral(" · ") + at;
                layout->addWidget(kitText(by, TextRole::Note));
                json::object one = record;
                // resultList reads the "results" of an order, so each record is wrapped as an
                // order with that single record. Its entries then stay under their own "Resulted
                // by" heading instead of being merged with those of other records.
                json::object wrapper{{"results", json::array{one}}};
                for (const json::object &entry : resultList(wrapper)) {
                    auto *line = new QWidget;
                    auto *lineLayout = new QHBoxLayout(line);
                    lineLayout->setContentsMargins(0, 0, 0, 0);
                    lineLayout->addWidget(kitText(text(entry, "testName"), TextRole::Value));
                    const QString result = text(entry, "result").trimmed();
                    // "See report", in any case and with blanks around it, stands for a result
                    // that is not a plain value, and resultCell shows it with the record's notes.
                    // Other results are shown with their unit, trimmed in case either is empty.
                    if (result.compare(QLatin1String("see report"), Qt::CaseInsensitive) == 0)
                        lineLayout->addWidget(resultCell(entry, text(record, "additionalNotes")));
                    else
                        lineLayout->addWidget(kitText((text(entry, "result") + QLatin1Char(' ') + text(entry, "unit")).trimmed(),
                                                      TextRole::Body));
                    if (const QString range = text(entry, "referenceRange"); !range.isEmpty())
                        lineLayout->addWidget(kitText(QStringLiteral("  Ref: ") + range, TextRole::Hint));
                    // An entry without a flag is labelled NORMAL, which agrees with the colour
                    // flagColor gives it.
                    const QString flag = text(entry, "flag").isEmpty() ? QStringLiteral("NORMAL") : text(entry, "flag");
                    lineLayout->addWidget(webBadge(flag, KitColors::white, flagColor(flag)));
                    lineLayout->addStretch();
                    layout->addWidget(line);
                }
            }
        }
        const J by = J(order)["orderedByUser"];
        if (by.isObject()) {
            layout->addWidget(kitText(QStringLiteral("Ordered by: ") + by["name"].str() + QStringLiteral(" (")
                                          + statusText(by["role"].str()) + QLatin1Char(')'),
                                      TextRole::Hint));
        }
        if (status == QLatin1String("SAMPLE_COLLECTED")) {
            QLabel *note = kitText(QStringLiteral("Sample collected. Process the sample and click Enter Results when ready."),
                                   TextRole::Body);
            note->setObjectName(QStringLiteral("collectedNote"));
            note->setWordWrap(true);
            layout->addWidget(webCard(note, 10));
        }
        // offeredStep uses the same test to withhold the step to completion, so this note explains
        // a missing button. An order without an invoice status is described as ISSUED.
        if (locked(order)) {
            const QString invoice = J(order)["invoiceStatus"].has() ? text(order, "invoiceStatus") : QStringLiteral("ISSUED");
            QLabel *note = kitText(QStringLiteral("Result Entry Locked — Payment Required. This is a walk-in self-request. "
                                                  "The cashier must confirm payment before results can be entered. "
                                                  "Invoice status: ")
                                       + invoice + QLatin1Char('.'),
                                   TextRole::Warn);
            note->setObjectName(QStringLiteral("lockNote"));
            note->setWordWrap(true);
            layout->addWidget(webCard(note, 10));
        }

        auto *actions = new QHBoxLayout;
        actions->setSpacing(8);
        if (step) {
            // The dialog is closed first, so that result entry does not open on top of it. The
            // screen and the body are held by QPointer, because neither is owned here and either
            // may be gone at the press; the order is a copy.
            QPushButton *go = btn(*step, [self, order, body = QPointer<QWidget>(body)] {
                closeDialogOf(body);
                if (self)
                    self->advance(order);
            }, BtnOptions{.primary = true});
            go->setObjectName(QStringLiteral("detailStep"));
            actions->addWidget(go);
        }
        if (canPrint) {
            // A set of three reads "Print All (3) — Consolidated", while a set of one or none gets
            // the plain label.
            const QString label = set.size() < 2 ? QStringLiteral("Print Results")
                                                 : QStringLiteral("Print All (") + QString::number(set.size())
                                                       + QStringLiteral(") — Consolidated");
            QPushButton *p = btn(label, [self, order, body = QPointer<QWidget>(body)] {
                closeDialogOf(body);
                if (self)
                    self->printOrder(order);
            });
            p->setObjectName(QStringLiteral("detailPrint"));
            actions->addWidget(p);
            // Choosing tests makes sense for a single order with at least two entries; with one
            // entry there is nothing to choose between.
            if (set.size() == 1 && entries.size() > 1) {
                QPushButton *s = btn(QStringLiteral("Select Tests to Print"), [self, order, body = QPointer<QWidget>(body)] {
                    closeDialogOf(body);
                    if (self)
                        self->selectPrint(order);
                });
                s->setObjectName(QStringLiteral("detailSelectPrint"));
                actions->addWidget(s);
            }
        }
        actions->addStretch();
        layout->addLayout(actions);
        return body;
    }));
    co_await std::move(shown);
}

// ---- New order ------------------------------------------------------------------------------------

void LabScreen::openNewOrder() { spawn(this, newOrder()); }

// The visits are fetched before the dialog opens, because an order must name one. A failure or an
// empty list ends here with a message, and so visits.front() below has an element to read.
QCoro::Task<void> LabScreen::newOrder()
{
    auto asked = outcome(this, call(QStringLiteral("GET"), "/api/visits",
                                    Query().addIfSet(QStringLiteral("site_id"), m_siteId)));
    Outcome<json::object> got = co_await std::move(asked);
    if (got.failure) {
        toast(failureText(got.failure));
        co_return;
    }
    const Records visits = rows(*got.value);
    if (visits.empty()) {
        toast(QStringLiteral("There are no visits yet. Create a visit for the patient first."));
        co_return;
    }
    // Holds what the dialog's parts share. The two choices are stored as they are made, while the
    // texts are read from the fields when the order is sent. The field pointers turn null if the
    // widgets are deleted.
    struct Form
    {
        QString visitId;
        QString urgency = QStringLiteral("ROUTINE");
        QPointer<TextField> tests;
        QPointer<TextField> indication;
    };
    // Shared ownership keeps the form alive for the body builder, the drop-down callbacks and the
    // action, which run after this point at different times.
    auto form = std::make_shared<Form>();
    // Matches the drop-down's starting choice, so an order sent without touching it goes to the
    // first visit.
    form->visitId = J(visits.front())["id"].str();
    Options options;
    for (const json::object &v : visits) {
        const QString id = J(v)["id"].str();
        const QString code = J(v)["visitCode"].str();
        // A visit without a code is listed by its id, so the option still has something to tell it
        // by.
        options.append({id, (code.isEmpty() ? id : code) + QStringLiteral(" · ")
                                + (J(v)["patient"]["firstName"].str() + QLatin1Char(' ') + J(v)["patient"]["lastName"].str())});
    }
    DesktopApi *client = api();
    const QPointer<LabScreen> self(this);
    auto shown = guarded(this, dialog(QStringLiteral("Order laboratory tests"), [this, form, options](std::function<void()>) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("newLabOrder"));
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(lbl(QStringLiteral("Visit")));
        QComboBox *visit = dd(form->visitId, options, [form](std::optional<QString> v) { form->visitId = v.value_or(QString()); });
        visit->setObjectName(QStringLiteral("orderVisit"));
        layout->addWidget(visit);
        layout->addWidget(lbl(QStringLiteral("Tests, separated by commas")));
        // If the body is built again while the field is alive, the same field goes into the new
        // layout and the typed text is kept. The indication field below works alike.
        if (!form->tests)
            form->tests = tf(TfOptions{.hint = QStringLiteral("e.g. Malaria RDT, Hb")});
        form->tests->setObjectName(QStringLiteral("orderTestsField"));
        layout->addWidget(form->tests);
        layout->addWidget(lbl(QStringLiteral("Clinical indication")));
        if (!form->indication)
            form->indication = tf();
        form->indication->setObjectName(QStringLiteral("orderIndication"));
        layout->addWidget(form->indication);
        layout->addWidget(lbl(QStringLiteral("Urgency")));
        // A cleared choice falls back to ROUTINE, so the urgency sent is never empty.
        QComboBox *urgency = dd(form->urgency, {{QStringLiteral("ROUTINE"), QStringLiteral("Routine")},
                                                {QStringLiteral("URGENT"), QStringLiteral("Urgent")}},
                                [form](std::optional<QString> v) { form->urgency = v.value_or(QStringLiteral("ROUTINE")); });
        urgency->setObjectName(QStringLiteral("orderUrgency"));
        layout->addWidget(urgency);
        return body;
    }, QStringLiteral("Order"), [self, form, client]() -> QCoro::Task<void> {
        // The kit starts a dialog's action only while its screen is shown.
        json::array testList;
        const QString typed = form->tests ? form->tests->text() : QString();
        // Blank pieces are dropped, so "Malaria RDT, , Hb," gives two tests. Text made up only of
        // commas and blanks gives none and is refused before anything is sent.
        for (const QString &piece : typed.split(QLatin1Char(','))) {
            if (!piece.trimmed().isEmpty())
                testList.push_back(jobject({{"name", piece.trimmed()}}));
        }
        if (testList.empty()) {
            self->toast(QStringLiteral("Enter at least one test."));
            co_return;
        }
        const QString indication = form->indication ? form->indication->text().trimmed() : QString();
        // The values are copied out of the form before the request starts, so changes made in the
        // dialog while it runs do not alter what is sent.
        const QString visitId = form->visitId;
        const QString urgency = form->urgency;
        // The request captures the client and plain values instead of the screen. An empty
        // indication is sent as no value, not as an empty text.
        auto ran = guarded(self, self->run([client, visitId, testList, urgency, indication]() -> QCoro::Task<void> {
            co_await client->createLabOrder(visitId, testList, urgency,
                                            indication.isEmpty() ? std::nullopt : std::optional<QString>(indication));
        }, QStringLiteral("Lab order created")));
        // Reloading after success brings the new order into the table. After a failure the list is
        // left alone.
        if (co_await std::move(ran))
            co_await self->load();
    }));
    co_await std::move(shown);
}
