// The Sales Report tab: a range of days' billing and collection as cards, and the period's
// invoices searched, totalled and paged here.
#include "screens/finance/finance_screen.h"

#include "kit/look.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Finance;

namespace {

// Builds the tab's widgets once, fetches a report for the typed days into m_srReport, and redraws
// the cards and invoice table from it. A load runs from the date fields through _loadSr to
// redrawSales, which ends in redrawSalesRows; typing a search or turning a page goes straight to
// redrawSalesRows, with no new request. The filter yields positions in the reply's rows rather
// than copies, and the page, the totals and the match count are all taken from that one list.
// buildSalesTab has to run before anything else here, since the other methods use its widgets.
QString localStamp(const json::value *value)
{
    const std::optional<QDateTime> at = J(value).date();
    return at ? at->toLocalTime().toString(QStringLiteral("dd/MM/yyyy, HH:mm")) : QStringLiteral("—");
}

// Zero and negative amounts both give the dash, so a payment column shows a figure only where
// money came in by that method.
QString paidOrDash(const json::object &row, const char *key)
{
    const Money m = J(row)[key].money();
    return m.isPositive() ? m.grouped() : QStringLiteral("—");
}

} // namespace

// Lays out the fixed parts only: m_srCards and m_srTable start as empty layouts that the redraw
// methods clear and refill. The date fields start at today's UTC+3 date, but nothing is fetched
// until Generate or a preset is clicked.
QWidget *FinanceScreen::buildSalesTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("salesTab"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *bar = new QHBoxLayout;
    for (const auto &[label, key] : {std::pair{QStringLiteral("Today"), QStringLiteral("today")},
                                     std::pair{QStringLiteral("Yesterday"), QStringLiteral("yesterday")},
                                     std::pair{QStringLiteral("This Week"), QStringLiteral("week")},
                                     std::pair{QStringLiteral("This Month"), QStringLiteral("month")}}) {
        QPushButton *b = btn(label, [this, key] { _srPreset(key); });
        b->setObjectName(QStringLiteral("sr-") + key);
        bar->addWidget(b);
    }
    const QString today = todayUtc3();
    m_srFrom = dateField(130, {});
    m_srTo = dateField(130, {});
    m_srFrom->setText(today);
    m_srTo->setText(today);
    m_srFrom->setObjectName(QStringLiteral("srFrom"));
    m_srTo->setObjectName(QStringLiteral("srTo"));
    bar->addWidget(m_srFrom);
    bar->addWidget(kitText(QStringLiteral("to"), TextRole::Hint));
    bar->addWidget(m_srTo);
    m_srGenerate = btn(QStringLiteral("Generate"), [this] { spawn(this, _loadSr()); }, {.primary = true});
    m_srGenerate->setObjectName(QStringLiteral("srGenerate"));
    bar->addWidget(m_srGenerate);
    bar->addStretch(1);
    column->addLayout(bar);
    m_srIntro = center(QStringLiteral("Select a date range and click Generate to view the sales report."));
    m_srIntro->setObjectName(QStringLiteral("srIntro"));
    column->addWidget(m_srIntro);
    m_srCards = new QVBoxLayout;
    m_srCards->setSpacing(10);
    column->addLayout(m_srCards);

    // The search field sits beside m_srTable, not inside it, so clearing the table on each
    // keystroke leaves the field and its text in place.
    m_srRowsBox = new QWidget;
    auto *rowsColumn = new QVBoxLayout(m_srRowsBox);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    auto *searchRow = new QHBoxLayout;
    m_srSearch = tf({.hint = QStringLiteral("Search invoice, patient, cashier…"),
                     .onChanged = [this](const QString &) {
                         // Goes back to page 1 because the old page number belonged to the
                         // previous set of matches; the cards don't depend on the search and are
                         // left alone.
                         m_srPage = 1;
                         redrawSalesRows();
                     },
                     .width = 280});
    m_srSearch->setObjectName(QStringLiteral("srSearch"));
    searchRow->addWidget(m_srSearch);
    m_srCount = kitText(QString(), TextRole::Hint);
    m_srCount->setObjectName(QStringLiteral("srCount"));
    searchRow->addWidget(m_srCount);
    searchRow->addStretch(1);
    rowsColumn->addLayout(searchRow);
    m_srTable = new QVBoxLayout;
    rowsColumn->addLayout(m_srTable);
    column->addWidget(m_srRowsBox);
    return tab;
}

