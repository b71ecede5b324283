#include "screens/theatre/specialty_screen.h"

#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// ---- Shared display helpers ---------------------------------------------------------------------

namespace SpecialtyText {

QString n(const json::value *value)
{
    return Money::of(value).rounded().grouped();
}

QString ten(const json::value *value)
{
    const QString text = jtext(value);
    return text.size() >= 10 ? text.left(10) : text;
}

QString loc(const QDateTime &moment)
{
    const QDateTime local = moment.toLocalTime();
    const json::value iso(local.toString(Qt::ISODateWithMs).toStdString());
    return QStringLiteral("%1/%2/%3, %4").arg(local.date().month()).arg(local.date().day()).arg(local.date().year()).arg(webTime(iso));
}

QString loc(const json::value *value)
{
    const std::optional<QDateTime> moment = J(value).date();
    return moment ? loc(*moment) : QString();
}

std::optional<double> number(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\s*-?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    return text.trimmed().toDouble();
}

} // namespace SpecialtyText

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

const QStringList kQueueRoles = {QStringLiteral("CASHIER"), QStringLiteral("ACCOUNTANT"), QStringLiteral("SITE_ADMIN"),
                                 QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER")};

QString patientText(const json::object &p)
{
    return QStringLiteral("%1 %2 (%3)").arg(text(p, "firstName"), text(p, "lastName"), text(p, "patientCode"));
}

} // namespace

// ---- The page ----------------------------------------------------------------------------------

SpecialtyScreen::SpecialtyScreen(DesktopApi *api, QString role, std::optional<QString> sessionSite, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role)), m_sessionSite(std::move(sessionSite))
{
    setObjectName(QStringLiteral("specialty"));
    m_search = tf(TfOptions{.hint = QStringLiteral("Search patient by name or code...")});
    m_search->setObjectName(QStringLiteral("patientSearch"));
    m_search->setParent(this);
    m_search->hide();
    m_page = scrollingPage(this);
    rebuild();
    spawn(this, _loadStatus());
    spawn(this, _loadSites());
}

const QList<QPair<QString, QString>> &SpecialtyScreen::services()
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("DENTAL"), QStringLiteral("Dentistry")},
        {QStringLiteral("MENTAL_ZEZAZO"), QStringLiteral("Mental health")},
        {QStringLiteral("EYE"), QStringLiteral("Eye care")},
        {QStringLiteral("NUTRITION"), QStringLiteral("Nutrition")},
        {QStringLiteral("SPECIALIST"), QStringLiteral("Specialist")},
        {QStringLiteral("ANC"), QStringLiteral("Antenatal and postnatal")},
        {QStringLiteral("VACCINATION"), QStringLiteral("Vaccination")},
        {QStringLiteral("HOME_CARE"), QStringLiteral("Home care")},
    };
    return table;
}

QString SpecialtyScreen::labelOf(const QString &code)
{
    for (const auto &[c, label] : services())
        if (c == code)
            return label;
    return code;
}

bool SpecialtyScreen::seesChargeQueue(const QString &role) { return kQueueRoles.contains(role); }

QCoro::Task<json::object> SpecialtyScreen::_call(QString method, ApiPath path, std::optional<json::value> body, Query query)
{
    return call(std::move(method), std::move(path), std::move(query), std::move(body));
}

