// Every named write of the services panel through the faults a write meets: sent once under one
// request key, the user told what happened (the list or the booking record read back after an
// unclear answer), and a dialog brought back as typed when the write was not done, whose second
// press after an unclear answer reuses the first one's key.
#include "core/api/desktop_api.h"
#include "kit/card_list.h"
#include "screens/network/provider_services_panel.h"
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

// One row stands for each single-service write: o1 is edited, o2 rejected, o3 activated.
// savedOfferings() reaches the rows by position, so their order must not change.
const QByteArray kOfferings = R"({"data":[
  {"id":"o1","serviceName":"Chest X-ray","status":"ACTIVE","pricingType":"FIXED","availabilityType":"ALWAYS","notes":null,"cashPrice":45000,"publicVisible":true},
  {"id":"o2","serviceName":"Obstetric ultrasound","status":"PENDING_APPROVAL","pricingType":"FIXED","publicVisible":true},
  {"id":"o3","serviceName":"Full blood count","status":"DRAFT","pricingType":"FIXED","publicVisible":true}]})";
// Read when the panel opens, with bookings not yet accepted. kAccepting below is both the answer
// to the participation write and the record read back once it is saved.
const QByteArray kWaiting = R"({"acceptingBookings":false,"networkEnabled":true,"verified":true,"status":"NOT_ACCEPTED"})";
const QByteArray kAccepting = R"({"acceptingBookings":true,"networkEnabled":true,"verified":true,"status":"ACCEPTED"})";

// What one write must send and what the user must then read. The success text and the noun in
// "what" go to toldAfterWrite(), which works out the toast for the fault being tried.
struct Write
{
    QString method;
    QString path;
    QString success;
    QString what;
    QString dialog; // none: a button on a card
    // Empty together with the dialog's title, as for "activate", where the card's button sends the
    // write itself.
    QString pressLabel;
};

// The names are those listed in faults_data(). An unmatched name falls through to the "hide" write
// at the end, so a new write needs its own branch above that return.
Write writeNamed(const QString &name)
{
    if (name == QLatin1String("edit"))
        return {"PATCH", "/api/network/provider-services/o1", "Service updated", "the service", "Edit Chest X-ray", "Save"};
    if (name == QLatin1String("reject"))
        return {"POST", "/api/network/provider-services/o2/reject", "Service rejected", "the decision", "Reject service", "Reject"};
    if (name == QLatin1String("activate"))
        return {"POST", "/api/network/provider-services/o3/activate", "Service activated", "the decision", {}, {}};
    if (name == QLatin1String("participation"))
        return {"PUT", "/api/network/providers/h1/booking-participation", "Hospital now accepts Veltora bookings", "the booking change",
                "Accept Veltora bookings", "Confirm"};
    return {"POST", "/api/network/providers/h1/services/visibility", "3 services hidden from the public page", "the change",
            "Public Find care page", "Confirm"};
}

// The offerings as the backend holds them once the write is done.
json::value savedOfferings(const QString &name)
{
    // Parsed afresh on each call, so the changes below stay in this copy. "rows" refers into
    // "list", and what is changed through it is in the value returned.
    json::value list = parse(kOfferings);
    json::array &rows = list.as_object()["data"].as_array();
    // "participation" matches none of these branches and gets the list back unchanged: that write
    // alters the booking record, which the test swaps separately.
    if (name == QLatin1String("edit"))
        rows[0].as_object()["notes"] = "Walk-ins until 6 pm";
    else if (name == QLatin1String("reject"))
        rows[1].as_object()["status"] = "REJECTED";
    else if (name == QLatin1String("activate"))
        rows[2].as_object()["status"] = "ACTIVE";
    else if (name == QLatin1String("hide"))
        for (json::value &r : rows)
            r.as_object()["publicVisible"] = false;
    return list;
}

} // namespace

class TestProviderServicesWriteFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void faults_data()
    {
        // These names are compared as strings in writeNamed(), savedOfferings() and the test body,
        // so a renamed one has to change in all three places.
        addWriteFaultRowsFor({"edit", "reject", "activate", "participation", "hide"});
    }
    void faults()
    {
        QFETCH(QString, write);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const Write w = writeNamed(write);
        WriteFaultFixture<ProviderServicesPanel> t;
        // The replies are set before open(), because the panel reads them as it comes up. The
        // hospital h1 opened here is the one in the paths of writeNamed().
        t.backend.reply("GET", "/api/network/providers/h1/services", 200, parse(kOfferings));
        t.backend.reply("GET", "/api/network/providers/h1/booking-participation", 200, parse(kWaiting));
        t.backend.reply("GET", "/api/network/service-catalog", 200, json::array());
        t.open(1280, QStringLiteral("h1"), jl(parse(R"([{"id":"l1","locationName":"Main","isActive":true}])")), false);
        ProviderServicesPanel *view = t.screen.get();
        QTRY_VERIFY(view->services());
        auto *list = view->findChild<CardList *>(QStringLiteral("services"));

        // Brought to the press.
        if (write == QLatin1String("edit"))
            pressCardButton(list, QStringLiteral("o1"), QStringLiteral("Edit"));
        else if (write == QLatin1String("reject"))
            pressCardButton(list, QStringLiteral("o2"), QStringLiteral("Reject"));
        else if (write == QLatin1String("participation"))
            clickAsUser(waitShown<QPushButton>(view, QStringLiteral("acceptBookings")));
        else if (write == QLatin1String("hide"))
            clickAsUser(waitShown<QPushButton>(view, QStringLiteral("bulkHide")));
        // Both stay null for "activate". A null press later selects the card's button as the
        // sender, and a null dialog skips the checks on the dialog.
        QDialog *dialog = nullptr;
        QPushButton *press = nullptr;
        if (!w.dialog.isEmpty()) {
            dialog = waitForDialog(w.dialog);
            QVERIFY(dialog);
            // The typed note is the same text savedOfferings() puts on o1, so the list read back
            // agrees with what the user entered.
            if (write == QLatin1String("edit"))
                typeAsUser(shownIn<TextField>(dialog, QStringLiteral("offer-notes"))->lineEdit(), QStringLiteral("Walk-ins until 6 pm"));
            if (write == QLatin1String("reject"))
                typeAsUser(shownIn<TextField>(dialog, QStringLiteral("rejectReason"))->textEdit(), QStringLiteral("Price too high"));
            if (write == QLatin1String("participation"))
                typeAsUser(shownIn<TextField>(dialog, QStringLiteral("participationReason"))->textEdit(), QStringLiteral("The director asked"));
            // The macro evaluates its condition again until it holds, so the button is looked up
            // on each try and "press" ends as the enabled one. Typing has to come first where the
            // dialog asks for text.
            QTRY_VERIFY((press = dialogButton(dialog, w.pressLabel)) && press->isEnabled());
        }

        // What the backend holds from now on.
        const bool saved = doneAtFirst(fault, savedOnReload);
        // Swapped only now, after the opening read and before the press, so that a read following
        // the write finds the new state. For a write that was not done the first replies stay in
        // force.
        if (saved)
            t.backend.reply("GET", "/api/network/providers/h1/services", 200, savedOfferings(write));
        if (saved && write == QLatin1String("participation"))
            t.backend.reply("GET", "/api/network/providers/h1/booking-participation", 200, parse(kAccepting));
        // The 3 in the answer to "hide" is the count in the expected toast, "3 services hidden
        // from the public page", and the number of rows in kOfferings.
        const json::value answer = write == QLatin1String("participation") ? parse(kAccepting)
                                   : write == QLatin1String("hide")        ? parse(R"({"updated":3})")
                                                                           : json::value(json::object{{"id", "o1"}});
        scriptWriteFault(t.backend, w.method, w.path, fault, answer);
        // Without a dialog the press on the card is the write, which is why "activate" is not
        // pressed with the others above: it would have gone out before the fault was scripted.
        if (press)
            clickAsUser(press);
        else
            pressCardButton(list, QStringLiteral("o3"), QStringLiteral("Activate"));
        // Waits up to 8 seconds instead of Qt Test's usual five. The request count is checked only
        // after the toast, when the write's outcome is known.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(view), toldAfterWrite(fault, savedOnReload, w.success, w.what), 8000);
        checkSentOnce(t.backend, w.method, w.path, fault);
        if (dialog)
            checkDialogAfterFirstPress(saved, dialog, w.dialog);
        // One read of the offerings belongs to the opening, so a second shows the list was read
        // again after the write. With the write done there is nothing to press again, and the test
        // ends here.
        if (saved) {
            QTRY_VERIFY(t.backend.requestsTo("GET", "/api/network/providers/h1/services").size() >= 2);
            QTest::qWait(200);
            return;
        }
        // The button is looked up again instead of reusing "press". "activate" has no dialog to
        // bring back, so its second press is not tried.
        if (dialog)
            checkPressedAgain(t.backend, w.method, w.path, dialogButton(dialog, w.pressLabel), fault, answer);
        QTest::qWait(200);
    }
};

QTEST_MAIN(TestProviderServicesWriteFaults)
#include "tst_provider_services_write_faults.moc"
