/*
 * Carries a call's audio through GStreamer's webrtcbin behind the media interfaces.
 * GstRealtimeMedia makes the streams, connections and renderers, and its connections and renderers
 * share one Shared state. Captured audio runs from a GstLocalTrack's source through the Opus chain
 * that GstPeer::addTrack() builds; received audio gets a decoding branch whose volume element, the
 * gate, stays muted until a GstAudioRenderer takes the stream. Each negotiation request is stored
 * under a number, and its reply travels from a GStreamer thread through Link::post() to the UI
 * thread, which settles it. The first description or candidate starts the pipeline, and close()
 * ends it for good.
 */
#include "gst_media.h"

#include "core/worker.h"
#include "sdp_lines.h"

// The level element reports through GValueArray, which GLib marks deprecated without a successor
// that the element uses.
#define GLIB_DISABLE_DEPRECATION_WARNINGS
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QCoreApplication>
#include <QHash>
#include <QHostInfo>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QtDebug>

#include <mutex>

namespace {

// The payloader stamps this number on the packets and the caps in addTrack() announce it, so both
// must use the same value.
constexpr int kOpusPayload = 111;

// Every element a call needs; the first one missing is named in the message.
const char *const kRequiredElements[] = {
    "webrtcbin",  "nicesrc",      "nicesink",     "dtlssrtpenc", "srtpenc",      "opusenc", "opusdec",
    "rtpopuspay", "rtpopusdepay", "audioconvert", "audioresample", "volume",     "level",   "audiotestsrc",
    "pulsesrc",   "autoaudiosink", "fakesink",    "queue",       "capsfilter",
};

// Only reads the error, so the caller still has to clear it. A null error, or one without a
// message, gives the fallback text.
QString gstErrorText(GError *error, const char *fallback)
{
    return error && error->message ? QString::fromUtf8(error->message) : QString::fromUtf8(fallback);
}

// The microphone: the named PulseAudio source (PipeWire serves the same), or the system's
// default one. Not autoaudiosrc: on a computer without a microphone it opens a silent stand-in
// rather than failing, and the call would carry nothing without saying why.
GstElement *makeMicrophone(const QString &device)
{
    // Null when the plugin is absent. The new element belongs to nobody yet: a bin takes it over
    // when it is added, and a caller that gives up before that must unref it.
    GstElement *source = gst_element_factory_make("pulsesrc", nullptr);
    if (source && !device.isEmpty())
        g_object_set(source, "device", device.toUtf8().constData(), nullptr);
    return source;
}

// Opens the microphone and lets it go again, so a missing device fails the call before any
// connection is made. Runs on a worker: a sound server can take a moment to answer.
QString probeMicrophone(const QString &device)
{
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = makeMicrophone(device);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    // Nothing is in the pipeline yet, so unreferencing the pipeline would not free these two. Each
    // one that was made has to go by hand.
    if (!source || !sink) {
        if (source)
            gst_object_unref(source);
        if (sink)
            gst_object_unref(sink);
        gst_object_unref(pipeline);
        return QStringLiteral("No microphone could be opened: the capture elements are not installed");
    }
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    gst_element_link(source, sink);
    // PAUSED is enough to open the device. A live source normally answers NO_PREROLL, which passes
    // as success below; an ASYNC answer is waited for, at most five seconds.
    GstStateChangeReturn result = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (result == GST_STATE_CHANGE_ASYNC)
        result = gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
    QString error;
    GstBus *bus = gst_element_get_bus(pipeline);
    // An error on the bus comes first because it can say what went wrong. Without one, a failed
    // change, or one still ASYNC after the wait, gets the general text.
    if (GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError *gerror = nullptr;
        gst_message_parse_error(message, &gerror, nullptr);
        error = gstErrorText(gerror, "the device did not open");
        g_clear_error(&gerror);
        gst_message_unref(message);
    } else if (result == GST_STATE_CHANGE_FAILURE || result == GST_STATE_CHANGE_ASYNC) {
        error = QStringLiteral("the device did not open");
    }
    gst_object_unref(bus);
    // An element must be in NULL before its last reference goes. This also frees the device for
    // the separate source that addTrack() makes later.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return error.isEmpty() ? QString() : QStringLiteral("No microphone could be opened: ") + error;
}

// Starts as a mere choice of capture and device, without any elements, so a worker thread can
// create it. Enabling, disabling or stopping it before a connection takes it only sets the flags,
// which attach() then applies.
class GstLocalTrack final : public MediaTrack
{
public:
    GstLocalTrack(MediaSettings::Capture capture, QString device) : capture(capture), device(std::move(device)) {}
    ~GstLocalTrack() override
    {
        if (m_source)
            gst_object_unref(m_source);
        if (m_volume)
            gst_object_unref(m_volume);
    }

