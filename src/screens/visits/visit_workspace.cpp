/*
 * Shows one visit with a header, a strip of tabs and the selected tab's content, and sends the
 * header's status changes, deletion and corrections. redraw() builds a new page from the stored
 * state, after parking the long-lived inputs and panels under a hidden stash so that they outlive
 * the old page. _load() replaces the visit, refreshes or drops the kept panels and then starts
 * _loadExtras() for the lists behind the tab counts. The first redraw() starts after the inputs
 * and the scroll area exist and, once a visit is there, requests the feature flags that add
 * optional tabs.
 */
#include "screens/visits/visit_workspace.h"
#include "core/grants.h"

#include "core/api/desktop_api.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/leave_guard.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/visit_look.h"
#include "kit/web_ui.h"
#include "screens/audit/record_correction.h"
#include "screens/visits/visit_clinical_fields.h"
#include "screens/visits/visit_critical_alerts.h"
#include "screens/visits/visit_custom_forms_tab.h"
#include "screens/visits/visit_documentation_status.h"
#include "screens/visits/visit_flow.h"
#include "screens/visits/visit_hiv_tab.h"
#include "screens/visits/visit_panel.h"
#include "screens/visits/visit_physio_tab.h"
#include "screens/visits/visit_workflow_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString str(const json::object &record, const char *key) { return J(record)[key].str(); }

// One input is made for each key. The key finds the input in _vitalCtl and forms its object name,
// such as "vital:pulse".
const QStringList kVitalKeys{
    QStringLiteral("temperature"), QStringLiteral("bloodPressure"), QStringLiteral("pulse"),
    QStringLiteral("respiratoryRate"), QStringLiteral("spO2"),      QStringLiteral("weight"),
    QStringLiteral("height"),      QStringLiteral("muac"),          QStringLiteral("headCircumference"),
};

// The comparison is exact, including case, so "doctor" does not match "DOCTOR".
bool oneOf(const QString &role, std::initializer_list<const char *> roles)
{
    for (const char *r : roles)
        if (role == QLatin1String(r))
            return true;
    return false;
}

} // namespace

