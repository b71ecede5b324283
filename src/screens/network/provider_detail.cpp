// The provider detail view: one read of the record and its credentials, drawn as a header with the
// status steps and seven sections. Every change goes to the backend and is followed by a reload of
// this view and of the tab's list; the profile fields live as long as the view, so a section
// switch keeps what was typed (a reload sets them back to what is stored).
#include "screens/network/provider_detail.h"

#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/institution_link_panel.h"
#include "screens/network/network_agreements_tabs.h"
#include "screens/network/network_parts.h"
#include "screens/network/network_provider_review.h"
#include "screens/network/network_rules.h"
#include "screens/network/provider_services_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using Network::labelled;

namespace {

// The first of each pair is the section's key, compared as text in render and header and used in
// the button's object name; the second is the button's label. The keys are also spelled out in
// header's chain of choices, so a key added here without a branch there would show the eligibility
// section.
const QList<QPair<QString, QString>> kSections{
    {QStringLiteral("overview"), QStringLiteral("OVERVIEW")},       {QStringLiteral("locations"), QStringLiteral("LOCATIONS")},
    {QStringLiteral("credentials"), QStringLiteral("CREDENTIALS")}, {QStringLiteral("agreements"), QStringLiteral("AGREEMENTS")},
    {QStringLiteral("services"), QStringLiteral("SERVICES")},       {QStringLiteral("status"), QStringLiteral("STATUS")},
    {QStringLiteral("eligibility"), QStringLiteral("ELIGIBILITY")}};

QLabel *eligBadge(const QString &status) { return webBadge(Network::eligibilityLabel(status)); }

// Returns the label it was given, so a label can be made, named and added in one expression.
// Wrapping is on unless the caller passes false, as the lines that share a row with badges do.
QLabel *named(QLabel *label, const char *name, bool wrap = true)
{
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

// A null action is allowed and leaves the title alone on its row. The sections rely on this when
// the record is closed and they have no button to offer.
QWidget *headingRow(const QString &title, QWidget *action)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(kitText(title, TextRole::CardTitle));
    h->addStretch(1);
    if (action)
        h->addWidget(action);
    return row;
}

QWidget *boxed(QWidget *content)
{
    QFrame *card = webCard(content, 12);
    return card;
}

} // namespace

// One text field per key is made here, before the first draw, and reused by later draws. The key
// is the name of the value in the provider's record: load fills the fields by it and saveProfile
// hands the texts to profileBody under it.
ProviderDetail::ProviderDetail(DesktopApi *api, QString providerId, bool canVerify, QWidget *parent)
    : QWidget(parent), WebKit(this, api), NetKit(this), m_providerId(std::move(providerId)), m_canVerify(canVerify)
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    QStringList keys;
    for (const auto &field : Network::profileFields())
        keys << field.first;
    // These two are not among the profile fields, because the overview places them itself: the
    // legal name goes first in the grid and the notes go below the directory choice.
    keys << QStringLiteral("legalEntityName") << QStringLiteral("notes");
    for (const QString &key : keys) {
        auto *field = new TextField(key == QLatin1String("notes") ? 3 : 1, this);
        field->setObjectName(QStringLiteral("profile-") + key);
        // Without a place in a layout a visible field would be painted over the view's corner. It
        // stays hidden until the overview takes it in and shows it.
        field->hide();
        m_controllers.insert(key, field);
    }
    // No record is held yet, so this draws the spinner; the load started next replaces it with the
    // record or with an error.
    render();
    spawn(this, load());
}

ProviderDetail::~ProviderDetail() = default;

// Before the first load there is no record and the answer is false. Afterwards one status,
// TERMINATED, closes the profile, the locations, the uploads and the services. The status steps do
// not ask here; they follow what offeredSteps returns.
bool ProviderDetail::readOnly() const
{
    return m_provider && J(*m_provider)["networkStatus"].str() == QLatin1String("TERMINATED");
}

// Switching reads nothing from the backend by itself: the page is drawn again from the record
// already held, and unsaved profile text survives because its fields are members and not part of
// the page.
void ProviderDetail::showSection(const QString &key)
{
    m_section = key;
    render();
}

// The record and its credentials are two reads, and both must succeed before a member changes. The
// new values wait in locals until then, so a failure in the second read cannot leave a new record
// beside old credentials.
QCoro::Task<void> ProviderDetail::load()
{
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/providers/{}", m_providerId)));
    Outcome<json::object> got = co_await std::move(reading);
    // The failure comes back inside the outcome here, so it is tested and not caught. The last
    // good record stays in m_provider, but render puts the error first and shows that.
    if (!got.value) {
        m_error = NetKit::err(got.failure);
        co_return render();
    }
    json::object record = std::move(*got.value);
    std::exception_ptr failure;
    Records credentials;
    try {
        // Read as bytes, which add no scope of their own: the address carries it.
        const QString address = QStringLiteral("/api/network/providers/") + ApiPath::segment(m_providerId) + QStringLiteral("/credentials");
        auto bytes = guarded(this, api()->sendBytes(ApiPath(NetScope::q(address))));
        credentials = jl(jsonDecodeBytes(co_await std::move(bytes)));
    } catch (const ScreenClosed &) {
        // ScreenClosed means that the view has gone. It must pass through, since treating it as a
        // failed read would go on to touch members and draw.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_error = NetKit::err(failure);
        co_return render();
    }
    const J r(record);
    // This writes over whatever is in the fields, including text typed while the reads were under
    // way, so after a load the form and the stored record agree.
    for (auto it = m_controllers.cbegin(); it != m_controllers.cend(); ++it)
        it.value()->setText(r[it.key()].str());
    // The stored value says listed while the member says hidden, so the sense is turned round. A
    // record with no such value counts as listed; it takes a JSON false to tick the box.
    m_hidden = r["publicDirectoryListed"].isFalse();
    m_provider = std::move(record);
    m_credentials = std::move(credentials);
    // Clearing the error is what brings the record back after an earlier failed load, because
    // render looks at the error before it looks at the record.
    m_error.reset();
    render();
}

// Builds the check handed along with a write, for the case where its answer is lost. The judge
// receives the record as read afresh and says whether the change can be seen in it, so it must
// compare with values captured before the write and not with m_provider.
WriteCheck ProviderDetail::readBack(QString what, std::function<bool(const json::object &)> judge)
{
    return WriteCheck{.what = std::move(what), .notSavedNote = {}, .find = [this, judge] { return judgeRecord(judge); }};
}

// The same as readBack, for changes that show in the list of credentials, which is a separate read
// from the record.
WriteCheck ProviderDetail::readBackCredentials(QString what, std::function<bool(const Records &)> judge)
{
    return WriteCheck{.what = std::move(what), .notSavedNote = {}, .find = [this, judge] { return judgeCredentials(judge); }};
}

// The judge is taken by value so that it lives in the coroutine's frame across the wait; a
// reference could outlive the closure that passed it. A failed read throws, so an answer of false
// comes from a record that was really read.
QCoro::Task<std::optional<bool>> ProviderDetail::judgeRecord(std::function<bool(const json::object &)> judge)
{
    auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/network/providers/{}", m_providerId)));
    const json::object record = co_await std::move(reading);
    co_return judge(record);
}

