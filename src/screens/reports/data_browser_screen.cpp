/*
 * Shows a hospital's records by site and category, either as a grid of category tiles with record
 * counts or, once a tile is opened, as one category's searchable, paged table. State lives in the
 * members, and the redraw methods rebuild the widgets from it; m_cat decides which of the two
 * views is drawn, and null means the grid. Start-up loads the sites, picks the first and counts
 * its categories one after another. Page loads and count passes each take a ticket from their own
 * counter, so a late reply cannot overwrite newer state. Exports run from either view and then
 * reload the list of export error reports, whose skipped rows can be viewed or saved as CSV.
 */
#include "screens/reports/data_browser_screen.h"

#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/tap_frame.h"
#include "kit/flow_row.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using Cols = QList<QPair<QString, QString>>;
using namespace KitColors;

// The columns shared by the extra charges, radiology exam and dental catalogues, as pairs of JSON
// field and header. The field must match the key in the server's rows, since the cells are looked
// up by it.
Cols catalogueCols()
{
    return {{QStringLiteral("code"), QStringLiteral("Code")}, {QStringLiteral("name"), QStringLiteral("Name")},
            {QStringLiteral("category"), QStringLiteral("Category")}, {QStringLiteral("price"), QStringLiteral("Price (UGX)")}};
}

// The columns shared by drugs and consumables. The field names also steer the formatting:
// costPrice and sellingPrice count as money, and stockQuantity gets a dash when it is blank.
Cols stockCols()
{
    return {{QStringLiteral("sku"), QStringLiteral("SKU")},
            {QStringLiteral("name"), QStringLiteral("Name")},
            {QStringLiteral("unit"), QStringLiteral("Unit")},
            {QStringLiteral("costPrice"), QStringLiteral("Cost (UGX)")},
            {QStringLiteral("sellingPrice"), QStringLiteral("Price (UGX)")},
            {QStringLiteral("stockQuantity"), QStringLiteral("Stock")}};
}

// Builds one column pair from literals. The header is read as UTF-8, so it may hold non-ASCII
// characters; the field is read as Latin-1 and should stay plain ASCII.
QPair<QString, QString> col(const char *field, const char *header)
{
    return {QString::fromLatin1(field), QString::fromUtf8(header)};
}

// Columns that several categories repeat. The category table copies them when it is first built,
// so a changed header here changes in each category that uses it.
const QPair<QString, QString> kPatient = col("patientName", "Patient");
const QPair<QString, QString> kPatientNo = col("patientNumber", "Patient No.");
const QPair<QString, QString> kVisitNo = col("visitCode", "Visit No.");
const QPair<QString, QString> kStatus = col("status", "Status");
const QPair<QString, QString> kCreated = col("createdAt", "Date");

// Judges by the field's name alone: "admissionDate" matches through "date" in any case,
// "createdAt" and "scheduledFor" through their case-sensitive endings, and "dob" has to be named
// because it fits none of these patterns.
bool isDateField(const QString &field)
{
    return field == QLatin1String("dob") || field.toLower().contains(QLatin1String("date")) || field.endsWith(QLatin1String("At"))
           || field.endsWith(QLatin1String("For"));
}

// Matches "price" in any case, so costPrice, sellingPrice and unitPrice all count, but "Amount"
// only with its capital, as in totalAmount, or the bare field "amount". A new money column with
// another kind of name would be shown as plain text.
bool isMoneyField(const QString &field)
{
    return field.toLower().contains(QLatin1String("price")) || field.contains(QLatin1String("Amount")) || field == QLatin1String("amount");
}

// Tests for a leading yyyy-MM-dd and ignores what follows, so a full timestamp matches as well as
// a bare day. The expression is compiled once, on first use, because _fmt may need it for each
// date cell.
const QRegularExpression &dayStart()
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    return re;
}

// Names a button and hands it back, so that it can be built, named and added to a layout in one
// expression.
QPushButton *named(QPushButton *b, const QString &name)
{
    b->setObjectName(name);
    return b;
}

} // namespace

// ---- Categories ----------------------------------------------------------------------------------

