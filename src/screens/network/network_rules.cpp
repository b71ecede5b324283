#include "screens/network/network_rules.h"

#include "core/api/form_query.h"
#include "core/common.h"
#include "core/json_view.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace Network {

namespace {

QString words(const QString &text)
{
    QString out = text.toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    return out;
}

// Index 0 (the command centre) has no key: nothing navigates to it.
const QStringList kKeys{QString(),
                        QStringLiteral("practitioners"),
                        QStringLiteral("credentials"),
                        QStringLiteral("licensing"),
                        QStringLiteral("contracts"),
                        QStringLiteral("providers"),
                        QStringLiteral("hospitals"),
                        QStringLiteral("agreements"),
                        QStringLiteral("services"),
                        QStringLiteral("consent"),
                        QStringLiteral("continuity"),
                        QStringLiteral("referrals"),
                        QStringLiteral("finance"),
                        QStringLiteral("responsibility"),
                        QStringLiteral("ai")};

} // namespace

QString enumLabel(const json::value *value) { return words(J(value).str()); }
QString enumLabel(const QString &code) { return words(code); }

QString pretty(const json::value *value)
{
    const QString out = words(J(value).str());
    return out.isEmpty() ? QStringLiteral("—") : out;
}

QString when(const json::value *value)
{
    const J v(value);
    if (!v.isString())
        return QStringLiteral("—");
    const QDateTime at = QDateTime::fromString(v.str().trimmed(), Qt::ISODateWithMs);
    if (!at.isValid())
        return QStringLiteral("—");
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

const QStringList &tabLabels()
{
    static const QStringList labels{QStringLiteral("Command Centre"),    QStringLiteral("Practitioners"),
                                    QStringLiteral("Credential Review"), QStringLiteral("Licensing"),
                                    QStringLiteral("Contracts"),         QStringLiteral("Partner Providers"),
                                    QStringLiteral("Hospitals"),         QStringLiteral("Provider Agreements"),
                                    QStringLiteral("Service Directory"), QStringLiteral("Consent & Access"),
                                    QStringLiteral("Care Continuity"),   QStringLiteral("Referrals"),
                                    QStringLiteral("Finance"),           QStringLiteral("Care responsibility"),
                                    QStringLiteral("AI advisory")};
    return labels;
}

std::optional<int> tabForKey(const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    const qsizetype at = kKeys.indexOf(key);
    if (at <= 0)
        return std::nullopt;
    return int(at);
}

std::optional<GoResult> go(const QString &key, const std::optional<QString> &id)
{
    const std::optional<int> tab = tabForKey(key);
    if (!tab)
        return std::nullopt;
    GoResult out;
    out.state.tab = *tab;
    if (*tab == kProvidersTab)
        out.state.providerFocus = id;
    if (*tab == kReferralsTab)
        out.state.referralFocus = id;
    if (*tab == kPractitionersTab && id)
        out.openPractitioner = id;
    return out;
}

void setPair(Pairs &pairs, const QString &key, const QString &value)
{
    for (auto &pair : pairs)
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    pairs.append({key, value});
}

QString pairValue(const Pairs &pairs, const QString &key)
{
    for (const auto &pair : pairs)
        if (pair.first == key)
            return pair.second;
    return {};
}

QString queryText(const Pairs &filters, const Pairs &extra, bool withFilters)
{
    Pairs merged;
    if (withFilters)
        merged = filters;
    for (const auto &pair : extra)
        if (!pair.second.isEmpty())
            setPair(merged, pair.first, pair.second);
    Query query;
    for (const auto &pair : merged)
        if (!pair.second.isEmpty())
            query.add(pair.first, pair.second);
    if (query.isEmpty())
        return {};
    return QStringLiteral("?") + QString::fromLatin1(formEncoded(query));
}

PagerState pagerOf(const json::object &reply, long long page)
{
    const J r(reply);
    PagerState out;
    out.total = (long long)std::trunc(r["total"].num());
    out.limit = std::clamp((long long)std::trunc(r["limit"].num()), 1LL, 1000LL);
    out.page = page;
    const long long pages = out.total <= 0 ? 0 : (out.total + out.limit - 1) / out.limit;
    out.pages = std::clamp(pages, 1LL, 100000LL);
    return out;
}

QString pagerText(const PagerState &pager)
{
    return QStringLiteral("%1 total · page %2 of %3").arg(pager.total).arg(pager.page).arg(pager.pages);
}

std::optional<OpenTarget> listRowTarget(const QString &kind, const json::object &row)
{
    const J r(row);
    if (kind == QLatin1String("resp"))
        return OpenTarget{QStringLiteral("responsibility"), r["id"].str()};
    if (kind == QLatin1String("provider") || kind == QLatin1String("location")) {
        const QString provider = r["providerId"].str();
        return OpenTarget{QStringLiteral("providers"), provider.isEmpty() ? r["id"].str() : provider};
    }
    if (kind == QLatin1String("practitioner"))
        return OpenTarget{QStringLiteral("practitioners"), r["id"].str()};
    if (kind == QLatin1String("transfer"))
        return OpenTarget{QStringLiteral("continuity"), std::nullopt};
    if (!r["referralId"].has() || r["referralId"].str().isEmpty())
        return std::nullopt;
    return OpenTarget{QStringLiteral("referrals"), r["referralId"].str()};
}

const QList<QPair<QString, QString>> &viewButtons()
{
    static const QList<QPair<QString, QString>> buttons{
        {QStringLiteral("home"), QStringLiteral("Home")},
        {QStringLiteral("attention"), QStringLiteral("Attention")},
        {QStringLiteral("flow"), QStringLiteral("Flow")},
        {QStringLiteral("providers"), QStringLiteral("Providers")},
        {QStringLiteral("practitioners"), QStringLiteral("Practitioners")},
        {QStringLiteral("services"), QStringLiteral("Services")},
        {QStringLiteral("metrics"), QStringLiteral("Metrics")},
        {QStringLiteral("compliance"), QStringLiteral("Compliance")},
        {QStringLiteral("finance"), QStringLiteral("Finance")},
        {QStringLiteral("activity"), QStringLiteral("Activity")}};
    return buttons;
}

bool viewShows(const QString &key, const json::object *summary)
{
    if (key == QLatin1String("home") || key == QLatin1String("activity"))
        return true;
    if (!summary)
        return false;
    const J s(*summary);
    if (key == QLatin1String("attention"))
        return s["attention"].has();
    if (key == QLatin1String("compliance"))
        return s["sections"]["compliance"].flag();
    if (key == QLatin1String("finance"))
        return s["sections"]["finance"].flag();
    return s["sections"]["operations"].flag();
}

QPair<QString, QString> splitView(const QString &view)
{
    const qsizetype colon = view.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {view, QString()};
    return {view.left(colon), view.mid(colon + 1)};
}

QString labelOf(const json::object &labels, const char *group, const QString &code)
{
    const J entry = J(labels)[group][code];
    return entry.isString() ? entry.str() : code;
}

QStringList codesOf(const json::object &labels, const char *group)
{
    QStringList out;
    const J list = J(labels)[group];
    if (!list.isList())
        return out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out << list.at(i).str();
    return out;
}

} // namespace Network
