// The Daily Cashbook tab: a period's payments, refunds, expenditures and other income as five
// tiles, a summary strip and a table, with a search and a staff filter worked out here.
#include "screens/finance/finance_screen.h"

#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

using namespace Finance;

namespace {

// Builds the cashbook tab once and then redraws it from two pieces of state: m_cb, the list of
// movements, and m_cbReply, the rest of the server's answer with its totals. _loadCb reads the
// period fields and fills both. redrawCashbook then sets the load button, the notices and the
// staff choices, and hands over to redrawCashbookFigures for what depends on the filters. Typing a
// search or choosing a staff member goes straight to that second step and sends no request.
// buildCashbookTab has to run before the rest, which works on the widgets it makes.
struct TypeLook
{
    QString badge;
    KitColors::Tone tone;
    bool minus;
    QColor amount;
};

TypeLook typeLook(const QString &type)
{
    if (type == QLatin1String("PAYMENT"))
        return {QStringLiteral("PAYMENT"), KitColors::Tones::green, false, KitColors::green};
    if (type == QLatin1String("OTHER_INCOME"))
        return {QStringLiteral("OTHER INCOME"), KitColors::Tones::green, false, KitColors::green};
    if (type == QLatin1String("REFUND"))
        return {QStringLiteral("REFUND"), KitColors::Tones::red, true, KitColors::red};
    if (type == QLatin1String("EXPENDITURE"))
        return {QStringLiteral("EXPENDITURE"), KitColors::Tones::amber, true, KitColors::red};
    // A type not listed above keeps its own text as the badge and gets no minus sign. figuresOf
    // leaves such a movement out of all its sums, so a new type has to be added in both places.
    return {type, KitColors::Tones::amber, false, KitColors::red};
}

// The order of the keys is their priority: a movement without a patient_name shows its category,
// and one without either shows its description. The none text comes back when no key has a value.
QString firstOf(const json::object &t, std::initializer_list<const char *> keys, const QString &none)
{
    const J r(t);
    for (const char *key : keys)
        if (r[key].has())
            return r[key].str();
    return none;
}

QList<Column> cashbookColumns()
{
    return {
        {.header = QStringLiteral("Time"), .flex = 2, .text = [](const json::object &t) { return webTime(J(t)["createdAt"].value()); }},
        {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &t) { return typeLook(J(t)["type"].str()).badge; },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &t) {
             // The tone is taken from the same typeLook call that gives the badge its text, so
             // words and colours cannot drift apart.
             const KitColors::Tone tone = typeLook(J(t)["type"].str()).tone;
             return qMakePair(tone.bg, tone.fg);
         }},
        {.header = QStringLiteral("Patient / Description"), .flex = 3,
         .text = [](const json::object &t) { return firstOf(t, {"patient_name", "category", "description"}, QStringLiteral("-")); }},
        {.header = QStringLiteral("Invoice / Ref"), .flex = 3,
         .text = [](const json::object &t) { return firstOf(t, {"invoice_number", "reference"}, QStringLiteral("-")); },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::grey; }},
        {.header = QStringLiteral("Method"), .flex = 2, .text = [](const json::object &t) { return methodText(J(t)["method"].str()); }},
        {.header = QStringLiteral("By"), .flex = 2,
         .text = [](const json::object &t) {
             const QString by = byOf(t);
             return by.isEmpty() ? QStringLiteral("-") : by;
         },
         .bold = true, .color = [](const json::object &) -> std::optional<QColor> { return KitColors::blue; }},
        {.header = QStringLiteral("Amount"), .flex = 3,
         .text = [](const json::object &t) {
             // The minus is put in front of the formatted text and the amount itself is not
             // changed. A refund therefore reads as "-" followed by its amount, while a payment
             // has no sign.
             const TypeLook look = typeLook(J(t)["type"].str());
             return (look.minus ? QStringLiteral("-") : QString()) + J(t)["amount"].money().ugx();
         },
         .bold = true, .color = [](const json::object &t) -> std::optional<QColor> { return typeLook(J(t)["type"].str()).amount; }},
    };
}

