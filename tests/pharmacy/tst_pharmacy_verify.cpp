// The legacy verification tab against the fake backend.
#include "kit/records_table.h"
#include "screens/pharmacy/pharmacy_verify_tab.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Runs the verification tab against a scripted backend and checks what it draws and what it sends.
// Each test that opens the tab scripts its replies first, then builds the client and shows the
// tab, which loads by itself: the site list, then that site's queue. Cards, labels and tables are
// looked up by object name, and the waiting checks let the asynchronous load finish. One test
// derives its expectations from a recorded queue, another uses the small queue below, and the
// notes parser is called directly with no tab at all.
json::value parse(const char *text) { return json::parse(text); }
json::object obj(const char *text) { return json::parse(text).as_object(); }

// Q1 has no patient and mixes the forms a lineTotal can take: a number, decimal text and text with
// a thousands comma. Q2 has no drug lines, and its one invoice line has no id.
const char *kQueue = R"([
  {"id": "Q1", "visitCode": "W-1", "createdAt": "2025-03-07T08:00:00Z",
   "drugItems": [{"id": "L1", "description": "Paracetamol", "notes": "Dosage: 1 tablet | Duration: 3 days", "quantity": 10,
                  "unitPrice": 200, "lineTotal": 2000}],
   "invoiceItems": [{"id": "L1", "lineTotal": 2000}, {"description": "Consultation", "lineTotal": "1500.50"},
                    {"lineTotal": "1,000"}]},
  {"id": "Q2", "patient": {"firstName": "Grace", "lastName": "N"}, "drugItems": [],
   "invoiceItems": [{"description": "ORS", "notes": "Duration:5 days", "quantity": 2, "lineTotal": 1000}]}
])";

// Null until the card has been drawn, so the tests can wait on it.
QWidget *card(QWidget *tab, const char *id) { return tab->findChild<QWidget *>(QStringLiteral("request:") + QLatin1String(id)); }

} // namespace

class VerifyTest : public QObject
{
    Q_OBJECT

private slots:
    void notesParts()
    {
        // A label is cut off only when a space follows its colon: "Duration:5 days" comes back
        // whole, label included. A label that is not in the notes, or a line without notes, gives
        // the dash.
        const QList<QPair<const char *, QPair<QString, QString>>> cases = {
            {R"({"notes": "Dosage: 1 tablet | Duration: 5 days"})", {QStringLiteral("1 tablet"), QStringLiteral("5 days")}},
            {R"({"notes": "Duration:5 days"})", {QStringLiteral("—"), QStringLiteral("Duration:5 days")}},
            {R"({"notes": "Take with food"})", {QStringLiteral("—"), QStringLiteral("—")}},
            {R"({})", {QStringLiteral("—"), QStringLiteral("—")}},
        };
        for (const auto &[line, expected] : cases) {
            QCOMPARE(PharmacyVerify::_part(obj(line), QStringLiteral("Dosage")), expected.first);
            QCOMPARE(PharmacyVerify::_part(obj(line), QStringLiteral("Duration")), expected.second);
        }
    }

