// The hospital verification page behind an open online session, on the recorded reply and
// variants of it: what the status and documents cards offer for each profile and viewer, the
// upload panel's gate, the upload's bytes against a golden file (fixed clock, a file name with
// quotes, CR and LF), the organisation on every request from the console, the review step and its
// reload (an older reload arriving last is dropped), opening a document, and the session ending
// under the page; plus the content type and document type rules.
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/network/hospital_verification.h"
#include "screens/network/online_gate.h"
#include "support/fake_backend.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Runs the hospital verification screen against a scripted backend and checks what it shows, what
// it sends and how it recovers. Most tests alter the recorded reply, build a Fixture, which passes
// the online gate and waits for the page's data, then click and type as a user would and compare
// the screen with the requests received. A few tests call the content type, byte type and
// multipart functions directly, without a screen. The link opener, file picker and clock are
// process-wide hooks: tests set them before the step that uses them, and cleanup() removes them
// after each test.
const QString kVerify = QStringLiteral("/api/desktop/online/any/network/hospital-verification");
const QString kDocs = QStringLiteral("/api/desktop/online/any/network/hospital-verification/documents");
const QString kProfilePath = QStringLiteral("/api/desktop/online/any/network/hospital-verification/profile");
// The hospital the console test opens the page for, and the organizationId expected on its online
// requests.
const QString kOrg = QStringLiteral("00000000-5eed-4000-8000-000000000001");

// A file of these bytes in `dir`, for the picker to answer.
QString fileIn(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too. QVERIFY cannot be used here, because it returns
    // without a value from a function that must return one, so the run is aborted instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write %s", qPrintable(path));
    return path;
}

// The recorded reply with a change made to it.
json::value recordedWith(const std::function<void(json::object &)> &change)
{
    // The change is made to this local value, so one test's edits do not carry into the next.
    json::value reply = FakeBackend::recorded(QStringLiteral("network-hospital-verification"));
    change(reply.as_object());
    return reply;
}

// Returns a reference into `reply`, so writing through it changes the reply itself. In the
// recorded checklist, item 0 is the facility licence and item 1 the professional indemnity; tests
// rely on that order.
json::object &itemOf(json::object &reply, std::size_t index)
{
    return reply["checklist"].as_object()["items"].as_array().at(index).as_object();
}

// The platform's reviewer reading a hospital in draft, its licence verified.
void asPlatformDraft(json::object &r)
{
    // The viewer is replaced whole while the profile keeps its other fields. Variants that want
    // another status call this first and set networkStatus afterwards, or the draft status would
    // overwrite theirs.
    r["viewer"] = json::object{{"canVerify", true}, {"canUpload", true}, {"platform", true}};
    r["profile"].as_object()["networkStatus"] = "DRAFT";
}

// One screen with its own backend and api. The members are declared in the order they depend on
// each other, so the screen is destroyed before the api it points to.
struct Fixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<HospitalVerificationScreen> screen;

    explicit Fixture(const json::value &reply, std::optional<QString> organizationId = std::nullopt, bool shortLimits = false)
    {
        // Reports the online session as already unlocked, so the gate lets the page through
        // instead of asking for a password.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/review/state"), 200, parse(R"({"unlocked":true})"));
        backend.reply(QStringLiteral("GET"), kVerify, 200, reply);
        // Short limits are for tests in which a reply never comes, which would otherwise wait out
        // the normal time limit.
        api = shortLimits ? shortLimitApi(backend) : backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<HospitalVerificationScreen>(api.get(), std::move(organizationId));
        screen->resize(1100, 800);
        screen->show();
        // The body exists only once the gate has opened, and its data only after the first GET.
        // Waiting for both means each test starts with exactly one read of the page behind it,
        // which the later request counts build on.
        QTRY_VERIFY(body() && body()->_data());
    }
    static json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }
    // Null while the gate's password form is shown; endedSessionRelocks relies on this.
    _VerifyBody *body() const { return screen->findChild<_VerifyBody *>(); }
    QPushButton *button(const QString &text) const { return buttonWithText(screen.get(), text); }
    bool shows(const QString &text) const { return showsText(screen.get(), text); }
    QString documentsState() const { return shownTextIn(screen.get(), QStringLiteral("verify-documents-state")); }
    // Null while the upload panel is closed, so tests use it both to press the button and to tell
    // whether the panel is open.
    QPushButton *upload() const { return shown<QPushButton>(screen.get(), QStringLiteral("verify-upload")); }
    // Empty when no such label is shown, which differs from "No file chosen", the text of an open
    // panel without a file.
    QString chosen() const
    {
        auto *label = shown<OneLineLabel>(screen.get(), QStringLiteral("verify-chosen"));
        return label ? label->fullText() : QString();
    }
    // The field must be on screen: the lookup's result is used unchecked, so call this only with
    // the upload panel open.
    QLineEdit *field(const char *name) const { return shown<TextField>(screen.get(), QString::fromLatin1(name))->lineEdit(); }
};

} // namespace

