/*
 * Keeps the mortuary register on screen: admissions filtered by status and dates, long-stay
 * alerts, and a dialog that admits a body. _load() reads the register and the alerts as one
 * attempt and stores them together, and rebuild() draws the page anew from the members, unless a
 * detail is open. Filter and date changes and a finished admission go through _load(), while
 * switching tabs only redraws. Load tickets drop outdated answers, and a busy guard keeps a second
 * admission from being sent while one is under way. The static functions hold the rules for
 * queries, request bodies and display text apart from the widgets.
 */
#include "screens/theatre/mortuary_screen.h"

#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/screen_search.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/kit_paint.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/search_box.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/body_detail.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

} // namespace

// ---- The register ------------------------------------------------------------------------------------

MortuaryScreen::MortuaryScreen(DesktopApi *api, QWidget *parent) : RecordRegister(api, parent)
{
    setObjectName(QStringLiteral("mortuary"));
    rebuild();
    spawn(this, _load());
}

// The word "all" belongs to this screen and is not sent; empty dates are left out as well. Status
// "ADMITTED" from "2025-03-01" with an open end gives just status and from, and "all" without
// dates gives an empty query.
Query MortuaryScreen::registerQuery(const QString &status, const QString &from, const QString &to)
{
    Query query;
    if (status != QLatin1String("all"))
        query.add(QStringLiteral("status"), status);
    if (!from.isEmpty())
        query.add(QStringLiteral("from"), from);
    if (!to.isEmpty())
        query.add(QStringLiteral("to"), to);
    return query;
}

// One gives "1 Long-Stay Alert" and three give "3 Long-Stay Alerts". rebuild() asks only when
// there are alerts, so zero does not come up there.
QString MortuaryScreen::alertCount(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" Long-Stay Alert") + (count >= 2 ? QStringLiteral("s") : QString());
}

const KitColors::Tone &MortuaryScreen::statusTone(const QString &status)
{
    using namespace KitColors::Tones;
    if (status == QLatin1String("ADMITTED"))
        return blue;
    if (status == QLatin1String("PM_REQUESTED"))
        return yellow;
    if (status == QLatin1String("PM_DONE"))
        return purple;
    // Released bodies and codes not listed above share this tone.
    return draft;
}

QString MortuaryScreen::ageText(const json::object &row, const QString &none)
{
    const QString age = text(row, "age");
    // Both an absent age and a blank one lead to the caller's replacement text, so a bare " yrs"
    // is not shown; 67 gives "67 yrs".
    return J(row)["age"].has() && !age.isEmpty() ? age + QStringLiteral(" yrs") : none;
}

QString MortuaryScreen::n(const json::value *value) { return TheatreFormat::money(value); }

