// The GStreamer media stack: two stacks in one process call each other over loopback, with a
// relay standing in for the backend's signalling; and the settings it reads.

#include "host/media/gst_media.h"
#include "host/media/media_settings.h"
#include "host/media/sdp_lines.h"
#include "support/settle.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <limits>
#include <memory>

namespace {

// Turns a pending operation into a task that settle() can run. The operation is taken by value, so
// the coroutine's own frame keeps it alive while it is suspended.
template<typename T>
QCoro::Task<T> awaited(Pending<T> pending)
{
    co_return co_await pending;
}

// Awaits an operation of the stack; fails the test (with the stack's message) unless it succeeded.
template<typename T>
T done(Pending<T> pending, const char *what)
{
    auto result = settle(awaited(std::move(pending)), 10000);
    // Failures here end the whole test program through qFatal: QVERIFY and QCOMPARE leave with a
    // plain return, which a function that must return a T cannot do.
    if (!result.finished)
        qFatal("%s did not finish", what);
    if (auto error = result.template errorAs<MediaError>())
        qFatal("%s failed: %s", what, qUtf8Printable(error->message));
    // Catches a failure that is not a MediaError, so the dereference below always has a value.
    if (!result.value)
        qFatal("%s failed", what);
    return *result.value;
}

// The counterpart of done() for steps that may fail: an empty string means success, otherwise the
// stack's message comes back for comparison. A timeout and a foreign error get texts of their own,
// so neither passes for success.
template<typename T>
QString failureOf(Pending<T> pending)
{
    auto result = settle(awaited(std::move(pending)), 10000);
    if (!result.finished)
        return QStringLiteral("<did not finish>");
    if (auto error = result.template errorAs<MediaError>())
        return error->message;
    return result.error ? QStringLiteral("<another failure>") : QString();
}

// Fills the settings in directly instead of through MediaSettings::load, so the VELTORA_MEDIA_*
// variables do not shape them here. Fields not set below keep their defaults.
MediaSettings onThisMachine(MediaSettings::Capture capture, MediaSettings::Output output)
{
    MediaSettings s;
    s.capture = capture;
    s.output = output;
    s.localAddresses = {QStringLiteral("127.0.0.1")}; // nothing leaves the machine
    return s;
}

// One computer of the call: its stack, its microphone, its connection and what arrived.
struct Side
{
    explicit Side(const MediaSettings &settings) : media(std::make_unique<GstRealtimeMedia>(settings)) {}

    // Declared first and so destroyed last, after the renderer, connection and microphone that
    // were made from it.
    std::unique_ptr<GstRealtimeMedia> media;
    std::shared_ptr<MediaStream> microphone;
    std::shared_ptr<PeerConnection> peer;
    std::shared_ptr<AudioRenderer> renderer;
    // Only ever appended to, since `relayed` is an index into it and the loopback test reads the
    // whole list again after the call is up.
    QList<IceCandidate> gathered;
    bool gatheringEnded = false;
    // How many of `gathered` have been handed over. With 3 gathered and 1 relayed, the next
    // relay() sends the entries at 1 and 2.
    qsizetype relayed = 0;
    QStringList refused; // the colleague's candidates this side would not take
    int trackEvents = 0;
    // Starts at minus infinity so that "above -40" cannot hold before a first report. "Below -70"
    // would hold at once, so a test must wait for the tone before it waits for silence.
    double lastLevel = -std::numeric_limits<double>::infinity();

