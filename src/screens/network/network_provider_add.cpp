// "Add partner provider": the relationship to the institution decides which of site, parent
// hospital and type the form asks for and which of them the create sends. The form stays open
// while the create runs and keeps everything when it is refused; a refusal for a name that
// already exists offers to open that record.
#include "screens/network/network_provider_add.h"

#include "core/api/desktop_api.h"
#include "core/api/form_query.h"
#include "core/json_view.h"
#include "kit/action_dialog.h"
#include "kit/columns.h"
#include "kit/look.h"
#include "kit/network_kit.h"
#include "kit/palette.h"
#include "kit/web_ui.h"
#include "screens/network/network_parts.h"
#include "screens/network/network_rules.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Network;

namespace {

// One instance lives behind a shared_ptr that the dialog's callbacks and the coroutines copy, so
// the entries and the outcome of a create survive the widgets being rebuilt and any wait on the
// network.
struct AddForm
{
    // The dropdown handlers and the legal name's change handler write here at once; trading name,
    // email and notes arrive when readFields runs at the start of a create.
    NewProvider values;
    // Either handed in by the caller of addProvider or fetched there. It supplies the
    // institution's name, the sites, the hospitals and the required credentials, and
    // newProviderBody reads it as well.
    json::object context;
    std::optional<QString> duplicate; // the message of a create refused for a name in use
    // Empty until postProvider takes the id from the reply or findCreated takes it from the list;
    // addProvider opens a record only when this is filled.
    QString createdId;
    bool finding = false;             // "Open existing record" is looking
    std::function<void(QString)> open;
    QPointer<QWidget> keeper;         // holds the text fields between two drawings
    TextField *legal = nullptr;
    TextField *trading = nullptr;
    TextField *email = nullptr;
    TextField *notes = nullptr;
    // Empty until the dialog asks for its body for the first time, so code that can run earlier
    // has to test it before calling.
    std::function<void()> redraw;
    std::function<void()> close;
};

QLabel *note(const QString &text, const char *name = nullptr)
{
    QLabel *label = kitText(text, TextRole::Hint);
    label->setWordWrap(true);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// HOSPITAL and OWNED have their own wording; any other relationship, EXTERNAL included, falls
// through to the legal entity label.
QString nameLabel(const QString &relationship)
{
    if (relationship == QLatin1String("HOSPITAL"))
        return QStringLiteral("Hospital legal name *");
    if (relationship == QLatin1String("OWNED"))
        return QStringLiteral("Department or service name *");
    return QStringLiteral("Legal entity name *");
}

// The providers listed under `name` in the organisation in scope (the list's own search).
QCoro::Task<Records> providersNamed(WebKit *host, QString name)
{
    // The name goes through formEncoded because it is free text: a character such as & or a space
    // would otherwise break the query string.
    const QString path = QStringLiteral("/api/network/providers?") + QString::fromLatin1(formEncoded(Query{{QStringLiteral("q"), name}}));
    auto reading = guarded(host->screen(), host->api()->sendBytes(ApiPath(NetScope::q(path))));
    const QByteArray bytes = co_await std::move(reading);
    co_return jl(jsonDecodeBytes(bytes));
}

// Leaves the new id in the shared form instead of returning it, so findCreated can fill the same
// place when this reply is lost. The shared_ptr parameter keeps the form alive while the request
// is under way.
QCoro::Task<void> postProvider(WebKit *host, json::object body, std::shared_ptr<AddForm> form)
{
    auto sending = host->call(QStringLiteral("POST"), ApiPath(QStringLiteral("/api/network/providers")), json::value(std::move(body)));
    const json::object reply = co_await std::move(sending);
    form->createdId = J(reply)["id"].str();
}

// After a create whose answer did not arrive: the provider of that name, when the list has it.
QCoro::Task<std::optional<bool>> findCreated(WebKit *host, std::shared_ptr<AddForm> form)
{
    // Uses the name stored by readFields just before the body was built, trimmed for the search
    // and for the comparison alike.
    const QString name = form->values.legalName.trimmed();
    auto reading = providersNamed(host, name);
    const Records rows = co_await std::move(reading);
    const std::optional<QString> id = existingProviderId(rows, name);
    // An answer of false means the list was read and held no match; true comes only after
    // createdId is set, so the caller can open the record as if the reply had arrived.
    if (!id)
        co_return false;
    form->createdId = *id;
    co_return true;
}

// Needs the four text fields to be alive, so it is called before the create first waits.
void readFields(AddForm &form)
{
    form.values.legalName = form.legal->text();
    form.values.tradingName = form.trading->text();
    form.values.email = form.email->text();
    form.values.notes = form.notes->text();
}

// Returns true once the create is done, and false for a refusal or any other ending; on false the
// entries in the form are left as they are.
QCoro::Task<bool> createProvider(WebKit *host, std::shared_ptr<AddForm> form)
{
    // Must come before newProviderBody, which works from the stored values; without it the trading
    // name, email and notes typed by the user would be missing from the request.
    readFields(*form);
    json::object body = newProviderBody(form->values, form->context);
    WriteCheck check;
    check.what = QStringLiteral("the provider");
    check.find = [host, form] { return findCreated(host, form); };
    // The lambda holds its own copy of the body and copies it again for postProvider, so what is
    // sent is what was built above, even if the form is edited meanwhile.
    auto running = runQuietly(*host, [host, body, form] { return postProvider(host, body, form); }, std::move(check));
    const QuietOutcome got = co_await std::move(running);
    if (got.done) {
        host->toast(QStringLiteral("Provider created"));
        co_return true;
    }
    if (got.refusal) {
        // The wording of the refusal is the only sign of a duplicate, so it is matched in lower
        // case: "Name ALREADY in use" counts, "Name is required" does not. The stored message
        // makes addBody draw the notice the next time it runs.
        if (got.refusal->toLower().contains(QLatin1String("already")))
            form->duplicate = *got.refusal;
        host->toast(QStringLiteral("Could not create provider: ") + *got.refusal);
    }
    co_return false;
}

// "Open existing record": the refusal names no record, so the list is searched for the name; only
// one provider of exactly that name (ignoring case) is opened.
QCoro::Task<void> openExisting(WebKit *host, std::shared_ptr<AddForm> form)
{
    // A second click while the search is running does nothing, so one record cannot be opened
    // twice by impatient clicking.
    if (form->finding)
        co_return;
    form->finding = true;
    // Taken before the wait, so later typing cannot change which name is looked for and compared.
    const QString name = form->legal->text().trimmed();
    std::optional<QString> id;
    std::exception_ptr failure;
    try {
        auto reading = providersNamed(host, name);
        id = existingProviderId(co_await std::move(reading), name);
    } catch (const ScreenClosed &) {
        // Passed on untouched: with the screen gone there is nothing left to show a message on.
        throw;
    } catch (...) {
        // The failure is kept and reported below, so that the finding flag is cleared in one place
        // for success and failure alike and the button works again.
        failure = std::current_exception();
    }
    form->finding = false;
    if (failure) {
        host->toast(QStringLiteral("Error: ") + NetKit::err(failure));
        co_return;
    }
    if (!id) {
        host->toast(QStringLiteral("Could not find the existing record"));
        co_return;
    }
    // The dialog is closed before the record is opened. The id is held in a local, so it does not
    // depend on anything the dialog owns.
    if (form->close)
        form->close();
    if (form->open)
        form->open(*id);
}

// Runs for every drawing and builds a fresh widget tree from the stored values. The dropdowns are
// new each time, while the four text fields are the same objects moved from body to body.
QWidget *addBody(WebKit *host, const std::shared_ptr<AddForm> &kept)
{
    AddForm &form = *kept;
    // Takes the fields out of the previous body first. A Qt parent deletes its children, so fields
    // left there would be destroyed along with the old body, and their text with them.
    for (TextField *field : {form.legal, form.trading, form.email, form.notes})
        field->setParent(form.keeper);
    const NewProvider &v = form.values;
    // The summary and the credential list both use this type rather than v.type, so the two agree
    // with each other.
    const QString type = effectiveProviderType(v);
    const J ctx(form.context);

    QWidget *body = column(8);
    body->setObjectName(QStringLiteral("addProviderForm"));
    QVBoxLayout *layout = columnOf(body);
    layout->addWidget(note(QStringLiteral("Registers a marketplace profile under an existing institution. No new "
                                          "organisation and no separate subscription is created.")));
    QLabel *summary = kitText(QStringLiteral("Parent institution: ") + ctx["organization"]["name"].str() + QLatin1Char('\n')
                                  + QStringLiteral("Provider type: ") + providerTypeLabel(type) + QLatin1Char('\n')
                                  + QStringLiteral("Ownership: ") + ownershipLabel(v.relationship),
                              TextRole::Body);
    summary->setObjectName(QStringLiteral("addSummary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    Options relationships;
    for (const auto &[code, label] : ownershipChoices())
        relationships.append({code, label});
    // The values are changed before the redraw, because the redraw reads them to decide which
    // inputs appear. This choice also drops the duplicate notice; the site, parent and type
    // choices below leave it standing.
    QComboBox *relationship = host->dd(v.relationship, relationships, [kept](std::optional<QString> chosen) {
        chooseRelationship(kept->values, chosen);
        kept->duplicate.reset();
        kept->redraw();
    });
    relationship->setObjectName(QStringLiteral("relationship"));
    layout->addWidget(labelled(*host, QStringLiteral("Relationship to the institution *"), relationship));

    const bool institution = v.relationship == QLatin1String("HOSPITAL") || v.relationship == QLatin1String("OWNED");
    if (institution) {
        // An empty id stands for no site, and the handler stores the same empty string when the
        // dropdown reports no choice.
        Options sites{{QString(), QStringLiteral("No specific site")}};
        for (const json::object &site : ctx["sites"].objects())
            sites.append({J(site)["id"].str(), J(site)["name"].str()});
        QComboBox *site = host->dd(v.linkedSiteId, sites, [kept](std::optional<QString> chosen) {
            kept->values.linkedSiteId = chosen.value_or(QString());
            kept->redraw();
        });
        site->setObjectName(QStringLiteral("hospitalSite"));
        layout->addWidget(labelled(*host, QStringLiteral("Hospital site"), site));
    }
    if (isChildProvider(v)) {
        Options hospitals{{QString(), QStringLiteral("Choose the hospital…")}};
        for (const json::object &hospital : ctx["hospitals"].objects()) {
            const J h(hospital);
            hospitals.append({h["id"].str(), h["name"].str() + QStringLiteral(" (") + NetKit::friendly(h["networkStatus"].str()) + QLatin1Char(')')});
        }
        QComboBox *parent = host->dd(v.parentProviderId, hospitals, [kept](std::optional<QString> chosen) {
            kept->values.parentProviderId = chosen.value_or(QString());
            kept->redraw();
        });
        parent->setObjectName(QStringLiteral("parentHospital"));
        layout->addWidget(labelled(*host, QStringLiteral("Parent hospital *"), parent));
        // The placeholder is always the first entry, so a size of 1 means the context listed no
        // hospitals; with two hospitals the size is 3 and the hint is left out.
        if (hospitals.size() == 1)
            layout->addWidget(note(QStringLiteral("Register the hospital itself first; departments attach to it."), "noHospitals"));
    }
    const QStringList offered = typesOffered(v.relationship);
    if (!offered.isEmpty()) {
        // If the stored type is not among those offered, the first one is shown instead. With A
        // and B offered and C stored, the dropdown shows A, while values.type stays C until the
        // user picks something.
        const QString shown = offered.contains(v.type) ? v.type : offered.first();
        QComboBox *types = host->dd(shown, codeOptions(offered, providerTypeLabel), [kept](std::optional<QString> chosen) {
            // Unlike the site and parent handlers, an empty choice leaves the stored type as it
            // was.
            if (chosen)
                kept->values.type = *chosen;
            kept->redraw();
        });
        types->setObjectName(QStringLiteral("providerType"));
        layout->addWidget(labelled(*host,
                                   v.relationship == QLatin1String("EXTERNAL") ? QStringLiteral("Type *")
                                                                               : QStringLiteral("Department or service type *"),
                                   types));
    }
    // Adding the kept field to this layout gives it the new body as parent. Only the label follows
    // the relationship, so text already typed stays when the relationship changes.
    layout->addWidget(labelled(*host, nameLabel(v.relationship), form.legal));
    layout->addWidget(labelled(*host, QStringLiteral("Trading name"), form.trading));
    layout->addWidget(labelled(*host, QStringLiteral("Primary contact email"), form.email));
    layout->addWidget(labelled(*host, QStringLiteral("Administrator notes"), form.notes));

    QLabel *required = kitText(QStringLiteral("Required licences and credentials for ") + providerTypeLabel(type), TextRole::Value);
    required->setObjectName(QStringLiteral("requiredHeading"));
    required->setWordWrap(true);
    layout->addWidget(required);
    // Worked out again at every drawing, so the list follows a change of relationship or type.
    const QStringList credentials = requiredCredentialTypes(form.context, type);
    if (credentials.isEmpty())
        layout->addWidget(note(QStringLiteral("None configured."), "requiredCredential"));
    for (const QString &credential : credentials)
        layout->addWidget(note(QStringLiteral("• ") + credentialTypeLabel(credential), "requiredCredential"));
    layout->addWidget(note(QStringLiteral("Each department is checked against its own requirements. A licence is verified, "
                                          "and the profile activated, by VELTORA platform verification staff.")));

    if (form.duplicate) {
        QWidget *inner = column(8);
        QLabel *message = kitText(*form.duplicate, TextRole::Warn);
        message->setObjectName(QStringLiteral("duplicateMessage"));
        message->setWordWrap(true);
        columnOf(inner)->addWidget(message);
        // The search runs as a separate task tied to the screen, since a click handler cannot wait
        // for it; the captured pointer keeps the form alive until then.
        QPushButton *existing = host->btn(QStringLiteral("Open existing record"), [host, kept] { spawn(host->screen(), openExisting(host, kept)); });
        existing->setObjectName(QStringLiteral("openExisting"));
        columnOf(inner)->addWidget(existing, 0, Qt::AlignLeft);
        QFrame *box = webCard(inner, 10);
        box->setObjectName(QStringLiteral("duplicateNotice"));
        tintCard(box, KitColors::Tones::amber);
        layout->addWidget(box);
    }
    return body;
}

} // namespace

// Gets the context, runs the dialog, then reloads and opens the new record. Without a screen it
// does nothing, and without a context given it fetches one first. The reload and open callbacks
// may both be empty.
QCoro::Task<void> addProvider(WebKit *host, std::optional<json::object> context,
                              std::function<QCoro::Task<void>()> reload, std::function<void(QString id)> open)
{
    QWidget *screen = host->screen();
    if (!screen)
        co_return;
    auto form = std::make_shared<AddForm>();
    if (context) {
        form->context = std::move(*context);
    } else {
        try {
            auto fetching = guarded(screen, host->call(QStringLiteral("GET"), ApiPath(QStringLiteral("/api/network/provider-context"))));
            form->context = co_await std::move(fetching);
        } catch (const ScreenClosed &) {
            // Caught ahead of the general handler so that a closing screen ends the task instead
            // of being reported as a load error.
            throw;
        } catch (...) {
            host->toast(QStringLiteral("Error: ") + NetKit::err(std::current_exception()));
            // The dialog is not shown without a context, because its summary and choices are drawn
            // from it.
            co_return;
        }
    }
    // Copied, not moved, because open is used again after a successful create.
    form->open = open;
    // As a child of the screen it is destroyed with it, which is why the pointer is tested before
    // each deleteLater below.
    form->keeper = new QWidget(screen);
    // Hidden so that fields parked in it between drawings do not appear on the screen.
    form->keeper->hide();
    auto field = [&form](int lines, const char *name) {
        auto *f = new TextField(lines, form->keeper);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    form->legal = field(1, "legalName");
    form->trading = field(1, "tradingName");
    form->email = field(1, "contactEmail");
    form->notes = field(3, "adminNotes");
    // Each change of the legal name drops the notice and redraws, so "Create provider" follows it.
    QObject::connect(form->legal, &TextField::textChanged, form->keeper, [form](const QString &text) {
        // The stored name is updated before the redraw, as canCreateProvider judges the stored
        // values and not the text field.
        form->values.legalName = text;
        form->duplicate.reset();
        if (form->redraw)
            form->redraw();
    });

    HeldBody body = [host, form](std::function<void()> redraw, std::function<void()> close) {
        // Both callbacks are stored before addBody runs, so the handlers it wires up find them
        // ready.
        form->redraw = std::move(redraw);
        form->close = std::move(close);
        return addBody(host, form);
    };
    HeldAction create;
    create.label = QStringLiteral("Create provider");
    create.enabled = [form] { return canCreateProvider(form->values); };
    create.run = [host, form] { return createProvider(host, form); };
    ActionDialogOptions options;
    options.width = 560;
    bool created = false;
    try {
        auto showing = actionDialog(*host, QStringLiteral("Add partner provider"), std::move(body), {create}, options);
        created = co_await std::move(showing);
    } catch (...) {
        // Deleting the keeper also ends the text change connection made with it as context, and
        // with that the reference to the form which its lambda holds. The same is done below when
        // the dialog ends normally.
        if (form->keeper)
            form->keeper->deleteLater();
        throw;
    }
    if (form->keeper)
        form->keeper->deleteLater();
    if (!created)
        co_return;
    // The reload is awaited before the record is opened, so the caller's data is renewed first; if
    // the reload throws, the record is not opened.
    if (reload) {
        auto reloading = guarded(screen, reload());
        co_await std::move(reloading);
    }
    // With no id in hand, for example when the reply carried none, the reload still happens but
    // nothing is opened.
    if (open && !form->createdId.isEmpty())
        open(form->createdId);
}
