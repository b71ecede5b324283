// The pharmacy workspace and its dispense queue, driven offscreen against the fake backend.
#include "core/api/desktop_api.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/pharmacy/pharmacy_rx_queue.h"
#include "screens/pharmacy/pharmacy_screen.h"
#include "screens/pharmacy/pharmacy_stock_tab.h"
#include "support/failure_log.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Drives the pharmacy workspace through scripted replies and checks what it draws, which buttons
// it offers and what it sends. Each test scripts the backend first, then creates the screen, waits
// with the QTRY macros because replies arrive through the event loop, and finds widgets by
// objectName. A reply scripted later for the same method and path takes the place of the earlier
// one, which is how tests vary the basic set or make a later reload differ. The readers for
// admission time, dose, duration and amount are static and are checked directly, without a screen.
json::value parse(const char *text) { return json::parse(text); }
// The text must hold an object at its top level. The object is returned by value, so it outlives
// the parsed temporary.
json::object obj(const char *text) { return json::parse(text).as_object(); }

// Two outpatients, then one inpatient, in the order the backend sends them.
const char *kQueue = R"({"data": [
  {"id": "V1", "visitCode": "OP-1", "createdAt": "2025-03-07T08:00:00Z", "source": "prescription",
   "patient": {"firstName": "Grace", "lastName": "Namubiru"}, "invoice": {"invoiceNumber": "INV-1", "totalAmount": 99},
   "billedPrescriptions": [{"drugName": "Amoxicillin", "quantity": 0, "unitPrice": 1500},
                           {"drugName": "ORS", "quantity": "0", "unitPrice": "500"}]},
  {"id": "V2", "visitCode": "OP-2", "status": "CLOSED", "isIPD": false,
   "invoice": {"invoiceNumber": "INV-2", "totalAmount": "4000"},
   "billedPrescriptions": [{"drugName": "Paracetamol", "quantity": 20, "unitPrice": 200, "inventoryItemId": "I-P", "notes": null},
                           {"description": "Syringe", "quantity": "2", "lineTotal": 600}]},
  {"id": "V3", "visitCode": "IP-3", "isIPD": true, "ipdPharmacyUrgent": true, "ipdWard": "Ward A", "ipdBed": "4",
   "patient": {"firstName": "Sarah", "lastName": "Achieng"}, "invoice": {"invoiceNumber": "INV-3", "totalAmount": 1500},
   "billedPrescriptions": [{"drugName": "Ceftriaxone", "quantity": 1, "unitPrice": 1500, "inventoryItemId": "I-C"}]}
]})";

// Call it before the screen exists, since the screen starts loading on its own. A test that wants
// another answer scripts that path again afterwards. `legacyRows` sets how many bare {"id": i}
// rows the verify queue holds: 3 gives the tab label its "(3)".
void scriptBasics(FakeBackend &backend, int legacyRows = 0)
{
    // The space in the id is deliberate: it shows up as S%201 in the query that
    // tabsFollowTheLegacyCount compares.
    backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S 1", "name": "Main"}])"));
    json::array legacy;
    for (int i = 0; i < legacyRows; ++i)
        legacy.push_back(json::object{{"id", i}});
    backend.reply("GET", "/api/pharmacy/verify-queue", 200, json::object{{"data", legacy}});
    // This reply wraps its list in "data". queueOrderHeadingsAndChips later answers with a bare
    // array, so the screen has to read both shapes.
    backend.reply("GET", "/api/pharmacy/dispense-queue", 200, parse(kQueue));
    // The prescription queue tab that opens first.
    backend.reply("GET", "/api/items", 200, parse("[]"));
    backend.reply("GET", "/api/inventory", 200, parse("[]"));
    backend.reply("GET", "/api/prescription-items", 200, parse("[]"));
}

// A pharmacy screen on the fake backend with the basic replies, shown at 1100×900 on the dispense
// queue once opened.
struct Desk
{
    // The order of these three matters: members are destroyed from the last to the first, so the
    // screen goes before the api it holds a pointer to, and the api before the backend that made
    // it.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<PharmacyScreen> screen;

    // Only scripts the replies. Nothing is requested until open(), so a test can replace or add
    // replies between the two.
    Desk() { scriptBasics(backend); }
    // Returns before the queue has arrived, so callers wait for a card or for a filled queue
    // before they look at anything. An empty optional stands for a user without a role. The
    // reference is valid as long as the Desk lives.
    PharmacyScreen &open(std::optional<QString> role)
    {
        api = backend.makeApi();
        screen = std::make_unique<PharmacyScreen>(api.get(), std::move(role));
        screen->resize(1100, 900);
        screen->show();
        screen->selectTab(1);
        return *screen;
    }
};

