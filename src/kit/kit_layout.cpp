/*
 * Builds the small containers that screens are put together from, with outer margins of 0 so that
 * nesting them adds no inset.
 */
#include "kit/kit_layout.h"

#include "kit/web_kit.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace KitLayout {

QVBoxLayout *stack(QWidget *owner, int spacing)
{
    auto *c = new QVBoxLayout(owner);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

QWidget *labelled(WebKit &kit, const QString &label, QWidget *field)
{
    auto *box = new QWidget;
    QVBoxLayout *c = stack(box, 0);
    QLabel *caption = kit.lbl(label);
    // The buddy gets the focus when the caption's shortcut letter is pressed.
    caption->setBuddy(field);
    c->addWidget(caption);
    c->addWidget(field);
    // Still without a parent: the caller has to place it.
    return box;
}

QVBoxLayout *slot(QBoxLayout *in)
{
    auto *c = new QVBoxLayout;
    c->setContentsMargins(0, 0, 0, 0);
    in->addLayout(c);
    return c;
}

QWidget *page(QLayout *layout)
{
    auto *w = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    w->setLayout(layout);
    return w;
}

} // namespace KitLayout
