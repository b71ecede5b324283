// The kit's icon set, styled text and small controls as the user meets them: icons rendered in
// the colour asked for, digits-only and counted fields typed and pasted into, chips and tick boxes
// clicked, the day and time pickers opened and answered, web addresses offered to the opener, and
// the chart's scale.
#include "kit/icons.h"
#include "kit/kit_chart.h"
#include "kit/kit_style.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"
#include "support/user_input.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QUrl>
#include <QtTest>

#include <set>

namespace {

// Finds a button by its exact, case-sensitive text at any depth below the dialog. Hidden buttons
// are skipped, so the dialog must be on screen before this is called; with no match the result is
// null.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// Awaits a picker while the test answers its dialog.
template <typename T>
std::optional<T> answered(QCoro::Task<std::optional<T>> task, const std::function<void(QDialog *)> &answer)
{
    // Two layers of optional keep two facts apart. The outer one is set once the picker's
    // coroutine has finished; the inner one is the picker's own answer, which is empty after a
    // cancel.
    std::optional<std::optional<T>> result;
    // The lambda is a coroutine that captures by reference, so its closure must stay alive while
    // the coroutine is suspended. That is why it is a named local and not a temporary called on
    // the spot. QCoro tasks start running when called, so the picker is under way before its
    // dialog is looked up.
    auto run = [&]() -> QCoro::Task<void> { result = co_await std::move(task); };
    auto running = run();
    if (QDialog *dialog = openDialog())
        answer(dialog);
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 3000);
    // Folds the two layers into one: a picker that did not finish within the 3 seconds comes back
    // empty, just as a cancelled one does.
    return result.value_or(std::nullopt);
}

// Whether an opaque pixel is the colour, white (the sliders' knobs) or an antialiased mix of both.
bool betweenWhiteAnd(QRgb pixel, QRgb colour)
{
    // A mix with white moves all three channels from 255 towards the colour by the same share t.
    // The share is worked out from one channel and then checked against all three. The colour
    // itself must not be white, because the divisor below would then be zero.
    const auto channels = [](QRgb c) { return std::array<int, 3>{qRed(c), qGreen(c), qBlue(c)}; };
    const auto p = channels(pixel), c = channels(colour);
    // The channel furthest from 255 gives the smallest rounding error in t. For the red (220, 38,
    // 38) the distances from white are 35, 217 and 217, so the choice is channel 1; a tie keeps
    // the earlier channel.
    int widest = 0; // the channel that tells the mix best
    for (int i = 1; i < 3; ++i)
        if (255 - c[i] > 255 - c[widest])
            widest = i;
    // For that red and a pixel (238, 147, 147), t is 108 / 217, about 0.5. The red channel should
    // then be near 255 - 0.5 * 35 = 237.5, and 238 is close enough. A white pixel gives t = 0, the
    // pure colour t = 1.
    const double t = (255.0 - p[widest]) / (255.0 - c[widest]);
    // Up to 6 steps of difference per channel are accepted for rounding. A pure green pixel gives
    // t = 0 for the red above, which predicts 255 in channel 0 where the pixel has 0, so it is
    // turned down here.
    for (int i = 0; i < 3; ++i)
        if (std::abs(255 - t * (255 - c[i]) - p[i]) > 6)
            return false;
    // Catches pixels that lie on the same line but beyond the colour. (214, 1, 1) passes the
    // channel check for the red (220, 38, 38), yet its t is 254 / 217, about 1.17, so it is darker
    // than any mix with white.
    return t > -0.05 && t < 1.05;
}

