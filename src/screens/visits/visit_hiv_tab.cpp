// The "HIV Care" tab of the visit workspace: the patient's enrolment as the backend reports it,
// the recording dialogs for clinical staff and the PMTCT link of an antenatal visit.
#include "screens/visits/visit_hiv_tab.h"

#include "kit/keep_focus.h"
#include "kit/clinical_words.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/visits/visit_panel_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

using namespace visitpanel;

namespace {

// The empty value of the first entry marks "nothing chosen yet": the status dialog offers its
// Update button only once chosen() returns something else.
const Options &enrolmentStatuses()
{
    static const Options options{
        {QString(), QStringLiteral("Select…")},
        {QStringLiteral("ACTIVE"), QStringLiteral("Active")},
        {QStringLiteral("LTFU"), QStringLiteral("Lost to follow-up")},
        {QStringLiteral("DEAD"), QStringLiteral("Dead")},
        {QStringLiteral("TRANSFERRED_OUT"), QStringLiteral("Transferred out")},
    };
    return options;
}

// There is no "Select…" entry here because the regimen dialog presets FIRST. The values do double
// duty: they are compared with the formulary's "line" field and sent to the backend as the regimen
// line, so all three must agree.
const Options &regimenLines()
{
    static const Options options{
        {QStringLiteral("FIRST"), QStringLiteral("First line")},
        {QStringLiteral("SECOND"), QStringLiteral("Second line")},
        {QStringLiteral("THIRD"), QStringLiteral("Third line")},
    };
    return options;
}

const Options &infections()
{
    static const Options options = [] {
        // Each name serves as both label and value, so the text shown is the text sent as oiName.
        // Rewording an entry therefore changes what gets recorded, not just what the user reads.
        // The empty first value keeps Save disabled until an infection is picked.
        Options out{{QString(), QStringLiteral("Select…")}};
        for (const char *name : {"Tuberculosis (TB)", "Pneumocystis pneumonia (PCP)", "Cryptococcal meningitis",
                                 "Oesophageal candidiasis", "Toxoplasmosis", "CMV retinitis", "Kaposi's sarcoma",
                                 "Non-Hodgkin lymphoma", "Herpes zoster", "Chronic herpes simplex", "Other"})
            out << qMakePair(QString::fromUtf8(name), QString::fromUtf8(name));
        return out;
    }();
    return options;
}

// The chosen value of a drop-down; empty for none and for "Select…".
QString chosen(const QComboBox *box) { return box && box->currentIndex() >= 0 ? box->currentData().toString() : QString(); }

// A missing number becomes JSON null and not 0, so the backend can tell "no figure" from a count
// of zero.
json::value wholeOrNull(const std::optional<qint64> &n) { return n ? json::value(*n) : json::value(nullptr); }

// A dialog's fields, built once and shown again by every redraw of the dialog.
struct Form
{
    // A QPointer does not own the box; it turns null when Qt deletes the widget, which bodyOf()
    // checks before placing it again.
    QPointer<QWidget> box;
    // Empty until the dialog first builds its body, so callers test it before calling.
    std::function<void()> redraw;
    QVBoxLayout *layout() const { return columnOf(box); }
};

// The dialog body: the form's box in a fresh holder (the kit drops the holder at each redraw).
WebKit::BodyBuilder bodyOf(std::shared_ptr<Form> form)
{
    // The builder captures the shared pointer itself, while the field callbacks hold weak ones.
    // That keeps the form alive for as long as the dialog keeps its builder.
    return [form](std::function<void()> redraw) -> QWidget * {
        // Stored on each build so that the field callbacks reach the dialog's current redraw
        // function.
        form->redraw = std::move(redraw);
        auto *holder = column(0);
        // Adding the box to a new layout reparents it out of the previous holder. The same field
        // widgets move along with their text and selections, where building them afresh would wipe
        // what the user has entered.
        if (form->box)
            columnOf(holder)->addWidget(form->box);
        return holder;
    };
}

// Makes a text field's change callback that redraws the dialog, so that its enabled test runs
// again as the user types. The weak pointer keeps the callback from prolonging the form's life;
// once the form is gone, or before the first build, a change does nothing.
std::function<void(const QString &)> recheck(const std::shared_ptr<Form> &form)
{
    return [weak = std::weak_ptr<Form>(form)](const QString &) {
        if (auto f = weak.lock(); f && f->redraw)
            f->redraw();
    };
}

} // namespace

