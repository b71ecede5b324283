// Shapes that g++ 12 compiled wrongly: temporaries made inside the operand of a co_await. A
// lambda with captures passed as a temporary to an awaited call was used after it was freed; a
// `?:` whose result is a temporary was destroyed twice (4 made, 5 destroyed). The code below keeps
// those shapes on purpose, against the house habit of naming awaited calls first, so that a
// compiler that brings the faults back fails here: the counts stop balancing, the values arrive
// wrong, or AddressSanitizer stops the program.
#include "support/settle.h"

#include <QCoroTimer>
#include <QString>
#include <QtTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Counts every object made (by any constructor) and destroyed.
struct Counted
{
    static inline int made = 0;
    static inline int destroyed = 0;

    explicit Counted(QString text) : text(std::move(text)) { ++made; }
    Counted(const Counted &other) : text(other.text) { ++made; }
    Counted(Counted &&other) noexcept : text(std::move(other.text)) { ++made; }
    Counted &operator=(const Counted &) = default;
    Counted &operator=(Counted &&) = default;
    ~Counted()
    {
        ++destroyed;
        text = QStringLiteral("destroyed"); // a use after this reads the wrong text (if ASan lets it)
    }

    QString text;
};

void resetCounts()
{
    Counted::made = 0;
    Counted::destroyed = 0;
}

// As the kit's attempt(): awaits an action held in a std::function, after a suspension of its own.
QCoro::Task<QString> attempt(QObject *, std::function<QCoro::Task<QString>()> action, Counted tag)
{
    co_await QCoro::sleepFor(1ms);
    const QString got = co_await action();
    co_return got + QLatin1Char('/') + tag.text;
}

QCoro::Task<QString> keep(Counted value)
{
    co_await QCoro::sleepFor(1ms);
    co_return value.text;
}

QCoro::Task<QString> keepText(QString value)
{
    co_await QCoro::sleepFor(1ms);
    co_return value;
}

// The password change's shape: a capturing coroutine lambda as a temporary argument.
QCoro::Task<QString> lambdaInTheOperand(QString current, QString fresh)
{
    const Counted api(QStringLiteral("api"));
    QObject q;
    const QString got = co_await attempt(
        &q,
        [api, current, fresh]() -> QCoro::Task<QString> {
            co_await QCoro::sleepFor(1ms);
            co_return api.text + QLatin1Char(':') + current + QLatin1Char('>') + fresh;
        },
        Counted(QStringLiteral("tag")));
    co_return got;
}

QCoro::Task<QString> conditionalInTheOperand(bool first)
{
    const QString got = co_await keep(first ? Counted(QStringLiteral("yes")) : Counted(QStringLiteral("no")));
    const QString text = co_await keepText(first ? QStringLiteral("left") : QString::number(42));
    co_return got + QLatin1Char('/') + text;
}

} // namespace

class TestCoroutineShapes : public QObject
{
    Q_OBJECT

private slots:
    void lambdaWithCapturesAsATemporary()
    {
        resetCounts();
        const auto done = settle(lambdaInTheOperand(QStringLiteral("old secret"), QStringLiteral("new secret")));
        QVERIFY(done.finished);
        QVERIFY(!done.error);
        QCOMPARE(*done.value, QStringLiteral("api:old secret>new secret/tag"));
        QVERIFY(Counted::made > 0);
        QCOMPARE(Counted::destroyed, Counted::made);
    }

    void conditionalTemporary_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<QString>("expected");
        QTest::newRow("true branch") << true << "yes/left";
        QTest::newRow("false branch") << false << "no/42";
    }
    void conditionalTemporary()
    {
        QFETCH(bool, first);
        QFETCH(QString, expected);
        resetCounts();
        const auto done = settle(conditionalInTheOperand(first));
        QVERIFY(done.finished);
        QVERIFY(!done.error);
        QCOMPARE(*done.value, expected);
        QVERIFY(Counted::made > 0);
        QCOMPARE(Counted::destroyed, Counted::made);
    }
};

QTEST_MAIN(TestCoroutineShapes)
#include "tst_coroutine_shapes.moc"
