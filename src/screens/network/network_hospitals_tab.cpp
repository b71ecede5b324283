// The hospitals tab: the hospital providers read once as a list, then the chosen hospital's
// overview; only the newest choice's overview is applied, so a slow reply for a hospital no longer
// chosen never shows under another's name.
#include "screens/network/network_hospitals_tab.h"

#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Gives a label its object name and turns word wrap on, then returns the same label so the call
// can sit inside an addWidget() or a list. _units() turns the wrap off again for the parts of a
// unit's line.
QLabel *named(QLabel *label, const QString &name)
{
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Draws before the first read starts: m_hospitals holds no value yet, so render() takes its early
// path and shows the spinner alone until _init() has its answer.
HospitalsTab::HospitalsTab(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api), NetKit(this)
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    render();
    spawn(this, _init());
}

HospitalsTab::~HospitalsTab() = default;

// Moves m_hospitals from no value (still reading) to a list. An empty list means the read is over,
// with either no hospitals or a failure, and m_error tells render() which of the two it was.
QCoro::Task<void> HospitalsTab::_init()
{
    Records list;
    std::exception_ptr failure;
    try {
        // Read as bytes: this list carries no organisation scope.
        Query query;
        query.add(QStringLiteral("type"), QStringLiteral("HOSPITAL"));
        auto reading = guarded(this, api()->sendBytes(ApiPath(QStringLiteral("/api/network/providers")), query));
        const json::value decoded = jsonDecodeBytes(co_await std::move(reading));
        // The reply may be an object with the list under "providers" or the bare list itself; both
        // end up as the same records.
        list = decoded.is_object() ? jl(J(decoded)["providers"].value()) : jl(decoded);
    } catch (const ScreenClosed &) {
        // A closed screen is passed on instead of being kept as a failure, so none of the code
        // below touches the members or draws.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The empty list set with the error ends the spinner, and the error keeps render() from
        // also saying that there are no providers.
        m_error = NetKit::err(failure);
        m_hospitals = Records();
        co_return render();
    }
    m_hospitals = std::move(list);
    if (!m_hospitals->empty())
        m_selectedId = J(m_hospitals->front())["id"].str();
    render();
    // With no hospitals the id stays empty and no overview is asked for, since the id is part of
    // the request's path.
    if (!m_selectedId.isEmpty()) {
        auto loading = guarded(this, _loadOne());
        co_await std::move(loading);
    }
}

// The id is stored before the read starts because _loadOne() takes it from m_selectedId. A read
// already under way is not stopped; its ticket simply stops being the newest.
void HospitalsTab::choose(const QString &id)
{
    m_selectedId = id;
    spawn(this, _loadOne());
}

// Reads the overview of m_selectedId. If A is chosen and then B, B's call takes the newer ticket,
// so A's late reply leaves at the check without changing m_overview, m_error or the page.
QCoro::Task<void> HospitalsTab::_loadOne()
{
    const LoadTicket::Ticket ticket = m_overviews.take();
    // Overview and error are both cleared before the redraw, as render() shows its loading spinner
    // only when neither is there. Otherwise the previous hospital's details would stay under the
    // new choice during the wait.
    m_overview.reset();
    m_error.reset();
    render();
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/institutions/{}/overview", m_selectedId)));
    Outcome<json::object> got = co_await std::move(reading);
    // A reply for a hospital chosen before the one shown now is dropped.
    if (!m_overviews.isNewest(ticket))
        co_return;
    if (got.value)
        m_overview = std::move(*got.value);
    else
        m_error = NetKit::err(got.failure);
    render();
}

