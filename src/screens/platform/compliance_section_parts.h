// What the version editor's legal review and approvals sections both build from: a grey note, a
// drop-down under its caption in a dialog form, and one write run through the kit's runner that
// reloads the editor once the backend took it.
#pragma once

#include "core/api/api_path.h"
#include "core/async.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/web_kit.h"
#include "screens/platform/platform_form.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include <functional>
#include <memory>

namespace compliance_sections {

using Reload = std::function<QCoro::Task<void>()>;

inline QLabel *greyNote(const QString &text)
{
    QLabel *label = kitText(text, TextRole::Hint);
    label->setWordWrap(true);
    return label;
}

inline QString textOf(const QPointer<TextField> &field)
{
    return field ? field->text() : QString();
}

// A drop-down named "field:<name>" under its caption, added to the form; `chosen` gets each choice.
inline QComboBox *choiceIn(DialogForm &form, WebKit &kit, const QString &label, const QString &name, const QString &value,
                           const Options &choices, std::function<void(const QString &)> chosen)
{
    QComboBox *box = kit.dd(value, choices, [chosen](std::optional<QString> picked) { chosen(picked.value_or(QString())); });
    box->setObjectName(QStringLiteral("field:") + name);
    form.add(KitLayout::labelled(kit, label, box));
    return box;
}

// One POST of a section through the kit's runner (its toast, its request keys, its read-back when
// the answer is lost); the editor reloaded, and awaited, once the backend took it, never after a
// refusal.
inline QCoro::Task<void> sendThenReload(QWidget *page, WebKit *kit, ApiPath path, json::object body, QString success, WriteCheck check,
                                        Reload reload)
{
    auto sending = guarded(page, kit->run([kit, path, body]() -> QCoro::Task<void> {
        return discarded(kit->call(QStringLiteral("POST"), path, json::value(body)));
    }, std::move(success), std::move(check)));
    if (co_await std::move(sending) && reload)
        co_await guarded(page, reload());
}

} // namespace compliance_sections
