// The listing readiness panel: nothing while it reads (it takes no room), its failure in small
// grey text, else a card with the count sentence and one block per provider with its blockers.
#include "screens/network/network_listing_readiness.h"

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json_records.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/plain_text.h"
#include "kit/web_ui.h"
#include "screens/network/network_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace Network;

namespace {
// A provider's blockers as its card's lines: "• " and each; none when absent or not a list.
QStringList blockersOf(const json::object &provider)
{
    QStringList lines;
    const J blockers = J(provider)["blockers"];
    for (std::size_t i = 0; blockers.isList() && i < blockers.size(); ++i)
        lines << QStringLiteral("• ") + blockers.at(i).str();
    return lines;
}

QLabel *wrapped(const QString &text, TextRole role)
{
    QLabel *label = kitText(text, role);
    label->setWordWrap(true);
    return label;
}
} // namespace

ListingReadinessPanel::ListingReadinessPanel(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("listingReadiness"));
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    render();
    spawn(this, load());
}

ListingReadinessPanel::~ListingReadinessPanel() = default;

QCoro::Task<void> ListingReadinessPanel::load()
{
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/providers/listing-readiness"))));
    Outcome<json::object> got = co_await std::move(reading);
    if (got.value) {
        // Its providers go to the list as they are: thousands are not copied.
        json::value *providers = got.value->if_contains("providers");
        m_providers = std::make_shared<const Records>(providers ? takeRecords(std::move(*providers)) : Records());
        m_readiness = std::move(*got.value);
    }
    else
        m_error = NetKit::err(got.failure);
    render();
}

void ListingReadinessPanel::render()
{
    QWidget *drawn = nullptr;
    if (m_error) {
        drawn = wrapped(*m_error, TextRole::Note);
        drawn->setObjectName(QStringLiteral("readinessError"));
    } else if (m_readiness) {
        QWidget *content = column(8);
        QVBoxLayout *layout = columnOf(content);
        layout->addWidget(kitText(QStringLiteral("Public listing readiness"), TextRole::ListTitle));
        QLabel *sentence = wrapped(readinessSentence(*m_readiness), TextRole::Note);
        sentence->setObjectName(QStringLiteral("readinessSentence"));
        layout->addWidget(sentence);
        if (readinessHasNoProviders(*m_readiness)) {
            QLabel *none = wrapped(QStringLiteral("No provider profile exists yet. Use \"Add provider\", complete the credential "
                                                  "review, then activate it."),
                                   TextRole::Note);
            none->setObjectName(QStringLiteral("readinessNone"));
            layout->addWidget(none);
        }
        // One painted card per provider: an organisation of thousands builds no widget for each.
        const SharedRecords providers = m_providers ? m_providers : std::make_shared<const Records>();
        if (!providers->empty()) {
            int most = 0;
            for (const json::object &provider : *providers) {
                const J blockers = J(provider)["blockers"];
                most = std::max(most, blockers.isList() ? int(blockers.size()) : 0);
            }
            CardSpec spec;
            spec.title = [](const json::object &r) { return J(r)["name"].str(); };
            spec.pills = [](const json::object &r) {
                const bool listed = J(r)["listedPublicly"].flag();
                const KitColors::Tone &tone = listed ? KitColors::Tones::green : KitColors::Tones::amber;
                // Coloured words rather than a badge: the card's own white behind them.
                return QList<Pill>{Pill{listed ? QStringLiteral("Listed publicly") : QStringLiteral("Not listed yet"), KitColors::white,
                                        tone.fg, false, {}}};
            };
            spec.lines = [](const json::object &r) { return blockersOf(r); };
            spec.lineCount = std::max(1, most);
            spec.fitLines = true;
            auto *list = new CardList(spec);
            list->setObjectName(QStringLiteral("readinessProviders"));
            list->setRows(providers);
            growUpTo(list);
            layout->addWidget(list);
        }
        drawn = webCard(content, 16);
    }
    // While it reads the panel takes no room.
    setVisible(drawn != nullptr);
    if (drawn)
        m_drawn = swapView(m_host, m_drawn, drawn);
    Q_EMIT redrawn();
}
