/*
 * Shows records as painted cards in a QListView: a delegate draws them, and the list itself
 * handles layout, mouse and keys. What a card contains comes from the callbacks in m_spec, which
 * are asked again at each paint, measurement and hit test. Drawing and clicking share buttonRects
 * and fieldRect, so a button reacts where it is seen. Heights are either one constant for the list
 * or measured per record and cached in m_heights, which the model's change signals keep in step
 * with the rows. Replacing the records goes through keepingCurrent, which follows the current card
 * by its id.
 */
#include "kit/card_list.h"

#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace {

constexpr int kGap = 8;          // between cards
constexpr int kPadX = 16;        // inside a card
constexpr int kPadY = 12;
constexpr int kTitleRow = 22;    // a pill's height, so pills sit level with the title
constexpr int kLineHeight = 18;
constexpr int kActionHeight = 30;
constexpr int kPillGap = 6;
constexpr int kAvatar = 40;
constexpr int kButtonGap = 8;

QFont titleFont()
{
    QFont font;
    KitStyle::setTextSize(font, 14);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont lineFont()
{
    QFont font;
    KitStyle::setTextSize(font, 13);
    return font;
}

// The card's outline inside its item rectangle (the gap under it, and after it when the cards
// wrap, stays empty).
QRect cardRect(const QRect &item, const CardSpec &spec)
{
    // The bottom loses the 8 pixel gap plus one more, so an item 94 high holds a card 85 high. The
    // right side gives up the same amount only when cards have a set width and stand beside each
    // other.
    return item.adjusted(1, 0, spec.cardWidth > 0 ? -kGap - 1 : -1, -kGap - 1);
}

constexpr int kFieldGap = 8;  // above a text box
constexpr int kFieldPad = 6;  // inside it
constexpr int kFootGap = 10;  // above a row of buttons at the foot

// How many grey lines the card has room for.
int linesOf(const CardSpec &spec, const json::object &record)
{
    if (!spec.lines || spec.lineCount <= 0)
        return 0;
    if (!spec.fitLines)
        return spec.lineCount;
    // countLines, when given, spares building the texts just to count them. Either way lineCount
    // is the ceiling: five lines with a lineCount of 3 give 3, one line gives 1.
    return std::min<int>(spec.countLines ? spec.countLines(record) : int(spec.lines(record).size()), spec.lineCount);
}

} // namespace