QCoro::Task<bool> SpecialtyScreen::_run(Action action, QString success)
{
    const QPointer<SpecialtyScreen> self(this);
    m_busy = true;
    rebuild();
    std::exception_ptr failure;
    bool tabGone = false;
    try {
        co_await action();
    } catch (const ScreenClosed &) {
        // The tab that started the action went away; the page, if it is still there, says nothing.
        tabGone = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw ScreenClosed();
    m_busy = false;
    if (!tabGone) {
        if (failure) {
            m_message = QStringLiteral("Not saved: ") + failureText(failure);
            m_messageIsError = true;
        } else {
            m_message = success;
            m_messageIsError = false;
        }
    }
    rebuild();
    co_return !failure && !tabGone;
}

QCoro::Task<void> SpecialtyScreen::_loadStatus()
{
    auto got = outcome(this, _call(QStringLiteral("GET"), "/api/specialty/status"));
    Outcome<json::object> reply = co_await std::move(got);
    if (reply.value) {
        m_status = std::move(*reply.value);
        m_loadFailed = false;
    } else {
        m_status.reset();
        m_loadFailed = true;
    }
    rebuild();
}

QCoro::Task<void> SpecialtyScreen::_loadSites()
{
    // The patient search looks among the patients of the site the user works at: the site list
    // holds every site, and its first is the main hospital's.
    auto got = guarded(this, sessionSiteIdIfAny(api(), m_sessionSite));
    const QString site = co_await std::move(got);
    if (!site.isEmpty())
        m_siteId = site;
}

QCoro::Task<std::optional<QString>> SpecialtyScreen::_ask(QString prompt)
{
    auto *field = tf();
    field->setObjectName(QStringLiteral("askField"));
    const QPointer<TextField> kept(field);
    auto asking = ask(prompt, [kept](std::function<void()>) -> QWidget * { return kept.data(); }, QStringLiteral("OK"),
                      DialogOptions{.width = 360});
    const bool pressed = co_await std::move(asking);
    const QString typed = kept ? kept->text() : QString();
    if (kept)
        kept->deleteLater();
    if (!pressed || typed.isEmpty())
        co_return std::nullopt;
    co_return typed;
}

bool SpecialtyScreen::_on(const QString &code) const
{
    return m_status && J(*m_status)["enabled"][code]["enabled"].flag();
}

bool SpecialtyScreen::_perm(const QString &code, const QString &action) const
{
    return m_status && J(*m_status)["allowed"][code][action].flag();
}

QStringList SpecialtyScreen::visibleServices() const
{
    QStringList out;
    for (const auto &[code, label] : services())
        if (_on(code) && _perm(code, QStringLiteral("read")))
            out << code;
    return out;
}

QCoro::Task<void> SpecialtyScreen::_toggle(QString code)
{
    const bool on = _on(code);
    auto first = _ask(QStringLiteral("Name of the clinical reviewer approving ") + labelOf(code) + QStringLiteral(":"));
    const std::optional<QString> reviewer = co_await guarded(this, std::move(first));
    if (!reviewer)
        co_return;
    auto second = _ask(QStringLiteral("Approval reference or reason:"));
    const std::optional<QString> reason = co_await guarded(this, std::move(second));
    if (!reason)
        co_return;
    const QPointer<SpecialtyScreen> self(this);
    const json::object body{{"specialty", code.toStdString()}, {"enabled", !on}, {"reviewerName", reviewer->toStdString()},
                            {"reason", reason->toStdString()}};
    auto running = _run(
        [self, body]() -> QCoro::Task<void> {
            auto posting = guarded(self.data(), self->_call(QStringLiteral("POST"), "/api/specialty/enable", json::value(body)));
            co_await std::move(posting);
            co_await self->_loadStatus();
        },
        QStringLiteral("Updated"));
    co_await guarded(this, std::move(running));
}

QCoro::Task<void> SpecialtyScreen::search()
{
    const QString typed = m_search->text().trimmed();
    if (typed.size() < 2)
        co_return;
    const LoadTicket::Ticket ticket = m_searches.take();
    Query query;
    query.add(QStringLiteral("q"), typed);
    if (m_siteId)
        query.add(QStringLiteral("siteId"), *m_siteId);
    auto got = outcome(this, _call(QStringLiteral("GET"), "/api/patients", std::nullopt, query));
    Outcome<json::object> reply = co_await std::move(got);
    if (!m_searches.isNewest(ticket))
        co_return;
    m_results = reply.value ? rows(*reply.value) : Records();
    rebuild();
}

void SpecialtyScreen::choose(const json::object &patient)
{
    m_searches.dropAll();
    m_patient = patient;
    m_results.clear();
    m_search->setText(QString());
    m_tab = 0;
    rebuild();
}

void SpecialtyScreen::clearPatient()
{
    m_patient.reset();
    rebuild();
}

void SpecialtyScreen::setTab(int tab)
{
    m_tab = tab;
    rebuild();
}

QWidget *SpecialtyScreen::approvalCard()
{
    QWidget *box = column(0);
    box->setObjectName(QStringLiteral("approval"));
    QVBoxLayout *layout = columnOf(box);
    layout->addWidget(kitText(QStringLiteral("Service approval"), TextRole::CardTitle));
    const bool canManage = m_status && J(*m_status)["canManage"].flag();
    for (const auto &[code, label] : services()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("service:") + code);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 8, 0, 8);
        h->addWidget(kitText(label, TextRole::Body));
        QLabel *badge = _on(code) ? toneBadge(QStringLiteral("Enabled"), KitColors::Tones::green) : webBadge(QStringLiteral("Off"));
        badge->setObjectName(QStringLiteral("serviceState"));
        h->addWidget(badge);
        const QString reviewer = J(*m_status)["enabled"][code]["reviewer"].str();
        if (J(*m_status)["enabled"][code]["reviewer"].isString() && !reviewer.isEmpty()) {
            QLabel *who = kitText(QStringLiteral("Reviewer: ") + reviewer, TextRole::Note);
            who->setObjectName(QStringLiteral("reviewer"));
            h->addWidget(who);
        }
        h->addStretch(1);
        if (canManage) {
            QPushButton *toggle = btn(_on(code) ? QStringLiteral("Turn off") : QStringLiteral("Enable"),
                                      m_busy ? std::function<void()>() : [this, code] { spawn(this, _toggle(code)); });
            toggle->setObjectName(QStringLiteral("toggle"));
            h->addWidget(toggle);
        }
        layout->addWidget(row);
        layout->addWidget(kitRule());
    }
    return webCard(box, 16);
}

