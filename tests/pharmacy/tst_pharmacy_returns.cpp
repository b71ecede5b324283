// The returns review tab against the fake backend.
#include "screens/pharmacy/pharmacy_returns_tab.h"
#include "support/fake_backend.h"
#include "support/recorded.h"
#include "support/kit_screen.h"
#include "support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const char *text) { return json::parse(text); }

// R1 carries the fields the card's detail line reads, while R2 has only an id and a status, so its
// card shows what the tab falls back to when patient, quantity and date are missing.
const char *kPending = R"([
  {"id": "R1", "drugName": "Amox", "status": "PENDING", "patientName": "Grace N", "quantityReturned": 2,
   "createdAt": "2025-03-07T08:00:00Z", "reason": "Unused"},
  {"id": "R2", "status": "PENDING"}])";

// Keeps the order of the backend's request log, so a test that makes two decisions can read the
// first as [0] and the second as [1].
QList<FakeBackend::Request> patches(const FakeBackend &backend)
{
    QList<FakeBackend::Request> out;
    for (const FakeBackend::Request &r : backend.requests())
        if (r.method == QLatin1String("PATCH"))
            out << r;
    return out;
}

// Finds a card by its object name, "return:R1" for R1. The result is null while no such card
// exists; tests wait on that, and also use it to check that a card is absent.
QWidget *card(QWidget *tab, const char *id) { return tab->findChild<QWidget *>(QStringLiteral("return:") + QLatin1String(id)); }

} // namespace

