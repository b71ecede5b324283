#include "kit/records_table.h"
#include "kit/eliding_headers.h"

#include "kit/icons.h"

#include "kit/plain_text.h"

#include "kit/kit_style.h"

#include <algorithm>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <limits>
#include <map>
#include <numeric>

namespace {
constexpr int kRowHeight = 38;
constexpr int kHeaderHeight = 36;
constexpr int kLinesPadding = 8; // above and below the lines of a cell of several lines
constexpr int kIconRoom = 30; // a button's icon before its label: inset, icon and gap
constexpr int kSwitchTrack = 34; // a switch in a cell: its track, as the kit's switch control's
constexpr int kSwitchTrackHeight = 18;
constexpr int kSwitchGap = 10;
constexpr int kButtonGap = 6;     // between the buttons of a button cell, across and down
constexpr int kButtonPadding = 6; // above and below the buttons of a cell of several lines
// The measured texts a table keeps at most, in each font (its names and dates; a label is one).
constexpr qsizetype kMeasuredTextsKept = 5000;

bool isControl(CellKind kind)
{
    return kind == CellKind::Chip || kind == CellKind::Button || kind == CellKind::IconButton;
}

// A column sized to the labels it declares rather than by reading its rows.
bool labelled(const Column &column)
{
    return !column.labels.isEmpty() && !column.widget && column.text && column.kind != CellKind::Text
           && column.kind != CellKind::IconButton;
}

// A money figure in any currency (with the arrow a balance owed may carry), a number, a date (with
// its time) or two dates with a dash between them: a text a cut would make wrong rather than short
// ("UGX 1,500,0…", "KES 2,5…", "12…"), so its column is never narrower than it.
bool isFigure(const QString &text)
{
    static const QRegularExpression figure(QStringLiteral(
        R"(^(?:[+\x{2212}-]\s*)?(?:[A-Z]{3}\s*)?[+\x{2212}-]?\d[\d.,:/ \x{2013}-]*)"
        R"((?:(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\.?,?[\d:, ]*)?)"
        R"((?:[AaPp][Mm])?\s*(?:UGX|USD|%)?\s*[\x{25BE}\x{25B4}]?$)"
        R"(|^(?:(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun)[a-z]*,?\s*)?(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\.? \d{1,2},? \d{4})"
        R"((?:,? (?:at )?\d{1,2}:\d{2}(?: ?[AaPp][Mm])?)?$)"));
    return figure.match(text.trimmed()).hasMatch();
}

// A cell that shows nothing of its own: it neither makes nor unmakes a column of figures.
bool isBlankCell(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t == QString(QChar(0x2014)) || t == QLatin1String("-") || t == QLatin1String("N/A");
}

// The text's width as kept, else measured (and kept while there is room).
template <typename Measure>
int keptWidth(QHash<QString, int> &widths, const QString &text, const Measure &measure)
{
    auto known = widths.constFind(text);
    if (known != widths.constEnd())
        return *known;
    const int width = measure(text);
    if (widths.size() < kMeasuredTextsKept) // a column of thousands of own texts keeps no more
        widths.insert(text, width);
    return width;
}
// Each button's width in a cell with `room` across (a button wider than the room is cut to it);
// `kept` keeps the labels' widths between calls.
std::vector<int> cellButtonWidths(const CellButtons &buttons, int room, QHash<QString, int> *kept = nullptr)
{
    std::vector<int> widths;
    widths.reserve(size_t(buttons.size()));
    const auto measure = [](const QString &t) { return KitPaint::buttonWidth(t, std::numeric_limits<int>::max()); };
    for (const CellButton &b : buttons) {
        if (b.switchOn) {
            const int label = b.text.isEmpty() ? 0 : kSwitchGap + QFontMetrics(KitPaint::buttonFont()).horizontalAdvance(b.text);
            widths.push_back(std::max(0, std::min(kSwitchTrack + label, room)));
            continue;
        }
        int w = kept ? keptWidth(*kept, b.text, measure) : measure(b.text);
        if (b.icon)
            w += kIconRoom - 10;
        widths.push_back(std::max(0, std::min(w, room)));
    }
    return widths;
}
} // namespace

