// The audit trail's "Staff Report" tab (one staff member's actions over a period, their breakdown
// and sensitive count, exports) and the supervisor check of the screen's header.
#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/audit/audit_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace AuditRules;

namespace {

// A grey plain-text line (explanations, times, captions).
QLabel *hint(const QString &text) { return kitText(text, TextRole::Hint); }

// The red look of sensitive actions in the breakdown; the actions table uses the same two colours
// for its own badges.
QLabel *redBadge(const QString &text) { return webBadge(text, KitColors::Tones::red.bg, KitColors::red); }

} // namespace

// Builds the lasting frame of the tab: the control card, progress bar, summary slot, list card and
// detail slot. The three slots start empty and are refilled by renderStaffReport and
// showStaffActionDetail, while the table and the empty notice stay and are merely shown or hidden.
QWidget *AuditScreen::staffReportPage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *card = new QWidget;
    auto *inCard = new QVBoxLayout(card);
    QLabel *title = plainLabel(QStringLiteral("Staff Responsibility Report"));
    setTextRole(title, TextRole::CardTitle);
    inCard->addWidget(title);
    inCard->addWidget(hint(QStringLiteral("Pull a complete action history for any staff member over any period")));
    m_srControls = new QVBoxLayout;
    m_srControls->setContentsMargins(0, 0, 0, 0);
    inCard->addLayout(m_srControls);
    column->addWidget(webCard(card));
    m_srProgress = thinProgress(0);
    m_srProgress->setObjectName(QStringLiteral("staffReportProgress"));
    column->addWidget(m_srProgress);
    m_srSummary = new QVBoxLayout;
    m_srSummary->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_srSummary);
    auto *list = new QWidget;
    auto *inList = new QVBoxLayout(list);
    m_srEmpty = center(QStringLiteral("No actions recorded for this staff member in the selected period."));
    m_srEmpty->setObjectName(QStringLiteral("staffReportEmpty"));
    inList->addWidget(m_srEmpty);
    // The table's tap handler goes through m_srTable, so the member has to hold the table before a
    // row can be tapped.
    m_srTable = staffActionsTable();
    inList->addWidget(m_srTable);
    m_srList = webCard(list);
    column->addWidget(m_srList);
    m_srDetail = new QVBoxLayout;
    m_srDetail->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_srDetail);
    // These two come last because they touch the widgets created above, the detail slot included:
    // the first fills and sizes the table, the second draws the controls and hides the list until
    // there is a report.
    showStaffActions();
    renderStaffReport();
    return page;
}

