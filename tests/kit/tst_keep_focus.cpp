// A view rebuilt around a long-lived input while it is typed into: the input keeps the focus, its
// cursor and its selection, so a person's keys keep landing where they were going.
#include "kit/keep_focus.h"
#include "kit/web_kit.h"
#include "support/kit_screen.h"
#include "support/settle.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace {

// A screen whose redraw builds a fresh page holding its two kept inputs, as a screen redrawing on
// every change does; with `keep` false it leaves the focus where the rebuild puts it.
class Rebuilding : public QWidget
{
public:
    explicit Rebuilding(bool keep) : m_keep(keep)
    {
        m_stash = new QWidget(this);
        m_stash->hide();
        m_line = new QLineEdit(m_stash);
        m_line->setObjectName(QStringLiteral("line"));
        m_multi = new QPlainTextEdit(m_stash);
        m_multi->setObjectName(QStringLiteral("multi"));
        new QVBoxLayout(this);
        connect(m_line, &QLineEdit::textChanged, this, [this] { redraw(); });
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] { redraw(); });
        redraw();
    }

    void redraw()
    {
        std::optional<KeepFocus> keep;
        if (m_keep)
            keep.emplace(this);
        m_line->setParent(m_stash);
        m_multi->setParent(m_stash);
        auto *page = new QWidget;
        auto *col = new QVBoxLayout(page);
        col->addWidget(new QLabel(QStringLiteral("Redraw %1").arg(++m_redraws)));
        if (!m_dropLine)
            col->addWidget(m_line);
        col->addWidget(m_multi);
        if (m_page) {
            m_page->hide();
            m_page->deleteLater();
        }
        m_page = page;
        layout()->addWidget(page);
        page->show();
        if (m_changeText)
            m_changeText();
    }

    QLineEdit *line() const { return m_line; }
    QPlainTextEdit *multi() const { return m_multi; }
    bool m_dropLine = false;
    std::function<void()> m_changeText;

private:
    bool m_keep;
    int m_redraws = 0;
    QWidget *m_stash;
    QLineEdit *m_line;
    QPlainTextEdit *m_multi;
    QPointer<QWidget> m_page;
};

} // namespace

class TstKeepFocus : public QObject
{
    Q_OBJECT
private slots:
    // A rebuild on every key: the whole text arrives, in a line edit and in a text box alike
    // (without the keeper the focus is gone after the first key: tst_user_input).
    void typingSurvivesARebuildOnEveryKey()
    {
        Rebuilding kept(true);
        kept.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kept));
        typeAsUser(kept.line(), QStringLiteral("70"));
        QCOMPARE(kept.line()->text(), QStringLiteral("70"));
        typeAsUser(kept.multi(), QStringLiteral("Fever, two days"));
        QCOMPARE(kept.multi()->toPlainText(), QStringLiteral("Fever, two days"));
    }

    // The cursor stays where the person put it, and a selection (made either way) stays selected,
    // so the next key replaces it.
    void cursorAndSelectionComeBack()
    {
        Rebuilding kept(true);
        kept.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kept));
        replaceAsUser(kept.line(), QStringLiteral("12345"));
        QLineEdit *line = kept.line();
        line->setSelection(4, -3); // "234", cursor before the 2
        kept.redraw();
        QCOMPARE(QApplication::focusWidget(), line);
        QCOMPARE(line->selectedText(), QStringLiteral("234"));
        QCOMPARE(line->cursorPosition(), 1);
        pressKeyAsUser(Qt::Key_9);
        QCOMPARE(line->text(), QStringLiteral("195"));
        line->setCursorPosition(1);
        kept.redraw();
        pressKeyAsUser(Qt::Key_0);
        QCOMPARE(line->text(), QStringLiteral("1095"));

        typeAsUser(kept.multi(), QStringLiteral("abcd"));
        QTextCursor cursor = kept.multi()->textCursor();
        cursor.setPosition(1);
        kept.multi()->setTextCursor(cursor);
        kept.redraw();
        QCOMPARE(QApplication::focusWidget(), kept.multi());
        pressKeyAsUser(Qt::Key_X);
        QCOMPARE(kept.multi()->toPlainText(), QStringLiteral("axbcd"));
    }

    // An input the rebuild leaves out gets no focus back; one whose text the rebuild replaced
    // keeps the cursor the new text gave it.
    void leavesAloneWhatTheRebuildChanged()
    {
        Rebuilding kept(true);
        kept.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kept));
        typeAsUser(kept.line(), QStringLiteral("abc"));
        kept.m_dropLine = true;
        kept.redraw();
        QVERIFY(QApplication::focusWidget() != kept.line());
        QVERIFY(!kept.line()->isVisible());

        kept.m_dropLine = false;
        kept.redraw();
        typeAsUser(kept.line(), QStringLiteral("d"));
        QCOMPARE(kept.line()->text(), QStringLiteral("abcd"));
        kept.m_changeText = [&kept] {
            QSignalBlocker quiet(kept.line());
            kept.line()->setText(QString());
        };
        kept.line()->setCursorPosition(2);
        kept.redraw();
        QCOMPARE(kept.line()->text(), QString());
        QCOMPARE(kept.line()->cursorPosition(), 0);
    }

    // A dialog whose body is rebuilt on every change of a field it keeps: the typing arrives whole
    // and a selection made in the field survives the next rebuild.
    void dialogBodyRebuiltWhileTyping()
    {
        Screen screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QPointer<TextField> field;
        int builds = 0;
        WebKit::BodyBuilder body = [&](std::function<void()> redraw) -> QWidget * {
            if (!field) {
                field = screen.tf(WebKit::TfOptions{.hint = QStringLiteral("Reason")});
                QObject::connect(field.data(), &TextField::textChanged, field.data(), [redraw] { redraw(); });
            }
            auto *page = new QWidget;
            auto *col = new QVBoxLayout(page);
            col->addWidget(new QLabel(QStringLiteral("Build %1").arg(++builds)));
            col->addWidget(field.data());
            return page;
        };
        auto asked = screen.ask(QStringLiteral("Why"), body, QStringLiteral("Save"));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        typeAsUser(field->lineEdit(), QStringLiteral("Registered twice"));
        QCOMPARE(field->text(), QStringLiteral("Registered twice"));
        QVERIFY(builds > 10);
        field->lineEdit()->setSelection(0, 10); // "Registered"
        pressKeyAsUser(Qt::Key_D);
        QCOMPARE(field->text(), QStringLiteral("d twice"));
        pressKeyAsUser(Qt::Key_U);
        QCOMPARE(field->text(), QStringLiteral("du twice"));
        dialog->reject();
        const auto closed = settle(std::move(asked));
        QVERIFY(closed.finished);
        QVERIFY(!*closed.value);
    }
};

QTEST_MAIN(TstKeepFocus)
#include "tst_keep_focus.moc"
