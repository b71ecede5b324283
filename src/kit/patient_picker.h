// The one way a form chooses a patient: the kit's search box offering patients as they are typed,
// each offer on the form's own line (its name and number) with, under it, what tells two patients
// of one name apart where the reply carries it (age and sex):
//
//     PatientPicker::Options options;
//     options.hint = QStringLiteral("Search by name or code...");
//     options.line = [](const json::object &p) { return pname(p) + QStringLiteral(" — ") + jtext(jf(p, "patientCode")); };
//     options.chosenText = [](const json::object &p) { return pname(p); };
//     auto *picker = new PatientPicker([this](QString text) { return findPatients(std::move(text)); }, options);
//     picker->setOnPicked([form](const json::object &p) { form->patientId = jtext(jf(p, "id")); });
//     picker->setOnUnpicked([form] { form->patientId.reset(); });
//
// Searches from two characters. Down and Up move through the offers, Enter or a click picks the
// highlighted one, Escape closes the offers only (the next one reaches the dialog). A pick writes
// `chosenText` into the field (not a search), calls back, then hands the focus to the form's next
// field; typing in the field afterwards un-picks.
#pragma once

#include "kit/search_box.h"

#include <QDate>

#include <optional>

class PatientPicker : public SearchBox
{
    Q_OBJECT
public:
    struct Options
    {
        QString hint;
        std::function<QString(const json::object &)> line;       // the offer's first line
        std::function<QString(const json::object &)> chosenText; // the field once picked; none: as typed
        int maxShown = 5;
        QString busyText;
        QString emptyText;
        bool showFailures = false;
        bool inlineOffers = true;
        bool focusNextAfterPick = true;
    };

    PatientPicker(Search search, Options options, QWidget *parent = nullptr);

    void setOnPicked(std::function<void(const json::object &)> onPicked) { m_onPicked = std::move(onPicked); }
    void setOnUnpicked(std::function<void()> onUnpicked) { m_onUnpicked = std::move(onUnpicked); }
    const std::optional<json::object> &picked() const { return m_picked; }

    // "34 years · Female": the age on `today` from `dob` (else `dateOfBirth`) and the sex from
    // `sex` (else `gender`), each left out when the record has none; empty with neither.
    static QString facts(const json::object &patient, const QDate &today);

private:
    void pick(const json::object &patient);

    bool m_focusNext;
    std::function<QString(const json::object &)> m_chosenText;
    std::optional<json::object> m_picked;
    std::function<void(const json::object &)> m_onPicked;
    std::function<void()> m_onUnpicked;
};