    // Makes this side ready to negotiate. The track is added and the handlers are set before any
    // offer or answer exists, so the audio is part of the description and no early candidate or
    // track event is missed. The handlers capture `this`, so a Side must stay where it is once
    // opened.
    void open()
    {
        renderer = media->createAudioRenderer();
        done(renderer->prepare(), "preparing the renderer");
        microphone = done(media->getUserAudio(), "opening the microphone");
        peer = media->createPeerConnection(media->configuration());
        for (const auto &track : microphone->tracks())
            peer->addTrack(track, microphone);
        // A call without a candidate marks the end of gathering; it is noted and not relayed.
        peer->setIceCandidateHandler([this](const IceCandidate &c) {
            if (c.candidate)
                gathered.append(c);
            else
                gatheringEnded = true;
        });
        // The event is counted even when it brings no stream, so a count above zero alone does not
        // prove that anything was attached.
        peer->setTrackHandler([this](const QList<std::shared_ptr<MediaStream>> &streams) {
            ++trackEvents;
            if (!streams.isEmpty())
                renderer->attach(streams.first());
        });
        media->setLevelHandler([this](double decibels) { lastLevel = decibels; });
    }
};

// The backend's part: each side's candidates reach the other once it has the remote
// description. `byMidOnly` drops the line index, as a peer that sends only sdpMid would.
void relay(Side &from, Side &to, bool byMidOnly)
{
    // Without a remote description the other side has no media lines to match a candidate to.
    // Nothing is lost by returning: `relayed` stays put and a later tick sends the backlog.
    if (!to.peer || !to.peer->remoteDescription())
        return;
    while (from.relayed < from.gathered.size()) {
        // The index moves on before the wait below, so a relay() entered again from the timer
        // meanwhile would not send this candidate twice. The copy also stays valid if `gathered`
        // grows.
        IceCandidate c = from.gathered.at(from.relayed++);
        // Only the copy loses its index; the entry in `gathered` keeps it for the test's later
        // check.
        if (byMidOnly)
            c.sdpMLineIndex.reset();
        // A refusal is recorded and the loop goes on, so one bad candidate does not hold back the
        // rest; the test compares the list with an empty one.
        if (const QString refused = failureOf(to.peer->addIceCandidate(c)); !refused.isEmpty())
            to.refused.append(refused);
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The settings and SDP tests need no connection;
// the last two drive real stacks.
class TestGstMedia : public QObject
{
    Q_OBJECT

private slots:
    // Runs first; if it fails, Qt Test skips the other tests, so a machine without a usable
    // GStreamer reports that one reason instead of a string of timeouts.
    void initTestCase()
    {
        GstRealtimeMedia probe(onThisMachine(MediaSettings::Capture::TestTone, MediaSettings::Output::LevelMeter));
        QVERIFY2(probe.isAvailable(), qPrintable(probe.unavailableReason()));
    }

    void settingsReadFileAndEnvironment_data()
    {
        QTest::addColumn<QVariantMap>("file");
        QTest::addColumn<QVariantMap>("environment"); // a null value unsets the variable
        QTest::addColumn<QStringList>("stunUrls");
        QTest::addColumn<int>("capture");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("output");
        QTest::addColumn<QStringList>("local");

        const QStringList ours = {QStringLiteral("stun:stun.l.google.com:19302"), QStringLiteral("stun:stun1.l.google.com:19302")};
        const int mic = int(MediaSettings::Capture::Microphone), tone = int(MediaSettings::Capture::TestTone);
        const int speaker = int(MediaSettings::Output::Speaker), meter = int(MediaSettings::Output::LevelMeter);
        QTest::newRow("nothing set: our STUN pair, microphone, speaker, every address")
            << QVariantMap() << QVariantMap() << ours << mic << QString() << speaker << QStringList();
        // The first server gains :19302, while the bracketed address keeps its own 3478 and its
        // inner colons are not taken for a port. "Level" also shows that case does not matter.
        QTest::newRow("file values, ports added where missing, IPv6 in brackets")
            << QVariantMap{{"media/stunServers", "stun.example.test, [2001:db8::1]:3478"},
                           {"media/capture", "tone"},
                           {"media/output", "Level"},
                           {"media/localAddresses", "127.0.0.1,10.0.0.5"}}
            << QVariantMap()
            << QStringList{"stun:stun.example.test:19302", "stun:[2001:db8::1]:3478"} << tone << QString() << meter
            << QStringList{"127.0.0.1", "10.0.0.5"};
        // A variable that is set but empty overrides the file, unlike one that is unset: the
        // file's server is dropped and the default pair does not return. The spaces around the
        // address are trimmed.
        QTest::newRow("environment wins, an empty STUN variable means none")
            << QVariantMap{{"media/stunServers", "stun.example.test"}, {"media/capture", "tone"}}
            << QVariantMap{{"VELTORA_MEDIA_STUN", ""},
                           {"VELTORA_MEDIA_CAPTURE", "microphone"},
                           {"VELTORA_MEDIA_CAPTURE_DEVICE", "alsa_input.usb-headset"},
                           {"VELTORA_MEDIA_LOCAL_ADDRESSES", " 127.0.0.1 "}}
            << QStringList() << mic << "alsa_input.usb-headset" << speaker << QStringList{"127.0.0.1"};
        // Of the three servers c.test is dropped, and b.test gains the default port. "loud" and
        // "headphones" fall back to microphone and speaker.
        QTest::newRow("only two servers kept, unknown words keep the defaults")
            << QVariantMap{{"media/capture", "loud"}, {"media/output", "headphones"}}
            << QVariantMap{{"VELTORA_MEDIA_STUN", "a.test:1,b.test,c.test"}}
            << QStringList{"stun:a.test:1", "stun:b.test:19302"} << mic << QString() << speaker << QStringList();
    }

    void settingsReadFileAndEnvironment()
    {
        QFETCH(QVariantMap, file);
        QFETCH(QVariantMap, environment);
        const char *variables[] = {"VELTORA_MEDIA_STUN", "VELTORA_MEDIA_CAPTURE", "VELTORA_MEDIA_CAPTURE_DEVICE",
                                   "VELTORA_MEDIA_OUTPUT", "VELTORA_MEDIA_LOCAL_ADDRESSES"};
        // Each variable is set or cleared for each row, so neither the shell's environment nor an
        // earlier row can decide the result.
        for (const char *variable : variables) {
            if (environment.contains(QLatin1String(variable)))
                qputenv(variable, environment.value(QLatin1String(variable)).toString().toUtf8());
            else
                qunsetenv(variable);
        }
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("media.ini")), QSettings::IniFormat);
        for (auto it = file.cbegin(); it != file.cend(); ++it)
            settings.setValue(it.key(), it.value());
        const MediaSettings s = MediaSettings::load(settings);
        // Cleared before the checks, because a failing QTEST returns at once and would leave the
        // variables set for later tests.
        for (const char *variable : variables)
            qunsetenv(variable);

        QTEST(s.stunUrls(), "stunUrls");
        QTEST(int(s.capture), "capture");
        QTEST(s.captureDevice, "device");
        QTEST(int(s.output), "output");
        QTEST(s.localAddresses, "local");
    }

    void oneStunServerChosen_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QVariantMap>("resolves");
        QTest::addColumn<QString>("chosen");
        const QStringList two = {"stun:a.test:19302", "stun:b.test:3478"};
        QTest::newRow("first resolves") << two << QVariantMap{{"a.test", true}, {"b.test", true}} << "stun://a.test:19302";
        // An unknown host counts as usable; only a lookup known to have failed rules a server out.
        QTest::newRow("first not looked up yet") << two << QVariantMap() << "stun://a.test:19302";
        // b.test is absent here, so the fallback too is taken without waiting for its lookup.
        QTest::newRow("first fails: the second") << two << QVariantMap{{"a.test", false}} << "stun://b.test:3478";
        QTest::newRow("both fail: none") << two << QVariantMap{{"a.test", false}, {"b.test", false}} << "";
        QTest::newRow("none set") << QStringList() << QVariantMap() << "";
        // The lookup result is keyed by the bare address, while the URL keeps the brackets.
        QTest::newRow("IPv6 literal") << QStringList{"stun:[2001:db8::1]:3478"} << QVariantMap{{"2001:db8::1", true}}
                                      << "stun://[2001:db8::1]:3478";
    }

