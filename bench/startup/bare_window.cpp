// The yardstick for the start-up benchmark: a bare Qt window of the program's size. It prints the
// UTC time of its first paint and its peak memory, then quits.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPaintEvent>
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
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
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
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