// Paints badge, chip and button cells over the cell's usual background and rule; text cells as
// the style draws them.
class RecordsDelegate : public QStyledItemDelegate
{
public:
    explicit RecordsDelegate(RecordsTable *table) : QStyledItemDelegate(table), m_table(table) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        paintCell(painter, option, index);
        // The focused row, while the table has the keyboard: a ring around the whole row.
        if (m_table->hasFocus() && m_table->currentIndex().isValid() && m_table->currentIndex().row() == index.row()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(QPen(KitStyle::focusRing(), 2));
            const QRect r = option.rect.adjusted(0, 1, 0, -1);
            painter->drawLine(r.topLeft(), r.topRight());
            painter->drawLine(r.bottomLeft(), r.bottomRight());
            if (index.column() == 0)
                painter->drawLine(r.topLeft() + QPoint(1, 0), r.bottomLeft() + QPoint(1, 0));
            if (index.column() == index.model()->columnCount() - 1)
                painter->drawLine(r.topRight(), r.bottomRight());
            painter->restore();
        }
    }

    // A text cell with a smaller second line under its text, in the second line's own colour.
    void paintTwoLines(QPainter *painter, QStyleOptionViewItem cell, const QModelIndex &index, const QPair<QString, QColor> &sub) const
    {
        initStyleOption(&cell, index);
        const QString text = cell.text;
        cell.text.clear();
        const QWidget *widget = cell.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(4, 2, -4, -2);
        QFont small = cell.font;
        small.setPointSizeF(std::max(7.0, cell.font.pointSizeF() - 2));
        const QFontMetrics big(cell.font);
        const QFontMetrics little(small);
        const int top = room.top() + (room.height() - big.height() - little.height()) / 2;
        const Qt::Alignment across = cell.displayAlignment & Qt::AlignHorizontal_Mask;
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(QPalette::Text));
        const QVariant ink = index.data(Qt::ForegroundRole);
        if (ink.isValid())
            painter->setPen(ink.value<QColor>());
        painter->drawText(QRect(room.left(), top, room.width(), big.height()), int(across | Qt::AlignVCenter),
                          big.elidedText(text, Qt::ElideRight, room.width()));
        painter->setFont(small);
        painter->setPen(sub.second);
        painter->drawText(QRect(room.left(), top + big.height(), room.width(), little.height()), int(across | Qt::AlignVCenter),
                          little.elidedText(sub.first, Qt::ElideRight, room.width()));
        painter->restore();
    }

    // A text cell of several lines, one under another from the top of the cell (a row is as tall
    // as its most lines: see applyRowHeights); each line cut to the cell's width.
    void paintLines(QPainter *painter, QStyleOptionViewItem cell, const QModelIndex &index) const
    {
        initStyleOption(&cell, index);
        // The style option carries the breaks as line separators.
        const QStringList lines = QString(cell.text).replace(QChar::LineSeparator, QLatin1Char('\n')).split(QLatin1Char('\n'));
        cell.text.clear();
        const QWidget *widget = cell.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).adjusted(4, 0, -4, 0);
        const QFontMetrics metrics(cell.font);
        const int step = metrics.lineSpacing();
        const int block = step * int(lines.size());
        int top = lines.size() > 1 ? cell.rect.top() + kLinesPadding : room.top() + (room.height() - block) / 2;
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(QPalette::Text));
        if (const QVariant ink = index.data(Qt::ForegroundRole); ink.isValid())
            painter->setPen(ink.value<QColor>());
        const Qt::Alignment across = cell.displayAlignment & Qt::AlignHorizontal_Mask;
        for (const QString &line : lines) {
            painter->drawText(QRect(room.left(), top, room.width(), step), int(across | Qt::AlignVCenter),
                              metrics.elidedText(line, Qt::ElideRight, room.width()));
            top += step;
        }
        painter->restore();
    }

    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        if (const std::optional<SectionRow> section = m_table->sectionOf(index.row())) {
            paintSection(painter, option.rect, *section);
            return;
        }
        if (m_table->m_buttonCells.contains(index.column())) {
            paintButtons(painter, option, index);
            return;
        }
        const CellKind kind = m_table->recordsModel()->kind(index);
        const Column &column = m_table->recordsModel()->columns().at(index.column());
        if (kind == CellKind::Text && column.kind == CellKind::IconButton && column.icon && !column.widget) {
            // An icon button not offered now (its row is busy) shows greyed, never as its name.
            QStyleOptionViewItem cell = option;
            initStyleOption(&cell, index);
            cell.state &= ~QStyle::State_HasFocus;
            const QString name = cell.text;
            cell.text.clear();
            cell.icon = QIcon();
            const QWidget *widget = option.widget;
            (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
            if (!name.isEmpty())
                KitPaint::iconButton(painter,
                                     KitPaint::place(option.rect, QSize(KitPaint::iconButtonSide, KitPaint::iconButtonSide), column.align),
                                     KitIcons::icon(*column.icon, KitColors::disabledText), KitPaint::State::Disabled);
            return;
        }
        if (kind == CellKind::Text) {
            QStyleOptionViewItem cell = option;
            cell.state &= ~QStyle::State_HasFocus; // the row's ring stands for the focus
            if (column.subline && !column.widget) {
                if (const auto sub = column.subline(m_table->recordsModel()->record(index.row()))) {
                    paintTwoLines(painter, cell, index, *sub);
                    return;
                }
            }
            if (column.multiline && !column.widget) {
                paintLines(painter, cell, index);
                return;
            }
            QStyledItemDelegate::paint(painter, cell, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.state &= ~QStyle::State_HasFocus;
        const QString text = cell.text;
        cell.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        const QRect control = controlRect(option.rect, index, text);
        if (control.isEmpty())
            return;
        switch (kind) {
        case CellKind::Badge: {
            // A badge may carry a small line under it (a status's "changes pending"): the two
            // are centred together in the row, the line cut to the cell's width.
            std::optional<QPair<QString, QColor>> under;
            if (column.subline && !column.widget)
                under = column.subline(m_table->recordsModel()->record(index.row()));
            QRect pill = control;
            if (under) {
                QFont small = option.font;
                small.setPointSizeF(std::max(7.0, option.font.pointSizeF() - 2));
                const QFontMetrics little(small);
                pill.moveTop(option.rect.top() + (option.rect.height() - KitPaint::pillHeight - little.height()) / 2);
                const QRect line(option.rect.left() + KitPaint::cellInset, pill.bottom() + 1, std::max(0, option.rect.width() - 2 * KitPaint::cellInset),
                                 little.height());
                painter->save();
                painter->setFont(small);
                painter->setPen(under->second);
                painter->drawText(line, int((column.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                                  little.elidedText(under->first, Qt::ElideRight, line.width()));
                painter->restore();
            }
            KitPaint::pill(painter, pill,
                           Pill{text, index.data(RecordsModel::BadgeBackgroundRole).value<QColor>(),
                                index.data(RecordsModel::BadgeForegroundRole).value<QColor>(), true, {}});
            break;
        }
        case CellKind::Chip:
            KitPaint::chip(painter, control, text, m_table->m_controls.stateOf(index));
            break;
        case CellKind::Button: {
            // A column's text colour colours its buttons, as the widget buttons' colour option does.
            const QVariant ink = index.data(Qt::ForegroundRole);
            const KitPaint::State state = m_table->m_controls.stateOf(index);
            const std::optional<Icon> icon = m_table->recordsModel()->columns().at(index.column()).icon;
            if (!icon) {
                KitPaint::button(painter, control, text, state, false, false,
                                 ink.isValid() ? std::optional<QColor>(ink.value<QColor>()) : std::nullopt);
                break;
            }
            // The icon before the label: the label keeps the button's room right of it.
            KitPaint::button(painter, control, QString(), state, false, false,
                             ink.isValid() ? std::optional<QColor>(ink.value<QColor>()) : std::nullopt);
            const QColor colour = state == KitPaint::State::Disabled ? KitColors::grey
                                  : ink.isValid()                    ? ink.value<QColor>()
                                                                     : KitColors::ink;
            const QRect mark(control.left() + 10, control.center().y() - 7, 14, 14);
            KitIcons::icon(*icon, colour).paint(painter, mark);
            painter->save();
            painter->setFont(KitPaint::buttonFont());
            painter->setPen(colour);
            const QRect label = control.adjusted(kIconRoom, 0, -10, 0);
            painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                              QFontMetrics(KitPaint::buttonFont()).elidedText(text, Qt::ElideRight, label.width()));
            painter->restore();
            break;
        }
        case CellKind::IconButton: {
            const Column &column = m_table->recordsModel()->columns().at(index.column());
            const QVariant ink = index.data(Qt::ForegroundRole);
            if (column.icon)
                KitPaint::iconButton(painter, control,
                                     KitIcons::icon(*column.icon, ink.isValid() ? ink.value<QColor>() : KitColors::ink),
                                     m_table->m_controls.stateOf(index));
            break;
        }
        case CellKind::Text:
            break;
        }
    }

    // A cell of several buttons: the cell's background, then each button where it was laid.
    // The kit's switch, painted: the track at the left of its place, the knob right when on.
    static void paintSwitch(QPainter *painter, const QRect &place, const CellButton &b)
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF track(place.left(), place.center().y() - kSwitchTrackHeight / 2.0, kSwitchTrack, kSwitchTrackHeight);
        const bool on = *b.switchOn;
        painter->setPen(Qt::NoPen);
        painter->setBrush(!b.enabled ? KitColors::faintLine : on ? KitColors::blue : KitColors::disabledText);
        painter->drawRoundedRect(track, kSwitchTrackHeight / 2.0, kSwitchTrackHeight / 2.0);
        const qreal knob = kSwitchTrackHeight - 4;
        painter->setBrush(KitColors::white);
        painter->drawEllipse(QRectF(on ? track.right() - knob - 2 : track.left() + 2, track.top() + 2, knob, knob));
        if (!b.text.isEmpty()) {
            painter->setFont(KitPaint::buttonFont());
            painter->setPen(b.enabled ? KitColors::ink : KitColors::disabledText);
            painter->drawText(place.adjusted(kSwitchTrack + kSwitchGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, b.text);
        }
        painter->restore();
    }

    void paintButtons(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.state &= ~QStyle::State_HasFocus;
        cell.text.clear();
        const QWidget *widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        const CellButtons buttons = m_table->buttonsAt(index);
        const QList<QRect> rects = m_table->cellButtonRects(index);
        for (int i = 0; i < buttons.size() && i < rects.size(); ++i) {
            const CellButton &b = buttons.at(i);
            KitPaint::State state = KitPaint::State::Normal;
            if (!b.enabled)
                state = KitPaint::State::Disabled;
            else if (m_table->m_buttonPress == index && m_table->m_buttonPressPlace == i)
                state = KitPaint::State::Pressed;
            else if (m_table->m_buttonHover == index && m_table->m_buttonHoverPlace == i)
                state = KitPaint::State::Hover;
            if (b.switchOn) {
                paintSwitch(painter, rects.at(i), b);
                continue;
            }
            const bool primary = b.look == CellButton::Look::Primary;
            const bool danger = b.look == CellButton::Look::Danger;
            const std::optional<QColor> colour = b.look == CellButton::Look::Outlined ? b.color : std::nullopt;
            if (!b.icon) {
                KitPaint::button(painter, rects.at(i), b.text, state, primary, danger, colour);
                continue;
            }
            // The icon before the label, as a button column's icon is drawn.
            KitPaint::button(painter, rects.at(i), QString(), state, primary, danger, colour);
            const QColor ink = state == KitPaint::State::Disabled ? KitColors::grey
                               : primary || danger                ? KitColors::white
                                                                  : colour.value_or(KitColors::ink);
            const QRect control = rects.at(i);
            KitIcons::icon(*b.icon, ink).paint(painter, QRect(control.left() + 10, control.center().y() - 7, 14, 14));
            painter->save();
            painter->setFont(KitPaint::buttonFont());
            painter->setPen(ink);
            const QRect label = control.adjusted(kIconRoom, 0, -10, 0);
            painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                              QFontMetrics(KitPaint::buttonFont()).elidedText(b.text, Qt::ElideRight, label.width()));
            painter->restore();
        }
    }

    // Badges from the left, then the grey note in what is left; the row's rule under them.
    static void paintSection(QPainter *painter, const QRect &rect, const SectionRow &section)
    {
        painter->save();
        painter->fillRect(rect, KitColors::page);
        painter->setPen(KitColors::rule);
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        int x = rect.left() + KitPaint::cellInset;
        const int right = rect.right() - KitPaint::cellInset;
        for (const Pill &pill : section.pills) {
            if (pill.text.isEmpty())
                continue;
            const int width = std::min(KitPaint::pillWidth(pill.text, right - x), right - x);
            if (width < 28)
                break;
            KitPaint::pill(painter, QRect(x, rect.center().y() - KitPaint::pillHeight / 2, width, KitPaint::pillHeight), pill);
            x += width + 6;
        }
        if (!section.note.isEmpty() && right - x > 20) {
            QFont font = painter->font();
            KitStyle::setTextSize(font, 12);
            painter->setFont(font);
            painter->setPen(KitColors::grey);
            const QRect area(x + (x > rect.left() + KitPaint::cellInset ? 4 : 0), rect.top(), right - x, rect.height());
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(font).elidedText(section.note, Qt::ElideRight, area.width()));
        }
        painter->restore();
    }

    static QRect controlRect(const QRect &cell, const QModelIndex &index, const QString &text)
    {
        const auto *model = static_cast<const RecordsModel *>(index.model());
        const CellKind kind = model->kind(index);
        if (kind == CellKind::Text || text.isEmpty())
            return {};
        const int room = std::max(0, cell.width() - 2 * KitPaint::cellInset);
        const Qt::Alignment align = model->columns().at(index.column()).align;
        if (kind == CellKind::Button) {
            const int extra = model->columns().at(index.column()).icon ? kIconRoom - 10 : 0;
            return KitPaint::place(cell, QSize(std::min(room, KitPaint::buttonWidth(text, room) + extra), KitPaint::buttonHeight), align);
        }
        if (kind == CellKind::IconButton)
            return KitPaint::place(cell, QSize(KitPaint::iconButtonSide, KitPaint::iconButtonSide), align);
        return KitPaint::place(cell, QSize(KitPaint::pillWidth(text, room), KitPaint::pillHeight), align);
    }

private:
    RecordsTable *m_table;
};

