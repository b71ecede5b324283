// The provider services panel: one read of the offerings (filtered in memory, painted as cards, so
// thousands cost no widget each), the booking participation read beside it, and every change sent
// through the write runner and followed by a reload of the list.
#include "screens/network/provider_services_panel.h"

#include "core/async.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/list_height.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/network/network_parts.h"
#include "screens/network/read_back.h"
#include "screens/network/network_rules.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Network;

namespace {

// The statuses offered by the filter, in the order they are listed. The constructor puts "All
// statuses" with an empty value in front of them, and renderList takes an empty value to mean that
// no status filter is set.
const QStringList kStatuses{QStringLiteral("DRAFT"), QStringLiteral("PENDING_APPROVAL"), QStringLiteral("ACTIVE"), QStringLiteral("INACTIVE"),
                            QStringLiteral("REJECTED")};

// Gives a label its object name and turns word wrap on, then hands the same label back so the call
// can sit inside addWidget. Labels that share a flow row with other widgets have the wrap switched
// off again by their caller.
QLabel *named(QLabel *label, const char *name)
{
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

// The buttons a row offers: its decisions, "Edit", and (unless closed) "Show" or "Hide".
QStringList rowButtons(const json::object &offering, bool readOnly)
{
    QStringList out;
    // The order here is the button's index on the card, so it is a contract with onButton, which
    // rebuilds this list to turn an index back into a label. With two decisions on an open
    // provider the result is decision, decision, Edit, Show or Hide: index 2 is Edit and index 3
    // the visibility button. On a read-only provider the list ends at Edit.
    for (const OfferingDecision &d : offeringDecisions(offering))
        out << d.label;
    out << QStringLiteral("Edit");
    if (!readOnly)
        out << (J(offering)["publicVisible"].flag() ? QStringLiteral("Hide") : QStringLiteral("Show"));
    return out;
}

} // namespace

// Builds the three widgets that live as long as the panel (search box, status filter and card
// list), draws the first page and starts the two reads. Everything else on screen is made anew by
// render, which moves these three into each new page so that the typed text and the chosen status
// survive a redraw.
ProviderServicesPanel::ProviderServicesPanel(DesktopApi *api, QString providerId, Records locations, bool readOnly, QWidget *parent)
    : QWidget(parent), WebKit(this, api), NetKit(this), m_providerId(std::move(providerId)), m_locations(std::move(locations)),
      m_readOnly(readOnly)
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    m_search = tf({.hint = QStringLiteral("Search services, category or location"), .onChanged = [this](const QString &) { filterChanged(); },
                   .width = 260});
    m_search->setObjectName(QStringLiteral("serviceSearch"));
    m_search->setParent(this);
    // The empty value stands for "All statuses", and it is also what the callback stores when the
    // box reports no value, so both cases end with the same unset filter.
    Options statuses{{QString(), QStringLiteral("All statuses")}};
    statuses.append(codeOptions(kStatuses, NetKit::friendly));
    m_status = dd(QString(), statuses, [this](std::optional<QString> v) {
        m_statusFilter = v.value_or(QString());
        filterChanged();
    });
    m_status->setObjectName(QStringLiteral("serviceStatus"));
    m_status->setAccessibleName(QStringLiteral("Status"));
    m_status->setFixedWidth(170);
    m_status->setParent(this);

    CardSpec spec;
    spec.title = [](const json::object &o) { return offeringName(o); };
    // Must agree with the two strings that the lines callback returns; the second is one long line
    // joined with separators, not a third line.
    spec.lineCount = 2;
    spec.lines = [](const json::object &o) {
        const J r(o);
        QString first = NetKit::friendly(r["serviceCategory"].str());
        // The separator is added only when a category stands before it: category and location give
        // "category · Location: name", while a blank category gives "Location: name" without a
        // leading dot.
        if (r["locationName"].has())
            first += (first.isEmpty() ? QString() : QStringLiteral(" · ")) + QStringLiteral("Location: ") + r["locationName"].str();
        QString second = QStringLiteral("Price: ") + offeringPrice(o) + QStringLiteral(" · Est. turnaround: ") + offeringTurnaround(o)
                         + QStringLiteral(" · ") + offeringBooking(o);
        const QString eligibility = offeringEligibility(o);
        if (!eligibility.isEmpty())
            second += QStringLiteral(" · ") + eligibility;
        return QStringList{first, second};
    };
    spec.pills = [](const json::object &o) {
        const J r(o);
        QList<Pill> out{Pill::network(r["status"].str())};
        if (r["hasPendingChanges"].flag())
            out.append(Pill{.text = QStringLiteral("changes pending"), .bg = KitColors::white, .fg = KitColors::ink, .outline = true, .edge = {}});
        return out;
    };
    spec.buttons = [this](const json::object &o) {
        QList<CardButton> out;
        // Uses the same rowButtons call as onButton below. If the two ever built their lists
        // differently, a press would run the action of a neighbouring button.
        for (const QString &label : rowButtons(o, m_readOnly))
            out.append(CardButton{.text = label});
        return out;
    };
    spec.onButton = [this](int, const json::object &o, int button) {
        // Only an index arrives, so the labels are worked out again from the offering and the
        // current m_readOnly. The range check covers an index that no longer fits, for instance
        // when the panel has turned read-only and the list is one shorter.
        const QStringList labels = rowButtons(o, m_readOnly);
        if (button < 0 || button >= labels.size())
            return;
        const QString label = labels[button];
        // Decisions are matched by label before anything else, because their number differs from
        // one offering to the next and a fixed index would not find "Edit".
        for (const OfferingDecision &d : offeringDecisions(o))
            if (d.label == label)
                return spawn(this, _decide(o, d.action));
        if (label == QLatin1String("Edit"))
            return spawn(this, _offer(o));
        // Neither a decision nor "Edit" matched, so by the way rowButtons is built the label is
        // "Show" or "Hide". _setVisible reads the current flag itself, which is why the label is
        // not passed on.
        spawn(this, _setVisible(o));
    };
    spec.alike = true;
    m_list = new CardList(spec);
    m_list->setObjectName(QStringLiteral("services"));
    m_list->setParent(this);
    growUpTo(m_list);
    // There is no list yet, so this first render draws the spinner. The two reads then run side by
    // side and may finish in either order, each ending in a render. If participation lands first
    // the spinner stays, and the notice or pause button appears once the list is there.
    render();
    spawn(this, _load());
    spawn(this, loadParticipation());
}

ProviderServicesPanel::~ProviderServicesPanel() = default;

void ProviderServicesPanel::setProvider(Records locations, bool readOnly)
{
    // The locations are replaced without a redraw, since nothing on the page shows them: addAll
    // and _offer look at them when they are pressed. A change of m_readOnly does need a redraw,
    // because the header, the card buttons and the bulk buttons depend on it. The provider id
    // stays as the constructor set it.
    m_locations = std::move(locations);
    if (m_readOnly != readOnly) {
        m_readOnly = readOnly;
        render();
    }
}

QCoro::Task<json::object> ProviderServicesPanel::postBulk(QString subPath, json::object body)
{
    // Picks the address for a bulk change. Each path is written out as a whole literal with just
    // the provider id filled in, so a new bulk action needs a branch of its own here. Any sub-path
    // not named above the last return is posted to services/visibility.
    json::value sent(std::move(body));
    if (subPath == QLatin1String("services/remove"))
        return call(QStringLiteral("POST"), ApiPath("/api/network/providers/{}/services/remove", m_providerId), std::move(sent));
    if (subPath == QLatin1String("services/activate-all"))
        return call(QStringLiteral("POST"), ApiPath("/api/network/providers/{}/services/activate-all", m_providerId), std::move(sent));
    if (subPath == QLatin1String("services/add-all"))
        return call(QStringLiteral("POST"), ApiPath("/api/network/providers/{}/services/add-all", m_providerId), std::move(sent));
    return call(QStringLiteral("POST"), ApiPath("/api/network/providers/{}/services/visibility", m_providerId), std::move(sent));
}