// Builds the body of the admission request. The keys are present whatever was filled in: age, time
// of death and patient go as null when not given, while the free texts go as typed, empty ones
// included. Only the name is trimmed.
json::object MortuaryScreen::admissionBody(const QString &name, const QString &age, const QString &gender,
                                           const std::optional<QDateTime> &timeOfDeath, const QString &cause, const QString &kin,
                                           const QString &phone1, const QString &phone2, const QString &notes,
                                           const std::optional<json::object> &patient)
{
    // One to three digits with blanks around them count as an age, so the conversion below cannot
    // fail or overflow: " 67 " is sent as 67, while "6 months" and "1200" are sent as null.
    static const QRegularExpression whole(QStringLiteral("^\\s*\\d{1,3}\\s*$"));
    json::object body;
    body["patientName"] = json::value_from(name.trimmed());
    body["age"] = whole.match(age).hasMatch() ? json::value(age.trimmed().toLongLong()) : json::value(nullptr);
    body["gender"] = json::value_from(gender);
    if (timeOfDeath) {
        // Rebuilt from hour and minute to drop seconds and milliseconds, then converted to UTC
        // before the literal "Z" is added. At UTC+3 a pick of 14:30:45 is sent as 11:30:00.000Z.
        const QDateTime local(timeOfDeath->date(), QTime(timeOfDeath->time().hour(), timeOfDeath->time().minute()));
        body["timeOfDeath"] = json::value_from(local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
    } else {
        body["timeOfDeath"] = nullptr;
    }
    body["causeOfDeathProvisional"] = json::value_from(cause);
    body["nextOfKinName"] = json::value_from(kin);
    body["nextOfKinPhone"] = json::value_from(phone1);
    body["nextOfKinPhone2"] = json::value_from(phone2);
    body["notes"] = json::value_from(notes);
    // The id is passed on as the JSON value it came as, without turning it into text or a number.
    // No linked patient, or one without an id, gives null.
    const json::value *id = patient ? jf(*patient, "id") : nullptr;
    body["patientId"] = id ? *id : json::value(nullptr);
    return body;
}

// Finds the list of patients in a search reply of varying shape: under one of three keys, one
// level deeper inside such a key, or in the reply as a whole.
Records MortuaryScreen::matchesOf(const json::object &reply)
{
    // The order is the priority, and the first key present decides. With both "patients" and
    // "data" in the reply, "data" is not looked at, even when "patients" is empty.
    for (const char *key : {"patients", "rows", "data"}) {
        const json::value *v = jf(reply, key);
        if (!v)
            continue;
        if (v->is_array())
            return jl(v);
        // The key holds a wrapper, not the list itself, so the shared row reader looks inside it.
        if (v->is_object())
            return ::rows(v->get_object());
        // A present key holding neither a list nor an object means no matches; the later keys are
        // not tried.
        return {};
    }
    return ::rows(reply);
}

// Reads the register and then the alerts under one ticket. Either request failing fails the whole
// attempt, and the rows and alerts of the previous load then stay as they were.
QCoro::Task<void> MortuaryScreen::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    m_loading = true;
    // Puts the spinner in place of the list before the first wait.
    rebuild();
    const Query query = registerQuery(m_status, m_from, m_to);
    // The answers are held in shared objects, so the inner coroutine can write them and this one
    // can read them afterwards without touching the members until the ticket has been checked.
    auto registerReply = std::make_shared<json::object>();
    auto alertReply = std::make_shared<json::object>();
    const QPointer<MortuaryScreen> self(this);
    auto tried = guarded(this, attempt(this, [this, query, registerReply, alertReply]() -> QCoro::Task<void> {
        *registerReply = co_await call(QStringLiteral("GET"), "/api/mortuary/admissions", query);
        *alertReply = co_await call(QStringLiteral("GET"), "/api/mortuary/alerts");
    }, [self, ticket](const QString &error) {
        // The error of an outdated load is dropped, so it cannot overwrite the message belonging
        // to a newer one.
        if (self && self->m_loads.isNewest(ticket))
            self->m_message = error;
    }));
    const bool ok = co_await std::move(tried);
    // The newer load is responsible for m_loading, so it is left set here.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (ok) {
        // Assigned together after both answers, so the alert count and the register come from the
        // same load.
        m_rows = ::rows(*registerReply);
        m_alerts = ::rows(*alertReply);
    }
    m_loading = false;
    rebuild();
}

QCoro::Task<void> MortuaryScreen::_pick(bool isFrom)
{
    // A day picker closed without a choice leaves the register as it is and costs no request.
    if (co_await pickRangeDay(isFrom))
        co_await _load();
}

void MortuaryScreen::setFilter(const QString &status)
{
    // The dropdown can report no choice, which arrives here as an empty text; it becomes "all",
    // the value that registerQuery() leaves out and the dropdown knows as "All Statuses".
    m_status = status.isEmpty() ? QStringLiteral("all") : status;
    spawn(this, _load());
}

void MortuaryScreen::setDates(const QString &from, const QString &to)
{
    // Both ends are set before the single load, so no request goes out with one new and one old
    // end. An empty text lifts the limit on that side.
    m_from = from;
    m_to = to;
    spawn(this, _load());
}

void MortuaryScreen::setTab(int tab)
{
    // No request is needed: the alerts were already read along with the register.
    m_tab = tab;
    rebuild();
}

void MortuaryScreen::select(const json::object &row)
{
    // The row is copied into the builder, because a later load replaces m_rows and a reference
    // into it would dangle. The detail gets two callbacks, one to go back and one to report a
    // change.
    openDetail(row, QStringLiteral("bodyDetail"), [this, row](std::function<void()> back, std::function<QCoro::Task<void>()> changed) {
        return new BodyDetail(api(), row, std::move(back), std::move(changed));
    });
}