const QList<DataBrowserScreen::_Cat> &DataBrowserScreen::_cats()
{
    // Built on the first call and never changed afterwards, so pointers and references into it
    // stay valid for the life of the program; m_cat and the counting loop rely on that. The order
    // here is both the order of the tiles and the order in which the counts are fetched. A key
    // serves as the server's category parameter, the index of m_counts and part of the export's
    // file name.
    static const QList<_Cat> cats = {
        {QStringLiteral("patients"), QStringLiteral("Patients"), QStringLiteral("Patient records with demographics"), false,
         {col("patientNumber", "No."), col("name", "Name"), col("gender", "Gender"), col("dob", "Date of Birth"), col("phone", "Phone")},
         TileTones::sky},
        {QStringLiteral("visits"), QStringLiteral("Patient Visits"), QStringLiteral("Historical visit records with clinical notes"), true,
         {col("visitNumber", "Visit No."), kPatient, kPatientNo, col("visitType", "Type"), kStatus, kCreated}, TileTones::violet},
        {QStringLiteral("drugs"), QStringLiteral("Drugs / Medicines"), QStringLiteral("Pharmaceutical inventory items"), true, stockCols(),
         TileTones::green},
        {QStringLiteral("consumables"), QStringLiteral("Consumables"), QStringLiteral("Medical consumables & supplies"), true, stockCols(),
         TileTones::orange},
        {QStringLiteral("extra-charges"), QStringLiteral("Extra Charges"), QStringLiteral("Additional fee catalog items"), false,
         catalogueCols(), TileTones::yellow},
        {QStringLiteral("lab-tests"), QStringLiteral("Lab Tests"), QStringLiteral("Laboratory test catalog"), true,
         {col("code", "Code"), col("name", "Name"), col("category", "Category"), col("labDepartment", "Department"), col("price", "Price (UGX)")},
         TileTones::cyan},
        {QStringLiteral("procedures"), QStringLiteral("Procedures"), QStringLiteral("Surgical & clinical procedures"), false,
         {col("code", "Code"), col("name", "Name"), col("shortName", "Short Name"), col("price", "Price (UGX)")}, TileTones::red},
        {QStringLiteral("radiology"), QStringLiteral("Radiology Exams"), QStringLiteral("Radiology & imaging catalog"), false, catalogueCols(),
         TileTones::indigo},
        {QStringLiteral("diseases"), QStringLiteral("Diseases"), QStringLiteral("Disease / diagnosis catalog entries"), false,
         {col("icdCode", "ICD Code"), col("diseaseCode", "Disease Code"), col("name", "Name"), col("category", "Category")}, TileTones::rose},
        {QStringLiteral("dental"), QStringLiteral("Dental Services"), QStringLiteral("Dental procedures & treatment catalog"), false,
         catalogueCols(), TileTones::teal},
        {QStringLiteral("invoices"), QStringLiteral("Invoices"), QStringLiteral("Billing invoices linked to patient visits"), true,
         {col("invoiceNumber", "Invoice No."), kPatient, kPatientNo, kVisitNo, col("totalAmount", "Amount (UGX)"), kStatus, kCreated},
         TileTones::sky},
        {QStringLiteral("payments"), QStringLiteral("Payment Receipts"), QStringLiteral("Payment transactions and receipt records"), true,
         {col("reference", "Receipt No."), col("invoiceNumber", "Invoice No."), kPatient, col("method", "Method"), col("amount", "Amount (UGX)"),
          col("receivedAt", "Date")},
         TileTones::green},
        {QStringLiteral("lab-orders"), QStringLiteral("Lab Orders"), QStringLiteral("Laboratory test orders from patient visits"), true,
         {kPatient, kPatientNo, kVisitNo, col("urgency", "Urgency"), kStatus, kCreated}, TileTones::cyan},
        {QStringLiteral("admissions"), QStringLiteral("Admissions (IPD)"), QStringLiteral("Inpatient admissions and ward stays"), true,
         {kPatient, kPatientNo, kVisitNo, col("diagnosis", "Diagnosis"), kStatus, col("admissionDate", "Admitted"),
          col("dischargeDate", "Discharged")},
         TileTones::violet},
        {QStringLiteral("radiology-orders"), QStringLiteral("Radiology Orders (History)"), QStringLiteral("Completed radiology & imaging orders"),
         true,
         {kPatient, kPatientNo, kVisitNo, col("examName", "Exam / Body Part"), col("examType", "Type"), col("examDate", "Exam Date"), kStatus},
         TileTones::indigo},
        {QStringLiteral("theatre-bookings"), QStringLiteral("IPD Doctor Procedures (History)"),
         QStringLiteral("Completed inpatient doctor procedures and theatre operations"), true,
         {kPatient, kPatientNo, kVisitNo, col("procedureName", "Procedure"), col("scheduledFor", "Date"), kStatus}, TileTones::red},
        {QStringLiteral("prescriptions"), QStringLiteral("Prescriptions"), QStringLiteral("Medication prescriptions issued during visits"), true,
         {col("drugName", "Drug"), kPatient, kPatientNo, kVisitNo, col("dosage", "Dosage"), col("quantity", "Qty"),
          col("unitPrice", "Unit Price (UGX)"), kStatus, kCreated},
         TileTones::green},
        {QStringLiteral("appointments"), QStringLiteral("Appointments"), QStringLiteral("Scheduled and completed patient appointments"), true,
         {kPatient, kPatientNo, col("providerName", "Provider"), col("appointmentType", "Type"), kStatus, col("scheduledFor", "Scheduled"),
          col("reason", "Reason")},
         TileTones::orange},
        {QStringLiteral("expenditures"), QStringLiteral("Expenditures"), QStringLiteral("Operational expenditure and expense records"), true,
         {col("category", "Category"), col("description", "Description"), col("givenTo", "Given To"), col("amount", "Amount (UGX)"),
          col("reference", "Reference"), col("expenditureDate", "Date")},
         TileTones::yellow},
        {QStringLiteral("diagnoses"), QStringLiteral("Diagnoses"), QStringLiteral("Clinical diagnoses recorded during patient visits"), true,
         {kPatient, kPatientNo, kVisitNo, col("icdCode", "ICD Code"), col("diseaseCode", "Disease Code"), col("description", "Description"),
          col("isPrimary", "Primary"), kCreated},
         TileTones::rose},
    };
    return cats;
}

// A linear search that returns a pointer into the static list, or null for an unknown key. Callers
// may keep the pointer but must check for null.
const DataBrowserScreen::_Cat *DataBrowserScreen::_catOf(const QString &key)
{
    for (const _Cat &c : _cats())
        if (c.key == key)
            return &c;
    return nullptr;
}

