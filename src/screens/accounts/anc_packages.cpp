/*
 * Manages which tests, drugs and services each antenatal package includes, and supplies the dialog
 * for picking such an item, which the account detail uses too. Tapping a chip sets m_managed and
 * starts a load; load tickets keep late replies for another package out of the list. Adding,
 * removing and restoring go through the m_writing guard, and adding and restoring reload the
 * package afterwards, while removing edits the list in place. The dialog keeps its state in one
 * shared object, which its redraws, its name field and its catalogue searches all work on.
 */
#include "screens/accounts/anc_packages.h"

#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/kit_layout.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using KitLayout::stack;

// The names known without asking the backend. The manager card starts with this list and its first
// entry as the managed package, so it must not become empty.
const QStringList &ancStandardPackages()
{
    static const QStringList names{QStringLiteral("ANC Package 1"), QStringLiteral("ANC Package 2"),
                                   QStringLiteral("ANC Package 3")};
    return names;
}

// ---- Rules ---------------------------------------------------------------------------------------

namespace anc {

// One table drives the group headings, the type choices, the catalogue filter and the field hints.
// Its order is also the order of the groups in redrawItems().
const QList<ServiceType> &serviceTypes()
{
    // Static, so the references and pointers handed out by this function and serviceType() stay
    // valid after the call.
    static const QList<ServiceType> types{
        {QStringLiteral("LAB"), QStringLiteral("Lab Tests"), QStringLiteral("Lab Test"), QStringLiteral("LAB_TEST"),
         QStringLiteral("Search lab tests…")},
        {QStringLiteral("DRUG"), QStringLiteral("Drugs"), QStringLiteral("Drug / Medication"), QStringLiteral("DRUG"),
         QStringLiteral("Search drugs/medications…")},
        {QStringLiteral("SERVICE"), QStringLiteral("Clinical Services"), QStringLiteral("Clinical Service"),
         QStringLiteral("SERVICE"), QStringLiteral("Search services…")},
        {QStringLiteral("OTHER"), QStringLiteral("Other"), QStringLiteral("Other"), QString(), QStringLiteral("Enter service name")},
    };
    return types;
}

// Gives nullptr for an unknown code. The dialog dereferences the result directly in places, which
// holds because its type starts as LAB and changes only to codes this function has found.
const ServiceType *serviceType(const QString &code)
{
    for (const ServiceType &t : serviceTypes())
        if (t.code == code)
            return &t;
    return nullptr;
}

// The standard names are always present, and names from the reply join them once each. A reply of
// "Twins", "ANC Package 2", "Twins" gives the three standard names and one "Twins". When the
// reply's data is no list, the standard names are the result.
QStringList mergedPackageNames(const json::object &reply)
{
    QStringList names = ancStandardPackages();
    const J data = J(reply)["data"];
    for (std::size_t i = 0; i < data.size() && data.isList(); ++i) {
        const QString name = data.at(i).str();
        if (!names.contains(name))
            names.append(name);
    }
    // QString's own order compares UTF-16 code units: character-code order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace anc

namespace {

// Each group heading's tint, by type.
const KitColors::Tone &groupTone(const QString &code)
{
    if (code == QLatin1String("LAB"))
        return KitColors::Tones::blue;
    if (code == QLatin1String("DRUG"))
        return KitColors::Tones::purple;
    if (code == QLatin1String("SERVICE"))
        return KitColors::Tones::green;
    return KitColors::Tones::grey;
}

// A dialog body for questions whose title already says everything.
QWidget *emptyBody(std::function<void()>) { return new QWidget; }

} // namespace

// ---- The manager card ------------------------------------------------------------------------------

AncPackageManager::AncPackageManager(DesktopApi *api, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_names(ancStandardPackages()), m_managed(ancStandardPackages().first())
{
    setObjectName(QStringLiteral("ancPackageManager"));
    QVBoxLayout *outer = stack(this, 0);
    auto *content = new QWidget;
    QVBoxLayout *c = stack(content, 12);
    QFrame *card = webCard(content, 16);
    outer->addWidget(card);
    // As tall as what it shows: room left over stays below the card.
    outer->addStretch(1);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *heart = new QLabel;
    heart->setPixmap(KitIcons::icon(Icon::Heart, KitColors::pink).pixmap(20, 20));
    heart->setFixedSize(20, 20);
    head->addWidget(heart, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(kitText(QStringLiteral("Antenatal Package Manager"), TextRole::CardTitle));
    titles->addWidget(kitText(QStringLiteral("Configure tests and drugs included in each ANC package"), TextRole::Note));
    head->addLayout(titles, 1);
    // Unlike the Add Item button, this one is not registered with m_writing: redrawButtons() sets
    // its text and whether it can be pressed. A press during another write is turned away in
    // _restoreDefaults().
    m_restore = btn(QStringLiteral("Restore Defaults"), [this] { spawn(this, _restoreDefaults()); },
                    {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)});
    m_restore->setObjectName(QStringLiteral("restoreDefaults"));
    head->addWidget(m_restore, 0, Qt::AlignTop);
    m_add = btn(QStringLiteral("Add Item"), [this] { spawn(this, _addItem()); },
                {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    m_add->setObjectName(QStringLiteral("addPackageItem"));
    m_writing.add(m_add);
    head->addWidget(m_add, 0, Qt::AlignTop);
    c->addLayout(head);

    // These two slots are emptied and refilled by redrawChips() and redrawItems(), so the heading
    // and its buttons are built just once.
    m_chipSlot = KitLayout::slot(c);
    m_items = KitLayout::slot(c);

    // Drawn from the standard names before any reply, so the card is usable at once. The package
    // names and the first package's items are then loaded independently of each other.
    redrawChips();
    redrawItems();
    spawn(this, _loadPackages());
    spawn(this, _loadMgrSvcs(m_managed));
}

AncPackageManager::~AncPackageManager() = default;

// Extends the chips with the packages the backend knows. On failure the names already shown stay,
// and an unchanged list leaves the chips alone.
QCoro::Task<void> AncPackageManager::_loadPackages()
{
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/anc-packages")));
    if (!got.value)
        co_return;
    const QStringList names = anc::mergedPackageNames(*got.value);
    if (names == m_names)
        co_return;
    m_names = names;
    redrawChips();
}

QCoro::Task<void> AncPackageManager::_loadMgrSvcs(QString name)
{
    // A reload asked for a package that is no longer managed (an add that ended after a chip was
    // tapped) would show its items under another package's chip.
    if (name != m_managed)
        co_return;
    // Taken only after the name test: a reload that is turned away must not make the running load
    // of the managed package stale, or its reply would be dropped and "Loading…" would stay.
    const LoadTicket::Ticket ticket = m_serviceLoads.take();
    m_loading = true;
    redrawItems();
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/anc-packages/{}/services", name)));
    // A stale load leaves m_loading set, because the load that replaced it is the one that will
    // clear it.
    if (!m_serviceLoads.isNewest(ticket) || name != m_managed)
        co_return;
    m_services = got.value ? rows(std::move(*got.value)) : Records();
    // Remembers whose items are on screen. During a load m_managed already names the next package
    // while m_services still holds the previous one's items, so a removal goes by this name.
    m_servicesOf = name;
    m_loading = false;
    redrawItems();
}

// m_managed has to change before the load starts, since _loadMgrSvcs() refuses any other name. The
// existing chips are only re-marked and not rebuilt, so the chip whose click is being handled
// stays in place.
void AncPackageManager::choosePackage(const QString &name)
{
    m_managed = name;
    for (Chip *chip : std::as_const(m_chips))
        chip->setSelected(chip->text() == m_managed);
    spawn(this, _loadMgrSvcs(name));
}

void AncPackageManager::redrawChips()
{
    dropContents(m_chipSlot);
    // The list holds plain pointers to the chips just dropped, and choosePackage() walks it, so it
    // has to be emptied along with the slot.
    m_chips.clear();
    QList<QWidget *> widgets;
    for (const QString &name : std::as_const(m_names)) {
        auto *chip = new Chip(name, name == m_managed);
        chip->setProperty("tone", "pink");
        chip->setObjectName(QStringLiteral("packageChip"));
        connect(chip, &QPushButton::clicked, this, [this, name] { choosePackage(name); });
        m_chips.append(chip);
        widgets.append(chip);
    }
    m_chipSlot->addWidget(flowRow(widgets));
}

void AncPackageManager::redrawButtons()
{
    m_restore->setText(m_restoring ? QStringLiteral("Restoring…") : QStringLiteral("Restore Defaults"));
    m_restore->setEnabled(!m_restoring);
}

void AncPackageManager::redrawItems()
{
    dropContents(m_items);
    // Checked first because m_services may still hold the previous package's items while the new
    // ones are on their way.
    if (m_loading) {
        QLabel *loading = kitText(QStringLiteral("Loading…"), TextRole::Note);
        loading->setObjectName(QStringLiteral("packageItemsLoading"));
        m_items->addWidget(loading);
        return;
    }
    if (m_services.empty()) {
        QLabel *none = kitText(QStringLiteral("No items in this package yet. Click \"Add Item\" or \"Restore Defaults\" to populate."),
                               TextRole::Hint);
        none->setObjectName(QStringLiteral("noPackageItems"));
        none->setWordWrap(true);
        m_items->addWidget(none);
        return;
    }
    auto *box = new QWidget;
    QVBoxLayout *groups = stack(box, 10);
    for (const anc::ServiceType &type : anc::serviceTypes()) {
        // Pointers into m_services, used only within this call, which doesn't change that list.
        // Types without items get no heading.
        QList<const json::object *> items;
        for (const json::object &s : m_services)
            if (J(s)["serviceType"].str() == type.code)
                items.append(&s);
        if (items.isEmpty())
            continue;
        // Three lab items give the heading "Lab Tests (3)".
        QLabel *heading = toneBand(type.group + QStringLiteral(" (") + QString::number(items.size()) + QStringLiteral(")"),
                                   groupTone(type.code));
        heading->setObjectName(QStringLiteral("groupHeading"));
        heading->setProperty("serviceType", type.code);
        groups->addWidget(heading);
        for (const json::object *item : std::as_const(items)) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *check = new QLabel;
            check->setPixmap(KitIcons::icon(Icon::Check, KitColors::moneyPaid).pixmap(16, 16));
            check->setFixedSize(16, 16);
            row->addWidget(check);
            QLabel *name = kitText(J(*item)["serviceName"].str(), TextRole::Body);
            name->setObjectName(QStringLiteral("packageItemName"));
            name->setWordWrap(true);
            row->addWidget(name, 1);
            // The button outlives this call, and m_services may be replaced by a load in the
            // meantime, so its handler keeps a copy of the record and not the pointer.
            const json::object record = *item;
            QPushButton *remove = btn(QString(), [this, record] { spawn(this, _removeItem(record)); },
                                      {.icon = KitIcons::icon(Icon::Trash, KitColors::red)});
            remove->setObjectName(QStringLiteral("removePackageItem"));
            remove->setToolTip(QStringLiteral("Remove"));
            m_writing.add(remove);
            row->addWidget(remove);
            groups->addLayout(row);
        }
    }
    QFrame *framed = webCard(box, 12);
    framed->setObjectName(QStringLiteral("packageItems"));
    m_items->addWidget(framed);
}

// Opens the shared dialog with a callback that posts the chosen type and name. The reload after
// the post fetches the stored entry, including the id a later removal needs.
QCoro::Task<void> AncPackageManager::_addItem()
{
    if (m_writing.isBusy())
        co_return;
    AncServiceAdd onAdd = [this](QString type, QString name) -> QCoro::Task<void> {
        const QString package = m_managed;
        json::object sent;
        sent["serviceType"] = type.toStdString();
        sent["serviceName"] = name.toStdString();
        co_await guarded(this, runHeld(m_writing, [this, package, sent]() -> QCoro::Task<void> {
            co_await call(QStringLiteral("POST"), ApiPath("/api/anc-packages/{}/services", package), json::value(sent));
            co_await _loadMgrSvcs(package);
        }, QStringLiteral("Service added")));
    };
    co_await guarded(this, ancServiceDialog(*this, QStringLiteral("Add to ") + m_managed,
                                            QStringLiteral("Search your catalog or type a custom name to add a covered item."), onAdd));
}

QCoro::Task<void> AncPackageManager::_removeItem(json::object item)
{
    if (m_writing.isBusy())
        co_return;
    const bool remove = co_await guarded(this, ask(QStringLiteral("Remove this service from the package?"), emptyBody,
                                                   QStringLiteral("Remove"), {.destructive = true}));
    if (!remove)
        co_return;
    // The package whose list shows the item, noted now: the address names it, so the backend
    // refuses the removal if the item belongs to another.
    const QString package = m_servicesOf;
    const QString id = J(item)["id"].str();
    co_await guarded(this, runHeld(m_writing, [this, package, id]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("DELETE"), ApiPath("/api/anc-packages/{}/services/{}", package, id));
        // Done after the DELETE has been awaited and without a reload. If no shown item has that
        // id any more, the list stays as it is.
        std::erase_if(m_services, [&id](const json::object &s) { return J(s)["id"].str() == id; });
        redrawItems();
    }, QStringLiteral("Service removed")));
}

// Adds the standard items back to a package after a question. The write guard is tested before
// asking and taken only after the answer, so an open question doesn't block other writes.
QCoro::Task<void> AncPackageManager::_restoreDefaults()
{
    if (m_restoring || m_writing.isBusy())
        co_return;
    const QString asked = m_managed;
    const bool restore = co_await guarded(
        this, ask(QStringLiteral("Restore standard tests & drugs?"),
                  [asked](std::function<void()>) -> QWidget * {
                      QLabel *text = kitText(QStringLiteral("Restore all standard tests & drugs to ") + asked
                                                 + QStringLiteral("? Existing entries won't be removed."),
                                             TextRole::Body);
                      text->setObjectName(QStringLiteral("restoreText"));
                      text->setWordWrap(true);
                      return text;
                  },
                  QStringLiteral("Restore")));
    if (!restore)
        co_return;
    // Another write may have begun while the question was open; then there is no hold and nothing
    // is sent. Otherwise the hold lives until the coroutine ends, so it covers the reload as well
    // as the post.
    std::optional<BusyGuard::Hold> hold = m_writing.tryHold();
    if (!hold)
        co_return;
    m_restoring = true;
    redrawButtons();
    json::object sent;
    sent["packageName"] = m_managed.toStdString();
    // The failure comes back as a value here, so both branches reach the lines at the end that
    // restore the button.
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("POST"), ApiPath("/api/anc-packages/seed-defaults"), json::value(sent)));
    if (got.value) {
        // A reply with the message "8 added" shows "Defaults restored: 8 added"; without a message
        // the toast is just "Defaults restored".
        const J message = J(*got.value)["message"];
        toast(QStringLiteral("Defaults restored") + (message.has() ? QStringLiteral(": ") + message.str() : QString()));
        co_await _loadMgrSvcs(m_managed);
    } else {
        toast(QStringLiteral("Failed: ") + failureText(got.failure));
    }
    m_restoring = false;
    redrawButtons();
}

