/*
 * Builds small form controls on Qt widgets. Some are plain Qt widgets tagged with a "kit"
 * property, while the spinner, tick box, switch and one-line label paint themselves from their
 * current state. Changes travel upward through signals: a tick box's toggle makes its column
 * gather the ticked values for a callback, and an edit in a counted field refreshes the counter
 * before the field's own signal goes out. Each composite control sets its starting state in its
 * constructor, before a caller can connect, so that state is not reported as a change.
 */
#include "kit/small_controls.h"

#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "core/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyleOptionButton>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

// ---- Progress ---------------------------------------------------------------------------------

QProgressBar *thinProgress(int maximum)
{
    auto *bar = new QProgressBar;
    bar->setProperty("kit", "thinProgress");
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // A negative maximum becomes 0, and a range of 0 to 0 is what QProgressBar shows as busy.
    bar->setRange(0, std::max(0, maximum));
    return bar;
}

Spinner::Spinner(int size, QWidget *parent) : QWidget(parent), m_size(size), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(size, size);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // At 6 degrees per 16 ms tick a full turn takes 60 ticks, a little under a second. The
        // remainder keeps the angle below 360 however long the ring runs.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

bool Spinner::isSpinning() const { return m_timer->isActive(); }

QSize Spinner::sizeHint() const { return QSize(m_size, m_size); }

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.5, m_size / 10.0);
    // A stroke is centred on its outline, so the ring is drawn in by half the pen; without this
    // its outer half would be cut off at the widget's edge. Size 28 gives a 2.8 px pen, and sizes
    // under 25 get the 2.5 px minimum.
    const QRectF ring = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    p.setPen(QPen(KitColors::faintLine, pen));
    p.drawEllipse(ring);
    p.setPen(QPen(KitColors::blue, pen, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. Subtracting the
    // angle from 90 starts the arc at the top and turns it clockwise: at m_angle 90 it starts at
    // three o'clock. The negative span trails 100 degrees further clockwise.
    p.drawArc(ring, (90 - m_angle) * 16, -100 * 16);
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor only sets the timer up; it runs from here until hideEvent, so a hidden
    // spinner asks for no repaints.
    m_timer->start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

QWidget *centredSpinner(const QString &text)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("centredSpinner"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    // This stretch and the equal one at the end share the spare height, which keeps the spinner
    // and its text in the middle.
    column->addStretch(1);
    column->addWidget(new Spinner, 0, Qt::AlignHCenter);
    if (!text.isEmpty()) {
        QLabel *line = kitText(text, TextRole::Hint);
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    column->addStretch(1);
    return box;
}

// ---- Text ---------------------------------------------------------------------------------------

namespace {

// QChar::isDigit would also accept the decimal digits of other scripts, so the range is compared
// directly.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Drops everything but 0-9 and keeps the cursor after the same digits.
class DigitsValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Repairs the input in place instead of refusing it, so a paste with spaces or dashes still
    // goes in. Only digits before the cursor move the new position on: "07a2" with the cursor at 3
    // becomes "072" with the cursor at 2. Empty input is acceptable too.
    State validate(QString &input, int &pos) const override
    {
        QString digits;
        int newPos = 0;
        for (int i = 0; i < input.size(); ++i) {
            if (isAsciiDigit(input.at(i))) {
                digits += input.at(i);
                if (i < pos)
                    ++newPos;
            }
        }
        input = digits;
        pos = newPos;
        return Acceptable;
    }
};

} // namespace

void keepDigitsOnly(TextField *field)
{
    // A field with a line edit can use the validator directly, and the line edit owns it.
    // QPlainTextEdit takes no validator, so the other branch filters the text after each change.
    if (QLineEdit *line = field->lineEdit()) {
        line->setValidator(new DigitsValidator(line));
        return;
    }
    QPlainTextEdit *edit = field->textEdit();
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        const QString text = edit->toPlainText();
        QString input = text;
        int pos = edit->textCursor().position();
        // validate() overwrites both arguments, which is why the untouched text is kept for the
        // comparison below.
        DigitsValidator().validate(input, pos);
        if (input == text)
            return;
        edit->setPlainText(input); // changes the text again: the second pass finds nothing to drop
        // setPlainText leaves the cursor at the start, so it is put back after the digits it stood
        // behind.
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(pos);
        edit->setTextCursor(cursor);
    });
}

// Counts code points. An emoji stored as a surrogate pair takes two QChars but counts once, so "a"
// followed by such an emoji has size 3 and gives 2 here.
int characterCount(const QString &text) { return int(text.toUcs4().size()); }

