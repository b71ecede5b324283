// The visit statuses' colours and next-step hints (the words and the "label: value" line are in
// clinical_words.h, shared with the patient profile).
#pragma once

#include "kit/clinical_words.h"
#include "kit/palette.h"

#include <QString>

class QWidget;

// The fill and text of a visit status's avatar and badge; grey for CLOSED and unknown statuses.
KitColors::Tone visitStatusTone(const QString &status);

// The queue's next-step hint of a visit status ("→ Awaiting Triage"); empty for CLOSED and unknown
// statuses. `colour` gets the hint's colour.
QString visitStatusHint(const QString &status, QColor *colour = nullptr);

// The amber of the "Triage skipped" marks.
inline const QColor triageSkippedInk{0xB4, 0x53, 0x09};

