// Keeps the user's place in a text input while the view around it is rebuilt. A redraw that moves
// a long-lived input into a fresh view takes the keyboard focus away on the way (Qt hands the
// focus on when a focused widget is hidden or given a new parent) and a line edit drops its
// selection when it loses the focus. Taken before the rebuild, KeepFocus gives the focus, the
// cursor and the selection back to the same input when it is still inside `scope` and shown once
// the rebuild is over:
//
//     void Screen::redraw()
//     {
//         const KeepFocus keep(this);
//         ... build the fresh view, swap it in ...
//     } // the input typed in has the focus again
//
// An input the rebuild dropped or hid hands the focus to its successor in the fresh view: the
// control of the same kind and name, else the one of the same kind at the same place in the Tab
// order (a drop-down built again on every change keeps the focus). One moved out of `scope` is
// left alone, and so is the cursor of one whose text the rebuild changed (the redraw meant to
// move it then).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class KeepFocus
{
public:
    explicit KeepFocus(QWidget *scope);
    ~KeepFocus();
    KeepFocus(const KeepFocus &) = delete;
    KeepFocus &operator=(const KeepFocus &) = delete;

    // Gives the focus, cursor and selection back now; the destructor then does nothing more.
    void restore();

private:
    QPointer<QWidget> m_scope;
    QWidget *successor() const;

    QPointer<QWidget> m_input; // the focused input inside the scope, when there was one
    QString m_name;            // its object name and kind, and its place among the scope's
    QByteArray m_kind;         // Tab stops of that kind, to find its successor
    int m_place = -1;
    QString m_text;
    int m_anchor = -1;   // where the selection started (equal to the position without one)
    int m_position = -1; // the cursor
    bool m_done = false;
};
