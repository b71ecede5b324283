// The network screens' second kit: error lines, status badges, sections, documents and uploads.
#include "kit/network_kit.h"
#include "kit/plain_text.h"

#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/look.h"
#include "kit/web_ui.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

// ---- NetScope --------------------------------------------------------------------------------

std::optional<QString> NetScope::scopeOrgId;

QString NetScope::q(const QString &path)
{
    if (!scopeOrgId || !path.startsWith(QLatin1String("/api/network/")))
        return path;
    const QChar joiner = path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return path + joiner + QStringLiteral("organizationId=") +
           QString::fromLatin1(QUrl::toPercentEncoding(*scopeOrgId));
}

QString NetScope::q(const ApiPath &path, const Query &query)
{
    path.verify();
    return q(query.appendTo(path.text()));
}

// ---- Small widgets ---------------------------------------------------------------------------

namespace {

// Text in one of the style sheet's roles, wrapping.
QLabel *styledLabel(const QString &text, TextRole role)
{
    QLabel *label = kitText(text, role);
    label->setWordWrap(true);
    return label;
}

struct BadgeClass
{
    KitColors::Tone tone;
    QStringList words;
};

// Tried in this order: the first class with a word anywhere in the status wins, so INACTIVE and
// INELIGIBLE are red before ACTIVE and ELIGIBLE can make them green.
const QList<BadgeClass> &badgeClasses()
{
    static const QList<BadgeClass> classes = {
        {KitColors::Tones::red,
         {"INELIGIBLE", "EXPIRED", "REJECTED", "TERMINATED", "CANCELLED", "FAILED", "REVOKED", "DENIED",
          "INACTIVE", "OVERDUE", "DECLINED", "MISMATCH"}},
        {KitColors::Tones::amber,
         {"EXPIRING", "PENDING", "SUSPENDED", "WARNING", "RENEWAL", "DRAFT", "AWAITING", "OPEN", "PARTIAL",
          "NEEDS", "REVIEW"}},
        {KitColors::Tones::blue,
         {"SENT", "VIEWED", "IN_PROGRESS", "SUBMITTED", "REQUESTED", "ISSUED", "SCHEDULED"}},
        {KitColors::Tones::green,
         {"ACTIVE", "ELIGIBLE", "VERIFIED", "ACCEPTED", "SIGNED", "COMPLETED", "PAID", "APPROVED", "GRANTED",
          "LIVE", "SETTLED", "RELEASED", "CLOSED"}},
    };
    return classes;
}

// A name or file name inside a Content-Disposition header: '"', CR and LF would end the quoted
// text or the header line, so they are percent-escaped as browsers send them (%22, %0D, %0A).
QByteArray dispositionText(const QString &text)
{
    QByteArray out = text.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return out;
}

} // namespace

QString NetKit::err(const std::exception_ptr &failure) { return failureText(failure); }

QLabel *NetKit::errText(const std::optional<QString> &message)
{
    if (!message)
        return nullptr;
    auto *label = styledLabel(*message, TextRole::Error);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString NetKit::friendly(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String("null"))
        return {};
    QString text = value.toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
    text[0] = text[0].toUpper();
    return text;
}

QPair<QColor, QColor> NetKit::nbadgeColors(const QString &status)
{
    const QString upper = status.toUpper();
    for (const BadgeClass &c : badgeClasses())
        for (const QString &word : c.words)
            if (upper.contains(word))
                return {c.tone.bg, c.tone.fg};
    return {KitColors::Tones::grey.bg, KitColors::Tones::grey.fg};
}

QLabel *NetKit::nbadge(const QString &status, const QString &label)
{
    const auto [bg, fg] = nbadgeColors(status);
    // A label passed explicitly wins, even an empty one; none given shows the status in words.
    return webBadge(label.isNull() ? friendly(status) : label, bg, fg);
}

QWidget *NetKit::section(const QString &title, const QList<QWidget *> &children, const QString &subtitle)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *titleLabel = styledLabel(title, TextRole::CardTitle);
    layout->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *sub = styledLabel(subtitle, TextRole::Hint);
        layout->addWidget(sub);
    }
    for (QWidget *child : children)
        if (child)
            layout->addWidget(child);
    return webCard(content, 16);
}

const KitColors::Tone &NetKit::highTone()
{
    static const KitColors::Tone tone{{0x1F, 0x29, 0x37}, {0xFF, 0xFF, 0xFF}};
    return tone;
}

QString NetKit::today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// ---- Files -----------------------------------------------------------------------------------

QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *over, QStringList kinds)
{
    FilePicker *picker = PlatformServices::filePicker();
    if (!picker || !over)
        co_return std::nullopt;
    // No title of our own: the platform dialog's usual one.
    auto asked = guarded(over, picker->openFile(over, QString(), kinds));
    const QString path = co_await std::move(asked);
    if (path.isEmpty())
        co_return std::nullopt;
    PickedFile picked;
    picked.name = QFileInfo(path).fileName();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError)
            picked.bytes = std::move(bytes);
    }
    co_return picked;
}

