// Working from the keyboard: dialogs open in their first field with their buttons last, a
// rebuilt drop-down keeps the focus and Space types ahead, records tables are Tab stops the keys
// move, open, press and copy, the focus ring shows, controls carry their labels' names, and typed
// dates read in the usual forms. Offscreen, keys sent to whatever has the focus.
#include "kit/card_list.h"
#include "kit/control_names.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/patients/patients_screen.h"
#include "screens/signin/login_screen.h"
#include "shell/standard_keys.h"
#include "kit/web_ui.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCoroCore>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Gives the object name of the widget that has the focus, so that a failed comparison prints where
// the focus went. With no focus it returns the word "nothing", which can't be mistaken for the
// empty name an unnamed widget under an unnamed parent gives. The fallback climbs one level and no
// further.
QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        return QStringLiteral("nothing");
    // A kit field is named on its holder.
    if (w->objectName().isEmpty() && w->parentWidget())
        return w->parentWidget()->objectName();
    return w->objectName();
}

// Builds numbered rows in which the number equals the row index: row 3 holds the id "p3" and the
// name "Person 3". The tests rely on this when they turn a row number into an expected text. A
// count of 0 gives an empty set.
Records people(int count)
{
    Records out;
    for (int i = 0; i < count; ++i) {
        json::object r;
        r["id"] = json::value_from(QStringLiteral("p%1").arg(i));
        r["name"] = json::value_from(QStringLiteral("Person %1").arg(i));
        out.push_back(r);
    }
    return out;
}

// Every control under `root` that the keyboard reaches and that has no name.
QStringList unnamedControls(QWidget *root)
{
    QStringList out;
    const QList<QWidget *> all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // A widget counts as visible only once its window is shown, so a screen has to be shown
        // before it is checked; otherwise the list comes back empty and the check passes for
        // nothing. The focus policy is tested as a bit, so StrongFocus and WheelFocus, which
        // include TabFocus, count too, while ClickFocus does not.
        if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        // Only these kinds are held to the naming rule. Another widget that takes Tab, such as a
        // plain scroll area, is passed over here; everyControlIsNamed looks at the scroll areas of
        // the login screen by itself.
        const bool control = qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
                             || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractButton *>(w)
                             || qobject_cast<QAbstractItemView *>(w);
        if (!control)
            continue;
        QString name = w->accessibleName();
        // A button without an accessible name is judged by its caption. A name made of blanks
        // counts as none, because it is trimmed before the test below.
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && name.isEmpty())
            name = b->text();
        // An entry reads as class#name, for example QLineEdit#amount, with the parent's name
        // standing in when the control has none of its own. Callers compare the list with an empty
        // one, so a failure shows which controls to name.
        if (name.trimmed().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#')
                       + (w->objectName().isEmpty() && w->parentWidget() ? w->parentWidget()->objectName() : w->objectName());
    }
    return out;
}

} // namespace