QWidget *SpecialtyScreen::patientBlock()
{
    QWidget *block = column(6);
    block->setObjectName(QStringLiteral("patientBlock"));
    QVBoxLayout *layout = columnOf(block);
    layout->addWidget(kitText(QStringLiteral("Patient"), TextRole::Value));
    if (!m_patient) {
        layout->addWidget(m_search);
        m_search->show();
        if (!m_results.empty()) {
            QWidget *list = column(0);
            list->setObjectName(QStringLiteral("results"));
            int shown = 0;
            for (const json::object &p : m_results) {
                if (shown++ == 8)
                    break;
                QPushButton *row = btn(patientText(p), [this, p] { choose(p); });
                row->setObjectName(QStringLiteral("result"));
                columnOf(list)->addWidget(row);
            }
            layout->addWidget(webCard(list, 4));
        }
        QPushButton *go = btn(QStringLiteral("Search"), [this] { spawn(this, search()); });
        go->setObjectName(QStringLiteral("search"));
        layout->addWidget(go, 0, Qt::AlignLeft);
        return block;
    }
    m_search->hide();
    m_search->setParent(this);
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(8, 4, 4, 4);
    QLabel *who = kitText(patientText(*m_patient), TextRole::Body);
    who->setObjectName(QStringLiteral("chosenPatient"));
    h->addWidget(who, 1);
    QPushButton *clear = btn(QStringLiteral("✕"), [this] { clearPatient(); });
    clear->setObjectName(QStringLiteral("clearPatient"));
    clear->setToolTip(QStringLiteral("Clear the patient"));
    clear->setAccessibleName(QStringLiteral("Clear the patient"));
    h->addWidget(clear);
    layout->addWidget(webCard(row));
    return block;
}

QWidget *SpecialtyScreen::makeTab(const QString &code)
{
    const json::object &p = *m_patient;
    if (code == QLatin1String("DENTAL"))
        return new SpecialtyDental(this, p, _perm(code, QStringLiteral("write")));
    if (code == QLatin1String("ANC"))
        return new SpecialtyAnc(this, p, _perm(code, QStringLiteral("write")));
    if (code == QLatin1String("VACCINATION"))
        return new SpecialtyVacc(this, p, _perm(code, QStringLiteral("write")));
    if (code == QLatin1String("HOME_CARE"))
        return new SpecialtyHomeCare(this, p);
    return new SpecialtyAssess(this, p, code, _perm(code, QStringLiteral("write")));
}

