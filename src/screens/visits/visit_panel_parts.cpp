#include "screens/visits/visit_panel_parts.h"

#include "kit/plain_text.h"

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

QFrame *toneNote(const QString &tone, const QString &text, QWidget *trailing)
{
    auto *box = new QFrame;
    box->setProperty("kit", "notePanel");
    box->setProperty("tone", tone);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *label = plainLabel(text);
    label->setProperty("kit", "noteText");
    label->setProperty("tone", tone);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return box;
}

QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace visitpanel