// Base classes are initialised before members, so visitId is still intact when the panel key is
// built from it and is moved into m_visitId only afterwards. Keep the concatenation in the base
// initialiser. The body draws once before the first load is started, so the tab has content while
// the request runs.
VisitHivTab::VisitHivTab(DesktopApi *api, QString patientId, QString siteId, QString role, QString visitId,
                         QString visitType)
    : VisitPanel(api, QStringLiteral("hiv") + visitId), WebKit(this, api), m_patientId(std::move(patientId)),
      m_siteId(std::move(siteId)), m_role(std::move(role)), m_visitId(std::move(visitId)),
      m_visitType(std::move(visitType))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    redraw();
    spawn(this, _load());
}

// Starts another load without clearing the current record, so the present view stays up until the
// reply arrives. Overlapping calls are sorted out by the ticket in _load().
void VisitHivTab::refresh()
{
    spawn(this, _load());
}

// Finds either word anywhere in the type and ignores case, so "ANC follow-up" and "First
// Antenatal" both match, while an empty type does not. The result decides whether the PMTCT box is
// drawn at all.
bool VisitHivTab::isAntenatal(const QString &visitType)
{
    static const QRegularExpression pattern(QStringLiteral("anc|antenatal"), QRegularExpression::CaseInsensitiveOption);
    return pattern.match(visitType).hasMatch();
}

// Parses a whole decimal number after trimming: " 350 " gives 350, while an empty text, "12.5" or
// a value beyond 64 bits gives no result. The dialogs use it twice, first to enable Save and then
// to build the request, so both steps agree on what counts as a number.
std::optional<qint64> VisitHivTab::wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Read from the current record at each call and not stored when a dialog opens, so a reload in
// between is taken into account. Empty while no record has been loaded.
QString VisitHivTab::_eid() const { return _record ? J(*_record)["enrollment"]["id"].str() : QString(); }

// Decides whether the recording buttons and the "Link Now" button are built; other roles get the
// same figures to read without them.
bool VisitHivTab::clinical() const { return hivCareRoles().contains(m_role); }

// Fetches the patient's status and redraws from it. This is the one place that fills _record: the
// dialogs never patch it themselves but come back here through _write().
QCoro::Task<void> VisitHivTab::_load()
{
    // The ticket is taken before the request goes out, so the latest call holds the newest one. If
    // a refresh starts while an earlier request is running, the earlier reply is dropped whether
    // it comes back first or last, and an old answer cannot overwrite a newer one.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/hiv/patient-status/{}", m_patientId)));
    Outcome<json::object> got = co_await std::move(reading);
    if (!m_loads.isNewest(ticket))
        co_return;
    // Cleared on success and failure alike, but only by the newest load; a superseded one returns
    // above and leaves the flag to its successor. If a reload fails after an earlier success, the
    // old record stays on show and no failure is noted.
    _loading = false;
    if (got.value) {
        _record = std::move(*got.value);
        _failure.reset();
    } else if (!_record) {
        // Nothing loaded yet: say so rather than claim the patient is not enrolled.
        _failure = failureText(got.failure);
    }
    redraw();
}

void VisitHivTab::redraw()
{
    // Someone typing in a kept field goes on typing there after the rebuild.
    const KeepFocus keepFocus(this);
    QWidget *view = nullptr;
    // The order of the branches matters. Without a record, a failure has to be tested before
    // enrolment, since the third branch also accepts a missing record and would report a failed
    // load as "not enrolled". Once a record exists, its "enrolled" flag alone chooses between the
    // last two views.
    if (_loading) {
        view = centredSpinner();
    } else if (!_record && _failure) {
        auto *failed = center(QStringLiteral("HIV care could not be loaded: ") + *_failure);
        failed->setObjectName(QStringLiteral("hivFailure"));
        view = failed;
    } else if (!_record || !J(*_record)["enrolled"].flag()) {
        auto *none = center(QStringLiteral("Not enrolled in HIV Care\nThis patient has no active HIV Care enrollment. "
                                           "Enrol from the patient profile (HIV tab)."));
        none->setObjectName(QStringLiteral("hivNotEnrolled"));
        view = none;
    } else {
        view = statusView(*_record);
    }
    showView(m_host, m_view, view);
}

