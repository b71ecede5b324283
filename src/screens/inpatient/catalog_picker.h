#pragma once
// The rows under a catalogue search: the first matches of the typed text, each tappable, with its
// price chip. Kept across keystrokes: a new query retitles the rows it has and adds only the
// rows it lacks, so typing never rebuilds the dialog around it.

#include "core/common.h"

#include <QColor>
#include <QScrollArea>

#include <functional>
#include <vector>

class ListRow;
class QLabel;
class QVBoxLayout;

class CatalogPicker : public QScrollArea
{
public:
    // `noMatch`: shown in place of the rows when nothing matches (the picker takes it).
    CatalogPicker(QColor colour, std::function<void(const json::object &)> onPick, bool showCode, QLabel *noMatch,
                  QWidget *parent = nullptr);

    // Shows the matches of `query` in `records`; hidden while the query is blank.
    void setQuery(const Records &records, const QString &query);
    // Makes the rows of a full list now, so later queries only retitle them.
    void prepareRows();
    const QColor &colour() const { return m_colour; }
    // As tall as the rows it shows (up to its maximum), asked anew after every query: the scroll
    // area's own hint keeps the size its first content had.
    QSize sizeHint() const override;

private:
    struct Row
    {
        ListRow *row;
        QLabel *chip;
    };
    Row &rowAt(size_t i);

    QColor m_colour;
    std::function<void(const json::object &)> m_onPick;
    bool m_showCode;
    QWidget *m_card;
    QVBoxLayout *m_rows;
    QLabel *m_noMatch;
    std::vector<Row> m_pool;
    Records m_shown; // the records the visible rows stand for, in order
    int m_lastShown = -1;
};
