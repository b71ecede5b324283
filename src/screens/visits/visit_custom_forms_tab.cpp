// The "Custom Forms" tab of the visit workspace: the site's forms for visits, one filled in and
// submitted at a time, and the responses already filed for the visit.
#include "screens/visits/visit_custom_forms_tab.h"

#include "kit/flow_row.h"
#include "kit/keep_focus.h"
#include "kit/look.h"
#include "kit/small_controls.h"
#include "kit/web_ui.h"
#include "screens/visits/visit_panel_parts.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace visitpanel;

namespace {

// A form's card: the whole card is the button that opens the form.
class FormCard : public QFrame
{
public:
    explicit FormCard(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setProperty("kit", "formCard");
        setCursor(Qt::PointingHandCursor);
        setFixedWidth(300);
    }

protected:
    // A tap counts only when the left button is released inside the card, so pressing it and
    // dragging off cancels. The tap starts _open, whose redraw replaces the view holding this
    // card, so the call stays the last thing done here.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Returns copies, not references into the form. _open relies on that, because its loop over the
// fields stays suspended across network reads.
Records fieldsOf(const json::object &form)
{
    Records fields;
    for (const json::object &field : J(form)["schema_json"]["fields"].objects())
        fields.push_back(field);
    return fields;
}

// A field without a label shows its name, so {"name": "bp"} is labelled "bp".
QString labelOf(const json::object &field)
{
    const J f(field);
    return f["label"].has() ? f["label"].str() : f["name"].str();
}

// The answer list of a multiselect; an answer that is not a list counts as empty.
QStringList chosenValues(const json::object &answers, const QString &name)
{
    QStringList values;
    const J answer = J(answers)[name];
    if (answer.isList())
        for (const json::value &v : answer.value()->as_array())
            values << jtext(v);
    return values;
}

} // namespace

// The base class is initialised before the members, so the key is built from visitId before the id
// is moved into m_visitId.
VisitCustomFormsTab::VisitCustomFormsTab(DesktopApi *api, QString visitId, QString siteId)
    : VisitPanel(api, QStringLiteral("cf") + visitId), WebKit(this, api), m_visitId(std::move(visitId)), m_siteId(std::move(siteId))
{
    m_host = new QVBoxLayout(this);
    m_host->setContentsMargins(0, 0, 0, 0);
    // Both lists are still empty here, so this first draw shows the "No custom forms" text until
    // _load brings something.
    redraw();
    spawn(this, _load());
}

void VisitCustomFormsTab::refresh()
{
    // The open form and its answers stay; only the two lists are read again.
    spawn(this, _load());
}

// A field missing from a response arrives as a null pointer and reads the same as a JSON null.
// List items are joined without quotes: a list of red and blue gives "[red, blue]", and an empty
// list gives "[]".
QString VisitCustomFormsTab::answerText(const json::value *answer)
{
    if (!answer || answer->is_null())
        return QStringLiteral("—");
    if (answer->is_array()) {
        QStringList parts;
        for (const json::value &v : answer->as_array())
            parts << jtext(v);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return jtext(answer);
}

// The two reads run one after the other, with a redraw after each, so the forms appear without
// waiting for the responses. It never touches _selected, _answers or m_editors, which is why an
// open form survives a reload.
QCoro::Task<void> VisitCustomFormsTab::_load()
{
    // Each list stays as it was when its read fails.
    auto forms = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/config/forms/applicable"),
                                    Query().add("entityType", "VISIT").add("siteId", m_siteId)));
    Outcome<json::object> gotForms = co_await std::move(forms);
    if (gotForms.value) {
        _forms = rows(*gotForms.value);
        redraw();
    }
    auto responses = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/config/entities/VISIT/{}/forms", m_visitId)));
    Outcome<json::object> gotResponses = co_await std::move(responses);
    if (gotResponses.value) {
        _responses = rows(*gotResponses.value);
        redraw();
    }
}

