/*
 * Shows one mortuary admission as a page of cards and sends its post-mortem and release changes to
 * the server. The constructor draws the row it was handed, then _load fetches the admission by id;
 * both paths end in rebuild, which draws the whole view from m_record. The record's status picks
 * the action buttons through actionsFor. Each action button starts a coroutine that asks in a
 * dialog, turns the answers into a JSON body and passes it to sendChange. The dialogs keep their
 * answers in a shared Form, because the function building a dialog's content can run again on a
 * redraw.
 */
#include "screens/theatre/body_detail.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/mortuary_screen.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <memory>

namespace {

// Reads a field as display text; callers that need a dash for a missing value use s() instead.
QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }
// The value's text when present and not empty, else "—".
QString s(const json::object &record, const char *key)
{
    const QString t = text(record, key);
    // Both tests are needed: a field can be present yet hold an empty string, and that should show
    // the dash too.
    return J(record)[key].has() && !t.isEmpty() ? t : QStringLiteral("—");
}

QLabel *badge(const QString &status)
{
    // replace() edits the string in place, so it works on a copy: "PM_REQUESTED" is shown as "PM
    // REQUESTED" while statusTone still receives the raw code.
    QString shown = status;
    QLabel *b = toneBadge(shown.replace(QLatin1Char('_'), QLatin1Char(' ')), MortuaryScreen::statusTone(status));
    b->setObjectName(QStringLiteral("statusBadge"));
    return b;
}

// The label is pinned to the top and the value takes the remaining width, so a long value wraps
// beside its label instead of widening the card.
QWidget *kvLine(const QString &label, const QString &value, TextRole role = TextRole::Body)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 4);
    l->addWidget(kitText(label + QStringLiteral(": "), TextRole::Note), 0, Qt::AlignTop);
    QLabel *v = kitText(value, role);
    v->setWordWrap(true);
    l->addWidget(v, 1);
    return w;
}

// The title and children go into one column, whose layout takes ownership of the widgets; a child
// must therefore not be placed in a second card.
QWidget *card(const QString &title, const QList<QWidget *> &children)
{
    QWidget *body = column(4);
    columnOf(body)->addWidget(kitText(title, TextRole::CardTitle));
    for (QWidget *c : children)
        columnOf(body)->addWidget(c);
    return webCard(body, 14);
}

} // namespace

// ---- One body ----------------------------------------------------------------------------------------

BodyDetail::BodyDetail(DesktopApi *api, json::object row, std::function<void()> back, std::function<QCoro::Task<void>()> changed, QWidget *parent)
    : RecordDetail(api, std::move(row), std::move(back), std::move(changed), parent)
{
    // Drawing first lets the page show the register's row at once; _load then replaces it with the
    // fetched admission. If that fetch fails, this first drawing stays.
    rebuild();
    spawn(this, _load());
}

// The returned texts are more than labels: rebuild compares them to choose each button's handler
// and derives the object name from them. A text changed here must be changed there as well.
QStringList BodyDetail::actionsFor(const QString &status)
{
    if (status == QLatin1String("ADMITTED"))
        return {QStringLiteral("Request PM"), QStringLiteral("Release Body")};
    if (status == QLatin1String("PM_REQUESTED") || status == QLatin1String("PM_DONE"))
        return {QStringLiteral("PM Findings"), QStringLiteral("Release Body")};
    if (status == QLatin1String("RELEASED"))
        return {};
    // A status not named above, an empty one included, still offers the release; only RELEASED
    // leaves no action.
    return {QStringLiteral("Release Body")};
}

// With storageDays 3 the text begins "Body released. Storage: 3 day(s), Fee: UGX " and ends with
// the fee as MortuaryScreen::n formats it.
QString BodyDetail::releasedText(const json::object &reply)
{
    return QStringLiteral("Body released. Storage: ") + text(reply, "storageDays") + QStringLiteral(" day(s), Fee: UGX ")
         + MortuaryScreen::n(jf(reply, "storageFeesUgx"));
}

void BodyDetail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The limit itself counts as narrow: at 700 pixels the cards are stacked, at 701 they stand
    // side by side.
    const bool wide = event->size().width() > 700;
    // A drag of the window edge sends many resize events, so the view is rebuilt only when the
    // limit is crossed. m_wide is set first because rebuild reads it.
    if (wide != m_wide) {
        m_wide = wide;
        rebuild();
    }
}