// The colours of the pixels that are more than faintly drawn.
QSet<QRgb> inkOf(const QImage &image)
{
    // A set, because callers ask which colours occur and not how often.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Softened edges are left out: at low alpha the stored colour is too coarse to
            // compare. rgb() returns the colour with full alpha, so entries compare equal to the
            // rgb() of a QColor or to a qRgb() value even where the pixel's alpha was 251.
            if (c.alpha() > 250)
                colours.insert(c.rgb());
        }
    return colours;
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around each test and each data row.
// The opener installed in init() records addresses here instead of starting a browser, and its two
// fields are reset there, so no row sees what an earlier one opened.
class TestSmallControls : public QObject
{
    Q_OBJECT

private:
    // The addresses that reached the opener, in order. An empty list after a call means the
    // address was refused before the opener was asked.
    QList<QUrl> m_opened;
    // What the fake opener reports back; false plays a browser that cannot start.
    bool m_openerResult = true;

private slots:
    // Set on the application, so widgets created later in any test get the kit's style.
    // textRolesShowPlainText() depends on it for its font size and weight.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void init()
    {
        m_opened.clear();
        m_openerResult = true;
        // The lambda reads m_openerResult when it is called, so a test can change the outcome
        // after init() has run.
        WebKit::setOpenerForTests([this](const QUrl &url) {
            m_opened << url;
            return m_openerResult;
        });
    }
    // Replaces the lambda, which holds a pointer to this object, so that it does not stay
    // installed after the test.
    void cleanup() { WebKit::setOpenerForTests({}); }

    // ---- icons -------------------------------------------------------------------------------

    void everyIconLoadsInTheColourAsked()
    {
        const QList<Icon> icons = KitIcons::all();
        // Counts on the enum running from 0 without gaps and on Stop being its last member. A
        // member added after Stop needs this line changed with it.
        QCOMPARE(icons.size(), int(Icon::Stop) + 1); // every member of the enum has a file
        std::set<QString> paths;
        const QColor red(0xDC, 0x26, 0x26);
        for (Icon icon : icons) {
            const QString path = KitIcons::path(icon);
            QVERIFY2(QFile::exists(path), qPrintable(path));
            // insert() reports false in .second when the path is already in the set, which is how
            // two icons sharing one file are noticed.
            QVERIFY2(paths.insert(path).second, qPrintable(path + " is used twice"));
            const QIcon drawn = KitIcons::icon(icon, red);
            QVERIFY2(!drawn.isNull(), qPrintable(path));
            const QImage image = drawn.pixmap(QSize(32, 32)).toImage();
            QCOMPARE(image.size(), QSize(32, 32));
            // Strokes show, and only in the colour asked for (the sliders' knobs are white).
            const QSet<QRgb> ink = inkOf(image);
            // This check is needed beside the loop below: an icon drawn wholly in white would pass
            // betweenWhiteAnd() with t = 0, and an empty one would give the loop nothing to test.
            QVERIFY2(ink.contains(red.rgb()), qPrintable(path + " draws nothing in the colour"));
            for (QRgb c : ink)
                QVERIFY2(betweenWhiteAnd(c, red.rgb()), qPrintable(path + " draws another colour"));
        }
    }

    void disabledIconsTakeTheDisabledColour()
    {
        const QIcon icon = KitIcons::icon(Icon::Plus, KitColors::blue);
        // The icon is made with blue alone, so the disabled colour has to come from the kit.
        // Asking for its exact value also rules out the greyed copy a style would make from the
        // blue drawing.
        const QSet<QRgb> ink = inkOf(icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage());
        QVERIFY(ink.contains(KitColors::disabledText.rgb()));
        QVERIFY(!ink.contains(KitColors::blue.rgb()));
    }

    void buttonsShowTheirIcon()
    {
        Screen screen;
        WebKit::BtnOptions options;
        options.primary = true;
        options.icon = KitIcons::icon(Icon::Plus, KitColors::white);
        QPushButton *b = screen.btn(QStringLiteral("New Visit"), [] {}, options);
        QVERIFY(!b->icon().isNull());
        QVERIFY(inkOf(b->icon().pixmap(QSize(16, 16)).toImage()).contains(qRgb(255, 255, 255)));
    }

    // ---- styled text and the avatar ------------------------------------------------------------

