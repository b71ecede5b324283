// The partner providers the network screens offer in their filters and dialogs: one read of the
// providers list, without the organisation scope (the list is the network's, not a site's).
#pragma once

#include "core/json.h"

#include <QCoroTask>

#include <optional>

class DesktopApi;
class QObject;

namespace Network {

// The providers of GET /api/network/providers: the reply's list, or an object's `rows`, else its
// `providers`. None when the read fails or its reply is not JSON; the callers then offer their
// first entry alone.
QCoro::Task<std::optional<json::array>> readProviders(QObject *context, DesktopApi *api);

} // namespace Network
