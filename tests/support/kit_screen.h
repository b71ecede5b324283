// A bare screen for driving the kit in tests, and readers of what it shows in its snack bar.
#pragma once

#include "kit/web_kit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QPointer>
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

// The newest toast shown directly on `window` (older ones may still show above it); empty when
// none shows.
inline QString toastOf(QWidget *window)
{
    const auto toasts = window->findChildren<QLabel *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly);
    for (auto it = toasts.crbegin(); it != toasts.crend(); ++it)
        if (!(*it)->isHidden())
            return (*it)->text();
    return QString();
}

// Every toast showing directly on `window`, oldest first.
inline QStringList toastsOf(QWidget *window)
{
    QStringList out;
    for (QLabel *toast : window->findChildren<QLabel *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly))
        if (!toast->isHidden())
            out << toast->text();
    return out;
}

namespace kit_screen_detail {

// The window whose message a toast is: a toast shown over a dialog names the window it was for.
inline QWidget *ownerOf(QLabel *toast)
{
    if (auto *owner = qobject_cast<QWidget *>(toast->property("toastFor").value<QObject *>()))
        return owner;
    return toast->window();
}

// Every toast as it shows, so a test reads a toast even when it has already timed out (a busy
// machine can take longer than a toast's life to get to the check).
class ToastRecorder : public QObject
{
public:
    struct Shown
    {
        QPointer<QWidget> window;
        QString text;
    };
    QList<Shown> shown;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("toast"))
            if (auto *label = qobject_cast<QLabel *>(watched)) {
                shown.append({ownerOf(label), label->text()});
                if (shown.size() > 500)
                    shown.removeFirst();
            }
        return false;
    }
};

inline ToastRecorder *toastRecorder()
{
    static ToastRecorder *recorder = [] {
        auto *r = new ToastRecorder;
        QCoreApplication::instance()->installEventFilter(r);
        return r;
    }();
    return recorder;
}

} // namespace kit_screen_detail

inline void startRecordingKitToasts()
{
    (void)kit_screen_detail::toastRecorder();
}
Q_COREAPP_STARTUP_FUNCTION(startRecordingKitToasts)

// The newest toast shown on the screen's window, even one that has gone since; "" when none was.
inline QString lastToast(QWidget *screen)
{
    QWidget *window = screen->window();
    // A live toast is the newest (a hidden window's toasts never show, so only these find them),
    // on the window itself or on a dialog over it.
    const auto live = window->findChildren<QLabel *>(QStringLiteral("toast"));
    if (!live.isEmpty())
        return live.last()->text();
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QLabel *t : top->findChildren<QLabel *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly))
            if (kit_screen_detail::ownerOf(t) == window)
                return t->text();
    const auto &shown = kit_screen_detail::toastRecorder()->shown;
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        if (it->window == window)
            return it->text;
    return QString();
}
