// The role dashboard. The tiles shown are exactly the dashboard tile keys the role may view; all
// figures come from one summary request, so the page costs one round trip per refresh.
#include "screens/home/dashboard_screen.h"
#include "kit/plain_text.h"

#include "core/api/desktop_api.h"
#include "core/role_catalogue.h"
#include "kit/load_ticket.h"
#include "kit/kit_style.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// How a tile shows its part of the summary.
enum class Kind { Count, Money, VisitList, LabList, AppointmentList, PharmacyList };

// A tile of the role catalogue and how it shows its part of the summary.
struct Tile
{
    QString key;
    QString label;
    QString description;
    QString group;
    Kind kind;
};

Kind kindOf(const QString &key)
{
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("widget:daily-revenue"), Kind::Money},
        {QStringLiteral("widget:lab-pending-list"), Kind::LabList},
        {QStringLiteral("widget:recent-visits-list"), Kind::VisitList},
        {QStringLiteral("widget:recent-lab-list"), Kind::LabList},
        {QStringLiteral("widget:appt-list"), Kind::AppointmentList},
        {QStringLiteral("widget:pharm-verify-list"), Kind::PharmacyList},
        {QStringLiteral("widget:doc-queue-list"), Kind::VisitList},
    };
    return kinds.value(key, Kind::Count);
}

// The 23 dashboard tiles in the catalogue's order; the groups appear in order of first appearance.
const QList<Tile> &allTiles()
{
    static const QList<Tile> tiles = [] {
        QList<Tile> out;
        for (const roles::DashboardTile &t : roles::dashboardTileKeys())
            out.append({t.key, t.label, t.description, t.group, kindOf(t.key)});
        return out;
    }();
    return tiles;
}

constexpr int kStatColumns = 4;
constexpr int kListColumns = 2;

bool isList(Kind kind) { return kind != Kind::Count && kind != Kind::Money; }

QString text(const json::object &record, const char *key)
{
    const QString value = J(record)[key].str().trimmed();
    return value.isEmpty() ? QStringLiteral("—") : value;
}

QString patientText(const json::object &record)
{
    QString name = J(record)["patientName"].str().trimmed();
    if (name.isEmpty())
        name = J(record)["patientId"].str().trimmed();
    return name.isEmpty() ? QStringLiteral("Walk-in") : name;
}

// Today's times read as "9:05 AM"; older ones carry their date.
QString whenText(J value)
{
    const std::optional<QDateTime> when = value.date();
    if (!when)
        return QStringLiteral("—");
    if (when->toLocalTime().date() == QDate::currentDate())
        return webTime(value.value());
    return jd(value.value(), true, false);
}

// The ordered tests: a list of test records (testName, else name), or that list as JSON text.
QString testsText(const json::object &record)
{
    J tests = J(record)["testsJson"];
    json::value parsed;
    if (tests.isString()) {
        try {
            parsed = jsonDecodeBytes(tests.str().toUtf8());
            tests = J(parsed);
        } catch (const std::exception &) {
            return text(record, "testsJson");
        }
    }
    if (!tests.isList())
        return QStringLiteral("—");
    QStringList names;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const J test = tests.at(i);
        QString name;
        if (test.isObject()) {
            name = test["testName"].str().trimmed();
            if (name.isEmpty())
                name = test["name"].str().trimmed();
        } else {
            name = test.str().trimmed();
        }
        if (!name.isEmpty())
            names.append(name);
    }
    return names.isEmpty() ? QStringLiteral("—") : names.join(QStringLiteral(", "));
}

Column statusColumn()
{
    Column column;
    column.header = QStringLiteral("Status");
    column.flex = 3;
    // A record without a status has not been looked at yet.
    auto status = [](const json::object &r) {
        const QString status = J(r)["status"].str();
        return status.isEmpty() ? QStringLiteral("NEW") : status;
    };
    column.kind = CellKind::Badge;
    column.text = [status](const json::object &r) { return NetKit::friendly(status(r)); };
    column.badgeColors = [status](const json::object &r) { return NetKit::nbadgeColors(status(r)); };
    return column;
}

Column textColumn(const QString &header, int flex, std::function<QString(const json::object &)> read,
                  bool bold = false)
{
    Column column;
    column.header = header;
    column.flex = flex;
    column.text = std::move(read);
    column.bold = bold;
    return column;
}

