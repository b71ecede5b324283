// What a numeric field accepts before anything is sent: a plain decimal as staff type it (digits,
// at most one point), within the field's places, sign and size. Exponents ("1e9"), hex ("0x10"),
// a comma for the point ("12,50"), thousands separators and 20-digit figures are refused with a
// message naming the field, so a typing slip never reaches the backend as a figure.
#pragma once

#include <QString>

#include <optional>

struct NumberRule
{
    QString field;        // the field's label as the form shows it: "Amount", "Temperature"
    int decimals = 2;     // most places after the point; 0 for whole numbers
    bool negative = false; // whether a leading "-" is allowed
    bool zero = true;      // whether 0 is allowed
    int digits = 12;       // most digits before the point
};

// None when `text` (blanks around allowed) is a number by the rule; else the message to show.
// A blank text is none too: whether the field must be filled is the form's own rule.
std::optional<QString> numberProblem(const QString &text, const NumberRule &rule);

// The first problem among several fields, in order; none when all are fine.
std::optional<QString> firstNumberProblem(std::initializer_list<std::pair<QString, NumberRule>> fields);
