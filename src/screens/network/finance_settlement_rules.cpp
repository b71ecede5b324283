/*
 * Turns the JSON of settlements, claims, disputes and exceptions into status decisions, display
 * lines and request bodies, keeping no state between calls. Status texts are matched exactly, and
 * one that is not recognised gets no actions. The dialog first asks what a status offers, then
 * builds the body of the chosen action from the object it last read. Bodies that change an
 * existing batch or dispute carry that object's version back, which ties the write to the state
 * the user was looking at.
 */
#include "screens/network/finance_settlement_rules.h"

#include "core/json_view.h"
#include "core/money.h"
#include "kit/network_kit.h"
#include "screens/network/network_finance_rules.h"

namespace NetFinance {

namespace {

QString money(const J &value, const QString &currency) { return fmtMoney(value.value(), currency); }

QString dayOf(const J &value) { return day(value.value()); }

} // namespace

// The list serves twice in the settlements view: as the filter's options and as the labels of the
// status column.
QStringList batchStatuses()
{
    return {QStringLiteral("DRAFT"), QStringLiteral("APPROVED"), QStringLiteral("PARTIALLY_PAID"), QStringLiteral("PAID"),
            QStringLiteral("CANCELLED")};
}

SettlementOffer batchOffer(const QString &status)
{
    if (status == QLatin1String("DRAFT"))
        return SettlementOffer::Draft;
    // A partly paid batch still takes payments, so several can follow one approval. Once the
    // status reads PAID, the batch falls through to Nothing.
    if (status == QLatin1String("APPROVED") || status == QLatin1String("PARTIALLY_PAID"))
        return SettlementOffer::Payment;
    return SettlementOffer::Nothing;
}

bool batchDisputed(const json::object &row)
{
    // Strictly above 0: a count of 0 gives no badge, a count of 1 does.
    return Decimal::of(J(row)["openDisputes"].value()) > Decimal(0);
}

QString batchPeriod(const json::object &row)
{
    const J r(row);
    return dayOf(r["periodStart"]) + QStringLiteral(" – ") + dayOf(r["periodEnd"]);
}

QString batchHeader(const json::object &settlement)
{
    const J s(settlement);
    return s["providerName"].str() + QStringLiteral(" · ") + batchPeriod(settlement) + QStringLiteral(" · ") + s["currency"].str();
}

bool canPrepareBatch(const QString &providerId, const QString &periodStart, const QString &periodEnd)
{
    return !providerId.isEmpty() && !periodStart.isEmpty() && !periodEnd.isEmpty();
}

json::object settlementPrepareBody(const QString &providerId, const QString &currency, const QString &periodStart,
                                   const QString &periodEnd)
{
    // The currency is upper-cased here, so "usd" goes out as "USD". The check in prepare()
    // compares drafts with this same body and so looks for the upper-case code too.
    return json::object{{"providerId", providerId.toStdString()},
                        {"currency", currency.toUpper().toStdString()},
                        {"periodStart", periodStart.toStdString()},
                        {"periodEnd", periodEnd.toStdString()}};
}

QString adjustmentLine(const json::object &adjustment, const QString &currency)
{
    const J a(adjustment);
    return QStringLiteral("Adjustment ") + money(a["amount"], currency) + QStringLiteral(" · ") + a["reason"].str();
}

QString paymentLine(const json::object &payment, const QString &currency)
{
    const J p(payment);
    return QStringLiteral("Paid ") + money(p["amount"], currency) + QStringLiteral(" · reference ") + p["paymentReference"].str() +
           QStringLiteral(" · ") + dayOf(p["paidAt"]);
}

json::object batchActionBody(const QList<QPair<QString, QString>> &fields, const json::object &settlement)
{
    // The texts go in as typed, amounts included; nothing is trimmed or parsed here. If a key came
    // twice, the later text would replace the earlier one.
    json::object body;
    for (const auto &[key, text] : fields)
        body[key.toStdString()] = text.toStdString();
    // The version goes back as it came (a number or a text), so the backend compares like with like.
    const json::value *version = J(settlement)["version"].value();
    // Without a version the key is still sent, holding null, so the body has the same shape either
    // way.
    body["expectedVersion"] = version ? *version : json::value(nullptr);
    return body;
}

QString claimLine(const json::object &claim)
{
    const J c(claim);
    const QString currency = c["currency"].str();
    QString line = c["serviceName"].str() + QStringLiteral(" · ") + c["providerName"].str() + QStringLiteral(" · ") + dayOf(c["serviceDate"]) +
                   QStringLiteral(" · claimed ") + money(c["claimedAmount"], currency);
    // A claim with no approved amount yet ends after the claimed one, so a missing approval is not
    // shown as an amount.
    if (c["approvedAmount"].has())
        line += QStringLiteral(" · approved ") + money(c["approvedAmount"], currency);
    return line;
}

QList<QPair<QString, QString>> disputeActions(const QString &status)
{
    const QPair<QString, QString> review{QStringLiteral("UNDER_REVIEW"), QStringLiteral("Start review")};
    const QPair<QString, QString> resolve{QStringLiteral("RESOLVED"), QStringLiteral("Resolve")};
    const QPair<QString, QString> reject{QStringLiteral("REJECTED"), QStringLiteral("Reject")};
    // An OPEN dispute can be decided at once or put under review first. From UNDER_REVIEW only the
    // two decisions remain, and a decided dispute gets an empty list and thus no buttons.
    if (status == QLatin1String("OPEN"))
        return {review, resolve, reject};
    if (status == QLatin1String("UNDER_REVIEW"))
        return {resolve, reject};
    return {};
}

QString disputeHeader(const json::object &dispute)
{
    const J d(dispute);
    QString header = d["providerName"].str() + QStringLiteral(" · ") + NetKit::friendly(d["type"].str());
    if (d["settlementReference"].value())
        header += QStringLiteral(" · ") + d["settlementReference"].str();
    return header;
}

json::object disputeBody(const json::object &dispute, const QString &status, const QString &notes)
{
    json::object body{{"status", status.toStdString()}};
    if (!notes.isEmpty())
        body["notes"] = notes.toStdString();
    const json::value *version = J(dispute)["version"].value();
    // A missing version is sent as null, as in batchActionBody.
    body["expectedVersion"] = version ? *version : json::value(nullptr);
    return body;
}

QString unattributedLine(const json::object &entry)
{
    const J e(entry);
    return e["serviceName"].str() + QStringLiteral(" · ") + e["providerName"].str() + QStringLiteral(" · ") + e["referralReference"].str() +
           QStringLiteral(" — completed, no financial record (a price may be missing)");
}

QString mismatchLine(const json::object &entry)
{
    const J e(entry);
    return QStringLiteral("Settlement ") + e["reference"].str() + QStringLiteral(" (") + e["currency"].str() +
           QStringLiteral("): totals do not match their lines or payments.");
}

QString exceptionRowLine(const json::object &entry)
{
    const J e(entry);
    QStringList labels;
    // Codes that are not texts are left out: an entry without a list of codes shows none.
    for (const json::value &code : e["exceptions"].isList() ? e["exceptions"].value()->as_array() : json::array())
        if (code.is_string())
            labels << NetKit::friendly(QString::fromStdString(std::string(code.as_string())));
    // Two codes read as "service · provider · first, second", each code in its friendly form.
    return e["serviceName"].str() + QStringLiteral(" · ") + e["providerName"].str() + QStringLiteral(" · ") + labels.join(QStringLiteral(", "));
}

bool noExceptions(const json::object &reply)
{
    const J r(reply);
    // One entry in any of the lists is enough for false; the lists after it are then not read.
    return jl(r["unattributed"].value()).empty() && jl(r["settlementMismatches"].value()).empty() && jl(r["rows"].value()).empty();
}

} // namespace NetFinance
