// The platform operator's console: one page per console section, each a few tabs whose replies
// are shown as a filterable table, or as tiles and small tables when they hold no list.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/cell_buttons.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class DesktopApi;
class QWidget;
class WebKit;

// What the console page gives the operation objects it holds: they read the section, the role,
// the current tab and its last reply, send through the page's client and kit, and reload the
// current tab after every change that succeeded.
class PlatformHost
{
public:
    virtual ~PlatformHost() = default;

    virtual int sectionId() const = 0;
    // The signed-in user's role code; empty when the token holds none.
    virtual QString role() const = 0;
    // The title of the tab shown ("" when the section has no tabs).
    virtual QString currentTabTitle() const = 0;
    // The current tab's last reply (a bare list arrives under "data"); none while there is none.
    virtual const std::optional<json::object> &reply() const = 0;
    virtual DesktopApi *desktopApi() const = 0;
    // The page's kit: its runners, dialogs and toasts act for the page.
    virtual WebKit &kit() = 0;
    // The page itself, the context of guarded awaits.
    virtual QWidget *page() = 0;
    // Loads the current tab again; completes when its reply is shown.
    virtual QCoro::Task<void> _load() = 0;

protected:
    PlatformHost() = default;
    PlatformHost(const PlatformHost &) = delete;
    PlatformHost &operator=(const PlatformHost &) = delete;
};
