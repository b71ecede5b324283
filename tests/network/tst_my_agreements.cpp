// "My Agreements" against a scripted backend with the assignments recorded from the stand-in:
// what each card offers, reading and accepting (the box, the body, a lost answer checked), the
// session ending, and the accepted copy on screen and as the printed page.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/network/my_agreements.h"
#include "screens/network/online_gate.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The text ends at its first NUL byte, as QByteArray(const char *) measures it, which is enough
// for the JSON literals used here.
json::value parse(const char *text) { return jsonDecodeBytes(QByteArray(text)); }
// Needs text whose top level is an object. The object is returned by value, so it outlives the
// decoded temporary it comes from.
json::object obj(const char *text) { return parse(text).as_object(); }

// The list itself is read here; one assignment's actions add its id and a verb, as in
// "/demo-asg-1/view", "/accept" or "/copy".
const QString kBase = QStringLiteral("/api/desktop/online/any/compliance/my-assignments");

// One backend, client and page body for a single test. The relock callback holds this Page's
// address, so a Page has to stay where it was built.
struct Page
{
    // Declared first so that it is destroyed last: the body goes before the client it was given,
    // and the client before the backend that made it.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<AgreementsBody> body;
    // How often the body has called its second constructor argument, which is how it reports that
    // the online session is over.
    int relocks = 0;

    // A null list means the recorded one. Replies are scripted before the body exists, because the
    // body asks for its list without being told to and the request must find an answer.
    explicit Page(const char *list = nullptr)
    {
        if (list)
            backend.reply(QStringLiteral("GET"), kBase, 200, parse(list));
        else
            backend.replyRecorded(QStringLiteral("GET"), kBase, QStringLiteral("network-online-assignments"));
        // These two are scripted for a hand-written list as well; they matter only when a card
        // with that id is pressed.
        backend.replyRecorded(QStringLiteral("POST"), kBase + QStringLiteral("/demo-asg-1/view"), QStringLiteral("network-online-assignment-view"));
        backend.replyRecorded(QStringLiteral("GET"), kBase + QStringLiteral("/demo-asg-2/copy"), QStringLiteral("network-online-assignment-copy"));
        api = backend.makeApi();
        // Set before the body is built, so the token is in place for the list request the body
        // starts by itself.
        api->setAccessToken(QStringLiteral("token"));
        body = std::make_unique<AgreementsBody>(api.get(), [this] { ++relocks; });
        body->resize(1100, 780);
        body->show();
        // Waits for a list to have arrived, even an empty one. On a timeout the macro returns from
        // this constructor only, and the calling test carries on after the recorded failure.
        QTRY_VERIFY(body->_assignments().has_value());
    }
    // Finds the card by its object name on each call instead of keeping a pointer, so a test sees
    // the card as it stands after the list was read again.
    QWidget *card(const QString &id) { return shown<QFrame>(body.get(), QStringLiteral("assignment-") + id); }
    // Gives null when the card has no button with this label; the tests use that to check that
    // something is not offered.
    QPushButton *button(const QString &id, const QString &label) { return buttonWithText(card(id), label); }
    // Clicks and waits until the body reports the action finished, so the caller can check results
    // straight away. Only for buttons whose action ends in settled; printing and Close are clicked
    // directly.
    void press(const QString &id, const QString &label)
    {
        // The spy has to exist before the click, or a settled sent during the click itself would
        // be missed and the wait below would time out.
        QSignalSpy settled(body.get(), &AgreementsBody::settled);
        QPushButton *b = button(id, label);
        QVERIFY2(b, qPrintable(label));
        clickAsUser(b);
        // At least one, not exactly one: an action that settles more than once before this is
        // checked still counts as finished.
        QTRY_VERIFY(settled.count() >= 1);
    }
    // No message and an empty message both read as an empty string here.
    QString message() const { return body->_message().value_or(QString()); }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Tests build their own backend and page, so what they can pass on to one another is
// process-wide: the opener and the environment.
class TestMyAgreements : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test and every data row, also after a failed one. The opener set by the
    // printing test refers to a local list of that test, so it must not stay installed once the
    // test has returned.
    void cleanup() { WebKit::setOpenerForTests({}); }