// Paints one card and reports its size. It keeps no state of its own: hover, press, geometry and
// records are read from the list, so whatever changes them there must also ask the viewport to
// repaint.
class CardDelegate : public QStyledItemDelegate
{
public:
    explicit CardDelegate(CardList *list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The gap after a card belongs to its item, so it is added here and taken off again in
        // cardRect.
        const int width = m_list->m_spec.cardWidth > 0 ? m_list->m_spec.cardWidth + kGap : 240;
        if (m_list->perCard() && index.isValid())
            return QSize(width, m_list->rowHeight(index.row()));
        return QSize(width, m_list->cardHeight());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CardSpec &spec = m_list->m_spec;
        const json::object &record = m_list->m_model->record(index.row());
        const QRect card = cardRect(option.rect, spec);
        const bool highlighted = spec.highlight && spec.highlight(record);
        const bool current = (option.state & QStyle::State_HasFocus) && m_list->hasFocus();
        const bool hovered = m_list->m_hoveredCard == index;

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF outline = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
        // Later choices win: the current card's blue edge overrides hover and highlight, and hover
        // does not change the edge of a highlighted card.
        QColor edge = highlighted ? KitColors::highlightBorder : KitColors::border;
        if (hovered && !highlighted)
            edge = KitColors::strongBorder;
        if (current)
            edge = KitColors::blue;
        painter->setPen(QPen(edge, current ? 1.5 : 1.0));
        painter->setBrush(highlighted ? KitColors::highlightBg : QColor(Qt::white));
        painter->drawRoundedRect(outline, 10, 10);
        if (highlighted) {
            // The accent: a blue bar along the left edge, inside the rounded corners.
            painter->setPen(Qt::NoPen);
            painter->setBrush(KitColors::blue);
            painter->drawRoundedRect(QRectF(card.left() + 1, card.top() + 10, 3, card.height() - 20), 1.5, 1.5);
        }
        painter->restore();

        int right = card.right() - kPadX;
        const QList<CardButton> buttons = m_list->buttonsOf(record);
        const QList<QRect> places = m_list->buttonRects(index);
        for (qsizetype k = 0; k < std::min(buttons.size(), places.size()); ++k) {
            const CardButton &b = buttons.at(k);
            KitPaint::State state = KitPaint::State::Disabled;
            if (b.enabled) {
                // m_controls tracks a whole card, because actionAt answers with the card's index.
                // The button within it comes from m_pressedButton or m_hoveredButton: with button
                // 1 pressed, button 1 takes the tracked state and button 0 stays Normal.
                const KitPaint::State tracked = m_list->m_controls.stateOf(index);
                const int which = tracked == KitPaint::State::Pressed ? m_list->m_pressedButton : m_list->m_hoveredButton;
                state = which == k ? tracked : KitPaint::State::Normal;
            }
            if (b.icon)
                KitPaint::iconButton(painter, places.at(k),
                                     KitIcons::icon(*b.icon, b.iconColor.isValid() ? b.iconColor : KitColors::ink), state);
            else
                KitPaint::button(painter, places.at(k), b.text, state, false, b.danger);
        }
        // Buttons beside the text end its room 12 pixels before the first of them. Buttons along
        // the foot leave the text the full width.
        if (!places.isEmpty() && !spec.buttonsBelow)
            right = places.first().left() - 12;
        if (const QRect box = m_list->fieldRect(index); !box.isEmpty()) {
            // Dereferencing without a check relies on fieldRect, which gives a non-empty box only
            // when the callback exists and returned a field for this record. The callback
            // therefore has to answer the same way twice in a row.
            const CardField field = *spec.field(record);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(KitColors::border, 1.0));
            painter->setBrush(QColor(Qt::white));
            painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter->setFont(lineFont());
            painter->setPen(field.text.isEmpty() ? KitColors::grey : KitColors::ink);
            painter->drawText(box.adjusted(kFieldPad + 2, kFieldPad, -kFieldPad - 2, -kFieldPad),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, field.text.isEmpty() ? field.hint : field.text);
            painter->restore();
        }
        int left = card.left() + kPadX;
        // An avatar takes precedence over an icon. Each moves the text to the right by its own
        // width plus 12, that is 52 or 34 pixels; a card with neither starts its text at the
        // padding.
        if (spec.avatar) {
            const CardAvatar disc = spec.avatar(record);
            const QRectF round(left, card.top() + (card.height() - kAvatar) / 2.0, kAvatar, kAvatar);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(disc.tone.bg);
            painter->drawEllipse(round);
            QFont font;
            KitStyle::setTextSize(font, (kAvatar + 4) / 3);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(disc.tone.fg);
            painter->drawText(round, Qt::AlignCenter, disc.letters);
            painter->restore();
            left += kAvatar + 12;
        } else if (spec.icon) {
            const auto [which, colour] = spec.icon(record);
            constexpr int side = 22;
            const QRect mark(left, card.top() + (card.height() - side) / 2, side, side);
            KitIcons::icon(which, colour).paint(painter, mark);
            left += side + 12;
        }
        const int room = std::max(0, right - left);

