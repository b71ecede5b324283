// The hospitals tab against a scripted backend: the first hospital chosen and read on its own, no
// overview without hospitals, a reply for an earlier choice dropped, the department and unit lines,
// and the failures of either read.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/kit_style.h"
#include "kit/network_kit.h"
#include "kit/web_ui.h"
#include "screens/network/network_hospitals_tab.h"
#include "support/fake_backend.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

namespace {

json::value parse(const QByteArray &text) { return jsonDecodeBytes(text); }

// The second hospital covers two cases at once: its id holds a space, which must reach the path as
// h%202, and its trading name is null.
const QByteArray kTwo = R"([{"id":"h1","tradingName":"Mengo Hospital","legalEntityName":"Mengo Ltd"},
                            {"id":"h 2","tradingName":null,"legalEntityName":"Nsambya Hospital Ltd"}])";

// Members are destroyed in reverse order: the view, then the api it points to, then the backend
// that made the api. Keep them declared in this order.
struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<HospitalsTab> view;

    // Scripts a list and a wildcard overview for any institution. Tests add replies for exact
    // paths before open(), and a path they leave alone still gets the hospital named "Any", as h 2
    // does in failures().
    explicit Tab(const QByteArray &hospitals = kTwo)
    {
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200, hospitals, "application/json");
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/institutions/*"), 200,
                      parse(R"({"hospital":{"name":"Any","networkStatus":"ACTIVE","linkedOrganizationId":null}})"));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // Waits for the list alone, so the overview may still be on its way when this returns.
    // failures() also comes through here with a 503, so hospitals() has to hold a value after a
    // failed read too. A timeout here leaves this helper, not the calling test.
    void open()
    {
        view = std::make_unique<HospitalsTab>(api.get());
        view->resize(1280, 800);
        view->show();
        QTRY_VERIFY(view->hospitals().has_value());
    }
    // Picks the overview requests by path prefix, whatever the hospital, in the order the backend
    // lists them. The tests use it to count them and to show that none was sent.
    QList<FakeBackend::Request> overviews() const
    {
        QList<FakeBackend::Request> out;
        for (const FakeBackend::Request &r : backend.requests())
            if (r.path.startsWith(QLatin1String("/api/network/institutions/")))
                out << r;
        return out;
    }
    // Collects the text of the visible labels with this object name. Hidden labels are left out,
    // so an empty list means that nothing of the kind is on screen.
    QStringList texts(const char *name) const
    {
        QStringList out;
        for (QLabel *l : view->findChildren<QLabel *>(QString::fromLatin1(name)))
            if (l->isVisible())
                out << l->text();
        return out;
    }
};

} // namespace

class TestNetworkHospitals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The scope is shared by the whole process and Qt Test calls this after each test function,
    // failed or not. Without it, org-9 from recordedFirstHospital would stay set for the tests
    // that follow.
    void cleanup() { NetScope::scopeOrgId.reset(); }

    // The stand-in's hospitals: the first is chosen and its overview read without a choice; the
    // list goes without the organisation scope, the overview with it.
    void recordedFirstHospital()
    {
        Tab t;
        NetScope::scopeOrgId = QStringLiteral("org-9");
        // Takes the place of the two hospitals the constructor scripted for the same path.
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), QStringLiteral("network-hospitals"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/institutions/demo-npp-main/overview"),
                                QStringLiteral("network-hospital-overview"));
        t.open();
        QCOMPARE(t.view->selectedId(), QStringLiteral("demo-npp-main"));
        QTRY_VERIFY(t.view->overview().has_value());
        const auto lists = t.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/providers"));
        // The whole query is compared, so an organizationId added to the list request would fail
        // here.
        QCOMPARE(lists.first().rawQuery, QStringLiteral("type=HOSPITAL"));
        QCOMPARE(t.overviews().first().rawQuery, QStringLiteral("organizationId=org-9"));
        QCOMPARE(t.texts("hospitalName"), QStringList{QStringLiteral("Main Hospital")});
        QCOMPARE(t.texts("departmentsHeading"), QStringList{QStringLiteral("Departments (6)")});
        QCOMPARE(t.texts("unitsHeading"), (QStringList{"Hospital-owned units (2)", "Independent affiliates (1)"}));
        // Two owned units and then one affiliate, the same order and counts as the two headings
        // above.
        QCOMPARE(t.texts("unitName"), (QStringList{"Main Hospital Pharmacy", "Main Hospital Laboratory", "Nkokonjeru Family Clinic"}));
        QCOMPARE(t.texts("unitLocation").first(), QStringLiteral("· Outpatient pharmacy"));
        QCOMPARE(t.texts("unitReferrals").first(), QStringLiteral("0 referral(s) received"));
    }

    // No hospitals: the sentence, and no overview is asked for.
    void noHospitals()
    {
        Tab t("[]");
        t.open();
        QCOMPARE(t.texts("noHospitals"), QStringList{QStringLiteral("No hospital providers yet.")});
        QVERIFY(!shown(t.view.get(), QStringLiteral("hospital")));
        // Gives a mistaken overview request time to go out; checking at once would pass even if
        // one were about to be sent.
        QTest::qWait(100);
        QVERIFY(t.overviews().isEmpty());
        // A reply that is an object holding the list reads the same as the list.
        Tab o(R"({"providers":[{"id":"h9","legalEntityName":"Lacor Hospital"}]})");
        o.open();
        // This hospital has no trading name, so the box has to show its legal name.
        QCOMPARE(o.view->selectedId(), QStringLiteral("h9"));
        QCOMPARE(shown<QComboBox>(o.view.get(), QStringLiteral("hospital"))->currentText(), QStringLiteral("Lacor Hospital"));
    }

    // A choice drops the shown overview at once; the earlier hospital's late reply is not applied.
    void lateReplyDropped()
    {
        // The first hospital's reply takes 700 ms and the second's comes without delay, so the
        // replies arrive in the opposite order to the requests.
        Tab t;
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/institutions/h1/overview"), 200,
                        parse(R"({"hospital":{"name":"Mengo Hospital","networkStatus":"ACTIVE"}})"))
            .delay(700);
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/institutions/h%202/overview"), 200,
                        parse(R"({"hospital":{"name":"Nsambya Hospital","networkStatus":"SUSPENDED","linkedOrganizationId":"org-1"}})"));
        t.open();
        // The loading line shows that h1's overview is under way. Switching earlier might leave no
        // late reply to drop.
        QTRY_VERIFY(shown(t.view.get(), QStringLiteral("overviewLoading")));
        shown<QComboBox>(t.view.get(), QStringLiteral("hospital"))->setCurrentIndex(1);
        QTRY_COMPARE(t.texts("hospitalName"), QStringList{QStringLiteral("Nsambya Hospital")});
        // 900 ms is longer than the 700 ms delay, so the late reply has had its chance to
        // overwrite the name before it is compared again.
        QTest::qWait(900);
        // One request per hospital: dropping the late reply must not cause another read.
        QCOMPARE(t.overviews().size(), 2);
        QCOMPARE(t.texts("hospitalName"), QStringList{QStringLiteral("Nsambya Hospital")});
        // Linked, no departments; empty unit lists.
        QCOMPARE(t.texts("departmentsHeading"), QStringList{QStringLiteral("Departments (0)")});
        // The reply has an organisation id but no departments, which gives this sentence;
        // unitLines covers the other one, for a hospital without an organisation.
        QCOMPARE(t.texts("noDepartments"), QStringList{QStringLiteral("No departments set up.")});
        QCOMPARE(t.texts("unitsHeading"), (QStringList{"Hospital-owned units (0)", "Independent affiliates (0)"}));
        QCOMPARE(t.texts("noUnits"), (QStringList{"None linked.", "None linked."}));
    }

    // How a unit reads: its type, its location only when it has one, 0 referrals when none given;
    // a hospital without an organisation says why there are no departments.
    void unitLines()
    {
        Tab t(R"([{"id":"h1","tradingName":"Mengo Hospital"}])");
        // One reply with the odd shapes together: a null location, a unit without a referral
        // count, and a string where the affiliates' list belongs.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/institutions/h1/overview"), 200, parse(R"({
            "hospital":{"name":"Mengo Hospital","networkStatus":"ACTIVE"},
            "hospitalOwned":[{"name":"Mengo Ambulance","providerType":"AMBULANCE_SERVICE","locationName":null,"networkStatus":"ACTIVE"},
                             {"name":"Mengo Imaging","providerType":"DIAGNOSTIC_CENTRE","locationName":"Block C","networkStatus":"DRAFT","referralsReceived":4}],
            "independentAffiliated":"not a list"})"));
        t.open();
        QTRY_VERIFY(t.view->overview().has_value());
        QCOMPARE(t.texts("noDepartments"),
                 QStringList{QStringLiteral("This hospital is not linked to an organisation, so departments are not shown.")});
        QCOMPARE(t.texts("unitType"), (QStringList{"Ambulance service (no dispatch or arrival times)", "Diagnostic centre"}));
        // Two units but one location: the null one leaves no visible label, not an empty one or a
        // lone dot.
        QCOMPARE(t.texts("unitLocation"), QStringList{QStringLiteral("· Block C")});
        QCOMPARE(t.texts("unitReferrals"), (QStringList{"0 referral(s) received", "4 referral(s) received"}));
        // The string in place of a list counts as no affiliates and does not spoil the owned units
        // read from the same reply.
        QCOMPARE(t.texts("unitsHeading").last(), QStringLiteral("Independent affiliates (0)"));
    }

    // Failures: a list that fails shows the error without the "none yet" line; an overview that
    // fails keeps the list so another can be chosen.
    void failures()
    {
        Tab t;
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 503, parse(R"({"message":"Network is switched off"})"));
        t.open();
        // The error is the message of the reply's body, not a general sentence made from the
        // status.
        QTRY_COMPARE(t.texts("hospitalsError"), QStringList{QStringLiteral("Network is switched off")});
        QVERIFY(t.texts("noHospitals").isEmpty());

        Tab o;
        // Only h1 is given a failure, so h 2 is still answered by the wildcard.
        o.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/institutions/h1/overview"), 404, parse(R"({"message":"Hospital not found"})"));
        o.open();
        QTRY_COMPARE(o.texts("hospitalsError"), QStringList{QStringLiteral("Hospital not found")});
        QVERIFY(shown(o.view.get(), QStringLiteral("hospital")));
        // A failed read has to end the loading state as well, or the line would stay beside the
        // error.
        QVERIFY(!shown(o.view.get(), QStringLiteral("overviewLoading")));
        shown<QComboBox>(o.view.get(), QStringLiteral("hospital"))->setCurrentIndex(1);
        // Choosing another hospital both loads it and clears the earlier error.
        QTRY_COMPARE(o.texts("hospitalName"), QStringList{QStringLiteral("Any")});
        QVERIFY(o.texts("hospitalsError").isEmpty());
    }

    // A picture of the tab at 1280×800 (with VELTORA_SCREENSHOT_DIR set).
    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("VELTORA_SCREENSHOT_DIR"))
            QSKIP("pictures only with VELTORA_SCREENSHOT_DIR");
        Tab t;
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), QStringLiteral("network-hospitals"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/institutions/demo-npp-main/overview"),
                                QStringLiteral("network-hospital-overview"));
        // Set for the whole application and therefore taken off again at the end, so other tests
        // run without it.
        qApp->setStyleSheet(KitStyle::styleSheet());
        t.open();
        QWidget window;
        window.resize(1280, 800);
        scrollingPage(&window)->addWidget(t.view.get());
        window.show();
        QTRY_VERIFY(t.view->overview().has_value());
        shoot(t.view.get(), "org.admin-network-hospitals");
        // Adding the view to the window's layout gave it a Qt parent while the unique_ptr still
        // owns it. The window is destroyed before t and would delete the view first, so it is
        // released here to avoid a second delete.
        t.view.reset();
        qApp->setStyleSheet(QString());
    }
};

QTEST_MAIN(TestNetworkHospitals)
#include "tst_network_hospitals.moc"
