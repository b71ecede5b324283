// What the front desk's screen tests share: the fake backend's site, reading and clicking the
// painted cells of a records table, and finding the dialog a screen opened.
#pragma once

#include "core/json.h"
#include "kit/records_table.h"
#include "kit/table_card.h"
#include "support/fake_backend.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace fd {

inline json::value j(const char *text) { return json::parse(text); }

inline void siteS1(FakeBackend &backend) { backend.reply("GET", "/api/sites", 200, j(R"([{"id":"S1","name":"Main Hospital"}])")); }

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

// Whether the cell shows a pressable badge/chip/button.
inline bool pressable(const RecordsTable *table, int row, int column)
{
    return table->recordsModel()->kind(table->model()->index(row, column)) != CellKind::Text;
}

inline void clickControl(RecordsTable *table, int row, int column)
{
    const QModelIndex index = table->model()->index(row, column);
    table->scrollTo(index);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(index).center());
}

inline QPushButton *button(const QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// The button once it shows (widgets added to a shown page show on a later turn of the loop).
inline QPushButton *shownButton(const QWidget *root, const QString &text)
{
    QPushButton *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = button(root, text)) != nullptr; }, 3000);
    return found;
}

inline QString labelText(const QWidget *root, const QString &name)
{
    const auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

// Written out by Boost, as these tests' expected texts were (jsonText() writes doubles otherwise).
inline QByteArray body(const FakeBackend::Request &request)
{
    return request.jsonBody ? QByteArray::fromStdString(json::serialize(*request.jsonBody)) : QByteArray();
}

} // namespace fd
