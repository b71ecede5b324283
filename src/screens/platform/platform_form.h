// The body of the console's small form dialogs: fields built once before the dialog opens and kept
// across its redraws, so what was typed survives them and can be read after the dialog closed.
#pragma once

#include "kit/columns.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/web_kit.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

class DialogForm
{
public:
    DialogForm() : m_box(column(6)) {}
    ~DialogForm()
    {
        // A box no dialog took (it was never shown) is the form's to delete.
        if (m_box && !m_box->parentWidget())
            delete m_box.data();
    }
    DialogForm(const DialogForm &) = delete;
    DialogForm &operator=(const DialogForm &) = delete;

    // A text field named `name` that redraws the dialog at every change (its action's rule).
    TextField *field(WebKit &kit, const QString &name, int lines = 1)
    {
        TextField *f = kit.tf({.lines = lines, .onChanged = [this](const QString &) { changed(); }});
        f->setObjectName(name);
        return f;
    }
    // The same under its caption, added to the form.
    TextField *labelledField(WebKit &kit, const QString &label, const QString &name, int lines = 1)
    {
        TextField *f = field(kit, name, lines);
        add(KitLayout::labelled(kit, label, f));
        return f;
    }
    // A grey note, wrapping, added to the form.
    QLabel *note(const QString &text, TextRole role = TextRole::Note)
    {
        QLabel *label = kitText(text, role);
        label->setWordWrap(true);
        add(label);
        return label;
    }
    void add(QWidget *widget)
    {
        columnOf(m_box)->addWidget(widget);
    }
    // Redraws the open dialog: its action's rule is asked again.
    void changed()
    {
        if (*m_redraw)
            (*m_redraw)();
    }
    WebKit::BodyBuilder body() { return keptBody(m_box, m_redraw); }

private:
    QPointer<QWidget> m_box;
    std::shared_ptr<std::function<void()>> m_redraw = std::make_shared<std::function<void()>>();
};

// The redraw of a form its dialog's fields and choices call as they change: nothing once the form
// is gone (a late signal of a field the closed dialog left behind).
inline std::function<void()> redrawOf(const std::shared_ptr<DialogForm> &form)
{
    std::weak_ptr<DialogForm> weak = form;
    return [weak] {
        if (auto f = weak.lock())
            f->changed();
    };
}
