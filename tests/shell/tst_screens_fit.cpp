// Every page each role reaches, opened in a 1280×800 window against the seeded stand-in and
// looked at as a person would: no label, button, drop-down or table header cut short, no two
// widgets of a layout on top of each other, every window within the display. With
// VELTORA_SCREENSHOT_DIR set (scripts/screens), each page is also saved there as a picture.
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/kit_paint.h"
#include "screens/finance/finance_screen.h"
#include "kit/card_list.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_bookings_screen.h"
#include "screens/reports/reports_screen.h"
#include "screens/orgsetup/config_builder_screen.h"
#include "shell/home_screen.h"
#include "shell/navigation.h"
#include "shell/startup.h"
#include "support/demo_session.h"
#include "journeys/journey_steps.h"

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
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QSet>
#include "kit/small_controls.h"
#include "kit/eliding_headers.h"

#include <QtTest>

namespace {

// The size serves twice: sessions start with it, and faultsOf cuts the room allowed to windows
// down to it. A change here therefore moves both the window that is measured and the limit it is
// measured against.
constexpr QSize kDisplay(1280, 800);

// Names a widget for the fault lines as its class, with the object name after a hash when it has
// one, for example "QPushButton#dialogAction". The widget must not be null, since its meta-object
// is read at once.
QString nameOf(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    return name;
}

// Flattens a layout and the layouts nested in it into one list, in layout order. Spacers hold
// neither a widget nor a layout and drop out. The walk does not enter a placed widget's own
// layout; faultsOf treats that one separately when it comes to that widget.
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

// A line break starts a new drawn line, so the width a text needs is that of its widest line and
// not the sum. Lines of 40, 95 and 60 px need 95. An empty text needs 0.
int widest(const QFontMetrics &metrics, const QString &text)
{
    int most = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        most = std::max(most, metrics.horizontalAdvance(line));
    return most;
}

// A money figure or a date as the pages show them: "UGX 1,500,000", "UGX 9,000 ▾", "−50,000.00", "12/03/2026",
// "2026-03-12 10:30", "12 Mar 2026", "Mar 12, 2026".
bool moneyOrDate(const QString &text)
{
    // Built once and kept, because cutCells asks for it cell by cell. Each alternative is anchored
    // at both ends, so a sentence that merely contains an amount does not count. A bare number
    // counts only with its thousands grouped: "9,000" matches and "9000" does not, while "UGX
    // 9000" matches through its currency. The three raw strings join into one pattern, and the
    // third carries on the day-month-year alternative begun in the second.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[\x{2212}-]?\s*UGX\s*[\x{2212}-]?\d[\d,.]*( [\x{25BE}\x{25B4}])?$|^[\x{2212}-]?\d{1,3}(,\d{3})+(\.\d+)?$|^\d{1,2}/\d{1,2}/\d{4}( \d{1,2}:\d{2}( ?[AP]M)?)?$)"
        R"(|^\d{4}-\d{2}-\d{2}(T| )?[\d:.Z]*$|^\d{1,2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]* \d{4})"
        R"((,? \d{1,2}:\d{2}( ?[AP]M)?)?$|^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]* \d{1,2}, \d{4}(,? \d{1,2}:\d{2}( ?[AP]M)?)?$)"));
    // Trimming first keeps blanks around a figure from defeating the anchors.
    return pattern.match(text.trimmed()).hasMatch();
}

// The money, dates and button or badge labels a table cuts on its first rows.
QStringList cutCells(RecordsTable *table, const QString &where)
{
    // Works from the model and the column widths rather than from widgets, because the table
    // paints these cells itself and no child widget exists to be measured. faultsOf calls it for
    // each visible table it meets.
    QStringList faults;
    RecordsModel *model = table->recordsModel();
    // A table that has no records model yet has no cells to measure, so it yields no faults.
    if (!model)
        return faults;
    // Forty rows at most are measured, which bounds the cost of a long table. A table of 3 rows is
    // read to its end, and an empty one yields nothing.
    for (int r = 0; r < std::min(model->rowCount(), 40); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const Column &column = model->columns()[c];
            // A hidden column has no width on the screen to compare with, and columns that carry
            // their own widget are not judged by the text of the model.
            if (column.widget || table->isColumnHidden(c))
                continue;
            const QModelIndex index = model->index(r, c);
            const QString text = model->data(index).toString();
            if (text.isEmpty())
                continue;
            int needs = 0;
            // Doubles as the switch for reporting: while it stays empty, the cell is never
            // reported, whatever width has been added up. A new cell kind must set both this and
            // the needed width to be checked.
            QString what;
            switch (model->kind(index)) {
            case CellKind::Button:
            case CellKind::Chip:
                // The largest int as the limit asks for the full width of the text, with no
                // practical cap. An icon takes 20 px more.
                needs = KitPaint::buttonWidth(text, std::numeric_limits<int>::max()) + (column.icon ? 20 : 0);
                what = QStringLiteral("button");
                break;
            case CellKind::Badge:
                needs = KitPaint::pillWidth(text, std::numeric_limits<int>::max());
                what = QStringLiteral("badge");
                break;
            case CellKind::Text:
                // Only money and dates are held to their full width among plain text cells. Half a
                // figure misleads the reader, whereas a long name or note may be elided without a
                // fault.
                if (moneyOrDate(text)) {
                    // As the cell draws it: its font, and the style's margins round the text.
                    QFont font = model->data(index, Qt::FontRole).isValid() ? model->data(index, Qt::FontRole).value<QFont>().resolve(table->font())
                                                                            : table->font();
                    // Qt's item styles keep the focus-frame margin plus one pixel on either side
                    // of the text, and the same is added here. With a figure of 80 px, an icon and
                    // a margin of 2, this gives 80 + 28 + 2 × 3 = 114 px before the cell inset. A
                    // cell font from the model is first completed from the table's font, so that
                    // attributes it leaves unset are measured as drawn.
                    needs = QFontMetrics(font).horizontalAdvance(text) + (column.icon ? 28 : 0)
                            + 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
                    what = QStringLiteral("figure");
                }
                break;
            case CellKind::IconButton:
                // No width is worked out for this kind; the empty description keeps the cell out
                // of the report.
                break;
            }
            // The inset lies on both sides of the cell, so it counts twice, for whichever kind was
            // measured above.
            needs += 2 * KitPaint::cellInset;
            // Two pixels of slack absorb rounding in the font metrics. In a column of 100 px, a
            // need of 102 passes and one of 103 is reported.
            if (!what.isEmpty() && needs > table->columnWidth(c) + 2)
                faults << QStringLiteral("%1 \"%2\" cut in column \"%3\": needs %4 px, has %5 (%6)")
                              .arg(what, text, column.header).arg(needs).arg(table->columnWidth(c)).arg(where);
        }
    }
    return faults;
}

