// The consent and access tab: five counts, four views of lists read as bare JSON arrays, a grant's
// detail in a dialog, and the wording card that publishes a new version. Only the newest list
// load applies, and a publish runs once however often its button is pressed.
#include "screens/network/network_consent_tab.h"

#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_labels.h"
#include "screens/network/network_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The one scope code that scopeLabels can leave out: the grant cards skip it, while the grant
// dialog and the access log show it like the rest.
const QString kHiddenScope = QStringLiteral("PATIENT_DEMOGRAPHICS_MINIMUM");

// Each pair is a view's key and its button text. The key is what m_view holds and what listQuery,
// _load, cardSpec and render compare against, so a new view needs a branch in each of them:
// without one, _load reads the access grants while cardSpec lays the rows out as wording.
const QList<QPair<QString, QString>> kViews{{QStringLiteral("grants"), QStringLiteral("Access grants")},
                                            {QStringLiteral("consents"), QStringLiteral("Consents")},
                                            {QStringLiteral("audit"), QStringLiteral("Access log")},
                                            {QStringLiteral("wording"), QStringLiteral("Consent wording")}};

// A field without a value gives a dash, so the lines built from it keep their shape. The time flag
// is set for access events, where the moment matters, and left off for the other dates.
QString dateOrDash(const J &value, bool time = false) { return value.has() ? jd(value.value(), time) : QStringLiteral("—"); }

// Turns codes into their labels in the order given, joined by commas. With hideMinimum set, a list
// of kHiddenScope and one other code gives just the other label, and kHiddenScope alone gives an
// empty text.
QString scopeLabels(const json::object &labels, const QStringList &codes, bool hideMinimum)
{
    QStringList out;
    for (const QString &code : codes)
        if (!(hideMinimum && code == kHiddenScope))
            out << ConsentTab::label(labels, "scope", code);
    return out.join(QStringLiteral(", "));
}

// A missing field, or one that is not an array, gives an empty list, so callers need no check of
// their own before they join or loop.
QStringList texts(const J &list)
{
    QStringList out;
    if (const json::value *v = list.value(); v && v->is_array())
        for (const json::value &item : v->as_array())
            out << J(&item).str();
    return out;
}

// isTrue and isFalse are not opposites: a field that is missing, null or not a boolean fails both.
// A wording without "active" therefore gets no "(inactive)" mark from isFalse, while its button,
// which asks isTrue, reads "Activate".
bool isTrue(const J &value) { return value.value() && value.value()->is_bool() && value.value()->get_bool(); }
bool isFalse(const J &value) { return value.value() && value.value()->is_bool() && !value.value()->get_bool(); }

} // namespace