// Builds the whole page anew from the record on each redraw and keeps no pointers to its parts, so
// anything that must survive a redraw belongs in the tab's members. The object names set along the
// way identify the parts from outside and have no effect on the layout.
QWidget *VisitHivTab::statusView(const json::object &record)
{
    const J r(record);
    const J enrolment = r["enrollment"];
    auto *page = column(12);
    QVBoxLayout *col = columnOf(page);

    if (enrolment["tbCoinfection"].flag()) {
        auto *tb = toneNote(QStringLiteral("orange"), QStringLiteral("TB / HIV Co-management — Patient is on TB treatment"));
        tb->setObjectName(QStringLiteral("hivTb"));
        col->addWidget(tb);
    }

    // Shared by the tiles and the adherence list, so that a missing figure shows as a dash and not
    // as a blank.
    const auto orDash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; };
    const J cd4 = r["latestCd4"];
    const J vl = r["latestVl"];
    const QString cd4Text = cd4.object().empty() ? QStringLiteral("—")
                                                 : cd4["cd4Count"].str() + QStringLiteral(" (") + jd(cd4["testDate"].value()) + QLatin1Char(')');
    QString vlText = QStringLiteral("—");
    // The undetectable flag takes precedence over a copy count. With the flag set the tile reads
    // "Undetectable" and the test date; without it, a vlCopies of 1200 reads "1200 copies" and the
    // date. With no result at all the dash from above stays, without a date.
    if (!vl.object().empty()) {
        vlText = vl["undetectable"].flag() ? QStringLiteral("Undetectable") : orDash(vl["vlCopies"].str()) + QStringLiteral(" copies");
        vlText += QStringLiteral(" (") + jd(vl["testDate"].value()) + QLatin1Char(')');
    }
    auto *tiles = new QWidget;
    auto *tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(12);
    const QList<QPair<QString, QString>> figures{
        {QStringLiteral("ART Number"), orDash(enrolment["artNumber"].str())},
        {QStringLiteral("WHO Stage"), enrolment["whoStage"].has() ? QStringLiteral("Stage ") + enrolment["whoStage"].str() : QStringLiteral("—")},
        {QStringLiteral("Last CD4"), cd4Text},
        {QStringLiteral("Viral Load"), vlText},
    };
    for (const auto &[label, value] : figures)
        tileRow->addWidget(stat(label, value));
    tiles->setObjectName(QStringLiteral("hivTiles"));
    col->addWidget(tiles);

    const J regimen = r["currentRegimen"];
    // Taken from currentRegimen and used for both the text line and the button label, so the two
    // cannot disagree within one page.
    const bool noRegimen = regimen.object().empty();
    auto *line = kitText(QStringLiteral("Current regimen: ")
                             + (noRegimen ? QStringLiteral("none recorded")
                                          : regimen["regimenName"].str() + QStringLiteral(" (") + regimen["regimenLine"].str() + QLatin1Char(')')),
                         TextRole::Value);
    line->setObjectName(QStringLiteral("hivRegimen"));
    col->addWidget(line);

    if (clinical()) {
        // Turns a dialog method into a click handler. The methods are coroutines, so the handler
        // passes the task to spawn() instead of waiting for it. The inner lambda copies the member
        // pointer, because it outlives both this helper and the function it stands in.
        const auto action = [this](QCoro::Task<void> (VisitHivTab::*open)()) {
            return [this, open] { spawn(this, (this->*open)()); };
        };
        QList<QWidget *> buttons{
            btn(QStringLiteral("Record CD4"), action(&VisitHivTab::_cd4)),
            btn(QStringLiteral("Record Viral Load"), action(&VisitHivTab::_vl)),
            btn(QStringLiteral("Record Adherence"), action(&VisitHivTab::_adherence)),
            btn(QStringLiteral("Record OI"), action(&VisitHivTab::_oi)),
            btn(noRegimen ? QStringLiteral("Start Regimen") : QStringLiteral("Switch Regimen"), action(&VisitHivTab::_regimen)),
            btn(QStringLiteral("Update Status"), action(&VisitHivTab::_status)),
        };
        auto *row = flowRow(buttons);
        row->setObjectName(QStringLiteral("hivActions"));
        col->addWidget(row);
    }

    if (isAntenatal(m_visitType)) {
        QFrame *box = nullptr;
        if (!enrolment["ancEnrollmentId"].has()) {
            // Stays null for roles outside hivCareRoles(), and the note then appears without a
            // button: they see that the link is pending but cannot make it.
            QPushButton *link = nullptr;
            if (clinical()) {
                link = btn(QStringLiteral("Link Now"), [this] { spawn(this, _linkAnc()); }, BtnOptions{.primary = true});
                link->setObjectName(QStringLiteral("hivLinkAnc"));
            }
            box = toneNote(QStringLiteral("pink"), QStringLiteral("PMTCT: this ANC visit has not been linked to the HIV Care enrollment yet."), link);
        } else {
            box = toneNote(QStringLiteral("green"), QStringLiteral("PMTCT Active: this ANC visit is linked to the patient's HIV Care enrollment."));
        }
        box->setObjectName(QStringLiteral("hivPmtct"));
        col->addWidget(box);
    }

    // The section is left out entirely when the record has no adherence entries.
    const Records adherence = jl(r["adherence"].value());
    if (!adherence.empty()) {
        auto *list = column(4);
        list->setObjectName(QStringLiteral("hivAdherence"));
        columnOf(list)->addWidget(heading(QStringLiteral("Adherence (last 6)")));
        // Takes the first six entries in the order received and does no sorting, so the heading
        // holds as long as the backend sends the newest first. With four entries all four are
        // shown; with nine, the last three are left out.
        for (std::size_t i = 0; i < adherence.size() && i < 6; ++i) {
            const J entry(adherence[i]);
            columnOf(list)->addWidget(kitText(jd(entry["visitDate"].value()) + QStringLiteral("  ·  ")
                                                  + orDash(entry["adherencePct"].str()) + QLatin1Char('%'),
                                              TextRole::Hint));
        }
        col->addWidget(list);
    }
    return webCard(page, 16);
}