void SpecialtyScreen::rebuild()
{
    const KeepFocus keepFocus(this);
    QWidget *view = column(16);
    QVBoxLayout *layout = columnOf(view);
    // Widgets kept across redraws leave the old view before it goes.
    for (QWidget *kept : {static_cast<QWidget *>(m_serviceTab), static_cast<QWidget *>(m_consent), static_cast<QWidget *>(m_queue)})
        if (kept) {
            kept->hide();
            kept->setParent(this);
        }
    if (m_search->parentWidget() != this) {
        m_search->hide();
        m_search->setParent(this);
    }
    if (!m_status) {
        QLabel *state = center(m_loadFailed ? QStringLiteral("Clinical services could not be loaded. Check the connection and try again.")
                                            : QStringLiteral("Loading clinical services…"));
        state->setObjectName(QStringLiteral("statusState"));
        layout->addWidget(webCard(state, 24));
        layout->addStretch(1);
        m_body = swapView(m_page, m_body, view, 1);
        return;
    }
    layout->addWidget(webTitle(QStringLiteral("Specialty clinical services"),
                               QStringLiteral("Each service must be approved by a clinical reviewer before it can be used for real patients. "
                                              "Scores and flags are prompts for the clinician, not decisions.")));
    if (m_message) {
        QLabel *line = kitText(*m_message, m_messageIsError ? TextRole::Error : TextRole::Success);
        line->setObjectName(QStringLiteral("message"));
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    layout->addWidget(approvalCard());
    if (seesChargeQueue(m_role)) {
        if (!m_queue)
            m_queue = new SpecialtyChargeQueue(this);
        layout->addWidget(m_queue);
        m_queue->show();
    }
    const QStringList visible = visibleServices();
    if (m_tab >= visible.size())
        m_tab = 0;
    if (visible.isEmpty()) {
        QLabel *none = kitText(QStringLiteral("No clinical service is enabled for your role yet."), TextRole::Hint);
        none->setObjectName(QStringLiteral("noService"));
        layout->addWidget(none);
        layout->addStretch(1);
        m_body = swapView(m_page, m_body, view, 1);
        return;
    }
    layout->addWidget(patientBlock());
    if (m_patient) {
        const QString pid = text(*m_patient, "id");
        if (m_consentKey != QStringLiteral("c") + pid || !m_consent) {
            delete m_consent;
            m_consent = new SpecialtyConsent(this, *m_patient);
            m_consentKey = QStringLiteral("c") + pid;
        }
        layout->addWidget(m_consent);
        m_consent->show();
        QStringList labels;
        for (const QString &code : visible)
            labels << labelOf(code);
        WebTabs *tabs = webTabs(labels, m_tab, [this](int i) { setTab(i); });
        tabs->setObjectName(QStringLiteral("serviceTabs"));
        layout->addWidget(tabs);
        const QString code = visible.at(m_tab);
        if (m_serviceTabKey != code + pid || !m_serviceTab) {
            delete m_serviceTab;
            m_serviceTab = makeTab(code);
            m_serviceTab->setObjectName(QStringLiteral("tab:") + code);
            m_serviceTabKey = code + pid;
        }
        layout->addWidget(m_serviceTab);
        m_serviceTab->show();
    } else {
        delete m_serviceTab;
        delete m_consent;
        m_serviceTabKey.clear();
        m_consentKey.clear();
    }
    layout->addStretch(1);
    m_body = swapView(m_page, m_body, view, 1);
}

// ---- The tabs' base ------------------------------------------------------------------------------

SpecialtyTab::SpecialtyTab(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent)
    : QWidget(parent), m_page(page), m_patient(std::move(patient)), m_pid(jtext(jf(m_patient, "id"))), m_canWrite(canWrite)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

QCoro::Task<json::object> SpecialtyTab::call(QString method, ApiPath path, std::optional<json::value> body, Query query)
{
    auto sending = guarded(this, m_page->_call(std::move(method), std::move(path), std::move(body), std::move(query)));
    co_return co_await std::move(sending);
}

QCoro::Task<bool> SpecialtyTab::write(Action action, QString success)
{
    std::optional<BusyGuard::Hold> hold = m_writes.tryHold();
    if (!hold || !m_page)
        co_return false;
    writingChanged();
    auto running = guarded(this, m_page->_run(std::move(action), std::move(success)));
    const bool done = co_await std::move(running);
    hold.reset();
    writingChanged();
    co_return done;
}

QPushButton *SpecialtyTab::writeButton(const QString &label, std::function<void()> onPressed, bool primary, bool enabled)
{
    QPushButton *b = m_page->btn(label, std::move(onPressed), WebKit::BtnOptions{.primary = primary});
    // Set before the guard notes it: the guard gives this state back when a write ends.
    b->setEnabled(enabled);
    m_writes.add(b);
    return b;
}

void SpecialtyTab::setContent(QWidget *content)
{
    const KeepFocus keepFocus(this);
    m_content = swapView(m_layout, m_content, webCard(content, 16));
}

// ---- Dental chart --------------------------------------------------------------------------------

using TheatreFormat::labelled;
using TheatreFormat::lineRow;

namespace {
const QStringList kFindings = {QStringLiteral("ZEZAZOY"), QStringLiteral("CARIES"), QStringLiteral("FILLED"), QStringLiteral("CROWN"),
                               QStringLiteral("MISSING"), QStringLiteral("EXTRACTED"), QStringLiteral("ROOT_CANAL"), QStringLiteral("IMPLANT"),
                               QStringLiteral("FRACTURED"), QStringLiteral("MOBILE"), QStringLiteral("IMPACTED"), QStringLiteral("OTHER")};

json::value orNull(const QString &value) { return value.isEmpty() ? json::value(nullptr) : json::value(value.toStdString()); }
} // namespace

SpecialtyDental::SpecialtyDental(SpecialtyScreen *page, json::object patient, bool canWrite, QWidget *parent)
    : SpecialtyTab(page, std::move(patient), canWrite, parent)
{
    m_tooth = page->tf(WebKit::TfOptions{.hint = QStringLiteral("16"), .width = 80});
    m_tooth->setObjectName(QStringLiteral("tooth"));
    m_tooth->setParent(this);
    m_procedure = page->tf(WebKit::TfOptions{.hint = QStringLiteral("Optional"), .width = 200});
    m_procedure->setObjectName(QStringLiteral("procedure"));
    m_procedure->setParent(this);
    rebuild();
    spawn(this, _load());
    spawn(this, _loadVisits());
    spawn(this, _loadCatalogue());
}

json::object SpecialtyDental::addBody(const QString &pid, const QString &tooth, const QString &finding, const QString &procedure,
                                      const QString &catalogueId, const QString &visitId)
{
    return json::object{{"patientId", pid.toStdString()},
                        {"tooth", tooth.toStdString()},
                        {"finding", finding.toStdString()},
                        {"planStatus", procedure.isEmpty() ? "FINDING" : "PLANNED"},
                        {"procedureName", orNull(procedure)},
                        {"serviceCatalogId", orNull(catalogueId)},
                        {"visitId", orNull(visitId)}};
}

QString SpecialtyDental::visitLabel(const json::object &visit)
{
    QString code = text(visit, "visitCode");
    if (!J(visit)["visitCode"].has())
        code = text(visit, "id").left(8);
    QString label = code + QStringLiteral(" - ") + text(visit, "status");
    if (!J(visit)["hasOpenInvoice"].flag())
        label += QStringLiteral(" (no open invoice)");
    return label;
}

QString SpecialtyDental::chargeLabel(const QString &chargeStatus)
{
    if (chargeStatus == QLatin1String("NONE"))
        return QStringLiteral("Not charged");
    if (chargeStatus == QLatin1String("REQUESTED"))
        return QStringLiteral("Charge requested");
    return QStringLiteral("Charged");
}

void SpecialtyDental::setVisit(const QString &id)
{
    m_visitId = id;
    rebuild();
}

void SpecialtyDental::setCatalogue(const QString &id)
{
    m_catalogueId = id;
    rebuild();
}

void SpecialtyDental::setFinding(const QString &code)
{
    if (!code.isEmpty())
        m_finding = code;
    rebuild();
}

QCoro::Task<void> SpecialtyDental::_load()
{
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/specialty/dental/patients/{}", m_pid)));
    Outcome<json::object> reply = co_await std::move(got);
    if (reply.value)
        m_record = std::move(*reply.value);
    else
        m_record.reset();
    rebuild();
}

QCoro::Task<void> SpecialtyDental::_loadVisits()
{
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/specialty/patients/{}/visits", m_pid)));
    Outcome<json::object> reply = co_await std::move(got);
    if (!reply.value)
        co_return;
    m_visits = rows(*reply.value);
    if (m_visits.size() == 1)
        m_visitId = text(m_visits.front(), "id");
    rebuild();
}

QCoro::Task<void> SpecialtyDental::_loadCatalogue()
{
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/service-catalog"));
    Outcome<json::object> reply = co_await std::move(got);
    if (!reply.value)
        co_return;
    m_catalogue = rows(*reply.value, {QStringLiteral("data"), QStringLiteral("items")});
    rebuild();
}

QCoro::Task<void> SpecialtyDental::add()
{
    const json::object body = addBody(m_pid, m_tooth->text(), m_finding, m_procedure->text(), m_catalogueId, m_visitId);
    const QPointer<SpecialtyDental> self(this);
    auto writing = write(
        [self, body]() -> QCoro::Task<void> {
            auto posting = self->call(QStringLiteral("POST"), "/api/specialty/dental/entries", json::value(body));
            co_await std::move(posting);
            self->m_tooth->setText(QString());
            self->m_procedure->setText(QString());
            co_await self->_load();
        },
        QStringLiteral("Recorded"));
    co_await std::move(writing);
}

QCoro::Task<void> SpecialtyDental::complete(QString id)
{
    const QPointer<SpecialtyDental> self(this);
    auto writing = write(
        [self, id]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), ApiPath("/api/specialty/dental/entries/{}/complete", id));
            co_await self->_load();
        },
        QStringLiteral("Treatment completed. Request the charge for the cashier."));
    co_await std::move(writing);
}

