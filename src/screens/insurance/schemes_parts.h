// What the scheme screen's files (the frame and picker, the registry, memberships and claims) share.
#pragma once

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json.h"
#include "kit/palette.h"
#include "kit/web_kit.h"

#include <QColor>
#include <QHBoxLayout>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

namespace schemeparts {

inline json::value text(const QString &s) { return json::value(s.toStdString()); }

// The widgets side by side; a null one stands for a stretch.
inline QWidget *row(const QList<QWidget *> &widgets, int spacing = 8)
{
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    for (QWidget *w : widgets) {
        if (w)
            line->addWidget(w);
        else
            line->addStretch(1);
    }
    return box;
}

// Two parts side by side, sharing the width, `spacing` apart.
inline QWidget *pairRow(QWidget *left, QWidget *right, int spacing = 8)
{
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    line->addWidget(left, 1);
    line->addWidget(right, 1);
    return box;
}

inline QPair<QColor, QColor> tone(const KitColors::Tone &t) { return {t.bg, t.fg}; }

// One write of the scheme tabs through the kit's runner (request key, the check of a lost answer,
// a refusal told as "Error: …"), `body` sent as given: true once it was done. Ends with the tab.
inline QCoro::Task<bool> sendWrite(WebKit &kit, QString method, ApiPath path, json::object body)
{
    WebKit *k = &kit;
    auto sending = guarded(kit.screen(), kit.run([k, method, path, body]() -> QCoro::Task<void> {
        return discarded(k->call(method, path, json::value(body)));
    }, QString()));
    co_return co_await std::move(sending);
}

// Deletes the fields a dialog kept across its redraws that no body holds once it has closed.
inline void dropUnplaced(std::initializer_list<QPointer<QWidget>> fields)
{
    for (const QPointer<QWidget> &f : fields)
        if (f && !f->parentWidget())
            delete f.data();
}

} // namespace schemeparts
