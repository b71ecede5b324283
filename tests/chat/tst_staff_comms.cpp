// The staff chat panel: the site a token names, when a refresh sounds the alert, initials, the
// staff filter and the message headers as tables; then the panel against the fake backend: no
// site, the send button by the input, a colleague's new message sounding once, another
// department's late reply dropped, and deleting the last message.
#include "core/api/desktop_api.h"
#include "screens/chat/chat_rules.h"
#include "screens/chat/message_list.h"
#include "screens/chat/staff_comms.h"
#include "support/fake_alert_sound.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

json::value j(const char *text) { return json::parse(text); }

// Wraps any payload as the middle part of a token, including ones that are not valid claims, so
// tests can feed in odd content. The "=" padding is left off as in real tokens: the five bytes of
// [1,2] become seven characters, not eight.
QString tokenWith(const QByteArray &payload)
{
    return QStringLiteral("h.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
           + QStringLiteral(".s");
}

// Turns a JSON array literal into the list type the chat rules take, copying each object out so
// that the result does not depend on the parsed value.
Records records(const char *text)
{
    Records out;
    // Kept in a named variable because the loop below walks a reference into it; looping directly
    // over a temporary's as_array() could leave that reference dangling.
    const json::value parsed = j(text);
    for (const json::value &v : parsed.as_array())
        out.push_back(v.as_object());
    return out;
}

// The signed-in user is U1, so this conversation ends with a message of the user's own.
const char *kTwo = R"([{"id": "m1", "from_user_id": "U2", "from_user_name": "Grace", "from_user_role": "NURSE", "content": "Hi", "created_at": "2026-03-05T09:07:00Z"},
                      {"id": "m2", "from_user_id": "U1", "from_user_name": "Me", "from_user_role": "DOCTOR", "content": "Hello", "created_at": "2026-03-05T09:08:00Z"}])";
// The two messages of kTwo with a third from U2 at the end. Going from one list to the other is
// thus growth by a colleague's message, and the reverse is a shrinking list.
const char *kThree = R"([{"id": "m1", "from_user_id": "U2", "from_user_name": "Grace", "from_user_role": "NURSE", "content": "Hi", "created_at": "2026-03-05T09:07:00Z"},
                        {"id": "m2", "from_user_id": "U1", "from_user_name": "Me", "from_user_role": "DOCTOR", "content": "Hello", "created_at": "2026-03-05T09:08:00Z"},
                        {"id": "m3", "from_user_id": "U2", "from_user_name": "Grace", "from_user_role": "NURSE", "content": "Room 4?", "created_at": "2026-03-05T09:09:00Z"}])";

} // namespace