    void theRecordedRequestsShowTheirLinesAndTotals()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1"}])"));
        backend.replyRecorded("GET", "/api/pharmacy/verify-queue", "pharmacy-verify-queue");
        auto api = backend.makeApi();
        // Declared after the client and the backend, so it is destroyed before them.
        PharmacyVerify tab(api.get());
        tab.resize(1100, 800);
        tab.show();
        const Records requests = recorded::list("pharmacy-verify-queue");
        QVERIFY(!requests.empty());
        for (const json::object &request : requests) {
            const J r(request);
            // Kept in a named variable because constData() points into it for the rest of the
            // pass.
            const QByteArray id = r["id"].str().toUtf8();
            QTRY_VERIFY2(card(&tab, id.constData()), id.constData());
            QWidget *c = card(&tab, id.constData());
            const QString who = r["patient"].isObject() ? (r["patient"]["firstName"].str() + QLatin1Char(' ') + r["patient"]["lastName"].str())
                                                         : QStringLiteral("Walk-in Customer");
            QCOMPARE(c->findChild<QLabel *>(QStringLiteral("name"))->text(), who);
            // Summed from the recorded lines with the same Money type, so the comparison covers
            // amounts recorded as text as well as numbers.
            Money total;
            for (const json::value &line : r["invoiceItems"].value()->as_array())
                total += Money::of(J(line)["lineTotal"].value());
            QCOMPARE(c->findChild<QLabel *>(QStringLiteral("grandTotal"))->text(), QStringLiteral("Grand Total  ") + total.ugx());
            // The drug lines when the request names them, else its invoice lines.
            const std::size_t lines = r["drugItems"].size() > 0 ? r["drugItems"].size() : r["invoiceItems"].size();
            QCOMPARE(c->findChild<RecordsTable *>(QStringLiteral("lines"))->model()->rowCount(), int(lines));
        }
    }

    void cardsLinesAndTotals()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"([{"id": "S1"}])"));
        backend.reply("GET", "/api/pharmacy/verify-queue", 200, parse(kQueue));
        backend.reply("DELETE", "/api/invoice-items/L1", 200, parse("{}"));
        backend.reply("POST", "/api/pharmacy/verify/Q2", 200, parse("{}"));
        auto api = backend.makeApi();
        PharmacyVerify tab(api.get());
        tab.resize(1100, 800);
        tab.show();
        QTRY_VERIFY(card(&tab, "Q1"));
        // The id from the sites reply must reach the queue request.
        QCOMPARE(backend.requests().last().rawQuery, QStringLiteral("site_id=S1"));
        QCOMPARE(card(&tab, "Q1")->findChild<QLabel *>(QStringLiteral("name"))->text(), QStringLiteral("Walk-in Customer"));
        // The total covers every invoice line, exactly, though the table shows the drug lines.
        QCOMPARE(card(&tab, "Q1")->findChild<QLabel *>(QStringLiteral("grandTotal"))->text(), QStringLiteral("Grand Total  UGX 3,501"));
        // As doubles, 0.1 + 0.2 is not equal to 0.3; the sum has to be made in Money for this to
        // hold.
        QCOMPARE(PharmacyVerify::grandTotal(obj(R"({"invoiceItems": [{"lineTotal": 0.1}, {"lineTotal": 0.2}]})")), Money::of(json::value(0.3)));
        auto *q1 = card(&tab, "Q1")->findChild<RecordsTable *>(QStringLiteral("lines"));
        QCOMPARE(q1->model()->rowCount(), 1);
        // Column 1 holds the dosage taken out of the line's notes.
        QCOMPARE(q1->model()->index(0, 1).data().toString(), QStringLiteral("1 tablet"));
        auto *q2 = card(&tab, "Q2")->findChild<RecordsTable *>(QStringLiteral("lines"));
        QCOMPARE(card(&tab, "Q2")->findChild<QLabel *>(QStringLiteral("name"))->text(), QStringLiteral("Grace N"));
        QCOMPARE(q2->model()->rowCount(), 1); // no drug lines: the invoice lines
        QCOMPARE(q2->recordsModel()->kind(q2->model()->index(0, 6)), CellKind::Text); // no id: nothing to remove

        // Removing a line: DELETE without a body, then the reload.
        const QRect remove = q1->controlRect(q1->model()->index(0, 6));
        QVERIFY(!remove.isEmpty());
        QTest::mouseClick(q1->viewport(), Qt::LeftButton, {}, remove.center());
        QTRY_COMPARE(lastToast(&tab), QStringLiteral("Item removed"));
        // Searched for by method, because the reload's requests can already follow the DELETE.
        const auto del = std::find_if(backend.requests().begin(), backend.requests().end(),
                                      [](const FakeBackend::Request &r) { return r.method == QLatin1String("DELETE"); });
        QVERIFY(del != backend.requests().end());
        QVERIFY(del->body.isEmpty());

        // The card is looked up afresh once loading has ended, since a reload can replace the
        // widgets found earlier.
        QTRY_VERIFY(card(&tab, "Q2") && !tab.isLoading());
        QTest::mouseClick(card(&tab, "Q2")->findChild<QPushButton *>(QStringLiteral("transfer")), Qt::LeftButton);
        QTRY_COMPARE(lastToast(&tab), QStringLiteral("Transferred to cashier"));
    }
};

QTEST_MAIN(VerifyTest)
#include "tst_pharmacy_verify.moc"
