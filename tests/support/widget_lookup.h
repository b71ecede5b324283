// Finding and driving the widgets a user sees, by what they show: the helpers the end-to-end and
// screen tests share.
#pragma once

#include "kit/records_table.h"

#include "support/user_input.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The child of that name the user sees now; hidden ones (a redraw leaves the old body behind
// until it is deleted) are passed over.
template<typename T = QWidget>
T *shown(QWidget *in, const QString &name)
{
    for (T *w : in->findChildren<T *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The same, judged within `in` alone, for a screen or dialog that need not be on screen.
template<typename T = QWidget>
T *shownIn(QWidget *in, const QString &name)
{
    for (T *w : in->findChildren<T *>(name))
        if (w->isVisibleTo(in))
            return w;
    return nullptr;
}

// The text of the label of that name shown within `in`; "" while none shows (a redraw under way).
inline QString shownTextIn(QWidget *in, const QString &name)
{
    QLabel *label = shownIn<QLabel>(in, name);
    return label ? label->text() : QString();
}

// The child of that name once the user sees it, waiting for it up to `timeoutMs`; null when it
// never shows.
template<typename T = QWidget>
T *waitShown(QWidget *in, const QString &name, int timeoutMs = 5000)
{
    if (!QTest::qWaitFor([in, name] { return shown<T>(in, name) != nullptr; }, timeoutMs))
        return nullptr;
    return shown<T>(in, name);
}

// The shown line edit whose placeholder reads `hint`.
inline QLineEdit *fieldWithHint(QWidget *page, const QString &hint)
{
    for (QLineEdit *edit : page->findChildren<QLineEdit *>())
        if (edit->placeholderText() == hint && edit->isVisible())
            return edit;
    return nullptr;
}

// The shown button that reads `text`.
inline QPushButton *buttonWithText(QWidget *page, const QString &text)
{
    for (QPushButton *button : page->findChildren<QPushButton *>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

// The dialog's button that reads `text`, enabled or not.
inline QPushButton *dialogButton(QDialog *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Whether a shown label reads exactly `text`.
inline bool showsText(QWidget *page, const QString &text)
{
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

// The texts of every label inside `in` (none without it), shown or not.
inline QStringList labelsIn(QWidget *in)
{
    QStringList out;
    if (in)
        for (QLabel *label : in->findChildren<QLabel *>())
            out << label->text();
    return out;
}

// Replaces the edit's text by typing, as a user would (replaceAsUser).
inline void typeText(QLineEdit *edit, const QString &text)
{
    QVERIFY(edit);
    replaceAsUser(edit, text);
}

// The modal dialog on top once one other than `besides` shows, or nullptr after `timeoutMs`.
inline QDialog *openDialog(QWidget *besides = nullptr, int timeoutMs = 10000)
{
    QDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        found = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (found && (!found->isVisible() || found == besides))
            found = nullptr;
        return found != nullptr;
    }, timeoutMs);
    return found;
}

// The shown top-level dialog titled `title`, or nullptr.
inline QDialog *dialogTitled(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->windowTitle() == title)
            return d;
    return nullptr;
}

// The dialog titled `title` once it shows, or nullptr after `timeoutMs`.
inline QDialog *waitForDialog(const QString &title, int timeoutMs = 10000)
{
    QDialog *d = nullptr;
    (void)QTest::qWaitFor([&] { return (d = dialogTitled(title)) != nullptr; }, timeoutMs);
    return d;
}

// The widget's first child dialog once it shows, or whatever it is after `timeoutMs`.
inline QDialog *childDialog(QWidget *in, int timeoutMs = 5000)
{
    QDialog *dialog = nullptr;
    (void)QTest::qWaitFor([&] { return (dialog = in->findChild<QDialog *>()) && dialog->isVisible(); }, timeoutMs);
    return dialog;
}

// The last shown dialog among the widget's children once one shows, or nullptr after `timeoutMs`.
inline QDialog *dialogOver(QWidget *in, int timeoutMs = 3000)
{
    QDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QDialog *d : in->findChildren<QDialog *>())
            if (d->isVisible())
                found = d;
        return found != nullptr;
    }, timeoutMs);
    return found;
}

// The first shown dialog among the widget's children, or nullptr.
inline QDialog *shownDialog(QWidget *in)
{
    for (QDialog *d : in->findChildren<QDialog *>())
        if (d->isVisible())
            return d;
    return nullptr;
}

// A records table's cell as drawn: its text, then its second line when the column draws one.
inline QStringList cellLines(RecordsTable *table, int row, int column)
{
    QStringList lines{table->model()->index(row, column).data().toString()};
    const Column &c = table->recordsModel()->columns().at(column);
    if (c.subline)
        if (const auto sub = c.subline(table->recordsModel()->record(row)))
            lines << sub->first;
    return lines;
}

// With VELTORA_SCREENSHOT_DIR set, a picture of the widget's window saved there as `name`.png.
inline void shoot(QWidget *widget, const char *name)
{
    const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(300); // let the last layout settle before the picture
    widget->window()->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}
