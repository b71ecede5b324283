// "Add partner provider": registers one partner facility under the institution whose providers the
// partner providers tab shows, and opens the new provider's detail.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Opens the dialog over `host` (the partner providers tab) and completes when it has closed.
// `context`: the tab's provider context when it has one; without it the context is fetched for
// this dialog alone (a failure opens nothing). After a create, `reload` (the tab's list reload)
// is awaited and then `open` gets the new provider's id; "Open existing record" gives `open` the
// id of the provider of that name. Nothing is called once the host is gone.
QCoro::Task<void> addProvider(WebKit *host, std::optional<json::object> context,
                              std::function<QCoro::Task<void>()> reload, std::function<void(QString id)> open);
