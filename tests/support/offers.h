// Choosing among a search box's offers as a person does: the one whose title starts with what
// they look for, clicked once it shows.
#pragma once

#include "kit/search_box.h"
#include "support/user_input.h"
#include "support/row_contrast.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QListView>
#include <QPointer>
#include <QtTest>


// The row of the first offer the box shows whose title starts with `prefix`; -1 while none shows.
inline int offerRow(SearchBox *box, const QString &prefix)
{
    if (!box->offersShown())
        return -1;
    QAbstractItemModel *model = box->offersView()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data().toString().startsWith(prefix))
            return r;
    return -1;
}

// Clicks the offer on `row` as a person does.
inline void clickOffer(SearchBox *box, int row)
{
    QListView *view = box->offersView();
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    user_input_detail::pressAndRelease(view->viewport(), view->visualRect(index).center());
    user_input_detail::settleBetweenKeys();
}

// The search box's offer whose title starts with `prefix`, clicked once the offers show it.
inline void chooseOffer(SearchBox *box, const QString &prefix)
{
    QVERIFY(box);
    const QPointer<SearchBox> held = box;
    const QString name = user_input_detail::describe(box);
    int row = -1;
    // Gone, the box is said below.
    QTRY_VERIFY_WITH_TIMEOUT(!held || (row = offerRow(box, prefix)) >= 0, 20000);
    QVERIFY2(held, qPrintable(user_input_detail::goneMessage(name, "while its offers were awaited")));
    clickOffer(box, row);
}

// The same for a helper that answers rather than fails: false when no offer starting with `prefix`
// shows within `ms`.
inline bool pickOffer(SearchBox *box, const QString &prefix, int ms = 10000)
{
    int row = -1;
    if (!box || !QTest::qWaitFor([&] { return (row = offerRow(box, prefix)) >= 0; }, ms))
        return false;
    clickOffer(box, row);
    return true;
}

// Works a box's offers (three or more shown) by the keys alone, as a person does in `dialog`: Escape
// closes the offers and leaves the dialog, Down opens them again with none highlighted, three more
// Downs and an Up highlight the second offer, which stays readable on its highlight.
inline void walkOffersByKeys(SearchBox *box, QDialog *dialog)
{
    pressKeyAsUser(Qt::Key_Escape);
    QVERIFY(!box->offersShown());
    QVERIFY(dialog->isVisible());
    pressKeyAsUser(Qt::Key_Down); // the offers again, none highlighted
    QVERIFY(box->offersShown());
    QCOMPARE(box->highlighted(), -1);
    pressKeyAsUser(Qt::Key_Down);
    pressKeyAsUser(Qt::Key_Down);
    pressKeyAsUser(Qt::Key_Down);
    pressKeyAsUser(Qt::Key_Up);
    QCOMPARE(box->highlighted(), 1);
    QVERIFY2(rowContrast(box->offersView(), 1) >= 3, qPrintable(QString::number(rowContrast(box->offersView(), 1))));
}
