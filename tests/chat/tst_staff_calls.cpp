// Staff calls on the fake media stack and backend: dialling from "Starting…" through "Ringing…"
// to "Connected", with the candidates gathered before the call had its id sent once it has one;
// the statuses that end a call, each with its text and no hang-up; one hang-up and none before
// the id; remote candidates applied once each; mute; answering, and an offer that cannot be
// answered; a panel torn down mid-call telling the colleague. Then the incoming-call watcher:
// one ring per call however often it is offered, its busy rule, answer and decline.
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "screens/chat/incoming_call_watcher.h"
#include "screens/chat/staff_calls.h"
#include "support/fake_alert_sound.h"
#include "support/fake_backend.h"
#include "support/fake_media.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QPushButton>
#include <QtTest>

namespace {

// Parses a JSON literal for scripted replies and records. Malformed text makes json::parse throw,
// so a slip in a literal fails the test at once instead of scripting an empty reply.
json::value j(const char *text) { return json::parse(text); }

// An upper limit rather than a fixed pause: the QTRY macros return as soon as their condition
// holds, so a generous value costs time only in a failing run.
const int kPoll = CallPanel::kPollMs + 2500; // room for one poll on a loaded machine

json::object callee() { return j(R"({"id": "U2", "full_name": "Grace Nakato", "role": "NURSE"})").as_object(); }

// The description is JSON kept as text. Call records carry it inside a string field, not as a
// nested object, so callers put this into "offer" unchanged.
QString offerText() { return QStringLiteral(R"({"type":"offer","sdp":"v=0 caller"})"); }

// Gives the api a token of three dot-separated parts. Only the middle one has content, the payload
// naming user U1 at site S1; "h" and "s" merely fill the header and signature places. The payload
// is base64url without trailing "=", as JSON Web Tokens require.
void signIn(DesktopApi *api)
{
    const QByteArray payload = R"({"userId":"U1","role":"DOCTOR","siteId":"S1"})";
    api->setAccessToken(QStringLiteral("h.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                        + QStringLiteral(".s"));
}

// Gathers the "status" of each recorded PATCH to one call, in the order the backend lists them.
// Candidates go to the same path, so bodies without the key are skipped. An empty result therefore
// means that no status was sent, not that no PATCH was.
QList<QString> statusesSent(FakeBackend &backend, const QString &path)
{
    QList<QString> out;
    for (const auto &r : backend.requestsTo("PATCH", path))
        if (r.jsonBody && r.jsonBody->is_object() && r.jsonBody->as_object().contains("status"))
            out << QString::fromUtf8(r.jsonBody->as_object().at("status").as_string().c_str());
    return out;
}

// Returns whole request bodies rather than just the candidate, so a comparison also covers the
// isCaller flag and the order of the keys.
QStringList candidatesSent(FakeBackend &backend, const QString &path)
{
    QStringList out;
    for (const auto &r : backend.requestsTo("PATCH", path))
        if (r.jsonBody && r.jsonBody->as_object().contains("iceCandidate"))
            out << r.jsonText();
    return out;
}

} // namespace

// Each test scripts the backend first, then builds a CallPanel, which starts its call without a
// further prompt, and lets the event loop run inside the QTRY macros while replies and polls
// arrive. What the panel did is read from both ends: its status text, and the requests and media
// objects the fakes recorded. Locals are declared as backend, api, then panel or window; since C++
// destroys them in reverse, a panel torn down at the end of a test still has a live api and
// backend beneath it.
class StaffCallsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() before each test function and each data row, so m_media always points to
    // the fake installed for the row being run.
    void init() { m_media = FakeRealtimeMedia::install(); }

    // Follows one outgoing call through two sets of scripts. The first keeps it ringing with no
    // answer, and the second lets the callee answer and then feeds awkward candidate lists to the
    // following polls.
    void dialsRingsAndConnectsSendingEarlyCandidatesOnceTheIdArrives()
    {
        FakeBackend backend;
        // The create reply comes late: both candidates are gathered before the call has its id.
        backend.reply("POST", "/api/site-chat/calls", 201, j(R"({"id": "C1", "status": "ringing"})")).delay(400);
        backend.reply("PATCH", "/api/site-chat/calls/C1", 200, j(R"({"id": "C1"})"));
        backend.reply("GET", "/api/site-chat/calls/C1/signal", 200, j(R"({"status": "ringing", "answer": null, "callee_ice": []})"));
        auto api = backend.makeApi();
        signIn(api.get());
        // The panel creates its own peer, so this hook has to be in place before the panel is
        // built. The third entry, with all its fields absent, marks the end of gathering.
        m_media->setUpPeer = [](FakePeerConnection &peer) {
            peer.gatherOnLocalDescription = {{QStringLiteral("candidate:1 1 udp 9 127.0.0.1 5001 typ host"), QStringLiteral("0"), 0},
                                             {QStringLiteral("candidate:2 1 udp 9 127.0.0.1 5002 typ host"), QStringLiteral("0"), 0},
                                             {std::nullopt, std::nullopt, std::nullopt}};
        };
        int closes = 0;
        CallPanel panel(api.get(), callee(), std::nullopt, [&closes] { ++closes; });
        // Read before the event loop has run, so no reply can have arrived yet and the opening
        // text is still showing.
        QCOMPARE(panel.statusText(), QStringLiteral("Starting…"));
        QCOMPARE(panel.otherName(), QStringLiteral("Grace Nakato"));
        QTRY_COMPARE(panel.statusText(), QStringLiteral("Ringing…"));

        const auto create = backend.requestsTo("POST", "/api/site-chat/calls");
        QCOMPARE(create.size(), 1);
        // The offer travels as JSON text inside a JSON string, which is why its quotes are escaped
        // twice here.
        QCOMPARE(create.at(0).jsonText(), QStringLiteral("{\"calleeId\":\"U2\",\"offer\":\"{\\\"type\\\":\\\"offer\\\",\\\"sdp\\\":\\\"v=0 fake offer\\\"}\"}"));
        QCOMPARE(m_media->lastPeer()->configuration.stunUrls, m_media->settings.stunUrls);
        QCOMPARE(m_media->lastPeer()->addedTracks.size(), 1);
        // Sent in the order gathered, once; the end of gathering is not sent.
        QTRY_COMPARE(candidatesSent(backend, "/api/site-chat/calls/C1").size(), 2);
        // Comparing the complete bodies also pins isCaller to true, which marks these candidates
        // as coming from the dialling side.
        QCOMPARE(candidatesSent(backend, "/api/site-chat/calls/C1"),
                 QStringList({QStringLiteral(R"({"iceCandidate":{"candidate":"candidate:1 1 udp 9 127.0.0.1 5001 typ host","sdpMid":"0","sdpMLineIndex":0},"isCaller":true})"),
                              QStringLiteral(R"({"iceCandidate":{"candidate":"candidate:2 1 udp 9 127.0.0.1 5002 typ host","sdpMid":"0","sdpMLineIndex":0},"isCaller":true})")}));

        // The callee answers with two candidates, then three more; a malformed and a refused one are skipped.
        backend.clearScripts();
        backend.reply("PATCH", "/api/site-chat/calls/C1", 200, j(R"({"id": "C1"})"));
        // Three polls are scripted. The first brings the answer with c1 and c2. The second has
        // text where the list belongs, which must neither end the call nor upset what was already
        // applied. The third repeats c1 and c2 and adds three: one whose candidate is the number
        // 7, one the peer refuses, and c5. The peer thus goes from 2 candidates to 2 + 1 = 3.
        backend.reply("GET", "/api/site-chat/calls/C1/signal", 200, j("{\"status\": \"active\", \"answer\": \"{\\\"type\\\":\\\"answer\\\",\\\"sdp\\\":\\\"v=0 callee\\\"}\", \"callee_ice\": [{\"candidate\": \"c1\", \"sdpMid\": \"0\", \"sdpMLineIndex\": 0}, {\"candidate\": \"c2\", \"sdpMid\": null, \"sdpMLineIndex\": 0}]}"))
            .then(200, j("{\"status\": \"active\", \"answer\": \"{\\\"type\\\":\\\"answer\\\",\\\"sdp\\\":\\\"v=0 callee\\\"}\", \"callee_ice\": \"not a list\"}"))
            .then(200, j("{\"status\": \"active\", \"answer\": \"{\\\"type\\\":\\\"answer\\\",\\\"sdp\\\":\\\"v=0 callee\\\"}\", \"callee_ice\": [{\"candidate\": \"c1\", \"sdpMid\": \"0\", \"sdpMLineIndex\": 0}, {\"candidate\": \"c2\", \"sdpMid\": null, \"sdpMLineIndex\": 0}, {\"candidate\": 7, \"sdpMid\": \"0\", \"sdpMLineIndex\": 0}, {\"candidate\": \"refused\", \"sdpMid\": \"0\", \"sdpMLineIndex\": 0}, {\"candidate\": \"c5\", \"sdpMid\": \"0\", \"sdpMLineIndex\": null}]}"));
        FakePeerConnection *peer = m_media->lastPeer();
        // Set before the event loop runs again, so the refusal is in place when the third reply
        // delivers this candidate.
        peer->refuseCandidates = {QStringLiteral("refused")};
        QTRY_COMPARE_WITH_TIMEOUT(panel.statusText(), QStringLiteral("Connected"), kPoll);
        QCOMPARE(peer->remoteSets.size(), 1);
        QCOMPARE(peer->remoteSets.at(0).sdp, QStringLiteral("v=0 callee"));
        // The first two candidates came in the same reply as the answer, so they are expected as
        // soon as "Connected" shows, without waiting for another poll.
        QCOMPARE(peer->candidates.size(), 2);
        // c5 is two polls away, behind the reply with the malformed list, so the limit allows for
        // three.
        QTRY_COMPARE_WITH_TIMEOUT(peer->candidates.size(), 3, 3 * kPoll);
        QCOMPARE(peer->candidates.last().candidate, QStringLiteral("c5"));
        // A null line index stays absent. Turning it into 0 would name a real media line.
        QVERIFY(!peer->candidates.last().sdpMLineIndex);
        QCOMPARE(peer->refusedCandidates.size(), 1);
        QCOMPARE(peer->remoteSets.size(), 1); // the answer is set once
        // Plays the part of the callee's audio arriving; the panel has to hand that track to its
        // renderer.
        m_media->lastPeer()->emitTrack();
        QCOMPARE(m_media->renderers.last()->attached.size(), 1);
        // The dialling side reports no status while the call is up. It is the answering side that
        // sends "active", as the answering test below shows.
        QCOMPARE(statusesSent(backend, "/api/site-chat/calls/C1"), QList<QString>());
        QCOMPARE(closes, 0);
    }

    void theCalleesStatusEndsTheCallWithItsTextAndNoHangUp_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("declined") << "declined" << "Call declined";
        QTest::newRow("missed") << "missed" << "No answer";
        QTest::newRow("ended") << "ended" << "Call ended";
    }

