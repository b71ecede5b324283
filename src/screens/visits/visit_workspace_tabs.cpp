// The workspace's record tabs: summary, triage with vitals, history and diagnoses.
#include "screens/visits/visit_workspace.h"

#include "kit/columns.h"
#include "kit/grant_gate.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/number_input.h"
#include "kit/visit_look.h"
#include "kit/web_ui.h"
#include "screens/audit/record_correction.h"
#include "screens/visits/visit_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString str(const json::object &record, const char *key) { return J(record)[key].str(); }

// The position of a key matters: kVitalForm and kVitalRules are read by the same index with no
// bounds check, so "pulse" at index 2 has to meet "Heart Rate" at index 2 in both. A new vital
// needs a row at the same place in the three tables and a field in _vitalCtl under its key. The
// order also decides which faulty field gets the focus when a save is refused.
const QStringList kVitalKeys{
    QStringLiteral("temperature"), QStringLiteral("bloodPressure"), QStringLiteral("pulse"),
    QStringLiteral("respiratoryRate"), QStringLiteral("spO2"),      QStringLiteral("weight"),
    QStringLiteral("height"),      QStringLiteral("muac"),          QStringLiteral("headCircumference"),
};

// Caption and unit the triage form sets around one input. A row carries no key, since its position
// ties it to kVitalKeys. The texts hold signs outside ASCII, such as °C and O₂, so they are turned
// into QString with fromUtf8.
struct VitalForm
{
    const char *label;
    const char *unit;
};
const VitalForm kVitalForm[] = {
    {"Temperature", "°C"}, {"Blood Pressure", "mmHg"}, {"Heart Rate", "B/min"}, {"Resp. Rate", "B/min"},
    {"O₂ Saturation", "%"}, {"Weight", "kg"},          {"Height", "cm"},        {"MUAC", "cm"},
    {"Head Circum.", "cm"},
};

// What each vital accepts, in the order of kVitalKeys: counts are whole, measures take up to
// two places; blood pressure is "systolic/diastolic".
const NumberRule kVitalRules[] = {
    {.field = QStringLiteral("Temperature"), .zero = false, .digits = 3},
    {},
    {.field = QStringLiteral("Heart Rate"), .decimals = 0, .digits = 3},
    {.field = QStringLiteral("Resp. Rate"), .decimals = 0, .digits = 3},
    {.field = QStringLiteral("O₂ Saturation"), .decimals = 0, .digits = 3},
    {.field = QStringLiteral("Weight"), .zero = false, .digits = 3},
    {.field = QStringLiteral("Height"), .zero = false, .digits = 3},
    {.field = QStringLiteral("MUAC"), .zero = false, .digits = 3},
    {.field = QStringLiteral("Head Circum."), .zero = false, .digits = 3},
};

// How a vital is typed, before its value is weighed: counts are whole, measures plain decimals,
// blood pressure "systolic/diastolic". The message names the field.
std::optional<QString> vitalFormProblem(const QString &key, const QString &text)
{
    // The index found here picks the rule further down. A key that is not a form vital has no
    // rule, so it reports no problem.
    const qsizetype i = kVitalKeys.indexOf(key);
    if (i < 0)
        return std::nullopt;
    // Blood pressure is two numbers in one text, so it is matched as a whole and leaves before its
    // empty row in kVitalRules could be used. "120/80" passes; "120" and "120 / 80" do not,
    // because the pattern wants two or three digits on both sides of a bare slash.
    if (key == QLatin1String("bloodPressure")) {
        static const QRegularExpression pressure(QStringLiteral("^[0-9]{2,3}/[0-9]{2,3}$"));
        if (!text.isEmpty() && !pressure.match(text).hasMatch())
            return QStringLiteral("Blood Pressure: enter it as systolic/diastolic, such as 120/80.");
        return std::nullopt;
    }
    return numberProblem(text, kVitalRules[i]);
}

