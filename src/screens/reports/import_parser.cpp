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

// A record is a slice of the text: its lines with their line ends, where a CR directly before an
// LF belongs to the line end and is not part of a value.
QStringList parseRow(QStringView line, QChar delimiter)
{
    QStringList cells;
    QString buffer;
    bool quoted = false;
    qsizetype run = 0; // the start of the characters not yet copied into the buffer
    const auto flush = [&](qsizetype to) {
        if (to > run)
            buffer.append(line.mid(run, to - run));
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            flush(i);
            if (quoted && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                buffer += QLatin1Char('"');
                ++i;
            } else {
                quoted = !quoted;
            }
            run = i + 1;
        } else if (c == QLatin1Char('\r') && i + 1 < line.size() && line[i + 1] == QLatin1Char('\n')) {
            flush(i);
            run = i + 1;
        } else if (c == delimiter && !quoted) {
            flush(i);
            cells << trimmed(buffer);
            buffer.clear();
            run = i + 1;
        }
    }
    flush(line.size());
    cells << trimmed(buffer);
    return cells;
}

QList<Record> parse(const QString &input)
{
    QString text = input;
    const qsizetype bom = text.indexOf(QChar(0xFEFF));
    if (bom >= 0)
        text.remove(bom, 1);
    const QStringView all(text);

    // Physical lines as [start, end) at every LF, a CR before the LF going with the line end.
    QList<QPair<qsizetype, qsizetype>> lines;
    qsizetype start = 0;
    for (qsizetype i = all.indexOf(QLatin1Char('\n')); i >= 0; i = all.indexOf(QLatin1Char('\n'), start)) {
        const qsizetype end = i > start && all[i - 1] == QLatin1Char('\r') ? i - 1 : i;
        lines.append({start, end});
        start = i + 1;
    }
    lines.append({start, all.size()});
    if (lines.size() < 2)
        return {};

    const QStringView first = all.mid(lines.front().first, lines.front().second - lines.front().first);
    const QChar delimiter = first.count(QLatin1Char('\t')) > first.count(QLatin1Char(',')) ? QLatin1Char('\t') : QLatin1Char(',');

    // Records: lines joined while the quotes counted so far are odd. The parity runs along with
    // the lines and a record is a slice of the text, so an unclosed quote costs one pass over the
    // text, not a count and a copy at every join.
    QList<QStringView> records;
    bool open = false;
    qsizetype recordStart = -1;
    for (const auto &[from, to] : lines) {
        const QStringView line = all.mid(from, to - from);
        if (recordStart < 0)
            recordStart = from;
        open = open != ((line.count(QLatin1Char('"')) % 2) == 1);
        if (open)
            continue;
        const QStringView record = all.mid(recordStart, to - recordStart);
        if (!isBlank(record))
            records << record;
        recordStart = -1;
    }
    if (recordStart >= 0) {
        const QStringView rest = all.mid(recordStart, lines.back().second - recordStart);
        if (!isBlank(rest))
            records << rest;
    }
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
