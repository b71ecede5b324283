/*
 * Pure rules behind finance screens: they turn JSON records, typed text and a given clock time
 * into labels, filter decisions, date ranges and money figures. Most list filters come in two
 * halves, a cheap check on status, date or category and a lower-cased haystack string searched for
 * the typed text; the haystack builders are separate functions, so a caller can build the text
 * once and search it again. The refund functions all go through refundLineValue, so the bounded
 * field texts, the total and the written reason agree on each line's amount. No state is kept
 * between calls apart from constant lookup tables built on first use.
 */
#include "screens/finance/finance_rules.h"

#include <QHash>

#include <algorithm>

namespace Finance {

// Appends to whatever the caller has already gathered in `out` and never clears it, which lets
// several fields share one buffer. A missing or null value adds nothing.
void appendSearchText(std::string &out, const json::value *value)
{
    if (!value || value->is_null())
        return;
    if (value->is_string()) {
        // ASCII text is lowered in place once copied; other text goes through QString's rules.
        const json::string &text = value->as_string();
        // Marks where this value begins, so that lowering and a possible rollback touch only the
        // new bytes and not the text of earlier fields.
        const std::size_t start = out.size();
        out.append(text.data(), text.size());
        bool ascii = true;
        for (std::size_t i = start; i < out.size() && ascii; ++i) {
            const auto c = static_cast<unsigned char>(out[i]);
            // The first byte of 0x80 or above ends the loop, since byte-wise lowering is only
            // right for ASCII. By then the bytes before it may already be lowered.
            ascii = c < 0x80;
            if (c >= 'A' && c <= 'Z')
                out[i] = char(c - 'A' + 'a');
        }
        if (ascii)
            return;
        // Drops the half-lowered copy before the whole value is folded again below; without this
        // the text would appear twice. Numbers and other non-string values come straight to the
        // fold.
        out.resize(start);
    }
    out += searchFold(J(value).str()).toStdString();
}

// The needle must be lowered and in UTF-8 like the haystacks, because the search compares plain
// bytes.
std::string searchNeedle(const QString &typed) { return typed.toLower().toStdString(); }

namespace {

// The texts of a record's keys joined by blanks (an absent one as nothing), after `head` and a
// blank when a head is given.
std::string joinedSearchText(const json::object &record, std::initializer_list<const char *> keys,
                             std::optional<std::string> head = std::nullopt)
{
    const J r(record);
    std::string out = head.value_or(std::string());
    // A head that is given but empty still counts as the first part, so a blank follows it. With
    // head "ab12", reason "Wrong Item" and no second text the result is "ab12 wrong item ",
    // closing blank included.
    bool first = !head;
    for (const char *key : keys) {
        if (!first)
            out.push_back(' ');
        first = false;
        appendSearchText(out, r[key].value());
    }
    return out;
}

// An empty search lets each record through. The haystack must already be lower-cased, as only the
// needle is lowered here.
bool finds(const std::string &haystack, const QString &search)
{
    return search.isEmpty() || haystack.find(searchNeedle(search)) != std::string::npos;
}

} // namespace


// Several codes share one label. A code outside the table is shown with its underscores as blanks,
// so "CARD_MANUAL" reads "CARD MANUAL" here, while incomeMethodLabel turns the same code into
// "Card".
QString methodText(const QString &code)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("CASH"), QStringLiteral("Cash")},
        {QStringLiteral("MOBILE_MONEY"), QStringLiteral("Mobile Money")},
        {QStringLiteral("MOMO"), QStringLiteral("Mobile Money")},
        {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money")},
        {QStringLiteral("BANK"), QStringLiteral("Bank Transfer")},
        {QStringLiteral("WALLET"), QStringLiteral("Wallet")},
        {QStringLiteral("PESAPAL"), QStringLiteral("Pesapal")},
        {QStringLiteral("INSURANCE"), QStringLiteral("Insurance")},
        {QStringLiteral("CHEQUE"), QStringLiteral("Cheque")},
        {QStringLiteral("ACCOUNT"), QStringLiteral("Group Account")},
    };
    if (code.isEmpty())
        return QStringLiteral("—");
    const auto it = labels.constFind(code);
    return it != labels.cend() ? *it : QString(code).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString incomeMethodLabel(const QString &code)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("CASH"), QStringLiteral("Cash")},          {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money")},
        {QStringLiteral("CARD_MANUAL"), QStringLiteral("Card")},   {QStringLiteral("BANK"), QStringLiteral("Bank Transfer")},
        {QStringLiteral("CHEQUE"), QStringLiteral("Cheque")},      {QStringLiteral("OTHER"), QStringLiteral("Other")},
    };
    // An unknown code comes back unchanged, underscores included, and an empty one stays empty
    // rather than becoming a dash.
    return labels.value(code, code);
}