        // Title and, after it, the pills; the title gives way first, keeping a little of itself.
        const QList<Pill> pills = spec.pills ? spec.pills(record) : QList<Pill>();
        // The full width the pills would like, each with its gap. Pills without text are left out
        // here and in the drawing loop below, so they take no space.
        int pillsWidth = 0;
        for (const Pill &p : pills)
            if (!p.text.isEmpty())
                pillsWidth += KitPaint::pillWidth(p.text, room) + kPillGap;
        const QFontMetrics titleMetrics(titleFont());
        const QString title = spec.title ? spec.title(record) : QString();
        // With room 300 and pills needing 120, the title may use 180. With pills needing 280 it
        // still keeps 80, and the pills are cut instead. When the room itself is under 80, the
        // title may use all of it.
        const int titleRoom = std::max(std::min(room, 80), room - pillsWidth);
        const QString shownTitle = titleMetrics.elidedText(title, Qt::ElideRight, titleRoom);
        const QRect titleRow(left, card.top() + kPadY, room, kTitleRow);
        painter->setFont(titleFont());
        painter->setPen(KitColors::ink);
        painter->drawText(titleRow, Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
        int x = left + titleMetrics.horizontalAdvance(shownTitle) + (shownTitle.isEmpty() ? 0 : 10);
        for (const Pill &p : pills) {
            if (p.text.isEmpty())
                continue;
            // A pill is narrowed to what is left before the right edge. Under 28 pixels it is
            // dropped together with the ones after it, so the order of the pills decides which
            // survive.
            const int width = std::min(KitPaint::pillWidth(p.text, room), right - x);
            if (width < 28)
                break;
            KitPaint::pill(painter, QRect(x, titleRow.top(), width, KitPaint::pillHeight), p);
            x += width + kPillGap;
        }

        // The grey lines, each cut with "…" to the card's width.
        if (spec.lines && spec.lineCount > 0) {
            const QStringList lines = spec.lines(record);
            const QFontMetrics lineMetrics(lineFont());
            painter->setFont(lineFont());
            painter->setPen(KitColors::grey);
            // QRect::bottom() is the last row inside the rectangle, hence the 1. The 4 is the same
            // space that heightFor and fieldRect count between title and lines, so the three must
            // agree.
            int y = titleRow.bottom() + 1 + 4;
            const auto [tail, tailColour] = spec.firstLineTail ? spec.firstLineTail(record) : QPair<QString, QColor>();
            for (int i = 0; i < std::min<int>(lines.size(), spec.lineCount); ++i, y += kLineHeight) {
                const QString shown = lineMetrics.elidedText(lines.at(i), Qt::ElideRight, room);
                painter->drawText(QRect(left, y, room, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
                if (i == 0 && !tail.isEmpty()) {
                    // Two blanks after the line, in its own colour, cut to what is left.
                    const int at = lineMetrics.horizontalAdvance(shown + QStringLiteral("  "));
                    // With 20 pixels or less remaining, the tail is left out rather than reduced
                    // to a stub.
                    if (room - at > 20) {
                        painter->setPen(tailColour);
                        painter->drawText(QRect(left + at, y, room - at, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                          lineMetrics.elidedText(tail, Qt::ElideRight, room - at));
                        painter->setPen(KitColors::grey);
                    }
                }
            }
        }
    }

private:
    CardList *m_list;
};

CardList::CardList(CardSpec spec, Records records, QWidget *parent)
    : QListView(parent), m_spec(std::move(spec)), m_controls([this](QPoint pos) { return actionAt(pos); })
{
    setProperty("kit", "cardList");
    Column title;
    title.header = QStringLiteral("Title");
    // Column 0 is the card's title: what type-ahead searches and accessibility read.
    title.text = m_spec.title ? m_spec.title : [](const json::object &) { return QString(); };
    m_model = new RecordsModel({title}, this);
    // The measured heights follow the records; connected before the view is, so a layout the
    // change starts never reads a height of the record that was there before.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { forgetHeights(); });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { forgetHeights(); });
    connect(m_model, &QAbstractItemModel::rowsMoved, this, [this] { forgetHeights(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) { forgetHeights(from.row(), to.row()); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        // New rows enter as 0, meaning not measured yet, and the heights after them move along:
        // inserting two rows at 1 turns a, b, c into a, 0, 0, b, c. If the cache ends before the
        // insertion point nothing is shifted, and rowHeight extends it later.
        if (size_t(first) <= m_heights.size())
            m_heights.insert(m_heights.begin() + first, size_t(last - first + 1), 0);
        m_heightsTotal = -1;
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        // The cache may be shorter than the model, so the end of the erased range is limited to
        // what it holds.
        if (size_t(first) < m_heights.size())
            m_heights.erase(m_heights.begin() + first, m_heights.begin() + std::min<int>(last + 1, int(m_heights.size())));
        m_heightsTotal = -1;
    });
    setModel(m_model);
    setItemDelegate(new CardDelegate(this));
    // Every card has the same height: laying out thousands of cards asks one card its size.
    setUniformItemSizes(!perCard() || m_spec.alike);
    if (m_spec.cardWidth > 0) {
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        // Cards are laid out again when the view is resized, so the number in a row follows the
        // width.
        setResizeMode(QListView::Adjust);
    }
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Hover needs move events while no mouse button is down, which Qt sends only with tracking on.
    setMouseTracking(true);
    verticalScrollBar()->setSingleStep(cardHeight() / 2);
    // The records go in last, when the cache's connections, the view and the delegate are already
    // in place to follow the change.
    m_model->setRecords(std::move(records));
}

namespace {
// Item height for a number of grey lines, gap included. Two lines give 12 + 22 + 4 + 36 + 12 + 8 =
// 94; none gives 54, without the 4 pixel space. fieldRect repeats the upper part of this sum and
// has to change with it.
int heightFor(int lines) { return kPadY + kTitleRow + (lines > 0 ? 4 + lines * kLineHeight : 0) + kPadY + kGap; }
// A text box has room for at least one line, even when zero is asked for: three lines give 3 * 18
// + 12 = 66.
int fieldHeight(int lines) { return std::max(1, lines) * kLineHeight + 2 * kFieldPad; }
} // namespace

// Tells whether heights can differ between records. When it is false, the cache is not used and
// each card has the height for lineCount.
bool CardList::perCard() const { return m_spec.fitLines || m_spec.field || m_spec.buttonsBelow; }

int CardList::cardHeight() const { return heightFor(m_spec.lineCount); }

// Adds up the parts from top to bottom: title and lines, then the text box, then the row of
// buttons. Two lines, a box of three lines and buttons below make 94 + 8 + 66 + 10 + 30 = 208.
int CardList::cardHeight(const json::object &record) const
{
    if (!perCard())
        return cardHeight();
    int height = heightFor(linesOf(m_spec, record));
    if (m_spec.field)
        if (const std::optional<CardField> field = m_spec.field(record))
            height += kFieldGap + fieldHeight(field->lines);
    // hasButtons answers without building the list of buttons; when it is not set, the buttons are
    // built and counted. Its answer has to match what buttonsOf returns, or the foot row gets no
    // space or stays empty.
    if (m_spec.buttonsBelow && (m_spec.hasButtons ? m_spec.hasButtons(record) : !buttonsOf(record).isEmpty()))
        height += kFootGap + kActionHeight;
    return height;
}

// Measures a row when it is first asked for and remembers the result, so scrolling and repeated
// layouts do not call the record's callbacks again for the height. The row must exist in the
// model.
int CardList::rowHeight(int row) const
{
    if (!perCard())
        return cardHeight();
    const int rows = m_model->rowCount();
    if (m_heights.size() != size_t(rows))
        m_heights.resize(size_t(rows), 0);
    int &height = m_heights[size_t(row)];
    // Zero can stand for "not measured" because even a card without lines is 54 high.
    if (height == 0)
        height = cardHeight(m_model->record(row));
    return height;
}

// Sum over all rows, with the gap under each card included. In the per-card case the first call
// measures every row that has no height yet; the sum is then kept until a change sets it back to
// -1.
int CardList::cardsHeight() const
{
    if (!perCard())
        return m_model->rowCount() * cardHeight();
    if (m_heightsTotal < 0) {
        int total = 0;
        for (int row = 0; row < m_model->rowCount(); ++row)
            total += rowHeight(row);
        m_heightsTotal = total;
    }
    return m_heightsTotal;
}

// A negative first drops all heights, otherwise only those from first to last are marked for
// measuring. The total goes in both cases, since one changed card makes it wrong.
void CardList::forgetHeights(int first, int last)
{
    m_heightsTotal = -1;
    if (first < 0) {
        m_heights.clear();
        return;
    }
    for (int row = first; row <= last && size_t(row) < m_heights.size(); ++row)
        m_heights[size_t(row)] = 0;
}

// For height changes that the model does not announce, such as callbacks that now answer
// differently. The heights are dropped before the signal, so a receiver that asks for cardsHeight
// gets new numbers, while the view's own layout follows later.
void CardList::remeasure()
{
    forgetHeights();
    scheduleDelayedItemsLayout();
    Q_EMIT remeasured();
}

void CardList::setRecords(Records records)
{
    keepingCurrent([&] { m_model->setRecords(std::move(records)); });
}

void CardList::setRows(SharedRecords all, std::vector<int> rows)
{
    // The same places of the same list: nothing changed, nothing to lay out or measure again; the
    // cards are only drawn again, for what they show of the screen's own state.
    if (all && all == m_model->shared() && rows.size() == size_t(m_model->rowCount())) {
        bool same = true;
        // Stops at the first row whose place differs. Equal counts were checked before, so each
        // row has a counterpart.
        for (size_t row = 0; row < rows.size() && same; ++row)
            same = m_model->placeOf(int(row)) == rows[row];
        if (same) {
            viewport()->update();
            return;
        }
    }
    keepingCurrent([&] { m_model->setRows(std::move(all), std::move(rows)); });
}

void CardList::setRows(SharedRecords all)
{
    // The places are read before the list is moved away. Writing both in one call would leave
    // their order open, and everyPlace could then see an emptied pointer.
    std::vector<int> places = RecordsModel::everyPlace(all);
    setRows(std::move(all), std::move(places));
}

// Runs a change of records and keeps the same record current, wherever it ends up. If the current
// card was record 7 in row 3 and the change puts it in row 5, row 5 becomes current; if it has
// left, the selection is cleared.
void CardList::keepingCurrent(const std::function<void()> &change)
{
    const QModelIndex current = currentIndex();
    // The id is taken as a copy before the change, since the index and the record behind it may be
    // gone afterwards. With no current card or no id there is nothing to follow.
    const QString id = current.isValid() ? jtext(jf(m_model->record(current.row()), "id")) : QString();
    change();
    if (id.isEmpty())
        return;
    const QModelIndex kept = currentIndex();
    if (kept.isValid() && jtext(jf(m_model->record(kept.row()), "id")) == id)
        return;
    // The record moved (or left): follow it without scrolling, so the list stays where it was.
    const bool scrolls = hasAutoScroll();
    // Making an item current would otherwise scroll it into view. The earlier setting is put back
    // at the end.
    setAutoScroll(false);
    QModelIndex found;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (jtext(jf(m_model->record(row), "id")) == id) {
            found = m_model->index(row, 0);
            break;
        }
    }
    if (found.isValid())
        selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear();
    setAutoScroll(scrolls);
}

void CardList::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

// Brings both ways of describing buttons into one list. The buttons callback wins; otherwise the
// text from action becomes a single button, and an empty text means none. mouseReleaseEvent
// chooses between onButton and onAction by the same test.
QList<CardButton> CardList::buttonsOf(const json::object &record) const
{
    if (m_spec.buttons)
        return m_spec.buttons(record);
    if (!m_spec.action)
        return {};
    const QString text = m_spec.action(record);
    if (text.isEmpty())
        return {};
    return {CardButton{text}};
}

// Places in viewport coordinates, in the order of buttonsOf, so that position k means the same
// button in painting, hit testing and the callback.
QList<QRect> CardList::buttonRects(const QModelIndex &index) const
{
    if (!index.isValid() || (!m_spec.action && !m_spec.buttons))
        return {};
    const QList<CardButton> buttons = buttonsOf(m_model->record(index.row()));
    if (buttons.isEmpty())
        return {};
    const QRect card = cardRect(visualRect(index), m_spec);
    if (m_spec.buttonsBelow) {
        // One row along the foot, each button an equal share of the card's width.
        const int n = int(buttons.size());
        // Padding and the gaps between buttons come off first: a card 332 wide with three buttons
        // leaves 332 - 32 - 16 = 284, so each is 94 wide. The division cannot meet zero, because
        // an empty list has already returned.
        const int width = std::max(0, card.width() - 2 * kPadX - kButtonGap * (n - 1)) / n;
        const int top = card.bottom() + 1 - kPadY - kActionHeight;
        QList<QRect> rects;
        for (int k = 0; k < n; ++k)
            rects << QRect(card.left() + kPadX + k * (width + kButtonGap), top, width, kActionHeight);
        return rects;
    }
    // Laid out from the right edge; together they take at most half the card. Each takes what its
    // label needs while they all fit there (a long label beside short ones is not cut); only
    // beyond that do they share the room alike.
    const int half = std::max(0, card.width() / 2 - kButtonGap * int(buttons.size() - 1));
    int needed = 0;
    for (const CardButton &b : buttons)
        needed += b.icon ? kActionHeight : KitPaint::buttonWidth(b.text, half);
    // On a card 400 wide with two buttons, half is 200 - 8 = 192. If both need 150 together, each
    // may still use up to 192; if they need more than 192, each is given a room of 96.
    const int room = needed <= half ? half : half / int(buttons.size());
    QList<QRect> rects(buttons.size());
    int right = card.right() - kPadX + 1;
    // Filled from the last button to the first because the right edge is the fixed one; the list
    // was sized beforehand, so the order still matches buttonsOf.
    for (qsizetype k = buttons.size() - 1; k >= 0; --k) {
        const int width = buttons.at(k).icon ? kActionHeight : KitPaint::buttonWidth(buttons.at(k).text, room);
        rects[k] = QRect(right - width, card.top() + (card.height() - kActionHeight) / 2, width, kActionHeight);
        right -= width + kButtonGap;
    }
    return rects;
}

QRect CardList::fieldRect(const QModelIndex &index) const
{
    if (!index.isValid() || !m_spec.field)
        return {};
    const json::object &record = m_model->record(index.row());
    const std::optional<CardField> field = m_spec.field(record);
    if (!field)
        return {};
    const QRect card = cardRect(visualRect(index), m_spec);
    const int lines = linesOf(m_spec, record);
    // Must follow the sum in cardHeight, or the box would overlap the lines or the buttons. With
    // two lines it starts 12 + 22 + 4 + 36 + 8 = 82 pixels under the card's top.
    const int top = card.top() + kPadY + kTitleRow + (lines > 0 ? 4 + lines * kLineHeight : 0) + kFieldGap;
    return QRect(card.left() + kPadX, top, card.width() - 2 * kPadX, fieldHeight(field->lines));
}

// Lays a real widget over the text box of the record with this id. An earlier editor is hidden,
// not deleted. The new one becomes a child of the viewport, because fieldRect answers in viewport
// coordinates; null just takes the current editor away.
void CardList::setEditor(QWidget *editor, const QString &id)
{
    if (m_editor && m_editor != editor)
        m_editor->hide();
    m_editor = editor;
    m_editorId = id;
    if (editor && editor->parentWidget() != viewport())
        editor->setParent(viewport());
    placeEditor();
}

void CardList::placeEditor()
{
    if (!m_editor)
        return;
    QRect place;
    for (int row = 0; row < m_model->rowCount() && place.isNull(); ++row)
        if (jtext(jf(m_model->record(row), "id")) == m_editorId)
            place = fieldRect(m_model->index(row, 0));
    // Hidden when its record is gone, has no text box or is scrolled out of view. The editor stays
    // set, so it comes back once its box is visible again.
    if (place.isEmpty() || !viewport()->rect().intersects(place)) {
        m_editor->hide();
        return;
    }
    m_editor->setGeometry(place);
    m_editor->show();
}

void CardList::updateGeometries()
{
    // The base class goes first, since the place of the editor is derived from its finished
    // geometry. scrollContentsBy keeps the same order for the scroll position.
    QListView::updateGeometries();
    placeEditor();
}

void CardList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeEditor();
}

QRect CardList::actionRect(const QModelIndex &index) const
{
    const QList<QRect> rects = buttonRects(index);
    return rects.isEmpty() ? QRect() : rects.last();
}

// Number of the enabled button under the point, or -1. A disabled button also gives -1, which is
// why mouseReleaseEvent checks the rectangles itself before it treats a release as a tap.
int CardList::buttonAt(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return -1;
    const QList<CardButton> buttons = buttonsOf(m_model->record(index.row()));
    const QList<QRect> rects = buttonRects(index);
    for (qsizetype k = 0; k < std::min(buttons.size(), rects.size()); ++k)
        if (buttons.at(k).enabled && rects.at(k).contains(pos))
            return int(k);
    return -1;
}

QModelIndex CardList::actionAt(QPoint pos) const
{
    return buttonAt(pos) >= 0 ? indexAt(pos) : QModelIndex();
}

void CardList::tap(int row)
{
    if (!m_spec.onTap || row < 0 || row >= m_model->rowCount())
        return;
    // The callback may replace the records or this list: it gets copies.
    const json::object record = m_model->record(row);
    auto onTap = m_spec.onTap;
    onTap(row, record);
}

void CardList::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+C copies the focused card as it reads: its title and lines.
    if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
        const json::object &record = recordsModel()->record(currentIndex().row());
        QStringList text;
        if (m_spec.title)
            text << m_spec.title(record);
        if (m_spec.lines)
            text << m_spec.lines(record);
        QGuiApplication::clipboard()->setText(text.join(QLatin1Char('\n')));
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Without onTap these keys go on to QListView. With it, the event is accepted first and
        // nothing of the list is used after the call, because the callback may replace it.
        if (currentIndex().isValid() && m_spec.onTap) {
            event->accept();
            tap(currentIndex().row());
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void CardList::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // A press that starts on a button never becomes a tap on the card.
        m_pressedButton = buttonAt(pos);
        // Remembers the card for a possible tap. An invalid index after a press on a button cannot
        // match a card on release.
        m_pressedCard = m_controls.press(pos) ? QModelIndex() : indexAt(pos);
    }
    viewport()->update();
    QListView::mousePressEvent(event);
}

void CardList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QPersistentModelIndex card = indexAt(pos);
    const int button = buttonAt(pos);
    // move(pos) stands first so that it runs on each event; the comparisons after it may be
    // skipped. Repainting only on a change keeps plain mouse movement cheap.
    const bool changed = m_controls.move(pos) || card != m_hoveredCard || button != m_hoveredButton;
    m_hoveredButton = button;
    m_hoveredCard = card;
    if (changed) {
        viewport()->update();
        const bool hand = m_controls.overControl() || (card.isValid() && m_spec.onTap);
        viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    QListView::mouseMoveEvent(event);
}

// Settles what the click meant before any callback runs: a button, the text box or the card, in
// that order. The press state is cleared and the base class has finished by then, so a callback is
// free to change the records.
void CardList::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const bool left = event->button() == Qt::LeftButton;
    const int pressedButton = std::exchange(m_pressedButton, -1);
    QModelIndex action = left ? m_controls.release(pos) : QModelIndex();
    // Pressing button 0 and releasing on button 1 stays within one card, so the card index alone
    // would let it through.
    if (action.isValid() && buttonAt(pos) != pressedButton)
        action = QModelIndex(); // released on another button of the same card
    const QModelIndex card = indexAt(pos);
    bool onAButton = false;
    // Disabled buttons count here too, so a click on one does not open the card behind it.
    for (const QRect &r : buttonRects(card))
        onAButton = onAButton || r.contains(pos);
    const bool tapped = left && !action.isValid() && card.isValid() && card == m_pressedCard && !onAButton;
    m_pressedCard = QPersistentModelIndex();
    viewport()->update();
    QListView::mouseReleaseEvent(event);
    if (action.isValid()) {
        const int row = action.row();
        const json::object record = m_model->record(row);
        if (m_spec.buttons) {
            if (auto onButton = m_spec.onButton)
                onButton(row, record, pressedButton);
        } else if (auto onAction = m_spec.onAction) {
            onAction(row, record);
        }
    } else if (tapped && m_spec.onField && fieldRect(card).contains(pos)) {
        const json::object record = m_model->record(card.row());
        auto onField = m_spec.onField;
        onField(card.row(), record);
    } else if (tapped) {
        tap(card.row());
    }
}

