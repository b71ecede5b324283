// The kit's form and display controls: labels, inputs, drop-downs, buttons, tiles, badges, tables
// and the small panels the cashier dialogs share.
#include "core/async.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Room for the drawn arrow and the box's padding beside the widest item; the widest a drop-down
// grows for its items.
// The text's room is the box less its left padding, the right padding and the drop-down button
// in it, and the borders.
constexpr int kArrowRoom = 66;
constexpr int kWidest = 320;
// The style draws a drop-down's text a pixel in from each side of its text field.
constexpr int kTextInset = 2;

// A form that shows text fields its caller keeps. The caller's fields outlive every redraw (they
// hold the typed text, the cursor and the focus), so when a form is rebuilt or closed it hands
// them back to their home instead of deleting them with itself.
class BorrowingForm : public QWidget
{
public:
    // `fallbackHome` takes fields that had no parent when first borrowed, so they are freed with it.
    BorrowingForm(QWidget *fallbackHome) : m_fallbackHome(fallbackHome) {}

    ~BorrowingForm() override
    {
        for (const QPointer<TextField> &field : std::as_const(m_fields)) {
            if (!field || !isAncestorOf(field))
                continue; // already taken by a newer form, or gone
            const QVariant home = field->property(homeKey);
            auto *homeWidget = qobject_cast<QWidget *>(home.value<QPointer<QObject>>().data());
            // A home that no longer exists means its owner is gone: the field goes with the form.
            if (homeWidget) {
                field->hide();
                field->setParent(homeWidget);
            }
        }
    }

    // Puts the field into `layout`, remembering where it came from the first time.
    void borrow(TextField *field, QBoxLayout *layout)
    {
        if (!field->property(homeKey).isValid()) {
            QObject *home = field->parentWidget() ? field->parentWidget() : m_fallbackHome.data();
            field->setProperty(homeKey, QVariant::fromValue(QPointer<QObject>(home)));
        }
        const QWidget *focused = QApplication::focusWidget();
        const bool hadFocus = focused && (focused == field || field->isAncestorOf(focused));
        layout->addWidget(field);
        field->show();
        if (hadFocus)
            field->setFocus();
        m_fields.append(field);
    }

private:
    static constexpr const char *homeKey = "kitHome";
    QPointer<QWidget> m_fallbackHome;
    QList<QPointer<TextField>> m_fields;
};

// A drop-down drawing its own chevron: the style sheet's arrow would need an image file.
class KitComboBox : public QComboBox
{
public:
    KitComboBox()
    {
        // The wheel scrolls the page under the pointer; it changes the value only once the
        // user has picked the drop-down (a click or Tab gives it focus, a wheel does not).
        setFocusPolicy(Qt::StrongFocus);
        // Items filled in later (departments after their load) widen the box to their longest.
        const auto remeasure = [this] { updateGeometry(); };
        connect(model(), &QAbstractItemModel::rowsInserted, this, remeasure);
        connect(model(), &QAbstractItemModel::rowsRemoved, this, remeasure);
        connect(model(), &QAbstractItemModel::modelReset, this, remeasure);
        connect(this, &QComboBox::currentTextChanged, this, [this] { updateTip(); });
    }

    // The current choice as the box shows it: cut to its text field with "…" when too long.
    QString shownText(const QStyleOptionComboBox &option) const
    {
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        return fontMetrics().elidedText(option.currentText, Qt::ElideRight, std::max(0, field.width() - kTextInset));
    }

    void updateTip()
    {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QString shown = shownText(option);
        // A record's name shown as it is: a tooltip would read markup in it.
        setToolTip(shown == option.currentText ? QString() : plainToolTip(option.currentText));
    }

    // As wide as its longest item, within reason: a filter must read "All Departments", not
    // "All Depar"; a long record name is cut rather than pushing a form off the display.
    QSize minimumSizeHint() const override
    {
        QSize hint = QComboBox::minimumSizeHint();
        int widest = 0;
        const QFontMetrics metrics(font());
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
        hint.setWidth(std::max(hint.width(), std::min(widest + kArrowRoom, kWidest)));
        return hint;
    }
    QSize sizeHint() const override
    {
        QSize hint = QComboBox::sizeHint();
        hint.setWidth(std::max(hint.width(), minimumSizeHint().width()));
        return hint;
    }

protected:
    // The list opens on Alt+Down or F4 only: a blank is part of what is typed ahead ("dr. g"),
    // never a key that opens the list and picks whatever is under it.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, event->modifiers(), QStringLiteral(" "),
                            event->isAutoRepeat());
            QComboBox::keyPressEvent(&typed);
            event->setAccepted(typed.isAccepted());
            return;
        }
        QComboBox::keyPressEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QComboBox::resizeEvent(event);
        updateTip();
    }

    void wheelEvent(QWheelEvent *event) override
    {
        if (!hasFocus()) {
            event->ignore();
            return;
        }
        QComboBox::wheelEvent(event);
    }

    // A choice longer than the box ends in "…" (whole in the tooltip): cut mid-word without a
    // mark, it reads as a different, shorter choice.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        option.currentText = shownText(option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        painter.end();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(isEnabled() ? KitColors::grey : QColor(0xCB, 0xD5, 0xE1), 1.6, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        const QPointF c(width() - 16.0, height() / 2.0);
        p.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
    }
};