// Puts the recipient before the description, as in "→ Ann Taxi fare". With a recipient alone the
// blank after the name remains, and with neither the result is "-".
QString shiftTxDescription(const json::object &transaction)
{
    const J t(transaction);
    const QString givenTo = t["givenTo"].str();
    const QString description = t["description"].str();
    QString out;
    if (!givenTo.isEmpty())
        out = QStringLiteral("→ ") + givenTo + QLatin1Char(' ');
    if (!description.isEmpty())
        return out + description;
    return givenTo.isEmpty() ? QStringLiteral("-") : out;
}

// ---- Daily cashbook ------------------------------------------------------------------------------

QString byOf(const json::object &transaction)
{
    const J t(transaction);
    // The order decides: the first of these keys that is present names the person, even when a
    // later one is present too.
    for (const char *key : {"received_by", "issued_by", "recorded_by"}) {
        if (t[key].has())
            return t[key].str();
    }
    return {};
}

// The staff name must equal byOf's answer exactly, case included. `query` has to arrive in lower
// case, since only the record's texts are lowered before the comparison.
bool cashbookPasses(const json::object &transaction, const QString &query, const QString &staff)
{
    if (!staff.isEmpty() && byOf(transaction) != staff)
        return false;
    if (query.isEmpty())
        return true;
    const J t(transaction);
    for (const char *key : {"patient_name", "description", "invoice_number", "reference", "type", "method", "received_by",
                            "issued_by", "recorded_by"}) {
        if (t[key].has() && t[key].str().toLower().contains(query))
            return true;
    }
    // The sign is dropped, so typing 5000 finds an amount of -5000 as well.
    return t["amount"].money().abs().decimalText().contains(query);
}

std::string cashbookHaystack(const json::object &transaction) { return cashbookHaystack(transaction, J(transaction)["amount"].money()); }

// Takes the amount as an argument so that a caller who has already read it need not have it parsed
// again; the other overload reads it from the record.
std::string cashbookHaystack(const json::object &transaction, const Money &amount)
{
    const J t(transaction);
    std::string out;
    out.reserve(128);
    for (const char *key : {"patient_name", "description", "invoice_number", "reference", "type", "method", "received_by",
                            "issued_by", "recorded_by"})
        if (t[key].has()) {
            // The line break after each field keeps a one-line search from matching across two
            // neighbours, such as the end of a name joined to the start of a description.
            appendSearchText(out, t[key].value());
            out.push_back('\n');
        }
    // The amount without its sign, as the search compares it.
    amount.abs().appendDecimalText(out);
    return out;
}

// The start gets second 00 and the end second 59, so the closing minute is included in full: 06:00
// to 18:00 runs from 06:00:00 to 18:00:59. The start date is also handed on by itself.
CashbookPeriod cashbookPeriod(const QString &fromDate, const QString &fromTime, const QString &toDate,
                              const QString &toTime)
{
    return {fromDate + QLatin1Char('T') + fromTime + QStringLiteral(":00"),
            toDate + QLatin1Char('T') + toTime + QStringLiteral(":59"), fromDate};
}

