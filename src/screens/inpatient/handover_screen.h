// Clinical shift handovers of the user's first site: the reports of a chosen day, one report's
// detail with its printed page, and a new report with a summary per admitted patient.
#pragma once

#include "core/common.h"
#include "kit/web_kit.h"
#include "screens/inpatient/handover_page.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

class HandoverScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit HandoverScreen(DesktopApi *api, QWidget *parent = nullptr);
    ~HandoverScreen() override;

    const QString &chosenDate() const { return m_date; }
    const std::optional<QString> &message() const { return m_message; }
    const Records &handovers() const { return m_handovers; }
    // "Now" for the date bounds; tests pass a fixed instant.
    void setNowForTests(std::function<QDateTime()> now) { m_now = std::move(now); }

    QCoro::Task<void> _create();
    QCoro::Task<void> _print(json::object handover);

private:
    // What was written for a report not yet sent: a failed submit keeps it for the next dialog.
    struct Draft
    {
        QString shiftType = QStringLiteral("MORNING");
        std::optional<QString> wardId, toUserId;
        QList<HandoverPage::Entry> entries;
        QString generalNotes;
    };

    QCoro::Task<void> _init();
    QCoro::Task<void> _load();
    QCoro::Task<void> refresh();
    QCoro::Task<void> pickDate();
    QCoro::Task<Records> readList(ApiPath path, Query query);
    void redraw();
    QWidget *listPage();
    QWidget *_detail(const json::object &handover);
    QWidget *draftBody(std::shared_ptr<Draft> draft);
    std::shared_ptr<Draft> freshDraft() const;
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }

    std::function<QDateTime()> m_now;
    QString m_date;
    std::optional<QString> m_site, m_message;
    bool m_refreshing = false;
    Records m_handovers, m_wards, m_admissions, m_nurses;
    std::optional<json::object> m_selected;
    std::shared_ptr<Draft> m_kept; // the entries of a submit that failed
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};