void MortuaryScreen::rebuild()
{
    // With a detail open the register must not be swapped in over it. A load that ends meanwhile
    // still stores its rows, and the next rebuild() without a selection shows them.
    if (m_selected)
        return;
    // Spans the whole rebuild, since the widget holding the focus is replaced at the end.
    const KeepFocus keepFocus(this);
    QWidget *view = column(14);
    view->setObjectName(QStringLiteral("mortuaryRegister"));
    QVBoxLayout *layout = columnOf(view);
    QPushButton *admit = btn(QStringLiteral("Admit Body"), [this] { spawn(this, _admit()); },
                             BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    admit->setObjectName(QStringLiteral("admitBody"));
    // A rebuild makes a new button, so it has to be registered with the guard again.
    m_admitting.add(admit);
    // If an admission is already being sent, the guard was taken before this button existed, so it
    // is disabled by hand here. The reload at the end of _admit() passes through this case.
    if (m_admitting.isBusy())
        admit->setEnabled(false);
    layout->addLayout(titleRow(QStringLiteral("Mortuary"), QStringLiteral("Body admissions, post-mortem requests, and releases"),
                               {refreshBtn([this] { spawn(this, _load()); }), admit}));
    MessageBar *bar = messageBar(m_message);
    bar->setObjectName(QStringLiteral("message"));
    layout->addWidget(bar);
    // The summary stands above the tabs and is therefore visible on both of them. It has one
    // heading line and one line for each alert, such as "M-7 — name (21 days)".
    if (!m_alerts.empty()) {
        QStringList lines{QStringLiteral("⚠ ") + alertCount(qsizetype(m_alerts.size()))};
        for (const json::object &a : m_alerts)
            lines << text(a, "reference_no") + QStringLiteral(" — ") + text(a, "patient_name") + QStringLiteral(" (") + text(a, "days_in_mortuary")
                         + QStringLiteral(" days)");
        QLabel *summary = toneBand(lines.join(QLatin1Char('\n')), KitColors::Tones::severitySevere);
        summary->setObjectName(QStringLiteral("alertSummary"));
        layout->addWidget(summary);
    }
    QStringList tabLabels{QStringLiteral("Register")};
    if (!m_alerts.empty())
        tabLabels << QStringLiteral("Alerts (%1)").arg(m_alerts.size());
    // The second tab exists only while there are alerts. If m_tab is 1 when the last alert goes,
    // there is one label and 1 < 1 fails, so -1 is passed instead of an index past the end, and
    // the branch below falls back to the register. m_tab itself is kept, so the alerts show again
    // once there are some.
    WebTabs *tabs = webTabs(tabLabels, m_tab < tabLabels.size() ? m_tab : -1, [this](int i) { setTab(i); });
    tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(tabs);
    if (m_tab != 0 && !m_alerts.empty()) {
        for (const json::object &a : m_alerts) {
            QStringList lines{QStringLiteral("⚠ ") + text(a, "patient_name") + QStringLiteral(" — ") + text(a, "reference_no"),
                              QStringLiteral("In mortuary for ") + text(a, "days_in_mortuary") + QStringLiteral(" days — no release recorded")};
            // The contact line is left out when no number was recorded, so no bare label is shown.
            if (J(a)["next_of_kin_phone"].has())
                lines << QStringLiteral("NOK Phone: ") + text(a, "next_of_kin_phone");
            layout->addWidget(toneBand(lines.join(QLatin1Char('\n')), KitColors::Tones::severitySevere));
        }
    } else {
        QComboBox *status = dd(m_status, {{QStringLiteral("all"), QStringLiteral("All Statuses")}, {QStringLiteral("ADMITTED"), QStringLiteral("Admitted")},
                                          {QStringLiteral("PM_REQUESTED"), QStringLiteral("PM Requested")}, {QStringLiteral("PM_DONE"), QStringLiteral("PM Done")},
                                          {QStringLiteral("RELEASED"), QStringLiteral("Released")}},
                               [this](std::optional<QString> v) { setFilter(v.value_or(QString())); });
        status->setObjectName(QStringLiteral("statusFilter"));
        status->setMinimumWidth(170);
        // Builds one end of the date range. The flag decides which end the picker sets and which
        // object name the button gets; the button shows the stored text unchanged, or the pattern
        // while that end is open.
        const auto dateBox = [this](const QString &label, const QString &value, bool isFrom) {
            QWidget *box = column(4);
            columnOf(box)->addWidget(kitText(label, TextRole::Note));
            QPushButton *b = btn(value.isEmpty() ? QStringLiteral("dd/mm/yyyy") : value, [this, isFrom] { spawn(this, _pick(isFrom)); });
            b->setObjectName(isFrom ? QStringLiteral("from") : QStringLiteral("to"));
            columnOf(box)->addWidget(b);
            return box;
        };
        layout->addWidget(flowRow({status, dateBox(QStringLiteral("From"), m_from, true), dateBox(QStringLiteral("To"), m_to, false)}));
        // Only the list gives way to the spinner. The filters above stay usable, and a choice made
        // now starts a newer load that outdates this one.
        if (m_loading) {
            layout->addWidget(centredSpinner());
        } else if (m_rows.empty()) {
            QLabel *empty = center(QStringLiteral("No admissions in the mortuary register"));
            empty->setObjectName(QStringLiteral("emptyRegister"));
            layout->addWidget(webCard(empty, 24));
        } else {
            CardSpec spec;
            spec.title = [](const json::object &r) { return text(r, "patient_name"); };
            spec.pills = [](const json::object &r) {
                // A copy of its own, because replace() changes the text in place; the tone is
                // looked up from the untouched code. PM_REQUESTED is shown as "PM REQUESTED" in
                // yellow.
                QString shown = text(r, "status");
                const KitColors::Tone &tone = statusTone(text(r, "status"));
                QList<Pill> pills{Pill{shown.replace(QLatin1Char('_'), QLatin1Char(' ')), tone.bg, tone.fg, false, {}}};
                // Register rows name the day count daysInMortuary, while the alert rows above use
                // days_in_mortuary. The two come from different requests, so the keys are not
                // interchangeable.
                if (J(r)["longStayAlert"].flag())
                    pills << Pill{QStringLiteral("⚠ ") + text(r, "daysInMortuary") + QStringLiteral("d"), KitColors::Tones::alarm.bg,
                                  KitColors::Tones::alarm.fg, false, {}};
                return pills;
            };
            spec.lines = [](const json::object &r) {
                // The admission time is accepted under either spelling of its key, with the
                // underscored one preferred.
                const json::value *admitted = J(r)["created_at"].has() ? jf(r, "created_at") : jf(r, "createdAt");
                return QStringList{text(r, "reference_no"),
                                   text(r, "gender") + QStringLiteral(" · ") + ageText(r, QStringLiteral("Age unknown")) + QStringLiteral(" · Admitted ")
                                       + TheatreFormat::day(admitted)};
            };
            // Matches the two entries returned by the lines function just above; keep them in
            // step.
            spec.lineCount = 2;
            // The same flag as the alarm pill, so a card is highlighted exactly when it carries
            // that pill.
            spec.highlight = [](const json::object &r) { return J(r)["longStayAlert"].flag(); };
            spec.onTap = [this](int, const json::object &r) { select(r); };
            auto *list = new CardList(spec, m_rows);
            list->setObjectName(QStringLiteral("register"));
            layout->addWidget(list, 1);
        }
    }
    // The returned view is remembered as the one the next rebuild() has to replace.
    m_body = swapView(m_page, m_body, view, 1);
}

// Asks for the details in a dialog, sends them and reloads the register. The dialog's body is
// built again on a redraw, so what must survive is kept in a shared form: the input widgets
// themselves, the linked patient, the gender and the time of death.
QCoro::Task<void> MortuaryScreen::_admit()
{
    struct Form
    {
        // Guarded pointers, because the widgets belong to their Qt parents and may be destroyed
        // with the dialog while the form is still held by callbacks.
        QPointer<SearchBox> search;
        std::optional<json::object> patient;
        QPointer<TextField> name, age, cause, kin, phone1, phone2, notes;
        // The gender dropdown is made anew on a redraw, so its choice has to live here; it starts
        // as "MALE".
        QString gender = QStringLiteral("MALE");
        std::optional<QDateTime> timeOfDeath;
    };
    auto form = std::make_shared<Form>();
    const QPointer<MortuaryScreen> self(this);
    auto asked = guarded(this, ask(QStringLiteral("Admit Body to Mortuary"), [this, form](std::function<void()> redraw) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        // The fields are created on the first pass only and put into the new layout on later ones.
        // Creating them again would lose the typed text, as typing in the name field itself causes
        // a redraw.
        if (!form->name) {
            SearchBox::Options options;
            options.hint = QStringLiteral("Search by name or patient code…");
            options.minChars = 2;
            // The same number as the limit sent with the search below; raising one without the
            // other has no full effect.
            options.maxShown = 5;
            options.title = [](const json::object &p) { return text(p, "firstName") + QLatin1Char(' ') + text(p, "lastName") + QStringLiteral(" — ") + text(p, "patientCode"); };
            // The function captures nothing and gets the screen and the typed text as parameters,
            // so they are still there after the wait.
            form->search = new SearchBox(searchThrough(this, [](MortuaryScreen *screen, QString typed) -> QCoro::Task<Records> {
                auto read = screen->call(QStringLiteral("GET"), "/api/patients/search",
                                         Query{{QStringLiteral("q"), typed}, {QStringLiteral("limit"), QStringLiteral("5")}});
                co_return matchesOf(co_await std::move(read));
            }), options);
            form->search->setObjectName(QStringLiteral("patientLink"));
            form->search->setOnChosen([form, redraw](const json::object &p) {
                // The patient is stored first, because setting the name below can trigger a redraw
                // of its own, which must already see the link.
                form->patient = p;
                // A name already typed is kept; only an empty field is filled from the record.
                if (form->name && form->name->text().isEmpty())
                    form->name->setText(text(p, "firstName") + QLatin1Char(' ') + text(p, "lastName"));
                if (form->search)
                    form->search->setText(QString());
                redraw();
            });
            // The confirm button depends on this field, so a change redraws and the dialog asks
            // again whether it is enabled.
            form->name = tf(TfOptions{.hint = QStringLiteral("As known / documented"), .onChanged = [redraw](const QString &) { redraw(); }});
            form->name->setObjectName(QStringLiteral("fullName"));
            form->age = tf(TfOptions{.hint = QStringLiteral("Years"), .number = true});
            form->age->setObjectName(QStringLiteral("age"));
            form->cause = tf(TfOptions{.hint = QStringLiteral("e.g. Cardiorespiratory arrest")});
            form->cause->setObjectName(QStringLiteral("cause"));
            form->kin = tf(TfOptions{.hint = QStringLiteral("Full name")});
            form->kin->setObjectName(QStringLiteral("kinName"));
            form->phone1 = tf(TfOptions{.hint = QStringLiteral("+256...")});
            form->phone1->setObjectName(QStringLiteral("kinPhone1"));
            form->phone2 = tf(TfOptions{.hint = QStringLiteral("(optional)")});
            form->phone2->setObjectName(QStringLiteral("kinPhone2"));
            form->notes = tf(TfOptions{.hint = QStringLiteral("Additional notes..."), .lines = 2});
            form->notes->setObjectName(QStringLiteral("notes"));
        }
        auto *linkLabel = new QHBoxLayout;
        linkLabel->addWidget(lbl(QStringLiteral("Link to Patient Record")));
        linkLabel->addWidget(kitText(QStringLiteral("(optional — links mortuary record to patient history)"), TextRole::Note), 1);
        layout->addLayout(linkLabel);
        if (form->patient) {
            // Hidden, not deleted, so that removing the link brings back the same search box.
            form->search->hide();
            QLabel *linked = toneBand(text(*form->patient, "firstName") + QLatin1Char(' ') + text(*form->patient, "lastName") + QLatin1Char('\n')
                                          + text(*form->patient, "patientCode"),
                                      KitColors::Tones::paidBand);
            linked->setObjectName(QStringLiteral("linkedPatient"));
            QPushButton *unlink = btn(QStringLiteral("×"), [form, redraw] {
                // Only the link is removed. A name filled in from the record stays in its field.
                form->patient.reset();
                redraw();
            });
            unlink->setObjectName(QStringLiteral("unlink"));
            auto *row = new QHBoxLayout;
            row->addWidget(linked, 1);
            row->addWidget(unlink);
            layout->addLayout(row);
        } else {
            form->search->show();
            layout->addWidget(form->search);
        }
        layout->addWidget(lbl(QStringLiteral("Full Name of Deceased")));
        layout->addWidget(form->name);
        QComboBox *gender = dd(form->gender, {{QStringLiteral("MALE"), QStringLiteral("Male")}, {QStringLiteral("FEMALE"), QStringLiteral("Female")},
                                              {QStringLiteral("UNKNOWN"), QStringLiteral("Unknown")}},
                               [form](std::optional<QString> v) {
                                   // An empty choice is ignored and the previous gender stays, so
                                   // the request does not carry a blank one.
                                   if (v && !v->isEmpty())
                                       form->gender = *v;
                               });
        gender->setObjectName(QStringLiteral("gender"));
        QWidget *ageBox = column(6);
        columnOf(ageBox)->addWidget(lbl(QStringLiteral("Age")));
        columnOf(ageBox)->addWidget(form->age);
        QWidget *genderBox = column(6);
        columnOf(genderBox)->addWidget(lbl(QStringLiteral("Gender")));
        columnOf(genderBox)->addWidget(gender);
        auto *pair = new QHBoxLayout;
        pair->addWidget(ageBox, 1);
        pair->addWidget(genderBox, 1);
        layout->addLayout(pair);
        layout->addWidget(lbl(QStringLiteral("Time of Death")));
        QPushButton *when = btn(form->timeOfDeath ? TheatreFormat::loc(json::value_from(form->timeOfDeath->toString(Qt::ISODate))) : QStringLiteral("Choose date and time"),
                                [this, form, redraw] {
                                    // The form and the callback are passed as parameters because
                                    // they live on in the coroutine's frame; captures would be
                                    // destroyed with this temporary lambda at the first wait.
                                    spawn(this, [](MortuaryScreen *screen, std::shared_ptr<Form> f, std::function<void()> again) -> QCoro::Task<void> {
                                        // The clock is read once, so the opening day and the end
                                        // of the range fit together. The picker opens on the day
                                        // chosen earlier or else on today, and allows days from 1
                                        // January 2020 up to tomorrow.
                                        const QDateTime now = QDateTime::currentDateTime();
                                        // The time opens on the time it is asked at.
                                        auto picking = guarded(screen, pickMoment(screen, f->timeOfDeath ? f->timeOfDeath->date() : now.date(),
                                                                                  DayRange{QDate(2020, 1, 1), now.addDays(1).date()}, QTime()));
                                        const std::optional<QDateTime> picked = co_await std::move(picking);
                                        // Closing the picker without a choice keeps the time
                                        // chosen earlier.
                                        if (!picked)
                                            co_return;
                                        f->timeOfDeath = *picked;
                                        // The button's caption is set while the body is built, so
                                        // a redraw is needed to show the new time.
                                        again();
                                    }(this, form, redraw));
                                },
                                BtnOptions{.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
        when->setObjectName(QStringLiteral("timeOfDeath"));
        layout->addWidget(when);
        layout->addWidget(lbl(QStringLiteral("Provisional Cause of Death")));
        layout->addWidget(form->cause);
        layout->addWidget(kitRule());
        layout->addWidget(kitText(QStringLiteral("NEXT OF KIN"), TextRole::Caption));
        layout->addWidget(lbl(QStringLiteral("Name")));
        layout->addWidget(form->kin);
        QWidget *p1 = column(6);
        columnOf(p1)->addWidget(lbl(QStringLiteral("Phone 1")));
        columnOf(p1)->addWidget(form->phone1);
        QWidget *p2 = column(6);
        columnOf(p2)->addWidget(lbl(QStringLiteral("Phone 2")));
        columnOf(p2)->addWidget(form->phone2);
        auto *phones = new QHBoxLayout;
        phones->addWidget(p1, 1);
        phones->addWidget(p2, 1);
        layout->addLayout(phones);
        layout->addWidget(lbl(QStringLiteral("Notes")));
        layout->addWidget(form->notes);
        return body;
    }, QStringLiteral("Admit to Mortuary"), DialogOptions{.enabled = [form] { return form->name && !form->name->text().trimmed().isEmpty(); }, .width = 512}));
    // Ends on a cancelled dialog, and also when the fields are already gone. The request body is
    // read right after this check with no wait in between, so the fields cannot disappear halfway
    // through.
    if (!co_await std::move(asked) || !form->name)
        co_return;
    const json::object body = admissionBody(form->name->text(), form->age->text(), form->gender, form->timeOfDeath, form->cause->text(),
                                            form->kin->text(), form->phone1->text(), form->phone2->text(), form->notes->text(), form->patient);
    // Taken after the dialog has closed and held until this coroutine ends, so it covers both the
    // sending and the reload. A second admission confirmed in that time gets no hold and leaves
    // without sending.
    auto hold = m_admitting.tryHold();
    if (!hold)
        co_return;
    auto tried = guarded(this, attempt(this, [this, body]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("POST"), "/api/mortuary/admissions", json::value(body));
    }, [self](const QString &error) {
        // The screen may be gone when the error arrives. The rebuild is needed here because a
        // failed admission returns below without a reload that would show the message.
        if (MortuaryScreen *screen = self.data()) {
            screen->m_message = error;
            screen->rebuild();
        }
    }));
    if (!co_await std::move(tried))
        co_return;
    // Set before the reload, which does not clear it: its redraws show the confirmation, and only
    // an error of the reload itself replaces it.
    m_message = QStringLiteral("Body admitted to mortuary");
    co_await _load();
}