// How a stored vital is shown: label and unit; other keys show the key alone.
QPair<QString, QString> vitalDisplay(const QString &key)
{
    // Built once, on the first call. It knows more keys than the form offers, because stored
    // records can hold others: _saveTriage itself adds bmi and bsa when a record is edited. The
    // spO2 and respO2 keys share one label and unit.
    static const QHash<QString, QPair<QString, QString>> table{
        {QStringLiteral("temperature"), {QStringLiteral("Temp"), QStringLiteral("°C")}},
        {QStringLiteral("bloodPressure"), {QStringLiteral("BP"), QStringLiteral("mmHg")}},
        {QStringLiteral("bpSystolic"), {QStringLiteral("BP Syst."), QStringLiteral("mmHg")}},
        {QStringLiteral("bpDiastolic"), {QStringLiteral("BP Diast."), QStringLiteral("mmHg")}},
        {QStringLiteral("pulse"), {QStringLiteral("HR"), QStringLiteral("B/min")}},
        {QStringLiteral("respiratoryRate"), {QStringLiteral("RR"), QStringLiteral("B/min")}},
        {QStringLiteral("spO2"), {QStringLiteral("SpO₂"), QStringLiteral("%")}},
        {QStringLiteral("respO2"), {QStringLiteral("SpO₂"), QStringLiteral("%")}},
        {QStringLiteral("weight"), {QStringLiteral("Weight"), QStringLiteral("kg")}},
        {QStringLiteral("height"), {QStringLiteral("Height"), QStringLiteral("cm")}},
        {QStringLiteral("muac"), {QStringLiteral("MUAC"), QStringLiteral("cm")}},
        {QStringLiteral("headCircumference"), {QStringLiteral("Head Circ"), QStringLiteral("cm")}},
        {QStringLiteral("bmi"), {QStringLiteral("BMI"), QStringLiteral("kg/m²")}},
        {QStringLiteral("bsa"), {QStringLiteral("BSA"), QStringLiteral("m²")}},
        {QStringLiteral("gcsEye"), {QStringLiteral("GCS Eye"), QString()}},
        {QStringLiteral("gcsVerbal"), {QStringLiteral("GCS Verbal"), QString()}},
        {QStringLiteral("gcsMotor"), {QStringLiteral("GCS Motor"), QString()}},
        {QStringLiteral("gcsTotal"), {QStringLiteral("GCS Total"), QStringLiteral("/15")}},
    };
    // A key without an entry is shown under its own name and without a unit, so an unexpected
    // stored value still appears on the card.
    return table.value(key, {key, QString()});
}

// A decimal read as the triage form reads it: surrounding blanks allowed, 0 when it does not parse.
double decimal(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

// The values a person can have, with the unit the form gives; a vital outside them was mistyped.
struct VitalBounds
{
    const char *key;
    const char *label;
    // Both bounds are themselves accepted: a temperature of exactly 25 or 45 passes, 45.1 does
    // not.
    double low;
    double high;
    const char *unit;
};
// Looked up by key, so the order of these rows is free, unlike that of the form tables. Blood
// pressure has no row because vitalProblem weighs its two numbers itself.
const VitalBounds kVitalBounds[] = {
    {"temperature", "Temperature", 25, 45, "°C"},
    {"pulse", "Heart rate", 20, 300, "B/min"},
    {"respiratoryRate", "Respiratory rate", 4, 80, "B/min"},
    {"spO2", "O₂ saturation", 40, 100, "%"},
    {"weight", "Weight", 0.3, 400, "kg"},
    {"height", "Height", 20, 250, "cm"},
    {"muac", "MUAC", 5, 60, "cm"},
    {"headCircumference", "Head circumference", 20, 70, "cm"},
};

QString figure(double v) { return QString::number(v, 'g', 6); }

} // namespace

// Gives the message for one typed vital, or nothing when it can be saved. The checks run from
// coarse to fine and the first that fails wins: a blank passes, since a vital may be left out;
// then the form of the text is checked, then the value against its bounds. The live messages, the
// BMI line and the save all ask here, so they agree on what is acceptable.
std::optional<QString> VisitWorkspace::vitalProblem(const QString &key, const QString &text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    if (auto slip = vitalFormProblem(key, typed))
        return slip;
    if (key == QLatin1String("bloodPressure")) {
        // The two sides are weighed as whole numbers. 120/80 passes, and so does 300/200 at the
        // upper limits. 80/120 is refused although both numbers lie within their ranges, because
        // the first must exceed the second; equal numbers are refused for the same reason.
        const QStringList parts = typed.split(QLatin1Char('/'));
        bool okHigh = false;
        bool okLow = false;
        const int high = parts.size() == 2 ? parts[0].trimmed().toInt(&okHigh) : 0;
        const int low = parts.size() == 2 ? parts[1].trimmed().toInt(&okLow) : 0;
        if (!okHigh || !okLow)
            return QStringLiteral("Blood pressure is systolic/diastolic, e.g. 120/80");
        if (high < 50 || high > 300 || low < 20 || low > 200 || low >= high)
            return QStringLiteral("Blood pressure must be 50–300 over 20–200 mmHg, the first above the second");
        return std::nullopt;
    }
    for (const VitalBounds &b : kVitalBounds) {
        if (key != QLatin1String(b.key))
            continue;
        bool ok = false;
        const double v = typed.toDouble(&ok);
        const QString label = QString::fromUtf8(b.label);
        // NaN has to be stopped here: it compares false with both bounds, so the range test below
        // would let it through.
        if (!ok || !std::isfinite(v))
            return label + QStringLiteral(" must be a number");
        // The three texts go into a single arg call, so none of them is searched for further place
        // markers. For weight the message reads "Weight must be between 0.3 and 400 kg".
        if (v < b.low || v > b.high)
            return label + QStringLiteral(" must be between %1 and %2 %3").arg(figure(b.low), figure(b.high), QString::fromUtf8(b.unit));
        return std::nullopt;
    }
    // Reached by a key with no bounds row; such a value is accepted as typed.
    return std::nullopt;
}

