// A person's presses on a painted card list: the card of a record (scrolled into sight), its
// buttons by their words and its text box.
//
//     pressCardButton(list, "t1", "Cancel");
#pragma once

#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/records_table.h"

#include <QtTest>

// The card of the record with this `id`, scrolled into sight; invalid when the list has none.
inline QModelIndex cardOf(CardList *list, const QString &id)
{
    if (!list || !list->isVisible())
        return {};
    for (int row = 0; row < list->recordsModel()->rowCount(); ++row) {
        if (J(list->recordsModel()->record(row))["id"].str() != id)
            continue;
        const QModelIndex at = list->model()->index(row, 0);
        list->scrollTo(at);
        return list->viewport()->rect().contains(list->visualRect(at)) ? at : QModelIndex();
    }
    return {};
}

// The record of the card of `id` as the list shows it (empty when it is not shown).
inline json::object cardRecord(CardList *list, const QString &id)
{
    const QModelIndex at = cardOf(list, id);
    return at.isValid() ? list->recordsModel()->record(at.row()) : json::object();
}

// The buttons the card of `id` shows (none when it is not shown).
inline QList<CardButton> cardButtons(CardList *list, const QString &id)
{
    const QModelIndex at = cardOf(list, id);
    return at.isValid() ? list->buttonsOf(list->recordsModel()->record(at.row())) : QList<CardButton>();
}

// Whether the card of `id` shows the button `text`, enabled.
inline bool cardButtonEnabled(CardList *list, const QString &id, const QString &text)
{
    for (const CardButton &b : cardButtons(list, id))
        if (b.text == text)
            return b.enabled;
    return false;
}

// Clicks the button `text` of the card of `id` where it is painted.
inline void pressCardButton(CardList *list, const QString &id, const QString &text)
{
    const QModelIndex at = cardOf(list, id);
    QVERIFY2(at.isValid(), qPrintable(QStringLiteral("no card ") + id));
    const QList<CardButton> buttons = list->buttonsOf(list->recordsModel()->record(at.row()));
    const QList<QRect> places = list->buttonRects(at);
    for (qsizetype k = 0; k < buttons.size(); ++k)
        if (buttons.at(k).text == text) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, places.at(k).center());
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

// Clicks the text box of the card of `id`.
inline void clickCardField(CardList *list, const QString &id)
{
    const QModelIndex at = cardOf(list, id);
    QVERIFY2(at.isValid(), qPrintable(QStringLiteral("no card ") + id));
    const QRect box = list->fieldRect(at);
    QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no box on card ") + id));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// The words of the painted buttons in a records table's button cell (row, column); none when the
// cell has none.
inline QStringList cellButtonLabels(RecordsTable *table, int row, int column)
{
    QStringList out;
    if (!table || row < 0 || row >= table->recordsModel()->rowCount())
        return out;
    for (const CellButton &b : table->buttonsAt(table->model()->index(row, column)))
        out << b.text;
    return out;
}

// Clicks, as a person does, the painted button with these words in the button cell (row, column),
// scrolled into sight; false when the cell shows no such button.
inline bool pressCellButton(RecordsTable *table, int row, int column, const QString &label)
{
    const int place = int(cellButtonLabels(table, row, column).indexOf(label));
    if (place < 0)
        return false;
    const QModelIndex at = table->model()->index(row, column);
    table->scrollTo(at);
    const QList<QRect> rects = table->cellButtonRects(at);
    if (place >= rects.size() || !table->viewport()->rect().contains(rects.at(place).center()))
        return false;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rects.at(place).center());
    return true;
}
