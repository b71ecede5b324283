// The disease catalogue against the fake backend: the query each filter sends, the paging footer,
// what each role may do, a failed load, only the newest search's reply applied, and an edit.
#include "cds_fixture.h"
#include "screens/cds/cds_rules.h"
#include "screens/cds/disease_catalog_screen.h"
#include "support/kit_screen.h"
#include "support/recorded.h"

#include <QComboBox>
#include <QDialog>
#include <QSignalSpy>

using namespace cdstest;

namespace {

// total and count are independent: pageOf(51) claims 51 diseases but carries two rows, which is
// enough to test the footer and paging. Row 0 has a null code, ICD code "B50" and is visible; row
// 1 has "C1", "B51" and is hidden. The stats always report one hidden entry and two categories, so
// pageOf(60) gives the tiles 60, 59, 1 and 2.
json::value pageOf(int total, int count = 2)
{
    json::array rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(json::object{{"id", "dx-" + std::to_string(i)}, {"diseaseName", "Disease " + std::to_string(i)},
                                    {"diseaseCode", i ? json::value("C" + std::to_string(i)) : json::value(nullptr)},
                                    {"icdCode", "B5" + std::to_string(i)}, {"category", "Infectious"}, {"isHidden", i == 1}});
    return json::object{{"rows", rows}, {"total", total},
                        {"stats", json::object{{"total", total}, {"hidden", 1}, {"categories", json::array{"Infectious", "Cardio & Renal"}}}}};
}

// The backend is declared first and so destroyed last, after the api and the screen that depend on
// it.
struct Opened
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<DiseaseCatalogScreen> screen;

    // The first reply can be chosen because some tests check the footer or tiles straight from the
    // opening load. A role of std::nullopt stands for a user without one and differs from leaving
    // the argument out, which gives the platform administrator.
    explicit Opened(std::optional<QString> role = QStringLiteral("PLATFORM_SUPER_ADMIN"), const json::value &first = pageOf(2))
    {
        // The route is matched without its query, so every filter and page gets this same reply
        // until a test registers another. That is why filter tests check the query sent and not
        // the rows that come back.
        backend.reply("GET", "/api/admin/disease-catalog", 200, first);
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<DiseaseCatalogScreen>(api.get(), role);
        screen->resize(1200, 800);
        QSignalSpy loaded(screen.get(), &DiseaseCatalogScreen::loaded);
        screen->show();
        QVERIFY(loaded.wait());
    }
    RecordsTable *table() const { return screen->findChild<RecordsTable *>(QStringLiteral("diseases")); }
    // Returns the query still percent-encoded, so tests can check the encoding itself. The
    // constructor has already caused one request, so last() has something to return.
    QString lastQuery() const { return backend.requestsTo("GET", "/api/admin/disease-catalog").last().rawQuery; }
    // The spy is set up before the change runs, so a quick reply is not missed. The change must
    // cause a load, or the wait fails. A failed load also emits loaded, so returning from here
    // does not mean that new rows arrived.
    void awaitLoad(const std::function<void()> &change)
    {
        QSignalSpy loaded(screen.get(), &DiseaseCatalogScreen::loaded);
        change();
        QVERIFY(loaded.wait());
    }
    QStringList tiles() const
    {
        QStringList out;
        // isHidden() tells only whether the widget itself was hidden, not one of its parents, so
        // the label and the card around it are both asked. The values come out in the order total,
        // visible, hidden, categories.
        for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("cardValue")))
            if (!l->parentWidget()->isHidden() && !l->isHidden())
                out << l->text();
        return out;
    }
};

} // namespace