RecordsModel::RecordsModel(QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void RecordsModel::setRecords(Records records)
{
    if (m_shared) {
        // From shared rows back to records of its own: the rows held so far, as records.
        m_records = RecordsModel::records();
        m_shared.reset();
        m_rows.clear();
    }
    m_copy.reset();
    // In place rather than reset: a reset drops the view's selection and current row, and a
    // refresh every few seconds must not take them from under the user's hands.
    const int old = rowCount();
    const int fresh = int(records.size());
    if (fresh < old) {
        beginRemoveRows(QModelIndex(), fresh, old - 1);
        m_records.resize(size_t(fresh));
        endRemoveRows();
    }
    const int common = std::min(old, fresh);
    int firstChanged = -1, lastChanged = -1;
    for (int i = 0; i < common; ++i) {
        if (m_records[size_t(i)] == records[size_t(i)])
            continue;
        m_records[size_t(i)] = std::move(records[size_t(i)]);
        if (firstChanged < 0)
            firstChanged = i;
        lastChanged = i;
    }
    if (firstChanged >= 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(firstChanged, 0), index(lastChanged, columnCount() - 1));
    if (fresh > old) {
        beginInsertRows(QModelIndex(), old, fresh - 1);
        for (int i = old; i < fresh; ++i)
            m_records.push_back(std::move(records[size_t(i)]));
        endInsertRows();
    }
}

std::vector<int> RecordsModel::everyPlace(const SharedRecords &all)
{
    std::vector<int> places(all ? all->size() : 0);
    std::iota(places.begin(), places.end(), 0);
    return places;
}

void RecordsModel::setRows(SharedRecords all, std::vector<int> rows)
{
    if (!all)
        all = std::make_shared<const Records>();
    const int old = rowCount();
    const int fresh = int(rows.size());
    if (fresh < old) {
        beginRemoveRows(QModelIndex(), fresh, old - 1);
        if (m_shared)
            m_rows.resize(size_t(fresh));
        else
            m_records.resize(size_t(fresh));
        m_copy.reset();
        endRemoveRows();
    }
    // The rows both lists hold take the new records at once: comparing them would cost more
    // than the views' repainting of the few that show.
    const int common = std::min(old, fresh);
    std::vector<int> tail(rows.begin() + common, rows.end());
    rows.resize(size_t(common));
    m_shared = std::move(all);
    m_rows = std::move(rows);
    m_records.clear();
    m_copy.reset();
    if (common > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(common - 1, columnCount() - 1));
    if (fresh > old) {
        beginInsertRows(QModelIndex(), old, fresh - 1);
        m_rows.insert(m_rows.end(), tail.begin(), tail.end());
        endInsertRows();
    }
}

const Records &RecordsModel::records() const
{
    if (!m_shared)
        return m_records;
    if (!m_copy) {
        Records copy;
        copy.reserve(m_rows.size());
        for (int row : m_rows)
            copy.push_back((*m_shared)[size_t(row)]);
        m_copy = std::move(copy);
    }
    return *m_copy;
}

CellKind RecordsModel::kind(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() >= columnCount() || index.row() >= rowCount())
        return CellKind::Text;
    const Column &column = m_columns.at(index.column());
    if (column.widget)
        return CellKind::Text;
    if (isControl(column.kind) && column.pressable && !column.pressable(record(index.row())))
        return CellKind::Text;
    return column.kind;
}

int RecordsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shared ? m_rows.size() : m_records.size());
}

int RecordsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Column &column = m_columns.at(index.column());
    const json::object &record = RecordsModel::record(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // A column drawn as a widget shows no text of its own underneath.
        if (column.widget || !column.text)
            return {};
        return clipText(column.text(record));
    case KindRole:
        return int(kind(index));
    case BadgeBackgroundRole:
    case BadgeForegroundRole: {
        if (column.kind != CellKind::Badge)
            return {};
        const auto colors = column.badgeColors ? column.badgeColors(record)
                                               : QPair<QColor, QColor>(KitColors::neutralBg, KitColors::neutralText);
        return role == BadgeBackgroundRole ? colors.first : colors.second;
    }
    case Qt::TextAlignmentRole:
        // As an int: that is what the item delegates of Qt 6.4 read.
        return int(column.align);
    case Qt::ForegroundRole:
        if (column.color) {
            if (auto color = column.color(record))
                return *color;
        }
        return {};
    case Qt::DecorationRole:
        if (column.kind == CellKind::Text && column.icon && column.text && !column.widget) {
            std::optional<QColor> tint = column.color ? column.color(record) : std::nullopt;
            return KitIcons::icon(*column.icon, tint.value_or(KitColors::grey));
        }
        return {};
    case Qt::FontRole:
        if (column.bold) {
            QFont font;
            font.setWeight(QFont::DemiBold);
            return font;
        }
        return {};
    default:
        return {};
    }
}

namespace {
// Kept on the table as a property: the opt-in adds nothing to the tables that do not use it.
constexpr const char *kElidingHeaders = "elidingHeaders";
// The headers as their columns' widths let them show (empty: whole).
constexpr const char *kShownHeaders = "shownHeaders";
} // namespace

void letHeaderElide(RecordsTable *table, int column)
{
    QList<int> columns = table->property(kElidingHeaders).value<QList<int>>();
    if (!columns.contains(column))
        columns << column;
    table->setProperty(kElidingHeaders, QVariant::fromValue(columns));
}

bool headerElides(const RecordsTable *table, int column)
{
    const QVariant columns = table->property(kElidingHeaders);
    return columns.isValid() && columns.value<QList<int>>().contains(column);
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole) {
        if (const auto *table = qobject_cast<const RecordsTable *>(QObject::parent()); table && headerElides(table, section)) {
            const QStringList shown = table->property(kShownHeaders).toStringList();
            if (section < shown.size() && !shown[section].isEmpty())
                return shown[section];
        }
        return m_columns.at(section).header;
    }
    if (role == Qt::ToolTipRole) {
        const auto *table = qobject_cast<const RecordsTable *>(QObject::parent());
        return table && headerElides(table, section) ? QVariant(m_columns.at(section).header) : QVariant();
    }
    if (role == Qt::TextAlignmentRole)
        return int(m_columns.at(section).align);
    return {};
}