// Widgets of the dispense view in layout order whose objectName starts with `prefix`, or section heads.
QStringList shownOrder(PharmacyScreen &screen)
{
    QStringList out;
    // The view is used unchecked below, so the dispense tab must have been selected before this is
    // called.
    auto *view = screen.findChild<QWidget *>(QStringLiteral("dispenseQueue"));
    QList<QWidget *> all = view->findChildren<QWidget *>();
    // Headings and cards may sit at different depths of the widget tree, so their positions are
    // compared in the view's own coordinates. The sort is stable: widgets at the same height keep
    // the order in which findChildren gave them.
    std::stable_sort(all.begin(), all.end(), [view](QWidget *a, QWidget *b) {
        return a->mapTo(view, QPoint()).y() < b->mapTo(view, QPoint()).y();
    });
    for (QWidget *w : all) {
        // Measured relative to the view, so a widget counts as shown unless it or a parent below
        // the view is hidden, whatever the state of the window.
        if (!w->isVisibleTo(view))
            continue;
        // The cast relies on section heads being labels. Other kinds of widget must not carry this
        // property value.
        if (w->property("kit").toString() == QLatin1String("sectionHead"))
            out << static_cast<QLabel *>(w)->text();
        else if (w->objectName().startsWith(QLatin1String("entry:")))
            out << w->objectName();
    }
    return out;
}

// Gives null while the visit has no card, which lets tests wait on it. A redraw may replace the
// card, so look it up again after a reload instead of keeping the pointer.
QFrame *card(PharmacyScreen &screen, const char *visit)
{
    return screen.findChild<QFrame *>(QStringLiteral("entry:") + QLatin1String(visit));
}

// The patient name carries the same cardMark property as the badges and is left out by its
// objectName. The texts come in the order of the widget tree, which the tests compare as the order
// of the badges.
QStringList badgeTexts(QWidget *card)
{
    QStringList out;
    for (QLabel *l : card->findChildren<QLabel *>())
        if (l->property("cardMark").toBool() && l->objectName() != QLatin1String("patientName"))
            out << l->text();
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the test of the same name. Every test that needs a backend makes its own, so no request
// or reply carries over from one to the next.
class PharmacyScreenTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. The style sheet is set on the application, so each screen
    // created later is laid out and pictured with it.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }
    void screenshots();
    void tabsFollowTheLegacyCount_data();
    void tabsFollowTheLegacyCount();
    void queueOrderHeadingsAndChips();
    void theRecordedQueueIsSplitByAdmission();
    void filterChipsFilterWithoutReloading();
    void cardsShowStateTotalsAndNotes();
    void admittedOverADayBoundary();
    void lineReaders();
    void dispenseDialogValidatesAndSendsTheLines();
    void dispenseIsNotSentTwiceBeforeTheReload();
    void noLinesGivesTheToast();
    void urgentButtonByRole_data();
    void urgentButtonByRole();
    void failedQueueLoadKeepsTheCards();
};

// Without legacy rows there are eight tabs and "Reports" is last. Three rows add a ninth that
// carries the count in its label. A failed request counts as no rows: the tab stays away and the
// rest of the screen is unaffected.
void PharmacyScreenTest::tabsFollowTheLegacyCount_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("last");
    QTest::newRow("none") << 200 << 0 << 8 << "Reports";
    QTest::newRow("three") << 200 << 3 << 9 << "Verification (Legacy) (3)";
    QTest::newRow("failing") << 500 << 0 << 8 << "Reports";
}

void PharmacyScreenTest::tabsFollowTheLegacyCount()
{
    QFETCH(int, status);
    QFETCH(int, rows);
    QFETCH(int, tabs);
    QFETCH(QString, last);
    FakeBackend backend;
    scriptBasics(backend, rows);
    // Scripted after the basics so that it replaces their 200 reply for the same path.
    if (status != 200)
        backend.reply("GET", "/api/pharmacy/verify-queue", status, parse(R"({"message": "down"})"));
    auto api = backend.makeApi();
    PharmacyScreen screen(api.get(), QStringLiteral("PHARMACIST"));
    screen.resize(1100, 800);
    // Both halves are needed: not loading could also be true before the first load has begun,
    // while a filled queue proves that the replies were taken in. In the failing row this also
    // shows that the dispense queue loads although the verify queue does not.
    QTRY_VERIFY(!screen.isLoading() && !screen.queue().empty());
    QCOMPARE(screen.tabLabels().size(), tabs);
    QCOMPARE(screen.tabLabels().last(), last);
    auto *tabRow = screen.findChild<WebTabs *>(QStringLiteral("pharmacyTabs"));
    // The tab row is a widget of its own and may follow the labels a moment later, so it gets its
    // own wait.
    QTRY_COMPARE(tabRow->tabs().size(), tabs);
    // The site id goes into the query encoded.
    for (const FakeBackend::Request &r : backend.requests())
        if (r.path == QLatin1String("/api/pharmacy/verify-queue"))
            QCOMPARE(r.rawQuery, QStringLiteral("site_id=S%201"));
    // The workspace opens on the prescription queue.
    QCOMPARE(screen.selectedTab(), 0);
    QVERIFY(qobject_cast<PharmacyRxQueue *>(screen.tabContent()));
}