    const MediaSettings::Capture capture;
    const QString device;

    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override
    {
        m_enabled = enabled;
        applyMute();
    }
    void stop() override
    {
        // Stopping is final: nothing clears the flag, and applyMute() checks it, so a later
        // setEnabled(true) leaves the track muted.
        if (std::exchange(m_stopped, true))
            return;
        applyMute();
        // Lets the device go now; the rest of the connection stays until it is closed.
        if (m_source) {
            // The lock keeps the source out of the pipeline's own state changes. Without it, the
            // next change of the whole pipeline could open the device again.
            gst_element_set_locked_state(m_source, TRUE);
            gst_element_set_state(m_source, GST_STATE_NULL);
        }
    }
    bool stopped() const { return m_stopped; }

    // The elements of the connection this track feeds.
    void attach(GstElement *source, GstElement *volume)
    {
        // The track takes its own references, so it can still mute or stop these elements after
        // the connection has dropped its pipeline.
        m_source = GST_ELEMENT(gst_object_ref(source));
        m_volume = GST_ELEMENT(gst_object_ref(volume));
        applyMute();
    }

private:
    void applyMute()
    {
        // Enabled and not stopped gives mute FALSE; either disabled or stopped gives TRUE. Before
        // attach() there is no element to set, and attach() calls this again.
        if (m_volume)
            g_object_set(m_volume, "mute", gboolean(!m_enabled || m_stopped), nullptr);
    }

    bool m_enabled = true;
    bool m_stopped = false;
    GstElement *m_source = nullptr;
    GstElement *m_volume = nullptr;
};

// Wraps the one captured track that getUserAudio() hands out.
class GstLocalStream final : public MediaStream
{
public:
    explicit GstLocalStream(std::shared_ptr<MediaTrack> track) { m_tracks.append(std::move(track)); }
    QList<std::shared_ptr<MediaTrack>> tracks() const override { return m_tracks; }

private:
    QList<std::shared_ptr<MediaTrack>> m_tracks;
};

// The colleague's audio: it plays only while a renderer holds it (the gate is muted till then).
class GstRemoteTrack final : public MediaTrack
{
public:
    // Holds its own reference to the gate, so the switches below stay usable after the connection
    // and its pipeline are gone.
    explicit GstRemoteTrack(GstElement *gate) : m_gate(GST_ELEMENT(gst_object_ref(gate))) {}
    ~GstRemoteTrack() override { gst_object_unref(m_gate); }

    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override
    {
        m_enabled = enabled;
        apply();
    }
    void stop() override
    {
        // No method clears this, so the track stays silent even if it is enabled or rendered
        // again.
        m_stopped = true;
        apply();
    }
    void setRendered(bool rendered)
    {
        m_rendered = rendered;
        apply();
    }

private:
    // All three conditions must hold for sound: rendered, enabled and not stopped give mute FALSE.
    // A new track is enabled but not rendered, so it gives TRUE, the same as the gate's starting
    // value in onPadAdded().
    void apply() { g_object_set(m_gate, "mute", gboolean(!(m_rendered && m_enabled && !m_stopped)), nullptr); }

    GstElement *m_gate;
    bool m_enabled = true;
    bool m_stopped = false;
    bool m_rendered = false;
};

class GstRemoteStream final : public MediaStream
{
public:
    explicit GstRemoteStream(GstElement *gate) : m_track(std::make_shared<GstRemoteTrack>(gate)) {}
    QList<std::shared_ptr<MediaTrack>> tracks() const override { return {m_track}; }
    void setRendered(bool rendered) { m_track->setRendered(rendered); }

private:
    std::shared_ptr<GstRemoteTrack> m_track;
};

} // namespace

// State common to the media object and the connections and renderers it makes. They hold it by
// shared pointer, so it lasts until the last of them goes, even after the GstRealtimeMedia itself.
struct GstRealtimeMedia::Shared
{
    // GStreamer starts at the first call rather than with the program (its first start scans
    // every plugin). Empty when every element a call needs is there.
    const QString &unavailable()
    {
        // The check runs once and its answer is kept for the life of this object; an element
        // installed later is not noticed.
        if (std::exchange(started, true))
            return missing;
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            missing = QStringLiteral("GStreamer did not start: ") + gstErrorText(error, "unknown failure");
            g_clear_error(&error);
        }
        // If GStreamer itself did not start, the message is already set and the loop ends before
        // its first lookup.
        for (const char *name : kRequiredElements) {
            if (!missing.isEmpty())
                break;
            // The lookup returns a reference that must be given back; only the factory's presence
            // matters here, and no element is made.
            if (GstElementFactory *factory = gst_element_factory_find(name))
                gst_object_unref(factory);
            else
                missing = QStringLiteral("The GStreamer element %1 is not installed").arg(QLatin1String(name));
        }
        if (!missing.isEmpty())
            qWarning("media: staff calls have no audio: %s", qUtf8Printable(missing));
        return missing;
    }

    MediaSettings settings;
    bool started = false;
    QString missing;
    // Looked up at every measurement in GstPeer::level(), so a handler set during a call takes
    // effect from the next one.
    std::function<void(double)> levelHandler;
    // STUN hosts known not to resolve (looked up once at start, off the UI thread).
    QHash<QString, bool> resolves;
    // Context for the host lookups: their results arrive on its thread, and they are dropped once
    // it is destroyed.
    QObject anchor;
};

