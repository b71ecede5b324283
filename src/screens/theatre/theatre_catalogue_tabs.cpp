// The theatre page's Theatres and Procedures tabs: the site's theatre rooms and its procedure
// catalogue, each with its "Add" form.
#include "screens/theatre/theatre_screen.h"

#include "core/api/desktop_api.h"
#include "core/money.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/patient_picker.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/theatre/safety_panel.h"
#include "screens/theatre/safety_settings.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace {

using TheatreFormat::money;
using TheatreFormat::spreadRow;

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }
bool isTrue(const json::object &record, const char *key) { return J(record)[key].flag(); }

QWidget *hdr(const QString &title) { return kitText(title, TextRole::CardTitle); }

// A yes/no badge without outline: "Active" on blue, otherwise `off` on pale blue-grey.
QLabel *activeBadge(bool active, const QString &off)
{
    return active ? toneBadge(QStringLiteral("Active"), KitColors::Tones::theatreActive)
                  : toneBadge(off, KitColors::Tones::theatreInactive);
}

} // namespace

// Keeps the procedures whose name, code or short name contains the search text, ignoring case and
// keeping their order: "app" finds "Appendectomy". An empty search returns the whole list, and
// spaces in the search count as typed.
Records TheatreScreen::shownProcedures(const Records &procedures, const QString &search)
{
    if (search.isEmpty())
        return procedures;
    // Lowered once here, while each field is lowered as it is compared.
    const QString needle = search.toLower();
    Records shown;
    for (const json::object &p : procedures) {
        if (text(p, "name").toLower().contains(needle) || text(p, "code").toLower().contains(needle)
            || text(p, "short_name").toLower().contains(needle))
            shown.push_back(p);
    }
    return shown;
}

// ---- Writes ----------------------------------------------------------------------------------------

QCoro::Task<void> TheatreScreen::_addTheatre()
{
    auto asking = guarded(this, _form(QStringLiteral("Add Theatre Room"),
                                      {{QStringLiteral("name"), QStringLiteral("Theatre Name"), QStringLiteral("e.g. Main Theatre, Minor Theatre")}},
                                      QStringLiteral("Add Theatre")));
    const std::optional<QHash<QString, QString>> form = co_await std::move(asking);
    // Closing the form without an answer ends here, before any request.
    if (!form)
        co_return;
    json::object body;
    body["name"] = json::value_from(form->value(QStringLiteral("name")).trimmed());
    // With no site known the field is still sent, as an explicit null.
    body["siteId"] = m_siteId ? json::value_from(*m_siteId) : json::value(nullptr);
    // The body is captured by value, so the request has its own copy while it is under way.
    const bool ok = co_await write([this, body]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("POST"), "/api/theatre/theatres", json::value(body));
    }, QStringLiteral("Theatre created"));
    // Only the rooms have changed, so only they are loaded again, and only after a successful
    // write.
    if (ok)
        co_await _loadTheatres();
}