// The reply lists V1, V2, V3, but the inpatient V3 has to come out on top under its own heading,
// while the two outpatients keep the order of the reply.
void PharmacyScreenTest::queueOrderHeadingsAndChips()
{
    FakeBackend backend;
    scriptBasics(backend);
    auto api = backend.makeApi();
    PharmacyScreen screen(api.get(), QStringLiteral("PHARMACIST"));
    screen.resize(1100, 900);
    screen.show();
    QTRY_VERIFY(!screen.isLoading() && !screen.queue().empty());
    screen.selectTab(1);
    // The dispense queue is drawn by the screen itself, so tabContent() is null on this tab,
    // unlike on the prescription queue or stock tabs.
    QVERIFY(!screen.tabContent());
    QTRY_COMPARE(shownOrder(screen), (QStringList{QStringLiteral("IPD — Inpatient (1)"), QStringLiteral("entry:V3"),
                                                  QStringLiteral("OPD — Outpatient (2)"), QStringLiteral("entry:V1"),
                                                  QStringLiteral("entry:V2")}));
    QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("chip:all"))->text(), QStringLiteral("All 3"));
    QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("chip:opd"))->text(), QStringLiteral("OPD (Outpatient) 2"));
    QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("chip:ipd"))->text(), QStringLiteral("IPD (Inpatient) 1"));

    // Outpatients only: no inpatient heading, and the IPD chip has no number.
    backend.reply("GET", "/api/pharmacy/dispense-queue", 200,
                  parse(R"([{"id": "A", "isIPD": "true"}, {"id": "B"}])"));
    // Starts a reload without going through the refresh button and does not wait for it; the
    // comparison below does the waiting. Visit A has "isIPD" as the text "true", which does not
    // count as admitted: only a real boolean does, so both visits land under outpatients.
    spawn(&screen, screen._load());
    QTRY_COMPARE(shownOrder(screen), (QStringList{QStringLiteral("OPD — Outpatient (2)"), QStringLiteral("entry:A"),
                                                  QStringLiteral("entry:B")}));
    QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("chip:ipd"))->text(), QStringLiteral("IPD (Inpatient)"));
}

// The expected order is worked out from the same recording that the backend replays, so a new
// recording needs no change here as long as it holds both kinds of visit.
void PharmacyScreenTest::theRecordedQueueIsSplitByAdmission()
{
    FakeBackend backend;
    scriptBasics(backend);
    backend.replyRecorded("GET", "/api/pharmacy/dispense-queue", "pharmacy-dispense-queue");
    auto api = backend.makeApi();
    PharmacyScreen screen(api.get(), QStringLiteral("PHARMACIST"));
    screen.resize(1100, 900);
    screen.show();
    QTRY_VERIFY(!screen.isLoading() && !screen.queue().empty());
    screen.selectTab(1);
    // Inpatients first under their heading, then outpatients, each in the reply's order.
    QStringList inpatients;
    QStringList outpatients;
    // Sorts each recorded visit into one of two lists by its isIPD flag, keeping the order of the
    // recording within each list.
    for (const json::object &v : recorded::list("pharmacy-dispense-queue"))
        (J(v)["isIPD"].flag() ? inpatients : outpatients) << QStringLiteral("entry:") + J(v)["id"].str();
    // A heading is left out when its group is empty, but the comparison below expects both, so a
    // recording with only one kind of visit has to stop here.
    QVERIFY(!inpatients.isEmpty() && !outpatients.isEmpty());
    // With two inpatients and three outpatients, for example, this would be "IPD — Inpatient (2)",
    // two entries, "OPD — Outpatient (3)" and three entries.
    QTRY_COMPARE(shownOrder(screen), QStringList{QStringLiteral("IPD — Inpatient (%1)").arg(inpatients.size())} + inpatients
                                         + QStringList{QStringLiteral("OPD — Outpatient (%1)").arg(outpatients.size())} + outpatients);
    QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("chip:all"))->text(),
             QStringLiteral("All %1").arg(inpatients.size() + outpatients.size()));
    QCOMPARE(screen.findChild<QPushButton *>(QStringLiteral("chip:ipd"))->text(), QStringLiteral("IPD (Inpatient) %1").arg(inpatients.size()));
}

