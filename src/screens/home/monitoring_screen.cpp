// This computer's services as they report themselves. Four sources are read side by side (the
// backend's status, and the agent's clinic, backup and update records); each card shows what its
// sources said, so one that fails never hides what the others know.
#include "screens/home/monitoring_screen.h"

#include "core/agent/agent_client.h"
#include "core/api/desktop_api.h"
#include "kit/look.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_ui.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One thing read: its last answer, or why it could not be read.
struct Source
{
    // Both value and error are empty until something is known. A finished read() sets one and
    // clears the other, so the renderers take "neither" to mean still checking.
    std::optional<json::object> value;
    std::optional<QString> error;
    // True while the newest read is out. The earlier value or error stays in place meanwhile, so a
    // refresh keeps the old rows on screen until the new answer lands.
    bool loading = false;
    LoadTicket reads; // the newest read wins; older answers are dropped
};

using Lines = QList<QPair<QString, QString>>;

// Stands in a row whose source has neither answered nor failed yet.
const QString checking = QStringLiteral("Checking…");

// The prefix is also a marker: ServiceCard::show() looks for exactly this text to pick the warning
// style, so the two have to change together.
QString notAvailable(const QString &why) { return QStringLiteral("Not available: ") + why; }

QString yesNo(J value) { return value.flag() ? QStringLiteral("Yes") : QStringLiteral("No"); }

bool isTrue(const json::object &record, const char *key) { return J(record)[key].flag(); }

// Only the test trims. A value of three spaces becomes a dash, while " abc " comes back with its
// spaces.
QString orDash(const QString &value) { return value.trimmed().isEmpty() ? QStringLiteral("—") : value; }

// A date-time field, or the given word when it holds none.
QString when(const json::object &record, const char *key, const QString &none)
{
    const J value = J(record)[key];
    if (!value.date())
        return none;
    return jd(value.value(), true);
}

// The card of one service: a title row with its badge, then label/value rows or one message.
class ServiceCard
{
public:
    // Builds the part that stays for the card's whole life: titles, an empty slot for the badge,
    // and the rule. The badge and the rows arrive with show(), so a new card has neither until its
    // first call. The name becomes the frame's object name.
    ServiceCard(const QString &name, const QString &title, const QString &subtitle)
    {
        auto *content = new QWidget;
        m_layout = new QVBoxLayout(content);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(12);
        auto *head = new QHBoxLayout;
        head->setSpacing(10);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto *titleLabel = kitText(title, TextRole::CardTitle);
        titleLabel->setObjectName(QStringLiteral("cardTitle"));
        titles->addWidget(titleLabel);
        auto *sub = kitText(subtitle, TextRole::Note);
        sub->setWordWrap(true);
        titles->addWidget(sub);
        head->addLayout(titles, 1);
        // The badge has a layout of its own, so show() can swap it without disturbing the titles
        // beside it.
        m_badgeSlot = new QHBoxLayout;
        head->addLayout(m_badgeSlot);
        head->setAlignment(m_badgeSlot, Qt::AlignTop);
        m_layout->addLayout(head);
        m_layout->addWidget(kitRule());
        card = webCard(content, 18);
        card->setObjectName(name);
    }