// The shown movements' sums by type, from what was read of each once.
CashbookFigures figuresOf(const FinanceList &list, const std::vector<int> &shown)
{
    // Refunds and expenditures are summed as they come, without turning their sign; what they take
    // from the cash is left to net(). Nothing shown gives sums of zero.
    CashbookFigures f;
    for (int i : shown) {
        const RecordFacts &t = list.facts(i);
        if (t.kind == QLatin1String("PAYMENT"))
            f.payments += t.amount;
        else if (t.kind == QLatin1String("OTHER_INCOME"))
            f.otherIncome += t.amount;
        else if (t.kind == QLatin1String("REFUND"))
            f.refunds += t.amount;
        else if (t.kind == QLatin1String("EXPENDITURE"))
            f.expenditures += t.amount;
    }
    return f;
}

} // namespace

// Makes the widgets with their starting texts only. The notices, figures and table rows are filled
// by the redraws, and no load is started here.
QWidget *FinanceScreen::buildCashbookTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("cashbookTab"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The day is read once and used for both ends, so the two fields agree even if midnight passes
    // while the tab is being built.
    const QString today = todayUtc3();
    m_cbFromDate = tf({.width = 140});
    m_cbFromDate->setText(today);
    m_cbFromTime = tf({.width = 90});
    m_cbFromTime->setText(QStringLiteral("00:00"));
    m_cbToDate = tf({.width = 140});
    m_cbToDate->setText(today);
    m_cbToTime = tf({.width = 90});
    // Together with 00:00 above, this makes the starting period the whole of today, up to its last
    // minute.
    m_cbToTime->setText(QStringLiteral("23:59"));
    m_cbFromDate->setObjectName(QStringLiteral("cbFromDate"));
    m_cbFromTime->setObjectName(QStringLiteral("cbFromTime"));
    m_cbToDate->setObjectName(QStringLiteral("cbToDate"));
    m_cbToTime->setObjectName(QStringLiteral("cbToTime"));
    auto *period = new QWidget;
    auto *periodColumn = new QVBoxLayout(period);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(10);
    fields->addWidget(captioned(QStringLiteral("From Date"), m_cbFromDate));
    fields->addWidget(captioned(QStringLiteral("From Time"), m_cbFromTime));
    fields->addWidget(captioned(QStringLiteral("To Date"), m_cbToDate));
    fields->addWidget(captioned(QStringLiteral("To Time"), m_cbToTime));
    // The period fields have no change handler, so an edited date or time has no effect until this
    // button is pressed.
    m_cbLoad = btn(QStringLiteral("Load"), [this] { spawn(this, _loadCb()); }, {.primary = true, .color = KitColors::runningBlue});
    m_cbLoad->setObjectName(QStringLiteral("cbLoad"));
    fields->addWidget(m_cbLoad, 0, Qt::AlignBottom);
    fields->addStretch(1);
    periodColumn->addLayout(fields);
    auto *presets = new QHBoxLayout;
    presets->addWidget(kitText(QStringLiteral("Presets:"), TextRole::Hint));
    const QList<std::tuple<QString, QString, QColor>> presetButtons = {
        {QStringLiteral("Full Day (Today)"), QStringLiteral("full"), KitColors::runningBlue},
        {QStringLiteral("Day Shift (06:00–18:00)"), QStringLiteral("day"), KitColors::amber},
        {QStringLiteral("Night Shift (18:00–08:00 +1d)"), QStringLiteral("night"), KitColors::indigo},
    };
    for (const auto &[label, key, colour] : presetButtons) {
        // The key is captured by value because the loop's variables are gone by the time the
        // button is clicked.
        QPushButton *b = btn(label, [this, key] { _preset(key); }, {.color = colour});
        b->setObjectName(QStringLiteral("preset-") + key);
        presets->addWidget(b);
    }
    presets->addStretch(1);
    periodColumn->addLayout(presets);
    column->addWidget(webCard(period, 12));

    m_cbStatus = kitText(QString(), TextRole::Hint);
    m_cbStatus->setObjectName(QStringLiteral("cbStatus"));
    column->addWidget(m_cbStatus);
    m_cbScoped = kitText(QStringLiteral("Your transactions only — Showing payments you collected and expenditures you recorded. "
                                        "Managers see all staff."),
                         TextRole::Warn);
    m_cbScoped->setObjectName(QStringLiteral("cbScoped"));
    m_cbScoped->setWordWrap(true);
    column->addWidget(m_cbScoped);

    // The filter panel: the search and staff choice live as long as the screen.
    m_cbFilters = new QWidget;
    auto *filterColumn = new QVBoxLayout(m_cbFilters);
    auto *filterRow = new QHBoxLayout;
    // Each change of the search text redraws the figures and rows from the movements already
    // loaded. The staff list does not depend on the search, so the fuller redrawCashbook is not
    // needed.
    m_cbSearch = tf({.hint = QStringLiteral("Patient, invoice, method…"), .onChanged = [this](const QString &) { redrawCashbookFigures(); },
                     .width = 260});
    m_cbSearch->setObjectName(QStringLiteral("cbSearch"));
    filterRow->addWidget(captioned(QStringLiteral("Search"), m_cbSearch));
    m_cbStaffBox = dd(QString(), {{QString(), QStringLiteral("All Staff")}}, [this](std::optional<QString> v) {
        // The "All Staff" entry carries an empty string, and a missing value is turned into the
        // same, so an empty m_cbStaff is the one sign for no staff filter.
        m_cbStaff = v.value_or(QString());
        redrawCashbookFigures();
    });
    m_cbStaffBox->setObjectName(QStringLiteral("cbStaff"));
    m_cbStaffBox->setFixedWidth(200);
    filterRow->addWidget(captioned(QStringLiteral("By (Staff)"), m_cbStaffBox));
    m_cbClear = btn(QStringLiteral("Clear All"), [this] {
        m_cbSearch->setText(QString());
        m_cbStaff.clear();
        // The full redraw is needed here, not just the figures: clearing m_cbStaff does not move
        // the staff box, and redrawCashbook is what sets the box back to "All Staff".
        redrawCashbook();
    }, {.color = KitColors::red});
    m_cbClear->setObjectName(QStringLiteral("cbClear"));
    filterRow->addWidget(m_cbClear, 0, Qt::AlignBottom);
    filterRow->addStretch(1);
    filterColumn->addLayout(filterRow);
    m_cbShowing = kitText(QString(), TextRole::Hint);
    m_cbShowing->setObjectName(QStringLiteral("cbShowing"));
    filterColumn->addWidget(m_cbShowing);
    column->addWidget(webCard(m_cbFilters, 12));

    m_cbFigures = new QVBoxLayout;
    m_cbFigures->setSpacing(12);
    column->addLayout(m_cbFigures);

    m_cbHeading = kitText(QString(), TextRole::CardTitle);
    m_cbHeading->setObjectName(QStringLiteral("cbHeading"));
    column->addWidget(m_cbHeading);
    // Two messages cover two kinds of emptiness. This one is for a period without movements, when
    // the table box is hidden; m_cbNoMatch sits inside that box and is for filters that let
    // nothing through.
    m_cbNone = center(QStringLiteral("No transactions found for the selected period."));
    m_cbNone->setObjectName(QStringLiteral("cbEmpty"));
    column->addWidget(m_cbNone);
    auto *box = new QWidget;
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);
    m_cbTable = table(cashbookColumns(), {});
    boxColumn->addWidget(m_cbTable);
    m_cbNoMatch = center(QStringLiteral("No transactions match the current filters"));
    m_cbNoMatch->setObjectName(QStringLiteral("cbNoMatch"));
    boxColumn->addWidget(m_cbNoMatch);
    m_cbTableBox = webCard(box);
    m_cbTableBox->setObjectName(QStringLiteral("cbTable"));
    column->addWidget(m_cbTableBox);
    return tab;
}

