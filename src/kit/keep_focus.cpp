/*
 * Remembers which input in a scope has the focus, with its text, caret and selection, and puts
 * them back after the scope's contents were rebuilt. The constructor takes the record and
 * `restore` applies it once, at the latest in the destructor. If the input itself survived, it
 * gets the focus and caret back; if it was dropped, hidden or disabled, `successor` looks for the
 * control now standing in its place, which gets the focus alone.
 */
#include "kit/keep_focus.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

bool inside(const QWidget *widget, const QWidget *scope)
{
    return widget && scope && (widget == scope || scope->isAncestorOf(widget));
}

bool tabStop(const QWidget *widget)
{
    // Visibility is asked relative to the window, so the answer also holds while the window itself
    // is not shown.
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(widget->window());
}

// The scope's shown Tab stops of one kind, in Tab order.
QList<QWidget *> stopsOfKind(QWidget *scope, const QByteArray &kind)
{
    QList<QWidget *> stops;
    QWidget *window = scope->window();
    // The focus chain is a ring, so the walk ends when it is back at the window.
    QWidget *w = window;
    do {
        // The class name must match exactly; a subclass counts as another kind.
        if (inside(w, scope) && tabStop(w) && kind == w->metaObject()->className())
            stops << w;
        w = w->nextInFocusChain();
    } while (w && w != window);
    return stops;
}

} // namespace

KeepFocus::KeepFocus(QWidget *scope) : m_scope(scope)
{
    // The window's focus child too: a window that is not in front keeps the input it will give
    // the keys to once it is.
    QWidget *focus = QApplication::focusWidget();
    if (!inside(focus, scope) && scope)
        focus = scope->window()->focusWidget();
    if (!inside(focus, scope))
        return;
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        m_text = line->text();
        m_position = line->cursorPosition();
        m_anchor = m_position;
        if (line->hasSelectedText()) {
            const int start = line->selectionStart();
            const int end = line->selectionEnd();
            // The anchor is the end away from the caret: with 2 to 5 selected and the caret at 2
            // it is 5, with the caret at 5 it is 2.
            m_anchor = m_position == start ? end : start;
        }
    } else if (auto *multi = qobject_cast<QPlainTextEdit *>(focus)) {
        m_text = multi->toPlainText();
        const QTextCursor cursor = multi->textCursor();
        m_position = cursor.position();
        m_anchor = cursor.anchor();
    }
    m_input = focus;
    m_name = focus->objectName();
    m_kind = focus->metaObject()->className();
    // Is -1 when the input is not a Tab stop; `successor` then has just the name to go by.
    m_place = int(stopsOfKind(scope, m_kind).indexOf(focus));
}

QWidget *KeepFocus::successor() const
{
    QWidget *scope = m_scope.data();
    if (!scope || m_kind.isEmpty())
        return nullptr;
    const QList<QWidget *> stops = stopsOfKind(scope, m_kind);
    if (!m_name.isEmpty()) {
        for (QWidget *w : stops)
            if (w->objectName() == m_name)
                return w;
    }
    // Without a match by name, the same place among its kind is used: the third line edit before
    // is followed by the third now.
    return m_place >= 0 && m_place < stops.size() ? stops.at(m_place) : nullptr;
}

KeepFocus::~KeepFocus()
{
    restore();
}

void KeepFocus::restore()
{
    if (m_done)
        return;
    // Set first, so the destructor does nothing after an explicit call.
    m_done = true;
    QWidget *input = m_input.data();
    if (input && !inside(input, m_scope.data()) && input->isVisible())
        return; // shown elsewhere: moved away on purpose
    if (!input || !inside(input, m_scope.data()) || !input->isVisibleTo(input->window()) || !input->isEnabled()) {
        // Dropped or hidden by the rebuild: the control that took its place.
        QWidget *next = successor();
        if (next && next != input && (next->window()->focusWidget() != next || (next->isActiveWindow() && !next->hasFocus())))
            next->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (input->window()->focusWidget() != input || (input->isActiveWindow() && !input->hasFocus()))
        input->setFocus(Qt::OtherFocusReason);
    if (m_position < 0)
        return;
    if (auto *line = qobject_cast<QLineEdit *>(input)) {
        // Positions belong to the old text; if it changed, the caret stays where it is.
        if (line->text() != m_text)
            return;
        // The length may be negative: anchor 5 and caret 2 select with length -3, leaving the
        // caret at 2.
        if (m_anchor == m_position)
            line->setCursorPosition(m_position);
        else
            line->setSelection(m_anchor, m_position - m_anchor);
    } else if (auto *multi = qobject_cast<QPlainTextEdit *>(input)) {
        if (multi->toPlainText() != m_text)
            return;
        QTextCursor cursor = multi->textCursor();
        if (cursor.anchor() == m_anchor && cursor.position() == m_position)
            return;
        // The first call moves caret and anchor together, the second the caret alone, which
        // recreates the selection in its direction.
        cursor.setPosition(m_anchor);
        cursor.setPosition(m_position, QTextCursor::KeepAnchor);
        multi->setTextCursor(cursor);
    }
}