    // Runs the call through showCallDialog instead of a bare panel, so that the closing of the
    // window is covered too. Each row's status is the whole signal reply, which also shows that a
    // poll without an answer or a candidate list is accepted.
    void theCalleesStatusEndsTheCallWithItsTextAndNoHangUp()
    {
        QFETCH(QString, status);
        QFETCH(QString, text);
        FakeBackend backend;
        backend.reply("POST", "/api/site-chat/calls", 201, j(R"({"id": "C7"})"));
        json::object signal;
        signal["status"] = status.toStdString();
        backend.reply("GET", "/api/site-chat/calls/C7/signal", 200, signal);
        auto api = backend.makeApi();
        signIn(api.get());
        QWidget home;
        home.show();
        // The dialog runs as a spawned task, so control returns here and the test can look for the
        // window while it is open.
        spawn(&home, showCallDialog(&home, api.get(), callee()));
        QDialog *dialog = waitForDialog(QStringLiteral("Call"));
        QVERIFY(dialog);
        auto *panel = dialog->findChild<CallPanel *>();
        QTRY_COMPARE_WITH_TIMEOUT(panel->statusText(), text, kPoll);
        // With the call over the button is disabled, so the user cannot send a hang-up during the
        // short time the result stays on screen.
        QVERIFY(!shown<QPushButton>(dialog, QStringLiteral("callHangUp"))->isEnabled());
        // The microphone and the connection are released when the call ends, before the window
        // closes.
        QVERIFY(m_media->lastMicrophone()->track()->stopped);
        QVERIFY(m_media->lastPeer()->closed());
        QTRY_VERIFY(!dialogTitled(QStringLiteral("Call"))); // closed a second later
        QCOMPARE(statusesSent(backend, "/api/site-chat/calls/C7"), QList<QString>());
    }

