// The provider agreements tab, an agreement's dialog and the new-agreement dialog against a
// scripted backend: the list's query and the newest load, the network and provider views, the
// policy switch, what each status offers, cancelling and terminating with their reasons, uploads,
// a write that ends after its dialog closed, and creating a draft that then opens.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "screens/network/network_agreements_tabs.h"
#include "screens/network/network_rules.h"
#include "support/fake_backend.h"
#include "support/fake_pickers.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reply bodies are written as JSON text and decoded here. Two overloads are kept so that both a
// raw literal and the QByteArray built by agreement() can be handed to reply().
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }
json::value parse(const QByteArray &text) { return jsonDecodeBytes(text); }

const QString kList = QStringLiteral("/api/network/provider-agreements");
const QString kSummary = QStringLiteral("/api/network/provider-agreements/summary");
// The id ag-1 is also the first row of kRows, so replacing the reply at kDetail changes what
// opening row 0 shows.
const QString kDetail = QStringLiteral("/api/network/provider-agreements/ag-1");

// The first row has a null expiry and the second a date, so one load covers both ways the expiry
// cell reads.
const char *kRows = R"([{"id":"ag-1","agreementReference":"PA-001","providerName":"Lakeside Clinic","agreementType":"REFERRAL_PARTNER_AGREEMENT",
    "status":"DRAFT","expiryDate":null},
   {"id":"ag-2","agreementReference":"PA-002","providerName":"Kampala Imaging","agreementType":"OTHER","status":"ACTIVE","expiryDate":"2027-03-31"}])";

// One agreement as the detail reads it, in the given status, with the flags and extras given.
QByteArray agreement(const char *status, const char *extra = "")
{
    // The extra text is spliced in straight after the status's closing quote, so it must be empty
    // or begin with a comma and hold whole members. For example, DRAFT with
    // ,"hasMainDocument":true ends as "status":"DRAFT","hasMainDocument":true}.
    return QByteArray(R"({"id":"ag-1","agreementReference":"PA-001","providerName":"Lakeside Clinic",
        "agreementType":"REFERRAL_PARTNER_AGREEMENT","agreementVersion":"v1","effectiveDate":"2026-01-01","expiryDate":null,
        "status":")") + status + "\"" + extra + "}";
}

