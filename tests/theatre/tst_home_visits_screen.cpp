// The home-visit requests page against the fake backend: the status query and empty texts, the
// banner, days and times shown alike in every zone, an older load that answers last, the detail's
// buttons by status, the reason and fee lines, one action at a time, the panel closing once the
// action is done, the payment choice of a record without one, and the settings' body.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/small_controls.h"
#include "screens/theatre/home_visit_detail.h"
#include "screens/theatre/home_visit_settings.h"
#include "screens/theatre/home_visits_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/signed_in_as.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }
json::object obj(const char *text) { return json::parse(text).as_object(); }
// Serializing writes the members in their stored order, so a comparison of two such texts checks
// the order of the keys as well as their values.
QString body(const json::object &o) { return QString::fromUtf8(jsonio::serialize(o)); }

// Object names need not be unique within a page, so this passes over hidden widgets and returns
// the first match that shows inside its window. It returns null when none does, so a test that
// goes on to use the result needs the widget to be there already; where it may come later, the
// tests wait with QTRY_VERIFY first.
template<typename T = QPushButton>
T *visibleNamed(QWidget *in, const QString &name)
{
    for (T *w : in->findChildren<T *>(name))
        if (w->isVisibleTo(in->window()))
            return w;
    return nullptr;
}

// The labels of the action buttons on show, told apart from the others by the "mode:" prefix of
// their object names. The result keeps the order of findChildren, so a comparison checks the order
// too.
QStringList modeButtons(QWidget *in)
{
    QStringList out;
    for (QPushButton *b : in->findChildren<QPushButton *>())
        if (b->objectName().startsWith(QLatin1String("mode:")) && b->isVisibleTo(in->window()))
            out << b->text();
    return out;
}

// Members are destroyed in reverse order of declaration: the screen goes first, then the api it
// holds a bare pointer to, then the backend that made the api. Keep the three in this order.
struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<HomeVisitsScreen> screen;

    // Both replies are registered before the screen exists, because it sends its first load by
    // itself, with no call to _load() from here.
    Page()
    {
        backend.reply("GET", "/api/home-visit-requests", 200, parse(R"({"requests":[]})"));
        backend.reply("GET", "/api/home-visit-requests/settings", 200,
                      parse(R"({"settings":{"accepting":true},"readiness":{"reasons":[]},"canEdit":true,"services":{}})"));
        api = backend.makeApi();
        screen = std::make_unique<HomeVisitsScreen>(api.get());
        screen->resize(1100, 800);
        screen->show();
        // Waits for the first settings reply only. The list's answer is not waited for, so a test
        // that depends on it has to wait for it itself.
        QTRY_VERIFY(screen->settingsReply().has_value());
    }
};

// A request not yet accepted: the patient has a first name only and detailsReleased is false. The
// fee carries a fraction, so the texts made from it show the rounding: 15000.4 reads as 15,000.
const char *kRequest = R"({"id":"R1","reference":"HV-1","status":"REQUESTED","serviceLabel":"Wound dressing","locality":"Nakawa",
  "preferredDate":"2025-03-05","preferredWindow":"MORNING","patient":{"firstName":"Harriet","detailsReleased":false},"feeQuotedUgx":15000.4,
  "history":[{"at":"2025-03-04T08:00:00Z","type":"REQUESTED"}]})";

} // namespace