// Redraws the tab from the m_sr members: the controls and the summary are dropped and built anew,
// the table is left in place. It runs when the staff choice changes and at the start and end of a
// report. Rows reach the table through showStaffActions instead, so a change of m_srRows needs
// both calls.
void AuditScreen::renderStaffReport()
{
    dropContents(m_srControls);
    // The first option has an empty id and stands for no choice, which matches the initial empty
    // m_srUserId.
    Options staff{{QString(), QStringLiteral("Select staff member…")}};
    for (const json::object &u : m_users)
        staff.append({field(u, "id"), QStringLiteral("%1 (%2)").arg(field(u, "fullName"), field(u, "role"))});
    QComboBox *who = dd(m_srUserId, staff, [this](std::optional<QString> v) {
        // No value and the empty first option both end as an empty id. The redraw that follows
        // lets the Run button react to the choice.
        m_srUserId = v.value_or(QString());
        renderStaffReport();
    });
    who->setObjectName(QStringLiteral("staffReportUser"));
    // Without a chosen staff member, or while a report is loading, the button gets an empty
    // handler, so a press cannot start a second run beside the first.
    m_srRun = btn(QStringLiteral("Run Report"), m_srUserId.isEmpty() || m_srLoading ? std::function<void()>() : [this] { spawn(this, _runStaffReport()); },
                  {.primary = true, .icon = KitIcons::icon(Icon::Sliders, KitColors::white)});
    m_srRun->setObjectName(QStringLiteral("runStaffReport"));
    // The exports depend on the rows held, not on the controls. While a new report loads, or after
    // one has failed, the earlier rows are still there and can still be exported.
    const bool any = !m_srRows->empty();
    m_srCsv = btn(QStringLiteral("CSV"), any ? std::function<void()>([this] { exportCsvFile(QStringLiteral("Staff Report"), _srExport()); }) : nullptr,
                  {.icon = KitIcons::icon(Icon::Download, KitColors::ink)});
    m_srCsv->setObjectName(QStringLiteral("staffReportCsv"));
    m_srPdf = btn(QStringLiteral("PDF"), any ? std::function<void()>([this] {
        // The name comes from the report's own staff record, not from the selector, so the page
        // names the person the rows belong to even after someone else has been picked.
        exportPdfFile(QStringLiteral("Staff Report"), m_srStaff ? field(*m_srStaff, "fullName") : QString(), _srExport());
    }) : nullptr, {.icon = KitIcons::icon(Icon::Document, KitColors::ink)});
    m_srPdf->setObjectName(QStringLiteral("staffReportPdf"));
    // The setters just store the date. No button depends on the dates, so no redraw is asked for
    // here, and the new value counts from the next run.
    QWidget *from = dateField(QStringLiteral("From Date"), QStringLiteral("staffReportFrom"), [this] { return m_srFrom; },
                              [this](const QString &d) { m_srFrom = d; });
    QWidget *to = dateField(QStringLiteral("To Date"), QStringLiteral("staffReportTo"), [this] { return m_srTo; },
                            [this](const QString &d) { m_srTo = d; });
    m_srControls->addWidget(flowRow({labelled(QStringLiteral("Staff Member *"), who, 300), from, to, m_srRun, m_srCsv, m_srPdf}, 12, 8));
    m_srProgress->setVisible(m_srLoading);

    dropContents(m_srSummary);
    m_srList->setVisible(m_srStaff.has_value());
    if (!m_srStaff) {
        // Called even without a report, because it empties the detail slot before it finds that
        // there is nothing to show.
        showStaffActionDetail();
        return;
    }
    auto *summary = new QWidget;
    auto *inSummary = new QVBoxLayout(summary);
    QLabel *name = plainLabel(field(*m_srStaff, "fullName"));
    name->setObjectName(QStringLiteral("staffReportName"));
    setTextRole(name, TextRole::NameTitle);
    inSummary->addWidget(name);
    // The count is that of the rows received: a role of "Nurse" with 42 rows reads "Nurse • 42
    // total actions in period".
    QLabel *line = hint(QStringLiteral("%1 • %2 total actions in period").arg(field(*m_srStaff, "role")).arg(m_srRows->size()));
    line->setObjectName(QStringLiteral("staffReportLine"));
    inSummary->addWidget(line);
    if (!m_srRows->empty()) {
        QLabel *heading = plainLabel(QStringLiteral("ACTION BREAKDOWN"));
        setTextRole(heading, TextRole::Caption);
        inSummary->addWidget(heading);
        QList<QWidget *> badges;
        for (const auto &[action, count] : breakdown(*m_srRows)) {
            // An action that occurs three times gets one badge, starting with "3×", in red if the
            // action is sensitive.
            const QString text = QStringLiteral("%1× %2").arg(count).arg(action);
            QLabel *b = isSensitive(action) ? redBadge(text) : webBadge(text);
            b->setObjectName(QStringLiteral("breakdownBadge"));
            badges << b;
        }
        inSummary->addWidget(flowRow(badges, 6, 6));
    }
    // An empty text means there is nothing to warn of, and then no label is added.
    const QString sensitive = sensitiveLine(sensitiveCount(*m_srRows));
    if (!sensitive.isEmpty()) {
        QLabel *red = kitText(sensitive, TextRole::Error);
        red->setObjectName(QStringLiteral("sensitiveLine"));
        inSummary->addWidget(red);
    }
    m_srSummary->addWidget(webCard(summary));
    // Inside the visible list card exactly one of the two shows: the notice for a report without
    // rows, the table otherwise.
    m_srEmpty->setVisible(m_srRows->empty());
    m_srTable->setVisible(!m_srRows->empty());
    showStaffActionDetail();
}

