/*
 * Runs the patient register: a search field and filters over a list, with the picked patient's
 * facts and tabbed profile below it. Typing restarts a short timer, while Enter or a filter choice
 * searches at once; each search takes a ticket, so a late reply to an older one is dropped.
 * Replies are stored in members, and the show methods redraw their part of the page from these.
 * Registering and editing share one dialog, whose result goes through a guarded write, a fresh
 * search and a new selection. Insurers, accounts, sites and departments load separately, and a
 * failed load leaves the rest of the page working.
 */
#include "screens/patients/patients_screen.h"

#include <QDateTime>

#include "kit/clinical_words.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/kit_chart.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/patients/patient_profile_tabs.h"
#include "screens/patients/visit_links.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Sent as the query's limit and also compared with the total in showList, so the "Showing n of m"
// line appears exactly when the total is above what one reply may hold.
constexpr int kSearchLimit = 50;
// Each keystroke restarts this wait, so three letters typed 100 ms apart lead to one search, 300
// ms after the last.
constexpr int kTypingPauseMs = 300;

// Membership here decides whether the administrative loads run at start-up and whether the sites
// are offered, both as a filter and in the new-visit request.
const QStringList kAdminRoles = {QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"),
                                 QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN")};

// Takes both the short and the long code for a sex. Empty gives a dash, and a code not listed here
// is shown as it came rather than hidden.
QString sexWords(const QString &sex)
{
    if (sex == QLatin1String("M") || sex == QLatin1String("MALE"))
        return QStringLiteral("Male");
    if (sex == QLatin1String("F") || sex == QLatin1String("FEMALE"))
        return QStringLiteral("Female");
    if (sex == QLatin1String("UNKNOWN"))
        return QStringLiteral("Unknown");
    return sex.isEmpty() ? QStringLiteral("—") : sex;
}

} // namespace

// The timer and the page are made before the loads start, because the replies draw straight into
// the page's widgets and the search field's handler starts the timer.
PatientsScreen::PatientsScreen(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    setObjectName(QStringLiteral("patientsScreen"));
    m_pause = new QTimer(this);
    // Single shot: one pause in typing gives one search, and the timer then rests until the next
    // change.
    m_pause->setSingleShot(true);
    m_pause->setInterval(kTypingPauseMs);
    connect(m_pause, &QTimer::timeout, this, [this] { spawn(this, _search()); });
    buildPage();
    // Started together; their replies come in any order.
    spawn(this, _search());
    // The other roles never ask for the site lists and counts, so their subtitle falls back to the
    // search total and no site filter is drawn.
    if (isAdmin(m_role))
        spawn(this, _loadAdmin());
    spawn(this, loadInsurers());
    spawn(this, loadAccounts());
}

PatientsScreen::~PatientsScreen() = default;

bool PatientsScreen::isAdmin(const QString &role) { return kAdminRoles.contains(role); }

// Builds the query from its arguments alone. A filter left at its "all" value adds no parameter,
// so the server does not narrow by it; with text "  mary " and gender "F" the query holds
// limit=50, q=mary and sex=F.
Query PatientsScreen::searchQuery(const QString &text, const Filters &f)
{
    Query query;
    query.add(QStringLiteral("limit"), kSearchLimit);
    query.addIfNotBlank(QStringLiteral("q"), text.trimmed());
    // The site's "no filter" value is lower-case "all", while the other filters use "All". The
    // comparison is case-sensitive, so a default or an option written the other way would be sent
    // as a real filter value.
    if (f.site != QLatin1String("all"))
        query.add(QStringLiteral("siteId"), f.site);
    if (f.gender != QLatin1String("All"))
        query.add(QStringLiteral("sex"), f.gender);
    if (f.insurance != QLatin1String("All"))
        query.add(QStringLiteral("insured"), f.insurance);
    if (f.email != QLatin1String("All"))
        query.add(QStringLiteral("hasEmail"), f.email);
    if (f.phone != QLatin1String("All"))
        query.add(QStringLiteral("hasPhone"), f.phone);
    return query;
}