RecordsTable::RecordsTable(QList<Column> columns, Records records, QWidget *parent)
    : QTableView(parent), m_model(new RecordsModel(std::move(columns), this)),
      m_controls([this](QPoint pos) { return controlAt(pos); })
{
    setProperty("kit", "table");
    setModel(m_model);
    setItemDelegate(new RecordsDelegate(this));
    // Hover shading of chips and buttons; tables without them need no tracking.
    for (const Column &c : m_model->columns())
        if (isControl(c.kind) && !c.widget)
            viewport()->setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A Tab stop (once it has rows) that Tab also leaves: the arrows, Home/End and the page keys
    // move the focused row, Enter opens it, Space presses its control, Ctrl+C copies it.
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    // Only a table too narrow for its controls and figures scrolls sideways (see applyFlex).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // Fixed row height: sizing rows to their contents is quadratic on big tables.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setFixedHeight(kHeaderHeight);
    horizontalHeader()->setSectionsClickable(false);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (!m_onTap || !index.isValid() || m_controlClicked)
            return;
        // The callback may replace this table (a screen redraw): it runs last, on a copy.
        const int row = index.row();
        auto onTap = m_onTap;
        QPointer<RecordsTable> self = this;
        Q_EMIT rowTapped(row);
        if (self)
            onTap(row);
    });
    setRecords(std::move(records));
}

void RecordsTable::setRecords(Records records)
{
    for (ButtonCells &cells : m_buttonCells)
        cells.measured = false;
    m_rowLines.clear();
    keepingPlace([&] { m_model->setRecords(std::move(records)); });
    applySpans();
    applyRowHeights();
}

void RecordsTable::setRows(SharedRecords all, std::vector<int> rows)
{
    for (ButtonCells &cells : m_buttonCells)
        cells.measured = false;
    m_rowLines.clear();
    keepingPlace([&] { m_model->setRows(std::move(all), std::move(rows)); });
    applySpans();
    applyRowHeights();
}

void RecordsTable::setRows(SharedRecords all)
{
    std::vector<int> places = RecordsModel::everyPlace(all);
    setRows(std::move(all), std::move(places));
}

void RecordsTable::setSections(std::function<std::optional<SectionRow>(const json::object &)> section)
{
    m_section = std::move(section);
    applySpans();
}

std::optional<SectionRow> RecordsTable::sectionOf(int row) const
{
    if (!m_section || row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    return m_section(m_model->record(row));
}

void RecordsTable::applySpans()
{
    clearSpans();
    if (!m_section || m_model->columnCount() < 2)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_section(m_model->record(row)))
            setSpan(row, 0, 1, m_model->columnCount());
}

void RecordsTable::setButtonCells(int column, ButtonsOf buttons)
{
    ButtonCells cells;
    cells.buttons = std::move(buttons);
    m_buttonCells.insert(column, std::move(cells));
    viewport()->setMouseTracking(true);
    measureControls();
    applyFlex();
    applyRowHeights();
}

CellButtons RecordsTable::buttonsAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_model->rowCount() || sectionOf(index.row()))
        return {};
    const auto cells = m_buttonCells.constFind(index.column());
    if (cells == m_buttonCells.constEnd() || !cells->buttons)
        return {};
    return cells->buttons(m_model->record(index.row()));
}

QList<QRect> RecordsTable::layButtons(const QRect &cell, const std::vector<int> &widths, int *lines)
{
    const int left = cell.left() + KitPaint::cellInset;
    const int right = cell.left() + cell.width() - KitPaint::cellInset;
    QList<QRect> rects;
    int x = left;
    int line = 0;
    for (const int w : widths) {
        if (x > left && x + w > right) {
            ++line;
            x = left;
        }
        rects << QRect(x, line * (KitPaint::buttonHeight + kButtonGap), w, KitPaint::buttonHeight);
        x += w + kButtonGap;
    }
    const int taken = widths.empty() ? 0 : line + 1;
    if (lines)
        *lines = taken;
    // One line sits in the middle of the row, as other controls do; more start from its top.
    const int top = taken <= 1 ? cell.top() + (cell.height() - KitPaint::buttonHeight) / 2 : cell.top() + kButtonPadding;
    for (QRect &r : rects)
        r.translate(0, top);
    return rects;
}

QList<QRect> RecordsTable::cellButtonRects(const QModelIndex &index) const
{
    const CellButtons buttons = buttonsAt(index);
    if (buttons.isEmpty())
        return {};
    const QRect cell = visualRect(index);
    return layButtons(cell, cellButtonWidths(buttons, std::max(0, cell.width() - 2 * KitPaint::cellInset)));
}

QPair<QModelIndex, int> RecordsTable::cellButtonAt(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !m_buttonCells.contains(index.column()))
        return {QModelIndex(), -1};
    const QList<QRect> rects = cellButtonRects(index);
    for (int i = 0; i < rects.size(); ++i)
        if (rects.at(i).contains(pos))
            return {index, i};
    return {QModelIndex(), -1};
}

void RecordsTable::pressCellButton(const QModelIndex &index, int button)
{
    const CellButtons buttons = buttonsAt(index);
    if (button < 0 || button >= buttons.size() || !buttons.at(button).enabled || !buttons.at(button).onPress)
        return;
    // The callback may replace the records or this table: it runs on its own copy.
    auto onPress = buttons.at(button).onPress;
    onPress();
}

int RecordsTable::rowHeightFor(int lines) const
{
    return lines <= 1 ? kRowHeight : std::max(kRowHeight, lines * fontMetrics().lineSpacing() + 2 * kLinesPadding);
}

// Worked out from the model's rows, not the header's length: the header learns of a reset or of
// new rows through its own connection, which may run after the one that asks for the height.
int RecordsTable::rowsHeight() const
{
    const int rows = m_model->rowCount();
    int height = rows * verticalHeader()->defaultSectionSize();
    for (const int row : m_tallRows)
        if (row < rows)
            height += verticalHeader()->sectionSize(row) - verticalHeader()->defaultSectionSize();
    return height;
}

void RecordsTable::applyRowHeights()
{
    QList<int> multiline;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_model->columns().at(c).multiline && m_model->columns().at(c).text && !m_model->columns().at(c).widget)
            multiline << c;
    // Each distinct bar's lines at its column's width, worked out once: rows share a few bars.
    std::vector<std::pair<const ButtonCells *, std::vector<int>>> barLines;
    bool wraps = false;
    for (auto cells = m_buttonCells.cbegin(); cells != m_buttonCells.cend(); ++cells) {
        if (!cells->measured)
            continue;
        std::vector<int> lines;
        lines.reserve(cells->shapes.size());
        const QRect cell(0, 0, columnWidth(cells.key()), kRowHeight);
        for (const std::vector<int> &shape : cells->shapes) {
            int taken = 0;
            layButtons(cell, shape, &taken);
            lines.push_back(taken);
            wraps = wraps || taken > 1;
        }
        barLines.emplace_back(&*cells, std::move(lines));
    }
    // No row taller than usual before or after: nothing to go over (a resize of a column of
    // buttons that all fit on one line costs nothing per row).
    if (multiline.isEmpty() && m_tallRows.empty() && !wraps)
        return;
    QHeaderView *rows = verticalHeader();
    // One resize per row would have the view lay itself out again each time: the header's
    // signals wait until every row has its height, and the view lays out once. Its updates wait
    // too: a header that paints works out where each resized row starts, going over every row
    // before it, and thousands of tall rows took time that grew with the square of their number.
    const QSignalBlocker quiet(rows);
    const bool updating = rows->updatesEnabled(); // off already (an ancestor holds them): left so
    if (updating)
        rows->setUpdatesEnabled(false);
    const int count = m_model->rowCount();
    if (!multiline.isEmpty() && m_rowLines.size() != size_t(count)) {
        m_rowLines.assign(size_t(count), 1);
        for (int row = 0; row < count; ++row)
            for (const int c : multiline)
                m_rowLines[size_t(row)] = std::max(m_rowLines[size_t(row)],
                                                   int(m_model->columns().at(c).text(m_model->record(row)).count(QLatin1Char('\n'))) + 1);
    }
    // Only rows whose height changes are resized: a resize of a table of thousands of tall rows
    // that keep their lines resizes none.
    std::vector<int> tall;
    std::vector<char> staysTall(size_t(count), 0);
    for (int row = 0; row < count; ++row) {
        const int lines = multiline.isEmpty() ? 1 : m_rowLines[size_t(row)];
        int height = lines > 1 ? rowHeightFor(lines) : kRowHeight;
        for (const auto &[cells, linesOf] : barLines) {
            if (size_t(row) >= cells->shapeOf.size() || cells->shapeOf[size_t(row)] < 0)
                continue;
            const int buttonLines = linesOf[size_t(cells->shapeOf[size_t(row)])];
            if (buttonLines > 1)
                height = std::max(height, buttonLines * KitPaint::buttonHeight + (buttonLines - 1) * kButtonGap + 2 * kButtonPadding);
        }
        if (height > kRowHeight) {
            rows->resizeSection(row, height);
            tall.push_back(row);
            staysTall[size_t(row)] = 1;
        }
    }
    for (const int row : m_tallRows)
        if (row < count && !staysTall[size_t(row)])
            rows->resizeSection(row, kRowHeight);
    m_tallRows = std::move(tall);
    if (updating)
        rows->setUpdatesEnabled(true);
    updateGeometries();
    updateFitHeight();
    viewport()->update();
    Q_EMIT rowsHeightChanged();
}

