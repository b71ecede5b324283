/*
 * Builds the boxes that screens stack their parts in, and clears or swaps what those boxes hold. A
 * box is made with its layout already installed, and columnOf() or rowOf() fetches that layout
 * back for the caller to fill. Looks are only marked here, as `kit` and `tone` properties for a
 * style sheet to match.
 */
#include "kit/columns.h"

#include "kit/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QWidget *column(int spacing)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// The cast is unchecked: the widget's layout must really be a QVBoxLayout, as with column(),
// noteBox() and tonedPanel(), but not tonedRow().
QVBoxLayout *columnOf(QWidget *column) { return static_cast<QVBoxLayout *>(column->layout()); }

QHBoxLayout *rowOf(QWidget *row) { return static_cast<QHBoxLayout *>(row->layout()); }

std::function<QWidget *(std::function<void()>)> keptBody(QPointer<QWidget> box,
                                                          std::shared_ptr<std::function<void()>> redraw)
{
    // Each call overwrites the shared redraw, so fields holding the same pointer reach the latest
    // dialog. Adding the box to a new holder also takes it out of the previous one.
    return [box, redraw](std::function<void()> dialogRedraw) -> QWidget * {
        *redraw = std::move(dialogRedraw);
        QWidget *holder = column(0);
        if (box)
            columnOf(holder)->addWidget(box);
        return holder;
    };
}

void dropContents(QLayout *layout)
{
    // takeAt() hands over the item, not its widget, so the two are freed separately. For a nested
    // layout the item is the layout itself, so it is emptied before the delete.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout *inner = item->layout())
            dropContents(inner);
        delete item;
    }
}

QWidget *noteBox(int spacing, QMargins margins)
{
    QWidget *box = column(spacing);
    box->setProperty("kit", QStringLiteral("noteBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    columnOf(box)->setContentsMargins(margins);
    return box;
}

namespace {

// The kit's toned note panel laid out by `layout` (a column or a row).
QFrame *toned(const QString &tone, QBoxLayout *layout, int spacing, QMargins margins)
{
    auto *panel = new QFrame;
    // Set before the panel is first shown: style sheet rules that select on a property are not
    // reapplied by themselves when it changes later.
    panel->setProperty("kit", QStringLiteral("notePanel"));
    panel->setProperty("tone", tone);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    panel->setLayout(layout);
    return panel;
}

} // namespace

QFrame *tonedPanel(const QString &tone, int spacing, QMargins margins)
{
    return toned(tone, new QVBoxLayout, spacing, margins);
}

QFrame *tonedRow(const QString &tone, int spacing, QMargins margins)
{
    return toned(tone, new QHBoxLayout, spacing, margins);
}

QLabel *tonedText(const QString &tone, const QString &text, bool wrap)
{
    QLabel *label = plainLabel(text);
    label->setProperty("kit", QStringLiteral("noteText"));
    if (!tone.isEmpty())
        label->setProperty("tone", tone);
    label->setWordWrap(wrap);
    return label;
}

QWidget *swapView(QVBoxLayout *host, QWidget *old, QWidget *fresh, int stretch)
{
    if (old) {
        host->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // Appends, so the view comes after whatever else `host` holds.
    host->addWidget(fresh, stretch);
    fresh->show();
    return fresh;
}