namespace {

// What a connection's GStreamer callbacks reach it through. They run on GStreamer's threads:
// each hands its work to the UI thread through post(), which does nothing once the connection
// has closed, and the anchor object drops what is still queued when the connection goes.
class GstPeer;
// Shared by the peer and each registered callback, so it can outlive the peer. The peer pointer is
// therefore used only inside work queued for the anchor, which is a member of that same peer.
struct Link
{
    std::mutex mutex;
    QObject *anchor = nullptr;
    GstPeer *peer = nullptr;
    MediaSettings::Output output = MediaSettings::Output::Speaker;
    QString lastError;

    void post(std::function<void(GstPeer *)> work)
    {
        // Held while queueing, so close() cannot clear the anchor between the check and the call.
        // The work itself runs later, on the anchor's thread and without this lock.
        std::lock_guard lock(mutex);
        if (!anchor)
            return;
        QMetaObject::invokeMethod(
            anchor, [peer = peer, work = std::move(work)] { work(peer); }, Qt::QueuedConnection);
    }
    void close()
    {
        // Once this returns, no new work can be queued. Work queued earlier still runs if the peer
        // is alive, which is why the peer's handlers check m_closed themselves.
        std::lock_guard lock(mutex);
        anchor = nullptr;
    }
    // Kept beside the posted messages because run() needs the cause at once, before the event loop
    // has a chance to deliver anything.
    void noteError(const QString &text)
    {
        std::lock_guard lock(mutex);
        lastError = text;
    }
    QString error()
    {
        std::lock_guard lock(mutex);
        return lastError;
    }
};

using LinkRef = std::shared_ptr<Link>;

// GLib wants one signature for a signal's closure and another for other data, so two functions
// free the same thing: the heap copy of the LinkRef made at registration.
void releaseLink(gpointer data, GClosure *) { delete static_cast<LinkRef *>(data); }
void releaseLinkNotify(gpointer data) { delete static_cast<LinkRef *>(data); }
LinkRef &linkOf(gpointer data) { return *static_cast<LinkRef *>(data); }

// What a wait ends with. An empty error means success; the description is filled only for a
// created offer or answer.
struct Outcome
{
    QString error;
    std::optional<SessionDescription> description;
};

// A promise's context: which wait it settles and which field of the reply it reads.
struct Reply
{
    LinkRef link;
    quint64 id = 0;
    const char *field = nullptr; // "offer", "answer", or none
};

// One connection of a call. Its public methods belong on the UI thread; the static callbacks near
// the end run on GStreamer's threads and reach the object only through the link.
class GstPeer final : public PeerConnection
{
public:
    GstPeer(std::shared_ptr<GstRealtimeMedia::Shared> shared, const QString &stunServer)
        : m_shared(std::move(shared)), m_link(std::make_shared<Link>())
    {
        m_pipeline = gst_pipeline_new("call");
        m_webrtc = gst_element_factory_make("webrtcbin", "webrtc");
        // The destructor does not run when a constructor throws, so whichever half was made is
        // released here.
        if (!m_pipeline || !m_webrtc) {
            if (m_pipeline)
                gst_object_unref(m_pipeline);
            if (m_webrtc)
                gst_object_unref(m_webrtc);
            throw MediaError(QStringLiteral("The call's connection could not be made: webrtcbin is not installed"));
        }
        gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
        g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
        if (!stunServer.isEmpty())
            g_object_set(m_webrtc, "stun-server", stunServer.toUtf8().constData(), nullptr);
        addLocalAddresses(m_shared->settings.localAddresses);

        // The link is filled before any signal is connected, so no callback can find it half set.
        // This is also why onPadAdded() may read the output without the lock.
        m_link->anchor = &m_anchor;
        m_link->peer = this;
        m_link->output = m_shared->settings.output;
        connect("on-ice-candidate", G_CALLBACK(&GstPeer::onIceCandidate));
        connect("notify::ice-gathering-state", G_CALLBACK(&GstPeer::onGatheringState));
        connect("pad-added", G_CALLBACK(&GstPeer::onPadAdded));
        GstBus *bus = gst_element_get_bus(m_pipeline);
        // The handler runs on the thread that posts the message, so an error is noted before the
        // failing state change returns to run().
        gst_bus_set_sync_handler(bus, &GstPeer::onBusMessage, new LinkRef(m_link), releaseLinkNotify);
        gst_object_unref(bus);
    }

    ~GstPeer() override { close(); }