// Reads the list by the same address and byte decoding as load, so that the judge sees entries of
// the same shape as those in m_credentials and can compare counts with it.
QCoro::Task<std::optional<bool>> ProviderDetail::judgeCredentials(std::function<bool(const Records &)> judge)
{
    const QString address = QStringLiteral("/api/network/providers/") + ApiPath::segment(m_providerId) + QStringLiteral("/credentials");
    auto reading = guarded(this, api()->sendBytes(ApiPath(NetScope::q(address))));
    const Records credentials = jl(jsonDecodeBytes(co_await std::move(reading)));
    co_return judge(credentials);
}

// The reload is started and not awaited, so the signal goes out without waiting for it. A listener
// should read for itself and not expect this view to hold the new record yet.
void ProviderDetail::afterChange()
{
    spawn(this, load());
    Q_EMIT changed();
}

// Draws the whole view from the members. The widgets that outlive a page are taken out of it
// first, a new page is built round them, and the old page is swapped for the new one at the end.
void ProviderDetail::render()
{
    const KeepFocus keep(this);
    // After a draw of the overview these fields are children of the old page, and a Qt parent
    // deletes its children with it. Moving them back to the view first keeps the fields and their
    // text when the old page goes.
    for (TextField *field : std::as_const(m_controllers)) {
        field->hide();
        field->setParent(this);
    }
    if (m_link) {
        m_link->hide();
        m_link->setParent(this);
    }
    // The services panel is kept while its own section is redrawn. Leaving that section, or an
    // error, deletes it with whatever state it held, whereas the link and agreements panels are
    // just set aside.
    if (m_services) {
        m_services->hide();
        m_services->setParent(this);
        if (m_section != QLatin1String("services") || m_error)
            delete m_services;
    }
    if (m_agreements) {
        m_agreements->hide();
        m_agreements->setParent(this);
    }
    QWidget *page = column(12);
    QVBoxLayout *layout = columnOf(page);
    // The error wins over a record that is still held: after a failed reload the user gets the
    // message and a way back, not sections that may be out of date.
    if (m_error) {
        QPushButton *backButton = btn(QStringLiteral("Back"), [this] { Q_EMIT back(); });
        backButton->setObjectName(QStringLiteral("back"));
        layout->addWidget(flowRow({backButton}));
        layout->addWidget(NetKit::errText(m_error));
    } else if (!m_provider) {
        layout->addWidget(centredSpinner());
    } else {
        // The signal leaves it to the owner of this view to return to the list; nothing is closed
        // or discarded here.
        QPushButton *all = btn(QStringLiteral("All providers"), [this] { Q_EMIT back(); },
                               {.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::ink)});
        all->setObjectName(QStringLiteral("allProviders"));
        layout->addWidget(flowRow({all}));
        layout->addWidget(header());
    }
    layout->addStretch(1);
    // The old page is replaced after the new one is complete, and m_drawn has to take the result,
    // because the next draw passes it in again as the page to replace.
    m_drawn = swapView(m_host, m_drawn, page, 1);
    // Sent when the new page is in place, so a listener that looks for widgets by object name
    // finds the new ones.
    Q_EMIT redrawn();
}

// Needs a loaded record: it dereferences m_provider without a test, as do the sections it calls.
// Render calls it after ruling out both an error and a missing record.
QWidget *ProviderDetail::header()
{
    const J r(*m_provider);
    QWidget *box = column(10);
    QVBoxLayout *in = columnOf(box);
    // The trading name is the title where there is one, otherwise the legal name.
    in->addWidget(named(kitText(r["tradingName"].has() ? r["tradingName"].str() : r["legalEntityName"].str(), TextRole::NameTitle),
                        "providerTitle"));
    const QString type = r["providerType"].str() == QLatin1String("AMBULANCE_SERVICE")
                             ? QStringLiteral("Ambulance service (no dispatch or arrival times)")
                             : NetKit::friendly(r["providerType"].str());
    // The legal name leads the second line just when the title shows a trading name. With both
    // names the line reads "legal name · type"; without a trading name the title is already the
    // legal name, and the line is the type alone.
    const QString lead = r["tradingName"].has() ? r["legalEntityName"].str() + QStringLiteral(" · ") : QString();
    in->addWidget(named(kitText(lead + type, TextRole::Note), "providerSubtitle"));
    QLabel *status = NetKit::nbadge(r["networkStatus"].str());
    status->setObjectName(QStringLiteral("statusBadge"));
    QLabel *elig = eligBadge(r["eligibility"]["status"].str());
    elig->setObjectName(QStringLiteral("eligibilityBadge"));
    in->addWidget(flowRow({status, elig}));
    in->addWidget(statusActions());
    QList<QWidget *> buttons;
    // The key is copied into the click handler, as the loop's variables are gone by the time a
    // button is pressed. The button of the current section is the primary one, which is how the
    // choice is shown.
    for (const auto &[key, label] : kSections) {
        QPushButton *b = btn(label, [this, key] { showSection(key); }, {.primary = key == m_section});
        b->setObjectName(QStringLiteral("section-") + key);
        buttons << b;
    }
    in->addWidget(flowRow(buttons, 6, 6));
    // One section is built per draw. Eligibility is the last resort of this chain, so a key that
    // matches none of the tests lands there too.
    QWidget *content = m_section == QLatin1String("overview")      ? overview()
                       : m_section == QLatin1String("locations")   ? locations()
                       : m_section == QLatin1String("credentials") ? credentials()
                       : m_section == QLatin1String("status")      ? statusSection()
                       : m_section == QLatin1String("agreements")  ? agreements()
                       : m_section == QLatin1String("services")    ? servicesPanel()
                                                                   : eligibility();
    in->addWidget(content);
    return webCard(box, 16);
}

// The panel is told of the locations and of the closed state in either case: by its constructor on
// the first draw and by setProvider on later ones. This lets it follow a reload without being
// rebuilt.
QWidget *ProviderDetail::servicesPanel()
{
    Records locations = jl(J(*m_provider)["locations"].value());
    if (!m_services) {
        m_services = new ProviderServicesPanel(api(), m_providerId, std::move(locations), readOnly(), this);
        m_services->setObjectName(QStringLiteral("sv-") + m_providerId);
    } else {
        m_services->setProvider(std::move(locations), readOnly());
    }
    m_services->show();
    return m_services;
}

// ---- Agreements: the provider's own view of the agreements tab --------------------------------------

QWidget *ProviderDetail::agreements()
{
    // Kept across redraws of the detail; another provider's detail is another view, so the key
    // ("ag-" and the id) never changes for this one.
    const QString key = QStringLiteral("ag-") + m_providerId;
    // The first draw has no panel and builds one. Later draws find the key unchanged and show the
    // same panel again, so what it holds survives a switch of section.
    if (!m_agreements || m_agreementsKey != key) {
        delete m_agreements;
        m_agreements = new AgreementsTab(api(), m_providerId, this);
        m_agreements->setObjectName(QStringLiteral("providerAgreements"));
        m_agreementsKey = key;
    }
    m_agreements->show();
    return m_agreements;
}

// ---- Status steps ---------------------------------------------------------------------------------

