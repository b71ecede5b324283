// The compliance register against the real program and stand-in with the demo data, each role on
// a client of its own and each write read back where another role sees it:
// - the platform super admin creates a document under "Compliance" → "Documents" (its code typed
//   in lower case), writes its first draft, is refused the approval of her own wording, approves it
//   with an audited override and publishes it, then assigns it to the organisation administrators
//   with a due date; the demo organisation administrator, past the online password, accepts it on
//   "My Agreements", and she finds it accepted under "Compliance" → "Assignments";
// - with legal counsel review required on the terms of service, the open draft (prepared by the
//   support admin) is refused publication until counsel's result is recorded on the requested
//   review and the support admin, on a client of her own, has verified its evidence; then the
//   earlier version reads superseded, the document is enforced after confirming, and the two
//   versions are compared side by side.
// With VELTORA_SCREENSHOT_DIR set to a folder, the dialogs are written there as pictures.
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "journeys/journey_steps.h"
#include "journeys/platform_steps.h"
#include "kit/kit_style.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/web_kit.h"
#include "screens/network/my_agreements.h"
#include "screens/network/online_gate.h"
#include "screens/platform/platform_rules.h"
#include "screens/platform/platform_screen.h"
#include "support/card_presses.h"
#include "support/demo_session.h"
#include "support/failure_log.h"
#include "support/kit_screen.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <memory>

using journey::kWait;
using journey::recordsOf;
using journey::rowWhere;

namespace {

const QString kCode = QStringLiteral("JOURNEY_HAND_HYGIENE");
const QString kTitle = QStringLiteral("Hand hygiene on the wards");
const QString kOverride = QStringLiteral("Sole policy officer on duty this week");

json::object recordWhere(PlatformScreen *page, const char *key, const QString &value)
{
    const int row = rowWhere(page, key, value);
    return row < 0 ? json::object() : recordsOf(page)->recordsModel()->record(row);
}

int actionsColumn(PlatformScreen *page) { return recordsOf(page)->model()->columnCount() - 1; }

// Opens the tab by its chip and waits for its table.
bool openTab(PlatformScreen *page, const QString &title)
{
    for (auto *chip : page->findChildren<Chip *>())
        if (chip->text() == title && chip->isVisible()) {
            clickAsUser(chip);
            return QTest::qWaitFor([page] { return recordsOf(page) != nullptr; }, kWait);
        }
    return false;
}

// The newest shown dialog of that title over this page (not another role's window).
QDialog *dialogOn(QWidget *page, const QString &title)
{
    QDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        found = nullptr;
        for (QDialog *d : page->findChildren<QDialog *>())
            if (d->isVisible() && d->windowTitle() == title)
                found = d;
        return found != nullptr;
    }, kWait);
    return found;
}

bool closed(const QPointer<QDialog> &dialog)
{
    return QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, kWait);
}

// The shown button reading `text`, once it shows and can be pressed; null when it never does.
QPushButton *ready(QWidget *in, const QString &text)
{
    QPushButton *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = buttonWithText(in, text)) && found->isEnabled(); }, kWait);
    return found && found->isEnabled() ? found : nullptr;
}

// Presses the button reading `text` once it can be pressed, scrolled into view as a person would.
bool pressButton(QWidget *in, const QString &text)
{
    QPushButton *button = ready(in, text);
    if (!button)
        return false;
    journey::press(button);
    return true;
}

// The control a shown caption names: its buddy, else the first control of that kind right under
// it (a label above its field), else the first to its right (a box in front of its words).
template<typename T>
T *labelled(QWidget *in, const QString &caption)
{
    for (QLabel *label : in->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text() != caption)
            continue;
        if (QWidget *buddy = label->buddy()) {
            if (auto *t = qobject_cast<T *>(buddy))
                return t;
            if (auto *t = buddy->findChild<T *>())
                return t;
        }
        const QRect at(label->mapTo(in->window(), QPoint(0, 0)), label->size());
        T *best = nullptr;
        int bestDistance = INT_MAX;
        for (T *w : in->findChildren<T *>()) {
            if (!w->isVisible())
                continue;
            const QRect r(w->mapTo(in->window(), QPoint(0, 0)), w->size());
            const bool below = r.top() >= at.top() && r.left() <= at.left() + 8 && r.right() >= at.left();
            const bool beside = qAbs(r.center().y() - at.center().y()) <= at.height() && r.right() <= at.left() + 4;
            const int distance = below ? r.top() - at.bottom() : beside ? at.left() - r.right() : INT_MAX;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = w;
            }
        }
        if (best)
            return best;
    }
    return nullptr;
}