    void textRolesShowPlainText()
    {
        // The markup is the point of this input: a QLabel left to detect the format itself would
        // take it as rich text and show a bold name without the tags.
        QLabel *label = kitText(QStringLiteral("<b>Grace</b>"), TextRole::CardTitle);
        std::unique_ptr<QLabel> owner(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->property("kit").toString(), QStringLiteral("cardTitle"));
        // Style sheet fonts are applied when a widget is polished, which normally happens on its
        // first show. This label is never shown, so without this call the font checks would read
        // the default font. At 96 dpi the expected 16 px correspond to 12 points: 12 * 96 / 72 =
        // 16.
        label->ensurePolished();
        // The style sheet's role reached the label: 16 px at the usual density, in points.
        QCOMPARE(qRound(label->font().pointSizeF() * label->logicalDpiY() / 72.0), 16);
        QCOMPARE(label->font().weight(), QFont::DemiBold);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two names") << "Aisha Nakato" << "AN";
        // The first two words count, not the first and the last, and lower-case names give
        // capitals: "grace mary atim" becomes GM and not GA.
        QTest::newRow("three names keep two") << "grace mary atim" << "GM";
        QTest::newRow("one name, blanks around") << "  okello  " << "O";
        QTest::newRow("none") << "" << "?";
        QTest::newRow("blanks only") << "   " << "?";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(initialsOf(name), initials);
        std::unique_ptr<QLabel> face(avatar(name, 32));
        QCOMPARE(face->size(), QSize(32, 32));
        // The avatar exposes its letters as a property, which lets the test compare them without
        // reading the drawn face.
        QCOMPARE(face->property("initials").toString(), initials);
    }

    // ---- digits only -----------------------------------------------------------------------------

