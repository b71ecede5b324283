// The yardstick for the start-up benchmark: a bare Qt window of the program's size. It prints the
// UTC time of its first paint and its peak memory, then quits. With --text it draws one line of
// text too, so that its first paint also waits for the font database, as any window with words does.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

class Window : public QWidget
{
public:
    explicit Window(bool text) : m_text(text) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (m_text)
            QPainter(this).drawText(rect(), Qt::AlignCenter, QStringLiteral("Starting…"));
        if (m_painted)
            return;
        m_painted = true;
        const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        // Give the first frame time to reach the screen before reading the peak.
        QTimer::singleShot(200, qApp, [at] {
            std::printf("painted %s peak %.1f\n", qPrintable(at), peakMiB());
            std::fflush(stdout);
            QApplication::quit();
        });
    }

private:
    bool m_text = false;
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window(app.arguments().contains(QStringLiteral("--text")));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
