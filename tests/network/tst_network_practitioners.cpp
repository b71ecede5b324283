// The network page's practitioner register, the practitioner detail and the credential review
// queue against a scripted backend: queries, what each press sends, what a status offers, the
// profile's fee rule, uploads with only the fields set, and an older register reply arriving last.
#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "screens/network/healthcare_network_screen.h"
#include "screens/network/network_labels.h"
#include "support/fake_backend.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Most tests here build a Page, which scripts a fake backend, puts a DesktopApi on it and shows
// the network screen until its first register has loaded. A test then types and clicks as a user
// would, and checks both sides: the requests the backend recorded, and the texts, buttons and
// toasts on the screen. Replies have to be scripted before the press that needs them, and a reply
// scripted later for the same method and path takes over from the earlier one. Answers arrive
// through the event loop, so results are awaited with the QTRY_ macros. Three data-driven tests
// need no page and call the screen's static functions directly.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }

// The second row leaves out email, specialty and pendingCredentials on purpose:
// registerShowsAndSearches checks what the table shows in their place.
const char *kRegister = R"({"data":[
    {"id":"pr-1","legalName":"Dr Sarah Auma","email":"auma@example.test","specialty":"Paediatrics","employmentRelationship":"INDEPENDENT_CONTRACTOR",
     "networkStatus":"ACTIVE","pendingCredentials":1},
    {"id":"pr-2","legalName":"Dr Peter Okot","employmentRelationship":"PARTNER_FACILITY","networkStatus":"DRAFT"}]})";

// Several expectations hang on these values: VERIFIED decides the action buttons, INVITED the
// wording of the invitation button, and the languages and fee go back in the saved profile. The
// same text also answers the PATCH and the transition, so the status stays VERIFIED after
// "Activate".
const char *kDetail = R"({"id":"pr-1","legalName":"Dr Sarah Auma","email":"auma@example.test","phone":"0772000111","specialty":"Paediatrics",
    "languages":["English","Luganda"],"consultationFee":50000,"telemedicineEnabled":true,"employmentRelationship":"INDEPENDENT_CONTRACTOR",
    "networkStatus":"VERIFIED","accountStatus":"INVITED","licenceNumber":"UMDPC-991","licenceExpiryDate":"2027-01-31",
    "credentials":[{"id":"cr-1","credentialType":"ANNUAL_PRACTISING_LICENCE","verificationStatus":"VERIFIED","credentialNumber":"APL-1",
                    "expiryDate":"2027-01-31"}],
    "eligibility":{"status":"ELIGIBLE","reasons":[],"warnings":[{"message":"Indemnity cover expires within 60 days"}]}})";

// Bodies are compared as text, so the tests fix the order of the keys and the choice between null
// and an absent key, not just the values.
QString bodyOf(const FakeBackend::Request &r) { return r.jsonText(); }

// One per test, so recorded requests and scripted replies start afresh each time.
struct Page
{
    // Declaration order matters: members are destroyed in reverse, so the screen goes before the
    // api it holds a bare pointer to, and the api before the backend it was made from.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ZezazocareNetworkScreen> screen;

    // The register as recorded from the seeded stand-in, or the rows given.
    explicit Page(const char *registerRows = nullptr)
    {
        // The replies come before the screen is built, because the register is already read inside
        // this constructor.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/status"), 200, parse(R"({"enabled":true})"));
        if (registerRows)
            backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/practitioners"), 200, parse(registerRows));
        else
            backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/practitioners"), QStringLiteral("network-practitioners"));
        // openDetail() asks for pr-1 by id whichever register was scripted, so its detail and
        // contracts are set for both cases.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/practitioners/pr-1"), 200, parse(kDetail));
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/practitioners/pr-1/contracts"), 200, "[]", "application/json");
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<ZezazocareNetworkScreen>(api.get());
        screen->resize(1280, 800);
        screen->show();
        // Waits until the first register has arrived, so a test starts with a filled table and
        // with that first request already recorded. On a timeout the macro leaves only this
        // constructor, and the test body still runs.
        QTRY_VERIFY(screen->practitioners().has_value());
    }
    // Looked up by object name at each call, so it finds the table that is on screen at that
    // moment.
    RecordsTable *table() { return shown<RecordsTable>(screen.get(), QStringLiteral("practitioners")); }
    // _open is spawned, not awaited, so the test can go on to work the dialog. The dialog is found
    // by its title, which is the legal name in kDetail; callers check the pointer before using it.
    QDialog *openDetail()
    {
        QSignalSpy shownDetail(screen.get(), &ZezazocareNetworkScreen::detailShown);
        spawn(screen.get(), screen->_open(QStringLiteral("pr-1")));
        return waitForDialog(QStringLiteral("Dr Sarah Auma"));
    }
};

} // namespace

