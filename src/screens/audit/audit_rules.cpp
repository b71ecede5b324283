/*
 * Pure functions from audit records and filter state to queries, labels and comparisons; nothing
 * is kept between calls but constant lists built on first use. On the way out, filters pass
 * through filterPairs, which pageQuery extends with paging. On the way back, totalOf and pageCount
 * size the pager, while changedFields and contextLines reduce one entry to text that can be shown.
 * The staff report's numbers come from breakdown and sensitiveCount over the rows they are given,
 * and the latter depends on the order of the action codes.
 */
#include "screens/audit/audit_rules.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace AuditRules {

const QStringList &resourceTypes()
{
    static const QStringList types{
        QStringLiteral("invoice"), QStringLiteral("patient"), QStringLiteral("visit"), QStringLiteral("prescription_item"),
        QStringLiteral("users"), QStringLiteral("admission"), QStringLiteral("payment"), QStringLiteral("lab_order"),
        QStringLiteral("refund"), QStringLiteral("adverse_drug_reaction"), QStringLiteral("item"), QStringLiteral("inventory_batch"),
        QStringLiteral("stock_movement")};
    return types;
}

const QStringList &actionCodes()
{
    // The order carries meaning: isSensitive goes by position, so a code put in or moved among the
    // first ten changes what counts as sensitive. New ordinary codes belong after DELETE_VISIT.
    static const QStringList codes{
        QStringLiteral("VOID"), QStringLiteral("VOID_ITEM"), QStringLiteral("REDUCE_QTY"), QStringLiteral("REFUND_PROCESSED"),
        QStringLiteral("INVOICE_DELETED"), QStringLiteral("PRESCRIPTION_RESTORED"), QStringLiteral("PATIENT_MERGED"),
        QStringLiteral("CROSS_SITE_BLOCKED"), QStringLiteral("RECORD_DELETED"), QStringLiteral("DELETE_VISIT"),
        QStringLiteral("SUPERVISOR_GRANTED"), QStringLiteral("SUPERVISOR_REVOKED"), QStringLiteral("SUPERVISOR_VERIFIED"),
        QStringLiteral("CREATED"), QStringLiteral("UPDATED"), QStringLiteral("DELETED"), QStringLiteral("STATUS_CHANGED"),
        QStringLiteral("LOGIN"), QStringLiteral("REPORT_ADR"), QStringLiteral("RECEIVE_STOCK"), QStringLiteral("DISCHARGE"),
        QStringLiteral("PRESCRIPTION_FULFILLED")};
    return codes;
}

bool isHighRisk(const QString &action)
{
    // Each of these is also among the first ten action codes, so high risk implies sensitive. The
    // reverse does not hold: VOID, VOID_ITEM, REDUCE_QTY and DELETE_VISIT are sensitive only.
    static const QStringList risky{QStringLiteral("INVOICE_DELETED"), QStringLiteral("PRESCRIPTION_RESTORED"),
                                   QStringLiteral("REFUND_PROCESSED"), QStringLiteral("PATIENT_MERGED"),
                                   QStringLiteral("CROSS_SITE_BLOCKED"), QStringLiteral("RECORD_DELETED")};
    return risky.contains(action);
}

bool isSensitive(const QString &action)
{
    // DELETE_VISIT at index 9 is the last that passes, SUPERVISOR_GRANTED at 10 is not. An unknown
    // code gives -1, which the first test turns away.
    return actionCodes().indexOf(action) >= 0 && actionCodes().indexOf(action) < 10;
}