class TestHomeVisitsScreen : public QObject
{
    Q_OBJECT

private slots:
    // These functions are static and work on plain values, so the test needs neither a page nor a
    // backend.
    void textsOfThePage()
    {
        // An empty filter stands for every status and gets the general sentence; a set filter gets
        // the one that mentions the status.
        QCOMPARE(HomeVisitsScreen::emptyText(QString()), QStringLiteral("No home visit requests yet."));
        QCOMPARE(HomeVisitsScreen::emptyText("DECLINED"), QStringLiteral("No home visit requests with this status yet."));
        // A reply with no readiness part counts as having no reasons.
        QCOMPARE(HomeVisitsScreen::bannerText(obj(R"({"settings":{"accepting":true}})")), QStringLiteral("You are <b>accepting</b> home visit requests."));
        // Reasons outweigh the accepting flag: with accepting true and two reasons the banner
        // still says "not". Each reason is followed by a space, hence the one at the end of the
        // expected text.
        QCOMPARE(HomeVisitsScreen::bannerText(obj(R"({"settings":{"accepting":true},"readiness":{"reasons":["No area.","No price."]}})")),
                 QStringLiteral("You are <b>not</b> offered to patients. No area. No price. "));
        // With accepting absent, the hint to open Settings follows the reasons.
        QCOMPARE(HomeVisitsScreen::bannerText(obj(R"({"settings":{},"readiness":{"reasons":["Off."]}})")),
                 QStringLiteral("You are <b>not</b> offered to patients. Off. Open Settings to choose areas and services."));
        QCOMPARE(HomeVisitText::label("REQUESTED"), QStringLiteral("New request"));
        // A status without a label of its own is shown as it came, so a new one from the backend
        // stays readable.
        QCOMPARE(HomeVisitText::label("ON_HOLD"), QStringLiteral("ON_HOLD"));
        // A bare day is that day in every zone (this program runs at UTC+3); a UTC stamp its UTC day.
        const json::value bare("2025-03-05");
        QCOMPARE(HomeVisitText::fmtDate(&bare), QStringLiteral("Mar 5, 2025"));
        const json::value lateUtc("2025-03-05T23:30:00Z");
        QCOMPARE(HomeVisitText::fmtDate(&lateUtc), QStringLiteral("Mar 5, 2025"));
        const json::value junk("soon");
        QCOMPARE(HomeVisitText::fmtDate(&junk), QStringLiteral("soon"));
        // Unlike fmtDate, fmt converts to local time: 23:30 UTC plus three hours is 02:30 on the
        // next day, so the same stamp reads Mar 5 in one and Mar 6 in the other.
        QCOMPARE(HomeVisitText::fmt(&lateUtc), QStringLiteral("Mar 6, 2025, 2:30 AM"));
        QCOMPARE(HomeVisitText::fmt(&junk), QStringLiteral("soon"));
        // Three cases of the fee: a number is rounded and grouped, a value that is there but not a
        // number counts as 0, and an absent one gives a sentence instead of an amount.
        QCOMPARE(HomeVisitText::fee(obj(R"({"feeQuotedUgx":15000.4})")), QStringLiteral("UGX 15,000 (your own price)"));
        QCOMPARE(HomeVisitText::fee(obj(R"({"feeQuotedUgx":"n/a"})")), QStringLiteral("UGX 0 (your own price)"));
        QCOMPARE(HomeVisitText::fee(json::object()), QStringLiteral("No price set by you for this service"));
        // The way back to the backend: 14:30 local at UTC+3 is sent as 11:30 UTC, with
        // milliseconds and a Z.
        QCOMPARE(HomeVisitText::utcText(QDateTime(QDate(2025, 3, 5), QTime(14, 30))), QStringLiteral("2025-03-05T11:30:00.000Z"));
        // The line is put together from the reference, the locality, the bare day and the
        // preferred window in lower case.
        QCOMPARE(HomeVisitsScreen::rowLine(obj(kRequest)), QStringLiteral("HV-1 · Nakawa · wants Mar 5, 2025 (morning)"));
    }

