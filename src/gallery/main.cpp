// The kit gallery: every control, badge and dialog of the screen kit on one scrolling page, with
// sample data, for looking at the kit as a whole and taking its screenshots. It needs no backend:
// its client points at a closed port, so the one dialog that searches shows its error.
//
//   veltora_kit_gallery [--scroll <section>] [--open <dialog>] [--search <text>]
//     --scroll  starts scrolled to a section: buttons, inputs, figures, badges, navigation,
//               tables, cards, rows, bigtable, search, forms, dialogs, icons, controls, progress,
//               chart
//     --open    opens a dialog at start: dialog, info, form, date, patient, report, no-notes,
//               day, time
//     --search  types the text into the search box (its offers open) and highlights the second
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/kit_chart.h"
#include "kit/kit_style.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/records_table.h"
#include "kit/search_box.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"

#include <QApplication>
#include <QButtonGroup>
#include <QProgressBar>
#include <QComboBox>
#include <QFileInfo>
#include <QCommandLineParser>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {

QIcon plusIcon(const QColor &c) { return KitIcons::icon(Icon::Plus, c); }
QIcon checkIcon(const QColor &c) { return KitIcons::icon(Icon::Check, c); }
QIcon trashIcon(const QColor &c) { return KitIcons::icon(Icon::Trash, c); }
QIcon personIcon(const QColor &c) { return KitIcons::icon(Icon::User, c); }
QIcon chartIcon(const QColor &c) { return KitIcons::icon(Icon::Report, c); }

// Builds one sample record from key and value pairs. An initializer list gives const access only,
// so the values are copied in; a key given twice keeps its last value.
json::object rec(std::initializer_list<std::pair<const char *, json::value>> fields)
{
    json::object o;
    for (const auto &[k, v] : fields)
        o[k] = v;
    return o;
}

// A plain text column: the cell shows the record's field through jtext(). The lambda keeps the
// bare pointer, not a copy of the key, so the key must outlive the column; the callers here pass
// string literals, which live as long as the program.
Column col(const QString &header, int flex, const char *key, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    Column c;
    c.header = header;
    c.flex = flex;
    c.align = align;
    c.text = [key](const json::object &r) { return jtext(jf(r, key)); };
    return c;
}

// Four fixed invoices, built on the first call and kept for the rest of the run. The reference
// therefore stays valid, which the tappable table relies on when it looks a tapped row up again by
// its index.
const Records &invoices()
{
    static const Records rows = {
        rec({{"number", "INV-24031"}, {"patient", "Aisha Nakato"}, {"date", "2025-03-05T09:12:00"},
             {"amount", 185000}, {"status", "ACTIVE"}}),
        rec({{"number", "INV-24032"}, {"patient", "Joseph Okello"}, {"date", "2025-03-05T10:40:00"},
             {"amount", 72500}, {"status", "OVERDUE"}}),
        rec({{"number", "INV-24033"}, {"patient", "Grace Atim"}, {"date", "2025-03-05T13:05:00"},
             {"amount", 1240000}, {"status", "SUSPENDED"}}),
        rec({{"number", "INV-24034"}, {"patient", "Brian Mugisha"}, {"date", "2025-03-05T16:55:00"},
             {"amount", 30000}, {"status", "DRAFT"}}),
    };
    return rows;
}

// personName() and queue() index these tables with the sizes written out as 16, 14, 6 and 4.
// Adding an entry without raising its number leaves it unused; removing one without lowering the
// number reads past the end.
const char *const firstNames[] = {"Aisha", "Joseph", "Grace", "Brian", "Sarah", "Moses", "Esther", "Ivan",
                                  "Prossy", "Denis", "Agnes", "Ronald", "Harriet", "Samuel", "Winnie", "Paul"};
const char *const lastNames[] = {"Nakato", "Okello", "Atim", "Mugisha", "Namubiru", "Ssempala", "Achieng",
                                 "Tumusiime", "Nalubega", "Opio", "Kyomuhendo", "Wasswa", "Akello", "Byaruhanga"};
const char *const departments[] = {"General OPD", "Maternity", "Paediatrics", "Dental", "Eye clinic", "Laboratory"};
const char *const doctors[] = {"Dr. Okello", "Dr. Namusoke", "Dr. Kato", "Dr. Apio"};

bool isTrue(const json::value *v) { return v && v->is_bool() && v->get_bool(); }

// Gives person i a name that does not repeat within 224 people. The first name cycles every 16,
// and the surname moves on by one with each further block of 16. Person 1 is Joseph Tumusiime (7 %
// 14 = 7); person 16 is an Aisha again, but (112 + 1) % 14 = 1 makes her Aisha Okello, not Aisha
// Nakato. i must not be negative.
std::string personName(int i)
{
    return std::string(firstNames[i % 16]) + " " + lastNames[(i * 7 + i / 16) % 14];
}

// A day's queue: visits waiting, being seen or done; every 23rd an emergency.
Records queue(int n)
{
    // Four of the eight slots are WAITING, so half of a 2,000-visit queue waits. Every field is
    // computed from i, so two runs show the same cards and their screenshots can be compared.
    static const char *statuses[] = {"WAITING", "WAITING", "IN_PROGRESS", "WAITING", "AWAITING_PAYMENT",
                                     "COMPLETED", "WAITING", "REFERRED"};
    Records rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        json::object r;
        r["id"] = "v" + std::to_string(i);
        r["patient"] = personName(i);
        r["visitNumber"] = "VN-2025-" + std::to_string(104200 + i);
        r["department"] = departments[i % 6];
        r["doctor"] = doctors[i % 4];
        r["status"] = statuses[i % 8];
        // Between 3 and 97 minutes, scattered: card 1 has 3 + 13 = 16, card 8 has 3 + 104 % 95 =
        // 12.
        r["waited"] = 3 + (i * 13) % 95;
        // In each run of five visits the second is insured with AAR, the fourth with Jubilee, and
        // the other three have an empty text, for which cards() adds no insurer pill.
        r["insurer"] = i % 5 == 1 ? "AAR" : i % 5 == 3 ? "Jubilee" : "";
        // Visits 4, 27, 50 and so on: the remainder 4 puts the first emergency near the top of the
        // list.
        r["emergency"] = i % 23 == 4;
        rows.push_back(std::move(r));
    }
    return rows;
}

// A year of invoices for the big table.
Records manyInvoices(int n)
{
    static const char *statuses[] = {"ACTIVE", "ACTIVE", "OVERDUE", "ACTIVE", "SUSPENDED", "DRAFT"};
    Records rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        json::object r;
        r["id"] = "inv" + std::to_string(i);
        r["number"] = "INV-" + std::to_string(30000 + i);
        // Moves on by three people a row: the first invoice is person 1's, the next person 4's.
        r["patient"] = personName(i * 3 + 1);
        // Thirty invoices share a day. With the 10,000 rows of bigTable() the last index, 9,999,
        // falls 333 days after 1 January, on 30 November 2025.
        r["date"] = QDate(2025, 1, 1).addDays(i / 30).toString(Qt::ISODate).toStdString() + "T09:30:00";
        // Multiples of 5,000 from 5,000 to 1,200,000. As 37 and 240 share no factor, 240
        // consecutive rows show 240 different amounts; row 1 gets 5,000 × 38 = 190,000.
        r["amount"] = 5000 * (1 + (i * 37) % 240);
        r["status"] = statuses[i % 6];
        // Every third row is a blood film with the words "See report" as its result, the others
        // have an empty one, so the result column has both kinds of cell to paint.
        r["testName"] = i % 3 == 0 ? "Blood film" : "Full blood count";
        r["result"] = i % 3 == 0 ? "See report" : "";
        rows.push_back(std::move(r));
    }
    return rows;
}

// The patients the search box's fake backend knows.
const Records &directory()
{
    static const Records rows = [] {
        static const char *villages[] = {"Ntinda", "Kireka", "Bweyogerere", "Kisaasi", "Nansana", "Mukono"};
        Records all;
        // 16 first names × 14 surnames = 224, the point at which personName() begins to repeat, so
        // each patient here has a name of their own.
        for (int i = 0; i < 224; ++i) {
            json::object r;
            r["id"] = "p" + std::to_string(i);
            r["name"] = personName(i);
            r["patientNumber"] = "PT-" + std::to_string(7100 + i);
            // Runs from 410000 to 410000 + 223 × 97 = 431631, so the last part has six digits
            // throughout.
            r["phone"] = "0772 " + std::to_string(410000 + i * 97);
            r["village"] = villages[i % 6];
            all.push_back(std::move(r));
        }
        return all;
    }();
    return rows;
}

// The fake backend: at most eight patients whose name or number holds the text, after a short
// delay, as over a network.
QCoro::Task<Records> findPatients(QString text)
{
    // The text is a parameter by value because the coroutine is suspended here and reads it only
    // afterwards, when the caller's string may be gone.
    co_await QCoro::sleepFor(std::chrono::milliseconds(120));
    Records found;
    for (const json::object &r : directory()) {
        // Case is ignored and the text may stand anywhere in the name or number; phone and village
        // are not searched. "7105" finds one patient, p5. "ak" meets the Nakatos first, at p0, p2,
        // p4 and so on, and stops with the eighth, p14. An empty text would match everyone and
        // give the first eight.
        if (jtext(jf(r, "name")).contains(text, Qt::CaseInsensitive)
            || jtext(jf(r, "patientNumber")).contains(text, Qt::CaseInsensitive)) {
            found.push_back(r);
            if (found.size() == 8)
                break;
        }
    }
    co_return found;
}

