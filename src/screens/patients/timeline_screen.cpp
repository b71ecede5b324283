/*
 * Finds patients by typed text and shows one chosen patient's visits from all sites, newest first.
 * Typing goes through a short timer into search(), which fills the result table; tapping a row
 * hands that record to open(), which starts loadVisits(). The lower area is drawn by showEntries()
 * from the stored patient, loading flag, message and visits, so code that changes these calls it
 * afterwards to make the change visible. Requests run as coroutines, and searches and visit loads
 * each take tickets so that a late reply cannot replace a newer one.
 */
#include "screens/patients/timeline_screen.h"

#include "core/api/desktop_api.h"
#include "kit/clinical_words.h"
#include "kit/columns.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TimelineScreen::TimelineScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("timelineScreen"));
    m_pause = new QTimer(this);
    // Single shot plus a restart on each change means only a pause in typing triggers a search:
    // keystrokes at 0, 100 and 200 ms give one search at about 500 ms.
    m_pause->setSingleShot(true);
    m_pause->setInterval(300);
    connect(m_pause, &QTimer::timeout, this, [this] { spawn(this, search()); });

    QVBoxLayout *page = scrollingPage(this);
    page->addWidget(webTitle(QStringLiteral("Patient Timeline"), QStringLiteral("A patient's visits at every site of the organisation")));
    TextField *field = tf(TfOptions{.hint = QStringLiteral("Search by name, patient number or phone"),
                                    .onChanged = [this](const QString &text) {
                                        m_text = text;
                                        m_pause->start();
                                    }});
    field->setObjectName(QStringLiteral("timelineSearch"));
    connect(field, &TextField::submitted, this, [this] {
        // Submitting searches at once, so the pending timer is stopped to avoid sending the same
        // text a second time.
        m_pause->stop();
        spawn(this, search());
    });
    page->addWidget(field);
    QList<Column> columns;
    columns << Column{.header = QStringLiteral("Patient No."), .flex = 2, .text = [](const json::object &p) { return jtext(jf(p, "patientCode")); }};
    columns << Column{.header = QStringLiteral("Name"), .flex = 4, .text = [](const json::object &p) { return pname(p); }, .bold = true};
    columns << Column{.header = QStringLiteral("Phone"), .flex = 2, .text = [](const json::object &p) { return jtext(jf(p, "phone")); }};
    // The tapped row is used directly as an index into m_results, so the table must show that list
    // in the same order. The bounds check ignores a row that no longer has a record.
    m_resultTable = table(columns, {}, TableOptions{.onTap = [this](int row) {
                                         if (row >= 0 && std::size_t(row) < m_results.size())
                                             open(m_results[std::size_t(row)]);
                                     }});
    m_resultTable->setObjectName(QStringLiteral("timelineResults"));
    m_resultTable->setFitToRows(false);
    m_resultTable->setFixedHeight(220);
    m_resultTable->hide();
    page->addWidget(m_resultTable);
    auto *entries = column(8);
    m_entriesHolder = columnOf(entries);
    page->addWidget(entries);
    page->addStretch();
    // Draws the initial prompt before the site list is requested, so the screen is usable while
    // that request runs.
    showEntries();
    spawn(this, loadSites());
}

TimelineScreen::~TimelineScreen() = default;

// Linear lookup by id. An unknown id is cut or padded to 8 characters and followed by dots, so
// "ab12cd34ef" becomes "ab12cd34...". This is also what appears until the site list has loaded.
QString TimelineScreen::_site(const Records &sites, const QString &siteId)
{
    for (const json::object &site : sites)
        if (jtext(jf(site, "id")) == siteId)
            return jtext(jf(site, "name"));
    return siteId.leftJustified(8, QLatin1Char(' '), true) + QStringLiteral("...");
}

Records TimelineScreen::newestFirst(Records visits)
{
    std::stable_sort(visits.begin(), visits.end(), [](const json::object &a, const json::object &b) {
        const std::optional<QDateTime> da = J(a)["createdAt"].date();
        const std::optional<QDateTime> db = J(b)["createdAt"].date();
        // Dated visits go before undated ones, and two undated visits count as equal, which keeps
        // the ordering valid for the sort. Being stable, it leaves ties in the order received:
        // undated X, 1 May, undated Y, 3 May becomes 3 May, 1 May, X, Y.
        if (!da || !db)
            return da.has_value() && !db.has_value();
        return *da > *db;
    });
    return visits;
}

QCoro::Task<void> TimelineScreen::loadSites()
{
    auto request = outcome(this, api()->listSites());
    Outcome<json::object> reply = co_await std::move(request);
    // A failed site request shows no error; the Site column simply keeps its shortened ids.
    if (!reply.value)
        co_return;
    m_sites = rows(*reply.value);
    // Visits may already be on screen, so they are redrawn to pick up the site names.
    showEntries();
}

// Takes the same delayed path as typing, but leaves the text shown in the field unchanged.
void TimelineScreen::setSearchText(const QString &text)
{
    m_text = text;
    m_pause->start();
}