void PharmacyScreenTest::filterChipsFilterWithoutReloading()
{
    Desk desk;
    PharmacyScreen &screen = desk.open(QStringLiteral("PHARMACIST"));
    QTRY_VERIFY(!screen.isLoading() && !screen.queue().empty());
    // Taken after the first load has finished and compared after both clicks: an unchanged count
    // means the filter works on the rows already held.
    const qsizetype before = desk.backend.requests().size();
    QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("chip:opd")), Qt::LeftButton);
    // With a filter on, the section headings go as well, so the list holds nothing but cards.
    QTRY_COMPARE(shownOrder(screen), (QStringList{QStringLiteral("entry:V1"), QStringLiteral("entry:V2")}));
    QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("chip:ipd")), Qt::LeftButton);
    QTRY_COMPARE(shownOrder(screen), QStringList{QStringLiteral("entry:V3")});
    QCOMPARE(desk.backend.requests().size(), before);
    // The rows and filter survive a trip to another tab.
    screen.selectTab(3);
    screen.selectTab(1);
    QCOMPARE(screen.filter(), QStringLiteral("ipd"));
    // The dispense view is looked up afresh after the trip, so this checks what is drawn now and
    // not only the stored filter name.
    QTRY_COMPARE(shownOrder(screen), QStringList{QStringLiteral("entry:V3")});
}

// The screen is never shown here and the tab is chosen before the replies are in. The cards must
// still be built, because everything below reads properties and texts, not pixels.
void PharmacyScreenTest::cardsShowStateTotalsAndNotes()
{
    FakeBackend backend;
    scriptBasics(backend);
    auto api = backend.makeApi();
    PharmacyScreen screen(api.get(), QStringLiteral("PHARMACIST"));
    screen.resize(1100, 900);
    screen.selectTab(1);
    QTRY_VERIFY(!screen.isLoading() && !screen.queue().empty());
    QTRY_VERIFY(card(screen, "V1"));

    // Awaiting payment: no "Dispense All", the amber note, a total from the lines (0 counts once).
    QFrame *v1 = card(screen, "V1");
    QCOMPARE(v1->property("tone").toString(), QStringLiteral("amber"));
    // The button is absent, not just disabled, while payment is awaited.
    QVERIFY(!v1->findChild<QPushButton *>(QStringLiteral("dispenseAll")));
    QCOMPARE(badgeTexts(v1), (QStringList{QStringLiteral("OP-1"), QStringLiteral("BILLED · AWAITING PAYMENT")}));
    // V1's invoice says 99, but the total comes from its lines: 1 × 1,500 plus 1 × 500 makes
    // 2,000. The second line gives both numbers as text, so text has to be read as numbers too.
    QCOMPARE(v1->findChild<QLabel *>(QStringLiteral("grandTotal"))->text(), QStringLiteral("Grand Total   UGX 2,000"));
    auto *lines = v1->findChild<RecordsTable *>(QStringLiteral("lines"));
    // The first line on its own: a quantity of 0 is counted as 1, so its amount is 1,500 and not
    // 0.
    QCOMPARE(lines->model()->index(0, 5).data().toString(), QStringLiteral("UGX 1,500"));

    // Paid and closed: the invoice's total, the blue note, the walk-in name.
    QFrame *v2 = card(screen, "V2");
    QCOMPARE(v2->property("tone").toString(), QStringLiteral("green"));
    // V2 has no patient at all, which gives the walk-in name.
    QCOMPARE(v2->findChild<QLabel *>(QStringLiteral("patientName"))->text(), QStringLiteral("Walk-in Customer"));
    // The lines would add up to 20 × 200 + 600 = 4,600. The invoice's 4,000 is shown instead,
    // although it arrives as text.
    QCOMPARE(v2->findChild<QLabel *>(QStringLiteral("grandTotal"))->text(), QStringLiteral("Grand Total   UGX 4,000"));
    QVERIFY(v2->findChild<QPushButton *>(QStringLiteral("dispenseAll"))->isEnabled());
    // The note is recognised by the start of its text among the card's labels, so its remaining
    // wording can change without touching this test.
    bool closedNote = false;
    for (QLabel *l : v2->findChildren<QLabel *>())
        closedNote |= l->text().startsWith(QStringLiteral("Visit is closed — patient paid"));
    QVERIFY(closedNote);

    // Urgent inpatient: red double border, the badges in order, ward and bed on the detail line.
    QFrame *v3 = card(screen, "V3");
    QCOMPARE(v3->property("tone").toString(), QStringLiteral("red"));
    QCOMPARE(badgeTexts(v3), (QStringList{QStringLiteral("IP-3"), QStringLiteral("IPD"), QStringLiteral("URGENT"), QStringLiteral("PAID")}));
    // Only the end of the line is compared, so whatever stands before the invoice number is left
    // open.
    QVERIFY(v3->findChild<QLabel *>(QStringLiteral("detail"))->text().endsWith(QStringLiteral(" · Invoice INV-3 · Ward A · Bed 4")));
}

