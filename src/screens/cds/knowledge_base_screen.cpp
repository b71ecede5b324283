// The knowledge base's list, its document view, switching a document on or off, and the upload
// dialog (a file through the program's own multipart body, or pasted text).
#include "screens/cds/knowledge_base_screen.h"

#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/columns.h"
#include "kit/department_lookup.h"
#include "kit/icons.h"
#include "kit/kit_style.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/plain_text.h"
#include "kit/records_table.h"
#include "kit/web_ui.h"
#include "screens/cds/cds_parts.h"
#include "screens/cds/cds_rules.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using cdsparts::readBack;
using cdsparts::textOf;

namespace {

// A missing, null or non-boolean isActive counts as inactive. The badge, the action's label and
// the state _toggle sends all go through here, so they agree even for an incomplete record.
bool isActive(const json::object &document)
{
    const json::value *active = jf(document, "isActive");
    return active && active->is_bool() && active->get_bool();
}

// The upload dialog's inputs while it is open.
struct UploadDraft
{
    // While this is empty the dialog's action stays disabled, and a chosen file's name may fill
    // it.
    QString title;
    QString content;
    // Empty stands for no department, which is also the value of the combo box's first entry.
    QString departmentId;
    // Decides which of content and file is sent. The input of the other mode stays in the draft,
    // so switching back and forth loses nothing.
    bool textMode = false;
    // Empty until a file has been picked. Its bytes are optional too, so a value here does not yet
    // mean the content could be read; the send checks that.
    std::optional<PickedFile> file;
};

// The file picker of the upload: one file of the kinds the knowledge base takes, read whole.
QCoro::Task<std::optional<PickedFile>> pickKnowledgeFile(QWidget *over)
{
    // The dialog's label lists the same kinds in words, so a change to this list needs one there
    // too.
    return pickFile(over, {QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("doc"), QStringLiteral("csv"), QStringLiteral("xlsx"),
                           QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("rtf")});
}

} // namespace

// Builds every widget before it calls render(), which uses the message bar, the empty text and the
// table without a null check. The loading starts last, because its results are written into those
// same widgets.
KnowledgeBaseScreen::KnowledgeBaseScreen(DesktopApi *api, QWidget *parent) : QWidget(parent), WebKit(this, api)
{
    QVBoxLayout *page = scrollingPage(this);
    QPushButton *upload = btn(QStringLiteral("Upload Document"), [this] { spawn(this, _upload()); },
                              {.primary = true, .icon = KitIcons::icon(Icon::Plus, KitColors::white)});
    upload->setObjectName(QStringLiteral("uploadDocument"));
    page->addLayout(titleRow(QStringLiteral("Knowledge Base"), QStringLiteral("Manage clinical documents for CDS evidence-based citations"), {upload}));
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    // The list takes the page's spare height, so the title above it stays packed when it is empty.
    QWidget *list = ::column(0);
    // This text and the table share one column, and render() shows exactly one of the two.
    m_empty = center(QStringLiteral("No documents uploaded yet. Click \"Upload Document\" to get started."));
    columnOf(list)->addWidget(m_empty, 0, Qt::AlignTop);
    // The cells are worked out from each record by these functions instead of being stored. The
    // Department cell also reads m_departments through _dept. Switching a document goes through
    // m_switching, while View is held back inside _view by m_viewing, so the two actions do not
    // block each other.
    m_table = table({{.header = QStringLiteral("Title"), .flex = 4, .text = [](const json::object &d) { return textOf(d, "title"); }, .bold = true},
                     {.header = QStringLiteral("Department"), .flex = 2, .text = [this](const json::object &d) { return _dept(jf(d, "departmentId")); }},
                     {.header = QStringLiteral("Status"), .flex = 2,
                      .text = [](const json::object &d) { return isActive(d) ? QStringLiteral("Active") : QStringLiteral("Inactive"); },
                      .kind = CellKind::Badge,
                      .badgeColors = [](const json::object &d) {
                          return isActive(d) ? QPair<QColor, QColor>{KitColors::ink, KitColors::white}
                                             : QPair<QColor, QColor>{KitColors::neutralBg, KitColors::ink};
                      },
                      .labels = {QStringLiteral("Active"), QStringLiteral("Inactive")}},
                     {.header = QStringLiteral("Chunks"), .flex = 1, .text = [](const json::object &d) { return cdsrules::chunkCountText(d); }},
                     {.header = QStringLiteral("Created"), .flex = 2, .text = [](const json::object &d) { return shortDate(jf(d, "createdAt")); }},
                     {.header = QStringLiteral("Actions"), .flex = 2,
                      .text = [](const json::object &d) { return isActive(d) ? QStringLiteral("Deactivate") : QStringLiteral("Activate"); },
                      .kind = CellKind::Button,
                      .onPress = [this](int, const json::object &d) { m_switching.start(this, [this, d] { return _toggle(d); }); },
                      .labels = {QStringLiteral("Deactivate"), QStringLiteral("Activate")}},
                     {.header = QString(), .flex = 2, .text = [](const json::object &) { return QStringLiteral("View"); },
                      .kind = CellKind::Button,
                      .onPress = [this](int, const json::object &d) { spawn(this, _view(textOf(d, "id"))); },
                      .labels = {QStringLiteral("View")}}},
                    {});
    m_table->setObjectName(QStringLiteral("documents"));
    // As tall as its rows and no taller: the page packs to the top rather than spreading around it.
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    columnOf(list)->addWidget(m_table);
    page->addWidget(list);
    // No document is held yet, so this shows the empty text until the first load has answered.
    render();
    spawn(this, _init());
}

