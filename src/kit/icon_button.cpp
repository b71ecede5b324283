/*
 * Builds a flat button without a parent, so the caller must give it an owner; an empty `onPress`
 * is accepted and the click does nothing.
 */
#include "kit/icon_button.h"

#include "kit/icons.h"

QToolButton *iconOnlyButton(Icon icon, const QColor &colour, const QString &tip, std::function<void()> onPress)
{
    auto *button = new QToolButton;
    button->setIcon(KitIcons::icon(icon, colour));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button, [onPress = std::move(onPress)] {
        if (onPress)
            onPress();
    });
    return button;
}