CashbookFigures replyFigures(const json::object &reply)
{
    const J r(reply);
    // The values are matched by position, so this order must stay in step with the fields of
    // CashbookFigures.
    return {r["totalPayments"].money(), r["totalOtherIncome"].money(), r["totalRefunds"].money(),
            r["totalExpenditures"].money()};
}

// `shown` holds indices into `all`, and each must be within range because it is used unchecked. A
// transaction whose type is none of the four adds to no figure.
CashbookFigures shownFigures(const Records &all, const std::vector<int> &shown)
{
    CashbookFigures f;
    for (int i : shown) {
        const J t(all[size_t(i)]);
        const QString type = t["type"].str();
        const Money amount = t["amount"].money();
        if (type == QLatin1String("PAYMENT"))
            f.payments += amount;
        else if (type == QLatin1String("OTHER_INCOME"))
            f.otherIncome += amount;
        else if (type == QLatin1String("REFUND"))
            f.refunds += amount;
        else if (type == QLatin1String("EXPENDITURE"))
            f.expenditures += amount;
    }
    return f;
}

PresetTexts cashbookPreset(const QString &key, const QDateTime &now)
{
    const QString today = todayUtc3(now);
    if (key == QLatin1String("day"))
        return {today, QStringLiteral("06:00"), today, QStringLiteral("18:00")};
    // The night runs past midnight, so its end date is taken from the moment 24 hours after `now`.
    // A key other than "day" or "night" gives the whole of today.
    if (key == QLatin1String("night"))
        return {today, QStringLiteral("18:00"), todayUtc3(now.addSecs(24 * 3600)), QStringLiteral("08:00")};
    return {today, QStringLiteral("00:00"), today, QStringLiteral("23:59")};
}

// ---- Refund requests and the request dialog ------------------------------------------------------

bool canApprove(const QString &role)
{
    static const QStringList roles = {QStringLiteral("ACCOUNTANT"), QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"),
                                      QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN")};
    return roles.contains(role);
}

// Whoever may approve may also pay; a cashier may pay but not approve.
bool canPay(const QString &role) { return role == QLatin1String("CASHIER") || canApprove(role); }

// The invoice id wins over the written reference. With neither, the display gets a dash but the
// search gets empty text, so that typing a dash doesn't match requests lacking a reference.
QString requestRef(const json::object &request, bool forSearch)
{
    const J r(request);
    if (r["invoiceId"].has())
        return r["invoiceId"].str().left(8).toUpper();
    if (r["invoiceRef"].has())
        return r["invoiceRef"].str();
    return forSearch ? QString() : QStringLiteral("—");
}

bool requestInBounds(const json::object &request, const QString &status, const QString &from, const QString &to)
{
    const J r(request);
    if (status != QLatin1String("ALL") && r["status"].str() != status)
        return false;
    const QString created = r["createdAt"].str();
    // Keeps the part before the "T", so "2024-05-03T09:15" becomes "2024-05-03"; a value without a
    // "T" is used whole.
    const QString day = created.left(created.indexOf(QLatin1Char('T')) < 0 ? created.size() : created.indexOf(QLatin1Char('T')));
    const QString lo = from.trimmed();
    const QString hi = to.trimmed();
    // Days are compared as text, which follows the calendar only while both sides are written
    // year-month-day with leading zeros. Both bounds are inclusive, and a blank one sets no limit.
    if (!lo.isEmpty() && day < lo)
        return false;
    if (!hi.isEmpty() && day > hi)
        return false;
    return true;
}

namespace {

// requestRef(request, true) lower-cased. An invoice id is cut to its first eight characters and
// upper-cased for the eye; for the search, where it is plain ASCII (as ids are), its first eight
// bytes are lower-cased in place.
std::string requestSearchRef(const json::object &request)
{
    const json::value *id = request.if_contains("invoiceId");
    if (id && id->is_string()) {
        const json::string &text = id->get_string();
        const std::size_t cut = std::min<std::size_t>(8, text.size());
        // The whole id is tested because cutting by bytes equals cutting by characters only in
        // ASCII; otherwise the cut could split a character.
        if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            std::string out(text.data(), cut);
            for (char &c : out)
                c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            return out;
        }
    }
    return requestRef(request, true).toLower().toStdString();
}

} // namespace

