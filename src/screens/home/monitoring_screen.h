// This computer's services as the status and the agent report them: backend, agent,
// synchronisation, backups, versions.
#pragma once

#include "shell/home_context.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <memory>

class MonitoringScreen : public QWidget, public WebKit, public RefreshablePage
{
    Q_OBJECT
public:
    explicit MonitoringScreen(const HomeContext &context, QWidget *parent = nullptr);
    ~MonitoringScreen() override;
    void refresh() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
