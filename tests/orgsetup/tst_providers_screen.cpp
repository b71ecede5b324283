// The providers page: the first site's providers without a press, the add and schedule dialogs'
// bodies, the 14-day period in UTC, one slot generation per press, and another provider (or site)
// never showing what was loaded for the one before.
#include "kit/kit_style.h"
#include "kit/list_row.h"
#include "core/json_view.h"
#include "screens/orgsetup/providers_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QToolButton>
#include <QtTest>

namespace {

// Drives ProvidersScreen with simulated clicks and typing against a FakeBackend that answers by
// method and path, then checks the visible widgets, the toasts and the requests that were sent.
// Page serves the small JSON lists defined here, while RecordedPage serves recorded replies. Both
// register their replies before creating the screen, because it starts loading by itself. A test
// that needs another answer registers it again for the same path, and it must do so before the
// step that sends that request.
const char *kSites = R"([{"id": "S1", "name": "Main Hospital", "organizationId": "ORG"},
                         {"id": "S2", "name": "Kireka Clinic", "organizationId": "ORG"}])";
// P1 leaves out isActive and P2 sets it to false, so the pair covers both status labels. Both
// belong to S1, the site that is loaded first.
const char *kProviders = R"([{"id": "P1", "displayName": "Dr. Nambi", "providerType": "DOCTOR", "siteId": "S1"},
                             {"id": "P2", "displayName": "Nurse Auma", "providerType": "NURSE", "isActive": false, "siteId": "S1"}])";
// The day is a number in H1 and text in H2. The page has to read both forms, and "3" must show as
// Wed.
const char *kSchedules = R"([{"id": "H1", "dayOfWeek": 1, "startTime": "08:00", "endTime": "17:00", "slotMinutes": 20},
                             {"id": "H2", "dayOfWeek": "3", "startTime": "09:00", "endTime": "12:00", "slotMinutes": 30}])";

// Member order matters here. Members are destroyed in reverse, so the screen goes before the api
// whose raw pointer it was given, and the backend goes last.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ProvidersScreen> screen;

    // The replies are in place before open() because the screen asks for its data without a press.
    // Passing "[]" as sites gives a page with no site to choose.
    explicit Page(const char *sites = kSites, bool open = true)
    {
        backend.reply("GET", "/api/sites", 200, json::parse(sites));
        backend.reply("GET", "/api/departments", 200, json::parse(R"([{"id": "D1", "name": "Surgery"}, {"id": "D2", "name": "Outpatients"}])"));
        backend.reply("GET", "/api/admin/providers", 200, json::parse(kProviders));
        backend.reply("GET", "/api/admin/providers/P1/schedules", 200, json::parse(kSchedules));
        backend.reply("GET", "/api/admin/providers/P2/schedules", 200, json::array());
        if (open)
            this->open();
    }
    // The api has to exist first, since the screen is built on a raw pointer to it.
    void open()
    {
        api = backend.makeApi();
        screen = std::make_unique<ProvidersScreen>(api.get());
        screen->resize(1100, 760);
        screen->show();
    }
    // Runs the event loop until P2's card is visible, and returns false if the wait times out.
    // Callers wrap it in QVERIFY, so a page that never loads stops the test before any widget is
    // looked up.
    bool ready()
    {
        return QTest::qWaitFor([this] { return shown(screen.get(), QStringLiteral("provider:P2")) != nullptr; });
    }
    // Clicks the row inside the provider's card and waits only for selectedId() to change. The
    // schedules may still be on their way when it returns, so a test that needs them must wait for
    // them itself.
    bool select(const QString &id)
    {
        QWidget *card = shown(screen.get(), QStringLiteral("provider:") + id);
        if (!card)
            return false;
        clickAsUser(card->findChild<ListRow *>());
        return QTest::qWaitFor([this, id] { return screen->selectedId() == id; });
    }
    // Lists the matching requests so far. The path is given without its query, so requests for
    // different sites are counted together; a test reads rawQuery to see which site was asked for.
    QList<FakeBackend::Request> sent(const char *method, const QString &path) { return backend.requestsTo(method, path); }
};

