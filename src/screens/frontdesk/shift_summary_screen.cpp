// The shift summary. The backend counts everything; the screen picks the window (a night shift's
// end is before its start: both are sent as they are) and shows the newest load's reply, so the
// handover never prints one window's figures under another's heading.
#include "screens/frontdesk/shift_summary_screen.h"
#include "kit/kit_style.h"

#include "core/api/desktop_api.h"
#include "core/money.h"
#include "core/platform/platform_services.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/frontdesk/appointment_record.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One entry of the shift picker. The label is also the option's value, the text kept in m_shift
// and the shift name printed on the handover, so changing it changes all of these. Times are
// written as "HH:mm".
struct Preset
{
    QString label;
    QString start;
    QString end;
};
// The list is built on the first call and shared afterwards. The first label and its times must
// agree with the starting values of m_shift, m_start and m_end in the header, and "Custom" must
// stay spelled as the comparisons in the constructor and in render() expect.
const QList<Preset> &presets()
{
    static const QList<Preset> list{{"Morning (7AM-2PM)", "07:00", "14:00"},
                                    {"Afternoon (2PM-9PM)", "14:00", "21:00"},
                                    {"Night (9PM-7AM)", "21:00", "07:00"},
                                    {"Full Day (7AM-7PM)", "07:00", "19:00"},
                                    {"Custom", {}, {}}};
    return list;
}

// Gives a reference, not a copy: it must not be used after the passed data has been replaced.
// Before any reply has arrived it falls back to an empty object, in which every figure reads as 0.
const json::object &summaryOf(const std::optional<json::object> &data) { return data ? jm(jf(*data, "summary")) : J().object(); }

// With no reply yet the list is empty, which makes the cards and the printed tables show their "No
// ... recorded" texts.
Records breakdown(const std::optional<json::object> &data, const char *key)
{
    return data ? jl(J(*data)["breakdowns"][key].value()) : Records();
}

// A figure as the backend sends it; 0 when absent.
QString figure(const json::object &summary, const char *key)
{
    // A JSON null counts as absent too, so a tile never shows an empty value for it.
    const json::value *v = jf(summary, key);
    return v && !v->is_null() ? jtext(v) : QStringLiteral("0");
}

// Turns a stored time into the clock picker's starting value. "14:30" gives 14:30, "9" gives
// 09:00, and an empty text gives 07:00 because its hour cannot be read.
QTime readClock(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool ok = false;
    int hour = parts.value(0).toInt(&ok);
    if (!ok)
        hour = 7;
    // Without a minutes part, ok still holds the result for the hour, but the minute is 0 on
    // either path.
    int minute = parts.size() > 1 ? parts.at(1).toInt(&ok) : 0;
    if (!ok)
        minute = 0;
    return QTime(hour, minute);
}

} // namespace

// The tiles, the payment rows and the handover page all format amounts here, so the same sum reads
// alike on screen and on paper.
QString ShiftSummaryScreen::money(const json::value *value) { return Money::of(value).grouped(); }

