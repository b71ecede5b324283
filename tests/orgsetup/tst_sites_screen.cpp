// The sites page: which sites are hospitals and where each clinic is drawn, what the dialogs send,
// the checks made before sending, the backend's refusals in the message line, one change at a time,
// and a reply that comes after the page has gone.
#include "kit/kit_style.h"
#include "screens/orgsetup/sites_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Reads the figure of one count card, taken as the first visible label whose text is not the
// caption itself. A missing card gives "<no card>", so a failed comparison tells that apart from a
// card without a figure.
QString statNumber(QWidget *page, const QString &label)
{
    QWidget *card = shown(page, QStringLiteral("count:") + label);
    if (!card)
        return QStringLiteral("<no card>");
    for (QLabel *l : card->findChildren<QLabel *>())
        if (l->isVisible() && l->text() != label)
            return l->text();
    return {};
}

// The names drawn as hospitals, each followed by the names of its clinics: "A[B,C] D[]".
QString treeOf(QWidget *page)
{
    // Hidden blocks and rows are skipped, so the result is what the user sees, in the order in
    // which findChildren() returns the widgets. kTwoHospitals gives "Main Hospital[Town Clinic]
    // North Hospital[]".
    QStringList out;
    for (QWidget *block : page->findChildren<QWidget *>()) {
        if (!block->isVisible() || !block->objectName().startsWith(QLatin1String("hospital:")))
            continue;
        QStringList clinics;
        for (QWidget *row : block->findChildren<QWidget *>())
            if (row->isVisible() && row->objectName().startsWith(QLatin1String("satellite:")))
                clinics << shown<QLabel>(row, QStringLiteral("name"))->text();
        QLabel *name = nullptr;
        // The clinic rows lie inside the hospital's block and their labels are also called "name".
        // A label whose parent is a clinic row is passed over, or a clinic's name could be taken
        // for the hospital's.
        for (QLabel *l : block->findChildren<QLabel *>(QStringLiteral("name")))
            if (l->isVisible() && !l->parentWidget()->objectName().startsWith(QLatin1String("satellite:"))) {
                name = l;
                break;
            }
        // The question mark makes a block without a visible name show up in the comparison rather
        // than vanish from it.
        out << (name ? name->text() : QStringLiteral("?")) + QLatin1Char('[') + clinics.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return out.join(QLatin1Char(' '));
}

// A hidden message line reads as empty, so the tests can poll this until the expected words
// appear.
QString messageOf(QWidget *page)
{
    QLabel *bar = shown<QLabel>(page, QStringLiteral("message"));
    return bar ? bar->text() : QString();
}

// Opens the "Site actions" menu of the site and chooses the entry of that name.
void chooseAction(QWidget *page, const QString &siteId, const QString &entry)
{
    // The id may belong to a hospital or to a clinic, so callers need not know which; the
    // hospital's block is tried first.
    QWidget *holder = shown(page, QStringLiteral("hospital:") + siteId);
    if (!holder)
        holder = shown(page, QStringLiteral("satellite:") + siteId);
    // A failed check in this helper returns from the helper alone. The calling test carries on to
    // its own next check.
    QVERIFY2(holder, qPrintable(siteId));
    QToolButton *button = nullptr;
    // A search in a hospital's block also finds the menu buttons of its clinics. A button is taken
    // if it sits directly in the holder or if its parent is not a clinic row, which leaves out the
    // clinics' buttons when the hospital is meant.
    for (QToolButton *b : holder->findChildren<QToolButton *>(QStringLiteral("siteActions")))
        if (b->isVisible() && (b->parentWidget() == holder || !b->parentWidget()->objectName().startsWith(QLatin1String("satellite:"))))
            button = b;
    QVERIFY(button);
    QCOMPARE(button->toolTip(), QStringLiteral("Site actions"));
    // Set up before the click, because an open menu can run its own event loop and hold
    // clickAsUser() until it closes. The timer still fires inside such a loop and picks the entry
    // from there.
    QTimer::singleShot(50, [entry] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            if (a->objectName() == entry) {
                // The menu is closed before the action runs, so that a dialog opened by the action
                // does not come up while the popup is still active.
                menu->close();
                a->trigger();
                return;
            }
        // Without a matching entry the menu is closed all the same, since an open one could keep
        // the click from returning.
        menu->close();
    });
    clickAsUser(button);
}