// The fields are filled before the load starts because _loadSr reads its range from them, not from
// arguments.
void FinanceScreen::_srPreset(const QString &key)
{
    const auto [from, to] = salesPreset(key);
    m_srFrom->setText(from);
    m_srTo->setText(to);
    spawn(this, _loadSr());
}

// Draws the tab twice: once to show the loading state, once with the result. A failed load leaves
// the previous report in m_srReport, so its cards and rows stay on screen along with the message.
QCoro::Task<void> FinanceScreen::_loadSr()
{
    // Only Generate is disabled during a load, so a preset can start a second one before the first
    // has answered; the ticket tells the two apart.
    const LoadTicket::Ticket ticket = m_sr.loads.take();
    m_sr.loading = true;
    m_srPage = 1;
    redrawTab(SalesTab);
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/reports/sales-report"),
                                                             Query()
                                                                 .add(QStringLiteral("from"), m_srFrom->text() + QStringLiteral("T00:00:00"))
                                                                 .add(QStringLiteral("to"), m_srTo->text() + QStringLiteral("T23:59:59"))));
    // An overtaken reply is dropped before it touches anything, including m_sr.loading, which by
    // now belongs to the newer load.
    if (!m_sr.loads.isNewest(ticket))
        co_return;
    if (got.value)
        m_srReport = std::move(*got.value);
    else
        setMessage(QStringLiteral("Failed to load report: ") + attemptMessage(got.failure));
    m_sr.loading = false;
    redrawTab(SalesTab);
}

// Returns the positions of the matching rows in the reply's order, or an empty list without a
// report. redrawSalesRows uses them as indexes into its own list of the same rows, so both must
// hold the same records in the same order.
std::vector<int> FinanceScreen::salesShown() const
{
    std::vector<int> shown;
    if (!m_srReport)
        return shown;
    const QString query = m_srSearch->text().trimmed().toLower();
    int i = 0;
    for (const json::object &row : J(*m_srReport)["rows"].objects()) {
        if (salesRowPasses(row, query))
            shown.push_back(i);
        // Counts every row, matching or not; if rows 0 and 2 of three match, the result is {0, 2}.
        ++i;
    }
    return shown;
}

// Runs the filter afresh on each call, so the result fits the current search even when m_srPage is
// too high. The clamp needs pageCount to give at least 1, also for no invoices.
int FinanceScreen::salesPage() const { return std::clamp(m_srPage, 1, pageCount(int(salesShown().size()))); }