// Runs the keyboard checks on real, shown windows. Keys go to whatever has the focus, so a test
// first waits for its window or for the focus before it relies on where a key lands. The windows
// and dialogs belong to the single tests, but the application's style sheet, the clipboard and the
// text size are shared by all of them and outlive the test that changes them.
class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once before the first test. The sheet is set on the application, so
    // windows made later are drawn with it, including the pictures theFocusRingShows compares.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The first field has the focus when the dialog opens; Tab walks the fields, then Cancel and
    // the action; a field marked as the start (a payment's amount) takes the focus instead.
    void aDialogOpensInItsFirstFieldWithItsButtonsLast()
    {
        // Both turns build the same three fields on a fresh screen. The first expects the focus in
        // "name" and walks the Tab order; the second marks "amount" and checks just the starting
        // point.
        for (const bool startAtSecond : {false, true}) {
            Screen screen;
            screen.show();
            TextField *name = screen.tf();
            name->setObjectName(QStringLiteral("name"));
            QComboBox *kind = screen.dd(QStringLiteral("a"), {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}}, nullptr);
            kind->setObjectName(QStringLiteral("kind"));
            TextField *amount = screen.tf();
            amount->setObjectName(QStringLiteral("amount"));
            // The mark is set before ask() opens the dialog, so it is already there when the
            // starting field is chosen.
            if (startAtSecond)
                dialogStartsAt(amount);
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->addWidget(screen.lbl(QStringLiteral("Name")));
            column->addWidget(name);
            column->addWidget(screen.lbl(QStringLiteral("Kind")));
            column->addWidget(kind);
            column->addWidget(screen.lbl(QStringLiteral("Amount")));
            column->addWidget(amount);
            // The builder ignores the redraw callback and hands back one ready-made body, which
            // will do because nothing here asks for a rebuild. The task is held but not awaited:
            // the test drives the dialog with keys while it is open.
            auto task = screen.ask(QStringLiteral("Form"), [body](auto) { return body; }, QStringLiteral("Save"));
            // Closing may delete the dialog, so it is held by a guarded pointer that turns null.
            // The last check of the loop accepts either a deleted dialog or a hidden one.
            QPointer<QDialog> dialog = dialogOver(&screen);
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QTRY_COMPARE(focusName(), startAtSecond ? QStringLiteral("amount") : QStringLiteral("name"));
            if (!startAtSecond) {
                // Four Tabs from "name": kind, amount, Cancel, then the action. The empty entry
                // stands for Cancel, which is recognised by its caption instead of its object
                // name.
                const QStringList order = {QStringLiteral("kind"), QStringLiteral("amount"), QString(), QStringLiteral("dialogAction")};
                for (const QString &next : order) {
                    pressKeyAsUser(Qt::Key_Tab);
                    if (next.isEmpty())
                        QCOMPARE(qobject_cast<QPushButton *>(QApplication::focusWidget())->text(), QStringLiteral("Cancel"));
                    else
                        QCOMPARE(focusName(), next);
                }
                // Each field is named by its label.
                QCOMPARE(name->lineEdit()->accessibleName(), QStringLiteral("Name"));
                // The accessible name of a drop-down sits on the box itself, while that of a text
                // field sits on its inner line edit, the widget that really takes the focus.
                QCOMPARE(kind->accessibleName(), QStringLiteral("Kind"));
            }
            pressKeyAsUser(Qt::Key_W, Qt::ControlModifier); // closes as Esc does
            QTRY_VERIFY(!dialog || !dialog->isVisible());
        }
    }

    // A body rebuilt on every change of its drop-down keeps the focus on the new drop-down, and
    // a blank typed ahead never opens the list.
    void aDropDownKeepsTheFocusAcrossARedrawAndSpaceTypesAhead()
    {
        Screen screen;
        screen.show();
        // The choice lives outside the body, shared by the builder and the callbacks, because the
        // drop-down that reports a change is replaced by the rebuild that follows. The new one is
        // filled from this value.
        auto chosen = std::make_shared<QString>(QStringLiteral("a"));
        const Options doctors = {{QStringLiteral("a"), QStringLiteral("Dr. Adong")},
                                 {QStringLiteral("g"), QStringLiteral("Dr. Gita")},
                                 {QStringLiteral("o"), QStringLiteral("Dr. Okot")}};
        // Each call makes a new body and a new drop-down. What links the old box to the new one
        // here is the object name "doctor", set again on each build, so the focus check by name
        // works across the rebuild.
        WebKit::BodyBuilder build = [&screen, chosen, doctors](std::function<void()> redraw) -> QWidget * {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->addWidget(screen.lbl(QStringLiteral("Doctor")));
            // The choice is stored before the redraw, since the builder reads it to select the
            // entry. The other way round, the new drop-down would still show the old doctor. An
            // empty choice is stored as an empty string.
            QComboBox *box = screen.dd(*chosen, doctors, [chosen, redraw](std::optional<QString> v) {
                *chosen = v.value_or(QString());
                redraw();
            });
            box->setObjectName(QStringLiteral("doctor"));
            column->addWidget(box);
            return body;
        };
        auto task = screen.ask(QStringLiteral("New visit"), build, QStringLiteral("Create Visit"));
        QDialog *dialog = dialogOver(&screen);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_COMPARE(focusName(), QStringLiteral("doctor"));
        // Down moves from "a" to "g" without opening the list. That runs the callback, which
        // rebuilds the body, so the next checks look at a different drop-down from the one that
        // got the key.
        pressKeyAsUser(Qt::Key_Down);
        QTRY_COMPARE(*chosen, QStringLiteral("g"));
        QCOMPARE(focusName(), QStringLiteral("doctor")); // the new drop-down, not Cancel
        // The box is taken from the focus after the rebuild; a pointer kept from before it would
        // refer to the replaced drop-down. Its current data shows that the new box was built from
        // the stored choice.
        auto *box = qobject_cast<QComboBox *>(QApplication::focusWidget());
        QVERIFY(box);
        QVERIFY(box != nullptr && box->currentData().toString() == QStringLiteral("g"));
        // A plain QComboBox opens its list on Space. Here the blank has to count as typed text, as
        // in "Dr. Gita", so the list must stay closed.
        pressKeyAsUser(Qt::Key_Space);
        QVERIFY(!box->view()->isVisible());
        pressKeyAsUser(Qt::Key_Escape);
    }

    // A table is one Tab stop: the arrows, Home/End and the page keys move the focused row, Enter
    // opens it, Space presses its own button, Ctrl+C copies it, and Tab goes on.
    void aTableIsATabStopTheKeysMove()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *before = new QLineEdit;
        auto *after = new QLineEdit;
        // The callbacks append row numbers, so comparing whole lists catches a wrong row as well
        // as a second call for one key press.
        QList<int> opened, pressed;
        Column name{.header = QStringLiteral("Name"), .text = [](const json::object &r) { return jtext(jf(r, "name")); }};
        Column act{.header = QStringLiteral("Action"), .text = [](const json::object &) { return QStringLiteral("Void"); },
                   .kind = CellKind::Button, .onPress = [&pressed](int row, const json::object &) { pressed << row; }};
        auto *table = new RecordsTable({name, act}, people(40));
        table->setOnTap([&opened](int row) { opened << row; });
        // The fixed height keeps a page well short of the 40 rows, so that PageUp has somewhere to
        // stop between the last row and the first.
        table->setFixedHeight(200);
        column->addWidget(before);
        column->addWidget(table);
        column->addWidget(after);
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        pressKeyAsUser(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), table);
        // Arriving by Tab is enough to make row 0 current; no arrow key is needed first.
        QCOMPARE(table->currentIndex().row(), 0);
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Down);
        QCOMPARE(table->currentIndex().row(), 2);
        pressKeyAsUser(Qt::Key_End);
        QCOMPARE(table->currentIndex().row(), 39);
        pressKeyAsUser(Qt::Key_PageUp);
        // The check allows rows 21 to 38, that is, a page of 1 to 18 rows up from row 39. It
        // doesn't name an exact row because the size of a page depends on the row height.
        QVERIFY(table->currentIndex().row() < 39 && table->currentIndex().row() > 20);
        pressKeyAsUser(Qt::Key_Home);
        QCOMPARE(table->currentIndex().row(), 0);
        // Home went to row 0, so this moves to row 1. Enter, Space and Ctrl+C below must then all
        // act on row 1, which tells them apart from a default of the first row.
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        QCOMPARE(opened, QList<int>{1});
        pressKeyAsUser(Qt::Key_Space); // the focused row's button, not another's
        QCOMPARE(pressed, QList<int>{1});
        pressKeyAsUser(Qt::Key_C, Qt::ControlModifier);
        // One row is copied as its cells in column order with a tab between them. The button
        // column gives its caption, and the header is left out.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Person 1\tVoid"));
        // One Tab leaves the table whichever row is current, and Backtab comes back to the table
        // as a whole before going on to the field above it.
        pressKeyAsUser(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        pressKeyAsUser(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), table);
        pressKeyAsUser(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), before);
    }

    // A card list moves with the arrows and Home/End, opens on Enter and copies the card it is on.
    void aCardListMovesOpensAndCopies()
    {
        CardSpec spec;
        spec.title = [](const json::object &r) { return jtext(jf(r, "name")); };
        // The spec gives one further line below the title. Its prefix makes it distinct from the
        // bare id, so the copied text shows that the displayed line is used.
        spec.lines = [](const json::object &r) { return QStringList{QStringLiteral("No. ") + jtext(jf(r, "id"))}; };
        QList<int> opened;
        spec.onTap = [&opened](int row, const json::object &) { opened << row; };
        CardList list(spec, people(5));
        list.resize(400, 500);
        list.show();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        list.setFocus();
        // With five cards End goes to row 4 and Up to row 3, so Enter must report 3 and the copy
        // must read "Person 3". The opening is polled for, which allows it to arrive after the key
        // press returns.
        pressKeyAsUser(Qt::Key_End);
        QCOMPARE(list.currentIndex().row(), 4);
        pressKeyAsUser(Qt::Key_Up);
        pressKeyAsUser(Qt::Key_Return);
        QTRY_COMPARE(opened, QList<int>{3});
        pressKeyAsUser(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Person 3\nNo. p3"));
    }

    // The focused control looks different from the same control without the focus.
    void theFocusRingShows()
    {
        Screen screen;
        auto *column = new QVBoxLayout(&screen);
        QPushButton *plain = screen.btn(QStringLiteral("Cancel"), [] {});
        QPushButton *primary = screen.btn(QStringLiteral("Save"), [] {}, WebKit::BtnOptions{.primary = true});
        TextField *field = screen.tf();
        // A fourth control takes the focus between the pictures. Without it, one of the tested
        // buttons or the field might already have the focus when its "without" picture is taken.
        auto *other = new QLineEdit;
        column->addWidget(plain);
        column->addWidget(primary);
        column->addWidget(field);
        column->addWidget(other);
        screen.show();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // The inner line edit is tested instead of the field around it, because it is the one that
        // gets the focus.
        for (QWidget *w : QList<QWidget *>{plain, primary, field->lineEdit()}) {
            other->setFocus();
            QTRY_VERIFY(!w->hasFocus());
            const QImage without = w->grab().toImage();
            // The focus is given with the Tab reason, as if it had come from the keyboard. Both
            // pictures are of the same widget, and waiting for the focus change before each one
            // keeps them from being taken in the same state.
            w->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(w->hasFocus());
            const QImage with = w->grab().toImage();
            QVERIFY2(without != with, w->metaObject()->className());
        }
    }

    // Every control of the landed screens a person reaches by Tab has a name to be read out.
    void everyControlIsNamed()
    {
        // The backend and the client made from it are declared before both screens. Locals are
        // destroyed in reverse order, so the screens are gone before the client they were given a
        // bare pointer to.
        FakeBackend backend;
        backend.reply("GET", "/api/patients", 200, json::parse(R"({"patients":[{"id":"P1","firstName":"Grace","lastName":"Okello"}],"total":1})"));
        backend.reply("GET", "/api/patients/*", 200, json::array());
        backend.reply("GET", "/api/group-accounts/*", 200, json::array());
        backend.reply("GET", "/api/insurers", 200, json::parse(R"([{"id":"I1","name":"Jubilee"}])"));
        backend.reply("GET", "/api/custom-fees/accounts", 200, json::array());
        backend.reply("GET", "/api/status", 200, json::object());
        std::unique_ptr<DesktopApi> api = backend.makeApi();

        LoginScreen login(api.get(), nullptr);
        login.resize(1100, 800);
        login.show();
        // Lets the event loop run for a moment before the controls are collected. The patients
        // screen below has a loaded list to wait for instead.
        QTest::qWait(50);
        QCOMPARE(unnamedControls(&login), QStringList());
        // No Tab stop is a whole panel that shows nothing when it has the keys.
        for (QAbstractScrollArea *area : login.findChildren<QAbstractScrollArea *>())
            QVERIFY2(qobject_cast<QAbstractItemView *>(area) || qobject_cast<QPlainTextEdit *>(area)
                         || !(area->focusPolicy() & Qt::TabFocus),
                     area->metaObject()->className());

        PatientsScreen patients(api.get(), QStringLiteral("RECEPTION"));
        patients.resize(1100, 800);
        patients.show();
        // The controls are checked once the one patient from the reply has arrived, so that the
        // loaded screen is what gets examined.
        QTRY_COMPARE(patients.patients().size(), std::size_t(1));
        QCOMPARE(unnamedControls(&patients), QStringList());
        clickAsUser(patients.findChild<QPushButton *>(QStringLiteral("registerPatient")));
        QDialog *dialog = dialogOver(&patients);
        QVERIFY(dialog);
        QCOMPARE(unnamedControls(dialog), QStringList());
        // For the birth date the whole label is the name, including the hint on the form of the
        // date, so a person who hears the field read out also hears how to type it.
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("field:dob"))->lineEdit()->accessibleName(),
                 QStringLiteral("Date of birth (YYYY-MM-DD)"));
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("field:sex"))->accessibleName(), QStringLiteral("Sex"));
        dialog->reject();
    }

    // The window's standard keys do what the page offers: its search, refresh, print, tabs, back
    // and the text size; a key whose thing the page lacks does nothing.
    void theStandardKeysReachWhatThePageOffers()
    {
        QWidget window;
        auto *pageHolder = new QVBoxLayout(&window);
        auto *page = new Screen(nullptr, &window);
        pageHolder->addWidget(page);
        auto *column = new QVBoxLayout(page);
        QStringList pressed;
        QPushButton *back = page->btn(QStringLiteral("Queue"), [&pressed] { pressed << QStringLiteral("back"); });
        back->setObjectName(QStringLiteral("queueButton"));
        TextField *search = page->tf(WebKit::TfOptions{.hint = QStringLiteral("Search patients")});
        search->setObjectName(QStringLiteral("patientSearch"));
        QPushButton *refresh = page->refreshBtn([&pressed] { pressed << QStringLiteral("refresh"); });
        QPushButton *print = page->btn(QStringLiteral("Print Invoice"), [&pressed] { pressed << QStringLiteral("print"); });
        int selected = 0;
        // The pointer is declared before the call because the callback uses it by reference to
        // move the selection. It is still null while webTabs() runs, so the callback must not be
        // called until the tabs have been returned.
        WebTabs *tabs = nullptr;
        tabs = webTabs({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}, 0, [&](int i) {
            selected = i;
            tabs->setSelected(i);
        });
        QPushButton *plain = page->btn(QStringLiteral("Save"), [&pressed] { pressed << QStringLiteral("save"); });
        for (QWidget *w : QList<QWidget *>{back, search, refresh, print, tabs, plain})
            column->addWidget(w);
        // The keys are given a function that returns the page instead of the page itself, so the
        // page is looked up through it. Here it always returns the same one.
        StandardKeys keys(&window, [page] { return page; });
        window.resize(600, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Starts on a plain button, so Ctrl+F has to move the focus to the search field and can't
        // pass merely because the focus was there already.
        plain->setFocus();

        pressKeyAsUser(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), search->lineEdit());
        pressKeyAsUser(Qt::Key_F5);
        pressKeyAsUser(Qt::Key_P, Qt::ControlModifier);
        pressKeyAsUser(Qt::Key_Left, Qt::AltModifier);
        // The three keys were sent with the focus in the search field, so they must work from
        // inside a text input too. The comparison covers order and number: one press each and
        // nothing else.
        QCOMPARE(pressed, (QStringList{"refresh", "print", "back"}));
        // The selection goes from 0 to 1, then to 2 with Ctrl+Tab, then back to 1 with
        // Ctrl+PageUp. Both forward keys are tried, and neither reaches the end of the three tabs.
        pressKeyAsUser(Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(selected, 1);
        pressKeyAsUser(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(selected, 2);
        pressKeyAsUser(Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(selected, 1);
        QTRY_COMPARE(QApplication::focusWidget(), tabs->tabs().at(1)); // the tab keeps the keys

        // Enter on a focused button outside a dialog presses it.
        plain->setFocus();
        // The event is made by hand and passed straight to unhandledKey(), which must return true
        // to say it took the key. The button pressed is the one with the focus.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QVERIFY(keys.unhandledKey(&enter));
        QCOMPARE(pressed.last(), QStringLiteral("save"));

        // Text size: larger, smaller, the usual.
        const double usual = KitStyle::points(14);
        pressKeyAsUser(Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(KitStyle::points(14) > usual);
        // The first Ctrl+Minus undoes the Ctrl+Plus above; the second goes below the usual size.
        // Ctrl+0 then has to return to exactly the starting value, which also leaves the shared
        // text size as it was for later tests.
        pressKeyAsUser(Qt::Key_Minus, Qt::ControlModifier);
        pressKeyAsUser(Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(KitStyle::points(14) < usual);
        pressKeyAsUser(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(KitStyle::points(14), usual);
        // At 96 dots per inch, 14 px is 14 * 72 / 96 = 10.5 pt. Reading the application's sheet
        // shows that the new size got there and not just into KitStyle's own figure.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("font-size: 10.5pt"))); // 14 px at the usual size
    }

    // Down from the register's search moves into the results; Enter there opens the patient.
    void downFromTheSearchReachesThePatients()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/patients", 200, json::parse(R"({"patients":[{"id":"P1","firstName":"Grace","lastName":"Okello"},
                                                                               {"id":"P2","firstName":"Mary","lastName":"Akello"}],"total":2})"));
        backend.reply("GET", "/api/patients/*", 200, json::array());
        backend.reply("GET", "/api/group-accounts/*", 200, json::array());
        backend.reply("GET", "/api/insurers", 200, json::array());
        backend.reply("GET", "/api/custom-fees/accounts", 200, json::array());
        std::unique_ptr<DesktopApi> api = backend.makeApi();
        PatientsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        screen.resize(1000, 800);
        screen.show();
        QTRY_COMPARE(screen.patients().size(), std::size_t(2));
        // "ello" is part of both last names, Okello and Akello, so the search has no reason to
        // drop either patient.
        typeAsUser(screen.findChild<TextField *>(QStringLiteral("patientSearch")), QStringLiteral("ello"));
        // This Down moves the focus from the search into the list and lands on the first patient.
        // The second Down goes on to P2, so opening P2 shows that the first key did not skip a
        // row.
        pressKeyAsUser(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("patientList"));
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY(screen.selected());
        QCOMPARE(jtext(jf(*screen.selected(), "id")), QStringLiteral("P2"));
    }

    // The calendar takes the keys as it opens: the arrows move the day and Enter takes the day
    // moved to, not today; a typed day opens the calendar on it.
    void theCalendarTakesTheArrowsAndEnter()
    {
        Screen screen;
        screen.show();
        // The day goes in as typed, day first, and comes back in ISO form. Right moves from the
        // 15th to the 16th and Down to the 23rd, hence 2026-03-23.
        auto picking = screen.pickDate(QStringLiteral("15/03/2026"));
        std::optional<QString> picked;
        // A separate flag tells that the calendar has finished, because an empty result is also a
        // valid ending. The "none" used in the last comparison makes such an ending readable.
        bool done = false;
        QCoro::connect(std::move(picking), &screen, [&](std::optional<QString> day) {
            picked = day;
            done = true;
        });
        QDialog *dialog = dialogOver(&screen);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // An active window is not enough: the keys go to the focused widget, so the test waits
        // until that widget is inside the dialog.
        QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
        pressKeyAsUser(Qt::Key_Right);
        pressKeyAsUser(Qt::Key_Down); // a week on
        pressKeyAsUser(Qt::Key_Return);
        QTRY_VERIFY(done);
        QCOMPARE(picked.value_or(QStringLiteral("none")), QStringLiteral("2026-03-23"));
    }

    // QtTest finds this table by its name, the test's name followed by _data, and runs typedDates
    // once for each row.
    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("day"); // empty: refused
        QTest::newRow("iso") << "1990-03-15" << "1990-03-15";
        QTest::newRow("day first with slashes") << "15/03/1990" << "1990-03-15";
        QTest::newRow("short day and month") << "5/3/1990" << "1990-03-05";
        QTest::newRow("dashes") << "15-03-1990" << "1990-03-15";
        QTest::newRow("dots") << "15.03.1990" << "1990-03-15";
        QTest::newRow("as the program shows it") << "15 Mar 1990" << "1990-03-15";
        QTest::newRow("month in full") << " 15 march 1990 " << "1990-03-15";
        // A day that doesn't exist is refused, not rolled over into March.
        QTest::newRow("no such day") << "31/02/1990" << "";
        // Read day first, this would need a month 15. It is refused instead of being tried the
        // other way round, so a date can't silently change its meaning.
        QTest::newRow("month first is not read as a day") << "03/15/1990" << "";
        QTest::newRow("two-digit year") << "15/03/90" << "";
        QTest::newRow("words") << "yesterday" << "";
        QTest::newRow("empty") << "" << "";
    }
    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QString, day);
        // A refused text becomes an empty string, which equals the empty expected day. An accepted
        // one is compared in ISO form, so one column serves both outcomes.
        const std::optional<QDate> read = typedDate(typed);
        QCOMPARE(read ? read->toString(Qt::ISODate) : QString(), day);
    }

    // A birth date typed as people write it is sent as the day; one that is not a day is refused
    // with a message, and the dialog keeps what was typed.
    void theRegisterTakesTypedBirthDates()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/patients", 200, json::parse(R"({"patients":[],"total":0})"));
        backend.reply("GET", "/api/insurers", 200, json::array());
        backend.reply("GET", "/api/custom-fees/accounts", 200, json::array());
        backend.reply("POST", "/api/patients", 201, json::parse(R"({"id":"P9","firstName":"Amina","lastName":"Nakato","sex":"F"})"));
        std::unique_ptr<DesktopApi> api = backend.makeApi();
        PatientsScreen screen(api.get(), QStringLiteral("RECEPTION"));
        screen.resize(1000, 800);
        screen.show();
        clickAsUser(screen.findChild<QPushButton *>(QStringLiteral("registerPatient")));
        QDialog *dialog = dialogOver(&screen);
        QVERIFY(dialog);
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("field:firstName")), QStringLiteral("Amina"));
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("field:lastName")), QStringLiteral("Nakato"));
        auto *sex = dialog->findChild<QComboBox *>(QStringLiteral("field:sex"));
        sex->setFocus();
        // Typing a letter on the closed drop-down selects by the text shown, while the check looks
        // at the stored code, "F".
        pressKeyAsUser(Qt::Key_F); // "f" picks Female
        QCOMPARE(sex->currentData().toString(), QStringLiteral("F"));
        TextField *dob = dialog->findChild<TextField *>(QStringLiteral("field:dob"));
        typeAsUser(dob, QStringLiteral("31/02/1990"));
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        // The message and the disabled action go together: 31 February shows one and blocks the
        // other, and the typed text stays in the field to be corrected.
        QTRY_VERIFY(dialog->findChild<QLabel *>(QStringLiteral("dobMessage"))->isVisible());
        QVERIFY(!action->isEnabled());
        QCOMPARE(dob->text(), QStringLiteral("31/02/1990"));
        // Replaces the whole text; typing on would add to the refused date. The action must come
        // back and the message must go before Enter is tried.
        replaceAsUser(dob, QStringLiteral("15/03/1990"));
        QTRY_VERIFY(action->isEnabled());
        QVERIFY(!dialog->findChild<QLabel *>(QStringLiteral("dobMessage"))->isVisible());
        // The focus is still in the birth date field, so Enter has to submit the dialog from
        // within an input.
        pressKeyAsUser(Qt::Key_Return); // submits
        // Returns the first POST among the recorded requests, or null while there is none. The
        // screen's own GET requests are recorded too, so the test polls for this one by its
        // method.
        const auto posted = [&backend]() -> const FakeBackend::Request * {
            for (const FakeBackend::Request &r : backend.requests())
                if (r.method == QLatin1String("POST"))
                    return &r;
            return nullptr;
        };
        QTRY_VERIFY(posted());
        // The person typed 15/03/1990, but the request carries the ISO day, so the conversion
        // happens before sending.
        QCOMPARE(J(*posted()->jsonBody)["dob"].str(), QStringLiteral("1990-03-15"));
    }
};

// Supplies a main() that creates the QApplication these widgets need and runs the test slots. The
// moc file is included below because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