    void filterQueriesAndOnlyTheNewestLoadShows()
    {
        Page page;
        // The empty text shows once the first list has been answered, so this also makes sure that
        // load is over before the replies are changed below.
        QTRY_VERIFY(visibleNamed<QLabel>(page.screen.get(), "empty"));
        QCOMPARE(visibleNamed<QLabel>(page.screen.get(), "empty")->text(), QStringLiteral("No home visit requests yet."));
        QVERIFY(visibleNamed(page.screen.get(), "settings"));
        // The first filter's answer is slow and arrives after the second's.
        page.backend.reply("GET", "/api/home-visit-requests", 200, parse(R"({"requests":[{"id":"1","status":"DECLINED","patient":{"firstName":"Old"}}]})"))
            .delay(400)
            .then(200, parse(R"({"requests":[]})"));
        // This request takes the reply with the 400 ms delay; the one after it takes the reply
        // queued by then(), which comes at once.
        page.screen->setFilter("DECLINED");
        // Gives the first request time to leave before the filter changes again. Without the pause
        // the two could not be relied on to take their replies in the intended order.
        QTest::qWait(50);
        page.screen->setFilter("EXPIRED");
        QTRY_VERIFY(!page.screen->loading());
        // Outlasts the 400 ms delay, so the row named "Old" has arrived by now and would be in
        // requests() if the screen had accepted it.
        QTest::qWait(500);
        QVERIFY(page.screen->requests().empty());
        const auto sent = page.backend.requestsTo("GET", "/api/home-visit-requests");
        // Counted from the end, because the page's own first load is in the list of sent requests
        // as well.
        QCOMPARE(sent.at(sent.size() - 2).queryValue("status"), std::optional<QString>("DECLINED"));
        QCOMPARE(sent.last().queryValue("status"), std::optional<QString>("EXPIRED"));
        QCOMPARE(visibleNamed<QLabel>(page.screen.get(), "empty")->text(), QStringLiteral("No home visit requests with this status yet."));

        // A failed list keeps the rows and the banner; a settings reply without canEdit: no button.
        page.backend.reply("GET", "/api/home-visit-requests", 503, parse(R"({"message":"Down"})"));
        // A refused load still runs to its end: the failure is kept in error() and does not come
        // out of the coroutine.
        QVERIFY(settle(page.screen->_load()).finished);
        QCOMPARE(page.screen->error(), std::optional<QString>("Down"));
        QVERIFY(visibleNamed<QLabel>(page.screen.get(), "banner"));
        page.backend.reply("GET", "/api/home-visit-requests", 200, parse(R"({"requests":[]})"));
        page.backend.reply("GET", "/api/home-visit-requests/settings", 200, parse(R"({"settings":{"accepting":false}})"));
        QVERIFY(settle(page.screen->_load()).finished);
        // The button was there at the start, when canEdit was true. An absent canEdit counts as
        // no, and the new reply takes the button away.
        QVERIFY(!visibleNamed(page.screen.get(), "settings"));
    }

