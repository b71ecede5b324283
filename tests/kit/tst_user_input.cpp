// The typing helper follows the focus: a field rebuilt while it is typed into loses the keys that
// come after, as it would for a person.
#include "support/user_input.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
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

    // A page rebuilt in a window behind another: the rows added above the button are laid out
    // while the window comes to the front and push it below the fold. The click scrolls to where
    // the button ends up and presses it, as a person's would.
    void clicksWhereTheButtonLiesOnceItsWindowIsInFront()
    {
        QWidget window;
        window.resize(400, 300);
        auto *area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        area->resize(400, 300);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *button = new QPushButton(QStringLiteral("Request charge"));
        int pressed = 0;
        connect(button, &QPushButton::clicked, [&] { ++pressed; });
        column->addWidget(button);
        column->addStretch(1);
        area->setWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget front;
        front.show();
        front.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&front));

        auto *rows = new QWidget;
        rows->setMinimumHeight(900);
        column->insertWidget(0, rows); // laid out once events run
        clickAsUser(button);
        QCOMPARE(pressed, 1);
        QVERIFY(button->mapTo(&window, QPoint(0, 0)).y() < 300);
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
