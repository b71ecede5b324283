// The kit's dialogs and pickers, and the password field.
//
// Every dialog is a child of the calling screen, so it goes when the screen goes, and is awaited
// through a Pending on its `finished` (never exec()): the screen's coroutine stays suspended while
// the event loop runs, and tests can drive the dialog meanwhile.
#include "kit/screen_fit.h"
#include "kit/web_kit.h"
#include "kit/info_dialog.h"
#include "kit/action_dialog.h"
#include "kit/load_ticket.h"
#include "kit/patient_picker.h"
#include "kit/plain_text.h"

#include "core/pending.h"
#include "core/api/request_key.h"
#include "core/common.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"

#include <QAction>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QListView>
#include <QShowEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QDate kFirstDay(2000, 1, 1);
const QDate kLastDay(2100, 1, 1);

// ---- Icons, from the kit's icon set ------------------------------------------------------------

QIcon eyeIcon(bool crossed) { return KitIcons::icon(crossed ? Icon::EyeOff : Icon::Eye, KitColors::grey); }
QIcon calendarIcon() { return KitIcons::icon(Icon::Calendar, KitColors::grey); }
QIcon documentIcon() { return KitIcons::icon(Icon::Document, KitColors::blue); }

// ---- The dialog frame shared by every dialog of the kit -----------------------------------------

enum class Look { Outlined, Primary, Danger };

