// The kit's files: opening files and web addresses, CSV export, printable pages and server
// downloads. Everything that reaches the disk goes through QSaveFile, so a failed write never
// leaves half a file behind, and nothing is ever handed to a shell.
#include "kit/web_kit.h"
#include "kit/kit_style.h"
#include "kit/page_printer.h"
#include "kit/quiet_open.h"
#include "kit/saved_file.h"
#include "kit/small_controls.h"

#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/platform/platform_services.h"
#include "kit/network_kit.h"

#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::function<bool(const QUrl &)> &openerForTests()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

// The system opener (or the tests' stand-in for it): one address, no shell, no wait.
bool systemOpen(const QUrl &url)
{
    const auto &hook = openerForTests();
    return hook ? hook(url) : QDesktopServices::openUrl(url);
}

// Writes the bytes to the path, replacing an older file atomically. Throws with the reason.
void saveBytes(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()).toStdString());
    if (ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()).toStdString());
}

QString whatOf(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A server-given file name as a plain name inside its folder: the last path element only, with
// control characters dropped; a name of dots only ("." / "..") or nothing becomes "download".
// Dots inside a name ("x..pdf") stay: without a separator they cannot leave the folder.
QString safeBaseName(const QString &fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    QString clean;
    for (const QChar c : std::as_const(name))
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean += c;
    clean = clean.trimmed();
    static const QRegularExpression onlyDots(QStringLiteral("^\\.*$"));
    if (onlyDots.match(clean).hasMatch())
        return QStringLiteral("download");
    return clean;
}

// "patientName" → "Patient Name", "created_at" → "Created at".
QString headerWords(const QString &key)
{
    QString words;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c == QLatin1Char('_')) {
            words += QLatin1Char(' ');
            continue;
        }
        if (c.isUpper() && i > 0) {
            const QChar before = key.at(i - 1);
            const bool afterLowerOrDigit = before.isLower() || before.isDigit();
            // The last capital of an acronym starts the next word: "HTTPServer" → "HTTP Server".
            const bool endsAcronym = before.isUpper() && i + 1 < key.size() && key.at(i + 1).isLower();
            if (afterLowerOrDigit || endsAcronym)
                words += QLatin1Char(' ');
        }
        words += c;
    }
    if (!words.isEmpty())
        words[0] = words.at(0).toUpper();
    return words;
}

// The head of a page titled `title` with the subtitle (if any) on the line under it.
PageHead plainHead(const QString &title, const QString &subtitle)
{
    return PageHead{title, title, subtitle.isEmpty() ? QStringList() : QStringList{subtitle}};
}

} // namespace

// ---- Opening ---------------------------------------------------------------------------------

void WebKit::setOpenerForTests(std::function<bool(const QUrl &)> opener) { openerForTests() = std::move(opener); }

void WebKit::openFile(const QString &pathOrUrl)
{
    static const QString prefix = QStringLiteral("Saved, but could not open it: ");
    // A scheme of two or more letters marks a web address; "C:" is a Windows drive, not a scheme.
    static const QRegularExpression schemeRx(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]+):"));

    QUrl url;
    const auto scheme = schemeRx.match(pathOrUrl);
    if (!QDir::isAbsolutePath(pathOrUrl) && scheme.hasMatch()) {
        // Only web pages: other schemes (javascript:, file:, custom handlers) could run or reveal
        // things the user never asked for.
        const QString name = scheme.captured(1).toLower();
        url = QUrl(pathOrUrl, QUrl::StrictMode);
        if ((name != QLatin1String("http") && name != QLatin1String("https")) || !url.isValid() || url.host().isEmpty()) {
            toast(prefix + QStringLiteral("only http and https web addresses can be opened"));
            return;
        }
    } else {
        const QFileInfo info(pathOrUrl);
        if (!info.exists()) {
            toast(prefix + QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(info.absoluteFilePath())));
            return;
        }
        url = QUrl::fromLocalFile(info.absoluteFilePath());
    }
    // The system opener starts the viewer as a program with the one address as its argument,
    // without a shell, and does not wait for it.
    const bool started = systemOpen(url);
    if (started)
        return;
    if (url.isLocalFile()) {
        // Where it went, and a way to reach it without a viewer.
        toastSavedFile(screen(), QStringLiteral("Saved to ") + QDir::toNativeSeparators(url.toLocalFile())
                                     + QStringLiteral(". No program is set to open it."),
                       url.toLocalFile(), systemOpen);
        return;
    }
    toast(prefix + QStringLiteral("no program could be started to open it"));
}

