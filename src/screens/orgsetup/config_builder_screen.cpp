/*
 * Shows an admin page with three tabs, for picklists, forms and print templates, where records are
 * listed, created, edited, cloned and switched on or off. A change follows one path: an action
 * coroutine sends the request and, if it succeeded, awaits _reload, which reads the current tab's
 * lists again and has render build the whole view anew. The tab, site filter and chosen set live
 * in members that _reload reads, so they must be set before it is called. Overlapping reloads are
 * told apart by a ticket, and an overtaken one stores nothing. The editors keep their values in
 * shared pointers, because input callbacks, redraws and the save action all use them.
 */
#include "screens/orgsetup/config_builder_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/flow_row.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/orgsetup/setup_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

// Offered as buttons in the template editor, in this order. A press adds the text exactly as
// written here, and the preview does not fill it in.
const QStringList ConfigBuilderScreen::kPlaceholders = {
    QStringLiteral("{{hospital_name}}"), QStringLiteral("{{site_name}}"),      QStringLiteral("{{site_address}}"),
    QStringLiteral("{{date}}"),          QStringLiteral("{{time}}"),           QStringLiteral("{{printed_by}}"),
    QStringLiteral("{{patient_name}}"),  QStringLiteral("{{patient_phone}}"),  QStringLiteral("{{patient_email}}"),
    QStringLiteral("{{visit_code}}"),    QStringLiteral("{{visit_type}}"),     QStringLiteral("{{visit_status}}"),
    QStringLiteral("{{invoice_number}}"), QStringLiteral("{{invoice_status}}"), QStringLiteral("{{total_amount}}"),
    QStringLiteral("{{items}}"),
};

// These words are stored as a field's type and also shown in the type choice. The form editor
// compares with "select" and "multiselect" by their text, so renaming either one here must be done
// there too.
const QStringList ConfigBuilderScreen::kFieldTypes = {
    QStringLiteral("text"),   QStringLiteral("textarea"),    QStringLiteral("number"),   QStringLiteral("date"),
    QStringLiteral("select"), QStringLiteral("multiselect"), QStringLiteral("checkbox"),
};

namespace {

using SetupParts::iconButton;
using SetupParts::idOf;
using SetupParts::Redraw;

// The first text of each pair is stored and sent, the second is shown. "SITE" is also compared in
// siteIdFor and _siteField, which give a site to that scope alone.
const Options kScopes = {{QStringLiteral("ORG"), QStringLiteral("Organization")},
                         {QStringLiteral("SITE"), QStringLiteral("Site")},
                         {QStringLiteral("DEPARTMENT"), QStringLiteral("Department")}};
const Options kAppliesTo = {{QStringLiteral("VISIT"), QStringLiteral("Visit")},
                            {QStringLiteral("APPOINTMENT"), QStringLiteral("Appointment")},
                            {QStringLiteral("ADMISSION"), QStringLiteral("Admission")},
                            {QStringLiteral("IMAGING_REQUEST"), QStringLiteral("Imaging Request")}};

bool activeOf(const json::object &record)
{
    // The one reading of a record's on or off state: rows and cards draw from it, and the switch
    // actions send its opposite.
    return J(record)["is_active"].flag();
}

QLabel *darkOrLight(const QString &text, bool dark)
{
    // Dark is used for the badge of an active record and light for an inactive one. Site badges
    // are light in both cases.
    return dark ? webBadge(text, KitColors::ink, KitColors::white, false) : webBadge(text, KitColors::headerBg, KitColors::ink, false);
}

// Removes and deletes everything in a layout (a part of a dialog body drawn again).
void clearLayout(QLayout *layout)
{
    // takeAt hands over the item and gives null once the layout is empty, which ends the loop. The
    // item then has to be deleted here.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, because deleteLater waits for the event loop and the old widget
            // would otherwise stay visible beside its replacement. The delay matters when the
            // widget being removed is the one whose signal led here.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // A layout does not own the widgets placed in it, so those of a nested layout must be
            // cleared before it goes. The nested layout is itself the item, so the delete below
            // frees it.
            clearLayout(inner);
        }
        delete item;
    }
}

// A key input under the key rule: what the rule changes is put back at once, the caret at its end.
void keepKeyRule(TextField *key, std::function<void()> after)
{
    // Putting the ruled text back can signal a change again, but this ends after one more round: a
    // ruled key passes keyRule unchanged.
    QObject::connect(key, &TextField::textChanged, key, [key, after](const QString &typed) {
        const QString ruled = ConfigBuilderScreen::keyRule(typed);
        if (ruled != typed) {
            key->setText(ruled);
            if (key->lineEdit())
                key->lineEdit()->setCursorPosition(int(ruled.size()));
        }
        // The function may be empty, and calling an empty std::function throws.
        if (after)
            after();
    });
}

// A captioned text field added to an editor's form, named `name` and holding `text`.
TextField *addField(WebKit &kit, QVBoxLayout *form, const QString &caption, const QString &hint, const char *name, const QString &text)
{
    // Widgets are appended, so the order of the addField calls is the order on screen. The text is
    // set before the caller can connect to textChanged, so filling in a stored value does not set
    // off the caller's redraw.
    form->addWidget(kit.lbl(caption));
    TextField *field = kit.tf({.hint = hint});
    field->setObjectName(QString::fromLatin1(name));
    field->setText(text);
    form->addWidget(field);
    return field;
}

// The record's key at the top of each editor: typed only while the record is new, under the key
// rule, `after` told of each change.
TextField *addKeyField(WebKit &kit, QVBoxLayout *form, const QString &caption, const QString &hint, const QString &key,
                       bool creating, std::function<void()> after)
{
    // The stored key is filled in before the rule is connected, so an existing key is shown as it
    // is, even if it would not pass the rule today.
    TextField *field = addField(kit, form, caption, hint, "key", key);
    field->setEnabled(creating);
    keepKeyRule(field, std::move(after));
    return field;
}

} // namespace

