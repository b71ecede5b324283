// The consent and access tab against a scripted backend: the tiles, the list query of each view
// and its reset on a switch, the hidden minimum scope, the decided date, the access log's lines,
// the grant detail, and publishing and switching wording versions.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/records_table.h"
#include "screens/network/network_consent_tab.h"
#include "screens/network/network_labels.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/write_faults.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// The text is copied into a byte array up to its first zero byte, so a literal works as it stands.
// Arrays go through here; object() is for text whose top level is an object.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }
json::object object(const char *text) { return parse(text).as_object(); }

// Used by rowLines only. It gives the minimum scope a label on purpose: when a grant line leaves
// that scope out, the cause is the code itself and not a missing name.
const json::object kLabels = object(R"({"scope":{"LAB":"Laboratory results","PATIENT_DEMOGRAPHICS_MINIMUM":"Name and age"},
    "purpose":{"TREATMENT":"Treatment"},"event":{"VIEWED":"Viewed"},"consentType":{"PRACTITIONER_ACCESS":"Practitioner access"},
    "consentTypes":["PRACTITIONER_ACCESS","REFERRAL"]})");

// Read with the shipped label tables, which name no minimum scope.
const char *kGrants = R"([{"id":"g 1","patientName":"Nakato Sarah","granteeLabel":"Dr Okello","status":"ACTIVE","purpose":"TREATMENT",
    "scopes":["PATIENT_DEMOGRAPHICS_MINIMUM","LAB_RESULTS"],"expiresAt":"2025-06-30"}])";

// One open tab with its own backend. The tab is given a bare pointer to the api, and members are
// destroyed in reverse order, so the declaration order makes the tab go first, then the api, then
// the backend. Keep it when adding members.
struct Tab
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<ConsentTab> tab;

    // Scripts the two replies the first view asks for. A test adds or replaces replies after
    // construction and before open(), because open() is what starts the loading.
    Tab()
    {
        // There is no PENDING count here on purpose; viewsAndQueries relies on the gap to see its
        // tile read "0".
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/consent-summary"), 200,
                      parse(R"({"grants":{"ACTIVE":4,"REVOKED":1},"deniedLast7Days":2})"));
        backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/access-grants"), 200, kGrants, "application/json");
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
    }
    // Returns once the first list load has ended in cards or in the empty text. A failed wait
    // leaves only this function, not the calling test, so a test that needs the cards checks
    // list() itself.
    void open()
    {
        tab = std::make_unique<ConsentTab>(api.get());
        tab->resize(1280, 800);
        tab->show();
        QTRY_VERIFY(shown<CardList>(tab.get(), QStringLiteral("consentList")) || shown(tab.get(), QStringLiteral("emptyText")));
    }
    // The path is given without a query, while each target returned keeps its own. Asking for
    // "/api/network/access-grants" can thus yield
    // "/api/network/access-grants?q=a%20b&status=REVOKED".
    QStringList targets(const QString &path) const
    {
        QStringList out;
        for (const auto &r : backend.requestsTo(QStringLiteral("GET"), path))
            out << r.target;
        return out;
    }
    // Looked up afresh on each call, since a switch or reload may change what is on screen. Null
    // means that no list is showing, which newestListWins uses as a result.
    CardList *list() { return shown<CardList>(tab.get(), QStringLiteral("consentList")); }
};

// Joins the text of every label inside the tile with "|", so callers test with contains() and not
// for equality. The tile must be on screen, as the lookup result is used without a null check.
QString tileValue(QWidget *in, const char *name)
{
    QStringList texts;
    for (QLabel *l : shown(in, QString::fromLatin1(name))->findChildren<QLabel *>())
        texts << l->text();
    return texts.join(QLatin1Char('|'));
}

} // namespace