// Compares words by their drawn width and not by their number of letters, since in a proportional
// font a short word of wide letters can need more room than a longer one of narrow letters. On a
// tie the first word stays. A text of blanks gives an empty string, which needs no width.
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
    // The parent is read without a null check. That holds because the widgets named here come from
    // findChildren on the root, so each of them has a parent widget.
    const auto where = [](const QWidget *w) { return nameOf(w) + QStringLiteral(" in ") + nameOf(w->parentWidget()); };
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // Children of a tab or page that is not on show count as invisible too. This is why the
        // tests bring up each view and let it draw before they call faultsOf. Toasts float above
        // the page and are left out.
        if (!w->isVisible() || w->width() <= 0 || w->objectName() == QLatin1String("toast"))
            continue;
        // A one-line label is made to show what does not fit with "…" and its whole text as the
        // tooltip (the synchronisation strip's sentence beside its chips).
        if (qobject_cast<OneLineLabel *>(w))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            const QString text = label->text();
            // A rich text label returns its markup with its text, so a plain measurement would
            // count the tags as if they were drawn. Labels that show a picture or nothing at all
            // have no text to cut.
            if (text.isEmpty() || !label->pixmap().isNull() || label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                continue;
            // The difference between the outer width and the contents rectangle is what the
            // label's frame and its left and right contents margins take away from the text.
            const int frame = label->width() - label->contentsRect().width();
            // A wrapping label breaks between words: its longest word must fit.
            const QString fitting = label->wordWrap() ? longestWord(label->fontMetrics(), text) : text;
            // An unset indent reads as -1 and must not shorten the need, hence the floor of 0. A
            // text of 90 px with margin 4, no indent and 2 px of frame needs 90 + 8 + 0 + 2 = 100.
            // With the slack below, a label 98 px wide passes and one of 97 is reported.
            const int needs = widest(label->fontMetrics(), fitting) + 2 * label->margin() + std::max(0, label->indent()) + frame;
            if (needs > label->width() + 2)
                faults << QStringLiteral("label \"%1\" cut: needs %2 px, has %3 (%4)").arg(text).arg(needs).arg(label->width()).arg(where(w));
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            // The size hint already holds the style's padding and any icon, so it is the width to
            // compare with, not the bare text. A button of 118 px with a hint of 120 passes, and
            // one of 117 does not.
            if (!button->text().isEmpty() && button->width() + 2 < button->sizeHint().width())
                faults << QStringLiteral("button \"%1\" cut: needs %2 px, has %3 (%4)")
                              .arg(button->text()).arg(button->sizeHint().width()).arg(button->width()).arg(where(w));
        } else if (auto *box = qobject_cast<QComboBox *>(w)) {
            // Only the current choice is measured, since it is all the closed box shows. Longer
            // entries in its list are not looked at.
            const int needs = box->fontMetrics().horizontalAdvance(box->currentText()) + 36;
            if (!box->currentText().isEmpty() && needs > box->width() + 2)
                faults << QStringLiteral("drop-down \"%1\" cut: needs %2 px, has %3 (%4)")
                              .arg(box->currentText()).arg(needs).arg(box->width()).arg(where(w));
        } else if (auto *table = qobject_cast<RecordsTable *>(w)) {
            // Header texts are measured in bold whatever weight the header's font reports, so the
            // need is not underestimated when they are drawn bold.
            QFont bold = table->horizontalHeader()->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                const QString header = table->model()->headerData(c, Qt::Horizontal).toString();
                const int needs = metrics.horizontalAdvance(header) + 2 * KitPaint::cellInset;
                // A header the table lets elide shows its whole text as its tooltip.
                if (!header.isEmpty() && needs > table->columnWidth(c) + 2 && !headerElides(table, c))
                    faults << QStringLiteral("header \"%1\" cut: needs %2 px, has %3 (%4)")
                                  .arg(header).arg(needs).arg(table->columnWidth(c)).arg(where(w));
            }
            // Headers and cells are judged apart: a column wide enough for its header may still
            // cut the figures below it.
            faults << cutCells(table, where(w));
            // Every column within the table's own width: none runs off its right edge, to be
            // found only by scrolling sideways.
            const int edge = table->mapTo(table->window(), QPoint(table->width(), 0)).x();
            if (edge > table->window()->width() + 2)
                faults << QStringLiteral("table ends at %1 px, past its window's %2 (%3)").arg(edge).arg(table->window()->width()).arg(where(w));
            const int room = table->viewport()->width();
            for (int c = 0; c < table->model()->columnCount(); ++c) {
                if (table->isColumnHidden(c))
                    continue;
                // A column's viewport position moves left as the table is scrolled sideways.
                // Adding the bar's value undoes that when the bar counts pixels, so the answer
                // does not depend on where the table stands. Position 600, scrolled by 100, with a
                // width of 120 ends at 820, which a viewport of 800 cannot show.
                const int right = table->columnViewportPosition(c) + table->horizontalScrollBar()->value() + table->columnWidth(c);
                if (right > room + 2)
                    faults << QStringLiteral("column \"%1\" runs off the table's right edge: ends at %2 px, the table shows %3 (%4)")
                                  .arg(table->model()->headerData(c, Qt::Horizontal).toString()).arg(right).arg(room).arg(where(w));
            }
        }
        // Two widgets of one layout on top of each other.
        if (QLayout *layout = w->layout()) {
            QList<QWidget *> placed;
            layoutWidgets(layout, placed);
            // The second index starts one past the first, so each pair is compared once and no
            // widget is compared with itself.
            for (int a = 0; a < placed.size(); ++a) {
                for (int b = a + 1; b < placed.size(); ++b) {
                    QWidget *one = placed[a];
                    QWidget *two = placed[b];
                    // Geometry is relative to the parent, so two rectangles can be compared only
                    // when both widgets share one. Hidden widgets keep their old geometry and
                    // would report overlaps nobody sees.
                    if (!one->isVisible() || !two->isVisible() || one->parentWidget() != two->parentWidget())
                        continue;
                    // Widgets that merely touch have an empty intersection, and an overlap of a
                    // single pixel in either direction is let pass. With one widget from x = 0 and
                    // 100 px wide and the next starting at x = 98, two columns of pixels are
                    // shared and the pair is reported if they also share two rows.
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
        // The platform is the same for each window, so the first pass ends the loop when there is
        // no real display.
        if (!realDisplay)
            break;
        if (!top->isVisible() || !top->isWindow())
            continue;
        // The frame geometry includes the title bar and borders, which must be within reach as
        // well, not only the contents.
        const QRect area = top->frameGeometry();
        const QScreen *screen = top->screen();
        // Limiting the screen's free area to the display size keeps a larger monitor from
        // loosening the check. On a 1920×1080 screen with a 30 px panel at the top, the room is
        // 1280×770 starting at y = 30.
        const QRect room = screen ? screen->availableGeometry().intersected(display) : display;
        // Only dialogs are reported here. The main window is started at the full display size, so
        // its frame would come on top of that.
        if (!room.contains(area) && qobject_cast<QDialog *>(top))
            faults << QStringLiteral("window %1 at %2,%3 %4×%5 is not within the display")
                          .arg(nameOf(top)).arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    }
    // Equal widgets in one parent can give the same line word for word; one copy is enough for the
    // reader.
    faults.removeDuplicates();
    return faults;
}

// The scrolling page a widget sits in; nullptr when none.
QScrollArea *findScrollArea(QWidget *w)
{
    // The climb begins at the parent, so a scroll area passed in is not returned as its own
    // surroundings. A null widget gives nullptr at once.
    for (QWidget *up = w ? w->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(up))
            return scroll;
    return nullptr;
}

// The dialog that opens now, once its reads are answered, looked at as a page is: its faults, each
// under `name`, and its picture saved as `picture` when pictures are asked for. It is then closed.
QStringList dialogFaults(const QString &name, const QString &picture)
{
    QDialog *dialog = nullptr;
    // The wait keeps the event loop running, which lets a dialog that opens some time after the
    // click appear. The pointer is assigned inside the condition and is therefore set whenever the
    // wait succeeds. On a timeout the caller gets one fault line instead of an abort, so its
    // remaining views are still examined.
    if (!QTest::qWaitFor([&] { return (dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) != nullptr; }, 20000))
        return {name + QStringLiteral(": no dialog opened")};
    QTest::qWait(1200);
    QStringList faults;
    for (const QString &fault : faultsOf(dialog))
        faults << name + QStringLiteral(": ") + fault;
    const QString pictures = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    if (!pictures.isEmpty())
        dialog->grab().save(QDir(pictures).filePath(picture + QStringLiteral(".png")));
    // Rejecting leaves the dialog as a cancel would. The wait after it matters to the next call,
    // which takes whatever modal window is active and would otherwise pick up this one again.
    dialog->reject();
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000))
        faults << name + QStringLiteral(": the dialog did not close");
    return faults;
}

} // namespace

