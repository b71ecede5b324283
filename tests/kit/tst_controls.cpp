// The kit's controls as the user sees them: with the application style sheet applied, buttons,
// badges and tabs are rendered and their pixels read, inputs are typed into, drop-downs chosen
// from and tables clicked.
#include "kit/count_tile.h"
#include "kit/flow_row.h"
#include "kit/kit_paint.h"
#include "kit/kit_style.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"
#include "support/kit_screen.h"
#include "support/user_input.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Whether two colours agree within a few steps per channel (antialiasing, rounding of alpha).
bool near(const QColor &a, const QColor &b, int tolerance = 4)
{
    // The limit is inclusive and applies to each channel by itself. Alpha is left out, so a caller
    // that cares about transparency has to compare it separately, as the card test does.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// `color` at `alpha` over white, as a 1 px border of that opacity shows on a white button.
QColor overWhite(const QColor &color, double alpha)
{
    // Each channel is mixed with 255. Green 0x16 is 22, and at 0.4 this gives 22 * 0.4 + 255 * 0.6
    // = 161.8, rounded to 162; the whole colour 16 65 34 becomes (162, 193, 174).
    auto mix = [alpha](int c) { return int(std::lround(c * alpha + 255 * (1 - alpha))); };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

// Draws a widget without showing it. Polishing first makes the style sheet take effect before the
// widget is grabbed. Callers read pixels at widget coordinates, which match the image as long as
// the device pixel ratio is 1.
QImage render(QWidget *widget, QSize size)
{
    widget->resize(size);
    widget->ensurePolished();
    return widget->grab().toImage();
}

// Builds a record in the order the fields are given. A key given twice keeps the later value.
json::object record(std::initializer_list<std::pair<const char *, json::value>> fields)
{
    json::object o;
    for (const auto &[key, value] : fields)
        o[key] = value;
    return o;
}

// The columns that the table tests share. Their flex values 1, 2 and 3 add up to 6, and
// tableSharesWidthByFlexAndFitsItsRows() relies on that when it expects one sixth and one third of
// the width.
QList<Column> nameAndAmount()
{
    Column name;
    name.header = QStringLiteral("Name");
    name.flex = 1;
    name.text = [](const json::object &r) { return jtext(jf(r, "name")); };
    name.bold = true;
    Column amount;
    amount.header = QStringLiteral("Amount");
    amount.flex = 2;
    amount.text = [](const json::object &r) { return ugx(jmoney(jf(r, "amount"))); };
    amount.align = Qt::AlignRight | Qt::AlignVCenter;
    // The return type is spelled out because the two returns have different types, QColor and
    // nullopt. With nullopt the model gives no foreground colour and the cell keeps the default
    // one.
    amount.color = [](const json::object &r) -> std::optional<QColor> {
        if (jmoney(jf(r, "amount")).isNegative())
            return QColor(0xDC, 0x26, 0x26);
        return std::nullopt;
    };
    Column note;
    note.header = QStringLiteral("Note");
    note.flex = 3;
    note.text = [](const json::object &r) { return jtext(jf(r, "note")); };
    return {name, amount, note};
}

// Even rows hold 25000 and odd rows -1500, so row 0 is an ordinary amount and row 1 a negative
// one. The model test uses exactly these two for the text and the red colour.
Records sampleRows(int n)
{
    Records rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(record({{"name", json::string("Patient " + std::to_string(i))},
                               {"amount", i % 2 ? -1500.0 : 25000.0},
                               {"note", "n"}}));
    return rows;
}

// The text carries no zone and is therefore read as local time, so the expected hours hold on a
// machine in any zone. Both parts are padded: localIso(0, 5) gives 2025-03-05T00:05:00.
QString localIso(int h, int m) { return QStringLiteral("2025-03-05T%1:%2:00").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')); }

} // namespace

// Needed for the optional colour column of buttonLooks_data(). It has to stand outside any
// namespace and before the first use of the type in a test column.
Q_DECLARE_METATYPE(std::optional<QColor>)

class TestControls : public QObject
{
    Q_OBJECT

private slots:
    // The sheet is set on the application before any widget is made, so the widgets in the tests
    // below get their colours, borders and padding from it.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // ---- btn -----------------------------------------------------------------------------

    void buttonLooks_data()
    {
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<std::optional<QColor>>("color");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QColor>("fill");   // inside, away from the label
        QTest::addColumn<QColor>("border"); // the left edge, half-way down
        QTest::addColumn<QColor>("text");

        const QColor blue(0x1D, 0x4E, 0xD8), red(0xDC, 0x26, 0x26), white(Qt::white), ink(0x0F, 0x17, 0x2A);
        const QColor green(0x16, 0x65, 0x34);
        // An empty optional means that no colour was given, which is different from giving a
        // colour that equals the default.
        const std::optional<QColor> none;
        QTest::newRow("outlined") << false << false << none << "outlined" << white << QColor(0xD3, 0xDE, 0xEF) << ink;
        QTest::newRow("outlined in a colour: border at 40 %")
            << false << false << std::optional<QColor>(green) << "outlined" << white << overWhite(green, 0.4)
            << green;
        QTest::newRow("primary") << true << false << none << "primary" << blue << blue << white;
        QTest::newRow("primary filled in the given colour")
            << true << false << std::optional<QColor>(green) << "primary" << green << green << white;
        QTest::newRow("danger") << false << true << none << "danger" << red << red << white;
        // With all three options set, danger decides both the variant and the fill, and the green
        // is ignored.
        QTest::newRow("danger wins over primary and colour")
            << true << true << std::optional<QColor>(green) << "danger" << red << red << white;
    }

    // Checks each look in three ways: the variant property, pixels of the rendered button, and the
    // palette colour of its text.
    void buttonLooks()
    {
        QFETCH(bool, primary);
        QFETCH(bool, danger);
        QFETCH(std::optional<QColor>, color);
        QFETCH(QString, variant);
        QFETCH(QColor, fill);
        QFETCH(QColor, border);
        QFETCH(QColor, text);

        Screen screen;
        WebKit::BtnOptions options;
        options.primary = primary;
        options.danger = danger;
        options.color = color;
        int pressed = 0;
        // The pointer is declared after the screen, so the button is destroyed first. That order
        // works whether or not the screen is its parent, and the same pattern is used for the
        // other controls below.
        std::unique_ptr<QPushButton> button(screen.btn(QStringLiteral("Go"), [&] { ++pressed; }, options));
        QCOMPARE(button->property("variant").toString(), variant);
        QVERIFY(button->isEnabled());

        const QImage image = render(button.get(), QSize(160, 36));
        // With a height of 36, row 18 is half-way down, clear of rounded corners. Column 10 is
        // past the border and well left of the centred label; column 0 in the next check is the
        // border itself.
        QVERIFY2(near(image.pixelColor(10, 18), fill), qPrintable(image.pixelColor(10, 18).name()));
        QVERIFY2(near(image.pixelColor(0, 18), border), qPrintable(image.pixelColor(0, 18).name()));
        // The text colour is taken from the palette, because antialiased letters have few pixels
        // of the pure colour to sample.
        QVERIFY2(near(button->palette().color(QPalette::ButtonText), text),
                 qPrintable(button->palette().color(QPalette::ButtonText).name()));

        // The click is also what proves that the callback is connected, and that one click calls
        // it once.
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QCOMPARE(pressed, 1);
    }

    // A null action is how a caller says that the button cannot be used now. It has to disable the
    // plain and the filled look alike.
    void buttonWithoutActionIsDisabled()
    {
        Screen screen;
        std::unique_ptr<QPushButton> plain(screen.btn(QStringLiteral("Save"), nullptr));
        WebKit::BtnOptions primary;
        primary.primary = true;
        std::unique_ptr<QPushButton> filled(screen.btn(QStringLiteral("Pay"), nullptr, primary));
        QVERIFY(!plain->isEnabled());
        QVERIFY(!filled->isEnabled());
        // A disabled filled button must not look pressable: it loses its blue.
        const QImage image = render(filled.get(), QSize(160, 36));
        // near() is false as soon as one channel is more than 40 steps off, so the wide tolerance
        // demands a clear change of colour and not just a slight fade.
        QVERIFY(!near(image.pixelColor(10, 18), QColor(0x1D, 0x4E, 0xD8), 40));
    }

    // ---- dd ------------------------------------------------------------------------------

    void dropDownShowsOnlyAMatchingValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a matching value") << "MOMO_MANUAL" << 1 << "Mobile Money";
        // "Cash" is the label of the first entry, whose value is "CASH". Matching against labels
        // would select it here.
        QTest::newRow("a label is not a value") << "Cash" << -1 << "";
        QTest::newRow("another case") << "cash" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
    }

    // A value that is not among the entries leaves the box without a selection, at index -1 with
    // no text. The entries themselves stay, so the user can still choose one.
    void dropDownShowsOnlyAMatchingValue()
    {
        QFETCH(QString, value);
        QFETCH(int, index);
        QFETCH(QString, shown);
        Screen screen;
        int calls = 0;
        std::unique_ptr<QComboBox> box(screen.dd(value,
                                                 {{QStringLiteral("CASH"), QStringLiteral("Cash")},
                                                  {QStringLiteral("MOMO_MANUAL"), QStringLiteral("Mobile Money")}},
                                                 [&](std::optional<QString>) { ++calls; }));
        QCOMPARE(box->currentIndex(), index);
        QCOMPARE(box->currentText(), shown);
        QCOMPARE(box->count(), 2);
        QCOMPARE(calls, 0); // showing the value is not a choice
    }

    void dropDownChoiceAndClear()
    {
        Screen screen;
        // Collects each reported choice in order. The optional is needed because a cleared box is
        // reported too, as nullopt.
        QList<std::optional<QString>> seen;
        std::unique_ptr<QComboBox> box(screen.dd(QStringLiteral("A"),
                                                 {{QStringLiteral("A"), QStringLiteral("Alpha")},
                                                  {QStringLiteral("B"), QStringLiteral("Beta")},
                                                  {QStringLiteral("C"), QStringLiteral("Gamma")}},
                                                 [&](std::optional<QString> v) { seen << v; }));
        box->show();
        // Key events need a window that is really on screen, so the test waits for it before
        // pressing Down.
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QTest::keyClick(box.get(), Qt::Key_Down); // the user moves to the next entry
        QCOMPARE(seen, (QList<std::optional<QString>>{QStringLiteral("B")}));
        // A change of index made by code is reported like one made by the user, and -1 arrives as
        // nullopt. The list keeps growing, so the first "B" is still expected below.
        box->setCurrentIndex(2);
        box->setCurrentIndex(-1);
        QCOMPARE(seen, (QList<std::optional<QString>>{QStringLiteral("B"), QStringLiteral("C"), std::nullopt}));
    }

    // ---- tf ------------------------------------------------------------------------------

    void textFieldLines()
    {
        Screen screen;
        WebKit::TfOptions one;
        one.hint = QStringLiteral("Search");
        std::unique_ptr<TextField> single(screen.tf(one));
        // The number of lines decides which editor exists. One line gives a line edit and no text
        // edit, so code using a field must ask for the matching one.
        QVERIFY(single->lineEdit());
        QVERIFY(!single->textEdit());
        QCOMPARE(single->lineEdit()->placeholderText(), QStringLiteral("Search"));

        WebKit::TfOptions three;
        three.lines = 3;
        three.width = 260;
        std::unique_ptr<TextField> multi(screen.tf(three));
        QVERIFY(multi->textEdit());
        QCOMPARE(multi->width(), 260);
        // Equal minimum and maximum mean that the width is fixed, so a layout cannot stretch or
        // squeeze the field.
        QCOMPARE(multi->minimumWidth(), multi->maximumWidth());
        // Exactly three lines: typing more does not make it taller, fewer does not shrink it.
        multi->show();
        QVERIFY(QTest::qWaitForWindowExposed(multi.get()));
        const int before = multi->textEdit()->height();
        const int line = multi->textEdit()->fontMetrics().lineSpacing();
        // The lower limit is three lines of text. The upper one leaves less than two further lines
        // for margins and frame: with a line spacing of 17 the height must be from 51 to 84.
        QVERIFY2(before >= 3 * line && before < 5 * line, qPrintable(QString::number(before)));
        // Six lines in a box for three: the extra ones must scroll and not make the editor grow.
        multi->setText(QStringLiteral("1\n2\n3\n4\n5\n6"));
        QCOMPARE(multi->textEdit()->height(), before);
    }

    void textFieldReportsWholeTextAndNeverFilters()
    {
        Screen screen;
        QStringList seen;
        WebKit::TfOptions options;
        options.number = true;
        // The callback receives the whole text after each change, not the typed character, so four
        // keys give four texts, each longer than the last.
        options.onChanged = [&](const QString &text) { seen << text; };
        std::unique_ptr<TextField> field(screen.tf(options));
        field->show();
        QVERIFY(QTest::qWaitForWindowExposed(field.get()));
        field->lineEdit()->setFocus();
        typeAsUser(field->lineEdit(), QStringLiteral("1a.-"));
        // A numeric field only asks for digits; letters reach the screen's own validation.
        QCOMPARE(field->text(), QStringLiteral("1a.-"));
        QCOMPARE(seen, (QStringList{QStringLiteral("1"), QStringLiteral("1a"), QStringLiteral("1a."),
                                    QStringLiteral("1a.-")}));
        // The hint only suggests a keyboard layout to an input method and filters nothing. A
        // validator would reject the letters before the screen could report them, so there must be
        // none.
        QVERIFY(field->lineEdit()->inputMethodHints() & Qt::ImhDigitsOnly);
        QVERIFY(field->lineEdit()->validator() == nullptr);
        QCOMPARE(field->lineEdit()->maxLength(), 500); // the backend's cap on one line of text
    }

    // ---- badges, stats, cells ------------------------------------------------------------

    void statusBadgeColours_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<QColor>("fg");
        const QColor greyBg(0xF3, 0xF4, 0xF6), greyFg(0x37, 0x41, 0x51);
        QTest::newRow("ACTIVE") << "ACTIVE" << QColor(0xDC, 0xFC, 0xE7) << QColor(0x16, 0x65, 0x34);
        QTest::newRow("SUSPENDED") << "SUSPENDED" << QColor(0xFE, 0xE2, 0xE2) << QColor(0x99, 0x1B, 0x1B);
        QTest::newRow("OVERDUE") << "OVERDUE" << QColor(0xFF, 0xED, 0xD5) << QColor(0x9A, 0x34, 0x12);
        QTest::newRow("exact text only: Active") << "Active" << greyBg << greyFg;
        // "INACTIVE" contains "ACTIVE", so this row fails if the status is ever matched by a part
        // of the text.
        QTest::newRow("exact text only: INACTIVE") << "INACTIVE" << greyBg << greyFg;
        QTest::newRow("any other") << "PENDING" << greyBg << greyFg;
        QTest::newRow("empty") << "" << greyBg << greyFg;
    }

    void statusBadgeColours()
    {
        QFETCH(QString, value);
        QFETCH(QColor, bg);
        QFETCH(QColor, fg);
        Screen screen;
        std::unique_ptr<QLabel> badge(screen.statusBadge(value));
        QCOMPARE(badge->text(), value);
        // The colours are read from the badge's properties first, which pins the exact values. The
        // rendered pixels further down are compared with a tolerance.
        QCOMPARE(badge->property("bg").value<QColor>(), bg);
        QCOMPARE(badge->property("fg").value<QColor>(), fg);
        // An empty badge has no text to size a pill around, so its pixels are not checked.
        if (value.isEmpty())
            return;
        // The pill is painted in its colours, inside its 1 px outline.
        const QImage image = render(badge.get(), badge->sizeHint());
        // Row 2 at the middle column lies under the 1 px outline and above the letters, so it
        // shows the plain background. The outline itself, in row 0, is blended by antialiasing and
        // gets a wider tolerance.
        QVERIFY2(near(image.pixelColor(image.width() / 2, 2), bg), qPrintable(image.pixelColor(image.width() / 2, 2).name()));
        QVERIFY(near(image.pixelColor(image.width() / 2, 0), QColor(0xD3, 0xDE, 0xEF), 24));
    }

    void statTiles()
    {
        Screen screen;
        // The row takes over the tiles through its layout and deletes them when the test ends,
        // which is why they are held as plain pointers.
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        QWidget *plain = screen.stat(QStringLiteral("Patients"), QStringLiteral("1,204"));
        QWidget *tinted = screen.stat(QStringLiteral("Outstanding balance today"), QStringLiteral("UGX 3,400,000"),
                                      QColor(0xDC, 0x26, 0x26), QColor(0xFE, 0xCA, 0xCA));
        QWidget *third = screen.stat(QStringLiteral("Paid"), QStringLiteral("12"), QColor(0x16, 0x65, 0x34));
        layout->addWidget(plain);
        layout->addWidget(tinted);
        layout->addWidget(third);
        row.resize(900, 120);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));

        QCOMPARE(plain->findChild<QLabel *>(QStringLiteral("statLabel"))->text(), QStringLiteral("Patients"));
        QCOMPARE(plain->findChild<QLabel *>(QStringLiteral("statValue"))->text(), QStringLiteral("1,204"));
        // Without a given colour the figure uses the default ink. This is read from the tint
        // property, while the tinted tile is checked through its palette, where the colour takes
        // effect.
        QCOMPARE(plain->findChild<QLabel *>(QStringLiteral("statValue"))->property("tint").value<QColor>(),
                 QColor(0x0F, 0x17, 0x2A));
        QCOMPARE(tinted->findChild<QLabel *>(QStringLiteral("statValue"))->palette().color(QPalette::WindowText),
                 QColor(0xDC, 0x26, 0x26));
        // Tiles share the row equally, whatever their texts.
        QVERIFY2(std::abs(plain->width() - tinted->width()) <= 1 && std::abs(third->width() - plain->width()) <= 1,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(plain->width()).arg(tinted->width()).arg(third->width())));
        // White inside; the given border colour, 2 px wide; the default border 1 px.
        const QImage a = plain->grab().toImage(), b = tinted->grab().toImage();
        // Half-way down, the left edge is straight and free of the rounded corners, so column 0, 1
        // and 2 can be read as border or inside. The default border ends after column 0, the
        // tinted one after column 1.
        const int mid = a.height() / 2;
        QVERIFY(near(a.pixelColor(0, mid), QColor(0xD3, 0xDE, 0xEF)));
        QVERIFY(near(a.pixelColor(1, mid), Qt::white));
        QVERIFY(near(b.pixelColor(1, mid), QColor(0xFE, 0xCA, 0xCA)));
        QVERIFY(near(b.pixelColor(2, mid), Qt::white));
    }

    // Tiles narrower than their labels, side by side in a wrapping row: each label is shown whole
    // (wrapped, under the tile's edge), in the stat tile and the count tile alike, and the tiles of
    // the line keep one height.
    void narrowTileLabelsAreNotCut()
    {
        Screen screen;
        QWidget *stat = screen.stat(QStringLiteral("Accepted / scheduled this week"), QStringLiteral("12"));
        // The width is fixed below what the label needs on one line, which forces it to wrap.
        stat->setFixedWidth(150);
        QFrame *count = countTile(QStringLiteral("Reassignment required because the holder left"), QStringLiteral("3"), false, false, nullptr);
        count->setFixedWidth(150);
        QWidget *other = screen.stat(QStringLiteral("Closed"), QStringLiteral("4"));
        other->setFixedWidth(150);
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        layout->addWidget(flowRow({stat, count, other}));
        // The stretch takes up the rest of the page, so the row keeps its natural height and the
        // tiles are not pulled taller by the window.
        layout->addStretch(1);
        page.resize(900, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (QLabel *label : {stat->findChild<QLabel *>(QStringLiteral("statLabel")), count->findChild<QLabel *>(QStringLiteral("countLabel"))}) {
            // A label that does not wrap passes only if its text fits on one line. A wrapped one
            // passes here and is judged by its height below.
            const bool wideEnough = label->wordWrap() || label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
            QVERIFY2(wideEnough, qPrintable(label->text()));
            // For a wrapped label the needed height depends on its width, so the size hint would
            // not do; heightForWidth() is asked at the width that the layout really gave.
            const int needs = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            QVERIFY2(label->height() >= needs, qPrintable(QStringLiteral("%1: %2 < %3").arg(label->text()).arg(label->height()).arg(needs)));
            // A label may be tall enough and still stick out of its tile, where it would be cut,
            // so its position inside the parent is checked as well.
            QVERIFY2(label->parentWidget()->contentsRect().contains(label->geometry()), qPrintable(label->text()));
        }
        // The value under the wrapped label is shown whole too.
        QLabel *value = stat->findChild<QLabel *>(QStringLiteral("statValue"));
        QVERIFY(stat->contentsRect().contains(value->geometry()));
        QVERIFY(value->height() >= value->sizeHint().height());
        // The tiles of the line are as tall as the tallest, the stat tiles' figures level.
        QCOMPARE(other->height(), stat->height());
        QCOMPARE(count->height(), stat->height());
        QLabel *otherValue = other->findChild<QLabel *>(QStringLiteral("statValue"));
        // Finds where the text sits inside its label, taking the alignment into account, and maps
        // its lower edge to the page. Comparing label positions would not do, because two labels
        // may differ in height and still have their figures level.
        const auto baseline = [&page](QLabel *l) {
            const QRect text = l->style()->itemTextRect(l->fontMetrics(), l->contentsRect(), int(l->alignment()), true, l->text());
            return l->mapTo(&page, text.bottomLeft()).y();
        };
        QVERIFY2(std::abs(baseline(value) - baseline(otherValue)) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(baseline(value)).arg(baseline(otherValue))));
    }

    void resultCell_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("chip");
        QTest::addColumn<QString>("text");
        QTest::newRow("a value") << R"({"result":" 5.4 "})" << false << "5.4";
        QTest::newRow("a number") << R"({"result":12})" << false << "12";
        QTest::newRow("missing") << R"({})" << false << "—";
        QTest::newRow("null") << R"({"result":null})" << false << "—";
        QTest::newRow("blank") << R"({"result":"   "})" << false << "—";
        QTest::newRow("see report") << R"({"result":"see report"})" << true << "See report";
        QTest::newRow("any case, padded") << R"({"result":"  SEE Report "})" << true << "See report";
        // The whole trimmed text has to be "see report"; beginning with it is not enough.
        // Otherwise a real value would be hidden behind a button.
        QTest::newRow("longer text is a value") << R"({"result":"see report 2"})" << false << "see report 2";
    }

    void resultCell()
    {
        QFETCH(QString, json);
        QFETCH(bool, chip);
        QFETCH(QString, text);
        Screen screen;
        std::unique_ptr<QWidget> cell(screen.resultCell(jsonio::parse(json.toUtf8())->as_object(), QString()));
        // The kind of widget is the result here: a report gives a button, a plain value gives a
        // label. The button shows a fixed spelling, whatever case the record used.
        if (chip) {
            auto *button = qobject_cast<QPushButton *>(cell.get());
            QVERIFY(button);
            QCOMPARE(button->text(), text);
        } else {
            auto *label = qobject_cast<QLabel *>(cell.get());
            QVERIFY(label);
            QCOMPARE(label->text(), text);
        }
    }

    void resultChipOpensTheReport_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("title");
        QTest::newRow("named test") << R"({"testName":"Full Blood Count","result":"See report"})"
                                    << "Full Blood Count";
        QTest::newRow("no test name") << R"({"result":"see report"})" << "Lab result";
        // An empty name is treated like a missing one, so the dialog does not open with a blank
        // title.
        QTest::newRow("empty test name") << R"({"testName":"","result":"see report"})" << "Lab result";
    }

    void resultChipOpensTheReport()
    {
        QFETCH(QString, json);
        QFETCH(QString, title);
        Screen screen;
        auto *layout = new QVBoxLayout(&screen);
        // The report text is markup. The dialog is expected to show it as plain text, with the end
        // of the paragraph as a line break and the entity as a blank.
        QWidget *cell = screen.resultCell(jsonio::parse(json.toUtf8())->as_object(),
                                          QStringLiteral("<p>Blasts seen</p>Refer&nbsp;to haematology"));
        layout->addWidget(cell);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The cast gives null if the cell is not a button. The record must therefore hold a result
        // that turns into the chip, as the rows above do.
        QTest::mouseClick(qobject_cast<QPushButton *>(cell), Qt::LeftButton);
        QDialog *dialog = nullptr;
        // The dialog may appear only after events have been processed, so the check is repeated
        // until it exists and is visible.
        QTRY_VERIFY((dialog = screen.findChild<QDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), title);
        auto *text = dialog->findChild<QLabel *>(QStringLiteral("reportText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Blasts seen\nRefer to haematology"));
        // Closes the dialog before the screen it belongs to is destroyed at the end of the test.
        dialog->reject();
    }

    void resultBoxRows()
    {
        Screen screen;
        std::unique_ptr<QWidget> box(screen.resultBox(QStringLiteral("Deposit recorded"),
                                                      {{QStringLiteral("Patient:"), QStringLiteral("Aisha N")},
                                                       {QStringLiteral("Method:"), QStringLiteral("Cash")}},
                                                      QStringLiteral("Deposited"), QStringLiteral("UGX 50,000"),
                                                      QStringLiteral("New Balance"), QStringLiteral("UGX 80,000")));
        QStringList texts;
        for (QLabel *l : box->findChildren<QLabel *>())
            texts << l->text();
        // The labels come back in the order they were added, so the list checks the reading order
        // too. The tick is put in front of the title by the box itself.
        QCOMPARE(texts, (QStringList{"✓ Deposit recorded", "Patient:", "Aisha N", "Method:", "Cash", "Deposited",
                                     "UGX 50,000", "New Balance", "UGX 80,000"}));
        std::unique_ptr<QWidget> noExtra(
            screen.resultBox(QStringLiteral("Done"), {}, QStringLiteral("Total"), QStringLiteral("UGX 1")));
        // Three labels are left: the title, the total's caption and its amount. With no rows and
        // no extra pair, nothing empty may be added in their place.
        QCOMPARE(noExtra->findChildren<QLabel *>().size(), 3);
    }

    // ---- webCard -------------------------------------------------------------------------

    // A card big enough is drawn from a small one's corners and edges; one just too short for
    // that is drawn whole. Corners, shadow, border and fill read the same either way, and a card
    // as long as a big table shows no seam along its edges.
    void cardLooksTheSameAtAnyHeight()
    {
        auto draw = [](QSize size, bool tinted) {
            std::unique_ptr<QFrame> card(webCard(new QWidget));
            if (tinted)
                tintCard(card.get(), KitColors::Tones::green);
            // The card's own minimum size could be larger than 32 px, and resize() would then not
            // go down to the height that the comparison needs.
            card->setMinimumSize(0, 0);
            return render(card.get(), size);
        };
        // Compares two rows of pixels across the full width. Alpha is checked separately because
        // near() ignores it, and the shadow lies mostly in the alpha channel.
        const auto rowsAgree = [](const QImage &a, int ay, const QImage &b, int by) {
            for (int x = 0; x < a.width(); ++x)
                if (!near(a.pixelColor(x, ay), b.pixelColor(x, by), 2) || std::abs(a.pixelColor(x, ay).alpha() - b.pixelColor(x, by).alpha()) > 2)
                    return false;
            return true;
        };
        for (const bool tinted : {false, true}) {
            // 32 and 33 px are the two sides of the switch: the first is still drawn whole, the
            // second is the smallest one put together from pieces. If the limit in the card
            // changes, these heights have to change with it.
            const QImage whole = draw(QSize(120, 32), tinted);
            const QImage pieced = draw(QSize(120, 33), tinted);
            const QImage tall = draw(QSize(120, 4000), tinted);
            QCOMPARE(pieced.size(), QSize(120, 33));
            QCOMPARE(tall.size(), QSize(120, 4000));
            // The outer 14 rows at each end hold the shadow, border and corners. The last row is
            // 31, 32 or 3999 depending on the height, so counting back by y from each compares the
            // same distance from the bottom.
            for (int y = 0; y < 14; ++y) {
                QVERIFY2(rowsAgree(whole, y, pieced, y), qPrintable(QStringLiteral("top row %1").arg(y)));
                QVERIFY2(rowsAgree(whole, y, tall, y), qPrintable(QStringLiteral("top row %1").arg(y)));
                QVERIFY2(rowsAgree(whole, 31 - y, pieced, 32 - y), qPrintable(QStringLiteral("bottom row %1").arg(y)));
                QVERIFY2(rowsAgree(whole, 31 - y, tall, 3999 - y), qPrintable(QStringLiteral("bottom row %1").arg(y)));
            }
            // Samples 31 rows between the two ends, 14, 145, 276 and so on up to 3944. Each must
            // look like row 16, the middle of the small card, so a seam or a wrongly stretched
            // piece in a sampled row shows up.
            for (int y = 14; y < 3986; y += 131)
                QVERIFY2(rowsAgree(whole, 16, tall, y), qPrintable(QStringLiteral("row %1").arg(y)));
        }
    }

    // ---- webTime -------------------------------------------------------------------------

    void webTime_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("shown");
        // Hour 0 is written as 12 AM, and hour 12 in the next row as 12 PM. These are the two
        // hours where taking the hour modulo 12 would give 0.
        QTest::newRow("just past midnight") << QStringLiteral("\"%1\"").arg(localIso(0, 5)) << "12:05 AM";
        QTest::newRow("noon") << QStringLiteral("\"%1\"").arg(localIso(12, 0)) << "12:00 PM";
        QTest::newRow("last minute") << QStringLiteral("\"%1\"").arg(localIso(23, 59)) << "11:59 PM";
        QTest::newRow("morning, one-digit hour") << QStringLiteral("\"%1\"").arg(localIso(9, 7)) << "9:07 AM";
        QTest::newRow("one in the afternoon") << QStringLiteral("\"%1\"").arg(localIso(13, 30)) << "1:30 PM";
        // This program does not set the time zone, so the expected text is worked out in whatever
        // zone the machine has, using the same 12-hour rule: an hour that gives 0 modulo 12 is
        // written as 12.
        const QDateTime utc(QDate(2025, 3, 5), QTime(10, 15), Qt::UTC);
        const QTime local = utc.toLocalTime().time();
        QTest::newRow("a zone turns to local time")
            << R"("2025-03-05T10:15:00Z")"
            << QStringLiteral("%1:%2 %3")
                   .arg(local.hour() % 12 ? local.hour() % 12 : 12)
                   .arg(local.minute(), 2, 10, QLatin1Char('0'))
                   .arg(local.hour() < 12 ? "AM" : "PM");
        QTest::newRow("not a date") << R"("soon")" << "—";
        QTest::newRow("empty text") << R"("")" << "—";
        QTest::newRow("null") << "null" << "—";
        // A bare number is not taken for a timestamp, even though it looks like one.
        QTest::newRow("a number") << "1741170000" << "—";
    }

    void webTime()
    {
        QFETCH(QString, json);
        QFETCH(QString, shown);
        QCOMPARE(::webTime(*jsonio::parse(json.toUtf8())), shown);
        // A null pointer stands for a field that is not in the record and reads the same as a
        // value that is no date.
        QCOMPARE(::webTime(nullptr), QStringLiteral("—"));
    }

    // ---- webTabs -------------------------------------------------------------------------

    void tabsReportTapsAndShowTheSelection()
    {
        QList<int> taps;
        std::unique_ptr<WebTabs> tabs(
            webTabs({QStringLiteral("Overview"), QStringLiteral("Invoices"), QStringLiteral("Payments")}, 0,
                    [&](int i) { taps << i; }));
        tabs->resize(500, 50);
        tabs->show();
        QVERIFY(QTest::qWaitForWindowExposed(tabs.get()));
        QCOMPARE(tabs->tabs().size(), 3);

        // The third tab is clicked while the first is selected, so a row that moved the selection
        // by itself would be caught by the check of selected() below.
        QTest::mouseClick(tabs->tabs().at(2), Qt::LeftButton);
        QCOMPARE(taps, QList<int>{2});
        QCOMPARE(tabs->selected(), 0); // the screen decides; a tap only reports

        const QColor blue(0x1D, 0x4E, 0xD8), grey(0x64, 0x74, 0x8B);
        // Reads each tab as drawn: the underline from the middle of the bottom pixel row, the text
        // colour from the palette. A failed QVERIFY in here leaves only the lambda; the failure is
        // recorded, but the test goes on after the call.
        auto check = [&](int selected) {
            for (int i = 0; i < 3; ++i) {
                QPushButton *tab = tabs->tabs().at(i);
                const QImage image = tab->grab().toImage();
                const QColor underline = image.pixelColor(image.width() / 2, image.height() - 1);
                const QColor text = tab->palette().color(QPalette::ButtonText);
                if (i == selected) {
                    QVERIFY2(near(underline, blue), qPrintable(underline.name()));
                    QVERIFY(near(text, blue));
                } else {
                    // The wide tolerance makes sure that the underline of an unselected tab is
                    // clearly not blue, whatever other colour it has.
                    QVERIFY2(!near(underline, blue, 60), qPrintable(underline.name()));
                    QVERIFY(near(text, grey));
                }
            }
        };
        check(0);
        tabs->setSelected(2);
        QCOMPARE(tabs->selected(), 2);
        check(2);
    }

    // The row must not touch its own members after the callback returns, since by then it no
    // longer exists. A mistake here shows as a crash and not as a failed comparison.
    void tabsSurviveACallbackThatDeletesThem()
    {
        // A screen's redraw replaces its tab row from inside the tap.
        QPointer<WebTabs> tabs;
        int tapped = -1;
        tabs = new WebTabs({QStringLiteral("A"), QStringLiteral("B")}, 0, [&](int i) {
            // Stored before the delete, because the row may own the callable that is running, and
            // its captures would go with it.
            tapped = i;
            delete tabs.data();
        });
        tabs->show();
        tabs->tabs().at(1)->click();
        QCOMPARE(tapped, 1);
        // QPointer turns null when its object is destroyed, which proves that the delete really
        // happened inside the click.
        QVERIFY(!tabs);
    }

    // ---- tables --------------------------------------------------------------------------

    void recordsModelPassesTheTester()
    {
        RecordsModel model(nameAndAmount());
        // The tester listens to the model's signals and checks its structure on each change, so
        // the setRecords() calls below are tests in themselves. Its failures are reported as test
        // failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecords(sampleRows(5));
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Amount"));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Patient 0"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("UGX 25,000"));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("UGX -1,500"));
        QCOMPARE(model.data(model.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(0xDC, 0x26, 0x26));
        // An invalid value means that the model has no opinion on the colour, so the view uses its
        // own. Row 0 is not negative and the column's colour function returned nothing.
        QVERIFY(!model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
        QCOMPARE(model.data(model.index(0, 0), Qt::FontRole).value<QFont>().weight(), QFont::DemiBold);
        QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        // Emptying and refilling covers the changes in both directions, from some rows to none and
        // back, with the tester still attached.
        model.setRecords({});
        QCOMPARE(model.rowCount(), 0);
        model.setRecords(sampleRows(3));
        QCOMPARE(model.rowCount(), 3);
    }

    void tableSharesWidthByFlexAndFitsItsRows()
    {
        Screen screen;
        RecordsTable *table = screen.table(nameAndAmount(), sampleRows(4));
        table->resize(602, table->height());
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table));
        // The columns share the viewport, which is the table without its frame, so the fractions
        // are taken from that width and not from the 602 set above.
        const int width = table->viewport()->width();
        QVERIFY(std::abs(table->columnWidth(0) - width / 6) <= 1);
        QVERIFY(std::abs(table->columnWidth(1) - width / 3) <= 1);
        // Single columns may be off by a pixel through rounding, but the sum has to be exact. A
        // missing pixel would show as a gap at the right edge, an extra one would make the table
        // scroll sideways.
        QCOMPARE(table->columnWidth(0) + table->columnWidth(1) + table->columnWidth(2), width);
        // Every row shows: nothing to scroll inside the table.
        QCOMPARE(table->verticalScrollBar()->maximum(), 0);
        // Two pixels above the lower edge there must still be row 3, the last of four, so the
        // table ends with its rows and leaves no blank strip.
        QCOMPARE(table->rowAt(table->viewport()->height() - 2), 3);
        delete table;
    }

    // Names on thousands of rows are measured on a sample; a status that first shows far down a
    // big table still gets its whole pill.
    void aRareStatusFarDownIsNotCut()
    {
        Column name;
        name.header = QStringLiteral("Patient");
        name.kind = CellKind::Chip;
        name.text = [](const json::object &r) { return jtext(jf(r, "name")); };
        name.onPress = [](int, const json::object &) {};
        Column status;
        status.header = QStringLiteral("Status");
        status.kind = CellKind::Badge;
        status.text = [](const json::object &r) { return jtext(jf(r, "status")); };
        Records rows;
        // Row 480 holds the one long status; the others alternate between "OK" and "DUE". A column
        // measured from the first rows alone would be far too narrow for it.
        for (int i = 0; i < 600; ++i)
            rows.push_back(json::object{{"name", "Patient " + std::to_string(i)},
                                        {"status", i == 480 ? "AWAITING AUTHORISATION" : i % 2 ? "OK" : "DUE"}});
        Screen screen;
        std::unique_ptr<RecordsTable> table(screen.table({name, status}, rows));
        // Without this the table would grow to the height of its 600 rows. Switched off, it keeps
        // the 400 px given below and scrolls.
        table->setFitToRows(false);
        table->resize(900, 400);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        const QModelIndex rare = table->model()->index(480, 1);
        // With the largest int as the limit nothing is cut, so this is the full width that the
        // pill needs. The drawn pill must be exactly as wide.
        const int whole = KitPaint::pillWidth(QStringLiteral("AWAITING AUTHORISATION"), std::numeric_limits<int>::max());
        QCOMPARE(table->controlRect(rare).width(), whole);

        // The same records read in place and narrowed by a search: the rare status first left
        // out, then shown with two others, is measured when it comes.
        Column plainName = name;
        // Here the name column is plain text with no action, so the status column is the only one
        // with a control in it.
        plainName.kind = CellKind::Text;
        plainName.onPress = nullptr;
        std::unique_ptr<RecordsTable> narrowed(screen.table({plainName, status}, {}));
        narrowed->setFitToRows(false);
        narrowed->resize(900, 400);
        narrowed->show();
        // The records are moved into shared, unchangeable storage, so `rows` must not be used
        // after this line. The table then gets this storage together with a list of record numbers
        // to show.
        const auto shared = std::make_shared<const Records>(std::move(rows));
        std::vector<int> without;
        for (int i = 0; i < 600; ++i)
            if (i != 480)
                without.push_back(i);
        narrowed->setRows(shared, without);
        // The widths may be worked out only after events have been processed, so the checks wait
        // for them.
        QTRY_VERIFY(narrowed->columnWidth(1) > 0);
        // Proves the starting point: while record 480 is left out, the column is narrower than its
        // pill. Without this the growth below would prove nothing.
        QVERIFY(narrowed->columnWidth(1) < whole);
        // The numbers also give the order. Record 480 becomes row 0 of the view, which is why the
        // rectangle is asked for index (0, 1) and not (480, 1).
        narrowed->setRows(shared, {480, 1, 2});
        QTRY_VERIFY(narrowed->columnWidth(1) >= whole);
        QCOMPARE(narrowed->controlRect(narrowed->model()->index(0, 1)).width(), whole);
    }

    void tableTap_data()
    {
        QTest::addColumn<bool>("tappable");
        QTest::newRow("with onTap") << true;
        QTest::newRow("without") << false;
    }

    // Runs the same click with and without a handler. Without one the table must neither report
    // anything nor look clickable, so the property and the cursor are checked too.
    void tableTap()
    {
        QFETCH(bool, tappable);
        Screen screen;
        QList<int> taps;
        WebKit::TableOptions options;
        if (tappable)
            options.onTap = [&](int row) { taps << row; };
        std::unique_ptr<RecordsTable> table(screen.table(nameAndAmount(), sampleRows(4), options));
        table->resize(600, table->height());
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        // An item view takes its mouse events on the viewport, so the click goes there, to the
        // middle of a cell in row 2. Any column counts, as the handler is given the row alone.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 1)).center());
        QCOMPARE(taps, tappable ? QList<int>{2} : QList<int>{});
        QCOMPARE(table->property("tappable").toBool(), tappable);
        QCOMPARE(table->viewport()->cursor().shape(), tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void tableHeaderColour()
    {
        Screen screen;
        WebKit::TableOptions options;
        options.head = QColor(0xDB, 0xEA, 0xFE);
        std::unique_ptr<RecordsTable> table(screen.table(nameAndAmount(), sampleRows(1), options));
        // The image is 600 px wide, and row 18 lies within the header. The expected colour is DB
        // EA FE mixed with white at 0.7, which comes to (230, 240, 254).
        const QImage image = render(table.get(), QSize(600, table->height()));
        // The header colour at 70 % over the table's white.
        QVERIFY2(near(image.pixelColor(300, 18), overWhite(QColor(0xDB, 0xEA, 0xFE), 0.7)),
                 qPrintable(image.pixelColor(300, 18).name()));
    }

    void webTableEmptyAndFull()
    {
        std::unique_ptr<QFrame> empty(webTable(QStringLiteral("No appointments scheduled for today."),
                                               nameAndAmount(), {}));
        auto *none = empty->findChild<QLabel *>(QStringLiteral("emptyText"));
        QVERIFY(none);
        QCOMPARE(none->text(), QStringLiteral("No appointments scheduled for today."));
        QVERIFY(none->alignment() & Qt::AlignHCenter);
        // The empty text has room around it, not squeezed under the header.
        empty->resize(600, empty->sizeHint().height());
        empty->show();
        QVERIFY(QTest::qWaitForWindowExposed(empty.get()));
        // One line of text plus at least 40 px, so the message has some 20 px above and below it
        // when centred.
        QVERIFY2(none->height() >= none->fontMetrics().height() + 40, qPrintable(QString::number(none->height())));
        // The table is still there for its header, just without rows, and the message stands
        // beside it.
        QCOMPARE(empty->findChild<RecordsTable *>()->model()->rowCount(), 0);

        std::unique_ptr<QFrame> full(webTable(QStringLiteral("Nothing"), nameAndAmount(), sampleRows(3)));
        QVERIFY(!full->findChild<QLabel *>(QStringLiteral("emptyText")));
        auto *table = full->findChild<RecordsTable *>();
        QCOMPARE(table->model()->rowCount(), 3);
        QCOMPARE(full->property("kit").toString(), QStringLiteral("card"));
        // A white card with its 1 px border.
        full->resize(600, full->sizeHint().height());
        full->show();
        QVERIFY(QTest::qWaitForWindowExposed(full.get()));
        const QImage image = full->grab().toImage();
        // Finds the card's border from the table's position. The pixel just left of the table
        // belongs to the border, and the one just inside it must be white, so the table may not
        // cover or move away from the border.
        const int left = table->mapTo(full.get(), QPoint()).x();
        QVERIFY2(near(image.pixelColor(left - 1, image.height() / 2), QColor(0xD3, 0xDE, 0xEF), 8),
                 qPrintable(image.pixelColor(left - 1, image.height() / 2).name()));
        QVERIFY(near(image.pixelColor(left + 1, image.height() / 2), Qt::white));
        QCOMPARE(table->verticalScrollBar()->maximum(), 0);
    }

    // Every text the kit shows is plain: markup in a record shows as its characters.
    void markupShowsAsCharacters()
    {
        Screen screen;
        const QString markup = QStringLiteral("<b>x</b>");
        // One widget from each function that takes text from a record. A new function of that kind
        // belongs in this list. The widgets have no smart pointers and are deleted one by one at
        // the end of the loop.
        QList<QWidget *> made = {screen.lbl(markup),
                                 screen.center(markup),
                                 screen.heading(markup),
                                 screen.stat(markup, markup),
                                 screen.statusBadge(markup),
                                 screen.cell(markup),
                                 screen.resultBox(markup, {{markup, markup}}, markup, markup, markup, markup),
                                 webTitle(markup, markup),
                                 webBadge(markup),
                                 webTable(markup, {}, {}),
                                 messageBar(markup),
                                 plainLabel(markup)};
        for (QWidget *widget : made) {
            // findChildren() leaves out the widget itself, so it is added by hand for functions
            // that return a label directly. For other widgets the cast gives null, which the loop
            // skips.
            const QList<QLabel *> labels = widget->findChildren<QLabel *>() << qobject_cast<QLabel *>(widget);
            int checked = 0;
            for (QLabel *label : labels) {
                if (!label || label->text().isEmpty())
                    continue;
                ++checked;
                // Contains and not equals, because a label may add to the text, as the result box
                // does with its tick.
                QVERIFY2(label->text().contains(markup), qPrintable(label->text()));
                QCOMPARE(label->textFormat(), Qt::PlainText);
                // Laid out as the eight characters, not as a bold "x".
                const QString shown = label->text();
                QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(shown));
            }
            // Without the counter a widget with no labels at all would pass, since the loop would
            // have nothing to check.
            QVERIFY(checked > 0);
            delete widget;
        }
        // Tool tips have no setting for plain text and treat text that looks like markup as rich.
        // The text is therefore escaped, and reading it back as HTML must give the original.
        QCOMPARE(QTextDocumentFragment::fromHtml(plainToolTip(markup)).toPlainText(), markup);
    }

    // Rich text only from a fixed pattern, every value escaped (a value holding "%1" stays text).
    void richTextEscapesEveryValue()
    {
        // The values have to go in together, in one pass. If they were filled in one after the
        // other, the "%1" inside the second value could be taken for a place to fill. The bold
        // tags come from the pattern and stay, while the tags in the value are escaped.
        QCOMPARE(richText(QStringLiteral("Managing <b>%1</b> for %2."), {QStringLiteral("<i>Grace</i>"), QStringLiteral("%1 & co")}),
                 QStringLiteral("Managing <b>&lt;i&gt;Grace&lt;/i&gt;</b> for %1 &amp; co."));
        std::unique_ptr<QLabel> label(richLabel(QStringLiteral("<b>%1</b>"), {QStringLiteral("<script>")}));
        QCOMPARE(label->textFormat(), Qt::RichText);
        QCOMPARE(QTextDocumentFragment::fromHtml(label->text()).toPlainText(), "<script>");
    }

    // A message bar of none is nothing at all; an empty text keeps one line of room.
    void messageBarNoneVersusEmpty()
    {
        // Puts a bar between two labels on its own page. The y position of the lower label then
        // tells how much room the bar takes. The returned page owns the label and the bar, so it
        // has to be kept as long as either is used.
        auto place = [](MessageBar *bar) {
            auto page = std::make_unique<QWidget>();
            auto *column = new QVBoxLayout(page.get());
            // With no margins and no spacing, the lower label moves by exactly the height of the
            // bar, which the comparison of the two pages depends on.
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            auto *above = new QLabel("Form");
            auto *below = new QLabel("Next");
            column->addWidget(above);
            column->addWidget(bar);
            column->addWidget(below);
            column->addStretch(1);
            page->resize(400, 300);
            page->show();
            return std::make_pair(std::move(page), below);
        };
        MessageBar *none = messageBar(std::nullopt);
        auto [nonePage, belowNone] = place(none);
        MessageBar *empty = messageBar(QString());
        auto [emptyPage, belowEmpty] = place(empty);
        QVERIFY(QTest::qWaitForWindowExposed(nonePage.get()));

        QVERIFY(!none->isVisible());
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QString());
        // One line of text and at least 16 px of padding, although there is nothing to read.
        QVERIFY(empty->height() >= empty->fontMetrics().height() + 16);
        // The place of the lower label when the bar takes no room. Both pages have the same
        // labels, so it serves as the reference for the other page and for the return to nothing
        // below.
        const int noRoom = belowNone->y();
        QCOMPARE(belowEmpty->y(), noRoom + empty->height());

        // A message appears, and goes again without leaving room behind.
        none->setMessage(QStringLiteral("Enter an amount"));
        // The layout reacts to showing and hiding only when events are processed, so these checks
        // are repeated until they hold.
        QTRY_VERIFY(none->isVisible());
        QTRY_VERIFY(belowNone->y() > noRoom);
        none->setMessage(std::nullopt);
        QTRY_COMPARE(belowNone->y(), noRoom);
        // An empty string is a message and nullopt is none, so this bar stays visible with its one
        // line of room.
        empty->setMessage(QString());
        QVERIFY(empty->isVisible());
        // Made with a text before it is placed: never a window of its own, shown with its page.
        std::unique_ptr<MessageBar> loose(messageBar(QStringLiteral("x")));
        QVERIFY(!loose->isVisible());
    }

    void tenThousandRows()
    {
        Screen screen;
        QList<Column> columns;
        for (int c = 0; c < 8; ++c) {
            Column column;
            column.header = QStringLiteral("C%1").arg(c);
            // Column c is captured by value, because the function is called long after the loop
            // has ended.
            column.text = [c](const json::object &r) { return jtext(jf(r, "name")) + QString::number(c); };
            columns << column;
        }
        std::unique_ptr<RecordsTable> table(screen.table(columns, sampleRows(10000)));
        table->setFitToRows(false);
        table->resize(1200, 700);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        QCOMPARE(table->model()->rowCount(), 10000);
        table->scrollToBottom();
        // The cell in the lower left corner is the first column of the last record: "Patient 9999"
        // followed by the column number 0 gives "Patient 99990".
        QCOMPARE(table->model()->data(table->indexAt(QPoint(5, table->viewport()->height() - 5))).toString(),
                 QStringLiteral("Patient 99990"));
    }

    // ---- depositForm ---------------------------------------------------------------------

    void depositFormTexts()
    {
        Screen screen;
        auto *amount = screen.tf();
        auto *reference = screen.tf();
        WebKit::TfOptions two;
        two.lines = 2;
        auto *notes = screen.tf(two);
        // The form takes fields that the screen has already made and sets them up itself: the
        // placeholders and the digit hint checked below were not given to tf() here.
        std::unique_ptr<QWidget> form(screen.depositForm(amount, reference, notes, QStringLiteral("BANK"),
                                                         [](const QString &) {}, [] {}));
        QStringList labels;
        for (QLabel *l : form->findChildren<QLabel *>())
            labels << l->text();
        QCOMPARE(labels, (QStringList{"Amount (UGX) *", "Payment Method", "Reference / Receipt No.", "Notes"}));
        QCOMPARE(amount->lineEdit()->placeholderText(), QStringLiteral("0"));
        QVERIFY(amount->lineEdit()->inputMethodHints() & Qt::ImhDigitsOnly);
        QCOMPARE(reference->lineEdit()->placeholderText(), QStringLiteral("Optional"));
        QCOMPARE(notes->textEdit()->placeholderText(), QStringLiteral("Optional"));
        auto *method = form->findChild<QComboBox *>();
        QStringList options;
        // Each entry joins what the cashier sees with what is sent, so a label paired with the
        // wrong code is caught, and so is a change of order.
        for (int i = 0; i < method->count(); ++i)
            options << method->itemText(i) + "=" + method->itemData(i).toString();
        QCOMPARE(options, (QStringList{"Cash=CASH", "Mobile Money=MOMO_MANUAL", "Bank Transfer=BANK", "Cheque=CHEQUE"}));
        QCOMPARE(method->currentText(), QStringLiteral("Bank Transfer"));
        // Texts are in the order the cashier fills them in.
        form->adjustSize();
        // The form is sized first, because positions are not settled before the layout has run.
        // The fields may have different parents, so each position is mapped to the form before
        // comparing.
        QList<QWidget *> order{amount, method, reference, notes};
        for (int i = 1; i < order.size(); ++i)
            QVERIFY(order[i - 1]->mapTo(form.get(), QPoint()).y() < order[i]->mapTo(form.get(), QPoint()).y());
    }

    void depositFormMethodAndRedraw()
    {
        Screen screen;
        auto *amount = screen.tf();
        auto *reference = screen.tf();
        WebKit::TfOptions two;
        two.lines = 2;
        auto *notes = screen.tf(two);
        QStringList methods;
        int redraws = 0;
        std::unique_ptr<QWidget> form(screen.depositForm(amount, reference, notes, QStringLiteral("CASH"),
                                                         [&](const QString &m) { methods << m; }, [&] { ++redraws; }));
        auto *method = form->findChild<QComboBox *>();
        method->setCurrentIndex(1);
        // Clearing the box gives no method at all, and the form swallows it: the list below still
        // has one entry, so the screen keeps the last valid method.
        method->setCurrentIndex(-1); // an empty choice keeps the method
        QCOMPARE(methods, QStringList{QStringLiteral("MOMO_MANUAL")});
        amount->setText(QStringLiteral("5"));
        amount->setText(QStringLiteral("50"));
        reference->setText(QStringLiteral("R-1")); // only the amount redraws
        // Two changes of the amount give two redraws. The change of the reference adds none.
        QCOMPARE(redraws, 2);

        // A rebuilt form takes the same fields; the old one no longer redraws, and deleting it
        // keeps the fields and their text.
        std::unique_ptr<QWidget> again(screen.depositForm(amount, reference, notes, QStringLiteral("CASH"),
                                                          [](const QString &) {}, [&] { ++redraws; }));
        form.reset();
        QCOMPARE(amount->text(), QStringLiteral("50"));
        QCOMPARE(reference->text(), QStringLiteral("R-1"));
        QVERIFY(again->isAncestorOf(amount) && again->isAncestorOf(notes));
        amount->setText(QStringLiteral("500"));
        // Both forms raise the same counter, so a connection left over from the first form would
        // make this 4 instead of 3.
        QCOMPARE(redraws, 3);
        // When the last form goes the fields return to the screen, still readable by the action
        // that runs after the dialog has closed.
        QPointer<TextField> kept = amount;
        again.reset();
        QVERIFY(kept);
        QCOMPARE(kept->text(), QStringLiteral("500"));
        // The fields are back under the screen, which means that they live as long as it does and
        // can be put into another form later.
        QCOMPARE(kept->parentWidget(), &screen);

        // A screen closed while its dialog shows the form takes the fields with it, once.
        auto *doomed = new Screen;
        // Stands in for a dialog: a child of the screen that holds the form, so the fields sit two
        // levels below the screen when it is deleted.
        auto *dialogLike = new QWidget(doomed);
        QWidget *open = doomed->depositForm(doomed->tf(), doomed->tf(), doomed->tf(two), QStringLiteral("CASH"),
                                            [](const QString &) {}, [] {});
        open->setParent(dialogLike);
        QPointer<QWidget> field = open->findChild<TextField *>();
        // Deleting the screen also deletes the form and its fields through their parents. If the
        // form handed the fields back, or deleted them itself as well, they could outlive the
        // screen or be destroyed twice.
        delete doomed;
        QVERIFY(!field);
    }

    void depositFormInsideADialogKeepsTypingAcrossRedraws()
    {
        Screen screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto *amount = screen.tf();
        auto *reference = screen.tf();
        WebKit::TfOptions two;
        two.lines = 2;
        auto *notes = screen.tf(two);
        // Lives outside the form, because each redraw builds a new one. The rebuilt form starts
        // from this variable, so the chosen method is not lost.
        QString method = QStringLiteral("CASH");
        QString sent;
        int builds = 0;
        auto shown = screen.dialog(
            QStringLiteral("Deposit"),
            [&](std::function<void()> redraw) {
                // The dialog calls this function for its first body and again for each redraw, so
                // the counter shows how often the form was rebuilt.
                ++builds;
                return screen.depositForm(amount, reference, notes, method, [&](const QString &m) { method = m; },
                                          redraw);
            },
            QStringLiteral("Record Deposit"),
            [&]() -> QCoro::Task<void> {
                // Reads the field and the method when the button is pressed, not when the dialog
                // is made, so it sees what the user entered last.
                sent = amount->text() + "/" + method;
                co_return;
            });
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = screen.findChild<QDialog *>()) && dialog->isVisible());
        QTRY_VERIFY(dialog->isAncestorOf(amount));
        amount->lineEdit()->setFocus();
        typeAsUser(amount->lineEdit(), QStringLiteral("2500"));
        QCOMPARE(amount->text(), QStringLiteral("2500"));
        QCOMPARE(builds, 5); // the first body and one per typed character
        // Each typed character moves the field into a new form, and moving a widget makes it lose
        // the focus. It has to come back, otherwise the user could type only one character at a
        // time.
        QTRY_VERIFY(amount->lineEdit()->hasFocus());
        // Entry 3 is the cheque. The form reports its code, which the action below then sends
        // together with the amount.
        dialog->findChild<QComboBox *>()->setCurrentIndex(3);
        QPushButton *act = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QTest::mouseClick(act, Qt::LeftButton);
        QTRY_COMPARE(sent, QStringLiteral("2500/CHEQUE"));
    }
};

// These tests create and show widgets, so they need the full QApplication, which this macro sets
// up.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
