// The provider detail against a scripted backend: the status steps over every status and both
// kinds of viewer, the reason dialog, the profile body, the location editor with its coordinate
// check, credential uploads and renewals, representatives' invitation states, the hospital link,
// the read-only rule for a terminated provider, the organisation scope and a failed reload.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/network_kit.h"
#include "kit/web_ui.h"
#include "screens/network/institution_link_panel.h"
#include "screens/network/network_rules.h"
#include "screens/network/network_agreements_tabs.h"
#include "screens/network/provider_detail.h"
#include "screens/network/provider_services_panel.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

json::value parse(const QByteArray &text) { return jsonDecodeBytes(text); }
// The text must have an object at its top level; an array or a bare value would not convert.
json::object object(const QByteArray &text) { return parse(text).as_object(); }

// The id "p 1" contains a space on purpose: every request path must then carry it as p%201. The
// record also holds the awkward values the tests lean on: a null directory flag, an empty region,
// null notes of status and one active primary location.
const QByteArray kProvider = R"({"id":"p 1","legalEntityName":"Kampala Diagnostics Ltd","tradingName":"Kampala Diagnostics",
  "providerType":"LABORATORY","networkStatus":"DRAFT","statusReason":null,"updatedAt":"2026-12-01T08:00:00Z",
  "primaryContactEmail":"office@kdl.ug","publicDirectoryListed":null,"notes":"Met at the fair",
  "registrationNumber":"REG-77","parentProviderId":null,"ownershipType":null,
  "eligibility":{"eligible":false,"reasons":[{"message":"Laboratory licence missing"}],"warnings":[],
    "credentials":[{"credentialType":"LABORATORY_LICENCE","state":"PENDING","expiryDate":"2027-06-30T00:00:00Z","renewalPending":true}],
    "capabilities":{"canAppearInNetwork":false,"canReceiveNewReferrals":false,"canAcceptNewPatients":false}},
  "locations":[{"id":"l1","locationName":"Main branch","addressLine1":"Plot 4","addressLine2":null,"cityOrDistrict":"Kampala",
    "region":"","country":"Uganda","telephone":"0414 000","email":null,"latitude":0.31,"longitude":32.58,
    "operatingHours":{"text":"Mon–Fri"},"isPrimary":true,"isActive":true}],
  "representatives":[]})";

// One credential for each case of the list: c1 is verified and current, c2 pending, c3 rejected
// with a note, and c4 verified but already replaced by c9. Most of their missing details are
// absent keys, some are nulls, and both have to read as "—".
const QByteArray kCredentials = R"([
  {"id":"c1","credentialType":"LABORATORY_LICENCE","credentialNumber":"LAB-1","issuingAuthority":"AHPC","issuedDate":"2025-01-01",
   "expiryDate":"2026-12-31T00:00:00Z","verificationStatus":"VERIFIED","isCurrent":true,"replacedById":null,"locationId":"l1",
   "verifiedAt":"2025-01-05T10:00:00Z","verificationMethod":"REGULATOR_REGISTER_CHECK","verificationSource":"AHPC register"},
  {"id":"c2","credentialType":"FACILITY_LICENCE","credentialNumber":null,"issuingAuthority":null,"verificationStatus":"PENDING",
   "isCurrent":false,"replacedById":null},
  {"id":"c3","credentialType":"BUSINESS_REGISTRATION","verificationStatus":"REJECTED","verificationNotes":"Blurred scan","replacedById":null},
  {"id":"c4","credentialType":"PHARMACY_LICENCE","verificationStatus":"VERIFIED","replacedById":"c9","verificationMethod":null}])";

// The order of the members matters: they are destroyed from the last to the first, so the view
// goes before the api it was given, and the api before the backend that made it.
struct Detail
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ProviderDetail> view;

    explicit Detail(const json::object &provider = object(kProvider), const QByteArray &credentials = kCredentials)
    {
        serve(provider, credentials);
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200, parse(R"({"providers":[]})"));
        // Catches every other network call, whatever its method. Writes such as the transition,
        // the PATCH and the invitation succeed with an empty object, and lists that a test does
        // not script come back without entries.
        backend.reply(QStringLiteral("*"), QStringLiteral("/api/network/*"), 200, json::object());
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // Sets the two answers that make up the detail. A test can call it again while the view is
    // open to decide what the next reload finds.
    void serve(const json::object &provider, const QByteArray &credentials = kCredentials)
    {
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/p%201"), 200, provider);
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers/p%201/credentials"), 200, credentials,
                           "application/json");
    }
    void open(bool canVerify = false)
    {
        view = std::make_unique<ProviderDetail>(api.get(), QStringLiteral("p 1"), canVerify);
        view->resize(1280, 800);
        view->show();
        // Either the title or the "Back" button ends the wait, so opening finishes for a provider
        // that loaded and for one that failed.
        QTRY_VERIFY(shown(view.get(), QStringLiteral("providerTitle")) || shown(view.get(), QStringLiteral("back")));
    }
    void section(const char *key)
    {
        clickAsUser(shown<QPushButton>(view.get(), QStringLiteral("section-") + QString::fromLatin1(key)));
    }
    QList<FakeBackend::Request> sent(const QString &method, const QString &path) const { return backend.requestsTo(method, path); }
};

// Replaces whole top-level keys and does not merge inside them: giving "locations" drops the
// sample's list completely, while keys not named keep the sample's values.
json::object with(const QByteArray &changes)
{
    json::object provider = object(kProvider);
    for (const auto &kv : object(changes))
        provider[kv.key()] = kv.value();
    return provider;
}

// "note|STEP+|STEP!" where + marks the primary button and ! a danger one; "line:<text start>" for
// a status line in place of buttons.
QString stepsShown(ProviderDetail *view)
{
    // Turns the step area into one string, so that a single comparison covers which buttons are
    // there, their order and their look. A suspended provider seen by a verifier gives
    // "Reinstate+|Terminate!".
    QStringList out;
    // A status line ends the search, and only its first 12 characters are kept: "Waiting for " and
    // "No further a" are each exactly that long, so the rest of the wording may change.
    if (QLabel *line = shown<QLabel>(view, QStringLiteral("statusLine")))
        return QStringLiteral("line:") + line->text().left(12);
    if (shown<QLabel>(view, QStringLiteral("statusNote")))
        out << QStringLiteral("note");
    // Hidden buttons are skipped, because a button can still exist as a child without being
    // offered.
    for (QPushButton *b : view->findChildren<QPushButton *>()) {
        if (!b->isVisible() || !b->objectName().startsWith(QLatin1String("step-")))
            continue;
        const QString variant = b->property("variant").toString();
        out << b->text() + (variant == QLatin1String("primary") ? QStringLiteral("+") : variant == QLatin1String("danger") ? QStringLiteral("!") : QString());
    }
    return out.join(QLatin1Char('|'));
}

