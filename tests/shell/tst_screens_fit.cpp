// Every page each role reaches, opened in a 1280×800 window against the seeded stand-in and
// looked at as a person would: no label, button, drop-down or table header cut short, no two
// widgets of a layout on top of each other, every window within the display. With
// VELTORA_SCREENSHOT_DIR set (scripts/screens), each page is also saved there as a picture.
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/kit_paint.h"
#include "shell/home_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"

#include <QApplication>
#include <QGuiApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QtTest>

namespace {

constexpr QSize kDisplay(1280, 800);

QString nameOf(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    return name;
}

void layoutWidgets(QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget())
            out << item->widget();
        else if (item->layout())
            layoutWidgets(item->layout(), out);
    }
}

int widest(const QFontMetrics &metrics, const QString &text)
{
    int most = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        most = std::max(most, metrics.horizontalAdvance(line));
    return most;
}

QString longestWord(const QFontMetrics &metrics, const QString &text)
{
    QString longest;
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > metrics.horizontalAdvance(longest))
            longest = word;
    return longest;
}

// What a person would see wrong on the page: one line each.
QStringList faultsOf(QWidget *root)
{
    QStringList faults;
    const auto where = [](const QWidget *w) { return nameOf(w) + QStringLiteral(" in ") + nameOf(w->parentWidget()); };
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->width() <= 0 || w->objectName() == QLatin1String("toast"))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            const QString text = label->text();
            if (text.isEmpty() || !label->pixmap().isNull() || label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                continue;
            const int frame = label->width() - label->contentsRect().width();
            // A wrapping label breaks between words: its longest word must fit.
            const QString fitting = label->wordWrap() ? longestWord(label->fontMetrics(), text) : text;
            const int needs = widest(label->fontMetrics(), fitting) + 2 * label->margin() + std::max(0, label->indent()) + frame;
            if (needs > label->width() + 2)
                faults << QStringLiteral("label \"%1\" cut: needs %2 px, has %3 (%4)").arg(text).arg(needs).arg(label->width()).arg(where(w));
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            if (!button->text().isEmpty() && button->width() + 2 < button->sizeHint().width())
                faults << QStringLiteral("button \"%1\" cut: needs %2 px, has %3 (%4)")
                              .arg(button->text()).arg(button->sizeHint().width()).arg(button->width()).arg(where(w));
        } else if (auto *box = qobject_cast<QComboBox *>(w)) {
            const int needs = box->fontMetrics().horizontalAdvance(box->currentText()) + 36;
            if (!box->currentText().isEmpty() && needs > box->width() + 2)
                faults << QStringLiteral("drop-down \"%1\" cut: needs %2 px, has %3 (%4)")
                              .arg(box->currentText()).arg(needs).arg(box->width()).arg(where(w));
        } else if (auto *table = qobject_cast<RecordsTable *>(w)) {
            QFont bold = table->horizontalHeader()->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                const QString header = table->model()->headerData(c, Qt::Horizontal).toString();
                const int needs = metrics.horizontalAdvance(header) + 2 * KitPaint::cellInset;
                if (!header.isEmpty() && needs > table->columnWidth(c) + 2)
                    faults << QStringLiteral("header \"%1\" cut: needs %2 px, has %3 (%4)")
                                  .arg(header).arg(needs).arg(table->columnWidth(c)).arg(where(w));
            }
        }
        // Two widgets of one layout on top of each other.
        if (QLayout *layout = w->layout()) {
            QList<QWidget *> placed;
            layoutWidgets(layout, placed);
            for (int a = 0; a < placed.size(); ++a) {
                for (int b = a + 1; b < placed.size(); ++b) {
                    QWidget *one = placed[a];
                    QWidget *two = placed[b];
                    if (!one->isVisible() || !two->isVisible() || one->parentWidget() != two->parentWidget())
                        continue;
                    const QRect both = one->geometry() & two->geometry();
                    if (both.width() > 1 && both.height() > 1)
                        faults << QStringLiteral("%1 overlaps %2 by %3×%4 px (in %5)")
                                      .arg(nameOf(one), nameOf(two)).arg(both.width()).arg(both.height()).arg(nameOf(w));
                }
            }
        }
    }
    // Windows within the 1280×800 display: on a real display (scripts/screens runs one). The
    // offscreen platform of the test suite has no display of that size to fit; there the kit's
    // own test of a dialog taller than the display stands for it.
    const QRect display = QRect(QPoint(0, 0), kDisplay);
    const bool realDisplay = QGuiApplication::platformName() != QLatin1String("offscreen");
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!realDisplay)
            break;
        if (!top->isVisible() || !top->isWindow())
            continue;
        const QRect area = top->frameGeometry();
        const QScreen *screen = top->screen();
        const QRect room = screen ? screen->availableGeometry().intersected(display) : display;
        if (!room.contains(area) && qobject_cast<QDialog *>(top))
            faults << QStringLiteral("window %1 at %2,%3 %4×%5 is not within the display")
                          .arg(nameOf(top)).arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    }
    faults.removeDuplicates();
    return faults;
}

} // namespace

class ScreensFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
    }

    void everyPage_data()
    {
        QTest::addColumn<QString>("email");
        for (const char *role : {"reception", "doctor", "nurse", "lab.technician", "cashier", "pharmacist", "site.admin"})
            QTest::newRow(role) << QString::fromLatin1(role) + QStringLiteral("@demo.veltora.test");
    }

    void everyPage()
    {
        QFETCH(QString, email);
        qputenv("VELTORA_STANDIN_ONLINE", "0");
        DemoSession session;
        QVERIFY2(session.start(kDisplay), qPrintable(session.failure()));
        HomeScreen *home = session.signIn(email);
        QVERIFY2(home, qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(home->currentPage() != nullptr, 20000);
        // The sidebar fills once the permissions have come.
        QTest::qWait(1500);
        const QString pictures = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        const QString role = email.section(QLatin1Char('@'), 0, 0);
        QStringList faults;
        int opened = 0;
        for (const Navigation::Entry &entry : Navigation::entries()) {
            if (!Navigation::buildable(entry))
                continue;
            home->open(entry.id);
            if (home->currentItem() != entry.id || !home->currentPage())
                continue;
            ++opened;
            // Its first reads answered and drawn.
            QTest::qWait(1200);
            for (const QString &fault : faultsOf(session.window()))
                faults << entry.name + QStringLiteral(": ") + fault;
            if (!pictures.isEmpty())
                session.window()->grab().save(QDir(pictures).filePath(role + QLatin1Char('-') + entry.name + QStringLiteral(".png")));
            // The page's tall forms open within the display, their buttons in reach.
            for (const QString &opens : {QStringLiteral("Register Patient"), QStringLiteral("New Visit")}) {
                QPushButton *opener = nullptr;
                for (QPushButton *b : home->currentPage()->findChildren<QPushButton *>())
                    if (b->isVisible() && b->isEnabled() && b->text() == opens)
                        opener = b;
                if (!opener)
                    continue;
                opener->click();
                QDialog *form = nullptr;
                if (!QTest::qWaitFor([&] { return (form = qobject_cast<QDialog *>(QApplication::activeModalWidget())) != nullptr; }, 10000))
                    continue;
                QTest::qWait(800);
                for (const QString &fault : faultsOf(form))
                    faults << entry.name + QStringLiteral(" / ") + opens + QStringLiteral(": ") + fault;
                for (QPushButton *b : form->findChildren<QPushButton *>()) {
                    if (b->objectName() != QLatin1String("dialogAction"))
                        continue;
                    const QRect shown(b->mapToGlobal(QPoint(0, 0)), b->size());
                    const bool onDisplay = QGuiApplication::platformName() == QLatin1String("offscreen")
                                           || form->screen()->availableGeometry().contains(shown);
                    if (!b->isVisible() || !onDisplay)
                        faults << entry.name + QStringLiteral(" / ") + opens + QStringLiteral(": its action button is off the display");
                }
                if (!pictures.isEmpty())
                    form->grab().save(QDir(pictures).filePath(role + QLatin1Char('-') + entry.name + QLatin1Char('-')
                                                              + opens.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))
                                                              + QStringLiteral(".png")));
                form->reject();
                QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
            }
        }
        QVERIFY2(opened > 0, "the role opened no page");
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n").arg(faults.size()) + faults.join(QLatin1Char('\n'))));
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(ScreensFit)
#include "tst_screens_fit.moc"
