// A frame that answers a left click anywhere on it (a table row that expands, a card that opens),
// the pointer a hand over it; buttons inside it keep their own clicks.
#pragma once

#include <QFrame>

#include <functional>

class TapFrame : public QFrame
{
public:
    explicit TapFrame(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};
