/*
 * Edits the home-visit settings of the signed-in user and saves them as one body. The constructor
 * copies the server's reply into members and lasting text fields, draws the form, then fetches the
 * areas. Tick boxes go through the tick and set methods, which change a member and call rebuild();
 * typed fees go straight into m_fees, and the other fields are read when body() is built. save()
 * sends that body, and nothing reaches the server before it. rebuild() makes the tick boxes anew,
 * moves the text fields into the new view and emits changed().
 */
#include "screens/theatre/home_visit_settings.h"

#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/theatre_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

using TheatreFormat::labelled;

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

// Gives an empty list when the value is missing or not a list, so callers need no check of their
// own.
QStringList textsOf(const J &list)
{
    QStringList out;
    if (list.isList())
        for (const json::value &v : list.value()->get_array())
            out << J(v).str();
    return out;
}

// The position is the day number stored in m_weekdays and sent to the server: 0 is Sunday and 6 is
// Saturday. Reordering the names would change which days are saved.
const QStringList kDays = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                           QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};

} // namespace

HomeVisitSettings::HomeVisitSettings(HomeVisitsScreen *page, json::object reply, QWidget *parent)
    : QWidget(parent), m_page(page), m_reply(std::move(reply))
{
    setObjectName(QStringLiteral("homeVisitSettings"));
    // The reply uses the name "services" twice: inside settings it lists the chosen codes, while
    // at the top level it maps every code on offer to its label.
    const J s = J(m_reply)["settings"];
    m_accepting = s["accepting"].flag();
    m_h24 = s["available24x7"].flag();
    m_localities = textsOf(s["localities"]);
    m_services = textsOf(s["services"]);
    if (s["weekdays"].isList())
        for (const json::value &d : s["weekdays"].value()->get_array())
            m_weekdays << int(J(d).num());
    // A working copy that setFee() edits. Fees of services that aren't chosen stay in it and are
    // sent as well.
    m_fees = s["fees"].object();
    m_from = page->tf(WebKit::TfOptions{});
    m_from->setObjectName(QStringLiteral("from"));
    // Five characters are just enough for HH:MM.
    m_from->lineEdit()->setMaxLength(5);
    m_from->setText(s["windowStart"].str());
    m_to = page->tf(WebKit::TfOptions{});
    m_to->setObjectName(QStringLiteral("to"));
    m_to->lineEdit()->setMaxLength(5);
    m_to->setText(s["windowEnd"].str());
    m_max = page->tf(WebKit::TfOptions{.number = true});
    m_max->setObjectName(QStringLiteral("maxPerDay"));
    m_max->setText(s["maxPerDay"].str());
    m_note = new CountedField(300, 1);
    m_note->setObjectName(QStringLiteral("publicNote"));
    m_note->setText(s["publicNote"].str());
    // The fields belong to this widget from the start, so they have an owner before the first
    // rebuild() places them.
    for (QWidget *w : {static_cast<QWidget *>(m_from), static_cast<QWidget *>(m_to), static_cast<QWidget *>(m_max), static_cast<QWidget *>(m_note)})
        w->setParent(this);
    // Every service on offer gets a fee field, chosen or not. Ticking a service then just enables
    // a field that already exists.
    for (const auto &entry : J(m_reply)["services"].object()) {
        const QString code = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        TextField *fee = page->tf(WebKit::TfOptions{.number = true, .width = 140});
        fee->setObjectName(QStringLiteral("fee:") + code);
        fee->setParent(this);
        // Filled before the signal is connected. The other way round, showing a stored fee would
        // run setFee() and replace the stored value with its text.
        fee->setText(J(m_fees)[code].str());
        connect(fee, &TextField::textChanged, this, [this, code](const QString &typed) { setFee(code, typed); });
        m_feeInputs.append({code, fee});
    }
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The form appears at once with an empty area list; loadAreas() redraws it when its reply is
    // in.
    rebuild();
    spawn(this, loadAreas());
}

// Returns the list with the value added once or removed entirely. With a and b chosen, ticking a
// again changes nothing, and unticking it leaves b.
QStringList HomeVisitSettings::toggled(QStringList chosen, const QString &value, bool on)
{
    if (on && !chosen.contains(value))
        chosen << value;
    if (!on)
        chosen.removeAll(value);
    return chosen;
}

TextField *HomeVisitSettings::feeInput(const QString &code) const
{
    for (const auto &[c, field] : m_feeInputs)
        if (c == code)
            return field;
    // An unknown code gives null, which tickService() checks for.
    return nullptr;
}

void HomeVisitSettings::tickArea(const QString &slug, bool on)
{
    m_localities = toggled(m_localities, slug, on);
    rebuild();
}

// Unticking a service leaves its fee in m_fees, so ticking it again brings the same price back.
void HomeVisitSettings::tickService(const QString &code, bool on)
{
    m_services = toggled(m_services, code, on);
    if (TextField *fee = feeInput(code)) {
        // Blocked so that writing the stored fee into the field doesn't come back through
        // setFee().
        const QSignalBlocker quiet(fee);
        fee->setText(J(m_fees)[code].str());
    }
    rebuild();
}