void FinanceScreen::_preset(const QString &key)
{
    // All four fields are replaced, dates included, because a preset such as the night shift ends
    // on a later day than it starts. They must be set before _loadCb runs, which reads the period
    // from them.
    const PresetTexts texts = cashbookPreset(key);
    m_cbFromDate->setText(texts.fromDate);
    m_cbFromTime->setText(texts.fromTime);
    m_cbToDate->setText(texts.toDate);
    m_cbToTime->setText(texts.toTime);
    redrawTab(CashbookTab);
    spawn(this, _loadCb());
}

QCoro::Task<void> FinanceScreen::_loadCb()
{
    // The period is worked out before the request is awaited, so edits made to the fields while it
    // is under way do not change what was asked.
    const CashbookPeriod p = cashbookPeriod(m_cbFromDate->text(), m_cbFromTime->text(), m_cbToDate->text(), m_cbToTime->text());
    co_await loadList(m_cb, CashbookTab,
                      call(QStringLiteral("GET"), ApiPath("/api/finance/daily-cashbook"),
                           Query()
                               .add(QStringLiteral("from"), p.from)
                               .add(QStringLiteral("to"), p.to)
                               .add(QStringLiteral("localDate"), p.localDate)),
                      OnFailure::Keep, [this](json::object &&reply) {
                          // The movements are read in place; the totals stay with the reply.
                          Records movements = takeRecords(reply, "transactions");
                          // The move has to come after takeRecords, which still works on the
                          // reply. This is also what ends the "no data" state, since the other
                          // methods treat an unset m_cbReply as nothing loaded.
                          m_cbReply = std::move(reply);
                          return movements;
                      });
}

