/*
 * Stacks a records table and an empty-text label in one card and keeps them in step with the data.
 * Each setter shows the label only when there are no rows, then hands the data to the table, which
 * is never hidden here.
 */
#include "kit/table_card.h"

#include "kit/kit_style.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QVBoxLayout>

#include <numeric>

TableCard::TableCard(const QString &emptyText, QList<Column> columns, QWidget *parent) : QWidget(parent)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_table = new RecordsTable(std::move(columns), {}, content);
    m_table->setProperty("inCard", true);
    m_table->setFitToRows(true);
    KitStyle::repolish(m_table);
    layout->addWidget(m_table);
    m_empty = plainLabel(emptyText);
    m_empty->setProperty("kit", "empty");
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(16, 28, 16, 28);
    layout->addWidget(m_empty);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(webCard(content));
}

void TableCard::setRecords(Records records)
{
    // Emptiness is read before the move, since a moved-from list no longer reliably tells it.
    m_empty->setVisible(records.empty());
    m_table->setRecords(std::move(records));
}

void TableCard::setRows(SharedRecords all, std::vector<int> rows)
{
    m_empty->setVisible(rows.empty());
    m_table->setRows(std::move(all), std::move(rows));
}

void TableCard::setRows(SharedRecords all)
{
    // A null list counts as empty; three records give the places 0, 1, 2.
    std::vector<int> rows(all ? all->size() : 0);
    std::iota(rows.begin(), rows.end(), 0);
    setRows(std::move(all), std::move(rows));
}
