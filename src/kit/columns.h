// A widget holding a margin-free column: the building block of cards and dialog bodies that the
// screens stack their parts in; and the swap of a screen's drawn view for a fresh one.
#pragma once

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QLayout;
class QVBoxLayout;

// Puts `fresh` in `host` in place of `old` (none: just adds it) and shows it at once, not on the
// layout's later show: the view is what the user acts on now. The old view is hidden and deleted
// later, since the redraw may come from a button inside it. Returns `fresh`.
QWidget *swapView(QVBoxLayout *host, QWidget *old, QWidget *fresh, int stretch = 0);

// Empties a layout a screen draws anew: every widget in it (and in the layouts inside it) is hidden
// at once and deleted later, since the redraw may come from a button inside it.
void dropContents(QLayout *layout);

// A widget with a vertical layout without margins, `spacing` pixels between its parts.
QWidget *column(int spacing = 6);
// The column layout of a widget made by column().
QVBoxLayout *columnOf(QWidget *column);
// The row layout of a widget made by tonedRow().
QHBoxLayout *rowOf(QWidget *row);
// A column() boxed as a note (the kit's white box with a thin border), its content `margins` in.
QWidget *noteBox(int spacing, QMargins margins = QMargins(10, 8, 10, 8));
// A column boxed as the kit's toned note panel ("amber", "blue", "green", "alert", "settled", …),
// its content `margins` in; its layout is columnOf() it.
QFrame *tonedPanel(const QString &tone, int spacing, QMargins margins = QMargins(12, 10, 12, 10));
// A row boxed the same way: its layout is rowOf() it.
QFrame *tonedRow(const QString &tone, int spacing, QMargins margins = QMargins(12, 10, 12, 10));
// Plain text in a toned panel's colour (the plain note colour for an empty tone), wrapping
// between words when `wrap`.
QLabel *tonedText(const QString &tone, const QString &text, bool wrap = true);

// The body of a dialog whose fields were built before it opened, in `box`: shows the box (nothing
// once it is gone) and keeps the dialog's redraw in `redraw`, for the fields to call on a change
// while the dialog is open. The same type as WebKit::BodyBuilder.
std::function<QWidget *(std::function<void()>)> keptBody(QPointer<QWidget> box,
                                                          std::shared_ptr<std::function<void()>> redraw);
