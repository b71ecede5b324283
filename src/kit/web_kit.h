// The screen kit: what nearly every screen is built from. A screen is a QWidget that also derives
// from WebKit, constructed with the DesktopApi it was given:
//
//     class PatientsScreen : public QWidget, public WebKit {
//         PatientsScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api) {}
//     };
//
// Everything here belongs to the calling screen: it uses that screen's client, shows its messages
// on that screen's window, and does nothing once the screen is gone ("while the screen is still
// shown"). Screens start work with spawn() and await it with guarded() (core/async.h); the kit's
// own awaits are guarded the same way, so a kit call whose screen closes ends in ScreenClosed.
#pragma once

#include "core/api/api_path.h"
#include "core/async.h"
#include "core/json.h"
#include "core/common.h"

#include <QCoroTask>
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

enum class Icon; // kit/icons.h

class BusyGuard;
class DesktopApi;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QUrl;
class RecordsTable;

// An action run by the kit (run, attempt, dialog): a coroutine that may throw.
using Action = std::function<QCoro::Task<void>()>;

// How a write runner finds out, after a write whose answer did not arrive, whether it was done.
// `find` reloads what the write would change and answers whether the write is there (true), is
// surely not there (false), or cannot be told from the reload (none). Without `find` the runner
// reloads the screen's list (its "refresh" button) and says it could not tell.
struct WriteCheck
{
    QString what;         // "the payment": "…so we checked: the payment was saved."
    QString notSavedNote; // "nothing was charged": "…it was not saved; nothing was charged."
    std::function<QCoro::Task<std::optional<bool>>()> find;
};

// What the user is told after an answer that did not arrive; `saved` as the check found it.
QString uncertainOutcomeText(const WriteCheck &check, std::optional<bool> saved, bool reloaded);
// Export rows: one list of cell texts per row.
using Rows = QList<QStringList>;
// What heads a printed page: the document's title, the heading over the page (the title when
// empty), and the parts of the line under the heading, each escaped, joined by " | ".
struct PageHead
{
    QString title;
    QString heading;
    QStringList line;
};
// Drop-down options as [value, label] pairs.
using Options = QList<QPair<QString, QString>>;

// How a records table shows a column's cells. Badges, chips and buttons are painted by the table's
// delegate: a table of thousands of rows builds no widget for them.
enum class CellKind
{
    Text,
    Badge,  // `text` in a pill coloured by `badgeColors`
    Chip,   // `text` in the kit's blue chip; clicking it calls `onPress`
    Button, // `text` on an outlined button; clicking it calls `onPress`
    IconButton, // `icon` alone on a small outlined button, `text` its tooltip (empty: no button),
                // `color` the icon's colour; clicking it calls `onPress`
};

// A column of a records table.
struct Column
{
    QString header;
    int flex = 1;                                          // share of the width
    std::function<QString(const json::object &)> text;     // the cell's text
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool bold = false;
    std::function<std::optional<QColor>(const json::object &)> color; // optional text colour
    CellKind kind = CellKind::Text;
    // Badge: background and text colour for the record, from the kit (WebKit::statusColors,
    // NetKit::nbadgeColors); none gives the grey badge.
    std::function<QPair<QColor, QColor>(const json::object &)> badgeColors;
    // Chip and Button: the row and a copy of its record, so the callback may replace the records.
    std::function<void(int row, const json::object &record)> onPress;
    // Chip and Button: records for which it answers false show `text` as a plain cell.
    std::function<bool(const json::object &)> pressable;
    // Optional: the cell as a widget. Costs a widget per row: small tables only; the painted kinds
    // above cost nothing per row.
    std::function<QWidget *(const json::object &)> widget;
    // IconButton: the icon drawn on the button; Button: an icon before the label; Text: an icon
    // before the text, in the text's colour (grey when the column has none).
    std::optional<Icon> icon = std::nullopt;
    // Text: a second, smaller line under the text in its own colour (none: one line).
    std::function<std::optional<QPair<QString, QColor>>(const json::object &)> subline;
    // Text: the text's lines ("\n" between them) one under another, and each row as tall as the
    // most lines its cells hold (one line: the usual height).
    bool multiline = false;
    // Badge, Chip and Button: the few labels the column shows (its statuses, its steps), when
    // they are known. The column is then sized to the widest of them, not by reading every row;
    // a label not among them is measured when its row is drawn, and the column widens for it.
    QStringList labels;
};

