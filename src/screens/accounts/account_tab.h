// What the accounts panel's three tabs share: a list page that one record's detail page takes the
// place of, opening with a message bar and a tool row (the search, the tab's own controls,
// refresh); the list's records, of which only the newest load is shown; the table over them; and
// one write at a time.
#pragma once

#include "core/api/api_path.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class MessageBar;
class QHBoxLayout;
class QVBoxLayout;
class RecordsTable;

class AccountTab : public QWidget, public WebKit
{
    Q_OBJECT
public:
    ~AccountTab() override;

    // Loads the list anew.
    virtual QCoro::Task<void> _load() = 0;
    const Records &loaded() const { return *m_records; }
    bool loading() const { return m_loading; }

protected:
    AccountTab(DesktopApi *api, bool canManage, const QString &name, QWidget *parent);

    // Brings the widgets in line with the state; the list alone, as the search is typed.
    virtual void redraw() = 0;
    virtual void redrawList() = 0;
    // Works out, once per load, what the search reads of each record.
    virtual void index() {}

    // The list page's column, opening with the message bar (named `barName` when one is given).
    QVBoxLayout *listColumn(const QString &barName = QString());
    // A tool row opening with the search (its hint and object name; each edit redraws the list);
    // the tab adds its own controls, then closeTools() puts the row under the list column.
    QHBoxLayout *toolRow(const QString &hint, const QString &name);
    // Ends the row with the refresh button (a new load) and adds it to the column.
    void closeTools(QVBoxLayout *list, QHBoxLayout *row);
    // Once the tab has filled its list column: shows the list page, draws it and loads the list.
    void start();

    // Loads the list at the address (only the newest load is applied): the reply's records
    // replace the list's, or the failure's text becomes the message.
    QCoro::Task<void> readList(ApiPath path, Query query = {});
    // One record's detail page, made anew at each redraw while it is shown.
    virtual QWidget *_detailView() = 0;
    // Drops the detail page shown, then shows a new one in place of the list page, or (without
    // `detail`) the list page again.
    void turnPage(bool detail);
    // Redraws once the press that asked for it has returned (its button may go with the redraw).
    void redrawSoon();
    // The note (named "emptyText") in place of the table.
    void showNote(const QString &text);
    // The list's records at these places in the table, which `make` builds when there is none;
    // the same places of the same records leave the table be.
    void showRows(std::vector<int> shown, const std::function<RecordsTable *()> &make);
    // A table tap: the tapped row's record handed to `open` once the tap has returned.
    std::function<void(int)> tapOpens(std::function<void(const json::object &)> open);

    bool m_canManage;
    // One write at a time: from the press until its request and the reloads after it have ended.
    BusyGuard m_writing;
    SharedRecords m_records;
    bool m_loading = true;
    std::optional<QString> m_message;
    LoadTicket m_loads;
    TextField *m_search = nullptr;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_detailPage = nullptr;
    MessageBar *m_messageBar = nullptr;
    QVBoxLayout *m_content = nullptr;

private:
    RecordsTable *m_table = nullptr;
    // What the table was last given.
    SharedRecords m_tableOf;
    std::vector<int> m_tableRows;
};