    // Replaces the badge and the whole body, so the number of rows may differ from one call to the
    // next. The badge goes into the card's layout and is deleted by the following call, so each
    // call needs a newly made one.
    void show(QLabel *badge, const Lines &rows)
    {
        // Deleting a widget also takes it out of its Qt layout, so no separate removal is needed.
        // Deleting at once, rather than later, means the old and new badge never share the slot.
        // The body below is handled the same way.
        if (m_badge)
            delete m_badge;
        m_badge = badge;
        m_badge->setObjectName(QStringLiteral("badge"));
        m_badgeSlot->addWidget(m_badge);
        if (m_body)
            delete m_body;
        m_body = new QWidget;
        auto *grid = new QGridLayout(m_body);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(20);
        grid->setVerticalSpacing(9);
        // The value column takes the spare width; the labels keep to what their text needs.
        grid->setColumnStretch(1, 1);
        for (int i = 0; i < rows.size(); ++i) {
            auto *label = kitText(rows.at(i).first, TextRole::Hint);
            label->setObjectName(QStringLiteral("rowLabel"));
            const QString text = clipText(rows.at(i).second, 300);
            // Rows carry only text, so the style is chosen from the text itself: "Not available: "
            // plus a reason is shown as a warning, while "Not set up" is an ordinary value.
            const bool missing = text.startsWith(QLatin1String("Not available: "));
            auto *value = kitText(text, missing ? TextRole::Warn : TextRole::Value);
            // The label is part of the object name, as in "value:Version", so labels must differ
            // within a card for its values to be told apart.
            value->setObjectName(QStringLiteral("value:") + rows.at(i).first);
            value->setWordWrap(true);
            // Lets the user select and copy a version, a folder or an error text.
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(label, i, 0, Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(value, i, 1, Qt::AlignTop);
        }
        // The title row and the rule are fixed and the old body is gone, so appending puts the new
        // body below them.
        m_layout->addWidget(m_body);
    }

    // Public so that the screen can place the frame in its columns. ServiceCard has no destructor
    // that frees it; the frame belongs to its parent widget once it is laid out.
    QFrame *card;

private:
    QVBoxLayout *m_layout;
    QHBoxLayout *m_badgeSlot;
    // Null until the first show(); after that it points to the badge on display.
    QLabel *m_badge = nullptr;
    QWidget *m_body = nullptr;
};

QLabel *badge(const char *status, const QString &label) { return NetKit::nbadge(QString::fromLatin1(status), label); }

} // namespace

// The page's state and its drawing are kept apart. read() is what stores answers in the four
// sources; the render functions only turn what is stored into cards and start no requests. They
// can therefore run at any time once the cards exist.
struct MonitoringScreen::Private
{
    MonitoringScreen *q;
    HomeContext context;

    // Feeds three cards: the records service, synchronisation and versions. One failed status read
    // therefore shows up in all three, each in its own words.
    Source status;  // GET /api/desktop/status
    Source clinic;  // agent clinicStatus
    Source backups; // agent backupStatus
    Source updates; // agent updateStatus

    std::unique_ptr<ServiceCard> backend, agent, sync, backupCard, versions;
    QLabel *checkedAt = nullptr;

    // A missing client counts as not running. The question is put anew at each render and refresh,
    // so a change in the agent shows at the next one.
    bool agentRunning() const { return context.agent && context.agent->isRunning(); }
    QString siteName(const QString &siteId) const;
    void render();
    void renderBackend();
    void renderAgent();
    void renderSync();
    void renderBackups();
    void renderVersions();
    // `which` names the source rather than referring to it: nothing into the page is held across
    // the await.
    QCoro::Task<void> read(Source Private::*which, std::function<QCoro::Task<json::object>()> request);
};

// Finds a name for a site id in three steps: the session's list of sites, then the site the
// context itself names, then the bare id, so that a known clinic still shows something.
QString MonitoringScreen::Private::siteName(const QString &siteId) const
{
    for (const json::object &site : context.session.sites)
        if (J(site)["id"].str() == siteId) {
            // A listed site without a name yields its id at once; the context's own name is not
            // tried for it.
            const QString name = J(site)["name"].str();
            return name.isEmpty() ? siteId : name;
        }
    // Covers a site that is not in the session's list but is the one this context was opened for.
    if (context.siteId && *context.siteId == siteId && context.siteName)
        return *context.siteName;
    return siteId;
}