KnowledgeBaseScreen::~KnowledgeBaseScreen() = default;

QString KnowledgeBaseScreen::_dept(const json::value *departmentId) const { return departmentNameIn(m_departments, departmentId); }

// Brings the widgets in line with m_loadError and m_documents. It fetches nothing, so whoever
// changes either of them must call it afterwards.
void KnowledgeBaseScreen::render()
{
    // A failed load leaves m_documents alone, so an error can stand above a list that is still
    // filled from the last good load.
    m_messageBar->setMessage(m_loadError);
    m_empty->setVisible(m_documents->empty());
    m_table->setVisible(!m_documents->empty());
    // The Department cells depend on m_departments, which is not part of the rows, so the repaint
    // is asked for here and not left to a change of rows.
    m_table->viewport()->update();
}

// Waits for the departments before it asks for the documents, so the names are already there when
// the first rows appear. A failure of the first request does not stop the second.
QCoro::Task<void> KnowledgeBaseScreen::_init()
{
    // Read once; a failure is silent and every department then shows as "—".
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/departments"));
    Outcome<json::object> got = co_await std::move(reading);
    if (got.value)
        m_departments = rows(std::move(*got.value));
    auto loading = guarded(this, _load());
    co_await std::move(loading);
}

// Several loads can overlap: the first one, the reload after a write and the one a write check
// starts. Each takes a ticket before its request, and only the newest may change the screen. If
// load B starts while A is waiting, A's answer is dropped whichever of them arrives first.
QCoro::Task<void> KnowledgeBaseScreen::_load()
{
    const LoadTicket::Ticket ticket = m_loads.take();
    auto reading = outcome(this, call(QStringLiteral("GET"), "/api/admin/kb/documents"));
    Outcome<json::object> got = co_await std::move(reading);
    // An overtaken load leaves before loaded() is emitted, so the signal tells only of the load
    // that counts.
    if (!m_loads.isNewest(ticket))
        co_return;
    if (got.value) {
        // A new list replaces the old one as a whole. The table gets the same shared, constant
        // list that render() tests for emptiness, so the two cannot disagree.
        m_documents = std::make_shared<const Records>(rows(std::move(*got.value)));
        m_table->setRows(m_documents);
        m_loadError.reset();
    } else {
        // Only the message changes here; the rows of the last good load stay in place.
        m_loadError = failureText(got.failure);
    }
    // The widgets are updated before the signal, so a listener to loaded() finds the new state on
    // screen.
    render();
    Q_EMIT loaded();
}