// The common tail of the recording dialogs and of the PMTCT link: send the request, then reload.
// Both parameters are taken by value so that the coroutine's own frame holds them while it is
// suspended; references could dangle by the time the request resumes.
QCoro::Task<void> VisitHivTab::_write(Action send, QString success)
{
    auto sending = guarded(this, run(std::move(send), std::move(success)));
    // A write that did not succeed ends here without a reload, so the page keeps its present
    // figures.
    if (!co_await std::move(sending))
        co_return;
    // Reloading shows what the backend stored, including values it works out itself such as the
    // adherence percentage, and moves the regimen button and the PMTCT box to their new state.
    auto again = guarded(this, _load());
    co_await std::move(again);
}

// ---- Recording dialogs ------------------------------------------------------------------------

QCoro::Task<void> VisitHivTab::_cd4()
{
    auto form = std::make_shared<Form>();
    form->box = column(2);
    auto *date = tf();
    date->setObjectName(QStringLiteral("hivDate"));
    date->setText(today());
    // The count is what Save depends on, so only this field asks for a redraw on change; the date
    // field does not affect the button.
    auto *count = tf(TfOptions{.number = true, .onChanged = recheck(form)});
    count->setObjectName(QStringLiteral("hivCd4"));
    form->layout()->addWidget(lbl(QStringLiteral("Test date")));
    form->layout()->addWidget(date);
    form->layout()->addWidget(lbl(QStringLiteral("CD4 count")));
    form->layout()->addWidget(count);
    DialogOptions options;
    // Runs again at each dialog redraw. The QPointer makes the test false once the field is
    // destroyed instead of reading a dead widget.
    options.enabled = [count = QPointer<TextField>(count)] { return count && wholeNumber(count->text()).has_value(); };
    // Contains no co_await, so it is an ordinary function that returns the task of _write(). The
    // fields are therefore read at once, when Save is pressed, and the body is copied into the
    // request lambda; later edits or the closing of the dialog cannot change what is sent.
    Action action = [this, date = QPointer<TextField>(date), count = QPointer<TextField>(count)]() -> QCoro::Task<void> {
        const json::object body = jobject({{"enrollmentId", _eid()}, {"siteId", m_siteId}, {"testDate", date->text()},
                                           {"cd4Count", *wholeNumber(count->text())}});
        return _write([this, body] { return discarded(call(QStringLiteral("POST"), ApiPath("/api/hiv/cd4"), json::value(body))); },
                      QStringLiteral("CD4 recorded"));
    };
    auto shown = guarded(this, dialog(QStringLiteral("Record CD4"), bodyOf(form), QStringLiteral("Save"), std::move(action), options));
    co_await std::move(shown);
}