    // Each recorded assignment's card: its badge, whether it is required, its due day, what it
    // offers, and the note of a route that is not the tick box.
    void cardsOfTheRecordedList()
    {
        Page page;
        QCOMPARE(page.body->_assignments()->size(), recorded::list(QStringLiteral("network-online-assignments")).size());
        QWidget *open = page.card(QStringLiteral("demo-asg-1"));
        QVERIFY(showsText(open, QStringLiteral("Assigned, not viewed")));
        QVERIFY(showsText(open, QStringLiteral("Required")));
        // The expected day comes from the recording, so a new recording needs no change here.
        // left(10) keeps the date of an ISO time: "2025-03-01T10:00:00+03:00" gives "2025-03-01".
        QVERIFY(showsText(open, QStringLiteral("Due ") + J(recorded::list(QStringLiteral("network-online-assignments"))[0])["dueAt"].str().left(10)));
        QVERIFY(page.button(QStringLiteral("demo-asg-1"), QStringLiteral("Open and read")));
        QVERIFY(!page.button(QStringLiteral("demo-asg-1"), QStringLiteral("View accepted agreement")));

        QWidget *done = page.card(QStringLiteral("demo-asg-2"));
        QVERIFY(showsText(done, QStringLiteral("Accepted")));
        QVERIFY(page.button(QStringLiteral("demo-asg-2"), QStringLiteral("View accepted agreement")));

        QWidget *consent = page.card(QStringLiteral("demo-asg-3"));
        QVERIFY(showsText(consent, QStringLiteral("Optional")));
        QVERIFY(!showsText(consent, QStringLiteral("Due ")));
        QVERIFY(showsText(consent, QStringLiteral("This document is completed through the consent form shown at the time of care, "
                                                  "not by ticking a box here.")));
    }