// Builds the fixed frame once. The parts that change later get an empty holder each, so a rebuilt
// part returns to its own place on the page. The order matters: showFilters needs its holder, and
// showList at the end needs the subtitle, message line, table and total line.
void PatientsScreen::buildPage()
{
    QVBoxLayout *page = scrollingPage(this);
    auto *head = new QHBoxLayout;
    auto *titles = column(4);
    columnOf(titles)->addWidget(kitText(QStringLiteral("Patients"), TextRole::NameTitle));
    m_subtitle = kitText(QString(), TextRole::Hint);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    columnOf(titles)->addWidget(m_subtitle);
    head->addWidget(titles, 1);
    QPushButton *add = btn(QStringLiteral("Register Patient"), [this] { spawn(this, editPatient(std::nullopt)); },
                           BtnOptions{.primary = true});
    add->setObjectName(QStringLiteral("registerPatient"));
    // The guard that savePatient holds during a write knows this button, as it does the Edit
    // button of the details panel.
    m_saving.add(add);
    head->addWidget(add, 0, Qt::AlignTop);
    page->addLayout(head);

    // Stays empty until the registration trends arrive, and for roles that do not load them; the
    // chart then appears above the search field.
    auto *adminBox = column(0);
    m_adminHolder = columnOf(adminBox);
    page->addWidget(adminBox);

    // The text is stored on each change, ahead of the pause, so a search started by Enter or by a
    // filter during the pause already uses the latest text.
    TextField *search = tf(TfOptions{.hint = QStringLiteral("Search by name, patient number, phone or card number"),
                                     .onChanged = [this](const QString &text) {
                                         m_text = text;
                                         m_pause->start();
                                     }});
    search->setObjectName(QStringLiteral("patientSearch"));
    connect(search, &TextField::submitted, this, [this] {
        // Enter searches now; a timer left running would send the same search a second time.
        m_pause->stop();
        spawn(this, _search());
    });
    page->addWidget(search);
    auto *filterBox = column(0);
    m_filterHolder = columnOf(filterBox);
    page->addWidget(filterBox);
    showFilters();

    m_messageLine = kitText(QString(), TextRole::Error);
    m_messageLine->setObjectName(QStringLiteral("message"));
    m_messageLine->hide();
    page->addWidget(m_messageLine);

    QList<Column> columns;
    columns << Column{.header = QStringLiteral("Patient No."), .flex = 2, .text = [](const json::object &p) { return jtext(jf(p, "patientCode")); }};
    columns << Column{.header = QStringLiteral("Name"), .flex = 4, .text = [](const json::object &p) { return pname(p); }, .bold = true};
    columns << Column{.header = QStringLiteral("Sex"), .flex = 1, .text = [](const json::object &p) { return sexWords(jtext(jf(p, "sex"))); }};
    columns << Column{.header = QStringLiteral("Phone"), .flex = 2, .text = [](const json::object &p) { return jtext(jf(p, "phone")); }};
    columns << Column{.header = QStringLiteral("Insurance"), .flex = 2, .text = [](const json::object &p) { return jtext(jf(p, "insuranceName")); }};
    m_table = table(columns, {}, TableOptions{.onTap = [this](int row) {
                                   // The row is checked against the current records before it is
                                   // used as an index, so a negative row or one past the end
                                   // selects nothing.
                                   if (row >= 0 && std::size_t(row) < m_patients.size())
                                       select(m_patients[std::size_t(row)]);
                               }});
    m_table->setObjectName(QStringLiteral("patientList"));
    downArrowTo(search, m_table); // Down from the search goes to the results, Enter opens one
    // A list of its own that scrolls. Alone it fills the page; once a profile shows under it, it
    // keeps 300 px so the profile stays in reach.
    m_table->setFitToRows(false);
    m_table->setMinimumHeight(300);
    page->addWidget(m_table, 1);
    m_totalLine = kitText(QString(), TextRole::Note);
    m_totalLine->setObjectName(QStringLiteral("totalLine"));
    page->addWidget(m_totalLine);

    // Holds the facts panel first and the profile after it; both are put in by select and taken
    // out by clearSelection.
    auto *detailsBox = column(12);
    m_detailsHolder = columnOf(detailsBox);
    page->addWidget(detailsBox);
    page->addStretch();
    showList();
}

// Rebuilds the whole filter row from m_filters, so choices already made survive when the sites
// arrive later or when setFilters replaces the values.
void PatientsScreen::showFilters()
{
    if (m_filterRow) {
        m_filterHolder->removeWidget(m_filterRow);
        // Hidden at once, since deleteLater leaves the old row alive until control is back in the
        // event loop and it would otherwise stay visible beside the new one.
        m_filterRow->hide();
        m_filterRow->deleteLater();
    }
    QList<QWidget *> items;
    const auto add = [&](const QString &label, const QString &name, const QString &value, const Options &options,
                         std::function<void(const QString &)> set) {
        items << kitText(label, TextRole::Hint);
        // The setter is captured by value because the box calls it long after this method and its
        // local variables are gone.
        QComboBox *box = dd(value, options, [this, set](std::optional<QString> chosen) {
            if (!chosen)
                return;
            set(*chosen);
            // The search below already covers any text typed just before, so the pending one is
            // cancelled.
            m_pause->stop();
            spawn(this, _search());
        });
        box->setObjectName(name);
        box->setMinimumWidth(130);
        items << box;
    };
    // With a single site there is nothing to choose between, so the filter appears from two sites
    // on. The sites arrive after the first drawing, which is why _loadAdmin calls this method
    // again.
    if (isAdmin(m_role) && m_sites.size() >= 2) {
        Options sites = {{QStringLiteral("all"), QStringLiteral("All sites")}};
        for (const json::object &site : m_sites)
            sites << qMakePair(jtext(jf(site, "id")), jtext(jf(site, "name")));
        add(QStringLiteral("Site"), QStringLiteral("siteFilter"), m_filters.site, sites, [this](const QString &v) { m_filters.site = v; });
    }
    add(QStringLiteral("Gender"), QStringLiteral("genderFilter"), m_filters.gender,
        {{QStringLiteral("All"), QStringLiteral("All")}, {QStringLiteral("M"), QStringLiteral("Male")},
         {QStringLiteral("F"), QStringLiteral("Female")}, {QStringLiteral("UNKNOWN"), QStringLiteral("Unknown")}},
        [this](const QString &v) { m_filters.gender = v; });
    add(QStringLiteral("Insurance"), QStringLiteral("insuranceFilter"), m_filters.insurance,
        {{QStringLiteral("All"), QStringLiteral("All")}, {QStringLiteral("true"), QStringLiteral("Insured")},
         {QStringLiteral("false"), QStringLiteral("Not insured")}},
        [this](const QString &v) { m_filters.insurance = v; });
    add(QStringLiteral("E-mail"), QStringLiteral("emailFilter"), m_filters.email,
        {{QStringLiteral("All"), QStringLiteral("All")}, {QStringLiteral("true"), QStringLiteral("With e-mail")},
         {QStringLiteral("false"), QStringLiteral("Without e-mail")}},
        [this](const QString &v) { m_filters.email = v; });
    add(QStringLiteral("Phone"), QStringLiteral("phoneFilter"), m_filters.phone,
        {{QStringLiteral("All"), QStringLiteral("All")}, {QStringLiteral("true"), QStringLiteral("With phone")},
         {QStringLiteral("false"), QStringLiteral("Without phone")}},
        [this](const QString &v) { m_filters.phone = v; });
    m_filterRow = flowRow(items, 8);
    m_filterHolder->addWidget(m_filterRow);
}

