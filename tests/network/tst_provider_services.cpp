// The services a partner provider offers: the editor's body over the pricing types and its figure
// checks, the decisions by status, the participation notice, and the panel against a scripted
// backend (paging, bulk calls over every matching offering, the confirmations, the editor's
// catalogue and own-service choices, a late search reply, the reject reason).
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/web_ui.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"
#include "screens/network/network_rules.h"
#include "screens/network/provider_services_panel.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace Network;

namespace {

json::value parse(const QByteArray &text) { return jsonDecodeBytes(text); }
json::object object(const QByteArray &text) { return parse(text).as_object(); }
// JSON text keeps the types apart in a comparison: null, the number 2500.5 and the string "USD"
// with its quotes all read differently.
QString compact(const json::value &v) { return QString::fromUtf8(jsonio::serialize(v)); }

// `count` offerings: every third a pathology test, the rest X-rays; statuses in turn.
json::array offerings(int count)
{
    // Status and service share the same cycle of three, so every blood count is ACTIVE and the
    // X-rays are DRAFT or INACTIVE. Searching "blood" and filtering on Active thus find the same
    // rows, and the counts below rest on that.
    static const char *statuses[] = {"ACTIVE", "DRAFT", "INACTIVE"};
    json::array out;
    for (int i = 0; i < count; ++i) {
        // The ids run from o0 and follow the row order. Even rows accept requests, which makes 175
        // of 350, and no row starts out public.
        json::object o{{"id", QStringLiteral("o%1").arg(i).toStdString()},
                       {"serviceName", i % 3 == 0 ? "Full blood count" : "Chest X-ray"},
                       {"serviceCategory", i % 3 == 0 ? "LABORATORY" : "IMAGING"},
                       {"locationName", "Main branch"},
                       {"status", statuses[i % 3]},
                       {"publicVisible", false},
                       {"acceptsRequests", i % 2 == 0},
                       {"cashPrice", 25000},
                       {"currency", "UGX"}};
        out.emplace_back(std::move(o));
    }
    return out;
}

// One active and one inactive location, so a test can see that l1 is chosen and l0 passed over.
const QByteArray kLocations = R"([{"id":"l1","locationName":"Main branch","isActive":true},
                                  {"id":"l0","locationName":"Closed wing","isActive":false}])";

// A panel with its own scripted backend. The members are destroyed in reverse order, view, then
// api, then backend, so the view never outlives the api it was given a pointer to; keep the order
// when adding one.
struct Panel
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ProviderServicesPanel> view;

    explicit Panel(const json::array &rows = offerings(6))
    {
        // The constructor only scripts; the view is made in open(). A test can thus script the
        // same path again in between and have the first load meet its own reply.
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/h1/services"), 200, json::object{{"data", rows}});
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/h1/booking-participation"), 200,
                      parse(R"({"acceptingBookings":true,"networkEnabled":true,"verified":true,"status":"ACCEPTED"})"));
        // Answers the network calls a test has not scripted with 200 and an empty object, so a
        // test names only the replies it is about.
        backend.reply(QStringLiteral("*"), QStringLiteral("/api/network/*"), 200, json::object());
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    void open(bool readOnly = false, const QByteArray &locations = kLocations)
    {
        view = std::make_unique<ProviderServicesPanel>(api.get(), QStringLiteral("h1"), jl(parse(locations)), readOnly);
        view->resize(1280, 800);
        view->show();
        // Waits for the list request alone. It also ends when that request fails, as loadFailure()
        // relies on. The participation reply comes separately, so tests that look at the notice
        // wait for it themselves.
        QTRY_VERIFY(view->services());
    }
    CardList *list() const { return view->findChild<CardList *>(QStringLiteral("services")); }
    // The rows handed to the list, so at most the current page and not the number of matches. A
    // hidden list counts as 0, whatever its model still holds.
    int rowsShown() const { return list()->isVisible() ? list()->recordsModel()->rowCount() : 0; }
    // The button's text, or an empty string when there is nothing more to show and the button is
    // gone.
    QString more() const
    {
        auto *b = shown<QPushButton>(view.get(), QStringLiteral("showMore"));
        return b ? b->text() : QString();
    }
    // Null when no such button is shown, which is how the tests check that an action is missing.
    QPushButton *button(const char *name) const { return shown<QPushButton>(view.get(), QString::fromLatin1(name)); }
    QList<FakeBackend::Request> sent(const QString &method, const QString &path) const { return backend.requestsTo(method, path); }
};

// Presses a dialog's action and waits for it to close.
void confirm(QDialog *dialog, const QString &label = QStringLiteral("Confirm"))
{
    // There is no retry here: the action must be enabled already. Where it turns on a little
    // later, the caller waits first, as addOffering() does for Save.
    QPushButton *action = dialogButton(dialog, label);
    QVERIFY(action && action->isEnabled());
    clickAsUser(action);
}

} // namespace