QPushButton *kitButton(const QString &label, Look look)
{
    auto *button = new QPushButton(label);
    button->setProperty("kit", "btn");
    if (look == Look::Primary)
        button->setProperty("variant", "primary");
    else if (look == Look::Danger)
        button->setProperty("variant", "danger");
    // Enter must never press a button just because it happens to have the focus.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Title, a vertically scrolling body box of a fixed width, and a row of buttons on the right.
class KitDialog : public QDialog
{
public:
    KitDialog(QWidget *parent, const QString &title, std::optional<QColor> titleColor, int width,
              const QIcon &icon = QIcon())
        : QDialog(parent), m_width(width)
    {
        // Where the keys go back to once it closes: the control that opened it, in whichever
        // window holds it (another dialog, for a picker opened from a form).
        QWidget *opener = QApplication::focusWidget();
        if (opener && !opener->isVisible())
            opener = nullptr; // still in a dialog that has just closed
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && !modal->isVisible())
            modal = nullptr;
        if (!opener && modal)
            opener = modal->focusWidget(); // a form not yet given the keys back by the one before
        m_opener = opener;
        m_under = opener ? opener->window() : modal ? modal : parent ? parent->window() : nullptr;
        setWindowTitle(title);
        setWindowModality(Qt::WindowModal);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 16);
        layout->setSpacing(14);
        // The window follows its content: a redraw that adds lines makes it taller.
        layout->setSizeConstraint(QLayout::SetFixedSize);

        if (!title.isEmpty()) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            if (!icon.isNull()) {
                auto *mark = plainLabel();
                mark->setPixmap(icon.pixmap(20, 20));
                row->addWidget(mark, 0, Qt::AlignTop);
            }
            auto *heading = plainLabel(title);
            heading->setObjectName(QStringLiteral("dialogTitle"));
            heading->setTextFormat(Qt::PlainText);
            heading->setWordWrap(true);
            QString css = QStringLiteral("font-size: 18px; font-weight: 600;");
            if (titleColor)
                css += QStringLiteral(" color: %1;").arg(KitStyle::css(*titleColor));
            heading->setStyleSheet(KitStyle::inPoints(css));
            row->addWidget(heading, 1);
            layout->addLayout(row);
        }

        m_scroll = new QScrollArea;
        m_scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop that shows nothing: it follows the focus
        m_scroll->setObjectName(QStringLiteral("dialogBody"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setFixedWidth(width);
        layout->addWidget(m_scroll);

        m_buttons = new QHBoxLayout;
        m_buttons->setSpacing(8);
        m_buttons->addStretch(1);
        layout->addLayout(m_buttons);

        // Ctrl+W closes the dialog as Esc does: nothing is sent.
        auto *close = new QAction(this);
        close->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)});
        close->setShortcutContext(Qt::WindowShortcut);
        connect(close, &QAction::triggered, this, &QDialog::reject);
        addAction(close);
    }

    QPushButton *addButton(const QString &label, Look look)
    {
        QPushButton *button = kitButton(label, look);
        m_buttons->addWidget(button);
        m_buttonList << button;
        buttonsLast();
        return button;
    }

    // Buttons before the ones added, in place of the last set.
    void setLeadButtons(const QList<QPushButton *> &buttons)
    {
        for (const QPointer<QPushButton> &old : std::as_const(m_lead))
            if (old) {
                m_buttons->removeWidget(old);
                m_buttonList.removeAll(old);
                old->hide();
                old->deleteLater(); // later: the press that asked for the redraw may be its own
            }
        m_lead.clear();
        int at = 1; // after the stretch
        for (QPushButton *button : buttons) {
            m_buttons->insertWidget(at++, button);
            button->show(); // at once, as the body's own controls are
            m_lead << button;
        }
        for (auto it = m_lead.crbegin(); it != m_lead.crend(); ++it)
            m_buttonList.prepend(*it);
        buttonsLast();
    }

    // A body built once.
    void setBody(QWidget *body)
    {
        placeBody(body ? body : new QWidget);
        fitHeight();
    }

    // A body rebuilt by every redraw; `enabled` (when given) decides whether `action` can be pressed.
    void setBuilder(std::function<QWidget *()> build, std::function<bool()> enabled = {},
                    QPushButton *action = nullptr)
    {
        m_build = std::move(build);
        m_enabled = std::move(enabled);
        m_action = action;
        redraw();
    }

    void redraw()
    {
        // A builder asking for a redraw while it builds gets the body it is building.
        if (!m_build || m_building)
            return;
        m_building = true;
        // A field the screen keeps across redraws moves into the new body and loses the focus on
        // the way; its focus, cursor and selection come back so typing goes on.
        KeepFocus keep(this);
        const int scrolled = m_scroll->verticalScrollBar()->value();
        QWidget *old = m_scroll->takeWidget();
        QWidget *fresh = m_build();
        placeBody(fresh ? fresh : new QWidget);
        if (old && old != fresh) {
            // Later: the redraw may come from a signal of a widget inside the old body.
            old->hide();
            old->deleteLater();
        }
        m_building = false;
        if (m_action)
            m_action->setEnabled(!m_enabled || m_enabled());
        if (m_afterRedraw)
            m_afterRedraw();
        fitHeight();
        keep.restore();
        QTimer::singleShot(0, m_scroll, [scroll = m_scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
    }

    // The body box as tall as its content, up to what the display leaves once the title, the
    // buttons and a title bar have their room; beyond that it scrolls, so the buttons always show.
    void fitHeight()
    {
        QWidget *body = m_scroll->widget();
        if (!body)
            return;
        if (body->layout())
            body->layout()->activate();
        const int hinted = body->hasHeightForWidth() ? body->heightForWidth(m_width) : body->sizeHint().height();
        const int wanted = std::max(hinted, body->minimumHeight());
        layout()->activate();
        // The layout counts the body box at its hint kept within its limits: the rest is around it.
        const int boxHint = std::clamp(m_scroll->sizeHint().height(), m_scroll->minimumHeight(), m_scroll->maximumHeight());
        const int around = std::max(0, layout()->sizeHint().height() - boxHint);
        const int most = std::max(120, ScreenFit::room(parentWidget() ? parentWidget() : this).height() - around);
        m_scroll->setFixedHeight(std::clamp(wanted, 0, most));
        if (isVisible()) {
            layout()->activate();
            ScreenFit::place(this, false);
        }
    }

private:
    void placeBody(QWidget *body)
    {
        m_scroll->setWidget(body);
        // A body that grows or shrinks in place (rows shown under a search) refits the dialog
        // without being built again.
        body->installEventFilter(this);
        body->show();
        buttonsLast();
    }

    // The body's fields come first in the Tab order and the buttons last, whenever either was
    // made.
    void buttonsLast()
    {
        QWidget *body = m_scroll->widget();
        QWidget *last = nullptr;
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (body && body->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
                last = w;
        for (QPushButton *button : std::as_const(m_buttonList)) {
            if (!button)
                continue;
            if (last)
                QWidget::setTabOrder(last, button);
            last = button;
        }
    }

    // The first field of the body that takes the keyboard; none when it has none.
    QWidget *firstField() const
    {
        QWidget *body = m_scroll->widget();
        if (!body)
            return nullptr;
        // A field the form marked as where its work starts (the amount of a payment).
        const QList<QWidget *> inBody = body->findChildren<QWidget *>();
        for (QWidget *w : inBody)
            if (w->property("kitStartsHere").toBool() && w->isEnabled() && w->isVisibleTo(this))
                return w;
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (body->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()
                && w->isVisibleTo(this) && !w->focusProxy())
                return w;
        }
        return nullptr;
    }

    // Closed: the window it was opened from takes the keys again, with the control that opened it
    // (a form's field, when a picker was opened from a form), unless a dialog opened since holds
    // them.
    void done(int result) override
    {
        // Held while its action runs: only the action's own end closes it.
        if (m_holding && result != QDialog::Accepted)
            return;
        const QPointer<QWidget> under = m_under;
        const QPointer<QWidget> opener = m_opener;
        QDialog::done(result);
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == this || (modal && !modal->isVisible()))
            modal = nullptr;
        QWidget *back = under && under->isVisible() ? under.data() : modal ? modal : parentWidget() ? parentWidget()->window() : nullptr;
        if (modal && modal != back)
            return; // opened since, it has them
        if (!back || !back->isVisible())
            return;
        if (!back->isActiveWindow())
            back->activateWindow();
        if (opener && opener->window() == back && opener->isVisible() && opener->isEnabled()) {
            opener->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The control that opened it is gone (its page drew itself again after the save) or
        // waits on the write it started: the keys go to the first field of the page it was
        // opened for, never to whatever heads the window (the header's profile chip).
        QWidget *page = parentWidget();
        if (page && page->window() == back && page->isVisible())
            if (QWidget *first = firstFieldOf(page))
                first->setFocus(Qt::OtherFocusReason);
    }

public:
    // While held, Escape, Ctrl+W, "Cancel" and the window's close do nothing.
    void setHolding(bool holding) { m_holding = holding; }
    bool isHolding() const { return m_holding; }
    // Run after every redraw (buttons that follow what the body holds).
    void setAfterRedraw(std::function<void()> after) { m_afterRedraw = std::move(after); }

    // After its action has saved: when the action's redraw took the control that opened it away
    // and the keys with it, they go to the first field of the page, not to whatever heads the
    // window; a control of the page that holds them, or another dialog, keeps them.
    void settleKeysAfterSave(QWidget *page) const
    {
        if ((m_opener && m_opener->isVisible()) || !page || !page->isVisible())
            return;
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != this && modal->isVisible())
            return;
        QWidget *focused = QApplication::focusWidget();
        if (focused && focused != this && !isAncestorOf(focused) && page->isAncestorOf(focused) && focused->isVisible())
            return;
        if (QWidget *first = firstFieldOf(page))
            first->setFocus(Qt::OtherFocusReason);
    }

private:
    // The first text field or drop-down of `page` in Tab order, else its first control that
    // takes the Tab key; none when it holds neither.
    static QWidget *firstFieldOf(QWidget *page)
    {
        QWidget *control = nullptr;
        for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
            if (!page->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(page)
                || w->focusProxy())
                continue;
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QComboBox *>(w)
                || qobject_cast<QAbstractSpinBox *>(w))
                return w;
            if (!control)
                control = w;
        }
        return control;
    }

