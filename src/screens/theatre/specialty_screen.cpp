/*
 * Draws the specialty page from its members and runs the page's requests. A state change the page
 * shows ends in rebuild(), which builds a new view from m_status, m_patient, m_results and m_tab
 * and swaps it for the old one, while the search field and the long-lived panels are moved across.
 * User actions go through _run(), which owns the busy flag and the message line; loads and
 * searches store their own outcome instead. Until _loadStatus() has filled m_status only a state
 * line is drawn, because the rest of the page reads that object.
 */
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
#include "screens/theatre/specialty_anc.h"
#include "screens/theatre/specialty_assess.h"
#include "screens/theatre/specialty_charge_queue.h"
#include "screens/theatre/specialty_consent.h"
#include "screens/theatre/specialty_dental.h"
#include "screens/theatre/specialty_home_care.h"
#include "screens/theatre/specialty_vacc.h"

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

// No check is made that the text is a date. "2025-03-07T14:05:00Z" gives "2025-03-07", the day as
// written and not moved to local time; a text under ten characters comes back whole.
QString ten(const json::value *value)
{
    const QString text = jtext(value);
    return text.size() >= 10 ? text.left(10) : text;
}

// The date is put together by hand as month/day/year without leading zeros, so it does not follow
// the system locale. The time part comes from webTime(), which gets the moment already converted
// to local time.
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

// The three values go in with one arg() call, so a "%2" inside a name stays as it is; chained
// calls would replace it.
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
    // The search field is made once, before the first rebuild(), which uses m_search without a
    // null check. It is a hidden child of the page until patientBlock() places it, so typed text
    // survives redraws.
    m_search = tf(TfOptions{.hint = QStringLiteral("Search patient by name or code...")});
    m_search->setObjectName(QStringLiteral("patientSearch"));
    m_search->setParent(this);
    m_search->hide();
    m_page = scrollingPage(this);
    // The first draw shows the loading line, as m_status is still empty. The two loads are
    // independent and may end in either order; a search sent before the site is known carries no
    // siteId.
    rebuild();
    spawn(this, _loadStatus());
    spawn(this, _loadSites());
}

// The table is static, so the returned reference stays valid and callers may loop over it
// directly.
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

// A code that is not in the table is its own label, so a heading is never blank for an unknown
// service.
QString SpecialtyScreen::labelOf(const QString &code)
{
    for (const auto &[c, label] : services())
        if (c == code)
            return label;
    return code;
}

// The comparison is exact, letter case included. rebuild() does not even create the queue widget
// for other roles.
bool SpecialtyScreen::seesChargeQueue(const QString &role) { return kQueueRoles.contains(role); }

// The body comes before the query here, while call() takes them the other way round.
QCoro::Task<json::object> SpecialtyScreen::_call(QString method, ApiPath path, std::optional<json::value> body, Query query)
{
    return call(std::move(method), std::move(path), std::move(query), std::move(body));
}

