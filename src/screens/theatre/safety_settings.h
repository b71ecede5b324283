// The theatre's safety settings: the checklist's wording, the Aldrete thresholds, and the
// enforcement a named clinical reviewer approves.
#pragma once

#include "kit/load_ticket.h"
#include "screens/theatre/safety_acts.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QVBoxLayout;

class SafetySettings : public QWidget, public SafetyActs
{
    Q_OBJECT
public:
    SafetySettings(DesktopApi *api, QString role, QWidget *parent = nullptr);

    // The save body: each phase's lines trimmed with blank ones dropped; an empty threshold
    // sends the loaded value as it came.
    static json::object saveBody(const QHash<QString, QString> &wording, const QString &ward, const QString &home,
                                 const json::object &loaded);

    const std::optional<json::object> &record() const { return m_record; }
    QCoro::Task<void> _load();
    QCoro::Task<void> save();
    QCoro::Task<void> approve(bool enabled);

protected:
    void reload() override;
    void redraw() override;

private:
    bool canEdit() const;
    bool canApprove() const;

    QString m_role;
    std::optional<json::object> m_record;
    QHash<QString, TextField *> m_wording;
    TextField *m_ward = nullptr;
    TextField *m_home = nullptr;
    TextField *m_reviewer = nullptr;
    TextField *m_reason = nullptr;
    LoadTicket m_loads;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};