// Uses a dialog with its own body, because the note under the scope choice changes with that
// choice. The body function runs again on each redraw, so whatever must survive one is kept in the
// shared Form.
QCoro::Task<void> TheatreScreen::_addProcedure()
{
    // The text fields are widgets that the dialog may destroy, so they are held by pointers that
    // turn null when that happens. The scope is kept as a plain value because its drop-down is
    // made anew on each redraw.
    struct Form
    {
        QPointer<TextField> name;
        QPointer<TextField> duration;
        QString scope = QStringLiteral("site");
    };
    auto form = std::make_shared<Form>();
    auto shown = guarded(this, ask(QStringLiteral("Add Procedure"), [this, form](std::function<void()> redraw) -> QWidget * {
        QWidget *body = column(6);
        QVBoxLayout *layout = columnOf(body);
        // The fields are made on the first run only and placed in the new body on later ones.
        // Making them again would lose the typed text and the cursor at every key press, since
        // typing a name triggers a redraw.
        if (!form->name) {
            // Nothing in this body depends on the typed name. The redraw is for the dialog's
            // enabled condition, which asks for a name that is more than spaces.
            form->name = tf(TfOptions{.hint = QStringLiteral("e.g. Appendectomy, C-Section"),
                                      .onChanged = [redraw](const QString &) { redraw(); }});
            form->name->setObjectName(QStringLiteral("procedureName"));
            form->duration = tf(TfOptions{.number = true});
            form->duration->setText(QStringLiteral("60"));
            form->duration->setObjectName(QStringLiteral("procedureDuration"));
        }
        layout->addWidget(lbl(QStringLiteral("Procedure Name")));
        layout->addWidget(form->name);
        layout->addWidget(lbl(QStringLiteral("Standard Duration (minutes)")));
        layout->addWidget(form->duration);
        layout->addWidget(lbl(QStringLiteral("Site Scope")));
        // The drop-down starts from the stored scope, so the choice survives the redraw it causes.
        // A change without a value leaves the stored scope as it was.
        QComboBox *scope = dd(form->scope, {{QStringLiteral("site"), QStringLiteral("This site only")}, {QStringLiteral("org"), QStringLiteral("All sites (org-wide)")}},
                              [form, redraw](std::optional<QString> v) {
                                  if (v)
                                      form->scope = *v;
                                  redraw();
                              });
        scope->setObjectName(QStringLiteral("procedureScope"));
        layout->addWidget(scope);
        layout->addWidget(kitText(form->scope == QLatin1String("site") ? QStringLiteral("Procedure will only appear for bookings at this site.")
                                                                        : QStringLiteral("Procedure will be available across all sites in the organisation."),
                                  TextRole::Note));
        return body;
    }, QStringLiteral("Add Procedure"), DialogOptions{.enabled = [form] { return form->name && !form->name->text().trimmed().isEmpty(); }}));
    // The dialog is awaited first and the name field tested afterwards, because the values are
    // read from the widgets themselves once the dialog has been answered. The duration field was
    // made together with the name field, so one test stands for both.
    if (!co_await std::move(shown) || !form->name)
        co_return;
    // A blank, unreadable or overflowing duration becomes 60, the figure the field started with;
    // "45" is sent as 45.
    bool ok = false;
    qint64 minutes = form->duration->text().trimmed().toLongLong(&ok);
    if (!ok)
        minutes = 60;
    json::object body;
    body["name"] = json::value_from(form->name->text().trimmed());
    body["standardDurationMinutes"] = minutes;
    // The site's id is sent only for the "site" scope with a site known; in the other cases the
    // field is null. The Scope column below labels a procedure without a site_id "All Sites".
    body["siteId"] = form->scope == QLatin1String("site") && m_siteId ? json::value_from(*m_siteId) : json::value(nullptr);
    const bool sent = co_await write([this, body]() -> QCoro::Task<void> {
        co_await call(QStringLiteral("POST"), "/api/theatre/procedures", json::value(body));
    }, QStringLiteral("Procedure created"));
    if (sent)
        co_await _loadProcs();
}

// ---- Views -----------------------------------------------------------------------------------------

QWidget *TheatreScreen::theatresTab()
{
    // Draws from the rooms already loaded. With none, the hint takes the place of the cards, and
    // the Add button above it stays.
    QWidget *tab = column(10);
    tab->setObjectName(QStringLiteral("theatresTab"));
    QVBoxLayout *layout = columnOf(tab);
    QPushButton *add = guardedButton(btn(QStringLiteral("Add Theatre"), [this] { spawn(this, _addTheatre()); },
                                         BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)}));
    add->setObjectName(QStringLiteral("addTheatre"));
    layout->addWidget(spreadRow({hdr(QStringLiteral("Theatre Rooms"))}, {add}));
    if (m_theatres.empty()) {
        QLabel *empty = center(QStringLiteral("No theatre rooms added yet. Click \"Add Theatre\" above to create your operating theatre rooms "
                                              "(e.g. Main Theatre, Minor Theatre). Site Admins and Doctors can add theatres."));
        empty->setWordWrap(true);
        empty->setObjectName(QStringLiteral("emptyTheatres"));
        layout->addWidget(empty);
        return tab;
    }
    for (const json::object &room : m_theatres) {
        QLabel *name = kitText(text(room, "name"), TextRole::Value);
        QWidget *line = spreadRow({name}, {activeBadge(isTrue(room, "is_active"), QStringLiteral("Inactive"))});
        layout->addWidget(webCard(line, 12));
    }
    return tab;
}

