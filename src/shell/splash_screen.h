#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The start-up screen: the program's name and the current step, or, after a failure, what went
// wrong with "Try again" and "Copy diagnostics".
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

    void showProgress(const QString &text, int step, int steps);
    void showFailure(const QString &message);

    bool isShowingFailure() const;
    QString statusText() const;
    // Null until the first failure.
    QPushButton *tryAgainButton() const { return m_tryAgain; }
    QPushButton *copyDiagnosticsButton() const { return m_copy; }
    // A short confirmation after the diagnostics were copied.
    void showCopied();

Q_SIGNALS:
    void tryAgainRequested();
    void copyDiagnosticsRequested();

private:
    void buildFailureParts();

    QLabel *m_title;
    QLabel *m_status;
    QProgressBar *m_progress;
    QVBoxLayout *m_inner = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_copied = nullptr;
    QPushButton *m_tryAgain = nullptr;
    QPushButton *m_copy = nullptr;
};