Query filterPairs(const Filters &f)
{
    Query q;
    // The four choices mark "no filter" with this word, while the dates and the search mark it
    // with empty text.
    const QString all = QStringLiteral("all");
    if (f.entity != all)
        q.add(QStringLiteral("entity"), f.entity);
    if (f.action != all)
        q.add(QStringLiteral("action"), f.action);
    if (f.userId != all)
        q.add(QStringLiteral("user_id"), f.userId);
    if (f.siteId != all)
        q.add(QStringLiteral("site_id"), f.siteId);
    if (!f.dateFrom.isEmpty())
        q.add(QStringLiteral("date_from"), f.dateFrom);
    if (!f.dateTo.isEmpty())
        q.add(QStringLiteral("date_to"), f.dateTo);
    // Trimmed before the test, so a search of blanks alone adds no pair.
    const QString search = f.search.trimmed();
    if (!search.isEmpty())
        q.add(QStringLiteral("search"), search);
    return q;
}

Query pageQuery(const Filters &filters, int page)
{
    Query q;
    // Pages count from 1: page 1 starts at offset 0, page 3 at 100.
    q.add(QStringLiteral("limit"), kPageSize).add(QStringLiteral("offset"), (page - 1) * kPageSize);
    for (const Query::Pair &p : filterPairs(filters))
        q.append(p);
    return q;
}

// Division rounded up: 50 entries give 99 / 50 = 1 page, 51 give 100 / 50 = 2. With none the
// division gives 0, which max lifts to 1 so that "Page 1 of 1" still reads right.
int pageCount(int total) { return std::max(1, (total + kPageSize - 1) / kPageSize); }

int totalOf(const json::object &reply, int received)
{
    const json::value *total = jf(reply, "total");
    if (!total || !total->is_number())
        return received;
    // Read as a double so that whole and fractional numbers take one path; 12.7 becomes 12.
    const double n = total->to_number<double>();
    return std::isfinite(n) ? int(std::trunc(n)) : received;
}

QString logIdCut(const QString &id)
{
    // The last argument makes leftJustified cut as well as pad. The mark is added whatever the
    // length, so "abc" gives "abc…" and an empty id gives a lone "…", where reportIdCut leaves
    // both as they are.
    QString cut = id.leftJustified(12, QLatin1Char(' '), true);
    while (cut.endsWith(QLatin1Char(' ')))
        cut.chop(1);
    return cut + QStringLiteral("…");
}

QString reportIdCut(const QString &id) { return id.size() <= 12 ? id : id.left(12) + QStringLiteral("…"); }

QString actorOf(const json::object &entry)
{
    const QString name = field(entry, "actorName");
    return name.isEmpty() ? field(entry, "userName") : name;
}

QString roleOf(const json::object &entry)
{
    const QString role = field(entry, "userRoleName");
    return role.isEmpty() ? field(entry, "userRole") : role;
}

QString valueText(const json::value *value) { return J(value).str(); }

namespace {

// A missing key reads as "null", so in changedFields a key absent on one side and null on the
// other is no change.
QString jsonTextOf(const json::value *value) { return value ? QString::fromUtf8(jsonio::serialize(*value)) : QStringLiteral("null"); }

std::optional<QString> side(const json::value *value)
{
    // No value means the key is absent on this side, which is kept apart from a value whose text
    // is empty.
    if (!value)
        return std::nullopt;
    const QString text = valueText(value);
    return text.size() > 120 ? text.left(120) : text;
}

} // namespace

QList<Change> changedFields(const json::object &entry)
{
    const json::value *beforeValue = jf(entry, "beforeValue");
    const json::value *afterValue = jf(entry, "afterValue");
    // Stands in for a side that is absent or not an object. It is static because the references
    // below may bind to it. With no before object, an after of {"qty":5,"note":null} yields one
    // change, qty.
    static const json::object none;
    const json::object &before = beforeValue && beforeValue->is_object() ? beforeValue->get_object() : none;
    const json::object &after = afterValue && afterValue->is_object() ? afterValue->get_object() : none;
    QStringList keys;
    for (const auto &kv : before)
        keys << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
    for (const auto &kv : after) {
        const QString key = QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
        if (!keys.contains(key))
            keys << key;
    }
    QList<Change> out;
    for (const QString &key : keys) {
        const std::string k = key.toStdString();
        const json::value *b = before.if_contains(k);
        const json::value *a = after.if_contains(k);
        // The whole JSON texts are compared and only the shown sides are cut, so long values that
        // differ after character 120 are still listed. The type counts too: 1 and "1" differ.
        if (jsonTextOf(b) != jsonTextOf(a))
            out.append({key, side(b), side(a)});
    }
    return out;
}