// Makes the inputs that live as long as the page, then the scroll area, and then draws and loads.
// The stash has to come first because keep() moves each new input into it.
VisitWorkspace::VisitWorkspace(DesktopApi *api, QString visitId, QString role, std::function<void()> onBack,
                               QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_visitId(std::move(visitId)), m_role(std::move(role)),
      m_onBack(std::move(onBack))
{
    // A hidden child of the page: inputs parked in it are not visible but stay owned, and go when
    // the page goes.
    m_stash = new QWidget(this);
    m_stash->hide();
    for (const QString &key : kVitalKeys) {
        TfOptions options;
        // Blood pressure is two numbers with a slash, as in 120/80, so it is the one vital that is
        // not a number field.
        options.number = key != QLatin1String("bloodPressure");
        if (key == QLatin1String("bloodPressure"))
            options.hint = QStringLiteral("120/80");
        options.width = 200;
        // The BMI line follows the typing; the form itself stays as it is under the typist.
        options.onChanged = [this](const QString &) {
            showBmi();
            showVitalMessages();
        };
        TextField *field = tf(options);
        // Its message shows once the nurse moves on, not while the value is still being typed.
        QObject::connect(field->lineEdit(), &QLineEdit::editingFinished, this, [this, key] {
            // redraw() moves the fields between parents, and losing the focus that way can also
            // end an edit. That is not the nurse leaving the field, so it must not bring up a
            // message.
            if (m_redrawing)
                return;
            m_vitalsLeft.insert(key);
            showVitalMessages();
        });
        field->setObjectName(QStringLiteral("vital:") + key);
        keep(field);
        _vitalCtl.insert(key, field);
    }
    _triageNotesCtl = tf(TfOptions{.lines = 3});
    _triageNotesCtl->setObjectName(QStringLiteral("triageNotes"));
    keep(_triageNotesCtl);
    // Triage typed and not saved yet: leaving the visit, signing out or closing asks first.
    LeaveGuard::watch(this, [this] {
        // Without a loaded visit, or with a closed one, there is no triage left to save, so
        // nothing is reported as unsaved.
        if (_visit.empty() || _closed())
            return QStringList();
        // Blanks alone do not count as typed; one non-blank vital or note is enough.
        bool typed = !_triageNotesCtl->text().trimmed().isEmpty();
        for (TextField *field : std::as_const(_vitalCtl))
            typed = typed || !field->text().trimmed().isEmpty();
        return typed ? QStringList{QStringLiteral("Triage")} : QStringList();
    });
    // The note's 72 fields, in the order the save walks them.
    QList<LabelKey> noteKeys;
    // The general blocks come first and the extra fields after them; _noteCtl is filled in this
    // same order.
    for (const auto &block : ClinicalFields::generalBlocks())
        noteKeys += block.second;
    noteKeys += allClinicalExtraFields();
    static const QStringList threeLines{QStringLiteral("complaints"), QStringLiteral("clinicalNotes"),
                                        QStringLiteral("assessment"), QStringLiteral("plan")};
    // Kinds are collected from the paediatric and gynaecology sections; a key found in neither is
    // treated as 't' below.
    QHash<QString, QChar> kinds;
    for (const auto *section : {&ClinicalFields::paediatrics(), &ClinicalFields::gynaecology()})
        for (const ClinicalGroup &g : *section)
            for (const ClinicalField &field : g.fields)
                kinds.insert(field.key, field.kind);
    for (const auto &[label, key] : noteKeys) {
        const QChar kind = kinds.value(key, QLatin1Char('t'));
        // The four keys listed above get three lines whatever their kind. Of the rest, kind 'i'
        // gets a single line and the others two, so "plan" has 3 lines and a key without a known
        // kind has 2.
        TextField *field = tf(TfOptions{.lines = threeLines.contains(key) ? 3 : kind == QLatin1Char('i') ? 1 : 2});
        field->setObjectName(QStringLiteral("note:") + key);
        keep(field);
        // The fields are held twice: the list keeps the order, and the map finds a field by its
        // key.
        _noteCtl.append({key, field});
        m_noteByKey.insert(key, field);
    }
    _dxCtl = tf(TfOptions{.hint = QStringLiteral("Search diagnosis by name or ICD code…"),
                          .onChanged = [this](const QString &t) { spawn(this, searchDx(t)); }});
    _dxCtl->setObjectName(QStringLiteral("dxSearch"));
    keep(_dxCtl);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop that shows nothing: it follows the focus
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    // This must follow the creation of the scroll area and the inputs, since redraw() uses both
    // without testing them.
    redraw();
    spawn(this, _load());
}

// The members are destroyed before QWidget deletes its children. An editingFinished sent during
// that deletion would run a handler that uses m_vitalsLeft after it is gone, so the connections
// are cut here, while the members still exist.
VisitWorkspace::~VisitWorkspace()
{
    // The kept fields go with the page and lose the focus on the way: nothing of the page may
    // answer them any more.
    for (TextField *field : std::as_const(_vitalCtl))
        if (field && field->lineEdit())
            QObject::disconnect(field->lineEdit(), nullptr, this, nullptr);
}

// Changing the parent takes the widget out of the page it was shown on, so deleting that page no
// longer deletes the widget.
void VisitWorkspace::keep(QWidget *field)
{
    field->setParent(m_stash);
}

// ---- Loading ----------------------------------------------------------------------------------

QCoro::Task<void> VisitWorkspace::_load()
{
    // Loads are not serialised; only the newest one's reply is applied.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto request = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/visits/{}", m_visitId)));
    Outcome<json::object> loaded = co_await std::move(request);
    // An overtaken reply is dropped before it can touch the visit, the panels or the loading
    // state.
    if (!m_loads.isNewest(ticket))
        co_return;
    _loading = false;
    if (loaded.value) {
        // Replaced before the loop below, because panelContext() reads the new visit to decide
        // which panels still fit.
        _visit = std::move(*loaded.value);
        // The panels made so far read their data again in place; one made for another patient,
        // site or visit type goes, and its tab makes a fresh one that reads its own.
        for (auto &[prefix, kept] : m_panels) {
            if (!kept.panel)
                continue;
            if (kept.context != panelContext(prefix)) {
                kept.panel->hide();
                kept.panel->deleteLater();
                // deleteLater() leaves the widget alive until the event loop runs, so the pointer
                // is emptied now; otherwise the redraw below would park and show the outgoing
                // panel again.
                kept.panel = nullptr;
            } else if (auto *panel = qobject_cast<VisitPanel *>(kept.panel.data())) {
                panel->refresh();
            }
        }
        // The reloaded visit lists the invoice made for it.
        if (!jl(J(_visit)["invoices"].value()).empty())
            m_madeInvoiceId.reset();
        // The diagnoses are part of the visit's own record, while prescriptions, orders and
        // history come from _loadExtras().
        _diagnoses = jl(J(_visit)["diagnoses"].value());
        _error.reset();
        redraw();
        // Started after the redraw, so the visit itself is visible while the slower lists are
        // still on their way. It reads the patient id from the _visit stored above.
        spawn(this, _loadExtras());
    } else {
        // The visit loaded earlier is left in place: redraw() then shows the message under its
        // header. If there is no visit yet, the page shows just the message and the way back to
        // the queue.
        _error = failureText(loaded.failure);
        redraw();
    }
}

// Turns a failed read into an empty list, so that one failing request does not stop the others in
// _loadExtras(). Callers cannot tell a failure from an empty answer.
QCoro::Task<Records> VisitWorkspace::_safe(QCoro::Task<json::object> request)
{
    auto reading = outcome(this, std::move(request));
    Outcome<json::object> reply = co_await std::move(reading);
    if (!reply.value)
        co_return Records();
    co_return rows(*reply.value, {QStringLiteral("data"), QStringLiteral("rows")});
}

// Reads the visit's prescriptions, lab orders and radiology orders, and the patient's other visits
// when the visit names a patient.
QCoro::Task<void> VisitWorkspace::_loadExtras()
{
    const QString pid = str(_visit, "patientId");
    const Query byVisit{{QStringLiteral("visit_id"), m_visitId}};
    // The reads run together; their results are applied in one redraw.
    QCoro::Task<Records> rx = _safe(call(QStringLiteral("GET"), ApiPath("/api/prescription-items"), byVisit));
    QCoro::Task<Records> labs = _safe(call(QStringLiteral("GET"), ApiPath("/api/visits/{}/lab-orders", m_visitId)));
    QCoro::Task<Records> rad = _safe(call(QStringLiteral("GET"), ApiPath("/api/radiology-orders"), byVisit));
    std::optional<QCoro::Task<Records>> others;
    // The path needs a patient id, so without one the request is not made and the optional stays
    // empty.
    if (!pid.isEmpty())
        others.emplace(_safe(call(QStringLiteral("GET"), ApiPath("/api/patients/{}/visits", pid))));
    Records rxItems = co_await std::move(rx);
    Records labOrders = co_await std::move(labs);
    Records radOrders = co_await std::move(rad);
    std::optional<Records> history;
    if (others) {
        Records all = co_await std::move(*others);
        // The patient's list can include the visit on screen, which is taken out here because
        // tabLabels() adds one for it. From a reply of four visits including this one, three are
        // kept and the tab reads "History (4)".
        Records kept;
        for (json::object &v : all)
            if (str(v, "id") != m_visitId)
                kept.push_back(std::move(v));
        history = std::move(kept);
    }
    // Assigned after all the awaits, so a redraw that happens in between still sees the earlier
    // lists, not a mixture.
    _rxItems = std::move(rxItems);
    _labOrders = std::move(labOrders);
    _radOrders = std::move(radOrders);
    // When no history was requested, the list held so far is left alone.
    if (history)
        _history = std::move(*history);
    redraw();
}

// Reads two unrelated things in turn, the patient's group accounts and the site's settings, and
// redraws after each. Without a patient id the first is skipped and the second still runs.
QCoro::Task<void> VisitWorkspace::_loadFlags()
{
    const QString pid = patientId();
    if (!pid.isEmpty()) {
        auto accounts = _safe(call(QStringLiteral("GET"), ApiPath("/api/group-accounts/by-patient/{}", pid)));
        const Records list = co_await std::move(accounts);
        bool group = false;
        // A single account without an ancPackageName is enough to set the flag; accounts that
        // carry one do not set it.
        for (const json::object &a : list)
            if (!J(a)["ancPackageName"].has())
                group = true;
        _hasGroupAccount = group;
        redraw();
    }
    const QString siteId = str(_visit, "siteId");
    if (siteId.isEmpty())
        co_return;
    auto settings = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/sites/{}/settings", siteId)));
    const Outcome<json::object> reply = co_await std::move(settings);
    if (!reply.value)
        co_return; // the optional tabs stay away
    // Both "settings" and "featureFlags" must be objects before the flags are stored. With any
    // other reply _flags keeps its value.
    const J flags = J(*reply.value)["settings"]["featureFlags"];
    if (J(*reply.value)["settings"].isObject() && flags.isObject()) {
        _flags = flags.object();
        redraw();
    }
}

// ---- Roles and small readers --------------------------------------------------------------------

bool VisitWorkspace::_isClinical() const
{
    return clinicalRecordRoles().contains(m_role);
}

// Decides whether the header offers "Delete Visit".
bool VisitWorkspace::_canDelete() const
{
    return oneOf(m_role, {"SITE_ADMIN", "ORG_ADMIN", "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN", "MEDICAL_DIRECTOR"});
}

// Differs from _canDelete() by one role each way: ACCOUNTANT is in this list and MEDICAL_DIRECTOR
// is not.
bool VisitWorkspace::_canCorrect() const
{
    return oneOf(m_role, {"SITE_ADMIN", "ORG_ADMIN", "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN", "ACCOUNTANT"});
}

bool VisitWorkspace::_closed() const { return str(_visit, "status") == QLatin1String("CLOSED"); }

const json::object &VisitWorkspace::_patient() const { return jm(J(_visit)["patient"].value()); }

// The id on the visit itself wins; the id inside the nested patient record is used when the visit
// carries none.
QString VisitWorkspace::patientId() const
{
    const QString own = str(_visit, "patientId");
    return J(_visit)["patientId"].has() ? own : str(_patient(), "id");
}

// Completed years on the given day. For a birth on 2000-08-15 the year difference in 2024 is 24;
// on 2024-08-14 the birthday is still ahead, which gives 23, and a day later it gives 24. A date
// that cannot be parsed gives an empty text.
QString VisitWorkspace::_age(const QString &dob, const QDate &today)
{
    const std::optional<QDateTime> born = parseDate(dob);
    if (!born)
        return {};
    const QDate b = born->date();
    int years = today.year() - b.year();
    if (today.month() < b.month() || (today.month() == b.month() && today.day() < b.day()))
        --years;
    return QString::number(years);
}

// ---- Tabs -------------------------------------------------------------------------------------

QStringList VisitWorkspace::tabLabels() const
{
    // _history holds the patient's other visits, so the one on screen is added to the count; an
    // empty list reads "History (1)".
    QStringList labels{QStringLiteral("Summary"), QStringLiteral("Triage"),
                       QStringLiteral("History (%1)").arg(_history.size() + 1), QStringLiteral("Doctor")};
    // The count is left off when it is zero. tabContent() therefore matches the labels that can
    // carry a count by how they begin.
    labels << (_diagnoses.empty() ? QStringLiteral("Dx") : QStringLiteral("Dx (%1)").arg(_diagnoses.size()));
    labels << (_rxItems.empty() ? QStringLiteral("Rx") : QStringLiteral("Rx (%1)").arg(_rxItems.size()));
    labels << QStringLiteral("Lab") << QStringLiteral("Radiology") << QStringLiteral("Billing");
    // The flags arrive after the visit, so this tab and the Workflow tab can join a strip that is
    // already showing.
    if (J(_flags)["configBuilderEnabled"].flag())
        labels << QStringLiteral("Custom Forms");
    if (J(_flags)["workflowBuilderEnabled"].flag())
        labels << QStringLiteral("Workflow");
    if (oneOf(m_role, {"DOCTOR", "NURSE", "NURSE_MANAGER", "MIDWIFE", "CONSULTANT", "SITE_ADMIN", "ORG_ADMIN",
                       "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN", "CLINICAL_OFFICER", "MEDICAL_OFFICER"}))
        labels << QStringLiteral("HIV Care");
    // These are the roles of the HIV tab plus THERAPIST and MEDICAL_DIRECTOR.
    if (oneOf(m_role, {"THERAPIST", "DOCTOR", "NURSE", "NURSE_MANAGER", "CONSULTANT", "MEDICAL_OFFICER",
                       "CLINICAL_OFFICER", "SITE_ADMIN", "ORG_ADMIN", "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN",
                       "MEDICAL_DIRECTOR", "MIDWIFE"}))
        labels << QStringLiteral("Physio");
    return labels;
}

// The strip can be shorter than when _tab was set, so the index is brought into range. Nine labels
// are unconditional, so the upper limit is at least 8 and the result is valid for labels.at().
int VisitWorkspace::selectedTab() const
{
    return std::clamp(_tab, 0, int(tabLabels().size()) - 1);
}

void VisitWorkspace::selectTab(int index)
{
    _tab = index;
    redraw();
}

// Chooses the content by the tab's label, so a label changed in tabLabels() has to be changed here
// as well. The optional tabs, HIV Care and Physio return kept panels that survive redraws.
QWidget *VisitWorkspace::tabContent(const QString &label)
{
    const QString siteId = str(_visit, "siteId");
    if (label == QLatin1String("Summary"))
        return _summary();
    if (label == QLatin1String("Triage"))
        return _triage();
    if (label.startsWith(QLatin1String("History")))
        return _historyTab();
    if (label.startsWith(QLatin1String("Rx")))
        return _rxTab();
    if (label == QLatin1String("Radiology"))
        return _radTab();
    if (label == QLatin1String("Lab"))
        return _labTab();
    if (label == QLatin1String("Billing"))
        return _billingTab();
    if (label == QLatin1String("Doctor"))
        return _doctor();
    if (label.startsWith(QLatin1String("Dx")))
        return _dxTab();
    // The factories below capture these locals by reference, which works because keptPanel() calls
    // them before it returns and does not store them.
    const QString pid = patientId();
    if (label == QLatin1String("Custom Forms"))
        return keptPanel(QStringLiteral("cf"), [&] { return new VisitCustomFormsTab(api(), m_visitId, siteId); });
    if (label == QLatin1String("Workflow"))
        return keptPanel(QStringLiteral("wf"), [&] { return new VisitWorkflowTab(api(), m_visitId); });
    if (label == QLatin1String("HIV Care"))
        return keptPanel(QStringLiteral("hiv"), [&] {
            return new VisitHivTab(api(), pid, siteId, m_role, m_visitId, str(_visit, "visitType"));
        });
    if (label == QLatin1String("Physio"))
        return keptPanel(QStringLiteral("ph"), [&] { return new VisitPhysioTab(api(), m_visitId, pid, siteId); });
    return notYet(label);
}

QString VisitWorkspace::panelContext(const QString &prefix) const
{
    // What each panel is made from besides the visit id, which never changes here.
    const QString siteId = str(_visit, "siteId");
    // The prefixes here must be the ones tabContent() passes to keptPanel(). "wf" has no branch:
    // that panel depends on the visit id alone, so its context stays empty and it is not replaced.
    if (prefix == QLatin1String("cf"))
        return siteId;
    // Joined with a zero character so that different parts cannot run together into the same text:
    // "1" and "23" stay distinct from "12" and "3".
    if (prefix == QLatin1String("hiv"))
        return QStringList{patientId(), siteId, str(_visit, "visitType")}.join(QChar(0));
    if (prefix == QLatin1String("ph"))
        return QStringList{patientId(), siteId}.join(QChar(0));
    return {};
}

// Returns the same panel from one redraw to the next, so what the user typed or opened in it
// stays. It is made when its tab is first shown, and again when its context has changed.
QWidget *VisitWorkspace::keptPanel(const QString &prefix, const std::function<VisitPanel *()> &make)
{
    KeptPanel &kept = m_panels[prefix];
    const QString context = panelContext(prefix);
    if (kept.panel && kept.context != context) {
        // Made for another patient, site or visit type: the old one goes, a fresh one loads.
        kept.panel->hide();
        kept.panel->deleteLater();
        kept.panel = nullptr;
    }
    if (!kept.panel) {
        kept.panel = make();
        // Stored with the panel so that this function and _load() can later tell whether the panel
        // still fits the visit.
        kept.context = context;
    }
    return kept.panel;
}

QWidget *VisitWorkspace::notYet(const QString &what)
{
    return _card(what, kitText(QStringLiteral("This tab is not available in this version yet."), TextRole::Hint));
}

// ---- Drawing ----------------------------------------------------------------------------------

void VisitWorkspace::redraw()
{
    // The input being typed in keeps its focus, cursor and selection, and the page its place.
    const KeepFocus keepFocus(this);
    // Stays set until the function returns and then goes back to its earlier value. While it is
    // set, the vitals' editingFinished handlers ignore the focus changes caused by moving the
    // fields.
    const QScopedValueRollback<bool> redrawing(m_redrawing, true);
    // Read before the old page is taken out, because the bar's range changes with the page.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The long-lived inputs and panels go back to the stash before the old view is dropped.
    for (TextField *f : _vitalCtl)
        keep(f);
    keep(_triageNotesCtl);
    keep(_dxCtl);
    for (const auto &entry : _noteCtl)
        keep(entry.second);
    // Banner, documentation panel and tab panels are made on demand, so each is tested before it
    // is parked; the inputs above exist from the constructor on.
    if (m_alertsBanner)
        keep(m_alertsBanner);
    if (m_docsPanel)
        keep(m_docsPanel);
    for (auto &[prefix, kept] : m_panels)
        if (kept.panel)
            keep(kept.panel);

    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(0);
    // Three states in this order: still loading, nothing loaded, and the visit itself. A failed
    // reload lands in the third, because the earlier visit is still there.
    if (_loading) {
        col->addWidget(centredSpinner());
    } else if (_visit.empty()) {
        auto *back = btn(QStringLiteral("Queue"), [this] { spawn(this, leaveVisit()); },
                         BtnOptions{.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::grey)});
        back->setObjectName(QStringLiteral("queueButton"));
        col->addWidget(back, 0, Qt::AlignLeft);
        col->addWidget(messageBar(_error.value_or(QStringLiteral("Visit could not be loaded."))));
        col->addStretch(1);
    } else {
        if (!_flagsRequested) {
            // Set before the load starts, because _loadFlags() redraws and would otherwise start
            // itself again from here, without end.
            _flagsRequested = true;
            spawn(this, _loadFlags());
        }
        col->addWidget(_header());
        auto *bar = messageBar(_error);
        bar->setObjectName(QStringLiteral("workspaceMessage"));
        col->addWidget(bar);
        // Made at the first drawing of a loaded visit and parked in the stash between redraws, so
        // the same banner goes on the new page each time.
        if (!m_alertsBanner)
            m_alertsBanner = new VisitCriticalAlerts(api(), m_visitId);
        col->addWidget(m_alertsBanner);
        if (str(_visit, "origin") == QLatin1String("VELTORA_NETWORK")) {
            // One panel for as long as the visit shows: it loads once, not at every redraw.
            if (!m_docsPanel)
                m_docsPanel = new VisitDocumentationStatus(api(), m_visitId);
            col->addWidget(m_docsPanel);
        }
        col->addSpacing(12);
        // Labels and index are taken from the same state, with nothing awaited in between, so
        // labels.at(selected) below stays within the list.
        const QStringList labels = tabLabels();
        const int selected = selectedTab();
        auto *tabs = webTabs(labels, selected, [this](int i) { selectTab(i); });
        tabs->setObjectName(QStringLiteral("visitTabs"));
        // Many tabs wrap onto a second line, every one of them in full.
        col->addWidget(tabs);
        col->addSpacing(12);
        col->addWidget(tabContent(labels.at(selected)));
        col->addStretch(1);
    }
    // Taken out first because QScrollArea::setWidget() deletes the widget it replaces at once,
    // which would be too early for a signal handler still running inside it.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(page);
    if (old) {
        // Later: the redraw may come from a signal of a widget inside the old view.
        old->hide();
        old->deleteLater();
    }
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // Once the new page has its full height the place is set again.
    QTimer::singleShot(0, m_scroll, [scroll = m_scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
}

// Title with an optional control to its right, then the content, inside a web card. Both content
// and trailing may be null and are then left out.
QWidget *VisitWorkspace::_card(const QString &title, QWidget *content, QWidget *trailing)
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 14, 16, 14);
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(title, TextRole::ListTitle), 1);
    if (trailing)
        head->addWidget(trailing);
    col->addLayout(head);
    if (content)
        col->addWidget(content);
    // The outer widget exists for the gap: it adds 12 px below the card, so cards stacked in a
    // column without spacing stay apart.
    auto *outer = new QWidget;
    auto *wrap = new QVBoxLayout(outer);
    wrap->setContentsMargins(0, 0, 0, 12);
    wrap->addWidget(webCard(inner));
    return outer;
}