    // No route counts as the tick box on the card, but the box shows only where the document
    // reply itself says ACCEPTANCE; another route's document stays open without Accept or Close.
    void routeOfTheCardAndOfTheDocument()
    {
        // The first assignment has no acceptanceRoute at all, the second names SIGNATURE and has
        // been viewed, which gives the "Viewed, not accepted" badge checked below.
        Page page(R"({"data":[{"id":"a1","title":"No route","versionLabel":"1","status":"ASSIGNED","canAct":true},
                              {"id":"a2","title":"Signed elsewhere","versionLabel":"1","acceptanceRoute":"SIGNATURE","status":"VIEWED",
                               "stages":{"viewed":true},"canAct":true}]})");
        QVERIFY(!showsText(page.card(QStringLiteral("a1")), QStringLiteral("This document is completed through")));
        QVERIFY(showsText(page.card(QStringLiteral("a2")), QStringLiteral("This document is completed through the signature process, "
                                                                         "not by ticking a box here.")));
        QVERIFY(showsText(page.card(QStringLiteral("a2")), QStringLiteral("Viewed, not accepted")));

        // The document reply leaves out acceptanceRoute too. The card took that as the tick box,
        // but the opened document must not, so neither the box nor Accept may appear.
        page.backend.reply(QStringLiteral("POST"), kBase + QStringLiteral("/a1/view"), 200,
                           parse(R"({"sections":[{"heading":"Terms","paragraphs":["One."]}]})"));
        page.press(QStringLiteral("a1"), QStringLiteral("Open and read"));
        QVERIFY(showsText(page.card(QStringLiteral("a1")), QStringLiteral("One.")));
        QVERIFY(!page.card(QStringLiteral("a1"))->findChild<TickBox *>());
        QVERIFY(!page.button(QStringLiteral("a1"), QStringLiteral("Accept")));
        QVERIFY(!page.button(QStringLiteral("a1"), QStringLiteral("Close")));
        // While a document is open, its card no longer offers to open it.
        QVERIFY(!page.button(QStringLiteral("a1"), QStringLiteral("Open and read")));

        // An empty sections list still counts as an opened document; the card says there is no
        // content instead of staying closed.
        page.backend.reply(QStringLiteral("POST"), kBase + QStringLiteral("/a2/view"), 200, parse(R"({"acceptanceRoute":"SIGNATURE","sections":[]})"));
        page.press(QStringLiteral("a2"), QStringLiteral("Open and read"));
        QCOMPARE(page.body->_openId(), std::optional<QString>(QStringLiteral("a2")));
        QVERIFY(showsText(page.card(QStringLiteral("a2")), QStringLiteral("This version has no content yet.")));
        // Only one document is open at a time: opening a2 closed a1, so a1 offers its button
        // again.
        QVERIFY(page.button(QStringLiteral("a1"), QStringLiteral("Open and read")));
    }

    // Reading the recorded document, then the box that Accept waits for; the acceptance's body,
    // its message, and the list read again. Opening another document clears the tick.
    void readTickAndAccept()
    {
        Page page;
        page.press(QStringLiteral("demo-asg-1"), QStringLiteral("Open and read"));
        // Opening is a POST with an empty JSON object as its body, not a GET. first() needs at
        // least one such request to have been made.
        QCOMPARE(page.backend.requestsTo(QStringLiteral("POST"), kBase + QStringLiteral("/demo-asg-1/view")).first().jsonText(), QStringLiteral("{}"));
        QWidget *card = page.card(QStringLiteral("demo-asg-1"));
        QVERIFY(showsText(card, QStringLiteral("1. Purpose")));
        QPushButton *accept = page.button(QStringLiteral("demo-asg-1"), QStringLiteral("Accept"));
        // Accept is there from the start but disabled, so the null check and the state are tested
        // together.
        QVERIFY(accept && !accept->isEnabled());
        auto *tick = card->findChild<TickBox *>();
        QVERIFY(tick);
        clickAsUser(tick);
        QVERIFY(page.body->_ticked());
        // This reads the pointer taken before the tick, so the test also relies on ticking to
        // enable the existing button and not to rebuild the card.
        QVERIFY(accept->isEnabled());

        // Another document opened: the box starts unticked again.
        page.backend.reply(QStringLiteral("POST"), kBase + QStringLiteral("/demo-asg-3/view"), 200,
                           parse(R"({"acceptanceRoute":"ACCEPTANCE","sections":[]})"));
        page.press(QStringLiteral("demo-asg-3"), QStringLiteral("Open and read"));
        // The tick belongs to the page and not to one document, so it has to be dropped here;
        // otherwise demo-asg-3 could be accepted on the strength of the box ticked for demo-asg-1.
        QVERIFY(!page.body->_ticked());
        QPushButton *acceptOther = page.button(QStringLiteral("demo-asg-3"), QStringLiteral("Accept"));
        QVERIFY(acceptOther && !acceptOther->isEnabled());
        // Accept on this card stays disabled until its own box is ticked, and the press below
        // needs it enabled.
        clickAsUser(page.card(QStringLiteral("demo-asg-3"))->findChild<TickBox *>());

        page.backend.reply(QStringLiteral("POST"), kBase + QStringLiteral("/demo-asg-3/accept"), 200, parse(R"({"id":"demo-asg-3"})"));
        // Empties the log of requests but keeps the scripted replies: the accept reply set just
        // above is still served. The counts below therefore start at the acceptance.
        page.backend.clear();
        page.press(QStringLiteral("demo-asg-3"), QStringLiteral("Accept"));
        QTRY_COMPARE(page.message(), QStringLiteral("Acceptance recorded."));
        const auto sent = page.backend.requestsTo(QStringLiteral("POST"), kBase + QStringLiteral("/demo-asg-3/accept"));
        // One click must send one acceptance.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonText(), QStringLiteral(R"({"confirmed":true})"));
        // Only the presence of the key is checked, not its value.
        QVERIFY(!sent.first().header(QStringLiteral("idempotency-key")).isEmpty());
        // Exactly one reading of the list after the acceptance. The first load was cleared from
        // the log; without that the count would be 2.
        QTRY_COMPARE(page.backend.requestsTo(QStringLiteral("GET"), kBase).size(), 1);
        // A recorded acceptance closes the document, while a refused one leaves it open, as the
        // refusal test checks.
        QVERIFY(!page.body->_openId());
        QVERIFY(!page.body->_busy());
    }

    // Refusals: the service's words in the message line and nothing else changes; REVIEW_LOCKED
    // hands the page back to the gate first.
    void refusalsAndTheSessionEnding_data()
    {
        // QTest stores a plain literal as a QString, which suits the message column; the reply
        // column holds QByteArray, so its values are spelled out. The relocks column is the count
        // expected at the end of the row.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("relocks");
        QTest::newRow("not viewed") << 409 << QByteArray(R"({"message":"Open the document first.","code":"NOT_VIEWED"})")
                                    << "Open the document first." << 0;
        // The code in the reply, not the text, sets this row apart: REVIEW_LOCKED calls the relock
        // callback once, and the message is shown all the same.
        QTest::newRow("session ended") << 403 << QByteArray(R"({"message":"Your online session has ended.","code":"REVIEW_LOCKED"})")
                                       << "Your online session has ended." << 1;
        // The body is not JSON although it is sent as such, so there is no message to take from it
        // and the page falls back to a sentence with the status, here 500.
        QTest::newRow("no message") << 500 << QByteArray("oops") << "The request failed (500)." << 0;
    }
    void refusalsAndTheSessionEnding()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(int, relocks);
        Page page;
        page.press(QStringLiteral("demo-asg-1"), QStringLiteral("Open and read"));
        clickAsUser(page.card(QStringLiteral("demo-asg-1"))->findChild<TickBox *>());
        // Raw bytes and not a JSON value, because the "no message" row has to send something that
        // cannot be parsed.
        page.backend.replyBytes(QStringLiteral("POST"), kBase + QStringLiteral("/demo-asg-1/accept"), status, reply, "application/json");
        page.press(QStringLiteral("demo-asg-1"), QStringLiteral("Accept"));
        QCOMPARE(page.message(), message);
        QCOMPARE(page.relocks, relocks);
        QVERIFY(!page.body->_busy());
        // The document stays open after a refusal, so the reader does not lose the place.
        QCOMPARE(page.body->_openId(), std::optional<QString>(QStringLiteral("demo-asg-1")));
        QCOMPARE(page.backend.requestsTo(QStringLiteral("GET"), kBase).size(), 1); // no reload
    }

    // The acceptance's answer lost: the list read again shows it accepted, and the page says so
    // as done rather than as a failure.
    void lostAnswerCheckedOnTheList()
    {
        Page page;
        page.press(QStringLiteral("demo-asg-1"), QStringLiteral("Open and read"));
        clickAsUser(page.card(QStringLiteral("demo-asg-1"))->findChild<TickBox *>());
        page.backend.drop(QStringLiteral("POST"), kBase + QStringLiteral("/demo-asg-1/accept"));
        // Scripted only now, after the page has loaded the recorded list. The first reading showed
        // the assignment open; the next one, made to check the lost answer, finds it COMPLETED,
        // which the card shows as "Accepted".
        page.backend.reply(QStringLiteral("GET"), kBase, 200,
                           parse(R"({"data":[{"id":"demo-asg-1","title":"Data processing agreement","versionLabel":"3","status":"COMPLETED","canAct":true}]})"));
        page.press(QStringLiteral("demo-asg-1"), QStringLiteral("Accept"));
        QTRY_COMPARE(page.message(), QStringLiteral("Acceptance recorded."));
        QVERIFY(showsText(page.card(QStringLiteral("demo-asg-1")), QStringLiteral("Accepted")));
    }

    // The recorded accepted copy on the card, then printed: the page in the downloads folder
    // under the copy's name, opened, and where it is said in the message line.
    void acceptedCopyShownAndPrinted()
    {
        QTemporaryDir home;
        // The printed page is expected in this folder, so it is made first inside the temporary
        // home.
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Downloads")));
        const QByteArray oldHome = qgetenv("HOME"), oldProfile = qgetenv("USERPROFILE");
        qputenv("HOME", home.path().toUtf8());
        // With this gone, HOME is the one of the two variables that still names a home folder, and
        // the file lands in the temporary one.
        qunsetenv("USERPROFILE");
        QStringList opened;
        // No browser is started: the opener notes the local path and answers true, after which the
        // page reports the copy as opened.
        WebKit::setOpenerForTests([&opened](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });

        Page page;
        page.press(QStringLiteral("demo-asg-2"), QStringLiteral("View accepted agreement"));
        QWidget *card = page.card(QStringLiteral("demo-asg-2"));
        // The same recording the backend serves, so the expected texts follow it; it is also
        // passed whole to _printHtml further down.
        const json::value copy = FakeBackend::recorded(QStringLiteral("network-online-assignment-copy"));
        const J c(copy);
        QVERIFY(showsText(card, c["methodLabel"].str()));
        QVERIFY(showsText(card, QStringLiteral("Accepted %1 by %2 for %3 · TOS version 2")
                                    .arg(c["acceptedAt"].str().left(10), c["signatory"]["name"].str(), c["signatory"]["organisation"].str())));
        QCOMPARE(shown<QLabel>(card, QStringLiteral("copy-evidence"))->text(),
                 QStringLiteral("Evidence reference ACC-demo-asg-2 · hash %1 · matches the stored version").arg(c["evidence"]["contentHash"].str()));

        QPushButton *print = page.button(QStringLiteral("demo-asg-2"), QStringLiteral("Print / save as PDF"));
        QVERIFY(print);
        clickAsUser(print);
        // The name follows from the copy's code and version: TOS and 2 become
        // "accepted-tos-v2.html", by the rules that printFileName checks.
        const QString path = QDir(home.path()).filePath(QStringLiteral("Downloads/accepted-tos-v2.html"));
        // Checked right after the click without waiting: the copy is already loaded, so printing
        // finishes within the click.
        QCOMPARE(opened, QStringList{path});
        // The message shows the path with the platform's own separators, while the URL given to
        // the opener yields forward slashes, so only this comparison converts it.
        QCOMPARE(page.message(), QStringLiteral("Opened in your browser to print or save as PDF. A copy is saved at ") + QDir::toNativeSeparators(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Shows that the file is the built page, written as UTF-8. What the page contains is
        // checked in printedRecord.
        QCOMPARE(QString::fromUtf8(file.readAll()), AgreementsBody::_printHtml(copy.as_object()));

        clickAsUser(page.button(QStringLiteral("demo-asg-2"), QStringLiteral("Close")));
        QVERIFY(!page.body->_copyId());

        // The variables belong to the whole process, so later tests would otherwise look for a
        // home in the deleted temporary folder.
        qputenv("HOME", oldHome);
        if (!oldProfile.isEmpty())
            qputenv("USERPROFILE", oldProfile);
    }

    // The page of the navigation: the body inside the gate once a session is open, and the
    // password form back, without the body, when a request finds the session over.
    void insideTheGate()
    {
        // Page is not used here, because the gate must build the body itself after its state
        // request answers that the session is open.
        FakeBackend backend;
        backend.reply(QStringLiteral("GET"), QStringLiteral("/api/desktop/review/state"), 200, parse(R"({"unlocked":true})"));
        backend.replyRecorded(QStringLiteral("GET"), kBase, QStringLiteral("network-online-assignments"));
        backend.reply(QStringLiteral("POST"), kBase + QStringLiteral("/demo-asg-1/view"), 403,
                      parse(R"({"message":"Your online session has ended.","code":"REVIEW_LOCKED"})"));
        auto api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        MyAgreementsScreen screen(api.get());
        screen.resize(1100, 780);
        screen.show();
        QTRY_VERIFY(screen.gate()->_body());
        auto *body = qobject_cast<AgreementsBody *>(screen.gate()->_body());
        QVERIFY(body);
        QTRY_VERIFY(body->_assignments().has_value());
        // Becomes null when the body is deleted, which lets the test see the deletion without
        // touching a dead object.
        QPointer<AgreementsBody> alive(body);
        // Searched over the whole body, while the refusal is scripted for demo-asg-1 alone, so the
        // button found has to be that card's.
        QPushButton *open = buttonWithText(body, QStringLiteral("Open and read"));
        QVERIFY(open);
        clickAsUser(open);
        // Compared with a definite false: an unset value would mean that the state is not known,
        // not that the session is over.
        QTRY_COMPARE(screen.gate()->_unlocked(), std::optional<bool>(false));
        // The gate must have let go of the body by the time it counts as locked. The object itself
        // may be deleted a little later, so the next check waits.
        QVERIFY(!screen.gate()->_body());
        QTRY_VERIFY(!alive);
        QVERIFY(screen.gate()->passwordField()->isVisible());
    }

    // The code is put in lower case, and each character that cannot stay becomes one hyphen,
    // without merging or trimming. In "2.1 beta/β" the dot stays, the space gives one hyphen, and
    // the slash and the letter one each: "2.1-beta--". Missing values are written as "null".
    void printFileName_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("name");
        QTest::newRow("words and a slash") << R"({"code":"ABC Policy/2","versionLabel":"3"})" << "accepted-abc-policy-2-v3.html";
        QTest::newRow("nothing to name it") << R"({})" << "accepted-null-vnull.html";
        QTest::newRow("hyphens kept at the ends") << R"({"code":"-x-","versionLabel":"2.1 beta/β"})" << "accepted--x--v2.1-beta--.html";
        QTest::newRow("a number") << R"({"code":"P 7","versionLabel":4})" << "accepted-p-7-v4.html";
    }
    void printFileName()
    {
        QFETCH(QString, copy);
        QFETCH(QString, name);
        QCOMPARE(AgreementsBody::_printFileName(obj(copy.toUtf8().constData())), name);
    }

    // Times are turned into GMT, so 10:00 at +03:00 becomes 07:00. Fractions are cut, not rounded:
    // 23:59:59.900 stays at :59, where rounding would move it into the next year. Text that is no
    // date is passed through as it came.
    void httpDate_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("text");
        QTest::newRow("an offset") << R"({"acceptedAt":"2025-03-01T10:00:00+03:00"})" << "Sat, 01 Mar 2025 07:00:00 GMT";
        QTest::newRow("UTC with milliseconds") << R"({"acceptedAt":"2024-12-31T23:59:59.900Z"})" << "Tue, 31 Dec 2024 23:59:59 GMT";
        QTest::newRow("not a date") << R"({"acceptedAt":"yesterday"})" << "yesterday";
        QTest::newRow("missing") << R"({})" << "null";
    }
    void httpDate()
    {
        QFETCH(QString, copy);
        QFETCH(QString, text);
        const json::object c = obj(copy.toUtf8().constData());
        QCOMPARE(AgreementsBody::_httpDate(J(c)["acceptedAt"]), text);
    }

    // The printed record: values escaped (never markup), quotes kept, the signatory's parts only
    // when present, and a hash that does not match said plainly.
    void printedRecord()
    {
        // The JSON escape in the code decodes to a double quote. The second section's paragraphs
        // is a string and not a list, so its heading is expected with nothing after it.
        const json::object copy = obj(R"({"title":"Terms & <b>conditions</b>","code":"T\u00221","versionLabel":"2",
            "methodLabel":"Ticked","acceptedAt":"2025-03-01T10:00:00+03:00","signatory":{"name":"Jane"},
            "evidence":{"reference":"R-1","contentHash":"ab","hashMatchesVersion":false},
            "sections":[{"heading":"<i>One</i>","paragraphs":["a < b","c"]},{"heading":"Two","paragraphs":"not a list"}]})");
        const QString html = AgreementsBody::_printHtml(copy);
        QVERIFY(html.startsWith(QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>Terms &amp; &lt;b&gt;conditions&lt;/b&gt; v2 (accepted copy)</title>")));
        QVERIFY(html.contains(QStringLiteral("<p>T\"1 · version 2</p>")));
        QVERIFY(html.contains(QStringLiteral("Accepted: Sat, 01 Mar 2025 07:00:00 GMT<br>Signatory: Jane<br>Method: Ticked<br>"
                                             "Evidence reference: R-1<br>Content hash: ab<br>Version matches record: NO - contact support</div>")));
        QVERIFY(html.contains(QStringLiteral("<h2>&lt;i&gt;One&lt;/i&gt;</h2><p>a &lt; b</p><p>c</p><h2>Two</h2><script>")));
        // The page carries its own script that calls window.print(), so opening the file is enough
        // to bring up printing.
        QVERIFY(html.endsWith(QStringLiteral("window.print()},300)})</script>")));

        // All parts of the signatory are present here, giving "Jane (ORG_ADMIN), for Demo". The
        // time of acceptance is missing and prints as "null".
        const json::object signed_ = obj(R"({"signatory":{"name":"Jane","role":"ORG_ADMIN","organisation":"Demo"},"evidence":{"hashMatchesVersion":true}})");
        const QString other = AgreementsBody::_printHtml(signed_);
        QVERIFY(other.contains(QStringLiteral("Signatory: Jane (ORG_ADMIN), for Demo<br>")));
        QVERIFY(other.contains(QStringLiteral("Accepted: null<br>")));
        QVERIFY(other.contains(QStringLiteral("Version matches record: yes</div>")));
    }

    // The order is data, items, rows, then the first list under any other key. A data key decides
    // the matter by being there, even when it is empty or not a list. Entries that are not
    // objects, such as the 7, are dropped.
    void listOfTheReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("an empty data beats items") << R"({"data":[],"items":[{"id":"i"}]})" << QStringList{};
        QTest::newRow("items") << R"({"items":[{"id":"i"}],"rows":[{"id":"r"}]})" << QStringList{"i"};
        QTest::newRow("rows") << R"({"rows":[{"id":"r"}]})" << QStringList{"r"};
        QTest::newRow("the first list") << R"({"count":2,"found":[{"id":"f"},7]})" << QStringList{"f"};
        QTest::newRow("data not a list") << R"({"data":{"id":"x"},"items":[{"id":"i"}]})" << QStringList{};
        QTest::newRow("no list") << R"({"count":0})" << QStringList{};
    }
    void listOfTheReply()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, ids);
        QStringList got;
        // Before C++23 the temporary reply is gone by the first turn of the loop, so _listOf has
        // to return objects of its own and not references into its argument.
        for (const json::object &r : AgreementsBody::_listOf(obj(reply.toUtf8().constData())))
            got << J(r)["id"].str();
        QCOMPARE(got, ids);
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMyAgreements)
#include "tst_my_agreements.moc"