// The turn comes at 25 full hours, not at 24: 89,999 seconds is still not over a day, 90,000 is.
// The same `now` goes into the entry and the check, so a slow run cannot shift the boundary.
void PharmacyScreenTest::admittedOverADayBoundary()
{
    const QDateTime now = QDateTime::currentDateTime();
    auto entry = [&](qint64 secondsAgo) {
        // ISODate drops the milliseconds, so the admission can lie up to 0.999 s earlier than
        // asked. The case one second short still holds, since 89,999.999 is below 90,000.
        return json::object{{"isIPD", true},
                            {"ipdAdmissionDate", now.addSecs(-secondsAgo).toUTC().toString(Qt::ISODate).toStdString()}};
    };
    QVERIFY(!PharmacyScreen::_overADay(entry(24 * 3600), now));
    QVERIFY(!PharmacyScreen::_overADay(entry(25 * 3600 - 1), now));
    QVERIFY(PharmacyScreen::_overADay(entry(25 * 3600), now));
    // An outpatient is never over a day, however old the date. On the next line an unreadable date
    // gives false as well instead of failing.
    QVERIFY(!PharmacyScreen::_overADay(json::object{{"isIPD", false}, {"ipdAdmissionDate", "2020-01-01T00:00:00Z"}}, now));
    QVERIFY(!PharmacyScreen::_overADay(json::object{{"isIPD", true}, {"ipdAdmissionDate", "soon"}}, now));
}

void PharmacyScreenTest::lineReaders()
{
    // One billed line as JSON, with the dose, duration and amount text expected from it.
    struct Case
    {
        const char *line;
        const char *dose;
        const char *dur;
        const char *amount;
    };
    // A multiplies 3 × 1,500. B's quantity "0" counts as 1. C's price "1,500" is not a number
    // because of the comma, so the amount is 0. D takes dose and duration from the parts of its
    // notes between the bars, trimmed, and 1,234.5 rounds up to 1,235. E has notes without such
    // parts, which leaves dashes, and a lineTotal given as text.
    const Case cases[] = {
        {R"({"drugName": "A", "dosage": "1 tab", "frequency": "TID", "duration": "5 days", "quantity": 3, "unitPrice": 1500})",
         "1 tab · TID", "5 days", "UGX 4,500"},
        {R"({"drugName": "B", "quantity": "0", "unitPrice": "1500"})", "—", "—", "UGX 1,500"},
        {R"({"drugName": "C", "quantity": 2, "unitPrice": "1,500"})", "—", "—", "UGX 0"},
        {R"({"description": "D", "notes": "Ref 1 | Dosage: 2 puffs  | Duration: 7 days", "lineTotal": 1234.5})",
         "2 puffs", "7 days", "UGX 1,235"},
        {R"({"description": "E", "notes": "plain", "lineTotal": "800"})", "—", "—", "UGX 800"},
    };
    for (const Case &c : cases) {
        const json::object line = obj(c.line);
        // The expected texts hold a middle dot and long dashes, so they have to be decoded as
        // UTF-8 to compare equal.
        QCOMPARE(PharmacyScreen::_dose(line), QString::fromUtf8(c.dose));
        QCOMPARE(PharmacyScreen::_dur(line), QString::fromUtf8(c.dur));
        QCOMPARE(ugx(PharmacyScreen::_line(line)), QString::fromUtf8(c.amount));
    }
    // Only billedPrescriptions counts when it is a list, even an empty one.
    QVERIFY(PharmacyScreen::_items(obj(R"({"billedPrescriptions": [], "drugItems": [{"drugName": "x"}]})")).empty());
    // Without billedPrescriptions the drugItems list is used. The bare 1 is not an object and is
    // dropped, which leaves one of the two entries.
    QCOMPARE(PharmacyScreen::_items(obj(R"({"drugItems": [1, {"drugName": "x"}]})")).size(), size_t(1));
}