using Change = std::function<void(json::object &)>;
// Lets a function travel through a test data column. The macro has to stand at global scope,
// outside the unnamed namespace and the class.
Q_DECLARE_METATYPE(Change)

class TestHospitalVerification : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        QVERIFY(m_tmp.isValid());
        // Qt takes its temporary folder from TMPDIR on Unix, so this points it at a folder that is
        // deleted with the test object. It has to be set before a page saves a document.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }
    void init()
    {
        m_opened.clear();
        m_openerResult = true;
        // The opener notes the address and launches nothing. It reads m_openerResult when called,
        // so a test can still switch the answer after init() has run.
        WebKit::setOpenerForTests([this](const QUrl &url) {
            m_opened << url;
            return m_openerResult;
        });
    }
    void cleanup()
    {
        // QtTest calls cleanup() after a failed test as well, so a leftover picker or fixed clock
        // cannot reach the next test. The opener also captures this object and must not outlive
        // it.
        WebKit::setOpenerForTests({});
        PlatformServices::setFilePicker(nullptr);
        Online::setMicrosClockForTests({});
    }

    // The type is judged by the ending alone, in either case, and a name with no known ending
    // falls back to image/jpeg.
    void contentTypeByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("pdf") << "licence.pdf" << "application/pdf";
        QTest::newRow("upper case") << "SCAN.PDF" << "application/pdf";
        QTest::newRow("png") << "a.png" << "image/png";
        QTest::newRow("webp") << "a.WebP" << "image/webp";
        QTest::newRow("jpg") << "a.jpg" << "image/jpeg";
        QTest::newRow("no extension") << "licence" << "image/jpeg";
        // The name is shorter than ".pdf", so a comparison of the last four characters has to cope
        // with having only three.
        QTest::newRow("shorter than the ending") << "pdf" << "image/jpeg";
        QTest::newRow("quotes keep the ending") << "a\"b\".pdf" << "application/pdf";
    }
    void contentTypeByName()
    {
        QFETCH(QString, name);
        QTEST(Online::_mime(name), "type");
    }

    // The type is judged by the leading bytes, with a row on each side of the shortest accepted
    // length: 5 bytes for PDF, 4 for PNG, 3 for JPEG and 12 for WebP. Anything else, empty input
    // included, is "bin".
    void documentTypeByBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::newRow("four pdf bytes") << QByteArray("%PDF") << "bin";
        QTest::newRow("five pdf bytes") << QByteArray("%PDF-") << "pdf";
        QTest::newRow("three png bytes") << QByteArray("\x89PN") << "bin";
        QTest::newRow("four png bytes") << QByteArray("\x89PNG") << "png";
        QTest::newRow("three jpeg bytes") << QByteArray("\xFF\xD8\xFF") << "jpg";
        QTest::newRow("two jpeg bytes") << QByteArray("\xFF\xD8") << "bin";
        // The length is given because the literal holds zero bytes; without it QByteArray would
        // stop at the first one and keep just "RIFF". The 12 bytes are 4 for RIFF, 4 for the size
        // and 4 for WEBP, and the next row drops the last one.
        QTest::newRow("twelve webp bytes") << QByteArray("RIFF\0\0\0\0WEBP", 12) << "webp";
        QTest::newRow("eleven webp bytes") << QByteArray("RIFF\0\0\0\0WEB", 11) << "bin";
        QTest::newRow("empty") << QByteArray() << "bin";
        QTest::newRow("text") << QByteArray("hello there") << "bin";
    }
    void documentTypeByBytes()
    {
        QFETCH(QByteArray, bytes);
        QTEST(Online::_sniff(bytes), "extension");
    }

    // Values go as they are, a line break included; the boundary is the upload's moment.
    void bodyKeepsValuesAsTyped()
    {
        const QByteArray boundary = Online::boundaryAt(42);
        QCOMPARE(boundary, QByteArray("----veltora42"));
        QCOMPARE(Online::multipartType(boundary), QStringLiteral("multipart/form-data; boundary=----veltora42"));
        const QByteArray body = Online::multipartBody(boundary, {{QStringLiteral("receivedNote"), QStringLiteral("line 1\r\nline 2")}},
                                                      QStringLiteral("x"), QByteArray("ab"));
        // Each part opens with two dashes and then the boundary, so its own four dashes become
        // six, and the closing line adds two more at the end. The break inside the note is kept as
        // typed, and the file named "x" has no known ending, so it goes as image/jpeg.
        QCOMPARE(body, QByteArray("------veltora42\r\nContent-Disposition: form-data; name=\"receivedNote\"\r\n\r\nline 1\r\nline 2\r\n"
                                  "------veltora42\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x\"\r\n"
                                  "Content-Type: image/jpeg\r\n\r\nab\r\n------veltora42--\r\n"));
    }

    // What the cards offer for each profile and viewer.
    void cardsByProfileAndViewer_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("profileText");
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("absent");
        const QStringList steps{"Start verification", "Submit for review", "Submit for review again", "Start review",
                                "Mark as verified", "Activate hospital"};
        // Gives the steps that must not be offered when `shown` are. Whole strings are removed, so
        // without({"Submit for review"}) still lists "Submit for review again" as absent.
        auto without = [&steps](const QStringList &shown) {
            QStringList out = steps;
            for (const QString &s : shown)
                out.removeAll(s);
            return out;
        };
        QTest::newRow("recorded: active, own hospital")
            << Change([](json::object &) {}) << "active" << "All required documents verified" << QStringList{"View", "Upload replacement", "Upload"}
            << without({});
        QTest::newRow("no profile, may upload")
            << Change([](json::object &r) { r["profile"] = nullptr; }) << "none yet" << "Documents missing - start verification first"
            << QStringList{"Start verification"} << (without({"Start verification"}) << "View" << "Upload replacement");
        // A profile that is text instead of an object counts as no profile, and a viewer who may
        // not upload is not offered "Start verification" either.
        QTest::newRow("profile not an object, may not upload")
            << Change([](json::object &r) {
                   r["profile"] = "demo-npp-main";
                   r["viewer"].as_object()["canUpload"] = false;
               })
            << "none yet" << "Documents missing - start verification first" << QStringList{} << (without({}) << "View");
        // Same status as the next row but with the recorded viewer, so the two rows together show
        // that the review step depends on who is looking.
        QTest::newRow("draft, not a reviewer")
            << Change([](json::object &r) { r["profile"].as_object()["networkStatus"] = "DRAFT"; }) << "draft"
            << "All required documents verified" << QStringList{"View"} << without({});
        QTest::newRow("draft, reviewer") << Change(asPlatformDraft) << "draft" << "All required documents verified"
                                         << QStringList{"Submit for review"} << without({"Submit for review"});
        QTest::newRow("rejected, reviewer")
            << Change([](json::object &r) {
                   asPlatformDraft(r);
                   r["profile"].as_object()["networkStatus"] = "REJECTED";
               })
            << "rejected" << "All required documents verified" << QStringList{"Submit for review again"} << without({"Submit for review again"});
        QTest::newRow("active, reviewer")
            << Change([](json::object &r) {
                   asPlatformDraft(r);
                   r["profile"].as_object()["networkStatus"] = "ACTIVE";
               })
            << "active" << "All required documents verified" << QStringList{} << without({});
        // With no count there is nothing to call missing, so the card falls back on `complete`:
        // false gives "Awaiting review", not "Documents missing (0)".
        QTest::newRow("missing count absent, not complete")
            << Change([](json::object &r) {
                   json::object &summary = r["checklist"].as_object()["summary"].as_object();
                   summary.erase("requiredMissing");
                   summary["complete"] = false;
               })
            << "active" << "Awaiting review" << QStringList{} << QStringList{};
        QTest::newRow("two missing")
            << Change([](json::object &r) {
                   r["checklist"].as_object()["summary"] = json::object{{"requiredMissing", 2}, {"complete", false}};
               })
            << "active" << "Documents missing (2)" << QStringList{} << QStringList{};
    }
    void cardsByProfileAndViewer()
    {
        QFETCH(Change, change);
        QFETCH(QString, profileText);
        QFETCH(QString, documents);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, absent);
        Fixture f(recordedWith(change));
        QVERIFY(f.shows(profileText));
        QCOMPARE(f.documentsState(), documents);
        for (const QString &b : buttons)
            QVERIFY2(f.button(b), qPrintable(b));
        for (const QString &b : absent)
            QVERIFY2(!f.button(b), qPrintable(b));
        // The hint and the checklist exclude each other: with a profile object the items show, and
        // without one only the hint does. It is worked out from the page's own data, so the rows
        // need no column for it.
        const bool started = J(f.body()->_data().value())["profile"].isObject();
        QCOMPARE(f.shows(QStringLiteral("The checklist opens once verification has been started.")), !started);
        QCOMPARE(f.shows(QStringLiteral("Facility licence")), started);
    }

    // An uploaded document awaiting review offers no upload; the rejected one's reason shows, and
    // the request for a replacement is headed by the item's label.
    void itemsAndRequests()
    {
        Fixture f(recordedWith([](json::object &r) {
            json::object &licence = itemOf(r, 0);
            licence["status"] = "UPLOADED";
            json::object &indemnity = itemOf(r, 1);
            indemnity["status"] = "REJECTED";
            // Only the date part of createdAt is shown, and uploadedOnBehalf decides whether the
            // uploader is described as the platform or the hospital.
            indemnity["credential"] = json::object{{"id", "cred-9"}, {"createdAt", "2026-03-04T09:00:00Z"}, {"uploadedByName", "Grace"},
                                                   {"uploadedOnBehalf", true}, {"verificationStatus", "REJECTED"},
                                                   {"verificationNotes", "Unreadable scan"}};
            // The first type matches a checklist item and is shown by that item's label. The
            // second matches none, so its raw code is shown instead.
            r["checklist"].as_object()["requests"] =
                json::array{json::object{{"credentialType", "PROFESSIONAL_INDEMNITY"}, {"reason", "Send a clear copy"}},
                            json::object{{"credentialType", "TAX_CLEARANCE"}, {"reason", "Needed too"}}};
        }));
        shoot(f.screen.get(), "hospital-verification-requests");
        QVERIFY(f.shows(QStringLiteral("Uploaded - awaiting review")));
        QVERIFY(f.shows(QStringLiteral("Rejected")));
        const auto buttons = f.screen->findChildren<QPushButton *>();
        // Counted, not just looked up, because the uploaded licence must not have the button as
        // well: one visible button means only the rejected item offers it.
        QCOMPARE(std::count_if(buttons.begin(), buttons.end(),
                               [](QPushButton *b) { return b->isVisible() && b->text() == QStringLiteral("Upload replacement"); }),
                 1);
        // The indemnity was the item offering a plain "Upload" in the recorded reply, and it is
        // now rejected. The lookup has to match the whole text, since "Upload replacement" is on
        // screen.
        QVERIFY(!f.button(QStringLiteral("Upload")));
        QVERIFY(f.shows(QStringLiteral("VELTORA has asked for more documents")));
        QVERIFY(f.shows(QStringLiteral("Professional indemnity: Send a clear copy")));
        QVERIFY(f.shows(QStringLiteral("TAX_CLEARANCE: Needed too")));
        QVERIFY(f.shows(QStringLiteral("Uploaded 2026-03-04 by Grace - VELTORA platform, on the hospital's behalf\nRejected: Unreadable "
                                       "scan. Upload a replacement.")));
        // The recorded credential names no uploader, so "unknown" stands in for the name, and the
        // expiry goes on a line of its own.
        QVERIFY(f.shows(QStringLiteral("Uploaded 2026-03-02 by unknown - the hospital\nExpires 2026-12-27")));
    }

    // "Upload" waits for a file, then for the number and expiry the item needs (blanks do not
    // count), and for a platform viewer for who handed it over.
    void uploadGate()
    {
        QTemporaryDir dir;
        const QString path = fileIn(dir, QStringLiteral("licence.pdf"), QByteArray("%PDF-1.4\n"));
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(path));
        Fixture f(recordedWith(asPlatformDraft));
        clickAsUser(f.button(QStringLiteral("Upload replacement")));
        QVERIFY(f.shows(QStringLiteral("Document number *")));
        QCOMPARE(f.chosen(), QStringLiteral("No file chosen"));
        QVERIFY(!f.upload()->isEnabled());
        clickAsUser(f.button(QStringLiteral("Choose file (PDF, JPG, PNG or WebP)")));
        QTRY_COMPARE(f.chosen(), QStringLiteral("licence.pdf"));
        shoot(f.screen.get(), "hospital-verification-upload");
        QCOMPARE(FakePicker::lastExtensions, (QStringList{"pdf", "jpg", "jpeg", "png", "webp"}));
        // The other fields are filled properly, so the blank number is the one thing holding the
        // button back. From here a single field changes before each check: "L-1" enables it, and a
        // blank giver disables it again.
        typeAsUser(f.field("verify-number"), QStringLiteral("   "));
        typeAsUser(f.field("verify-expiry"), QStringLiteral("2027-01-31"));
        typeAsUser(f.field("verify-received-from"), QStringLiteral("Grace"));
        QVERIFY(!f.upload()->isEnabled());
        typeAsUser(f.field("verify-number"), QStringLiteral("L-1"));
        QVERIFY(f.upload()->isEnabled());
        replaceAsUser(f.field("verify-received-from"), QStringLiteral(" "));
        QVERIFY(!f.upload()->isEnabled());
        // Cancel closes the panel; opening it again starts empty.
        clickAsUser(f.button(QStringLiteral("Cancel")));
        // A null button means the panel is gone, not merely disabled.
        QVERIFY(!f.upload());
        clickAsUser(f.button(QStringLiteral("Upload replacement")));
        QCOMPARE(f.field("verify-number")->text(), QString());
        QCOMPARE(f.chosen(), QStringLiteral("No file chosen"));
    }

    // From the console: every request names the hospital; the upload's bytes are the golden
    // file's (a file name without its quotes, CR and LF; the replaced document named).
    void uploadFromTheConsole()
    {
        QTemporaryDir dir;
        // The name carries quotes, a line break, a non-ASCII letter and an upper-case ending, and
        // the content has bytes above 0x7F, so a body passed through text on its way out would not
        // match the golden file.
        const QString path = fileIn(dir, QStringLiteral("licence \"2026\"\r\n \u00FC.PDF"), QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n%%EOF\n"));
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(path));
        // The boundary is made from this clock, and the golden file contains it, so the clock has
        // to be fixed before the upload is pressed.
        Online::setMicrosClockForTests([] { return qint64(1767225600123456); });
        Fixture f(recordedWith(asPlatformDraft), kOrg);
        f.backend.reply(QStringLiteral("POST"), kDocs, 201, Fixture::parse(R"({"id":"cred-new"})"));

        clickAsUser(f.button(QStringLiteral("Upload replacement")));
        clickAsUser(f.button(QStringLiteral("Choose file (PDF, JPG, PNG or WebP)")));
        QTRY_VERIFY(f.body()->_chosen());
        // The spaces around the number, and the blank time further down, are part of the case: the
        // golden file settles how each of them is sent.
        typeAsUser(f.field("verify-number"), QStringLiteral(" LIC-7 "));
        typeAsUser(f.field("verify-expiry"), QStringLiteral("2027-01-31"));
        typeAsUser(f.field("verify-received-from"), QStringLiteral("Dr. Achan Grace"));
        typeAsUser(f.field("verify-received-at"), QStringLiteral("  "));
        typeAsUser(f.field("verify-note"), QStringLiteral("handed over at the front desk"));
        clickAsUser(f.upload());
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("POST"), kDocs).size(), 1);
        const FakeBackend::Request sent = f.backend.requestsTo(QStringLiteral("POST"), kDocs).first();
        // VELTORA_SOURCE_DIR must be defined by the build as a string literal, since it is joined
        // to the path at compile time.
        QFile golden(QStringLiteral(VELTORA_SOURCE_DIR "/tests/network/golden/hospital-document-upload.multipart"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(sent.body, golden.readAll());
        QCOMPARE(sent.header(QStringLiteral("content-type")), QStringLiteral("multipart/form-data; boundary=----veltora1767225600123456"));

        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Document uploaded - awaiting review by a VELTORA reviewer"));
        // The first read is the Fixture's and the second is the reload after the upload. Waiting
        // for that and for the page to be idle keeps the next click from landing on a page that is
        // still busy.
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), kVerify).size(), 2);
        QTRY_VERIFY(!f.body()->_busy());
        QVERIFY(!f.body()->_openType());
        QVERIFY(!f.body()->_chosen());

        // The review step and opening a document name the hospital too.
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/desktop/online/any/network/providers/demo-npp-main/transition"), 200);
        clickAsUser(f.button(QStringLiteral("Submit for review")));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Submitted for review."));
        f.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/desktop/online/any/network/provider-credentials/demo-nfc-main/document"),
                             200, QByteArray("%PDF-1.4 x"));
        clickAsUser(f.button(QStringLiteral("View")));
        QTRY_COMPARE(m_opened.size(), 1);
        // Only paths under the online prefix are checked. The session state request made by the
        // gate is outside it and is not about a hospital.
        for (const FakeBackend::Request &r : f.backend.requests())
            if (r.path.startsWith(QLatin1String("/api/desktop/online/")))
                QVERIFY2(r.queryValue(QStringLiteral("organizationId")) == kOrg, qPrintable(r.target));
        const auto transitions = f.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/desktop/online/any/network/providers/demo-npp-main/transition"));
        QCOMPARE(transitions.size(), 1);
        QCOMPARE(transitions.first().jsonText(), QStringLiteral(R"({"action":"SUBMIT"})"));
    }

    // From the home screen no request names an organisation; a MISSING item's upload names no
    // replaced document; a refused upload keeps the panel, the file and the fields.
    void uploadOfAMissingDocument()
    {
        QTemporaryDir dir;
        const QString path = fileIn(dir, QStringLiteral("cover.png"), QByteArray("\x89PNG...."));
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(path));
        Fixture f(FakeBackend::recorded(QStringLiteral("network-hospital-verification")));
        // The replies are used in order: the first press is refused for size, the second is
        // accepted.
        f.backend.reply(QStringLiteral("POST"), kDocs, 413, Fixture::parse(R"({"message":"The file is larger than 10 MB."})"))
            .then(201, Fixture::parse(R"({"id":"cred-new"})"));
        clickAsUser(f.button(QStringLiteral("Upload")));
        QVERIFY(!f.shows(QStringLiteral("Received from *")));
        clickAsUser(f.button(QStringLiteral("Choose file (PDF, JPG, PNG or WebP)")));
        // This item asks for neither a number nor an expiry, and the viewer is the hospital
        // itself, so the chosen file alone enables the button.
        QTRY_VERIFY(f.upload() && f.upload()->isEnabled());
        clickAsUser(f.upload());
        QTRY_COMPARE(shownTextIn(f.screen.get(), QStringLiteral("verify-error")), QStringLiteral("The file is larger than 10 MB."));
        QTRY_VERIFY(!f.body()->_busy());
        QVERIFY(f.upload() && f.upload()->isEnabled());
        QCOMPARE(f.chosen(), QStringLiteral("cover.png"));
        // Pressed again without choosing a file or typing, which works only if the refusal left
        // the panel as it was.
        clickAsUser(f.upload());
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), kVerify).size(), 2);
        QTRY_VERIFY(shownTextIn(f.screen.get(), QStringLiteral("verify-error")).isEmpty());
        const QByteArray sent = f.backend.requestsTo(QStringLiteral("POST"), kDocs).last().body;
        QVERIFY(sent.contains("name=\"credentialType\"\r\n\r\nPROFESSIONAL_INDEMNITY\r\n"));
        QVERIFY(sent.contains("filename=\"cover.png\"\r\nContent-Type: image/png\r\n"));
        // Values that do not apply are left out of the body altogether, not sent as empty parts.
        QVERIFY(!sent.contains("replacesCredentialId"));
        QVERIFY(!sent.contains("credentialNumber"));
        for (const FakeBackend::Request &r : f.backend.requests())
            QVERIFY2(r.rawQuery.isEmpty(), qPrintable(r.target));
    }

    // The upload meets each fault once: a refusal keeps the panel for another try; an answer
    // that did not arrive reloads the page and says the outcome is not known; Qt's resend of a
    // dropped request carries the same request key.
    void uploadFaults_data()
    {
        QTest::addColumn<WriteFault>("fault");
        // A column value per fault; the switch in uploadFaults() sends those without a case of
        // their own to its default branch, so a new fault added here is expected to behave like an
        // unclear answer.
        QTest::newRow("server error") << WriteFault::ServerError;
        QTest::newRow("dropped, resent") << WriteFault::DropThenAnswer;
        QTest::newRow("cut reply") << WriteFault::CutBody;
        QTest::newRow("no reply") << WriteFault::NoReply;
        QTest::newRow("not JSON") << WriteFault::NotJson;
    }
    void uploadFaults()
    {
        QFETCH(WriteFault, fault);
        QTemporaryDir dir;
        const QString path = fileIn(dir, QStringLiteral("cover.pdf"), QByteArray("%PDF-1.4\n"));
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(path));
        Fixture f(FakeBackend::recorded(QStringLiteral("network-hospital-verification")), std::nullopt, true);
        // Scripted after the Fixture has loaded the page, so the fault falls on the upload and not
        // on the first read.
        scriptWriteFault(f.backend, QStringLiteral("POST"), kDocs, fault, Fixture::parse(R"({"id":"cred-new"})"));
        clickAsUser(f.button(QStringLiteral("Upload")));
        clickAsUser(f.button(QStringLiteral("Choose file (PDF, JPG, PNG or WebP)")));
        QTRY_VERIFY(f.upload() && f.upload()->isEnabled());
        clickAsUser(f.upload());
        checkSentOnce(f.backend, QStringLiteral("POST"), kDocs, fault);
        // Allows for the time limit running out and the reload that follows it; the default wait
        // might end too soon.
        QTRY_VERIFY_WITH_TIMEOUT(!f.body()->_busy(), 10000);
        const QString error = shownTextIn(f.screen.get(), QStringLiteral("verify-error"));
        switch (fault) {
        // A server error is a clear refusal, so there is no reload: the one GET is the Fixture's,
        // and the file stays chosen.
        case WriteFault::ServerError:
            QCOMPARE(error, QString::fromLatin1(kServerErrorMessage));
            QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kVerify).size(), 1);
            QCOMPARE(f.chosen(), QStringLiteral("cover.pdf"));
            break;
        // Qt sends the dropped request again by itself and that one is answered, so the user sees
        // an ordinary success, with the page reloaded and the panel closed.
        case WriteFault::DropThenAnswer:
            QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Document uploaded - awaiting review by a VELTORA reviewer"));
            QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), kVerify).size(), 2);
            QVERIFY(!f.upload());
            break;
        // A cut reply, no reply and a reply that is not JSON all leave it open whether the
        // document was stored. The page is therefore read a second time, and the file stays chosen
        // in case it has to be sent again.
        default:
            QTRY_COMPARE(shownTextIn(f.screen.get(), QStringLiteral("verify-error")),
                         QStringLiteral("The answer did not arrive. The list has been reloaded: check it before trying again."));
            QCOMPARE(f.backend.requestsTo(QStringLiteral("GET"), kVerify).size(), 2);
            QCOMPARE(f.chosen(), QStringLiteral("cover.pdf"));
            break;
        }
    }

    // A document is saved under the program's own folder by its id and its bytes' type; without a
    // viewer the page says where it went.
    void viewingADocument()
    {
        // An id with a slash and a space, to show that it stays one path segment in the request
        // ("..%2Fx%20y") and cannot lead out of the folder when it becomes a file name.
        Fixture f(recordedWith([](json::object &r) { itemOf(r, 0)["credential"].as_object()["id"] = "../x y"; }));
        const QString path = QStringLiteral("/api/desktop/online/any/network/provider-credentials/..%2Fx%20y/document");
        f.backend.replyBytes(QStringLiteral("GET"), path, 200, QByteArray("%PDF"));
        // Makes the opener answer as if no program could show the file. It is set here because
        // init() has put it back to true.
        m_openerResult = false;
        clickAsUser(f.button(QStringLiteral("View")));
        // Each dot, slash and space of "../x y" becomes a dash, giving "---x-y" after the
        // "hospital-document-" prefix. The ending is "bin" because "%PDF" is one byte short of
        // what counts as a PDF.
        const QString saved = QDir(WebKit::privateTempDir()).filePath(QStringLiteral("hospital-document----x-y.bin"));
        QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Saved to ") + saved);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF"));
        // The opener was still tried once, with the saved file, before the page fell back to
        // naming the place.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(saved)});
    }

    // Reloads: an older one arriving after a newer one is dropped.
    void olderReloadArrivingLastIsDropped()
    {
        Fixture f(recordedWith(asPlatformDraft));
        const json::value under = recordedWith([](json::object &r) {
            asPlatformDraft(r);
            r["profile"].as_object()["networkStatus"] = "UNDER_REVIEW";
        });
        const json::value submitted = recordedWith([](json::object &r) {
            asPlatformDraft(r);
            r["profile"].as_object()["networkStatus"] = "APPLICATION_SUBMITTED";
        });
        // Replaces the reply for reads from now on: the first reload gets "submitted" after 700
        // ms, the second gets "under review" at once, so the answers arrive in the reverse order
        // of the requests.
        f.backend.reply(QStringLiteral("GET"), kVerify, 200, submitted).delay(700).then(200, under);
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/desktop/online/any/network/providers/demo-npp-main/transition"), 200);
        clickAsUser(f.button(QStringLiteral("Submit for review")));
        QTRY_COMPARE(f.backend.requestsTo(QStringLiteral("GET"), kVerify).size(), 2);
        // The page must be free for a second press while the first reload is still on its way. It
        // still shows the draft then, which is why the same button is pressed again.
        QTRY_VERIFY(!f.body()->_busy());
        clickAsUser(f.button(QStringLiteral("Submit for review")));
        QTRY_VERIFY(f.button(QStringLiteral("Mark as verified")));
        // Longer than the 700 ms delay, so the older answer has arrived by the time the page is
        // checked again.
        QTest::qWait(900);
        QVERIFY(f.button(QStringLiteral("Mark as verified")));
        // "Start review" is the step for a submitted application, so seeing it would mean the late
        // answer had replaced the newer one.
        QVERIFY(!f.button(QStringLiteral("Start review")));
    }

    // The session ended under the page: the gate's password form returns.
    void endedSessionRelocks()
    {
        Fixture f(recordedWith(asPlatformDraft));
        // The lock is reported by the write itself, through the REVIEW_LOCKED code, while the
        // session state read earlier still said unlocked.
        f.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/desktop/online/any/network/providers/demo-npp-main/transition"), 403,
                        Fixture::parse(R"({"code":"REVIEW_LOCKED","message":"Open the online session first."})"));
        clickAsUser(f.button(QStringLiteral("Submit for review")));
        QTRY_VERIFY(shown<QPushButton>(f.screen.get(), QStringLiteral("online-open")));
        // The page's body must be gone, not just covered by the form, while the screen's title
        // stays.
        QTRY_VERIFY(!f.body());
        QVERIFY(showsText(f.screen.get(), QStringLiteral("Hospital verification")));
    }

private:
    // Holds the folder TMPDIR points to, so it has to live as long as the whole run, not a single
    // test.
    QTemporaryDir m_tmp;
    QList<QUrl> m_opened;
    // What the opener reports back: true for a document that was opened, false for one that could
    // not be.
    bool m_openerResult = true;
};

QTEST_MAIN(TestHospitalVerification)
#include "tst_hospital_verification.moc"
