// What the visit screens and the patient profile share: a status in words, the visit statuses'
// colours and next-step hints, and the "label: value" line of the detail views.
#pragma once

#include "kit/palette.h"

#include <QString>

class QWidget;

// The status value with every "_" replaced by a blank, capitals kept ("WAITING_NURSE" →
// "WAITING NURSE").
QString statusWords(const QString &status);

// The fill and text of a visit status's avatar and badge; grey for CLOSED and unknown statuses.
KitColors::Tone visitStatusTone(const QString &status);

// The queue's next-step hint of a visit status ("→ Awaiting Triage"); empty for CLOSED and unknown
// statuses. `colour` gets the hint's colour.
QString visitStatusHint(const QString &status, QColor *colour = nullptr);

// The amber of the "Triage skipped" marks.
inline const QColor triageSkippedInk{0xB4, 0x53, 0x09};

// One line: "label: " in small grey, the value in body text; "—" when the value is empty.
QWidget *kvLine(const QString &label, const QString &value);