QList<Column> columnsFor(Kind kind)
{
    const auto patient = textColumn(QStringLiteral("Patient"), 3, patientText, true);
    switch (kind) {
    case Kind::VisitList:
        return {patient, statusColumn(),
                textColumn(QStringLiteral("Registered"), 2, [](const json::object &r) { return whenText(J(r)["createdAt"]); })};
    case Kind::LabList:
        return {patient, textColumn(QStringLiteral("Tests"), 3, testsText),
                textColumn(QStringLiteral("Urgency"), 2,
                           [](const json::object &r) {
                               const QString urgency = NetKit::friendly(J(r)["urgency"].str());
                               return urgency.isEmpty() ? QStringLiteral("Routine") : urgency;
                           }),
                textColumn(QStringLiteral("Ordered"), 2, [](const json::object &r) { return whenText(J(r)["createdAt"]); })};
    case Kind::AppointmentList:
        return {textColumn(QStringLiteral("Time"), 2,
                           [](const json::object &r) {
                               if (J(r)["scheduledAt"].date())
                                   return whenText(J(r)["scheduledAt"]);
                               return jd(J(r)["date"].value());
                           }),
                patient, textColumn(QStringLiteral("With"), 3, [](const json::object &r) { return text(r, "providerName"); }),
                statusColumn()};
    case Kind::PharmacyList:
        return {patient, statusColumn(),
                textColumn(QStringLiteral("Waiting since"), 2, [](const json::object &r) { return whenText(J(r)["createdAt"]); })};
    case Kind::Count:
    case Kind::Money:
        break;
    }
    return {};
}

QString emptyTextFor(const Tile &tile)
{
    switch (tile.kind) {
    case Kind::VisitList:
        return tile.key == QLatin1String("widget:doc-queue-list")
                   ? QStringLiteral("No patients are waiting for clinical review.")
                   : QStringLiteral("No visits registered today yet.");
    case Kind::LabList:
        return QStringLiteral("No lab orders are waiting.");
    case Kind::AppointmentList:
        return QStringLiteral("No appointments today.");
    case Kind::PharmacyList:
        return QStringLiteral("No walk-ins are waiting for verification.");
    case Kind::Count:
    case Kind::Money:
        break;
    }
    return {};
}

QString greeting()
{
    const int hour = QTime::currentTime().hour();
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour < 17)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

} // namespace

// The parts of a tile that a refresh updates in place.
struct TileView
{
    const Tile *tile;
    QLabel *value = nullptr;         // a figure
    RecordsTable *table = nullptr;   // a list
    QLabel *empty = nullptr;         // a list's text when it has no rows
};

struct DashboardScreen::Private
{
    DashboardScreen *q;
    HomeContext context;
    QList<const Tile *> tiles; // the granted tiles, in table order
    QList<TileView> views;     // the tiles shown, once the first summary has come
    QPointer<QWidget> tilesBody;

    QVBoxLayout *pageLayout = nullptr;
    QWidget *body = nullptr;     // loading, error, empty text or the tiles; replaced as a whole
    QLabel *updated = nullptr;   // when the figures were read
    MessageBar *problem = nullptr; // a failed refresh over figures that are still shown
    QPushButton *refreshButton = nullptr;

    std::optional<json::object> summary; // the last summary read
    QDateTime summaryAt;
    LoadTicket loads; // the newest request wins; replies of older ones are dropped

    void setBody(QWidget *widget);
    QWidget *tilesView();
    QWidget *statTile(const Tile &tile);
    QWidget *listTile(const Tile &tile);
    void fillTiles();
    QCoro::Task<void> load();
};

void DashboardScreen::Private::setBody(QWidget *widget)
{
    if (body) {
        pageLayout->removeWidget(body);
        body->deleteLater();
    }
    body = widget;
    pageLayout->insertWidget(pageLayout->count() - 1, body);
}

QWidget *DashboardScreen::Private::statTile(const Tile &tile)
{
    QWidget *widget = q->stat(tile.label, QStringLiteral("—"));
    views.append(TileView{&tile, widget->findChild<QLabel *>(QStringLiteral("statValue")), nullptr, nullptr});
    widget->setObjectName(tile.key);
    auto *description = kitText(tile.description, TextRole::Faint);
    description->setObjectName(QStringLiteral("statDescription"));
    description->setWordWrap(true);
    auto *column = static_cast<QVBoxLayout *>(widget->layout());
    column->addWidget(description);
    column->addStretch(1); // tiles of a row share one height; their text stays at the top
    return widget;
}

