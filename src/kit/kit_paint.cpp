/*
 * Paints pills, chips and buttons into rectangles of item views and follows the pointer over them.
 * The width functions give a control's size, place sets it in the cell and a painting function
 * draws it; measuring and drawing share the same padding and fonts, so a control given its full
 * width shows its whole text. PressTracker turns mouse positions into a hovered and a held index,
 * and stateOf answers the state to paint a control in.
 */
#include "kit/kit_paint.h"

#include "kit/kit_style.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>

#include <algorithm>

Pill Pill::status(const QString &value)
{
    const auto [bg, fg] = WebKit::statusColors(value);
    return {value, bg, fg, true, {}};
}

Pill Pill::network(const QString &status, const QString &label)
{
    const auto [bg, fg] = NetKit::nbadgeColors(status);
    // As nbadge: a label passed explicitly wins, even an empty one.
    return {label.isNull() ? NetKit::friendly(status) : label, bg, fg, true, {}};
}

Pill Pill::chip(const QString &text)
{
    return {text, KitColors::chipBg, KitColors::blue, true, KitColors::chipBorder};
}

namespace KitPaint {

namespace {
constexpr int pillPadding = 10;
constexpr int buttonPadding = 12;

QFont makeFont(int weight)
{
    QFont font;
    KitStyle::setTextSize(font, 12);
    font.setWeight(QFont::Weight(weight));
    return font;
}
} // namespace

namespace {

// Made again when the text zoom changes; painting asks for them on every cell.
struct Fonts
{
    // 0 differs from the 1.0 that textScale starts with, so the first call makes the fonts.
    double scale = 0;
    QFont pill, button;
    QFontMetrics pillMetrics{QFont()}, buttonMetrics{QFont()};
};

const Fonts &fonts()
{
    static Fonts made;
    if (made.scale != KitStyle::textScale()) {
        made.scale = KitStyle::textScale();
        made.pill = makeFont(QFont::DemiBold);
        made.button = makeFont(QFont::Medium);
        made.pillMetrics = QFontMetrics(made.pill);
        made.buttonMetrics = QFontMetrics(made.button);
    }
    return made;
}

} // namespace

QFont pillFont() { return fonts().pill; }

QFont buttonFont() { return fonts().button; }

int pillWidth(const QString &text, int room)
{
    // A text 40 px wide asks for 40 + 20 + 2 = 62 px. pill leaves 42 of them for the text, so it
    // is not cut.
    return std::min(room, fonts().pillMetrics.horizontalAdvance(text) + 2 * pillPadding + 2);
}

int buttonWidth(const QString &text, int room)
{
    return std::min(room, fonts().buttonMetrics.horizontalAdvance(text) + 2 * buttonPadding + 2);
}

QRect place(const QRect &cell, QSize size, Qt::Alignment align)
{
    const int y = cell.top() + (cell.height() - size.height()) / 2;
    // QRect::right() is the last pixel inside, hence the + 1: in a cell 100 wide from 0, a control
    // of 60 starts at 27 and leaves 13 free.
    if (align & Qt::AlignRight)
        return QRect(cell.right() - cellInset - size.width() + 1, y, size.width(), size.height());
    if (align & Qt::AlignHCenter)
        return QRect(cell.left() + (cell.width() - size.width()) / 2, y, size.width(), size.height());
    return QRect(cell.left() + cellInset, y, size.width(), size.height());
}

void pill(QPainter *painter, const QRect &rect, const Pill &pill)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px outline on the outermost pixels, so it stays inside
    // the rectangle.
    const QRectF shape = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = shape.height() / 2;
    painter->setBrush(pill.bg);
    if (pill.outline)
        painter->setPen(QPen(pill.edge.isValid() ? pill.edge : KitColors::border, 1));
    else
        painter->setPen(Qt::NoPen);
    painter->drawRoundedRect(shape, radius, radius);
    painter->setFont(pillFont());
    painter->setPen(pill.fg);
    const QRect text = rect.adjusted(pillPadding, 0, -pillPadding, 0);
    painter->drawText(text, Qt::AlignCenter, QFontMetrics(pillFont()).elidedText(pill.text, Qt::ElideRight, text.width()));
    painter->restore();
}

