// The network page's licence monitoring: counts by expiry band, the filtered credentials with a
// reminder per practitioner, the licence check, the booking policy, and the future appointments of
// practitioners no longer eligible, each moved to another provider, left pending or cancelled.
#include "screens/network/network_licensing_tabs.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/count_tile.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These codes go into the credentialType filter as they stand; the pull-down shows
// NetKit::friendly() of each, in this order.
const QStringList kCredentialTypes{QStringLiteral("PROFESSIONAL_REGISTRATION"), QStringLiteral("ANNUAL_PRACTISING_LICENCE"),
                                   QStringLiteral("SPECIALIST_REGISTRATION"),   QStringLiteral("DEGREE"),
                                   QStringLiteral("POSTGRADUATE_QUALIFICATION"), QStringLiteral("IDENTIFICATION"),
                                   QStringLiteral("PROFESSIONAL_INDEMNITY"),    QStringLiteral("OTHER")};
// Codes for the status filter, which setFilter() keeps in m_state.
const QStringList kStates{QStringLiteral("VALID"), QStringLiteral("EXPIRING"), QStringLiteral("EXPIRED"), QStringLiteral("MISSING"),
                          QStringLiteral("RENEWAL_PENDING")};
// Each key names a count in the summary's "cards" object and also ends the tile's object name, so
// "expired" gives "tile-expired". The tiles are drawn in this order.
const QList<QPair<const char *, QString>> kTiles{{"eligible", QStringLiteral("Eligible")},
                                                {"expiring60", QStringLiteral("Expiring ≤60d")},
                                                {"expiring30", QStringLiteral("Expiring ≤30d")},
                                                {"expiring14", QStringLiteral("Expiring ≤14d")},
                                                {"expiring7", QStringLiteral("Expiring ≤7d")},
                                                {"expired", QStringLiteral("Expired")},
                                                {"missingRequired", QStringLiteral("Missing required")},
                                                {"renewalPending", QStringLiteral("Renewal pending")}};

} // namespace

