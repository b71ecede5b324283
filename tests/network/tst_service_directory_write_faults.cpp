// The service directory's named writes through the faults a write meets: sent once under one
// request key, the user told what happened (the view read back after an unclear answer), and a
// dialog brought back as typed when the write was not done, whose second press after an unclear
// answer reuses the first one's key.
#include "core/api/desktop_api.h"
#include "kit/records_table.h"
#include "screens/network/service_directory_tab.h"
#include "support/card_presses.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const QByteArray &text) { return jsonDecodeBytes(text); }

const QString kOfferings = QStringLiteral("/api/network/provider-services");
const QString kCatalog = QStringLiteral("/api/network/service-catalog");

// Both offering writes act on the second row, s2. It waits for approval, so approving it has
// something to change.
const QByteArray kOfferingRows = R"([
  {"id":"s1","serviceName":"Chest X-ray","providerName":"Mbale Imaging","status":"ACTIVE","pricingType":"FIXED","cashPrice":45000},
  {"id":"s2","serviceName":"Ultrasound","providerName":"Sironko Clinic","status":"PENDING_APPROVAL","pricingType":"FIXED",
   "availabilityType":"ALWAYS","cashPrice":60000}])";
// c2 starts inactive, so pressing its switch asks for active, which is the change savedRows makes.
const QByteArray kCatalogRows = R"([
  {"id":"c1","serviceCode":"IMG-CXR","serviceName":"Chest X-ray","active":true},
  {"id":"c2","serviceCode":"DEN","serviceName":"Extraction","active":false}])";

// One named write: the request it must send, the two phrases toldAfterWrite builds the expected
// toast from, and the title of the dialog it is sent from.
struct Write
{
    QString method;
    QString path;
    QString success;
    QString what;
    QString dialog; // none: a button in a table cell
};

// The name is the row's `write` value. The last return has no test of its own, so a name not
// matched above is handled as the new catalog entry.
Write writeNamed(const QString &name)
{
    if (name == QLatin1String("approve"))
        return {"POST", kOfferings + "/s2/approve", "Service approved", "the decision", {}};
    if (name == QLatin1String("edit offering"))
        return {"PATCH", kOfferings + "/s2", "Service updated", "the service", "Edit Ultrasound"};
    if (name == QLatin1String("active switch"))
        return {"PATCH", kCatalog + "/c2", "Updated", "the change", {}};
    return {"POST", kCatalog, "Service saved", "the service", "New service"};
}

bool onCatalog(const QString &name) { return name == QLatin1String("active switch") || name == QLatin1String("new entry"); }

// The view's rows as the backend holds them once the write is done.
json::value savedRows(const QString &name)
{
    json::value rows = parse(onCatalog(name) ? kCatalogRows : kOfferingRows);
    // A reference into `rows`, so the edits below land in the value returned. The parse above
    // gives each call its own copy, and the constants stay as first loaded.
    json::array &list = rows.as_array();
    if (name == QLatin1String("approve"))
        list[1].as_object()["status"] = "ACTIVE";
    else if (name == QLatin1String("edit offering"))
        list[1].as_object()["hasPendingChanges"] = true;
    else if (name == QLatin1String("active switch"))
        list[1].as_object()["active"] = true;
    else
        list.push_back(json::object{{"id", "c3"}, {"serviceCode", "LAB-FBC"}, {"serviceName", "Full blood count"}});
    return rows;
}

} // namespace

