// Readers and formatters for JSON records, shared by every screen.
#include "core/common.h"

#include "core/agent/agent_failure.h"
#include "core/api/api_exception.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// Copies each record, so the result stays usable after the JSON it came from is gone.
Records objectsOf(J::Objects objects)
{
    Records out;
    for (const json::object &record : objects)
        out.push_back(record);
    return out;
}

// Indexed by month minus one. dateText prints these names and typedDate compares their lower-case
// forms with a typed month, so a change here alters both what is shown and what is accepted.
const char *const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

std::optional<QDateTime> dateOf(const json::value *value) { return J(value).date(); }

// "YYYY-MM-DDTHH:MM" followed by nothing, ":SS" or ":SS.fraction", then "Z": a UTC minute whose
// local minute is the same for every text of it.
bool plainUtcMinute(const QString &at)
{
    // Tests the half-open range from `from` up to but not including `to`. It does no bounds check,
    // so the length must be known to suffice before it is called.
    const auto digits = [&at](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (!at.at(i).isDigit())
                return false;
        return true;
    };
    // The size test comes first because the `at()` calls after it read up to index 16. 17
    // characters are the 16 of "2025-03-07T09:15" plus the "Z".
    if (at.size() < 17 || !at.endsWith(QLatin1Char('Z')) || !digits(0, 4) || at.at(4) != QLatin1Char('-') || !digits(5, 7)
        || at.at(7) != QLatin1Char('-') || !digits(8, 10) || at.at(10) != QLatin1Char('T') || !digits(11, 13)
        || at.at(13) != QLatin1Char(':') || !digits(14, 16))
        return false;
    if (at.size() == 17)
        return true;
    // Lengths 18 and 19 fit neither form. A seconds value of 60 or more is refused too, which
    // leaves such a text to the caller's general route.
    if (at.size() < 20 || at.at(16) != QLatin1Char(':') || at.at(17) > QLatin1Char('5') || !digits(17, 19))
        return false;
    if (at.size() == 20)
        return true;
    // "2025-03-07T09:15:00.Z" has 21 characters, so asking for more than 21 demands at least one
    // digit after the point.
    return at.size() > 21 && at.at(19) == QLatin1Char('.') && digits(20, at.size() - 1);
}

// Characters that lower-casing leaves as they are: lower-case and caseless letters, digits,
// punctuation, spaces and the caseless symbols. (Circled letters and Roman numerals have a case.)
bool keepsItsCase(QChar c)
{
    // A category not listed answers false, which costs only speed: searchFold then lowers the
    // whole text by Qt's rules. Adding a category that holds cased characters would leave them
    // unlowered in searches.
    switch (c.category()) {
    case QChar::Letter_Lowercase:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Separator_Space:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
        return !c.isSurrogate();
    default:
        return false;
    }
}

} // namespace

QString MinuteTexts::operator()(const json::value *at, const std::function<QString(const json::value *)> &make)
{
    // The key is the minute alone and says nothing about `make`. One instance must therefore be
    // used with one way of making the text until clear(), and that text must not depend on
    // seconds; otherwise a caller gets a text made by another rule.
    const QString text = J(at).str();
    if (!plainUtcMinute(text))
        return make(at);
    // The first 16 characters reach through the minutes: "2025-03-07T09:15:42Z" and
    // "2025-03-07T09:15Z" share the key "2025-03-07T09:15".
    const QString minute = text.left(16);
    auto known = m_byMinute.constFind(minute);
    if (known == m_byMinute.constEnd())
        known = m_byMinute.insert(minute, make(at));
    return *known;
}