// Builds the parts that last as long as the tab: the heading, error line, spinner, credentials
// table, its empty note and two host layouts. renderSummary() and renderExtra() swap their rebuilt
// views into those hosts. m_reassignTo is one box shared by the appointment cards, so it belongs
// to the tab and not to a card.
LicensingTab::LicensingTab(DesktopApi *api, std::function<void(const QString &)> openPractitioner, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_openPractitioner(std::move(openPractitioner)), m_reassignTo(new QComboBox(this))
{
    m_reassignTo->setObjectName(QStringLiteral("reassignTo"));
    m_reassignTo->setAccessibleName(QStringLiteral("Reassign to"));
    m_reassignTo->hide();
    // A pick is stored under the appointment in m_choosing, because the box itself serves one card
    // after another. The "Reassign to…" entry carries an empty id, so going back to it stores an
    // empty choice and the card's "Reassign" is disabled again.
    connect(m_reassignTo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_choosing.isEmpty())
            return;
        m_choices.insert(m_choosing, index < 0 ? QString() : m_reassignTo->itemData(index).toString());
        // The box names the provider, and the card's "Reassign" follows the choice.
        if (m_appointmentList)
            m_appointmentList->viewport()->update();
    });
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(QStringLiteral("LICENCE & CREDENTIAL MONITORING"), TextRole::Caption), 1);
    // The check goes through _do(), so a successful one also reloads the summary, and the button
    // stays disabled until that reload is over.
    m_runCheck = btn(QStringLiteral("Run check now"), [this] {
        spawn(this, _do([this] { return discarded(call(QStringLiteral("POST"), "/api/network/licensing/run-check", json::value(json::object()))); },
                        QStringLiteral("Licence check completed")));
    });
    m_runCheck->setObjectName(QStringLiteral("runCheck"));
    head->addWidget(m_runCheck);
    page->addLayout(head);
    m_errorLine = kitText(QString(), TextRole::Error);
    m_errorLine->setObjectName(QStringLiteral("licensingError"));
    m_errorLine->setWordWrap(true);
    page->addWidget(m_errorLine);
    m_loading = centredSpinner();
    page->addWidget(m_loading);
    m_summaryHost = new QVBoxLayout;
    m_summaryHost->setContentsMargins(0, 0, 0, 0);
    page->addLayout(m_summaryHost);

    // Makes a column reader that shows a dash where the field reads as empty text. The inner
    // lambda keeps only the key's pointer, so the key must be a string literal or live as long as
    // the table.
    auto dashed = [](const char *key) {
        return [key](const json::object &r) {
            const QString t = J(r)[key].str();
            return t.isEmpty() ? QStringLiteral("—") : t;
        };
    };
    m_table = table({{.header = QStringLiteral("Practitioner"), .flex = 3, .text = [](const json::object &r) { return J(r)["practitionerName"].str(); },
                      .bold = true, .subline = greySubline(dashed("specialty"))},
                     {.header = QStringLiteral("Credential"), .flex = 2,
                      .text = [](const json::object &r) { return NetKit::friendly(J(r)["credentialType"].str()); },
                      .subline = greySubline([](const json::object &r) {
                          return J(r)["renewalPending"].flag() ? QStringLiteral("Renewal pending") : QString();
                      })},
                     {.header = QStringLiteral("Expiry"), .flex = 2, .text = dashed("expiryDate")},
                     {.header = QStringLiteral("Days"), .flex = 2, .text = [](const json::object &r) { return daysText(J(r)["daysRemaining"].value()); }},
                     {.header = QStringLiteral("Eligibility"), .flex = 3, .text = [](const json::object &r) {
                          return NetKit::friendly(J(r)["eligibilityStatus"].str());
                      },
                      .kind = CellKind::Badge,
                      .badgeColors = [](const json::object &r) { return NetKit::nbadgeColors(J(r)["eligibilityStatus"].str()); }},
                     {.header = QStringLiteral("Actions"), .flex = 2, .text = [](const json::object &) { return QStringLiteral("View / review"); },
                      .kind = CellKind::Button,
                      .onPress = [this](int, const json::object &r) { m_openPractitioner(J(r)["practitionerId"].str()); },
                      .labels = {QStringLiteral("View / review")}},
                     {.header = QString(), .flex = 2, .text = [](const json::object &) { return QStringLiteral("Notify"); }, .kind = CellKind::Button,
                      .onPress = [this](int, const json::object &r) {
                          // A press that comes while something runs is dropped before a task is
                          // started; _do() tests the flag again for its other caller.
                          if (m_busy)
                              return;
                          // The id is copied out of the row, since the write goes on after this
                          // handler returns and the reload that follows replaces the rows.
                          const QString practitioner = J(r)["practitionerId"].str();
                          spawn(this, _do([this, practitioner] {
                              return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/practitioners/{}/notify-licensing", practitioner),
                                                    json::value(json::object())));
                          }, QStringLiteral("Reminder sent")));
                      },
                      // While a check or a reminder runs, no reminder can be started.
                      .pressable = [this](const json::object &) { return !m_busy; },
                      .labels = {QStringLiteral("Notify")}}},
                    {});
    m_table->setObjectName(QStringLiteral("credentials"));
    growUpTo(m_table);
    page->addWidget(m_table);
    m_noRows = center(QStringLiteral("No credentials match these filters."));
    m_noRows->setObjectName(QStringLiteral("noCredentialRows"));
    page->addWidget(m_noRows);
    m_extraHost = new QVBoxLayout;
    m_extraHost->setContentsMargins(0, 0, 0, 0);
    page->addLayout(m_extraHost);
    // The first draw comes before any reply: with neither summary nor error, renderSummary() shows
    // the spinner and hides the table and its note. Both calls need the widgets and hosts made
    // above.
    renderSummary();
    renderExtra();
    // Both loads start at once; neither waits for the other.
    spawn(this, _load());
    spawn(this, _loadExtra());
}

LicensingTab::~LicensingTab() = default;

// Cuts the fraction off and words the sign: 12.9 gives "12d", 0 gives "0d" and -3.5 gives "3d
// overdue". The sign is tested before the cut, so -0.5 reads "0d overdue" and not "0d". A missing
// value gives a dash.
QString LicensingTab::daysText(const json::value *daysRemaining)
{
    const J v(daysRemaining);
    if (!v.has())
        return QStringLiteral("—");
    const double days = v.num();
    if (days >= 0)
        return QString::number((long long)std::trunc(days)) + QStringLiteral("d");
    return QString::number((long long)std::trunc(-days)) + QStringLiteral("d overdue");
}

