// The finance tab's views drawn by their own files (settlements, claims, disputes, exceptions):
// the tab keeps their state and replies and loads them; a view builds its content from the host
// it is handed each time the tab redraws. A view registers its builder under its key; the tab
// shows the button of a view only once its builder is registered.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class TextField;
class QWidget;

namespace NetFinance {

// The settlement preparation form: it lives as long as the tab.
struct SettlementForm
{
    QString providerId;
    QString currency = QStringLiteral("UGX");
    QString periodStart;
    QString periodEnd;
};

class FinanceHost
{
public:
    // The tab's kit: requests (call), runners, dialogs, pickers and controls.
    virtual WebKit &kit() = 0;
    // True while the tab shows a load error (a view without a reply then shows nothing).
    virtual bool failed() const = 0;

    // The last replies, none until their view first loaded.
    virtual const std::optional<json::object> &claimsReply() const = 0;
    virtual const std::optional<json::object> &settlementsReply() const = 0;
    virtual const std::optional<json::array> &disputes() const = 0;
    virtual const std::optional<json::object> &exceptionsReply() const = 0;
    // The partner providers (empty when their request failed).
    virtual const json::array &providers() const = 0;

    // The status filters: setting one stores it (empty: all) and reloads the view.
    virtual QString claimsStatus() const = 0;
    virtual void setClaimsStatus(const QString &status) = 0;
    virtual QString settlementsStatus() const = 0;
    virtual void setSettlementsStatus(const QString &status) = 0;
    virtual SettlementForm &settlementForm() = 0;

    // The text field kept under `key` for the life of the tab, made empty on first use. It
    // belongs to the tab: a view places it in its layout, and the tab takes it back before the
    // view is deleted, so its text survives redraws and reloads.
    virtual TextField *nc(const QString &key) = 0;
    // Runs one write (one at a time: a second one while busy sends nothing and answers false):
    // the message as a toast on success, "Error: " and the failure text on failure; then the
    // current view reloads in both cases. True when the write succeeded.
    virtual QCoro::Task<bool> act(Action action, QString message, WriteCheck check = {}) = 0;
    // Loads the current view again.
    virtual QCoro::Task<void> load() = 0;
    // Draws the current view again from what the tab holds.
    virtual void redraw() = 0;

protected:
    ~FinanceHost() = default;
};

// A view's content for the host as it stands (the tab shows what it returns under its buttons).
using FinanceView = std::function<QWidget *(FinanceHost &)>;
// Registers the view of "claims", "settlements", "disputes" or "exceptions".
void setFinanceView(const QString &key, FinanceView view);
// The registered view of a key; an empty function when none is.
const FinanceView &financeView(const QString &key);

} // namespace NetFinance
