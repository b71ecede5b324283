// Organisation set-up end to end on the demo organisation: the administrator adds a clinic from the
// header's "Add Satellite", switches it off, is refused deleting a site that has records, deploys
// another from a site template, adds a laboratory test to the main hospital's catalogue, a
// department with a doctor who works Mondays,
// a picklist and a form whose select takes it; the cashier then finds the test in what she charges,
// and the nurse the department, the doctor where visits are booked and the form with its choices.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/kit_style.h"
#include "kit/list_row.h"
#include "screens/orgsetup/config_builder_screen.h"
#include "screens/orgsetup/departments_screen.h"
#include "screens/orgsetup/practice_screen.h"
#include "screens/orgsetup/providers_screen.h"
#include "screens/orgsetup/services_screen.h"
#include "screens/orgsetup/sites_screen.h"
#include "screens/orgsetup/templates_screen.h"
#include "shell/home_screen.h"
#include "core/platform/platform_services.h"
#include "support/demo_session.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Opens the site's "Site actions" menu and chooses an entry.
void chooseAction(QWidget *holder, const QString &entry)
{
    QToolButton *button = nullptr;
    // Looking up the name alone is not enough: findChildren searches the whole subtree, and a
    // hospital's block also holds its satellites' widgets. A button counts as the holder's own
    // only if it is visible and the holder is its direct parent.
    for (QToolButton *b : holder->findChildren<QToolButton *>(QStringLiteral("siteActions")))
        if (b->isVisible() && b->parentWidget() == holder)
            button = b;
    if (!button) // a hospital's button sits in its block's own layout
        button = holder->findChild<QToolButton *>(QStringLiteral("siteActions"));
    // On failure this macro returns from the helper only, not from the test slot that called it.
    // The test is marked failed, and the caller carries on with its next wait.
    QVERIFY(button);
    // Armed before the click, because a menu that runs its own event loop would hold clickAsUser
    // until it closes; the timer still fires inside that loop. The entry is captured by value,
    // since the lambda can run after this function has returned. If no menu is the active popup
    // when it fires, nothing is chosen and the caller's next wait times out.
    QTimer::singleShot(50, [entry] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            // Entries are matched by object name, such as "toggle" or "delete", so the visible
            // wording can change without breaking the journeys.
            for (QAction *a : menu->actions())
                if (a->objectName() == entry) {
                    // The menu closes before the action runs, since trigger() calls the handlers
                    // at once and "delete" leads to a dialog that should not open beneath a live
                    // popup.
                    menu->close();
                    a->trigger();
                    return;
                }
            // Reached when no entry has the name: closing the menu keeps it from staying open and
            // swallowing the clicks that follow.
            menu->close();
        }
    });
    clickAsUser(button);
}

// Lets a test slot read the API as if it were synchronous: it starts the request as a coroutine
// and runs the event loop for up to 20 seconds until the reply is in. A timeout gives a null
// value, so callers see it as a missing entry in their own checks.
json::value getJson(DesktopApi *api, const QString &path)
{
    std::optional<json::object> reply;
    // The pointers and the path go in as parameters instead of captures. A coroutine copies its
    // parameters into its own frame, while captures live in the lambda object, which is a
    // temporary here and is gone at the first suspension.
    spawn(qApp, [](DesktopApi *a, QString p, std::optional<json::object> *out) -> QCoro::Task<void> {
        *out = co_await a->getList(p);
    }(api, path, &reply));
    if (!QTest::qWaitFor([&] { return reply.has_value(); }, 20000))
        return json::value();
    if (!reply)
        return json::value();
    // A reply wrapped as {"data": [...]} is reduced to the inner value, and one without that key
    // is returned whole. Callers can therefore loop over the result without knowing which endpoint
    // wraps its list.
    if (const json::value *data = reply->if_contains("data"))
        return *data;
    return json::value(*reply);
}

} // namespace