// ---- Triage -----------------------------------------------------------------------------------

double VisitWorkspace::_sqrt(double x)
{
    // Newton's iteration from x itself, a fixed 30 steps.
    double g = x;
    // The test on g keeps x = 0 from dividing zero by zero: the loop is not entered and 0 comes
    // back. For x = 3.0694 the steps run 2.035, 1.772, 1.752 and then settle, so the fixed count
    // is ample for the body sizes used here. Callers pass positive values.
    for (int i = 0; i < 30 && g != 0; ++i)
        g = (g + x / g) / 2;
    return g;
}

// Builds the text under the vitals from the raw field texts, or an empty string when there is
// nothing sensible to show. For 65 kg and 170 cm the BMI is 65 / (1.7 × 1.7) = 22.49, shown as
// 22.5 and Normal, and the BSA is the root of 170 × 65 / 3600, shown as 1.75.
QString VisitWorkspace::bmiLine(const QString &weight, const QString &height)
{
    const double w = decimal(weight);
    const double h = decimal(height);
    // Written as a negated "both above zero" so that NaN fails as well, and so that the division
    // below has a height above zero. Blank or unreadable text arrives as 0. The vitalProblem calls
    // then drop figures that are numbers but out of range, such as a height of 2, which would give
    // an absurd BMI while someone is still typing.
    if (!(w > 0 && h > 0) || vitalProblem(QStringLiteral("weight"), weight) || vitalProblem(QStringLiteral("height"), height))
        return {};
    const double bmi = w / ((h / 100) * (h / 100));
    // The class is chosen from the unrounded figure, and each limit belongs to the class above it:
    // exactly 25 is Overweight, 24.9 is Normal.
    const QString cls = bmi < 18.5 ? QStringLiteral("Underweight")
                        : bmi < 25 ? QStringLiteral("Normal")
                        : bmi < 30 ? QStringLiteral("Overweight")
                                   : QStringLiteral("Obese");
    const double bsa = _sqrt(h * w / 3600);
    return QStringLiteral("BMI: %1 kg/m² — %2    BSA: %3 m²")
        .arg(QString::number(bmi, 'f', 1), cls, QString::number(bsa, 'f', 2));
}

// Lays out what one triage record holds, walking the stored object instead of kVitalKeys, so
// values the form has no field for are shown too. The order is that of the stored object.
QWidget *VisitWorkspace::_vitals(const json::object &record)
{
    auto *box = column(6);
    QList<QWidget *> entries;
    for (const auto &entry : jm(J(record)["vitalsJson"].value())) {
        const QString value = J(entry.value()).str();
        // A save sends fields left blank as empty strings, so a stored key does not mean that a
        // value was taken. Blank and null entries are left out.
        if (entry.value().is_null() || value.isEmpty())
            continue;
        const auto [label, unit] = vitalDisplay(QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())));
        auto *item = new QWidget;
        auto *row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addWidget(kitText(label + QStringLiteral(": "), TextRole::Note));
        row->addWidget(kitText(value + unit, TextRole::Value));
        entries << item;
    }
    // With no values there is no flow row, which would otherwise add an empty line and its spacing
    // above the notes.
    if (!entries.isEmpty())
        columnOf(box)->addWidget(flowRow(entries, 16, 6));
    if (!str(record, "notes").isEmpty())
        columnOf(box)->addWidget(kvLine(QStringLiteral("Notes"), str(record, "notes")));
    return box;
}