QCoro::Task<void> TimelineScreen::search()
{
    // Taken before the blank check so that clearing the field also outdates a request still in
    // flight; otherwise its reply would bring the old matches back.
    const LoadTicket::Ticket ticket = m_searches.take();
    if (m_text.trimmed().isEmpty()) {
        m_results.clear();
        showResults();
        co_return;
    }
    auto request = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/patients"),
                                      Query().add(QStringLiteral("q"), m_text.trimmed()).add(QStringLiteral("limit"), 20)));
    Outcome<json::object> reply = co_await std::move(request);
    if (!m_searches.isNewest(ticket))
        co_return;
    // A failure keeps the previous matches and shows its message in the entries area. Past this
    // branch the reply's value is dereferenced without another check.
    if (reply.failure) {
        m_message = failureText(reply.failure);
        showEntries();
        co_return;
    }
    m_results = rows(*reply.value);
    m_message.reset();
    showResults();
}

void TimelineScreen::showResults()
{
    m_resultTable->setRecords(m_results);
    m_resultTable->setVisible(!m_results.empty());
}

// The patient is taken by value because the caller passes an element of m_results, which is
// cleared here before the record is handed on to loadVisits().
void TimelineScreen::open(json::object patient)
{
    m_patient = patient;
    m_entries.clear();
    m_loading = true;
    m_results.clear();
    showResults();
    showEntries();
    spawn(this, loadVisits(std::move(patient)));
}

QCoro::Task<void> TimelineScreen::loadVisits(json::object patient)
{
    const LoadTicket::Ticket ticket = m_opens.take();
    auto request = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/patients/{}/visits", jtext(jf(patient, "id")))));
    Outcome<json::object> reply = co_await std::move(request);
    // If patient A is tapped and then B, A's slower reply stops here and cannot appear under B's
    // name. The loading flag is left alone because it now belongs to B's request.
    if (!m_opens.isNewest(ticket))
        co_return;
    if (reply.failure) {
        m_message = failureText(reply.failure);
        m_loading = false;
        showEntries();
        co_return;
    }
    m_entries = newestFirst(rows(*reply.value));
    m_loading = false;
    m_message.reset();
    showEntries();
}

void TimelineScreen::showEntries()
{
    if (m_entriesBody) {
        m_entriesHolder->removeWidget(m_entriesBody);
        // deleteLater() destroys the old body only once control returns to the event loop, so it
        // is hidden now to keep it from showing beside its replacement.
        m_entriesBody->hide();
        m_entriesBody->deleteLater();
    }
    auto *body = column(8);
    m_entriesBody = body;
    // The message is independent of the states below, so it can appear above the prompt, the
    // spinner or a patient's visits.
    if (m_message) {
        QLabel *error = kitText(clipText(*m_message), TextRole::Error);
        error->setObjectName(QStringLiteral("message"));
        columnOf(body)->addWidget(error);
    }
    if (!m_patient) {
        columnOf(body)->addWidget(center(QStringLiteral("Search for a patient to see their visits across all sites.")));
    } else {
        QLabel *name = kitText(clipText(pname(*m_patient) + QStringLiteral(" · ") + jtext(jf(*m_patient, "patientCode"))),
                               TextRole::CardTitle);
        name->setObjectName(QStringLiteral("timelinePatient"));
        columnOf(body)->addWidget(name);
        if (m_loading) {
            columnOf(body)->addWidget(centredSpinner(QStringLiteral("Loading visits…")));
        } else if (m_entries.empty()) {
            columnOf(body)->addWidget(center(QStringLiteral("No visits found for this patient.")));
        } else {
            QList<Column> columns;
            columns << Column{.header = QStringLiteral("Date"), .flex = 3, .text = [](const json::object &v) { return jd(jf(v, "createdAt"), true); }};
            // Captures this rather than a copy of the sites, so each lookup reads the current
            // m_sites.
            columns << Column{.header = QStringLiteral("Site"), .flex = 3, .text = [this](const json::object &v) {
                                  return _site(m_sites, jtext(jf(v, "siteId")));
                              }};
            columns << Column{.header = QStringLiteral("Visit"), .flex = 2, .text = [](const json::object &v) { return jtext(jf(v, "visitCode")); }, .bold = true};
            columns << Column{.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &v) { return statusWords(jtext(jf(v, "visitType"))); }};
            columns << Column{.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &v) { return statusWords(jtext(jf(v, "status"))); },
                              .kind = CellKind::Badge};
            columns << Column{.header = QStringLiteral("Doctor"), .flex = 3, .text = [](const json::object &v) {
                                  // Prefers the doctor who saw the patient and falls back to the
                                  // one the visit was meant for, so a visit with only
                                  // toSeeDoctorName filled still shows a name.
                                  return jtext(jf(v, "seenByDoctorName")).isEmpty() ? jtext(jf(v, "toSeeDoctorName")) : jtext(jf(v, "seenByDoctorName"));
                              }};
            RecordsTable *visits = table(columns, m_entries);
            visits->setObjectName(QStringLiteral("timelineEntries"));
            visits->setMinimumHeight(320);
            columnOf(body)->addWidget(visits);
        }
    }
    m_entriesHolder->addWidget(body);
}