class TestNetworkPractitioners : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test. Expected texts such as "Partner facility" depend on the
    // label files, which are taken from the source tree so that the test can run from any working
    // folder.
    void initTestCase() { Network::setLabelFolderForTests(QStringLiteral(VELTORA_SOURCE_DIR "/assets")); }
    // Runs after each test, even one that a failed check left early, so the picker set by the
    // upload test cannot reach the next one.
    void cleanup() { PlatformServices::setFilePicker(nullptr); }

    // QtTest runs registerQuery() once for each row; an empty expected query means that neither
    // parameter is sent.
    void registerQuery_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("query");
        QTest::newRow("all, no search") << "" << "" << "";
        // Three blanks trim to nothing, and then q is left out altogether, not sent as "q=".
        QTest::newRow("blanks only") << "" << "   " << "";
        // The outer blanks go and "&" becomes %26; left bare, it would end the value at "a" and
        // start another parameter.
        QTest::newRow("trimmed and encoded") << "" << " a&b " << "q=a%26b";
        // Status comes before the search, and a blank inside the words is kept, as %20 and not as
        // a plus sign.
        QTest::newRow("status and words") << "ACTIVE" << " x y" << "status=ACTIVE&q=x%20y";
    }
    void registerQuery()
    {
        QFETCH(QString, status);
        QFETCH(QString, search);
        QFETCH(QString, query);
        // The encoded form is compared, since a decoded one would not show whether "&" had been
        // escaped. It is plain ASCII, so reading it as Latin-1 loses nothing.
        QCOMPARE(QString::fromLatin1(ZezazocareNetworkScreen::registerQuery(status, search).encoded()), query);
    }

    void statusActions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("labels");
        // The same three labels, in the same order, are expected as buttons in
        // detailSendsWhatWasChosen(), whose practitioner is VERIFIED.
        QTest::newRow("verified") << "VERIFIED" << QStringList{"Activate", "Suspend", "Terminate"};
        QTest::newRow("draft") << "DRAFT" << QStringList{"Submit application"};
        QTest::newRow("under review") << "UNDER_REVIEW" << QStringList{"Verify practitioner", "Reject application"};
        QTest::newRow("expired") << "EXPIRED" << QStringList{"Reinstate", "Terminate"};
        // With no actions the loop adds nothing, and the empty list has to match.
        QTest::newRow("terminated") << "TERMINATED" << QStringList{};
    }
    void statusActions()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, labels);
        QStringList got;
        // Only the labels are compared here. The codes show up in the detail test, in button names
        // such as action-SUSPEND and in the body that is sent.
        for (const auto &[code, label] : ZezazocareNetworkScreen::statusActions(status))
            got << label;
        QCOMPARE(got, labels);
    }

    // The profile: languages split and trimmed, empty fields cleared, and a fee that is not a
    // plain number refused (naming the field) rather than sent as "no fee".
    void profileBody_data()
    {
        QTest::addColumn<QString>("languages");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("body"); // "" when refused
        // The start shared by both accepted bodies. The form sets only the legal name and
        // specialty here, so the other text fields come out as null and telemedicine as false.
        const QString head = R"({"legalName":"Dr A","phone":null,"specialty":"GP","subspecialty":null,"registrationNumber":null,"regulatoryBody":null,)"
                             R"("qualifications":null,"currentWorkplaces":null,"telemedicineEnabled":false,)";
        // Splitting at commas gives four pieces, "Luganda", " ", " English" and ""; after
        // trimming, the two empty ones are dropped. The empty fee is allowed and becomes null.
        QTest::newRow("two names, an empty piece, a trailing comma")
            << "Luganda, , English," << "" << head + R"("languages":["Luganda","English"],"consultationFee":null})";
        // The fee is trimmed and sent as a number, not a string. No languages gives an empty list,
        // where the empty text fields give null.
        QTest::newRow("blanks around a fee") << "" << " 25000 " << head + R"("languages":[],"consultationFee":25000})";
        // Reading only as far as the comma would store a fee of 50, so the whole text is refused.
        QTest::newRow("a fee with a comma") << "" << "50,000" << "";
        QTest::newRow("a fee in words") << "" << "fifty" << "";
    }
    void profileBody()
    {
        QFETCH(QString, languages);
        QFETCH(QString, fee);
        QFETCH(QString, body);
        ZezazocareNetworkScreen::ProfileForm form{.legalName = QStringLiteral("Dr A"), .specialty = QStringLiteral("GP"), .languages = languages,
                                                  .consultationFee = fee};
        QString problem;
        const std::optional<json::object> made = ZezazocareNetworkScreen::profileBody(form, &problem);
        // A refusal must give no body and also name the field, because the user is told about it
        // in a toast.
        if (body.isEmpty()) {
            QVERIFY(!made);
            QVERIFY2(problem.contains(QStringLiteral("Consultation fee")), qPrintable(problem));
            return;
        }
        QVERIFY(made);
        QCOMPARE(QString::fromUtf8(jsonio::serialize(json::value(*made))), body);
    }

    // The register's rows as the user reads them, the search sent as typed, and only the newest
    // answer shown when an older one comes last.
    void registerShowsAndSearches()
    {
        Page page(kRegister);
        RecordsTable *table = page.table();
        QVERIFY(table);
        // With no status and no search the target has no "?" at all. requestsTo() goes by the path
        // alone, so the query has to be checked through target.
        QCOMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/practitioners")).first().target,
                 QStringLiteral("/api/network/practitioners"));
        auto *m = table->model();
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Dr Sarah Auma"));
        // The second row has neither email nor specialty, and a missing text is shown as a dash.
        QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("—"));
        QCOMPARE(m->index(1, 2).data().toString(), QStringLiteral("Partner facility"));
        // An absent pendingCredentials counts as zero and is not shown as a dash.
        QCOMPARE(m->index(1, 4).data().toString(), QStringLiteral("0"));

        // The first keystroke's answer is held back; the second's comes first and stays.
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/practitioners"), 200,
                           parse(R"({"data":[{"id":"old","legalName":"Stale Answer","networkStatus":"ACTIVE"}]})"))
            .delay(700)
            .then(200, parse(R"({"data":[{"id":"pr-9","legalName":"Dr Nakato Amina","networkStatus":"ACTIVE"}]})"));
        QLineEdit *search = fieldWithHint(page.screen.get(), QStringLiteral("Search name or email"));
        QVERIFY(search);
        // Created after the page's own first load, so it counts only the loads that the search
        // causes.
        QSignalSpy loaded(page.screen.get(), &ZezazocareNetworkScreen::practitionersLoaded);
        typeAsUser(search, QStringLiteral(" a&b "));
        QTRY_VERIFY(loaded.count() >= 1);
        // Longer than the 700 ms hold, so the older answer has had time to arrive. Checking sooner
        // would pass without testing whether it replaces the newer rows.
        QTest::qWait(900);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("Dr Nakato Amina"));
        QCOMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/practitioners")).last().target,
                 QStringLiteral("/api/network/practitioners?q=a%26b"));
    }

    void createSendsWhatWasTyped()
    {
        Page page;
        // The expected count comes from the same recording that answered the request, so a new
        // recording needs no change here.
        QCOMPARE(page.table()->model()->rowCount(),
                 int(FakeBackend::recorded(QStringLiteral("network-practitioners")).at("data").as_array().size()));
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners"), 201, parse(R"({"id":"pr-3"})"));
        clickAsUser(shown<QPushButton>(page.screen.get(), QStringLiteral("addPractitioner")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add practitioner"));
        QVERIFY(dialog);
        QPushButton *create = dialogButton(dialog, QStringLiteral("Create"));
        // "Create" needs both a legal name and an email: it is still off after the name alone and
        // turns on once the email is typed.
        QVERIFY(!create->isEnabled());
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("legalName"))->lineEdit(), QStringLiteral("Dr New"));
        QVERIFY(!create->isEnabled());
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("email"))->lineEdit(), QStringLiteral("new@example.test"));
        QTRY_VERIFY(create->isEnabled());
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("specialty"))->lineEdit(), QStringLiteral("GP"));
        clickAsUser(create);
        // Waits for the request before first() is called, since the list is empty until then.
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners")).size(), 1);
        // The untouched phone goes as null, and the relationship is the form's preset, as the test
        // never chooses one.
        QCOMPARE(bodyOf(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners")).first()),
                 QStringLiteral(R"({"legalName":"Dr New","email":"new@example.test","phone":null,"specialty":"GP","employmentRelationship":"INDEPENDENT_CONTRACTOR"})"));
        QTRY_COMPARE(lastToast(page.screen.get()), QStringLiteral("Practitioner created"));
    }

    // The detail: what it shows, the invitation, the fee refused, uploads and status actions.
    void detailSendsWhatWasChosen()
    {
        Page page;
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners/pr-1/invite"), 200,
                           parse(R"({"emailStatus":"QUEUED","message":"Mail is off: copy the link"})"));
        page.backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/network/practitioners/pr-1"), 200, parse(kDetail));
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners/pr-1/credentials"), 201, parse(R"({"id":"cr-2"})"));
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners/pr-1/transition"), 200, parse(kDetail));
        QDialog *dialog = page.openDetail();
        QVERIFY(dialog);
        // The sentence is made from the detail's licence fields, while the credential line below
        // shows the credential's own number, APL-1.
        QVERIFY(showsText(dialog, QStringLiteral("Verified licence UMDPC-991, expires 2027-01-31")));
        QVERIFY(showsText(dialog, QStringLiteral("Indemnity cover expires within 60 days")));
        // This credential has no issuing authority and the line simply skips it; a card in the
        // review queue shows a dash there instead.
        QCOMPARE(shownTextIn(dialog, QStringLiteral("credentialLine")), QStringLiteral("APL-1 · expires 2027-01-31"));
        QCOMPARE(shownIn<QPushButton>(dialog, QStringLiteral("invite"))->text(), QStringLiteral("Resend invitation"));
        // Gathers the action buttons by name prefix and visibility, so an unexpected extra action
        // fails the test as well as a missing one.
        QStringList offered;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->objectName().startsWith(QLatin1String("action-")) && b->isVisible())
                offered << b->text();
        // The inner parentheses are needed: without them the macro would take the commas in the
        // braces as separating its own arguments.
        QCOMPARE(offered, (QStringList{"Activate", "Suspend", "Terminate"}));

        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("invite")));
        QTRY_COMPARE(shownTextIn(dialog, QStringLiteral("inviteMessage")), QStringLiteral("Mail is off: copy the link"));
        // The invitation is posted with no body at all, unlike "Verify" in the review queue, which
        // sends an empty object.
        QCOMPARE(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners/pr-1/invite")).first().body,
                 QByteArray());

        // A fee written with a comma is refused; nothing is sent.
        replaceAsUser(dialog->findChild<TextField *>(QStringLiteral("consultationFee"))->lineEdit(), QStringLiteral("50,000"));
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("saveProfile")));
        QTRY_VERIFY(lastToast(page.screen.get()).contains(QStringLiteral("Consultation fee")));
        // Checked after the toast, when the press has been dealt with; any earlier, an empty list
        // would prove nothing.
        QVERIFY(page.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/network/practitioners/pr-1")).isEmpty());
        replaceAsUser(dialog->findChild<TextField *>(QStringLiteral("consultationFee"))->lineEdit(), QStringLiteral("60000"));
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("saveProfile")));
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/network/practitioners/pr-1")).size(), 1);
        // The languages were not touched, so the list loaded from kDetail must survive its trip
        // through the text field in the same order. Only the fee differs, 60000 for 50000.
        QVERIFY(bodyOf(page.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/network/practitioners/pr-1")).first())
                    .contains(QStringLiteral(R"("languages":["English","Luganda"],"consultationFee":60000)")));
        QTRY_COMPARE(lastToast(page.screen.get()), QStringLiteral("Profile saved"));

        // Upload: without a file nothing goes; with one, only the fields that are set.
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("upload")));
        QTRY_COMPARE(lastToast(page.screen.get()), QStringLiteral("Choose a document file"));
        // Lives to the end of the test, because the folder and the file in it are removed when it
        // is destroyed.
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/registration.pdf");
        {
            // The inner block closes the file, so its content is on disk before the upload reads
            // it.
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n%%EOF\n");
        }
        // Answers the file button with this path in place of a system dialog, so it must be set
        // before the press.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(pdf));
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("credentialFile")));
        // The button takes the file's name once the choice has been accepted; waiting for that
        // keeps the upload from being pressed too early.
        QTRY_COMPARE(shownIn<QPushButton>(dialog, QStringLiteral("credentialFile"))->text(), QStringLiteral("registration.pdf"));
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("credentialNumber"))->lineEdit(), QStringLiteral("REG-77"));
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("upload")));
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners/pr-1/credentials")).size(), 1);
        const QByteArray sent = page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners/pr-1/credentials")).first().body;
        // In a multipart body a blank line parts the headers of a field from its value, hence the
        // doubled line break. The type was never chosen, so this is the form's preset.
        QVERIFY(sent.contains("name=\"credentialType\"\r\n\r\nPROFESSIONAL_REGISTRATION"));
        QVERIFY(sent.contains("name=\"credentialNumber\"\r\n\r\nREG-77"));
        // The bare name is searched for, so a field sent with an empty value would fail too: unset
        // fields must be absent.
        QVERIFY(!sent.contains("issuingAuthority"));
        QVERIFY(!sent.contains("issuedDate"));
        QVERIFY(!sent.contains("expiryDate"));
        QVERIFY(sent.contains("filename=\"registration.pdf\""));
        QTRY_COMPARE(lastToast(page.screen.get()), QStringLiteral("Credential uploaded — pending review"));
        // The detail opens again from a fresh read.
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/practitioners/pr-1")).size(), 2);
        // The reopened dialog has the same title but is a new read, so the pointer is fetched
        // again and the old one is not used any more.
        dialog = waitForDialog(QStringLiteral("Dr Sarah Auma"));
        QVERIFY(dialog);

        // "Suspend" needs a reason; "Activate" sends none.
        QTRY_VERIFY(shownIn<QPushButton>(dialog, QStringLiteral("action-SUSPEND")));
        // Blanks alone do not count as a reason.
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("transitionNotes"))->lineEdit(), QStringLiteral("   "));
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("action-SUSPEND")));
        QTRY_COMPARE(lastToast(page.screen.get()), QStringLiteral("Enter a reason first"));
        QVERIFY(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners/pr-1/transition")).isEmpty());
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("action-ACTIVATE")));
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners/pr-1/transition")).size(), 1);
        // The notes field still holds the three blanks, yet no notes key is sent.
        QCOMPARE(bodyOf(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/practitioners/pr-1/transition")).first()),
                 QStringLiteral(R"({"action":"ACTIVATE"})"));
        QTRY_COMPARE(lastToast(page.screen.get()), QStringLiteral("Activate — done"));
    }

    // The review queue: read when its tab is first shown; "Verify" sends the trimmed notes or an
    // empty object; "Reject" without notes sends nothing.
    void reviewDecisions()
    {
        Page page;
        // cr-7 has no issuing authority and cr-8 has one. The first is decided without notes and
        // the second with them.
        page.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/credentials"), 200, parse(R"({"data":[
            {"id":"cr-7","practitionerName":"Dr Okot","credentialType":"PROFESSIONAL_REGISTRATION","verificationStatus":"PENDING","credentialNumber":"R-1","expiryDate":"2026-09-01"},
            {"id":"cr-8","practitionerName":"Dr Auma","credentialType":"DEGREE","verificationStatus":"PENDING","credentialNumber":"D-9","issuingAuthority":"Makerere","expiryDate":"2030-01-01"}]})"));
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/credentials/cr-7/verify"), 200, parse("{}"));
        page.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/credentials/cr-8/verify"), 200, parse("{}"));
        // Only means something before the tab is pressed: the page is loaded by now and the queue
        // has still not been asked for.
        QVERIFY(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/credentials")).isEmpty());
        clickAsUser(buttonWithText(page.screen.get(), QStringLiteral("Credential Review")));
        QTRY_VERIFY(page.screen->reviewQueue().has_value());
        QCOMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/credentials")).first().target,
                 QStringLiteral("/api/network/credentials?status=PENDING"));
        QWidget *first = nullptr;
        // The assignment inside the condition keeps the card that the repeated lookup finally
        // finds; the extra parentheses mark it as intended.
        QTRY_VERIFY((first = shown(page.screen.get(), QStringLiteral("credential:cr-7"))));
        QCOMPARE(shownTextIn(first, QStringLiteral("credentialFacts")), QStringLiteral("No. R-1 · — · expires 2026-09-01"));
        QCOMPARE(shownTextIn(first, QStringLiteral("credentialTitle")), QStringLiteral("Dr Okot — Professional registration"));

        // "Reject" is pressed first, while the card is still waiting and its notes are empty, so
        // the refusal is seen before any decision has been sent.
        clickAsUser(shownIn<QPushButton>(first, QStringLiteral("reject")));
        QTRY_COMPARE(lastToast(page.screen.get()), QStringLiteral("Enter a rejection reason"));
        clickAsUser(shownIn<QPushButton>(first, QStringLiteral("verify")));
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/credentials/cr-7/verify")).size(), 1);
        // Without notes the body is an empty object, not an empty body and not a null note.
        QCOMPARE(bodyOf(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/credentials/cr-7/verify")).first()),
                 QStringLiteral("{}"));
        QTRY_COMPARE(lastToast(page.screen.get()), QStringLiteral("Credential verified"));

        // Looked up only after the first decision has finished, as the queue is read again then
        // and earlier card pointers may no longer be valid.
        QWidget *second = nullptr;
        QTRY_VERIFY((second = shown(page.screen.get(), QStringLiteral("credential:cr-8"))));
        typeAsUser(shownIn<TextField>(second, QStringLiteral("reviewNotes"))->lineEdit(), QStringLiteral("  seen the original  "));
        // Looked up again after typing, so the press goes to the card that is shown now.
        QTRY_VERIFY((second = shown(page.screen.get(), QStringLiteral("credential:cr-8"))));
        clickAsUser(shownIn<QPushButton>(second, QStringLiteral("verify")));
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/credentials/cr-8/verify")).size(), 1);
        QCOMPARE(bodyOf(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/credentials/cr-8/verify")).first()),
                 QStringLiteral(R"({"notes":"seen the original"})"));
        QVERIFY(page.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/credentials/cr-7/reject")).isEmpty());
        // Each decision read the queue again; leaving the tab and coming back reads nothing more.
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/credentials")).size(), 3);
        // One read when the tab was first shown and one after each of the two verifications.
        const qsizetype reads = 3;
        clickAsUser(buttonWithText(page.screen.get(), QStringLiteral("Practitioners")));
        clickAsUser(buttonWithText(page.screen.get(), QStringLiteral("Credential Review")));
        // Gives an unwanted read time to reach the backend; comparing at once could pass before it
        // was sent.
        QTest::qWait(100);
        QCOMPARE(page.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/credentials")).size(), reads);
    }
};

// Supplies main() and the application object. The include after it is needed because a class with
// Q_OBJECT is defined in this source file, so its generated code has to be compiled here.
QTEST_MAIN(TestNetworkPractitioners)
#include "tst_network_practitioners.moc"
