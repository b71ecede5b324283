// Every named write of the provider detail through the faults a write meets: sent once under one
// request key, the user told what happened (checked by reading back after an unclear answer), and
// a dialog brought back as typed when the write was not done, whose second press after an unclear
// answer reuses the first one's key.
#include "core/api/desktop_api.h"
#include "screens/network/provider_detail.h"
#include "support/fake_backend.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"
#include "support/write_faults.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

namespace {

json::value parse(const QByteArray &text) { return jsonDecodeBytes(text); }

// The record starts as a DRAFT with no website, no parent provider, no representatives and one
// location, so each write that applySaved() plays into it leaves a difference from what the screen
// first loaded.
const QByteArray kProvider = R"({"id":"p1","legalEntityName":"Kampala Diagnostics Ltd","tradingName":"Kampala Diagnostics",
  "providerType":"LABORATORY","networkStatus":"DRAFT","updatedAt":"2026-12-01T08:00:00Z","publicDirectoryListed":true,
  "parentProviderId":null,"ownershipType":null,"eligibility":{},"representatives":[],
  "locations":[{"id":"l1","locationName":"Main","addressLine1":"Plot 4","cityOrDistrict":"Kampala","isActive":true,"isPrimary":true}]})";
const QByteArray kCredentials = R"([{"id":"c1","credentialType":"FACILITY_LICENCE","verificationStatus":"PENDING"}])";

// One write as faults() needs it: method and path to script and count the request, success and
// what as the two wordings handed to toldAfterWrite(), and the dialog, if there is one, with its
// action.
struct Write
{
    QString method;
    QString path;
    QString success;
    QString what;
    QString dialog;      // the dialog the write is sent from; none for a button on the page
    QString pressLabel;  // that dialog's action
};

// The last return tests no name: "link" reaches it, and so would a name missing above. A write
// added to faults_data() therefore needs its own branch here, in applySaved() and in the press
// part of faults().
Write writeNamed(const QString &name)
{
    // Submit and reject post to the same path, so the request count cannot tell them apart; the
    // toast and the dialog do.
    if (name == QLatin1String("submit"))
        return {"POST", "/api/network/providers/p1/transition", "Submit for review done", "the status change", {}, {}};
    if (name == QLatin1String("reject"))
        return {"POST", "/api/network/providers/p1/transition", "Reject done", "the status change", "Reject", "Confirm"};
    if (name == QLatin1String("profile"))
        return {"PATCH", "/api/network/providers/p1", "Profile saved", "the profile", {}, {}};
    if (name == QLatin1String("location"))
        return {"POST", "/api/network/providers/p1/locations", "Location saved", "the location", "Add location", "Save location"};
    if (name == QLatin1String("upload"))
        return {"POST", "/api/network/providers/p1/credentials", "Credential uploaded – awaiting verification", "the credential",
                "Upload credential", "Upload"};
    if (name == QLatin1String("invite"))
        return {"POST", "/api/network/providers/p1/invite", "Invitation sent", "the invitation", "Invite a facility representative",
                "Send invitation"};
    return {"PUT", "/api/network/providers/p1/institution", "Linked to hospital", "the link", {}, {}};
}

