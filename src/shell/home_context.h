// What the home screen hands the pages it shows.
#pragma once

#include "core/json.h"
#include "core/session.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class AgentClient;
class DesktopApi;

struct HomeContext
{
    DesktopApi *api = nullptr;     // never owned by a page
    AgentClient *agent = nullptr;  // never owned by a page
    SignedInSession session;
    std::optional<QString> role;   // roleFromToken of the access token
    std::optional<QString> siteId; // the current site
    std::optional<QString> siteName;
    QSet<QString> granted;         // permission features with canView (modules and "widget:" tiles)
    std::function<json::object()> lastStatus; // the last GET /api/desktop/status reply
    std::function<void(int item)> open;       // switch the content area to a navigation item
};

// A page that wants the home screen's periodic refresh (every 20 s).
class RefreshablePage
{
public:
    virtual ~RefreshablePage() = default;
    virtual void refresh() = 0;
};
