// Decision support on a visit: pick one of the site's visits, read the context the backend gathers
// for it, ask a question in one of five modes, rate the answer, and look through past analyses.
// The backend does all the reasoning; the screen sends the visit, the question and the mode.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class RecordsTable;
class WebTabs;
namespace cdsparts {
class ReplyBox;
}

class CdsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit CdsScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~CdsScreen() override;

    // The analysis modes in their order, the first the default.
    static const QStringList &modes();
    // A mode as the drop-down shows it: every "_" a blank.
    static QString modeLabel(const QString &mode);
    // The visit table's patient cell: the patient record's name, else `patientName`, else
    // `patientId`, else "".
    static QString patientCell(const json::object &visit);

    QCoro::Task<void> _load();
    QCoro::Task<void> _context(QString visitId);
    // Run by their buttons under the analysis and rating guards, which keep a request's key for
    // a press again after an answer that did not arrive.
    QCoro::Task<void> _analyze();
    QCoro::Task<void> _fb(QString rating);
    QCoro::Task<void> _history();

Q_SIGNALS:
    void loaded();          // a visit-list load ended (applied or failed)
    void contextLoaded();   // a context reply was applied
    void analysisEnded();   // an analysis attempt ended, applied or not
    void historyLoaded();   // a history load ended (applied or failed)

private:
    void selectTab(int index);
    void render();

    std::optional<QString> m_loadError;
    int m_tab = 0;
    SharedRecords m_visits = std::make_shared<const Records>();
    SharedRecords m_historyRows = std::make_shared<const Records>();
    std::optional<QString> m_visitId;
    std::optional<QString> m_contextText;
    std::optional<QString> m_resultText;
    std::optional<QString> m_feedbackNote;
    QString m_mode = QStringLiteral("SUMMARY");
    bool m_busy = false;
    int m_analysesStarted = 0; // a rating's note applies only to the analysis it rated

    LoadTicket m_visitLoads, m_contextLoads, m_historyLoads;
    BusyGuard m_analysing, m_rating;

    MessageBar *m_messageBar;
    WebTabs *m_tabs;
    QList<QWidget *> m_pages;
    QLabel *m_noVisits;
    RecordsTable *m_visitTable;
    QLabel *m_noContext;
    cdsparts::ReplyBox *m_contextBox;
    QLabel *m_noVisitChosen;
    QWidget *m_analyseForm;
    TextField *m_question;
    QPushButton *m_runButton;
    QWidget *m_resultPart;
    cdsparts::ReplyBox *m_resultBox;
    QLabel *m_feedbackLine;
    QLabel *m_noHistory;
    RecordsTable *m_historyTable;
};
