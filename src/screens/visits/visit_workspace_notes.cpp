// The workspace's doctor's note, summary and history tabs.
#include "screens/visits/visit_workspace.h"

#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/visit_look.h"
#include "kit/web_ui.h"
#include "screens/audit/record_correction.h"
#include "screens/visits/visit_clinical_fields.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString str(const json::object &record, const char *key) { return J(record)[key].str(); }

// Splits the note's keys between the two places they are stored. Reading in noteValue and writing
// in _saveNote both ask here, so a key added to this list moves in both directions at once.
bool topLevel(const QString &key)
{
    return key == QLatin1String("complaints") || key == QLatin1String("assessment") || key == QLatin1String("plan");
}

// A note's value of a field: the top-level three from the note, the others from its extras.
QString noteValue(const json::object &note, const QString &key)
{
    if (topLevel(key))
        return J(note)[key].str();
    return J(note)["clinicalDataJson"][key].str();
}

// Turns a code into readable words, so IN_PROGRESS becomes "IN PROGRESS". The copy is needed
// because replace changes the string it is called on.
QString words(const QString &code)
{
    QString w = code;
    return w.replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

// ---- Doctor's note ----------------------------------------------------------------------------

bool VisitWorkspace::canWriteNote() const
{
    // Roles are matched by exact spelling, upper case and underscores included.
    static const QStringList writers{
        QStringLiteral("DOCTOR"),      QStringLiteral("DENTIST"),          QStringLiteral("CONSULTANT"),
        QStringLiteral("THERAPIST"),   QStringLiteral("ANAESTHESIOLOGIST"), QStringLiteral("RADIOLOGIST"),
        QStringLiteral("IMAGING"),     QStringLiteral("MEDICAL_DIRECTOR"), QStringLiteral("SITE_ADMIN"),
        QStringLiteral("ORG_ADMIN"),   QStringLiteral("INSTITUTIONAL_OWNER"), QStringLiteral("PLATFORM_SUPER_ADMIN"),
    };
    // A closed visit refuses every role, which also removes the Edit button and the form from
    // _doctor.
    return !_closed() && writers.contains(m_role);
}

void VisitWorkspace::setNoteSection(const QString &section)
{
    // Switching sections changes only what is drawn. _saveNote goes through all of _noteCtl, so
    // text entered under another section is still saved.
    _noteSection = section;
    redraw();
}

void VisitWorkspace::setGynGroup(int group)
{
    // The index is kept as given; _doctor limits it when it picks the group.
    _gynGroup = group;
    redraw();
}

// Builds a label with its input. The TextField found under the key holds the value in both cases:
// a field of kind 's' is shown as a dropdown that writes to that TextField, any other shows the
// TextField itself. The key must be in m_noteByKey.
QWidget *VisitWorkspace::_cfField(const ClinicalField &field)
{
    auto *box = column(2);
    columnOf(box)->addWidget(lbl(field.label));
    TextField *value = m_noteByKey.value(field.key);
    if (field.kind == QLatin1Char('s')) {
        Options options{{QString(), QStringLiteral("—")}};
        // Choices come as one string, so "Yes|No" gives two entries after the dash, each with its
        // text as both value and label.
        for (const QString &choice : field.choices.split(QLatin1Char('|')))
            options.append({choice, choice});
        // A stored text that is not a choice shows no selection and stays unless a choice is made.
        const QString current = value->text();
        auto *box2 = dd(current, options, [this, value](std::optional<QString> chosen) {
            // The hidden TextField takes the choice, which lets _saveNote read dropdowns and typed
            // fields alike. Choosing the dash stores an empty text.
            value->setText(chosen.value_or(QString()));
            redraw();
        });
        box2->setObjectName(QStringLiteral("choice:") + field.key);
        columnOf(box)->addWidget(box2);
    } else {
        columnOf(box)->addWidget(value);
    }
    return box;
}

// Lists a saved note as read-only lines: the first two general blocks, then the extra fields if
// wanted, then the third block. With pvAndPsych false the third block keeps only its top-level
// keys. The doctor's tab asks for everything, the dialog for an earlier visit for the short form.
QWidget *VisitWorkspace::noteFieldLines(const json::object &note, bool extras, bool pvAndPsych)
{
    auto *box = column(0);
    // The positions 0, 1 and 2 are fixed here, so the order of the general blocks matters and
    // there must be at least three.
    const auto &blocks = ClinicalFields::generalBlocks();
    for (const auto &[label, key] : blocks.at(0).second)
        columnOf(box)->addWidget(_field(label, noteValue(note, key)));
    for (const auto &[label, key] : blocks.at(1).second)
        columnOf(box)->addWidget(_field(label, noteValue(note, key)));
    if (extras)
        for (const auto &[label, key] : allClinicalExtraFields())
            columnOf(box)->addWidget(_field(label, noteValue(note, key)));
    for (const auto &[label, key] : blocks.at(2).second) {
        // Drops the lines of this block whose values come from clinicalDataJson.
        if (!pvAndPsych && !topLevel(key))
            continue;
        columnOf(box)->addWidget(_field(label, noteValue(note, key)));
    }
    return box;
}

QWidget *VisitWorkspace::_doctor()
{
    // Saved notes come first as cards, the form last. A role that may not write sees only the
    // cards, or the hint when there are none.
    auto *tab = column(0);
    const Records notes = jl(J(_visit)["doctorNotes"].value());
    const bool canWrite = canWriteNote();
    // The form opens by itself only while the visit has no note. After that it takes the Edit
    // button, so a second note cannot be started from here.
    const bool editor = canWrite && (notes.empty() || _editingNote);
    if (notes.empty() && !canWrite)
        columnOf(tab)->addWidget(kitText(QStringLiteral("No doctor note recorded."), TextRole::Hint));
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const json::object &note = notes[i];
        QPushButton *edit = nullptr;
        // Only the last note can be edited, because _saveNote sends its change to the last note.
        // The button goes away while editing is under way.
        if (i + 1 == notes.size() && canWrite && !_editingNote) {
            // The note is captured by copy, as the list it comes from ends with this call and the
            // click comes later.
            edit = btn(QStringLiteral("Edit"), [this, note] {
                _editingNote = true;
                // Every field is overwritten, those of the sections not shown included. A field
                // the note lacks must be set too, or text from before would be saved into this
                // note.
                for (const auto &[key, field] : _noteCtl)
                    field->setText(noteValue(note, key));
                redraw();
            });
            edit->setObjectName(QStringLiteral("editNote"));
        }
        auto *card = _card(QStringLiteral("Doctor Note #%1 — %2").arg(i + 1).arg(jd(J(note)["createdAt"].value(), true)),
                           noteFieldLines(note, true, true), edit);
        card->setObjectName(QStringLiteral("noteCard"));
        columnOf(tab)->addWidget(card);
    }
    if (!editor)
        return tab;

    auto *form = column(8);
    const QStringList sections{QStringLiteral("General"), QStringLiteral("Paediatrics"), QStringLiteral("Gyn")};
    // The tab's index is turned back into its name, which is what _noteSection holds. The names in
    // this list must match those compared below; a name that matches neither comparison shows the
    // general blocks.
    auto *templates = webTabs(sections, int(sections.indexOf(_noteSection)), [this, sections](int i) { setNoteSection(sections.at(i)); });
    templates->setObjectName(QStringLiteral("noteTemplates"));
    columnOf(form)->addWidget(templates);
    if (_noteSection == QLatin1String("Paediatrics")) {
        for (const ClinicalGroup &g : ClinicalFields::paediatrics()) {
            columnOf(form)->addWidget(kitText(g.title, TextRole::ListTitle));
            QList<QWidget *> cells;
            for (const ClinicalField &field : g.fields) {
                QWidget *cell = _cfField(field);
                cell->setMinimumWidth(260);
                cells << cell;
            }
            columnOf(form)->addWidget(flowRow(cells, 16, 8));
        }
    } else if (_noteSection == QLatin1String("Gyn")) {
        QStringList titles;
        for (const ClinicalGroup &g : ClinicalFields::gynaecology())
            titles << g.title;
        auto *groups = webTabs(titles, _gynGroup, [this](int i) { setGynGroup(i); });
        groups->setObjectName(QStringLiteral("gynGroups"));
        columnOf(form)->addWidget(groups);
        QList<QWidget *> cells;
        // The clamp keeps the index within the first three groups: 5 becomes 2 and -1 becomes 0.
        // It relies on there being at least three.
        for (const ClinicalField &field : ClinicalFields::gynaecology().at(std::clamp(_gynGroup, 0, 2)).fields) {
            QWidget *cell = _cfField(field);
            cell->setMinimumWidth(260);
            cells << cell;
        }
        columnOf(form)->addWidget(flowRow(cells, 16, 8));
    } else {
        // The general blocks place the shared TextFields directly, without _cfField, so they are
        // plain text inputs with no dropdowns.
        for (const auto &[title, fields] : ClinicalFields::generalBlocks()) {
            columnOf(form)->addWidget(kitText(title, TextRole::ListTitle));
            for (const auto &[label, key] : fields) {
                columnOf(form)->addWidget(lbl(label));
                columnOf(form)->addWidget(m_noteByKey.value(key));
            }
        }
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (_editingNote)
        buttons->addWidget(btn(QStringLiteral("Cancel"), [this] {
            _editingNote = false;
            redraw();
        }));
    // Made without a click handler, because m_noteSaving is given the button together with the
    // save to run.
    auto *save = btn(_editingNote ? QStringLiteral("Update Note") : QStringLiteral("Save Note"), nullptr, BtnOptions{.primary = true});
    save->setObjectName(QStringLiteral("saveNote"));
    save->setEnabled(true);
    m_noteSaving.attach(save, this, [this] { return _saveNote(); });
    buttons->addWidget(save);
    columnOf(form)->addLayout(buttons);
    columnOf(tab)->addWidget(_card(_editingNote ? QStringLiteral("Edit Doctor Note") : QStringLiteral("Doctor Note"), form));
    return tab;
}

// Collects the fields, then changes the last note when editing or adds a new one to the visit. The
// fields are emptied and the visit is read again only after the write has succeeded.
QCoro::Task<void> VisitWorkspace::_saveNote()
{
    json::object extras;
    bool anyExtra = false;
    for (const auto &[key, field] : _noteCtl) {
        if (topLevel(key))
            continue;
        // Blank extras are sent as well, so a value removed during an edit reaches the backend as
        // empty text.
        extras[key.toStdString()] = field->text().toStdString();
        // One field with more than spaces is enough to send the whole set. If all are blank,
        // clinicalDataJson goes as null instead of an object full of empty texts.
        anyExtra = anyExtra || !field->text().trimmed().isEmpty();
    }
    // These three lookups are used without a check, so the three keys must be in m_noteByKey.
    json::object body{{"complaints", m_noteByKey.value(QStringLiteral("complaints"))->text().toStdString()},
                      {"assessment", m_noteByKey.value(QStringLiteral("assessment"))->text().toStdString()},
                      {"plan", m_noteByKey.value(QStringLiteral("plan"))->text().toStdString()},
                      {"clinicalDataJson", anyExtra ? json::value(extras) : json::value()}};
    const Records notes = jl(J(_visit)["doctorNotes"].value());
    const bool editing = _editingNote;
    // No id means a new note, posted to the visit; an id means a change to that note. It is
    // settled before the write starts, from the notes as they are now.
    std::optional<QString> target;
    if (editing && !notes.empty())
        target = str(notes.back(), "id");
    auto saving = guarded(this, run(
                                    [this, target, body]() -> QCoro::Task<void> {
                                        // As in the admission, the coroutine gets its data as
                                        // parameters, which are copied into its own frame and stay
                                        // valid across waits.
                                        return [](VisitWorkspace *self, std::optional<QString> id, json::object b) -> QCoro::Task<void> {
                                            if (id)
                                                co_await self->call(QStringLiteral("PATCH"), ApiPath("/api/doctor-notes/{}", *id), json::value(b));
                                            else
                                                co_await self->call(QStringLiteral("POST"), ApiPath("/api/visits/{}/doctor-note", self->m_visitId),
                                                                    json::value(b));
                                        }(this, target, body);
                                    },
                                    editing ? QStringLiteral("Doctor note updated")
                                            : QStringLiteral("Doctor note saved — visit moved to Awaiting Billing")));
    // Without success the typed text and the editing mode are left as they were, so the user can
    // try again.
    if (!co_await std::move(saving))
        co_return;
    // Emptied only now that the text is stored; these same widgets serve the next note.
    for (const auto &entry : _noteCtl)
        entry.second->setText(QString());
    _editingNote = false;
    // Brings in the saved note, which _doctor then shows as a card in place of the form.
    co_await _load();
}

// ---- Summary ----------------------------------------------------------------------------------

QWidget *VisitWorkspace::_summary()
{
    // Patient and visit cards come first, then the last triage, then either the last doctor's note
    // or the read-only summary of a closed visit.
    auto *tab = column(0);
    const json::object &p = _patient();
    const J v(_visit);

    auto *patientBox = column(4);
    // An empty patient object gets one hint in place of a column of blank lines.
    if (p.empty()) {
        columnOf(patientBox)->addWidget(kitText(QStringLiteral("No patient data"), TextRole::Hint));
    } else {
        QString name = pname(p);
        if (!str(p, "otherName").isEmpty())
            name += QStringLiteral(" (") + str(p, "otherName") + QLatin1Char(')');
        columnOf(patientBox)->addWidget(kvLine(QStringLiteral("Name"), name));
        columnOf(patientBox)->addWidget(kvLine(QStringLiteral("Code"), str(p, "patientCode")));
        columnOf(patientBox)->addWidget(kvLine(QStringLiteral("Sex"), str(p, "sex")));
        QString dob = jd(J(p)["dob"].value());
        // The age is added only when there is a date of birth to work it out from.
        if (J(p)["dob"].has())
            dob += QStringLiteral(" (") + _age(str(p, "dob")) + QStringLiteral(" yrs)");
        columnOf(patientBox)->addWidget(kvLine(QStringLiteral("DOB"), dob));
        for (const auto &[label, key] : QList<QPair<QString, const char *>>{
                 {"Phone", "phone"}, {"Email", "email"}, {"Marital Status", "maritalStatus"}, {"Occupation", "occupation"},
                 {"Birth Place", "birthPlace"}, {"Country", "country"}, {"Bill Mode", "defaultBillMode"}})
            columnOf(patientBox)->addWidget(kvLine(label, str(p, key)));
        columnOf(patientBox)->addWidget(kvLine(QStringLiteral("Balance"), ugx(J(p)["accountBalance"].money())));
        // The insurer's name decides whether this block appears at all; a card number without a
        // name is not shown.
        if (!str(p, "insuranceName").isEmpty()) {
            // Gives a dash for a missing value, so "Card:" and "Member:" are not followed by
            // nothing.
            const auto dash = [&p](const char *key) { return J(p)[key].has() ? str(p, key) : QStringLiteral("—"); };
            auto *insurance = kitText(QStringLiteral("Insurance: ") + str(p, "insuranceName") + QStringLiteral("\nCard: ")
                                          + dash("insuranceCardNo") + QStringLiteral(" · Member: ") + dash("insuranceMainMember"),
                                      TextRole::Success);
            columnOf(patientBox)->addWidget(insurance);
        }
    }
    auto *visitBox = column(4);
    auto *band = new QWidget;
    auto *bandRow = new QHBoxLayout(band);
    auto *codeCol = column(0);
    columnOf(codeCol)->addWidget(kitText(QStringLiteral("VISIT CODE"), TextRole::Caption));
    columnOf(codeCol)->addWidget(kitText(v["visitCode"].str(), TextRole::Value));
    bandRow->addWidget(codeCol, 1);
    bandRow->addWidget(webBadge(words(v["status"].str())));
    columnOf(visitBox)->addWidget(webCard(band));
    // The visit's own date is preferred; the time of creation stands in when there is none.
    const QString when = jd(v["visitDate"].has() ? v["visitDate"].value() : v["createdAt"].value(), true);
    columnOf(visitBox)->addWidget(kvLine(QStringLiteral("Visit Type"), words(v["visitType"].str())));
    columnOf(visitBox)->addWidget(kvLine(QStringLiteral("Category"), v["consultationType"].str()));
    columnOf(visitBox)->addWidget(kvLine(QStringLiteral("Date & Time"), when));
    columnOf(visitBox)->addWidget(kitRule());
    // The readable department name wins over the plain department value. The next line does the
    // same for the doctor, taking the provider when no doctor to see is named.
    columnOf(visitBox)->addWidget(kvLine(QStringLiteral("Department"), v["departmentName"].has() ? v["departmentName"].str() : v["department"].str()));
    columnOf(visitBox)->addWidget(kvLine(QStringLiteral("Doctor / Provider"), v["toSeeDoctorName"].has() ? v["toSeeDoctorName"].str() : v["providerName"].str()));
    columnOf(visitBox)->addWidget(kvLine(QStringLiteral("Specialty"), v["toSeeDoctorSpecialty"].str()));
    QString service = v["toSeeServiceName"].has() ? v["toSeeServiceName"].str() : QStringLiteral("—");
    const Money fee = v["toSeeServiceFee"].money();
    // A fee of zero adds nothing, so the line then shows the service name alone.
    if (fee > Money())
        service += QStringLiteral(" · UGX ") + jfmt(fee);
    columnOf(visitBox)->addWidget(kvLine(QStringLiteral("Service"), service));
    if (v["siteName"].has())
        columnOf(visitBox)->addWidget(kvLine(QStringLiteral("Site"), v["siteName"].str()));
    if (v["closedAt"].has())
        columnOf(visitBox)->addWidget(kvLine(QStringLiteral("Closed"), jd(v["closedAt"].value(), true)));
    QWidget *patientCard = _card(QStringLiteral("Patient Info"), patientBox);
    QWidget *visitCard = _card(QStringLiteral("Visit Info"), visitBox);
    patientCard->setFixedWidth(460);
    visitCard->setFixedWidth(460);
    columnOf(tab)->addWidget(flowRow({patientCard, visitCard}, 12, 0));

    const Records triage = jl(v["triageNotes"].value());
    // The last element is taken as the latest, here and for the doctor's notes, so both lists must
    // run from oldest to newest.
    if (!triage.empty())
        columnOf(tab)->addWidget(_card(QStringLiteral("Latest Triage"), _vitals(triage.back())));
    const Records notes = jl(v["doctorNotes"].value());
    const bool inpatient = v["isIPD"].flag();
    // An open visit shows this card, and so does a closed inpatient one. A closed outpatient visit
    // skips it, as _closedSummary shows the last note in full.
    if (!notes.empty() && (!_closed() || inpatient)) {
        auto *latest = column(4);
        columnOf(latest)->addWidget(kvLine(QStringLiteral("Complaints"), str(notes.back(), "complaints")));
        columnOf(latest)->addWidget(kvLine(QStringLiteral("Assessment"), str(notes.back(), "assessment")));
        columnOf(latest)->addWidget(kvLine(QStringLiteral("Plan"), str(notes.back(), "plan")));
        auto *card = _card(QStringLiteral("Latest Doctor Note"), latest);
        card->setObjectName(QStringLiteral("latestNote"));
        columnOf(tab)->addWidget(card);
    }
    // The counterpart of the condition above: closed and not inpatient. No visit gets both the
    // card and this summary.
    if (_closed() && !inpatient)
        for (QWidget *w : _closedSummary())
            columnOf(tab)->addWidget(w);
    return tab;
}

// Returns the widgets in the order they are to be shown, without a parent; the caller's layout
// takes them over. A part with no records is left out, so the list can be empty.
QList<QWidget *> VisitWorkspace::_closedSummary()
{
    QList<QWidget *> out;
    const J v(_visit);
    const Records notes = jl(v["doctorNotes"].value());
    // A correction is addressed by the note's id, so a note without one gets no button.
    if (!notes.empty() && J(notes.back())["id"].has()) {
        // A copy for the click handler, which runs long after the list of notes is gone.
        const json::object note = notes.back();
        auto *correct = btn(QStringLiteral("Correct"), [this, note] { spawn(this, correctNote(note)); },
                            BtnOptions{.icon = KitIcons::icon(Icon::Document, KitColors::grey)});
        correct->setObjectName(QStringLiteral("correctNote"));
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 8);
        line->addStretch(1);
        line->addWidget(correct);
        out << row;
    }
    if (!notes.empty()) {
        const json::object &note = notes.back();
        const auto &blocks = ClinicalFields::generalBlocks();
        QList<QWidget *> columns;
        // One column for each general block, titled like the blocks of the form. The paediatric
        // and gynaecological sections are not part of this card.
        for (const auto &[title, fields] : blocks) {
            auto *col = column(2);
            columnOf(col)->addWidget(kitText(title, TextRole::Value));
            for (const auto &[label, key] : fields)
                columnOf(col)->addWidget(_field(label, noteValue(note, key)));
            columnOf(col)->addStretch(1);
            col->setFixedWidth(280);
            columns << col;
        }
        auto *card = _card(QStringLiteral("Clinical Notes — read only"), flowRow(columns, 16, 8));
        card->setObjectName(QStringLiteral("closedNotes"));
        out << card;
    }
    // Shared by the lists below: the lines are put one under another in a titled card.
    const auto listCard = [this](const QString &title, const QStringList &lines) {
        auto *box = column(2);
        for (const QString &l : lines)
            columnOf(box)->addWidget(kitText(l, TextRole::Body));
        return _card(title, box);
    };
    const Records dx = jl(v["diagnoses"].value());
    if (!dx.empty()) {
        QStringList lines;
        // With icdCode B54 and description Malaria the line reads "B54 · Malaria"; without a code
        // it is the description alone.
        for (const json::object &d : dx)
            lines << (J(d)["icdCode"].has() ? str(d, "icdCode") + QStringLiteral(" · ") : QString()) + str(d, "description");
        out << listCard(QStringLiteral("Diagnoses (%1)").arg(dx.size()), lines);
    }
    const Records labs = jl(v["labOrders"].value());
    if (!labs.empty()) {
        QStringList lines;
        for (const json::object &o : labs) {
            // A single test's name comes first, then the panel's, then a general label, so the
            // line does not start with a bare dash.
            const QString name = J(o)["testName"].has() ? str(o, "testName") : J(o)["panelName"].has() ? str(o, "panelName") : QStringLiteral("Lab Test");
            lines << name + QStringLiteral(" — ") + str(o, "status");
        }
        out << listCard(QStringLiteral("Lab Orders (%1)").arg(labs.size()), lines);
    }
    const Records dispensed = jl(v["dispensations"].value());
    if (!dispensed.empty()) {
        QStringList lines;
        // The drug's name is preferred and the item's name stands in, giving a line such as
        // "Paracetamol × 10".
        for (const json::object &d : dispensed)
            lines << (J(d)["drugName"].has() ? str(d, "drugName") : str(d, "itemName")) + QStringLiteral(" × ") + str(d, "quantity");
        out << listCard(QStringLiteral("Dispensed (%1)").arg(dispensed.size()), lines);
    }
    const Records invoices = jl(v["invoices"].value());
    if (!invoices.empty()) {
        QStringList lines;
        for (const json::object &i : invoices) {
            // The number can arrive under either of two keys, and so can the total on the next
            // line; the first key is used when it has a value.
            const QString number = J(i)["invoiceNo"].has() ? str(i, "invoiceNo") : str(i, "invoiceNumber");
            const Money total = J(i)["total"].has() ? J(i)["total"].money() : J(i)["totalAmount"].money();
            lines << number + QStringLiteral(" — UGX ") + jfmt(total) + QStringLiteral(" — ") + str(i, "status");
        }
        out << listCard(QStringLiteral("Invoice"), lines);
    }
    return out;
}