// ---- Rules -----------------------------------------------------------------------------------------

QString DataBrowserScreen::_fmt(const QString &category, const QString &field, const json::value *value)
{
    // The value may be null when the row lacks the field. The steps below go from the special
    // field to typed text and end with what a blank cell shows.
    const J v(value);
    // A flag is shown as a word when set and as an empty cell otherwise, so it must be handled
    // before the general text conversion.
    if (field == QLatin1String("isPrimary"))
        return v.flag() ? QStringLiteral("Primary") : QString();
    const QString text = v.has() ? v.str() : QString();
    if (!text.isEmpty()) {
        // The value must be a string, start with a day and sit in a date field. A createdAt of
        // "2024-03-05T08:00:00Z" is formatted as a date, while a receipt reference that happens to
        // start like a day stays as it is.
        if (v.isString() && dayStart().match(text).hasMatch() && isDateField(field))
            return jd(value);
        // Grouping as money needs a real JSON number; an amount that arrives as a string falls
        // through and is shown unchanged.
        if (v.isNumber() && isMoneyField(field))
            return jfmt(v.money());
        return text;
    }
    // A blank cell gets a dash for any drug column and, in other categories, for money, stock and
    // date-like fields. This test does not include "dob", so a patient without a date of birth has
    // an empty cell there.
    const bool dashed = category == QLatin1String("drugs") || isMoneyField(field) || field == QLatin1String("stockQuantity")
                        || field.toLower().contains(QLatin1String("date")) || field.endsWith(QLatin1String("At"))
                        || field.endsWith(QLatin1String("For"));
    return dashed ? QStringLiteral("—") : QString();
}

// Rounds up, so a partly filled last page counts: a total of kPageSize gives 1 page and kPageSize
// + 1 gives 2. A zero or negative total gives 0 pages, which leaves _step no page to move to.
int DataBrowserScreen::pageCount(int total)
{
    return total <= 0 ? 0 : (total + kPageSize - 1) / kPageSize;
}

// Pages are counted from 0 inside the screen and from 1 for the reader. An empty result has 0
// pages but reads "Page 1 of 1".
QString DataBrowserScreen::pageText(int page, int total)
{
    const int pages = pageCount(total);
    return QStringLiteral("Page ") + QString::number(page + 1) + QStringLiteral(" of ") + QString::number(pages == 0 ? 1 : pages);
}

// Takes the number of rows really shown rather than the page size, so a short last page ends at
// the right figure: page 1 with 7 rows runs from kPageSize + 1 to kPageSize + 7. The text is empty
// when the total is 0.
QString DataBrowserScreen::summaryText(int page, int shown, int total)
{
    if (total == 0)
        return {};
    return QStringLiteral("Showing ") + QString::number(page * kPageSize + 1) + QStringLiteral("–") + QString::number(page * kPageSize + shown)
           + QStringLiteral(" of ") + jfmt(double(total));
}

// Drugs of site code "MAIN" on 5 March 2024 give "drugs-MAIN-2024-03-05.csv"; with page 0 the name
// ends in "-page1.csv", because the page is counted from 1 in the name. Without a page the name
// stands for the whole category.
QString DataBrowserScreen::exportName(const QString &key, const QString &siteCode, const QDate &day, std::optional<int> page)
{
    QString name = key + QLatin1Char('-') + siteCode + QLatin1Char('-') + day.toString(QStringLiteral("yyyy-MM-dd"));
    if (page)
        name += QStringLiteral("-page") + QString::number(*page + 1);
    return name + QStringLiteral(".csv");
}

// Turns a report's category key into its label. A missing category gives a dash, and a key that is
// not in the category table is shown as it came, so a category unknown here still appears.
QString DataBrowserScreen::_catLabel(const json::value *category)
{
    const J v(category);
    if (!v.has())
        return QStringLiteral("—");
    const QString key = v.str();
    const _Cat *cat = _catOf(key);
    return cat ? cat->label : key;
}

QString DataBrowserScreen::skippedText(const json::value *skippedCount)
{
    return jfmt(J(skippedCount).num());
}

// The header is the first row, and each error adds its four fields in the header's order. An empty
// list gives the header alone, which is why _downloadReport checks for that case before it calls
// this.
Rows DataBrowserScreen::_reportCsv(const Records &errors)
{
    Rows out{{QStringLiteral("Row Index"), QStringLiteral("Record ID"), QStringLiteral("Record Name"), QStringLiteral("Reason")}};
    for (const json::object &e : errors) {
        const J r(e);
        out.append({r["rowIndex"].str(), r["id"].str(), r["label"].str(), r["reason"].str()});
    }
    return out;
}

// ---- The screen ------------------------------------------------------------------------------------