QCoro::Task<void> BodyDetail::_load()
{
    // The ticket is taken before the request goes out. If a second load starts while the first is
    // waiting, the first one's late answer no longer holds the newest ticket and is dropped below,
    // so it can't overwrite fresher data.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/mortuary/admissions/{}", m_id)));
    Outcome<json::object> reply = co_await std::move(got);
    // A failed load leaves m_record and the present view as they are.
    if (!m_loads.isNewest(ticket) || !reply.value)
        co_return;
    m_record = std::move(*reply.value);
    rebuild();
}

// Fetches the doctors first, then opens the dialog, and sends only after it is confirmed. A failed
// doctor fetch doesn't stop the request: the list then offers just "Not assigned yet".
QCoro::Task<void> BodyDetail::_requestPm()
{
    struct Form
    {
        QString type = QStringLiteral("CLINICAL");
        // The text field is a widget in the dialog and can be destroyed while this coroutine still
        // holds the Form. QPointer turns null then, which the check after the dialog relies on.
        QPointer<TextField> requestedBy;
        QString doctor;
        QString date;
        Records doctors;
    };
    // Shared ownership keeps the answers alive for the coroutine, the content builder and the
    // control callbacks, whichever finishes last.
    auto form = std::make_shared<Form>();
    // An absent site gives an empty parameter: every doctor of this computer.
    const json::value *site = jf(m_record, "siteId");
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/users",
                                  Query{{QStringLiteral("role"), QStringLiteral("DOCTOR")}, {QStringLiteral("siteId"), site && !site->is_null() ? jtext(site) : QString()}}));
    Outcome<json::object> doctors = co_await std::move(got);
    if (doctors.value)
        form->doctors = ::rows(*doctors.value);
    auto asked = guarded(this, ask(QStringLiteral("Request Post-Mortem"), [this, form](std::function<void()> redraw) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        // The field is made on the first run and reused on a redraw, so typed text survives. The
        // combo boxes are made anew each time and take their selection from the Form.
        if (!form->requestedBy) {
            form->requestedBy = tf(TfOptions{.hint = QStringLiteral("Doctor name / Referring officer")});
            form->requestedBy->setObjectName(QStringLiteral("requestedBy"));
        }
        layout->addWidget(lbl(QStringLiteral("PM Type")));
        QComboBox *type = dd(form->type, {{QStringLiteral("CLINICAL"), QStringLiteral("Clinical")}, {QStringLiteral("MEDICO_LEGAL"), QStringLiteral("Medico-Legal (Police Request)")}},
                             [form](std::optional<QString> v) {
                                 // An empty choice is ignored, so the type keeps its last value
                                 // and pmType is sent filled, starting from CLINICAL.
                                 if (v && !v->isEmpty())
                                     form->type = *v;
                             });
        type->setObjectName(QStringLiteral("pmType"));
        layout->addWidget(type);
        layout->addWidget(lbl(QStringLiteral("Requested By")));
        layout->addWidget(form->requestedBy);
        layout->addWidget(lbl(QStringLiteral("Assigned PM Doctor")));
        // The first option has an empty id, which is sent as null further down.
        Options doctors{{QString(), QStringLiteral("— Not assigned yet —")}};
        // A doctor's name is accepted under either spelling of the key, fullName first.
        for (const json::object &d : form->doctors)
            doctors.append({text(d, "id"), J(d)["fullName"].has() ? text(d, "fullName") : text(d, "full_name")});
        QComboBox *doctor = dd(form->doctor, doctors, [form](std::optional<QString> v) { form->doctor = v.value_or(QString()); });
        doctor->setObjectName(QStringLiteral("pmDoctor"));
        layout->addWidget(doctor);
        layout->addWidget(lbl(QStringLiteral("Scheduled Date")));
        QPushButton *date = btn(form->date.isEmpty() ? QStringLiteral("dd/mm/yyyy") : form->date, [this, form, redraw] {
            // The coroutine takes what it needs as parameters, which are copied into its frame.
            // Captures would belong to the temporary lambda object, which is gone by the time the
            // coroutine resumes after the day picker.
            spawn(this, [](BodyDetail *self, std::shared_ptr<Form> f, std::function<void()> again) -> QCoro::Task<void> {
                // Days from 1 January 2020 up to 730 days after today can be picked.
                auto picking = guarded(self, pickDay(self, QDate::currentDate(), DayRange{QDate(2020, 1, 1), QDate::currentDate().addDays(730)}));
                const std::optional<QDate> d = co_await std::move(picking);
                // Closing the picker without a day keeps the date chosen earlier.
                if (!d)
                    co_return;
                // The ISO form, such as 2025-03-07, serves both as the button's text and as the
                // value sent. The button reads it only when built, hence the redraw that follows.
                f->date = d->toString(Qt::ISODate);
                again();
            }(this, form, redraw));
        }, BtnOptions{.icon = KitIcons::icon(Icon::Calendar, KitColors::ink)});
        date->setObjectName(QStringLiteral("scheduledDate"));
        layout->addWidget(date);
        return body;
    }, QStringLiteral("Submit Request")));
    // Nothing is sent when the dialog was cancelled or its text field no longer exists.
    if (!co_await std::move(asked) || !form->requestedBy)
        co_return;
    json::object body;
    const json::value *id = jf(m_record, "id");
    // The record's own id is preferred because it keeps its JSON type; m_id, sent as a string,
    // stands in when the record has none.
    body["admissionId"] = id ? *id : json::value_from(m_id);
    body["pmType"] = json::value_from(form->type);
    body["requestedBy"] = json::value_from(form->requestedBy->text());
    // A date or doctor left open is sent as an explicit null, not as an empty string.
    body["scheduledDate"] = form->date.isEmpty() ? json::value(nullptr) : json::value_from(form->date);
    body["pmDoctorUserId"] = form->doctor.isEmpty() ? json::value(nullptr) : json::value_from(form->doctor);
    co_await sendChange(QStringLiteral("POST"), "/api/mortuary/pm-requests", body, QStringLiteral("Post-mortem request created"));
}

