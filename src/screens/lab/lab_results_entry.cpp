/*
 * Lets staff type, store and complete the results of one lab order in a dialog. The entries are
 * JSON objects held in a shared form: the builder draws cards from them, the handlers write back
 * into them by position, and post() sends them. Save stores the form as a partial result and
 * leaves the order open, while the dialog's main action completes the order, marks it as
 * completing in the list and then reloads. Text fields are made once and reused across redraws,
 * whereas the other widgets are built again from the entries. When it has to be checked whether a
 * completion arrived, the order's status is read from the server.
 */
#include "screens/lab/lab_screen.h"

#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/number_input.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/lab/lab_rules.h"
#include "screens/lab/lab_screen_parts.h"

#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using namespace LabRules;
using namespace labparts;

namespace {

// The room of a result's flag badge, whatever the flag says.
constexpr int kFlagWidth = 84;

// Unknown and empty flags fall through to green, the same tone as NORMAL.
KitColors::Tone flagTone(const QString &flag)
{
    if (flag == QLatin1String("LOW"))
        return KitColors::Tones::amber;
    if (flag == QLatin1String("HIGH"))
        return KitColors::Tones::red;
    if (flag == QLatin1String("CRITICAL"))
        return KitColors::Tones::critical;
    return KitColors::Tones::green;
}

// The empty first key stands for "no result yet". It has to stay first, because the parameter rows
// reword it through index 0.
const Options kQualitative = {{QString(), QStringLiteral("Select result")},
                              {QStringLiteral("NEGATIVE"), QStringLiteral("Negative")},
                              {QStringLiteral("POSITIVE"), QStringLiteral("Positive")},
                              {QStringLiteral("BORDERLINE"), QStringLiteral("Borderline")}};

// A numeric result that does not read as a plain number; a range that starts below zero allows a
// negative result.
std::optional<QString> resultProblem(const json::object &result, const QString &name)
{
    // Only numeric results are checked here; text and qualitative ones pass whatever they hold.
    if (J(result)["resultType"].str() != QLatin1String("NUMERIC"))
        return std::nullopt;
    // Only the first character after trimming counts: "-2-2" allows a negative result, while
    // "12-16" does not, although it holds a minus sign too.
    const bool belowZero = J(result)["referenceRange"].str().trimmed().startsWith(QLatin1Char('-'));
    return numberProblem(J(result)["result"].str(), {.field = name, .decimals = 4, .negative = belowZero, .digits = 9});
}

// The first result of the entries (a panel's parameters included) that is typed wrongly.
std::optional<QString> entriesProblem(const Records &entries)
{
    // Goes in the order the cards are shown, and within a panel in the order of its rows, so the
    // message names the topmost problem.
    for (const json::object &entry : entries) {
        const QString test = J(entry)["testName"].str();
        if (auto wrong = resultProblem(entry, test))
            return wrong;
        // A single test has no parameter array and is done after the check of its own result.
        const json::value *params = J(entry)["parameters"].value();
        if (!params || !params->is_array())
            continue;
        // Items that are not objects are passed over, as the dialog draws no row for them. The
        // name joins test and parameter, as in "Panel · Parameter", so the message points to one
        // row.
        for (const json::value &param : params->get_array())
            if (param.is_object())
                if (auto wrong = resultProblem(param.get_object(), test + QStringLiteral(" · ") + J(param.get_object())["name"].str()))
                    return wrong;
    }
    return std::nullopt;
}

} // namespace