void RecordsTable::keepingPlace(const std::function<void()> &change)
{
    // The selection follows its records by their "id" when they have one (a new record on top
    // must not move it to the row below); the scroll position stays where the user left it.
    const auto idOf = [](const json::object &record) { return jtext(jf(record, "id")); };
    QSet<QString> selectedIds;
    bool byId = selectionModel() && selectionModel()->hasSelection();
    if (byId) {
        for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
            const QString id = idOf(m_model->record(index.row()));
            byId = byId && !id.isEmpty();
            selectedIds.insert(id);
        }
    }
    std::optional<QString> currentId;
    if (currentIndex().isValid())
        currentId = idOf(m_model->record(currentIndex().row()));
    const int scrolled = verticalScrollBar()->value();
    const int scrolledAcross = horizontalScrollBar()->value();

    change();
    // An empty table is no Tab stop: there is nothing in it to move to or open.
    setFocusPolicy(m_model->rowCount() > 0 ? Qt::StrongFocus : Qt::NoFocus);

    if (byId) {
        QItemSelection keep;
        int currentRow = -1;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QString id = idOf(m_model->record(row));
            if (selectedIds.contains(id))
                keep.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
            if (currentId && !currentId->isEmpty() && id == *currentId)
                currentRow = row;
        }
        if (currentRow >= 0)
            selectionModel()->setCurrentIndex(m_model->index(currentRow, 0), QItemSelectionModel::NoUpdate);
        selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
    }
    placeCellWidgets();
    measureControls();
    updateFitHeight();
    verticalScrollBar()->setValue(scrolled);
    horizontalScrollBar()->setValue(scrolledAcross);
}

QRect RecordsTable::controlRect(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    return RecordsDelegate::controlRect(visualRect(index), index, index.data(Qt::DisplayRole).toString());
}

QModelIndex RecordsTable::controlAt(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!isControl(m_model->kind(index)))
        return {};
    return controlRect(index).contains(pos) ? index : QModelIndex();
}

void RecordsTable::updateCursor()
{
    const bool hand = m_onTap || m_controls.overControl() || m_buttonHover.isValid();
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void RecordsTable::mousePressEvent(QMouseEvent *event)
{
    bool onControl = false;
    if (event->button() == Qt::LeftButton && m_controls.press(event->position().toPoint())) {
        onControl = true;
        viewport()->update();
    }
    if (event->button() == Qt::LeftButton) {
        const auto [index, place] = cellButtonAt(event->position().toPoint());
        const CellButtons buttons = buttonsAt(index);
        if (index.isValid() && place < buttons.size() && buttons.at(place).enabled) {
            m_buttonPress = index;
            m_buttonPressPlace = place;
            onControl = true;
            viewport()->update();
        }
    }
    // A press on a control makes its row current without scrolling it (a row partly out of sight
    // would move under the pointer before the release, which would then miss the control).
    const bool scrolls = hasAutoScroll();
    if (onControl)
        setAutoScroll(false);
    QTableView::mousePressEvent(event);
    setAutoScroll(scrolls);
}

void RecordsTable::mouseMoveEvent(QMouseEvent *event)
{
    if (m_controls.move(event->position().toPoint())) {
        viewport()->update();
        updateCursor();
    }
    if (!m_buttonCells.isEmpty()) {
        auto [index, place] = cellButtonAt(event->position().toPoint());
        if (index.isValid()) {
            const CellButtons buttons = buttonsAt(index);
            if (place >= buttons.size() || !buttons.at(place).enabled)
                index = QModelIndex(), place = -1;
        }
        if (!(m_buttonHover == index) || m_buttonHoverPlace != place) {
            m_buttonHover = index;
            m_buttonHoverPlace = place;
            viewport()->update();
            updateCursor();
        }
    }
    QTableView::mouseMoveEvent(event);
}

void RecordsTable::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex control =
        event->button() == Qt::LeftButton ? m_controls.release(event->position().toPoint()) : QModelIndex();
    QPair<QModelIndex, int> button{QModelIndex(), -1};
    // A click on a cell's button, a greyed one too, is no tap on its row.
    const bool onButton = !m_buttonCells.isEmpty() && cellButtonAt(event->position().toPoint()).first.isValid();
    if (event->button() == Qt::LeftButton && m_buttonPress.isValid()) {
        const auto at = cellButtonAt(event->position().toPoint());
        if (at.first.isValid() && m_buttonPress == at.first && m_buttonPressPlace == at.second)
            button = at;
        m_buttonPress = QPersistentModelIndex();
        m_buttonPressPlace = -1;
    }
    viewport()->update();
    // A click on a chip or a button is that control's, not a tap on its row.
    m_controlClicked = control.isValid() || onButton;
    QTableView::mouseReleaseEvent(event);
    m_controlClicked = false;
    if (button.first.isValid()) {
        pressCellButton(button.first, button.second);
        return;
    }
    if (!control.isValid())
        return;
    const Column &column = m_model->columns().at(control.column());
    if (!column.onPress)
        return;
    // The callback may replace the records or this table (a screen redraw): it gets copies.
    const int row = control.row();
    const json::object record = m_model->record(row);
    auto onPress = column.onPress;
    onPress(row, record);
}

void RecordsTable::keyPressEvent(QKeyEvent *event)
{
    const int rows = m_model->rowCount();
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) - 1);
    if (event->matches(QKeySequence::Copy)) {
        copyFocusedRow();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab goes on to the next control, never from cell to cell.
        event->ignore();
        return;
    case Qt::Key_Home:
        if (rows > 0)
            moveToRow(0);
        event->accept();
        return;
    case Qt::Key_End:
        if (rows > 0)
            moveToRow(rows - 1);
        event->accept();
        return;
    case Qt::Key_PageUp:
        if (rows > 0)
            moveToRow(std::max(0, current - page));
        event->accept();
        return;
    case Qt::Key_PageDown:
        if (rows > 0)
            moveToRow(std::min(rows - 1, current < 0 ? page : current + page));
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        if (rows > 0)
            moveToRow(current < 0 ? 0 : std::clamp(current + (event->key() == Qt::Key_Down ? 1 : -1), 0, rows - 1));
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current >= 0 && m_onTap) {
            event->accept();
            const int row = current;
            auto onTap = m_onTap;
            QPointer<RecordsTable> self = this;
            Q_EMIT rowTapped(row);
            if (self)
                onTap(row);
            return;
        }
        if (current >= 0 && pressFocusedControl()) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_Space:
        if (current >= 0 && pressFocusedControl()) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void RecordsTable::focusInEvent(QFocusEvent *event)
{
    // Coming in with nothing focused yet: the first row in sight, so the keys act at once. The
    // table stays where it is (the view's own choice, its first row, would scroll to the top): a
    // click gives the focus before its press arrives, and a scroll here would move another row
    // under the pointer, whose button the press would then take.
    if (!currentIndex().isValid() && m_model->rowCount() > 0) {
        int row = std::max(0, rowAt(0));
        if (rowViewportPosition(row) < 0 && row + 1 < m_model->rowCount() && rowViewportPosition(row + 1) < viewport()->height())
            ++row; // the first row wholly in sight
        const int column = std::max(0, columnAt(0));
        const bool scrolls = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
    }
    QTableView::focusInEvent(event);
    viewport()->update();
}

void RecordsTable::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void RecordsTable::moveToRow(int row)
{
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex target = m_model->index(row, column);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    scrollTo(target);
    // A table that grows to its rows scrolls inside the page that holds it.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
            if (auto *scroll = qobject_cast<QScrollArea *>(area)) {
                const QRect rowRect = visualRect(target);
                const QPoint at = viewport()->mapTo(scroll->widget(), rowRect.center());
                scroll->ensureVisible(at.x(), at.y(), 0, rowRect.height());
            }
            break;
        }
    }
    viewport()->update();
}