class ReturnsTest : public QObject
{
    Q_OBJECT

private slots:
    void buttonsByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("may");
        for (const char *role : {"PHARMACIST", "PHARMACY_ADMIN", "PHARMACY_TECH", "SITE_ADMIN", "ORG_ADMIN", "INSTITUTIONAL_OWNER",
                                 "PLATFORM_SUPER_ADMIN"})
            QTest::newRow(role) << QString::fromLatin1(role) << true;
        // An empty role stands for a user without one. Its row is tagged "none" so that a failure
        // can be told apart in the test output.
        for (const char *role : {"CASHIER", "NURSE", ""})
            QTest::newRow(*role ? role : "none") << QString::fromLatin1(role) << false;
    }

    void buttonsByRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, may);
        FakeBackend backend;
        backend.reply("GET", "/api/pharmacy/returns", 200, parse(kPending));
        auto api = backend.makeApi();
        PharmacyReturns tab(api.get(), role);
        tab.show();
        QTRY_VERIFY(card(&tab, "R1"));
        QCOMPARE(backend.requests().first().rawQuery, QStringLiteral("status=PENDING"));
        // Compares whether the button exists at all: for a role that may not decide, the card is
        // built without it, not with a disabled one.
        QCOMPARE(card(&tab, "R1")->findChild<QPushButton *>(QStringLiteral("accept")) != nullptr, may);
        QCOMPARE(card(&tab, "R1")->findChild<QPushButton *>(QStringLiteral("reject")) != nullptr, may);
        // The text is compared only up to the separator before the date, which leaves the date's
        // format out of this check.
        QVERIFY(card(&tab, "R1")->findChild<QLabel *>(QStringLiteral("detail"))->text().startsWith(QStringLiteral("Grace N · Qty returned: 2 · ")));
        QCOMPARE(card(&tab, "R2")->findChild<QLabel *>(QStringLiteral("detail"))->text(), QStringLiteral(" · Qty returned:  · —"));
    }

    // The pending returns as the seeded stand-in answers them: a card each, naming the patient
    // and the quantity, open to the pharmacist's decision.
    void theRecordedPendingReturns()
    {
        FakeBackend backend;
        backend.replyRecorded("GET", "/api/pharmacy/returns", "pharmacy-returns");
        auto api = backend.makeApi();
        PharmacyReturns tab(api.get(), QStringLiteral("PHARMACIST"));
        tab.show();
        const Records returns = recorded::list("pharmacy-returns");
        // An empty recording would let the loop below pass without checking one card.
        QVERIFY(!returns.empty());
        for (const json::object &r : returns) {
            const J ret(r);
            const QByteArray id = ret["id"].str().toUtf8();
            QTRY_VERIFY2(card(&tab, id.constData()), id.constData());
            const QString detail = card(&tab, id.constData())->findChild<QLabel *>(QStringLiteral("detail"))->text();
            QVERIFY2(detail.startsWith(ret["patientName"].str() + QStringLiteral(" · Qty returned: ") + ret["quantityReturned"].str() + QStringLiteral(" · ")),
                     qPrintable(detail));
            QVERIFY(card(&tab, id.constData())->findChild<QPushButton *>(QStringLiteral("accept")));
        }
    }

    void acceptAndRejectBodies()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/pharmacy/returns", 200, parse(kPending));
        backend.reply("PATCH", "/api/pharmacy/returns/R1", 200, parse("{}"));
        backend.reply("PATCH", "/api/pharmacy/returns/R2", 200, parse("{}"));
        auto api = backend.makeApi();
        PharmacyReturns tab(api.get(), QStringLiteral("PHARMACIST"));
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // The button is fetched next as a raw pointer, so the test first waits until no load is
        // running that could redraw the cards.
        QTRY_VERIFY(card(&tab, "R1") && card(&tab, "R1")->isVisible() && !tab.isLoading());
        QPushButton *accept = card(&tab, "R1")->findChild<QPushButton *>(QStringLiteral("accept"));
        QTRY_VERIFY(accept->isVisible());
        accept->click();
        QTRY_COMPARE_WITH_TIMEOUT(patches(backend).size(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(&tab), QStringLiteral("Return accepted"), 15000);
        // An acceptance sends the status alone, without a key for notes.
        QCOMPARE(patches(backend)[0].bodyText(), QStringLiteral(R"({"status":"ACCEPTED"})"));
        // R2's button is looked up afresh and must be enabled before the click, because a disabled
        // button ignores the mouse.
        QTRY_VERIFY(card(&tab, "R2") && card(&tab, "R2")->findChild<QPushButton *>(QStringLiteral("reject"))->isEnabled());
        QTest::mouseClick(card(&tab, "R2")->findChild<QPushButton *>(QStringLiteral("reject")), Qt::LeftButton);
        // The dialog can be found here only because opening it does not block: the click has
        // already returned while the dialog is still up.
        QDialog *dialog = childDialog(&tab);
        QVERIFY(dialog);
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("dialogAction"));
        QVERIFY(!action->isEnabled());
        // A reason made of blanks counts as no reason, so the action stays off.
        dialog->findChild<TextField *>(QStringLiteral("rejectReason"))->setText(QStringLiteral("   "));
        QTRY_VERIFY(!action->isEnabled());
        dialog->findChild<TextField *>(QStringLiteral("rejectReason"))->setText(QStringLiteral("  Seal broken "));
        QTRY_VERIFY(action->isEnabled());
        QTest::mouseClick(action, Qt::LeftButton);
        QTRY_COMPARE(patches(backend).size(), 2);
        // The typed "  Seal broken " is sent trimmed, as "Seal broken".
        QCOMPARE(patches(backend)[1].bodyText(), QStringLiteral(R"({"status":"REJECTED","processedNotes":"Seal broken"})"));
    }

    void anOlderLoadOfAnotherFilterArrivingLastIsDropped()
    {
        FakeBackend backend;
        backend.reply("GET", "/api/pharmacy/returns", 200, parse(kPending)).delay(400);
        auto api = backend.makeApi();
        PharmacyReturns tab(api.get(), QStringLiteral("PHARMACIST"));
        tab.show();
        // The first request must have reached the backend before the reply is swapped, or it would
        // be answered with the empty list too and there would be no late answer to drop.
        QVERIFY(backend.waitForRequests(1));
        backend.reply("GET", "/api/pharmacy/returns", 200, parse("[]"));
        tab.setStatusFilter(QStringLiteral("REJECTED"));
        QTRY_VERIFY(!tab.isLoading());
        QTest::qWait(600); // the pending list arrives now, late
        QVERIFY(tab.returns().empty());
        QVERIFY(!card(&tab, "R1"));
        // The empty text names the chosen filter, so it also shows that the view still belongs to
        // REJECTED.
        QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("emptyReturns"))->text(), QStringLiteral("No rejected returns."));
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(ReturnsTest)
#include "tst_pharmacy_returns.moc"