// The caller owns the api, and the page keeps working through the raw pointer. Declare the api
// before the page, so that the page is destroyed first, and set the replies for the first load
// before calling this, since showing the page is all it takes to start it.
std::unique_ptr<SitesScreen> openPage(FakeBackend &backend, std::unique_ptr<DesktopApi> &api)
{
    api = backend.makeApi();
    auto page = std::make_unique<SitesScreen>(api.get());
    page->resize(1100, 900);
    page->show();
    return page;
}

// Each record covers a different case: h1 is active with a readable date, s1 is a clinic without
// isActive or createdAt, and h2 is inactive, has no parentSiteId key and carries a date that
// cannot be parsed. Several tests rely on h1 coming first.
const char *kTwoHospitals = R"([
  {"id": "h1", "organizationId": "org-1", "name": "Main Hospital", "code": "MAIN", "siteType": "MAIN_HOSPITAL", "parentSiteId": null, "isActive": true, "createdAt": "2026-01-05T10:00:00Z"},
  {"id": "s1", "organizationId": "org-1", "name": "Town Clinic", "code": "CLN1", "siteType": "SATELLITE_CLINIC", "parentSiteId": "h1"},
  {"id": "h2", "organizationId": "org-1", "name": "North Hospital", "code": "NTH", "siteType": "MAIN_HOSPITAL", "isActive": false, "createdAt": "soon"}
])";

} // namespace

