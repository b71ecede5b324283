// A row that wraps: chips, cards and buttons go left to right and continue on the next line when
// the row is full, like words in a paragraph.
#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 8, int lineSpacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect` (or only measures, with `place` false); answers the height used.
    int arrange(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
    int m_spacing;
    int m_lineSpacing;
};

// A widget laying out the widgets in a wrapping row.
QWidget *flowRow(const QList<QWidget *> &widgets, int spacing = 8, int lineSpacing = 8);
