// The SLA rules and SLA metrics pages: the rule record read in camel case with its snake-case
// fallback, the card's warning point and key, the rule dialog's enable rule, default body and role
// order, the presets' toasts, one switch call for a double press; the metrics' breach rate,
// averages and bar scales, the first-load and failure states, and a stale site's reply dropped.
#include "kit/kit_style.h"
#include "kit/small_controls.h"
#include "screens/workflows/sla_metrics_screen.h"
#include "screens/workflows/sla_rules.h"
#include "screens/workflows/sla_rules_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/recorded.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QComboBox>
#include <QtTest>

using namespace slarules;

namespace {

// For literals whose top level may be of any kind: the bar tests also parse bare numbers, quoted
// strings and null with it.
json::value j(const char *text) { return json::parse(text); }
// For literals that hold a single object; a literal of another kind does not pass as_object().
json::object o(const char *text) { return j(text).as_object(); }

// A named camel-case rule, a snake-case-only rule switched off with its roles kept as JSON text,
// and one whose roles are a plain text and whose stage key is empty.
const char *kRules = R"({"data": [
  {"id": "R1", "name": "Doctor wait", "isActive": true, "entityType": "VISIT", "scope": "SITE", "siteId": "site-1",
   "stageKey": "WAITING_DOCTOR", "targetMinutes": 60, "warnBeforeMinutes": 10, "escalationRolesJson": ["DOCTOR", "SITE_ADMIN"],
   "createTaskOnBreach": true},
  {"id": "R2", "name": null, "is_active": false, "entity_type": "LAB_ORDER", "scope": "ORG", "site_id": null, "stage_key": null,
   "status_key": "PENDING", "target_minutes": 45, "warn_before_minutes": "10.4",
   "escalation_roles_json": "[\u0022LAB_TECHNICIAN\u0022,\u0022NURSE\u0022]", "create_task_on_breach": false},
  {"id": "R3", "entityType": "ADMISSION", "scope": "DEPARTMENT", "stageKey": "", "statusKey": "IN_QUEUE", "targetMinutes": 120,
   "warnBeforeMinutes": 30, "escalationRolesJson": "NURSE"}
]})";

// Scripts the replies in the constructor and builds the screen in open(), so a test can add its
// write replies between the two and have them ready before the first request goes out.
struct RulesPage
{
    // The order of these members matters: they are destroyed in reverse, so the screen goes first,
    // then the api it holds a raw pointer to, then the backend that api was made from.
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<SlaRulesScreen> screen;

    // With `recorded` the list comes back as the recorded reply, which holds no rules and so shows
    // the empty state; without it the page gets R1 to R3 from kRules.
    explicit RulesPage(bool recorded)
    {
        backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        if (recorded)
            backend.replyRecorded("GET", "/api/admin/sla/rules", QStringLiteral("workflows-sla-rules"));
        else
            backend.reply("GET", "/api/admin/sla/rules", 200, j(kRules));
    }
    void open()
    {
        api = backend.makeApi();
        screen = std::make_unique<SlaRulesScreen>(api.get(), QStringLiteral("sla-rules"));
        screen->resize(1200, 800);
        screen->show();
    }
    // Waits for the request count as well as the flag, since loading() alone could read false
    // before a request has gone out. Pass 2 to wait for a reload. It returns false on timeout, so
    // callers wrap it in QVERIFY.
    bool loaded(int loads = 1)
    {
        return QTest::qWaitFor([this, loads] { return backend.requestsTo("GET", "/api/admin/sla/rules").size() >= loads && !screen->loading(); });
    }
    // Waits for the card, so it also serves as the wait for the list to load; check the result for
    // null before looking inside it.
    QWidget *card(const QString &id) { return waitShown(screen.get(), QStringLiteral("rule:") + id); }
    QList<FakeBackend::Request> sent(const char *method, const QString &path) { return backend.requestsTo(method, path); }
};

