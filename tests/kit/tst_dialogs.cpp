// The kit's dialogs and pickers driven for real, offscreen: the open dialog is found as the
// active modal window, filled with typed keys and closed with its own buttons.
#include "core/pending.h"
#include "kit/action_dialog.h"
#include "kit/kit_style.h"
#include "kit/patient_picker.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/offers.h"
#include "support/row_contrast.h"
#include "support/widget_lookup.h"
#include "support/user_input.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QStyleOptionComboBox>
#include <QHBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>
#include <QScreen>
#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

// Searches the whole subtree, so the title, captions and hidden labels come back as well as the
// body's text. Callers therefore test with contains() or filter() and do not compare the full
// list.
QStringList labelTexts(QWidget *parent)
{
    QStringList texts;
    for (QLabel *label : parent->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// Polls for up to 3 seconds while events keep running, so a dialog that closes through posted
// events gets time to go. Only visible QDialog windows count; one that is hidden but not yet
// deleted passes.
bool noDialogShown()
{
    return QTest::qWaitFor(
        [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog *>(w) && w->isVisible())
                    return false;
            return true;
        },
        3000);
}

// Needs an exact text match and a visible button, so a hidden one is reported as missing. Returns
// null when nothing matches, and callers check for that before using it.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// False means that no visible button has this text. True only means that a click was sent: a
// disabled button also gives true although nothing happens, so tests check the effect of the click
// separately.
bool click(QWidget *dialog, const QString &text)
{
    QPushButton *b = button(dialog, text);
    if (!b)
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// The input whose caption reads `caption`.
QWidget *inputFor(QWidget *dialog, const QString &caption)
{
    // The caption leads to its input through the label's buddy, not through the layout. A caption
    // without a buddy gives null, the same as a caption that is not there.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->text() == caption)
            return label->buddy();
    return nullptr;
}

// The offers' first lines, top to bottom.
QStringList offerTexts(QListView *list)
{
    // Reads column 0 only. The details of an offer, such as age and sex, sit in column 1 and are
    // read from the model directly where a test needs them.
    QStringList texts;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        texts << list->model()->index(r, 0).data().toString();
    return texts;
}

// Field captions are told apart from titles and body text by their "kit" property. The texts are
// as displayed, which can be shorter than the name a form was given: "Expiry date (YYYY-MM-DD)"
// shows as "Expiry date".
QStringList captions(QWidget *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->property("kit").toString() == QLatin1String("label"))
            texts << label->text();
    return texts;
}

// settle() for a task without a value.
QCoro::Task<bool> ended(QCoro::Task<void> task)
{
    // The task can only be moved, and moving it into this coroutine's frame keeps it alive until
    // it ends. If it throws, the exception leaves through the co_await and the true below is never
    // returned, so settle() still sees the error.
    co_await std::move(task);
    co_return true;
}

// The task, setting `*ended` when it ends, whichever way.
QCoro::Task<void> flagged(QCoro::Task<void> task, bool *ended)
{
    // Both ways out set the flag, because a failed task has ended just as a successful one has.
    // The bool is held by pointer and must outlive the returned task.
    try {
        co_await std::move(task);
    } catch (...) {
        *ended = true;
        // Passed on after the flag is set, so whoever awaits this task still receives the original
        // failure.
        throw;
    }
    *ended = true;
}

// An action that only notes that it ran.
Action noting(bool &ran)
{
    // The bool is captured by reference and must outlive the dialog that holds the action. There
    // is no wait inside, so the flag is set as soon as the action is called.
    return [&ran]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    };
}

// Records are compared as serialized text, which lets QCOMPARE print both sides when they differ.
QString compact(const json::value &value) { return QString::fromUtf8(jsonio::serialize(value)); }

// The parse result is dereferenced straight away, so the text must be a valid JSON object. The
// object is returned by value and does not depend on the parsed document.
json::object patient(const char *json) { return jsonio::parse(json)->as_object(); }