// Opens the dialog and lasts until it is finished with. Given `keep` or `keepNotes`, it starts
// from those instead of from the order, each independently of the other. The arguments are taken
// by value because the coroutine goes on using them after its caller has moved on.
QCoro::Task<void> LabScreen::enterResults(json::object order, std::optional<Records> keep, std::optional<QString> keepNotes)
{
    // The state of one dialog, shared by the builder, the handlers and both ways of sending. The
    // entries are what gets sent; the fields are only their editors. A QPointer turns null when
    // its widget is deleted, and the field is then made again.
    struct EntryForm
    {
        // Handlers find their entry by its position, so nothing may be inserted, removed or
        // reordered while the dialog lives.
        Records entries;
        // One field per entry and field for the dialog's life, so a redraw keeps the cursor.
        QHash<QString, QPointer<TextField>> fields;
        // Null until the first build, and again once the dialog's widgets are gone; initialNotes
        // stands in for it then.
        QPointer<TextField> notes;
        QString initialNotes;
    };
    auto form = std::make_shared<EntryForm>();
    if (keep) {
        form->entries = *keep;
    } else {
        // The entries have to be built first, since restoreEntries() works on that list, with the
        // order as its source.
        form->entries = buildEntries(order, m_catalogue, m_panels);
        restoreEntries(form->entries, order);
    }
    if (keepNotes) {
        form->initialNotes = *keepNotes;
    } else {
        // The notes are read from the order's first result only.
        const J first = J(order)["results"].at(0);
        form->initialNotes = first["additionalNotes"].str();
    }
    const QString orderId = text(order, "id");
    const QPointer<LabScreen> self(this);

    // Sends the whole form, as a stored part or as the completion, and gives whether that
    // succeeded. The body is put together once, before the request, so edits made while it is
    // under way are not in it.
    const auto post = [self, form, orderId](bool partial) -> QCoro::Task<bool> {
        json::array entries;
        for (const json::object &e : form->entries)
            entries.push_back(e);
        // Notes of nothing but spaces become empty by trimming and are sent as null, not as an
        // empty text.
        const QString notes = (form->notes ? form->notes->text() : form->initialNotes).trimmed();
        json::object body{{"resultJson", std::move(entries)},
                          {"additionalNotes", notes.isEmpty() ? json::value(nullptr) : json::value_from(notes)}};
        if (partial)
            body["partial"] = true;
        // A completion is told by the order's status; a stored part leaves nothing the list shows.
        WriteCheck check;
        if (!partial)
            check = {.what = QStringLiteral("the result"),
                     .find = [self, orderId] { return self->findCompleted(orderId); }};
        return self->run([self, orderId, body]() -> QCoro::Task<void> {
            co_await self->call(QStringLiteral("POST"), ApiPath("/api/lab-orders/{}/results", orderId), json::value(body));
        }, partial ? QStringLiteral("Result stored. Continue with remaining tests.")
                   : QStringLiteral("Order completed — results saved"), check);
    };

    // Gives the field kept under the key, making it on first use. For a field that exists, `value`
    // and `options` are ignored: its own text stands. Code that changes an entry's text by itself
    // must therefore set the field's text as well, as "Fill Normal" does.
    const auto field = [this, form](const QString &key, const QString &value, TfOptions options) {
        QPointer<TextField> &kept = form->fields[key];
        if (!kept) {
            // The starting text is set before the handler listens: it is no edit.
            std::function<void(const QString &)> onChanged = std::move(options.onChanged);
            // Cleared so that tf() gets no handler to connect; the state of a moved-from
            // std::function is not specified, so the move alone would not ensure it.
            options.onChanged = nullptr;
            kept = tf(options);
            kept->setText(value);
            if (QLineEdit *line = kept->lineEdit())
                line->setCursorPosition(0); // a long range shows its start, not its end
            kept->setObjectName(QStringLiteral("field:") + key);
            // The field is also the context object, so the connection ends with it.
            QObject::connect(kept.data(), &TextField::textChanged, kept.data(), std::move(onChanged));
        }
        return kept.data();
    };

    // Trimming removes the joining space when the first or the last name is empty.
    const QString patientName = (J(order)["patient"]["firstName"].str() + QLatin1Char(' ')
                                 + J(order)["patient"]["lastName"].str()).trimmed();

    // Runs at each redraw and returns a new body. Kept text fields move into the new layouts with
    // their text, while lists, badges and captions are made again from the entries. A handler that
    // changes something shown elsewhere therefore has to store its values before it calls
    // redraw().
    auto builder = [this, form, field, post, patientName, self](std::function<void()> redraw) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("resultEntry"));
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(kitText(patientName, TextRole::Hint));
        for (int i = 0; i < int(form->entries.size()); ++i) {
            // This reference serves the build only. The handlers capture the position and look the
            // entry up again when they run.
            const json::object &entry = form->entries[size_t(i)];
            const QString key = QString::number(i);
            const bool panel = J(entry)["isPanel"].flag();
            const QString type = J(entry)["resultType"].str();
            auto *card = new QWidget;
            auto *cardLayout = new QVBoxLayout(card);
            cardLayout->setSpacing(8);
            const QString name = J(entry)["testName"].str();
            // The panel mark is tested before the type, so a panel is labelled by its parameter
            // count, as in "Panel · 12 params". A type that is neither qualitative nor numeric
            // counts as text.
            QString typeLabel = panel ? QStringLiteral("Panel · ") + QString::number(J(entry)["parameters"].size())
                                            + QStringLiteral(" params")
                                : type == QLatin1String("QUALITATIVE") ? QStringLiteral("Qualitative")
                                : type == QLatin1String("NUMERIC")     ? QStringLiteral("Numeric")
                                                                       : QStringLiteral("Text");
            QPushButton *save = btn(QStringLiteral("Save"), [self, form, i, post] {
                // The button lives in the dialog, which goes with the screen.
                if (!entryHasResult(form->entries[size_t(i)])) {
                    self->toast(QStringLiteral("Enter a result before saving this test"));
                    return;
                }
                // The whole form is checked, not just this card, because a partial store sends all
                // the entries. A mistyped number in another card holds this one back too.
                if (const std::optional<QString> wrong = entriesProblem(form->entries)) {
                    self->toast(*wrong);
                    return;
                }
                // A coroutine lambda reaches its captures through its closure object, which has to
                // outlive it. The button and its handler can go in a redraw while the request is
                // pending, so a copy of post is passed as a parameter and lives in the wrapper's
                // own frame.
                spawn(self, [](std::function<QCoro::Task<bool>(bool)> send) -> QCoro::Task<void> {
                    co_await send(true);
                }(post));
            }, BtnOptions{.icon = KitIcons::icon(Icon::Check, KitColors::ink)});
            save->setObjectName(QStringLiteral("save:") + key);
            // A test without a name is titled by its place, counted from 1: the first card reads
            // "Test 1".
            QLabel *title = kitText(name.isEmpty() ? QStringLiteral("Test ") + QString::number(i + 1) : name, TextRole::CardTitle);
            auto *head = new QHBoxLayout;
            head->addWidget(title);
            head->addWidget(webBadge(typeLabel, KitColors::Tones::grey.bg, KitColors::Tones::grey.fg, false));
            head->addStretch();
            head->addWidget(save);
            cardLayout->addLayout(head);

            Options specimens;
            for (const QString &s : specimenTypes())
                specimens.append({s, s});
            // Needs no redraw, as nothing else in the card depends on the specimen. An empty
            // choice leaves the stored one in place.
            QComboBox *specimen = dd(J(entry)["specimenType"].str(), specimens, [form, i](std::optional<QString> v) {
                if (v)
                    form->entries[size_t(i)]["specimenType"] = json::value_from(*v);
            });
            specimen->setFixedWidth(200);
            specimen->setObjectName(QStringLiteral("specimen:") + key);
            cardLayout->addWidget(row({kitText(QStringLiteral("Specimen:"), TextRole::Hint), specimen}));

            if (!panel) {
                if (type == QLatin1String("QUALITATIVE")) {
                    // Result and flag are stored together before the redraw, since the flag list
                    // further down is built from the entry. No choice is stored as an empty text,
                    // and the flag is then the one qualitativeFlag() gives for that.
                    QComboBox *choice = dd(J(entry)["result"].str(), kQualitative, [form, i, redraw](std::optional<QString> v) {
                        json::object &e = form->entries[size_t(i)];
                        e["result"] = json::value_from(v.value_or(QString()));
                        e["flag"] = json::value_from(qualitativeFlag(v.value_or(QString())));
                        redraw();
                    });
                    choice->setObjectName(QStringLiteral("result:") + key);
                    cardLayout->addWidget(choice);
                } else {
                    // All types other than qualitative share this field: a numeric one gets a
                    // single line and number input, the rest two lines of free text.
                    const bool numeric = type == QLatin1String("NUMERIC");
                    TextField *result = field(QStringLiteral("result:") + key, J(entry)["result"].str(),
                                              TfOptions{.hint = numeric ? QStringLiteral("e.g. 12.5") : QStringLiteral("Enter result…"),
                                                        .lines = numeric ? 1 : 2, .number = numeric,
                                                        .onChanged = [form, i, numeric, redraw](const QString &value) {
                                                            json::object &e = form->entries[size_t(i)];
                                                            e["result"] = json::value_from(value);
                                                            // The flag is judged only when the text reads as a
                                                            // number and flag() can answer for the range;
                                                            // otherwise it stays as it is. The range comes from
                                                            // the entry at that moment, so one typed by hand
                                                            // counts here.
                                                            if (numeric) {
                                                                if (const auto x = readNumber(value)) {
                                                                    if (const auto f = flag(J(e)["referenceRange"].str(), *x))
                                                                        e["flag"] = json::value_from(*f);
                                                                }
                                                            }
                                                            redraw();
                                                        }});
                    cardLayout->addWidget(result);
                }
                // A typed unit is no longer the catalogue's, so its mark is taken off. The "AUTO"
                // in the caption is read from that mark when the card is next built.
                TextField *unitField = field(QStringLiteral("unit:") + key, J(entry)["unit"].str(),
                                             TfOptions{.hint = QStringLiteral("N/A"), .onChanged = [form, i](const QString &v) {
                                                 form->entries[size_t(i)]["unit"] = json::value_from(v);
                                                 form->entries[size_t(i)]["unitFromCatalog"] = false;
                                             }});
                // Works like the unit. The new range is used for judging the next time the result
                // changes.
                TextField *rangeField = field(QStringLiteral("range:") + key, J(entry)["referenceRange"].str(),
                                              TfOptions{.hint = QStringLiteral("e.g. 12-16"), .onChanged = [form, i](const QString &v) {
                                                  form->entries[size_t(i)]["referenceRange"] = json::value_from(v);
                                                  form->entries[size_t(i)]["rangeFromCatalog"] = false;
                                              }});
                // Sets the flag by hand. It holds until a later change of the result yields a flag
                // of its own.
                QComboBox *flagList = dd(J(entry)["flag"].str(),
                                         {{QStringLiteral("NORMAL"), QStringLiteral("NORMAL")},
                                          {QStringLiteral("LOW"), QStringLiteral("LOW")},
                                          {QStringLiteral("HIGH"), QStringLiteral("HIGH")},
                                          {QStringLiteral("CRITICAL"), QStringLiteral("CRITICAL")}},
                                         [form, i](std::optional<QString> v) {
                                             if (v)
                                                 form->entries[size_t(i)]["flag"] = json::value_from(*v);
                                         });
                flagList->setFixedWidth(130);
                flagList->setObjectName(QStringLiteral("flag:") + key);
                auto *unitBox = new QVBoxLayout;
                unitBox->addWidget(kitText(QStringLiteral("Unit") + (J(entry)["unitFromCatalog"].flag() ? QStringLiteral("  AUTO") : QString()),
                                           TextRole::Note));
                unitBox->addWidget(unitField);
                auto *rangeBox = new QVBoxLayout;
                rangeBox->addWidget(kitText(QStringLiteral("Reference Range")
                                                + (J(entry)["rangeFromCatalog"].flag() ? QStringLiteral("  AUTO") : QString()),
                                            TextRole::Note));
                rangeBox->addWidget(rangeField);
                auto *flagBox = new QVBoxLayout;
                flagBox->addWidget(kitText(QStringLiteral("Flag"), TextRole::Note));
                flagBox->addWidget(flagList);
                auto *under = new QHBoxLayout;
                under->addLayout(unitBox, 1);
                under->addLayout(rangeBox, 1);
                under->addLayout(flagBox);
                cardLayout->addLayout(under);
            } else {
                // Copies the reference range into the result of text parameters that are still
                // blank: a range "Clear" becomes the result "Clear". A result already typed is
                // kept. Numeric parameters are left alone, since a range such as "12-16" is no
                // number.
                QPushButton *fill = btn(QStringLiteral("↓ Fill Normal"), [form, i, redraw] {
                    json::object &e = form->entries[size_t(i)];
                    // if_contains() gives null for a missing key, where operator[] would add the
                    // key to the entry.
                    json::value *params = e.if_contains("parameters");
                    if (!params || !params->is_array())
                        return;
                    int p = 0;
                    for (json::value &pv : params->get_array()) {
                        // Counted before the check below, so skipped items use up a number too.
                        // The builder counts the same way, and the field keys made from it match.
                        const int position = p++;
                        if (!pv.is_object())
                            continue;
                        json::object &param = pv.get_object();
                        const QString range = J(param)["referenceRange"].str();
                        if (J(param)["resultType"].str() == QLatin1String("TEXT") && J(param)["result"].str().trimmed().isEmpty()
                            && !range.isEmpty()) {
                            param["result"] = json::value_from(range);
                            // The existing field has to be told, because field() does not apply a
                            // new starting value to it and it would go on showing a blank.
                            if (TextField *kept = form->fields.value(QStringLiteral("p:%1:%2:result").arg(i).arg(position))) {
                                kept->setText(range); // its change handler sets the same value again
                                if (QLineEdit *line = kept->lineEdit())
                                    line->setCursorPosition(0);
                            }
                        }
                    }
                    redraw();
                });
                fill->setObjectName(QStringLiteral("fillNormal:") + key);
                auto *fillRow = new QHBoxLayout;
                fillRow->addStretch();
                fillRow->addWidget(fill);
                cardLayout->addLayout(fillRow);

                // A panel whose parameters are missing or not an array is drawn with its head and
                // no rows.
                const json::value *params = jf(entry, "parameters");
                const int count = params && params->is_array() ? int(params->get_array().size()) : 0;
                for (int p = 0; p < count; ++p) {
                    const json::value &pv = params->get_array().at(size_t(p));
                    if (!pv.is_object())
                        continue;
                    const json::object &param = pv.get_object();
                    // For the fourth parameter of the first entry this is "p:0:3:", to which
                    // "result", "unit", "range" or "flag" is added. The leading "p:" keeps these
                    // keys apart from a single test's, such as "result:0".
                    const QString pkey = QStringLiteral("p:%1:%2:").arg(i).arg(p);
                    const QString ptype = J(param)["resultType"].str();
                    // setP: the value under the key, the flag from the rules for a numeric result.
                    const auto setP = [form, i, p, redraw](const char *k, const QString &value) {
                        json::value &target = form->entries[size_t(i)]["parameters"].as_array().at(size_t(p));
                        json::object &par = target.as_object();
                        par[k] = json::value_from(value);
                        // Wrapped in QLatin1String to compare the characters; comparing `k` with a
                        // literal directly would compare addresses.
                        if (QLatin1String(k) == QLatin1String("result") && J(par)["resultType"].str() == QLatin1String("NUMERIC")) {
                            const QString range = J(par)["referenceRange"].str();
                            // Without a readable number or a range there is nothing to judge by,
                            // and the flag stays as it is.
                            if (const auto x = readNumber(value); x && !range.isEmpty()) {
                                if (const auto f = flag(range, *x))
                                    par["flag"] = json::value_from(*f);
                            }
                        }
                        redraw();
                    };
                    auto *line = new QHBoxLayout;
                    QLabel *pname = kitText(J(param)["name"].str(), TextRole::Value);
                    pname->setFixedWidth(130);
                    pname->setWordWrap(true);
                    line->addWidget(pname);
                    auto *resultBox = new QVBoxLayout;
                    if (ptype == QLatin1String("QUALITATIVE")) {
                        // A copy, so the shorter wording for the narrow row does not reach the
                        // list shared with single tests.
                        Options choices = kQualitative;
                        choices[0].second = QStringLiteral("Select");
                        // Does not go through setP, because this flag follows from the chosen word
                        // and not from a range.
                        QComboBox *choice = dd(J(param)["result"].str(), choices, [form, i, p, redraw](std::optional<QString> v) {
                            json::object &par = form->entries[size_t(i)]["parameters"].as_array().at(size_t(p)).as_object();
                            par["result"] = json::value_from(v.value_or(QString()));
                            par["flag"] = json::value_from(qualitativeFlag(v.value_or(QString())));
                            redraw();
                        });
                        choice->setObjectName(pkey + QStringLiteral("result"));
                        resultBox->addWidget(choice);
                    } else {
                        TextField *result = field(pkey + QStringLiteral("result"), J(param)["result"].str(),
                                                  TfOptions{.hint = QStringLiteral("Result"),
                                                            .number = ptype == QLatin1String("NUMERIC"),
                                                            .onChanged = [setP](const QString &v) { setP("result", v); }});
                        resultBox->addWidget(result);
                        // Only text parameters get quick choices, which chips() draws from the
                        // reference range; with none, the row of buttons is left out.
                        const QStringList quick = ptype == QLatin1String("TEXT") ? chips(J(param)["referenceRange"].str()) : QStringList();
                        if (!quick.isEmpty()) {
                            auto *chipRow = new QWidget;
                            auto *flow = new FlowLayout(chipRow, 4, 4);
                            for (const QString &c : quick) {
                                auto *chip = new Chip(c);
                                // A click only writes its text into the field, so the chip acts as
                                // a plain button and does not stay pressed.
                                chip->setCheckable(false);
                                // Setting the field's text, rather than the entry, keeps the two
                                // in step, since the field's change handler stores the value. The
                                // QPointer covers a field deleted before the chip is clicked.
                                QObject::connect(chip, &QPushButton::clicked, chip, [result = QPointer<TextField>(result), c] {
                                    if (result)
                                        result->setText(c); // goes through setP by its change
                                });
                                flow->addWidget(chip);
                            }
                            resultBox->addWidget(chipRow);
                        }
                    }
                    line->addLayout(resultBox, 1);
                    // Unit and range are stored without a redraw, and unlike a single test's they
                    // carry no catalogue mark to take off.
                    TextField *punit = field(pkey + QStringLiteral("unit"), J(param)["unit"].str(),
                                             TfOptions{.hint = QStringLiteral("Unit"), .onChanged = [form, i, p](const QString &v) {
                                                 form->entries[size_t(i)]["parameters"].as_array().at(size_t(p)).as_object()["unit"] = json::value_from(v);
                                             }, .width = 90});
                    TextField *prange = field(pkey + QStringLiteral("range"), J(param)["referenceRange"].str(),
                                              TfOptions{.hint = QStringLiteral("Range"), .onChanged = [form, i, p](const QString &v) {
                                                  form->entries[size_t(i)]["parameters"].as_array().at(size_t(p)).as_object()["referenceRange"] = json::value_from(v);
                                              }, .width = 130});
                    line->addWidget(punit, 0, Qt::AlignTop);
                    line->addWidget(prange, 0, Qt::AlignTop);
                    // The flag shows once there is a result to judge; its place keeps one width
                    // so the fields beside it stay put while values are typed.
                    const QString pflag = J(param)["result"].str().trimmed().isEmpty() ? QString() : J(param)["flag"].str();
                    QLabel *badge = nullptr;
                    if (pflag.isEmpty()) {
                        badge = kitText(QString(), TextRole::Note);
                    } else {
                        const KitColors::Tone tone = flagTone(pflag);
                        badge = webBadge(pflag, tone.bg, tone.fg, false);
                        badge->setAlignment(Qt::AlignCenter);
                    }
                    badge->setFixedWidth(kFlagWidth);
                    badge->setObjectName(pkey + QStringLiteral("flag"));
                    line->addWidget(badge, 0, Qt::AlignTop);
                    cardLayout->addLayout(line);
                }
            }
            layout->addWidget(webCard(card, 12));
        }
        layout->addWidget(kitText(QStringLiteral("Additional Notes"), TextRole::Caption));
        // Made once and reused like the other fields, but without a change handler: its text is
        // read when the form is sent.
        if (!form->notes) {
            form->notes = tf(TfOptions{.hint = QStringLiteral("Any further observations, comments, or instructions regarding these results..."),
                                       .lines = 3});
            form->notes->setText(form->initialNotes);
            form->notes->setObjectName(QStringLiteral("resultNotes"));
        }
        layout->addWidget(form->notes);
        // The same check that decides whether the order can be completed, shown as text so that a
        // disabled button is explained.
        if (const std::optional<QString> wrong = entriesProblem(form->entries)) {
            QLabel *problem = kitText(*wrong, TextRole::Error);
            problem->setObjectName(QStringLiteral("resultProblem"));
            problem->setWordWrap(true);
            layout->addWidget(problem);
        }
        return body;
    };

    // Sends the whole form as the completion. The order is marked as completing before the
    // request; success keeps the mark through the reload, and failure takes it back.
    auto complete = [self, form, post, order, orderId]() -> QCoro::Task<void> {
        // Started only while the screen is shown (a dialog's action, or its own button).
        // One completion at a time: the order offers no step until the reload shows it completed.
        std::optional<BusyGuard::Hold> hold = self->m_posting[orderId].tryHold();
        // A second start for the same order, while the first is still being sent, ends here
        // without sending anything.
        if (!hold)
            co_return;
        // The set and its changed mark are both updated before refresh(), so the redrawn list
        // already reflects them.
        self->m_completing.insert(orderId);
        self->m_completingChanged = true;
        self->refresh();
        // The notes are copied out of their widget before the wait, since the widget may be gone
        // when the answer comes. A dialog built again from this form starts its notes field from
        // the copy.
        const QString notes = form->notes ? form->notes->text() : form->initialNotes;
        form->initialNotes = notes;
        auto sent = guarded(self, post(false));
        const bool ok = co_await std::move(sent);
        // Released once the answer is in, so after a failure the same order can be sent again.
        hold.reset();
        if (ok) {
            // Its entry in m_completing keeps the step away until this reload shows it completed.
            co_await self->load();
            co_return;
        }
        // Undoes the mark set before sending, so the list can offer the step again.
        self->m_completing.remove(orderId);
        self->m_completingChanged = true;
        self->refresh();
        // Nothing typed is lost: the kit opens the same dialog again with its entries and notes.
    };

    // Completing asks more than Save does: Save needs a result in its own card, while this needs
    // each entry to count as filled. In both cases no number may be mistyped.
    auto shown = guarded(this, dialog(QStringLiteral("Enter Lab Results"), builder, QStringLiteral("Complete Order"), complete,
                                      DialogOptions{.enabled = [form] {
                                                        for (const json::object &e : form->entries) {
                                                            if (entryEmpty(e))
                                                                return false;
                                                        }
                                                        // An empty optional means no problem was found, so
                                                        // the negation turns it into "may complete".
                                                        return !entriesProblem(form->entries);
                                                    },
                                                    .width = 640}));
    co_await std::move(shown);
}

// Tells from a fresh read whether the order's completion was stored: true if its status is
// COMPLETED, false for another status, and no value if the order is not in the list. The read
// covers the current site when one is set.
QCoro::Task<std::optional<bool>> LabScreen::findCompleted(QString orderId)
{
    // Read here rather than through load(): a failed read must not be taken for the list as it was.
    auto asked = guarded(this, call(QStringLiteral("GET"), "/api/lab-orders", Query().addIfSet(QStringLiteral("site_id"), m_siteId)));
    const Records orders = rows(co_await std::move(asked));
    // Started on its own, so the list on the screen is brought up to date as well while the answer
    // here does not wait for it.
    spawn(this, load());
    // The id decides, and the search ends at the first order that has it.
    for (const json::object &order : orders)
        if (text(order, "id") == orderId)
            co_return text(order, "status") == QLatin1String("COMPLETED");
    // Gone from the list shown: it cannot be told from here.
    co_return std::nullopt;
}
