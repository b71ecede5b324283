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
