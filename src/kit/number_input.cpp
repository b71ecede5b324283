/*
 * Checks the typed text itself, without converting it to a number: its form is matched first, then
 * sign, decimal places, size and zero are tested in that order, and the first rule broken gives
 * the message.
 */
#include "kit/number_input.h"

#include <QRegularExpression>

std::optional<QString> numberProblem(const QString &text, const NumberRule &rule)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Digits are needed on both sides of a point, so ".5", "5." and "+5" do not match.
    static const QRegularExpression plain(QStringLiteral("^(-?)([0-9]+)(?:\\.([0-9]+))?$"));
    const QRegularExpressionMatch m = plain.match(t);
    if (!m.hasMatch())
        return rule.field + QStringLiteral(": enter a plain number such as ")
               + (rule.decimals > 0 ? QStringLiteral("12.5") : QStringLiteral("12")) + QLatin1Char('.');
    const bool minus = !m.captured(1).isEmpty();
    QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    // Leading zeros must not count towards the size limit: "007" becomes "7", while "000" stops at
    // "0", which the zero test needs.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // "-0.00" counts as zero, so it passes the sign test and is left to the zero rule.
    const bool isZero = whole == QLatin1String("0") && !fraction.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (minus && !isZero && !rule.negative)
        return rule.field + QStringLiteral(" cannot be negative.");
    // Trailing zeros count as places: "1.50" is refused when one is allowed.
    if (fraction.size() > rule.decimals)
        return rule.decimals == 0 ? rule.field + QStringLiteral(": enter a whole number.")
                                  : rule.field + QStringLiteral(": at most %1 decimal places.").arg(rule.decimals);
    if (whole.size() > rule.digits)
        return rule.field + QStringLiteral(" is too large.");
    if (isZero && !rule.zero)
        return rule.field + QStringLiteral(": enter a number above 0.");
    return std::nullopt;
}

std::optional<QString> firstNumberProblem(std::initializer_list<std::pair<QString, NumberRule>> fields)
{
    // A blank field gives no problem, so the loop goes on to the next.
    for (const auto &[text, rule] : fields)
        if (auto problem = numberProblem(text, rule))
            return problem;
    return std::nullopt;
}
