// The ward office against the fake backend: the dashboard read as recorded off the seeded
// stand-in, its table and the admissions' cards following each load, the past search's query, late bed lists and visits kept off the wrong choice, the
// admission body, a fresh chart that shows nothing of the last one, the discharge's invoice note,
// a bed hold's hours, and the set-up controls by role.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "kit/kit_style.h"
#include "kit/patient_picker.h"
#include "kit/records_table.h"
#include "screens/inpatient/inpatient_screen.h"
#include "screens/inpatient/ward_grid.h"
#include "screens/inpatient/wards_screen.h"
#include "support/fake_backend.h"
#include "support/fixed_time_zone.h"
#include "support/kit_screen.h"
#include "support/offers.h"
#include "support/user_input.h"
#include "support/recorded.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

QPushButton *button(QWidget *in, const QString &name) { return shown<QPushButton>(in, name); }

// A label that is not shown gives an empty text, so a test that expects words fails on the
// comparison and does not follow a null pointer.
QString labelText(QWidget *in, const QString &name)
{
    QLabel *l = shown<QLabel>(in, name);
    return l ? l->text() : QString();
}

// A column's texts down a table, by its header.
QStringList columnTexts(RecordsTable *table, const QString &header)
{
    // An absent table or an unknown header gives an empty list, so a caller that expects rows
    // fails cleanly. If a header occurred twice, the last such column would be read.
    QStringList texts;
    RecordsModel *model = table ? table->recordsModel() : nullptr;
    if (!model)
        return texts;
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == header)
            column = c;
    // Reads through the model's data call, as the view does, so the texts are the ones on screen
    // and not the fields of the records behind them.
    for (int r = 0; column >= 0 && r < model->rowCount(); ++r)
        texts << model->data(model->index(r, column)).toString();
    return texts;
}

// What the core's date reader shows for each record's `key`.
QStringList numericDates(const Records &records, const char *key)
{
    // The expected side for columnTexts: every record is read on its own, with none of the days a
    // table may have kept.
    QStringList texts;
    for (const json::object &r : records)
        texts << numericDate(J(r)[key].value());
    return texts;
}

// The least the screen needs to open: one site, two wards, no admissions and an empty dashboard. A
// test that needs another answer scripts the same path again afterwards, and the later reply is
// the one used, so this call has to come first.
void scriptSite(FakeBackend &backend)
{
    backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":"S1","name":"Main"}]})"));
    backend.reply("GET", "/api/wards", 200, parse(R"([{"id":"W1","name":"Ward A","wardType":"GENERAL","dailyRate":50000,"totalBeds":2},
                                                     {"id":"W2","name":"Ward B","wardType":"ICU","dailyRate":"0","totalBeds":1}])"));
    backend.reply("GET", "/api/admissions", 200, parse("[]"));
    backend.reply("GET", "/api/inpatients/dashboard", 200, parse("{}"));
}

// A combo box's entry by its label.
void choose(QComboBox *box, const QString &label)
{
    // A failed check in a helper returns from the helper and not from the test that called it. The
    // failure is recorded, but the calling test goes on with the box unchanged.
    QVERIFY(box);
    const int at = box->findText(label);
    QVERIFY2(at >= 0, qPrintable(label));
    box->setCurrentIndex(at);
}

// The Admit Patient dialog, opened from the shown screen once its wards have been asked for; none
// when it does not open.
QDialog *openAdmit(InpatientScreen &screen, const FakeBackend &backend)
{
    // The caller has to check the result before using it. The wait is for the ward request to be
    // sent, not for its answer, so the dialog may open before the wards are in it.
    screen.show();
    if (!QTest::qWaitFor([&backend] { return !backend.requestsTo("GET", "/api/wards").isEmpty(); }))
        return nullptr;
    clickAsUser(button(&screen, QStringLiteral("admitPatient")));
    return waitForDialog(QStringLiteral("Admit Patient"));
}

} // namespace