void setEditorHint(TextField *field, Qt::InputMethodHints hints)
{
    if (field->lineEdit())
        field->lineEdit()->setInputMethodHints(hints);
    else if (field->textEdit())
        field->textEdit()->setInputMethodHints(hints);
}

} // namespace

// ---- Form controls ---------------------------------------------------------------------------

namespace {

// Enter that reached the form unhandled (a one-line field hands it on after its own signal; a
// multi-line field keeps it for a new line) presses the form's button.
class FormDefault : public QObject
{
public:
    FormDefault(QWidget *form, QAbstractButton *button) : QObject(form), m_button(button) { form->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) || !m_button || !m_button->isEnabled()
            || !m_button->isVisibleTo(m_button->window()))
            return false;
        m_button->click();
        return true;
    }

private:
    QPointer<QAbstractButton> m_button;
};

// Down in a search field hands the keys to its results.
class DownTo : public QObject
{
public:
    DownTo(QWidget *field, QWidget *list) : QObject(field), m_list(list) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Down
            || static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier || !m_list
            || !(m_list->focusPolicy() & Qt::TabFocus) || !m_list->isVisible())
            return false;
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QPointer<QWidget> m_list;
};

} // namespace

void downArrowTo(TextField *field, QWidget *list)
{
    if (field && field->lineEdit() && list)
        new DownTo(field->lineEdit(), list);
}

void setFormDefault(QWidget *form, QAbstractButton *button)
{
    if (form && button)
        new FormDefault(form, button);
}

void dialogStartsAt(QWidget *field)
{
    if (field)
        field->setProperty("kitStartsHere", true);
}

QLabel *WebKit::lbl(const QString &text)
{
    auto *label = plainLabel(text);
    label->setProperty("kit", "label");
    // 10 px above and 4 px below, whatever the style sheet does with fonts.
    label->setContentsMargins(0, 10, 0, 4);
    return label;
}

TextField *WebKit::tf(TfOptions options)
{
    auto *field = new TextField(options.lines);
    field->setHint(options.hint);
    // Only a hint for an on-screen keyboard: typed letters still arrive, because screens validate
    // the text themselves and show their own message for it.
    if (options.number)
        setEditorHint(field, Qt::ImhDigitsOnly);
    if (options.digitsOnly)
        keepDigitsOnly(field);
    if (options.width > 0)
        field->setFixedWidth(options.width);
    if (options.onChanged) {
        QObject::connect(field, &TextField::textChanged, field,
                         [onChanged = std::move(options.onChanged)](const QString &text) { onChanged(text); });
    }
    return field;
}

QComboBox *WebKit::dd(const QString &value, const Options &options,
                      std::function<void(std::optional<QString>)> onChanged)
{
    auto *box = new KitComboBox;
    box->setProperty("kit", "dd");
    // As wide as its place: long labels must not widen the form.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(4);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    int chosen = -1;
    for (const auto &[optionValue, label] : options) {
        box->addItem(label, optionValue);
        if (chosen < 0 && optionValue == value)
            chosen = box->count() - 1;
    }
    box->setCurrentIndex(chosen);
    if (onChanged) {
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [box, onChanged = std::move(onChanged)](int index) {
            if (index < 0)
                onChanged(std::nullopt);
            else
                onChanged(box->itemData(index).toString());
        });
    }
    return box;
}

