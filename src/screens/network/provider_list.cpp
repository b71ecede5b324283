/*
 * Reads the provider list as raw bytes and decodes it here, so that a failed request and a reply
 * that will not decode both reach the caller as an empty optional.
 */
#include "screens/network/provider_list.h"

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "screens/network/network_finance_rules.h"

namespace Network {

QCoro::Task<std::optional<json::array>> readProviders(QObject *context, DesktopApi *api)
{
    auto reading = outcome(context, api->sendBytes(ApiPath(QStringLiteral("/api/network/providers"))));
    Outcome<QByteArray> got = co_await std::move(reading);
    if (!got.value)
        co_return std::nullopt;
    try {
        co_return NetFinance::providersOf(jsonDecodeBytes(*got.value));
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace Network
