// What the decision-support and AI-assistance screens share: the read-only box that shows a reply
// as indented text.
#pragma once

#include <QPlainTextEdit>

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

} // namespace cdsparts
