/*
 * Shows incidents in a table, with a drop-down that narrows them to one site, a dialog that files
 * a new one and a button that moves a row on. The constructor builds the widgets and starts
 * init(), which fetches m_sites and then runs _load(). _load() gathers the rows into m_incidents
 * and render() puts them on screen. Both writes, in _status() and _report(), run under the shared
 * m_writing guard and, once they succeed, load the register again instead of patching rows.
 */
#include "screens/audit/incidents_screen.h"

#include "core/api/desktop_api.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/audit/audit_rules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using AuditRules::field;

namespace {

// Each string is both the label in the report dialog and the category value that is posted, so
// rewording one changes the data sent.
const QStringList kCategories{QStringLiteral("Medication Error"), QStringLiteral("Equipment Failure"), QStringLiteral("Specimen Handling"),
                              QStringLiteral("Safety Hazard"), QStringLiteral("Patient Fall"), QStringLiteral("Needle Stick"),
                              QStringLiteral("Lab Error"), QStringLiteral("Communication Failure"), QStringLiteral("Billing Error"),
                              QStringLiteral("Patient Complaint"), QStringLiteral("Other")};

} // namespace

// A chain in which each step's next is the status the following test matches: OPEN gives
// Investigate and INVESTIGATING, which in turn gives Resolve. CLOSED, an empty status and an
// unknown one all fall through to nullopt. The match is exact, capitals included.
std::optional<IncidentsAdminScreen::Step> IncidentsAdminScreen::stepOf(const QString &status)
{
    if (status == QLatin1String("OPEN"))
        return Step{QStringLiteral("Investigate"), QStringLiteral("INVESTIGATING")};
    if (status == QLatin1String("INVESTIGATING"))
        return Step{QStringLiteral("Resolve"), QStringLiteral("RESOLVED")};
    if (status == QLatin1String("RESOLVED"))
        return Step{QStringLiteral("Close"), QStringLiteral("CLOSED")};
    return std::nullopt;
}

// LOW ends in the last return together with an empty or unknown severity, so a new level looks
// like LOW until it gets a test here.
QPair<QColor, QColor> IncidentsAdminScreen::severityColors(const QString &severity)
{
    if (severity == QLatin1String("CRITICAL") || severity == QLatin1String("HIGH"))
        return {KitColors::red, KitColors::white};
    if (severity == QLatin1String("MEDIUM"))
        return {KitColors::neutralBg, KitColors::ink};
    return {KitColors::white, KitColors::ink};
}

QPair<QColor, QColor> IncidentsAdminScreen::statusColors(const QString &status)
{
    if (status == QLatin1String("RESOLVED") || status == QLatin1String("CLOSED"))
        return {KitColors::ink, KitColors::white};
    return {KitColors::white, KitColors::ink};
}

// The order matters: render() writes to m_messageBar, m_countLine, m_empty and m_table, which have
// no initial value in the class, so it runs after all four are created. init() starts last, and
// until its load ends the page shows a count of 0 and the empty line.
IncidentsAdminScreen::IncidentsAdminScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Incidents Register"), QStringLiteral("Track and manage clinical and operational incidents")), 1);
    QPushButton *report = btn(QStringLiteral("Report Incident"), [this] { spawn(this, _report()); },
                              {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    report->setObjectName(QStringLiteral("reportIncident"));
    m_writing.add(report);
    header->addWidget(report, 0, Qt::AlignTop);
    page->addLayout(header);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    m_siteRow = new QHBoxLayout;
    m_siteRow->addWidget(plainLabel(QStringLiteral("Site:  ")));
    page->addLayout(m_siteRow);
    buildSiteChoice();

    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0); // the card's own padding is the table's margin
    column->addWidget(kitText(QStringLiteral("Reported Incidents"), TextRole::CardTitle));
    m_countLine = kitText(QString(), TextRole::Hint);
    m_countLine->setObjectName(QStringLiteral("incidentCount"));
    column->addWidget(m_countLine);
    m_empty = center(QStringLiteral("No incidents reported."));
    m_empty->setObjectName(QStringLiteral("noIncidents"));
    column->addWidget(m_empty);
    // These repeat the labels of stepOf(), so a step renamed there has to be renamed here too.
    const QStringList steps{QStringLiteral("Investigate"), QStringLiteral("Resolve"), QStringLiteral("Close")};
    m_table = table({{.header = QStringLiteral("Category"), .flex = 2, .text = [](const json::object &r) { return field(r, "category"); }},
                     {.header = QStringLiteral("Severity"), .flex = 2, .text = [](const json::object &r) { return field(r, "severity"); },
                      .kind = CellKind::Badge, .badgeColors = [](const json::object &r) { return severityColors(field(r, "severity")); }},
                     {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return field(r, "status"); },
                      .kind = CellKind::Badge, .badgeColors = [](const json::object &r) { return statusColors(field(r, "status")); }},
                     {.header = QStringLiteral("Description"), .flex = 4, .text = [](const json::object &r) { return field(r, "description"); }},
                     {.header = QStringLiteral("Date"), .flex = 2, .text = [](const json::object &r) { return jd(jf(r, "createdAt")); }},
                     {.header = QStringLiteral("Actions"), .flex = 2,
                      .text = [](const json::object &r) {
                          // The label, the press and pressable all ask stepOf() about the row's
                          // own status, so they agree. A RESOLVED row reads "Close" and sends
                          // CLOSED; a CLOSED row has an empty label and is not pressable.
                          const auto step = stepOf(field(r, "status"));
                          return step ? step->label : QString();
                      },
                      .kind = CellKind::Button,
                      .onPress = [this](int, const json::object &r) {
                          if (const auto step = stepOf(field(r, "status")))
                              spawn(this, _status(field(r, "id"), step->next));
                      },
                      .pressable = [](const json::object &r) { return stepOf(field(r, "status")).has_value(); },
                      .labels = steps}},
                    {});
    m_table->setObjectName(QStringLiteral("incidents"));
    column->addWidget(m_table);
    page->addWidget(webCard(card));
    page->addStretch(1);
    render();
    spawn(this, init());
}