protected:
    // The body's layout has settled after a change of what it holds (Qt's layout sees the
    // request before a filter does): the box follows its new height. A body being built or
    // swapped is fitted once it is placed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest && !m_building && watched == m_scroll->widget())
            fitHeight();
        return QDialog::eventFilter(watched, event);
    }

    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        ScreenFit::place(this);
        // However it was opened (a key in a dialog that has just closed, the pointer), the keys
        // are its own.
        if (!isActiveWindow())
            activateWindow();
        if (m_focused)
            return;
        m_focused = true;
        // Opens in its first field; a dialog without one on its default button (the last button
        // pressed by Enter anyway), never on nothing.
        QWidget *first = firstField();
        if (!first) {
            for (QPushButton *button : std::as_const(m_buttonList))
                if (button && button->isDefault() && button->isEnabled())
                    first = button;
        }
        if (first)
            first->setFocus(Qt::TabFocusReason);
    }

private:

    int m_width;
    QPointer<QWidget> m_opener;
    QPointer<QWidget> m_under;
    QScrollArea *m_scroll;
    QHBoxLayout *m_buttons;
    std::function<QWidget *()> m_build;
    std::function<bool()> m_enabled;
    QPointer<QPushButton> m_action;
    QList<QPointer<QPushButton>> m_buttonList;
    QList<QPointer<QPushButton>> m_lead;
    bool m_building = false;
    bool m_focused = false;
    bool m_holding = false;
    std::function<void()> m_afterRedraw;
};

// Opens the dialog window-modal. Callers keep the result in a variable before awaiting it: GCC 12
// destroys a lambda made inside a co_await expression twice. Settles once it has closed: with `onAccept`'s value when it was
// accepted, none when it was rejected or destroyed with its screen. `onAccept` runs while the
// dialog still exists, so it can read the dialog's inputs; the dialog is deleted later, so the
// awaiting code never touches it after the await.
template<typename T>
Pending<std::optional<T>> opened(QDialog *dialog, std::function<T()> onAccept)
{
    Pending<std::optional<T>> closed;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, closed, onAccept](int result) mutable {
        if (result == QDialog::Accepted)
            closed.resolve(std::optional<T>(onAccept()));
        else
            closed.resolve(std::nullopt);
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.resolve(std::nullopt); });
    dialog->open();
    return closed;
}

Pending<std::optional<bool>> opened(QDialog *dialog)
{
    return opened<bool>(dialog, [] { return true; });
}

// Shown until it is closed; true when the action was pressed. The dialog stays (hidden), so it
// can be shown again with what was typed.
Pending<bool> shownOnce(QDialog *dialog)
{
    Pending<bool> closed;
    auto *once = new QObject(dialog);
    QObject::connect(dialog, &QDialog::finished, once, [closed, once](int result) mutable {
        closed.resolve(result == QDialog::Accepted);
        once->deleteLater();
    });
    QObject::connect(once, &QObject::destroyed, [closed]() mutable { closed.resolve(false); });
    dialog->open();
    return closed;
}

// The life of a dialog with an action: shown; when its action is pressed, closed, then the action
// runs with the dialog's request keys; when the action's write failed or its answer did not
// arrive, shown again as it was. `firstClose` settles at the first close, `ended` once it has
// closed for good (a failure the action lets through rejects it). The dialog is deleted at the end.
QCoro::Task<void> dialogRounds(QPointer<QWidget> screen, QPointer<KitDialog> frame, Action action,
                               Pending<bool> firstClose, Pending<bool> ended, bool awaited)
{
    const auto keys = std::make_shared<RequestKeys>();
    std::exception_ptr failure;
    bool pressed = false;
    for (;;) {
        if (!frame)
            break;
        auto showing = shownOnce(frame);
        pressed = co_await std::move(showing);
        firstClose.resolve(pressed);
        if (!pressed || !action || !screen)
            break;
        keys->beginTry();
        try {
            auto acting = [&] {
                RequestKeyScope scope(keys);
                return action();
            }();
            co_await std::move(acting);
        } catch (const ScreenClosed &) {
            break;
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        if (keys->outcome() == RequestKeys::Outcome::None) {
            if (frame && screen)
                frame->settleKeysAfterSave(screen);
            break;
        }
        // Failed or unclear: again, with what was typed and, after an unclear answer, the same keys.
    }
    if (awaited) {
        // The caller deletes the dialog once it has read what was typed (WebKit::dialog).
        if (failure)
            ended.rejectWith(failure);
        else
            ended.resolve(pressed);
        co_return;
    }
    // The caller resumed at the first close from a queued call and reads the fields then; one
    // queued hop more puts the deletion after it.
    Pending<bool> hop;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [hop]() mutable { hop.resolve(true); }, Qt::QueuedConnection);
    co_await hop;
    if (frame)
        frame->deleteLater();
    ended.resolve(pressed);
    // Nobody awaits `ended` without awaitAction: the failure is reported as spawned work's.
    if (failure)
        std::rethrow_exception(failure);
}