// A Column::subline of the text in grey; no second line where the text is empty.
std::function<std::optional<QPair<QString, QColor>>(const json::object &)> greySubline(
    std::function<QString(const json::object &)> text);

// A text input that shows exactly `lines` lines: a QLineEdit for one, a QPlainTextEdit for more.
// Screens keep it as a long-lived member, so a redraw never loses typed text.
class TextField : public QWidget
{
    Q_OBJECT
public:
    explicit TextField(int lines = 1, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    void setHint(const QString &hint);
    void setReadOnly(bool readOnly);
    int lines() const { return m_lines; }
    QLineEdit *lineEdit() const { return m_line; }      // one line
    QPlainTextEdit *textEdit() const { return m_multi; } // several lines
Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted(); // Enter in a one-line field

private:
    int m_lines;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
};

// A password input with a show/hide eye button ("Show password" / "Hide password").
class PasswordField : public QWidget
{
    Q_OBJECT
public:
    explicit PasswordField(const QString &labelOrHint = {}, const QString &help = {}, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    bool isTextHidden() const; // whether the text shows as dots
    void setTextHidden(bool hidden);
    QLineEdit *lineEdit() const { return m_edit; }
    QPushButton *eyeButton() const { return m_eye; }
Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted();

private:
    QLineEdit *m_edit;
    QPushButton *m_eye;
};

// A one-line message area under a form: none shows nothing and takes no room; a text, even an
// empty one, takes one line. A failure shows in the error tone, a done message in the success one.
class MessageBar : public QLabel
{
    Q_OBJECT
public:
    explicit MessageBar(QWidget *parent = nullptr);
    void setMessage(const std::optional<QString> &message);
    void setDone(bool done);
};

class WebKit
{
public:
    WebKit(QWidget *screen, DesktopApi *api);
    virtual ~WebKit();
    WebKit(const WebKit &) = delete;
    WebKit &operator=(const WebKit &) = delete;

    DesktopApi *api() const { return m_api; }
    QWidget *screen() const { return m_screen; }

    // ---- REST calls and actions -----------------------------------------------------------
    // sendJson(method, NetScope::q(path + query), auth, body); failures reach the caller
    // unchanged. A refused path (an empty, "." or ".." id) fails before anything is sent.
    QCoro::Task<json::object> call(QString method, ApiPath path, Query query = {},
                                   std::optional<json::value> body = std::nullopt);
    QCoro::Task<json::object> call(QString method, ApiPath path, json::value body)
    {
        return call(std::move(method), std::move(path), Query(), std::move(body));
    }
    // The kit's write runner. Awaits the action; the success text as a toast and true, or "Error: "
    // + the failure text and false. The action's writes carry its request keys (request_key.h):
    // the enclosing dialog's when it runs inside one, else keys of its own. When a write's answer
    // did not arrive, `check` finds out whether it was done and the user is told so (true when it
    // was). Never lets a failure through. When the screen is gone by the end, the outcome as it
    // was (done, refused, unclear: a guarded await inside the action carries it in its
    // ScreenClosed) goes to the failure reporter (the log, and a toast on the window now shown) and
    // ScreenClosed follows. A run with no success text (the screen shows its own) is told late as
    // the check's `what` + " was saved.".
    QCoro::Task<bool> run(Action action, QString successText, WriteCheck check);
    QCoro::Task<bool> run(Action action, QString successText)
    {
        return run(std::move(action), std::move(successText), WriteCheck());
    }
    // run() under a hold of `guard` (one write at a time); false at once while it is busy. The hold
    // is taken before the first await, so the guard, a member of the screen, is not touched later.
    QCoro::Task<bool> runHeld(BusyGuard &guard, Action action, QString successText, WriteCheck check);
    QCoro::Task<bool> runHeld(BusyGuard &guard, Action action, QString successText)
    {
        return runHeld(guard, std::move(action), std::move(successText), WriteCheck());
    }
    // After a write whose answer did not arrive: reloads through the check (or the screen's
    // "refresh" button) and answers the check's finding and the text to show.
    QCoro::Task<QPair<std::optional<bool>, QString>> checkUncertain(WriteCheck check);
    // A snack bar at the bottom of the window for 4 s; nothing once the screen is gone.
    void toast(const QString &text);

