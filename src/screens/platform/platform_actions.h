// The console's own operations: the hospitals' action bar and the new hospital, the step-up before
// protected actions, the reason prompt and the plain-text form of a reply, the roles view with its
// editor, and the creation of platform administrators. The console page holds one and reaches it
// from its header buttons and its "Actions" column; the operations read the page through its host
// interface (section, role, current tab, last reply, client and kit) and reload it through `_load`
// after every change that succeeded.
#pragma once

#include "core/api/api_path.h"
#include "core/common.h"
#include "core/json.h"
#include "kit/cell_buttons.h"
#include "kit/web_kit.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class PlatformHost; // platform_screen.h
class QWidget;

// The rules of the operations, without widgets.
namespace platform_ops {

// The action bar's labels for a hospital, in order: "Manage", then "Documents" for the super admin,
// "Rename", "Listing", "Move data" for the super admin when the hospital holds any patients, sites
// or users, and "Delete" for the super admin.
QStringList hospitalButtonLabels(const json::object &hospital, bool superAdmin);
// A hospital's count of `key` ("patients", "sites", "users"); absent counts as 0.
qint64 hospitalCount(const json::object &hospital, const QString &key);
// Where a hospital's data may move: [id as text, name] of every other hospital of the list that
// is not a test hospital, in list order.
QList<QPair<QString, QString>> moveTargets(const json::object &hospital, const Records &all);
// Whether the typed confirmation names the hospital: trimmed, letter case aside.
bool confirmsName(const QString &typed, const QString &name);
// The administrator e-mail rule of the new hospital and the new platform administrator.
bool isEmailLike(const QString &text);
// What the new hospital form holds, and whether "Create hospital" is enabled for it.
struct NewHospitalForm
{
    QString name, firstName, lastName, email;
};
bool newHospitalReady(const NewHospitalForm &form);
json::object newHospitalBody(const NewHospitalForm &form);
// The toast after a hospital was created, from the reply's `emailStatus`.
QString hospitalCreatedText(const json::object &reply);

// Step-up: whether Confirm is enabled for the typed code, and the request body.
bool stepUpCodeReady(const QString &typed, bool recovery);
json::object stepUpBody(const QString &typed, bool recovery);
// How long the step-up counts, from the reply: its seconds (600 when absent) less a 15 s margin.
qint64 stepUpSeconds(const json::object &reply);
// The toast for a refused step-up, from the failure's message.
QString stepUpRefusedText(const QString &message);

// The plain-text form of a JSON value for read-only dialogs; `indent` counts levels.
QString pretty(const json::value &value, int indent = 0);

// A role's permissions in the editor: module key → view, add, edit, delete.
using Flags = std::array<bool, 4>;
using PermissionMap = QHash<QString, Flags>;
// From a role record's `perms` (a later record of a feature replaces an earlier one); every module
// missing from it all off; features that are no module left out.
PermissionMap permissionMap(const json::object &role);
// Flag `index` (0 view … 3 delete) of a module set to `on`, with the rule: clearing view clears
// the rest, setting add, edit or delete sets view.
void setFlag(Flags &flags, int index, bool on);
// The save body's `permissions`: one record per module, in module order.
json::array permissionsBody(const PermissionMap &map);

// The new platform administrator's form, whether "Create" is enabled, and the request body.
struct AdminForm
{
    QString firstName, lastName, email;
    QString role = QStringLiteral("PLATFORM_SUPER_ADMIN");
    QString password; // as typed
    QString note;
};
bool ready(const AdminForm &form);
json::object adminBody(const AdminForm &form);
// The toast after a failed creation, from the failure's message.
QString adminRefusedText(const QString &message);
// A new temporary password: 16 characters drawn uniformly from the 55-letter alphabet by the
// system's secure generator, then "7".
QString tempPassword();
// Whether the console's role is the platform super admin.
bool isSuperAdmin(const QString &role);

} // namespace platform_ops

class PlatformActions
{
public:
    using Clock = std::function<QDateTime()>;
    // `clock` gives the current time for the step-up's validity; none: the system clock.
    explicit PlatformActions(PlatformHost &host, Clock clock = {});
    PlatformActions(const PlatformActions &) = delete;
    PlatformActions &operator=(const PlatformActions &) = delete;

    // ---- Hospitals --------------------------------------------------------------------------
    // The action bar of one row of "Hospitals": `superAdmin` when the page's role is the super
    // admin, `all` the current reply's hospitals, also those the filter hides (the move targets).
    CellButtons hospitalActions(const json::object &hospital, bool superAdmin, const Records &all);
    // The header button "New hospital".
    QCoro::Task<void> newHospital();
    QCoro::Task<void> _moveData(json::object hospital, Records all);
    QCoro::Task<void> _deleteHospital(json::object hospital);