ConfigBuilderScreen::ConfigBuilderScreen(DesktopApi *api, int initialTab, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_tab(std::clamp(initialTab, 0, 2))
{
    setObjectName(QStringLiteral("configBuilderScreen"));
    m_body = SetupParts::pageBody(this, 12);
    // Drawn once before anything is loaded, so the page has its tabs and empty lists while _boot
    // waits for the backend.
    render();
    spawn(this, _boot());
}

ConfigBuilderScreen::~ConfigBuilderScreen() = default;

// ---- Rules --------------------------------------------------------------------------------------

QString ConfigBuilderScreen::keyRule(const QString &text)
{
    // Capitals come first, so small letters are kept as capitals and not replaced. Other
    // characters each become an underscore: "Diagnosis codes-2" turns into "DIAGNOSIS_CODES_2",
    // and an accented letter becomes "_" as well.
    const QString upper = text.toUpper();
    QString out;
    out.reserve(upper.size());
    for (QChar c : upper)
        out += ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_'))
                   ? c
                   : QLatin1Char('_');
    return out;
}

QString ConfigBuilderScreen::fieldNameRule(const QString &text)
{
    // The same rule as for keys, but in small letters: "Tooth No." becomes "tooth_no_". Characters
    // are replaced and not dropped, so two different names can end up the same.
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    for (QChar c : lower)
        out += ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_'))
                   ? c
                   : QLatin1Char('_');
    return out;
}

json::value ConfigBuilderScreen::siteIdFor(const QString &scope, const QString &siteId)
{
    // The site counts for the SITE scope alone. A site picked before the scope was changed back to
    // ORG stays in the editor's memory but goes out as JSON null, as does a SITE record without a
    // choice.
    if (scope == QLatin1String("SITE") && !siteId.isEmpty())
        return json::value_from(siteId);
    return nullptr;
}

QString ConfigBuilderScreen::newFieldName(const std::vector<json::object> &fields)
{
    // Answers are filed by name: a new field never takes a name another field has.
    QSet<QString> used;
    for (const json::object &f : fields)
        used.insert(J(f)["name"].str());
    // Counting starts after the number of fields and goes up past taken names. With field_1 and
    // field_3 left after a removal, the size is 2, so field_3 is tried first, found taken, and
    // field_4 is returned. The loop ends because the used names are finite.
    for (std::size_t n = fields.size() + 1;; ++n) {
        const QString name = QStringLiteral("field_") + QString::number(n);
        if (!used.contains(name))
            return name;
    }
}

int ConfigBuilderScreen::fieldCount(const json::object &form)
{
    const J schema = J(form)["schema_json"];
    // A form without a schema object or without a list of fields counts as 0 fields, so its card
    // can still be drawn.
    if (!schema.isObject() || !schema["fields"].isList())
        return 0;
    return int(schema["fields"].size());
}

QString ConfigBuilderScreen::_site(const json::value *siteId) const
{
    const J id(siteId);
    // No site id gives an empty text. An id that is not among the loaded sites, or whose site has
    // no code, is shown as the id itself, so the badge is not blank.
    if (!id.has())
        return {};
    const QString text = id.str();
    for (const json::object &s : m_sites)
        if (idOf(s) == text) {
            const QString code = J(s)["code"].str();
            return code.isEmpty() ? text : code;
        }
    return text;
}

QString ConfigBuilderScreen::selectedSetId() const
{
    // Empty text stands for no chosen set. _reload compares this value before and after its wait,
    // and _picklists uses it to highlight the row.
    return m_selectedSet ? idOf(*m_selectedSet) : QString();
}

QString ConfigBuilderScreen::previewPath()
{
    // The name is fixed, so each preview replaces the one before it and files do not pile up in
    // the folder.
    return QDir(WebKit::privateTempDir()).filePath(QStringLiteral("template-preview.html"));
}

Query ConfigBuilderScreen::_q() const
{
    Query q;
    // "all" is the page's own word and is not sent: an unfiltered request simply has no siteId.
    if (m_filter != QLatin1String("all"))
        q.add(QStringLiteral("siteId"), m_filter);
    return q;
}

// ---- Loads --------------------------------------------------------------------------------------

QCoro::Task<void> ConfigBuilderScreen::_boot()
{
    // The sites come first because the render at the end of _reload takes the site filter and the
    // site codes from m_sites.
    co_await SetupParts::loadSites(*this, &m_sites);
    co_await _reload();
}

QCoro::Task<void> ConfigBuilderScreen::_reload()
{
    // Only the newest pass is shown: an older one that answers last would put one set's items
    // under another's title, or one tab's or site's lists under another.
    const LoadTicket::Ticket ticket = m_loads.take();
    ++m_reloads;
    // Counted down however the pass ends; the screen outlives its coroutines' resumption.
    const std::shared_ptr<void> done(nullptr, [self = QPointer<ConfigBuilderScreen>(this)](void *) {
        // A shared_ptr runs its deleter even when it holds a null pointer, so this is reached from
        // each co_return and also when an exception leaves the coroutine. The QPointer is null if
        // the screen has gone by then.
        if (self)
            --self->m_reloads;
    });
    // Tab and query are fixed before the first wait, so the answer is stored in the list it was
    // asked for even if the user has moved to another tab meanwhile.
    const int tab = m_tab;
    const Query q = _q();
    // A failed load leaves the lists as they were and shows the message above them.
    auto fail = [this](const std::exception_ptr &failure) {
        m_error = attemptMessage(failure);
        render();
    };
    if (tab == 0) {
        auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/config/picklists"), q));
        Outcome<json::object> got = co_await std::move(asking);
        // Overtaken by a newer pass: leave without touching a member or drawing, as the newer pass
        // will do both.
        if (!m_loads.isNewest(ticket))
            co_return;
        if (!got.value)
            co_return fail(got.failure);
        // The sets are stored before the items are asked for, so if reading the items fails, the
        // error is drawn together with the fresh sets.
        m_sets = rows(std::move(*got.value));
        if (m_selectedSet) {
            const QString set = selectedSetId();
            auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/config/picklists/{}/items", set)));
            Outcome<json::object> items = co_await std::move(reading);
            // Checked again because the second wait gives the user another chance to act. Both the
            // pass and the chosen set must still be the ones the items were read for.
            if (!m_loads.isNewest(ticket) || set != selectedSetId())
                co_return;
            if (!items.value)
                co_return fail(items.failure);
            m_items = rows(std::move(*items.value));
        }
    } else {
        // Forms and templates differ just in the path here and in the member that takes the rows
        // below, so one branch serves both tabs.
        auto asking = outcome(this, tab == 1 ? call(QStringLiteral("GET"), ApiPath("/api/admin/config/forms"), q)
                                             : call(QStringLiteral("GET"), ApiPath("/api/admin/config/print-templates"), q));
        Outcome<json::object> got = co_await std::move(asking);
        if (!m_loads.isNewest(ticket))
            co_return;
        if (!got.value)
            co_return fail(got.failure);
        (tab == 1 ? m_forms : m_templates) = rows(std::move(*got.value));
    }
    // An earlier message is cleared here, after all reads of the pass have succeeded, and not at
    // its start.
    m_error.reset();
    render();
}

// ---- Choices ------------------------------------------------------------------------------------

void ConfigBuilderScreen::setTab(int tab)
{
    // Out of range tabs are pulled in: -1 becomes 0 and 5 becomes 2. The tab is drawn at once from
    // the rows held since its last load, then again when the new ones arrive.
    m_tab = std::clamp(tab, 0, 2);
    render();
    spawn(this, _reload());
}

void ConfigBuilderScreen::setSiteFilter(const QString &filter)
{
    // Empty text is stored as "all", so that _q and the site choice have a single word for no
    // filter.
    m_filter = filter.isEmpty() ? QStringLiteral("all") : filter;
    render();
    spawn(this, _reload());
}

QCoro::Task<void> ConfigBuilderScreen::selectSet(json::object set)
{
    // Keeps a copy of the record, so the title does not depend on the row staying in m_sets. The
    // render before the wait highlights the row and shows the new title straight away.
    m_selectedSet = std::move(set);
    // Never the previous set's items (and their switches) under this set's title.
    m_items.clear();
    render();
    co_await _reload();
}

// ---- Picklist actions ---------------------------------------------------------------------------

QWidget *ConfigBuilderScreen::scopeChoice(std::shared_ptr<QString> scope, std::function<void()> redraw)
{
    // A cleared choice is ignored and the former scope stays. The new scope is written before the
    // redraw, since the redraw decides from it whether the site choice is shown.
    QComboBox *pick = dd(*scope, kScopes, [scope, redraw](std::optional<QString> v) {
        if (!v)
            return;
        *scope = *v;
        if (redraw)
            redraw();
    });
    pick->setObjectName(QStringLiteral("scope"));
    return pick;
}

QWidget *ConfigBuilderScreen::_siteField(const QString &scope, const QString &siteId, std::function<void(QString)> onChanged)
{
    // Null means there is nothing to draw, either because the scope has no site or because no
    // sites were loaded. Callers test for it before adding the widget.
    if (scope != QLatin1String("SITE") || m_sites.empty())
        return nullptr;
    QWidget *w = column(6);
    columnOf(w)->addWidget(lbl(QStringLiteral("Site")));
    Options sites;
    for (const json::object &s : m_sites)
        sites.append({idOf(s), J(s)["name"].str()});
    // A cleared choice is passed on as empty text, which siteIdFor later turns into null.
    QComboBox *pick = dd(siteId, sites, [onChanged](std::optional<QString> v) { onChanged(v.value_or(QString())); });
    pick->setObjectName(QStringLiteral("siteChoice"));
    columnOf(w)->addWidget(pick);
    return w;
}

WebKit::BodyBuilder ConfigBuilderScreen::_bodyWithSite(QWidget *body, const SetupParts::Redraw &redraw, QVBoxLayout *siteHolder,
                                                       std::shared_ptr<QString> scope, std::shared_ptr<QString> site,
                                                       std::function<void()> also)
{
    // The dialog calls the returned builder with its own redraw function. Storing that through the
    // shared pointer makes the Redraw copies already given to the input callbacks reach this
    // dialog.
    return [this, body, redraw = redraw.fn, siteHolder, scope, site, also](std::function<void()> r) -> QWidget * {
        *redraw = r;
        // Just the site part is made anew. The body itself is the same widget on each call, so
        // typed text and the caret in the other inputs survive a redraw.
        clearLayout(siteHolder);
        if (QWidget *w = _siteField(*scope, *site, [site](QString v) { *site = v; }))
            siteHolder->addWidget(w);
        // An extra step on each redraw; the template editor uses it to switch its preview button
        // on and off.
        if (also)
            also();
        return body;
    };
}

QCoro::Task<void> ConfigBuilderScreen::_newSet()
{
    auto scope = std::make_shared<QString>(QStringLiteral("ORG"));
    auto site = std::make_shared<QString>();
    // Made before the inputs, because their callbacks take copies of it. The copies share one
    // function, which gets its target when the dialog first builds its body.
    const Redraw again;
    QWidget *body = column(6);
    QVBoxLayout *form = columnOf(body);
    TextField *key = addKeyField(*this, form, QStringLiteral("Key (unique identifier)"), QStringLiteral("e.g. DIAGNOSIS_CODES"), QString(),
                                 true, again);
    TextField *name = addField(*this, form, QStringLiteral("Display Name"), QStringLiteral("e.g. Diagnosis Codes"), "name", QString());
    connect(name, &TextField::textChanged, body, again);
    form->addWidget(lbl(QStringLiteral("Scope")));
    form->addWidget(scopeChoice(scope, again));
    auto *siteHolder = new QVBoxLayout;
    form->addLayout(siteHolder);

    DialogOptions options;
    options.enabled = [key, name] { return !key->text().isEmpty() && !name->text().isEmpty(); };
    Action act = [this, key, name, scope, site]() -> QCoro::Task<void> {
        json::object payload = jobject({{"key", key->text()}, {"name", name->text()}, {"scope", *scope}});
        payload["siteId"] = siteIdFor(*scope, *site);
        // Without an id the record is saved as a new one. m_creating is the same holder that the
        // New, Add and Clone buttons are added to.
        auto saving = SetupParts::saveRecord(*this, QStringLiteral("/api/admin/config/picklists"), std::nullopt, payload,
                                             QStringLiteral("Picklist created"), &m_creating);
        // The list is read again after a successful save alone; after a failed one nothing has
        // changed to show.
        if (co_await std::move(saving))
            co_await _reload();
    };
    co_await guarded(this, dialog(QStringLiteral("New Picklist Set"), _bodyWithSite(body, again, siteHolder, scope, site),
                                  QStringLiteral("Create"), act, options));
}

QCoro::Task<void> ConfigBuilderScreen::addItem(QString value, QString label)
{
    // Without a chosen set, or with either text empty, the press does nothing and gives no
    // message.
    if (!m_selectedSet || value.isEmpty() || label.isEmpty())
        co_return;
    const QString set = selectedSetId();
    // The count of loaded items is used as the position, to put the new one last: with three items
    // it is sent as sortOrder 3.
    const int order = int(m_items.size());
    auto saving = guarded(this, runHeld(m_creating, [this, set, value, label, order]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/admin/config/picklists/{}/items", set),
                              jobject({{"value", value}, {"label", label}, {"sortOrder", order}})));
    }, QStringLiteral("Item added")));
    if (co_await std::move(saving))
        co_await _reload();
}