template<typename T>
T *waitLabelled(QWidget *in, const QString &caption)
{
    T *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = labelled<T>(in, caption)) != nullptr; }, kWait);
    return found;
}

// The entry the drop-down under that caption shows; empty while there is none.
QString choiceUnder(QWidget *in, const QString &caption)
{
    QComboBox *box = labelled<QComboBox>(in, caption);
    return box ? box->currentText() : QString();
}

// Where a kit text field takes typing.
QWidget *editOf(TextField *field)
{
    if (!field)
        return nullptr;
    return field->lineEdit() ? static_cast<QWidget *>(field->lineEdit()) : static_cast<QWidget *>(field->textEdit());
}

// Types into the field under that caption.
void typeUnder(QWidget *in, const QString &caption, const QString &text)
{
    TextField *field = waitLabelled<TextField>(in, caption);
    QVERIFY2(field, qPrintable(QStringLiteral("no field \"") + caption + QStringLiteral("\"")));
    journey::typeIn(editOf(field), text);
}

// The check box that reads `text`, or whose words stand beside it.
QCheckBox *boxReading(QWidget *in, const QString &text)
{
    QCheckBox *found = nullptr;
    (void)QTest::qWaitFor([&] {
        found = nullptr;
        for (QCheckBox *box : in->findChildren<QCheckBox *>())
            if (box->isVisible() && box->text() == text)
                found = box;
        if (!found)
            found = labelled<QCheckBox>(in, text);
        return found != nullptr;
    }, kWait);
    return found;
}

// The shown edits whose hint reads `hint`, top to bottom.
template<typename T>
QList<T *> hinted(QWidget *in, const QString &hint)
{
    QList<T *> out;
    for (T *edit : in->findChildren<T *>())
        if (edit->isVisible() && edit->placeholderText() == hint)
            out << edit;
    std::sort(out.begin(), out.end(), [in](T *a, T *b) { return a->mapTo(in, QPoint(0, 0)).y() < b->mapTo(in, QPoint(0, 0)).y(); });
    return out;
}

QLabel *labelReading(QWidget *in, const QString &text)
{
    for (QLabel *label : in->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == text)
            return label;
    return nullptr;
}

// Whether the label is written in a green (the kit's success look).
bool green(QLabel *label)
{
    if (!label)
        return false;
    label->ensurePolished();
    const QColor c = label->palette().color(label->foregroundRole()).toHsl();
    return c.hslHue() >= 90 && c.hslHue() <= 170 && c.hslSaturation() >= 60;
}

// What the page shows now, for a failure's message.
QString screenText(QWidget *in) { return journey::shownTexts(in).join(QStringLiteral(" | ")); }

// Opens the online session on a page behind the gate when it is not open yet.
void unlock(QWidget *page)
{
    _OnlineGate *gate = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((gate = page->findChild<_OnlineGate *>()) && gate->_unlocked().has_value(), kWait);
    if (*gate->_unlocked())
        return;
    journey::typeIn(gate->passwordField()->lineEdit(), DemoSession::password);
    clickAsUser(buttonWithText(gate, QStringLiteral("Open")));
    QTRY_VERIFY_WITH_TIMEOUT(gate->_body(), kWait);
}

// Opens the document of that code from "Documents" with its row's "Open".
QDialog *openDocument(PlatformScreen *page, const QString &code)
{
    if (!openTab(page, QStringLiteral("Documents")))
        return nullptr;
    if (!QTest::qWaitFor([&] { return rowWhere(page, "code", code) >= 0; }, kWait))
        return nullptr;
    if (!pressCellButton(recordsOf(page), rowWhere(page, "code", code), actionsColumn(page), QStringLiteral("Open")))
        return nullptr;
    return dialogOn(page, QStringLiteral("Document"));
}

} // namespace

class ComplianceJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qApp->setStyleSheet(KitStyle::styleSheet());
        QVERIFY2(m_session.start(QSize(1280, 800)), qPrintable(m_session.failure()));
        QVERIFY2(m_session.signIn(QStringLiteral("platform.super.admin@demo.veltora.test")), qPrintable(m_session.failure()));
    }

    // A test that stopped half-way leaves its dialogs open over the console: closed, newest first,
    // so the next test starts on the bare console.
    void cleanup()
    {
        for (int round = 0; round < 10; ++round) {
            QDialog *top = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                    top = d;
            if (!top)
                break;
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                top = modal;
            top->reject();
            QTest::qWait(200);
        }
    }

    void cleanupTestCase() { QVERIFY2(m_session.stop(), qPrintable(m_session.failure())); }

    void documentPublishedAssignedAndAccepted()
    {
        FailureLog failures;
        auto *page = m_session.open<PlatformScreen>(QStringLiteral("plat111"));
        QVERIFY(page);
        QVERIFY(openTab(page, QStringLiteral("Documents")));

        // "New document": the code typed in lower case with blanks around it.
        QVERIFY(pressButton(page, QStringLiteral("New document")));
        QDialog *create = dialogOn(page, QStringLiteral("New document"));
        QVERIFY(create);
        QLineEdit *code = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((code = fieldWithHint(create, QStringLiteral("EXAMPLE_POLICY"))), kWait);
        journey::typeIn(code, QStringLiteral(" ") + kCode.toLower() + QStringLiteral(" "));
        typeUnder(create, QStringLiteral("Title"), kTitle);
        journey::tick(boxReading(create, QStringLiteral("Requires acceptance")));
        journey::picture(create, QStringLiteral("compliance-journey-new-document.png"));
        QVERIFY(pressButton(create, QStringLiteral("Create document")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Document created"), kWait);

        // The document dialog opens on it: sent upper-cased, nothing published yet.
        QPointer<QDialog> document = dialogOn(page, QStringLiteral("Document"));
        QVERIFY(document);
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(document, kTitle), qPrintable(screenText(document)), kWait);
        QVERIFY2(showsText(document, kCode + QStringLiteral(" · Controlled policy · Uganda · Not published")), qPrintable(screenText(document)));
        QVERIFY(showsText(document, QStringLiteral("No versions yet.")));

        // "Create first draft": the editor on the new draft; two sections written.
        QVERIFY(pressButton(document, QStringLiteral("Create first draft")));
        QPointer<QDialog> editor = dialogOn(page, QStringLiteral("Version"));
        QVERIFY2(editor, qPrintable(lastToast(page)));
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(editor, kTitle + QStringLiteral(" — version 1 (Draft)")), qPrintable(screenText(editor)), kWait);
        const QString heading = QStringLiteral("Heading");
        const QString text = QStringLiteral("Text (blank line between paragraphs)");
        QVERIFY(pressButton(editor, QStringLiteral("Add section")));
        QTRY_COMPARE_WITH_TIMEOUT(hinted<QLineEdit>(editor, heading).size(), 1, kWait);
        QVERIFY(pressButton(editor, QStringLiteral("Add section")));
        QTRY_COMPARE_WITH_TIMEOUT(hinted<QLineEdit>(editor, heading).size(), 2, kWait);
        journey::typeIn(hinted<QLineEdit>(editor, heading).at(0), QStringLiteral("1. When"));
        // Two paragraphs: a blank line between them, typed with Enter.
        journey::typeIn(hinted<QPlainTextEdit>(editor, text).at(0), QStringLiteral("Before and after every patient contact."));
        pressKeyAsUser(Qt::Key_Return);
        pressKeyAsUser(Qt::Key_Return);
        user_input_detail::typeIntoFocus(QStringLiteral("After touching a patient's surroundings."));
        journey::typeIn(hinted<QLineEdit>(editor, heading).at(1), QStringLiteral("2. How"));
        journey::typeIn(hinted<QPlainTextEdit>(editor, text).at(1), QStringLiteral("Alcohol hand rub for 20 seconds."));
        // Typed as a person types: every keystroke landed in the field it was meant for.
        QCOMPARE(hinted<QLineEdit>(editor, heading).at(1)->text(), QStringLiteral("2. How"));
        QVERIFY(ready(editor, QStringLiteral("Save draft")));
        journey::picture(editor, QStringLiteral("compliance-journey-draft.png"));

        // Submitted (saved first), then her own approval refused in the backend's words.
        QVERIFY(pressButton(editor, QStringLiteral("Submit for review")));
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(editor, QStringLiteral("Submitted for review.")), qPrintable(screenText(editor)), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(showsText(editor, kTitle + QStringLiteral(" — version 1 (In review)")), kWait);
        QVERIFY(pressButton(editor, QStringLiteral("Approve")));
        QTRY_VERIFY2_WITH_TIMEOUT(journey::showsPart(editor, QStringLiteral("different authorised person")), qPrintable(screenText(editor)), kWait);
        QVERIFY(showsText(editor, QStringLiteral("You prepared this version, so a different person should approve it. "
                                                 "A Platform Super Admin may approve with an audited override.")));
        // The override: 20 characters needed before it can be pressed.
        typeUnder(editor, QStringLiteral("Override reason (20+ characters)"), kOverride);
        journey::picture(editor, QStringLiteral("compliance-journey-override.png"));
        QVERIFY(pressButton(editor, QStringLiteral("Approve with override")));
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(editor, QStringLiteral("Approved with audited override.")), qPrintable(screenText(editor)), kWait);
        QVERIFY(green(labelReading(editor, QStringLiteral("Approved with audited override."))));
        QVERIFY(!journey::showsPart(editor, QStringLiteral("different authorised person")));
        QTRY_VERIFY_WITH_TIMEOUT(showsText(editor, kTitle + QStringLiteral(" — version 1 (Approved)")), kWait);

        QVERIFY(pressButton(editor, QStringLiteral("Publish")));
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(editor, QStringLiteral("Published. Any earlier published version is now superseded.")),
                                  qPrintable(screenText(editor)), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(showsText(editor, kTitle + QStringLiteral(" — version 1 (Published)")), kWait);
        QVERIFY(pressButton(editor, QStringLiteral("Close")));
        QVERIFY(closed(editor));

        // The document dialog reads again: published, the version in its history.
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(document, kCode + QStringLiteral(" · Controlled policy · Uganda · Published v1")),
                                  qPrintable(screenText(document)), kWait);
        QVERIFY2(journey::showsPart(document, QStringLiteral("v1 · Published · Editorial")), qPrintable(screenText(document)));
        journey::picture(document, QStringLiteral("compliance-journey-document.png"));

        // "Assign to people…": to the organisation administrators, due at the end of January.
        QVERIFY(pressButton(document, QStringLiteral("Assign to people…")));
        QDialog *assign = dialogOn(page, QStringLiteral("Assign the current published version"));
        QVERIFY(assign);
        journey::choose(waitLabelled<QComboBox>(assign, QStringLiteral("Role")), QStringLiteral("Org admin"));
        typeUnder(assign, QStringLiteral("Due date (optional, YYYY-MM-DD)"), QStringLiteral("2027-01-31"));
        journey::picture(assign, QStringLiteral("compliance-journey-assign.png"));
        QVERIFY(pressButton(assign, QStringLiteral("Assign current version")));
        const QRegularExpression counted(QStringLiteral("^([1-9][0-9]*) assigned, 0 already assigned\\.$"));
        QTRY_VERIFY2_WITH_TIMEOUT(counted.match(lastToast(page)).hasMatch(), qPrintable(lastToast(page)), kWait);
        QVERIFY(pressButton(document, QStringLiteral("Close")));
        QVERIFY(closed(document));

        // The demo organisation administrator, past the online password, reads and accepts it.
        auto adminApi = m_session.client(QStringLiteral("org.admin@demo.veltora.test"));
        QVERIFY2(adminApi, qPrintable(m_session.failure()));
        auto agreements = journey::window<MyAgreementsScreen>(QSize(1280, 800), adminApi.get());
        unlock(agreements.get());
        AgreementsBody *body = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((body = qobject_cast<AgreementsBody *>(agreements->gate()->_body())) && body->_assignments().has_value(),
                                 kWait);
        QString id;
        for (const json::object &a : *body->_assignments())
            if (J(a)["code"].str() == kCode)
                id = J(a)["id"].str();
        QVERIFY2(!id.isEmpty(), "the new agreement is not on My Agreements");
        QWidget *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = shown<QFrame>(body, QStringLiteral("assignment-") + id)), kWait);
        QVERIFY2(showsText(card, kTitle) && showsText(card, QStringLiteral("Assigned, not viewed")) && showsText(card, QStringLiteral("Required"))
                     && showsText(card, QStringLiteral("Due 2027-01-31")),
                 qPrintable(screenText(card)));
        QVERIFY(pressButton(card, QStringLiteral("Open and read")));
        TickBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = shown<QFrame>(body, QStringLiteral("assignment-") + id)) && (box = card->findChild<TickBox *>())
                                     && box->isVisible(),
                                 kWait);
        // The wording she wrote, as published.
        QVERIFY2(showsText(card, QStringLiteral("2. How")) && showsText(card, QStringLiteral("After touching a patient's surroundings.")),
                 qPrintable(screenText(card)));
        clickAsUser(box);
        QVERIFY(pressButton(card, QStringLiteral("Accept")));
        QTRY_COMPARE_WITH_TIMEOUT(body->_message().value_or(QString()), QStringLiteral("Acceptance recorded."), kWait);
        QTRY_VERIFY_WITH_TIMEOUT((card = shown<QFrame>(body, QStringLiteral("assignment-") + id)) && showsText(card, QStringLiteral("Accepted")),
                                 kWait);
        journey::picture(agreements.get(), QStringLiteral("compliance-journey-agreements.png"));
        agreements.reset();

        // The super admin finds it accepted under "Compliance" → "Assignments".
        QVERIFY(openTab(page, QStringLiteral("Assignments")));
        QTRY_VERIFY_WITH_TIMEOUT(rowWhere(page, "id", id) >= 0, kWait);
        const json::object row = recordWhere(page, "id", id);
        QCOMPARE(J(row)["code"].str(), kCode);
        QCOMPARE(J(row)["status"].str(), QStringLiteral("COMPLETED"));
        QCOMPARE(J(row)["acceptedBy"].str(), QStringLiteral("Demo Org Admin"));
        QVERIFY(J(row)["dueAt"].str().startsWith(QStringLiteral("2027-01-31")));
        journey::picture(page, QStringLiteral("compliance-journey-assignments.png"));
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join(QLatin1Char('\n'))));
    }

    void publishedAfterCounselReviewEnforcedAndCompared()
    {
        FailureLog failures;
        auto *page = m_session.open<PlatformScreen>(QStringLiteral("plat111"));
        QVERIFY(page);
        const QString tos = QStringLiteral("TOS");
        QPointer<QDialog> document = openDocument(page, tos);
        QVERIFY(document);
        QTRY_VERIFY2_WITH_TIMEOUT(journey::showsPart(document, QStringLiteral("Published v2")), qPrintable(screenText(document)), kWait);

        // Legal counsel review required from now on.
        QCheckBox *legal = boxReading(document, QStringLiteral("Legal counsel review required before publication"));
        QVERIFY(legal);
        QVERIFY(!legal->isChecked());
        journey::tick(legal);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Setting updated."), kWait);
        QTRY_VERIFY_WITH_TIMEOUT((legal = boxReading(document, QStringLiteral("Legal counsel review required before publication")))
                                     && legal->isChecked(),
                                 kWait);

        // The open draft, prepared by the support admin: submitted and approved by her.
        QVERIFY(pressButton(document, QStringLiteral("Open v3 (Draft)")));
        QPointer<QDialog> editor = dialogOn(page, QStringLiteral("Version"));
        QVERIFY(editor);
        QVERIFY(pressButton(editor, QStringLiteral("Submit for review")));
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(editor, QStringLiteral("Submitted for review.")), qPrintable(screenText(editor)), kWait);
        QVERIFY(pressButton(editor, QStringLiteral("Approve")));
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(editor, QStringLiteral("Approved.")), qPrintable(screenText(editor)), kWait);

        // Publication refused for want of counsel's review: the waiver offered.
        QVERIFY(pressButton(editor, QStringLiteral("Publish")));
        QTRY_VERIFY2_WITH_TIMEOUT(journey::showsPart(editor, QStringLiteral("separately authorised waiver is permitted")),
                                  qPrintable(screenText(editor)), kWait);
        QVERIFY(journey::showsPart(editor, QStringLiteral("Publish without a completed legal review (Platform Super Admin only, audited).")));
        QPushButton *waiver = buttonWithText(editor, QStringLiteral("Publish with waiver"));
        QVERIFY(waiver && !waiver->isEnabled());
        journey::reveal(waiver);
        journey::picture(editor, QStringLiteral("compliance-journey-waiver.png"));

        // Counsel's review requested for this wording, then the result recorded.
        QVERIFY(pressButton(editor, QStringLiteral("Request legal review of this wording…")));
        QDialog *request = dialogOn(page, QStringLiteral("Request legal review"));
        QVERIFY(request);
        typeUnder(request, QStringLiteral("Assigned reviewer (optional)"), QStringLiteral("Counsel Agnes Namara"));
        QVERIFY(pressButton(request, QStringLiteral("Request")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Review requested for the current wording."), kWait);
        QVERIFY(pressButton(editor, QStringLiteral("Record counsel's result…")));
        QDialog *result = dialogOn(page, QStringLiteral("Record counsel's result"));
        QVERIFY(result);
        TextField *jurisdiction = waitLabelled<TextField>(result, QStringLiteral("Jurisdiction"));
        QVERIFY(jurisdiction);
        QCOMPARE(jurisdiction->text(), QStringLiteral("Uganda"));
        typeUnder(result, QStringLiteral("Reviewer's full name"), QStringLiteral("Agnes Namara"));
        typeUnder(result, QStringLiteral("Professional designation"), QStringLiteral("Advocate"));
        typeUnder(result, QStringLiteral("Professional qualification (as stated in the evidence)"), QStringLiteral("LLB, Dip. LP"));
        typeUnder(result, QStringLiteral("Organisation or law firm"), QStringLiteral("Namara & Co. Advocates"));
        typeUnder(result, QStringLiteral("Reviewer's comments"), QStringLiteral("No outstanding amendments."));
        QPushButton *save = dialogButton(result, QStringLiteral("Save result"));
        QVERIFY(save && !save->isEnabled()); // an external opinion names its evidence
        typeUnder(result, QStringLiteral("Supporting evidence or document reference"), QStringLiteral("Opinion letter NA/2026/114"));
        journey::picture(result, QStringLiteral("compliance-journey-counsel.png"));
        QVERIFY(pressButton(result, QStringLiteral("Save result")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Counsel's result recorded as an administrator-recorded representation."), kWait);
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(editor, QStringLiteral("Review completed")), qPrintable(screenText(editor)), kWait);
        // She leaves it for another administrator to verify.
        QVERIFY(pressButton(editor, QStringLiteral("Close")));
        QVERIFY(closed(editor));
        QVERIFY(pressButton(document, QStringLiteral("Close")));
        QVERIFY(closed(document));

        // The support admin, on her own client, verifies the opinion's evidence.
        auto supportApi = m_session.client(QStringLiteral("platform.support.admin@demo.veltora.test"));
        QVERIFY2(supportApi, qPrintable(m_session.failure()));
        auto console = journey::window<PlatformScreen>(QSize(1280, 800), supportApi.get(), Platform::kCompliance, QStringLiteral("PLATFORM_SUPPORT_ADMIN"));
        QPointer<QDialog> theirs = openDocument(console.get(), tos);
        QVERIFY(theirs);
        QVERIFY(pressButton(theirs, QStringLiteral("Open v3 (Approved)")));
        QPointer<QDialog> theirEditor = dialogOn(console.get(), QStringLiteral("Version"));
        QVERIFY(theirEditor);
        QVERIFY2(pressButton(theirEditor, QStringLiteral("Verify evidence…")), qPrintable(screenText(theirEditor)));
        QDialog *verify = dialogOn(console.get(), QStringLiteral("Verify the supporting evidence"));
        QVERIFY(verify);
        typeUnder(verify, QStringLiteral("What did you inspect? (10+ characters)"), QStringLiteral("Read the signed opinion letter."));
        QVERIFY(pressButton(verify, QStringLiteral("Verify")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(console.get()), QStringLiteral("Evidence verified."), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!buttonWithText(theirEditor, QStringLiteral("Verify evidence…")), kWait);
        QVERIFY(pressButton(theirEditor, QStringLiteral("Close")));
        QVERIFY(closed(theirEditor));
        QVERIFY(pressButton(theirs, QStringLiteral("Close")));
        QVERIFY(closed(theirs));
        console.reset();

        // The super admin publishes it; the earlier version reads superseded.
        document = openDocument(page, tos);
        QVERIFY(document);
        QVERIFY(pressButton(document, QStringLiteral("Open v3 (Approved)")));
        editor = dialogOn(page, QStringLiteral("Version"));
        QVERIFY(editor);
        QVERIFY(pressButton(editor, QStringLiteral("Publish")));
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(editor, QStringLiteral("Published. Any earlier published version is now superseded.")),
                                  qPrintable(screenText(editor)), kWait);
        QVERIFY(pressButton(editor, QStringLiteral("Close")));
        QVERIFY(closed(editor));
        QTRY_VERIFY2_WITH_TIMEOUT(journey::showsPart(document, QStringLiteral("Published v3")), qPrintable(screenText(document)), kWait);
        QVERIFY2(journey::showsPart(document, QStringLiteral("v2 · Superseded")), qPrintable(screenText(document)));

        // Enforced once she confirms.
        journey::choose(waitLabelled<QComboBox>(document, QStringLiteral("Enforcement mode")), QStringLiteral("Enforced"));
        QDialog *enforce = dialogOn(page, QStringLiteral("Enforce this document?"));
        QVERIFY(enforce);
        QVERIFY(showsText(enforce, QStringLiteral("People who have not accepted it will be required to do so.")));
        QVERIFY(pressButton(enforce, QStringLiteral("Enforce")));
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Enforcement updated."), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(choiceUnder(document, QStringLiteral("Enforcement mode")), QStringLiteral("Enforced"), kWait);

        // "Compare versions": the published wording against the one it superseded, side by side.
        QVERIFY(pressButton(document, QStringLiteral("Compare versions")));
        QDialog *compare = dialogOn(page, QStringLiteral("Compare wordings"));
        QVERIFY(compare);
        QTRY_COMPARE_WITH_TIMEOUT(choiceUnder(compare, QStringLiteral("Earlier / baseline")), QStringLiteral("Version 2 (Superseded)"), kWait);
        QCOMPARE(choiceUnder(compare, QStringLiteral("Later / proposed")), QStringLiteral("Version 3 (Published)"));
        QVERIFY(pressButton(compare, QStringLiteral("Compare")));
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(compare, QStringLiteral("0 modified, 1 added, 0 removed, 2 unchanged clauses.")),
                                  qPrintable(screenText(compare)), kWait);
        QVERIFY(showsText(compare, QStringLiteral("Changes touch: payment (detected from wording; read the clauses to confirm).")));
        QVERIFY(pressButton(compare, QStringLiteral("Side by side")));
        QTRY_VERIFY2_WITH_TIMEOUT(showsText(compare, QStringLiteral("Earlier")) && showsText(compare, QStringLiteral("Later")),
                                  qPrintable(screenText(compare)), kWait);
        // The added clause stands in the later column only.
        QVERIFY(journey::showsPart(compare, QStringLiteral("3. Fees · Added")));
        QLabel *added = labelReading(compare, QStringLiteral("Subscription fees are invoiced monthly in UGX."));
        QLabel *laterHead = labelReading(compare, QStringLiteral("Later"));
        QVERIFY(added && laterHead);
        QVERIFY(added->mapTo(compare, QPoint(0, 0)).x() >= laterHead->mapTo(compare, QPoint(0, 0)).x());
        journey::picture(compare, QStringLiteral("compliance-journey-compare.png"));
        QVERIFY(pressButton(compare, QStringLiteral("Close")));
        QVERIFY(pressButton(document, QStringLiteral("Close")));
        QVERIFY2(failures.lines().isEmpty(), qPrintable(failures.lines().join(QLatin1Char('\n'))));
    }

private:
    DemoSession m_session;
};

QTEST_MAIN(ComplianceJourney)
#include "tst_compliance_journey.moc"
