// The physiotherapy and mortuary pages against the fake backend: the queue filtered on screen,
// the report's tiles and capped log, the session body, cards numbered from the newest, a second
// press that sends nothing; the mortuary's query, alert count, actions by status, the release text,
// whole numbers, the admission body and the patient matches of every reply shape.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "screens/theatre/body_detail.h"
#include "screens/theatre/mortuary_screen.h"
#include "screens/theatre/physio_screen.h"
#include "screens/theatre/referral_detail.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }
// The text follows the stored order of the members, so the comparisons below also fix the order in
// which a body is built.
QString body(const json::object &o) { return QString::fromUtf8(jsonio::serialize(o)); }

QPushButton *visibleButton(QWidget *screen, const QString &name) { return shownIn<QPushButton>(screen, name); }

// Collects the texts of all labels that share a name, in child order, and leaves out those hidden
// within the screen. The size of the result therefore tells how many are on show.
QStringList visibleTexts(QWidget *screen, const QString &name)
{
    QStringList out;
    for (QLabel *l : screen->findChildren<QLabel *>(name))
        if (l->isVisibleTo(screen))
            out << l->text();
    return out;
}

// With VELTORA_SCREENSHOT_DIR set, a picture of the widget in the program's style.
void shot(QWidget *widget, const char *name)
{
    // When the variable is unset the function returns at once and changes nothing.
    const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // The style sheet is set for the whole application and stays on for the tests that follow. The
    // resize below also outlives the call, so a check that depends on the width has to set its own
    // size afterwards.
    qApp->setStyleSheet(KitStyle::styleSheet());
    widget->resize(1100, 760);
    // Runs the event loop for a moment, so the new size and style have been laid out before the
    // picture is taken.
    QTest::qWait(200);
    widget->grab().save(dir + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
}

} // namespace

class TestPhysioMortuary : public QObject
{
    Q_OBJECT

private slots:
    void queueIsFilteredOnScreenToo()
    {
        FakeBackend backend;
        // The replies are registered before the screen is made and shown, since its loads start
        // without a further call from the test.
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        // A backend that ignores the status query.
        backend.reply("GET", "/api/physio/referrals", 200,
                      parse(R"({"data":[{"id":"1","status":"PENDING","diagnosis":"Back"},{"id":"2","status":"ACTIVE","diagnosis":"Knee","sessionCount":2}]})"));
        auto api = backend.makeApi();
        PhysioScreen screen(api.get());
        screen.show();
        QTRY_COMPARE(screen.referrals().size(), size_t(2));
        // A new filter sends a new query as well as narrowing the rows, hence the second request
        // expected below.
        screen.setFilter(QStringLiteral("PENDING"));
        QTRY_COMPARE(backend.requestsTo("GET", "/api/physio/referrals").size(), 2);
        QCOMPARE(backend.requestsTo("GET", "/api/physio/referrals").last().queryValue("status"), std::optional<QString>("PENDING"));
        QTRY_VERIFY(screen.findChild<CardList *>(QStringLiteral("referrals")));
        // The backend sent both referrals again, so a single row can only come from filtering on
        // the screen: "Back" is PENDING, "Knee" is ACTIVE.
        QCOMPARE(screen.findChild<CardList *>(QStringLiteral("referrals"))->recordsModel()->rowCount(), 1);
        // The word "all" is the filter that lets every row through.
        QCOMPARE(PhysioScreen::shownReferrals(screen.referrals(), QStringLiteral("all")).size(), size_t(2));
    }

