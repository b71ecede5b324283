#include "screens/reports/import_parser.h"

namespace ImportParser {

bool isBlankChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A)
           || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QString trimmed(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlankChar(text[from]))
        ++from;
    while (to > from && isBlankChar(text[to - 1]))
        --to;
    return text.mid(from, to - from).toString();
}

namespace {

bool isBlank(QStringView text)
{
    for (QChar c : text)
        if (!isBlankChar(c))
            return false;
    return true;
}

} // namespace

QStringList parseRow(QStringView line, QChar delimiter)
{
    QStringList cells;
    QString buffer;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                buffer += QLatin1Char('"');
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == delimiter && !quoted) {
            cells << trimmed(buffer);
            buffer.clear();
        } else {
            buffer += c;
        }
    }
    cells << trimmed(buffer);
    return cells;
}

QList<Record> parse(const QString &input)
{
    QString text = input;
    const qsizetype bom = text.indexOf(QChar(0xFEFF));
    if (bom >= 0)
        text.remove(bom, 1);

    // Physical lines at LF, a CR before the LF going with the line end.
    QList<QStringView> lines;
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i] != QLatin1Char('\n'))
            continue;
        qsizetype end = i;
        if (end > start && all[end - 1] == QLatin1Char('\r'))
            --end;
        lines << all.mid(start, end - start);
        start = i + 1;
    }
    lines << all.mid(start);
    if (lines.size() < 2)
        return {};

    const QStringView first = lines.front();
    const QChar delimiter = first.count(QLatin1Char('\t')) > first.count(QLatin1Char(',')) ? QLatin1Char('\t') : QLatin1Char(',');

    // Records: lines joined while the quotes counted so far are odd. The parity runs along with
    // the lines, so an unclosed quote costs one pass over the text, not a count per join.
    QList<QString> records;
    QString pending;
    bool open = false; // the pending text holds an odd number of quotes
    bool hasPending = false;
    for (const QStringView line : lines) {
        const bool odd = (line.count(QLatin1Char('"')) % 2) == 1;
        if (hasPending) {
            pending += QLatin1Char('\n');
            pending += line;
        } else {
            pending = line.toString();
        }
        open = open != odd;
        if (!open) {
            if (!isBlank(pending))
                records << pending;
            pending.clear();
            hasPending = false;
        } else {
            hasPending = true;
        }
    }
    if (hasPending && !isBlank(pending))
        records << pending;
    if (records.isEmpty())
        return {};

    const QStringList header = parseRow(records.front(), delimiter);
    // Each distinct name's position in a record: a repeated name keeps the first one's place.
    QStringList names;
    QList<qsizetype> slotOf;
    for (const QString &name : header) {
        qsizetype at = names.indexOf(name);
        if (at < 0) {
            at = names.size();
            names << name;
        }
        slotOf << at;
    }
    QList<Record> out;
    out.reserve(records.size() - 1);
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList cells = parseRow(records[r], delimiter);
        if (cells.size() < 2)
            continue;
        Record record;
        record.reserve(names.size());
        for (const QString &name : names)
            record.append({name, QString()});
        for (qsizetype h = 0; h < header.size(); ++h)
            record[slotOf[h]].second = h < cells.size() ? cells[h] : QString();
        out << record;
    }
    return out;
}

} // namespace ImportParser