// Takes the record by value because the coroutine goes on after waits, during which a load may
// replace the list the record came from.
QCoro::Task<void> KnowledgeBaseScreen::_toggle(json::object document)
{
    // The new state is the opposite of what the pressed row showed. For a row shown as active,
    // active is true, the body carries isActive false, and the read-back looks for a record that
    // is no longer active.
    const bool active = isActive(document);
    const QString id = textOf(document, "id");
    const json::object body = jobject({{"isActive", !active}});
    // Describes how to tell from the document list whether the change took hold: the record with
    // this id must have left its earlier state. It is also handed _load so that the screen can
    // follow.
    const WriteCheck check = readBack(this, *this, QStringLiteral("the change"), "/api/admin/kb/documents", {}, id,
                                      [active](const json::object &d) { return isActive(d) != active; }, [this] { return _load(); });
    // The message is chosen by the state before the change, hence "deactivated" when active is
    // true.
    auto sending = guarded(this, run([this, id, body] {
        return discarded(call(QStringLiteral("PATCH"), ApiPath("/api/admin/kb/documents/{}", id), json::value(body)));
    }, QStringLiteral("Document ") + (active ? QStringLiteral("deactivated") : QStringLiteral("activated")), check));
    // A write that did not succeed ends here, before the reload below.
    if (!co_await std::move(sending))
        co_return;
    auto reload = guarded(this, _load());
    co_await std::move(reload);
}