// Two independent journeys, each with its own DemoSession and sign-in; the class has no fields, so
// neither takes anything from the other. Within a journey the steps do build on each other, and a
// failed check in the slot ends it there.
class OrgsetupJourney : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        startRecordingKitToasts();
    }

    // One long chain in which ids found early steer later steps: mainId selects the hospital on
    // page after page, surgeryId places the doctor, and the picklist key links the form. The
    // closing part reads everything back through other users' API clients, so it proves what was
    // stored and not merely what the administrator's screens show.
    void administratorSetsUpAndStaffFindIt()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 860)), qPrintable(session.failure()));
        HomeScreen *home = session.signIn(QStringLiteral("org.admin@demo.veltora.test"));
        QVERIFY2(home, qPrintable(session.failure()));

        // The sites page is where an administrator lands.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SitesScreen *>(home->currentPage()), 30000);
        auto *sites = qobject_cast<SitesScreen *>(home->currentPage());
        // The demo organisation starts with two sites, and the counts below build on that: 3 after
        // the new clinic, still 3 after the refused deletion. Waiting here also makes front()
        // valid on the next line, where the first site is taken as the main hospital.
        QTRY_COMPARE_WITH_TIMEOUT(sites->sites().size(), std::size_t(2), 20000);
        const QString mainId = J(sites->sites().front())["id"].str();

        clickAsUser(buttonWithText(home, QStringLiteral("Add Satellite")));
        QDialog *dialog = waitForDialog(QStringLiteral("Create Satellite Clinic"));
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("siteName")), QStringLiteral("Kira Clinic"));
        typeAsUser(shown(dialog, QStringLiteral("siteCode")), QStringLiteral("SAT-KIRA"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Create")));
        // The wait must come before back() is read: until the list grows from 2 to 3, its last
        // entry is still an older site and kiraId would name the wrong one.
        QTRY_COMPARE_WITH_TIMEOUT(sites->sites().size(), std::size_t(3), 20000);
        const QString kiraId = J(sites->sites().back())["id"].str();
        QWidget *kira = nullptr;
        // Looking for the satellite inside the hospital's block checks its parent as well as its
        // presence. The extra parentheses let the assignment stand inside the macro, which repeats
        // the lookup on each try.
        QTRY_VERIFY_WITH_TIMEOUT((kira = shown(shown(sites, QStringLiteral("hospital:") + mainId), QStringLiteral("satellite:") + kiraId)), 10000);

        chooseAction(kira, QStringLiteral("toggle"));
        // The row is looked up afresh on each try, because a reload after the change may replace
        // the widget found earlier. The null check comes first, so the label is read only when the
        // row is there.
        QTRY_VERIFY_WITH_TIMEOUT((kira = shown(sites, QStringLiteral("satellite:") + kiraId))
                                     && shown<QLabel>(kira, QStringLiteral("status"))->text() == QLatin1String("Inactive"),
                                 20000);

        // The main hospital has visits and staff: the backend refuses and says so in the message line.
        chooseAction(shown(sites, QStringLiteral("hospital:") + mainId), QStringLiteral("delete"));
        dialog = waitForDialog(QStringLiteral("Delete \"Main Hospital\"?"));
        QVERIFY(dialog);
        clickAsUser(buttonWithText(dialog, QStringLiteral("Delete")));
        // The message is awaited before the sites are counted, so the count is taken after the
        // backend has answered. Counting straight after the click would pass even if the deletion
        // were still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(sites->message() && sites->message()->endsWith(QStringLiteral("deactivate it instead.")), 20000);
        QCOMPARE(sites->sites().size(), std::size_t(3));

        // A second clinic deployed from the demo's site template, under the first main hospital.
        auto *templates = session.open<TemplatesScreen>(QStringLiteral("templates"));
        QVERIFY2(templates, qPrintable(session.failure()));
        QWidget *standard = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((standard = shown(templates, QStringLiteral("template:org-tpl-standard"))), 20000);
        clickAsUser(shown(standard, QStringLiteral("deploy")));
        dialog = waitForDialog(QStringLiteral("Deploy Satellite Clinic"));
        QVERIFY(dialog);
        // The dialog must already offer the main hospital as parent, since nothing here chooses
        // one. The nurse's read of the sites at the end confirms that this parent was stored.
        QCOMPARE(shown<QComboBox>(dialog, QStringLiteral("parentHospital"))->currentData().toString(), mainId);
        typeAsUser(shown(dialog, QStringLiteral("clinicName")), QStringLiteral("Riverside Branch"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Deploy")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(templates), QStringLiteral("Satellite clinic created"), 20000);

        // A laboratory test on the main hospital's catalogue.
        auto *services = session.open<ServicesScreen>(QStringLiteral("services"));
        QVERIFY2(services, qPrintable(session.failure()));
        auto *picker = shown<QComboBox>(services, QStringLiteral("site"));
        // findData gives -1 for a missing entry, and 0 is turned down too: the site must be listed
        // after the first entry. With the first entry current, choosing it again would emit no
        // change signal, so a later index is what makes the selection move.
        QTRY_VERIFY_WITH_TIMEOUT(picker->findData(mainId) > 0, 20000);
        picker->setCurrentIndex(picker->findData(mainId));
        QTRY_VERIFY_WITH_TIMEOUT(!services->items().empty(), 20000);
        clickAsUser(shown(services, QStringLiteral("addService")));
        dialog = waitForDialog(QStringLiteral("Add Service"));
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("serviceName")), QStringLiteral("Brucella Rapid Test"));
        typeAsUser(shown(dialog, QStringLiteral("category")), QStringLiteral("Lab Test"));
        typeAsUser(shown(dialog, QStringLiteral("price")), QStringLiteral("15000"));
        typeAsUser(shown(dialog, QStringLiteral("specimenType")), QStringLiteral("Blood"));
        typeAsUser(shown(dialog, QStringLiteral("normalRange")), QStringLiteral("Negative"));
        // Only the dialog's own buttons are searched, with an exact text match. If none matched,
        // nothing would be clicked and the wait for the toast would fail.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Add Service"))
                clickAsUser(b);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(services), QStringLiteral("Service added"), 20000);
        typeAsUser(shown(services, QStringLiteral("search")), QStringLiteral("brucella"));
        // The lower-case search has to find the capitalised name, and find it alone. The size is
        // tested first, so front() is not called on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(services->shownRows().size() == 1
                                     && J(services->shownRows().front())["name"].str() == QLatin1String("Brucella Rapid Test"),
                                 20000);

        // A department at the main hospital.
        auto *departments = session.open<DepartmentsScreen>(QStringLiteral("departments"));
        QVERIFY2(departments, qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QComboBox>(departments, QStringLiteral("site"))
                                     && shown<QComboBox>(departments, QStringLiteral("site"))->findData(mainId) > 0,
                                 20000);
        departments->chooseSite(mainId);
        QTRY_VERIFY_WITH_TIMEOUT(!departments->departments().empty(), 20000);
        // A disabled button ignores clicks, so the test waits until it is both present and
        // enabled; otherwise the failure would surface only as a dialog that does not open.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(departments, QStringLiteral("newDepartment"))
                                     && shown<QPushButton>(departments, QStringLiteral("newDepartment"))->isEnabled(),
                                 10000);
        clickAsUser(shown(departments, QStringLiteral("newDepartment")));
        dialog = waitForDialog(QStringLiteral("Create Department"));
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("departmentName")), QStringLiteral("Surgery"));
        typeAsUser(shown(dialog, QStringLiteral("departmentCode")), QStringLiteral("SURG"));
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Create"))
                clickAsUser(b);
        // The list was already non-empty before the click, so its being filled proves nothing; the
        // new department is recognised by its code. The id can be read just below because this
        // wait has succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(departments->departments().begin(), departments->departments().end(),
                                             [](const json::object &d) { return J(d)["code"].str() == QLatin1String("SURG"); }),
                                 20000);

        QString surgeryId;
        for (const json::object &d : departments->departments())
            if (J(d)["code"].str() == QLatin1String("SURG"))
                surgeryId = J(d)["id"].str();

        // A doctor in it who works Mondays 08:00 to 17:00 in 20-minute slots, for the next 14 days.
        auto *providers = session.open<ProvidersScreen>(QStringLiteral("providers"));
        QVERIFY2(providers, qPrintable(session.failure()));
        // No site is chosen on this page: it has to open on the main hospital by itself, with that
        // site's providers loaded.
        QTRY_VERIFY_WITH_TIMEOUT(providers->siteId() == mainId && !providers->providers().empty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(providers, QStringLiteral("addProvider"))->isEnabled(), 10000);
        clickAsUser(shown(providers, QStringLiteral("addProvider")));
        dialog = waitForDialog(QStringLiteral("Add Provider"));
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("displayName")), QStringLiteral("Dr. Nambi"));
        auto *dept = shown<QComboBox>(dialog, QStringLiteral("department"));
        // The department list may still be loading when the dialog appears. Index 0 does not count
        // as a match here either, so Surgery must come after the first entry.
        QTRY_VERIFY(dept->findData(surgeryId) > 0);
        dept->setCurrentIndex(dept->findData(surgeryId));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Save Provider")));
        QString nambiId;
        // The test and the id lookup are one step: the predicate stores the id at the moment the
        // name matches, and any_of stops there. On tries without a match, nambiId stays empty.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(providers->providers().begin(), providers->providers().end(), [&](const json::object &p) {
            if (J(p)["displayName"].str() != QLatin1String("Dr. Nambi"))
                return false;
            nambiId = J(p)["id"].str();
            return true;
        }), 20000);
        QWidget *nambi = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((nambi = shown(providers, QStringLiteral("provider:") + nambiId)), 10000);
        clickAsUser(nambi->findChild<ListRow *>());
        QTRY_VERIFY_WITH_TIMEOUT(shown(providers, QStringLiteral("addSchedule")), 10000);
        clickAsUser(shown(providers, QStringLiteral("addSchedule")));
        dialog = waitForDialog(QStringLiteral("Add Schedule"));
        QVERIFY(dialog);
        // Saved just as the dialog opens, with nothing typed or picked, so the schedule consists
        // of the dialog's own defaults. The check that follows looks at the number of schedules,
        // not at their days or hours.
        clickAsUser(buttonWithText(dialog, QStringLiteral("Save Schedule")));
        QTRY_COMPARE_WITH_TIMEOUT(providers->schedules().size(), std::size_t(1), 20000);
        // The provider's block is found again by id, not through the earlier pointer, since saving
        // the schedule may have rebuilt it.
        clickAsUser(shown(shown(providers, QStringLiteral("provider:") + nambiId), QStringLiteral("generateSlots")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(providers), QStringLiteral("Slots generated for next 14 days"), 20000);

        // A picklist of three diagnoses, one moved up; a dental note whose select takes it.
        auto *builder = session.open<ConfigBuilderScreen>(QStringLiteral("config-builder"));
        QVERIFY2(builder, qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(shown(builder, QStringLiteral("newSet")), 20000);
        clickAsUser(shown(builder, QStringLiteral("newSet")));
        dialog = waitForDialog(QStringLiteral("New Picklist Set"));
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("key")), QStringLiteral("diagnosis codes"));
        typeAsUser(shown(dialog, QStringLiteral("name")), QStringLiteral("Diagnosis Codes"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Create")));
        QWidget *set = nullptr;
        // The key is typed as "diagnosis codes" and must come back as DIAGNOSIS_CODES: upper case,
        // with the space turned into an underscore. The form's select and the nurse's last request
        // both use that stored spelling.
        QTRY_VERIFY_WITH_TIMEOUT((set = shown(builder, QStringLiteral("set:DIAGNOSIS_CODES"))), 20000);
        clickAsUser(set->findChild<ListRow *>());
        QTRY_VERIFY_WITH_TIMEOUT(builder->selectedSetId() == QLatin1String("DIAGNOSIS_CODES") && !builder->reloading(), 20000);
        const QList<QPair<QString, QString>> diagnoses{{QStringLiteral("A09"), QStringLiteral("Gastroenteritis")},
                                                       {QStringLiteral("B54"), QStringLiteral("Malaria")},
                                                       {QStringLiteral("J06"), QStringLiteral("Upper respiratory infection")}};
        for (qsizetype i = 0; i < diagnoses.size(); ++i) {
            // Before item i is typed, the list must hold exactly i items and be done reloading: 0
            // before A09, 1 before B54, 2 before J06. Typing sooner could put text into inputs
            // that a reload is about to replace.
            QTRY_VERIFY_WITH_TIMEOUT(builder->items().size() == std::size_t(i) && !builder->reloading(), 20000);
            QTest::qWait(50); // the fresh inputs are on screen
            typeAsUser(shown(builder, QStringLiteral("itemValue")), diagnoses[i].first);
            typeAsUser(shown(builder, QStringLiteral("itemLabel")), diagnoses[i].second);
            clickAsUser(shown(builder, QStringLiteral("addItem")));
        }
        // The loop checks only before each addition, so the third item needs this wait of its own
        // before the tab changes.
        QTRY_COMPARE_WITH_TIMEOUT(builder->items().size(), std::size_t(3), 20000);
        builder->setTab(1);
        QTRY_VERIFY_WITH_TIMEOUT(shown(builder, QStringLiteral("newDefinition")), 20000);
        clickAsUser(shown(builder, QStringLiteral("newDefinition")));
        dialog = waitForDialog(QStringLiteral("New Form"));
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("key")), QStringLiteral("DENTAL_NOTE"));
        typeAsUser(shown(dialog, QStringLiteral("title")), QStringLiteral("Dental Note"));
        clickAsUser(shown(dialog, QStringLiteral("addField")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(dialog, QStringLiteral("field:0")), 10000);
        replaceAsUser(shown(shown(dialog, QStringLiteral("field:0")), QStringLiteral("fieldLabel")), QStringLiteral("Diagnosis"));
        auto *type = shown<QComboBox>(shown(dialog, QStringLiteral("field:0")), QStringLiteral("fieldType"));
        // Choosing "select" is what brings up the picklist box awaited below; the form's only
        // field is linked through it.
        type->setCurrentIndex(type->findData(QStringLiteral("select")));
        QComboBox *link = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((link = shown<QComboBox>(dialog, QStringLiteral("picklist"))) && link->findData(QStringLiteral("DIAGNOSIS_CODES")) > 0, 10000);
        link->setCurrentIndex(link->findData(QStringLiteral("DIAGNOSIS_CODES")));
        // The box is looked up again after the choice, in case the field editor was rebuilt, and
        // must still show the picklist before the form is saved.
        QTRY_VERIFY_WITH_TIMEOUT((link = shown<QComboBox>(dialog, QStringLiteral("picklist"))) && link->currentData().toString() == QLatin1String("DIAGNOSIS_CODES"), 10000);
        clickAsUser(buttonWithText(dialog, QStringLiteral("Save")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(builder), QStringLiteral("Form created"), 20000);

        // Staff find them where they work: the cashier's catalogue and the receptionist's departments.
        std::unique_ptr<DesktopApi> cashier = session.client(QStringLiteral("cashier@demo.veltora.test"));
        QVERIFY2(cashier, qPrintable(session.failure()));
        const json::value catalogue = getJson(cashier.get(), QStringLiteral("/api/service-catalog?site_id=") + mainId);
        bool found = false;
        // Name and price must match in the same entry; a test listed under the right name with
        // another price leaves found false.
        for (const J s : J(catalogue).objects())
            found = found || (s["name"].str() == QLatin1String("Brucella Rapid Test") && s["price"].money().wholeText() == QLatin1String("15000"));
        QVERIFY(found);
        std::unique_ptr<DesktopApi> nurse = session.client(QStringLiteral("nurse@demo.veltora.test"));
        QVERIFY2(nurse, qPrintable(session.failure()));
        const json::value depts = getJson(nurse.get(), QStringLiteral("/api/departments"));
        found = false;
        for (const J d : J(depts).objects())
            found = found || d["name"].str() == QLatin1String("Surgery");
        QVERIFY(found);
        // The deployed clinic is a site like any other.
        const json::value allSites = getJson(nurse.get(), QStringLiteral("/api/sites"));
        found = false;
        for (const J site : J(allSites).objects())
            found = found || (site["name"].str() == QLatin1String("Riverside Branch") && site["parentSiteId"].str() == mainId
                              && site["siteType"].str() == QLatin1String("SATELLITE_CLINIC"));
        QVERIFY(found);
        // The doctor where visits and appointments are booked, with his department.
        const json::value bookable = getJson(nurse.get(), QStringLiteral("/api/providers?site_id=") + mainId);
        found = false;
        // The doctor was given his department by id, and here it must come back as the name
        // "Surgery", which shows that the link resolves for the people who book.
        for (const J p : J(bookable).objects())
            found = found || (p["displayName"].str() == QLatin1String("Dr. Nambi") && p["departmentName"].str() == QLatin1String("Surgery"));
        QVERIFY(found);
        // The form on a visit's "Custom Forms" tab, its select fed by the picklist's items in order.
        const json::value forms = getJson(nurse.get(), QStringLiteral("/api/config/forms/applicable?entityType=VISIT&siteId=") + mainId);
        QString picklist;
        for (const J f : J(forms).objects())
            if (f["key"].str() == QLatin1String("DENTAL_NOTE"))
                picklist = f["schema_json"]["fields"].at(0)["picklistKey"].str();
        QCOMPARE(picklist, QStringLiteral("DIAGNOSIS_CODES"));
        const json::value choices = getJson(nurse.get(), QStringLiteral("/api/config/picklists/DIAGNOSIS_CODES/items"));
        QStringList labels;
        for (const J c : J(choices).objects())
            labels << c["label"].str();
        QCOMPARE(labels, QStringList({QStringLiteral("Gastroenteritis"), QStringLiteral("Malaria"), QStringLiteral("Upper respiratory infection")}));
        QVERIFY(session.stop());
    }

    // The owner of the demo's independent practice runs its page and its booking requests.
    void practiceOwnerTakesBookings()
    {
        DemoSession session;
        QVERIFY2(session.start(QSize(1360, 860)), qPrintable(session.failure()));
        HomeScreen *home = session.signIn(QStringLiteral("institutional.owner@demo.veltora.test"));
        QVERIFY2(home, qPrintable(session.failure()));
        auto *page = session.open<PracticeScreen>(QStringLiteral("practice"));
        QVERIFY2(page, qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(page->practice() && shown(page, QStringLiteral("requestsCard")) && shown(page, QStringLiteral("setupCard")), 30000);
        QTest::qWait(100);

        replaceAsUser(shown(page, QStringLiteral("publicDescription")), QStringLiteral("Family clinic, weekdays 8 to 5."));
        clickAsUser(shown(page, QStringLiteral("switchPage")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Page switched on"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(page, QStringLiteral("publicPath")), 20000);

        QTemporaryDir dir;
        // The picture lives in a temporary folder that is deleted when dir goes out of scope, at
        // the end of this slot, so it is still there while the page sends it.
        const QString picture = dir.filePath(QStringLiteral("front.png"));
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(2048, '\0'));
        // Closing flushes the buffered bytes, so whoever opens the path next sees the full 8 +
        // 2048 = 2056 bytes.
        file.close();
        // Stands in for the system's file dialog, which the test cannot operate, and has to be in
        // place before the send button is pressed.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(picture));
        QTest::qWait(100);
        typeAsUser(shown(page, QStringLiteral("imageAlt")), QStringLiteral("The clinic's front"));
        clickAsUser(shown(page, QStringLiteral("sendImage")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Image sent for platform review"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(page, QStringLiteral("imageStatus"))
                                     && shown<QLabel>(page, QStringLiteral("imageStatus"))->text() == QLatin1String("Status: Waiting for platform review"),
                                 20000);
        // The picker is set through a static call, not on the page, so it would otherwise stay in
        // force after this step.
        PlatformServices::setFilePicker(nullptr);

        QTest::qWait(100);
        clickAsUser(shown(page, QStringLiteral("saveAvailability")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Availability saved"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(page->length(), 30, 20000);
        // Availability was saved without edits, so these are the values the page already offered.
        // Days 1 and 5 must be on and day 0 off; the other days are not checked.
        QVERIFY(page->week()[1].on && page->week()[5].on && !page->week()[0].on);

        QTest::qWait(100);
        // Accept and decline buttons are looked up inside their own request's block, because the
        // button names do not say which request they belong to.
        clickAsUser(shown(shown(page, QStringLiteral("request:org-breq-1")), QStringLiteral("accept")));
        QDialog *dialog = waitForDialog(QStringLiteral("Appointment time for Grace Nakato"));
        QVERIFY(dialog);
        typeAsUser(dialog->findChild<QLineEdit *>(), QStringLiteral("2026-12-01 09:30"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Confirm booking")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Booked. The patient is registered and the appointment is in Appointments."), 30000);
        // The toast alone does not show that the page has finished with the first request; the
        // second is declined only once the first is no longer being handled.
        QTRY_VERIFY_WITH_TIMEOUT(!page->handling(QStringLiteral("org-breq-1")), 20000);
        QTest::qWait(100);
        clickAsUser(shown(shown(page, QStringLiteral("request:org-breq-2")), QStringLiteral("decline")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Declined"), 20000);

        std::unique_ptr<DesktopApi> owner = session.client(QStringLiteral("institutional.owner@demo.veltora.test"));
        QVERIFY2(owner, qPrintable(session.failure()));
        const json::value requests = getJson(owner.get(), QStringLiteral("/api/practice/booking-requests"));
        QStringList states;
        for (const J r : J(requests).objects())
            states << r["status"].str();
        // Compares the whole list in order, so there must be exactly two requests, the accepted
        // one first and the declined one second.
        QCOMPARE(states, QStringList({QStringLiteral("BOOKED"), QStringLiteral("DECLINED")}));
        // Registered once, under her phone.
        const json::value patients = getJson(owner.get(), QStringLiteral("/api/patients?q=%2B256772440011"));
        // Accepts either a bare list or an object holding it under "patients", whichever is left
        // after getJson has removed a "data" wrapper.
        const J found = J(patients).isList() ? J(patients) : J(patients)["patients"];
        int named = 0;
        // The search may return other patients too, so only exact phone matches are counted: 0
        // would mean the booking registered nobody, 2 that it registered her twice.
        for (const J pt : found.objects())
            named += pt["phone"].str() == QLatin1String("+256772440011") ? 1 : 0;
        QCOMPARE(named, 1);
        QVERIFY(session.stop());
    }
};

QTEST_MAIN(OrgsetupJourney)
#include "tst_orgsetup_journey.moc"