// Unlike the CD4 dialog it sets no enabled condition, because a result may consist of the tick
// alone with no number.
QCoro::Task<void> VisitHivTab::_vl()
{
    auto form = std::make_shared<Form>();
    form->box = column(2);
    auto *date = tf();
    date->setObjectName(QStringLiteral("hivDate"));
    date->setText(today());
    auto *copies = tf(TfOptions{.number = true});
    copies->setObjectName(QStringLiteral("hivCopies"));
    auto *undetectable = new TickBox(QStringLiteral("Undetectable"));
    undetectable->setObjectName(QStringLiteral("hivUndetectable"));
    form->layout()->addWidget(lbl(QStringLiteral("Test date")));
    form->layout()->addWidget(date);
    form->layout()->addWidget(lbl(QStringLiteral("Copies/mL")));
    form->layout()->addWidget(copies);
    form->layout()->addSpacing(8);
    form->layout()->addWidget(undetectable);
    Action action = [this, date = QPointer<TextField>(date), copies = QPointer<TextField>(copies),
                     undetectable = QPointer<TickBox>(undetectable)]() -> QCoro::Task<void> {
        const bool none = undetectable->isChecked();
        // The tick wins over a typed number. With 40 entered and the box unticked, the request
        // carries undetectable false and vlCopies 40; with the box ticked it carries true and
        // null, and the 40 is ignored.
        const json::object body = jobject({{"enrollmentId", _eid()}, {"siteId", m_siteId}, {"testDate", date->text()},
                                           {"undetectable", none},
                                           {"vlCopies", none ? json::value(nullptr) : wholeOrNull(wholeNumber(copies->text()))}});
        return _write([this, body] { return discarded(call(QStringLiteral("POST"), ApiPath("/api/hiv/viral-load"), json::value(body))); },
                      QStringLiteral("Viral load recorded"));
    };
    auto shown = guarded(this, dialog(QStringLiteral("Record Viral Load"), bodyOf(form), QStringLiteral("Save"), std::move(action),
                                      DialogOptions()));
    co_await std::move(shown);
}