// Puts a text into the search field as if it had been typed; the search follows after the usual
// pause and not at once.
void PatientsScreen::setSearchText(const QString &text)
{
    if (auto *field = findChild<TextField *>(QStringLiteral("patientSearch")))
        field->setText(text); // its change starts the pause
    // Stored and started here too, so the search also runs when the field already held this text
    // and reports no change. A second start merely restarts the timer, so there is still one
    // search.
    m_text = text;
    m_pause->start();
}

// Replaces all filters together and redraws the boxes to match, then searches without the typing
// pause.
void PatientsScreen::setFilters(const Filters &filters)
{
    m_filters = filters;
    showFilters();
    m_pause->stop();
    spawn(this, _search());
}

// Reads the text and filters as they are when it starts, so callers store their change first. A
// failed search keeps the earlier patients and total on screen and adds the message above them.
QCoro::Task<void> PatientsScreen::_search()
{
    // Taken before the request goes out, so tickets follow the order in which searches were
    // started, not the order of the replies. If "ma" is answered after "mary", its ticket is no
    // longer the newest and its rows are ignored.
    const LoadTicket::Ticket ticket = m_searches.take();
    auto request = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/patients"), searchQuery(m_text, m_filters)));
    Outcome<json::object> got = co_await std::move(request);
    // Checked before the failure is looked at, so the error of an outdated search is not shown
    // over the results of a newer one.
    if (!m_searches.isNewest(ticket))
        co_return; // a newer search has started meanwhile
    if (got.failure) {
        m_message = failureText(got.failure);
        showList();
        co_return;
    }
    const json::object &reply = *got.value;
    m_patients = rows(reply);
    // A reply without a total counts as complete: with 12 rows and no total, m_total becomes 12.
    m_total = J(reply)["total"].has() ? qint64(J(reply)["total"].num()) : qint64(m_patients.size());
    m_message.reset();
    showList();
    // The panel below acts on its patient ("New visit"): once the results no longer hold that
    // patient, it goes, so nothing is started for someone the list does not show.
    if (m_selected) {
        // Ids are compared as text, the same way as in select. The selection is judged against the
        // new rows, so this must come after m_patients has been replaced.
        const QString id = jtext(jf(*m_selected, "id"));
        const bool listed = std::any_of(m_patients.begin(), m_patients.end(),
                                        [&id](const json::object &p) { return jtext(jf(p, "id")) == id; });
        if (!listed)
            clearSelection();
    }
}

// Forgets the patient and takes both panels off the page. An edit or new-visit dialog already
// opened works on its own copy of the record, so it does not depend on m_selected.
void PatientsScreen::clearSelection()
{
    m_selected.reset();
    if (m_details) {
        m_detailsHolder->removeWidget(m_details);
        m_details->hide();
        m_details->deleteLater();
        m_details = nullptr;
    }
    if (m_profile) {
        m_detailsHolder->removeWidget(m_profile);
        m_profile->hide();
        m_profile->deleteLater();
    }
}

// Redraws the table and the lines around it from the members and asks the server for nothing, so
// it can be called after any change to them. An empty message or total line is hidden so that it
// takes no space.
void PatientsScreen::showList()
{
    m_table->setRecords(m_patients);
    // With 50 rows of 120 this reads "Showing 50 of 120 patients"; with a total of exactly 50 the
    // line stays hidden.
    m_totalLine->setText(m_total > kSearchLimit ? QStringLiteral("Showing %1 of %2 patients — refine the search to narrow the list.")
                                                       .arg(m_patients.size())
                                                       .arg(m_total)
                                                : QString());
    m_totalLine->setVisible(m_total > kSearchLimit);
    m_messageLine->setText(m_message.value_or(QString()));
    m_messageLine->setVisible(m_message.has_value());
    // Site counts of 120 and 80 give "200 patients across the organisation", whatever the search
    // finds. Without site counts the subtitle shows the total of the latest successful search
    // instead.
    qint64 organisation = 0;
    for (const json::object &count : m_siteCounts)
        organisation += qint64(jn(jf(count, "count")));
    m_subtitle->setText(!m_siteCounts.empty()
                            ? QStringLiteral("%1 patients across the organisation").arg(organisation)
                            : QStringLiteral("%1 patients").arg(m_total));
}

