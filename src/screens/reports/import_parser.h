// The import file parser: the text of a comma- or tab-separated file turned into records, one per
// data row, each the header's column names with that row's cells. Free of widgets; the import
// screen runs it away from the window's thread on files of up to 80 MiB.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace ImportParser {

// A data row: [column name, cell] in the header's order, one entry per distinct name.
using Record = QList<QPair<QString, QString>>;

// The records of the file's text: a header row, then data rows; a quoted cell may hold the
// delimiter, doubled quotes and line breaks. Fewer than two lines give none.
QList<Record> parse(const QString &text);
// The cells of one record (its lines with their line ends; a CR before an LF is dropped), split at
// `delimiter` outside quotes, each trimmed.
QStringList parseRow(QStringView line, QChar delimiter);
// The characters the parser trims: ASCII and Unicode blanks, line and paragraph separators, and
// the byte-order mark.
bool isBlankChar(QChar c);
QString trimmed(QStringView text);

} // namespace ImportParser
