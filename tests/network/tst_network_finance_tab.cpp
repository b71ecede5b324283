// The network finance tab over replies recorded from the seeded stand-in: the overview's reads
// and filter query, the pager, only the newest load applying, a record's dialog by what the
// record holds (its sections and actions), what its actions send and that a double press sends
// once, the policy switch and the check of completed services.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/network/network_finance_tab.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// These paths carry no query. Replies are registered and requests counted by them, while a
// recorded target also holds whatever follows the question mark.
const QString kSummary = QStringLiteral("/api/network/finance/summary");
const QString kRecords = QStringLiteral("/api/network/finance/transactions");
const QString kPolicy = QStringLiteral("/api/network/finance/policy");

// Compares bodies as serialized text, so a test pins key order and the difference between a quoted
// "0" and a bare number, not just the values.
QString written(const json::value &body) { return QString::fromUtf8(jsonio::serialize(body)); }

// Everything one test needs. Members are destroyed in reverse order, so the tab goes before the
// DesktopApi it holds by raw pointer, and that goes before the backend it was made from; keep the
// declaration order.
struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<FinanceTab> tab;

    // Registers a recorded reply for each read the tests rely on. A test that wants another answer
    // registers it for the same method and path after this constructor and before open().
    Tab()
    {
        backend.replyRecorded(QStringLiteral("GET"), kSummary, QStringLiteral("network-finance-summary"));
        backend.replyRecorded(QStringLiteral("GET"), kRecords, QStringLiteral("network-finance-records"));
        backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), QStringLiteral("network-providers"));
        backend.replyRecorded(QStringLiteral("GET"), kPolicy, QStringLiteral("network-finance-policy"));
        // Only these four records have a reply for their own path, so a test that opens another
        // one must be given a reply here first.
        for (const char *id : {"demo-nfr-1", "demo-nfr-13", "demo-nfr-6", "demo-nfr-4"})
            backend.replyRecorded(QStringLiteral("GET"), kRecords + QLatin1Char('/') + QLatin1String(id), recordingOf(QLatin1String(id)));
    }
    // Names the recording behind a record's dialog. The constructor serves it and openRecord()
    // reads the names to wait for from it, so both agree. An id without a branch gets the
    // recording of demo-nfr-1, so a new id in the loop above needs its own branch too.
    static QString recordingOf(const QString &id)
    {
        if (id == QLatin1String("demo-nfr-13"))
            return QStringLiteral("network-finance-record-insured");
        if (id == QLatin1String("demo-nfr-6"))
            return QStringLiteral("network-finance-record-voided");
        if (id == QLatin1String("demo-nfr-4"))
            return QStringLiteral("network-finance-record-allocated");
        return QStringLiteral("network-finance-record");
    }
    // Kept apart from the constructor so that a test can change replies first. The token is set
    // before the tab is built, so whatever the tab reads while being built or shown already has
    // it.
    void open()
    {
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        tab = std::make_unique<FinanceTab>(api.get());
        tab->resize(1280, 800);
        tab->show();
    }
    // Looks the table up afresh on each call and gives null while none is shown, which is why
    // tests wait on it after open() before using it.
    RecordsTable *records() { return shown<RecordsTable>(tab.get(), QStringLiteral("financeRecords")); }
    // Full targets, query included, in the order the backend lists them; tests take constLast() as
    // the newest load, which needs at least one request to have been made.
    QStringList targets(const QString &path) const
    {
        QStringList out;
        for (const auto &r : backend.requestsTo(QStringLiteral("GET"), path))
            out << r.target;
        return out;
    }
    // Selects by the item's data, not its label, so an empty value picks the entry that filters
    // nothing. A failed QVERIFY here leaves only this helper: the test is marked failed but its
    // next lines still run. Choosing the entry that is already current changes no index and so
    // starts nothing.
    void choose(const QString &filter, const QString &value)
    {
        auto *box = shown<QComboBox>(tab.get(), QStringLiteral("filter-") + filter);
        QVERIFY(box);
        const int at = box->findData(value);
        QVERIFY(at >= 0);
        box->setCurrentIndex(at);
    }
    // Presses the row of the record `id` and waits for its dialog.
    QDialog *openRecord(const QString &id)
    {
        RecordsTable *table = records();
        // The row number comes from the recording, not from the table, so this works only while
        // the tab shows that recording's rows in the order they were recorded.
        const Records rows = recorded::list(QStringLiteral("network-finance-records"), "rows");
        int row = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (J(rows[i])["id"].str() == id)
                row = int(i);
        // Null tells the caller that the row can't be reached; each caller checks the result
        // before touching the dialog.
        if (!table || row < 0)
            return nullptr;
        // A row below the fold: made current, then Enter.
        table->setFocus();
        table->setCurrentIndex(table->model()->index(row, 0));
        QTest::keyClick(table, Qt::Key_Return);
        // The wait looks for the service name and the provider name joined by a middle dot, both
        // taken from the recording served for this id.
        const json::value record = FakeBackend::recorded(recordingOf(id));
        return waitForDialog(J(record)["serviceName"].str() + QStringLiteral(" · ") + J(record)["providerName"].str());
    }
};

