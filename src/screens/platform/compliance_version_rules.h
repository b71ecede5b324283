// The version editor's rules without widgets: what a loaded version puts into the editor, the
// wording as it is saved (a body's paragraphs), the save body, the change classifications and the
// re-confirmations each one sets, the step buttons a status offers, the two refusals that open the
// override and waiver forms, and what those forms send.
#pragma once

#include "core/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace compliance_version {

// The re-confirmations a version asks of people, in this order.
struct Reconfirm
{
    bool reacceptance = false;
    bool reacknowledgement = false;
    bool reconsent = false;
    friend bool operator==(const Reconfirm &, const Reconfirm &) = default;
};

// The six change classifications in the order offered.
const QStringList &classificationCodes();
// The classifications as [code, words] pairs for the drop-down.
QList<QPair<QString, QString>> classificationOptions();
// The re-confirmations choosing `code` sets (none for a code outside the table).
Reconfirm reconfirmFor(const QString &code);

// One section as the editor holds it: the heading and the paragraphs with a blank line between.
struct SectionText
{
    QString heading;
    QString body;
    friend bool operator==(const SectionText &, const SectionText &) = default;
};

// What the editor's fields hold.
struct VersionForm
{
    QString label;
    QString effectiveDate;
    QString classification = QStringLiteral("EDITORIAL");
    Reconfirm reconfirm;
    QList<SectionText> sections;
};

// The fields as a loaded version fills them.
VersionForm formOf(const json::object &version);
// A body's paragraphs: split at every run of two or more line feeds, each piece trimmed, the
// empty ones dropped (a single line break stays inside its paragraph).
QStringList paragraphsOf(const QString &body);
// The sections as they are saved: the heading as typed, the body's paragraphs.
json::array sectionsForm(const QList<SectionText> &sections);
// The save body, its keys in the order the backend reads them.
json::object saveBody(const VersionForm &form);
// Whether the version read back holds what `sent` saved: true when it does, false when it does
// not. For a save whose answer did not arrive.
bool holdsSaved(const json::object &version, const json::object &sent);

// The title line: the document's title, " — version ", the label and the status in words.
QString titleLine(const json::object &version);

// The buttons under the wording, in this order; a status offers some of them.
enum class StepButton
{
    SaveDraft,
    Submit,
    Return,
    Approve,
    Publish,
    Retire,
    Discard,
};
QList<StepButton> stepButtonsFor(const QString &status);

// The life-cycle steps the buttons and the two forms send: the path's last segment and what the
// editor then says in green.
struct Step
{
    QString action;
    QString message;
    QString what; // what a read-back looks for: "the approval" (… "was saved.")
};
Step stepOf(StepButton button);
Step overrideStep();
Step waiverStep();

// Whether a step's refusal opens the override form (any status) or the waiver form (only for an
// approved version): the backend's own wording decides.
bool asksOverride(const QString &error);
bool asksWaiver(const QString &error, const QString &status);
// Whether the forms can be sent: a reason of 20 characters, a reference of 6, both trimmed.
bool overrideReady(const QString &reason);
bool waiverReady(const QString &reason, const QString &reference);
// What they send, trimmed.
json::object overrideBody(const QString &reason);
json::object waiverBody(const QString &reason, const QString &reference);

} // namespace compliance_version