// A backend with default replies, the API over it and the tab under test. The member order
// matters: members are destroyed in reverse, so the tab goes before the API whose raw pointer it
// was given, and the API goes before the backend that made it.
struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<AgreementsTab> tab;

    // Sets the replies a network view needs for its first load, and opens nothing yet. A test that
    // wants another first answer sets it for the same path between constructing the Tab and
    // calling open().
    Tab()
    {
        // The summary carries no count for expired agreements, which networkViewQueryAndTable()
        // relies on to see a missing count shown as 0.
        backend.reply(QStringLiteral("GET"), kSummary, 200, parse(R"({"active":3,"awaitingPartner":1,"policyRequired":false})"));
        backend.replyBytes(QStringLiteral("GET"), kList, 200, kRows, "application/json");
        // Three entries cover the three sources of a provider's label, and the trailing 7 is an
        // entry that is no object at all. The filter must come out with the three providers only.
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/providers"), 200,
                           R"([{"id":"p1","tradingName":"Lakeside Clinic","legalEntityName":"Lakeside Ltd"},
                               {"id":"p2","legalEntityName":"Mengo Labs Ltd"},{"id":"p3","name":"Kisubi Unit"}, 7])",
                           "application/json");
        backend.reply(QStringLiteral("GET"), kDetail, 200, parse(agreement("DRAFT")));
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // Without a provider the tab is the network view, with one it is that provider's own view.
    // Loading goes on after this returns, so callers wait for the table or the empty text before
    // touching anything.
    void open(std::optional<QString> provider = std::nullopt)
    {
        tab = std::make_unique<AgreementsTab>(api.get(), provider);
        tab->resize(1280, 800);
        tab->show();
    }
    // Requests are matched by path alone while the returned targets keep their query, so
    // targets(kList) gives every list load whatever its filters. Its size therefore doubles as a
    // count of loads.
    QStringList targets(const QString &path) const
    {
        QStringList out;
        for (const auto &r : backend.requestsTo(QStringLiteral("GET"), path))
            out << r.target;
        return out;
    }
    // Looked up on each call and null while no table is shown, which is what lets tests wait on it
    // with QTRY_VERIFY.
    RecordsTable *table() { return shown<RecordsTable>(tab.get(), QStringLiteral("agreements")); }
    // Picks an entry by its data, the value that goes into the query, and not by its label.
    // Choosing the entry already selected changes no index and so emits no signal, so a caller
    // that then waits for a load must pick a different value.
    void choose(const QString &name, const QString &value)
    {
        QComboBox *box = shown<QComboBox>(tab.get(), name);
        QVERIFY(box);
        const int at = box->findData(value);
        QVERIFY(at >= 0);
        box->setCurrentIndex(at);
    }
    // "Open" on a row: the painted button clicked where it is drawn.
    QDialog *openRow(int row, const QString &title)
    {
        // The button is painted by the table and is no widget of its own, so the click goes to the
        // viewport at the centre of the rectangle the table reports. The last column is computed
        // because the two views differ in width: index 5 in the network view, 4 in a provider's.
        RecordsTable *t = table();
        const QModelIndex index = t->model()->index(row, t->model()->columnCount() - 1);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->controlRect(index).center());
        return waitForDialog(title);
    }
    // Reads the visible action buttons as text, in the order findChildren yields them, with "
    // (off)" after a disabled one. "Close" and the upload buttons lack the "action-" prefix and
    // are left out.
    QStringList buttonsOf(QDialog *dialog)
    {
        QStringList out;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->isVisible() && b->objectName().startsWith(QLatin1String("action-")))
                out << b->text() + (b->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return out;
    }
    // Gives the kind and the button's text: "upload-" is seven characters, so "upload-MAIN"
    // reading "Replace" becomes "MAIN Replace". Whether a button is enabled is not part of the
    // result, so tests that care ask the button itself.
    QStringList uploadsOf(QDialog *dialog)
    {
        QStringList out;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->isVisible() && b->objectName().startsWith(QLatin1String("upload-")))
                out << b->objectName().mid(7) + QLatin1Char(' ') + b->text();
        return out;
    }
    // Opens ag-1 in the given status. The reply has to be in place before the row is clicked,
    // because the dialog takes its state from the detail; the list row goes on saying DRAFT
    // whatever status is passed.
    QDialog *detail(const char *status, const char *extra = "")
    {
        backend.reply(QStringLiteral("GET"), kDetail, 200, parse(agreement(status, extra)));
        open();
        // QTRY_VERIFY returns without a value when it fails, which does not compile in a function
        // returning a pointer. The lambda gives it a void function to return from.
        [&] { QTRY_VERIFY(table()); }();
        return openRow(0, QStringLiteral("PA-001"));
    }
    // Closing a detail dialog makes the tab read its list again, and this waits for exactly one
    // load more than before the click. It counts loads at kList, so it suits the network view
    // only.
    void close(QDialog *dialog)
    {
        // Counted before the click, as the load that the click starts would otherwise already be
        // in the number.
        const qsizetype before = targets(kList).size();
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        QTRY_COMPARE(targets(kList).size(), before + 1);
    }
};

} // namespace

