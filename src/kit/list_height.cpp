#include "kit/list_height.h"

#include "kit/card_list.h"
#include "kit/records_table.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace {

// Sets the view's height again at every change of its rows and whenever its style may have
// changed the frame, the header or the fonts.
class HeightKeeper : public QObject
{
public:
    HeightKeeper(QAbstractItemView *view, std::function<int()> natural, int cap)
        : QObject(view), m_view(view), m_natural(std::move(natural)), m_cap(cap)
    {
        QAbstractItemModel *model = view->model();
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, [this] { fit(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { fit(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { fit(); });
        // Cards of their own heights change with their records.
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { fit(); });
        view->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view) {
            switch (event->type()) {
            case QEvent::Polish:
            case QEvent::StyleChange:
            case QEvent::FontChange:
            case QEvent::Show:
                fit();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

    void fit() { m_view->setFixedHeight(std::min(m_cap, m_natural())); }

private:
    QAbstractItemView *m_view;
    std::function<int()> m_natural;
    int m_cap;
};

} // namespace

void growUpTo(CardList *list, int cap)
{
    auto *keeper = new HeightKeeper(list, [list, cap] {
        // Only the cards up to the cap are asked their height: 10,000 cards cost a few.
        int height = 2 * list->frameWidth();
        const RecordsModel *model = list->recordsModel();
        for (int row = 0; row < model->rowCount() && height < cap; ++row)
            height += list->rowHeight(row);
        return height;
    }, cap);
    QObject::connect(list, &CardList::remeasured, keeper, [keeper] { keeper->fit(); });
}

void growUpTo(RecordsTable *table, int cap)
{
    table->setFitToRows(false);
    auto *keeper = new HeightKeeper(table, [table] {
        int height = table->horizontalHeader()->height() + 2 * table->frameWidth()
                     + table->rowsHeight();
        // Columns wider than the table scroll sideways: the bar takes no row's room.
        if (table->horizontalHeader()->length() > table->viewport()->width())
            height += table->horizontalScrollBar()->sizeHint().height();
        return height;
    }, cap);
    QObject::connect(table, &RecordsTable::rowsHeightChanged, keeper, [keeper] { keeper->fit(); });
}