// The texts of the shown labels of that name, in order.
QStringList labelsNamed(QWidget *in, const char *name)
{
    // Hidden labels are left out, so sections that are built but not in view do not add their
    // texts.
    QStringList out;
    for (QLabel *l : in->findChildren<QLabel *>(QString::fromLatin1(name)))
        if (l->isVisible())
            out << l->text();
    return out;
}

} // namespace

class TestProviderDetail : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The organisation scope is shared by all network calls in the process. It is cleared after
    // each test, so the scope set in scopeCarried cannot add a query to the requests of another
    // test.
    void cleanup() { NetScope::scopeOrgId.reset(); }

    // What each viewer is offered for each status.
    void statusSteps_data()
    {
        // Each status is paired with the viewer's right to verify. The two agree for draft and
        // active; elsewhere the right decides between waiting and acting, or adds the step that
        // brings the provider back.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("canVerify");
        QTest::addColumn<QString>("shows");
        const QString waiting = QStringLiteral("line:Waiting for ");
        const QString closed = QStringLiteral("line:No further a");
        QTest::newRow("draft") << "DRAFT" << false << "Submit for review+";
        QTest::newRow("draft, verifier") << "DRAFT" << true << "Submit for review+";
        QTest::newRow("submitted") << "APPLICATION_SUBMITTED" << false << waiting;
        QTest::newRow("submitted, verifier") << "APPLICATION_SUBMITTED" << true << "Start review+|Reject!";
        QTest::newRow("under review") << "UNDER_REVIEW" << false << waiting;
        QTest::newRow("under review, verifier") << "UNDER_REVIEW" << true << "Verify provider+|Reject!";
        QTest::newRow("verified") << "VERIFIED" << false << waiting;
        QTest::newRow("verified, verifier") << "VERIFIED" << true << "Activate in network+|Reject!";
        // Both steps are danger buttons, so an active provider has no primary one for either
        // viewer.
        QTest::newRow("active: no primary") << "ACTIVE" << false << "Suspend!|Terminate!";
        QTest::newRow("active, verifier") << "ACTIVE" << true << "Suspend!|Terminate!";
        // Without the right to verify, the note takes the place of the reinstating step, while
        // termination stays on offer.
        QTest::newRow("suspended") << "SUSPENDED" << false << "note|Terminate!";
        QTest::newRow("suspended, verifier") << "SUSPENDED" << true << "Reinstate+|Terminate!";
        QTest::newRow("expired") << "EXPIRED" << false << "note|Suspend!|Terminate!";
        QTest::newRow("expired, verifier") << "EXPIRED" << true << "Reactivate+|Suspend!|Terminate!";
        QTest::newRow("rejected") << "REJECTED" << true << closed;
        QTest::newRow("terminated") << "TERMINATED" << true << closed;
        // A status the view does not know gets the closing line, so no step is offered on a state
        // it cannot judge.
        QTest::newRow("unknown status") << "PAUSED" << false << closed;
    }
    void statusSteps()
    {
        QFETCH(QString, status);
        QFETCH(bool, canVerify);
        QFETCH(QString, shows);
        // The status is spliced into the JSON text and replaces the sample's DRAFT; everything
        // else in the record stays the same, so the steps depend on the status and the viewer
        // alone.
        Detail d(with(QByteArray(R"({"networkStatus":")") + status.toUtf8() + "\"}"));
        d.open(canVerify);
        QCOMPARE(stepsShown(d.view.get()), shows);
    }

    // A step without a reason posts at once and alone; one with a reason waits for a reason that
    // is not blank and sends it trimmed; both reload the detail and tell the tab.
    void transitions()
    {
        // The backend goes on answering APPLICATION_SUBMITTED after each step, because no
        // transition changes the scripted record. That is why the reject step can be tested in the
        // same view after the review was started.
        Detail d(with(R"({"networkStatus":"APPLICATION_SUBMITTED"})"));
        d.open(true);
        QSignalSpy changed(d.view.get(), &ProviderDetail::changed);
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("step-START_REVIEW")));
        QTRY_COMPARE(d.sent("POST", "/api/network/providers/p%201/transition").size(), 1);
        // The whole body is compared, which also shows that no empty notes key is sent for a step
        // without a reason.
        QCOMPARE(d.sent("POST", "/api/network/providers/p%201/transition").at(0).jsonText(), QStringLiteral(R"({"action":"START_REVIEW"})"));
        QTRY_COMPARE(changed.size(), 1);
        // Two reads of the provider: one from opening the view and one from the reload after the
        // step.
        QTRY_COMPARE(d.sent("GET", "/api/network/providers/p%201").size(), 2);

        // The reload redraws the steps, so the button is awaited before it is pressed.
        QTRY_VERIFY(shown<QPushButton>(d.view.get(), QStringLiteral("step-REJECT")));
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("step-REJECT")));
        QDialog *dialog = waitForDialog(QStringLiteral("Reject"));
        QVERIFY(dialog);
        QPushButton *confirm = dialogButton(dialog, QStringLiteral("Confirm"));
        QVERIFY(!confirm->isEnabled());
        TextField *reason = shownIn<TextField>(dialog, QStringLiteral("reason"));
        // Three spaces are typed, which is text but no reason, and Confirm has to stay disabled.
        typeAsUser(reason->textEdit(), QStringLiteral("   "));
        QVERIFY(!dialogButton(dialog, QStringLiteral("Confirm"))->isEnabled());
        typeAsUser(reason->textEdit(), QStringLiteral(" Licence forged "));
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Confirm"))->isEnabled());
        clickAsUser(dialogButton(dialog, QStringLiteral("Confirm")));
        QTRY_COMPARE(d.sent("POST", "/api/network/providers/p%201/transition").size(), 2);
        // The blanks around the reason are gone from the body, and it travels under the key
        // "notes".
        QCOMPARE(d.sent("POST", "/api/network/providers/p%201/transition").at(1).jsonText(),
                 QStringLiteral(R"({"action":"REJECT","notes":"Licence forged"})"));
        QTRY_COMPARE(lastToast(d.view.get()), QStringLiteral("Reject done"));
    }

    // The header and the status and eligibility sections from the record.
    void headerAndSections()
    {
        // With no trading name the legal name moves up into the title, and the subtitle is then
        // left with the provider type alone.
        Detail d(with(R"({"tradingName":null,"providerType":"AMBULANCE_SERVICE","statusReason":"Expired insurance"})"));
        d.open();
        QCOMPARE(shown<QLabel>(d.view.get(), QStringLiteral("providerTitle"))->text(), QStringLiteral("Kampala Diagnostics Ltd"));
        QCOMPARE(shown<QLabel>(d.view.get(), QStringLiteral("providerSubtitle"))->text(), QStringLiteral("Ambulance service (no dispatch or arrival times)"));
        QCOMPARE(shown<QLabel>(d.view.get(), QStringLiteral("eligibilityBadge"))->text(), QStringLiteral("Not active yet"));
        d.section("status");
        QTRY_COMPARE(shownTextIn(d.view.get(), QStringLiteral("statusReason")), QStringLiteral("Latest reason: Expired insurance"));
        d.section("eligibility");
        QTRY_VERIFY(shown(d.view.get(), QStringLiteral("ineligibleMark")));
        // The reason is drawn from the eligibility record in the sample, with the cross put before
        // its message.
        QCOMPARE(shownTextIn(d.view.get(), QStringLiteral("eligibilityReason")), QStringLiteral("✕ Laboratory licence missing"));
        // Awaiting verification already says it: no " · renewal pending" after it.
        QCOMPARE(shownTextIn(d.view.get(), QStringLiteral("requiredState")), QStringLiteral("Awaiting verification · expires 2027-06-30"));
        QCOMPARE(shownTextIn(d.view.get(), QStringLiteral("capability-canAcceptNewPatients")), QStringLiteral("No"));
        // What the provider can do comes before the credentials' heading, and a state stays on one line.
        QWidget *heading = shown(d.view.get(), QStringLiteral("requiredHeading"));
        QWidget *capability = shown(d.view.get(), QStringLiteral("capability-canAcceptNewPatients"));
        // Both must exist before their positions are compared, as the next check calls into them.
        QVERIFY(heading && capability);
        // The two widgets can have different parents, so each position is converted to the view's
        // coordinates before the heights are compared.
        QVERIFY(capability->mapTo(d.view.get(), QPoint()).y() < heading->mapTo(d.view.get(), QPoint()).y());
        QVERIFY(!shown<QLabel>(d.view.get(), QStringLiteral("requiredState"))->wordWrap());
        // The provider's own agreements, read for this provider.
        d.section("agreements");
        QTRY_VERIFY(shown(d.view.get(), QStringLiteral("noAgreements")));
        QVERIFY(shown<AgreementsTab>(d.view.get(), QStringLiteral("providerAgreements")));
        // One request only, addressed to this provider. The catch-all's empty object answers it,
        // which has no agreements in it and so leads to the "noAgreements" state awaited above.
        QCOMPARE(d.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/providers/p%201/agreements")).size(), 1);
    }

    // The profile body: every key as typed, empty ones null but the legal name, and the directory
    // flag always a boolean (a stored null reads as listed).
    void profileSave()
    {
        // The sample's null directory flag is the starting point: the box that hides the provider
        // must begin unticked.
        Detail d;
        d.open();
        QVERIFY(!shown<QCheckBox>(d.view.get(), QStringLiteral("hideFromDirectory"))->isChecked());
        // Three kinds of edit are made together: a name that may be emptied, the legal name that
        // is sent as an empty string, and a website with blanks at both ends that must be sent as
        // typed.
        replaceAsUser(shown<TextField>(d.view.get(), QStringLiteral("profile-tradingName"))->lineEdit(), QString());
        replaceAsUser(shown<TextField>(d.view.get(), QStringLiteral("profile-legalEntityName"))->lineEdit(), QString());
        replaceAsUser(shown<TextField>(d.view.get(), QStringLiteral("profile-website"))->lineEdit(), QStringLiteral(" kdl.ug "));
        // Listening starts after the edits, so redraws from opening the view and from typing are
        // not counted.
        QSignalSpy redrawn(d.view.get(), &ProviderDetail::redrawn);
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("saveProfile")));
        QTRY_COMPARE(d.sent("PATCH", "/api/network/providers/p%201").size(), 1);
        const json::object body = d.sent("PATCH", "/api/network/providers/p%201").at(0).jsonBody->as_object();
        QCOMPARE(J(body)["legalEntityName"].str(), QString());
        // Tells an empty string from null, which is the difference between the legal name and the
        // other emptied fields.
        QVERIFY(J(body)["legalEntityName"].isString());
        QVERIFY(J(body)["tradingName"].isNull());
        QCOMPARE(J(body)["website"].str(), QStringLiteral(" kdl.ug "));
        // Fields that were not touched are sent too, with the values from the record, so the save
        // carries the whole profile and not just the changes.
        QCOMPARE(J(body)["notes"].str(), QStringLiteral("Met at the fair"));
        QCOMPARE(J(body)["registrationNumber"].str(), QStringLiteral("REG-77"));
        QVERIFY(J(body)["supervisingPractitionerName"].isNull());
        QVERIFY(J(body)["publicDirectoryListed"].flag());
        // Fixes the full set of keys at 18, so a key added or dropped is noticed even if no line
        // above names it.
        QCOMPARE(body.size(), std::size_t(18));
        QTRY_COMPARE(lastToast(d.view.get()), QStringLiteral("Profile saved"));
        QTRY_COMPARE(redrawn.size(), 1); // the reload sets the form back
        // The name that was emptied returns because the backend still answers with the old record,
        // which shows that the form is filled from the reload and not from what was sent.
        QCOMPARE(shown<TextField>(d.view.get(), QStringLiteral("profile-tradingName"))->text(), QStringLiteral("Kampala Diagnostics"));

        // Ticked: hidden from the directory.
        clickAsUser(shown<QCheckBox>(d.view.get(), QStringLiteral("hideFromDirectory")));
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("saveProfile")));
        QTRY_COMPARE(d.sent("PATCH", "/api/network/providers/p%201").size(), 2);
        // The box and the key have opposite senses: ticking "hide" sends false for being listed.
        QVERIFY(J(d.sent("PATCH", "/api/network/providers/p%201").at(1).jsonBody->as_object())["publicDirectoryListed"].isFalse());
        // Two more redraws follow the tick and the second save, taking the count from 1 to 3.
        // Waiting for them lets the last reload finish before the view is destroyed.
        QTRY_COMPARE(redrawn.size(), 3);
    }

    // The location body from what was typed.
    void locationBody_data()
    {
        // The expected body is given as serialized text, so the order of the keys and the written
        // form of the numbers are part of the test along with the values.
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("body");
        // Blanks around the latitude are dropped and " 0.3476 " becomes a number. A region of only
        // blanks and empty hours both become null.
        QTest::newRow("decimal, blanks") << " 0.3476 " << "   " << "" <<
            R"({"locationName":" Annex ","addressLine1":"Plot 9","addressLine2":null,"cityOrDistrict":"Kampala","region":null,"country":"Uganda","telephone":null,"email":"a@b.ug","latitude":0.3476,"longitude":null,"operatingHours":null,"isPrimary":false,"isActive":true})";
        // A whole number stays whole, so "-1" is written as -1. The region is trimmed to
        // "Central", whereas the hours keep their outer blanks inside the text object.
        QTest::newRow("whole, negative") << "-1" << " Central " << " 24 hours " <<
            R"({"locationName":" Annex ","addressLine1":"Plot 9","addressLine2":null,"cityOrDistrict":"Kampala","region":"Central","country":"Uganda","telephone":null,"email":"a@b.ug","latitude":-1,"longitude":null,"operatingHours":{"text":" 24 hours "},"isPrimary":false,"isActive":true})";
    }
    void locationBody()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, region);
        QFETCH(QString, hours);
        QFETCH(QString, body);
        // The fields that are not given show the defaults: no telephone, no longitude, not
        // primary, but active. Designated initializers have to follow the order in which the
        // members are declared, so a new field belongs at its own place in the list.
        const json::object built = Network::locationBody({.locationName = QStringLiteral(" Annex "),
                                                          .addressLine1 = QStringLiteral("Plot 9"),
                                                          .addressLine2 = QStringLiteral("  "),
                                                          .cityOrDistrict = QStringLiteral("Kampala"),
                                                          .region = region,
                                                          .country = QStringLiteral("Uganda"),
                                                          .email = QStringLiteral(" a@b.ug "),
                                                          .latitude = latitude,
                                                          .hours = hours});
        QCOMPARE(QString::fromUtf8(jsonio::serialize(json::value(built))), body);
    }

    // The editor: primary by default only without an active location, no "Active" for a new one,
    // Save held back while a coordinate is not a number, an unlisted country offered first.
    void locationEditor()
    {
        // The only location is inactive and in Zambia. This one record gives both conditions: no
        // active location when adding, and a country outside the usual list when editing.
        Detail d(with(R"({"locations":[{"id":"l1","locationName":"Old","isActive":false,"country":"Zambia"}]})"));
        d.open();
        d.section("locations");
        clickAsUser(waitShown<QPushButton>(d.view.get(), QStringLiteral("addLocation")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add location"));
        QVERIFY(dialog);
        QVERIFY(shownIn<QCheckBox>(dialog, QStringLiteral("location-primary"))->isChecked()); // the only one is inactive
        // The lookup returns nothing for a box that is not shown, and here that is the expected
        // result.
        QVERIFY(!shownIn<QCheckBox>(dialog, QStringLiteral("location-active")));
        typeAsUser(shownIn<TextField>(dialog, QStringLiteral("location-locationName"))->lineEdit(), QStringLiteral("Annex"));
        // A decimal comma is not accepted: "12,5" blocks saving and shows the problem, and "12.5"
        // below clears it again.
        typeAsUser(shownIn<TextField>(dialog, QStringLiteral("location-latitude"))->lineEdit(), QStringLiteral("12,5"));
        QTRY_VERIFY(!dialogButton(dialog, QStringLiteral("Save location"))->isEnabled());
        QVERIFY(!shownTextIn(dialog, QStringLiteral("coordinateProblem")).isEmpty());
        replaceAsUser(shownIn<TextField>(dialog, QStringLiteral("location-latitude"))->lineEdit(), QStringLiteral("12.5"));
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Save location"))->isEnabled());
        clickAsUser(dialogButton(dialog, QStringLiteral("Save location")));
        QTRY_COMPARE(d.sent("POST", "/api/network/providers/p%201/locations").size(), 1);
        const json::object body = d.sent("POST", "/api/network/providers/p%201/locations").at(0).jsonBody->as_object();
        // The coordinate leaves as the number 12.5 and not as the text that was typed.
        QCOMPARE(J(body)["latitude"].num(), 12.5);
        QVERIFY(J(body)["isPrimary"].flag());
        // A new location is sent as active although the dialog had no box for it.
        QVERIFY(J(body)["isActive"].flag());
        QTRY_COMPARE(lastToast(d.view.get()), QStringLiteral("Location saved"));
        // The second read is the reload after saving. It has to be over before the edit button is
        // used, because the reload rebuilds the list.
        QTRY_COMPARE(d.sent("GET", "/api/network/providers/p%201").size(), 2);

        // Editing: the stored country first, "Active" ticked for a location that is not false.
        QTRY_VERIFY(waitShown<QPushButton>(d.view.get(), QStringLiteral("editLocation")));
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("editLocation")));
        dialog = waitForDialog(QStringLiteral("Edit location"));
        QVERIFY(dialog);
        auto *country = shownIn<QComboBox>(dialog, QStringLiteral("location-country"));
        QCOMPARE(country->itemText(0), QStringLiteral("Zambia"));
        QCOMPARE(country->currentText(), QStringLiteral("Zambia"));
        // The stored country stands in front of seventeen others, which makes 18.
        QCOMPARE(country->count(), 18);
        // The stored location is inactive, so the box is now present and unticked.
        QVERIFY(!shownIn<QCheckBox>(dialog, QStringLiteral("location-active"))->isChecked());
        dialog->reject();
    }

    // Uploads: the parts in order without the empty ones; a renewal keeps the earlier type and
    // names the credential it renews; the location only above one active location.
    void uploads()
    {
        // Both uploads are checked in the raw multipart body, as the order of the parts and the
        // absence of empty ones are what matters here.
        Detail d;
        d.open();
        d.section("credentials");
        QTRY_VERIFY(waitShown<QPushButton>(d.view.get(), QStringLiteral("uploadCredential")));
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("uploadCredential")));
        QDialog *dialog = waitForDialog(QStringLiteral("Upload credential"));
        QVERIFY(dialog);
        // The sample has one active location, so there is nothing to choose and the selector is
        // left out.
        QVERIFY(!shownIn<QComboBox>(dialog, QStringLiteral("credentialLocation"))); // one active location
        auto *type = shownIn<QComboBox>(dialog, QStringLiteral("credentialTypeChoice"));
        // Chosen by the stored code and not by position, so the order of the list may change.
        type->setCurrentIndex(type->findData(QStringLiteral("LABORATORY_LICENCE")));
        typeAsUser(shownIn<TextField>(dialog, QStringLiteral("issuingAuthority"))->lineEdit(), QStringLiteral("AHPC "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Upload")));
        QTRY_COMPARE(d.sent("POST", "/api/network/providers/p%201/credentials").size(), 1);
        const QByteArray first = d.sent("POST", "/api/network/providers/p%201/credentials").at(0).body;
        // In a multipart body a blank line separates a part's headers from its value. Matching
        // from the name through to the line break after the value pins the whole value, so the
        // blank after "AHPC " in the next check is seen to be kept.
        QVERIFY(first.contains("name=\"credentialType\"\r\n\r\nLABORATORY_LICENCE\r\n"));
        QVERIFY(first.contains("name=\"issuingAuthority\"\r\n\r\nAHPC \r\n"));
        QVERIFY(!first.contains("credentialNumber"));
        // No file was chosen, and the part is left out altogether instead of being sent empty.
        QVERIFY(!first.contains("name=\"file\""));
        QVERIFY(!first.contains("replacesCredentialId"));
        QTRY_COMPARE(lastToast(d.view.get()), QStringLiteral("Credential uploaded – awaiting verification"));

        // The verified licence: renewed with its type whatever is chosen, its number kept.
        QTRY_VERIFY(waitShown<QPushButton>(d.view.get(), QStringLiteral("renewCredential")));
        // The first renew button belongs to c1, which the number LAB-1 in the dialog confirms.
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("renewCredential")));
        dialog = waitForDialog(QStringLiteral("Upload renewal"));
        QVERIFY(dialog);
        QCOMPARE(shownIn<TextField>(dialog, QStringLiteral("credentialNumber"))->text(), QStringLiteral("LAB-1"));
        type = shownIn<QComboBox>(dialog, QStringLiteral("credentialTypeChoice"));
        // The choice is changed on purpose: the body must still say LABORATORY_LICENCE, because a
        // renewal keeps the type of the credential it renews.
        type->setCurrentIndex(type->findData(QStringLiteral("OTHER")));
        clickAsUser(dialogButton(dialog, QStringLiteral("Upload")));
        QTRY_COMPARE(d.sent("POST", "/api/network/providers/p%201/credentials").size(), 2);
        const QByteArray renewal = d.sent("POST", "/api/network/providers/p%201/credentials").at(1).body;
        const qsizetype typeAt = renewal.indexOf("name=\"credentialType\"\r\n\r\nLABORATORY_LICENCE\r\n");
        const qsizetype numberAt = renewal.indexOf("name=\"credentialNumber\"\r\n\r\nLAB-1\r\n");
        // The location comes from c1 itself, since the dialog shows no selector with a single
        // active location.
        const qsizetype locationAt = renewal.indexOf("name=\"locationId\"\r\n\r\nl1\r\n");
        const qsizetype replacesAt = renewal.indexOf("name=\"replacesCredentialId\"\r\n\r\nc1\r\n");
        // A missing part gives -1. The first position must be zero or more and each later one
        // greater than the one before, so this one check proves that all four are present and in
        // order.
        QVERIFY(typeAt >= 0 && typeAt < numberAt && numberAt < locationAt && locationAt < replacesAt);
        QTRY_COMPARE(lastToast(d.view.get()), QStringLiteral("Renewal uploaded – awaiting verification"));
    }

    // The list's lines, badges and buttons by status.
    void credentialList()
    {
        // The sample's four credentials are drawn without a right to verify, so the list shows
        // what an ordinary viewer sees.
        Detail d;
        d.open();
        d.section("credentials");
        QTRY_VERIFY(waitShown(d.view.get(), QStringLiteral("credentialLine")));
        QStringList lines;
        // The three kinds of line are gathered in one pass over the children, so their order
        // across the credentials is tested too and not just their texts.
        for (QLabel *l : d.view->findChildren<QLabel *>())
            if (l->isVisible() && (l->objectName() == QLatin1String("credentialLine") || l->objectName() == QLatin1String("verifiedLine")
                                   || l->objectName() == QLatin1String("rejectedLine")))
                lines << l->text();
        // The seven lines belong to c1, c2, c3 and c4 as two, one, two and two. Missing values are
        // drawn as "—", timestamps are cut to their date, and a verification without a method
        // reads "by review".
        QCOMPARE(lines, (QStringList{"No. LAB-1 · AHPC · issued 2025-01-01 · expires 2026-12-31",
                                     "Verified 2025-01-05 by regulator register check (AHPC register)",
                                     "No. — · — · issued — · expires —", "No. — · — · issued — · expires —", "Rejected: Blurred scan",
                                     "No. — · — · issued — · expires —", "Verified — by review"}));
        // The button's text depends on the credential, so the texts are compared and not just
        // counted.
        QStringList renewals;
        for (QPushButton *b : d.view->findChildren<QPushButton *>(QStringLiteral("renewCredential")))
            if (b->isVisible())
                renewals << b->text();
        QCOMPARE(renewals, (QStringList{"Renew", "Replace"})); // the replaced licence has none
        QVERIFY(!shown(d.view.get(), QStringLiteral("reviewCredential"))); // not a verifier
    }

    // A terminated provider: nothing to change, but its documents still open and a verifier still
    // reviews a pending credential, in a dialog that names no provider; its end reloads the view.
    void terminatedIsReadOnly()
    {
        // A parent is set so that there is a link to remove; the disabled buttons below then come
        // from the terminated status and not from having nothing to remove.
        Detail d(with(R"({"networkStatus":"TERMINATED","parentProviderId":"h1"})"));
        // Opened with the right to verify, the viewer who could otherwise do the most, so whatever
        // is missing is missing because of the status.
        d.open(true);
        QVERIFY(!shown(d.view.get(), QStringLiteral("saveProfile")));
        QVERIFY(!shown(d.view.get(), QStringLiteral("inviteRepresentative")));
        QVERIFY(!shown<QCheckBox>(d.view.get(), QStringLiteral("hideFromDirectory"))->isEnabled());
        // The link panel reads its hospitals separately, so its buttons may appear after the rest
        // of the view.
        QTRY_VERIFY(shown(d.view.get(), QStringLiteral("saveLink")));
        QVERIFY(!shown<QPushButton>(d.view.get(), QStringLiteral("saveLink"))->isEnabled());
        QVERIFY(!shown<QPushButton>(d.view.get(), QStringLiteral("removeLink"))->isEnabled());
        d.section("locations");
        QTRY_VERIFY(shown(d.view.get(), QStringLiteral("locationName")));
        QVERIFY(!shown(d.view.get(), QStringLiteral("addLocation")));
        QVERIFY(!shown(d.view.get(), QStringLiteral("editLocation")));
        d.section("credentials");
        QTRY_VERIFY(shown(d.view.get(), QStringLiteral("viewCredential")));
        QVERIFY(!shown(d.view.get(), QStringLiteral("uploadCredential")));
        QVERIFY(!shown(d.view.get(), QStringLiteral("renewCredential")));
        QSignalSpy changed(d.view.get(), &ProviderDetail::changed);
        // Only c2 is pending, which is why the dialog awaited next is titled for the facility
        // licence.
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("reviewCredential")));
        QDialog *dialog = waitForDialog(QStringLiteral("Review Facility licence"));
        QVERIFY(dialog);
        // c2 has no number and no expiry date, so both are drawn as "—".
        QVERIFY(showsText(dialog, QStringLiteral("No. — · expires —")));
        QVERIFY(!showsText(dialog, QStringLiteral("Kampala Diagnostics")));
        dialog->reject();
        // Closing the dialog without a decision still counts as its end: the tab is told and the
        // provider is read a second time.
        QTRY_COMPARE(changed.size(), 1);
        QTRY_COMPARE(d.sent("GET", "/api/network/providers/p%201").size(), 2);
    }

    // Invitation states by precedence.
    void invitationStates_data()
    {
        // Acceptance wins over revocation, and revocation over expiry; what remains is "Invited",
        // and that also covers a missing invitation, one of the wrong type and an expiry date that
        // cannot be read.
        QTest::addColumn<QString>("representative");
        QTest::addColumn<QString>("state");
        QTest::newRow("accepted and revoked") << R"({"invitation":{"acceptedAt":"2026-11-02T09:00:00Z","revokedAt":"2026-11-03"}})" << "Accepted 2026-11-02";
        // The expiry lies in the past as well, so this row shows that being revoked is looked at
        // first.
        QTest::newRow("revoked") << R"({"invitation":{"revokedAt":"2026-11-03","expiresAt":"2020-01-01T00:00:00Z"}})" << "Superseded";
        QTest::newRow("no invitation") << R"({})" << "Invited";
        QTest::newRow("not an object") << R"({"invitation":"x"})" << "Invited";
        QTest::newRow("expired") << R"({"invitation":{"expiresAt":"2026-12-01T00:00:00Z"}})" << "Invitation expired";
        QTest::newRow("still open") << R"({"invitation":{"expiresAt":"2026-12-31T00:00:00Z"}})" << "Invited";
        QTest::newRow("unreadable expiry") << R"({"invitation":{"expiresAt":"soon"}})" << "Invited";
    }
    void invitationStates()
    {
        QFETCH(QString, representative);
        QFETCH(QString, state);
        // The time is passed in and fixed at noon on 17 December 2026, so 1 December has expired
        // and 31 December is still open on whatever day the test runs.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-17T12:00:00Z"), Qt::ISODate);
        QCOMPARE(Network::invitationState(object(representative.toUtf8()), now), state);
    }

    // The invitation: e-mail from the primary contact, values trimmed, the list reloaded.
    void invite()
    {
        // Starts with no representatives, so the one shown at the end can only come from the
        // reload.
        Detail d;
        d.open();
        QVERIFY(shown(d.view.get(), QStringLiteral("noRepresentatives")));
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("inviteRepresentative")));
        QDialog *dialog = waitForDialog(QStringLiteral("Invite a facility representative"));
        QVERIFY(dialog);
        // Filled in beforehand from the record's primaryContactEmail.
        QCOMPARE(shownIn<TextField>(dialog, QStringLiteral("email"))->text(), QStringLiteral("office@kdl.ug"));
        typeAsUser(shownIn<TextField>(dialog, QStringLiteral("firstName"))->lineEdit(), QStringLiteral(" Grace "));
        typeAsUser(shownIn<TextField>(dialog, QStringLiteral("lastName"))->lineEdit(), QStringLiteral("Atim"));
        // The new answer is set before the press, because the reload follows the invitation by
        // itself. The expiry in 2999 is there since the view compares it with the real clock.
        d.serve(with(R"({"representatives":[{"name":"Grace Atim","email":"office@kdl.ug","invitation":{"expiresAt":"2999-01-01T00:00:00Z"}}]})"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Send invitation")));
        QTRY_COMPARE(d.sent("POST", "/api/network/providers/p%201/invite").size(), 1);
        // The blanks typed around "Grace" are gone, and the three keys are the whole body.
        QCOMPARE(d.sent("POST", "/api/network/providers/p%201/invite").at(0).jsonText(),
                 QStringLiteral(R"({"firstName":"Grace","lastName":"Atim","email":"office@kdl.ug"})"));
        QTRY_COMPARE(shownTextIn(d.view.get(), QStringLiteral("invitationState")), QStringLiteral("Invited"));
        QCOMPARE(shownTextIn(d.view.get(), QStringLiteral("representative")), QStringLiteral("Grace Atim · office@kdl.ug"));
    }

    // The hospital link: never the provider itself, a stored parent missing from the list still
    // saved, removal sending both keys null, a hospital asking nothing.
    void institutionLink()
    {
        // The panel is tested by itself, without the detail around it. It is declared after the
        // backend and the api, so it is destroyed before them.
        FakeBackend backend;
        // The list includes the provider under test, to show that it is left out of its own
        // choices.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200,
                      parse(R"({"providers":[{"id":"p 1","tradingName":"Self"},{"id":"h2","legalEntityName":"Mengo Hospital"}]})"));
        backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/network/providers/p%201/institution"), 200, json::object());
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        InstitutionLinkPanel panel(api.get(), object(R"({"id":"p 1","providerType":"CLINIC","parentProviderId":"gone","ownershipType":"INDEPENDENT_AFFILIATED"})"),
                                   false);
        QSignalSpy changed(&panel, &InstitutionLinkPanel::changed);
        panel.show();
        // Two entries: the unlinked one and Mengo Hospital. The provider itself would have made
        // three.
        QTRY_COMPARE(shown<QComboBox>(&panel, QStringLiteral("linkHospital"))->count(), 2);
        auto *hospital = shown<QComboBox>(&panel, QStringLiteral("linkHospital"));
        QCOMPARE(hospital->itemText(1), QStringLiteral("Mengo Hospital"));
        // The stored parent "gone" is not in the list, so the box can only show the unlinked entry
        // although a link exists.
        QCOMPARE(hospital->currentText(), QStringLiteral("— Not linked —"));
        // Requests are looked up by path alone, whereas target also holds the query, so this is
        // where the filter for hospitals is checked.
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/providers")).at(0).target,
                 QStringLiteral("/api/network/providers?type=HOSPITAL"));
        clickAsUser(shown<QPushButton>(&panel, QStringLiteral("saveLink")));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/providers/p%201/institution")).size(), 1);
        // What is sent is the stored parent and not what the box shows, so saving does not quietly
        // undo a link to a hospital missing from the list.
        QCOMPARE(backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/providers/p%201/institution")).at(0).jsonText(),
                 QStringLiteral(R"({"parentProviderId":"gone","ownershipType":"INDEPENDENT_AFFILIATED"})"));
        // Waited for because the buttons are held until the first write has ended.
        QTRY_VERIFY(shown<QPushButton>(&panel, QStringLiteral("removeLink"))->isEnabled());
        clickAsUser(shown<QPushButton>(&panel, QStringLiteral("removeLink")));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/providers/p%201/institution")).size(), 2);
        QCOMPARE(backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/providers/p%201/institution")).at(1).jsonText(),
                 QStringLiteral(R"({"parentProviderId":null,"ownershipType":null})"));
        // One signal for the save and one for the removal.
        QTRY_COMPARE(changed.size(), 2);
        // "— Not linked —" holds Save back.
        shown<QComboBox>(&panel, QStringLiteral("linkHospital"))->setCurrentIndex(1);
        // The link has been removed by now, so unlike at the first save there is no stored parent
        // behind the unlinked entry, and the choice alone decides whether Save is enabled.
        QTRY_VERIFY(shown<QPushButton>(&panel, QStringLiteral("saveLink"))->isEnabled());
        shown<QComboBox>(&panel, QStringLiteral("linkHospital"))->setCurrentIndex(0);
        QTRY_VERIFY(!shown<QPushButton>(&panel, QStringLiteral("saveLink"))->isEnabled());

        InstitutionLinkPanel hospitalPanel(api.get(), object(R"({"id":"h2","providerType":"HOSPITAL"})"), false);
        hospitalPanel.show();
        // Nothing is expected to happen, so there is nothing to wait for; the short pause gives a
        // request the chance to be sent before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!shown(&hospitalPanel, QStringLiteral("linkHospital")));
        // The total is still the one read made by the first panel.
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/providers")).size(), 1);
    }

    // Another organisation's provider: the record, its credentials (read as bytes) and an upload
    // all carry the scope.
    void scopeCarried()
    {
        // Set before the view is created, because its first requests go out on opening. The space
        // in the id shows that the value is encoded, as org%202.
        NetScope::scopeOrgId = QStringLiteral("org 2");
        Detail d;
        d.open();
        QCOMPARE(d.sent("GET", "/api/network/providers/p%201").at(0).target, QStringLiteral("/api/network/providers/p%201?organizationId=org%202"));
        QCOMPARE(d.sent("GET", "/api/network/providers/p%201/credentials").at(0).target,
                 QStringLiteral("/api/network/providers/p%201/credentials?organizationId=org%202"));
        d.section("credentials");
        clickAsUser(waitShown<QPushButton>(d.view.get(), QStringLiteral("uploadCredential")));
        QDialog *dialog = waitForDialog(QStringLiteral("Upload credential"));
        QVERIFY(dialog);
        clickAsUser(dialogButton(dialog, QStringLiteral("Upload")));
        QTRY_COMPARE(d.sent("POST", "/api/network/providers/p%201/credentials").size(), 1);
        // The scope travels in the address even though the upload has a body of its own.
        QCOMPARE(d.sent("POST", "/api/network/providers/p%201/credentials").at(0).target,
                 QStringLiteral("/api/network/providers/p%201/credentials?organizationId=org%202"));
        QTRY_COMPARE(lastToast(d.view.get()), QStringLiteral("Credential uploaded – awaiting verification"));
    }

    // A seeded provider as the stand-in answers: its header, representatives, locations (two
    // active ones offered to an upload), credentials and eligibility.
    void recordedProvider()
    {
        // Uses recorded answers in place of the sample, with an id that needs no encoding, so the
        // view is tested on a fuller record.
        FakeBackend backend;
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers/demo-npp-1"), QStringLiteral("network-provider-detail"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers/demo-npp-1/credentials"),
                              QStringLiteral("network-provider-detail-credentials"));
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200, json::object());
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        ProviderDetail view(api.get(), QStringLiteral("demo-npp-1"), false);
        view.resize(1280, 800);
        view.show();
        QTRY_VERIFY(shown(&view, QStringLiteral("providerTitle")));
        QCOMPARE(shown<QLabel>(&view, QStringLiteral("providerTitle"))->text(), QStringLiteral("Mbale Regional Imaging Centre"));
        // The title is the trading name here, so the legal name is put before the type in the
        // subtitle.
        QCOMPARE(shown<QLabel>(&view, QStringLiteral("providerSubtitle"))->text(), QStringLiteral("Mbale Regional Imaging Centre Ltd · Imaging centre"));
        QCOMPARE(shown<QLabel>(&view, QStringLiteral("eligibilityBadge"))->text(), QStringLiteral("Eligible"));
        QCOMPARE(shown<QLabel>(&view, QStringLiteral("statusBadge"))->text(), QStringLiteral("Active"));
        QVERIFY(shown(&view, QStringLiteral("step-SUSPEND")));
        QVERIFY(!shown<QCheckBox>(&view, QStringLiteral("hideFromDirectory"))->isChecked()); // stored null
        // Two representatives, one whose invitation was accepted and one whose invitation was
        // revoked.
        QCOMPARE(labelsNamed(&view, "invitationState"), (QStringList{"Accepted 2026-02-11", "Superseded"}));
        clickAsUser(shown<QPushButton>(&view, QStringLiteral("section-locations")));
        QTRY_COMPARE(labelsNamed(&view, "locationName"), (QStringList{"Main imaging suite", "Town outreach unit"}));
        QCOMPARE(labelsNamed(&view, "locationAddress").at(0), QStringLiteral("Plot 3 Republic Street, Mbale, Eastern, Uganda"));
        clickAsUser(shown<QPushButton>(&view, QStringLiteral("section-credentials")));
        QTRY_COMPARE(labelsNamed(&view, "credentialType"), (QStringList{"Diagnostic / imaging licence", "Facility licence"}));
        QCOMPARE(labelsNamed(&view, "verifiedLine").at(0), QStringLiteral("Verified 2026-01-31 by regulator register check (Public register)"));
        clickAsUser(shown<QPushButton>(&view, QStringLiteral("uploadCredential")));
        QDialog *dialog = waitForDialog(QStringLiteral("Upload credential"));
        QVERIFY(dialog);
        auto *where = shownIn<QComboBox>(dialog, QStringLiteral("credentialLocation"));
        QVERIFY(where);
        // The whole facility and the two active locations make three entries; with a single active
        // location the selector would not be there.
        QCOMPARE(where->count(), 3);
        QCOMPARE(where->itemText(0), QStringLiteral("Whole facility"));
        // Index 2 is the second location, because the whole facility takes index 0. The data is
        // the id that an upload would send.
        QCOMPARE(where->itemData(2).toString(), QStringLiteral("demo-npl-2"));
        dialog->reject();
        clickAsUser(shown<QPushButton>(&view, QStringLiteral("section-eligibility")));
        QTRY_VERIFY(shown(&view, QStringLiteral("eligibleMark")));
        QCOMPARE(shownTextIn(&view, QStringLiteral("requiredState")), QStringLiteral("Valid · expires 2027-04-06"));
        QCOMPARE(shownTextIn(&view, QStringLiteral("capability-canAcceptNewPatients")), QStringLiteral("Yes"));
    }

    // SERVICES holds the provider's services panel, with the record's locations; a terminated
    // provider's panel adds nothing. Leaving the section drops the panel, so a return reads afresh.
    void servicesSection_data()
    {
        // The status is the only thing that differs between the rows, so it alone decides whether
        // a service can be added.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("active") << "ACTIVE" << true;
        QTest::newRow("terminated") << "TERMINATED" << false;
    }
    void servicesSection()
    {
        QFETCH(QString, status);
        QFETCH(bool, canAdd);
        Detail d(with(QStringLiteral(R"({"networkStatus":"%1"})").arg(status).toUtf8()));
        d.open();
        d.section("services");
        // The panel's object name uses the id as it is stored, with its space, while the request
        // path below has it encoded.
        auto *panel = d.view->findChild<ProviderServicesPanel *>(QStringLiteral("sv-p 1"));
        QVERIFY(panel);
        // The panel is there at once but its services arrive later. The catch-all answers the
        // read, so an empty object counts as loaded.
        QTRY_VERIFY(panel->services());
        QCOMPARE(shown(panel, QStringLiteral("addService")) != nullptr, canAdd);
        QCOMPARE(d.sent(QStringLiteral("GET"), QStringLiteral("/api/network/providers/p%201/services")).size(), 1);
        d.section("status");
        // Waited for, as the old panel may be deleted only when control returns to the event loop.
        QTRY_VERIFY(!d.view->findChild<ProviderServicesPanel *>(QStringLiteral("sv-p 1")));
        d.section("services");
        // A second read proves that a new panel was made and that the first one's services were
        // not reused.
        QTRY_COMPARE(d.sent(QStringLiteral("GET"), QStringLiteral("/api/network/providers/p%201/services")).size(), 2);
    }

    // Pictures of every section and dialog at 1280×800 (with VELTORA_SCREENSHOT_DIR set).
    void pictures()
    {
        // Makes files and checks little, so it is skipped unless a directory is named in the
        // environment.
        if (qEnvironmentVariableIsEmpty("VELTORA_SCREENSHOT_DIR"))
            QSKIP("pictures only with VELTORA_SCREENSHOT_DIR");
        // Longer texts and several states at once: accepted, expired and open invitations, and one
        // active and one inactive location.
        Detail d(with(R"({"networkStatus":"ACTIVE","representatives":[
            {"name":"Grace Atim","email":"grace@kdl.ug","invitation":{"acceptedAt":"2026-11-02T09:00:00Z"}},
            {"name":"Peter Okot","email":"peter@kdl.ug","invitation":{"expiresAt":"2026-01-01T00:00:00Z"}},
            {"name":"Ruth Nansubuga","email":"ruth@kdl.ug","invitation":{"expiresAt":"2999-01-01T00:00:00Z"}}],
            "locations":[{"id":"l1","locationName":"Main branch","addressLine1":"Plot 4 Kampala Road","cityOrDistrict":"Kampala","region":"Central",
              "country":"Uganda","telephone":"0414 123 456","email":"main@kdl.ug","operatingHours":{"text":"Mon–Sat 07:00–21:00"},"isPrimary":true,"isActive":true},
             {"id":"l2","locationName":"Ntinda collection point","addressLine1":"Ntinda shopping centre","cityOrDistrict":"Kampala","country":"Uganda",
              "isPrimary":false,"isActive":false}]})"));
        d.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200,
                        parse(R"({"providers":[{"id":"h1","tradingName":"Mengo Hospital"},{"id":"h2","legalEntityName":"Nsambya Hospital"}]})"));
        // The style applies to the whole application, so it is taken off again at the end and
        // later tests run without it.
        qApp->setStyleSheet(KitStyle::styleSheet());
        d.open(true);
        // In the network page's scrolling place, as the tab shows it.
        QWidget window;
        window.resize(1280, 800);
        // Adding the view to the page makes it a child of the window, although d.view still owns
        // it as well; the reset near the end settles which of them deletes it.
        scrollingPage(&window)->addWidget(d.view.get());
        window.show();
        QTest::qWait(200);
        for (const char *key : {"overview", "locations", "credentials", "status", "eligibility", "agreements"}) {
            d.section(key);
            QTest::qWait(100);
            shoot(d.view.get(), qPrintable(QStringLiteral("org.admin-provider-detail-") + QString::fromLatin1(key)));
        }
        const QList<QPair<const char *, QString>> dialogs{{"addLocation", QStringLiteral("Add location")},
                                                          {"uploadCredential", QStringLiteral("Upload credential")},
                                                          {"step-SUSPEND", QStringLiteral("Suspend")}};
        for (const auto &[button, title] : dialogs) {
            // The buttons for adding a location and for uploading are found only in their own
            // sections, so those are opened first. The suspend step is pressed from whichever
            // section is showing.
            if (QString::fromLatin1(button) == QLatin1String("addLocation"))
                d.section("locations");
            if (QString::fromLatin1(button) == QLatin1String("uploadCredential"))
                d.section("credentials");
            clickAsUser(waitShown<QPushButton>(d.view.get(), QString::fromLatin1(button)));
            QDialog *dialog = waitForDialog(title);
            QVERIFY(dialog);
            shoot(dialog, qPrintable(QStringLiteral("org.admin-provider-detail-dialog-") + QString::fromLatin1(button)));
            dialog->reject();
            QTest::qWait(100);
        }
        d.section("overview");
        QTest::qWait(100);
        QScrollBar *scroll = window.findChild<QScrollArea *>()->verticalScrollBar();
        // The overview is taller than the window, so this second picture is taken with the page
        // scrolled to its end.
        scroll->setValue(scroll->maximum());
        shoot(d.view.get(), "org.admin-provider-detail-overview-end");
        clickAsUser(waitShown<QPushButton>(d.view.get(), QStringLiteral("inviteRepresentative")));
        QDialog *invite = waitForDialog(QStringLiteral("Invite a facility representative"));
        QVERIFY(invite);
        shoot(invite, "org.admin-provider-detail-dialog-invite");
        invite->reject();
        // The window was created after d and so is destroyed first, taking its children with it.
        // Deleting the view here removes it from the window and keeps it from being deleted twice.
        d.view.reset();
        qApp->setStyleSheet(QString());
    }

    // A failed reload after a good one leaves only "Back" and the message.
    void failedReload()
    {
        Detail d;
        d.open();
        // Only the credentials answer becomes unreadable, and with status 200; the provider itself
        // still loads. One bad answer of the two is enough to fail the reload.
        d.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers/p%201/credentials"), 200, "not json", "application/json");
        // The save itself succeeds through the catch-all, and the reload it starts is what fails.
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("saveProfile")));
        QTRY_VERIFY(shown(d.view.get(), QStringLiteral("back")));
        QVERIFY(!shown(d.view.get(), QStringLiteral("providerTitle")));
        QSignalSpy back(d.view.get(), &ProviderDetail::back);
        clickAsUser(shown<QPushButton>(d.view.get(), QStringLiteral("back")));
        // The signal is sent during the click, so it is compared at once without waiting.
        QCOMPARE(back.size(), 1);
    }
};

QTEST_MAIN(TestProviderDetail)
#include "tst_provider_detail.moc"
