// The kit gallery: every control, badge and dialog of the screen kit on one scrolling page, with
// sample data, for looking at the kit as a whole and taking its screenshots. It needs no backend:
// its client points at a closed port, so the one dialog that searches shows its error.
//
//   veltora_kit_gallery [--scroll <section>] [--open <dialog>]
//     --scroll  starts scrolled to a section: buttons, inputs, figures, badges, navigation,
//               tables, forms, dialogs
//     --open    opens a dialog at start: dialog, info, form, date, patient, report, no-notes
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/network_kit.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Small line icons drawn here, so the gallery carries no image files.
QIcon lineIcon(const QColor &color, const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(p); // in a 16 × 16 box
    return QIcon(pixmap);
}

QIcon plusIcon(const QColor &c)
{
    return lineIcon(c, [](QPainter &p) {
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    });
}

QIcon checkIcon(const QColor &c)
{
    return lineIcon(c, [](QPainter &p) { p.drawPolyline(QPolygonF({{3, 8.5}, {6.5, 12}, {13, 4.5}})); });
}

QIcon trashIcon(const QColor &c)
{
    return lineIcon(c, [](QPainter &p) {
        p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
        p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 2.5));
        p.drawLine(QPointF(6.5, 2.5), QPointF(9.5, 2.5));
        p.drawLine(QPointF(9.5, 2.5), QPointF(9.5, 4.5));
        p.drawPolyline(QPolygonF({{4.5, 4.5}, {5.2, 13.5}, {10.8, 13.5}, {11.5, 4.5}}));
    });
}

QIcon personIcon(const QColor &c)
{
    return lineIcon(c, [](QPainter &p) {
        p.drawEllipse(QPointF(8, 5.5), 2.8, 2.8);
        p.drawArc(QRectF(3, 10, 10, 8), 0, 180 * 16);
    });
}

QIcon chartIcon(const QColor &c)
{
    return lineIcon(c, [](QPainter &p) {
        p.drawLine(QPointF(3, 13), QPointF(13, 13));
        p.drawLine(QPointF(5, 13), QPointF(5, 8));
        p.drawLine(QPointF(8, 13), QPointF(8, 4));
        p.drawLine(QPointF(11, 13), QPointF(11, 7));
    });
}

json::object rec(std::initializer_list<std::pair<const char *, json::value>> fields)
{
    json::object o;
    for (const auto &[k, v] : fields)
        o[k] = v;
    return o;
}

Column col(const QString &header, int flex, const char *key, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    Column c;
    c.header = header;
    c.flex = flex;
    c.align = align;
    c.text = [key](const json::object &r) { return jtext(jf(r, key)); };
    return c;
}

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
        centering->addStretch();
        centering->addWidget(column, 100);
        centering->addStretch();
        m_scroll->setWidget(page);

        m_column->addWidget(webTitle(QStringLiteral("Screen kit"),
                                     QStringLiteral("Every control, badge and dialog the screens are built from, "
                                                    "shown with sample data.")));
        m_amount = tf();
        m_reference = tf();
        m_notes = tf(WebKit::TfOptions{QString(), 2, false, {}, 0});
        for (TextField *field : {m_amount, m_reference, m_notes})
            field->setParent(this);

        addSection(QStringLiteral("buttons"), QStringLiteral("Buttons"), buttons());
        addSection(QStringLiteral("inputs"), QStringLiteral("Inputs"), inputs());
        addSection(QStringLiteral("figures"), QStringLiteral("Figures"), figures());
        addSection(QStringLiteral("badges"), QStringLiteral("Badges"), badges());
        addSection(QStringLiteral("navigation"), QStringLiteral("Titles, tabs and headings"), navigation());
        addSection(QStringLiteral("tables"), QStringLiteral("Tables"), tables());
        addSection(QStringLiteral("forms"), QStringLiteral("Cashier panels"), forms());
        addSection(QStringLiteral("dialogs"), QStringLiteral("Dialogs, pickers and files"), dialogs());
        m_column->addStretch();
    }

    void scrollTo(const QString &section)
    {
        QWidget *target = m_sections.value(section);
        if (!target)
            return;
        m_scroll->widget()->layout()->activate();
        m_scroll->verticalScrollBar()->setValue(target->mapTo(m_scroll->widget(), QPoint()).y() - 16);
    }

    void open(const QString &which)
    {
        auto it = m_openers.find(which);
        if (it != m_openers.end())
            it.value()();
    }

