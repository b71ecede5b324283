/*
 * Runs a CSV import in three steps: a file is picked and read into memory, its first rows go to
 * the server for a preview, and a commit sends the rows in batches. A type list read from disk
 * decides which types are offered and whether each needs a site. Choosing another type,
 * organisation, site or update setting goes through _reset, which drops file, preview and resume
 * point, because these answer for one target only. Preview and commit share one busy guard, so
 * they cannot overlap. Drawing rebuilds the widgets from the members, so state is changed first
 * and redrawn after.
 */
#include "screens/reports/data_import_screen.h"

#include "core/api/api_exception.h"
#include "core/api/desktop_api.h"
#include "core/json_view.h"
#include "core/platform/platform_services.h"
#include "core/worker.h"
#include "kit/card_list.h"
#include "kit/columns.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/kit_paint.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/tap_frame.h"
#include "kit/web_ui.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace KitColors;
using ImportParser::Record;
using RecordList = QList<Record>;

// One path for the whole process, held in a function-local static. While it is empty, _init falls
// back to the list beside the executable.
QString &typeListOverride()
{
    static QString path;
    return path;
}

// The types with the update switch, and those whose site card speaks of stock.
bool hasUpdateSwitch(const QString &type)
{
    // Both the update card and _payload ask this function, so a type without the switch neither
    // shows it nor sends updateExisting. The wording for each type listed here is picked in
    // _updateCard.
    return type == QLatin1String("PATIENTS") || type == QLatin1String("PATIENT_VISITS") || type == QLatin1String("OPD_CLINICAL_FINDINGS")
           || type == QLatin1String("IPD_CLINICAL_FINDINGS");
}

bool isStockType(const QString &type)
{
    return type == QLatin1String("DRUGS") || type == QLatin1String("CONSUMABLES");
}

const QStringList &patientCodeColumns()
{
    // The order is a priority: dedupPatients takes the first name in this list that has a filled
    // cell, wherever that column stands in the file. The names are compared exactly, which is why
    // spellings differing only in case or spacing are listed separately.
    static const QStringList names = {QStringLiteral("Patient Code"), QStringLiteral("Patient No"), QStringLiteral("Patient Number"),
                                      QStringLiteral("patient code"), QStringLiteral("patient no"),   QStringLiteral("PatientCode"),
                                      QStringLiteral("PatientNo"),    QStringLiteral("MRN"),          QStringLiteral("Code")};
    return names;
}

QString whole(double n)
{
    // Cuts the fraction off instead of rounding, so 2.9 prints as "2". The counts reach this code
    // as doubles because they are read from JSON numbers.
    return QString::number(qint64(std::trunc(n)));
}

QString plural(double n, const char *one, const char *many)
{
    // Truncates the same way as whole, so that word and printed number agree: 1.5 prints as "1"
    // and takes the singular. Zero takes the plural, as in "0 Records".
    return QString::fromUtf8(qint64(std::trunc(n)) == 1 ? one : many);
}

double countOf(const std::optional<json::object> &counts, const char *key)
{
    // Reads as 0 when no preview is held, so callers can compare counts without checking the
    // optional first.
    return counts ? jn(jsonio::find(*counts, key)) : 0.0;
}