// A failure ends here: it becomes the message line and a false result, not an exception for the
// caller. When the starting tab has gone, the earlier message is left alone and the result is
// false too.
QCoro::Task<bool> SpecialtyScreen::_run(Action action, QString success)
{
    const QPointer<SpecialtyScreen> self(this);
    m_busy = true;
    rebuild();
    // The exception is only stored in the handler. Its text goes into a member, and members may be
    // touched only after the check below has shown that the page still exists.
    std::exception_ptr failure;
    bool tabGone = false;
    try {
        // A lambda coroutine reads its captures from the closure object. `action` is a by-value
        // parameter, so the closure lives in this coroutine's frame until the await is over.
        co_await action();
    } catch (const ScreenClosed &) {
        // The tab that started the action went away; the page, if it is still there, says nothing.
        tabGone = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The page can be deleted during the await. Everything below uses its members, so the
    // coroutine leaves by exception instead of returning a result.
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

// A failed load drops the earlier status as well, so the page shows the error line and not old
// permissions. The chosen patient is kept, and a later load can show it again.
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
    // An empty id leaves m_siteId unset, and search() then leaves the parameter out. No redraw is
    // needed, since rebuild() does not read this member.
    if (!site.isEmpty())
        m_siteId = site;
}

QCoro::Task<std::optional<QString>> SpecialtyScreen::_ask(QString prompt)
{
    auto *field = tf();
    field->setObjectName(QStringLiteral("askField"));
    // The field is made here so that its text can be read after the dialog has closed. If it was
    // deleted along the way, the pointer is null and the answer counts as empty.
    const QPointer<TextField> kept(field);
    auto asking = ask(prompt, [kept](std::function<void()>) -> QWidget * { return kept.data(); }, QStringLiteral("OK"),
                      DialogOptions{.width = 360});
    const bool pressed = co_await std::move(asking);
    const QString typed = kept ? kept->text() : QString();
    if (kept)
        kept->deleteLater();
    // Cancel and an empty answer give the same result, so callers need one test to stop a chain of
    // questions.
    if (!pressed || typed.isEmpty())
        co_return std::nullopt;
    co_return typed;
}

// False while no status is loaded, so callers need not test for that themselves.
bool SpecialtyScreen::_on(const QString &code) const
{
    return m_status && J(*m_status)["enabled"][code]["enabled"].flag();
}

// Says what the role may do, whether or not the service is switched on; visibleServices() combines
// this with _on().
bool SpecialtyScreen::_perm(const QString &code, const QString &action) const
{
    return m_status && J(*m_status)["allowed"][code][action].flag();
}

// m_tab is an index into this list, not into services(): with only DENTAL and ANC visible, ANC is
// tab 1 although it is sixth in the table.
QStringList SpecialtyScreen::visibleServices() const
{
    QStringList out;
    for (const auto &[code, label] : services())
        if (_on(code) && _perm(code, QStringLiteral("read")))
            out << code;
    return out;
}

// Reviewer and reason are asked for when switching off as well as on, and stopping at either
// question sends nothing.
QCoro::Task<void> SpecialtyScreen::_toggle(QString code)
{
    // Read before the questions, so the request asks for the opposite of what the pressed button
    // showed, even if the status is reloaded while a dialog is open.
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
    // The status is read again inside the action, so the badges are up to date before _run()
    // reports success. A failed reload is recorded in m_loadFailed and does not turn the action
    // into a failure.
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
    // Under two characters after trimming, no request is sent and the earlier results stay.
    const QString typed = m_search->text().trimmed();
    if (typed.size() < 2)
        co_return;
    // The ticket is taken before the request, so late replies can be told apart. If the reply for
    // "an" arrives after "anna" was searched, its ticket is no longer the newest and it is
    // dropped.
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
    // A search reply still on its way must not fill m_results again after the choice.
    m_searches.dropAll();
    // Copied before m_results is cleared, since the argument may refer to an element of that list.
    m_patient = patient;
    m_results.clear();
    m_search->setText(QString());
    m_tab = 0;
    rebuild();
}

// With a service visible, the redraw deletes the consent panel and the service tab, and anything
// typed in them goes too.
void SpecialtyScreen::clearPatient()
{
    m_patient.reset();
    rebuild();
}

// An index past the end is accepted here; rebuild() sets it back to 0.
void SpecialtyScreen::setTab(int tab)
{
    m_tab = tab;
    rebuild();
}

// Must be called with m_status filled: the reviewer lookup dereferences it without a test.
// rebuild() returns before this call when there is no status.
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
        // While an action runs the button is built with an empty callback, so it cannot start a
        // second switch.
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
        // Placing the field makes it a child of this view. The next rebuild() has to take it back
        // before the view is replaced, or it would be deleted with it.
        layout->addWidget(m_search);
        m_search->show();
        if (!m_results.empty()) {
            QWidget *list = column(0);
            list->setObjectName(QStringLiteral("results"));
            int shown = 0;
            for (const json::object &p : m_results) {
                // The count is compared before it is raised: the eighth patient sees 7 and is
                // drawn, the ninth sees 8 and ends the loop.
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

// Needs a chosen patient. Services without a class of their own, such as EYE or NUTRITION, share
// SpecialtyAssess, which is given the code to pick its templates and records.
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
    // m_loadFailed tells a failed load from one still running. This early return also protects the
    // code below, which dereferences m_status.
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
    // The list can shrink when a service is turned off. With three services and tab 2 open, a drop
    // to two gives 2 >= 2 and so tab 0, which keeps at(m_tab) below in range.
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
        // The panel is kept while the patient stays the same, together with what it has loaded.
        // The null test covers a panel deleted in the meantime, as the pointer is a QPointer.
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
        // Only one service tab is kept. Going from ANC to DENTAL and back changes the key twice,
        // so the ANC tab is built anew and loads again.
        if (m_serviceTabKey != code + pid || !m_serviceTab) {
            delete m_serviceTab;
            m_serviceTab = makeTab(code);
            m_serviceTab->setObjectName(QStringLiteral("tab:") + code);
            m_serviceTabKey = code + pid;
        }
        layout->addWidget(m_serviceTab);
        m_serviceTab->show();
    } else {
        // The QPointers become null by themselves; the keys must be cleared by hand to match.
        delete m_serviceTab;
        delete m_consent;
        m_serviceTabKey.clear();
        m_consentKey.clear();
    }
    layout->addStretch(1);
    m_body = swapView(m_page, m_body, view, 1);
}