namespace {

// The value's bytes when it is a plain UTC time, "YYYY-MM-DDTHH:MM[:SS[.fraction]]Z" with a minute
// of 0–59; read without a pattern, as a report reads thousands of them.
std::optional<std::string_view> plainUtcBytes(const json::value *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    // The view points into the JSON value's own string, as does the result, so it must be used
    // before that value changes or goes away.
    const std::string_view at(value->get_string());
    const auto digits = [&at](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (at[i] < '0' || at[i] > '9')
                return false;
        return true;
    };
    // Shape only: month 13 or hour 99 pass here. LocalWallClock checks day and hour itself, while
    // quarterOf leaves such values to its caller's `make`.
    if (at.size() < 17 || at.back() != 'Z' || !digits(0, 4) || at[4] != '-' || !digits(5, 7) || at[7] != '-' || !digits(8, 10)
        || at[10] != 'T' || !digits(11, 13) || at[13] != ':' || !digits(14, 16))
        return std::nullopt;
    const bool plain = at.size() == 17 || (at.size() >= 20 && at[16] == ':' && at[17] <= '5' && digits(17, 19)
                                           && (at.size() == 20 || (at.size() > 21 && at[19] == '.' && digits(20, at.size() - 1))));
    // The minute is checked because quarterOf divides it by 15 to get one digit from 0 to 3, and
    // LocalWallClock adds it to the hour without a test of its own.
    const int minute = (at[14] - '0') * 10 + (at[15] - '0');
    if (!plain || minute > 59)
        return std::nullopt;
    return at;
}

// Expects plainUtcBytes to have proved these positions to be digits; anything else would give a
// meaningless number. For "2025-03-07T09:47Z", from 11 with length 2 gives 9.
int number(std::string_view text, size_t from, size_t length)
{
    int n = 0;
    for (size_t i = from; i < from + length; ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

// Rounds down, where C++ division rounds towards zero. Moments before 1970 need this: second -1
// belongs to day -1, but -1 / 86400 is 0, which would put it in the day after.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

std::optional<QString> QuarterHourDays::quarterOf(const json::value *value)
{
    // The reply's bytes, so that only a quarter hour not seen before becomes text.
    const std::optional<std::string_view> at = plainUtcBytes(value);
    if (!at)
        return std::nullopt;
    // For "2025-03-07T09:47Z" the minute 47 / 15 gives 3, so the key is "2025-03-07T093", shared
    // by minutes 45 to 59 of that hour.
    const int minute = number(*at, 14, 2);
    return QString::fromLatin1(at->data(), 13) + QChar(u'0' + minute / 15);
}

std::optional<QDateTime> LocalWallClock::operator()(const json::value *value)
{
    const std::optional<std::string_view> at = plainUtcBytes(value);
    if (!at)
        return std::nullopt;
    // plainUtcBytes has proved only digits, so a day such as 30 February or an hour such as 24 is
    // turned away here, before any arithmetic is done with it.
    const QDate day(number(*at, 0, 4), number(*at, 5, 2), number(*at, 8, 2));
    const int hour = number(*at, 11, 2);
    if (!day.isValid() || hour > 23)
        return std::nullopt;
    // Seconds and their fraction leave the minute as it is: offsets are whole quarter hours.
    const qint64 utc = (day.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + hour * 3600 + number(*at, 14, 2) * 60;
    // The offset is added to the seconds and the sum labelled UTC, so Qt reads the fields back
    // without asking the zone. At an offset of 10800, 09:47Z becomes 12:47. The result is no true
    // moment: calling toLocalTime() on it would shift it a second time, so read its fields
    // directly, as dateText does.
    return QDateTime::fromSecsSinceEpoch(utc + offsetAt(utc), Qt::UTC);
}

// Looks for the offset by whole day first and by quarter hour only on a day whose offset changes.
// Both tables are kept as long as the object lives.
int LocalWallClock::offsetAt(qint64 utcSeconds)
{
    // The costly step the two tables exist to avoid: Qt works out the system zone's offset in
    // seconds at one UTC moment.
    const auto ask = [](qint64 at) { return QDateTime::fromSecsSinceEpoch(at, Qt::UTC).toLocalTime().offsetFromUtc(); };
    const qint64 day = floorDiv(utcSeconds, 86400);
    auto steady = m_dayOffset.constFind(day);
    if (steady == m_dayOffset.constEnd()) {
        // A zone changes its offset at most once in a day; a day whose two ends agree has none.
        const int first = ask(day * 86400);
        // 86399 is the last second of the same UTC day. When the two ends differ, an empty entry
        // is stored, so that later values of that day go straight to the quarter-hour table
        // without asking about the ends again.
        steady = m_dayOffset.insert(day, first == ask(day * 86400 + 86399) ? std::optional<int>(first) : std::nullopt);
    }
    // Tests whether an offset is stored, not whether it is non-zero: a zone at UTC has a stored 0
    // and returns here as well.
    if (*steady)
        return **steady;
    // 900 seconds are a quarter hour. The offset is asked at the quarter's start and holds for all
    // of it, provided the zone changes on a quarter-hour boundary.
    const qint64 quarter = floorDiv(utcSeconds, 900);
    auto known = m_quarterOffset.constFind(quarter);
    if (known == m_quarterOffset.constEnd())
        known = m_quarterOffset.insert(quarter, ask(quarter * 900));
    return *known;
}

QString searchFold(const QString &text)
{
    // Each character kept on this route yields exactly one character, so the uninitialized buffer
    // is filled completely. Qt's general lowering can change the length, which is why that case
    // returns its own string and drops this one.
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            *to++ = QChar(u >= 'A' && u <= 'Z' ? char16_t(u - 'A' + 'a') : u);
        else if (keepsItsCase(c))
            *to++ = c;
        else
            return text.toLower(); // a letter with a case beyond ASCII: the general rules
    }
    return out;
}

// Both routes must give the same text, or a search would match differently depending on a record's
// characters. The fast route writes the separator unchanged while the slow one folds it too, so
// the separator should not be an upper-case letter.
QString foldedJoin(std::initializer_list<J> parts, char separator)
{
    // Starts with the separators, one fewer than the parts, and 0 for an empty list. Adding the
    // byte length of each string gives the exact size for ASCII, where one byte is one character.
    qsizetype size = parts.size() > 0 ? qsizetype(parts.size()) - 1 : 0;
    bool plain = true;
    for (const J &part : parts) {
        const json::value *v = part.value();
        if (v && v->is_string())
            size += qsizetype(v->get_string().size());
        else if (v && !v->is_null())
            plain = false; // a number or a flag is written as the reader writes it
    }
    if (plain) {
        QString out(size, Qt::Uninitialized);
        QChar *to = out.data();
        bool first = true;
        for (const J &part : parts) {
            if (!first)
                *to++ = QLatin1Char(separator);
            first = false;
            const json::value *v = part.value();
            // An absent or null part still has its separator written above, as join() does with an
            // empty text: "Ann", null, "Lee" joined by a space gives "ann", two spaces, "lee".
            if (!v || !v->is_string())
                continue;
            for (const char c : v->get_string()) {
                // Plain `char` may be signed, in which case bytes from 0x80 up would be negative
                // and slip past the test below.
                const auto byte = static_cast<unsigned char>(c);
                if (byte >= 0x80) {
                    plain = false;
                    break;
                }
                *to++ = QLatin1Char(byte >= 'A' && byte <= 'Z' ? char(byte + ('a' - 'A')) : char(byte));
            }
            if (!plain)
                break;
        }
        if (plain) {
            out.truncate(to - out.constData());
            return out;
        }
    }
    // Starts again from the parts, since a half-written fast result cannot be continued: its bytes
    // beyond ASCII still need decoding.
    QStringList texts;
    texts.reserve(qsizetype(parts.size()));
    for (const J &part : parts)
        texts << part.str();
    return searchFold(texts.join(QLatin1Char(separator)));
}

Records rows(const json::object &reply, const QStringList &keys)
{
    for (const QString &key : keys) {
        // The first key holding a list decides, even when that list is empty: with "data": [] and
        // a filled "items" the result is empty. A key holding something other than a list is
        // passed over.
        const J value = J(reply)[key];
        if (value.isList())
            return objectsOf(value.objects());
    }
    return {};
}

Records rows(json::object &&reply, const QStringList &keys)
{
    // The same list as above, its records moved out of the reply rather than copied: a reply of
    // thousands of records is not duplicated on its way to the screen.
    for (const QString &key : keys) {
        json::value *value = reply.if_contains(key.toStdString());
        if (!value || !value->is_array())
            continue;
        Records out;
        // Reserves for every element, which may be more than needed because elements that are not
        // objects are skipped below.
        out.reserve(value->as_array().size());
        for (json::value &element : value->as_array())
            if (element.is_object())
                out.push_back(std::move(element.as_object()));
        return out;
    }
    return {};
}

Records jl(const json::value *value) { return objectsOf(J(value).objects()); }

// Points into the record, so it holds only while the record is alive and unchanged. A field that
// is present with JSON null gives a pointer to that null value, not a null pointer.
const json::value *jf(const json::object &record, const char *key) { return record.if_contains(key); }

std::optional<QDateTime> parseDate(const QString &input)
{
    // Date, optional time (with "T", "t" or a blank), optional seconds and fraction, optional zone
    // ("Z" or ±HH, ±HHMM, ±HH:MM). The basic forms without "-" and ":" are ISO-8601 too.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([0-9]{4})-?([0-9]{2})-?([0-9]{2})(?:[Tt ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)? ?([zZ]|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$)"));
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone. The zone sits
    // inside the optional time part, so a date followed directly by a zone does not match.
    const QRegularExpressionMatch m = pattern.match(input.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only the number of digits; QDate refuses days that do not exist, such as
    // 2025-02-30.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int ms = 0;
    // Padding before cutting gives the digits their place value: "5" becomes "500", so 500 ms, and
    // "1239" becomes "123900", cut to 123 ms.
    if (m.hasCaptured(7))
        ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt(); // finer than milliseconds is cut
    // Groups that did not take part read as empty and convert to 0, so a date alone gets midnight.
    // QTime refuses hour 24 and second 60.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!time.isValid())
        return std::nullopt;
    if (!m.hasCaptured(8)) // no zone: the text is already local time (a date alone: local midnight)
        return QDateTime(date, time);
    const QString zone = m.captured(8);
    int offsetSeconds = 0;
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        // "+05:30" has become "0530": 5 hours and 30 minutes, 19800 seconds. "+03" leaves only two
        // digits, so its minutes are 0 and the offset is 10800.
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toLocalTime();
}

std::optional<QDate> typedDate(const QString &text)
{
    // Also shrinks inner runs of blanks to one space, which the pattern with the month's name
    // relies on.
    const QString t = text.simplified();
    if (t.isEmpty())
        return std::nullopt;
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    // The first number is the day whatever the separator, so "03/04/1990" is 3 April.
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4})$"));
    static const QRegularExpression named(QStringLiteral("^(\\d{1,2}) ([A-Za-z]{3,9})\\.? (\\d{4})$"));
    QDate day;
    if (const auto m = iso.match(t); m.hasMatch()) {
        day = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else if (const auto m = dayFirst.match(t); m.hasMatch()) {
        day = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    } else if (const auto m = named.match(t); m.hasMatch()) {
        static const QStringList fullMonths = {
            QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"), QStringLiteral("april"),
            QStringLiteral("may"), QStringLiteral("june"), QStringLiteral("july"), QStringLiteral("august"),
            QStringLiteral("september"), QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december")};
        const QString word = m.captured(2).toLower();
        int month = 0;
        for (int i = 0; i < 12 && month == 0; ++i) {
            const QString shortName = QString::fromLatin1(kShortMonths[i]).toLower();
            // Takes the short name, the full name or "sept" (index 8 is September). Other words
            // that fit the pattern, such as "Marc", leave the month at 0 and the day unset.
            if (word == shortName || word == fullMonths.at(i) || (word == QLatin1String("sept") && i == 8))
                month = i + 1;
        }
        if (month > 0)
            day = QDate(m.captured(3).toInt(), month, m.captured(1).toInt());
    }
    // Catches both a text that matched no form, where `day` was never set, and a matched day that
    // does not exist.
    if (!day.isValid())
        return std::nullopt;
    return day;
}

QString typedDateMessage()
{
    return QStringLiteral("Enter the date as YYYY-MM-DD, DD/MM/YYYY or 15 Mar 1990.");
}

QString jd(const json::value *value, bool time, bool year)
{
    const std::optional<QDateTime> at = dateOf(value);
    if (!at)
        return QStringLiteral("—");
    return dateText(*at, time, year);
}

// Needs a valid date: an invalid one has month 0 and would index before the start of the month
// table. It converts no zone, so LocalWallClock's answers print as the local time they hold.
QString dateText(const QDateTime &at, bool time, bool year)
{
    const QDate d = at.date();
    QString out = two(d.day()) + QLatin1Char(' ') + QLatin1String(kShortMonths[d.month() - 1]);
    if (year)
        out += QLatin1Char(' ') + QString::number(d.year());
    if (time)
        out += QStringLiteral(", ") + two(at.time().hour()) + QLatin1Char(':') + two(at.time().minute());
    return out;
}

QString jfmt(double number)
{
    // Not a number and the infinities have no whole-number amount to show; "—" reads as "no
    // value", as the date helpers show it, rather than a made-up 0.
    if (!std::isfinite(number))
        return QStringLiteral("—");
    // The sign is taken off here and put back at the end, so that the grouping below counts digits
    // only: -1234.5 rounds to 1235 and shows as "-1,235".
    const double whole = std::round(std::fabs(number)); // halves away from zero
    // The largest double has 309 digits before the point, so 400 characters hold any finite value
    // and to_chars cannot run out of room.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0).ptr;
    const QString digits = QString::fromLatin1(buffer, end - buffer);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits still to come are a multiple of three: in "1234567" that
        // is before the 2 (six left) and before the 5 (three left), giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    return number < 0 ? QLatin1Char('-') + grouped : grouped;
}

QString pname(const json::object &patient)
{
    // Trimming the joined text removes the space left over when one of the names is missing.
    return (jtext(jf(patient, "firstName")) + QLatin1Char(' ') + jtext(jf(patient, "lastName"))).trimmed();
}

QString shortDate(const json::value *value)
{
    const std::optional<QDateTime> at = dateOf(value);
    if (!at)
        return {};
    return at->toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString ymd(const QDateTime &moment) { return ymd(moment.date()); }

QString ymd(const QDate &day)
{
    // The year as a plain number: year 999 is "999-01-02", never padded.
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString todayUtc3(const QDateTime &moment)
{
    // Shifts the UTC clock by three hours and reads the date off it: 22:30 UTC on 7 March becomes
    // 01:30 on the 8th, so the result is the 8th.
    return ymd(moment.toUTC().addSecs(3 * 3600));
}

QString numericDate(const json::value *value)
{
    const std::optional<QDateTime> at = dateOf(value);
    if (!at)
        return QStringLiteral("—");
    const QDate day = at->toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(day.month()).arg(day.day()).arg(day.year());
}

QString longDate(const json::value *value)
{
    const std::optional<QDateTime> at = dateOf(value);
    if (!at)
        return QStringLiteral("—");
    const QDate d = at->date();
    return QString::number(d.day()) + QLatin1Char(' ') + QLatin1String(kLongMonths[d.month() - 1]) +
           QLatin1Char(' ') + QString::number(d.year());
}

QString methodLabel(const QString &code)
{
    // Codes are compared exactly, case included, so "cash" comes back unchanged.
    if (code == QLatin1String("CASH"))
        return QStringLiteral("Cash");
    if (code == QLatin1String("MOMO_MANUAL"))
        return QStringLiteral("Mobile Money");
    if (code == QLatin1String("BANK"))
        return QStringLiteral("Bank Transfer");
    if (code == QLatin1String("CHEQUE"))
        return QStringLiteral("Cheque");
    return code;
}

json::value jsonDecodeBytes(const QByteArray &bytes)
{
    // The parser refuses text that is not UTF-8, so the text is decoded a second time only when
    // it fails (a large reply is not turned into a copy of itself first): a wrongly encoded file
    // is then named as such, not as a JSON syntax error somewhere in its middle.
    std::string error;
    auto value = jsonio::parse(bytes, &error);
    if (value)
        return std::move(*value);
    // Stateless makes a character cut off at the end of the bytes count as an error, rather than
    // being held back for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result and the conversion to QString does the work. Without this
    // assignment hasError() would have nothing to report, even though the text itself is not used.
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    if (decoder.hasError())
        throw std::runtime_error("The text is not valid UTF-8");
    throw std::runtime_error("The text is not valid JSON: " + error);
}

static QString failureMessage(const std::exception_ptr &failure);

QString clipText(const QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // A negative limit counts as 0 and gives "…" alone. Lengths are in UTF-16 units, so a cut
    // after a high surrogate would split a character; one unit less is kept then. The "…" comes on
    // top of the limit.
    qsizetype keep = qMax<qsizetype>(0, maxChars);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral("…");
}

QString failureText(const std::exception_ptr &failure)
{
    return clipText(failureMessage(failure));
}

static QString failureMessage(const std::exception_ptr &failure)
{
    // Must come before the rethrow, since std::rethrow_exception has undefined behaviour for a
    // null pointer.
    if (!failure)
        return QStringLiteral("Unknown error");
    try {
        // Throwing it again is how the type inside an exception_ptr is found. The handlers are
        // tried in order, so the specific ones stay ahead of std::exception.
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.message;
    } catch (const AgentFailure &e) {
        return e.message;
    } catch (const std::exception &e) {
        QString text = QString::fromUtf8(e.what());
        const qsizetype at = text.indexOf(QLatin1String("Exception: "));
        // 11 is the length of "Exception: ", the blank included.
        if (at >= 0)
            text.remove(at, 11);
        return text;
    } catch (...) {
    }
    // Reached by whatever is not a std::exception, ScreenClosed among them.
    return QStringLiteral("Unknown error");
}
