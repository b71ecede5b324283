/*
 * Builds an assessment form from a template the server sends for one service, posts the answers as
 * a final record and lists the patient's earlier records of that service. Templates and records
 * load separately, and each reply redraws the tab. Answers live in two places: ticks and choices
 * in m_stored, typed text in the fields of m_texts; data joins them when saving. The text fields
 * are kept across redraws, while the other controls are made anew and filled from m_stored.
 * Choosing a template or completing a save empties both places.
 */
#include "screens/theatre/specialty_assess.h"

#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/theatre/theatre_format.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using TheatreFormat::labelled;
using TheatreFormat::lineRow;

namespace {

QString text(const json::object &record, const char *key) { return jtext(jf(record, key)); }

} // namespace

// m_service has to be set before the loads start, as one sends it in the query and the other
// filters by it. The replies may land in either order, because each writes its own members.
SpecialtyAssess::SpecialtyAssess(SpecialtyScreen *page, json::object patient, QString service, bool canWrite, QWidget *parent)
    : SpecialtyTab(page, std::move(patient), canWrite, parent), m_service(std::move(service))
{
    rebuild();
    spawn(this, _loadTemplates());
    spawn(this, _loadRecords());
}

// Typed text wins over a stored value of the same name, and an empty text adds nothing. A stored
// smoker = true with the texts weight "70" and notes "" gives smoker true and weight "70", without
// a notes key. Numbers stay text here too.
json::object SpecialtyAssess::dataOf(const json::object &stored, const QList<QPair<QString, QString>> &texts)
{
    json::object data = stored;
    for (const auto &[name, typed] : texts)
        if (!typed.isEmpty())
            data[name.toStdString()] = typed.toStdString();
    return data;
}

json::object SpecialtyAssess::data() const
{
    QList<QPair<QString, QString>> texts;
    for (const auto &[name, field] : m_texts)
        texts.append({name, field->text()});
    return dataOf(m_stored, texts);
}

QCoro::Task<void> SpecialtyAssess::_loadTemplates()
{
    auto got = outcome(this, call(QStringLiteral("GET"), "/api/specialty/templates", std::nullopt, Query{{QStringLiteral("specialty"), m_service}}));
    Outcome<json::object> reply = co_await std::move(got);
    if (!reply.value)
        co_return;
    m_templates = rows(*reply.value);
    // The first template is chosen to begin with. With an empty list the key is empty and selected
    // finds nothing, so the form has no fields.
    m_key = m_templates.empty() ? QString() : text(m_templates.front(), "key");
    rebuild();
}

QCoro::Task<void> SpecialtyAssess::_loadRecords()
{
    auto got = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/specialty/patients/{}/records", m_pid)));
    Outcome<json::object> reply = co_await std::move(got);
    if (!reply.value)
        co_return;
    // The old rows are dropped only once a reply is there, so a failed load leaves the list
    // standing. The reply is then narrowed to the records of this service.
    m_records.clear();
    for (const json::object &r : jl(jf(*reply.value, "records")))
        if (text(r, "specialty") == m_service)
            m_records.push_back(r);
    rebuild();
}

// The pointer leads into m_templates, so it is good only until that list is replaced; use it at
// once and do not hold it across a co_await.
const json::object *SpecialtyAssess::selected() const
{
    for (const json::object &t : m_templates)
        if (text(t, "key") == m_key)
            return &t;
    return nullptr;
}

void SpecialtyAssess::choose(const QString &key)
{
    m_key = key;
    // Both stores are emptied, because m_texts keeps the fields of templates chosen earlier and
    // data reads them all. Without this, answers to the former template would be sent with the new
    // one.
    m_stored.clear();
    for (const auto &[name, field] : m_texts)
        field->setText(QString());
    rebuild();
}

// Does not redraw: the control that reports the change already shows it, and the value is kept for
// the next rebuild and for saving.
void SpecialtyAssess::setStored(const QString &name, json::value value)
{
    m_stored[name.toStdString()] = std::move(value);
}

// Fields are found by name alone, so a name that comes up again in another template gets the same
// field back.
TextField *SpecialtyAssess::textField(const QString &name)
{
    for (const auto &[n, field] : m_texts)
        if (n == name)
            return field;
    return nullptr;
}