// Gives the places of the movements that pass both filters, not copies of them. The places refer
// to m_cb as it is now, so they must not be kept across a load.
std::vector<int> FinanceScreen::cashbookShown() const
{
    if (!m_cbReply)
        return {};
    // The needle is prepared once here and not again for each movement. The search field is
    // checked for null so that the method can be called before the tab is built.
    const std::string needle = searchNeedle(m_cbSearch ? m_cbSearch->text().trimmed() : QString());
    // A movement must pass both tests. The staff name has to match the tag exactly, capitals
    // included, and the search is tried only on movements that pass the staff test.
    return m_cb.passing([&](int i) { return (m_cbStaff.isEmpty() || m_cb.facts(i).tag == m_cbStaff) && m_cb.found(i, needle); });
}

bool FinanceScreen::cashbookFiltered() const
{
    // A search of spaces alone does not count as a filter, which agrees with cashbookShown, where
    // the text is trimmed in the same way.
    return (m_cbSearch && !m_cbSearch->text().trimmed().isEmpty()) || !m_cbStaff.isEmpty();
}

Finance::CashbookFigures FinanceScreen::cashbookFigures() const
{
    if (!m_cbReply)
        return {};
    // Without a filter the totals are the ones the server sent; with one they are summed here from
    // the shown movements. redrawCashbookFigures makes the same choice itself, to reuse the places
    // it has already worked out.
    if (!cashbookFiltered())
        return replyFigures(*m_cbReply);
    return figuresOf(m_cb, cashbookShown());
}

void FinanceScreen::redrawCashbook()
{
    // The load button stands for the whole tab: while it is null the tab has not been built and
    // there is nothing to redraw.
    if (!m_cbLoad)
        return;
    m_cbLoad->setText(m_cb.loading ? QStringLiteral("Loading…") : QStringLiteral("Load"));
    m_cbLoad->setEnabled(!m_cb.loading);
    // While a new load is running the earlier reply may still be held, so both conditions are
    // needed to keep old figures from showing under "Loading…".
    const bool showData = !m_cb.loading && m_cbReply;
    m_cbStatus->setVisible(!showData);
    m_cbStatus->setText(m_cb.loading ? QStringLiteral("Loading…") : QStringLiteral("No data available."));
    // showData is tested first because the reply may be unset, and reading through it would then
    // be invalid.
    m_cbScoped->setVisible(showData && J(*m_cbReply)["scopedToUser"].flag());
    m_cbFilters->setVisible(showData);
    if (showData) {
        // Every distinct "by" of all movements, in character order.
        // Few names over many movements: gathered by hash, then put in order.
        QSet<QString> names;
        // The names come from all the movements and not from the shown ones; otherwise choosing
        // one person would remove the others from the box.
        for (int i = 0; i < m_cb.size(); ++i)
            if (!m_cb.facts(i).tag.isEmpty())
                names.insert(m_cb.facts(i).tag);
        const std::set<QString> staff(names.begin(), names.end());
        // Clearing and refilling the box changes its current entry several times. Its signals are
        // blocked so that these steps cannot reach the callback and overwrite m_cbStaff. The block
        // ends with these braces, before the figures are redrawn.
        const QSignalBlocker quiet(m_cbStaffBox);
        m_cbStaffBox->clear();
        m_cbStaffBox->addItem(QStringLiteral("All Staff"), QString());
        for (const QString &name : staff)
            m_cbStaffBox->addItem(name, name);
        // The choice is found again by its data and not by its index, since a new load can shift
        // the names. With no staff filter the empty string finds "All Staff".
        m_cbStaffBox->setCurrentIndex(m_cbStaffBox->findData(m_cbStaff));
    }
    redrawCashbookFigures();
}