// Every test that needs a tab builds its own, so scripted replies and the record of requests never
// pass from one test to the next. Only the label folder is shared.
class TestNetworkConsent : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests. The folder comes from a path set at build time, so the labels
    // are found whatever directory the test is started from.
    void initTestCase() { Network::setLabelFolderForTests(QStringLiteral(VELTORA_SOURCE_DIR "/assets")); }

    // The lines of each view from the records and the label tables.
    void rowLines_data()
    {
        // "kind" picks the function under test, "record" is the JSON it reads and "line" is the
        // exact text expected.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("line");
        QTest::newRow("grant hides the minimum") << "grant" << R"({"purpose":"TREATMENT","scopes":["PATIENT_DEMOGRAPHICS_MINIMUM","LAB"],"expiresAt":"2025-06-30"})"
                                                 << "Treatment · Laboratory results · until 30 Jun 2025";
        // A code without a label is shown as it is, and a missing end date becomes a dash.
        QTest::newRow("grant, unknown codes") << "grant" << R"({"purpose":"RESEARCH","scopes":["X"]})" << "RESEARCH · X · until —";
        // A pending request shows createdAt even though the record also carries declinedAt: the
        // status picks the date.
        QTest::newRow("pending") << "consent" << R"({"status":"PENDING","granteeLabel":"Dr Okello","createdAt":"2025-03-01","declinedAt":"2025-03-02"})"
                                 << "Dr Okello · requested 01 Mar 2025";
        // With both dates present, a declined record shows declinedAt (2 March), not revokedAt (5
        // March). A missing grantee leaves its place empty, so the line starts with the separator.
        QTest::newRow("declined") << "consent" << R"({"status":"DECLINED","declinedAt":"2025-03-02","revokedAt":"2025-03-05"})"
                                  << " · decided 02 Mar 2025";
        QTest::newRow("no decision date") << "consent" << R"({"status":"GRANTED"})" << " · decided —";
        // Here the scopes are one comma-separated string, not an array, and the minimum scope is
        // named, unlike in a grant line. The grantee's label also wins over the role NURSE.
        QTest::newRow("two scopes") << "audit" << R"({"patientName":"Nakato","granteeLabel":"Dr Okello","actorRole":"NURSE","eventType":"VIEWED","scope":"LAB,PATIENT_DEMOGRAPHICS_MINIMUM"})"
                                    << "Nakato · Dr Okello · Viewed (Laboratory results, Name and age)";
        // With neither grantee nor role the middle part is a dash, and without a scope the
        // brackets are left out.
        QTest::newRow("nobody, no scope") << "audit" << R"({"patientName":"Nakato","eventType":"EXPORTED"})" << "Nakato · — · EXPORTED";
        // The role stands in when there is no grantee label.
        QTest::newRow("role") << "audit" << R"({"patientName":"Nakato","actorRole":"NURSE","eventType":"VIEWED"})" << "Nakato · NURSE · Viewed";
    }
    void rowLines()
    {
        QFETCH(QString, kind);
        QFETCH(QString, record);
        QFETCH(QString, line);
        const json::object r = parse(record.toUtf8().constData()).as_object();
        // Any kind other than "grant" or "consent" is tested as an audit line, so a misspelt kind
        // in a new row would run the wrong function.
        const QString got = kind == QLatin1String("grant")     ? ConsentTab::grantLine(kLabels, r)
                            : kind == QLatin1String("consent") ? ConsentTab::consentLine(r)
                                                               : ConsentTab::auditLine(kLabels, r);
        QCOMPARE(got, line);
    }

    // Tiles read "0" where the summary has no count; each view's query, reset on a switch.
    void viewsAndQueries()
    {
        Tab t;
        // One refused entry with reasons and one allowed entry without, to compare the lines and
        // pills of both.
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/access-history"), 200,
                             R"([{"createdAt":"2025-03-01T08:00:00Z","outcome":"DENIED","patientName":"Nakato","reasonCodes":["NO_CONSENT","EXPIRED"]},
                                 {"createdAt":"2025-03-01T09:00:00Z","outcome":"ALLOWED","patientName":"Mugisha","reasonCodes":[]}])",
                             "application/json");
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/consents"), 200, R"({"rows":[]})", "application/json");
        t.open();
        // Retried because open() waits for the list only, and the summary is a separate request.
        // The other two tiles come from the same reply and need no wait of their own.
        QTRY_VERIFY(tileValue(t.tab.get(), "tile-active").contains(QStringLiteral("4")));
        QVERIFY(tileValue(t.tab.get(), "tile-pending").contains(QStringLiteral("0")));
        QVERIFY(tileValue(t.tab.get(), "tile-denied").contains(QStringLiteral("2")));
        QCOMPARE(t.targets(QStringLiteral("/api/network/access-grants")), QStringList{"/api/network/access-grants"});

        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("consentSearch"))->lineEdit(), QStringLiteral("a b"));
        auto *filter = shown<QComboBox>(t.tab.get(), QStringLiteral("consentFilter"));
        // The choice is found by its data, the code sent to the backend, so the test does not
        // depend on the wording shown.
        filter->setCurrentIndex(filter->findData(QStringLiteral("REVOKED")));
        QTRY_COMPARE(t.targets(QStringLiteral("/api/network/access-grants")).last(), QStringLiteral("/api/network/access-grants?q=a%20b&status=REVOKED"));
        // One load on opening, three for the characters of "a b" and one for the filter make five.
        QCOMPARE(t.targets(QStringLiteral("/api/network/access-grants")).size(), 5); // one load per keystroke and choice

        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("view-audit")));
        QTRY_VERIFY(t.list());
        // A single request without a query proves that neither the typed text nor REVOKED was
        // carried over to the new view.
        QCOMPARE(t.targets(QStringLiteral("/api/network/access-history")), QStringList{"/api/network/access-history"});
        QCOMPARE(shown<QComboBox>(t.tab.get(), QStringLiteral("consentFilter"))->currentText(), QStringLiteral("All outcomes"));
        QCOMPARE(shown<TextField>(t.tab.get(), QStringLiteral("consentSearch"))->text(), QString());
        // The reason codes form a second line; the entry with an empty list of reasons has just
        // the first.
        QCOMPARE(t.list()->spec().lines(t.list()->recordsModel()->record(0)).size(), 2);
        QCOMPARE(t.list()->spec().lines(t.list()->recordsModel()->record(0)).last(), QStringLiteral("NO_CONSENT, EXPIRED"));
        QCOMPARE(t.list()->spec().lines(t.list()->recordsModel()->record(1)).size(), 1);
        QCOMPARE(t.list()->spec().pills(t.list()->recordsModel()->record(0)).first().text, QStringLiteral("Refused"));
        QCOMPARE(t.list()->spec().pills(t.list()->recordsModel()->record(1)).first().text, QStringLiteral("Allowed"));
        // One read on opening and one for the switch. The five grant loads above added none, so
        // searching and filtering do not read the summary again.
        QCOMPARE(t.targets(QStringLiteral("/api/network/consent-summary")).size(), 2); // read again on a switch

        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("view-consents")));
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("emptyText"))); // not a list: nothing
        QCOMPARE(shownTextIn(t.tab.get(), QStringLiteral("emptyText")), QStringLiteral("No consent records."));
        QVERIFY(!shown(t.tab.get(), QStringLiteral("consentSearch")));
    }

    // An older search's reply arriving last is not shown.
    void newestListWins()
    {
        Tab t;
        t.open();
        // Scripted after open(), so that the first load is quick and only the search for "x" gets
        // the slow reply.
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/access-grants"), 200, kGrants, "application/json").delay(500);
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("consentSearch"))->lineEdit(), QStringLiteral("x"));
        // The request for "x" must have gone out before the reply is scripted anew below;
        // otherwise it could be given the quick empty answer and nothing would arrive late.
        QTRY_COMPARE(t.targets(QStringLiteral("/api/network/access-grants")).size(), 2);
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/access-grants"), 200, "[]", "application/json");
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("consentSearch"))->lineEdit(), QStringLiteral("y"));
        QTRY_VERIFY(shown(t.tab.get(), QStringLiteral("emptyText")));
        // Longer than the 500 ms delay, so the older reply falls due within this wait. Without it
        // the checks below would pass before that reply had a chance to do harm.
        QTest::qWait(700);
        QVERIFY(shown(t.tab.get(), QStringLiteral("emptyText")));
        QVERIFY(!t.list());
    }

    // The detail shows every scope, the withdrawal and the activity; a failure opens nothing.
    void grantDetail()
    {
        Tab t;
        // The list gives the id as "g 1", so this path is met only if the tab encodes the space.
        // The reply has no events and no wording, which the checks on the dialog rely on.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/access-grants/g%201"), 200, parse(R"({
            "patientName":"Nakato Sarah","patientCode":"P-001","granteeLabel":"Dr Okello","status":"REVOKED","purpose":"TREATMENT",
            "scopes":["PATIENT_DEMOGRAPHICS_MINIMUM","LAB_RESULTS"],"validFrom":"2025-01-01","expiresAt":"2025-06-30","revokedAt":"2025-03-01","events":[]})"));
        t.open();
        QVERIFY(t.list());
        QCOMPARE(t.list()->spec().lines(t.list()->recordsModel()->record(0)).first(), QStringLiteral("Treatment · Laboratory results · until 30 Jun 2025"));
        // The action is an area within the card and not a button of its own, so the click goes to
        // the list's viewport at the centre of that area.
        QTest::mouseClick(t.list()->viewport(), Qt::LeftButton, {}, t.list()->actionRect(t.list()->model()->index(0, 0)).center());
        QDialog *dialog = waitForDialog(QStringLiteral("Access grant"));
        QVERIFY(dialog);
        // The card above hides the minimum scope but the detail lists it, as a bare code because
        // the shipped tables have no name for it.
        QCOMPARE(shownTextIn(dialog, QStringLiteral("grantScopes")), QStringLiteral("Scopes: PATIENT_DEMOGRAPHICS_MINIMUM, Laboratory results"));
        QCOMPARE(shownTextIn(dialog, QStringLiteral("grantValid")), QStringLiteral("Valid: 01 Jan 2025 – 30 Jun 2025 (withdrawn 01 Mar 2025)"));
        QCOMPARE(shownTextIn(dialog, QStringLiteral("grantEvent")), QStringLiteral("No activity yet."));
        QVERIFY(!shown(dialog, QStringLiteral("grantWording")));
        // Closing may delete the dialog or just hide it. The guarded pointer turns null on
        // deletion, so both count as closed and no dead object is read.
        const QPointer<QDialog> closing = dialog;
        clickAsUser(dialogButton(dialog, QStringLiteral("Close")));
        QTRY_VERIFY(!closing || !closing->isVisible());

        // Replaces the reply for the same path, so the same click now meets a failure, and the
        // toast must carry the backend's own message.
        t.backend.reply(QStringLiteral("GET"), QStringLiteral("/api/network/access-grants/g%201"), 404, parse(R"({"message":"Grant not found"})"));
        QTest::mouseClick(t.list()->viewport(), Qt::LeftButton, {}, t.list()->actionRect(t.list()->model()->index(0, 0)).center());
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Error: Grant not found"));
    }

    // Publishing needs all three fields, runs once for a double press and empties them after;
    // a version without `active` offers "Activate" and sends true.
    void publishAndActivate()
    {
        Tab t;
        // The first version has no `active` field and the second has it set to false. Only the
        // second is titled "(inactive)", yet the first still offers "Activate".
        t.backend.replyBytes(QStringLiteral("GET"), QStringLiteral("/api/network/consent-templates"), 200,
                             R"([{"id":"v 1","consentType":"PRACTITIONER_ACCESS","version":2,"title":"Access","effectiveDate":"2025-01-01","usedCount":3},
                                 {"id":"v2","consentType":"REFERRAL","version":1,"active":false,"title":"Referral","usedCount":0}])",
                             "application/json");
        // The delay keeps the first publish running while the second press arrives.
        t.backend.reply(QStringLiteral("POST"), QStringLiteral("/api/network/consent-templates"), 200).delay(300);
        t.backend.reply(QStringLiteral("PATCH"), QStringLiteral("/api/network/consent-templates/v%201"), 200);
        t.open();
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("view-wording")));
        QTRY_VERIFY(t.list());
        const json::object first = t.list()->recordsModel()->record(0);
        QCOMPARE(t.list()->spec().title(first), QStringLiteral("Practitioner access · v2"));
        QCOMPARE(t.list()->spec().title(t.list()->recordsModel()->record(1)), QStringLiteral("Referral · v1 (inactive)"));
        QCOMPARE(t.list()->spec().action(first), QStringLiteral("Activate"));
        QCOMPARE(t.list()->spec().lines(first).last(), QStringLiteral("Effective 01 Jan 2025 · used in 3 consent(s)"));

        auto *publish = shown<QPushButton>(t.tab.get(), QStringLiteral("publish"));
        QVERIFY(!publish->isEnabled());
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("wordingTitle"))->lineEdit(), QStringLiteral("Access v3"));
        // A single space counts as filled in: the button is enabled once the body is typed, and
        // the space is sent untrimmed in the request checked below.
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("wordingSummary"))->lineEdit(), QStringLiteral(" "));
        QVERIFY(!shown<QPushButton>(t.tab.get(), QStringLiteral("publish"))->isEnabled());
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("wordingBody"))->textEdit(), QStringLiteral("You allow"));
        publish = shown<QPushButton>(t.tab.get(), QStringLiteral("publish"));
        QVERIFY(publish->isEnabled());
        clickAsUser(publish);
        QTest::mouseClick(publish, Qt::LeftButton); // a second press while the first runs
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("New wording published"));
        const auto sent = t.backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/network/consent-templates"));
        // Counted after the success toast, when both presses are over, so a second request would
        // be seen here.
        QCOMPARE(sent.size(), 1);
        // Compared as text, so the order of the keys matters too. The consent type was never
        // chosen in this test; it is the form's starting value.
        QCOMPARE(sent.first().jsonText(), QStringLiteral(R"({"consentType":"PRACTITIONER_ACCESS","title":"Access v3","summary":" ","body":"You allow"})"));
        // The first half guards the second: while the field is not on screen the lookup gives
        // null, and the retry goes on instead of reading through it.
        QTRY_VERIFY(shown<TextField>(t.tab.get(), QStringLiteral("wordingTitle")) && shown<TextField>(t.tab.get(), QStringLiteral("wordingTitle"))->text().isEmpty());
        QVERIFY(shown<TextField>(t.tab.get(), QStringLiteral("wordingBody"))->text().isEmpty());
        QTRY_VERIFY(t.list());
        // Record 0 is the version without `active`; its id "v 1" must again be encoded in the
        // path.
        QTest::mouseClick(t.list()->viewport(), Qt::LeftButton, {}, t.list()->actionRect(t.list()->model()->index(0, 0)).center());
        QTRY_COMPARE(t.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/network/consent-templates/v%201")).size(), 1);
        QCOMPARE(t.backend.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/api/network/consent-templates/v%201")).first().jsonText(),
                 QStringLiteral(R"({"active":true})"));
        QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("Updated"));
    }

    // The stand-in's own replies: a card per grant and the summary's counts.
    void recordedReplies()
    {
        // The recorded replies take the place of the two from the constructor, so they must be set
        // before open().
        Tab t;
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/consent-summary"), QStringLiteral("network-consent-summary"));
        t.backend.replyRecorded(QStringLiteral("GET"), QStringLiteral("/api/network/access-grants"), QStringLiteral("network-access-grants"));
        t.open();
        QTRY_VERIFY(t.list());
        // The expected count is read from the same recording, so a new recording needs no change
        // here.
        QCOMPARE(t.list()->model()->rowCount(), int(FakeBackend::recorded(QStringLiteral("network-access-grants")).as_array().size()));
        const json::object summary = FakeBackend::recorded(QStringLiteral("network-consent-summary")).as_object();
        QTRY_VERIFY(tileValue(t.tab.get(), "tile-denied").contains(QString::fromUtf8(jsonio::serialize(summary.at("deniedLast7Days")))));
    }

    // Publishing a wording meeting each fault: one request under one key; a refusal told as it
    // came and an unclear answer told so, the typed wording kept and the button offered again,
    // whose next press repeats the key only after the unclear answer.
    void publishFaults_data() { addWriteFaultRows(); }
    // Runs once per fault row. The form is filled first and the fault scripted just before the
    // press, so only the publish request meets it.
    void publishFaults()
    {
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        Q_UNUSED(savedOnReload);
        const QString path = QStringLiteral("/api/network/consent-templates");
        Tab t;
        t.backend.replyBytes(QStringLiteral("GET"), path, 200, R"([])", "application/json");
        t.open();
        // Shortened after open(), so the first load keeps the normal limits, while a fault that
        // never answers ends well inside the 8-second waits below.
        t.api->setHeadTimeouts(kShortLimit, kShortLimit);
        t.api->setReplyTimeouts(kShortLimit, kShortLimit);
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("view-wording")));
        QTRY_VERIFY(shown<TextField>(t.tab.get(), QStringLiteral("wordingTitle")));
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("wordingTitle"))->lineEdit(), QStringLiteral("Access v3"));
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("wordingSummary"))->lineEdit(), QStringLiteral("Short"));
        typeAsUser(shown<TextField>(t.tab.get(), QStringLiteral("wordingBody"))->textEdit(), QStringLiteral("You allow"));
        const json::object saved{{"id", "v9"}, {"version", 3}};
        scriptWriteFault(t.backend, QStringLiteral("POST"), path, fault, json::value(saved));
        clickAsUser(shown<QPushButton>(t.tab.get(), QStringLiteral("publish")));
        // Three endings: a server error shows the backend's message, an uncertain fault says the
        // answer did not arrive, and anything else must end as published. The server error is
        // tested first, so it takes that branch whatever uncertain() says of it.
        if (fault == WriteFault::ServerError)
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(t.tab.get()), QStringLiteral("Error: ") + QString::fromLatin1(kServerErrorMessage), 8000);
        else if (uncertain(fault))
            QTRY_VERIFY_WITH_TIMEOUT(lastToast(t.tab.get()).startsWith(QStringLiteral("The answer did not arrive")), 8000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(lastToast(t.tab.get()), QStringLiteral("New wording published"), 8000);
        checkSentOnce(t.backend, QStringLiteral("POST"), path, fault);
        // Gives a late emptying of the form time to happen, so that text found below was really
        // kept.
        QTest::qWait(100);
        // The one fault that ends in success on the first press; the form is then empty and there
        // is nothing to press again.
        const bool done = fault == WriteFault::DropThenAnswer;
        QCOMPARE(shown<TextField>(t.tab.get(), QStringLiteral("wordingTitle"))->text(), done ? QString() : QStringLiteral("Access v3"));
        QCOMPARE(shown<TextField>(t.tab.get(), QStringLiteral("wordingBody"))->text(), done ? QString() : QStringLiteral("You allow"));
        if (!done) {
            QPushButton *publish = nullptr;
            // Waits for the button to return enabled and keeps the pointer from the successful try
            // for the second press. The null check comes first because the button may be off
            // screen for a moment.
            QTRY_VERIFY((publish = shown<QPushButton>(t.tab.get(), QStringLiteral("publish"))) && publish->isEnabled());
            // Pressed again with the same wording: the same key after an unclear answer, so the
            // backend cannot publish it twice; a new one after a refusal.
            checkPressedAgain(t.backend, QStringLiteral("POST"), path, publish, fault, json::value(saved));
            QTRY_COMPARE(lastToast(t.tab.get()), QStringLiteral("New wording published"));
            // A publish that succeeds on the second press empties the form just as a first success
            // does.
            QTRY_VERIFY(shown<TextField>(t.tab.get(), QStringLiteral("wordingTitle"))->text().isEmpty());
        }
    }
};

// Supplies main() and the application object. The include after it is needed because the Q_OBJECT
// class is declared in a source file, not in a header.
QTEST_MAIN(TestNetworkConsent)
#include "tst_network_consent.moc"