std::string requestHaystack(const json::object &request)
{
    // The reference (possibly empty) first, then a blank before each text.
    return joinedSearchText(request, {"reason", "requestedByName"}, requestSearchRef(request));
}

bool requestPasses(const json::object &request, const QString &status, const QString &from, const QString &to,
                   const QString &search)
{
    // The bounds come first, so the haystack isn't built for a request they already rule out.
    return requestInBounds(request, status, from, to) && finds(requestHaystack(request), search);
}

// A request counts as open while it is waiting for approval or approved; any other status leaves
// it out.
int openRequestCount(const Records &requests)
{
    return int(std::count_if(requests.begin(), requests.end(), [](const json::object &r) {
        const QString s = J(r)["status"].str();
        return s == QLatin1String("REQUESTED") || s == QLatin1String("APPROVED");
    }));
}

namespace {

// The whole units of a line's quantity: its whole part.
std::int64_t wholeUnits(const json::object &line)
{
    const Decimal q = Decimal::of(J(line)["quantity"].value());
    std::int64_t units = q.units();
    // Each step drops one decimal place, and integer division discards the remainder: 2.75 is 275
    // units at scale 2, then 27, then 2.
    for (int i = 0; i < q.scale(); ++i)
        units /= 10;
    return units;
}

// Text that isn't a whole number, such as an empty field, "2.5" or a number too large for 64 bits,
// counts as 1.
std::int64_t typedUnits(const QString &text)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? n : 1;
}

} // namespace

// Values one line within what was invoiced. For a quantity of 3, a typed 5 is priced as 3 units
// and a typed 0 as 1; for a line total of 10000, a typed 12000 gives 10000 and unreadable text
// gives zero.
Money refundLineValue(RefundMode mode, const QString &qtyText, const QString &amountText, const json::object &line)
{
    const J l(line);
    if (mode == RefundMode::Quantity) {
        const std::int64_t most = wholeUnits(line);
        // Must come before the clamp, whose lower bound of 1 may not exceed its upper bound. A
        // line with less than one whole unit is worth nothing here.
        if (most < 1)
            return Money();
        const std::int64_t units = std::clamp<std::int64_t>(typedUnits(qtyText), 1, most);
        return l["unitPrice"].money().times(Decimal(units));
    }
    const Money most = l["lineTotal"].money();
    // A negative line total would likewise put the clamp's upper bound below zero, its lower one.
    if (most.isNegative())
        return Money();
    const Money typed = Money::parse(amountText.trimmed()).value_or(Money());
    return std::clamp(typed, Money(), most);
}

// Applies the same limits as refundLineValue, so the number shown is the number priced; "0" means
// the line has no whole unit to refund.
QString boundedQtyText(const QString &typed, const json::object &line)
{
    const std::int64_t most = wholeUnits(line);
    if (most < 1)
        return QStringLiteral("0");
    return QString::number(std::clamp<std::int64_t>(typedUnits(typed), 1, most));
}

QString boundedAmountText(const QString &typed, const json::object &line)
{
    return refundLineValue(RefundMode::Price, QString(), typed, line).decimalText();
}

Money refundTotal(const json::object &invoice, RefundMode mode, const QHash<QString, LineChoice> &choices)
{
    Money total;
    for (const json::object &line : J(invoice)["items"].objects()) {
        const auto it = choices.constFind(J(line)["id"].str());
        // Choices are keyed by line id. A line without a choice, or with one not included, adds
        // nothing.
        if (it == choices.cend() || !it->included)
            continue;
        total += refundLineValue(mode, it->qty, it->amount, line);
    }
    return total;
}