// The first tests call the functions in chatrules directly, with tables of input and expected
// output. The later ones drive a whole StaffCommsPanel against scripted replies, where the same
// rules show up as requests, sounds and widget states. The panel learns both the user and the site
// from the access token, so the token has to be set before the panel is built.
class StaffCommsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { startRecordingKitToasts(); }

    // "none" stands for no site at all. The rows fail at successive stages: no payload part, a
    // payload that is not base64url, JSON that is not an object, and then a siteId that is
    // missing, empty or not text. The number 7 is not converted to "7".
    void theSiteOfAToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("site");
        QTest::newRow("no token") << QString() << "none";
        QTest::newRow("one piece") << "abc" << "none";
        QTest::newRow("bad base64") << "h.@@@.s" << "none";
        QTest::newRow("not an object") << tokenWith("[1,2]") << "none";
        QTest::newRow("siteId missing") << tokenWith(R"({"userId":"U1"})") << "none";
        QTest::newRow("siteId empty") << tokenWith(R"({"siteId":""})") << "none";
        QTest::newRow("siteId a number") << tokenWith(R"({"siteId":7})") << "none";
        QTest::newRow("siteId text, padding left off") << tokenWith(R"({"siteId":"S1"})") << "S1";
    }

    void theSiteOfAToken()
    {
        QFETCH(QString, token);
        QFETCH(QString, site);
        // A null QString marks the row in which no token is held, and becomes an empty optional.
        // An empty but non-null string would be passed on as a token.
        const std::optional<QString> given = token.isNull() ? std::nullopt : std::optional<QString>(token);
        QCOMPARE(chatrules::siteIdOf(given).value_or(QStringLiteral("none")), site);
    }

    // Only growth can sound the alert. Two messages becoming three, the last from U2, does; none
    // becoming one from U1 does not, because the user wrote it. Two replaced by two others stays
    // silent even though the last is from U2, since the count did not rise.
    void aRefreshSoundsOnlyForAColleaguesNewMessage_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("beeps");
        QTest::newRow("grew from someone else") << kTwo << kThree << true;
        QTest::newRow("grew with my own") << "[]" << R"([{"id": "m9", "from_user_id": "U1"}])" << false;
        QTest::newRow("as many, changed") << kTwo << R"([{"id": "x"}, {"id": "y", "from_user_id": "U2"}])" << false;
        QTest::newRow("fewer") << kThree << kTwo << false;
        QTest::newRow("still empty") << "[]" << "[]" << false;
    }

    void aRefreshSoundsOnlyForAColleaguesNewMessage()
    {
        QFETCH(QString, held);
        QFETCH(QString, next);
        QFETCH(bool, beeps);
        // records() copies what it parses, so the temporary byte arrays need to last only for this
        // statement.
        QCOMPARE(chatrules::beepIfNew(records(held.toUtf8().constData()), records(next.toUtf8().constData()), QStringLiteral("U1")), beeps);
    }

    void initialsNamesAndHeaders()
    {
        const QList<QPair<QString, QString>> names{{QStringLiteral("grace nakato"), QStringLiteral("GN")}, {QStringLiteral("Okello"), QStringLiteral("O")},
                                                   {QStringLiteral("Mary Jane Achieng"), QStringLiteral("MJ")}, {QStringLiteral("   "), QStringLiteral("??")},
                                                   {QString(), QStringLiteral("??")}};
        for (const auto &[name, letters] : names)
            QCOMPARE(chatrules::initials(name), letters);

        // Two of Grace's in a row show one header; one of mine between makes the next show it again.
        const Records messages = records(R"([{"from_user_id": "U2"}, {"from_user_id": "U2"}, {"from_user_id": "U1"}, {"from_user_id": "U2"}])");
        QList<bool> headers;
        for (int i = 0; i < 4; ++i)
            headers << chatrules::showsHeader(messages, i, QStringLiteral("U1"));
        // Message 0 opens the list and gets a header; 1 has the same sender as 0; 2 is the user's
        // own and gets none; 3 follows a different sender and gets one again.
        QCOMPARE(headers, QList<bool>({true, false, false, true}));
        // Role codes are shown with blanks in place of underscores.
        QCOMPARE(chatrules::headerText(records(R"([{"from_user_name": "Grace", "from_user_role": "LAB_TECHNICIAN"}])").at(0)),
                 QStringLiteral("Grace · LAB TECHNICIAN"));
        // A missing value and text that is not a time both give an empty string, so a message with
        // a bad time can still be drawn.
        QCOMPARE(chatrules::time24(nullptr), QString());
        const json::value notATime = j(R"("yesterday")");
        QCOMPARE(chatrules::time24(&notATime), QString());
    }

    // The search ignores case and matches part of a name or department. U3 has no department,
    // which must neither fail nor keep the person out of a search by name.
    void theStaffFilterMatchesNameOrDepartmentAndNeverTheUser()
    {
        const Records staff = records(R"([{"id": "U1", "full_name": "Me Myself", "department": "Paediatrics"},
            {"id": "U2", "full_name": "Grace Nakato", "department": "Paediatrics"}, {"id": "U3", "full_name": "Paul Okello"}])");
        // Returns only the ids that pass, in list order, so one comparison shows both who was kept
        // and who was dropped.
        const auto kept = [&](const QString &search) {
            QStringList out;
            for (const json::object &s : staff)
                if (chatrules::keepsStaff(s, search, QStringLiteral("U1")))
                    out << J(s)["id"].str();
            return out;
        };
        QCOMPARE(kept(QString()), QStringList({QStringLiteral("U2"), QStringLiteral("U3")}));
        // U1 is in Paediatrics as well and would match, but the signed-in user is left out
        // whatever the search says.
        QCOMPARE(kept(QStringLiteral("PAED")), QStringList({QStringLiteral("U2")}));
        QCOMPARE(kept(QStringLiteral("okel")), QStringList({QStringLiteral("U3")}));
    }

    // An empty siteId counts as having no site. Messages and the staff list need a site, so
    // nothing may be requested for them, while the call history is still loaded.
    void withoutASiteChatIsUnavailable()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/site-chat/calls/history", 200, j("[]"));
        auto api = backend.makeApi();
        api->setAccessToken(tokenWith(R"({"userId":"U1","siteId":""})"));
        StaffCommsPanel panel(api.get(), [] {});
        panel.resize(460, 620);
        panel.show();
        QCOMPARE(shown<QLabel>(&panel, QStringLiteral("chatError"))->text(),
                 QStringLiteral("Your account is not tied to a site, so chat is unavailable."));
        typeAsUser(shown<QLineEdit>(&panel, QStringLiteral("chatInput")), QStringLiteral("hello"));
        clickAsUser(shown<QPushButton>(&panel, QStringLiteral("chatSend")));
        panel.setTab(StaffCommsPanel::Tab::Calls);
        // Waiting for this request also runs the event loop, giving a message or staff request
        // started earlier the chance to show up before the two zero counts below.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/site-chat/calls/history").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/site-chat/messages").size(), 0);
        QCOMPARE(backend.requestsTo("GET", "/api/site-chat/staff").size(), 0);
    }

    // Follows the size of the conversation through a first load, one sent message and two
    // refreshes, with the alert count read at the points where it could go wrong.
    void sendsTrimmedWhileTheInputHasTextAndSoundsForAColleaguesNewMessage()
    {
        // The site channel as the nurse reads it, then once more with a colleague's new message.
        const json::value channel = FakeBackend::recorded(QStringLiteral("chat-site-messages"));
        const int held = int(channel.as_array().size());
        QVERIFY(held >= 2);
        const json::object first = channel.as_array().front().as_object();
        // The signed-in user is taken from the recording, so the messages this person wrote there
        // count as the user's own.
        const QString me = J(first)["from_user_id"].str(); // the nurse wrote the first one
        QString colleague;
        for (const json::value &m : channel.as_array())
            if (J(m.as_object())["from_user_id"].str() != me)
                colleague = J(m.as_object())["from_user_id"].str();
        // Without a second author in the recording the new message would have no sender, and the
        // alert check would prove nothing.
        QVERIFY(!colleague.isEmpty());
        json::array grown = channel.as_array();
        // Starts as a copy of the last message to keep its other fields, then gets its own id,
        // sender and text.
        json::object news = grown.back().as_object();
        news["id"] = "demo-chat-new";
        news["from_user_id"] = colleague.toStdString();
        news["content"] = "Room 4?";
        grown.push_back(news);

        FakeBackend backend;
        // The middle reply is needed for the alert. With n messages loaded, sending one makes n +
        // 1. The grown list also has n + 1, so coming next it would be no growth and stay silent.
        // The plain channel first brings the panel back to n, and the step from n to n + 1 then
        // sounds.
        backend.replyRecorded("GET", "/api/site-chat/messages", QStringLiteral("chat-site-messages"))
            .then(200, channel)
            .then(200, json::value(grown));
        // Copied from the nurse's message so that the reply names the signed-in user as sender,
        // which keeps the panel silent when it adds it.
        json::object created = first;
        created["id"] = "demo-chat-mine";
        created["content"] = "On my way";
        backend.reply("POST", "/api/site-chat/messages", 201, created);
        auto api = backend.makeApi();
        api->setAccessToken(tokenWith(QStringLiteral(R"({"userId":"%1","siteId":"%2"})").arg(me, J(first)["siteId"].str()).toUtf8()));
        CountingAlertSound *sound = CountingAlertSound::install();
        StaffCommsPanel panel(api.get(), [] {});
        panel.resize(460, 620);
        panel.show();
        QTRY_COMPARE(int(panel.conversation().size()), held);
        QCOMPARE(backend.requestsTo("GET", "/api/site-chat/messages").at(0).rawQuery, QStringLiteral("siteId=") + J(first)["siteId"].str());
        QCOMPARE(int(shown<MessageList>(&panel, QStringLiteral("messageList"))->model()->rowCount()), held);
        auto *send = shown<QPushButton>(&panel, QStringLiteral("chatSend"));
        auto *input = shown<QLineEdit>(&panel, QStringLiteral("chatInput"));
        QCOMPARE(input->placeholderText(), QStringLiteral("Message the whole site…"));
        typeAsUser(input, QStringLiteral("   "));
        QVERIFY(!send->isEnabled());
        // Return does not go through the disabled button, so the check for blank text has to hold
        // on this path too. The single POST counted below shows that this press sent nothing.
        QTest::keyClick(input, Qt::Key_Return);
        typeAsUser(input, QStringLiteral(" On my way "));
        QVERIFY(send->isEnabled());
        QTest::keyClick(input, Qt::Key_Return);
        // The sent message joins the list from the create reply, without waiting for a refresh.
        QTRY_COMPARE(int(panel.conversation().size()), held + 1);
        QCOMPARE(backend.requestsTo("POST", "/api/site-chat/messages").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/site-chat/messages").at(0).jsonText(),
                 QStringLiteral(R"({"siteId":"%1","content":"On my way"})").arg(J(first)["siteId"].str()));
        QCOMPARE(input->text(), QString());
        QCOMPARE(sound->plays, 0); // first load and my own message: silent
        // The refreshes: as many as held (silent), then the colleague's new one (one alert).
        QTRY_COMPARE_WITH_TIMEOUT(backend.requestsTo("GET", "/api/site-chat/messages").size(), 3, 2 * StaffCommsPanel::kRefreshMs + 3000);
        // The backend counts the third request before the panel has handled its reply, so the
        // sound has to be waited for separately.
        QTRY_COMPARE(sound->plays, 1);
        QCOMPARE(J(panel.conversation().back())["content"].str(), QStringLiteral("Room 4?"));
    }

    // Two departments are opened in quick succession and their replies arrive in the opposite
    // order, so a reply must be matched to the department still chosen before it is shown.
    void anotherDepartmentsLateReplyIsDroppedAndDeletingTheLastEmptiesIt()
    {
        FakeBackend backend;
        // Answers the site channel, which the panel loads when it opens. That is request 0, so the
        // two departments' requests are numbers 1 and 2 below.
        backend.reply("GET", "/api/site-chat/messages", 200, j("[]"));
        backend.replyRecorded("GET", "/api/site-chat/departments", QStringLiteral("chat-departments"));
        backend.reply("DELETE", "/api/site-chat/messages/m7", 200, j("{}"));
        const json::value departments = FakeBackend::recorded(QStringLiteral("chat-departments"));
        QVERIFY(departments.as_array().size() >= 2);
        const json::object a = departments.as_array().at(0).as_object(), b = departments.as_array().at(1).as_object();
        auto api = backend.makeApi();
        api->setAccessToken(tokenWith(R"({"userId":"U1","siteId":"S1"})"));
        StaffCommsPanel panel(api.get(), [] {});
        panel.resize(460, 620);
        panel.show();
        panel.setTab(StaffCommsPanel::Tab::Dept);
        // The departments have to be requested before the scripts are cleared, or that request
        // would find no reply.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/site-chat/departments").size(), 1);
        backend.clearScripts();
        // The first department's messages come late; the second is chosen meanwhile and answers first.
        backend.reply("GET", "/api/site-chat/messages", 200, j(R"([{"id": "old", "from_user_id": "U2", "content": "OPD"}])"))
            .delay(600)
            .then(200, j(R"([{"id": "m7", "from_user_id": "U2", "content": "Paediatrics"}])"));
        // Scripted again because the clearing above also covers the earlier DELETE reply.
        backend.reply("DELETE", "/api/site-chat/messages/m7", 200, j("{}"));
        // The event loop does not run between these three calls, so no reply can slip in between
        // the two choices. The first request takes the reply delayed by 600 ms, the second the
        // immediate one.
        panel.selectDepartment(a);
        panel.back();
        panel.selectDepartment(b);
        QTRY_COMPARE(int(panel.conversation().size()), 1);
        // Outlasts the 600 ms delay, so the first department's reply has had time to arrive.
        // Checking sooner would pass even if that reply later replaced the list.
        QTest::qWait(900);
        QCOMPARE(backend.requestsTo("GET", "/api/site-chat/messages").at(1).rawQuery, QStringLiteral("siteId=S1&departmentId=") + J(a)["id"].str());
        QCOMPARE(backend.requestsTo("GET", "/api/site-chat/messages").at(2).rawQuery, QStringLiteral("siteId=S1&departmentId=") + J(b)["id"].str());
        // Still m7 from the second department, not "old" from the first.
        QCOMPARE(J(panel.conversation().at(0))["id"].str(), QStringLiteral("m7"));
        QCOMPARE(shown<QLineEdit>(&panel, QStringLiteral("chatInput"))->placeholderText(), QStringLiteral("Message #%1…").arg(J(b)["name"].str()));
        // Row 0 is the only message, so removing it also tests the change from a filled list to
        // the empty notice.
        shown<MessageList>(&panel, QStringLiteral("messageList"))->pressDelete(0);
        QTRY_VERIFY(panel.conversation().empty());
        QVERIFY(shown<QLabel>(&panel, QStringLiteral("chatEmpty")));
    }
};

// As the Q_OBJECT class is defined in this .cpp file, its .moc has to be included after it.
QTEST_MAIN(StaffCommsTest)
#include "tst_staff_comms.moc"