// One window holding all the sections. The constructor builds them top to bottom, and the building
// has side effects the public methods need: addSection() files each card for scrollTo(), dialogs()
// and progress() file the functions open() calls, and searchDemo() sets the box typeSearch() types
// into. Widgets are owned through Qt's parent tree, and where a callback or a later step may meet
// a destroyed widget, a QPointer is tested first.
class Gallery : public QWidget, public WebKit
{
public:
    explicit Gallery(DesktopApi *api) : QWidget(nullptr), WebKit(this, api)
    {
        setWindowTitle(QStringLiteral("Veltora kit gallery"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea;
        m_scroll->setProperty("kit", "page");
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        outer->addWidget(m_scroll);

        auto *page = new QWidget;
        page->setProperty("kit", "page");
        page->setAttribute(Qt::WA_StyledBackground);
        auto *centering = new QHBoxLayout(page);
        centering->setContentsMargins(32, 28, 32, 40);
        auto *column = new QWidget;
        column->setMaximumWidth(1120);
        m_column = new QVBoxLayout(column);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(20);
        // The side stretches have factor 0 against the column's 100, so the column gets the width
        // first, up to its 1120 pixels, and only the rest goes to the sides. In a narrow window it
        // fills the page; in a wide one it sits in the middle.
        centering->addStretch();
        centering->addWidget(column, 100);
        centering->addStretch();
        m_scroll->setWidget(page);

        m_column->addWidget(webTitle(QStringLiteral("Screen kit"),
                                     QStringLiteral("Every control, badge and dialog the screens are built from, "
                                                    "shown with sample data.")));
        // Made once and kept for the window's life: redrawDeposit() hands the same three fields to
        // each new form, which is how typed text survives a redraw. They have to exist before
        // forms() is called below, since it builds the first form at once.
        m_amount = tf();
        m_reference = tf();
        m_notes = tf(WebKit::TfOptions{QString(), 2, false, {}, 0});
        // Until a form takes them the fields belong to the gallery, so they always have an owner
        // to delete them.
        for (TextField *field : {m_amount, m_reference, m_notes})
            field->setParent(this);

        // The order of these calls is the order on the page, and each key is a name that --scroll
        // accepts.
        addSection(QStringLiteral("buttons"), QStringLiteral("Buttons"), buttons());
        addSection(QStringLiteral("inputs"), QStringLiteral("Inputs"), inputs());
        addSection(QStringLiteral("figures"), QStringLiteral("Figures"), figures());
        addSection(QStringLiteral("badges"), QStringLiteral("Badges"), badges());
        addSection(QStringLiteral("navigation"), QStringLiteral("Titles, tabs and headings"), navigation());
        addSection(QStringLiteral("tables"), QStringLiteral("Tables"), tables());
        addSection(QStringLiteral("cards"), QStringLiteral("Card list"), cards());
        addSection(QStringLiteral("rows"), QStringLiteral("Compact rows and wrapping rows"), rows());
        addSection(QStringLiteral("bigtable"), QStringLiteral("Big table"), bigTable());
        addSection(QStringLiteral("search"), QStringLiteral("Search with offers"), searchDemo());
        addSection(QStringLiteral("forms"), QStringLiteral("Cashier panels"), forms());
        addSection(QStringLiteral("dialogs"), QStringLiteral("Dialogs, pickers and files"), dialogs());
        addSection(QStringLiteral("icons"), QStringLiteral("Icons"), icons());
        addSection(QStringLiteral("controls"), QStringLiteral("Small controls"), smallControls());
        addSection(QStringLiteral("progress"), QStringLiteral("Progress and waiting"), progress());
        addSection(QStringLiteral("chart"), QStringLiteral("Chart"), chart());
        m_column->addStretch();
    }

    // Brings a section's card to the top of the view. An unknown key does nothing. The scroll bar
    // clamps the value to its range, so a section near the end of the page may come to rest lower
    // down.
    void scrollTo(const QString &section)
    {
        QWidget *target = m_sections.value(section);
        if (!target)
            return;
        // Settles pending layout now; without it mapTo() could read positions from before the
        // cards were placed.
        m_scroll->widget()->layout()->activate();
        // A card at y = 1500 gives 1484: 16 pixels of page stay visible above its frame.
        m_scroll->verticalScrollBar()->setValue(target->mapTo(m_scroll->widget(), QPoint()).y() - 16);
    }

    // Types the text into the search box as keys, so its offers open as for the user.
    void typeSearch(const QString &text)
    {
        if (!m_search)
            return;
        // The window is activated first because a widget holds the keyboard focus only in the
        // active window.
        m_search->window()->activateWindow();
        m_search->lineEdit()->setFocus();
        // Each character goes as a key press of its own with key code 0, since the line edit takes
        // the character from the event's text. sendEvent() delivers it before returning, so the
        // characters arrive in order.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(m_search->lineEdit(), &press);
        }
        // Once the offers are in, the second is highlighted as after two presses of Down.
        auto *wait = new QTimer(m_search);
        // Polls every 100 ms instead of counting on one fixed delay: findPatients() alone waits
        // 120 ms, so the first tick usually finds no offers. The timer goes on until a row is
        // there, or until the box, its parent, is destroyed.
        connect(wait, &QTimer::timeout, m_search, [box = m_search, wait] {
            if (!box->offersShown() || box->offersModel()->rowCount() == 0)
                return;
            // Deferred because this runs inside the timer's own signal; deleting the timer here
            // would destroy the lambda that is being executed.
            wait->deleteLater();
            for (int i = 0; i < 2; ++i) {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QApplication::sendEvent(box->lineEdit(), &down);
            }
        });
        wait->start(100);
    }

    // Runs the function filed under a key by dialogs() or progress(); for those from dialogs() it
    // is the very function the button runs. An unknown key does nothing. Besides the names listed
    // for --open, "danger" is filed too.
    void open(const QString &which)
    {
        auto it = m_openers.find(which);
        if (it != m_openers.end())
            it.value()();
    }

private:
    // Wraps the content in a titled card and appends it to the page; the layouts take over
    // ownership on the way. The outer card, not the content, is filed under the key, so scrollTo()
    // shows the heading as well.
    void addSection(const QString &key, const QString &title, QWidget *content)
    {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(22, 18, 22, 22);
        layout->setSpacing(12);
        QLabel *head = kitText(title, TextRole::CardTitle);
        layout->addWidget(head);
        layout->addWidget(content);
        QFrame *card = webCard(box);
        m_sections.insert(key, card);
        m_column->addWidget(card);
    }

    // Lays widgets side by side and makes them children of the returned box. With stretch on, a
    // trailing spacer takes the spare width and the widgets stay packed to the left; with it off
    // they share the full width, as the tiles of figures() do.
    static QWidget *row(const QList<QWidget *> &widgets, int spacing = 10, bool stretch = true)
    {
        auto *box = new QWidget;
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        for (QWidget *w : widgets)
            layout->addWidget(w);
        if (stretch)
            layout->addStretch();
        return box;
    }

    // The vertical counterpart of row(), with no trailing spacer: spare height goes to the widgets
    // themselves, so stacks that must not grow are placed with AlignTop by their grid.
    static QWidget *stack(const QList<QWidget *> &widgets, int spacing = 0)
    {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        for (QWidget *w : widgets)
            layout->addWidget(w);
        return box;
    }

    static QLabel *caption(const QString &text)
    {
        return kitText(text, TextRole::Caption);
    }

    QWidget *buttons()
    {
        // A factory of handlers: each call copies its text into a new closure, so every button
        // names itself in its toast.
        auto pressed = [this](const QString &what) { return [this, what] { toast(what + QStringLiteral(" pressed")); }; };
        const QColor green(0x16, 0x65, 0x34), teal(0x0F, 0x76, 0x6E), purple(0x6D, 0x28, 0xD9);
        WebKit::BtnOptions primary;
        primary.primary = true;
        // Copied from the plain filled options, so this button differs from Save by its icon
        // alone.
        WebKit::BtnOptions primaryIcon = primary;
        primaryIcon.icon = plusIcon(Qt::white);
        WebKit::BtnOptions danger;
        danger.danger = true;
        danger.icon = trashIcon(Qt::white);
        WebKit::BtnOptions greenFilled;
        greenFilled.primary = true;
        greenFilled.color = green;
        greenFilled.icon = checkIcon(Qt::white);
        WebKit::BtnOptions tealOutlined;
        tealOutlined.color = teal;
        WebKit::BtnOptions purpleOutlined;
        purpleOutlined.color = purple;
        purpleOutlined.icon = chartIcon(purple);
        WebKit::BtnOptions outlinedIcon;
        outlinedIcon.icon = personIcon(KitColors::ink);

        // A null handler in place of a function is what makes the two "Disabled" buttons. There is
        // one in each group, so the disabled look can be seen both filled and outlined.
        return stack(
            {caption(QStringLiteral("FILLED")),
             row({btn(QStringLiteral("Save"), pressed(QStringLiteral("Save")), primary),
                  btn(QStringLiteral("New Visit"), pressed(QStringLiteral("New Visit")), primaryIcon),
                  btn(QStringLiteral("Approve Claim"), pressed(QStringLiteral("Approve Claim")), greenFilled),
                  btn(QStringLiteral("Void Invoice"), pressed(QStringLiteral("Void Invoice")), danger),
                  btn(QStringLiteral("Disabled"), nullptr, primary)}),
             caption(QStringLiteral("OUTLINED")),
             row({btn(QStringLiteral("Cancel"), pressed(QStringLiteral("Cancel"))),
                  btn(QStringLiteral("Assign Doctor"), pressed(QStringLiteral("Assign Doctor")), outlinedIcon),
                  btn(QStringLiteral("Refresh"), pressed(QStringLiteral("Refresh")), tealOutlined),
                  btn(QStringLiteral("Reports"), pressed(QStringLiteral("Reports")), purpleOutlined),
                  btn(QStringLiteral("Disabled"), nullptr)})},
            10);
    }

    QWidget *inputs()
    {
        auto *grid = new QWidget;
        auto *layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setHorizontalSpacing(24);
        layout->setVerticalSpacing(0);

        // The values in these options are, in order, the hint, the number of lines, number input,
        // one left at its default, and the fixed width, which is 140 for the code field and 0 for
        // the others.
        auto *name = tf(WebKit::TfOptions{QStringLiteral("First and last name"), 1, false, {}, 0});
        name->setText(QStringLiteral("Aisha Nakato"));
        auto *phone = tf(WebKit::TfOptions{QStringLiteral("e.g. 0772 123456"), 1, true, {}, 0});
        auto *search = tf(WebKit::TfOptions{QStringLiteral("Search by name, code or phone…"), 1, false, {}, 0});
        auto *notes = tf(WebKit::TfOptions{QStringLiteral("Clinical notes"), 3, false, {}, 0});
        auto *code = tf(WebKit::TfOptions{QStringLiteral("Code"), 1, false, {}, 140});
        const Options wards = {{QStringLiteral("W1"), QStringLiteral("Maternity Ward")},
                               {QStringLiteral("W2"), QStringLiteral("Paediatrics")},
                               {QStringLiteral("W3"), QStringLiteral("Surgical Ward")}};
        // "W2" is among the options, so Paediatrics is chosen at the start. The handler takes an
        // optional because a change may carry no value; the toast then says "none".
        QComboBox *ward = dd(QStringLiteral("W2"), wards, [this](std::optional<QString> v) {
            toast(QStringLiteral("Ward: ") + v.value_or(QStringLiteral("none")));
        });
        // No ward has the code W9: this shows how the drop-down looks when the value it is given
        // is not on offer.
        QComboBox *unchosen = dd(QStringLiteral("W9"), wards, [](std::optional<QString>) {});
        auto *password = new PasswordField(QStringLiteral("Password"), QStringLiteral("At least 8 characters"));
        password->setText(QStringLiteral("s3cret-pass"));

        auto cellOf = [](const QList<QWidget *> &widgets) { return stack(widgets); };
        const Qt::Alignment top = Qt::AlignTop;
        // Top alignment keeps the shorter cell of a row at its natural height; without it a cell
        // is given the whole height of the row and its stack spreads out. The width is still
        // filled, as no horizontal flag is set.
        layout->addWidget(cellOf({lbl(QStringLiteral("Full name")), name}), 0, 0, top);
        layout->addWidget(cellOf({lbl(QStringLiteral("Phone (number input)")), phone}), 0, 1, top);
        layout->addWidget(cellOf({lbl(QStringLiteral("Ward")), ward}), 1, 0, top);
        layout->addWidget(cellOf({lbl(QStringLiteral("Drop-down with no matching value")), unchosen}), 1, 1, top);
        layout->addWidget(cellOf({lbl(QStringLiteral("Search")), search}), 2, 0, top);
        layout->addWidget(cellOf({lbl(QStringLiteral("Password")), password}), 2, 1, top);
        layout->addWidget(cellOf({lbl(QStringLiteral("Notes (three lines)")), notes}), 3, 0, top);
        layout->addWidget(cellOf({lbl(QStringLiteral("Fixed width")), code,
                                  lbl(QStringLiteral("Message bar")),
                                  messageBar(QStringLiteral("Enter an amount above 0 to continue.")),
                                  caption(QStringLiteral("An empty message bar keeps its room:")), messageBar(QString())}),
                          3, 1, top);
        layout->setColumnStretch(0, 1);
        layout->setColumnStretch(1, 1);
        return grid;
    }

    QWidget *figures()
    {
        // Stretch is off, so the four tiles divide the full width between them instead of being
        // packed to the left.
        return row({stat(QStringLiteral("Patients today"), QStringLiteral("128")),
                    stat(QStringLiteral("Collected"), QStringLiteral("UGX 4,385,000"), QColor(0x16, 0x65, 0x34)),
                    stat(QStringLiteral("Outstanding"), QStringLiteral("UGX 912,500"), QColor(0xDC, 0x26, 0x26),
                         QColor(0xFE, 0xCA, 0xCA)),
                    stat(QStringLiteral("Waiting"), QStringLiteral("17"), QColor(0x1D, 0x4E, 0xD8))},
                   14, false);
    }

    QWidget *badges()
    {
        QList<QWidget *> status;
        for (const char *s : {"ACTIVE", "SUSPENDED", "OVERDUE", "DISCHARGED"})
            status << statusBadge(QString::fromLatin1(s));
        QList<QWidget *> network;
        // The codes stand in the order of the colour classes named in the caption below, one code
        // for each class; keep the two in step.
        for (const char *s : {"EXPIRED", "RENEWAL_PENDING", "IN_PROGRESS", "VERIFIED", "UNKNOWN_STATE"})
            network << NetKit::nbadge(QString::fromLatin1(s));
        QList<QWidget *> plain{webBadge(QStringLiteral("Outlined")),
                               webBadge(QStringLiteral("Filled, no outline"), QColor(0x1D, 0x4E, 0xD8), Qt::white, false),
                               webBadge(QStringLiteral("3 pending"), QColor(0xFE, 0xF3, 0xC7), QColor(0x92, 0x40, 0x0E), false),
                               webBadge(QStringLiteral("Fully Paid"), QColor(0xDC, 0xFC, 0xE7), QColor(0x16, 0x65, 0x34), false)};
        return stack({caption(QStringLiteral("STATUS BADGES")), row(status, 8),
                      caption(QStringLiteral("NETWORK STATUS CLASSES: RED, AMBER, BLUE, GREEN, GREY")), row(network, 8),
                      caption(QStringLiteral("PLAIN BADGES")), row(plain, 8)},
                     10);
    }

    QWidget *navigation()
    {
        auto *shown = center(QStringLiteral("Invoices: choose another tab above."));
        shown->setContentsMargins(0, 8, 0, 0);
        // The handler below lives in the tab bar, a separate widget from the label, so it holds
        // the label by QPointer and tests it on each tap.
        QPointer<QLabel> label = shown;
        // The screen owns the selection: the tap is reported, and the screen selects.
        auto tabs = std::make_shared<QPointer<WebTabs>>();
        // The handler needs the tab bar that this very call creates, so it looks it up through the
        // shared holder, filled right after the call returns. A tap that finds the bar or the
        // label gone is ignored. Index 1 starts on Invoices, matching the label's first text.
        WebTabs *live = webTabs({QStringLiteral("Overview"), QStringLiteral("Invoices"), QStringLiteral("Payments"),
                                 QStringLiteral("Insurance"), QStringLiteral("Audit log")},
                                1, [tabs, label](int i) {
                                    if (!*tabs || !label)
                                        return;
                                    (*tabs)->setSelected(i);
                                    // The text is taken from the tab itself, so tab 2 gives
                                    // "Payments: choose another tab above." without a second list
                                    // of names.
                                    label->setText((*tabs)->tabs().at(i)->text() +
                                                   QStringLiteral(": choose another tab above."));
                                });
        *tabs = live;
        return stack({webTitle(QStringLiteral("Billing"),
                               QStringLiteral("Invoices, payments and claims of Kampala Road Clinic")),
                      live, shown, heading(QStringLiteral("Patient"), personIcon(KitColors::ink)),
                      heading(QStringLiteral("Section heading without an icon")),
                      center(QStringLiteral("No visits recorded yet."))},
                     14);
    }

    QWidget *tables()
    {
        // Columns are plain values, copied into each table's list, so the invoice, patient, amount
        // and status columns are set up once here and used in several tables below.
        Column number = col(QStringLiteral("Invoice"), 2, "number");
        number.bold = true;
        Column patient = col(QStringLiteral("Patient"), 3, "patient");
        Column time;
        time.header = QStringLiteral("Time");
        time.flex = 2;
        time.text = [](const json::object &r) { return webTime(jf(r, "date")); };
        Column amount;
        amount.header = QStringLiteral("Amount");
        amount.flex = 2;
        amount.align = Qt::AlignRight | Qt::AlignVCenter;
        amount.text = [](const json::object &r) { return ugx(jmoney(jf(r, "amount"))); };
        amount.color = [](const json::object &r) -> std::optional<QColor> {
            // From one million shillings up, the boundary included, the amount turns red; of the
            // four samples only INV-24033 with 1,240,000 does. nullopt leaves the cell its usual
            // colour.
            if (jmoney(jf(r, "amount")) >= Money::shillings(1000000))
                return QColor(0xDC, 0x26, 0x26);
            return std::nullopt;
        };
        Column status;
        status.header = QStringLiteral("Status");
        status.flex = 2;
        status.kind = CellKind::Badge;
        // The badge's text and its colours are two separate functions, and both start from the raw
        // status code of the record.
        status.text = [](const json::object &r) { return jtext(jf(r, "status")); };
        status.badgeColors = [](const json::object &r) { return WebKit::statusColors(jtext(jf(r, "status"))); };

        RecordsTable *plain = table({number, patient, time, amount, status}, invoices());

        WebKit::TableOptions tappable;
        tappable.head = QColor(0xDB, 0xEA, 0xFE);
        // The handler is given a row number, not a record. The number fits invoices() because the
        // table was filled from that same list; a table over other records would need its own
        // lookup.
        tappable.onTap = [this](int row) {
            toast(QStringLiteral("Opened ") + jtext(jf(invoices().at(size_t(row)), "number")));
        };
        RecordsTable *tap = table({number, patient, amount}, invoices(), tappable);

        Column test = col(QStringLiteral("Test"), 3, "testName");
        const QString notes = QStringLiteral("<p>Peripheral film: <b>microcytic hypochromic</b> red cells.</p>"
                                             "<p>Target cells seen.</p><div>Advise iron studies &amp; review.</div>");
        // The notes are given once for the whole column, since the report text is not a field of
        // the records below.
        Column result = resultColumn(QStringLiteral("Result"), 3, notes);
        Column unit = col(QStringLiteral("Unit"), 1, "unit");
        Column range = col(QStringLiteral("Ref. Range"), 2, "referenceRange");
        Column flag = col(QStringLiteral("Flag"), 1, "flag");
        // One row for each case of the result cell: an ordinary value, the words "See report", and
        // an empty result.
        const Records lab = {
            rec({{"testName", "Haemoglobin"}, {"result", "9.8"}, {"unit", "g/dL"}, {"referenceRange", "12 - 16"},
                 {"flag", "LOW"}}),
            rec({{"testName", "Blood film"}, {"result", "See report"}, {"unit", ""}, {"referenceRange", ""},
                 {"flag", "NORMAL"}}),
            rec({{"testName", "Malaria RDT"}, {"result", ""}, {"unit", ""}, {"referenceRange", "Negative"},
                 {"flag", "NORMAL"}}),
        };
        RecordsTable *labTable = table({test, result, unit, range, flag}, lab);

        Column when;
        when.header = QStringLiteral("Time");
        when.flex = 2;
        when.text = [](const json::object &r) { return webTime(jf(r, "date")); };
        // The same columns are used twice, here with the four invoices and below with no records;
        // the text passed first is what a table without rows has to say.
        QFrame *full = webTable(QStringLiteral("No appointments scheduled for today."),
                                {when, col(QStringLiteral("Patient"), 3, "patient"), status}, invoices());
        QFrame *empty = webTable(QStringLiteral("No appointments scheduled for today."),
                                 {when, col(QStringLiteral("Patient"), 3, "patient"), status}, {});

        return stack({caption(QStringLiteral("TABLE WITH A BADGE COLUMN")), plain,
                      caption(QStringLiteral("TAPPABLE ROWS, TINTED HEADER")), tap,
                      caption(QStringLiteral("LAB RESULTS: A \"SEE REPORT\" CHIP AND AN EMPTY RESULT")), labTable,
                      caption(QStringLiteral("CARD TABLE")), full, caption(QStringLiteral("CARD TABLE, EMPTY")), empty},
                     10);
    }

    QWidget *cards()
    {
        CardSpec spec;
        spec.title = [](const json::object &r) { return jtext(jf(r, "patient")); };
        // Has to agree with the function below, which returns two texts for every record.
        spec.lineCount = 2;
        spec.lines = [](const json::object &r) {
            return QStringList{jtext(jf(r, "visitNumber")) + QStringLiteral(" · ") + jtext(jf(r, "department"))
                                   + QStringLiteral(" · ") + jtext(jf(r, "doctor")),
                               QStringLiteral("Waiting %1 min").arg(jtext(jf(r, "waited")))};
        };
        // The status pill comes first, then the insurer if there is one, and an emergency is put
        // in front of both. The code DENIED is borrowed for its look, with "Emergency" as the
        // words. Visit v73 is WAITING, insured with Jubilee and an emergency (73 % 23 = 4), so its
        // pills are emergency, status, insurer.
        spec.pills = [](const json::object &r) {
            QList<Pill> pills{Pill::network(jtext(jf(r, "status")))};
            if (const QString insurer = jtext(jf(r, "insurer")); !insurer.isEmpty())
                pills << Pill::chip(insurer);
            if (isTrue(jf(r, "emergency")))
                pills.prepend(Pill::network(QStringLiteral("DENIED"), QStringLiteral("Emergency")));
            return pills;
        };
        spec.highlight = [](const json::object &r) { return isTrue(jf(r, "emergency")); };
        // Offers a next step in two states, waiting and in progress; the others, such as
        // COMPLETED, get an empty text.
        spec.action = [](const json::object &r) {
            const QString status = jtext(jf(r, "status"));
            return status == QLatin1String("WAITING")       ? QStringLiteral("Call in")
                   : status == QLatin1String("IN_PROGRESS") ? QStringLiteral("Resume")
                                                            : QString();
        };
        spec.onAction = [this](int, const json::object &r) {
            toast(QStringLiteral("Called in ") + jtext(jf(r, "patient")));
        };
        spec.onTap = [this](int, const json::object &r) {
            toast(QStringLiteral("Opened visit ") + jtext(jf(r, "visitNumber")));
        };
        // All 2,000 visits are handed over at once. The fixed height keeps the list a view onto
        // them, scrolled inside itself, instead of a card many pages long.
        auto *list = new CardList(spec, queue(2000));
        list->setFixedHeight(470);
        return stack({caption(QStringLiteral("A DAY'S QUEUE: 2,000 CARDS, PAINTED (ARROWS, HOME/END, ENTER; EMERGENCIES "
                                             "HIGHLIGHTED)")),
                      list},
                     10);
    }

    QWidget *rows()
    {
        auto pressed = [this](const QString &what) { return [this, what] { toast(what); }; };
        QList<ListRow *> listed;
        // One sample row. The action is null for a row without a button, which the loop tests
        // before adding one. Titles and subtitles are read as UTF-8 because of the "·" in them;
        // the status codes are plain ASCII.
        struct Row
        {
            const char *title, *subtitle, *status, *action;
            bool highlight;
        };
        const Row samples[] = {
            {"Full blood count", "Aisha Nakato · PT-7100 · ordered 9:12 AM", "PENDING", "Enter result", false},
            {"Malaria RDT", "Joseph Okello · PT-7101 · urgent · ordered 9:40 AM", "OVERDUE", "Enter result", true},
            {"Urinalysis", "Grace Atim · PT-7102 · ordered 10:05 AM", "COMPLETED", nullptr, false},
            {"Lipid profile", "", "IN_PROGRESS", nullptr, false},
        };
        for (const Row &r : samples) {
            const QString title = QString::fromUtf8(r.title);
            ListRow *row = listRow(title, QString::fromUtf8(r.subtitle), pressed(QStringLiteral("Opened ") + title));
            row->setHighlighted(r.highlight);
            row->addTrailing(NetKit::nbadge(QString::fromLatin1(r.status)));
            if (r.action)
                row->addTrailing(btn(QString::fromUtf8(r.action), pressed(QString::fromUtf8(r.action))));
            listed << row;
        }
        QFrame *list = listCard(listed);

        QList<QWidget *> chips;
        for (const char *test : {"Full blood count", "Malaria RDT", "Urinalysis", "Blood sugar (RBS)", "HIV test",
                                 "Lipid profile", "Liver function", "Renal function", "Widal", "H. pylori",
                                 "Pregnancy test", "Stool analysis", "Sickle cell", "Blood grouping"}) {
            // An ordinary push button: the "kit" property marks it for the chip look of the
            // application's style sheet, so it needs no class of its own.
            auto *chip = new QPushButton(QString::fromUtf8(test));
            chip->setProperty("kit", "chip");
            chip->setCursor(Qt::PointingHandCursor);
            // The chip is both sender and context, so the connection and the handler's copy of the
            // text go when the chip does.
            QObject::connect(chip, &QPushButton::clicked, chip, pressed(QString::fromUtf8(test)));
            chips << chip;
        }
        chips << btn(QStringLiteral("Add test"), pressed(QStringLiteral("Add test")));
        QWidget *wrapping = flowRow(chips);

        QList<QWidget *> tiles;
        // Only the first pair spells out its type; the list takes its element type from it, and
        // the braces after it are read as the same pair of C strings.
        for (const auto &[label, value] : {std::pair{"Waiting", "17"}, {"With doctor", "6"}, {"At the lab", "9"},
                                           {"At the pharmacy", "4"}, {"To pay", "11"}, {"Done today", "128"}}) {
            QWidget *tile = stat(QString::fromUtf8(label), QString::fromUtf8(value));
            // Each tile keeps 190 pixels, so what changes with the window is the number of tiles
            // in a line and not their width.
            tile->setFixedWidth(190);
            tiles << tile;
        }
        QWidget *wrappingTiles = flowRow(tiles, 12, 12);

        return stack({caption(QStringLiteral("COMPACT ROWS: TITLE, GREY SUBTITLE, TRAILING CONTROLS, ONE HIGHLIGHTED")),
                      list, caption(QStringLiteral("A WRAPPING ROW OF CHIPS AND A BUTTON")), wrapping,
                      caption(QStringLiteral("A WRAPPING ROW OF TILES")), wrappingTiles},
                     10);
    }

    QWidget *bigTable()
    {
        Column number = col(QStringLiteral("Invoice"), 2, "number");
        number.bold = true;
        Column patient = col(QStringLiteral("Patient"), 3, "patient");
        Column date;
        date.header = QStringLiteral("Date");
        date.flex = 2;
        date.text = [](const json::object &r) { return jd(jf(r, "date")); };
        Column amount;
        amount.header = QStringLiteral("Amount");
        amount.flex = 2;
        amount.align = Qt::AlignRight | Qt::AlignVCenter;
        amount.text = [](const json::object &r) { return ugx(Money::of(jf(r, "amount"))); };
        Column status;
        status.header = QStringLiteral("Status");
        status.flex = 2;
        status.kind = CellKind::Badge;
        // The cell shows the friendly wording, but the colours below are looked up by the raw
        // code. Keep the two apart: the displayed text is not a status code.
        status.text = [](const json::object &r) { return NetKit::friendly(jtext(jf(r, "status"))); };
        status.badgeColors = [](const json::object &r) { return WebKit::statusColors(jtext(jf(r, "status"))); };
        Column result = resultColumn(QStringLiteral("Result"), 2,
                                     QStringLiteral("<p>Peripheral film: normocytic red cells.</p>"));
        Column receive;
        receive.header = QString();
        receive.flex = 2;
        // The button is a kind of cell: its caption is the same for every row, and the press
        // handler gets the record of the row pressed, from which the toast takes the invoice
        // number.
        receive.kind = CellKind::Button;
        receive.align = Qt::AlignRight | Qt::AlignVCenter;
        receive.text = [](const json::object &) { return QStringLiteral("Receive"); };
        receive.onPress = [this](int, const json::object &r) {
            toast(QStringLiteral("Receive payment for ") + jtext(jf(r, "number")));
        };
        RecordsTable *big = table({number, patient, date, amount, status, result, receive}, manyInvoices(10000));
        // This and the fixed height go together: the table no longer takes its height from its
        // rows, which for 10,000 of them would be far beyond a page, and scrolls inside 420
        // pixels.
        big->setFitToRows(false);
        big->setFixedHeight(420);
        return stack({caption(QStringLiteral("10,000 INVOICES: BADGE, CHIP AND BUTTON CELLS PAINTED, NO WIDGET PER ROW")),
                      big},
                     10);
    }

    QWidget *searchDemo()
    {
        SearchBox::Options options;
        options.hint = QStringLiteral("Name or patient number…");
        // Two characters before a search begins, as the help text beside the box says.
        options.minChars = 2;
        options.busyText = QStringLiteral("Searching…");
        options.emptyText = QStringLiteral("No patients found.");
        options.title = [](const json::object &r) {
            return jtext(jf(r, "name")) + QStringLiteral("  #") + jtext(jf(r, "patientNumber"));
        };
        options.subtitle = [](const json::object &r) {
            return jtext(jf(r, "phone")) + QStringLiteral(" · ") + jtext(jf(r, "village"));
        };
        // The box knows nothing of findPatients(); it gets a function from the typed text to a
        // task of records. The text is moved on into the coroutine, whose own parameter keeps it
        // during the wait.
        auto *box = new SearchBox([](QString text) { return findPatients(std::move(text)); }, options);
        m_search = box;
        QLabel *picked = caption(QStringLiteral("Nothing chosen yet."));
        QPointer<QLabel> echo = picked;
        // Runs when an offer is taken. The box is captured by plain pointer, since the handler is
        // stored in the box itself; the label beside it is a separate widget, so it is held by
        // QPointer and tested. The field ends up with the name alone, without the number its offer
        // showed.
        box->setOnChosen([this, box, echo](const json::object &r) {
            box->setText(jtext(jf(r, "name")));
            if (echo)
                echo->setText(QStringLiteral("Chosen: ") + jtext(jf(r, "name")) + QStringLiteral(" #")
                              + jtext(jf(r, "patientNumber")));
            toast(QStringLiteral("Chose ") + jtext(jf(r, "name")));
        });
        auto *left = stack({lbl(QStringLiteral("Find a patient")), box, picked}, 6);
        left->setFixedWidth(440);
        auto *help = stack({caption(QStringLiteral("TYPE TWO LETTERS, E.G. \"AK\" OR \"7105\"")),
                            caption(QStringLiteral("↓ ↑ move through the offers · Enter takes one · Esc closes them")),
                            caption(QStringLiteral("Only the reply to the newest text is shown."))},
                           6);
        auto *both = row({left, help}, 32);
        both->setMinimumHeight(420); // room for the offers under the field in the screenshots
        both->layout()->setAlignment(left, Qt::AlignTop);
        both->layout()->setAlignment(help, Qt::AlignTop);
        return both;
    }

    QWidget *forms()
    {
        QPointer<QWidget> holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        // The holder and its layout must be stored before the first redrawDeposit(), which returns
        // at once without a holder and puts the form into this layout.
        m_depositHolder = holder;
        m_depositLayout = layout;
        redrawDeposit();

        QWidget *result = resultBox(QStringLiteral("Deposit recorded"),
                                    {{QStringLiteral("Patient:"), QStringLiteral("Aisha Nakato")},
                                     {QStringLiteral("Date:"), jd(json::value("2025-03-05T14:32:00"), true)},
                                     {QStringLiteral("Method:"), methodLabel(QStringLiteral("MOMO_MANUAL"))},
                                     {QStringLiteral("Reference:"), QStringLiteral("MTN-7781203")}},
                                    QStringLiteral("Deposited"), ugx(Money::shillings(250000)), QStringLiteral("New Balance"),
                                    ugx(Money::shillings(410000)));
        auto *left = stack({caption(QStringLiteral("DEPOSIT FORM (LIVE: AMOUNT REDRAWS, METHOD IS KEPT)")), holder}, 4);
        // The echo label is created and stored in the middle of the list, after the first form has
        // been built. Should updateEcho() run before this point, it finds a null pointer and does
        // nothing.
        auto *right = stack({caption(QStringLiteral("RESULT PANEL")), result, m_depositEcho = caption(QString())}, 10);
        // The expanding spacer takes the height left over, so the panel and the echo line stay at
        // the top of their column.
        right->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        auto *both = new QWidget;
        auto *h = new QHBoxLayout(both);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(28);
        h->addWidget(left, 1);
        h->addWidget(right, 1);
        return both;
    }

    // Builds the deposit form anew around the kept fields and m_method. The form's two callbacks
    // close the circle: a change of method is stored and echoed, and a request to redraw comes
    // back here, where the next form starts from the stored method. On the first call the layout
    // is empty, takeAt(0) gives null and there is no old form to remove.
    void redrawDeposit()
    {
        if (!m_depositHolder)
            return;
        // Rebuilt like a dialog body: the new form takes the kept fields, the old one goes later.
        QLayoutItem *old = m_depositLayout->takeAt(0);
        // Built while the old form still exists: the fields move to their new parent first, so
        // they are no longer among the old form's children when it is deleted. Deleting first
        // would take them, and the typed text, along.
        QWidget *form = depositForm(m_amount, m_reference, m_notes, m_method,
                                    [this](const QString &m) {
                                        m_method = m;
                                        updateEcho();
                                    },
                                    [this] {
                                        updateEcho();
                                        redrawDeposit();
                                    });
        m_depositLayout->addWidget(form);
        if (old) {
            // The redraw is asked for from inside the old form, so the form must live until its
            // handlers have returned; deleteLater() leaves the deletion to the event loop.
            if (old->widget())
                old->widget()->deleteLater();
            // This frees the layout's item only; an item does not own its widget, which is why the
            // widget is dealt with separately above.
            delete old;
        }
    }

    // Shows what the form would record at this moment, read from the kept amount field and
    // m_method. A text that Money::parse() gives no value for is shown as a zero amount.
    void updateEcho()
    {
        if (m_depositEcho)
            m_depositEcho->setText(QStringLiteral("Would record %1 by %2")
                                       .arg(ugx(Money::parse(m_amount->text()).value_or(Money())),
                                            methodLabel(m_method)));
    }

    QWidget *dialogs()
    {
        // Makes a button and files its function under the key, so a press and --open run the same
        // code. The insert must come first, as it copies the function; the btn() call then moves
        // the original away and leaves nothing to copy.
        auto add = [this](const QString &key, const QString &label, std::function<void()> open, bool primary = false) {
            m_openers.insert(key, open);
            WebKit::BtnOptions options;
            options.primary = primary;
            return btn(label, std::move(open), options);
        };
        QWidget *first = row(
            {add(QStringLiteral("dialog"), QStringLiteral("Deposit dialog"),
                 [this] {
                     // New fields for every opening, so the dialog starts empty, unlike the form
                     // on the page with its kept fields. They are made outside the body function
                     // because that takes part in each redraw, and fields made inside it would
                     // lose their text.
                     auto *amount = tf(), *reference = tf();
                     auto *notes = tf(WebKit::TfOptions{QString(), 2, false, {}, 0});
                     for (TextField *f : {amount, reference, notes})
                         f->setParent(this);
                     // The chosen method has to outlive this function and be seen by three
                     // closures: the body reads it, its change handler writes it and the confirm
                     // handler reports it. The shared pointer gives them one value; separate
                     // copies would leave the other two at "CASH".
                     auto method = std::make_shared<QString>(QStringLiteral("CASH"));
                     WebKit::DialogOptions options;
                     options.width = 400;
                     // Asks for an amount before the dialog can be confirmed. The test is for
                     // emptiness only; reading the text as money is left to Money::parse() in the
                     // confirm handler.
                     options.enabled = [amount] { return !amount->text().isEmpty(); };
                     spawn(this, dialog(
                         QStringLiteral("Deposit to ANC Account"),
                         [this, amount, reference, notes, method](std::function<void()> redraw) {
                             return depositForm(amount, reference, notes, *method,
                                                [method](const QString &m) { *method = m; }, redraw);
                         },
                         QStringLiteral("Record Deposit"),
                         [this, amount, method] {
                             // The confirm handler has to return a task, which is why the toast
                             // goes through say() instead of being called directly.
                             return say(this, QStringLiteral("Deposit of %1 by %2 recorded")
                                                  .arg(ugx(Money::parse(amount->text()).value_or(Money())),
                                                       methodLabel(*method)));
                         },
                         options));
                 },
                 true),
             add(QStringLiteral("danger"), QStringLiteral("Destructive dialog"),
                 [this] {
                     WebKit::DialogOptions options;
                     options.destructive = true;
                     options.titleColor = KitColors::red;
                     spawn(this, dialog(
                         QStringLiteral("Void invoice INV-24033?"),
                         [this](std::function<void()>) {
                             return center(QStringLiteral("The invoice and its 3 lines will be voided. "
                                                          "Payments already received stay on the patient's wallet."));
                         },
                         QStringLiteral("Void Invoice"),
                         [this] { return say(this, QStringLiteral("Invoice voided")); },
                         options));
                 }),
             add(QStringLiteral("info"), QStringLiteral("Info dialog"),
                 [this] {
                     // The panel is passed as a function that builds it, so none exists before the
                     // dialog is opened and each opening makes a new one.
                     spawn(this, info(QStringLiteral("Deposit Successful"), [this] {
                         return resultBox(QStringLiteral("Deposit recorded"),
                                          {{QStringLiteral("Receipt #:"), QStringLiteral("RC-000412")},
                                           {QStringLiteral("Method:"), QStringLiteral("Cash")}},
                                          QStringLiteral("Deposited"), ugx(Money::shillings(50000)), QStringLiteral("New ANC Balance"),
                                          ugx(Money::shillings(135000)));
                     }));
                 }),
             add(QStringLiteral("form"), QStringLiteral("Form dialog"),
                 [this] {
                     FormDialogOptions options;
                     options.okLabel = QStringLiteral("Create");
                     // Secret fields are named by their label, so this text must equal the last
                     // label in the list below to the letter.
                     options.secret = {QStringLiteral("Temporary password")};
                     spawn(this, askForm(this, QStringLiteral("New staff account"),
                                         {QStringLiteral("Full name"), QStringLiteral("Email"),
                                          QStringLiteral("Start date (YYYY-MM-DD)"),
                                          QStringLiteral("Temporary password")},
                                         options));
                 })},
            10);

        QWidget *second = row(
            {add(QStringLiteral("date"), QStringLiteral("Pick a date"),
                 [this] { spawn(this, askDate(this)); }),
             add(QStringLiteral("patient"), QStringLiteral("Pick a patient"),
                 [this] { spawn(this, askPatient(this)); }),
             add(QStringLiteral("report"), QStringLiteral("See report"),
                 [this] {
                     spawn(this, seeReport(QStringLiteral("Blood film"),
                                            QStringLiteral("<p>Peripheral film: microcytic hypochromic red cells."
                                                           "</p><p>Target cells seen.</p><div>Advise iron studies "
                                                           "&amp; review in 2 weeks.</div>")));
                 }),
             add(QStringLiteral("no-notes"), QStringLiteral("Report without notes"),
                 [this] { spawn(this, seeReport(QString(), QString())); })},
            10);

        // The rows are given as a function, so they can be made when an export is asked for and
        // not when the page is built.
        QWidget *files = exportButtons(QStringLiteral("Invoices"), QStringLiteral("5 March 2025"), [] {
            Rows rows = WebKit::autoRows(invoices());
            return rows;
        });
        // Fixed in both directions, so the export buttons keep to the size they ask for and the
        // row does not stretch them.
        files->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QWidget *print = btn(QStringLiteral("Print summary"), [this] {
            // Rows of unequal length make up the printout: a single cell is the heading of a
            // block, the row after it names the columns, and the empty row parts the payments from
            // the visits.
            printRows(QStringLiteral("Daily summary"), QStringLiteral("Kampala Road Clinic · 5 March 2025"),
                      {{QStringLiteral("Payments")},
                       {QStringLiteral("Method"), QStringLiteral("Count"), QStringLiteral("Amount")},
                       {QStringLiteral("Cash"), QStringLiteral("41"), ugx(Money::shillings(2310000))},
                       {QStringLiteral("Mobile Money"), QStringLiteral("18"), ugx(Money::shillings(1655000))},
                       {},
                       {QStringLiteral("Visits")},
                       {QStringLiteral("Type"), QStringLiteral("Count")},
                       {QStringLiteral("Outpatient"), QStringLiteral("112")},
                       {QStringLiteral("Inpatient"), QStringLiteral("16")}});
        });
        return stack({caption(QStringLiteral("DIALOGS")), first, caption(QStringLiteral("PICKERS AND REPORTS")), second,
                      caption(QStringLiteral("EXPORT AND PRINT")), row({files, print})},
                     10);
    }

    QWidget *icons()
    {
        auto *grid = new QWidget;
        auto *layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setHorizontalSpacing(8);
        layout->setVerticalSpacing(6);
        const QList<Icon> all = KitIcons::all();
        constexpr int columns = 8;
        for (int i = 0; i < all.size(); ++i) {
            auto *cell = new QWidget;
            auto *row = new QHBoxLayout(cell);
            row->setContentsMargins(0, 2, 0, 2);
            row->setSpacing(8);
            auto *glyph = new QLabel;
            // Every ninth icon is painted blue, which shows that the colour is given at the time
            // of drawing. With eight columns the blue ones run diagonally: icon 0 at row 0, column
            // 0, icon 9 at row 1, column 1, icon 18 at row 2, column 2.
            glyph->setPixmap(KitIcons::icon(all.at(i), i % 9 == 0 ? KitColors::blue : KitColors::ink).pixmap(20, 20));
            glyph->setFixedSize(20, 20);
            row->addWidget(glyph);
            // Named by its file, so an icon added to the set is listed without a second list here.
            row->addWidget(kitText(QFileInfo(KitIcons::path(all.at(i))).baseName(), TextRole::Note), 1);
            // Fills the grid row by row: icon 10 goes to row 10 / 8 = 1, column 10 % 8 = 2.
            layout->addWidget(cell, i / columns, i % columns);
        }
        WebKit::BtnOptions primary;
        primary.primary = true;
        primary.icon = plusIcon(KitColors::white);
        WebKit::BtnOptions outlined;
        outlined.icon = KitIcons::icon(Icon::Download, KitColors::ink);
        // Set up like the outlined button; it is the null handler further down, not an option,
        // that disables it. The empty lambda of the other two is a real handler that does nothing,
        // and keeps them enabled.
        WebKit::BtnOptions off;
        off.icon = KitIcons::icon(Icon::Search, KitColors::ink);
        return stack({caption(QStringLiteral("THE ONE ICON SET: SIDEBAR, HEADER, BUTTONS AND FIELDS")), grid,
                      caption(QStringLiteral("ON BUTTONS (A DISABLED BUTTON GREYS ITS ICON)")),
                      row({btn(QStringLiteral("New Patient"), [] {}, primary),
                           btn(QStringLiteral("Download"), [] {}, outlined),
                           btn(QStringLiteral("Search"), nullptr, off)})},
                     10);
    }

    QWidget *smallControls()
    {
        auto *notes = new CountedField(160, 3);
        notes->field()->setHint(QStringLiteral("Reason for the visit"));
        notes->setText(QStringLiteral("Fever for three days, headache and joint pains. No rash."));
        // The text has 33 characters against a limit of 20, so the field is in its over-limit
        // state from the start.
        auto *over = new CountedField(20);
        over->setText(QStringLiteral("Paracetamol 1 g three times a day"));
        // The sixth option, given nowhere else on this page, is the digits-only input the label
        // speaks of.
        auto *price = tf(WebKit::TfOptions{QStringLiteral("0"), 1, true, {}, 0, true});
        price->setText(QStringLiteral("25000"));
        // The first list pairs a code with its label; the second names the rows ticked at the
        // start by their codes, here FEVER and RASH.
        auto *symptoms = new TickRows({{QStringLiteral("FEVER"), QStringLiteral("Fever")},
                                       {QStringLiteral("COUGH"), QStringLiteral("Cough")},
                                       {QStringLiteral("RASH"), QStringLiteral("Rash")},
                                       {QStringLiteral("VOMIT"), QStringLiteral("Vomiting")}},
                                      {QStringLiteral("FEVER"), QStringLiteral("RASH")}, [this](const QStringList &t) {
                                          toast(QStringLiteral("Ticked: ") + t.join(QStringLiteral(", ")));
                                      });
        auto *disabledTick = new TickBox(QStringLiteral("Referred (locked)"));
        disabledTick->setChecked(true);
        disabledTick->setEnabled(false);

        auto *chips = new QWidget;
        auto *chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(0, 0, 0, 0);
        chipRow->setSpacing(8);
        // A button group is exclusive by default, so choosing one method clears the one before.
        // The group is a child of the chips' box and needs no other owner. The loose chips further
        // down join no group, so each goes on and off by itself.
        auto *group = new QButtonGroup(chips);
        for (const char *method : {"Cash", "Mobile Money", "Bank Transfer", "Cheque"}) {
            // Cash is selected at the start, so the group has one choice from the beginning.
            auto *chip = new Chip(QString::fromUtf8(method), QLatin1String(method) == QLatin1String("Cash"));
            group->addButton(chip);
            chipRow->addWidget(chip);
        }
        chipRow->addStretch();
        auto *lockedChip = new Chip(QStringLiteral("Insured"), true);
        lockedChip->setEnabled(false);
        QWidget *looseChips = row({new Chip(QStringLiteral("Urgent")), new Chip(QStringLiteral("Follow-up"), true),
                                   lockedChip},
                                  8);

        auto *vitals = new QWidget;
        auto *vitalsRow = new QHBoxLayout(vitals);
        vitalsRow->setContentsMargins(22, 0, 0, 4);
        vitalsRow->setSpacing(24);
        // The list type is spelled out because nested braces alone do not tell the compiler to
        // make pairs of QStrings.
        for (const auto &[label, value] : QList<QPair<QString, QString>>{{QStringLiteral("Temperature"), QStringLiteral("38.4 °C")},
                                                                         {QStringLiteral("Pulse"), QStringLiteral("96 / min")},
                                                                         {QStringLiteral("Blood pressure"), QStringLiteral("118 / 76")}})
            vitalsRow->addWidget(stack({kitText(label, TextRole::Hint), kitText(value, TextRole::Body)}, 2));
        vitalsRow->addStretch();
        // The last argument is the starting state: the vital signs are unfolded, the past visits
        // folded, so both looks are on the page.
        auto *open = new Collapsible(QStringLiteral("Vital signs"), vitals, true);
        auto *closed = new Collapsible(QStringLiteral("Past visits (4)"), center(QStringLiteral("No past visits.")), false);

        QPushButton *web = btn(QStringLiteral("Open the claims portal"), [this] {
            // The answer tells whether the browser was started, and the toast has words for both
            // outcomes.
            const bool started = openWebAddress(QStringLiteral("https://claims.example.org/portal"));
            toast(started ? QStringLiteral("Opened in the browser") : QStringLiteral("The browser could not be started"));
        }, [] {
            // The options are built in place by a lambda called at once, so they need no name in
            // the surrounding function.
            WebKit::BtnOptions o;
            o.icon = KitIcons::icon(Icon::Link, KitColors::ink);
            return o;
        }());
        QPushButton *refused = btn(QStringLiteral("Try \"javascript:\""), [this] {
            // The same opener with another scheme. The toast depends on its answer alone, so it
            // tells which way the opener decided.
            toast(openWebAddress(QStringLiteral("javascript:alert(1)")) ? QStringLiteral("Opened")
                                                                        : QStringLiteral("Not a web address: nothing opened"));
        });

        auto *grid = new QWidget;
        auto *layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setHorizontalSpacing(28);
        layout->setVerticalSpacing(4);
        const Qt::Alignment top = Qt::AlignTop;
        layout->addWidget(stack({lbl(QStringLiteral("Reason (length counter)")), notes}), 0, 0, top);
        layout->addWidget(stack({lbl(QStringLiteral("Dose (past its limit)")), over,
                                 lbl(QStringLiteral("Price (UGX), digits only")), price}),
                          0, 1, top);
        layout->addWidget(stack({lbl(QStringLiteral("Symptoms (tick-box rows)")), symptoms, disabledTick}), 1, 0, top);
        layout->addWidget(stack({lbl(QStringLiteral("Payment method (selectable chips, one choice)")), chips,
                                 lbl(QStringLiteral("Flags (each on or off; the last one locked)")), looseChips,
                                 lbl(QStringLiteral("Web address opener")), row({web, refused})}),
                          1, 1, top);
        QList<QWidget *> people;
        // A plain name, a single lower-case word, a title with three names, and no name at all, to
        // compare their avatars. For the empty one the first character is the terminating zero, so
        // the caption becomes "(no name)".
        for (const char *name : {"Aisha Nakato", "grace", "Dr. Joseph Okello Mukasa", ""}) {
            QWidget *person = row({avatar(QString::fromUtf8(name), 32),
                                   kitText(*name ? QString::fromUtf8(name) : QStringLiteral("(no name)"), TextRole::Note)},
                                  8, false);
            people << person;
        }
        people << row({toneAvatar(QStringLiteral("RX"), KitColors::Tones::green, 32), kitText(QStringLiteral("a tone"), TextRole::Note)}, 8, false);
        QList<QWidget *> roles;
        // Each role is shown in its own style with its own name, from roleName(), as the text. The
        // list is written out by hand, so a role added to the enum appears here only when it is
        // added to the list as well.
        for (TextRole role : {TextRole::CardTitle, TextRole::ListTitle, TextRole::NameTitle, TextRole::Body, TextRole::Value,
                              TextRole::Warn, TextRole::Hint, TextRole::Note, TextRole::Faint, TextRole::Error,
                              TextRole::Success, TextRole::Caption})
            roles << kitText(QString::fromLatin1(roleName(role)), role);
        layout->addWidget(stack({lbl(QStringLiteral("Avatars with initials")), flowRow(people, 18, 8)}), 2, 0, top);
        layout->addWidget(stack({lbl(QStringLiteral("Text roles (set through the kit property)")), flowRow(roles, 14, 6)}), 2, 1, top);
        layout->setColumnStretch(0, 1);
        layout->setColumnStretch(1, 1);
        return stack({grid, caption(QStringLiteral("COLLAPSIBLE GROUPS")), open, closed}, 10);
    }

    QWidget *progress()
    {
        // The number is the bar's maximum, so a value of 64 out of 100 fills 64 %. A maximum of 0
        // is QProgressBar's sign for work of unknown length and gives the busy bar below.
        QProgressBar *upload = thinProgress(100);
        upload->setValue(64);
        QProgressBar *busy = thinProgress(0);
        auto *spinnerCard = webCard(centredSpinner(QStringLiteral("Loading the lab inbox…")));
        spinnerCard->setMinimumHeight(150);

        // A QCoro task starts at once and runs on after its Task object is destroyed, so the local
        // may end with the handler while the picker is still open. The follow-up range is worked
        // out on each press, from today to 14 days on, so a gallery left open overnight does not
        // offer yesterday.
        auto *pickers = row(
            {btn(QStringLiteral("Pick a day in March 2025"),
                 [this] { auto task = askDay(this, QDate(2025, 3, 14), {QDate(2025, 3, 1), QDate(2025, 3, 31)}); }),
             btn(QStringLiteral("Pick a follow-up (next 14 days)"),
                 [this] { auto task = askDay(this, QDate(), {QDate::currentDate(), QDate::currentDate().addDays(14)}); }),
             btn(QStringLiteral("Pick a time"), [this] { auto task = askTime(this, QTime(8, 30)); })});
        // The keys "day" and "time" are filed by hand, as these buttons are not made by the helper
        // in dialogs(). The range here is narrower than the button's whole month: 3 to 21 March.
        m_openers.insert(QStringLiteral("day"), [this] {
            auto task = askDay(this, QDate(2025, 3, 14), {QDate(2025, 3, 3), QDate(2025, 3, 21)});
        });
        m_openers.insert(QStringLiteral("time"), [this] { auto task = askTime(this, QTime(8, 30)); });

        return stack({caption(QStringLiteral("THIN PROGRESS BAR: 64 %")), upload,
                      caption(QStringLiteral("THIN PROGRESS BAR: BUSY, NO END KNOWN")), busy,
                      caption(QStringLiteral("CENTRED SPINNER")), spinnerCard,
                      caption(QStringLiteral("DAY PICKER WITH FIRST AND LAST DAYS, TIME PICKER")), pickers},
                     10);
    }

    QWidget *chart()
    {
        QList<KitChart::Day> days;
        const QDate first(2025, 3, 1);
        // One count a day from 1 March; the length of the array decides how many days are drawn,
        // here 21.
        const int counts[] = {18, 24, 21, 9, 6, 27, 31, 25, 22, 28, 12, 7, 33, 29, 26, 30, 24, 11, 8, 35, 32};
        for (int i = 0; i < int(std::size(counts)); ++i) {
            // A trailing average over the day itself and up to six days before it. The first days
            // divide by as many as they have: day 0 gives 18 / 1 = 18, day 2 gives (18 + 24 + 21)
            // / 3 = 21. From day 6 on the window is full, starting with 136 / 7, about 19.4.
            const int from = std::max(0, i - 6);
            double week = 0;
            for (int j = from; j <= i; ++j)
                week += counts[j];
            days.append({first.addDays(i), double(counts[i]), week / (i - from + 1)});
        }
        auto *registrations = new KitChart;
        registrations->setNames(QStringLiteral("Registrations"), QStringLiteral("7-day average"));
        registrations->setDays(days);
        registrations->setFixedHeight(250);

        QList<KitChart::Day> money;
        // The fourth day has no takings, so the zero case of the value text below is used as well.
        const double takings[] = {1250000, 980000, 1410000, 0, 1725000, 1330000, 1580000};
        // nullopt in the place of the average leaves the line out, so this chart has bars only.
        for (int i = 0; i < 7; ++i)
            money.append({first.addDays(i), takings[i], std::nullopt});
        auto *collected = new KitChart;
        collected->setNames(QStringLiteral("Collected (UGX)"));
        // Shortens an amount to three significant digits: 1,250,000 becomes "1.25M" and 980,000
        // becomes "980k". Zero is handled first, as it would otherwise read "0k".
        collected->setValueText([](double v) { return v == 0 ? QStringLiteral("0") : v >= 1000000 ? QStringLiteral("%1M").arg(v / 1000000.0, 0, 'g', 3)
                                                                   : QStringLiteral("%1k").arg(v / 1000.0, 0, 'g', 3); });
        collected->setDays(money);
        collected->setFixedHeight(160);
        // Gets no days at all, so its empty text is what is seen.
        auto *empty = new KitChart;
        empty->setEmptyText(QStringLiteral("No registrations in this period."));
        empty->setFixedHeight(60);

        auto *both = new QWidget;
        auto *h = new QHBoxLayout(both);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(28);
        // Factors 3 and 2: the chart with 21 days gets about three fifths of the width, and the
        // stack with the seven-day and the empty chart gets the rest.
        h->addWidget(stack({caption(QStringLiteral("BARS AND A LINE OVER DATES")), registrations}, 8), 3, Qt::AlignTop);
        h->addWidget(stack({caption(QStringLiteral("BARS ONLY, OWN VALUE TEXT")), collected,
                            caption(QStringLiteral("NO DATA")), empty},
                           8),
                     2, Qt::AlignTop);
        return both;
    }

    // Picks a day and toasts it. It is a static function with its values as parameters because
    // those are copied into the coroutine's frame; the button handlers that call it have returned
    // long before the picker closes.
    static QCoro::Task<void> askDay(Gallery *self, QDate start, DayRange range)
    {
        // Watches the window across the wait. self is a bare pointer and may be used after
        // co_await only if the guard still holds; the day is empty when none was picked.
        QPointer<QWidget> guard = self;
        const std::optional<QDate> day = co_await pickDay(self, start, range);
        if (guard && day)
            self->toast(day->toString(Qt::ISODate));
    }

    // Does for a time of day what askDay() does for a date, with the same guard; the toast is in
    // 24-hour form, such as 08:30.
    static QCoro::Task<void> askTime(Gallery *self, QTime start)
    {
        QPointer<QWidget> guard = self;
        const std::optional<QTime> time = co_await pickTime(self, start);
        if (guard && time)
            self->toast(time->toString(QStringLiteral("HH:mm")));
    }

    // The coroutines take their texts ready-made: string literals inside coroutine bodies trip
    // g++ 12.
    static QCoro::Task<void> say(Gallery *self, QString text)
    {
        // Nothing is awaited here; the co_return is what makes this a coroutine with a task to
        // return.
        self->toast(text);
        co_return;
    }

    // Shows a form with one field for each label and toasts the value of the first. The values
    // come back keyed by label, so the key is taken from the list before the wait. For the staff
    // form that is the full name, and the password is not repeated on the screen.
    static QCoro::Task<void> askForm(Gallery *self, QString title, QStringList labels, FormDialogOptions options)
    {
        const QString first = labels.value(0);
        // guarded() ties the wait to the window: once that is closed the wait ends there, so the
        // code after co_await needs no test of self as askDay() does.
        auto asked = guarded(self, formDialog(self, title, labels, options));
        const std::optional<QHash<QString, QString>> values = co_await std::move(asked);
        if (values)
            self->toast(values->value(first));
    }

    static QCoro::Task<void> askDate(Gallery *self)
    {
        // pickDate() takes and returns the date as text, so the start is passed as "2025-03-05"
        // and the chosen day is toasted as it comes.
        const QString start = QDate(2025, 3, 5).toString(Qt::ISODate);
        auto asked = guarded(self, self->pickDate(start));
        const std::optional<QString> day = co_await std::move(asked);
        if (day)
            self->toast(*day);
    }

    // Unlike the box in searchDemo(), this picker is given no search function, so the sample
    // directory plays no part in it. It answers with a whole patient record, of which only the
    // name is toasted.
    static QCoro::Task<void> askPatient(Gallery *self)
    {
        auto asked = guarded(self, self->pickPatient());
        const std::optional<json::object> patient = co_await std::move(asked);
        if (patient)
            self->toast(pname(*patient));
    }

    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    // Section key to the section's card. The cards belong to the page; the hash only points to
    // them.
    QHash<QString, QWidget *> m_sections;
    // Filled while the constructor runs and not changed afterwards.
    QHash<QString, std::function<void()>> m_openers;
    TextField *m_amount, *m_reference, *m_notes;
    // The code of the method chosen in the page's form. It is a member because the form itself is
    // replaced on every redraw.
    QString m_method = QStringLiteral("CASH");
    // Tested before m_depositLayout is touched: the layout is a child of this holder and is valid
    // only while the holder lives.
    QPointer<QWidget> m_depositHolder;
    QVBoxLayout *m_depositLayout = nullptr;
    QPointer<QLabel> m_depositEcho;
    // Null until searchDemo() has run, and again once the box is destroyed; typeSearch() then does
    // nothing.
    QPointer<SearchBox> m_search;
};

} // namespace

