// The signed-in user's profile (name, e-mail, role, site) and the change of their own password.
#pragma once

#include "shell/home_context.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <memory>

class ProfileScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit ProfileScreen(const HomeContext &context, QWidget *parent = nullptr);
    ~ProfileScreen() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