void PharmacyScreenTest::dispenseDialogValidatesAndSendsTheLines()
{
    Desk desk;
    desk.backend.reply("POST", "/api/visits/V2/dispensations", 201, parse(R"({"id": "D1"})"));
    // A cashier is used on purpose: handing over a paid entry does not depend on the role, unlike
    // the urgent button.
    PharmacyScreen &screen = desk.open(QStringLiteral("CASHIER"));
    QTRY_VERIFY(card(screen, "V2"));
    QTest::mouseClick(card(screen, "V2")->findChild<QPushButton *>(QStringLiteral("dispenseAll")), Qt::LeftButton);
    QDialog *dialog = childDialog(&screen);
    QVERIFY(dialog);
    QList<TextField *> fields = dialog->findChildren<TextField *>();
    // One quantity field for each billed line, in the order of the lines. The first starts with
    // its billed quantity, 20.
    QCOMPARE(fields.size(), 2);
    QCOMPARE(fields[0]->text(), QStringLiteral("20"));
    auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
    // A quantity must be a whole number above zero. Spaces around it are allowed; an empty field,
    // zero, a negative number or a fraction turns the action off.
    const QList<QPair<QString, bool>> table = {
        {QStringLiteral("0"), false}, {QStringLiteral("-1"), false}, {QStringLiteral("1.5"), false},
        {QString(), false},           {QStringLiteral(" 3 "), true}, {QStringLiteral("10"), true},
    };
    for (const auto &[text, ok] : table) {
        fields[1]->setText(text);
        QTRY_COMPARE(action->isEnabled(), ok);
    }
    // The table ended on "10", so the padded value is entered again: the body below must carry it
    // as the number 3.
    fields[1]->setText(QStringLiteral(" 3 "));
    QTRY_VERIFY(action->isEnabled());
    QTest::mouseClick(action, Qt::LeftButton);
    QTRY_VERIFY(std::any_of(desk.backend.requests().begin(), desk.backend.requests().end(),
                            [](const FakeBackend::Request &r) { return r.method == QLatin1String("POST"); }));
    // The wait above made sure that there is a POST, so the iterator can be dereferenced.
    const auto post = std::find_if(desk.backend.requests().begin(), desk.backend.requests().end(),
                                   [](const FakeBackend::Request &r) { return r.method == QLatin1String("POST"); });
    // Compared as text, so the order of the keys counts too. Syringe takes its name from
    // "description", has no itemId key because the line names no inventory item, and sends a null
    // unitPrice because it only had a lineTotal.
    QCOMPARE(json::serialize(*post->jsonBody),
             std::string(R"({"items":[{"name":"Paracetamol","itemName":"Paracetamol","itemId":"I-P","qty":20,"unitPrice":200,"notes":null},)"
                         R"({"name":"Syringe","itemName":"Syringe","qty":3,"unitPrice":null,"notes":null}]})"));
    QTRY_COMPARE(lastToast(&screen), QStringLiteral("Drugs dispensed. Stock has been reduced."));
}