bool CardList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave) {
        // No move event arrives from outside the viewport, so the hover would stay painted without
        // this reset.
        m_controls.leave();
        m_hoveredCard = QPersistentModelIndex();
        m_hoveredButton = -1;
        m_pressedButton = -1;
        viewport()->update();
    }
    if (event->type() == QEvent::ToolTip) {
        // An icon button is named by its tooltip.
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            const QList<CardButton> buttons = buttonsOf(m_model->record(index.row()));
            const QList<QRect> rects = buttonRects(index);
            for (qsizetype k = 0; k < std::min(buttons.size(), rects.size()); ++k) {
                // Disabled icon buttons are named as well. Returning true ends the event here, so
                // the base class does not answer it with a tooltip of its own.
                if (buttons.at(k).icon && rects.at(k).contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), plainToolTip(buttons.at(k).text), viewport(), rects.at(k));
                    return true;
                }
            }
        }
    }
    return QListView::viewportEvent(event);
}

void CardList::paintEvent(QPaintEvent *event)
{
    // The base class paints first; the text for an empty list is then drawn on the same viewport,
    // wrapped inside a margin of 24 pixels.
    QListView::paintEvent(event);
    if (m_model->rowCount() > 0 || m_emptyText.isEmpty())
        return;
    QPainter painter(viewport());
    QFont font;
    KitStyle::setTextSize(font, 14);
    painter.setFont(font);
    painter.setPen(KitColors::grey);
    painter.drawText(viewport()->rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
}
