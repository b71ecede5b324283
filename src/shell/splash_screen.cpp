/*
 * Draws the start-up card and switches it between two states, progress and failure. The
 * constructor builds the progress half and keeps the card's layout, so that the failure half can
 * be appended below it when it is first needed. A null m_message means that half does not exist
 * yet; after that, whether the label is hidden tells which state is on. Button presses only leave
 * as signals: the retry and the copying happen outside this class.
 */
#include "shell/splash_screen.h"
#include "kit/plain_text.h"

#include "core/common.h"
#include "kit/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent), m_title(plainLabel(QStringLiteral("Veltora Zezazo"))), m_status(plainLabel()),
      m_progress(new QProgressBar)
{
    setObjectName(QStringLiteral("splash"));
    setProperty("kit", "splash");
    // A QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("splashCard"));
    card->setFixedWidth(520);
    card->setProperty("kit", "splashCard");

    QFont titleFont = m_title->font();
    titleFont.setPointSize(titleFont.pointSize() + 12);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setProperty("kit", "splashTitle");
    m_title->setAlignment(Qt::AlignCenter);

    auto *subtitle = plainLabel(QStringLiteral("Hospital and clinic management"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setProperty("kit", "splashSubtitle");

    m_status->setAlignment(Qt::AlignCenter);
    m_status->setObjectName(QStringLiteral("splashStatus"));
    m_status->setProperty("kit", "splashStatus");
    m_status->setWordWrap(true);

    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setProperty("kit", "splashProgress");

    m_inner = new QVBoxLayout(card);
    m_inner->setContentsMargins(36, 32, 36, 32);
    m_inner->setSpacing(14);
    m_inner->addWidget(m_title);
    m_inner->addWidget(subtitle);
    m_inner->addSpacing(10);
    m_inner->addWidget(m_progress);
    m_inner->addWidget(m_status);

    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(card);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    // Step 0 of 1 gives an empty bar; a range of 0 to 0 would show Qt's moving busy bar instead.
    showProgress(QStringLiteral("Starting…"), 0, 1);
}

void SplashScreen::buildFailureParts()
{
    // Built on the first failure only: most starts never show them, and every widget the first
    // paint must style and measure delays it.
    if (m_message)
        return;
    m_message = plainLabel();
    m_message->setObjectName(QStringLiteral("splashError"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setProperty("kit", "splashError");
    m_message->setAlignment(Qt::AlignCenter);

    m_copied = plainLabel();
    m_copied->setAlignment(Qt::AlignCenter);
    m_copied->setProperty("kit", "splashCopied");
    m_copied->hide();

    m_tryAgain = new QPushButton(QStringLiteral("Try again"));
    m_tryAgain->setDefault(true);
    m_tryAgain->setProperty("kit", "splashPrimary");
    m_copy = new QPushButton(QStringLiteral("Copy diagnostics"));
    m_copy->setProperty("kit", "splashSecondary");

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_copy);
    buttons->addWidget(m_tryAgain);
    buttons->addStretch();

    m_inner->addWidget(m_message);
    m_inner->addLayout(buttons);
    m_inner->addWidget(m_copied);
    // Shown by showFailure(), not by being added to a card already on screen.
    m_message->hide();
    m_tryAgain->hide();
    m_copy->hide();

    connect(m_tryAgain, &QPushButton::clicked, this, &SplashScreen::tryAgainRequested);
    connect(m_copy, &QPushButton::clicked, this, &SplashScreen::copyDiagnosticsRequested);
}

void SplashScreen::showProgress(const QString &text, int step, int steps)
{
    m_status->setText(text);
    // Restyled only when it changes: polishing is not free, and the first paint waits for it.
    if (m_status->property("failed").toBool()) {
        m_status->setProperty("failed", false);
        KitStyle::repolish(m_status);
    }
    // The range goes first, because QProgressBar ignores a value outside its current range: after
    // the constructor's 0 to 1, step 3 of 5 would be dropped if the value were set before the
    // range.
    m_progress->setRange(0, steps);
    m_progress->setValue(step);
    m_progress->show();
    // The failure widgets are made together, so this one test covers all four.
    if (m_message) {
        m_message->hide();
        m_copied->hide();
        m_tryAgain->hide();
        m_copy->hide();
    }
}

void SplashScreen::showFailure(const QString &message)
{
    buildFailureParts();
    m_status->setText(QStringLiteral("Veltora Zezazo could not start"));
    // Qt does not look at the style sheet again when a property changes, so the repolish has to
    // follow this line.
    m_status->setProperty("failed", true);
    KitStyle::repolish(m_status);
    m_message->setText(clipText(message));
    m_progress->hide();
    m_message->show();
    m_copied->hide();
    m_tryAgain->show();
    m_copy->show();
    m_tryAgain->setFocus();
}

bool SplashScreen::isShowingFailure() const
{
    // isHidden() rather than isVisible(): it is the label's own state, so the answer holds even
    // while the splash itself is not on screen.
    return m_message && !m_message->isHidden();
}

QString SplashScreen::statusText() const
{
    return isShowingFailure() ? m_message->text() : m_status->text();
}

void SplashScreen::showCopied()
{
    // Makes the label if no failure came first; the message stays hidden then, so
    // isShowingFailure() remains false.
    buildFailureParts();
    m_copied->setText(QStringLiteral("Diagnostics copied."));
    m_copied->show();
    // The label is the timer's context, so destroying the splash within the four seconds cancels
    // the call.
    QTimer::singleShot(4000, m_copied, &QLabel::hide);
}
