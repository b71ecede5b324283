// The network screens' kit: organisation scope, status words and colours, uploads and documents.
#include "core/api/api_exception.h"
#include "core/platform/platform_services.h"
#include "kit/network_kit.h"
#include "support/fake_backend.h"
#include "support/fake_pickers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <stdexcept>

using Fields = QList<QPair<QString, QString>>;

namespace {

// Searches the whole window, since the toast need not be a direct child of the screen. With no
// toast label the result is a null text, so isEmpty() holds both before a toast was made and while
// one has no words.
QString toastText(QWidget *screen)
{
    auto *toast = screen->window()->findChild<QLabel *>(QStringLiteral("toast"));
    return toast ? toast->text() : QString();
}

// settle() needs a value: true once the awaited work has ended without throwing.
QCoro::Task<bool> ended(QCoro::Task<void> task)
{
    // An exception from the awaited work leaves through this co_await, so the true below is not
    // reached and settle() receives the error instead. The task is moved because QCoro tasks
    // cannot be copied.
    co_await std::move(task);
    co_return true;
}

// Eight signature bytes and 24 filler bytes, 32 in all: enough to be recognised as PNG, but no
// decodable image. The signature holds CR LF, so a line-ending conversion on the way would show in
// the byte comparisons.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(24, '\x01');

} // namespace

// Each test talks to a fake backend through a real DesktopApi, WebKit and NetKit, with recorders
// in place of the desktop opener and the file picker. The static helpers are checked as tables;
// the coroutines are run to their end by settle(), which hands back a value or an error. The
// scope, the opener and the picker are process-wide, so init() and cleanup() must put them back or
// one test would leak into the next.
class TestNetworkKit : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // WebKit gets this as a raw pointer, so it has to outlive m_kit.
    std::unique_ptr<DesktopApi> m_api;
    // Some tests reset this halfway to imitate a closed screen while m_kit and m_net live on; the
    // later reset in cleanup() then does nothing.
    std::unique_ptr<QWidget> m_screen;
    std::unique_ptr<WebKit> m_kit;
    std::unique_ptr<NetKit> m_net;
    // Filled by the opener set in init(), so a test can tell which file would have been shown
    // without starting a viewer.
    QList<QUrl> m_opened;