    void addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream>) override
    {
        // Only tracks made by getUserAudio() can be sent. Tracks of other kinds, and calls after
        // close(), are ignored without an error.
        auto local = std::dynamic_pointer_cast<GstLocalTrack>(track);
        if (!local || m_closed)
            return;
        GstElement *source = local->capture == MediaSettings::Capture::TestTone
                                 ? gst_element_factory_make("audiotestsrc", nullptr)
                                 : makeMicrophone(local->device);
        if (source && local->capture == MediaSettings::Capture::TestTone)
            g_object_set(source, "is-live", TRUE, "freq", 440.0, "volume", 0.5, nullptr);
        GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement *resample = gst_element_factory_make("audioresample", nullptr);
        // The volume sits before the encoder, so a muted track goes on sending packets of silence
        // instead of breaking off the stream.
        GstElement *volume = gst_element_factory_make("volume", nullptr);
        GstElement *queue = gst_element_factory_make("queue", nullptr);
        GstElement *encoder = gst_element_factory_make("opusenc", nullptr);
        GstElement *payloader = gst_element_factory_make("rtpopuspay", nullptr);
        GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
        GstElement *chain[] = {source, convert, resample, volume, queue, encoder, payloader, filter};
        // If one element is missing, the ones that were made are in no bin yet and must be
        // released one by one. The connection goes on without this track.
        for (GstElement *element : chain) {
            if (!element) {
                for (GstElement *made : chain)
                    if (made)
                        gst_object_unref(made);
                qWarning("media: the audio could not be sent: an element is not installed");
                return;
            }
        }
        g_object_set(payloader, "pt", kOpusPayload, nullptr);
        // These caps tell webrtcbin the codec before any audio has flowed, so an offer can
        // describe it. RTP gives Opus a 48000 clock whatever the capture rate.
        GstCaps *caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name",
                                            G_TYPE_STRING, "OPUS", "payload", G_TYPE_INT, kOpusPayload, "clock-rate",
                                            G_TYPE_INT, 48000, nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        for (GstElement *element : chain)
            gst_bin_add(GST_BIN(m_pipeline), element);
        gst_element_link_many(source, convert, resample, volume, queue, encoder, payloader, filter, nullptr);
        // Requesting the pad is what adds an audio section to the connection. The pad stays with
        // webrtcbin; only the reference is given back below.
        GstPad *sink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
        GstPad *out = gst_element_get_static_pad(filter, "src");
        if (!sink || gst_pad_link(out, sink) != GST_PAD_LINK_OK)
            qWarning("media: the audio could not be linked to the connection");
        gst_object_unref(out);
        if (sink)
            gst_object_unref(sink);
        // Applies the track's mute state before the new elements start, so a track that is already
        // disabled does not let its first audio through.
        local->attach(source, volume);
        // Elements added to a running pipeline do not follow its state by themselves. Before the
        // first run() nothing is needed, since the pipeline then starts them all.
        if (m_running)
            for (GstElement *element : chain)
                gst_element_sync_state_with_parent(element);
        m_tracks.append(local);
    }

    Pending<SessionDescription> createOffer() override { return describe("create-offer", "offer"); }

    Pending<SessionDescription> createAnswer() override
    {
        // A closed connection skips this and goes to describe(), which refuses it with the message
        // about closing.
        if (!m_closed && !m_remote) {
            Pending<SessionDescription> refused;
            refused.reject(MediaError(QStringLiteral("Cannot create an answer without a remote offer")));
            return refused;
        }
        return describe("create-answer", "answer");
    }

    Pending<MediaDone> setLocalDescription(SessionDescription description) override
    {
        // Unsettled means the request went out. Storing the text after sending is early enough:
        // candidates reach the UI thread through the queue, so localCandidate() runs after this
        // method returns.
        Pending<MediaDone> done = setDescription("set-local-description", description);
        if (!done.isSettled())
            m_localSdp = description.sdp;
        return done;
    }

    Pending<MediaDone> setRemoteDescription(SessionDescription description) override
    {
        // Settled at this point can only mean refused, and then the earlier remote description
        // stays. Otherwise the new one counts at once, before the reply, so that candidates can be
        // matched against it; m_nextId is still the number that setDescription() just took.
        Pending<MediaDone> done = setDescription("set-remote-description", description);
        if (!done.isSettled()) {
            m_remote = description;
            // A refusal forgets it, so the next poll may set the answer again.
            m_remoteWaits.insert(m_nextId);
        }
        return done;
    }

    std::optional<SessionDescription> remoteDescription() const override { return m_remote; }

