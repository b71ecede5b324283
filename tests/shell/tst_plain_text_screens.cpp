// Record text is shown as the characters it holds. Every free text of the demo records (names,
// notes, descriptions, the organisation and its sites, the staff names) is given markup; then each
// page a role can open is shown, and no visible label or tooltip may render that markup as
// formatting. Labels that are rich text on purpose are built from fixed patterns with the values
// escaped, so the raw markup never reaches them.
#include "shell/home_screen.h"
#include "shell/startup.h"
#include "support/demo_session.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTextDocument>
#include <QtTest>

namespace {

const QString kMarkup = QStringLiteral("<font color=\"red\">");

// A label shows its text as formatting when it is rich text by choice or by Qt's guess.
bool rendersFormatted(const QLabel *label)
{
    switch (label->textFormat()) {
    case Qt::RichText:
    case Qt::MarkdownText: return true;
    case Qt::AutoText: return Qt::mightBeRichText(label->text());
    case Qt::PlainText: return false;
    }
    return false;
}

QString where(const QWidget *w)
{
    QStringList path;
    for (const QWidget *p = w; p && path.size() < 4; p = p->parentWidget())
        path.prepend(QString::fromLatin1(p->metaObject()->className())
                     + (p->objectName().isEmpty() ? QString() : QLatin1Char('#') + p->objectName()));
    return path.join(QStringLiteral(" > "));
}

// The visible labels and tooltips of every window that format record markup.
void scan(const QString &page, QSet<QString> &faults)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        widgets.prepend(top);
        for (QWidget *w : widgets) {
            if (!w->isVisible())
                continue;
            if (auto *label = qobject_cast<QLabel *>(w); label && label->text().contains(kMarkup) && rendersFormatted(label))
                faults.insert(page + QStringLiteral(": label ") + where(label) + QStringLiteral(": ") + label->text().left(120));
            const QString tip = w->toolTip();
            if (tip.contains(kMarkup) && Qt::mightBeRichText(tip))
                faults.insert(page + QStringLiteral(": tooltip of ") + where(w) + QStringLiteral(": ") + tip.left(120));
        }
    }
}

} // namespace

class PlainTextScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordMarkupIsNeverFormatted_data()
    {
        QTest::addColumn<QString>("email");
        for (const char *who : {"org.admin", "doctor", "nurse", "pharmacist", "cashier", "lab.technician", "reception"})
            QTest::newRow(who) << QString::fromLatin1(who) + QStringLiteral("@demo.veltora.test");
    }

    void recordMarkupIsNeverFormatted()
    {
        QFETCH(QString, email);
        qputenv("VELTORA_STANDIN_ONLINE", "0");
        DemoSession session;
        QVERIFY2(session.start(QSize(1400, 900)), qPrintable(session.failure()));

        QProcess markup;
        markup.start(QStandardPaths::findExecutable(QStringLiteral("node")),
                     {QStringLiteral(VELTORA_TEST_SUPPORT_DIR "/markup_records.cjs"),
                      QStringLiteral(VELTORA_SOURCE_DIR "/standin"), session.dataDir()});
        QVERIFY(markup.waitForFinished(60000));
        QVERIFY2(markup.exitCode() == 0, markup.readAllStandardError().constData());

        HomeScreen *home = session.signIn(email);
        QVERIFY2(home, qPrintable(session.failure()));
        // The navigation is drawn again once the role's permissions are in.
        QTest::qWait(1500);
        QList<QPair<int, QString>> items;
        for (QPushButton *b : home->findChildren<QPushButton *>())
            if (b->objectName().startsWith(QLatin1String("nav:")) && b->isVisible())
                items.append({b->property("navId").toInt(), b->objectName().mid(4)});
        QVERIFY(!items.isEmpty());

        QSet<QString> faults;
        scan(QStringLiteral("home"), faults);
        bool sawMarkup = false;
        for (const auto &[id, name] : items) {
            home->open(id);
            QTest::qWait(900); // the page's reads come back from the local stand-in
            scan(name, faults);
            for (QLabel *label : session.window()->findChildren<QLabel *>())
                sawMarkup = sawMarkup || (label->isVisible() && label->text().contains(kMarkup));
        }
        // The fixture reached the screen: some label shows a record's markup, as characters.
        QVERIFY(sawMarkup);
        QStringList list(faults.begin(), faults.end());
        list.sort();
        QVERIFY2(list.isEmpty(), qPrintable(list.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(PlainTextScreens)
#include "tst_plain_text_screens.moc"