// Builds the tab afresh from _visit and the editing state: a banner if triage was passed over, a
// card for each record, then the form when it is needed. The input fields are not made here; they
// live in _vitalCtl and _triageNotesCtl and are placed into the new form, which is how typed text
// outlasts a redraw.
QWidget *VisitWorkspace::_triage()
{
    auto *tab = column(0);
    const Records records = jl(J(_visit)["triageNotes"].value());
    const bool closed = _closed();
    // Having no record is not enough to call triage skipped: the visit must also have moved past
    // that stage. A visit still waiting for the nurse gets the empty form without the banner.
    if (records.empty() && VisitFlow::pastTriage(str(_visit, "status"))) {
        auto *banner = kitText(QStringLiteral("Triage skipped — This patient went directly to the doctor without a nurse triage assessment."),
                               TextRole::Warn);
        banner->setObjectName(QStringLiteral("triageSkippedBanner"));
        banner->setWordWrap(true);
        columnOf(tab)->addWidget(webCard(banner, 12));
        columnOf(tab)->addSpacing(12);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const json::object &r = records[i];
        auto *content = column(6);
        auto *by = new QHBoxLayout;
        by->addWidget(kitText(QStringLiteral("Triaged by ") + (J(r)["nurseName"].has() ? str(r, "nurseName") : QStringLiteral("Nurse")),
                              TextRole::Hint),
                      1);
        // A correction is filed against the record's id, so a record without one gets no button.
        // The handler keeps its own copy of the record. Unlike Edit, this button does not depend
        // on the visit being open or on the record being the last.
        if (J(r)["id"].has()) {
            auto *correct = btn(QStringLiteral("Correct"), [this, r] { spawn(this, correctTriage(r)); },
                                BtnOptions{.icon = KitIcons::icon(Icon::Document, KitColors::grey)});
            correct->setObjectName(QStringLiteral("correctTriage"));
            by->addWidget(correct);
        }
        columnOf(content)->addLayout(by);
        columnOf(content)->addWidget(_vitals(r));
        QPushButton *edit = nullptr;
        // Just the last record of an open visit can be edited in place. With three records, i is 2
        // when i + 1 equals the size, so "Triage #3" gets the button.
        if (i + 1 == records.size() && !closed) {
            edit = btn(QStringLiteral("Edit"), [this, r] {
                // Setting the id is what makes the redraw below show the form again, now as "Edit
                // Triage". The fields are filled from this handler's copy of the record before
                // that redraw, so the form opens with the stored values.
                _editingTriageId = str(r, "id");
                const json::object &vitals = jm(J(r)["vitalsJson"].value());
                for (const QString &key : kVitalKeys) {
                    // Filling a field from code must not count as typing, so its change signals
                    // are held back until the text is set. A key missing from the record clears
                    // the field, which keeps an earlier entry from leaking into this edit.
                    QSignalBlocker block(_vitalCtl.value(key));
                    _vitalCtl.value(key)->setText(J(vitals)[key].str());
                }
                _triageNotesCtl->setText(str(r, "notes"));
                redraw();
            }, BtnOptions{.icon = KitIcons::icon(Icon::Document, KitColors::grey)});
            edit->setObjectName(QStringLiteral("editTriage"));
        }
        columnOf(tab)->addWidget(_card(QStringLiteral("Triage #%1 — %2").arg(i + 1).arg(jd(J(r)["createdAt"].value(), true)),
                                    content, edit));
    }
    // The form serves the first record or the edit of an existing one. Once a record exists and no
    // edit is under way, it disappears; a closed visit does not show it at all.
    if (!closed && (records.empty() || _editingTriageId)) {
        auto *form = column(8);
        QList<QWidget *> fields;
        for (int i = 0; i < kVitalKeys.size(); ++i) {
            auto *cell = column(2);
            columnOf(cell)->addWidget(lbl(QString::fromUtf8(kVitalForm[i].label)));
            auto *line = new QHBoxLayout;
            line->addWidget(_vitalCtl.value(kVitalKeys.at(i)));
            line->addWidget(kitText(QString::fromUtf8(kVitalForm[i].unit), TextRole::Note));
            columnOf(cell)->addLayout(line);
            // Placed empty and hidden; its text follows the field without rebuilding the form.
            auto *message = kitText(QString(), TextRole::Error);
            message->setObjectName(QStringLiteral("vitalMessage:") + kVitalKeys.at(i));
            message->setWordWrap(true);
            message->setMaximumWidth(240);
            message->hide();
            // Kept by key so that showVitalMessages can reach the label while the user types.
            // Building the form again replaces the entry with the new label.
            m_vitalMessages.insert(kVitalKeys.at(i), message);
            columnOf(cell)->addWidget(message);
            fields << cell;
        }
        columnOf(form)->addWidget(flowRow(fields, 12, 8));
        // Always placed, shown only while weight and height give a line: typing changes its text
        // in place and never rebuilds the fields under the typist.
        m_bmiLine = kitText(QString(), TextRole::Value);
        m_bmiLine->setObjectName(QStringLiteral("bmiLine"));
        columnOf(form)->addWidget(m_bmiLine);
        // The labels above were made empty while the fields may already hold text, from an edit or
        // from before a redraw. These two calls bring the labels in line with the fields, and they
        // come after both kinds of label exist.
        showBmi();
        showVitalMessages();
        columnOf(form)->addWidget(lbl(QStringLiteral("Notes")));
        columnOf(form)->addWidget(_triageNotesCtl);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        if (_editingTriageId)
            buttons->addWidget(btn(QStringLiteral("Cancel"), [this] {
                // Drops the editing state, so after the redraw the form is gone, as a record
                // already exists. The field texts are left as they are; pressing Edit overwrites
                // them.
                _editingTriageId.reset();
                redraw();
            }));
        auto *save = btn(_editingTriageId ? QStringLiteral("Update Triage") : QStringLiteral("Save Triage"), nullptr,
                         BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Heart, KitColors::white)});
        save->setObjectName(QStringLiteral("saveTriage"));
        save->setEnabled(true);
        // The button was made with a null handler because its action is attached here, as a task
        // that m_triageSaving can follow from press to finish.
        m_triageSaving.attach(save, this, [this] { return _saveTriage(); });
        buttons->addWidget(save);
        setFormDefault(form, save); // Enter in a vital saves, as the button does
        columnOf(form)->addLayout(buttons);
        columnOf(tab)->addWidget(_card(_editingTriageId ? QStringLiteral("Edit Triage") : QStringLiteral("Record Triage"), form));
    }
    return tab;
}