// The actions as painted rows, scrolling in a list of at most a dozen rows' height: a report of
// thousands of actions builds no widget per action.
RecordsTable *AuditScreen::staffActionsTable()
{
    // Decides whether a row can open. The arrow's text and the row tap share it, so a row without
    // an arrow does not react to a tap either.
    const auto expandable = [](const json::object &r) { return hasDiff(r) || jf(r, "metaJson") != nullptr; };
    // A key holding JSON null counts as missing, so such a row shows neither a resource ID nor an
    // approval badge.
    const auto present = [](const json::object &r, const char *key) {
        const json::value *v = jf(r, key);
        return v && !v->is_null();
    };
    QList<Column> columns{
        {.header = QStringLiteral("Time"), .flex = 3, .text = [](const json::object &r) { return jd(jf(r, "createdAt"), true); },
         .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
        {.header = QStringLiteral("Action"), .flex = 3, .text = [](const json::object &r) { return field(r, "action"); },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &r) {
             return isSensitive(field(r, "action")) ? QPair<QColor, QColor>(KitColors::Tones::red.bg, KitColors::red)
                                                    : QPair<QColor, QColor>(KitColors::white, KitColors::ink);
         }},
        {.header = QStringLiteral("Resource"), .flex = 2, .text = [](const json::object &r) { return field(r, "entity"); }},
        {.header = QStringLiteral("Resource ID"), .flex = 2,
         .text = [present](const json::object &r) { return present(r, "entityId") ? reportIdCut(field(r, "entityId")) : QString(); }},
        {.header = QStringLiteral("Approval"), .flex = 2,
         .text = [present](const json::object &r) { return present(r, "approvedByUserId") ? QStringLiteral("✓ Supervisor") : QString(); },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &) { return QPair<QColor, QColor>(KitColors::Tones::green.bg, KitColors::Tones::solidGreen.bg); },
         .labels = {QStringLiteral("✓ Supervisor")}},
        {.header = QStringLiteral("Diff"), .flex = 1, .text = [](const json::object &r) { return hasDiff(r) ? QStringLiteral("diff") : QString(); },
         .kind = CellKind::Badge,
         .badgeColors = [](const json::object &) { return QPair<QColor, QColor>(KitColors::white, KitColors::grey); },
         .labels = {QStringLiteral("diff")}},
        {.header = QStringLiteral("IP"), .flex = 2, .text = [](const json::object &r) { return field(r, "ip"); },
         .color = [](const json::object &) { return std::optional<QColor>(KitColors::grey); }},
        // Only a row with changes or context opens; the open row's arrow is blue.
        {.header = QString(), .flex = 1,
         .text = [this, expandable](const json::object &r) {
             if (!expandable(r))
                 return QString();
             // An empty m_srExpanded equals no id, so with nothing open the arrows of the openable
             // rows read "Show detail". Text and colour are worked out from the member when asked
             // for, which is why a toggle needs a repaint but no new rows.
             return m_srExpanded == field(r, "id") ? QStringLiteral("Hide detail") : QStringLiteral("Show detail");
         },
         .align = Qt::AlignRight | Qt::AlignVCenter,
         .color = [this](const json::object &r) {
             return std::optional<QColor>(m_srExpanded == field(r, "id") ? KitColors::blue : KitColors::grey);
         },
         .kind = CellKind::IconButton, .onPress = [this](int, const json::object &r) { _srToggle(field(r, "id")); },
         .icon = Icon::ChevronRight},
    };
    // The call needs "this->", since the local variable's name already hides the method of the
    // same name in its own initialiser.
    RecordsTable *table = this->table(std::move(columns), {}, {.onTap = [this, expandable](int row) {
        const json::object &r = m_srTable->recordsModel()->record(row);
        if (expandable(r))
            _srToggle(field(r, "id"));
    }});
    table->setObjectName(QStringLiteral("staffActions"));
    table->setFitToRows(false); // it scrolls its own rows (showStaffActions sets its height)
    return table;
}

// Hands the current m_srRows to the table and fits its height to them. It must follow each
// replacement of m_srRows, or the table goes on showing the earlier report.
void AuditScreen::showStaffActions()
{
    m_srTable->setRows(m_srRows, RecordsModel::everyPlace(m_srRows));
    constexpr int kRowsShown = 12;
    // Header, up to twelve rows and the frame's top and bottom edges. With a header of 30, rows of
    // 28 and a frame of 1, five rows give 30 + 140 + 2 = 172, and forty give 30 + 336 + 2 = 368,
    // the rest being scrolled to. The minimum is taken before the cast, so a huge count cannot
    // overflow the int.
    m_srTable->setFixedHeight(m_srTable->horizontalHeader()->sizeHint().height()
                              + int(std::min<size_t>(m_srRows->size(), kRowsShown)) * m_srTable->verticalHeader()->defaultSectionSize()
                              + 2 * m_srTable->frameWidth());
}

