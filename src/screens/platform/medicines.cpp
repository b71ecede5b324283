// The network medicines catalogue: the medicine dialog (new and edit) and the catalogue import
// (a dry run of the file, its preview, and the same bytes sent again to be saved).
#include "screens/platform/medicines.h"

#include "core/api/api_path.h"
#include "core/api/desktop_api.h"
#include "core/async.h"
#include "core/json_view.h"
#include "kit/columns.h"
#include "kit/kit_layout.h"
#include "kit/look.h"
#include "screens/platform/platform_form.h"
#include "screens/platform/platform_more.h"
#include "screens/platform/platform_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

using platform_more::s;

namespace medicines {

namespace {
const char *const kCodes[] = {"OTC", "PHARMACY_ONLY", "PRESCRIPTION_ONLY", "CONTROLLED"};
} // namespace

// Used by both contentType and uploadBody, which must agree or the receiver cannot find the parts.
// In the body each delimiter line puts two more dashes in front of it.
const char *const kBoundary = "----veltoramk4c1e";

MedicineForm formOf(const std::optional<json::object> &medicine)
{
    // A new medicine starts with every field empty, the classification included, so ready() stays
    // false until one is chosen.
    if (!medicine)
        return {};
    const json::object &m = *medicine;
    return MedicineForm{.medicineCode = s(jf(m, "medicineCode")),
                        .genericName = s(jf(m, "genericName")),
                        .brandName = s(jf(m, "brandName")),
                        .strength = s(jf(m, "strength")),
                        .formulation = s(jf(m, "formulation")),
                        .packSize = s(jf(m, "packSize")),
                        .classification = s(jf(m, "classification"))};
}

bool ready(const MedicineForm &form)
{
    // Only these three are required. Code and generic name are tested after trimming, as body()
    // sends them, so spaces alone do not count.
    return !form.classification.isEmpty() && !form.medicineCode.trimmed().isEmpty() && !form.genericName.trimmed().isEmpty();
}

json::object body(const MedicineForm &form)
{
    json::object sent;
    // Trims on the way out. The keys put into `sent` are also the ones medicineSaved compares with
    // the catalogue, so a key added here must come back in the list under the same name.
    const auto put = [&sent](const char *key, const QString &text) { sent[key] = text.trimmed().toStdString(); };
    put("medicineCode", form.medicineCode);
    put("genericName", form.genericName);
    if (!form.brandName.trimmed().isEmpty())
        put("brandName", form.brandName);
    // Strength, formulation and pack size are sent even when blank, as empty strings.
    put("strength", form.strength);
    put("formulation", form.formulation);
    put("packSize", form.packSize);
    sent["classification"] = form.classification.toStdString();
    return sent;
}

Options classificationOptions()
{
    // The empty first entry keeps a new medicine from starting with a classification nobody
    // picked; its empty value fails ready().
    Options options{{QString(), QStringLiteral("Choose…")}};
    for (const char *code : kCodes)
        options << qMakePair(QString::fromLatin1(code), platform_more::friendlyText(json::value(code)));
    return options;
}

QString contentType()
{
    return QStringLiteral("multipart/form-data; boundary=") + QLatin1String(kBoundary);
}

QString partFileName(const QString &name)
{
    QString clean = name;
    // A quote would end the quoted file name early and a line break would end the header line, so
    // all three characters are dropped: a"b.csv is sent as ab.csv.
    clean.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return clean;
}

QByteArray uploadBody(const QString &fileName, const QByteArray &bytes)
{
    // Laid out byte for byte as the import expects; the boundary is fixed, so only a file holding
    // that very line could end its part early.
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    QByteArray out;
    // The extra 256 bytes make room for the delimiters and headers around the file. It is only a
    // reservation; a longer file name makes the array grow.
    out.reserve(bytes.size() + 256);
    out += "--";
    out += kBoundary;
    out += crlf;
    out += "Content-Disposition: form-data; name=\"file\"; filename=\"";
    out += partFileName(fileName).toUtf8();
    out += '"';
    out += crlf;
    out += "Content-Type: application/octet-stream";
    out += crlf;
    // The second line break makes the empty line that ends the part's headers; what follows is
    // file content.
    out += crlf;
    out += bytes;
    // This line break belongs to the closing delimiter, not to the file, so the receiver gets the
    // bytes unchanged even when they end without one.
    out += crlf;
    out += "--";
    out += kBoundary;
    // The two dashes after the boundary mark the end of the whole body; without them it would read
    // as the start of another part.
    out += "--";
    out += crlf;
    return out;
}

QString previewSummary(const json::object &preview)
{
    return s(jf(preview, "rows")) + QStringLiteral(" rows: ") + s(jf(preview, "created")) + QStringLiteral(" new, ")
           + s(jf(preview, "updated")) + QStringLiteral(" updated, ") + s(jf(preview, "rejected"))
           + QStringLiteral(" with errors. Nothing is saved yet.");
}

qint64 acceptedOf(const json::object &preview)
{
    // Read from the reply's own "accepted" count, not added up from the new and updated rows. The
    // same number goes into the Save label and decides whether Save is enabled.
    return qint64(jn(jf(preview, "accepted")));
}

QString saveLabel(const json::object &preview)
{
    return QStringLiteral("Save %1 valid row(s)").arg(acceptedOf(preview));
}

QStringList errorLines(const json::object &preview)
{
    QStringList lines;
    for (const json::object &e : jl(jf(preview, "errors"))) {
        // Caps the dialog at 50 error lines. The summary still shows the reply's full count of
        // rejected rows.
        if (lines.size() == 50)
            break;
        lines << QStringLiteral("Row ") + s(jf(e, "row")) + QStringLiteral(" · ") + s(jf(e, "code")) + QStringLiteral(": ")
                     + s(jf(e, "message"));
    }
    return lines;
}

} // namespace medicines

