/*
 * Builds the small layout pieces the panels share, without keeping state of its own. Callers own
 * what is returned until it goes into a layout.
 */
#include "screens/visits/visit_panel_parts.h"

#include "kit/columns.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace visitpanel {

void showView(QVBoxLayout *host, QPointer<QWidget> &view, QWidget *fresh)
{
    view = swapView(host, view, fresh);
}

QHBoxLayout *rowLayout(int spacing)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// The text takes all the spare width (stretch 1), so a trailing control keeps its own size at the
// right edge.
QFrame *toneNote(const QString &tone, const QString &text, QWidget *trailing)
{
    QFrame *box = tonedRow(tone, 12);
    QHBoxLayout *row = rowOf(box);
    row->addWidget(tonedText(tone, text), 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return box;
}

QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace visitpanel