QWidget *ProviderDetail::statusActions()
{
    // There are three outcomes. No steps gives one line, which says either that verification is
    // awaited or that the record is closed. Steps together with an awaited verification give a
    // note before the buttons. Steps alone give just the buttons.
    const Network::OfferedSteps offered = Network::offeredSteps(J(*m_provider)["networkStatus"].str(), m_canVerify);
    if (offered.steps.isEmpty()) {
        const QString line = offered.awaitingVerification
                                 ? QStringLiteral("Waiting for VELTORA platform verification. Your organisation cannot verify or activate its own provider profile.")
                                 : QStringLiteral("No further actions: this provider's record is closed and is kept for history.");
        return named(kitText(line, TextRole::Hint), "statusLine");
    }
    QList<QWidget *> row;
    if (offered.awaitingVerification)
        row << named(kitText(QStringLiteral("Verification and activation are done by VELTORA platform verification staff."), TextRole::Hint),
                     "statusNote");
    // The flag falls after the first step whatever kind that was, so at most one button is
    // primary. If the first step needs a reason and the second does not, the first is drawn as
    // dangerous and the second as an ordinary button.
    bool first = true;
    for (const Network::ProviderStep &step : offered.steps) {
        // The step is copied into the handler because the list of offered steps ends with this
        // function, long before a click.
        QPushButton *b = btn(step.label, [this, step] { spawn(this, transition(step)); },
                             {.primary = first && !step.needsReason, .danger = step.needsReason});
        b->setObjectName(QStringLiteral("step-") + step.code);
        row << b;
        first = false;
    }
    return flowRow(row);
}

// A step without a reason is sent at once; one that needs a reason goes through a dialog first.
// Both ways use the same send closure, so the request, the check after a lost answer and the
// reload are the same.
QCoro::Task<void> ProviderDetail::transition(Network::ProviderStep step)
{
    const auto path = ApiPath("/api/network/providers/{}/transition", m_providerId);
    // Copied before sending, because a reload may replace m_provider while the request or its
    // check is running. The comparison has to be with the status the user acted on.
    const QString before = J(*m_provider)["networkStatus"].str();
    // A step whose answer was lost was taken when the status read again has moved on.
    // Taken when the status read again has moved on.
    const WriteCheck check = readBack(QStringLiteral("the status change"),
                                      [before](const json::object &now) { return J(now)["networkStatus"].str() != before; });
    // There are two layers. Calling send with the notes does nothing but return an action; running
    // that action builds the body and starts the request. The dialog needs an action it can run on
    // Confirm, while the direct path runs it straight away.
    auto send = [this, path, step, check](QString notes) -> Action {
        return [this, path, step, check, notes] {
            json::object body{{"action", step.code.toStdString()}};
            // Without a reason the body carries the action alone, with no empty notes value.
            if (!notes.isEmpty())
                body["notes"] = notes.toStdString();
            // This inner lambda is a coroutine, so it captures nothing and takes what it needs as
            // parameters. Parameters are copied into the coroutine's frame, while captures live in
            // the closure, a temporary that is gone once the call has returned its task.
            return [](ProviderDetail *self, ApiPath path, json::object body, QString done, WriteCheck check) -> QCoro::Task<void> {
                auto sending = guarded(self, self->run([self, path, body] {
                    return discarded(self->call(QStringLiteral("POST"), path, json::value(body)));
                }, done, check));
                // The view is reloaded when run reports success. Otherwise the record and the page
                // stay as they were.
                if (co_await std::move(sending))
                    self->afterChange();
            }(this, path, std::move(body), step.label + QStringLiteral(" done"), check);
        };
    };
    if (!step.needsReason) {
        // The second pair of brackets runs the action that send returned. The wait is guarded like
        // the dialog's, and the return after it keeps this path away from the reason box below.
        auto sending = guarded(this, send(QString())());
        co_await std::move(sending);
        co_return;
    }
    QPointer<QWidget> box = column(6);
    auto redraw = std::make_shared<std::function<void()>>();
    auto *reason = new TextField(3, box);
    reason->setObjectName(QStringLiteral("reason"));
    // Typing must have the dialog look at its Confirm button again. The function behind redraw is
    // still empty here, hence the test; the pointer to it is shared with keptBody further down.
    connect(reason, &TextField::textChanged, box, [redraw] {
        if (*redraw)
            (*redraw)();
    });
    columnOf(box)->addWidget(named(kitText(QStringLiteral("A reason is required and is kept in the audit trail."), TextRole::Hint), "reasonNote"));
    columnOf(box)->addWidget(labelled(*this, QStringLiteral("Reason"), reason));
    DialogOptions options;
    options.destructive = true;
    // A reason of blanks does not count: "   " trims to nothing and leaves Confirm disabled. A
    // field that has been deleted reads the same way.
    options.enabled = [reason = QPointer<TextField>(reason)] { return reason && !reason->text().trimmed().isEmpty(); };
    // The text is read when Confirm is pressed, not when the closure is made, and it is trimmed
    // just as the test for enabling trims it.
    Action confirm = [send, reason = QPointer<TextField>(reason)] { return send(reason ? reason->text().trimmed() : QString())(); };
    auto shown = guarded(this, dialog(step.label, keptBody(box, redraw), QStringLiteral("Confirm"), std::move(confirm), options));
    co_await std::move(shown);
    *redraw = nullptr;
}

// ---- Overview: the hospital link, the profile and the representatives -----------------------------