// Writes one entry per included line, in invoice order, as description, optional reason and
// amount. Given the same mode and choices as refundTotal, the amounts listed are the ones it adds
// up.
QString refundReason(const json::object &invoice, RefundMode mode, const QHash<QString, LineChoice> &choices)
{
    QStringList entries;
    for (const json::object &line : J(invoice)["items"].objects()) {
        const auto it = choices.constFind(J(line)["id"].str());
        if (it == choices.cend() || !it->included)
            continue;
        QString entry = J(line)["description"].str();
        if (!it->reason.isEmpty())
            entry += QStringLiteral(" — ") + it->reason;
        entry += QStringLiteral(": UGX ") + refundLineValue(mode, it->qty, it->amount, line).grouped();
        entries << entry;
    }
    return entries.join(QStringLiteral("; "));
}

// ---- Refund ledger -------------------------------------------------------------------------------

QString cleanReason(const QString &reason)
{
    QString text = reason;
    // The general prefix goes first, so that a voided-item prefix behind it is still recognised:
    // "REFUND: AUTO_REFUND: Item voided - Gauze" ends as "Voided: Gauze". The 8 is the length of
    // "REFUND: ".
    if (text.startsWith(QLatin1String("REFUND: ")))
        text = text.mid(8);
    const QLatin1String voided("AUTO_REFUND: Item voided - ");
    if (text.startsWith(voided))
        text = QStringLiteral("Voided: ") + text.mid(voided.size());
    return text;
}

std::string ledgerHaystack(const json::object &entry)
{
    return joinedSearchText(entry, {"patientName", "patientCode", "invoiceNumber", "method", "reason", "processedBy"});
}

bool ledgerPasses(const json::object &entry, const QString &search)
{
    return finds(ledgerHaystack(entry), search);
}

// ---- Other income --------------------------------------------------------------------------------

Converted recalc(const QString &currency, const QString &tendered, const QString &rate)
{
    // Shillings need no conversion, so the tendered text passes through untouched and the rate is
    // set to 1.
    if (currency == QLatin1String("UGX"))
        return {tendered, QStringLiteral("1")};
    const Money t = Money::parse(tendered.trimmed()).value_or(Money());
    // An unreadable rate converts as 1, yet the typed text is handed back as it stands so the
    // field isn't rewritten while someone is typing. A tendered amount that is unreadable, zero or
    // negative gives an empty result.
    const Decimal r = Decimal::parse(rate.trimmed()).value_or(Decimal(1));
    if (!t.isPositive())
        return {QString(), rate};
    return {t.times(r).fixedText(), rate};
}

QString monthStart(const QDateTime &now)
{
    const QDate local = now.toLocalTime().date();
    // Midday on the first, not midnight, leaves hours of room on either side when the local time
    // is turned into a day elsewhere; midnight could slip into the previous month.
    return todayUtc3(QDateTime(QDate(local.year(), local.month(), 1), QTime(12, 0)));
}

// ---- Sales report --------------------------------------------------------------------------------

QPair<QString, QString> salesPreset(const QString &key, const QDateTime &now)
{
    const QString today = todayUtc3(now);
    if (key == QLatin1String("yesterday")) {
        const QString day = todayUtc3(now.addSecs(-86400));
        return {day, day};
    }
    // dayOfWeek counts Monday as 1, so a Wednesday goes back 3 - 1 = 2 days and a Monday none.
    // Weeks therefore begin on Monday.
    if (key == QLatin1String("week"))
        return {todayUtc3(now.addDays(-(now.toLocalTime().date().dayOfWeek() - 1))), today};
    if (key == QLatin1String("month"))
        return {monthStart(now), today};
    return {today, today};
}

// `query` must already be in lower case, as in cashbookPasses.
bool salesRowPasses(const json::object &row, const QString &query)
{
    if (query.isEmpty())
        return true;
    const J r(row);
    for (const char *key : {"invoiceNo", "patientCode", "patientName", "cashier", "services"}) {
        if (r[key].has() && r[key].str().toLower().contains(query))
            return true;
    }
    return false;
}