QCoro::Task<void> ConfigBuilderScreen::moveItem(json::object item, int by)
{
    // The new position is the item's own order moved by one step: a sort_order of 4 is sent as 3
    // for up and 5 for down.
    const int order = int(std::trunc(J(item)["sort_order"].num())) + by;
    const QString id = idOf(item);
    // A move that fails says nothing and changes nothing on screen.
    auto moving = guarded(this, attempt(this, [this, id, order]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/config/picklist-items/{}", id), jobject({{"sortOrder", order}})));
    }, [](const QString &) {}));
    if (co_await std::move(moving))
        co_await _reload();
}

QCoro::Task<void> ConfigBuilderScreen::switchItem(json::object item)
{
    // The target is worked out from the record as drawn, before any wait. A press therefore asks
    // for the opposite of what the user saw, and not for a blind toggle.
    const bool to = !activeOf(item);
    const QString id = idOf(item);
    auto switching = guarded(this, attempt(this, [this, id, to]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/config/picklist-items/{}", id), jobject({{"isActive", to}})));
    }, [](const QString &) {}));
    if (co_await std::move(switching))
        co_await _reload();
}

QCoro::Task<void> ConfigBuilderScreen::switchSet(json::object set)
{
    // The former state is read once and used twice: its opposite is sent, and it picks the message
    // for success.
    const bool was = activeOf(set);
    const QString id = idOf(set);
    auto switching = guarded(this, run([this, id, was]() -> QCoro::Task<void> {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/config/picklists/{}", id), jobject({{"isActive", !was}})));
    }, was ? QStringLiteral("Picklist disabled") : QStringLiteral("Picklist enabled")));
    if (co_await std::move(switching))
        co_await _reload();
}

