// The network's two label tables, read from the program's assets: the network table
// (assets/network_labels.json) and the command table (assets/network_command_labels.json, the
// command centre's and the referrals tab's). Each file is read once per run and kept; a file that
// is missing or holds no JSON object is not kept, so the next call reads it again.
#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace Network {

// None when the file could not be read as a JSON object.
std::optional<json::object> loadNetLabels();
std::optional<json::object> loadCommandLabels();

// Tests: read the label files from `folder` in place of the assets folder (empty: the assets
// folder again), and forget what was kept.
void setLabelFolderForTests(const QString &folder);

} // namespace Network