// Renders the widget into an image, so it reads what is really painted, style sheet included, and
// needs no visible display. The point is in the image's own pixels, which match widget coordinates
// at a device pixel ratio of 1.
QColor pixelAt(QWidget *widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data supplies the rows for the
// one of the same name. The usual pattern is to start a dialog task, find the open dialog, act on
// it like a user and then settle the task. A dialog opens while its task is still pending, so the
// task is kept in a local variable until the end.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Set once before the first test makes a widget, because later tests read painted colours,
    // fonts and widths that must be those of the styled kit.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }
    // Runs after every test and after every data row. A dialog left open would be found by the
    // next test in place of its own, so it fails here, next to the test that left it behind.
    void cleanup() { QVERIFY(noDialogShown()); }

    // ---- dialog ---------------------------------------------------------------------------

    void dialogCancelRunsNothing()
    {
        Screen screen;
        screen.show();
        bool ran = false;
        // The call returns with the dialog open and the task unfinished. The builder's argument is
        // the redraw callback, which this body does not need.
        auto task = screen.dialog(
            "Delete visit", [](auto) { return new QLabel("Sure?"); }, "Delete",
            noting(ran));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->parentWidget(), &screen);
        QVERIFY(click(dialog, "Cancel"));
        // Cancelling must also end the task. Without this check, a dialog that closed but left its
        // caller waiting would pass.
        QVERIFY(settle(ended(std::move(task))).finished);
        QVERIFY(!ran);
    }

    // A body taller than the display scrolls inside the dialog: the dialog lies within the
    // display, centred on its screen, and its buttons show; the toast of a screen behind it shows
    // over it, where it can be read.
    void dialogTallerThanTheDisplayShowsItsButtons()
    {
        Screen screen;
        screen.show();
        // The qualified call reaches QWidget's own screen(), the display the widget is on. The
        // available geometry leaves out areas such as task bars, where a button could not be
        // reached.
        const QRect display = screen.QWidget::screen()->availableGeometry();
        auto task = screen.dialog(
            "Long form",
            [display](auto) {
                auto *body = new QWidget;
                // Three times the display's height cannot fit on any display: at 800 px the body
                // asks for 2400, so the dialog has to limit itself and scroll.
                body->setMinimumHeight(display.height() * 3);
                return body;
            },
            "Save", []() -> QCoro::Task<void> { co_return; });
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        // The frame geometry includes the window's border and title bar, so these have to fit on
        // the display too, not just the contents.
        QVERIFY2(display.contains(dialog->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3×%4").arg(dialog->x()).arg(dialog->y()).arg(dialog->width()).arg(dialog->height())));
        for (const char *name : {"Cancel", "Save"}) {
            QPushButton *b = button(dialog, QString::fromLatin1(name));
            QVERIFY(b && b->isVisible());
            // isVisible() is also true for a button pushed past the dialog's edge. Mapping its
            // rectangle into dialog coordinates shows whether it really lies inside.
            const QRect inDialog(b->mapTo(dialog, QPoint(0, 0)), b->size());
            QVERIFY(dialog->rect().contains(inDialog));
        }
        auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("dialogBody"));
        // A scroll range above zero means that part of the body lies outside the viewport, so the
        // body was made scrollable and not squeezed.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // It uses the display's height, not a sliver of it.
        QVERIFY2(dialog->frameGeometry().height() > display.height() * 3 / 4, qPrintable(QString::number(dialog->height())));

        // The toast is asked of the screen but looked for in the dialog. A modal dialog covers the
        // screen, so a toast drawn on the screen alone could stay hidden behind it.
        screen.toast(QStringLiteral("Amount exceeds the balance"));
        // The guarded pointer turns null once the toast is deleted, which the wait for its
        // replacement further down relies on. Looking at direct children only keeps labels inside
        // the body out of the search.
        QPointer<QLabel> toast = dialog->findChild<QLabel *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly);
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(lastToast(&screen), QStringLiteral("Amount exceeds the balance"));
        // On top of everything in the dialog (the last child is drawn last), also of what is
        // added after it.
        auto *late = new QLabel(QStringLiteral("redrawn"), dialog);
        // Showing the new label puts it last among the children and so above the toast for a
        // moment. The next check is retried because the toast may need a pass of the event loop to
        // get back on top.
        late->show();
        QTRY_VERIFY(toast && dialog->children().indexOf(toast) > dialog->children().indexOf(late));
        // A newer toast takes the older one's place, and only that: the dialog's own label stays.
        QPointer<QLabel> kept = late;
        screen.toast(QStringLiteral("Saved"));
        // Inside a dialog the older toast is deleted when a newer one arrives. In a plain window
        // both stay, as toastLeavesTheWindowsOwnLabels checks.
        QTRY_VERIFY(!toast);
        QVERIFY(kept && kept->isVisible());
        QCOMPARE(lastToast(&screen), QStringLiteral("Saved"));

        QVERIFY(click(dialog, "Cancel"));
        QVERIFY(settle(ended(std::move(task))).finished);
    }

    // A newer toast stacks over the older one and touches nothing else: a label of the window
    // stays shown.
    void toastLeavesTheWindowsOwnLabels()
    {
        Screen screen;
        // A direct child of the window and a QLabel, just like a toast, but without the toast's
        // object name. Code that cleared labels by type would take this one away as well.
        auto *heading = new QLabel(QStringLiteral("Invoices"), &screen);
        screen.show();
        screen.toast(QStringLiteral("Payment collected"));
        QPointer<QLabel> first = screen.findChild<QLabel *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly);
        QVERIFY(first && first->isVisible());
        screen.toast(QStringLiteral("Receipt printed"));
        QVERIFY(first && first->isVisible());
        // Two toasts at once show that the older one was neither removed nor reused. lastToast()
        // must then give the newer text.
        QCOMPARE(screen.findChildren<QLabel *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly).size(), qsizetype(2));
        QCOMPARE(lastToast(&screen), QStringLiteral("Receipt printed"));
        QTest::qWait(0);
        // Deferred deletions are flushed on purpose, so a label wrongly passed to deleteLater() is
        // gone before the checks below instead of surviving until after the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Compares pointers without touching the heading. If it had been deleted, the test fails
        // here and the next line does not use a dead widget.
        QVERIFY(screen.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).contains(heading));
        QVERIFY(heading->isVisible());
    }

    // The wheel over a drop-down the user has not picked scrolls the page and leaves the value;
    // once it has the focus the wheel moves through its items.
    void dropDownIgnoresTheWheelUntilPicked()
    {
        Screen screen;
        auto *page = new QScrollArea(&screen);
        auto *inside = new QWidget;
        auto *column = new QVBoxLayout(inside);
        QComboBox *priority = screen.dd(QStringLiteral("ROUTINE"),
                                        {{QStringLiteral("ROUTINE"), QStringLiteral("Routine")},
                                         {QStringLiteral("URGENT"), QStringLiteral("Urgent")},
                                         {QStringLiteral("EMERGENCY"), QStringLiteral("Emergency")}},
                                        {});
        column->addWidget(priority);
        // Makes the page much taller than the 300 px area, so there is something to scroll when
        // the drop-down lets the wheel through.
        column->addSpacing(2000);
        page->setWidget(inside);
        page->setWidgetResizable(true);
        page->resize(400, 300);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Answers whether the drop-down kept the wheel for itself.
        const auto wheel = [priority](int delta) {
            const QPoint at = priority->rect().center();
            // An angle delta of 120 is one notch of a common wheel, and a negative one turns
            // towards the user, which moves a drop-down to its next item.
            QWheelEvent event(at, priority->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(priority, &event);
            return event.isAccepted();
        };
        QVERIFY(!wheel(-120)); // passed on to the page under it
        QCOMPARE(priority->currentData().toString(), QStringLiteral("ROUTINE"));
        // The wheel must not give the drop-down focus either, or a second notch would change the
        // value without the user having picked the box.
        QVERIFY(!priority->hasFocus());
        priority->setFocus(Qt::TabFocusReason);
        QVERIFY(wheel(-120));
        // One notch moves one item, from ROUTINE to URGENT, which also shows that the earlier,
        // ignored notch was not stored up.
        QCOMPARE(priority->currentData().toString(), QStringLiteral("URGENT"));
        // As wide as its longest item.
        QVERIFY(priority->width() >= priority->fontMetrics().horizontalAdvance(QStringLiteral("Emergency")) + 24);
    }

    // Beside a field that takes the rest of the row, a drop-down's text box holds its longest
    // label whole, also when its items arrive after it was laid out.
    void dropDownShowsItsLongestLabelWhole()
    {
        Screen screen;
        auto *row = new QHBoxLayout(&screen);
        QComboBox *filter = screen.dd(QStringLiteral("ALL"), {{QStringLiteral("ALL"), QStringLiteral("All Departments")}}, {});
        row->addWidget(filter);
        // The stretch of 1 gives the line edit all the spare width, so the drop-down gets no more
        // than it asks for. Its own size hint must then cover the longest label.
        row->addWidget(new QLineEdit, 1);
        screen.resize(1000, 60);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Asks the style for the text area of the box. The widget's full width would also count
        // the frame and the arrow, and could look sufficient while the text is cut.
        const auto textRoom = [filter] {
            QStyleOptionComboBox option;
            option.initFrom(filter);
            option.editable = false;
            option.subControls = QStyle::SC_All;
            return filter->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, filter).width();
        };
        QTRY_VERIFY2(textRoom() >= filter->fontMetrics().horizontalAdvance(QStringLiteral("All Departments")),
                     qPrintable(QString::number(textRoom())));
        QVERIFY(filter->toolTip().isEmpty()); // shown whole: nothing more to tell
        // The layout has already given the box its width for the shorter label, so the new item
        // must make it ask for room again. The check is retried because the layout catches up
        // later.
        filter->addItem(QStringLiteral("Obstetrics & Gynaecology"), QStringLiteral("D1"));
        QTRY_VERIFY2(textRoom() >= filter->fontMetrics().horizontalAdvance(QStringLiteral("Obstetrics & Gynaecology")),
                     qPrintable(QString::number(textRoom())));
        // Picks the longer item so that the tooltip check covers it too: a box that had not grown
        // would have to explain the cut text in a tooltip.
        filter->setCurrentIndex(1);
        QVERIFY(filter->toolTip().isEmpty());
    }

    // A choice longer than the room a form gives the box ends in "…", and its tooltip holds it
    // whole; one that fits has none.
    void dropDownCutsALongChoiceWithAnEllipsis()
    {
        Screen screen;
        auto *row = new QHBoxLayout(&screen);
        const QString lengthy = QStringLiteral("External legal opinion with supporting evidence (needs a second administrator to verify)");
        QComboBox *box = screen.dd(QStringLiteral("X"), {{QStringLiteral("X"), lengthy}, {QStringLiteral("I"), QStringLiteral("Internal")}}, {});
        // The cap stands in for a tight form. The long choice needs far more than 240 px, while
        // "Internal" fits easily.
        box->setMaximumWidth(240);
        row->addWidget(box);
        screen.resize(400, 60);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The expected text goes through plainToolTip() as well, so the comparison is with the
        // tooltip form of the choice and not its raw text. It is retried because the cut is known
        // only once the box has its final width.
        QTRY_COMPARE(box->toolTip(), plainToolTip(lengthy));
        box->setCurrentIndex(1);
        // Moving to a choice that fits must clear the tooltip, or it would go on describing the
        // item chosen before.
        QTRY_VERIFY(box->toolTip().isEmpty());
    }

    // Pressing the action closes the dialog, then starts the action; the dialog's own task ends at
    // the close while the action is still waiting.
    void dialogClosesFirstAndCompletesWithoutWaitingForTheAction()
    {
        Screen screen;
        screen.show();
        QPointer<QDialog> dialog;
        // shownAtStart begins as true, so it becomes false only if the action really ran and found
        // the dialog closed. An action that never ran cannot pass the check by accident.
        bool started = false, shownAtStart = true, finished = false;
        // Keeps the action waiting until the test calls resolve(). The action holds its own copy
        // of the gate, and resolving the test's gate releases that copy too.
        Pending<bool> gate;
        auto task = screen.dialog(
            "Issue", [](auto) { return new QLabel("Body"); }, "Issue",
            [&, gate]() mutable -> QCoro::Task<void> {
                started = true;
                // Reads the guarded pointer at the moment the action starts. A dialog that is
                // hidden and one already deleted both count as closed.
                shownAtStart = dialog && dialog->isVisible();
                co_await gate;
                finished = true;
            });
        dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(click(dialog, "Issue"));
        // The gate is still unresolved here, so the task can finish within 2 seconds only if it
        // does not wait for the action.
        const auto done = settle(ended(std::move(task)), 2000);
        QVERIFY(done.finished);
        QVERIFY(started);
        QVERIFY(!shownAtStart);
        QVERIFY(!finished);
        gate.resolve(true);
        // The action writes to local variables by reference, so the test must not return before it
        // has ended. The wait also proves that the action outlives the dialog that started it.
        QTRY_VERIFY(finished);
    }

    // With awaitAction the dialog completes only once its action has ended; its failure reaches
    // the caller (which chains work after the dialog, as an order dialog's caller does).
    void dialogCanWaitForItsAction_data()
    {
        // Both rows run the same steps and differ only in whether the action throws once it has
        // been released.
        QTest::addColumn<bool>("fails");
        QTest::newRow("action succeeds") << false;
        QTest::newRow("action fails") << true;
    }
    void dialogCanWaitForItsAction()
    {
        QFETCH(bool, fails);
        Screen screen;
        screen.show();
        QPointer<QDialog> dialog;
        bool shownAtStart = true, finished = false;
        Pending<bool> gate;
        WebKit::DialogOptions options;
        options.awaitAction = true;
        auto task = screen.dialog(
            "New Lab Order", [](auto) { return new QLabel("Body"); }, "Order",
            [&, gate, fails]() mutable -> QCoro::Task<void> {
                shownAtStart = dialog && dialog->isVisible();
                co_await gate;
                // Set before the possible throw, so it is true in both rows and tells "ran to its
                // end" apart from "failed before the gate opened".
                finished = true;
                if (fails)
                    throw std::runtime_error("Order failed");
            },
            options);
        dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(click(dialog, "Order"));
        bool dialogEnded = false;
        // Settling the task would use it up, but the test must first see that it is still pending.
        // The flag shows this from outside, and the wrapped task is settled later.
        auto done = ended(flagged(std::move(task), &dialogEnded));
        // Gives a dialog that wrongly ended early the time to do so. Checked without this wait,
        // the flags below could still be false merely because no event had run yet.
        QTest::qWait(100);
        QVERIFY(!shownAtStart); // closed first, as in the default reading
        QVERIFY(!finished);
        QVERIFY(!dialogEnded); // still waiting for the action
        gate.resolve(true);
        const auto result = settle(std::move(done), 2000);
        QVERIFY(result.finished);
        QVERIFY(finished);
        // The error is present exactly when the row asks for a failure, so one line covers both
        // the clean end and the exception that travels from the action through the dialog's task
        // to its caller.
        QCOMPARE(bool(result.error), fails);

        // Cancelled: completes at once, without the action.
        bool ran = false;
        // Uses the same options on purpose: with awaitAction set, a cancelled dialog has no action
        // to wait for and must not hang.
        auto cancelled = screen.dialog(
            "New Lab Order", [](auto) { return new QLabel("Body"); }, "Order",
            noting(ran),
            options);
        QDialog *second = openDialog();
        QVERIFY(second);
        QVERIFY(click(second, "Cancel"));
        QVERIFY(settle(ended(std::move(cancelled))).finished);
        QVERIFY(!ran);
    }

    void dialogLook_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QColor>("fill");
        // The row gives both the variant name and the colour it should produce, so a button with
        // the right property but without its style rule still fails.
        QTest::newRow("plain action is blue") << false << "primary" << QColor(0x1D, 0x4E, 0xD8);
        QTest::newRow("destructive action is red") << true << "danger" << QColor(0xDC, 0x26, 0x26);
    }
    void dialogLook()
    {
        QFETCH(bool, destructive);
        QFETCH(QString, variant);
        QFETCH(QColor, fill);
        Screen screen;
        screen.show();
        WebKit::DialogOptions options;
        options.destructive = destructive;
        options.width = 520;
        options.titleColor = QColor(0x99, 0x1B, 0x1B);
        auto task = screen.dialog(
            "Void invoice", [](auto) { return new QLabel("Body"); }, "Void", []() -> QCoro::Task<void> { co_return; },
            options);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *title = dialog->findChild<QLabel *>("dialogTitle");
        QVERIFY(title);
        QCOMPARE(title->text(), QString("Void invoice"));
        // 18 px at the desktop's usual density, given in points so the text size setting scales it.
        QCOMPARE(qRound(title->font().pointSizeF() * title->logicalDpiY() / 72.0), 18);
        QCOMPARE(title->font().weight(), QFont::DemiBold);
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0x99, 0x1B, 0x1B));
        // The width option sets the width of the scrolling body, not of the whole dialog, whose
        // margins come on top.
        QCOMPARE(dialog->findChild<QScrollArea *>("dialogBody")->width(), 520);
        QPushButton *action = button(dialog, "Void");
        QVERIFY(action);
        QCOMPARE(action->property("variant").toString(), variant);
        // Five pixels in from the left at half the height is past the border and short of the
        // centred label, so the sample hits the plain fill.
        QCOMPARE(pixelAt(action, QPoint(5, action->height() / 2)), fill);
        QVERIFY(button(dialog, "Cancel")->property("variant").toString().isEmpty()); // outlined
        QVERIFY(click(dialog, "Cancel"));
        QVERIFY(settle(ended(std::move(task))).finished);
    }

    // `enabled` is asked again at every redraw; a field the screen keeps moves into the new body
    // with its text and focus, even when its own change asks for the redraw.
    void dialogRedrawRebuildsBodyAndAsksEnabled()
    {
        Screen screen;
        screen.show();
        // The field belongs to the test until the first body takes it as a child. After that the
        // widget tree deletes it, so the pointer has to give up ownership once the dialog is open.
        auto name = std::make_unique<TextField>();
        TextField *field = name.get();
        int builds = 0;
        QList<QPointer<QWidget>> bodies;
        std::function<void()> redraw;
        // Every change of text asks for a redraw from inside the field's own signal, the hardest
        // moment for it: the body is replaced while its field is still handling a key. The builder
        // sets redraw before any text can be typed.
        QObject::connect(field, &TextField::textChanged, field, [&] { redraw(); });
        WebKit::DialogOptions options;
        // Three characters are needed, so "An" keeps Save disabled and "Ann" enables it. The
        // dialog has no other way to learn of the change than to ask again at a redraw.
        options.enabled = [field] { return field->text().size() >= 3; };
        bool ran = false;
        auto task = screen.dialog(
            "Rename",
            [&](std::function<void()> again) {
                redraw = again;
                ++builds;
                auto *body = new QWidget;
                // Guarded pointers let the test see which of the bodies built so far have been
                // deleted.
                bodies << body;
                auto *layout = new QVBoxLayout(body);
                layout->addWidget(new QLabel(QString("Build %1").arg(builds)));
                // Adding the field to the new layout moves it out of the previous body. This has
                // to happen before that body is deleted, or the field would be deleted along with
                // it.
                layout->addWidget(field);
                return body;
            },
            "Save",
            noting(ran),
            options);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        // Without this the unique_ptr would delete the field a second time after the dialog had
        // already done so.
        name.release(); // the dialog's body owns it now
        QCOMPARE(builds, 1);
        QPushButton *save = button(dialog, "Save");
        QVERIFY(!save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton); // disabled: nothing happens
        QVERIFY(dialog->isVisible());

        field->setFocus();
        typeAsUser(field->lineEdit(), "Ann");
        // One build on opening and one for each of the three typed letters make four.
        QCOMPARE(builds, 4);
        QCOMPARE(field->text(), QString("Ann"));
        // Moving a widget to another parent normally costs it the focus, so this shows that the
        // dialog puts it back. Otherwise the second and third letters would not have arrived as
        // typed.
        QCOMPARE(dialog->focusWidget(), field->lineEdit());
        QVERIFY(save->isEnabled());
        // Only the newest label may remain under the dialog, so the older bodies are already out
        // of it even if their deletion comes later.
        QCOMPARE(labelTexts(dialog).filter("Build"), QStringList{"Build 4"});
        // Retried because the old bodies may be deleted through the event loop. The range leaves
        // out the last one, which is in use and checked on the next line.
        QTRY_VERIFY(std::all_of(bodies.begin(), bodies.end() - 1, [](const auto &b) { return b.isNull(); }));
        QVERIFY(bodies.last());

        // Takes the text from three characters back to two, so the button must turn off again. The
        // "n" typed afterwards restores "Ann" and makes Save clickable.
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QVERIFY(!save->isEnabled());
        typeAsUser(field->lineEdit(), "n");
        QVERIFY(click(dialog, "Save"));
        QVERIFY(settle(ended(std::move(task))).finished);
        QTRY_VERIFY(ran);
    }

    // A body that changes what it shows once the dialog is up (rows under a search, a longer
    // note) refits the dialog by itself: taller while they show, back when they go, nothing
    // scrolled out of sight, and the body never built again.
    void dialogFollowsItsBodyWithoutARedraw()
    {
        Screen screen;
        screen.show();
        int builds = 0;
        QPointer<QWidget> rows;
        QPointer<QLabel> note;
        auto task = screen.dialog(
            "Add charge",
            [&](auto) {
                ++builds;
                auto *body = new QWidget;
                auto *layout = new QVBoxLayout(body);
                note = new QLabel("One line");
                layout->addWidget(note);
                rows = new QWidget;
                // A fixed height gives the test an exact number: once the rows show, the box must
                // be at least 240 px taller. They start hidden and so take no room in the layout.
                rows->setFixedHeight(240);
                rows->hide();
                layout->addWidget(rows);
                return body;
            },
            "Add", []() -> QCoro::Task<void> { co_return; });
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *box = dialog->findChild<QScrollArea *>(QStringLiteral("dialogBody"));
        QVERIFY(box);
        // The heights with only the one-line note are the baseline that the dialog must return to
        // exactly at the end.
        const int boxBefore = box->height(), before = dialog->height();
        // Three conditions together: nothing left to scroll, the body as high as its viewport with
        // no gap, and the box inside the dialog. The first alone would also hold for a box far too
        // tall or hanging over the edge.
        const auto fitsWhole = [box, dialog] {
            return box->verticalScrollBar()->maximum() == 0 && box->widget()->height() == box->viewport()->height()
                   && dialog->rect().contains(QRect(box->mapTo(dialog, QPoint(0, 0)), box->size()));
        };

        rows->show();
        QTRY_VERIFY2(box->height() >= boxBefore + 240, qPrintable(QString::number(box->height())));
        // The dialog must grow by exactly as much as the box. A smaller growth would squeeze the
        // title or the buttons, a larger one would leave empty space.
        QCOMPARE(dialog->height() - before, box->height() - boxBefore);
        QVERIFY(fitsWhole());

        const int withRows = box->height();
        // Six lines in place of one make the label itself ask for more height. This is a different
        // route from showing a hidden widget, and it must refit the dialog too.
        note->setText(QStringLiteral("One line\nTwo\nThree\nFour\nFive\nSix"));
        QTRY_VERIFY(box->height() > withRows);
        QVERIFY(fitsWhole());

        note->setText(QStringLiteral("One line"));
        rows->hide();
        QTRY_COMPARE(box->height(), boxBefore);
        QTRY_COMPARE(dialog->height(), before);
        // Still the single build from opening, so the refits came from layout changes and not from
        // a hidden redraw.
        QCOMPARE(builds, 1);

        QVERIFY(click(dialog, "Cancel"));
        QVERIFY(settle(ended(std::move(task))).finished);
    }

    // A builder may hand back the very body it gave before; a redraw must not delete it.
    void dialogBodyKeptByTheScreen()
    {
        Screen screen;
        screen.show();
        // Made outside the builder, which returns this one label each time. The guarded pointer
        // reveals whether a redraw deleted it.
        QPointer<QLabel> kept = new QLabel("Kept");
        std::function<void()> redraw;
        auto task = screen.dialog(
            "Notes",
            [&](std::function<void()> again) {
                redraw = again;
                return kept.data();
            },
            "Save", []() -> QCoro::Task<void> { co_return; });
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        redraw();
        redraw();
        // A redraw that scheduled the old body for deletion would only show it here, since
        // deleteLater() takes effect with this event. Two redraws come first, so the body has been
        // both old and new more than once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(kept);
        QVERIFY(labelTexts(dialog).contains("Kept"));
        QVERIFY(click(dialog, "Cancel"));
        QVERIFY(settle(ended(std::move(task))).finished);
    }

    // The screen goes while its dialog is open: the dialog goes with it, the task ends, the
    // action never runs (AddressSanitizer watches for freed memory).
    void dialogScreenDestroyedWhileOpen()
    {
        auto screen = std::make_unique<Screen>();
        screen->show();
        bool ran = false;
        // Keeps the redraw callback beyond the life of the dialog, as a screen might when a late
        // answer asks for a redraw.
        std::function<void()> redraw;
        auto task = screen->dialog(
            "Edit",
            [&](std::function<void()> again) {
                redraw = again;
                return new QLabel("Body");
            },
            "Save",
            noting(ran));
        QPointer<QDialog> dialog = openDialog();
        QVERIFY(dialog);
        screen.reset();
        // Checked without running the event loop, so the dialog must be deleted together with the
        // screen and not some time later.
        QVERIFY(!dialog);
        QVERIFY(settle(ended(std::move(task))).finished);
        redraw(); // a redraw asked for after the dialog has gone does nothing
        QVERIFY(!ran);
    }

    // ---- info -----------------------------------------------------------------------------

    void infoShowsBodyAndCloses()
    {
        Screen screen;
        screen.show();
        // The builder takes no redraw callback here, unlike that of dialog(): the body is built
        // for reading only.
        auto task = screen.info("Visit details", [] { return new QLabel("Seen by Dr Okello"); });
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), QString("Visit details"));
        // The width used when the caller gives none.
        QCOMPARE(dialog->findChild<QScrollArea *>("dialogBody")->width(), 380);
        QVERIFY(labelTexts(dialog).contains("Seen by Dr Okello"));
        // An info dialog offers nothing to confirm, so Close must be the only button in it.
        QCOMPARE(dialog->findChildren<QPushButton *>().size(), 1);
        QVERIFY(click(dialog, "Close"));
        QVERIFY(settle(ended(std::move(task))).finished);
    }

    // ---- formDialog -----------------------------------------------------------------------

    void formDialogInputsAndValues()
    {
        Screen screen;
        screen.show();
        FormDialogOptions options;
        // Secret fields are named by their full caption, which must equal the one in the field
        // list for the option to take effect.
        options.secret = {"Temporary password (10+)"};
        auto task = formDialog(&screen, "Add a staff member",
                               {"First name", "Expiry date (YYYY-MM-DD)", "Date and time (YYYY-MM-DD HH:MM)",
                                "Temporary password (10+)"},
                               options);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), QString("Add a staff member"));
        // A caption that ends in "(YYYY-MM-DD)" makes a date field and is shown without that hint.
        // The one with a time keeps its hint, because the user has to type that format.
        QCOMPARE(captions(dialog), (QStringList{"First name", "Expiry date", "Date and time (YYYY-MM-DD HH:MM)",
                                                "Temporary password (10+)"}));
        QVERIFY(button(dialog, "Save"));

        auto *name = qobject_cast<QLineEdit *>(inputFor(dialog, "First name"));
        auto *date = qobject_cast<QLineEdit *>(inputFor(dialog, "Expiry date"));
        auto *when = qobject_cast<QLineEdit *>(inputFor(dialog, "Date and time (YYYY-MM-DD HH:MM)"));
        auto *secret = qobject_cast<QLineEdit *>(inputFor(dialog, "Temporary password (10+)"));
        QVERIFY(name && date && when && secret);
        QVERIFY(!name->isReadOnly());
        QVERIFY(date->isReadOnly());
        QVERIFY(!when->isReadOnly()); // a date with a time is typed
        // The caption's buddy is the line edit inside the password field, so the field itself is
        // found one step up.
        QVERIFY(qobject_cast<PasswordField *>(secret->parentWidget()));
        QCOMPARE(secret->echoMode(), QLineEdit::Password);

        // A click on the date field opens the calendar; cancelling it leaves the field empty.
        QTest::mouseClick(date, Qt::LeftButton);
        QDialog *calendar = openDialog(dialog);
        QVERIFY(calendar && calendar != dialog);
        QVERIFY(click(calendar, "Cancel"));
        // The calendar is modal over the form and blocks it until it has gone, so the form must be
        // the active modal window again before the next click on it.
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(dialog));
        QCOMPARE(date->text(), QString());
        // The calendar button writes the picked day.
        QAction *pick = date->findChild<QAction *>("pickDate");
        QVERIFY(pick);
        pick->trigger();
        calendar = openDialog(dialog);
        QVERIFY(calendar && calendar != dialog);
        // Sets the day directly in the calendar, which avoids depending on where a month's cells
        // are drawn. Only OK writes it to the field.
        calendar->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2027, 4, 9));
        QVERIFY(click(calendar, "OK"));
        QTRY_COMPARE(date->text(), QString("2027-04-09"));
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(dialog));

        typeAsUser(name, "  Ann  ");
        typeAsUser(when, " 2025-01-02 10:00 ");
        typeAsUser(secret, " pass word ");
        QVERIFY(click(dialog, "Save"));
        const auto result = settle(std::move(task));
        QVERIFY(result.finished);
        QVERIFY(result.value && *result.value);
        // Two optionals are unwrapped: the outer one says that the task produced a value, the
        // inner one that the user saved and did not cancel.
        const QHash<QString, QString> values = **result.value;
        QCOMPARE(values.size(), 4);
        QCOMPARE(values.value("First name"), QString("Ann"));
        // The answers are keyed by the captions as the caller wrote them, hint included, not by
        // the shortened text on screen.
        QCOMPARE(values.value("Expiry date (YYYY-MM-DD)"), QString("2027-04-09"));
        QCOMPARE(values.value("Date and time (YYYY-MM-DD HH:MM)"), QString("2025-01-02 10:00"));
        // The other values lose the blanks around them, so "  Ann  " became "Ann". In a password a
        // blank may be intended, so it is left alone.
        QCOMPARE(values.value("Temporary password (10+)"), QString(" pass word ")); // as typed
    }

    void formDialogGivesNone_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("window closed") << 2;
        QTest::newRow("screen destroyed") << 3;
    }
    void formDialogGivesNone()
    {
        QFETCH(int, how);
        auto screen = std::make_unique<Screen>();
        screen->show();
        FormDialogOptions options;
        options.okLabel = "Confirm booking";
        auto task = formDialog(screen.get(), "Appointment", {"Notes"}, options);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(button(dialog, "Confirm booking"));
        QVERIFY(!button(dialog, "Save"));
        // Text is entered first, so an empty answer must come from the way the dialog was closed
        // and not from a form that had nothing in it.
        typeAsUser(qobject_cast<QLineEdit *>(inputFor(dialog, "Notes")), "typed");
        switch (how) {
        case 0: QVERIFY(click(dialog, "Cancel")); break;
        case 1: QTest::keyClick(dialog, Qt::Key_Escape); break;
        case 2: dialog->close(); break;
        default: screen.reset(); break;
        }
        const auto result = settle(std::move(task));
        QVERIFY(result.finished);
        // A destroyed screen is not a cancel. The task ends with a ScreenClosed error, so there is
        // no value to unwrap and the checks below are skipped.
        if (how == 3) {
            // The caller's code after the await must not run for a screen that is gone.
            QVERIFY(result.errorAs<ScreenClosed>());
            return;
        }
        QVERIFY(result.value);
        QVERIFY(!*result.value);
    }

    // ---- date pickers ---------------------------------------------------------------------

    void pickDateInto_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QDate>("opensAt");
        QTest::addColumn<QTime>("timeAt"); // invalid: no time asked, or now
        QTest::addColumn<QString>("cancel"); // "", "date" or "time"
        QTest::addColumn<QString>("written"); // the field afterwards

        // Taken once, so the rows that open today share one date.
        const QDate today = QDate::currentDate();
        QTest::newRow("date") << "2031-12-01" << false << QDate(2031, 12, 1) << QTime() << "" << "2031-12-05";
        QTest::newRow("date and time, blank separator")
            << "2024-02-29 07:05" << true << QDate(2024, 2, 29) << QTime(7, 5) << "" << "2031-12-05 08:15";
        QTest::newRow("date only asks the time from midnight")
            << "2024-02-29" << true << QDate(2024, 2, 29) << QTime(0, 0) << "" << "2031-12-05 08:15";
        QTest::newRow("empty opens today") << "" << false << today << QTime() << "" << "2031-12-05";
        QTest::newRow("unreadable opens today") << "soon" << false << today << QTime() << "" << "2031-12-05";
        // The calendar starts at 2000-01-01, so a field holding 1990-05-05 opens at that first day
        // and not at today.
        QTest::newRow("before 2000 opens at the first day")
            << "1990-05-05" << false << QDate(2000, 1, 1) << QTime() << "" << "2031-12-05";
        // No clock opens after a cancelled date, so the row gives no time to expect.
        QTest::newRow("date cancelled") << "2024-02-29 07:05" << true << QDate(2024, 2, 29) << QTime() << "date"
                                        << "2024-02-29 07:05";
        QTest::newRow("time cancelled") << "2024-02-29 07:05" << true << QDate(2024, 2, 29) << QTime(7, 5) << "time"
                                        << "2024-02-29 07:05";
    }
    void pickDateInto()
    {
        QFETCH(QString, text);
        QFETCH(bool, withTime);
        QFETCH(QDate, opensAt);
        QFETCH(QTime, timeAt);
        QFETCH(QString, cancel);
        QFETCH(QString, written);
        Screen screen;
        screen.show();
        auto *field = new TextField(1, &screen);
        field->setText(text);
        // The leading :: is needed because the test method has the same name and would hide the
        // function under test.
        auto task = ::pickDateInto(&screen, field, withTime);

        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *calendar = dialog->findChild<QCalendarWidget *>();
        QVERIFY(calendar);
        QCOMPARE(calendar->selectedDate(), opensAt);
        QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
        if (cancel == "date") {
            QVERIFY(click(dialog, "Cancel"));
        } else {
            calendar->setSelectedDate(QDate(2031, 12, 5));
            QVERIFY(click(dialog, "OK"));
        }
        // The clock is a second dialog that comes only after the day has been accepted, so the row
        // with a cancelled date must not look for it.
        if (withTime && cancel != "date") {
            QDialog *clock = openDialog();
            QVERIFY(clock);
            auto *time = clock->findChild<QTimeEdit *>();
            QVERIFY(time);
            QCOMPARE(time->time(), timeAt);
            if (cancel == "time") {
                QVERIFY(click(clock, "Cancel"));
            } else {
                time->setTime(QTime(8, 15));
                QVERIFY(click(clock, "OK"));
            }
        }
        const auto result = settle(std::move(task));
        QVERIFY(result.finished);
        // The answer is true only when the field was written. Cancelling at either step gives
        // false.
        QCOMPARE(*result.value, cancel.isEmpty());
        // When the time is cancelled, the day chosen just before is dropped too: the field keeps
        // "2024-02-29 07:05" instead of holding half of a new value.
        QCOMPARE(field->text(), written);
    }

    void pickDateIntoEmptyFieldAsksTimeFromNow()
    {
        Screen screen;
        screen.show();
        auto *field = new TextField(1, &screen);
        const QTime before = QTime::currentTime();
        auto task = ::pickDateInto(&screen, field, true);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(click(dialog, "OK"));
        QDialog *clock = openDialog();
        QVERIFY(clock);
        const QTime shown = clock->findChild<QTimeEdit *>()->time();
        // The clock shows whole minutes, so the start time is cut to its minute as well. With a
        // start at 10:15:40 and 10:16 shown, the difference is 60 seconds; up to 120 is allowed
        // for a slow run.
        QVERIFY(qAbs(shown.secsTo(QTime(before.hour(), before.minute()))) <= 120);
        QVERIFY(click(clock, "OK"));
        const auto result = settle(std::move(task));
        QVERIFY(result.finished && *result.value);
        // The expected time is the one read from the clock before OK, so a minute passing in
        // between does not upset the comparison.
        QCOMPARE(field->text(), QDate::currentDate().toString("yyyy-MM-dd") + " " + shown.toString("HH:mm"));
    }

    void pickDate_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QDate>("opensAt");
        QTest::addColumn<QDate>("choose"); // invalid: cancel
        QTest::addColumn<QString>("answer"); // "-": none
        QTest::newRow("current date, two-digit month and day")
            << "2025-03-07" << QDate(2025, 3, 7) << QDate(2025, 1, 5) << "2025-01-05";
        QTest::newRow("date-time") << "2025-03-07T10:30:00" << QDate(2025, 3, 7) << QDate(2025, 3, 7) << "2025-03-07";
        QTest::newRow("empty opens today") << "" << QDate::currentDate() << QDate(2099, 12, 31) << "2099-12-31";
        // The invalid date tells the test to press Cancel, and "-" stands for no answer, since an
        // empty string could be mistaken for a real one.
        QTest::newRow("cancelled") << "2025-03-07" << QDate(2025, 3, 7) << QDate() << "-";
    }
    void pickDate()
    {
        QFETCH(QString, current);
        QFETCH(QDate, opensAt);
        QFETCH(QDate, choose);
        QFETCH(QString, answer);
        Screen screen;
        screen.show();
        // Unlike pickDateInto, this takes the current text and answers with the chosen day as
        // text, or none. No field is involved.
        auto task = screen.pickDate(current);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *calendar = dialog->findChild<QCalendarWidget *>();
        QCOMPARE(calendar->selectedDate(), opensAt);
        if (choose.isValid()) {
            calendar->setSelectedDate(choose);
            QVERIFY(click(dialog, "OK"));
        } else {
            QVERIFY(click(dialog, "Cancel"));
        }
        const auto result = settle(std::move(task));
        QVERIFY(result.finished);
        QCOMPARE(result.value->value_or("-"), answer);
    }

    // ---- pickPatient ----------------------------------------------------------------------

    void pickPatientSearchesFromTwoCharacters()
    {
        FakeBackend backend;
        // The answer is held back so that "Searching…" stays up long enough to be read.
        backend.reply("GET", "/api/patients", 200, json::object{{"patients", json::array()}}).delay(800);
        auto api = backend.makeApi();
        Screen screen(api.get());
        screen.show();
        auto task = screen.pickPatient();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), QString("Search Patient"));
        QCOMPARE(dialog->findChild<QScrollArea *>("dialogBody")->width(), 420);
        auto *field = dialog->findChild<QLineEdit *>("patientSearch");
        auto *status = dialog->findChild<QLabel *>("patientSearchStatus");
        QCOMPARE(field->placeholderText(), QString("Name or phone number…"));
        QCOMPARE(captions(dialog), QStringList{"Search Patient"});

        typeAsUser(field, "N");
        // Long enough for a search that waits for a pause in typing to have gone out, so the empty
        // request list means that one character starts none.
        QTest::qWait(400);
        QVERIFY(backend.requests().isEmpty());
        QVERIFY(!status->isVisible());

        replaceAsUser(field, "Ann & Bo/ü");
        QTRY_COMPARE(status->text(), QString("Searching…"));
        QVERIFY(backend.waitForRequests(1));
        const auto &sent = backend.requests().constLast();
        QCOMPARE(sent.method, QString("GET"));
        QCOMPARE(sent.path, QString("/api/patients"));
        // The blank, the ampersand and the slash have to be escaped, and ü travels as its two
        // UTF-8 bytes, C3 BC. A bare & would end the search value early and begin another
        // parameter.
        QCOMPARE(sent.rawQuery, QString("search=Ann%20%26%20Bo%2F%C3%BC&limit=8"));
        QCOMPARE(sent.queryValue("search").value_or("<none>"), QString("Ann & Bo/ü"));
        QTRY_COMPARE(status->text(), QString("No patients found."));
        QVERIFY(status->isVisible());

        // Back under two characters: no request, no message.
        replaceAsUser(field, "A");
        QVERIFY(!status->isVisible());
        QTest::qWait(100);
        // Still the one request from before: shortening the text hides the message but asks the
        // server nothing.
        QCOMPARE(backend.requests().size(), 1);

        QVERIFY(click(dialog, "Cancel"));
        const auto result = settle(std::move(task));
        QVERIFY(result.finished);
        QVERIFY(!*result.value);
    }

    void pickPatientRowsAndChoice()
    {
        FakeBackend backend;
        // Each record lacks or blanks out something different. The number shown is patientNumber,
        // then patientCode, then patientId: P-1 wins over C-9, and C-2 over I-2.
        const json::array found = {
            patient(R"({"id":"p1","firstName":"Ann","lastName":"Lee","patientNumber":"P-1","patientCode":"C-9","phone":"0772"})"),
            patient(R"({"id":"p2","firstName":" Bo ","patientCode":"C-2","patientId":"I-2"})"),
            patient(R"({"id":"p3","lastName":"Kato","patientId":"I-3","phone":""})"),
            patient(R"({"id":"p4","firstName":"Zed","patientNumber":"","phone":"0700"})"),
        };
        // `patients` comes before `data`, whatever the order in the reply.
        backend.reply("GET", "/api/patients", 200,
                      json::object{{"data", json::array{patient(R"({"id":"wrong"})")}}, {"patients", found}});
        auto api = backend.makeApi();
        Screen screen(api.get());
        screen.show();
        auto task = screen.pickPatient("Add Member");
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), QString("Add Member"));
        typeAsUser(dialog->findChild<QLineEdit *>("patientSearch"), "an");
        auto *list = dialog->findChild<QListView *>("patientResults");
        QTRY_COMPARE(list->model()->rowCount(), 4);
        // Blanks around a name are trimmed and a missing part leaves no gap. A missing or empty
        // phone shows as a dash, and a patient with no number at all shows a bare "#".
        QCOMPARE(offerTexts(list), (QStringList{"Ann Lee  #P-1 · 0772", "Bo  #C-2 · —", "Kato  #I-3 · —", "Zed  # · 0700"}));
        QVERIFY(!dialog->findChild<QLabel *>("patientSearchStatus")->isVisible());

        // An item view receives the mouse on its viewport, and visualRect() is in viewport
        // coordinates. Row 1 is not the first row, so a picker that just took the first offer
        // would fail. The click alone makes the choice.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        const auto result = settle(std::move(task));
        QVERIFY(result.finished);
        QVERIFY(*result.value);
        // The caller gets the whole record as the server sent it, with " Bo " still untrimmed,
        // because the trimming is only for display.
        QCOMPARE(compact(**result.value), compact(found.at(1)));
    }

    // An answer for a text the user has typed past is dropped, even when it arrives last.
    void pickPatientDropsOutdatedAnswers()
    {
        FakeBackend backend;
        // The first answer is held for 700 ms and the second comes at once, so the answers arrive
        // in the opposite order to the requests.
        backend
            .reply("GET", "/api/patients", 200, json::object{{"items", json::array{patient(R"({"firstName":"Old"})")}}})
            .delay(700)
            .then(200, json::object{{"items", json::array{patient(R"({"firstName":"New"})")}}});
        auto api = backend.makeApi();
        Screen screen(api.get());
        screen.show();
        auto task = screen.pickPatient();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *field = dialog->findChild<QLineEdit *>("patientSearch");
        auto *list = dialog->findChild<QListView *>("patientResults");
        auto *status = dialog->findChild<QLabel *>("patientSearchStatus");
        typeAsUser(field, "ab");
        // The first search must be on its way before the next letter is typed, or both could merge
        // into a single request for "abc" and nothing would be outdated.
        QVERIFY(backend.waitForRequests(1));
        typeAsUser(field, "c");
        QVERIFY(backend.waitForRequests(2));
        QCOMPARE(backend.requests().at(1).queryValue("search").value_or("<none>"), QString("abc"));
        QTRY_COMPARE(offerTexts(list), QStringList{"New  # · —"});
        // Longer than the 700 ms delay, so the old answer has arrived and could have replaced the
        // list by the time it is checked again.
        QTest::qWait(1000); // the slow answer for "ab" arrives now
        QCOMPARE(offerTexts(list), QStringList{"New  # · —"});
        QVERIFY(!status->isVisible());
        QVERIFY(click(dialog, "Cancel"));
        QVERIFY(settle(std::move(task)).finished);
    }

    void pickPatientShowsAFailure()
    {
        FakeBackend backend;
        // The message in the error reply is what the user should read, so the test expects exactly
        // that text and no general wording.
        backend.reply("GET", "/api/patients", 403, json::object{{"message", "Not allowed"}});
        auto api = backend.makeApi();
        Screen screen(api.get());
        screen.show();
        auto task = screen.pickPatient();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        typeAsUser(dialog->findChild<QLineEdit *>("patientSearch"), "ann");
        QTRY_COMPARE(dialog->findChild<QLabel *>("patientSearchStatus")->text(), QString("Not allowed"));
        QVERIFY(click(dialog, "Cancel"));
        QVERIFY(settle(std::move(task)).finished);
    }

    // The keys alone: Down and Up move through the offers, the first Escape closes the offers
    // and leaves the dialog, Down opens them again, Enter picks. The highlighted offer stays
    // readable, and under each the age and sex tell two of one name apart.
    void pickPatientFromTheKeyboard()
    {
        FakeBackend backend;
        // A birth date of 34 years and one day ago keeps the age at 34 whatever day the test runs.
        const QString dob = QDate::currentDate().addYears(-34).addDays(-1).toString(Qt::ISODate);
        const json::array found = {
            patient(R"({"id":"p1","firstName":"Ann","lastName":"Lee","patientNumber":"P-1","sex":"F","dob":"2001-01-01"})"),
            patient(QStringLiteral(R"({"id":"p2","firstName":"Ann","lastName":"Lee","patientNumber":"P-2","sex":"M","dob":"%1"})").arg(dob).toUtf8().constData()),
            patient(R"({"id":"p3","firstName":"Anna","lastName":"Kato","patientNumber":"P-3"})"),
        };
        backend.reply("GET", "/api/patients", 200, json::object{{"patients", found}});
        auto api = backend.makeApi();
        Screen screen(api.get());
        screen.show();
        auto task = screen.pickPatient("Add Member");
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *field = dialog->findChild<QLineEdit *>("patientSearch");
        // The search field must hold the focus on opening without a click, since this test uses
        // only the keyboard.
        QTRY_COMPARE(QApplication::focusWidget(), field);
        typeAsUser(field, "an");
        auto *picker = dialog->findChild<PatientPicker *>("patientPicker");
        QTRY_VERIFY(picker->offersShown() && picker->offersModel()->rowCount() == 3);
        // Column 1 holds the second line of an offer. The third patient has neither a birth date
        // nor a sex, so that line is empty.
        QCOMPARE(picker->offersModel()->index(1, 1).data().toString(), QStringLiteral("34 years · Male"));
        QCOMPARE(picker->offersModel()->index(2, 1).data().toString(), QString());

        walkOffersByKeys(picker, dialog);
        // A failed check inside the helper returns only from the helper, so the test has to stop
        // itself here before it goes on with a wrong state.
        if (QTest::currentTestFailed())
            return;
        shoot(dialog, "pick-patient-offers");
        pressKeyAsUser(Qt::Key_Return);
        const auto result = settle(std::move(task));
        QVERIFY(result.finished);
        QVERIFY(*result.value);
        // The second patient is expected, so the walk must leave the highlight on row 1 and Enter
        // must take that row, not the first.
        QCOMPARE(compact(**result.value), compact(found.at(1)));
    }

    void patientFacts_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("facts");
        // The ages are counted up to 2 March 2026, the day passed in below. The birthday on 15
        // March has not come yet that year, so 36 is not reached and the age is 35.
        QTest::newRow("age and sex") << R"({"dob":"1990-03-15","sex":"F"})" << "35 years · Female";
        QTest::newRow("birthday today") << R"({"dob":"1990-03-02","sex":"M"})" << "36 years · Male";
        QTest::newRow("one year") << R"({"dob":"2025-03-02"})" << "1 year";
        // From 20 December two full months are complete on 20 February; the third would be
        // complete on 20 March.
        QTest::newRow("months under a year") << R"({"dob":"2025-12-20"})" << "2 months";
        // February has no 31st, yet by 2 March a month has gone by and it counts as 1.
        QTest::newRow("a month short of its day") << R"({"dob":"2026-01-31"})" << "1 month";
        QTest::newRow("other keys, words") << R"({"dateOfBirth":"2000-01-01T00:00:00Z","gender":"FEMALE"})" << "26 years · Female";
        QTest::newRow("unreadable date, other sex") << R"({"dob":"soon","sex":"X"})" << "X";
        // A birth date in the future gives no age, and the sex is still shown. The letter may be
        // in either case.
        QTest::newRow("born after today") << R"({"dob":"2027-01-01","sex":"m"})" << "Male";
        QTest::newRow("neither") << R"({"dob":null,"sex":""})" << "";
    }
    void patientFacts()
    {
        QFETCH(QString, record);
        QFETCH(QString, facts);
        // The day is passed in and not read from the clock, so the expected ages stay true
        // whenever the test runs.
        QCOMPARE(PatientPicker::facts(patient(record.toStdString().c_str()), QDate(2026, 3, 2)), facts);
    }

    // A picker opened from a form: Enter on the day opens the time with the keys in it, and once
    // both have closed the form is in front again with the button that opened them.
    void innerPickersTakeAndGiveBackTheKeys()
    {
        Screen screen;
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // The builder runs inside the dialog and needs a place to leave the field where the test
        // can find it. Both share this pointer, which turns null if the field is deleted.
        auto field = std::make_shared<QPointer<TextField>>();
        auto task = screen.ask("Outer", [&screen, field](std::function<void()>) -> QWidget * {
            auto *box = new QWidget;
            auto *column = new QVBoxLayout(box);
            TextField *when = screen.tf();
            when->setObjectName("when");
            *field = when;
            column->addWidget(when);
            // A click handler cannot await a task, so spawn() starts the picker on its own, tied
            // to the field it writes to.
            QPushButton *pick = screen.btn("Pick", [&screen, when] { spawn(when, ::pickDateInto(&screen, when, true)); });
            pick->setObjectName("pick");
            column->addWidget(pick);
            return box;
        }, "Save");
        QDialog *outer = openDialog();
        QVERIFY(outer);
        QTRY_VERIFY(outer->isActiveWindow());
        outer->findChild<QPushButton *>("pick")->setFocus(Qt::TabFocusReason);
        pressKeyAsUser(Qt::Key_Space);
        QDialog *day = nullptr;
        QTRY_VERIFY((day = openDialog(outer)) && day->findChild<QCalendarWidget *>("datePicker"));
        // Key presses go to the widget with the focus, so the test waits for it to enter the
        // calendar. An Enter sent too early would land in the outer form.
        QTRY_VERIFY(QApplication::focusWidget() && day->isAncestorOf(QApplication::focusWidget()));
        pressKeyAsUser(Qt::Key_Return);
        QDialog *time = nullptr;
        QTRY_VERIFY((time = dialogTitled("Select Time")) && time->isVisible());
        QTRY_VERIFY2(QApplication::focusWidget() && time->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(user_input_detail::describe(QApplication::focusWidget())));
        // Guarded because closing may delete the dialog. The wait that follows accepts either
        // state, deleted or merely hidden.
        const QPointer<QDialog> timeShown = time;
        pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY(!timeShown || !timeShown->isVisible());
        QTRY_VERIFY2(outer->isActiveWindow(), qPrintable(user_input_detail::describe(QApplication::activeWindow()) + QStringLiteral(" / ")
                                                        + user_input_detail::describe(QApplication::focusWidget())));
        // The keys return to the very button that opened the pickers, so a keyboard user goes on
        // from the same place after two nested dialogs.
        QTRY_COMPARE(QApplication::focusWidget(), outer->findChild<QPushButton *>("pick"));
        QVERIFY(!(*field)->text().isEmpty());
        pressKeyAsUser(Qt::Key_Escape);
        QVERIFY(settle(std::move(task)).finished);
    }

    // A save whose page draws itself again takes the button that opened the form away with the
    // keys: they go to the page's first field, not to the control heading the window (a header's
    // chip), and the keyboard never sits on nothing.
    void aSaveThatRedrewThePageGivesTheKeysToItsFirstField()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *chip = new QPushButton(QStringLiteral("Profile"));
        chip->setObjectName("chip");
        // The chip is in the window but outside the screen, and it comes first in the Tab order,
        // where the focus would end up if Qt were left to choose.
        column->addWidget(chip);
        auto *screen = new Screen(nullptr, &window);
        column->addWidget(screen);
        auto *page = new QVBoxLayout(screen);
        TextField *first = screen->tf();
        first->setObjectName("first");
        page->addWidget(first);
        // Last in the Tab order: Qt's own next control after it is the window's first, the chip.
        QPointer<QPushButton> open = new QPushButton(QStringLiteral("New"));
        page->addWidget(open);
        window.resize(500, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        WebKit::DialogOptions options;
        // The dialog then waits for the action, so the redraw that deletes the button is over by
        // the time the dialog's task completes.
        options.awaitAction = true;
        QObject::connect(open, &QPushButton::clicked, screen, [screen, open, options] {
            spawn(screen, screen->dialog("Add", [](std::function<void()>) { return new QWidget; }, "Save",
                                         [open]() -> QCoro::Task<void> {
                                             // Removes the widget that had the focus before the
                                             // dialog opened, so there is nothing left to return
                                             // it to. The guarded pointer lets the test see that
                                             // it has gone.
                                             delete open.data(); // the page redrawn after the save
                                             return []() -> QCoro::Task<void> { co_return; }();
                                         },
                                         options));
        });
        open->setFocus(Qt::TabFocusReason);
        pressKeyAsUser(Qt::Key_Space);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isActiveWindow());
        clickAsUser(dialog->findChild<QPushButton *>("dialogAction"));
        QTRY_VERIFY(!open);
        // The focus sits on the line edit inside the text field, not on the surrounding widget, so
        // that is what is compared.
        QTRY_COMPARE(QApplication::focusWidget(), first->lineEdit());
    }

    // The screen goes while a search is on its way: the late answer finds nothing to fill.
    void pickPatientScreenDestroyedDuringSearch()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/patients", 200, json::object{{"patients", json::array{patient(R"({"id":"p"})")}}})
            .delay(300);
        auto api = backend.makeApi();
        // Made after the backend and the api, which therefore both outlive it. Only the screen
        // goes early, and the request still has a server to answer it.
        auto screen = std::make_unique<Screen>(api.get());
        screen->show();
        auto task = screen->pickPatient();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        typeAsUser(dialog->findChild<QLineEdit *>("patientSearch"), "ann");
        QVERIFY(backend.waitForRequests(1));
        screen.reset();
        const auto result = settle(std::move(task));
        QVERIFY(result.finished);
        QVERIFY(result.errorAs<ScreenClosed>());
        // Longer than the 300 ms delay, so the answer arrives while the test still runs events. A
        // handler that used the deleted dialog would do so here and not after the test.
        QTest::qWait(500);
    }

    // ---- seeReport ------------------------------------------------------------------------

    void reportText_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("text");
        // The end of a paragraph becomes a line break, and the one after the last paragraph is
        // trimmed away.
        QTest::newRow("paragraphs") << "<p>One</p><p>Two</p>" << "One\nTwo";
        QTest::newRow("line breaks in any form") << "A<br>B<BR/>C<br />D" << "A\nB\nC\nD";
        QTest::newRow("divisions and list items") << "<div>x</div><ul><li>a</li><LI>b</Li></ul>" << "x\na\nb";
        QTest::newRow("other tags dropped") << "<b>bold</b> <span style=\"c\">t</span><p>" << "bold t";
        QTest::newRow("entities") << "&lt;5&gt;&nbsp;&amp;&nbsp;ok" << "<5> & ok";
        // One pass of decoding turns "&amp;lt;" into "&lt;". A second pass would turn it into "<"
        // and change what was written.
        QTest::newRow("decoded once") << "&amp;lt;b&amp;gt;" << "&lt;b&gt;";
        // Tags have to be handled before entities are decoded. In the other order the written-out
        // "<br>" would be taken for a line break and lost.
        QTest::newRow("decoded text is not a tag") << "&lt;br&gt;x" << "<br>x";
        QTest::newRow("trimmed") << "  <p>&nbsp;Done&nbsp;</p>\n " << "Done";
        QTest::newRow("only markup") << "<p></p><br>" << "";
        QTest::newRow("plain") << "Hb 12.5 g/dL" << "Hb 12.5 g/dL";
    }
    void reportText()
    {
        QFETCH(QString, notes);
        QFETCH(QString, text);
        QCOMPARE(WebKit::reportText(notes), text);
    }

    void seeReport_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("shownText"); // empty: the no-notes panel
        QTest::newRow("notes") << "Full blood count" << "<p>WBC &lt;4</p><b>low</b>" << "Full blood count"
                               << "WBC <4\nlow";
        QTest::newRow("no title") << "" << "x" << "Lab Report" << "x";
        // The notes hold markup but no text. They come out empty after the conversion, so they
        // count as no notes at all.
        QTest::newRow("no notes") << "Malaria RDT" << "<p> </p>" << "Malaria RDT" << "";
    }
    void seeReport()
    {
        QFETCH(QString, title);
        QFETCH(QString, notes);
        QFETCH(QString, shownTitle);
        QFETCH(QString, shownText);
        Screen screen;
        screen.show();
        auto task = screen.seeReport(title, notes);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), shownTitle);
        QCOMPARE(dialog->findChild<QScrollArea *>("dialogBody")->width(), 440);
        const QStringList texts = labelTexts(dialog);
        QVERIFY(texts.contains("Free-text result notes entered by the lab technician"));
        auto *report = dialog->findChild<QLabel *>("reportText");
        if (shownText.isEmpty()) {
            // The report label must be absent, not just empty, so that the panel about the paper
            // report stands alone.
            QVERIFY(!report);
            QVERIFY(texts.contains("No digital notes available"));
            QVERIFY(texts.contains(
                "This result was recorded on a paper report. Please refer to the physical lab report file."));
        } else {
            QVERIFY(report);
            QCOMPARE(report->text(), shownText);
            QCOMPARE(report->textFormat(), Qt::PlainText); // "<4" is text, not markup
            QVERIFY(report->textInteractionFlags() & Qt::TextSelectableByMouse);
            QVERIFY(!texts.contains("No digital notes available"));
        }
        // The report is only for reading, so Close is its single button whether or not there are
        // notes.
        QCOMPARE(dialog->findChildren<QPushButton *>().size(), 1);
        QVERIFY(click(dialog, "Close"));
        QVERIFY(settle(ended(std::move(task))).finished);
    }

    // ---- A dialog held open while its action runs -------------------------------------------

    // How it ends: an action that answers false keeps it open and free again; one that answers
    // true closes it with true; the body's close ends it with false; a failure the action lets
    // through closes it and reaches the caller.
    void actionDialogEndings()
    {
        Screen screen;
        screen.show();
        int presses = 0;
        bool answer = false;
        Pending<bool> gate;
        HeldAction act;
        act.label = QStringLiteral("Save");
        // The gate and the answer are captured by reference, so replacing them later in the test
        // changes what the next press does with the same action.
        act.run = [&presses, &answer, &gate]() -> QCoro::Task<bool> {
            ++presses;
            co_await gate;
            co_return answer;
        };
        auto task = actionDialog(screen, QStringLiteral("Held"), [](auto, auto) { return new QLabel(QStringLiteral("Body")); }, {act});
        QPointer<QDialog> dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(click(dialog, "Save"));
        QTRY_COMPARE(presses, 1);
        // While the action runs, both buttons are off: a second press cannot start it twice, and
        // Cancel cannot abandon it halfway.
        QVERIFY(!dialogButton(dialog, QStringLiteral("Save"))->isEnabled());
        QVERIFY(!dialogButton(dialog, QStringLiteral("Cancel"))->isEnabled());
        dialog->close(); // the window's close is held too
        QVERIFY(dialog->isVisible());
        gate.resolve(true);
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Save"))->isEnabled());
        QVERIFY(dialog->isVisible());
        // The first gate is already resolved and would let the second press straight through, so a
        // fresh one is put in its place.
        gate = Pending<bool>();
        answer = true;
        QVERIFY(click(dialog, "Save"));
        gate.resolve(true);
        const auto saved = settle(std::move(task), 3000);
        QVERIFY(saved.finished);
        // The action's own true becomes the dialog's result, which tells the caller that something
        // was saved.
        QCOMPARE(saved.value, std::optional<bool>(true));

        auto closing = actionDialog(screen, QStringLiteral("Held"), [](auto, std::function<void()> close) {
            auto *leave = new QPushButton(QStringLiteral("Elsewhere"));
            // The builder's second argument closes the dialog from inside the body, here when the
            // user leaves by another way.
            QObject::connect(leave, &QPushButton::clicked, leave, close);
            return leave;
        }, {act});
        dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(click(dialog, "Elsewhere"));
        const auto left = settle(std::move(closing), 3000);
        // Closing this way runs no action, so the result is false, the same value that keeps the
        // dialog open when an action returns it.
        QCOMPARE(left.value, std::optional<bool>(false));

        HeldAction broken;
        broken.label = QStringLiteral("Break");
        // The co_return after the throw is never reached but makes the lambda a coroutine. The
        // exception is then stored in the task and comes out where it is awaited, instead of being
        // thrown by the call itself.
        broken.run = []() -> QCoro::Task<bool> { throw std::runtime_error("broken"); co_return true; };
        auto failing = actionDialog(screen, QStringLiteral("Held"), [](auto, auto) { return new QLabel(QStringLiteral("Body")); }, {broken});
        dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(click(dialog, "Break"));
        const auto failed = settle(std::move(failing), 3000);
        QVERIFY(failed.finished);
        QVERIFY(failed.errorAs<std::runtime_error>());
        QTRY_VERIFY(!dialog);
    }

    // ---- PasswordField --------------------------------------------------------------------

    void passwordFieldEye()
    {
        // The first argument is the placeholder and the second the help line below the field. The
        // field runs without a dialog here, as a window of its own.
        PasswordField field("Online password", "A password is saved. Leave blank to keep it.");
        field.show();
        QLineEdit *edit = field.lineEdit();
        QCOMPARE(edit->placeholderText(), QString("Online password"));
        auto *help = field.findChild<QLabel *>("passwordHelp");
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->text(), QString("A password is saved. Leave blank to keep it."));
        QSignalSpy changed(&field, &PasswordField::textChanged);
        QSignalSpy submitted(&field, &PasswordField::submitted);
        typeAsUser(edit, "s3cret");
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(field.text(), QString("s3cret"));
        // One change for each of the six letters of "s3cret". Return adds none and is reported
        // through submitted instead.
        QCOMPARE(changed.size(), 6);
        QCOMPARE(submitted.size(), 1);

        QVERIFY(field.isTextHidden());
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), 0x2022);
        QCOMPARE(field.eyeButton()->toolTip(), QString("Show password"));
        QTest::mouseClick(field.eyeButton(), Qt::LeftButton);
        // The eye changes only how the text is displayed. Its tooltip names what the next click
        // will do, so it reads "Hide password" while the text can be seen.
        QVERIFY(!field.isTextHidden());
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(field.eyeButton()->toolTip(), QString("Hide password"));
        QTest::mouseClick(field.eyeButton(), Qt::LeftButton);
        QVERIFY(field.isTextHidden());
        QCOMPARE(field.eyeButton()->toolTip(), QString("Show password"));
        // Two toggles must leave the typed password as it was.
        QCOMPARE(field.text(), QString("s3cret"));

        PasswordField bare;
        // Without a help text no label is made, so an empty line does not take up room under the
        // field.
        QVERIFY(!bare.findChild<QLabel *>("passwordHelp"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
