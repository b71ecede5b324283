/*
 * Serves the two label tables from JSON files, each kept in its own global that load() fills on
 * the first good read and setLabelFolderForTests() empties again.
 */
#include "screens/network/network_labels.h"

#include <QCoreApplication>
#include <QFile>

namespace Network {

namespace {

QString g_folder;
std::optional<json::object> g_net;
std::optional<json::object> g_command;

QString folder()
{
    return g_folder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/assets") : g_folder;
}

// Returns a copy, so a caller that changes its table leaves the kept one alone. The kept value is
// written only after the parse has given an object.
std::optional<json::object> load(std::optional<json::object> &kept, const char *fileName)
{
    if (kept)
        return kept;
    QFile file(folder() + QLatin1Char('/') + QString::fromLatin1(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<json::value> parsed = jsonio::parse(file.readAll());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    kept = std::move(parsed->get_object());
    return kept;
}

} // namespace

std::optional<json::object> loadNetLabels() { return load(g_net, "network_labels.json"); }
std::optional<json::object> loadCommandLabels() { return load(g_command, "network_command_labels.json"); }

void setLabelFolderForTests(const QString &folder)
{
    g_folder = folder;
    g_net.reset();
    g_command.reset();
}

} // namespace Network