private:
    void addSection(const QString &key, const QString &title, QWidget *content)
    {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(22, 18, 22, 22);
        layout->setSpacing(12);
        auto *head = new QLabel(title);
        head->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
        layout->addWidget(head);
        layout->addWidget(content);
        QFrame *card = webCard(box);
        m_sections.insert(key, card);
        m_column->addWidget(card);
    }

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
        auto *label = new QLabel(text);
        label->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px; font-weight: 500;"));
        return label;
    }

    QWidget *buttons()
    {
        auto pressed = [this](const QString &what) { return [this, what] { toast(what + QStringLiteral(" pressed")); }; };
        const QColor green(0x16, 0x65, 0x34), teal(0x0F, 0x76, 0x6E), purple(0x6D, 0x28, 0xD9);
        WebKit::BtnOptions primary;
        primary.primary = true;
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

        auto *name = tf(WebKit::TfOptions{QStringLiteral("First and last name"), 1, false, {}, 0});
        name->setText(QStringLiteral("Aisha Nakato"));
        auto *phone = tf(WebKit::TfOptions{QStringLiteral("e.g. 0772 123456"), 1, true, {}, 0});
        auto *search = tf(WebKit::TfOptions{QStringLiteral("Search by name, code or phone…"), 1, false, {}, 0});
        auto *notes = tf(WebKit::TfOptions{QStringLiteral("Clinical notes"), 3, false, {}, 0});
        auto *code = tf(WebKit::TfOptions{QStringLiteral("Code"), 1, false, {}, 140});
        const Options wards = {{QStringLiteral("W1"), QStringLiteral("Maternity Ward")},
                               {QStringLiteral("W2"), QStringLiteral("Paediatrics")},
                               {QStringLiteral("W3"), QStringLiteral("Surgical Ward")}};
        QComboBox *ward = dd(QStringLiteral("W2"), wards, [this](std::optional<QString> v) {
            toast(QStringLiteral("Ward: ") + v.value_or(QStringLiteral("none")));
        });
        QComboBox *unchosen = dd(QStringLiteral("W9"), wards, [](std::optional<QString>) {});
        auto *password = new PasswordField(QStringLiteral("Password"), QStringLiteral("At least 8 characters"));
        password->setText(QStringLiteral("s3cret-pass"));

        auto cellOf = [](const QList<QWidget *> &widgets) { return stack(widgets); };
        const Qt::Alignment top = Qt::AlignTop;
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
        QPointer<QLabel> label = shown;
        // The screen owns the selection: the tap is reported, and the screen selects.
        auto tabs = std::make_shared<QPointer<WebTabs>>();
        WebTabs *live = webTabs({QStringLiteral("Overview"), QStringLiteral("Invoices"), QStringLiteral("Payments"),
                                 QStringLiteral("Insurance"), QStringLiteral("Audit log")},
                                1, [tabs, label](int i) {
                                    if (!*tabs || !label)
                                        return;
                                    (*tabs)->setSelected(i);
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
            if (jmoney(jf(r, "amount")) >= Money::shillings(1000000))
                return QColor(0xDC, 0x26, 0x26);
            return std::nullopt;
        };
        Column status;
        status.header = QStringLiteral("Status");
        status.flex = 2;
        status.widget = [this](const json::object &r) -> QWidget * { return statusBadge(jtext(jf(r, "status"))); };

        RecordsTable *plain = table({number, patient, time, amount, status}, invoices());

        WebKit::TableOptions tappable;
        tappable.head = QColor(0xDB, 0xEA, 0xFE);
        tappable.onTap = [this](int row) {
            toast(QStringLiteral("Opened ") + jtext(jf(invoices().at(size_t(row)), "number")));
        };
        RecordsTable *tap = table({number, patient, amount}, invoices(), tappable);

        Column test = col(QStringLiteral("Test"), 3, "testName");
        Column result;
        result.header = QStringLiteral("Result");
        result.flex = 3;
        const QString notes = QStringLiteral("<p>Peripheral film: <b>microcytic hypochromic</b> red cells.</p>"
                                             "<p>Target cells seen.</p><div>Advise iron studies &amp; review.</div>");
        result.widget = [this, notes](const json::object &r) -> QWidget * { return resultCell(r, notes); };
        Column unit = col(QStringLiteral("Unit"), 1, "unit");
        Column range = col(QStringLiteral("Ref. Range"), 2, "referenceRange");
        Column flag = col(QStringLiteral("Flag"), 1, "flag");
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

    QWidget *forms()
    {
        QPointer<QWidget> holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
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
        auto *right = stack({caption(QStringLiteral("RESULT PANEL")), result, m_depositEcho = caption(QString())}, 10);
        right->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
        auto *both = new QWidget;
        auto *h = new QHBoxLayout(both);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(28);
        h->addWidget(left, 1);
        h->addWidget(right, 1);
        return both;
    }

    void redrawDeposit()
    {
        if (!m_depositHolder)
            return;
        // Rebuilt like a dialog body: the new form takes the kept fields, the old one goes later.
        QLayoutItem *old = m_depositLayout->takeAt(0);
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
            if (old->widget())
                old->widget()->deleteLater();
            delete old;
        }
    }

    void updateEcho()
    {
        if (m_depositEcho)
            m_depositEcho->setText(QStringLiteral("Would record %1 by %2")
                                       .arg(ugx(Money::parse(m_amount->text()).value_or(Money())),
                                            methodLabel(m_method)));
    }

    QWidget *dialogs()
    {
        auto add = [this](const QString &key, const QString &label, std::function<void()> open, bool primary = false) {
            m_openers.insert(key, open);
            WebKit::BtnOptions options;
            options.primary = primary;
            return btn(label, std::move(open), options);
        };
        QWidget *first = row(
            {add(QStringLiteral("dialog"), QStringLiteral("Deposit dialog"),
                 [this] {
                     auto *amount = tf(), *reference = tf();
                     auto *notes = tf(WebKit::TfOptions{QString(), 2, false, {}, 0});
                     for (TextField *f : {amount, reference, notes})
                         f->setParent(this);
                     auto method = std::make_shared<QString>(QStringLiteral("CASH"));
                     WebKit::DialogOptions options;
                     options.width = 400;
                     options.enabled = [amount] { return !amount->text().isEmpty(); };
                     spawn(this, dialog(
                         QStringLiteral("Deposit to ANC Account"),
                         [this, amount, reference, notes, method](std::function<void()> redraw) {
                             return depositForm(amount, reference, notes, *method,
                                                [method](const QString &m) { *method = m; }, redraw);
                         },
                         QStringLiteral("Record Deposit"),
                         [this, amount, method] {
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

        QWidget *files = exportButtons(QStringLiteral("Invoices"), QStringLiteral("5 March 2025"), [] {
            Rows rows = WebKit::autoRows(invoices());
            return rows;
        });
        files->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QWidget *print = btn(QStringLiteral("Print summary"), [this] {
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

    // The coroutines take their texts ready-made: string literals inside coroutine bodies trip
    // g++ 12.
    static QCoro::Task<void> say(Gallery *self, QString text)
    {
        self->toast(text);
        co_return;
    }

    static QCoro::Task<void> askForm(Gallery *self, QString title, QStringList labels, FormDialogOptions options)
    {
        const QString first = labels.value(0);
        auto asked = guarded(self, formDialog(self, title, labels, options));
        const std::optional<QHash<QString, QString>> values = co_await std::move(asked);
        if (values)
            self->toast(values->value(first));
    }

    static QCoro::Task<void> askDate(Gallery *self)
    {
        const QString start = QDate(2025, 3, 5).toString(Qt::ISODate);
        auto asked = guarded(self, self->pickDate(start));
        const std::optional<QString> day = co_await std::move(asked);
        if (day)
            self->toast(*day);
    }

    static QCoro::Task<void> askPatient(Gallery *self)
    {
        auto asked = guarded(self, self->pickPatient());
        const std::optional<json::object> patient = co_await std::move(asked);
        if (patient)
            self->toast(pname(*patient));
    }

    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QHash<QString, QWidget *> m_sections;
    QHash<QString, std::function<void()>> m_openers;
    TextField *m_amount, *m_reference, *m_notes;
    QString m_method = QStringLiteral("CASH");
    QPointer<QWidget> m_depositHolder;
    QVBoxLayout *m_depositLayout = nullptr;
    QPointer<QLabel> m_depositEcho;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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
    parser.addOptions({scroll, open, size});
    parser.process(app);

    // Port 1 is never listened on: every request fails at once, as with no backend.
    DesktopApi api(1, QStringLiteral("gallery"));
    Gallery gallery(&api);
    QSize windowSize(1280, 900);
    if (parser.isSet(size)) {
        const QStringList parts = parser.value(size).split(QLatin1Char('x'));
        if (parts.size() == 2)
            windowSize = QSize(parts[0].toInt(), parts[1].toInt());
    }
    gallery.resize(windowSize);
    gallery.show();
    QTimer::singleShot(100, &gallery, [&] {
        if (parser.isSet(scroll))
            gallery.scrollTo(parser.value(scroll));
        if (parser.isSet(open))
            gallery.open(parser.value(open));
    });
    return app.exec();
}
