// The profile's frame, its start-up loads and the per-tab loader, the header, the visit history
// and the three read-only history tabs (admissions, adverse drug reactions, e-mails).
#include "screens/patients/patient_profile_tabs.h"

#include "core/api/api_exception.h"
#include "kit/clinical_words.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/plain_text.h"
#include "kit/small_controls.h"
#include "kit/tap_frame.h"
#include "kit/web_ui.h"
#include "screens/patients/visit_links.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// A record key as words: "billMode" reads "Bill mode".
QString keyWords(const QString &key)
{
    // Walks the key once. An underscore becomes a space, and a capital after a character that is
    // not a capital starts a new lower-case word, so "coverage_type" and "coverageType" both read
    // "Coverage type". The first letter is raised at the end, and the check there protects the
    // empty key.
    QString words;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c == QLatin1Char('_')) {
            words += QLatin1Char(' ');
        } else if (i > 0 && c.isUpper() && !key.at(i - 1).isUpper()) {
            words += QLatin1Char(' ');
            words += c.toLower();
        } else {
            words += c;
        }
    }
    if (!words.isEmpty())
        words[0] = words[0].toUpper();
    return words;
}

// A code as words: "INSURANCE" reads "Insurance", "PART_PAID" "Part paid"; any other text stays.
QString codeWords(const QString &value)
{
    // The pattern wants a leading capital followed by capitals, digits and single underscores
    // between parts. A name such as "Gold Plan" or a plain number does not match and comes back
    // untouched. A match has at least one character, so words[0] below exists. Being static, the
    // expression is built once.
    static const QRegularExpression code(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)*$"));
    if (!code.match(value).hasMatch())
        return value;
    QString words = value.toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
    words[0] = words[0].toUpper();
    return words;
}

} // namespace

