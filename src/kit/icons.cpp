/*
 * Turns an icon and a colour into a QIcon that draws from SVG on demand. The table gives the file
 * name, `renderer` loads and recolours that file and keeps the parsed result, and the engine looks
 * the renderer up again at each paint. Engines hold just the icon and colour, so copies are cheap
 * and share the parsed drawings through the cache. A missing table entry, an unreadable file or a
 * bad SVG ends as a null renderer, which `icon` turns into a null QIcon.
 */
#include "kit/icons.h"

#include "kit/palette.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <memory>

namespace {

struct Named
{
    Icon icon;
    const char *file;
};

// An enum member needs an entry here: without one `path` is empty and `icon` gives a null QIcon.
// `all` returns the icons in the order of this table, so keep it in step with the enum.
constexpr Named kFiles[] = {
    {Icon::Dashboard, "dashboard"}, {Icon::Patients, "patients"}, {Icon::Queue, "queue"},
    {Icon::Calendar, "calendar"}, {Icon::Clock, "clock"}, {Icon::Help, "help"}, {Icon::Referral, "referral"},
    {Icon::Timeline, "timeline"}, {Icon::Bulb, "bulb"}, {Icon::Video, "video"}, {Icon::Sparkle, "sparkle"},
    {Icon::Bed, "bed"}, {Icon::Handover, "handover"}, {Icon::Scan, "scan"}, {Icon::Theatre, "theatre"},
    {Icon::Receipt, "receipt"}, {Icon::Chart, "chart"}, {Icon::Wallet, "wallet"}, {Icon::Shield, "shield"},
    {Icon::Report, "report"}, {Icon::Flask, "flask"}, {Icon::Box, "box"}, {Icon::Pill, "pill"},
    {Icon::Hand, "hand"}, {Icon::CheckIn, "check-in"}, {Icon::Globe, "globe"}, {Icon::House, "house"},
    {Icon::Badge, "badge"}, {Icon::Clipboard, "clipboard"}, {Icon::Alert, "alert"}, {Icon::Wrench, "wrench"},
    {Icon::Tasks, "tasks"}, {Icon::Approve, "approve"}, {Icon::Gauge, "gauge"}, {Icon::Building, "building"},
    {Icon::Users, "users"}, {Icon::Key, "key"}, {Icon::Layers, "layers"}, {Icon::Stethoscope, "stethoscope"},
    {Icon::Tag, "tag"}, {Icon::Copy, "copy"}, {Icon::Flow, "flow"}, {Icon::Sliders, "sliders"},
    {Icon::Mail, "mail"}, {Icon::Database, "database"}, {Icon::Sync, "sync"}, {Icon::Download, "download"},
    {Icon::Activity, "activity"}, {Icon::Lock, "lock"}, {Icon::Book, "book"}, {Icon::Gear, "gear"},
    {Icon::User, "user"}, {Icon::Handshake, "handshake"}, {Icon::Card, "card"}, {Icon::Upload, "upload"},
    {Icon::Search, "search"}, {Icon::Heart, "heart"}, {Icon::Cross, "cross"}, {Icon::Plus, "plus"},
    {Icon::Check, "check"}, {Icon::Trash, "trash"}, {Icon::Close, "close"}, {Icon::ChevronDown, "chevron-down"},
    {Icon::ChevronRight, "chevron-right"}, {Icon::Eye, "eye"}, {Icon::EyeOff, "eye-off"},
    {Icon::Document, "document"}, {Icon::Link, "link"}, {Icon::ChevronLeft, "chevron-left"},
    {Icon::MapPin, "map-pin"}, {Icon::Pencil, "pencil"}, {Icon::Power, "power"}, {Icon::More, "more"},
    {Icon::Printer, "printer"}, {Icon::Send, "send"}, {Icon::Money, "money"},
    {Icon::CloudCheck, "cloud-check"}, {Icon::CloudOff, "cloud-off"}, {Icon::Retry, "retry"}, {Icon::Split, "split"},
    {Icon::Inbox, "inbox"}, {Icon::ArrowUp, "arrow-up"}, {Icon::ArrowDown, "arrow-down"},
    {Icon::Phone, "phone"}, {Icon::PhoneOff, "phone-off"}, {Icon::Mic, "mic"}, {Icon::MicOff, "mic-off"},
    {Icon::Message, "message"}, {Icon::Play, "play"}, {Icon::Stop, "stop"},
};

const char *fileName(Icon which)
{
    for (const Named &named : kFiles)
        if (named.icon == which)
            return named.file;
    return nullptr;
}

// One renderer per icon and colour: the file's text with `currentColor` replaced, parsed once.
std::shared_ptr<QSvgRenderer> renderer(Icon which, const QColor &color)
{
    // Entries stay for the life of the program. The key holds the alpha as well, so a translucent
    // shade does not reuse the opaque drawing. Failures are not stored, so the next call tries the
    // file again.
    static QHash<QPair<int, QRgb>, std::shared_ptr<QSvgRenderer>> cache;
    const QPair<int, QRgb> key(int(which), color.rgba());
    if (auto found = cache.constFind(key); found != cache.constEnd())
        return found.value();
    QFile file(KitIcons::path(which));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray svg = file.readAll();
    // HexRgb leaves the alpha out, which is why translucency is added separately below.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // Alpha 128 gives 128/255, written as opacity="0.502". The match needs a space right after
    // `<svg`, so an icon file must keep its first attribute on the same line as the tag name.
    if (color.alpha() < 255) // an opacity for the whole drawing
        svg.replace("<svg ", QByteArrayLiteral("<svg opacity=\"") + QByteArray::number(color.alphaF(), 'f', 3) + "\" ");
    auto parsed = std::make_shared<QSvgRenderer>(svg);
    if (!parsed->isValid())
        return nullptr;
    cache.insert(key, parsed);
    return parsed;
}

// Renders at whatever size and density is asked, so one icon is sharp in a 14 px chip and a
// 18 px banner alike. A disabled button shows its icon in the disabled text colour.
class SvgIconEngine : public QIconEngine
{
public:
    SvgIconEngine(Icon which, QColor color) : m_icon(which), m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // Only the disabled mode changes the colour; active and selected icons look like normal
        // ones. With no renderer nothing is drawn.
        if (auto svg = renderer(m_icon, mode == QIcon::Disabled ? KitColors::disabledText : m_color))
            svg->render(painter, QRectF(rect));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap is allocated in device pixels but painted in logical ones: size 16 × 16 at
        // scale 2 makes 32 × 32 pixels, and the painter still fills a 16 × 16 rectangle.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined, so it is cleared before the strokes go on.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    // An SVG has no largest size, so whatever is asked for is available.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new SvgIconEngine(m_icon, m_color); }
    QString key() const override { return QStringLiteral("kitSvg"); }
    bool isNull() override { return renderer(m_icon, m_color) == nullptr; }

private:
    Icon m_icon;
    QColor m_color;
};

} // namespace

namespace KitIcons {

QList<Icon> all()
{
    QList<Icon> icons;
    for (const Named &named : kFiles)
        icons.append(named.icon);
    return icons;
}

QString path(Icon which)
{
    const char *file = fileName(which);
    return file ? QStringLiteral(":/kit/icons/%1.svg").arg(QLatin1String(file)) : QString();
}

QIcon icon(Icon which, const QColor &color)
{
    // Loading here finds a bad file before an engine is made, and fills the cache for the first
    // paint.
    if (!renderer(which, color))
        return QIcon();
    // The QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(which, color));
}

} // namespace KitIcons
