/*
 * Reads fields out of JSON records, finds out whether a write took effect when its answer was
 * lost, and draws two small widgets. The check has two layers: one coroutine fetches a list and
 * tests a single record, and a wrapper packs that into a WriteCheck which afterwards starts a
 * reload. The reply box caches how many lines it shows; new text, a wrap change or a resize
 * refreshes that count, and its height follows from it. The share bar keeps weights with colours
 * and works out the proportions whenever it paints.
 */
#include "screens/cds/cds_parts.h"

#include "core/async.h"
#include "core/common.h"
#include "kit/kit_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace cdsparts {

QString textOf(const json::object &record, const char *key) { return jtext(jf(record, key)); }

QString firstText(const json::object &record, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString text = textOf(record, key);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

const json::value *firstPresent(const json::object &record, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const json::value *value = jf(record, key);
        // An empty string or a 0 counts as present here, unlike in firstText, which skips an empty
        // text.
        if (value && !value->is_null())
            return value;
    }
    return nullptr;
}

// The first record with the id decides; `done` is not asked about any other.
QCoro::Task<std::optional<bool>> recordNowIs(WebKit &kit, ApiPath path, Query query, QString id,
                                             std::function<bool(const json::object &)> done, std::optional<bool> whenMissing)
{
    const json::object reply = co_await kit.call(QStringLiteral("GET"), std::move(path), std::move(query));
    // The lists answer under `data`; the catalogue's pages under `rows`.
    for (const json::object &record : rows(reply, {QStringLiteral("data"), QStringLiteral("rows")}))
        if (textOf(record, "id") == id)
            co_return done(record);
    co_return whenMissing;
}

WriteCheck readBack(QWidget *screen, WebKit &kit, QString what, ApiPath path, Query query, QString id,
                    std::function<bool(const json::object &)> done, std::function<QCoro::Task<void>()> reload,
                    std::optional<bool> whenMissing)
{
    WriteCheck check;
    check.what = std::move(what);
    check.find = [screen, &kit, path, query, id, done, reload, whenMissing]() -> QCoro::Task<std::optional<bool>> {
        // The inner lambda captures nothing and takes everything as parameters: by-value
        // parameters are copied into the coroutine's frame, while captures would stay in the
        // lambda object and could be gone after a suspension.
        return [](QWidget *screen, WebKit *kit, ApiPath path, Query query, QString id, std::function<bool(const json::object &)> done,
                  std::function<QCoro::Task<void>()> reload, std::optional<bool> whenMissing) -> QCoro::Task<std::optional<bool>> {
            auto finding = guarded(screen, recordNowIs(*kit, std::move(path), std::move(query), std::move(id), std::move(done), whenMissing));
            const std::optional<bool> saved = co_await std::move(finding);
            // Spawned rather than awaited, so the answer does not wait for the reload.
            spawn(screen, reload());
            co_return saved;
        }(screen, &kit, path, query, id, done, reload, whenMissing);
    };
    return check;
}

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
    // With a fixed vertical policy the height comes from sizeHint, so each change of the shown
    // line count must call updateGeometry.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ReplyBox::setText(const QString &text)
{
    setPlainText(text);
    m_lines = int(text.count(QLatin1Char('\n'))) + 1;
    m_shownLines = shownLines();
    updateGeometry();
}

void ReplyBox::setWrapping(bool wrap)
{
    m_wrap = wrap;
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_shownLines = shownLines();
    updateGeometry();
}

int ReplyBox::shownLines() const
{
    // A box not laid out yet may have no room at all; its own line count then serves, which also
    // keeps the division below away from zero.
    const int room = viewport()->width() - int(2 * document()->documentMargin());
    if (!m_wrap || room <= 0)
        return m_lines;
    // Words wrap a little earlier than characters would: an estimate, and the box scrolls for the rest.
    const QFontMetrics metrics(font());
    int lines = 0;
    for (const QString &line : toPlainText().split(QLatin1Char('\n')))
        lines += std::max(1, int(std::ceil(metrics.horizontalAdvance(line) / double(room))));
    return lines;
}

void ReplyBox::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const int shown = shownLines();
    // Only a changed count asks for a new layout, so a resize that leaves the wrapping alone does
    // not set off another.
    if (shown != m_shownLines) {
        m_shownLines = shown;
        updateGeometry();
    }
}

QSize ReplyBox::sizeHint() const
{
    const int lines = std::clamp(m_shownLines, kLeastLines, kMostLines);
    // Unwrapped text may need the horizontal scroll bar, so its height is added in that case only.
    const int height = lines * QFontMetrics(font()).lineSpacing() + 2 * frameWidth()
                       + int(2 * document()->documentMargin()) + contentsMargins().top() + contentsMargins().bottom() + 4
                       + (m_wrap ? 0 : horizontalScrollBar()->sizeHint().height());
    return {QPlainTextEdit::sizeHint().width(), height};
}

QSize ReplyBox::minimumSizeHint() const { return {0, sizeHint().height()}; }

ShareBar::ShareBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShareBar::setShares(QList<QPair<int, QColor>> shares)
{
    m_shares = std::move(shares);
    update();
}

void ShareBar::paintEvent(QPaintEvent *)
{
    int total = 0;
    // Negative weights count as 0 here and are skipped below, so the painted widths add up to the
    // full bar: weights 500, 250 and 250 on 200 pixels give 100, 50 and 50.
    for (const auto &share : m_shares)
        total += std::max(share.first, 0);
    if (total <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ends;
    ends.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // The segments are plain rectangles; this clip is what rounds the two ends of the bar.
    painter.setClipPath(ends);
    double x = 0;
    for (const auto &[weight, colour] : m_shares) {
        if (weight <= 0)
            continue;
        const double w = width() * double(weight) / total;
        painter.fillRect(QRectF(x, 0, w, height()), colour);
        x += w;
    }
}

} // namespace cdsparts
