// A bare screen for driving the kit in tests, and readers of what it shows in its snack bar.
#pragma once

#include "kit/web_kit.h"

#include <QLabel>
#include <QSize>
#include <QWidget>

class DesktopApi;

class Screen : public QWidget, public WebKit
{
public:
    explicit Screen(DesktopApi *api = nullptr, QWidget *parent = nullptr, QSize size = QSize(900, 700))
        : QWidget(parent), WebKit(this, api)
    {
        if (!parent)
            resize(size);
    }
};

// The toast shown directly on `window`; empty when none shows.
inline QString toastOf(QWidget *window)
{
    auto *toast = window->findChild<QLabel *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly);
    return toast ? toast->text() : QString();
}

// The newest toast's text on the screen's window; "" when none was shown.
inline QString lastToast(QWidget *screen)
{
    const auto toasts = screen->window()->findChildren<QLabel *>(QStringLiteral("toast"));
    return toasts.isEmpty() ? QString() : toasts.last()->text();
}
