// The chart's pre-authorisations against the fake backend: the bodies of each answer, an empty
// reference sent as such, the validity cut to its day, a reference kept across tabs, actions by
// status, and the request row emptied whatever the outcome.
#include "core/api/desktop_api.h"
#include "kit/web_kit.h"
#include "screens/inpatient/inpatient_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// isVisible() is false when the widget or an ancestor is hidden, so buttons on a page that is not
// on show are left out. The result keeps findChildren's order, and the test relies on that when it
// takes index 0 for P1 and index 1 for P2.
QList<QPushButton *> shownButtons(QWidget *in, const QString &name)
{
    QList<QPushButton *> out;
    for (QPushButton *b : in->findChildren<QPushButton *>(name))
        if (b->isVisible())
            out << b;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. The single slot here is one long session on one
// screen, so each step starts from what the step before left, and a failed check returns from the
// slot and skips the rest.
class TestInpatientPreauth : public QObject
{
    Q_OBJECT

private slots:
    void answersAndRequests()
    {
        // Declared before the api and the screen so that it is destroyed after them; the screen in
        // turn is given a raw pointer to the api.
        FakeBackend backend;
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1","name":"Main"}]})"));
        backend.reply("GET", "/api/wards", 200, parse("[]"));
        backend.reply("GET", "/api/admissions", 200, parse("[]"));
        backend.reply("GET", "/api/inpatients/dashboard", 200, parse("{}"));
        backend.reply("GET", "/api/nursing-notes", 200, parse("[]"));
        // Two REQUESTED rows account for the two approve buttons expected below, and the one
        // APPROVED row for the single expire button. P4's date has no leading zeros, which shows
        // whether the text is reformatted.
        const char *list = R"([{"id":"P1","insurer_name":"Jubilee","status":"REQUESTED"},
                               {"id":"P2","insurer_name":"AAR","status":"REQUESTED"},
                               {"id":"P3","insurer_name":"UAP","status":"APPROVED","reference":"U-1","valid_until":"2025-03-31T00:00:00.000Z"},
                               {"id":"P4","insurer_name":"Old","status":"DECLINED","valid_until":"2025-3-1","notes":"No cover"},
                               {"id":"P5","insurer_name":"Gone","status":"EXPIRED"},{"id":"P6","insurer_name":"Void","status":"CANCELLED"}])";
        backend.reply("GET", "/api/inpatients/A1/preauthorisations", 200, parse(list));
        // The list answer is fixed, so a successful change alters nothing in it: after each reload
        // P1 and P2 are REQUESTED again, and the later steps still find buttons to press.
        backend.reply("PATCH", "/api/inpatients/A1/preauthorisations/*", 200, parse("{}"));
        backend.reply("POST", "/api/inpatients/A1/preauthorisations", 400, parse(R"({"message":"The insurer is missing.","field":"insurerName"})"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        screen.resize(1200, 1000);
        screen.show();
        QTRY_VERIFY(!backend.requestsTo("GET", "/api/wards").isEmpty());
        // The stay is already DISCHARGED, yet the buttons below are still expected. Its id, A1, is
        // the one in the request paths.
        screen._open(parse(R"({"id":"A1","status":"DISCHARGED","patientName":"Ann"})").as_object());
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("chartTab:preauth")));
        QTRY_COMPARE(shownButtons(&screen, QStringLiteral("preApprove")).size(), 2);
        QCOMPARE(shownButtons(&screen, QStringLiteral("preExpire")).size(), 1);
        QStringList valid;
        // Only P3 and P4 carry valid_until, so exactly two labels must exist. P3 loses everything
        // from the T onwards, while "2025-3-1" stays as it came.
        for (QLabel *l : screen.findChildren<QLabel *>(QStringLiteral("preValid")))
            valid << l->text();
        QCOMPARE(valid, (QStringList{"valid until 2025-03-31", "valid until 2025-3-1"}));

        // A reference typed for the second request stays when the tab is left and pressed again.
        typeAsUser(screen.findChildren<TextField *>(QStringLiteral("preApprovalRef")).at(1), QStringLiteral("AAR-55"));
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("chartTab:mar")));
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("chartTab:preauth")));
        QTRY_COMPARE(shownButtons(&screen, QStringLiteral("preApprove")).size(), 2);
        // The second row is pressed first and the other straight after, with no wait for the first
        // answer. Both changes must go out, each with its own row's reference.
        clickAsUser(shownButtons(&screen, QStringLiteral("preApprove")).at(1));
        clickAsUser(shownButtons(&screen, QStringLiteral("preApprove")).at(0));
        QTRY_COMPARE(backend.requestsTo("PATCH", "/api/inpatients/A1/preauthorisations/P1").size(), 1);
        QTRY_COMPARE(backend.requestsTo("PATCH", "/api/inpatients/A1/preauthorisations/P2").size(), 1);
        // The body is compared as text, so key order counts and an extra key would fail.
        QCOMPARE(backend.requestsTo("PATCH", "/api/inpatients/A1/preauthorisations/P2").first().jsonText(),
                 QStringLiteral(R"({"status":"APPROVED","reference":"AAR-55"})"));
        QCOMPARE(backend.requestsTo("PATCH", "/api/inpatients/A1/preauthorisations/P1").first().jsonText(),
                 QStringLiteral(R"({"status":"APPROVED","reference":""})"));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Marked approved"));
        // Unlike approving, these three changes send the status alone, without a reference.
        for (const auto &[name, body, toast] : {std::tuple{"preDecline", R"({"status":"DECLINED"})", "Marked declined"},
                                                std::tuple{"preCancel", R"({"status":"CANCELLED"})", "Cancelled"},
                                                std::tuple{"preExpire", R"({"status":"EXPIRED"})", "Marked expired"}}) {
            // Drops the requests recorded so far, so that an earlier PATCH cannot satisfy the
            // checks below. The prepared answers stay in use.
            backend.clear();
            QTRY_VERIFY(!shownButtons(&screen, QString::fromLatin1(name)).isEmpty());
            clickAsUser(shownButtons(&screen, QString::fromLatin1(name)).first());
            // The change, then the reload (a reload of the press before may still come in first).
            const auto sentAfterChange = [&backend] {
                // Counts from the first PATCH to the end. With a late reload, GET, PATCH gives 2 -
                // 1 = 1 and the wait goes on; GET, PATCH, GET gives 3 - 1 = 2. The plain size
                // would already be 2 in the first case.
                const QList<FakeBackend::Request> &all = backend.requests();
                for (qsizetype k = 0; k < all.size(); ++k)
                    if (all.at(k).method == QLatin1String("PATCH"))
                        return all.size() - k;
                // The cast keeps both returns the same type, which the lambda's deduced return
                // type requires.
                return qsizetype(0);
            };
            QTRY_VERIFY(sentAfterChange() >= 2);
            for (const auto &r : backend.requests())
                if (r.method == QLatin1String("PATCH"))
                    QCOMPARE(r.jsonText(), QString::fromLatin1(body));
            QTRY_COMPARE(lastToast(&screen), QString::fromLatin1(toast));
        }

        // A failed request still empties the row.
        backend.clear();
        // Pressed with both fields blank: the screen does not stop the request, and the blanks
        // travel as empty strings.
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("preRecord")));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/inpatients/A1/preauthorisations").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/inpatients/A1/preauthorisations").first().jsonText(), QStringLiteral(R"({"insurerName":"","notes":""})"));
        // Waiting for this toast lets the first failure finish before anything is typed for the
        // second.
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Error: The insurer is missing."));
        typeAsUser(shown<QWidget>(&screen, QStringLiteral("preInsurer")), QStringLiteral("Jubilee"));
        typeAsUser(shown<QWidget>(&screen, QStringLiteral("preNotes")), QStringLiteral("ICU"));
        clickAsUser(shown<QPushButton>(&screen, QStringLiteral("preRecord")));
        // Nothing was cleared since the first press, hence 2. This POST gets the same 400 answer,
        // although an insurer is now given.
        QTRY_COMPARE(backend.requestsTo("POST", "/api/inpatients/A1/preauthorisations").size(), 2);
        QCOMPARE(backend.requestsTo("POST", "/api/inpatients/A1/preauthorisations").last().jsonText(),
                 QStringLiteral(R"({"insurerName":"Jubilee","notes":"ICU"})"));
        // Checked without waiting, so the fields must already be empty once the request has been
        // seen.
        QCOMPARE(shown<TextField>(&screen, QStringLiteral("preInsurer"))->text(), QString());
        QCOMPARE(shown<TextField>(&screen, QStringLiteral("preNotes"))->text(), QString());
    }
};

QTEST_MAIN(TestInpatientPreauth)
#include "tst_inpatient_preauth.moc"