Money salesNetCash(const json::object &report)
{
    const J r(report);
    // The report's own net figure is preferred. Otherwise it is worked out: 100000 collected plus
    // 20000 other income less 30000 spent gives 90000.
    if (r["summary"]["netCash"].has())
        return r["summary"]["netCash"].money();
    return r["summary"]["totalCollected"].money() + r["otherIncome"]["total"].money() - r["expenditures"]["total"].money();
}

// Rounds up, so one row beyond a full page opens a second page. No rows still make one page, which
// keeps a page number of 1 valid.
int pageCount(int filtered) { return std::max(1, (filtered + kSalesPageSize - 1) / kSalesPageSize); }

// ---- Invoice search ------------------------------------------------------------------------------

Query searchQuery(const QString &text, const QString &from, const QString &to)
{
    Query q;
    // Blank inputs are left out of the query altogether instead of being sent as empty parameters.
    if (!text.trimmed().isEmpty())
        q.add(QStringLiteral("q"), text.trimmed());
    if (!from.isEmpty())
        q.add(QStringLiteral("dateFrom"), from);
    if (!to.isEmpty())
        q.add(QStringLiteral("dateTo"), to);
    return q;
}

// ---- Expenditures --------------------------------------------------------------------------------

const QStringList &costCentres()
{
    // The sixth is the former hospital system's cost centre, under a neutral name of our own.
    static const QStringList list = {
        QStringLiteral("Bio-Medical-024"), QStringLiteral("Call Centre-019"), QStringLiteral("Cardiology-023"),
        QStringLiteral("Cash-025"), QStringLiteral("Cleaning Dept-029"), QStringLiteral("Former System-020"),
        QStringLiteral("Dental-003"), QStringLiteral("ENT-005"), QStringLiteral("Eye-018"), QStringLiteral("Generator-017"),
        QStringLiteral("ORVANE-016"), QStringLiteral("Gyneocology-007"), QStringLiteral("HR-025"), QStringLiteral("I.T-015"),
        QStringLiteral("IVF-004"), QStringLiteral("Kitchen-009"), QStringLiteral("Laboratory-002"), QStringLiteral("Laundry-011"),
        QStringLiteral("Legal Fee and Insurance-028"), QStringLiteral("OPD-024"), QStringLiteral("Peadiatric-023"),
        QStringLiteral("Pharmacy-001"), QStringLiteral("Physiotherapy-021"), QStringLiteral("Professional Fee"),
        QStringLiteral("Radiology-014"), QStringLiteral("Reception-026"), QStringLiteral("Security-027"),
        QStringLiteral("Theatre-006"), QStringLiteral("Transport-010"), QStringLiteral("URA(TQR)-013"),
        QStringLiteral("Utilities-012"), QStringLiteral("Wound Care-022"),
    };
    // The list is built on the first call and lives until the program ends, so callers may hold on
    // to the reference.
    return list;
}

bool expenditureInBounds(const json::object &record, const QString &from, const QString &to, const QString &category)
{
    const J r(record);
    // The expenditure's own date decides, with the creation time standing in when there is none.
    // The time part is then cut off, as otherwise a record from the last day would sort after the
    // plain `to` date and be lost.
    QString day = r["expenditureDate"].has() ? r["expenditureDate"].str() : r["createdAt"].str();
    if (const qsizetype t = day.indexOf(QLatin1Char('T')); t >= 0)
        day.truncate(t);
    if (!from.isEmpty() && day < from)
        return false;
    if (!to.isEmpty() && day > to)
        return false;
    // "ALL" switches the category test off; any other value must match exactly.
    return category == QLatin1String("ALL") || r["category"].str() == category;
}

std::string expenditureHaystack(const json::object &record)
{
    return joinedSearchText(record, {"description", "givenTo", "reference"});
}

bool expenditurePasses(const json::object &record, const QString &from, const QString &to, const QString &category,
                       const QString &search)
{
    // As with requests, the text is put together only for records inside the bounds.
    return expenditureInBounds(record, from, to, category) && finds(expenditureHaystack(record), search);
}

} // namespace Finance
