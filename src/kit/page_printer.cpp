#include "kit/page_printer.h"
#include "kit/kit_style.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <variant>

namespace {

// ---- The page's @page rule ---------------------------------------------------------------------

// A CSS length in points; none for anything else (a bare number other than 0, a percentage, a
// negative length).
std::optional<double> cssLength(const QString &text)
{
    static const QRegularExpression rx(QStringLiteral("^(\\d+(?:\\.\\d+)?|\\.\\d+)(mm|cm|in|pt|pc|px|q)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = rx.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const double value = m.captured(1).toDouble();
    const QString unit = m.captured(2).toLower();
    if (unit.isEmpty())
        return value == 0 ? std::optional<double>(0) : std::nullopt;
    if (unit == QLatin1String("mm"))
        return value * 72 / 25.4;
    if (unit == QLatin1String("cm"))
        return value * 72 / 2.54;
    if (unit == QLatin1String("in"))
        return value * 72;
    if (unit == QLatin1String("pt"))
        return value;
    if (unit == QLatin1String("pc"))
        return value * 12;
    if (unit == QLatin1String("px"))
        return value * 0.75;
    return value * 72 / 101.6; // q: quarter millimetres
}

std::optional<QPageSize::PageSizeId> namedSize(const QString &name)
{
    static const QList<QPair<QString, QPageSize::PageSizeId>> names = {
        {QStringLiteral("a3"), QPageSize::A3},         {QStringLiteral("a4"), QPageSize::A4},
        {QStringLiteral("a5"), QPageSize::A5},         {QStringLiteral("b4"), QPageSize::B4},
        {QStringLiteral("b5"), QPageSize::B5},         {QStringLiteral("letter"), QPageSize::Letter},
        {QStringLiteral("legal"), QPageSize::Legal},   {QStringLiteral("ledger"), QPageSize::Ledger},
    };
    for (const auto &[key, id] : names)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return id;
    return std::nullopt;
}

struct Paper
{
    QPageLayout layout;
    bool orientationFixed = false; // the page named its orientation, or gave its size in lengths
};

// The `size` and `margin` of the first @page rule without a page selector; a value a browser
// would drop (such as "80mm auto") leaves that part as it was.
Paper pageRule(const QString &html, const QPageLayout &fallback)
{
    Paper paper{fallback, false};
    static const QRegularExpression styleRx(QStringLiteral("<style\\b[^>]*>(.*?)</style>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression ruleRx(QStringLiteral("@page\\s*\\{([^{}]*)\\}"), QRegularExpression::CaseInsensitiveOption);
    std::optional<QString> body;
    for (auto styles = styleRx.globalMatch(html); styles.hasNext() && !body;) {
        const auto rule = ruleRx.match(styles.next().captured(1));
        if (rule.hasMatch())
            body = rule.captured(1);
    }
    if (!body)
        return paper;

    QSizeF size = fallback.fullRectPoints().size();
    QPageLayout::Orientation orientation = fallback.orientation();
    QMarginsF margins = fallback.margins(QPageLayout::Point);
    for (const QString &declaration : body->split(QLatin1Char(';'))) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = declaration.left(colon).trimmed().toLower();
        QString value = declaration.mid(colon + 1).trimmed();
        value.remove(QRegularExpression(QStringLiteral("\\s*!important$"), QRegularExpression::CaseInsensitiveOption));
        const QStringList words = value.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        if (name == QLatin1String("size")) {
            // <length>{1,2} | auto | [<page-size> || portrait | landscape]
            QList<double> lengths;
            std::optional<QPageSize::PageSizeId> named;
            std::optional<QPageLayout::Orientation> turned;
            bool valid = words.size() <= 2;
            for (const QString &w : words) {
                if (const auto length = cssLength(w); length && *length > 0 && !named && !turned)
                    lengths << *length;
                else if (const auto id = namedSize(w); id && !named && lengths.isEmpty())
                    named = id;
                else if (w.compare(QLatin1String("portrait"), Qt::CaseInsensitive) == 0 && !turned && lengths.isEmpty())
                    turned = QPageLayout::Portrait;
                else if (w.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0 && !turned && lengths.isEmpty())
                    turned = QPageLayout::Landscape;
                else if (!(w.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0 && words.size() == 1))
                    valid = false;
            }
            if (!valid)
                continue;
            if (!lengths.isEmpty()) {
                const double width = lengths.first();
                const double height = lengths.size() > 1 ? lengths.at(1) : width;
                size = QSizeF(width, height);
                orientation = width > height ? QPageLayout::Landscape : QPageLayout::Portrait;
                paper.orientationFixed = true;
            } else {
                if (named)
                    size = QPageSize(*named).size(QPageSize::Point);
                if (turned) {
                    orientation = *turned;
                    paper.orientationFixed = true;
                }
            }
        } else if (name == QLatin1String("margin")) {
            QList<double> sides;
            for (const QString &w : words)
                if (const auto length = cssLength(w))
                    sides << *length;
            if (sides.size() != words.size() || sides.size() > 4)
                continue;
            // CSS order: top, right, bottom, left, missing ones mirrored.
            const double top = sides.at(0);
            const double right = sides.size() > 1 ? sides.at(1) : top;
            const double bottom = sides.size() > 2 ? sides.at(2) : top;
            const double left = sides.size() > 3 ? sides.at(3) : right;
            margins = QMarginsF(left, top, right, bottom);
        }
    }
    // QPageSize keeps a size portrait; the orientation turns it.
    const QSizeF upright(std::min(size.width(), size.height()), std::max(size.width(), size.height()));
    const QPageSize pageSize(upright, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    const QSizeF turnedSize = orientation == QPageLayout::Landscape ? upright.transposed() : upright;
    // Margins that leave less than an inch of paper either way are not a page; keep the old ones.
    if (margins.left() + margins.right() > turnedSize.width() - 72 || margins.top() + margins.bottom() > turnedSize.height() - 72)
        margins = fallback.margins(QPageLayout::Point);
    paper.layout = QPageLayout(pageSize, orientation, margins, QPageLayout::Point, QMarginsF());
    return paper;
}

// ---- Preparing the page ------------------------------------------------------------------------

// A table whose first row holds only header cells gets that row as its header group, so it
// repeats on every page as a browser repeats a `thead`.
QString withHeaderGroups(const QString &html)
{
    static const QRegularExpression firstRow(
        QStringLiteral("(<table\\b[^>]*>\\s*)(<tr\\b[^>]*>\\s*<th\\b.*?</tr>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression dataCell(QStringLiteral("<td\\b"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    for (auto it = firstRow.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(html).mid(from, m.capturedStart() - from);
        out += m.captured(1);
        if (m.captured(2).contains(dataCell))
            out += m.captured(2);
        else
            out += QStringLiteral("<thead>") + m.captured(2) + QStringLiteral("</thead>");
        from = m.capturedEnd();
    }
    out += QStringView(html).mid(from);
    return out;
}

// The layout's measure: 96 dots to the inch, so a CSS pixel is one dot and a point 4/3 of one.
class CssPixels
{
public:
    CssPixels() : m_device(1, 1, QImage::Format_RGB32)
    {
        const int dotsPerMetre = qRound(96 / 0.0254);
        m_device.setDotsPerMeterX(dotsPerMetre);
        m_device.setDotsPerMeterY(dotsPerMetre);
    }
    QPaintDevice *device() { return &m_device; }

private:
    QImage m_device;
};

// The printable area of the paper in CSS pixels.
QSizeF areaOf(const QPageLayout &layout) { return layout.paintRect(QPageLayout::Millimeter).size() * (96.0 / 25.4); }

// Headings get their sizes as a browser gives them. The importer sizes a heading (and <small>,
// <big>) by steps above the default font, and the step overrides even a size the page's style
// sets ("h1{font-size:16px}" printed at 18 pt). Here a size from the style wins; without one the
// steps are a browser's 2, 1.5, 1.17, 1, 0.83 and 0.67 times the default 16 px.
void browserFontSizes(QTextDocument &doc)
{
    struct Change
    {
        int start;
        int length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!fragment.isValid() || !format.hasProperty(QTextFormat::FontSizeAdjustment))
                continue;
            const int step = format.intProperty(QTextFormat::FontSizeAdjustment);
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            if (!format.hasProperty(QTextFormat::FontPixelSize) && !format.hasProperty(QTextFormat::FontPointSize)) {
                static const double sizes[] = {10.72, 13.28, 16, 18.72, 24, 32}; // steps -2 to 3
                format.setProperty(QTextFormat::FontPixelSize, qRound(sizes[std::clamp(step, -2, 3) + 2]));
            }
            changes.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(&doc);
    for (const Change &change : std::as_const(changes)) {
        cursor.setPosition(change.start);
        cursor.setPosition(change.start + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

std::unique_ptr<QTextDocument> documentOf(const QString &prepared, CssPixels &pixels, QTextOption::WrapMode wrap)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(pixels.device());
    // A page that names no font prints in the program's own, not in whatever the machine has.
    QFont font = doc->defaultFont();
    font.setFamilies({KitStyle::uiFamily()});
    font.setPixelSize(16);
    doc->setDefaultFont(font);
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(wrap);
    doc->setDefaultTextOption(option);
    doc->setHtml(prepared);
    browserFontSizes(*doc);
    return doc;
}

// The smallest text of the document, in CSS pixels (16 when it holds no text).
double smallestText(const QTextDocument &doc)
{
    double smallest = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.text().trimmed().isEmpty())
                continue;
            const QFont font = fragment.charFormat().font();
            const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
            if (px > 0 && (smallest == 0 || px < smallest))
                smallest = px;
        }
    }
    return smallest > 0 ? smallest : 16;
}

// ---- Keeping things together -------------------------------------------------------------------

using Element = std::variant<QTextBlock, QTextTable *>;

QList<Element> topLevelElements(QTextDocument &doc)
{
    QList<Element> elements;
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *frame = it.currentFrame()) {
            if (auto *table = qobject_cast<QTextTable *>(frame))
                elements << table;
        } else if (it.currentBlock().isValid()) {
            elements << it.currentBlock();
        }
    }
    return elements;
}

bool hasText(const QTextBlock &block) { return !block.text().trimmed().isEmpty(); }

// Where a stretch of text lies, in document coordinates: from its first line's top to its last
// line's foot.
struct Span
{
    double top = std::numeric_limits<double>::max();
    double bottom = std::numeric_limits<double>::lowest();
    bool isEmpty() const { return top > bottom; }
    void add(const Span &other)
    {
        top = std::min(top, other.top);
        bottom = std::max(bottom, other.bottom);
    }
};

Span linesOf(QTextDocument &doc, const QTextBlock &block)
{
    Span span;
    const QTextLayout *layout = block.layout();
    if (!layout)
        return span;
    // A laid-out block's lines sit relative to where the layout puts the block.
    const QRectF box = doc.documentLayout()->blockBoundingRect(block);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        span.add({box.top() + line.y(), box.top() + line.y() + line.height()});
    }
    if (span.isEmpty())
        span = {box.top(), box.top()};
    return span;
}

Span linesOf(QTextDocument &doc, const QTextTableCell &cell)
{
    Span span;
    for (QTextBlock block = doc.findBlock(cell.firstPosition()); block.isValid() && block.position() <= cell.lastPosition();
         block = block.next())
        span.add(linesOf(doc, block));
    return span;
}

double topOf(QTextDocument &doc, const Element &element)
{
    if (const auto *block = std::get_if<QTextBlock>(&element))
        return linesOf(doc, *block).top;
    return doc.documentLayout()->frameBoundingRect(std::get<QTextTable *>(element)).top();
}

int headerRows(QTextTable *table) { return std::clamp(table->format().headerRowCount(), 0, std::max(0, table->rows() - 1)); }

// The lines of one row of a table: every cell that starts in it.
Span rowLines(QTextDocument &doc, QTextTable *table, int row)
{
    Span span;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (cell.row() == row && cell.column() == c)
            span.add(linesOf(doc, cell));
    }
    return span;
}

// Where the element's content really starts: a block's first line; a table's first row below its
// header (what a header must not be parted from).
double startOf(QTextDocument &doc, const Element &element)
{
    if (const auto *block = std::get_if<QTextBlock>(&element))
        return linesOf(doc, *block).top;
    QTextTable *table = std::get<QTextTable *>(element);
    if (table->rows() == 0)
        return topOf(doc, element);
    return rowLines(doc, table, headerRows(table)).top;
}

// A heading, or a line that introduces a table, belongs on the page of what follows it.
bool keptWithNext(const QList<Element> &elements, qsizetype i)
{
    const auto *block = std::get_if<QTextBlock>(&elements.at(i));
    if (!block || !hasText(*block) || i + 1 >= elements.size())
        return false;
    return block->blockFormat().headingLevel() > 0 || std::holds_alternative<QTextTable *>(elements.at(i + 1));
}

void breakBefore(const Element &element)
{
    if (const auto *block = std::get_if<QTextBlock>(&element)) {
        QTextBlockFormat format;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(*block).mergeBlockFormat(format);
    } else {
        QTextTable *table = std::get<QTextTable *>(element);
        QTextTableFormat format = table->format();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        table->setFormat(format);
    }
}

// The layout moves a table row to the next page only when none of its cells' first lines fits on
// this one; a row whose first lines fit is split. Lengthening the row above by what is left of
// the page pushes those first lines over the foot, so the whole row moves (the row above then
// reaches down to the foot, as the layout draws any row before a moved one).
void pad(QTextTableCell cell, double by)
{
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    format.setBottomPadding(format.bottomPadding() + by);
    cell.setFormat(format);
}

// Lengthens the cell of the row whose text ends highest (the one that can take it without its
// own last line crossing the foot); answers it, to be undone when the move did not help.
std::optional<QTextTableCell> lengthen(QTextDocument &doc, QTextTable *table, int row, double by)
{
    std::optional<QTextTableCell> shortest;
    double end = 0;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (cell.row() != row || cell.column() != c)
            continue;
        const double bottom = linesOf(doc, cell).bottom;
        if (!shortest || bottom < end) {
            shortest = cell;
            end = bottom;
        }
    }
    if (shortest)
        pad(*shortest, by);
    return shortest;
}

