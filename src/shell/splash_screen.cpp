#include "shell/splash_screen.h"

#include "core/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(QStringLiteral("Veltora Zezazo"))), m_status(new QLabel),
      m_message(new QLabel), m_copied(new QLabel), m_progress(new QProgressBar),
      m_tryAgain(new QPushButton(QStringLiteral("Try again"))),
      m_copy(new QPushButton(QStringLiteral("Copy diagnostics")))
{
    setObjectName(QStringLiteral("splash"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF7, 0xFB));
    setPalette(pal);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("splashCard"));
    card->setFixedWidth(520);
    card->setStyleSheet(QStringLiteral(
        "QFrame#splashCard { background: white; border: 1px solid #D3DEEF; border-radius: 10px; }"
        "QLabel { border: none; }"));

    QFont titleFont = m_title->font();
    titleFont.setPointSize(titleFont.pointSize() + 12);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setStyleSheet(QStringLiteral("color: #0B5CAD;"));
    m_title->setAlignment(Qt::AlignCenter);

    auto *subtitle = new QLabel(QStringLiteral("Hospital and clinic management"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color: #5B6B80;"));

    m_status->setAlignment(Qt::AlignCenter);
    m_status->setObjectName(QStringLiteral("splashStatus"));
    m_status->setWordWrap(true);

    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setStyleSheet(QStringLiteral(
        "QProgressBar { background: #E6ECF5; border: none; border-radius: 3px; }"
        "QProgressBar::chunk { background: #0B5CAD; border-radius: 3px; }"));

    m_message->setObjectName(QStringLiteral("splashError"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_message->setAlignment(Qt::AlignCenter);

    m_copied->setAlignment(Qt::AlignCenter);
    m_copied->setStyleSheet(QStringLiteral("color: #1E7B34;"));

    m_tryAgain->setDefault(true);
    m_tryAgain->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0B5CAD; color: white; border: none; border-radius: 6px; padding: 8px 18px; }"
        "QPushButton:hover { background: #094C8F; }"));
    m_copy->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #0B5CAD; border: 1px solid #0B5CAD; border-radius: 6px; padding: 8px 18px; }"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_copy);
    buttons->addWidget(m_tryAgain);
    buttons->addStretch();

    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(36, 32, 36, 32);
    inner->setSpacing(14);
    inner->addWidget(m_title);
    inner->addWidget(subtitle);
    inner->addSpacing(10);
    inner->addWidget(m_progress);
    inner->addWidget(m_status);
    inner->addWidget(m_message);
    inner->addLayout(buttons);
    inner->addWidget(m_copied);

    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(card);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    connect(m_tryAgain, &QPushButton::clicked, this, &SplashScreen::tryAgainRequested);
    connect(m_copy, &QPushButton::clicked, this, &SplashScreen::copyDiagnosticsRequested);
    showProgress(QStringLiteral("Starting…"), 0, 1);
}

void SplashScreen::showProgress(const QString &text, int step, int steps)
{
    m_status->setText(text);
    m_status->setStyleSheet(QStringLiteral("color: #2B3A4F;"));
    m_progress->setRange(0, steps);
    m_progress->setValue(step);
    m_progress->show();
    m_message->hide();
    m_copied->hide();
    m_tryAgain->hide();
    m_copy->hide();
}

void SplashScreen::showFailure(const QString &message)
{
    m_status->setText(QStringLiteral("Veltora Zezazo could not start"));
    m_status->setStyleSheet(QStringLiteral("color: #2B3A4F; font-weight: bold;"));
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
    return !m_message->isHidden();
}

QString SplashScreen::statusText() const
{
    return isShowingFailure() ? m_message->text() : m_status->text();
}

void SplashScreen::showCopied()
{
    m_copied->setText(QStringLiteral("Diagnostics copied."));
    m_copied->show();
    QTimer::singleShot(4000, m_copied, &QLabel::hide);
}