// Fills the insurer choices of the patient form. The form copies them when it opens, so a reply
// that comes later shows up the next time it is opened; after a failure the form still opens.
QCoro::Task<void> PatientsScreen::loadInsurers()
{
    auto request = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/insurers")));
    const Outcome<json::object> reply = co_await std::move(request);
    if (reply.value)
        m_insurers = rows(*reply.value);
}

// Fills the billing account choices of the patient form. The endpoint's rows are filtered by
// source type, and a failure leaves the list as it was.
QCoro::Task<void> PatientsScreen::loadAccounts()
{
    auto request = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/custom-fees/accounts")));
    const Outcome<json::object> reply = co_await std::move(request);
    if (!reply.value)
        co_return;
    Records kept;
    // Taken by non-const reference so that a kept account can be moved into the new list instead
    // of copied.
    for (json::object &account : rows(*reply.value)) {
        const QString type = jtext(jf(account, "source_type"));
        if (type == QLatin1String("ACCOUNT") || type == QLatin1String("GROUP_ACCOUNT"))
            kept.push_back(std::move(account));
    }
    // Replaced in one step after the loop, so no half-filled list is ever offered.
    m_accounts = std::move(kept);
}

// Loads the lists used for administrators and redraws after each one that something on the page
// depends on, so the site filter can appear while the counts are still on their way.
QCoro::Task<void> PatientsScreen::_loadAdmin()
{
    // One after another; a failure skips only its own list.
    auto sites = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/sites")));
    const Outcome<json::object> sitesReply = co_await std::move(sites);
    if (sitesReply.value) {
        m_sites = rows(*sitesReply.value);
        showFilters();
    }
    auto counts = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/patient-counts-by-site")));
    const Outcome<json::object> countsReply = co_await std::move(counts);
    if (countsReply.value) {
        m_siteCounts = rows(*countsReply.value, {QStringLiteral("sites")});
        // The counts change the subtitle, which showList writes; the patients themselves are
        // redrawn unchanged.
        showList();
    }
    auto trends = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/patient-registration-trends"),
                                     Query{{QStringLiteral("months"), QStringLiteral("12")}}));
    const Outcome<json::object> trendsReply = co_await std::move(trends);
    if (trendsReply.value) {
        m_trendPoints = rows(*trendsReply.value, {QStringLiteral("data")});
        m_trendSites = rows(*trendsReply.value, {QStringLiteral("sites")});
        showAdmin();
    }
    // Nothing is redrawn for these: they are read when a new visit is started, and newVisit asks
    // for them itself if this load has brought none.
    auto departments = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/departments")));
    const Outcome<json::object> departmentsReply = co_await std::move(departments);
    if (departmentsReply.value)
        m_departments = rows(*departmentsReply.value);
}

