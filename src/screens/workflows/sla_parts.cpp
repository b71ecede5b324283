/*
 * Builds the site drop-down and turns its value into a request query. The same "all" value links
 * both halves: the filter offers it first, and the query leaves the site out when it gets it back.
 */
#include "screens/workflows/sla_parts.h"

#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/web_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMetaObject>

namespace slaparts {

QComboBox *siteFilter(WebKit &kit, QWidget *screen, QHBoxLayout *slot, const QString &current, const Records &sites,
                      std::function<void(QString)> onChoose)
{
    dropContents(slot);
    Options options{{kAllSites, QStringLiteral("All Sites")}};
    for (const json::object &s : sites)
        options.append({J(s)["id"].str(), J(s)["name"].str()});
    QComboBox *site = kit.dd(current, options, [screen, onChoose](std::optional<QString> v) {
        const QString chosen = v.value_or(kAllSites);
        // Queued on the screen, so the rebuild cannot delete the drop-down while its signal is
        // still running; Qt drops the call if the screen is destroyed first.
        QMetaObject::invokeMethod(screen, [onChoose, chosen] { onChoose(chosen); }, Qt::QueuedConnection);
    });
    site->setObjectName(QStringLiteral("siteFilter"));
    site->setAccessibleName(QStringLiteral("Site"));
    site->setFixedWidth(200);
    slot->addWidget(site, 0, Qt::AlignTop);
    return site;
}

Query siteQuery(const QString &site)
{
    return site == kAllSites ? Query() : Query{{QStringLiteral("siteId"), site}};
}

} // namespace slaparts