QCoro::Task<json::object> ProviderServicesPanel::postDecision(QString id, QString action, json::object body)
{
    // The same scheme as postBulk, but addressed by the offering's id and not the provider's.
    // Whatever is not approve, reject or activate is posted to deactivate, so a new action must
    // get its own branch before that last return.
    json::value sent(std::move(body));
    if (action == QLatin1String("approve"))
        return call(QStringLiteral("POST"), ApiPath("/api/network/provider-services/{}/approve", id), std::move(sent));
    if (action == QLatin1String("reject"))
        return call(QStringLiteral("POST"), ApiPath("/api/network/provider-services/{}/reject", id), std::move(sent));
    if (action == QLatin1String("activate"))
        return call(QStringLiteral("POST"), ApiPath("/api/network/provider-services/{}/activate", id), std::move(sent));
    return call(QStringLiteral("POST"), ApiPath("/api/network/provider-services/{}/deactivate", id), std::move(sent));
}

QCoro::Task<void> ProviderServicesPanel::_load()
{
    // Taken before the request starts, so that tickets follow the order in which loads were asked
    // for. Every write ends by spawning another load, and two of them can be under way together.
    const LoadTicket::Ticket ticket = m_loads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/providers/{}/services", m_providerId)));
    Outcome<json::object> got = co_await std::move(reading);
    // An older reply that arrives after a newer load was started is dropped here, before it can
    // show a toast or touch the list. Without this the panel could fall back to the state before
    // the last write.
    if (!m_loads.isNewest(ticket))
        co_return;
    // Stays empty when the read fails. The panel then still gets a list, so the spinner gives way
    // to the header and "No services found." with the toast telling why.
    Records list;
    if (!got.value)
        toast(QStringLiteral("Could not load services: ") + NetKit::err(got.failure));
    else
        list = rows(std::move(*got.value));
    // One haystack per offering, matched by position, so it has to be built before the list is
    // moved away on the next statement. Both members are replaced with no suspension between them;
    // otherwise _shown could pair the new search texts with the old offerings.
    m_haystacks = offeringHaystacks(list);
    // A new constant list is made for each load and never changed in place. The card list is
    // handed this same pointer, so it can go on painting from the old list until renderList gives
    // it the new one.
    m_shared = std::make_shared<const Records>(std::move(list));
    render();
}

QCoro::Task<void> ProviderServicesPanel::loadParticipation()
{
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/network/providers/{}/booking-participation", m_providerId)));
    Outcome<json::object> got = co_await std::move(reading);
    if (!got.value)
        co_return; // no notice and no pause button
    // Left unset by a failed read, and render skips the whole booking section while it is unset. A
    // full render is needed because the notice and the pause button are built there and not in
    // renderList.
    m_participation = std::move(*got.value);
    render();
}

std::vector<int> ProviderServicesPanel::_shown() const
{
    // Positions into *m_shared that pass both the search text and the status. Before the first
    // load there is no list to index, so the answer is empty. The search text is read from the box
    // itself, while the status comes from m_statusFilter.
    if (!m_shared)
        return {};
    return shownOfferings(*m_shared, m_haystacks, m_search->text(), m_statusFilter);
}

QStringList ProviderServicesPanel::shownIds(const std::vector<int> &shown) const
{
    QStringList ids;
    ids.reserve(qsizetype(shown.size()));
    // The positions must come from _shown on the current list, as they are used unchecked. An
    // empty vector is fine even when no list has been loaded, because m_shared is then never
    // dereferenced.
    for (int place : shown)
        ids << J((*m_shared)[size_t(place)])["id"].str();
    return ids;
}

void ProviderServicesPanel::filterChanged()
{
    // A new filter starts again at the first 100 cards, so an earlier "Show more" does not carry
    // over to a different result. Rebuilding the list part is enough; the page around it, and with
    // it the box being typed in, stays where it is.
    m_limit = 100;
    renderList();
}