// Rebuilds the open action's card from m_srExpanded and m_srRows. The slot is emptied first, so
// each early return below leaves it blank.
void AuditScreen::showStaffActionDetail()
{
    dropContents(m_srDetail);
    m_srTable->viewport()->update(); // the arrows follow the open row
    if (!m_srStaff || !m_srExpanded)
        return;
    // A new report does not reset the open id. If its rows still contain that action, the card
    // comes back; if not, the loop ends without a match and the slot stays empty. The first match
    // wins, so a repeated id gives one card.
    for (const json::object &r : *m_srRows) {
        if (field(r, "id") != *m_srExpanded)
            continue;
        // _srToggle takes whatever id it is given, so a row with neither changes nor context is
        // turned away here as well.
        if (!hasDiff(r) && !jf(r, "metaJson"))
            return;
        auto *box = new QWidget;
        auto *inBox = new QVBoxLayout(box);
        inBox->setContentsMargins(0, 0, 0, 0);
        QLabel *which = hint(QStringLiteral("%1 • %2 • %3").arg(jd(jf(r, "createdAt"), true), field(r, "action"), field(r, "entity")));
        which->setObjectName(QStringLiteral("staffActionOpen"));
        inBox->addWidget(which);
        inBox->addWidget(entryDetail(r, false));
        QFrame *card = webCard(box, 14);
        if (isSensitive(field(r, "action")))
            tintCard(card, KitColors::Tones::severitySevere);
        card->setObjectName(QStringLiteral("staffActionDetail"));
        m_srDetail->addWidget(card);
        return;
    }
}

// At most one action is open: toggling the open id closes it, and toggling another moves the
// detail there without a separate close.
void AuditScreen::_srToggle(const QString &id)
{
    m_srExpanded = m_srExpanded == id ? std::nullopt : std::optional<QString>(id);
    showStaffActionDetail();
}

// Serves both the CSV and the PDF. The first row holds the headings, and the values below must
// keep their order. The resource ID goes out in full, whereas the table shortens it with
// reportIdCut. Without rows the result is the headings alone.
Rows AuditScreen::_srExport() const
{
    Rows out{{QStringLiteral("Time"), QStringLiteral("Action"), QStringLiteral("Resource"), QStringLiteral("Resource ID"), QStringLiteral("IP")}};
    for (const json::object &r : *m_srRows)
        out.append({jd(jf(r, "createdAt"), true), field(r, "action"), field(r, "entity"), field(r, "entityId"), field(r, "ip")});
    return out;
}

// Reads the report for the chosen person and period, then stores staff and rows, updates the table
// and redraws the tab. The earlier report stays on view while the call runs.
QCoro::Task<void> AuditScreen::_runStaffReport()
{
    // Each run takes a ticket, and a later run makes this one outdated, so a slow old answer
    // cannot replace a newer one.
    const LoadTicket::Ticket ticket = m_srLoads.take();
    m_srLoading = true;
    // Drawn before the call so that the progress bar shows and the Run button loses its handler
    // while waiting.
    renderStaffReport();
    Query query{{QStringLiteral("user_id"), m_srUserId}};
    // An empty date is left out of the query rather than sent as an empty value, and the same goes
    // for the end date.
    if (!m_srFrom.isEmpty())
        query.add(QStringLiteral("date_from"), m_srFrom);
    if (!m_srTo.isEmpty())
        query.add(QStringLiteral("date_to"), m_srTo);
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/audit/staff-report", query));
    Outcome<json::object> got = co_await std::move(reading);
    // An outdated run leaves without clearing m_srLoading, because the flag now belongs to the
    // newer run.
    if (!m_srLoads.isNewest(ticket))
        co_return;
    if (got.value) {
        const json::value *staff = jf(*got.value, "staff");
        // The staff record is copied out before the next statement moves the answer away, as the
        // pointer looks into that answer. If it is not an object, m_srStaff is emptied and the
        // redraw hides the summary and the list.
        m_srStaff = staff && staff->is_object() ? std::optional<json::object>(staff->get_object()) : std::nullopt;
        // A fresh shared list replaces the pointer instead of changing the old records, which the
        // table may still hold until showStaffActions gives it the new ones.
        m_srRows = std::make_shared<const Records>(rows(std::move(*got.value), {QStringLiteral("rows")}));
        showStaffActions();
    } else {
        // A failure changes neither m_srStaff nor m_srRows, so the last good report remains.
        toast(QStringLiteral("Error: ") + failureText(got.failure));
    }
    // Cleared before the redraw, which reads it to hide the progress bar and give the Run button
    // its handler back.
    m_srLoading = false;
    renderStaffReport();
    // Sent after a failed read too, but not by a run that was overtaken.
    Q_EMIT loaded();
}