// ---- The covered-service dialog ---------------------------------------------------------------------

namespace {

// What one covered-service dialog holds while it is open.
struct ServiceDialog
{
    // Must be a code listed in anc::serviceTypes(), since the dialog looks up its hint without a
    // null test.
    QString type = QStringLiteral("LAB");
    Records results;
    bool searching = false;
    // Set by typing and cleared by picking a suggestion, so the list closes after a pick though
    // its results are kept.
    bool suggestions = false;
    // Only the newest search's reply is applied.
    LoadTicket searches;
    // Guarded, as a search may end after the dialog and its field are gone.
    QPointer<TextField> name;
    // Set each time the dialog's body is built; empty before that, which is why redrawNow() tests
    // it.
    std::function<void()> redraw;
    void redrawNow() const
    {
        if (redraw)
            redraw();
    }
};

// The state, text and type are passed by value because the search outlives the keystroke that
// started it; the shared pointer keeps the state alive even if the dialog closes first.
QCoro::Task<void> searchCatalogue(WebKit *kit, std::shared_ptr<ServiceDialog> d, QString typed, QString itemType)
{
    const LoadTicket::Ticket ticket = d->searches.take();
    d->searching = true;
    d->redrawNow();
    Outcome<json::object> got = co_await outcome(
        kit->screen(), kit->call(QStringLiteral("GET"), ApiPath("/api/items"),
                                 Query().add(QStringLiteral("item_type"), itemType).add(QStringLiteral("q"), typed.trimmed())
                                        .add(QStringLiteral("limit"), QStringLiteral("20"))));
    // If "par" is followed by "para", the reply for "par" ends here, whichever arrives first. The
    // newer search keeps "Searching…" on screen until its own reply.
    if (!d->searches.isNewest(ticket))
        co_return;
    d->searching = false;
    // The ticket alone isn't enough: picking a suggestion sets the text with signals blocked, so
    // no new search makes this one stale. Comparing the text catches that case.
    if (!d->name || d->name->text() != typed)
        co_return;
    d->results = got.value ? rows(std::move(*got.value)) : Records();
    d->redrawNow();
}

// Each change of the name field as the user types it.
void nameChanged(WebKit *kit, const std::shared_ptr<ServiceDialog> &d, const QString &typed)
{
    d->suggestions = true;
    const anc::ServiceType *type = anc::serviceType(d->type);
    // Two characters after trimming are the least that is searched, so "p" and "p " both end here.
    // Dropping the tickets keeps the reply to an earlier, longer text from bringing its
    // suggestions back after the user deletes characters.
    if (!type || type->itemType.isEmpty() || typed.trimmed().size() < 2) {
        d->searches.dropAll();
        d->searching = false;
        d->results.clear();
        d->redrawNow();
        return;
    }
    spawn(kit->screen(), searchCatalogue(kit, d, typed, type->itemType));
}

// Builds the rows afresh from d->results. Each row's handler has its own copy of the name and
// shares the state, so it doesn't depend on the results list staying unchanged.
QWidget *suggestionList(const std::shared_ptr<ServiceDialog> &d)
{
    auto *rowsBox = new QWidget;
    QVBoxLayout *column = stack(rowsBox, 0);
    for (const json::object &item : d->results) {
        const QString name = J(item)["name"].str();
        ListRow *row = listRow(name, QString(), [d, name] {
            if (d->name) {
                // Not a keystroke: the picked name is not searched again.
                const QSignalBlocker quiet(d->name.data());
                d->name->setText(name);
            }
            d->suggestions = false;
            d->redrawNow();
        });
        row->setObjectName(QStringLiteral("catalogItem"));
        const QString sku = J(item)["sku"].str();
        if (!sku.isEmpty()) {
            QLabel *code = kitText(QStringLiteral("  ") + sku, TextRole::Note);
            code->setObjectName(QStringLiteral("catalogSku"));
            row->addTrailing(code);
        }
        column->addWidget(row);
    }
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("catalogResults"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(rowsBox);
    // As tall as its contents up to 180: contents of 120 give a height of 120, while 400 gives 180
    // and scrolls.
    scroll->setFixedHeight(std::min(180, rowsBox->sizeHint().height()));
    return scroll;
}

} // namespace

// Shows the dialog and calls onAdd with the type code and trimmed name; what gets posted is up to
// the caller. The texts are taken by value, but the kit is a reference held across the wait, so it
// has to outlive the dialog.
QCoro::Task<void> ancServiceDialog(WebKit &kit, QString title, QString hint, AncServiceAdd onAdd)
{
    QWidget *screen = kit.screen();
    if (!screen)
        co_return;
    auto d = std::make_shared<ServiceDialog>();
    // The name field lives across redraws (typing keeps its place); kept out of sight between them.
    QPointer<QWidget> home = new QWidget(screen);
    home->hide();
    d->name = kit.tf({.hint = anc::serviceType(d->type)->hint});
    d->name->setObjectName(QStringLiteral("serviceName"));
    d->name->setParent(home);
    WebKit *k = &kit;
    // The handler holds the state weakly, so the field's connection doesn't keep the state alive
    // by itself; once it is gone, text changes do nothing.
    QObject::connect(d->name.data(), &TextField::textChanged, d->name.data(),
                     [k, weak = std::weak_ptr<ServiceDialog>(d)](const QString &text) {
                         if (const auto dialog = weak.lock())
                             nameChanged(k, dialog, text);
                     });

    // Runs again at each redraw, so whatever must last between redraws lives in d or in the name
    // field. Storing the redraw function lets searches, picks and type changes refresh the dialog
    // from outside this builder.
    WebKit::BodyBuilder body = [k, d, hint](std::function<void()> redraw) -> QWidget * {
        d->redraw = redraw;
        auto *box = new QWidget;
        QVBoxLayout *c = stack(box, 4);
        QLabel *hintText = kitText(hint, TextRole::Note);
        hintText->setObjectName(QStringLiteral("serviceHint"));
        hintText->setWordWrap(true);
        c->addWidget(hintText);

        c->addWidget(k->lbl(QStringLiteral("Type")));
        Options options;
        for (const QString &code : {QStringLiteral("LAB"), QStringLiteral("SERVICE"), QStringLiteral("DRUG"), QStringLiteral("OTHER")})
            options.append({code, anc::serviceType(code)->option});
        QComboBox *type = k->dd(d->type, options, [d](std::optional<QString> chosen) {
            // Nothing chosen, the same type again or an unknown code changes nothing, so the typed
            // name isn't lost by reopening the drop-down.
            if (!chosen || *chosen == d->type || !anc::serviceType(*chosen))
                return;
            // A new type starts over: running searches become stale and old results go, since they
            // belong to the other catalogue type. The name is cleared with signals blocked, which
            // keeps nameChanged() from causing a redraw while the drop-down is still in its own
            // signal.
            d->type = *chosen;
            d->searches.dropAll();
            d->searching = false;
            d->results.clear();
            if (d->name) {
                const QSignalBlocker quiet(d->name.data());
                d->name->setText(QString());
            }
            // After the drop-down's own signal has ended: the redraw replaces it.
            QMetaObject::invokeMethod(qApp, [d] { d->redrawNow(); }, Qt::QueuedConnection);
        });
        type->setObjectName(QStringLiteral("serviceType"));
        c->addWidget(type);

        const bool other = d->type == QLatin1String("OTHER");
        c->addWidget(k->lbl(other ? QStringLiteral("Name *") : QStringLiteral("Search from catalog *")));
        if (d->name) {
            // The one field is moved into the new box, so its text and its connection carry over;
            // only the hint has to follow the type.
            d->name->setHint(anc::serviceType(d->type)->hint);
            c->addWidget(d->name);
        }
        const QString typed = d->name ? d->name->text() : QString();
        if (d->searching) {
            QLabel *searching = kitText(QStringLiteral("Searching…"), TextRole::Hint);
            searching->setObjectName(QStringLiteral("catalogSearching"));
            c->addWidget(searching);
        } else if (!other && typed.size() >= 2 && d->results.empty() && d->suggestions) {
            QLabel *none = kitText(QStringLiteral("No catalog match — you can still add this name manually."), TextRole::Hint);
            none->setObjectName(QStringLiteral("catalogNoMatch"));
            none->setWordWrap(true);
            c->addWidget(none);
        }
        // With results present and suggestions on, the list appears, even under "Searching…" while
        // a longer text is being looked up. After a pick the flag is off and the list stays away.
        if (d->suggestions && !d->results.empty())
            c->addWidget(suggestionList(d));
        return box;
    };
    Action add = [d, onAdd]() -> QCoro::Task<void> {
        // The typed text counts, whether picked from the catalogue or not, so "  Iron tablets " is
        // added as "Iron tablets". The test repeats the button's own condition, as the field may
        // be gone or blank by the time the action runs.
        const QString name = d->name ? d->name->text().trimmed() : QString();
        if (name.isEmpty() || !onAdd)
            co_return;
        co_await onAdd(d->type, name);
    };
    WebKit::DialogOptions options{.enabled = [d] { return d->name && !d->name->text().trimmed().isEmpty(); }, .width = 400,
                                  .awaitAction = true};
    co_await guarded(screen, kit.dialog(std::move(title), body, QStringLiteral("Add"), add, options));
    // The hidden holder belongs to the screen. If the screen was destroyed while the dialog was
    // open, the guarded pointer is null and the delete does nothing.
    delete home.data();
}