// Opens the shared correction dialog for a note of a closed visit. The note is taken by value, so
// it stays in the coroutine's frame while the dialog is open.
QCoro::Task<void> VisitWorkspace::correctNote(json::object note)
{
    // Turns each starting value into a JSON string, so a missing one is offered as empty text.
    const auto text = [&note](const char *key) { return json::value(J(note)[key].str().toStdString()); };
    // Only the three top-level texts can be corrected here; the values in clinicalDataJson are not
    // offered.
    QList<CorrectionField> fields{
        {QStringLiteral("complaints"), QStringLiteral("Presenting Complaint"), QStringLiteral("textarea"), text("complaints"), {}, {}},
        {QStringLiteral("assessment"), QStringLiteral("Provisional Diagnosis / Assessment"), QStringLiteral("textarea"), text("assessment"), {}, {}},
        {QStringLiteral("plan"), QStringLiteral("Treatment Plan"), QStringLiteral("textarea"), text("plan"), {}, {}},
    };
    // The dialog keeps the callback, so the callback checks that the workspace still exists before
    // it reloads the visit.
    QPointer<VisitWorkspace> self(this);
    auto shown = guarded(this, showRecordCorrection(this, api(), fields, [self] { if (self) spawn(self, self->_load()); },
                                                    patientId(), str(note, "id"), QStringLiteral("clinical_note"), str(_visit, "id")));
    co_await std::move(shown);
}

