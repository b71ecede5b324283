// The typing helper follows the focus: a field rebuilt while it is typed into loses the keys that
// come after, as it would for a person.
#include "support/user_input.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

class TstUserInput : public QObject
{
    Q_OBJECT
private slots:
    void typesIntoTheFieldThatKeepsTheFocus()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit;
        auto *button = new QPushButton(QStringLiteral("Save"));
        int pressed = 0;
        connect(button, &QPushButton::clicked, [&] { ++pressed; });
        layout->addWidget(field);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        typeAsUser(field, QStringLiteral("70 kg é"));
        QCOMPARE(field->text(), QStringLiteral("70 kg é"));
        replaceAsUser(field, QStringLiteral("71"));
        QCOMPARE(field->text(), QStringLiteral("71"));
        clickAsUser(button);
        QCOMPARE(pressed, 1);
    }

    void aFieldThatLosesTheFocusKeepsOnlyTheFirstKey()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit;
        auto *other = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(other);
        // A "redraw" on every change that moves the focus away, as a rebuilt form would.
        connect(field, &QLineEdit::textChanged, other, [other] { other->setFocus(); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        typeAsUser(field, QStringLiteral("70"));
        QCOMPARE(field->text(), QStringLiteral("7"));
        QCOMPARE(other->text(), QStringLiteral("0"));
    }
};

QTEST_MAIN(TstUserInput)
#include "tst_user_input.moc"
