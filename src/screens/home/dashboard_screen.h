// The role dashboard: the tiles that the role's permissions grant, in their groups, each with its
// figure or list from one summary request; refreshed with the home screen.
#pragma once

#include "shell/home_context.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <memory>

class DashboardScreen : public QWidget, public WebKit, public RefreshablePage
{
    Q_OBJECT
public:
    explicit DashboardScreen(const HomeContext &context, QWidget *parent = nullptr);
    ~DashboardScreen() override;
    void refresh() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
