// Panels of the partner providers page and the provider detail.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// ---- Credential requirements ---------------------------------------------------------------------

// The organisation's credential policy, one row per required credential and provider type, saved
// whole. Loads when created; `onSaved` runs after a save and the reload after it.
class RequirementsEditor : public QWidget, public WebKit
{
    Q_OBJECT
public:
    RequirementsEditor(DesktopApi *api, std::function<void()> onSaved, QWidget *parent = nullptr);
    ~RequirementsEditor() override;

    QCoro::Task<void> _load();
    QCoro::Task<void> _save();

Q_SIGNALS:
    void redrawn();

private:
    void render();

    std::function<void()> m_onSaved;
    std::optional<Records> m_rows;   // the working rows, each with its "days" text
    bool m_isDefault = true;
    std::optional<QString> m_loadError;
    bool m_loaded = false;           // a load has succeeded: the policy may be saved
    LoadTicket m_ticket;
    BusyGuard m_saving;
    QVBoxLayout *m_box;
    QWidget *m_drawn = nullptr;
};