class Pages
{
public:
    explicit Pages(double height) : m_height(height) {}
    int of(double y) const { return int(std::floor((y + 0.01) / m_height)); }
    // The page a stretch ends on (a line ending exactly at the foot is still on its page).
    int ofEnd(double y) const { return of(y - 0.5); }
    double top(int page) const { return page * m_height; }
    double height() const { return m_height; }

private:
    double m_height;
};

// What has to move so that nothing is parted from what it belongs with; none when all is well.
struct Move
{
    qsizetype element = -1; // a page break before this element
    QTextTable *table = nullptr;
    int row = -1; // or: lengthen this row of the table
    double by = 0;
};

// Whether the element starts a page: nothing with text before it on its page.
bool startsPage(QTextDocument &doc, const QList<Element> &elements, qsizetype index, const Pages &pages)
{
    const int page = pages.of(topOf(doc, elements.at(index)));
    for (qsizetype k = index - 1; k >= 0; --k) {
        const Element &before = elements.at(k);
        if (std::holds_alternative<QTextBlock>(before) && !hasText(std::get<QTextBlock>(before)))
            continue;
        const double end = std::holds_alternative<QTextTable *>(before)
                               ? doc.documentLayout()->frameBoundingRect(std::get<QTextTable *>(before)).bottom()
                               : linesOf(doc, std::get<QTextBlock>(before)).bottom;
        return pages.ofEnd(end) < page;
    }
    return true;
}