// Each data row pairs one named write with one fault. The test loads the view, brings the write to
// its last press, scripts the fault, presses once, then checks the toast, the requests and the
// dialog.
class TestServiceDirectoryWriteFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void faults_data()
    {
        // These names must match the strings in writeNamed, onCatalog and savedRows, and the
        // branches in faults(), which all choose by name.
        addWriteFaultRowsFor({"approve", "edit offering", "active switch", "new entry"});
    }
    void faults()
    {
        QFETCH(QString, write);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const Write w = writeNamed(write);
        WriteFaultFixture<ServiceDirectoryTab> t;
        t.backend.replyBytes("GET", kOfferings, 200, kOfferingRows, "application/json");
        t.backend.replyBytes("GET", kCatalog, 200, kCatalogRows, "application/json");
        t.backend.replyBytes("GET", "/api/network/providers", 200, R"({"providers":[]})", "application/json");
        t.open(1280);
        ServiceDirectoryTab *tab = t.screen.get();
        QTRY_VERIFY(tab->rows() && (*tab->rows())->size() == 2);
        // The list the pressed view is drawn from. Its reads are counted below to prove that the
        // view was loaded again.
        const QString readPath = onCatalog(write) ? kCatalog : kOfferings;
        if (onCatalog(write)) {
            clickAsUser(shown<QPushButton>(tab, QStringLiteral("view-catalog")));
            QTRY_VERIFY(tab->view() == QLatin1String("catalog") && tab->rows() && (*tab->rows())->size() == 2);
        }
        auto *table = shown<RecordsTable>(tab, onCatalog(write) ? QStringLiteral("catalog") : QStringLiteral("offerings"));
        QVERIFY(table);

        // Brought to the press.
        QDialog *dialog = nullptr;
        if (write == QLatin1String("edit offering")) {
            // Row 1 is Ultrasound, the s2 of the expected path, and the dialog title carries the
            // same name.
            QVERIFY(pressCellButton(table, 1, 8, QStringLiteral("Edit")));
            QVERIFY((dialog = waitForDialog(w.dialog)));
            typeAsUser(shownIn<TextField>(dialog, QStringLiteral("edit-notes"))->lineEdit(), QStringLiteral("Mornings only"));
        } else if (write == QLatin1String("new entry")) {
            clickAsUser(shown<QPushButton>(tab, QStringLiteral("newService")));
            QVERIFY((dialog = waitForDialog(w.dialog)));
            typeAsUser(shownIn<TextField>(dialog, QStringLiteral("catalogCode"))->lineEdit(), QStringLiteral("LAB-FBC"));
            typeAsUser(shownIn<TextField>(dialog, QStringLiteral("catalogName"))->lineEdit(), QStringLiteral("Full blood count"));
        }
        QPushButton *press = nullptr;
        // The condition looks the button up again on each try, so `press` ends as the Save button
        // once typing has enabled it.
        if (dialog)
            QTRY_VERIFY((press = dialogButton(dialog, QStringLiteral("Save"))) && press->isEnabled());

        // What the backend holds from now on.
        const bool saved = doneAtFirst(fault, savedOnReload);
        // Set after the first load and before the press: the view opens on the old rows, and a
        // later read finds the write done. When it was not done, the first reply stays in force.
        if (saved)
            t.backend.reply("GET", readPath, 200, savedRows(write));
        // Opening the view has already read this list, so only reads above this count can come
        // from the write.
        const int readsBefore = int(t.backend.requestsTo("GET", readPath).size());
        const json::value answer = json::object{{"id", "x"}};
        scriptWriteFault(t.backend, w.method, w.path, fault, answer);
        if (press)
            clickAsUser(press);
        else if (write == QLatin1String("approve"))
            QVERIFY(pressCellButton(table, 1, 8, QStringLiteral("Approve")));
        else
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellButtonRects(table->model()->index(1, 5)).first().center());
        // The wait is longer than the usual five seconds of QTRY_COMPARE. The expected words
        // depend on both the fault and what the reload shows.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(tab), toldAfterWrite(fault, savedOnReload, w.success, w.what), 8000);
        checkSentOnce(t.backend, w.method, w.path, fault);
        if (dialog)
            checkDialogAfterFirstPress(saved, dialog, w.dialog);
        // A write that was done must refresh the list, and there is nothing left to press again,
        // so the row ends here.
        if (saved) {
            QTRY_VERIFY(t.backend.requestsTo("GET", readPath).size() > readsBefore);
            QTest::qWait(200);
            return;
        }
        // Only the two dialog writes get a second press. Approve and the active switch have no
        // typed input to bring back. The Save button is looked up afresh for it.
        if (dialog)
            checkPressedAgain(t.backend, w.method, w.path, dialogButton(dialog, QStringLiteral("Save")), fault, answer);
        QTest::qWait(200);
    }
};

QTEST_MAIN(TestServiceDirectoryWriteFaults)
#include "tst_service_directory_write_faults.moc"
