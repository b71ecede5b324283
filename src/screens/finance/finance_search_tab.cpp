// The Invoice Search tab: invoices by number and creation days through the payment search.
#include "screens/finance/finance_screen.h"

#include "kit/icons.h"
#include "kit/look.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Finance;

namespace {

// Finds invoices by text and dates and lists them in a table. The inputs are built once, and a
// change in them only runs redrawSearch(), which sets the button, the count and the body; the
// request waits for the button or a submit, which run _doSearch(). That hands the request to
// loadList(), which redraws at its start and end. Both sides judge the criteria with
// searchQuery(), so the button is never enabled for a search that would be dropped as empty.
QPair<QColor, QColor> invoiceColors(const QString &status)
{
    using namespace KitColors;
    // Each pair is background, then text. The match is exact and case-sensitive, so "paid" would
    // fall through to the last line.
    if (status == QLatin1String("PAID"))
        return {Tones::green.bg, Tones::green.fg};
    if (status == QLatin1String("PART_PAID"))
        return {Tones::blue.bg, Tones::blue.fg};
    if (status == QLatin1String("ISSUED"))
        return {Tones::yellow.bg, Tones::amber.fg};
    if (status == QLatin1String("DRAFT"))
        return {Tones::grey.bg, Tones::grey.fg};
    if (status == QLatin1String("VOID") || status == QLatin1String("CANCELLED"))
        return {Tones::red.bg, Tones::red.fg};
    return {Tones::grey.bg, Tones::draft.fg};
}

} // namespace

QWidget *FinanceScreen::buildSearchTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("searchTab"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_searchQuery = tf({.hint = QStringLiteral("e.g. INV-MMXWHE0K-1TB, INV-001..."), .onChanged = [this](const QString &) { redrawSearch(); }});
    m_searchQuery->setObjectName(QStringLiteral("searchQuery"));
    m_searchQuery->lineEdit()->addAction(KitIcons::icon(Icon::Search, KitColors::grey), QLineEdit::LeadingPosition);
    // A submit does not go through the button, so its disabled state holds nothing back here.
    // _doSearch() checks for empty criteria itself, and loadList() settles two searches running at
    // once.
    connect(m_searchQuery, &TextField::submitted, this, [this] { spawn(this, _doSearch()); });
    column->addWidget(captioned(QStringLiteral("Invoice # or Receipt #"), m_searchQuery));
    auto *row = new QHBoxLayout;
    m_searchFrom = dateField(150, [this] { redrawSearch(); });
    m_searchTo = dateField(150, [this] { redrawSearch(); });
    m_searchFrom->setObjectName(QStringLiteral("searchFrom"));
    m_searchTo->setObjectName(QStringLiteral("searchTo"));
    row->addWidget(captioned(QStringLiteral("From"), m_searchFrom));
    row->addWidget(captioned(QStringLiteral("To"), m_searchTo));
    m_searchButton = btn(QStringLiteral("Search"), [this] { spawn(this, _doSearch()); }, {.primary = true});
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    row->addWidget(m_searchButton, 0, Qt::AlignBottom);
    m_searchCount = kitText(QString(), TextRole::Hint);
    m_searchCount->setObjectName(QStringLiteral("searchCount"));
    row->addWidget(m_searchCount, 0, Qt::AlignBottom);
    row->addStretch(1);
    column->addLayout(row);
    // redrawSearch() takes a null m_searchBody as the sign that the page is not built, so it is
    // set after the widgets that function uses.
    m_searchBody = new QVBoxLayout;
    column->addLayout(m_searchBody);
    return tab;
}

QCoro::Task<void> FinanceScreen::_doSearch()
{
    const Query query = searchQuery(m_searchQuery->text(), m_searchFrom->text(), m_searchTo->text());
    // Nothing to search by: no request goes out and the earlier results stay.
    if (query.isEmpty())
        co_return;
    // After a failure the list is emptied, so the results of an older search are not taken for
    // this one's.
    co_await loadList(m_search, SearchTab, call(QStringLiteral("GET"), ApiPath("/api/payments/search"), query), OnFailure::Clear);
}