// A page break before the element, or before the headings and introducing lines just above it
// on the same page, so that they move together. None when that group already starts its page.
std::optional<Move> breakGroup(QTextDocument &doc, const QList<Element> &elements, qsizetype index, const Pages &pages)
{
    qsizetype first = index;
    while (first > 0 && keptWithNext(elements, first - 1)
           && pages.of(topOf(doc, elements.at(first - 1))) == pages.of(topOf(doc, elements.at(first))))
        --first;
    if (first == 0 || startsPage(doc, elements, first, pages))
        return std::nullopt;
    return Move{first};
}

using Rows = QSet<QPair<QTextTable *, int>>;

std::optional<Move> firstParted(QTextDocument &doc, const Pages &pages, const Rows &leftSplit)
{
    const QList<Element> elements = topLevelElements(doc);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (std::holds_alternative<QTextBlock>(elements.at(i))) {
            if (keptWithNext(elements, i) && pages.of(topOf(doc, elements.at(i))) < pages.of(startOf(doc, elements.at(i + 1))))
                if (auto move = breakGroup(doc, elements, i, pages))
                    return move;
            continue;
        }
        QTextTable *table = std::get<QTextTable *>(elements.at(i));
        const int header = headerRows(table);
        // A header alone at the foot of a page, or a first row that does not fit under it: the
        // whole table moves.
        if (table->rows() > 0) {
            const Span first = rowLines(doc, table, header);
            const Span head = header > 0 ? rowLines(doc, table, 0) : first;
            if (!first.isEmpty() && first.bottom - head.top < pages.height()
                && (pages.of(head.top) < pages.of(first.top) || pages.of(first.top) < pages.ofEnd(first.bottom)))
                if (auto move = breakGroup(doc, elements, i, pages))
                    return move;
        }
        for (int r = header + 1; r < table->rows(); ++r) {
            const Span row = rowLines(doc, table, r);
            if (row.isEmpty() || row.bottom - row.top >= pages.height() * 0.9 || leftSplit.contains({table, r}))
                continue; // a row taller than a page has to be split
            const int page = pages.of(row.top);
            if (page < pages.ofEnd(row.bottom))
                return Move{-1, table, r - 1, pages.top(page + 1) - row.top + 1};
        }
    }
    return std::nullopt;
}