private slots:
    // Qt Test runs this before every test function and again for every data row, so rows share no
    // backend, scope or recorded URLs.
    void init()
    {
        NetScope::scopeOrgId.reset();
        m_backend = std::make_unique<FakeBackend>();
        m_api = m_backend->makeApi();
        m_screen = std::make_unique<QWidget>();
        m_screen->resize(800, 600);
        // Built from the bottom up: the kit needs the screen and the API client, and NetKit needs
        // the kit, each passed as a raw pointer.
        m_kit = std::make_unique<WebKit>(m_screen.get(), m_api.get());
        m_net = std::make_unique<NetKit>(m_kit.get());
        m_opened.clear();
        // Returning true reports the document as opened. The lambda holds this fixture, which is
        // why cleanup() replaces it with an empty one.
        WebKit::setOpenerForTests([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }
    void cleanup()
    {
        NetScope::scopeOrgId.reset();
        WebKit::setOpenerForTests({});
        // Back to no picker at all, the state that the first check in pickDoc() relies on.
        PlatformServices::setFilePicker(nullptr);
        // Users go before what they point to: NetKit, the kit, the screen, the client and last the
        // backend.
        m_net.reset();
        m_kit.reset();
        m_screen.reset();
        m_api.reset();
        m_backend.reset();
    }

    // ---- NetScope -------------------------------------------------------------------------

    void scope_data()
    {
        QTest::addColumn<QString>("scope"); // a null text: no scope
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no scope") << QString() << "/api/network/providers" << "/api/network/providers";
        QTest::newRow("scope, no query") << "org-7" << "/api/network/providers"
                                         << "/api/network/providers?organizationId=org-7";
        // A path that already has a question mark gets the id after an ampersand; a second
        // question mark would spoil the status value.
        QTest::newRow("scope, query already there")
            << "org-7" << "/api/network/providers?status=ACTIVE"
            << "/api/network/providers?status=ACTIVE&organizationId=org-7";
        // Unencoded, the "&b=c" in the id would start a parameter of its own. The é becomes its
        // two UTF-8 bytes, %C3%A9.
        QTest::newRow("id encoded") << "a&b=c d/é" << "/api/network/x"
                                    << "/api/network/x?organizationId=a%26b%3Dc%20d%2F%C3%A9";
        QTest::newRow("outside the network") << "org-7" << "/api/patients" << "/api/patients";
        // The scope applies to paths that begin with "/api/network/", final slash included. This
        // row lacks that slash, and the next one has the text, but not at the start.
        QTest::newRow("network root without its slash") << "org-7" << "/api/network" << "/api/network";
        QTest::newRow("network further down") << "org-7" << "/api/sites/api/network/x" << "/api/sites/api/network/x";
        QTest::newRow("empty id is still a scope") << "" << "/api/network/x" << "/api/network/x?organizationId=";
    }
    void scope()
    {
        QFETCH(QString, scope);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // isNull() and not isEmpty(): the row with the empty id must set a scope, while the "no
        // scope" row must leave the optional unset.
        if (!scope.isNull())
            NetScope::scopeOrgId = scope;
        QCOMPARE(NetScope::q(path), expected);
    }

    // ---- Words and colours ----------------------------------------------------------------

    void friendly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("code") << "RENEWAL_PENDING" << "Renewal pending";
        QTest::newRow("one word") << "ACTIVE" << "Active";
        QTest::newRow("lower case") << "in_progress" << "In progress";
        // The underscore turns into a blank, and that blank is the first character, so
        // upper-casing the first character leaves the x small.
        QTest::newRow("leading underscore") << "_X" << " x";
        QTest::newRow("none") << QString() << "";
        QTest::newRow("empty") << "" << "";
        // The four-letter text "null" counts as no value. The match is case-sensitive, so "NULL"
        // in the next row is worded like any other code.
        QTest::newRow("null text") << "null" << "";
        QTest::newRow("NULL is a word") << "NULL" << "Null";
    }
    void friendly()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(NetKit::friendly(value), expected);
    }

    // The rows fix an order of precedence as well as the words: red, then amber, blue, green, and
    // grey when nothing matches. Words are found inside longer codes, so reordering the checks
    // changes colours.
    void nbadgeColors_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colours"); // background/text

        const QString red = "#fee2e2/#991b1b", amber = "#fef3c7/#92400e", blue = "#dbeafe/#1e40af",
                      green = "#dcfce7/#166534", grey = "#f3f4f6/#374151";
        // "INACTIVE" contains "ACTIVE", so a green check made first would paint it green.
        // "INELIGIBLE" holds "ELIGIBLE" in the same way.
        QTest::newRow("INACTIVE before ACTIVE") << "INACTIVE" << red;
        QTest::newRow("INELIGIBLE before ELIGIBLE") << "INELIGIBLE" << red;
        QTest::newRow("EXPIRED") << "EXPIRED" << red;
        QTest::newRow("MISMATCH inside a code") << "AMOUNT_MISMATCH" << red;
        QTest::newRow("red before amber") << "PENDING_CANCELLED" << red;
        QTest::newRow("OPEN") << "OPEN" << amber;
        QTest::newRow("RENEWAL_PENDING") << "RENEWAL_PENDING" << amber;
        // Holds both ACTIVE and PENDING; amber is decided before green, so the pending part wins.
        QTest::newRow("amber before green") << "ACTIVE_PENDING_REVIEW" << amber;
        QTest::newRow("REOPENED holds OPEN") << "REOPENED" << amber;
        QTest::newRow("IN_PROGRESS") << "IN_PROGRESS" << blue;
        QTest::newRow("lower case is upper-cased") << "submitted" << blue;
        QTest::newRow("blue before green") << "SENT_AND_PAID" << blue;
        QTest::newRow("ACTIVE") << "ACTIVE" << green;
        QTest::newRow("CLOSED") << "CLOSED" << green;
        QTest::newRow("unknown") << "ARCHIVED" << grey;
        // The blue word is matched with its underscore, so the same words with a blank fall
        // through to grey.
        QTest::newRow("in progress written with a blank") << "IN PROGRESS" << grey;
        QTest::newRow("empty") << "" << grey;
    }
    void nbadgeColors()
    {
        QFETCH(QString, status);
        QFETCH(QString, colours);
        const auto [bg, fg] = NetKit::nbadgeColors(status);
        // name() gives #rrggbb and leaves out the alpha, hence the separate check below that the
        // background is opaque.
        QCOMPARE(bg.name() + '/' + fg.name(), colours);
        QCOMPARE(bg.alpha(), 255);
    }

    void badgeAndSectionWidgets()
    {
        std::unique_ptr<QLabel> words(NetKit::nbadge("RENEWAL_PENDING"));
        QCOMPARE(words->text(), "Renewal pending");
        // The colours are carried as dynamic properties on the label; these are the amber pair
        // from the table above, #fef3c7 and #92400e.
        QCOMPARE(words->property("bg").value<QColor>(), QColor(0xFE, 0xF3, 0xC7));
        QCOMPARE(words->property("fg").value<QColor>(), QColor(0x92, 0x40, 0x0E));
        // A second argument replaces the words only; the colour still comes from the status, here
        // red for INACTIVE.
        std::unique_ptr<QLabel> labelled(NetKit::nbadge("INACTIVE", "Off"));
        QCOMPARE(labelled->text(), "Off");
        QCOMPARE(labelled->property("bg").value<QColor>(), QColor(0xFE, 0xE2, 0xE2));

        // Not deleted here: section() places it inside the card, and the card deletes it along
        // with its other children.
        auto *child = new QLabel("row");
        std::unique_ptr<QWidget> card(NetKit::section("Licences", {child, nullptr}, "Renew before expiry"));
        QStringList texts;
        for (QLabel *label : card->findChildren<QLabel *>())
            texts << label->text();
        // The exact list shows the order title, hint, rows, and that the nullptr entry was skipped
        // without leaving a label behind.
        QCOMPARE(texts, QStringList({"Licences", "Renew before expiry", "row"}));
        std::unique_ptr<QWidget> bare(NetKit::section("Licences", {}));
        // Without a hint there is just the title, not an empty hint label.
        QCOMPARE(bare->findChildren<QLabel *>().size(), 1);
    }

    void errTextAndToday()
    {
        // No error gives a null pointer, not an empty label, so a caller must be ready for null.
        QVERIFY(NetKit::errText(std::nullopt) == nullptr);
        std::unique_ptr<QLabel> label(NetKit::errText(QStringLiteral("Licence number is required")));
        QVERIFY(label);
        QCOMPARE(label->text(), "Licence number is required");
        QCOMPARE(NetKit::today(), QDate::currentDate().toString("yyyy-MM-dd"));
        // The leading "Exception: " is dropped from the text of an ordinary exception.
        QCOMPARE(NetKit::err(std::make_exception_ptr(std::runtime_error("Exception: gone"))), "gone");
    }

    // ---- Multipart ------------------------------------------------------------------------

    void multipartBodyBytes()
    {
        const PickedFile file{"scan.png", kPng};
        const QByteArray body = NetKit::multipartBody({{"title", "Licence 2025"}, {"note", "line 1\r\nline 2"}}, file);
        // A delimiter line is two dashes plus the boundary, which itself begins with four, so six
        // dashes appear here. Fields come first in the order given, then the file, and the line
        // break inside the note value is sent unchanged.
        const QByteArray expected = "------veltorakit7f3a9c\r\n"
                                    "Content-Disposition: form-data; name=\"title\"\r\n"
                                    "\r\n"
                                    "Licence 2025\r\n"
                                    "------veltorakit7f3a9c\r\n"
                                    "Content-Disposition: form-data; name=\"note\"\r\n"
                                    "\r\n"
                                    "line 1\r\nline 2\r\n"
                                    "------veltorakit7f3a9c\r\n"
                                    "Content-Disposition: form-data; name=\"file\"; filename=\"scan.png\"\r\n"
                                    "Content-Type: image/png\r\n"
                                    "\r\n" +
                                    kPng +
                                    "\r\n"
                                    "------veltorakit7f3a9c--\r\n";
        QCOMPARE(body, expected);
        QCOMPARE(NetKit::boundary, "----veltorakit7f3a9c");
    }

    void multipartBodyEdges_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("expected");

        // With no fields and no file the body is still closed properly: just the final delimiter
        // with its two trailing dashes.
        QTest::newRow("nothing at all") << Fields{} << false << "" << QByteArray("------veltorakit7f3a9c--\r\n");
        QTest::newRow("empty file, UTF-8 name")
            << Fields{} << true << "ripoti ya daktari é.pdf"
            << QByteArray("------veltorakit7f3a9c\r\n"
                          "Content-Disposition: form-data; name=\"file\"; filename=\"ripoti ya daktari \xC3\xA9.pdf\"\r\n"
                          "Content-Type: application/pdf\r\n\r\n\r\n"
                          "------veltorakit7f3a9c--\r\n");
        // A quote becomes %22, CR %0D and LF %0A, so a name cannot end its quoted text or begin a
        // header line. The file name now ends in "text/html" and not ".pdf", so the type falls
        // back to image/jpeg.
        QTest::newRow("quote and line breaks escaped in names")
            << Fields{{"a\"b\r\nX-Injected: 1", "v"}} << true << "x\".pdf\r\nContent-Type: text/html"
            << QByteArray("------veltorakit7f3a9c\r\n"
                          "Content-Disposition: form-data; name=\"a%22b%0D%0AX-Injected: 1\"\r\n\r\nv\r\n"
                          "------veltorakit7f3a9c\r\n"
                          "Content-Disposition: form-data; name=\"file\"; filename=\"x%22.pdf%0D%0AContent-Type: "
                          "text/html\"\r\n"
                          "Content-Type: image/jpeg\r\n\r\n\r\n"
                          "------veltorakit7f3a9c--\r\n");
    }
    void multipartBodyEdges()
    {
        QFETCH(Fields, fields);
        QFETCH(bool, withFile);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, expected);
        std::optional<PickedFile> file;
        // Empty bytes mean a readable file of no length, which is sent as an empty part; bytes
        // that are nullopt mean an unreadable file and make multipartBody() throw.
        if (withFile)
            file = PickedFile{fileName, QByteArray("")};
        QCOMPARE(NetKit::multipartBody(fields, file), expected);
    }

    void contentTypeFor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");

        QTest::newRow("pdf") << "a.pdf" << "application/pdf";
        QTest::newRow("PDF in capitals") << "SCAN.PDF" << "application/pdf";
        QTest::newRow("png") << "a.png" << "image/png";
        QTest::newRow("webp") << "a.b.webp" << "image/webp";
        QTest::newRow("jpg") << "a.jpg" << "image/jpeg";
        QTest::newRow("jpeg") << "a.jpeg" << "image/jpeg";
        // Only the ending counts, and whatever is not recognised is labelled image/jpeg. In the
        // next row "pdf" has no dot, so it is not an ending either.
        QTest::newRow("pdf only in the middle") << "a.pdf.exe" << "image/jpeg";
        QTest::newRow("no ending") << "pdf" << "image/jpeg";
    }
    void contentTypeFor()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(NetKit::contentTypeFor(name), type);
    }

    void multipartSendsThroughScopeAndRaw()
    {
        NetScope::scopeOrgId = QStringLiteral("org 9");
        // The reply is registered under the bare path, yet it answers a request that carries a
        // query.
        m_backend->reply("POST", "/api/network/practitioners/p1/documents", 201,
                         *jsonio::parse(R"({"id":"d1","status":"PENDING"})"));
        const Fields fields{{"type", "LICENCE"}, {"expiresAt", "2026-01-31"}};
        // The length is given because the literal holds zero bytes; without it the array would
        // stop after "RIFF" and one more byte.
        const PickedFile file{"licence.webp", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16)};

        const auto done = settle(m_net->multipart("/api/network/practitioners/p1/documents?x=1", fields, file));
        QVERIFY(done.finished);
        QVERIFY(!done.error);
        QCOMPARE(QString::fromUtf8(jsonio::serialize(*done.value)), R"({"id":"d1","status":"PENDING"})");

        QCOMPARE(m_backend->requests().size(), 1);
        const auto &request = m_backend->lastRequest();
        QCOMPARE(request.method, "POST");
        // The scope is added after the caller's own query, with the blank in "org 9" encoded as
        // %20.
        QCOMPARE(request.target, "/api/network/practitioners/p1/documents?x=1&organizationId=org%209");
        // The header names the boundary without the two extra dashes that stand before it in the
        // body.
        QCOMPARE(request.header("content-type"), "multipart/form-data; boundary=----veltorakit7f3a9c");
        // Comparing with multipartBody() is enough here, as multipartBodyBytes() pins its exact
        // bytes.
        QCOMPARE(request.body, NetKit::multipartBody(fields, file));
    }

    void unreadableFileFailsBeforeSending()
    {
        const PickedFile unreadable{"scan.pdf", std::nullopt};
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, NetKit::multipartBody({}, unreadable));

        // A good reply stands ready, so a request sent by mistake would succeed and be recorded
        // instead of failing for another reason.
        m_backend->reply("POST", "/api/network/docs", 200);
        const auto done = settle(m_net->multipart("/api/network/docs", {{"a", "b"}}, unreadable));
        QVERIFY(done.finished);
        QCOMPARE(failureText(done.error), "Could not read the chosen file");
        // The error is a local one, not a refusal by the backend, so code that catches
        // ApiException alone will miss it.
        QVERIFY(!done.errorAs<ApiException>());
        // Gives a stray request time to arrive; checked at once, the empty list would prove
        // little.
        QTest::qWait(50);
        QVERIFY(m_backend->requests().isEmpty());
    }

    void multipartRefusalReachesTheCaller()
    {
        m_backend->reply("POST", "/api/network/docs", 413, *jsonio::parse(R"({"message":"File too large"})"));
        const auto done = settle(m_net->multipart("/api/network/docs", {}, PickedFile{"a.pdf", QByteArray("%PDF")}));
        QVERIFY(done.finished);
        // An error status arrives as an ApiException whose message is the "message" field of the
        // JSON body.
        const auto refusal = done.errorAs<ApiException>();
        QVERIFY(refusal);
        QCOMPARE(refusal->message, "File too large");
    }

    // ---- Documents ------------------------------------------------------------------------

    void sniffExtension_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");

        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0rest") << "jpg";
        QTest::newRow("png") << kPng << "png";
        QTest::newRow("webp") << QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) << "webp";
        // RIFF is a container for several formats, so the name at offset 8 decides: "WEBP" gives
        // webp, while "WAVE" falls back to pdf.
        QTest::newRow("RIFF but wave audio") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) << "pdf";
        // "RIFF", four size bytes and "WEB" make 11 bytes, one short of the 12 needed to read the
        // whole format name.
        QTest::newRow("RIFF too short") << QByteArray("RIFF\0\0\0\0WEB", 11) << "pdf";
        QTest::newRow("pdf") << QByteArray("%PDF-1.7") << "pdf";
        // Two bytes are not enough for the JPEG mark. Anything unrecognised, even empty data,
        // becomes pdf.
        QTest::newRow("two jpeg bytes only") << QByteArray("\xFF\xD8") << "pdf";
        QTest::newRow("empty") << QByteArray() << "pdf";
    }
    void sniffExtension()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        QCOMPARE(NetKit::sniffExtension(bytes), extension);
    }

    void docFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "document" << "document-1741338300000.pdf";
        // The first six characters "../../" form one run and become a single dash, so nothing that
        // climbs folders survives.
        QTest::newRow("path climbing") << "../../etc/passwd" << "-etc-passwd-1741338300000.pdf";
        QTest::newRow("blank and slash") << "a b/c" << "a-b-c-1741338300000.pdf";
        QTest::newRow("backslashes and dots") << "..\\..\\x.y" << "-x-y-1741338300000.pdf";
        // The closing bracket becomes a dash, and the dash before the time stamp follows it, which
        // gives the double dash.
        QTest::newRow("runs become one") << "Licence -- 2025 (copy)" << "Licence-2025-copy--1741338300000.pdf";
        QTest::newRow("non-ASCII letters") << "Résumé" << "R-sum--1741338300000.pdf";
        QTest::newRow("empty") << "" << "-1741338300000.pdf";
    }
    void docFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString fileName = NetKit::docFileName(name, 1741338300000, "pdf");
        QCOMPARE(fileName, expected);
        QVERIFY(!fileName.contains('/') && !fileName.contains('\\') && !fileName.contains(".."));
    }

    void openDocSavesPrivatelyAndOpens()
    {
        NetScope::scopeOrgId = QStringLiteral("org-7");
        // The declared type says nothing useful on purpose: the .png expected below has to come
        // from the bytes.
        m_backend->replyBytes("GET", "/api/network/documents/d1/file", 200, kPng, "application/octet-stream");
        // Taken before the call so that the time stamp in the file name can be bracketed between
        // two clock readings.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();

        const auto done = settle(ended(m_net->openDoc("/api/network/documents/d1/file", "Lab report/2025")));
        QVERIFY(done.finished);
        QVERIFY(!done.error);
        QCOMPARE(m_backend->lastRequest().target, "/api/network/documents/d1/file?organizationId=org-7");

        QCOMPARE(m_opened.size(), 1);
        const QFileInfo saved(m_opened.at(0).toLocalFile());
        QCOMPARE(saved.absolutePath(), QFileInfo(WebKit::privateTempDir()).absoluteFilePath());
        const QRegularExpressionMatch m =
            QRegularExpression("^Lab-report-2025-([0-9]+)\\.png$").match(saved.fileName());
        QVERIFY2(m.hasMatch(), qPrintable(saved.fileName()));
        const qint64 ms = m.captured(1).toLongLong();
        QVERIFY(ms >= before && ms <= QDateTime::currentMSecsSinceEpoch());

        QFile file(saved.absoluteFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kPng);
        // Documents may be personal, so the saved copy must not be readable by the group or by
        // others.
        QVERIFY(!(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        QVERIFY(toastText(m_screen.get()).isEmpty());
        // The file is still there after opening, as a viewer would need it, so the test removes it
        // itself.
        file.remove();
    }

    void openDocDefaultNameAndPdf()
    {
        m_backend->replyBytes("GET", "/api/docs/7", 200, "%PDF-1.4 ...", "application/pdf");
        QVERIFY(settle(ended(m_net->openDoc("/api/docs/7"))).finished);
        // The path lies outside the network and no scope is set, so it is requested unchanged.
        QCOMPARE(m_backend->lastRequest().target, "/api/docs/7");
        QCOMPARE(m_opened.size(), 1);
        const QString name = QFileInfo(m_opened.at(0).toLocalFile()).fileName();
        QVERIFY2(QRegularExpression("^document-[0-9]+\\.pdf$").match(name).hasMatch(), qPrintable(name));
        QFile::remove(m_opened.at(0).toLocalFile());
    }

    void openDocFailureShowsToast_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");

        QTest::newRow("refused") << 404 << QByteArray(R"({"message":"Document not found"})")
                                 << "Could not open the document: Document not found";
        // A message from the backend keeps its "Exception: " prefix, whereas a transport failure
        // loses it, as the next test shows.
        QTest::newRow("backend message kept as sent") << 403 << QByteArray(R"({"message":"Exception: Forbidden"})")
                                                   << "Could not open the document: Exception: Forbidden";
    }
    void openDocFailureShowsToast()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        m_screen->show();
        m_backend->replyBytes("GET", "/api/docs/x", status, body, "application/json");
        const auto done = settle(ended(m_net->openDoc("/api/docs/x")));
        QVERIFY(done.finished);
        QVERIFY(!done.error); // shown, never thrown
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(toastText(m_screen.get()), toast);
    }

    void openDocTransportFailureLosesItsPrefix()
    {
        m_screen->show();
        // With the backend stopped there is no HTTP answer at all, so the error comes from the
        // transport.
        m_backend->stop();
        const auto done = settle(ended(m_net->openDoc("/api/docs/x")));
        QVERIFY(done.finished);
        const QString text = toastText(m_screen.get());
        // The opening words and their blank are 29 characters long, so a longer text proves that a
        // reason follows. The reason itself depends on the platform and is not compared.
        QVERIFY2(text.startsWith("Could not open the document: ") && text.size() > 29, qPrintable(text));
        QVERIFY(!text.contains("Exception: "));
        QVERIFY(m_opened.isEmpty());
    }

    void openDocAfterTheScreenIsGone()
    {
        // The delay leaves a gap between the request's arrival and its answer, in which the screen
        // can be taken away.
        m_backend->replyBytes("GET", "/api/docs/late", 200, kPng).delay(150);
        auto task = m_net->openDoc("/api/docs/late");
        // Waits until the request is really under way; otherwise the screen might go before
        // openDoc() had sent anything, which is another case.
        QVERIFY(m_backend->waitForRequests(1));
        m_screen.reset();
        const auto done = settle(ended(std::move(task)));
        QVERIFY(done.finished);
        QVERIFY(done.errorAs<ScreenClosed>()); // nothing saved, nothing opened, nothing to report
        QVERIFY(m_opened.isEmpty());
    }

    // ---- Picking ----------------------------------------------------------------------------

    void pickDoc()
    {
        // There are two optionals here: the outer one is what settle() got from the task, the
        // inner one is the pick, empty when nothing was chosen.
        QVERIFY(!*settle(m_net->pickDoc()).value); // no picker registered

        QTemporaryDir dir;
        const QString path = dir.filePath("id card.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPng);
        file.close();

        FakePicker::calls = 0;
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(path));
        const auto picked = *settle(m_net->pickDoc()).value;
        QVERIFY(picked);
        QCOMPARE(picked->name, "id card.png");
        QVERIFY(picked->bytes);
        QCOMPARE(*picked->bytes, kPng);
        QCOMPARE(FakePicker::lastExtensions, QStringList({"pdf", "jpg", "jpeg", "png", "webp"}));
        QCOMPARE(FakePicker::lastParent, m_screen.get());

        // An empty path from the picker stands for a cancelled dialog.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(QString()));
        QVERIFY(!*settle(m_net->pickDoc()).value); // cancelled

        // The path is chosen but no such file exists. The pick still comes back with its name and
        // with no bytes, which multipart() later reports as an unreadable file; it must not look
        // like a cancel.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(dir.filePath("gone.pdf")));
        const auto unreadable = *settle(m_net->pickDoc()).value;
        QVERIFY(unreadable);
        QCOMPARE(unreadable->name, "gone.pdf");
        QVERIFY(!unreadable->bytes);
        // The counter is static, so it adds up over the three pickers, each asked once.
        QCOMPARE(FakePicker::calls, 3);
    }

    // The picker does not block: while it is open the event loop runs on and may close the
    // screen. The pick then ends as "screen closed", and the file is never read for it.
    void pickDocWhileTheScreenCloses()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("scan.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
        file.close();
        auto picker = std::make_unique<FakePicker>(path, true);
        // Kept because ownership moves to PlatformServices on the next line; it stays valid as
        // long as that picker remains registered.
        FakePicker *held = picker.get();
        PlatformServices::setFilePicker(std::move(picker));

        auto picking = m_net->pickDoc();
        // The timer fires once settle() runs the event loop, by which time the pick is already
        // waiting. The screen must go before release(), so that the path arrives with no screen
        // left.
        QTimer::singleShot(0, [this, held] {
            m_screen.reset(); // the refresh or a sign-out takes the screen away meanwhile
            held->release();
        });
        const auto picked = settle(std::move(picking));
        QVERIFY(picked.finished);
        QVERIFY(picked.errorAs<ScreenClosed>());
        QVERIFY(!picked.value);
    }
};

// The class is declared in this .cpp file, so the moc output has to be included below for its
// Q_OBJECT code to be built.
QTEST_MAIN(TestNetworkKit)
#include "tst_network_kit.moc"