// Calls `onClick` when the watched widget is clicked with the left button.
class ClickWatcher : public QObject
{
public:
    ClickWatcher(QWidget *watched, std::function<void()> onClick) : QObject(watched), m_onClick(std::move(onClick))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // Later: the handler opens a dialog, which should not start inside a mouse event.
            QTimer::singleShot(0, this, [this] { m_onClick(); });
        }
        return false;
    }

private:
    std::function<void()> m_onClick;
};

// ---- Date and time pickers ----------------------------------------------------------------------

// Missing bounds are the kit's own; bounds given the wrong way round are put in order.
DayRange orderedRange(DayRange range)
{
    if (!range.first.isValid())
        range.first = kFirstDay;
    if (!range.last.isValid())
        range.last = kLastDay;
    if (range.last < range.first)
        std::swap(range.first, range.last);
    return range;
}

QDate clampDay(QDate day, DayRange range)
{
    if (!day.isValid())
        day = QDate::currentDate();
    return std::clamp(day, range.first, range.last);
}

// A field's date: a blank stands for the "T" between date and time.
std::optional<QDateTime> fieldDateTime(const QString &text)
{
    QString iso = text.trimmed();
    const qsizetype blank = iso.indexOf(QLatin1Char(' '));
    if (blank > 0)
        iso[blank] = QLatin1Char('T');
    if (iso.isEmpty())
        return std::nullopt;
    if (std::optional<QDateTime> at = parseDate(iso))
        return at;
    // A day typed the way people write it ("15/03/1990").
    if (const std::optional<QDate> day = typedDate(text))
        return QDateTime(*day, QTime(0, 0));
    return std::nullopt;
}

// A calendar from the range's first to its last day opening on `start` (brought into the range);
// none when cancelled or gone.
QCoro::Task<std::optional<QDate>> askDate(QWidget *parent, QDate start, DayRange range = {})
{
    range = orderedRange(range);
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setMinimumDate(range.first);
    calendar->setMaximumDate(range.last);
    calendar->setSelectedDate(clampDay(start, range));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    // The arrows move the day and Enter takes it: the keys go to the calendar from the start.
    dialogStartsAt(calendar);
    const int width = std::max(300, calendar->sizeHint().width());

    auto *dialog = new KitDialog(parent, QString(), std::nullopt, width);
    dialog->setBody(calendar);
    QPushButton *cancel = dialog->addButton(QStringLiteral("Cancel"), Look::Outlined);
    QPushButton *ok = dialog->addButton(QStringLiteral("OK"), Look::Primary);
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // A double click or Enter on a day picks it.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    auto closed = opened<QDate>(dialog, [calendar] { return calendar->selectedDate(); });
    co_return co_await closed;
}

// A time of day as hours and minutes, starting at `start`; none when cancelled or gone.
QCoro::Task<std::optional<QTime>> askTime(QWidget *parent, QTime start)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QTimeEdit(start.isValid() ? start : QTime(0, 0));
    edit->setObjectName(QStringLiteral("timePicker"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setProperty("kit", "timePicker");
    auto *caption = plainLabel(QStringLiteral("Time (hours : minutes)"));
    caption->setProperty("kit", "label");
    caption->setBuddy(edit);
    layout->addWidget(caption);
    layout->addWidget(edit);

    auto *dialog = new KitDialog(parent, QStringLiteral("Select Time"), std::nullopt, 240);
    dialog->setBody(body);
    QPushButton *cancel = dialog->addButton(QStringLiteral("Cancel"), Look::Outlined);
    QPushButton *ok = dialog->addButton(QStringLiteral("OK"), Look::Primary);
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    edit->setFocus();
    auto closed = opened<QTime>(dialog, [edit] {
        const QTime t = edit->time();
        return QTime(t.hour(), t.minute());
    });
    co_return co_await closed;
}

// ---- Patient search -----------------------------------------------------------------------------

QString patientRowText(const json::object &patient)
{
    QString number;
    for (const char *key : {"patientNumber", "patientCode", "patientId"}) {
        number = jtext(jf(patient, key));
        if (!number.isEmpty())
            break;
    }
    QString phone = jtext(jf(patient, "phone"));
    if (phone.isEmpty())
        phone = QStringLiteral("—");
    return pname(patient) + QStringLiteral("  #") + number + QStringLiteral(" · ") + phone;
}

} // namespace

// ---- PasswordField ----------------------------------------------------------------------------