QString changesLine(int count)
{
    return QStringLiteral("Changes (%1 %2)").arg(count).arg(count == 1 ? QStringLiteral("field") : QStringLiteral("fields"));
}

std::optional<QList<QPair<QString, QString>>> contextLines(const json::object &entry)
{
    const json::value *meta = jf(entry, "metaJson");
    // An empty object passes and gives an empty list, which callers can tell from no context at
    // all.
    if (!meta || !meta->is_object())
        return std::nullopt;
    QList<QPair<QString, QString>> out;
    for (const auto &kv : meta->get_object()) {
        QString text = kv.value().is_null() ? QStringLiteral("—") : valueText(&kv.value());
        if (text.size() > 200)
            text = text.left(200);
        out.append({QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size())), text});
    }
    return out;
}

// Tests presence, not difference: two equal objects count here although changedFields lists
// nothing for them.
bool hasDiff(const json::object &entry) { return jf(entry, "beforeValue") || jf(entry, "afterValue"); }

QList<QPair<QString, int>> breakdown(const Records &rows)
{
    QList<QPair<QString, int>> counts;
    // Maps an action to its index in counts. The indices hold while counts only grows at its end;
    // the sort below makes them stale.
    QHash<QString, qsizetype> place;
    for (const json::object &r : rows) {
        const QString action = jtext(jf(r, "action"));
        const auto found = place.constFind(action);
        if (found == place.constEnd()) {
            place.insert(action, counts.size());
            counts.append({action, 1});
        } else {
            ++counts[*found].second;
        }
    }
    // Stability keeps ties in the order first seen: VOID, LOGIN, LOGIN, VOID, CREATED gives VOID
    // 2, LOGIN 2, CREATED 1.
    std::stable_sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return counts;
}

int sensitiveCount(const Records &rows)
{
    return int(std::count_if(rows.begin(), rows.end(), [](const json::object &r) { return isSensitive(jtext(jf(r, "action"))); }));
}

QString sensitiveLine(int count)
{
    if (count <= 0)
        return {};
    return QStringLiteral("%1 sensitive action%2 performed in this period").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString supervisorToast(const json::object &reply)
{
    const json::value *verified = jf(reply, "verified");
    // Only a boolean true passes; a string "true" or the number 1 falls through to the failure
    // text.
    if (verified && verified->is_bool() && verified->get_bool()) {
        const json::value *seconds = jf(reply, "expiresInSeconds");
        const double s = seconds && seconds->is_number() ? seconds->to_number<double>() : 300.0;
        // Written with its fraction: 300 s read "5.0", 90 s "1.5".
        QString minutes = QString::number(s / 60.0, 'g', 15);
        // A whole number comes out of 'g' without a point, so ".0" is added; exponent forms are
        // left alone, as a suffix there would garble them.
        if (!minutes.contains(QLatin1Char('.')) && !minutes.contains(QLatin1Char('e')))
            minutes += QStringLiteral(".0");
        // One arg call with all three texts fills the places in a single pass, so a "%2" inside a
        // name is not taken for a place.
        return QStringLiteral("✓ Verified: %1 (%2) — Token valid for %3 min")
            .arg(jtext(jf(reply, "supervisorName")), jtext(jf(reply, "supervisorRole")), minutes);
    }
    const QString message = jtext(jf(reply, "message"));
    return message.isEmpty() ? QStringLiteral("Verification failed") : message;
}

} // namespace AuditRules
