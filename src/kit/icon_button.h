// A small icon-only button (a row's delete, an edit pencil): the icon in one colour, the tooltip
// its name for screen readers, no frame until hovered.
#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

#include <functional>

enum class Icon; // kit/icons.h

QToolButton *iconOnlyButton(Icon icon, const QColor &colour, const QString &tip, std::function<void()> onPress);