// Fetches the document by id instead of using the table's row, and shows the content and chunks of
// that answer. The id is taken by value so that it lasts through the wait.
QCoro::Task<void> KnowledgeBaseScreen::_view(QString id)
{
    // One fetch at a time; the dialog that follows is modal and needs no hold.
    std::optional<BusyGuard::Hold> hold = m_viewing.tryHold();
    // A press while another document is being fetched is dropped, not queued.
    if (!hold)
        co_return;
    auto reading = outcome(this, call(QStringLiteral("GET"), ApiPath("/api/admin/kb/documents/{}", id)));
    Outcome<json::object> got = co_await std::move(reading);
    hold.reset();
    // Reported as a toast, because the message bar belongs to m_loadError and tells only how the
    // list's load went.
    if (!got.value) {
        toast(QStringLiteral("Error: ") + failureText(got.failure));
        co_return;
    }
    const json::object document = std::move(*got.value);
    const json::value *departmentId = jf(document, "departmentId");
    // An absent or null department gets words of its own. An id that matches no loaded department
    // goes through _dept and shows as "—", so the two cases can be told apart.
    const QString departmentText = departmentId && !departmentId->is_null() ? _dept(departmentId) : QStringLiteral("No department assigned");
    QString line = QStringLiteral("Department: ") + departmentText + QStringLiteral(" • Status: ")
                   + (isActive(document) ? QStringLiteral("Active") : QStringLiteral("Inactive"));
    if (const json::value *created = jf(document, "createdAt"); created && !created->is_null())
        line += QStringLiteral(" • Created: ") + jd(created, true);
    // Holds its own copies of the document and the line, so it does not depend on this coroutine's
    // locals. Each call builds a fresh widget without a parent and hands it to the caller.
    auto body = [document, line]() -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        QLabel *about = kitText(line, TextRole::Hint);
        about->setObjectName(QStringLiteral("documentLine"));
        about->setWordWrap(true);
        column->addWidget(about);
        column->addWidget(kitText(QStringLiteral("Document Content"), TextRole::CardTitle));
        QString content = textOf(document, "content");
        // An empty content falls back to rawContent. Only when both are empty does the fixed
        // sentence below take their place.
        if (content.isEmpty())
            content = textOf(document, "rawContent");
        QLabel *text = plainLabel(content.isEmpty() ? QStringLiteral("No content available") : content);
        text->setObjectName(QStringLiteral("documentContent"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
        const Records chunks = jl(jf(document, "chunks"));
        if (!chunks.empty()) {
            column->addWidget(kitText(QStringLiteral("Chunks (%1)").arg(chunks.size()), TextRole::CardTitle));
            // The number is the chunk's place in the list, counted from 1, and not a field of the
            // record: the third entry is headed "Chunk 3".
            int number = 0;
            for (const json::object &chunk : chunks) {
                auto *head = new QHBoxLayout;
                head->addWidget(webBadge(QStringLiteral("Chunk %1").arg(++number)));
                // A chunk without a token count keeps its badge and simply has no note beside it.
                if (const json::value *tokens = jf(chunk, "tokenCount"); tokens && !tokens->is_null())
                    head->addWidget(kitText(jtext(tokens) + QStringLiteral(" tokens"), TextRole::Note));
                head->addStretch(1);
                column->addLayout(head);
                QString chunkText = textOf(chunk, "content");
                // The same kind of fallback as for the document, here from content to chunkText.
                if (chunkText.isEmpty())
                    chunkText = textOf(chunk, "chunkText");
                QLabel *part = plainLabel(chunkText);
                part->setObjectName(QStringLiteral("chunk"));
                part->setWordWrap(true);
                column->addWidget(part);
            }
        }
        return w;
    };
    auto showing = guarded(this, info(textOf(document, "title"), body));
    co_await std::move(showing);
}

// The form's inputs write into one shared draft, the dialog asks options.enabled whether that
// draft can be sent, and the action sends a copy of it. The draft is shared because the signal
// handlers, the file picking and the action all need it, each with a lifetime of its own.
QCoro::Task<void> KnowledgeBaseScreen::_upload()
{
    // The body is built once and kept across the dialog's redraws, so typing never loses its
    // place; a change shows or hides the parts of the chosen mode and asks the dialog to redraw
    // (which weighs the action button again).
    auto draft = std::make_shared<UploadDraft>();
    // Starts as an empty function and is handed to keptBody at the end, so the handlers below can
    // be connected before there is a dialog to redraw. Until it is filled, again() does nothing.
    auto redraw = std::make_shared<std::function<void()>>();
    auto again = [redraw] {
        if (*redraw)
            (*redraw)();
    };
    QWidget *body = ::column(6);
    QVBoxLayout *column = columnOf(body);
    column->addWidget(kitText(QStringLiteral("Add a clinical guideline or reference document to the knowledge base"), TextRole::Hint));
    column->addWidget(lbl(QStringLiteral("Title")));
    TextField *title = tf({.hint = QStringLiteral("e.g. Hypertension Management Guidelines")});
    title->setObjectName(QStringLiteral("title"));
    // The form itself is the connection's context, so the handler is disconnected when the form is
    // deleted.
    connect(title, &TextField::textChanged, body, [draft, again](const QString &text) {
        draft->title = text;
        again();
    });
    column->addWidget(title);
    column->addWidget(lbl(QStringLiteral("Department (optional)")));
    // The first entry has an empty id, so choosing it again takes the department back out of the
    // draft.
    Options departments{{QString(), QStringLiteral("Select department...")}};
    // Uses the departments read when the screen opened. If that read failed, only the first entry
    // is offered and the upload still works without a department.
    for (const json::object &d : m_departments)
        departments.append({textOf(d, "id"), textOf(d, "name")});
    // No redraw is asked for here, because the department has no part in whether the action is
    // enabled.
    QComboBox *department = dd(QString(), departments, [draft](std::optional<QString> chosen) { draft->departmentId = chosen.value_or(QString()); });
    department->setObjectName(QStringLiteral("department"));
    column->addWidget(department);
    auto *modes = new QHBoxLayout;
    // The mode buttons get empty handlers for now. Their real ones need showMode, which in turn
    // needs both buttons and both sections, so they are connected further down.
    QPushButton *fileMode = btn(QStringLiteral("Upload File"), [] {}, {.icon = KitIcons::icon(Icon::Upload, KitColors::ink)});
    QPushButton *textMode = btn(QStringLiteral("Paste Text"), [] {}, {.icon = KitIcons::icon(Icon::Document, KitColors::ink)});
    fileMode->setObjectName(QStringLiteral("fileMode"));
    textMode->setObjectName(QStringLiteral("textMode"));
    modes->addWidget(fileMode);
    modes->addWidget(textMode);
    modes->addStretch(1);
    column->addLayout(modes);

    QWidget *filePart = ::column(6);
    columnOf(filePart)->addWidget(lbl(QStringLiteral("File (PDF, Word, CSV, Excel, text, Markdown, RTF)")));
    auto *fileRow = new QHBoxLayout;
    QPushButton *choose = btn(QStringLiteral("Choose file…"), [] {}, {.icon = KitIcons::icon(Icon::Link, KitColors::ink)});
    choose->setObjectName(QStringLiteral("chooseFile"));
    fileRow->addWidget(choose);
    QLabel *chosen = kitText(QStringLiteral("No file chosen"), TextRole::Note);
    chosen->setObjectName(QStringLiteral("chosenFile"));
    fileRow->addWidget(chosen, 1);
    columnOf(filePart)->addLayout(fileRow);
    column->addWidget(filePart);

    QWidget *textPart = ::column(6);
    columnOf(textPart)->addWidget(lbl(QStringLiteral("Content")));
    TextField *content = tf({.hint = QStringLiteral("Paste clinical guideline, protocol, or reference text here..."), .lines = 10});
    content->setObjectName(QStringLiteral("content"));
    connect(content, &TextField::textChanged, body, [draft, again](const QString &text) {
        draft->content = text;
        again();
    });
    columnOf(textPart)->addWidget(content);
    column->addWidget(textPart);

    // These pointers turn null when their widgets are deleted, and showMode checks them before it
    // touches anything.
    const QPointer<QPushButton> fileButton = fileMode, textButton = textMode;
    const QPointer<QWidget> fileSection = filePart, textSection = textPart;
    // Derives the look of the form from draft->textMode alone. With false, "Upload File" is the
    // primary button with a white icon and the file section is visible; with true, the text side
    // is.
    auto showMode = [draft, fileButton, textButton, fileSection, textSection] {
        if (!fileButton || !textButton || !fileSection || !textSection)
            return;
        // The current mode's button is drawn as the primary one.
        fileButton->setProperty("variant", draft->textMode ? "outlined" : "primary");
        textButton->setProperty("variant", draft->textMode ? "primary" : "outlined");
        // An icon is painted in a fixed colour and does not follow the button's variant, so it has
        // to be made again for the new background.
        fileButton->setIcon(KitIcons::icon(Icon::Upload, draft->textMode ? KitColors::ink : KitColors::white));
        textButton->setIcon(KitIcons::icon(Icon::Document, draft->textMode ? KitColors::white : KitColors::ink));
        // Qt does not reapply style rules by itself when a dynamic property changes, so without
        // this the buttons would keep their former look.
        KitStyle::repolish(fileButton);
        KitStyle::repolish(textButton);
        fileSection->setVisible(!draft->textMode);
        textSection->setVisible(draft->textMode);
    };
    // Applies the draft's starting mode, so the text section is hidden from the beginning.
    showMode();
    // Only the flag changes, and the draft's file and text are kept. The redraw is needed because
    // the two modes ask for different inputs before the action is enabled.
    connect(fileMode, &QPushButton::clicked, body, [draft, showMode, again] {
        draft->textMode = false;
        showMode();
        again();
    });
    connect(textMode, &QPushButton::clicked, body, [draft, showMode, again] {
        draft->textMode = true;
        showMode();
        again();
    });
    const QPointer<TextField> titleField = title;
    const QPointer<QLabel> chosenLine = chosen;
    connect(choose, &QPushButton::clicked, body, [body, draft, titleField, chosenLine, again] {
        // This coroutine has no captures and takes what it needs as parameters. Parameters are
        // copied into the coroutine's frame, while captures live in the lambda object, which is
        // gone once this statement ends and the file dialog is still open.
        spawn(body, [](QWidget *over, std::shared_ptr<UploadDraft> d, QPointer<TextField> titleAt, QPointer<QLabel> line,
                       std::function<void()> redrawn) -> QCoro::Task<void> {
            auto picking = guarded(over, pickKnowledgeFile(over->window()));
            std::optional<PickedFile> picked = co_await std::move(picking);
            // Closing the picker without a choice keeps a file chosen earlier.
            if (!picked)
                co_return;
            // Copied first, because picked is moved into the draft on the next line and the name
            // is still needed after that.
            const QString name = picked->name;
            d->file = std::move(picked);
            if (line)
                line->setText(name);
            // A title typed before stays; an empty one takes the file's name.
            if (titleAt && d->title.isEmpty())
                titleAt->setText(cdsrules::titleFromFileName(name));
            // Needed on its own for the case where a title was typed before: the title is then
            // left alone, and only this call lets the action notice the new file.
            redrawn();
        }(body, draft, titleField, chosenLine, again));
    });

    // Copies the draft at the moment the action runs, so edits made while the request is under way
    // do not change what is sent or what the check looks for. The inner coroutine again gets its
    // data as parameters.
    auto action = [this, draft]() -> QCoro::Task<void> {
        return [](KnowledgeBaseScreen *self, UploadDraft sent) -> QCoro::Task<void> {
            // Saved when the list now holds more documents of this title than it showed before.
            auto titled = [title = sent.title](const Records &documents) {
                // Titles may repeat, so finding one proves nothing and the matches are counted.
                // With one document of this title listed before, a count of 2 shows the save and a
                // count of 1 does not.
                return std::count_if(documents.begin(), documents.end(),
                                     [&title](const json::object &d) { return textOf(d, "title") == title; });
            };
            WriteCheck check;
            check.what = QStringLiteral("the document");
            // The count before is taken here, as the check is built and before anything is sent.
            // Taken later, it could already include the new document.
            check.find = [self, titled, before = titled(*self->m_documents)]() -> QCoro::Task<std::optional<bool>> {
                return [](KnowledgeBaseScreen *self, decltype(titled) count, qsizetype before) -> QCoro::Task<std::optional<bool>> {
                    // Reads the list directly instead of through _load, which returns no records
                    // and drops its answer when a newer load overtakes it.
                    auto reading = guarded(self, self->call(QStringLiteral("GET"), "/api/admin/kb/documents"));
                    const Records now = rows(co_await std::move(reading));
                    // Started without waiting, so the screen catches up whatever this check
                    // answers.
                    spawn(self, self->_load());
                    co_return count(now) > before;
                }(self, titled, before);
            };
            auto sending = guarded(self, self->run([self, sent]() -> QCoro::Task<void> {
                if (!sent.textMode) {
                    // The action is enabled as soon as a file is chosen, even if its bytes are
                    // missing, so this is tested here, before any request is made.
                    if (!sent.file || !sent.file->bytes)
                        throw std::runtime_error("Could not read the chosen file");
                    // A multipart body can only be read with a content type that names its
                    // boundary, so both come from cdsrules and have to change together.
                    const QByteArray multipart = cdsrules::kbUploadBody(sent.title, sent.departmentId, sent.file->name, *sent.file->bytes);
                    co_await self->api()->sendRaw(ApiPath("/api/admin/kb/documents/upload"), multipart, cdsrules::kbContentType());
                } else {
                    // An empty department is passed as no value, not as an empty text that would
                    // look like an id.
                    const json::object body = jobject({{"title", sent.title}, {"content", sent.content},
                                                       {"departmentId", sent.departmentId.isEmpty() ? std::optional<QString>() : std::optional<QString>(sent.departmentId)}});
                    co_await self->call(QStringLiteral("POST"), "/api/admin/kb/documents", json::value(body));
                }
            }, QStringLiteral("Document uploaded successfully"), check));
            if (!co_await std::move(sending))
                co_return;
            auto reload = guarded(self, self->_load());
            co_await std::move(reload);
        }(this, *draft);
    };
    DialogOptions options;
    options.width = 520;
    // Weighed again on each redraw. A title alone is not enough: with text mode on and no content
    // it answers false, and switching to file mode with a file already chosen makes it true.
    options.enabled = [draft] {
        if (draft->title.isEmpty())
            return false;
        return draft->textMode ? !draft->content.isEmpty() : draft->file.has_value();
    };
    auto asking = guarded(this, dialog(QStringLiteral("Upload Document"), keptBody(body, redraw), QStringLiteral("Upload"), action, options));
    co_await std::move(asking);
}
