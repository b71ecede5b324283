// The patient profile: start-up loads and a patient switch, the tab labels, the visit history's
// paging and lines, the lab and HIV printed pages, the pay-from-account arithmetic and the one
// charge per invoice, and the accounts' ledger. Driven offscreen against the fake backend.
#include "kit/kit_style.h"
#include "core/platform/platform_services.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/patients/patient_profile_tabs.h"
#include "screens/patients/visit_links.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/recording_printing.h"
#include "support/widget_lookup.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <optional>

namespace {

// Runs the patient profile against a fake backend and checks its stored state, its widgets, the
// bodies it posts and the HTML it prints. A new backend with empty answers is made before each
// test; the test then overrides the replies it needs and creates the profile, which starts
// loading. Tabs load on demand through _ensure(index), counted from 0 for the visit history, so
// tests wait for a state flag first and for the widgets after it. Label, amount, filter and HTML
// rules are static functions and are also tested without a widget. Small helpers turn JSON text
// into records and collect the visible label texts.
json::object rec(const char *text) { return json::parse(text).as_object(); }

// Makes n records with the ids V0, V1 and so on; n = 0 gives an empty list. Tests also use them as
// lab orders, invoices or accounts where only the number of records matters.
Records visitsOf(int n, const char *status = "CLOSED")
{
    Records out;
    for (int i = 0; i < n; ++i)
        out.push_back(jobject({{"id", QStringLiteral("V%1").arg(i)}, {"visitCode", QStringLiteral("VC%1").arg(i)}, {"status", status}}));
    return out;
}

// Copies the records into a JSON array, the form in which the backend takes a reply body.
json::array arr(const Records &records)
{
    json::array a;
    for (const json::object &r : records)
        a.push_back(r);
    return a;
}

// The texts under `root` that show once the widgets just added have been shown (a body added to a
// shown profile is shown from the event loop): only what was hidden on purpose is left out.
QStringList texts(const QWidget *root)
{
    QStringList out;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        bool shown = !label->text().isEmpty();
        // Walks from the label up to, but not including, root, so whether root itself is hidden
        // does not matter. Qt also reports a child as hidden before it is first shown; the
        // explicit show/hide attribute tells that case from a deliberate hide().
        for (const QWidget *w = label; shown && w && w != root; w = w->parentWidget())
            if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                shown = false;
        if (shown)
            out << label->text();
    }
    return out;
}

// The first invoice card's "Pay from Account" button, and a press on it where it is painted.
std::optional<CardButton> payButton(QWidget *profile)
{
    auto *list = profile->findChild<CardList *>("invoiceList");
    // No list and an empty list both give no button, so a test can poll this while the tab is
    // still loading.
    if (!list || list->recordsModel()->records().empty())
        return std::nullopt;
    // The list works out the buttons from the record, so the result tells what the first invoice
    // offers now, including whether the button is enabled.
    const QList<CardButton> buttons = list->buttonsOf(list->recordsModel()->records().front());
    return buttons.isEmpty() ? std::nullopt : std::optional<CardButton>(buttons.front());
}

void pressPay(QWidget *profile)
{
    // The list must already exist: the pointer is used without a check, so callers wait for
    // payButton() first.
    auto *list = profile->findChild<CardList *>("invoiceList");
    // The list lays its cards out on the next turn of the event loop.
    (void)QTest::qWaitFor([list] { return !list->visualRect(list->model()->index(0, 0)).isEmpty(); }, 3000);
    // Clicks the viewport at the first button's centre, whether or not that button is enabled. If
    // the invoice has no button, nothing is pressed and no error is raised here, so the caller
    // must check the outcome.
    const QList<QRect> places = list->buttonRects(list->model()->index(0, 0));
    if (!places.isEmpty())
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, places.front().center());
}

} // namespace