PasswordField::PasswordField(const QString &labelOrHint, const QString &help, QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_eye(new QPushButton(m_edit))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_edit->setProperty("kit", "field");
    m_edit->setPlaceholderText(labelOrHint);
    // Hidden text shows as "•"; the style's own mask character differs between styles.
    m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    m_edit->setTextMargins(0, 0, 24, 0);
    column->addWidget(m_edit);

    // The eye sits inside the field, at its end.
    auto *inside = new QHBoxLayout(m_edit);
    inside->setContentsMargins(0, 0, 6, 0);
    inside->addStretch(1);
    inside->addWidget(m_eye);
    m_eye->setObjectName(QStringLiteral("passwordEye"));
    m_eye->setFlat(true);
    m_eye->setIconSize(QSize(18, 18));
    m_eye->setFixedSize(22, 22);
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setFocusPolicy(Qt::NoFocus);
    m_eye->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));

    if (!help.isEmpty()) {
        auto *note = plainLabel(help);
        note->setObjectName(QStringLiteral("passwordHelp"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setStyleSheet(KitStyle::inPoints(QStringLiteral("color: #64748B; font-size: 12px;")));
        column->addWidget(note);
    }

    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &PasswordField::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &PasswordField::submitted);
    connect(m_eye, &QPushButton::clicked, this, [this] { setTextHidden(!isTextHidden()); });
    setTextHidden(true);
}

QString PasswordField::text() const { return m_edit->text(); }

void PasswordField::setText(const QString &text)
{
    if (text != m_edit->text())
        m_edit->setText(text);
}

bool PasswordField::isTextHidden() const { return m_edit->echoMode() == QLineEdit::Password; }

void PasswordField::setTextHidden(bool hidden)
{
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // No text prediction or automatic changes to what is typed, whether it shows or not.
    Qt::InputMethodHints hints = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (hidden)
        hints |= Qt::ImhHiddenText;
    m_edit->setInputMethodHints(hints);
    const QString tip = hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password");
    m_eye->setIcon(eyeIcon(!hidden));
    m_eye->setToolTip(tip);
    m_eye->setAccessibleName(tip);
}

// ---- WebKit dialogs ---------------------------------------------------------------------------

namespace {
QCoro::Task<void> nothingToDo() { co_return; }
} // namespace

QCoro::Task<bool> WebKit::ask(QString title, BodyBuilder body, QString actionLabel, DialogOptions options)
{
    auto pressed = std::make_shared<bool>(false);
    options.awaitAction = true;
    auto asking = guarded(m_screen, dialog(std::move(title), std::move(body), std::move(actionLabel),
                                           [pressed]() -> QCoro::Task<void> {
                                               *pressed = true;
                                               return nothingToDo();
                                           },
                                           std::move(options)));
    co_await std::move(asking);
    co_return *pressed;
}

QCoro::Task<void> WebKit::dialog(QString title, BodyBuilder body, QString actionLabel, Action action,
                                 DialogOptions options)
{
    QWidget *screen = m_screen;
    if (!screen)
        co_return;
    auto *frame = new KitDialog(screen, title, options.titleColor, options.width);
    const QPointer<KitDialog> guard = frame;
    QPushButton *cancel = frame->addButton(QStringLiteral("Cancel"), Look::Outlined);
    QPushButton *act = frame->addButton(actionLabel, options.destructive ? Look::Danger : Look::Primary);
    act->setObjectName(QStringLiteral("dialogAction"));
    act->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, frame, &QDialog::reject);
    QObject::connect(act, &QPushButton::clicked, frame, [frame, accepts = options.accepts] {
        if (!accepts || accepts())
            frame->accept();
    });
    std::function<void()> redraw = [guard] {
        if (guard)
            guard->redraw();
    };
    frame->setBuilder([body, redraw] { return body ? body(redraw) : nullptr; }, options.enabled, act);

    Pending<bool> firstClose;
    Pending<bool> ended;
    spawn(screen, dialogRounds(screen, guard, std::move(action), firstClose, ended, options.awaitAction));
    // Without awaitAction the caller goes on at the first close, while the action runs.
    if (!options.awaitAction) {
        auto closing = guarded(screen, firstClose);
        co_await std::move(closing);
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto closing = guarded(screen, ended);
        co_await std::move(closing);
    } catch (const ScreenClosed &) {
        throw; // the dialog went with its screen
    } catch (...) {
        failure = std::current_exception();
    }
    // Deleted from here, at the end of the caller's synchronous stretch: the caller reads the
    // dialog's fields as it resumes, before the deletion is carried out.
    if (guard)
        guard->deleteLater();
    if (failure)
        std::rethrow_exception(failure);
}

// ---- A dialog that stays open while its action runs ---------------------------------------------

namespace {

struct HeldDialogState
{
    QList<HeldAction> actions;
    QList<QPointer<QPushButton>> buttons; // one per action, in order
    QPointer<QPushButton> cancel;
    std::shared_ptr<RequestKeys> keys = std::make_shared<RequestKeys>();
    bool running = false;
    bool closedByAction = false;
    std::exception_ptr failure;

    void refreshButtons() const
    {
        if (cancel)
            cancel->setEnabled(!running);
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            if (!buttons[i])
                continue;
            const HeldAction &action = actions[i];
            buttons[i]->setEnabled(!running && (!action.enabled || action.enabled()));
        }
    }
};

// One press: the buttons held, the action run with the dialog's keys (the same ones again after an
// answer that did not arrive), then closed when it is done, else redrawn with everything kept.
QCoro::Task<void> runHeldAction(QPointer<KitDialog> frame, std::shared_ptr<HeldDialogState> state, qsizetype index)
{
    if (!frame || state->running)
        co_return;
    state->running = true;
    frame->setHolding(true);
    state->refreshButtons();
    state->keys->beginTry();
    bool done = false;
    std::exception_ptr failure;
    try {
        auto acting = [&] {
            RequestKeyScope scope(state->keys);
            return state->actions[index].run();
        }();
        done = co_await std::move(acting);
    } catch (const ScreenClosed &) {
        state->running = false;
        co_return; // the dialog went with its screen
    } catch (...) {
        failure = std::current_exception();
    }
    state->running = false;
    if (!frame)
        co_return;
    frame->setHolding(false);
    if (failure) {
        state->failure = failure;
        frame->reject();
        co_return;
    }
    if (done) {
        state->closedByAction = true;
        frame->accept();
        co_return;
    }
    frame->redraw();
    state->refreshButtons();
}

} // namespace

