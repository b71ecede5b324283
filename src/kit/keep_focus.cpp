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
            m_anchor = m_position == start ? end : start;
        }
    } else if (auto *multi = qobject_cast<QPlainTextEdit *>(focus)) {
        m_text = multi->toPlainText();
        const QTextCursor cursor = multi->textCursor();
        m_position = cursor.position();
        m_anchor = cursor.anchor();
    }
    m_input = focus;
}

KeepFocus::~KeepFocus()
{
    restore();
}

void KeepFocus::restore()
{
    if (m_done)
        return;
    m_done = true;
    QWidget *input = m_input.data();
    if (!input || !inside(input, m_scope.data()) || !input->isVisibleTo(input->window()) || !input->isEnabled())
        return;
    if (input->window()->focusWidget() != input || (input->isActiveWindow() && !input->hasFocus()))
        input->setFocus(Qt::OtherFocusReason);
    if (m_position < 0)
        return;
    if (auto *line = qobject_cast<QLineEdit *>(input)) {
        if (line->text() != m_text)
            return;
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
        cursor.setPosition(m_anchor);
        cursor.setPosition(m_position, QTextCursor::KeepAnchor);
        multi->setTextCursor(cursor);
    }
}
