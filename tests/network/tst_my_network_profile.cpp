// "My network profile" against a scripted backend with the practitioner's profile and contracts
// recorded from the stand-in: what the cards show, the saved body, the upload and what it keeps,
// documents opened, the two ticks before an acceptance, the session ending, and an older load
// arriving last.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/network/hospital_verification.h"
#include "screens/network/my_network_profile.h"
#include "screens/network/online_gate.h"
#include "support/fake_backend.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Kept in this file's unnamed namespace; each test file has its own main() and builds into its own
// program.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// The profile is read and saved at this path; credentials, contracts and their documents lie below
// it.
const QString kMe = QStringLiteral("/api/desktop/online/any/network/me");

// Hand-written where the recorded practitioner has no such records: credentials in every state
// and contracts without the optional keys.
const char *kProfile = R"({"legalName":"Dr A","email":"a@example.test","networkStatus":"ACTIVE","phone":"0772",
    "languages":["English"],"eligibility":{"status":"ELIGIBLE","eligible":true,"warnings":[{"message":"Indemnity expires soon"}],
      "credentials":[{"credentialType":"PRACTISING_LICENCE","state":"VALID","expiryDate":"2027-01-31"}]},
    "credentials":[{"id":"c1","credentialType":"NATIONAL_ID","verificationStatus":"VERIFIED","replacedById":"c2"},
                   {"id":"c2","credentialType":"NATIONAL_ID","verificationStatus":"REJECTED","credentialNumber":"N-2","expiryDate":"2030-01-01"},
                   {"id":"c/3","credentialType":"OTHER","verificationStatus":"REJECTED","verificationNotes":"Blurred"}]})";
// Both contracts are VIEWED, so both offer the ticks. They differ in the optional keys: k1 has a
// document but no expiry date, k2 has a displayStatus and an expiry but neither an effective date
// nor a document.
const char *kContracts = R"({"data":[
    {"id":"k1","contractReference":"NC-1","status":"VIEWED","effectiveDate":"2026-01-01","hasDocument":true},
    {"id":"k2","contractReference":"NC-2","status":"VIEWED","displayStatus":"Awaiting you","expiryDate":"2027-12-31"}]})";

// The practitioner's page on a backend of its own. The relock callback keeps this object's
// address, so it must not be moved once built.
struct Page
{
    // First in the struct so that it is destroyed last, after the body and the client that were
    // built on it.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<PractitionerBody> body;
    int relocks = 0;

    // Each argument stands alone: a null one takes the recorded reply, so a test may write the
    // profile and keep the recorded contracts. Both replies are set before the body exists, since
    // it loads by itself.
    explicit Page(const char *profile = nullptr, const char *contracts = nullptr)
    {
        if (profile)
            backend.reply(QStringLiteral("GET"), kMe, 200, parse(profile));
        else
            backend.replyRecorded(QStringLiteral("GET"), kMe, QStringLiteral("network-online-profile"));
        if (contracts)
            backend.reply(QStringLiteral("GET"), kMe + QStringLiteral("/contracts"), 200, parse(contracts));
        else
            backend.replyRecorded(QStringLiteral("GET"), kMe + QStringLiteral("/contracts"), QStringLiteral("network-online-contracts"));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        body = std::make_unique<PractitionerBody>(api.get(), [this] { ++relocks; });
        body->resize(1200, 800);
        body->show();
        // Waits on the profile alone, yet the tests look at contract cards straight afterwards, so
        // they count on the contracts being shown by then as well.
        QTRY_VERIFY(body->_profile().has_value());
    }
    // Found anew on each call, because a load redraws the contracts and an older pointer may no
    // longer be valid.
    QWidget *contract(const QString &id) { return shown<QWidget>(body.get(), QStringLiteral("contract-") + id); }
    // Takes the trigger as a function so that the spy is in place before it runs. That way a
    // settled sent during the click is counted, and a load started without a button can be waited
    // for in the same way.
    void act(const std::function<void()> &press)
    {
        QSignalSpy settled(body.get(), &PractitionerBody::settled);
        press();
        QTRY_VERIFY(settled.count() >= 1);
    }
    // No error reads as an empty string; a test that must tell the two apart asks _error() itself.
    QString error() const { return body->_error().value_or(QString()); }
};

} // namespace

