// Styled text without style sheets in screens: a label is given a text role, which the
// application style sheet (kit_style.cpp) turns into size, weight and colour. Also the avatar with
// initials, a thin rule and badges in the palette's tones.
#pragma once

#include "kit/palette.h"

#include <QString>

class QFrame;
class QLabel;

enum class TextRole {
    CardTitle,   // 16 semibold: the title of a card or panel
    ListTitle,   // 15 semibold: the title of a list card
    NameTitle,   // 18 semibold: a person's name over their details
    Body,        // 14: a value in a details list
    Value,       // 13 medium: a value beside a row label
    Warn,        // 13 amber: a value that could not be read
    Hint,        // 13 grey: row labels and explanations
    Note,        // 12 grey: small print under a title, "Updated 9:41 AM"
    Faint,       // 12 light grey: descriptions under a figure
    Error,       // 13 red with 6 px below: NetKit::errText
    Success,     // 13 green on a pale green panel: a done message
    Caption,     // 12 grey medium: the small upper-case captions of a group
};

// The `kit` property value of a role (e.g. "cardTitle"), as the style sheet selects it.
const char *roleName(TextRole role);

// A plain-text label in the role's look.
QLabel *kitText(const QString &text, TextRole role);
// Gives an existing label the role's look.
void setTextRole(QLabel *label, TextRole role);

// A 1 px horizontal rule in the faint line colour.
QFrame *kitRule();

// Up to two upper-case initials of a name's words; "?" when it has none.
QString initialsOf(const QString &name);
// The initials on a pale blue disc of `size` pixels.
QLabel *avatar(const QString &fullName, int size);

// `letters` as they are (initials worked out by the caller, "#" …) on a disc in the tone.
QLabel *toneAvatar(const QString &letters, const KitColors::Tone &tone, int size);

// A full-width band of wrapped text in the tone (a notice over a page's content).
QLabel *toneBand(const QString &text, const KitColors::Tone &tone);

// A pill badge without outline in one of the palette's tones.
QLabel *toneBadge(const QString &text, const KitColors::Tone &tone);
