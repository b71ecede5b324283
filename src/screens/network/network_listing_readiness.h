// Which of the organisation's partner providers appear on the public Find care page, and what
// still keeps each of the others off it. It only reports; it reads once when made, and its host
// makes a new one to read again.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

class ListingReadinessPanel : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit ListingReadinessPanel(DesktopApi *api, QWidget *parent = nullptr);
    ~ListingReadinessPanel() override;

    // The reply as read, its "providers" taken out into the painted list.
    const std::optional<json::object> &readiness() const { return m_readiness; }
    const std::optional<QString> &error() const { return m_error; }

Q_SIGNALS:
    void redrawn();

private:
    QCoro::Task<void> load();
    void render();

    std::optional<json::object> m_readiness;
    SharedRecords m_providers;
    std::optional<QString> m_error;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