    Pending<MediaDone> addIceCandidate(IceCandidate candidate) override
    {
        Pending<MediaDone> done;
        if (m_closed) {
            done.reject(MediaError(QStringLiteral("The call's connection is closed")));
            return done;
        }
        QString text = candidate.candidate.value_or(QString()).trimmed();
        if (text.isEmpty()) { // the colleague's end of candidates: nothing to add
            done.resolve({});
            return done;
        }
        // Some senders pass the whole SDP line: "a=candidate:1 1 UDP" becomes "candidate:1 1 UDP".
        if (text.startsWith(QLatin1String("a=")))
            text = text.mid(2);
        // The line index wins when both are given. The mid is only a way to find the index, and it
        // needs the remote description to look in.
        std::optional<int> line = candidate.sdpMLineIndex;
        if (!line && candidate.sdpMid && m_remote)
            line = SdpLines::lineOfMid(m_remote->sdp, *candidate.sdpMid);
        // With one mid in the remote description, index 0 passes and index 1 is refused. Without a
        // remote description the count is -1, and only the lower bound is checked.
        const qsizetype lines = m_remote ? SdpLines::mids(m_remote->sdp).size() : -1;
        if (!text.startsWith(QLatin1String("candidate:")) || !line || *line < 0 || (lines >= 0 && *line >= lines)) {
            done.reject(MediaError(QStringLiteral("The candidate could not be used")));
            return done;
        }
        if (const QString failed = run(); !failed.isEmpty()) {
            done.reject(MediaError(failed));
            return done;
        }
        // Resolving means the candidate was handed over; webrtcbin's own verdict on it is not
        // waited for.
        g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(*line), text.toUtf8().constData());
        done.resolve({});
        return done;
    }

    void setIceCandidateHandler(std::function<void(const IceCandidate &)> handler) override
    {
        m_onCandidate = std::move(handler);
    }
    void setTrackHandler(std::function<void(const QList<std::shared_ptr<MediaStream>> &)> handler) override
    {
        m_onTrack = std::move(handler);
    }

    void close() override
    {
        // The flag is set first, so a callback below that closes again returns at once, and one
        // that starts a new request is refused by run().
        if (std::exchange(m_closed, true))
            return;
        m_link->close(); // a late signal from here on finds nothing
        m_onCandidate = nullptr;
        m_onTrack = nullptr;
        // Taken out of the member before any of them is called, so a callback cannot change the
        // table while it is being walked. Every request still open ends with an error instead of
        // hanging.
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto &settle : waiting)
            settle({QStringLiteral("The call's connection was closed"), std::nullopt});
        // Going to NULL stops the streaming threads, so it comes before the handlers and the
        // pipeline are taken away.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        for (gulong id : std::as_const(m_handlers))
            g_signal_handler_disconnect(m_webrtc, id);
        m_handlers.clear();
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        // The pipeline owns webrtcbin and every element added to it, so this one release covers
        // them all; the webrtcbin pointer must not be used afterwards.
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_webrtc = nullptr;
    }