// A small caption in capitals above a wrapped value. An empty value gives a box of size zero, so
// callers can add the result without testing it.
QWidget *VisitWorkspace::_field(const QString &label, const QString &value)
{
    auto *box = new QWidget;
    if (value.isEmpty()) {
        box->setFixedSize(0, 0);
        return box;
    }
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 6);
    col->setSpacing(2);
    col->addWidget(kitText(label.toUpper(), TextRole::Caption));
    auto *shown = kitText(value, TextRole::Body);
    shown->setWordWrap(true);
    col->addWidget(shown);
    return box;
}

// Built in two rows, identity and marks above, actions below, followed by the progress strip, the
// patient's card and the quick actions. The last two depend on the data and the role.
QWidget *VisitWorkspace::_header()
{
    const QString status = str(_visit, "status");
    const json::object &patient = _patient();
    QList<QWidget *> row;
    auto *back = btn(QStringLiteral("Queue"), [this] { spawn(this, leaveVisit()); },
                     BtnOptions{.icon = KitIcons::icon(Icon::ChevronLeft, KitColors::grey)});
    back->setObjectName(QStringLiteral("queueButton"));
    row << back;

    auto *titleBox = new QWidget;
    auto *titleCol = new QVBoxLayout(titleBox);
    titleCol->setContentsMargins(0, 0, 0, 0);
    titleCol->setSpacing(2);
    auto *code = kitText(str(_visit, "visitCode"), TextRole::NameTitle);
    code->setObjectName(QStringLiteral("visitCode"));
    titleCol->addWidget(code);
    if (!patient.empty())
        titleCol->addWidget(kitText(pname(patient) + QStringLiteral(" · ") + str(patient, "patientCode"), TextRole::Note));
    if (str(_visit, "origin") == QLatin1String("VELTORA_NETWORK")) {
        QString line = QStringLiteral("Veltora Network patient");
        if (J(_visit)["networkBookingReference"].has())
            line += QStringLiteral(" · Booking ") + str(_visit, "networkBookingReference");
        titleCol->addWidget(kitText(line, TextRole::Value));
    }
    if (J(_visit)["toSeeDoctorName"].has())
        titleCol->addWidget(kitText(QStringLiteral("To See: ") + str(_visit, "toSeeDoctorName"), TextRole::Value));
    row << titleBox;

    auto *badge = webBadge(statusWords(status));
    badge->setObjectName(QStringLiteral("statusBadge"));
    row << badge;
    // The visit's name and marks on one line, its actions together on the next: at 1280 px the
    // actions never leave one button alone on a line of its own.
    QList<QWidget *> actions;
    actions << btn(QStringLiteral("Correct Visit"), [this] { spawn(this, _correctVisit()); },
                   BtnOptions{.icon = KitIcons::icon(Icon::Document, KitColors::grey)});
    // Both conditions are needed: before that point in the flow, missing triage notes are not yet
    // a skipped triage.
    if (VisitFlow::pastTriage(status) && J(_visit)["triageNotes"].size() == 0) {
        auto *skipped = webBadge(QStringLiteral("Triage skipped"), KitColors::white, triageSkippedInk);
        skipped->setObjectName(QStringLiteral("triageSkipped"));
        row << skipped;
    }
    // A closed visit shows when it was completed in place of the step buttons, so no further
    // status is offered.
    if (_closed()) {
        QString done = QStringLiteral("Visit complete");
        if (J(_visit)["closedAt"].has())
            done += QStringLiteral(" · ") + jd(J(_visit)["closedAt"].value(), true);
        auto *label = kitText(done, TextRole::Success);
        label->setObjectName(QStringLiteral("visitComplete"));
        actions << label;
    } else {
        // VisitFlow decides which steps follow the current status. Each handler captures its own
        // copy of the step, because the loop variable is gone when the button is pressed.
        for (const QString &step : VisitFlow::steps(status)) {
            auto *b = btn(statusWords(step), [this, step] { spawn(this, _setStatus(step)); },
                          BtnOptions{.icon = KitIcons::icon(Icon::ChevronRight, KitColors::blue)});
            b->setObjectName(QStringLiteral("step:") + step);
            actions << b;
        }
    }
    // Tests the id on the visit itself, not patientId(), so a visit that has just the nested
    // patient record gets no admit button.
    if (!_closed() && J(_visit)["patientId"].has()) {
        // Made without a handler and then enabled explicitly, because the press is connected
        // through m_admitting.attach() below. The prescribe button further down follows the same
        // pattern.
        auto *admit = btn(QStringLiteral("Admit Patient"), nullptr,
                          BtnOptions{.color = KitColors::purple, .icon = KitIcons::icon(Icon::Bed, KitColors::purple)});
        admit->setObjectName(QStringLiteral("admit"));
        admit->setEnabled(true);
        m_admitting.attach(admit, this, [this] { return _admit(); });
        actions << admit;
    }
    if (_canCorrect()) {
        auto *b = btn(QStringLiteral("Correct Billing"), [this] { spawn(this, _correctBilling()); },
                      BtnOptions{.color = KitColors::amber, .icon = KitIcons::icon(Icon::Alert, KitColors::amber)});
        b->setObjectName(QStringLiteral("correctBilling"));
        actions << b;
    }
    if (_canDelete()) {
        auto *b = btn(QStringLiteral("Delete Visit"), [this] { spawn(this, _deleteVisit()); },
                      BtnOptions{.color = KitColors::red, .icon = KitIcons::icon(Icon::Trash, KitColors::red)});
        b->setObjectName(QStringLiteral("deleteVisit"));
        actions << b;
    }

    auto *header = new QWidget;
    auto *col = new QVBoxLayout(header);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(flowRow(row, 8, 8));
    col->addSpacing(8);
    col->addWidget(flowRow(actions, 8, 8));
    col->addSpacing(10);
    col->addWidget(_progress());
    col->addSpacing(10);

    if (!patient.empty()) {
        QList<QWidget *> facts{kitText(pname(patient), TextRole::Value)};
        if (J(patient)["sex"].has())
            facts << webBadge(str(patient, "sex") == QLatin1String("M") ? QStringLiteral("Male") : QStringLiteral("Female"));
        if (J(patient)["dob"].has())
            facts << kitText(_age(str(patient, "dob")) + QStringLiteral(" yrs"), TextRole::Note);
        if (J(patient)["bloodGroup"].has())
            facts << webBadge(str(patient, "bloodGroup"), KitColors::white, KitColors::red);
        if (!str(patient, "allergies").isEmpty()) {
            auto *allergies = kitText(QStringLiteral("⚠ ") + str(patient, "allergies"), TextRole::Error);
            facts << allergies;
        }
        auto *card = webCard(flowRow(facts), 12);
        card->setObjectName(QStringLiteral("patientCard"));
        col->addWidget(card);
        col->addSpacing(10);
    }
    // Needs a clinical role in each case. An open visit qualifies, and so does a closed one
    // flagged isIPD; a closed visit without that flag shows no quick actions.
    if (_isClinical() && (!_closed() || J(_visit)["isIPD"].flag())) {
        auto *box = new QWidget;
        auto *q = new QVBoxLayout(box);
        q->addWidget(kitText(QStringLiteral("QUICK ACTIONS"), TextRole::Caption));
        QList<QWidget *> buttons;
        auto *prescribe = btn(QStringLiteral("Prescribe Drug"), nullptr);
        prescribe->setObjectName(QStringLiteral("quickPrescribe"));
        prescribe->setEnabled(true);
        m_prescribing.attach(prescribe, this, [this] { return _prescribe(); });
        buttons << prescribe;
        // The first text is what the button says, the second is what _addCharge() receives and
        // what the object name uses: "Add Consumable" passes "Consumable".
        for (const auto &[label, kind] : QList<QPair<QString, QString>>{{"Add Consumable", "Consumable"}, {"Procedure", "Procedure"}, {"Extra Charge", "Extra Charge"}}) {
            auto *b = btn(label, [this, kind] { spawn(this, _addCharge(kind)); });
            b->setObjectName(QStringLiteral("charge:") + kind);
            buttons << b;
        }
        q->addWidget(flowRow(buttons));
        auto *card = webCard(box, 4);
        card->setObjectName(QStringLiteral("quickActions"));
        col->addWidget(card);
        col->addSpacing(10);
    }
    return header;
}