// Sends the raw pill counts and computes no percentage; the list on the page shows the
// adherencePct that comes back with the reload.
QCoro::Task<void> VisitHivTab::_adherence()
{
    auto form = std::make_shared<Form>();
    form->box = column(2);
    auto *date = tf();
    date->setObjectName(QStringLiteral("hivDate"));
    date->setText(today());
    auto *dispensed = tf(TfOptions{.number = true, .onChanged = recheck(form)});
    dispensed->setObjectName(QStringLiteral("hivDispensed"));
    auto *returned = tf(TfOptions{.number = true});
    returned->setObjectName(QStringLiteral("hivReturned"));
    auto *notes = tf(TfOptions{.lines = 2});
    notes->setObjectName(QStringLiteral("hivNotes"));
    form->layout()->addWidget(lbl(QStringLiteral("Visit date")));
    form->layout()->addWidget(date);
    form->layout()->addWidget(lbl(QStringLiteral("Pills dispensed")));
    form->layout()->addWidget(dispensed);
    form->layout()->addWidget(lbl(QStringLiteral("Pills returned")));
    form->layout()->addWidget(returned);
    form->layout()->addWidget(lbl(QStringLiteral("Notes")));
    form->layout()->addWidget(notes);
    DialogOptions options;
    // Only the dispensed count is required, which is why it alone has the recheck callback and why
    // it can be dereferenced in the request below.
    options.enabled = [dispensed = QPointer<TextField>(dispensed)] { return dispensed && wholeNumber(dispensed->text()).has_value(); };
    Action action = [this, date = QPointer<TextField>(date), dispensed = QPointer<TextField>(dispensed),
                     returned = QPointer<TextField>(returned), notes = QPointer<TextField>(notes)]() -> QCoro::Task<void> {
        const json::object body = jobject({{"enrollmentId", _eid()}, {"siteId", m_siteId}, {"visitDate", date->text()},
                                           {"pillsDispensed", *wholeNumber(dispensed->text())},
                                           {"pillsReturned", wholeNumber(returned->text()).value_or(0)},
                                           {"notes", notes->text()}});
        return _write([this, body] { return discarded(call(QStringLiteral("POST"), ApiPath("/api/hiv/adherence"), json::value(body))); },
                      QStringLiteral("Adherence recorded"));
    };
    auto shown = guarded(this, dialog(QStringLiteral("Record Adherence"), bodyOf(form), QStringLiteral("Save"), std::move(action), options));
    co_await std::move(shown);
}

QCoro::Task<void> VisitHivTab::_oi()
{
    auto form = std::make_shared<Form>();
    form->box = column(2);
    auto *date = tf();
    date->setObjectName(QStringLiteral("hivDate"));
    date->setText(today());
    // A drop-down reports an optional value where a text field reports a string, so recheck() does
    // not fit and its weak-pointer logic is repeated here. The value itself is ignored, since the
    // enabled test reads the box directly.
    auto *infection = dd(QString(), infections(), [weak = std::weak_ptr<Form>(form)](std::optional<QString>) {
        if (auto f = weak.lock(); f && f->redraw)
            f->redraw();
    });
    infection->setObjectName(QStringLiteral("hivInfection"));
    auto *treatment = tf(TfOptions{.lines = 2});
    treatment->setObjectName(QStringLiteral("hivTreatment"));
    form->layout()->addWidget(lbl(QStringLiteral("Visit date")));
    form->layout()->addWidget(date);
    form->layout()->addWidget(lbl(QStringLiteral("Opportunistic infection")));
    form->layout()->addWidget(infection);
    form->layout()->addWidget(lbl(QStringLiteral("Treatment")));
    form->layout()->addWidget(treatment);
    DialogOptions options;
    options.enabled = [infection = QPointer<QComboBox>(infection)] { return !chosen(infection).isEmpty(); };
    Action action = [this, date = QPointer<TextField>(date), infection = QPointer<QComboBox>(infection),
                     treatment = QPointer<TextField>(treatment)]() -> QCoro::Task<void> {
        const json::object body = jobject({{"enrollmentId", _eid()}, {"siteId", m_siteId}, {"visitDate", date->text()},
                                           {"oiName", chosen(infection)}, {"treatment", treatment->text()}});
        return _write([this, body] { return discarded(call(QStringLiteral("POST"), ApiPath("/api/hiv/oi"), json::value(body))); },
                      QStringLiteral("OI recorded"));
    };
    auto shown = guarded(this, dialog(QStringLiteral("Record Opportunistic Infection"), bodyOf(form), QStringLiteral("Save"),
                                      std::move(action), options));
    co_await std::move(shown);
}

// Changes the enrolment itself instead of adding a record to it, so the enrolment id goes into the
// path of a PATCH and the body holds nothing but the new status.
QCoro::Task<void> VisitHivTab::_status()
{
    auto form = std::make_shared<Form>();
    form->box = column(2);
    auto *status = dd(QString(), enrolmentStatuses(), [weak = std::weak_ptr<Form>(form)](std::optional<QString>) {
        if (auto f = weak.lock(); f && f->redraw)
            f->redraw();
    });
    status->setObjectName(QStringLiteral("hivStatus"));
    form->layout()->addWidget(lbl(QStringLiteral("Status")));
    form->layout()->addWidget(status);
    DialogOptions options;
    options.enabled = [status = QPointer<QComboBox>(status)] { return !chosen(status).isEmpty(); };
    Action action = [this, status = QPointer<QComboBox>(status)]() -> QCoro::Task<void> {
        const json::object body = jobject({{"status", chosen(status)}});
        // Read when Update is pressed and copied into the lambda, so the request keeps its target
        // even if _record is replaced before it is sent.
        const QString id = _eid();
        return _write([this, id, body] {
            return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/hiv/enrollments/{}", id), json::value(body)));
        }, QStringLiteral("Status updated"));
    };
    auto shown = guarded(this, dialog(QStringLiteral("Update Enrollment Status"), bodyOf(form), QStringLiteral("Update"),
                                      std::move(action), options));
    co_await std::move(shown);
}