    // The stand-in's own replies: the demo's requests, one asking for another time, and its offer.
    void recordedRequestsAndSettings()
    {
        // The page starts on its plain replies; the recorded ones replace them and are read by the
        // explicit _load() below.
        Page page;
        page.backend.replyRecorded("GET", "/api/home-visit-requests", "theatre-home-visit-requests");
        page.backend.replyRecorded("GET", "/api/home-visit-requests/settings", "theatre-home-visit-settings");
        QVERIFY(settle(page.screen->_load()).finished);
        const json::value list = FakeBackend::recorded("theatre-home-visit-requests");
        // The expected count is taken from the recording itself, so a new recording with more or
        // fewer requests does not break this check.
        QCOMPARE(page.screen->requests().size(), list.as_object().at("requests").as_array().size());
        QCOMPARE(visibleNamed<QLabel>(page.screen.get(), "banner")->text(), QStringLiteral("You are <b>accepting</b> home visit requests."));
        const json::object asked = FakeBackend::recorded("theatre-home-visit-request").as_object();
        // The same four buttons, in the same order, as the "change asked" row of the table below.
        QCOMPARE(HomeVisitDetail::buttonsFor(asked), (QStringList{"Change time", "Keep current time", "Cancel visit", "Payment note"}));
        // The detail is built straight from a record and can show it without a read of its own.
        HomeVisitDetail detail(page.screen.get(), asked);
        detail.show();
        QVERIFY(visibleNamed<QLabel>(&detail, "changeAsked")->text().startsWith(QLatin1String("Patient asks to move to ")));
        page.backend.replyRecorded("GET", "/api/public/home-visits/localities", "theatre-home-visit-localities");
        // The panel takes the settings reply by value of the optional, which is filled because the
        // load above has finished.
        HomeVisitSettings settings(page.screen.get(), *page.screen->settingsReply());
        settings.resize(640, 900);
        settings.show();
        // The area boxes are made from the localities reply, so they appear only after it has
        // arrived.
        QTRY_VERIFY(visibleNamed<QCheckBox>(&settings, "area:nakawa"));
        QVERIFY(visibleNamed<QCheckBox>(&settings, "area:nakawa")->isChecked());
        shoot(&settings, "home-visits-settings");
        shoot(&detail, "home-visits-change-asked");
        QStringList keys;
        // The keys are read in stored order. A key is a view with a length, not text promised to
        // end in a zero, so its size is passed along.
        for (const auto &entry : settings.body())
            keys << QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size()));
        QCOMPARE(keys, (QStringList{"accepting", "localities", "services", "fees", "weekdays", "available24x7", "windowStart", "windowEnd",
                                    "maxPerDay", "publicNote"}));
    }

    // Each row holds a record as JSON text and the buttons expected for it, in the order shown. An
    // empty list means that the request is closed and offers nothing.
    void detailButtonsByStatus_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("new") << R"({"status":"REQUESTED"})" << QStringList{"Accept and schedule", "Decline"};
        QTest::newRow("scheduled") << R"({"status":"ACCEPTED","visitStatus":"SCHEDULED"})" << QStringList{"Change time", "Cancel visit", "Payment note"};
        // A time asked for by the patient adds "Keep current time" right after "Change time"; the
        // other buttons are those of a scheduled visit.
        QTest::newRow("change asked") << R"({"status":"ACCEPTED","visitStatus":"SCHEDULED","rescheduleRequestedFor":"2025-03-06T09:00:00Z"})"
                                      << QStringList{"Change time", "Keep current time", "Cancel visit", "Payment note"};
        // Once the clinician is on the way the visit can be neither moved nor cancelled, though
        // its status is still ACCEPTED: visitStatus decides here.
        QTest::newRow("under way") << R"({"status":"ACCEPTED","visitStatus":"EN_ROUTE"})" << QStringList{"Payment note"};
        QTest::newRow("completed") << R"({"status":"COMPLETED"})" << QStringList{"Payment note"};
        for (const char *status : {"DECLINED", "CANCELLED", "EXPIRED", "MISSED"})
            QTest::newRow(status) << QStringLiteral(R"({"status":"%1"})").arg(QLatin1String(status)) << QStringList();
    }

    void detailButtonsByStatus()
    {
        QFETCH(QString, record);
        QFETCH(QStringList, buttons);
        QCOMPARE(HomeVisitDetail::buttonsFor(json::parse(record.toStdString()).as_object()), buttons);
    }

    void detailReasonFeeAndOneActionAtATime()
    {
        Page page;
        HomeVisitDetail detail(page.screen.get(), obj(kRequest));
        detail.resize(500, 700);
        detail.show();
        // detailsReleased is false in the record, so this note stands where the contact details
        // would be.
        QVERIFY(showsText(&detail, QStringLiteral("Address, phone and surname are shown once you accept the request.")));
        QVERIFY(visibleNamed<QLabel>(&detail, "fee")->text().contains(QStringLiteral("UGX 15,000 (your own price) · payment: ")));
        QVERIFY(visibleNamed<QLabel>(&detail, "historyRow")->text().endsWith(QStringLiteral(" · requested")));
        clickAsUser(visibleNamed(&detail, "mode:decline"));
        QPushButton *confirm = visibleNamed(&detail, "confirm");
        // The panel opens with an empty reason, which is not enough to confirm a decline.
        QVERIFY(!confirm->isEnabled());
        // Two letters with a space on each side are four characters, yet the button stays off.
        // With the "c" below the text becomes " ab c" and is accepted.
        typeAsUser(detail.reasonInput()->textEdit(), QStringLiteral(" ab "));
        // The button is looked up again for each check, so the test does not rest on the panel
        // keeping the same widget while the text changes.
        QVERIFY(!visibleNamed(&detail, "confirm")->isEnabled());
        typeAsUser(detail.reasonInput()->textEdit(), QStringLiteral("c"));
        QTRY_VERIFY(visibleNamed(&detail, "confirm")->isEnabled());

        // The delay keeps the action under way long enough for the second start below to meet it.
        page.backend.reply("POST", "/api/home-visit-requests/R1/decline", 200).delay(300);
        // After an action that went through, the detail reads the request again. This reply makes
        // that read fail, to tell the two outcomes apart.
        page.backend.reply("GET", "/api/home-visit-requests/R1", 500, parse(R"({"message":"Read failed"})"));
        clickAsUser(visibleNamed(&detail, "confirm"));
        QVERIFY(detail.busy());
        // Calls confirm() directly, past the button, so it is the method itself that has to turn
        // the second start away and not just a disabled button.
        spawn(&detail, detail.confirm()); // a second start is ignored
        QTRY_VERIFY(!detail.busy());
        QCOMPARE(page.backend.requestsTo("POST", "/api/home-visit-requests/R1/decline").size(), 1);
        // The reason goes out as typed, with its leading space.
        QCOMPARE(page.backend.requestsTo("POST", "/api/home-visit-requests/R1/decline").at(0).jsonText(), QStringLiteral(R"({"reason":" ab c"})"));
        // Done, though the re-read failed: the panel is closed and the failure shows.
        QCOMPARE(detail.mode(), QString());
        QCOMPARE(detail.error(), std::optional<QString>("Read failed"));
    }

    void aFailedActionKeepsThePanel()
    {
        Page page;
        // A record with only an id and a status is enough to build the detail; COMPLETED is one of
        // the states that offer the payment note.
        HomeVisitDetail detail(page.screen.get(), obj(R"({"id":"R2","status":"COMPLETED"})"));
        detail.show();
        // Opens the panel in code, without a press on its button.
        detail.openMode("payment");
        QCOMPARE(detail.paymentState(), QStringLiteral("NOT_COLLECTED")); // absent reads as not collected
        page.backend.reply("POST", "/api/home-visit-requests/R2/payment", 409, parse(R"({"message":"Too late"})"));
        // The refusal does not escape from confirm(): the coroutine finishes and leaves the
        // message in error(), with the panel still open for another try.
        QVERIFY(settle(detail.confirm()).finished);
        QCOMPARE(detail.mode(), QStringLiteral("payment"));
        QCOMPARE(detail.error(), std::optional<QString>("Too late"));
        QCOMPARE(page.backend.requestsTo("POST", "/api/home-visit-requests/R2/payment").at(0).jsonText(),
                 QStringLiteral(R"({"paymentState":"NOT_COLLECTED","paymentNote":""})"));
        // The request is read again only after an action that succeeded; a refused one sends
        // nothing further.
        QVERIFY(page.backend.requestsTo("GET", "/api/home-visit-requests/R2").isEmpty());
    }

    // A nurse reads the requests but may not act on them: every action shows disabled, saying
    // why; the desk, granted the work, acts.
    void actionsFollowTheGrants_data()
    {
        // The column "refused" holds the expected tooltip and also the verdict: an empty text
        // means that the role may act.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("refused");
        QTest::newRow("nurse") << "NURSE" << "Your role (Nurse) may view here but not make changes.";
        QTest::newRow("reception") << "RECEPTION" << "";
    }
    void actionsFollowTheGrants()
    {
        QFETCH(QString, role);
        QFETCH(QString, refused);
        Page page;
        // The role is set before the detail is built, so the buttons are made with the grants
        // already known.
        signInAs(page.api.get(), role);
        HomeVisitDetail detail(page.screen.get(), obj(kRequest));
        detail.show();
        if (!refused.isEmpty())
            shoot(&detail, "home-visits-refused-actions");
        // Both buttons must be found even for the nurse: a refused action is disabled, not hidden.
        // The mode is passed to QVERIFY2 so that a failure says which one was missing.
        for (const char *mode : {"mode:accept", "mode:decline"}) {
            QPushButton *b = visibleNamed(&detail, QLatin1String(mode));
            QVERIFY2(b, mode);
            QCOMPARE(b->isEnabled(), refused.isEmpty());
            QCOMPARE(b->toolTip(), refused);
        }
    }

    // "Open" pressed again while the request is still being read opens one detail, not a second
    // one stacked on it; once the detail is closed, "Open" opens it again.
    void aSecondOpenWhileTheReadRunsOpensOneDetail()
    {
        Page page;
        // Puts the request above into a list of one, so the page has a single card to open.
        page.backend.reply("GET", "/api/home-visit-requests", 200, parse(QByteArray(R"({"requests":[)") + kRequest + "]}"));
        QVERIFY(settle(page.screen->_load()).finished);
        CardList *list = nullptr;
        // The inner parentheses make the assignment part of the condition, which is tried again
        // until the list is on show; the pointer is then ready for use.
        QTRY_VERIFY((list = visibleNamed<CardList>(page.screen.get(), "requests")));
        // With this delay the read is still open when the second click comes 50 ms after the
        // first.
        page.backend.reply("GET", "/api/home-visit-requests/R1", 200, parse(kRequest)).delay(300);
        // The "Open" area is painted by the list and is no widget of its own, so the click goes to
        // a point in the first row. The point is worked out once and used for both clicks.
        const QPoint open = list->actionRect(list->model()->index(0, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, open);
        QTest::qWait(50);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, open);
        // Counts the visible top-level dialogs that contain a detail. A closed dialog that has not
        // been deleted yet is hidden and so is not counted.
        const auto details = [] {
            int shown = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog *>(w) && w->isVisible() && w->findChild<HomeVisitDetail *>())
                    ++shown;
            return shown;
        };
        QTRY_COMPARE(details(), 1);
        // Longer than the 300 ms delay, so a read started by the second click would have been
        // answered and its dialog opened by now.
        QTest::qWait(400);
        QCOMPARE(details(), 1);
        // Shows that the second press was stopped before it sent anything, not merely kept from
        // opening a dialog.
        QCOMPARE(page.backend.requestsTo("GET", "/api/home-visit-requests/R1").size(), 1);
        clickAsUser(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("Close")));
        QTRY_COMPARE(details(), 0);
        page.backend.reply("GET", "/api/home-visit-requests/R1", 200, parse(kRequest));
        // The list is looked up again, so the test does not depend on the old widget having
        // outlived the dialog.
        QTRY_VERIFY((list = visibleNamed<CardList>(page.screen.get(), "requests")));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(list->model()->index(0, 0)).center());
        QTRY_COMPARE(details(), 1);
        clickAsUser(buttonWithText(QApplication::activeModalWidget(), QStringLiteral("Close")));
        QTRY_COMPARE(details(), 0);
    }

    void acceptNeedsATimeAndAClinician()
    {
        Page page;
        // With no clinicians in the reply the panel shows the "noClinician" label and there is
        // nobody to assign.
        page.backend.reply("GET", "/api/home-visit-requests/R1/clinicians", 200, parse(R"({"clinicians":[]})"));
        HomeVisitDetail detail(page.screen.get(), obj(kRequest));
        detail.show();
        clickAsUser(visibleNamed(&detail, "mode:accept"));
        QTRY_VERIFY(visibleNamed<QLabel>(&detail, "noClinician"));
        // A time alone must not be enough. Counting from today keeps it in the future whenever the
        // test runs; its exact value is not compared.
        detail.setTime(QDateTime(QDate::currentDate().addDays(1), QTime(14, 30)));
        QVERIFY(!visibleNamed(&detail, "confirm")->isEnabled());
        page.backend.reply("GET", "/api/home-visit-requests/R1/clinicians", 200, parse(R"({"clinicians":[{"id":7,"name":"Nurse A","role":"NURSE"}]})"));
        // Opening the mode again asks for the clinicians anew, which now brings one, and drops the
        // time set above.
        detail.openMode("accept");
        QTRY_COMPARE(detail.clinicians().size(), size_t(1));
        QCOMPARE(detail.chosenTime(), std::optional<QDateTime>()); // a new accept starts afresh
        // A fixed day this time, because the body is compared word for word below: 14:30 at UTC+3
        // goes out as 11:30 UTC.
        detail.setTime(QDateTime(QDate(2031, 3, 5), QTime(14, 30)));
        // The reply gives the id as the number 7, but it is chosen as text and is sent as "7" in
        // quotes.
        detail.setClinician("7");
        QVERIFY(visibleNamed(&detail, "confirm")->isEnabled());
        page.backend.reply("POST", "/api/home-visit-requests/R1/accept", 200);
        // The read after the action brings the request in its new state, now with the released
        // surname and phone. The buttons and the phone line checked below come from this reply.
        page.backend.reply("GET", "/api/home-visit-requests/R1", 200, parse(R"({"id":"R1","status":"ACCEPTED","visitStatus":"SCHEDULED",
            "patient":{"firstName":"Harriet","lastName":"N","phone":"+256","detailsReleased":true}})"));
        QString toast;
        // Connected before confirm() runs, as the signal is sent while the action finishes and
        // would otherwise be missed.
        connect(&detail, &HomeVisitDetail::done, this, [&toast](const QString &m) { toast = m; });
        QVERIFY(settle(detail.confirm()).finished);
        QCOMPARE(page.backend.requestsTo("POST", "/api/home-visit-requests/R1/accept").at(0).jsonText(),
                 QStringLiteral(R"({"scheduledFor":"2031-03-05T11:30:00.000Z","assignedUserId":"7"})"));
        QCOMPARE(toast, QStringLiteral("Visit scheduled"));
        QCOMPARE(visibleNamed<QLabel>(&detail, "phone")->text(), QStringLiteral("<b>Phone</b>: +256"));
        QCOMPARE(modeButtons(&detail), (QStringList{"Change time", "Cancel visit", "Payment note"}));
    }

    void settingsBody()
    {
        Page page;
        page.backend.reply("GET", "/api/public/home-visits/localities", 200,
                           parse(R"({"localities":[{"slug":"kampala","name":"Kampala","kind":"CITY"},{"slug":"nakawa","name":"Nakawa"}]})"));
        // The settings hold entries the panel has no box for: the area "gone" and the service "X".
        // B has a price but is not ticked, and that price is text while A's is a number.
        const json::object reply = obj(R"({"settings":{"accepting":false,"localities":["gone","nakawa"],"services":["A","X"],"fees":{"A":15000,"B":"20"},
            "weekdays":[5],"windowStart":"08:00","windowEnd":"17:00","maxPerDay":3,"publicNote":"Hi"},
            "readiness":{"reasons":["No price."]},"services":{"A":"Nursing","B":"Wounds"}})");
        HomeVisitSettings settings(page.screen.get(), reply);
        settings.show();
        QTRY_VERIFY(visibleNamed<QCheckBox>(&settings, "area:kampala"));
        // The kind CITY adds "(whole city)" to the name.
        QCOMPARE(visibleNamed<QCheckBox>(&settings, "area:kampala")->text(), QStringLiteral("Kampala (whole city)"));
        // A price can be typed only while its service is ticked; ticking B below unlocks the
        // field.
        QVERIFY(!settings.feeInput("B")->isEnabled());
        clickAsUser(visibleNamed<QCheckBox>(&settings, "area:kampala"));
        clickAsUser(visibleNamed<QCheckBox>(&settings, "service:B"));
        QTRY_VERIFY(settings.feeInput("B")->isEnabled());
        replaceAsUser(settings.feeInput("B")->lineEdit(), QStringLiteral("25000"));
        clickAsUser(visibleNamed<QCheckBox>(&settings, "service:A")); // unticked: its price stays
        clickAsUser(visibleNamed<QCheckBox>(&settings, "day:1"));
        // Ticking this box fills in the whole day, 00:00 to 23:59, and locks the hours.
        clickAsUser(visibleNamed<QCheckBox>(&settings, "allDay"));
        QCOMPARE(settings.fromInput()->text(), QStringLiteral("00:00"));
        QCOMPARE(settings.toInput()->text(), QStringLiteral("23:59"));
        QVERIFY(!settings.fromInput()->isEnabled());
        replaceAsUser(settings.maxInput()->lineEdit(), QString());
        // Boxes ticked here are appended and not sorted: kampala follows nakawa, and day 1 follows
        // day 5. "gone" and "X" are kept although no box stands for them. A leaves the services
        // but keeps its price as the number 15000, while the typed price of B goes out as the text
        // "25000". The emptied maximum becomes null.
        QCOMPARE(body(settings.body()),
                 QStringLiteral(R"({"accepting":false,"localities":["gone","nakawa","kampala"],"services":["X","B"],"fees":{"A":15000,"B":"25000"},)"
                                R"("weekdays":[5,1],"available24x7":true,"windowStart":"00:00","windowEnd":"23:59","maxPerDay":null,"publicNote":"Hi"})"));
        replaceAsUser(settings.maxInput()->lineEdit(), QStringLiteral("4"));
        QCOMPARE(body(settings.body()).contains(QStringLiteral(R"("maxPerDay":4,)")), true);
        // Text that is not a number is sent as null, just like an empty field, while "4" went out
        // as the number 4.
        replaceAsUser(settings.maxInput()->lineEdit(), QStringLiteral("four"));
        QCOMPARE(body(settings.body()).contains(QStringLiteral(R"("maxPerDay":null,)")), true);
        // Unticking clears the start hour; the 08:00 the settings came with is not brought back.
        clickAsUser(visibleNamed<QCheckBox>(&settings, "allDay"));
        QCOMPARE(settings.fromInput()->text(), QString());

        // A refusal keeps everything and shows the backend's word.
        page.backend.reply("PUT", "/api/home-visit-requests/settings", 400, parse(R"({"message":"Give both hours as HH:MM."})"));
        // save() gives false on a refusal. The fallback is true, so a save that never came to an
        // end fails this check as well.
        QVERIFY(!settle(settings.save()).value.value_or(true));
        QCOMPARE(settings.error(), std::optional<QString>("Give both hours as HH:MM."));
        QCOMPARE(settings.maxInput()->text(), QStringLiteral("four"));
    }
};

// Makes this a program of its own with an application object, which widgets need. The .moc file is
// included below because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestHomeVisitsScreen)
#include "tst_home_visits_screen.moc"