// Builds the controls once and leaves an empty host for the figures, which render() fills again
// and again. The buttons, the message bar and m_figures must all exist before the render() call at
// the end, as it writes to each of them; the first load starts after that.
ShiftSummaryScreen::ShiftSummaryScreen(DesktopApi *api, std::optional<QString> siteName, std::optional<QString> userFirstName,
                                       QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_siteName(std::move(siteName)), m_firstName(std::move(userFirstName)),
      m_date(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
{
    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(webTitle(QStringLiteral("Shift Summary")));
    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    // Puts a caption above its control and gives each such column the same stretch, so the four
    // pickers share the width while the two buttons keep their own size.
    auto field = [&](const QString &label, QWidget *control) {
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(lbl(label));
        column->addWidget(control);
        controls->addLayout(column, 1);
    };
    m_dateButton = btn(m_date, [this] { spawn(this, pickDate()); }, {.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
    m_dateButton->setObjectName(QStringLiteral("date"));
    field(QStringLiteral("Date"), m_dateButton);
    Options shifts;
    for (const Preset &p : presets())
        shifts.append({p.label, p.label});
    // Choosing a shift copies its times, redraws and loads at once, without waiting for Refresh.
    // An empty choice changes nothing.
    QComboBox *shift = dd(m_shift, shifts, [this](std::optional<QString> value) {
        if (!value)
            return;
        m_shift = *value;
        // Custom is left out of the copy because its preset has no times. The window shown last
        // stays as the starting point: going from Night to Custom keeps 21:00 and 07:00, now open
        // to editing.
        for (const Preset &p : presets())
            if (p.label == m_shift && m_shift != QLatin1String("Custom")) {
                m_start = p.start;
                m_end = p.end;
            }
        render();
        spawn(this, load());
    });
    shift->setObjectName(QStringLiteral("shift"));
    field(QStringLiteral("Shift"), shift);
    m_startButton = btn(m_start, [this] { spawn(this, pickClock(true)); }, {.icon = KitIcons::icon(Icon::Clock, KitColors::ink)});
    m_startButton->setObjectName(QStringLiteral("start"));
    field(QStringLiteral("Start Time"), m_startButton);
    m_endButton = btn(m_end, [this] { spawn(this, pickClock(false)); }, {.icon = KitIcons::icon(Icon::Clock, KitColors::ink)});
    m_endButton->setObjectName(QStringLiteral("end"));
    field(QStringLiteral("End Time"), m_endButton);
    m_refresh = btn(QStringLiteral("Refresh"), [this] { spawn(this, load()); });
    controls->addWidget(m_refresh, 0, Qt::AlignBottom);
    auto *printButton = btn(QStringLiteral("Print"), [this] { spawn(this, print()); }, {.primary = true});
    controls->addWidget(printButton, 0, Qt::AlignBottom);
    page->addLayout(controls);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    // This host and its layout live as long as the screen; only the body inside them is replaced.
    auto *figures = new QWidget;
    figures->setObjectName(QStringLiteral("figures"));
    m_figures = new QVBoxLayout(figures);
    m_figures->setContentsMargins(0, 0, 0, 0);
    m_figures->setSpacing(16);
    page->addWidget(figures);
    page->addStretch(1);
    render();
    spawn(this, load());
}

ShiftSummaryScreen::~ShiftSummaryScreen() = default;

// Draws the screen from the members alone and changes none of the window or reply state, so it can
// be called after any change to them. load() calls it both before and after its wait.
void ShiftSummaryScreen::render()
{
    m_messageBar->setMessage(m_message);
    m_dateButton->setText(m_date);
    m_startButton->setText(m_start);
    m_endButton->setText(m_end);
    const bool custom = m_shift == QLatin1String("Custom");
    // The clocks open only for Custom. Under a named shift the times belong to the preset, and
    // editing them would contradict the label shown and printed beside them.
    m_startButton->setEnabled(custom);
    m_endButton->setEnabled(custom);
    // m_loading is a count because changing the date or shift can start a second load during the
    // first. With two running, the first to finish brings it to 1 and Refresh stays disabled until
    // the other ends.
    m_refresh->setEnabled(m_loading == 0);

    // The figures are built anew in a body of their own, which replaces the one shown before.
    while (QLayoutItem *item = m_figures->takeAt(0)) {
        // takeAt hands back only the layout item, so the widget has to be deleted separately.
        // Deleting the old body also destroys the tiles and cards inside it.
        delete item->widget();
        delete item;
    }
    auto *body = new QWidget;
    auto *figuresLayout = new QVBoxLayout(body);
    figuresLayout->setContentsMargins(0, 0, 0, 0);
    figuresLayout->setSpacing(16);
    m_figures->addWidget(body);
    // The reference into m_data holds for the whole method, since nothing below assigns m_data.
    const json::object &summary = summaryOf(m_data);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // One tile. The name is not shown; it becomes part of the widget's object name, as in
    // "stat:payments".
    struct Figure
    {
        QString label;
        QString value;
        const char *name;
        Icon icon;
        QColor hue;
        QString unit;
    };
    // Counts are shown as the backend sends them; only the payments go through money() and carry a
    // unit.
    const QList<Figure> figures{
        {QStringLiteral("Patients Registered"), figure(summary, "patientsRegistered"), "patients", Icon::User, KitColors::tileBlue, {}},
        {QStringLiteral("Visits Created"), figure(summary, "visitsCreated"), "visits", Icon::Clipboard, KitColors::tileGreen, {}},
        {QStringLiteral("Referrals Made"), figure(summary, "referralsMade"), "referrals", Icon::Referral, KitColors::tilePurple, {}},
        {QStringLiteral("Payments Collected"), money(jf(summary, "paymentsCollected")), "payments", Icon::Wallet, KitColors::tileOrange,
         QStringLiteral("UGX")},
        {QStringLiteral("Incidents Reported"), figure(summary, "incidentsReported"), "incidents", Icon::Alert, KitColors::tileRed, {}}};
    for (const Figure &f : figures) {
        QWidget *tile = stat(f.label, f.value, StatLook{.icon = f.icon, .hue = f.hue, .iconBeforeValue = true, .unit = f.unit});
        tile->setObjectName(QStringLiteral("stat:") + QString::fromLatin1(f.name));
        tiles->addWidget(tile);
    }
    figuresLayout->addLayout(tiles);

    // Builds one breakdown card from lines of two texts each, label and value. The headers need
    // two entries as well, since both are read by index. An empty total means the card has no
    // total line.
    auto card = [this](const QString &title, const QString &subtitle, const QStringList &headers, const QList<QStringList> &lines,
                       const QString &empty, const QString &total, const char *name) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(kitText(title, TextRole::CardTitle));
        column->addWidget(kitText(subtitle, TextRole::Hint));
        auto *grid = new QGridLayout;
        grid->setColumnStretch(0, 1);
        grid->addWidget(kitText(headers.at(0), TextRole::Caption), 0, 0);
        grid->addWidget(kitText(headers.at(1), TextRole::Caption), 0, 1, Qt::AlignRight);
        // Row 0 holds the two headers, so the lines start at 1.
        int row = 1;
        for (const QStringList &line : lines) {
            grid->addWidget(toneBadge(line.at(0), KitColors::Tones::slate), row, 0, Qt::AlignLeft);
            auto *value = kitText(line.at(1), TextRole::Value);
            grid->addWidget(value, row++, 1, Qt::AlignRight);
        }
        column->addLayout(grid);
        // A card without lines shows the empty text and leaves the total out even when one was
        // passed: with no payment lines there is no "Total 0" below "No payments recorded".
        if (lines.isEmpty()) {
            QLabel *none = center(empty);
            none->setObjectName(QStringLiteral("empty"));
            column->addWidget(none);
        } else if (!total.isEmpty()) {
            column->addWidget(kitRule());
            auto *foot = new QHBoxLayout;
            foot->addWidget(kitText(QStringLiteral("Total"), TextRole::CardTitle), 1);
            QLabel *sum = kitText(total, TextRole::CardTitle);
            sum->setObjectName(QStringLiteral("total"));
            foot->addWidget(sum);
            column->addLayout(foot);
        }
        column->addStretch(1); // a shorter card of a pair keeps its lines at the top
        QFrame *frame = webCard(content, 16);
        frame->setObjectName(QString::fromLatin1(name));
        return frame;
    };
    QList<QStringList> visits, payments, referrals;
    for (const json::object &r : breakdown(m_data, "visitsByType"))
        visits << QStringList{jtext(jf(r, "type")), jtext(jf(r, "count"))};
    for (const json::object &r : breakdown(m_data, "paymentsByMethod"))
        payments << QStringList{jtext(jf(r, "method")), money(jf(r, "amount"))};
    // The status is lower-cased for display only, so "PENDING" appears as "pending".
    for (const json::object &r : breakdown(m_data, "referralsByStatus"))
        referrals << QStringList{jtext(jf(r, "status")).toLower(), jtext(jf(r, "count"))};
    auto *pair = new QHBoxLayout;
    pair->setSpacing(16);
    pair->addWidget(card(QStringLiteral("Visits Breakdown"), QStringLiteral("Visits by type during this shift"),
                         {QStringLiteral("Visit Type"), QStringLiteral("Count")}, visits, QStringLiteral("No visits recorded"), {},
                         "visitsBreakdown"), 1);
    // The total is the summary's paymentsCollected, the same value as on the tile, and not a sum
    // of the lines above it.
    pair->addWidget(card(QStringLiteral("Payments Breakdown"), QStringLiteral("Collection by payment method"),
                         {QStringLiteral("Method"), QStringLiteral("Amount (UGX)")}, payments, QStringLiteral("No payments recorded"),
                         money(jf(summary, "paymentsCollected")), "paymentsBreakdown"), 1);
    figuresLayout->addLayout(pair);
    figuresLayout->addWidget(card(QStringLiteral("Referrals & Bookings Status"), QStringLiteral("Status of referrals made/received"),
                              {QStringLiteral("Status"), QStringLiteral("Count")}, referrals, QStringLiteral("No referrals recorded"), {},
                              "referralsBreakdown"));
}

// Fetches the figures for the current window. It marks itself as the newest load, runs the request
// through attempt, then stores the reply only if no later load has begun. Loads may overlap, and
// each one redraws when it ends.
QCoro::Task<void> ShiftSummaryScreen::load()
{
    // Taken before the first wait, so that loads are ranked by when they started and not by when
    // their replies come in.
    const LoadTicket::Ticket ticket = m_loads.take();
    // Matched by the decrement after the wait; render() in between shows Refresh as disabled.
    ++m_loading;
    render();
    // Shared between this coroutine and the inner one that fills it. It stays empty when the
    // request fails or no site is found, which is how the end of the method tells that there is
    // nothing to store.
    auto reply = std::make_shared<std::optional<json::object>>();
    // The window is read now, so a date or time picked during the site lookup does not alter this
    // request; that change starts a load of its own.
    const Query window = Query().add(QStringLiteral("date"), m_date).add(QStringLiteral("shiftStart"), m_start).add(QStringLiteral("shiftEnd"), m_end);
    auto loading = guarded(this, attempt(
                                     this,
                                     [this, reply, window] {
                                         // The inner coroutine captures nothing and takes what it
                                         // needs as parameters. Parameters are copied into the
                                         // coroutine's frame, whereas captures would stay in the
                                         // lambda object, which is gone once this expression ends.
                                         return [](ShiftSummaryScreen *self, std::shared_ptr<std::optional<json::object>> out, Query query) -> QCoro::Task<void> {
                                             // The site is looked up by the first load that needs
                                             // it and then kept. An empty id is not stored, so the
                                             // next load asks again.
                                             if (!self->m_siteId) {
                                                 auto lookup = guarded(self, firstSiteId(self->api()));
                                                 const QString id = co_await std::move(lookup);
                                                 if (!id.isEmpty())
                                                     self->m_siteId = id;
                                             }
                                             if (!self->m_siteId)
                                                 co_return;
                                             Query full;
                                             // The site goes first and the window's pairs follow
                                             // in their order: site_id, date, shiftStart,
                                             // shiftEnd.
                                             full.add(QStringLiteral("site_id"), *self->m_siteId);
                                             for (const Query::Pair &pair : query)
                                                 full.append(pair);
                                             auto summary = guarded(self, FrontDesk::into(out, self->call(QStringLiteral("GET"), "/api/reception/shift-summary", full)));
                                             co_await std::move(summary);
                                         }(this, reply, window);
                                     },
                                     [this, ticket](const QString &text) {
                                         // An error from an overtaken load is dropped, so it
                                         // cannot appear over the result of a newer one.
                                         if (m_loads.isNewest(ticket))
                                             m_message = text;
                                     }));
    co_await std::move(loading);
    // This has to run for failed and overtaken loads as well; a missed decrement would leave
    // Refresh disabled for good.
    --m_loading;
    // Only the newest window's figures: an older reply would put another shift on the handover.
    if (*reply && m_loads.isNewest(ticket)) {
        // A stored reply also clears the message left by an earlier failure.
        m_data = **reply;
        m_message.reset();
    }
    render();
}

// Opens the day picker on the current date, or on today if m_date cannot be parsed. Days from 1
// January 2020 to 365 days ahead are offered. Cancelling leaves the date alone and starts no load.
QCoro::Task<void> ShiftSummaryScreen::pickDate()
{
    const QDate current = QDate::fromString(m_date, QStringLiteral("yyyy-MM-dd"));
    auto asking = guarded(this, pickDay(this, current.isValid() ? current : QDate::currentDate(),
                                        {QDate(2020, 1, 1), QDate::currentDate().addDays(365)}));
    const std::optional<QDate> day = co_await std::move(asking);
    if (!day)
        co_return;
    // The same format is parsed when the picker next opens and is sent in the query, so all three
    // places must change together.
    m_date = day->toString(QStringLiteral("yyyy-MM-dd"));
    render();
    auto loading = guarded(this, load());
    co_await std::move(loading);
}

// Serves both clock buttons: the flag picks the member that is read for the starting value and
// later written. Cancelling changes nothing; a chosen time is stored zero-padded like the presets,
// so five past seven becomes "07:05", and a load follows.
QCoro::Task<void> ShiftSummaryScreen::pickClock(bool start)
{
    auto asking = guarded(this, pickTime(this, readClock(start ? m_start : m_end)));
    const std::optional<QTime> time = co_await std::move(asking);
    if (!time)
        co_return;
    (start ? m_start : m_end) = time->toString(QStringLiteral("HH:mm"));
    render();
    auto loading = guarded(this, load());
    co_await std::move(loading);
}

// Builds the whole page as one string from the members and the last stored reply, without asking
// the backend. The time comes in as a parameter, so the same state and time give the same page.
QString ShiftSummaryScreen::handoverHtml(const QDateTime &now) const
{
    auto esc = [](const QString &text) { return WebKit::_htmlEsc(text); };
    const json::object &s = summaryOf(m_data);
    // Escaped once here and used twice, after "Generated by" and under the outgoing signature.
    // Without a name both places are blank.
    const QString first = esc(m_firstName.value_or(QString()));
    QString html = QStringLiteral("<html><body style=\"font-family:") + KitStyle::printFonts()
                   + QStringLiteral(";padding:20px\"><h1>Daily Shift Handover Report</h1><p>Site: ");
    html += esc(m_siteName.value_or(QStringLiteral("Current Site")));
    html += QStringLiteral(" | Date: ") + esc(m_date) + QStringLiteral(" | Shift: ") + esc(m_shift) + QStringLiteral(" (") + esc(m_start)
            + QStringLiteral(" - ") + esc(m_end) + QStringLiteral(")</p><p>Generated by: ") + first + QStringLiteral(" on ")
            + now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    html += QStringLiteral("</p><p>Patients Registered: ") + esc(figure(s, "patientsRegistered")) + QStringLiteral(" | Visits Created: ")
            + esc(figure(s, "visitsCreated")) + QStringLiteral(" | Referrals Made: ") + esc(figure(s, "referralsMade"))
            + QStringLiteral(" | Payments Collected: ") + money(jf(s, "paymentsCollected")) + QStringLiteral(" UGX | Incidents Reported: ")
            + esc(figure(s, "incidentsReported")) + QStringLiteral("</p>");
    // Builds one printed table. Only the cells of the data rows are escaped here; the title,
    // headers, empty text and total go in as markup, so callers must pass them ready for HTML.
    auto table = [&](const QString &title, const QString &a, const QString &b, const QList<QStringList> &rowsOf, const QString &empty,
                     const QString &total) {
        const QString head = QStringLiteral("text-align:left;padding:4px;border-bottom:2px solid #000");
        const QString cell = QStringLiteral("padding:4px;border-bottom:1px solid #ddd");
        QString t = QStringLiteral("<h3>") + title + QStringLiteral("</h3><table style=\"width:100%;border-collapse:collapse\"><tr><th style=\"")
                    + head + QStringLiteral("\">") + a + QStringLiteral("</th><th style=\"") + head + QStringLiteral("\">") + b
                    + QStringLiteral("</th></tr>");
        auto row = [&](const QString &x, const QString &y) {
            t += QStringLiteral("<tr><td style=\"") + cell + QStringLiteral("\">") + x + QStringLiteral("</td><td style=\"") + cell
                 + QStringLiteral("\">") + y + QStringLiteral("</td></tr>");
        };
        for (const QStringList &r : rowsOf)
            row(esc(r.at(0)), esc(r.at(1)));
        // Follows the same choice as the cards on screen: the empty text, or the rows with a total
        // if one was passed.
        if (rowsOf.isEmpty())
            row(empty, QString());
        else if (!total.isEmpty())
            row(QStringLiteral("<b>Total</b>"), QStringLiteral("<b>") + total + QStringLiteral("</b>"));
        return t + QStringLiteral("</table>");
    };
    // These lists repeat the ones in render(). A change to a field or its formatting must be made
    // in both, or the paper will differ from the screen.
    QList<QStringList> visits, payments, referrals;
    for (const json::object &r : breakdown(m_data, "visitsByType"))
        visits << QStringList{jtext(jf(r, "type")), jtext(jf(r, "count"))};
    for (const json::object &r : breakdown(m_data, "paymentsByMethod"))
        payments << QStringList{jtext(jf(r, "method")), money(jf(r, "amount"))};
    for (const json::object &r : breakdown(m_data, "referralsByStatus"))
        referrals << QStringList{jtext(jf(r, "status")).toLower(), jtext(jf(r, "count"))};
    html += table(QStringLiteral("Visits Breakdown"), QStringLiteral("Visit Type"), QStringLiteral("Count"), visits,
                  QStringLiteral("No visits recorded"), {});
    html += table(QStringLiteral("Payments Breakdown"), QStringLiteral("Method"), QStringLiteral("Amount (UGX)"), payments,
                  QStringLiteral("No payments recorded"), money(jf(s, "paymentsCollected")));
    // The title is written with its entity already in place, because the table code does not
    // escape titles.
    html += table(QStringLiteral("Referrals &amp; Bookings Status"), QStringLiteral("Status"), QStringLiteral("Count"), referrals,
                  QStringLiteral("No referrals recorded"), {});
    const QString box = QStringLiteral("<div style=\"height:60px;border-bottom:1px dashed #000\"></div>");
    // The outgoing side carries the user's first name under the signing line; the incoming side
    // gets 24 underscores, to be filled in by hand.
    html += QStringLiteral("<table style=\"width:100%;margin-top:48px\"><tr><td style=\"width:50%\"><b>Outgoing Staff Signature</b>") + box
            + first + QStringLiteral("</td><td><b>Incoming Staff Signature</b>") + box + QStringLiteral("Name: ") + QString(24, QLatin1Char('_'))
            + QStringLiteral("</td></tr></table></body></html>");
    return html;
}

// Prints from the current state without loading first. On a platform that offers no printing
// service the button does nothing.
QCoro::Task<void> ShiftSummaryScreen::print()
{
    Printing *printing = PlatformServices::printing();
    if (!printing)
        co_return;
    // The page is built before the wait, so figures that arrive while the print is under way do
    // not change it.
    auto printed = guarded(this, printing->printHtml(this, handoverHtml(QDateTime::currentDateTime()), QString()));
    co_await std::move(printed);
}
