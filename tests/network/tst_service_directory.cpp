// The service directory against a scripted backend and its rules without widgets: the offerings'
// query in the order filters were first set, the catalogue's search always sent, the cells, the
// decisions each offering offers and what they send, the editor's body over the pricing types (an
// ambulance keeps its surcharge, a price that is no number keeps Save off), the switch sending the
// opposite of what is stored, and what publishing tells.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/network/network_labels.h"
#include "screens/network/network_rules.h"
#include "screens/network/service_directory_tab.h"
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

json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }
QString written(const json::object &body) { return QString::fromUtf8(jsonio::serialize(json::value(body))); }

const QString kOfferings = QStringLiteral("/api/network/provider-services");
const QString kCatalog = QStringLiteral("/api/network/service-catalog");

// Row 0 is active with pending changes and has a labelled reason, an unlabelled one and a number
// among its reasons. Row 1 awaits approval and has per-kilometre terms with a surcharge. The tests
// below address both by row number, so the order matters.
const char *kRows = R"([
  {"id":"s1","serviceName":"Chest X-ray","serviceCategory":"RADIOLOGY","providerName":"Mbale Imaging","locationName":"Main",
   "status":"ACTIVE","hasPendingChanges":true,"cashPrice":45000,"currency":"UGX","estimatedTurnaroundValue":2,"estimatedTurnaroundUnit":"DAYS",
   "acceptsRequests":true,"eligibility":{"eligible":false,"reasons":[{"code":"AGREEMENT_REQUIRED"},{"code":"ODD_CODE"},7]}},
  {"id":"s2","providerServiceName":"Night ambulance","serviceName":"Ambulance transfer","providerName":"Sironko Ambulance",
   "status":"PENDING_APPROVAL","pricingType":"PER_KM","pricingConfig":{"baseFee":50000,"perKm":2500,"surcharge":{"night":20000}}}])";

// The directory tab on its own backend. Members are destroyed in reverse order, so the tab goes
// before the api it holds a plain pointer to, and the api before the backend that made it.
struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ServiceDirectoryTab> tab;

    // Replies and token are in place before the tab is built, since its start-up reads go out
    // without any further call from the test. A test may still replace a reply afterwards, as
    // recordedReplies() does.
    Tab()
    {
        backend.replyBytes(QStringLiteral("GET"), kOfferings, 200, kRows, "application/json");
        // The second entry leaves out "active" and "offeringCount" on purpose of catalog(), which
        // expects its switch off and its count shown as 0.
        backend.replyBytes(QStringLiteral("GET"), kCatalog, 200,
                           R"([{"id":"c1","serviceCode":"IMG-CXR","serviceName":"Chest X-ray","serviceType":"IMAGING","serviceCategory":"RADIOLOGY",
                               "active":true,"offeringCount":3},{"id":"c2","serviceCode":"DEN","serviceName":"Extraction"}])",
                           "application/json");
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200, R"({"providers":[{"id":"p1","name":"Unit"}]})",
                           "application/json");
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        tab = std::make_unique<ServiceDirectoryTab>(api.get());
        tab->resize(1280, 800);
        tab->show();
    }
    // Looks requests up by bare path but returns their whole targets, query included, so the tests
    // can compare the filters sent. The first entry is the start-up read.
    QStringList targets(const QString &path) const
    {
        QStringList out;
        for (const auto &r : backend.requestsTo(QStringLiteral("GET"), path))
            out << r.target;
        return out;
    }
    // Looks the table up at each call and may give null while that view is not up, so tests wait
    // for it before using the pointer.
    RecordsTable *table(const QString &name) { return shown<RecordsTable>(tab.get(), name); }
};

} // namespace