// Makes the control for one template field. A type that is not handled by name, or is missing,
// ends up as a one-line text field.
QWidget *SpecialtyAssess::fieldControl(const json::object &field)
{
    const QString name = text(field, "name");
    const QString type = text(field, "type");
    const QString label = text(field, "label") + (J(field)["required"].flag() ? QStringLiteral(" *") : QString());
    if (type == QLatin1String("checkbox")) {
        auto *box = new TickBox(label);
        box->setObjectName(QStringLiteral("field:") + name);
        // Set before the signal is connected, so restoring a tick does not write to m_stored. A
        // box the user never touched therefore stays out of the saved data.
        box->setChecked(J(m_stored)[name].flag());
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) { setStored(name, on); });
        return box;
    }
    if (type == QLatin1String("select")) {
        // The dash stands for no choice. Picking it after another option stores an empty string,
        // which is sent, unlike an empty text field.
        Options options{{QString(), QStringLiteral("-")}};
        // If options is missing or is not a list, the dash is the only entry.
        for (const json::value &o : J(field)["options"].value() && J(field)["options"].isList() ? J(field)["options"].value()->get_array() : json::array())
            options.append({J(o).str(), J(o).str()});
        const QString current = J(m_stored)[name].str();
        QComboBox *choice = m_page->dd(current, options, [this, name](std::optional<QString> v) {
            setStored(name, json::value(v.value_or(QString()).toStdString()));
        });
        choice->setObjectName(QStringLiteral("field:") + name);
        return labelled(label, choice);
    }
    TextField *input = textField(name);
    // Made the first time the name comes up and then reused, so the typed text survives redraws.
    if (!input) {
        const int lines = type == QLatin1String("textarea") ? 3 : 1;
        input = m_page->tf(WebKit::TfOptions{.lines = lines, .number = type == QLatin1String("number")});
        input->setParent(this);
        m_texts.append({name, input});
    }
    input->setObjectName(QStringLiteral("field:") + name);
    input->show();
    if (type == QLatin1String("date")) {
        // Typing is blocked, so the date comes from the picker only.
        input->setReadOnly(true);
        input->setHint(QStringLiteral("Pick a date"));
        QWidget *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(input, 1);
        const QPointer<TextField> kept(input);
        QPushButton *pick = m_page->btn(QStringLiteral("📅"), [this, kept] {
            // The pointer and the context are passed as parameters, not captured. A coroutine
            // keeps its parameters in its own frame, but captures belong to the lambda object,
            // which is gone at the end of this statement while the picker is still open.
            if (kept)
                spawn(this, [](QPointer<TextField> f, QWidget *ctx) -> QCoro::Task<void> {
                    co_await pickDateInto(ctx, f.data());
                }(kept, this));
        });
        pick->setObjectName(QStringLiteral("pick:") + name);
        pick->setToolTip(QStringLiteral("Pick a date"));
        pick->setAccessibleName(QStringLiteral("Pick a date"));
        h->addWidget(pick);
        return labelled(label, row);
    }
    return labelled(label, input);
}

QCoro::Task<void> SpecialtyAssess::save()
{
    // The answers are collected before the request starts, so typing during the save does not
    // change what is sent.
    const json::object body{{"patientId", m_pid.toStdString()}, {"templateKey", m_key.toStdString()}, {"data", data()}, {"status", "FINAL"}};
    const QPointer<SpecialtyAssess> self(this);
    auto writing = write(
        [self, body]() -> QCoro::Task<void> {
            auto posting = self->call(QStringLiteral("POST"), "/api/specialty/records", json::value(body));
            json::object reply = co_await std::move(posting);
            // From here on the post has returned. If it throws, these lines are skipped and the
            // answers stay in the form.
            self->m_lastSave = std::move(reply);
            self->m_stored.clear();
            for (const auto &[name, field] : self->m_texts)
                field->setText(QString());
            // Drawn before the records are read again, so the emptied form and any flags in the
            // reply appear without waiting for the list.
            self->rebuild();
            co_await self->_loadRecords();
        },
        QStringLiteral("Saved and finalised"));
    co_await std::move(writing);
}

void SpecialtyAssess::rebuild()
{
    // Taken before the long-lived fields leave the old view: moving the one typed in hands the
    // focus on, and a reply that lands mid-word must not send the next keys elsewhere.
    const KeepFocus keepFocus(this);
    // Text fields live as long as the tab: out of the old view before it goes.
    for (const auto &[name, field] : m_texts) {
        // Fields the chosen template does not use stay hidden; fieldControl shows the ones it
        // places.
        field->hide();
        field->setParent(this);
    }
    QWidget *content = column(10);
    QVBoxLayout *layout = columnOf(content);
    const json::object *chosen = selected();
    // Stands outside the check for write access, so readers see the notice as well.
    if (chosen && J(*chosen)["clinicalReview"].has()) {
        QLabel *review = kitText(QStringLiteral("Clinical review needed: ") + text(*chosen, "clinicalReview"), TextRole::Warn);
        review->setObjectName(QStringLiteral("clinicalReview"));
        review->setWordWrap(true);
        layout->addWidget(review);
    }
    // Without write access there is no form, only the notice, the flags and the records.
    if (canWrite()) {
        Options templates;
        for (const json::object &t : m_templates)
            templates.append({text(t, "key"), text(t, "title")});
        QComboBox *picker = m_page->dd(m_key, templates, [this](std::optional<QString> v) { choose(v.value_or(QString())); });
        picker->setObjectName(QStringLiteral("template"));
        layout->addWidget(picker);
        if (chosen)
            for (const json::object &f : jl(jf(*chosen, "fields")))
                layout->addWidget(fieldControl(f));
        QPushButton *saveButton = writeButton(QStringLiteral("Save and finalise"), [this] { spawn(this, save()); }, true);
        saveButton->setObjectName(QStringLiteral("save"));
        layout->addWidget(saveButton, 0, Qt::AlignLeft);
    }
    // Shows the flags of the last completed save. They stay through later redraws, until the next
    // save replaces the reply.
    if (m_lastSave && J(*m_lastSave)["flags"].isList() && J(*m_lastSave)["flags"].size() > 0) {
        QStringList lines;
        for (const json::value &f : J(*m_lastSave)["flags"].value()->get_array())
            lines << J(f).str();
        QLabel *box = toneBand(lines.join(QLatin1Char('\n')), KitColors::Tones::amber);
        box->setObjectName(QStringLiteral("flags"));
        box->setWordWrap(true);
        layout->addWidget(box);
    }
    // Rows keep the order of the reply, and the risk badge appears only on a record that has a
    // riskLevel.
    for (const json::object &r : m_records) {
        QLabel *line = kitText(text(r, "templateKey") + QStringLiteral(" - ") + SpecialtyText::loc(jf(r, "createdAt")), TextRole::Body);
        line->setObjectName(QStringLiteral("recordRow"));
        QList<QWidget *> trailing;
        if (J(r)["riskLevel"].has())
            trailing << webBadge(text(r, "riskLevel"));
        layout->addWidget(lineRow(line, trailing));
    }
    setContent(content);
}