// Builds a whole new page from the members and swaps it for the old one, so a change of state
// shows only after a call to this. Both ways out emit redrawn().
void HospitalsTab::render()
{
    const KeepFocus keep(this);
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    if (!m_hospitals) {
        layout->addWidget(centredSpinner());
        layout->addStretch(1);
        m_drawn = swapView(m_host, m_drawn, page, 1);
        Q_EMIT redrawn();
        return;
    }
    QList<QWidget *> children;
    if (!m_hospitals->empty()) {
        Options choices;
        // The trading name is shown when the record has one, otherwise the legal entity name.
        for (const json::object &h : *m_hospitals) {
            const J r(h);
            choices.append({r["id"].str(), r["tradingName"].has() ? r["tradingName"].str() : r["legalEntityName"].str()});
        }
        // A pick without a value keeps the current hospital and reads its overview again.
        QComboBox *list = dd(m_selectedId, choices, [this](std::optional<QString> v) {
            if (v)
                choose(*v);
            else
                spawn(this, _loadOne());
        });
        list->setObjectName(QStringLiteral("hospital"));
        list->setAccessibleName(QStringLiteral("Hospital"));
        list->setMaximumWidth(420);
        children << list;
    }
    if (QLabel *error = NetKit::errText(m_error)) {
        error->setObjectName(QStringLiteral("hospitalsError"));
        children << error;
    }
    if (m_hospitals->empty() && !m_error)
        children << named(kitText(QStringLiteral("No hospital providers yet."), TextRole::Note), QStringLiteral("noHospitals"));
    // Three conditions mark a read under way: a hospital is chosen, and neither its overview nor
    // an error has come. After a failure the error line stands alone.
    if (!m_selectedId.isEmpty() && !m_overview && !m_error) {
        QWidget *spinner = centredSpinner();
        spinner->setObjectName(QStringLiteral("overviewLoading"));
        children << spinner;
    }
    if (m_overview) {
        const J o(*m_overview);
        const J hospital = o["hospital"];
        QLabel *name = named(kitText(hospital["name"].str(), TextRole::ListTitle), QStringLiteral("hospitalName"));
        QLabel *status = NetKit::nbadge(hospital["networkStatus"].str());
        status->setObjectName(QStringLiteral("hospitalStatus"));
        children << flowRow({name, status});
        const json::value *departments = o["departments"].value();
        // The list test counts as 1 or 0, so five departments give 5 × 1 = 5, while a value that
        // is not a list gives 0 whatever its size, and the note below is shown.
        const std::size_t count = J(departments).size() * std::size_t(J(departments).isList());
        children << named(kitText(QStringLiteral("Departments (") + QString::number(count) + QLatin1Char(')'), TextRole::Value),
                          QStringLiteral("departmentsHeading"));
        if (count == 0) {
            // An empty list is worded in two ways: a hospital with a linked organisation has no
            // departments set up, while one without a link cannot show them.
            const QString none = hospital["linkedOrganizationId"].has()
                                     ? QStringLiteral("No departments set up.")
                                     : QStringLiteral("This hospital is not linked to an organisation, so departments are not shown.");
            children << named(kitText(none, TextRole::Note), QStringLiteral("noDepartments"));
        } else {
            QList<QWidget *> badges;
            for (const json::object &d : J(departments).objects()) {
                QLabel *badge = webBadge(J(d)["name"].str());
                badge->setObjectName(QStringLiteral("department"));
                badges << badge;
            }
            children << flowRow(badges, 6, 6);
        }
        children << _units(QStringLiteral("Hospital-owned units"), QStringLiteral("Run by this hospital."), o["hospitalOwned"].value());
        children << _units(QStringLiteral("Independent affiliates"), QStringLiteral("Separate businesses that work with this hospital."),
                           o["independentAffiliated"].value());
    }
    layout->addWidget(NetKit::section(QStringLiteral("Hospitals and linked services"), children,
                                      QStringLiteral("Link a listing to its hospital from the Partner Providers screen.")));
    layout->addStretch(1);
    m_drawn = swapView(m_host, m_drawn, page, 1);
    Q_EMIT redrawn();
}

// Builds one titled group of units. A value that is missing or not a list counts as 0 and gives
// the "None linked." line, so the caller can pass the overview's field unchecked.
QWidget *HospitalsTab::_units(const QString &title, const QString &subtitle, const json::value *units)
{
    const J list(units);
    const std::size_t count = list.isList() ? list.size() : 0;
    QWidget *box = column(6);
    // The object name depends on the exact title passed by render(): rewording "Hospital-owned
    // units" there alone would name both groups "affiliates".
    box->setObjectName(title == QLatin1String("Hospital-owned units") ? QStringLiteral("ownedUnits") : QStringLiteral("affiliates"));
    QVBoxLayout *in = columnOf(box);
    in->addWidget(named(kitText(title + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'), TextRole::Value),
                        QStringLiteral("unitsHeading")));
    in->addWidget(named(kitText(subtitle, TextRole::Note), QStringLiteral("unitsSubtitle")));
    if (count == 0) {
        in->addWidget(named(kitText(QStringLiteral("None linked."), TextRole::Note), QStringLiteral("noUnits")));
        return box;
    }
    for (const json::object &unit : list.objects()) {
        const J u(unit);
        QList<QWidget *> parts;
        parts << named(kitText(u["name"].str(), TextRole::Value), QStringLiteral("unitName"));
        const QString type = u["providerType"].str() == QLatin1String("AMBULANCE_SERVICE")
                                 ? QStringLiteral("Ambulance service (no dispatch or arrival times)")
                                 : NetKit::friendly(u["providerType"].str());
        parts << named(kitText(type, TextRole::Note), QStringLiteral("unitType"));
        if (u["locationName"].has())
            parts << named(kitText(QStringLiteral("· ") + u["locationName"].str(), TextRole::Note), QStringLiteral("unitLocation"));
        QLabel *status = NetKit::nbadge(u["networkStatus"].str());
        status->setObjectName(QStringLiteral("unitStatus"));
        parts << status;
        // A unit without a referral count reads as "0 referral(s) received".
        const QString referrals = u["referralsReceived"].has() ? u["referralsReceived"].str() : QStringLiteral("0");
        parts << named(kitText(referrals + QStringLiteral(" referral(s) received"), TextRole::Note), QStringLiteral("unitReferrals"));
        // Undoes the wrap set by named(), so that each part keeps to one line and the flow row
        // moves whole parts to the next line instead of breaking their text.
        for (QWidget *part : parts)
            if (auto *label = qobject_cast<QLabel *>(part))
                label->setWordWrap(false);
        QWidget *line = flowRow(parts, 8, 4);
        line->setObjectName(QStringLiteral("unit"));
        in->addWidget(line);
    }
    return box;
}