DataBrowserScreen::DataBrowserScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    setObjectName(QStringLiteral("dataBrowserScreen"));
    QVBoxLayout *page = scrollingPage(this);
    // The order of these calls is the order on the page: site row, message bar, body. The two
    // slots stay in place while their contents are replaced by the redraws.
    m_siteRow = KitLayout::slot(page);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    m_body = KitLayout::slot(page);
    page->addStretch(1);

    // Created once and kept for the life of the screen, because its text and focus must survive
    // the rebuilding of the body around it. It has to exist before the first redraw, which
    // reparents and hides it.
    m_search = tf({.hint = QStringLiteral("Search…"), .width = 240});
    m_search->setObjectName(QStringLiteral("browserSearch"));
    // A new search starts again at page 0, since the old page may lie beyond the new result. Each
    // change starts a load at once; the tickets in _load drop the replies that have been
    // overtaken.
    connect(m_search, &TextField::textChanged, this, [this] {
        m_page = 0;
        spawn(this, _load());
    });
    // Draws the page before anything has arrived, with no sites in the drop-down and no counts on
    // the tiles; _boot then fills both in.
    redraw();
    spawn(this, _boot());
}

DataBrowserScreen::~DataBrowserScreen() = default;

QString DataBrowserScreen::_searchText() const
{
    return m_search->text();
}

QCoro::Task<void> DataBrowserScreen::_boot()
{
    // Without the sites there is no site to count for, so a failure shows its message and ends
    // here.
    Outcome<json::object> got = co_await outcome(this, api()->listSites());
    if (!got.value) {
        m_error = failureText(got.failure);
        redraw();
        co_return;
    }
    m_sites = rows(*got.value);
    // The first site in the reply becomes the chosen one. With no sites m_site stays empty, and
    // _loadCounts returns at once.
    if (!m_sites.empty())
        m_site = J(m_sites.front())["id"].str();
    redraw();
    co_await _loadCounts();
}

QCoro::Task<void> DataBrowserScreen::_loadCounts()
{
    if (m_site.isEmpty())
        co_return;
    // Passes have their own ticket counter, separate from m_pages, so counting the tiles and
    // loading a category's page do not cancel each other.
    const LoadTicket::Ticket pass = m_passes.take();
    // A copy, because m_site can change at any of the awaits below. Comparing the two afterwards
    // shows whether the reply still belongs to the chosen site.
    const QString site = m_site;
    // The old site's figures are removed before the first request, so its tiles show the
    // placeholder rather than another site's numbers.
    m_counts.clear();
    redrawBody();
    // The requests run one after another, so the figures appear tile by tile in list order.
    // Holding a reference across the awaits is sound because the list is static.
    for (const _Cat &cat : _cats()) {
        // This category is not counted; its tile shows "Search to browse" in place of a figure.
        if (cat.key == QLatin1String("diseases"))
            continue;
        // Only the reply's total is of interest, so a single row is asked for.
        Query q;
        q.add(QStringLiteral("category"), cat.key).add(QStringLiteral("siteId"), site).add(QStringLiteral("limit"), 1).add(QStringLiteral("offset"), 0);
        Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/data-browser"), q));
        // A reply for a site no longer chosen ends the pass: a newer pass counts the new site.
        if (m_site != site || !m_passes.isNewest(pass))
            co_return;
        // Stays empty when the request failed or the reply has no numeric total. The empty value
        // is still stored, and the tile goes on showing the placeholder.
        std::optional<int> count;
        if (got.value) {
            const J total = J(*got.value)["total"];
            // A JSON number may be held as an integer or a floating value, and to_number<double>
            // accepts both. It must not be called on other kinds, hence the check before it.
            if (total.isNumber())
                count = int(total.value()->to_number<double>());
        }
        m_counts[cat.key] = count;
        // While a category is open the count is stored without a redraw, so its table is not
        // rebuilt for a figure it does not show. _back draws the grid with whatever has been
        // stored by then.
        if (!m_cat)
            redrawBody();
    }
}

// Asks for one page of a category at the current site. The offset counts rows, not pages. The
// strings are taken by value so that they live in the coroutine while it waits.
QCoro::Task<json::object> DataBrowserScreen::_fetch(QString key, QString search, int offset)
{
    Query q;
    q.add(QStringLiteral("category"), key)
        .add(QStringLiteral("siteId"), m_site)
        .add(QStringLiteral("search"), search)
        .add(QStringLiteral("limit"), kPageSize)
        .add(QStringLiteral("offset"), offset);
    co_return co_await guarded(this, call(QStringLiteral("GET"), ApiPath("/api/admin/data-browser"), q));
}

QCoro::Task<void> DataBrowserScreen::_load()
{
    // The search field's signal and a site change can both lead here, so the open category is
    // checked before it is read.
    if (!m_cat)
        co_return;
    // Taking a ticket makes each earlier page load stale. This must come before the request is
    // sent, so that the newest request, not the latest reply, decides what is shown.
    const LoadTicket::Ticket ticket = m_pages.take();
    m_loading = true;
    m_hint.reset();
    // Replaces the table with the spinner. The message bar is left alone until the outcome is
    // known.
    redrawBody();
    Outcome<json::object> got = co_await outcome(this, _fetch(m_cat->key, m_search->text(), m_page * kPageSize));
    // An older page's reply, arriving after a newer search, page or site was asked for, is dropped.
    if (!m_pages.isNewest(ticket))
        co_return;
    if (got.value) {
        const J reply(*got.value);
        // Rows, total and hint are taken from the same reply, so the table, the page buttons and
        // the hint agree with each other.
        m_rows = jl(reply["rows"].value());
        const J total = reply["total"];
        // A reply without a numeric total counts as 0, which empties the summary and leaves
        // \"Next\" without an action.
        m_total = total.isNumber() ? int(total.value()->to_number<double>()) : 0;
        const J hint = reply["hint"];
        m_hint = hint.has() ? std::optional<QString>(hint.str()) : std::nullopt;
        m_error.reset();
    } else {
        m_error = failureText(got.failure);
    }
    // Reached by the newest load alone. A dropped load returns earlier and leaves the flag to its
    // successor, or to _back, which clears it itself.
    m_loading = false;
    redraw();
}

