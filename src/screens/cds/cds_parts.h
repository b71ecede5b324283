// What the decision-support area's screens share: record readers, the read-only box that shows a
// reply as indented text, and the distribution bar.
#pragma once

#include "core/json.h"
#include "kit/web_kit.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPlainTextEdit>
#include <QWidget>

namespace cdsparts {

// A record's value as text ("" when absent).
QString textOf(const json::object &record, const char *key);
// The first of the keys whose value reads as a non-empty text; "" when none does.
QString firstText(const json::object &record, std::initializer_list<const char *> keys);
// The value of the first key that is present and not null.
const json::value *firstPresent(const json::object &record, std::initializer_list<const char *> keys);

// After a write whose answer did not arrive: reads the list at `path` and answers whether the
// record `id` is now as the write leaves it (`done` true: saved; false: not saved), or, when the
// record is not in the list, `whenMissing`.
QCoro::Task<std::optional<bool>> recordNowIs(WebKit &kit, ApiPath path, Query query, QString id,
                                             std::function<bool(const json::object &)> done,
                                             std::optional<bool> whenMissing = std::nullopt);

// A write's check after an answer that did not arrive: the record `id` read back from the list at
// `path` as recordNowIs does, then `reload` started, so the page shows the list as it now stands.
WriteCheck readBack(QWidget *screen, WebKit &kit, QString what, ApiPath path, Query query, QString id,
                    std::function<bool(const json::object &)> done, std::function<QCoro::Task<void>()> reload,
                    std::optional<bool> whenMissing = std::nullopt);

// Full width, read-only, selectable, in the kit's monospaced font so that indented JSON keeps its
// layout. It grows with its text up to a cap, then scrolls.
class ReplyBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ReplyBox(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return toPlainText(); }
    // Long lines wrap at the box's width (prose, such as a drafted reply) instead of scrolling
    // sideways; indented lines keep their indent.
    void setWrapping(bool wrap);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The lines the text takes as shown: its own lines, each wrapped ones counted at the width.
    int shownLines() const;

    int m_lines = 1;
    bool m_wrap = false;
    int m_shownLines = 1;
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
