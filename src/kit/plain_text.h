// Texts shown by the kit are plain text: a QLabel left to itself guesses, and shows a patient named
// "<b>Grace</b>" in bold, or markup from any record as markup. Rich text is made only from a fixed
// pattern with every value escaped.
#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

// A label showing exactly its characters.
QLabel *plainLabel(const QString &text = {}, QWidget *parent = nullptr);

// A tooltip that shows exactly its characters (Qt guesses rich text for tooltips too).
QString plainToolTip(const QString &text);

// Rich text from a fixed pattern whose %1, %2 … take the values, each HTML-escaped:
//     richText("You are managing <b>%1</b>.", {org})
QString richText(const QString &pattern, const QStringList &values);
// A label showing such rich text (links are not followed).
QLabel *richLabel(const QString &pattern, const QStringList &values, QWidget *parent = nullptr);