// Each test makes its own backend, then the api from it, then the screen, and they are destroyed
// in reverse, so the screen goes while the api it points to still exists. Replies arrive through
// the event loop: the QTRY checks wait for them, while a plain check states what must already hold
// at that moment.
class TestInpatientScreen : public QObject
{
    Q_OBJECT

private slots:
    void dashboardAsRecorded()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", "sites");
        backend.replyRecorded("GET", "/api/wards", "inpatient-wards");
        backend.replyRecorded("GET", "/api/admissions", "inpatient-current");
        backend.replyRecorded("GET", "/api/inpatients/dashboard", "inpatient-dashboard");
        auto api = backend.makeApi();
        // No site is given, so the screen has to take one from the site list before it can ask for
        // anything else.
        InpatientScreen screen(api.get(), std::nullopt, QStringLiteral("NURSE"));
        screen.resize(1200, 900);
        screen.show();
        // The expected figures are read from the same recording the backend serves, so a new
        // recording needs no change here.
        const json::value dash = FakeBackend::recorded("inpatient-dashboard");
        QTRY_VERIFY(shown(&screen, QStringLiteral("statAdmitted")));
        const QString admitted = QString::number(J(dash)["stats"]["currently_admitted"].num());
        QTRY_VERIFY(showsText(shown(&screen, QStringLiteral("statAdmitted")), admitted));
        // The loaders ask for the first site by its keys.
        const auto first = backend.requestsTo("GET", "/api/inpatients/dashboard").first();
        // Shows that a site was found and sent, since none was passed to the screen.
        QVERIFY(first.queryValue("siteId").has_value());
        // The number on the tab is the size of the admissions reply, which is a separate request
        // from the dashboard's own list of current patients.
        QTRY_COMPARE(button(&screen, QStringLiteral("tab:admissions"))->text(),
                     QStringLiteral("Current Admissions (%1)").arg(recorded::list("inpatient-current", nullptr).size()));
        // Every current patient in the reply's order, each admission date as the core's reader
        // shows it, though the table reads it only once and through the day worked out for it.
        const Records current = jl(J(dash)["currentAdmissions"].value());
        // With an empty recording the comparisons below would hold for an empty table and prove
        // nothing; the ward ids further down are guarded in the same way.
        QVERIFY(!current.empty());
        QWidget *card = shown(&screen, QStringLiteral("currentPatients"));
        RecordsTable *table = card ? card->findChild<RecordsTable *>() : nullptr;
        QVERIFY(table);
        // The row count goes first because the date lists below cover just one column.
        QCOMPARE(table->recordsModel()->rowCount(), int(current.size()));
        QCOMPARE(columnTexts(table, QStringLiteral("Admitted")), numericDates(current, "admission_date"));
        QCOMPARE(columnTexts(table, QStringLiteral("Admitted")), numericDates(current, "admission_date")); // and again, kept
        // Every ward of the reply has its card, in order.
        auto *grid = shown<WardGrid>(&screen, QStringLiteral("wardOccupancy"));
        QVERIFY(grid);
        QStringList ids;
        for (const json::object &w : J(dash)["wards"].objects())
            ids << J(w)["id"].str();
        QVERIFY(!ids.isEmpty());
        QCOMPARE(grid->wardIds(), ids);
        shoot(&screen, "inpatient-dashboard");
    }

    // The dashboard's table and the admissions' cards stay across redraws: each load must still
    // show its own rows, never the last load's.
    void longListsFollowEachLoad()
    {
        FakeBackend backend;
        scriptSite(backend);
        // Builds a whole dashboard reply from names separated by commas. Each name serves as both
        // id and patient name, so the rows can be compared with the names that were passed in.
        const auto dash = [](const char *names) {
            json::array current;
            for (const QString &n : QString::fromLatin1(names).split(QLatin1Char(',')))
                current.push_back(json::object{{"id", n.toStdString()}, {"patient_name", n.toStdString()}, {"patient_code", "P"}});
            // One ward, named after the first patient, so each load's cards can be told apart.
            const std::string ward = QString::fromLatin1(names).section(QLatin1Char(','), 0, 0).toStdString();
            // One of four beds is taken in each load, which is the 25 percent looked for after the
            // refresh.
            json::array wards{json::object{{"id", "W-" + ward}, {"name", "Ward " + ward}, {"ward_type", "GENERAL"},
                                           {"actual_beds", 4}, {"occupied_beds", 1}, {"available_beds", 3}}};
            return json::object{{"stats", json::object{{"currently_admitted", current.size()}}}, {"wards", wards},
                                {"currentAdmissions", current}};
        };
        // The admissions reply spells the field patientName where the dashboard has patient_name,
        // so the two lists need separate builders and separate keys when they are read back.
        const auto admissions = [](const char *names) {
            json::array list;
            for (const QString &n : QString::fromLatin1(names).split(QLatin1Char(',')))
                list.push_back(json::object{{"id", n.toStdString()}, {"patientName", n.toStdString()}, {"status", "ADMITTED"}});
            return list;
        };
        const auto names = [](const Records &records, const char *key) {
            QStringList out;
            for (const json::object &r : records)
                out << J(r)[key].str();
            return out;
        };
        backend.reply("GET", "/api/inpatients/dashboard", 200, dash("Amina,Brian"));
        backend.reply("GET", "/api/admissions", 200, admissions("Amina,Brian"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        screen.resize(1100, 800);
        screen.show();
        // Looks the card and its table up anew on every call, because a pointer kept from before a
        // redraw could be stale. While either is absent the answer is an empty list, and the
        // waiting comparison tries again.
        const auto patients = [&] {
            QWidget *card = shown(&screen, QStringLiteral("currentPatients"));
            RecordsTable *table = card ? card->findChild<RecordsTable *>() : nullptr;
            return table ? names(table->recordsModel()->records(), "patient_name") : QStringList();
        };
        QTRY_COMPARE(patients(), (QStringList{"Amina", "Brian"}));
        QVERIFY(showsText(&screen, QStringLiteral("Current Patients (2)")));
        const auto wards = [&] {
            auto *grid = shown<WardGrid>(&screen, QStringLiteral("wardOccupancy"));
            return grid ? grid->wardIds() : QStringList();
        };
        QTRY_COMPARE(wards(), QStringList{"W-Amina"});

        // The new replies are set before the click, so the refresh cannot pick up the old ones.
        // The dashboard shrinks from two patients to one while the admissions grow from two to
        // three, which covers both leftover and missing rows.
        backend.reply("GET", "/api/inpatients/dashboard", 200, dash("Chris"));
        backend.reply("GET", "/api/admissions", 200, admissions("Chris,Dora,Esther"));
        clickAsUser(button(&screen, QStringLiteral("refresh")));
        QTRY_COMPARE(patients(), QStringList{"Chris"});
        // The ward cards are this load's, shown once, whatever else redrew the page meanwhile.
        QTRY_COMPARE(wards(), QStringList{"W-Chris"});
        // Counts every grid under the screen, hidden ones included, so an old grid left behind by
        // the redraw would show up here.
        QCOMPARE(screen.findChildren<WardGrid *>().size(), 1);
        QVERIFY(shown<WardGrid>(&screen, QStringLiteral("wardOccupancy"))->textsOf(QStringLiteral("W-Chris"))
                    .contains(QStringLiteral("1 / 4 occupied (25%)")));
        // Waiting for the 3 on the tab means the new admissions have arrived, which is why the
        // cards can be compared below without another wait.
        QTRY_COMPARE(button(&screen, QStringLiteral("tab:admissions"))->text(), QStringLiteral("Current Admissions (3)"));
        clickAsUser(button(&screen, QStringLiteral("tab:admissions")));
        const auto cards = [&] {
            auto *list = shown<CardList>(&screen, QStringLiteral("currentAdmissions"));
            return list ? names(list->recordsModel()->records(), "patientName") : QStringList();
        };
        QCOMPARE(cards(), (QStringList{"Chris", "Dora", "Esther"}));

        // This time the list shrinks while its own tab is open, so the cards on screen have to
        // change in place.
        backend.reply("GET", "/api/admissions", 200, admissions("Dora"));
        clickAsUser(button(&screen, QStringLiteral("refresh")));
        QTRY_COMPARE(cards(), QStringList{"Dora"});
        // Choosing the tab that is already open must not bring back an earlier list.
        clickAsUser(button(&screen, QStringLiteral("tab:admissions")));
        QCOMPARE(cards(), QStringList{"Dora"});
        // A card opens its own admission.
        auto *list = shown<CardList>(&screen, QStringLiteral("currentAdmissions"));
        // One card is left, so the click in the list can open no other admission than Dora's.
        clickAsUser(list->viewport());
        QTRY_VERIFY(screen.openAdmission());
        QCOMPARE(J(*screen.openAdmission())["id"].str(), QStringLiteral("Dora"));
    }

    // The painted ward cards: each ward's texts as the cards always read, and cards that wrap
    // 300 wide, 12 apart.
    void wardCardsPainted()
    {
        // The second ward gives its counts as text and the third has no maintenance count at all,
        // so both forms have to be read. The cards are painted and not built from labels, so the
        // test asks the grid for their texts and places.
        const json::object dash = parse(R"({"wards":[
            {"id":"W1","name":"Ward A","ward_type":"GENERAL","actual_beds":10,"occupied_beds":9,"available_beds":1,"maintenance_beds":0},
            {"id":"W2","name":"Ward B","ward_type":"ICU","actual_beds":"6","occupied_beds":"3","available_beds":"2","maintenance_beds":"1"},
            {"id":"W3","name":"Ward C","ward_type":"MATERNITY","actual_beds":0,"occupied_beds":0,"available_beds":0}]})").as_object();
        WardGrid grid(dash);
        QCOMPARE(grid.wardIds(), (QStringList{"W1", "W2", "W3"}));
        // 9 of 10 is 90 percent. A maintenance count of 0 adds no line, so this card has four
        // texts, while the second ward's single bed under maintenance gives it a fifth.
        QCOMPARE(grid.textsOf("W1"), (QStringList{"Ward A", "GENERAL", "1 available", "9 / 10 occupied (90%)"}));
        QCOMPARE(grid.textsOf("W2"), (QStringList{"Ward B", "ICU", "2 available", "3 / 6 occupied (50%)", "1 under maintenance"}));
        // No beds show as 0 percent, with no division by zero.
        QCOMPARE(grid.textsOf("W3"), (QStringList{"Ward C", "MATERNITY", "0 available", "0 / 0 occupied (0%)"}));
        // An id that is not in the grid gives an empty list.
        QVERIFY(grid.textsOf("W9").isEmpty());

        // Exactly wide enough for two cards and the gap between them, 2 × 300 + 12 = 612, so the
        // third has to go to a new row. The height is asked for that same width, since it depends
        // on how the cards wrap.
        grid.resize(2 * WardGrid::cardWidth + WardGrid::gap, grid.heightForWidth(2 * WardGrid::cardWidth + WardGrid::gap));
        const QRect a = grid.cardRect("W1"), b = grid.cardRect("W2"), c = grid.cardRect("W3");
        QCOMPARE(a.width(), WardGrid::cardWidth);
        // QRect::right() is the last pixel inside the rectangle, so 1 is added to reach the first
        // one outside. A card from 0 to 299 puts the next at 299 + 1 + 12 = 312.
        QCOMPARE(b.left(), a.right() + 1 + WardGrid::gap);
        QCOMPARE(c.left(), 0); // the third wraps
        // The new row starts below the taller card of the row above. Measured from the first card
        // alone it would overlap the second, which is taller here.
        QCOMPARE(c.top(), std::max(a.bottom(), b.bottom()) + 1 + WardGrid::gap);
        QVERIFY(b.height() > a.height()); // the maintenance line
        // One card wide, all three stand in a column with two gaps. The first card's height is
        // counted twice because the third has the same four lines.
        QCOMPARE(grid.heightForWidth(WardGrid::cardWidth), grid.cardRect("W1").height() * 2 + grid.cardRect("W2").height() + 2 * WardGrid::gap);
        // At 10000 wide all three fit in one row, so the grid needs less height than as a column.
        QVERIFY(grid.heightForWidth(10000) < grid.heightForWidth(WardGrid::cardWidth));
    }

    void pastSearchQuery()
    {
        FakeBackend backend;
        scriptSite(backend);
        backend.reply("GET", "/api/admissions", 200, parse("[]"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), std::nullopt);
        screen.resize(1100, 800);
        screen.show();
        // The dashboard request shows that the first load is under way before the tab is changed.
        QTRY_VERIFY(!backend.requestsTo("GET", "/api/inpatients/dashboard").isEmpty());
        clickAsUser(button(&screen, QStringLiteral("tab:past-admissions")));
        QTRY_VERIFY(shown(&screen, QStringLiteral("noPast")));
        // Current and past admissions share one path, so the last request is the one the tab sent.
        // The raw query is compared as text, which fixes the order of its parts as well.
        const auto firstPast = backend.requestsTo("GET", "/api/admissions").last();
        QCOMPARE(firstPast.rawQuery, QStringLiteral("site_id=S1&status=DISCHARGED"));
        QVERIFY(showsText(&screen, QStringLiteral("No discharged patients found.")));

        // Forgets the requests so far, so the ones read below come from the search.
        backend.clear();
        // The spaces around the text are trimmed and the & is sent as %26. Sent as it is, it would
        // end the search value at A and start another parameter.
        typeAsUser(shown(&screen, QStringLiteral("pastSearch")), QStringLiteral(" A&B "));
        // The button to clear the search is there as soon as something is typed, before any search
        // is sent.
        QVERIFY(button(&screen, QStringLiteral("pastClear")));
        // A failed search has to show the backend's own message. The list stays empty, and its
        // text now speaks of the selected filters, not of there being no discharged patients at
        // all.
        backend.reply("GET", "/api/admissions", 500, parse(R"({"message":"Search is down"})"));
        clickAsUser(button(&screen, QStringLiteral("pastSearchButton")));
        QTRY_VERIFY(showsText(&screen, QStringLiteral("Search is down")));
        QCOMPARE(backend.requestsTo("GET", "/api/admissions").last().rawQuery, QStringLiteral("site_id=S1&status=DISCHARGED&search=A%26B"));
        QVERIFY(showsText(&screen, QStringLiteral("No discharged patients found for the selected filters.")));

        // Leaving and coming back reads nothing again.
        backend.clear();
        clickAsUser(button(&screen, QStringLiteral("tab:wards")));
        clickAsUser(button(&screen, QStringLiteral("tab:past-admissions")));
        // There is no event to wait for when nothing should happen, so the test gives a stray
        // request 100 ms to appear.
        QTest::qWait(100);
        QVERIFY(backend.requestsTo("GET", "/api/admissions").isEmpty());
    }

    void bedsOfTheSelectedWardOnly()
    {
        FakeBackend backend;
        scriptSite(backend);
        // The first ward answers half a second late and the second at once, so the first ward's
        // beds arrive when the second is already chosen.
        backend.reply("GET", "/api/wards/W1/beds", 200, parse(R"([{"id":"b1","bedNumber":"A1","status":"OCCUPIED"}])")).delay(500);
        backend.reply("GET", "/api/wards/W2/beds", 200, parse(R"([{"id":"b2","bedNumber":"Z9","status":"AVAILABLE"}])"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        screen.resize(1100, 800);
        screen.show();
        QTRY_VERIFY(!backend.requestsTo("GET", "/api/wards").isEmpty());
        // Changes the tab by a direct call, since the tab button itself is not what this test is
        // about.
        screen._tabTo(QStringLiteral("wards"));
        QTRY_VERIFY(shown(&screen, QStringLiteral("ward:W1")));
        // A nurse sees the wards read-only.
        QVERIFY(!shown(&screen, QStringLiteral("addWard")));
        QVERIFY(!shown(&screen, QStringLiteral("editWard")));
        QTest::mouseClick(shown(&screen, QStringLiteral("ward:W1")), Qt::LeftButton);
        // The first request must be on its way before the other ward is clicked; otherwise no late
        // reply would exist and the test would pass without proving anything.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/wards/W1/beds").size(), 1);
        QTest::mouseClick(shown(&screen, QStringLiteral("ward:W2")), Qt::LeftButton);
        QTRY_VERIFY(shown(&screen, QStringLiteral("bed:Z9")));
        QTest::qWait(700); // W1's list has arrived by now
        QVERIFY(shown(&screen, QStringLiteral("bed:Z9")));
        // The late list must be dropped, neither put in place of the chosen ward's beds nor added
        // to them.
        QVERIFY(!shown(&screen, QStringLiteral("bed:A1")));
    }

    // The right goes with particular roles and not with the word ADMIN in the name: the platform's
    // support admin does not get the controls. An empty role in a row stands for a user with no
    // role.
    void setUpControlsByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("setUp");
        QTest::newRow("site admin") << "SITE_ADMIN" << true;
        QTest::newRow("medical director") << "MEDICAL_DIRECTOR" << true;
        QTest::newRow("support admin") << "PLATFORM_SUPPORT_ADMIN" << false;
        QTest::newRow("no role") << "" << false;
    }
    void setUpControlsByRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, setUp);
        FakeBackend backend;
        scriptSite(backend);
        // Replaces the two scripted wards with none, so the text for an empty site appears, and
        // its wording depends on the role as the button does.
        backend.reply("GET", "/api/wards", 200, parse("[]"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), role.isEmpty() ? std::nullopt : std::optional<QString>(role));
        screen.show();
        screen._tabTo(QStringLiteral("wards"));
        QTRY_VERIFY(shown(&screen, QStringLiteral("noWards")));
        // The button has to be absent altogether for the other roles, not merely disabled, so the
        // test compares whether it is found.
        QCOMPARE(bool(shown(&screen, QStringLiteral("addWard"))), setUp);
        QCOMPARE(labelText(&screen, QStringLiteral("noWards")),
                 setUp ? QStringLiteral("No wards configured. Add a ward to get started.")
                       : QStringLiteral("No wards configured. Contact admin to set up wards."));
    }

    // Follows one admission from the search to the request that is sent, with a change of patient
    // on the way. The first patient's visit arrives after the second is chosen, and the body sent
    // at the end shows that none of it was kept.
    void admissionBodyAndLateReplies()
    {
        FakeBackend backend;
        scriptSite(backend);
        backend.reply("GET", "/api/patients", 200, parse(R"({"data":[{"id":"P1","firstName":"Grace","lastName":"Nakato","patientCode":"MH-1"},
                                                                     {"id":"P2","firstName":"Gregory","lastName":"Okot","patientCode":"MH-2"}]})"));
        // Half a second late, so it comes back after the patient has been changed. The second
        // patient's reply has a null id, which stands for no active visit.
        backend.reply("GET", "/api/patients/P1/active-visit", 200, parse(R"({"id":"V1","visitCode":"VIS-1","status":"IN_CONSULT"})")).delay(500);
        backend.reply("GET", "/api/patients/P2/active-visit", 200, parse(R"({"id":null})"));
        // One bed is free and one is taken; the count of the bed list below depends on that.
        backend.reply("GET", "/api/wards/W1/beds", 200, parse(R"([{"id":"b1","bedNumber":"B1","status":"AVAILABLE"},
                                                               {"id":"b2","bedNumber":"B2","status":"OCCUPIED"}])"));
        backend.reply("POST", "/api/admissions", 201, parse(R"({"id":"A1"})"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        QDialog *dialog = openAdmit(screen, backend);
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("admitSearch")), QStringLiteral("Gr"));
        auto *picker = dialog->findChild<PatientPicker *>(QStringLiteral("admitPicker"));
        QVERIFY(picker);
        // Waits for the offers to be both open and filled, because the key presses that follow
        // need a row to move to.
        QTRY_VERIFY(picker->offersShown() && picker->offersModel()->rowCount() == 2);
        QCOMPARE(picker->offersModel()->index(0, 0).data().toString(), QStringLiteral("Grace Nakato — MH-1"));
        QCOMPARE(backend.requestsTo("GET", "/api/patients").last().queryValue("q"), std::optional<QString>("Gr"));
        // Down then Enter picks the highlighted offer: the dialog stays, and the keys go on to the
        // ward.
        pressKeyAsUser(Qt::Key_Down);
        pressKeyAsUser(Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        // The field takes the name without the patient code that stood beside it in the offer.
        QCOMPARE(shown<QLineEdit>(dialog, QStringLiteral("admitSearch"))->text(), QStringLiteral("Grace Nakato"));
        QVERIFY(!picker->offersShown());
        QTRY_COMPARE(QApplication::focusWidget(), shown<QComboBox>(dialog, QStringLiteral("admitWard")));
        // Enter was used up by the list of offers. Had it reached the dialog as well, the missing
        // ward and bed would have raised an error here.
        QVERIFY(lastToast(&screen).isEmpty());
        // The first patient's visit must have been asked for before the choice changes, or there
        // would be no late reply to ignore.
        QTRY_COMPARE(backend.requestsTo("GET", "/api/patients/P1/active-visit").size(), 1);
        // Another patient before the first one's visit arrives: that visit is not this patient's.
        typeAsUser(shown(dialog, QStringLiteral("admitSearch")), QStringLiteral("x"));
        // The scripted patient reply is not tied to a query, so typing x brings up both patients
        // again and the second can be picked.
        chooseOffer(picker, QStringLiteral("Gregory"));
        // Longer than the half second the first visit is held back, so that reply has arrived and
        // been turned away.
        QTest::qWait(700);
        QVERIFY(!shown(dialog, QStringLiteral("activeVisit")));
        choose(shown<QComboBox>(dialog, QStringLiteral("admitWard")), QStringLiteral("Ward A (GENERAL) — 50,000 UGX/day"));
        // Two entries are one free bed and one entry that is no bed; a single free bed gives two
        // in the refused admission below as well. The occupied B2 is therefore not on offer.
        QTRY_VERIFY(shown<QComboBox>(dialog, QStringLiteral("admitBed")) && shown<QComboBox>(dialog, QStringLiteral("admitBed"))->count() == 2);
        choose(shown<QComboBox>(dialog, QStringLiteral("admitBed")), QStringLiteral("Bed B1"));
        // Choosing the ward fills in its daily rate, as plain digits without the comma shown in
        // the ward list.
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("admitRate"))->text(), QStringLiteral("50000"));
        // A rate that is no number is sent on exactly as typed, as text; the dialog does not turn
        // it into 0 or 4.
        replaceAsUser(shown(dialog, QStringLiteral("admitRate")), QStringLiteral("4x"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Admit Patient")));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/admissions").size(), 1);
        // The whole body is compared as text, so the names, their order and the nulls for empty
        // fields are all fixed. visitId is null because the chosen patient has no visit; V1 here
        // would belong to the other patient.
        QCOMPARE(backend.requestsTo("POST", "/api/admissions").first().jsonText(),
                 QStringLiteral(R"({"patientId":"P2","siteId":"S1","wardId":"W1","bedId":"b1","admittingDoctorId":null,)"
                                R"("diagnosis":null,"dailyRate":"4x","visitId":null,"status":"ADMITTED"})"));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Patient admitted"));
    }

    void aMissingChoiceSendsNothing()
    {
        FakeBackend backend;
        scriptSite(backend);
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        QDialog *dialog = openAdmit(screen, backend);
        QVERIFY(dialog);
        // Something is typed but nothing is chosen, so there is work to lose if the dialog were to
        // close on the error.
        typeAsUser(shown(dialog, QStringLiteral("admitDiagnosis")), QStringLiteral("Malaria"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Admit Patient")));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Error: Select patient, ward and bed"));
        // Checked after the error has appeared, by which time the click has been dealt with.
        QVERIFY(backend.requestsTo("POST", "/api/admissions").isEmpty());
        // Checked before the dialog closes: what was typed stays to be finished.
        QVERIFY(dialog->isVisible());
        QCOMPARE(shown<TextField>(dialog, QStringLiteral("admitDiagnosis"))->text(), QStringLiteral("Malaria"));
    }

    // The backend refuses the admission (the bed was taken meanwhile): the dialog comes back with
    // the patient, ward and bed still chosen.
    void aRefusedAdmissionKeepsTheChoices()
    {
        FakeBackend backend;
        scriptSite(backend);
        backend.reply("GET", "/api/patients", 200, parse(R"({"data":[{"id":"P1","firstName":"Grace","lastName":"Nakato","patientCode":"MH-1"}]})"));
        backend.reply("GET", "/api/patients/P1/active-visit", 200, parse(R"({"id":null})"));
        backend.reply("GET", "/api/wards/W1/beds", 200, parse(R"([{"id":"b1","bedNumber":"B1","status":"AVAILABLE"}])"));
        // A conflict reply, given to each attempt; the second click below tests that the choices
        // are sent again, not that they succeed.
        backend.reply("POST", "/api/admissions", 409, parse(R"({"message":"Bed is no longer available"})"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        QDialog *dialog = openAdmit(screen, backend);
        QVERIFY(dialog);
        typeAsUser(shown(dialog, QStringLiteral("admitSearch")), QStringLiteral("Gr"));
        chooseOffer(dialog->findChild<PatientPicker *>(QStringLiteral("admitPicker")), QStringLiteral("Grace"));
        choose(shown<QComboBox>(dialog, QStringLiteral("admitWard")), QStringLiteral("Ward A (GENERAL) — 50,000 UGX/day"));
        QTRY_VERIFY(shown<QComboBox>(dialog, QStringLiteral("admitBed")) && shown<QComboBox>(dialog, QStringLiteral("admitBed"))->count() == 2);
        choose(shown<QComboBox>(dialog, QStringLiteral("admitBed")), QStringLiteral("Bed B1"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Admit Patient")));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Error: Bed is no longer available"));
        // Waits, because the dialog may be out of sight while the request runs. The pointer from
        // before is used again, so it must be the same dialog that returns and not a new one
        // filled in anew.
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(shown<QLineEdit>(dialog, QStringLiteral("admitSearch"))->text(), QStringLiteral("Grace Nakato"));
        QCOMPARE(shown<QComboBox>(dialog, QStringLiteral("admitBed"))->currentText(), QStringLiteral("Bed B1"));
        clickAsUser(buttonWithText(dialog, QStringLiteral("Admit Patient")));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/admissions").size(), 2);
        // The second request still names the patient: the choice itself was kept, not just the
        // name in the search field.
        QVERIFY(backend.requestsTo("POST", "/api/admissions").last().jsonText().contains(QStringLiteral(R"("patientId":"P1")")));
    }

    void aFreshChartShowsNothingOfTheLast()
    {
        FakeBackend backend;
        scriptSite(backend);
        // This note fills the first chart, so that a second chart with anything left over from it
        // would show.
        backend.reply("GET", "/api/nursing-notes", 200, parse(R"([{"noteType":"GENERAL","content":"Old note","authorName":"N"}])"));
        backend.reply("GET", "/api/visits/V1", 200, parse(R"({"id":"V1","ipdPharmacyUrgent":true})"));
        // The second visit comes 600 ms late and carries no urgent flag. The delay leaves time to
        // look at the button before the flag is known, and the missing flag must then read as not
        // urgent.
        backend.reply("GET", "/api/visits/V2", 200, parse(R"({"id":"V2"})")).delay(600);
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        // Sets the clock to 10:00 on the 7th, exactly 24 hours after the first admission. That
        // makes 2 days, and 2 × 50,000 gives the amount of 100,000 checked below.
        screen.setNowForTests([] { return QDateTime(QDate(2025, 3, 7), QTime(10, 0)); });
        screen.resize(1100, 900);
        screen.show();
        screen._open(parse(R"({"id":"A1","status":"ADMITTED","visitId":"V1","patientName":"Ann","dailyRate":50000,
                               "admissionDate":"2025-03-06T10:00:00"})").as_object());
        QTRY_VERIFY(shown(&screen, QStringLiteral("noteContent")));
        // The first chart has to show its flag as set; without that the second chart could not be
        // seen to drop it.
        QTRY_COMPARE(button(&screen, QStringLiteral("urgentToggle"))->text(), QStringLiteral("Urgent (remove)"));
        QCOMPARE(labelText(&screen, QStringLiteral("chartDays")), QStringLiteral("2 days admitted"));
        QCOMPARE(labelText(&screen, QStringLiteral("chartAmount")), QStringLiteral("UGX 100,000"));

        // Held back too, so the note area is looked at while the new notes are still on their way.
        // Anything visible then would have to come from the last patient.
        backend.reply("GET", "/api/nursing-notes", 200, parse("[]")).delay(300);
        screen._open(parse(R"({"id":"A2","status":"ADMITTED","visitId":"V2","diagnosis":"na"})").as_object());
        // Until the new visit's flag is read the button offers nothing.
        QVERIFY(!shown(&screen, QStringLiteral("noteContent")));
        // Checked at once after opening, before the second visit can answer. The text is already
        // back to its unset form, and the disabled button keeps a click from changing a flag that
        // has not been read.
        QCOMPARE(button(&screen, QStringLiteral("urgentToggle"))->text(), QStringLiteral("Mark Pharmacy Urgent"));
        QVERIFY(!button(&screen, QStringLiteral("urgentToggle"))->isEnabled());
        QTRY_VERIFY(button(&screen, QStringLiteral("urgentToggle"))->isEnabled());
        QVERIFY(!screen.urgent());
        QVERIFY(labelText(&screen, QStringLiteral("chartDiagnosis")).endsWith(QStringLiteral("</b>na")));
        // The second admission has neither a daily rate nor an admission date, so there is nothing
        // to work charges out from and the line is left out.
        QVERIFY(!shown(&screen, QStringLiteral("runningCharges")));

        // The chart's strip in its order.
        QStringList strip;
        // Children are found in the order in which they were added, so the texts come out in strip
        // order. Just the visible buttons with this name prefix are taken, which leaves out the
        // screen's main tabs.
        for (QPushButton *b : screen.findChildren<QPushButton *>())
            if (b->isVisible() && b->objectName().startsWith(QStringLiteral("chartTab:")))
                strip << b->text().replace(QStringLiteral("&&"), QStringLiteral("&")); // "&&" shows one "&"
        QCOMPARE(strip, (QStringList{"Doctor Notes", "Nursing", "Lab", "Radiology", "Pharmacy", "MAR", "Care Plans", "Monitoring",
                                     "Charges & Bill", "Pre-authorisation", "IPD History"}));
    }

    void historyFiltersWhileTyping()
    {
        FakeBackend backend;
        scriptSite(backend);
        backend.reply("GET", "/api/nursing-notes", 200, parse("[]"));
        // The rounds are 1, 2 and 12, and the legacy number A-1 is on one item and one booking, so
        // each filter leaves a different count. The times have no zone, a Z, an offset with a
        // fraction of a second, or no date at all.
        backend.reply("GET", "/api/inpatients/A1/ipd-history", 200, parse(R"({"items":[
            {"notes":"IMP:PRESCRIPTION:1","drug_name":"Ceftriaxone","status":"DISPENSED","created_at":"2025-03-01T10:00:00"},
            {"notes":"IMP:CONSUMABLE:2","drug_name":"Giving set","status":"PENDING","created_at":"2025-03-02T21:15:00Z"},
            {"notes":"IMP:PRESCRIPTION:12","drug_name":"Paracetamol","status":"CANCELLED","created_at":"x","legacy_admission_no":"A-1"}],
            "theatreBookings":[{"procedure_name":"Drain","scheduled_for":"2025-03-01T22:30:00.5+01:00","legacy_admission_no":"A-1"},
                               {"scheduled_for":"2025-03-02T10:00:00"},{"scheduled_for":"2025-03-03T10:00:00"}],
            "legacyAdmissionNo":"A-20931"})"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        screen.resize(1100, 900);
        screen.show();
        // Another stay is opened first and replaced straight away. The history is scripted for A1,
        // so the table fills only if the request is made for the chart now open.
        screen._open(parse(R"({"id":"a1b2c3d4e5","status":"DISCHARGED"})").as_object());
        screen._open(parse(R"({"id":"A1","status":"DISCHARGED"})").as_object());
        clickAsUser(button(&screen, QStringLiteral("chartTab:ipd-history")));
        QTRY_VERIFY(shown(&screen, QStringLiteral("historyItems")));
        // The line with the count appears with the first filter, not before.
        QVERIFY(!shown(&screen, QStringLiteral("historyCount")));
        // Dates from the local day worked out at load, as the core's reader shows them: a zoned
        // time past 21:00 UTC on the next local day, a text that is no date as "—".
        QCOMPARE(columnTexts(shown<RecordsTable>(&screen, QStringLiteral("historyItems")), QStringLiteral("DATE")),
                 (QStringList{"3/1/2025", "3/3/2025", "—"}));
        // 22:30 at +01:00 is 21:30 UTC and 00:30 local time, so the first booking falls on the 2nd
        // although its text says the 1st.
        QCOMPARE(columnTexts(shown<RecordsTable>(&screen, QStringLiteral("historyBookings")), QStringLiteral("DATE")),
                 (QStringList{"3/2/2025", "3/2/2025", "3/3/2025"}));
        // A 2 is found in rounds 2 and 12, so two of three items stay. Bookings carry no round, so
        // all three remain and their line says nothing of filters. The list follows the typing at
        // once, without a request to wait for.
        typeAsUser(shown(&screen, QStringLiteral("historyRound")), QStringLiteral("2"));
        QCOMPARE(labelText(&screen, QStringLiteral("historyCount")), QStringLiteral("2 of 3 items"));
        QVERIFY(showsText(&screen, QStringLiteral("Theatre / Procedure Bookings (3)")));
        QCOMPARE(labelText(&screen, QStringLiteral("bookingsLine")), QStringLiteral("Procedures and theatre operations linked to this admission's visit"));
        clickAsUser(button(&screen, QStringLiteral("clearFilters")));
        // Matches A-1 in any case. This filter does apply to bookings, so their title shows how
        // many are left and their line says that filters are on. Records without a legacy number
        // drop out.
        typeAsUser(shown(&screen, QStringLiteral("historyLegacy")), QStringLiteral("a-1"));
        QCOMPARE(labelText(&screen, QStringLiteral("historyCount")), QStringLiteral("1 of 3 items"));
        QVERIFY(showsText(&screen, QStringLiteral("Theatre / Procedure Bookings (1 of 3)")));
        QVERIFY(labelText(&screen, QStringLiteral("bookingsLine")).endsWith(QStringLiteral(" — filters applied")));
        // No record has a z in its legacy number, so nothing is left and the table gives way to a
        // message.
        typeAsUser(shown(&screen, QStringLiteral("historyLegacy")), QStringLiteral("z"));
        QVERIFY(showsText(&screen, QStringLiteral("No items match the current filters")));
    }

    // A discharge is two requests, first the admission's change and then the invoice. The second
    // can fail with the first already done, so the user has to hear both: that the patient is
    // discharged and why there is no invoice.
    void dischargeReportsAnInvoiceFailure()
    {
        FakeBackend backend;
        scriptSite(backend);
        backend.reply("GET", "/api/nursing-notes", 200, parse("[]"));
        // This part succeeds and the invoice request below is refused, which is the mixed outcome
        // the message is about.
        backend.reply("PATCH", "/api/admissions/A1", 200, parse(R"({"id":"A1","status":"DISCHARGED"})"));
        backend.reply("POST", "/api/inpatients/A1/finalize-invoice", 409, parse(R"({"message":"Every ward day of this stay is billed already."})"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        screen.resize(1100, 900);
        screen.show();
        screen._open(parse(R"({"id":"A1","status":"ADMITTED","patientName":"Ann","wardName":"Ward A","dailyRate":"45000",
                               "admissionDate":"2025-03-06T10:00:00Z"})").as_object());
        clickAsUser(button(&screen, QStringLiteral("action:Discharge")));
        QDialog *dialog = waitForDialog(QStringLiteral("Discharge Patient"));
        QVERIFY(dialog);
        // The invoice is ticked from the start, so confirming without touching anything asks for
        // one.
        QVERIFY(shown<QCheckBox>(dialog, QStringLiteral("finalizeInvoice"))->isChecked());
        clickAsUser(buttonWithText(dialog, QStringLiteral("Confirm Discharge")));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Patient discharged. Invoice not created: Every ward day of this stay is billed already."));
        const auto sent = backend.requestsTo("PATCH", "/api/admissions/A1").first();
        // The discharge time comes from the real clock here, so the body is checked before and
        // after it. The Z at the end of the time shows that it is sent in UTC. Empty summary
        // fields go as empty texts, not as null.
        QVERIFY(sent.jsonText().startsWith(QStringLiteral(R"({"status":"DISCHARGED","dischargeDate":")")));
        QVERIFY(sent.jsonText().contains(QStringLiteral(R"(Z","dischargeSummary":"","dischargeInstructions":""})")));
        // The discharge stands in spite of the invoice, so the chart is closed.
        QVERIFY(!screen.openAdmission());
    }

    void holdHoursAndConsent()
    {
        FakeBackend backend;
        scriptSite(backend);
        // One incoming referral has valid access and the other does not, which gives one row to
        // hold a bed for and one with the consent notice. The recent entry's status CONVERTED is
        // shown as Admitted.
        backend.reply("GET", "/api/inpatients/reservations", 200, parse(R"({"incoming":[
            {"id":7,"reference":"NW-1","urgency":"URGENT","service":"Medical","accessValid":true,"patientName":"Esther"},
            {"id":8,"reference":"NW-2","accessValid":false}],"active":[],"recent":[{"bedNumber":"S-3","reference":"NW-0","status":"CONVERTED"}]})"));
        // The list of beds to hold is put together from the wards' own bed lists, so each ward
        // needs a reply, even an empty one. Its entries carry the ward's name because it spans
        // wards.
        backend.reply("GET", "/api/wards/W1/beds", 200, parse(R"([{"id":"b1","bedNumber":"B1","status":"AVAILABLE"}])"));
        backend.reply("GET", "/api/wards/W2/beds", 200, parse("[]"));
        backend.reply("POST", "/api/inpatients/reservations", 201, parse(R"({"id":"H1"})"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), QStringLiteral("S1"), QStringLiteral("NURSE"));
        screen.resize(1100, 900);
        screen.show();
        screen._tabTo(QStringLiteral("transfers"));
        QTRY_VERIFY(shown(&screen, QStringLiteral("holdBed")));
        QVERIFY(shown(&screen, QStringLiteral("consentInvalid")));
        QCOMPARE(labelText(&screen, QStringLiteral("recentHold")), QStringLiteral("S-3 · NW-0 · Admitted"));
        // Without a bed there is nothing to reserve, so the button stays off until one is chosen.
        QVERIFY(!button(&screen, QStringLiteral("reserveBed"))->isEnabled());
        choose(shown<QComboBox>(&screen, QStringLiteral("holdBed")), QStringLiteral("Ward A · B1"));
        QTRY_VERIFY(button(&screen, QStringLiteral("reserveBed"))->isEnabled());
        // The hours are typed as text but must go out as the number 12, without quotes. The
        // referral's id likewise keeps the number form it arrived in.
        typeAsUser(shown(&screen, QStringLiteral("holdHours")), QStringLiteral("12"));
        clickAsUser(button(&screen, QStringLiteral("reserveBed")));
        QTRY_COMPARE(backend.requestsTo("POST", "/api/inpatients/reservations").size(), 1);
        QCOMPARE(backend.requestsTo("POST", "/api/inpatients/reservations").first().jsonText(),
                 QStringLiteral(R"({"referralId":7,"bedId":"b1","holdHours":12,"siteId":"S1"})"));
        QTRY_COMPARE(lastToast(&screen), QStringLiteral("Bed held"));
    }

    // With VELTORA_SCREENSHOT_DIR set: pictures of the tabs and a chart with the seeded records.
    void looks()
    {
        // An ordinary run has no folder set and reports this test as skipped, not as passed.
        if (qEnvironmentVariable("VELTORA_SCREENSHOT_DIR").isEmpty())
            QSKIP("no screenshot folder");
        // The style is set on the whole application and is not taken back, so a test that runs
        // after this one in the same process has it too.
        qApp->setStyleSheet(KitStyle::styleSheet());
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/sites", "sites");
        backend.replyRecorded("GET", "/api/wards", "inpatient-wards");
        // The star stands for any ward, so every ward shows the same recorded beds. The pictures
        // are about looks, not about which bed belongs where.
        backend.replyRecorded("GET", "/api/wards/*", "inpatient-ward-beds");
        backend.replyRecorded("GET", "/api/admissions", "inpatient-current");
        backend.replyRecorded("GET", "/api/inpatients/dashboard", "inpatient-dashboard");
        backend.replyRecorded("GET", "/api/inpatients/reservations", "inpatient-reservations");
        backend.replyRecorded("GET", "/api/nursing-notes", "inpatient-nursing-notes");
        backend.replyRecorded("GET", "/api/inpatients/*", "inpatient-ipd-history");
        // The chart asks for its visit's urgent flag; this answers for whichever visit the
        // recorded admission names.
        backend.reply("GET", "/api/visits/*", 200, parse(R"({"ipdPharmacyUrgent":false})"));
        auto api = backend.makeApi();
        InpatientScreen screen(api.get(), std::nullopt, QStringLiteral("SITE_ADMIN"));
        screen.resize(1280, 860);
        screen.show();
        QTRY_VERIFY(shown(&screen, QStringLiteral("statAdmitted")));
        shoot(&screen, "inpatient-dashboard");
        screen._tabTo(QStringLiteral("wards"));
        QTRY_VERIFY(shown(&screen, QStringLiteral("ward:demo-ward-med")));
        // The beds appear once a ward is chosen, so the picture needs this click first.
        QTest::mouseClick(shown(&screen, QStringLiteral("ward:demo-ward-med")), Qt::LeftButton);
        QTRY_VERIFY(shown(&screen, QStringLiteral("bedsCard")));
        shoot(&screen, "inpatient-wards");
        screen._tabTo(QStringLiteral("admissions"));
        shoot(&screen, "inpatient-admissions");
        screen._tabTo(QStringLiteral("transfers"));
        QTRY_VERIFY(shown(&screen, QStringLiteral("holdBed")));
        shoot(&screen, "inpatient-transfers");
        json::object chart;
        // The admission is copied out of the list, which is gone when the loop ends. The id
        // belongs to the recording and has to change with it if the recording does.
        for (const json::object &a : recorded::list("inpatient-current", nullptr))
            if (J(a)["id"].str() == QLatin1String("demo-adm-ward"))
                chart = a;
        screen._open(chart);
        QTRY_VERIFY(shown(&screen, QStringLiteral("noteContent")));
        shoot(&screen, "inpatient-chart");
        clickAsUser(button(&screen, QStringLiteral("chartTab:ipd-history")));
        QTRY_VERIFY(shown(&screen, QStringLiteral("historyItems")));
        shoot(&screen, "inpatient-history");
    }

    // The wards screen holds an inpatient screen for the chosen site. Another choice replaces it
    // with a new one and going back to the prompt removes it, so beds or charts of one site cannot
    // stay in view under another.
    void wardsScreenSwitchesSites()
    {
        FakeBackend backend;
        scriptSite(backend);
        // The ids are numbers here and have to come out as the texts 1 and 2 when the office is
        // asked for its site.
        backend.reply("GET", "/api/sites", 200, parse(R"({"data":[{"id":1,"name":"Main"},{"id":2,"name":"Clinic"}]})"));
        auto api = backend.makeApi();
        WardsScreen screen(api.get(), QStringLiteral("SITE_ADMIN"));
        screen.show();
        auto *chooser = shown<QComboBox>(&screen, QStringLiteral("siteChooser"));
        // Two sites and the prompt that stands for no choice. The chooser is there before the
        // sites are, so the count is waited for.
        QTRY_COMPARE(chooser->count(), 3);
        QVERIFY(showsText(&screen, QStringLiteral("Select a site above to manage its wards and beds.")));
        choose(chooser, QStringLiteral("Main"));
        QTRY_VERIFY(screen.office());
        QTRY_COMPARE(screen.office()->site(), std::optional<QString>("1"));
        // This kind of pointer turns null when its object is deleted, so it can be tested after
        // the switch, where a plain pointer would dangle.
        QPointer<InpatientScreen> first = screen.office();
        choose(chooser, QStringLiteral("Clinic"));
        // The old office has to be destroyed, not just hidden, or it could go on asking for the
        // first site's records.
        QTRY_VERIFY(!first);
        QTRY_COMPARE(screen.office()->site(), std::optional<QString>("2"));
        QCOMPARE(screen.office()->tab(), QStringLiteral("dashboard"));
        choose(chooser, QStringLiteral("Select a site"));
        QTRY_VERIFY(!screen.office());
    }
};

// These tests show real widgets, so they need the full application and a display platform, unlike
// the rules' tests.
QTEST_MAIN(TestInpatientScreen)
#include "tst_inpatient_screen.moc"
