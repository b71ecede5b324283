// The steps the care journeys share: each role's screen in a window of its own on that role's
// client, and the clicks and reads a person makes on the kit's lists, tables, tabs and dialogs.
// Clicks on painted table cells and cards land where a person would click, after the same checks
// clickAsUser makes for a widget.
#pragma once

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/card_list.h"
#include "kit/list_row.h"
#include "kit/search_box.h"
#include "kit/records_table.h"
#include "kit/web_kit.h"
#include "kit/web_ui.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/invoice_workspace.h"
#include "screens/visits/visit_workspace.h"
#include "screens/visits/visits_screen.h"
#include "support/kit_screen.h"
#include "support/offers.h"
#include "support/settle.h"
#include "support/user_input.h"
#include "support/widget_lookup.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace journey {

using ::chooseOffer; // support/offers.h

constexpr int kWait = 20000; // the longest a step waits for the stand-in (sanitizer build)

// A role's screen in a window of its own, shown at a size its layout fits.
template<typename T, typename... Args>
std::unique_ptr<T> window(QSize size, Args &&...args)
{
    auto screen = std::make_unique<T>(std::forward<Args>(args)...);
    screen->resize(size);
    screen->show();
    screen->activateWindow();
    return screen;
}

// With VELTORA_SCREENSHOT_DIR set to a folder, the widget as it looks now written there as `name`.
inline void picture(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(200);
    QVERIFY(widget->grab().save(dir + QLatin1Char('/') + name));
}

// Scrolls every scroll area around the widget until it is in view, as a person scrolls to a field
// before clicking it.
inline void reveal(QWidget *widget)
{
    if (!widget)
        return;
    // Pending layouts first, so the scroll goes to where the widget is now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(widget, 8, 40);
}

// Scrolls the widget into view; false, failing the test, when the layout that ran first deleted it.
inline bool revealed(QWidget *widget)
{
    const QPointer<QWidget> held = widget;
    const QString name = user_input_detail::describe(widget);
    reveal(widget);
    if (held || !widget)
        return true;
    QTest::qFail(qPrintable(user_input_detail::goneMessage(name, "while the page was laid out")), __FILE__, __LINE__);
    return false;
}

// clickAsUser, typeAsUser and replaceAsUser on a widget scrolled into view first.
inline void press(QWidget *widget)
{
    if (revealed(widget))
        clickAsUser(widget);
}
inline void typeIn(QWidget *widget, const QString &text)
{
    if (revealed(widget))
        typeAsUser(widget, text);
}
inline void retype(QWidget *widget, const QString &text)
{
    if (revealed(widget))
        replaceAsUser(widget, text);
}

// Ticks or unticks a check box where a person clicks it: on its box, not the middle of a wide row.
inline void tick(QCheckBox *box)
{
    QVERIFY(box);
    if (!revealed(box))
        return;
    const QString why = user_input_detail::whyNotClickable(box);
    QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("cannot click: ") + why));
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    user_input_detail::pressAndRelease(box, indicator.isValid() ? indicator.center() : QPoint(8, box->height() / 2));
    user_input_detail::settleBetweenKeys();
}

// The receptionist's account must choose its own password before its first request, as its first
// sign-in in the window would make it; for a client of its own beside the window that step is
// taken here. True once the account may work.
inline bool choosePassword(DesktopApi *api, const QString &current, const QString &chosen)
{
    json::object body{{"currentPassword", current.toStdString()}, {"newPassword", chosen.toStdString()}};
    auto changed = settle(api->sendJson(QStringLiteral("POST"), ApiPath("/api/auth/change-password"), true, json::value(body)), kWait);
    return changed.finished && !changed.error;
}

// Every label the user sees inside `in`, in order.
inline QStringList shownTexts(QWidget *in)
{
    QStringList out;
    for (QLabel *label : in->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty())
            out << label->text();
    return out;
}

// Whether a shown label inside `in` contains `text`.
inline bool showsPart(QWidget *in, const QString &text)
{
    for (QLabel *label : in->findChildren<QLabel *>())
        if (label->isVisible() && label->text().contains(text))
            return true;
    return false;
}