void DataBrowserScreen::_open(const QString &key)
{
    m_cat = _catOf(key);
    m_page = 0;
    // The old rows belong to another category and would not fit the new columns.
    m_rows.clear();
    m_total = 0;
    {
        // Clearing the field would otherwise send textChanged and start a load of its own, besides
        // the one started below.
        const QSignalBlocker quiet(m_search);
        m_search->setText(QString());
    }
    redraw();
    spawn(this, _load());
}

void DataBrowserScreen::_back()
{
    // Makes a page load still under way stale, so its reply cannot put rows back after the
    // category has been left.
    m_pages.dropAll();
    m_cat = nullptr;
    m_rows.clear();
    m_total = 0;
    m_page = 0;
    // The load dropped above returns before it clears this flag, so it has to be cleared here.
    m_loading = false;
    redraw();
}

void DataBrowserScreen::_chooseSite(const QString &siteId)
{
    m_site = siteId;
    m_page = 0;
    // The counts are fetched again even while a category is open, so that the grid fits the new
    // site when the user goes back. An open category is then reloaded from its first page, with
    // the search text kept.
    spawn(this, _loadCounts());
    if (m_cat)
        spawn(this, _load());
    else
        redraw();
}

void DataBrowserScreen::_step(int delta)
{
    // Steps outside the result are ignored. With 3 pages the valid pages are 0 to 2, so a step of
    // +1 from page 2 gives 3 and is refused; with no records each step is refused.
    const int next = m_page + delta;
    if (next < 0 || next >= pageCount(m_total))
        return;
    m_page = next;
    spawn(this, _load());
}

// Exports one category at the current site. The tiles pass an empty search and no page for the
// whole category, while the open category passes its search text and current page.
QCoro::Task<void> DataBrowserScreen::_export(QString key, QString search, std::optional<int> page)
{
    // Marks the category as busy, and the redraw then relabels its tile button and takes the
    // action away from its export buttons.
    m_exporting = key;
    redrawBody();
    // Stays \"all\" when no loaded site has the chosen id, so the file name still has a site part.
    QString code = QStringLiteral("all");
    for (const json::object &s : m_sites) {
        if (J(s)["id"].str() == m_site) {
            code = J(s)["code"].str();
            break;
        }
    }
    Query q;
    q.add(QStringLiteral("category"), key).add(QStringLiteral("siteId"), m_site).add(QStringLiteral("search"), search);
    // The range is sent only for a page export and is counted in rows: page 2 starts at 2 *
    // kPageSize. Without it the request carries no limits.
    if (page)
        q.add(QStringLiteral("exportOffset"), *page * kPageSize).add(QStringLiteral("exportLimit"), kPageSize);
    co_await guarded(this, downloadServerFile(ApiPath("/api/admin/data-browser/export"), exportName(key, code, QDate::currentDate(), page), q));
    // The export may have added an error report, so the list is fetched again. It is spawned, not
    // awaited, so the export button is freed without waiting for the list.
    spawn(this, _loadReports());
    m_exporting.reset();
    redrawBody();
}

// ---- Error reports -----------------------------------------------------------------------------------

QCoro::Task<void> DataBrowserScreen::_loadReports()
{
    // Both flags are set before the redraw, so the panel shows its spinner instead of an earlier
    // failure.
    m_reportsLoading = true;
    m_reportsFailed = false;
    redrawBody();
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/data-browser/export/errors/list")));
    // A failure leaves m_reports as it was, but the panel tests the failure flag first and so
    // shows the error rather than the older list.
    if (got.value)
        m_reports = rows(*got.value, {QStringLiteral("reports")});
    else
        m_reportsFailed = true;
    m_reportsLoading = false;
    redrawBody();
}

// An empty optional means the request failed and the user has already been told, so callers just
// stop. An empty list is a success: the report exists but has no details.
QCoro::Task<std::optional<Records>> DataBrowserScreen::_reportRows(QString key)
{
    Query q;
    q.add(QStringLiteral("key"), key);
    Outcome<json::object> got = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/data-browser/export/errors"), q));
    if (!got.value) {
        const QString message = failureText(got.failure);
        // The status is recognised by its digits in the failure text, so this depends on
        // failureText including them. 404 and 410 are shown as an expired report, and other
        // failures as a temporary one.
        toast(message.contains(QLatin1String("404")) || message.contains(QLatin1String("410"))
                  ? QStringLiteral("This error report has expired.")
                  : QStringLiteral("Error report unavailable. Please try again."));
        co_return std::nullopt;
    }
    co_return rows(*got.value, {QStringLiteral("errors")});
}