private:
    void connect(const char *signal, GCallback callback)
    {
        // Each connection gets its own heap copy of the link, which GLib frees through releaseLink
        // once the handler is gone.
        m_handlers.append(g_signal_connect_data(m_webrtc, signal, callback, new LinkRef(m_link), releaseLink, GConnectFlags(0)));
    }

    // libnice leaves loopback out when it finds the addresses itself; named ones are the only
    // ones it offers, so "127.0.0.1" keeps a call on the machine.
    void addLocalAddresses(const QStringList &addresses)
    {
        if (addresses.isEmpty())
            return;
        GObject *ice = nullptr;
        // Both the property and the signal are looked up before use, since not every webrtcbin or
        // ICE agent has them. The agent read here comes with a reference, given back at the end.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(m_webrtc), "ice-agent"))
            g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
        if (!ice || !g_signal_lookup("add-local-ip-address", G_OBJECT_TYPE(ice))) {
            qWarning("media: the ICE agent takes no local addresses; it offers what it finds");
        } else {
            for (const QString &address : addresses) {
                gboolean added = FALSE;
                g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
                if (!added)
                    qWarning("media: the local address %s was not taken", qUtf8Printable(address));
            }
        }
        if (ice)
            g_object_unref(ice);
    }

    // Starts the pipeline the first time negotiation needs it; the tracks are in by then.
    QString run()
    {
        if (m_closed)
            return QStringLiteral("The call's connection is closed");
        // The pipeline is started once. A failure is kept in m_startError, so each later request
        // is refused with the same reason instead of trying again.
        if (!m_running) {
            m_running = true;
            if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
                const QString why = m_link->error();
                m_startError = QStringLiteral("The call's audio could not start") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
            }
        }
        return m_startError;
    }

    quint64 wait(std::function<void(const Outcome &)> settle)
    {
        // Numbers start at 1 and are not reused, so a late reply cannot settle a newer request.
        const quint64 id = ++m_nextId;
        m_waiting.insert(id, std::move(settle));
        return id;
    }

    void settle(quint64 id, const Outcome &outcome)
    {
        // A refused remote description is forgotten before the waiter runs, so the waiter already
        // sees the connection without it.
        if (m_remoteWaits.remove(id) && !outcome.error.isEmpty())
            m_remote.reset();
        // Taking the entry makes each request settle at most once. A number that is unknown, or
        // was already settled by close(), gives an empty function and nothing happens.
        if (auto waiter = m_waiting.take(id))
            waiter(outcome);
    }

    Pending<SessionDescription> describe(const char *signal, const char *field)
    {
        Pending<SessionDescription> result;
        if (const QString failed = run(); !failed.isEmpty()) {
            result.reject(MediaError(failed));
            return result;
        }
        // Stored before the signal is sent, so the reply cannot arrive without a waiter.
        const quint64 id = wait([result](const Outcome &o) mutable {
            if (o.error.isEmpty() && o.description)
                result.resolve(*o.description);
            else
                result.reject(MediaError(o.error.isEmpty() ? QStringLiteral("The media stack gave no description") : o.error));
        });
        // The promise carries the link and the number rather than the peer, so a reply that comes
        // after the connection has gone does no harm. deleteReply frees them with the promise.
        GstPromise *promise = gst_promise_new_with_change_func(&GstPeer::onReply, new Reply{m_link, id, field}, deleteReply);
        g_signal_emit_by_name(m_webrtc, signal, nullptr, promise);
        return result;
    }

    Pending<MediaDone> setDescription(const char *signal, const SessionDescription &description)
    {
        Pending<MediaDone> result;
        GstWebRTCSDPType type;
        // Only these two exact spellings are accepted; other types, such as "pranswer", are
        // refused before anything is allocated.
        if (description.type == QLatin1String("offer"))
            type = GST_WEBRTC_SDP_TYPE_OFFER;
        else if (description.type == QLatin1String("answer"))
            type = GST_WEBRTC_SDP_TYPE_ANSWER;
        else {
            result.reject(MediaError(QStringLiteral("Unknown description type: ") + description.type));
            return result;
        }
        GstSDPMessage *sdp = nullptr;
        gst_sdp_message_new(&sdp);
        const QByteArray text = description.sdp.toUtf8();
        // Parsed before run(), so unreadable text does not start the pipeline. A text that parses
        // but has no media section is refused as well.
        if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), sdp) != GST_SDP_OK
            || gst_sdp_message_medias_len(sdp) == 0) {
            gst_sdp_message_free(sdp);
            result.reject(MediaError(QStringLiteral("The session description could not be read")));
            return result;
        }
        if (const QString failed = run(); !failed.isEmpty()) {
            gst_sdp_message_free(sdp);
            result.reject(MediaError(failed));
            return result;
        }
        // Takes over the parsed message, so from here only the description is freed; the exits
        // above free the message themselves.
        GstWebRTCSessionDescription *gdescription = gst_webrtc_session_description_new(type, sdp);
        const quint64 id = wait([result](const Outcome &o) mutable {
            if (o.error.isEmpty())
                result.resolve({});
            else
                result.reject(MediaError(o.error));
        });
        GstPromise *promise = gst_promise_new_with_change_func(&GstPeer::onReply, new Reply{m_link, id, nullptr}, deleteReply);
        g_signal_emit_by_name(m_webrtc, signal, gdescription, promise);
        gst_webrtc_session_description_free(gdescription);
        return result;
    }

    // A missing text marks the end of gathering and comes without a line. For a real candidate the
    // mid is looked up in the local description, because webrtcbin reports only the line number.
    void localCandidate(std::optional<int> line, std::optional<QString> text)
    {
        if (m_closed || !m_onCandidate)
            return;
        IceCandidate candidate;
        candidate.candidate = std::move(text);
        if (line) {
            candidate.sdpMLineIndex = line;
            candidate.sdpMid = SdpLines::midOfLine(m_localSdp, *line);
        }
        m_onCandidate(candidate);
    }

    void remoteTrack(GstElement *gate)
    {
        // Checked again because this may have been queued before close(). Without a handler the
        // stream is dropped and its gate stays muted.
        if (m_closed || !m_onTrack || !gate)
            return;
        auto stream = std::make_shared<GstRemoteStream>(gate);
        m_onTrack({stream});
    }

    // ---- GStreamer's threads: copy what arrived and hand it to the UI thread.

    static void deleteReply(gpointer data) { delete static_cast<Reply *>(data); }

    static void onReply(GstPromise *promise, gpointer data)
    {
        const Reply *reply = static_cast<Reply *>(data);
        Outcome outcome;
        // The promise is already settled when this runs, so the call returns its result without
        // blocking. Anything but a reply, such as an interrupted or expired promise, becomes an
        // error.
        if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
            outcome.error = QStringLiteral("The media stack gave no answer");
        } else if (const GstStructure *s = gst_promise_get_reply(promise); s && gst_structure_has_field(s, "error")) {
            GError *error = nullptr;
            gst_structure_get(s, "error", G_TYPE_ERROR, &error, nullptr);
            outcome.error = gstErrorText(error, "The media stack refused the description");
            // Setting a description has no field to read: a reply without an error, even an empty
            // one, leaves the outcome blank, which settle() passes on as success.
            g_clear_error(&error);
        } else if (reply->field) {
            GstWebRTCSessionDescription *description = nullptr;
            if (s)
                gst_structure_get(s, reply->field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
            if (description) {
                gchar *text = gst_sdp_message_as_text(description->sdp);
                // The field name doubles as the description's type: "offer" or "answer".
                outcome.description = SessionDescription{QString::fromLatin1(reply->field), QString::fromUtf8(text)};
                g_free(text);
                gst_webrtc_session_description_free(description);
            } else {
                outcome.error = QStringLiteral("The media stack gave no description");
            }
        }
        gst_promise_unref(promise);
        reply->link->post([id = reply->id, outcome](GstPeer *peer) { peer->settle(id, outcome); });
    }

    static void onIceCandidate(GstElement *, guint line, gchar *candidate, gpointer data)
    {
        // The string belongs to the signal and is gone once this returns, so it is copied before
        // the work is queued.
        linkOf(data)->post([line = int(line), text = QString::fromUtf8(candidate)](GstPeer *peer) {
            peer->localCandidate(line, text);
        });
    }

    static void onGatheringState(GstElement *webrtc, GParamSpec *, gpointer data)
    {
        // The notification carries no value, so the state is read back. The end marker goes
        // through the same queue as the candidates and therefore follows those posted before it.
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
            linkOf(data)->post([](GstPeer *peer) { peer->localCandidate(std::nullopt, std::nullopt); });
    }

    // The colleague's audio arrives: decode it into a gate (muted until a renderer takes the
    // stream) and the output the settings name. Built here, on the streaming thread, as
    // GStreamer requires; only the stream's hand-over waits for the UI thread.
    static void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
    {
        // The signal also fires for the sink pads that addTrack() requests; only source pads carry
        // incoming audio.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        const LinkRef &link = linkOf(data);
        // Both outputs have the gate before their last part, so the meter reads silence while it
        // is muted. The interval is in nanoseconds: 100000000 gives ten readings a second.
        // sync=true makes the fakesink follow the clock, as a sound card would.
        const char *description =
            link->output == MediaSettings::Output::LevelMeter
                ? "queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! volume name=gate mute=true"
                  " ! level interval=100000000 post-messages=true ! fakesink sync=true"
                : "queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! volume name=gate mute=true"
                  " ! autoaudiosink";
        GError *error = nullptr;
        // TRUE exposes the branch's unlinked end as a pad of the whole bin, which is the "sink"
        // fetched below.
        GstElement *branch = gst_parse_bin_from_description(description, TRUE, &error);
        if (!branch) {
            link->noteError(gstErrorText(error, "the audio output could not be made"));
            g_clear_error(&error);
            return;
        }
        // No parent means webrtcbin has already left its pipeline, so there is nothing to add the
        // branch to.
        GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
        if (!pipeline) {
            gst_object_unref(branch);
            return;
        }
        gst_bin_add(GST_BIN(pipeline), branch);
        // The branch must be running before the pads are linked, or the first packets would meet
        // elements that do not accept data yet.
        gst_element_sync_state_with_parent(branch);
        GstPad *in = gst_element_get_static_pad(branch, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
        // Held so that a hand-over dropped by a closed connection lets the element go too.
        std::shared_ptr<GstElement> gate(gst_bin_get_by_name(GST_BIN(branch), "gate"), gst_object_unref);
        gst_object_unref(pipeline);
        link->post([gate](GstPeer *peer) { peer->remoteTrack(gate.get()); });
    }

    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        const LinkRef &link = linkOf(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = gstErrorText(error, "the call's audio failed");
            g_clear_error(&error);
            link->noteError(text);
            link->post([text](GstPeer *) { qWarning("media: %s", qUtf8Printable(text)); });
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
            const GstStructure *s = gst_message_get_structure(message);
            // Comes from the level element, which is present only with the LevelMeter output. It
            // gives one value in decibels per channel, where 0 is full scale and quieter is
            // negative; only the first channel is passed on.
            if (s && gst_structure_has_name(s, "level")) {
                const GValue *rms = gst_structure_get_value(s, "rms");
                const GValueArray *channels = rms ? static_cast<const GValueArray *>(g_value_get_boxed(rms)) : nullptr;
                if (channels && channels->n_values > 0) {
                    const double decibels = g_value_get_double(g_value_array_get_nth(const_cast<GValueArray *>(channels), 0));
                    link->post([decibels](GstPeer *peer) { peer->level(decibels); });
                }
            }
        }
        return GST_BUS_DROP;
    }

    void level(double decibels)
    {
        if (!m_closed && m_shared->levelHandler)
            m_shared->levelHandler(decibels);
    }

    std::shared_ptr<GstRealtimeMedia::Shared> m_shared;
    LinkRef m_link;
    // Lives on the thread that creates the peer, and that is the thread where everything posted
    // through the link runs.
    QObject m_anchor; // declared after the link: deleted first, dropping what is still queued
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    QList<gulong> m_handlers;
    QList<std::shared_ptr<GstLocalTrack>> m_tracks;
    QHash<quint64, std::function<void(const Outcome &)>> m_waiting;
    QSet<quint64> m_remoteWaits;
    quint64 m_nextId = 0;
    std::optional<SessionDescription> m_remote;
    QString m_localSdp;
    std::function<void(const IceCandidate &)> m_onCandidate;
    std::function<void(const QList<std::shared_ptr<MediaStream>> &)> m_onTrack;
    bool m_running = false;
    bool m_closed = false;
    QString m_startError;
};