// Each test builds its own page, so no profile or contract data passes between tests. The file
// picker, the opener and the clock are set for the whole process, and cleanup() puts them back.
class TestMyNetworkProfile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test and each data row, whether it passed or not. The opener in
    // documentsOpened refers to a local list, so it has to be removed before another test can
    // reach it.
    void cleanup()
    {
        PlatformServices::setFilePicker(nullptr);
        WebKit::setOpenerForTests({});
        Online::setMicrosClockForTests({});
    }

    // The recorded practitioner: who and what status, the fields filled from the reply, the
    // licensing reasons, no credentials, and what each recorded contract offers.
    void recordedProfile()
    {
        Page page;
        const json::value profile = FakeBackend::recorded(QStringLiteral("network-online-profile"));
        const J p(profile);
        QCOMPARE(shownTextIn(page.body.get(), QStringLiteral("profile-identity")), p["legalName"].str() + QStringLiteral("  ·  ") + p["email"].str());
        QCOMPARE(shownTextIn(page.body.get(), QStringLiteral("profile-status")),
                 QStringLiteral("Status: Under review. Your status is set by the network administrators after they verify your credentials."));
        // The reply holds a list of languages; the field shows it as one text joined with a comma
        // and a space, the form that saving splits again.
        QCOMPARE(page.body->field(QStringLiteral("languages"))->text(), QStringLiteral("English, Luganda"));
        QCOMPARE(page.body->field(QStringLiteral("phone"))->text(), p["phone"].str());
        QCOMPARE(page.body->field(QStringLiteral("subspecialty"))->text(), QString()); // null in the reply
        QWidget *licensing = shown<QWidget>(page.body.get(), QStringLiteral("licensing"));
        QVERIFY(licensing);
        // The reasons are taken from the recording, so the panel must show each one the service
        // gave, in the service's own words.
        for (const json::object &reason : p["eligibility"]["reasons"].objects())
            QVERIFY(showsText(licensing, J(reason)["message"].str()));
        QVERIFY(showsText(page.body.get(), QStringLiteral("No credentials uploaded yet.")));

        // Two stages of a contract: one still to be opened has a hint and no boxes, while one
        // ready for acceptance has both declarations to tick.
        QVERIFY(showsText(page.contract(QStringLiteral("demo-nct-self-1")), QStringLiteral("Open the agreement to review it before accepting.")));
        QVERIFY(!page.contract(QStringLiteral("demo-nct-self-1"))->findChild<TickBox *>());
        QCOMPARE(page.contract(QStringLiteral("demo-nct-self-2"))->findChildren<TickBox *>().size(), 2);
    }

    // Rows by state: a replaced credential says so whatever its status, a rejection's reason only
    // with notes; contracts without the optional keys; warnings of an eligible practitioner.
    void rowsByState()
    {
        Page page(kProfile, kContracts);
        // This is c1, which is VERIFIED but has a replacedById, and the replacement wins over the
        // status. The type NATIONAL_ID is shown as words with only the first letter capital.
        QVERIFY(showsText(page.body.get(), QStringLiteral("National id · REPLACED")));
        QVERIFY(showsText(page.body.get(), QStringLiteral("National id · REJECTED")));
        QVERIFY(showsText(page.body.get(), QStringLiteral("N-2 · expires 2030-01-01")));
        // The credential without a number or an expiry shows a hyphen for each, and its notes
        // follow on a line of their own as the reason.
        QVERIFY(showsText(page.body.get(), QStringLiteral("- · expires -\nReason: Blurred")));
        QVERIFY(showsText(page.body.get(), QStringLiteral("Practising licence: VALID · expires 2027-01-31")));
        QVERIFY(showsText(page.body.get(), QStringLiteral("Whether you can currently receive new bookings through the network. Status: ELIGIBLE")));
        QVERIFY(showsText(page.contract(QStringLiteral("k1")), QStringLiteral("NC-1 · VIEWED")));
        // The two missing dates read differently: no expiry means "no end date", while a missing
        // effective date is a hyphen, as k2 shows below.
        QVERIFY(showsText(page.contract(QStringLiteral("k1")), QStringLiteral("Effective 2026-01-01 · expires no end date")));
        // displayStatus is preferred to status when the reply has it; k1 has none and falls back
        // to VIEWED.
        QVERIFY(showsText(page.contract(QStringLiteral("k2")), QStringLiteral("NC-2 · Awaiting you")));
        QVERIFY(showsText(page.contract(QStringLiteral("k2")), QStringLiteral("Effective - · expires 2027-12-31")));
        QVERIFY(buttonWithText(page.contract(QStringLiteral("k1")), QStringLiteral("View agreement")));
        // Without hasDocument in the reply there is nothing to open, so the button is left out.
        QVERIFY(!buttonWithText(page.contract(QStringLiteral("k2")), QStringLiteral("View agreement")));

        // Here eligibility is a plain string and not an object, so no licensing panel is drawn.
        // The status is missing too and shows as a hyphen.
        Page noLicensing(R"({"legalName":"Dr B","eligibility":"ELIGIBLE"})", R"({"data":[]})");
        QVERIFY(!shown<QWidget>(noLicensing.body.get(), QStringLiteral("licensing")));
        QVERIFY(showsText(noLicensing.body.get(), QStringLiteral("No contracts yet.")));
        QVERIFY(shownTextIn(noLicensing.body.get(), QStringLiteral("profile-status")).startsWith(QStringLiteral("Status: -. Your status")));
    }

    // Both ticks of one contract before its Accept; ticking one contract's leaves the other's
    // button off; the acceptance's body, then the list read again.
    void twoTicksThenAccept()
    {
        Page page(kProfile, kContracts);
        QPushButton *first = buttonWithText(page.contract(QStringLiteral("k1")), QStringLiteral("Accept agreement"));
        QPushButton *second = buttonWithText(page.contract(QStringLiteral("k2")), QStringLiteral("Accept agreement"));
        QVERIFY(first && second && !first->isEnabled());
        const auto ticks = page.contract(QStringLiteral("k1"))->findChildren<TickBox *>();
        // One tick is not enough. The buttons and boxes were looked up before this click and are
        // used after it, so ticking must not redraw the contract.
        clickAsUser(ticks[0]);
        QVERIFY(!first->isEnabled());
        clickAsUser(ticks[1]);
        QVERIFY(first->isEnabled());
        // Ticks are kept per contract: both boxes of k1 say nothing about k2.
        QVERIFY(!second->isEnabled());

        page.backend.reply(QStringLiteral("POST"), kMe + QStringLiteral("/contracts/k1/accept"), 200, parse(R"({"id":"k1","status":"ACCEPTED"})"));
        // Drops the requests logged so far, not the replies, so the first load is not counted
        // below.
        page.backend.clear();
        page.act([&] { clickAsUser(first); });
        const auto sent = page.backend.requestsTo(QStringLiteral("POST"), kMe + QStringLiteral("/contracts/k1/accept"));
        QCOMPARE(sent.size(), 1);
        // The comparison is on the exact text, so the names of both declarations and their order
        // are fixed as well as their values.
        QCOMPARE(sent.first().jsonText(), QStringLiteral(R"({"declarations":{"readAndUnderstood":true,"authorisedToAccept":true}})"));
        QCOMPARE(lastToast(page.body.get()), QStringLiteral("Agreement accepted. An administrator will activate it."));
        // The acceptance is followed by one load of the page, not by a change made only on screen.
        QCOMPARE(page.backend.requestsTo(QStringLiteral("GET"), kMe).size(), 1);
        // The ticks live as long as the page: the redrawn contract is still ticked.
        QVERIFY(buttonWithText(page.contract(QStringLiteral("k1")), QStringLiteral("Accept agreement"))->isEnabled());
    }

    // The languages text is split at commas, each piece trimmed and the empty ones dropped: "
    // Luganda , ,English,, " gives Luganda and English. The phone loses its outer blanks but keeps
    // the inner one, so " 0772 1 " becomes "0772 1".
    void profileBody_data()
    {
        QTest::addColumn<QString>("languages");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("body");
        // The fields between phone and languages, the same in each row. They sit in the middle
        // because the expected text follows the order of the form.
        const QString rest = R"("regulatoryBody":"","specialty":"","subspecialty":"",)";
        QTest::newRow("blanks, empty pieces and a trailing comma")
            << " Luganda , ,English,, " << " 0772 1 " << R"({"phone":"0772 1",)" + rest + R"("languages":["Luganda","English"],"qualifications":"","currentWorkplaces":""})";
        QTest::newRow("nothing typed") << "" << "" << R"({"phone":"",)" + rest + R"("languages":[],"qualifications":"","currentWorkplaces":""})";
        QTest::newRow("commas only") << " , ," << "" << R"({"phone":"",)" + rest + R"("languages":[],"qualifications":"","currentWorkplaces":""})";
    }
    void profileBody()
    {
        QFETCH(QString, languages);
        QFETCH(QString, phone);
        QFETCH(QString, body);
        // Only two fields are given; the other text fields must still be sent, as empty strings.
        // Comparing the serialized text also checks the order of the keys, which comparing objects
        // need not do.
        const json::object got = PractitionerBody::_profileBody({{QStringLiteral("languages"), languages}, {QStringLiteral("phone"), phone}});
        QCOMPARE(QString::fromUtf8(jsonio::serialize(json::value(got))), body);
    }

    // Typed changes saved in the form's order, the toast, and the fields filled from the reload.
    void saveAsTyped()
    {
        Page page;
        // The blank and the comma at the end would make an empty third language if the pieces were
        // not cleaned before sending.
        replaceAsUser(page.body->field(QStringLiteral("languages"))->lineEdit(), QStringLiteral("English, Swahili ,"));
        page.backend.reply(QStringLiteral("PATCH"), kMe, 200, parse(R"({"id":"demo-npr-self"})"));
        page.backend.clear();
        page.act([&] { clickAsUser(buttonWithText(page.body.get(), QStringLiteral("Save profile"))); });
        const auto sent = page.backend.requestsTo(QStringLiteral("PATCH"), kMe);
        QCOMPARE(sent.size(), 1);
        // The request must have had a JSON body, as it is dereferenced here without a check of its
        // own.
        const J body(*sent.first().jsonBody);
        // Reading the list as text gives its JSON, so one comparison covers the entries and their
        // order.
        QCOMPARE(body["languages"].str(), QStringLiteral(R"(["English","Swahili"])"));
        QStringList keys;
        for (const auto &entry : body.object())
            keys << QString::fromUtf8(entry.key());
        QCOMPARE(keys, (QStringList{"phone", "regulatoryBody", "specialty", "subspecialty", "languages", "qualifications", "currentWorkplaces"}));
        QCOMPARE(lastToast(page.body.get()), QStringLiteral("Profile saved"));
        // Saving loads the page once more, because the reply to the PATCH holds only an id and
        // could not fill the fields.
        QCOMPARE(page.backend.requestsTo(QStringLiteral("GET"), kMe).size(), 1);
    }

    // No document: a toast and nothing sent. With one: the fields given, the file part, and after
    // the upload the issuing authority and the type kept, the number and expiry emptied.
    void upload()
    {
        QTemporaryDir dir;
        // The extension is in capitals on purpose: the name must be kept as it is, and the file
        // still sent as application/pdf.
        const QString pdf = dir.filePath(QStringLiteral("licence.PDF"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 test");
        // Closed before the upload so that the bytes are on disk when the page reads them.
        file.close();

        Page page;
        // The page's own loads are in the log by now; they are removed so that an empty log below
        // proves that the upload sent nothing.
        page.backend.clear();
        // An upload without a document sends nothing but still reports settled, so the same wait
        // works for it.
        page.act([&] { clickAsUser(buttonWithText(page.body.get(), QStringLiteral("Upload"))); });
        QCOMPARE(lastToast(page.body.get()), QStringLiteral("Choose a document first"));
        QVERIFY(page.backend.requests().isEmpty());

        // The picker is handed over to PlatformServices, which owns it from here on; cleanup()
        // takes it out again.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(pdf));
        page.act([&] { clickAsUser(buttonWithText(page.body.get(), QStringLiteral("Choose document"))); });
        // Read from the class and not from an object, since the picker now belongs to
        // PlatformServices.
        QCOMPARE(FakePicker::lastExtensions, (QStringList{"pdf", "jpg", "jpeg", "png", "webp"}));
        // The chosen file's name replaces the label of the button, and the label returns after the
        // upload.
        QVERIFY(buttonWithText(page.body.get(), QStringLiteral("licence.PDF")));

        auto *type = page.body->findChild<QComboBox *>();
        type->setCurrentIndex(1);
        QCOMPARE(page.body->_credentialType(), QStringLiteral("PRACTISING_LICENCE"));
        // The blanks around the number are typed to be trimmed: the body below has "PL-9".
        typeAsUser(page.body->numberField()->lineEdit(), QStringLiteral(" PL-9 "));
        typeAsUser(page.body->authorityField()->lineEdit(), QStringLiteral("UMDPC"));
        // An expiry of blanks counts as not given. Its part is missing from the expected body
        // altogether, not sent with an empty value.
        typeAsUser(page.body->expiryField()->lineEdit(), QStringLiteral("   "));
        page.backend.reply(QStringLiteral("POST"), kMe + QStringLiteral("/credentials"), 201, parse(R"({"id":"new"})"));
        page.backend.clear();
        // The boundary ends in the clock's microseconds. With a fixed clock the header is known in
        // advance and the whole body can be compared byte for byte.
        Online::setMicrosClockForTests([] { return qint64(1734480000123456); });
        page.act([&] { clickAsUser(buttonWithText(page.body.get(), QStringLiteral("Upload"))); });

        const auto sent = page.backend.requestsTo(QStringLiteral("POST"), kMe + QStringLiteral("/credentials"));
        QCOMPARE(sent.size(), 1);
        const QString type_ = sent.first().header(QStringLiteral("content-type"));
        QCOMPARE(type_, QStringLiteral("multipart/form-data; boundary=----veltora1734480000123456"));
        // Taken from the header that was sent, so the body is checked against the boundary the
        // receiver would read there.
        const QByteArray boundary = type_.mid(type_.indexOf(QLatin1Char('=')) + 1).toUtf8();
        // Each part starts with two hyphens and the boundary, a blank line parts its headers from
        // its value, and two more hyphens close the last one. Lines end in CRLF, and the file
        // comes last.
        const QByteArray expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"credentialType\"\r\n\r\nPRACTISING_LICENCE\r\n"
                                    "--" + boundary + "\r\nContent-Disposition: form-data; name=\"credentialNumber\"\r\n\r\nPL-9\r\n"
                                    "--" + boundary + "\r\nContent-Disposition: form-data; name=\"issuingAuthority\"\r\n\r\nUMDPC\r\n"
                                    "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"licence.PDF\"\r\n"
                                    "Content-Type: application/pdf\r\n\r\n%PDF-1.4 test\r\n--" + boundary + "--\r\n";
        QCOMPARE(sent.first().body, expected);
        QCOMPARE(lastToast(page.body.get()), QStringLiteral("Credential uploaded. It is now pending verification."));
        // The document is let go after a good upload, so a second click cannot send the same file
        // again.
        QVERIFY(!page.body->_chosen());
        QCOMPARE(page.body->numberField()->text(), QString());
        // Authority and type stay, so a second document from the same body needs less typing. The
        // type is checked both in the page's state and in the box on screen, which must agree
        // after the redraw.
        QCOMPARE(page.body->authorityField()->text(), QStringLiteral("UMDPC"));
        QCOMPARE(page.body->_credentialType(), QStringLiteral("PRACTISING_LICENCE"));
        QCOMPARE(type->currentIndex(), 1);
        QVERIFY(buttonWithText(page.body.get(), QStringLiteral("Choose document")));
    }

    // A credential opened: saved in the program's own folder under its id made safe, with the
    // type its bytes show (WebP here), and opened; "View agreement" reloads the page after.
    void documentsOpened()
    {
        QStringList opened;
        // Records the path in place of starting another program; it refers to the local list,
        // which cleanup() allows for.
        WebKit::setOpenerForTests([&opened](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        Page page(kProfile, kContracts);
        // The length is given because the bytes contain NULs, at which a plain C string would end:
        // 4 for RIFF, 4 for the size, 4 for WEBP and 4 for "VP8 " make 16.
        const QByteArray webp = QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16);
        // The slash in the id c/3 is sent as %2F; left as it is, it would split the id into two
        // parts of the path.
        page.backend.replyBytes(QStringLiteral("GET"), kMe + QStringLiteral("/credentials/c%2F3/document"), 200, webp);
        page.backend.clear();
        // The widget's name keeps the id as it came; only the request path and the file name
        // change it.
        QWidget *row = shown<QWidget>(page.body.get(), QStringLiteral("credential-c/3"));
        QVERIFY(row);
        clickAsUser(buttonWithText(row, QStringLiteral("View")));
        // Waits for the opener and not for settled, as the opened file is the result that matters
        // here.
        QTRY_COMPARE(opened.size(), 1);
        // The slash in the id becomes a hyphen, so the file stays directly in the folder, and the
        // extension comes from the bytes: "c/3" with WebP data gives "credential-c-3.webp".
        QCOMPARE(opened.first(), QDir(WebKit::privateTempDir()).filePath(QStringLiteral("credential-c-3.webp")));
        QFile saved(opened.first());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), webp);

        page.backend.replyBytes(QStringLiteral("GET"), kMe + QStringLiteral("/contracts/k1/document"), 200, QByteArray("%PDF-1.7"));
        // From here only the requests of "View agreement" are logged, so the single profile load
        // counted below is the one that follows the document.
        page.backend.clear();
        page.act([&] { clickAsUser(buttonWithText(page.contract(QStringLiteral("k1")), QStringLiteral("View agreement"))); });
        QCOMPARE(opened.last(), QDir(WebKit::privateTempDir()).filePath(QStringLiteral("agreement-k1.pdf")));
        QCOMPARE(page.backend.requestsTo(QStringLiteral("GET"), kMe).size(), 1);
    }

    // A refusal is the error line over what the page showed; REVIEW_LOCKED hands the page to the
    // gate first; the next good load clears the line.
    void refusalsAndTheSessionEnding()
    {
        Page page(kProfile, kContracts);
        page.backend.reply(QStringLiteral("PATCH"), kMe, 400, parse(R"({"message":"phone is too long","code":"VALIDATION"})"));
        page.act([&] { clickAsUser(buttonWithText(page.body.get(), QStringLiteral("Save profile"))); });
        QCOMPARE(page.error(), QStringLiteral("phone is too long"));
        // The error is checked in the page's state and again in the line on screen, so one cannot
        // change without the other.
        QCOMPARE(shownTextIn(page.body.get(), QStringLiteral("profile-error-line")), QStringLiteral("phone is too long"));
        // A refusal must release the page, or the next save in this test could not be pressed.
        QVERIFY(!page.body->_busy());
        QCOMPARE(page.relocks, 0);

        page.backend.reply(QStringLiteral("PATCH"), kMe, 403, parse(R"({"message":"Session over","code":"REVIEW_LOCKED"})"));
        page.act([&] { clickAsUser(buttonWithText(page.body.get(), QStringLiteral("Save profile"))); });
        // The callback here only counts, so the body lives on after the session has ended and can
        // be used for the load below. Inside the real gate it would be taken down.
        QCOMPARE(page.relocks, 1);

        // No button starts a load by itself, so the coroutine is started directly with the body as
        // its owner.
        page.act([&] { spawn(page.body.get(), page.body->_load()); });
        QVERIFY(!page.body->_error());
    }

    // The first profile load refused: its message alone in the middle of the page.
    void firstLoadRefused()
    {
        // Page cannot be used here: its constructor waits for a profile, and in this test none
        // arrives.
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), kMe, 404, parse(R"({"message":"You are not in the network register.","code":"NOT_IN_REGISTER"})"));
        // The contracts answer well, so the message can only come from the refused profile, and
        // good contracts must not hide it.
        backend.reply(QStringLiteral("GET"), kMe + QStringLiteral("/contracts"), 200, parse(R"({"data":[]})"));
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        PractitionerBody body(api.get(), [] {});
        body.resize(1000, 700);
        body.show();
        QTRY_COMPARE(shownTextIn(&body, QStringLiteral("profile-error")), QStringLiteral("You are not in the network register."));
        // With no profile there is nothing to edit, so the form must not be drawn around the
        // message.
        QVERIFY(!buttonWithText(&body, QStringLiteral("Save profile")));
    }

    // Loads are not guarded against each other: an older one arriving last must not put its
    // records back over the newer ones.
    void olderLoadArrivingLast()
    {
        Page page(kProfile, kContracts);
        // Set after the page has loaded, so it serves the two loads below: the first gets the old
        // name after 600 ms, the second the new name without a delay.
        page.backend.reply(QStringLiteral("GET"), kMe, 200, parse(R"({"legalName":"Old name"})")).delay(600)
            .then(200, parse(R"({"legalName":"New name"})"));
        QSignalSpy settled(page.body.get(), &PractitionerBody::settled);
        spawn(page.body.get(), page.body->_load());
        // Lets the first request go out and take the delayed answer before the second is made. It
        // must stay well under the 600 ms, or the loads would no longer overlap.
        QTest::qWait(100);
        spawn(page.body.get(), page.body->_load());
        // Both loads have to settle, the outdated one too. Waiting for the second signal makes
        // sure that the old answer has arrived before the name is checked; after one signal the
        // test would prove nothing.
        QTRY_COMPARE(settled.count(), 2);
        QVERIFY(shownTextIn(page.body.get(), QStringLiteral("profile-identity")).startsWith(QStringLiteral("New name")));
    }

    // The page of the navigation: the body inside the gate once a session is open.
    void insideTheGate()
    {
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/review/state"), 200, parse(R"({"unlocked":true})"));
        backend.replyRecorded(QStringLiteral("GET"), kMe, QStringLiteral("network-online-profile"));
        backend.replyRecorded(QStringLiteral("GET"), kMe + QStringLiteral("/contracts"), QStringLiteral("network-online-contracts"));
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        MyNetworkProfileScreen screen(api.get());
        screen.resize(1200, 800);
        screen.show();
        // The gate builds its body only after the state request has answered, so the cast gives
        // null at first and is tried again until it succeeds.
        QTRY_VERIFY(qobject_cast<PractitionerBody *>(screen.gate()->_body()));
        // Goes one step beyond the body being there: it must also load its profile when the gate,
        // and not a test, created it.
        QTRY_VERIFY(qobject_cast<PractitionerBody *>(screen.gate()->_body())->_profile().has_value());
    }
};

QTEST_MAIN(TestMyNetworkProfile)
#include "tst_my_network_profile.moc"