    // Covers the two sides of the id: with one, hanging up sends a single "ended" however often it
    // is asked for; without one there is no call to address, so the panel just finishes locally.
    void hangUpSendsOneEndedAndNoneBeforeTheId()
    {
        FakeBackend backend;
        backend.reply("POST", "/api/site-chat/calls", 201, j(R"({"id": "C3"})"));
        backend.reply("PATCH", "/api/site-chat/calls/C3", 200, j(R"({"id": "C3"})"));
        backend.reply("GET", "/api/site-chat/calls/C3/signal", 200, j(R"({"status": "ended"})"));
        auto api = backend.makeApi();
        signIn(api.get());
        // Declared outside the block because the panel's callback holds a reference to it, so it
        // has to outlive the panel.
        int closes = 0;
        {
            CallPanel panel(api.get(), callee(), std::nullopt, [&closes] { ++closes; });
            panel.show();
            QTRY_COMPARE(panel.statusText(), QStringLiteral("Ringing…"));
            clickAsUser(shown<QPushButton>(&panel, QStringLiteral("callHangUp")));
            panel.hangUp(); // twice: nothing more
            QCOMPARE(panel.statusText(), QStringLiteral("Call ended"));
            QTRY_COMPARE(statusesSent(backend, "/api/site-chat/calls/C3"), QList<QString>({QStringLiteral("ended")}));
            QTest::qWait(CallPanel::kPollMs + 200); // no poll after the end, and its "ended" changes nothing
            // Zero also depends on the click above coming before the first poll falls due, so
            // nothing slow should be put between "Ringing…" and the click.
            QCOMPARE(backend.requestsTo("GET", "/api/site-chat/calls/C3/signal").size(), 0);
            QTRY_COMPARE(closes, 1);
        }
        // The panel has just been destroyed, and tearing one down during a live call sends
        // "ended". The pause gives a stray second one time to arrive, so the next check cannot
        // pass too early.
        QTest::qWait(100);
        QCOMPARE(statusesSent(backend, "/api/site-chat/calls/C3"), QList<QString>({QStringLiteral("ended")}));

        // Hung up while the create request is under way: the call never had an id, nothing is sent.
        backend.clearScripts();
        // The C3 call already made one create request, so the recorded requests are cleared for
        // the count of 1 below to mean the new call.
        backend.clear();
        backend.reply("POST", "/api/site-chat/calls", 201, j(R"({"id": "C4"})")).delay(500);
        CallPanel early(api.get(), callee(), std::nullopt, [] {});
        // Waiting until the backend has seen the request places the hang-up inside the 500 ms
        // before its reply.
        QTRY_COMPARE(backend.requestsTo("POST", "/api/site-chat/calls").size(), 1);
        early.hangUp();
        // Outlasts the 500 ms delay, so the reply carrying C4 has had time to come in and the
        // panel has had its chance to react to the late id.
        QTest::qWait(800);
        QCOMPARE(backend.requestsTo("PATCH", "/api/site-chat/calls/C4").size(), 0);
        QCOMPARE(early.statusText(), QStringLiteral("Call ended"));
    }