// Moves to the next page whatever would be parted from what it belongs with, one move at a time
// and laid out again after each, until nothing is parted. A row that can only be moved by
// splitting the one above it stays split.
void keepTogether(QTextDocument &doc)
{
    const Pages pages(doc.pageSize().height());
    Rows leftSplit;
    for (int pass = 0; pass < 1000; ++pass) {
        const std::optional<Move> move = firstParted(doc, pages, leftSplit);
        if (!move)
            return;
        if (!move->table) {
            breakBefore(topLevelElements(doc).at(move->element));
            continue;
        }
        const std::optional<QTextTableCell> padded = lengthen(doc, move->table, move->row, move->by);
        const Span above = rowLines(doc, move->table, move->row);
        if (padded && pages.of(above.top) == pages.ofEnd(above.bottom))
            continue;
        if (padded)
            pad(*padded, -move->by);
        // Else the row's own cells take the space below their text: their first lines no longer
        // fit above the foot, so the row moves, a little taller than it needs to be.
        QList<QTextTableCell> cells;
        for (int c = 0; c < move->table->columns(); ++c) {
            const QTextTableCell cell = move->table->cellAt(move->row + 1, c);
            if (cell.row() == move->row + 1 && cell.column() == c)
                cells << cell;
        }
        for (const QTextTableCell &cell : std::as_const(cells))
            pad(cell, move->by);
        const Span moved = rowLines(doc, move->table, move->row + 1);
        if (pages.of(moved.top) < pages.ofEnd(moved.bottom)) {
            for (const QTextTableCell &cell : std::as_const(cells))
                pad(cell, -move->by);
            leftSplit.insert({move->table, move->row + 1});
        }
    }
}