QPushButton *WebKit::refreshBtn(std::function<void()> onPressed, const QString &label)
{
    QPushButton *b = btn(label, std::move(onPressed), BtnOptions{.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
    b->setObjectName(QStringLiteral("refresh"));
    if (label.isEmpty())
        b->setToolTip(QStringLiteral("Refresh"));
    return b;
}

QPushButton *WebKit::btn(const QString &label, std::function<void()> onPressed, BtnOptions options)
{
    auto *button = new QPushButton(label);
    button->setProperty("kit", "btn");
    button->setCursor(Qt::PointingHandCursor);
    if (!options.icon.isNull()) {
        button->setIcon(options.icon);
        button->setIconSize(QSize(15, 15));
    }
    QString variant;
    if (options.danger)
        variant = QStringLiteral("danger");
    else if (options.primary)
        variant = QStringLiteral("primary");
    else
        variant = QStringLiteral("outlined");
    button->setProperty("variant", variant);

    // The three fixed looks come from the application style sheet; a caller's colour needs a
    // sheet of its own on this button.
    if (options.color && !options.danger) {
        const QColor color = *options.color;
        if (options.primary) {
            const QColor hover = color.darker(115);
            button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; }"
                                                 "QPushButton:hover { background: %2; border-color: %2; }"
                                                 "QPushButton:focus { border: 2px solid #0F172A; padding: 6px 15px; }"
                                                 "QPushButton:disabled { background: #E2E8F0; color: #94A3B8;"
                                                 " border-color: #E2E8F0; }")
                                      .arg(KitStyle::css(color), KitStyle::css(hover)));
        } else {
            QColor border = color;
            border.setAlphaF(0.4);
            QColor hover = color;
            hover.setAlphaF(0.06);
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; }"
                                                 "QPushButton:hover { background: %3; }"
                                                 "QPushButton:focus { border: 2px solid %1; padding: 6px 15px; }"
                                                 "QPushButton:disabled { color: #94A3B8; border-color: #E2E8F0; }")
                                      .arg(KitStyle::css(color), KitStyle::css(border), KitStyle::css(hover)));
        }
        button->setProperty("tint", color);
    }

    if (!onPressed) {
        button->setEnabled(false);
    } else {
        QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] { onPressed(); });
    }
    return button;
}

// ---- Display ---------------------------------------------------------------------------------

QLabel *WebKit::center(const QString &text)
{
    auto *label = plainLabel(clipText(text));
    label->setProperty("kit", "center");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(24, 24, 24, 24);
    return label;
}

QWidget *WebKit::heading(const QString &text, const QIcon &icon)
{
    auto *box = new QWidget;
    box->setProperty("kit", "headingRow");
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);
    if (!icon.isNull()) {
        auto *mark = plainLabel();
        mark->setPixmap(icon.pixmap(16, 16));
        mark->setFixedSize(16, 16);
        layout->addWidget(mark);
    }
    auto *label = plainLabel(text);
    label->setProperty("kit", "heading");
    label->setObjectName(QStringLiteral("headingText"));
    layout->addWidget(label);
    layout->addStretch();
    return box;
}

QWidget *WebKit::stat(const QString &label, const QString &value, std::optional<QColor> colour,
                      std::optional<QColor> border)
{
    auto *tile = new QFrame;
    tile->setProperty("kit", "stat");
    // Tiles of one row share it equally.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHorizontalStretch(1);
    tile->setSizePolicy(policy);
    tile->setMinimumWidth(0);
    if (border) {
        tile->setProperty("bordered", true);
        tile->setStyleSheet(QStringLiteral("QFrame[kit=\"stat\"] { border: 2px solid %1; }").arg(KitStyle::css(*border)));
    }
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(4);
    auto *labelText = plainLabel(label);
    labelText->setProperty("kit", "statLabel");
    labelText->setObjectName(QStringLiteral("statLabel"));
    // A tile narrower than its label wraps it rather than cutting it. In a wrapping row the tiles
    // of a line are as tall as the tallest: labels stay at the top, figures level at the foot.
    labelText->setWordWrap(true);
    labelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tile->setProperty("fillsLine", true);
    auto *valueText = plainLabel(value);
    valueText->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    valueText->setProperty("kit", "statValue");
    valueText->setObjectName(QStringLiteral("statValue"));
    valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QColor valueColour = colour.value_or(KitColors::ink);
    valueText->setProperty("tint", valueColour);
    if (colour)
        valueText->setStyleSheet(QStringLiteral("color: %1;").arg(KitStyle::css(*colour)));
    layout->addWidget(labelText);
    layout->addWidget(valueText);
    return tile;
}