// Colours the steps by their position relative to the visit's status. With five steps and the
// status at index 2, pills 0 and 1 are light blue, pill 2 is solid blue with white text, and 3 and
// 4 are slate.
QWidget *VisitWorkspace::_progress()
{
    const QStringList steps = VisitFlow::stripSteps();
    // The index is -1 when the status is not on the strip; the k >= 0 tests then leave each pill
    // slate and not reached.
    const int k = int(steps.indexOf(str(_visit, "status")));
    QList<QWidget *> pills;
    for (int i = 0; i < steps.size(); ++i) {
        KitColors::Tone tone = KitColors::Tones::slate;
        if (k >= 0 && i == k)
            tone = {KitColors::blue, KitColors::white};
        else if (k >= 0 && i < k)
            tone = KitColors::Tones::blue;
        auto *pill = toneBadge(statusWords(steps.at(i)), tone);
        pill->setObjectName(QStringLiteral("strip:") + steps.at(i));
        // True for the current step and those before it, so the state can be read from the widget
        // without looking at its colours.
        pill->setProperty("reached", k >= 0 && i <= k);
        pills << pill;
    }
    auto *strip = flowRow(pills, 16, 4);
    strip->setObjectName(QStringLiteral("progressStrip"));
    return strip;
}

// ---- Header actions ---------------------------------------------------------------------------