// ---- History ----------------------------------------------------------------------------------

QString VisitWorkspace::doctorLine(const QString &seenBy)
{
    // Matches a leading "Dr" in any case, with or without a full stop, but only when a space
    // follows. "DR. Smith" and "dr Smith" both become "Dr. Smith", while "Drake" keeps its first
    // letters and becomes "Dr. Drake".
    static const QRegularExpression title(QStringLiteral("^[Dd][Rr]\\.?\\s+"));
    QString name = seenBy;
    name.remove(title);
    return QStringLiteral("Dr. ") + name;
}

QWidget *VisitWorkspace::_historyTab()
{
    // The open visit heads the list as a tinted card that cannot be clicked; each earlier visit
    // follows as a row that opens _openPrev.
    auto *box = column(6);
    const J v(_visit);
    // Uses the same order as the summary, the visit date and then the creation time, for the
    // current visit and the earlier ones alike.
    const auto dateOf = [](const json::object &r) {
        return jd(J(r)["visitDate"].has() ? J(r)["visitDate"].value() : J(r)["createdAt"].value(), true);
    };
    auto *current = new QWidget;
    auto *cur = new QHBoxLayout(current);
    cur->addWidget(kitText(dateOf(_visit), TextRole::Value));
    cur->addWidget(webBadge(words(v["status"].str())));
    cur->addWidget(kitText(words(v["visitType"].str()), TextRole::Hint));
    cur->addWidget(kitText(QStringLiteral("Current visit"), TextRole::Note));
    cur->addStretch(1);
    cur->addWidget(kitText(QStringLiteral("Open above ↑"), TextRole::Note));
    auto *band = webCard(current);
    band->setProperty("tint", QStringLiteral("blue"));
    columnOf(box)->addWidget(band);
    if (_history.empty())
        columnOf(box)->addWidget(kitText(QStringLiteral("No prior visits — this is the patient's first visit."), TextRole::Hint));
    for (const json::object &entry : _history) {
        QStringList parts;
        // The doctor who saw the patient is named if known. Otherwise the arrow marks the one the
        // patient was to see, and with neither the part is left out.
        if (J(entry)["seenByDoctorName"].has())
            parts << doctorLine(str(entry, "seenByDoctorName"));
        else if (J(entry)["toSeeDoctorName"].has())
            parts << QStringLiteral("→ ") + str(entry, "toSeeDoctorName");
        // The diagnosis is used only when it is an object; an absent or null one adds no part to
        // the line.
        if (J(entry)["primaryDx"].isObject()) {
            const J dx = J(entry)["primaryDx"];
            parts << (dx["icdCode"].has() ? dx["icdCode"].str() + QStringLiteral(" · ") : QString()) + dx["description"].str();
        }
        // The entry is copied into the click handler, so the row does not depend on _history
        // staying as it is.
        auto *row = listRow(dateOf(entry) + QStringLiteral("   ") + words(str(entry, "status")) + QStringLiteral("   ")
                                + words(str(entry, "visitType")),
                            parts.join(QStringLiteral("   ")), [this, entry] { spawn(this, _openPrev(entry)); });
        row->setObjectName(QStringLiteral("historyRow"));
        columnOf(box)->addWidget(row);
    }
    // One is added for the current visit, so four earlier visits read "5 total". _history must
    // therefore hold earlier visits only.
    return _card(QStringLiteral("Visit History (%1 total)").arg(_history.size() + 1), box);
}

