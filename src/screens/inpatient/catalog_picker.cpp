#include "screens/inpatient/catalog_picker.h"

#include "kit/kit_style.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/web_ui.h"
#include "screens/inpatient/inpatient_rules.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace InpatientRules;

CatalogPicker::CatalogPicker(QColor colour, std::function<void(const json::object &)> onPick, bool showCode, QLabel *noMatch,
                             QWidget *parent)
    : QScrollArea(parent), m_colour(colour), m_onPick(std::move(onPick)), m_showCode(showCode), m_noMatch(noMatch)
{
    setObjectName(QStringLiteral("picker"));
    setWidgetResizable(true);
    setMaximumHeight(200);
    // The rows stacked in a white card, a rule between each two, as the kit's list card has them.
    auto *box = new QWidget;
    m_rows = new QVBoxLayout(box);
    m_rows->setContentsMargins(0, 5, 0, 5);
    m_rows->setSpacing(0);
    m_card = webCard(box);
    auto *holder = new QWidget;
    auto *stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_card);
    stack->addWidget(m_noMatch);
    setWidget(holder);
}

CatalogPicker::Row &CatalogPicker::rowAt(size_t i)
{
    while (m_pool.size() <= i) {
        const size_t at = m_pool.size();
        ListRow *row = listRow(QString(), {}, [this, at] {
            // A copy of each: the pick may show other rows, or none, before it returns.
            if (at < m_shown.size()) {
                const auto onPick = m_onPick;
                onPick(json::object(m_shown[at]));
            }
        });
        QLabel *chip = webBadge(QString(), KitColors::highlightBg, m_colour, false);
        row->addTrailing(chip);
        m_rows->addWidget(row);
        m_pool.push_back({row, chip});
    }
    return m_pool[i];
}

void CatalogPicker::prepareRows()
{
    if (m_pool.size() < kPickerRows) {
        rowAt(kPickerRows - 1);
        for (size_t i = m_shown.size(); i < m_pool.size(); ++i)
            m_pool[i].row->setVisible(false);
    }
}

QSize CatalogPicker::sizeHint() const
{
    const int frame = 2 * frameWidth();
    const QSize content = widget()->sizeHint();
    return {content.width() + frame, std::min(content.height() + frame, maximumHeight())};
}

void CatalogPicker::setQuery(const Records &records, const QString &query)
{
    if (query.trimmed().isEmpty()) {
        m_shown.clear();
        hide();
        return;
    }
    const std::vector<int> matches = pickerMatches(records, query);
    m_shown.clear();
    m_shown.reserve(matches.size());
    for (int i : matches)
        m_shown.push_back(records[size_t(i)]);
    for (size_t i = 0; i < m_shown.size(); ++i) {
        const json::object &r = m_shown[i];
        Row &row = rowAt(i);
        QString title = J(r)["name"].str();
        if (m_showCode && J(r)["code"].has())
            title += QStringLiteral(" (") + J(r)["code"].str() + QLatin1Char(')');
        row.row->setTitle(title);
        const bool priced = J(r)["price"].has();
        if (priced) {
            const QString price = QStringLiteral("UGX ") + _fmt(jn(J(r)["price"].value()));
            row.chip->setText(price);
            row.chip->setToolTip(plainToolTip(price));
        }
        row.chip->setVisible(priced);
        row.row->setVisible(true);
    }
    for (size_t i = m_shown.size(); i < m_pool.size(); ++i)
        m_pool[i].row->setVisible(false);
    // The last row shown draws no rule under it.
    const int last = int(m_shown.size()) - 1;
    if (last != m_lastShown) {
        if (m_lastShown >= 0 && size_t(m_lastShown) < m_pool.size()) {
            m_pool[size_t(m_lastShown)].row->setProperty("last", false);
            KitStyle::repolish(m_pool[size_t(m_lastShown)].row);
        }
        if (last >= 0) {
            m_pool[size_t(last)].row->setProperty("last", true);
            KitStyle::repolish(m_pool[size_t(last)].row);
        }
        m_lastShown = last;
    }
    m_card->setVisible(!m_shown.empty());
    m_noMatch->setVisible(m_shown.empty());
    // Laid out from the rows up, each level telling the next of its new height at once: the
    // dialog fits the picker as these rows need it, not as the last query's did.
    for (QWidget *level : {m_rows->parentWidget(), static_cast<QWidget *>(m_card), widget()})
        if (QLayout *layout = level->layout())
            layout->activate();
    updateGeometry();
    // Not placed yet, it would show as a window of its own: the layout it goes into shows it.
    if (!isWindow())
        show();
}