QPushButton *named(QPushButton *b, const char *name)
{
    // Hands the same button back so that creating, naming and adding it to a layout fit in one
    // expression.
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel *namedText(const QString &text, TextRole role, const char *name)
{
    QLabel *l = plainLabel(text);
    setTextRole(l, role);
    l->setWordWrap(true);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Why a failed batch or preview failed, as the user reads it.
bool isRefusal(const std::exception_ptr &failure)
{
    // An exception_ptr cannot be inspected directly, so the exception is thrown again and sorted
    // by its type. The pointer must not be null; _commit calls this only when the outcome holds no
    // value.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// ---- Rules -------------------------------------------------------------------------------------------

json::object DataImportScreen::_payload(const Target &target, const RecordList &rows, qsizetype from, qsizetype to)
{
    // Builds the request body for the rows from `from` up to but not including `to`; preview and
    // commit both use it, so they describe the target in the same way. `to` must not be below
    // `from`, as the difference is cast to an unsigned size for the reservation.
    json::array list;
    list.reserve(std::size_t(to - from));
    for (qsizetype i = from; i < to; ++i) {
        json::object row;
        // Cells go out as the text found in the file, under their column names. If a name occurs
        // twice in a row, the later cell replaces the earlier one.
        for (const auto &[name, cell] : rows[i])
            row[name.toStdString()] = json::value_from(cell);
        list.emplace_back(std::move(row));
    }
    json::object body = jobject({{"type", target.type}});
    body["rows"] = std::move(list);
    // An empty organisation or site is left out altogether, so the server sees a missing field and
    // not an empty id.
    if (!target.org.isEmpty())
        body["orgId"] = json::value_from(target.org);
    if (!target.site.isEmpty())
        body["siteId"] = json::value_from(target.site);
    // Sent only when the switch is on and the type has one; otherwise the key is absent, not
    // false.
    if (target.updateExisting && hasUpdateSwitch(target.type))
        body["updateExisting"] = true;
    return body;
}

RecordList DataImportScreen::dedupPatients(const RecordList &rows)
{
    // Keeps the first row for each patient code, in file order. Codes are compared trimmed and in
    // lower case, so "P-01" and a later " p-01 " count as one patient and the second row is
    // dropped.
    RecordList kept;
    kept.reserve(rows.size());
    QSet<QString> seen;
    for (const Record &row : rows) {
        QString key;
        for (const QString &column : patientCodeColumns()) {
            for (const auto &[name, cell] : row) {
                // A cell of blanks passes the isEmpty test but trims to an empty key. The outer
                // loop then goes on to the next column name, so a blank "Patient Code" still lets
                // a filled "MRN" identify the row.
                if (name == column && !cell.isEmpty()) {
                    key = cell.trimmed().toLower();
                    break;
                }
            }
            if (!key.isEmpty())
                break;
        }
        // A row without any code cannot be compared with others, so it is kept, however many such
        // rows there are.
        if (!key.isEmpty()) {
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        kept.append(row);
    }
    return kept;
}

QString DataImportScreen::_sl(const QString &status)
{
    // These strings are the row statuses of the preview reply. Anything other than the three named
    // here reads as "Invalid", in step with the colour that _sc gives it.
    if (status == QLatin1String("NEW"))
        return QStringLiteral("New");
    if (status == QLatin1String("UPDATE"))
        return QStringLiteral("Will Update");
    if (status == QLatin1String("EXISTS"))
        return QStringLiteral("Already Exists");
    return QStringLiteral("Invalid");
}

KitColors::Tone DataImportScreen::_sc(const QString &status)
{
    if (status == QLatin1String("NEW"))
        return Tones::paidBand;
    if (status == QLatin1String("UPDATE"))
        return Tones::infoBand;
    if (status == QLatin1String("EXISTS"))
        return Tones::severityMild;
    // Invalid, and a status the screen does not know.
    return Tones::severitySevere;
}

KitColors::Tone DataImportScreen::groupTone(const QString &key)
{
    if (key == QLatin1String("patients"))
        return Tones::blue;
    if (key == QLatin1String("clinical_opd"))
        return Tones::indigo;
    if (key == QLatin1String("clinical_ipd"))
        return Tones::violet;
    if (key == QLatin1String("lab"))
        return Tones::amber;
    if (key == QLatin1String("finance"))
        return Tones::green;
    if (key == QLatin1String("scheduling"))
        return Tones::yellow;
    // "catalogs", and a group the screen does not know.
    return Tones::slate;
}

QString DataImportScreen::importLabel(double records)
{
    // Gives "Import 1 Record" for 1 and "Import 12 Records" for 12; the preview card passes the
    // sum of new and updated rows.
    return QStringLiteral("Import ") + whole(records) + QStringLiteral(" Record") + plural(records, "", "s");
}

QString DataImportScreen::errorsText(double invalid)
{
    // The noun and the verb change together: 1 gives "1 row has errors" and 3 gives "3 rows have
    // errors". The preview card asks for this text only when the count is above zero.
    return whole(invalid) + QStringLiteral(" row") + (invalid <= 1 ? QStringLiteral(" has") : QStringLiteral("s have")) + QStringLiteral(" errors");
}

QString DataImportScreen::completeToast(const Sums &s)
{
    // Parts with a zero count are left out, and skipped rows are not mentioned. With 3 inserted
    // and 1 updated it reads "Import complete: 3 new records imported, 1 record updated".
    QStringList parts;
    if (s.ins > 0)
        parts << whole(s.ins) + QStringLiteral(" new record") + plural(s.ins, "", "s") + QStringLiteral(" imported");
    if (s.upd > 0)
        parts << whole(s.upd) + QStringLiteral(" record") + plural(s.upd, "", "s") + QStringLiteral(" updated");
    return QStringLiteral("Import complete: ") + (parts.isEmpty() ? QStringLiteral("No changes made") : parts.join(QStringLiteral(", ")));
}

QString DataImportScreen::resultText(const Sums &s)
{
    // Each sentence brings its own closing space, so they can be joined in any combination. The
    // last one depends on inserts and updates alone, so it can follow the skipped sentence: 4
    // skipped and nothing else gives "4 rows skipped (duplicates or invalid). No changes were
    // made."
    QString out;
    if (s.ins > 0)
        out += whole(s.ins) + QStringLiteral(" new record") + plural(s.ins, "", "s") + QStringLiteral(" imported. ");
    if (s.upd > 0)
        out += whole(s.upd) + QStringLiteral(" existing record") + plural(s.upd, "", "s") + QStringLiteral(" updated. ");
    if (s.skip > 0)
        out += whole(s.skip) + QStringLiteral(" row") + plural(s.skip, "", "s") + QStringLiteral(" skipped (duplicates or invalid). ");
    if (s.ins <= 0 && s.upd <= 0)
        out += QStringLiteral("No changes were made.");
    return out;
}

QString DataImportScreen::unmatchedText(const Sums &s)
{
    // An empty string tells the result panel to leave the line out. As soon as one of the three
    // sums is above zero all three are printed, zeros included.
    if (s.dvV <= 0 && s.dvI <= 0 && s.dvD <= 0)
        return {};
    return QStringLiteral("Unmatched visits: ") + whole(s.dvV) + QStringLiteral(" · unmatched items: ") + whole(s.dvI)
           + QStringLiteral(" · duplicates skipped: ") + whole(s.dvD);
}

QString DataImportScreen::importedBeforeText(const Sums &s, int batchesDone, int batches)
{
    // batchesDone is the zero-based index of the failed batch, which equals the number of batches
    // finished before it. A failure at index 3 of 10 reads "batches 1–3 of 10".
    return QStringLiteral("Imported before the failure: ") + whole(s.ins) + QStringLiteral(" new, ") + whole(s.upd) + QStringLiteral(" updated, ")
           + whole(s.skip) + QStringLiteral(" skipped (batches 1–") + QString::number(batchesDone) + QStringLiteral(" of ")
           + QString::number(batches) + QStringLiteral(").");
}

QString DataImportScreen::firstFilter(const json::object &counts)
{
    // Picks the filter a new preview opens with: the first of new, updated and invalid rows that
    // has any. If there are only existing rows, or none, everything is shown. The returned words
    // have to match the row statuses, which the count keys do not.
    if (jn(jsonio::find(counts, "new")) > 0)
        return QStringLiteral("NEW");
    if (jn(jsonio::find(counts, "updates")) > 0)
        return QStringLiteral("UPDATE");
    if (jn(jsonio::find(counts, "invalid")) > 0)
        return QStringLiteral("INVALID");
    return QStringLiteral("ALL");
}

QString DataImportScreen::sampledText(int total)
{
    // The row limit comes from the same constant that _doPreview cuts the sample with, so the text
    // follows if the limit changes.
    return QStringLiteral("Large file — previewing the first ") + jfmt(double(kPreviewRows)) + QStringLiteral(" of ") + jfmt(double(total))
           + QStringLiteral(" rows; the import still processes every row.");
}

// ---- The screen ----------------------------------------------------------------------------------------

void DataImportScreen::setTypeListPathForTests(const QString &path)
{
    // Has to be called before the screen is built, because _init reads the path once, when the
    // constructor starts it.
    typeListOverride() = path;
}

DataImportScreen::DataImportScreen(DesktopApi *api, QString role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(std::move(role))
{
    setObjectName(QStringLiteral("dataImportScreen"));
    QVBoxLayout *page = scrollingPage(this);
    // Two slots, so that a filter change or a progress step can rebuild the preview without
    // rebuilding the form above it. Both must exist before the first redraw, which fills or clears
    // them.
    m_main = KitLayout::slot(page);
    m_preview = KitLayout::slot(page);
    page->addStretch(1);
    // With no type list loaded yet this draws the spinner; _init replaces it once the list is
    // read.
    redraw();
    spawn(this, _init());
}

DataImportScreen::~DataImportScreen() = default;

QCoro::Task<void> DataImportScreen::_init()
{
    // Loads what the form depends on: first the type list from disk, then the organisations for a
    // platform admin, then the sites. Only a missing or malformed type list stops the screen. If
    // one of the two requests fails, its list stays empty and no message is shown.
    const QString path = typeListOverride().isEmpty()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/assets/data_import_types.json")
                             : typeListOverride();
    QFile file(path);
    std::optional<json::value> parsed;
    if (file.open(QIODevice::ReadOnly))
        parsed = jsonio::parse(file.readAll());
    if (parsed && parsed->is_object())
        m_cfg = parsed->get_object();
    else
        m_cfgError = QStringLiteral("The import type list could not be read: ") + QDir::toNativeSeparators(path);
    // Draws the form before the requests are sent, so a slow server does not delay it.
    redraw();
    if (_psa()) {
        Outcome<json::object> orgs = co_await outcome(this, call(QStringLiteral("GET"), ApiPath("/api/organizations")));
        if (orgs.value)
            m_orgs = rows(*orgs.value, {QStringLiteral("organizations"), QStringLiteral("data")});
    }
    Outcome<json::object> sites = co_await outcome(this, api()->listSites());
    if (sites.value)
        m_sites = rows(*sites.value);
    // The second drawing brings in the organisations and sites, which the form drawn earlier could
    // not yet offer.
    redraw();
}

QStringList DataImportScreen::_l(const char *key) const
{
    // Reads one list of type names from the type list file. If the file is not loaded, the key is
    // missing or its value is not a list, the result is empty, so the rule asked about applies to
    // no type.
    QStringList out;
    if (!m_cfg)
        return out;
    const J list = J(*m_cfg)[key];
    if (!list.isList())
        return out;
    for (const json::value &v : list.value()->get_array())
        out << J(&v).str();
    return out;
}

// For these types _guard refuses both preview and import until a site is chosen, and the site card
// offers no org-wide entry.
bool DataImportScreen::_siteRequired() const { return _l("siteRequired").contains(m_type); }
// For these types the site card carries an explanation in place of a choice.
bool DataImportScreen::_siteGlobal() const { return _l("siteGlobal").contains(m_type); }
// Decides whether a site card is drawn; a type named in none of the three lists gets none.
bool DataImportScreen::_needsSite() const { return _siteRequired() || _siteGlobal() || _l("siteOptional").contains(m_type); }

json::object DataImportScreen::_info() const
{
    // A type missing from the list is described by its own key and an empty description, so the
    // main card can always draw a title.
    if (m_cfg) {
        for (const json::object &t : jl(J(*m_cfg)["types"].value()))
            if (J(t)["value"].str() == m_type)
                return t;
    }
    return jobject({{"label", m_type}, {"description", QString()}});
}

DataImportScreen::Target DataImportScreen::currentTarget() const
{
    // A copy of the choices as they stand now. Preview and commit hold on to it across their
    // waits, so what they send belongs to the moment they were started. The organisation is filled
    // in for platform admins only; for others it is empty and _payload leaves it out.
    return {m_type, _psa() ? m_targetOrg : QString(), m_targetSite, m_updateExisting};
}

// ---- Actions --------------------------------------------------------------------------------------------

void DataImportScreen::_chooseType(const QString &type)
{
    // Site and update switch start afresh because their meaning differs from type to type, while
    // the chosen organisation is kept. The fields are set before _reset, since that redraws from
    // them.
    m_type = type;
    m_targetSite.clear();
    m_updateExisting = false;
    _reset();
}

void DataImportScreen::_chooseOrg(const QString &orgId)
{
    // The preview was worked out for the former organisation, so _reset discards it together with
    // the file.
    m_targetOrg = orgId;
    _reset();
}

void DataImportScreen::_chooseSite(const QString &siteId)
{
    m_targetSite = siteId;
    _reset();
}

void DataImportScreen::_setUpdate(bool on)
{
    // The switch is part of the preview request and can change how rows are classed, so a preview
    // made with the former setting is dropped.
    m_updateExisting = on;
    _reset();
}

void DataImportScreen::_setFilter(const QString &status)
{
    // Works on the rows already received; no request is sent and the form above is left as it is.
    m_statusFilter = status;
    redrawPreview();
}

void DataImportScreen::_reset()
{
    // Returns the form to the state before a file was picked. Type, organisation, site and update
    // switch are kept, and m_statusFilter is left alone because the next successful preview sets
    // it.
    m_fileName.reset();
    m_csvText.reset();
    m_previewRows.reset();
    m_counts.reset();
    m_previewError.reset();
    m_result.reset();
    m_expandedRow.reset();
    m_notes = Notes();
    m_truncated = false;
    m_sentRows = 0;
    m_rowsToSend = 0;
    // A half import's resume point belongs to the file and target it was started with.
    m_resume.reset();
    m_failedAt.reset();
    // A preview still on its way lands on nothing.
    m_previews.dropAll();
    redraw();
}

bool DataImportScreen::_guard()
{
    // Checked at the start of both preview and commit, before the busy guard is taken, so a
    // refusal leaves nothing to release. The user is told of one missing choice at a time, the
    // organisation first.
    if (_psa() && m_targetOrg.isEmpty()) {
        toast(QStringLiteral("Select organisation — platform admins must select a target organisation"));
        return false;
    }
    if (_siteRequired() && m_targetSite.isEmpty()) {
        toast(QStringLiteral("Select a site — you must select a site before importing"));
        return false;
    }
    return true;
}

QCoro::Task<void> DataImportScreen::_pick()
{
    // Earlier file and preview stay in place until the new file has been read completely, so
    // cancelling the dialog or failing to read loses nothing.
    FilePicker *picker = PlatformServices::filePicker();
    if (!picker)
        co_return;
    const QString path = co_await guarded(
        this, picker->openFile(this, QStringLiteral("Choose a CSV file"), {QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("tsv")}));
    if (path.isEmpty())
        co_return;
    const QFileInfo info(path);
    // The size is checked before reading, so an oversized file is not loaded into memory. A file
    // of exactly the maximum size is accepted.
    if (info.size() > kMaxFileBytes) {
        toast(QStringLiteral("File too large — maximum 80 MB per file"));
        co_return;
    }
    // Reading and decoding 80 MiB is off the window's thread; malformed UTF-8 becomes U+FFFD.
    using Read = std::pair<std::shared_ptr<const QString>, QString>;
    // The work on the other thread uses only its own copy of the path and touches no member of the
    // screen. A null text pointer in the result marks failure, with the reason in the second part;
    // an empty file gives a valid pointer to an empty string.
    const Read read = co_await guarded(this, onWorker<Read>([path]() -> Read {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {nullptr, file.errorString()};
        const QByteArray bytes = file.readAll();
        // readAll returns whatever it managed to read even when the device fails part way, so the
        // error state is checked to avoid accepting half a file.
        if (file.error() != QFileDevice::NoError)
            return {nullptr, file.errorString()};
        return {std::make_shared<const QString>(QString::fromUtf8(bytes)), QString()};
    }));
    if (!read.first) {
        toast(QStringLiteral("Could not read the file: ") + read.second);
        co_return;
    }
    // From here on the new file replaces the old one, and everything derived from the old one
    // goes, including the point where a failed import would have resumed.
    m_fileName = info.fileName();
    m_csvText = read.first;
    m_previewRows.reset();
    m_counts.reset();
    m_previewError.reset();
    m_result.reset();
    m_resume.reset();
    m_failedAt.reset();
    redraw();
}

QCoro::Task<void> DataImportScreen::_template()
{
    // Copied before the first wait, since the user may switch type while the download runs; file
    // name and content must belong to the same type.
    const QString type = m_type;
    Query q;
    q.add(QStringLiteral("type"), type);
    Outcome<QByteArray> bytes = co_await outcome(this, api()->sendBytes(ApiPath("/api/admin/data-import/template"), q));
    if (!bytes.value) {
        toast(QStringLiteral("Download failed: Could not download template"));
        co_return;
    }
    FilePicker *picker = PlatformServices::filePicker();
    if (!picker) {
        toast(QStringLiteral("Download failed: Could not download template"));
        co_return;
    }
    // The type is lowered for the name, so PATIENTS proposes "template_patients.csv" in the
    // downloads folder.
    const QString proposed = downloadsDir() + QStringLiteral("/template_") + type.toLower() + QStringLiteral(".csv");
    const QString path = co_await guarded(this, picker->saveFile(this, QStringLiteral("Save template"), proposed));
    if (path.isEmpty())
        co_return;
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves an existing file at that path unchanged. The three steps are tried in
    // order and the first failure ends them.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes.value) != bytes.value->size() || !out.commit()) {
        toast(QStringLiteral("Download failed: Could not download template"));
        co_return;
    }
    toast(QStringLiteral("Template saved to ") + path);
}

QCoro::Task<void> DataImportScreen::_doPreview()
{
    // Parses the whole file, sends its first rows and stores the classed rows and counts of the
    // reply. The file text is kept, because _commit parses it again.
    if (!m_csvText || !_guard())
        co_return;
    // The hold lasts until the end of the run. If another preview or import has it, this call ends
    // without a message.
    std::optional<BusyGuard::Hold> hold = m_running.tryHold();
    if (!hold)
        co_return;
    // Ticket, target and text are fixed before the first wait. The ticket later shows whether
    // _reset has been called meanwhile, and the shared pointer keeps the text alive for the worker
    // even if _reset lets go of it.
    const LoadTicket::Ticket ticket = m_previews.take();
    const Target target = currentTarget();
    const std::shared_ptr<const QString> text = m_csvText;
    m_analysing = true;
    m_previewError.reset();
    m_previewRows.reset();
    m_counts.reset();
    m_result.reset();
    m_notes = Notes();
    // Drawn after the hold is taken, because lock registers controls only while the guard is busy.
    redraw();

    std::optional<QString> failure;
    Outcome<RecordList> parsed = co_await outcome(this, onWorker<RecordList>([text] { return ImportParser::parse(*text); }));
    if (!parsed.value) {
        failure = failureText(parsed.failure);
    } else if (parsed.value->isEmpty()) {
        failure = QStringLiteral("CSV is empty or has no data rows");
    } else {
        const qsizetype total = parsed.value->size();
        // The whole file is parsed so that its true row count is known, but at most kPreviewRows
        // rows are sent. The total feeds the note about sampling.
        const qsizetype sent = std::min<qsizetype>(total, kPreviewRows);
        // The rows are sent as parsed; dedupPatients is applied by _commit, not here. The
        // duplicates note is built from the two patient counts in the reply.
        const QByteArray body = jsonio::serialize(_payload(target, *parsed.value, 0, sent));
        Outcome<json::object> got = co_await outcome(
            this, api()->sendRaw(ApiPath("/api/admin/data-import/preview"), body, QStringLiteral("application/json")));
        // If the form was reset while the request was under way, the reply belongs to a file or
        // target no longer shown and is ignored.
        if (m_previews.isNewest(ticket)) {
            if (got.value) {
                const J reply(*got.value);
                m_previewRows = jl(reply["rows"].value());
                m_counts = jm(reply["counts"].value());
                m_truncated = reply["truncated"].flag();
                m_statusFilter = firstFilter(*m_counts);
                m_expandedRow.reset();
                if (total > kPreviewRows)
                    m_notes.sampledOf = int(total);
                const J o = reply["patientOriginalCount"];
                const J d = reply["patientDedupedCount"];
                // The note appears only if rows were really dropped: 120 reduced to 100 gives one,
                // 100 and 100 does not.
                if (o.has() && d.has() && o.num() > d.num())
                    m_notes.dedup = qMakePair(o.num(), d.num());
                // Either of the first two figures is enough to show the match summary; any missing
                // one then reads "0". The order visits, items, already imported is the one
                // _previewCard reads back by index.
                if (reply["dvVisitsFound"].has() || reply["dvItemsFound"].has()) {
                    const auto asGiven = [](const J &v) { return v.has() ? v.str() : QStringLiteral("0"); };
                    m_notes.dv = QStringList{asGiven(reply["dvVisitsFound"]), asGiven(reply["dvItemsFound"]), asGiven(reply["dvAlreadyImported"])};
                }
            } else {
                failure = failureText(got.failure);
            }
        }
    }
    // An error for a dropped preview would appear on a form that has already been cleared, so it
    // is shown only while the ticket is the newest.
    if (failure && m_previews.isNewest(ticket))
        m_previewError = *failure;
    // Reached by each run that got the hold, stale or not. The hold is released before redrawing;
    // otherwise lock would still find the guard busy and register the new controls.
    m_analysing = false;
    hold.reset();
    redraw();
}

QCoro::Task<void> DataImportScreen::_commit()
{
    // Needs a preview that found at least one row to insert or update, the same condition under
    // which the preview card gives its import button an action.
    if (!m_csvText || !m_counts || (countOf(m_counts, "new") <= 0 && countOf(m_counts, "updates") <= 0))
        co_return;
    if (!_guard())
        co_return;
    std::optional<BusyGuard::Hold> hold = m_running.tryHold();
    if (!hold)
        co_return;
    m_importing = true;
    m_sentRows = 0;
    redraw();

    // Ends a failed run in the right order: the hold is released before the redraw, so the
    // controls are drawn as free. It does not leave the coroutine, so each call is followed by
    // co_return. The preview is kept, which lets the user press Import again.
    const auto fail = [this, &hold](const QString &text) {
        toast(QStringLiteral("Import failed: ") + text);
        m_importing = false;
        hold.reset();
        redraw();
    };

    Run run;
    if (m_resume) {
        // Going on after a failed batch: the same rows, target and keys; a batch whose answer was
        // lost goes again under its key, a refused one anew.
        run = *m_resume;
        run.keys->beginTry();
    } else {
        // The preview did not keep its parsed rows, so the file is parsed again, this time for
        // sending in full. Patient duplicates are removed over the whole file before it is split,
        // since two rows with one code may fall into different batches.
        const std::shared_ptr<const QString> text = m_csvText;
        const bool patients = m_type == QLatin1String("PATIENTS");
        Outcome<RecordList> parsed = co_await outcome(this, onWorker<RecordList>([text, patients] {
            RecordList rows = ImportParser::parse(*text);
            return patients ? dedupPatients(rows) : rows;
        }));
        if (!parsed.value) {
            fail(failureText(parsed.failure));
            co_return;
        }
        if (parsed.value->isEmpty()) {
            fail(QStringLiteral("CSV is empty or has no data rows"));
            co_return;
        }
        run.target = currentTarget();
        // Rows and keys are shared by pointer, so saving the run as a resume point copies neither,
        // and a later try goes on with the same key object.
        run.rows = std::make_shared<const RecordList>(std::move(*parsed.value));
        run.keys = std::make_shared<RequestKeys>();
    }
    const RecordList &rows = *run.rows;
    // Counted after duplicates are removed, so the progress figure can be lower than the number of
    // rows in the file.
    m_rowsToSend = int(rows.size());
    redraw();

    // Rounds up so that a partly filled last batch is counted. Were kBatchRows 100, 250 rows would
    // give (250 + 99) / 100 = 3 batches, the last running from 200 to 250.
    const int batches = int((rows.size() + kBatchRows - 1) / kBatchRows);
    for (int b = run.nextBatch; b < batches; ++b) {
        // Set to the start of the batch about to go out, so the progress shows rows already
        // answered for, not those still being sent.
        m_sentRows = b * kBatchRows;
        redrawPreview();
        const qsizetype from = qsizetype(b) * kBatchRows;
        const qsizetype to = std::min<qsizetype>(from + kBatchRows, rows.size());
        const QByteArray body = jsonio::serialize(_payload(run.target, rows, from, to));
        QCoro::Task<json::object> send = [&] {
            // The run's keys are current only while the request is handed over (before it suspends).
            const RequestKeyScope scope(run.keys);
            return api()->sendRaw(ApiPath("/api/admin/data-import/commit"), body, QStringLiteral("application/json"));
        }();
        Outcome<json::object> got = co_await outcome(this, std::move(send));
        if (!got.value) {
            // An ApiException is noted as refused, any other failure as uncertain, because the
            // batch may have been stored although no answer arrived. The next try depends on this
            // distinction to avoid storing a batch twice.
            run.keys->noteOutcome(isRefusal(got.failure) ? RequestKeys::Outcome::Refused : RequestKeys::Outcome::Uncertain);
            // The next try begins with the failed batch itself. The sums saved with it cover only
            // the batches that succeeded, since a reply is added to them only after this check.
            run.nextBatch = b;
            m_resume = run;
            m_failedAt = qMakePair(b, batches);
            fail(QStringLiteral("Batch ") + QString::number(b + 1) + QStringLiteral(" of ") + QString::number(batches)
                 + QStringLiteral(" failed: ") + failureText(got.failure));
            co_return;
        }
        run.keys->noteOutcome(RequestKeys::Outcome::None);
        const J reply(*got.value);
        // Each reply counts its own batch, so the figures are added up. In a resumed run they
        // continue from the saved sums, and the final result covers both tries.
        run.sums.ins += reply["insertedCount"].num();
        run.sums.upd += reply["updatedCount"].num();
        run.sums.skip += reply["skippedCount"].num();
        run.sums.dvV += reply["dvUnmatchedVisits"].num();
        run.sums.dvI += reply["dvUnmatchedItems"].num();
        run.sums.dvD += reply["dvDupSkipped"].num();
        run.nextBatch = b + 1;
        // A resumed run keeps its saved point level with its progress, so that point does not name
        // a batch already accepted. A first run has no saved point until a batch fails.
        if (m_resume) {
            m_resume->nextBatch = b + 1;
            m_resume->sums = run.sums;
        }
    }
    m_sentRows = int(rows.size());
    // Setting the result and dropping the preview makes mainCard show the result panel in place of
    // the file area. File and resume point go too, so the same rows are not sent again by another
    // press.
    m_result = run.sums;
    m_previewRows.reset();
    m_counts.reset();
    m_fileName.reset();
    m_csvText.reset();
    m_truncated = false;
    m_resume.reset();
    m_failedAt.reset();
    m_importing = false;
    hold.reset();
    redraw();
    toast(completeToast(run.sums));
}

// ---- Drawing ----------------------------------------------------------------------------------------------

void DataImportScreen::lock(QWidget *control)
{
    // Widgets are rebuilt by each redraw, so those drawn during a run must be handed to the guard
    // anew. Outside a run nothing is registered.
    if (m_running.isBusy())
        m_running.add(control);
}

QWidget *DataImportScreen::_box(const KitColors::Tone &tone, QWidget *content)
{
    QFrame *card = webCard(content, 14);
    tintCard(card, tone);
    return card;
}

void DataImportScreen::redraw()
{
    // Rebuilds the form from the members and ends with the preview. Since this drops the existing
    // controls, handlers that lead here from a control's own signal are queued instead of called
    // directly.
    dropContents(m_main);
    // Without the type list no part of the form can be drawn: there is either the read error or,
    // before reading has finished, a spinner. The preview slot is emptied as well.
    if (!m_cfg) {
        if (m_cfgError) {
            m_main->addWidget(namedText(*m_cfgError, TextRole::Error, "typeListError"));
        } else {
            QWidget *spin = centredSpinner();
            spin->setObjectName(QStringLiteral("typeListLoading"));
            m_main->addWidget(spin);
        }
        dropContents(m_preview);
        return;
    }
    m_main->addWidget(titleBlock());
    if (_psa())
        m_main->addWidget(orgPanel());
    if (QWidget *site = _siteCard())
        m_main->addWidget(site);
    m_main->addWidget(_types());
    if (hasUpdateSwitch(m_type))
        m_main->addWidget(_updateCard());
    m_main->addWidget(mainCard());
    redrawPreview();
}

void DataImportScreen::redrawPreview()
{
    // The card needs both rows and counts; if either is missing the slot stays empty, which is how
    // _reset and a finished import remove the preview.
    dropContents(m_preview);
    if (m_previewRows && m_counts) {
        QWidget *card = _previewCard();
        m_preview->addWidget(card);
        // A widget added to the layout of a visible parent is otherwise shown only when the event
        // loop gets to it; this shows the new card at once.
        card->show();
    }
}

QWidget *DataImportScreen::titleBlock()
{
    return webTitle(QStringLiteral("Data Import (CSV / Excel)"),
                    QStringLiteral("Import bulk data using standardised CSV templates. Preview every row before committing — duplicates "
                                   "and errors are flagged automatically."));
}

QWidget *DataImportScreen::orgPanel()
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    // The entry with the empty id is what shows while no organisation is chosen. It can be picked
    // again, and _guard then refuses to go on.
    Options options{{QString(), QStringLiteral("Select organisation to import into...")}};
    for (const json::object &o : m_orgs)
        options.append({J(o)["id"].str(), J(o)["name"].str()});
    QComboBox *choice = dd(m_targetOrg, options, [this](std::optional<QString> v) {
        // Queued because _chooseOrg redraws the form, which drops this very combo box; its signal
        // has to finish first. The site choice, type cards, update switch and reset buttons do the
        // same.
        const QString chosen = v.value_or(QString());
        QMetaObject::invokeMethod(this, [this, chosen] { _chooseOrg(chosen); }, Qt::QueuedConnection);
    });
    choice->setObjectName(QStringLiteral("orgChoice"));
    QLabel *label = lbl(QStringLiteral("Target Organisation (Platform Admin)"));
    label->setBuddy(choice);
    col->addWidget(label);
    col->addWidget(choice);
    lock(choice);
    QWidget *panel = _box(Tones::plain, inner);
    panel->setObjectName(QStringLiteral("orgPanel"));
    return panel;
}

QWidget *DataImportScreen::_siteCard()
{
    // Also null while the sites are still loading or could not be loaded; redraw then adds no
    // card.
    if (!_needsSite() || m_sites.empty())
        return nullptr;
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    const bool required = _siteRequired();
    // No choice is drawn here, and _chooseType has already cleared the site, so the request for a
    // global type carries no siteId.
    if (_siteGlobal()) {
        col->addWidget(namedText(QStringLiteral("Disease Catalog — Global"), TextRole::CardTitle, "siteHeading"));
        col->addWidget(namedText(QStringLiteral("The disease catalog is shared across all sites and organisations. Imported diseases will be "
                                                "available everywhere — no site filter applies."),
                                 TextRole::Hint, "siteHint"));
        QWidget *card = _box(Tones::amber, inner);
        card->setObjectName(QStringLiteral("siteCard"));
        return card;
    }
    Options options;
    // Optional types get an empty entry, so the user can return to org-wide after picking a site.
    if (!required)
        options.append({QString(), QStringLiteral("No specific site (org-wide)")});
    // Picked up while the options are built, for use in the hint below.
    QString siteName;
    for (const json::object &s : m_sites) {
        const J site(s);
        options.append({site["id"].str(), site["name"].str() + QStringLiteral(" (") + site["code"].str() + QStringLiteral(")")});
        if (site["id"].str() == m_targetSite)
            siteName = site["name"].str();
    }
    QComboBox *choice = dd(m_targetSite, options, [this](std::optional<QString> v) {
        const QString chosen = v.value_or(QString());
        QMetaObject::invokeMethod(this, [this, chosen] { _chooseSite(chosen); }, Qt::QueuedConnection);
    });
    // A required type with no site chosen shows no choice (the value is in no option).
    choice->setObjectName(QStringLiteral("siteChoice"));
    QLabel *label = lbl(QStringLiteral("Target Site") + (required ? QStringLiteral(" *") : QString()));
    label->setBuddy(choice);
    col->addWidget(label);
    col->addWidget(choice);
    lock(choice);
    QString hint;
    TextRole role = TextRole::Hint;
    const bool stock = isStockType(m_type);
    // Three cases: a required site still missing, which is a warning because _guard would refuse;
    // no site for an optional type, which means org-wide; and a chosen site, named in the text.
    // The last two are worded differently for stock types.
    if (m_targetSite.isEmpty() && required) {
        hint = m_type == QLatin1String("PATIENTS")
                   ? QStringLiteral("Patients must be linked to a site — they will only appear in that site's patient list and queue.")
                   : QStringLiteral("Records must be assigned to a site — they appear in that site's queue.");
        role = TextRole::Warn;
    } else if (m_targetSite.isEmpty()) {
        hint = stock ? QStringLiteral("Leave blank to add to org-wide catalog without opening stock, or select a site to set opening stock for "
                                      "that location.")
                     : QStringLiteral("Leave blank to add to the shared org-wide catalog, or select a site to scope these items to that site only.");
    } else {
        hint = stock ? QStringLiteral("Stock will be created for site: ") + siteName
                           + QStringLiteral(". Items already in the catalog will have opening stock added for this site.")
                     : QStringLiteral("Items will be scoped to: ") + siteName
                           + QStringLiteral(". They will appear in that site's catalog and billing search.");
    }
    col->addWidget(namedText(hint, role, "siteHint"));
    QWidget *card = _box(required ? Tones::infoBand : Tones::slate, inner);
    card->setObjectName(QStringLiteral("siteCard"));
    return card;
}

QWidget *DataImportScreen::_types()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("typePicker"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const Records types = jl(J(*m_cfg)["types"].value());
    // Groups and cards follow the order of the type list file. A type whose group is not among the
    // listed groups gets no card.
    for (const json::object &g : jl(J(*m_cfg)["groups"].value())) {
        const QString key = J(g)["key"].str();
        const Tone tone = groupTone(key);
        QList<QWidget *> cards;
        for (const json::object &t : types) {
            if (J(t)["group"].str() != key)
                continue;
            const QString value = J(t)["value"].str();
            auto *card = new TapFrame([this, value] { QMetaObject::invokeMethod(this, [this, value] { _chooseType(value); }, Qt::QueuedConnection); });
            card->setObjectName(QStringLiteral("type-") + value);
            card->setCursor(Qt::PointingHandCursor);
            card->setFixedWidth(240);
            auto *inner = new QVBoxLayout(card);
            inner->setContentsMargins(12, 10, 12, 10);
            inner->setSpacing(4);
            inner->addWidget(kitText(J(t)["label"].str(), TextRole::Value));
            QLabel *description = plainLabel(J(t)["description"].str());
            setTextRole(description, TextRole::Note);
            description->setWordWrap(true);
            // Holds a long description to the height of three text lines, so one wordy type does
            // not stretch its row of cards.
            description->setMaximumHeight(description->fontMetrics().lineSpacing() * 3);
            inner->addWidget(description);
            inner->addStretch(1);
            QFrame *framed = webCard(card);
            // The chosen type's card is tinted with its group's colour and the others stay plain,
            // so the tint marks the selection.
            tintCard(framed, value == m_type ? tone : Tones::plain);
            lock(card);
            cards << framed;
        }
        // Counts the cards really built, giving "1 type" or "3 types". A group without types keeps
        // its heading but gets no row of cards.
        const int n = int(cards.size());
        QLabel *heading = kitText(J(g)["label"].str() + QStringLiteral("  ") + QString::number(n) + QStringLiteral(" type")
                                      + (n == 1 ? QString() : QStringLiteral("s")),
                                  TextRole::Caption);
        heading->setObjectName(QStringLiteral("group-") + key);
        col->addWidget(heading);
        if (!cards.isEmpty())
            col->addWidget(flowRow(cards, 10, 10));
    }
    return box;
}

QWidget *DataImportScreen::_updateCard()
{
    // The last branch serves PATIENT_VISITS, the one switch type that neither of the first two
    // matches. A type added to hasUpdateSwitch would get the visits wording unless it has a branch
    // of its own here.
    QString title;
    QString text;
    if (m_type == QLatin1String("PATIENTS")) {
        title = QStringLiteral("Update existing patient records");
        text = QStringLiteral("When enabled, patients already in the system (matched by Patient Code or National ID) will have their fields "
                              "overwritten with the CSV values. Empty CSV columns are ignored — existing data is kept if the CSV cell is blank.");
    } else if (m_type.endsWith(QLatin1String("CLINICAL_FINDINGS"))) {
        title = QStringLiteral("Overwrite existing clinical findings");
        text = QStringLiteral("When enabled, visits that already have clinical findings in the system will have them replaced with the data "
                              "from the CSV. Leave this off to only import visits with no findings yet.");
    } else {
        title = QStringLiteral("Fill in missing clinical notes");
        text = QStringLiteral("When enabled, visits that already exist in the system but have no clinical notes will receive their full notes "
                              "from the CSV. Visits that already have notes are never overwritten.");
    }
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->addWidget(namedText(title, TextRole::Value, "updateTitle"));
    texts->addWidget(namedText(text, TextRole::Note, "updateText"));
    row->addLayout(texts, 1);
    // The current state is given at construction, before the signal is connected, so drawing the
    // switch does not call _setUpdate and reset the form.
    auto *toggle = new Switch(QString(), m_updateExisting);
    toggle->setObjectName(QStringLiteral("updateSwitch"));
    toggle->setAccessibleName(title);
    connect(toggle, &QCheckBox::toggled, this,
            [this](bool on) { QMetaObject::invokeMethod(this, [this, on] { _setUpdate(on); }, Qt::QueuedConnection); });
    row->addWidget(toggle);
    lock(toggle);
    QWidget *card = _box(Tones::infoBand, inner);
    card->setObjectName(QStringLiteral("updateCard"));
    return card;
}

QWidget *DataImportScreen::mainCard()
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(10);

    // The lower part of this card follows the import's stage: file area, error or result. The
    // preview itself is drawn in the other slot.
    const json::object info = _info();
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(namedText(QStringLiteral("Import: ") + J(info)["label"].str(), TextRole::CardTitle, "importTitle"));
    titles->addWidget(namedText(J(info)["description"].str(), TextRole::Note, "importDescription"));
    head->addLayout(titles, 1);
    head->addWidget(named(btn(QStringLiteral("Download Template"), [this] { spawn(this, _template()); },
                              {.icon = KitIcons::icon(Icon::Download, ink)}),
                          "downloadTemplate"),
                    0, Qt::AlignTop);
    col->addLayout(head);

    col->addWidget(_box(Tones::infoBand,
                        namedText(QStringLiteral("Download the CSV template, fill in your data using the exact column headers shown, then "
                                                 "choose the file for preview. You will see every row — new, duplicate, and any errors — "
                                                 "before anything is saved. (The desktop app reads CSV files; export an Excel sheet as CSV first.)"),
                                  TextRole::Hint, "templateHelp")));

    // The file area makes way once there is a preview or a result; _reset clears both and so
    // brings it back.
    if (!m_previewRows && !m_result) {
        auto *area = new TapFrame([this] { spawn(this, _pick()); });
        area->setObjectName(QStringLiteral("fileArea"));
        area->setCursor(Qt::PointingHandCursor);
        area->setAccessibleName(QStringLiteral("Choose a CSV file"));
        area->setFocusPolicy(Qt::StrongFocus);
        auto *box = new QVBoxLayout(area);
        box->setContentsMargins(16, 22, 16, 22);
        box->setSpacing(6);
        auto *icon = new QLabel;
        icon->setAlignment(Qt::AlignHCenter);
        icon->setPixmap(KitIcons::icon(m_fileName ? Icon::Document : Icon::Upload, m_fileName ? signalGreen : grey).pixmap(28, 28));
        box->addWidget(icon);
        QLabel *first = namedText(m_fileName ? *m_fileName : QStringLiteral("Click to choose a CSV file"), TextRole::Value, "fileName");
        first->setAlignment(Qt::AlignHCenter);
        box->addWidget(first);
        QLabel *second = namedText(m_fileName ? QStringLiteral("Click to change") : QStringLiteral("CSV · Max 80 MB per file"), TextRole::Note, "fileNote");
        second->setAlignment(Qt::AlignHCenter);
        box->addWidget(second);
        QFrame *framed = webCard(area);
        tintCard(framed, m_fileName ? Tones::paidBand : Tones::slate);
        lock(area);
        col->addWidget(framed);
        if (m_fileName) {
            auto *buttons = new QHBoxLayout;
            // While a preview runs the button carries no action. The busy guard would turn a
            // second start away as well.
            QPushButton *preview = btn(m_analysing ? QStringLiteral("Analysing…") : QStringLiteral("Preview Import"),
                                       m_analysing ? std::function<void()>() : [this] { spawn(this, _doPreview()); },
                                       {.primary = true, .icon = KitIcons::icon(Icon::Eye, white)});
            buttons->addWidget(named(preview, "previewImport"));
            QPushButton *clear = btn(QStringLiteral("Clear"), [this] { QMetaObject::invokeMethod(this, [this] { _reset(); }, Qt::QueuedConnection); });
            buttons->addWidget(named(clear, "clearFile"));
            lock(clear);
            buttons->addStretch(1);
            col->addLayout(buttons);
            if (m_analysing) {
                QProgressBar *bar = thinProgress(0);
                bar->setObjectName(QStringLiteral("analysingProgress"));
                col->addWidget(bar);
            }
        }
    }
    // The file area stays above this panel because a failed preview leaves no rows. Trying again
    // goes through _reset, so the file has to be picked anew.
    if (m_previewError) {
        auto *panel = new QWidget;
        auto *p = new QVBoxLayout(panel);
        p->setContentsMargins(0, 0, 0, 0);
        p->addWidget(namedText(QStringLiteral("Upload Error"), TextRole::Error, "uploadErrorTitle"));
        p->addWidget(namedText(*m_previewError, TextRole::Error, "uploadError"));
        p->addWidget(named(btn(QStringLiteral("Try again"), [this] { QMetaObject::invokeMethod(this, [this] { _reset(); }, Qt::QueuedConnection); }),
                           "tryAgain"),
                     0, Qt::AlignLeft);
        QWidget *box = _box(Tones::severitySevere, panel);
        box->setObjectName(QStringLiteral("errorPanel"));
        col->addWidget(box);
    }
    // Remains until _reset, which the button calls; type, organisation and site are kept, so
    // another file can go to the same target.
    if (m_result) {
        auto *panel = new QWidget;
        auto *p = new QVBoxLayout(panel);
        p->setContentsMargins(0, 0, 0, 0);
        p->addWidget(namedText(QStringLiteral("Import Complete"), TextRole::Success, "resultTitle"));
        p->addWidget(namedText(resultText(*m_result), TextRole::Value, "resultText"));
        const QString unmatched = unmatchedText(*m_result);
        if (!unmatched.isEmpty())
            p->addWidget(namedText(unmatched, TextRole::Hint, "unmatchedText"));
        p->addWidget(named(btn(QStringLiteral("Import Another File"),
                               [this] { QMetaObject::invokeMethod(this, [this] { _reset(); }, Qt::QueuedConnection); }),
                           "importAnother"),
                     0, Qt::AlignLeft);
        QWidget *box = _box(Tones::paidBand, panel);
        box->setObjectName(QStringLiteral("resultPanel"));
        col->addWidget(box);
    }
    QFrame *card = webCard(inner);
    card->setObjectName(QStringLiteral("mainCard"));
    return card;
}

QWidget *DataImportScreen::_previewCard()
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(8);
    // The figures come from the reply's counts, not from counting m_previewRows, so they do not
    // depend on how many rows the reply listed.
    const double total = countOf(m_counts, "total");
    const double fresh = countOf(m_counts, "new");
    const double updates = countOf(m_counts, "updates");
    const double exists = countOf(m_counts, "exists");
    const double invalid = countOf(m_counts, "invalid");

    if (m_notes.dedup)
        col->addWidget(namedText(QStringLiteral("Duplicate rows removed: your CSV had ") + jfmt(m_notes.dedup->first)
                                     + QStringLiteral(" rows — deduplicated to ") + jfmt(m_notes.dedup->second) + QStringLiteral("."),
                                 TextRole::Warn, "dedupNote"));
    if (m_notes.dv)
        col->addWidget(namedText(QStringLiteral("Match summary: ") + m_notes.dv->value(0) + QStringLiteral(" visit(s) found, ") + m_notes.dv->value(1)
                                     + QStringLiteral(" item(s) matched, ") + m_notes.dv->value(2) + QStringLiteral(" already imported."),
                                 TextRole::Value, "dvNote"));
    if (m_notes.sampledOf)
        col->addWidget(namedText(sampledText(*m_notes.sampledOf), TextRole::Warn, "sampledNote"));
    // When the very first batch failed nothing had been imported, and the text would read "batches
    // 1–0", so the line is left out.
    if (m_failedAt && m_resume && m_failedAt->first > 0)
        col->addWidget(namedText(importedBeforeText(m_resume->sums, m_failedAt->first, m_failedAt->second), TextRole::Warn, "importedBefore"));

    col->addWidget(namedText(QStringLiteral("Preview Results — ") + whole(total) + QStringLiteral(" rows analysed"), TextRole::CardTitle, "previewTitle"));
    col->addWidget(namedText(updates > 0 ? QStringLiteral("New rows will be inserted; blue rows will be updated.")
                                         : QStringLiteral("Only New rows will be imported."),
                             TextRole::Hint, "previewHint"));
    auto *stats = new QHBoxLayout;
    stats->addWidget(stat(QStringLiteral("New"), whole(fresh), Tones::paidBand.fg));
    stats->addWidget(stat(QStringLiteral("Will Update"), whole(updates), runningBlue));
    stats->addWidget(stat(QStringLiteral("Already Exist"), whole(exists), deepOrange));
    stats->addWidget(stat(QStringLiteral("Errors"), whole(invalid), red));
    col->addLayout(stats);
    if (invalid > 0)
        col->addWidget(namedText(errorsText(invalid), TextRole::Error, "errorsLine"));
    // This flag is the server's own, from the reply; the sampling note above is set by this screen
    // when the file had more rows than it sent.
    if (m_truncated)
        col->addWidget(namedText(QStringLiteral("Large file — showing a sample of 300 rows."), TextRole::Hint, "truncatedNote"));

    QList<QWidget *> filters;
    // The key serves as object name and as filter value, so it must be spelled like the row status
    // it selects; ALL is the exception, handled in the loop further down. The filter in force is
    // drawn as the primary button.
    const auto filter = [&](const char *key, const QString &label) {
        const QString k = QString::fromLatin1(key);
        QPushButton *b = btn(label, [this, k] { _setFilter(k); }, {.primary = m_statusFilter == k});
        b->setObjectName(QStringLiteral("filter-") + k);
        filters << b;
    };
    filter("ALL", QStringLiteral("All (") + whole(total) + QStringLiteral(")"));
    filter("NEW", QStringLiteral("New (") + whole(fresh) + QStringLiteral(")"));
    if (updates > 0)
        filter("UPDATE", QStringLiteral("Will Update (") + whole(updates) + QStringLiteral(")"));
    filter("EXISTS", QStringLiteral("Already Exist (") + whole(exists) + QStringLiteral(")"));
    filter("INVALID", QStringLiteral("Errors (") + whole(invalid) + QStringLiteral(")"));
    col->addWidget(flowRow(filters, 8, 8));

    // Moves on in steps of a batch, as _commit redraws the preview before each one.
    if (m_importing) {
        QProgressBar *bar = thinProgress(m_rowsToSend == 0 ? 0 : m_rowsToSend);
        bar->setValue(m_sentRows);
        bar->setObjectName(QStringLiteral("importProgress"));
        col->addWidget(bar);
        col->addWidget(namedText(QStringLiteral("Importing rows… ") + jfmt(double(m_sentRows)) + QStringLiteral(" / ") + jfmt(double(m_rowsToSend)),
                                 TextRole::Hint, "importProgressText"));
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Has no action while importing, because _reset would clear the file, the counts and the
    // resume point under a run that is still sending.
    QPushButton *cancel = btn(QStringLiteral("Cancel"), m_importing ? std::function<void()>()
                                                                  : [this] { QMetaObject::invokeMethod(this, [this] { _reset(); }, Qt::QueuedConnection); });
    buttons->addWidget(named(cancel, "cancelPreview"));
    const bool canImport = (fresh > 0 || updates > 0) && !m_importing;
    QPushButton *go = btn(m_importing ? QStringLiteral("Importing…") : importLabel(fresh + updates),
                          canImport ? std::function<void()>([this] { spawn(this, _commit()); }) : std::function<void()>(),
                          {.primary = true, .icon = KitIcons::icon(Icon::Upload, white)});
    buttons->addWidget(named(go, "importButton"));
    col->addLayout(buttons);

    // The columns are taken from the first preview row, in the order of its object. They are the
    // fields listed when a row is opened, so one found only in later rows is not shown.
    QStringList columns;
    if (!m_previewRows->empty()) {
        const J data = J(m_previewRows->front())["data"];
        if (data.isObject())
            for (const auto &kv : data.object())
                columns << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
    }
    // Counts each row that passes the filter but collects only the first kShownRows, so the list
    // stays short while the footer can still give the full number.
    int matching = 0;
    Records shownRows;
    for (const json::object &row : *m_previewRows) {
        if (m_statusFilter != QLatin1String("ALL") && J(row)["status"].str() != m_statusFilter)
            continue;
        if (++matching <= kShownRows)
            shownRows.push_back(row);
    }
    if (matching == 0) {
        QLabel *none = center(QStringLiteral("No rows match this filter"));
        none->setObjectName(QStringLiteral("noRows"));
        col->addWidget(none);
    } else {
        col->addWidget(_rows(std::move(shownRows), columns));
    }
    if (matching > kShownRows)
        col->addWidget(namedText(QStringLiteral("Showing the first 300 of ") + QString::number(matching) + QStringLiteral(" rows in this filter."),
                                 TextRole::Hint, "rowsFooter"));
    QFrame *card = webCard(inner);
    card->setObjectName(QStringLiteral("previewCard"));
    return card;
}

// The rows of the filter as one painted list that scrolls itself: "#<n>", the status and the
// name, with the reason on the line under it for any row but a new one; a tap opens a row, which
// then shows its reason and every cell of the file's row.
CardList *DataImportScreen::_rows(Records rows, const QStringList &columns)
{
    CardSpec spec;
    spec.title = [](const json::object &r) { return QStringLiteral("#") + J(r)["rowNumber"].str() + QStringLiteral("  ") + J(r)["displayName"].str(); };
    spec.pills = [](const json::object &r) {
        const QString status = J(r)["status"].str();
        const Tone tone = _sc(status);
        return QList<Pill>{Pill{.text = _sl(status), .bg = tone.bg, .fg = tone.fg, .edge = tone.fg}};
    };
    // The columns are captured by value because the list asks for its lines long after this
    // function has returned. The open row is read from the member at that time, so a tap changes
    // the answer without a new list.
    spec.lines = [this, columns](const json::object &r) {
        const J row(r);
        const J reason = row["reason"];
        QStringList lines;
        // While no row is open the empty optional equals no row number, so each row takes this
        // short form.
        if (m_expandedRow != row["rowNumber"].str()) {
            if (reason.has() && row["status"].str() != QLatin1String("NEW"))
                lines << reason.str();
            return lines;
        }
        // An open row shows its reason whatever its status, so a new row's reason, if it has one,
        // can be read only here.
        if (reason.has())
            lines << reason.str();
        const J data = row["data"];
        for (const QString &c : columns) {
            const QString value = data[c].str();
            lines << c + QStringLiteral(": ") + (value.isEmpty() ? QStringLiteral("—") : value);
        }
        return lines;
    };
    // The most lines a row can have: one for the reason and one for each column, so 12 columns
    // allow 13.
    spec.lineCount = int(columns.size()) + 1;
    spec.fitLines = true;
    spec.onTap = [this](int, const json::object &r) {
        const QString number = J(r)["rowNumber"].str();
        // At most one row is open: a tap on the open row closes it, a tap on another moves the
        // opening there. The row is remembered by number, not position, since positions change
        // with the filter.
        m_expandedRow = m_expandedRow == number ? std::nullopt : std::optional<QString>(number);
        if (m_rowList) {
            // The cards take their new heights in place; the list keeps its scroll position.
            m_rowList->setRecords(m_rowList->recordsModel()->records());
            fitRowList();
        }
    };
    auto *list = new CardList(spec, std::move(rows));
    list->setObjectName(QStringLiteral("previewRows"));
    // Stored before the height is set, because fitRowList works on the member.
    m_rowList = list;
    fitRowList();
    return list;
}

// Runs when the list is built and again after each tap, since opening or closing a row changes the
// total height of the cards.
void DataImportScreen::fitRowList()
{
    // As tall as its cards up to about ten of them; past that the list scrolls its own rows.
    if (m_rowList)
        m_rowList->setFixedHeight(std::min(m_rowList->cardsHeight() + 4, kRowListHeight));
}