QCoro::Task<void> BodyDetail::_findings()
{
    // Findings belong to an existing post-mortem request, so without a pmRequest object no dialog
    // opens.
    const json::value *pm = jf(m_record, "pmRequest");
    if (!pm || !pm->is_object())
        co_return;
    // The id and the stored findings are copied out before the dialog opens. pm points into
    // m_record, which a load may replace while the dialog waits, so pm must not be used after the
    // co_await.
    const QString pmId = jtext(jf(pm->get_object(), "id"));
    struct Form
    {
        QPointer<TextField> findings;
        // Starts true because the dialog's own button means "Complete PM"; only the draft button
        // clears it.
        bool complete = true;
    };
    auto form = std::make_shared<Form>();
    const QString stored = jtext(jf(pm->get_object(), "findingsText"));
    auto asked = guarded(this, ask(QStringLiteral("Post-Mortem Findings"), [this, form, stored](std::function<void()>) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        // Setting the stored text belongs inside this check: on a later run it would overwrite
        // what the user has typed.
        if (!form->findings) {
            form->findings = tf(TfOptions{.hint = QStringLiteral("Describe PM findings..."), .lines = 8});
            form->findings->setText(stored);
            form->findings->setObjectName(QStringLiteral("findings"));
        }
        layout->addWidget(lbl(QStringLiteral("Findings / Report")));
        layout->addWidget(form->findings);
        // "Save Draft" saves without completing: it presses the dialog's own button after saying so.
        QPushButton *draft = btn(QStringLiteral("Save Draft"), [form, body] {
            form->complete = false;
            // The button is looked up by object name from the top-level window, since the dialog's
            // action button lies outside this body. The flag is cleared first so that the code
            // resumed by the click already reads a draft.
            if (auto *act = body->window()->findChild<QPushButton *>(QStringLiteral("dialogAction")))
                act->click();
        });
        draft->setObjectName(QStringLiteral("saveDraft"));
        layout->addWidget(draft, 0, Qt::AlignRight);
        return body;
    }, QStringLiteral("Complete PM")));
    if (!co_await std::move(asked) || !form->findings)
        co_return;
    json::object body;
    body["findingsText"] = json::value_from(form->findings->text());
    // The same request serves both buttons: false keeps the post-mortem open as a draft, true
    // completes it.
    body["completed"] = form->complete;
    co_await sendChange(QStringLiteral("PATCH"), ApiPath("/api/mortuary/pm-requests/{}", pmId), body,
                   form->complete ? QStringLiteral("PM completed and findings saved") : QStringLiteral("Findings saved"));
}