// ---- Definition actions -------------------------------------------------------------------------

QCoro::Task<void> ConfigBuilderScreen::cloneDefinition(bool forms, json::object record)
{
    const QString id = idOf(record);
    // Cloning makes a record, so it runs under m_creating like the other creating actions. The
    // flag picks between the two paths, which otherwise work alike.
    auto cloning = guarded(this, runHeld(m_creating, [this, forms, id]() -> QCoro::Task<void> {
        if (forms)
            return discarded(call(QStringLiteral("POST"), ApiPath("/api/admin/config/forms/{}/version", id)));
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/admin/config/print-templates/{}/version", id)));
    }, QStringLiteral("New version created")));
    if (co_await std::move(cloning))
        co_await _reload();
}

QCoro::Task<void> ConfigBuilderScreen::switchDefinition(bool forms, json::object record)
{
    const bool was = activeOf(record);
    const QString id = idOf(record);
    // The new state is sent by itself as isActive, so title, schema or HTML are not written back
    // from a list that may be old.
    auto switching = guarded(this, run([this, forms, id, was]() -> QCoro::Task<void> {
        if (forms)
            return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/config/forms/{}", id), jobject({{"isActive", !was}})));
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/config/print-templates/{}", id), jobject({{"isActive", !was}})));
    }, was ? QStringLiteral("Disabled") : QStringLiteral("Enabled")));
    if (co_await std::move(switching))
        co_await _reload();
}

// ---- The form editor ----------------------------------------------------------------------------

namespace {

// What the form editor holds while it is open. Input callbacks write here and the drawing reads
// from here, so the field cards can be thrown away and rebuilt without loss; nothing reaches the
// backend before Save.
struct FormDraft
{
    QString scope = QStringLiteral("ORG");
    QString appliesTo = QStringLiteral("VISIT");
    QString site;
    // Whole JSON objects as loaded, edited one key at a time. Keys for which the editor has no
    // input are carried through and saved again.
    std::vector<json::object> fields;
};

void setText(json::object &entry, const char *key, const QString &value)
{
    entry[key] = json::value_from(value);
}

} // namespace