// The shown button of that object name, when a person could press it.
template<typename T = QPushButton>
T *pressable(QWidget *in, const QString &name)
{
    for (T *b : in->findChildren<T *>(name))
        if (b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

// The shown button of that name a click at its centre would reach (another of the name may lie
// under it, kept for a tab not shown).
inline QPushButton *onTop(QWidget *in, const QString &name)
{
    const QPointer<QWidget> held = in;
    user_input_detail::settleBetweenKeys(); // a page replaced a moment ago goes first
    if (!held)
        return nullptr; // the page it was looked for in is gone: nothing there to press
    for (QPushButton *b : in->findChildren<QPushButton *>(name))
        if (b->isVisible() && b->isEnabled() && user_input_detail::whyNotClickable(b).isEmpty())
            return b;
    return nullptr;
}

// The table a page shows now (looked up anew at each step) and the record whose row is meant.
using TableFinder = std::function<RecordsTable *()>;
using RecordMatch = std::function<bool(const json::object &)>;

// The row of the table's record that matches, or -1.
inline int rowOf(RecordsTable *table, const RecordMatch &which)
{
    if (!table)
        return -1;
    const Records &records = table->recordsModel()->records();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (which(records[i]))
            return int(i);
    return -1;
}

// The reason the cell cannot be clicked, or empty once clicked: a painted cell (a table's button
// or badge) is clicked at the centre of its control, as a person would, once the table is shown
// and enabled and nothing modal covers it. The table is followed through every turn of the event
// loop; one deleted meanwhile (its page rebuilt) is named in the reason, never touched.
inline QString clickCellNow(RecordsTable *table, int row, int column)
{
    using user_input_detail::goneMessage;
    const QPointer<RecordsTable> held = table;
    const QString name = user_input_detail::describe(table);
    if (!table || !table->isVisible() || !table->isEnabled())
        return QStringLiteral("the table cannot be clicked: ") + user_input_detail::whyNotClickable(table);
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && !user_input_detail::within(table, modal))
        return QStringLiteral("a dialog covers the table");
    const QModelIndex index = table->model()->index(row, column);
    if (!index.isValid())
        return QStringLiteral("no such cell");
    table->scrollTo(index);
    const QRect control = table->controlRect(index);
    const QRect cell = table->visualRect(index);
    const QPoint at = control.isValid() && !control.isEmpty() ? control.center() : cell.center();
    // The page scrolled until the cell shows, then the click lands on whatever is on top there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!held)
        return goneMessage(name, "while the page was laid out");
    QWidget *viewport = table->viewport();
    for (QWidget *w = table->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureVisible(viewport->mapTo(area->widget(), at).x(), viewport->mapTo(area->widget(), at).y(), 20, 40);
    QWidget *window = table->window();
    const QPoint inWindow = viewport->mapTo(window, at);
    QWidget *hit = window->childAt(inWindow);
    if (!hit || !user_input_detail::within(hit, viewport))
        return QStringLiteral("the cell is covered by ") + user_input_detail::describe(hit);
    user_input_detail::pressAndRelease(hit, hit->mapFrom(window, inWindow));
    user_input_detail::settleBetweenKeys();
    return {};
}

// The cell clicked once the page has settled; the reason it could not be, or empty once clicked.
// For a table the page may build anew (a reply still on its way), prefer the form below that
// looks the table and its row up after the settling.
inline QString tryClickCell(RecordsTable *table, int row, int column)
{
    const QPointer<RecordsTable> held = table;
    const QString name = user_input_detail::describe(table);
    user_input_detail::settleBetweenKeys(); // a page replaced a moment ago goes first
    if (table && !held)
        return user_input_detail::goneMessage(name, "while the page settled before the click");
    return clickCellNow(held, row, column);
}

inline void clickCell(RecordsTable *table, int row, int column)
{
    const QString why = tryClickCell(table, row, column);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

// The record's cell in the table the page shows once it has settled, clicked as a person clicks
// what is in front of them now; the reason it could not be, or empty once clicked. For a step
// that tries again while the page is still changing.
inline QString tryClickCell(const TableFinder &find, const RecordMatch &which, int column)
{
    user_input_detail::settleBetweenKeys(); // a page replaced a moment ago goes first
    RecordsTable *table = find();
    if (!table)
        return QStringLiteral("the page shows no such table");
    const int row = rowOf(table, which);
    if (row < 0)
        return user_input_detail::describe(table) + QStringLiteral(" lists no such record");
    return clickCellNow(table, row, column);
}

// The same, failing the test when the cell cannot be clicked.
inline void clickCell(const TableFinder &find, const RecordMatch &which, int column)
{
    const QString why = tryClickCell(find, which, column);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

inline QString cellText(RecordsTable *table, int row, int column)
{
    return table ? table->model()->index(row, column).data().toString() : QString();
}

// Clicks the card of the list's record that matches, near its top left as a person would; false
// when no card matches.
inline bool clickCard(CardList *list, const std::function<bool(const json::object &)> &which)
{
    if (!list || !list->isVisible())
        return false;
    const Records &records = list->recordsModel()->records();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (which(records[i])) {
            const QModelIndex index = list->model()->index(int(i), 0);
            list->scrollTo(index);
            user_input_detail::pressAndRelease(list->viewport(), list->visualRect(index).topLeft() + QPoint(30, 12));
            user_input_detail::settleBetweenKeys();
            return true;
        }
    return false;
}

// The visit workspace's tab whose label starts with `label`, clicked.
inline void openTab(VisitWorkspace *ws, const QString &label)
{
    WebTabs *tabs = nullptr;
    for (WebTabs *t : ws->findChildren<WebTabs *>(QStringLiteral("visitTabs")))
        if (t->isVisible())
            tabs = t;
    QVERIFY2(tabs, "the workspace shows no tabs");
    QPushButton *tab = nullptr;
    for (QPushButton *b : tabs->tabs())
        if (b->text().startsWith(label))
            tab = b;
    QVERIFY2(tab, qPrintable(QStringLiteral("no tab ") + label + QStringLiteral(" in ") + ws->tabLabels().join(QStringLiteral(", "))));
    press(tab);
}

// The workspace's status badge as the user reads it (a narrow badge keeps its whole text as the tip).
inline QString statusShown(VisitWorkspace *ws)
{
    QLabel *badge = shown<QLabel>(ws, QStringLiteral("statusBadge"));
    if (!badge)
        return {};
    QString tip = badge->toolTip();
    return tip.isEmpty() ? badge->text() : tip.remove(QStringLiteral("<p>")).remove(QStringLiteral("</p>"));
}

// Presses the header's step to `status` and waits until the badge shows it.
inline void stepTo(VisitWorkspace *ws, const QString &status)
{
    const QPointer<VisitWorkspace> held = ws;
    const QString gone = user_input_detail::goneMessage(QStringLiteral("the visit workspace"), "while its step was awaited");
    QPushButton *step = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(!held || (step = pressable(ws, QStringLiteral("step:") + status)), kWait);
    QVERIFY2(held, qPrintable(gone));
    press(step);
    const QString wanted = QString(status).replace(QLatin1Char('_'), QLatin1Char(' '));
    QTRY_VERIFY_WITH_TIMEOUT(!held || statusShown(ws) == wanted, kWait);
    QVERIFY2(held, qPrintable(gone));
    QCOMPARE(statusShown(ws), wanted);
}

// The visit's card in the queue, opened; the workspace that shows it.
inline VisitWorkspace *openFromQueue(VisitsScreen *queue, const QString &visitId)
{
    const auto isIt = [&](const json::object &v) { return J(v)["id"].str() == visitId; };
    if (!QTest::qWaitFor([&] { return std::any_of(queue->visits().begin(), queue->visits().end(), isIt); }, kWait)) {
        QStringList listed;
        for (const json::object &v : queue->visits())
            listed << J(v)["id"].str() + QLatin1Char(' ') + J(v)["status"].str();
        qWarning().noquote() << "the queue does not list" << visitId << "but:" << listed.join(QStringLiteral(", "));
        return nullptr;
    }
    if (!QTest::qWaitFor([&] { return clickCard(queue->openList(), isIt); }, kWait)) {
        QStringList listed;
        if (queue->openList())
            for (const json::object &v : queue->openList()->recordsModel()->records())
                listed << J(v)["id"].str();
        qWarning().noquote() << "the card of" << visitId << "could not be clicked; the open list"
                             << (queue->openList() && queue->openList()->isVisible() ? "shows" : "is hidden and holds") << listed.join(QStringLiteral(", "));
        return nullptr;
    }
    VisitWorkspace *ws = nullptr;
    (void)QTest::qWaitFor([&] { return (ws = queue->workspace()) && !ws->visit().empty(); }, kWait);
    return ws;
}

// The modal dialog titled `title` once it shows.
inline QDialog *dialog(const QString &title) { return waitForDialog(title, kWait); }

// The dialog's own action button (its primary one).
inline QPushButton *action(QDialog *d) { return d ? d->findChild<QPushButton *>(QStringLiteral("dialogAction")) : nullptr; }

// Chooses the combo box's entry whose text is `text` (a person opens the list and picks it).
inline void choose(QComboBox *box, const QString &text)
{
    QVERIFY2(box && box->isVisible() && box->isEnabled(), "the choice cannot be made");
    // Its entries may still be loading: a person waits for the one they want to appear. A box
    // its page replaces meanwhile is a failure, never a read of a deleted box.
    const QPointer<QComboBox> held(box);
    const auto find = [&] {
        if (!held)
            return -1;
        const int byText = held->findText(text);
        return byText >= 0 ? byText : held->findData(text);
    };
    int at = -1;
    QTRY_VERIFY2_WITH_TIMEOUT((at = find()) >= 0 || !held, qPrintable(QStringLiteral("no entry ") + text), kWait);
    QVERIFY2(held, qPrintable(QStringLiteral("the list was replaced while waiting for ") + text));
    held->setCurrentIndex(at);
    user_input_detail::settleBetweenKeys();
}

// The same for the box named `name` under `root`, found again while its entries load: a page that
// redraws its filters after a reload replaces the box a person was about to use.
inline void choose(QWidget *root, const QString &name, const QString &text)
{
    QComboBox *box = nullptr;
    int at = -1;
    const auto find = [&] {
        box = shown<QComboBox>(root, name);
        if (!box || !box->isEnabled())
            return -1;
        const int byText = box->findText(text);
        return byText >= 0 ? byText : box->findData(text);
    };
    QTRY_VERIFY2_WITH_TIMEOUT((at = find()) >= 0, qPrintable(QStringLiteral("no entry ") + text + QStringLiteral(" in ") + name), kWait);
    box->setCurrentIndex(at);
    user_input_detail::settleBetweenKeys();
}

// The cashier adds the general consultation to the invoice open in `workspace` from the catalogue
// (a new visit's invoice starts without it) and waits for the line to be saved.
inline void addConsultation(InvoiceWorkspaceDialog *workspace)
{
    const size_t lines = J(*workspace->invoice())["items"].size();
    QPushButton *addItem = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((addItem = pressable(workspace, QStringLiteral("addItem"))), kWait);
    press(addItem);
    QDialog *d = dialog(QStringLiteral("Add Invoice Item"));
    QVERIFY(d);
    choose(d->findChild<QComboBox *>(QStringLiteral("itemService")), QStringLiteral("Consultation (General OPD) — UGX 20,000"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(action(d)->isEnabled());
    press(action(d));
    QTRY_VERIFY_WITH_TIMEOUT(J(*workspace->invoice())["items"].size() == lines + 1 && !workspace->isMoving(), kWait);
}

// The invoice workspace of the billing desk's one card, once a search typed as the cashier types
// it has narrowed the list to that card; nullptr when it never does.
inline InvoiceWorkspaceDialog *openOnlyInvoice(BillingScreen *desk, const QString &search)
{
    TextField *field = nullptr;
    if (!QTest::qWaitFor([&] { return (field = desk->findChild<TextField *>(QStringLiteral("billingSearch"))) && field->isVisible(); }, kWait))
        return nullptr;
    retype(field->lineEdit(), search);
    if (!QTest::qWaitFor([&] {
            return desk->invoiceList() && desk->invoiceList()->isVisible() && desk->invoiceList()->recordsModel()->records().size() == 1;
        }, kWait))
        return nullptr;
    clickCard(desk->invoiceList(), [](const json::object &) { return true; });
    InvoiceWorkspaceDialog *workspace = nullptr;
    (void)QTest::qWaitFor([&] { return (workspace = desk->findChild<InvoiceWorkspaceDialog *>()) && workspace->invoice().has_value(); }, kWait);
    return workspace;
}

// The last toast shown anywhere among the top-level windows.
inline QString anyToast()
{
    QString out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (const QString t = lastToast(w); !t.isEmpty())
            out = t;
    return out;
}

// Runs a request to its end the way the tests wait for everything else (QTest::qWaitFor, which
// also deletes what the screens handed to deleteLater), not in a nested event loop of its own.
template<typename T>
T finish(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    auto runner = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<void> { *o = co_await std::move(t); };
    QCoro::Task<void> running = runner(std::move(task), out);
    (void)QTest::qWaitFor([&] { return out->has_value(); }, 30000);
    return out->has_value() ? std::move(**out) : T();
}

// A read the test makes itself through the role's client; an empty object when it fails.
inline json::object get(DesktopApi *api, const QString &path, Query query = {})
{
    auto catching = [](DesktopApi *a, QString p, Query q) -> QCoro::Task<json::object> {
        try {
            co_return co_await a->sendJson(QStringLiteral("GET"), ApiPath(p), true, std::nullopt, std::move(q));
        } catch (...) {
            co_return json::object();
        }
    };
    return finish(catching(api, path, std::move(query)));
}

} // namespace journey