    // Muting switches the track's enabled flag and works while the call is still ringing. The fake
    // records each change, so comparing whole lists, first {false} and then {false, true}, also
    // rules out extra switching. The tooltip names what the next press will do.
    void muteSilencesTheMicrophoneAndTheSecondPressRestoresIt()
    {
        FakeBackend backend;
        backend.reply("POST", "/api/site-chat/calls", 201, j(R"({"id": "C5"})"));
        backend.reply("GET", "/api/site-chat/calls/C5/signal", 200, j(R"({"status": "ringing"})"));
        auto api = backend.makeApi();
        signIn(api.get());
        CallPanel panel(api.get(), callee(), std::nullopt, [] {});
        panel.show();
        QTRY_COMPARE(panel.statusText(), QStringLiteral("Ringing…"));
        auto *mute = shown<QPushButton>(&panel, QStringLiteral("callMute"));
        clickAsUser(mute);
        QVERIFY(panel.isMuted());
        QCOMPARE(m_media->lastMicrophone()->track()->enabledChanges, QList<bool>({false}));
        QCOMPARE(mute->toolTip(), QStringLiteral("Unmute"));
        clickAsUser(mute);
        QCOMPARE(m_media->lastMicrophone()->track()->enabledChanges, QList<bool>({false, true}));
        QCOMPARE(mute->toolTip(), QStringLiteral("Mute"));
    }

    // An empty "incoming" means that the row dials out; otherwise it holds the call record to
    // answer. An empty "microphoneError" lets the microphone open.
    void failuresBeforeTheCallFinishWithTheirTextAndTellNoOne_data()
    {
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("microphoneError");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("no microphone") << QString() << "No microphone can be opened."
                                       << "Could not start the call: No microphone can be opened." << "Grace Nakato";
        QTest::newRow("incoming without offer or name") << R"({"id": "C9"})" << QString()
                                       << "Could not answer the call: Cannot create an answer without a remote offer" << "Colleague";
    }