namespace {

// The roles that get the Emails tab. tabLabels() checks the list, and redraw() follows the labels
// it returns, so a change here needs no second edit there.
const QStringList kAdminRoles = {QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"),
                                 QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN")};

// Both statuses count as finished for the active visit and for the "→" doctor line. The clinical
// preview in _visitsTab() tests for CLOSED alone.
bool isClosed(const QString &status) { return status == QLatin1String("CLOSED") || status == QLatin1String("DONE"); }

QLabel *note(const QString &text)
{
    // The text is clipped before it reaches the label, and the label wraps, so a long server text
    // cannot stretch the card sideways.
    QLabel *label = kitText(clipText(text), TextRole::Note);
    label->setWordWrap(true);
    return label;
}

// A white card holding a column; answers the column.
QFrame *cardOf(QWidget *content, int padding = 12) { return webCard(content, padding); }

} // namespace

PatientProfileTabs::PatientProfileTabs(DesktopApi *api, json::object patient, QString role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_patient(std::move(patient)), m_role(std::move(role))
{
    setObjectName(QStringLiteral("patientProfile"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // m_current is the ticket of the patient now shown, and the boot, tab and ledger loads compare
    // against it. It is taken before _boot starts. The redraw in between shows the frame at once,
    // with no visits and the insurance still being checked.
    m_current = m_patientLoads.take();
    redraw();
    spawn(this, _boot(m_current));
}

PatientProfileTabs::~PatientProfileTabs() = default;

QString PatientProfileTabs::_pid() const { return jtext(jf(m_patient, "id")); }

void PatientProfileTabs::setPatient(json::object patient)
{
    // The old id has to be read before the move, because _pid() looks into m_patient. The same id
    // means refreshed details of the same patient: the loaded tabs stay and nothing is drawn here.
    // Another id starts over on the visit history.
    const QString before = _pid();
    m_patient = std::move(patient);
    if (before == _pid())
        return;
    startOver(0);
}

void PatientProfileTabs::reload()
{
    // Keeps the open tab but throws away what it had loaded, so startOver() fetches that tab again
    // along with the start-up reads.
    startOver(s._tab);
}

// Shared by setPatient() and reload(). Replacing the whole state clears the loaded flags and the
// marks of running loads together, so a tab can be requested again at once.
void PatientProfileTabs::startOver(int tab)
{
    // Everything read before goes, but the ledger filters, which belong to the profile.
    State fresh;
    fresh._ledgerFrom = s._ledgerFrom;
    fresh._ledgerTo = s._ledgerTo;
    fresh._ledgerType = s._ledgerType;
    fresh._tab = tab;
    s = std::move(fresh);
    m_ledgerLoads.dropAll();
    // The new ticket makes the boot and tab loads still under way outdated; they end at their next
    // isNewest check without writing. It has to be taken before _boot and _ensure, which both pass
    // m_current on.
    m_current = m_patientLoads.take();
    redraw();
    spawn(this, _boot(m_current));
    // Tab 0 needs no load of its own, because _boot reads the visits.
    if (tab != 0)
        _ensure(tab);
}

// Turns a reply into its rows, and a failed read into an empty list, so callers need no failure
// branch. Reads that must tell a failure from an empty answer call outcome() directly, as the
// group accounts do.
QCoro::Task<Records> PatientProfileTabs::_list(QCoro::Task<json::object> request)
{
    auto load = outcome(this, std::move(request));
    Outcome<json::object> reply = co_await std::move(load);
    if (!reply.value)
        co_return Records();
    co_return rows(*reply.value);
}

// Reads visits, admission, coverage and insurance one after another and redraws as each lands, so
// the visits appear without waiting for the rest. After an await the ticket is checked before the
// state is written, since the patient may have changed meanwhile.
QCoro::Task<void> PatientProfileTabs::_boot(LoadTicket::Ticket ticket)
{
    // A copy made before the first await: setPatient() can replace m_patient while a request is
    // out, and the four requests must name the same patient.
    const QString pid = _pid();
    auto visitsCall = guarded(this, _list(call(QStringLiteral("GET"), ApiPath("/api/patients/{}/visits", pid))));
    Records visits = co_await std::move(visitsCall);
    if (!m_patientLoads.isNewest(ticket))
        co_return;
    s._visits = std::move(visits);
    redraw();

    auto admissionCall = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/patients/{}/active-admission", pid)));
    const Outcome<json::object> admission = co_await std::move(admissionCall);
    // A failed read keeps the admission as it was.
    if (admission.value) {
        if (!m_patientLoads.isNewest(ticket))
            co_return;
        // An answer without an id means the patient is not admitted, so it clears an admission
        // shown earlier.
        if (!admission.value->empty() && J(*admission.value)["id"].has())
            s._activeAdmission = *admission.value;
        else
            s._activeAdmission.reset();
        redraw();
    }

    auto coverageCall = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/patients/{}/live-coverage", pid)));
    Outcome<json::object> coverage = co_await std::move(coverageCall);
    if (!m_patientLoads.isNewest(ticket))
        co_return;
    // A failed read becomes an empty object, for which _header() leaves out the coverage block.
    s._coverage = std::move(coverage.value).value_or(json::object());
    redraw();

    auto insuranceCall = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/patients/{}/insurance-summary", pid)));
    Outcome<json::object> insurance = co_await std::move(insuranceCall);
    if (!m_patientLoads.isNewest(ticket))
        co_return;
    if (insurance.value)
        s._insurance = std::move(*insurance.value);
    // Set whether or not the insurance read succeeded, as it marks the end of the start-up reads.
    // Until then the card says it is checking.
    s._booted = true;
    redraw();
}

QCoro::Task<void> PatientProfileTabs::sent(QCoro::Task<json::object> request)
{
    // Waits for the request to end and drops the reply, so the caller gets no result back from it.
    auto reply = guarded(this, std::move(request));
    co_await std::move(reply);
}

// Opens a tab and starts its load when it has neither been loaded nor is being loaded. The tab is
// stored first, so the redraw at the end shows the right content even when nothing has to be
// fetched.
void PatientProfileTabs::_ensure(int tab)
{
    s._tab = tab;
    const bool needed = (tab == 1 && !s._labsLoaded) || ((tab == 2 || tab == 3) && !s._billingLoaded)
                        || (tab == 4 && !s._admissionsLoaded) || (tab == 5 && !s._adrLoaded)
                        || (tab == 6 && !s._hivLoaded) || (tab == 7 && !s._emailsLoaded);
    // Billing and Accounts share one load.
    const int key = tab == 3 ? 2 : tab;
    if (needed && !s.tabLoads.contains(key) && tab != 0) {
        s.tabLoads.insert(key);
        spawn(this, loadTab(key, m_current));
    }
    redraw();
}

// Fetches one tab's data for the patient the ticket stands for. The loaded flag is set after the
// data, because the labels and tabs read the data on the strength of the flag. Once set, reopening
// the tab asks nothing until startOver() clears it.
QCoro::Task<void> PatientProfileTabs::loadTab(int tab, LoadTicket::Ticket ticket)
{
    const QString pid = _pid();
    if (tab == 1) {
        auto load = guarded(this, _list(call(QStringLiteral("GET"), ApiPath("/api/patients/{}/lab-orders", pid))));
        Records labs = co_await std::move(load);
        if (!m_patientLoads.isNewest(ticket))
            co_return;
        // A new immutable list replaces the old pointer, so a holder of the previous one keeps an
        // unchanged list.
        s._labs = std::make_shared<const Records>(std::move(labs));
        s._labsLoaded = true;
    } else if (tab == 2) {
        auto invoicesLoad = guarded(this, _list(call(QStringLiteral("GET"), ApiPath("/api/patients/{}/invoices", pid))));
        // Held in a local until the accounts have arrived too. Invoices and accounts then enter
        // the state together, and the shared flag never covers only half of the data.
        Records invoices = co_await std::move(invoicesLoad);
        if (!m_patientLoads.isNewest(ticket))
            co_return;
        auto accountsCall = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/group-accounts/by-patient/{}", pid)));
        const Outcome<json::object> reply = co_await std::move(accountsCall);
        const std::exception_ptr failure = reply.failure;
        Records accounts;
        if (reply.value) {
            // Accounts with an ancPackageName are left out, here and in the fallback below.
            for (const json::object &account : J(*reply.value)["data"].objects())
                if (!J(account)["ancPackageName"].has())
                    accounts.push_back(account);
            // When "data" is not a list, rows() gets to read the reply as a whole. The test keeps
            // the two readings apart, so accounts from a "data" list are not added a second time.
            if (!J(*reply.value)["data"].isList())
                for (json::object &account : rows(*reply.value))
                    if (!J(account)["ancPackageName"].has())
                        accounts.push_back(std::move(account));
        }
        if (!m_patientLoads.isNewest(ticket))
            co_return;
        s._invoices = std::make_shared<const Records>(std::move(invoices));
        s._groupAccounts = std::move(accounts);
        // Each load starts with the refusal and the error clear.
        s._accountsForbidden = false;
        s._accountsError.reset();
        if (failure) {
            // The refusal is recognised by its text: one containing "403" sets the forbidden flag,
            // and another text is kept as the error. The account list stays empty in both cases.
            const QString text = failureText(failure);
            if (text.contains(QLatin1String("403")))
                s._accountsForbidden = true;
            else
                s._accountsError = text;
        }
        s._billingLoaded = true;
    } else if (tab == 4 || tab == 5 || tab == 7) {
        // These three tabs differ in the request and the target field, so they share the waiting
        // and the ticket check. Only the chosen branch makes its call. Reactions are looked up by
        // a query parameter, the other two by the patient's path.
        QCoro::Task<json::object> request =
            tab == 4   ? call(QStringLiteral("GET"), ApiPath("/api/patients/{}/admissions", pid))
            : tab == 5 ? call(QStringLiteral("GET"), ApiPath("/api/adverse-drug-reactions"), Query{{QStringLiteral("patient_id"), pid}})
                       : call(QStringLiteral("GET"), ApiPath("/api/patients/{}/email-logs", pid));
        auto load = guarded(this, _list(std::move(request)));
        Records list = co_await std::move(load);
        if (!m_patientLoads.isNewest(ticket))
            co_return;
        if (tab == 4) {
            s._admissions = std::move(list);
            s._admissionsLoaded = true;
        } else if (tab == 5) {
            s._adrs = std::move(list);
            s._adrLoaded = true;
        } else {
            s._emails = std::move(list);
            s._emailsLoaded = true;
        }
    } else if (tab == 6) {
        auto statusCall = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/hiv/patient-status/{}", pid)));
        Outcome<json::object> status = co_await std::move(statusCall);
        if (!m_patientLoads.isNewest(ticket))
            co_return;
        // A failed read leaves the status as it was, and the tab still counts as loaded.
        if (status.value)
            s._hiv = std::move(*status.value);
        s._hivLoaded = true;
    }
    // Clears the mark that _ensure() set. The early returns above skip this on purpose:
    // startOver() has already replaced the set, and a mark in it now may belong to a newer load of
    // the same tab.
    s.tabLoads.remove(tab);
    redraw();
}

void PatientProfileTabs::_ledgerLoad(const QString &accountId)
{
    if (s._ledgerAccountId == accountId) {
        // Tapping the open account closes its panel.
        s._ledgerAccountId.reset();
        s._ledger.clear();
        s.ledgerLoading = false;
        // Makes an answer still on its way outdated, so it cannot fill the ledger after the panel
        // has closed.
        m_ledgerLoads.dropAll();
        redraw();
        return;
    }
    s._ledgerAccountId = accountId;
    // The previous account's rows and error go before the redraw, so the new panel opens as
    // loading rather than with another account's entries.
    s._ledger.clear();
    s._ledgerError.reset();
    s.ledgerLoading = true;
    redraw();
    spawn(this, loadLedger(accountId, m_ledgerLoads.take()));
}

// The account id is taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first await.
QCoro::Task<void> PatientProfileTabs::loadLedger(QString accountId, LoadTicket::Ticket ticket)
{
    // Remembers which patient the load began for, since m_current moves on when the page starts
    // over.
    const LoadTicket::Ticket patient = m_current;
    auto request = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/group-accounts/{}/transactions", accountId)));
    Outcome<json::object> reply = co_await std::move(request);
    // Only the open account's newest load of the shown patient lands.
    if (!m_patientLoads.isNewest(patient) || !m_ledgerLoads.isNewest(ticket) || s._ledgerAccountId != accountId)
        co_return;
    if (reply.failure)
        s._ledgerError = failureText(reply.failure);
    else
        s._ledger = rows(*reply.value);
    // Cleared after the check, so an outdated answer does not end the loading display of the load
    // that replaced it.
    s.ledgerLoading = false;
    redraw();
}

void PatientProfileTabs::setLedgerFilters(const QString &from, const QString &to, const QString &type)
{
    // No request goes out: the filters are stored and the page is drawn again from what is loaded.
    // startOver() carries these three values over to the next patient.
    s._ledgerFrom = from;
    s._ledgerTo = to;
    s._ledgerType = type;
    redraw();
}

// ---- Frame -------------------------------------------------------------------------------------

QStringList PatientProfileTabs::tabLabels(const State &st, const QString &role)
{
    // The order has to match the index list in redraw(), with the role-dependent tabs last. A
    // count appears once its data is loaded, and that flag also guards the _labs and _invoices
    // pointers. Accounts shows a count only when there is at least one.
    QStringList labels;
    labels << QStringLiteral("Visit History (%1)").arg(st._visits.size());
    labels << (st._labsLoaded ? QStringLiteral("Lab Results (%1)").arg(st._labs->size()) : QStringLiteral("Lab Results"));
    labels << (st._billingLoaded ? QStringLiteral("Billing (%1)").arg(st._invoices->size()) : QStringLiteral("Billing"));
    labels << (st._billingLoaded && !st._groupAccounts.empty()
                   ? QStringLiteral("Accounts (%1)").arg(st._groupAccounts.size())
                   : QStringLiteral("Accounts"));
    labels << QStringLiteral("Admissions") << QStringLiteral("ADR History");
    if (hivCareRoles().contains(role))
        labels << QStringLiteral("HIV Care");
    if (kAdminRoles.contains(role))
        labels << QStringLiteral("Emails");
    return labels;
}

// Builds a new body from the state and swaps it for the old one. No widget is updated in place, so
// a change shows only if it reaches s before this call.
void PatientProfileTabs::redraw()
{
    auto *body = column(12);
    body->setObjectName(QStringLiteral("profileBody"));
    columnOf(body)->addWidget(_header());

    const QStringList labels = tabLabels(s, m_role);
    // The labels' positions: HIV Care is index 6 and Emails 7 only when both are present.
    QList<int> indexes = {0, 1, 2, 3, 4, 5};
    if (labels.contains(QStringLiteral("HIV Care")))
        indexes << 6;
    if (labels.contains(QStringLiteral("Emails")))
        indexes << 7;
    // A tab this role does not have falls back to the visit history. Without this, indexOf below
    // would answer -1 and no tab would be selected.
    if (!indexes.contains(s._tab))
        s._tab = 0;
    // The tab bar counts positions, while the state uses fixed tab numbers. With Emails but no HIV
    // Care, the list is 0 to 5 and then 7, so a click on position 6 opens tab 7.
    WebTabs *tabs = webTabs(labels, int(indexes.indexOf(s._tab)), [this, indexes](int i) { _ensure(indexes.value(i)); });
    tabs->setObjectName(QStringLiteral("profileTabs"));
    columnOf(body)->addWidget(tabs);

    QWidget *content = nullptr;
    switch (s._tab) {
    case 1: content = _labTab(); break;
    case 2: content = _billingTab(); break;
    case 3: content = _accountsTab(); break;
    case 4: content = _admissionsTab(); break;
    case 5: content = _adrTab(); break;
    case 6: content = _hivTab(); break;
    case 7: content = _emailsTab(); break;
    default: content = _visitsTab(); break;
    }
    content->setObjectName(QStringLiteral("tabContent"));
    columnOf(body)->addWidget(content);
    columnOf(body)->addStretch();

    if (m_body) {
        // Leaving the layout does not hide the old body, which stays a child of this page until it
        // is deleted. Hiding it keeps it from showing over the new one for that time.
        m_layout->removeWidget(m_body);
        // Later: the redraw may come from a button inside the old body.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_layout->addWidget(m_body);
}

QWidget *PatientProfileTabs::_header()
{
    // Puts visit count, active visit, admission and coverage on the left and the insurance card on
    // the right. The lines on the left appear as _boot fills in their data.
    auto *header = column(8);
    header->setObjectName(QStringLiteral("profileHeader"));
    auto *top = new QHBoxLayout;
    top->setSpacing(16);

    auto *left = column(4);
    QLabel *visits = kitText(QStringLiteral("Visits: %1").arg(s._visits.size()), TextRole::Value);
    visits->setObjectName(QStringLiteral("visitCount"));
    columnOf(left)->addWidget(visits);
    if (const std::optional<json::object> active = activeVisit(s._visits)) {
        QLabel *line = kitText(QStringLiteral("Active visit: ") + jtext(jf(*active, "visitCode")) + QStringLiteral(" · ")
                                   + statusWords(jtext(jf(*active, "status"))),
                               TextRole::Value);
        line->setObjectName(QStringLiteral("activeVisit"));
        columnOf(left)->addWidget(line);
    }
    if (s._activeAdmission) {
        const J adm(*s._activeAdmission);
        // The bed and the admission date are added only when present, so the banner can be as
        // short as the ward, or "Unknown Ward" when that is missing.
        QString text = QStringLiteral("Currently admitted — ") + (adm["wardName"].has() ? adm["wardName"].str() : QStringLiteral("Unknown Ward"));
        if (adm["bedNumber"].has())
            text += QStringLiteral(" · Bed ") + adm["bedNumber"].str();
        if (adm["admissionDate"].has())
            text += QStringLiteral(" · since ") + jd(adm["admissionDate"].value());
        QLabel *banner = toneBadge(clipText(text), KitColors::Tones::orange);
        banner->setObjectName(QStringLiteral("admissionBanner"));
        columnOf(left)->addWidget(banner, 0, Qt::AlignLeft);
    }
    if (s._coverage && !s._coverage->empty()) {
        auto *coverage = column(0);
        coverage->setObjectName(QStringLiteral("coverageBlock"));
        columnOf(coverage)->addWidget(kitText(QStringLiteral("Coverage"), TextRole::Caption));
        // Shows whatever plain fields the answer holds, without a fixed list, so a new field
        // appears by itself. Nested objects and lists are skipped, having no one-line form. A
        // "billMode" of "PART_PAID" becomes "Bill mode" and "Part paid".
        for (const auto &field : *s._coverage) {
            const json::value &v = field.value();
            if (v.is_object() || v.is_array())
                continue;
            columnOf(coverage)->addWidget(kvLine(keyWords(QString::fromUtf8(field.key().data(), qsizetype(field.key().size()))),
                                                 codeWords(jtext(v))));
        }
        columnOf(left)->addWidget(coverage);
    }
    top->addWidget(left, 1);

    // The insurance card.
    auto *insurance = column(2);
    insurance->setObjectName(QStringLiteral("insuranceCard"));
    columnOf(insurance)->addWidget(kitText(QStringLiteral("Insurance"), TextRole::Caption));
    // Three states: still checking until _booted, then the policy when hasInsurance is set,
    // otherwise the line for no insurance. Testing _booted first keeps that last line from showing
    // before the answer is in.
    if (!s._booted) {
        columnOf(insurance)->addWidget(note(QStringLiteral("Checking insurance…")));
    } else if (s._insurance && J(*s._insurance)["hasInsurance"].flag()) {
        const J ins(*s._insurance);
        columnOf(insurance)->addWidget(kvLine(QStringLiteral("Insurer"), ins["insurerName"].str()));
        columnOf(insurance)->addWidget(kvLine(QStringLiteral("Policy"), ins["policy"]["policyNumber"].str()));
        // The percent sign is added only to a value that exists: 80 reads "80%", and a missing
        // value leaves the line empty rather than a lone sign.
        columnOf(insurance)->addWidget(kvLine(QStringLiteral("Covered"), ins["coveragePercentage"].has()
                                                                         ? ins["coveragePercentage"].str() + QStringLiteral("%")
                                                                         : QString()));
        columnOf(insurance)->addWidget(kvLine(QStringLiteral("Patient pays"), ins["patientPercentage"].has()
                                                                              ? ins["patientPercentage"].str() + QStringLiteral("%")
                                                                              : QString()));
    } else {
        columnOf(insurance)->addWidget(note(QStringLiteral("No active insurance on record.")));
    }
    QFrame *insuranceFrame = cardOf(insurance, 10);
    insuranceFrame->setMinimumWidth(220);
    top->addWidget(insuranceFrame, 0, Qt::AlignTop);
    columnOf(header)->addLayout(top);
    return header;
}

// ---- Visit history -------------------------------------------------------------------------

std::optional<json::object> PatientProfileTabs::activeVisit(const Records &visits)
{
    // Takes the first visit in list order that is neither CLOSED nor DONE, without comparing
    // dates, so the order of the list decides when several are open. No open visit, or an empty
    // list, gives nothing.
    for (const json::object &visit : visits)
        if (!isClosed(jtext(jf(visit, "status"))))
            return visit;
    return std::nullopt;
}

QString PatientProfileTabs::visitPreview(const QString &preview)
{
    // The text is not shortened here. One of 80 characters or more gets an ellipsis before the
    // closing quote, while one of 79 is simply quoted.
    return QStringLiteral("\"") + preview + (preview.size() >= 80 ? QStringLiteral("…\"") : QStringLiteral("\""));
}

QString PatientProfileTabs::moreVisitsText(qsizetype count, int limit)
{
    if (count <= limit)
        return {};
    // With 45 visits and a limit of 20, 25 remain and the text offers 20 of them; at a limit of 40
    // it offers the last 5. At or below the limit the text is empty, and _visitsTab() then leaves
    // the button out.
    const qsizetype remaining = count - limit;
    return QStringLiteral("Show %1 more of %2 remaining visits").arg(qMin<qsizetype>(20, remaining)).arg(remaining);
}

QWidget *PatientProfileTabs::_visitsTab()
{
    auto *tab = column(6);
    if (s._visits.empty()) {
        columnOf(tab)->addWidget(note(QStringLiteral("No visits found.")));
        return tab;
    }
    // The smaller of the two, so the loop stays inside the list when there are fewer visits than
    // the limit allows.
    const qsizetype shown = qMin<qsizetype>(qsizetype(s._visits.size()), s._visitLimit);
    for (qsizetype i = 0; i < shown; ++i) {
        const json::object &visit = s._visits.at(std::size_t(i));
        const J v(visit);
        const QString id = v["id"].str();
        const QString status = v["status"].str();
        // The handler keeps the id by value, because the visit record can be replaced by a later
        // load.
        auto *card = new TapFrame([this, id] { _openVisit(id); });
        card->setObjectName(QStringLiteral("visitCard"));
        card->setProperty("kit", "card");
        auto *lines = new QVBoxLayout(card);
        lines->setContentsMargins(12, 10, 12, 10);
        lines->setSpacing(4);
        auto *first = new QHBoxLayout;
        first->setSpacing(8);
        QLabel *code = kitText(v["visitCode"].str(), TextRole::ListTitle);
        first->addWidget(code);
        first->addWidget(webBadge(statusWords(status)));
        first->addStretch();
        lines->addLayout(first);
        lines->addWidget(note(statusWords(v["visitType"].str()) + QStringLiteral(" · ") + jd(v["createdAt"].value(), true)));
        // The doctor who saw the patient takes precedence. The one still to be seen is named only
        // while the visit is open, since the arrow would mislead on a finished one.
        if (v["seenByDoctorName"].has())
            lines->addWidget(note(QStringLiteral("Dr. ") + v["seenByDoctorName"].str()));
        else if (v["toSeeDoctorName"].has() && !isClosed(status))
            lines->addWidget(note(QStringLiteral("→ ") + v["toSeeDoctorName"].str()));
        if (status == QLatin1String("CLOSED") && (v["clinicalPreview"].has() || v["primaryDx"].has())) {
            QList<QWidget *> items;
            if (v["clinicalPreview"].has()) {
                QLabel *preview = note(visitPreview(v["clinicalPreview"].str()));
                preview->setObjectName(QStringLiteral("clinicalPreview"));
                items << preview;
            }
            // The diagnosis is read only as an object. The code and its separator go in front of
            // the description when there is a code; otherwise the description stands alone.
            if (v["primaryDx"].isObject()) {
                const J dx = v["primaryDx"];
                QString text = dx["icdCode"].has() ? dx["icdCode"].str() + QStringLiteral(" · ") : QString();
                text += dx["description"].str();
                QLabel *label = plainLabel(clipText(text));
                label->setProperty("kit", "noteLink");
                label->setObjectName(QStringLiteral("primaryDx"));
                items << label;
            }
            lines->addWidget(flowRow(items, 10));
        }
        columnOf(tab)->addWidget(card);
    }
    const QString more = moreVisitsText(qsizetype(s._visits.size()), s._visitLimit);
    if (!more.isEmpty()) {
        QPushButton *button = btn(more, [this] {
            // The step matches the 20 in moreVisitsText(), so the button adds as many cards as it
            // announces; change them together. The limit lives in the state, so it survives
            // redraws and startOver() resets it.
            s._visitLimit += 20;
            redraw();
        });
        button->setObjectName(QStringLiteral("moreVisits"));
        columnOf(tab)->addWidget(button, 0, Qt::AlignLeft);
    }
    return tab;
}

void PatientProfileTabs::_openVisit(const QString &visitId)
{
    // The page closes by the workspace's back action; nothing here reloads afterwards.
    openVisitPage(this, api(), visitId, m_role);
}

// ---- Admissions, reactions, e-mails --------------------------------------------------------

QWidget *PatientProfileTabs::_admissionsTab()
{
    // This check has to come before the one for an empty list: while the first read is out the
    // list is empty too, and the tab would claim there are no admissions.
    if (tabBusy(4) && !s._admissionsLoaded)
        return center(QStringLiteral("Loading admission history…"));
    if (s._admissions.empty())
        return center(QStringLiteral("No admissions on record\nThis patient has not been admitted through the system yet."));
    auto *tab = column(6);
    for (const json::object &record : s._admissions) {
        const J a(record);
        auto *content = column(6);
        auto *head = new QHBoxLayout;
        QString title = a["wardName"].has() ? a["wardName"].str() : QStringLiteral("Unknown Ward");
        if (a["bedNumber"].has())
            title += QStringLiteral(" — Bed ") + a["bedNumber"].str();
        head->addWidget(kitText(clipText(title), TextRole::ListTitle), 1);
        const QString status = a["status"].str();
        // ADMITTED gets the orange badge and TRANSFERRED its own word in grey; any other status
        // reads as discharged.
        QLabel *badge = status == QLatin1String("ADMITTED")
                            ? toneBadge(QStringLiteral("Currently Admitted"), KitColors::Tones::orange)
                            : toneBadge(status == QLatin1String("TRANSFERRED") ? QStringLiteral("Transferred") : QStringLiteral("Discharged"),
                                        KitColors::Tones::grey);
        badge->setObjectName(QStringLiteral("admissionStatus"));
        head->addWidget(badge);
        columnOf(content)->addLayout(head);
        QList<QWidget *> facts;
        if (a["admissionDate"].has())
            facts << note(QStringLiteral("Admitted: ") + jd(a["admissionDate"].value()));
        if (a["dischargeDate"].has())
            facts << note(QStringLiteral("Discharged: ") + jd(a["dischargeDate"].value()));
        // The plural follows the number: 1 gives "1 day", while 0 and 3 give "0 days" and "3
        // days".
        if (a["days"].has())
            facts << note(QStringLiteral("Length of stay: ") + a["days"].str() + QStringLiteral(" day")
                          + (a["days"].num() == 1 ? QString() : QStringLiteral("s")));
        if (a["doctorName"].has())
            facts << note(QStringLiteral("Admitting doctor: ") + a["doctorName"].str());
        if (a["legacyAdmissionNo"].has())
            facts << note(QStringLiteral("Admission No: ") + a["legacyAdmissionNo"].str());
        // The facts are collected first so that a record with none of them gets no empty row.
        if (!facts.isEmpty())
            columnOf(content)->addWidget(flowRow(facts, 16));
        if (a["diagnosis"].has())
            columnOf(content)->addWidget(kitText(clipText(QStringLiteral("Diagnosis: ") + a["diagnosis"].str()), TextRole::Body));
        if (a["dischargeSummary"].has())
            columnOf(content)->addWidget(note(QStringLiteral("Discharge Summary: ") + a["dischargeSummary"].str()));
        if (a["dischargeInstructions"].has())
            columnOf(content)->addWidget(note(QStringLiteral("Instructions: ") + a["dischargeInstructions"].str()));
        QFrame *card = cardOf(content);
        card->setObjectName(QStringLiteral("admissionCard"));
        columnOf(tab)->addWidget(card);
    }
    return tab;
}

namespace {

const KitColors::Tone &severityTone(const QString &severity)
{
    // The last return covers moderate reactions and also any severity not named here, so an
    // unfamiliar code still gets a tone. The caller receives a reference to a shared tone, not a
    // copy.
    if (severity == QLatin1String("MILD"))
        return KitColors::Tones::severityMild;
    if (severity == QLatin1String("SEVERE"))
        return KitColors::Tones::severitySevere;
    if (severity == QLatin1String("LIFE_THREATENING"))
        return KitColors::Tones::severityLifeThreatening;
    return KitColors::Tones::severityModerate;
}

} // namespace

QWidget *PatientProfileTabs::_adrTab()
{
    // The same order as in _admissionsTab(): loading first, then empty, so a pending read is not
    // taken for a clean history.
    if (tabBusy(5) && !s._adrLoaded)
        return center(QStringLiteral("Loading ADR history…"));
    if (s._adrs.empty())
        return center(QStringLiteral("No adverse drug reactions on record\nADRs can be reported from the pharmacy dispensation history."));
    auto *tab = column(6);
    for (const json::object &record : s._adrs) {
        const J r(record);
        auto *content = column(6);
        auto *head = new QHBoxLayout;
        head->addWidget(kitText(clipText(QStringLiteral("⚠ ") + r["drugName"].str()), TextRole::ListTitle), 1);
        const QString severity = r["severity"].str();
        QLabel *badge = toneBadge(statusWords(severity), severityTone(severity));
        badge->setObjectName(QStringLiteral("severity"));
        head->addWidget(badge);
        columnOf(content)->addLayout(head);
        QLabel *description = kitText(clipText(r["reactionDescription"].str()), TextRole::Body);
        description->setWordWrap(true);
        columnOf(content)->addWidget(description);
        if (r["actionTaken"].has())
            columnOf(content)->addWidget(note(QStringLiteral("Action taken: ") + r["actionTaken"].str()));
        QList<QWidget *> foot;
        // A report without a reporter's name is credited to "Staff", so the line never ends after
        // the colon for want of the field.
        QLabel *reporter = note(QStringLiteral("Reported by: ") + (r["reporterName"].has() ? r["reporterName"].str() : QStringLiteral("Staff")));
        reporter->setObjectName(QStringLiteral("reporter"));
        foot << reporter << note(jd(r["createdAt"].value(), true));
        if (r["flaggedOnPatient"].flag())
            foot << toneBadge(QStringLiteral("Flagged on patient"), KitColors::Tones::flag);
        columnOf(content)->addWidget(flowRow(foot, 12));
        QFrame *card = cardOf(content);
        card->setObjectName(QStringLiteral("adrCard"));
        columnOf(tab)->addWidget(card);
    }
    return tab;
}

QWidget *PatientProfileTabs::_emailsTab()
{
    // Loading is tested before the empty list here as well, so the text for no e-mails waits for
    // the answer.
    if (tabBusy(7) && !s._emailsLoaded)
        return center(QStringLiteral("Loading emails…"));
    if (s._emails.empty())
        return center(QStringLiteral("No emails sent to this patient yet."));
    auto *tab = column(6);
    for (const json::object &record : s._emails) {
        const J e(record);
        auto *content = column(6);
        auto *head = new QHBoxLayout;
        head->addWidget(kitText(clipText(e["subject"].str()), TextRole::ListTitle), 1);
        head->addWidget(note(jd(e["sentAt"].value(), true)));
        columnOf(content)->addLayout(head);
        QString sender = QStringLiteral("Sent by: ") + e["senderName"].str();
        if (e["template"].has())
            sender += QStringLiteral(" · Template: ") + statusWords(e["template"].str());
        QLabel *senderLine = note(sender);
        senderLine->setObjectName(QStringLiteral("sender"));
        columnOf(content)->addWidget(senderLine);
        // Passes a limit of its own, 20000, where the other texts use clipText's default, because
        // a message body may run far longer than a note. The body goes into a fold, which keeps
        // the list of e-mails readable.
        QLabel *body = kitText(clipText(e["body"].str(), 20000), TextRole::Note);
        body->setWordWrap(true);
        body->setObjectName(QStringLiteral("emailBody"));
        auto *fold = new Collapsible(QStringLiteral("View message"), body, false);
        columnOf(content)->addWidget(fold);
        QFrame *card = cardOf(content);
        card->setObjectName(QStringLiteral("emailCard"));
        columnOf(tab)->addWidget(card);
    }
    return tab;
}