// Tests the states in the order failed, not yet answered, answered. An answer with "online" false
// is not a failure: the backend did reply, so the card says "Running offline" and still lists
// everything it reported.
void MonitoringScreen::Private::renderBackend()
{
    if (status.error) {
        backend->show(badge("FAILED", QStringLiteral("Not reachable")),
                      {{QStringLiteral("Status"), notAvailable(*status.error)}});
        return;
    }
    if (!status.value) {
        backend->show(badge("", QStringLiteral("Checking")), {{QStringLiteral("Status"), checking}});
        return;
    }
    // Refers straight into the stored answer. That holds because rendering runs through without an
    // await, so no read can replace the value midway.
    const json::object &s = *status.value;
    // Decides both the badge and the "Online service" row, which therefore agree.
    const bool online = isTrue(s, "online");
    const QString clinicId = J(s)["clinicSiteId"].str();
    backend->show(online ? badge("ACTIVE", QStringLiteral("Running")) : badge("WARNING", QStringLiteral("Running offline")),
                  {
                      {QStringLiteral("Reachable"), QStringLiteral("Yes")},
                      {QStringLiteral("Version"), orDash(J(s)["version"].str())},
                      {QStringLiteral("Set up"), yesNo(J(s)["configured"])},
                      {QStringLiteral("Organisation"), orDash(J(s)["organizationName"].str())},
                      {QStringLiteral("Online service"), online ? QStringLiteral("Reachable") : QStringLiteral("Not reachable")},
                      {QStringLiteral("Clinic"), clinicId.isEmpty() ? QStringLiteral("None chosen") : siteName(clinicId)},
                  });
}

// Whether the agent runs is asked of the client, not of a source. A failed clinic read thus spoils
// only its own row, and the badge still says "Running".
void MonitoringScreen::Private::renderAgent()
{
    // Comes before the look at the clinic source, which may still hold an answer from when the
    // agent was running.
    if (!agentRunning()) {
        agent->show(badge("FAILED", QStringLiteral("Not running")),
                    {{QStringLiteral("Running"), QStringLiteral("No")},
                     {QStringLiteral("Clinic on this computer"), notAvailable(AgentClient::notRunningMessage())}});
        return;
    }
    QString clinicText = checking;
    if (clinic.error) {
        clinicText = notAvailable(*clinic.error);
    } else if (clinic.value) {
        const QString siteId = J(*clinic.value)["siteId"].str();
        clinicText = siteId.isEmpty() ? QStringLiteral("None chosen") : siteName(siteId);
    }
    agent->show(badge("ACTIVE", QStringLiteral("Running")),
                {{QStringLiteral("Running"), QStringLiteral("Yes")}, {QStringLiteral("Clinic on this computer"), clinicText}});
}

// Synchronisation has no source of its own; its record is nested in the backend's status. When
// that status fails the badge says "Unknown" rather than "Failures", since nothing was learned
// about synchronisation itself.
void MonitoringScreen::Private::renderSync()
{
    if (status.error) {
        sync->show(badge("", QStringLiteral("Unknown")), {{QStringLiteral("Status"), notAvailable(*status.error)}});
        return;
    }
    if (!status.value) {
        sync->show(badge("", QStringLiteral("Checking")), {{QStringLiteral("Status"), checking}});
        return;
    }
    const J syncValue = J(*status.value)["sync"];
    // The backend may answer without a usable record. Stopping here keeps the counts below from
    // being drawn out of nothing.
    if (!syncValue.isObject()) {
        sync->show(badge("", QStringLiteral("Unknown")),
                   {{QStringLiteral("Status"), notAvailable(QStringLiteral("the records service did not report it."))}});
        return;
    }
    const json::object &s = syncValue.object();
    const bool linked = isTrue(s, "linked");
    const double pending = J(s)["pending"].num(), failed = J(s)["failed"].num(), conflicts = J(s)["conflictsOpen"].num();
    QLabel *state;
    // The first match wins, from the most serious down. With the link in place, 0 failed, 2
    // conflicts and 5 pending, the badge reads "Conflicts to resolve"; the 5 still appear in the
    // "Waiting to send" row. A missing link outranks all the counts.
    if (!linked)
        state = badge("NOT_LINKED", QStringLiteral("Not linked"));
    else if (failed > 0)
        state = badge("FAILED", QStringLiteral("Failures"));
    else if (conflicts > 0)
        state = badge("REVIEW", QStringLiteral("Conflicts to resolve"));
    else if (pending > 0)
        state = badge("PENDING", QStringLiteral("Sending"));
    else
        state = badge("COMPLETED", QStringLiteral("Up to date"));
    sync->show(state, {
                          {QStringLiteral("Linked"), linked ? QStringLiteral("Yes") : QStringLiteral("No")},
                          {QStringLiteral("Waiting to send"), jfmt(pending)},
                          {QStringLiteral("Failed"), jfmt(failed)},
                          {QStringLiteral("Open conflicts"), jfmt(conflicts)},
                          {QStringLiteral("Last synchronised"), when(s, "lastSyncAt", QStringLiteral("Never"))},
                      });
}