// ---- Laying out --------------------------------------------------------------------------------

struct Laid
{
    std::unique_ptr<CssPixels> pixels; // the layout's measure, kept as long as the document
    std::unique_ptr<QTextDocument> doc;
    QPageLayout layout;
    double scale = 1; // CSS pixels on paper per layout pixel
};

// The narrowest the page's content can be without breaking a word, in CSS pixels.
double naturalWidth(QTextDocument &doc, double width)
{
    doc.setTextWidth(width);
    return doc.size().width();
}

// Marks where a long word may be broken, as a last resort: a soft hyphen every few letters, which
// prints as a hyphen where the line breaks and as nothing elsewhere. Only words of eight or more
// characters, and never leaving fewer than three on either side.
void addBreakPoints(QTextDocument &doc)
{
    static const QRegularExpression longWord(QStringLiteral("[^\\s\\x{00AD}\\-/]{8,}"));
    constexpr int every = 4;
    QList<int> positions;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (auto it = longWord.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            for (qsizetype at = every; at <= m.capturedLength() - 3; at += every)
                positions << block.position() + int(m.capturedStart() + at);
        }
    }
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    // From the end, so the earlier positions stay where they were.
    for (auto it = positions.crbegin(); it != positions.crend(); ++it) {
        cursor.setPosition(*it);
        cursor.insertText(QString(QChar::SoftHyphen));
    }
    cursor.endEditBlock();
}

