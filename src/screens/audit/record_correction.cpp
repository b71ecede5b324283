/*
 * Lets a user change fields of a saved record under a stated reason and look up earlier
 * corrections. Each input writes its text into m_values under the field's key, and refresh()
 * derives the labels, error line and button states from the members, so code that changes them
 * calls refresh() afterwards. submit() compares m_values with the saved values and hands the
 * differences to save(), which runs on the parent widget and can outlive the dialog.
 * showRecordCorrection() creates the dialog, waits for it to close and has it deleted.
 */
#include "screens/audit/record_correction.h"

#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/common.h"
#include "kit/look.h"
#include "kit/web_kit.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

// The same conversion fills the inputs and serves the comparison in submit(), so saved and typed
// values meet in the same form.
QString textOf(const json::value &value) { return J(value).str(); }

// The dialog: inputs per field key, the reason, an error line, the history section.
class CorrectionDialog : public QDialog
{
public:
    CorrectionDialog(QWidget *parent, DesktopApi *api, QList<CorrectionField> fields, std::function<void()> onSaved,
                     QString patientId, QString recordId, QString recordType, QString visitId)
        : QDialog(parent), m_api(api), m_fields(std::move(fields)), m_onSaved(std::move(onSaved)),
          m_patientId(std::move(patientId)), m_recordId(std::move(recordId)), m_recordType(std::move(recordType)),
          m_visitId(std::move(visitId))
    {
        // Reads the member because the parameter recordType has already been moved from.
        setWindowTitle(QStringLiteral("Correct ") + correctionTypeLabel(m_recordType));
        setModal(true);
        resize(480, 560);
        // Must run before the inputs are built, as each of them takes its starting text from
        // m_values.
        for (const CorrectionField &f : m_fields)
            m_values[f.key] = textOf(f.currentValue); // a later field of the same key wins

        auto *outer = new QVBoxLayout(this);
        auto *title = kitText(QStringLiteral("Correct ") + correctionTypeLabel(m_recordType), TextRole::CardTitle);
        outer->addWidget(title);
        auto *scroll = new QScrollArea;
        scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop that shows nothing: it follows the focus
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        m_body = new QVBoxLayout(content);
        scroll->setWidget(content);
        outer->addWidget(scroll, 1);

        m_body->addWidget(kitText(QStringLiteral("Edit the fields below. All changes are logged with your name, role, and reason."),
                                  TextRole::Hint));
        QSet<QString> built;
        for (const CorrectionField &f : m_fields) {
            m_body->addWidget(kitText(f.label, TextRole::Value));
            if (f.type == QLatin1String("select")) {
                auto *box = new QComboBox;
                box->setObjectName(QStringLiteral("field:") + f.key);
                for (const auto &[value, label] : f.options)
                    box->addItem(label, value);
                // findData() gives -1 for a saved value that is not among the options, which
                // leaves the box without a selection. m_values still holds the saved text then, so
                // the field does not count as changed until the user picks something.
                box->setCurrentIndex(box->findData(m_values.value(f.key)));
                // Connected after the starting index is set, because the handler calls refresh(),
                // and that uses m_error, m_save and the history widgets, which are still null at
                // this point of the constructor. The text inputs below follow the same order.
                connect(box, &QComboBox::currentIndexChanged, this, [this, box, key = f.key] {
                    m_values[key] = box->currentIndex() < 0 ? QString() : box->currentData().toString();
                    refresh();
                });
                m_body->addWidget(box);
            } else {
                auto *field = new TextField(f.type == QLatin1String("textarea") ? 3 : 1);
                field->setObjectName(QStringLiteral("field:") + f.key);
                field->setText(m_values.value(f.key));
                field->setHint(f.type == QLatin1String("date") ? QStringLiteral("YYYY-MM-DD") : f.placeholder);
                if (f.type == QLatin1String("number") && field->lineEdit())
                    field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
                connect(field, &TextField::textChanged, this, [this, key = f.key](const QString &t) {
                    m_values[key] = t;
                    refresh();
                });
                m_body->addWidget(field);
            }
            auto *previously = kitText(QString(), TextRole::Warn);
            previously->setObjectName(QStringLiteral("previously:") + f.key);
            m_previously.append({f.key, textOf(f.currentValue), previously});
            m_body->addWidget(previously);
            built.insert(f.key);
        }
        m_body->addWidget(kitText(QStringLiteral("Reason for Correction *"), TextRole::Value));
        m_reason = new TextField(2);
        m_reason->setObjectName(QStringLiteral("reason"));
        m_reason->setHint(QStringLiteral("e.g. Entered wrong blood pressure reading during busy shift"));
        m_body->addWidget(m_reason);
        m_error = kitText(QString(), TextRole::Error);
        m_error->setObjectName(QStringLiteral("correctionError"));
        m_body->addWidget(m_error);
        m_history = new QWidget;
        m_historyLayout = new QVBoxLayout(m_history);
        m_historyLayout->setContentsMargins(0, 0, 0, 0);
        m_body->addWidget(m_history);
        m_body->addStretch(1);

        auto *buttons = new QHBoxLayout;
        m_historyButton = new QPushButton(QStringLiteral("History ▼"));
        m_historyButton->setProperty("kit", "textButton");
        connect(m_historyButton, &QPushButton::clicked, this, [this] { spawn(this, loadHistory()); });
        buttons->addWidget(m_historyButton);
        buttons->addStretch(1);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        m_save = new QPushButton(QStringLiteral("Save Correction"));
        m_save->setProperty("kit", "primary");
        m_save->setObjectName(QStringLiteral("saveCorrection"));
        connect(m_save, &QPushButton::clicked, this, [this] { submit(); });
        buttons->addWidget(m_save);
        outer->addLayout(buttons);
        refresh();
    }

private:
    // With a saved "120" and an input of "130" the label reads "Previously: 120"; typing 120 again
    // hides it. A field saved empty shows no label, as there is nothing to quote.
    void refresh()
    {
        for (const auto &[key, saved, label] : m_previously) {
            const bool show = !saved.isEmpty() && m_values.value(key) != saved;
            label->setText(show ? QStringLiteral("Previously: ") + saved : QString());
            label->setVisible(show);
        }
        m_error->setText(m_errorText.value_or(QString()));
        m_error->setVisible(m_errorText.has_value());
        m_save->setEnabled(!m_saving);
        m_historyButton->setText(m_historyShown ? QStringLiteral("History ▲") : QStringLiteral("History ▼"));
        m_history->setVisible(m_historyShown);
    }