// Rebuilds the registrations card from the trend points and sites: the chart adds up the sites of
// each month, the line below it adds up the months of each site.
void PatientsScreen::showAdmin()
{
    if (m_adminBody) {
        m_adminHolder->removeWidget(m_adminBody);
        m_adminBody->deleteLater();
        m_adminBody = nullptr;
    }
    // Checked after the old card is removed, so an empty reply leaves no card rather than an
    // outdated one.
    if (m_trendPoints.empty())
        return;
    auto *content = column(8);
    columnOf(content)->addWidget(kitText(QStringLiteral("Patient registrations, last 12 months"), TextRole::CardTitle));
    auto *chart = new KitChart;
    chart->setObjectName(QStringLiteral("registrationChart"));
    QList<KitChart::Day> days;
    for (const json::object &point : m_trendPoints) {
        // The month comes without a day, so the first is added: "2025-03" becomes 2025-03-01. A
        // month that cannot be read this way gets no place on the chart.
        const QDate month = QDate::fromString(jtext(jf(point, "month")) + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        if (!month.isValid())
            continue;
        double sum = 0;
        // A point keeps its counts under the site codes as keys, so the code from the site list is
        // the key to look up. With 4 at one site and 6 at another the month's value is 10. The
        // converted key is a temporary that lasts until the end of this statement, long enough for
        // the lookup.
        for (const json::object &site : m_trendSites)
            sum += jn(jf(point, jtext(jf(site, "siteCode")).toUtf8().constData()));
        days << KitChart::Day{month, sum, std::nullopt};
    }
    chart->setDays(days);
    chart->setNames(QStringLiteral("Registrations"));
    chart->setMinimumHeight(200);
    columnOf(content)->addWidget(chart);
    QStringList perSite;
    for (const json::object &site : m_trendSites) {
        double sum = 0;
        // The same lookup the other way round: one site over all points, so 4 in one month and 3
        // in the next give 7.
        for (const json::object &point : m_trendPoints)
            sum += jn(jf(point, jtext(jf(site, "siteCode")).toUtf8().constData()));
        perSite << jtext(jf(site, "siteName")) + QStringLiteral(": ") + jfmt(sum);
    }
    QLabel *legend = kitText(perSite.join(QStringLiteral("   ·   ")), TextRole::Note);
    legend->setObjectName(QStringLiteral("trendSites"));
    columnOf(content)->addWidget(legend);
    m_adminBody = webCard(content, 16);
    m_adminHolder->addWidget(m_adminBody);
}

// Shows a patient below the list. Choosing the same patient again redraws the facts but keeps the
// profile, with its open tab and loaded data; another patient gets a new profile.
void PatientsScreen::select(const json::object &patient)
{
    // Worked out before m_selected is overwritten on the next line; afterwards the two ids would
    // be equal for every patient.
    const bool samePatient = m_selected && jtext(jf(*m_selected, "id")) == jtext(jf(patient, "id"));
    m_selected = patient;
    // Reads *m_selected, so it must follow the assignment above.
    showDetails();
    if (samePatient && m_profile) {
        m_profile->setPatient(patient);
        return;
    }
    if (m_profile) {
        m_detailsHolder->removeWidget(m_profile);
        m_profile->deleteLater();
    }
    // Another patient gets a profile of its own.
    m_profile = new PatientProfileTabs(api(), patient, m_role);
    m_detailsHolder->addWidget(m_profile);
}

// Rebuilds the facts panel for the selected patient. It requires a selection, since m_selected is
// dereferenced without a check.
void PatientsScreen::showDetails()
{
    // Together with the minimum set in buildPage this fixes the table at 300 px.
    m_table->setMaximumHeight(300);
    if (m_details) {
        m_detailsHolder->removeWidget(m_details);
        m_details->hide();
        m_details->deleteLater();
    }
    // A copy of its own, which the two buttons copy in turn: each acts on the patient it was drawn
    // for, even if the selection changes while its dialog is open.
    const json::object patient = *m_selected;
    const J p(patient);
    auto *content = column(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(avatar(pname(patient), 44));
    auto *names = column(2);
    QLabel *name = kitText(clipText(pname(patient)), TextRole::NameTitle);
    name->setObjectName(QStringLiteral("patientName"));
    columnOf(names)->addWidget(name);
    columnOf(names)->addWidget(kitText(p["patientCode"].str(), TextRole::Hint));
    head->addWidget(names, 1);
    QPushButton *edit = btn(QStringLiteral("Edit"), [this, patient] { spawn(this, editPatient(patient)); });
    edit->setObjectName(QStringLiteral("editPatient"));
    m_saving.add(edit);
    head->addWidget(edit, 0, Qt::AlignTop);
    QPushButton *visit = btn(QStringLiteral("New visit"), [this, patient] { spawn(this, newVisit(patient)); }, BtnOptions{.primary = true});
    visit->setObjectName(QStringLiteral("newVisit"));
    head->addWidget(visit, 0, Qt::AlignTop);
    columnOf(content)->addLayout(head);
    QList<QWidget *> facts;
    const QString sex = p["sex"].str();
    QWidget *sexLine = kvLine(QStringLiteral("Sex"), sexWords(sex));
    facts << sexLine;
    facts << kvLine(QStringLiteral("Date of birth"), p["dob"].has() ? jd(p["dob"].value()) : QString());
    facts << kvLine(QStringLiteral("Phone"), p["phone"].str());
    facts << kvLine(QStringLiteral("E-mail"), p["email"].str());
    facts << kvLine(QStringLiteral("Bill mode"), p["defaultBillMode"].str());
    facts << kvLine(QStringLiteral("Insurance"), p["insuranceName"].str());
    facts << kvLine(QStringLiteral("Card no."), p["insuranceCardNo"].str());
    facts << kvLine(QStringLiteral("Account"), p["toBillCustomer"].str());
    // Unlike the facts above, which keep their place when empty, this line is left out when no
    // allergies are recorded.
    if (p["allergies"].has())
        facts << kvLine(QStringLiteral("Allergies"), p["allergies"].str());
    columnOf(content)->addWidget(flowRow(facts, 24, 4));
    if (sex == QLatin1String("UNKNOWN"))
        columnOf(content)->addWidget(kitText(QStringLiteral("Sex not recorded at registration — use Edit to correct it."), TextRole::Warn));
    m_details = webCard(content, 16);
    m_details->setObjectName(QStringLiteral("patientDetails"));
    // Put in at the front, because the profile of the same patient may already be in the holder
    // and the facts belong above it.
    m_detailsHolder->insertWidget(0, m_details);
}

namespace {

// The registration and edit form's inputs, kept across the dialog's redraws.
struct PatientForm
{
    // Tells whether the widgets below still exist: they sit inside this box and go with it, while
    // the plain pointers to them would not notice.
    QPointer<QWidget> box;
    QMap<QString, TextField *> text;     // by patient key
    QComboBox *sex = nullptr;
    QComboBox *billMode = nullptr;
    QComboBox *insurer = nullptr;
    QComboBox *account = nullptr;
    QLabel *dobMessage = nullptr; // says why a typed birth date is not taken
    // The birth date as sent: the typed day in ISO form; empty when none was typed; none when
    // what was typed is not a day.
    std::optional<QString> dob() const
    {
        // Needs the "dob" field to be in the map already, so it may be called once the form's
        // fields have been built.
        const QString typed = text.value(QStringLiteral("dob"))->text().trimmed();
        if (typed.isEmpty())
            return QString();
        // The two empty-looking results differ: an empty string means that no date was given,
        // which is allowed, while none means unreadable text, which keeps the dialog's button off.
        const std::optional<QDate> day = typedDate(typed);
        if (!day)
            return std::nullopt;
        return day->toString(Qt::ISODate);
    }
};

// The first of each pair is both the key in the patient record and the key sent back, the second
// is the label. The order is the order on the form; editPatient adds the date message after "dob"
// and the sex choice after "otherName".
const QList<QPair<const char *, const char *>> kTextFields = {
    {"firstName", "First name *"},       {"lastName", "Last name *"},    {"otherName", "Other name"},
    {"dob", "Date of birth (YYYY-MM-DD)"}, {"phone", "Phone"},          {"email", "E-mail"},
    {"bloodGroup", "Blood group"},       {"allergies", "Allergies"},     {"maritalStatus", "Marital status"},
    {"occupation", "Occupation"},        {"birthPlace", "Place of birth"}, {"country", "Country"},
    {"insuranceCardNo", "Insurance card no."}, {"insuranceMainMember", "Main member"},
};

} // namespace

// Shows the form for a new patient, or for the given one when there is a record. The inputs are
// built once and kept while the dialog redraws, so typed text is not lost; the record is sent by
// savePatient when the button is pressed.
QCoro::Task<void> PatientsScreen::editPatient(std::optional<json::object> patient)
{
    const J p = patient ? J(*patient) : J();
    // Shared, because the dialog's enabling check and its action both use the form through copies
    // of this pointer.
    auto form = std::make_shared<PatientForm>();
    // A shared slot for the dialog's redraw function. The inputs are made before there is a
    // dialog, so their handlers look into the slot at the time of a change and do nothing while it
    // is empty; it is emptied again once the dialog has ended.
    auto redrawDialog = std::make_shared<std::function<void()>>();
    const auto onChange = [redrawDialog](const QString &) {
        if (*redrawDialog)
            (*redrawDialog)();
    };
    auto *box = column(2);
    form->box = box;
    for (const auto &[key, label] : kTextFields) {
        columnOf(box)->addWidget(lbl(QString::fromUtf8(label)));
        TextField *field = tf(TfOptions{.onChanged = onChange});
        field->setObjectName(QStringLiteral("field:") + QString::fromUtf8(key));
        QString value = p[key].str();
        // Keeps the day of a date with time: "1990-05-17T00:00:00Z" is shown as "1990-05-17".
        if (QLatin1String(key) == QLatin1String("dob") && p[key].has())
            value = value.left(10);
        field->setText(value);
        // Entered before the date handler below is connected, since that handler calls dob(),
        // which looks the field up here.
        form->text.insert(QString::fromUtf8(key), field);
        columnOf(box)->addWidget(field);
        if (QLatin1String(key) == QLatin1String("dob")) {
            form->dobMessage = kitText(typedDateMessage(), TextRole::Error);
            form->dobMessage->setObjectName(QStringLiteral("dobMessage"));
            form->dobMessage->setVisible(false);
            columnOf(box)->addWidget(form->dobMessage);
            // Said as soon as the text is not a day; the dialog's button waits for one that is.
            QObject::connect(field, &TextField::textChanged, form->dobMessage, [form = std::weak_ptr<PatientForm>(form)] {
                // The form is held weakly, so this connection does not keep it alive, and the
                // handler does nothing once it is gone.
                if (auto f = form.lock())
                    f->dobMessage->setVisible(!f->dob().has_value());
            });
        }
        if (QLatin1String(key) == QLatin1String("otherName")) {
            columnOf(box)->addWidget(lbl(QStringLiteral("Sex *")));
            // The first choice carries an empty value, which the dialog's enabling check refuses,
            // so a new patient cannot be registered before a sex is picked.
            Options sexes = {{QString(), QStringLiteral("Choose…")}, {QStringLiteral("M"), QStringLiteral("Male")},
                             {QStringLiteral("F"), QStringLiteral("Female")}};
            const QString current = p["sex"].str();
            // A walk-in registered without it shows as Unknown until corrected.
            if (current == QLatin1String("UNKNOWN"))
                sexes << qMakePair(QStringLiteral("UNKNOWN"), QStringLiteral("Unknown"));
            // A choice here can enable or disable the dialog's button, so it asks for a redraw
            // just as typing does. The boxes further down have no say in that and pass no handler.
            form->sex = dd(current, sexes, [redrawDialog](std::optional<QString>) {
                if (*redrawDialog)
                    (*redrawDialog)();
            });
            form->sex->setObjectName(QStringLiteral("field:sex"));
            columnOf(box)->addWidget(form->sex);
        }
    }
    columnOf(box)->addWidget(lbl(QStringLiteral("Default bill mode")));
    form->billMode = dd(p["defaultBillMode"].has() ? p["defaultBillMode"].str() : QStringLiteral("CASH"),
                        {{QStringLiteral("CASH"), QStringLiteral("Cash")}, {QStringLiteral("MPESA"), QStringLiteral("Mobile money")},
                         {QStringLiteral("CARD"), QStringLiteral("Card")}, {QStringLiteral("INSURANCE"), QStringLiteral("Insurance")},
                         {QStringLiteral("ACCOUNT"), QStringLiteral("Account")}},
                        nullptr);
    form->billMode->setObjectName(QStringLiteral("field:defaultBillMode"));
    columnOf(box)->addWidget(form->billMode);
    columnOf(box)->addWidget(lbl(QStringLiteral("Insurer")));
    Options insurers = {{QString(), QStringLiteral("None")}};
    // Insurers are stored on the patient by name, so the name serves as both the value and the
    // text.
    for (const json::object &insurer : m_insurers)
        insurers << qMakePair(jtext(jf(insurer, "name")), jtext(jf(insurer, "name")));
    // An insurer on the record that is not in the list is added, whether it was removed since or
    // the list failed to load. Without this the box could not show it, and saving some other
    // change could lose it.
    if (p["insuranceName"].has() && !insurers.contains(qMakePair(p["insuranceName"].str(), p["insuranceName"].str())))
        insurers << qMakePair(p["insuranceName"].str(), p["insuranceName"].str());
    form->insurer = dd(p["insuranceName"].str(), insurers, nullptr);
    form->insurer->setObjectName(QStringLiteral("field:insuranceName"));
    columnOf(box)->addWidget(form->insurer);
    columnOf(box)->addWidget(lbl(QStringLiteral("Billing account")));
    Options accounts = {{QString(), QStringLiteral("None")}};
    // The account number is the value and the name the text; both are needed on saving, as
    // defaultBillNo and toBillCustomer.
    for (const json::object &account : m_accounts)
        accounts << qMakePair(jtext(jf(account, "account_no")), jtext(jf(account, "name")));
    form->account = dd(p["defaultBillNo"].str(), accounts, nullptr);
    form->account->setObjectName(QStringLiteral("field:defaultBillNo"));
    columnOf(box)->addWidget(form->account);

    DialogOptions options;
    options.width = 520;
    // The button works once both names hold more than spaces, a sex is chosen and the birth date
    // is either empty or a readable day.
    options.enabled = [form] {
        // The box is tested first: once it is gone, the test ends here and the pointers to its
        // fields are not followed.
        return form->box && !form->text.value(QStringLiteral("firstName"))->text().trimmed().isEmpty()
               && !form->text.value(QStringLiteral("lastName"))->text().trimmed().isEmpty()
               && !form->sex->currentData().toString().isEmpty() && form->dob().has_value();
    };
    BodyBuilder body = keptBody(form->box, redrawDialog);
    // Its presence decides the kind of write further on: with an id the record is changed, without
    // one a new record is created.
    const std::optional<QString> id = patient ? std::optional<QString>(p["id"].str()) : std::nullopt;
    const bool editing = patient.has_value();
    // Collects the inputs when the button is pressed. With the phone left empty, a registration
    // sends no "phone" at all, while an edit sends it as null.
    Action action = [this, form, id, editing] {
        json::object body;
        for (const auto &[key, label] : kTextFields) {
            const QString value = form->text.value(QString::fromUtf8(key))->text().trimmed();
            // A new record leaves empty fields out; an edit clears them.
            if (!value.isEmpty())
                body[key] = json::value_from(value);
            else if (editing)
                body[key] = nullptr;
        }
        // Replaces the typed text that the loop has just stored under "dob". An empty date is
        // skipped here, so an edit keeps the null that clears it.
        if (const QString dob = form->dob().value_or(QString()); !dob.isEmpty())
            body["dob"] = json::value_from(dob); // as typed, sent as the day it names
        body["sex"] = json::value_from(form->sex->currentData().toString());
        body["defaultBillMode"] = json::value_from(form->billMode->currentData().toString());
        const QString insurer = form->insurer->currentData().toString();
        // "None" is sent as null for a new record too, unlike the empty text fields; the two
        // account values below work the same way.
        body["insuranceName"] = insurer.isEmpty() ? json::value(nullptr) : json::value_from(insurer);
        const QString accountNo = form->account->currentData().toString();
        body["defaultBillNo"] = accountNo.isEmpty() ? json::value(nullptr) : json::value_from(accountNo);
        // Sent along with the number so that both name the same account; they are set or cleared
        // together.
        body["toBillCustomer"] = accountNo.isEmpty() ? json::value(nullptr) : json::value_from(form->account->currentText());
        return savePatient(id, std::move(body));
    };
    auto shown = guarded(this, dialog(editing ? QStringLiteral("Edit Patient") : QStringLiteral("Register Patient"), std::move(body),
                                      editing ? QStringLiteral("Save changes") : QStringLiteral("Register"), std::move(action), options));
    co_await std::move(shown);
    *redrawDialog = nullptr;
}

// Sends the form's values, then searches again and selects the saved record. When the write does
// not succeed it stops there, and list and selection stay as they are.
QCoro::Task<void> PatientsScreen::savePatient(std::optional<QString> id, json::object body)
{
    // A local of the coroutine, so the hold lasts over the awaits below, including the search
    // after the write, and ends when the coroutine does.
    auto hold = m_saving.tryHold();
    if (!hold)
        co_return; // the first one is still on its way
    // Shared between this coroutine and the write, which can outlast the screen; the reply then
    // still has somewhere to go.
    auto saved = std::make_shared<json::object>();
    // Noted before anything is sent, so a record created by this press cannot be much older.
    // findPatient uses it to tell the new record from an earlier one with the same details.
    const QDateTime sentAt = QDateTime::currentDateTimeUtc();
    // Gives the runner a way to look up whether the write arrived, with wording to match. The
    // lookup keeps its own copies of the id, values and time.
    WriteCheck check{.what = id ? QStringLiteral("the change") : QStringLiteral("the registration"),
                     .find = [this, id, body, sentAt] { return findPatient(id, body, sentAt); }};
    auto sent = guarded(this, run(
                                  [this, id, body, saved]() -> QCoro::Task<void> {
                                      // The task is returned rather than awaited in the lambda.
                                      // sendPatient takes its arguments by value, so the task owns
                                      // them and does not depend on the lambda's captures.
                                      return sendPatient(id, body, saved);
                                  },
                                  id ? QStringLiteral("Patient updated") : QStringLiteral("Patient registered"), check));
    const bool ok = co_await std::move(sent);
    if (!ok)
        co_return;
    // Awaited before the selection below: the search may clear a selection missing from its
    // results, and would otherwise do so to the record just saved.
    auto searched = guarded(this, _search());
    co_await std::move(searched);
    // Show the record as saved (the reply of a merge is the whole record).
    if (!saved->empty())
        select(*saved);
}

// Answers whether a write went through by looking for its values on the server: true if they are
// found, false if not, and none when that cannot be decided. An edit is looked up by its id, a
// registration by last name and time of creation.
QCoro::Task<std::optional<bool>> PatientsScreen::findPatient(std::optional<QString> id, json::object body, QDateTime sentAt)
{
    spawn(this, _search());
    // Whether a record holds every text that was sent.
    const auto holds = [&body](const json::object &record) {
        // Fields sent as null are passed over, so a cleared field is not part of the comparison;
        // one differing text is enough to say no.
        for (const auto &field : body)
            if (field.value().is_string() && J(record.if_contains(field.key())).str() != J(&field.value()).str())
                return false;
        return true;
    };
    if (id) {
        auto asked = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/patients/{}", *id)));
        const json::object record = co_await std::move(asked);
        co_return holds(record);
    }
    // A registration has no id to ask for yet, so the candidates come from a search by last name,
    // up to the same limit as the list.
    const QString lastName = J(body)["lastName"].str();
    auto asked = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/patients"),
                                    Query().add(QStringLiteral("limit"), kSearchLimit).add(QStringLiteral("q"), lastName)));
    const Records found = rows(co_await std::move(asked));
    // A namesake registered earlier is someone else; one registered since the press is this one.
    std::optional<bool> saved = false;
    for (const json::object &record : found) {
        if (!holds(record))
            continue;
        const std::optional<QDateTime> created = parseDate(J(record)["createdAt"].str());
        // A record with the same details but no readable creation time could be either one, so the
        // answer becomes undecided; the loop goes on, as a later record may still settle it. Five
        // seconds are allowed for clocks that differ: for a press at 10:00:30, a record created at
        // 10:00:26 counts and one from 10:00:20 does not.
        if (!created)
            saved.reset();
        else if (*created >= sentAt.addSecs(-5))
            co_return true;
    }
    co_return saved;
}