// Draws the loaded catalogue, narrowed by the current search. The filtering is done here on the
// list in memory, so a search needs no request.
QWidget *TheatreScreen::proceduresTab()
{
    QWidget *tab = column(10);
    tab->setObjectName(QStringLiteral("proceduresTab"));
    QVBoxLayout *layout = columnOf(tab);
    QPushButton *add = guardedButton(btn(QStringLiteral("Add Procedure"), [this] { spawn(this, _addProcedure()); },
                                         BtnOptions{.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)}));
    add->setObjectName(QStringLiteral("addProcedure"));
    layout->addWidget(spreadRow({hdr(QStringLiteral("Procedure Catalog"))}, {add}));
    // Tests the whole catalogue and not the search result, so a search that finds nothing keeps
    // its field on screen and reads, for example, "0 of 12".
    if (m_procedures.empty()) {
        QLabel *empty = center(QStringLiteral("No surgical procedures added yet for this site. Click \"Add Procedure\" above to create procedures "
                                              "(e.g. Appendectomy, C-Section, Hernia Repair)."));
        empty->setWordWrap(true);
        empty->setObjectName(QStringLiteral("emptyProcedures"));
        layout->addWidget(empty);
        return tab;
    }
    // The field outlives the redraws, so its text is set only when it differs; setting it each
    // time would throw the cursor to the end while someone is typing.
    if (m_searchField->text() != m_search)
        m_searchField->setText(m_search);
    // Moving the field into a new tab changes its parent, which hides it in Qt, hence the explicit
    // show.
    m_searchField->show();
    layout->addWidget(m_searchField, 0, Qt::AlignLeft);
    const Records shown = shownProcedures(m_procedures, m_search);
    QLabel *count = kitText(QStringLiteral("%1 of %2 procedure(s) for this site").arg(shown.size()).arg(m_procedures.size()), TextRole::Hint);
    count->setObjectName(QStringLiteral("procedureCount"));
    layout->addWidget(count);
    QList<Column> columns = {
        Column{.header = QStringLiteral("Procedure"), .flex = 3, .text = [](const json::object &p) {
                   // The code follows in square brackets where there is one, as in "Appendectomy
                   // [APP]".
                   return text(p, "name") + (J(p)["code"].has() ? QStringLiteral("  [") + text(p, "code") + QLatin1Char(']') : QString());
               }, .bold = true},
        Column{.header = QStringLiteral("Price"), .flex = 2, .text = [](const json::object &p) {
                   // A price that is not above zero leaves the cell blank instead of showing "UGX
                   // 0".
                   return Money::of(jf(p, "price")).isPositive() ? QStringLiteral("UGX ") + money(jf(p, "price")) : QString();
               }},
        Column{.header = QStringLiteral("Scope"), .flex = 1, .text = [](const json::object &p) {
                   return J(p)["site_id"].has() ? QStringLiteral("This Site") : QStringLiteral("All Sites");
               }, .kind = CellKind::Badge, .badgeColors = [](const json::object &p) {
                   // Text and colours are worked out separately, so this test has to stay the same
                   // as the one that picks the label.
                   const KitColors::Tone &t = J(p)["site_id"].has() ? KitColors::Tones::theatreThisSite : KitColors::Tones::theatreAllSites;
                   return QPair<QColor, QColor>(t.bg, t.fg);
               }},
        Column{.header = QStringLiteral("Status"), .flex = 1, .text = [](const json::object &p) {
                   // The same is_active field reads "Hidden" here and "Inactive" on a theatre
                   // room.
                   return isTrue(p, "is_active") ? QStringLiteral("Active") : QStringLiteral("Hidden");
               }, .kind = CellKind::Badge, .badgeColors = [](const json::object &p) {
                   const KitColors::Tone &t = isTrue(p, "is_active") ? KitColors::Tones::theatreActive : KitColors::Tones::theatreInactive;
                   return QPair<QColor, QColor>(t.bg, t.fg);
               }},
    };
    RecordsTable *list = table(columns, shown);
    list->setObjectName(QStringLiteral("procedures"));
    layout->addWidget(list);
    return tab;
}