// Leaves out each filter that is empty, which is how the "All…" and "Any…" entries work: with only
// the window set to 30, the query holds expiryWindow=30 and nothing else.
Query LicensingTab::filterQuery(const QString &specialty, const QString &credentialType, const QString &status, const QString &window)
{
    Query query;
    if (!specialty.isEmpty())
        query.add(QStringLiteral("specialty"), specialty);
    if (!credentialType.isEmpty())
        query.add(QStringLiteral("credentialType"), credentialType);
    if (!status.isEmpty())
        query.add(QStringLiteral("status"), status);
    if (!window.isEmpty())
        query.add(QStringLiteral("expiryWindow"), window);
    return query;
}

// Joins the active requirements in the order of the reply, marking those also needed for booking
// with " (booking)"; inactive ones are skipped.
QString LicensingTab::policySubtitle(const json::object &policy)
{
    QStringList items;
    for (const json::object &req : J(policy)["requirements"].objects()) {
        const J r(req);
        if (!r["active"].flag())
            continue;
        items << NetKit::friendly(r["credentialType"].str()) + (r["requiredForBooking"].flag() ? QStringLiteral(" (booking)") : QString());
    }
    return QStringLiteral("Required credentials: ") + items.join(QStringLiteral(", ")) + QStringLiteral(".");
}

// The names tested here are the ones renderSummary() gives its pull-downs, so the two must change
// together. An unknown name changes no filter but still reads the summary again.
void LicensingTab::setFilter(const QString &which, const QString &value)
{
    if (which == QLatin1String("specialty"))
        m_specialty = value;
    else if (which == QLatin1String("credentialType"))
        m_credentialType = value;
    else if (which == QLatin1String("status"))
        m_state = value;
    else if (which == QLatin1String("expiryWindow"))
        m_window = value;
    spawn(this, _load());
}

// Reads the summary with the filters as they are at the call. A failed read is kept in m_error
// instead of being thrown, so when _do() reloads after a write, that failure shows in the error
// line and does not make the write count as failed.
QCoro::Task<void> LicensingTab::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/network/licensing/summary",
                                      filterQuery(m_specialty, m_credentialType, m_state, m_window)));
    Outcome<json::object> got = co_await std::move(reading);
    // A filter changed since: only the newest summary shows.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value) {
        // Summary and rows are set together, with no wait between them: renderSummary() uses
        // m_rows without a test of its own whenever m_summary is there.
        m_summary = std::move(*got.value);
        m_rows = std::make_shared<const Records>(jl(J(*m_summary)["rows"].value()));
        m_error.reset();
    } else {
        // The earlier summary and rows stay, so after a failed reload the last good table is still
        // shown beneath the error line.
        m_error = NetKit::err(got.failure);
    }
    renderSummary();
    Q_EMIT summaryLoaded();
}

// Reads the policy, the appointments and the reassign options one after another, then draws once,
// so the cards and the provider box are rebuilt a single time. extraLoaded() follows even when
// some of the reads failed.
QCoro::Task<void> LicensingTab::_loadExtra()
{
    // Each read on its own: a failure leaves that part as it was and the next read still goes.
    auto policy = outcome(this, call(QStringLiteral("GET"), "/api/network/policy"));
    Outcome<json::object> gotPolicy = co_await std::move(policy);
    if (gotPolicy.value)
        m_policy = std::move(*gotPolicy.value);
    // This reply and the next are taken as bytes and turned into records by jl(), whereas call()
    // above yields a JSON object.
    auto appointments = outcome(this, api()->sendBytes("/api/network/affected-appointments"));
    Outcome<QByteArray> gotAppointments = co_await std::move(appointments);
    if (gotAppointments.value) {
        const json::value decoded = jsonDecodeBytes(*gotAppointments.value);
        m_appointments = jl(&decoded);
    }
    auto options = outcome(this, api()->sendBytes("/api/network/reassign-options"));
    Outcome<QByteArray> gotOptions = co_await std::move(options);
    if (gotOptions.value) {
        const json::value decoded = jsonDecodeBytes(*gotOptions.value);
        m_options = jl(&decoded);
    }
    renderExtra();
    Q_EMIT extraLoaded();
}

