// The wards and beds tab: ward cards with their occupancy, the selected ward's bed grid, and the
// set-up dialogs that create, resize, edit and delete wards and beds.
#include "screens/inpatient/inpatient_screen.h"

#include "core/api/desktop_api.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/inpatient/inpatient_rules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace InpatientRules;

namespace {

// Draws the tab from state held on the screen and sends changes to the server through short
// coroutines. _wardsTab reads _wards, _dash, _selectedWard and _beds, and its buttons spawn the
// coroutines further down. The add and edit dialogs keep their input in a shared form, so the body
// can be built again while the fields and choices persist. Their actions read the form, make the
// requests one after another inside _run, then reload the lists they changed. The selection can
// move while a request is pending, so several actions look at _selectedWard again after an await.
QString str(const json::object &o, const char *key) { return J(o)[key].str(); }

const QStringList kWardTypes{QStringLiteral("GENERAL"), QStringLiteral("ICU"), QStringLiteral("MATERNITY"),
                             QStringLiteral("PEDIATRIC"), QStringLiteral("SURGICAL"), QStringLiteral("PRIVATE")};

// The code serves as both the stored value and the visible label, so the combo box shows the same
// word that is sent to the server.
Options wardTypeOptions()
{
    Options o;
    for (const QString &t : kWardTypes)
        o.append({t, t});
    return o;
}

// The three states the bed dialog sets; OCCUPIED follows an admission.
const Options kBedStatuses{{QStringLiteral("AVAILABLE"), QStringLiteral("Available")},
                           {QStringLiteral("MAINTENANCE"), QStringLiteral("Under Maintenance")},
                           {QStringLiteral("RESERVED"), QStringLiteral("Reserved")}};

// An empty field goes out as JSON null rather than as an empty string, so the key is still present
// in the request body. The text is not trimmed here, so a lone space counts as text.
json::value textOrNull(const QString &t) { return t.isEmpty() ? json::value() : json::value(t.toStdString()); }

// A card that reports a press anywhere on it.
class PressCard : public QFrame
{
public:
    explicit PressCard(std::function<void()> onPress) : m_onPress(std::move(onPress)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release can arrive after the pointer was dragged off the card, so the position is
        // checked and such a drag does not count as a press. The last test keeps an empty function
        // from being called, which would throw.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPress)
            m_onPress();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onPress;
};

QLabel *small(const QString &text) { return kitText(text, TextRole::Note); }

} // namespace

// A missing role counts as not an administrator. The result decides whether the add, edit and
// delete buttons are built at all, and the match is on the exact role code.
bool InpatientScreen::_isAdmin() const
{
    static const QStringList roles{QStringLiteral("SITE_ADMIN"), QStringLiteral("ORG_ADMIN"), QStringLiteral("INSTITUTIONAL_OWNER"),
                                   QStringLiteral("PLATFORM_SUPER_ADMIN"), QStringLiteral("MEDICAL_DIRECTOR")};
    return m_role && roles.contains(*m_role);
}

void InpatientScreen::selectWard(const json::object &ward)
{
    // Wards are compared by id, not by the whole record, so pressing the card of the selected ward
    // with newer data still counts as the same ward. Its beds then stay on show while they are
    // fetched again.
    const bool other = !_selectedWard || str(*_selectedWard, "id") != str(ward, "id");
    _selectedWard = ward;
    // Another ward's beds never stand under this heading.
    if (other)
        _beds.clear();
    // The redraw comes before the load, so the card highlight and the beds heading move to the new
    // ward at once instead of waiting for the server.
    redraw();
    spawn(this, _loadBeds(str(ward, "id")));
}

// The ward's own fields as the add and edit dialogs both show them: name, type, location and daily
// rate, then a rule before what each dialog does with the beds.
void InpatientScreen::_wardFields(QVBoxLayout *c, const std::shared_ptr<WardForm> &form, const json::object &ward, std::function<void()> redraw)
{
    // The name pointer stands for all the fields here: while it is set, a rebuild puts the same
    // widgets into the new page and typed text survives. The type is filled inside this block too,
    // because setting it on each rebuild would undo the user's choice.
    if (!form->name) {
        const auto field = [](const char *name, const QString &text, const QString &hint) {
            auto *f = new TextField(1);
            f->setObjectName(QString::fromLatin1(name));
            f->setText(text);
            f->setHint(hint);
            return f;
        };
        // For a new ward the record is an empty object, so the fields start blank and the type
        // falls through to GENERAL.
        form->name = field("wardName", str(ward, "name"), QString());
        // A new ward's name decides whether it can be created.
        if (ward.empty())
            QObject::connect(form->name, &TextField::textChanged, form->name, [redraw] { redraw(); });
        form->location = field("wardLocation", str(ward, "location"), QStringLiteral("e.g. Block A, Ground Floor"));
        form->rate = field("wardRate", str(ward, "dailyRate"), QStringLiteral("e.g. 50000"));
        form->type = J(ward)["wardType"].has() ? str(ward, "wardType") : QStringLiteral("GENERAL");
    }
    c->addWidget(lbl(QStringLiteral("Ward Name *")));
    c->addWidget(form->name);
    c->addWidget(lbl(QStringLiteral("Ward Type")));
    // The choice is kept in the form rather than read from the combo box, because the box is made
    // anew on each build and takes its current value from form->type.
    QComboBox *type = _dd(form->type, wardTypeOptions(), [form, redraw](std::optional<QString> v) {
        form->type = *v;
        redraw();
    });
    type->setObjectName(QStringLiteral("wardType"));
    c->addWidget(type);
    c->addWidget(lbl(QStringLiteral("Location / Block")));
    c->addWidget(form->location);
    c->addWidget(lbl(QStringLiteral("Daily Rate (UGX)")));
    c->addWidget(form->rate);
    c->addWidget(small(QStringLiteral("Pre-set rate auto-fills when admitting patients")));
    c->addWidget(kitRule());
}

// This does no role check of its own; callers build the button only after testing _isAdmin.
QPushButton *InpatientScreen::_adminButton(const QString &label, const QString &name, std::function<void()> onPressed)
{
    QPushButton *add = _btn(label, std::move(onPressed), BtnStyle{.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
    add->setObjectName(name);
    return add;
}

// The noun sets both the wording and the object names: "Bed" gives the text "Edit bed" and the
// names editBed and deleteBed. An empty onDelete marks an item that may not be deleted, and its
// bin icon is drawn faint instead of red.
void InpatientScreen::_editAndDelete(QBoxLayout *into, const QString &noun, std::function<void()> onEdit, std::function<void()> onDelete)
{
    QToolButton *edit = iconOnlyButton(Icon::Document, KitColors::ink, QStringLiteral("Edit ") + noun.toLower(), std::move(onEdit));
    edit->setObjectName(QStringLiteral("edit") + noun);
    into->addWidget(edit);
    // The tone has to be chosen before the next line moves onDelete away, because a moved-from
    // function can no longer be relied on to tell whether a handler was given.
    const QColor tone = onDelete ? KitColors::red : KitColors::faintText;
    QToolButton *del = iconOnlyButton(Icon::Trash, tone, QStringLiteral("Delete ") + noun.toLower(), std::move(onDelete));
    del->setObjectName(QStringLiteral("delete") + noun);
    into->addWidget(del);
}

// Builds a fresh page from the current state and sends no request while doing so. Anything that
// changes the wards, the beds or the selection shows up only when the page is built again.
QWidget *InpatientScreen::_wardsTab()
{
    const bool admin = _isAdmin();
    QWidget *page = column(16);
    page->setObjectName(QStringLiteral("wardsTab"));
    auto *col = columnOf(page);
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(QStringLiteral("Wards"), TextRole::CardTitle), 1);
    if (admin)
        head->addWidget(_adminButton(QStringLiteral("Add Ward"), QStringLiteral("addWard"), [this] { spawn(this, _newWard()); }));
    col->addLayout(head);

    if (_wards.empty()) {
        QLabel *none = center(QStringLiteral("No wards configured. ") +
                              (admin ? QStringLiteral("Add a ward to get started.") : QStringLiteral("Contact admin to set up wards.")));
        none->setObjectName(QStringLiteral("noWards"));
        col->addWidget(webCard(none, 24));
    } else {
        QList<QWidget *> cards;
        // The dashboard data may not be there yet; wardOccupancy then gets a null pointer along
        // with the ward record.
        const json::object *dash = _dash ? &*_dash : nullptr;
        for (const json::object &w : _wards) {
            const QString id = str(w, "id");
            // The handlers on the card capture a copy of the ward record, so they don't depend on
            // _wards, which a reload can replace while the card still exists.
            auto *card = new PressCard([this, w] { selectWard(w); });
            card->setObjectName(QStringLiteral("ward:") + id);
            card->setProperty("kit", QStringLiteral("wardCard"));
            // The flag is worked out once, when the card is built, so a new selection needs a
            // redraw before the highlight moves.
            card->setProperty("selected", _selectedWard && str(*_selectedWard, "id") == id);
            card->setFixedWidth(300);
            auto *c = new QVBoxLayout(card);
            c->setContentsMargins(14, 12, 14, 12);
            c->setSpacing(6);
            auto *top = new QHBoxLayout;
            top->addWidget(kitText(str(w, "name"), TextRole::ListTitle), 1);
            top->addWidget(webBadge(str(w, "wardType")));
            if (admin)
                _editAndDelete(top, QStringLiteral("Ward"), [this, w] { spawn(this, _editWard(w)); }, [this, w] { spawn(this, _deleteWard(w)); });
            c->addLayout(top);
            // The line grows only by the parts that have a value. A ward with 12 beds, location
            // "Block A" and no rate reads "12 beds · Block A"; a rate of zero is left out just
            // like a missing one.
            QString line = str(w, "totalBeds") + QStringLiteral(" beds");
            if (!str(w, "location").isEmpty())
                line += QStringLiteral(" · ") + str(w, "location");
            const Money rate = jmoney(J(w)["dailyRate"].value());
            if (rate.isPositive())
                line += QStringLiteral(" · UGX ") + _fmt(rate) + QStringLiteral("/day");
            QLabel *info = small(line);
            info->setObjectName(QStringLiteral("wardLine"));
            c->addWidget(info);
            c->addWidget(_bar(wardOccupancy(w, dash), KitColors::ink));
            cards << card;
        }
        col->addWidget(flowRow(cards, 12, 12));
    }

    // The beds panel exists only while a ward is selected. Clearing _selectedWard is therefore
    // what removes it, as _deleteWard does.
    if (_selectedWard) {
        const json::object ward = *_selectedWard;
        QWidget *box = column(10);
        box->setObjectName(QStringLiteral("bedsCard"));
        auto *bc = columnOf(box);
        auto *bh = new QHBoxLayout;
        auto *icon = new QLabel;
        icon->setPixmap(KitIcons::icon(Icon::Bed, KitColors::ink).pixmap(18, 18));
        bh->addWidget(icon);
        bh->addWidget(kitText(str(ward, "name") + QStringLiteral(" — Beds"), TextRole::CardTitle), 1);
        if (admin)
            bh->addWidget(_adminButton(QStringLiteral("Add Bed"), QStringLiteral("addBed"), [this] { spawn(this, _newBeds()); }));
        bc->addLayout(bh);
        if (_beds.empty()) {
            bc->addWidget(center(QStringLiteral("No beds in this ward yet")));
        } else {
            QList<QWidget *> tiles;
            for (const json::object &b : _beds) {
                const QString status = str(b, "status");
                auto *tile = new QFrame;
                tile->setObjectName(QStringLiteral("bed:") + str(b, "bedNumber"));
                tile->setProperty("kit", QStringLiteral("bedTile"));
                static const QStringList known{QStringLiteral("AVAILABLE"), QStringLiteral("OCCUPIED"), QStringLiteral("RESERVED"), QStringLiteral("MAINTENANCE")};
                // The property drives the tile's look and uses the same lower-case codes as the
                // legend below. A status outside the known four takes the available look, while
                // the label on the tile still prints the status as received.
                tile->setProperty("bedStatus", known.contains(status) ? status.toLower() : QStringLiteral("available"));
                tile->setFixedWidth(110);
                tile->setMinimumHeight(60);
                auto *t = new QVBoxLayout(tile);
                t->setContentsMargins(8, 6, 8, 8);
                t->setSpacing(2);
                if (admin) {
                    auto *tools = new QHBoxLayout;
                    tools->addStretch(1);
                    // An occupied bed cannot be deleted.
                    const bool occupied = status == QLatin1String("OCCUPIED");
                    // The empty function makes _editAndDelete draw the bin faint. _deleteBed tests
                    // the status again before it asks anything, so the rule doesn't rest on the
                    // button alone.
                    _editAndDelete(tools, QStringLiteral("Bed"), [this, b] { spawn(this, _editBed(b)); },
                                   occupied ? std::function<void()>() : [this, b] { spawn(this, _deleteBed(b)); });
                    t->addLayout(tools);
                }
                auto *bi = new QLabel;
                bi->setPixmap(KitIcons::icon(Icon::Bed, KitColors::ink).pixmap(16, 16));
                t->addWidget(bi);
                QLabel *number = kitText(str(b, "bedNumber"), TextRole::Value);
                number->setObjectName(QStringLiteral("bedNumber"));
                t->addWidget(number);
                QLabel *st = kitText(status, TextRole::Note);
                st->setObjectName(QStringLiteral("bedStatus"));
                t->addWidget(st);
                tiles << tile;
            }
            bc->addWidget(flowRow(tiles, 8, 8));
        }
        // The legend is added after both branches, so it also appears for a ward without beds. Its
        // squares carry the same kit and bedStatus properties as the real tiles, which keeps their
        // colours in step with them.
        QList<QWidget *> legend;
        for (const auto &[code, label] : QList<QPair<QString, QString>>{{QStringLiteral("available"), QStringLiteral("Available")},
                                                                       {QStringLiteral("occupied"), QStringLiteral("Occupied")},
                                                                       {QStringLiteral("reserved"), QStringLiteral("Reserved")},
                                                                       {QStringLiteral("maintenance"), QStringLiteral("Maintenance")}}) {
            auto *item = new QWidget;
            auto *h = new QHBoxLayout(item);
            h->setContentsMargins(0, 0, 0, 0);
            auto *square = new QFrame;
            square->setProperty("kit", QStringLiteral("bedTile"));
            square->setProperty("bedStatus", code);
            square->setFixedSize(12, 12);
            h->addWidget(square);
            h->addWidget(small(label));
            legend << item;
        }
        bc->addWidget(flowRow(legend, 16, 4));
        col->addWidget(webCard(box, 16));
    }
    return page;
}

// ---- dialogs ------------------------------------------------------------------------------------

QCoro::Task<void> InpatientScreen::_newWard()
{
    struct Form : WardForm
    {
        // These pointers turn null by themselves if the widgets are destroyed, which is what the
        // builder's first test relies on to know whether fields must be made.
        QPointer<TextField> count, prefix, start;
    };
    auto form = std::make_shared<Form>();
    BodyBuilder body = [this, form](std::function<void()> redraw) -> QWidget * {
        // The count field stands for all three bed fields. They are made once and reused, so a
        // redraw caused by typing does not wipe what was typed.
        if (!form->count) {
            const auto field = [redraw](const char *name) {
                auto *f = new TextField(1);
                f->setObjectName(QString::fromLatin1(name));
                QObject::connect(f, &TextField::textChanged, f, [redraw] { redraw(); });
                return f;
            };
            form->count = field("bedCount");
            form->count->setText(QStringLiteral("0"));
            form->prefix = field("bedPrefix");
            form->prefix->setHint(QStringLiteral("e.g. B"));
            form->start = field("bedStart");
            form->start->setText(QStringLiteral("1"));
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        // The empty object tells _wardFields that this is a new ward, which also makes typing in
        // the name field redraw the dialog.
        _wardFields(c, form, json::object(), redraw);
        c->addWidget(kitText(QStringLiteral("Beds (optional)"), TextRole::Value));
        auto *row = new QGridLayout;
        row->addWidget(small(QStringLiteral("Number of Beds")), 0, 0);
        row->addWidget(small(QStringLiteral("Bed Prefix")), 0, 1);
        row->addWidget(small(QStringLiteral("Start From")), 0, 2);
        row->addWidget(form->count, 1, 0);
        row->addWidget(form->prefix, 1, 1);
        row->addWidget(form->start, 1, 2);
        c->addLayout(row);
        // The preview runs the same three helpers on the same fields as the create action, so the
        // names listed here are the ones that get posted. Change both places together.
        const QStringList names = bedNames(form->prefix->text(), startFrom(form->start->text()), newWardBedCount(form->count->text()));
        QLabel *preview = kitText(newWardPreview(names), names.isEmpty() ? TextRole::Note : TextRole::Body);
        preview->setObjectName(QStringLiteral("bedPreview"));
        preview->setWordWrap(true);
        if (!names.isEmpty())
            preview->setProperty("tone", QStringLiteral("info"));
        c->addWidget(preview);
        return page;
    };
    Action create = [this, form]() -> QCoro::Task<void> {
        return discarded(_run([this, form]() -> QCoro::Task<void> {
            // The inner lambda captures nothing and takes the screen and the form as parameters.
            // Parameters are copied into the coroutine's own frame, while captures live in the
            // lambda object, which may be gone by the time the coroutine resumes after an await.
            return [](InpatientScreen *self, std::shared_ptr<Form> f) -> QCoro::Task<void> {
                // The names and the request body are read from the fields before the first await,
                // so what happens to the dialog during the requests can't change what is sent.
                const int n = newWardBedCount(f->count->text());
                const QStringList names = bedNames(f->prefix->text(), startFrom(f->start->text()), n);
                json::object body{{"name", f->name->text().toStdString()},
                                  {"wardType", f->type.toStdString()},
                                  {"dailyRate", textOrNull(f->rate->text())},
                                  {"location", textOrNull(f->location->text())},
                                  {"siteId", self->siteValue().toStdString()},
                                  {"totalBeds", n}};
                // The new ward's id comes from this reply and goes into each bed below, so this
                // request has to finish before the loop starts.
                auto posting = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/wards"), json::value(body)));
                const json::object ward = co_await std::move(posting);
                const QString wardId = str(ward, "id");
                // Each bed is a request of its own and is awaited before the next, so they are
                // created in the order of the preview.
                for (const QString &name : names) {
                    json::object bed{{"wardId", wardId.toStdString()}, {"bedNumber", name.toStdString()}, {"status", "AVAILABLE"}};
                    auto adding = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/beds"), json::value(bed)));
                    co_await std::move(adding);
                }
                auto reload = guarded(self, self->_loadWards());
                co_await std::move(reload);
            }(this, form);
        }, QStringLiteral("Ward created")));
    };
    // The last argument is the test for a usable name. It also covers the time before the body is
    // first built, when the name pointer is still null, and a name made of spaces alone does not
    // pass.
    auto shown = guarded(this, _dialog(QStringLiteral("Add New Ward"), body, QStringLiteral("Create Ward"), create, false,
                                       [form] { return form->name && !form->name->text().trimmed().isEmpty(); }));
    co_await std::move(shown);
}

QCoro::Task<void> InpatientScreen::_newBeds()
{
    // There is nothing to add to without a selected ward. The record is copied next, so the beds
    // go to the ward named in the dialog title even if another one is selected while the dialog is
    // open.
    if (!_selectedWard)
        co_return;
    const json::object ward = *_selectedWard;
    struct Form
    {
        QPointer<TextField> prefix, start, count;
    };
    auto form = std::make_shared<Form>();
    BodyBuilder body = [this, form](std::function<void()> redraw) -> QWidget * {
        if (!form->prefix) {
            const auto field = [redraw](const char *name, const QString &start) {
                auto *f = new TextField(1);
                f->setObjectName(QString::fromLatin1(name));
                // The starting text is set before the signal is connected, so filling the field
                // does not itself ask for a redraw.
                f->setText(start);
                QObject::connect(f, &TextField::textChanged, f, [redraw] { redraw(); });
                return f;
            };
            form->prefix = field("addPrefix", QString());
            form->prefix->setHint(QStringLiteral("e.g. B"));
            form->start = field("addStart", QStringLiteral("1"));
            form->count = field("addCount", QStringLiteral("1"));
        }
        QWidget *page = column(8);
        auto *c = columnOf(page);
        auto *grid = new QGridLayout;
        // Each entry is one grid column: title in row 0, field in row 1, caption in row 2. The
        // order here is the order on screen.
        const QList<std::tuple<QString, TextField *, QString>> cols{{QStringLiteral("Prefix"), form->prefix, QStringLiteral("Optional label")},
                                                                    {QStringLiteral("Start From"), form->start, QStringLiteral("First number")},
                                                                    {QStringLiteral("How Many"), form->count, QStringLiteral("Max 20")}};
        int i = 0;
        for (const auto &[title, field, caption] : cols) {
            grid->addWidget(lbl(title), 0, i);
            grid->addWidget(field, 1, i);
            grid->addWidget(small(caption), 2, i);
            ++i;
        }
        c->addLayout(grid);
        // The add action makes the same call, so the preview and the beds created agree as long as
        // both use addBedCount and not the new ward's newWardBedCount.
        const QStringList names = bedNames(form->prefix->text(), startFrom(form->start->text()), addBedCount(form->count->text()));
        QLabel *preview = kitText(QStringLiteral("Will create %1 bed%2:\n").arg(names.size()).arg(plural(names.size())) + names.join(QStringLiteral(", ")),
                                  TextRole::Body);
        preview->setObjectName(QStringLiteral("bedPreview"));
        preview->setProperty("tone", QStringLiteral("info"));
        // Asks Qt to paint this label's background from the style sheet, which the tone property
        // selects.
        preview->setAttribute(Qt::WA_StyledBackground);
        preview->setWordWrap(true);
        c->addWidget(preview);
        return page;
    };
    Action add = [this, form, ward]() -> QCoro::Task<void> {
        return discarded(_run([this, form, ward]() -> QCoro::Task<void> {
            return [](InpatientScreen *self, std::shared_ptr<Form> f, json::object w) -> QCoro::Task<void> {
                const QStringList names = bedNames(f->prefix->text(), startFrom(f->start->text()), addBedCount(f->count->text()));
                const QString wardId = str(w, "id");
                for (const QString &name : names) {
                    json::object bed{{"wardId", wardId.toStdString()}, {"bedNumber", name.toStdString()}, {"status", "AVAILABLE"}};
                    auto adding = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/beds"), json::value(bed)));
                    co_await std::move(adding);
                }
                // Both lists are fetched again: the grid needs the new tiles, and the ward cards
                // show a bed total that has just changed.
                auto beds = guarded(self, self->_loadBeds(wardId));
                co_await std::move(beds);
                auto wards = guarded(self, self->_loadWards());
                co_await std::move(wards);
            }(this, form, ward);
        }, QStringLiteral("Beds added")));
    };
    auto shown = guarded(this, _dialog(QStringLiteral("Add Beds to ") + str(ward, "name"), body, QStringLiteral("Add Bed"), add));
    co_await std::move(shown);
}

// The ward is taken by value because this is a coroutine: it must own the record across its
// awaits, when a reference to the caller's copy could already be dangling.
QCoro::Task<void> InpatientScreen::_editWard(json::object ward)
{
    struct Form : WardForm
    {
        QPointer<TextField> total;
        QPointer<QLabel> change;
    };
    auto form = std::make_shared<Form>();
    // The bed count when the dialog opened is the baseline for both the message and the save. A
    // change to 13 on a ward of 10 means three more beds, a change to 7 means three fewer.
    const qint64 current = _i(J(ward)["totalBeds"].value());
    BodyBuilder body = [this, form, ward, current](std::function<void()> redraw) -> QWidget * {
        if (!form->total) {
            form->total = new TextField(1);
            form->total->setObjectName(QStringLiteral("totalBeds"));
            form->total->setText(J(ward)["totalBeds"].has() ? str(ward, "totalBeds") : QStringLiteral("0"));
            form->total->setFixedWidth(110);
            QObject::connect(form->total, &TextField::textChanged, form->total, [redraw] { redraw(); });
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        // Passing the existing record fills the fields from it, and since it isn't empty, typing
        // in the name does not trigger a redraw here.
        _wardFields(c, form, ward, redraw);
        c->addWidget(kitText(QStringLiteral("Total Beds"), TextRole::Value));
        auto *row = new QHBoxLayout;
        row->addWidget(form->total);
        const QString message = resizeMessage(current, form->total->text());
        // The colour is picked from the wording of resizeMessage: a leading "+" is shown as
        // success, "Currently" as a plain note, and everything else as a warning. Rewording those
        // messages changes the colours.
        QLabel *change = kitText(message, message.startsWith(QLatin1Char('+')) ? TextRole::Success
                                          : message.startsWith(QStringLiteral("Currently")) ? TextRole::Note : TextRole::Warn);
        change->setObjectName(QStringLiteral("resizeMessage"));
        row->addWidget(change, 1);
        c->addLayout(row);
        c->addWidget(small(QStringLiteral("Occupied beds cannot be removed automatically")));
        return page;
    };
    Action save = [this, form, ward, current]() -> QCoro::Task<void> {
        return discarded(_run([this, form, ward, current]() -> QCoro::Task<void> {
            return [](InpatientScreen *self, std::shared_ptr<Form> f, json::object w, qint64 c) -> QCoro::Task<void> {
                const qint64 wanted = std::max<qint64>(0, strictWhole(f->total->text()).value_or(0));
                const QString id = str(w, "id");
                // The bed total is not part of this body. Growing and shrinking the ward happens
                // below by adding or deleting single beds.
                json::object body{{"name", f->name->text().toStdString()},
                                  {"wardType", f->type.toStdString()},
                                  {"dailyRate", textOrNull(f->rate->text())},
                                  {"location", textOrNull(f->location->text())}};
                auto patching = guarded(self, self->call(QStringLiteral("PATCH"), ApiPath("/api/wards/{}", id), json::value(body)));
                co_await std::move(patching);
                // Runs only when the ward grows. With c = 10 and wanted = 13, i goes from 0 to 2
                // and the beds are numbered 11, 12 and 13; with an equal or smaller total the loop
                // body never runs.
                for (qint64 i = 0; i < wanted - c; ++i) {
                    json::object bed{{"wardId", id.toStdString()}, {"bedNumber", QString::number(c + i + 1).toStdString()}, {"status", "AVAILABLE"}};
                    auto adding = guarded(self, self->call(QStringLiteral("POST"), ApiPath("/api/beds"), json::value(bed)));
                    co_await std::move(adding);
                }
                if (wanted < c) {
                    // The beds are read from the server instead of from _beds, because the ward
                    // being edited need not be the selected one and a bed may have been taken
                    // since the last load.
                    auto reading = guarded(self, self->call(QStringLiteral("GET"), ApiPath("/api/wards/{}/beds", id)));
                    const Records beds = rows(co_await std::move(reading));
                    QStringList candidates;
                    // Every bed that isn't occupied can be removed, including reserved ones and
                    // those under maintenance. They are taken in the order the server lists them.
                    for (const json::object &b : beds)
                        if (str(b, "status") != QLatin1String("OCCUPIED"))
                            candidates << str(b, "id");
                    // The removals stop at the number of free beds. Going from 10 to 6 with only 3
                    // unoccupied gives k = min(4, 3) = 3, and the toast then reports 3.
                    const qint64 k = std::min<qint64>(c - wanted, candidates.size());
                    for (qint64 i = 0; i < k; ++i) {
                        auto removing = guarded(self, self->call(QStringLiteral("DELETE"), ApiPath("/api/beds/{}", candidates[int(i)])));
                        co_await std::move(removing);
                    }
                    if (candidates.size() < c - wanted)
                        self->toast(QStringLiteral("Could only remove %1 beds — some are occupied.").arg(k));
                }
                auto wards = guarded(self, self->_loadWards());
                co_await std::move(wards);
                // The grid is reloaded only if the edited ward is still the selected one. Without
                // this test its beds could be loaded under another ward's heading.
                if (self->_selectedWard && str(*self->_selectedWard, "id") == id) {
                    auto beds = guarded(self, self->_loadBeds(id));
                    co_await std::move(beds);
                }
            }(this, form, ward, current);
        }, QStringLiteral("Ward updated")));
    };
    auto shown = guarded(this, _dialog(QStringLiteral("Edit Ward — ") + str(ward, "name"), body, QStringLiteral("Save Changes"), save));
    co_await std::move(shown);
}

// Edits the number and, where allowed, the status of one bed. Whether the status can be changed is
// settled once, from the record the dialog was opened with.
QCoro::Task<void> InpatientScreen::_editBed(json::object bed)
{
    struct Form
    {
        QPointer<TextField> number;
        QString status;
        bool fixed = false; // a status the dialog does not set (OCCUPIED above all) goes back unchanged
    };
    auto form = std::make_shared<Form>();
    form->status = str(bed, "status");
    // Starts as true and drops to false on the first match with a status the dialog offers.
    // RESERVED matches, so the combo box is shown; OCCUPIED matches none, stays fixed and is shown
    // as plain text.
    form->fixed = true;
    for (const auto &o : kBedStatuses)
        form->fixed = form->fixed && o.first != form->status;
    BodyBuilder body = [this, form, bed](std::function<void()> redraw) -> QWidget * {
        if (!form->number) {
            form->number = new TextField(1);
            form->number->setObjectName(QStringLiteral("bedNumberField"));
            form->number->setHint(QStringLiteral("e.g. B01"));
            form->number->setText(str(bed, "bedNumber"));
            QObject::connect(form->number, &TextField::textChanged, form->number, [redraw] { redraw(); });
        }
        QWidget *page = column(6);
        auto *c = columnOf(page);
        c->addWidget(lbl(QStringLiteral("Bed Number *")));
        c->addWidget(form->number);
        c->addWidget(lbl(QStringLiteral("Status")));
        if (form->fixed) {
            QLabel *fixed = kitText(form->status, TextRole::Value);
            fixed->setObjectName(QStringLiteral("bedStatusFixed"));
            c->addWidget(fixed);
        } else {
            // The pick is written to the form, since that is where the save action reads it and
            // where a rebuilt combo box takes its value from.
            QComboBox *status = _dd(form->status, kBedStatuses, [form, redraw](std::optional<QString> v) {
                form->status = *v;
                redraw();
            });
            status->setObjectName(QStringLiteral("bedStatusChoice"));
            c->addWidget(status);
        }
        c->addWidget(small(QStringLiteral("Note: \"Occupied\" status is set automatically when a patient is admitted.")));
        return page;
    };
    Action save = [this, form, bed]() -> QCoro::Task<void> {
        return discarded(_run([this, form, bed]() -> QCoro::Task<void> {
            return [](InpatientScreen *self, std::shared_ptr<Form> f, json::object b) -> QCoro::Task<void> {
                // The status is always sent. For a fixed one that is the value the record came
                // with, because nothing in the dialog writes to form->status in that case.
                json::object body{{"bedNumber", f->number->text().trimmed().toStdString()}, {"status", f->status.toStdString()}};
                auto patching = guarded(self, self->call(QStringLiteral("PATCH"), ApiPath("/api/beds/{}", str(b, "id")), json::value(body)));
                co_await std::move(patching);
                // The selection is read after the request has finished, so the grid reloads for
                // whichever ward is selected by then, and not at all if there is none.
                if (self->_selectedWard) {
                    auto beds = guarded(self, self->_loadBeds(str(*self->_selectedWard, "id")));
                    co_await std::move(beds);
                }
            }(this, form, bed);
        }, QStringLiteral("Bed updated")));
    };
    // The number is trimmed for this test just as it is for the request, so a number of spaces
    // alone does not pass.
    auto shown = guarded(this, _dialog(QStringLiteral("Edit Bed — ") + str(bed, "bedNumber"), body, QStringLiteral("Save Changes"), save, false,
                                       [form] { return form->number && !form->number->text().trimmed().isEmpty(); }));
    co_await std::move(shown);
}

QCoro::Task<void> InpatientScreen::_deleteBed(json::object bed)
{
    // An occupied bed is refused before the question is asked and without a request. The status
    // comes from the record the tile was built with.
    if (str(bed, "status") == QLatin1String("OCCUPIED")) {
        toast(QStringLiteral("Cannot delete: this bed is currently occupied by a patient."));
        co_return;
    }
    auto asking = guarded(this, ask(QString(), [](std::function<void()>) -> QWidget * {
        return kitText(QStringLiteral("Delete this bed? This cannot be undone."), TextRole::Body);
    }, QStringLiteral("OK")));
    // Anything but a yes ends the coroutine here, before a request is sent.
    if (!co_await std::move(asking))
        co_return;
    auto running = guarded(this, _run([this, bed]() -> QCoro::Task<void> {
        // The id is passed as a parameter so that the coroutine's frame holds its own copy; the
        // captured bed belongs to the outer lambda and must not be used after an await.
        return [](InpatientScreen *self, QString id) -> QCoro::Task<void> {
            auto removing = guarded(self, self->call(QStringLiteral("DELETE"), ApiPath("/api/beds/{}", id)));
            co_await std::move(removing);
            if (self->_selectedWard) {
                auto beds = guarded(self, self->_loadBeds(str(*self->_selectedWard, "id")));
                co_await std::move(beds);
            }
            // The ward cards are loaded again as well, because the deleted bed counted towards its
            // ward's total.
            auto wards = guarded(self, self->_loadWards());
            co_await std::move(wards);
        }(this, str(bed, "id"));
    }, QStringLiteral("Bed deleted")));
    co_await std::move(running);
}

// Asks first, deletes on the server, and only then touches local state, so a request that fails by
// throwing leaves the selection and its beds as they were.
QCoro::Task<void> InpatientScreen::_deleteWard(json::object ward)
{
    auto asking = guarded(this, ask(QString(), [](std::function<void()>) -> QWidget * {
        QLabel *text = kitText(QStringLiteral("Delete this ward? This will also remove all beds in it. Occupied beds will prevent deletion."),
                               TextRole::Body);
        text->setWordWrap(true);
        return text;
    }, QStringLiteral("OK")));
    if (!co_await std::move(asking))
        co_return;
    auto running = guarded(this, _run([this, ward]() -> QCoro::Task<void> {
        return [](InpatientScreen *self, QString id) -> QCoro::Task<void> {
            auto removing = guarded(self, self->call(QStringLiteral("DELETE"), ApiPath("/api/wards/{}", id)));
            co_await std::move(removing);
            // The selection and the beds are cleared together, and only if the deleted ward is the
            // one on show; another ward's panel stays untouched. The redraw takes the panel away
            // before the ward list is fetched again.
            if (self->_selectedWard && str(*self->_selectedWard, "id") == id) {
                self->_selectedWard.reset();
                self->_beds.clear();
                self->redraw();
            }
            // This runs whether or not the ward was selected, since its card has to leave the list
            // in both cases.
            auto wards = guarded(self, self->_loadWards());
            co_await std::move(wards);
        }(this, str(ward, "id"));
    }, QStringLiteral("Ward deleted")));
    co_await std::move(running);
}