// Refreshes the BMI line in place from the two field texts. An empty result hides the label, so no
// blank line takes up space in the form.
void VisitWorkspace::showBmi()
{
    if (!m_bmiLine)
        return; // no form shown: the next one starts from the fields
    const QString bmi = bmiLine(_vitalCtl.value(QStringLiteral("weight"))->text(), _vitalCtl.value(QStringLiteral("height"))->text());
    m_bmiLine->setText(bmi);
    m_bmiLine->setVisible(!bmi.isEmpty());
}

// Checks the vitals and updates their labels in one pass. The result covers every key, even one
// whose message is held back or has no label, so false can come with nothing visible. A caller
// that wants the messages seen must first add the keys to m_vitalsLeft, as _saveTriage does.
bool VisitWorkspace::showVitalMessages()
{
    bool fine = true;
    for (const QString &key : kVitalKeys) {
        const std::optional<QString> problem = vitalProblem(key, _vitalCtl.value(key)->text());
        fine = fine && !problem;
        QLabel *message = m_vitalMessages.value(key);
        if (!message)
            continue;
        // A message waits until its field is in m_vitalsLeft. Otherwise typing the "1" of "120/80"
        // would at once be reported as a malformed blood pressure.
        const bool show = problem && m_vitalsLeft.contains(key);
        message->setText(show ? *problem : QString());
        message->setVisible(show);
    }
    return fine;
}

// Checks the fields, sends one PATCH or POST, and clears the form once the write has succeeded.
// After a refusal or a failed write the typed values and the editing state stay, so the user can
// try again.
QCoro::Task<void> VisitWorkspace::_saveTriage()
{
    // A value no person can have is a slip of the keys: each field says so, nothing is sent.
    for (const QString &key : kVitalKeys)
        m_vitalsLeft.insert(key);
    if (!showVitalMessages()) {
        for (const QString &key : kVitalKeys) {
            // The loop goes through kVitalKeys again because showVitalMessages tells just whether
            // something is wrong. The first faulty field in form order gets the focus and the
            // toast.
            if (const std::optional<QString> slip = vitalProblem(key, _vitalCtl.value(key)->text())) {
                _vitalCtl.value(key)->setFocus();
                toast(*slip); // the first slip, as its field says
                break;
            }
        }
        co_return;
    }
    json::object vitals;
    for (const QString &key : kVitalKeys)
        vitals[key.toStdString()] = _vitalCtl.value(key)->text().toStdString();
    // Copied before the first wait. The request, its success text and the later check then speak
    // of the same record even if _editingTriageId changes meanwhile.
    const std::optional<QString> editing = _editingTriageId;
    if (editing) {
        const double w = decimal(_vitalCtl.value(QStringLiteral("weight"))->text());
        const double h = decimal(_vitalCtl.value(QStringLiteral("height"))->text());
        if (w > 0 && h > 0) {
            const double bmi = w / ((h / 100) * (h / 100));
            // Formatting and reading back rounds the number to the places shown on screen: 22.49
            // becomes "22.5" and is sent as the number 22.5. The form's fields, by contrast, go
            // out as text.
            vitals["bmi"] = QString::number(bmi, 'f', 1).toDouble();
            vitals["bsa"] = QString::number(_sqrt(h * w / 3600), 'f', 2).toDouble();
        }
    }
    json::object body{{"vitalsJson", vitals}, {"notes", _triageNotesCtl->text().toStdString()}};
    auto saving = guarded(this, run(
                                    [this, editing, body]() -> QCoro::Task<void> {
                                        // The inner lambda captures nothing and takes its values
                                        // as parameters, which a coroutine copies into its own
                                        // frame. Captures would belong to the lambda object, which
                                        // can be gone before the request finishes.
                                        return [](VisitWorkspace *self, std::optional<QString> id, json::object b) -> QCoro::Task<void> {
                                            if (id)
                                                co_await self->call(QStringLiteral("PATCH"), ApiPath("/api/triage-notes/{}", *id), json::value(b));
                                            else
                                                co_await self->call(QStringLiteral("POST"), ApiPath("/api/visits/{}/triage", self->m_visitId),
                                                                    json::value(b));
                                        }(this, editing, body);
                                    },
                                    editing ? QStringLiteral("Triage updated") : QStringLiteral("Triage saved"),
                                    WriteCheck{.what = QStringLiteral("the triage"),
                                               .find = [this, editing, vitals, before = triageIds()] {
                                                   return _findTriage(editing, vitals, before);
                                               }}));
    if (!co_await std::move(saving))
        co_return;
    // Signals are blocked so that emptying the fields does not pass for typing. Clearing
    // m_vitalsLeft below makes the next form start without messages, and the final load brings the
    // saved record into _visit.
    for (TextField *f : _vitalCtl) {
        QSignalBlocker block(f);
        f->setText(QString());
    }
    _triageNotesCtl->setText(QString());
    _editingTriageId.reset();
    m_vitalsLeft.clear();
    co_await _load();
}