void chip(QPainter *painter, const QRect &rect, const QString &text, State state)
{
    Pill look = Pill::chip(text);
    // Pressed and Disabled take the hover background too.
    if (state != State::Normal)
        look.bg = KitColors::chipHoverBg;
    pill(painter, rect, look);
}

void button(QPainter *painter, const QRect &rect, const QString &text, State state, bool primary, bool danger,
            std::optional<QColor> color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::white, edge = KitColors::border, ink = KitColors::ink;
    // The order decides: Disabled beats danger, danger beats primary, and the colour option counts
    // only for an enabled outlined button.
    if (state == State::Disabled) {
        fill = KitColors::Tones::grey.bg;
        ink = KitColors::grey;
    } else if (danger) {
        // The "btn" rule's danger variant and its hover and pressed shades.
        fill = state == State::Pressed ? QColor(0x99, 0x1B, 0x1B)
               : state == State::Hover ? QColor(0xB9, 0x1C, 0x1C)
                                       : QColor(0xDC, 0x26, 0x26);
        edge = fill;
        ink = Qt::white;
    } else if (primary) {
        // The filled blue of the "btn" rule and its hover and pressed shades.
        fill = state == State::Pressed ? QColor(0x1E, 0x3A, 0x8A)
               : state == State::Hover ? QColor(0x1E, 0x40, 0xAF)
                                       : KitColors::blue;
        edge = fill;
        ink = Qt::white;
    } else {
        if (state != State::Normal)
            fill = state == State::Pressed ? KitColors::pressedBg : KitColors::hoverBg;
        if (color) {
            ink = *color;
            edge = *color;
            // Only the edge, a copy of the colour, is made paler; the text keeps its full
            // strength.
            edge.setAlphaF(0.4f);
        }
    }
    painter->setBrush(fill);
    painter->setPen(QPen(edge, 1));
    painter->drawRoundedRect(shape, 6, 6);
    painter->setFont(buttonFont());
    painter->setPen(ink);
    const QRect area = rect.adjusted(buttonPadding, 0, -buttonPadding, 0);
    painter->drawText(area, Qt::AlignCenter, QFontMetrics(buttonFont()).elidedText(text, Qt::ElideRight, area.width()));
    painter->restore();
}

void iconButton(QPainter *painter, const QRect &rect, const QIcon &icon, State state)
{
    button(painter, rect, QString(), state);
    constexpr int side = 16;
    // The centre of an even side is rounded down, hence the + 1: in 28 px the centre is 13, so the
    // icon starts at 6 and leaves 6 on the far side too.
    const QRect mark(rect.center().x() - side / 2 + 1, rect.center().y() - side / 2 + 1, side, side);
    icon.paint(painter, mark, Qt::AlignCenter, state == State::Disabled ? QIcon::Disabled : QIcon::Normal);
}

} // namespace KitPaint

bool PressTracker::move(QPoint pos)
{
    const QModelIndex now = m_hit(pos);
    if (now == m_hovered)
        return false;
    m_hovered = now;
    return true;
}

bool PressTracker::press(QPoint pos)
{
    // A press beside the controls stores an invalid index, so the release after it answers none.
    m_pressed = m_hit(pos);
    m_hovered = m_pressed;
    return m_pressed.isValid();
}

QModelIndex PressTracker::release(QPoint pos)
{
    const QModelIndex at = m_hit(pos);
    // Cleared whatever the outcome, so one press gives at most one click. The persistent index
    // follows its row when the model changes meanwhile and turns invalid when the row is removed.
    const QPersistentModelIndex pressed = std::exchange(m_pressed, QPersistentModelIndex());
    m_hovered = at;
    return pressed.isValid() && at == pressed ? QModelIndex(pressed) : QModelIndex();
}

void PressTracker::leave()
{
    m_hovered = QPersistentModelIndex();
    // The press is dropped as well, so a release after this answers none until there is a new
    // press.
    m_pressed = QPersistentModelIndex();
}

KitPaint::State PressTracker::stateOf(const QModelIndex &index) const
{
    // The held control stays Pressed even with the pointer elsewhere, and no other one shows Hover
    // meanwhile.
    if (m_pressed.isValid() && m_pressed == index)
        return KitPaint::State::Pressed;
    if (m_hovered.isValid() && m_hovered == index && !m_pressed.isValid())
        return KitPaint::State::Hover;
    return KitPaint::State::Normal;
}