// Takes the form by value because the task outlives the card that started it, and a reload may
// replace _forms in the meantime.
QCoro::Task<void> VisitCustomFormsTab::_open(json::object form)
{
    _selected = form;
    // Answers and editors must both be emptied before the redraw. _field looks editors up by field
    // name alone, so a field of the same name in the new form would otherwise show the text typed
    // in the old one. Reopening a form after Cancel therefore starts it blank.
    _answers = json::object();
    // The old form's editors go with the old view.
    m_editors.clear();
    // Draws the form at once instead of waiting for the picklists. Until a list arrives, optionsOf
    // falls back on the options written in the field itself.
    redraw();
    // One read after another; a failed one leaves no entry, so a later opening tries again.
    for (const json::object &field : fieldsOf(form)) {
        const J f(field);
        if (!f["picklistKey"].has())
            continue;
        const QString key = f["picklistKey"].str();
        // The cache lasts as long as the tab and is shared by all its forms, so two fields with
        // the same key cause one read. A list that was read but came back empty also counts as
        // present and is not asked for again.
        if (_picklists.count(key))
            continue;
        auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/config/picklists/{}/items", key)));
        Outcome<json::object> got = co_await std::move(reading);
        if (got.value) {
            // Stored by key and not tied to the open form, so the result stays useful if the user
            // has cancelled or opened another form during the read. The redraw shows whatever is
            // selected by then.
            _picklists[key] = rows(*got.value);
            redraw();
        }
    }
}

// A picklist that is loaded and not empty wins over the field's own options. Otherwise each inline
// option serves as both value and label, so ["Left", "Right"] gives the pairs (Left, Left) and
// (Right, Right).
Options VisitCustomFormsTab::optionsOf(const json::object &field) const
{
    const J f(field);
    Options options;
    if (f["picklistKey"].has()) {
        const auto cached = _picklists.find(f["picklistKey"].str());
        if (cached != _picklists.end() && !cached->second.empty()) {
            for (const json::object &item : cached->second)
                options << qMakePair(J(item)["value"].str(), J(item)["label"].str());
            return options;
        }
    }
    // Options that are not a list give none.
    if (f["options"].isList())
        for (const json::value &option : f["options"].value()->as_array())
            options << qMakePair(jtext(option), jtext(option));
    return options;
}

// Runs for each field on every redraw. Tick boxes, selects and chips are built anew from _answers
// each time, so their handlers must store the new answer before calling redraw, or the change
// would vanish from the screen. Any type not matched below ends up as a text editor.
QWidget *VisitCustomFormsTab::_field(const json::object &field)
{
    const J f(field);
    const QString name = f["name"].str();
    const QString type = f["type"].str();
    const J answer = J(_answers)[name];

    if (type == QLatin1String("checkbox")) {
        auto *box = new TickBox(QString());
        // Set before the handler is connected, so restoring the stored answer does not count as a
        // toggle and start another redraw.
        box->setChecked(answer.flag());
        connect(box, &TickBox::toggled, this, [this, name](bool on) {
            _answers[name.toStdString()] = on;
            redraw();
        });
        box->setObjectName(QStringLiteral("cf:") + name);
        return box;
    }
    if (type == QLatin1String("select")) {
        // A callback without a value leaves the stored answer as it was.
        auto *box = dd(answer.str(), optionsOf(field), [this, name](std::optional<QString> value) {
            if (!value)
                return;
            _answers[name.toStdString()] = json::value_from(*value);
            redraw();
        });
        box->setObjectName(QStringLiteral("cf:") + name);
        return box;
    }
    if (type == QLatin1String("multiselect")) {
        const QStringList picked = chosenValues(_answers, name);
        QList<QWidget *> chips;
        for (const auto &[value, label] : optionsOf(field)) {
            auto *chip = new Chip(label, picked.contains(value));
            chip->setObjectName(QStringLiteral("cf:") + name + QLatin1Char(':') + value);
            connect(chip, &Chip::toggled, this, [this, name, value](bool on) {
                // Reads the list again at the moment of the toggle, so it builds on the current
                // answer and not on the one this chip was drawn from. Values keep the order in
                // which they were picked: with [a, c] stored, switching b on gives [a, c, b], and
                // switching a off then gives [c, b]. Switching the last one off stores an empty
                // list and does not remove the entry.
                QStringList now = chosenValues(_answers, name);
                if (on)
                    now << value;
                else
                    now.removeAll(value);
                json::array list;
                for (const QString &v : now)
                    list.push_back(json::value_from(v));
                _answers[name.toStdString()] = std::move(list);
                redraw();
            });
            chips << chip;
        }
        auto *row = flowRow(chips, 6, 6);
        row->setObjectName(QStringLiteral("cf:") + name);
        return row;
    }

    // Text kinds: one editor per field for the life of the open form, so a redraw never takes the
    // focus or the cursor away from someone typing.
    QPointer<TextField> &kept = m_editors[name];
    // Null either on the first draw of the field or when the earlier editor has been destroyed. In
    // the second case the new one gets its text back from _answers below.
    if (!kept) {
        TfOptions options;
        if (type == QLatin1String("textarea"))
            options.lines = 3;
        options.number = type == QLatin1String("number");
        if (type == QLatin1String("date"))
            options.hint = QStringLiteral("YYYY-MM-DD");
        // Stores the text without a redraw, since the editor already shows it. Number fields go
        // this way too, so typing 37 stores the string "37" and not a JSON number.
        options.onChanged = [this, name](const QString &text) { _answers[name.toStdString()] = json::value_from(text); };
        kept = tf(options);
        if (answer.isString())
            kept->setText(answer.str());
        kept->setObjectName(QStringLiteral("cf:") + name);
    }
    return kept;
}

