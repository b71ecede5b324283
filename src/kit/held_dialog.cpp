/*
 * Builds a fixed frame of title, body slot and button row, and lets the caller swap body and
 * buttons while the dialog is open. Escape and the window's close are stopped while the dialog is
 * not dismissable, unless `done` is running, which marks the closing as intended. The window below
 * is watched through an event filter from construction to destruction.
 */
#include "kit/held_dialog.h"

#include "kit/look.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

HeldDialog::HeldDialog(QWidget *parent, const QString &title, int width) : QDialog(parent), m_width(width)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    // The window follows its contents' size, so a new body or title resizes it and the user
    // cannot.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_title = kitText(title, TextRole::NameTitle);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setWordWrap(true);
    m_title->setFixedWidth(width);
    layout->addWidget(m_title);
    m_bodySlot = new QVBoxLayout;
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bodySlot);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    layout->addLayout(m_buttons);
    m_under = parent ? parent->window() : nullptr;
    if (m_under)
        m_under->installEventFilter(this);
}

HeldDialog::~HeldDialog()
{
    if (m_under)
        m_under->removeEventFilter(this);
}

void HeldDialog::setTitle(const QString &title)
{
    setWindowTitle(title);
    m_title->setText(title);
}

void HeldDialog::setBody(QWidget *body)
{
    // Hidden at once because `deleteLater` leaves the old body alive until control returns to the
    // event loop.
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    if (body) {
        body->setFixedWidth(m_width);
        m_bodySlot->addWidget(body);
    }
}

void HeldDialog::clearButtons()
{
    for (QPushButton *b : std::as_const(m_buttonList)) {
        m_buttons->removeWidget(b);
        b->hide();
        b->deleteLater();
    }
    m_buttonList.clear();
}

QPushButton *HeldDialog::addButton(const QString &label, bool primary, std::function<void()> onPress)
{
    auto *button = new QPushButton(label);
    button->setProperty("kit", "btn");
    button->setProperty("variant", primary ? QStringLiteral("primary") : QStringLiteral("outlined"));
    button->setCursor(Qt::PointingHandCursor);
    // Buttons in a dialog are auto-default otherwise, and Enter would press whichever has the
    // focus instead of the primary one.
    button->setAutoDefault(false);
    if (primary)
        button->setDefault(true);
    connect(button, &QPushButton::clicked, this, [onPress = std::move(onPress)] {
        if (onPress)
            onPress();
    });
    m_buttons->addWidget(button);
    m_buttonList << button;
    return button;
}

void HeldDialog::reject()
{
    // Escape and the window's close come here: a dialog that may not be put off stays.
    if (!m_dismissable && !m_closing)
        return;
    QDialog::reject();
}

// While `m_closing` is set, `reject` and `closeEvent` let the closing through even when the dialog
// is not dismissable.
void HeldDialog::done(int result)
{
    // The dialog's own buttons and the caller end it whatever it allows the user.
    QPointer<HeldDialog> self(this);
    m_closing = true;
    QDialog::done(result);
    // Code reacting to the end may delete the dialog, so the flag is written back only if it still
    // exists.
    if (self)
        m_closing = false;
}

void HeldDialog::closeEvent(QCloseEvent *event)
{
    if (!m_dismissable && !m_closing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool HeldDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the window under the dialog: closes one that may be dismissed.
    if (watched == m_under && event->type() == QEvent::MouseButtonPress && isVisible() && m_dismissable) {
        done(QDialog::Rejected);
        return false;
    }
    return QDialog::eventFilter(watched, event);
}