// Starts the gallery with its options. The order of declaration matters: the application comes
// before every widget, and the client before the gallery that points to it. At the end they are
// destroyed in reverse, so the window does not outlive its client.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Set before the gallery is built, so its widgets are styled and measured by the kit's rules
    // from the start.
    app.setStyleSheet(KitStyle::styleSheet());
    QApplication::setApplicationName(QStringLiteral("VeltoraKitGallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The screen kit's controls with sample data"));
    parser.addHelpOption();
    const QCommandLineOption scroll(QStringLiteral("scroll"), QStringLiteral("Start scrolled to a section."),
                                    QStringLiteral("section"));
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Open a dialog at start."),
                                  QStringLiteral("dialog"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size WxH (default 1280x900)."),
                                  QStringLiteral("size"));
    const QCommandLineOption search(QStringLiteral("search"), QStringLiteral("Type a text into the search box."),
                                    QStringLiteral("text"));
    parser.addOptions({scroll, open, size, search});
    // Deals with --help and unknown options by itself: it prints its text and ends the program, so
    // the code below runs only with options it knows.
    parser.process(app);

    // Port 1 is never listened on: every request fails at once, as with no backend.
    DesktopApi api(1, QStringLiteral("gallery"));
    Gallery gallery(&api);
    QSize windowSize(1280, 900);
    // "1600x1000" splits into two parts and becomes 1600 by 1000. A value that does not split into
    // exactly two is ignored, and the window keeps 1280 by 900.
    if (parser.isSet(size)) {
        const QStringList parts = parser.value(size).split(QLatin1Char('x'));
        if (parts.size() == 2)
            windowSize = QSize(parts[0].toInt(), parts[1].toInt());
    }
    gallery.resize(windowSize);
    gallery.show();
    // Waits 100 ms so that the window is shown and laid out before positions are read and keys are
    // sent. The captures by reference hold because main() stays inside app.exec() while the timer
    // can fire. Scrolling comes first, so a dialog opens over the section asked for.
    QTimer::singleShot(100, &gallery, [&] {
        if (parser.isSet(scroll))
            gallery.scrollTo(parser.value(scroll));
        if (parser.isSet(open))
            gallery.open(parser.value(open));
        if (parser.isSet(search))
            gallery.typeSearch(parser.value(search));
    });
    return app.exec();
}
