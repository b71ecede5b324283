#include "screens/orgsetup/setup_parts.h"

#include "core/json_view.h"
#include "kit/web_ui.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace SetupParts {

QVBoxLayout *pageBody(QWidget *screen, int spacing)
{
    QVBoxLayout *page = scrollingPage(screen);
    auto *body = new QVBoxLayout;
    body->setSpacing(spacing);
    page->addLayout(body);
    page->addStretch(1);
    return body;
}

QToolButton *iconButton(Icon icon, const QColor &colour, const QString &tip, const QString &name)
{
    auto *b = new QToolButton;
    b->setIcon(KitIcons::icon(icon, colour));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setObjectName(name);
    return b;
}

QString idOf(const json::object &record) { return J(record)["id"].str(); }

} // namespace SetupParts
