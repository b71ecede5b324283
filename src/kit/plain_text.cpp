/*
 * Builds labels and tooltips whose values show as typed, by fixing the label's text format or by
 * escaping each value before it joins markup.
 */
#include "kit/plain_text.h"

#include <QTextDocument>

namespace {
// QChar::isDigit would also accept other scripts' digits, which richText's subtraction of '0'
// would turn into wrong numbers.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
} // namespace

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString &text)
{
    // convertFromPlainText wraps even empty text in a paragraph, and only an empty tooltip stays
    // hidden.
    if (text.isEmpty())
        return {};
    // Escaped and marked as rich text, so Qt shows the characters as they are.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString richText(const QString &pattern, const QStringList &values)
{
    // One pass over the pattern: a value holding "%2" is never taken for a place.
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() && isAsciiDigit(pattern[i + 1])) {
            qsizetype j = i + 1;
            int number = 0;
            // Takes up to three digits, so %12 is place 12, not place 1 and a "2", and the number
            // cannot overflow. One without a value stays as written.
            while (j < pattern.size() && isAsciiDigit(pattern[j]) && number < 100)
                number = number * 10 + (pattern[j++].unicode() - '0');
            if (number >= 1 && number <= values.size()) {
                out += values.at(number - 1).toHtmlEscaped();
                i = j - 1;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

QLabel *richLabel(const QString &pattern, const QStringList &values, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setText(richText(pattern, values));
    return label;
}