QWidget *VisitCustomFormsTab::formsView()
{
    auto *box = column(8);
    auto *title = kitText(QStringLiteral("Available Forms"), TextRole::ListTitle);
    columnOf(box)->addWidget(title);
    QList<QWidget *> cards;
    for (const json::object &form : _forms) {
        // The handler holds its own copy of the form, so it does not depend on _forms staying
        // unchanged while the card is on screen.
        auto *card = new FormCard([this, form] { spawn(this, _open(form)); });
        card->setObjectName(QStringLiteral("cfForm"));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(14, 12, 14, 12);
        inner->setSpacing(4);
        auto *name = kitText(J(form)["title"].str(), TextRole::ListTitle);
        name->setWordWrap(true);
        inner->addWidget(name);
        if (J(form)["description"].has()) {
            auto *about = kitText(J(form)["description"].str(), TextRole::Hint);
            about->setWordWrap(true);
            inner->addWidget(about);
        }
        inner->addWidget(kitText(QString::number(fieldsOf(form).size()) + QStringLiteral(" fields"), TextRole::Note));
        cards << card;
    }
    columnOf(box)->addWidget(flowRow(cards, 8, 8));
    return box;
}

// Each response is laid out by the schema that came with it and not by _forms, so it can be shown
// even when its form is no longer among the applicable ones.
QWidget *VisitCustomFormsTab::responsesView()
{
    auto *box = column(8);
    columnOf(box)->addWidget(kitText(QStringLiteral("Submitted Responses"), TextRole::ListTitle));
    for (const json::object &response : _responses) {
        const J r(response);
        auto *frame = new QFrame;
        frame->setProperty("kit", "formBox");
        frame->setObjectName(QStringLiteral("cfResponse"));
        auto *inner = new QVBoxLayout(frame);
        inner->setContentsMargins(14, 10, 14, 10);
        inner->setSpacing(4);
        QHBoxLayout *head = rowLayout(8);
        head->addWidget(kitText(r["form_title"].str(), TextRole::ListTitle), 1);
        head->addWidget(kitText(jd(r["created_at"].value(), true), TextRole::Note));
        inner->addLayout(head);
        const json::object &answers = r["response_json"].object();
        for (const json::object &field : r["schema_json"]["fields"].objects()) {
            // Every field of the schema gets a line, answered or not: a field labelled "Pain"
            // without an answer reads "Pain: —".
            auto *line = kitText(labelOf(field) + QStringLiteral(": ") + answerText(jsonio::find(answers, J(field)["name"].str().toUtf8().constData())),
                                 TextRole::Body);
            line->setObjectName(QStringLiteral("cfAnswer"));
            line->setWordWrap(true);
            inner->addWidget(line);
        }
        columnOf(box)->addWidget(frame);
    }
    return box;
}

