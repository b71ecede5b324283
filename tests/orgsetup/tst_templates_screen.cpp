// The site templates page: its cards, the create body (six keys, the name as typed) against the
// trimmed edit and deploy bodies, parents by site type only, the delete question, and one
// deployment per press.
#include "kit/kit_style.h"
#include "core/json_view.h"
#include "screens/orgsetup/templates_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QtTest>

namespace {

// Drives the templates page with simulated clicks and typing against a fake backend, then checks
// what the widgets show and which requests went out. Most tests build a Page, wait until its cards
// are up, open a dialog from a card or the toolbar, and compare the JSON body that was sent as
// exact text. Every test has its own backend, so request counts start from zero. The style sheet
// and the toast recording are set once for the whole run. Replies have to be registered before the
// action that asks for them.
const char *kSites = R"([{"id": "S0", "name": "No type", "organizationId": "ORG", "parentSiteId": null},
                         {"id": "S1", "name": "Main Hospital", "siteType": "MAIN_HOSPITAL", "organizationId": "ORG2"},
                         {"id": "S2", "name": "Kireka Clinic", "siteType": "SATELLITE_CLINIC", "parentSiteId": "S1"},
                         {"id": "S3", "name": "North Hospital", "siteType": "MAIN_HOSPITAL"}])";
// T1 fills every field a card shows. T2 lacks a description and isActive and has a createdAt that
// is no date, so its card exercises the fallbacks.
const char *kTemplates = R"([{"id": "T1", "name": "Standard clinic", "description": "Reception, triage, one doctor",
                              "isActive": true, "createdAt": "2026-11-02T07:05:00.000Z"},
                             {"id": "T2", "name": "Bare", "createdAt": "last week"}])";

// Holds one screen with its backend and API. Members are destroyed in reverse order, so the screen
// goes before the API whose raw pointer it was given, and the API before the backend that made it.
// Keep that order when adding fields.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<TemplatesScreen> screen;

    // Both replies are in place before the screen is built and shown, so its first load finds
    // them. Tests that need other data pass their own JSON text; further replies can be added
    // through backend afterwards.
    explicit Page(const char *sites = kSites, const char *templates = kTemplates)
    {
        backend.reply("GET", "/api/sites", 200, json::parse(sites));
        backend.reply("GET", "/api/site-templates", 200, json::parse(templates));
        api = backend.makeApi();
        screen = std::make_unique<TemplatesScreen>(api.get());
        screen->resize(1000, 760);
        screen->show();
    }
    // Waits for the card of T2, the last default template. A Page built with a list that has no T2
    // would run into the timeout and return false, so such tests wait for something else.
    bool ready()
    {
        return QTest::qWaitFor([this] { return shown(screen.get(), QStringLiteral("template:T2")) != nullptr; });
    }
    QList<FakeBackend::Request> sent(const char *method, const QString &path) { return backend.requestsTo(method, path); }
};

} // namespace

class TemplatesScreenTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Both steps come before any screen exists: widgets are then built with the real style,
        // and no toast can be raised before recording starts.
        qApp->setStyleSheet(KitStyle::styleSheet());
        startRecordingKitToasts();
    }

    void cardsSayWhatTheRecordsHold()
    {
        Page p;
        QVERIFY(p.ready());
        // S0 carries ORG and S1 carries ORG2. Taking the organisation from the first main hospital
        // instead of the first record would give ORG2 and fail here.
        QCOMPARE(p.screen->organizationId(), QStringLiteral("ORG")); // the first site's
        QWidget *bare = shown(p.screen.get(), QStringLiteral("template:T2"));
        QCOMPARE(shown<QLabel>(bare, QStringLiteral("description"))->text(), QStringLiteral("No description"));
        // A missing isActive counts as inactive, not as active by default.
        QCOMPARE(shown<QLabel>(bare, QStringLiteral("status"))->text(), QStringLiteral("Inactive"));
        // "last week" cannot be read as a date, so nothing follows the prefix, and its trailing
        // space stays.
        QCOMPARE(shown<QLabel>(bare, QStringLiteral("created"))->text(), QStringLiteral("Created: "));
        QWidget *standard = shown(p.screen.get(), QStringLiteral("template:T1"));
        QCOMPARE(shown<QLabel>(standard, QStringLiteral("status"))->text(), QStringLiteral("Active"));
        // The expected text is converted with the machine's own time zone, so the test holds
        // anywhere: 07:05 UTC reads 10:05 at UTC+3, for example.
        const QString local = QDateTime(QDate(2026, 11, 2), QTime(7, 5), Qt::UTC).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QCOMPARE(shown<QLabel>(standard, QStringLiteral("created"))->text(), QStringLiteral("Created: ") + local);
        shoot(p.screen.get(), "templates");
    }

    void theSeededOrganisationsTemplateDeploysUnderItsHospital()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        backend.replyRecorded("GET", "/api/site-templates", QStringLiteral("orgsetup-site-templates"));
        auto api = backend.makeApi();
        TemplatesScreen screen(api.get());
        screen.resize(1000, 760);
        screen.show();
        QWidget *card = nullptr;
        // The macro repeats the assignment until a card is found, so card is left pointing at the
        // widget the later lines use.
        QTRY_VERIFY((card = shown(&screen, QStringLiteral("template:org-tpl-standard"))));
        QCOMPARE(shown<QLabel>(card, QStringLiteral("status"))->text(), QStringLiteral("Active"));
        clickAsUser(shown(card, QStringLiteral("deploy")));
        QDialog *dialog = waitForDialog(QStringLiteral("Deploy Satellite Clinic"));
        QVERIFY(dialog);
        // Of the two seeded sites only the hospital is offered.
        auto *parent = shown<QComboBox>(dialog, QStringLiteral("parentHospital"));
        // Two entries are the "Select main hospital" line at index 0 and the one hospital.
        QCOMPARE(parent->count(), 2);
        const json::value sites = FakeBackend::recorded(QStringLiteral("sites"));
        // The expected id is looked up in the recording itself, so new recorded data with other
        // ids needs no change here. With several hospitals the last would win, while the dialog
        // starts on the first.
        QString hospital;
        for (const J site : J(sites).objects())
            if (site["siteType"].str() == QLatin1String("MAIN_HOSPITAL"))
                hospital = site["id"].str();
        QCOMPARE(parent->currentData().toString(), hospital);
        dialog->reject();
    }

    void withNoTemplatesOnlyTheInvitationShows()
    {
        Page p(kSites, "[]");
        // There is no T2 card to wait for, so ready() is no use here. The request is awaited
        // first, then the text that follows from its empty answer.
        QTRY_COMPARE(p.sent("GET", "/api/site-templates").size(), 1);
        QTRY_VERIFY(showsText(p.screen.get(), QStringLiteral("No templates yet. Click \"New Template\" to create one.")));
    }

    void createSendsSixKeysWithTheNameAsTyped()
    {
        Page p(R"([{"id": "S1", "name": "Main", "siteType": "MAIN_HOSPITAL", "organizationId": "ORG"}])");
        p.backend.reply("POST", "/api/site-templates", 201, json::object());
        // The organisation id comes from the sites reply and goes into the create body, so the
        // dialog is not opened until it has arrived.
        QVERIFY(QTest::qWaitFor([&] { return p.screen->organizationId() == QLatin1String("ORG"); }));
        clickAsUser(shown(p.screen.get(), QStringLiteral("newTemplate")));
        QDialog *dialog = waitForDialog(QStringLiteral("New Template"));
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("templateName")), QStringLiteral("   "));
        // Three spaces are not a name: the button judges the trimmed text even though the body
        // later carries the untrimmed one.
        QVERIFY(!buttonWithText(dialog, QStringLiteral("Create"))->isEnabled());
        // Typing adds to what is there, so the field now holds three spaces, "Clinic" and one more
        // space, which is the name expected in the body.
        typeAsUser(shown(dialog, QStringLiteral("templateName")), QStringLiteral("Clinic "));
        QTRY_VERIFY(buttonWithText(dialog, QStringLiteral("Create"))->isEnabled());
        clickAsUser(buttonWithText(dialog, QStringLiteral("Create")));
        QTRY_COMPARE(p.sent("POST", "/api/site-templates").size(), 1);
        // Comparing the serialised text pins the key order and the default settings and roles as
        // well as the values. The two raw strings are joined by the compiler into one line.
        QCOMPARE(p.sent("POST", "/api/site-templates")[0].jsonText(),
                 QStringLiteral(R"({"organizationId":"ORG","name":"   Clinic ","description":"",)"
                                R"("defaultSettings":{"currency":"UGX","language":"en"},"defaultRoles":["RECEPTION","NURSE","DOCTOR"],"isActive":true})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Template created"));
    }

    void editTrimsTheNameAndSendsTheBoxAsItIs()
    {
        Page p;
        p.backend.reply("PATCH", "/api/site-templates/T2", 200, json::object());
        QVERIFY(p.ready());
        clickAsUser(shown(shown(p.screen.get(), QStringLiteral("template:T2")), QStringLiteral("edit")));
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Template"));
        QVERIFY(dialog);
        QVERIFY(!shown<QCheckBox>(dialog, QStringLiteral("templateActive"))->isChecked()); // isActive missing
        // Replaces the prefilled "Bare" rather than adding to it. The outer spaces must be gone
        // from the body, while the one between the words stays.
        replaceAsUser(shown(dialog, QStringLiteral("templateName")), QStringLiteral("  Bare clinic "));
        QTRY_VERIFY(buttonWithText(dialog, QStringLiteral("Save Changes"))->isEnabled());
        clickAsUser(buttonWithText(dialog, QStringLiteral("Save Changes")));
        QTRY_COMPARE(p.sent("PATCH", "/api/site-templates/T2").size(), 1);
        // isActive goes out as false although the record had no such key, because the value is
        // read from the unticked box. The missing description goes out as empty text.
        QCOMPARE(p.sent("PATCH", "/api/site-templates/T2")[0].jsonText(),
                 QStringLiteral(R"({"name":"Bare clinic","description":"","isActive":false})"));
    }

    void parentsAreMainHospitalsByTypeOnly_data()
    {
        QTest::addColumn<QString>("sites");
        QTest::addColumn<QStringList>("offered");
        // S0 has no type and S2 is a satellite clinic, so both drop out; S1 and S3 keep their
        // order.
        QTest::newRow("typed only") << QString::fromUtf8(kSites) << QStringList{"S1", "S3"};
        // B states that it has no parent, yet being a top-level site does not make it a hospital.
        // Without a matching siteType nothing is offered.
        QTest::newRow("none typed") << R"([{"id": "A", "name": "A"}, {"id": "B", "name": "B", "parentSiteId": null}])" << QStringList{};
        QTest::newRow("empty") << "[]" << QStringList{};
    }
    void parentsAreMainHospitalsByTypeOnly()
    {
        QFETCH(QString, sites);
        QFETCH(QStringList, offered);
        QStringList ids;
        // The array is wrapped in a "data" object, the shape rows() is given here, and the
        // resulting records go straight to the static filter without a screen.
        for (const json::object &s : TemplatesScreen::mainHospitals(rows(json::object{{"data", json::parse(sites.toStdString())}})))
            ids << J(s)["id"].str();
        QCOMPARE(ids, offered);
    }

    void deployStartsOnTheFirstHospitalAndRunsOnce()
    {
        Page p;
        // The 400 ms delay keeps the deployment under way long enough for the card's button to be
        // seen held.
        p.backend.reply("POST", "/api/site-templates/T1/apply", 201, json::object()).delay(400);
        QVERIFY(p.ready());
        auto *deploy = shown<QPushButton>(shown(p.screen.get(), QStringLiteral("template:T1")), QStringLiteral("deploy"));
        clickAsUser(deploy);
        QDialog *dialog = waitForDialog(QStringLiteral("Deploy Satellite Clinic"));
        QVERIFY(dialog);
        auto *parent = shown<QComboBox>(dialog, QStringLiteral("parentHospital"));
        // The dialog starts on S1 at index 1, not on the placeholder at index 0, so a typed name
        // is enough to enable Deploy.
        QCOMPARE(parent->currentData().toString(), QStringLiteral("S1"));
        QCOMPARE(parent->itemText(0), QStringLiteral("Select main hospital"));
        // The placeholder, S1 and S3; the untyped S0 and the clinic S2 are left out.
        QCOMPARE(parent->count(), 3);
        typeAsUser(shown(dialog, QStringLiteral("clinicName")), QStringLiteral(" Riverside Branch "));
        QTRY_VERIFY(buttonWithText(dialog, QStringLiteral("Deploy"))->isEnabled());
        // Going back to the placeholder must disable Deploy even though the name is still filled
        // in.
        parent->setCurrentIndex(0);
        QTRY_VERIFY(!buttonWithText(dialog, QStringLiteral("Deploy"))->isEnabled());
        parent->setCurrentIndex(parent->findData(QStringLiteral("S3")));
        QTRY_VERIFY(buttonWithText(dialog, QStringLiteral("Deploy"))->isEnabled());
        // The sites were already loaded at start-up, so the reload is measured against this count
        // rather than against zero.
        const qsizetype siteLoads = p.sent("GET", "/api/sites").size();
        clickAsUser(buttonWithText(dialog, QStringLiteral("Deploy")));
        QTRY_VERIFY(!deploy->isEnabled() || !deploy->isVisible());
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Satellite clinic created"));
        // Checked after the success toast, when the delayed reply has been handled, so a second
        // request sent in the meantime would be counted.
        QCOMPARE(p.sent("POST", "/api/site-templates/T1/apply").size(), 1);
        // S3 proves that the later choice is sent and not the preselected S1. The name is trimmed
        // here, unlike in the create body.
        QCOMPARE(p.sent("POST", "/api/site-templates/T1/apply")[0].jsonText(), QStringLiteral(R"({"name":"Riverside Branch","parentSiteId":"S3"})"));
        QTRY_COMPARE(p.sent("GET", "/api/sites").size(), siteLoads + 1); // the sites again, then the templates
    }

    void withoutMainHospitalsNothingCanBeDeployed()
    {
        Page p(R"([{"id": "S0", "name": "No type"}])");
        QVERIFY(p.ready());
        clickAsUser(shown(shown(p.screen.get(), QStringLiteral("template:T1")), QStringLiteral("deploy")));
        QDialog *dialog = waitForDialog(QStringLiteral("Deploy Satellite Clinic"));
        QVERIFY(dialog);
        auto *parent = shown<QComboBox>(dialog, QStringLiteral("parentHospital"));
        // With no hospital the single entry is a message that takes the placeholder's position, so
        // there is no parent to choose.
        QCOMPARE(parent->count(), 1);
        QCOMPARE(parent->itemText(0), QStringLiteral("No main hospitals found"));
        typeAsUser(shown(dialog, QStringLiteral("clinicName")), QStringLiteral("Riverside"));
        // The button is expected to stay disabled, so there is no change to poll for. The short
        // wait gives a wrong enabling time to happen.
        QTest::qWait(50);
        QVERIFY(!buttonWithText(dialog, QStringLiteral("Deploy"))->isEnabled());
        dialog->reject();
    }

    void deleteAsksFirst()
    {
        Page p;
        p.backend.reply("DELETE", "/api/site-templates/T1", 200, json::object());
        QVERIFY(p.ready());
        clickAsUser(shown(shown(p.screen.get(), QStringLiteral("template:T1")), QStringLiteral("delete")));
        QDialog *ask = openDialog(p.screen.get());
        QVERIFY(ask);
        QVERIFY(showsText(ask, QStringLiteral("Delete template \"Standard clinic\"? This cannot be undone.")));
        clickAsUser(buttonWithText(ask, QStringLiteral("Cancel")));
        // Leaves time for a request wrongly sent after Cancel to be recorded before the check that
        // there is none.
        QTest::qWait(150);
        QVERIFY(p.sent("DELETE", "/api/site-templates/T1").isEmpty());
        // The card and its button are looked up afresh, then the same question is answered with
        // OK, which must send exactly one DELETE.
        clickAsUser(shown(shown(p.screen.get(), QStringLiteral("template:T1")), QStringLiteral("delete")));
        ask = openDialog(p.screen.get());
        QVERIFY(ask);
        clickAsUser(buttonWithText(ask, QStringLiteral("OK")));
        QTRY_COMPARE(p.sent("DELETE", "/api/site-templates/T1").size(), 1);
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Template deleted"));
    }
};

// Supplies main() with a QApplication and runs the slots. The moc file has to be included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TemplatesScreenTest)
#include "tst_templates_screen.moc"
