// The knowledge base: the clinical documents decision support cites, listed with their department,
// state and chunks, viewed one at a time, switched on and off, and added by file or pasted text.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QLabel;
class RecordsTable;

class KnowledgeBaseScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit KnowledgeBaseScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~KnowledgeBaseScreen() override;

    // The department's name by id, compared as JSON values; "—" when no loaded one matches.
    QString _dept(const json::value *departmentId) const;

    QCoro::Task<void> _init();
    QCoro::Task<void> _load();
    QCoro::Task<void> _view(QString id);
    QCoro::Task<void> _upload();
    QCoro::Task<void> _toggle(json::object document);

Q_SIGNALS:
    void loaded(); // a document load ended (applied or failed)

private:
    void render();

    std::optional<QString> m_loadError;
    SharedRecords m_documents = std::make_shared<const Records>();
    Records m_departments;
    LoadTicket m_loads;
    BusyGuard m_switching, m_viewing;

    MessageBar *m_messageBar;
    QLabel *m_empty;
    RecordsTable *m_table;
};