CountedField::CountedField(int limit, int lines, QWidget *parent)
    : QWidget(parent), m_field(new TextField(lines)), m_counter(new QLabel), m_limit(std::max(0, limit))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(m_field);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setProperty("kit", "counter");
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    connect(m_field, &TextField::textChanged, this, [this](const QString &text) {
        // The counter is refreshed first, so a listener to textChanged finds it already matching
        // the text.
        update();
        Q_EMIT textChanged(text);
    });
    update();
}

QString CountedField::text() const { return m_field->text(); }

void CountedField::setText(const QString &text) { m_field->setText(text); }

int CountedField::count() const { return characterCount(m_field->text()); }

// Inside this class the name hides QWidget::update(): a call here rewrites the counter and does
// not just ask for a repaint.
void CountedField::update()
{
    m_counter->setText(QStringLiteral("%1 / %2").arg(count()).arg(m_limit));
    // A style sheet does not re-read a changed property by itself, so the label is repolished, but
    // only when the limit is crossed. With a limit of 10 that is between 10 and 11 characters. The
    // property starts unset, which reads as false.
    if (m_counter->property("over").toBool() != isOver()) {
        m_counter->setProperty("over", isOver());
        KitStyle::repolish(m_counter);
    }
}

// ---- Choices -------------------------------------------------------------------------------------

namespace {
constexpr int kBox = 16;    // the tick box's side
constexpr int kBoxGap = 8;  // between the box and its text
} // namespace

TickBox::TickBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    setProperty("kit", "tick");
    setCursor(Qt::PointingHandCursor);
}

QSize TickBox::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(kBox + kBoxGap + metrics.horizontalAdvance(text()) + 2, std::max(kBox, metrics.height()) + 8);
}

