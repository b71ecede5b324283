// Typing and clicking as a user does. The key events go to whatever widget has the focus at that
// moment, not to the widget the test meant, so a field that loses focus while it is typed into (a
// redraw that rebuilds it, a dialog that takes the focus) leaves its text short and fails the test
// that reads it back. Clicks land only on a widget the user could click: shown, enabled, on top,
// once any scrolled page it lies in has brought it into view.
//
//     typeAsUser(weight, QStringLiteral("70"));
//     QCOMPARE(weight->text(), QStringLiteral("70"));
//     clickAsUser(buttonWithText(page, QStringLiteral("Save")));
//
// Both report through QtTest: a caller that must stop after a failure checks
// QTest::currentTestFailed(). A widget deleted while a step waits (its page rebuilt by a reply)
// fails the step with a message naming it: a caller holding a widget across a wait looks it up
// again once the page has settled.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <QtTest>

namespace user_input_detail {

// Lets queued work run between two key presses, as the event loop would between a person's keys:
// posted events, zero timers and the deletions a redraw leaves behind.
inline void settleBetweenKeys()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the pending layouts (a layout that grows posts its parent's in turn), as a paint would
// before the person sees the page.
inline void settleLayouts()
{
    for (int round = 0; round < 16; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The deepest widget at `widget`'s centre within its window, as a mouse press would find it.
inline QWidget *widgetAtCentre(QWidget *widget)
{
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, widget->rect().center());
    QWidget *hit = window->childAt(inWindow);
    return hit ? hit : window;
}

inline bool within(const QWidget *child, const QWidget *ancestor)
{
    for (const QWidget *w = child; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

inline QString describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("nothing");
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QLatin1Char('#') + w->objectName();
    return text;
}

// One key press and release carrying `c`, sent to `target`.
inline void sendCharacter(QWidget *target, QChar c)
{
    if (c.unicode() < 0x80 && c.isPrint()) {
        QTest::keyClick(target, c.toLatin1());
        return;
    }
    const QString text(c);
    QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, text, Qt::NoModifier);
}

// Checks the widget can be clicked by a person; the reason when it cannot.
inline QString whyNotClickable(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("there is no such widget");
    if (!widget->isVisible())
        return describe(widget) + QStringLiteral(" is not shown");
    if (!widget->isEnabled())
        return describe(widget) + QStringLiteral(" is disabled");
    if (QWidget *modal = QApplication::activeModalWidget(); modal && !within(widget, modal))
        return describe(widget) + QStringLiteral(" lies under the modal ") + describe(modal);
    QWidget *hit = widgetAtCentre(widget);
    if (!within(hit, widget))
        return describe(widget) + QStringLiteral(" is covered by ") + describe(hit);
    return {};
}

// What a step says when the widget it acts on was deleted while events ran (`when`).
inline QString goneMessage(const QString &what, const char *when)
{
    return what + QStringLiteral(" was deleted ") + QLatin1String(when)
           + QStringLiteral(" (its page was rebuilt): look it up again once the page has settled");
}

// A left click at `at` within `hit`: its press, then its release. A press whose handler deleted
// the widget (the page rebuilt at once) releases over the window, where a person's button goes up.
inline void pressAndRelease(QWidget *hit, QPoint at)
{
    const QPointer<QWidget> held = hit;
    const QPointer<QWidget> window = hit->window();
    const QPoint inWindow = hit->mapTo(hit->window(), at);
    QTest::mousePress(hit, Qt::LeftButton, Qt::NoModifier, at);
    if (held)
        QTest::mouseRelease(hit, Qt::LeftButton, Qt::NoModifier, at);
    else if (window)
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inWindow);
}

// A person scrolls a page until what they mean to click is in sight: every scrolled area the
// widget lies in brings it into view, the innermost first.
inline void scrollIntoView(QWidget *widget)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget);
}

} // namespace user_input_detail

// Clicks the widget at its centre once it is shown, enabled and the topmost widget there
// (scrolled into view first, as a person would).
inline void clickAsUser(QWidget *widget)
{
    using namespace user_input_detail;
    const QPointer<QWidget> target = widget;
    const QString name = describe(widget);
    const QWidget *modal = QApplication::activeModalWidget();
    if (widget && widget->isVisible() && widget->isEnabled() && (!modal || within(widget, modal))) {
        // A person clicks into a window that is not in front and it comes to the front. Its
        // pending layouts run meanwhile, so where the widget lies is taken after that.
        if (const QPointer<QWidget> window = widget->window(); !window->isActiveWindow()) {
            const QString windowName = describe(window);
            window->activateWindow();
            const bool active = QTest::qWaitForWindowActive(window);
            QVERIFY2(target, qPrintable(goneMessage(name, "while its window came to the front")));
            QVERIFY2(active, qPrintable(windowName + QStringLiteral(" did not become active")));
        }
        // What a person sees is laid out: a page just rebuilt has its final geometry first.
        settleLayouts();
        scrollIntoView(widget);
    }
    const QString why = whyNotClickable(widget);
    QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("cannot click: ") + why));
    QWidget *hit = widgetAtCentre(widget);
    const QPoint at = hit->mapFrom(widget->window(), widget->mapTo(widget->window(), widget->rect().center()));
    pressAndRelease(hit, at);
    settleBetweenKeys();
}

namespace user_input_detail {

// Clicks into the widget and sets `focus` to what then has the focus, which must lie within the
// widget; `focus` stays null when the step failed.
inline void clickInto(QWidget *widget, QWidget *&focus)
{
    const QPointer<QWidget> field = widget;
    const QString name = describe(widget);
    clickAsUser(widget);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(field, qPrintable(goneMessage(name, "when it was clicked into")));
    QWidget *now = QApplication::focusWidget();
    QVERIFY2(now && within(now, widget),
             qPrintable(QStringLiteral("clicking ") + describe(widget) + QStringLiteral(" gave the focus to ")
                        + describe(now)));
    focus = now;
}

// Sends each character of `text` to the widget that has the focus at that moment.
inline void typeIntoFocus(const QString &text)
{
    for (QChar c : text) {
        QWidget *target = QApplication::focusWidget();
        QVERIFY2(target, "no widget has the focus while typing");
        sendCharacter(target, c);
        settleBetweenKeys();
    }
}

} // namespace user_input_detail

// Clicks into the widget, then sends each character of `text` to the widget that has the focus
// at that moment. Fails when the click gives the focus to nothing inside `widget`.
inline void typeAsUser(QWidget *widget, const QString &text)
{
    QWidget *focus = nullptr;
    user_input_detail::clickInto(widget, focus);
    if (focus)
        user_input_detail::typeIntoFocus(text);
}

// Clicks into the widget, selects what it holds (Ctrl+A) and types `text` over it.
inline void replaceAsUser(QWidget *widget, const QString &text)
{
    using namespace user_input_detail;
    QWidget *focus = nullptr;
    clickInto(widget, focus);
    if (!focus)
        return;
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    settleBetweenKeys();
    if (text.isEmpty()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        settleBetweenKeys();
        return;
    }
    typeIntoFocus(text);
}

// Presses one key (Enter, Escape, Tab…) on the widget that has the focus.
inline void pressKeyAsUser(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    QVERIFY2(target, "no widget has the focus");
    QTest::keyClick(target, key, modifiers);
    user_input_detail::settleBetweenKeys();
}