// Ids of the triage records held right now; _saveTriage keeps them as the picture from before the
// write.
QStringList VisitWorkspace::triageIds() const
{
    QStringList ids;
    for (const json::object &note : jl(J(_visit)["triageNotes"].value()))
        ids << str(note, "id");
    return ids;
}

// Answers whether a triage write reached the server, by loading the visit again: true or false
// when that can be judged, no value when the load failed. The arguments are taken by value because
// they must outlive the wait.
QCoro::Task<std::optional<bool>> VisitWorkspace::_findTriage(std::optional<QString> editing, json::object vitals,
                                                             QStringList before)
{
    co_await _load();
    if (_error)
        co_return std::nullopt; // the visit did not load: nothing to tell from
    // The same figures under the edited record, or on a record that was not there before.
    const auto same = [&vitals](const json::object &note) {
        const json::object &stored = jm(J(note)["vitalsJson"].value());
        // Each sent figure is compared as text with the stored one, so the number 22.5 and the
        // text "22.5" count as equal. Keys the record holds beyond those sent do not matter.
        for (const auto &field : vitals)
            if (J(stored.if_contains(field.key())).str() != J(&field.value()).str())
                return false;
        return true;
    };
    for (const json::object &note : jl(J(_visit)["triageNotes"].value())) {
        const QString id = str(note, "id");
        // For an edit the candidate is the record with that id. For a new one it is the first
        // whose id is not in the earlier list: with a and b before and a, b and c now, c is
        // compared.
        if (editing ? id == *editing : !before.contains(id))
            co_return same(note);
    }
    co_return false;
}

// Opens the correction dialog for one triage record, prefilled with its present values. The record
// comes by value since the dialog outlives the button press, and the references below point into
// that copy.
QCoro::Task<void> VisitWorkspace::correctTriage(json::object record)
{
    const json::object &vitalsJson = jm(J(record)["vitalsJson"].value());
    // The figures may sit in vitalsJson or directly on the record; an empty vitalsJson means the
    // record itself is read. Weight has one more fallback, to the record's own weight when
    // vitalsJson is there but lacks it.
    const json::object &source = vitalsJson.empty() ? record : vitalsJson;
    const auto value = [&source](const char *key) { return json::value(J(source)[key].str().toStdString()); };
    const QString weight = J(source)["weight"].has() ? J(source)["weight"].str() : str(record, "weight");
    QList<CorrectionField> fields{
        {QStringLiteral("bloodPressure"), QStringLiteral("Blood Pressure (mmHg)"), QStringLiteral("text"), value("bloodPressure"), {}, {}},
        {QStringLiteral("temperature"), QStringLiteral("Temperature (°C)"), QStringLiteral("number"), value("temperature"), {}, {}},
        {QStringLiteral("pulse"), QStringLiteral("Pulse (bpm)"), QStringLiteral("number"), value("pulse"), {}, {}},
        {QStringLiteral("respiratoryRate"), QStringLiteral("Respiratory Rate"), QStringLiteral("number"), value("respiratoryRate"), {}, {}},
        {QStringLiteral("spO2"), QStringLiteral("SpO₂ (%)"), QStringLiteral("number"), value("spO2"), {}, {}},
        {QStringLiteral("weight"), QStringLiteral("Weight (kg)"), QStringLiteral("number"), json::value(weight.toStdString()), {}, {}},
        {QStringLiteral("notes"), QStringLiteral("Triage Notes"), QStringLiteral("textarea"), json::value(str(record, "notes").toStdString()), {}, {}},
    };
    // The callback may run after the workspace has been destroyed, so it holds a guarded pointer,
    // which turns null then, and reloads just when the workspace still exists.
    QPointer<VisitWorkspace> self(this);
    auto shown = guarded(this, showRecordCorrection(this, api(), fields, [self] { if (self) spawn(self, self->_load()); },
                                                    patientId(), str(record, "id"), QStringLiteral("triage"), str(_visit, "id")));
    co_await std::move(shown);
}