    // ---- Dialogs and pickers --------------------------------------------------------------
    struct DialogOptions
    {
        bool destructive = false;
        std::function<bool()> enabled;        // asked again at every redraw
        // Asked when the action button is pressed: false keeps the dialog open and starts
        // nothing (the body says why, after a redraw it asks for).
        std::function<bool()> accepts;
        std::optional<QColor> titleColor;
        int width = 440;
        // false: completes when the dialog has closed, while the action may still run (its
        // failure goes nowhere: actions report through run() or attempt()). true: completes when
        // the dialog has closed and the action has ended, and a failure of the action reaches the
        // caller.
        bool awaitAction = false;
    };
    // Builds a dialog's body; `redraw` builds it again. It may be called from a signal of a widget
    // inside the body: the old body is deleted later.
    using BodyBuilder = std::function<QWidget *(std::function<void()> redraw)>;
    // Modal; "Cancel" and the action button. Pressing the action closes the dialog first, then
    // starts the action (spawned: a failure it lets through is reported). Completes when the
    // dialog has closed, without waiting for the action; with `awaitAction` only once the action
    // has ended too, and when the dialog opened again, once it has closed for good.
    // The dialog is one user action: the writes its action sends through run() carry the
    // dialog's request keys. When they fail or their answer does not arrive, the dialog opens
    // again with what was typed; pressing again after an answer that did not arrive sends the
    // same keys, so the backend cannot write twice.
    QCoro::Task<void> dialog(QString title, BodyBuilder body, QString actionLabel, Action action,
                             DialogOptions options);
    QCoro::Task<void> dialog(QString title, BodyBuilder body, QString actionLabel, Action action)
    {
        return dialog(std::move(title), std::move(body), std::move(actionLabel), std::move(action), DialogOptions());
    }
    // A dialog whose action only answers: true once its action button was pressed, false when it
    // was cancelled or closed. What was typed is read afterwards from the body's own state.
    QCoro::Task<bool> ask(QString title, BodyBuilder body, QString actionLabel, DialogOptions options);
    QCoro::Task<bool> ask(QString title, BodyBuilder body, QString actionLabel)
    {
        return ask(std::move(title), std::move(body), std::move(actionLabel), DialogOptions());
    }
    // Read-only, one "Close" button; completes when closed.
    QCoro::Task<void> info(QString title, std::function<QWidget *()> body);
    // A choice from a list: only a "Cancel" button; the body calls `choose` with the value picked,
    // which closes the dialog. Completes with that value, or none when cancelled or closed.
    using ChoiceBody = std::function<QWidget *(std::function<void(QString)> choose)>;
    QCoro::Task<std::optional<QString>> choose(QString title, ChoiceBody body, int width = 408);
    // A date from 2000-01-01 to 2100-01-01 as "YYYY-MM-DD"; none when cancelled.
    QCoro::Task<std::optional<QString>> pickDate(QString current);
    // The patient search dialog; the chosen record or none.
    QCoro::Task<std::optional<json::object>> pickPatient(QString title = QStringLiteral("Search Patient"));
    // The laboratory's free-text notes as plain text in a dialog.
    QCoro::Task<void> seeReport(QString title, QString notes);
    // The notes turned to plain text as seeReport shows them.
    static QString reportText(const QString &notes);