QCoro::Task<void> VisitWorkspace::_setStatus(QString status)
{
    auto step = guarded(this, run(
                                  [this, status]() -> QCoro::Task<void> {
                                      // The coroutine is a lambda without captures that takes its
                                      // data as parameters. Parameters are copied into the
                                      // coroutine's frame, while captures would live in the lambda
                                      // object, which may be gone when the coroutine resumes.
                                      return [](DesktopApi *a, QString id, QString to) -> QCoro::Task<void> {
                                          co_await a->updateVisitStatus(id, to);
                                      }(api(), m_visitId, status);
                                  },
                                  QStringLiteral("Status updated to ") + statusWords(status)));
    // Reloads after a successful change, so that the badge, strip and step buttons follow the
    // backend's record and not the requested status.
    if (co_await std::move(step))
        co_await _load();
}

// Asks for a reason in a dialog, sends the deletion with it and goes back once that has succeeded.
// The dialog's body, its button test and its action work on the same shared reason.
QCoro::Task<void> VisitWorkspace::_deleteVisit()
{
    auto reason = std::make_shared<QPointer<TextField>>();
    // The text is held apart from the field, so the action and the button test can read it without
    // depending on the field still being there.
    auto reasonText = std::make_shared<QString>();
    const QString intro = QStringLiteral("This will permanently delete ") + str(_visit, "visitCode") + QStringLiteral(" for ")
                          + pname(_patient())
                          + QStringLiteral(" and all associated clinical data — triage, doctor notes, lab orders, radiology "
                                           "orders, prescriptions, and any unpaid invoices. This action cannot be undone.");
    BodyBuilder body = [this, reason, reasonText, intro](std::function<void()> redraw) -> QWidget * {
        // The body can be built more than once, as each keystroke asks for a redraw. The field is
        // made the first time and placed in the new page afterwards, so the typed text stays.
        if (!*reason) {
            *reason = tf(TfOptions{.hint = QStringLiteral("Explain why this visit is being deleted…"), .lines = 3});
            (*reason)->setObjectName(QStringLiteral("deleteReason"));
            // The field is also the context object, so the connection ends together with it.
            connect(reason->data(), &TextField::textChanged, reason->data(), [reasonText, redraw](const QString &t) {
                *reasonText = t;
                // Called after the text is stored, because options.enabled reads that text to
                // decide about the button.
                redraw();
            });
        }
        auto *page = new QWidget;
        auto *col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        auto *text = kitText(intro, TextRole::Hint);
        text->setWordWrap(true);
        col->addWidget(text);
        auto *note = kitText(QStringLiteral("Note: Visits with recorded payments cannot be deleted. Void the payments first."),
                             TextRole::Warn);
        note->setWordWrap(true);
        col->addWidget(note);
        col->addWidget(lbl(QStringLiteral("Reason for deletion *")));
        col->addWidget(reason->data());
        return page;
    };
    Action action = [this, reasonText]() -> QCoro::Task<void> {
        // Again a coroutine without captures: the page and the trimmed reason travel as parameters
        // and are kept in its frame across the awaits.
        return [](VisitWorkspace *self, QString why) -> QCoro::Task<void> {
            auto deleting = guarded(self, self->run(
                                              [self, why]() -> QCoro::Task<void> {
                                                  return [](VisitWorkspace *w, QString r) -> QCoro::Task<void> {
                                                      co_await w->call(QStringLiteral("DELETE"), ApiPath("/api/visits/{}", w->m_visitId),
                                                                       json::value(json::object{{"reason", r.toStdString()}}));
                                                  }(self, why);
                                              },
                                              QStringLiteral("Visit deleted")));
            // The page is left after a successful deletion; otherwise the visit stays on screen.
            if (co_await std::move(deleting))
                self->m_onBack();
        }(this, reasonText->trimmed());
    };
    DialogOptions options;
    options.destructive = true;
    options.titleColor = KitColors::red;
    // A reason made of blanks alone does not enable the button, in line with the trimmed text the
    // action sends.
    options.enabled = [reasonText] { return !reasonText->trimmed().isEmpty(); };
    auto shown = guarded(this, dialog(QStringLiteral("Delete Visit"), body, QStringLiteral("Yes, Delete Visit"), action, options));
    co_await std::move(shown);
}