// Does nothing until the tab is built. The cards are thrown away and made again on each call,
// while the button, the intro and the rows box are only updated.
void FinanceScreen::redrawSales()
{
    if (!m_srGenerate)
        return;
    m_srGenerate->setText(m_sr.loading ? QStringLiteral("Loading…") : QStringLiteral("Generate"));
    m_srGenerate->setEnabled(!m_sr.loading);
    // The intro shows only before the first report and while idle. During the first load neither
    // it nor the rows box is visible; during a later load the old rows stay.
    m_srIntro->setVisible(!m_srReport && !m_sr.loading);
    m_srRowsBox->setVisible(bool(m_srReport));
    clear(m_srCards);
    if (!m_srReport)
        return;
    const J report(*m_srReport);
    const J summary = report["summary"];
    // The object names are made from the title, so two cards with the same title could not be told
    // apart by name.
    auto card = [this](const QString &title, Money value, std::optional<QColor> colour, const QStringList &extra) {
        auto *box = new QWidget;
        box->setFixedWidth(150);
        auto *column = new QVBoxLayout(box);
        column->addWidget(kitText(title.toUpper(), TextRole::Caption));
        QLabel *v = cell(value.grouped(), Qt::AlignLeft, true, colour);
        v->setObjectName(QStringLiteral("srCard-") + title);
        column->addWidget(v);
        for (const QString &line : extra)
            column->addWidget(kitText(line, TextRole::Note));
        column->addStretch(1);
        QFrame *framed = webCard(box, 6);
        framed->setObjectName(QStringLiteral("srCardBox-") + title);
        return framed;
    };
    auto *first = new QHBoxLayout;
    first->addWidget(card(QStringLiteral("Total Billed"), summary["totalBilled"].money(), std::nullopt, {}));
    const QList<QPair<QString, const char *>> methods = {
        {QStringLiteral("Cash"), "byCash"},       {QStringLiteral("Mobile Money"), "byMomo"}, {QStringLiteral("Card / POS"), "byCard"},
        {QStringLiteral("Account"), "byAccount"}, {QStringLiteral("Wallet"), "byWallet"},     {QStringLiteral("Pesapal"), "byPesapal"},
        {QStringLiteral("USD Cash"), "byUsd"},
    };
    // A method without a positive sum gets no card, so the number of cards in this row varies with
    // the report.
    for (const auto &[title, key] : methods)
        if (summary[key].money().isPositive())
            first->addWidget(card(title, summary[key].money(), std::nullopt, {}));
    first->addWidget(card(QStringLiteral("Total Collected"), summary["totalCollected"].money(), std::nullopt, {}));
    first->addWidget(card(QStringLiteral("Outstanding"), summary["totalOutstanding"].money(), KitColors::red, {}));
    {
        // Put together by hand because card() takes a single Money value, while this one shows two
        // plain counts; a count missing from the reply reads as 0.
        auto *box = new QWidget;
        box->setFixedWidth(150);
        auto *column = new QVBoxLayout(box);
        column->addWidget(kitText(QStringLiteral("INVOICES / PATIENTS"), TextRole::Caption));
        auto count = [](const J &v) { return v.has() ? v.str() : QStringLiteral("0"); };
        QLabel *v = cell(count(summary["invoiceCount"]) + QStringLiteral(" / ") + count(summary["patientCount"]), Qt::AlignLeft, true);
        v->setObjectName(QStringLiteral("srCard-INVOICES / PATIENTS"));
        column->addWidget(v);
        first->addWidget(webCard(box, 6));
    }
    first->addStretch(1);
    m_srCards->addLayout(first);

    auto *second = new QHBoxLayout;
    QStringList spent;
    for (const json::object &c : report["expenditures"]["byCategory"].objects())
        spent << J(c)["category"].str() + QStringLiteral(": ") + J(c)["total"].money().grouped();
    second->addWidget(card(QStringLiteral("Total Expenditure"), report["expenditures"]["total"].money(), std::nullopt, spent));
    QStringList incomeLines;
    const double count = report["otherIncome"]["count"].num();
    // A count of 1 gives "1 record" and 3 gives "3 records"; at 0 the card has no extra line.
    if (count > 0)
        incomeLines << report["otherIncome"]["count"].str() + QStringLiteral(" record") + (count == 1 ? QString() : QStringLiteral("s"));
    second->addWidget(card(QStringLiteral("Other Income"), report["otherIncome"]["total"].money(), std::nullopt, incomeLines));
    second->addWidget(card(QStringLiteral("Total Refunded"), summary["totalRefunded"].money(), KitColors::red, {}));
    const Money net = salesNetCash(*m_srReport);
    // Red is for a net below zero only; exactly 0 is blue.
    second->addWidget(card(QStringLiteral("Net Cash"), net, net.isNegative() ? KitColors::red : KitColors::blue,
                           {QStringLiteral("Collected + Other Income − Expenditure")}));
    second->addStretch(1);
    m_srCards->addLayout(second);
    redrawSalesRows();
}