// Reads the lists and the full record of an earlier visit, then shows them in a dialog with four
// tabs. The dialog opens after all the reads have ended, so its tabs switch without further
// requests.
QCoro::Task<void> VisitWorkspace::_openPrev(json::object entry)
{
    const QString id = str(entry, "id");
    const Query byVisit{{QStringLiteral("visit_id"), id}};
    // A failed read is told apart from an empty list: each tab says when it could not be loaded.
    const auto tolerant = [](VisitWorkspace *self, QCoro::Task<json::object> request) -> QCoro::Task<std::optional<Records>> {
        try {
            auto reading = guarded(self, std::move(request));
            const json::object reply = co_await std::move(reading);
            co_return rows(reply, {QStringLiteral("data"), QStringLiteral("rows")});
        } catch (const ScreenClosed &) {
            // The screen is gone, so the whole coroutine has to end. Turning this into "no value"
            // would let the code below go on using the workspace.
            throw;
        } catch (...) {
            co_return std::nullopt;
        }
    };
    // A QCoro task starts running when it is called, so the three requests are under way together
    // before the first wait. Each one fails on its own and leaves the other lists usable.
    auto rxRead = tolerant(this, call(QStringLiteral("GET"), ApiPath("/api/prescription-items"), byVisit));
    auto labRead = tolerant(this, call(QStringLiteral("GET"), ApiPath("/api/visits/{}/lab-orders", id)));
    auto radRead = tolerant(this, call(QStringLiteral("GET"), ApiPath("/api/radiology-orders"), byVisit));
    const std::optional<Records> rx = co_await std::move(rxRead);
    const std::optional<Records> labs = co_await std::move(labRead);
    const std::optional<Records> rad = co_await std::move(radRead);
    json::object visit;
    try {
        auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/visits/{}", id)));
        visit = co_await std::move(reading);
    } catch (const ScreenClosed &) {
        // Passed on for the same reason as in the list reads: nothing after this may touch a
        // closed screen.
        throw;
    } catch (...) {
    }
    const Records notes = jl(J(visit)["doctorNotes"].value());
    // The last note is copied out, and an empty object stands for no note; the first tab tests for
    // that.
    const json::object note = notes.empty() ? json::object() : notes.back();

    // A list that could not be read counts as 0 in the tab's title. The text inside the tab tells
    // it apart from an empty list.
    const auto countOf = [](const std::optional<Records> &r) { return r ? r->size() : std::size_t(0); };
    const QStringList tabs{QStringLiteral("Clinical Notes"), QStringLiteral("Prescriptions (%1)").arg(countOf(rx)),
                           QStringLiteral("Lab Tests (%1)").arg(countOf(labs)),
                           QStringLiteral("Scans / Imaging (%1)").arg(countOf(rad))};
    // Shared by the body, the tab handler and contentOf, so the chosen tab is kept if the body is
    // built again.
    auto selected = std::make_shared<int>(0);
    const QString title = (J(entry)["visitCode"].has() ? str(entry, "visitCode") : QStringLiteral("Visit")) + QStringLiteral(" — ")
                          + jd(J(entry)["visitDate"].has() ? J(entry)["visitDate"].value() : J(entry)["createdAt"].value());
    // The content under the dialog's own tabs; choosing a tab rebuilds only this.
    std::function<QWidget *()> contentOf = [this, selected, note, entry, rx, labs, rad]() -> QWidget * {
        // Builds a new widget for the tab in *selected. The data is captured by copy, so a later
        // call does not need the lists of this coroutine.
        auto *content = column(4);
        content->setObjectName(QStringLiteral("prevContent"));
        const auto line = [content](const QString &text, TextRole role) {
            auto *l = kitText(text, role);
            l->setWordWrap(true);
            columnOf(content)->addWidget(l);
        };
        const QString unreadable = QStringLiteral("This list could not be loaded.");
        if (*selected == 0) {
            // A doctor's note comes first. The entry's own notes are shown as imported text only
            // when there is no such note, and the hint only when both are missing.
            if (note.empty() && !J(entry)["notes"].has()) {
                line(QStringLiteral("No doctor note recorded for this visit."), TextRole::Hint);
            } else if (note.empty()) {
                line(QStringLiteral("Imported Clinical Notes"), TextRole::Value);
                line(str(entry, "notes"), TextRole::Body);
            } else {
                // The short form: no extra fields, and from the last block only its top-level
                // keys.
                columnOf(content)->addWidget(noteFieldLines(note, false, false));
            }
        } else if (*selected == 1) {
            // The order of the tests matters: the list must be known to exist before it is asked
            // whether it is empty. The lab and imaging tabs follow the same three steps.
            if (!rx)
                line(unreadable, TextRole::Warn);
            else if (rx->empty())
                line(QStringLiteral("No prescriptions recorded for this visit."), TextRole::Hint);
            else
                for (const json::object &i : *rx) {
                    QString t = J(i)["drugName"].has() ? str(i, "drugName") : J(i)["itemName"].has() ? str(i, "itemName") : QStringLiteral("Unknown drug");
                    // Only the parts that are present are joined, so a dosage and a duration
                    // without a frequency give "Drug · 500 mg · 5 days" with no gap.
                    for (const char *k : {"dosage", "frequency", "duration"})
                        if (J(i)[k].has())
                            t += QStringLiteral(" · ") + str(i, k);
                    // An item without a status is shown as PENDING, as are the lab and imaging
                    // orders below.
                    t += QStringLiteral("   Qty: ") + str(i, "quantity") + QStringLiteral("   ")
                         + (J(i)["status"].has() ? str(i, "status") : QStringLiteral("PENDING"));
                    line(t, TextRole::Body);
                }
        } else if (*selected == 2) {
            if (!labs)
                line(unreadable, TextRole::Warn);
            else if (labs->empty())
                line(QStringLiteral("No lab tests ordered for this visit."), TextRole::Hint);
            else
                for (const json::object &o : *labs) {
                    const QString name = J(o)["testName"].has() ? str(o, "testName") : J(o)["panelName"].has() ? str(o, "panelName") : QStringLiteral("Lab Test");
                    line(name + QStringLiteral(" — ") + (J(o)["status"].has() ? str(o, "status") : QStringLiteral("PENDING")), TextRole::Value);
                    // The results are listed under their order, one line each. With all parts
                    // present a line reads "Hb: 9.1 g/dL (12-16) [LOW]"; the range and the flag
                    // drop out with their brackets when missing.
                    for (const json::object &r : J(o)["results"].objects()) {
                        QString t = str(r, "parameterName") + QStringLiteral(": ") + str(r, "value") + QLatin1Char(' ') + str(r, "unit");
                        if (J(r)["referenceRange"].has())
                            t += QStringLiteral(" (") + str(r, "referenceRange") + QLatin1Char(')');
                        if (J(r)["flag"].has())
                            t += QStringLiteral(" [") + str(r, "flag") + QLatin1Char(']');
                        line(t, TextRole::Note);
                    }
                }
        } else {
            if (!rad)
                line(unreadable, TextRole::Warn);
            else if (rad->empty())
                line(QStringLiteral("No scans / imaging ordered for this visit."), TextRole::Hint);
            else
                for (const json::object &o : *rad) {
                    // The study type is preferred, then the exam name, then a general label, so
                    // the heading always has a subject before its status.
                    QString t = J(o)["studyType"].has() ? str(o, "studyType") : J(o)["examName"].has() ? str(o, "examName") : QStringLiteral("Imaging study");
                    if (J(o)["bodyPart"].has())
                        t += QStringLiteral(" · ") + str(o, "bodyPart");
                    line(t + QStringLiteral(" — ") + (J(o)["status"].has() ? str(o, "status") : QStringLiteral("PENDING")), TextRole::Value);
                    if (J(o)["clinicalIndication"].has())
                        line(QStringLiteral("Indication: ") + str(o, "clinicalIndication"), TextRole::Note);
                    if (J(o)["reportText"].has())
                        line(QStringLiteral("Report: ") + str(o, "reportText"), TextRole::Body);
                }
        }
        // The stretch takes up the spare height, so a short list stays at the top of the scroll
        // area.
        columnOf(content)->addStretch(1);
        return content;
    };
    // Sets the row of tabs above a scroll area that holds the content. The scroll area is made
    // first because the tab handler needs it, though the row is added to the page before it.
    std::function<QWidget *()> body = [selected, tabs, contentOf]() -> QWidget * {
        auto *page = column(8);
        auto *holder = new QScrollArea;
        holder->setFocusPolicy(Qt::NoFocus); // no Tab stop that shows nothing: it follows the focus
        holder->setWidgetResizable(true);
        // A fixed size keeps the dialog still when the tabs differ in length; longer content
        // scrolls.
        holder->setFixedSize(640, 420);
        holder->setWidget(contentOf());
        auto *row = webTabs(tabs, *selected, [selected, holder, contentOf](int i) {
            *selected = i;
            // The old content is taken out first because QScrollArea deletes the widget it holds
            // when it is given another. Taken out, it belongs to this handler, which lets
            // deleteLater remove it once control is back in the event loop. The index has to be
            // set before contentOf runs, as that reads it.
            QWidget *old = holder->takeWidget();
            holder->setWidget(contentOf());
            if (old)
                old->deleteLater();
        });
        row->setObjectName(QStringLiteral("prevTabs"));
        columnOf(page)->addWidget(row);
        columnOf(page)->addWidget(holder);
        return page;
    };
    auto shown = guarded(this, info(title, body));
    co_await std::move(shown);
}