// Texts come in the order of the object tree, not of the screen, and repeats are kept, so two
// "Allocate" buttons give two entries. isVisibleTo() drops buttons hidden inside `in` without
// asking whether `in` itself is on screen. "Close" is left out so that the expected lists name
// only a record's actions.
QStringList buttonTexts(QWidget *in)
{
    QStringList out;
    for (QPushButton *b : in->findChildren<QPushButton *>())
        if (b->isVisibleTo(in) && b->text() != QLatin1String("Close"))
            out << b->text();
    return out;
}

} // namespace

// Each test builds its own Tab, so replies and requests don't carry over from one to the next. The
// toast recorder lives outside Tab, which is why policyAndCheck() notes how many toasts it holds
// before it starts.
class TestNetworkFinanceTab : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // With no filters the summary's read ends in "?" and the list's carries only its page; UGX then "a b" form-encodes in that order,
    // and a filter set back to "All" is left out.
    void overviewReadsAndFilters()
    {
        Tab t;
        t.open();
        QTRY_VERIFY(t.records());
        // Comparing with a list of one, rather than with the last target, also proves that opening
        // the tab reads the summary once and no more.
        QCOMPARE(t.targets(kSummary), QStringList{QStringLiteral("/api/network/finance/summary?")});
        QCOMPARE(t.targets(kRecords), QStringList{QStringLiteral("/api/network/finance/transactions?page=1&limit=25")});
        QCOMPARE(shownTextIn(t.tab.get(), QStringLiteral("openDisputes")), QStringLiteral("Open disputes: 2"));
        QVERIFY(shown<QWidget>(t.tab.get(), QStringLiteral("currencyCard-UGX")));
        QVERIFY(shown<QWidget>(t.tab.get(), QStringLiteral("currencyCard-KES")));
        QVERIFY(showsText(t.tab.get(), QStringLiteral("KES 4,700.50")));
        QVERIFY(showsText(t.tab.get(), QStringLiteral("UGX 1,812,500")));
        const int rows = int(recorded::list(QStringLiteral("network-finance-records"), "rows").size());
        QCOMPARE(t.records()->model()->rowCount(), rows);

        t.choose(QStringLiteral("currency"), QStringLiteral("UGX"));
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("financeSearch"))->lineEdit(), QStringLiteral("a b"));
        // Only the last target is compared, because the currency choice and the typing may each
        // start loads with part of the query.
        QTRY_COMPARE(t.targets(kSummary).constLast(), QStringLiteral("/api/network/finance/summary?currency=UGX&q=a+b"));
        QTRY_COMPARE(t.targets(kRecords).constLast(), QStringLiteral("/api/network/finance/transactions?currency=UGX&q=a+b&page=1&limit=25"));
        // The table is waited for again, so the next choice is made on a tab that has finished
        // loading.
        QTRY_VERIFY(t.records());
        t.choose(QStringLiteral("currency"), QString());
        QTRY_COMPARE(t.targets(kRecords).constLast(), QStringLiteral("/api/network/finance/transactions?q=a+b&page=1&limit=25"));

        // "Clear" empties the filters and the search box.
        QTRY_VERIFY(shown<QPushButton>(t.tab.get(), QStringLiteral("clearFilters")));
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("clearFilters")));
        QTRY_COMPARE(t.targets(kRecords).constLast(), QStringLiteral("/api/network/finance/transactions?page=1&limit=25"));
        QCOMPARE(shown<TextField>(t.tab.get(), QStringLiteral("financeSearch"))->text(), QString());
    }

    // "none" shows that an empty list still counts as one page, with nowhere to go.
    void pager_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("pageOf");
        QTest::addColumn<bool>("next");
        QTest::newRow("none") << 0 << "Page 1 of 1" << false;
        // At 25 records a page, 26 is the smallest total that needs a second page, so "Next" is
        // enabled.
        QTest::newRow("one more than a page") << 26 << "Page 1 of 2" << true;
        QTest::newRow("ten million") << 10'000'000 << "Page 1 of 100000" << true;
    }
    void pager()
    {
        QFETCH(int, total);
        QFETCH(QString, pageOf);
        QFETCH(bool, next);
        Tab t;
        json::value page = FakeBackend::recorded(QStringLiteral("network-finance-records"));
        // Only the total is edited and the recorded rows stay, so the page count must follow
        // "total" and not the number of rows received.
        page.as_object()["total"] = total;
        if (total == 0)
            page.as_object()["rows"] = json::array();
        // Takes the place of the recorded list reply set by the constructor, so it has to come
        // before open().
        t.backend.reply(QStringLiteral("GET"), kRecords, 200, page);
        t.open();
        QTRY_VERIFY(shown<QLabel>(t.tab.get(), QStringLiteral("pageOf")));
        QCOMPARE(shownTextIn(t.tab.get(), QStringLiteral("recordCount")), QString::number(total) + QStringLiteral(" record(s)"));
        QCOMPARE(shownTextIn(t.tab.get(), QStringLiteral("pageOf")), pageOf);
        QVERIFY(!shown<QPushButton>(t.tab.get(), QStringLiteral("previousPage"))->isEnabled());
        QCOMPARE(shown<QPushButton>(t.tab.get(), QStringLiteral("nextPage"))->isEnabled(), next);
        if (total == 0)
            QVERIFY(shown<QLabel>(t.tab.get(), QStringLiteral("noRecordsMatch")));
        // Without a next page the button is disabled and a click would do nothing, so these cases
        // end here.
        if (!next)
            return;
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("nextPage")));
        QTRY_COMPARE(t.targets(kRecords).constLast(), QStringLiteral("/api/network/finance/transactions?page=2&limit=25"));
        // replace() changes pageOf itself, and QTRY_COMPARE may evaluate it many times. That is
        // harmless: "Page 1 of 2" becomes "Page 2 of 2" the first time, and later passes find no
        // "Page 1" to replace. The second page gets the same canned rows, so only the request and
        // this label tell the pages apart.
        QTRY_COMPARE(shownTextIn(t.tab.get(), QStringLiteral("pageOf")), pageOf.replace(QStringLiteral("Page 1"), QStringLiteral("Page 2")));
        QVERIFY(shown<QPushButton>(t.tab.get(), QStringLiteral("previousPage"))->isEnabled());
    }

    // A keystroke's load answers after the next keystroke's: the newer one's figures stay shown.
    void olderLoadArrivingLastChangesNothing()
    {
        Tab t;
        json::value older = FakeBackend::recorded(QStringLiteral("network-finance-summary"));
        older.as_object()["openDisputes"] = 5;
        // The recording has 2 open disputes, so 5 and 9 make the label alone tell which of the
        // three replies was applied.
        json::value newer = older;
        newer.as_object()["openDisputes"] = 9;
        // Replies are used up in order: the opening load gets the recording, the load for "x" gets
        // 5 after 1200 ms, and the load for "xy" gets 9 at once and so overtakes it.
        t.backend.replyRecorded(QStringLiteral("GET"), kSummary, QStringLiteral("network-finance-summary")).then(200, older).delay(1200).then(200, newer);
        t.open();
        QTRY_VERIFY(t.records());
        auto *search = shown<TextField>(t.tab.get(), QStringLiteral("financeSearch"));
        typeAsUser(search->lineEdit(), QStringLiteral("x"));
        // The load for "x" must be on its way before "y" is typed; otherwise one load could cover
        // both letters and take the delayed reply meant for the first.
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("GET"), kSummary).size(), 2);
        typeAsUser(search->lineEdit(), QStringLiteral("y"));
        QTRY_COMPARE(shownTextIn(t.tab.get(), QStringLiteral("openDisputes")), QStringLiteral("Open disputes: 9"));
        // Longer than the 1200 ms delay, so the older reply has had time to arrive. The check
        // after it doesn't retry, since the label must already be right.
        QTest::qWait(1500);
        QCOMPARE(shownTextIn(t.tab.get(), QStringLiteral("openDisputes")), QStringLiteral("Open disputes: 9"));
        QCOMPARE(t.targets(kRecords).constLast(), QStringLiteral("/api/network/finance/transactions?q=xy&page=1&limit=25"));
    }

    // What the dialog shows and offers follows the record.
    void recordDialog_data()
    {
        // "buttons" is the exact list in order, so a missing or extra action fails. "texts" need
        // only be present, and "absent" must appear neither as text nor as a button.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("awaiting its invoice, two payments to allocate, nothing to claim")
            << "demo-nfr-1" << QStringList{"Create invoice", "Allocate", "Allocate", "Save split", "Void record"}
            << QStringList{"No insurer amount to claim.", "Corporate / other", "Records are voided, never deleted."}
            << QStringList{"Create claim"};
        QTest::newRow("insured with its claim")
            << "demo-nfr-13" << QStringList{"Create invoice", "Save split", "Void record"}
            << QStringList{"NCL-DEMO-0003 · Queried · claimed UGX 80,000"} << QStringList{"No insurer amount to claim."};
        QTest::newRow("voided: no inputs, no actions")
            << "demo-nfr-6" << QStringList{} << QStringList{"No insurer amount to claim.", "History"}
            << QStringList{"Invoice and payments", "Who pays", "Records are voided, never deleted."};
        // Two payments are listed but only one "Allocate" is expected: UGX 51,500 is already
        // allocated here, while UGX 70,501 is not.
        QTest::newRow("invoiced with one payment allocated here")
            << "demo-nfr-4" << QStringList{"Allocate", "Void record"}
            << QStringList{"Invoice INV-002801", "Cash · UGX 51,500 · allocated UGX 51,500", "Cash · UGX 70,501 · not allocated here"}
            << QStringList{"Who pays", "Create invoice"};
    }
    void recordDialog()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, absent);
        Tab t;
        t.open();
        QTRY_VERIFY(t.records());
        QDialog *dialog = t.openRecord(id);
        QVERIFY(dialog);
        // Retries because the content may appear after the dialog does; once the buttons match,
        // the texts below are checked without waiting.
        QTRY_COMPARE(buttonTexts(dialog), buttons);

        for (const QString &text : texts)
            QVERIFY2(showsText(dialog, text), qPrintable(text));
        for (const QString &text : absent)
            QVERIFY2(!showsText(dialog, text) && !buttonWithText(dialog, text), qPrintable(text));
        if (id == QLatin1String("demo-nfr-6"))
            QVERIFY(dialog->findChildren<QLineEdit *>().isEmpty() || std::none_of(dialog->findChildren<QLineEdit *>().begin(), dialog->findChildren<QLineEdit *>().end(),
                                                                                [dialog](QLineEdit *e) { return e->isVisibleTo(dialog); }));
        const qsizetype loads = t.backend.requestsTo(QStringLiteral("GET"), kSummary).size();
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        // Closing reloads the tab.
        QTRY_VERIFY(t.backend.requestsTo(QStringLiteral("GET"), kSummary).size() > loads);
    }

    // Empty inputs: the split sends only "0" and the version, the invoice an empty object; a
    // double press of "Create invoice" sends one request, and a success reads the record again.
    void recordBodies()
    {
        Tab t;
        const QString invoice = kRecords + QStringLiteral("/demo-nfr-1/invoice");
        const QString payor = kRecords + QStringLiteral("/demo-nfr-1/payor");
        // The delay keeps the first request unanswered while the second press arrives, which is
        // the moment a repeat could be sent.
        t.backend.reply(QStringLiteral("POST"), invoice, 200, json::object{{"ok", true}}).delay(400);
        t.backend.reply(QStringLiteral("POST"), payor, 200, json::object{{"ok", true}});
        t.open();
        QTRY_VERIFY(t.records());
        QDialog *dialog = t.openRecord(QStringLiteral("demo-nfr-1"));
        QVERIFY(dialog);
        const json::value record = FakeBackend::recorded(QStringLiteral("network-finance-record"));
        // The version is read from the recording rather than written out here, so the expected
        // body follows the record that the dialog was given.
        const QString version = J(record)["version"].str();

        clickAsUser(buttonWithText(dialog, QStringLiteral("Save split")));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("POST"), payor).size(), 1);
        // The version is sent as a bare number beside the quoted amount: version 3 would end the
        // body with "expectedVersion":3}. The wait above guarantees that first() has a request to
        // return.
        QCOMPARE(written(*t.backend.requestsTo(QStringLiteral("POST"), payor).first().jsonBody),
                 QStringLiteral(R"({"patientAmount":"0","expectedVersion":)") + version + QLatin1Char('}'));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Payor saved"));

        const qsizetype reads = t.backend.requestsTo(QStringLiteral("GET"), kRecords + QStringLiteral("/demo-nfr-1")).size();
        QTRY_VERIFY(buttonWithText(dialog, QStringLiteral("Create invoice")) && buttonWithText(dialog, QStringLiteral("Create invoice"))->isEnabled());
        // Looked up only after the wait, because the dialog has just handled a save and an earlier
        // pointer might no longer be the button on show.
        QPushButton *create = buttonWithText(dialog, QStringLiteral("Create invoice"));
        QTest::mouseClick(create, Qt::LeftButton);
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Invoice linked"));
        // Counted after the toast, when the delayed reply has come back, so a second request would
        // already be in the list.
        QCOMPARE(t.backend.requestsTo(QStringLiteral("POST"), invoice).size(), 1);
        QCOMPARE(written(*t.backend.requestsTo(QStringLiteral("POST"), invoice).first().jsonBody), QStringLiteral("{}"));
        QTRY_VERIFY(t.backend.requestsTo(QStringLiteral("GET"), kRecords + QStringLiteral("/demo-nfr-1")).size() > reads);
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
    }

    // A failed action keeps the typed text and reads nothing again.
    void failedActionKeepsInputs()
    {
        Tab t;
        const QString voidPath = kRecords + QStringLiteral("/demo-nfr-1/void");
        // The 409 stands for a record changed meanwhile; its message reaches the user behind
        // "Error: ".
        t.backend.reply(QStringLiteral("POST"), voidPath, 409, json::object{{"message", "This record changed since you opened it."}});
        t.open();
        QTRY_VERIFY(t.records());
        QDialog *dialog = t.openRecord(QStringLiteral("demo-nfr-1"));
        QVERIFY(dialog);
        auto *reason = shownIn<TextField>(dialog, QStringLiteral("voidReason"));
        typeAsUser(reason->lineEdit(), QStringLiteral("Entered twice"));
        // Taken before the press, so that an unchanged count afterwards proves that the failure
        // caused no new read.
        const qsizetype reads = t.backend.requestsTo(QStringLiteral("GET"), kRecords + QStringLiteral("/demo-nfr-1")).size();
        clickAsUser(buttonWithText(dialog, QStringLiteral("Void record")));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Error: This record changed since you opened it."));
        // The first 25 characters are the opening brace, the key with its colon and the quoted
        // reason: 10 for {"reason": and 15 for "Entered twice" with its quotes. Whatever follows
        // in the body is not checked here.
        QCOMPARE(written(*t.backend.requestsTo(QStringLiteral("POST"), voidPath).first().jsonBody).left(25), QStringLiteral(R"({"reason":"Entered twice")"));
        // Gives an unwanted read time to show up; comparing at once could pass before it was sent.
        QTest::qWait(200);
        QCOMPARE(t.backend.requestsTo(QStringLiteral("GET"), kRecords + QStringLiteral("/demo-nfr-1")).size(), reads);
        QCOMPARE(shownIn<TextField>(dialog, QStringLiteral("voidReason"))->text(), QStringLiteral("Entered twice"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
    }

    // The switch sends the opposite of what is stored; the check tells what it made, then "Done".
    void policyAndCheck()
    {
        Tab t;
        t.backend.reply(QStringLiteral("PUT"), kPolicy, 200, json::object{{"separationOfDuties", true}});
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/finance/sync"), 200, json::object{{"created", 2}});
        t.open();
        QTRY_VERIFY(shown<QPushButton>(t.tab.get(), QStringLiteral("checkCompleted")));
        // The position to read from, so toasts left by earlier tests are not counted.
        const qsizetype shownBefore = kit_screen_detail::toastRecorder()->shown.size();
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("checkCompleted")));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Done"));
        QStringList told;
        for (qsizetype i = shownBefore; i < kit_screen_detail::toastRecorder()->shown.size(); ++i)
            told << kit_screen_detail::toastRecorder()->shown[i].text;
        // The whole list is compared because the last toast alone would hide the first message,
        // where "created": 2 in the reply becomes the count.
        QCOMPARE(told, (QStringList{QStringLiteral("Checked completed services: 2 new financial record(s)"), QStringLiteral("Done")}));

        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("financeView-policy")));
        QTRY_VERIFY(shown<Switch>(t.tab.get(), QStringLiteral("separationOfDuties")));
        // The recorded policy has the switch off, so one press must send true.
        QVERIFY(!shown<Switch>(t.tab.get(), QStringLiteral("separationOfDuties"))->isChecked());
        clickAsUser(shown<Switch>(t.tab.get(), QStringLiteral("separationOfDuties")));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("PUT"), kPolicy).size(), 1);
        QCOMPARE(written(*t.backend.requestsTo(QStringLiteral("PUT"), kPolicy).first().jsonBody), QStringLiteral(R"({"separationOfDuties":true})"));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Policy saved"));
        // Two reads in all: the one that filled the view and another after the save. Both get the
        // recorded policy, so the test counts the reads and doesn't look at the switch again.
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("GET"), kPolicy).size(), 2);
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestNetworkFinanceTab)
#include "tst_network_finance_tab.moc"