// The report is taken by value, because the table it was pressed in may be redrawn while its rows
// are being fetched.
QCoro::Task<void> DataBrowserScreen::_viewReport(json::object report)
{
    const QString key = J(report)["key"].str();
    std::optional<Records> errors = co_await _reportRows(key);
    if (!errors)
        co_return;
    const QString title = QStringLiteral("Skipped rows — ") + _catLabel(J(report)["category"].value());
    // The dialog's builder captures its own copy, so it does not depend on this coroutine's
    // optional.
    const Records list = *errors;
    co_await guarded(this, info(title, [this, list]() -> QWidget * {
        if (list.empty()) {
            QLabel *none = kitText(QStringLiteral("No skipped-row details in this report."), TextRole::Hint);
            none->setObjectName(QStringLiteral("noSkippedRows"));
            return none;
        }
        // Makes a cell reader for one field. The pointer may be captured because the names passed
        // are string literals; dash asks for \"—\" where the field is missing.
        const auto text = [](const char *field, bool dash = false) {
            return [field, dash](const json::object &r) {
                const J v = J(r)[field];
                return dash && !v.has() ? QStringLiteral("—") : v.str();
            };
        };
        RecordsTable *view = table({{.header = QStringLiteral("Row"), .flex = 1, .text = text("rowIndex")},
                                    {.header = QStringLiteral("Record ID"), .flex = 3, .text = text("id")},
                                    {.header = QStringLiteral("Record"), .flex = 3, .text = text("label", true)},
                                    {.header = QStringLiteral("Reason"), .flex = 4, .text = text("reason")}},
                                   list);
        view->setObjectName(QStringLiteral("skippedRowsTable"));
        view->setFixedHeight(360);
        return view;
    }));
}

QCoro::Task<void> DataBrowserScreen::_downloadReport(json::object report)
{
    std::optional<Records> errors = co_await _reportRows(J(report)["key"].str());
    if (!errors)
        co_return;
    // Stops before a file holding nothing but the header row would be written.
    if (errors->empty()) {
        toast(QStringLiteral("This report contains no skipped-row details to download."));
        co_return;
    }
    exportCsvFile(_catLabel(J(report)["category"].value()) + QStringLiteral("-skipped-rows"), _reportCsv(*errors));
}

// ---- Drawing -----------------------------------------------------------------------------------------

void DataBrowserScreen::redraw()
{
    m_messageBar->setMessage(m_error);
    redrawSiteRow();
    redrawBody();
}

// Kept apart from redrawBody so that counts, searches and report loads do not rebuild the site
// drop-down while the user may have it open.
void DataBrowserScreen::redrawSiteRow()
{
    dropContents(m_siteRow);
    auto *row = new QHBoxLayout;
    row->addWidget(webTitle(QStringLiteral("Data Browser"), QStringLiteral("Preview all hospital data by site and category")), 1);
    Options options;
    for (const json::object &s : m_sites) {
        const J site(s);
        options.append({site["id"].str(), site["name"].str() + QStringLiteral(" (") + site["code"].str() + QStringLiteral(")")});
    }
    // Rebuilt from m_sites with the current site preselected. A cleared choice is ignored, so the
    // screen keeps its site.
    QComboBox *choice = dd(m_site, options, [this](std::optional<QString> v) {
        if (!v)
            return;
        const QString chosen = *v;
        // The drop-down is rebuilt by the redraw that follows: change the state once it has
        // finished reporting the choice.
        QMetaObject::invokeMethod(this, [this, chosen] { _chooseSite(chosen); }, Qt::QueuedConnection);
    });
    choice->setObjectName(QStringLiteral("siteChoice"));
    choice->setFixedWidth(240);
    QLabel *label = lbl(QStringLiteral("Site: "));
    label->setBuddy(choice);
    row->addWidget(label);
    row->addWidget(choice);
    m_siteRow->addLayout(row);
}

void DataBrowserScreen::redrawBody()
{
    // Every keystroke in the search redraws the category view (its spinner, then its page).
    const KeepFocus keep(this);
    // The search field may sit inside the view that is about to be dropped. Moving it to the
    // screen first keeps it alive; without this it would go with the old contents and m_search
    // would dangle.
    m_search->setParent(this);
    // Hidden because the grid has no search. categoryView puts it in its header and shows it
    // again.
    m_search->hide();
    dropContents(m_body);
    if (m_cat) {
        QWidget *view = categoryView();
        m_body->addWidget(view);
        // Shown now, not on the layout's queued show, so the search is never hidden between keys.
        view->show();
        return;
    }
    QList<QWidget *> tiles;
    for (const _Cat &cat : _cats())
        tiles << tile(cat);
    QWidget *grid = flowRow(tiles, 12, 12);
    grid->setObjectName(QStringLiteral("categoryTiles"));
    m_body->addWidget(grid);
    // The first drawing of the grid starts the report load. The flag is set right here, since
    // another redraw before the queued call runs would otherwise queue a second load. The call is
    // queued because _loadReports redraws the body itself and must not do so inside this redraw.
    // After a failure it is not repeated from here; the refresh button or an export does that.
    if (!m_reports && !m_reportsLoading && !m_reportsFailed) {
        m_reportsLoading = true;
        QMetaObject::invokeMethod(this, [this] { spawn(this, _loadReports()); }, Qt::QueuedConnection);
    }
    QWidget *panel = _reportsPanel();
    m_body->addWidget(panel);
    // Shown now: each count redraws the grid, which must not blink out until the layout's queued show.
    grid->show();
    panel->show();
}

