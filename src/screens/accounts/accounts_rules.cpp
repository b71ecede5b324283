#include "screens/accounts/accounts_rules.h"

#include "kit/palette.h"

#include <QStringList>

#include <algorithm>

namespace {

const QChar kMinus(0x2212);

} // namespace

namespace accounts {

bool canManage(const QString &role)
{
    // Compared exactly, case included; a role not listed here gets no manage rights.
    static const QStringList roles = {QStringLiteral("CASHIER"), QStringLiteral("ACCOUNTANT"), QStringLiteral("SITE_ADMIN"),
                                      QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN")};
    return roles.contains(role);
}

QString arrearsHeading(int count)
{
    return QString::number(count) + QStringLiteral(" account") + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" in arrears");
}

std::vector<int> searched(const Records &list, const QString &search)
{
    // Holds places in the list, not records, in the list's order.
    std::vector<int> out;
    out.reserve(list.size());
    const QString needle = search.toLower();
    for (int i = 0; i < int(list.size()); ++i) {
        const J r(list[size_t(i)]);
        if (needle.isEmpty() || r["name"].str().toLower().contains(needle) || r["ownerName"].str().toLower().contains(needle))
            out.push_back(i);
    }
    return out;
}

QString walletName(const json::object &wallet)
{
    // A patient object wins over the wallet's own first and last name, which are read only without
    // one.
    const J w(wallet);
    QString name;
    if (w["patient"].isObject())
        name = pname(w["patient"].object());
    else if (w["firstName"].has())
        name = w["firstName"].str() + QStringLiteral(" ") + w["lastName"].str();
    return name.isEmpty() ? QStringLiteral("Unknown Patient") : name;
}

QString walletPhone(const json::object &wallet)
{
    const J w(wallet);
    // A patient without a phone doesn't end the search here: the wallet's own phone is tried next.
    if (w["patient"].isObject() && w["patient"]["phone"].has())
        return w["patient"]["phone"].str();
    if (w["phone"].has())
        return w["phone"].str();
    return QStringLiteral("—");
}

QString walletCode(const json::object &wallet)
{
    const J w(wallet);
    return w["patient"].isObject() ? w["patient"]["patientCode"].str() : QString();
}


std::optional<Money> depositAmount(const QString &text)
{
    const std::optional<Money> amount = Money::parse(text);
    if (!amount || !amount->isPositive())
        return std::nullopt;
    return amount;
}

std::optional<DepositBreakdown> depositBreakdown(Money opening, const QString &amountText)
{
    const std::optional<Money> deposit = depositAmount(amountText);
    if (!opening.isNegative() || !deposit)
        return std::nullopt;
    // With an opening balance of -50,000, a deposit of 20,000 clears 20,000 and leaves -30,000; a
    // deposit of 80,000 clears only the 50,000 owed and leaves 30,000.
    const Money owed = -opening;
    return DepositBreakdown{.owed = owed, .deposit = *deposit, .cleared = std::min(*deposit, owed), .after = opening + *deposit};
}

QString signedUgx(Money amount)
{
    // The amount is formatted without its sign, so the minus stands once, before the currency.
    return amount.isNegative() ? kMinus + ugx(amount.abs()) : ugx(amount);
}

QString receiptNumber(const json::object &reply)
{
    const J id = J(reply)["transaction"]["id"];
    const QString text = id.has() ? id.str() : QStringLiteral("—");
    // The padding is trimmed off again, so a shorter id, or the dash, keeps its own length.
    return text.leftJustified(8, QLatin1Char(' ')).left(8).toUpper().trimmed();
}

QString nowText()
{
    // jd() formats JSON values, so the clock's time goes through ISO text first.
    const json::value now(QDateTime::currentDateTime().toString(Qt::ISODate).toStdString());
    return jd(now, true, true);
}

Records objectsOf(const J &list)
{
    Records out;
    for (const json::object &o : list.objects())
        out.push_back(o);
    return out;
}

QString ancName(const json::object &account)
{
    const J a(account);
    return a["patient"].isObject() ? pname(a["patient"].object()) : a["ownerName"].str();
}

QString ancPatientId(const json::object &account)
{
    const J a(account);
    if (a["linkedPatientId"].has())
        return a["linkedPatientId"].str();
    return a["patient"].isObject() ? a["patient"]["id"].str() : QString();
}

std::optional<int> days(const json::value *value, const QDateTime &now)
{
    if (!value || value->is_null())
        return std::nullopt;
    const std::optional<QDateTime> at = parseDate(J(value).str());
    if (!at)
        return std::nullopt;
    // Whole hours, cut toward zero, then days rounded half away from zero: the due morning reads 0
    // and 80 hours past reads -3.
    const qint64 hours = now.secsTo(*at) / 3600;
    // Adding 12 before the whole-number division does the rounding: 35 hours give 47 / 24 = 1 and
    // 36 give 48 / 24 = 2. The negative side is worked out on the positive amount, so -36 gives
    // -2.
    const qint64 whole = hours >= 0 ? (hours + 12) / 24 : -((-hours + 12) / 24);
    return int(whole);
}

QPair<QString, QColor> eddListLine(int d)
{
    if (d < 0)
        return {QString::number(-d) + QStringLiteral("d past EDD"), KitColors::tileRed};
    // The last 14 days, the due day included, are orange; 15 days and more are grey.
    const QColor colour = d > 14 ? KitColors::grey : KitColors::tileOrange;
    return {d == 0 ? QStringLiteral("Due today") : QString::number(d) + QStringLiteral("d"), colour};
}

QPair<QString, QColor> eddDetailLine(int d)
{
    if (d < 0)
        return {QString::number(-d) + QStringLiteral("d overdue"), KitColors::red};
    const QColor colour = d > 14 ? KitColors::grey : KitColors::moneyDue;
    return {d == 0 ? QStringLiteral("Due today!") : QString::number(d) + QStringLiteral("d to go"), colour};
}

std::optional<QPair<QString, QColor>> fundingLine(const json::object &account)
{
    const J a(account);
    if (!a["ancPackageAmount"].has())
        return std::nullopt;
    // A package of 500,000 with a balance of 200,000 leaves 300,000 due. An overdrawn balance adds
    // to what is due, and a balance equal to or above the package reads as fully funded.
    const Money due = a["ancPackageAmount"].money() - a["balance"].money();
    if (due.isPositive())
        return QPair<QString, QColor>(QStringLiteral("Still due: ") + ugx(due), KitColors::moneyDue);
    return QPair<QString, QColor>(QStringLiteral("Package fully funded ✓"), KitColors::signalGreen);
}

bool enrolmentAmountReads(const QString &text)
{
    // The amounts are optional, so an empty text passes, as does "0", which depositAmount()
    // refuses.
    if (text.isEmpty())
        return true;
    const std::optional<Money> m = Money::parse(text);
    return m && !m->isNegative();
}


} // namespace accounts
