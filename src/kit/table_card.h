// The web table of a screen that reloads: a card with a shaded header row and one row per record,
// or the empty text under the header when there are none. Unlike webTable() it keeps its table
// across loads, so a refresh changes rows in place and keeps the scroll position and selection.
#pragma once

#include "kit/web_kit.h"

#include <QWidget>

#include <vector>

class QLabel;
class RecordsTable;

class TableCard : public QWidget
{
    Q_OBJECT
public:
    TableCard(const QString &emptyText, QList<Column> columns, QWidget *parent = nullptr);
    void setRecords(Records records);
    // The same with rows that are places in a shared list: nothing is copied.
    void setRows(SharedRecords all, std::vector<int> rows);
    // Every record of the shared list, in its order.
    void setRows(SharedRecords all);
    RecordsTable *table() const { return m_table; }
    QLabel *emptyLabel() const { return m_empty; }

private:
    RecordsTable *m_table;
    QLabel *m_empty;
};
