// The synchronisation strip: its sentence, level and chips from the status's `sync` record, how
// long ago the last sync was (instants compared, in a fixed zone of UTC+3), and the strip as drawn:
// its key, its colour by level, its cloud, a tap opening the synchronisation page.
#include "core/common.h"
#include "kit/palette.h"
#include "kit/small_controls.h"
#include "screens/installcare/sync_status_bar.h"
#include "support/fixed_time_zone.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QTimeZone>
#include <QtTest>

namespace {

// Each sample must hold a JSON object at the top level, because as_object() is called on the
// decoded value with no check first.
json::object obj(const char *text) { return jsonDecodeBytes(QByteArray(text)).as_object(); }

// 2026-12-17 12:00 in Kampala.
const QDateTime kNow(QDate(2026, 12, 17), QTime(12, 0), QTimeZone("Africa/Kampala"));

// Wraps the text in a JSON value, since _ago takes a pointer to the record's value rather than a
// string. Passing kNow in place of the real clock keeps the expected ages the same on every run.
QString ago(const QString &at)
{
    const json::value v(at.toStdString());
    return SyncStatusBar::_ago(&v, kNow);
}

// Writes the time as Kampala wall-clock text and keeps 19 characters, which cuts off the offset: a
// minute before kNow becomes 2026-12-17T11:59:00. With no offset left, the reader has to take the
// text in the local zone, so these rows hold only when that zone is UTC+3.
QString localText(const QDateTime &t) { return t.toTimeZone(QTimeZone("Africa/Kampala")).toString(Qt::ISODate).left(19); }

} // namespace

class TestSyncStatusBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Level 0 stands for all in step, 1 for attention and 2 for a problem. Several rows satisfy
    // more than one condition at once, so they fix which one wins as well as the wording.
    void summarises_data()
    {
        QTest::addColumn<QString>("sync");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("chips");
        const QString at = localText(kNow.addSecs(-60));
        QTest::newRow("empty, offline") << "{}" << false << 1
                                        << "Not connected to the central system. Everything is saved on this computer only."
                                        << QStringList{"Offline", "Not connected"};
        // The text "true" is not the boolean true, so the computer counts as not linked, and the 4
        // pending records then add no chip.
        QTest::newRow("linked only when true") << R"({"linked":"true","pending":4})" << true << 1
                                               << "Not connected to the central system. Everything is saved on this computer only."
                                               << QStringList{"Online", "Not connected"};
        // Removal outranks the rest: pending, failed, conflicts and syncing are all set, yet none
        // of them adds a chip or changes the sentence.
        QTest::newRow("revoked, whatever the counters")
            << R"({"linked":true,"deviceStatus":"REVOKED","pending":3,"failed":2,"conflictsOpen":1,"syncing":true})" << true << 2
            << "This computer was removed by your administrator. Records stay here but are no longer sent."
            << QStringList{"Online", "Access removed"};
        // Open conflicts decide the sentence even when offline with failures. The saved chip adds
        // pending and failed, 1 + 1 = 2, while the failed record also has its own chip.
        QTest::newRow("conflicts first") << QStringLiteral(R"({"linked":true,"lastSyncAt":"%1","pending":1,"failed":1,"conflictsOpen":2,"syncing":true})").arg(at)
                                         << false << 2 << "Some records differ from the central system and need a decision."
                                         << QStringList{"Offline", "Syncing now", "Last synced: just now", "2 saved on this computer only",
                                                        "1 failed, will retry", "2 need a decision"};
        // Failed records outrank waiting ones in the sentence, and the saved chip counts both: 2 +
        // 1 = 3.
        QTest::newRow("failed plus pending") << R"({"linked":true,"pending":2,"failed":1})" << true << 1
                                             << "Some records could not be sent yet. They are safe on this computer."
                                             << QStringList{"Online", "Last synced: never", "3 saved on this computer only", "1 failed, will retry"};
        QTest::newRow("online, waiting") << R"({"linked":true,"pending":3})" << true << 1
                                         << "3 record(s) saved here, waiting to be sent to the central system."
                                         << QStringList{"Online", "Last synced: never", "3 saved on this computer only"};
        // Counters at zero add no chip, so only the connection and the last sync remain.
        QTest::newRow("online, all in step") << QStringLiteral(R"({"linked":true,"lastSyncAt":"%1","pending":0,"failed":0,"conflictsOpen":0})").arg(at)
                                             << true << 0 << "All records are synchronised with the central system."
                                             << QStringList{"Online", "Last synced: just now"};
        QTest::newRow("offline, waiting") << R"({"linked":true,"pending":3})" << false << 1
                                          << "Working offline. 3 record(s) will be sent when the connection returns."
                                          << QStringList{"Offline", "Last synced: never", "3 saved on this computer only"};
        // Being offline keeps the level at 1 even with nothing waiting; the same record read
        // online would reach level 0.
        QTest::newRow("offline, nothing waiting") << R"({"linked":true})" << false << 1 << "Working offline. Nothing is waiting to be sent."
                                                  << QStringList{"Offline", "Last synced: never"};
        // Counters that are not whole numbers say nothing: they count as 0.
        QTest::newRow("counters not whole numbers") << R"({"linked":true,"pending":"3","failed":1.5,"conflictsOpen":null})" << true << 0
                                                    << "All records are synchronised with the central system."
                                                    << QStringList{"Online", "Last synced: never"};
        // The test is on the value, not on how the number is written: 2.0 counts as 2, whereas 1.5
        // in the row above counts as 0.
        QTest::newRow("a whole number written 2.0") << R"({"linked":true,"pending":2.0})" << true << 1
                                                    << "2 record(s) saved here, waiting to be sent to the central system."
                                                    << QStringList{"Online", "Last synced: never", "2 saved on this computer only"};
    }

    void summarises()
    {
        QFETCH(QString, sync);
        QFETCH(bool, online);
        // The connection is passed beside the record, not read from it, so the same JSON can be
        // tried both online and offline.
        const SyncSummary s = SyncStatusBar::summarise(obj(sync.toUtf8().constData()), online, kNow);
        QTEST(s.level, "level");
        QTEST(s.message, "message");
        QTEST(s.chips, "chips");
    }

    // The rows sit on both sides of each change of unit, where a wrong comparison or rounding
    // would show.
    void agoByElapsedTime_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("expected");
        const auto before = [](qint64 seconds) { return localText(kNow.addSecs(-seconds)); };
        // "just now" lasts up to 89 s, not 59 s. From 90 s minutes are counted and rounded down,
        // so 90 / 60 gives 1.
        QTest::newRow("89 s") << before(89) << "just now";
        QTest::newRow("90 s") << before(90) << "1 min ago";
        // 3599 s is just under 60 minutes and is rounded down to 59, so the text never reads "60
        // min ago".
        QTest::newRow("59 min 59 s") << before(59 * 60 + 59) << "59 min ago";
        QTest::newRow("60 min") << before(3600) << "1 h ago";
        QTest::newRow("23 h 59 min") << before(24 * 3600 - 60) << "23 h ago";
        QTest::newRow("24 h") << before(24 * 3600) << "1 d ago";
        // A last sync ahead of this computer's clock gives "just now", not a negative age.
        QTest::newRow("in the future") << localText(kNow.addSecs(3 * 3600)) << "just now";
        // A minute after a sync told in UTC, at UTC+3: an instant, not three hours.
        QTest::newRow("Z value at UTC+3") << kNow.addSecs(-60).toUTC().toString(Qt::ISODateWithMs) << "just now";
        // Two hours before kNow is 07:00Z. Read as local time it would look five hours old, so the
        // Z has to be honoured.
        QTest::newRow("Z value 2 h back") << kNow.addSecs(-7200).toUTC().toString(Qt::ISODate) << "2 h ago";
        QTest::newRow("not a date") << "yesterday" << "never";
        QTest::newRow("empty") << "" << "never";
    }

    void agoByElapsedTime()
    {
        QFETCH(QString, at);
        QTEST(ago(at), "expected");
    }

    // A null pointer stands for a value that is absent. A number is not taken as a time either:
    // only text can give an age.
    void agoWithoutAValue()
    {
        QCOMPARE(SyncStatusBar::_ago(nullptr, kNow), QStringLiteral("never"));
        const json::value number(1700000000);
        QCOMPARE(SyncStatusBar::_ago(&number, kNow), QStringLiteral("never"));
    }

    void stripShowsItsLevelAndOpensThePage_data()
    {
        QTest::addColumn<QString>("sync");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QColor>("fill");
        // The strip is built without a given time, so this sync is stamped from the real clock
        // instead of kNow.
        QTest::newRow("green") << QStringLiteral(R"({"linked":true,"lastSyncAt":"%1"})").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                               << true << KitColors::Tones::syncWell.bg;
        QTest::newRow("amber") << R"({"linked":true,"pending":3})" << false << KitColors::Tones::syncAttention.bg;
        QTest::newRow("red") << R"({"linked":true,"conflictsOpen":1})" << true << KitColors::Tones::syncProblem.bg;
    }

    void stripShowsItsLevelAndOpensThePage()
    {
        QFETCH(QString, sync);
        QFETCH(bool, online);
        QFETCH(QColor, fill);
        int taps = 0;
        // The callback holds taps by reference, so taps is declared first and outlives the strip.
        SyncStatusBar strip(obj(sync.toUtf8().constData()), online, [&taps] { ++taps; });
        strip.resize(1200, 40);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        QCOMPARE(strip.objectName(), QStringLiteral("sync-status-bar"));
        const QImage drawn = strip.grab().toImage();
        // The point is close to the top-left corner, so the fill has to reach that far; a border
        // or rounded corner drawn over it would fail the row.
        QCOMPARE(drawn.pixelColor(2, 2), fill);
        shoot(&strip, (QStringLiteral("sync-strip-") + QLatin1String(QTest::currentDataTag())).toLatin1().constData());
        // fullText() is compared because the label may draw a shortened sentence when room is
        // short.
        const auto *message = strip.findChild<OneLineLabel *>(QStringLiteral("syncMessage"));
        QVERIFY(message);
        QCOMPARE(message->fullText(), strip.summary().message);
        // The cloud follows the connection, not the level: the red row is online and must still
        // say "Online".
        QCOMPARE(strip.findChild<QLabel *>(QStringLiteral("syncCloud"))->accessibleName(), online ? "Online" : "Offline");
        QStringList chips;
        // The labels are compared as an ordered list, so their order among the strip's children
        // must match the summary too.
        for (const QLabel *chip : strip.findChildren<QLabel *>(QStringLiteral("syncChip")))
            chips << chip->text();
        QCOMPARE(chips, strip.summary().chips);
        QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(taps, 1);
    }

    // At 420 px the offline sentence cannot fit beside the chips, so the label has to shorten it.
    void aLongMessageIsCutOnOneLine()
    {
        SyncStatusBar strip(obj(R"({"linked":true,"pending":3})"), false, [] {});
        strip.resize(420, 40);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        const auto *message = strip.findChild<OneLineLabel *>(QStringLiteral("syncMessage"));
        // Shows first that the whole sentence is wider than the label; without this the check for
        // an ellipsis could be testing a text that fits.
        QVERIFY2(message->fontMetrics().horizontalAdvance(message->fullText()) > message->contentsRect().width(),
                 qPrintable(QStringLiteral("the message has %1 px").arg(message->width())));
        QVERIFY2(message->shownText().endsWith(QStringLiteral("…")), qPrintable(message->shownText()));
        // The chips may not squeeze the message down to nothing, and a height under two lines of
        // text shows that it was cut, not wrapped.
        QVERIFY(message->width() > 40);
        QVERIFY(message->height() < 2 * message->fontMetrics().height());
    }
};

QTEST_MAIN(TestSyncStatusBar)
#include "tst_sync_status_bar.moc"