QCoro::Task<void> PatientsScreen::sendPatient(std::optional<QString> id, json::object body, std::shared_ptr<json::object> saved)
{
    // Not guarded: the write's outcome is told even when the screen has closed meanwhile (the kit's
    // runner reports it); nothing of the screen is touched after the await.
    auto request = id ? call(QStringLiteral("PATCH"), ApiPath("/api/patients/{}", *id), json::value(std::move(body)))
                      : call(QStringLiteral("POST"), ApiPath("/api/patients"), json::value(std::move(body)));
    *saved = co_await std::move(request);
}

// Opens the new-visit dialog through the function stored in visitLinks and reloads the profile
// when a visit was created. With no such function it says so and stops before anything is loaded.
QCoro::Task<void> PatientsScreen::newVisit(json::object patient)
{
    if (!visitLinks().newVisit) {
        toast(QStringLiteral("The new-visit form is not available in this build."));
        co_return;
    }
    // A list loaded earlier is used again, so this request is made at most until one has brought
    // some departments.
    if (m_departments.empty()) {
        // Only administrators read them at start-up; the dialog offers them to everyone.
        // Without them the dialog offers no department.
        auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/departments")));
        const Outcome<json::object> reply = co_await std::move(asking);
        if (reply.value)
            m_departments = rows(*reply.value);
    }
    VisitLinks::NewVisit request;
    request.screen = this;
    request.api = api();
    request.patient = std::move(patient);
    request.departments = m_departments;
    // The sites are passed under the same condition that shows the site filter; otherwise the
    // request's list is left as it is.
    if (isAdmin(m_role) && m_sites.size() >= 2)
        request.sites = m_sites;
    // Read after the wait: the links are the program's, not this screen's.
    const std::function<QCoro::Task<bool>(VisitLinks::NewVisit)> dialogFor = visitLinks().newVisit;
    // The link was tested before the wait and may have been cleared during it; calling an empty
    // function would throw.
    if (!dialogFor)
        co_return;
    // Read now because the request is moved away on the next line. The id is compared with the
    // profile shown after the dialog, since another patient may have been selected meanwhile,
    // whose profile needs no reload.
    const QString patientId = jtext(jf(request.patient, "id"));
    auto opened = guarded(this, dialogFor(std::move(request)));
    const bool created = co_await std::move(opened);
    // The profile counts and lists the new visit.
    if (created && m_profile && jtext(jf(m_profile->patient(), "id")) == patientId)
        m_profile->reload();
}