QWidget *ProviderDetail::overview()
{
    const J r(*m_provider);
    const bool locked = readOnly();
    QWidget *box = column(10);
    QVBoxLayout *in = columnOf(box);
    // A fresh panel for every stored change of the record, which reads the link afresh.
    const QString key = QStringLiteral("il-") + r["updatedAt"].str();
    // The time of the record's last change serves as the key. A section switch finds the same key
    // and keeps the panel with its state; a reload that brings a new updatedAt replaces it, as the
    // panel receives the record and the locked state through its constructor.
    if (!m_link || m_linkKey != key) {
        delete m_link;
        m_link = new InstitutionLinkPanel(api(), *m_provider, locked, this);
        m_link->setObjectName(QStringLiteral("institutionLink"));
        m_linkKey = key;
        // A change made in the panel ends in the same reload and signal as a change made here.
        // Connected once per panel, because kept panels do not pass through this branch again.
        connect(m_link, &InstitutionLinkPanel::changed, this, [this] { afterChange(); });
    }
    m_link->show();
    in->addWidget(m_link);
    // Hands out a kept field and undoes the hiding done by render. The key must be one the
    // constructor made a field for: an unknown key would yield a null pointer, and the next line
    // uses it.
    auto field = [this](const QString &key) {
        TextField *f = m_controllers.value(key);
        f->show();
        return f;
    };
    // The legal name and the profile fields two to a row, in their order.
    auto *form = new QWidget;
    auto *grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    // Put in front of the profile fields, so the legal name takes the first cell.
    QList<QPair<QString, QString>> fields{{QStringLiteral("legalEntityName"), QStringLiteral("Legal entity name")}};
    fields += Network::profileFields();
    // The index gives the cell: field 0 goes to row 0, column 0, field 1 to row 0, column 1, and
    // field 3 to row 1, column 1. An odd count leaves the last cell on the right empty.
    for (int i = 0; i < fields.size(); ++i)
        grid->addWidget(labelled(*this, fields[i].second, field(fields[i].first)), i / 2, i % 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    in->addWidget(form);
    auto *hide = new QCheckBox(QStringLiteral("Hide this provider from the public directory"));
    hide->setObjectName(QStringLiteral("hideFromDirectory"));
    // Set before the handler is connected. The other way round, a ticked box would emit toggled
    // while the page is being built and start a draw inside this draw.
    hide->setChecked(m_hidden);
    hide->setEnabled(!locked);
    connect(hide, &QCheckBox::toggled, this, [this](bool on) {
        // The member has to change before the draw, because the new page makes a new box and ticks
        // it from m_hidden. The choice reaches the backend with Save profile, not here.
        m_hidden = on;
        render();
    });
    in->addWidget(hide, 0, Qt::AlignLeft);
    in->addWidget(named(kitText(QStringLiteral("Active, eligible providers are listed by default. The directory shows the name, location, "
                                               "telephone, website and active service names to patients. Tick this to opt out."),
                                TextRole::Note),
                        "directoryNote"));
    in->addWidget(labelled(*this, QStringLiteral("Administrator notes (never shown to the provider)"), field(QStringLiteral("notes"))));
    if (!locked) {
        QPushButton *save = btn(QStringLiteral("Save profile"), [this] { spawn(this, saveProfile()); }, {.primary = true});
        save->setObjectName(QStringLiteral("saveProfile"));
        // The button is new at each draw, so it is added again each time to the same m_saving that
        // saveProfile passes to runHeld.
        m_saving.add(save);
        in->addWidget(flowRow({save}));
    }
    in->addWidget(kitRule());
    in->addWidget(representatives());
    return box;
}

// The texts and the directory choice are gathered into a body before the request starts, so typing
// during the save changes neither what is sent nor what the check compares.
QCoro::Task<void> ProviderDetail::saveProfile()
{
    QHash<QString, QString> texts;
    for (auto it = m_controllers.cbegin(); it != m_controllers.cend(); ++it)
        texts.insert(it.key(), it.value()->text());
    const json::object body = Network::profileBody(texts, m_hidden);
    const auto path = ApiPath("/api/network/providers/{}", m_providerId);
    // Saved when the record read again holds every value sent (the backend may trim them).
    const WriteCheck check = readBack(QStringLiteral("the profile"), [body](const json::object &record) {
        // A value sent as null counts as saved when the record has none. A true or false must
        // match as a flag. Text is compared with the blanks around it removed on both sides, so "
        // Hill Clinic " sent and "Hill Clinic" stored agree. The first difference settles the
        // answer as not saved.
        for (const auto &[key, value] : body) {
            const J stored = J(record)[std::string_view(key)];
            if (value.is_null() ? stored.has()
                              : (value.is_bool() ? stored.flag() != value.get_bool() : stored.str().trimmed() != J(value).str().trimmed()))
                return false;
        }
        return true;
    });
    auto saving = guarded(this, runHeld(m_saving, [this, path, body] {
        return discarded(call(QStringLiteral("PATCH"), path, json::value(body)));
    }, QStringLiteral("Profile saved"), check));
    // A reload writes over the fields, so it follows a successful save and not a failed one: after
    // a failure the typed text is still there for another try.
    if (co_await std::move(saving))
        afterChange();
}

QWidget *ProviderDetail::representatives()
{
    const J r(*m_provider);
    QWidget *box = column(8);
    QVBoxLayout *in = columnOf(box);
    QPushButton *inviteButton = nullptr;
    // A closed record offers no invitation. The heading row then gets a null action and shows the
    // title alone.
    if (!readOnly()) {
        inviteButton = btn(QStringLiteral("Invite representative"), [this] { spawn(this, invite()); },
                           {.icon = KitIcons::icon(Icon::Mail, KitColors::ink)});
        inviteButton->setObjectName(QStringLiteral("inviteRepresentative"));
    }
    in->addWidget(headingRow(QStringLiteral("Provider representatives"), inviteButton));
    const Records people = jl(r["representatives"].value());
    if (people.empty())
        in->addWidget(named(kitText(QStringLiteral("No representative has been invited. A representative can complete the profile, add "
                                                   "locations and upload credentials for this facility only."),
                                    TextRole::Hint),
                            "noRepresentatives"));
    // Taken once before the loop, so that the invitations are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const json::object &person : people) {
        const J p(person);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(named(kitText(p["name"].str() + QStringLiteral(" · ") + p["email"].str(), TextRole::Body), "representative"), 1);
        // The state is worked out from the person's entry and the time of this draw. An open page
        // does not change by itself when an invitation runs out; the next draw shows it.
        QLabel *state = webBadge(Network::invitationState(person, now));
        state->setObjectName(QStringLiteral("invitationState"));
        h->addWidget(state);
        in->addWidget(row);
    }
    return box;
}

// The dialog collects the three texts, and its action sends them and checks the outcome against
// the representatives in the record.
QCoro::Task<void> ProviderDetail::invite()
{
    QPointer<QWidget> box = column(6);
    auto redraw = std::make_shared<std::function<void()>>();
    columnOf(box)->addWidget(named(kitText(QStringLiteral("They receive a single-use link (valid 72 hours) to set their own password. They "
                                                          "can only see this facility."),
                                           TextRole::Hint),
                                   "inviteNote"));
    // Makes one labelled field and returns a guarded pointer. The dialog's action keeps that
    // pointer and may run when the field has been deleted, in which case the pointer reads as
    // null.
    auto add = [this, &box](const QString &label, const char *name, const QString &text) {
        auto *f = new TextField(1, box);
        f->setObjectName(QString::fromLatin1(name));
        f->setText(text);
        columnOf(box)->addWidget(labelled(*this, label, f));
        return QPointer<TextField>(f);
    };
    const QPointer<TextField> first = add(QStringLiteral("First name"), "firstName", QString());
    const QPointer<TextField> last = add(QStringLiteral("Last name"), "lastName", QString());
    // Offers the record's primary contact address as a start; the user can replace it before
    // sending.
    const QPointer<TextField> email = add(QStringLiteral("Email"), "email", J(*m_provider)["primaryContactEmail"].str());
    const auto path = ApiPath("/api/network/providers/{}/invite", m_providerId);
    // Reads the fields when the button is pressed. The names and the address are trimmed here, so
    // the count of representatives below compares the address in the form in which it was sent.
    Action send = [this, path, first, last, email] {
        json::object body;
        body["firstName"] = (first ? first->text().trimmed() : QString()).toStdString();
        body["lastName"] = (last ? last->text().trimmed() : QString()).toStdString();
        body["email"] = (email ? email->text().trimmed() : QString()).toStdString();
        // Sent when the address has one more representative than before.
        const QString address = J(body)["email"].str();
        // Counts entries with the address, ignoring upper and lower case, so an address the
        // backend stored in another case is still found.
        auto invited = [address](const json::object &record) {
            const auto people = J(record)["representatives"].objects();
            return std::count_if(people.begin(), people.end(),
                                 [&address](const json::object &r) { return J(r)["email"].str().compare(address, Qt::CaseInsensitive) == 0; });
        };
        // Comparing counts, and not mere presence, covers someone who is already listed: with one
        // entry before, the invitation counts as sent when the record read again has two.
        const auto before = invited(*m_provider);
        const WriteCheck check = readBack(QStringLiteral("the invitation"), [invited, before](const json::object &now) { return invited(now) > before; });
        return [](ProviderDetail *self, ApiPath path, json::object body, WriteCheck check) -> QCoro::Task<void> {
            auto sending = guarded(self, self->run([self, path, body] {
                return discarded(self->call(QStringLiteral("POST"), path, json::value(body)));
            }, QStringLiteral("Invitation sent"), check));
            if (co_await std::move(sending))
                self->afterChange();
        }(this, path, std::move(body), check);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Invite a facility representative"), keptBody(box, redraw),
                                      QStringLiteral("Send invitation"), std::move(send)));
    co_await std::move(shown);
    *redraw = nullptr;
}

// ---- Status and eligibility -----------------------------------------------------------------------