QCoro::Task<void> SpecialtyDental::requestCharge(json::object entry)
{
    const QPointer<SpecialtyDental> self(this);
    const QString id = text(entry, "id");
    std::optional<json::value> body;
    if (!J(entry)["visitId"].has())
        body = json::value(json::object{{"visitId", m_visitId.toStdString()}});
    auto writing = write(
        [self, id, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), ApiPath("/api/specialty/dental/entries/{}/request-charge", id), body);
            co_await self->_load();
        },
        QStringLiteral("Charge requested; a cashier will post it"));
    co_await std::move(writing);
}

void SpecialtyDental::rebuild()
{
    QWidget *content = column(10);
    QVBoxLayout *layout = columnOf(content);
    if (canWrite()) {
        Options findings;
        for (const QString &f : kFindings)
            findings.append({f, f});
        QComboBox *finding = m_page->dd(m_finding, findings, [this](std::optional<QString> v) { setFinding(v.value_or(QString())); });
        finding->setObjectName(QStringLiteral("finding"));
        Options visits{{QString(), QStringLiteral("No visit selected")}};
        for (const json::object &v : m_visits)
            visits.append({text(v, "id"), visitLabel(v)});
        QComboBox *visit = m_page->dd(m_visitId, visits, [this](std::optional<QString> v) { setVisit(v.value_or(QString())); });
        visit->setObjectName(QStringLiteral("visit"));
        Options catalogue{{QString(), QStringLiteral("None")}};
        for (const json::object &c : m_catalogue)
            catalogue.append({text(c, "id"), text(c, "name")});
        QComboBox *service = m_page->dd(m_catalogueId, catalogue, [this](std::optional<QString> v) { setCatalogue(v.value_or(QString())); });
        service->setObjectName(QStringLiteral("catalogue"));
        QPushButton *addButton = writeButton(QStringLiteral("Add"), [this] { spawn(this, add()); }, true);
        addButton->setObjectName(QStringLiteral("add"));
        layout->addWidget(flowRow({labelled(QStringLiteral("Tooth (FDI)"), m_tooth), labelled(QStringLiteral("Finding"), finding),
                                   labelled(QStringLiteral("Planned procedure"), m_procedure), labelled(QStringLiteral("Visit"), visit),
                                   labelled(QStringLiteral("Catalogue service"), service), addButton}));
    }
    const json::object record = m_record.value_or(json::object());
    QList<QWidget *> teeth;
    for (const auto &entry : J(record)["chart"].object()) {
        if (!entry.value().is_object())
            continue;
        const json::object &e = entry.value().get_object();
        QWidget *box = column(2);
        QLabel *head = kitText(QStringLiteral("<b>Tooth %1</b>: %2").arg(text(e, "tooth").toHtmlEscaped(), text(e, "finding").toHtmlEscaped()),
                               TextRole::Body);
        head->setTextFormat(Qt::RichText);
        columnOf(box)->addWidget(head);
        QString state = text(e, "planStatus");
        if (J(e)["procedureName"].has())
            state += QStringLiteral(" - ") + text(e, "procedureName");
        columnOf(box)->addWidget(kitText(state, TextRole::Note));
        QFrame *card = webCard(box, 8);
        card->setObjectName(QStringLiteral("tooth"));
        teeth << card;
    }
    if (!teeth.isEmpty())
        layout->addWidget(flowRow(teeth));
    const Records plan = jl(jf(record, "plan"));
    if (!plan.empty()) {
        layout->addWidget(kitText(QStringLiteral("Treatment plan"), TextRole::Value));
        for (const json::object &e : plan) {
            const QString what = J(e)["procedureName"].has() ? text(e, "procedureName") : text(e, "finding");
            QLabel *line = kitText(QStringLiteral("Tooth %1: %2 (%3)").arg(text(e, "tooth"), what, text(e, "planStatus")), TextRole::Body);
            line->setObjectName(QStringLiteral("planRow"));
            QList<QWidget *> trailing;
            if (canWrite()) {
                const QString id = text(e, "id");
                QPushButton *done = writeButton(QStringLiteral("Complete"), [this, id] { spawn(this, complete(id)); }, false,
                                                !text(e, "procedureName").isEmpty());
                done->setObjectName(QStringLiteral("complete"));
                trailing << done;
            }
            layout->addWidget(lineRow(line, trailing));
        }
    }
    for (const json::object &e : jl(jf(record, "history"))) {
        if (text(e, "planStatus") != QLatin1String("COMPLETED") || !J(e)["serviceCatalogId"].has())
            continue;
        QLabel *line = kitText(QStringLiteral("Completed: tooth %1 %2").arg(text(e, "tooth"), text(e, "procedureName")), TextRole::Body);
        line->setObjectName(QStringLiteral("completedRow"));
        QLabel *badge = webBadge(chargeLabel(text(e, "chargeStatus")));
        badge->setObjectName(QStringLiteral("chargeState"));
        QList<QWidget *> trailing{badge};
        if (canWrite() && text(e, "chargeStatus") == QLatin1String("NONE") && (J(e)["visitId"].has() || !m_visitId.isEmpty())) {
            QPushButton *charge = writeButton(QStringLiteral("Request charge"), [this, e] { spawn(this, requestCharge(e)); });
            charge->setObjectName(QStringLiteral("requestCharge"));
            trailing << charge;
        }
        layout->addWidget(lineRow(line, trailing));
    }
    setContent(content);
}