Laid arrange(const QString &html, const Paper &paper, bool mayTurn)
{
    const QString prepared = withHeaderGroups(html);
    Laid laid;
    laid.pixels = std::make_unique<CssPixels>();
    CssPixels &pixels = *laid.pixels;
    laid.layout = paper.layout;
    // Words stay whole while anything else can give: a column is never narrower than its longest
    // word, and when the columns together are wider than the page, the page turns (unless it
    // says how it lies), then the whole page is made smaller, no further than keeps the smallest
    // text at 6 pt (8 CSS pixels) and never below half. Only then long words break, at a visible
    // hyphen, and as the very last resort anywhere, so nothing is ever cut at the page's edge.
    laid.doc = documentOf(prepared, pixels, QTextOption::WordWrap);
    double natural = naturalWidth(*laid.doc, areaOf(laid.layout).width());
    if (natural > areaOf(laid.layout).width() + 1 && mayTurn && !paper.orientationFixed
        && laid.layout.orientation() == QPageLayout::Portrait) {
        laid.layout.setOrientation(QPageLayout::Landscape);
        natural = naturalWidth(*laid.doc, areaOf(laid.layout).width());
    }
    const double width = areaOf(laid.layout).width();
    if (natural > width + 1) {
        const double floor = std::min(1.0, std::max(0.5, 8.0 / smallestText(*laid.doc)));
        laid.scale = std::max(floor, width / natural);
        if (natural * laid.scale > width + 1) {
            addBreakPoints(*laid.doc);
            natural = naturalWidth(*laid.doc, width / laid.scale);
            if (natural * laid.scale > width + 1) {
                QTextOption option = laid.doc->defaultTextOption();
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                laid.doc->setDefaultTextOption(option);
            }
        }
    }
    laid.doc->setPageSize(areaOf(laid.layout) / laid.scale);
    keepTogether(*laid.doc);
    return laid;
}

bool paint(const Laid &laid, QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QSizeF page = laid.doc->pageSize();
    const int pages = std::max(1, laid.doc->pageCount());
    const double sx = device.logicalDpiX() / 96.0 * laid.scale;
    const double sy = device.logicalDpiY() / 96.0 * laid.scale;
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !device.newPage())
            return false;
        painter.save();
        painter.scale(sx, sy);
        const QRectF view(0, i * page.height(), page.width(), page.height());
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        laid.doc->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return painter.end();
}

} // namespace

namespace PagePrinter {

QPageLayout defaultLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
}

QPageLayout requestedLayout(const QString &html, const QPageLayout &fallback) { return pageRule(html, fallback).layout; }

QPageLayout suggestedLayout(const QString &html)
{
    return arrange(html, pageRule(html, defaultLayout()), true).layout;
}

bool print(const QString &html, QPagedPaintDevice &device)
{
    // The device's paper is settled (by the print dialog or the caller): the page is fitted to it.
    Paper paper{device.pageLayout(), true};
    return paint(arrange(html, paper, false), device);
}

QString writePdf(const QString &html, const QString &pdfPath)
{
    const Laid laid = arrange(html, pageRule(html, defaultLayout()), true);
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("The page could not be written to %1: %2").arg(pdfPath, file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Veltora Zezazo"));
        static const QRegularExpression titleRx(QStringLiteral("<title>(.*?)</title>"),
                                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        const auto title = titleRx.match(html);
        if (title.hasMatch())
            writer.setTitle(QTextDocumentFragment::fromHtml(title.captured(1)).toPlainText());
        if (!writer.setPageLayout(laid.layout) || !paint(laid, writer)) {
            file.cancelWriting();
            return QStringLiteral("The page could not be written to %1.").arg(pdfPath);
        }
    }
    if (!file.commit())
        return QStringLiteral("The page could not be written to %1: %2").arg(pdfPath, file.errorString());
    return {};
}

} // namespace PagePrinter