IncidentsAdminScreen::~IncidentsAdminScreen() = default;

// The sites come first because _load() under "all" sends one request per entry of m_sites, so an
// earlier load would ask for nothing.
QCoro::Task<void> IncidentsAdminScreen::init()
{
    // Sites that cannot be listed leave "All Sites" alone and the report without a site.
    auto listing = outcome(this, api()->listSites());
    Outcome<json::object> got = co_await std::move(listing);
    if (got.value)
        m_sites = rows(*got.value);
    buildSiteChoice();
    auto loading = guarded(this, _load());
    co_await std::move(loading);
}

void IncidentsAdminScreen::buildSiteChoice()
{
    // "all" shares the value space of the site ids: _load(), render() and the initial m_filter
    // rely on this same word.
    Options options{{QStringLiteral("all"), QStringLiteral("All Sites")}};
    for (const json::object &s : m_sites)
        options.append({field(s, "id"), field(s, "name")});
    QComboBox *choice = dd(m_filter, options, [this](std::optional<QString> v) {
        if (v)
            _choose(*v);
    });
    choice->setObjectName(QStringLiteral("incidentSite"));
    choice->setFixedWidth(260);
    // The first call appends the drop-down with a stretch behind it. A later call puts the new box
    // in the old one's place, so the stretch is not added twice.
    if (m_siteChoice) {
        m_siteRow->replaceWidget(m_siteChoice, choice);
        m_siteChoice->deleteLater();
    } else {
        m_siteRow->addWidget(choice);
        m_siteRow->addStretch(1);
    }
    m_siteChoice = choice;
}

// m_filter is set before the load because _load() reads it at its start. The old rows and count
// line stay on screen until that load renders.
void IncidentsAdminScreen::_choose(const QString &siteId)
{
    m_filter = siteId;
    spawn(this, _load());
}

QString IncidentsAdminScreen::_siteName(const QString &id) const
{
    for (const json::object &s : m_sites)
        if (field(s, "id") == id)
            return field(s, "name");
    return {};
}

QCoro::Task<void> IncidentsAdminScreen::_load()
{
    // Only the newest load applies, so one site's incidents never show under another's heading.
    const LoadTicket::Ticket ticket = m_loads.take();
    // The ids are copied out before the first co_await, so the loop keeps its own list even if
    // m_filter changes while it is suspended.
    QStringList ids;
    if (m_filter == QLatin1String("all")) {
        for (const json::object &s : m_sites)
            ids << field(s, "id");
    } else {
        ids << m_filter;
    }
    Records all;
    // One site after another; a site that cannot be read adds nothing.
    for (const QString &id : ids) {
        auto reading = outcome(this, call(QStringLiteral("GET"), "/api/incidents", Query{{QStringLiteral("site_id"), id}}));
        Outcome<json::object> got = co_await std::move(reading);
        // Checked after each reply because _choose() may have started another load meanwhile. If
        // site A is picked and then B, A's load stops here: its rows are dropped and it neither
        // renders nor emits loaded().
        if (!m_loads.isNewest(ticket))
            co_return;
        if (got.value)
            for (json::object &r : rows(std::move(*got.value)))
                all.push_back(std::move(r));
    }
    // A fresh list replaces the old pointer; the previous one is shared as const and is not edited
    // in place.
    m_incidents = std::make_shared<const Records>(std::move(all));
    m_error.reset();
    render();
    Q_EMIT loaded();
}

// Copies the state to the widgets and changes none of it. The table and the empty line exclude
// each other: 0 rows show the line, 1 or more the table.
void IncidentsAdminScreen::render()
{
    m_messageBar->setMessage(m_error);
    const qsizetype n = qsizetype(m_incidents->size());
    // The number goes in before the name, so a marker such as %1 inside a site name is not filled
    // in by a later arg(). With 3 rows at a site named North it reads "3 total incidents at
    // North".
    m_countLine->setText(m_filter == QLatin1String("all") ? QStringLiteral("%1 total incidents across all sites").arg(n)
                                                          : QStringLiteral("%1 total incidents at %2").arg(n).arg(_siteName(m_filter)));
    m_empty->setVisible(n == 0);
    m_table->setVisible(n > 0);
    m_table->setRows(m_incidents);
}