// Opens the correction dialog with the visit's present values filled in and reloads the visit
// through the callback passed to it.
QCoro::Task<void> VisitWorkspace::_correctVisit()
{
    const J v(_visit);
    // Keeps the part before the "T": "2024-05-03T08:15:00" gives "2024-05-03", and a plain date
    // passes through whole.
    const QString date = v["visitDate"].str().section(QLatin1Char('T'), 0, 0);
    const auto text = [](const QString &t) { return json::value(t.toStdString()); };
    // The order here is the order in the list handed to the dialog. A visit without a type starts
    // as "OPD", and the doctor's name falls back to toSeeDoctorName when there is no raw name.
    QList<CorrectionField> fields{
        {QStringLiteral("visitDate"), QStringLiteral("Visit Date"), QStringLiteral("date"), text(date), {}, {}},
        {QStringLiteral("visitType"), QStringLiteral("Visit Type"), QStringLiteral("select"),
         text(v["visitType"].has() ? v["visitType"].str() : QStringLiteral("OPD")),
         {{"OPD", "OPD"}, {"EMERGENCY", "Emergency"}, {"PHARMACY_ONLY", "Pharmacy Only"}, {"LAB_ONLY", "Lab Only"},
          {"RADIOLOGY_ONLY", "Radiology Only"}},
         {}},
        {QStringLiteral("category"), QStringLiteral("Category / Dept"), QStringLiteral("text"), text(v["category"].str()), {}, {}},
        {QStringLiteral("toSeeDoctorNameRaw"), QStringLiteral("Doctor Name"), QStringLiteral("text"),
         text(v["toSeeDoctorNameRaw"].has() ? v["toSeeDoctorNameRaw"].str() : v["toSeeDoctorName"].str()), {}, {}},
        {QStringLiteral("toSeeDoctorSpecialty"), QStringLiteral("Specialty"), QStringLiteral("text"),
         text(v["toSeeDoctorSpecialty"].str()), {}, {}},
        {QStringLiteral("notes"), QStringLiteral("Visit Notes"), QStringLiteral("textarea"), text(v["notes"].str()), {}, {}},
    };
    // The callback may run after this page has been deleted; the guarded pointer is then null and
    // no reload starts.
    QPointer<VisitWorkspace> self(this);
    auto shown = guarded(this, showRecordCorrection(this, api(), fields, [self] { if (self) spawn(self, self->_load()); },
                                                    patientId(), str(_visit, "id"), QStringLiteral("visit"), str(_visit, "id")));
    co_await std::move(shown);
}

// Both Queue buttons lead here, the one in the header and the one shown when no visit could be
// loaded.
QCoro::Task<void> VisitWorkspace::leaveVisit()
{
    // Triage typed and not saved, or a write still on its way: the user is asked first.
    auto asked = guarded(this, LeaveGuard::confirm(this, this, QStringLiteral("Leave visit")));
    if (!co_await std::move(asked))
        co_return;
    // The last step on purpose: nothing of the page is used after the callback has been called.
    m_onBack();
}