    // ---- Form controls --------------------------------------------------------------------
    QLabel *lbl(const QString &text);
    struct TfOptions
    {
        QString hint;
        int lines = 1;
        bool number = false; // a numeric input hint only: nothing is filtered
        std::function<void(const QString &)> onChanged;
        int width = 0; // 0: as wide as its place
        bool digitsOnly = false; // typed and pasted text keeps only 0-9 (a paste keeps its digits)
    };
    TextField *tf(TfOptions options);
    TextField *tf() { return tf(TfOptions()); }
    QComboBox *dd(const QString &value, const Options &options,
                  std::function<void(std::optional<QString>)> onChanged);
    struct BtnOptions
    {
        bool primary = false;
        bool danger = false;
        std::optional<QColor> color;
        QIcon icon;
    };
    // A null onPressed disables the button.
    QPushButton *btn(const QString &label, std::function<void()> onPressed, BtnOptions options);
    QPushButton *btn(const QString &label, std::function<void()> onPressed)
    {
        return btn(label, std::move(onPressed), BtnOptions());
    }
    // The page's "Refresh" button with its sync icon, named "refresh"; an empty label leaves the
    // icon alone with a "Refresh" tooltip.
    QPushButton *refreshBtn(std::function<void()> onPressed, const QString &label = QStringLiteral("Refresh"));

    // ---- Display ---------------------------------------------------------------------------
    QLabel *center(const QString &text);
    QWidget *heading(const QString &text, const QIcon &icon = QIcon());
    QWidget *stat(const QString &label, const QString &value, std::optional<QColor> colour = std::nullopt,
                  std::optional<QColor> border = std::nullopt);
    // A tile with an icon in its hue: at the label's right, or before the value; the unit ("UGX")
    // follows the value in grey, named "statUnit".
    struct StatLook
    {
        Icon icon;
        QColor hue;
        bool iconBeforeValue = false;
        bool tintValue = false; // the value in the hue too
        QString unit;
    };
    QWidget *stat(const QString &label, const QString &value, const StatLook &look);
    QLabel *statusBadge(const QString &value);
    // The statusBadge's background and text colours for the value.
    static QPair<QColor, QColor> statusColors(const QString &value);
    // An invoice's status on an admission's bill: issued blue, part paid yellow, paid green, void
    // red; DRAFT and any other text grey.
    static QPair<QColor, QColor> invoiceStatusColors(const QString &status);
    struct TableOptions
    {
        std::optional<QColor> head;             // header colour (default 0xFFF3F4F6)
        std::function<void(int row)> onTap;     // rows are tappable only with it
    };
    // A bordered table over JSON records (model/view: thousands of rows stay fast).
    RecordsTable *table(QList<Column> columns, Records rows, TableOptions options);
    RecordsTable *table(QList<Column> columns, Records rows) { return table(std::move(columns), std::move(rows), TableOptions()); }
    QLabel *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft, bool bold = false,
                 std::optional<QColor> c = std::nullopt);
    QWidget *resultCell(const json::object &row, const QString &notes);
    // resultCell painted as a table column (no widget per row): the result's text, "—" when empty,
    // or the "See report" chip that opens seeReport with the row's testName and the notes.
    Column resultColumn(const QString &header, int flex, const QString &notes);
    QWidget *resultBox(const QString &title, const QList<QPair<QString, QString>> &lines, const QString &totalLabel,
                       const QString &totalValue, const QString &extraLabel = {}, const QString &extraValue = {});
    QWidget *depositForm(TextField *amount, TextField *reference, TextField *notes, const QString &method,
                         std::function<void(const QString &)> onMethod, std::function<void()> redraw);

    // ---- Files: opening, CSV export, printable pages, server downloads -----------------------
    // Opens a file or an http(s) address with the system opener (one argument, no shell).
    void openFile(const QString &pathOrUrl);
    QCoro::Task<void> downloadServerFile(ApiPath path, QString fileName, Query query = {});
    void exportCsvFile(const QString &title, const Rows &rows);
    // The same saved as `fileBase` + ".csv" in the downloads folder.
    void saveCsvFile(const QString &fileBase, const Rows &rows);
    QWidget *exportButtons(const QString &title, const QString &subtitle, std::function<Rows()> rowBuilder);
    // What the export buttons save and print, built at the press from what the screen holds then:
    // the page's head and rows and the files' names (without ".csv" / ".pdf").
    struct PageExport
    {
        PageHead head;
        Rows rows;
        QString csvBase;
        QString pdfBase;
    };
    // "Export CSV (Excel)", "Export PDF" and "Print" over the page; `csv`, when set, saves the
    // CSV in place of the rows (a file the backend makes).
    QWidget *exportButtons(std::function<PageExport()> page, std::function<void()> csv = {});
    static Rows autoRows(const Records &records);
    // The printable page of the rows on paper: the print dialog, through the printing service.
    void printRows(const QString &title, const QString &subtitle, const Rows &rows);
    // The same page as a PDF written by the page printer into the downloads folder, named as the
    // page is (`_fileSafe(title)` + ".pdf"), told with the "Show in folder" toast.
    void exportPdfFile(const QString &title, const QString &subtitle, const Rows &rows);
    // The same with a head of its own, saved as `fileBase` + ".pdf".
    void printRows(const PageHead &head, const Rows &rows);
    void exportPdfFile(const PageHead &head, const QString &fileBase, const Rows &rows);
    // Opens the print dialog on the page (the platform's printing service), which starts from
    // the paper the page asks for; "Print failed: " when the computer has no printing service.
    void openPrintDialog(const QString &html, const QString &title);