    // Both rows fail before anything is sent: one cannot open the microphone, the other has no
    // offer to answer. The second has an id, C9, and still must not report a status for it.
    void failuresBeforeTheCallFinishWithTheirTextAndTellNoOne()
    {
        QFETCH(QString, incoming);
        QFETCH(QString, microphoneError);
        QFETCH(QString, text);
        QFETCH(QString, name);
        FakeBackend backend;
        auto api = backend.makeApi();
        signIn(api.get());
        // Has to be set before the panel exists, as the panel opens the microphone on its own.
        m_media->microphoneError = microphoneError;
        std::optional<json::object> record;
        if (!incoming.isEmpty())
            record = json::parse(incoming.toStdString()).as_object();
        // Exactly one of the two records is given: a callee makes the panel dial, an incoming
        // record makes it answer.
        CallPanel panel(api.get(), incoming.isEmpty() ? std::optional<json::object>(callee()) : std::nullopt, record, [] {});
        QCOMPARE(panel.otherName(), name);
        QTRY_COMPARE(panel.statusText(), text);
        // Leaves time for a late request, without which the count of 0 could be read too soon.
        QTest::qWait(100);
        QCOMPARE(backend.requests().size(), 0);
    }

    // The answering side mirrors the dialling one: it applies the caller's offer, sends its own
    // answer and reads the other side's candidates from caller_ice instead of callee_ice.
    void answersWithItsDescriptionAndTellsTheCallerWhenTornDownMidCall()
    {
        FakeBackend backend;
        backend.reply("PATCH", "/api/site-chat/calls/C8", 200, j(R"({"id": "C8"})"));
        backend.reply("GET", "/api/site-chat/calls/C8/signal", 200,
                      j(R"({"status": "active", "caller_ice": [{"candidate": "a1", "sdpMid": "0", "sdpMLineIndex": 0}]})"));
        auto api = backend.makeApi();
        signIn(api.get());
        json::object incoming = j(R"({"id": "C8", "caller_name": "Dr Okello"})").as_object();
        incoming["offer"] = offerText().toStdString();
        // Held by pointer so that the test can destroy the panel at a chosen moment while the api
        // and backend stay alive.
        auto panel = std::make_unique<CallPanel>(api.get(), std::nullopt, incoming, [] {});
        QCOMPARE(panel->otherName(), QStringLiteral("Dr Okello"));
        QTRY_COMPARE(panel->statusText(), QStringLiteral("Connected"));
        QCOMPARE(m_media->lastPeer()->remoteSets.at(0).sdp, QStringLiteral("v=0 caller"));
        const auto answered = backend.requestsTo("PATCH", "/api/site-chat/calls/C8");
        // The status and the answer go out in one request, so the call is not marked active
        // without the description the caller needs.
        QCOMPARE(answered.at(0).jsonText(),
                 QStringLiteral("{\"status\":\"active\",\"answer\":\"{\\\"type\\\":\\\"answer\\\",\\\"sdp\\\":\\\"v=0 fake answer\\\"}\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(m_media->lastPeer()->candidates.size(), 1, kPoll);
        // Fetched while the panel is alive and read after it is gone, so the fake track and peer
        // have to outlive the panel.
        FakeMediaTrack *mic = m_media->lastMicrophone()->track();
        FakePeerConnection *peer = m_media->lastPeer();
        panel.reset(); // signed out mid-call
        QVERIFY(mic->stopped);
        QVERIFY(peer->closed());
        QVERIFY(m_media->renderers.last()->released);
        // The "ended" request reaches the backend after the panel's destruction, once the event
        // loop runs again, so sending it must not depend on the panel still existing.
        QTRY_COMPARE(statusesSent(backend, "/api/site-chat/calls/C8"), QList<QString>({QStringLiteral("active"), QStringLiteral("ended")}));
    }

    // One watcher goes through three stages: a call that rings and is declined, the same call
    // offered again, and a new call that is answered. The number of requests shows whether a poll
    // really went out, and isBusy() shows when the watcher is free for the next call.
    void watcherRingsOncePerCallAndDeclinesOrAnswers()
    {
        FakeBackend backend;
        // The id is the number 0 on purpose of coverage: it must count as a real id and become the
        // text "0" in the path. There is no caller_name either, so the dialog falls back to "A
        // colleague".
        backend.reply("GET", "/api/site-chat/calls/incoming", 200, j(R"({"id": 0, "caller_id": "U9", "status": "ringing"})"));
        backend.reply("PATCH", "/api/site-chat/calls/0", 200, j(R"({"id": "0"})"));
        auto api = backend.makeApi();
        signIn(api.get());
        CountingAlertSound *sound = CountingAlertSound::install();
        QWidget home;
        home.show();
        DesktopApi *raw = api.get();
        // The window is the watcher's Qt parent and deletes it. Since home is declared after api,
        // the watcher goes before the api it points to.
        auto *watcher = new IncomingCallWatcher([raw] { HomeContext c; c.api = raw; return c; }, raw, &home);
        watcher->start();
        QDialog *ringing = waitForDialog(QStringLiteral("Incoming call"), 5000);
        QVERIFY(ringing);
        QCOMPARE(shown<QLabel>(ringing, QStringLiteral("incomingCallText"))->text(), QStringLiteral("A colleague is calling you"));
        QVERIFY(watcher->isBusy());
        watcher->start(); // polls while busy return at once
        QTest::qWait(200);
        QCOMPARE(backend.requestsTo("GET", "/api/site-chat/calls/incoming").size(), 1);
        // The first sound comes one ring interval after the dialog opens, not together with it.
        QCOMPARE(sound->plays, 0);
        QTRY_COMPARE_WITH_TIMEOUT(sound->plays, 1, IncomingCallWatcher::kRingMs + 1500);
        clickAsUser(dialogButton(ringing, QStringLiteral("Decline")));
        QTRY_COMPARE(statusesSent(backend, "/api/site-chat/calls/0"), QList<QString>({QStringLiteral("declined")}));
        // More than one ring may have sounded by now, so the later check compares with this count
        // and not with 1.
        const int rang = sound->plays;
        QTest::qWait(IncomingCallWatcher::kRingMs + 300);
        QCOMPARE(sound->plays, rang); // the ring stops with the dialog
        QTRY_VERIFY(!watcher->isBusy());

        // The same call offered on two more polls never rings again.
        watcher->start();
        watcher->start();
        // One request from the first stage plus the two just started make 3. The comparison is "at
        // least" so that a further poll does no harm.
        QTRY_VERIFY(backend.requestsTo("GET", "/api/site-chat/calls/incoming").size() >= 3);
        QTest::qWait(200);
        QVERIFY(!dialogTitled(QStringLiteral("Incoming call")));

        // A new call is answered: the call panel opens on it and the watcher sends no decline.
        backend.clearScripts();
        // The different id is what lets this call ring after C1's like has been dealt with; it
        // also carries an offer, without which answering would fail.
        json::object next = j(R"({"id": "C20", "caller_name": "Dr Okello"})").as_object();
        next["offer"] = offerText().toStdString();
        backend.reply("GET", "/api/site-chat/calls/incoming", 200, next);
        backend.reply("PATCH", "/api/site-chat/calls/C20", 200, j(R"({"id": "C20"})"));
        // The first poll of the answered call already reports its end, which is what later frees
        // the watcher.
        backend.reply("GET", "/api/site-chat/calls/C20/signal", 200, j(R"({"status": "ended"})"));
        watcher->start();
        ringing = waitForDialog(QStringLiteral("Incoming call"), 5000);
        QVERIFY(ringing);
        QCOMPARE(shown<QLabel>(ringing, QStringLiteral("incomingCallText"))->text(), QStringLiteral("Dr Okello is calling you"));
        clickAsUser(dialogButton(ringing, QStringLiteral("Answer")));
        QDialog *call = waitForDialog(QStringLiteral("Call"), 5000);
        QVERIFY(call);
        QTRY_COMPARE(statusesSent(backend, "/api/site-chat/calls/C20"), QList<QString>({QStringLiteral("active")}));
        QVERIFY(watcher->isBusy()); // busy for the whole call
        // Allows one poll to learn of the end, plus time for the call window to show its result
        // and close.
        QTRY_VERIFY_WITH_TIMEOUT(!watcher->isBusy(), kPoll + 2000); // the caller hung up
        // Still a single "active": the caller ended the call, so neither a hang-up nor a decline
        // may follow.
        QCOMPARE(statusesSent(backend, "/api/site-chat/calls/C20"), QList<QString>({QStringLiteral("active")}));
    }

private:
    // Not deleted by this class; init() sets it again for each row.
    FakeRealtimeMedia *m_media = nullptr;
};

// The class has Q_OBJECT and is defined in a .cpp file, so the generated .moc has to be included
// here, after the definition.
QTEST_MAIN(StaffCallsTest)
#include "tst_staff_calls.moc"