// The record (and credentials) as the backend holds them once the write is done.
void applySaved(const QString &name, json::object &record, QByteArray &credentials)
{
    // Changes the caller's copies in place. Only the upload touches the credentials, which have a
    // GET of their own; the other writes show in the provider record.
    if (name == QLatin1String("submit"))
        record["networkStatus"] = "APPLICATION_SUBMITTED";
    else if (name == QLatin1String("reject"))
        record["networkStatus"] = "REJECTED";
    else if (name == QLatin1String("profile"))
        record["website"] = "kdl.ug";
    else if (name == QLatin1String("location"))
        record["locations"].as_array().push_back(parse(R"({"id":"l2","locationName":"Annex","addressLine1":"Plot 9","cityOrDistrict":"Kampala"})"));
    else if (name == QLatin1String("upload"))
        credentials = R"([{"id":"c1","credentialType":"FACILITY_LICENCE","verificationStatus":"PENDING"},
                          {"id":"c2","credentialType":"FACILITY_LICENCE","verificationStatus":"PENDING"}])";
    else if (name == QLatin1String("invite"))
        record["representatives"] = parse(R"([{"name":"Grace Atim","email":"grace@kdl.ug"}])");
    else {
        // The link case, again by falling through. h2 is the one hospital in the provider list
        // that faults() scripts, the entry picked in the combo box.
        record["parentProviderId"] = "h2";
        record["ownershipType"] = "HOSPITAL_OWNED";
    }
    // The stamp moves on with whichever write was done, here from 1 to 17 December, so even after
    // an upload, which leaves the other fields alone, the record read back differs from the first.
    record["updatedAt"] = "2026-12-17T08:00:00Z";
}

} // namespace

class TestProviderDetailWriteFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void faults_data()
    {
        // Crosses these names with the write faults and fills the columns write, fault and
        // savedOnReload that faults() fetches.
        addWriteFaultRowsFor({"submit", "reject", "profile", "location", "upload", "invite", "link"});
    }
    void faults()
    {
        QFETCH(QString, write);
        QFETCH(WriteFault, fault);
        QFETCH(bool, savedOnReload);
        const Write w = writeNamed(write);
        WriteFaultFixture<ProviderDetail> t;
        json::object record = parse(kProvider).as_object();
        // Rejecting is pressed on a submitted application, so this run opens on another status
        // than kProvider's DRAFT, which is what the submit run starts from. It has to be set
        // before the first reply is scripted.
        if (write == QLatin1String("reject"))
            record["networkStatus"] = "APPLICATION_SUBMITTED";
        // A copy for this row, since applySaved() may replace it; the constant stays as it is for
        // the rows that follow.
        QByteArray credentials = kCredentials;
        t.backend.reply("GET", "/api/network/providers/p1", 200, json::value(record));
        t.backend.replyBytes("GET", "/api/network/providers/p1/credentials", 200, credentials, "application/json");
        t.backend.reply("GET", "/api/network/providers", 200, parse(R"({"providers":[{"id":"h2","tradingName":"Mengo Hospital"}]})"));
        t.open(1280, QStringLiteral("p1"), write == QLatin1String("reject"));
        ProviderDetail *view = t.screen.get();
        QTRY_VERIFY(shown(view, QStringLiteral("providerTitle")));

        // Brought to the press: the page's button, or the dialog filled in.
        QPushButton *press = nullptr;
        // Writes sent from the page set press here. Those with a dialog only open it and leave
        // press null until the dialog's own action is looked up further down.
        if (write == QLatin1String("submit")) {
            press = shown<QPushButton>(view, QStringLiteral("step-SUBMIT"));
        } else if (write == QLatin1String("reject")) {
            clickAsUser(shown<QPushButton>(view, QStringLiteral("step-REJECT")));
        } else if (write == QLatin1String("profile")) {
            typeAsUser(shown<TextField>(view, QStringLiteral("profile-website"))->lineEdit(), QStringLiteral("kdl.ug"));
            press = shown<QPushButton>(view, QStringLiteral("saveProfile"));
        } else if (write == QLatin1String("location")) {
            clickAsUser(shown<QPushButton>(view, QStringLiteral("section-locations")));
            clickAsUser(waitShown<QPushButton>(view, QStringLiteral("addLocation")));
        } else if (write == QLatin1String("upload")) {
            clickAsUser(shown<QPushButton>(view, QStringLiteral("section-credentials")));
            clickAsUser(waitShown<QPushButton>(view, QStringLiteral("uploadCredential")));
        } else if (write == QLatin1String("invite")) {
            clickAsUser(shown<QPushButton>(view, QStringLiteral("inviteRepresentative")));
        } else {
            // The provider list comes by a request of its own; until it has filled the box there
            // is no index 1 to pick.
            QTRY_COMPARE(shown<QComboBox>(view, QStringLiteral("linkHospital"))->count(), 2);
            shown<QComboBox>(view, QStringLiteral("linkHospital"))->setCurrentIndex(1);
            // The button is looked up inside the condition, so each retry fetches it afresh and
            // press ends on the one found enabled.
            QTRY_VERIFY((press = shown<QPushButton>(view, QStringLiteral("saveLink"))) && press->isEnabled());
        }
        QDialog *dialog = nullptr;
        if (!w.dialog.isEmpty()) {
            dialog = waitForDialog(w.dialog);
            QVERIFY(dialog);
            if (write == QLatin1String("reject"))
                typeAsUser(shownIn<TextField>(dialog, QStringLiteral("reason"))->textEdit(), QStringLiteral("Forged"));
            if (write == QLatin1String("location")) {
                typeAsUser(shownIn<TextField>(dialog, QStringLiteral("location-locationName"))->lineEdit(), QStringLiteral("Annex"));
                typeAsUser(shownIn<TextField>(dialog, QStringLiteral("location-addressLine1"))->lineEdit(), QStringLiteral("Plot 9"));
                typeAsUser(shownIn<TextField>(dialog, QStringLiteral("location-cityOrDistrict"))->lineEdit(), QStringLiteral("Kampala"));
            }
            if (write == QLatin1String("invite"))
                typeAsUser(shownIn<TextField>(dialog, QStringLiteral("email"))->lineEdit(), QStringLiteral("grace@kdl.ug"));
            // Reached with the fields filled for reject, location and invite; the upload dialog is
            // used just as it opens. The retry waits for the action to become enabled after the
            // typing.
            QTRY_VERIFY((press = dialogButton(dialog, w.pressLabel)) && press->isEnabled());
        }

        // What the backend holds from now on.
        const bool saved = doneAtFirst(fault, savedOnReload);
        if (saved)
            applySaved(write, record, credentials);
        // Scripted again after the screen has loaded and before the press: the first load showed
        // the old record, and a read after the write must meet the new state, or the unchanged one
        // if nothing was saved.
        t.backend.reply("GET", "/api/network/providers/p1", 200, json::value(record));
        t.backend.replyBytes("GET", "/api/network/providers/p1/credentials", 200, credentials, "application/json");
        scriptWriteFault(t.backend, w.method, w.path, fault, json::object{{"ok", true}});
        clickAsUser(press);
        // Eight seconds in place of the macro's usual five, leaving room for a read back before
        // the user is told.
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(view), toldAfterWrite(fault, savedOnReload, w.success, w.what), 8000);
        // Counted before checkPressedAgain() runs, as that second press sends the write again.
        checkSentOnce(t.backend, w.method, w.path, fault);
        if (dialog)
            checkDialogAfterFirstPress(saved, dialog, w.dialog);
        // Opening the page made the first GET of the record, so two or more show that it was read
        // again after the write. A done write has nothing to press twice, hence the early return.
        if (saved) {
            // Read again, with the tab told.
            QTRY_VERIFY(t.backend.requestsTo("GET", "/api/network/providers/p1").size() >= 2);
            QTest::qWait(200);
            return;
        }
        // The write was not done, so the text typed before the press has to be in the box still,
        // not replaced by the stored record, which has no website.
        if (write == QLatin1String("profile"))
            QCOMPARE(shown<TextField>(view, QStringLiteral("profile-website"))->text(), QStringLiteral("kdl.ug"));
        // The action is looked up again in the same dialog, not taken from press, since the dialog
        // has been through a failed send in between.
        if (dialog)
            checkPressedAgain(t.backend, w.method, w.path, dialogButton(dialog, w.pressLabel), fault, json::object{{"ok", true}},
                              write != QLatin1String("upload"));
        QTest::qWait(200);
    }
};

QTEST_MAIN(TestProviderDetailWriteFaults)
#include "tst_provider_detail_write_faults.moc"