QCoro::Task<void> BodyDetail::_release()
{
    struct Form
    {
        // The four fields are created together, so testing name alone tells the builder whether
        // they exist.
        QPointer<TextField> name, relationship, idNumber, permit;
    };
    auto form = std::make_shared<Form>();
    auto asked = guarded(this, ask(QStringLiteral("Release Body — ") + text(m_record, "patientName"), [this, form](std::function<void()> redraw) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        if (!form->name) {
            // Each edit of the name triggers a redraw, because the dialog's enabled rule below
            // depends on this text. The other fields are optional and need none.
            form->name = tf(TfOptions{.hint = QStringLiteral("Name of person collecting body"), .onChanged = [redraw](const QString &) { redraw(); }});
            form->name->setObjectName(QStringLiteral("releasedTo"));
            form->relationship = tf(TfOptions{.hint = QStringLiteral("e.g. Son, Spouse, Funeral Home")});
            form->relationship->setObjectName(QStringLiteral("relationship"));
            form->idNumber = tf(TfOptions{.hint = QStringLiteral("ID number of recipient")});
            form->idNumber->setObjectName(QStringLiteral("idNumber"));
            form->permit = tf(TfOptions{.hint = QStringLiteral("BP-XXXXX")});
            form->permit->setObjectName(QStringLiteral("burialPermit"));
        }
        layout->addWidget(toneBand(QStringLiteral("Storage fees will be automatically calculated based on the number of days in the mortuary."),
                                   KitColors::Tones::amber));
        layout->addWidget(lbl(QStringLiteral("Released To (Full Name)")));
        layout->addWidget(form->name);
        layout->addWidget(lbl(QStringLiteral("Relationship")));
        layout->addWidget(form->relationship);
        layout->addWidget(lbl(QStringLiteral("National ID / Passport Number")));
        layout->addWidget(form->idNumber);
        layout->addWidget(lbl(QStringLiteral("Burial Permit Number")));
        layout->addWidget(form->permit);
        // A name made only of spaces counts as empty, so the release can't be confirmed with it.
        return body;
    }, QStringLiteral("Release Body"), DialogOptions{.enabled = [form] { return form->name && !form->name->text().trimmed().isEmpty(); }}));
    if (!co_await std::move(asked) || !form->name)
        co_return;
    json::object body;
    const json::value *id = jf(m_record, "id");
    body["admissionId"] = id ? *id : json::value_from(m_id);
    body["releasedToName"] = json::value_from(form->name->text());
    body["releasedToRelationship"] = json::value_from(form->relationship->text());
    body["idNumber"] = json::value_from(form->idNumber->text());
    body["burialPermitNo"] = json::value_from(form->permit->text());
    // sendChange gives back the reply only on success; with an empty result the lines below are
    // skipped.
    const std::optional<json::object> reply = co_await sendChange(QStringLiteral("POST"), "/api/mortuary/releases", body, QStringLiteral("Body released"));
    if (reply) {
        // Storage days and fee are known only from the server's reply, so the fuller text is set
        // after the call, and the view is drawn again to show it.
        m_success = releasedText(*reply);
        rebuild();
    }
}

