#include "kit/end_session.h"

#include "core/api/api_extras.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/session.h"
#include "kit/network_kit.h"

#include <QPointer>

namespace {

QCoro::Task<void> revoke(QPointer<DesktopApi> api)
{
    try {
        co_await api->signOut();
    } catch (...) {
        // Unreachable or refused: this computer has forgotten the token either way.
    }
}

} // namespace

void endSession(DesktopApi *api)
{
    if (api && api->accessToken()) {
        spawn(api, revoke(api)); // sent now, with the token; cleared below
        api->clearAccessToken();
    }
    // Listeners of ActAs see no token any more, so no screen rebuilds itself for a session that
    // has ended.
    ActAs::exit();
    ApiExtras::headers.clear();
    NetScope::scopeOrgId.reset();
}