// Runs one write at a time for "Run check now" and "Notify", with the summary's reload as part of
// it. A call made while another runs returns at once and sends nothing.
QCoro::Task<void> LicensingTab::_do(std::function<QCoro::Task<void>()> action, QString done)
{
    if (m_busy)
        co_return;
    // No wait stands between the test above and this line, so two quick presses cannot both get
    // past the test. The redraw then disables the buttons.
    m_busy = true;
    renderSummary();
    // Write and reload are one task for run(), so the busy flag holds until the reload has ended,
    // and a write that throws skips the reload.
    auto running = guarded(this, run([this, action]() -> QCoro::Task<void> {
        // The inner lambda captures nothing: the tab and the action are parameters, which a
        // coroutine copies into its own frame. Captures would stay in the lambda object, which may
        // be gone by the time the task resumes after a wait.
        return [](LicensingTab *self, std::function<QCoro::Task<void>()> action) -> QCoro::Task<void> {
            auto acting = guarded(self, action());
            co_await std::move(acting);
            auto reload = guarded(self, self->_load());
            co_await std::move(reload);
        }(this, action);
    }, done));
    co_await std::move(running);
    // The result of run() is not looked at, so the flag is cleared and the buttons come back after
    // a failed write as well as after a good one.
    m_busy = false;
    renderSummary();
}

// The pressed switch has already moved when this starts, while m_policy still holds the value last
// loaded. This method never writes m_policy itself; a new value arrives only through _loadExtra().
QCoro::Task<void> LicensingTab::setPolicy(bool required)
{
    auto running = guarded(this, run([this, required] {
        return discarded(call(QStringLiteral("PUT"), "/api/network/policy", json::value(json::object{{"contractRequired", required}})));
    }, required ? QStringLiteral("Active contract now required") : QStringLiteral("Active contract no longer required")));
    const bool done = co_await std::move(running);
    if (done) {
        auto reload = guarded(this, _loadExtra());
        co_await std::move(reload);
    } else {
        renderExtra(); // the switch shows the loaded value again
    }
}

// Sends one decision about an appointment. Only a reassignment passes a provider, so its body
// holds "action" and "newProviderId", while LEAVE_PENDING and CANCEL send "action" alone. The
// parameters are taken by value because they must last over the waits.
QCoro::Task<void> LicensingTab::_resolve(QString appointmentId, QString decision, std::optional<QString> providerId)
{
    json::object body{{"action", decision.toStdString()}};
    if (providerId)
        body["newProviderId"] = providerId->toStdString();
    auto running = guarded(this, run([this, appointmentId, body] {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/network/affected-appointments/{}/resolve", appointmentId), json::value(body)));
    }, QStringLiteral("Appointment updated")));
    // After a failed write nothing is reloaded, so the cards and the choices made on them stay for
    // another try.
    if (!co_await std::move(running))
        co_return;
    auto reload = guarded(this, _loadExtra());
    co_await std::move(reload);
}

// Brings the upper half in line with m_busy, m_error and m_summary. The lasting widgets are only
// shown, hidden or refilled; the tiles and filter pull-downs are built anew on each call that has
// a summary. It must run after any change to those members.
void LicensingTab::renderSummary()
{
    m_runCheck->setEnabled(!m_busy);
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    m_loading->setVisible(!m_summary && !m_error);
    // The summary is tested first on purpose: m_rows is filled together with it, and before the
    // first good read there are no rows to ask.
    m_table->setVisible(m_summary && !m_rows->empty());
    m_noRows->setVisible(m_summary && m_rows->empty());
    if (m_summary) {
        m_table->setRows(m_rows);
        m_table->viewport()->update(); // the reminders' pressable state follows the busy flag
    }
    if (!m_summary) {
        if (m_summaryDrawn) {
            m_summaryDrawn->hide();
            m_summaryDrawn->deleteLater();
            m_summaryDrawn = nullptr;
        }
        return;
    }
    const J s(*m_summary);
    QWidget *drawn = column(10);
    // A count missing from the reply is shown as 0, so the row of tiles keeps its shape.
    QList<QWidget *> tiles;
    for (const auto &[key, label] : kTiles) {
        const J value = s["cards"][key];
        QFrame *tile = countTile(label, value.has() ? value.str() : QStringLiteral("0"), false, false, {});
        tile->setObjectName(QStringLiteral("tile-") + QString::fromLatin1(key));
        tiles << tile;
    }
    columnOf(drawn)->addWidget(flowRow(tiles));
    // The one name serves as the pull-down's object name and as the key handed to setFilter(). A
    // pick without a value counts as empty, which means no filter.
    auto select = [this](const char *which, const QString &value, const Options &options, const QString &label) {
        const QString key = QString::fromLatin1(which);
        QComboBox *choice = dd(value, options, [this, key](std::optional<QString> v) { setFilter(key, v.value_or(QString())); });
        choice->setObjectName(key);
        choice->setAccessibleName(label);
        choice->setFixedWidth(220);
        return choice;
    };
    // The specialties come from the summary just read, while the other three pull-downs have fixed
    // choices. The first entry of each has an empty value, which filterQuery() leaves out.
    Options specialties{{QString(), QStringLiteral("All specialties")}};
    for (std::size_t i = 0; i < s["specialties"].size(); ++i)
        specialties.append({s["specialties"].at(i).str(), s["specialties"].at(i).str()});
    Options types{{QString(), QStringLiteral("All credential types")}};
    for (const QString &code : kCredentialTypes)
        types.append({code, NetKit::friendly(code)});
    // The value is the bare number and the label spells it out: "14" is sent as expiryWindow=14
    // and shown as "Within 14 days".
    Options windows{{QString(), QStringLiteral("Any expiry date")}};
    for (const char *days : {"7", "14", "30", "60"})
        windows.append({QString::fromLatin1(days), QStringLiteral("Within %1 days").arg(QString::fromLatin1(days))});
    Options states{{QString(), QStringLiteral("All states")}};
    for (const QString &code : kStates)
        states.append({code, NetKit::friendly(code)});
    columnOf(drawn)->addWidget(flowRow({select("specialty", m_specialty, specialties, QStringLiteral("Specialty")),
                                        select("credentialType", m_credentialType, types, QStringLiteral("Credential type")),
                                        select("expiryWindow", m_window, windows, QStringLiteral("Expiry window")),
                                        select("status", m_state, states, QStringLiteral("Credential state"))}));
    m_summaryDrawn = swapView(m_summaryHost, m_summaryDrawn, drawn);
}