// The whole widget takes clicks, including the gap and the text, instead of the area the style
// would work out for its own check box.
bool TickBox::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void TickBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts the 1 px outline on whole pixels. At height 24 the box runs from
    // 4.5 to 19.5 and its outline covers 4 to 20.
    const QRectF box(0.5, (height() - kBox) / 2.0 + 0.5, kBox - 1, kBox - 1);
    const bool on = isChecked();
    // Disabled is tested before ticked, so a ticked box that is disabled turns grey instead of
    // staying blue.
    if (!isEnabled()) {
        p.setPen(KitColors::faintLine);
        p.setBrush(on ? KitColors::disabledText : KitColors::headerBg);
    } else if (on) {
        p.setPen(KitColors::blue);
        p.setBrush(KitColors::blue);
    } else {
        p.setPen(underMouse() ? KitColors::disabledText : KitColors::border);
        p.setBrush(KitColors::white);
    }
    p.drawRoundedRect(box, 4, 4);
    if (on)
        KitIcons::icon(Icon::Check, KitColors::white).paint(&p, box.adjusted(2, 2, -2, -2).toRect());
    if (hasFocus()) {
        p.setPen(QPen(KitColors::lightBlue, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 5, 5);
    }
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : KitColors::disabledText);
    p.drawText(QRect(kBox + kBoxGap, 0, width() - kBox - kBoxGap, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

namespace {
constexpr int kTrackWidth = 34;
constexpr int kTrackHeight = 18;
constexpr int kTrackGap = 10;
} // namespace

Switch::Switch(const QString &text, bool on, QWidget *parent) : QCheckBox(text, parent)
{
    setProperty("kit", "switch");
    // Nobody can be connected to toggled yet, so the starting state is not announced.
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(QStringLiteral("switch"));
}

QSize Switch::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // Without a label the gap is dropped as well, leaving a width of 36.
    const int textWidth = text().isEmpty() ? 0 : kTrackGap + fm.horizontalAdvance(text());
    return QSize(kTrackWidth + textWidth + 2, std::max(kTrackHeight + 4, fm.height() + 4));
}

bool Switch::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const bool on = isChecked();
    // A disabled switch has the same fill whether on or off; only the knob's side tells the state.
    const QColor fill = !isEnabled() ? KitColors::faintLine : on ? KitColors::blue : KitColors::disabledText;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    const qreal knob = kTrackHeight - 4;
    // QRectF::right() is the true edge, here 1 + 34 = 35. The 14 px knob therefore starts at 19
    // when on and at 3 when off, 2 px inside the track either way.
    const qreal x = on ? track.right() - knob - 2 : track.left() + 2;
    p.setBrush(KitColors::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        p.setPen(QPen(KitColors::lightBlue, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), kTrackHeight / 2.0 + 1.5, kTrackHeight / 2.0 + 1.5);
    }
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : KitColors::disabledText);
    p.drawText(QRect(kTrackWidth + kTrackGap + 1, 0, width() - kTrackWidth - kTrackGap - 1, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

TickRows::TickRows(const Options &options, const QStringList &ticked, std::function<void(const QStringList &)> onChanged,
                   QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("tickRows"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const auto &[value, label] : options) {
        auto *box = new TickBox(label);
        box->setObjectName(QStringLiteral("tick:") + value);
        // Set before the connection below, so the starting ticks do not call onChanged. A value in
        // `ticked` that no option has is ignored.
        box->setChecked(ticked.contains(value));
        connect(box, &QCheckBox::toggled, this, [this] {
            // `this->` is needed because the constructor's parameter of the same name hides the
            // method.
            if (m_onChanged)
                m_onChanged(this->ticked());
        });
        column->addWidget(box);
        m_boxes.append({value, box});
    }
}

// Read from the boxes each time, so there is no second list to keep in step. The order is that of
// the options, not of the clicks.
QStringList TickRows::ticked() const
{
    QStringList values;
    for (const auto &[value, box] : m_boxes)
        if (box->isChecked())
            values << value;
    return values;
}

// Replaces the whole selection: boxes whose value is not listed are unticked, and values without a
// box are ignored.
void TickRows::setTicked(const QStringList &values)
{
    for (const auto &[value, box] : m_boxes) {
        const QSignalBlocker quiet(box); // a change made by the screen is not the user's
        box->setChecked(values.contains(value));
    }
}

// Gives null for an unknown value, and the first box if two options share a value.
TickBox *TickRows::box(const QString &value) const
{
    for (const auto &[v, box] : m_boxes)
        if (v == value)
            return box;
    return nullptr;
}

// m_expanded starts as the opposite of the wanted state so that the closing setExpanded() call
// gets past its "nothing changed" test and sets the chevron and the content's visibility. Null
// content is allowed and leaves just the head.
Collapsible::Collapsible(const QString &title, QWidget *content, bool expanded, QWidget *parent)
    : QWidget(parent), m_head(new QPushButton(title)), m_content(content), m_expanded(!expanded)
{
    setObjectName(QStringLiteral("collapsible"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_head->setObjectName(QStringLiteral("collapsibleHead"));
    m_head->setProperty("kit", "collapsibleHead");
    m_head->setCursor(Qt::PointingHandCursor);
    m_head->setIconSize(QSize(16, 16));
    // Otherwise, in a dialog, Enter could press the head and fold the group.
    m_head->setAutoDefault(false);
    column->addWidget(m_head);
    if (m_content)
        column->addWidget(m_content);
    connect(m_head, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    setExpanded(expanded);
}

void Collapsible::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_head->setIcon(KitIcons::icon(expanded ? Icon::ChevronDown : Icon::ChevronRight, KitColors::grey));
    if (m_content)
        m_content->setVisible(expanded);
    Q_EMIT toggled(expanded);
}

Chip::Chip(const QString &text, bool selected, QWidget *parent) : QPushButton(text, parent)
{
    setProperty("kit", "selectChip");
    // A chip keeps its whole label: a row too narrow for it must wrap, not squeeze it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must come before setChecked, which does nothing on a button that is not checkable.
    setCheckable(true);
    setChecked(selected);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

// ---- One line of text ---------------------------------------------------------------------------

OneLineLabel::OneLineLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Takes the free width, and gives it up first (down to "…") when the row is short of room.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFullText(text);
}

// Stores the prepared text, clipped and with line breaks turned into spaces, so fullText() returns
// that and not the argument. The size hint depends on it, hence updateGeometry().
void OneLineLabel::setFullText(const QString &text)
{
    m_text = clipText(text, kShownTextChars);
    m_text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setText(m_text);
    updateGeometry();
    update();
}

QString OneLineLabel::shownText() const
{
    const QRect room = contentsRect();
    return fontMetrics().elidedText(m_text, Qt::ElideRight, room.width());
}

// Just room for the "…", so a layout may squeeze the label that far; QLabel's own minimum would
// hold the row open for the text.
QSize OneLineLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2, fontMetrics().height());
}

QSize OneLineLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(m_text) + m.left() + m.right() + 2,
                 fontMetrics().height() + m.top() + m.bottom());
}

void OneLineLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QString shown = shownText();
    // Whether the text is cut depends on the current width, so the tooltip is decided at each
    // paint and cleared once everything fits.
    setToolTip(shown == m_text ? QString() : plainToolTip(m_text));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), int(Qt::AlignLeft | Qt::AlignVCenter), shown);
}