// ---- Dental charge queue -------------------------------------------------------------------------

SpecialtyChargeQueue::SpecialtyChargeQueue(SpecialtyScreen *page, QWidget *parent) : SpecialtyTab(page, json::object(), false, parent)
{
    setObjectName(QStringLiteral("chargeQueue"));
    rebuild();
    spawn(this, _load());
}

QString SpecialtyChargeQueue::rowText(const json::object &charge)
{
    return QStringLiteral("%1: %2 (tooth %3) - %4")
        .arg(text(charge, "patientName"), text(charge, "serviceName"), text(charge, "tooth"), SpecialtyText::n(jf(charge, "price")));
}

QCoro::Task<void> SpecialtyChargeQueue::_load()
{
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/specialty/dental/charges"));
    Outcome<json::object> reply = co_await std::move(got);
    m_charges = reply.value ? rows(*reply.value) : Records();
    rebuild();
}

QCoro::Task<void> SpecialtyChargeQueue::post(QString id)
{
    const QPointer<SpecialtyChargeQueue> self(this);
    auto writing = write(
        [self, id]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), ApiPath("/api/specialty/dental/entries/{}/post-charge", id));
            co_await self->_load();
        },
        QStringLiteral("Posted to the visit invoice"));
    co_await std::move(writing);
}

void SpecialtyChargeQueue::rebuild()
{
    if (m_charges.empty()) {
        if (m_content) {
            m_content->hide();
            m_content->deleteLater();
            m_content = nullptr;
        }
        return;
    }
    QWidget *content = column(4);
    QVBoxLayout *layout = columnOf(content);
    layout->addWidget(kitText(QStringLiteral("Dental charges waiting to be posted"), TextRole::CardTitle));
    // Painted cards: hundreds of waiting charges cost no widget each.
    CardSpec spec;
    spec.title = [](const json::object &c) { return rowText(c); };
    spec.fitLines = true;
    spec.buttons = [this](const json::object &) { return QList<CardButton>{CardButton{QStringLiteral("Post to invoice"), !writing()}}; };
    spec.onButton = [this](int, const json::object &c, int) { spawn(this, post(text(c, "id"))); };
    auto *list = new CardList(spec, m_charges);
    list->setObjectName(QStringLiteral("charges"));
    list->setFixedHeight(std::min(list->cardsHeight() + 4, 420));
    layout->addWidget(list);
    setContent(content);
}