using namespace medicines;

namespace {

// Whether the catalogue list holds the medicine as saved: the record of that id (an edit) or of
// that code (a new one) with the sent values; none when an edited record is not listed.
std::optional<bool> medicineSaved(const json::object &reply, const json::object &sent, const QString &id)
{
    const QString code = s(jf(sent, "medicineCode"));
    for (const json::object &m : platform_more::rowsOf(json::value(reply))) {
        // An edit is matched by id because the code itself may have been changed in the dialog. A
        // new medicine has no id yet, so its code has to identify it.
        const bool same = id.isEmpty() ? s(jf(m, "medicineCode")) == code : s(jf(m, "id")) == id;
        if (!same)
            continue;
        // Compares only what was sent, each value as text, so further fields in the listed record
        // do not matter. The first matching record decides.
        for (const auto &field : sent)
            if (s(jf(m, std::string(field.key()).c_str())) != s(field.value()))
                return false;
        return true;
    }
    // A new medicine missing from the list was not saved. A missing edited record proves nothing
    // either way, so the answer stays open.
    return id.isEmpty() ? std::optional<bool>(false) : std::nullopt;
}

} // namespace

QCoro::Task<void> PlatformMore::medicineDialog(std::optional<json::object> medicine)
{
    WebKit *kit = &m_host.kit();
    auto form = std::make_shared<DialogForm>();
    const auto refresh = redrawOf(form);
    const MedicineForm start = formOf(medicine);
    struct Fields
    {
        QPointer<TextField> code, generic, brand, strength, formulation, pack;
        QString classification;
    };
    // Shared by the drop-down's callback and by `typed`, so both work on the same values for as
    // long as either is held.
    auto fields = std::make_shared<Fields>();
    const auto add = [&](const QString &label, const char *name, const QString &text) {
        TextField *f = field(*form, label, QString::fromLatin1(name), {.set = refresh});
        f->setText(text);
        return QPointer<TextField>(f);
    };
    fields->code = add(QStringLiteral("Code"), "medicineCode", start.medicineCode);
    fields->generic = add(QStringLiteral("Generic name"), "genericName", start.genericName);
    fields->brand = add(QStringLiteral("Brand (optional)"), "brandName", start.brandName);
    fields->strength = add(QStringLiteral("Strength"), "strength", start.strength);
    fields->formulation = add(QStringLiteral("Formulation"), "formulation", start.formulation);
    fields->pack = add(QStringLiteral("Pack size"), "packSize", start.packSize);
    // Seeded from the record, because the callback below writes it only on a choice; an edit that
    // leaves the drop-down alone keeps its classification.
    fields->classification = start.classification;
    form->add(kit->lbl(QStringLiteral("Classification (required, never guessed)")));
    QComboBox *choice = kit->dd(fields->classification, classificationOptions(), [fields, refresh](std::optional<QString> value) {
        fields->classification = value.value_or(QString());
        refresh();
    });
    choice->setObjectName(QStringLiteral("field:classification"));
    form->add(choice);

    // Reads the fields afresh at each call, for the enabled check as well as for saving. A field
    // widget already destroyed reads as empty text instead of being dereferenced.
    const auto typed = [fields] {
        const auto text = [](const QPointer<TextField> &f) { return f ? f->text() : QString(); };
        return MedicineForm{.medicineCode = text(fields->code),
                            .genericName = text(fields->generic),
                            .brandName = text(fields->brand),
                            .strength = text(fields->strength),
                            .formulation = text(fields->formulation),
                            .packSize = text(fields->pack),
                            .classification = fields->classification};
    };
    // An empty id means a new medicine from here on: it selects POST over PATCH and makes
    // medicineSaved look by code.
    const QString id = medicine ? s(jf(*medicine, "id")) : QString();
    WebKit::DialogOptions options{.enabled = [typed] { return ready(typed()); }, .awaitAction = true};
    Action save = [this, kit, typed, id]() -> QCoro::Task<void> {
        // The inner lambda is a coroutine, so it captures nothing and takes everything as
        // parameters: those are copied into its frame, whereas captures would die with the lambda
        // object while it is suspended. body(typed()) is evaluated at the call, so later typing
        // cannot change what is sent.
        return [](PlatformMore *self, WebKit *kit, json::object sent, QString id) -> QCoro::Task<void> {
            // `find` fetches the catalogue again and lets medicineSaved judge it against the same
            // `sent` object that the write carries.
            WriteCheck check{.what = QStringLiteral("the medicine"), .find = [kit, sent, id]() -> QCoro::Task<std::optional<bool>> {
                                 const json::object reply = co_await kit->call(QStringLiteral("GET"), ApiPath("/api/network/pharmacy/medicines"));
                                 co_return medicineSaved(reply, sent, id);
                             }};
            auto sending = guarded(self->m_host.page(), kit->run([kit, sent, id]() -> QCoro::Task<void> {
                if (id.isEmpty())
                    return discarded(kit->call(QStringLiteral("POST"), ApiPath("/api/network/pharmacy/medicines"), json::value(sent)));
                return discarded(kit->call(QStringLiteral("PATCH"), ApiPath("/api/network/pharmacy/medicines/{}", id), json::value(sent)));
            }, QStringLiteral("Medicine saved."), std::move(check)));
            // The tab is reloaded only when the guarded write reports success.
            if (co_await std::move(sending))
                co_await guarded(self->m_host.page(), self->m_host._load());
        }(this, kit, body(typed()), id);
    };
    co_await guarded(m_host.page(), kit->dialog(medicine ? QStringLiteral("Edit medicine") : QStringLiteral("New medicine"), form->body(),
                                                QStringLiteral("Save"), save, options));
}

