// AI assistance: summaries and draft replies for a stored conversation, a clinical assessment for
// a patient id and symptoms, and the escalations the backend raised, acknowledged and resolved
// here. The backend does the AI work; the screen forwards texts and shows the replies.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class RecordsTable;
namespace cdsparts {
class ReplyBox;
}

class AiAssistScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit AiAssistScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~AiAssistScreen() override;

    // The open thread's messages as sent: each exactly `sender` and `content`, as texts.
    json::array _payload() const;
    // A message's line: its sender, ": " and its content.
    static QString messageLine(const json::object &message);

    QCoro::Task<void> _load();
    QCoro::Task<void> _open(json::object thread);
    // Run by their buttons under guards that keep a request's key for a press again after an
    // answer that did not arrive: the backend then answers the first request, not a second.
    QCoro::Task<void> _summarize();
    QCoro::Task<void> _reply();
    QCoro::Task<void> _clin();
    QCoro::Task<void> _escUpdate(json::object escalation, QString status);

Q_SIGNALS:
    void loaded();         // a list load ended (applied or failed)
    void messagesLoaded(); // a thread's message load ended (applied or failed)
    void askEnded();       // a summary, draft or assessment attempt ended

private:
    enum class Ask { Summary, Draft, Assessment };
    // The three AI requests: one at a time; the reply is applied while the thread it was about is
    // still open (an assessment is about no thread).
    QCoro::Task<void> ask(Ask what);
    void render();
    void renderMessages();

    std::optional<QString> m_loadError;
    SharedRecords m_threads = std::make_shared<const Records>();
    Records m_messages;
    SharedRecords m_escalations = std::make_shared<const Records>();
    std::optional<json::object> m_openThread;
    quint64 m_opened = 0; // counts the threads opened: which one a reply was for
    std::optional<QString> m_summary, m_draft, m_assessment;
    bool m_busy = false;

    LoadTicket m_listLoads, m_messageLoads;
    BusyGuard m_asking, m_escalating;

    MessageBar *m_messageBar;
    QLabel *m_noThreads;
    RecordsTable *m_threadTable;
    QWidget *m_threadPart;
    QVBoxLayout *m_messageLines;
    QPushButton *m_summarize, *m_draftButton;
    cdsparts::ReplyBox *m_summaryBox, *m_draftBox;
    TextField *m_patientId, *m_symptoms;
    QPushButton *m_analyse;
    cdsparts::ReplyBox *m_assessmentBox;
    QLabel *m_noEscalations;
    RecordsTable *m_escalationTable;
};
