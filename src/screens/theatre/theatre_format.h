// The theatre area's shared display helpers: a moment in local time as the theatre and mortuary
// pages write it, whole shillings, the booking status badge, and the rows the area's pages lay
// their parts out in.
#pragma once

#include "core/json.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class QWidget;

namespace TheatreFormat {

// "3/14/2026, 9:05 AM" in local time; "—" for none or a text that is no date-time. A date alone is
// that day at 12:00 AM; a value without a zone is local time.
QString loc(const json::value *value);
inline QString loc(const json::value &value) { return loc(&value); }

// The local day of a date-time as M/D/YYYY without leading zeros; "" when it is no date.
QString day(const json::value *value);
inline QString day(const json::value &value) { return day(&value); }

// A number or numeric text rounded to whole shillings (halves away from zero) with "," between
// groups of three; 0 for none or a text that is no number; never "-0".
QString money(const json::value *value);
inline QString money(const json::value &value) { return money(&value); }

// The label of a booking status ("In Progress"); the code itself outside the four.
QString statusLabel(const QString &code);
// A booking status's badge fill and text; the grey badge's outside the four.
QPair<QColor, QColor> statusColors(const QString &code);
// The booking status as a pill in its colours; the plain badge for a code outside the four.
QLabel *statusBadge(const QString &code);

// The text, or "—" when it is empty.
QString orDash(const QString &text);

// A label over its control.
QWidget *labelled(const QString &label, QWidget *control);
// A margin-free row 8 apart: `left` from the start, `right` at the end.
QWidget *spreadRow(const QList<QWidget *> &left, const QList<QWidget *> &right = {});
// A line of a list: `lead` taking the room, `trailing` after it, a rule below.
QWidget *lineRow(QWidget *lead, const QList<QWidget *> &trailing);

} // namespace TheatreFormat
