// The workflow builder: the workflows the backend runs, grouped by the kind of record they follow,
// each with its pipeline of stages (who may act at each) and the transitions between them (who
// approves them). Its frame, list and editor head are in workflows_screen.cpp, the pipeline with
// the stage and transition dialogs in workflow_pipeline.cpp, the live instances and pending
// approvals tabs in workflow_live_tabs.cpp.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/busy_guards.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class WebTabs;

class WorkflowsScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit WorkflowsScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~WorkflowsScreen() override;

    QCoro::Task<void> loadWf();
    QCoro::Task<void> newWf();
    QCoro::Task<void> rename(json::object workflow);
    QCoro::Task<void> removeWorkflow(json::object workflow);
    QCoro::Task<void> toggle(json::object workflow);
    // The stage and transition dialogs: none for a new one.
    QCoro::Task<void> stage(std::optional<json::object> stage);
    QCoro::Task<void> trans(std::optional<json::object> transition);
    QCoro::Task<void> removeStage(json::object stage);
    QCoro::Task<void> removeTransition(json::object transition);
    // The live instances and the pending approvals (the second and third tabs).
    QCoro::Task<void> loadInst();
    QCoro::Task<void> loadAppr();
    // Approves (true) or rejects the approval with the notes of its field.
    QCoro::Task<void> decide(json::object approval, bool approve);
    // The role picker on `current`: the list chosen with "Done", else `current` unchanged.
    QCoro::Task<QStringList> pickRoles(QStringList current);

    // The selected workflow of the last loaded list; none when none is selected or it is gone.
    std::optional<json::object> cur() const;
    const Records &workflows() const { return m_workflows; }
    const Records &instances() const { return m_instances; }
    const Records &pendingApprovals() const { return m_pending; }
    std::optional<QString> selectedId() const { return m_selected; }
    void select(const QString &id);

Q_SIGNALS:
    void loaded(); // a workflow load has ended

private:
    void selectTab(int index);
    void render();
    QWidget *list();
    QWidget *editor();
    QWidget *liveTab();
    QWidget *approvalsTab();
    // The notes field of an approval: made when it is first drawn, kept with its text after.
    TextField *notesOf(const QString &approvalId);
    // Takes the kept notes fields out of the page before it is drawn again.
    void keepNotes();
    // The pipeline and transitions of the editor (workflow_pipeline.cpp).
    void addPipeline(QVBoxLayout *column, const json::object &workflow);
    // A transition's edit and delete buttons at the end of its line.
    void addTransitionButtons(QHBoxLayout *line, const json::object &transition);
    // "None selected" or the roles' labels, and "Choose", which opens the picker and hands the
    // chosen list to `store` (the field's text follows), then `redraw`.
    QWidget *roleField(std::shared_ptr<QStringList> roles, std::function<void()> redraw);
    // Sends a stage or transition write through the runner and reloads when it succeeded.
    QCoro::Task<void> sendAndReload(QString method, ApiPath path, json::object body, QString done);

    int m_tab = 0;
    bool m_loading = true;
    Records m_workflows;
    std::optional<QString> m_selected;
    std::optional<QString> m_error;
    LoadTicket m_loads;
    BusyGuard m_toggling; // a switch pressed twice flips the workflow once
    Records m_instances;
    Records m_pending;
    LoadTicket m_instLoads, m_apprLoads;
    QHash<QString, QPointer<TextField>> m_notes;
    // Per approval: its two buttons held while its decision runs, so a second press sends nothing.
    BusyGuards m_deciding;

    QWidget *m_spinner;
    QWidget *m_page;
    MessageBar *m_messageBar;
    WebTabs *m_tabs;
    QVBoxLayout *m_content;
};