QCoro::Task<std::optional<PickedFile>> NetKit::pickDoc()
{
    return pickFile(m_kit->screen(), {QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("webp")});
}

QPushButton *NetKit::docButton(const std::optional<PickedFile> &chosen, std::function<void(PickedFile)> picked)
{
    return m_kit->btn(chosen ? chosen->name : QStringLiteral("Choose file"), [this, picked] {
        spawn(m_kit->screen(), [](NetKit *self, std::function<void(PickedFile)> picked) -> QCoro::Task<void> {
            // pickDoc is guarded by the screen: past it, the screen and this kit are still there.
            std::optional<PickedFile> file = co_await self->pickDoc();
            if (file)
                picked(std::move(*file));
        }(this, picked));
    });
}

QPushButton *NetKit::dayButton(const QString &label, const QString &current, std::function<void(QString)> picked)
{
    return m_kit->btn(label, [this, current, picked] {
        spawn(m_kit->screen(), [](WebKit *kit, QString start, std::function<void(QString)> picked) -> QCoro::Task<void> {
            // pickDate is guarded by the screen: past it, the screen is still there.
            const std::optional<QString> day = co_await kit->pickDate(start);
            if (day)
                picked(*day);
        }(m_kit, current.isEmpty() ? today() : current, picked));
    });
}

const QByteArray NetKit::boundary = QByteArrayLiteral("----veltorakit7f3a9c");

QByteArray NetKit::multipartBody(const QList<QPair<QString, QString>> &fields, const std::optional<PickedFile> &file)
{
    if (file && !file->bytes)
        throw std::runtime_error("Could not read the chosen file");
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    QByteArray body;
    for (const auto &[name, value] : fields) {
        body += "--" + boundary + crlf;
        body += "Content-Disposition: form-data; name=\"" + dispositionText(name) + "\"" + crlf + crlf;
        body += value.toUtf8() + crlf;
    }
    if (file) {
        body += "--" + boundary + crlf;
        body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + dispositionText(file->name) + "\"" +
                crlf;
        body += "Content-Type: " + contentTypeFor(file->name).toLatin1() + crlf + crlf;
        body += *file->bytes + crlf;
    }
    body += "--" + boundary + "--" + crlf;
    return body;
}

QString NetKit::contentTypeFor(const QString &fileName)
{
    // By the ending, in any case ("SCAN.PDF" is a PDF).
    if (fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return QStringLiteral("application/pdf");
    if (fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return QStringLiteral("image/png");
    if (fileName.endsWith(QLatin1String(".webp"), Qt::CaseInsensitive))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

QCoro::Task<json::object> NetKit::multipart(ApiPath path, QList<QPair<QString, QString>> fields,
                                            std::optional<PickedFile> file)
{
    const QString address = NetScope::q(path, {});
    // Built before anything is sent: an unreadable file fails without a request.
    const QByteArray body = multipartBody(fields, file);
    co_return co_await m_kit->api()->sendRaw(address, body,
                                             QStringLiteral("multipart/form-data; boundary=") +
                                                 QString::fromLatin1(boundary));
}

QString NetKit::sniffExtension(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (bytes.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return QStringLiteral("pdf");
}

QString NetKit::docFileName(const QString &name, qint64 msSinceEpoch, const QString &extension)
{
    // Only ASCII letters and digits survive, so the name can hold no path separator, no ".." and
    // nothing the system opener could read as an option.
    QString safe;
    bool inRun = false;
    for (const QChar c : name) {
        const bool keep = c.unicode() < 128 && c.isLetterOrNumber();
        if (keep)
            safe += c;
        else if (!inRun)
            safe += QLatin1Char('-');
        inRun = !keep;
    }
    return safe + QLatin1Char('-') + QString::number(msSinceEpoch) + QLatin1Char('.') + extension;
}

QCoro::Task<void> NetKit::openDoc(ApiPath path, QString name, Query query)
{
    std::exception_ptr failure;
    QString saved;
    try {
        const QString address = NetScope::q(path, query);
        // Past the await only while the screen (and this kit with it) still exists.
        auto call = guarded(m_kit->screen(), m_kit->api()->sendBytes(address));
        const QByteArray bytes = co_await std::move(call);
        const QString dir = WebKit::privateTempDir(); // throws when it cannot be made safe
        saved = QDir(dir).filePath(
            docFileName(name, QDateTime::currentMSecsSinceEpoch(), sniffExtension(bytes)));
        // Documents hold patient data: readable by the user alone, and never seen half-written.
        QSaveFile file(saved);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(file.errorString().toStdString());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_kit->toast(QStringLiteral("Could not open the document: ") + failureText(failure));
        co_return;
    }
    m_kit->openFile(saved);
}