// The four text fields are made once and live as long as the tab. render() moves them from page to
// page instead of building new ones, so what was typed survives each redraw and each change of
// view.
ConsentTab::ConsentTab(DesktopApi *api, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_searchField(new TextField(1, this)), m_title(new TextField(1, this)),
      m_summaryField(new TextField(1, this)), m_body(new TextField(5, this))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    m_searchField->setObjectName(QStringLiteral("consentSearch"));
    m_searchField->setHint(QStringLiteral("Search patient or practitioner/facility"));
    m_searchField->setAccessibleName(QStringLiteral("Search patient or practitioner/facility"));
    m_title->setObjectName(QStringLiteral("wordingTitle"));
    m_title->setHint(QStringLiteral("Title"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_summaryField->setObjectName(QStringLiteral("wordingSummary"));
    m_summaryField->setHint(QStringLiteral("One-sentence summary"));
    m_summaryField->setAccessibleName(QStringLiteral("One-sentence summary"));
    m_body->setObjectName(QStringLiteral("wordingBody"));
    m_body->setHint(QStringLiteral("Full wording the patient will read"));
    m_body->setAccessibleName(QStringLiteral("Full wording the patient will read"));
    // Each change of the text starts a load of its own, without waiting for the one before; the
    // ticket in _load makes the last one win. Setting the text from code would also come through
    // here, which is why switchView blocks the signal.
    connect(m_searchField, &TextField::textChanged, this, [this](const QString &text) {
        m_search = text;
        spawn(this, _load());
    });
    // Whether the publish button works is decided while wordingCard builds it, so each edit of
    // these fields has to redraw the page.
    for (TextField *field : {m_title, m_summaryField, m_body})
        connect(field, &TextField::textChanged, this, [this] { render(); });
    // The label tables are read from the program's folder and kept for the run; without them the
    // codes show as they are.
    m_labels = Network::loadNetLabels().value_or(json::object());
    // The first draw comes before any reply: the tiles show 0 and the list place shows a spinner.
    // The labels are set by then, because the drawing uses them. The two reads below do not wait
    // for each other, and each one redraws when its data is in.
    render();
    spawn(this, _loadSum());
    spawn(this, _load());
}

ConsentTab::~ConsentTab() = default;

QString ConsentTab::label(const json::object &labels, const char *group, const QString &code) { return Network::labelOf(labels, group, code); }

// Only the grants and the access log take parameters; other views get an empty query whatever is
// passed in. The filter goes under a different name in each: "ACTIVE" on the grants becomes
// status=ACTIVE, "DENIED" on the log becomes outcome=DENIED. Empty values are left out, so the
// choice "All" sends no filter.
Query ConsentTab::listQuery(const QString &view, const QString &search, const QString &filter)
{
    Query query;
    if (view != QLatin1String("grants") && view != QLatin1String("audit"))
        return query;
    if (!search.isEmpty())
        query.add(QStringLiteral("q"), search);
    if (!filter.isEmpty())
        query.add(view == QLatin1String("grants") ? QStringLiteral("status") : QStringLiteral("outcome"), filter);
    return query;
}

// Gives the purpose, the scopes without the hidden one, and the end date, parted by dots. A grant
// without an end date reads "until —".
QString ConsentTab::grantLine(const json::object &labels, const json::object &grant)
{
    const J g(grant);
    return label(labels, "purpose", g["purpose"].str()) + QStringLiteral(" · ") + scopeLabels(labels, texts(g["scopes"]), true)
           + QStringLiteral(" · until ") + dateOrDash(g["expiresAt"]);
}

// One line for who is asking and where the consent stands: a pending one shows when it was
// requested, any other when it was decided.
QString ConsentTab::consentLine(const json::object &consent)
{
    const J c(consent);
    QString line = c["granteeLabel"].str() + QStringLiteral(" · ");
    if (c["status"].str() == QLatin1String("PENDING"))
        return line + QStringLiteral("requested ") + dateOrDash(c["createdAt"]);
    // The first date present wins, in this order. A consent granted in March and revoked in May
    // therefore shows the March date; the revocation date appears only when neither of the other
    // two is there.
    for (const char *key : {"grantedAt", "declinedAt", "revokedAt"})
        if (c[key].has())
            return line + QStringLiteral("decided ") + dateOrDash(c[key]);
    return line + QStringLiteral("decided —");
}

// Names the party by the grantee's label, else by the actor's role, else by a dash, so an event
// without a grantee still says who acted.
QString ConsentTab::auditLine(const json::object &labels, const json::object &event)
{
    const J e(event);
    const QString who = !e["granteeLabel"].str().isEmpty() ? e["granteeLabel"].str()
                        : !e["actorRole"].str().isEmpty()  ? e["actorRole"].str()
                                                           : QStringLiteral("—");
    QString line = e["patientName"].str() + QStringLiteral(" · ") + who + QStringLiteral(" · ") + label(labels, "event", e["eventType"].str());
    // Here the scope is one text with commas, not an array as in a grant: "A,B" is split and both
    // labels are shown in brackets. The hidden scope is kept, since the log tells what was
    // accessed.
    if (e["scope"].has())
        line += QStringLiteral(" (") + scopeLabels(labels, e["scope"].str().split(QLatin1Char(',')), false) + QLatin1Char(')');
    return line;
}

// The filter and the search are emptied before the load starts, because _load reads them from the
// members. A status such as ACTIVE left over from the grants would otherwise be sent as an outcome
// of the log.
void ConsentTab::switchView(const QString &view)
{
    m_view = view;
    m_filter.clear();
    m_search.clear();
    {
        // Clearing the field would emit textChanged and start a second load beside the one below.
        // With the signal blocked its handler does not run, so m_search is emptied by hand above.
        const QSignalBlocker quiet(m_searchField);
        m_searchField->setText(QString());
    }
    render();
    spawn(this, _loadSum());
    spawn(this, _load());
}

// Reads the list of the current view with the search and filter as they stand when it starts.
// m_items tells render how far it is: null means still reading, an empty list means nothing to
// show, whether none was found or the read failed.
QCoro::Task<void> ConsentTab::_load()
{
    // Only the newest load applies: a reply of an older search, filter or view arriving last is
    // dropped.
    const LoadTicket::Ticket ticket = m_loads.take();
    // Dropping the old rows before the redraw puts the spinner in their place, so rows of one view
    // are not left under the heading of another while the reply is awaited.
    m_items.reset();
    m_error.reset();
    render();
    const Query query = listQuery(m_view, m_search, m_filter);
    // These replies are arrays, so they are taken as bytes and decoded below; call(), used for the
    // other requests, gives a JSON object.
    auto reading = outcome(this, m_view == QLatin1String("consents") ? api()->sendBytes(QStringLiteral("/api/network/consents"), query)
                                 : m_view == QLatin1String("audit")  ? api()->sendBytes(QStringLiteral("/api/network/access-history"), query)
                                 : m_view == QLatin1String("wording") ? api()->sendBytes(QStringLiteral("/api/network/consent-templates"), query)
                                                                      : api()->sendBytes(QStringLiteral("/api/network/access-grants"), query));
    Outcome<QByteArray> got = co_await std::move(reading);
    // Checked before success and failure are told apart, so an outdated failure cannot put its
    // error over a newer list either.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value) {
        // Each load makes a new constant list instead of changing the old one, so the card list
        // can share these rows without a copy.
        m_items = std::make_shared<const Records>(jl(jsonDecodeBytes(*got.value)));
    } else {
        // An empty list, not null, ends the spinner. render then shows the error and leaves out
        // the "No …" text, which would claim that there are no records.
        m_items = std::make_shared<const Records>();
        m_error = NetKit::err(got.failure);
    }
    render();
}

// Runs at the start and on each change of view, apart from the list: a failed summary does not
// hold the list back or show an error.
QCoro::Task<void> ConsentTab::_loadSum()
{
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/consent-summary"))));
    Outcome<json::object> got = co_await std::move(reading);
    if (!got.value)
        co_return; // the tiles keep what they showed
    m_summary = std::move(*got.value);
    render();
}

// The id is taken by value because a coroutine keeps its parameters in its own frame; a reference
// to the caller's temporary would be dead after the first wait. A failed read shows a message and
// opens no dialog.
QCoro::Task<void> ConsentTab::_grant(QString id)
{
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/access-grants/{}", id)));
    Outcome<json::object> got = co_await std::move(reading);
    if (!got.value) {
        toast(QStringLiteral("Error: ") + NetKit::err(got.failure));
        co_return;
    }
    // The function that builds the dialog gets its own copies of the reply and the labels, so it
    // reads nothing from the tab and a later redraw does not affect it.
    const json::object detail = std::move(*got.value);
    const json::object labels = m_labels;
    co_await guarded(this, info(QStringLiteral("Access grant"), [detail, labels]() -> QWidget * {
        const J d(detail);
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        auto line = [&layout](const QString &text, TextRole role, const char *name) {
            QLabel *l = kitText(text, role);
            l->setWordWrap(true);
            l->setObjectName(QString::fromLatin1(name));
            layout->addWidget(l);
        };
        line(QStringLiteral("Patient decisions cannot be changed by staff."), TextRole::Hint, "grantNote");
        line(QStringLiteral("Patient: ") + d["patientName"].str() + QStringLiteral(" (") + d["patientCode"].str() + QLatin1Char(')'), TextRole::Body,
             "grantPatient");
        auto *granted = new QHBoxLayout;
        granted->addWidget(kitText(QStringLiteral("Granted to: ") + d["granteeLabel"].str() + QLatin1Char(' '), TextRole::Body));
        granted->addWidget(NetKit::nbadge(d["status"].str()));
        granted->addStretch(1);
        layout->addLayout(granted);
        line(QStringLiteral("Purpose: ") + label(labels, "purpose", d["purpose"].str()), TextRole::Body, "grantPurpose");
        // Unlike the card, the dialog lists all the scopes, the hidden one included.
        line(QStringLiteral("Scopes: ") + scopeLabels(labels, texts(d["scopes"]), false), TextRole::Hint, "grantScopes");
        // Reads "Valid: A – B", and "(withdrawn C)" is added only for a grant with a revocation
        // date. The planned end stays visible beside it.
        QString valid = QStringLiteral("Valid: ") + dateOrDash(d["validFrom"]) + QStringLiteral(" – ") + dateOrDash(d["expiresAt"]);
        if (d["revokedAt"].has())
            valid += QStringLiteral(" (withdrawn ") + dateOrDash(d["revokedAt"]) + QLatin1Char(')');
        line(valid, TextRole::Body, "grantValid");
        if (d["consent"].has())
            line(QStringLiteral("Consent wording: ") + d["consent"]["version"].str(), TextRole::Body, "grantWording");
        layout->addWidget(kitText(QStringLiteral("Activity"), TextRole::ListTitle));
        const auto events = d["events"].objects();
        // The placeholder carries the same object name as a real event line, so finding
        // "grantEvent" does not by itself mean that there was activity.
        if (events.empty())
            line(QStringLiteral("No activity yet."), TextRole::Hint, "grantEvent");
        for (const json::object &event : events) {
            const J e(event);
            line(dateOrDash(e["createdAt"], true) + QStringLiteral(" · ") + label(labels, "event", e["eventType"].str()) + QStringLiteral(" · ")
                     + e["outcome"].str(),
                 TextRole::Hint, "grantEvent");
        }
        return body;
    }));
}

QCoro::Task<void> ConsentTab::_publish()
{
    // Started through m_publishing: a press after an answer that did not arrive sends the same
    // request key with the same wording, so the backend publishes it once.
    json::object body;
    // The wording is copied here, before the first wait, and the request uses this copy. Typing on
    // while it runs does not change what is sent.
    body["consentType"] = m_consentType.toStdString();
    body["title"] = m_title->text().toStdString();
    body["summary"] = m_summaryField->text().toStdString();
    body["body"] = m_body->text().toStdString();
    WriteCheck check;
    // Whether it was published cannot be told from the versions (the same wording may be there
    // already); the list read again shows what is there.
    check.find = [this]() -> QCoro::Task<std::optional<bool>> {
        // The inner function takes the tab as a parameter because a coroutine lambda's captures
        // live in the lambda object, not in the coroutine's frame. Parameters are copied into the
        // frame, so they are still there after a wait even if the lambda is gone. The request
        // below and toggle follow the same pattern.
        return [](ConsentTab *self) -> QCoro::Task<std::optional<bool>> {
            co_await guarded(self, self->_load());
            co_return std::nullopt;
        }(this);
    };
    auto running = guarded(this, run([this, body]() -> QCoro::Task<void> {
        return [](ConsentTab *self, json::object body) -> QCoro::Task<void> {
            co_await guarded(self, self->call(QStringLiteral("POST"), ApiPath(QStringLiteral("/api/network/consent-templates")), json::value(body)));
            // Emptied only after the request has been awaited, so the text is not lost before the
            // answer. Clearing the first field already makes the card not ready, and the redraw
            // builds the button without a handler.
            for (TextField *field : {self->m_title, self->m_summaryField, self->m_body})
                field->setText(QString());
            co_await guarded(self, self->_load());
        }(this, body);
    }, QStringLiteral("New wording published"), std::move(check)));
    co_await std::move(running);
}

// "active" is the state wanted, not the present one. Toggles of all rows go through the one
// m_toggling, and the list is read again afterwards, so the card shows the state the backend
// holds.
QCoro::Task<void> ConsentTab::toggle(QString id, bool active)
{
    json::object body;
    body["active"] = active;
    auto running = guarded(this, runHeld(m_toggling, [this, id, body]() -> QCoro::Task<void> {
        return [](ConsentTab *self, QString id, json::object body) -> QCoro::Task<void> {
            co_await guarded(self, self->call(QStringLiteral("PATCH"), ApiPath("/api/network/consent-templates/{}", id), json::value(body)));
            co_await guarded(self, self->_load());
        }(this, id, body);
    }, QStringLiteral("Updated")));
    co_await std::move(running);
}

QWidget *ConsentTab::tiles()
{
    // Before the first summary arrives this is an empty view, and lookups in it find nothing, so
    // the same code draws the tiles with and without data.
    const J s = m_summary ? J(*m_summary) : J();
    // A count that is missing shows as 0. With only grants.ACTIVE = 3 in the summary, the first
    // tile shows 3 and the other four show 0.
    auto tile = [this](const QString &caption, const J &value, const char *name) {
        QWidget *t = stat(caption, value.has() ? value.str() : QStringLiteral("0"));
        t->setObjectName(QString::fromLatin1(name));
        return t;
    };
    return flowRow({tile(QStringLiteral("Active access"), s["grants"]["ACTIVE"], "tile-active"),
                    tile(QStringLiteral("Waiting for patient"), s["consents"]["PENDING"], "tile-pending"),
                    tile(QStringLiteral("Withdrawn"), s["grants"]["REVOKED"], "tile-revoked"),
                    tile(QStringLiteral("Ended"), s["grants"]["EXPIRED"], "tile-expired"),
                    tile(QStringLiteral("Refused attempts (7 days)"), s["deniedLast7Days"], "tile-denied")},
                   8, 8);
}

// Built anew at each redraw of the wording view; only the three text fields and m_consentType
// carry over from one card to the next.
QWidget *ConsentTab::wordingCard()
{
    QWidget *inner = column(8);
    QVBoxLayout *layout = columnOf(inner);
    layout->addWidget(kitText(QStringLiteral("Publish new wording"), TextRole::CardTitle));
    QLabel *about = kitText(QStringLiteral("Wording is versioned: changing text publishes a new version; old versions stay attached to the consents "
                                           "patients already gave."),
                            TextRole::Hint);
    about->setWordWrap(true);
    layout->addWidget(about);
    Options types;
    for (const QString &code : Network::codesOf(m_labels, "consentTypes"))
        types.append({code, label(m_labels, "consentType", code)});
    QComboBox *type = dd(m_consentType, types, [this](std::optional<QString> value) {
        // A cleared choice keeps the code chosen before.
        if (value && !value->isEmpty())
            m_consentType = *value;
        render();
    });
    type->setObjectName(QStringLiteral("consentType"));
    type->setAccessibleName(QStringLiteral("Consent type"));
    layout->addWidget(type);
    // render() has hidden the fields and taken them back to the tab, so they must be shown again
    // here. Adding them to the layout makes them children of this card.
    for (TextField *field : {m_title, m_summaryField, m_body}) {
        field->show();
        layout->addWidget(field);
    }
    // All three texts must be filled; with the title and the body but no summary the button gets
    // no handler.
    const bool ready = !m_title->text().isEmpty() && !m_summaryField->text().isEmpty() && !m_body->text().isEmpty();
    // m_publishing is given a function, not a running task, so _publish starts, and reads the
    // fields, only when m_publishing calls it.
    QPushButton *publish = btn(QStringLiteral("Publish as new version"), ready ? std::function<void()>([this] { m_publishing.start(this, [this] { return _publish(); }); }) : nullptr,
                               {.primary = true});
    publish->setObjectName(QStringLiteral("publish"));
    // The button is a new one after each redraw, so it has to be made known to m_publishing each
    // time.
    m_publishing.add(publish);
    auto *row = new QHBoxLayout;
    row->addWidget(publish);
    row->addStretch(1);
    layout->addLayout(row);
    return webCard(inner, 16);
}

// Describes the cards of the current view through functions that CardList calls for a row. They
// run after this method has returned, so the labels are captured by copy, not by reference.
CardSpec ConsentTab::cardSpec()
{
    CardSpec spec;
    const json::object labels = m_labels;
    if (m_view == QLatin1String("grants")) {
        spec.title = [](const json::object &r) { return J(r)["patientName"].str() + QStringLiteral(" → ") + J(r)["granteeLabel"].str(); };
        spec.pills = [](const json::object &r) { return QList<Pill>{Pill::network(J(r)["status"].str())}; };
        spec.lines = [labels](const json::object &r) { return QStringList{grantLine(labels, r)}; };
        spec.action = [](const json::object &) { return QStringLiteral("Details"); };
        // The id is read from the row whose button was pressed, so the row's place in the list
        // plays no part.
        spec.onAction = [this](int, const json::object &r) { spawn(this, _grant(J(r)["id"].str())); };
    } else if (m_view == QLatin1String("consents")) {
        spec.title = [labels](const json::object &r) {
            const J c(r);
            return c["patientName"].str() + QStringLiteral(" · ") + label(labels, "consentType", c["consentType"].str()) + QStringLiteral(" · wording ")
                   + c["version"].str();
        };
        spec.pills = [](const json::object &r) { return QList<Pill>{Pill::network(J(r)["status"].str())}; };
        spec.lines = [](const json::object &r) { return QStringList{consentLine(r)}; };
    } else if (m_view == QLatin1String("audit")) {
        spec.title = [](const json::object &r) { return dateOrDash(J(r)["createdAt"], true); };
        // Only "DENIED" gives the red pill; whatever else the outcome holds is drawn as the grey
        // one.
        spec.pills = [](const json::object &r) {
            if (J(r)["outcome"].str() == QLatin1String("DENIED"))
                return QList<Pill>{{QStringLiteral("Refused"), KitColors::Tones::red.bg, KitColors::Tones::red.fg, false, {}}};
            return QList<Pill>{{QStringLiteral("Allowed"), KitColors::Tones::grey.bg, KitColors::Tones::grey.fg, false, {}}};
        };
        // One or two lines: the event, then the reason codes as they stand, only if there are
        // some.
        spec.lines = [labels](const json::object &r) {
            QStringList lines{auditLine(labels, r)};
            const QStringList reasons = texts(J(r)["reasonCodes"]);
            if (!reasons.isEmpty())
                lines << reasons.join(QStringLiteral(", "));
            return lines;
        };
        // Two is the most a log card needs, and fitLines lets a card without reasons be shorter.
        // render() also looks at this flag to choose the batched layout.
        spec.lineCount = 2;
        spec.fitLines = true;
    } else {
        spec.title = [labels](const json::object &r) {
            const J w(r);
            return label(labels, "consentType", w["consentType"].str()) + QStringLiteral(" · v") + w["version"].str()
                   + (isFalse(w["active"]) ? QStringLiteral(" (inactive)") : QString());
        };
        // These cards have two lines each, the title and then the date with the use count, so they
        // need no fitLines.
        spec.lines = [](const json::object &r) {
            const J w(r);
            return QStringList{w["title"].str(), QStringLiteral("Effective ") + dateOrDash(w["effectiveDate"]) + QStringLiteral(" · used in ")
                                                     + w["usedCount"].str() + QStringLiteral(" consent(s)")};
        };
        spec.lineCount = 2;
        // The button text and the value sent below rest on the same test, so they agree: an active
        // wording reads "Deactivate" and sends false, any other reads "Activate" and sends true.
        spec.action = [](const json::object &r) { return isTrue(J(r)["active"]) ? QStringLiteral("Deactivate") : QStringLiteral("Activate"); };
        spec.onAction = [this](int, const json::object &r) { spawn(this, toggle(J(r)["id"].str(), !isTrue(J(r)["active"]))); };
    }
    return spec;
}

// Builds the whole page again from the members and swaps it in. Since nothing is updated in place,
// a change of state shows only after a call to this method.
void ConsentTab::render()
{
    // Made before the fields are hidden, because Qt takes the focus away from a widget that is
    // hidden. It lives until the method returns, when the new page is in place.
    const KeepFocus keep(this);
    // The fields come out of the old page first: Qt deletes a widget's children with it, so one
    // left inside would be lost with that page. A field the new view does not use stays hidden
    // under the tab and keeps its text.
    for (TextField *field : {m_searchField, m_title, m_summaryField, m_body}) {
        field->hide();
        field->setParent(this);
    }
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    layout->addWidget(tiles());
    QList<QWidget *> buttons;
    for (const auto &[key, text] : kViews) {
        QPushButton *b = btn(text, [this, key] { switchView(key); }, {.primary = key == m_view});
        b->setObjectName(QStringLiteral("view-") + key);
        buttons << b;
    }
    layout->addWidget(flowRow(buttons, 6, 6));
    // These are the two views for which listQuery sends a search and a filter, so only they get
    // the controls; the two conditions must stay in step.
    if (m_view == QLatin1String("grants") || m_view == QLatin1String("audit")) {
        const bool grants = m_view == QLatin1String("grants");
        // The first part of each choice is the code sent to the backend, the second is what the
        // user reads. The empty code stands for no filter.
        const Options filters = grants ? Options{{QString(), QStringLiteral("All statuses")},
                                                 {QStringLiteral("ACTIVE"), QStringLiteral("Active")},
                                                 {QStringLiteral("REVOKED"), QStringLiteral("Revoked")},
                                                 {QStringLiteral("EXPIRED"), QStringLiteral("Expired")}}
                                       : Options{{QString(), QStringLiteral("All outcomes")},
                                                 {QStringLiteral("ALLOWED"), QStringLiteral("Allowed")},
                                                 {QStringLiteral("DENIED"), QStringLiteral("Refused")}};
        // A cleared choice counts as the empty code and so shows everything, unlike the consent
        // type, which keeps its last value.
        QComboBox *filter = dd(m_filter, filters, [this](std::optional<QString> value) {
            m_filter = value.value_or(QString());
            spawn(this, _load());
        });
        filter->setObjectName(QStringLiteral("consentFilter"));
        filter->setAccessibleName(grants ? QStringLiteral("Status") : QStringLiteral("Outcome"));
        m_searchField->show();
        m_searchField->setMinimumWidth(320);
        layout->addWidget(flowRow({m_searchField, filter}, 8, 8));
    }
    if (m_view == QLatin1String("wording"))
        layout->addWidget(wordingCard());
    if (m_error)
        layout->addWidget(NetKit::errText(m_error));
    // Null means still reading, empty means nothing to draw, and otherwise the cards follow.
    // Testing for null first also keeps empty() from being called through a null pointer.
    if (!m_items) {
        layout->addWidget(centredSpinner());
    } else if (m_items->empty()) {
        if (!m_error) {
            const QString empty = m_view == QLatin1String("consents") ? QStringLiteral("No consent records.")
                                  : m_view == QLatin1String("audit")  ? QStringLiteral("No access events.")
                                  : m_view == QLatin1String("wording") ? QStringLiteral("No wording published yet.")
                                                                       : QStringLiteral("No access grants.");
            QLabel *none = kitText(empty, TextRole::Hint);
            none->setObjectName(QStringLiteral("emptyText"));
            layout->addWidget(none);
        }
    } else {
        // The cards are places in the read list: 10,000 entries are not copied again.
        auto *list = new CardList(cardSpec());
        // The log's cards are as tall as their lines: laid out in batches, the first show at once
        // and the rest follow while the window stays free.
        if (list->spec().fitLines)
            list->setLayoutMode(QListView::Batched);
        // Set after the layout mode, so the rows are laid out in that mode from the start.
        list->setRows(m_items);
        list->setObjectName(QStringLiteral("consentList"));
        growUpTo(list);
        layout->addWidget(list);
    }
    // Takes up the spare height, so a short page stays at the top instead of spreading out.
    layout->addStretch(1);
    // m_drawn keeps the page now shown, which the next call hands back here to be replaced. The
    // signal follows last, so its receivers find the new page in place.
    m_drawn = swapView(m_host, m_drawn, page, 1);
    Q_EMIT redrawn();
}