    void oneStunServerChosen()
    {
        QFETCH(QStringList, urls);
        QFETCH(QVariantMap, resolves);
        QHash<QString, bool> known;
        for (auto it = resolves.cbegin(); it != resolves.cend(); ++it)
            known.insert(it.key(), it.value().toBool());
        QTEST(MediaSettings::stunServerFor(urls, known), "chosen");
    }

    void mediaLinesByIndexAndMid()
    {
        const QString sdp = QStringLiteral("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\na=group:BUNDLE audio0 data1\r\n"
                                           "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio0\r\na=sendrecv\r\n"
                                           "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                                           "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:data1\r\n");
        // The video line has no mid and yields an empty entry, which keeps positions equal to line
        // indexes: data1 stays at 2.
        QCOMPARE(SdpLines::mids(sdp), (QStringList{"audio0", "", "data1"}));
        QCOMPARE(SdpLines::midOfLine(sdp, 0), std::optional<QString>("audio0"));
        QCOMPARE(SdpLines::midOfLine(sdp, 1), std::nullopt); // a line without a mid
        // The lines are 0 to 2, so 3 is past the end and gives no mid.
        QCOMPARE(SdpLines::midOfLine(sdp, 3), std::nullopt);
        QCOMPARE(SdpLines::lineOfMid(sdp, "data1"), std::optional<int>(2));
        QCOMPARE(SdpLines::lineOfMid(sdp, "audio0"), std::optional<int>(0));
        QCOMPARE(SdpLines::lineOfMid(sdp, ""), std::nullopt); // never the line without a mid
        // "video" is the media type on the m= line, not a mid, so it must not match.
        QCOMPARE(SdpLines::lineOfMid(sdp, "video"), std::nullopt);
        // The session's own a= lines before the first m= belong to no line.
        QCOMPARE(SdpLines::mids(QStringLiteral("v=0\na=mid:early\nm=audio 9 RTP/AVP 0\n")), QStringList{""});
    }

    // Offer, answer and candidates through the relay on loopback: the tone arrives, the track
    // event hands over the colleague's stream, the level meter hears it, and mute silences it.
    void callOverLoopbackCarriesTheToneAndMuteSilencesIt()
    {
        Side caller(onThisMachine(MediaSettings::Capture::TestTone, MediaSettings::Output::LevelMeter));
        Side callee(onThisMachine(MediaSettings::Capture::TestTone, MediaSettings::Output::LevelMeter));
        caller.open();
        callee.open();
        // Declared after both sides and so destroyed before them, since its handler refers to
        // them.
        QTimer relaying;
        QObject::connect(&relaying, &QTimer::timeout, [&] {
            // One direction sends the mid alone and the other sends both, so a single call covers
            // both ways of finding the line.
            relay(caller, callee, /*byMidOnly=*/true);
            relay(callee, caller, /*byMidOnly=*/false);
        });
        // Can start before the offer exists, because relay() holds candidates back until the
        // receiver has its remote description.
        relaying.start(20);

        const SessionDescription offer = done(caller.peer->createOffer(), "the offer");
        QCOMPARE(offer.type, "offer");
        QVERIFY(offer.sdp.contains("OPUS/48000", Qt::CaseInsensitive));
        QVERIFY(offer.sdp.contains("a=fingerprint:")); // DTLS-SRTP
        done(caller.peer->setLocalDescription(offer), "setting the offer");
        // Setting the local offer must not show up as a remote description, which relay() takes as
        // its sign to start sending.
        QCOMPARE(caller.peer->remoteDescription(), std::nullopt);

        done(callee.peer->setRemoteDescription(offer), "taking the offer");
        const SessionDescription answer = done(callee.peer->createAnswer(), "the answer");
        QCOMPARE(answer.type, "answer");
        done(callee.peer->setLocalDescription(answer), "setting the answer");
        done(caller.peer->setRemoteDescription(answer), "taking the answer");
        QCOMPARE(caller.peer->remoteDescription()->sdp, answer.sdp);

        // The QTRY macros keep the event loop running, which lets the relay timer fire while the
        // connection is still forming.
        QTRY_VERIFY_WITH_TIMEOUT(callee.trackEvents > 0 && caller.trackEvents > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(callee.lastLevel > -40, 10000);
        QCOMPARE(callee.refused, QStringList()); // found their lines by sdpMid alone
        QCOMPARE(caller.refused, QStringList());

        // Each candidate names its line both ways, and only the loopback address is offered.
        QVERIFY(!caller.gathered.isEmpty());
        for (const IceCandidate &c : std::as_const(caller.gathered)) {
            // The index the candidate carries must lead, through the offer's own text, to the same
            // mid it names.
            QCOMPARE(c.sdpMid, SdpLines::midOfLine(offer.sdp, *c.sdpMLineIndex));
            QVERIFY(c.sdpMid && !c.sdpMid->isEmpty());
            QVERIFY2(c.candidate->contains(" 127.0.0.1 "), qPrintable(*c.candidate));
        }

        // Disabling, unlike stopping, can be undone, which the next steps rely on. The gap between
        // -70 and -40 keeps a level in between from counting as either silence or tone.
        caller.microphone->tracks().first()->setEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(callee.lastLevel < -70, 10000);
        caller.microphone->tracks().first()->setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(callee.lastLevel > -40, 10000);

        // Closed, the connection calls nothing more, though GStreamer may still have been busy.
        const int tracks = callee.trackEvents;
        const qsizetype candidates = callee.gathered.size();
        // A marker written by the test: any level report after the close would overwrite it.
        callee.lastLevel = 1;
        callee.peer->close();
        // A second close must do no harm.
        callee.peer->close();
        // Gives callbacks already queued time to arrive, so the comparisons below can catch them.
        QTest::qWait(300);
        QCOMPARE(callee.lastLevel, 1.0);
        QCOMPARE(callee.trackEvents, tracks);
        QCOMPARE(callee.gathered.size(), candidates);
        caller.microphone->tracks().first()->stop();
        caller.peer->close();
    }

    void failuresCarryAMessageAndNeverHang()
    {
        // A capture device that no machine has.
        MediaSettings missing = onThisMachine(MediaSettings::Capture::Microphone, MediaSettings::Output::LevelMeter);
        missing.captureDevice = QStringLiteral("veltora-no-such-microphone");
        GstRealtimeMedia noMicrophone(missing);
        const QString noDevice = failureOf(noMicrophone.getUserAudio());
        // The prefix is exactly 31 characters long, so a longer text means that a reason follows
        // it.
        QVERIFY2(noDevice.startsWith("No microphone could be opened: ") && noDevice.size() > 31, qPrintable(noDevice));

        GstRealtimeMedia media(onThisMachine(MediaSettings::Capture::TestTone, MediaSettings::Output::LevelMeter));
        auto peer = media.createPeerConnection(media.configuration());
        // An answer needs the caller's offer (an incoming call without one cannot be answered).
        QCOMPARE(failureOf(peer->createAnswer()), "Cannot create an answer without a remote offer");
        QCOMPARE(failureOf(peer->setRemoteDescription({"offer", "not a description"})),
                 "The session description could not be read");
        // The unreadable offer must leave no trace, or the connection would seem to have a remote
        // description.
        QCOMPARE(peer->remoteDescription(), std::nullopt);
        QCOMPARE(failureOf(peer->setRemoteDescription({"pranswer", "v=0"})), "Unknown description type: pranswer");
        // Names a mid that does not exist and gives no line index, so there is nothing to place
        // the candidate by.
        QCOMPARE(failureOf(peer->addIceCandidate({"candidate:1 1 UDP 1 127.0.0.1 9 typ host", "nowhere", std::nullopt})),
                 "The candidate could not be used");

        // An operation under way when the connection closes fails instead of waiting for ever.
        Pending<SessionDescription> offer = peer->createOffer();
        // The offer is still held unawaited at this point; awaiting it afterwards must give the
        // failure, not hang.
        peer->close();
        QCOMPARE(failureOf(offer), "The call's connection was closed");
        // An operation begun after the close has its own wording, "is closed", against "was
        // closed" for the one that was interrupted.
        QCOMPARE(failureOf(peer->createOffer()), "The call's connection is closed");
    }
};

// Runs the tests under a QCoreApplication: the timers and waits need an event loop, but no test
// needs a display.
QTEST_GUILESS_MAIN(TestGstMedia)
#include "tst_gst_media.moc"