QWidget *ProviderDetail::statusSection()
{
    const J r(*m_provider);
    QWidget *box = column(8);
    QLabel *badge = NetKit::nbadge(r["networkStatus"].str());
    badge->setObjectName(QStringLiteral("statusSectionBadge"));
    columnOf(box)->addWidget(flowRow({kitText(QStringLiteral("Network status: "), TextRole::Value), badge}));
    const QString reason = r["statusReason"].has() ? QStringLiteral("Latest reason: ") + r["statusReason"].str()
                                                   : QStringLiteral("No status reason recorded.");
    columnOf(box)->addWidget(named(kitText(reason, TextRole::Hint), "statusReason"));
    return box;
}

// Draws the backend's verdict as it stands and works out nothing itself: first the overall mark,
// then reasons and warnings, what the provider can do, and the state of the required credentials.
QWidget *ProviderDetail::eligibility()
{
    const J e = J(J(*m_provider)["eligibility"].object());
    QWidget *box = column(8);
    QVBoxLayout *in = columnOf(box);
    // Nothing but a JSON true gives the green mark. A verdict that is missing reads as not
    // eligible.
    const bool eligible = e["eligible"].flag();
    auto *mark = new QLabel;
    mark->setObjectName(eligible ? QStringLiteral("eligibleMark") : QStringLiteral("ineligibleMark"));
    mark->setPixmap(KitIcons::icon(eligible ? Icon::Check : Icon::Close, eligible ? KitColors::Tones::green.fg : KitColors::Tones::red.fg)
                        .pixmap(18, 18));
    in->addWidget(flowRow({mark, eligBadge(e["status"].str())}));
    for (const json::object &reason : e["reasons"].objects())
        in->addWidget(named(kitText(QStringLiteral("✕ ") + J(reason)["message"].str(), TextRole::Error), "eligibilityReason"));
    // Warnings are listed beside the verdict and do not alter the mark, which depends on the
    // eligible flag alone.
    for (const json::object &warning : e["warnings"].objects())
        in->addWidget(named(kitText(QStringLiteral("⚠ ") + J(warning)["message"].str(), TextRole::Warn), "eligibilityWarning"));
    const J caps = e["capabilities"];
    for (const auto &[key, label] : QList<QPair<const char *, QString>>{{"canAppearInNetwork", QStringLiteral("Can appear in network")},
                                                                        {"canReceiveNewReferrals", QStringLiteral("Can receive new referrals")},
                                                                        {"canAcceptNewPatients", QStringLiteral("Can accept new patients")}}) {
        // A capability the reply leaves out is shown as No, the same as one that is refused.
        const bool yes = caps[key].flag();
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(kitText(label, TextRole::Body), 1);
        QLabel *answer = toneBadge(yes ? QStringLiteral("Yes") : QStringLiteral("No"), yes ? KitColors::Tones::green : KitColors::Tones::red);
        answer->setObjectName(QStringLiteral("capability-") + QString::fromLatin1(key));
        h->addWidget(answer);
        in->addWidget(row);
    }
    // The credentials under a heading of their own, after what the provider can do.
    QLabel *heading = kitText(QStringLiteral("Required credentials"), TextRole::CardTitle);
    heading->setObjectName(QStringLiteral("requiredHeading"));
    in->addWidget(heading);
    // This list belongs to the eligibility verdict and holds what the policy asks for. It is not
    // m_credentials, which holds the uploaded records and is drawn by the credentials section.
    const Records required = jl(e["credentials"].value());
    if (required.empty())
        in->addWidget(named(kitText(QStringLiteral("No credentials are required by the current policy."), TextRole::Hint), "noRequired"));
    for (const json::object &credential : required) {
        const J c(credential);
        // The line grows from the state: the expiry is added if there is one, then the pending
        // renewal. With both it reads "state · expires day · renewal pending".
        QString state = Network::requiredStateLabel(c["state"].str());
        if (c["expiryDate"].has())
            state += QStringLiteral(" · expires ") + Network::dayText(c["expiryDate"].value());
        // A credential whose own state is PENDING does not get the addition, as its state already
        // says that something is waiting.
        if (c["renewalPending"].flag() && c["state"].str() != QLatin1String("PENDING"))
            state += QStringLiteral(" · renewal pending");
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(kitText(Network::credentialTypeLabel(c["credentialType"].str()), TextRole::Body), 1);
        // The state on one line: the credential's name wraps instead.
        h->addWidget(named(kitText(state, TextRole::Value), "requiredState", false));
        in->addWidget(row);
    }
    return box;
}

// ---- Locations ------------------------------------------------------------------------------------

