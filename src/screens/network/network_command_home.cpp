// The command centre's home view: the main reply as sections of count tiles, each opening the
// list or view behind it. It sends no request of its own.
#include "screens/network/network_command_tab.h"

#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/look.h"
#include "kit/tap_frame.h"
#include "kit/web_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Network;

namespace {

// Builds the home view from the main reply that render() already holds, so a press here only
// changes the view and the view it opens does any loading. Local helpers make the pieces: cd and
// tiles draw counts that open a list of the same key, fixedTile draws a count that opens a named
// view, and opener makes a plain button. Flags and objects in the reply decide which sections
// appear; attention, recent activity and the footer are drawn regardless. Each entry of this
// struct pairs a count's key with whether a count above zero should stand out.
struct CountTile
{
    const char *key;
    bool bad;
};

} // namespace

// The reply is owned by the cache, and a refresh empties that. The helpers may refer to it while
// the view is built, but each press callback copies the strings it needs and keeps no reference
// into the reply.
QWidget *CommandCentreTab::_home(const json::object &summary)
{
    const J s(summary);
    QWidget *box = column(0);
    box->setObjectName(QStringLiteral("home"));
    QVBoxLayout *layout = columnOf(box);
    // Adds a wrapping label with the given space above it and hands it back, so that the caller
    // can name it in the same statement.
    auto line = [&layout](QLabel *label, int above) {
        label->setWordWrap(true);
        layout->addSpacing(above);
        layout->addWidget(label);
        return label;
    };
    // A tile from `counts`: none when the reply lacks the key.
    auto cd = [this, &s](const char *key, const QString &caption, bool bad) -> QWidget * {
        // The test is for a missing value, not for zero: a count of 0 still gets its tile, while
        // an absent key gives nullptr and the callers leave the tile out.
        const J value = s["counts"][key];
        if (!value.value())
            return nullptr;
        // The caption given by the caller comes first, then the reply's own label, then the bare
        // key. "referralsInPeriod" has a fixed caption below, "openReferrals" takes the reply's
        // label, and without one the tile reads "openReferrals".
        const QString label = !caption.isEmpty() ? caption : s["labels"][key].isString() ? s["labels"][key].str() : QString::fromLatin1(key);
        // The count's key is also the list's key: "list:openReferrals" makes _list ask for the
        // list named openReferrals. A new tile therefore needs a backend list under the same key.
        const QString list = QStringLiteral("list:") + QString::fromLatin1(key);
        QWidget *tile = _card(label, value.value(), [this, list] { _open(list); }, bad);
        tile->setObjectName(QStringLiteral("tile-") + QString::fromLatin1(key));
        return tile;
    };
    // Passes an empty caption, so these tiles are named by the reply, and drops those whose count
    // is missing.
    auto tiles = [&cd](std::initializer_list<CountTile> keys) {
        QList<QWidget *> out;
        for (const CountTile &t : keys)
            if (QWidget *tile = cd(t.key, QString(), t.bad))
                out << tile;
        return out;
    };
    // The view's text is also part of the object name, so changing a view's name changes the
    // button's name with it.
    auto opener = [this](const QString &text, const QString &view) {
        QPushButton *b = btn(text, [this, view] { _open(view); });
        b->setObjectName(QStringLiteral("open-") + view);
        return b;
    };
    // Unlike cd, this draws a tile even when the value is missing; _card then shows a dash in
    // place of the number. The view is named separately, because these counts have no list of
    // their own key.
    auto fixedTile = [this](const QString &caption, const J &value, const QString &view, bool bad, const QString &name) {
        QWidget *tile = _card(caption, value.value(), [this, view] { _open(view); }, bad);
        tile->setObjectName(name);
        return tile;
    };

    const J reconciliation = s["reconciliation"];
    // The warning needs all three: a reconciliation object, a state other than CURRENT, and a
    // message to show. A state that is not current but has no message draws nothing.
    if (reconciliation.isObject() && reconciliation["state"].str() != QLatin1String("CURRENT") && reconciliation["message"].has()) {
        QLabel *warning = line(kitText(reconciliation["message"].str(), TextRole::Warn), 8);
        warning->setObjectName(QStringLiteral("reconciliation"));
    }
    if (s["narrative"].has())
        line(kitText(s["narrative"].str(), TextRole::Body), 8)->setObjectName(QStringLiteral("narrative"));
    // The window's label and description come from the reply, so they tell the period the backend
    // counted; the closing sentence comes from the label file.
    line(kitText(QStringLiteral("Period: ") + s["window"]["label"].str() + QStringLiteral(" (") + s["window"]["description"].str()
                     + QStringLiteral("). ") + J(m_labels)["countTimestamps"].str(),
                 TextRole::Note),
         8)
        ->setObjectName(QStringLiteral("period"));

    // These two flags open the Today and performance sections together, where either is enough,
    // and the flow and clinical sections one by one.
    const bool operations = s["sections"]["operations"].flag();
    const bool clinical = s["sections"]["clinical"].flag();
    if (operations || clinical) {
        QList<QWidget *> today;
        // An empty caption leaves the naming to the reply. With only one of the two flags set, the
        // counts that the reply leaves out simply have no tile.
        for (const auto &[key, caption] : QList<QPair<const char *, QString>>{{"referralsToday", {}},
                                                                             {"referralsInPeriod", QStringLiteral("Referrals created in the period")},
                                                                             {"openReferrals", {}},
                                                                             {"servicesInProgress", {}},
                                                                             {"resultsReturnedToday", {}},
                                                                             {"followUpsDueToday", {}},
                                                                             {"activePractitioners", {}},
                                                                             {"activeProviders", {}}})
            if (QWidget *tile = cd(key, caption, false))
                today << tile;
        layout->addWidget(_sec(QStringLiteral("Today"), QStringLiteral("Current activity in your network (UTC day)."), flowRow(today)));
    }

    {
        QWidget *body = column(6);
        const J attention = s["attention"];
        // The section stays even without an attention object and says why it is empty, where
        // compliance and finance disappear altogether.
        if (!attention.has()) {
            columnOf(body)->addWidget(kitText(QStringLiteral("No exception areas are available to your role."), TextRole::Note));
        } else {
            const J counts = attention["counts"];
            // The text after "attention:" reaches attentionQuery as the preset. "attention:OPEN"
            // asks for status OPEN, and "attention:priority:CRITICAL" hands over
            // "priority:CRITICAL", so the view's text has to be split at its first colon only.
            columnOf(body)->addWidget(flowRow({fixedTile(QStringLiteral("Open exceptions"), counts["total"], QStringLiteral("attention"), true,
                                                         QStringLiteral("tile-openExceptions")),
                                               fixedTile(QStringLiteral("Escalated"), counts["escalated"], QStringLiteral("attention:escalated"), true,
                                                         QStringLiteral("tile-escalated")),
                                               fixedTile(QStringLiteral("Not yet acknowledged"), counts["unacknowledged"],
                                                         QStringLiteral("attention:OPEN"), false, QStringLiteral("tile-unacknowledged")),
                                               fixedTile(QStringLiteral("Critical"), counts["byPriority"]["CRITICAL"],
                                                         QStringLiteral("attention:priority:CRITICAL"), true, QStringLiteral("tile-critical"))}));
            // The tiles above are drawn in both cases, so an empty top list leaves the counts in
            // view with this note under them.
            if (attention["top"].objects().empty()) {
                columnOf(body)->addWidget(kitText(QStringLiteral("No exceptions need attention."), TextRole::Note));
            } else {
                for (const json::object &entry : attention["top"].objects()) {
                    const J e(entry);
                    const QString view = QStringLiteral("exception:") + e["key"].str();
                    // The whole row is the press target, and the pointing hand shows that, as
                    // there is no button in it.
                    auto *row = new TapFrame([this, view] { _open(view); });
                    row->setObjectName(QStringLiteral("topException"));
                    row->setCursor(Qt::PointingHandCursor);
                    auto *rowLayout = new QHBoxLayout(row);
                    rowLayout->setContentsMargins(0, 2, 0, 2);
                    rowLayout->addWidget(_prio(e["priority"].str()));
                    if (e["escalation"].str() == QLatin1String("ESCALATED"))
                        rowLayout->addWidget(toneBadge(QStringLiteral("Escalated"), KitColors::Tones::red));
                    // The title takes the spare width, which pushes the reference to the right
                    // edge of the row.
                    rowLayout->addWidget(kitText(e["title"].str(), TextRole::Body), 1);
                    // The reference is preferred and the provider's name stands in for an empty
                    // one. If both are empty, the label is added with no text.
                    const QString where = !e["reference"].str().isEmpty() ? e["reference"].str() : e["providerName"].str();
                    rowLayout->addWidget(kitText(where, TextRole::Note));
                    columnOf(body)->addWidget(row);
                }
            }
            // The stretch after the button keeps it at its own width at the left; alone in the row
            // it could be spread over the full width.
            auto *all = new QHBoxLayout;
            all->addWidget(opener(QStringLiteral("View all exceptions"), QStringLiteral("attention")));
            all->addStretch(1);
            columnOf(body)->addLayout(all);
        }
        layout->addWidget(_sec(QStringLiteral("Attention required"), QStringLiteral("Derived exceptions that are still unresolved at their source."), body));
    }

    if (operations) {
        QWidget *body = column(6);
        // All three are marked as bad, yet _card takes the mark away at zero, so a quiet network
        // shows them as plain tiles.
        columnOf(body)->addWidget(flowRow(tiles({{"stalledPatient", true}, {"providerNoResponse", true}, {"notScheduled", true}})));
        auto *row = new QHBoxLayout;
        row->addWidget(opener(QStringLiteral("Open referral flow"), QStringLiteral("flow")));
        row->addStretch(1);
        columnOf(body)->addLayout(row);
        layout->addWidget(_sec(QStringLiteral("Network flow"), QStringLiteral("Open the full funnel for stage-by-stage counts."), body));
    }
    // True marks the counts that stand for something late or without an owner, false the ordinary
    // waiting work. The order here is the order on the screen, and any key missing from the reply
    // closes up without a gap.
    if (clinical)
        layout->addWidget(_sec(QStringLiteral("Clinical continuity"), QStringLiteral("Results, follow-ups and responsibility."),
                               flowRow(tiles({{"resultsToReturn", false},
                                              {"resultsOverdue", true},
                                              {"resultsAwaitingReview", false},
                                              {"urgentAwaitingReview", true},
                                              {"reviewsOverdue", true},
                                              {"followUpsOverdue", true},
                                              {"followUpsNoResponsible", true},
                                              {"followUpsAwaitingBooking", false},
                                              {"transfersPending", false},
                                              {"handoversPending", false},
                                              {"reassignmentRequired", true},
                                              {"unassigned", true},
                                              {"pendingAcceptance", false},
                                              {"respOverdue", true}}))));
    // The presence of the object decides, not a flag under sections. The part after "compliance:"
    // is passed to _compliance as its argument, so these four words must match what that view
    // accepts.
    if (s["compliance"].has()) {
        const J c = s["compliance"];
        layout->addWidget(_sec(QStringLiteral("Compliance"), QStringLiteral("Reuses the practitioner, provider and agreement eligibility engines."),
                               flowRow({fixedTile(QStringLiteral("Action now"), c["actionNow"], QStringLiteral("compliance:ACTION_NOW"), true,
                                                  QStringLiteral("tile-actionNow")),
                                        fixedTile(QStringLiteral("Expiring soon (30 days)"), c["expiringSoon"], QStringLiteral("compliance:EXPIRING_SOON"),
                                                  false, QStringLiteral("tile-expiringSoon")),
                                        fixedTile(QStringLiteral("Provider warnings"), c["providerWarnings"], QStringLiteral("compliance:PROVIDER"), false,
                                                  QStringLiteral("tile-providerWarnings")),
                                        fixedTile(QStringLiteral("Practitioner warnings"), c["practitionerWarnings"],
                                                  QStringLiteral("compliance:PRACTITIONER"), false, QStringLiteral("tile-practitionerWarnings"))})));
    }
    if (s["finance"].has()) {
        // All four tiles open the same finance view, so they differ in caption, count and object
        // name but not in where they lead. The subtitle is a sentence from the reply.
        const J f = s["finance"];
        const QString view = QStringLiteral("finance");
        layout->addWidget(_sec(QStringLiteral("Finance"), f["timestampNote"].str(),
                               flowRow({fixedTile(QStringLiteral("Finance exceptions"), f["exceptionCount"], view, true, QStringLiteral("tile-financeExceptions")),
                                        fixedTile(QStringLiteral("Open disputes"), f["openDisputes"], view, false, QStringLiteral("tile-openDisputes")),
                                        fixedTile(QStringLiteral("Settlements awaiting approval"), f["settlementsAwaitingApproval"], view, false,
                                                  QStringLiteral("tile-settlements")),
                                        fixedTile(QStringLiteral("Completed without financial record"), f["unattributedCompleted"], view, false,
                                                  QStringLiteral("tile-unattributed"))})));
    }
    // The first three names, providers, practitioners and services, share _perf, which receives
    // the name itself; metrics has its own view. The names must match the words currentView tests
    // for.
    if (operations || clinical)
        layout->addWidget(_sec(QStringLiteral("Provider performance"), QStringLiteral("Factual timing and acceptance indicators. No scores."),
                               flowRow({opener(QStringLiteral("Provider performance"), QStringLiteral("providers")),
                                        opener(QStringLiteral("Practitioner performance"), QStringLiteral("practitioners")),
                                        opener(QStringLiteral("Service performance"), QStringLiteral("services")),
                                        opener(QStringLiteral("Metrics and trends"), QStringLiteral("metrics"))})));
    {
        // _sec takes a widget as its body and not a layout, so the button's row is wrapped in a
        // column first.
        QWidget *body = column(0);
        auto *row = new QHBoxLayout;
        row->addWidget(opener(QStringLiteral("Open activity feed"), QStringLiteral("activity")));
        row->addStretch(1);
        columnOf(body)->addLayout(row);
        layout->addWidget(_sec(QStringLiteral("Recent activity"), QStringLiteral("Source events only. No clinical narrative."), body));
    }
    // The time is when the backend made the reply, which for a cached reply can be well before
    // this drawing.
    line(kitText(QStringLiteral("Generated ") + when(s["generatedAt"].value()) + QStringLiteral(". Review target ") + s["reviewTargetHours"].str()
                     + QStringLiteral(" hours."),
                 TextRole::Note),
         12)
        ->setObjectName(QStringLiteral("footer"));
    return box;
}