// Rebuilds the whole tab from the members. The list of forms gives way to the open form, while the
// filed responses stay below in both cases.
void VisitCustomFormsTab::redraw()
{
    // A field kept across the redraw moves into the new view; it keeps the focus, cursor and
    // selection it had.
    const KeepFocus keepFocus(this);
    auto *page = column(16);
    QVBoxLayout *col = columnOf(page);
    if (!_forms.empty() && !_selected)
        col->addWidget(formsView());
    if (_selected) {
        const json::object form = *_selected;
        auto *frame = new QFrame;
        frame->setProperty("kit", "formBox");
        frame->setObjectName(QStringLiteral("cfOpenForm"));
        auto *inner = new QVBoxLayout(frame);
        inner->setContentsMargins(16, 14, 16, 14);
        inner->setSpacing(4);
        QHBoxLayout *head = rowLayout(8);
        head->addWidget(kitText(J(form)["title"].str(), TextRole::CardTitle), 1);
        // Cancel only drops the selection. The answers and editors stay behind unseen until _open
        // clears them.
        auto *cancel = btn(QStringLiteral("Cancel"), [this] {
            _selected.reset();
            redraw();
        });
        cancel->setObjectName(QStringLiteral("cfCancel"));
        head->addWidget(cancel);
        inner->addLayout(head);
        for (const json::object &field : fieldsOf(form)) {
            inner->addWidget(lbl(labelOf(field) + (J(field)["required"].flag() ? QStringLiteral(" *") : QString())));
            inner->addWidget(_field(field));
        }
        inner->addSpacing(10);
        // While a submission is running the button is drawn with an empty callback, and _submit
        // checks the flag as well.
        auto *submit = btn(_submitting ? QStringLiteral("Submitting...") : QStringLiteral("Submit"),
                           _submitting ? std::function<void()>() : [this] { spawn(this, _submit()); }, BtnOptions{.primary = true});
        submit->setObjectName(QStringLiteral("cfSubmit"));
        inner->addWidget(submit, 0, Qt::AlignLeft);
        col->addWidget(frame);
    }
    if (!_responses.empty())
        col->addWidget(responsesView());
    if (_forms.empty() && _responses.empty())
        col->addWidget(center(QStringLiteral("No custom forms are configured for this context.")));
    showView(m_host, m_view, webCard(page, 18));
}

// Ignores the call when no form is open or a submission is already under way.
QCoro::Task<void> VisitCustomFormsTab::_submit()
{
    if (!_selected || _submitting)
        co_return;
    // Raised before the first co_await, so a second click handled during the sending finds it set.
    _submitting = true;
    redraw();
    const QString formId = J(*_selected)["id"].str();
    auto posting = guarded(this, _post(formId, _answers));
    // _post includes the reload after a successful submission, so the flag comes down only once
    // both are over.
    co_await std::move(posting);
    _submitting = false;
    redraw();
}

// Works on its own copies of the id and answers, so edits made while the request is under way do
// not change what is sent. When sending fails it returns with _selected and _answers untouched,
// and the form stays open with what was entered.
QCoro::Task<void> VisitCustomFormsTab::_post(QString formId, json::object answers)
{
    const json::object body = jobject({{"entityType", "VISIT"}, {"entityId", m_visitId}, {"responseJson", json::value(std::move(answers))}});
    auto sending = guarded(this, run([this, formId, body] {
        return discarded(call(QStringLiteral("POST"), ApiPath("/api/config/forms/{}/responses", formId), json::value(body)));
    }, QStringLiteral("Form submitted")));
    if (!co_await std::move(sending))
        co_return;
    // The answers stay until another form is opened.
    _selected.reset();
    // The selection is dropped before this reload, so its redraws show the list of forms again,
    // and the new response once the second read has brought it.
    auto again = guarded(this, _load());
    co_await std::move(again);
}