// Draws the agent's backup record. Without an agent, or after a failed read, the badge is
// "Unknown": that the record could not be read says nothing about the backups themselves.
void MonitoringScreen::Private::renderBackups()
{
    // As on the agent's card, an answer left from before the agent stopped is not shown as
    // current.
    if (!agentRunning()) {
        backupCard->show(badge("", QStringLiteral("Unknown")),
                         {{QStringLiteral("Status"), notAvailable(AgentClient::notRunningMessage())}});
        return;
    }
    if (backups.error) {
        backupCard->show(badge("", QStringLiteral("Unknown")), {{QStringLiteral("Status"), notAvailable(*backups.error)}});
        return;
    }
    if (!backups.value) {
        backupCard->show(badge("", QStringLiteral("Checking")), {{QStringLiteral("Status"), checking}});
        return;
    }
    const json::object &b = *backups.value;
    const bool configured = isTrue(b, "configured");
    const bool overdue = isTrue(b, "overdue");
    // Trimmed, so an error made only of spaces counts as none, both for the badge and for the last
    // row.
    const QString lastError = J(b)["lastError"].str().trimmed();
    QLabel *state;
    // One badge has to sum up several facts, so order matters. A backup that is both overdue and
    // in error shows "Overdue", and the error text stays readable in its own row. Without a set-up
    // neither of them reaches the badge.
    if (!configured)
        state = badge("NEEDS", QStringLiteral("Not set up"));
    else if (overdue)
        state = badge("OVERDUE", QStringLiteral("Overdue"));
    else if (!lastError.isEmpty())
        state = badge("FAILED", QStringLiteral("Last try failed"));
    else
        state = badge("COMPLETED", QStringLiteral("Up to date"));
    Lines rows;
    // Interval, folder and number of copies mean something only once backups are set up. The last
    // success, overdue and last error rows follow in both cases, so earlier results stay visible
    // when backups are not set up.
    if (configured) {
        // An interval of 1 reads "Every hour"; other numbers, such as 6, are put into "Every %1
        // hours".
        const double hours = J(b)["intervalHours"].num();
        rows.append({QStringLiteral("Schedule"), hours == 1 ? QStringLiteral("Every hour")
                                                            : QStringLiteral("Every %1 hours").arg(jfmt(hours))});
        rows.append({QStringLiteral("Folder"), orDash(J(b)["folder"].str())});
        rows.append({QStringLiteral("Copies kept"), orDash(J(b)["keep"].str())});
    } else {
        rows.append({QStringLiteral("Schedule"), QStringLiteral("Not set up")});
    }
    rows.append({QStringLiteral("Last successful backup"), when(b, "lastSuccessAt", QStringLiteral("Never"))});
    rows.append({QStringLiteral("Overdue"), overdue ? QStringLiteral("Yes") : QStringLiteral("No")});
    rows.append({QStringLiteral("Last error"), lastError.isEmpty() ? QStringLiteral("None") : lastError});
    backupCard->show(state, rows);
}