QWidget *DataBrowserScreen::tile(const _Cat &cat)
{
    // Opening a category drops the grid, this tile included, so it is queued until the tile has
    // finished handling the press. The key is copied for the same reason.
    auto *frame = new TapFrame([this, key = cat.key] { QMetaObject::invokeMethod(this, [this, key] { _open(key); }, Qt::QueuedConnection); });
    frame->setObjectName(QStringLiteral("tile-") + cat.key);
    frame->setCursor(Qt::PointingHandCursor);
    auto *box = new QVBoxLayout(frame);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(6);
    QLabel *title = kitText(cat.label, TextRole::CardTitle);
    // The longer labels ("IPD Doctor Procedures (History)") take a second line, never cut.
    title->setWordWrap(true);
    box->addWidget(title);
    QString count;
    if (cat.key == QLatin1String("diseases")) {
        count = QStringLiteral("Search to browse");
    } else {
        const auto it = m_counts.constFind(cat.key);
        // The placeholder stands both for a count that has not arrived and for one whose request
        // failed.
        count = it != m_counts.constEnd() && it->has_value() ? jfmt(double(**it)) : QStringLiteral("…");
    }
    QLabel *figure = kitText(count, cat.key == QLatin1String("diseases") ? TextRole::Hint : TextRole::NameTitle);
    figure->setObjectName(QStringLiteral("count"));
    box->addWidget(figure);
    // While this category is exporting, its button carries no action, so a second press does not
    // start the same export again.
    const bool busy = m_exporting == cat.key;
    QPushButton *exp = btn(busy ? QStringLiteral("Exporting…") : QStringLiteral("Export"),
                           busy ? std::function<void()>() : [this, key = cat.key] { spawn(this, _export(key, QString(), std::nullopt)); },
                           {.icon = KitIcons::icon(Icon::Download, ink)});
    box->addStretch(1);
    box->addWidget(named(exp, QStringLiteral("export")), 0, Qt::AlignLeft);
    QFrame *card = webCard(frame);
    tintCard(card, cat.color);
    // One size for every tile, two title lines included, so the rows of the grid line up.
    card->setFixedSize(220, 150);
    return card;
}

// Builds the open category's view from the current state: header with search, then hint, then
// spinner, table or empty text, then the page buttons. It needs m_cat set and m_search detached
// from the previous view, which redrawBody sees to.
QWidget *DataBrowserScreen::categoryView()
{
    auto *view = new QWidget;
    auto *col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto *head = new QHBoxLayout;
    // Queued because going back drops this view together with the button being pressed.
    head->addWidget(named(btn(QStringLiteral("Back"), [this] { QMetaObject::invokeMethod(this, [this] { _back(); }, Qt::QueuedConnection); },
                              {.icon = KitIcons::icon(Icon::ChevronLeft, ink)}),
                          QStringLiteral("back")));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *title = kitText(m_cat->label, TextRole::NameTitle);
    title->setObjectName(QStringLiteral("categoryTitle"));
    titles->addWidget(title);
    titles->addWidget(kitText(m_cat->description, TextRole::Note));
    head->addLayout(titles, 1);
    // The one lasting search field moves into the new header. It was hidden by redrawBody, so it
    // has to be shown explicitly.
    head->addWidget(m_search);
    m_search->show();
    const bool busy = m_exporting == m_cat->key;
    // The search text and page are read when the button is pressed, so the export covers what the
    // field and the page number say at that moment.
    head->addWidget(named(btn(QStringLiteral("Export this page"),
                              busy ? std::function<void()>()
                                   : [this] { spawn(this, _export(m_cat->key, m_search->text(), m_page)); },
                              {.icon = KitIcons::icon(Icon::Download, ink)}),
                          QStringLiteral("exportPage")));
    col->addLayout(head);

    if (m_hint) {
        QLabel *hint = kitText(*m_hint, TextRole::Hint);
        hint->setObjectName(QStringLiteral("hint"));
        col->addWidget(hint);
    }
    // Loading is tested before the rows, because rows of the previous page may still be held while
    // the next one is on its way.
    if (m_loading) {
        QWidget *spin = centredSpinner();
        spin->setObjectName(QStringLiteral("pageLoading"));
        col->addWidget(spin);
    } else if (!m_rows.empty()) {
        QList<Column> columns;
        // The cell readers below keep their own copy of the key, so they do not have to follow
        // m_cat, which _back sets to null.
        const QString key = m_cat->key;
        for (const auto &[field, header] : m_cat->columns) {
            // A status is shown as a coloured badge with its text as received; it does not pass
            // through _fmt.
            if (field == QLatin1String("status")) {
                columns.append({.header = header, .flex = 1, .text = [](const json::object &r) { return J(r)["status"].str(); },
                                .kind = CellKind::Badge,
                                .badgeColors = [](const json::object &r) { return statusColors(J(r)["status"].str()); }});
            } else {
                // The JSON object is searched by std::string, so the name is converted once for
                // the column instead of for each cell.
                const std::string name = field.toStdString();
                columns.append({.header = header, .flex = 1, .text = [key, field, name](const json::object &r) {
                                    // A field missing from the row is passed on as null, and _fmt
                                    // then decides between a dash and an empty cell.
                                    const auto it = r.find(name);
                                    return _fmt(key, field, it == r.end() ? nullptr : &it->value());
                                }});
            }
        }
        RecordsTable *records = table(columns, m_rows);
        records->setObjectName(QStringLiteral("recordsTable"));
        col->addWidget(records);
    } else {
        QLabel *none = center(QStringLiteral("No records found."));
        none->setObjectName(QStringLiteral("emptyText"));
        col->addWidget(none);
    }

    auto *foot = new QHBoxLayout;
    QLabel *summary = plainLabel(summaryText(m_page, int(m_rows.size()), m_total));
    setTextRole(summary, TextRole::Hint);
    summary->setObjectName(QStringLiteral("summary"));
    foot->addWidget(summary, 1);
    // On the first page the button gets no action. _step checks the same limits again, so a press
    // that comes after the state has changed does no harm.
    QPushButton *prev = btn(QStringLiteral("Previous"), m_page > 0 ? std::function<void()>([this] { _step(-1); }) : std::function<void()>(),
                            {.icon = KitIcons::icon(Icon::ChevronLeft, ink)});
    foot->addWidget(named(prev, QStringLiteral("previous")));
    QLabel *pageLabel = kitText(pageText(m_page, m_total), TextRole::Value);
    pageLabel->setObjectName(QStringLiteral("pageIndicator"));
    foot->addWidget(pageLabel);
    // With 3 pages, page 1 still has an action because 2 < 3, while page 2 has none because 3 < 3
    // fails.
    QPushButton *next = btn(QStringLiteral("Next"),
                            m_page + 1 < pageCount(m_total) ? std::function<void()>([this] { _step(1); }) : std::function<void()>(),
                            {.icon = KitIcons::icon(Icon::ChevronRight, ink)});
    foot->addWidget(named(next, QStringLiteral("next")));
    col->addLayout(foot);
    return view;
}