QCoro::Task<bool> actionDialog(WebKit &kit, QString title, HeldBody body, QList<HeldAction> actions,
                               ActionDialogOptions options)
{
    QWidget *screen = kit.screen();
    if (!screen)
        throw ScreenClosed();
    auto *frame = new KitDialog(screen, title, options.titleColor, options.width);
    const QPointer<KitDialog> guard = frame;
    auto state = std::make_shared<HeldDialogState>();
    state->actions = std::move(actions);
    QPushButton *cancel = frame->addButton(options.cancelLabel, Look::Outlined);
    state->cancel = cancel;
    QObject::connect(cancel, &QPushButton::clicked, frame, &QDialog::reject);
    for (qsizetype i = 0; i < state->actions.size(); ++i) {
        const HeldAction &action = state->actions[i];
        QPushButton *button = frame->addButton(action.label, action.look == HeldAction::Look::Danger    ? Look::Danger
                                                             : action.look == HeldAction::Look::Primary ? Look::Primary
                                                                                                         : Look::Outlined);
        if (i == state->actions.size() - 1) {
            button->setObjectName(QStringLiteral("dialogAction"));
            button->setDefault(true);
        }
        state->buttons << button;
        // Only the screen's life bounds the press: the dialog may close under it (its screen).
        QObject::connect(button, &QPushButton::clicked, frame, [guard, state, i, screen] {
            if (!state->running)
                spawn(screen, runHeldAction(guard, state, i));
        });
    }
    std::function<void()> redraw = [guard] {
        if (guard)
            guard->redraw();
    };
    std::function<void()> close = [guard] {
        if (guard && guard->isVisible()) {
            guard->setHolding(false);
            guard->reject();
        }
    };
    frame->setAfterRedraw([weak = std::weak_ptr<HeldDialogState>(state)] {
        if (const auto held = weak.lock())
            held->refreshButtons();
    });
    frame->setBuilder([body, redraw, close] { return body ? body(redraw, close) : nullptr; });
    auto closed = guarded(screen, opened(frame));
    co_await std::move(closed);
    if (state->failure)
        std::rethrow_exception(state->failure);
    co_return state->closedByAction;
}

QCoro::Task<void> WebKit::info(QString title, std::function<QWidget *()> body)
{
    QWidget *screen = m_screen;
    if (!screen)
        co_return;
    auto *frame = new KitDialog(screen, title, std::nullopt, 380);
    QPushButton *close = frame->addButton(QStringLiteral("Close"), Look::Outlined);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, frame, &QDialog::accept);
    frame->setBody(body ? body() : nullptr);
    auto closed = guarded(screen, opened(frame));
    co_await std::move(closed);
}

QCoro::Task<void> redrawnInfo(WebKit &kit, QString title, InfoBody body, int width)
{
    return redrawnInfo(kit, std::move(title), std::move(body), width, InfoButtons());
}

QCoro::Task<void> redrawnInfo(WebKit &kit, QString title, InfoBody body, int width, InfoButtons buttons)
{
    QWidget *screen = kit.screen();
    if (!screen)
        co_return;
    auto *frame = new KitDialog(screen, title, std::nullopt, width);
    const QPointer<KitDialog> guard = frame;
    QPushButton *close = frame->addButton(QStringLiteral("Close"), Look::Outlined);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, frame, &QDialog::accept);
    std::function<void()> redraw = [guard] {
        if (guard)
            guard->redraw();
    };
    std::function<void()> closer = [guard] {
        if (guard && guard->isVisible())
            guard->accept();
    };
    if (buttons)
        frame->setAfterRedraw([guard, buttons, redraw, closer] {
            if (guard)
                guard->setLeadButtons(buttons(redraw, closer));
        });
    frame->setBuilder([body, redraw, closer] { return body ? body(redraw, closer) : nullptr; });
    auto closed = guarded(screen, opened(frame));
    co_await std::move(closed);
}

QCoro::Task<std::optional<QString>> WebKit::choose(QString title, ChoiceBody body, int width)
{
    QWidget *screen = m_screen;
    if (!screen)
        co_return std::nullopt;
    auto *frame = new KitDialog(screen, title, std::nullopt, width);
    auto chosen = std::make_shared<QString>();
    QPointer<KitDialog> open(frame);
    std::function<void(QString)> pick = [open, chosen](QString value) {
        if (!open || !open->isVisible())
            return;
        *chosen = std::move(value);
        open->accept();
    };
    frame->setBody(body ? body(std::move(pick)) : nullptr);
    QPushButton *cancel = frame->addButton(QStringLiteral("Cancel"), Look::Outlined);
    QObject::connect(cancel, &QPushButton::clicked, frame, &QDialog::reject);
    auto closed = guarded(screen, opened<QString>(frame, [chosen] { return *chosen; }));
    co_return co_await std::move(closed);
}

QCoro::Task<std::optional<QString>> WebKit::pickDate(QString current)
{
    QWidget *screen = m_screen;
    if (!screen)
        co_return std::nullopt;
    const std::optional<QDateTime> at = fieldDateTime(current);
    // Worked out before the await: GCC 12 miscompiles a conditional inside a co_await operand.
    const QDate start = at ? at->date() : QDate::currentDate();
    auto asked = guarded(screen, askDate(screen, start));
    const std::optional<QDate> day = co_await std::move(asked);
    if (!day)
        co_return std::nullopt;
    co_return day->toString(QStringLiteral("yyyy-MM-dd"));
}

