// Badges, chips and buttons painted by item delegates (records table, card list): thousands of rows
// cost no widget each. The looks match the widget forms (webBadge, the "chip" and "btn" rules).
#pragma once

#include <QColor>
#include <QFont>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QIcon;
class QPainter;

// A pill: its text and colours. Screens make them with the kit's functions, never with colours.
struct Pill
{
    QString text;
    QColor bg;
    QColor fg;
    bool outline = true;
    QColor edge; // the outline's colour; invalid: the kit's border

    // Coloured by the exact status text, as WebKit::statusBadge.
    static Pill status(const QString &value);
    // Coloured by the status's class, as NetKit::nbadge; the label when given, else the status in words.
    static Pill network(const QString &status, const QString &label = {});
    // The kit's blue chip.
    static Pill chip(const QString &text);
};

namespace KitPaint {

// Disabled: greyed, never hovered or pressed.
enum class State { Normal, Hover, Pressed, Disabled };

constexpr int pillHeight = 22;
constexpr int buttonHeight = 26;
// Where a painted control starts inside a cell: level with the text of the other cells.
constexpr int cellInset = 13;

QFont pillFont();   // 12 px semibold
QFont buttonFont(); // 12 px medium

// The width a pill or a button takes for the text, at most `room`.
int pillWidth(const QString &text, int room);
int buttonWidth(const QString &text, int room);

// A control of `size` placed in `cell` by the alignment (left or right, centred vertically).
QRect place(const QRect &cell, QSize size, Qt::Alignment align);

// The text is cut with "…" when the rectangle is too narrow for it.
void pill(QPainter *painter, const QRect &rect, const Pill &pill);
// The clickable blue chip.
void chip(QPainter *painter, const QRect &rect, const QString &text, State state);
// An outlined button; `primary` fills it blue, `danger` red (as the "btn" rule's danger variant).
// An outlined one in `color` has its text in it and its border in it at 40 % opacity (the kit's
// btn colour option).
void button(QPainter *painter, const QRect &rect, const QString &text, State state, bool primary = false,
            bool danger = false, std::optional<QColor> color = std::nullopt);
// A small square outlined button with the icon in its middle.
constexpr int iconButtonSide = 28;
void iconButton(QPainter *painter, const QRect &rect, const QIcon &icon, State state);

} // namespace KitPaint

// Which painted control the pointer is over and which one is held down, for a view whose delegate
// paints clickable controls. `hit` answers the index whose control holds the point (invalid when
// none).
class PressTracker
{
public:
    explicit PressTracker(std::function<QModelIndex(QPoint)> hit) : m_hit(std::move(hit)) {}

    // True when what is under the pointer changed (the view repaints).
    bool move(QPoint pos);
    // True when the press landed on a control.
    bool press(QPoint pos);
    // The control released on: valid only when pressed and released on the same one.
    QModelIndex release(QPoint pos);
    void leave();

    KitPaint::State stateOf(const QModelIndex &index) const;
    bool overControl() const { return m_hovered.isValid(); }

private:
    std::function<QModelIndex(QPoint)> m_hit;
    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_pressed;
};
