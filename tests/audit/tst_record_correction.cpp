// The record correction dialog against the fake backend: only changed fields are sent, its two
// refusals, a failed save keeping it open, and the history in both reply shapes.
#include "kit/kit_style.h"
#include "screens/audit/record_correction.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// Matches the whole button text and returns nullptr when none fits. The history toggle carries its
// state in its text ("History ▼" or "History ▲"), so finding one of the two also tells whether the
// section is open.
QPushButton *buttonIn(QWidget *root, const QString &text)
{
    for (auto *b : root->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// One field for each kind of control the tests touch: number, text, textarea and select. Notes
// holds a null value, for comparing null with empty text, and the select's pairs differ in value
// and label ("EMERGENCY" against "Emergency"), so a sent label would be noticed.
QList<CorrectionField> fields()
{
    return {
        {QStringLiteral("quantity"), QStringLiteral("Quantity"), QStringLiteral("number"), json::value(2), {}, {}},
        {QStringLiteral("dosage"), QStringLiteral("Dosage"), QStringLiteral("text"), json::value("1 tab"), {}, {}},
        {QStringLiteral("notes"), QStringLiteral("Notes"), QStringLiteral("textarea"), json::value(nullptr), {}, {}},
        {QStringLiteral("visitType"), QStringLiteral("Visit Type"), QStringLiteral("select"), json::value("OPD"),
         {{"OPD", "OPD"}, {"EMERGENCY", "Emergency"}}, {}},
    };
}

// The member order matters: api is made from backend and screen from api, and destruction runs the
// other way, so the screen goes before the api it points to.
struct Fixture
{
    FakeBackend backend;
    std::unique_ptr<DesktopApi> api;
    Screen screen;
    int saved = 0;
    bool ended = false;
    QDialog *dialog = nullptr;
    Fixture() : api(backend.makeApi()), screen(api.get())
    {
        api->setAccessToken(QStringLiteral("token"));
        screen.show();
    }
    void open(const QString &type = QStringLiteral("prescription"))
    {
        // The lambda captures nothing and takes the fixture and type as parameters. Parameters are
        // copied into the coroutine frame, while captures would sit in a temporary closure that is
        // gone once the coroutine resumes after a suspension.
        spawn(&screen, [](Fixture *f, QString t) -> QCoro::Task<void> {
            co_await showRecordCorrection(&f->screen, f->api.get(), fields(), [f] { ++f->saved; }, QStringLiteral("P1"),
                                          QStringLiteral("R 1"), t, QStringLiteral("V1"));
            // Set once the awaited call returns, so it marks the end of the dialog however it was
            // closed; saved counts the save callback separately.
            f->ended = true;
        }(this, type));
        dialog = openDialog();
    }
    // Finds text controls. The visit type is a QComboBox under the same "field:" naming, so it has
    // to be looked up by that type; here it would give nullptr.
    TextField *field(const QString &key) { return dialog->findChild<TextField *>(QStringLiteral("field:") + key); }
    QString error() { return dialog->findChild<QLabel *>(QStringLiteral("correctionError"))->text(); }
};

} // namespace

class TestRecordCorrection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qApp->setStyleSheet(KitStyle::styleSheet()); }

    void titles()
    {
        QCOMPARE(correctionTypeLabel(QStringLiteral("triage")), QStringLiteral("Triage / Vitals"));
        QCOMPARE(correctionTypeLabel(QStringLiteral("billing")), QStringLiteral("Billing Item"));
        // A type without a label is shown as its own code.
        QCOMPARE(correctionTypeLabel(QStringLiteral("odd_type")), QStringLiteral("odd_type"));
    }

    // The stored 2 shows as "2" and is no change; a trailing blank is; a field without a value that
    // stays empty is not sent; the reason goes trimmed.
    void onlyChangedFieldsAreSent()
    {
        Fixture f;
        f.backend.reply("POST", "/api/record-corrections", 201, json::object{{"ok", true}});
        f.open();
        QVERIFY(f.dialog);
        QCOMPARE(f.field(QStringLiteral("quantity"))->text(), QStringLiteral("2"));
        auto *save = f.dialog->findChild<QPushButton *>(QStringLiteral("saveCorrection"));

        // At this point both the reason and the changes are missing; the reason is the refusal
        // that shows, so it is checked first.
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(f.error(), QStringLiteral("Reason is required. Please explain why this correction is needed."));
        f.dialog->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral("  wrong dose \n"));
        f.field(QStringLiteral("quantity"))->setText(QStringLiteral("2"));
        // Typing and clearing again leaves an empty text against a stored null. That counts as
        // unchanged, so what matters is the final value and not whether the field was touched.
        f.field(QStringLiteral("notes"))->setText(QStringLiteral("x"));
        f.field(QStringLiteral("notes"))->setText(QString());
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(f.error(), QStringLiteral("No changes. You haven't changed any fields."));
        // Both refusals happen in the dialog: no request has gone out after two clicks on save.
        QVERIFY(f.backend.requests().isEmpty());

        f.field(QStringLiteral("dosage"))->setText(QStringLiteral("1 tab "));
        auto *previously = f.dialog->findChild<QLabel *>(QStringLiteral("previously:dosage"));
        QCOMPARE(previously->text(), QStringLiteral("Previously: 1 tab"));
        // The label exists for an unchanged field too but stays hidden, hence a visibility check
        // and not a null check.
        QVERIFY(!f.dialog->findChild<QLabel *>(QStringLiteral("previously:quantity"))->isVisibleTo(f.dialog));
        f.dialog->findChild<QComboBox *>(QStringLiteral("field:visitType"))->setCurrentIndex(1);
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(f.ended);
        QCOMPARE(f.saved, 1);
        const auto &req = f.backend.lastRequest();
        QCOMPARE(req.path, QStringLiteral("/api/record-corrections"));
        // The whole text is compared, so key order counts as well. Quantity and notes are absent,
        // the dosage keeps its trailing blank, the select sends its value, and "  wrong dose \n"
        // has become "wrong dose".
        QCOMPARE(jsonio::serialize(*req.jsonBody),
                 QByteArray(R"({"recordType":"prescription","recordId":"R 1","visitId":"V1","patientId":"P1","fields":{"dosage":"1 tab ","visitType":"EMERGENCY"},"reason":"wrong dose"})"));
    }

    // A failed save keeps the dialog open with the inputs, says why, and allows a retry.
    void failedSaveKeepsTheDialog()
    {
        Fixture f;
        f.backend.reply("POST", "/api/record-corrections", 500, parse(R"({"message": "Record is locked"})"));
        f.open();
        f.field(QStringLiteral("dosage"))->setText(QStringLiteral("2 tabs"));
        f.dialog->findChild<TextField *>(QStringLiteral("reason"))->setText(QStringLiteral("typo"));
        auto *save = f.dialog->findChild<QPushButton *>(QStringLiteral("saveCorrection"));
        QTest::mouseClick(save, Qt::LeftButton);
        // The backend's message follows a fixed prefix. The reply comes later than the click, so
        // the check has to wait.
        QTRY_COMPARE(f.error(), QStringLiteral("Correction failed: Record is locked"));
        QVERIFY(f.dialog->isVisible());
        QVERIFY(save->isEnabled());
        QCOMPARE(f.saved, 0);
        QCOMPARE(f.field(QStringLiteral("dosage"))->text(), QStringLiteral("2 tabs"));
        // The coroutine still points to the fixture on this stack and writes to it at its end, so
        // the dialog is closed and the end awaited before the fixture goes.
        QTest::mouseClick(buttonIn(f.dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(f.ended);
    }

    // The history comes wrapped under data or rows; an element that is no record fails the load.
    void history_data()
    {
        QTest::addColumn<QString>("reply");
        // The label texts expected below the history heading, in order. An empty list stands for a
        // load that fails.
        QTest::addColumn<QStringList>("lines");
        // The underscore in the role becomes a blank, a null value reads "null", and a text value
        // is shown without quotes.
        QTest::newRow("list") << R"([{"corrected_by_role": "SITE_ADMIN", "corrected_by_name": "Amina", "created_at": "2025-03-07", "reason": "typo", "before_value": null, "after_value": "{a:1}"}])"
                              << QStringList{"SITE ADMIN · Amina · 2025-03-07", "\"typo\"", "Before: null", "After: {a:1}"};
        // Missing role, name and date leave their separators standing, and a missing after_value
        // reads the same as a null one.
        QTest::newRow("rows") << R"({"rows": [{"reason": "r", "before_value": 3}]})"
                              << QStringList{" ·  · ", "\"r\"", "Before: 3", "After: null"};
        QTest::newRow("empty") << R"({"data": []})" << QStringList{"No corrections recorded yet."};
        QTest::newRow("not records") << R"([1])" << QStringList{};
    }
    void history()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, lines);
        Fixture f;
        // The status is 200 for each row, so the failure of "not records" comes from the content
        // of the reply.
        f.backend.reply("GET", "/api/record-corrections", 200, json::parse(reply.toStdString()));
        f.open(QStringLiteral("visit"));
        QTest::mouseClick(buttonIn(f.dialog, QStringLiteral("History ▼")), Qt::LeftButton);
        // Exactly one request after the click: opening the dialog has not loaded the history by
        // itself.
        QTRY_COMPARE(f.backend.requests().size(), 1);
        QCOMPARE(f.backend.lastRequest().rawQuery, QStringLiteral("recordType=visit&recordId=R%201"));
        if (lines.isEmpty()) {
            QTRY_COMPARE(f.error(), QStringLiteral("Could not load history"));
            // After a failed load the button still has its closed form, so the same click can be
            // tried again.
            QVERIFY(buttonIn(f.dialog, QStringLiteral("History ▼")));
        } else {
            QTRY_VERIFY(buttonIn(f.dialog, QStringLiteral("History ▲")));
            // Collects the visible labels that come after the heading in child order. This relies
            // on the heading being created before the lines, and on no other visible label
            // following them.
            QStringList shown;
            bool inHistory = false;
            for (auto *l : f.dialog->findChildren<QLabel *>()) {
                if (l->text() == QLatin1String("Correction History"))
                    inHistory = true;
                else if (inHistory && l->isVisibleTo(f.dialog))
                    shown << l->text();
            }
            QCOMPARE(shown, lines);
        }
        QTest::mouseClick(buttonIn(f.dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(f.ended);
        QCOMPARE(f.saved, 0);
    }
};

QTEST_MAIN(TestRecordCorrection)
#include "tst_record_correction.moc"
