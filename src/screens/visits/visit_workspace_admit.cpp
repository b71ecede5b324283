// Admission from a visit: a ward, one of its available beds, the admitting diagnosis and the
// daily rate, sent as one admission. The inpatient screens own the admission from then on.
#include "screens/visits/visit_workspace.h"

#include "kit/look.h"
#include "kit/number_input.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace {

// Reads a field as text. Comparisons here go through it; where the value's own JSON type must
// survive, rawOrNull is used instead.
QString str(const json::object &record, const char *key) { return J(record)[key].str(); }

// One rule serves both the message under the rate and the check on the confirm button, so the two
// cannot disagree about a rate.
const NumberRule kRateRule{.field = QStringLiteral("Daily Rate"), .digits = 9};

// Hands the value on in its own JSON type, so a numeric id stays a number where str would give
// text. A key without a value becomes JSON null.
json::value rawOrNull(const json::object &record, const char *key)
{
    const json::value *v = J(record)[key].value();
    return v ? *v : json::value();
}

} // namespace

// Looks in three places in order: what is typed in the note editor and perhaps not saved yet, the
// last doctor's note, then the visit's own notes. Blank typing is passed over, but the text is
// returned untrimmed. Once a doctor's note exists its assessment is the answer, even an empty one.
QString VisitWorkspace::proposedDiagnosis() const
{
    const TextField *typed = m_noteByKey.value(QStringLiteral("assessment"));
    if (typed && !typed->text().trimmed().isEmpty())
        return typed->text();
    const Records notes = jl(J(_visit)["doctorNotes"].value());
    if (!notes.empty())
        return str(notes.back(), "assessment");
    return str(_visit, "notes");
}