// Walks the application as different roles and measures what is on the screen. Each test starts
// its own session, signs in, waits for the first page and then opens views, pausing after each so
// that its data is drawn before faultsOf looks at it. The lines are gathered and asserted once at
// the end, so a single run lists the faults of all views instead of stopping at the first. Tests
// share no session, only the application, its style sheet and the process environment.
class ScreensFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this once before the other tests. The style sheet sets fonts and padding, which
    // decide the widths being measured, so it must be in place before a window is looked at.
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
    }

    void everyPage_data()
    {
        QTest::addColumn<QString>("email");
        // Each role becomes a row of its own, so one can be run alone by its row name. The account
        // is the role with the demo domain added.
        for (const char *role : {"reception", "doctor", "nurse", "lab.technician", "cashier", "pharmacist", "site.admin",
                                 "platform.super.admin", "org.admin", "network.practitioner"})
            QTest::newRow(role) << QString::fromLatin1(role) + QStringLiteral("@demo.veltora.test");
    }

    void everyPage()
    {
        QFETCH(QString, email);
        // The environment belongs to the whole process and outlasts the test. Each test therefore
        // sets the value it needs before it starts its session, and does not rely on the one left
        // behind: decisionSupportPages sets 1.
        qputenv("VELTORA_STANDIN_ONLINE", "0");
        DemoSession session;
        QVERIFY2(session.start(kDisplay), qPrintable(session.failure()));
        HomeScreen *home = session.signIn(email);
        QVERIFY2(home, qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(home->currentPage() != nullptr, 20000);
        // The sidebar fills once the permissions have come.
        QTest::qWait(1500);
        const QString pictures = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        // The part before the @ sign, such as "lab.technician", begins the picture names, so pages
        // of the same name opened by different roles do not overwrite each other.
        const QString role = email.section(QLatin1Char('@'), 0, 0);
        QStringList faults;
        int opened = 0;
        for (const Navigation::Entry &entry : Navigation::entries()) {
            // Entries that cannot be built are passed over, because opening them would show no
            // page to measure.
            if (!Navigation::buildable(entry))
                continue;
            home->open(entry.id);
            // A role need not reach each entry. When the request to open did not take hold, the
            // entry is skipped and not counted, since a look at the window now would judge the
            // previous page under the wrong name.
            if (home->currentItem() != entry.id || !home->currentPage())
                continue;
            ++opened;
            // Its first reads answered and drawn.
            QTest::qWait(1200);
            // The whole window is examined, so the navigation and the header are measured again
            // beside each page. The entry's name in front keeps the same fault on two pages as two
            // lines.
            for (const QString &fault : faultsOf(session.window()))
                faults << entry.name + QStringLiteral(": ") + fault;
            if (!pictures.isEmpty())
                session.window()->grab().save(QDir(pictures).filePath(role + QLatin1Char('-') + entry.name + QStringLiteral(".png")));
            // The page's tall forms open within the display, their buttons in reach.
            for (const QString &opens : {QStringLiteral("Register Patient"), QStringLiteral("New Visit")}) {
                QPushButton *opener = nullptr;
                // The buttons are looked up anew for each form, as the page may have been redrawn
                // after the last one closed. Only a visible, enabled button whose text matches
                // exactly will do. Pages without one simply move on.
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
                    // The button's rectangle is taken in global coordinates because the screen's
                    // free area is given in those. A button low in a form taller than the screen
                    // thus falls outside it, even though it lies properly inside its dialog.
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
                // The form must be gone before the next button is pressed, because a modal dialog
                // blocks the page behind it and would be taken for the next form.
                form->reject();
                QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
            }
        }
        // Without this a role whose navigation opened nothing would pass with an empty fault list.
        QVERIFY2(opened > 0, "the role opened no page");
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n").arg(faults.size()) + faults.join(QLatin1Char('\n'))));
        QVERIFY(session.stop());
    }

    // Views behind a page's tabs and lists whose tables hold money, dates and row actions side by
    // side: the refund requests an accountant approves, the schemes registry, a picklist's items.
    void tablesBehindTabs_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("page");
        // The columns are QString; QtTest converts the plain C strings of the rows. The page is
        // the name of a navigation entry and is matched against the entries in the test below.
        QTest::newRow("refund requests") << "accountant@demo.veltora.test" << "finance";
        QTest::newRow("schemes registry") << "accountant@demo.veltora.test" << "schemes";
        QTest::newRow("picklist items") << "org.admin@demo.veltora.test" << "config-builder";
        QTest::newRow("billing report") << "accountant@demo.veltora.test" << "reports";
    }
    void tablesBehindTabs()
    {
        QFETCH(QString, email);
        QFETCH(QString, page);
        qputenv("VELTORA_STANDIN_ONLINE", "0");
        DemoSession session;
        QVERIFY2(session.start(kDisplay), qPrintable(session.failure()));
        HomeScreen *home = session.signIn(email);
        QVERIFY2(home, qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(home->currentPage() != nullptr, 20000);
        QTest::qWait(1500);
        // Stays empty when no buildable entry bears the name, and the check after the loop then
        // fails the test. A renamed page is noticed this way instead of being left unmeasured.
        std::optional<int> id;
        for (const Navigation::Entry &entry : Navigation::entries())
            if (entry.name == page && Navigation::buildable(entry))
                id = entry.id;
        QVERIFY(id);
        home->open(*id);
        QTRY_VERIFY(home->currentItem() == *id && home->currentPage());
        QTest::qWait(1200);
        QWidget *shown = home->currentPage();
        // The page may be the screen itself or a wrapper around it, so the cast is tried first and
        // a search among its children second. The same is done for the other two screens. For the
        // schemes row none of the three is expected, and the page is measured as it opened.
        auto *finance = qobject_cast<FinanceScreen *>(shown) ? qobject_cast<FinanceScreen *>(shown) : shown->findChild<FinanceScreen *>();
        if (finance) {
            finance->selectTab(FinanceScreen::RefundsTab);
            // The rows must have arrived before the look, since cutCells finds nothing to report
            // in an empty table.
            QTRY_VERIFY_WITH_TIMEOUT(!finance->requests().empty(), 10000);
        }
        auto *builder = qobject_cast<ConfigBuilderScreen *>(shown) ? qobject_cast<ConfigBuilderScreen *>(shown)
                                                                   : shown->findChild<ConfigBuilderScreen *>();
        if (builder) {
            // The first set is taken with front(), which is undefined on an empty container, so
            // the sets are awaited before one is selected. The items of that set are what the
            // table shows, and they need a wait of their own.
            QTRY_VERIFY_WITH_TIMEOUT(!builder->sets().empty(), 10000);
            spawn(builder, builder->selectSet(builder->sets().front()));
            QTRY_VERIFY_WITH_TIMEOUT(!builder->items().empty(), 10000);
        }
        auto *reports = qobject_cast<ReportsScreen *>(shown) ? qobject_cast<ReportsScreen *>(shown) : shown->findChild<ReportsScreen *>();
        if (reports) {
            reports->_selectTab(QStringLiteral("finance"));
            // The period runs from 2000 up to today, so that demo records are covered whatever
            // their age and the report's table has rows to measure. Tab and period are set before
            // the load is started.
            reports->_setPeriod(QStringLiteral("2000-01-01"), Reports::_ymd(QDate::currentDate()));
            spawn(reports, reports->_load());
            QTRY_VERIFY_WITH_TIMEOUT(reports->_data() && !reports->_loading(), 20000);
        }
        QTest::qWait(1200);
        const QStringList faults = faultsOf(session.window());
        const QString pictures = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        // The suffix keeps these pictures apart from those of everyPage in the same directory:
        // "accountant-finance-table.png" beside "accountant-finance.png".
        if (!pictures.isEmpty())
            session.window()->grab().save(QDir(pictures).filePath(email.section(QLatin1Char('@'), 0, 0) + QLatin1Char('-') + page
                                                                  + QStringLiteral("-table.png")));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n").arg(faults.size()) + faults.join(QLatin1Char('\n'))));
        QVERIFY(session.stop());
    }

    // The network page's care tabs as the organisation's administrator finds them, the network
    // switched on first: each view of Consent & Access, Care Continuity, Referrals, Care
    // responsibility, AI advisory, Partner Providers, Provider Agreements, Hospitals and Finance,
    // and Finance's record and settlement dialogs, nothing cut or overlapped.
    void networkCareTabs()
    {
        qputenv("VELTORA_STANDIN_ONLINE", "0");
        DemoSession session;
        QVERIFY2(session.start(kDisplay), qPrintable(session.failure()));
        HomeScreen *home = session.signIn(QStringLiteral("org.admin@demo.veltora.test"));
        QVERIFY2(home, qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(home->currentPage() != nullptr, 20000);
        QTest::qWait(1500);
        std::optional<int> id;
        for (const Navigation::Entry &entry : Navigation::entries())
            if (entry.name == QLatin1String("network") && Navigation::buildable(entry))
                id = entry.id;
        QVERIFY(id);
        home->open(*id);
        QTRY_VERIFY(home->currentItem() == *id && home->currentPage());
        QWidget *page = home->currentPage();
        auto *network = qobject_cast<ZezazocareNetworkScreen *>(page) ? qobject_cast<ZezazocareNetworkScreen *>(page)
                                                                       : page->findChild<ZezazocareNetworkScreen *>();
        QVERIFY(network);
        // The state is an optional that is empty until the service has answered. It may be
        // dereferenced below only because this wait has seen a value.
        QTRY_VERIFY_WITH_TIMEOUT(network->enabled().has_value(), 20000);
        // The network is switched on only when it is found off, so the test works from either
        // state. A second click would turn it off again.
        if (!*network->enabled()) {
            auto *on = network->findChild<Switch *>(QStringLiteral("networkSwitch"));
            QVERIFY(on);
            QTest::mouseClick(on, Qt::LeftButton, {}, on->rect().center());
            // The state may be empty for a while as it is read again, and an empty state counts as
            // still off here.
            QTRY_VERIFY_WITH_TIMEOUT(network->enabled().value_or(false), 20000);
        }
        // A tab by its button's text ("&" doubled, as a button shows one), a view of the tab by its
        // button's name.
        struct Shown
        {
            const char *tab;
            const char *view;
            const char *picture;
        };
        // Each row sets either the tab or the view, never both. A row with only a view is looked
        // for inside the tab opened by the nearest row above that names one: "view-audit" needs
        // "Consent && Access" before it. The order is therefore part of the data, and a view moved
        // under another tab would not be found. The third member names the picture and also marks
        // the faults.
        const QList<Shown> views{{"Consent && Access", nullptr, "consent-grants"},
                                 {nullptr, "view-consents", "consent-consents"},
                                 {nullptr, "view-audit", "consent-access-log"},
                                 {nullptr, "view-wording", "consent-wording"},
                                 {"Care Continuity", nullptr, "continuity"},
                                 {"Referrals", nullptr, "referrals"},
                                 {"Care responsibility", nullptr, "responsibility"},
                                 {"AI advisory", nullptr, "ai-advisory"},
                                 {"Provider Agreements", nullptr, "agreements"},
                                 {"Hospitals", nullptr, "hospitals"},
                                 {"Partner Providers", nullptr, "providers"},
                                 {"Service Directory", nullptr, "service-directory"},
                                 {nullptr, "view-catalog", "service-directory-catalog"},
                                 {"Finance", nullptr, "finance-overview"},
                                 {nullptr, "financeView-settlements", "finance-settlements"},
                                 {nullptr, "financeView-claims", "finance-claims"},
                                 {nullptr, "financeView-disputes", "finance-disputes"},
                                 {nullptr, "financeView-exceptions", "finance-exceptions"},
                                 {nullptr, "financeView-policy", "finance-policy"}};
        const QString pictures = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        QStringList faults;
        for (const Shown &shown : views) {
            // Starts as null for each row, so a button found for the previous view cannot satisfy
            // the wait.
            QPushButton *press = nullptr;
            const auto find = [&] {
                // A button counts only once it is visible and enabled, as tabs and views may
                // become ready after their reads. The view name is used just when the tab is null,
                // which keeps a null pointer out of either comparison.
                for (QPushButton *b : network->findChildren<QPushButton *>())
                    if (b->isVisible() && b->isEnabled()
                        && (shown.tab ? b->text() == QString::fromUtf8(shown.tab) : b->objectName() == QLatin1String(shown.view)))
                        press = b;
                return press != nullptr;
            };
            // The picture name is the failure message, so a timeout tells which view did not come
            // up.
            QVERIFY2(QTest::qWaitFor(find, 20000), shown.picture);
            press->click();
            // Its reads answered and drawn.
            QTest::qWait(1500);
            for (const QString &fault : faultsOf(session.window()))
                faults << QString::fromLatin1(shown.picture) + QStringLiteral(": ") + fault;
            if (!pictures.isEmpty())
                session.window()->grab().save(QDir(pictures).filePath(QStringLiteral("org.admin-network-") + QString::fromLatin1(shown.picture)
                                                                      + QStringLiteral(".png")));
        }
        // Finance's dialogs, each opened from the first row of its table as a click opens it.
        struct Opened
        {
            const char *view;
            const char *table;
            const char *picture;
        };
        // This relies on the loop above having ended inside Finance, whose view buttons are
        // pressed here by object name. Rows added after the Finance ones in that list would leave
        // another tab open.
        for (const Opened &opened : {Opened{"financeView-overview", "financeRecords", "finance-record"},
                                     Opened{"financeView-settlements", "settlements", "finance-settlement"}}) {
            auto *view = network->findChild<QPushButton *>(QString::fromLatin1(opened.view));
            QVERIFY2(view, opened.view);
            view->click();
            RecordsTable *table = nullptr;
            QVERIFY2(QTest::qWaitFor([&] {
                // The table is looked up again on each poll, because pressing the view button may
                // build it only then. It needs at least one row, or the first index would be
                // invalid and the click would have no row to hit.
                table = network->findChild<RecordsTable *>(QString::fromLatin1(opened.table));
                return table && table->isVisible() && table->model()->rowCount() > 0;
            }, 20000), opened.table);
            // An item view receives its mouse events on the viewport, and visualRect is given in
            // the viewport's coordinates, so the click must be sent there and not to the table.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
            const QString dialog = QString::fromLatin1(opened.picture);
            // dialogFaults closes the dialog before it returns, which leaves the page free for the
            // next view button.
            for (const QString &fault : dialogFaults(dialog, QStringLiteral("org.admin-network-") + dialog))
                faults << fault;
        }
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n").arg(faults.size()) + faults.join(QLatin1Char('\n'))));
        QVERIFY(session.stop());
    }

    // The network bookings page as reception finds it, its bookings and service requests read, and
    // the quotation dialog of a service request: nothing cut or overlapped.
    void networkBookingsPage()
    {
        qputenv("VELTORA_STANDIN_ONLINE", "0");
        DemoSession session;
        QVERIFY2(session.start(kDisplay), qPrintable(session.failure()));
        HomeScreen *home = session.signIn(QStringLiteral("reception@demo.veltora.test"));
        QVERIFY2(home, qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(home->currentPage() != nullptr, 20000);
        QWidget *page = session.open(QStringLiteral("network-bookings"));
        QVERIFY2(page, qPrintable(session.failure()));
        auto *bookings = qobject_cast<NetworkBookingsScreen *>(page) ? qobject_cast<NetworkBookingsScreen *>(page)
                                                                     : page->findChild<NetworkBookingsScreen *>();
        QVERIFY(bookings);
        // Both lists must hold rows: the booking cards are scrolled to and measured, and the
        // request cards must offer the button pressed at the end.
        QTRY_VERIFY_WITH_TIMEOUT(!bookings->isLoading() && bookings->bookingCards()->recordsModel()->rowCount() > 0
                                     && bookings->requestCards()->recordsModel()->rowCount() > 0, 20000);
        QTest::qWait(1200);
        QStringList faults;
        for (const QString &fault : faultsOf(session.window()))
            faults << QStringLiteral("bookings: ") + fault;
        const QString pictures = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        if (!pictures.isEmpty())
            session.window()->grab().save(QDir(pictures).filePath(QStringLiteral("reception-network-bookings.png")));
        // Down the page to the booking cards.
        if (QScrollArea *scroll = findScrollArea(bookings->bookingCards())) {
            scroll->ensureWidgetVisible(bookings->bookingCards(), 0, 0);
            // ensureWidgetVisible may stop as soon as part of the list shows, so the bar is then
            // set exactly, leaving 16 px above the list. With the list at y = 900 in the page, the
            // bar goes to 884. Values past either end are clamped by the scroll bar.
            scroll->verticalScrollBar()->setValue(bookings->bookingCards()->mapTo(scroll->widget(), QPoint(0, 0)).y() - 16);
        }
        QTest::qWait(300);
        for (const QString &fault : faultsOf(session.window()))
            faults << QStringLiteral("booking cards: ") + fault;
        if (!pictures.isEmpty())
            session.window()->grab().save(QDir(pictures).filePath(QStringLiteral("reception-network-bookings-cards.png")));

        // The first request offering a quotation, its button pressed as a person presses it.
        CardList *requests = bookings->requestCards();
        std::optional<QRect> quote;
        // The inner break leaves only the loop over one card's buttons. The test for a found
        // rectangle is what ends the walk over the rows.
        for (int row = 0; row < requests->recordsModel()->rowCount() && !quote; ++row) {
            const QModelIndex index = requests->model()->index(row, 0);
            // The position of a button in this list is used again below to pick its rectangle, so
            // both lists are taken to be in the same order.
            const QList<CardButton> buttons = requests->buttonsOf(requests->recordsModel()->record(row));
            for (qsizetype k = 0; k < buttons.size(); ++k)
                if (buttons.at(k).enabled && buttons.at(k).text.contains(QStringLiteral("quotation"), Qt::CaseInsensitive)) {
                    // The card is scrolled into view before its rectangles are read. They are used
                    // as viewport coordinates for the click, and scrolling afterwards would leave
                    // them pointing at another place.
                    requests->scrollTo(index);
                    quote = requests->buttonRects(index).value(k);
                    break;
                }
        }
        QVERIFY2(quote, "no request offers a quotation");
        // The buttons on a card are painted, not widgets, so the press goes to the viewport at the
        // middle of the button's rectangle.
        QTest::mouseClick(requests->viewport(), Qt::LeftButton, {}, quote->center());
        faults << dialogFaults(QStringLiteral("quotation"), QStringLiteral("reception-network-bookings-quotation"));
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n").arg(faults.size()) + faults.join(QLatin1Char('\n'))));
        QVERIFY(session.stop());
    }

    // The decision-support and AI pages as the roles that reach them use them, with the online
    // service on: a visit chosen, analysed and rated; a conversation summarised and answered; the
    // ratings and gap rules; the knowledge base with a document and the upload dialog; the disease
    // catalogue and its edit dialog. Nothing cut or overlapped, on the pages or in their dialogs.
    void decisionSupportPages_data()
    {
        // The role stands without its domain here because it is used twice: it is completed to the
        // account at sign-in, and it begins the names of the pictures.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("page");
        QTest::newRow("decision support") << "doctor" << "cds";
        QTest::newRow("AI assist") << "doctor" << "ai-assist";
        QTest::newRow("feedback") << "medical.director" << "cds-feedback";
        QTest::newRow("knowledge base") << "medical.director" << "knowledge-base";
        QTest::newRow("disease catalogue") << "platform.super.admin" << "disease-catalogue";
    }
    void decisionSupportPages()
    {
        using namespace journey;
        QFETCH(QString, who);
        QFETCH(QString, page);
        // These pages need the online service for their analyses, summaries and drafts, so this is
        // the one test that switches it on.
        qputenv("VELTORA_STANDIN_ONLINE", "1");
        DemoSession session;
        QVERIFY2(session.start(kDisplay), qPrintable(session.failure()));
        HomeScreen *home = session.signIn(who + QStringLiteral("@demo.veltora.test"));
        QVERIFY2(home, qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(home->currentPage() != nullptr, 20000);
        QTest::qWait(1500);
        std::optional<int> id;
        for (const Navigation::Entry &entry : Navigation::entries())
            if (entry.name == page && Navigation::buildable(entry))
                id = entry.id;
        QVERIFY(id);
        home->open(*id);
        QTRY_VERIFY(home->currentItem() == *id && home->currentPage());
        QWidget *screen = home->currentPage();
        QTest::qWait(1500);
        const QString pictures = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
        QStringList faults;
        // Looks at the window, or at the dialog in front, and saves it as <who>-<picture>.png.
        const auto look = [&](const QString &picture, QWidget *shown) {
            // Shared by all the branches below. The widget passed in is the one examined, so a
            // dialog is judged without the page behind it.
            QTest::qWait(600);
            // The toasts gone first, so the picture shows the page under them.
            (void)QTest::qWaitFor([] {
                // The toasts are searched for in all top-level windows. The result of the wait is
                // dropped on purpose: one that stays past 8 seconds does not fail the test, and
                // faultsOf skips it by name. Since look outlasts the toasts, a step that compares
                // a toast's text must do so before it calls look.
                for (QWidget *top : QApplication::topLevelWidgets())
                    for (QLabel *toast : top->findChildren<QLabel *>(QStringLiteral("toast")))
                        if (toast->isVisible())
                            return false;
                return true;
            }, 8000);
            for (const QString &fault : faultsOf(shown))
                faults << picture + QStringLiteral(": ") + fault;
            if (!pictures.isEmpty())
                shown->grab().save(QDir(pictures).filePath(who + QLatin1Char('-') + picture + QStringLiteral(".png")));
        };
        const auto dialogInFront = [] {
            QDialog *d = nullptr;
            (void)QTest::qWaitFor([&] { return (d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) != nullptr; }, kWait);
            // Null when no dialog came up in time. The check is left to the callers, because
            // QVERIFY leaves its function with a plain return and cannot be used in a lambda that
            // returns a value.
            return d;
        };
        const auto closeDialog = [](QDialog *d) {
            d->reject();
            // Waits until no modal window is left, so the next dialogInFront cannot hand back the
            // one just closed.
            QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        };
        const auto toBottom = [screen] {
            // Moves each visible scroll area of the page to its end. One whose contents fit has
            // nowhere to scroll and stays put.
            for (QScrollArea *area : screen->findChildren<QScrollArea *>())
                if (area->isVisible())
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        };
        // Tabs are counted from 0, so tab(2) presses the third. The index is not checked against
        // the number of tabs.
        const auto tab = [screen](int index) { press(screen->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[index]); };
        const auto rows = [screen](const char *name) {
            // A table that is missing, hidden or empty gives 0 alike. The waits below can
            // therefore poll from the moment the page opens, without first asking whether the
            // table exists.
            RecordsTable *t = screen->findChild<RecordsTable *>(QString::fromLatin1(name));
            return t && t->isVisible() ? t->model()->rowCount() : 0;
        };
        // May return null. The branches use it only after rows() has reported more than 0 for the
        // same name, which shows the table is there.
        const auto table = [screen](const char *name) { return screen->findChild<RecordsTable *>(QString::fromLatin1(name)); };

        if (page == QLatin1String("cds")) {
            QTRY_VERIFY_WITH_TIMEOUT(rows("visits") > 0, kWait);
            look(QStringLiteral("cds-visits"), session.window());
            // The steps of this branch build on each other: the chosen visit gives the context,
            // the analysis works on it, and the rating is for that analysis. Each toast is awaited
            // as the sign that its step has ended before the next begins.
            clickCell(table("visits"), 0, 0);
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(screen), QStringLiteral("Visit context loaded"), kWait);
            look(QStringLiteral("cds-context"), session.window());
            tab(2);
            choose(shown<QComboBox>(screen, QStringLiteral("mode")), QStringLiteral("DIFFERENTIAL"));
            typeIn(screen->findChild<TextField *>(QStringLiteral("question"))->textEdit(), QStringLiteral("What should I rule out?"));
            press(pressable(screen, QStringLiteral("runAnalysis")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(screen), QStringLiteral("Analysis ready"), kWait);
            // The rating button is looked for only after the analysis is announced ready, since it
            // rates that answer.
            press(buttonWithText(screen, QStringLiteral("Helpful")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(screen), QStringLiteral("Feedback sent"), kWait);
            look(QStringLiteral("cds-analysis"), session.window());
            tab(3);
            QTRY_VERIFY_WITH_TIMEOUT(rows("history") > 0, kWait);
            look(QStringLiteral("cds-history"), session.window());
        } else if (page == QLatin1String("ai-assist")) {
            QTRY_VERIFY_WITH_TIMEOUT(rows("threads") > 0, kWait);
            clickCell(table("threads"), 0, 0);
            // The button becomes pressable only after the conversation has been opened by the
            // click above, so it is awaited and not pressed at once.
            QTRY_VERIFY_WITH_TIMEOUT(pressable(screen, QStringLiteral("summarize")), kWait);
            press(pressable(screen, QStringLiteral("summarize")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(screen), QStringLiteral("Summary ready"), kWait);
            press(pressable(screen, QStringLiteral("draftReply")));
            // The summary and the draft announce themselves in different words, so this wait
            // cannot be satisfied by the toast of the step before.
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(screen), QStringLiteral("Draft ready"), kWait);
            look(QStringLiteral("ai-assist"), session.window());
            typeIn(screen->findChild<TextField *>(QStringLiteral("symptoms"))->textEdit(), QStringLiteral("Fever and headache for two days"));
            press(pressable(screen, QStringLiteral("analyse")));
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(screen), QStringLiteral("Assessment ready"), kWait);
            // The page is longer than the window, so it is scrolled to its end for the second
            // picture to show the lower part.
            toBottom();
            look(QStringLiteral("ai-assist-escalations"), session.window());
        } else if (page == QLatin1String("cds-feedback")) {
            QTRY_VERIFY_WITH_TIMEOUT(rows("feedback") > 0, kWait);
            look(QStringLiteral("cds-feedback"), session.window());
            toBottom();
            look(QStringLiteral("cds-feedback-rules"), session.window());
            press(pressable(screen, QStringLiteral("addRule")));
            QDialog *add = dialogInFront();
            // Checked before use, as dialogInFront gives null on a timeout and look would then
            // read through it.
            QVERIFY(add);
            look(QStringLiteral("cds-feedback-add-gap-rule"), add);
            closeDialog(add);
        } else if (page == QLatin1String("knowledge-base")) {
            QTRY_VERIFY_WITH_TIMEOUT(rows("documents") > 0, kWait);
            look(QStringLiteral("knowledge-base"), session.window());
            // A click in column 6 of the first row opens the document's view. The column number is
            // tied to the table's layout and must follow if columns are added or moved before it.
            clickCell(table("documents"), 0, 6);
            QDialog *view = dialogInFront();
            QVERIFY(view);
            look(QStringLiteral("knowledge-base-view"), view);
            // The view is closed before the upload button is pressed, because a modal dialog would
            // keep the page from receiving the click.
            closeDialog(view);
            press(pressable(screen, QStringLiteral("uploadDocument")));
            QDialog *upload = dialogInFront();
            QVERIFY(upload);
            look(QStringLiteral("knowledge-base-upload"), upload);
            // The same dialog is examined a second time after its text mode is chosen, since the
            // two modes show different fields.
            press(buttonWithText(upload, QStringLiteral("Paste Text")));
            look(QStringLiteral("knowledge-base-upload-text"), upload);
            closeDialog(upload);
        } else if (page == QLatin1String("disease-catalogue")) {
            QTRY_VERIFY_WITH_TIMEOUT(rows("diseases") > 0, kWait);
            look(QStringLiteral("disease-catalogue"), session.window());
            // Column 5 of the first row opens the edit dialog here, so this number too depends on
            // the order of the table's columns.
            clickCell(table("diseases"), 0, 5);
            QDialog *edit = dialogInFront();
            QVERIFY(edit);
            look(QStringLiteral("disease-catalogue-edit"), edit);
            closeDialog(edit);
        }
        faults.removeDuplicates();
        // All faults are printed together under their number, each beginning with the picture it
        // belongs to.
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n").arg(faults.size()) + faults.join(QLatin1Char('\n'))));
        QVERIFY(session.stop());
    }
};

// Supplies main() with a QApplication and runs the private slots. The moc file is included after
// it because the class, with its Q_OBJECT macro, is defined in this source and not in a header.
QTEST_MAIN(ScreensFit)
#include "tst_screens_fit.moc"