bool RecordsTable::pressFocusedControl()
{
    const QModelIndex focused = currentIndex();
    if (!focused.isValid())
        return false;
    const int row = focused.row();
    const auto &columns = m_model->columns();
    // A cell of several buttons: its first one that may be pressed (the focused cell's, else the
    // row's first such cell, when the row has no other control).
    const auto firstButton = [&](int c) {
        const CellButtons buttons = buttonsAt(m_model->index(row, c));
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons.at(i).enabled && buttons.at(i).onPress)
                return i;
        return -1;
    };
    if (m_buttonCells.contains(focused.column())) {
        if (const int b = firstButton(focused.column()); b >= 0) {
            pressCellButton(m_model->index(row, focused.column()), b);
            return true;
        }
    }
    const json::object record = m_model->record(row);
    const auto pressable = [&](int c) {
        const Column &column = columns.at(c);
        if (!isControl(column.kind) || !column.onPress || column.widget)
            return false;
        if (column.pressable && !column.pressable(record))
            return false;
        return !m_model->index(row, c).data(Qt::DisplayRole).toString().isEmpty();
    };
    int chosen = pressable(focused.column()) ? focused.column() : -1;
    for (int c = 0; chosen < 0 && c < columns.size(); ++c)
        if (pressable(c))
            chosen = c;
    if (chosen < 0) {
        for (int c = 0; c < columns.size(); ++c) {
            if (!m_buttonCells.contains(c))
                continue;
            if (const int b = firstButton(c); b >= 0) {
                pressCellButton(m_model->index(row, c), b);
                return true;
            }
        }
        return false;
    }
    // The callback may replace the records or this table: it gets copies.
    auto onPress = columns.at(chosen).onPress;
    onPress(row, record);
    return true;
}

void RecordsTable::copyFocusedRow() const
{
    const QModelIndex focused = currentIndex();
    if (!focused.isValid())
        return;
    QStringList cells;
    for (int c = 0; c < m_model->columnCount(); ++c)
        cells << m_model->index(focused.row(), c).data(Qt::DisplayRole).toString();
    QGuiApplication::clipboard()->setText(cells.join(QLatin1Char('\t')));
}

void RecordsTable::setOnTap(std::function<void(int)> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateCursor();
    setProperty("tappable", bool(m_onTap));
    KitStyle::repolish(this);
}

void RecordsTable::setHeaderColor(const QColor &color)
{
    QColor shaded = color;
    shaded.setAlphaF(0.7);
    horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; }").arg(KitStyle::css(shaded)));
}

void RecordsTable::setFitToRows(bool fit)
{
    m_fit = fit;
    setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (!fit) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    updateFitHeight();
}

void RecordsTable::updateFitHeight()
{
    if (!m_fit)
        return;
    int height = horizontalHeader()->height() + rowsHeight() + 2 * frameWidth();
    // Columns wider than the table together scroll sideways: the bar takes no row's room.
    if (horizontalHeader()->length() > viewport()->width())
        height += horizontalScrollBar()->sizeHint().height();
    setFixedHeight(height);
}

void RecordsTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    applyFlex();
}

bool RecordsTable::event(QEvent *event)
{
    const bool handled = QTableView::event(event);
    // The style sheet decides the frame's width when the table is polished: fit again then.
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::DynamicPropertyChange:
        updateFitHeight();
        break;
    case QEvent::FontChange:
        // The style sheet's font arrives at the polish, after the first rows were measured in
        // the default one: a column of figures measured smaller than drawn would cut them.
        measureControls();
        break;
    default:
        break;
    }
    return handled;
}

bool RecordsTable::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Paint)
        meetLabels(static_cast<QPaintEvent *>(event)->rect());
    if (event->type() == QEvent::Leave) {
        m_controls.leave();
        m_buttonHover = QPersistentModelIndex();
        m_buttonHoverPlace = -1;
        viewport()->update();
        updateCursor();
    }
    // A cell's full text as a tooltip only when the cell cuts it short.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.data(Qt::ToolTipRole).toString();
        if (m_model->kind(index) == CellKind::IconButton) {
            // An icon button is named only by its tooltip, over the button itself.
            const QRect button = controlRect(index);
            if (!text.isEmpty() && button.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), plainToolTip(text), viewport(), button);
                return true;
            }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QFont font = this->font();
        if (const QVariant f = index.data(Qt::FontRole); f.isValid())
            font = f.value<QFont>();
        // The cell's padding and the delegate's own margins; a pill's text has its own padding.
        int room = visualRect(index).width() - 26;
        if (m_model->kind(index) != CellKind::Text) {
            font = KitPaint::pillFont();
            room -= 22;
        }
        int needed = 0;
        for (const QString &line : text.split(QLatin1Char('\n')))
            needed = std::max(needed, QFontMetrics(font).horizontalAdvance(line));
        if (!index.isValid() || text.isEmpty() || needed <= room) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // Shown as the characters it holds: a record's markup is data.
        QToolTip::showText(help->globalPos(), plainToolTip(text), viewport(), visualRect(index));
        return true;
    }
    return QTableView::viewportEvent(event);
}