// Plays remote streams by opening their gates. The sound itself comes out of the connection's own
// pipeline, so this class owns no elements.
class GstAudioRenderer final : public AudioRenderer
{
public:
    explicit GstAudioRenderer(std::shared_ptr<GstRealtimeMedia::Shared> shared) : m_shared(std::move(shared)) {}
    ~GstAudioRenderer() override { release(); }

    // The output's elements are among those the stack checks for at its start.
    Pending<MediaDone> prepare() override
    {
        Pending<MediaDone> done;
        if (const QString &missing = m_shared->unavailable(); !missing.isEmpty())
            done.reject(MediaError(missing));
        else
            done.resolve({});
        return done;
    }

    void attach(std::shared_ptr<MediaStream> stream) override
    {
        // Streams of other kinds, such as the user's own, are ignored, so local audio is not
        // played back.
        if (auto remote = std::dynamic_pointer_cast<GstRemoteStream>(stream)) {
            remote->setRendered(true);
            m_streams.append(remote);
        }
    }

    void release() override
    {
        // Mutes every stream taken so far and forgets it. A second call finds an empty list, so
        // the destructor may follow an explicit release.
        for (const auto &stream : std::as_const(m_streams))
            stream->setRendered(false);
        m_streams.clear();
    }

private:
    std::shared_ptr<GstRealtimeMedia::Shared> m_shared;
    QList<std::shared_ptr<GstRemoteStream>> m_streams;
};

} // namespace