    // ---- Step-up and prompts ----------------------------------------------------------------
    // True when a step-up still counts or the user just gave a code the backend accepted.
    QCoro::Task<bool> ensureStepUp();
    // The trimmed text confirmed, or none when cancelled.
    QCoro::Task<std::optional<QString>> askReason(QString title, bool required = true);
    static QString _pretty(const json::value &value, int indent = 0) { return platform_ops::pretty(value, indent); }
    // Until when the last step-up counts; none before the first.
    std::optional<QDateTime> stepUpUntil() const { return m_stepUpUntil; }

    // ---- Roles ------------------------------------------------------------------------------
    // The body of "Roles & permissions" for a reply holding a list `roles`; owned by the caller.
    QWidget *rolesView(const json::object &reply);
    QCoro::Task<void> _editRole(json::object role);

    // ---- Platform administrators -------------------------------------------------------------
    // The header button "Create administrator".
    QCoro::Task<void> createPlatformAdmin();
    static QString _tempPassword() { return platform_ops::tempPassword(); }

    // ---- Row actions of the marketplace, network documentation and compliance (platform_row_actions.cpp)
    // A row's buttons on the tabs that have them ("Medicines", "Image submissions"; "Exceptions",
    // "Cases"; "Assignment rules"): none for another tab, an empty list for a row with nothing
    // to do.
    std::optional<CellButtons> marketplaceRowActions(const QString &tabTitle, const json::object &row);
    std::optional<CellButtons> netDocRowActions(const QString &tabTitle, const json::object &row);
    std::optional<CellButtons> complianceRowActions(const QString &tabTitle, const json::object &row);
    // The header buttons "Disconnect Search Console" (after asking) and "Process renewals" (at once).
    QCoro::Task<void> disconnectSearchConsole();
    QCoro::Task<void> processRenewals();
    // What a medicine's "Edit" opens (the medicine dialog, which the page's other operations hold).
    std::function<void(const json::object &medicine)> editMedicine;

private:
    QDateTime now() const;
    // The hospital's verification page in a dialog of its own, acting for that hospital.
    void documents(const json::object &hospital);
    QCoro::Task<void> rename(json::object hospital);
    QCoro::Task<void> listing(json::object hospital);
    // The label over a typed confirmation of the hospital's name.
    static QString confirmLabel(const QString &name);
    // One write through the kit's runner; the current tab again when it was done. After an answer
    // that did not arrive, `check` reads back whether it was done.
    QCoro::Task<void> sendAndReload(QString method, ApiPath path, std::optional<json::object> body, QString successText, WriteCheck check);
    // Read-only text in a scrolling dialog with "Close"; the text's label named `name`.
    QCoro::Task<void> showText(QString title, QString text, QString name);
    // The medicine's history, shown as text; a failure's message as a toast.
    QCoro::Task<void> medicineHistory(QString id);
    // The row decisions, each worked out when pressed (the rows' buttons keep only the id).
    enum class Review
    {
        ApproveException,
        RejectException,
        CaseUnderReview,
        CloseCase,
    };
    // A network documentation decision after its review note (5 characters at least).
    QCoro::Task<void> reviewWithNote(QString id, Review review);
    QCoro::Task<void> reinstateMedicine(QString id);
    QCoro::Task<void> suspendMedicine(QString id);
    // Recalls after asking the reason, or clears the recall at once.
    QCoro::Task<void> recallMedicine(QString id, bool recall);
    // Approves at once, or rejects after asking the reason.
    QCoro::Task<void> decideImage(QString id, bool approve);
    QCoro::Task<void> switchRule(QString id, bool on);
    QCoro::Task<void> deleteRule(QString id);
    // The record of the current tab's reply with this id; none when it is not there.
    std::optional<json::object> shownRecord(const QString &id) const;
    // A check that reads `list` back and lets `judge` say whether the write is there (none: it
    // cannot tell).
    WriteCheck readListBack(QString what, ApiPath list, std::function<std::optional<bool>(const json::object &reply)> judge);
    // The hospital `id` in a hospitals reply; none when it is not there.
    static std::optional<json::object> hospitalIn(const json::object &reply, const QString &id);
    // The role editor's save: the permissions of every module, then the current tab again.
    QCoro::Task<void> save(QString role, QString label, platform_ops::PermissionMap map);
    // The question after the editor of a customised role, and the reset when confirmed.
    QCoro::Task<void> offerReset(QString role, QString label);

    PlatformHost &m_host;
    Clock m_clock;
    std::optional<QDateTime> m_stepUpUntil;
};