// Gives the row of tiles and strip texts for one look, making it on first use and hidden. The
// reference points into m_cbFigureRows, so it must not be used after that map is cleared.
FinanceScreen::FigureRow &FinanceScreen::cashbookFigureRow(const QString &look, bool filtered, const QColor &netColour)
{
    FigureRow &row = m_cbFigureRows[look];
    if (row.box)
        return row;
    // The labels are later filled by index, so the list must start empty: 0 to 4 are the tiles and
    // 5 to 7 the strip, in the order they are appended below.
    row.texts.clear();
    const QString mark = filtered ? QStringLiteral(" (filtered)") : QString();
    const std::optional<QColor> border = filtered ? std::optional<QColor>(KitColors::lightBlue) : std::nullopt;
    const QList<QPair<QString, QColor>> tileLooks = {
        {QStringLiteral("Payments"), KitColors::green},          {QStringLiteral("Other Income"), KitColors::signalGreen},
        {QStringLiteral("Refunds"), KitColors::red},             {QStringLiteral("Expenditures"), KitColors::amber},
        {QStringLiteral("Net Cash"), netColour},
    };
    row.box = new QWidget;
    auto *rows = new QVBoxLayout(row.box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    for (const auto &[label, colour] : tileLooks) {
        QWidget *tile = stat(label + mark, QString(), colour, border);
        // The object name is made from the label without the "(filtered)" mark, so a tile has the
        // same name in both looks.
        tile->setObjectName(QStringLiteral("kpi-") + label);
        row.texts.append(tile->findChild<QLabel *>(QStringLiteral("statValue")));
        tiles->addWidget(tile, 1);
    }
    rows->addLayout(tiles);
    auto *strip = new QHBoxLayout;
    for (const QString &label : {QStringLiteral("Opening Float"), QStringLiteral("Active Shifts"), QStringLiteral("Transactions")}) {
        auto *box = new QWidget;
        auto *line = new QHBoxLayout(box);
        line->addWidget(kitText(label, TextRole::Hint));
        line->addStretch(1);
        QLabel *v = kitText(QString(), TextRole::Value);
        v->setObjectName(QStringLiteral("strip-") + label);
        row.texts.append(v);
        line->addWidget(v);
        strip->addWidget(webCard(box, 8), 1);
    }
    rows->addLayout(strip);
    // Hidden explicitly, so that a row made ahead of its use does not appear when its parent is
    // shown. redrawCashbookFigures shows it once its look is current.
    row.box->hide();
    m_cbFigures->addWidget(row.box);
    return row;
}

void FinanceScreen::redrawCashbookFigures()
{
    const bool showData = !m_cb.loading && m_cbReply;
    m_cbHeading->setVisible(showData && !m_cb.empty());
    m_cbTableBox->setVisible(showData && !m_cb.empty());
    m_cbNone->setVisible(showData && m_cb.empty());
    if (!showData) {
        clear(m_cbFigures);
        m_cbFigureRows.clear();
        // The remembered look must go together with the rows. If it stayed, the next load could
        // produce the same look, the comparison further down would see no change, and the new row
        // would stay hidden.
        m_cbFigureLook.clear();
        m_cbClear->hide();
        m_cbShowing->hide();
        return;
    }
    const J reply(*m_cbReply);
    const Records &all = m_cb.records();
    std::vector<int> shown = cashbookShown();
    const bool filtered = cashbookFiltered();
    m_cbClear->setVisible(filtered);
    m_cbShowing->setVisible(filtered);
    m_cbShowing->setText(QStringLiteral("Showing ") + QString::number(shown.size()) + QStringLiteral(" of ")
                         + QString::number(all.size()) + QStringLiteral(" transactions — figures below reflect this filter"));

    const CashbookFigures f = filtered ? figuresOf(m_cb, shown) : replyFigures(*m_cbReply);
    // A net of exactly zero is not negative and so is blue.
    const QColor netColour = f.net().isNegative() ? KitColors::red : KitColors::blue;
    const Money figures[] = {f.payments, f.otherIncome, f.refunds, f.expenditures, f.net()}; // the tiles' order
    const QString count = filtered ? QString::number(shown.size()) + QStringLiteral(" / ") + QString::number(all.size())
                                   : QString::number(all.size());
    // The opening float and the shifts come from the reply whether or not a filter is on; only the
    // count follows it, as "3 / 10" against a plain "10".
    const QString facts[] = {reply["openingFloat"].money().ugx(), reply["shifts"].has() ? reply["shifts"].str() : QStringLiteral("0"),
                             count}; // the strip's order
    // A keystroke changes the figures, not the tiles' look: their texts are set in place, and a
    // change of look shows that look's row (made once per reply).
    const QString look = (filtered ? QStringLiteral("filtered ") : QString()) + netColour.name();
    FigureRow &row = cashbookFigureRow(look, filtered, netColour);
    // One index runs through both loops, so five figures and then three facts must match the eight
    // labels made by cashbookFigureRow. Adding a tile means changing both methods.
    int i = 0;
    for (const Money &figure : figures)
        row.texts[i++]->setText(figure.ugx());
    for (const QString &fact : facts)
        row.texts[i++]->setText(fact);
    if (look != m_cbFigureLook) {
        // On the first draw after a load the remembered look is empty and nothing is found to
        // hide. Otherwise the old row is hidden before the new one is shown, so the two never
        // stand together.
        if (auto before = m_cbFigureRows.find(m_cbFigureLook); before != m_cbFigureRows.end() && before->box)
            before->box->hide();
        m_cbFigureLook = look;
        row.box->show();
    }
    // The first search would make the filtered look: made while the screen is idle instead.
    if (!filtered) {
        // This text has to be put together exactly like the look above, or the prepared row would
        // never be found under its key.
        const QString filteredLook = QStringLiteral("filtered ") + netColour.name();
        if (!m_cbFigureRows.contains(filteredLook))
            QTimer::singleShot(0, this, [this, filteredLook, netColour] {
                // Checked again because things can change before the timer fires: a new load may
                // have cleared the rows, or a search may already have made this one. With this
                // screen as the timer's context, the call is dropped if the screen is destroyed
                // first.
                if (m_cbReply && !m_cbFigureRows.isEmpty() && !m_cbFigureRows.contains(filteredLook))
                    cashbookFigureRow(filteredLook, true, netColour).box->ensurePolished();
            });
    }

    if (all.empty())
        return;
    m_cbHeading->setText(QStringLiteral("Transactions ")
                         + (filtered ? QLatin1Char('(') + QString::number(shown.size()) + QStringLiteral(" of ")
                                           + QString::number(all.size()) + QLatin1Char(')')
                                     : QLatin1Char('(') + QString::number(all.size()) + QLatin1Char(')')));
    m_cbNoMatch->setVisible(shown.empty());
    // This has to stay the last use of shown, as its contents are moved into the table. The table
    // gets the shared movements and the places to show, so filtering does not build a new list of
    // records.
    m_cbTable->setRows(m_cb.shared(), std::move(shown));
}