QCoro::Task<std::optional<json::object>> WebKit::pickPatient(QString title)
{
    QWidget *screen = m_screen;
    if (!screen)
        co_return std::nullopt;
    auto *frame = new KitDialog(screen, title, std::nullopt, 420);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *caption = plainLabel(QStringLiteral("Search Patient"));
    caption->setProperty("kit", "label");
    column->addWidget(caption);
    PatientPicker::Options options;
    options.hint = QStringLiteral("Name or phone number…");
    options.line = patientRowText;
    options.maxShown = 8;
    options.busyText = QStringLiteral("Searching…");
    options.emptyText = QStringLiteral("No patients found.");
    options.showFailures = true;
    options.focusNextAfterPick = false; // the pick closes the dialog
    const QPointer<QWidget> guard = screen;
    auto *picker = new PatientPicker([this, guard](QString text) -> QCoro::Task<Records> {
        return [](WebKit *kit, QPointer<QWidget> alive, QString typed) -> QCoro::Task<Records> {
            if (!alive)
                co_return Records();
            auto call = guarded(alive.data(), kit->call(QStringLiteral("GET"), "/api/patients", Query().add("search", typed).add("limit", 8)));
            const json::object reply = co_await std::move(call);
            co_return rows(reply, {QStringLiteral("patients"), QStringLiteral("data"), QStringLiteral("items")});
        }(this, guard, std::move(text));
    }, options);
    picker->setObjectName(QStringLiteral("patientPicker"));
    picker->lineEdit()->setObjectName(QStringLiteral("patientSearch"));
    picker->statusLabel()->setObjectName(QStringLiteral("patientSearchStatus"));
    picker->offersView()->setObjectName(QStringLiteral("patientResults"));
    caption->setBuddy(picker->lineEdit());
    column->addWidget(picker);
    column->addStretch(1);
    frame->setBody(body);
    const QPointer<KitDialog> open(frame);
    picker->setOnPicked([open](const json::object &) {
        if (open && open->isVisible())
            open->accept();
    });
    QPushButton *cancel = frame->addButton(QStringLiteral("Cancel"), Look::Outlined);
    QObject::connect(cancel, &QPushButton::clicked, frame, &QDialog::reject);

    auto closed = guarded(screen, opened<json::object>(frame, [picker] { return picker->picked().value_or(json::object()); }));
    co_return co_await std::move(closed);
}

QString WebKit::reportText(const QString &notes)
{
    static const QRegularExpression lineBreak(QStringLiteral("<\\s*br\\s*/?\\s*>|<\\s*/\\s*(p|div|li)\\s*>"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entity(QStringLiteral("&(nbsp|amp|lt|gt);"));
    QString text = notes;
    text.replace(lineBreak, QStringLiteral("\n"));
    text.remove(tag);
    // One pass, so "&amp;lt;" gives "&lt;" rather than "<".
    QString plain;
    plain.reserve(text.size());
    qsizetype from = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        plain += QStringView(text).mid(from, match.capturedStart() - from);
        const QString name = match.captured(1);
        plain += name == QLatin1String("nbsp")  ? QStringLiteral(" ")
                 : name == QLatin1String("amp") ? QStringLiteral("&")
                 : name == QLatin1String("lt")  ? QStringLiteral("<")
                                                : QStringLiteral(">");
        from = match.capturedEnd();
    }
    plain += QStringView(text).mid(from);
    return plain.trimmed();
}

QCoro::Task<void> WebKit::seeReport(QString title, QString notes)
{
    QWidget *screen = m_screen;
    if (!screen)
        co_return;
    const QString text = reportText(notes);
    auto *frame = new KitDialog(screen, title.trimmed().isEmpty() ? QStringLiteral("Lab Report") : title,
                                std::nullopt, 440, documentIcon());

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *subtitle = plainLabel(QStringLiteral("Free-text result notes entered by the lab technician"));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(KitStyle::inPoints(QStringLiteral("color: #64748B; font-size: 13px;")));
    column->addWidget(subtitle);
    if (!text.isEmpty()) {
        auto *shown = plainLabel(text);
        shown->setObjectName(QStringLiteral("reportText"));
        shown->setTextFormat(Qt::PlainText); // the notes are data, never markup
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        shown->setStyleSheet(KitStyle::inPoints(QStringLiteral("font-size: 14px;")));
        column->addWidget(shown);
    } else {
        auto *panel = new QFrame;
        panel->setObjectName(QStringLiteral("noNotes"));
        panel->setStyleSheet(QStringLiteral(
            "QFrame#noNotes { background: #F8FAFC; border: 1px solid #D3DEEF; border-radius: 8px; }"));
        auto *inner = new QVBoxLayout(panel);
        inner->setContentsMargins(16, 16, 16, 16);
        inner->setSpacing(6);
        auto *head = plainLabel(QStringLiteral("No digital notes available"));
        head->setStyleSheet(KitStyle::inPoints(QStringLiteral("font-size: 14px; font-weight: 600;")));
        auto *line = plainLabel(QStringLiteral(
            "This result was recorded on a paper report. Please refer to the physical lab report file."));
        line->setWordWrap(true);
        line->setStyleSheet(KitStyle::inPoints(QStringLiteral("color: #64748B; font-size: 13px;")));
        inner->addWidget(head);
        inner->addWidget(line);
        column->addWidget(panel);
    }
    frame->setBody(body);
    QPushButton *close = frame->addButton(QStringLiteral("Close"), Look::Outlined);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, frame, &QDialog::accept);
    auto closed = guarded(screen, opened(frame));
    co_await std::move(closed);
}

