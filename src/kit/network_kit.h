// The second kit of the network screens, and the organisation scope of /api/network/ paths.
#pragma once

#include "core/api/api_path.h"
#include "core/json.h"
#include "kit/palette.h"
#include "kit/web_kit.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

// The organisation the network screens work for (none: the user's own). Only the partner
// providers tab sets it.
class NetScope
{
public:
    static std::optional<QString> scopeOrgId;
    // With a scope, "/api/network/..." paths get organizationId=<id> (query-encoded); others and
    // paths without a scope are returned unchanged.
    static QString q(const QString &path);
    // The address a kit request goes to: the path with its query, then q() over the whole of it
    // (so the "?"/"&" rule sees the query). Throws ApiTransportError for a refused path.
    static QString q(const ApiPath &path, const Query &query);
};

class QPushButton;

// A file the user picked: its name and contents.
struct PickedFile
{
    QString name;
    std::optional<QByteArray> bytes; // none when the contents could not be read
};

// The system's open-file dialog over `over` for one file of these kinds, read whole; none when
// cancelled or when there is no picker. Guarded: ScreenClosed when `over` is gone by the time the
// dialog closes.
QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *over, QStringList kinds);

class NetKit
{
public:
    explicit NetKit(WebKit *kit) : m_kit(kit) {}

    // The failure text (same rule as failureText).
    static QString err(const std::exception_ptr &failure);
    // Nothing (null) for none; else the message in red 13 pt with 6 pt below.
    static QLabel *errText(const std::optional<QString> &message);
    // "RENEWAL_PENDING" → "Renewal pending"; "" for none, "" and "null".
    static QString friendly(const QString &value);
    // Background and text colours of a status badge, by the first matching class.
    static QPair<QColor, QColor> nbadgeColors(const QString &status);
    static QLabel *nbadge(const QString &status, const QString &label = {});
    static QWidget *section(const QString &title, const QList<QWidget *> &children, const QString &subtitle = {});
    // The badge tone of a high priority: dark, with white text (the red one is Tones::red).
    static const KitColors::Tone &highTone();
    // Today's local date "YYYY-MM-DD".
    static QString today();

    // The system's open-file dialog for pdf, jpg, jpeg, png, webp; none when cancelled. Guarded:
    // ScreenClosed when the screen is gone by the time the dialog closes.
    QCoro::Task<std::optional<PickedFile>> pickDoc();
    // A button labelled with the chosen file's name, or "Choose file", that opens pickDoc and hands
    // what was picked to `picked` (nothing when cancelled: the earlier choice stays).
    QPushButton *docButton(const std::optional<PickedFile> &chosen, std::function<void(PickedFile)> picked);
    // A button labelled `label` that opens the date picker at `current` (today when empty) and
    // hands the chosen day to `picked` (nothing when cancelled).
    QPushButton *dayButton(const QString &label, const QString &current, std::function<void(QString)> picked);
    // The multipart/form-data body: one part per field in order, then the file part "file".
    static const QByteArray boundary;
    static QByteArray multipartBody(const QList<QPair<QString, QString>> &fields, const std::optional<PickedFile> &file);
    static QString contentTypeFor(const QString &fileName);
    // POSTs the body through sendRaw on NetScope::q(path).
    QCoro::Task<json::object> multipart(ApiPath path, QList<QPair<QString, QString>> fields,
                                        std::optional<PickedFile> file = std::nullopt);
    // Fetches a document, tells its type from its first bytes, saves it in the program's private
    // temporary folder as <name>-<ms>.<ext> and opens it.
    QCoro::Task<void> openDoc(ApiPath path, QString name = QStringLiteral("document"), Query query = {});
    static QString sniffExtension(const QByteArray &bytes);
    static QString docFileName(const QString &name, qint64 msSinceEpoch, const QString &extension);

private:
    WebKit *m_kit;
};