// Every test makes its own backend, api and page, so the request counts start from nothing, and
// the one GET of the first load is part of them unless clear() is called.
class SitesScreenTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The rows fix the rule that sorts sites: MAIN_HOSPITAL is a hospital whatever its parent, a
    // site with neither type nor parent is one too, and the others count as satellites. Main and
    // satellites therefore add up to the total.
    void mainHospitalsAndTree_data()
    {
        QTest::addColumn<QString>("sites");
        QTest::addColumn<QString>("counts"); // total/main/satellites
        QTest::addColumn<QString>("tree");
        QTest::addColumn<bool>("empty");
        QTest::newRow("no sites") << "[]" << "0/0/0" << "" << true;
        // The type wins over the parent: B names A as its parent but gets a block of its own and
        // is not listed inside A.
        QTest::newRow("hospital with a parent is still a hospital")
            << R"([{"id":"a","name":"A","siteType":"MAIN_HOSPITAL"},{"id":"b","name":"B","siteType":"MAIN_HOSPITAL","parentSiteId":"a"}])"
            << "2/2/0" << "A[] B[]" << false;
        // Neither site has a type, so the parent decides: A has none and is a hospital, C has one
        // and is a clinic.
        QTest::newRow("no type and no parent is a hospital")
            << R"([{"id":"a","name":"A"},{"id":"c","name":"C","parentSiteId":"a"}])" << "2/1/1" << "A[C]" << false;
        // D points to an id that is not in the list and E to the clinic C. Both are among the 3
        // satellites, but only C hangs directly under a hospital, so it is the one clinic drawn.
        QTest::newRow("clinic under an unknown id or under a clinic is counted, not drawn")
            << R"([{"id":"a","name":"A","siteType":"MAIN_HOSPITAL"},{"id":"c","name":"C","siteType":"SATELLITE_CLINIC","parentSiteId":"a"},
                  {"id":"d","name":"D","siteType":"SATELLITE_CLINIC","parentSiteId":"zzz"},{"id":"e","name":"E","siteType":"SATELLITE_CLINIC","parentSiteId":"c"}])"
            << "4/1/3" << "A[C]" << false;
        // The empty text depends on whether there is a hospital to draw, not on the total: here it
        // appears although two sites are counted.
        QTest::newRow("only clinics: nothing drawn")
            << R"([{"id":"c","name":"C","parentSiteId":"x"},{"id":"d","name":"D","parentSiteId":"c"}])" << "2/0/2" << "" << true;
        // D comes before C because the backend sent them so; clinics are not sorted by name.
        QTest::newRow("clinic typed as hospital's child keeps list order")
            << R"([{"id":"a","name":"A","siteType":"MAIN_HOSPITAL"},{"id":"d","name":"D","siteType":"SATELLITE_CLINIC","parentSiteId":"a"},
                  {"id":"c","name":"C","siteType":"SATELLITE_CLINIC","parentSiteId":"a"}])"
            << "3/1/2" << "A[D,C]" << false;
    }

    void mainHospitalsAndTree()
    {
        QFETCH(QString, sites);
        QFETCH(QString, counts);
        QFETCH(QString, tree);
        QFETCH(bool, empty);
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(sites.toStdString()));
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QTRY_VERIFY(!page->loading());
        const QStringList n = counts.split(QLatin1Char('/'));
        QCOMPARE(statNumber(page.get(), QStringLiteral("Total Sites")), n[0]);
        QCOMPARE(statNumber(page.get(), QStringLiteral("Main Hospitals")), n[1]);
        QCOMPARE(statNumber(page.get(), QStringLiteral("Satellite Clinics")), n[2]);
        QCOMPARE(treeOf(page.get()), tree);
        // Compared with the row's flag and not just verified, so the text must also be absent when
        // there are hospitals.
        QCOMPARE(showsText(page.get(), QStringLiteral("No sites found on this computer.")), empty);
    }

    void recordedSitesDrawAsHospitalAndClinic()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QTRY_VERIFY(!page->loading());
        // The recording has to hold exactly one hospital and one clinic with these names, or this
        // comparison fails.
        QCOMPARE(treeOf(page.get()), QStringLiteral("Main Hospital[Town Clinic]"));
        QVERIFY(showsText(page.get(), QStringLiteral("Satellite Clinic • CLN1")));
        QVERIFY(!shown(page.get(), QStringLiteral("loadingBar")));
        shoot(page.get(), "sites");
    }

    // Uses the gaps in kTwoHospitals to show the defaults: a missing isActive reads as Active, and
    // a date that cannot be parsed leaves the place after "Created" empty.
    void blocksShowStateDateAndEmptyClinics()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(kTwoHospitals));
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QTRY_VERIFY(!page->loading());
        QWidget *h1 = shown(page.get(), QStringLiteral("hospital:h1"));
        QWidget *h2 = shown(page.get(), QStringLiteral("hospital:h2"));
        // The day comes first: 2026-01-05 is shown as 05/01/2026.
        QCOMPARE(shown<QLabel>(h1, QStringLiteral("created"))->text(), QStringLiteral("Main Hospital • Created 05/01/2026"));
        QCOMPARE(shown<QLabel>(h2, QStringLiteral("created"))->text(), QStringLiteral("Main Hospital • Created "));
        QCOMPARE(shown<QLabel>(h1, QStringLiteral("status"))->text(), QStringLiteral("Active"));
        QCOMPARE(shown<QLabel>(h2, QStringLiteral("status"))->text(), QStringLiteral("Inactive"));
        QCOMPARE(shown<QLabel>(shown(page.get(), QStringLiteral("satellite:s1")), QStringLiteral("status"))->text(),
                 QStringLiteral("Active")); // no isActive: active
        // The line about missing clinics belongs to the single hospital; h1 has s1 and must not
        // show it, while h2 has none.
        QVERIFY(!shown(h1, QStringLiteral("noSatellites")));
        QCOMPARE(shown<QLabel>(h2, QStringLiteral("noSatellites"))->text(), QStringLiteral("No satellite clinics assigned."));
    }

    void emptyTextOnlyOnceTheFirstLoadHasEnded()
    {
        FakeBackend backend;
        // The delay keeps the first load open long enough to see the page while it waits. An empty
        // list is the answer, yet the empty text must not appear before that answer has come.
        backend.reply("GET", "/api/sites", 200, json::array()).delay(300);
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QVERIFY(shown(page.get(), QStringLiteral("loadingBar")));
        QVERIFY(!showsText(page.get(), QStringLiteral("No sites found on this computer.")));
        QTRY_VERIFY(showsText(page.get(), QStringLiteral("No sites found on this computer.")));
        QVERIFY(!shown(page.get(), QStringLiteral("loadingBar")));
    }

    void createSendsTrimmedTextsUnderTheFirstHospital()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(kTwoHospitals));
        backend.reply("POST", "/api/sites", 201, json::object());
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QTRY_VERIFY(!page->loading());
        // Forgets the GET of the first load, so that the counts below cover just the POST and the
        // reload after it.
        backend.clear();
        spawn(page.get(), page->addSatellite());
        QDialog *dialog = waitForDialog(QStringLiteral("Create Satellite Clinic"));
        QVERIFY(dialog);
        QVERIFY(showsText(dialog, QStringLiteral("Add a new satellite clinic to your network.")));
        QComboBox *parent = shown<QComboBox>(dialog, QStringLiteral("parentHospital"));
        // Of the three sites only the two hospitals are offered as parents, and the first of them
        // is already selected.
        QCOMPARE(parent->count(), 2);
        QCOMPARE(parent->currentText(), QStringLiteral("Main Hospital"));
        QVERIFY(fieldWithHint(dialog, QStringLiteral("e.g. Downtown Clinic")));
        // The blanks around the name and before the code are there to be trimmed; the body below
        // must not contain them.
        typeAsUser(shown(dialog, QStringLiteral("siteName")), QStringLiteral("  Downtown Clinic "));
        typeAsUser(shown(dialog, QStringLiteral("siteCode")), QStringLiteral(" SAT-DT-001"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Create")));
        // The two requests are the POST and the GET that reloads the list after it succeeds.
        QVERIFY(backend.waitForRequests(2));
        const auto posts = backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/sites"));
        QCOMPARE(posts.size(), 1);
        // organizationId and parentSiteId are not typed anywhere: they come from the loaded sites,
        // here org-1 and the preselected h1.
        QCOMPARE(posts[0].jsonText(),
                 QStringLiteral(R"({"organizationId":"org-1","name":"Downtown Clinic","code":"SAT-DT-001","siteType":"SATELLITE_CLINIC","parentSiteId":"h1","isActive":true})"));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sites")).size(), 1); // reloaded
    }

    void addSatelliteBeforeTheFirstLoadSendsNulls()
    {
        FakeBackend backend;
        // The long delay keeps the site list empty while the dialog is filled in, so no parent can
        // be offered and no organisation is known. Both are sent as null, and the choice to refuse
        // is left to the backend.
        backend.reply("GET", "/api/sites", 200, json::parse(kTwoHospitals)).delay(1500);
        backend.reply("POST", "/api/sites", 400, json::parse(R"({"message":"A satellite clinic needs a main hospital as its parent."})"));
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        spawn(page.get(), page->addSatellite());
        QDialog *dialog = waitForDialog(QStringLiteral("Create Satellite Clinic"));
        QVERIFY(dialog);
        QComboBox *parent = shown<QComboBox>(dialog, QStringLiteral("parentHospital"));
        QCOMPARE(parent->count(), 0);
        typeAsUser(shown(dialog, QStringLiteral("siteName")), QStringLiteral("Early"));
        typeAsUser(shown(dialog, QStringLiteral("siteCode")), QStringLiteral("E1"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Create")));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/sites")).size(), 1);
        QCOMPARE(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/sites"))[0].jsonText(),
                 QStringLiteral(R"({"organizationId":null,"name":"Early","code":"E1","siteType":"SATELLITE_CLINIC","parentSiteId":null,"isActive":true})"));
        // The words of the backend's 400 reply are shown as they came.
        QTRY_COMPARE(messageOf(page.get()), QStringLiteral("A satellite clinic needs a main hospital as its parent."));
    }

    // One row tests a name of blanks, which is empty once trimmed, the other a code that is never
    // typed.
    void blankNameOrCodeSendsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::newRow("blank name") << "   " << "C1";
        QTest::newRow("empty code") << "Clinic" << "";
    }

    void blankNameOrCodeSendsNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(kTwoHospitals));
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QTRY_VERIFY(!page->loading());
        spawn(page.get(), page->addSatellite());
        QDialog *dialog = waitForDialog(QStringLiteral("Create Satellite Clinic"));
        QVERIFY(dialog);
        if (!name.isEmpty())
            typeAsUser(shown(dialog, QStringLiteral("siteName")), name);
        if (!code.isEmpty())
            typeAsUser(shown(dialog, QStringLiteral("siteCode")), code);
        clickAsUser(buttonWithText(dialog, QStringLiteral("Create")));
        QTRY_COMPARE(messageOf(page.get()), QStringLiteral("Name and code are required."));
        // The message alone does not prove that nothing was sent. The pause gives a POST time to
        // reach the backend before its absence is checked.
        QTest::qWait(100);
        QVERIFY(backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/sites")).isEmpty());
    }

    void editSendsTrimmedNameAndCodeOnly()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(kTwoHospitals));
        backend.reply("PATCH", "/api/sites/s1", 200, json::object());
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QTRY_VERIFY(!page->loading());
        chooseAction(page.get(), QStringLiteral("s1"), QStringLiteral("edit"));
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Site"));
        QVERIFY(dialog);
        // A site keeps its parent when it is edited, so the dialog offers no choice of one and the
        // body has no parentSiteId.
        QVERIFY(!shown(dialog, QStringLiteral("parentHospital")));
        QVERIFY(buttonWithText(dialog, QStringLiteral("Save Changes")));
        replaceAsUser(shown(dialog, QStringLiteral("siteName")), QStringLiteral(" Town Clinic East "));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Save Changes")));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/sites/s1")).size(), 1);
        // The code was not touched but is sent along with the name. The type, the parent and the
        // state are left out of the body.
        QCOMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/sites/s1"))[0].jsonText(),
                 QStringLiteral(R"({"name":"Town Clinic East","code":"CLN1"})"));
    }

    // A missing isActive counts as active on this page, so s1 is switched off just like h1, whose
    // state is true. Only the stored false of h2 leads to true.
    void toggleSendsTheOppositeState_data()
    {
        QTest::addColumn<QString>("siteId");
        QTest::addColumn<QString>("sent");
        QTest::newRow("no isActive: deactivate") << "s1" << R"({"isActive":false})";
        QTest::newRow("true: deactivate") << "h1" << R"({"isActive":false})";
        QTest::newRow("false: activate") << "h2" << R"({"isActive":true})";
    }

    void toggleSendsTheOppositeState()
    {
        QFETCH(QString, siteId);
        QFETCH(QString, sent);
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(kTwoHospitals));
        // The reply's path follows the row's id, so the same steps run for a clinic and for
        // hospitals.
        backend.reply("PATCH", "/api/sites/" + siteId, 200, json::object());
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QTRY_VERIFY(!page->loading());
        chooseAction(page.get(), siteId, QStringLiteral("toggle"));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PATCH"), "/api/sites/" + siteId).size(), 1);
        QCOMPARE(backend.requestsTo(QStringLiteral("PATCH"), "/api/sites/" + siteId)[0].jsonText(), sent);
    }

    void refusedDeleteShowsTheBackendsWordsAndKeepsTheList()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(kTwoHospitals));
        backend.reply("DELETE", "/api/sites/h1", 409,
                      json::value(jobject({{"message", "\"Main Hospital\" still has visits; deactivate it instead."}, {"code", "SITE_IN_USE"}})));
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QTRY_VERIFY(!page->loading());
        chooseAction(page.get(), QStringLiteral("h1"), QStringLiteral("delete"));
        // Choosing delete does not send anything yet; the request follows the Delete button of
        // this question, which names the site.
        QDialog *dialog = waitForDialog(QStringLiteral("Delete \"Main Hospital\"?"));
        QVERIFY(dialog);
        QVERIFY(showsText(dialog, QStringLiteral("This only works for a site with no records. Otherwise deactivate it.")));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Delete")));
        QTRY_COMPARE(messageOf(page.get()), QStringLiteral("\"Main Hospital\" still has visits; deactivate it instead."));
        QCOMPARE(treeOf(page.get()), QStringLiteral("Main Hospital[Town Clinic] North Hospital[]"));
        // The one GET is that of the first load. After a refusal the page keeps the list it has,
        // whereas a change that succeeds is followed by a second GET.
        QCOMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sites")).size(), 1); // no reload after a refusal
    }

    void oneChangeAtATime()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(kTwoHospitals));
        // The delay holds the change open, so that the checks below run while it is still waiting
        // for its answer.
        backend.reply("PATCH", "/api/sites/h1", 200, json::object()).delay(600);
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QTRY_VERIFY(!page->loading());
        chooseAction(page.get(), QStringLiteral("h1"), QStringLiteral("toggle"));
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/sites/h1")).size(), 1);
        // While it runs the menus are held and "Add Satellite" opens nothing.
        for (QToolButton *b : page->findChildren<QToolButton *>(QStringLiteral("siteActions")))
            if (b->isVisible())
                QVERIFY(!b->isEnabled());
        // Called directly and not through a button, so this tests that the method itself refuses
        // to start during a change, whatever the state of the widgets.
        spawn(page.get(), page->addSatellite());
        // Leaves time for a dialog to open before its absence is checked.
        QTest::qWait(100);
        QVERIFY(!dialogTitled(QStringLiteral("Create Satellite Clinic")));
        // The second GET is the reload after the finished change; the first belongs to opening the
        // page.
        QTRY_COMPARE(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sites")).size(), 2);
        // The button is looked up anew on each try, because the reload may replace the blocks. The
        // first half guards against the moment when none is shown.
        QTRY_VERIFY(shown<QToolButton>(page.get(), QStringLiteral("siteActions"))
                    && shown<QToolButton>(page.get(), QStringLiteral("siteActions"))->isEnabled());
        QCOMPARE(backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/sites/h1")).size(), 1);
    }

    void failedLoadKeepsTheListAndALateReplyAfterCloseChangesNothing()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, json::parse(kTwoHospitals));
        std::unique_ptr<DesktopApi> api;
        auto page = openPage(backend, api);
        QTRY_VERIFY(!page->loading());
        // Replaces the good reply, so the next load fails while the page still holds three sites
        // from the first. The failure must reach the message line without emptying the list.
        backend.reply("GET", "/api/sites", 500, json::parse(R"({"message":"The records could not be read."})"));
        spawn(page.get(), page->_load());
        QTRY_COMPARE(messageOf(page.get()), QStringLiteral("The records could not be read."));
        QCOMPARE(page->sites().size(), std::size_t(3));
        QVERIFY(showsText(page.get(), QStringLiteral("Town Clinic")));

        backend.reply("GET", "/api/sites", 200, json::array()).delay(300);
        // A second page on the same api, destroyed while its request is still waiting. The api
        // outlives it, so the reply can still come in after the page has gone.
        auto late = std::make_unique<SitesScreen>(api.get());
        late->show();
        QPointer<SitesScreen> gone(late.get());
        late.reset();
        // QPointer turns null when its object is destroyed, so this confirms that the page is
        // really gone before the late reply is due.
        QVERIFY(!gone);
        QTest::qWait(500); // the reply lands on nothing (ASan would tell)
    }
};

QTEST_MAIN(SitesScreenTest)
#include "tst_sites_screen.moc"