// Sets three origins side by side: this program's own version, the backend's from the status, and
// the agent's from its update record. Each row is worked out separately, so a stopped agent leaves
// the first two intact.
void MonitoringScreen::Private::renderVersions()
{
    const QString program = QCoreApplication::applicationVersion();
    // Serves both as the row's text and as one side of the version comparison below. It may hold
    // "Checking…" or an error, which is why that comparison first makes sure that the status has
    // answered.
    QString backendVersion = checking;
    if (status.error)
        backendVersion = notAvailable(*status.error);
    else if (status.value)
        backendVersion = orDash(J(*status.value)["version"].str());

    QString agentVersion = checking, available = checking, lastCheck = checking;
    // Set whenever there is an offer, even one with an empty version. The badge asks whether it is
    // set, not what it says, so an offer without a version still counts as an update, with "Yes"
    // in its row.
    std::optional<QString> availableVersion;
    // The three agent rows come from a single record, so they share one reason when it cannot be
    // had.
    if (!agentRunning()) {
        agentVersion = available = lastCheck = notAvailable(AgentClient::notRunningMessage());
    } else if (updates.error) {
        agentVersion = available = lastCheck = notAvailable(*updates.error);
    } else if (updates.value) {
        const json::object &u = *updates.value;
        agentVersion = orDash(J(u)["currentVersion"].str());
        const J offer = J(u)["available"];
        if (!offer.has()) {
            available = QStringLiteral("No");
        } else {
            // An offer is a record with its version, or the version itself.
            availableVersion = offer.isObject() ? offer["version"].str() : offer.str();
            available = availableVersion->isEmpty() ? QStringLiteral("Yes") : QStringLiteral("Version ") + *availableVersion;
        }
        lastCheck = when(u, "lastCheckAt", QStringLiteral("Never"));
    }

    QLabel *state;
    // An offered update comes first, so it also hides a difference in versions. That difference is
    // a plain comparison of text and is made only when both versions are known; a dash stands for
    // a missing one. "Up to date" therefore needs an update answer with no offer, and no
    // difference found.
    if (availableVersion)
        state = badge("ISSUED", QStringLiteral("Update available"));
    else if (status.value && !status.error && !program.isEmpty() && backendVersion != QStringLiteral("—")
             && backendVersion != program)
        state = badge("WARNING", QStringLiteral("Versions differ"));
    else if (updates.value && !updates.error && agentRunning())
        state = badge("COMPLETED", QStringLiteral("Up to date"));
    else if (updates.loading || status.loading)
        state = badge("", QStringLiteral("Checking"));
    else
        state = badge("", QStringLiteral("Unknown"));
    versions->show(state, {
                              {QStringLiteral("This program"), orDash(program)},
                              {QStringLiteral("Records service"), backendVersion},
                              {QStringLiteral("Veltora Darire service"), agentVersion},
                              {QStringLiteral("Update available"), available},
                              {QStringLiteral("Last update check"), lastCheck},
                          });
}

// Redraws every card after any answer, because the sources and the cards do not match one to one:
// the status alone reaches three. All five cards must exist before the first call.
void MonitoringScreen::Private::render()
{
    renderBackend();
    renderAgent();
    renderSync();
    renderBackups();
    renderVersions();
}

// Runs one request and files its outcome under the chosen source. The request is taken by value,
// so the function and what it captured stay alive in the coroutine while it waits.
QCoro::Task<void> MonitoringScreen::Private::read(Source Private::*which, std::function<QCoro::Task<json::object>()> request)
{
    // Taken before the wait, so tickets follow the order of asking and not of answering. If "Check
    // again" is pressed twice and the first answer arrives last, its ticket is no longer the
    // newest and the answer is dropped.
    const LoadTicket::Ticket mine = (this->*which).reads.take();
    (this->*which).loading = true;
    std::optional<json::object> value;
    std::exception_ptr failure;
    try {
        auto call = guarded(q, request());
        value = co_await std::move(call);
    } catch (const ScreenClosed &) {
        // The screen is gone, and this object with it, so the coroutine must end here before
        // anything below touches the page.
        throw;
    } catch (...) {
        // Only kept for now: the ticket has to be checked first, or an outdated failure could
        // replace a newer answer.
        failure = std::current_exception();
    }
    Source &source = this->*which;
    // The loading flag belongs to the newest read, so an outdated one leaves without touching it.
    if (!source.reads.isNewest(mine))
        co_return;
    source.loading = false;
    if (failure) {
        // The old value goes, so that the card reports the failure instead of showing earlier data
        // as if it were current.
        source.value.reset();
        source.error = failureText(failure);
    } else {
        source.value = std::move(value);
        source.error.reset();
    }
    // Moves with every accepted answer, failures included, so it gives the time of the latest
    // outcome and not that of the click.
    checkedAt->setText(QStringLiteral("Checked ") + QDateTime::currentDateTime().toString(QStringLiteral("h:mm AP")));
    render();
}