// Each test with widgets builds its own Tab, so request counts, such as the two reads expected in
// reject(), start from nothing.
class TestServiceDirectory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        // Labels are taken from the source tree, whatever folder the test runs in.
        // VELTORA_SOURCE_DIR has to be defined as a string literal, as it is joined to "/assets"
        // at compile time.
        Network::setLabelFolderForTests(QStringLiteral(VELTORA_SOURCE_DIR "/assets"));
    }

    // The cells a row reads.
    void cells_data()
    {
        QTest::addColumn<QByteArray>("offering");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("turnaround");
        // A missing turnaround reads "Not set", and the price gets its thousands separator: 25000
        // becomes "25,000 UGX".
        QTest::newRow("price and currency") << QByteArray(R"({"cashPrice":25000,"currency":"UGX"})") << "25,000 UGX" << "Not set";
        // A price held as text still counts as a number and is rounded to a whole one, "25000.6"
        // to "25,001". A turnaround of 0 reads the same as a missing one.
        QTest::newRow("no currency") << QByteArray(R"({"cashPrice":"25000.6","estimatedTurnaroundValue":0})") << "25,001" << "Not set";
        // A currency without a price shows nothing of itself: the cell reads "Not set", not "UGX".
        QTest::newRow("no price") << QByteArray(R"({"currency":"UGX","estimatedTurnaroundValue":48,"estimatedTurnaroundUnit":"HOURS"})") << "Not set"
                                  << "48 hours";
    }
    void cells()
    {
        QFETCH(QByteArray, offering);
        QFETCH(QString, price);
        QFETCH(QString, turnaround);
        // Kept by value, because the decoded document is a temporary that is gone after this
        // statement.
        const json::object o = jsonDecodeBytes(offering).as_object();
        QCOMPARE(directoryPrice(o), price);
        QCOMPARE(directoryTurnaround(o), turnaround);
    }

    // Decisions by status and pending changes, and what each tells when done.
    void decisions_data()
    {
        QTest::addColumn<QByteArray>("offering");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("pending approval") << QByteArray(R"({"status":"PENDING_APPROVAL"})") << QStringList{"Approve", "Reject"};
        // Pending changes put "Approve changes" and "Reject" in front, and the status then adds
        // its own decision: "Deactivate" for an active offering, "Activate" for the rejected one
        // below.
        QTest::newRow("active with changes") << QByteArray(R"({"status":"ACTIVE","hasPendingChanges":true})")
                                             << QStringList{"Approve changes", "Reject", "Deactivate"};
        QTest::newRow("rejected with changes") << QByteArray(R"({"status":"REJECTED","hasPendingChanges":true})")
                                               << QStringList{"Approve changes", "Reject", "Activate"};
        // Only a real boolean marks pending changes. The text "true" does not, so the draft is
        // left with "Activate" alone.
        QTest::newRow("draft") << QByteArray(R"({"status":"DRAFT","hasPendingChanges":"true"})") << QStringList{"Activate"};
    }
    void decisions()
    {
        QFETCH(QByteArray, offering);
        QFETCH(QStringList, labels);
        QStringList shown;
        for (const OfferingDecision &d : offeringDecisions(jsonDecodeBytes(offering).as_object()))
            shown << d.label;
        // Compared as a list, so the order of the buttons counts as well as their labels.
        QCOMPARE(shown, labels);
        QCOMPARE((QStringList{decisionDoneText("approve"), decisionDoneText("reject"), decisionDoneText("activate"), decisionDoneText("deactivate")}),
                 (QStringList{"Service approved", "Service rejected", "Service activated", "Service deactivated"}));
    }

    // The editor's body over the pricing types.
    void editorBody_data()
    {
        QTest::addColumn<QByteArray>("offering");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("body");
        // Without a price the currency goes as null too, even though USD was loaded. The rows
        // compare whole serialized bodies, so the order of the keys is part of what is expected.
        QTest::newRow("fixed without a price") << QByteArray(R"({"currency":"USD"})") << "FIXED" << ""
                                               << R"({"availabilityType":"AVAILABLE","bookingRequired":false,"notes":null,"cashPrice":null,"currency":null,)"
                                                  R"("estimatedTurnaroundValue":null,"estimatedTurnaroundUnit":null,"pricingType":"FIXED","pricePublic":false,)"
                                                  R"("acceptsRequests":true,"referralRequired":false,"pricingConfig":{}})";
        // Cents survive as a number, "2500.50" going out as 2500.5, and the currency is sent with
        // its blanks and small letters as loaded. A stored false for "acceptsRequests" is kept,
        // while the other rows, which lack it, send true.
        QTest::newRow("a price with cents, sent exactly")
            << QByteArray(R"({"pricingType":"FROM","currency":" ugx ","acceptsRequests":false})") << "FROM" << "2500.50"
            << R"({"availabilityType":"AVAILABLE","bookingRequired":false,"notes":null,"cashPrice":2500.5,"currency":" ugx ",)"
               R"("estimatedTurnaroundValue":null,"estimatedTurnaroundUnit":null,"pricingType":"FROM","pricePublic":false,)"
               R"("acceptsRequests":false,"referralRequired":false,"pricingConfig":{}})";
        // The price of 100 is dropped for this type and sent as null, yet the currency stays, UGX
        // standing in for the missing one. That differs from a fixed price left empty, where both
        // are null.
        QTest::newRow("quote only") << QByteArray(R"({"cashPrice":100})") << "QUOTE_ONLY" << "100"
                                    << R"({"availabilityType":"AVAILABLE","bookingRequired":false,"notes":null,"cashPrice":null,"currency":"UGX",)"
                                       R"("estimatedTurnaroundValue":null,"estimatedTurnaroundUnit":null,"pricingType":"QUOTE_ONLY","pricePublic":false,)"
                                       R"("acceptsRequests":true,"referralRequired":false,"pricingConfig":{}})";
        // An absent base fee becomes 0 while the other absent terms become null. The empty
        // currency turns into UGX, and the surcharge passes through whole.
        QTest::newRow("ambulance keeps its surcharge")
            << QByteArray(R"({"pricingType":"PER_KM","currency":"","pricingConfig":{"perKm":2500,"surcharge":{"night":20000}}})") << "PER_KM" << ""
            << R"({"availabilityType":"AVAILABLE","bookingRequired":false,"notes":null,"cashPrice":null,"currency":"UGX",)"
               R"("estimatedTurnaroundValue":null,"estimatedTurnaroundUnit":null,"pricingType":"PER_KM","pricePublic":false,)"
               R"("acceptsRequests":true,"referralRequired":false,"pricingConfig":{"baseFee":0,"perKm":2500,"minCharge":null,)"
               R"("maxDistanceKm":null,"waitingPerHour":null,"surcharge":{"night":20000}}})";
        // The surcharge is still in the loaded edit when the type changes, so it is
        // directoryEditBody() that leaves it out, sending empty terms and the price "9" as the
        // number 9.
        QTest::newRow("ambulance turned into a fixed price drops the terms")
            << QByteArray(R"({"pricingType":"PER_KM","pricingConfig":{"surcharge":{"night":20000}}})") << "FIXED" << "9"
            << R"({"availabilityType":"AVAILABLE","bookingRequired":false,"notes":null,"cashPrice":9,"currency":"UGX",)"
               R"("estimatedTurnaroundValue":null,"estimatedTurnaroundUnit":null,"pricingType":"FIXED","pricePublic":false,)"
               R"("acceptsRequests":true,"referralRequired":false,"pricingConfig":{}})";
    }
    void editorBody()
    {
        QFETCH(QByteArray, offering);
        QFETCH(QString, type);
        QFETCH(QString, price);
        QFETCH(QString, body);
        // Loaded from the offering first and then overwritten in type and price, the way a user
        // changes a filled form. The body is compared only once the edit is known to have no
        // problem.
        DirectoryEdit edit = directoryEdit(jsonDecodeBytes(offering).as_object());
        edit.pricingType = type;
        edit.price = price;
        QVERIFY(!directoryEditProblem(edit));
        QCOMPARE(written(directoryEditBody(edit)), body);
    }

    // A filled box that is no number keeps Save off with its message; an empty one is fine.
    void editorProblems()
    {
        DirectoryEdit edit = directoryEdit(json::object());
        // The comma that the price cell shows is not accepted in the box, so "25,000" is a problem
        // and the message names the box by its label.
        edit.price = QStringLiteral("25,000");
        QVERIFY(directoryEditProblem(edit));
        QVERIFY(directoryEditProblem(edit)->contains(QLatin1String("Cash price (optional)")));
        // The price is emptied first, so that the malformed kilometre price, "2.5.0" with its two
        // points, is the only thing left to complain about.
        edit.price.clear();
        edit.pricingType = QStringLiteral("PER_KM");
        edit.config[QStringLiteral("perKm")] = QStringLiteral("2.5.0");
        QVERIFY(directoryEditProblem(edit)->contains(QLatin1String("Price per km")));
        edit.config[QStringLiteral("perKm")] = QString();
        edit.price = QStringLiteral("letters"); // no price box for this type: not read
        QVERIFY(!directoryEditProblem(edit));
    }

    void published()
    {
        // Anything that is not a positive number reads as nothing new, and a fraction is cut, not
        // rounded: 2.7 tells 2. The null pointer added after the loop stands for an answer without
        // the count.
        const json::value values[] = {json::value(0), json::value(nullptr), json::value("x"), json::value(1), json::value(2.7)};
        QStringList texts;
        for (const json::value &v : values)
            texts << publishedText(&v);
        texts << publishedText(nullptr);
        QCOMPARE(texts, (QStringList{"Nothing new to add", "Nothing new to add", "Nothing new to add", "1 services added to the network catalogue",
                                     "2 services added to the network catalogue", "Nothing new to add"}));
    }

    // The offerings' path: the bare "?" first, then the filters in the order first set with
    // blanks as "+"; "Any status" drops the key. The eligibility cell reads the reasons.
    void offeringsQuery()
    {
        Tab t;
        QTRY_VERIFY(t.table(QStringLiteral("offerings")));
        // The table may stand before the start-up reads have filled it.
        QTRY_COMPARE(t.table(QStringLiteral("offerings"))->model()->rowCount() > 0, true);
        // With no filter set the question mark is still sent, with nothing after it.
        QCOMPARE(t.targets(kOfferings).first(), kOfferings + QLatin1Char('?'));
        // Column 7 holds the eligibility. A known code gets its label, ODD_CODE has none and is
        // shown as it is, and the number 7 among the reasons adds no line.
        QCOMPARE(cellLines(t.table(QStringLiteral("offerings")), 0, 7).first(), QStringLiteral("Ineligible\nAgreement required\nODD_CODE"));
        // Column 8 holds the decisions for the offering, followed by "Edit".
        QCOMPARE(cellButtonLabels(t.table(QStringLiteral("offerings")), 0, 8), (QStringList{"Approve changes", "Reject", "Deactivate", "Edit"}));
        QComboBox *status = shown<QComboBox>(t.tab.get(), QStringLiteral("filter-status"));
        // Chosen by its stored value, not by its position or its shown text, so the test does not
        // depend on the order of the statuses.
        status->setCurrentIndex(status->findData(QStringLiteral("ACTIVE")));
        QTRY_COMPARE(t.targets(kOfferings).last(), kOfferings + QStringLiteral("?status=ACTIVE"));
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("directorySearch"))->lineEdit(), QStringLiteral("a b"));
        // Each key reads again, on parallel connections that may reach the backend out of order:
        // the newest read is looked for among those that came.
        QTRY_VERIFY(t.targets(kOfferings).contains(kOfferings + QStringLiteral("?status=ACTIVE&q=a+b")));
        status = shown<QComboBox>(t.tab.get(), QStringLiteral("filter-status"));
        // Index 0 is "Any status". Its key leaves the query altogether and the search stays,
        // giving "?q=a+b" and not an empty "status=".
        status->setCurrentIndex(0);
        QTRY_COMPARE(t.targets(kOfferings).last(), kOfferings + QStringLiteral("?q=a+b"));
    }

    // The seeded stand-in's offerings and master catalogue, read as recorded.
    void recordedReplies()
    {
        Tab t;
        // These replace the constructor's replies after the tab is up, so the row counts are
        // waited for below: the table may first hold the two rows of kRows.
        t.backend.replyRecorded(QStringLiteral("GET"), kOfferings, QStringLiteral("network-directory-offerings"));
        t.backend.replyRecorded(QStringLiteral("GET"), kCatalog, QStringLiteral("network-service-catalog"));
        t.tab->setView(QStringLiteral("offerings"));
        // The expected count comes from the recording itself, so recording it again with more or
        // fewer offerings needs no change here.
        const Records offerings = jl(FakeBackend::recorded(QStringLiteral("network-directory-offerings")));
        // The -1 stands for a table that is not up yet. It can equal no row count, so the wait
        // goes on instead of following a null pointer.
        QTRY_COMPARE(t.table(QStringLiteral("offerings")) ? t.table(QStringLiteral("offerings"))->model()->rowCount() : -1, int(offerings.size()));
        // Whatever decisions a status brings, the last button in each row must be "Edit".
        for (int row = 0; row < int(offerings.size()); ++row)
            QCOMPARE(cellButtonLabels(t.table(QStringLiteral("offerings")), row, 8).last(), QStringLiteral("Edit"));
        shoot(t.tab.get(), "network-directory-offerings");
        t.tab->setView(QStringLiteral("catalog"));
        const Records entries = jl(FakeBackend::recorded(QStringLiteral("network-service-catalog")));
        QTRY_COMPARE(t.table(QStringLiteral("catalog")) ? t.table(QStringLiteral("catalog"))->model()->rowCount() : -1, int(entries.size()));
        shoot(t.tab.get(), "network-directory-catalog");
    }

    // Rejecting: under three characters nothing is sent; then the trimmed reason, the list read
    // again and the message.
    void reject()
    {
        Tab t;
        t.backend.reply(QStringLiteral("POST"), kOfferings + QStringLiteral("/s2/reject"), 200);
        QTRY_VERIFY(t.table(QStringLiteral("offerings")));
        // Row 1 is s2, the offering awaiting approval, and column 8 holds its buttons.
        QVERIFY(pressCellButton(t.table(QStringLiteral("offerings")), 1, 8, QStringLiteral("Reject")));
        QDialog *dialog = waitForDialog(QStringLiteral("Reason for rejecting?"));
        QVERIFY(dialog);
        // Three characters as typed but two once trimmed, so the minimum is seen to apply to the
        // trimmed reason.
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("rejectReason"))->lineEdit(), QStringLiteral("ab "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Reject")));
        // A request that must not come cannot be waited for, so the test gives a stray one 200 ms
        // to arrive before looking. The row's button is then pressed again to ask anew.
        QTest::qWait(200);
        QVERIFY(t.backend.requestsTo(QStringLiteral("POST"), kOfferings + QStringLiteral("/s2/reject")).isEmpty());
        QVERIFY(pressCellButton(t.table(QStringLiteral("offerings")), 1, 8, QStringLiteral("Reject")));
        dialog = waitForDialog(QStringLiteral("Reason for rejecting?"));
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("rejectReason"))->lineEdit(), QStringLiteral(" Too dear "));
        clickAsUser(dialogButton(dialog, QStringLiteral("Reject")));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("POST"), kOfferings + QStringLiteral("/s2/reject")).size(), 1);
        // The blanks around the typed reason are gone from the body, while the one between the
        // words stays.
        QCOMPARE(t.backend.requestsTo(QStringLiteral("POST"), kOfferings + QStringLiteral("/s2/reject")).first().jsonText(),
                 QStringLiteral(R"({"reason":"Too dear"})"));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Service rejected"));
        // Exactly two reads: the one at start-up and the one after the rejection.
        QTRY_COMPARE(t.targets(kOfferings).size(), 2);
    }

    // The ambulance's editor: "25,000" in the base fee keeps Save off with the message under the
    // box; a number saves, and the surcharge loaded with the offering goes with it.
    void editAmbulance()
    {
        Tab t;
        t.backend.reply(QStringLiteral("PATCH"), kOfferings + QStringLiteral("/s2"), 200);
        QTRY_VERIFY(t.table(QStringLiteral("offerings")));
        QVERIFY(pressCellButton(t.table(QStringLiteral("offerings")), 1, 8, QStringLiteral("Edit")));
        // The title uses the offering's own providerServiceName, "Night ambulance", and not its
        // serviceName, "Ambulance transfer".
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Night ambulance"));
        QVERIFY(dialog);
        // Replaces the loaded fee of 50000 instead of adding to it. The message's label is waited
        // for first, and Save is looked at once it shows.
        replaceAsUser(dialog->findChild<TextField *>(QStringLiteral("edit-baseFee"))->lineEdit(), QStringLiteral("25,000"));
        QTRY_VERIFY(shownIn<QLabel>(dialog, QStringLiteral("problem-baseFee")));
        QVERIFY(!dialogButton(dialog, QStringLiteral("Save"))->isEnabled());
        replaceAsUser(dialog->findChild<TextField *>(QStringLiteral("edit-baseFee"))->lineEdit(), QStringLiteral("60000"));
        QTRY_VERIFY(dialogButton(dialog, QStringLiteral("Save"))->isEnabled());
        clickAsUser(dialogButton(dialog, QStringLiteral("Save")));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("PATCH"), kOfferings + QStringLiteral("/s2")).size(), 1);
        const QString sent = t.backend.requestsTo(QStringLiteral("PATCH"), kOfferings + QStringLiteral("/s2")).first().jsonText();
        // Only the terms are compared, not the whole body. The new fee is sent as a number, perKm
        // comes back as loaded, the boxes left empty go as null, and the surcharge from kRows is
        // still there.
        QVERIFY2(sent.contains(QLatin1String(R"("pricingConfig":{"baseFee":60000,"perKm":2500,"minCharge":null,"maxDistanceKm":null,)"
                                             R"("waitingPerHour":null,"surcharge":{"night":20000}})")),
                 qPrintable(sent));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Service updated"));
    }

    // The catalogue: "q=" always sent, a search as typed; the switch sends the opposite of what is
    // stored (an entry without "active" is off); an entry without a count shows 0; publishing
    // tells the count, then "Done".
    void catalog()
    {
        Tab t;
        t.backend.reply(QStringLiteral("PATCH"), kCatalog + QStringLiteral("/c2"), 200);
        // The fraction shows that the toast cuts the count: 2.7 is told as 2 at the end of this
        // test.
        t.backend.reply(QStringLiteral("POST"), kCatalog + QStringLiteral("/import-internal"), 200, parse(R"({"imported":2.7})"));
        QTRY_VERIFY(t.table(QStringLiteral("offerings")));
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("view-catalog")));
        QTRY_VERIFY(t.table(QStringLiteral("catalog")));
        // Unlike the offerings, which leave out a filter that is not set, the catalogue sends its
        // empty search.
        QCOMPARE(t.targets(kCatalog).last(), kCatalog + QStringLiteral("?q="));
        RecordsTable *table = t.table(QStringLiteral("catalog"));
        // Row 1 is c2, which came without an "offeringCount".
        QCOMPARE(cellLines(table, 1, 4).first(), QStringLiteral("0"));
        // Column 5 holds the switch. Its state is optional on a cell button, hence the
        // dereference; c1 is stored as active, and c2 says nothing and counts as off.
        QCOMPARE(*table->buttonsAt(table->model()->index(0, 5)).first().switchOn, true);
        QCOMPARE(*table->buttonsAt(table->model()->index(1, 5)).first().switchOn, false);
        const QModelIndex off = table->model()->index(1, 5);
        // The click goes to the table's viewport at the centre of the switch's rectangle. It lands
        // on the entry that is off, so the body below must turn it on.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellButtonRects(off).first().center());
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("PATCH"), kCatalog + QStringLiteral("/c2")).size(), 1);
        QCOMPARE(t.backend.requestsTo(QStringLiteral("PATCH"), kCatalog + QStringLiteral("/c2")).first().jsonText(), QStringLiteral(R"({"active":true})"));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Updated"));

        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("directorySearch"))->lineEdit(), QStringLiteral("x ray"));
        // Each key reads again, on parallel connections that may reach the backend out of order:
        // the newest read is looked for among those that came.
        QTRY_VERIFY(t.targets(kCatalog).contains(kCatalog + QStringLiteral("?q=x+ray")));

        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("publishCatalog")));
        QDialog *ask = waitForDialog(QStringLiteral("Publish my Service Catalog"));
        QVERIFY(ask);
        clickAsUser(dialogButton(ask, QStringLiteral("Publish")));
        // Publishing is confirmed in a dialog first. "Done" is the last toast, so once it has come
        // the one telling the count has been shown as well.
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Done"));
        // The count is read from the second toast from the end, so there must be at least two
        // before that position is used.
        QVERIFY(kit_screen_detail::toastRecorder()->shown.size() >= 2);
        const auto &toasts = kit_screen_detail::toastRecorder()->shown;
        QCOMPARE(toasts.at(toasts.size() - 2).text, QStringLiteral("2 services added to the network catalogue"));
    }
};

QTEST_MAIN(TestServiceDirectory)
#include "tst_service_directory.moc"