void ProviderServicesPanel::render()
{
    // Hiding or reparenting a widget takes the keyboard focus from it in Qt, and the search box
    // goes through both below, so the focus is guarded for the whole rebuild.
    const KeepFocus keep(this);
    // Takes the lasting widgets out of the old page before it is swapped away. A QWidget deletes
    // its children, so left inside they would go with the page and these members would dangle.
    // They are hidden meanwhile, as the spinner page does not place them.
    for (QWidget *kept : {static_cast<QWidget *>(m_search), static_cast<QWidget *>(m_status), static_cast<QWidget *>(m_list)}) {
        kept->hide();
        kept->setParent(this);
    }
    QWidget *page = column(10);
    QVBoxLayout *layout = columnOf(page);
    // These labels belong to the page being replaced. With m_counts null, renderList returns early
    // while the spinner is up, for example when someone types in the filter before the list
    // arrives.
    m_counts = nullptr;
    m_booking = nullptr;
    // Separates "not loaded yet" from "loaded and empty": a null pointer draws the spinner, while
    // an empty list goes on to the full page with its header and "Add service".
    if (!m_shared) {
        layout->addWidget(centredSpinner());
        m_drawn = swapView(m_host, m_drawn, page);
        Q_EMIT redrawn();
        return;
    }
    // 1. The header.
    QLabel *note = named(kitText(QStringLiteral("Services offered at each location."), TextRole::Note), "servicesNote");
    note->setWordWrap(false);
    QList<QWidget *> head{note};
    // A read-only provider loses the buttons that add or activate services. The cards keep their
    // decisions and "Edit", which come from rowButtons.
    if (!m_readOnly) {
        QPushButton *add = btn(QStringLiteral("Add service"), [this] { spawn(this, _offer(std::nullopt)); },
                               {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
        add->setObjectName(QStringLiteral("addService"));
        QPushButton *activate = btn(QStringLiteral("Activate all"), [this] { spawn(this, activateAll()); });
        activate->setObjectName(QStringLiteral("activateAll"));
        QPushButton *addAllButton = btn(QStringLiteral("Add all services"), [this] { spawn(this, addAll()); });
        addAllButton->setObjectName(QStringLiteral("addAllServices"));
        head << add << activate << addAllButton;
    }
    layout->addWidget(flowRow(head, 6, 6));
    // 2 and 3. The hospital's part in online network bookings.
    if (m_participation) {
        if (!J(*m_participation)["acceptingBookings"].flag()) {
            QFrame *notice = tonedPanel(QStringLiteral("amber"), 4);
            notice->setObjectName(QStringLiteral("participationNotice"));
            QVBoxLayout *in = columnOf(notice);
            in->addWidget(named(kitText(QStringLiteral("Online booking is not open for this hospital yet, even if services allow it."),
                                        TextRole::Value),
                                "participationHeading"));
            for (const QString &line : participationReasons(*m_participation))
                in->addWidget(named(kitText(line, TextRole::Note), "participationLine"));
            if (participationCanAccept(*m_participation)) {
                QPushButton *accept = btn(QStringLiteral("Accept Veltora bookings for this hospital"),
                                          [this] { spawn(this, _participation(QStringLiteral("ACCEPTED"))); }, {.primary = true});
                accept->setObjectName(QStringLiteral("acceptBookings"));
                // Joins the same m_writing group that _participation passes to runHeld, which ties
                // this button to the writes it starts. The pause button below joins it as well,
                // and since render makes new buttons, each new one has to be added again.
                m_writing.add(accept);
                in->addWidget(flowRow({accept}));
            }
            layout->addWidget(notice);
        } else {
            QPushButton *pause = btn(QStringLiteral("Pause bookings"), [this] { spawn(this, _participation(QStringLiteral("SUSPENDED"))); });
            pause->setObjectName(QStringLiteral("pauseBookings"));
            m_writing.add(pause);
            layout->addWidget(flowRow({named(kitText(QStringLiteral("This hospital accepts Veltora bookings. "), TextRole::Note), "accepting"), pause}));
        }
    }
    // 4 to 6: the filter bar, the list and "Show more", filled by renderList.
    m_counts = named(kitText(QString(), TextRole::Note), "serviceCounts");
    m_counts->setWordWrap(false);
    m_booking = named(kitText(QString(), TextRole::Note), "serviceBookingCount");
    m_booking->setWordWrap(false);
    // Undoes the hide at the top of this method. The card list is not shown here, because
    // renderList decides that by whether anything passes the filter.
    m_search->show();
    m_status->show();
    auto *bulk = column(0);
    // An empty holder with a name. renderList finds it by that name and refills it, so the bulk
    // buttons can change with each keystroke while the bar around them stays. Renaming it here
    // without renaming it there would leave the bar without bulk buttons, and no error would tell.
    bulk->setObjectName(QStringLiteral("bulkActions"));
    QWidget *bar = flowRow({m_search, m_status, m_counts, m_booking, bulk}, 8, 8);
    layout->addWidget(bar);
    QLabel *none = named(kitText(QStringLiteral("No services found."), TextRole::Note), "noServices");
    layout->addWidget(none);
    layout->addWidget(m_list);
    // Made without a caption because the number left is known only to renderList, which looks the
    // button up by its name "showMore". Raising the limit needs no new read: the whole list is
    // already in memory.
    QPushButton *more = btn(QString(), [this] {
        m_limit += 200;
        renderList();
    });
    more->setObjectName(QStringLiteral("showMore"));
    layout->addWidget(flowRow({more}));
    layout->addWidget(named(kitText(QStringLiteral("“Est. turnaround” is the provider's estimate. It is not a contracted SLA."), TextRole::Note),
                            "turnaroundNote"));
    // The swap has to come before renderList, which searches m_drawn for the named widgets and
    // would otherwise fill the page that is on its way out.
    m_drawn = swapView(m_host, m_drawn, page);
    renderList();
}

void ProviderServicesPanel::renderList()
{
    // Fills the parts that depend on the filter and leaves the page itself alone. It needs a
    // loaded list and the labels of a full page, and does nothing until render has provided both.
    if (!m_shared || !m_counts)
        return;
    const KeepFocus keep(this);
    const std::vector<int> shown = _shown();
    const int total = int(m_shared->size());
    // Reads for example "12 of 340": the first number follows the filter and the second is the
    // whole list. The booking count next to it is also taken over the whole list, so it does not
    // move while someone types.
    m_counts->setText(QString::number(shown.size()) + QStringLiteral(" of ") + QString::number(total));
    m_booking->setText(QString::number(offeringsBooking(*m_shared)) + QStringLiteral(" allow online booking"));
    // The bulk buttons follow the filter (their counts, "all matching"), rebuilt in their holder.
    QWidget *bulk = m_drawn->findChild<QWidget *>(QStringLiteral("bulkActions"));
    if (bulk) {
        dropContents(columnOf(bulk));
        if (!m_readOnly && !shown.empty()) {
            // Tells bulkOfferingActions whether the buttons act on a narrowed selection. Any text
            // in the search box counts, even when every offering happens to match it.
            const bool filtered = !m_search->text().isEmpty() || !m_statusFilter.isEmpty();
            QList<QWidget *> buttons;
            for (const BulkOfferingAction &a : bulkOfferingActions(qsizetype(shown.size()), filtered)) {
                // The ids are those the filter lets through at the press, rows not on screen too.
                QPushButton *b = btn(a.button, [this, a] {
                    spawn(this, _confirmRun(a.title, a.message, a.subPath, bulkOfferingBody(a, shownIds(_shown())), a.result));
                }, {.danger = a.danger});
                b->setObjectName(a.key);
                buttons << b;
            }
            QWidget *row = flowRow(buttons, 8, 8);
            columnOf(bulk)->addWidget(row);
            row->show(); // at once: the user acts on it now, not after the layout's own show

        }
        bulk->setVisible(!m_readOnly && !shown.empty());
    }
    if (QLabel *none = m_drawn->findChild<QLabel *>(QStringLiteral("noServices")))
        none->setVisible(shown.empty());
    // The first m_limit positions, or all of them when fewer pass. The minimum keeps the end
    // iterator inside the vector: with 40 shown and a limit of 100, 40 positions are copied.
    std::vector<int> first(shown.begin(), shown.begin() + std::min<std::ptrdiff_t>(m_limit, std::ptrdiff_t(shown.size())));
    m_list->setRows(m_shared, std::move(first));
    m_list->setVisible(!shown.empty());
    if (auto *more = m_drawn->findChild<QPushButton *>(QStringLiteral("showMore"))) {
        // With 250 shown and a limit of 100 this is 150, so the button offers "150 left". One
        // press raises the limit to 300, the result becomes -50 and the button is hidden. The text
        // is set in both cases, but the negative number is never seen.
        const int left = int(shown.size()) - m_limit;
        more->setText(QStringLiteral("Show more (") + QString::number(left) + QStringLiteral(" left)"));
        // The flow row made around the button in render is hidden, not just the button, so that no
        // empty row keeps its spacing in the layout.
        more->parentWidget()->setVisible(left > 0);
    }
    Q_EMIT redrawn();
}

// ---- Writes ---------------------------------------------------------------------------------------

WriteCheck ProviderServicesPanel::readBack(QString what, std::function<bool(const Records &)> judge)
{
    // Builds the check that the write runner uses when a write's answer does not arrive: the list
    // is read again and the judge says whether the change can be seen in it. The judge gets the
    // list by reference and answers a plain yes or no, which is wrapped in an optional for the
    // generic helper.
    return Network::readBack<Records>(std::move(what), [this] { return readList(); },
                                      [judge](const Records &now) { return std::optional<bool>(judge(now)); });
}

QCoro::Task<std::optional<Records>> ProviderServicesPanel::readList()
{
    // Asks for the same list as _load but takes no ticket and leaves m_shared alone, so checking a
    // write neither outdates a load under way nor changes what is painted.
    auto reading = guarded(this, call(QStringLiteral("GET"), ApiPath("/api/network/providers/{}/services", m_providerId)));
    const json::object reply = co_await std::move(reading);
    co_return rows(reply);
}

QCoro::Task<void> ProviderServicesPanel::_confirmRun(QString title, QString message, QString subPath, json::object body,
                                                     std::function<QString(const json::object &)> result)
{
    // What each call would leave behind, for an answer that does not arrive.
    QStringList ids;
    for (const json::value &id : J(body)["ids"].value() ? J(body)["ids"].value()->as_array() : json::array())
        ids << J(id).str();
    std::function<bool(const Records &)> judge;
    const J b(body);
    // Chooses the test by what the change leaves in the list. A removal is confirmed when none of
    // the ids is listed any more, so a list that still holds one of three removed ids counts as
    // not done.
    if (subPath.endsWith(QLatin1String("remove"))) {
        judge = [ids](const Records &now) {
            return std::none_of(now.begin(), now.end(), [&ids](const json::object &o) { return ids.contains(J(o)["id"].str()); });
        };
    } else if (b["visible"].isBool() || b["acceptsRequests"].isBool()) {
        // The field sent and the field read back differ for visibility: "visible" goes out, but
        // the offering carries it as "publicVisible". The booking switch has the same name both
        // ways.
        const char *key = b["visible"].isBool() ? "publicVisible" : "acceptsRequests";
        const bool on = b["visible"].isBool() ? b["visible"].flag() : b["acceptsRequests"].flag();
        judge = [ids, key, on](const Records &now) {
            // Offerings outside the request pass at once, so their own flags do not matter. With
            // ids A and B to be hidden, the test fails while either still has publicVisible set,
            // whatever C shows.
            return std::all_of(now.begin(), now.end(), [&](const json::object &o) { return !ids.contains(J(o)["id"].str()) || J(o)[key].flag() == on; });
        };
    } else if (subPath.endsWith(QLatin1String("activate-all"))) {
        // Carries no ids, so the test is the one activateAll uses before asking: nothing is left
        // that offeringsToActivate would count.
        judge = [](const Records &now) { return offeringsToActivate(now) == 0; };
    }
    // Adding all services matches none of the branches, so its check has an empty find and there
    // is no read-back to judge it by.
    const WriteCheck check = judge ? readBack(QStringLiteral("the change"), judge) : WriteCheck{.what = QStringLiteral("the change"), .notSavedNote = {}, .find = {}};
    QPointer<QWidget> box = column(6);
    auto *text = named(kitText(message, TextRole::Note), "confirmMessage");
    columnOf(box)->addWidget(text);
    // A shared slot that starts empty and is handed to keptBody with the box. This dialog never
    // calls it, as its body is fixed text; the dialogs with input fields use it to report a
    // change.
    auto redraw = std::make_shared<std::function<void()>>();
    Action confirm = [this, subPath, body, result, check] {
        // The outer lambda only starts this inner one and passes it everything as parameters. A
        // coroutine keeps its parameters in its own frame but not a lambda's captures, so captures
        // read after the first suspension could belong to a closure that no longer exists. The
        // other confirm actions in this file are built the same way for that reason.
        return [](ProviderServicesPanel *self, QString subPath, json::object body, std::function<QString(const json::object &)> result,
                  WriteCheck check) -> QCoro::Task<void> {
            // Shared between the sending coroutine, which fills it, and the code after it, which
            // reads the counts. It stays empty when no answer came back, and that is what the test
            // before the toast relies on.
            auto reply = std::make_shared<json::object>();
            auto sending = guarded(self, self->runHeld(self->m_writing, [self, subPath, body, reply]() -> QCoro::Task<void> {
                return [](ProviderServicesPanel *self, QString subPath, json::object body, std::shared_ptr<json::object> reply) -> QCoro::Task<void> {
                    auto posting = self->postBulk(subPath, body);
                    *reply = co_await std::move(posting);
                }(self, subPath, body, reply);
            }, QString(), check));
            // On a false result the list is not read again and no result text is shown. The
            // success text passed to the runner is empty because the real one, with the server's
            // counts, is made from the reply below.
            if (!co_await std::move(sending))
                co_return;
            // An answer that did not arrive was checked and told by the runner: no counts to show.
            if (!reply->empty())
                self->toast(result(*reply));
            // Spawned and not awaited, so the confirm action can finish while the reload is still
            // running.
            spawn(self, self->_load());
        }(this, subPath, body, result, check);
    };
    auto shown = guarded(this, dialog(title, keptBody(box, redraw), QStringLiteral("Confirm"), std::move(confirm)));
    co_await std::move(shown);
}

QCoro::Task<void> ProviderServicesPanel::_setVisible(json::object offering)
{
    const J o(offering);
    // The flag decides both the wording and the value sent: a service that is visible now gets
    // "Hide ... from" in the question and false in the body. The single id goes out as a list of
    // one because the address is the bulk one, and _confirmRun then checks it like any bulk
    // change.
    const bool visible = o["publicVisible"].flag();
    json::object body;
    body["ids"] = json::array{json::value_from(o["id"].str())};
    body["visible"] = !visible;
    const QString message = (visible ? QStringLiteral("Hide") : QStringLiteral("Show")) + QStringLiteral(" this service ")
                            + (visible ? QStringLiteral("from") : QStringLiteral("on")) + QStringLiteral(" the public Find care page?");
    auto running = guarded(this, _confirmRun(QStringLiteral("Public Find care page"), message, QStringLiteral("services/visibility"), std::move(body),
                                             [](const json::object &r) { return J(r)["updated"].str() + QStringLiteral(" services updated"); }));
    co_await std::move(running);
}

QCoro::Task<void> ProviderServicesPanel::activateAll()
{
    // Counted over the whole list and not the filtered part, in line with the request, which names
    // no ids. Without a loaded list the count is 0, and the toast is shown in place of a dialog
    // that would promise nothing.
    const int k = m_shared ? offeringsToActivate(*m_shared) : 0;
    if (k == 0) {
        toast(QStringLiteral("No services are waiting to be activated"));
        co_return;
    }
    auto running = guarded(this, _confirmRun(QStringLiteral("Activate all"),
                                             QStringLiteral("Activate ") + QString::number(k)
                                                 + QStringLiteral(" services? They become live and listed once the hospital is eligible."),
                                             QStringLiteral("services/activate-all"), json::object(),
                                             [](const json::object &r) { return J(r)["activated"].str() + QStringLiteral(" services activated"); }));
    co_await std::move(running);
}

QCoro::Task<void> ProviderServicesPanel::addAll()
{
    // The request needs one location id, so without an active location there is nothing to send
    // and the user is told before any dialog opens. The location is taken from m_locations at the
    // press, which picks up whatever setProvider passed last.
    const std::optional<json::object> location = firstActiveLocation(m_locations);
    if (!location) {
        toast(QStringLiteral("Add an active location first"));
        co_return;
    }
    const J l(*location);
    json::object body;
    body["locationId"] = json::value_from(l["id"].str());
    auto running = guarded(this, _confirmRun(QStringLiteral("Add all services"),
                                             QStringLiteral("Offer every service from the hospital's Service Catalog at \"") + l["locationName"].str()
                                                 + QStringLiteral("\"? They are added as drafts with the Service Catalog prices. Services already "
                                                                  "offered there are skipped."),
                                             QStringLiteral("services/add-all"), std::move(body), addAllText));
    co_await std::move(running);
}

QCoro::Task<void> ProviderServicesPanel::_participation(QString status)
{
    // One method serves both buttons. The status asked for goes into the request and the read-back
    // as it is; this flag just picks the title and the closing message.
    const bool accept = status == QLatin1String("ACCEPTED");
    QPointer<QWidget> box = column(6);
    auto redraw = std::make_shared<std::function<void()>>();
    columnOf(box)->addWidget(named(kitText(QStringLiteral("Who asked for this, and why? (recorded in the audit log)"), TextRole::Note), "reasonNote"));
    auto *reason = new TextField(2, box);
    reason->setObjectName(QStringLiteral("participationReason"));
    // The slot is tested first since calling an empty std::function throws. It is empty until
    // something is put into it, and it is emptied again at the end of this method. Using the box
    // as context drops the connection together with the box.
    connect(reason, &TextField::textChanged, box, [redraw] {
        if (*redraw)
            (*redraw)();
    });
    columnOf(box)->addWidget(reason);
    DialogOptions options;
    // Surrounding blanks do not count: "ok   " is two characters and keeps Confirm off, while
    // "audit" is five and is enough. The field is held by a QPointer, so once it has been deleted
    // the answer is no, not a read of freed memory.
    options.enabled = [reason = QPointer<TextField>(reason)] { return reason && reason->text().trimmed().size() >= 5; };
    // Taken when the record read again has the status asked for.
    WriteCheck check{.what = QStringLiteral("the booking change"), .notSavedNote = {}, .find = {}};
    check.find = [this, status]() -> QCoro::Task<std::optional<bool>> {
        return [](ProviderServicesPanel *self, QString status) -> QCoro::Task<std::optional<bool>> {
            // Reads the participation record into a local value and compares only its status,
            // leaving m_participation as it was. A status that differs gives a definite false, not
            // an empty optional.
            auto reading = guarded(self, self->call(QStringLiteral("GET"), ApiPath("/api/network/providers/{}/booking-participation", self->m_providerId)));
            const json::object now = co_await std::move(reading);
            co_return J(now)["status"].str() == status;
        }(this, status);
    };
    Action confirm = [this, status, accept, check, reason = QPointer<TextField>(reason)] {
        // The reason is read when Confirm is pressed and trimmed as in the enabled test, so what
        // is sent is the same text that was measured.
        json::object body{{"status", status.toStdString()}, {"reason", json::value_from(reason ? reason->text().trimmed() : QString())}};
        return [](ProviderServicesPanel *self, json::object body, QString done, WriteCheck check) -> QCoro::Task<void> {
            auto sending = guarded(self, self->runHeld(self->m_writing, [self, body]() -> QCoro::Task<void> {
                return [](ProviderServicesPanel *self, json::object body) -> QCoro::Task<void> {
                    auto putting = guarded(self, self->call(QStringLiteral("PUT"), ApiPath("/api/network/providers/{}/booking-participation", self->m_providerId), json::value(body)));
                    // The reply is the new participation record, so the notice can change to the
                    // pause button, or back, without another read. Render comes after the
                    // assignment because it chooses between them by that record.
                    self->m_participation = co_await std::move(putting);
                    self->render();
                }(self, body);
            }, done, check));
            // The offerings are read again too, although just the booking record was written, so
            // the cards and counts match the server after the change.
            if (co_await std::move(sending))
                spawn(self, self->_load());
        }(this, std::move(body), accept ? QStringLiteral("Hospital now accepts Veltora bookings") : QStringLiteral("Bookings paused"), check);
    };
    auto shown = guarded(this, dialog(accept ? QStringLiteral("Accept Veltora bookings") : QStringLiteral("Pause Veltora bookings"),
                                      keptBody(box, redraw), QStringLiteral("Confirm"), std::move(confirm), options));
    co_await std::move(shown);
    *redraw = nullptr;
}

// ---- Decisions on one offering ---------------------------------------------------------------------

QCoro::Task<void> ProviderServicesPanel::_decide(json::object offering, QString action)
{
    // Copied out before the write, since the judge has to compare the list read later with how the
    // offering stood when the button was pressed.
    const QString id = J(offering)["id"].str();
    const QString before = J(offering)["status"].str();
    const bool pendingBefore = J(offering)["hasPendingChanges"].flag();
    // Taken when the offering read again has moved on (its status, or its pending changes settled).
    const WriteCheck check = readBack(QStringLiteral("the decision"), [id, before, pendingBefore](const Records &now) {
        for (const json::object &o : now)
            if (J(o)["id"].str() == id)
                return J(o)["status"].str() != before || J(o)["hasPendingChanges"].flag() != pendingBefore;
        return false;
    });
    // Makes the action from an optional body, so the plain decisions and the rejection share one
    // way of sending, checking and reloading. It only builds the action; nothing is sent until the
    // returned function is called.
    auto go = [this, id, action, check](std::optional<json::object> body) -> Action {
        return [this, id, action, check, body] {
            return [](ProviderServicesPanel *self, QString id, QString action, json::object body, WriteCheck check) -> QCoro::Task<void> {
                // The reply to a decision carries nothing this method uses, so it is discarded,
                // and the reload below brings the offering's new state.
                auto sending = guarded(self, self->runHeld(self->m_writing, [self, id, action, body] {
                    return discarded(self->postDecision(id, action, body));
                }, decisionDoneText(action), check));
                if (co_await std::move(sending))
                    spawn(self, self->_load());
            }(this, id, action, body.value_or(json::object()), check);
        };
    };
    // The other decisions need no input, so the action is built and called in one go: the first
    // pair of brackets makes it, the second runs it. A rejection must carry a reason and goes on
    // to the dialog.
    if (action != QLatin1String("reject")) {
        auto sending = guarded(this, go(std::nullopt)());
        co_await std::move(sending);
        co_return;
    }
    QPointer<QWidget> box = column(6);
    auto redraw = std::make_shared<std::function<void()>>();
    auto *reason = new TextField(2, box);
    reason->setObjectName(QStringLiteral("rejectReason"));
    connect(reason, &TextField::textChanged, box, [redraw] {
        if (*redraw)
            (*redraw)();
    });
    columnOf(box)->addWidget(labelled(*this, QStringLiteral("Reason for rejecting?"), reason));
    DialogOptions options;
    options.destructive = true;
    // Three characters after trimming are needed here, against five for the booking change: " no "
    // stays blocked and "old" passes.
    options.enabled = [reason = QPointer<TextField>(reason)] { return reason && reason->text().trimmed().size() >= 3; };
    Action confirm = [go, reason = QPointer<TextField>(reason)] {
        json::object body{{"reason", json::value_from(reason ? reason->text().trimmed() : QString())}};
        // The action is built with the typed reason at the press and started right away; the
        // dialog receives the running task as if it were its own confirm action.
        return go(body)();
    };
    auto shown = guarded(this, dialog(QStringLiteral("Reject service"), keptBody(box, redraw), QStringLiteral("Reject"), std::move(confirm), options));
    co_await std::move(shown);
    *redraw = nullptr;
}

// ---- The offering editor ---------------------------------------------------------------------------

// One open editor: what it holds and the widgets it reads them from.
struct ProviderServicesPanel::OfferDraft
{
    // The values to be saved. Combo boxes and switches write here as they change, while the text
    // boxes are copied in by current(), so code that needs the latest text has to go through
    // current() and not read this directly.
    OfferingForm form;
    bool adding = false;
    Records found; // the hospital's own services from the newest search
    // Orders the searches of this one editor, separately from the m_loads of the panel, so typing
    // here never makes a list reload look outdated.
    LoadTicket searches;
    // QPointers, because the dialog's widgets and this draft can go in either order: a search may
    // still hold the draft after the dialog is gone, and then finds null here.
    QPointer<QComboBox> service;
    QPointer<QWidget> foundHost;
    QPointer<QComboBox> foundBox;
    QHash<QString, QPointer<TextField>> boxes;   // cashPrice, currency, turnaround, notes, the terms
    QHash<QString, QPointer<QLabel>> problems;   // under each figure box
    QHash<QString, QPointer<QWidget>> groups;    // perKm, units, price
    QPointer<QLabel> priceLabel;
    QList<QPointer<QLabel>> unitWords;
    // Shared with keptBody and never null itself, although the function inside may be empty and is
    // tested before each call.
    std::shared_ptr<std::function<void()>> redraw = std::make_shared<std::function<void()>>();

    // The form with the boxes as typed now.
    const OfferingForm &current()
    {
        // A missing box reads as empty text, so calling this before the editor is fully built
        // would wipe the four plain values that were loaded into the form. The terms below are
        // gentler: one without a box keeps its value.
        auto text = [this](const char *key) {
            const QPointer<TextField> f = boxes.value(QString::fromLatin1(key));
            return f ? f->text() : QString();
        };
        form.cashPrice = text("cashPrice");
        form.currency = text("currency");
        form.turnaround = text("turnaround");
        form.notes = text("notes");
        // Goes over the keys already in the form's terms, so a box whose key is not among them is
        // never copied back. The boxes of hidden groups are copied as well, which keeps what was
        // typed when the pricing type is switched to and fro.
        for (auto it = form.terms.begin(); it != form.terms.end(); ++it) {
            const QPointer<TextField> f = boxes.value(it.key());
            if (f)
                it.value() = f->text();
        }
        return form;
    }

    // The parts the pricing type shows, each figure box's message, and Save's state.
    void sync()
    {
        // Works from the pricing type. PER_KM shows the distance terms; PER_VISIT and PER_DAY show
        // the unit limits with the word "visits" or "days". The single price box follows its
        // label: where priceFieldLabel has no text for the type, the box is hidden too.
        const QString type = form.pricingType;
        const bool perKm = type == QLatin1String("PER_KM");
        const bool units = type == QLatin1String("PER_VISIT") || type == QLatin1String("PER_DAY");
        const QString priceLabelText = priceFieldLabel(type);
        if (groups.value(QStringLiteral("perKm")))
            groups.value(QStringLiteral("perKm"))->setVisible(perKm);
        if (groups.value(QStringLiteral("units")))
            groups.value(QStringLiteral("units"))->setVisible(units);
        if (groups.value(QStringLiteral("price")))
            groups.value(QStringLiteral("price"))->setVisible(!priceLabelText.isEmpty());
        if (priceLabel)
            priceLabel->setText(priceLabelText);
        for (const QPointer<QLabel> &word : std::as_const(unitWords))
            if (word)
                word->setText(type == QLatin1String("PER_DAY") ? QStringLiteral("days") : QStringLiteral("visits"));
        // Called for its effect, not its result: it stores the text typed so far, so the form is
        // up to date whenever the parts on screen are.
        current();
        QHash<QString, QString> shownLabels;
        // Collects the figure boxes that belong to the chosen type, since only those should be
        // judged. A bad number left in "Price per km" shows no message after a switch to a type
        // that does not list that box.
        for (const auto &[key, label] : offeringFigureBoxes(type))
            shownLabels.insert(key, label);
        for (auto it = problems.cbegin(); it != problems.cend(); ++it) {
            if (!it.value())
                continue;
            const QPointer<TextField> f = boxes.value(it.key());
            // Without a listed label or a living box there is no problem, and the line is cleared
            // and hidden. The label is passed along so that the message can name the box.
            const std::optional<QString> problem = shownLabels.contains(it.key()) && f
                                                       ? offeringFigureProblem(shownLabels.value(it.key()), f->text())
                                                       : std::nullopt;
            it.value()->setText(problem.value_or(QString()));
            it.value()->setVisible(problem.has_value());
        }
    }

    void changed()
    {
        // The order matters: sync brings the form and its messages up to date, and only then is
        // the hook told, so whatever it looks at already reflects the edit.
        sync();
        if (*redraw)
            (*redraw)();
    }
};

QCoro::Task<void> ProviderServicesPanel::findInternal(std::shared_ptr<OfferDraft> draft, QString text)
{
    // The draft is passed by value, so this coroutine keeps it alive while the reply is on its
    // way, even if the dialog is closed meanwhile. Each keystroke takes a new ticket, which makes
    // the earlier searches stale.
    const LoadTicket::Ticket ticket = draft->searches.take();
    Query query;
    query.add(QStringLiteral("q"), text);
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/internal-services")), query));
    Outcome<json::object> got = co_await std::move(reading);
    // Only the newest search's reply is shown: an older one arriving last would undo the typing.
    if (!draft->searches.isNewest(ticket))
        co_return;
    // A failed search counts as no matches. The old results are cleared, so the box does not offer
    // services that no longer fit the text beside it.
    draft->found = got.value ? rows(std::move(*got.value)) : Records();
    fillFound(draft);
}

void ProviderServicesPanel::fillFound(const std::shared_ptr<OfferDraft> &draft)
{
    // True in two cases: during the first search, which runs before the editor is built, and after
    // the dialog has gone. In the first case the results wait in the draft and _offer calls this
    // method again once the holder exists.
    if (!draft->foundHost)
        return;
    dropContents(columnOf(draft->foundHost));
    Options found{{QString(), QStringLiteral("Select…")}};
    for (const json::object &s : draft->found) {
        const J r(s);
        found.append({r["id"].str(), r["name"].str() + QStringLiteral(" (") + r["category"].str() + QStringLiteral(") - ") + r["price"].str()});
    }
    std::weak_ptr<OfferDraft> weak = draft;
    // The box is made anew for each result, with the earlier pick passed in as its value. The
    // callback holds the draft weakly, so it does nothing once the draft is gone and does not keep
    // it alive.
    QComboBox *box = dd(draft->form.internalServiceId, found, [weak](std::optional<QString> v) {
        const std::shared_ptr<OfferDraft> d = weak.lock();
        if (!d)
            return;
        d->form.internalServiceId = v.value_or(QString());
        // A service comes from this box or from the network catalogue, never both, so a pick here
        // clears the other. The test for an empty value stops the two from chasing each other:
        // putting the other box back to "Select…" gives its handler an empty value, which clears
        // nothing in return.
        if (!d->form.internalServiceId.isEmpty()) {
            d->form.catalogServiceId.clear();
            if (d->service)
                d->service->setCurrentIndex(0);
            const QPointer<TextField> price = d->boxes.value(QStringLiteral("cashPrice"));
            // The service's own price is offered as a start but never replaces one already typed:
            // an empty box takes the 40 of the picked service, while a box holding 25 keeps it.
            if (price && price->text().trimmed().isEmpty()) {
                for (const json::object &s : d->found)
                    if (J(s)["id"].str() == d->form.internalServiceId)
                        price->setText(J(s)["price"].str());
            }
        }
        d->changed();
    });
    box->setObjectName(QStringLiteral("internalService"));
    box->setAccessibleName(QStringLiteral("Own service"));
    draft->foundBox = box;
    columnOf(draft->foundHost)->addWidget(box);
    box->show(); // at once, in place of the one dropped
    // The hook is called directly and not through changed(), because _offer fills this box while
    // the other fields are still missing, and changed() would then run current() on a half-built
    // editor.
    if (*draft->redraw)
        (*draft->redraw)();
}

QCoro::Task<void> ProviderServicesPanel::_offer(std::optional<json::object> offering)
{
    // No offering means a new one. The flag decides which fields are built, whether the first
    // search runs, and whether the save is a POST or a PATCH.
    const bool adding = !offering;
    Records catalogue;
    // A failed catalogue read does not keep the dialog from opening. The message is kept and shown
    // under the location box when adding, where the hospital's own services can still be picked.
    std::optional<QString> catalogueError;
    {
        auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/service-catalog"))));
        Outcome<json::object> got = co_await std::move(reading);
        if (got.value)
            catalogue = rows(std::move(*got.value));
        else
            catalogueError = NetKit::err(got.failure);
    }
    auto draft = std::make_shared<OfferDraft>();
    draft->adding = adding;
    draft->form = offeringForm(offering, m_locations);
    if (adding) {
        // Awaited with an empty search text, so that the results are in the draft before the
        // dialog opens and its box does not start out bare.
        auto searching = guarded(this, findInternal(draft, QString()));
        co_await std::move(searching);
    }
    Records active;
    for (const json::object &l : m_locations)
        if (!J(l)["isActive"].isFalse())
            active.push_back(l);

    QPointer<QWidget> box = column(8);
    QVBoxLayout *in = columnOf(box);
    // The widget callbacks below hold the draft weakly. The strong references are this coroutine,
    // the save action and any search under way, so the draft's life does not hang on when the
    // widgets are deleted.
    std::weak_ptr<OfferDraft> weak = draft;
    auto changed = [weak] {
        if (const std::shared_ptr<OfferDraft> d = weak.lock())
            d->changed();
    };
    // A box of text; a figure box also gets its message line under it and checks as typed.
    auto field = [this, draft, box, changed](const QString &key, const QString &text, bool figure, const QString &hint = {}) {
        TextField *f = tf({.hint = hint, .number = figure});
        f->setParent(box);
        f->setObjectName(QStringLiteral("offer-") + key);
        // The text is set before the signal is connected further down. The other way round,
        // filling the first box would run sync and current() while later boxes are missing, and
        // cashPrice, for one, would be blanked in the form before its own box had been filled from
        // it.
        f->setText(text);
        draft->boxes.insert(key, f);
        if (figure) {
            auto *problem = kitText(QString(), TextRole::Error);
            problem->setObjectName(QStringLiteral("problem-") + key);
            problem->setWordWrap(true);
            problem->hide();
            // Registered under the same key as the box, which is how sync pairs a message with its
            // figure. The caller still has to place the label, either through under() or by taking
            // it from this map.
            draft->problems.insert(key, problem);
            connect(f, &TextField::textChanged, box, changed);
        }
        return f;
    };
    auto under = [this, draft](const QString &label, TextField *f) {
        QWidget *b = labelled(*this, label, f);
        // Drops the six characters of "offer-" that field put in front, so "offer-baseFee" gives
        // the key "baseFee". The two must change together. The problem label is already in the
        // map, because the field is built as an argument before this body runs.
        if (const QPointer<QLabel> problem = draft->problems.value(f->objectName().mid(6)))
            columnOf(b)->addWidget(problem);
        return b;
    };
    // Takes a pointer to the form member, so one helper serves all the switches. The start value
    // goes in through the constructor, before the signal is connected, and so does not count as an
    // edit.
    auto sw = [box, draft, weak](bool OfferingForm::*value, const QString &label, const char *name) {
        auto *s = new Switch(label, draft->form.*value, box);
        s->setObjectName(QString::fromLatin1(name));
        connect(s, &QCheckBox::toggled, box, [weak, value](bool on) {
            if (const std::shared_ptr<OfferDraft> d = weak.lock()) {
                d->form.*value = on;
                d->changed();
            }
        });
        return s;
    };

    in->addWidget(named(kitText(QStringLiteral("Price and turnaround are optional."), TextRole::Note), "offerNote"));
    if (adding) {
        Options services{{QString(), QStringLiteral("Select…")}};
        bool anyActive = false;
        for (const json::object &row : catalogue) {
            const J r(row);
            // Noted over the whole catalogue to tell "everything is switched off" from "the
            // catalogue is empty", which get different treatment below. A service that is switched
            // off is still listed, with a remark after its name.
            anyActive = anyActive || !r["active"].isFalse();
            services.append({r["id"].str(), (r["name"].has() ? r["name"].str() : r["serviceName"].str())
                                                + (r["active"].isFalse() ? QStringLiteral(" (switched off)") : QString())});
        }
        // The mirror of the callback in fillFound: a pick here clears the hospital's own service,
        // and an empty value leaves the other side alone so that the two resets end there.
        QComboBox *service = dd(QString(), services, [weak](std::optional<QString> v) {
            const std::shared_ptr<OfferDraft> d = weak.lock();
            if (!d)
                return;
            d->form.catalogServiceId = v.value_or(QString());
            if (!d->form.catalogServiceId.isEmpty()) {
                d->form.internalServiceId.clear();
                if (d->foundBox)
                    d->foundBox->setCurrentIndex(0);
            }
            d->changed();
        });
        service->setObjectName(QStringLiteral("catalogService"));
        draft->service = service;
        in->addWidget(labelled(*this, QStringLiteral("Service"), service));
        TextField *search = tf({.hint = QStringLiteral("Search by name, code or category"),
                                .onChanged = [this, weak](const QString &text) {
                                    if (const std::shared_ptr<OfferDraft> d = weak.lock())
                                        spawn(this, findInternal(d, text));
                                }});
        search->setObjectName(QStringLiteral("internalSearch"));
        search->setParent(box);
        in->addWidget(labelled(*this, QStringLiteral("Or pick from this hospital's own Service Catalog"), search));
        draft->foundHost = column(0);
        in->addWidget(draft->foundHost);
        // Shows the results of the search awaited above, which could not be painted then because
        // this holder did not exist.
        fillFound(draft);
        in->addWidget(named(kitText(QStringLiteral("Showing up to 50 matches. The service is added to the network catalogue automatically."),
                                    TextRole::Note),
                            "foundNote"));
        Options places;
        for (const json::object &l : active)
            places.append({J(l)["id"].str(), J(l)["locationName"].str()});
        QComboBox *location = dd(draft->form.locationId, places, [weak](std::optional<QString> v) {
            if (const std::shared_ptr<OfferDraft> d = weak.lock()) {
                // An absent value keeps the location already in the form, unlike the boxes below,
                // which fall back to a fixed default.
                if (v)
                    d->form.locationId = *v;
                d->changed();
            }
        });
        location->setObjectName(QStringLiteral("offerLocation"));
        in->addWidget(labelled(*this, QStringLiteral("Location"), location));
        if (catalogueError)
            in->addWidget(named(kitText(*catalogueError, TextRole::Error), "catalogueError"));
        else if (!catalogue.empty() && !anyActive)
            in->addWidget(named(kitText(QStringLiteral("Every service in the catalogue is switched off. Turn one on in Service Catalog first."),
                                        TextRole::Note),
                                "catalogueOff"));
        if (active.empty())
            in->addWidget(named(kitText(QStringLiteral("This hospital has no active location yet. Add one under Locations first."), TextRole::Note),
                                "noLocation"));
    }
    QComboBox *availability = dd(draft->form.availabilityType, codeOptions(offeringAvailability(), NetKit::friendly),
                                 [weak](std::optional<QString> v) {
                                     if (const std::shared_ptr<OfferDraft> d = weak.lock()) {
                                         d->form.availabilityType = v.value_or(QStringLiteral("BUSINESS_HOURS"));
                                         d->changed();
                                     }
                                 });
    availability->setObjectName(QStringLiteral("offerAvailability"));
    in->addWidget(labelled(*this, QStringLiteral("Availability"), availability));
    QComboBox *pricing = dd(draft->form.pricingType, pricingTypes(), [weak](std::optional<QString> v) {
        if (const std::shared_ptr<OfferDraft> d = weak.lock()) {
            d->form.pricingType = v.value_or(QStringLiteral("FIXED"));
            d->changed();
        }
    });
    pricing->setObjectName(QStringLiteral("offerPricing"));
    in->addWidget(labelled(*this, QStringLiteral("Pricing type"), pricing));

    // Per kilometre: the ambulance's terms.
    QWidget *perKm = column(8);
    // A reference to the draft's own terms, not a copy. It stays good through the building because
    // nothing calls current() before the sync at the end.
    const auto &terms = draft->form.terms;
    columnOf(perKm)->addWidget(under(QStringLiteral("Base fee"), field(QStringLiteral("baseFee"), terms.value(QStringLiteral("baseFee")), true)));
    columnOf(perKm)->addWidget(under(QStringLiteral("Price per km"), field(QStringLiteral("perKm"), terms.value(QStringLiteral("perKm")), true)));
    columnOf(perKm)->addWidget(
        under(QStringLiteral("Minimum charge (optional)"), field(QStringLiteral("minCharge"), terms.value(QStringLiteral("minCharge")), true)));
    columnOf(perKm)->addWidget(under(QStringLiteral("Maximum distance km (optional)"),
                                     field(QStringLiteral("maxDistanceKm"), terms.value(QStringLiteral("maxDistanceKm")), true)));
    columnOf(perKm)->addWidget(under(QStringLiteral("Waiting charge per hour (optional)"),
                                     field(QStringLiteral("waitingPerHour"), terms.value(QStringLiteral("waitingPerHour")), true)));
    QComboBox *kind = dd(draft->form.surchargeKind, {{QStringLiteral("FLAT"), QStringLiteral("Flat amount")}, {QStringLiteral("PERCENT"), QStringLiteral("Percent")}},
                         [weak](std::optional<QString> v) {
                             if (const std::shared_ptr<OfferDraft> d = weak.lock()) {
                                 d->form.surchargeKind = v.value_or(QStringLiteral("FLAT"));
                                 d->changed();
                             }
                         });
    kind->setObjectName(QStringLiteral("offer-surchargeKind"));
    kind->setFixedWidth(140);
    TextField *surchargeValue = field(QStringLiteral("surchargeValue"), terms.value(QStringLiteral("surchargeValue")), true, QStringLiteral("Value"));
    auto *surchargeRow = new QWidget;
    auto *row = new QHBoxLayout(surchargeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(kind);
    row->addWidget(surchargeValue, 1);
    QWidget *surcharge = labelled(*this, QStringLiteral("Night/emergency surcharge"), surchargeRow);
    // Placed by hand and not through under(), because the value box shares its row with the kind
    // and the message belongs beneath the whole row. The unit limits, the price and the turnaround
    // below do the same.
    columnOf(surcharge)->addWidget(draft->problems.value(QStringLiteral("surchargeValue")));
    columnOf(perKm)->addWidget(surcharge);
    columnOf(perKm)->addWidget(field(QStringLiteral("surchargeLabel"), terms.value(QStringLiteral("surchargeLabel")), false, QStringLiteral("Surcharge label")));
    draft->groups.insert(QStringLiteral("perKm"), perKm);
    in->addWidget(perKm);

    // Per visit or per day: the least and most units.
    QWidget *units = column(8);
    // Both rows are alike apart from key and caption. Their unit word starts empty and is
    // collected in the draft, so that sync can write "days" or "visits" into both.
    for (const auto &[key, label] : {std::pair{"minUnits", "Minimum (optional)"}, std::pair{"maxUnits", "Maximum (optional)"}}) {
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(field(QString::fromLatin1(key), terms.value(QString::fromLatin1(key)), true), 1);
        QLabel *word = kitText(QString(), TextRole::Hint);
        draft->unitWords.append(word);
        h->addWidget(word);
        QWidget *b = labelled(*this, QString::fromLatin1(label), line);
        columnOf(b)->addWidget(draft->problems.value(QString::fromLatin1(key)));
        columnOf(units)->addWidget(b);
    }
    draft->groups.insert(QStringLiteral("units"), units);
    in->addWidget(units);

    in->addWidget(sw(&OfferingForm::pricePublic, QStringLiteral("Show the pricing on the public Find care page"), "offer-pricePublic"));
    in->addWidget(sw(&OfferingForm::acceptsRequests, QStringLiteral("Accept online booking requests"), "offer-acceptsRequests"));

    QWidget *price = column(4);
    // Left empty here, since the caption depends on the pricing type and sync sets it together
    // with the group's visibility.
    draft->priceLabel = lbl(QString());
    columnOf(price)->addWidget(draft->priceLabel);
    columnOf(price)->addWidget(field(QStringLiteral("cashPrice"), draft->form.cashPrice, true));
    columnOf(price)->addWidget(draft->problems.value(QStringLiteral("cashPrice")));
    draft->groups.insert(QStringLiteral("price"), price);
    in->addWidget(price);
    in->addWidget(labelled(*this, QStringLiteral("Currency"), field(QStringLiteral("currency"), draft->form.currency, false)));

    auto *turnaroundRow = new QWidget;
    auto *t = new QHBoxLayout(turnaroundRow);
    t->setContentsMargins(0, 0, 0, 0);
    t->addWidget(field(QStringLiteral("turnaround"), draft->form.turnaround, true), 1);
    QComboBox *unit = dd(draft->form.estimatedTurnaroundUnit,
                         codeOptions({QStringLiteral("MINUTES"), QStringLiteral("HOURS"), QStringLiteral("DAYS")}, NetKit::friendly),
                         [weak](std::optional<QString> v) {
                             if (const std::shared_ptr<OfferDraft> d = weak.lock()) {
                                 d->form.estimatedTurnaroundUnit = v.value_or(QStringLiteral("HOURS"));
                                 d->changed();
                             }
                         });
    unit->setObjectName(QStringLiteral("offer-turnaroundUnit"));
    unit->setFixedWidth(130);
    t->addWidget(unit);
    QWidget *turnaround = labelled(*this, QStringLiteral("Estimated turnaround (optional)"), turnaroundRow);
    columnOf(turnaround)->addWidget(draft->problems.value(QStringLiteral("turnaround")));
    in->addWidget(turnaround);
    in->addWidget(named(kitText(QStringLiteral("Estimated turnaround is an estimate only, not a contracted SLA."), TextRole::Note), "turnaroundHint"));
    in->addWidget(sw(&OfferingForm::bookingRequired, QStringLiteral("Booking required"), "offer-bookingRequired"));
    in->addWidget(sw(&OfferingForm::referralRequired, QStringLiteral("Referral required"), "offer-referralRequired"));
    in->addWidget(labelled(*this, QStringLiteral("Notes"), field(QStringLiteral("notes"), draft->form.notes, false)));
    // The first point at which every box exists, and so the first at which current() may run. It
    // also hides the groups that do not suit the starting pricing type, so the dialog opens in the
    // right shape.
    draft->sync();

    DialogOptions options;
    options.width = 560;
    options.enabled = [weak] {
        const std::shared_ptr<OfferDraft> d = weak.lock();
        // Reads the boxes afresh through current() each time it is asked, so the state of Save
        // also covers fields such as the notes, whose edits are not connected to changed().
        return d && offeringCanSave(d->current(), d->adding);
    };
    // The offering is looked into only when there is one. The empty id then marks a new service in
    // the save action, both for the read-back and for the choice of request.
    const QString editedId = adding ? QString() : J(*offering)["id"].str();
    const std::size_t before = m_shared ? m_shared->size() : 0;
    // Holds the draft strongly, unlike the widget callbacks, so the form is there when Save runs.
    // The body is built once at the press, and the same copy is sent and used for the check.
    Action save = [this, draft, editedId, before] {
        const json::object body = offeringBody(draft->current(), draft->adding);
        // A new offering is there when the list has grown; an edit when the offering holds what
        // was sent, or waits for approval of it.
        const WriteCheck check = readBack(QStringLiteral("the service"), [editedId, before, body](const Records &now) {
            if (editedId.isEmpty())
                return now.size() > before;
            for (const json::object &o : now)
                if (J(o)["id"].str() == editedId)
                    return J(o)["hasPendingChanges"].flag()
                           || (J(o)["pricingType"].str() == J(body)["pricingType"].str() && J(o)["availabilityType"].str() == J(body)["availabilityType"].str()
                               && J(o)["notes"].str() == J(body)["notes"].str());
            return false;
        });
        return [](ProviderServicesPanel *self, QString editedId, json::object body, WriteCheck check) -> QCoro::Task<void> {
            auto sending = guarded(self, self->runHeld(self->m_writing, [self, editedId, body] {
                // A new service is posted under the provider, while an edit is patched at the
                // offering's own address. Both replies are discarded, and the reload after a
                // successful write brings the saved state.
                return discarded(editedId.isEmpty()
                                     ? self->call(QStringLiteral("POST"), ApiPath("/api/network/providers/{}/services", self->m_providerId), json::value(body))
                                     : self->call(QStringLiteral("PATCH"), ApiPath("/api/network/provider-services/{}", editedId), json::value(body)));
            }, editedId.isEmpty() ? QStringLiteral("Service added as draft") : QStringLiteral("Service updated"), check));
            if (co_await std::move(sending))
                spawn(self, self->_load());
        }(this, editedId, body, check);
    };
    auto shown = guarded(this, dialog(adding ? QStringLiteral("Add a service") : QStringLiteral("Edit ") + J(*offering)["serviceName"].str(),
                                      keptBody(box, draft->redraw), QStringLiteral("Save"), std::move(save), options));
    co_await std::move(shown);
    *draft->redraw = nullptr;
}