    void drawHistory()
    {
        // takeAt() hands over the layout item, and deleting that does not delete its widget, so
        // both are deleted. It returns null once the layout is empty, which ends the loop.
        while (QLayoutItem *item = m_historyLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_historyLayout->addWidget(kitText(QStringLiteral("Correction History"), TextRole::ListTitle));
        if (m_records.empty())
            m_historyLayout->addWidget(kitText(QStringLiteral("No corrections recorded yet."), TextRole::Hint));
        for (const json::object &r : m_records) {
            auto *box = new QFrame;
            box->setProperty("kit", "panel");
            auto *lines = new QVBoxLayout(box);
            const auto text = [&r](const char *key) { return J(r)[key].str(); };
            QString role = text("corrected_by_role");
            role.replace(QLatin1Char('_'), QLatin1Char(' '));
            lines->addWidget(kitText(role + QStringLiteral(" · ") + text("corrected_by_name") + QStringLiteral(" · ")
                                         + text("created_at"),
                                     TextRole::Note));
            auto *reason = kitText(QLatin1Char('"') + text("reason") + QLatin1Char('"'), TextRole::Body);
            QFont italic = reason->font();
            italic.setItalic(true);
            reason->setFont(italic);
            lines->addWidget(reason);
            // Spells a missing or null value as null, so a field that had no value can be told
            // from one that held an empty text.
            const auto raw = [&r](const char *key) {
                const json::value *v = J(r)[key].value();
                return !v || v->is_null() ? QStringLiteral("null") : J(v).str();
            };
            lines->addWidget(kitText(QStringLiteral("Before: ") + raw("before_value"), TextRole::Hint));
            lines->addWidget(kitText(QStringLiteral("After: ") + raw("after_value"), TextRole::Hint));
            m_historyLayout->addWidget(box);
        }
    }

    // Acts as a toggle: a shown history is just hidden, and each opening asks the server again, so
    // a correction made in between can appear.
    QCoro::Task<void> loadHistory()
    {
        if (m_historyShown) {
            m_historyShown = false;
            refresh();
            co_return;
        }
        try {
            Query query{{QStringLiteral("recordType"), m_recordType}, {QStringLiteral("recordId"), m_recordId}};
            auto request = guarded(this, m_api->sendJson(QStringLiteral("GET"), ApiPath("/api/record-corrections"), true,
                                                        std::nullopt, query));
            const json::object reply = co_await std::move(request);
            const J j(reply);
            // The list is taken from "data" when that is present, else from "rows". If what is
            // found is not a list, records stays empty and the section says that there are no
            // corrections.
            const J list = j["data"].has() ? j["data"] : j["rows"];
            Records records;
            if (list.isList()) {
                for (const json::value &v : list.value()->get_array()) {
                    // One entry that is not an object fails the whole load through the catch-all
                    // below. m_records is assigned after the loop, so the earlier list stays
                    // intact.
                    if (!v.is_object())
                        throw std::runtime_error("not a record");
                    records.push_back(v.get_object());
                }
            }
            m_records = std::move(records);
            m_historyShown = true;
            drawHistory();
        } catch (const ScreenClosed &) {
            // Needs its own handler ahead of the catch-all: rethrowing leaves the coroutine before
            // m_errorText and refresh() touch the dialog.
            throw;
        } catch (...) {
            m_errorText = QStringLiteral("Could not load history");
        }
        refresh();
    }

    // The reason is checked first and trimmed, so blanks alone are refused. Each early return
    // leaves the dialog open with its message.
    void submit()
    {
        const QString reason = m_reason->text().trimmed();
        if (reason.isEmpty()) {
            m_errorText = QStringLiteral("Reason is required. Please explain why this correction is needed.");
            refresh();
            return;
        }
        json::object changes;
        // Just the fields whose text differs go in. With a pulse saved as 80 and typed as 82, and
        // notes untouched, the posted fields hold the pulse alone, as the string "82".
        for (const CorrectionField &f : m_fields) {
            const QString now = m_values.value(f.key);
            if (now != textOf(f.currentValue))
                changes[f.key.toStdString()] = now.toStdString();
        }
        if (changes.empty()) {
            m_errorText = QStringLiteral("No changes. You haven't changed any fields.");
            refresh();
            return;
        }
        // Set before the request starts, so that refresh() disables Save and a second click cannot
        // send the correction twice.
        m_saving = true;
        m_errorText.reset();
        refresh();
        json::object body{{"recordType", m_recordType.toStdString()}, {"recordId", m_recordId.toStdString()},
                          {"visitId", m_visitId.toStdString()},       {"patientId", m_patientId.toStdString()},
                          {"fields", changes},                        {"reason", reason.toStdString()}};
        // The save outlives the dialog: a correction that lands after a close still reloads.
        spawn(parentWidget(), save(QPointer<CorrectionDialog>(this), m_api, std::move(body), m_onSaved));
    }

    // Static, with all it needs passed by value, so nothing here depends on the dialog still
    // existing. The QPointer turns null when the dialog is deleted, so it is tested after the
    // await.
    static QCoro::Task<void> save(QPointer<CorrectionDialog> dialog, DesktopApi *api, json::object body,
                                  std::function<void()> onSaved)
    {
        std::optional<QString> failure;
        try {
            auto sent = api->postJson(QStringLiteral("/api/record-corrections"), std::move(body));
            co_await std::move(sent);
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        if (!failure) {
            // Runs before the dialog is touched and regardless of whether it still exists.
            if (onSaved)
                onSaved();
            // A dialog the user has already closed may still await deletion; it is hidden then,
            // and accept() would finish it a second time.
            if (dialog && dialog->isVisible())
                dialog->accept();
            co_return;
        }
        if (!dialog)
            co_return;
        // Brings Save back with the typed values intact, so the user can try again.
        dialog->m_saving = false;
        dialog->m_errorText = QStringLiteral("Correction failed: ") + *failure;
        dialog->refresh();
    }

    DesktopApi *m_api;
    QList<CorrectionField> m_fields;
    std::function<void()> m_onSaved;
    QString m_patientId, m_recordId, m_recordType, m_visitId;
    // Current text of each input by field key; the saved values stay in m_fields.
    QHash<QString, QString> m_values;
    struct Previously
    {
        QString key;
        QString saved;
        QLabel *label;
    };
    QList<Previously> m_previously;
    QVBoxLayout *m_body = nullptr;
    TextField *m_reason = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_history = nullptr;
    QVBoxLayout *m_historyLayout = nullptr;
    QPushButton *m_historyButton = nullptr;
    QPushButton *m_save = nullptr;
    std::optional<QString> m_errorText;
    bool m_saving = false;
    bool m_historyShown = false;
    Records m_records;
};

} // namespace

QString correctionTypeLabel(const QString &recordType)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("visit"), QStringLiteral("Visit Details")},
        {QStringLiteral("clinical_note"), QStringLiteral("Clinical Note")},
        {QStringLiteral("triage"), QStringLiteral("Triage / Vitals")},
        {QStringLiteral("lab_result"), QStringLiteral("Lab Result")},
        {QStringLiteral("prescription"), QStringLiteral("Prescription")},
        {QStringLiteral("billing"), QStringLiteral("Billing Item")},
    };
    return labels.value(recordType, recordType);
}

QCoro::Task<void> showRecordCorrection(QWidget *context, DesktopApi *api, QList<CorrectionField> fields,
                                       std::function<void()> onSaved, QString patientId, QString recordId,
                                       QString recordType, QString visitId)
{
    // The context becomes the Qt parent, so it owns the dialog, and submit() can start the save on
    // it through parentWidget().
    auto *dialog = new CorrectionDialog(context, api, std::move(fields), std::move(onSaved), std::move(patientId),
                                        std::move(recordId), std::move(recordType), std::move(visitId));
    dialog->setObjectName(QStringLiteral("recordCorrection"));
    Pending<bool> closed;
    // The signal comes from both accept() and reject(), so saving and cancelling each end the
    // wait. deleteLater() leaves the deletion to the event loop, after the signal has been dealt
    // with.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, closed](int) mutable {
        closed.resolve(true);
        dialog->deleteLater();
    });
    // Covers a dialog deleted without finishing, for example along with its parent, which could
    // otherwise leave the wait below hanging.
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.resolve(false); });
    // open() returns at once, unlike exec(), so the waiting is done by the co_await below and no
    // nested event loop runs.
    dialog->open();
    auto waiting = guarded(context, closed);
    co_await std::move(waiting);
}
