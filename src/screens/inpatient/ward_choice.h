// What choosing a ward does in the admit and transfer dialogs: the chosen bed and the bed list go,
// the dialog redraws, and the ward's available beds are read, kept only while that ward is still
// the one chosen (a late list of a ward left behind is not this ward's).
#pragma once

#include "core/async.h"
#include "core/json_view.h"
#include "screens/inpatient/inpatient_screen.h"

#include <functional>
#include <memory>
#include <optional>

// `Form` carries `wardId`, `bedId`, `beds` and the dialog's `redraw` (a shared function, set once the
// dialog has handed it over). `also` runs on the chosen ward before the redraw.
template <class Form>
std::function<void(std::optional<QString>)> wardChoice(InpatientScreen *screen, std::shared_ptr<Form> form,
                                                       std::function<void(const QString &)> also = {})
{
    return [screen, form, also](std::optional<QString> v) {
        form->wardId = v;
        form->bedId.reset();
        form->beds.clear();
        if (also)
            also(*v);
        (*form->redraw)();
        spawn(screen, [](InpatientScreen *self, std::shared_ptr<Form> f, QString wardId) -> QCoro::Task<void> {
            auto read = outcome(self, self->call(QStringLiteral("GET"), ApiPath("/api/wards/{}/beds", wardId)));
            auto got = co_await std::move(read);
            if (got.failure || f->wardId != wardId)
                co_return;
            f->beds.clear();
            for (json::object &b : rows(std::move(*got.value)))
                if (J(b)["status"].str() == QLatin1String("AVAILABLE"))
                    f->beds.push_back(std::move(b));
            if (*f->redraw)
                (*f->redraw)();
        }(screen, form, *v));
    };
}