// Scripts the sites but no metrics reply, so a test must add its own before open(). The members
// keep the same destruction order as in RulesPage.
struct MetricsPage
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<SlaMetricsScreen> screen;

    MetricsPage() { backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites")); }
    void open()
    {
        api = backend.makeApi();
        screen = std::make_unique<SlaMetricsScreen>(api.get(), QStringLiteral("sla-metrics"));
        screen->resize(1200, 800);
        screen->show();
    }
    // Gives an empty string while the tile is not shown, so QTRY_COMPARE can poll it from before
    // the first load without meeting a null widget.
    QString tile(const QString &name)
    {
        QWidget *t = shown(screen.get(), name);
        return t ? shownTextIn(t, QStringLiteral("statValue")) : QString();
    }
};

// Counts come both as numbers and as text. The second BREACHED row (40) and the PAUSED row (9) are
// there to be left out: 3 / (3 + 7 + 0) gives 30.0%, and counting either of them would change the
// rate.
const char *kMetrics = R"({
  "summary": [{"status": "BREACHED", "count": 3}, {"status": "RESOLVED", "count": "7"}, {"status": "ACTIVE", "count": 0},
              {"status": "BREACHED", "count": 40}, {"status": "PAUSED", "count": 9}],
  "breachTrends": [{"breach_date": "2026-03-01", "breach_count": 0}, {"breach_date": "2026-03-02", "breach_count": "5"},
                   {"breach_date": "2026-03-03T00:00:00Z", "breach_count": 10}],
  "topBottlenecks": [{"stage_key": null, "status_key": null, "entity_type": "VISIT", "breach_count": 0},
                     {"stage_key": null, "status_key": "PENDING", "entity_type": "LAB_ORDER", "breach_count": 4}],
  "avgResolution": [{"entity_type": "VISIT", "stage_key": "WAITING_DOCTOR", "avg_resolution_minutes": 10, "count": 4},
                    {"entity_type": "LAB_ORDER", "stage_key": null, "status_key": null, "avg_resolution_minutes": "20", "count": 1},
                    {"entity_type": "ADMISSION", "avg_resolution_minutes": 31, "count": 2}]
})";

} // namespace