    void reportCountsEveryRowAndLogsFifty()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[]})"));
        backend.reply("GET", "/api/physio/referrals", 200, parse(R"({"data":[]})"));
        // Builds 120 equal sessions as JSON text, with a comma before each one but the first. That
        // is well above the 50 rows the log shows. The rows name no patient, which is used further
        // down.
        std::string sessions;
        for (int i = 0; i < 120; ++i)
            sessions += std::string(i ? "," : "") + R"({"session_date":"2026-03-01T10:00:00Z","duration_mins":45,"pain_score":3})";
        backend.reply("GET", "/api/physio/reports", 200,
                      json::parse(R"({"referrals":[{"status":"ACTIVE"},{"status":"DISCHARGED"},{"status":"ACTIVE"}],"sessions":[)" + sessions + "]}"));
        auto api = backend.makeApi();
        PhysioScreen screen(api.get());
        screen.show();
        // On this tab a prompt stands in place of the report until the button is pressed.
        screen.setTab(1);
        QVERIFY(screen.findChild<QLabel *>(QStringLiteral("reportPrompt")));
        clickAsUser(visibleButton(&screen, QStringLiteral("loadReport")));
        QTRY_VERIFY(screen.report());
        const auto sent = backend.requestsTo("GET", "/api/physio/reports").first();
        // With no dates chosen, the report runs from thirty days ago up to today, both sent as
        // plain ISO days.
        QCOMPARE(sent.queryValue("to"), std::optional<QString>(QDate::currentDate().toString(Qt::ISODate)));
        QCOMPARE(sent.queryValue("from"), std::optional<QString>(QDate::currentDate().addDays(-30).toString(Qt::ISODate)));
        QTRY_VERIFY(screen.findChild<RecordsTable *>(QStringLiteral("sessionLog")));
        auto *log = screen.findChild<RecordsTable *>(QStringLiteral("sessionLog"));
        // The log stops at 50 although 120 sessions came.
        QCOMPARE(log->recordsModel()->rowCount(), 50);
        // The stamp is cut to its day. The next columns show a dash for the value the session
        // lacks, the minutes with their unit and the pain score out of ten.
        QCOMPARE(log->recordsModel()->data(log->recordsModel()->index(0, 0)).toString(), QStringLiteral("2026-03-01"));
        QCOMPARE(log->recordsModel()->data(log->recordsModel()->index(0, 1)).toString(), QStringLiteral("—"));
        QCOMPARE(log->recordsModel()->data(log->recordsModel()->index(0, 3)).toString(), QStringLiteral("45 min"));
        QCOMPARE(log->recordsModel()->data(log->recordsModel()->index(0, 4)).toString(), QStringLiteral("3/10"));
        // The lambda is called on the spot and gathers the text of each label inside the tiles.
        // The checks below ask only whether a figure is among them, not which tile carries it.
        const QStringList figures = [&] {
            QStringList out;
            for (QLabel *l : screen.findChild<QWidget *>(QStringLiteral("tiles"))->findChildren<QLabel *>())
                out << l->text();
            return out;
        }();
        // The figure is 120 and not 50: the tiles count all the sessions, whatever the log leaves
        // out. The joined list is printed on failure, to show what was there instead.
        QVERIFY2(figures.contains(QStringLiteral("120")), qPrintable(figures.join(',')));
        QVERIFY(figures.contains(QStringLiteral("3")));
        // Two of the three referrals are ACTIVE.
        QVERIFY(figures.contains(QStringLiteral("2")));
    }

    void sessionBodies()
    {
        // Read from the inside out: TENS is added, Ultrasound is added, and TENS, given a second
        // time, is taken out again, which leaves Ultrasound alone.
        QCOMPARE(ReferralDetail::toggled(ReferralDetail::toggled(ReferralDetail::toggled({}, QStringLiteral("TENS")), QStringLiteral("Ultrasound")),
                                         QStringLiteral("TENS")),
                 QStringList{QStringLiteral("Ultrasound")});
        const json::value id = parse(R"("R1")");
        // The duration typed as "45" becomes a number. The unset site and the empty notes are sent
        // as null, with their keys kept in the body.
        QCOMPARE(body(ReferralDetail::sessionBody(id, std::nullopt, QStringLiteral("2026-03-02"), QStringLiteral("45"), {QStringLiteral("Ultrasound")},
                                                  QString(), 4, QString())),
                 QStringLiteral(R"({"referralId":"R1","siteId":null,"sessionDate":"2026-03-02","durationMins":45,"modalitiesJson":["Ultrasound"],)"
                                R"("progressNotes":null,"painScore":4,"nextSessionNotes":null})"));
        // "45 min" is not a number as a whole, so the duration becomes null instead of a guessed
        // 45. A pain score that was not given is null too.
        const json::object words = ReferralDetail::sessionBody(id, QStringLiteral("S1"), QStringLiteral("2026-03-02"), QStringLiteral("45 min"), {},
                                                               QStringLiteral("ok"), std::nullopt, QStringLiteral("next"));
        QVERIFY(J(words)["durationMins"].isNull());
        QVERIFY(J(words)["painScore"].isNull());
        QCOMPARE(J(words)["progressNotes"].str(), QStringLiteral("ok"));
    }

    void detailNumbersCardsAndSendsOnce()
    {
        FakeBackend backend;
        // The sessions come newest first, with the day once as a full stamp and twice bare. The
        // oldest has no pain score.
        backend.reply("GET", "/api/physio/referrals/R1", 200,
                      parse(R"({"id":"R1","status":"ACTIVE","diagnosis":"Knee","sessions":[{"sessionDate":"2026-03-03T10:00:00Z","painScore":7},
                                {"sessionDate":"2026-03-02","painScore":4,"billingInvoiceItemId":"L1"},{"sessionDate":"2026-03-01"}]})"));
        // The delay leaves time to see the discharge button disabled while the change is on its
        // way.
        backend.reply("PATCH", "/api/physio/referrals/R1", 200, json::object()).delay(300);
        auto api = backend.makeApi();
        int changed = 0;
        // The detail starts from the list's row, still PENDING, and then reads the full record,
        // which is ACTIVE and has the sessions. The counter is declared before the detail because
        // the callback holds a reference to it and must not outlive it.
        ReferralDetail detail(api.get(), jl(parse(R"([{"id":"R1","status":"PENDING","diagnosis":"Knee"}])")).front(), std::nullopt, [] {},
                              [&changed]() -> QCoro::Task<void> {
                                  ++changed;
                                  co_return;
                              });
        detail.show();
        // The number is the count less the position: of three sessions the first card is 3 and the
        // last is 1.
        QTRY_COMPARE(visibleTexts(&detail, QStringLiteral("sessionNumber")), (QStringList{"Session 3", "Session 2", "Session 1"}));
        // Two labels for three sessions: the one without a score shows no pain line at all.
        QCOMPARE(visibleTexts(&detail, QStringLiteral("pain")), (QStringList{"Pain: 7/10", "Pain: 4/10"}));
        json::object discharge;
        discharge["status"] = "DISCHARGED";
        discharge["dischargeOutcome"] = "IMPROVED";
        discharge["dischargeSummary"] = "";
        // The coroutine gets the detail and the body as parameters, which are kept in its own
        // frame. Captures would live in the lambda, a temporary that is gone after this statement
        // while the coroutine is still waiting for the reply.
        spawn(&detail, [](ReferralDetail *d, json::object b) -> QCoro::Task<void> {
            co_await d->sendChange(QStringLiteral("PATCH"), ApiPath("/api/physio/referrals/{}", QStringLiteral("R1")), b, QStringLiteral("Patient discharged from physio"));
        }(&detail, discharge));
        // A second press while the first is on its way sends nothing.
        QTRY_VERIFY(!visibleButton(&detail, QStringLiteral("discharge"))->isEnabled());
        QTRY_COMPARE(detail.success().value_or(QString()), QStringLiteral("Patient discharged from physio"));
        QCOMPARE(backend.requestsTo("PATCH", "/api/physio/referrals/R1").size(), 1);
        // sendChange passes the body on as given: the empty summary stays an empty text here,
        // whereas sessionBody turns empty notes into null.
        QCOMPARE(backend.requestsTo("PATCH", "/api/physio/referrals/R1").first().jsonText(),
                 QStringLiteral(R"({"status":"DISCHARGED","dischargeOutcome":"IMPROVED","dischargeSummary":""})"));
        // The callback ran once for the one change. It is waited for, as it need not have run by
        // the moment the success text appears.
        QTRY_COMPARE(changed, 1);
        shot(&detail, "physio-referral");
    }

    // The seeded stand-in's queue and register: every referral and body listed, two long stays.
    void recordedQueueAndRegister()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1"}]})"));
        backend.replyRecorded("GET", "/api/physio/referrals", "theatre-physio-referrals");
        backend.replyRecorded("GET", "/api/mortuary/admissions", "theatre-mortuary-register");
        backend.replyRecorded("GET", "/api/mortuary/alerts", "theatre-mortuary-alerts");
        auto api = backend.makeApi();
        PhysioScreen physio(api.get());
        physio.show();
        // The expected number is read from the recording, under "data", so the test keeps working
        // if the recording is renewed with another number of referrals.
        const size_t referrals = jl(jf(FakeBackend::recorded("theatre-physio-referrals").as_object(), "data")).size();
        QTRY_COMPARE(physio.referrals().size(), referrals);
        QTRY_VERIFY(physio.findChild<CardList *>(QStringLiteral("referrals")));
        // No filter is set, so the list has to hold as many rows as the reply.
        QCOMPARE(size_t(physio.findChild<CardList *>(QStringLiteral("referrals"))->recordsModel()->rowCount()), referrals);
        // Each card names its patient over the day and diagnosis.
        const CardList *cards = physio.findChild<CardList *>(QStringLiteral("referrals"));
        for (int row = 0; row < cards->recordsModel()->rowCount(); ++row) {
            // Title and lines are made by the functions in the list's spec. Calling them with the
            // record checks the texts without reading painted pixels.
            const json::object &r = cards->recordsModel()->record(row);
            QVERIFY(!J(r)["patientName"].str().isEmpty());
            QCOMPARE(cards->spec().title(r), J(r)["patientName"].str());
            QVERIFY(cards->spec().lines(r).first().endsWith(QStringLiteral(" · ") + J(r)["diagnosis"].str()));
        }
        shot(&physio, "physio-queue");
        // The second page shares the api with the first one, which is still open.
        MortuaryScreen mortuary(api.get());
        mortuary.show();
        QTRY_VERIFY(!mortuary.rows().empty());
        // This count is written out, not taken from the recording, and the summary text below
        // repeats it. A recording with another number of alerts needs both changed.
        QCOMPARE(mortuary.alerts().size(), size_t(2));
        QTRY_VERIFY(!visibleTexts(&mortuary, QStringLiteral("alertSummary")).isEmpty());
        QVERIFY(visibleTexts(&mortuary, QStringLiteral("alertSummary")).front().contains(QStringLiteral("2 Long-Stay Alerts")));
        shot(&mortuary, "mortuary-register");
    }

    void mortuaryQueriesAndTexts()
    {
        // Turns a query into the text that is sent, so the cases below can be compared as plain
        // strings.
        const auto text = [](const Query &q) { return QString::fromUtf8(q.encoded()); };
        // "all" and unset dates are left out altogether, not sent as empty parameters.
        QCOMPARE(text(MortuaryScreen::registerQuery(QStringLiteral("all"), {}, {})), QString());
        QCOMPARE(text(MortuaryScreen::registerQuery(QStringLiteral("PM_DONE"), QStringLiteral("2025-03-01"), {})), QStringLiteral("status=PM_DONE&from=2025-03-01"));
        QCOMPARE(text(MortuaryScreen::registerQuery(QStringLiteral("all"), {}, QStringLiteral("2025-03-31"))), QStringLiteral("to=2025-03-31"));
        // One alert takes the singular; the number stands in front in both forms.
        QCOMPARE(MortuaryScreen::alertCount(1), QStringLiteral("1 Long-Stay Alert"));
        QCOMPARE(MortuaryScreen::alertCount(2), QStringLiteral("2 Long-Stay Alerts"));
        // The first action follows the state of the post-mortem: it can be requested after
        // admission, and its findings belong to a later state. A released body offers nothing,
        // while a status the page does not know, such as LOST, still offers the release.
        QCOMPARE(BodyDetail::actionsFor(QStringLiteral("ADMITTED")), (QStringList{"Request PM", "Release Body"}));
        QCOMPARE(BodyDetail::actionsFor(QStringLiteral("PM_DONE")), (QStringList{"PM Findings", "Release Body"}));
        QCOMPARE(BodyDetail::actionsFor(QStringLiteral("RELEASED")), QStringList{});
        QCOMPARE(BodyDetail::actionsFor(QStringLiteral("LOST")), QStringList{"Release Body"});
        // The days are shown as they came and the fee is grouped by thousands: 240000 reads as
        // 240,000.
        QCOMPARE(BodyDetail::releasedText(parse(R"({"storageDays":12,"storageFeesUgx":240000})").get_object()),
                 QStringLiteral("Body released. Storage: 12 day(s), Fee: UGX 240,000"));
        // Pairs of a JSON value and the text expected for it. 1234567.6 rounds up to 1,234,568,
        // text and null count as 0, and -0.4 rounds to a plain 0 without a minus sign.
        for (const auto &[in, out] : QList<QPair<const char *, const char *>>{{"1234567.6", "1,234,568"}, {R"("abc")", "0"}, {"null", "0"},
                                                                               {"-1500", "-1,500"}, {"-0.4", "0"}}) {
            // Kept in a variable because n() takes a pointer to the value.
            const json::value v = parse(in);
            QCOMPARE(MortuaryScreen::n(&v), QString::fromUtf8(out));
        }
        // A null pointer, which stands for a field that is absent, gives 0 as well.
        QCOMPARE(MortuaryScreen::n(nullptr), QStringLiteral("0"));
    }

    void admissionBodyAndMatches()
    {
        const json::value patient = parse(R"({"id":7,"firstName":"Ann","lastName":"B","patientCode":"P1"})");
        // The name is trimmed, but the notes keep their spaces. "abc" is no age and becomes null,
        // and 14:30 at UTC+3 is sent as 11:30 UTC. Fields left empty go out as empty texts, not as
        // null, and the id of the chosen patient comes last.
        QCOMPARE(body(MortuaryScreen::admissionBody(QStringLiteral("  John Doe "), QStringLiteral("abc"), QStringLiteral("MALE"),
                                                    QDateTime(QDate(2025, 3, 5), QTime(14, 30)), QString(), QStringLiteral("K"), QStringLiteral("+256"),
                                                    QString(), QStringLiteral(" n "), patient.get_object())),
                 QStringLiteral(R"({"patientName":"John Doe","age":null,"gender":"MALE","timeOfDeath":"2025-03-05T11:30:00.000Z",)"
                                R"("causeOfDeathProvisional":"","nextOfKinName":"K","nextOfKinPhone":"+256","nextOfKinPhone2":"","notes":" n ","patientId":7})"));
        const json::object none = MortuaryScreen::admissionBody(QStringLiteral("X"), QStringLiteral("0"), QStringLiteral("UNKNOWN"), std::nullopt, {}, {}, {}, {}, {},
                                                                std::nullopt);
        // An age of "0" is a real age and must stay a number, unlike the "abc" above, which gives
        // null.
        QCOMPARE(J(none)["age"].num(), 0.0);
        QVERIFY(J(none)["timeOfDeath"].isNull());
        QVERIFY(J(none)["patientId"].isNull());
        // The entry 2 is not an object and is dropped, so one match is left of two.
        QCOMPARE(MortuaryScreen::matchesOf(parse(R"({"patients":[{"id":1},2]})").get_object()).size(), size_t(1));
        // Here the list lies one level deeper, under "data" inside "rows"; the next case finds it
        // under "items".
        QCOMPARE(MortuaryScreen::matchesOf(parse(R"({"rows":{"data":[{"id":1},{"id":2}]}})").get_object()).size(), size_t(2));
        QCOMPARE(MortuaryScreen::matchesOf(parse(R"({"items":[{"id":1}]})").get_object()).size(), size_t(1));
    }

    void bodyDetailActionsAndRelease()
    {
        FakeBackend backend;
        // The full record has moved on since the list was read: the post-mortem is requested and
        // the stay is flagged as long. Its findings are still empty.
        backend.reply("GET", "/api/mortuary/admissions/B1", 200,
                      parse(R"({"id":"B1","status":"PM_REQUESTED","patientName":"John","age":0,"longStayAlert":true,"daysInMortuary":15,
                                "pmRequest":{"id":"PM1","pmType":"MEDICO_LEGAL","findingsText":""}})"));
        backend.reply("POST", "/api/mortuary/releases", 409, parse(R"({"message":"A post-mortem is requested and not completed; complete it before release."})"));
        auto api = backend.makeApi();
        // The row from the list says ADMITTED and spells the name patient_name, while the full
        // record uses patientName. The detail has to cope with both spellings.
        BodyDetail detail(api.get(), jl(parse(R"([{"id":"B1","status":"ADMITTED","patient_name":"John"}])")).front(), [] {},
                          []() -> QCoro::Task<void> { co_return; });
        // Wide enough for the cards to stand side by side, which is checked below; at 700 they are
        // stacked.
        detail.resize(900, 600);
        detail.show();
        // Waits until the full record has replaced the row from the list, as the buttons below
        // depend on the new status.
        QTRY_COMPARE(J(detail.record())["status"].str(), QStringLiteral("PM_REQUESTED"));
        // The buttons are named after their labels with the spaces taken out: "PM Findings" is
        // found as PMFindings.
        QVERIFY(visibleButton(&detail, QStringLiteral("PMFindings")));
        QVERIFY(visibleButton(&detail, QStringLiteral("ReleaseBody")));
        // This action belongs to ADMITTED, the status the detail was opened with, so it must be
        // gone after the read.
        QVERIFY(!visibleButton(&detail, QStringLiteral("RequestPM")));
        QVERIFY(detail.findChild<QWidget *>(QStringLiteral("cardsSideBySide")));
        QCOMPARE(visibleTexts(&detail, QStringLiteral("longStay")).size(), 1);
        json::object release;
        release["admissionId"] = "B1";
        release["releasedToName"] = "Jane";
        // The arguments are parameters and not captures for the same reason as in the referral
        // test: the lambda is gone before the reply arrives.
        spawn(&detail, [](BodyDetail *d, json::object b) -> QCoro::Task<void> {
            co_await d->sendChange(QStringLiteral("POST"), "/api/mortuary/releases", b, QStringLiteral("Body released"));
        }(&detail, release));
        // The release is offered in this state, and it is the backend that refuses it. Its message
        // is shown word for word.
        QTRY_COMPARE(detail.error().value_or(QString()), QStringLiteral("A post-mortem is requested and not completed; complete it before release."));
        QVERIFY(!detail.success());
        shot(&detail, "mortuary-body");
        // Sets the width anew, whatever size the picture above may have left. The other layout is
        // waited for, since it need not be in place as soon as resize() returns.
        detail.resize(700, 600);
        QTRY_VERIFY(detail.findChild<QWidget *>(QStringLiteral("cardsStacked")));
    }
};

// The second test program, with its own application object; as its class is also declared in a
// .cpp, its .moc file is included below.
QTEST_MAIN(TestPhysioMortuary)
#include "tst_physio_mortuary.moc"
