// Choosing among a search box's offers as a person does: the one whose title starts with what
// they look for, clicked once it shows.
#pragma once

#include "kit/search_box.h"
#include "support/user_input.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QPointer>
#include <QtTest>

// The search box's offer whose title starts with `prefix`, clicked once the offers show it.
inline void chooseOffer(SearchBox *box, const QString &prefix)
{
    QVERIFY(box);
    const QPointer<SearchBox> held = box;
    const QString name = user_input_detail::describe(box);
    int row = -1;
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        row = -1;
        if (!held)
            return true; // said below
        if (!box->offersShown())
            return false;
        QAbstractItemModel *model = box->offersView()->model();
        for (int r = 0; r < model->rowCount() && row < 0; ++r)
            if (model->index(r, 0).data().toString().startsWith(prefix))
                row = r;
        return row >= 0;
    }(), 20000);
    QVERIFY2(held, qPrintable(user_input_detail::goneMessage(name, "while its offers were awaited")));
    QListView *view = box->offersView();
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    user_input_detail::pressAndRelease(view->viewport(), view->visualRect(index).center());
    user_input_detail::settleBetweenKeys();
}

// The same for a helper that answers rather than fails: false when no offer starting with `prefix`
// shows within `ms`.
inline bool pickOffer(SearchBox *box, const QString &prefix, int ms = 10000)
{
    int row = -1;
    if (!box || !QTest::qWaitFor([&] {
            if (!box->offersShown())
                return false;
            QAbstractItemModel *model = box->offersView()->model();
            for (int r = 0; r < model->rowCount() && row < 0; ++r)
                if (model->index(r, 0).data().toString().startsWith(prefix))
                    row = r;
            return row >= 0;
        }, ms))
        return false;
    QListView *view = box->offersView();
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    user_input_detail::pressAndRelease(view->viewport(), view->visualRect(index).center());
    user_input_detail::settleBetweenKeys();
    return true;
}