class TestPatientProfile : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Profiles receive this as a raw pointer, so a profile has to be gone before the next init()
    // replaces it. The tests keep their profiles in local variables for that reason.
    std::unique_ptr<DesktopApi> api;

    // A backend whose every profile read answers empty unless a test says otherwise.
    void quietBackend()
    {
        backend = std::make_unique<FakeBackend>();
        // The wildcard covers whatever a test does not mention. A reply for a full path registered
        // later takes its place, which is how the tests override single reads.
        backend->reply("GET", "/api/patients/*", 200, json::array());
        backend->reply("GET", "/api/group-accounts/*", 200, json::array());
        backend->reply("GET", "/api/adverse-drug-reactions", 200, json::array());
        // The HIV reads answer with an object, while the other reads here answer with lists.
        backend->reply("GET", "/api/hiv/*", 200, json::object());
        api = backend->makeApi();
    }

    // Register the replies a test needs before calling this, because the profile begins its
    // start-up reads by itself. The role decides which tabs and buttons exist; CASHIER has neither
    // the HIV nor the email tab.
    std::unique_ptr<PatientProfileTabs> profile(const char *patient, const QString &role = QStringLiteral("CASHIER"))
    {
        auto p = std::make_unique<PatientProfileTabs>(api.get(), rec(patient), role);
        p->resize(900, 700);
        p->show();
        return p;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so recorded
    // requests do not carry over from one row to the next.
    void init() { quietBackend(); }

    // ---- Start-up and a patient switch ---------------------------------------------------

    void bootStoresWhatArrivesAndFailuresKeepTheirRules()
    {
        // Four of the start-up reads fail at once, to show that a failed read neither blocks the
        // others nor keeps the profile from finishing its start.
        backend->reply("GET", "/api/patients/P1/visits", 500, rec(R"({"message":"busy"})"));
        backend->reply("GET", "/api/patients/P1/active-admission", 500, rec(R"({"message":"busy"})"));
        backend->reply("GET", "/api/patients/P1/live-coverage", 500, rec(R"({"message":"busy"})"));
        backend->reply("GET", "/api/patients/P1/insurance-summary", 500, rec(R"({"message":"busy"})"));
        auto p = profile(R"({"id":"P1","firstName":"Grace","lastName":"Okello"})");
        QTRY_VERIFY(p->state()._booted);
        QVERIFY(p->state()._visits.empty());
        QVERIFY(!p->state()._activeAdmission);
        // The failures are stored differently: coverage becomes an empty record that is present,
        // while admission and insurance stay unset.
        QVERIFY(p->state()._coverage && p->state()._coverage->empty());
        QVERIFY(!p->state()._insurance);
        // The failed reads end in the same sentences as an empty record would, so the page is not
        // left waiting.
        QTRY_VERIFY(texts(p.get()).contains(QStringLiteral("No active insurance on record.")));
        QTRY_VERIFY(texts(p.get()).contains(QStringLiteral("No visits found.")));
    }

    void headerShowsActiveVisitAdmissionAndInsurance()
    {
        // DONE and CLOSED both count as finished, so the third visit is the active one. Its status
        // is shown with a space in place of the underscore.
        backend->reply("GET", "/api/patients/P1/visits", 200,
                       json::parse(R"([{"id":"a","visitCode":"V-1","status":"DONE"},{"id":"b","visitCode":"V-2","status":"CLOSED"},
                                       {"id":"c","visitCode":"V-3","status":"WAITING_NURSE"}])"));
        backend->reply("GET", "/api/patients/P1/active-admission", 200, rec(R"({"status":"ADMITTED"})"));
        backend->reply("GET", "/api/patients/P1/insurance-summary", 200,
                       rec(R"({"hasInsurance":true,"insurerName":"<b>Jubilee</b>","policy":{"policyNumber":"JB-1"},"coveragePercentage":80,"patientPercentage":20})"));
        backend->reply("GET", "/api/patients/P1/live-coverage", 200,
                       rec(R"({"billMode":"INSURANCE","coverageStatus":"PART_PAID","cardNo":"JB-1"})"));
        auto p = profile(R"({"id":"P1"})");
        QTRY_VERIFY(p->state()._booted);
        QCOMPARE(p->findChild<QLabel *>("activeVisit")->text(), QStringLiteral("Active visit: V-3 · WAITING NURSE"));
        // The coverage block reads as words, its codes too; other values as they came.
        QTRY_VERIFY(p->findChild<QLabel *>("kv:Bill mode"));
        // INSURANCE and PART_PAID are turned into words, while JB-1 stays as it came although it
        // is in capitals too.
        QCOMPARE(p->findChild<QLabel *>("kv:Bill mode")->text(), QStringLiteral("Insurance"));
        QCOMPARE(p->findChild<QLabel *>("kv:Coverage status")->text(), QStringLiteral("Part paid"));
        QCOMPARE(p->findChild<QLabel *>("kv:Card no")->text(), QStringLiteral("JB-1"));
        // An admission record without an id is no admission.
        QVERIFY(!p->findChild<QLabel *>("admissionBanner"));
        auto *insurer = p->findChild<QLabel *>("kv:Insurer");
        QCOMPARE(insurer->text(), QStringLiteral("<b>Jubilee</b>"));
        // A label with Qt's automatic format would take the name for markup and show it in bold.
        // Plain text keeps the tags visible as typed.
        QCOMPARE(insurer->textFormat(), Qt::PlainText);
        QCOMPARE(p->findChild<QLabel *>("kv:Covered")->text(), QStringLiteral("80%"));
    }

    void aPatientSwitchShowsNothingOfTheFirstPatient()
    {
        // The first patient's replies come late; the second's at once.
        backend->reply("GET", "/api/patients/P1/visits", 200, arr(visitsOf(3))).delay(400);
        backend->reply("GET", "/api/patients/P1/insurance-summary", 200, rec(R"({"hasInsurance":true,"insurerName":"Old"})")).delay(400);
        backend->reply("GET", "/api/patients/P1/lab-orders", 200, json::parse(R"([{"id":"L1","results":[]}])")).delay(400);
        // P2 has one visit against three for P1, so the size alone tells below whose reply was
        // stored.
        backend->reply("GET", "/api/patients/P2/visits", 200, arr(visitsOf(1, "DONE")));
        auto p = profile(R"({"id":"P1"})");
        p->_ensure(1); // a lab load for P1 under way
        p->setPatient(rec(R"({"id":"P2"})"));
        // A new patient starts on the visit history, although the lab tab was open for the first
        // one.
        QCOMPARE(p->state()._tab, 0);
        QTRY_VERIFY(p->state()._booted);
        QTest::qWait(700); // every late reply of P1 has arrived by now
        QCOMPARE(p->state()._visits.size(), std::size_t(1));
        // The lab reply for P1 must not mark P2's labs as loaded; otherwise P1's orders would
        // appear under P2's name.
        QVERIFY(!p->state()._labsLoaded);
        // P2's insurance read is answered by the wildcard's empty list, so both no record and a
        // record without insurance are accepted. What must not appear is P1's "Old" insurer.
        QVERIFY(!p->state()._insurance || !J(*p->state()._insurance)["hasInsurance"].flag());
        QCOMPARE(p->state()._accountsForbidden, false);
    }

    void theSameIdAsNumberOrTextDoesNotReload()
    {
        // The id is a number here and the text "7" below. Both name the same patient, so they have
        // to be compared in one form.
        auto p = profile(R"({"id":7})");
        QTRY_VERIFY(p->state()._booted);
        // Opens and loads one more tab, so that a wrong reload would show in the tab index and in
        // the loaded flag as well as in the request count.
        p->_ensure(4);
        QTRY_VERIFY(p->state()._admissionsLoaded);
        const qsizetype before = backend->requests().size();
        p->setPatient(rec(R"({"id":"7","firstName":"Renamed"})"));
        // Gives a wrongly started reload time to send something before the requests are counted
        // again.
        QTest::qWait(100);
        QCOMPARE(backend->requests().size(), before);
        QCOMPARE(p->state()._tab, 4);
        QVERIFY(p->state()._admissionsLoaded);
    }

    void tabLabelsByRoleAndLoad_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("labels");
        // The visit count shows from the start, even as 0. The other labels carry no number until
        // their data has arrived.
        const QStringList base = {"Visit History (0)", "Lab Results", "Billing", "Accounts", "Admissions", "ADR History"};
        QTest::newRow("cashier") << "CASHIER" << base;
        // HIV Care comes before Emails. A nurse gets the first of them and an organisation admin
        // both, which puts HIV Care at index 6 and Emails at index 7.
        QTest::newRow("nurse") << "NURSE" << base + QStringList{"HIV Care"};
        QTest::newRow("org admin") << "ORG_ADMIN" << base + QStringList{"HIV Care", "Emails"};
        QTest::newRow("no role") << "" << base;
    }

    void tabLabelsByRoleAndLoad()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, labels);
        // A default state stands for a profile on which nothing has loaded, so the rule is tested
        // without a backend or a widget.
        PatientProfileTabs::State st;
        QCOMPARE(PatientProfileTabs::tabLabels(st, role), labels);
        st._labsLoaded = true;
        st._labs = std::make_shared<const Records>(visitsOf(2));
        st._billingLoaded = true;
        st._invoices = std::make_shared<const Records>(visitsOf(3));
        // Compares the labels at 1 to 3. Accounts still has no number although billing has loaded,
        // because the account list is empty.
        QCOMPARE(PatientProfileTabs::tabLabels(st, role).mid(1, 3),
                 (QStringList{"Lab Results (2)", "Billing (3)", "Accounts"}));
        st._groupAccounts = visitsOf(1);
        QCOMPARE(PatientProfileTabs::tabLabels(st, role).at(3), QStringLiteral("Accounts (1)"));
    }

    // ---- Visit history -------------------------------------------------------------------

    void visitPaging_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("buttons"); // the button's text after 0, 1, 2 presses
        // A page holds 20 visits: 20 need no button, and 21 leave one over.
        QTest::newRow("0") << 0 << QStringList{""};
        QTest::newRow("20") << 20 << QStringList{""};
        QTest::newRow("21") << 21 << QStringList{"Show 1 more of 1 remaining visits", ""};
        // With 45 visits the first page leaves 25, so the button offers a full 20. After one press
        // 5 are left and all of them are offered; after the second press the button is gone.
        QTest::newRow("45") << 45 << QStringList{"Show 20 more of 25 remaining visits", "Show 5 more of 5 remaining visits", ""};
    }

    void visitPaging()
    {
        QFETCH(int, count);
        QFETCH(QStringList, buttons);
        backend->reply("GET", "/api/patients/P1/visits", 200, arr(visitsOf(count)));
        auto p = profile(R"({"id":"P1"})");
        QTRY_VERIFY(p->state()._booted);
        for (int press = 0; press < buttons.size(); ++press) {
            // A replaced button or card set for deletion stays a child until its deferred delete
            // event runs. Without this line the lookups below could find the old button or count
            // old cards.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto *more = p->findChild<QPushButton *>("moreVisits");
            const int cards = int(p->findChildren<QFrame *>("visitCard").size());
            // For 45 visits this gives 20, 40 and 45 cards. The minimum keeps the last page from
            // expecting more cards than there are visits.
            QCOMPARE(cards, qMin(count, 20 * (press + 1)));
            if (buttons[press].isEmpty()) {
                QVERIFY(!more);
                break;
            }
            QVERIFY(more);
            QCOMPARE(more->text(), buttons[press]);
            more->click();
        }
        // Works in both directions: the sentence must be there for no visits and must be absent
        // for any other count.
        QCOMPARE(count == 0, texts(p.get()).contains(QStringLiteral("No visits found.")));
    }

    void visitLines()
    {
        // The two lengths sit on either side of the limit: 79 characters are quoted as they are,
        // while 80 gain an ellipsis although all 80 are still shown.
        const QString p79(79, QLatin1Char('x'));
        const QString p80(80, QLatin1Char('x'));
        QCOMPARE(PatientProfileTabs::visitPreview(p79), QStringLiteral("\"") + p79 + QStringLiteral("\""));
        QCOMPARE(PatientProfileTabs::visitPreview(p80), QStringLiteral("\"") + p80 + QStringLiteral("…\""));
        // Visit 1 is closed with a preview and a doctor to see, visit 2 is open with an unreadable
        // date, and visit 3 names the doctor who saw the patient. Each exercises a different line
        // of the card.
        backend->reply("GET", "/api/patients/P1/visits", 200, json::parse(R"([
            {"id":"1","visitCode":"A","status":"CLOSED","toSeeDoctorName":"Mukasa","clinicalPreview":"Cough","primaryDx":{"description":"Malaria"}},
            {"id":"2","visitCode":"B","status":"IN_CONSULT","toSeeDoctorName":"Mukasa","clinicalPreview":"Hidden","createdAt":"nope"},
            {"id":"3","visitCode":"C","status":"DONE","seenByDoctorName":"Achieng"}])"));
        auto p = profile(R"({"id":"P1"})");
        QTRY_COMPARE(p->findChildren<QFrame *>("visitCard").size(), 3);
        const auto cards = p->findChildren<QFrame *>("visitCard");
        // The texts are taken card by card, so a line that appears on the wrong card is noticed.
        const QStringList a = texts(cards[0]), b = texts(cards[1]), c = texts(cards[2]);
        QVERIFY(!a.join('|').contains("→"));                    // closed: no waiting doctor
        QVERIFY(a.contains("\"Cough\""));
        QVERIFY(a.contains("Malaria"));                          // no icdCode, no " · "
        QVERIFY(b.contains("→ Mukasa"));
        QVERIFY(!b.contains("\"Hidden\""));                     // not closed: no preview
        QVERIFY(b.contains(" · —"));                             // no type, no date
        QVERIFY(c.contains("Dr. Achieng"));
    }

    // The visit history as the seeded stand-in answers it: a card a visit, and the closed visit's
    // note preview and main diagnosis.
    void recordedVisitHistory()
    {
        const Records visits = recorded::list("patients-visits");
        // The id comes from the recording, so the path and the profile belong to the same patient.
        const QString patient = J(visits.front())["patientId"].str();
        backend->replyRecorded("GET", QStringLiteral("/api/patients/%1/visits").arg(patient), "patients-visits");
        // The serialised bytes are a temporary that lives until the end of this statement, which
        // is long enough because profile() parses the text before it returns.
        auto p = profile(jsonio::serialize(json::object{{"id", patient.toStdString()}}).constData());
        QTRY_COMPARE(p->findChildren<QFrame *>("visitCard").size(), qsizetype(visits.size()));
        // Picks a visit that has both texts and is closed, since an open visit does not show its
        // preview.
        const json::object closed = recorded::first("patients-visits", [](const J &v) {
            return v["status"].str() == "CLOSED" && v["clinicalPreview"].has() && v["primaryDx"].isObject();
        });
        const J c(closed);
        const QStringList shown = texts(p.get());
        QVERIFY2(shown.contains(PatientProfileTabs::visitPreview(c["clinicalPreview"].str())), qPrintable(shown.join(" | ")));
        // With an icdCode the diagnosis reads as code, dot, description; visitLines covers the
        // case where the code is missing.
        QVERIFY(shown.contains(c["primaryDx"]["icdCode"].str() + QStringLiteral(" · ") + c["primaryDx"]["description"].str()));
    }

    void openingAVisitShowsTheWorkspaceUntilItsBackAction()
    {
        QString openedWith;
        std::function<void()> back;
        // The profile opens a visit through this link, so the test can put a plain label in place
        // of the workspace. The lambda keeps the back action, to be called later as the workspace
        // would.
        setVisitLinks(VisitLinks{.workspace = [&](DesktopApi *, const QString &id, const QString &role, std::function<void()> onBack) {
            // Joins the id and the role so that one comparison checks both arguments.
            openedWith = id + QLatin1Char('/') + role;
            back = onBack;
            return new QLabel(QStringLiteral("workspace"));
        }});
        backend->reply("GET", "/api/patients/P1/visits", 200, arr(visitsOf(1)));
        auto p = profile(R"({"id":"P1"})", QStringLiteral("DOCTOR"));
        QTRY_VERIFY(p->state()._booted);
        QTRY_VERIFY(p->findChild<QFrame *>("visitCard"));
        // Counted after the start-up has finished, so any request beyond this number comes from
        // opening or closing the visit.
        const qsizetype before = backend->requests().size();
        QFrame *card = p->findChild<QFrame *>("visitCard");
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(openedWith, QStringLiteral("V0/DOCTOR"));
        // Searched from the window, because the page need not be a child of the profile itself.
        QWidget *page = p->window()->findChild<QWidget *>("visitPage");
        QVERIFY(page && page->isVisible());
        back();
        // Retried, because the page may leave the widget tree in a later turn of the event loop
        // rather than inside back().
        QTRY_VERIFY(!p->window()->findChild<QWidget *>("visitPage"));
        QCOMPARE(backend->requests().size(), before); // nothing reloads
        // The link refers to local variables of this test, so it has to be cleared before they go
        // out of scope.
        setVisitLinks({});
    }

    // ---- Lab results and printing --------------------------------------------------------

    // The lab orders as the seeded stand-in answers them: a heading row an order, the tests named,
    // an order without results saying so, and each result of a completed order on its row.
    void recordedLabOrders()
    {
        const Records orders = recorded::list("patients-lab-orders");
        backend->replyRecorded("GET", "/api/patients/P1/lab-orders", "patients-lab-orders");
        auto p = profile(R"({"id":"P1","firstName":"Grace","lastName":"Namusoke"})");
        p->_ensure(1);
        QTRY_VERIFY(p->state()._labsLoaded);
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = p->findChild<RecordsTable *>("labTable")));
        QStringList heads;
        // Test badges and notes are section rows too, so the "head" mark is needed to count one
        // row per order.
        for (int r = 0; r < table->model()->rowCount(); ++r)
            if (table->sectionOf(r) && J(table->recordsModel()->record(r))["__section"].str() == "head")
                heads << J(table->recordsModel()->record(r))["id"].str();
        QCOMPARE(heads.size(), qsizetype(orders.size()));
        bool sawWaiting = false;
        bool sawResult = false;
        for (const json::object &order : orders) {
            const J o(order);
            // Asks for the rows of this order alone, so positions are fixed: the heading is first,
            // the test badges are at 1, and a note, if there is one, comes last.
            const Records rows = PatientProfileTabs::labRows(order);
            if (o["status"].str() == "ORDERED") {
                QCOMPARE(PatientProfileTabs::labSection(rows.back())->note, QStringLiteral("Results not yet entered."));
                sawWaiting = true;
                continue;
            }
            // Orders in other states and completed ones without results have nothing to compare
            // cell by cell.
            if (o["status"].str() != "COMPLETED" || o["results"].size() == 0)
                continue;
            QStringList names;
            // The test's name is under testName or, when that is missing, under name; the badges
            // follow the same preference and order.
            for (const json::value &t : o["testsJson"].value()->as_array())
                names << (J(t)["testName"].has() ? J(t)["testName"].str() : J(t)["name"].str());
            QStringList badges;
            const std::optional<SectionRow> tests = PatientProfileTabs::labSection(rows.at(1));
            for (const Pill &pill : tests->pills)
                badges << pill.text;
            QCOMPARE(badges, names);
            // Just the first result record is read, because the table on screen shows no other.
            // The printed page does show the rest.
            for (const json::value &entry : o["results"].at(0)["resultJson"].value()->as_array()) {
                // A panel takes a single row without values of its own, so it cannot be matched by
                // its result.
                if (J(entry)["isPanel"].flag())
                    continue;
                const QString test = J(entry)["testName"].str();
                int row = -1;
                // Matches on name and result together, because the same test may occur in several
                // orders. The loop stops at the first match and leaves -1 when there is none.
                for (int r = 0; r < table->model()->rowCount() && row < 0; ++r)
                    if (!table->sectionOf(r) && table->model()->index(r, 0).data().toString() == test
                        && table->model()->index(r, 1).data().toString() == J(entry)["result"].str())
                        row = r;
                QVERIFY2(row >= 0, qPrintable(test));
                QCOMPARE(table->model()->index(row, 2).data().toString(), J(entry)["unit"].str());
                QCOMPARE(table->model()->index(row, 3).data().toString(), J(entry)["referenceRange"].str());
                QCOMPARE(table->model()->index(row, 4).data().toString(), J(entry)["flag"].str());
                sawResult = true;
            }
        }
        // If the recording held no waiting order or no entered result, the loop would compare
        // nothing and still pass. These flags make that a failure.
        QVERIFY(sawWaiting && sawResult);
    }

    void labScreenAndPrintedPageDiffer()
    {
        // L1 mixes a list and a single object as resultJson and holds a panel of three parts. L2
        // is completed but empty, L3 has no results key, and L4 refers to its notes with odd
        // spacing and capitals.
        const char *orders = R"([
          {"id":"L1","status":"PROCESSING","createdAt":"2025-03-07T09:00:00","testsJson":[{"testName":"FBC"},{"name":"<i>ESR</i>"}],
           "results":[{"resultJson":[{"testName":"Hb","result":"12","unit":"g/dL","referenceRange":"11-15"},
                                     {"testName":"Panel","isPanel":true,"parameters":[{"name":"A","result":"1"},{"name":"B"},{"name":"C"}]}],
                       "additionalNotes":"<p>Seen</p>"},
                      {"resultJson":{"testName":"Second","result":"x","flag":"HIGH"}}]},
          {"id":"L2","status":"COMPLETED","results":[]},
          {"id":"L3","status":"ORDERED"},
          {"id":"L4","status":"COMPLETED","results":[{"resultJson":[{"testName":"Urinalysis","result":" See Report "}],
                                                      "additionalNotes":"Trace protein"}]}])";
        backend->reply("GET", "/api/patients/P1/lab-orders", 200, json::parse(orders));
        auto p = profile(R"({"id":"P1","firstName":"<b>Grace</b>","lastName":"Okello","patientCode":"MAIN-1"})");
        p->_ensure(1);
        QTRY_VERIFY(p->state()._labsLoaded);
        RecordsTable *table = nullptr;
        QTRY_VERIFY((table = p->findChild<RecordsTable *>("labTable")));
        // The screen says "Ref. Range" while the printed page further down says "Reference", so
        // the two headings are kept apart.
        QCOMPARE(table->recordsModel()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Ref. Range"));
        // The table as it reads: a heading row per order, its tests' badges, the first result
        // record's rows (a panel as one row, missing values "—", a missing flag "NORMAL"), notes.
        QStringList shown;
        // Turns each row into one line, a section as its badges in brackets plus its note and a
        // result as its five cells. A single list comparison then checks content and order
        // together.
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (const std::optional<SectionRow> section = table->sectionOf(r)) {
                QStringList pills;
                for (const Pill &pill : section->pills)
                    pills << pill.text;
                shown << QStringLiteral("[%1] %2").arg(pills.join(QLatin1Char('|')), section->note);
                continue;
            }
            QStringList cells;
            for (int c = 0; c < 5; ++c)
                cells << table->model()->index(r, c).data().toString();
            shown << cells.join(QStringLiteral(" · "));
        }
        // The expected date goes through the same jd() formatting, and orders without createdAt
        // use its form for null.
        const QString date = jd(json::value("2025-03-07T09:00:00"), true);
        // "Second" is absent because it belongs to L1's second result record. L2 has a heading and
        // no note, while L3, still ordered, says that results are awaited. " See Report " is
        // recognised in spite of its spaces and capitals and reads "See report".
        QCOMPARE(shown, (QStringList{QStringLiteral("[PROCESSING|Unpaid] ") + date, "[FBC|<i>ESR</i>] ",
                                     "Hb · 12 · g/dL · 11-15 · NORMAL", "Panel · — · — · — · NORMAL", "[] Seen",
                                     QStringLiteral("[COMPLETED|Unpaid] ") + jd(nullptr, true),
                                     QStringLiteral("[ORDERED|Unpaid] ") + jd(nullptr, true), "[] Results not yet entered.",
                                     QStringLiteral("[COMPLETED|Unpaid] ") + jd(nullptr, true), "Urinalysis · See report · — · — · NORMAL",
                                     "[] Trace protein"}));
        // The "see report" result is a chip in the result cell that opens the order's notes.
        int urinalysis = -1;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            if (table->model()->index(r, 0).data().toString() == QLatin1String("Urinalysis"))
                urinalysis = r;
        const QModelIndex chip = table->model()->index(urinalysis, 1);
        QCOMPARE(table->recordsModel()->kind(chip), CellKind::Chip);
        // The row above is L4's heading, which must stay ordinary text; the chip belongs to the
        // one result cell.
        QCOMPARE(table->recordsModel()->kind(table->model()->index(urinalysis - 1, 1)), CellKind::Text);
        // The chip has no rectangle until the table has laid out its rows, and a click before that
        // would miss it.
        QTRY_VERIFY(!table->controlRect(chip).isEmpty());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->controlRect(chip).center());
        QDialog *report = dialogOver(p.get());
        QVERIFY(report);
        QVERIFY(texts(report).join(QLatin1Char('\n')).contains(QStringLiteral("Trace protein")));
        report->reject();
        // Every row shows: the profile scrolls, not the table.
        QCOMPARE(table->verticalScrollBar()->maximum(), 0);

        // The page: every result record, panels expanded, missing values "—", names escaped.
        Records printable = {p->state()._labs->at(0)};
        const QString html = PatientProfileTabs::labPrintHtml(p->patient(), printable);
        // The patient's name is escaped, so its tags are printed as characters and do not change
        // the page.
        QVERIFY(html.startsWith(QStringLiteral("<html><body style=\"font-family:") + KitStyle::printFonts() + QStringLiteral("\"><h2>Laboratory Results</h2><h3>&lt;b&gt;Grace&lt;/b&gt; Okello · MAIN-1</h3>")));
        // Part A has no flag and prints a dash, whereas a missing flag on screen reads NORMAL.
        // Parts B and C have no result and still get their rows.
        QVERIFY(html.contains(QStringLiteral("<tr><td>Panel — A</td><td>1</td><td>—</td><td>—</td><td>—</td></tr>")));
        QVERIFY(html.contains(QStringLiteral("<tr><td>Panel — C</td>")));
        // This row comes from the second result record, whose resultJson is a single object and
        // not a list.
        QVERIFY(html.contains(QStringLiteral("<tr><td>Second</td><td>x</td><td>—</td><td>—</td><td>HIGH</td></tr>")));
        QVERIFY(html.contains(QStringLiteral("<th>Reference</th>")));
        QVERIFY(!html.contains(QLatin1Char('\n')));
    }

    void printingTheChosenOrders()
    {
        auto printing = std::make_unique<RecordingPrinting>();
        // Ownership moves to PlatformServices on the next line, so a plain pointer is kept for
        // reading what was printed. It may be used as long as the recorder stays installed.
        RecordingPrinting *printed = printing.get();
        PlatformServices::setPrinting(std::move(printing));
        backend->reply("GET", "/api/patients/P1/lab-orders", 200, json::parse(R"([
          {"id":"A","testsJson":[{"testName":"FBC"}],"results":[{"resultJson":{"testName":"FBC-row"}}]},
          {"id":"B","testsJson":[{"testName":"ESR"}],"results":[{"resultJson":{"testName":"ESR-row"}}]},
          {"id":"C","testsJson":[{"testName":"CRP"}],"results":[{"resultJson":{"testName":"CRP-row"}}]},
          {"id":"D","results":[]}])"));
        auto p = profile(R"({"id":"P1"})");
        p->_ensure(1);
        QTRY_VERIFY(p->findChild<QPushButton *>("printLabs"));
        p->findChild<QPushButton *>("printLabs")->click();
        QDialog *dialog = dialogOver(p.get());
        QVERIFY(dialog);
        auto *action = dialog->findChild<QPushButton *>("dialogAction");
        // The orders that can be printed start ticked, so the dialog can be confirmed at once. One
        // click on each of A, B and C therefore empties the choice, and D, which has no results,
        // does not keep the button enabled.
        QVERIFY(action->isEnabled());
        for (const char *id : {"A", "B", "C"})
            dialog->findChild<QAbstractButton *>(QStringLiteral("printTick:") + id)->click();
        QTRY_VERIFY(!action->isEnabled()); // nothing chosen
        // C is ticked before A on purpose: the page must still follow the order of the list, which
        // is checked by position below.
        dialog->findChild<QAbstractButton *>("printTick:C")->click();
        QTRY_VERIFY(action->isEnabled());
        dialog->findChild<QAbstractButton *>("printTick:A")->click();
        action->click();
        QTRY_COMPARE(printed->printed.size(), 1);
        const QString html = printed->printed[0].html;
        QVERIFY(html.contains("FBC-row") && html.contains("CRP-row") && !html.contains("ESR-row"));
        QVERIFY(html.indexOf("FBC-row") < html.indexOf("CRP-row"));
        QTRY_COMPARE(lastToast(p.get()), QStringLiteral("Print ready"));
        // Takes the recorder out again so that later tests do not print into it.
        PlatformServices::setPrinting(nullptr);
    }

    // ---- HIV care ------------------------------------------------------------------------

    void hivGateAndEnrolment()
    {
        auto cashier = profile(R"({"id":"P1"})", QStringLiteral("CASHIER"));
        QVERIFY(!PatientProfileTabs::tabLabels(cashier->state(), QStringLiteral("CASHIER")).contains("HIV Care"));
        // The first status read says not enrolled and the next one says enrolled, so the enrolled
        // card can appear only if the profile reads the status again after the POST.
        backend->reply("GET", "/api/hiv/patient-status/P1", 200, rec(R"({"enrolled":false})"))
            .then(200, rec(R"({"enrolled":true,"enrollment":{"id":"E1","patientId":"P1","artNumber":"ART-9","notes":null,"extra":{"a":1},"siteId":"S"}})"));
        backend->reply("POST", "/api/hiv/enrollments", 201, rec(R"({"id":"E1"})"));
        auto p = profile(R"({"id":"P1","siteId":"S1"})", QStringLiteral("NURSE"));
        p->_ensure(6);
        QTRY_VERIFY(p->findChild<QPushButton *>("enrolHiv"));
        p->findChild<QPushButton *>("enrolHiv")->click();
        QDialog *dialog = dialogOver(p.get());
        QVERIFY(dialog);
        auto *action = dialog->findChild<QPushButton *>("dialogAction");
        QVERIFY(!action->isEnabled());
        // Spaces alone are not a number, so the dialog's button must stay disabled.
        dialog->findChild<TextField *>("artNumber")->setText(QStringLiteral("   "));
        QVERIFY(!action->isEnabled());
        dialog->findChild<TextField *>("artNumber")->setText(QStringLiteral(" ART-9 "));
        QTRY_VERIFY(action->isEnabled());
        action->click();
        QTRY_COMPARE(backend->requestsTo("POST", "/api/hiv/enrollments").size(), 1);
        // Keeps the body of the last POST; the count above has already shown that one enrolment
        // was sent.
        json::value sentBody;
        for (const FakeBackend::Request &r : backend->requests())
            if (r.method == "POST")
                sentBody = *r.jsonBody;
        const J body(sentBody);
        // Typed with spaces on both sides and sent without them.
        QCOMPARE(body["artNumber"].str(), QStringLiteral("ART-9"));
        // The site is taken from the patient's record; nothing was entered for it in the dialog.
        QCOMPARE(body["siteId"].str(), QStringLiteral("S1"));
        // The stage has to go out as the number 1, not as the text "1", so the type is checked
        // before the value.
        QVERIFY(body["whoStage"].isNumber() && body["whoStage"].num() == 1);
        QCOMPARE(body["entryPoint"].str(), QStringLiteral("VCT"));
        // Fields left untouched are sent as null and not as empty text.
        QVERIFY(body["hivDiagnosisDate"].isNull() && body["notes"].isNull());
        QVERIFY(body["tbCoinfection"].value()->is_bool());
        QTRY_VERIFY(p->findChild<QFrame *>("hivEnrolled"));
        // Only the ART number: ids, nulls and records are left out.
        QVERIFY(p->findChild<QLabel *>("kv:artNumber"));
        QVERIFY(!p->findChild<QLabel *>("kv:notes") && !p->findChild<QLabel *>("kv:extra") && !p->findChild<QLabel *>("kv:siteId"));
        QCOMPARE(lastToast(p.get()), QStringLiteral("Patient enrolled in HIV Care"));
    }

    void hivSummaryDerivations()
    {
        // No CD4 count at all is rated "Low", the same as a small one.
        QCOMPARE(PatientProfileTabs::cd4Status(nullptr), QStringLiteral("Low"));
        // The limits are inclusive at the bottom: 200 is already Fair, 499.9 still is, and 500 is
        // Good.
        const json::value v200 = 200, v4999 = 499.9, v500 = 500;
        QCOMPARE(PatientProfileTabs::cd4Status(&v200), QStringLiteral("Fair"));
        QCOMPARE(PatientProfileTabs::cd4Status(&v4999), QStringLiteral("Fair"));
        QCOMPARE(PatientProfileTabs::cd4Status(&v500), QStringLiteral("Good"));
        // The summary leaves out the status, the regimen line and start date, some counts and the
        // adherence percentage, so the card's fallback for each can be checked.
        const json::object summary = rec(R"({"patient":{"fullName":"<b>Grace</b>"},"entryPoint":"INDEX_TESTING",
            "regimens":[{"regimenName":"TLD","endDate":"2024-01-01"},{"regimenName":"AZT","endDate":"2024-02-01"}],
            "cd4":[{"testDate":"d1","cd4Count":100},{"testDate":"d2"},{"testDate":"d3"},{"testDate":"d4"},{"testDate":"d5","cd4Count":600},{"testDate":"d6"},{"testDate":"d7"}],
            "vl":[{"testDate":"v1","undetectable":true,"vlCopies":40},{"testDate":"v2","vlCopies":1000}],
            "adherence":[{"visitDate":"a1","pillsDispensed":30}],"ois":[]})");
        // The date is passed in rather than read from the clock, which keeps the "Generated" line
        // the same on any day.
        const QString html = PatientProfileTabs::hivCardHtml(summary, QDate(2025, 3, 7));
        // No status in the summary reads as ACTIVE.
        QVERIFY(html.contains("Generated 2025-03-07 · Status ACTIVE"));
        QVERIFY(html.contains("Name: &lt;b&gt;Grace&lt;/b&gt;"));
        QVERIFY(html.contains("Entry point: INDEX TESTING"));
        // All regimens ended: the first is current.
        QVERIFY(html.contains("<h2>Current ARV Regimen</h2><p>TLD · Line — · Since —</p>"));
        // The first five CD4 results, fifth first.
        QVERIFY(html.contains("<tr><td>d5</td><td>600</td><td>Good</td></tr>"));
        // Seven results come in; d1 to d5 are kept and turned round, so d5 is above d1 and d6 does
        // not appear.
        QVERIFY(html.indexOf("<td>d5</td>") < html.indexOf("<td>d1</td>"));
        QVERIFY(!html.contains("<td>d6</td>"));
        // The undetectable mark wins over the number: 40 copies are on record, yet the row says
        // "Undetectable".
        QVERIFY(html.contains("<tr><td>v1</td><td>Undetectable</td><td>Suppressed</td></tr>"));
        // Exactly 1000 copies already counts as not suppressed.
        QVERIFY(html.contains("<tr><td>v2</td><td>1000 c/mL</td><td>Not suppressed</td></tr>"));
        // The two missing figures are treated differently: one reads 0, while the percentage keeps
        // its sign after a dash.
        QVERIFY(html.contains("<tr><td>a1</td><td>30</td><td>0</td><td>—%</td></tr>"));
        // An empty list leaves out the whole section, heading included.
        QVERIFY(!html.contains("Opportunistic"));
    }

    // ---- Billing: pay from group accounts --------------------------------------------------

    void payDialogArithmetic_data()
    {
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("exceeds");
        QTest::addColumn<bool>("canCharge");
        QTest::newRow("split") << QStringList{"4000", "6000"} << "10000" << "10,000" << false << true;
        // One cent over is tolerated, so 10000.01 against 10000 can be charged. The next row, two
        // cents over, cannot. Both totals show as 10,000 because the display rounds.
        QTest::newRow("within a cent") << QStringList{"10000.01", ""} << "10000" << "10,000" << false << true;
        QTest::newRow("two cents over") << QStringList{"10000.02", ""} << "10000" << "10,000" << true << false;
        QTest::newRow("letters count as 0") << QStringList{"abc", "500"} << "10000" << "500" << false << true;
        // The sum is 595, positive and within the amount due, yet a single negative entry is
        // enough to forbid the charge.
        QTest::newRow("a negative blocks") << QStringList{"-5", "600"} << "10000" << "595" << false << false;
        // A total of zero does not exceed anything but leaves nothing to charge.
        QTest::newRow("nothing") << QStringList{"", ""} << "10000" << "0" << false << false;
    }

    void payDialogArithmetic()
    {
        QFETCH(QStringList, amounts);
        QFETCH(QString, due);
        QFETCH(QString, total);
        QFETCH(bool, exceeds);
        QFETCH(bool, canCharge);
        // The parsed amount is an optional that is used unchecked, so the due column of each row
        // must hold a valid number.
        const auto split = PatientProfileTabs::paySplit(amounts, *Money::parse(due));
        QCOMPARE(jfmt(split.total), total);
        QCOMPARE(split.exceeds, exceeds);
        QCOMPARE(split.canCharge, canCharge);
    }

    void fillRemaining()
    {
        // The other account takes 4000 of 10000, so the second one is filled with the remaining
        // 6000, as text for its field.
        QCOMPARE(PatientProfileTabs::fillRemaining({"4000", ""}, 1, *Money::parse(u"10000")), std::optional<QString>("6000"));
        // 100.5 rounds to 101, which then exceeds and blocks.
        QCOMPARE(PatientProfileTabs::fillRemaining({"", ""}, 0, *Money::parse(u"100.5")), std::optional<QString>("101"));
        QVERIFY(!PatientProfileTabs::paySplit({"101", ""}, *Money::parse(u"100.5")).canCharge);
        // The field being filled does not count its own "3". The other account already covers all
        // 10000, nothing remains, and no value is returned.
        QCOMPARE(PatientProfileTabs::fillRemaining({"10000", "3"}, 1, *Money::parse(u"10000")), std::nullopt);
    }

    void payButtonVisibility_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<bool>("anc");
        QTest::addColumn<bool>("shown");
        QTest::newRow("cashier, draft") << "CASHIER" << "DRAFT" << "100" << false << true;
        QTest::newRow("paid") << "CASHIER" << "PAID" << "0" << false << false;
        // A void invoice is not payable even with 100 still on its balance, so the balance alone
        // does not decide.
        QTest::newRow("void with balance") << "CASHIER" << "VOID" << "100" << false << false;
        QTest::newRow("nurse") << "NURSE" << "ISSUED" << "100" << false << false;
        QTest::newRow("doctor") << "DOCTOR" << "PART_PAID" << "100" << false << false;
        // An account that has an antenatal package name cannot pay an invoice. With no other
        // account the button is left out, although the role and the status would allow it.
        QTest::newRow("only an antenatal account") << "ACCOUNTANT" << "ISSUED" << "100" << true << false;
    }

    void payButtonVisibility()
    {
        QFETCH(QString, role);
        QFETCH(QString, status);
        QFETCH(QString, balance);
        QFETCH(bool, anc);
        QFETCH(bool, shown);
        // Balance and total are sent as text here, while other tests send numbers; both forms have
        // to be understood.
        backend->reply("GET", "/api/patients/P1/invoices", 200,
                       json::array{jobject({{"id", "I1"}, {"status", status}, {"balance", balance}, {"totalAmount", "100"}})});
        backend->reply("GET", "/api/group-accounts/by-patient/P1", 200,
                       json::array{anc ? rec(R"({"id":"G1","ancPackageName":"ANC"})") : rec(R"({"id":"G1","name":"Family"})")});
        auto p = profile(R"({"id":"P1"})", role);
        p->_ensure(2);
        QTRY_VERIFY(p->state()._billingLoaded);
        CardList *list = nullptr;
        QTRY_VERIFY((list = p->findChild<CardList *>("invoiceList")));
        const json::object invoice = list->recordsModel()->records().front();
        QCOMPARE(!list->buttonsOf(invoice).isEmpty(), shown);
        // The balance line depends on the amount alone: the void invoice and the nurse's view
        // still show it without a button. value(0) gives empty text if the card has no lines.
        QCOMPARE(list->spec().lines(invoice).value(0).contains("Balance:"), balance != "0");
    }

    void oneChargeWhileInFlightThenReload()
    {
        FailureLog failures;
        // The first read shows 10000 owing and the second shows the invoice paid, so the button
        // can vanish only through a reload after the charge.
        backend->reply("GET", "/api/patients/P1/invoices", 200,
                       json::parse(R"([{"id":"I1","invoiceNumber":"INV-1","patientId":"P1","status":"ISSUED","balance":10000,"totalAmount":10000}])"))
            .then(200, json::parse(R"([{"id":"I1","invoiceNumber":"INV-1","patientId":"P1","status":"PAID","balance":0,"totalAmount":10000,"totalPaid":10000}])"));
        backend->reply("GET", "/api/group-accounts/by-patient/P1", 200,
                       json::parse(R"([{"id":"G1","name":"Family","balance":5000,"creditLimit":5000},{"id":"G2","name":"Work","balance":20000}])"));
        // The 300 ms delay leaves time to see the held button and to press it again while the
        // first charge is still under way.
        backend->reply("POST", "/api/group-accounts/charge-split", 200, json::object()).delay(300);
        auto p = profile(R"({"id":"P1"})", QStringLiteral("CASHIER"));
        p->_ensure(2);
        QTRY_VERIFY(payButton(p.get()));
        pressPay(p.get());
        QDialog *dialog = dialogOver(p.get());
        QVERIFY(dialog);
        dialog->findChild<TextField *>("amount:G1")->setText("4000");
        // The fill button uses what G1 leaves over: 10000 less 4000 puts 6000 into G2's field.
        dialog->findChild<QPushButton *>("fill:G2")->click();
        QCOMPARE(dialog->findChild<TextField *>("amount:G2")->text(), QStringLiteral("6000"));
        QCOMPARE(dialog->findChild<QLabel *>("totalAllocated")->text(), QStringLiteral("Total allocated: UGX 10,000"));
        dialog->findChild<TextField *>("payNote")->setText(QStringLiteral(" "));
        dialog->findChild<QPushButton *>("dialogAction")->click();
        QTRY_COMPARE(backend->requestsTo("POST", "/api/group-accounts/charge-split").size(), 1);
        // While the charge is on its way the button is held.
        QTRY_VERIFY(payButton(p.get()) && !payButton(p.get())->enabled);
        // A second press on the held button. It must send nothing, which the request count after
        // the reload confirms.
        pressPay(p.get());
        json::value sentBody;
        for (const FakeBackend::Request &r : backend->requests())
            if (r.method == "POST")
                sentBody = *r.jsonBody;
        const J body(sentBody);
        QCOMPARE(body["invoiceId"].str(), QStringLiteral("I1"));
        QCOMPARE(body["allocations"].size(), std::size_t(2));
        QCOMPARE(body["allocations"].at(0)["accountId"].str(), QStringLiteral("G1"));
        // The amount is typed as text and must go out as a JSON number.
        QVERIFY(body["allocations"].at(0)["amount"].isNumber() && body["allocations"].at(0)["amount"].num() == 4000);
        // The note is sent as typed, so a single space is not trimmed or dropped, and the second
        // allocation carries it too.
        QCOMPARE(body["allocations"].at(1)["notes"].str(), QStringLiteral(" "));
        // After the reload the invoice is paid: no button, and no second charge was sent.
        QTRY_VERIFY(p->state()._billingLoaded && p->findChild<CardList *>("invoiceList") && !payButton(p.get()));
        QCOMPARE(backend->requestsTo("POST", "/api/group-accounts/charge-split").size(), 1);
        // One read for opening the tab and one after the charge; more would mean a needless
        // reload.
        QCOMPARE(backend->requestsTo("GET", "/api/patients/P1/invoices").size(), 2);
        QTRY_COMPARE(lastToast(p.get()), QStringLiteral("Payment posted"));
        QVERIFY(!dialogOver(p.get()) || !dialogOver(p.get())->isVisible());
    }

    // ---- Accounts and the ledger ----------------------------------------------------------

    void accountsStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // On a refusal the server's own message is replaced by the page's sentence. On other
        // failures the message is shown as it came, as the next row has it.
        QTest::newRow("refused") << 403 << "403: your role may not view group accounts."
                                 << "You don't have permission to view group account details for this patient.";
        QTest::newRow("failed") << 500 << "Accounts are down." << "Accounts are down.";
        QTest::newRow("none") << 200 << "" << "No group accounts linked to this patient.";
    }

    void accountsStates()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // An empty list is a normal answer and not an error, so this row replies without a message
        // body.
        if (status == 200)
            backend->reply("GET", "/api/group-accounts/by-patient/P1", 200, json::array());
        else
            backend->reply("GET", "/api/group-accounts/by-patient/P1", status, jobject({{"message", message}}));
        auto p = profile(R"({"id":"P1"})");
        p->_ensure(3);
        // The accounts have no flag of their own here: billing and accounts share one load, which
        // counts as finished even when the accounts were refused.
        QTRY_VERIFY(p->state()._billingLoaded);
        QTRY_VERIFY(texts(p.get()).contains(shown));
    }

    void accountCardFigures()
    {
        backend->reply("GET", "/api/group-accounts/by-patient/P1", 200,
                       json::parse(R"([{"id":"G1","name":"Okello Family","type":"FAMILY","status":"ACTIVE","balance":-2500,"creditLimit":10000},
                                       {"id":"G2","name":"Empty","balance":0}])"));
        auto p = profile(R"({"id":"P1"})");
        p->_ensure(3);
        QTRY_VERIFY(p->findChild<QFrame *>("accountCard:G1"));
        auto *g1 = p->findChild<QFrame *>("accountCard:G1");
        // The card writes a negative balance with the true minus sign U+2212 and not with a
        // hyphen, so a search for "-2,500" would not find it.
        QCOMPARE(g1->findChild<QLabel *>("accountBalance")->text(), QStringLiteral("UGX \u22122,500"));
        QCOMPARE(g1->findChild<QLabel *>("accountLimit")->text(), QStringLiteral("Limit: UGX 10,000"));
        // Available is balance plus limit: -2500 + 10000 = 7500.
        QCOMPARE(g1->findChild<QLabel *>("accountAvailable")->text(), QStringLiteral("Avail: UGX 7,500"));
        auto *g2 = p->findChild<QFrame *>("accountCard:G2");
        QCOMPARE(g2->findChild<QLabel *>("accountBalance")->text(), QStringLiteral("UGX 0"));
        // G2 has no credit limit, so the limit line is left out rather than shown as zero.
        QVERIFY(!g2->findChild<QLabel *>("accountLimit"));
    }

    // A patient's invoices and accounts as the seeded stand-in answers them: a card an invoice, the
    // cashier's "Pay from Account" on an unpaid one, and each account's figures.
    void recordedInvoicesAndAccounts()
    {
        const json::value patient = FakeBackend::recorded("patients-record");
        const QString id = J(patient)["id"].str();
        backend->replyRecorded("GET", QStringLiteral("/api/patients/%1/invoices").arg(id), "patients-invoices");
        backend->replyRecorded("GET", QStringLiteral("/api/group-accounts/by-patient/") + id, "patients-group-accounts");
        auto p = profile(jsonio::serialize(patient).constData(), QStringLiteral("CASHIER"));
        p->_ensure(2);
        QTRY_VERIFY(p->state()._billingLoaded);
        CardList *list = nullptr;
        QTRY_VERIFY((list = p->findChild<CardList *>("invoiceList")));
        const Records invoices = recorded::list("patients-invoices");
        // The list must hold every recorded invoice before the per-invoice check means anything.
        QCOMPARE(list->recordsModel()->records().size(), invoices.size());
        for (const json::object &invoice : list->recordsModel()->records()) {
            const J i(invoice);
            // The expected rule, worked out again from the record. It fits recordings without an
            // unpaid draft, because a draft with a balance also gets the button for a cashier.
            const bool open = (i["status"].str() == "ISSUED" || i["status"].str() == "PART_PAID") && !Money::of(i["balance"].value()).isZero();
            QCOMPARE(!list->buttonsOf(invoice).isEmpty(), open);
        }

        p->_ensure(3);
        for (const json::object &account : recorded::list("patients-group-accounts")) {
            const J a(account);
            const QString name = QStringLiteral("accountCard:") + a["id"].str();
            QTRY_VERIFY2(p->findChild<QFrame *>(name), qPrintable(name));
            auto *card = p->findChild<QFrame *>(name);
            const Money balance = Money::of(a["balance"].value());
            const Money limit = Money::of(a["creditLimit"].value());
            // Limits the recording to balances without a minus sign, whose special form on the
            // card is checked in accountCardFigures.
            QVERIFY(!balance.isNegative());
            QCOMPARE(card->findChild<QLabel *>("accountBalance")->text(), balance.ugx());
            // A missing limit and a limit of zero are treated alike: no limit line is shown.
            if (limit.isZero()) {
                QVERIFY(!card->findChild<QLabel *>("accountLimit"));
            } else {
                QCOMPARE(card->findChild<QLabel *>("accountLimit")->text(), QStringLiteral("Limit: ") + limit.ugx());
                QCOMPARE(card->findChild<QLabel *>("accountAvailable")->text(), QStringLiteral("Avail: ") + (balance + limit).ugx());
            }
        }
    }

    void ledgerFilters()
    {
        const Records ledger = {
            rec(R"({"type":"CHARGE","createdAt":"2025-03-07T10:00:00"})"),
            rec(R"({"type":"DEPOSIT","createdAt":"2025-03-08T10:00:00"})"),
            rec(R"({"type":"CHARGE","createdAt":"not a date"})"),
        };
        QCOMPARE(PatientProfileTabs::filteredLedger(ledger, "", "", "ALL").size(), std::size_t(3));
        // Without dates the record with the unreadable createdAt is kept; it drops out once either
        // end of the range is set.
        QCOMPARE(PatientProfileTabs::filteredLedger(ledger, "", "", "CHARGE").size(), std::size_t(2));
        // Both ends are included as whole days, so the same day twice still finds the charge made
        // at 10:00.
        QCOMPARE(PatientProfileTabs::filteredLedger(ledger, "2025-03-07", "2025-03-07", "ALL").size(), std::size_t(1));
        QCOMPARE(PatientProfileTabs::filteredLedger(ledger, "", "2025-03-08", "ALL").size(), std::size_t(2)); // the undated one out
        // A range that ends before it starts gives no rows; the two ends are not swapped.
        QCOMPARE(PatientProfileTabs::filteredLedger(ledger, "2025-03-08", "2025-03-07", "ALL").size(), std::size_t(0));
    }

    void ledgerTableAndALateReplyForAnotherAccount()
    {
        backend->reply("GET", "/api/group-accounts/by-patient/P1", 200,
                       json::parse(R"([{"id":"G1","name":"A"},{"id":"G2","name":"B"}])"));
        backend->reply("GET", "/api/group-accounts/G1/transactions", 200,
                       json::parse(R"([{"type":"CHARGE","amount":1200,"invoiceNumber":"INV-1","reference":"r","balanceAfter":-1200}])")).delay(400);
        backend->reply("GET", "/api/group-accounts/G2/transactions", 200,
                       json::parse(R"([{"type":"DEPOSIT","amount":5000,"reference":"cash","balanceAfter":5000,"performerName":"Ann"}])"));
        auto p = profile(R"({"id":"P1"})");
        p->_ensure(3);
        QTRY_VERIFY(p->findChild<QFrame *>("accountCard:G1"));
        // G1's transactions take 400 ms while G2's come at once, so the reply for the account no
        // longer chosen arrives last.
        p->_ledgerLoad("G1");
        p->_ledgerLoad("G2"); // before G1's transactions arrive
        QTRY_VERIFY(p->findChild<RecordsTable *>("ledgerTable"));
        // Longer than G1's delay, so its reply has come in and had its chance to overwrite G2's
        // table.
        QTest::qWait(600);
        auto *table = p->findChild<RecordsTable *>("ledgerTable");
        QCOMPARE(table->recordsModel()->rowCount(), 1);
        // Both accounts have exactly one transaction, so the row count cannot tell them apart; the
        // reference "cash" shows that the row is G2's.
        QCOMPARE(table->recordsModel()->index(0, 2).data().toString(), QStringLiteral("cash"));
        QCOMPARE(table->recordsModel()->index(0, 4).data().toString(), QStringLiteral("+UGX 5,000"));
        QCOMPARE(table->recordsModel()->index(0, 6).data().toString(), QStringLiteral("Ann"));
        // The type filter shows "Clear filters"; pressing it restores "All".
        p->setLedgerFilters("", "", "CHARGE");
        // G2 has a deposit and no charge, so the CHARGE filter leaves nothing and the sentence for
        // an empty filter result appears.
        QTRY_VERIFY(texts(p.get()).contains(QStringLiteral("No transactions match the selected filters.")));
        p->findChild<QPushButton *>("clearFilters")->click();
        QTRY_VERIFY(!p->findChild<QPushButton *>("clearFilters"));
        QCOMPARE(p->state()._ledgerType, QStringLiteral("ALL"));
        // A charge reads with the minus sign; the invoice number wins over the reference.
        p->_ledgerLoad("G2"); // closes
        p->_ledgerLoad("G1");
        QTRY_VERIFY(!p->state().ledgerLoading);
        // Removes tables that are waiting for deletion, so the lookup below returns the new one
        // and not G2's old table.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        table = p->findChild<RecordsTable *>("ledgerTable");
        QVERIFY(table);
        QCOMPARE(table->recordsModel()->index(0, 2).data().toString(), QStringLiteral("Inv: INV-1"));
        // The stored amount is a positive 1200. The minus comes from the type CHARGE, as the plus
        // above came from DEPOSIT.
        QCOMPARE(table->recordsModel()->index(0, 4).data().toString(), QStringLiteral("\u2212UGX 1,200"));
        // The balance column puts a plain hyphen after the currency, unlike the amount column,
        // which puts U+2212 before it.
        QCOMPARE(table->recordsModel()->index(0, 5).data().toString(), QStringLiteral("UGX -1,200"));
        QCOMPARE(table->recordsModel()->index(0, 6).data().toString(), QStringLiteral("—"));
    }

    // ---- Read-only history tabs ----------------------------------------------------------

    void historyTabs()
    {
        // The first admission has no ward and a stay of one day; the second has a ward, a bed and
        // two days. Together they cover the fallback name and the singular and plural forms.
        backend->reply("GET", "/api/patients/P1/admissions", 200, json::parse(R"([
            {"status":"ADMITTED","days":1},{"wardName":"Ward A","bedNumber":"3","status":"TRANSFERRED","days":2}])"));
        backend->reply("GET", "/api/adverse-drug-reactions", 200, json::parse(R"([
            {"drugName":"Penicillin","severity":"LIFE_THREATENING","flaggedOnPatient":true},{"drugName":"X","severity":"ODD"}])"));
        backend->reply("GET", "/api/patients/P1/email-logs", 200, json::parse(R"([
            {"subject":"Hi","senderName":"Ann","template":"appointment_reminder","body":"<b>x</b>"},{"subject":"Bye","senderName":"Bo"}])"));
        auto p = profile(R"({"id":"P1"})", QStringLiteral("ORG_ADMIN"));
        p->_ensure(4);
        QTRY_COMPARE(p->findChildren<QFrame *>("admissionCard").size(), 2);
        auto admissions = p->findChildren<QFrame *>("admissionCard");
        QVERIFY(texts(admissions[0]).contains("Unknown Ward"));
        QVERIFY(texts(admissions[0]).contains("Length of stay: 1 day"));
        QVERIFY(texts(admissions[0]).contains("Currently Admitted"));
        QVERIFY(texts(admissions[1]).contains("Ward A — Bed 3"));
        QVERIFY(texts(admissions[1]).contains("Length of stay: 2 days"));
        p->_ensure(5);
        QTRY_COMPARE(p->findChildren<QFrame *>("adrCard").size(), 2);
        // The whole query is compared, so an extra or renamed parameter fails too. The two cards
        // above show that such a request was made.
        for (const FakeBackend::Request &r : backend->requests())
            if (r.path == "/api/adverse-drug-reactions")
                QCOMPARE(r.rawQuery, QStringLiteral("patient_id=P1"));
        auto adrs = p->findChildren<QFrame *>("adrCard");
        // Underscores in the severity become spaces, while the capitals stay.
        QCOMPARE(adrs[0]->findChild<QLabel *>("severity")->text(), QStringLiteral("LIFE THREATENING"));
        QVERIFY(texts(adrs[0]).contains("Flagged on patient"));
        // No reporter on the record reads as "Staff".
        QCOMPARE(adrs[1]->findChild<QLabel *>("reporter")->text(), QStringLiteral("Reported by: Staff"));
        // Index 7 exists here because ORG_ADMIN has both the HIV and the email tab; the emails
        // come last.
        p->_ensure(7);
        QTRY_COMPARE(p->findChildren<QFrame *>("emailCard").size(), 2);
        auto emails = p->findChildren<QFrame *>("emailCard");
        QCOMPARE(emails[0]->findChild<QLabel *>("sender")->text(), QStringLiteral("Sent by: Ann · Template: appointment reminder"));
        // Without a template name the second half is left out, along with the dot before it.
        QCOMPARE(emails[1]->findChild<QLabel *>("sender")->text(), QStringLiteral("Sent by: Bo"));
        // The body contains tags, and plain text shows them as characters instead of rendering the
        // mail's markup.
        QCOMPARE(emails[0]->findChild<QLabel *>("emailBody")->textFormat(), Qt::PlainText);
    }
};

// Creates the QApplication and runs each slot that is not a data slot or init(). The moc include
// has to follow the class, since its Q_OBJECT code is generated from this .cpp.
QTEST_MAIN(TestPatientProfile)
#include "tst_patient_profile.moc"