void HomeVisitSettings::tickDay(int day, bool on)
{
    // Days are kept in the order they were ticked: Wednesday and then Monday gives 3, 1.
    if (on && !m_weekdays.contains(day))
        m_weekdays << day;
    if (!on)
        m_weekdays.removeAll(day);
    rebuild();
}

// Switching on writes the full day into both fields, because body() reads the hours from there.
// Switching off empties them, which the form describes as hours not stated; the earlier hours are
// not brought back.
void HomeVisitSettings::setAllDay(bool on)
{
    m_h24 = on;
    m_from->setText(on ? QStringLiteral("00:00") : QString());
    m_to->setText(on ? QStringLiteral("23:59") : QString());
    rebuild();
}

void HomeVisitSettings::setAccepting(bool on)
{
    m_accepting = on;
    rebuild();
}

// Stores the text as typed, an emptied field included. There is no rebuild here, so typing isn't
// interrupted by a redraw.
void HomeVisitSettings::setFee(const QString &code, const QString &typed)
{
    m_fees[code.toStdString()] = typed.toStdString();
}

// Gathers the complete settings, not just what changed, from the members and the text fields. It
// changes nothing, so the form can go on being edited after a failed save.
json::object HomeVisitSettings::body() const
{
    json::array localities;
    for (const QString &s : m_localities)
        localities.emplace_back(s.toStdString());
    json::array services;
    for (const QString &s : m_services)
        services.emplace_back(s.toStdString());
    json::array weekdays;
    for (int d : m_weekdays)
        weekdays.emplace_back(d);
    // Stays null unless the text is a plain decimal number, so an empty field means no stated
    // limit. Text such as "1e3" also gives null, as the pattern has no exponent.
    json::value max = nullptr;
    static const QRegularExpression numeric(QStringLiteral("^\\s*-?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (numeric.match(m_max->text()).hasMatch()) {
        const double n = m_max->text().trimmed().toDouble();
        // Whole numbers are sent as integers: "5" and "5.0" both give 5, while "2.5" stays a
        // fraction.
        max = n == double(qint64(n)) ? json::value(qint64(n)) : json::value(n);
    }
    json::object out;
    out["accepting"] = m_accepting;
    out["localities"] = std::move(localities);
    out["services"] = std::move(services);
    out["fees"] = m_fees;
    out["weekdays"] = std::move(weekdays);
    out["available24x7"] = m_h24;
    out["windowStart"] = m_from->text().toStdString();
    out["windowEnd"] = m_to->text().toStdString();
    out["maxPerDay"] = max;
    out["publicNote"] = m_note->text().toStdString();
    return out;
}

// Fetches the areas that can be ticked. On failure there are no area boxes to show, but the chosen
// slugs stay in m_localities and are still part of the body.
QCoro::Task<void> HomeVisitSettings::loadAreas()
{
    auto got = outcome(this, m_page->_call("/api/public/home-visits/localities"));
    Outcome<json::object> reply = co_await std::move(got);
    if (reply.value)
        m_areas = jl(jf(*reply.value, "localities"));
    else
        m_error = QStringLiteral("Could not load areas");
    rebuild();
}

// Returns true only when the server took the settings. A call made while another save is running,
// or without a page, returns false and sends nothing.
QCoro::Task<bool> HomeVisitSettings::save()
{
    if (m_saving || !m_page)
        co_return false;
    // Set before the redraw, so a listener to changed() already sees the save as running. It is
    // cleared before the later redraws for the same reason.
    m_saving = true;
    m_error.reset();
    rebuild();
    auto putting = outcome(this, m_page->_call("/api/home-visit-requests/settings", QStringLiteral("PUT"), json::value(body())));
    Outcome<json::object> put = co_await std::move(putting);
    m_saving = false;
    if (put.value) {
        // Checked again because the page may have gone during the wait.
        if (m_page)
            m_page->toast(QStringLiteral("Settings saved"));
        rebuild();
        co_return true;
    }
    m_error = failureText(put.failure);
    rebuild();
    co_return false;
}

// Rebuilds the form from the members. The text fields are first taken out of the old view, since
// Qt would delete them along with it, and are shown again once they sit in the new one.
void HomeVisitSettings::rebuild()
{
    const KeepFocus keepFocus(this);
    for (QWidget *w : {static_cast<QWidget *>(m_from), static_cast<QWidget *>(m_to), static_cast<QWidget *>(m_max), static_cast<QWidget *>(m_note)}) {
        w->hide();
        w->setParent(this);
    }
    for (const auto &[code, field] : m_feeInputs) {
        field->hide();
        field->setParent(this);
    }
    QWidget *content = column(10);
    QVBoxLayout *layout = columnOf(content);
    QLabel *intro = kitText(QStringLiteral("Off by default. Patients only see you for the areas and services you choose, at the prices you set."),
                            TextRole::Hint);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    const QStringList reasons = textsOf(J(m_reply)["readiness"]["reasons"]);
    if (!reasons.isEmpty()) {
        QLabel *box = toneBand(reasons.join(QLatin1Char(' ')), KitColors::Tones::amber);
        box->setObjectName(QStringLiteral("reasons"));
        box->setWordWrap(true);
        layout->addWidget(box);
    }
    auto tick = [this](const QString &label, bool on, const QString &name, std::function<void(bool)> onToggle) {
        auto *box = new TickBox(label);
        box->setObjectName(name);
        // The state is set before the signal is connected. Otherwise drawing a ticked box would
        // call its handler, which calls rebuild(), which would draw the ticked box again without
        // end.
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, [onToggle](bool v) { onToggle(v); });
        return box;
    };
    layout->addWidget(tick(QStringLiteral("Accept home visit requests"), m_accepting, QStringLiteral("accepting"), [this](bool v) { setAccepting(v); }));
    layout->addWidget(kitText(QStringLiteral("Areas you serve"), TextRole::CardTitle));
    QList<QWidget *> areaTicks;
    for (const json::object &a : m_areas) {
        const QString slug = text(a, "slug");
        QString label = text(a, "name");
        // Tells a whole city apart from the single areas in the same list.
        if (text(a, "kind") == QLatin1String("CITY"))
            label += QStringLiteral(" (whole city)");
        TickBox *box = tick(label, m_localities.contains(slug), QStringLiteral("area:") + slug, [this, slug](bool v) { tickArea(slug, v); });
        box->setFixedWidth(240);
        areaTicks << box;
    }
    auto *areas = new QScrollArea;
    areas->setObjectName(QStringLiteral("areas"));
    areas->setWidgetResizable(true);
    areas->setFixedHeight(160);
    areas->setWidget(flowRow(areaTicks));
    layout->addWidget(areas);
    layout->addWidget(kitText(QStringLiteral("Services and your prices (UGX, optional)"), TextRole::CardTitle));
    for (const auto &[code, fee] : m_feeInputs) {
        const QString label = J(m_reply)["services"][code].str();
        TickBox *box = tick(label, m_services.contains(code), QStringLiteral("service:") + code, [this, code](bool v) { tickService(code, v); });
        // A price can be typed only while its service is chosen.
        fee->setEnabled(m_services.contains(code));
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(box, 1);
        h->addWidget(fee);
        fee->show();
        layout->addWidget(row);
    }
    layout->addWidget(kitText(QStringLiteral("Days you visit (none selected = any day)"), TextRole::CardTitle));
    QList<QWidget *> days;
    // The loop number is the day number itself, so the box for Monday passes 1 to tickDay().
    for (int d = 0; d < 7; ++d)
        days << tick(kDays.at(d), m_weekdays.contains(d), QStringLiteral("day:") + QString::number(d), [this, d](bool v) { tickDay(d, v); });
    layout->addWidget(flowRow(days));
    layout->addWidget(kitText(QStringLiteral("Working hours for home visits"), TextRole::CardTitle));
    TickBox *allDay = tick(QStringLiteral("I am available 24 hours a day. Patients will see \"Available 24/7\" only while this is switched on, so keep it "
                                          "accurate."),
                           m_h24, QStringLiteral("allDay"), [this](bool v) { setAllDay(v); });
    layout->addWidget(allDay);
    QLabel *hint = kitText(QStringLiteral("Otherwise set the hours you really work. A shift past midnight is fine (for example 20:00 to 06:00). Leave "
                                          "both empty if you prefer not to state hours: patients are then told you have not stated them."),
                           TextRole::Hint);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    // While the all-day box is ticked the hours are fixed by setAllDay(), so they can be seen but
    // not edited.
    m_from->setEnabled(!m_h24);
    m_to->setEnabled(!m_h24);
    auto *hours = new QWidget;
    auto *hh = new QHBoxLayout(hours);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->addWidget(labelled(QStringLiteral("From (HH:MM)"), m_from), 1);
    hh->addWidget(labelled(QStringLiteral("To (HH:MM)"), m_to), 1);
    hh->addWidget(labelled(QStringLiteral("Max requests per day"), m_max), 1);
    layout->addWidget(hours);
    layout->addWidget(labelled(QStringLiteral("Note shown to patients (optional)"), m_note));
    // rebuild() hid these fields at its start, and Qt keeps them hidden in their new parents until
    // they are shown.
    for (QWidget *w : {static_cast<QWidget *>(m_from), static_cast<QWidget *>(m_to), static_cast<QWidget *>(m_max), static_cast<QWidget *>(m_note)})
        w->show();
    if (m_error) {
        QLabel *error = kitText(*m_error, TextRole::Error);
        error->setObjectName(QStringLiteral("error"));
        error->setWordWrap(true);
        layout->addWidget(error);
    }
    m_content = swapView(m_layout, m_content, content);
    // Sent after every redraw, so it also follows loading the areas and each stage of a save.
    // Typing in a field doesn't cause it.
    emit changed();
}