// The slots under "Rules" call the functions of the rules directly, with no widget or backend.
// Those under "The panel" each build a Panel of their own, so replies and recorded requests do not
// carry over between tests.
class TestProviderServices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. The scope is a static that
    // outlives a Panel, so it is cleared here to keep one test from steering the next.
    void cleanup() { NetScope::scopeOrgId.reset(); }

    // ---- Rules ----------------------------------------------------------------------------------

    // The save body over the pricing types: which price keys go, what an empty box sends.
    void bodyByPricingType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("terms"); // key=value;… into the term boxes
        QTest::addColumn<QString>("sent");  // cashPrice, currency, pricingConfig as sent
        // The currency goes with the price: "usd" is in the box, but with no price beside it null
        // is sent.
        QTest::newRow("fixed without a price: no currency") << "FIXED" << "" << "usd" << ""
                                                            << R"(null|null|{})";
        // The blanks around both values are trimmed, and 2500.50 goes as the number 2500.5.
        QTest::newRow("fixed, decimals exact, currency upper-cased") << "FIXED" << " 2500.50 " << " usd " << ""
                                                                     << R"(2500.5|"USD"|{})";
        // The price 900 is dropped because this type sends its figures in pricingConfig. Of the
        // empty terms only baseFee becomes 0, the others null; a surcharge value of 0 makes the
        // whole surcharge null, label "Night" included.
        QTest::newRow("per km: empty base fee is 0, surcharge 0 is none")
            << "PER_KM" << "900" << "" << "perKm=1500;surchargeValue=0;surchargeLabel=Night"
            << R"(null|"UGX"|{"baseFee":0,"perKm":1500,"minCharge":null,"maxDistanceKm":null,"waitingPerHour":null,"surcharge":null})";
        // The value 12.5 is what makes the surcharge go; its label is filled in as none was typed.
        // With a base fee given and perKm left empty, perKm is null.
        QTest::newRow("per km: a surcharge without a label gets the default one")
            << "PER_KM" << "" << "ugx" << "baseFee=20000;surchargeValue=12.5;surchargeKind=PERCENT"
            << R"(null|"UGX"|{"baseFee":20000,"perKm":null,"minCharge":null,"maxDistanceKm":null,"waitingPerHour":null,"surcharge":{"label":"Night/emergency surcharge","kind":"PERCENT","value":12.5}})";
        // Unlike a fixed offering without a price, this one still sends a currency: the blank in
        // the box becomes UGX although the price 100 is dropped.
        QTest::newRow("quote only: no price, UGX for an empty currency") << "QUOTE_ONLY" << "100" << " " << ""
                                                                        << R"(null|"UGX"|{})";
        // The price goes at the top level as for a fixed offering, and the empty upper limit goes
        // as null instead of being left out.
        QTest::newRow("per visit: its units") << "PER_VISIT" << "30000" << "UGX" << "minUnits=2"
                                              << R"(30000|"UGX"|{"minUnits":2,"maxUnits":null})";
        // perKm belongs to another type and is dropped, while maxUnits=14 goes. With no price the
        // currency is null again, even with UGX in the box.
        QTest::newRow("per day: other types' terms are not sent") << "PER_DAY" << "" << "UGX" << "perKm=5;maxUnits=14"
                                                                  << R"(null|null|{"minUnits":null,"maxUnits":14})";
    }
    void bodyByPricingType()
    {
        QFETCH(QString, type);
        QFETCH(QString, price);
        QFETCH(QString, currency);
        QFETCH(QString, terms);
        QFETCH(QString, sent);
        // A blank form with no offering and no locations. That is enough here, since the checks
        // below pass false for adding and so ask for neither a service nor a location.
        OfferingForm form = offeringForm(std::nullopt, {});
        form.pricingType = type;
        form.cashPrice = price;
        form.currency = currency;
        // "perKm=1500;surchargeValue=0" becomes two pairs, each cut at its first "="; an empty
        // terms cell gives no pairs at all.
        for (const QString &pair : terms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString key = pair.section(QLatin1Char('='), 0, 0);
            const QString value = pair.section(QLatin1Char('='), 1);
            // The kind is a field of the form and not one of the term boxes, so it is set apart
            // from them.
            if (key == QLatin1String("surchargeKind"))
                form.surchargeKind = value;
            else
                form.terms[key] = value;
        }
        // Holds the rows to forms that Save would accept, so the bodies compared are ones the
        // editor could send.
        QVERIFY(offeringCanSave(form, false));
        const json::object body = offeringBody(form, false);
        const J b(body);
        // All three are compared as one string, so a failing row shows the price, currency and
        // terms side by side.
        QCOMPARE(compact(*b["cashPrice"].value()) + QLatin1Char('|') + compact(*b["currency"].value()) + QLatin1Char('|')
                     + compact(*b["pricingConfig"].value()),
                 sent);
    }

    // The keys in their order; a unit without a value goes as none; adding names the own service
    // over the catalogue one, then the location.
    void bodyKeys()
    {
        // A new form comes with a location chosen: l1, the active one of the two.
        OfferingForm form = offeringForm(std::nullopt, jl(parse(kLocations)));
        QCOMPARE(form.locationId, QStringLiteral("l1"));
        form.catalogServiceId = QStringLiteral("cat-1");
        // With both services set, only internalServiceId may be in the body; the comparison below
        // has no catalogServiceId in it.
        form.internalServiceId = QStringLiteral("svc-9");
        // DAYS without a number means nothing, so value and unit both go as null. The notes,
        // blanks only, go as null as well.
        form.estimatedTurnaroundUnit = QStringLiteral("DAYS");
        form.notes = QStringLiteral("  ");
        // The whole text is compared, which pins the order of the keys too; a key added to or
        // moved in offeringBody() shows up here.
        QCOMPARE(compact(offeringBody(form, true)),
                 QStringLiteral(R"({"availabilityType":"BUSINESS_HOURS","bookingRequired":false,"notes":null,"cashPrice":null,"currency":null,)"
                                R"("estimatedTurnaroundValue":null,"estimatedTurnaroundUnit":null,"pricingType":"FIXED","pricePublic":false,)"
                                R"("acceptsRequests":true,"referralRequired":false,"pricingConfig":{},"internalServiceId":"svc-9","locationId":"l1"})"));
        form.internalServiceId.clear();
        const json::object catalogue = offeringBody(form, true);
        QCOMPARE(J(catalogue)["catalogServiceId"].str(), QStringLiteral("cat-1"));
        // The same form saved as an edit: it still holds l1, but the location is sent only when
        // adding.
        const json::object edit = offeringBody(form, false);
        QVERIFY(!J(edit)["locationId"].has());
    }

    // An edited offering's terms come back into the boxes, and boxes the type does not show never
    // block Save.
    void editorFirstValues()
    {
        // The record has no currency and a null price, to show what the form puts in for them; the
        // figures are numbers in JSON and must come back as text for the boxes.
        const json::object ambulance = object(R"({"id":"a1","pricingType":"PER_KM","acceptsRequests":false,"cashPrice":null,
            "pricingConfig":{"baseFee":50000,"perKm":2000,"surcharge":{"label":"Night","kind":"PERCENT","value":20}}})");
        OfferingForm form = offeringForm(ambulance, {});
        QCOMPARE(form.terms.value(QStringLiteral("baseFee")), QStringLiteral("50000"));
        QCOMPARE(form.terms.value(QStringLiteral("surchargeLabel")), QStringLiteral("Night"));
        QCOMPARE(form.surchargeKind, QStringLiteral("PERCENT"));
        QCOMPARE(form.currency, QStringLiteral("UGX"));
        QVERIFY(!form.acceptsRequests);
        // PER_KM shows no price box, so text there that is no number must not count. The perKm box
        // is shown, and "2,000" in it blocks Save because of the comma.
        form.cashPrice = QStringLiteral("not shown for this type");
        QVERIFY(offeringCanSave(form, false));
        form.terms[QStringLiteral("perKm")] = QStringLiteral("2,000");
        QVERIFY(!offeringCanSave(form, false));
        // A figure as staff mistype it is refused by name, never cleared under "Service updated".
        QCOMPARE(offeringFigureProblem(QStringLiteral("Cash price (optional)"), QStringLiteral("25,000")).value_or(QString()),
                 QStringLiteral("Cash price (optional): enter a plain number such as 12.5."));
        // An empty result means no problem. Two decimals pass, as in 2500.50; the third one in
        // 12.505 is refused.
        QVERIFY(!offeringFigureProblem(QStringLiteral("Price"), QStringLiteral("2500.50")));
        QVERIFY(offeringFigureProblem(QStringLiteral("Price"), QStringLiteral("12.505")));
        // Adding needs a location and a service.
        OfferingForm adding = offeringForm(std::nullopt, {});
        // A service alone is not enough: no locations were given, so none was preset, and Save
        // stays off until locationId is filled in.
        adding.catalogServiceId = QStringLiteral("cat-1");
        QVERIFY(!offeringCanSave(adding, true));
        adding.locationId = QStringLiteral("l1");
        QVERIFY(offeringCanSave(adding, true));
    }

    // The decisions by status and pending changes, and what each says when done.
    void decisions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("buttons");
        QTest::newRow("pending approval") << "PENDING_APPROVAL" << false << "Approve|Reject";
        // Pending changes put the approve and reject pair in front of the status's own action,
        // with the first label changed to say that it approves the changes.
        QTest::newRow("active with changes") << "ACTIVE" << true << "Approve changes|Reject|Deactivate";
        QTest::newRow("active") << "ACTIVE" << false << "Deactivate";
        QTest::newRow("draft") << "DRAFT" << false << "Activate";
        QTest::newRow("inactive") << "INACTIVE" << false << "Activate";
        QTest::newRow("rejected") << "REJECTED" << false << "Activate";
        // A status the rules do not know offers no decision; the empty list joins to the empty
        // string expected here.
        QTest::newRow("unknown") << "ARCHIVED" << false << "";
    }
    void decisions()
    {
        QFETCH(QString, status);
        QFETCH(bool, pending);
        QFETCH(QString, buttons);
        QStringList labels;
        // The labels are joined in the order given, so their order is checked along with their
        // number.
        for (const OfferingDecision &d : offeringDecisions(json::object{{"status", status.toStdString()}, {"hasPendingChanges", pending}}))
            labels << d.label;
        QCOMPARE(labels.join(QLatin1Char('|')), buttons);
    }
    void decisionTexts()
    {
        QStringList out;
        for (const char *action : {"approve", "reject", "activate", "deactivate"})
            out << decisionDoneText(QString::fromLatin1(action));
        QCOMPARE(out, (QStringList{"Service approved", "Service rejected", "Service activated", "Service deactivated"}));
    }

    // The notice's reason line by the network flag, verification and status.
    void participation_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("canAccept");
        // The network flag comes first: this hospital is verified, yet the reason names the
        // network and accepting is not possible.
        QTest::newRow("network off") << QByteArray(R"({"networkEnabled":false,"verified":true})")
                                     << "The Zezazocare Network is not enabled for this hospital." << false;
        // A blocker is added after the colon and before the full stop; in the next row it is null
        // and the sentence ends without it.
        QTest::newRow("not verified, why") << QByteArray(R"({"networkEnabled":true,"verified":false,"verificationBlocker":"Licence expired"})")
                                           << "The hospital is not verified for network bookings: Licence expired." << false;
        QTest::newRow("not verified") << QByteArray(R"({"networkEnabled":true,"verified":false,"verificationBlocker":null})")
                                      << "The hospital is not verified for network bookings." << false;
        // Only with the network on and the hospital verified does the status become the reason,
        // and only then can the bookings be accepted.
        QTest::newRow("not accepted") << QByteArray(R"({"networkEnabled":true,"verified":true,"status":"NOT_ACCEPTED"})")
                                      << "Status: not accepted." << true;
        QTest::newRow("withdrawn") << QByteArray(R"({"networkEnabled":true,"verified":true,"status":"WITHDRAWN"})") << "Status: withdrawn." << true;
    }
    void participation()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, reason);
        QFETCH(bool, canAccept);
        const QStringList lines = participationReasons(object(record));
        // Two lines for each record here: the reason, which differs by row, and then the line on
        // who can press the button, of which only the opening words are compared.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), reason);
        QVERIFY(lines.last().startsWith(QLatin1String("The hospital's administrator can press")));
        QCOMPARE(participationCanAccept(object(record)), canAccept);
    }

    void resultTexts()
    {
        // The part about kept offerings appears only when there are any; with 0 kept the text
        // stops after the removals.
        QCOMPARE(removalText(object(R"({"removed":3,"kept":2})")), QStringLiteral("3 removed, 2 kept because they are in use"));
        QCOMPARE(removalText(object(R"({"removed":3,"kept":0})")), QStringLiteral("3 removed"));
        QCOMPARE(addAllText(object(R"({"offered":0})")), QStringLiteral("Nothing new to add"));
        QCOMPARE(addAllText(object(R"({"offered":4})")), QStringLiteral("4 services added as drafts"));
        // A null price reads "Not set", and the unit HOURS goes in lower case after its number.
        // The last check has a price and no currency, so the figure stands alone.
        const json::object row = object(R"({"cashPrice":null,"estimatedTurnaroundValue":2,"estimatedTurnaroundUnit":"HOURS","eligibility":{"eligible":false}})");
        QCOMPARE(offeringPrice(row), QStringLiteral("Not set"));
        QCOMPARE(offeringTurnaround(row), QStringLiteral("2 hours"));
        QCOMPARE(offeringEligibility(row), QStringLiteral("Ineligible"));
        QCOMPARE(offeringPrice(object(R"({"cashPrice":1500.5})")), QStringLiteral("1500.5"));
    }

    // ---- The panel ------------------------------------------------------------------------------

    // The main hospital as the stand-in serves it: the rows' texts and buttons, and the notice of a
    // hospital whose network is off.
    void recordedMainHospital()
    {
        Panel p;
        // Scripted over the constructor's two replies before open(), so the first load already
        // meets the recorded ones.
        p.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers/h1/services"), QStringLiteral("network-offerings-main"));
        p.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers/h1/booking-participation"),
                                QStringLiteral("network-participation-main"));
        p.open();
        QCOMPARE(p.rowsShown(), 3);
        QStringList labels;
        for (const CardButton &b : cardButtons(p.list(), QStringLiteral("demo-nps-2")))
            labels << b.text;
        // The first three are the decisions for an active offering with changes, as in
        // decisions_data(); the panel adds Edit and the show or hide button after them.
        QCOMPARE(labels, (QStringList{"Approve changes", "Reject", "Deactivate", "Edit", "Hide"}));
        CardList *list = p.list();
        const json::object pending = cardRecord(list, QStringLiteral("demo-nps-2"));
        // One pill more than the status needs: the last one marks the changes that wait for a
        // decision.
        QCOMPARE(list->spec().pills(pending).size(), 2);
        QCOMPARE(list->spec().pills(pending).last().text, QStringLiteral("changes pending"));
        QCOMPARE(list->spec().lines(cardRecord(list, QStringLiteral("demo-nps-1"))).last(),
                 QStringLiteral("Price: 30000 UGX · Est. turnaround: 45 minutes · Online booking · Eligible"));
        QCOMPARE(list->spec().lines(cardRecord(list, QStringLiteral("demo-nps-3"))).last(),
                 QStringLiteral("Price: 15000 UGX · Est. turnaround: 4 hours · Online booking · Ineligible"));
        // The notice hangs on its own request, so it may appear after the rows do and has to be
        // waited for.
        QTRY_VERIFY(shown(p.view.get(), QStringLiteral("participationNotice")));
        QCOMPARE(p.view->findChildren<QLabel *>(QStringLiteral("participationLine")).first()->text(),
                 QStringLiteral("The Zezazocare Network is not enabled for this hospital."));
        // The network is off, the case where participationCanAccept() says no, so the notice
        // explains and offers no button.
        QVERIFY(!p.button("acceptBookings"));
    }

    // 350 matching offerings show 100, then 300, then all; a search or a status goes back to 100.
    void showMore()
    {
        Panel p(offerings(350));
        p.open();
        QCOMPARE(p.rowsShown(), 100);
        QCOMPARE(p.more(), QStringLiteral("Show more (250 left)"));
        QCOMPARE(shownTextIn(p.view.get(), QStringLiteral("serviceCounts")), QStringLiteral("350 of 350"));
        // Counted over all 350 offerings and not over the 100 rows on screen: half of them, the
        // even ones, accept requests.
        QCOMPARE(shownTextIn(p.view.get(), QStringLiteral("serviceBookingCount")), QStringLiteral("175 allow online booking"));
        // The first press adds 200 rows to the 100; the second would reach 500 and stops at the
        // 350 there are, which takes the button away.
        clickAsUser(p.button("showMore"));
        QCOMPARE(p.rowsShown(), 300);
        QCOMPARE(p.more(), QStringLiteral("Show more (50 left)"));
        clickAsUser(p.button("showMore"));
        QCOMPARE(p.rowsShown(), 350);
        QVERIFY(!p.button("showMore"));
        // The odd capitals check that case does not matter. Of the rows 0 to 349, 117 are
        // multiples of three and so blood counts, which leaves 233 X-rays; the page, grown to 350,
        // falls back to 100.
        typeAsUser(shown<TextField>(p.view.get(), QStringLiteral("serviceSearch"))->lineEdit(), QStringLiteral("x-RAY"));
        QCOMPARE(p.rowsShown(), 100);
        QCOMPARE(shownTextIn(p.view.get(), QStringLiteral("serviceCounts")), QStringLiteral("233 of 350"));
        QCOMPARE(p.view->limit(), 100);
    }

    // The bulk calls carry every matching id, rows not on screen included; the removal button
    // says "all matching" under a filter.
    void bulkOverEveryMatch()
    {
        Panel p(offerings(450)); // 150 pathology tests
        p.open();
        QCOMPARE(p.button("bulkRemove")->text(), QStringLiteral("Remove all (450)"));
        // Finds the 150 blood counts, more than one page, so the bulk call has to take ids that
        // are not on screen.
        typeAsUser(shown<TextField>(p.view.get(), QStringLiteral("serviceSearch"))->lineEdit(), QStringLiteral("blood"));
        QCOMPARE(p.rowsShown(), 100);
        QCOMPARE(p.button("bulkRemove")->text(), QStringLiteral("Remove all matching (150)"));
        QCOMPARE(p.button("bulkShow")->text(), QStringLiteral("Show on public site (150)"));
        // The reply must be in place before the dialog is confirmed, as the press sends the call.
        p.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/providers/h1/services/visibility"), 200, parse(R"({"updated":150})"));
        clickAsUser(p.button("bulkHide"));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(shownTextIn(dialog, QStringLiteral("confirmMessage")), QStringLiteral("Hide 150 services from the public Find care page?"));
        confirm(dialog);
        QTRY_COMPARE(p.sent(QStringLiteral("POST"), QStringLiteral("/api/network/providers/h1/services/visibility")).size(), 1);
        // Copied out into a local, since sent() returns its list by value and the request inside
        // it is gone at the end of the statement.
        const json::value sentBody = *p.sent(QStringLiteral("POST"), QStringLiteral("/api/network/providers/h1/services/visibility")).first().jsonBody;
        const J body(sentBody);
        QCOMPARE(body["ids"].size(), std::size_t(150));
        // The matches are rows 0, 3, 6 and so on, so the 150th is 149 × 3 = 447. It lies beyond
        // the 100 rows shown and proves that the call is not limited to the page.
        QCOMPARE(body["ids"].at(149).str(), QStringLiteral("o447"));
        QVERIFY(body["visible"].isFalse());
        // Hiding must leave online booking as it was, so that key has to be missing and not merely
        // false.
        QVERIFY(!body["acceptsRequests"].has());
        QTRY_COMPARE(lastToast(p.view.get()), QStringLiteral("150 services hidden from the public page"));
        // One request from open() and one after the bulk call, which shows that the list is loaded
        // again.
        QTRY_COMPARE(p.sent(QStringLiteral("GET"), QStringLiteral("/api/network/providers/h1/services")).size(), 2);

        // A removal with offerings in use says how many were kept; a status filter also reads "matching".
        p.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/providers/h1/services/remove"), 200, parse(R"({"removed":3,"kept":2})"));
        p.view->findChild<QComboBox *>(QStringLiteral("serviceStatus"))->setCurrentIndex(3); // Active
        // With the search emptied the status filter alone narrows the list. A third of the 450
        // rows are ACTIVE, so the count is 150 again, and the label must still say "matching".
        replaceAsUser(shown<TextField>(p.view.get(), QStringLiteral("serviceSearch"))->lineEdit(), QString());
        QCOMPARE(p.button("bulkRemove")->text(), QStringLiteral("Remove all matching (150)"));
        clickAsUser(p.button("bulkRemove"));
        confirm(openDialog());
        // The figures are those of the reply, 3 and 2, and not the 150 offerings that were asked
        // for.
        QTRY_COMPARE(lastToast(p.view.get()), QStringLiteral("3 removed, 2 kept because they are in use"));
    }

    // "Activate all" counts the waiting offerings whatever the filter; none waiting opens nothing.
    void activateAll()
    {
        // Four rows with the one added below. The draft, the inactive and the pending one are
        // waiting, which makes the 3 in the question; the active one is not counted.
        json::array rows = offerings(3); // ACTIVE, DRAFT, INACTIVE
        rows.emplace_back(object(R"({"id":"p1","serviceName":"MRI","status":"PENDING_APPROVAL"})"));
        Panel p(rows);
        p.open();
        // Hides all three waiting offerings, so a count taken from the filtered rows would come to
        // 0.
        p.view->findChild<QComboBox *>(QStringLiteral("serviceStatus"))->setCurrentIndex(3); // Active only
        clickAsUser(p.button("activateAll"));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(shownTextIn(dialog, QStringLiteral("confirmMessage")),
                 QStringLiteral("Activate 3 services? They become live and listed once the hospital is eligible."));
        // Cancelling must send nothing. The closing is waited for first, so that the request list
        // is read after the dialog has gone.
        clickAsUser(dialogButton(dialog, QStringLiteral("Cancel")));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(p.sent(QStringLiteral("POST"), QStringLiteral("/api/network/providers/h1/services/activate-all")).isEmpty());

        // A second panel whose only offering is active already. The toast is read from this
        // panel's own view, as the first one still exists.
        Panel none(json::array{object(R"({"id":"a","serviceName":"X","status":"ACTIVE"})")});
        none.open();
        clickAsUser(none.button("activateAll"));
        QTRY_COMPARE(lastToast(none.view.get()), QStringLiteral("No services are waiting to be activated"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // "Add all services" takes the first active location; without one it only says so.
    void addAllServices()
    {
        Panel p;
        // The only location is inactive, so there is nowhere to add the services; the press must
        // end in the toast without a question.
        p.open(false, R"([{"id":"l0","locationName":"Old","isActive":false}])");
        clickAsUser(p.button("addAllServices"));
        QTRY_COMPARE(lastToast(p.view.get()), QStringLiteral("Add an active location first"));
        QVERIFY(!QApplication::activeModalWidget());

        Panel q;
        q.open();
        // Scripting after open() is early enough, as this path is called only once the dialog is
        // confirmed.
        q.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/providers/h1/services/add-all"), 200, parse(R"({"offered":0})"));
        clickAsUser(q.button("addAllServices"));
        QDialog *dialog = openDialog();
        QVERIFY(shownTextIn(dialog, QStringLiteral("confirmMessage")).startsWith(QLatin1String("Offer every service from the hospital's Service Catalog at \"Main branch\"?")));
        confirm(dialog);
        QTRY_COMPARE(lastToast(q.view.get()), QStringLiteral("Nothing new to add"));
        // Only the location is looked at in the body: l1, the active one, and the same that the
        // question named as "Main branch".
        QCOMPARE(J(*q.sent(QStringLiteral("POST"), QStringLiteral("/api/network/providers/h1/services/add-all")).first().jsonBody)["locationId"].str(),
                 QStringLiteral("l1"));
    }

    // A terminated provider: no adding, bulk or show/hide; edits, decisions and the notice stay.
    void readOnly()
    {
        // One ACTIVE offering with changes pending, the case with the most decisions, so the test
        // sees that none of them is lost in a read-only panel.
        json::array rows = offerings(1);
        rows[0].as_object()["hasPendingChanges"] = true;
        Panel p(rows);
        // Not accepted yet but free to accept, so the notice is there and its button can be looked
        // for below.
        p.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/h1/booking-participation"), 200,
                        parse(R"({"acceptingBookings":false,"networkEnabled":true,"verified":true,"status":"NOT_ACCEPTED"})"));
        p.open(true);
        QTRY_VERIFY(shown(p.view.get(), QStringLiteral("participationNotice")));
        // The name is passed along as the message, so a failure tells which of the buttons was
        // still shown.
        for (const char *name : {"addService", "activateAll", "addAllServices", "bulkShow", "bulkRemove"})
            QVERIFY2(!p.button(name), name);
        QStringList labels;
        for (const CardButton &b : cardButtons(p.list(), QStringLiteral("o0")))
            labels << b.text;
        // The same as for the recorded offering with changes, but without the show or hide button
        // at the end.
        QCOMPARE(labels, (QStringList{"Approve changes", "Reject", "Deactivate", "Edit"}));
        QVERIFY(p.button("acceptBookings"));
    }

    // The participation reason: 4 characters keep Confirm off, 5 send it trimmed; the reply
    // becomes the notice.
    void acceptBookings()
    {
        Panel p;
        // The GET keeps saying "not accepted" for the whole test, while the PUT answers
        // "accepted". What the panel shows afterwards can then only come from the PUT's reply.
        p.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/h1/booking-participation"), 200,
                        parse(R"({"acceptingBookings":false,"networkEnabled":true,"verified":true,"status":"NOT_ACCEPTED"})"));
        p.backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/network/providers/h1/booking-participation"), 200,
                        parse(R"({"acceptingBookings":true,"networkEnabled":true,"verified":true,"status":"ACCEPTED"})"));
        p.open();
        QTRY_VERIFY(p.button("acceptBookings"));
        QCOMPARE(p.view->findChildren<QLabel *>(QStringLiteral("participationLine")).first()->text(), QStringLiteral("Status: not accepted."));
        clickAsUser(p.button("acceptBookings"));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        TextField *reason = shown<TextField>(dialog, QStringLiteral("participationReason"));
        // Seven characters as typed, four once trimmed: the blanks at the ends do not count
        // towards the reason.
        typeAsUser(reason->textEdit(), QStringLiteral(" abcd  "));
        QVERIFY(!dialogButton(dialog, QStringLiteral("Confirm"))->isEnabled());
        // Typed behind the trailing blanks, which now lie inside the text: "abcd  e" is seven
        // characters after trimming, and those two blanks are sent as they are.
        typeAsUser(reason->textEdit(), QStringLiteral("e"));
        confirm(dialog);
        QTRY_COMPARE(lastToast(p.view.get()), QStringLiteral("Hospital now accepts Veltora bookings"));
        const auto puts = p.sent(QStringLiteral("PUT"), QStringLiteral("/api/network/providers/h1/booking-participation"));
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonText(), QStringLiteral(R"({"status":"ACCEPTED","reason":"abcd  e"})"));
        // The button to pause takes the place of the notice with no further read, since another
        // GET would still say "not accepted".
        QTRY_VERIFY(p.button("pauseBookings"));
        QVERIFY(!shown(p.view.get(), QStringLiteral("participationNotice")));
    }

    // Adding: an own service clears the catalogue choice and fills only an empty price; a price
    // typed as "25,000" holds Save with the reason; "2500.50" goes exactly.
    void addOffering()
    {
        Panel p;
        // The two entries carry their name under different keys, name and serviceName, and both
        // must end up as readable rows in the box.
        p.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/service-catalog"), 200,
                        parse(R"([{"id":"c1","name":"Chest X-ray","active":true},{"id":"c2","serviceName":"CT head","active":false}])"));
        p.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/internal-services"), 200,
                        parse(R"({"data":[{"id":"s7","name":"Ultrasound","category":"IMAGING","price":45000}]})"));
        p.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/providers/h1/services"), 201, json::object());
        p.open();
        clickAsUser(p.button("addService"));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QPushButton *save = dialogButton(dialog, QStringLiteral("Save"));
        // A location is preset from kLocations, but no service is chosen yet, so there is nothing
        // to save.
        QVERIFY(!save->isEnabled());
        auto *service = shown<QComboBox>(dialog, QStringLiteral("catalogService"));
        // Index 0 is the entry for no choice, so the second catalogue service is at 2. A service
        // that is not active is still listed, with a note behind its name.
        QCOMPARE(service->itemText(2), QStringLiteral("CT head (switched off)"));
        service->setCurrentIndex(1);
        QTRY_VERIFY(save->isEnabled());
        TextField *price = shown<TextField>(dialog, QStringLiteral("offer-cashPrice"));
        typeAsUser(price->lineEdit(), QStringLiteral("25,000"));
        // The comma makes the price unreadable as a plain number, so Save goes off although
        // service and location are both set.
        QTRY_VERIFY(!save->isEnabled());
        QCOMPARE(shownTextIn(dialog, QStringLiteral("problem-cashPrice")), QStringLiteral("Cash price (optional): enter a plain number such as 12.5."));
        // Emptied on purpose: the own service chosen next fills in its price only where the box is
        // empty.
        replaceAsUser(price->lineEdit(), QString());
        // The own service: the catalogue choice goes, the empty price takes the service's.
        auto *own = shown<QComboBox>(dialog, QStringLiteral("internalService"));
        QCOMPARE(own->itemText(1), QStringLiteral("Ultrasound (IMAGING) - 45000"));
        own->setCurrentIndex(1);
        // Choosing an own service puts the catalogue box back on its empty entry, as an offering
        // goes out with one or the other.
        QCOMPARE(service->currentIndex(), 0);
        QCOMPARE(price->text(), QStringLiteral("45000"));
        // Typed over the 45000 that was filled in, to show that the user's figure is the one sent.
        replaceAsUser(price->lineEdit(), QStringLiteral("2500.50"));
        QTRY_VERIFY(save->isEnabled());
        confirm(dialog, QStringLiteral("Save"));
        QTRY_COMPARE(p.sent(QStringLiteral("POST"), QStringLiteral("/api/network/providers/h1/services")).size(), 1);
        const FakeBackend::Request sent = p.sent(QStringLiteral("POST"), QStringLiteral("/api/network/providers/h1/services")).first();
        QVERIFY(sent.jsonText().contains(QLatin1String(R"("cashPrice":2500.5,"currency":"UGX")")));
        // The body ends as in bodyKeys(): the own service, then the location. The catalogue
        // service chosen earlier must have left no trace.
        QVERIFY(sent.jsonText().endsWith(QLatin1String(R"("internalServiceId":"s7","locationId":"l1"})")));
        QVERIFY(!sent.jsonText().contains(QLatin1String("catalogServiceId")));
        QTRY_COMPARE(lastToast(p.view.get()), QStringLiteral("Service added as draft"));
    }

    // Own-service searches: an older reply that arrives after a newer one is not shown.
    void olderSearchDropped()
    {
        Panel p;
        p.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/service-catalog"), 200, json::array());
        p.open();
        // For the search that runs when the dialog opens: an empty list, so that no row can be
        // mistaken for a result of the typing.
        p.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/internal-services"), 200, parse(R"({"data":[]})"));
        clickAsUser(p.button("addService"));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        // "u" is answered late, "ul" at once: only "ul"'s rows may stay.
        p.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/internal-services"), 200,
                        parse(R"({"data":[{"id":"old","name":"Urinalysis","category":"LAB","price":5000}]})"))
            .delay(600)
            .then(200, parse(R"({"data":[{"id":"new","name":"Ultrasound","category":"IMAGING","price":45000}]})"));
        TextField *search = shown<TextField>(dialog, QStringLiteral("internalSearch"));
        // Two separate keystrokes, so two searches: the first takes the reply held back for 600
        // ms, the second the one after it, which comes at once and overtakes it.
        typeAsUser(search->lineEdit(), QStringLiteral("u"));
        typeAsUser(search->lineEdit(), QStringLiteral("l"));
        // The empty entry and one result, so the quick reply has been shown.
        QTRY_COMPARE(shown<QComboBox>(dialog, QStringLiteral("internalService"))->count(), 2);
        // Longer than the 600 ms delay, so the late reply for "u" has come in by the time the row
        // is read. Without this wait the test would pass before the older reply had its chance.
        QTest::qWait(900);
        QCOMPARE(shown<QComboBox>(dialog, QStringLiteral("internalService"))->itemText(1), QStringLiteral("Ultrasound (IMAGING) - 45000"));
        const auto searches = p.backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/network/internal-services"));
        QCOMPARE(searches.last().rawQuery, QStringLiteral("q=ul"));
        // Closes the dialog before the panel it belongs to is destroyed at the end of the test.
        clickAsUser(dialogButton(dialog, QStringLiteral("Cancel")));
    }

    // The reject reason: two characters or blanks keep "Reject" off; three send it trimmed.
    void rejectWithReason()
    {
        json::array rows = offerings(1);
        // Set over the ACTIVE that offerings() gives, since this is the status with both Approve
        // and Reject on its card.
        rows[0].as_object()["status"] = "PENDING_APPROVAL";
        Panel p(rows);
        p.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/provider-services/o0/reject"), 200, json::object());
        p.open();
        pressCardButton(p.list(), QStringLiteral("o0"), QStringLiteral("Reject"));
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        TextField *reason = shown<TextField>(dialog, QStringLiteral("rejectReason"));
        typeAsUser(reason->textEdit(), QStringLiteral("   "));
        QVERIFY(!dialogButton(dialog, QStringLiteral("Reject"))->isEnabled());
        // The text is now three blanks and "no". Five characters are in the box, but only two
        // count after trimming; the "t" below makes it three.
        typeAsUser(reason->textEdit(), QStringLiteral("no"));
        QVERIFY(!dialogButton(dialog, QStringLiteral("Reject"))->isEnabled());
        typeAsUser(reason->textEdit(), QStringLiteral("t"));
        confirm(dialog, QStringLiteral("Reject"));
        QTRY_COMPARE(lastToast(p.view.get()), QStringLiteral("Service rejected"));
        QCOMPARE(p.sent(QStringLiteral("POST"), QStringLiteral("/api/network/provider-services/o0/reject")).first().jsonText(),
                 QStringLiteral(R"({"reason":"not"})"));
        // Approving asks nothing.
        pressCardButton(p.list(), QStringLiteral("o0"), QStringLiteral("Approve"));
        // The list is still scripted as waiting for approval, so the card keeps its Approve button
        // after the reject. The call has no reply of its own and is met by the constructor's
        // catch-all.
        QTRY_COMPARE(lastToast(p.view.get()), QStringLiteral("Service approved"));
    }

    // A list that fails to load says so and shows "No services found.".
    void loadFailure()
    {
        Panel p;
        // Takes the place of the constructor's list reply. The message in the body is what the
        // toast must repeat after its own words.
        p.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/h1/services"), 500, parse(R"({"message":"Database busy"})"));
        p.open();
        QTRY_COMPARE(lastToast(p.view.get()), QStringLiteral("Could not load services: Database busy"));
        QVERIFY(shown(p.view.get(), QStringLiteral("noServices")));
        // With no offerings there is nothing to act on, so the bulk buttons are away as well.
        QVERIFY(!p.button("bulkShow"));
    }

    // Pictures of the panel and its dialogs at 1280×800 (with VELTORA_SCREENSHOT_DIR set).
    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("VELTORA_SCREENSHOT_DIR"))
            QSKIP("pictures only with VELTORA_SCREENSHOT_DIR");
        Panel p;
        json::value list = FakeBackend::recorded(QStringLiteral("network-offerings-main"));
        // A reference into list, so rows added here are part of the reply scripted below; list has
        // to be filled before it is handed over.
        json::array &rows = list.as_object()["data"].as_array();
        // An offering priced by distance with every term filled in, so the picture of its editor
        // shows all the boxes with figures.
        rows.push_back(parse(R"({"id":"amb","serviceName":"Ambulance transfer","serviceCategory":"AMBULANCE","locationName":"Main Hospital",
            "status":"ACTIVE","pricingType":"PER_KM","cashPrice":null,"currency":"UGX","acceptsRequests":true,"publicVisible":true,
            "pricingConfig":{"baseFee":50000,"perKm":3000,"minCharge":80000,"maxDistanceKm":150,"waitingPerHour":20000,
              "surcharge":{"label":"Night/emergency surcharge","kind":"PERCENT","value":25}}})"));
        // Together with the recorded rows and the ambulance these exceed the first 100, so the
        // picture has the "Show more" button too.
        const json::array more = offerings(140);
        rows.insert(rows.end(), more.begin(), more.end());
        p.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/h1/services"), 200, list);
        p.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers/h1/booking-participation"),
                                QStringLiteral("network-participation-main"));
        p.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/service-catalog"), QStringLiteral("network-offer-catalog"));
        p.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/internal-services"), QStringLiteral("network-internal-services"));
        // Set on the whole application, so it would reach the widgets of any later test; the last
        // line of this one takes it off again.
        qApp->setStyleSheet(KitStyle::styleSheet());
        p.open();
        QWidget window;
        window.resize(1280, 800);
        // Puts the view into the window's widget tree while p.view still owns it. The window is
        // declared after the panel and so is destroyed first, and would delete the view along with
        // its other children.
        scrollingPage(&window)->addWidget(p.view.get());
        window.show();
        QTRY_VERIFY(shown(p.view.get(), QStringLiteral("participationNotice")));
        shoot(p.view.get(), "org.admin-provider-services");
        clickAsUser(p.button("addService"));
        QDialog *add = openDialog();
        QVERIFY(add);
        shoot(add, "org.admin-provider-services-add");
        add->reject();
        // Lets the closed dialog finish before the next press, so that openDialog() finds the new
        // one and not this one; the same goes for the waits below.
        QTest::qWait(100);
        pressCardButton(p.list(), QStringLiteral("amb"), QStringLiteral("Edit"));
        QDialog *edit = openDialog();
        QVERIFY(edit);
        shoot(edit, "org.admin-provider-services-edit-ambulance");
        edit->reject();
        QTest::qWait(100);
        // The recorded offering with changes pending, one that has a Reject button on its card.
        pressCardButton(p.list(), QStringLiteral("demo-nps-2"), QStringLiteral("Reject"));
        QDialog *reject = openDialog();
        QVERIFY(reject);
        shoot(reject, "org.admin-provider-services-reject");
        reject->reject();
        QTest::qWait(100);
        clickAsUser(p.button("bulkRemove"));
        QDialog *remove = openDialog();
        QVERIFY(remove);
        shoot(remove, "org.admin-provider-services-remove");
        // Backs out of the question, so no removal is sent.
        remove->reject();
        // The view is deleted here, while the window still stands, which takes it out of the
        // widget tree. Left to the end of the test, the window would delete it first and the
        // pointer a second time.
        p.view.reset();
        qApp->setStyleSheet(QString());
    }
};

QTEST_MAIN(TestProviderServices)
#include "tst_provider_services.moc"
