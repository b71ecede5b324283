// Expenditure tracking: the site's expenses by day, cost centre and text, their count and total,
// and recording a new one.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"
#include "screens/finance/finance_list.h"
#include "screens/finance/finance_rules.h"

#include <QWidget>

#include <optional>

class MessageBar;
class QComboBox;
class QLabel;
class QPushButton;
class RecordsTable;

class ExpendituresScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit ExpendituresScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~ExpendituresScreen() override;

    QCoro::Task<void> _load();
    // The loaded records passing the filters, in the loaded order.
    Records _filtered() const;
    const Records &loaded() const { return m_list.records(); }
    const QString &siteId() const { return m_siteId; }
    // "3 records (filtered from 10)".
    QString countText() const;

private:
    QCoro::Task<void> _init();
    QCoro::Task<void> _record();
    QCoro::Task<void> pickBound(bool upper);
    void redraw();
    void redrawList();
    std::vector<int> shownPlaces() const;
    QString countText(int shown) const;
    QList<Column> columns();

    QString m_siteId;
    FinanceList m_list{Finance::expenditureFacts};
    std::optional<QString> m_error;
    QString m_from;
    QString m_to;
    QString m_category = QStringLiteral("ALL");

    MessageBar *m_messageBar = nullptr;
    TextField *m_search = nullptr;
    QComboBox *m_categoryBox = nullptr;
    QLabel *m_fromText = nullptr;
    QLabel *m_toText = nullptr;
    QPushButton *m_clear = nullptr;
    QLabel *m_empty = nullptr;
    RecordsTable *m_table = nullptr;
    QWidget *m_totals = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_total = nullptr;
};