// ---- Top-level dialogs ------------------------------------------------------------------------

QCoro::Task<std::optional<QHash<QString, QString>>> formDialog(QWidget *context, QString title, QStringList labels,
                                                               FormDialogOptions options)
{
    QWidget *screen = context;
    if (!screen)
        co_return std::nullopt;
    auto *frame = new KitDialog(screen, title, std::nullopt, 420);

    struct Input
    {
        QString label;
        std::function<QString()> text;
        bool keepAsTyped; // a secret: blanks at its ends are part of it
    };
    QList<Input> inputs;

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *first = nullptr;
    for (const QString &label : labels) {
        const bool date = label.contains(QLatin1String("YYYY-MM-DD")) && !label.contains(QLatin1String("HH:MM"));
        auto *caption = plainLabel(date ? QString(label).remove(QStringLiteral(" (YYYY-MM-DD)")) : label);
        caption->setProperty("kit", "label");
        caption->setTextFormat(Qt::PlainText);
        caption->setWordWrap(true);
        column->addWidget(caption);
        QWidget *input = nullptr;
        if (date) {
            auto *field = new TextField(1);
            field->setReadOnly(true);
            QAction *pick = field->lineEdit()->addAction(calendarIcon(), QLineEdit::TrailingPosition);
            pick->setObjectName(QStringLiteral("pickDate"));
            pick->setToolTip(QStringLiteral("Pick a date"));
            // The field lives in the dialog: the picker's dialog opens over the form.
            auto open = [frame, field] { spawn(field, pickDateInto(frame, field)); };
            QObject::connect(pick, &QAction::triggered, field, open);
            new ClickWatcher(field->lineEdit(), open);
            caption->setBuddy(field->lineEdit());
            inputs.append({label, [field] { return field->text(); }, false});
            input = field;
        } else if (options.secret.contains(label)) {
            auto *field = new PasswordField;
            caption->setBuddy(field->lineEdit());
            inputs.append({label, [field] { return field->text(); }, true});
            input = field;
        } else {
            auto *field = new TextField(1);
            caption->setBuddy(field->lineEdit());
            inputs.append({label, [field] { return field->text(); }, false});
            input = field;
        }
        column->addWidget(input);
        if (!first)
            first = input;
    }
    frame->setBody(body);

    QPushButton *cancel = frame->addButton(QStringLiteral("Cancel"), Look::Outlined);
    QPushButton *ok = frame->addButton(options.okLabel, Look::Primary);
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, frame, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, frame, &QDialog::accept);
    if (first)
        first->setFocus();

    auto closed = opened<QHash<QString, QString>>(frame, [inputs] {
        QHash<QString, QString> values;
        for (const Input &input : inputs) {
            // A password is taken as typed: trimming it would quietly set a different one.
            const QString text = input.text();
            values.insert(input.label, input.keepAsTyped ? text : text.trimmed());
        }
        return values;
    });
    auto values = guarded(screen, std::move(closed));
    co_return co_await std::move(values);
}

QCoro::Task<bool> pickDateInto(QWidget *screen, TextField *field, bool withTime)
{
    if (!screen || !field)
        co_return false;
    const QDateTime start = fieldDateTime(field->text()).value_or(QDateTime::currentDateTime());
    const QDate startDay = start.date();
    const QTime startTime(start.time().hour(), start.time().minute());
    // The pickers are children of the screen and close with it; the field is what gets written.
    auto askingDay = guarded(field, askDate(screen, startDay));
    const std::optional<QDate> day = co_await std::move(askingDay);
    if (!day)
        co_return false;
    QString text = day->toString(QStringLiteral("yyyy-MM-dd"));
    if (withTime) {
        auto askingTime = guarded(field, askTime(screen, startTime));
        const std::optional<QTime> time = co_await std::move(askingTime);
        if (!time)
            co_return false;
        text += QLatin1Char(' ') + time->toString(QStringLiteral("HH:mm"));
    }
    field->setText(text);
    co_return true;
}

QCoro::Task<std::optional<QDate>> pickDay(QWidget *parent, QDate start, DayRange range)
{
    const QPointer<QWidget> guard = parent;
    if (!guard)
        co_return std::nullopt;
    std::optional<QDate> day = co_await askDate(guard, start, range);
    if (!guard)
        co_return std::nullopt;
    co_return day;
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget *parent, QTime start)
{
    const QPointer<QWidget> guard = parent;
    if (!guard)
        co_return std::nullopt;
    std::optional<QTime> time = co_await askTime(guard, start);
    if (!guard)
        co_return std::nullopt;
    co_return time;
}

QCoro::Task<std::optional<QDateTime>> pickMoment(QWidget *parent, QDate day, DayRange days, QTime time)
{
    const std::optional<QDate> picked = co_await pickDay(parent, day, days);
    if (!picked)
        co_return std::nullopt;
    const std::optional<QTime> at = co_await pickTime(parent, time.isValid() ? time : QTime::currentTime());
    if (!at)
        co_return std::nullopt;
    co_return QDateTime(*picked, QTime(at->hour(), at->minute()));
}