    static QString _htmlEsc(const QString &text);
    static QString _csvEsc(const QString &text);
    static QString _fileSafe(const QString &text);
    // The CSV text of the rows (cells escaped, joined by ",", rows by CR LF, none after the last).
    static QString csvText(const Rows &rows);
    // The printable page of printRows.
    static QString printRowsHtml(const QString &title, const QString &subtitle, const Rows &rows,
                                 const QDateTime &generated);
    static QString printRowsHtml(const PageHead &head, const Rows &rows, const QDateTime &generated);
    // USERPROFILE, else HOME, else the temporary folder; its Downloads subfolder when it exists.
    static QString downloadsDir();
    // A folder of the program's own (mode 0700) in the temporary folder, for pages that hold
    // patient data. Throws std::runtime_error when it cannot be made or is not the user's own.
    static QString privateTempDir();
    // Tests record what would be opened instead of starting a viewer; an empty function restores
    // the system opener. The opener answers whether it could start.
    static void setOpenerForTests(std::function<bool(const QUrl &)> opener);

private:
    QPointer<QWidget> m_screen;
    DesktopApi *m_api;
};

// ---- Top-level helpers ----------------------------------------------------------------------

// Awaits the action; true on success. On failure onError gets the ApiException's message (with
// "This needs an internet connection: " for NEEDS_INTERNET) or "Something went wrong: " and the
// failure's text. Never lets a failure through; ScreenClosed (nothing called) when the screen is
// gone by then.
QCoro::Task<bool> attempt(QWidget *screen, Action action, std::function<void(const QString &)> onError);
// The message attempt() gives a failure, for loads that await through outcome() instead.
QString attemptMessage(const std::exception_ptr &failure);
// Applies a list load's outcome: the reply's records replace `records` and clear `message`; a
// failure's text becomes `message` and the records shown stay. Answers whether the reply came.
bool applyRows(Outcome<json::object> got, Records &records, std::optional<QString> &message);

// A new message bar showing the message: none is nothing at all, "" keeps one line of room.
MessageBar *messageBar(const std::optional<QString> &text, bool done = false);

struct FormDialogOptions
{
    QString okLabel = QStringLiteral("Save");
    QStringList secret; // labels whose input hides its text
};
// A modal form of labelled inputs; label → trimmed text (a secret's text as typed), or none when
// cancelled. A label holding "YYYY-MM-DD" gives a date input (unless it also holds "HH:MM": then
// plain text).
QCoro::Task<std::optional<QHash<QString, QString>>> formDialog(QWidget *context, QString title, QStringList labels,
                                                               FormDialogOptions options = {});

// Enter in a one-line field, a drop-down or a choice inside `form` presses `button` when it is shown
// and enabled, as a dialog's default button is pressed (a form on a page has no dialog to do it).
void setFormDefault(QWidget *form, QAbstractButton *button);
// Down in the one-line `field` (a search) moves the keys to `list`, the results under it.
void downArrowTo(TextField *field, QWidget *list);
// The kit dialog holding `field` opens with the focus in it instead of in its first field.
void dialogStartsAt(QWidget *field);

// A date (and, withTime, a time) picker writing "YYYY-MM-DD" (+ " HH:MM") into the field; true
// when a value was written.
QCoro::Task<bool> pickDateInto(QWidget *screen, TextField *field, bool withTime = false);