void RecordsTable::measureControls()
{
    const auto &columns = m_model->columns();
    QList<int> fit(columns.size(), 0);
    QList<int> textNeed(columns.size(), 0);
    QList<bool> figures(columns.size(), false);
    QList<int> figureNeed(columns.size(), 0);
    QList<int> headNeed(columns.size(), 0);
    QHash<QString, int> buttonWidths, pillWidths; // the same few labels on every row
    QFont headFont = horizontalHeader()->font();
    headFont.setBold(true);
    const QFontMetrics headMetrics(headFont);
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics plainMetrics(font());
    const QFontMetrics boldMetrics(boldFont);
    // Texts keep their widths while the fonts stay: shaping a text is what measuring costs.
    keepMeasuringFonts();
    MeasuredTexts &measured = m_measured;
    const auto plainWidth = [&](const QString &text) {
        return keptWidth(measured.plainWidths, text, [&](const QString &t) { return plainMetrics.horizontalAdvance(t); });
    };
    const auto boldWidth = [&](const QString &text) {
        return keptWidth(measured.boldWidths, text, [&](const QString &t) { return boldMetrics.horizontalAdvance(t); });
    };
    // Text columns are measured on a sample: measuring every row of a big table is slow, and
    // the first rows show what the column holds.
    constexpr int sampled = 200;
    const SharedRecords &list = m_model->shared();
    const bool remembered = list && m_measuredList.lock() == list && m_placeWidths.size() == size_t(columns.size());
    if (!remembered) {
        m_measuredList = list;
        m_placeWidths.assign(list ? size_t(columns.size()) : 0, {});
        m_sampledColumn.assign(size_t(columns.size()), 0);
    }
    for (auto cells = m_buttonCells.begin(); cells != m_buttonCells.end(); ++cells) {
        const int c = cells.key();
        if (c < 0 || c >= columns.size())
            continue;
        if (!cells->measured || cells->shapeOf.size() != size_t(m_model->rowCount())) {
            const int rows = m_model->rowCount();
            // A bar follows from its record: the places of the list measured last keep theirs
            // (in this column's place widths), so a search narrowing the same list builds none
            // again. A fresh column of buttons, new records or new fonts measure afresh.
            std::vector<int> *places = list ? &m_placeWidths[size_t(c)] : nullptr;
            const bool keep = places && remembered && !cells->shapes.empty() && places->size() == list->size();
            if (!keep) {
                cells->shapes.clear();
                if (places)
                    places->assign(list->size(), -2); // -2: not built yet; -1: no buttons
            }
            std::map<std::vector<int>, int> known;
            for (size_t i = 0; i < cells->shapes.size(); ++i)
                known.emplace(cells->shapes[i], int(i));
            const auto barOf = [&](int r) {
                if (!cells->buttons)
                    return -1;
                std::vector<int> widths = cellButtonWidths(cells->buttons(m_model->record(r)), std::numeric_limits<int>::max(),
                                                           &measured.buttonWidths);
                if (widths.empty())
                    return -1;
                const auto [place, added] = known.try_emplace(std::move(widths), int(cells->shapes.size()));
                if (added)
                    cells->shapes.push_back(place->first);
                return place->second;
            };
            cells->measured = true;
            cells->shapeOf.assign(size_t(rows), -1);
            for (int r = 0; r < rows; ++r) {
                if (sectionOf(r))
                    continue;
                if (!places) {
                    cells->shapeOf[size_t(r)] = barOf(r);
                    continue;
                }
                int &bar = (*places)[size_t(m_model->placeOf(r))];
                if (bar == -2)
                    bar = barOf(r);
                cells->shapeOf[size_t(r)] = bar;
            }
        }
        // Never narrower than its widest button: a wrapped bar is whole, a cut button is not.
        // Only the bars the rows show now count (the list's other places keep theirs).
        std::vector<char> shown(cells->shapes.size(), 0);
        for (const int bar : cells->shapeOf)
            if (bar >= 0)
                shown[size_t(bar)] = 1;
        int widest = 0;
        for (size_t i = 0; i < cells->shapes.size(); ++i)
            if (shown[i])
                for (const int w : cells->shapes[i])
                    widest = std::max(widest, w);
        if (widest > 0) {
            figureNeed[c] = widest + 2 * KitPaint::cellInset;
            textNeed[c] = figureNeed[c];
        }
    }
    for (int c = 0; c < columns.size(); ++c) {
        headNeed[c] = headMetrics.horizontalAdvance(columns[c].header) + 2 * KitPaint::cellInset;
        // A header let to elide needs only its first three letters and the "…" (as few as still
        // name the column beside its tooltip): a table of many badges gets its last pixels here.
        if (columns[c].kind == CellKind::Text && headerElides(this, c))
            headNeed[c] = std::min(headNeed[c], headMetrics.horizontalAdvance(columns[c].header.left(3) + QChar(0x2026))
                                                    + 2 * KitPaint::cellInset);
        const CellKind kind = columns[c].kind;
        if (columns[c].widget) {
            // Its cells need what their widest widget asks: a reference with its badge beside it is
            // not cut while the other columns have room to give.
            // Measured in the fonts the style gives the table and, through it, them.
            ensurePolished();
            int widest = 0;
            for (int r = 0; r < m_model->rowCount(); ++r)
                if (const QWidget *cell = indexWidget(m_model->index(r, c)))
                    widest = std::max(widest, cell->sizeHint().width());
            textNeed[c] = std::max(headNeed[c], widest);
            continue;
        }
        if (!columns[c].text)
            continue;
        if (kind == CellKind::Text) {
            int widest = 0;
            int figured = 0;
            bool words = false;
            for (int r = 0; r < std::min(sampled, m_model->rowCount()); ++r) {
                const QString text = columns[c].text(m_model->record(r));
                if (columns[c].multiline && text.contains(QLatin1Char('\n'))) {
                    // Its widest line is what the cell needs.
                    for (const QString &line : text.split(QLatin1Char('\n')))
                        widest = std::max(widest, columns[c].bold ? boldWidth(line) : plainWidth(line));
                    words = true;
                    continue;
                }
                widest = std::max(widest, columns[c].bold ? boldWidth(text) : plainWidth(text));
                if (isBlankCell(text))
                    continue;
                if (isFigure(text)) {
                    ++figured;
                    figureNeed[c] = std::max(figureNeed[c], (columns[c].bold ? boldWidth(text) : plainWidth(text)) + 2 * KitPaint::cellInset);
                } else {
                    words = true;
                }
            }
            figures[c] = figured > 0 && !words;
            if (columns[c].icon)
                widest += 28; // the icon before the text, its margins and gap
            textNeed[c] = std::max(headNeed[c], widest + 2 * KitPaint::cellInset);
            continue;
        }
        if (kind == CellKind::IconButton) {
            bool any = false;
            for (int r = 0; r < m_model->rowCount() && !any; ++r)
                any = !columns[c].text(m_model->record(r)).isEmpty();
            fit[c] = any ? std::max(headNeed[c], KitPaint::iconButtonSide + 2 * KitPaint::cellInset) : 0;
            continue;
        }
        const bool button = kind == CellKind::Button;
        if (labelled(columns[c])) {
            // Sized to its widest label once any row shows one (until then to its header, as a
            // column of controls no row offers), and to any other label its drawn rows showed.
            bool any = false;
            for (int r = 0; r < m_model->rowCount() && !any; ++r)
                any = !columns[c].text(m_model->record(r)).isEmpty();
            int widest = 0;
            if (any) {
                for (const QString &label : columns[c].labels)
                    widest = std::max(widest, labelWidth(columns[c], label, false));
                widest = std::max(widest, m_metLabels[size_t(c)]);
                if (button && columns[c].icon)
                    widest += kIconRoom - 10;
            }
            fit[c] = widest > 0 ? std::max(headNeed[c], widest + 2 * KitPaint::cellInset) : 0;
            continue;
        }
        QHash<QString, int> &widths = button ? buttonWidths : pillWidths;
        int widest = 0;
        int note = 0;
        // A control whose text is the record's own (a name on each of thousands of rows: the
        // sample's texts all differ) is measured on the sample, as text is; one of a few labels
        // (statuses) on every row, so none is cut.
        int fresh = 0;
        const auto measure = [&](int r) {
            const QString text = columns[c].text(m_model->record(r));
            if (text.isEmpty())
                return 0;
            // A button not offered on this row shows its text plainly ("Awaiting Payment", "Paid by
            // …"): a note, kept apart from the controls' widths (encoded below -1, which stands for
            // a place not yet measured), since a note gives way where a control never does.
            if (kind != CellKind::Badge && m_model->kind(m_model->index(r, c)) == CellKind::Text)
                return -2 - plainWidth(text);
            auto known = widths.constFind(text);
            if (known == widths.constEnd()) {
                // New to this measuring (which tells the records' own texts from labels), maybe
                // measured before.
                known = widths.insert(text, button ? keptWidth(measured.buttonWidths, text, [](const QString &t) {
                    return KitPaint::buttonWidth(t, std::numeric_limits<int>::max());
                }) : keptWidth(measured.pillWidths, text, [](const QString &t) {
                    return KitPaint::pillWidth(t, std::numeric_limits<int>::max());
                }));
                fresh += r < sampled ? 1 : 0;
            }
            return *known;
        };
        if (remembered) {
            // The same records as last time: each place is measured once, and a column of the
            // records' own texts stays on its sample.
            std::vector<int> &known = m_placeWidths[size_t(c)];
            const int rows = m_sampledColumn[size_t(c)] ? std::min(sampled, m_model->rowCount()) : m_model->rowCount();
            for (int r = 0; r < rows; ++r) {
                int &w = known[size_t(m_model->placeOf(r))];
                if (w == -1)
                    w = measure(r);
                widest = std::max(widest, w);
                note = std::max(note, w <= -2 ? -2 - w : 0);
            }
        } else {
            std::vector<int> *known = list ? &m_placeWidths[size_t(c)] : nullptr;
            if (known)
                known->assign(list->size(), -1);
            for (int r = 0; r < m_model->rowCount(); ++r) {
                if (r == sampled && fresh == sampled) {
                    if (list)
                        m_sampledColumn[size_t(c)] = 1;
                    break;
                }
                const int w = measure(r);
                if (known)
                    (*known)[size_t(m_model->placeOf(r))] = w;
                widest = std::max(widest, w);
                note = std::max(note, w <= -2 ? -2 - w : 0);
            }
        }
        if (button && widest > 0 && columns[c].icon)
            widest += kIconRoom - 10;
        fit[c] = widest > 0 ? std::max(headNeed[c], widest + 2 * KitPaint::cellInset) : 0;
        // A control column's text need: what its notes take (see applyFlex).
        textNeed[c] = note > 0 ? note + 2 * KitPaint::cellInset : 0;
    }
    if (fit != m_controlFit || textNeed != m_textNeed || headNeed != m_headNeed || figures != m_figures
        || figureNeed != m_figureNeed) {
        m_controlFit = fit;
        m_textNeed = textNeed;
        m_headNeed = headNeed;
        m_figures = figures;
        m_figureNeed = figureNeed;
        applyFlex();
    }
}

bool RecordsTable::keepMeasuringFonts()
{
    QFont boldFont = font();
    boldFont.setBold(true);
    MeasuredTexts &measured = m_measured;
    const bool changed = measured.plain != font() || measured.bold != boldFont || measured.pill != KitPaint::pillFont()
                         || measured.button != KitPaint::buttonFont();
    if (changed) {
        measured = MeasuredTexts{font(), boldFont, KitPaint::pillFont(), KitPaint::buttonFont(), {}, {}, {}, {}};
        m_measuredList.reset(); // the places' widths were measured in the old fonts too
        for (ButtonCells &cells : m_buttonCells)
            cells.measured = false; // and the bars' widths
        m_metLabels.clear();
    }
    m_metLabels.resize(size_t(m_model->columns().size()), 0);
    return changed;
}