QCoro::Task<json::object> PlatformMore::_uploadCsv(PickedFile file, bool commit)
{
    // The dry run and the real import differ only in the commit flag of the query. The file comes
    // by value, so the coroutine holds its own copy while it waits.
    DesktopApi *api = m_host.desktopApi();
    // Straight to the client: the import carries no network organisation scope.
    co_return co_await api->sendRaw(ApiPath("/api/network/pharmacy/medicines/import"), uploadBody(file.name, file.bytes.value_or(QByteArray())),
                                    contentType(), Query{{QStringLiteral("commit"), commit ? QStringLiteral("true") : QStringLiteral("false")}});
}

QCoro::Task<void> PlatformMore::importMedicines()
{
    QWidget *page = m_host.page();
    WebKit *kit = &m_host.kit();
    std::optional<PickedFile> file = co_await pickFile(page, {QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("xls")});
    if (!file)
        co_return;
    // Must come before the upload: _uploadCsv replaces missing bytes with an empty array, so an
    // unreadable file would go out as an empty one.
    if (!file->bytes) {
        kit->toast(QStringLiteral("Could not read that file."));
        co_return;
    }
    auto previewing = outcome(page, _uploadCsv(*file, false));
    Outcome<json::object> got = co_await std::move(previewing);
    // A failed dry run ends here with its reason; no dialog opens, so nothing can be saved without
    // a preview.
    if (!got.value) {
        kit->toast(failureText(got.failure));
        co_return;
    }
    const json::object preview = std::move(*got.value);
    // Holds its own copy of the preview. The redraw callback goes unused, since nothing in this
    // dialog can be edited.
    WebKit::BodyBuilder content = [preview](std::function<void()>) -> QWidget * {
        QWidget *box = column(6);
        QLabel *summary = kitText(previewSummary(preview), TextRole::Value);
        summary->setObjectName(QStringLiteral("previewSummary"));
        summary->setWordWrap(true);
        columnOf(box)->addWidget(summary);
        QLabel *note = kitText(QStringLiteral("Columns: medicine_code, generic_name, brand_name, strength, formulation, pack_size, "
                                              "classification. A missing or unknown classification rejects the row."),
                               TextRole::Note);
        note->setWordWrap(true);
        columnOf(box)->addWidget(note);
        for (const QString &line : errorLines(preview)) {
            QLabel *error = kitText(line, TextRole::Error);
            error->setObjectName(QStringLiteral("previewError"));
            error->setWordWrap(true);
            columnOf(box)->addWidget(error);
        }
        return box;
    };
    // With no accepted row Save stays disabled. The count is fixed when the dialog is built, as
    // the preview does not change.
    WebKit::DialogOptions options{.enabled = [n = acceptedOf(preview)] { return n > 0; }, .width = 560, .awaitAction = true};
    // Copies the picked file with its bytes, so what is saved is exactly what was previewed, even
    // if the file on disk has changed since.
    Action save = [this, kit, file = *file]() -> QCoro::Task<void> {
        return [](PlatformMore *self, WebKit *kit, PickedFile file) -> QCoro::Task<void> {
            // Whether the rows were saved cannot be told from the list: an unclear answer reloads
            // the tab and says so.
            auto sending = guarded(self->m_host.page(), kit->run([self, file]() -> QCoro::Task<void> {
                return discarded(self->_uploadCsv(file, true));
            }, QStringLiteral("Catalogue import saved."), WriteCheck{.what = QStringLiteral("the catalogue import")}));
            if (co_await std::move(sending))
                co_await guarded(self->m_host.page(), self->m_host._load());
        }(this, kit, file);
    };
    co_await guarded(page, kit->dialog(QStringLiteral("Import preview: ") + file->name, content, saveLabel(preview), save, options));
}