// Builds the card of recent export error reports from the three report members. It starts no load
// itself apart from the refresh button's; redrawBody begins the first one.
QWidget *DataBrowserScreen::_reportsPanel()
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(10);
    auto *head = new QHBoxLayout;
    QLabel *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(Icon::Alert, amber).pixmap(18, 18));
    head->addWidget(icon);
    head->addWidget(kitText(QStringLiteral("Recent Export Error Reports"), TextRole::CardTitle));
    head->addWidget(webBadge(QStringLiteral("Last 24 hours")));
    head->addStretch(1);
    // The refresh button has no action while a load is running, so presses do not pile up
    // requests.
    QPushButton *refresh = refreshBtn(m_reportsLoading ? std::function<void()>() : [this] { spawn(this, _loadReports()); });
    refresh->setObjectName(QStringLiteral("refreshReports"));
    head->addWidget(refresh);
    col->addLayout(head);

    // The order of the tests matters: a running load hides an earlier failure, and a failure hides
    // an older list that is still held. The last branch covers a list that loaded but is empty.
    if (m_reportsLoading) {
        QWidget *spin = centredSpinner();
        spin->setObjectName(QStringLiteral("reportsLoading"));
        col->addWidget(spin);
    } else if (m_reportsFailed) {
        QLabel *failed = kitText(QStringLiteral("Could not load error reports. Try refreshing."), TextRole::Error);
        failed->setObjectName(QStringLiteral("reportsFailed"));
        col->addWidget(failed);
    } else if (m_reports && !m_reports->empty()) {
        const auto text = [](const char *field) { return [field](const json::object &r) { return J(r)[field].str(); }; };
        // The last two columns have no header and act as buttons. Their handlers pass the row on
        // to coroutines that take it by value, so the action outlives a redraw of this table.
        QList<Column> columns = {
            {.header = QStringLiteral("Report Key"), .flex = 3, .text = text("key")},
            {.header = QStringLiteral("Category"), .flex = 2,
             .text = [](const json::object &r) { return _catLabel(J(r)["category"].value()); }, .kind = CellKind::Badge,
             .badgeColors = [](const json::object &) { return qMakePair(neutralBg, neutralText); }},
            {.header = QStringLiteral("Skipped Rows"), .flex = 1,
             .text = [](const json::object &r) { return skippedText(J(r)["skippedCount"].value()); }},
            {.header = QStringLiteral("Exported By"), .flex = 3,
             .text = [](const json::object &r) {
                 const J by = J(r)["triggeredByEmail"];
                 return by.has() ? by.str() : QStringLiteral("—");
             }},
            {.header = QStringLiteral("Created At"), .flex = 2, .text = [](const json::object &r) { return jd(J(r)["createdAt"].value(), true); }},
            {.header = QString(), .flex = 1, .text = [](const json::object &) { return QStringLiteral("View"); }, .kind = CellKind::Button,
             .onPress = [this](int, const json::object &r) { spawn(this, _viewReport(r)); }},
            {.header = QString(), .flex = 2, .text = [](const json::object &) { return QStringLiteral("Download CSV"); },
             .kind = CellKind::Button, .onPress = [this](int, const json::object &r) { spawn(this, _downloadReport(r)); },
             .icon = Icon::Download},
        };
        RecordsTable *view = table(columns, *m_reports);
        view->setObjectName(QStringLiteral("reportsTable"));
        col->addWidget(view);
    } else {
        QLabel *none = kitText(QStringLiteral("No export error reports in the last 24 hours."), TextRole::Hint);
        none->setObjectName(QStringLiteral("noReports"));
        col->addWidget(none);
    }
    QFrame *card = webCard(inner);
    card->setObjectName(QStringLiteral("reportsPanel"));
    return card;
}