// Takes both strings by value so that the coroutine frame owns them: the call starts from a table
// row, which can be replaced while the request is under way.
QCoro::Task<void> IncidentsAdminScreen::_status(QString id, QString status)
{
    const json::object body = jobject({{"status", status}});
    auto moving = guarded(this, runHeld(m_writing, [this, id, body] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/incidents/{}", id), json::value(body)));
    }, QStringLiteral("Incident ") + status.toLower()));
    // A false result ends here without a reload, so the table keeps the rows it had.
    if (!co_await std::move(moving))
        co_return;
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

// Three closures work on one shared Draft: body builds the inputs that write to it, the enabled
// check reads it, and action turns it into the POST. Shared ownership keeps it alive for whichever
// closure is left last.
QCoro::Task<void> IncidentsAdminScreen::_report()
{
    // The report starts at the first site of the list, whatever the page is filtered on.
    struct Draft
    {
        QString siteId, category, severity = QStringLiteral("LOW");
        QPointer<TextField> description;
        QPointer<QWidget> body;
    };
    auto draft = std::make_shared<Draft>();
    // With no sites siteId stays empty, and the enabled check then keeps Report off.
    if (!m_sites.empty())
        draft->siteId = field(m_sites.front(), "id");
    Options sites, categories, severities{{QStringLiteral("LOW"), QStringLiteral("Low")}, {QStringLiteral("MEDIUM"), QStringLiteral("Medium")},
                                          {QStringLiteral("HIGH"), QStringLiteral("High")}, {QStringLiteral("CRITICAL"), QStringLiteral("Critical")}};
    for (const json::object &s : m_sites)
        sites.append({field(s, "id"), field(s, "name")});
    for (const QString &c : kCategories)
        categories.append({c, c});
    auto body = [this, draft, sites, categories, severities](std::function<void()> redraw) -> QWidget * {
        // A repeated call gets the widget built the first time, so typed text survives a redraw.
        if (draft->body)
            return draft->body;
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        // A drop-down that reports no choice keeps the value.
        auto keep = [redraw](QString *into) {
            // The pointer leads inside the Draft, so the Draft has to live as long as the
            // drop-downs that call this.
            return [redraw, into](std::optional<QString> v) {
                if (v) {
                    *into = *v;
                    redraw();
                }
            };
        };
        QComboBox *site = dd(draft->siteId, sites, keep(&draft->siteId));
        site->setObjectName(QStringLiteral("reportSite"));
        column->addWidget(KitLayout::labelled(*this, QStringLiteral("Site"), site));
        QComboBox *category = dd(draft->category, categories, keep(&draft->category));
        category->setObjectName(QStringLiteral("reportCategory"));
        column->addWidget(KitLayout::labelled(*this, QStringLiteral("Category"), category));
        QComboBox *severity = dd(draft->severity, severities, keep(&draft->severity));
        severity->setObjectName(QStringLiteral("reportSeverity"));
        column->addWidget(KitLayout::labelled(*this, QStringLiteral("Severity"), severity));
        draft->description = tf({.hint = QStringLiteral("Describe the incident..."), .lines = 3,
                                 .onChanged = [redraw](const QString &) { redraw(); }});
        draft->description->setObjectName(QStringLiteral("reportDescription"));
        column->addWidget(KitLayout::labelled(*this, QStringLiteral("Description"), draft->description));
        draft->body = w;
        return w;
    };
    auto action = [this, draft]() -> QCoro::Task<void> {
        // The description as typed: blanks are a description too.
        const json::object sent = jobject({{"siteId", draft->siteId}, {"category", draft->category}, {"severity", draft->severity},
                                           {"description", draft->description ? draft->description->text() : QString()}});
        // This coroutine lambda has no captures and gets everything as parameters. Parameters are
        // copied into the coroutine frame, while captures would live in the lambda object, a
        // temporary that is gone once this return is done.
        return [](IncidentsAdminScreen *self, json::object b) -> QCoro::Task<void> {
            auto sending = guarded(self, self->runHeld(self->m_writing, [self, b] {
                return discarded(self->call(QStringLiteral("POST"), "/api/incidents", json::value(b)));
            }, QStringLiteral("Incident reported")));
            if (!co_await std::move(sending))
                co_return;
            auto reload = guarded(self, self->_load());
            co_await std::move(reload);
        }(this, sent);
    };
    auto asking = guarded(this, dialog(QStringLiteral("Report Incident"), body, QStringLiteral("Report"), action,
                                       {.enabled = [draft] {
                                            return !draft->siteId.isEmpty() && !draft->category.isEmpty() && draft->description
                                                   && !draft->description->text().isEmpty();
                                        },
                                        .width = 440}));
    co_await std::move(asking);
}