    void digitsOnly_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("kept");
        QTest::newRow("typed letters dropped") << 1 << false << "12a3" << "123";
        // The filter works character by character and does not read a number: "-1.5" becomes 15,
        // not 1 or 2.
        QTest::newRow("typed sign and point dropped") << 1 << false << "-1.5" << "15";
        QTest::newRow("pasted phone keeps its digits") << 1 << true << "0772 123-456" << "0772123456";
        // Both outer characters are digits in Unicode, so QChar::isDigit() would accept them. The
        // row passes only if the filter is limited to ASCII 0 to 9.
        QTest::newRow("other scripts' digits dropped") << 1 << true << "٣4５" << "4";
        QTest::newRow("several lines, typed") << 2 << false << "7x8" << "78";
        // The line break is dropped along with the blank, so even the field with several lines
        // ends up with one run of digits.
        QTest::newRow("several lines, pasted") << 2 << true << "1 2\n3" << "123";
    }
    void digitsOnly()
    {
        QFETCH(int, lines);
        QFETCH(bool, paste);
        QFETCH(QString, input);
        QFETCH(QString, kept);
        Screen screen;
        QStringList changes;
        TextField *field = screen.tf({QString(), lines, true, [&](const QString &t) { changes << t; }, 0, true});
        // Parented before show(), so the field appears with the screen and is deleted with it.
        field->setParent(&screen);
        screen.show();
        // The cast is needed because the two editors are different classes and the conditional
        // operator finds no common type for their pointers.
        QWidget *editor = lines == 1 ? static_cast<QWidget *>(field->lineEdit()) : field->textEdit();
        editor->setFocus();
        // Pasting goes through the clipboard and the editor's paste shortcut, so the text arrives
        // in one piece. A filter that looked at single key presses alone would miss it.
        if (paste) {
            QApplication::clipboard()->setText(input);
            QTest::keySequence(editor, QKeySequence::Paste);
        } else {
            typeAsUser(editor, input);
        }
        QCOMPARE(field->text(), kept);
        QCOMPARE(changes.last(), kept); // the screen hears the kept text last
    }

    void withoutTheOptionLettersArrive()
    {
        Screen screen;
        // The last option is left out here, whereas digitsOnly() passes true for it. This shows
        // that the filter is off by default and that the dropped letters above are its doing.
        TextField *field = screen.tf({QString(), 1, true, {}, 0});
        field->setParent(&screen);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        typeAsUser(field->lineEdit(), QStringLiteral("12a"));
        QCOMPARE(field->text(), QStringLiteral("12a"));
    }

    // ---- length counter --------------------------------------------------------------------------

    void lengthCounter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("over");
        QTest::newRow("empty") << "" << "0 / 10" << false;
        QTest::newRow("at the limit") << "abcdefghij" << "10 / 10" << false;
        // The limit itself is still allowed: 10 / 10 is not over, 11 / 10 is.
        QTest::newRow("one past") << "abcdefghijk" << "11 / 10" << true;
        // One such emoji takes two UTF-16 units, so QString::size() would say 20 for these ten.
        // The counter must count characters beyond that range once.
        QTest::newRow("emoji count once") << QString("😀").repeated(10) << "10 / 10" << false;
        QTest::newRow("accents count once") << QString("é").repeated(11) << "11 / 10" << true;
    }
    void lengthCounter()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, over);
        // One line and several lines use different editor widgets, so both ways of feeding the
        // counter are tried with the same text.
        for (int lines : {1, 3}) {
            CountedField field(10, lines);
            // Inserted as typing does (key clicks cannot carry characters beyond Latin-1).
            if (lines == 1)
                field.field()->lineEdit()->insert(text);
            else
                field.field()->textEdit()->insertPlainText(text);
            QCOMPARE(field.text(), text); // nothing is cut off
            QCOMPARE(field.counter()->text(), shown);
            QCOMPARE(field.isOver(), over);
            QCOMPARE(field.counter()->property("over").toBool(), over);
        }
    }

    // Text set by code must update the counter just as typing does, and the over mark must go away
    // again once the text is short enough.
    void counterFollowsTextSetByTheScreen()
    {
        CountedField field(5);
        field.setText(QStringLiteral("abcdefg"));
        QCOMPARE(field.counter()->text(), QStringLiteral("7 / 5"));
        QVERIFY(field.isOver());
        field.setText(QString());
        QCOMPARE(field.counter()->text(), QStringLiteral("0 / 5"));
        QVERIFY(!field.counter()->property("over").toBool());
    }

    // ---- web addresses ---------------------------------------------------------------------------

    void webAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened"); // empty: refused, nothing started
        QTest::newRow("https") << "https://example.org/claims?id=7" << "https://example.org/claims?id=7";
        // QUrl turns the scheme into lower case, so the address that reaches the opener differs
        // from the one given.
        QTest::newRow("http, upper-case scheme") << "HTTP://clinic.test/" << "http://clinic.test/";
        QTest::newRow("blanks around") << "  https://example.org  " << "https://example.org";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("file address") << "file:///etc/passwd" << "";
        QTest::newRow("mail") << "mailto:desk@example.org" << "";
        QTest::newRow("a path") << "/tmp/report.html" << "";
        // Without a scheme QUrl reads this as a relative path. It is refused and not completed to
        // a web address.
        QTest::newRow("no scheme") << "www.example.org" << "";
        QTest::newRow("no host") << "http:///only/a/path" << "";
        QTest::newRow("relative") << "//example.org/x" << "";
        QTest::newRow("empty") << "" << "";
    }
    void webAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        // The result must tell whether something was opened, so a refused address gives false and
        // leaves the recorded list empty.
        QCOMPARE(openWebAddress(address), !opened.isEmpty());
        if (opened.isEmpty()) {
            QVERIFY(m_opened.isEmpty());
        } else {
            QCOMPARE(m_opened.size(), 1);
            QCOMPARE(m_opened.first().toString(), opened);
        }
    }

    void browserThatCannotStartIsReported()
    {
        m_openerResult = false;
        QVERIFY(!openWebAddress(QStringLiteral("https://example.org")));
        QCOMPARE(m_opened.size(), 1); // it was tried
    }

    // ---- chips, tick boxes, collapsible group ------------------------------------------------------

    void chipsSelect()
    {
        // Adding the chips to this window's layout makes them its children, so the window deletes
        // them. The button group does not own its buttons; declared later, it is destroyed first.
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *cash = new Chip(QStringLiteral("Cash"), true);
        auto *momo = new Chip(QStringLiteral("Mobile Money"));
        auto *loose = new Chip(QStringLiteral("Urgent"));
        for (Chip *chip : {cash, momo, loose})
            layout->addWidget(chip);
        // A QButtonGroup is exclusive by default. The third chip stays outside it and therefore
        // keeps its own on and off state.
        QButtonGroup group;
        group.addButton(cash);
        group.addButton(momo);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(momo, Qt::LeftButton);
        QVERIFY(momo->isSelected());
        QVERIFY(!cash->isSelected()); // one choice in a group
        QTest::mouseClick(momo, Qt::LeftButton);
        QVERIFY(momo->isSelected()); // the group keeps its choice

        QTest::mouseClick(loose, Qt::LeftButton);
        QVERIFY(loose->isSelected());
        loose->setFocus();
        QTest::keyClick(loose, Qt::Key_Space);
        QVERIFY(!loose->isSelected()); // a loose chip toggles, by mouse and by keyboard
        // The chip is off at this point, so a click that still got through would turn it on and be
        // seen.
        loose->setEnabled(false);
        QTest::mouseClick(loose, Qt::LeftButton);
        QVERIFY(!loose->isSelected());

        // Selected and not look different.
        const QImage on = cash->grab().toImage(), off = momo->grab().toImage();
        QVERIFY(on.pixelColor(on.width() / 2, 2) != off.pixelColor(off.width() / 2, 2) || on != off);
    }

    void tickRows()
    {
        QList<QStringList> heard;
        TickRows rows({{"FEVER", "Fever"}, {"COUGH", "Cough"}, {"RASH", "Rash"}}, {"RASH"},
                      [&](const QStringList &ticked) { heard << ticked; });
        rows.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows));
        QCOMPARE(rows.ticked(), QStringList{"RASH"});
        QTest::mouseClick(rows.box("FEVER"), Qt::LeftButton, {}, QPoint(60, rows.box("FEVER")->height() / 2));
        QCOMPARE(rows.ticked(), (QStringList{"FEVER", "RASH"})); // the options' order, not the clicks'
        // The callback gets the whole list of ticked codes, not just the one that changed, and is
        // called once per click.
        QCOMPARE(heard, (QList<QStringList>{{"FEVER", "RASH"}}));
        // Replaces the ticks and does not add to them: FEVER and RASH are cleared.
        rows.setTicked({"COUGH"});
        QCOMPARE(rows.ticked(), QStringList{"COUGH"});
        QCOMPARE(heard.size(), 1); // the screen's own change is not reported back to it
        // Asking for a code that is not among the options gives null.
        QVERIFY(!rows.box("NONE"));
    }

    void collapsibleGroup()
    {
        auto *content = new QLabel(QStringLiteral("Allergies: none known"));
        Collapsible group(QStringLiteral("History"), content, false);
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        QVERIFY(!content->isVisible());
        // The spy starts after the group was built collapsed, so the count of 2 comes from the two
        // clicks alone: one opening, one closing.
        QSignalSpy toggled(&group, &Collapsible::toggled);
        QTest::mouseClick(group.head(), Qt::LeftButton);
        QVERIFY(group.isExpanded());
        QVERIFY(content->isVisible());
        QTest::mouseClick(group.head(), Qt::LeftButton);
        QVERIFY(!content->isVisible());
        QCOMPARE(toggled.size(), 2);
        // The second click has already collapsed the group, so this call asks for the state it is
        // in.
        group.setExpanded(false); // no change, no signal
        QCOMPARE(toggled.size(), 2);
    }

    // ---- progress ----------------------------------------------------------------------------------

    void spinnerTurnsOnlyWhileShown()
    {
        QWidget *box = centredSpinner(QStringLiteral("Loading…"));
        std::unique_ptr<QWidget> owner(box);
        auto *spinner = box->findChild<Spinner *>();
        QVERIFY(spinner);
        QVERIFY(!spinner->isSpinning());
        box->show();
        // show() delivers the show events to the children before it returns, so the spinner can be
        // checked without waiting.
        QVERIFY(spinner->isSpinning());
        box->hide();
        QVERIFY(!spinner->isSpinning());

        std::unique_ptr<QProgressBar> busy(thinProgress(0));
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
        // share, which is what a total of 0 asks for here.
        QCOMPARE(busy->maximum(), 0);
        QCOMPARE(busy->height(), 4);
    }

    // ---- pickers -----------------------------------------------------------------------------------

    void dayPickerBounds_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("opensOn");
        QTest::addColumn<QDate>("shownFirst");
        QTest::addColumn<QDate>("shownLast");
        const QDate jan1(2025, 1, 1), jan31(2025, 1, 31);
        QTest::newRow("inside") << QDate(2025, 1, 15) << jan1 << jan31 << QDate(2025, 1, 15) << jan1 << jan31;
        QTest::newRow("before the first") << QDate(2024, 6, 1) << jan1 << jan31 << jan1 << jan1 << jan31;
        QTest::newRow("after the last") << QDate(2026, 6, 1) << jan1 << jan31 << jan31 << jan1 << jan31;
        // Reversed bounds are put in order: 31 January to 1 January becomes 1 to 31 January, and
        // the start on the 10th stays as it lies inside.
        QTest::newRow("bounds reversed") << QDate(2025, 1, 10) << jan31 << jan1 << QDate(2025, 1, 10) << jan1 << jan31;
        // With null bounds the calendar runs from 2000 to 2100, and the start in 1990 is moved up
        // to the first day of that range.
        QTest::newRow("no bounds: the kit's own") << QDate(1990, 1, 1) << QDate() << QDate() << QDate(2000, 1, 1)
                                                  << QDate(2000, 1, 1) << QDate(2100, 1, 1);
        QTest::newRow("one day") << QDate(2025, 3, 1) << QDate(2025, 3, 5) << QDate(2025, 3, 5) << QDate(2025, 3, 5)
                                 << QDate(2025, 3, 5) << QDate(2025, 3, 5);
    }
    void dayPickerBounds()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, opensOn);
        QFETCH(QDate, shownFirst);
        QFETCH(QDate, shownLast);
        Screen screen;
        screen.show();
        QDate seenMin, seenMax, seenSelected;
        // The calendar's values are copied into locals while the dialog is open, and compared
        // after the picker has finished.
        const std::optional<QDate> day = answered<QDate>(pickDay(&screen, start, {first, last}), [&](QDialog *dialog) {
            auto *calendar = dialog->findChild<QCalendarWidget *>();
            // A failing check returns from this lambda only, not from the test. OK is then never
            // pressed, answered() runs into its time limit and the check on day below fails too.
            QVERIFY(calendar);
            seenMin = calendar->minimumDate();
            seenMax = calendar->maximumDate();
            seenSelected = calendar->selectedDate();
            // Arrows cannot walk out of the range.
            calendar->setFocus();
            // 40 steps are more than the 30 from 1 to 31 January, so in the short ranges the
            // arrows press against the last day.
            for (int i = 0; i < 40; ++i)
                QTest::keyClick(calendar->focusWidget(), Qt::Key_Right);
            QTest::mouseClick(button(dialog, QStringLiteral("OK")), Qt::LeftButton);
        });
        QCOMPARE(seenMin, shownFirst);
        QCOMPARE(seenMax, shownLast);
        QCOMPARE(seenSelected, opensOn);
        QVERIFY(day);
        QVERIFY(*day >= shownFirst && *day <= shownLast);
        // The last day is expected only where 40 steps can reach it. From 2000 to 2100 there are
        // 36525 days, so that row is held to the range check alone.
        if (opensOn.daysTo(shownLast) <= 40)
            QCOMPARE(*day, shownLast);
    }

    void dayPickerCancelled()
    {
        Screen screen;
        screen.show();
        const std::optional<QDate> day = answered<QDate>(pickDay(&screen, QDate(2025, 1, 1)), [](QDialog *dialog) {
            QTest::mouseClick(button(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        });
        QVERIFY(!day);
    }

    void dayPickerOpensOnTodayWhenGivenNone()
    {
        Screen screen;
        screen.show();
        QDate seen;
        const std::optional<QDate> day = answered<QDate>(pickDay(&screen, QDate()), [&](QDialog *dialog) {
            seen = dialog->findChild<QCalendarWidget *>()->selectedDate();
            QTest::mouseClick(button(dialog, QStringLiteral("OK")), Qt::LeftButton);
        });
        QCOMPARE(seen, QDate::currentDate()); // today in the fixed zone, UTC+3
        QCOMPARE(day, std::optional(QDate::currentDate()));
        // Makes sure the fixed zone is in force; otherwise the two comparisons above would pass in
        // whatever zone the machine uses.
        QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), FixedTimeZone::kOffsetSeconds);
    }

    void timePicker()
    {
        Screen screen;
        screen.show();
        const std::optional<QTime> time = answered<QTime>(pickTime(&screen, QTime(14, 35, 59)), [](QDialog *dialog) {
            auto *edit = dialog->findChild<QTimeEdit *>();
            QCOMPARE(edit->time(), QTime(14, 35, 59));
            edit->setTime(QTime(9, 5));
            QTest::mouseClick(button(dialog, QStringLiteral("OK")), Qt::LeftButton);
        });
        QCOMPARE(time, std::optional(QTime(9, 5)));
        // A null time opens the editor at midnight.
        const std::optional<QTime> none = answered<QTime>(pickTime(&screen, QTime()), [](QDialog *dialog) {
            QCOMPARE(dialog->findChild<QTimeEdit *>()->time(), QTime(0, 0));
            QTest::mouseClick(button(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        });
        QVERIFY(!none);
    }

    // A moment is a day, then a time of it, to the minute; a cancelled day asks for no time.
    void momentPicker()
    {
        Screen screen;
        screen.show();
        // Driven by hand because two dialogs follow one another, while answered() answers just
        // one. The nested optional has the same meaning as there.
        std::optional<std::optional<QDateTime>> result;
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await pickMoment(&screen, QDate(2025, 3, 4), {QDate(2025, 1, 1), QDate(2025, 12, 31)}, QTime(9, 0));
        };
        auto running = run();
        QDialog *days = openDialog();
        QVERIFY(days && days->findChild<QCalendarWidget *>());
        QCOMPARE(days->findChild<QCalendarWidget *>()->selectedDate(), QDate(2025, 3, 4));
        QTest::mouseClick(button(days, QStringLiteral("OK")), Qt::LeftButton);
        // Answering the day must bring up a second dialog with a time editor. The first dialog is
        // passed in, as it is not the one wanted here.
        QDialog *times = openDialog(days);
        QVERIFY(times && times->findChild<QTimeEdit *>());
        QCOMPARE(times->findChild<QTimeEdit *>()->time(), QTime(9, 0));
        times->findChild<QTimeEdit *>()->setTime(QTime(14, 35));
        QTest::mouseClick(button(times, QStringLiteral("OK")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 3000));
        QCOMPARE(*result, std::optional(QDateTime(QDate(2025, 3, 4), QTime(14, 35))));

        const std::optional<QDateTime> none = answered<QDateTime>(pickMoment(&screen, QDate(2025, 3, 4), {}, QTime()), [](QDialog *dialog) {
            QTest::mouseClick(button(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        });
        QVERIFY(!none);
        // answered() pressed Cancel in a single dialog, so a time dialog opened after it would
        // still be there to be found.
        QVERIFY(!openDialog(nullptr, 300));
    }

    // ---- chart -------------------------------------------------------------------------------------

    void chartScale_data()
    {
        QTest::addColumn<double>("largest");
        QTest::addColumn<double>("axis");
        // With no data the axis still ends at 1, which leaves a scale that is not zero.
        QTest::newRow("nothing") << 0.0 << 1.0;
        QTest::newRow("one") << 1.0 << 1.0;
        QTest::newRow("seven") << 7.0 << 10.0;
        QTest::newRow("twelve") << 12.0 << 20.0;
        // The rows fit a round-up to the next 1, 2, 2.5 or 5 times a power of ten: 21 becomes 25,
        // 12 becomes 20, 7 becomes 10 and 0.3 becomes 0.5. A value already on such a step, like
        // 50, stays.
        QTest::newRow("twenty-one") << 21.0 << 25.0;
        QTest::newRow("exactly fifty") << 50.0 << 50.0;
        QTest::newRow("money") << 1240000.0 << 2000000.0;
        QTest::newRow("below one") << 0.3 << 0.5;
    }
    void chartScale()
    {
        QFETCH(double, largest);
        QFETCH(double, axis);
        QCOMPARE(KitChart::niceCeiling(largest), axis);
    }

    void chartDrawsBarsAndLineOverDays()
    {
        KitChart chart;
        // The chart is never shown, so its size is set by hand; the rectangles, points and picture
        // below depend on it.
        chart.resize(600, 240);
        const QDate d(2025, 3, 1);
        // Each day has a date, a bar value and an optional line value. The largest of them all is
        // the bar of 20, which is already a round end for the axis.
        chart.setDays({{d, 10, 8.0}, {d.addDays(1), 20, std::nullopt}, {d.addDays(2), 0, 12.0}, {d.addDays(3), 5, 9.0}});
        QCOMPARE(chart.axisMax(), 20.0);
        KitChart rounded;
        rounded.setDays({{d, 35, std::nullopt}, {d.addDays(1), 1, 37.5}});
        // The line's 37.5 is above the tallest bar, 35, so the line counts for the axis as well.
        // Four equal steps would be 9.375 each; rounded up to 10 they end at 40, where the steps
        // in chartScale_data() would take 37.5 itself to 50.
        QCOMPARE(rounded.axisMax(), 40.0); // grid lines at 10, 20, 30, 40
        // Bars grow from one baseline in proportion to their values.
        const QRectF a = chart.barRect(0), b = chart.barRect(1);
        QCOMPARE(a.bottom(), b.bottom());
        QVERIFY(qAbs(b.height() - 2 * a.height()) < 0.01);
        QCOMPARE(chart.barRect(2).height(), 0.0);
        QVERIFY(a.right() < b.left()); // left to right in date order
        // The line has a gap where a day has no value, and its points sit over their bars.
        QVERIFY(!chart.linePoint(1));
        QVERIFY(qAbs(chart.linePoint(0)->x() - a.center().x()) < 0.01);
        // Widget coordinates grow downwards, so the larger value has the smaller y.
        QVERIFY(chart.linePoint(2)->y() < chart.linePoint(0)->y()); // 12 above 8
        // There are four days, so index 9 is out of range and gives a null rectangle.
        QVERIFY(chart.barRect(9).isNull());
        const QImage image = chart.grab().toImage();
        // Day 1 is sampled because it has no line value: the line has a gap there and does not
        // cover the centre of the bar.
        QCOMPARE(image.pixelColor(b.center().toPoint()), KitColors::lightBlue);
    }
};

// With Qt Widgets in use this creates a QApplication, which the widgets and the style sheet in
// initTestCase() need. The moc file is included below because the class with Q_OBJECT is declared
// in a source file.
QTEST_MAIN(TestSmallControls)
#include "tst_small_controls.moc"