// ---- Summary and history ----------------------------------------------------------------------

// ---- Diagnoses --------------------------------------------------------------------------------

QWidget *VisitWorkspace::_dxTab()
{
    auto *tab = column(0);
    const bool closed = _closed();
    // One requirement shared by the search field and the free-text button. Removing asks for the
    // Edit right instead of Create, with the same feature, roles and explanation.
    const Needs recording{.features = {QStringLiteral("visits")},
                          .right = Right::Create,
                          .onlyRoles = clinicalRecordRoles(),
                          .rolesWhy = QStringLiteral("Only clinical staff record diagnoses.")};
    if (!closed) {
        auto *add = column(4);
        gateByGrants(_dxCtl, api(), recording);
        columnOf(add)->addWidget(_dxCtl);
        // The suggestions change under the search field as the search text does, without
        // rebuilding the field.
        m_dxHitsBox = column(4);
        m_dxHitsBox->setObjectName(QStringLiteral("dxHits"));
        columnOf(add)->addWidget(m_dxHitsBox);
        showDxHits();
        columnOf(add)->addSpacing(6);
        auto *free = btn(QStringLiteral("Add free-text diagnosis"), [this] {
            // The text is read when the button is pressed. The object carries just a description,
            // so the codes and the category are posted as null; a blank text ends in _addDx
            // without a dialog.
            spawn(this, _addDx(json::object{{"description", _dxCtl->text().trimmed().toStdString()}}));
        });
        free->setObjectName(QStringLiteral("freeTextDx"));
        gateByGrants(free, api(), recording);
        columnOf(add)->addWidget(free, 0, Qt::AlignLeft);
        columnOf(tab)->addWidget(_card(QStringLiteral("Add Diagnosis"), add));
    }
    auto *list = column(2);
    if (_diagnoses.empty())
        columnOf(list)->addWidget(kitText(QStringLiteral("No diagnoses recorded for this visit."), TextRole::Hint));
    for (const json::object &d : _diagnoses) {
        // The second line is put together from the parts present: code, category, notes. The dot
        // follows a code and the dash precedes notes, so a missing part leaves no stray separator.
        QString sub;
        if (J(d)["icdCode"].has())
            sub = str(d, "icdCode") + QStringLiteral(" · ");
        sub += str(d, "category");
        if (!str(d, "notes").isEmpty())
            sub += QStringLiteral(" — ") + str(d, "notes");
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(listRow(str(d, "description"), sub), 1);
        if (!closed) {
            const QString id = str(d, "id");
            auto *remove = btn(QString(), [this, id] { spawn(this, _removeDx(id)); },
                               BtnOptions{.icon = KitIcons::icon(Icon::Trash, KitColors::red)});
            remove->setObjectName(QStringLiteral("removeDx"));
            remove->setToolTip(QStringLiteral("Remove"));
            gateByGrants(remove, api(), Needs{.features = recording.features, .right = Right::Edit, .onlyRoles = recording.onlyRoles,
                               .rolesWhy = recording.rolesWhy});
            line->addWidget(remove);
        }
        row->setObjectName(QStringLiteral("dxRow"));
        columnOf(list)->addWidget(row);
    }
    columnOf(tab)->addWidget(_card(QStringLiteral("Diagnoses (%1)").arg(_diagnoses.size()), list));
    return tab;
}

// Replaces the suggestion rows with those in _dxHits, leaving the search field and its cursor
// alone.
void VisitWorkspace::showDxHits()
{
    if (!m_dxHitsBox)
        return; // the Dx tab is not shown: it lists the suggestions when it opens
    QVBoxLayout *rows = columnOf(m_dxHitsBox);
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // Hiding comes first because deleteLater waits for the event loop, and the old rows would
    // otherwise stay visible beside the new ones.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Later: the tap that led here may come from a row.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (const json::object &hit : _dxHits) {
        const QString title = J(hit)["description"].has() ? str(hit, "description") : str(hit, "name");
        auto *row = listRow(title, str(hit, "icdCode") + QLatin1Char(' ') + str(hit, "category"),
                            [this, hit] { spawn(this, _addDx(hit)); });
        row->setObjectName(QStringLiteral("dxHit"));
        rows->addWidget(row);
    }
}

