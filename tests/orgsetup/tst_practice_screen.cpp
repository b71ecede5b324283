// "My Practice": what an unverified practice shows, the owner's cards against another user's, the
// staff limit, the picture's size checked before anything is read, the week rebuilt and saved, and
// accepting a booking request: the patient found by phone or registered, the time in UTC, a failed
// step stopping the rest, and one chain however often "Accept" is pressed.
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "kit/kit_style.h"
#include "screens/orgsetup/practice_screen.h"
#include "support/fake_backend.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

// Runs the practice page against a scripted backend, from the first load to the bodies of the
// requests it sends. The practice record is built from a few switches, so one fixture serves
// verified and unverified practices, owners and other users, and different staff counts. Tests add
// the replies they need, wait for ready(), and then act as a user would; rules without a widget
// are checked directly on the screen's static functions. Expected times depend on the time zone
// set in initTestCase(), which runs before the tests. The booking tests follow a chain: search for
// the patient, register if needed, book, then mark the request handled.
QString practiceJson(bool operational, bool owner, const QString &staff = QStringLiteral(R"({"active": 3, "limit": 5})"))
{
    // The staff text goes in as raw JSON, which lets a test pass something other than an object.
    // One arg() call fills the three places in a single pass, so a percent sign inside the staff
    // text is not taken for another place.
    return QStringLiteral(R"({"tradingName": "Kireka Family Clinic", "status": "PENDING_LICENCE_REVIEW", "operational": %1, "isOwner": %2,
        "category": "GENERAL_PRACTICE", "licenceNumber": "", "licenceExpiry": "", "enabledSpecialties": "none", "approvedModules": [],
        "publicEnabled": false, "publicPath": "/p/kireka", "publicDescription": "Weekdays", "staff": %3, "siteId": "S1", "providerId": "P1"})")
        .arg(operational ? "true" : "false", owner ? "true" : "false", staff);
}

// The fields are destroyed from the last to the first: the screen, then the API it points to, then
// the backend behind that. Keep this order when adding fields.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<PracticeScreen> screen;

    // The defaults describe the common case: a verified practice, seen by its owner, with room for
    // two more staff.
    explicit Page(bool operational = true, bool owner = true, const QString &staff = QStringLiteral(R"({"active": 3, "limit": 5})"))
    {
        backend.reply("GET", "/api/practice/me", 200, json::parse(practiceJson(operational, owner, staff).toStdString()));
        // Prices arrive as text. The second one is not a number, to show what the page makes of
        // it.
        backend.reply("GET", "/api/service-catalog", 200, json::parse(R"([{"name": "Consultation", "price": "50000"}, {"name": "Odd", "price": "n/a"}])"));
        // This list is wrapped in "data", unlike the others here, and its second person has "name"
        // in place of "fullName".
        backend.reply("GET", "/api/users", 200, json::parse(R"({"data": [{"fullName": "Rita Apio", "role": "RECEPTION"}, {"name": "Old Name", "role": "NURSE"}]})"));
        // R1 names neither service nor date, R2 has a one-word name and no email, and R3 is
        // already booked. The tests pick the request whose gaps they need.
        backend.reply("GET", "/api/practice/booking-requests", 200, json::parse(R"([
            {"id": "R1", "name": "Grace Nakato", "phone": "+256772440011", "email": "grace@example.ug", "serviceName": "", "preferredDate": "", "status": "NEW"},
            {"id": "R2", "name": "Ssemakula", "phone": "+256701550022", "email": "", "serviceName": "Review", "preferredDate": "2026-12-01", "status": "NEW"},
            {"id": "R3", "name": "Done", "phone": "1", "status": "BOOKED"}])"));
        // Monday is the one day with hours, in slots of 20 minutes; the availability test builds
        // on both.
        backend.reply("GET", "/api/practice/setup", 200, json::parse(R"({"steps": [{"label": "Add services", "done": true, "optional": false},
            {"label": "Availability", "done": false, "optional": false}, {"label": "Public page", "done": true, "optional": true}],
            "availability": [{"dayOfWeek": 1, "startTime": "08:00", "endTime": "17:00", "slotMinutes": 20}]})"));
        backend.reply("GET", "/api/practice/seo-image", 200, json::parse(R"({"image": {"status": "REJECTED", "note": "too dark"}})"));
        api = backend.makeApi();
        screen = std::make_unique<PracticeScreen>(api.get());
        screen->resize(1100, 900);
        screen->show();
    }
    bool ready()
    {
        // The record and its card are both needed, and the card is shown for an unverified
        // practice too, so this wait suits every kind of page built here.
        if (!QTest::qWaitFor([this] { return screen->practice().has_value() && shown(screen.get(), QStringLiteral("practiceCard")); }))
            return false;
        // The page as laid out once the last request has been answered.
        return QTest::qWaitFor([this] { return !screen->findChild<QLabel *>(QStringLiteral("heading")) || screen->findChild<QLabel *>(QStringLiteral("heading"))->height() > 0; })
               && (QTest::qWait(50), true);
    }
    QList<FakeBackend::Request> sent(const char *method, const QString &path) { return backend.requestsTo(method, path); }
};