// Asks for the credentials, posts them and shows the result as a toast. It goes round at most
// twice: a second dialog opens if the first answer sets codeRequired, and the answer to that one
// ends the check whatever it says.
QCoro::Task<void> AuditScreen::_verifySupervisor()
{
    // The e-mail, password and code live in the dialog's widgets only and go with them. Only when
    // the supervisor's account asks for its code does the dialog open again, with the two filled
    // in and the code field shown.
    struct Check
    {
        // Guarded pointers, as the fields belong to the dialog's body and turn null when it is
        // destroyed. The code field is also null in the first round, which the button test and the
        // request both rely on.
        QPointer<TextField> email;
        QPointer<PasswordField> password;
        QPointer<TextField> code;
        std::function<void()> redraw;
    };
    // Declared outside the loop so that the second dialog can be filled from what the first one
    // sent.
    QString email, password, codeMessage;
    bool codeAsked = false;
    for (;;) {
        auto check = std::make_shared<Check>();
        // The callbacks hold the shared state weakly, so a field that outlives the round does not
        // keep it, or the redraw function stored in it, alive.
        std::weak_ptr<Check> weak = check;
        auto refresh = [weak](const QString &) {
            // The redraw function is empty until the dialog has called its builder, so a change
            // reported while the fields are being filled below does nothing.
            if (auto c = weak.lock(); c && c->redraw)
                c->redraw();
        };
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(hint(QStringLiteral("Verify a supervisor's credentials before authorising a sensitive financial action.")));
        check->email = tf({.hint = QStringLiteral("supervisor@hospital.org"), .onChanged = refresh});
        check->email->setObjectName(QStringLiteral("supervisorEmail"));
        check->email->setText(email);
        column->addWidget(KitLayout::labelled(*this, QStringLiteral("Supervisor Email"), check->email));
        check->password = new PasswordField(QStringLiteral("••••••••"));
        check->password->setObjectName(QStringLiteral("supervisorPassword"));
        check->password->setText(password);
        connect(check->password, &PasswordField::textChanged, body, refresh);
        column->addWidget(KitLayout::labelled(*this, QStringLiteral("Password"), check->password));
        if (codeAsked) {
            QLabel *note = hint(codeMessage);
            note->setWordWrap(true);
            column->addWidget(note);
            check->code = tf({.hint = QStringLiteral("6-digit code"), .onChanged = refresh, .width = 160, .digitsOnly = true});
            check->code->setObjectName(QStringLiteral("supervisorCode"));
            check->code->lineEdit()->setMaxLength(6);
            column->addWidget(check->code);
            dialogStartsAt(check->code);
        }
        QPointer<QWidget> held(body);
        auto asking = guarded(this, ask(QStringLiteral("Supervisor PIN Verification"),
                                        [check, held](std::function<void()> redraw) -> QWidget * {
                                            // The builder keeps the dialog's redraw function for
                                            // the fields' change callbacks and returns the body
                                            // made above, not a new one, so a redraw does not lose
                                            // what was typed.
                                            check->redraw = std::move(redraw);
                                            return held;
                                        },
                                        QStringLiteral("Verify"),
                                        {.enabled = [weak] {
                                             // Verify needs an e-mail that is more than spaces, a
                                             // password of at least one character, which may be a
                                             // space, and, where the code field exists, something
                                             // in it.
                                             auto c = weak.lock();
                                             return c && c->email && c->password && !c->email->text().trimmed().isEmpty()
                                                    && !c->password->text().isEmpty() && (!c->code || !c->code->text().isEmpty());
                                         }}));
        const bool pressed = co_await std::move(asking);
        // The fields are read after the dialog has answered, so they are checked again: if it was
        // cancelled or they are gone, nothing is sent.
        if (!pressed || !check->email || !check->password)
            co_return;
        // The password goes out in this request body, as typed; the e-mail trimmed.
        email = check->email->text().trimmed();
        password = check->password->text();
        json::object sent = jobject({{"supervisorEmail", email}, {"password", password}});
        if (check->code)
            sent["code"] = json::value_from(check->code->text());
        auto verifying = outcome(this, call(QStringLiteral("POST"), "/api/audit/verify-supervisor", json::value(std::move(sent))));
        Outcome<json::object> got = co_await std::move(verifying);
        // A failed call ends the check without reopening the dialog; another try starts from the
        // beginning with empty fields.
        if (!got.value) {
            toast(failureText(got.failure));
            co_return;
        }
        toast(supervisorToast(*got.value));
        // Stops after the second round or when no code is wanted. Otherwise the flag and the
        // message are set for the next pass, which shows the message above the code field.
        if (codeAsked || !J(*got.value)["codeRequired"].flag())
            co_return;
        codeAsked = true;
        codeMessage = J(*got.value)["message"].str();
    }
}
