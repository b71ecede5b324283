/*
 * Gives a window its keyboard shortcuts by working the controls its pages already have. A key
 * press asks for the page now shown, searches its widgets for a matching field, button or tab row,
 * and focuses or clicks what it finds, so the page's own handlers do the work. Fields and buttons
 * are matched by object name or text, so renaming one can silently take its key away. Zoom and
 * quit need no page. unhandledKey() covers Enter and Escape, which have no shortcut here, for
 * whoever passes key events to it.
 */
#include "shell/standard_keys.h"

#include "kit/kit_style.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <cmath>

namespace {

// isVisible() and isEnabled() also take the parents into account, so a widget on a hidden tab or
// in a disabled panel does not count.
bool shown(const QWidget *w) { return w && w->isVisible() && w->isEnabled(); }

// The page's widgets of a kind that are shown and enabled, in the order they were made.
template <typename T>
QList<T *> shownOf(QWidget *page)
{
    QList<T *> out;
    if (!page)
        return out;
    const QList<T *> all = page->findChildren<T *>();
    for (T *w : all)
        if (shown(w))
            out << w;
    return out;
}

QShortcut *shortcut(QWidget *window, const QKeySequence &keys, QObject *owner, std::function<void()> act)
{
    auto *s = new QShortcut(keys, window);
    s->setContext(Qt::WindowShortcut);
    QObject::connect(s, &QShortcut::activated, owner, std::move(act));
    return s;
}

} // namespace

StandardKeys::StandardKeys(QWidget *window, std::function<QWidget *()> page)
    : QObject(window), m_window(window), m_page(std::move(page))
{
    // Named keys, not the platform's lists: two shortcuts on one key cancel each other out.
    shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_F), this, [this] { find(); });
    shortcut(window, QKeySequence(Qt::Key_F5), this, [this] { refresh(); });
    shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_P), this, [this] { print(); });
    shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_Tab), this, [this] { nextTab(1); });
    shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_PageDown), this, [this] { nextTab(1); });
    // Qt may report Shift+Tab as Backtab or as Tab, so both are bound.
    shortcut(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this, [this] { nextTab(-1); });
    shortcut(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this, [this] { nextTab(-1); });
    shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_PageUp), this, [this] { nextTab(-1); });
    shortcut(window, QKeySequence(Qt::ALT | Qt::Key_Left), this, [this] { back(); });
    shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { Q_EMIT quitRequested(); });
    shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_Plus), this, [this] { zoom(1); });
    shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_Equal), this, [this] { zoom(1); });
    shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_Minus), this, [this] { zoom(-1); });
    shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_0), this, [this] { zoom(0); });
}

// Asked anew for each key, as the shown page changes; null is fine, since the finders below then
// find nothing.
QWidget *StandardKeys::page() const { return m_page ? m_page() : nullptr; }

QWidget *StandardKeys::searchField(QWidget *page)
{
    for (QLineEdit *edit : shownOf<QLineEdit>(page)) {
        if (edit->isReadOnly())
            continue;
        // A kit field is named on its holder (TextField), a plain one on itself.
        const QWidget *named = qobject_cast<TextField *>(edit->parentWidget()) ? edit->parentWidget() : edit;
        if (named->objectName().contains(QLatin1String("search"), Qt::CaseInsensitive)
            || edit->placeholderText().startsWith(QLatin1String("Search"), Qt::CaseInsensitive))
            return edit;
    }
    return nullptr;
}

QPushButton *StandardKeys::refreshButton(QWidget *page)
{
    for (QPushButton *b : shownOf<QPushButton>(page))
        if (b->objectName() == QLatin1String("refresh") || b->text() == QLatin1String("Refresh"))
            return b;
    return nullptr;
}

QPushButton *StandardKeys::printButton(QWidget *page)
{
    for (QPushButton *b : shownOf<QPushButton>(page))
        if (b->text().startsWith(QLatin1String("Print"), Qt::CaseInsensitive)
            || b->objectName().startsWith(QLatin1String("print"), Qt::CaseInsensitive))
            return b;
    return nullptr;
}

// A longer text has to begin with "Back to", so "Back to queue" matches while "Back up now" does
// not, and Escape cannot press it.
QPushButton *StandardKeys::backButton(QWidget *page)
{
    for (QPushButton *b : shownOf<QPushButton>(page)) {
        const QString name = b->objectName();
        if (name == QLatin1String("back") || name == QLatin1String("queueButton") || b->text() == QLatin1String("Back")
            || b->text().startsWith(QLatin1String("Back to")))
            return b;
    }
    return nullptr;
}