// Moves the shared box onto one appointment's card and opens it. The box is set to that card's
// stored choice before it is placed and shown, so it never opens with the choice of the card it
// served before.
void LicensingTab::chooseProvider(const json::object &appointment)
{
    if (!m_appointmentList)
        return;
    const QString id = J(appointment)["id"].str();
    {
        // Made ready for this card without counting as a choice.
        const QSignalBlocker quiet(m_reassignTo);
        m_choosing = id;
        // findData() gives -1 for an id that is not among the options; the lower bound of 0 turns
        // that into the "Reassign to…" entry.
        m_reassignTo->setCurrentIndex(std::max(0, m_reassignTo->findData(m_choices.value(id))));
    }
    m_appointmentList->setEditor(m_reassignTo, id);
    m_reassignTo->setFocus(Qt::MouseFocusReason);
    m_reassignTo->showPopup();
}

// Rebuilds the policy and appointment sections from what _loadExtra() last kept. The provider box,
// m_choosing and m_choices outlive the rebuild, so choices made on the cards are not lost when a
// reload replaces the list.
void LicensingTab::renderExtra()
{
    // Taken before the provider choice leaves the old list: a reload that lands while it is in use
    // must not send the next keys elsewhere.
    const KeepFocus keepFocus(this);
    QWidget *drawn = column(10);
    if (m_policy) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *toggle = new Switch(QString());
        toggle->setObjectName(QStringLiteral("contractRequired"));
        toggle->setAccessibleName(QStringLiteral("Require an active practitioner contract to accept new bookings"));
        toggle->setChecked(J(*m_policy)["contractRequired"].flag());
        // Connected to clicked, which setChecked() does not emit, so showing the loaded value
        // never sends a policy change; only a press does.
        connect(toggle, &QAbstractButton::clicked, this, [this](bool on) { spawn(this, setPolicy(on)); });
        rowLayout->addWidget(toggle);
        rowLayout->addWidget(kitText(QStringLiteral("Require an active practitioner contract to accept new bookings"), TextRole::Body), 1);
        QWidget *policy = NetKit::section(QStringLiteral("Eligibility policy"), {row}, policySubtitle(*m_policy));
        policy->setObjectName(QStringLiteral("policy"));
        columnOf(drawn)->addWidget(policy);
    }
    // The one provider choice is kept over redraws; its options are the ones just read.
    m_reassignTo->hide();
    // A Qt parent deletes its children, so the box goes back to the tab before the view holding
    // the old list is swapped out at the end.
    m_reassignTo->setParent(this);
    // Stays null when there are no appointments; chooseProvider() and the box's change handler
    // both test it before use.
    m_appointmentList = nullptr;
    {
        // Emptying the box moves its index to -1 and the first added entry moves it to 0.
        // Unblocked, either change would reach the handler and overwrite the stored choice of the
        // card in m_choosing with an empty one.
        const QSignalBlocker quiet(m_reassignTo);
        m_reassignTo->clear();
        m_optionNames.clear();
        m_reassignTo->addItem(QStringLiteral("Reassign to…"), QString());
        for (const json::object &o : m_options) {
            m_reassignTo->addItem(J(o)["name"].str(), J(o)["id"].str());
            m_optionNames.insert(J(o)["id"].str(), J(o)["name"].str());
        }
    }
    QList<QWidget *> boxes;
    if (m_appointments.empty()) {
        QLabel *none = kitText(QStringLiteral("No appointments need review."), TextRole::Note);
        none->setObjectName(QStringLiteral("noAppointments"));
        boxes << none;
    } else {
        CardSpec spec;
        // A missing or empty patient name is replaced by the word "Patient", so the title still
        // reads as a sentence.
        spec.title = [](const json::object &appointment) {
            const J a(appointment);
            const QString patient = a["patientName"].has() && !a["patientName"].str().isEmpty() ? a["patientName"].str() : QStringLiteral("Patient");
            return patient + QStringLiteral(" with ") + a["practitionerName"].str() + QStringLiteral(" · ") + jd(a["scheduledFor"].value(), true)
                   + QStringLiteral(" · ") + NetKit::friendly(a["appointmentType"].str());
        };
        // m_choices keeps provider ids, so the name comes from m_optionNames, filled above from
        // the same options as the box. Without a choice the lookup gives an empty text, and the
        // placeholder is passed along for that case.
        spec.field = [this](const json::object &appointment) -> std::optional<CardField> {
            return CardField{m_optionNames.value(m_choices.value(J(appointment)["id"].str())), QStringLiteral("Reassign to…"), 1};
        };
        spec.onField = [this](int, const json::object &appointment) { chooseProvider(appointment); };
        // Enter on a card opens its choice too, for the keyboard.
        spec.onTap = [this](int, const json::object &appointment) { chooseProvider(appointment); };
        // The order matters: onButton below receives the position, with 0 for "Reassign", 1 for
        // "Leave pending" and 2 for "Cancel appointment". "Reassign" is enabled only once the card
        // has a provider chosen.
        spec.buttons = [this](const json::object &appointment) {
            const bool chosen = !m_choices.value(J(appointment)["id"].str()).isEmpty();
            return QList<CardButton>{CardButton{.text = QStringLiteral("Reassign"), .enabled = chosen}, CardButton{.text = QStringLiteral("Leave pending")},
                                     CardButton{.text = QStringLiteral("Cancel appointment"), .danger = true}};
        };
        spec.onButton = [this](int, const json::object &appointment, int button) {
            const QString id = J(appointment)["id"].str();
            if (button == 0) {
                const QString provider = m_choices.value(id);
                // The choice is tested again at the press, so a reassignment is never sent with an
                // empty provider id.
                if (!provider.isEmpty())
                    spawn(this, _resolve(id, QStringLiteral("REASSIGN"), provider));
            } else {
                // Neither of these decisions names a provider, even if one was chosen on the card.
                // Every position other than 0 and 1 means CANCEL, so a button added to the list
                // needs its own case here.
                spawn(this, _resolve(id, button == 1 ? QStringLiteral("LEAVE_PENDING") : QStringLiteral("CANCEL"), std::nullopt));
            }
        };
        spec.buttonsBelow = true;
        spec.alike = true; // every card has the box and the three buttons
        m_appointmentList = new CardList(spec, m_appointments);
        m_appointmentList->setObjectName(QStringLiteral("appointmentList"));
        growUpTo(m_appointmentList);
        if (!m_choosing.isEmpty())
            m_appointmentList->setEditor(m_reassignTo, m_choosing);
        boxes << m_appointmentList;
    }
    QWidget *appointments = NetKit::section(QStringLiteral("Appointments needing review"), boxes,
                                            QStringLiteral("Future appointments of practitioners who are no longer eligible. Nothing is cancelled automatically."));
    appointments->setObjectName(QStringLiteral("appointments"));
    columnOf(drawn)->addWidget(appointments);
    m_extraDrawn = swapView(m_extraHost, m_extraDrawn, drawn);
}
