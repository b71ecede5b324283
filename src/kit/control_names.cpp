#include "kit/control_names.h"

#include "kit/web_kit.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ControlNames {

namespace {

bool isControl(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractButton *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

// A label's text as a name: no mnemonic marks, no "*" of a required field, no closing colon.
QString cleaned(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('*')) || text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// The widgets of a layout in order, into its sub-layouts but not into child widgets.
void flatten(QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            out << w;
        else if (QLayout *inner = item->layout())
            flatten(inner, out);
    }
}

bool holdsControl(QWidget *w)
{
    if (isControl(w))
        return true;
    const QList<QWidget *> inside = w->findChildren<QWidget *>();
    for (QWidget *c : inside)
        if (isControl(c) && (c->focusPolicy() & Qt::TabFocus))
            return true;
    return false;
}

// The label laid out just before `node` in its parent, with no other control between them.
QLabel *labelBefore(QWidget *node)
{
    QWidget *parent = node->parentWidget();
    if (!parent || !parent->layout())
        return nullptr;
    QList<QWidget *> order;
    flatten(parent->layout(), order);
    for (qsizetype i = order.indexOf(node) - 1; i >= 0; --i) {
        QWidget *before = order.at(i);
        if (auto *label = qobject_cast<QLabel *>(before))
            return cleaned(label->text()).isEmpty() ? nullptr : label;
        if (holdsControl(before))
            return nullptr;
    }
    return nullptr;
}

QLabel *labelFor(QWidget *control)
{
    // A kit field is its holder in the layout.
    QWidget *node = control;
    if (node->parentWidget() && (qobject_cast<TextField *>(node->parentWidget()) || qobject_cast<PasswordField *>(node->parentWidget())))
        node = node->parentWidget();
    // Up to two holders around it (a cell of a form: its label over a row of field and unit).
    for (int level = 0; level < 3 && node; ++level) {
        if (QLabel *label = labelBefore(node))
            return label;
        QWidget *up = node->parentWidget();
        if (!up || up->isWindow())
            return nullptr;
        // Only a holder of this one control speaks for it.
        int controls = 0;
        const QList<QWidget *> inside = up->findChildren<QWidget *>();
        for (QWidget *c : inside)
            if (isControl(c) && (c->focusPolicy() & Qt::TabFocus))
                ++controls;
        if (controls > 1)
            return nullptr;
        node = up;
    }
    return nullptr;
}

class Namer : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            nameOf(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void install()
{
    static Namer *namer = nullptr;
    if (namer || !qApp)
        return;
    namer = new Namer;
    namer->setParent(qApp);
    qApp->installEventFilter(namer);
}

QString nameOf(QWidget *control)
{
    if (!control || !isControl(control) || !control->accessibleName().isEmpty())
        return control ? control->accessibleName() : QString();
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        if (!button->text().isEmpty())
            return cleaned(button->text());
        if (!button->toolTip().isEmpty())
            button->setAccessibleName(button->toolTip());
        return button->accessibleName();
    }
    if (QLabel *label = labelFor(control)) {
        control->setAccessibleName(cleaned(label->text()));
        if (!label->buddy())
            label->setBuddy(control);
        return control->accessibleName();
    }
    if (auto *edit = qobject_cast<QLineEdit *>(control); edit && !edit->placeholderText().isEmpty())
        control->setAccessibleName(edit->placeholderText());
    else if (auto *multi = qobject_cast<QPlainTextEdit *>(control); multi && !multi->placeholderText().isEmpty())
        control->setAccessibleName(multi->placeholderText());
    else if (auto *view = qobject_cast<QAbstractItemView *>(control); view && view->model()) {
        // A table without a caption is named by what its columns hold.
        QStringList heads;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            heads << view->model()->headerData(c, Qt::Horizontal).toString();
        heads.removeAll(QString());
        if (!heads.isEmpty())
            control->setAccessibleName(heads.join(QStringLiteral(", ")));
    }
    return control->accessibleName();
}

} // namespace ControlNames