// Depth is the number of widgets between a row and the page: 0 for a row placed directly on it, 2
// for one in a panel inside another panel. Of equally deep rows the first wins, because only a
// greater depth replaces it.
WebTabs *StandardKeys::tabRow(QWidget *page)
{
    const QList<WebTabs *> rows = shownOf<WebTabs>(page);
    QWidget *focus = QApplication::focusWidget();
    // The innermost row whose part of the page holds the focus (a visit's tabs, not the page's).
    WebTabs *best = nullptr;
    int bestDepth = -1;
    for (WebTabs *row : rows) {
        int depth = 0;
        for (QWidget *up = row->parentWidget(); up && up != page; up = up->parentWidget())
            ++depth;
        // The parent is tested too, because the focus may be in the content beside the row and not
        // on a tab. With no focus at all both tests are false.
        const bool holdsFocus = row->isAncestorOf(focus) || (row->parentWidget() && row->parentWidget()->isAncestorOf(focus));
        if (holdsFocus && depth > bestDepth) {
            best = row;
            bestDepth = depth;
        }
    }
    if (best)
        return best;
    // Else the deepest row shown: a visit's tabs rather than the queue's around it.
    for (WebTabs *row : rows) {
        // bestDepth is still -1 here, as no row was chosen above, so even a row at depth 0 is
        // taken.
        int depth = 0;
        for (QWidget *up = row->parentWidget(); up && up != page; up = up->parentWidget())
            ++depth;
        if (depth > bestDepth) {
            best = row;
            bestDepth = depth;
        }
    }
    return best;
}

void StandardKeys::find()
{
    if (QWidget *field = searchField(page())) {
        field->setFocus(Qt::ShortcutFocusReason);
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->selectAll();
    }
}

void StandardKeys::refresh()
{
    if (QPushButton *b = refreshButton(page()))
        b->click();
}

void StandardKeys::print()
{
    if (QPushButton *b = printButton(page()))
        b->click();
}

void StandardKeys::back()
{
    if (QPushButton *b = backButton(page()))
        b->click();
}

void StandardKeys::nextTab(int step)
{
    QWidget *shownPage = page();
    WebTabs *row = tabRow(shownPage);
    if (!row || row->tabs().isEmpty())
        return;
    const int count = int(row->tabs().size());
    // A remainder keeps its sign in C++, hence the second round: from tab 0 of 4, step -1 gives
    // -1, then 3; from tab 3, step 1 gives 4, then 0.
    const int target = ((row->selected() + step) % count + count) % count;
    // A screen may build its tabs again on the change: the focus goes to the chosen tab of the
    // row shown afterwards, never to the sidebar.
    QPointer<QWidget> pageGuard = shownPage;
    row->tabs().at(target)->click();
    // Runs when control is back in the event loop; by then the page may be gone or its new row may
    // have fewer tabs, so both are checked.
    QTimer::singleShot(0, this, [pageGuard, target] {
        if (!pageGuard)
            return;
        if (WebTabs *now = tabRow(pageGuard); now && target < now->tabs().size())
            now->tabs().at(target)->setFocus(Qt::TabFocusReason);
    });
}

void StandardKeys::zoom(int step)
{
    // Rounded to tenths so that repeated steps do not gather floating-point error: 1.1 goes to 1.2
    // and back to 1.1.
    const double scale = step == 0 ? 1.0 : std::round((KitStyle::textScale() + 0.1 * step) * 10.0) / 10.0;
    KitStyle::setTextScale(scale);
    // The application's sheet carries the sizes; a program without one (a test) keeps its own.
    if (!qApp->styleSheet().isEmpty())
        qApp->setStyleSheet(KitStyle::styleSheet());
    if (m_window)
        m_window->update();
}

bool StandardKeys::unhandledKey(QKeyEvent *event)
{
    // Enter on the number pad carries KeypadModifier and still counts; Shift+Enter and other
    // combinations are left alone.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Outside dialogs no button is a default: Enter presses the one that has the focus.
        auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
        // A focused button in another window, such as a dialog, is left to that window.
        if (button && button->window() == m_window && button->isEnabled()) {
            button->click();
            return true;
        }
        return false;
    }
    if (event->key() == Qt::Key_Escape && backButton(page())) {
        back();
        return true;
    }
    return false;
}