// Types the time into the accept dialog and confirms it.
void confirmTime(const QString &title, const QString &typed)
{
    QDialog *dialog = waitForDialog(title);
    QVERIFY(dialog);
    // The first line edit in the dialog is taken to be the time field, so another one placed
    // before it would receive the text instead.
    typeAsUser(dialog->findChild<QLineEdit *>(), typed);
    clickAsUser(buttonWithText(dialog, QStringLiteral("Confirm booking")));
}

} // namespace

class PracticeScreenTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("TZ", "Africa/Kampala"); // UTC+3, no daylight saving
        // Makes the C library read TZ again. Without the fixed zone, the UTC times expected below
        // would depend on the machine running the tests.
        tzset();
        qApp->setStyleSheet(KitStyle::styleSheet());
        startRecordingKitToasts();
    }

    void anUnverifiedPracticeShowsOnlyItsState()
    {
        Page p(false, true);
        QVERIFY(p.ready());
        // The status code is shown with its underscores turned into spaces, and the category below
        // gets the same treatment.
        QCOMPARE(shown<QLabel>(p.screen.get(), QStringLiteral("state"))->text(), QStringLiteral("PENDING LICENCE REVIEW"));
        QCOMPARE(shown<QLabel>(p.screen.get(), QStringLiteral("licence"))->text(), QStringLiteral("Category: GENERAL PRACTICE · Licence not recorded"));
        QVERIFY(shown<QLabel>(p.screen.get(), QStringLiteral("approved"))->text().endsWith(
            QStringLiteral("none yet. A clinical reviewer must approve each one before you can use it.")));
        QVERIFY(shown(p.screen.get(), QStringLiteral("notVerified")));
        // The card's name is passed as the message, so a failure tells which of the six was on
        // screen.
        for (const char *card : {"setupCard", "publicCard", "imageCard", "servicesCard", "staffCard", "requestsCard"})
            QVERIFY2(!shown(p.screen.get(), QString::fromLatin1(card)), card);
        // An absence cannot be waited for, so the page gets 100 ms in which an unwanted request
        // would show up in the log.
        QTest::qWait(100);
        QVERIFY(p.sent("GET", "/api/service-catalog").isEmpty());
    }

    void ownersAndOthers()
    {
        Page owner;
        QVERIFY(owner.ready());
        // The setup card depends on a request of its own, so it may come later than the practice
        // card that ready() waits for.
        QTRY_VERIFY(shown(owner.screen.get(), QStringLiteral("setupCard")));
        QCOMPARE(shown<QLabel>(shown(owner.screen.get(), QStringLiteral("setupCard")), QStringLiteral("heading"))->text(),
                 QStringLiteral("Set up your practice (2 of 2 steps done)"));
        // REJECTED is worded as "Not approved", with the reviewer's note in brackets.
        QCOMPARE(shown<QLabel>(owner.screen.get(), QStringLiteral("imageStatus"))->text(), QStringLiteral("Status: Not approved (too dark)"));
        QVERIFY(shown(owner.screen.get(), QStringLiteral("sendImage")));
        QVERIFY(showsText(shown(owner.screen.get(), QStringLiteral("staffCard")), QStringLiteral("Old Name · NURSE")));
        QVERIFY(showsText(shown(owner.screen.get(), QStringLiteral("servicesCard")), QStringLiteral("UGX 50,000")));
        // The price "n/a" ends up as 0, and the service is still listed.
        QVERIFY(showsText(shown(owner.screen.get(), QStringLiteral("servicesCard")), QStringLiteral("UGX 0")));
        // An empty service name reads as "any service", and the empty date leaves no part of its
        // own in the line.
        QVERIFY(showsText(shown(owner.screen.get(), QStringLiteral("request:R1")), QStringLiteral("Grace Nakato · +256772440011 · any service · NEW")));
        // R3 is still listed, but being booked it offers nothing to accept.
        QVERIFY(!shown(shown(owner.screen.get(), QStringLiteral("request:R3")), QStringLiteral("accept")));
        shoot(owner.screen.get(), "practice");

        Page other(true, false);
        QVERIFY(other.ready());
        // Waiting for the picture's status first gives the page time to fill, so the missing cards
        // below are not just late. It also shows that other users may see the status, though not
        // send a picture.
        QTRY_VERIFY(shown(other.screen.get(), QStringLiteral("imageStatus")));
        QVERIFY(!shown(other.screen.get(), QStringLiteral("setupCard")));
        QVERIFY(!shown(other.screen.get(), QStringLiteral("sendImage")));
        QVERIFY(!shown(other.screen.get(), QStringLiteral("addStaff")));
        QVERIFY(shown(other.screen.get(), QStringLiteral("addService")));
        // For someone who is not the owner the setup is not even requested, so hiding the card is
        // not the whole rule.
        QVERIFY(other.sent("GET", "/api/practice/setup").isEmpty());
    }

    // Room means an active count below a known limit: 3 of 5 allows another, 5 of 5 does not. With
    // no limit, or with staff that is not an object, the missing numbers stay blank in the heading
    // and the button is disabled.
    void addStaffWhileThereIsRoom_data()
    {
        QTest::addColumn<QString>("staff");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("3 of 5") << R"({"active": 3, "limit": 5})" << "Staff (3 of 5)" << true;
        QTest::newRow("5 of 5") << R"({"active": 5, "limit": 5})" << "Staff (5 of 5)" << false;
        // The default argument of Page is bypassed here: the row's text replaces the whole staff
        // value, so the limit is truly absent and not null.
        QTest::newRow("no limit") << R"({"active": 3})" << "Staff (3 of )" << false;
        QTest::newRow("not an object") << R"("many")" << "Staff ( of )" << false;
    }
    void addStaffWhileThereIsRoom()
    {
        QFETCH(QString, staff);
        QFETCH(QString, heading);
        QFETCH(bool, enabled);
        Page p(true, true, staff);
        QVERIFY(p.ready());
        QWidget *card = shown(p.screen.get(), QStringLiteral("staffCard"));
        QCOMPARE(shown<QLabel>(card, QStringLiteral("heading"))->text(), heading);
        QCOMPARE(shown<QPushButton>(card, QStringLiteral("addStaff"))->isEnabled(), enabled);
    }

    // weekFrom() returns the week and also writes the slot length through its second argument, so
    // both results are checked after each call.
    void theWeekIsRebuiltFromTheSetup()
    {
        int length = 45;
        // Day 2 comes twice and the lengths differ, to show which entry wins: the length is taken
        // from the first entry, the hours of a day from its last. The length "15" is text and is
        // still read, while the day "3" as text is not.
        const json::value entries = json::parse(R"([{"dayOfWeek": 2, "startTime": "08:00", "endTime": "12:00", "slotMinutes": "15"},
                                                    {"dayOfWeek": "3", "startTime": "07:00", "endTime": "09:00", "slotMinutes": 60},
                                                    {"dayOfWeek": 2, "startTime": "13:00", "endTime": "18:00", "slotMinutes": 10}])");
        PracticeScreen::Week week = PracticeScreen::weekFrom(&entries, length);
        QCOMPARE(length, 15); // the first entry's
        QVERIFY(week[2].on);
        QCOMPARE(week[2].start, QStringLiteral("13:00")); // the last entry of the day
        QVERIFY(!week[3].on); // a day given as text matches none
        // Day 0 has no entry, so it keeps the default start.
        QCOMPARE(week[0].start, QStringLiteral("09:00"));
        const json::value none = json::array();
        // Set back to 45 so that the next call can show that an empty list leaves the caller's
        // length alone.
        length = 45;
        week = PracticeScreen::weekFrom(&none, length);
        QCOMPARE(length, 45);
        QVERIFY(std::none_of(week.begin(), week.end(), [](const PracticeScreen::Day &d) { return d.on; }));
        // Days that are off are left out, so a week with none on becomes an empty array.
        QCOMPARE(PracticeScreen::daysOf(week, 30), json::array());
    }

    void savingTheWeekSendsTheDaysThatAreOn()
    {
        Page p;
        p.backend.reply("PUT", "/api/practice/availability", 200, json::object());
        QVERIFY(p.ready());
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("day:5")));
        // The length comes from the setup's Monday entry and is then used for the whole week.
        QCOMPARE(p.screen->length(), 20);
        // The time buttons of a day that is off are disabled; switching Friday on must enable
        // them.
        QVERIFY(!shown<QPushButton>(p.screen.get(), QStringLiteral("start:5"))->isEnabled());
        clickAsUser(shown(p.screen.get(), QStringLiteral("day:5")));
        QTRY_VERIFY(p.screen->week()[5].on && shown<QPushButton>(p.screen.get(), QStringLiteral("start:5"))->isEnabled());
        clickAsUser(shown(p.screen.get(), QStringLiteral("saveAvailability")));
        QTRY_COMPARE(p.sent("PUT", "/api/practice/availability").size(), 1);
        // Monday keeps its hours from the setup, Friday gets the default 09:00 to 17:00, and both
        // carry the shared 20 minutes. The five days that are off are not sent.
        QCOMPARE(p.sent("PUT", "/api/practice/availability")[0].jsonText(),
                 QStringLiteral(R"({"days":[{"dayOfWeek":1,"startTime":"08:00","endTime":"17:00","slotMinutes":20},)"
                                R"({"dayOfWeek":5,"startTime":"09:00","endTime":"17:00","slotMinutes":20}]})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Availability saved"));
    }

    void thePictureIsMeasuredBeforeItIsRead_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("sent");
        // 921,600 bytes is 900 times 1024 and is still accepted; one byte more is refused.
        QTest::newRow("921,600") << 921'600 << true;
        QTest::newRow("921,601") << 921'601 << false;
    }
    void thePictureIsMeasuredBeforeItIsRead()
    {
        QFETCH(int, bytes);
        QFETCH(bool, sent);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("front.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content is filler and no real picture, so the two rows differ in nothing but size.
        file.write(QByteArray(bytes, 'x'));
        // Closing writes out what is buffered, so the size on disk is right before the page
        // measures it.
        file.close();
        // The picker is shared by the whole process. It is installed before the click, so that
        // choosing a file returns this path without opening a native dialog.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(path));
        Page p;
        p.backend.reply("POST", "/api/practice/seo-image", 201, json::object());
        QVERIFY(p.ready());
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("imageAlt")));
        typeAsUser(shown(p.screen.get(), QStringLiteral("imageAlt")), QStringLiteral("Front desk"));
        clickAsUser(shown(p.screen.get(), QStringLiteral("sendImage")));
        if (sent) {
            QTRY_COMPARE(p.sent("POST", "/api/practice/seo-image").size(), 1);
            const json::value body = json::parse(p.sent("POST", "/api/practice/seo-image")[0].jsonText().toStdString());
            QCOMPARE(J(body)["alt"].str(), QStringLiteral("Front desk"));
            // Decoding the text and comparing lengths shows that the file was sent whole. The
            // base64 text itself is about a third longer than the file.
            QCOMPARE(QByteArray::fromBase64(J(body)["contentBase64"].str().toLatin1()).size(), bytes);
            QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Image sent for platform review"));
        } else {
            QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Image not uploaded: use a JPEG, PNG or WebP under 900 KB."));
            // The toast has already been seen here, so the refusal is complete and no upload
            // should follow it.
            QVERIFY(p.sent("POST", "/api/practice/seo-image").isEmpty());
        }
        QCOMPARE(FakePicker::lastExtensions, QStringList({"jpg", "jpeg", "png", "webp"}));
        // Takes the fake out again, so that later tests do not pick a file from a temporary folder
        // that is gone.
        PlatformServices::setFilePicker(nullptr);
    }

    void switchingThePageOnSavesTheTypedDescription()
    {
        Page p;
        p.backend.reply("PATCH", "/api/practice/me", 200, json::object());
        QVERIFY(p.ready());
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("publicDescription")));
        // The new text is typed and not saved separately: the switch has to carry it along.
        replaceAsUser(shown(p.screen.get(), QStringLiteral("publicDescription")), QStringLiteral("Weekdays and Saturdays"));
        clickAsUser(shown(p.screen.get(), QStringLiteral("switchPage")));
        QTRY_COMPARE(p.sent("PATCH", "/api/practice/me").size(), 1);
        // The record starts with publicEnabled false, so the button sends true. Both fields go in
        // one request, so the page does not go public with the old description.
        QCOMPARE(p.sent("PATCH", "/api/practice/me")[0].jsonText(),
                 QStringLiteral(R"({"publicEnabled":true,"publicDescription":"Weekdays and Saturdays"})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Page switched on"));
    }

    void acceptingReusesAPatientByPhoneAndBooksInUtc()
    {
        Page p;
        // The first patient's number ends in a blank and must not match; the second is equal to
        // the request's and is the one used. Taking the first search result would book for the
        // wrong person.
        p.backend.reply("GET", "/api/patients", 200, json::parse(R"([{"id": "X", "phone": "+256772440011 "}, {"id": "PT1", "phone": "+256772440011"}])"));
        // The delay holds the chain open for 300 ms, long enough to look at the buttons and to try
        // a second accept.
        p.backend.reply("POST", "/api/appointments", 201, json::parse(R"({"id": "A1"})")).delay(300);
        p.backend.reply("POST", "/api/practice/booking-requests/R1/handle", 200, json::object());
        QVERIFY(p.ready());
        auto *accept = shown<QPushButton>(shown(p.screen.get(), QStringLiteral("request:R1")), QStringLiteral("accept"));
        clickAsUser(accept);
        confirmTime(QStringLiteral("Appointment time for Grace Nakato"), QStringLiteral("2026-12-01 09:30"));
        // Held until the chain and the reload have ended: a second press books nothing more.
        QTRY_VERIFY(p.screen->handling(QStringLiteral("R1")));
        QVERIFY(!shown<QPushButton>(shown(p.screen.get(), QStringLiteral("request:R1")), QStringLiteral("accept"))->isEnabled());
        QVERIFY(!shown<QPushButton>(shown(p.screen.get(), QStringLiteral("request:R1")), QStringLiteral("decline"))->isEnabled());
        // Calls the handler directly, since the disabled button no longer lets a click through.
        // The id is the same, so the guard inside _accept() itself has to stop it.
        spawn(p.screen.get(), p.screen->_accept(json::parse(R"({"id": "R1", "name": "Grace Nakato", "phone": "+256772440011"})").as_object()));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Booked. The patient is registered and the appointment is in Appointments."));
        QTRY_VERIFY(!p.screen->handling(QStringLiteral("R1")));
        // The search uses the full number, and its plus sign has to survive the trip through the
        // query.
        QCOMPARE(p.sent("GET", "/api/patients").first().queryValue(QStringLiteral("q")), std::optional<QString>(QStringLiteral("+256772440011")));
        QVERIFY(p.sent("POST", "/api/patients").isEmpty());
        QCOMPARE(p.sent("POST", "/api/appointments").size(), 1);
        // 09:30 at UTC+3 is 06:30 in UTC. Site and provider come from the practice record, and the
        // reason ends after the colon because R1 names no service.
        QCOMPARE(p.sent("POST", "/api/appointments")[0].jsonText(),
                 QStringLiteral(R"({"patientId":"PT1","siteId":"S1","providerId":"P1","appointmentType":"IN_PERSON",)"
                                R"("scheduledFor":"2026-12-01T06:30:00.000Z","reason":"Requested: "})"));
        QCOMPARE(p.sent("POST", "/api/practice/booking-requests/R1/handle").size(), 1);
        // A1 is the id from the booking's answer, so this request cannot be sent before the
        // booking has succeeded.
        QCOMPARE(p.sent("POST", "/api/practice/booking-requests/R1/handle")[0].jsonText(), QStringLiteral(R"({"action":"BOOK","appointmentId":"A1"})"));
    }

    void aNewPatientIsRegisteredAndAFailedBookingStopsTheChain()
    {
        Page p;
        // An empty search result is what leads to registering the patient.
        p.backend.reply("GET", "/api/patients", 200, json::array());
        p.backend.reply("POST", "/api/patients", 201, json::parse(R"({"id": "NEW1"})"));
        p.backend.reply("POST", "/api/appointments", 409, json::parse(R"({"message": "The provider is not available then."})"));
        QVERIFY(p.ready());
        clickAsUser(shown(shown(p.screen.get(), QStringLiteral("request:R2")), QStringLiteral("accept")));
        confirmTime(QStringLiteral("Appointment time for Ssemakula"), QStringLiteral("2026-12-02"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Error: The provider is not available then."));
        // A one-word name becomes the first name, with a dash as the last name. The empty email is
        // left out of the body.
        QCOMPARE(p.sent("POST", "/api/patients")[0].jsonText(),
                 QStringLiteral(R"({"firstName":"Ssemakula","lastName":"-","sex":"UNKNOWN","phone":"+256701550022"})"));
        const json::value booking = json::parse(p.sent("POST", "/api/appointments")[0].jsonText().toStdString());
        // Midnight on 2 December at UTC+3 is 21:00 on 1 December in UTC, so the date itself
        // changes.
        QCOMPARE(J(booking)["scheduledFor"].str(), QStringLiteral("2026-12-01T21:00:00.000Z")); // a date alone: local midnight
        // The toast shows the error but not that the chain has ended, so a wrongly sent last step
        // gets 200 ms to appear.
        QTest::qWait(200);
        QVERIFY(p.sent("POST", "/api/practice/booking-requests/R2/handle").isEmpty());
        QTRY_VERIFY(!p.screen->handling(QStringLiteral("R2")));
        // A failure must release the request as well, or it could not be accepted again with
        // another time.
        QVERIFY(shown<QPushButton>(shown(p.screen.get(), QStringLiteral("request:R2")), QStringLiteral("accept"))->isEnabled());
    }

    void namesAndTypedTimes()
    {
        // Outer blanks are dropped and inner runs shrink to one; the first word is the first name
        // and the rest the last name.
        QCOMPARE(PracticeScreen::nameParts(QStringLiteral("  Grace   Nakato Auma ")), qMakePair(QStringLiteral("Grace"), QStringLiteral("Nakato Auma")));
        QCOMPARE(PracticeScreen::nameParts(QStringLiteral("Ssemakula")), qMakePair(QStringLiteral("Ssemakula"), QStringLiteral("-")));
        QVERIFY(!PracticeScreen::typedTime(QStringLiteral("tomorrow at nine")).isValid());
        // The form is right but the day does not exist: it is refused, not moved on into March.
        QVERIFY(!PracticeScreen::typedTime(QStringLiteral("2026-02-30 09:00")).isValid());
        Page p;
        QVERIFY(p.ready());
        clickAsUser(shown(shown(p.screen.get(), QStringLiteral("request:R2")), QStringLiteral("accept")));
        confirmTime(QStringLiteral("Appointment time for Ssemakula"), QStringLiteral("1 Dec 9:30"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Enter the time like 2026-12-01 09:30"));
        // The time is checked before the chain starts, so a typing error cannot leave a newly
        // registered patient without an appointment.
        QVERIFY(p.sent("GET", "/api/patients").isEmpty());
    }
};

// Creates the application and runs the slots of the class; the moc include has to stay in this
// file, next to the class it serves.
QTEST_MAIN(PracticeScreenTest)
#include "tst_practice_screen.moc"