bool openFileQuietly(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    return systemOpen(QUrl::fromLocalFile(info.absoluteFilePath()));
}

// ---- Folders ---------------------------------------------------------------------------------

QString WebKit::downloadsDir()
{
    QString base = qEnvironmentVariable("USERPROFILE");
    if (base.isEmpty())
        base = qEnvironmentVariable("HOME");
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString downloads = QDir(base).filePath(QStringLiteral("Downloads"));
    return QFileInfo(downloads).isDir() ? downloads : QDir(base).absolutePath();
}

QString WebKit::privateTempDir()
{
#ifdef Q_OS_UNIX
    const uid_t uid = ::getuid();
    const QString dir = QDir(QDir::tempPath()).filePath(QStringLiteral("veltora-zezazo-%1").arg(uid));
    const QByteArray native = QFile::encodeName(dir);
    auto fail = [&dir](const QString &why) {
        throw std::runtime_error(QStringLiteral("%1: %2").arg(dir, why).toStdString());
    };
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary folder is shared: whatever already holds the name must be our own folder,
    // not a link or another user's folder through which others could read or swap the pages.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        fail(QStringLiteral("is not a folder"));
    if (st.st_uid != uid)
        fail(QStringLiteral("belongs to another user"));
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    return dir;
#else
    QString user = _fileSafe(qEnvironmentVariable("USERNAME"));
    const QString dir = QDir(QDir::tempPath()).filePath(QStringLiteral("veltora-zezazo-") + user);
    if (!QDir().mkpath(dir))
        throw std::runtime_error(QStringLiteral("%1: could not be created").arg(dir).toStdString());
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
#endif
}

// ---- Texts -----------------------------------------------------------------------------------

