/*
 * Runs the safety writes of a host widget one at a time and keeps the outcome of the last one as a
 * note. A void first asks for a reason, then goes through the same write as the rest. After a
 * success the derived class redraws and reloads; after a failure it only redraws. The note is seen
 * once the derived redraw() places what noteBar() returns.
 */
#include "screens/theatre/safety_acts.h"

#include "kit/look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

const QList<QPair<QString, QString>> &SafetyActs::phases()
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("SIGN_IN"), QStringLiteral("Sign In")},
        {QStringLiteral("TIME_OUT"), QStringLiteral("Time Out")},
        {QStringLiteral("SIGN_OUT"), QStringLiteral("Sign Out")},
    };
    return table;
}

// The result can point into the given value, so it must not be used after that value is gone. The
// fallback is static, which keeps a reference to it valid as well.
const json::object &SafetyActs::objectOr(const json::value *value)
{
    static const json::object empty;
    return value && value->is_object() ? value->get_object() : empty;
}

QCoro::Task<bool> SafetyActs::safetyAct(QString method, ApiPath path, json::value body, QString success)
{
    // The hold lives in the coroutine frame, so it spans the wait for the reply and the redraw
    // after it.
    auto hold = m_busy.tryHold();
    if (!hold)
        co_return false;
    QWidget *host = m_host;
    auto failure = std::make_shared<QString>();
    auto tried = guarded(host, attempt(host, [this, method, path, body]() -> QCoro::Task<void> {
        co_await call(method, path, body);
    }, [failure](const QString &error) { *failure = error; }));
    const bool ok = co_await std::move(tried);
    if (ok) {
        m_note = success;
        m_noteError = false;
        redraw();
        reload();
    } else {
        // attempt() words a failure as the screens' message; the note wants the backend's words.
        QString message = *failure;
        message.remove(QRegularExpression(QStringLiteral("^Something went wrong: ")));
        m_note = QStringLiteral("Not saved: ") + message;
        m_noteError = true;
        redraw();
    }
    co_return ok;
}

QCoro::Task<void> SafetyActs::voidRow(QString kind, QString id)
{
    // Shared between the dialog's builder and the code after the wait. A second run of the builder
    // gets the same field with its text, and the pointer turns null if the field is destroyed.
    auto field = std::make_shared<QPointer<TextField>>();
    auto asked = guarded(m_host, ask(QStringLiteral("Reason for voiding this record (at least 5 characters)"),
                                     [this, field](std::function<void()>) -> QWidget * {
                                         if (!*field) {
                                             *field = tf();
                                             (*field)->setObjectName(QStringLiteral("voidReason"));
                                         }
                                         // The field has no place in the dialog until this builder
                                         // returns, so the focus waits for the next turn of the
                                         // event loop.
                                         QTimer::singleShot(0, *field, [f = *field] {
                                             if (f && f->lineEdit())
                                                 f->lineEdit()->setFocus();
                                         });
                                         return *field;
                                     },
                                     QStringLiteral("OK")));
    if (!co_await std::move(asked) || !*field)
        co_return;
    const QString reason = (*field)->text();
    if (reason.isEmpty())
        co_return;
    co_await safetyAct(QStringLiteral("POST"), ApiPath("/api/theatre/safety/{}/{}/void", kind, id), json::value(jobject({{"reason", reason}})),
                 QStringLiteral("Record voided"));
}

// Null until a first write has ended; callers must check before adding it to a layout.
QWidget *SafetyActs::noteBar() const
{
    if (!m_note)
        return nullptr;
    QLabel *label = kitText(*m_note, m_noteError ? TextRole::Error : TextRole::Success);
    label->setObjectName(QStringLiteral("safetyNote"));
    label->setWordWrap(true);
    return label;
}