// Refills the count text, the table, the totals bar and the pager. Everything here works on the
// rows held in the reply, so neither the search nor the sums reach invoices the reply left out.
void FinanceScreen::redrawSalesRows()
{
    if (!m_srReport || !m_srTable)
        return;
    const J report(*m_srReport);
    const Records all = jl(report["rows"].value());
    const std::vector<int> shown = salesShown();
    const QString query = m_srSearch->text().trimmed().toLower();
    const int n = int(shown.size());
    // A search takes precedence and counts its matches. Without one, a totalRows above 500 gives
    // the "first 500" text, otherwise the received rows are counted. The 500 is fixed here, not
    // read from the reply, so it has to agree with the number of rows the backend sends.
    if (!query.isEmpty())
        m_srCount->setText(QString::number(n) + (n == 1 ? QStringLiteral(" match") : QStringLiteral(" matches")));
    else if (report["totalRows"].num() > 500)
        m_srCount->setText(QStringLiteral("Showing first 500 of ") + report["totalRows"].money().grouped() + QStringLiteral(" invoices"));
    else
        m_srCount->setText(QString::number(all.size()) + (all.size() == 1 ? QStringLiteral(" invoice") : QStringLiteral(" invoices")));

    clear(m_srTable);
    const int pages = pageCount(n);
    // m_srPage itself is not corrected; the pager buttons below step from this clamped page, so
    // they stay in line with what is shown.
    const int page = std::clamp(m_srPage, 1, pages);
    Records pageRows;
    // With 230 matches, page 3 starts at 200 and the loop stops at min(230, 300), giving 30 rows
    // numbered 201 to 230. With no matches it adds none.
    const int start = (page - 1) * kSalesPageSize;
    for (int i = start; i < std::min(n, start + kSalesPageSize); ++i) {
        // A copy, because "#" is written into it and the stored report must stay as received. The
        // number is the place among the matches across all pages, not the place in the reply.
        json::object row = all[size_t(shown[size_t(i)])];
        row["#"] = i + 1;
        pageRows.push_back(std::move(row));
    }
    // The returned function keeps only the pointer to the key, so pass string literals, which
    // outlive the table.
    auto money = [](const char *key) {
        return [key](const json::object &r) { return J(r)[key].money().grouped(); };
    };
    auto grey = [](const json::object &) -> std::optional<QColor> { return KitColors::grey; };
    // Collected is the reply's totalPaid, not a sum of the four method columns, so those need not
    // add up to it. Billed and Collected print a zero as a figure where the method columns print a
    // dash.
    const QList<Column> columns = {
        {.header = QStringLiteral("#"), .text = [](const json::object &r) { return J(r)["#"].str(); }, .color = grey},
        {.header = QStringLiteral("Invoice No"), .flex = 2, .text = [](const json::object &r) { return J(r)["invoiceNo"].str(); },
         .bold = true, .color = [](const json::object &) -> std::optional<QColor> { return KitColors::blue; }},
        {.header = QStringLiteral("Date / Time"), .flex = 2, .text = [](const json::object &r) { return localStamp(J(r)["invoiceDate"].value()); },
         .color = grey},
        {.header = QStringLiteral("Patient"), .flex = 2,
         .text = [](const json::object &r) { return J(r)["patientName"].str().isEmpty() ? QStringLiteral("—") : J(r)["patientName"].str(); },
         .subline = greySubline([](const json::object &r) { return J(r)["patientCode"].str(); })},
        {.header = QStringLiteral("Billed"), .text = money("billed")},
        {.header = QStringLiteral("Cash"), .text = [](const json::object &r) { return paidOrDash(r, "cashPaid"); }, .align = Qt::AlignRight | Qt::AlignVCenter},
        {.header = QStringLiteral("MoMo"), .text = [](const json::object &r) { return paidOrDash(r, "momoPaid"); }, .align = Qt::AlignRight | Qt::AlignVCenter},
        {.header = QStringLiteral("Card"), .text = [](const json::object &r) { return paidOrDash(r, "cardPaid"); }, .align = Qt::AlignRight | Qt::AlignVCenter},
        {.header = QStringLiteral("Account"), .text = [](const json::object &r) { return paidOrDash(r, "accountPaid"); },
         .align = Qt::AlignRight | Qt::AlignVCenter},
        {.header = QStringLiteral("Collected"), .text = money("totalPaid"), .bold = true,
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::green; }},
        {.header = QStringLiteral("Outstanding"),
         .text = [](const json::object &r) {
             // Nothing owed and an overpayment both read as paid; the colour below uses the same
             // test and must change together with it.
             const Money m = J(r)["outstanding"].money();
             return m.isPositive() ? m.grouped() : QStringLiteral("✓ Paid");
         },
         .bold = true,
         .color = [](const json::object &r) -> std::optional<QColor> {
             return J(r)["outstanding"].money().isPositive() ? KitColors::red : KitColors::green;
         }},
        {.header = QStringLiteral("Cashier"), .flex = 2, .text = [](const json::object &r) { return J(r)["cashier"].str(); }, .color = grey},
    };
    QFrame *table = webTable(QStringLiteral("No records for this period"), columns, std::move(pageRows));
    table->setObjectName(QStringLiteral("srTable"));
    table->setMinimumWidth(1100);
    m_srTable->addWidget(table);

    // The sums run over all matches, not just the visible page, so turning pages leaves them
    // unchanged.
    if (n > 0) {
        const char *keys[] = {"billed", "cashPaid", "momoPaid", "cardPaid", "accountPaid", "totalPaid", "outstanding"};
        Money sums[7];
        for (int i : shown)
            for (int k = 0; k < 7; ++k)
                sums[k] += J(all[size_t(i)])[keys[k]].money();
        auto *bar = new QWidget;
        auto *barRow = new QHBoxLayout(bar);
        QLabel *label = cell(QStringLiteral("TOTAL — ") + jfmt(double(n)) + QStringLiteral(" invoice") + (n == 1 ? QString() : QStringLiteral("s")),
                             Qt::AlignLeft, true);
        label->setObjectName(QStringLiteral("srTotalLabel"));
        barRow->addWidget(label, 3);
        for (int k = 0; k < 7; ++k) {
            // 5 and 6 are the places of totalPaid and outstanding in keys; reordering that array
            // moves the colours to other sums.
            const std::optional<QColor> colour = k == 5 ? std::optional<QColor>(KitColors::green)
                                                 : k == 6 ? std::optional<QColor>(KitColors::red) : std::nullopt;
            QLabel *sum = cell(sums[k].grouped(), Qt::AlignRight, true, colour);
            sum->setObjectName(QStringLiteral("srSum-") + QString::fromLatin1(keys[k]));
            barRow->addWidget(sum, 1);
        }
        m_srTable->addWidget(webCard(bar, 8));
    }
    if (pages > 1) {
        auto *pager = new QHBoxLayout;
        // On page 2 of 230 matches this reads 101–200 of 230, and on page 3 the upper end is held
        // at 230.
        QLabel *showing = kitText(QStringLiteral("Showing ") + jfmt(double(start + 1)) + QStringLiteral("–")
                                      + jfmt(double(std::min(page * kSalesPageSize, n))) + QStringLiteral(" of ") + jfmt(double(n)),
                                  TextRole::Hint);
        showing->setObjectName(QStringLiteral("srShowing"));
        pager->addWidget(showing);
        pager->addStretch(1);
        // On the first page the button gets an empty handler, and Next does the same on the last,
        // so neither can step outside the range.
        QPushButton *prev = btn(QStringLiteral("← Prev"), page > 1 ? std::function<void()>([this, page] {
            m_srPage = page - 1;
            redrawSalesRows();
        }) : std::function<void()>());
        prev->setObjectName(QStringLiteral("srPrev"));
        QLabel *of = kitText(QStringLiteral("Page ") + QString::number(page) + QStringLiteral(" of ") + QString::number(pages), TextRole::Value);
        of->setObjectName(QStringLiteral("srPageOf"));
        QPushButton *next = btn(QStringLiteral("Next →"), page < pages ? std::function<void()>([this, page] {
            m_srPage = page + 1;
            redrawSalesRows();
        }) : std::function<void()>());
        next->setObjectName(QStringLiteral("srNext"));
        pager->addWidget(prev);
        pager->addWidget(of);
        pager->addWidget(next);
        m_srTable->addLayout(pager);
    }
}
