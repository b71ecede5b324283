/*
 * Turns laboratory orders, held as JSON records, into editable result entries, judges results
 * against written ranges, and renders finished orders as an HTML page. For entry, buildEntries
 * makes one blank entry per requested test, and restoreEntries then lays saved values over that
 * same list, so it has to run second. For a partial print, resultList flattens the saved entries,
 * a Selection refers to them by position, and reducedOrder packs the chosen ones back into an
 * order that html can print. Positions carry meaning throughout, so a list must not be reordered
 * between these steps. Nothing is kept between calls except constants and compiled patterns, and
 * restoreEntries is the one function that changes its argument.
 */
#include "screens/lab/lab_rules.h"
#include "kit/kit_style.h"

#include "kit/web_kit.h"

#include <QRegularExpression>

#include <algorithm>

namespace LabRules {

namespace {

// These words are stored under an entry's "flag" key, copied back by restoreEntries and printed as
// they stand, so a changed spelling would no longer agree with flags already saved in orders.
const QString kNormal = QStringLiteral("NORMAL");
const QString kLow = QStringLiteral("LOW");
const QString kHigh = QStringLiteral("HIGH");
const QString kCritical = QStringLiteral("CRITICAL");

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

// A number as written on a form: digits with "," between thousands, never a sign; none when the
// capture was commas only.
std::optional<double> formNumber(const QString &captured)
{
    QString digits = captured;
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Takes the record by value, so the key is set on a copy and the caller's entry stays as it was.
json::object withKey(json::object record, const char *key, json::value value)
{
    record[key] = std::move(value);
    return record;
}

} // namespace

// Tries three forms in turn: an upper limit, a lower limit, then two numbers as a band. Each form
// tests its CRITICAL limit before the milder one, because a critical value also meets the milder
// test and would otherwise stop there.
std::optional<QString> flag(const QString &rangeText, double x)
{
    const QString range = rangeText.trimmed();
    // Other spellings of "no range" need no case here: text without digits yields fewer than two
    // numbers and ends without a flag further down.
    if (range.isEmpty() || range == QLatin1String("NA") || range == QLatin1String("N/A"))
        return std::nullopt;

    // Both limit patterns are anchored at the start, so the sign must open the trimmed range. The
    // static patterns are compiled on the first call and reused.
    static const QRegularExpression upper(QStringLiteral("^[<≤]\\s*([\\d,]+(?:\\.\\d+)?)"));
    static const QRegularExpression lower(QStringLiteral("^[>≥]\\s*([\\d,]+(?:\\.\\d+)?)"));
    static const QRegularExpression number(QStringLiteral("([\\d,]+(?:\\.\\d+)?)"));

    // Comparisons with NaN are all false, so a NaN result falls through to NORMAL in every form.
    if (const auto m = upper.match(range); m.hasMatch()) {
        const std::optional<double> n = formNumber(m.captured(1));
        if (!n)
            return std::nullopt;
        // For "<5" the critical limit is 3 * 5 = 15: 15 is CRITICAL, 5 up to just under 15 is
        // HIGH, and 4.9 is NORMAL. The limit itself already counts as out of range.
        if (x >= 3 * *n)
            return kCritical;
        if (x >= *n)
            return kHigh;
        return kNormal;
    }
    if (const auto m = lower.match(range); m.hasMatch()) {
        const std::optional<double> n = formNumber(m.captured(1));
        if (!n)
            return std::nullopt;
        // For ">60" the critical limit is 60 / 3 = 20: 20 is CRITICAL, 60 is LOW and 61 is NORMAL.
        // Without the test for a positive limit, a result of 0 against ">0" would be CRITICAL
        // instead of LOW.
        if (*n > 0 && x <= *n / 3)
            return kCritical;
        if (x <= *n)
            return kLow;
        return kNormal;
    }
    QList<double> numbers;
    for (auto it = number.globalMatch(range); it.hasNext();) {
        // The pattern also matches a lone comma in the wording. formNumber rejects it, so "Adult,
        // 12-16" still yields just 12 and 16.
        if (const std::optional<double> n = formNumber(it.next().captured(1)))
            numbers.append(*n);
    }
    // A single bare number sets no band, so it gives no flag.
    if (numbers.size() < 2)
        return std::nullopt;
    // Only the first two numbers count, and they may stand in either order: "16-12" reads the same
    // as "12-16". The dash between them is never taken as a sign.
    const double lo = std::min(numbers.at(0), numbers.at(1));
    const double hi = std::max(numbers.at(0), numbers.at(1));
    // A result is critical once it lies more than three band widths outside the band. For "12-16"
    // the width is 4 and the span 12, so below 0 or above 28 is CRITICAL, 11 is LOW, 17 is HIGH,
    // and 12 and 16 themselves are NORMAL.
    const double span = 3 * (hi - lo);
    if (x < lo - span || x > hi + span)
        return kCritical;
    if (x < lo)
        return kLow;
    if (x > hi)
        return kHigh;
    return kNormal;
}

// The comparison is exact and case-sensitive, so the caller must pass the answer in upper case and
// without blanks around it.
QString qualitativeFlag(const QString &result)
{
    if (result == QLatin1String("POSITIVE"))
        return kHigh;
    if (result == QLatin1String("BORDERLINE"))
        return kLow;
    return kNormal;
}

std::optional<double> readNumber(const QString &textValue)
{
    bool ok = false;
    // The whole trimmed text must be a number: "12 mg" gives none, and so does "1,200", since
    // separators are stripped only for numbers taken from ranges.
    const double value = textValue.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

Records tests(const json::object &order)
{
    Records out;
    // A missing or non-array testsJson counts as no tests and leads to an empty entry list.
    const json::value *list = jf(order, "testsJson");
    if (!list || !list->is_array())
        return out;
    for (const json::value &element : list->get_array()) {
        if (element.is_object())
            out.push_back(element.get_object());
        else
            out.push_back(jobject({{"name", J(element).str()}}));
    }
    return out;
}

QString testName(const json::object &test)
{
    for (const char *key : {"testName", "name"}) {
        // Only a missing or null value moves on to the next key; an empty testName is returned as
        // it is and hides "name".
        if (const json::value *v = jf(test, key); v && !v->is_null())
            return J(v).str();
    }
    return {};
}

// Serves ranges as well as units: buildEntries passes normalRange and referenceRange through it,
// so that a placeholder such as "N/A" falls through to the next source.
std::optional<QString> unit(const QString &value)
{
    static const QRegularExpression none(QStringLiteral("^n/?a$"), QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() || none.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

// Used on both sides of a name comparison, so "Full  Blood Count " and "full blood count" find
// each other.
QString norm(const QString &textValue)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return textValue.toLower().replace(blanks, QStringLiteral(" ")).trimmed();
}

// The first matching test wins, so the order matters: "Not seen/hpf" gives the NOT SEEN and SEEN
// pair, while "0-5/hpf" reaches the three-value list. "nil" must be the whole text, the other
// words may stand anywhere in it.
QStringList chips(const QString &range)
{
    const QString r = range.toLower();
    if (r == QLatin1String("nil"))
        return {QStringLiteral("NIL"), QStringLiteral("TRACE"), QStringLiteral("1+"), QStringLiteral("2+"), QStringLiteral("3+")};
    if (r.contains(QLatin1String("not seen")))
        return {QStringLiteral("NOT SEEN"), QStringLiteral("SEEN")};
    if (r.contains(QLatin1String("hpf")))
        return {QStringLiteral("NOT SEEN"), QStringLiteral("RARE"), QStringLiteral("FEW")};
    if (r.contains(QLatin1String("yellow")) || r.contains(QLatin1String("clear")) || r.contains(QLatin1String("pale")))
        return {QStringLiteral("Yellow/Clear"), QStringLiteral("Pale Yellow/Clear"), QStringLiteral("Cloudy"), QStringLiteral("Turbid")};
    return {};
}

const QStringList &specimenTypes()
{
    // Built on the first call and kept until the program ends, which is why handing out a
    // reference is sound.
    static const QStringList types = {
        QStringLiteral("BLOOD"), QStringLiteral("URINE"), QStringLiteral("STOOL"), QStringLiteral("SWAB"),
        QStringLiteral("SPUTUM"), QStringLiteral("SERUM"), QStringLiteral("PLASMA"), QStringLiteral("CSF"),
        QStringLiteral("HVS"), QStringLiteral("PUS SWAB"), QStringLiteral("NASOPHARYNGEAL SWAB"),
        QStringLiteral("ASPIRATE"), QStringLiteral("FLUID"), QStringLiteral("PLEURAL FLUID"),
        QStringLiteral("SKIN TEST"), QStringLiteral("SEMEN"), QStringLiteral("TISSUE"),
    };
    return types;
}

// Each test takes one of three routes, tried in this order: a defined panel with parameters, an
// IgG/IgM pair split into two parameters, or a plain entry. Results start empty and flags start
// NORMAL on each route.
Records buildEntries(const json::object &order, const Records &catalogue, const Records &panels)
{
    // The word boundaries make these match as whole words only: "HIV screening" matches,
    // "antibodies" does not.
    static const QRegularExpression qualitativeWords(
        QStringLiteral("\\b(antibody|antigen|screening|qualitative|culture|sensitivity|agglutination|serology|elisa|pcr|"
                       "malaria|typhoid|brucella|vdrl|tpha|hiv|rpr|torch)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression signsOfAnswer(QStringLiteral("negative|positive"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // The lazy first group captures what stands before the pair. The second G is optional, so
    // "Ig/IgM" is accepted too; the twin pattern below takes the reverse order.
    static const QRegularExpression iggFirst(QStringLiteral("^(.*?)\\s*igg?\\s*[/&]\\s*igm\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression igmFirst(QStringLiteral("^(.*?)\\s*igm\\s*[/&]\\s*igg?\\b"),
                                             QRegularExpression::CaseInsensitiveOption);

    Records entries;
    for (const json::object &test : tests(order)) {
        const QString name = testName(test);
        QString code;
        for (const char *key : {"code", "serviceCode", "testCode"}) {
            // Each pass overwrites the code, so when none of the keys holds text it ends up empty.
            code = text(test, key);
            if (!code.isEmpty())
                break;
        }

        const json::object *item = nullptr;
        for (const json::object &candidate : catalogue) {
            // The first item that matches by code or by name wins, so catalogue order decides when
            // one item shares the code and another the name. The empty check keeps a test without
            // a code from matching items that have none either.
            if ((!code.isEmpty() && text(candidate, "serviceCode") == code) || norm(text(candidate, "name")) == norm(name)) {
                item = &candidate;
                break;
            }
        }

        const json::value *typeValue = item ? jf(*item, "resultDataType") : nullptr;
        const QString dataType = typeValue ? J(typeValue).str().toLower() : QStringLiteral("string");
        // A test is qualitative by its name, or by a catalogue range that speaks of negative or
        // positive. The second rule applies only to items of type "string", so a numeric item is
        // not turned by its range text.
        const bool qualitative = qualitativeWords.match(name).hasMatch()
                                 || (dataType == QLatin1String("string") && item
                                     && signsOfAnswer.match(text(*item, "normalRange")).hasMatch());
        // Qualitative comes first: a test named "Malaria count" is QUALITATIVE even when the
        // catalogue types it as a number.
        const QString resultType = qualitative ? QStringLiteral("QUALITATIVE")
                                   : (dataType == QLatin1String("number") || dataType == QLatin1String("decimal"))
                                       ? QStringLiteral("NUMERIC")
                                       : QStringLiteral("TEXT");
        const std::optional<QString> catalogueUnit = item ? unit(text(*item, "unitMeasure")) : std::nullopt;
        const std::optional<QString> catalogueRange = item ? unit(text(*item, "normalRange")) : std::nullopt;

        // The catalogue's specimen goes before the test's own; BLOOD stands in when neither gives
        // one or the text is "na".
        QString specimen = item ? text(*item, "specimenType").trimmed() : QString();
        if (specimen.isEmpty())
            specimen = text(test, "specimenType").trimmed();
        specimen = (specimen.isEmpty() || specimen.compare(QLatin1String("na"), Qt::CaseInsensitive) == 0)
                       ? QStringLiteral("BLOOD")
                       : specimen.toUpper();

        const json::object *panel = nullptr;
        for (const json::object &candidate : panels) {
            if (norm(text(candidate, "testName")) == norm(name)) {
                panel = &candidate;
                break;
            }
        }
        // A panel defined without parameters leaves this list empty, and the test goes on to the
        // other two routes.
        const Records panelParameters = panel ? jl(jf(*panel, "parameters")) : Records();
        // Shared by both panel routes so that their entries carry the same keys. Unit and range
        // stay empty here because each parameter holds its own.
        const auto panelEntry = [&](const QString &panelSpecimen, json::array parameters) {
            return jobject({{"testName", name},     {"result", ""},
                                {"unit", ""},           {"referenceRange", ""},
                                {"flag", kNormal},      {"resultType", "PANEL"},
                                {"specimenType", panelSpecimen}, {"isPanel", true},
                                {"parameters", std::move(parameters)}});
        };
        if (!panelParameters.empty()) {
            json::array parameters;
            for (const json::object &p : panelParameters) {
                const json::value *type = jf(p, "resultType");
                // A parameter without a resultType is taken as NUMERIC.
                parameters.push_back(jobject({
                    {"name", text(p, "name")},
                    {"result", ""},
                    {"unit", text(p, "unit")},
                    {"referenceRange", text(p, "referenceRange")},
                    {"flag", kNormal},
                    {"resultType", type && !type->is_null() ? J(type).str() : QStringLiteral("NUMERIC")},
                }));
            }
            // The panel's own specimen overrides the one worked out for the test.
            const QString own = text(*panel, "specimenType");
            entries.push_back(panelEntry(own.isEmpty() ? specimen : own, std::move(parameters)));
            continue;
        }

        QRegularExpressionMatch pair = iggFirst.match(name);
        if (!pair.hasMatch())
            pair = igmFirst.match(name);
        if (pair.hasMatch()) {
            QString base = pair.captured(1).trimmed();
            // "Dengue IgM & IgG" has the base "Dengue" and yields "Dengue IgG" and "Dengue IgM",
            // in that fixed order. A name that starts with the pair has no base, so the full name
            // is used to keep the parameter names from starting with a blank.
            if (base.isEmpty())
                base = name;
            json::array parameters;
            for (const char *kind : {"IgG", "IgM"}) {
                parameters.push_back(jobject({
                    {"name", QString(base + QLatin1Char(' ') + QLatin1String(kind))},
                    {"result", ""},
                    {"unit", ""},
                    {"referenceRange", "NEGATIVE"},
                    {"flag", kNormal},
                    {"resultType", "QUALITATIVE"},
                }));
            }
            entries.push_back(panelEntry(specimen, std::move(parameters)));
            continue;
        }

        const QString unitText = catalogueUnit.value_or(unit(text(test, "unit")).value_or(QStringLiteral("N/A")));
        // Falls back from the catalogue to the test, then to "N/A" for a qualitative test or empty
        // text otherwise; flag() gives no rule for either.
        const QString rangeText = catalogueRange.value_or(
            unit(text(test, "referenceRange")).value_or(qualitative ? QStringLiteral("N/A") : QString()));
        entries.push_back(jobject({
            {"testName", name},
            {"result", ""},
            {"unit", unitText},
            {"referenceRange", rangeText},
            {"flag", kNormal},
            {"resultType", resultType},
            {"specimenType", specimen},
            {"unitFromCatalog", catalogueUnit.has_value()},
            {"rangeFromCatalog", catalogueRange.has_value()},
            {"isPanel", false},
        }));
    }
    return entries;
}

namespace {

// The entries of one result record's resultJson: its record elements, or itself when it is one.
Records entriesOf(const json::object &record)
{
    const json::value *stored = jf(record, "resultJson");
    if (stored && stored->is_object())
        return {stored->get_object()};
    return jl(stored);
}

// Asks for the parameter list as well as the mark. Printing and selection share this test, so an
// entry marked as a panel but without a list is handled as a plain one in both.
bool isPanel(const json::object &entry)
{
    return J(entry)["isPanel"].flag() && J(entry)["parameters"].isList();
}

} // namespace

void restoreEntries(Records &entries, const json::object &order)
{
    const J results = J(order)["results"];
    // Only the first result record is restored; an order without one leaves the entries as built.
    if (!results.isList() || !results.at(0).isObject())
        return;
    const Records saved = entriesOf(results.at(0).object());
    if (saved.empty())
        return;
    for (size_t i = 0; i < entries.size(); ++i) {
        json::object &entry = entries[i];
        const QString name = text(entry, "testName");
        const json::object *counterpart = nullptr;
        for (const json::object &s : saved) {
            if (text(s, "testName") == name) {
                counterpart = &s;
                break;
            }
        }
        // The fallback does not compare names, so a renamed test keeps its result as long as it
        // holds the same place in the list.
        if (!counterpart && i < saved.size())
            counterpart = &saved[i];
        if (!counterpart)
            continue;
        if (J(entry)["isPanel"].flag() && J(*counterpart)["parameters"].isList()) {
            // The saved parameters replace the built ones as a whole, including their names, units
            // and ranges, not just their results.
            json::array parameters;
            for (const json::object &p : jl(jf(*counterpart, "parameters")))
                parameters.push_back(p);
            entry["parameters"] = std::move(parameters);
            continue;
        }
        for (const char *key : {"result", "unit", "referenceRange", "flag"}) {
            const json::value *v = jf(*counterpart, key);
            // Empty saved values are skipped, so a unit or range filled in from the catalogue
            // survives; a non-empty one replaces it.
            if (v && !v->is_null() && !J(v).str().isEmpty())
                entry[key] = json::value_from(J(v).str());
        }
    }
}

// Not the opposite of entryHasResult: a panel with one of two parameters filled is true in both,
// and a panel without parameters is false in both. Results of blanks only count as empty.
bool entryEmpty(const json::object &entry)
{
    if (J(entry)["isPanel"].flag()) {
        for (const json::object &p : J(entry)["parameters"].objects()) {
            if (text(p, "result").trimmed().isEmpty())
                return true;
        }
        return false;
    }
    return text(entry, "result").trimmed().isEmpty();
}

bool entryHasResult(const json::object &entry)
{
    if (J(entry)["isPanel"].flag()) {
        for (const json::object &p : J(entry)["parameters"].objects()) {
            if (!text(p, "result").trimmed().isEmpty())
                return true;
        }
        return false;
    }
    return !text(entry, "result").trimmed().isEmpty();
}

Records resultList(const json::object &order)
{
    Records out;
    for (const json::object &record : J(order)["results"].objects()) {
        // entriesOf returns its own list, so moving entries out of it leaves the order untouched.
        for (json::object &entry : entriesOf(record))
            out.push_back(std::move(entry));
    }
    return out;
}

std::optional<Step> nextStep(const QString &status)
{
    if (status == QLatin1String("ORDERED"))
        return Step{QStringLiteral("SAMPLE_COLLECTED"), QStringLiteral("Collect Sample")};
    // Both statuses lead to the same step, and locked() relies on that target to recognise an
    // order ready for results.
    if (status == QLatin1String("SAMPLE_COLLECTED") || status == QLatin1String("PROCESSING"))
        return Step{QStringLiteral("COMPLETED"), QStringLiteral("Enter Results")};
    return std::nullopt;
}

QString statusText(const QString &status)
{
    QString out = status;
    return out.replace(QLatin1Char('_'), QLatin1Char(' '));
}

bool locked(const json::object &order)
{
    const std::optional<Step> step = nextStep(text(order, "status"));
    // Collecting the sample is never held back, since that step has a different target. The lock
    // needs all three: results due next, invoice unpaid, and a LAB_ONLY visit.
    return step && step->target == QLatin1String("COMPLETED") && !J(order)["invoicePaid"].flag()
           && J(order)["visit"]["visitType"].str() == QLatin1String("LAB_ONLY");
}

std::optional<QString> localDay(const json::object &order)
{
    const std::optional<QDateTime> at = J(order)["createdAt"].date();
    if (!at)
        return std::nullopt;
    // Converted to local time before the date is taken: an order made at 22:30 UTC belongs to the
    // next day where clocks run three hours ahead.
    return at->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool dateOk(const json::object &order, const QString &from, const QString &to)
{
    const std::optional<QString> day = localDay(order);
    if (!day)
        return true;
    // Plain text comparison works because year, month and day have fixed widths and stand in that
    // order; the bounds must be written the same way.
    if (!from.isEmpty() && *day < from)
        return false;
    if (!to.isEmpty() && *day > to)
        return false;
    return true;
}

bool searchOk(const json::object &order, const QString &term)
{
    if (term.isEmpty())
        return true;
    const J patient = J(order)["patient"];
    // The fields are joined with blanks in this order, so a term of first name, blank and last
    // name matches across the two.
    const QString hay = QStringList{patient["firstName"].str(), patient["lastName"].str(), patient["patientCode"].str(),
                                    patient["phone"].str()}
                            .join(QLatin1Char(' '))
                            .toLower();
    return hay.contains(term);
}

bool printable(const json::object &order)
{
    return text(order, "status") == QLatin1String("COMPLETED") && J(order)["results"].isList()
           && J(order)["results"].size() > 0;
}

Records visitSet(const json::object &order, const Records &orders)
{
    const json::value *visit = jf(order, "visitId");
    // Without a visit the order is returned even when it is not printable; with one, it is
    // included only if it is in the loaded list and passes printable().
    if (!visit || visit->is_null())
        return {order};
    const QString visitId = J(visit).str();
    Records out;
    for (const json::object &other : orders) {
        const json::value *v = jf(other, "visitId");
        if (v && !v->is_null() && J(v).str() == visitId && printable(other))
            out.push_back(other);
    }
    return out;
}

QString html(const Records &orders)
{
    // Cell texts are escaped inside row(), so callers pass them raw; escaping them beforehand
    // would show the escapes on paper.
    const auto esc = [](const QString &value) { return WebKit::_htmlEsc(value); };
    // Units, ranges and flags are short words a printed line must not break ("NORMA" over "L").
    const auto row = [&](const QStringList &cells) {
        QString out = QStringLiteral("<tr>");
        // Cells must come in the header's order: Test and Result may wrap, while index 2 onwards,
        // Unit, Range and Flag, may not.
        for (qsizetype c = 0; c < cells.size(); ++c)
            out += (c >= 2 ? QStringLiteral("<td nowrap>") : QStringLiteral("<td>")) + esc(cells[c]) + QStringLiteral("</td>");
        return out + QStringLiteral("</tr>");
    };
    // The font list lands inside a double-quoted attribute, so it must not contain a double quote
    // itself.
    QString page = QStringLiteral("<html><body style=\"font-family:") + KitStyle::printFonts()
                   + QStringLiteral("\"><h2>Laboratory Results</h2>");
    for (const json::object &order : orders) {
        const J patient = J(order)["patient"];
        page += QStringLiteral("<h3>")
                + esc(patient["firstName"].str() + QLatin1Char(' ') + patient["lastName"].str() + QStringLiteral(" · ")
                      + patient["patientCode"].str())
                + QStringLiteral("</h3>");
        page += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
                               "style=\"border-collapse:collapse;width:100%\">"
                               "<tr><th>Test</th><th>Result</th><th>Unit</th><th>Range</th><th>Flag</th></tr>");
        for (const json::object &record : J(order)["results"].objects()) {
            for (const json::object &entry : entriesOf(record)) {
                if (isPanel(entry)) {
                    for (const json::object &p : J(entry)["parameters"].objects()) {
                        // A panel prints one line per parameter, each led by the panel's name,
                        // because the table has no group heading.
                        page += row({text(entry, "testName") + QStringLiteral(" — ") + text(p, "name"), text(p, "result"),
                                     text(p, "unit"), text(p, "referenceRange"), text(p, "flag")});
                    }
                } else {
                    page += row({text(entry, "testName"), text(entry, "result"), text(entry, "unit"),
                                 text(entry, "referenceRange"), text(entry, "flag")});
                }
            }
            // Notes belong to the record, not to an entry, so they follow its last line and span
            // all five columns.
            const QString notes = text(record, "additionalNotes");
            if (!notes.isEmpty())
                page += QStringLiteral("<tr><td colspan=\"5\">Notes: ") + esc(notes) + QStringLiteral("</td></tr>");
        }
        page += QStringLiteral("</table>");
    }
    return page + QStringLiteral("</body></html>");
}

Selection selectAll(const Records &entries)
{
    Selection selection;
    for (int i = 0; i < int(entries.size()); ++i) {
        QSet<int> chosen;
        // A plain entry followed by a three-parameter panel gives {0} and {0, 1, 2}, which
        // selectedCount adds up to 4 printed lines.
        if (isPanel(entries[size_t(i)])) {
            const int count = int(J(entries[size_t(i)])["parameters"].objects().count());
            for (int p = 0; p < count; ++p)
                chosen.insert(p);
        } else {
            chosen.insert(0);
        }
        selection.insert(i, chosen);
    }
    return selection;
}

int selectedCount(const Selection &selection)
{
    int count = 0;
    for (const QSet<int> &chosen : selection)
        count += int(chosen.size());
    return count;
}

// The entries must be the list the selection was made from, since both are matched by position
// alone.
json::object reducedOrder(const json::object &order, const Records &entries, const Selection &selection)
{
    json::array kept;
    for (int i = 0; i < int(entries.size()); ++i) {
        // value() gives an empty set for a position that was never selected, so missing and
        // emptied choices are dropped alike.
        const QSet<int> chosen = selection.value(i);
        if (chosen.isEmpty())
            continue;
        const json::object &entry = entries[size_t(i)];
        if (isPanel(entry)) {
            json::array parameters;
            int position = 0;
            for (const json::object &p : J(entry)["parameters"].objects()) {
                // The position advances for each parameter, chosen or not: with {0, 2} chosen out
                // of three, the first and third are kept.
                if (chosen.contains(position++))
                    parameters.push_back(p);
            }
            kept.push_back(withKey(entry, "parameters", std::move(parameters)));
        } else {
            kept.push_back(entry);
        }
    }
    // The chosen entries of all records end up under this one, with its other fields, such as the
    // notes, carried along. Since results is then replaced by a list of one, nothing from the
    // later records prints twice.
    const J first = J(order)["results"].at(0);
    json::object record = first.isObject() ? first.object() : json::object();
    record["resultJson"] = std::move(kept);
    json::object copy = order;
    copy["results"] = json::array{std::move(record)};
    return copy;
}

} // namespace LabRules