QCoro::Task<void> VisitWorkspace::_admit()
{
    // The dialog rebuilds its body at each redraw, so the choices live here and not in the
    // widgets. The body, its callbacks, the enable check and the confirm action share it through
    // the shared_ptr.
    struct State
    {
        QString wardId, bedId, diagnosis, dailyRate;
        // The widgets belong to their Qt parents. QPointer turns null when one is deleted, which
        // makes the body builder create the pair again.
        QPointer<TextField> diagnosisField, rateField;
    };
    auto state = std::make_shared<State>();
    state->diagnosis = proposedDiagnosis();
    const QString siteId = str(_visit, "siteId");
    Query bySite;
    if (!siteId.isEmpty())
        bySite.add(QStringLiteral("site_id"), siteId);
    // One after the other, as the ward list is wanted before the beds are worth reading.
    auto wardsRead = _safe(call(QStringLiteral("GET"), ApiPath("/api/wards"), bySite));
    const Records wards = co_await std::move(wardsRead);
    auto bedsRead = _safe(call(QStringLiteral("GET"), ApiPath("/api/beds"), bySite));
    const Records allBeds = co_await std::move(bedsRead);
    // Only free beds can be chosen; the ward filter is applied later, at each redraw.
    Records beds;
    for (const json::object &b : allBeds)
        if (str(b, "status") == QLatin1String("AVAILABLE"))
            beds.push_back(b);
    const QString intro = pname(_patient()) + QStringLiteral(" — ") + str(_visit, "visitCode");

    BodyBuilder body = [this, state, wards, beds, intro](std::function<void()> redraw) -> QWidget * {
        // The two text fields are made on the first build and re-used afterwards, since each
        // keystroke asks for a redraw and a new field would start over.
        if (!state->diagnosisField) {
            state->diagnosisField = tf(TfOptions{.hint = QStringLiteral("Primary diagnosis for admission..."), .lines = 3});
            state->diagnosisField->setObjectName(QStringLiteral("admitDiagnosis"));
            // Filled before the signal is connected, so the proposal does not ask for a redraw in
            // the middle of the first build.
            state->diagnosisField->setText(state->diagnosis);
            connect(state->diagnosisField, &TextField::textChanged, state->diagnosisField, [state, redraw](const QString &t) {
                state->diagnosis = t;
                redraw();
            });
            state->rateField = tf(TfOptions{.number = true});
            state->rateField->setObjectName(QStringLiteral("admitRate"));
            connect(state->rateField, &TextField::textChanged, state->rateField, [state, redraw](const QString &t) {
                state->dailyRate = t;
                redraw(); // the rate's message follows the typing
            });
        }
        auto *page = new QWidget;
        auto *col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        col->addWidget(kitText(intro, TextRole::Note));

        col->addWidget(lbl(QStringLiteral("Ward")));
        // The empty id is the "nothing chosen" entry, and it matches the empty wardId the state
        // starts with.
        Options wardOptions{{QString(), QStringLiteral("Select ward...")}};
        for (const json::object &w : wards) {
            QString label = str(w, "name");
            if (J(w)["wardType"].has())
                label += QStringLiteral(" (") + str(w, "wardType") + QLatin1Char(')');
            wardOptions.append({str(w, "id"), label});
        }
        // The ward's rate is written into the field, whose textChanged handler copies it to
        // dailyRate. Choosing no ward leaves rate empty and so clears the field.
        auto *ward = dd(state->wardId, wardOptions, [state, wards, redraw](std::optional<QString> v) {
            state->wardId = v.value_or(QString());
            // A bed of the ward left behind is no longer offered.
            state->bedId.clear();
            QString rate;
            for (const json::object &w : wards)
                if (str(w, "id") == state->wardId) {
                    rate = str(w, "dailyRate");
                    break;
                }
            state->rateField->setText(rate);
            redraw();
        });
        ward->setObjectName(QStringLiteral("admitWard"));
        col->addWidget(ward);

        col->addWidget(lbl(QStringLiteral("Bed")));
        // Until a ward is chosen the beds of all wards are offered.
        Options bedOptions;
        for (const json::object &b : beds)
            if (state->wardId.isEmpty() || str(b, "wardId") == state->wardId)
                bedOptions.append({str(b, "id"), str(b, "bedNumber")});
        // Put in front last, because its wording depends on whether the loop found a bed: none
        // gives "No available beds", one or more gives the prompt to select.
        bedOptions.prepend({QString(), bedOptions.isEmpty() ? QStringLiteral("No available beds") : QStringLiteral("Select available bed...")});
        auto *bed = dd(state->bedId, bedOptions, [state, redraw](std::optional<QString> v) {
            state->bedId = v.value_or(QString());
            redraw();
        });
        bed->setObjectName(QStringLiteral("admitBed"));
        col->addWidget(bed);

        col->addWidget(lbl(QStringLiteral("Admitting Diagnosis")));
        // Adding the kept field to the new layout moves it out of the previous page.
        col->addWidget(state->diagnosisField);
        col->addWidget(lbl(QStringLiteral("Daily Rate (UGX) — auto-filled from ward")));
        col->addWidget(state->rateField);
        if (const std::optional<QString> wrong = numberProblem(state->dailyRate, kRateRule)) {
            QLabel *problem = kitText(*wrong, TextRole::Error);
            problem->setObjectName(QStringLiteral("admitRateProblem"));
            col->addWidget(problem);
        }
        return page;
    };

    Action confirm = [this, state]() -> QCoro::Task<void> {
        // The patient and site ids keep the JSON type they have in the visit; the values chosen in
        // the dialog go as text.
        json::object b{{"patientId", rawOrNull(_visit, "patientId")},
                       {"visitId", m_visitId.toStdString()},
                       {"siteId", rawOrNull(_visit, "siteId")},
                       {"wardId", state->wardId.toStdString()},
                       {"bedId", state->bedId.toStdString()},
                       {"diagnosis", state->diagnosis.toStdString()}};
        // A blank rate is left out of the request instead of being sent as empty text.
        if (!state->dailyRate.trimmed().isEmpty())
            b["dailyRate"] = state->dailyRate.toStdString();
        b["status"] = "ADMITTED";
        // The inner lambda captures nothing and takes its data as parameters. Parameters are
        // copied into the coroutine's frame, while captures live in the lambda object and could be
        // gone after the first wait.
        return [](VisitWorkspace *self, json::object sent) -> QCoro::Task<void> {
            // The header keeps offering the admission: the backend refuses a second one.
            auto admitting = guarded(self, self->run(
                                               [self, sent]() -> QCoro::Task<void> {
                                                   return [](VisitWorkspace *w, json::object o) -> QCoro::Task<void> {
                                                       co_await w->call(QStringLiteral("POST"), ApiPath("/api/admissions"), json::value(o));
                                                   }(self, sent);
                                               },
                                               QStringLiteral("Patient admitted"),
                                               WriteCheck{.what = QStringLiteral("the admission"),
                                                          .find = [self, bed = str(sent, "bedId")] { return self->_findAdmitted(bed); }}));
            co_await std::move(admitting);
        }(this, std::move(b));
    };
    DialogOptions options;
    // The guard on "Admit Patient" holds until the admission has its answer.
    options.awaitAction = true;
    // Needs a bed, a diagnosis with more than spaces in it, and a rate that passes kRateRule. It
    // reads the shared state, so the redraw after each change brings it up to date.
    options.enabled = [state] {
        return !state->bedId.isEmpty() && !state->diagnosis.trimmed().isEmpty() && !numberProblem(state->dailyRate, kRateRule);
    };
    auto shown = guarded(this, dialog(QStringLiteral("Admit Patient"), body, QStringLiteral("Confirm Admission"), confirm, options));
    co_await std::move(shown);
}

// Finds out from the beds whether an admission was saved: true when this patient has the bed,
// false when the bed is still free, no value when neither can be told. The id is taken by value
// because it is used after a wait.
QCoro::Task<std::optional<bool>> VisitWorkspace::_findAdmitted(QString bedId)
{
    const QString siteId = str(_visit, "siteId");
    const QString patient = str(_visit, "patientId");
    Query bySite;
    if (!siteId.isEmpty())
        bySite.add(QStringLiteral("site_id"), siteId);
    // The bed tells: taken by this patient once the admission is saved, still free when it is not.
    auto bedsRead = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/beds"), bySite));
    const Records beds = rows(co_await std::move(bedsRead));
    // Refreshes the workspace on the side; the answer below rests only on the beds just read.
    spawn(this, _load());
    for (const json::object &bed : beds) {
        if (str(bed, "id") != bedId)
            continue;
        if (str(bed, "status") == QLatin1String("AVAILABLE"))
            co_return false;
        if (str(bed, "patientId") == patient)
            co_return true;
    }
    // Reached when the bed is not in the list, or is neither free nor held by this patient.
    co_return std::nullopt;
}
