// A compact list row: a title over a grey subtitle, optionally highlighted, tappable, with trailing
// controls (badges, buttons) on the right. Rows stack with a rule between them.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;

class ListRow : public QFrame
{
    Q_OBJECT
public:
    explicit ListRow(const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle); // an empty subtitle takes no room
    // The subtitle in the alert colour (a warning about the row: out of stock, overdue).
    void setSubtitleAlert(bool alert);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    // A click, or Enter or Space while the row has focus; none makes the row plain again.
    void setOnTap(std::function<void()> onTap);
    // Controls at the right end, in the order added.
    void addTrailing(QWidget *widget);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tap();

    QLabel *m_title;
    QLabel *m_subtitle;
    QHBoxLayout *m_trailing;
    std::function<void()> m_onTap;
    bool m_highlighted = false;
    bool m_pressed = false;
};

// A new row, tappable when onTap is given.
ListRow *listRow(const QString &title, const QString &subtitle = {}, std::function<void()> onTap = {});

// The rows stacked in a white card, a rule between each two.
QFrame *listCard(const QList<ListRow *> &rows);