QCoro::Task<void> ConfigBuilderScreen::_form(std::optional<json::object> record)
{
    // The picklists the select fields can link to; without them only manual options are offered.
    Records choices;
    {
        // Asked without the site filter, so the links on offer do not depend on which site the
        // page is showing. The dialog opens after this answer, also when it is a failure.
        auto asking = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/config/picklists")));
        const Outcome<json::object> got = co_await std::move(asking);
        if (got.value)
            choices = rows(*got.value);
    }
    const bool creating = !record.has_value();
    auto draft = std::make_shared<FormDraft>();
    // A named object for r to read from. For a new form it is empty, so the lookups below find
    // nothing and the inputs start blank.
    const json::object start = creating ? json::object() : *record;
    const J r(start);
    if (!creating) {
        // A record without a scope or a target keeps the draft's defaults, ORG and VISIT.
        if (r["scope"].has())
            draft->scope = r["scope"].str();
        if (r["applies_to"].has())
            draft->appliesTo = r["applies_to"].str();
        const J schema = r["schema_json"];
        if (schema.isObject() && schema["fields"].isList())
            for (const json::object &f : schema["fields"].objects())
                draft->fields.push_back(f);
    }
    // The record's own site comes first, then the site the page is filtered by, then none. A new
    // form made while one site is filtered thus has that site ready once its scope is set to SITE.
    draft->site = r["site_id"].has() ? r["site_id"].str() : (m_filter != QLatin1String("all") ? m_filter : QString());

    const Redraw again;
    QWidget *body = column(6);
    QVBoxLayout *form = columnOf(body);
    TextField *key = addKeyField(*this, form, QStringLiteral("Key"), QStringLiteral("e.g. DENTAL_NOTE"), r["key"].str(), creating, again);
    TextField *title = addField(*this, form, QStringLiteral("Title"), QStringLiteral("e.g. Dental Note"), "title", r["title"].str());
    connect(title, &TextField::textChanged, body, again);
    TextField *description = addField(*this, form, QStringLiteral("Description"), QStringLiteral("Optional description"), "description",
                                      r["description"].str());
    form->addWidget(lbl(QStringLiteral("Scope")));
    auto scope = std::make_shared<QString>(draft->scope);
    form->addWidget(scopeChoice(scope, [draft, scope, again] {
        // Copied into the draft before the redraw, because drawFields reads the scope from the
        // draft to decide whether to show the site choice.
        draft->scope = *scope;
        again();
    }));
    form->addWidget(lbl(QStringLiteral("Applies To")));
    // No redraw here, as nothing else in the dialog depends on this choice.
    QComboBox *applies = dd(draft->appliesTo, kAppliesTo, [draft](std::optional<QString> v) {
        if (v)
            draft->appliesTo = *v;
    });
    applies->setObjectName(QStringLiteral("appliesTo"));
    form->addWidget(applies);
    auto *variable = new QVBoxLayout; // the site choice and the fields, drawn again on each redraw
    variable->setSpacing(8);
    form->addLayout(variable);

    // Rebuilds the site choice and all field cards from the draft. Typing a field's name or label
    // does not call for it, since a rebuild would delete the input under the user's caret.
    auto drawFields = [this, draft, choices, variable, again]() {
        clearLayout(variable);
        if (QWidget *w = _siteField(draft->scope, draft->site, [draft](QString v) { draft->site = v; }))
            variable->addWidget(w);
        auto *head = new QHBoxLayout;
        head->addWidget(kitText(QStringLiteral("Fields"), TextRole::Value), 1);
        QPushButton *add = btn(QStringLiteral("Add Field"), [draft, again] {
            json::object entry;
            // A new field starts with a free name, an empty label and the type text. It is added
            // to the draft first, so the redraw that follows includes its card.
            setText(entry, "name", newFieldName(draft->fields));
            setText(entry, "label", QString());
            setText(entry, "type", QStringLiteral("text"));
            draft->fields.push_back(std::move(entry));
            again();
        }, {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
        add->setObjectName(QStringLiteral("addField"));
        head->addWidget(add);
        variable->addLayout(head);
        if (draft->fields.empty()) {
            QLabel *none = kitText(QStringLiteral("No fields. Click \"Add Field\" to start."), TextRole::Hint);
            none->setObjectName(QStringLiteral("noFields"));
            variable->addWidget(none);
        }
        // The empty key stands for no link; choosing it stores an empty picklistKey in the field.
        Options picklists{{QString(), QStringLiteral("None (manual options)")}};
        // Disabled picklists are not offered as links.
        for (const json::object &s : choices)
            if (activeOf(s))
                picklists.append({J(s)["key"].str(), J(s)["name"].str()});
        Options types;
        for (const QString &t : kFieldTypes)
            types.append({t, t});
        for (std::size_t i = 0; i < draft->fields.size(); ++i) {
            // Used for drawing this card alone. The callbacks below capture the draft and the
            // index instead, because adding or removing a field can move the objects this view
            // reads.
            const J f(draft->fields[i]);
            auto *inner = new QWidget;
            auto *box = new QVBoxLayout(inner);
            box->setSpacing(6);
            auto *row = new QHBoxLayout;
            TextField *name = tf({.hint = QStringLiteral("field_name")});
            name->setObjectName(QStringLiteral("fieldName"));
            name->setText(f["name"].str());
            // The ruled name goes into the draft, not back into the input: typing "Tooth No"
            // leaves that text standing until the next redraw, while the draft already holds
            // "tooth_no".
            connect(name, &TextField::textChanged, name, [draft, i](const QString &t) {
                // The index was fixed when the card was drawn. After a removal the old cards exist
                // for a moment longer, and the check keeps a late change from writing past the
                // end.
                if (i < draft->fields.size())
                    setText(draft->fields[i], "name", fieldNameRule(t));
            });
            row->addWidget(name, 1);
            TextField *label = tf({.hint = QStringLiteral("Display Label")});
            label->setObjectName(QStringLiteral("fieldLabel"));
            label->setText(f["label"].str());
            connect(label, &TextField::textChanged, label, [draft, i](const QString &t) {
                if (i < draft->fields.size())
                    setText(draft->fields[i], "label", t);
            });
            row->addWidget(label, 1);
            const QString type = f["type"].str();
            QComboBox *typePick = dd(type, types, [draft, i, again](std::optional<QString> v) {
                if (i >= draft->fields.size())
                    return;
                setText(draft->fields[i], "type", v.value_or(QStringLiteral("text")));
                // Queued, because the redraw removes the very choice whose signal is being
                // handled. The call is tied to the application and not to this widget, so it is
                // still delivered if the widget goes first.
                QMetaObject::invokeMethod(qApp, again, Qt::QueuedConnection);
            });
            typePick->setObjectName(QStringLiteral("fieldType"));
            typePick->setFixedWidth(120);
            row->addWidget(typePick);
            QToolButton *bin = iconButton(KitIcons::icon(Icon::Trash, KitColors::red), QStringLiteral("Remove field"), QStringLiteral("removeField"));
            connect(bin, &QToolButton::clicked, bin, [draft, i, again] {
                // The later fields move down by one: with three fields, removing index 1 leaves
                // the former index 2 at 1. The redraw then makes cards whose callbacks hold the
                // new numbers.
                if (i < draft->fields.size())
                    draft->fields.erase(draft->fields.begin() + std::ptrdiff_t(i));
                QMetaObject::invokeMethod(qApp, again, Qt::QueuedConnection);
            });
            row->addWidget(bin);
            box->addLayout(row);
            // Just these two types can take their options from a picklist. The type was read when
            // the card was drawn, so the link appears or goes with the redraw that a type change
            // queues.
            if (type == QLatin1String("select") || type == QLatin1String("multiselect")) {
                box->addWidget(lbl(QStringLiteral("Link to Picklist")));
                QComboBox *link = dd(f["picklistKey"].str(), picklists, [draft, i, again](std::optional<QString> v) {
                    if (i >= draft->fields.size())
                        return;
                    setText(draft->fields[i], "picklistKey", v.value_or(QString()));
                    QMetaObject::invokeMethod(qApp, again, Qt::QueuedConnection);
                });
                link->setObjectName(QStringLiteral("picklist"));
                box->addWidget(link);
            }
            auto *required = new QCheckBox(QStringLiteral("Required"));
            required->setObjectName(QStringLiteral("required"));
            // Set before the signal is connected; otherwise drawing a required field would count
            // as a change and queue another redraw without end.
            required->setChecked(f["required"].flag());
            connect(required, &QCheckBox::toggled, required, [draft, i, again](bool on) {
                if (i >= draft->fields.size())
                    return;
                draft->fields[i]["required"] = on;
                QMetaObject::invokeMethod(qApp, again, Qt::QueuedConnection);
            });
            box->addWidget(required);
            QFrame *card = webCard(inner, 8);
            // Named by position, so the name belongs to the place in the list and passes to the
            // next field after a removal.
            card->setObjectName(QStringLiteral("field:") + QString::number(i));
            variable->addWidget(card);
        }
    };

    DialogOptions options;
    options.width = 640;
    // Key and title are needed; a form without fields can be saved.
    options.enabled = [key, title] { return !key->text().isEmpty() && !title->text().isEmpty(); };
    const std::optional<QString> id = creating ? std::nullopt : std::optional(idOf(*record));
    Action act = [this, creating, id, key, title, description, draft]() -> QCoro::Task<void> {
        // The order in the draft becomes the order in the saved schema.
        json::array list;
        for (const json::object &f : draft->fields)
            list.push_back(f);
        json::object payload = jobject({{"key", key->text()}, {"title", title->text()}, {"description", description->text()},
                                        {"scope", draft->scope}, {"appliesTo", draft->appliesTo}});
        payload["siteId"] = siteIdFor(draft->scope, draft->site);
        payload["schemaJson"] = json::object{{"fields", std::move(list)}};
        // Editing passes no holder, as m_creating is meant for actions that make a record.
        auto saving = SetupParts::saveRecord(*this, QStringLiteral("/api/admin/config/forms"), id, payload,
                                             creating ? QStringLiteral("Form created") : QStringLiteral("Form updated"),
                                             creating ? &m_creating : nullptr);
        if (co_await std::move(saving))
            co_await _reload();
    };
    co_await guarded(this, dialog(creating ? QStringLiteral("New Form") : QStringLiteral("Edit Form"),
                                  [body, redraw = again.fn, drawFields](std::function<void()> r) -> QWidget * {
                                      *redraw = r;
                                      drawFields();
                                      return body;
                                  },
                                  QStringLiteral("Save"), act, options));
}

// ---- The print template editor ------------------------------------------------------------------

void ConfigBuilderScreen::preview(const QString &html)
{
    QString path;
    try {
        // The path is worked out inside the try, so a failure to get the folder is reported like a
        // failed write.
        path = previewPath();
        QSaveFile file(path);
        // Open, write and commit share one failure path. QSaveFile puts the file in place at
        // commit, so a failed write leaves the previous preview untouched and no half page is
        // opened.
        if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    } catch (const std::exception &e) {
        toast(QStringLiteral("Preview failed: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Reached after the commit, when the file is complete and closed.
    openFile(path);
}

QCoro::Task<void> ConfigBuilderScreen::_tmpl(std::optional<json::object> record)
{
    const bool creating = !record.has_value();
    const json::object start = creating ? json::object() : *record;
    const J r(start);
    // Starting values follow the same order as in the form editor: the record's own, then the
    // page's filter for the site, with ORG as the scope of last resort.
    auto scope = std::make_shared<QString>(r["scope"].has() ? r["scope"].str() : QStringLiteral("ORG"));
    auto site = std::make_shared<QString>(r["site_id"].has() ? r["site_id"].str()
                                                             : (m_filter != QLatin1String("all") ? m_filter : QString()));
    const Redraw again;
    QWidget *body = column(6);
    QVBoxLayout *form = columnOf(body);
    TextField *key = addKeyField(*this, form, QStringLiteral("Key"), QStringLiteral("e.g. RECEIPT"), r["key"].str(), creating, again);
    TextField *name = addField(*this, form, QStringLiteral("Name"), QStringLiteral("e.g. Standard Receipt"), "name", r["name"].str());
    connect(name, &TextField::textChanged, body, again);
    form->addWidget(lbl(QStringLiteral("Scope")));
    form->addWidget(scopeChoice(scope, again));
    auto *siteHolder = new QVBoxLayout;
    form->addLayout(siteHolder);
    form->addWidget(lbl(QStringLiteral("Available Placeholders (tap to insert)")));
    // Made before the placeholder buttons, whose callbacks need its pointer, but added to the form
    // after them, so it stands below them on screen.
    TextField *html = tf({.hint = QStringLiteral("<html>..."), .lines = 12});
    html->setObjectName(QStringLiteral("html"));
    html->setText(r["template_html"].str());
    QList<QWidget *> chips;
    for (const QString &p : kPlaceholders) {
        // Appended at the end of the text, not at the caret.
        QPushButton *chip = btn(p, [html, p, again] {
            html->setText(html->text() + p);
            again();
        });
        chip->setObjectName(QStringLiteral("placeholder:") + p);
        chips << chip;
    }
    form->addWidget(flowRow(chips, 4, 4));
    form->addWidget(lbl(QStringLiteral("HTML Template")));
    // Each change redraws, so that Save and the preview button follow the text. The redraw keeps
    // this input, so typing is not interrupted.
    connect(html, &TextField::textChanged, body, again);
    form->addWidget(html);
    auto *previewRow = new QHBoxLayout;
    // Takes the text from the input, so unsaved changes are previewed too.
    QPushButton *show = btn(QStringLiteral("Preview in browser"), [this, html] { preview(html->text()); },
                            {.icon = KitIcons::icon(Icon::Eye, KitColors::ink)});
    show->setObjectName(QStringLiteral("preview"));
    previewRow->addWidget(show);
    QLabel *note = kitText(QStringLiteral("The website shows the preview inside the page; here it opens in your browser "
                                          "(placeholders are shown as typed)."),
                           TextRole::Hint);
    note->setWordWrap(true);
    previewRow->addWidget(note, 1);
    form->addLayout(previewRow);

    DialogOptions options;
    options.width = 640;
    options.enabled = [key, name, html] { return !key->text().isEmpty() && !name->text().isEmpty() && !html->text().isEmpty(); };
    // The id is set when editing, which makes the save an update of that record.
    const std::optional<QString> id = creating ? std::nullopt : std::optional(idOf(*record));
    Action act = [this, creating, id, key, name, html, scope, site]() -> QCoro::Task<void> {
        json::object payload = jobject({{"key", key->text()}, {"name", name->text()}, {"scope", *scope}, {"templateHtml", html->text()}});
        payload["siteId"] = siteIdFor(*scope, *site);
        auto saving = SetupParts::saveRecord(*this, QStringLiteral("/api/admin/config/print-templates"), id, payload,
                                             creating ? QStringLiteral("Template created") : QStringLiteral("Template updated"),
                                             creating ? &m_creating : nullptr);
        if (co_await std::move(saving))
            co_await _reload();
    };
    co_await guarded(this, dialog(creating ? QStringLiteral("New Template") : QStringLiteral("Edit Template"),
                                  _bodyWithSite(body, again, siteHolder, scope, site, [show, html] { show->setEnabled(!html->text().trimmed().isEmpty()); }),
                                  QStringLiteral("Save"), act, options));
}

// ---- Drawing ------------------------------------------------------------------------------------

QWidget *ConfigBuilderScreen::_siteSel()
{
    // With fewer than two sites there is nothing to filter by, and the callers leave the choice
    // out.
    if (m_sites.size() < 2)
        return nullptr;
    Options sites{{QStringLiteral("all"), QStringLiteral("All Sites")}};
    for (const json::object &s : m_sites)
        sites.append({idOf(s), J(s)["code"].str()});
    QComboBox *pick = dd(m_filter, sites, [this](std::optional<QString> v) {
        const QString filter = v.value_or(QStringLiteral("all"));
        // Queued, because setSiteFilter draws the page anew and would remove this choice while its
        // signal is being handled. With the screen as context, the call is dropped if the screen
        // is destroyed first.
        QMetaObject::invokeMethod(this, [this, filter] { setSiteFilter(filter); }, Qt::QueuedConnection);
    });
    pick->setObjectName(QStringLiteral("siteFilter"));
    pick->setFixedWidth(160);
    return pick;
}

QWidget *ConfigBuilderScreen::_picklists()
{
    auto *both = new QWidget;
    auto *row = new QHBoxLayout(both);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // The sets.
    QWidget *left = column(8);
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(QStringLiteral("Picklist Sets"), TextRole::ListTitle), 1);
    if (QWidget *sel = _siteSel())
        head->addWidget(sel);
    QPushButton *add = btn(QStringLiteral("New"), [this] { spawn(this, _newSet()); },
                           {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newSet"));
    // Each render makes new buttons, so each new one has to be added to the holder again.
    m_creating.add(add);
    head->addWidget(add);
    columnOf(left)->addLayout(head);
    if (m_sets.empty()) {
        QLabel *none = kitText(QStringLiteral("No picklists yet"), TextRole::Note);
        none->setObjectName(QStringLiteral("noSets"));
        columnOf(left)->addWidget(none);
    }
    const QString chosen = selectedSetId();
    for (const json::object &s : m_sets) {
        const J j(s);
        const bool active = activeOf(s);
        // The record is captured by value: a reload replaces m_sets, and a reference into it would
        // dangle.
        ListRow *setRow = listRow(j["name"].str(), j["key"].str(), [this, s] { spawn(this, selectSet(s)); });
        // The empty check keeps a row from being highlighted while no set is chosen.
        setRow->setHighlighted(!chosen.isEmpty() && idOf(s) == chosen);
        QLabel *scope = darkOrLight(j["scope"].str(), active);
        scope->setObjectName(QStringLiteral("scope"));
        setRow->addTrailing(scope);
        if (j["site_id"].has())
            setRow->addTrailing(darkOrLight(_site(j["site_id"].value()), false));
        // The icon shows the present state, while the text names what a press will do.
        QToolButton *sw = iconButton(KitIcons::icon(active ? Icon::Eye : Icon::Close, active ? KitColors::ink : KitColors::grey),
                                     active ? QStringLiteral("Disable") : QStringLiteral("Enable"), QStringLiteral("switch"));
        connect(sw, &QToolButton::clicked, this, [this, s] { spawn(this, switchSet(s)); });
        setRow->addTrailing(sw);
        QFrame *card = listCard({setRow});
        card->setObjectName(QStringLiteral("set:") + idOf(s));
        columnOf(left)->addWidget(card);
    }
    row->addWidget(webCard(left, 14), 1, Qt::AlignTop);

    // The items of the chosen set.
    QWidget *right = column(8);
    if (!m_selectedSet) {
        QLabel *none = kitText(QStringLiteral("Select a picklist set to manage its items"), TextRole::Hint);
        none->setAlignment(Qt::AlignCenter);
        none->setObjectName(QStringLiteral("noSet"));
        columnOf(right)->addWidget(none);
    } else {
        QLabel *title = kitText(QStringLiteral("Items in \"") + J(*m_selectedSet)["name"].str() + QLatin1Char('"'), TextRole::ListTitle);
        title->setObjectName(QStringLiteral("itemsTitle"));
        columnOf(right)->addWidget(title);
        auto *inputs = new QHBoxLayout;
        // Made anew with each render, so after an item is added and the list is read again both
        // inputs are empty for the next one.
        TextField *value = tf({.hint = QStringLiteral("Value (stored)")});
        value->setObjectName(QStringLiteral("itemValue"));
        inputs->addWidget(value, 1);
        TextField *label = tf({.hint = QStringLiteral("Label (displayed)")});
        label->setObjectName(QStringLiteral("itemLabel"));
        inputs->addWidget(label, 1);
        QPushButton *addItemBtn = btn(QStringLiteral("Add"), [this, value, label] { spawn(this, addItem(value->text(), label->text())); },
                                      {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
        addItemBtn->setObjectName(QStringLiteral("addItem"));
        m_creating.add(addItemBtn);
        inputs->addWidget(addItemBtn);
        columnOf(right)->addLayout(inputs);
        // Painted cards: a set of thousands of items costs no widget per item.
        Records shownItems;
        shownItems.reserve(m_items.size());
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            // The marks go on copies, because the button rule is given the record and not its
            // place in the list. Of three items the first has _first and the last has _last; a
            // single item has both, so neither move is possible.
            json::object item = m_items[i];
            item["_first"] = i == 0;
            item["_last"] = i + 1 == m_items.size();
            shownItems.push_back(std::move(item));
        }
        CardSpec spec;
        spec.title = [](const json::object &r) { return J(r)["label"].str(); };
        spec.lines = [](const json::object &r) { return QStringList{J(r)["value"].str()}; };
        spec.pills = [](const json::object &r) {
            // A pill is shown for inactive items alone, so the usual case stays quiet.
            return activeOf(r) ? QList<Pill>{} : QList<Pill>{Pill{QStringLiteral("Inactive"), KitColors::headerBg, KitColors::grey, false, {}}};
        };
        spec.buttons = [](const json::object &r) {
            // The positions are the contract with onButton below: 0 is up, 1 is down and 2 is the
            // switch. A button put in between would shift them.
            return QList<CardButton>{{QStringLiteral("Up"), !J(r)["_first"].flag()},
                                     {QStringLiteral("Down"), !J(r)["_last"].flag()},
                                     {activeOf(r) ? QStringLiteral("Disable") : QStringLiteral("Enable"), true}};
        };
        spec.onButton = [this](int, const json::object &r, int button) {
            json::object item = r;
            // The drawing marks are taken off again, so the actions get the record as it was
            // loaded.
            item.erase("_first");
            item.erase("_last");
            if (button == 2)
                spawn(this, switchItem(std::move(item)));
            else
                spawn(this, moveItem(std::move(item), button == 0 ? -1 : 1));
        };
        auto *list = new CardList(spec, std::move(shownItems));
        list->setObjectName(QStringLiteral("items"));
        list->setEmptyText(QStringLiteral("No items yet. Add one above."));
        // The list is as tall as its cards plus 4 pixels, within limits: 300 gives 304, an empty
        // list gets at least 80, and a long one stops at 560.
        list->setFixedHeight(std::clamp(list->cardsHeight() + 4, 80, 560));
        columnOf(right)->addWidget(list);
    }
    row->addWidget(webCard(right, 14), 1, Qt::AlignTop);
    return both;
}

QWidget *ConfigBuilderScreen::_cards(const QString &title, const QString &newLabel, std::function<void()> onNew, const Records &records,
                                     const char *titleKey, const QString &emptyText, std::function<void(json::object)> onEdit,
                                     bool forms)
{
    // Serves both the forms and the templates tab. The flag adds the target badge and the field
    // count for forms and picks the path for cloning and switching; titleKey names the member that
    // holds the heading.
    QWidget *w = column(10);
    auto *head = new QHBoxLayout;
    head->addWidget(kitText(title, TextRole::CardTitle), 1);
    if (QWidget *sel = _siteSel())
        head->addWidget(sel);
    QPushButton *add = btn(newLabel, std::move(onNew), {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    add->setObjectName(QStringLiteral("newDefinition"));
    m_creating.add(add);
    head->addWidget(add);
    columnOf(w)->addLayout(head);
    // Returns after the heading is in place, so the first record can be made from an empty tab.
    if (records.empty()) {
        QLabel *none = kitText(emptyText, TextRole::Note);
        none->setObjectName(QStringLiteral("noDefinitions"));
        columnOf(w)->addWidget(none);
        return w;
    }
    QList<QWidget *> cards;
    for (const json::object &rec : records) {
        const J j(rec);
        const bool active = activeOf(rec);
        auto *inner = new QWidget;
        auto *c = new QVBoxLayout(inner);
        c->setSpacing(6);
        auto *top = new QHBoxLayout;
        QLabel *name = kitText(j[QString::fromLatin1(titleKey)].str(), TextRole::ListTitle);
        name->setWordWrap(true);
        top->addWidget(name, 1);
        // The version badge carries the active state by its colour, as the scope badge does for
        // picklist sets.
        QLabel *version = darkOrLight(QStringLiteral("v") + j["version"].str(), active);
        version->setObjectName(QStringLiteral("version"));
        top->addWidget(version, 0, Qt::AlignTop);
        c->addLayout(top);
        c->addWidget(kitText(j["key"].str(), TextRole::Note));
        QList<QWidget *> badges{webBadge(j["scope"].str())};
        if (forms)
            badges << webBadge(j["applies_to"].str());
        if (j["site_id"].has())
            badges << darkOrLight(_site(j["site_id"].value()), false);
        c->addWidget(flowRow(badges, 6, 6));
        if (forms) {
            QLabel *count = kitText(QString::number(fieldCount(rec)) + QStringLiteral(" fields"), TextRole::Hint);
            count->setObjectName(QStringLiteral("fieldCount"));
            c->addWidget(count);
        }
        auto *actions = new QHBoxLayout;
        // The callback holds its own copy of the record, so it does not depend on the list that a
        // later reload replaces.
        QPushButton *edit = btn(QStringLiteral("Edit"), [onEdit, rec] { onEdit(rec); }, {.icon = KitIcons::icon(Icon::Pencil, KitColors::ink)});
        edit->setObjectName(QStringLiteral("edit"));
        actions->addWidget(edit);
        QPushButton *clone = btn(QStringLiteral("Clone"), [this, forms, rec] { spawn(this, cloneDefinition(forms, rec)); },
                                 {.icon = KitIcons::icon(Icon::Copy, KitColors::ink)});
        clone->setObjectName(QStringLiteral("clone"));
        // Clone joins the holder because it makes a record; the edit and switch buttons beside it
        // do not.
        m_creating.add(clone);
        actions->addWidget(clone);
        QPushButton *sw = btn(active ? QStringLiteral("Disable") : QStringLiteral("Enable"),
                              [this, forms, rec] { spawn(this, switchDefinition(forms, rec)); });
        sw->setObjectName(QStringLiteral("switch"));
        actions->addWidget(sw);
        actions->addStretch(1);
        c->addLayout(actions);
        QFrame *card = webCard(inner, 12);
        // One width for all cards, so they line up in columns when the row wraps.
        card->setFixedWidth(320);
        card->setObjectName(QStringLiteral("definition:") + idOf(rec));
        cards << card;
    }
    columnOf(w)->addWidget(flowRow(cards, 12, 12));
    return w;
}

void ConfigBuilderScreen::render()
{
    // The new view is built completely before it takes the place of the old one. Nothing typed
    // into the old view is carried over, so lasting choices must be kept in members.
    QWidget *view = column(12);
    QVBoxLayout *page = columnOf(view);
    MessageBar *bar = messageBar(m_error);
    bar->setObjectName(QStringLiteral("message"));
    page->addWidget(bar);
    // The change of tab is queued, because setTab renders and would remove the tab bar while its
    // signal is being handled.
    page->addWidget(webTabs({QStringLiteral("Picklists"), QStringLiteral("Forms"), QStringLiteral("Print Templates")}, m_tab,
                            [this](int i) { QMetaObject::invokeMethod(this, [this, i] { setTab(i); }, Qt::QueuedConnection); }));
    // Just the current tab is built; the rows of the others wait in their members.
    if (m_tab == 0)
        page->addWidget(_picklists());
    else if (m_tab == 1)
        page->addWidget(_cards(QStringLiteral("Custom Form Definitions"), QStringLiteral("New Form"),
                               [this] { spawn(this, _form(std::nullopt)); }, m_forms, "title", QStringLiteral("No forms yet"),
                               [this](json::object r) { spawn(this, _form(std::move(r))); }, true));
    else
        page->addWidget(_cards(QStringLiteral("Print Templates"), QStringLiteral("New Template"),
                               [this] { spawn(this, _tmpl(std::nullopt)); }, m_templates, "name", QStringLiteral("No templates yet"),
                               [this](json::object r) { spawn(this, _tmpl(std::move(r))); }, false));
    // The returned view is kept so that the next render can hand it over as the one to replace.
    m_content = swapView(m_body, m_content, view);
}
