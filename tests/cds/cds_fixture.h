// What the decision-support screen tests share: JSON from text, reading and clicking the rows of a
// records table as a user does, and a shown label's text.
#pragma once

#include "core/json.h"
#include "core/json_view.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "support/fake_backend.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace cdstest {

inline json::value j(const char *text) { return json::parse(text); }

inline QString cell(const RecordsTable *table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

inline QStringList columnTexts(const RecordsTable *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << cell(table, row, column);
    return texts;
}

// A field of each record as text, in the records' order (a recorded list's expected column).
inline QStringList fieldTexts(const Records &records, const char *key)
{
    QStringList texts;
    for (const json::object &r : records)
        texts << J(r)[key].str();
    return texts;
}

// Each record's `isActive` as the lists show it: only the boolean true is "Active".
inline QStringList activeTexts(const Records &records)
{
    QStringList texts;
    for (const json::object &r : records)
        texts << (J(r)["isActive"].flag() ? QStringLiteral("Active") : QStringLiteral("Inactive"));
    return texts;
}

// Clicks the row's cell (its painted control when it has one) with the mouse.
inline void clickRow(RecordsTable *table, int row, int column = 0)
{
    QVERIFY(table && table->isVisible());
    const QModelIndex index = table->model()->index(row, column);
    table->scrollTo(index);
    const QRect control = table->controlRect(index);
    const QPoint at = control.isValid() && !control.isEmpty() ? control.center() : table->visualRect(index).center();
    user_input_detail::pressAndRelease(table->viewport(), at);
    user_input_detail::settleBetweenKeys();
}

// The visible button with this text, once it shows.
inline QPushButton *shownButton(const QWidget *root, const QString &text)
{
    QPushButton *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QPushButton *b : root->findChildren<QPushButton *>())
            if (b->text() == text && b->isVisible())
                return (found = b) != nullptr;
        return false;
    }, 3000);
    return found;
}

// Whether a shown label reads exactly this text.
inline bool showsLabel(const QWidget *root, const QString &text)
{
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == text)
            return true;
    return false;
}

inline int selectedTab(const QWidget *root) { return root->findChild<WebTabs *>(QStringLiteral("tabs"))->selected(); }
inline void clickTab(const QWidget *root, int index) { clickAsUser(root->findChild<WebTabs *>(QStringLiteral("tabs"))->tabs()[index]); }

} // namespace cdstest