// Each test builds a Tab of its own, so request counts start from nothing and replies do not carry
// over. A slot ending in _data supplies the rows for the test of the same name, which then runs
// once per row.
class TestNetworkAgreements : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Set once on the application before the first test, so that the tabs and dialogs of all tests
    // are laid out with the same style.
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    // The list is asked for with a bare "?" and then with the filters in their fixed order,
    // whatever order they were chosen in; a missing count shows 0; the table drops the type's
    // "_AGREEMENT"; an entry without a trading name is labelled by its legal name, then its name.
    void networkViewQueryAndTable()
    {
        Tab t;
        t.open();
        QTRY_VERIFY(t.table());
        // Comparing the whole list also shows that opening the tab read the list once and not
        // several times.
        QCOMPARE(t.targets(kList), QStringList{kList + QLatin1Char('?')});
        QCOMPARE(cellLines(t.table(), 0, 2).first(), QStringLiteral("Referral partner"));
        // Row 0 has a null expiry and shows a dash; row 1 has 2027-03-31 and shows the date
        // written out.
        QCOMPARE(cellLines(t.table(), 0, 4).first(), QStringLiteral("—"));
        QCOMPARE(cellLines(t.table(), 1, 4).first(), QStringLiteral("31 Mar 2027"));
        QCOMPARE(t.table()->model()->columnCount(), 6);
        QWidget *expired = shown<QWidget>(t.tab.get(), QStringLiteral("agreementTile-expired"));
        QVERIFY(expired);
        QVERIFY(labelsIn(expired).contains(QStringLiteral("0")));
        // The providers come by a request of their own and may arrive after the table, hence the
        // wait. The count is one leading entry plus three providers, so p1 sits at index 1, p2 at
        // 2 and p3 at 3.
        QTRY_COMPARE(shown<QComboBox>(t.tab.get(), QStringLiteral("filterProvider"))->count(), 4);
        QComboBox *providers = shown<QComboBox>(t.tab.get(), QStringLiteral("filterProvider"));
        QCOMPARE(providers->itemText(2), QStringLiteral("Mengo Labs Ltd"));
        QCOMPARE(providers->itemText(3), QStringLiteral("Kisubi Unit"));
        // The filter keeps the full type label while the table cell above shortens it, so the two
        // texts for the same value differ on purpose.
        const int kinds = shown<QComboBox>(t.tab.get(), QStringLiteral("filterType"))->findData(QStringLiteral("REFERRAL_PARTNER_AGREEMENT"));
        QCOMPARE(shown<QComboBox>(t.tab.get(), QStringLiteral("filterType"))->itemText(kinds), QStringLiteral("Referral partner agreement"));

        // Status is chosen before provider, yet providerId must come first in the query checked
        // below. Waiting for the load after each choice keeps the count exact: 1 at opening, then
        // 2, then 3.
        t.choose(QStringLiteral("filterStatus"), QStringLiteral("SENT"));
        QTRY_COMPARE(t.targets(kList).size(), 2);
        t.choose(QStringLiteral("filterProvider"), QStringLiteral("p1"));
        QTRY_COMPARE(t.targets(kList).size(), 3);
        QCOMPARE(t.targets(kList).last(), kList + QStringLiteral("?providerId=p1&status=SENT"));
        QCOMPARE(t.targets(kSummary).size(), 3); // the counts come with every load

        // A reply that is no list shows the empty text.
        t.backend.replyBytes(QStringLiteral("GET"), kList, 200, R"({"data":[]})", "application/json");
        // The choice itself starts the load, so the reply had to be replaced before it. The list
        // inside "data" must not be unwrapped and shown.
        t.choose(QStringLiteral("filterExpiry"), QStringLiteral("30"));
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("noAgreements")));
        QCOMPARE(t.targets(kList).last(), kList + QStringLiteral("?providerId=p1&status=SENT&expiryDays=30"));
    }

    // The seeded stand-in's replies: every agreement listed with its counts, and an accepted one
    // offering "Activate" and the signed copy's upload; one provider's list with its policy line.
    void recordedReplies()
    {
        Tab t;
        // These take the place of the constructor's replies for the same paths, so they must be
        // set before open().
        t.backend.replyRecorded(QStringLiteral("GET"), kSummary, QStringLiteral("network-agreements-summary"));
        t.backend.replyRecorded(QStringLiteral("GET"), kList, QStringLiteral("network-agreements"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/provider-agreements/demo-nagr-5"), QStringLiteral("network-agreement-detail"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/providers/demo-npp-aff/agreements"),
                                QStringLiteral("network-provider-agreements"));
        t.open();
        QTRY_VERIFY(t.table());
        // The expected row count is taken from the same recording the backend serves, so it
        // follows when the recording gains or loses agreements.
        const Records listed = jl(FakeBackend::recorded(QStringLiteral("network-agreements")));
        QCOMPARE(t.table()->model()->rowCount(), int(listed.size()));
        QVERIFY(labelsIn(shown<QWidget>(t.tab.get(), QStringLiteral("agreementTile-active"))).contains(QStringLiteral("3")));
        // The agreement is found by its id, as its position belongs to the recording. Using that
        // position as the table row relies on the table keeping the reply's order.
        int accepted = -1;
        for (int row = 0; row < int(listed.size()); ++row)
            if (J(listed[std::size_t(row)])["id"].str() == QLatin1String("demo-nagr-5"))
                accepted = row;
        QVERIFY(accepted >= 0);
        shoot(t.tab.get(), "network-agreements");
        QDialog *dialog = t.openRow(accepted, QStringLiteral("NET-AGR-0005"));
        QVERIFY(dialog);
        shoot(dialog, "network-agreement-detail");
        QCOMPARE(t.buttonsOf(dialog), QStringList{"Activate"});
        QCOMPARE(t.uploadsOf(dialog), QStringList{"SIGNED Upload"});
        QVERIFY(shownTextIn(dialog, QStringLiteral("agreementAccepted")).startsWith(QLatin1String("Accepted: ")));
        t.close(dialog);

        // A second tab over the same API and backend, in the provider view. Declared after t, it
        // is destroyed first, while the API it points to still exists.
        AgreementsTab own(t.api.get(), QStringLiteral("demo-npp-aff"));
        own.show();
        QTRY_VERIFY(shown<RecordsTable>(&own, QStringLiteral("agreements")));
        // Only the presence of the line is checked here, since the wording depends on the
        // recording; providerView() pins the exact texts.
        QVERIFY(!shownTextIn(&own, QStringLiteral("policyLine")).isEmpty());
    }

    // An older load's reply arriving after a newer one's is dropped; a failed load shows its
    // message alone.
    void newestLoadAndFailure()
    {
        Tab t;
        t.open();
        QTRY_VERIFY(t.table());
        // This slow reply belongs to the DRAFT load alone. The wait for the second request below
        // must come before the next reply is set, or the DRAFT load could be answered by the quick
        // empty list instead.
        t.backend.replyBytes(QStringLiteral("GET"), kList, 200, kRows, "application/json").delay(700);
        t.choose(QStringLiteral("filterStatus"), QStringLiteral("DRAFT"));
        QTRY_COMPARE(t.targets(kList).size(), 2);
        t.backend.replyBytes(QStringLiteral("GET"), kList, 200, "[]", "application/json");
        t.choose(QStringLiteral("filterStatus"), QStringLiteral("ACTIVE"));
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("noAgreements")));
        // The held rows arrive 700 ms after their request, so 900 ms more is past that moment. The
        // check is then repeated: had the late rows been taken, the table would have replaced the
        // empty text.
        QTest::qWait(900);
        QVERIFY(shown(t.tab.get(), QStringLiteral("noAgreements")));

        // Only the summary is refused while the list still answers 200, so one failing request of
        // the two is enough to fail the whole load. The server's message is shown as it came, and
        // the "new agreement" button goes too.
        t.backend.reply(QStringLiteral("GET"), kSummary, 403, parse(R"({"message":"Not allowed here"})"));
        t.choose(QStringLiteral("filterStatus"), QStringLiteral("SENT"));
        QTRY_COMPARE(shownTextIn(t.tab.get(), QStringLiteral("agreementsError")), QStringLiteral("Not allowed here"));
        QVERIFY(!shown(t.tab.get(), QStringLiteral("newAgreement")));
    }

    // The provider view reads neither providers nor summary, has five columns and says whether the
    // provider meets the policy.
    void providerView_data()
    {
        QTest::addColumn<QByteArray>("eligibility");
        QTest::addColumn<QString>("line");
        QTest::newRow("met") << QByteArray(R"({"required":true,"ok":true})") << QStringLiteral("Agreement required by policy — satisfied.");
        QTest::newRow("not met") << QByteArray(R"({"required":true,"ok":false})") << QStringLiteral("Agreement required by policy — not satisfied.");
        // Here "required" is the string "true" and not the boolean, and it must not count as a
        // policy; "ok" is absent as well.
        QTest::newRow("no policy") << QByteArray(R"({"required":"true"})") << QStringLiteral("No agreement is required by network policy.");
    }
    void providerView()
    {
        QFETCH(QByteArray, eligibility);
        QFETCH(QString, line);
        Tab t;
        // A provider's agreements come inside an object beside the eligibility, unlike the bare
        // list of the network view. The text is joined from three pieces, so the eligibility must
        // be a complete JSON value.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/p%201/agreements"), 200,
                        parse(QByteArray(R"({"agreements":)") + kRows + R"(,"agreementEligibility":)" + eligibility + "}"));
        // The space in the id is there to show that it is encoded in the path, where "p 1" becomes
        // p%201.
        t.open(QStringLiteral("p 1"));
        QTRY_VERIFY(t.table());
        QCOMPARE(t.table()->model()->columnCount(), 5);
        QCOMPARE(shownTextIn(t.tab.get(), QStringLiteral("policyLine")), line);
        // Gives an unwanted request time to reach the backend; without the pause the empty checks
        // below could pass merely by coming too early.
        QTest::qWait(100);
        QVERIFY(t.targets(kSummary).isEmpty());
        QVERIFY(t.targets(QStringLiteral("/api/network/providers")).isEmpty());
        QVERIFY(t.targets(kList).isEmpty());
        QCOMPARE(t.targets(QStringLiteral("/api/network/providers/p 1/agreements")).size(), 0); // sent encoded
        QCOMPARE(t.targets(QStringLiteral("/api/network/providers/p%201/agreements")).size(), 1);
    }

    // The switch sends the new value and follows it; the counts are not read again. A refusal
    // leaves the switch where it was.
    void policySwitch()
    {
        Tab t;
        // The reply has no body, so the switch's new position can only come from the value that
        // was sent.
        t.backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-agreement-policy"), 200);
        t.open();
        QTRY_VERIFY(t.table());
        Switch *policy = shown<Switch>(t.tab.get(), QStringLiteral("agreementPolicy"));
        QVERIFY(!policy->isChecked());
        clickAsUser(policy);
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Agreements now required for eligibility"));
        QCOMPARE(t.backend.requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-agreement-policy")).first().jsonText(),
                 QStringLiteral(R"({"providerAgreementRequired":true})"));
        // The switch is found again by name and not through the earlier pointer, so the check
        // holds even if the view has built a new one.
        QTRY_VERIFY(shown<Switch>(t.tab.get(), QStringLiteral("agreementPolicy"))->isChecked());
        // The single summary request is the one from opening the tab, and the tile still shows its
        // 3 from that reply.
        QCOMPARE(t.targets(kSummary).size(), 1);
        QVERIFY(labelsIn(shown<QWidget>(t.tab.get(), QStringLiteral("agreementTile-active"))).contains(QStringLiteral("3")));

        // The switch is on by now, so this click asks for off. After the refusal it must read as
        // on, which is the value before the click and not the one it started the test with.
        t.backend.reply(QStringLiteral("PUT"), QStringLiteral("/api/network/provider-agreement-policy"), 403, parse(R"({"message":"No"})"));
        clickAsUser(shown<Switch>(t.tab.get(), QStringLiteral("agreementPolicy")));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Error: No"));
        QTRY_VERIFY(shown<Switch>(t.tab.get(), QStringLiteral("agreementPolicy"))->isChecked());
    }

    // What each status offers: the buttons before "Close" and the uploads.
    void offersByStatus_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("uploads");
        // Sending stays off until a main document exists. The data sharing and SLA uploads are
        // missing because their "required" flags are; the next row sets them and both appear.
        QTest::newRow("draft, nothing uploaded") << QByteArray("DRAFT") << QByteArray()
                                                 << QStringList{"Send to partner (off)", "Cancel agreement"} << QStringList{"MAIN Upload"};
        QTest::newRow("draft, all required, main there")
            << QByteArray("DRAFT") << QByteArray(R"(,"hasMainDocument":true,"dataSharingRequired":true,"slaRequired":true)")
            << QStringList{"Send to partner", "Cancel agreement"} << QStringList{"MAIN Replace", "DATA_SHARING Upload", "SLA Upload"};
        // Once the agreement is with the partner the uploads change from the main document to the
        // signed copy, while cancelling is still possible. After acceptance "Activate" takes its
        // place.
        QTest::newRow("viewed") << QByteArray("VIEWED") << QByteArray() << QStringList{"Cancel agreement"} << QStringList{"SIGNED Upload"};
        QTest::newRow("accepted") << QByteArray("ACCEPTED") << QByteArray() << QStringList{"Activate"} << QStringList{"SIGNED Upload"};
        QTest::newRow("active") << QByteArray("ACTIVE") << QByteArray(R"(,"hasSignedDocument":true)") << QStringList{"Terminate…"}
                                << QStringList{"SIGNED Replace"};
        // Ended agreements offer neither actions nor uploads, so only "Close" is left.
        QTest::newRow("expired") << QByteArray("EXPIRED") << QByteArray() << QStringList{} << QStringList{};
        QTest::newRow("cancelled") << QByteArray("CANCELLED") << QByteArray() << QStringList{} << QStringList{};
    }
    void offersByStatus()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, extra);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, uploads);
        Tab t;
        // The two byte arrays live until the test returns, so the pointers taken from them stay
        // valid throughout detail().
        QDialog *dialog = t.detail(status.constData(), extra.constData());
        QVERIFY(dialog);
        QCOMPARE(t.buttonsOf(dialog), buttons);
        QCOMPARE(t.uploadsOf(dialog), uploads);
        QVERIFY(dialogButton(dialog, QStringLiteral("Close")));
        t.close(dialog);
    }

    // The partner's response and the history as the lines read them.
    void responseLines()
    {
        Tab t;
        // The reply has no time of viewing and no IP, so those parts must fall back to "—" and
        // "n/a". The 20-character hash is cut to its first 12, 0123456789ab, followed by an
        // ellipsis.
        QDialog *dialog = t.detail("ACCEPTED", R"(,"sentAt":"2026-02-01T09:00:00Z","acceptedAt":"2026-02-03T09:00:00Z","acceptedByName":"Dr Auma",
            "acceptedDocumentSha256":"0123456789abcdef0123","commercialModel":"REVENUE_SHARE","commercialTerms":{"percentage":12.5},
            "history":[{"createdAt":"2026-02-01T09:00:00Z","eventType":"SENT","actorName":"Grace"},
                       {"createdAt":"2026-02-04T00:00:00Z","eventType":"STATUS_EXPIRING","actorRole":"SYSTEM"}])");
        QVERIFY(dialog);
        QCOMPARE(shownTextIn(dialog, QStringLiteral("agreementSent")), QStringLiteral("Sent: 01 Feb 2026 · Viewed: —"));
        QCOMPARE(shownTextIn(dialog, QStringLiteral("agreementAccepted")),
                 QStringLiteral("Accepted: 03 Feb 2026 by Dr Auma (IP n/a) · document 0123456789ab…"));
        QCOMPARE(shownTextIn(dialog, QStringLiteral("agreementCommercial")), QStringLiteral("Commercial model: Revenue share · 12.5%"));
        QCOMPARE(shownTextIn(dialog, QStringLiteral("agreementSubtitle")), QStringLiteral("Lakeside Clinic · Referral partner agreement"));
        // Each line starts with its date, and section() keeps what follows the first " — ", so
        // only the event and who did it are compared. The second event has no actorName and falls
        // back to its role, shown as "(system)".
        QStringList history;
        for (QLabel *l : dialog->findChildren<QLabel *>(QStringLiteral("historyLine")))
            if (l->isVisible())
                history << l->text().section(QStringLiteral(" — "), 1);
        QCOMPARE(history, (QStringList{"Sent by Grace", "Status expiring (system)"}));
        t.close(dialog);
    }

    // Cancelling: two characters once trimmed keep the reason dialog open and send nothing; three
    // send the trimmed reason, and the agreement is read again.
    void cancelWithReason()
    {
        Tab t;
        t.backend.reply(QStringLiteral("POST"), kDetail + QStringLiteral("/cancel"), 200);
        QDialog *dialog = t.detail("SENT");
        QVERIFY(dialog);
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("action-cancel")));
        QDialog *ask = waitForDialog(QStringLiteral("Reason for cancelling this agreement?"));
        QVERIFY(ask);
        QVERIFY(dialogButton(ask, QStringLiteral("Back")));
        // Four characters are typed but only "ab" counts, so a check of the untrimmed length would
        // wrongly let this through.
        typeAsUser(ask->findChild<TextField *>(QStringLiteral("cancelReason"))->lineEdit(), QStringLiteral(" ab "));
        clickAsUser(dialogButton(ask, QStringLiteral("Cancel agreement")));
        // Time for a wrongly sent request to show up, so that the check for none means something.
        QTest::qWait(200);
        QVERIFY(ask->isVisible());
        QVERIFY(t.backend.requestsTo(QStringLiteral("POST"), kDetail + QStringLiteral("/cancel")).isEmpty());
        // Set before the reason is confirmed, because the agreement is read again as soon as the
        // cancellation has succeeded.
        t.backend.reply(QStringLiteral("GET"), kDetail, 200, parse(agreement("CANCELLED")));
        // The letter is added to what the field already holds, giving " ab c". Trimmed that is "ab
        // c", which is long enough, and the inner space is kept in the body below.
        typeAsUser(ask->findChild<TextField *>(QStringLiteral("cancelReason"))->lineEdit(), QStringLiteral("c"));
        clickAsUser(dialogButton(ask, QStringLiteral("Cancel agreement")));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("POST"), kDetail + QStringLiteral("/cancel")).size(), 1);
        QCOMPARE(t.backend.requestsTo(QStringLiteral("POST"), kDetail + QStringLiteral("/cancel")).first().jsonText(),
                 QStringLiteral(R"({"reason":"ab c"})"));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Agreement cancelled"));
        // A cancelled agreement offers nothing, so the empty list shows that the second read
        // reached the dialog that stayed open. It is awaited because the toast may come before
        // that read ends.
        QTRY_COMPARE(t.buttonsOf(dialog), QStringList());
        t.close(dialog);
    }

    // Terminating: the panel replaces "Terminate…" and stays; "Confirm termination" follows the
    // trimmed reason; the reason goes as typed with the date; a success closes the panel.
    void terminate()
    {
        Tab t;
        t.backend.reply(QStringLiteral("POST"), kDetail + QStringLiteral("/terminate"), 500, parse(R"({"message":"Try later"})"));
        QDialog *dialog = t.detail("ACTIVE");
        QVERIFY(dialog);
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("action-terminate")));
        QTRY_VERIFY(shownIn<QWidget>(dialog, QStringLiteral("terminationPanel")));
        QVERIFY(!shownIn<QPushButton>(dialog, QStringLiteral("action-terminate")));
        QCOMPARE(shownIn<QPushButton>(dialog, QStringLiteral("terminationDate"))->text(), NetKit::today());
        QPushButton *confirm = shownIn<QPushButton>(dialog, QStringLiteral("confirmTermination"));
        QVERIFY(!confirm->isEnabled());
        // Only "no" remains once trimmed, one character short. The "w" typed next makes it " no w"
        // and enables the button.
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("terminationReason"))->lineEdit(), QStringLiteral(" no "));
        QVERIFY(!shownIn<QPushButton>(dialog, QStringLiteral("confirmTermination"))->isEnabled());
        // Typed into whatever holds the focus, so the letter reaches the reason only if its field
        // kept the focus while the panel followed the first edit.
        typeAsUser(QApplication::focusWidget(), QStringLiteral("w"));
        QTRY_VERIFY(shownIn<QPushButton>(dialog, QStringLiteral("confirmTermination"))->isEnabled());
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("confirmTermination")));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Error: Try later"));
        // A refusal keeps the panel and what was typed.
        QTRY_VERIFY(shownIn<QWidget>(dialog, QStringLiteral("terminationPanel")));
        const auto sent = t.backend.requestsTo(QStringLiteral("POST"), kDetail + QStringLiteral("/terminate"));
        // The leading space is still there, unlike in cancelWithReason(), where the reason is
        // trimmed before it is sent. Trimming decides only whether this button is enabled.
        QCOMPARE(sent.first().jsonText(), QStringLiteral(R"({"terminationDate":"%1","reason":" no w"})").arg(NetKit::today()));

        t.backend.reply(QStringLiteral("POST"), kDetail + QStringLiteral("/terminate"), 200);
        t.backend.reply(QStringLiteral("GET"), kDetail, 200,
                        parse(agreement("TERMINATED", R"(,"terminationDate":"2026-05-01","terminationReason":" no w")")));
        // The write that failed must have released the buttons before the second click, as a
        // disabled button would ignore it.
        QTRY_VERIFY(shownIn<QPushButton>(dialog, QStringLiteral("confirmTermination"))->isEnabled());
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("confirmTermination")));
        // Two spaces follow the colon: one belongs to the line and one is the reason's own leading
        // space.
        QTRY_COMPARE(shownTextIn(dialog, QStringLiteral("agreementTerminated")), QStringLiteral("Terminated 01 May 2026:  no w"));
        QVERIFY(!shownIn<QWidget>(dialog, QStringLiteral("terminationPanel")));
        t.close(dialog);
    }

    // While an action runs every action and upload is held; "Close" is not. Closed meanwhile, the
    // list is read at the close and once more when the action has ended, and the closed dialog
    // is left alone.
    void busyThenClosedEarly()
    {
        Tab t;
        // The delay keeps the write running through the checks and the closing below. It has to be
        // longer than those take, since close() expects only one new load while it waits.
        t.backend.reply(QStringLiteral("POST"), kDetail + QStringLiteral("/send"), 200).delay(800);
        QDialog *dialog = t.detail("DRAFT", R"(,"hasMainDocument":true)");
        QVERIFY(dialog);
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("action-send")));
        QTRY_COMPARE(t.buttonsOf(dialog), (QStringList{"Send to partner (off)", "Cancel agreement (off)"}));
        QVERIFY(!shownIn<QPushButton>(dialog, QStringLiteral("upload-MAIN"))->isEnabled());
        QVERIFY(dialogButton(dialog, QStringLiteral("Close"))->isEnabled());
        const QPointer<QDialog> closing = dialog;
        t.close(dialog);
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Agreement sent to partner"));
        // The three loads are the one at opening, the one at the close and the one after the write
        // ended.
        QTRY_COMPARE(t.targets(kList).size(), 3);
        QCOMPARE(t.targets(kDetail).size(), 1); // the closed dialog's agreement is not read again
    }

    // An upload sends the kind and the file, tells it by the kind's label and reads the agreement
    // again; a cancelled pick sends nothing.
    void upload()
    {
        Tab t;
        t.backend.reply(QStringLiteral("POST"), kDetail + QStringLiteral("/documents"), 200);
        QTemporaryDir dir;
        const QString pdf = dir.path() + QStringLiteral("/main.pdf");
        {
            // The inner block closes the file, and so flushes it, before the upload reads it. The
            // directory removes itself with its contents when the test ends.
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n%%EOF\n");
        }
        QDialog *dialog = t.detail("DRAFT");
        QVERIFY(dialog);
        // The click is what asks for a file, so the picker is put in place before it: first one
        // for a cancelled pick, later one that returns the PDF.
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(QString()));
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("upload-MAIN")));
        QTest::qWait(200);
        QVERIFY(t.backend.requestsTo(QStringLiteral("POST"), kDetail + QStringLiteral("/documents")).isEmpty());
        // The agreement is read again after the upload, so the reply that includes the main
        // document must be ready before the second click.
        t.backend.reply(QStringLiteral("GET"), kDetail, 200, parse(agreement("DRAFT", R"(,"hasMainDocument":true)")));
        PlatformServices::setFilePicker(std::make_unique<FakePicker>(pdf));
        clickAsUser(shownIn<QPushButton>(dialog, QStringLiteral("upload-MAIN")));
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("POST"), kDetail + QStringLiteral("/documents")).size(), 1);
        const QByteArray sent = t.backend.requestsTo(QStringLiteral("POST"), kDetail + QStringLiteral("/documents")).first().body;
        // In a multipart body a blank line separates a part's headers from its value, so this
        // checks that the field "kind" has the value MAIN and not merely that both words occur
        // somewhere.
        QVERIFY(sent.contains("name=\"kind\"\r\n\r\nMAIN"));
        QVERIFY(sent.contains("filename=\"main.pdf\""));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Main agreement uploaded"));
        QTRY_COMPARE(shownTextIn(dialog, QStringLiteral("doc-MAIN")), QStringLiteral("Main agreement"));
        // Sending was off for this draft before the upload, so its being enabled shows that the
        // dialog took over the newly read agreement.
        QVERIFY(shownIn<QPushButton>(dialog, QStringLiteral("action-send"))->isEnabled());
        QVERIFY(shownIn<QPushButton>(dialog, QStringLiteral("open-MAIN")));
        t.close(dialog);
    }

    // "Create draft" needs a provider and a reference of two characters once trimmed; the body
    // keeps the reference as typed and has no expiryDate without one; the new agreement then
    // opens over the list read again.
    void createDraft()
    {
        Tab t;
        // The new agreement is answered with the id ag-1, so what opens afterwards is the reply at
        // kDetail, titled PA-001, and not the reference typed here.
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/providers/p2/agreements"), 201, parse(R"({"id":"ag-1"})"));
        t.open();
        QTRY_VERIFY(t.table());
        // The providers arrive apart from the table, and p2 has to be among the dialog's choices
        // below.
        QTRY_COMPARE(shown<QComboBox>(t.tab.get(), QStringLiteral("filterProvider"))->count(), 4);
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("newAgreement")));
        QDialog *dialog = waitForDialog(QStringLiteral("New agreement"));
        QVERIFY(dialog);
        QPushButton *create = dialogButton(dialog, QStringLiteral("Create draft"));
        // Trimmed this is the single letter "P", and no provider is chosen yet, so both conditions
        // are still unmet.
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("agreementReference"))->lineEdit(), QStringLiteral(" P "));
        QVERIFY(!create->isEnabled());
        QComboBox *provider = shownIn<QComboBox>(dialog, QStringLiteral("agreementProvider"));
        // With the provider settled, the button staying off is due to the reference alone. Adding
        // "A" makes " P A", three characters once trimmed, and that turns it on.
        provider->setCurrentIndex(provider->findData(QStringLiteral("p2")));
        QVERIFY(!create->isEnabled());
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("agreementReference"))->lineEdit(), QStringLiteral("A"));
        QTRY_VERIFY(create->isEnabled());
        clickAsUser(create);
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/providers/p2/agreements")).size(), 1);
        // The body is compared as text, so the order of its keys counts too. Fields the test did
        // not touch go with their defaults, the effective date being today.
        QCOMPARE(t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/providers/p2/agreements")).first().jsonText(),
                 QStringLiteral(R"({"agreementReference":" P A","agreementType":"NETWORK_PARTICIPATION_AGREEMENT","agreementVersion":"v1",)"
                                R"("effectiveDate":"%1","commercialModel":"NO_COMMERCIAL_FEE","dataSharingRequired":false,"slaRequired":false,)"
                                R"("digitalAcceptanceRequired":true})")
                     .arg(NetKit::today()));
        QDialog *opened = waitForDialog(QStringLiteral("PA-001"));
        QVERIFY(opened);
        // One load from opening the tab and one after the creation.
        QCOMPARE(t.targets(kList).size(), 2);
        t.close(opened);
    }

    // The provider view has no provider choice and creates at that provider's address.
    void createForProvider()
    {
        Tab t;
        // Listing and creating share one address and differ only in the method, so each gets its
        // own reply: an empty list for the GET and a failure for the POST.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/providers/p1/agreements"), 200, parse(R"({"agreements":[]})"));
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/providers/p1/agreements"), 500, parse(R"({"message":"Down"})"));
        t.open(QStringLiteral("p1"));
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("noAgreements")));
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("newAgreement")));
        QDialog *dialog = waitForDialog(QStringLiteral("New agreement"));
        QVERIFY(dialog);
        QVERIFY(!shownIn<QComboBox>(dialog, QStringLiteral("agreementProvider")));
        // Two characters are the shortest reference accepted, and "Create draft" works without a
        // provider being chosen, as the tab already has one.
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("agreementReference"))->lineEdit(), QStringLiteral("PA"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Create draft")));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Error: Down"));
        // The second read shows that the list is loaded again even though the creation failed.
        QTRY_COMPARE(t.targets(QStringLiteral("/api/network/providers/p1/agreements")).size(), 2);
        // The failed form opens again as typed.
        QDialog *again = waitForDialog(QStringLiteral("New agreement"));
        QVERIFY(again);
        QCOMPARE(again->findChild<TextField *>(QStringLiteral("agreementReference"))->text(), QStringLiteral("PA"));
        // A closed dialog may be hidden or already deleted, and the QPointer turns null in the
        // second case, so the wait below accepts either without touching a dead object.
        const QPointer<QDialog> shut = again;
        clickAsUser(dialogButton(again, QStringLiteral("Cancel")));
        QTRY_VERIFY(!shut || !shut->isVisible());
        // Lets events still queued from the closing run while the tab and its API exist.
        QTest::qWait(100);
    }
};

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// declared in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestNetworkAgreements)
#include "tst_network_agreements.moc"