// Builds a complete new view from m_record and swaps it in at the end, so no widget has to be
// updated in place. Code that changes the record, the width mode or the success text calls this
// afterwards.
void BodyDetail::rebuild()
{
    // Must stay a named local declared first: it spans the whole rebuild, so it exists before the
    // old view is replaced and ends after the new one is in place.
    const KeepFocus keepFocus(this);
    QWidget *view = column(14);
    QVBoxLayout *layout = columnOf(view);
    const QString status = text(m_record, "status");
    QList<QWidget *> head;
    head << backButton(QStringLiteral("← Back to Register")) << badge(status);
    for (const QString &action : actionsFor(status)) {
        QPushButton *b = nullptr;
        // The first two actions are matched by text and the last branch takes the rest. A new
        // action added to actionsFor without its own branch here would become a green button that
        // opens the release dialog.
        if (action == QLatin1String("Request PM"))
            b = btn(action, [this] { spawn(this, _requestPm()); }, BtnOptions{.icon = KitIcons::icon(Icon::Document, KitColors::ink)});
        else if (action == QLatin1String("PM Findings"))
            b = btn(action, [this] { spawn(this, _findings()); }, BtnOptions{.icon = KitIcons::icon(Icon::Document, KitColors::ink)});
        else
            b = btn(action, [this] { spawn(this, _release()); }, BtnOptions{.primary = true, .color = KitColors::signalGreen});
        // remove() changes the string, so it runs on a copy: "Release Body" gives the object name
        // "ReleaseBody".
        b->setObjectName(QString(action).remove(QLatin1Char(' ')));
        head << changeButton(b);
    }
    layout->addWidget(flowRow(head));
    addOutcome(layout);
    QList<QWidget *> admission = {
        kvLine(QStringLiteral("Ref No"), s(m_record, "referenceNo"), TextRole::Value),
        kvLine(QStringLiteral("Name"), s(m_record, "patientName"), TextRole::Value),
        kvLine(QStringLiteral("Age / Gender"), MortuaryScreen::ageText(m_record, QStringLiteral("—")) + QStringLiteral(" / ") + s(m_record, "gender")),
        kvLine(QStringLiteral("Time of Death"), TheatreFormat::loc(jf(m_record, "timeOfDeath"))),
        kvLine(QStringLiteral("Cause (Provisional)"), s(m_record, "causeOfDeathProvisional")),
        kvLine(QStringLiteral("Admitted"), TheatreFormat::loc(jf(m_record, "createdAt"))),
    };
    // Notes are left out when empty, unlike the rows above, which show a dash.
    if (!text(m_record, "notes").isEmpty())
        admission << kvLine(QStringLiteral("Notes"), text(m_record, "notes"));
    QWidget *admissionCard = card(QStringLiteral("Admission Details"), admission);
    QWidget *kinCard = card(QStringLiteral("Next of Kin"), {kvLine(QStringLiteral("Name"), s(m_record, "nextOfKinName")),
                                                            kvLine(QStringLiteral("Phone 1"), s(m_record, "nextOfKinPhone")),
                                                            kvLine(QStringLiteral("Phone 2"), s(m_record, "nextOfKinPhone2"))});
    auto *cards = new QWidget;
    // The object name tells which of the two arrangements is in use.
    cards->setObjectName(m_wide ? QStringLiteral("cardsSideBySide") : QStringLiteral("cardsStacked"));
    auto *grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    if (m_wide) {
        grid->addWidget(admissionCard, 0, 0);
        grid->addWidget(kinCard, 0, 1);
        // Equal stretch gives both cards half the width whatever their content.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    } else {
        grid->addWidget(admissionCard, 0, 0);
        grid->addWidget(kinCard, 1, 0);
    }
    layout->addWidget(cards);
    // The card appears only when pmRequest is an object; an absent or null one is passed over, as
    // is the release below.
    if (const json::value *pmValue = jf(m_record, "pmRequest"); pmValue && pmValue->is_object()) {
        const json::object &pm = pmValue->get_object();
        QList<QWidget *> lines = {kvLine(QStringLiteral("Type"), text(pm, "pmType")), kvLine(QStringLiteral("Requested By"), s(pm, "requestedBy")),
                                  kvLine(QStringLiteral("Scheduled"), s(pm, "scheduledDate"))};
        if (J(pm)["completedAt"].has())
            lines << kvLine(QStringLiteral("Completed"), TheatreFormat::loc(jf(pm, "completedAt")));
        // Findings can be present before completion, since a draft saves them too, so this test
        // doesn't depend on completedAt.
        if (!text(pm, "findingsText").isEmpty()) {
            lines << kitText(QStringLiteral("Findings:"), TextRole::Note);
            QLabel *f = toneBand(text(pm, "findingsText"), KitColors::Tones::slate);
            f->setObjectName(QStringLiteral("findingsText"));
            lines << f;
        }
        QWidget *pmCard = card(QStringLiteral("Post-Mortem"), lines);
        pmCard->setObjectName(QStringLiteral("pmCard"));
        layout->addWidget(pmCard);
    }
    // The release is shown as one text panel, its lines joined with line breaks, not as a card of
    // label rows.
    if (const json::value *relValue = jf(m_record, "release"); relValue && relValue->is_object()) {
        const json::object &rel = relValue->get_object();
        QStringList lines{QStringLiteral("Release Record"),
                          QStringLiteral("Released To: ") + text(rel, "releasedToName") + QStringLiteral(" (") + s(rel, "releasedToRelationship") + QLatin1Char(')'),
                          QStringLiteral("ID: ") + s(rel, "idNumber"), QStringLiteral("Burial Permit: ") + s(rel, "burialPermitNo"),
                          QStringLiteral("Released: ") + TheatreFormat::loc(jf(rel, "releasedAt")),
                          QStringLiteral("Storage: ") + text(rel, "storageDays") + QStringLiteral(" day(s) — UGX ") + MortuaryScreen::n(jf(rel, "storageFeesUgx"))};
        QLabel *panel = toneBand(lines.join(QLatin1Char('\n')), KitColors::Tones::paidBand);
        panel->setObjectName(QStringLiteral("releaseRecord"));
        layout->addWidget(panel);
    }
    // The flag and the day count both come from the record; no limit is worked out here.
    if (J(m_record)["longStayAlert"].flag()) {
        QLabel *warn = toneBand(QStringLiteral("⚠ Long-Stay Alert: Body has been in the mortuary for ") + text(m_record, "daysInMortuary")
                                    + QStringLiteral("+ days with no next-of-kin contact recorded."),
                                KitColors::Tones::severitySevere);
        warn->setObjectName(QStringLiteral("longStay"));
        layout->addWidget(warn);
    }
    // The stretch takes up spare height, keeping the cards at the top.
    layout->addStretch(1);
    // The returned view is stored because the next rebuild must hand it back as the one to
    // replace.
    m_body = swapView(m_page, m_body, view, 1);
}