// Builds the header and the five cards, then fills them and starts the reads. The order counts:
// read() writes to the time label and render() to all the cards, so both must be there first.
MonitoringScreen::MonitoringScreen(const HomeContext &context, QWidget *parent)
    : QWidget(parent), WebKit(this, context.api), d(std::make_unique<Private>())
{
    d->q = this;
    d->context = context;

    auto *layout = scrollingPage(this);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(webTitle(QStringLiteral("Monitoring"),
                               QStringLiteral("The services on this computer, as they report themselves.")),
                      1);
    d->checkedAt = kitText(QString(), TextRole::Note);
    d->checkedAt->setObjectName(QStringLiteral("checkedAt"));
    header->addWidget(d->checkedAt, 0, Qt::AlignBottom);
    // Becomes null when the screen is destroyed, which the click handler checks before it calls
    // refresh().
    QPointer<MonitoringScreen> self = this;
    QPushButton *again = btn(QStringLiteral("Check again"), [self] {
        if (self)
            self->refresh();
    });
    again->setObjectName(QStringLiteral("refreshButton"));
    header->addWidget(again, 0, Qt::AlignBottom);
    layout->addLayout(header);

    d->backend = std::make_unique<ServiceCard>(QStringLiteral("backend"), QStringLiteral("Records service"),
                                               QStringLiteral("The backend that keeps this computer's records."));
    d->agent = std::make_unique<ServiceCard>(QStringLiteral("agent"), QStringLiteral("Veltora Darire service"),
                                             QStringLiteral("Runs the records service, backups and updates."));
    d->sync = std::make_unique<ServiceCard>(QStringLiteral("sync"), QStringLiteral("Synchronisation"),
                                            QStringLiteral("Records exchanged with the online service."));
    d->backupCard = std::make_unique<ServiceCard>(QStringLiteral("backups"), QStringLiteral("Backups"),
                                                  QStringLiteral("Encrypted copies of this computer's records."));
    d->versions = std::make_unique<ServiceCard>(QStringLiteral("versions"), QStringLiteral("Versions"),
                                                QStringLiteral("What is installed on this computer."));
    // Two columns that stack their cards, so a short card leaves no hole beside a long one.
    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    // The stretch at the end takes up the leftover height, so the cards keep their own and sit at
    // the top of the column.
    const auto stack = [](std::initializer_list<QWidget *> cards) {
        auto *column = new QVBoxLayout;
        column->setSpacing(16);
        for (QWidget *card : cards)
            column->addWidget(card);
        column->addStretch(1);
        return column;
    };
    columns->addLayout(stack({d->backend->card, d->sync->card}), 1);
    columns->addLayout(stack({d->agent->card, d->backupCard->card, d->versions->card}), 1);
    layout->addLayout(columns);
    layout->addStretch();

    // What the home screen read last shows at once; the fresh read follows.
    if (context.lastStatus) {
        // An empty record counts as no status. The cards then say "Checking" rather than showing a
        // row of dashes as an answer.
        json::object last = context.lastStatus();
        if (!last.empty())
            d->status.value = std::move(last);
    }
    // Gives every card its badge and rows from what is known so far, before a request goes out.
    d->render();
    refresh();
}

// Defined here, where Private is a complete type, as the unique_ptr needs for deleting it.
MonitoringScreen::~MonitoringScreen() = default;

// Starts the reads side by side and waits for none of them. Calling it again while some are still
// out is allowed for: the tickets make the newer reads win.
void MonitoringScreen::refresh()
{
    // The request functions capture this pointer, or the agent's, by value, so they do not reach
    // through the screen.
    DesktopApi *api = d->context.api;
    spawn(this, d->read(&Private::status, [api] { return api->getStatus(); }));
    // With the agent stopped its three sources are left as they were; the renderers ask
    // agentRunning() before they use them.
    if (d->agentRunning()) {
        AgentClient *agent = d->context.agent;
        spawn(this, d->read(&Private::clinic, [agent] { return agent->clinicStatus(); }));
        spawn(this, d->read(&Private::backups, [agent] { return agent->backupStatus(); }));
        spawn(this, d->read(&Private::updates, [agent] { return agent->updateStatus(); }));
    }
    // The reads run on by themselves; the page shows each answer as it comes.
    d->render();
}
