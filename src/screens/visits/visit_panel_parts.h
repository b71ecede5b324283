// Small pieces the visit workspace's panels share: swapping a panel's drawn view, columns and
// rows without margins, toned note boxes, and a reply nobody reads.
#pragma once

#include "core/json.h"
#include "kit/columns.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace visitpanel {

// Puts `fresh` in place of the panel's current view; the old one goes later (the redraw may come
// from a signal of a widget inside it).
void showView(QVBoxLayout *host, QPointer<QWidget> &view, QWidget *fresh);

// A margin-free row of the given spacing (columns: kit/columns.h).
QHBoxLayout *rowLayout(int spacing = 8);

// A rounded box in one of the style sheet's note tones ("orange", "pink", "green", …) holding a
// wrapped text in the tone's ink, and an optional trailing control.
QFrame *toneNote(const QString &tone, const QString &text, QWidget *trailing = nullptr);

// Today's local date as YYYY-MM-DD.
QString today();


} // namespace visitpanel
