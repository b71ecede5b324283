// The console's further operations: the small helpers its compliance and medicines dialogs share,
// the large read-and-act dialog shell, the hooks through which the console asks for the extra
// header buttons and row actions of the marketplace, compliance and network documentation
// sections, the two pattern and policy decisions of the network documentation, and the medicines
// catalogue (medicines.cpp). The console page holds one and reaches it through its host interface.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/cell_buttons.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class DialogForm;   // platform_form.h
class PlatformHost; // platform_screen.h
class QWidget;

// The helpers and decisions without widgets.
namespace platform_more {

// A value's text: empty for none, a whole number as its digits, true as "true".
QString s(const json::value *value);
inline QString s(const json::value &value) { return s(&value); }
// A code in words: "_" as blanks, lower case, the first letter upper-cased ("MONITOR_ONLY" and
// "monitor_only" both read "Monitor only"); empty for none.
QString friendlyText(const json::value *value);
inline QString friendlyText(const json::value &value) { return friendlyText(&value); }
// The records of a reply: a list's object elements, else those of the first of `data`, `items`,
// `rows`, `results` that holds a list (a key holding something else is passed over); else none.
Records rowsOf(const json::value &reply);

// Whether a pattern review still waits for "Mark reviewed" (its status exactly "OPEN").
bool marksReviewed(const json::object &row);
// Whether a documentation policy offers "Record governance approval" to the role: only the super
// admin, and only while `governanceApproved` is not the JSON value true.
bool offersGovernanceApproval(const json::object &row, const QString &role);

} // namespace platform_more

class PlatformMore
{
public:
    explicit PlatformMore(PlatformHost &host);
    PlatformMore(const PlatformMore &) = delete;
    PlatformMore &operator=(const PlatformMore &) = delete;

    // ---- Helpers ------------------------------------------------------------------------------
    struct FieldOptions
    {
        int lines = 1;
        bool number = false;
        // Called at every change of the text: the dialog's redraw, so its action's rule is asked
        // again. None: typing redraws nothing.
        std::function<void()> set;
    };
    // A text field named "field:<name>" under the kit's label, added to the form. The field
    // belongs to the form's box, which the dialog keeps across redraws.
    TextField *field(DialogForm &form, const QString &label, const QString &name, FieldOptions options);
    // The large read-and-act dialog: the title, a `width` × 560 box whose content scrolls, and
    // one "Close" button. `body` is called again at every refresh with the refresh function;
    // completes when the dialog has closed (or at once when the page is gone).
    using WorkbenchBody = std::function<QWidget *(std::function<void()> set)>;
    QCoro::Task<void> workbench(QString title, WorkbenchBody body, int width = 720);

    // ---- Hooks the console asks -----------------------------------------------------------------
    // Whether the tab's table gets an actions column because of what is here.
    bool moreHasRowActions(int section, const QString &tabTitle) const;
    // A row's buttons from here; none leaves the row to the console's own actions.
    std::optional<CellButtons> moreRowActions(int section, const QString &tabTitle, const json::object &row);
    // The header buttons from here, in order (possibly none).
    CellButtons moreHeaderButtons(int section, const QString &tabTitle);
    // "Mark reviewed" on an open pattern review, "Record governance approval" on a policy.
    std::optional<CellButtons> netDocMoreActions(const QString &tabTitle, const json::object &row);

    // ---- Medicines catalogue (medicines.cpp) ----------------------------------------------------
    // The medicine dialog: a new medicine without a record, else that medicine edited.
    QCoro::Task<void> medicineDialog(std::optional<json::object> medicine = std::nullopt);
    // The catalogue import: a file chosen, its preview, and saving it on confirmation.
    QCoro::Task<void> importMedicines();
    // Uploads the file to the import with `commit` "true" or "false"; the reply object.
    QCoro::Task<json::object> _uploadCsv(PickedFile file, bool commit);

    // ---- Compliance register ---------------------------------------------------------------------
    // The document dialog ("Document") for one document id, and the new document dialog
    // (compliance_document.cpp).
    QCoro::Task<void> documentDialog(QString documentId);
    QCoro::Task<void> newComplianceDocument();
    // The version editor ("Version", 820 wide) for one version id; completes when it has closed
    // (compliance_version.cpp).
    QCoro::Task<void> versionDialog(QString versionId);
    // What the version editor's two governance sections read of it at each refresh, and its reload
    // (awaited after each of their successful actions).
    struct VersionSectionsView
    {
        QString versionId;
        QString status;                          // the version's status code
        std::optional<json::object> governance;  // none: the governance request failed
        Records reviews;                         // rowsOf the reviews reply; empty on failure
        std::function<QCoro::Task<void>()> reload;
    };
    // "2. Legal counsel review" (compliance_reviews.cpp) and its result dialog.
    QWidget *legalReviewSection(const VersionSectionsView &view);
    QCoro::Task<void> _recordReview(json::object review, std::function<QCoro::Task<void>()> done);
    // "Approvals" and one block of it (compliance_approvals.cpp).
    QWidget *approvalsSection(const VersionSectionsView &view);
    QWidget *approvalBlock(const QString &approvalType, const QString &title, const json::value *state, const VersionSectionsView &view);
    // The assignment of the published version, and the comparison of wordings
    // (compliance_compare.cpp).
    QCoro::Task<void> assignDocument(QString documentId);
    QCoro::Task<void> compareDialog(QString documentId, Records versions);

private:
    QCoro::Task<void> markReviewed(QString id);
    QCoro::Task<void> recordGovernanceApproval(QString serviceType);

    PlatformHost &m_host;
};