QWidget *DashboardScreen::Private::listTile(const Tile &tile)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *head = new QWidget;
    auto *headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(16, 14, 16, 12);
    headLayout->setSpacing(2);
    auto *title = kitText(tile.label, TextRole::ListTitle);
    title->setObjectName(QStringLiteral("listTitle"));
    headLayout->addWidget(title);
    headLayout->addWidget(kitText(tile.description, TextRole::Note));
    layout->addWidget(head);

    RecordsTable *table = q->table(columnsFor(tile.kind), {});
    table->setObjectName(QStringLiteral("listTable"));
    table->setProperty("inCard", true);
    KitStyle::repolish(table);
    layout->addWidget(table);
    auto *none = plainLabel(emptyTextFor(tile));
    none->setProperty("kit", "empty");
    none->setObjectName(QStringLiteral("emptyText"));
    none->setAlignment(Qt::AlignCenter);
    none->setContentsMargins(16, 22, 16, 22);
    layout->addWidget(none);
    views.append(TileView{&tile, nullptr, table, none});
    QFrame *card = webCard(content);
    card->setObjectName(tile.key);
    return card;
}

// Brings every tile in line with the last summary, in place: a refresh keeps the tables (their
// scroll position and selection) and the page's own scroll position.
void DashboardScreen::Private::fillTiles()
{
    for (const TileView &view : std::as_const(views)) {
        const Tile &tile = *view.tile;
        const J part = summary ? J(*summary)[tile.key] : J();
        if (view.value) {
            const J value = part["value"];
            // A tile the backend did not report (its grant changed since sign-in) shows no figure.
            QString shown = QStringLiteral("—");
            if (value.has())
                shown = tile.kind == Kind::Money ? ugx(value.money()) : jfmt(value.num());
            view.value->setText(shown);
        }
        if (view.table) {
            Records items = jl(part["items"].value()); // the table keeps its rows
            view.empty->setVisible(items.empty());
            view.table->setRecords(std::move(items));
        }
    }
}

QWidget *DashboardScreen::Private::tilesView()
{
    views.clear();
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QStringList groups;
    for (const Tile *tile : std::as_const(tiles))
        if (!groups.contains(tile->group))
            groups.append(tile->group);

    for (const QString &group : std::as_const(groups)) {
        QWidget *heading = q->heading(group);
        heading->setObjectName(QStringLiteral("group:") + group);
        if (layout->count() > 0)
            layout->addSpacing(10);
        layout->addWidget(heading);

        auto *stats = new QGridLayout;
        stats->setSpacing(12);
        auto *lists = new QGridLayout;
        lists->setSpacing(12);
        int statCount = 0, listCount = 0;
        for (const Tile *tile : std::as_const(tiles)) {
            if (tile->group != group)
                continue;
            if (isList(tile->kind)) {
                lists->addWidget(listTile(*tile), listCount / kListColumns, listCount % kListColumns, Qt::AlignTop);
                ++listCount;
            } else {
                stats->addWidget(statTile(*tile), statCount / kStatColumns, statCount % kStatColumns);
                ++statCount;
            }
        }
        // Equal columns even when a row is not full, so tiles keep one width across groups: empty
        // cells hold a blank of their own, as a grid gives an empty column no spacing.
        for (int c = 0; c < kStatColumns; ++c)
            stats->setColumnStretch(c, 1);
        for (int c = 0; c < kListColumns; ++c)
            lists->setColumnStretch(c, 1);
        for (int i = statCount; statCount > 0 && i % kStatColumns != 0; ++i)
            stats->addWidget(new QWidget, i / kStatColumns, i % kStatColumns);
        for (int i = listCount; listCount > 0 && i % kListColumns != 0; ++i)
            lists->addWidget(new QWidget, i / kListColumns, i % kListColumns);
        // Cards leave room for their shadow; the tiles line up with their edges.
        stats->setContentsMargins(2, 0, 2, 0);
        // A grid left out of the page has no parent to free it (nor the fillers put in it).
        if (statCount > 0)
            layout->addLayout(stats);
        else
            delete stats;
        if (listCount > 0)
            layout->addLayout(lists);
        else
            delete lists;
    }
    return view;
}

