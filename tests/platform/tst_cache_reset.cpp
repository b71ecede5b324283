// "Cache & Reset": the statistics as tiles (plain fields only, keys as they arrive), a failed load
// in red with the buttons still there, and each operation confirmed before one POST without a body.
#include "screens/platform/cache_reset_screen.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value j(const char *text) { return *jsonio::parse(QByteArray(text)); }

struct Page
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    std::unique_ptr<CacheResetScreen> screen;

    void open()
    {
        api = backend.makeApi();
        api->setAccessToken(QStringLiteral("token"));
        screen = std::make_unique<CacheResetScreen>(api.get());
        screen->resize(1280, 800);
        screen->show();
    }
    QWidget *tiles() const { return screen->findChild<QWidget *>(QStringLiteral("tiles")); }
};

// The tiles' labels and values as shown, in order.
QStringList tileTexts(QWidget *tiles)
{
    QStringList out;
    for (QLabel *l : tiles->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

} // namespace

class TestCacheReset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A number, a text and a boolean give tiles, labelled by their keys as they arrive; an object
    // and an empty value give none.
    void tilesOfPlainFields()
    {
        const auto tiles = CacheResetScreen::statTiles(
            j(R"({"databaseSizeBytes":6332416,"engine":"SQLite","walMode":false,"tables":{"a":1},"lastMaintenanceAt":null})").as_object());
        QCOMPARE(tiles, (QList<QPair<QString, QString>>{{"databaseSizeBytes", "6332416"}, {"engine", "SQLite"}, {"walMode", "false"}}));
        QVERIFY(CacheResetScreen::statTiles(json::object()).isEmpty());
    }

    void showsTheRecordedStatistics()
    {
        Page p;
        p.backend.replyRecorded("GET", "/api/admin/cache/db-stats", "platform-cache-stats");
        p.open();
        QTRY_VERIFY(p.tiles());
        const QStringList texts = tileTexts(p.tiles());
        QVERIFY(texts.contains(QStringLiteral("engine")));
        QVERIFY(texts.contains(QStringLiteral("SQLite")));
        QVERIFY(!texts.contains(QStringLiteral("lastMaintenanceAt"))); // null: no tile
        QVERIFY(showsText(p.screen.get(), QStringLiteral("Database statistics")));
        shoot(p.screen.get(), "platform-cache-reset");
    }

    // A failed first load: the message in red, no tiles, no spinner, both buttons usable; a
    // successful operation loads again and the tiles replace the message.
    void failedLoadKeepsTheButtons()
    {
        Page p;
        p.backend.reply("GET", "/api/admin/cache/db-stats", 500, j(R"({"message":"Database is locked"})"));
        p.open();
        QLabel *error = waitShown<QLabel>(p.screen.get(), QStringLiteral("error"));
        QVERIFY(error);
        QCOMPARE(error->text(), QStringLiteral("Database is locked"));
        QVERIFY(!p.tiles());
        QVERIFY(!shown<QWidget>(p.screen.get(), QStringLiteral("loading")));
        auto *clear = p.screen->findChild<QPushButton *>(QStringLiteral("clearCaches"));
        QVERIFY(clear->isVisible() && clear->isEnabled());
        QVERIFY(p.screen->findChild<QPushButton *>(QStringLiteral("databaseMaintenance"))->isEnabled());

        p.backend.reply("GET", "/api/admin/cache/db-stats", 200, j(R"({"records":12})"));
        p.backend.reply("POST", "/api/admin/cache/clear", 200, j(R"({"cleared":true,"entries":3})"));
        clickAsUser(clear);
        QDialog *d = waitForDialog(QStringLiteral("Clear caches"));
        QVERIFY(d);
        QVERIFY(showsText(d, QStringLiteral("Clears the server caches. Data is not deleted.")));
        clickAsUser(buttonWithText(d, QStringLiteral("Run")));
        QTRY_VERIFY(p.tiles());
        QCOMPARE(tileTexts(p.tiles()), (QStringList{"records", "12"}));
        QCOMPARE(lastToast(p.screen.get()), QStringLiteral("Caches cleared"));
    }

    // "Run" sends exactly one POST without a body; "Cancel" sends nothing; a refusal is toasted
    // and nothing is reloaded.
    void operationsConfirmFirst()
    {
        Page p;
        p.backend.reply("GET", "/api/admin/cache/db-stats", 200, j(R"({"records":12})"));
        p.backend.reply("POST", "/api/admin/cache/db-maintenance", 500, j(R"({"message":"Maintenance is already running"})"));
        p.open();
        QTRY_VERIFY(p.tiles());
        auto *maintenance = p.screen->findChild<QPushButton *>(QStringLiteral("databaseMaintenance"));
        clickAsUser(maintenance);
        QDialog *d = waitForDialog(QStringLiteral("Database maintenance"));
        QVERIFY(d);
        clickAsUser(buttonWithText(d, QStringLiteral("Cancel")));
        QTest::qWait(100);
        QVERIFY(p.backend.requestsTo("POST", "/api/admin/cache/db-maintenance").isEmpty());

        clickAsUser(maintenance);
        d = waitForDialog(QStringLiteral("Database maintenance"));
        QVERIFY(showsText(d, QStringLiteral("Runs database maintenance (vacuum / analyse). It can take a while.")));
        clickAsUser(buttonWithText(d, QStringLiteral("Run")));
        QTRY_COMPARE(lastToast(p.screen.get()), QStringLiteral("Error: Maintenance is already running"));
        const auto sent = p.backend.requestsTo("POST", "/api/admin/cache/db-maintenance");
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.at(0).body.isEmpty());
        QCOMPARE(p.backend.requestsTo("GET", "/api/admin/cache/db-stats").size(), 1);
    }
};

QTEST_MAIN(TestCacheReset)
#include "tst_cache_reset.moc"