void FinanceScreen::redrawSearch()
{
    if (!m_searchBody)
        return;
    const bool criteria = !searchQuery(m_searchQuery->text(), m_searchFrom->text(), m_searchTo->text()).isEmpty();
    m_searchButton->setText(m_search.loading ? QStringLiteral("Searching…") : QStringLiteral("Search"));
    m_searchButton->setEnabled(!m_search.loading && criteria);
    // The records stay until the reply, so during a repeated search the count still shows the
    // previous result.
    const int n = int(m_search.records().size());
    m_searchCount->setVisible(n > 0);
    m_searchCount->setText(QString::number(n) + (n == 1 ? QStringLiteral(" result") : QStringLiteral(" results")));
    // Emptied before the early returns below, so no branch leaves an old table or text behind.
    clear(m_searchBody);
    // Must be tested before `loaded`, which loadList() sets at the start: a first search would
    // otherwise say that nothing was found while still waiting.
    if (m_search.loading) {
        m_searchBody->addWidget(kitText(QStringLiteral("Searching…"), TextRole::Hint));
        return;
    }
    if (m_search.loaded && m_search.records().empty()) {
        QLabel *none = center(QStringLiteral("No invoices found matching your search."));
        none->setObjectName(QStringLiteral("searchEmpty"));
        m_searchBody->addWidget(none);
        return;
    }
    // Before the first search the body stays blank.
    if (m_search.records().empty())
        return;
    // The functions written here capture nothing and work from the record they are handed, so they
    // stay valid after this call returns.
    const QList<Column> columns = {
        {.header = QStringLiteral("Date"), .text = [](const json::object &r) { return numericDate(J(r)["createdAt"].value()); }},
        {.header = QStringLiteral("Invoice #"),
         .text = [](const json::object &r) {
             // Without a number the first eight characters of the id stand in: "3f2a91bc-77d0"
             // shows as "3f2a91bc".
             return J(r)["invoiceNumber"].has() ? J(r)["invoiceNumber"].str() : J(r)["id"].str().left(8);
         }},
        {.header = QStringLiteral("Patient"),
         .text = [](const json::object &r) { return J(r)["patientName"].has() ? J(r)["patientName"].str() : QStringLiteral("—"); },
         .subline = greySubline([](const json::object &r) { return J(r)["patientPhone"].str(); })},
        {.header = QStringLiteral("Status"), .text = [](const json::object &r) { return J(r)["status"].str(); }, .kind = CellKind::Badge,
         .badgeColors = [](const json::object &r) { return invoiceColors(J(r)["status"].str()); }},
        {.header = QStringLiteral("Total"), .text = [](const json::object &r) { return J(r)["totalAmount"].money().ugx(); }, .bold = true},
        {.header = QStringLiteral("Paid"), .text = [](const json::object &r) { return J(r)["totalPaid"].money().ugx(); },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::green; }},
        {.header = QStringLiteral("Balance"),
         .text = [](const json::object &r) {
             const Money b = J(r)["balance"].money();
             // The balance decides, not the status: 5000 shows as an amount, while 0 or -200 shows
             // as paid.
             return b.isPositive() ? b.ugx() : QStringLiteral("✓ Paid");
         },
         .bold = true,
         .color = [](const json::object &r) -> std::optional<QColor> {
             // The same test as for the text, so an amount is red and the paid mark green.
             return J(r)["balance"].money().isPositive() ? KitColors::red : KitColors::green;
         }},
        {.header = QStringLiteral("Items"), .text = [](const json::object &r) { return J(r)["itemCount"].str(); },
         .color = [](const json::object &) -> std::optional<QColor> { return KitColors::grey; }},
    };
    QFrame *table = webTable(QString(), columns, m_search.records());
    table->setObjectName(QStringLiteral("searchTable"));
    m_searchBody->addWidget(table);
}
