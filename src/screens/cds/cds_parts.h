// What the decision-support and AI-assistance screens share: the read-only box that shows a reply
// as indented text.
#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QPlainTextEdit>
#include <QWidget>

namespace cdsparts {

// Full width, read-only, selectable, in the kit's monospaced font so that indented JSON keeps its
// layout. It grows with its text up to a cap, then scrolls.
class ReplyBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ReplyBox(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return toPlainText(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_lines = 1;
};

// A bar 12 high with rounded ends, split into segments by their weights (a weight of 0 takes no
// width), painted as one widget.
class ShareBar : public QWidget
{
    Q_OBJECT
public:
    explicit ShareBar(QWidget *parent = nullptr);
    void setShares(QList<QPair<int, QColor>> shares);
    const QList<QPair<int, QColor>> &shares() const { return m_shares; }
    QSize sizeHint() const override { return {200, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QPair<int, QColor>> m_shares;
};

} // namespace cdsparts