QString WebKit::_htmlEsc(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QString WebKit::_csvEsc(const QString &text)
{
    // Spreadsheets run a cell that starts with =, +, - or @ (or a tab or carriage return before
    // one) as a formula: a typed name such as =HYPERLINK(...) would become a live link or command
    // in the accountant's Excel. Such a cell gets a leading apostrophe, which keeps the text
    // readable and makes it plain text. A plain number ("-12.5", "-1,234", "+256 700 000000") and
    // a lone "-" are left as they are: they cannot hold a formula and must stay numbers.
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?\\d+([ ,]\\d+)*(\\.\\d+)?%?$"));
    QString cell = text;
    if (!cell.isEmpty()) {
        const QChar first = cell.at(0);
        const bool trigger = first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-')
                             || first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r');
        if (trigger && cell != QLatin1String("-") && !plainNumber.match(cell).hasMatch())
            cell.prepend(QLatin1Char('\''));
    }
    // A comma, quote or line break (CR as well as LF: readers end a row at either) needs quotes.
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n'))
        || cell.contains(QLatin1Char('\r'))) {
        cell.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

QString WebKit::_fileSafe(const QString &text)
{
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9]+"));
    QString out = text;
    out.replace(others, QStringLiteral("-"));
    return out.toLower();
}

QString WebKit::csvText(const Rows &rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList &row : rows) {
        QStringList cells;
        cells.reserve(row.size());
        for (const QString &cell : row)
            cells << _csvEsc(cell);
        lines << cells.join(QLatin1Char(','));
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString WebKit::printRowsHtml(const QString &title, const QString &subtitle, const Rows &rows,
                              const QDateTime &generated)
{
    return printRowsHtml(plainHead(title, subtitle), rows, generated);
}

QString WebKit::printRowsHtml(const PageHead &head, const Rows &rows, const QDateTime &generated)
{
    QString html;
    html += QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + _htmlEsc(head.title)
            + QStringLiteral(
                "</title><style>body{font-family:")
            + KitStyle::printFonts()
            + QStringLiteral(";margin:20px;font-size:12px}"
                "h1{margin:0 0 4px;font-size:18px;color:#0e7490}p{margin:0 0 12px;color:#555}"
                "table{width:100%;border-collapse:collapse;margin-bottom:14px}"
                "th,td{border:1px solid #ccc;padding:4px 8px;text-align:left}th{background:#0e7490;color:#fff}"
                "tr:nth-child(even) td{background:#f0f9ff}h2{font-size:14px;margin:14px 0 6px}"
                // On paper: the header row on every page, no row split, a sub-heading kept with its
                // table, long words wrapped rather than cut at the page's edge.
                "thead{display:table-header-group}tr,td,th{page-break-inside:avoid;break-inside:avoid}"
                "h1,h2{page-break-after:avoid;break-after:avoid}td,th{overflow-wrap:anywhere}");
    // A table of many columns does not fit a portrait page: the page is printed landscape.
    qsizetype widest = 0;
    for (const QStringList &row : rows)
        widest = std::max(widest, row.size());
    if (widest > 8)
        html += QStringLiteral("@page{size:A4 landscape}");
    html += QStringLiteral("</style></head><body>");
    html += QStringLiteral("<h1>") + _htmlEsc(head.heading.isEmpty() ? head.title : head.heading) + QStringLiteral("</h1><p>");
    for (const QString &part : head.line)
        html += _htmlEsc(part) + QStringLiteral(" &nbsp;|&nbsp; ");
    html += QStringLiteral("Generated: ") + generated.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("</p>");

    bool open = false;
    auto close = [&] {
        if (open)
            html += QStringLiteral("</tbody></table>");
        open = false;
    };
    for (const QStringList &row : rows) {
        if (row.isEmpty()) {
            close();
        } else if (row.size() == 1) {
            close();
            html += QStringLiteral("<h2>") + _htmlEsc(row.first()) + QStringLiteral("</h2>");
        } else {
            const bool header = !open;
            if (header)
                html += QStringLiteral("<table><thead>");
            open = true;
            html += QStringLiteral("<tr>");
            for (const QString &cell : row)
                html += (header ? QStringLiteral("<th>") : QStringLiteral("<td>")) + _htmlEsc(cell)
                        + (header ? QStringLiteral("</th>") : QStringLiteral("</td>"));
            html += header ? QStringLiteral("</tr></thead><tbody>") : QStringLiteral("</tr>");
        }
    }
    close();
    html += QStringLiteral("<script>window.onload=function(){window.print();}</script></body></html>");
    return html;
}

// ---- Rows for export -------------------------------------------------------------------------

Rows WebKit::autoRows(const Records &records)
{
    if (records.empty())
        return {};
    // Ids mean nothing to the reader of a report; nested objects and lists do not fit a cell.
    QList<std::string> keys;
    QStringList header;
    for (const auto &entry : records.front()) {
        if (keys.size() == 14)
            break;
        if (entry.value().is_object() || entry.value().is_array())
            continue;
        const QString key = QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        if (key == QLatin1String("id") || key.endsWith(QLatin1String("Id")) || key.endsWith(QLatin1String("_id")))
            continue;
        keys << std::string(entry.key());
        header << headerWords(key);
    }
    static const QRegularExpression dateTime(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T"));
    Rows out;
    out.reserve(qsizetype(records.size()) + 1);
    out << header;
    for (const json::object &record : records) {
        QStringList cells;
        cells.reserve(keys.size());
        for (const std::string &key : std::as_const(keys)) {
            const json::value *value = record.if_contains(key);
            if (!value || value->is_null())
                cells << QString();
            else if (value->is_string() && dateTime.match(jtext(value)).hasMatch())
                cells << jd(value, true);
            else
                cells << jtext(value);
        }
        out << cells;
    }
    return out;
}

// ---- Writing and opening ---------------------------------------------------------------------

void WebKit::exportCsvFile(const QString &title, const Rows &rows)
{
    saveCsvFile(_fileSafe(title) + QLatin1Char('-') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), rows);
}

void WebKit::saveCsvFile(const QString &fileBase, const Rows &rows)
{
    const QString path = QDir(downloadsDir()).filePath(fileBase + QStringLiteral(".csv"));
    try {
        // The byte-order mark makes Excel read the file as UTF-8 (names with accents, "—").
        saveBytes(path, QByteArrayLiteral("\xEF\xBB\xBF") + csvText(rows).toUtf8(), false);
    } catch (const std::exception &e) {
        toast(QStringLiteral("Export failed: ") + whatOf(e));
        return;
    }
    toastSavedFile(screen(), QStringLiteral("Saved to ") + QDir::toNativeSeparators(path), path, systemOpen);
    openFile(path);
}

void WebKit::printRows(const QString &title, const QString &subtitle, const Rows &rows)
{
    // On paper from here: a browser page would need a browser set up to print it.
    printRows(plainHead(title, subtitle), rows);
}

void WebKit::exportPdfFile(const QString &title, const QString &subtitle, const Rows &rows)
{
    exportPdfFile(plainHead(title, subtitle), _fileSafe(title), rows);
}

void WebKit::printRows(const PageHead &head, const Rows &rows)
{
    openPrintDialog(printRowsHtml(head, rows, QDateTime::currentDateTime()), head.title);
}

void WebKit::exportPdfFile(const PageHead &head, const QString &fileBase, const Rows &rows)
{
    const QString path = QDir(downloadsDir()).filePath(fileBase + QStringLiteral(".pdf"));
    const QString error = PagePrinter::writePdf(printRowsHtml(head, rows, QDateTime::currentDateTime()), path);
    if (!error.isEmpty()) {
        toast(QStringLiteral("Export failed: ") + error);
        return;
    }
    toastSavedFile(screen(), QStringLiteral("Saved to ") + QDir::toNativeSeparators(path), path, systemOpen);
}

void WebKit::openPrintDialog(const QString &html, const QString &title)
{
    Printing *service = PlatformServices::printing();
    if (!service) {
        toast(QStringLiteral("Print failed: printing is not available on this computer"));
        return;
    }
    // The dialog answers once it closes; whether the user printed or cancelled, nothing follows.
    spawn(m_screen, guarded(m_screen, service->printHtml(m_screen, html, title)));
}

QWidget *WebKit::exportButtons(const QString &title, const QString &subtitle, std::function<Rows()> rowBuilder)
{
    return exportButtons([title, subtitle, rowBuilder] {
        return PageExport{plainHead(title, subtitle), rowBuilder ? rowBuilder() : Rows(),
                          _fileSafe(title) + QLatin1Char('-') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                          _fileSafe(title)};
    });
}

QWidget *WebKit::exportButtons(std::function<PageExport()> page, std::function<void()> csv)
{
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    QPointer<QWidget> screen = m_screen;
    // The page is built at the press, from what the screen holds then. A builder that fails is
    // reported like the export itself, never thrown into the event loop.
    auto build = [this, screen, page](const QString &failurePrefix) -> std::optional<PageExport> {
        if (!screen)
            return std::nullopt;
        try {
            return page();
        } catch (const std::exception &e) {
            toast(failurePrefix + whatOf(e));
            return std::nullopt;
        }
    };
    auto exportCsv = [this, build, csv] {
        if (csv) {
            csv();
            return;
        }
        if (const auto made = build(QStringLiteral("Export failed: ")))
            saveCsvFile(made->csvBase, made->rows);
    };
    auto exportPdf = [this, build] {
        if (const auto made = build(QStringLiteral("Export failed: ")))
            exportPdfFile(made->head, made->pdfBase, made->rows);
    };
    auto print = [this, build] {
        if (const auto made = build(QStringLiteral("Print failed: ")))
            printRows(made->head, made->rows);
    };

    BtnOptions csvOptions;
    csvOptions.color = QColor(0x15, 0x80, 0x3D); // green 0xFF15803D
    csvOptions.icon = QIcon::fromTheme(QStringLiteral("document-save"));
    BtnOptions pdfOptions;
    pdfOptions.color = QColor(0x1D, 0x4E, 0xD8); // blue 0xFF1D4ED8
    pdfOptions.icon = QIcon::fromTheme(QStringLiteral("application-pdf"));
    BtnOptions printOptions;
    printOptions.icon = QIcon::fromTheme(QStringLiteral("document-print"));

    layout->addWidget(btn(QStringLiteral("Export CSV (Excel)"), exportCsv, csvOptions));
    layout->addWidget(btn(QStringLiteral("Export PDF"), exportPdf, pdfOptions));
    layout->addWidget(btn(QStringLiteral("Print"), print, printOptions));
    layout->addStretch(1);
    return bar;
}

QCoro::Task<void> WebKit::downloadServerFile(ApiPath path, QString fileName, Query query)
{
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        const QString address = NetScope::q(path, query);
        auto call = guarded(m_screen, m_api->sendBytes(address));
        bytes = co_await std::move(call);
    } catch (const ScreenClosed &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        toast(QStringLiteral("Export failed: ") + failureText(failure));
        co_return;
    }
    QString target;
    try {
        const QDir folder(downloadsDir());
        target = folder.filePath(safeBaseName(fileName));
        // A second guard: whatever the name, the file lands directly in the downloads folder.
        if (QFileInfo(target).absolutePath() != folder.absolutePath())
            throw std::runtime_error(QStringLiteral("the file name %1 is not allowed").arg(fileName).toStdString());
        saveBytes(target, bytes, false);
    } catch (const std::exception &e) {
        toast(QStringLiteral("Export failed: ") + whatOf(e));
        co_return;
    }
    toastSavedFile(screen(), QStringLiteral("Saved to ") + QDir::toNativeSeparators(target), target, systemOpen);
    openFile(target);
}

bool openWebAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    const auto &hook = openerForTests();
    return hook ? hook(url) : QDesktopServices::openUrl(url);
}
