/*
 * Shows one of three staff views, chosen by the section string given at construction: alerts with
 * handover notes, coverage with its rules, or the attendance report. Data flows one way: _load()
 * fetches into locals, moves them into the members if it is still the newest load, and render()
 * rebuilds the whole body from those members. User actions such as resolving an alert or creating
 * a rule do not edit the members; they send a request and, on success, spawn another _load().
 * Because loads can overlap, m_loads decides which one may write.
 */
#include "screens/staff/shifts_intelligence_screen.h"

#include "core/api/desktop_api.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace staffrules;

ShiftsIntelligenceScreen::ShiftsIntelligenceScreen(DesktopApi *api, const QString &section, const QString &key, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_section(section)
{
    setObjectName(key);
    // Kept as ISO text because the same string is both shown in the notes header and sent as the
    // date query. After this, the Pick button is what changes it.
    m_handoverDate = QDate::currentDate().toString(Qt::ISODate);
    QVBoxLayout *page = scrollingPage(this);
    // Any section other than these two falls through to the attendance report, here as well as in
    // _load() and render().
    const bool alerts = section == QLatin1String("alerts"), coverage = section == QLatin1String("coverage");
    page->addWidget(webTitle(alerts ? QStringLiteral("Shift Alerts") : coverage ? QStringLiteral("Shift Coverage") : QStringLiteral("Attendance Report"),
                             alerts     ? QStringLiteral("Active workforce alerts and handover notes.")
                             : coverage ? QStringLiteral("Live staffing levels and coverage rules by department.")
                                        : QStringLiteral("Aggregated attendance metrics and compliance tracking.")));
    // The message bar and m_holder must both exist before render() runs, since it writes to the
    // first and adds the body to the second.
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    m_holder = new QVBoxLayout;
    page->addLayout(m_holder);
    page->addStretch(1);
    // Draws the frame at once, before any data. m_loaded is still false, which holds back the "no
    // alerts" and "no coverage" texts until a load has ended.
    render();
    spawn(this, _load());
    // The report is read once per visit; the other views follow the day every 30 s.
    if (section == QLatin1String("alerts") || section == QLatin1String("coverage")) {
        // Stays null for the attendance report, so the destructor has to test it before stopping
        // it.
        m_timer = new QTimer(this);
        m_timer->setInterval(kRefreshMs);
        // A tick starts a new load even if the previous one is still waiting for its replies; the
        // ticket in _load() sorts out which result counts.
        connect(m_timer, &QTimer::timeout, this, [this] { spawn(this, _load()); });
        m_timer->start();
    }
}

ShiftsIntelligenceScreen::~ShiftsIntelligenceScreen()
{
    if (m_timer)
        m_timer->stop();
}

QCoro::Task<void> ShiftsIntelligenceScreen::_load()
{
    // Taken before the first co_await. Each await gives control back to the event loop, where the
    // timer, a picked date or a finished action can start another _load() on the same object.
    const LoadTicket::Ticket ticket = m_loads.take();
    std::exception_ptr failure;
    // Replies are gathered in locals, so the members never hold a mix of two loads and stay
    // untouched when a later request of the same load fails.
    Records alerts, notes, rules, types, sites, departments, report;
    std::vector<CoverageRow> coverage;
    if (m_section == QLatin1String("alerts")) {
        auto a = outcome(this, call(QStringLiteral("GET"), "/api/shifts/alerts", Query{{QStringLiteral("status"), QStringLiteral("ACTIVE")}}));
        Outcome<json::object> gotAlerts = co_await std::move(a);
        failure = gotAlerts.failure;
        // The requests run one after the other, and the second is sent only if the first
        // succeeded. Alerts and notes are then taken over together: if the notes fail, the fetched
        // alerts are dropped too and the error is shown instead.
        if (!failure) {
            auto n = outcome(this, call(QStringLiteral("GET"), "/api/shifts/handover", Query{{QStringLiteral("date"), m_handoverDate}}));
            Outcome<json::object> gotNotes = co_await std::move(n);
            failure = gotNotes.failure;
            if (!failure) {
                alerts = rows(*gotAlerts.value);
                notes = rows(*gotNotes.value);
            }
        }
    } else if (m_section == QLatin1String("coverage")) {
        auto s = outcome(this, call(QStringLiteral("GET"), "/api/shifts/coverage-status"));
        Outcome<json::object> status = co_await std::move(s);
        failure = status.failure;
        // Declared outside the blocks below because both values are read only after the last of
        // the three required requests has succeeded.
        Outcome<json::object> gotRules, gotTypes;
        if (!failure) {
            coverage = coverageRows(*status.value);
            auto r = outcome(this, call(QStringLiteral("GET"), "/api/shifts/coverage-rules"));
            gotRules = co_await std::move(r);
            failure = gotRules.failure;
        }
        if (!failure) {
            auto t = outcome(this, call(QStringLiteral("GET"), "/api/shifts/types"));
            gotTypes = co_await std::move(t);
            failure = gotTypes.failure;
        }
        if (!failure) {
            rules = rows(*gotRules.value);
            types = rows(*gotTypes.value);
            // Without sites or departments the rule form offers only its first choices.
            auto si = outcome(this, api()->listSites());
            Outcome<json::object> gotSites = co_await std::move(si);
            // A failure here is not copied into failure, so status, rules and types still reach
            // the screen. The departments request below is treated the same way.
            if (gotSites.value)
                sites = rows(*gotSites.value);
            auto d = outcome(this, call(QStringLiteral("GET"), "/api/departments"));
            Outcome<json::object> gotDepartments = co_await std::move(d);
            if (gotDepartments.value)
                departments = rows(*gotDepartments.value);
        }
    } else {
        // 2592000 seconds are 30 days of 86400 seconds, so a report read at noon on 31 March
        // starts at 2026-03-01 in ISO form, barring a clock change.
        const QString start = QDateTime::currentDateTime().addSecs(-2592000).date().toString(Qt::ISODate);
        const QString end = QDate::currentDate().toString(Qt::ISODate);
        auto r = outcome(this, call(QStringLiteral("GET"), "/api/shifts/attendance-report", Query{{QStringLiteral("startDate"), start}, {QStringLiteral("endDate"), end}}));
        Outcome<json::object> got = co_await std::move(r);
        failure = got.failure;
        if (!failure)
            report = rows(*got.value);
    }
    // Must follow the last await and precede the first write to a member. If load A is waiting
    // when a new date starts load B, A ends here whatever order the replies arrive in. It also
    // skips loadEnded(), so that signal comes only from a load that was still the newest.
    if (!m_loads.isNewest(ticket))
        co_return;
    // On failure only the error text changes; the records of the last good load stay in the
    // members and are drawn again below the message.
    if (failure) {
        m_error = failureText(failure);
    } else {
        // All the lists are replaced, including those this section never fills. Those are simply
        // empty, and the view of this section does not read them.
        m_alerts = std::move(alerts);
        m_notes = std::move(notes);
        m_coverage = std::move(coverage);
        m_rules = std::move(rules);
        m_types = std::move(types);
        m_sites = std::move(sites);
        m_departments = std::move(departments);
        m_report = std::move(report);
        // Clears the message of an earlier failed load, so the bar empties as soon as a refresh
        // succeeds.
        m_error.reset();
    }
    // Set after a failed load as well, and before render(), because the views read it to choose
    // between an empty text and nothing.
    m_loaded = true;
    render();
    Q_EMIT loadEnded();
}

void ShiftsIntelligenceScreen::render()
{
    m_messageBar->setMessage(m_error);
    if (m_body) {
        // deleteLater() takes effect only once control is back in the event loop, so the old body
        // is hidden now to keep it from showing beside the new one. A direct delete could destroy
        // a button whose click is still being handled.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_section == QLatin1String("alerts"))
        alertsView(column);
    else if (m_section == QLatin1String("coverage"))
        coverageView(column);
    else
        attendanceView(column);
    // The new body was created without a parent; adding it to the layout, which already sits in
    // the page, gives it one and thereby an owner.
    m_holder->addWidget(m_body);
}

void ShiftsIntelligenceScreen::alertsView(QVBoxLayout *column)
{
    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(QStringLiteral("Active Workforce Alerts"), TextRole::CardTitle), 1);
    head->addWidget(toneBadge(QString::number(m_alerts.size()) + QStringLiteral(" Active"), KitColors::Tones::red));
    lines->addLayout(head);
    lines->addWidget(kitText(QStringLiteral("Critical attendance and coverage issues requiring attention"), TextRole::Note));
    if (m_alerts.empty() && m_loaded) {
        QLabel *none = center(QStringLiteral("No active workforce alerts. Everything is running smoothly."));
        none->setObjectName(QStringLiteral("noAlerts"));
        lines->addWidget(none);
    }
    for (const json::object &alert : m_alerts) {
        auto *frame = new QWidget;
        auto *row = new QHBoxLayout(frame);
        auto *texts = new QVBoxLayout;
        QLabel *message = plainLabel(alertText(alert));
        message->setObjectName(QStringLiteral("alertMessage"));
        message->setWordWrap(true);
        texts->addWidget(message);
        // Turns the code into readable words by swapping underscores for spaces: "LATE_ARRIVAL"
        // becomes "LATE ARRIVAL".
        QList<QWidget *> meta{toneBadge(J(alert)["alert_type"].str().replace(QLatin1Char('_'), QLatin1Char(' ')), KitColors::Tones::grey)};
        if (jsonio::find(alert, "staff_name"))
            meta << kitText(J(alert)["staff_name"].str(), TextRole::Note);
        // The department name is preferred and its id is the fallback; an alert with neither gets
        // no department entry at all.
        if (jsonio::find(alert, "department_name") || jsonio::find(alert, "department_id"))
            meta << kitText(QStringLiteral("• ") + (jsonio::find(alert, "department_name") ? J(alert)["department_name"].str()
                                                                                           : J(alert)["department_id"].str()),
                            TextRole::Note);
        meta << kitText(QStringLiteral("• ") + hm(J(alert)["created_at"].value()), TextRole::Note);
        texts->addWidget(flowRow(meta));
        row->addLayout(texts, 1);
        // Copied into the two button handlers, since m_alerts may be replaced by a refresh while
        // the buttons still exist.
        const QString id = J(alert)["id"].str();
        row->addWidget(btn(QStringLiteral("Acknowledge"), [this, id] { spawn(this, alertAction(id, false)); }), 0, Qt::AlignTop);
        row->addWidget(btn(QStringLiteral("Resolve"), [this, id] { spawn(this, alertAction(id, true)); }, {.primary = true}), 0, Qt::AlignTop);
        lines->addWidget(webCard(frame, 10));
    }
    column->addWidget(webCard(content, 14));

    auto *notes = new QWidget;
    auto *noteLines = new QVBoxLayout(notes);
    auto *noteHead = new QHBoxLayout;
    noteHead->addWidget(kitText(QStringLiteral("Handover Notes"), TextRole::CardTitle), 1);
    QLabel *date = plainLabel(m_handoverDate);
    date->setObjectName(QStringLiteral("handoverDate"));
    noteHead->addWidget(date);
    // The lambda inside is a coroutine without captures that gets the screen as a parameter.
    // Parameters live in the coroutine frame, whereas captures would live in a temporary lambda
    // that is gone by the time the date picker answers.
    noteHead->addWidget(btn(QStringLiteral("Pick"), [this] {
        spawn(this, [](ShiftsIntelligenceScreen *self) -> QCoro::Task<void> {
            auto picking = guarded(self, self->pickDate(self->m_handoverDate));
            const std::optional<QString> day = co_await std::move(picking);
            // No day means nothing was picked, so the date and the notes stay as they are.
            if (!day)
                co_return;
            self->m_handoverDate = *day;
            // Shows the new date straight away; the notes for it follow when the load below ends.
            // That load takes a newer ticket, so one still running from before can no longer write
            // its result.
            self->render();
            spawn(self, self->_load());
        }(this));
    }));
    noteLines->addLayout(noteHead);
    noteLines->addWidget(kitText(QStringLiteral("Shift-to-shift communication across departments"), TextRole::Note));
    if (m_notes.empty())
        noteLines->addWidget(center(QStringLiteral("No handover notes for this date.")));
    for (const json::object &note : m_notes) {
        auto *block = new QWidget;
        auto *b = new QVBoxLayout(block);
        auto *top = new QHBoxLayout;
        QLabel *author = plainLabel(J(note)["author_name"].str());
        setTextRole(author, TextRole::Value);
        top->addWidget(author);
        // The badge needs the key to be present and its text to be non-empty; otherwise an empty
        // badge would appear.
        if (jsonio::find(note, "shift_type_name") && !J(note)["shift_type_name"].str().isEmpty())
            top->addWidget(webBadge(J(note)["shift_type_name"].str()));
        top->addStretch(1);
        top->addWidget(kitText(hm(J(note)["created_at"].value()), TextRole::Note));
        b->addLayout(top);
        QLabel *text = plainLabel(J(note)["notes"].str());
        text->setWordWrap(true);
        b->addWidget(text);
        QFrame *card = webCard(block, 10);
        tintCard(card, KitColors::Tones::slate);
        noteLines->addWidget(card);
    }
    column->addWidget(webCard(notes, 14));
}

void ShiftsIntelligenceScreen::coverageView(QVBoxLayout *column)
{
    auto *status = new QWidget;
    auto *lines = new QVBoxLayout(status);
    lines->addWidget(kitText(QStringLiteral("Live Coverage Status"), TextRole::CardTitle));
    lines->addWidget(kitText(QStringLiteral("Staffing levels vs. requirements by department"), TextRole::Note));
    if (m_coverage.empty() && m_loaded)
        lines->addWidget(center(QStringLiteral("No coverage rules defined or no active shifts.")));
    for (const CoverageRow &row : m_coverage) {
        auto *line = new QHBoxLayout;
        QLabel *dept = plainLabel(row.dept);
        setTextRole(dept, TextRole::Value);
        line->addWidget(dept);
        line->addWidget(toneBadge(row.role, KitColors::Tones::grey));
        line->addStretch(1);
        // Rounding affects only the printed number. The colour asks met() on the row itself, as
        // does the bar's tone below, so number and bar agree.
        QLabel *active = cell(QString::number(std::llround(row.active)), Qt::AlignRight, true, row.met() ? KitColors::green : KitColors::red);
        active->setObjectName(QStringLiteral("coverageActive"));
        line->addWidget(active);
        QLabel *required = plainLabel(QStringLiteral(" / ") + QString::number(std::llround(row.required)));
        required->setObjectName(QStringLiteral("coverageRequired"));
        line->addWidget(required);
        lines->addLayout(line);
        QProgressBar *bar = thinProgress(100);
        bar->setObjectName(QStringLiteral("coverageBar"));
        // Turns the filled share into a whole percentage: a fill() of 0.666 gives 66.6, rounded to
        // 67. QProgressBar ignores a value outside its range, so the share has to lie between 0
        // and 1 to move a bar that runs to 100.
        bar->setValue(int(std::lround(row.fill() * 100)));
        bar->setProperty("tone", row.met() ? "good" : "bad");
        lines->addWidget(bar);
    }
    column->addWidget(webCard(status, 14));

    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(kitText(QStringLiteral("Coverage Rules"), TextRole::CardTitle));
    titles->addWidget(kitText(QStringLiteral("Define minimum staffing requirements per department and shift."), TextRole::Note));
    head->addLayout(titles, 1);
    QPushButton *add = btn(QStringLiteral("New Rule"), [this] { spawn(this, _ruleForm()); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newRule"));
    head->addWidget(add);
    column->addLayout(head);
    QList<QWidget *> cards;
    for (const json::object &rule : m_rules) {
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        auto *top = new QHBoxLayout;
        auto *names = new QVBoxLayout;
        // Shows the department's name if the rule carries one, else its id, so the card still has
        // a heading.
        QLabel *dept = plainLabel(jsonio::find(rule, "department_name") ? J(rule)["department_name"].str() : J(rule)["departmentId"].str());
        setTextRole(dept, TextRole::Value);
        names->addWidget(dept);
        // A rule without a site name is shown as "All Sites", the same wording as the first site
        // choice in _ruleForm().
        names->addWidget(kitText(jsonio::find(rule, "site_name") ? J(rule)["site_name"].str() : QStringLiteral("All Sites"), TextRole::Note));
        top->addLayout(names, 1);
        top->addWidget(webBadge(J(rule)["role"].str()), 0, Qt::AlignTop);
        l->addLayout(top);
        auto *bottom = new QHBoxLayout;
        // Two shapes of a rule are accepted. A nested shiftType.name wins over the flat
        // shift_type_name, and in the next line minimumRequired wins over minimum_required. A rule
        // with type "Night" and minimum 2 reads "Night   Req: 2".
        const QString type = J(rule)["shiftType"]["name"].value() ? J(rule)["shiftType"]["name"].str() : J(rule)["shift_type_name"].str();
        const QString minimum = jsonio::find(rule, "minimumRequired") ? J(rule)["minimumRequired"].str() : J(rule)["minimum_required"].str();
        QLabel *detail = kitText(type + QStringLiteral("   Req: ") + minimum, TextRole::Hint);
        detail->setObjectName(QStringLiteral("ruleDetail"));
        bottom->addWidget(detail, 1);
        const QString id = J(rule)["id"].str();
        QPushButton *remove = btn(QString(), [this, id] { spawn(this, deleteRule(id)); }, {.icon = KitIcons::icon(Icon::Trash, KitColors::red)});
        remove->setToolTip(QStringLiteral("Delete rule"));
        bottom->addWidget(remove);
        l->addLayout(bottom);
        QFrame *card = webCard(content, 12);
        card->setFixedWidth(300);
        cards << card;
    }
    // With no rules the flow row is left out, so only the heading and the New Rule button remain.
    if (!cards.isEmpty())
        column->addWidget(flowRow(cards, 10, 10));
}

void ShiftsIntelligenceScreen::attendanceView(QVBoxLayout *column)
{
    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    lines->addWidget(kitText(QStringLiteral("Attendance Report"), TextRole::CardTitle));
    lines->addWidget(kitText(QStringLiteral("Aggregated metrics for the last 30 days"), TextRole::Note));
    auto *tiles = new QHBoxLayout;
    // Each entry holds the visible label, the code looked up in the report and the tile's colour.
    // The code also forms the object name, as in "figure:LATE", so changing one changes the other.
    const QList<std::tuple<QString, QString, QColor>> figures = {{QStringLiteral("Late"), QStringLiteral("LATE"), KitColors::amber},
                                                                  {QStringLiteral("Absent"), QStringLiteral("ABSENT"), KitColors::red},
                                                                  {QStringLiteral("Overtime"), QStringLiteral("OVERTIME"), KitColors::blue},
                                                                  {QStringLiteral("Early Exit"), QStringLiteral("EARLY_EXIT"), KitColors::grey}};
    for (const auto &[label, code, colour] : figures) {
        QWidget *tile = stat(label, QString::number(attendanceFigure(m_report, code)), colour);
        tile->setObjectName(QStringLiteral("figure:") + code);
        tiles->addWidget(tile, 1);
    }
    lines->addLayout(tiles);
    // The four tiles are drawn even for an empty report, but the on-time line appears only when
    // there are records.
    if (!m_report.empty()) {
        QLabel *onTime = kitText(QStringLiteral("On time: ") + QString::number(attendanceFigure(m_report, QStringLiteral("ON_TIME"))),
                                 TextRole::Hint);
        onTime->setObjectName(QStringLiteral("onTime"));
        lines->addWidget(onTime);
    }
    column->addWidget(webCard(content, 14));
}

// Both alert buttons end here; resolve picks the path and the message. The id is taken by value so
// that the coroutine frame keeps its own copy across the await.
QCoro::Task<void> ShiftsIntelligenceScreen::alertAction(QString id, bool resolve)
{
    auto running = guarded(this, run([this, id, resolve] {
        return resolve ? discarded(call(QStringLiteral("POST"), ApiPath("/api/shifts/alerts/{}/resolve", id)))
                       : discarded(call(QStringLiteral("POST"), ApiPath("/api/shifts/alerts/{}/acknowledge", id)));
    }, resolve ? QStringLiteral("Alert resolved") : QStringLiteral("Alert acknowledged")));
    // Reloads only if the request went through. The alert is not removed from m_alerts by hand:
    // the reload asks for ACTIVE alerts again and shows whatever the server now returns.
    if (co_await std::move(running))
        spawn(this, _load());
}

QCoro::Task<void> ShiftsIntelligenceScreen::deleteRule(QString id)
{
    // This lambda is not a coroutine itself. It calls an inner one that captures nothing and
    // receives the screen and the id as parameters, so the running request does not depend on the
    // captures of an action that may vanish with the dialog.
    auto action = [this, id]() -> QCoro::Task<void> {
        return [](ShiftsIntelligenceScreen *self, QString id) -> QCoro::Task<void> {
            auto deleting = guarded(self, self->run([self, id] {
                return discarded(self->call(QStringLiteral("DELETE"), ApiPath("/api/shifts/coverage-rules/{}", id)));
            }, QStringLiteral("Rule deleted")));
            if (co_await std::move(deleting))
                spawn(self, self->_load());
        }(this, id);
    };
    // Only asks the question; the DELETE request is sent by action, which is handed to the dialog
    // for its Delete button.
    auto asking = guarded(this, dialog(QStringLiteral("Delete rule"), [](std::function<void()>) -> QWidget * {
        return plainLabel(QStringLiteral("Delete this coverage rule?"));
    }, QStringLiteral("Delete"), action, {.destructive = true}));
    co_await std::move(asking);
}

QCoro::Task<void> ShiftsIntelligenceScreen::_ruleForm()
{
    // Holds what has been entered so far. The form's widgets are rebuilt on every redraw, so the
    // choices cannot live in them.
    struct Draft
    {
        QString site, department, role = QStringLiteral("NURSE"), type;
        // QPointer turns null by itself when the field is destroyed with its form; code that needs
        // the number then falls back to minimumText.
        QPointer<TextField> minimum;
        QString minimumText = QStringLiteral("1");
    };
    // Shared by the body, the action and the enabled check, so the draft lives as long as any of
    // them does.
    auto draft = std::make_shared<Draft>();
    auto optionsOf = [](const QString &first, const Records &records) {
        // The first entry has an empty id. For the site it stands for all sites; for department
        // and type it means nothing is chosen yet, which keeps Create Rule disabled.
        Options out{{QString(), first}};
        for (const json::object &r : records)
            out.append({J(r)["id"].str(), J(r)["name"].str()});
        return out;
    };
    // The option lists are built once when the form opens. The 30 s refresh goes on behind the
    // dialog and may replace m_sites, m_departments and m_types without altering the open form.
    const Options sites = optionsOf(QStringLiteral("All Sites"), m_sites);
    const Options departments = optionsOf(QStringLiteral("Select Department"), m_departments);
    const Options types = optionsOf(QStringLiteral("Select Type"), m_types);
    Options roles;
    // Roles have no empty entry, which fits the draft's starting value of NURSE: a role is set
    // from the beginning.
    for (const char *code : {"NURSE", "DOCTOR", "RECEPTION", "LAB_TECHNICIAN", "PHARMACIST"})
        roles.append({QString::fromLatin1(code), QString::fromLatin1(code)});
    auto body = [this, draft, sites, departments, types, roles](std::function<void()> redraw) -> QWidget * {
        // Must run before the field is replaced further down. If someone types 3 and then picks
        // another role, redraw() calls this body again; the 3 is saved here and put into the new
        // field, where otherwise the old minimumText would return.
        if (draft->minimum)
            draft->minimumText = draft->minimum->text();
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        // Builds one labelled drop-down bound to a Draft member through a member pointer.
        // Capturing by reference is fine because choice is called only within this body, while the
        // handler inside, which outlives it, copies what it needs.
        auto choice = [&](const QString &label, QString Draft::*field, const Options &options, const char *name, bool keepOnClear) {
            column->addWidget(lbl(label));
            QComboBox *box = dd((*draft).*field, options, [draft, field, redraw, keepOnClear](std::optional<QString> v) {
                // An empty optional means the choice was cleared. With keepOnClear, used for the
                // role, the former value stays; the other three fields become empty strings.
                if (v || !keepOnClear)
                    (*draft).*field = v.value_or(QString());
                redraw();
            });
            box->setObjectName(QString::fromLatin1(name));
            column->addWidget(box);
        };
        choice(QStringLiteral("Site"), &Draft::site, sites, "site", false);
        choice(QStringLiteral("Department"), &Draft::department, departments, "department", false);
        choice(QStringLiteral("Role"), &Draft::role, roles, "role", true);
        choice(QStringLiteral("Shift Type"), &Draft::type, types, "shiftType", false);
        column->addWidget(lbl(QStringLiteral("Minimum Required Staff")));
        draft->minimum = tf({.number = true});
        draft->minimum->setText(draft->minimumText);
        draft->minimum->setObjectName(QStringLiteral("minimum"));
        column->addWidget(draft->minimum);
        return w;
    };
    auto action = [this, draft]() -> QCoro::Task<void> {
        // The draft is read here, before the request coroutine starts, so what is sent is fixed at
        // this moment. The number comes from the live field if it still exists, else from the last
        // saved text.
        const json::object sent = jobject({{"siteId", draft->site}, {"departmentId", draft->department}, {"role", draft->role},
                                           {"shiftTypeId", draft->type},
                                           {"minimumRequired", minimumOf(draft->minimum ? draft->minimum->text() : draft->minimumText)}});
        // Same pattern as in deleteRule(): the screen and the JSON travel as parameters, so the
        // request does not rely on the lambda's captures.
        return [](ShiftsIntelligenceScreen *self, json::object sent) -> QCoro::Task<void> {
            auto creating = guarded(self, self->run([self, sent] {
                return discarded(self->call(QStringLiteral("POST"), "/api/shifts/coverage-rules", json::value(sent)));
            }, QStringLiteral("Coverage rule created")));
            if (co_await std::move(creating))
                spawn(self, self->_load());
        }(this, sent);
    };
    // The enabled check demands a department and a shift type. Site may stay empty, and role and
    // minimum start out filled.
    auto asking = guarded(this, dialog(QStringLiteral("New Coverage Rule"), body, QStringLiteral("Create Rule"), action,
                                       {.enabled = [draft] { return !draft->department.isEmpty() && !draft->type.isEmpty(); }}));
    co_await std::move(asking);
}