GstRealtimeMedia::GstRealtimeMedia(MediaSettings settings) : m_shared(std::make_shared<Shared>())
{
    m_shared->settings = std::move(settings);
    // Which STUN host resolves, learnt before the first call, so a call never waits on a lookup.
    for (const QString &url : m_shared->settings.stunUrls()) {
        const QString host = MediaSettings::stunHost(url);
        // A weak pointer, so that a lookup still under way does not keep the shared state alive.
        std::weak_ptr<Shared> weak = m_shared;
        // Both results are stored, true for a host with at least one address and false for a
        // failed or empty lookup. A host still being looked up has no entry.
        QHostInfo::lookupHost(host, &m_shared->anchor, [weak, host](const QHostInfo &info) {
            if (auto shared = weak.lock())
                shared->resolves.insert(host, info.error() == QHostInfo::NoError && !info.addresses().isEmpty());
        });
    }
}

GstRealtimeMedia::~GstRealtimeMedia() = default;

bool GstRealtimeMedia::isAvailable() const { return m_shared->unavailable().isEmpty(); }
QString GstRealtimeMedia::unavailableReason() const { return m_shared->unavailable(); }

PeerConfiguration GstRealtimeMedia::configuration() const { return {m_shared->settings.stunUrls()}; }

Pending<std::shared_ptr<MediaStream>> GstRealtimeMedia::getUserAudio()
{
    if (!isAvailable()) {
        Pending<std::shared_ptr<MediaStream>> refused;
        refused.reject(MediaError(m_shared->unavailable()));
        return refused;
    }
    // Copied here so that the worker does not touch the shared settings.
    const MediaSettings::Capture capture = m_shared->settings.capture;
    const QString device = m_shared->settings.captureDevice;
    return settleFromWorker<std::shared_ptr<MediaStream>>([capture, device]() -> std::shared_ptr<MediaStream> {
        // The test tone needs no device and skips the probe. The track made here only remembers
        // the choice; its source is built when a connection takes it in addTrack().
        if (capture == MediaSettings::Capture::Microphone)
            if (const QString failed = probeMicrophone(device); !failed.isEmpty())
                throw MediaError(failed);
        return std::make_shared<GstLocalStream>(std::make_shared<GstLocalTrack>(capture, device));
    });
}

std::shared_ptr<PeerConnection> GstRealtimeMedia::createPeerConnection(const PeerConfiguration &configuration)
{
    // There is no pending result to reject here, so failures are thrown, both this one and the one
    // from GstPeer's constructor.
    if (!isAvailable())
        throw MediaError(m_shared->unavailable());
    // Uses whatever the lookups have found so far. An empty result leaves webrtcbin without a STUN
    // server.
    const QString stun = MediaSettings::stunServerFor(configuration.stunUrls, m_shared->resolves);
    return std::make_shared<GstPeer>(m_shared, stun);
}

std::shared_ptr<AudioRenderer> GstRealtimeMedia::createAudioRenderer()
{
    return std::make_shared<GstAudioRenderer>(m_shared);
}

// Kept in the shared state, so it also reaches connections that already exist.
void GstRealtimeMedia::setLevelHandler(std::function<void(double)> handler) { m_shared->levelHandler = std::move(handler); }