// Searches the catalogue for the typed text. The ticket is taken before the length test on
// purpose: if "ma" is shortened to "m", the list is cleared and the reply still on its way for
// "ma" is dropped as no longer the newest.
QCoro::Task<void> VisitWorkspace::searchDx(QString text)
{
    // Only the newest search's reply is applied: a slow reply to an older text never replaces it.
    const LoadTicket::Ticket ticket = m_dxSearches.take();
    const QString q = text.trimmed();
    if (q.size() < 2) {
        _dxHits.clear();
        showDxHits();
        co_return;
    }
    auto found = _safe(call(QStringLiteral("GET"), ApiPath("/api/disease-catalog"), Query{{QStringLiteral("q"), q}, {QStringLiteral("limit"), QStringLiteral("20")}}));
    Records hits = co_await std::move(found);
    if (!m_dxSearches.isNewest(ticket))
        co_return;
    _dxHits = std::move(hits);
    showDxHits();
}

// Asks for notes in a dialog and then posts the diagnosis. The source is a catalogue hit or the
// free-text object; its name comes from description, or from name when there is no description,
// and a blank one ends the task.
QCoro::Task<void> VisitWorkspace::_addDx(json::object source)
{
    const QString name = J(source)["description"].has() ? J(source)["description"].str() : J(source)["name"].str();
    if (name.trimmed().isEmpty())
        co_return;
    // Shared by the dialog's body and its action, which run at different times: the field writes
    // each change here, the action reads the text when it starts, and a body built again gets the
    // text back.
    auto notes = std::make_shared<QString>();
    BodyBuilder body = [this, source, name, notes](std::function<void()>) -> QWidget * {
        auto *page = column(6);
        columnOf(page)->addWidget(kitText(name, TextRole::Value));
        if (J(source)["icdCode"].has())
            columnOf(page)->addWidget(kitText(J(source)["icdCode"].str(), TextRole::Note));
        columnOf(page)->addWidget(lbl(QStringLiteral("Notes")));
        auto *field = tf(TfOptions{.lines = 2, .onChanged = [notes](const QString &t) { *notes = t; }});
        field->setObjectName(QStringLiteral("dxNotes"));
        field->setText(*notes);
        columnOf(page)->addWidget(field);
        return page;
    };
    Action add = [this, source, name, notes]() -> QCoro::Task<void> {
        return [](VisitWorkspace *self, json::object src, QString described, QString typed) -> QCoro::Task<void> {
            // Passes a present value on with its own JSON type and turns an absent one into null,
            // so the four catalogue and text keys are sent even for free text.
            const auto orNull = [&src](const char *key) {
                const json::value *v = J(src)[key].value();
                return v ? *v : json::value();
            };
            json::object b{{"description", described.toStdString()}, {"icdCode", orNull("icdCode")},
                           {"diseaseCode", orNull("diseaseCode")},    {"category", orNull("category")},
                           {"notes", typed.toStdString()}};
            try {
                auto posted = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/visits/{}/diagnoses", self->m_visitId), json::value(b)));
                json::object saved = co_await std::move(posted);
                // The server's reply goes to the front of the held list, so the new diagnosis
                // appears first without loading the visit again.
                self->_diagnoses.insert(self->_diagnoses.begin(), std::move(saved));
                {
                    // Clearing the field must not start a search, so its signals are blocked.
                    // dropAll then voids searches still under way, whose replies would otherwise
                    // refill the suggestions just emptied.
                    QSignalBlocker block(self->_dxCtl);
                    self->_dxCtl->setText(QString());
                }
                self->m_dxSearches.dropAll();
                self->_dxHits.clear();
                self->redraw();
                self->toast(QStringLiteral("Diagnosis added"));
            } catch (const ScreenClosed &) {
                // A closed screen has to leave this task as an exception. The handler below would
                // use self for a toast when the screen may already be gone.
                throw;
            } catch (...) {
                self->toast(QStringLiteral("Error: ") + failureText(std::current_exception()));
            }
        }(this, source, name, *notes);
    };
    DialogOptions options;
    options.awaitAction = true;
    auto shown = guarded(this, dialog(QStringLiteral("Add Diagnosis"), body, QStringLiteral("Add Diagnosis"), add, options));
    co_await std::move(shown);
}

QCoro::Task<void> VisitWorkspace::_removeDx(QString id)
{
    // One removal at a time for the whole list: while the hold is taken, a further press on this
    // or another row returns without a request. The hold lives as long as this task.
    auto hold = m_removing.tryHold();
    if (!hold)
        co_return;
    auto removing = guarded(this, run(
                                      [this, id]() -> QCoro::Task<void> {
                                          return [](VisitWorkspace *self, QString which) -> QCoro::Task<void> {
                                              co_await self->call(QStringLiteral("DELETE"), ApiPath("/api/diagnoses/{}", which));
                                          }(this, id);
                                      },
                                      QStringLiteral("Diagnosis removed")));
    if (!co_await std::move(removing))
        co_return;
    // The row is dropped from the held list once the request has succeeded, so no reload is
    // needed; after a failure the list stays as it was.
    std::erase_if(_diagnoses, [&id](const json::object &d) { return J(d)["id"].str() == id; });
    redraw();
}