QWidget *ProviderDetail::locations()
{
    const J r(*m_provider);
    const bool locked = readOnly();
    QWidget *box = column(10);
    QVBoxLayout *in = columnOf(box);
    QPushButton *add = nullptr;
    // On a closed record both the Add button and the Edit buttons are left out, which leaves the
    // list to be read.
    if (!locked) {
        add = btn(QStringLiteral("Add location"), [this] { spawn(this, editLocation(std::nullopt)); },
                  {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        add->setObjectName(QStringLiteral("addLocation"));
    }
    in->addWidget(headingRow(QStringLiteral("Locations"), add));
    const Records list = jl(r["locations"].value());
    if (list.empty())
        in->addWidget(named(kitText(QStringLiteral("No locations yet. At least one active location is needed before submitting for review."),
                                    TextRole::Hint),
                            "noLocations"));
    for (const json::object &location : list) {
        const J l(location);
        QWidget *item = column(4);
        QVBoxLayout *lines = columnOf(item);
        QList<QWidget *> badges{named(kitText(l["locationName"].str(), TextRole::Value), "locationName", false)};
        if (l["isPrimary"].flag())
            badges << webBadge(QStringLiteral("Primary"), KitColors::Tones::blue.bg, KitColors::Tones::blue.fg, false);
        // A location without a true isActive gets the badge, so a missing value is shown as
        // inactive here.
        if (!l["isActive"].flag())
            badges << webBadge(QStringLiteral("Inactive"));
        auto *top = new QWidget;
        auto *h = new QHBoxLayout(top);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(flowRow(badges), 1);
        if (!locked) {
            // The handler takes a copy of the whole location. The list is local to this function,
            // and a reload may have replaced the record by the time Edit is pressed.
            QPushButton *edit = btn(QStringLiteral("Edit"), [this, location] { spawn(this, editLocation(location)); },
                                    {.icon = KitIcons::icon(Icon::Pencil, KitColors::ink)});
            edit->setObjectName(QStringLiteral("editLocation"));
            h->addWidget(edit);
        }
        lines->addWidget(top);
        lines->addWidget(named(kitText(Network::locationAddress(location), TextRole::Note), "locationAddress"));
        QStringList contact;
        // Takes the values that are present, in this order. With both, the line is "telephone ·
        // email"; with one there is no separator, and with none the line is left out.
        for (const char *key : {"telephone", "email"})
            if (l[key].has())
                contact << l[key].str();
        if (!contact.isEmpty())
            lines->addWidget(named(kitText(contact.join(QStringLiteral(" · ")), TextRole::Note), "locationContact"));
        // The hours are kept as an object with the free text inside it, so both the object and its
        // text must be there before a line is drawn.
        if (l["operatingHours"].isObject() && l["operatingHours"]["text"].has())
            lines->addWidget(named(kitText(l["operatingHours"]["text"].str(), TextRole::Note), "locationHours"));
        in->addWidget(boxed(item));
    }
    return box;
}

// Serves both dialogs: no value adds a location, a value edits that one. The difference carries
// through the defaults, the Active tick, the request and the check after a lost answer.
QCoro::Task<void> ProviderDetail::editLocation(std::optional<json::object> existing)
{
    const J e = existing ? J(*existing) : J();
    // Shared by the dialog's closures, which read and write it while the dialog is open. The
    // fields and the message are guarded pointers because they belong to the dialog's body and can
    // be deleted before the draft is.
    struct Draft
    {
        QHash<QString, QPointer<TextField>> fields;
        QString country;
        bool isPrimary = false;
        bool isActive = true;
        QPointer<QLabel> problem;
    };
    auto draft = std::make_shared<Draft>();
    draft->country = e["country"].has() ? e["country"].str() : QStringLiteral("Uganda");
    if (existing) {
        draft->isPrimary = e["isPrimary"].flag();
        // Only a JSON false unticks Active, so an entry that lacks the value opens as active.
        draft->isActive = !e["isActive"].isFalse();
    } else {
        // A new location starts ticked as primary when the provider has no active one. Two
        // inactive locations still give a tick; one active location gives none. The user can
        // change it.
        bool anyActive = false;
        for (const json::object &l : J(*m_provider)["locations"].objects())
            anyActive = anyActive || J(l)["isActive"].flag();
        draft->isPrimary = !anyActive;
    }
    QPointer<QWidget> box = column(6);
    auto redraw = std::make_shared<std::function<void()>>();
    // Does two jobs at once: it answers whether Save may be enabled, and it shows or hides the
    // message that says why not. Latitude is looked at first and the first problem is kept, so
    // with both wrong the message is about the latitude.
    auto checkCoordinates = [draft] {
        std::optional<QString> problem;
        for (const auto &[key, label] : {std::pair{"latitude", "Latitude"}, std::pair{"longitude", "Longitude"}}) {
            const QPointer<TextField> f = draft->fields.value(QString::fromLatin1(key));
            if (!problem && f)
                problem = Network::coordinateProblem(QString::fromLatin1(label), f->text());
        }
        if (draft->problem) {
            draft->problem->setText(problem.value_or(QString()));
            draft->problem->setVisible(problem.has_value());
        }
        return !problem;
    };
    // Fills the field from the entry under the same key that names it in the draft. For a new
    // location the entry is empty and so is the field. The box and the entry are held by
    // reference, which suits calls made from within this function.
    auto add = [this, &box, &e, draft, redraw](const QString &label, const char *key) {
        auto *f = new TextField(1, box);
        f->setObjectName(QStringLiteral("location-") + QString::fromLatin1(key));
        f->setText(e[key].str());
        draft->fields.insert(QString::fromLatin1(key), f);
        columnOf(box)->addWidget(labelled(*this, label, f));
        return f;
    };
    add(QStringLiteral("Location name *"), "locationName");
    add(QStringLiteral("Address line 1 *"), "addressLine1");
    add(QStringLiteral("Address line 2"), "addressLine2");
    add(QStringLiteral("City / district *"), "cityOrDistrict");
    add(QStringLiteral("Region"), "region");
    Options countries;
    // A stored country that is missing from the offered list is put in front of it. Otherwise the
    // current value would have no entry of its own in the choice.
    if (!Network::locationCountries().contains(draft->country))
        countries.append({draft->country, draft->country});
    for (const QString &c : Network::locationCountries())
        countries.append({c, c});
    // An empty choice is ignored and the country chosen before stays in the draft, so a country is
    // sent in either case.
    QComboBox *country = dd(draft->country, countries, [draft](std::optional<QString> v) {
        if (v)
            draft->country = *v;
    });
    country->setObjectName(QStringLiteral("location-country"));
    columnOf(box)->addWidget(labelled(*this, QStringLiteral("Country *"), country));
    add(QStringLiteral("Telephone"), "telephone");
    add(QStringLiteral("Email"), "email");
    for (const char *key : {"latitude", "longitude"}) {
        // Wrapping one side in a string_view makes this compare the characters. Two plain char
        // pointers would be compared by address.
        TextField *f = add(key == std::string_view("latitude") ? QStringLiteral("Latitude") : QStringLiteral("Longitude"), key);
        // Checked as typed: Save waits until both are numbers or empty.
        connect(f, &TextField::textChanged, box, [redraw] {
            if (*redraw)
                (*redraw)();
        });
    }
    auto *problem = kitText(QString(), TextRole::Error);
    problem->setObjectName(QStringLiteral("coordinateProblem"));
    problem->hide();
    // From here on checkCoordinates has a label to write to; before this it would give its answer
    // without showing a message.
    draft->problem = problem;
    columnOf(box)->addWidget(problem);
    TextField *hours = add(QStringLiteral("Operating hours (free text, e.g. Mon–Fri 08:00–17:00)"), "operatingHours");
    // The field was first filled from operatingHours itself, which is an object and not a text.
    // The text inside it takes its place.
    hours->setText(e["operatingHours"]["text"].str());
    auto *primary = new QCheckBox(QStringLiteral("Primary location"), box);
    primary->setObjectName(QStringLiteral("location-primary"));
    primary->setChecked(draft->isPrimary);
    connect(primary, &QCheckBox::toggled, box, [draft](bool on) { draft->isPrimary = on; });
    columnOf(box)->addWidget(primary);
    // The Active tick belongs to an edit. A new location has no such choice and is sent with the
    // draft's default, which is active.
    if (existing) {
        auto *active = new QCheckBox(QStringLiteral("Active"), box);
        active->setObjectName(QStringLiteral("location-active"));
        active->setChecked(draft->isActive);
        connect(active, &QCheckBox::toggled, box, [draft](bool on) { draft->isActive = on; });
        columnOf(box)->addWidget(active);
    }
    // Sets the message to match the values the dialog opens with, before anything is typed.
    checkCoordinates();
    DialogOptions options;
    // The same function decides about the Save button, so the button and the message cannot
    // disagree.
    options.enabled = checkCoordinates;
    // An empty id stands for a new location from here on: the check and the request both branch on
    // it.
    const QString editedId = existing ? e["id"].str() : QString();
    // Runs when Save is pressed and takes the texts from the fields at that moment. The country
    // and the ticks come from the draft, which their handlers have kept up to date.
    Action save = [this, draft, editedId] {
        auto text = [&draft](const char *key) {
            const QPointer<TextField> f = draft->fields.value(QString::fromLatin1(key));
            return f ? f->text() : QString();
        };
        const json::object body = Network::locationBody({.locationName = text("locationName"),
                                                         .addressLine1 = text("addressLine1"),
                                                         .addressLine2 = text("addressLine2"),
                                                         .cityOrDistrict = text("cityOrDistrict"),
                                                         .region = text("region"),
                                                         .country = draft->country,
                                                         .telephone = text("telephone"),
                                                         .email = text("email"),
                                                         .latitude = text("latitude"),
                                                         .longitude = text("longitude"),
                                                         .hours = text("operatingHours"),
                                                         .isPrimary = draft->isPrimary,
                                                         .isActive = draft->isActive});
        // A new location is there when the record has one more of its name and address; an edit
        // when the location holds what was sent.
        auto same = [body](const json::object &l) {
            for (const char *key : {"locationName", "addressLine1", "cityOrDistrict"})
                if (J(l)[key].str() != J(body)[key].str())
                    return false;
            return true;
        };
        // Counts the locations that agree in name, first address line and city. The body is what
        // they are compared with, so the texts are in the form in which locationBody sends them.
        auto matching = [same](const json::object &record) {
            const auto list = J(record)["locations"].objects();
            return std::count_if(list.begin(), list.end(), same);
        };
        // Counted before sending. If one location already has this name and address, a second one
        // counts as saved when the record read again has two; a test for presence would be content
        // with the old one.
        const auto before = matching(*m_provider);
        const WriteCheck check = readBack(QStringLiteral("the location"), [same, matching, before, body, id = editedId](const json::object &now) {
            if (id.isEmpty())
                return matching(now) > before;
            // An edit is looked up by its id, since its name and address may be the very things
            // that changed. If the record no longer has that id, the edit counts as not saved.
            for (const json::object &l : J(now)["locations"].objects())
                if (J(l)["id"].str() == id)
                    return same(l) && J(l)["isPrimary"].flag() == J(body)["isPrimary"].flag() && J(l)["isActive"].flag() == J(body)["isActive"].flag();
            return false;
        });
        // A coroutine lambda without captures, as in transition: its parameters are copied into
        // the frame and outlive the closure.
        return [](ProviderDetail *self, QString editedId, json::object body, WriteCheck check) -> QCoro::Task<void> {
            auto sending = guarded(self, self->run([self, editedId, body] {
                // An edit changes the location itself; a new one is added to the provider.
                return discarded(editedId.isEmpty()
                                     ? self->call(QStringLiteral("POST"), ApiPath("/api/network/providers/{}/locations", self->m_providerId),
                                                  json::value(body))
                                     : self->call(QStringLiteral("PATCH"), ApiPath("/api/network/provider-locations/{}", editedId), json::value(body)));
            }, QStringLiteral("Location saved"), check));
            if (co_await std::move(sending))
                self->afterChange();
        }(this, editedId, body, check);
    };
    auto shown = guarded(this, dialog(existing ? QStringLiteral("Edit location") : QStringLiteral("Add location"), keptBody(box, redraw),
                                      QStringLiteral("Save location"), std::move(save), options));
    co_await std::move(shown);
    *redraw = nullptr;
}

// ---- Credentials ----------------------------------------------------------------------------------

QWidget *ProviderDetail::credentials()
{
    const bool locked = readOnly();
    QWidget *box = column(10);
    QVBoxLayout *in = columnOf(box);
    QPushButton *add = nullptr;
    if (!locked) {
        add = btn(QStringLiteral("Upload credential"), [this] { spawn(this, upload(std::nullopt)); },
                  {.primary = true, .icon = KitIcons::icon(Icon::Upload, KitColors::white)});
        add->setObjectName(QStringLiteral("uploadCredential"));
    }
    in->addWidget(headingRow(QStringLiteral("Credentials"), add));
    in->addWidget(named(kitText(QStringLiteral("“Verified” means this network's reviewers checked the document and recorded how. It is not an "
                                               "endorsement by any regulator."),
                                TextRole::Note),
                        "verifiedNote"));
    if (m_credentials.empty())
        in->addWidget(named(kitText(QStringLiteral("No credentials uploaded yet."), TextRole::Hint), "noCredentials"));
    for (const json::object &credential : m_credentials) {
        const J c(credential);
        const QString status = c["verificationStatus"].str();
        QWidget *item = column(4);
        QVBoxLayout *lines = columnOf(item);
        auto *top = new QWidget;
        auto *h = new QHBoxLayout(top);
        h->setContentsMargins(0, 0, 0, 0);
        QList<QWidget *> badges{named(kitText(Network::credentialTypeLabel(c["credentialType"].str()), TextRole::Value), "credentialType", false),
                                NetKit::nbadge(status)};
        if (c["isCurrent"].flag())
            badges << webBadge(QStringLiteral("Current"), KitColors::Tones::green.bg, KitColors::Tones::green.fg, false);
        if (c["replacedById"].has())
            badges << webBadge(QStringLiteral("Replaced"));
        h->addWidget(flowRow(badges), 1);
        // The handler keeps just the id, as a copy, because the document is fetched by it. View is
        // there whatever the status and also on a closed provider.
        QPushButton *view = btn(QStringLiteral("View"), [this, id = c["id"].str()] {
            spawn(this, openDoc(ApiPath("/api/network/provider-credentials/{}/document", id), QStringLiteral("credential")));
        }, {.icon = KitIcons::icon(Icon::Document, KitColors::ink)});
        view->setObjectName(QStringLiteral("viewCredential"));
        h->addWidget(view);
        // Review needs both the right to verify and a record that is still pending, so a decided
        // record shows no such button. A closed provider does not take it away.
        if (m_canVerify && status == QLatin1String("PENDING")) {
            QPushButton *reviewButton = btn(QStringLiteral("Review"), [this, credential] { spawn(this, review(credential)); }, {.primary = true});
            reviewButton->setObjectName(QStringLiteral("reviewCredential"));
            h->addWidget(reviewButton);
        }
        // A pending record is left out: it is still waiting for its decision, so there is nothing
        // to renew yet.
        const bool renewable = status == QLatin1String("VERIFIED") || status == QLatin1String("EXPIRED") || status == QLatin1String("REJECTED");
        // A record that has been replaced gets no button either, which keeps renewals on the
        // latest record of a chain. The two labels start the same upload; a rejected record says
        // Replace, the other two say Renew.
        if (!locked && renewable && !c["replacedById"].has()) {
            QPushButton *renew = btn(status == QLatin1String("REJECTED") ? QStringLiteral("Replace") : QStringLiteral("Renew"),
                                     [this, credential] { spawn(this, upload(credential)); });
            renew->setObjectName(QStringLiteral("renewCredential"));
            h->addWidget(renew);
        }
        lines->addWidget(top);
        lines->addWidget(named(kitText(Network::credentialNumberLine(credential), TextRole::Note), "credentialLine"));
        // The line on how it was verified is tied to the present status, so an expired record does
        // not show it.
        if (status == QLatin1String("VERIFIED"))
            lines->addWidget(named(kitText(Network::credentialVerifiedLine(credential), TextRole::Note), "verifiedLine"));
        if (status == QLatin1String("REJECTED") && c["verificationNotes"].has())
            lines->addWidget(named(kitText(QStringLiteral("Rejected: ") + c["verificationNotes"].str(), TextRole::Error), "rejectedLine"));
        in->addWidget(boxed(item));
    }
    return box;
}

// Takes its own copy of the credential, which it changes before passing it on.
QCoro::Task<void> ProviderDetail::review(json::object credential)
{
    // The detail names no provider in the dialog: it is this one.
    credential["providerName"] = nullptr;
    auto reviewing = guarded(this, reviewCredential(this, std::move(credential)));
    co_await std::move(reviewing);
    // Reached when the review returns, whatever was decided in it: no result is looked at, and the
    // view and the list are read again. If the view closes meanwhile, the guarded wait ends the
    // coroutine before this.
    afterChange();
}

// No value uploads a new credential, a value renews that one. A renewal begins with the earlier
// type, number, authority and location, while its dates and file start empty, since those belong
// to the new document.
QCoro::Task<void> ProviderDetail::upload(std::optional<json::object> previous)
{
    const J p = previous ? J(*previous) : J();
    // Holds the choices made through buttons and lists, which have no field of their own to be
    // read from later. The typed number and authority stay in their text fields.
    struct Draft
    {
        QString type;
        QString issued;
        QString expiry;
        QString locationId;
        std::optional<PickedFile> file;
    };
    auto draft = std::make_shared<Draft>();
    draft->type = previous ? p["credentialType"].str() : QStringLiteral("FACILITY_LICENCE");
    draft->locationId = p["locationId"].str();
    // Inactive locations are not offered. The list is taken as the dialog opens and copied into
    // the closure below, so a reload meanwhile does not change the choices.
    Records active;
    for (const json::object &l : J(*m_provider)["locations"].objects())
        if (J(l)["isActive"].flag())
            active.push_back(l);
    QPointer<QWidget> box = column(6);
    auto redraw = std::make_shared<std::function<void()>>();
    auto *number = new TextField(1, box);
    number->setObjectName(QStringLiteral("credentialNumber"));
    number->setText(p["credentialNumber"].str());
    auto *authority = new TextField(1, box);
    authority->setObjectName(QStringLiteral("issuingAuthority"));
    authority->setText(p["issuingAuthority"].str());
    // The body is built again on each choice; the typed fields are kept across.
    QPointer<QWidget> choices = column(6);
    auto fill = std::make_shared<std::function<void()>>();
    *fill = [this, draft, choices, redraw, active, fillWeak = std::weak_ptr(fill)] {
        // The container can be gone while a closure still holds this function; then there is
        // nothing to fill.
        if (!choices)
            return;
        dropContents(columnOf(choices));
        // The function holds just a weak pointer to itself. With a shared one it would keep itself
        // alive, and the draft and the list of locations with it. After filling, the dialog is
        // told too, so it can take up the new contents.
        auto refresh = [fillWeak, redraw] {
            if (auto f = fillWeak.lock())
                (*f)();
            if (*redraw)
                (*redraw)();
        };
        // The button doubles as the display of its date: without one it reads "Issued date" or
        // "Expiry date", with one "Issued " or "Expires " and the day. That is why a choice has to
        // rebuild the row.
        auto dateButton = [this, draft, refresh](bool expiry) {
            const QString &value = expiry ? draft->expiry : draft->issued;
            const QString label = value.isEmpty() ? (expiry ? QStringLiteral("Expiry date") : QStringLiteral("Issued date"))
                                                  : (expiry ? QStringLiteral("Expires ") : QStringLiteral("Issued ")) + value;
            QPushButton *b = dayButton(label, value, [draft, refresh, expiry](QString day) {
                (expiry ? draft->expiry : draft->issued) = day;
                refresh();
            });
            b->setObjectName(expiry ? QStringLiteral("expiryDate") : QStringLiteral("issuedDate"));
            return b;
        };
        QVBoxLayout *in = columnOf(choices);
        in->addWidget(flowRow({dateButton(false), dateButton(true)}));
        // With one active location or none there is nothing to choose and the list is left out.
        // The draft's location is sent all the same: empty for a new credential, the earlier
        // record's for a renewal.
        if (active.size() > 1) {
            Options places{{QString(), QStringLiteral("Whole facility")}};
            for (const json::object &l : active)
                places.append({J(l)["id"].str(), J(l)["locationName"].str()});
            // The empty id stands for the whole facility. Nothing is rebuilt on a choice here,
            // because the list shows its own value, unlike the date and file buttons.
            QComboBox *where = dd(draft->locationId, places, [draft](std::optional<QString> v) { draft->locationId = v.value_or(QString()); });
            where->setObjectName(QStringLiteral("credentialLocation"));
            in->addWidget(labelled(*this, QStringLiteral("Location (optional)"), where));
        }
        // The picked file moves into the draft, and the rebuild makes a new button from it.
        // Without the rebuild the button would still be the one made before the choice.
        QPushButton *file = docButton(draft->file, [draft, refresh](PickedFile picked) {
            draft->file = std::move(picked);
            refresh();
        });
        file->setObjectName(QStringLiteral("credentialFile"));
        in->addWidget(labelled(*this, QStringLiteral("Document"), file));
    };
    const bool renewal = previous.has_value();
    columnOf(box)->addWidget(named(kitText(renewal ? QStringLiteral("The earlier record stays in history. The renewal becomes current once verified.")
                                                   : QStringLiteral("PDF, JPG, PNG or WebP. It stays private and is reviewed before it counts."),
                                           TextRole::Hint),
                                   "uploadNote"));
    Options types;
    for (const QString &code : Network::credentialTypes())
        types.append({code, Network::credentialTypeLabel(code)});
    QComboBox *type = dd(draft->type, types, [draft, renewal](std::optional<QString> v) {
        // A renewal keeps the type of the record it renews, whatever is chosen.
        if (!renewal && v)
            draft->type = *v;
    });
    type->setObjectName(QStringLiteral("credentialTypeChoice"));
    columnOf(box)->addWidget(labelled(*this, QStringLiteral("Type"), type));
    columnOf(box)->addWidget(labelled(*this, QStringLiteral("Credential number"), number));
    columnOf(box)->addWidget(labelled(*this, QStringLiteral("Issuing authority"), authority));
    columnOf(box)->addWidget(choices);
    (*fill)();
    const auto path = ApiPath("/api/network/providers/{}/credentials", m_providerId);
    // Empty for a new credential. For a renewal it is the id of the record being replaced, sent
    // along with the other parts.
    const QString replaces = previous ? p["id"].str() : QString();
    // The type as it stood when the dialog was built. A renewal sends this one, so the list of
    // types cannot alter it.
    const QString renewedType = draft->type;
    // Everything is read when Upload is pressed: the typed fields, the draft and the number of
    // credentials held. With three held at that moment, a list of four read back after a lost
    // answer counts as uploaded.
    Action send = [this, draft, path, replaces, renewal, renewedType, number = QPointer<TextField>(number),
                   authority = QPointer<TextField>(authority)] {
        const QList<QPair<QString, QString>> parts = Network::uploadParts({.credentialType = renewal ? renewedType : draft->type,
                                                                           .credentialNumber = number ? number->text() : QString(),
                                                                           .issuingAuthority = authority ? authority->text() : QString(),
                                                                           .issuedDate = draft->issued,
                                                                           .expiryDate = draft->expiry,
                                                                           .locationId = draft->locationId,
                                                                           .replaces = replaces});
        // Uploaded when the provider has more credentials than when the dialog opened.
        const WriteCheck check = readBackCredentials(renewal ? QStringLiteral("the renewal") : QStringLiteral("the credential"),
                                                     [before = m_credentials.size()](const Records &now) { return now.size() > before; });
        // The file goes in as a parameter, copied from the draft, so the request keeps its own
        // copy for as long as it runs. The same holds for the parts and the check.
        return [](ProviderDetail *self, ApiPath path, QList<QPair<QString, QString>> parts, std::optional<PickedFile> file,
                  WriteCheck check, QString done) -> QCoro::Task<void> {
            auto sending = guarded(self, self->run([self, path, parts, file] {
                return discarded(self->multipart(path, parts, file));
            }, done, check));
            // The new record shows up in the list through this reload; nothing is added to
            // m_credentials by hand.
            if (co_await std::move(sending))
                self->afterChange();
        }(this, path, parts, draft->file, check,
          renewal ? QStringLiteral("Renewal uploaded – awaiting verification") : QStringLiteral("Credential uploaded – awaiting verification"));
    };
    auto shown = guarded(this, dialog(renewal ? QStringLiteral("Upload renewal") : QStringLiteral("Upload credential"), keptBody(box, redraw),
                                      QStringLiteral("Upload"), std::move(send)));
    co_await std::move(shown);
    *redraw = nullptr;
    *fill = nullptr;
}