QCoro::Task<void> DashboardScreen::Private::load()
{
    const LoadTicket::Ticket mine = loads.take();
    refreshButton->setEnabled(false);
    if (!summary)
        setBody(q->center(QStringLiteral("Loading the dashboard…")));
    else
        updated->setText(QStringLiteral("Updating…"));

    std::optional<json::object> reply;
    std::exception_ptr failure;
    try {
        auto call = guarded(q, context.api->getDashboardSummary(context.siteId));
        reply = co_await std::move(call);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer read may have started: its answer is the one that counts.
    if (!loads.isNewest(mine))
        co_return;
    refreshButton->setEnabled(true);

    if (failure) {
        const QString message = failureText(failure);
        if (summary) {
            // Figures already shown stay; the line says how old they are.
            problem->setMessage(QStringLiteral("Could not refresh the figures: %1 Showing the figures from %2.")
                                    .arg(message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.'),
                                         summaryAt.toString(QStringLiteral("h:mm AP"))));
            problem->show();
            updated->setText(QStringLiteral("Updated ") + summaryAt.toString(QStringLiteral("h:mm AP")));
            co_return;
        }
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 40, 0, 0);
        QLabel *text = q->center(QStringLiteral("Could not load the dashboard: ") + message);
        text->setObjectName(QStringLiteral("errorText"));
        layout->addWidget(text);
        QPointer<DashboardScreen> screen = q;
        QPushButton *retry = q->btn(QStringLiteral("Try again"), [screen] {
            if (screen)
                screen->refresh();
        });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch();
        setBody(box);
        updated->clear();
        co_return;
    }

    summary = std::move(reply);
    summaryAt = QDateTime::currentDateTime();
    problem->setMessage(std::nullopt);
    problem->hide();
    updated->setText(QStringLiteral("Updated ") + summaryAt.toString(QStringLiteral("h:mm AP")));
    // The tiles are built once; later summaries only change what they show.
    if (!tilesBody || body != tilesBody) {
        setBody(tilesView());
        tilesBody = body;
    }
    fillTiles();
}

DashboardScreen::DashboardScreen(const HomeContext &context, QWidget *parent)
    : QWidget(parent), WebKit(this, context.api), d(std::make_unique<Private>())
{
    d->q = this;
    d->context = context;
    for (const Tile &tile : allTiles())
        if (context.granted.contains(tile.key))
            d->tiles.append(&tile);

    d->pageLayout = scrollingPage(this);
    d->pageLayout->setSpacing(12);

    // Header: greeting, where, when it was read, and a refresh by hand.
    QString name = userNameFromToken(context.session.accessToken).value_or(QString());
    if (name.isEmpty())
        name = J(context.session.user)["fullName"].str().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const QString title = name.isEmpty() ? greeting() : greeting() + QStringLiteral(", ") + name;
    QStringList where;
    if (context.siteName && !context.siteName->isEmpty())
        where << *context.siteName;
    where << QDate::currentDate().toString(QStringLiteral("dddd d MMMM yyyy"));
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(webTitle(title, where.join(QStringLiteral(" · "))), 1);
    d->updated = kitText(QString(), TextRole::Note);
    d->updated->setObjectName(QStringLiteral("updated"));
    header->addWidget(d->updated, 0, Qt::AlignBottom);
    QPointer<DashboardScreen> self = this;
    d->refreshButton = btn(QStringLiteral("Refresh"), [self] {
        if (self)
            self->refresh();
    });
    d->refreshButton->setObjectName(QStringLiteral("refreshButton"));
    header->addWidget(d->refreshButton, 0, Qt::AlignBottom);
    d->pageLayout->addLayout(header);

    d->problem = messageBar(std::nullopt);
    d->problem->setObjectName(QStringLiteral("refreshProblem"));
    d->problem->hide();
    d->pageLayout->addWidget(d->problem);
    d->pageLayout->addStretch();

    if (d->tiles.isEmpty()) {
        // Nothing to read: the summary would be empty for this role.
        d->refreshButton->hide();
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(24, 36, 24, 36);
        column->setSpacing(6);
        auto *empty = kitText(QStringLiteral("No dashboard tiles are enabled for your role."), TextRole::CardTitle);
        empty->setObjectName(QStringLiteral("emptyDashboard"));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
        auto *hint = kitText(QStringLiteral("An administrator can choose the tiles each role sees. The sidebar "
                                              "on the left lists the work your role can open."),
                             TextRole::Hint);
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        column->addWidget(hint);
        d->setBody(webCard(box));
        return;
    }
    refresh();
}

DashboardScreen::~DashboardScreen() = default;

void DashboardScreen::refresh()
{
    if (d->tiles.isEmpty())
        return;
    spawn(this, d->load()); // runs on by itself; its reply is dropped once the page is gone
}