int RecordsTable::labelWidth(const Column &column, const QString &text, bool plain)
{
    // Unlimited room: the label's whole width.
    constexpr int whole = std::numeric_limits<int>::max();
    if (column.kind == CellKind::Badge)
        return keptWidth(m_measured.pillWidths, text, [](const QString &t) { return KitPaint::pillWidth(t, whole); });
    const int plainWidth = keptWidth(m_measured.plainWidths, text, [this](const QString &t) {
        return QFontMetrics(m_measured.plain).horizontalAdvance(t);
    });
    if (plain)
        return plainWidth;
    // A row that does not offer the control shows its label plainly.
    const int control = column.kind == CellKind::Button
                            ? keptWidth(m_measured.buttonWidths, text, [](const QString &t) { return KitPaint::buttonWidth(t, whole); })
                            : keptWidth(m_measured.pillWidths, text, [](const QString &t) { return KitPaint::pillWidth(t, whole); });
    return std::max(control, plainWidth);
}

void RecordsTable::meetLabels(const QRect &area)
{
    const auto &columns = m_model->columns();
    const int rows = m_model->rowCount();
    if (rows == 0 || !std::any_of(columns.begin(), columns.end(), labelled))
        return;
    const int first = rowAt(area.top());
    if (first < 0)
        return; // below the last row
    int last = rowAt(area.bottom());
    if (last < 0)
        last = rows - 1;
    // New fonts dropped the bars' widths too: measured again below.
    bool wider = keepMeasuringFonts() && !m_buttonCells.isEmpty();
    for (int c = 0; c < columns.size(); ++c) {
        const Column &column = columns[c];
        if (!labelled(column))
            continue;
        for (int r = first; r <= last; ++r) {
            const QString text = column.text(m_model->record(r));
            if (text.isEmpty() || column.labels.contains(text))
                continue;
            const bool plain = column.kind != CellKind::Badge && m_model->kind(m_model->index(r, c)) == CellKind::Text;
            const int width = labelWidth(column, text, plain);
            if (width > m_metLabels[size_t(c)]) {
                m_metLabels[size_t(c)] = width;
                wider = true;
            }
        }
    }
    if (wider)
        measureControls(); // sizes the columns again before the rows are drawn
}

void RecordsTable::applyFlex()
{
    const auto &columns = m_model->columns();
    const int width = viewport()->width();
    const int count = int(columns.size());
    const auto need = [](const QList<int> &list, int i) { return i < list.size() ? list[i] : 0; };
    // A column of buttons or badges is sized to them; one that holds none on any row keeps only
    // its header's width rather than a share of the page.
    const auto control = [&columns](int i) { return columns[i].kind != CellKind::Text && !columns[i].widget; };
    const auto figure = [&](int i) { return i < m_figures.size() && m_figures[i] && !columns[i].widget; };
    const int textMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    // The narrowest a text column goes: its header and any date or figure standing alone in it; a
    // column of widgets, which cannot elide, what its widest widget asks.
    const auto tightFloor = [&](int i) {
        if (figure(i) || columns[i].widget)
            return std::max(need(m_headNeed, i), need(m_textNeed, i) + textMargins);
        return std::max(need(m_headNeed, i), need(m_figureNeed, i) > 0 ? need(m_figureNeed, i) + textMargins : 0);
    };
    // A control column's notes (a button not offered on a row, shown as text) take their width
    // while the table has room for them beside every column's least; else they give way as text
    // does, and the column keeps its controls' width.
    int withNotes = 0;
    for (int i = 0; i < count; ++i)
        withNotes += control(i) ? std::max({need(m_controlFit, i), need(m_headNeed, i), need(m_textNeed, i)}) : tightFloor(i);
    const bool notesFit = withNotes <= width;
    const auto fitOf = [&](int i) {
        return std::max({need(m_controlFit, i), need(m_headNeed, i), notesFit ? need(m_textNeed, i) : 0});
    };
    // Button, badge and chip columns take what their widest control needs, so no status or action
    // is cut; columns of money figures or dates take at least their widest figure, so no sum or
    // date is; the other text columns give way: they get at least their header, then what their
    // content needs, and share what is left by flex. A table too narrow even for its controls and
    // figures scrolls sideways rather than cut one.
    int fixed = 0;
    int flexTotal = 0;
    for (int i = 0; i < count; ++i) {
        if (control(i))
            fixed += fitOf(i);
        else
            flexTotal += std::max(1, columns[i].flex);
    }
    const auto sized = [&](int i) { return control(i); };
    if (flexTotal == 0) {
        // Nothing gives way: the controls at their widths, the remainder to the last.
        int used = 0;
        for (int i = 0; i < count; ++i)
            used += fitOf(i);
        for (int i = 0; i < count; ++i)
            setColumnWidth(i, fitOf(i) + (i == count - 1 ? std::max(0, width - used) : 0));
        return;
    }
    const auto content = [&](int i) {
        return std::max({need(m_headNeed, i), need(m_textNeed, i), need(m_controlFit, i)});
    };
    const int room = width - fixed;
    int contents = 0;
    for (int i = 0; i < count; ++i)
        if (!sized(i))
            contents += content(i);
    // The text columns share the room by flex, but none gets less than its floor: its content
    // when everything fits or it is a column of figures, else its header and the widest date or
    // figure standing alone in one of its cells (its words are then cut; when not even the floors
    // fit, the table scrolls sideways). A column whose share is under its floor takes its floor, and the others share
    // what is left, until every share holds.
    // A figure's floor holds the style's own margins round a cell's text too: at the bare width
    // the style still elides it by a character or two.
    const auto floorOf = [&](int i) {
        if (!figure(i) && contents <= room)
            return content(i);
        return tightFloor(i);
    };
    QList<int> widths(count, 0);
    QList<bool> floored(count, false);
    for (bool changed = true; changed;) {
        changed = false;
        int left = room;
        int shares = 0;
        for (int i = 0; i < count; ++i) {
            if (sized(i))
                continue;
            if (floored[i])
                left -= floorOf(i);
            else
                shares += std::max(1, columns[i].flex);
        }
        for (int i = 0; i < count; ++i) {
            if (sized(i)) {
                widths[i] = fitOf(i);
            } else if (floored[i]) {
                widths[i] = floorOf(i);
            } else {
                widths[i] = shares > 0 ? int(qint64(std::max(0, left)) * std::max(1, columns[i].flex) / shares) : 0;
                if (widths[i] < floorOf(i)) {
                    floored[i] = true;
                    changed = true;
                }
            }
        }
    }
    int used = 0;
    int lastFlex = -1;
    for (int i = 0; i < count; ++i) {
        used += widths[i];
        if (!sized(i) && !floored[i])
            lastFlex = i;
    }
    if (lastFlex < 0)
        for (int i = 0; i < count; ++i)
            if (!sized(i))
                lastFlex = i;
    if (lastFlex >= 0 && width > used)
        widths[lastFlex] += width - used; // the rounding's remainder
    for (int i = 0; i < count; ++i)
        setColumnWidth(i, std::max(0, widths[i]));
    if (property(kElidingHeaders).isValid()) {
        // A header let to elide shows "…" where its column is narrower than it.
        QFont headFont = horizontalHeader()->font();
        headFont.setBold(true);
        const QFontMetrics headMetrics(headFont);
        QStringList shown;
        for (int i = 0; i < count; ++i)
            shown << (headerElides(this, i) ? headMetrics.elidedText(columns[i].header, Qt::ElideRight,
                                                                      std::max(0, widths[i] - 2 * KitPaint::cellInset))
                                            : QString());
        if (property(kShownHeaders).toStringList() != shown) {
            setProperty(kShownHeaders, shown);
            Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, count - 1);
        }
    }
    // Wrapped buttons take as many lines as the new widths leave them.
    if (!m_buttonCells.isEmpty())
        applyRowHeights();
    updateFitHeight();
}

void RecordsTable::placeCellWidgets()
{
    const auto &columns = m_model->columns();
    for (int c = 0; c < columns.size(); ++c) {
        if (!columns[c].widget)
            continue;
        for (int r = 0; r < m_model->rowCount(); ++r) {
            QWidget *cell = columns[c].widget(m_model->record(r));
            if (!cell)
                continue;
            auto *holder = new QWidget;
            holder->setAttribute(Qt::WA_TranslucentBackground);
            auto *layout = new QHBoxLayout(holder);
            // Level with the text of the other cells.
            layout->setContentsMargins(3, 2, 3, 2);
            if (columns[c].align & Qt::AlignRight)
                layout->addStretch();
            layout->addWidget(cell);
            if (!(columns[c].align & Qt::AlignRight))
                layout->addStretch();
            setIndexWidget(m_model->index(r, c), holder);
        }
    }
}