QWidget *WebKit::stat(const QString &label, const QString &value, const StatLook &look)
{
    QWidget *tile = stat(label, value, look.tintValue ? std::optional<QColor>(look.hue) : std::nullopt);
    auto *column = static_cast<QVBoxLayout *>(tile->layout());
    auto *labelText = tile->findChild<QLabel *>(QStringLiteral("statLabel"));
    auto *valueText = tile->findChild<QLabel *>(QStringLiteral("statValue"));
    auto *mark = plainLabel();
    mark->setObjectName(QStringLiteral("statIcon"));
    const int side = look.iconBeforeValue ? 20 : 16;
    mark->setPixmap(KitIcons::icon(look.icon, look.hue).pixmap(side, side));
    mark->setFixedSize(side, side);
    auto *labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    column->removeWidget(labelText);
    labelRow->addWidget(labelText, 1);
    if (!look.iconBeforeValue)
        labelRow->addWidget(mark);
    auto *valueRow = new QHBoxLayout;
    valueRow->setSpacing(8);
    column->removeWidget(valueText);
    if (look.iconBeforeValue)
        valueRow->addWidget(mark);
    valueRow->addWidget(valueText);
    if (!look.unit.isEmpty()) {
        auto *unit = plainLabel(look.unit);
        unit->setProperty("kit", "statLabel");
        unit->setObjectName(QStringLiteral("statUnit"));
        valueRow->addWidget(unit, 0, Qt::AlignBottom);
    }
    valueRow->addStretch(1);
    column->addLayout(labelRow);
    column->addLayout(valueRow);
    return tile;
}

QPair<QColor, QColor> WebKit::statusColors(const QString &value)
{
    // Coloured by the exact text: "active" or "Active" are another status, shown grey.
    if (value == QLatin1String("ACTIVE"))
        return {QColor(0xDC, 0xFC, 0xE7), QColor(0x16, 0x65, 0x34)};
    if (value == QLatin1String("SUSPENDED"))
        return {QColor(0xFE, 0xE2, 0xE2), QColor(0x99, 0x1B, 0x1B)};
    if (value == QLatin1String("OVERDUE"))
        return {QColor(0xFF, 0xED, 0xD5), QColor(0x9A, 0x34, 0x12)};
    return {KitColors::neutralBg, KitColors::neutralText};
}

std::function<std::optional<QPair<QString, QColor>>(const json::object &)> greySubline(
    std::function<QString(const json::object &)> text)
{
    return [text = std::move(text)](const json::object &record) -> std::optional<QPair<QString, QColor>> {
        const QString line = text(record);
        if (line.isEmpty())
            return std::nullopt;
        return qMakePair(line, KitColors::grey);
    };
}

QPair<QColor, QColor> WebKit::invoiceStatusColors(const QString &status)
{
    static const QList<QPair<QString, KitColors::Tone>> tones = {
        {QStringLiteral("ISSUED"), KitColors::Tones::blueDeep},
        {QStringLiteral("PART_PAID"), KitColors::Tones::yellowDeep},
        {QStringLiteral("PAID"), KitColors::Tones::greenDeep},
        {QStringLiteral("VOID"), KitColors::Tones::redDeep},
    };
    for (const auto &[name, tone] : tones)
        if (status == name)
            return {tone.bg, tone.fg};
    return {KitColors::Tones::grey.bg, KitColors::Tones::grey.fg};
}

QLabel *WebKit::statusBadge(const QString &value)
{
    const auto [bg, fg] = statusColors(value);
    return webBadge(value, bg, fg);
}

RecordsTable *WebKit::table(QList<Column> columns, Records rows, TableOptions options)
{
    auto *view = new RecordsTable(std::move(columns), std::move(rows));
    if (options.head)
        view->setHeaderColor(*options.head);
    if (options.onTap)
        view->setOnTap(std::move(options.onTap));
    // One line per row inside the page, which does the scrolling; a screen that shows a table as
    // its whole content turns this off to let the table scroll by itself.
    view->setFitToRows(true);
    return view;
}

QLabel *WebKit::cell(const QString &text, Qt::Alignment align, bool bold, std::optional<QColor> c)
{
    auto *label = plainLabel(text);
    label->setProperty("kit", "cell");
    label->setProperty("bold", bold);
    if (bold) {
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
    }
    label->setAlignment(align | Qt::AlignVCenter);
    if (c) {
        label->setProperty("tint", *c);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(KitStyle::css(*c)));
    }
    return label;
}

QWidget *WebKit::resultCell(const json::object &row, const QString &notes)
{
    const QString result = jtext(jf(row, "result")).trimmed();
    if (result.compare(QLatin1String("see report"), Qt::CaseInsensitive) != 0)
        return cell(result.isEmpty() ? QStringLiteral("—") : result);

    QString title = jtext(jf(row, "testName"));
    if (title.isEmpty())
        title = QStringLiteral("Lab result");
    auto *chip = new QPushButton(QStringLiteral("See report"));
    chip->setProperty("kit", "chip");
    chip->setCursor(Qt::PointingHandCursor);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QPointer<QWidget> screen = m_screen;
    QObject::connect(chip, &QPushButton::clicked, chip, [this, screen, title, notes] {
        if (!screen)
            return;
        // The dialog runs on by itself; the chip has nothing to do when it closes.
        spawn(screen, seeReport(title, notes));
    });
    return chip;
}