// The tests that need a page build their own with its own backend, so request counts start at zero
// in each and the tests can run in any order. Reading and arithmetic are checked on the plain
// functions first, then through the drawn widgets.
class SlaScreensTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void ruleReading()
    {
        const json::value rules = j(kRules);
        const Records list = jl(jf(rules.as_object(), "data"));
        // The card's line: warning point rounded, the stage key chosen first (an empty one shows none).
        QCOMPARE(ruleLine(list[0]), QStringLiteral("Warn at 50m  •  Scope: SITE  •  Key: WAITING_DOCTOR"));
        // 45 - 10.4 = 34.6, rounded to 35. The lead is stored as text, and the null stage_key lets
        // status_key through.
        QCOMPARE(ruleLine(list[1]), QStringLiteral("Warn at 35m  •  Scope: ORG  •  Key: PENDING"));
        // 120 - 30 = 90. The empty stageKey is present, so it wins over statusKey IN_QUEUE, and
        // being empty it drops the Key part altogether.
        QCOMPARE(ruleLine(list[2]), QStringLiteral("Warn at 90m  •  Scope: DEPARTMENT"));
        // A null target counts as 0 and the result is not held at zero: 0 - 10 = -10. The two
        // fields may also come in different spellings within one record.
        QCOMPARE(warnPoint(o(R"({"target_minutes": null, "warnBeforeMinutes": 10})")), -10LL);
        // Text that is no number counts as 0 on both sides, so 0 - 0 = 0.
        QCOMPARE(warnPoint(o(R"({"targetMinutes": "abc", "warn_before_minutes": "x"})")), 0LL);
        // 30 - 9.5 = 20.5, and the half goes up to 21.
        QCOMPARE(warnPoint(o(R"({"targetMinutes": 30, "warnBeforeMinutes": 9.5})")), 21LL);
        // Active unless false; a roles text holding a list reads as that list, any other text as none.
        QVERIFY(isActive(list[0]) && !isActive(list[1]) && isActive(list[2]));
        // The stored value is a string whose content is itself a JSON list, so it takes a second
        // parse to get the two roles.
        QCOMPARE(escalation(list[1]), (QStringList{"LAB_TECHNICIAN", "NURSE"}));
        QVERIFY(escalation(list[2]).isEmpty());

        // The Target Minutes field: only a whole number above 0 offers the action.
        for (const auto &[typed, valid] : QList<QPair<QString, bool>>{{"0", false}, {"-5", false}, {"abc", false}, {"", false},
                                                                       {"2.5", false}, {"15", true}, {" 15 ", true}})
            QVERIFY2(targetValid(typed) == valid, qPrintable(typed));
        // Roles: tick appends, untick removes, the stored order kept.
        QStringList roles{"DOCTOR", "SITE_ADMIN"};
        // The list goes from DOCTOR, SITE_ADMIN to DOCTOR, SITE_ADMIN, NURSE, then loses DOCTOR,
        // then gains CASHIER at the end. The order matters because the dialog sends the roles in
        // it.
        roles = toggledRole(roles, QStringLiteral("NURSE"), true);
        roles = toggledRole(roles, QStringLiteral("DOCTOR"), false);
        roles = toggledRole(roles, QStringLiteral("CASHIER"), true);
        QCOMPARE(roles, (QStringList{"SITE_ADMIN", "NURSE", "CASHIER"}));
    }

    void metricsFigures_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<long long>("breached");
        QTest::addColumn<long long>("resolved");
        QTest::addColumn<QString>("average");
        // The parameters are long long because Qt Test insists that a streamed value has exactly
        // the column's type; a plain int streamed into these columns would stop the test.
        const auto row = [](const char *name, const char *reply, const char *rate, long long breached, long long resolved, const char *average) {
            QTest::addRow("%s", name) << QString::fromUtf8(reply) << QString::fromUtf8(rate) << breached << resolved << QString::fromUtf8(average);
        };
        // The average is the plain mean of the rows, (10 + 20 + 31) / 3 = 20.3, shown as 20m.
        // Weighting by count would give (40 + 20 + 62) / 7 = 17.4 instead.
        row("first row of a status counts", kMetrics, "30.0%", 3, 7, "20m");
        // With nothing to divide by, the rate falls back to 0.0% and the average to N/A.
        row("empty", "{}", "0.0%", 0, 0, "N/A");
        // An object or a string where a list belongs is read as a list without rows, so the
        // figures match those of an empty reply.
        row("lists of the wrong kind", R"({"summary": {"status": "BREACHED"}, "avgResolution": "x"})", "0.0%", 0, 0, "N/A");
        // WARNED and ACTIVE count in the total beside BREACHED: 1 / (4 + 1 + 3) = 12.5%. The mean
        // of 12.5 minutes rounds up to 13m.
        row("one in eight", R"({"summary": [{"status": "WARNED", "count": 4}, {"status": "BREACHED", "count": 1},
                                {"status": "ACTIVE", "count": 3}], "avgResolution": [{"avg_resolution_minutes": 12.5}]})",
            "12.5%", 1, 0, "13m");
    }
    void metricsFigures()
    {
        QFETCH(QString, reply);
        const json::object m = json::parse(reply.toStdString()).as_object();
        // QTEST compares with the named column of the current data row, so these names must match
        // those added in metricsFigures_data().
        QTEST(breachRate(m), "rate");
        QTEST(stateCount(m, QStringLiteral("BREACHED")), "breached");
        QTEST(stateCount(m, QStringLiteral("RESOLVED")), "resolved");
        QTEST(averageResolution(m), "average");
    }

    void barScales()
    {
        // Each count is given as JSON text, so a caller can choose its kind: "5" becomes a number,
        // "\"0.5\"" a string and "null" a null.
        auto rows = [](std::initializer_list<const char *> counts) {
            Records out;
            for (const char *c : counts)
                out.push_back(json::object{{"breach_count", j(c)}});
            return out;
        };
        // A bar is 2 plus 100 times its share of the largest count: 5 of 10 gives 2 + 50 = 52. The
        // base of 2 leaves a day without breaches a visible bar.
        QCOMPARE(trendHeights(rows({"0", "5", "10"})), (QList<double>{2, 52, 102}));
        // The largest count is 0 here, so the scale must not divide by it; both bars stay at the
        // base height.
        QCOMPARE(trendHeights(rows({"0", "0"})), (QList<double>{2, 2}));
        // The divisor is at least 1: 0.5 / 1 gives 2 + 50 = 52, where dividing by the largest
        // count itself would give 102. A null count is drawn as 0.
        QCOMPARE(trendHeights(rows({"\"0.5\"", "null"})), (QList<double>{52, 2}));
        // Against the first row (1 when it is 0); a share above 1 is drawn full.
        QCOMPARE(bottleneckFills(rows({"0", "4"})), (QList<double>{0, 1}));
        // The first row sets the scale even when a later one is larger: 8 / 8 = 1, 2 / 8 = 0.25,
        // and 16 / 8 = 2 is cut to 1.
        QCOMPARE(bottleneckFills(rows({"8", "2", "16"})), (QList<double>{1, 0.25, 1}));
        // The caller supplies the text for a row with neither key, which lets two panels treat
        // such rows differently; metricsDrawn() shows both uses.
        QCOMPARE(stageOf(o(R"({"stage_key": null, "status_key": null})"), QStringLiteral("Unknown Stage")), QStringLiteral("Unknown Stage"));
        QCOMPARE(stageOf(o(R"({"status_key": "IN_QUEUE"})"), QString()), QStringLiteral("IN_QUEUE"));
    }

    void emptyListAndPresets()
    {
        RulesPage p(true);
        // The replies are used up in this order, one for each press of the button below, so the
        // presses must not be reordered.
        p.backend.reply("POST", "/api/admin/sla/presets/load", 200, j(R"({"inserted": 7, "skipped": false})"))
            .then(200, j(R"({"skipped": true})"))
            .then(500, j(R"({"message": "Presets table missing"})"));
        p.open();
        QVERIFY(p.loaded());
        QVERIFY(waitShown(p.screen.get(), QStringLiteral("empty")));
        QCOMPARE(shownTextIn(p.screen.get(), QStringLiteral("empty")), QStringLiteral("No SLA rules defined yet."));
        // This pointer is used until the end of the test, also after rules have appeared, so the
        // page has to hide the button rather than delete it.
        QPushButton *presets = waitShown<QPushButton>(p.screen.get(), QStringLiteral("loadPresets"));
        QVERIFY(presets);
        clickAsUser(presets);
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Loaded 7 default presets"));
        // The first read came from opening the page; the second shows that a successful load of
        // presets reads the list again.
        QTRY_COMPARE(p.sent("GET", "/api/admin/sla/rules").size(), 2);
        // Already loaded: told so, and the list is read again all the same.
        QTRY_VERIFY(presets->isEnabled());
        // A disabled button ignores clicks, so pressing before the previous call has let go of it
        // would send nothing and the next toast would not come.
        clickAsUser(presets);
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Presets already loaded"));
        QTRY_COMPARE(p.sent("GET", "/api/admin/sla/rules").size(), 3);
        // A failure drops the backend's text and reads nothing again.
        QTRY_VERIFY(presets->isEnabled());
        clickAsUser(presets);
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Failed to load presets"));
        // The count is already 3, so a polling compare would pass at once. The fixed wait gives an
        // unwanted reload time to show up before it is counted.
        QTest::qWait(200);
        QCOMPARE(p.sent("GET", "/api/admin/sla/rules").size(), 3);

        // Once a rule exists neither the presets button nor the empty text shows.
        p.backend.reply("GET", "/api/admin/sla/rules", 200, j(kRules));
        // Starts the screen's own load directly, because no control on the page is being tested
        // here, only what it shows once the list is no longer empty.
        spawn(p.screen.get(), p.screen->_load());
        // Waiting for the card proves the new list is drawn; without it the two negative checks
        // below could look at the old page.
        QVERIFY(p.card(QStringLiteral("R1")));
        QVERIFY(!shown(p.screen.get(), QStringLiteral("empty")));
        QVERIFY(!presets->isVisible());
    }

    void cardsAsStored()
    {
        RulesPage p(false);
        p.open();
        QWidget *named = p.card(QStringLiteral("R1"));
        QVERIFY(named);
        QCOMPARE(shownTextIn(named, QStringLiteral("ruleName")), QStringLiteral("Doctor wait"));
        QCOMPARE(shownTextIn(named, QStringLiteral("target")), QStringLiteral("60m Target"));
        QVERIFY(!shownIn(named, QStringLiteral("inactive")));
        QStringList roles;
        for (QLabel *l : named->findChildren<QLabel *>(QStringLiteral("role")))
            roles << l->text();
        QCOMPARE(roles, (QStringList{"DOCTOR", "SITE_ADMIN"}));
        // Snake case only and switched off: faded, badged, its switch off, its roles text read as a list.
        QWidget *off = p.card(QStringLiteral("R2"));
        QCOMPARE(shownTextIn(off, QStringLiteral("target")), QStringLiteral("45m Target"));
        QCOMPARE(shownTextIn(off, QStringLiteral("entityType")), QStringLiteral("LAB_ORDER"));
        QVERIFY(shownIn(off, QStringLiteral("inactive")));
        // The fading is a graphics effect on the card, so its presence is what tells a faded card
        // from a normal one.
        QVERIFY(off->graphicsEffect());
        QVERIFY(!shownIn<Switch>(off, QStringLiteral("activeSwitch"))->isChecked());
        QVERIFY(shownIn(off, QStringLiteral("escalation")));
        // A plain roles text gives no escalation line; the empty stage key hides the status key.
        QWidget *plain = p.card(QStringLiteral("R3"));
        QVERIFY(!shownIn(plain, QStringLiteral("escalation")));
        QCOMPARE(shownTextIn(plain, QStringLiteral("ruleLine")), QStringLiteral("Warn at 90m  •  Scope: DEPARTMENT"));
        // R3 carries no active field in either spelling, and a missing one counts as on.
        QVERIFY(shownIn<Switch>(plain, QStringLiteral("activeSwitch"))->isChecked());
        shoot(p.screen.get(), "sla-rules");
    }

    void newRuleBody()
    {
        RulesPage p(true);
        p.backend.reply("POST", "/api/admin/sla/rules", 201, j(R"({"id": "R9"})"));
        p.open();
        QVERIFY(p.loaded());
        clickAsUser(waitShown(p.screen.get(), QStringLiteral("newRule")));
        QDialog *dialog = waitForDialog(QStringLiteral("Create New SLA Rule"));
        QVERIFY(dialog);
        QPushButton *create = dialogButton(dialog, QStringLiteral("Create Rule"));
        auto *target = shown<TextField>(dialog, QStringLiteral("targetMinutes"));
        QCOMPARE(target->text(), QStringLiteral("60"));
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("warnBefore"))->text(), QStringLiteral("10"));
        QVERIFY(create->isEnabled());
        // The empty string in this list leaves the field as cleared, so the blank case is covered
        // too.
        for (const QString &typed : {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("abc"), QString()}) {
            // Clearing first makes the typed text the whole content of the field; otherwise it
            // would meet the default 60 or the previous value.
            target->setText(QString());
            typeAsUser(target, typed);
            // The button is looked up again on each pass, so the check does not rest on the
            // pointer taken before the field changed.
            QVERIFY2(!dialogButton(dialog, QStringLiteral("Create Rule"))->isEnabled(), qPrintable(typed));
        }
        target->setText(QString());
        typeAsUser(target, QStringLiteral("45"));
        QVERIFY(dialogButton(dialog, QStringLiteral("Create Rule"))->isEnabled());
        // Ticked in this order, sent in this order.
        clickAsUser(shown(dialog, QStringLiteral("role:NURSE")));
        clickAsUser(shown(dialog, QStringLiteral("role:LAB_TECHNICIAN")));
        clickAsUser(shown(dialog, QStringLiteral("role:CASHIER")));
        // The second press unticks CASHIER, which is why it is missing from the body below.
        clickAsUser(shown(dialog, QStringLiteral("role:CASHIER")));
        shoot(dialog, "sla-rule-dialog");
        clickAsUser(dialogButton(dialog, QStringLiteral("Create Rule")));
        QTRY_COMPARE(p.sent("POST", "/api/admin/sla/rules").size(), 1);
        // The body is compared as text, which also pins the key order, the numbers sent as
        // numbers, and the blank fields sent as empty strings rather than null or left out.
        QCOMPARE(p.sent("POST", "/api/admin/sla/rules")[0].jsonText(),
                 QStringLiteral(R"({"scope":"ORG","siteId":"","departmentId":"","entityType":"VISIT","stageKey":"","statusKey":"",)"
                                R"("targetMinutes":45,"warnBeforeMinutes":10,"escalationRolesJson":["NURSE","LAB_TECHNICIAN"],)"
                                R"("createTaskOnBreach":true})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("SLA rule created"));
        QTRY_COMPARE(p.sent("GET", "/api/admin/sla/rules").size(), 2);
    }

    void snakeRuleEditsAsStored()
    {
        RulesPage p(false);
        p.backend.reply("PATCH", "/api/admin/sla/rules/R2", 200, json::object());
        p.open();
        QWidget *card = p.card(QStringLiteral("R2"));
        QVERIFY(card);
        clickAsUser(shownIn(card, QStringLiteral("edit")));
        QDialog *dialog = waitForDialog(QStringLiteral("Edit SLA Rule"));
        QVERIFY(dialog);
        // R2 has only snake-case fields, so these checks show that the dialog fills itself through
        // the same fallback as the card.
        QCOMPARE(shown<QComboBox>(dialog, QStringLiteral("entityType"))->currentText(), QStringLiteral("LAB_ORDER"));
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("statusKey"))->text(), QStringLiteral("PENDING"));
        QVERIFY(shown<TickBox>(dialog, QStringLiteral("role:NURSE"))->isChecked());
        QVERIFY(!shown<Switch>(dialog, QStringLiteral("createTask"))->isChecked());
        // An unreadable warning lead goes as 0; a newly ticked role follows the stored ones.
        clickAsUser(shown(dialog, QStringLiteral("role:DOCTOR")));
        clickAsUser(dialogButton(dialog, QStringLiteral("Update Rule")));
        QTRY_COMPARE(p.sent("PATCH", "/api/admin/sla/rules/R2").size(), 1);
        // The null site_id and stage_key go out as empty strings, and the keys are camel case
        // although the rule was stored in snake case. The stored roles, read from their JSON text,
        // come first and DOCTOR after them.
        QCOMPARE(p.sent("PATCH", "/api/admin/sla/rules/R2")[0].jsonText(),
                 QStringLiteral(R"({"scope":"ORG","siteId":"","departmentId":"","entityType":"LAB_ORDER","stageKey":"","statusKey":"PENDING",)"
                                R"("targetMinutes":45,"warnBeforeMinutes":0,"escalationRolesJson":["LAB_TECHNICIAN","NURSE","DOCTOR"],)"
                                R"("createTaskOnBreach":false})"));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("SLA rule updated"));
    }

    void doublePressTogglesOnce()
    {
        RulesPage p(false);
        // The delay keeps the first call unanswered for 300 ms, so the second press falls while it
        // is still under way.
        p.backend.reply("PATCH", "/api/admin/sla/rules/R1/toggle", 200, json::object()).delay(300);
        p.open();
        QWidget *card = p.card(QStringLiteral("R1"));
        QVERIFY(card);
        auto *sw = shownIn<Switch>(card, QStringLiteral("activeSwitch"));
        // Both clicks run back to back with no event loop between them, so the guard has to be set
        // in the first click itself, not when the reply arrives.
        sw->click();
        sw->click();
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("SLA rule toggled"));
        QTRY_COMPARE(p.sent("GET", "/api/admin/sla/rules").size(), 2);
        // Checked after the toast and the reload, when a second call would already have been
        // counted.
        QCOMPARE(p.sent("PATCH", "/api/admin/sla/rules/R1/toggle").size(), 1);
    }

    void ruleWriteFaults_data()
    {
        QTest::addColumn<WriteFault>("fault");
        QTest::addRow("server error") << WriteFault::ServerError;
        QTest::addRow("dropped, sent again") << WriteFault::DropThenAnswer;
        QTest::addRow("cut body") << WriteFault::CutBody;
        QTest::addRow("not JSON") << WriteFault::NotJson;
    }
    void ruleWriteFaults()
    {
        // Each fault meets one create under one request key; a failure says why and keeps what was typed.
        QFETCH(WriteFault, fault);
        WriteFaultFixture<SlaRulesScreen> f;
        f.backend.replyRecorded("GET", "/api/sites", QStringLiteral("sites"));
        f.backend.replyRecorded("GET", "/api/admin/sla/rules", QStringLiteral("workflows-sla-rules"));
        // The fault is scripted before the screen opens, so it is in place for the first create.
        scriptWriteFault(f.backend, "POST", "/api/admin/sla/rules", fault, j(R"({"id": "R9"})"));
        f.open(1200, QStringLiteral("sla-rules"));
        // Lets the first load finish its request before the dialog opens, so the writes that
        // follow are not mixed up with it.
        QTRY_COMPARE(f.backend.requestsTo("GET", "/api/admin/sla/rules").size(), 1);
        clickAsUser(waitShown(f.screen.get(), QStringLiteral("newRule")));
        QDialog *dialog = waitForDialog(QStringLiteral("Create New SLA Rule"));
        QVERIFY(dialog);
        typeAsUser(shown<TextField>(dialog, QStringLiteral("stageKey")), QStringLiteral("WAITING_DOCTOR"));
        clickAsUser(dialogButton(dialog, QStringLiteral("Create Rule")));
        // The fault is passed along because a dropped connection is answered by sending again,
        // which must still count as one create.
        checkSentOnce(f.backend, QStringLiteral("POST"), QStringLiteral("/api/admin/sla/rules"), fault);
        // Says whether the first press should already complete the create under this fault; the
        // dialog checks below follow from it.
        const bool done = doneAtFirst(fault, false);
        if (fault == WriteFault::ServerError)
            QTRY_COMPARE(lastToast(f.screen.get()), QStringLiteral("Error: ") + QString::fromUtf8(kServerErrorMessage));
        checkDialogAfterFirstPress(done, dialog, QStringLiteral("Create New SLA Rule"));
        // The field is read only when the create did not go through, since the dialog is then
        // expected to be still open.
        if (!done)
            QCOMPARE(shown<TextField>(dialog, QStringLiteral("stageKey"))->text(), QStringLiteral("WAITING_DOCTOR"));
    }

    void metricsDrawn()
    {
        MetricsPage p;
        p.backend.reply("GET", "/api/admin/sla/metrics", 200, j(kMetrics));
        p.open();
        // Polls for the first tile; once it has its figure the reply is drawn, so the other tiles
        // and panels can be compared without waiting.
        QTRY_COMPARE(p.tile(QStringLiteral("breachRate")), QStringLiteral("30.0%"));
        QCOMPARE(p.tile(QStringLiteral("activeBreaches")), QStringLiteral("3"));
        QCOMPARE(p.tile(QStringLiteral("resolved")), QStringLiteral("7"));
        QCOMPARE(p.tile(QStringLiteral("avgResolution")), QStringLiteral("20m"));
        QList<int> heights;
        for (QWidget *bar : shown(p.screen.get(), QStringLiteral("trends"))->findChildren<QWidget *>(QStringLiteral("bar")))
            heights << bar->height();
        // The same heights as in barScales(), now measured on the laid-out widgets: the counts 0,
        // "5" and 10 give 2, 52 and 102.
        QCOMPARE(heights, (QList<int>{2, 52, 102}));
        QWidget *bottlenecks = shown(p.screen.get(), QStringLiteral("bottlenecks"));
        QStringList stages;
        for (QLabel *l : bottlenecks->findChildren<QLabel *>(QStringLiteral("stage")))
            stages << l->text();
        // The first row has neither key and gets the fallback text; the second has only a status
        // key and shows that.
        QCOMPARE(stages, (QStringList{"Unknown Stage", "PENDING"}));
        QWidget *resolutions = shown(p.screen.get(), QStringLiteral("resolutions"));
        QStringList second;
        for (QLabel *l : resolutions->findChildren<QLabel *>(QStringLiteral("stage")))
            second << l->text();
        // This panel passes an empty fallback, so its two rows without a key keep a blank label
        // instead of "Unknown Stage".
        QCOMPARE(second, (QStringList{"WAITING_DOCTOR", "", ""}));
        QVERIFY(showsText(resolutions, QStringLiteral("4 resolutions")));
    }

    void metricsFromTheStandIn()
    {
        // The recorded reply: every tile and panel drawn, the rate worked out from its summary.
        MetricsPage p;
        p.backend.replyRecorded("GET", "/api/admin/sla/metrics", QStringLiteral("workflows-sla-metrics"));
        p.open();
        const json::value reply = FakeBackend::recorded(QStringLiteral("workflows-sla-metrics"));
        // The expected rate is worked out from the same recorded reply, so recording it anew does
        // not break the test. This checks that the figure reaches the tile; the formula itself is
        // checked in metricsFigures().
        QTRY_COMPARE(p.tile(QStringLiteral("breachRate")), breachRate(reply.as_object()));
        // One bar for each trend row, also for rows whose count is 0.
        QCOMPARE(shown(p.screen.get(), QStringLiteral("trends"))->findChildren<QWidget *>(QStringLiteral("bar")).size(),
                 qsizetype(jl(jf(reply.as_object(), "breachTrends")).size()));
        QVERIFY(!showsText(p.screen.get(), QStringLiteral("No resolution data available.")));
        shoot(p.screen.get(), "sla-metrics");
    }

    void metricsFailures()
    {
        // A failed first load keeps the waiting text under the message; a later failure keeps the figures.
        MetricsPage p;
        // One reply for the opening load and one for each of the two refresh presses, in that
        // order.
        p.backend.reply("GET", "/api/admin/sla/metrics", 500, j(R"({"message": "Metrics are unavailable"})"))
            .then(200, j(kMetrics))
            .then(503, j(R"({"message": "Try again later"})"));
        p.open();
        QTRY_VERIFY(showsText(p.screen.get(), QStringLiteral("Metrics are unavailable")));
        QTRY_VERIFY(shown(p.screen.get(), QStringLiteral("waiting")));
        // Without a first reply there are no figures, so the tile must be absent rather than show
        // a misleading 0.0%.
        QVERIFY(!shown(p.screen.get(), QStringLiteral("breachRate")));
        clickAsUser(shown(p.screen.get(), QStringLiteral("refresh")));
        QTRY_COMPARE(p.tile(QStringLiteral("breachRate")), QStringLiteral("30.0%"));
        // A load that succeeds has to clear the message left by the failed one.
        QVERIFY(!showsText(p.screen.get(), QStringLiteral("Metrics are unavailable")));
        clickAsUser(shown(p.screen.get(), QStringLiteral("refresh")));
        QTRY_VERIFY(showsText(p.screen.get(), QStringLiteral("Try again later")));
        QTRY_COMPARE(p.tile(QStringLiteral("breachRate")), QStringLiteral("30.0%"));
    }

    void staleSiteReplyDropped()
    {
        // The first site's answer comes last: the page keeps the second site's figures.
        MetricsPage p;
        // The replies are handed out in the order of the requests: the opening load without a
        // site, then the first site's answer held back 600 ms, then the second site's answer at
        // once.
        p.backend.reply("GET", "/api/admin/sla/metrics", 200, j(R"({"summary": []})"))
            .then(200, j(R"({"summary": [{"status": "BREACHED", "count": 1}]})"))
            .delay(600)
            .then(200, j(R"({"summary": [{"status": "BREACHED", "count": 1}, {"status": "RESOLVED", "count": 3}]})"));
        p.open();
        QTRY_COMPARE(p.tile(QStringLiteral("breachRate")), QStringLiteral("0.0%"));
        auto *site = waitShown<QComboBox>(p.screen.get(), QStringLiteral("siteFilter"));
        // The sites load separately, so the filter is filled later; index 0 stands for no site,
        // and the test needs two real ones after it.
        QTRY_VERIFY(site->count() >= 3);
        site->setCurrentIndex(1);
        // The second request must have gone out before the site changes again, or the delayed
        // reply would go to the wrong site.
        QTRY_COMPARE(p.backend.requestsTo("GET", "/api/admin/sla/metrics").size(), 2);
        site->setCurrentIndex(2);
        // 1 / (1 + 3) = 25.0%, while the late reply would give 1 / 1 = 100.0%, so the two cannot
        // be confused.
        QTRY_COMPARE(p.tile(QStringLiteral("breachRate")), QStringLiteral("25.0%"));
        // Longer than the 600 ms delay, so the late reply has had time to arrive when the rate is
        // read again.
        QTest::qWait(900);
        QCOMPARE(p.tile(QStringLiteral("breachRate")), QStringLiteral("25.0%"));
        const auto sent = p.backend.requestsTo("GET", "/api/admin/sla/metrics");
        // The opening load leaves siteId out altogether instead of sending it empty.
        QVERIFY(!sent[0].queryValue(QStringLiteral("siteId")));
        QCOMPARE(sent[2].queryValue(QStringLiteral("siteId")), std::optional<QString>(p.screen->site()));
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(SlaScreensTest)
#include "tst_sla_screens.moc"
