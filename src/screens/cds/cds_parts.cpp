#include "screens/cds/cds_parts.h"

#include "kit/kit_style.h"

#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>

namespace cdsparts {

namespace {
constexpr int kLeastLines = 3;
constexpr int kMostLines = 24;
} // namespace

ReplyBox::ReplyBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = font();
    mono.setFamilies({KitStyle::monoFamily()});
    mono.setStyleHint(QFont::Monospace);
    setFont(mono);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ReplyBox::setText(const QString &text)
{
    setPlainText(text);
    m_lines = int(text.count(QLatin1Char('\n'))) + 1;
    updateGeometry();
}

QSize ReplyBox::sizeHint() const
{
    const int lines = std::clamp(m_lines, kLeastLines, kMostLines);
    const int height = lines * QFontMetrics(font()).lineSpacing() + 2 * frameWidth()
                       + int(2 * document()->documentMargin()) + contentsMargins().top() + contentsMargins().bottom() + 4
                       + horizontalScrollBar()->sizeHint().height();
    return {QPlainTextEdit::sizeHint().width(), height};
}

QSize ReplyBox::minimumSizeHint() const { return {0, sizeHint().height()}; }

} // namespace cdsparts