void PharmacyScreenTest::dispenseIsNotSentTwiceBeforeTheReload()
{
    Desk desk;
    // The delay keeps the hand-over under way long enough for the disabled button to be seen.
    desk.backend.reply("POST", "/api/visits/V2/dispensations", 201, parse("{}")).delay(300);
    PharmacyScreen &screen = desk.open(QStringLiteral("PHARMACIST"));
    QTRY_VERIFY(card(screen, "V2"));
    // The reload after the hand-over is slow too: the button stays off until it is in.
    desk.backend.reply("GET", "/api/pharmacy/dispense-queue", 200, parse(kQueue)).delay(400);
    QTest::mouseClick(card(screen, "V2")->findChild<QPushButton *>(QStringLiteral("dispenseAll")), Qt::LeftButton);
    QDialog *dialog = childDialog(&screen);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogAction")), Qt::LeftButton);
    // Three stages, in this order: the button goes off or its card goes away, the card is there
    // with the button off, and finally loading is over and the button is back on. The card is
    // looked up each time because a reload may have replaced it.
    QTRY_VERIFY(!card(screen, "V2") || !card(screen, "V2")->findChild<QPushButton *>(QStringLiteral("dispenseAll"))->isEnabled());
    QTRY_VERIFY(card(screen, "V2") && !card(screen, "V2")->findChild<QPushButton *>(QStringLiteral("dispenseAll"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!screen.isLoading()
                                 && card(screen, "V2")->findChild<QPushButton *>(QStringLiteral("dispenseAll"))->isEnabled(),
                             5000);
    // After the whole cycle, one press of the action must have led to exactly one POST.
    int posts = 0;
    for (const FakeBackend::Request &r : desk.backend.requests())
        posts += r.method == QLatin1String("POST") ? 1 : 0;
    QCOMPARE(posts, 1);
}

void PharmacyScreenTest::noLinesGivesTheToast()
{
    Desk desk;
    desk.backend.reply("GET", "/api/pharmacy/dispense-queue", 200,
                       parse(R"([{"id": "V9", "billedPrescriptions": [], "drugItems": [{"drugName": "x"}]}])"));
    // V9 has an empty billedPrescriptions list, so its drugItems are ignored. The button is still
    // offered; pressing it gives the message instead of an empty dialog.
    PharmacyScreen &screen = desk.open(QString());
    QTRY_VERIFY(card(screen, "V9"));
    QTest::mouseClick(card(screen, "V9")->findChild<QPushButton *>(QStringLiteral("dispenseAll")), Qt::LeftButton);
    QTRY_COMPARE(lastToast(&screen), QStringLiteral("No billed medicines on this visit: add them to the bill first"));
    QVERIFY(!screen.findChild<QDialog *>());
}

void PharmacyScreenTest::urgentButtonByRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("shown");
    // The role must match exactly, upper case included: "pharmacist" in the list below does not
    // show the button, "PHARMACIST" does.
    for (const char *role : {"NURSE", "MIDWIFE", "PHARMACIST", "PHARMACY_ADMIN", "SITE_ADMIN", "ORG_ADMIN",
                             "INSTITUTIONAL_OWNER", "PLATFORM_SUPER_ADMIN"})
        QTest::newRow(role) << QString::fromLatin1(role) << true;
    for (const char *role : {"CASHIER", "DOCTOR", "pharmacist", ""})
        QTest::newRow(*role ? role : "none") << QString::fromLatin1(role) << false;
}

void PharmacyScreenTest::urgentButtonByRole()
{
    QFETCH(QString, role);
    QFETCH(bool, shown);
    Desk desk;
    // Scripted for V3, the inpatient entry and the one whose urgent button is looked up.
    desk.backend.reply("POST", "/api/pharmacy/dispense-queue/V3/toggle-urgent", 200, parse(R"({"ipdPharmacyUrgent": false})"));
    PharmacyScreen &screen = desk.open(role.isEmpty() ? std::nullopt : std::optional<QString>(role));
    QTRY_VERIFY(card(screen, "V3"));
    auto *urgent = card(screen, "V3")->findChild<QPushButton *>(QStringLiteral("urgent"));
    QCOMPARE(urgent != nullptr, shown);
    // Whatever the role, a paid entry can be handed over.
    QVERIFY(card(screen, "V3")->findChild<QPushButton *>(QStringLiteral("dispenseAll")));
    // For roles without the button the test is complete here; the rest presses it.
    if (!urgent)
        return;
    QCOMPARE(urgent->text(), QStringLiteral("Urgent"));
    QTest::mouseClick(urgent, Qt::LeftButton);
    QTRY_COMPARE(lastToast(&screen), QStringLiteral("Updated"));
}

void PharmacyScreenTest::failedQueueLoadKeepsTheCards()
{
    Desk desk;
    PharmacyScreen &screen = desk.open(QStringLiteral("PHARMACIST"));
    QTRY_VERIFY(card(screen, "V1"));
    // Replaces the good reply only after the first load has drawn the cards, so the refresh is the
    // request that fails.
    desk.backend.reply("GET", "/api/pharmacy/dispense-queue", 503, parse(R"({"message": "Backend busy", "code": "BUSY"})"));
    QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("refresh")), Qt::LeftButton);
    // The text has to be part of the condition: it can only come from the failing reply, whereas
    // not loading might also be true before the refresh has started.
    QTRY_VERIFY(!screen.isLoading() && screen.findChild<MessageBar *>()->text() == QLatin1String("Backend busy"));
    QVERIFY(card(screen, "V1"));
}