// The page over the seeded stand-in's replies, `departments` naming the recorded departments
// reply, once its first provider shows (the providers are read once the departments are in).
struct RecordedPage
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ProvidersScreen> screen;
    // Holds the outcome of the constructor's wait, since a constructor cannot return it. Tests
    // check it before using the screen.
    bool ready = false;

    explicit RecordedPage(const QString &departments)
    {
        backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        backend.replyRecorded("GET", "/api/departments", departments);
        backend.replyRecorded("GET", "/api/admin/providers", QStringLiteral("orgsetup-providers"));
        backend.replyRecorded("GET", "/api/admin/providers/demo-prov-main-okello/schedules", QStringLiteral("orgsetup-provider-schedules"));
        api = backend.makeApi();
        screen = std::make_unique<ProvidersScreen>(api.get());
        screen->resize(1100, 760);
        screen->show();
        ready = QTest::qWaitFor([this] { return shown(screen.get(), QStringLiteral("provider:demo-prov-main-okello")) != nullptr; });
    }
};

// Takes a whole JSON member rather than a value, so a row can change the type of dayOfWeek or
// leave it out. For example, "dayOfWeek": 9 becomes {"id": "H", "dayOfWeek": 9}.
json::object scheduleWithDay(const char *day)
{
    return json::parse(QStringLiteral(R"({"id": "H", %1})").arg(QString::fromUtf8(day)).toStdString()).as_object();
}

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase and the _data slots that
// supply rows. Every test that needs a screen builds its own Page or RecordedPage, so replies,
// selection and request counts do not carry over.
class ProvidersScreenTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the application-wide style sheet is set
    // before any screen is created.
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        startRecordingKitToasts();
    }

    void firstSiteIsLoadedAndAProviderShowsItsWeek()
    {
        Page p;
        QVERIFY(p.ready());
        // The query proves that the first site in the reply was chosen, as nothing has been
        // clicked yet.
        QCOMPARE(p.sent("GET", "/api/admin/providers").first().rawQuery, QStringLiteral("site_id=S1"));
        QCOMPARE(shown<QLabel>(p.screen.get(), QStringLiteral("providerCount"))->text(), QStringLiteral("Providers (2)"));
        QVERIFY(showsText(p.screen.get(), QStringLiteral("Select a provider to view details and schedules")));
        QVERIFY(p.select(QStringLiteral("P1")));
        // Selection completes before the schedules arrive, so this waits for the second row before
        // reading its labels.
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("schedule:H2")));
        QWidget *detail = shown(p.screen.get(), QStringLiteral("providerDetail"));
        QCOMPARE(shown<QLabel>(detail, QStringLiteral("status"))->text(), QStringLiteral("Active")); // isActive missing
        QWidget *wed = shown(p.screen.get(), QStringLiteral("schedule:H2"));
        QCOMPARE(shown<QLabel>(wed, QStringLiteral("day"))->text(), QStringLiteral("Wed"));
        QCOMPARE(shown<QLabel>(wed, QStringLiteral("hours"))->text(), QStringLiteral("09:00 – 12:00"));
        QCOMPARE(shown<QLabel>(wed, QStringLiteral("slots"))->text(), QStringLiteral("(30 min slots)"));
        shoot(p.screen.get(), "providers");
        // P2's schedules reply is an empty array, which must replace P1's rows with the empty
        // text.
        QVERIFY(p.select(QStringLiteral("P2")));
        QTRY_VERIFY(showsText(p.screen.get(), QStringLiteral("No schedules configured.")));
        QCOMPARE(shown<QLabel>(shown(p.screen.get(), QStringLiteral("providerDetail")), QStringLiteral("status"))->text(),
                 QStringLiteral("Inactive"));
    }

    // Days count from Sunday as 0. Numbers outside 0 to 6 are held to the nearer end, so 9 becomes
    // 6 (Sat) and -1 becomes 0 (Sun). A fraction is cut rather than rounded, so 2.9 becomes 2
    // (Tue). A missing or unreadable day falls back to 0.
    void dayLabels_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("label");
        QTest::newRow("text 3") << R"("dayOfWeek": "3")" << "Wed";
        QTest::newRow("9 held to Saturday") << R"("dayOfWeek": 9)" << "Sat";
        QTest::newRow("-1 held to Sunday") << R"("dayOfWeek": -1)" << "Sun";
        QTest::newRow("missing") << R"("x": 1)" << "Sun";
        QTest::newRow("not a number") << R"("dayOfWeek": "Monday")" << "Sun";
        QTest::newRow("fraction dropped") << R"("dayOfWeek": 2.9)" << "Tue";
    }
    void dayLabels()
    {
        QFETCH(QString, day);
        QFETCH(QString, label);
        QCOMPARE(ProvidersScreen::dayLabel(scheduleWithDay(day.toUtf8().constData())), label);
    }

    void withoutSitesNothingIsLoadedOrAdded()
    {
        Page p("[]");
        // The departments are requested even when there is no site; only the provider list depends
        // on one.
        QTRY_VERIFY(!p.sent("GET", "/api/departments").isEmpty());
        QTRY_VERIFY(showsText(p.screen.get(), QStringLiteral("No providers found for this site.")));
        QCOMPARE(shown<QLabel>(p.screen.get(), QStringLiteral("providerCount"))->text(), QStringLiteral("Providers (0)"));
        QVERIFY(!shown<QPushButton>(p.screen.get(), QStringLiteral("addProvider"))->isEnabled());
        // Gives an unwanted provider request time to appear, as the check below would otherwise
        // pass simply by running too early.
        QTest::qWait(100);
        QVERIFY(p.sent("GET", "/api/admin/providers").isEmpty());
    }

    void addProviderSendsTheChosenSiteAndItsOrganisation()
    {
        Page p;
        p.backend.reply("POST", "/api/admin/providers", 201, json::object());
        QVERIFY(p.ready());
        clickAsUser(shown(p.screen.get(), QStringLiteral("addProvider")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add Provider"));
        QVERIFY(dialog);
        QVERIFY(showsText(dialog, QStringLiteral("Create a new provider for the selected site.")));
        QPushButton *save = dialogButton(dialog, QStringLiteral("Save Provider"));
        // The trailing space is deliberate input: the expected body further down carries the name
        // exactly as typed, untrimmed.
        typeAsUser(shown(dialog, QStringLiteral("displayName")), QStringLiteral("Dr. Okot "));
        QVERIFY(!save->isEnabled()); // no department yet
        auto *type = shown<QComboBox>(dialog, QStringLiteral("providerType"));
        // Looks the entry up by its stored code, which is what the request sends, so the test does
        // not depend on the visible label or the order of the list.
        type->setCurrentIndex(type->findData(QStringLiteral("DENTIST")));
        auto *dept = shown<QComboBox>(dialog, QStringLiteral("department"));
        dept->setCurrentIndex(dept->findData(QStringLiteral("D1")));
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Save Provider"))->isEnabled());
        // Counted just before saving, so that loads + 1 below means exactly one reload followed
        // the successful add.
        const qsizetype loads = p.sent("GET", "/api/admin/providers").size();
        clickAsUser(dialogButton(dialog, QStringLiteral("Save Provider")));
        QTRY_COMPARE(p.sent("POST", "/api/admin/providers").size(), 1);
        QCOMPARE(p.sent("POST", "/api/admin/providers")[0].jsonText(),
                 QStringLiteral(R"({"displayName":"Dr. Okot ","providerType":"DENTIST","departmentId":"D1","specialtyId":"","siteId":"S1","organizationId":"ORG"})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Provider added"));
        QTRY_COMPARE(p.sent("GET", "/api/admin/providers").size(), loads + 1);
    }

    // Each row gives the text for the minutes field and the body expected from it. Only
    // slotMinutes varies; the day and hours stay at the dialog's own starting values. Typing 15
    // sends 15, while text that is not a number, or an emptied field, sends 20.
    void scheduleDialogBodies_data()
    {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("body");
        const QString untouched = QStringLiteral(R"({"dayOfWeek":1,"startTime":"08:00","endTime":"17:00","slotMinutes":%1})");
        QTest::newRow("untouched") << QString() << untouched.arg(20);
        QTest::newRow("typed 15") << QStringLiteral("15") << untouched.arg(15);
        QTest::newRow("abc is 20") << QStringLiteral("abc") << untouched.arg(20);
        QTest::newRow("empty is 20") << QStringLiteral("") << untouched.arg(20);
    }
    void scheduleDialogBodies()
    {
        QFETCH(QString, minutes);
        QFETCH(QString, body);
        Page p;
        p.backend.reply("POST", "/api/admin/providers/P1/schedules", 201, json::object());
        QVERIFY(p.ready());
        QVERIFY(p.select(QStringLiteral("P1")));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("addSchedule")));
        clickAsUser(shown(p.screen.get(), QStringLiteral("addSchedule")));
        QDialog *dialog = waitForDialog(QStringLiteral("Add Schedule"));
        QVERIFY(dialog);
        // The untouched row must skip the typing. Its minutes value is a null string, and entering
        // that would clear the field and repeat the "empty" case instead of testing the dialog's
        // starting value.
        if (!QTest::currentDataTag() || QString::fromUtf8(QTest::currentDataTag()) != QLatin1String("untouched"))
            replaceAsUser(shown(dialog, QStringLiteral("slotMinutes")), minutes);
        // Taken after the selection's own load was requested, so the increase checked at the end
        // comes from saving the schedule.
        const qsizetype loads = p.sent("GET", "/api/admin/providers/P1/schedules").size();
        clickAsUser(dialogButton(dialog, QStringLiteral("Save Schedule")));
        QTRY_COMPARE(p.sent("POST", "/api/admin/providers/P1/schedules").size(), 1);
        QCOMPARE(p.sent("POST", "/api/admin/providers/P1/schedules")[0].jsonText(), body);
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Schedule added"));
        QTRY_COMPARE(p.sent("GET", "/api/admin/providers/P1/schedules").size(), loads + 1);
    }

    // The start is the given moment in UTC and the end is 14 × 86,400 = 1,209,600 seconds later.
    // London is on UTC on 28 March, so 23:30 stays 23:30Z. Its clocks go forward the next night,
    // so adding 14 calendar days in local time would end at 22:30Z instead of 23:30Z.
    void slotPeriodIsFourteenTimesTwentyFourHoursInUtc()
    {
        // 23:30 on the evening before a daylight-saving change, where one is kept: still exactly
        // 1,209,600 s apart.
        const QDateTime late(QDate(2026, 3, 28), QTime(23, 30), QTimeZone("Europe/London"));
        const auto [start, end] = ProvidersScreen::slotPeriod(late);
        QCOMPARE(start, QStringLiteral("2026-03-28T23:30:00.000Z"));
        QCOMPARE(end, QStringLiteral("2026-04-11T23:30:00.000Z"));
        // Kampala is three hours ahead of UTC, so 23:30:05.250 becomes 20:30:05.250Z, with the
        // milliseconds kept.
        const QDateTime kampala(QDate(2026, 12, 1), QTime(23, 30, 5, 250), QTimeZone("Africa/Kampala"));
        const auto [from, to] = ProvidersScreen::slotPeriod(kampala);
        QCOMPARE(from, QStringLiteral("2026-12-01T20:30:05.250Z"));
        QCOMPARE(QDateTime::fromString(from, Qt::ISODateWithMs).secsTo(QDateTime::fromString(to, Qt::ISODateWithMs)), 1'209'600);
    }

    void generateSlotsOncePerPressForItsOwnRow()
    {
        Page p;
        // The 400 ms delay keeps the request open long enough to see the button disabled and to
        // press it a second time.
        p.backend.reply("POST", "/api/admin/providers/P2/generate-slots", 200, json::parse(R"({"created": 27})")).delay(400);
        QVERIFY(p.ready());
        // Fixes the time so the body can be compared exactly: 09:00 in Kampala is 06:00Z, and the
        // end falls at the same UTC time on 15 December. It has to be set before the press.
        p.screen->setClockForTests([] { return QDateTime(QDate(2026, 12, 1), QTime(9, 0), QTimeZone("Africa/Kampala")); });
        auto *generate = shown<QToolButton>(shown(p.screen.get(), QStringLiteral("provider:P2")), QStringLiteral("generateSlots"));
        QCOMPARE(generate->toolTip(), QStringLiteral("Generate Slots"));
        clickAsUser(generate);
        QTRY_VERIFY(!generate->isEnabled()); // held until the answer
        // Adding a provider is held back too while the generation is running.
        QVERIFY(!shown<QPushButton>(p.screen.get(), QStringLiteral("addProvider"))->isEnabled());
        // A second press while the first is still unanswered. It must send nothing, which the
        // request count after the toast confirms.
        QTest::mouseClick(generate, Qt::LeftButton);
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Slots generated for next 14 days"));
        QCOMPARE(p.sent("POST", "/api/admin/providers/P2/generate-slots").size(), 1);
        QCOMPARE(p.sent("POST", "/api/admin/providers/P2/generate-slots")[0].jsonText(),
                 QStringLiteral(R"({"startDate":"2026-12-01T06:00:00.000Z","endDate":"2026-12-15T06:00:00.000Z"})"));
        QTRY_VERIFY(generate->isEnabled());
        QCOMPARE(p.screen->selectedId(), QString()); // the row's own provider, not selected
    }

    void anotherProviderNeverShowsThePreviousOnesSchedules()
    {
        Page p;
        // The page is already open, but schedules are requested only on selection, so these
        // replies still arrive in time to be used. P2's load fails on purpose: it brings no rows
        // of its own that could cover up P1's late ones.
        p.backend.reply("GET", "/api/admin/providers/P1/schedules", 200, json::parse(kSchedules)).delay(600);
        p.backend.reply("GET", "/api/admin/providers/P2/schedules", 500, json::parse(R"({"message": "down"})"));
        QVERIFY(p.ready());
        QVERIFY(p.select(QStringLiteral("P1")));
        QVERIFY(p.select(QStringLiteral("P2")));
        QTRY_COMPARE(p.sent("GET", "/api/admin/providers/P2/schedules").size(), 1);
        // At 900 ms this outlasts the 600 ms delay, so the checks below run after P1's answer has
        // come in.
        QTest::qWait(900); // P1's answer arrives late
        QVERIFY(p.screen->schedules().empty());
        QVERIFY(!shown(p.screen.get(), QStringLiteral("schedule:H1")));
        QVERIFY(showsText(p.screen.get(), QStringLiteral("No schedules configured.")));
    }

    // Two provider lists are in flight at once, and the older one arrives last. The list for S2
    // must stay when the slow answer for S1 finally comes.
    void aStaleSitesProvidersAreDropped()
    {
        Page p;
        QVERIFY(p.ready());
        // Registered after the first load so that load does not use up the slow answer. The next
        // request gets the two S1 providers after 600 ms, and the one after that gets P9 at once.
        p.backend.reply("GET", "/api/admin/providers", 200, json::parse(kProviders)).delay(600)
            .then(200, json::parse(R"([{"id": "P9", "displayName": "Dr. Clinic", "providerType": "DOCTOR", "siteId": "S2"}])"));
        p.screen->chooseSite(QStringLiteral("S1"));
        // The first load plus this reload make two. Waiting for the second request ensures that S1
        // takes the slow answer before S2 asks for its own.
        QTRY_COMPARE(p.sent("GET", "/api/admin/providers").size(), 2);
        p.screen->chooseSite(QStringLiteral("S2"));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("provider:P9")));
        // Waits past the 600 ms delay and then checks again, since P9 was already showing before
        // the late answer was due.
        QTest::qWait(800);
        QVERIFY(shown(p.screen.get(), QStringLiteral("provider:P9")));
        QVERIFY(!shown(p.screen.get(), QStringLiteral("provider:P1")));
        QCOMPARE(p.screen->siteId(), QStringLiteral("S2"));
    }

    // Deleting P2 must leave P1 selected, and only deleting P1 itself clears the detail. The list
    // reply still names both providers afterwards, so the detail cannot be cleared merely because
    // P1 is missing from a reload.
    void deletingTheSelectedProviderClearsTheDetail()
    {
        Page p;
        p.backend.reply("DELETE", "/api/admin/providers/P1", 200, json::object());
        p.backend.reply("DELETE", "/api/admin/providers/P2", 200, json::object());
        QVERIFY(p.ready());
        QVERIFY(p.select(QStringLiteral("P1")));
        clickAsUser(shown<QToolButton>(shown(p.screen.get(), QStringLiteral("provider:P2")), QStringLiteral("delete")));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Provider deleted"));
        QCOMPARE(p.screen->selectedId(), QStringLiteral("P1"));
        clickAsUser(shown<QToolButton>(shown(p.screen.get(), QStringLiteral("provider:P1")), QStringLiteral("delete")));
        // Waits on the detail text rather than the toast, because the last toast already reads
        // "Provider deleted" from the first deletion.
        QTRY_VERIFY(showsText(p.screen.get(), QStringLiteral("Select a provider to view details and schedules")));
        QCOMPARE(p.sent("DELETE", "/api/admin/providers/P1").size(), 1);
    }

    void theSeededOrganisationsProvidersAndWeek()
    {
        RecordedPage page(QStringLiteral("orgsetup-departments"));
        QVERIFY(page.ready);
        ProvidersScreen &screen = *page.screen;
        QWidget *card = shown(&screen, QStringLiteral("provider:demo-prov-main-okello"));
        QVERIFY(card);
        // The expected count is read from the same recorded reply the page was given, so recording
        // a different number of providers does not break this check.
        const json::value recorded = FakeBackend::recorded(QStringLiteral("orgsetup-providers"));
        QCOMPARE(shown<QLabel>(&screen, QStringLiteral("providerCount"))->text(),
                 QStringLiteral("Providers (%1)").arg(J(recorded).size()));
        clickAsUser(card->findChild<ListRow *>());
        // The week must hold five schedules, and the labels compared below must also come in order
        // from Monday to Friday.
        QTRY_COMPARE(screen.schedules().size(), std::size_t(5));
        QStringList days;
        for (const json::object &s : screen.schedules())
            days << ProvidersScreen::dayLabel(s);
        QCOMPARE(days, QStringList({"Mon", "Tue", "Wed", "Thu", "Fri"}));
        QVERIFY(showsText(shown(&screen, QStringLiteral("providerDetail")), QStringLiteral("Dr Samuel Okello")));
    }

    // The departments come for every site at once, the hospital and the clinic made from its
    // template each with its own "General OPD": a new provider is offered the chosen site's, each
    // name once.
    void aNewProviderIsOfferedTheChosenSitesDepartments()
    {
        RecordedPage page(QStringLiteral("orgsetup-departments-all"));
        QVERIFY(page.ready);
        ProvidersScreen &screen = *page.screen;
        // Maps each department id to its site, while namesAt keeps each site's department names in
        // reply order. Together they give the expected contents of the dialog for every site.
        QHash<QString, QString> siteOf;
        QHash<QString, QStringList> namesAt;
        for (const json::object &d : recorded::list(QStringLiteral("orgsetup-departments-all"))) {
            siteOf.insert(J(d)["id"].str(), J(d)["siteId"].str());
            namesAt[J(d)["siteId"].str()] << J(d)["name"].str();
        }
        int withOpd = 0;
        for (const json::object &site : recorded::list(QStringLiteral("sites"))) {
            const QString id = J(site)["id"].str();
            screen.chooseSite(id);
            QTRY_COMPARE(screen.siteId(), id);
            clickAsUser(shown(&screen, QStringLiteral("addProvider")));
            QDialog *dialog = waitForDialog(QStringLiteral("Add Provider"));
            QVERIFY(dialog);
            auto *dept = shown<QComboBox>(dialog, QStringLiteral("department"));
            QStringList names;
            // Starts at 1 because the first entry is not one of the site's departments. The stored
            // id of each other entry is traced back to its site, since a name such as "General
            // OPD" exists at more than one.
            for (int i = 1; i < dept->count(); ++i) {
                names << dept->itemText(i);
                QCOMPARE(siteOf.value(dept->itemData(i).toString()), id);
            }
            QCOMPARE(names, namesAt.value(id));
            // removeDuplicates() returns how many entries it removed, so 0 means that every name
            // was offered once.
            QCOMPARE(names.removeDuplicates(), 0);
            withOpd += names.contains(QStringLiteral("General OPD")) ? 1 : 0;
            // The dialog has to be gone before the next site, or the next waitForDialog could find
            // this one with the previous site's departments.
            dialog->reject();
            QTRY_VERIFY(!waitForDialog(QStringLiteral("Add Provider"), 0));
        }
        QCOMPARE(withOpd, 2); // the hospital and its clinic
    }

    // The first load succeeds and a reload of the same site then fails. The message from the reply
    // body must show, and the providers already loaded must stay visible beside it.
    void aFailedLoadShowsTheBackendsMessageAndKeepsTheList()
    {
        Page p;
        QVERIFY(p.ready());
        p.backend.reply("GET", "/api/admin/providers", 500, json::parse(R"({"message": "Providers are unavailable."})"));
        p.screen->chooseSite(QStringLiteral("S1"));
        QTRY_COMPARE(p.screen->error(), std::optional<QString>(QStringLiteral("Providers are unavailable.")));
        QTRY_VERIFY(showsText(p.screen.get(), QStringLiteral("Providers are unavailable.")));
        QVERIFY(shown(p.screen.get(), QStringLiteral("provider:P1")));
    }
};

// Supplies main(), which creates the application object and runs the tests. The moc include after
// it is needed because the Q_OBJECT class is declared in a .cpp file rather than a header.
QTEST_MAIN(ProvidersScreenTest)
#include "tst_providers_screen.moc"