Column WebKit::resultColumn(const QString &header, int flex, const QString &notes)
{
    auto seesReport = [](const json::object &row) {
        return jtext(jf(row, "result")).trimmed().compare(QLatin1String("see report"), Qt::CaseInsensitive) == 0;
    };
    Column column;
    column.header = header;
    column.flex = flex;
    column.kind = CellKind::Chip;
    column.pressable = seesReport;
    column.text = [seesReport](const json::object &row) {
        if (seesReport(row))
            return QStringLiteral("See report");
        const QString result = jtext(jf(row, "result")).trimmed();
        return result.isEmpty() ? QStringLiteral("—") : result;
    };
    QPointer<QWidget> screen = m_screen;
    column.onPress = [this, screen, notes](int, const json::object &row) {
        if (!screen)
            return;
        QString title = jtext(jf(row, "testName"));
        if (title.isEmpty())
            title = QStringLiteral("Lab result");
        // The dialog runs on by itself; the chip has nothing to do when it closes.
        spawn(screen, seeReport(title, notes));
    };
    return column;
}

QWidget *WebKit::resultBox(const QString &title, const QList<QPair<QString, QString>> &lines,
                           const QString &totalLabel, const QString &totalValue, const QString &extraLabel,
                           const QString &extraValue)
{
    auto *box = new QFrame;
    box->setProperty("kit", "resultBox");
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);

    auto *head = plainLabel(QStringLiteral("✓ ") + title);
    head->setProperty("kit", "resultHead");
    head->setObjectName(QStringLiteral("resultHead"));
    layout->addWidget(head);
    layout->addSpacing(2);

    auto addRow = [layout](const QString &label, const QString &value, const char *kind) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *left = plainLabel(label);
        auto *right = plainLabel(value);
        left->setProperty("kit", kind);
        right->setProperty("kit", kind);
        left->setProperty("side", "label");
        right->setProperty("side", "value");
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(left);
        row->addStretch();
        row->addWidget(right);
        layout->addLayout(row);
    };
    for (const auto &[label, value] : lines)
        addRow(label, value, "resultLine");

    auto *divider = new QFrame;
    divider->setProperty("kit", "resultDivider");
    divider->setFixedHeight(1);
    layout->addSpacing(2);
    layout->addWidget(divider);
    layout->addSpacing(2);

    addRow(totalLabel, totalValue, "resultTotal");
    if (!extraLabel.isEmpty())
        addRow(extraLabel, extraValue, "resultExtra");
    return box;
}

QWidget *WebKit::depositForm(TextField *amount, TextField *reference, TextField *notes, const QString &method,
                             std::function<void(const QString &)> onMethod, std::function<void()> redraw)
{
    auto *form = new BorrowingForm(m_screen);
    form->setProperty("kit", "depositForm");
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(lbl(QStringLiteral("Amount (UGX) *")));
    amount->setHint(QStringLiteral("0"));
    setEditorHint(amount, Qt::ImhDigitsOnly);
    form->borrow(amount, layout);
    if (redraw) {
        // Only the form that holds the field redraws: a replaced form may live on until the event
        // loop deletes it, and must not redraw a second time.
        QObject::connect(amount, &TextField::textChanged, form, [form, amount, redraw] {
            if (form->isAncestorOf(amount))
                redraw();
        });
    }

    layout->addWidget(lbl(QStringLiteral("Payment Method")));
    const Options methods = {
        {QStringLiteral("CASH"), QStringLiteral("Cash")},
        {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money")},
        {QStringLiteral("BANK"), QStringLiteral("Bank Transfer")},
        {QStringLiteral("CHEQUE"), QStringLiteral("Cheque")},
    };
    QComboBox *choice = dd(method, methods, [onMethod = std::move(onMethod)](std::optional<QString> value) {
        // An empty choice keeps the method.
        if (value && !value->isEmpty() && onMethod)
            onMethod(*value);
    });
    choice->setObjectName(QStringLiteral("paymentMethod"));
    layout->addWidget(choice);

    layout->addWidget(lbl(QStringLiteral("Reference / Receipt No.")));
    reference->setHint(QStringLiteral("Optional"));
    form->borrow(reference, layout);

    layout->addWidget(lbl(QStringLiteral("Notes")));
    notes->setHint(QStringLiteral("Optional"));
    form->borrow(notes, layout);
    return form;
}