// Each test opens a screen of its own, changes one control through awaitLoad() and then reads both
// the last query and what the table, footer and tiles show. The footer's arithmetic is tested
// directly on its function, with no screen. Most tests reuse the small page from pageOf(), where
// two rows stand in for a catalogue of any claimed size.
class TestDiseaseCatalogScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The filters add up: each step keeps those set before it, so the expected query grows and the
    // order of the steps matters. A filter that is not set is left out of the query altogether.
    void eachFilterShapesTheQuery()
    {
        Opened o;
        QCOMPARE(o.lastQuery(), QStringLiteral("page=1&limit=50"));
        QCOMPARE(columnTexts(o.table(), 2), (QStringList{"B50", "B51"}));
        QCOMPARE(columnTexts(o.table(), 1), (QStringList{"—", "C1"}));
        QCOMPARE(columnTexts(o.table(), 4), (QStringList{"Active", "Hidden"}));
        // The action offers the opposite of the row's state: a visible disease can be hidden, a
        // hidden one made visible.
        QCOMPARE(columnTexts(o.table(), 6), (QStringList{"Hide", "Make visible"}));
        // A single space is still a search. It is sent as typed, encoded as %20, and is neither
        // trimmed nor treated as empty.
        o.awaitLoad([&] { typeAsUser(o.screen->findChild<TextField *>(QStringLiteral("search"))->lineEdit(), QStringLiteral(" ")); });
        QTRY_COMPARE(o.lastQuery(), QStringLiteral("page=1&limit=50&q=%20"));
        auto *category = o.screen->findChild<QComboBox *>(QStringLiteral("category"));
        // Two categories come from the stats, and the list has one entry more than that.
        QCOMPARE(category->count(), 3);
        // This category contains an ampersand and spaces on purpose. Sent unencoded, the ampersand
        // would end the value and "Renal" would be read as another parameter.
        o.awaitLoad([&] { category->setCurrentIndex(category->findText(QStringLiteral("Cardio & Renal"))); });
        QCOMPARE(o.lastQuery(), QStringLiteral("page=1&limit=50&q=%20&category=Cardio%20%26%20Renal"));
        o.awaitLoad([&] { clickAsUser(o.screen->findChild<QPushButton *>(QStringLiteral("showHidden"))); });
        QCOMPARE(o.lastQuery(), QStringLiteral("page=1&limit=50&q=%20&category=Cardio%20%26%20Renal&showHidden=true"));
        QCOMPARE(o.screen->findChild<QPushButton *>(QStringLiteral("showHidden"))->text(), QStringLiteral("Showing Hidden"));
    }

    // Expected values are taken from the recording itself, but the footer text assumes a catalogue
    // of more than 50 diseases, since one that fits on a single page has no footer.
    void theRecordedFirstPage()
    {
        const json::value first = FakeBackend::recorded("cds-catalogue");
        Opened o(QStringLiteral("PLATFORM_SUPER_ADMIN"), first);
        const J reply(first);
        const Records rows = recorded::list("cds-catalogue", "rows");
        QCOMPARE(o.table()->model()->rowCount(), int(rows.size()));
        QCOMPARE(cell(o.table(), 0, 0), J(rows.front())["diseaseName"].str());
        QCOMPARE(cell(o.table(), 0, 2), J(rows.front())["icdCode"].str());
        const int total = int(reply["total"].num());
        QCOMPARE(o.screen->findChild<QLabel *>(QStringLiteral("footer"))->text(),
                 QStringLiteral("Showing 1–50 of %1 diseases").arg(jfmt(double(total))));
        const double all = reply["stats"]["total"].num();
        const double hidden = reply["stats"]["hidden"].num();
        // The second tile is not in the reply: it is the total less the hidden entries. The fourth
        // is the number of categories, not their names.
        QTRY_COMPARE(o.tiles(), (QStringList{jfmt(all), jfmt(all - hidden), jfmt(hidden),
                                             QString::number(reply["stats"]["categories"].size())}));
    }

    void theFooterPagesThroughTheCatalogue_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("footer"); // empty: no footer
        // A catalogue that fits on one page of 50 needs no paging, so there is no footer. One more
        // disease, 51, is the smallest total that has one.
        QTest::newRow("one page exactly") << 50 << 1 << "";
        QTest::newRow("one more") << 51 << 1 << "Showing 1–50 of 51 diseases";
        QTest::newRow("its second page") << 51 << 2 << "Showing 51–51 of 51 diseases";
        // Page 25 starts at 24 × 50 + 1 = 1201. A full page would end at 1250, so the end is cut
        // to the total, 1234, and the total is written with a thousands separator.
        QTest::newRow("thousands") << 1234 << 25 << "Showing 1201–1234 of 1,234 diseases";
    }
    void theFooterPagesThroughTheCatalogue()
    {
        QFETCH(int, total);
        QFETCH(int, page);
        QFETCH(QString, footer);
        // The function returns no value when there is no footer, which value_or turns into the
        // empty text used in the rows above.
        QCOMPARE(cdsrules::catalogFooter(page, total).value_or(QString()), footer);
    }

    // With 51 diseases there are exactly two pages, so each has one button that must be disabled:
    // Prev on the first, Next on the second.
    void nextAndPrevKeepTheFilters()
    {
        Opened o(QStringLiteral("PLATFORM_SUPER_ADMIN"), pageOf(51));
        auto *footer = o.screen->findChild<QLabel *>(QStringLiteral("footer"));
        QCOMPARE(footer->text(), QStringLiteral("Showing 1–50 of 51 diseases"));
        QPushButton *prev = shownButton(o.screen.get(), QStringLiteral("Prev"));
        QPushButton *next = shownButton(o.screen.get(), QStringLiteral("Next"));
        QVERIFY(!prev->isEnabled() && next->isEnabled());
        o.awaitLoad([&] { clickAsUser(next); });
        QCOMPARE(o.lastQuery(), QStringLiteral("page=2&limit=50"));
        // The backend sent the same two rows again; the range shown comes from the page number and
        // the total, not from the rows received.
        QCOMPARE(footer->text(), QStringLiteral("Showing 51–51 of 51 diseases"));
        QVERIFY(prev->isEnabled() && !next->isEnabled());
        // A reply without a number for total: no footer.
        o.backend.reply("GET", "/api/admin/disease-catalog", 200, j(R"({"rows":[{"id":"x","diseaseName":"X"}],"total":"51"})"));
        // The total is now the text "51". It is not read as a number, so the footer goes although
        // the digits are the same.
        o.awaitLoad([&] { clickAsUser(prev); });
        QVERIFY(!footer->isVisible());
        QTRY_COMPARE(o.tiles(), (QStringList{"51", "50", "1", "2"})); // no stats in the reply: the last ones stay
    }

    void whoMayEdit_data()
    {
        QTest::addColumn<std::optional<QString>>("role");
        QTest::addColumn<bool>("platform");
        QTest::newRow("no role") << std::optional<QString>() << false;
        QTest::newRow("doctor") << std::optional<QString>(QStringLiteral("DOCTOR")) << false;
        QTest::newRow("organisation administrator") << std::optional<QString>(QStringLiteral("ORG_ADMIN")) << false;
        QTest::newRow("platform support") << std::optional<QString>(QStringLiteral("PLATFORM_SUPPORT_ADMIN")) << true;
    }
    // The role decides the shape of the table, not just its buttons. Platform roles get seven
    // columns with the edit and hide actions, while the others, including a user with no role, get
    // six, the last saying "Platform only".
    void whoMayEdit()
    {
        QFETCH(std::optional<QString>, role);
        QFETCH(bool, platform);
        Opened o(role);
        QCOMPARE(o.screen->_platform(), platform);
        if (platform) {
            QCOMPARE(columnTexts(o.table(), 5), (QStringList{"Edit", "Edit"}));
            QCOMPARE(columnTexts(o.table(), 6), (QStringList{"Hide", "Make visible"}));
        } else {
            QCOMPARE(o.table()->model()->columnCount(), 6);
            QCOMPARE(columnTexts(o.table(), 5), (QStringList{"Platform only", "Platform only"}));
        }
    }

    // Any reload will do to meet the failure, and the toggle for hidden entries causes one. The
    // rows give way to the same text an empty catalogue shows, so the message bar is what tells
    // the user that the load failed. The tiles keep their last figures.
    void aFailedLoadEmptiesTheRowsAndKeepsTheTiles()
    {
        Opened o(QStringLiteral("PLATFORM_SUPER_ADMIN"), pageOf(60));
        QTRY_COMPARE(o.tiles(), (QStringList{"60", "59", "1", "2"}));
        o.backend.reply("GET", "/api/admin/disease-catalog", 500, j(R"({"message":"Catalogue unavailable"})"));
        o.awaitLoad([&] { clickAsUser(o.screen->findChild<QPushButton *>(QStringLiteral("showHidden"))); });
        QCOMPARE(o.screen->findChild<MessageBar *>()->text(), QStringLiteral("Catalogue unavailable"));
        QVERIFY(!o.table()->isVisible());
        QCOMPARE(o.screen->findChild<QLabel *>(QStringLiteral("empty"))->text(),
                 QStringLiteral("No diseases in catalog yet. Import diseases using Data Import → Diseases."));
        QVERIFY(!o.screen->findChild<QLabel *>(QStringLiteral("footer"))->isVisible());
        QCOMPARE(o.tiles(), (QStringList{"60", "59", "1", "2"}));
    }

    // The reply to "m" takes 700 ms and the reply to "ma" comes at once, so the older one arrives
    // last and must not overwrite the newer rows.
    void onlyTheNewestSearchIsApplied()
    {
        Opened o;
        o.backend.reply("GET", "/api/admin/disease-catalog", 200, j(R"({"rows":[{"id":"old","diseaseName":"For mal"}],"total":1})")).delay(700);
        auto *search = o.screen->findChild<TextField *>(QStringLiteral("search"));
        typeAsUser(search->lineEdit(), QStringLiteral("m"));
        // Two requests means the opening load plus the search for "m". Only then is the reply
        // changed, so the slow answer belongs to the first search and the quick one to the second.
        QTRY_COMPARE(o.backend.requestsTo("GET", "/api/admin/disease-catalog").size(), 2);
        o.backend.reply("GET", "/api/admin/disease-catalog", 200, j(R"({"rows":[{"id":"new","diseaseName":"For ma"}],"total":1})"));
        QSignalSpy loaded(o.screen.get(), &DiseaseCatalogScreen::loaded);
        typeAsUser(search->lineEdit(), QStringLiteral("a"));
        QVERIFY(loaded.wait());
        QTest::qWait(1000); // the older reply arrives and is dropped
        // The dropped reply emits no loaded, and the one-second wait above is longer than its
        // delay, so a second signal would have been counted.
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(columnTexts(o.table(), 0), QStringList{"For ma"});
        QVERIFY(!o.screen->findChild<QWidget *>(QStringLiteral("loading"))->isVisible());
    }

    // Columns 5 and 6 act on the clicked row, and both actions reload the list when they succeed,
    // which is what awaitLoad() waits for.
    void anEntryIsEditedAndHidden()
    {
        Opened o;
        o.backend.reply("PUT", "/api/admin/disease-catalog/dx-0", 200, j(R"({"id":"dx-0"})"));
        clickRow(o.table(), 0, 5);
        QDialog *dialog = waitForDialog(QStringLiteral("Edit Disease"));
        QVERIFY(dialog);
        auto *icd = dialog->findChild<TextField *>(QStringLiteral("icdCode"));
        QCOMPARE(icd->text(), QStringLiteral("B50"));
        // A null code shows as a dash in the table but as an empty field here, so the dash cannot
        // be saved as if it were a code.
        QCOMPARE(dialog->findChild<TextField *>(QStringLiteral("diseaseCode"))->text(), QString());
        // The trailing space is deliberate: the check on the request below expects it to be sent
        // as typed.
        replaceAsUser(icd->lineEdit(), QStringLiteral("B50.9 "));
        QPushButton *save = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        replaceAsUser(dialog->findChild<TextField *>(QStringLiteral("diseaseName"))->lineEdit(), QString());
        // The name is required, so Save is disabled while it is empty and enabled again as soon as
        // there is text.
        QVERIFY(!save->isEnabled());
        typeAsUser(dialog->findChild<TextField *>(QStringLiteral("diseaseName"))->lineEdit(), QStringLiteral("Malaria"));
        QVERIFY(save->isEnabled());
        o.awaitLoad([&] { clickAsUser(save); });
        // The whole entry is sent, including fields the user did not touch. The null code goes
        // back as an empty string, and the category and hidden flag go back as they were loaded.
        QCOMPARE(o.backend.requestsTo("PUT", "/api/admin/disease-catalog/dx-0").last().jsonText(),
                 QStringLiteral(R"({"diseaseName":"Malaria","diseaseCode":"","icdCode":"B50.9 ","category":"Infectious","isHidden":false})"));
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Disease updated"));

        o.backend.reply("PATCH", "/api/admin/disease-catalog/dx-0/toggle-hidden", 200, j(R"({"id":"dx-0","isHidden":true})"));
        o.awaitLoad([&] { clickRow(o.table(), 0, 6); });
        QCOMPARE(o.backend.requestsTo("PATCH", "/api/admin/disease-catalog/dx-0/toggle-hidden").size(), 1);
        // The request carries no wanted state: its path alone asks the backend to flip the flag.
        // Sending it twice would therefore undo it, which is why the count of one above matters.
        QVERIFY(o.backend.requestsTo("PATCH", "/api/admin/disease-catalog/dx-0/toggle-hidden").last().body.isEmpty());
        QCOMPARE(lastToast(o.screen.get()), QStringLiteral("Updated"));
    }
};

QTEST_MAIN(TestDiseaseCatalogScreen)
#include "tst_disease_catalog_screen.moc"