// With VELTORA_SCREENSHOT_DIR set, pictures of the dispense queue and the prescription queue.
void PharmacyScreenTest::screenshots()
{
    const QString folder = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("VELTORA_SCREENSHOT_DIR is not set");
    QDir().mkpath(folder);
    FakeBackend backend;
    // One legacy row, so that the verification tab is in the pictures too.
    scriptBasics(backend, 1);
    const QString admitted = QDateTime::currentDateTimeUtc().addSecs(-30 * 3600).toString(Qt::ISODate);
    json::value queue = parse(kQueue);
    // Index 2 is V3, the inpatient. Thirty hours lies past the 25-hour turn checked in
    // admittedOverADayBoundary, so the picture shows an entry that is over a day old.
    queue.as_object()["data"].as_array()[2].as_object()["ipdAdmissionDate"] = admitted.toStdString();
    backend.reply("GET", "/api/pharmacy/dispense-queue", 200, queue);
    const QString today = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // Each "@" is replaced by the current time, so the rows are dated today whenever the pictures
    // are taken. No other "@" may appear in this text, as it would be replaced as well.
    QString pending = QString::fromUtf8(R"json([
      {"id": "P1", "status": "PENDING", "visitId": "V1", "drugName": "Amoxicillin 500mg", "quantity": 10, "unitPrice": 1500,
       "dosage": "500mg", "frequency": "1×3 (TID)", "duration": "5 days", "prescriberName": "Okot Peter", "createdAt": "@",
       "patient": {"firstName": "Grace", "lastName": "Namubiru"}, "visit": {"visitCode": "V-1001", "visitType": "OUTPATIENT", "createdAt": "@"}},
      {"id": "P2", "status": "PENDING", "visitId": "V1", "drugName": "ORS sachet", "quantity": 4, "unitPrice": 500,
       "dosage": "1 sachet", "prescriberName": "Okot Peter", "createdAt": "@", "notes": "After each loose stool"},
      {"id": "P3", "status": "BILLED", "visitId": "V2", "drugName": "Paracetamol 500mg", "quantity": 20, "unitPrice": 200,
       "effectiveSitePrice": 180, "hasSiteOverride": true, "prescriberName": "Dr. Achan", "createdAt": "@",
       "patient": {"firstName": "Joseph", "lastName": "Okello"}, "visit": {"visitCode": "V-1002", "visitType": "OUTPATIENT", "createdAt": "@"}}
    ])json").replace(QLatin1String("@"), today);
    backend.reply("GET", "/api/prescription-items", 200, json::parse(pending.toStdString()));
    backend.reply("GET", "/api/items", 200, parse(R"([{"id": "I1", "name": "Amoxicillin 500mg"}, {"id": "I2", "name": "ORS sachet"}])"));
    backend.reply("GET", "/api/inventory", 200, parse(R"([{"itemId": "I1", "qtyOnHand": 12}])"));
    auto api = backend.makeApi();
    PharmacyScreen screen(api.get(), QStringLiteral("PHARMACIST"));
    screen.resize(1180, 860);
    screen.show();
    QTRY_VERIFY(!screen.isLoading() && !screen.queue().empty());
    // A fixed wait for late replies and layout before the picture is taken; no condition is
    // checked for these.
    QTest::qWait(400);
    QVERIFY(screen.grab().save(folder + QStringLiteral("/pharmacy-prescription-queue.png")));
    screen.selectTab(1);
    QTest::qWait(400);
    QVERIFY(screen.grab().save(folder + QStringLiteral("/pharmacy-dispense-queue.png")));

    const QString soon = QDate::currentDate().addDays(40).toString(Qt::ISODate);
    backend.reply("GET", "/api/items", 200, parse(R"([
      {"id": "I1", "name": "Amoxicillin 500mg", "sku": "AMX-500", "itemType": "DRUG", "categoryName": "Antibiotics",
       "sellingPrice": 1500, "costPrice": 900, "locationDetails": "Shelf A1"},
      {"id": "I2", "name": "ORS sachet", "sku": "ORS-01", "itemType": "DRUG", "categoryName": "Rehydration", "sellingPrice": 500},
      {"id": "I3", "name": "Gauze roll", "sku": "GZ-10", "itemType": "CONSUMABLE", "sellingPrice": 2500, "locationDetails": "Store 2"}])"));
    // B1 and B3 belong to the same item, and B3's date is long past. B2 expires in 40 days, inside
    // the 90 days that the stock tab marks as expiring.
    json::array batches = {
        json::object{{"id", "B1"}, {"itemId", "I1"}, {"batchNo", "AMX-2401"}, {"qtyOnHand", 12}, {"expiryDate", "2027-11-30"}},
        json::object{{"id", "B2"}, {"itemId", "I2"}, {"batchNo", "ORS-2406"}, {"qtyOnHand", 5}, {"expiryDate", soon.toStdString()}},
        json::object{{"id", "B3"}, {"itemId", "I1"}, {"batchNo", "AMX-2311"}, {"qtyOnHand", 30}, {"expiryDate", "2025-01-31"}}};
    // The new items, batches and alerts are in place before tab 6 is selected, so the stock tab
    // finds them when it loads.
    backend.reply("GET", "/api/inventory", 200, json::object{{"data", batches}});
    backend.reply("GET", "/api/inventory/alerts", 200, parse(R"({"lowStock": [{}, {}], "expiring": [{}]})"));
    screen.selectTab(6);
    auto *stock = qobject_cast<PharmacyStock *>(screen.tabContent());
    // The null check is part of the wait, so a tab with other content fails here instead of
    // crashing on the next line.
    QTRY_VERIFY(stock && stock->items().size() == 3);
    // Opens the item so that its batches appear in the picture.
    stock->toggleItem(QStringLiteral("I1"));
    QTest::qWait(400);
    QVERIFY(screen.grab().save(folder + QStringLiteral("/pharmacy-stock.png")));
}

// Provides main() with an application object. The .moc include after it is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(PharmacyScreenTest)
#include "tst_pharmacy_screen.moc"
