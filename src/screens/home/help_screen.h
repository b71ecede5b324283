// Help and the training guide: the guide asset installed beside the program, the user's role
// group first.
#pragma once

#include "shell/home_context.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <memory>

class HelpScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit HelpScreen(const HomeContext &context, QWidget *parent = nullptr);
    ~HelpScreen() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