// ---- Regimen ---------------------------------------------------------------------------------

QCoro::Task<void> VisitHivTab::_regimen()
{
    // The formulary has to be there before the dialog is built, because it fills the regimen list
    // and supplies the drugs for the request. If it cannot be read, the user gets a message and no
    // dialog opens.
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/hiv/formulary")));
    Outcome<json::object> got = co_await std::move(reading);
    if (!got.value) {
        toast(QStringLiteral("Could not load formulary: ") + failureText(got.failure));
        co_return;
    }
    // Shared because the list filler and the save action both need it, and both are kept in
    // callbacks beyond this block.
    const auto formulary = std::make_shared<const Records>(rows(*got.value));
    // The open regimen decides the mode, not the button's label (which follows currentRegimen).
    bool switching = false;
    // One regimen without an end date is enough: an ended one followed by an open one gives true,
    // while none at all or only ended ones give false. The result is fixed when the dialog opens
    // and is copied into the action, so the title, the reason field and the request stay in step.
    if (_record)
        for (const json::object &regimen : jl(J(*_record)["regimens"].value()))
            switching = switching || !J(regimen)["endDate"].has();

    auto form = std::make_shared<Form>();
    form->box = column(2);
    // Starts with just the placeholder and is filled by refill(). It is created before the line
    // box because that box's callback needs refill(), which in turn holds this one.
    auto *regimen = dd(QString(), Options{{QString(), QStringLiteral("Select…")}}, [weak = std::weak_ptr<Form>(form)](std::optional<QString>) {
        if (auto f = weak.lock(); f && f->redraw)
            f->redraw();
    });
    regimen->setObjectName(QStringLiteral("hivRegimenName"));
    // The regimens of one line; filled again for each line chosen.
    const auto refill = [formulary, regimen = QPointer<QComboBox>(regimen)](const QString &line) {
        if (!regimen)
            return;
        // Clearing and adding items moves the current index, which would fire the box's change
        // callback and redraw the dialog with the list half built. The line callback asks for one
        // redraw itself after the refill.
        const QSignalBlocker quiet(regimen);
        regimen->clear();
        regimen->addItem(QStringLiteral("Select…"), QString());
        for (const json::object &entry : *formulary) {
            const J e(entry);
            // The "(preferred)" mark goes into the label only. The item's value stays the bare
            // name, because the action looks that name up in the formulary and sends it to the
            // backend.
            if (e["line"].str() == line)
                regimen->addItem(e["name"].str() + (e["preferred"].flag() ? QStringLiteral(" (preferred)") : QString()), e["name"].str());
        }
        regimen->setCurrentIndex(0);
    };
    // Must use the same line as the preset of the drop-down below; otherwise the first list shown
    // would belong to another line.
    refill(QStringLiteral("FIRST"));
    auto *line = dd(QStringLiteral("FIRST"), regimenLines(), [refill, weak = std::weak_ptr<Form>(form)](std::optional<QString> value) {
        // A new line empties the chosen regimen.
        refill(value.value_or(QString()));
        if (auto f = weak.lock(); f && f->redraw)
            f->redraw();
    });
    line->setObjectName(QStringLiteral("hivLine"));
    auto *start = tf();
    start->setObjectName(QStringLiteral("hivDate"));
    start->setText(today());
    TextField *reason = nullptr;
    form->layout()->addWidget(lbl(QStringLiteral("Regimen line")));
    form->layout()->addWidget(line);
    form->layout()->addWidget(lbl(QStringLiteral("Regimen")));
    form->layout()->addWidget(regimen);
    form->layout()->addWidget(lbl(QStringLiteral("Start date")));
    form->layout()->addWidget(start);
    // The field exists only for a switch. Otherwise reason stays null, and the action captures it
    // as a null QPointer.
    if (switching) {
        reason = tf(TfOptions{.lines = 2});
        reason->setObjectName(QStringLiteral("hivStopReason"));
        form->layout()->addWidget(lbl(QStringLiteral("Reason for stopping the current regimen")));
        form->layout()->addWidget(reason);
    }
    DialogOptions options;
    options.enabled = [regimen = QPointer<QComboBox>(regimen)] { return !chosen(regimen).isEmpty(); };
    Action action = [this, formulary, switching, line = QPointer<QComboBox>(line), regimen = QPointer<QComboBox>(regimen),
                     start = QPointer<TextField>(start), reason = QPointer<TextField>(reason)]() -> QCoro::Task<void> {
        const QString name = chosen(regimen);
        // Stays an empty array if the chosen entry has no drugs or a null there, so drugsJson is
        // sent as a list in that case and never as null. The first entry with the chosen name
        // settles it.
        json::value drugs = json::array();
        for (const json::object &entry : *formulary) {
            if (J(entry)["name"].str() != name)
                continue;
            if (const json::value *given = J(entry)["drugs"].value(); given && !given->is_null())
                drugs = *given;
            break;
        }
        // Starting and switching use different endpoints with different keys: regimenLine and
        // regimenName here, newRegimenLine and newRegimenName for a switch. The drugs and the
        // start date are common to both.
        if (!switching) {
            const json::object body = jobject({{"enrollmentId", _eid()}, {"siteId", m_siteId}, {"regimenLine", chosen(line)},
                                               {"regimenName", name}, {"startDate", start->text()}, {"stopReason", QString()},
                                               {"drugsJson", drugs}});
            return _write([this, body] { return discarded(call(QStringLiteral("POST"), ApiPath("/api/hiv/regimens"), json::value(body))); },
                          QStringLiteral("Regimen saved"));
        }
        json::object body = jobject({{"enrollmentId", _eid()}, {"siteId", m_siteId}, {"newRegimenLine", chosen(line)},
                                     {"newRegimenName", name}, {"startDate", start->text()}, {"drugsJson", drugs}});
        // The reason is optional. A text of blanks trims to nothing, and the key is then left out
        // of the body instead of being sent empty.
        const QString why = reason ? reason->text().trimmed() : QString();
        if (!why.isEmpty())
            body["stopReason"] = json::value_from(why);
        return _write([this, body] { return discarded(call(QStringLiteral("POST"), ApiPath("/api/hiv/regimens/switch"), json::value(body))); },
                      QStringLiteral("Regimen switched"));
    };
    auto shown = guarded(this, dialog(switching ? QStringLiteral("Switch ARV Regimen") : QStringLiteral("Start ARV Regimen"), bodyOf(form),
                                      switching ? QStringLiteral("Switch") : QStringLiteral("Save"), std::move(action), options));
    co_await std::move(shown);
}

// Links the enrolment to this visit straight from the button, without a dialog. The request names
// the enrolment in its path and the visit in its body, so a missing visit id is turned away before
// anything is sent.
QCoro::Task<void> VisitHivTab::_linkAnc()
{
    if (m_visitId.isEmpty()) {
        toast(QStringLiteral("Visit ID unavailable, cannot link ANC visit"));
        co_return;
    }
    // Lets one link request run at a time. The hold lives in the coroutine's frame until the write
    // and the reload after it have finished, so a second press during that time returns quietly
    // instead of posting the link again.
    auto hold = m_linking.tryHold();
    if (!hold)
        co_return;
    const QString id = _eid();
    const json::object body = jobject({{"ancEnrollmentId", m_visitId}});
    auto writing = guarded(this, _write([this, id, body] {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/hiv/enrollments/{}/link-anc", id), json::value(body)));
    }, QStringLiteral("PMTCT: ANC visit linked to HIV Care enrollment")));
    co_await std::move(writing);
}
