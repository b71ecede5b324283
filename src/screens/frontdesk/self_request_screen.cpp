// Walk-in requests. Rows are built once per line and keep their inputs: typing only refreshes the
// derived texts (quantity, price) and Submit, so a field never loses focus under the user's hands.
// Adding or removing a line, the patient and the kind rebuild their cards.
#include "screens/frontdesk/self_request_screen.h"

#include "core/api/desktop_api.h"
#include "kit/icons.h"
#include "kit/keep_focus.h"
#include "kit/list_row.h"
#include "kit/look.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/frontdesk/appointment_record.h"
#include "screens/frontdesk/staff_screen_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <array>
#include <limits>

namespace {

using namespace staffparts;


const QString kPharmacy = QStringLiteral("pharmacy");

// The switch names each kind and has no default; the return after it covers a value outside the
// enum, which gets an empty caption. The constructor turns the role's kinds into tab captions with
// it.
QString label(SelfRequestScreen::Kind kind)
{
    switch (kind) {
    case SelfRequestScreen::Kind::Pharmacy:
        return QStringLiteral("Pharmacy");
    case SelfRequestScreen::Kind::Lab:
        return QStringLiteral("Laboratory");
    case SelfRequestScreen::Kind::Radiology:
        return QStringLiteral("Radiology");
    }
    return {};
}


// Removes every item of a layout, deleting its widgets (not those kept by the screen, which are
// taken out first).
void clearLayout(QLayout *layout)
{
    // Taking item 0 until the layout answers null empties it without an index that would shift as
    // items leave. A nested layout is emptied first, since deleting a layout does not delete the
    // widgets it arranged.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            clearLayout(inner);
            delete inner; // a layout is its own item
            continue;
        }
        // The widget is null for a stretch or spacer, and deleting null does nothing. A real
        // widget is gone at once with its children, so a handler of a widget inside the layout has
        // to queue the rebuild instead of calling it directly.
        delete item->widget();
        delete item;
    }
}

// A kept input out of a card that is about to be rebuilt.
void keep(QWidget *input, QWidget *screen)
{
    // Giving the input a new parent also takes it out of the old parent's layout, so clearLayout
    // no longer meets it. The screen then owns it and destroys it at the end if no card has taken
    // it back.
    input->hide();
    input->setParent(screen);
}

QLabel *note(const QString &text, TextRole role)
{
    QLabel *l = kitText(text, role);
    l->setWordWrap(true);
    return l;
}

QPushButton *closeButton(QWidget *owner)
{
    // The button shows an icon without text, so the tooltip and the accessible name carry the word
    // for the mouse and for a screen reader.
    auto *b = new QPushButton(owner);
    b->setIcon(KitIcons::icon(Icon::Close, KitColors::grey));
    b->setFlat(true);
    b->setToolTip(QStringLiteral("Remove"));
    b->setAccessibleName(QStringLiteral("Remove"));
    return b;
}


} // namespace

// The result has at least one kind: three roles work with a single one that belongs to them, the
// radiographer included makes four, and other role texts fall through to the full list. Its order
// is the order of the tabs, and m_tab is an index into it.
QList<SelfRequestScreen::Kind> SelfRequestScreen::kindsFor(const QString &role)
{
    if (role == QLatin1String("LAB_TECHNICIAN"))
        return {Kind::Lab};
    if (role == QLatin1String("PHARMACIST") || role == QLatin1String("PHARMACY_ADMIN"))
        return {Kind::Pharmacy};
    if (role == QLatin1String("RADIOGRAPHER"))
        return {Kind::Radiology};
    return {Kind::Pharmacy, Kind::Lab, Kind::Radiology};
}

// Times per dosage are multiplied by the days: "1x3" for 5 days gives 1 * 3 * 5 = 15. Zero means
// the text gives no count, which setDosage and setDays take as a sign to leave the line's quantity
// alone.
int SelfRequestScreen::quantity(const QString &dosage, int days)
{
    // The anchors make the whole trimmed text match: digits, one x, X or *, digits, with spaces
    // allowed around the sign. So "2 X 3" counts, while "2x", "1-0-1" and "1x3 daily" do not.
    // Being static, the pattern is built once.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\s*[xX*]\\s*(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(dosage.trimmed());
    if (!m.hasMatch())
        return 0;
    // The pattern sets no limit on the number of digits, so a run too long for 64 bits matches and
    // then fails here, which also counts as no quantity.
    bool okA = false, okB = false;
    const qint64 a = m.captured(1).toLongLong(&okA);
    const qint64 b = m.captured(2).toLongLong(&okB);
    if (!okA || !okB)
        return 0;
    // A dosage too large to count is no count at all (and never an overflow).
    const long double product = static_cast<long double>(a) * static_cast<long double>(b) * days;
    // The product is compared in floating point before it is narrowed to int. "50000x50000" for 1
    // day is 2,500,000,000, above the int limit of 2,147,483,647, so it gives 0 instead of a
    // wrapped number.
    if (product > std::numeric_limits<int>::max() || product < std::numeric_limits<int>::min())
        return 0;
    return int(a * b * days);
}

// Works in two passes: the item list gives the id, the name and the price, then the inventory
// gives the batch. The line is changed in place, and the caller repaints the price and the submit
// button afterwards.
void SelfRequestScreen::pickItem(json::object &line, const QString &itemId, const Records &items, const Records &inventory)
{
    for (const json::object &item : items) {
        if (str(item, "id") != itemId)
            continue;
        line["itemId"] = itemId.toStdString();
        line["itemName"] = str(item, "name").toStdString();
        // The selling price comes first and the unit price stands in when it is missing or null;
        // with neither, the line gets "0". The price is stored as text, the form newLine starts
        // with and showPrice prints.
        const json::value *price = jf(item, "sellingPrice");
        if (!price || price->is_null())
            price = jf(item, "unitPrice");
        line["unitPrice"] = (price && !price->is_null() ? jtext(price) : QStringLiteral("0")).toStdString();
    }
    QString batch;
    for (const json::object &row : inventory) {
        if (str(row, "itemId") != itemId)
            continue;
        // Stock is read as text, first as a whole number and then as a decimal, so both "12" and
        // "2.5" are understood. Text that is no number fails both conversions and the row is
        // passed over.
        const QString text = str(row, "qtyOnHand").trimmed();
        bool ok = false;
        double stock = text.toLongLong(&ok);
        if (!ok)
            stock = text.toDouble(&ok);
        // The first row in inventory order with stock above zero wins and ends the search. With
        // rows of 0, 4 and 9 for the item, the row with 4 gives its id as the batch.
        if (ok && stock > 0) {
            batch = str(row, "id");
            break;
        }
    }
    // Written even when no row had stock, so that the batch of an item chosen earlier does not
    // stay on the line beside the new item.
    line["batchId"] = batch.toStdString();
}

// The keys here are the ones the row's inputs write, ready tests and requestBody sends, so a key
// renamed here has to be renamed there too. The kind decides the set of keys, which is why lines
// cannot move from one tab to another.
json::object SelfRequestScreen::newLine(Kind kind)
{
    switch (kind) {
    case Kind::Pharmacy:
        // The starting quantity agrees with the other two values: "1x3" for 1 day is 3. A change
        // to the default dosage or duration needs the matching qty, because nothing recalculates
        // it until one of the two fields is edited.
        return json::object{{"itemId", ""}, {"itemName", ""}, {"batchId", ""}, {"dosage", "1x3"}, {"duration", 1}, {"qty", 3}, {"unitPrice", "0"}};
    case Kind::Lab:
        return json::object{{"testName", ""}, {"testCode", ""}, {"notes", ""}, {"unitPrice", "0"}};
    case Kind::Radiology:
        // The row offers inputs for the exam name and the body part. The indication, the exam type
        // and the urgency have none on this screen, so they are sent with the values given here.
        return json::object{{"examName", ""}, {"bodyPart", ""}, {"clinicalIndication", ""}, {"examType", "XRAY"}, {"urgency", "ROUTINE"}, {"unitPrice", "0"}};
    }
    return {};
}

// Builds the fixed frame once: header, tabs, three cards and the recent table. The parts that
// change live in m_patientBox, m_linesBox and m_drugsBox, which the rebuild methods empty and fill
// again. Buttons outside those boxes survive a rebuild and may therefore call one directly from
// their own handler.
SelfRequestScreen::SelfRequestScreen(DesktopApi *api, const QString &role, QWidget *parent)
    : QWidget(parent), WebKit(this, api), m_role(role), m_kinds(kindsFor(role))
{
    QVBoxLayout *page = scrollingPage(this);
    auto *header = new QHBoxLayout;
    header->addWidget(webTitle(QStringLiteral("Self-request"), QStringLiteral("Walk-in requests: the invoice goes to the cashier for payment")), 1);
    header->addWidget(btn(QStringLiteral("Refresh"), [this] { spawn(this, load()); }, {.icon = KitIcons::icon(Icon::Sync, KitColors::ink)}), 0,
                      Qt::AlignTop);
    page->addLayout(header);
    m_messageBar = messageBar(std::nullopt);
    page->addWidget(m_messageBar);
    // A role with a single kind has nothing to switch between and gets no tabs, so selectTab tests
    // m_tabs before using it.
    if (m_kinds.size() > 1) {
        QStringList labels;
        for (Kind k : m_kinds)
            labels << label(k);
        m_tabs = webTabs(labels, 0, [this](int index) { selectTab(index); });
        m_tabs->setObjectName(QStringLiteral("kinds"));
        page->addWidget(m_tabs);
    }

    m_search = tf({.hint = QStringLiteral("Search patient by name, phone or code")});
    m_search->setObjectName(QStringLiteral("patientSearch"));
    m_firstName = tf({.hint = QStringLiteral("First name"), .onChanged = [this](const QString &) { refresh(); }});
    m_firstName->setObjectName(QStringLiteral("firstName"));
    m_lastName = tf({.hint = QStringLiteral("Last name"), .onChanged = [this](const QString &) { refresh(); }});
    m_lastName->setObjectName(QStringLiteral("lastName"));
    m_phone = tf({.hint = QStringLiteral("Phone")});
    m_phone->setObjectName(QStringLiteral("phone"));
    // The four patient inputs are made once and wait hidden under the screen until rebuildPatient
    // places them in the card. This way their text outlives the rebuilds.
    for (QWidget *w : {static_cast<QWidget *>(m_search), static_cast<QWidget *>(m_firstName), static_cast<QWidget *>(m_lastName),
                       static_cast<QWidget *>(m_phone)})
        keep(w, this);

    auto *patientContent = new QWidget;
    auto *patientColumn = new QVBoxLayout(patientContent);
    patientColumn->setContentsMargins(0, 0, 0, 0);
    m_patientBox = new QVBoxLayout;
    patientColumn->addLayout(m_patientBox);
    page->addWidget(webCard(patientContent, 16));

    auto *linesContent = new QWidget;
    auto *linesColumn = new QVBoxLayout(linesContent);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    m_linesBox = new QVBoxLayout;
    linesColumn->addLayout(m_linesBox);
    auto *actions = new QHBoxLayout;
    // The caption is left blank because rebuildLines sets it by kind. The button stands beside
    // m_linesBox, not in it, so the rebuild does not delete the button being pressed.
    m_addLine = btn(QString(), [this] {
        m_lines.push_back(newLine(kind()));
        rebuildLines();
    }, {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
    m_addLine->setObjectName(QStringLiteral("addLine"));
    actions->addWidget(m_addLine);
    actions->addStretch(1);
    m_submit = btn(QStringLiteral("Submit request"), [this] { spawn(this, submit()); }, {.primary = true});
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submitting.add(m_submit);
    actions->addWidget(m_submit);
    linesColumn->addLayout(actions);
    page->addWidget(webCard(linesContent, 16));

    auto *drugsContent = new QWidget;
    auto *drugsColumn = new QVBoxLayout(drugsContent);
    drugsColumn->setContentsMargins(0, 0, 0, 0);
    auto *drugsHeader = new QHBoxLayout;
    auto *drugsTitle = kitText(QStringLiteral("Also Add Drugs / Medications  (optional)"), TextRole::CardTitle);
    drugsHeader->addWidget(drugsTitle, 1);
    // One button works both ways: with no drug lines it adds the first, and with some it drops the
    // whole list. rebuildDrugs then swaps its caption and icon to match.
    m_drugsToggle = btn(QStringLiteral("Add Drugs"), [this] {
        if (m_drugs.empty())
            m_drugs.push_back(newLine(Kind::Pharmacy));
        else
            m_drugs.clear();
        rebuildDrugs();
    }, {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
    m_drugsToggle->setObjectName(QStringLiteral("drugsToggle"));
    drugsHeader->addWidget(m_drugsToggle);
    drugsColumn->addLayout(drugsHeader);
    m_drugsBox = new QVBoxLayout;
    drugsColumn->addLayout(m_drugsBox);
    m_drugsCard = webCard(drugsContent, 16);
    m_drugsCard->setObjectName(QStringLiteral("drugsCard"));
    page->addWidget(m_drugsCard);

    page->addWidget(heading(QStringLiteral("Recent self-requests"), KitIcons::icon(Icon::Clock, KitColors::ink)));
    m_noRecent = center(QStringLiteral("No recent self-requests"));
    m_noRecent->setObjectName(QStringLiteral("noRecent"));
    page->addWidget(m_noRecent);
    m_recentTable = table(
        {{.header = QStringLiteral("When"), .flex = 2, .text = [](const json::object &r) {
              // The creation time is preferred, and the start time is shown for records where it
              // is missing or null.
              const json::value *at = jf(r, "createdAt");
              return jd(at && !at->is_null() ? at : jf(r, "startedAt"), true);
          }},
         {.header = QStringLiteral("Type"), .flex = 2, .text = [](const json::object &r) {
              // The keys are tried from the most specific to the most general, and the first that
              // is present and not null is shown.
              for (const char *key : {"requestType", "visitType", "type"})
                  if (const json::value *v = jf(r, key); v && !v->is_null())
                      return jtext(v);
              return QString();
          }},
         {.header = QStringLiteral("Patient"), .flex = 3, .text = [](const json::object &r) {
              // A ready patientName wins; otherwise the name is put together from the nested
              // patient object. A record whose patient is absent or not an object shows a blank
              // cell.
              if (const json::value *name = jf(r, "patientName"); name && !name->is_null())
                  return jtext(name);
              const json::value *p = jf(r, "patient");
              return p && p->is_object() ? pname(p->as_object()) : QString();
          }},
         {.header = QStringLiteral("Status"), .flex = 2, .text = [](const json::object &r) { return str(r, "status"); },
          .kind = CellKind::Badge, .badgeColors = plainBadge}},
        {});
    m_recentTable->setObjectName(QStringLiteral("recent"));
    m_recentTable->setFitToRows(true);
    page->addWidget(m_recentTable);
    page->addStretch(1);

    // These come after the widgets exist, because rebuildPatient and rebuildLines end in refresh,
    // which uses m_submit, and rebuildDrugs uses the card and its toggle. The cards are thus
    // usable with empty choosers while the lists are still being read.
    rebuildPatient();
    rebuildLines();
    rebuildDrugs();
    renderRecent();
    spawn(this, load());
}

SelfRequestScreen::~SelfRequestScreen() = default;

// An index outside the role's kinds falls back to the pharmacy instead of reading past the list.
SelfRequestScreen::Kind SelfRequestScreen::kind() const { return m_kinds.value(m_tab, Kind::Pharmacy); }

bool SelfRequestScreen::patientOk() const
{
    // A chosen patient is enough. A new one needs a first and a last name that are not just
    // spaces; the phone may stay empty, and requestBody then sends it as null.
    return m_patient
           || (m_newPatient && !m_firstName->text().trimmed().isEmpty() && !m_lastName->text().trimmed().isEmpty());
}

// Decides whether Submit is enabled and is asked again by submit itself. One line with a medicine
// is enough for the pharmacy, while one named test without a patient is not enough for the
// laboratory. Extra drug lines are not looked at, since requestBody leaves out those without an
// item.
bool SelfRequestScreen::ready() const
{
    if (m_lines.empty())
        return false;
    // The key that must be filled follows the kind, and one blank line among several is enough to
    // hold back the whole request.
    const char *key = kind() == Kind::Pharmacy ? "itemId" : kind() == Kind::Lab ? "testName" : "examName";
    for (const json::object &line : m_lines)
        if (str(line, key).trimmed().isEmpty())
            return false;
    return kind() == Kind::Pharmacy || patientOk();
}

// Turns the screen's state into the body to post and changes nothing. The main lines go out whole,
// as newLine and the inputs shaped them; extra drugs and the patient are added by kind.
json::object SelfRequestScreen::requestBody() const
{
    json::object body;
    body["requestType"] = kind() == Kind::Pharmacy ? "PHARMACY_ONLY" : kind() == Kind::Lab ? "LAB_ONLY" : "RADIOLOGY_ONLY";
    json::array items;
    for (const json::object &line : m_lines)
        items.push_back(line);
    body["items"] = std::move(items);
    if (kind() != Kind::Pharmacy) {
        json::array drugs;
        for (const json::object &row : m_drugs) {
            // An extra drug row opened but never given an item is dropped here, so it does not
            // block the request. If no row remains, drugItems is left out instead of being sent as
            // an empty list.
            if (str(row, "itemId").isEmpty())
                continue;
            json::object drug;
            for (const char *key : {"itemId", "itemName", "batchId", "dosage", "duration", "qty", "unitPrice"})
                if (const json::value *v = jf(row, key))
                    drug[key] = *v;
            drugs.push_back(std::move(drug));
        }
        if (!drugs.empty())
            body["drugItems"] = std::move(drugs);
    }
    // A chosen patient takes precedence over the typed names. The new patient is also tied to the
    // kind: the tick outlives a change of tab, so without that test a pharmacy request could carry
    // a person ticked on the laboratory tab.
    if (m_patient) {
        const json::value *id = jf(*m_patient, "id");
        body["patientId"] = id ? *id : json::value(nullptr);
    } else if (kind() != Kind::Pharmacy && m_newPatient) {
        const QString phone = m_phone->text().trimmed();
        // The screen asks no sex: the register corrects it later.
        body["newPatient"] = json::object{{"firstName", m_firstName->text().trimmed().toStdString()},
                                          {"lastName", m_lastName->text().trimmed().toStdString()},
                                          {"sex", "UNKNOWN"},
                                          {"phone", phone.isEmpty() ? json::value(nullptr) : json::value(phone.toStdString())}};
    }
    return body;
}

// Picks by part of the category, ignoring case: "Laboratory" contains LAB, and "Medical Imaging"
// contains IMAG. Anything but the laboratory is treated as radiology, which holds because lineRow
// asks for services just for those two kinds.
Records SelfRequestScreen::services() const
{
    Records out;
    for (const json::object &s : m_catalogue) {
        const QString category = str(s, "category").toUpper();
        const bool wanted = kind() == Kind::Lab ? category.contains(QLatin1String("LAB"))
                                                : category.contains(QLatin1String("RADIO")) || category.contains(QLatin1String("IMAG"));
        if (wanted)
            out.push_back(s);
    }
    return out;
}

void SelfRequestScreen::selectTab(int index)
{
    if (index < 0 || index >= m_kinds.size())
        return;
    // The index must change before the rebuilds, which read kind() to choose their headings, row
    // inputs and visibility.
    m_tab = index;
    if (m_tabs)
        m_tabs->setSelected(index);
    // Lines of one kind lack the keys of another, so they cannot be carried over. The drugs, the
    // chosen patient and the search results start afresh with them.
    m_lines.clear();
    m_drugs.clear();
    m_patient.reset();
    m_results.clear();
    rebuildPatient();
    rebuildLines();
    rebuildDrugs();
}

// The text is stored as typed, even half finished, while the quantity moves only when the text
// gives a count. Going from "1x3" to "2x3" over 5 days, the quantity stays 15 at "2x" and becomes
// 30 at "2x3".
void SelfRequestScreen::setDosage(json::object &line, const QString &text)
{
    line["dosage"] = text.toStdString();
    const int q = quantity(text, int(jn(jf(line, "duration"))));
    if (q > 0)
        line["qty"] = q;
}

// Text that is no whole number, such as a field just emptied, counts as 1 day. With "1x3", typing
// 7 gives a quantity of 21, and clearing the field brings it back to 3.
void SelfRequestScreen::setDays(json::object &line, const QString &text)
{
    bool ok = false;
    const int days = text.toInt(&ok);
    line["duration"] = ok ? days : 1;
    const int q = quantity(str(line, "dosage"), ok ? days : 1);
    if (q > 0)
        line["qty"] = q;
}

// One line's row. `list` and `index` name the line; rows are rebuilt whenever lines come or go,
// so the index stays right for the row's life.
QWidget *SelfRequestScreen::lineRow(Records *list, size_t index, bool drugsOnly)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("line%1").arg(index));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    json::object &line = (*list)[index];
    // Lines of the extra drugs list are medicines whatever tab is open, so their kind comes from
    // the list they belong to and not from the tab.
    const Kind rowKind = list == &m_drugs ? Kind::Pharmacy : kind();
    auto *price = kitText(QString(), TextRole::Value);
    price->setObjectName(QStringLiteral("price"));
    price->setMinimumWidth(96); // rows line up whatever the price
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The handlers keep the list and the index and look the line up when they run, since a
    // reference to the line may not outlive a list that grows or shrinks. The size test covers the
    // time between a removal and the rebuild.
    auto showPrice = [list, index, price] {
        if (index < list->size())
            price->setText(QStringLiteral("UGX ") + str((*list)[index], "unitPrice"));
    };
    if (rowKind == Kind::Pharmacy) {
        Options options;
        // The extra drugs card offers items of type DRUG; the pharmacy tab offers the whole item
        // list.
        for (const json::object &item : m_items)
            if (!drugsOnly || str(item, "itemType") == QLatin1String("DRUG"))
                options.append({str(item, "id"), str(item, "name")});
        auto *qty = kitText(QString(), TextRole::Value);
        qty->setObjectName(QStringLiteral("qty"));
        auto showQty = [list, index, qty] {
            if (index < list->size())
                qty->setText(QStringLiteral("Qty ") + str((*list)[index], "qty"));
        };
        QComboBox *item = dd(str(line, "itemId"), options, [this, list, index, showPrice](std::optional<QString> v) {
            if (index >= list->size())
                return;
            // The choice fills in id, name, price and batch together. The refresh is needed
            // because the item id decides whether the line counts as complete; dosage and days do
            // not, so their handlers update the quantity text alone.
            pickItem((*list)[index], v.value_or(QString()), m_items, m_inventory);
            showPrice();
            refresh();
        });
        item->setObjectName(QStringLiteral("item"));
        h->addWidget(item, 3);
        h->addWidget(lbl(QStringLiteral("Dosage")));
        TextField *dosage = tf({.onChanged = [this, list, index, showQty](const QString &text) {
                                    if (index >= list->size())
                                        return;
                                    setDosage((*list)[index], text);
                                    showQty();
                                },
                                .width = 90});
        dosage->setText(str(line, "dosage"));
        dosage->setObjectName(QStringLiteral("dosage"));
        h->addWidget(dosage);
        h->addWidget(lbl(QStringLiteral("Days")));
        TextField *days = tf({.number = true,
                              .onChanged = [this, list, index, showQty](const QString &text) {
                                  if (index >= list->size())
                                      return;
                                  setDays((*list)[index], text);
                                  showQty();
                              },
                              .width = 64});
        days->setText(str(line, "duration"));
        days->setObjectName(QStringLiteral("days"));
        h->addWidget(days);
        h->addWidget(qty);
        showQty();
    } else {
        const char *nameKey = rowKind == Kind::Lab ? "testName" : "examName";
        // The handler below keeps its own copy of these services, so it works on the same list the
        // chooser was filled from even after a load has replaced m_catalogue.
        const Records chosen = services();
        if (!chosen.empty()) {
            Options options;
            // The name serves as both value and caption because the name is what the line stores.
            // The handler then finds the price and the code by that name.
            for (const json::object &s : chosen)
                options.append({str(s, "name"), str(s, "name")});
            QComboBox *service = dd(str(line, nameKey), options, [this, list, index, nameKey, chosen, showPrice](std::optional<QString> v) {
                if (index >= list->size())
                    return;
                json::object &l = (*list)[index];
                const QString name = v.value_or(QString());
                l[nameKey] = name.toStdString();
                for (const json::object &s : chosen) {
                    if (str(s, "name") != name)
                        continue;
                    const json::value *p = jf(s, "price");
                    l["unitPrice"] = (p && !p->is_null() ? jtext(p) : QStringLiteral("0")).toStdString();
                    if (kind() == Kind::Lab) {
                        // A service without a code writes a blank one, so the code of the test
                        // chosen before does not stay on the line. Radiology lines have no such
                        // key.
                        const json::value *code = jf(s, "serviceCode");
                        l["testCode"] = (code && !code->is_null() ? jtext(code) : QString()).toStdString();
                    }
                    break; // the first service of the name, as the backend prices it
                }
                showPrice();
                refresh();
            });
            service->setObjectName(QStringLiteral("service"));
            h->addWidget(service, 3);
        } else {
            // With no matching service in the catalogue the name is typed by hand. This changes
            // nothing but the name, so the price remains what the line already had, "0" for a new
            // one.
            TextField *name = tf({.hint = rowKind == Kind::Lab ? QStringLiteral("Test name") : QStringLiteral("Exam name"),
                                  .onChanged = [this, list, index, nameKey](const QString &text) {
                                      if (index >= list->size())
                                          return;
                                      (*list)[index][nameKey] = text.toStdString();
                                      refresh();
                                  }});
            name->setText(str(line, nameKey));
            name->setObjectName(QStringLiteral("name"));
            h->addWidget(name, 3);
        }
        if (rowKind == Kind::Radiology) {
            TextField *part = tf({.hint = QStringLiteral("Body part"), .onChanged = [list, index](const QString &text) {
                                      if (index < list->size())
                                          (*list)[index]["bodyPart"] = text.toStdString();
                                  }});
            part->setText(str(line, "bodyPart"));
            part->setObjectName(QStringLiteral("bodyPart"));
            h->addWidget(part, 2);
        }
    }
    h->addWidget(price);
    showPrice();
    QPushButton *remove = closeButton(row);
    connect(remove, &QPushButton::clicked, this, [this, list, index] {
        if (index >= list->size())
            return;
        // The line leaves the data at once but its row stays until the queued rebuild. Removing
        // one of three lines leaves two, so the row with index 2 points past the end for that
        // moment, which is what the size tests in the handlers are for.
        list->erase(list->begin() + std::ptrdiff_t(index));
        // Built again on a later turn: this row's button is the one being pressed.
        QMetaObject::invokeMethod(this, [this, list] { list == &m_drugs ? rebuildDrugs() : rebuildLines(); }, Qt::QueuedConnection);
    });
    h->addWidget(remove);
    return row;
}

void SelfRequestScreen::rebuildPatient()
{
    // Taken before the search leaves the old card: patients found while it is typed on must not
    // send the next keys elsewhere.
    const KeepFocus keepFocus(this);
    // The inputs have to leave the card before clearLayout runs, or it would delete them and leave
    // the four members dangling.
    for (QWidget *w : {static_cast<QWidget *>(m_search), static_cast<QWidget *>(m_firstName), static_cast<QWidget *>(m_lastName),
                       static_cast<QWidget *>(m_phone)})
        keep(w, this);
    clearLayout(m_patientBox);
    const bool pharmacy = kind() == Kind::Pharmacy;
    m_patientBox->addWidget(heading(pharmacy ? QStringLiteral("Patient (optional for walk-in customers)") : QStringLiteral("Patient"),
                                    KitIcons::icon(Icon::User, KitColors::ink)));
    if (m_patient) {
        auto *row = new QHBoxLayout;
        auto *name = kitText(pname(*m_patient), TextRole::ListTitle);
        name->setObjectName(QStringLiteral("chosenPatient"));
        row->addWidget(name, 1);
        row->addWidget(btn(QStringLiteral("Change"), [this] {
            m_patient.reset();
            // The Change button sits in the card that is about to be emptied, so the rebuild waits
            // until its click handler has returned.
            QMetaObject::invokeMethod(this, [this] { rebuildPatient(); }, Qt::QueuedConnection);
        }));
        m_patientBox->addLayout(row);
    } else {
        auto *row = new QHBoxLayout;
        row->addWidget(m_search, 1);
        row->addWidget(btn(QStringLiteral("Search"), [this] { spawn(this, find()); }, {.icon = KitIcons::icon(Icon::Search, KitColors::ink)}));
        m_patientBox->addLayout(row);
        // Shown once it is in the card (joining the card hides it again), for its focus to come back.
        m_search->show();
        QList<ListRow *> found;
        // At most six matches are listed; a narrower search brings up the others. The row keeps an
        // index into m_results, which is checked again on the tap because the list may have been
        // replaced or cleared by then.
        for (size_t i = 0; i < m_results.size() && i < 6; ++i) {
            const json::object &p = m_results[i];
            const QString phone = str(p, "phone");
            ListRow *r = listRow(pname(p), phone.isEmpty() ? str(p, "patientCode") : phone, [this, i] {
                if (i >= m_results.size())
                    return;
                // The patient is copied out before the results are cleared, since the record
                // tapped lives in that list.
                m_patient = m_results[i];
                m_results.clear();
                // Built again on a later turn: this row is the one being tapped.
                QMetaObject::invokeMethod(this, [this] { rebuildPatient(); }, Qt::QueuedConnection);
            });
            r->setObjectName(QStringLiteral("result%1").arg(i));
            found << r;
        }
        if (!found.isEmpty())
            m_patientBox->addWidget(listCard(found));
        // The pharmacy tab does not offer to register anyone: its patient is optional, and
        // requestBody sends no new patient for it.
        if (!pharmacy) {
            auto *tick = new QCheckBox(QStringLiteral("Register a new patient"));
            tick->setObjectName(QStringLiteral("newPatient"));
            tick->setChecked(m_newPatient);
            connect(tick, &QCheckBox::toggled, this, [this](bool on) {
                m_newPatient = on;
                QMetaObject::invokeMethod(this, [this] { rebuildPatient(); }, Qt::QueuedConnection);
            });
            m_patientBox->addWidget(tick);
            if (m_newPatient) {
                auto *names = new QHBoxLayout;
                for (TextField *f : {m_firstName, m_lastName, m_phone}) {
                    names->addWidget(f, 1);
                    f->show();
                }
                m_patientBox->addLayout(names);
            }
        }
    }
    // Choosing or dropping a patient, or ticking the new one, changes what ready answers, so
    // Submit is brought up to date here.
    refresh();
}

// The rows are made again from m_lines, and because the inputs write into those lines as they
// change, a rebuild brings back what was entered.
void SelfRequestScreen::rebuildLines()
{
    clearLayout(m_linesBox);
    const Kind k = kind();
    m_linesBox->addWidget(heading(k == Kind::Pharmacy ? QStringLiteral("Medications") : k == Kind::Lab ? QStringLiteral("Tests") : QStringLiteral("Scans"),
                                  KitIcons::icon(Icon::Clipboard, KitColors::ink)));
    for (size_t i = 0; i < m_lines.size(); ++i)
        m_linesBox->addWidget(lineRow(&m_lines, i, false));
    m_addLine->setText(k == Kind::Pharmacy ? QStringLiteral("Add medication") : k == Kind::Lab ? QStringLiteral("Add test") : QStringLiteral("Add scan"));
    refresh();
}

void SelfRequestScreen::rebuildDrugs()
{
    clearLayout(m_drugsBox);
    // The card is hidden on the pharmacy tab, where the main lines are already medicines.
    m_drugsCard->setVisible(kind() != Kind::Pharmacy);
    const bool any = !m_drugs.empty();
    m_drugsToggle->setText(any ? QStringLiteral("Remove") : QStringLiteral("Add Drugs"));
    m_drugsToggle->setIcon(KitIcons::icon(any ? Icon::Close : Icon::Plus, KitColors::ink));
    if (any) {
        m_drugsBox->addWidget(toneBand(QStringLiteral("Drugs added here are billed on the same invoice and go through the pharmacist "
                                                      "verification queue before dispensing."),
                                       KitColors::Tones::blue));
        for (size_t i = 0; i < m_drugs.size(); ++i)
            m_drugsBox->addWidget(lineRow(&m_drugs, i, true));
        auto *row = new QHBoxLayout;
        QPushButton *another = btn(QStringLiteral("Add another drug"), [this] {
            m_drugs.push_back(newLine(Kind::Pharmacy));
            // This button lies inside m_drugsBox and would be deleted during its own click if the
            // rebuild ran at once. The toggle in the card's header does not have this limit.
            QMetaObject::invokeMethod(this, [this] { rebuildDrugs(); }, Qt::QueuedConnection);
        }, {.icon = KitIcons::icon(Icon::Plus, KitColors::ink)});
        row->addWidget(another);
        row->addStretch(1);
        m_drugsBox->addLayout(row);
    } else {
        m_drugsBox->addWidget(note(QStringLiteral("Patient also needs medications? Add drugs to include in the same invoice."), TextRole::Hint));
    }
}

void SelfRequestScreen::refresh()
{
    // While a request is on its way the button is left to the guard, so that typing in a field
    // cannot enable it again. submit calls this once more after the hold has ended.
    if (!m_submitting.isBusy())
        m_submit->setEnabled(ready());
}

void SelfRequestScreen::renderRecent()
{
    m_messageBar->setMessage(m_message);
    // Shows the first 30 records in the order received. The smaller of the two sizes keeps the
    // range inside the list: 45 records give 30 rows, 12 give 12.
    Records shown(m_recent.begin(), m_recent.begin() + std::ptrdiff_t(std::min<size_t>(m_recent.size(), 30)));
    m_noRecent->setVisible(shown.empty());
    m_recentTable->setVisible(!shown.empty());
    m_recentTable->setRecords(std::move(shown));
}

QCoro::Task<void> SelfRequestScreen::load()
{
    // Taken before anything is awaited, so the ticket marks the order in which loads were started
    // and not the order in which they were answered.
    const LoadTicket::Ticket ticket = m_loads.take();
    // The four lists are asked for at once; each one that fails is shown empty.
    auto reading = readSiteLists<4>(*this, [this](const Query &bySite) {
        // The order of the four calls is the order in which the lists are unpacked further down,
        // so both must change together. The recent requests are asked for without the site query
        // that the other three carry.
        return std::array{outcome(this, call(QStringLiteral("GET"), "/api/self-request/recent")),
                          outcome(this, call(QStringLiteral("GET"), "/api/items", bySite)),
                          outcome(this, call(QStringLiteral("GET"), "/api/inventory", bySite)),
                          outcome(this, call(QStringLiteral("GET"), "/api/service-catalog", bySite))};
    });
    SiteLists<4> read = co_await std::move(reading);
    // If Refresh started another load meanwhile, this answer is dropped before it touches any
    // member, so a slow old reply cannot replace newer lists.
    if (!m_loads.isNewest(ticket))
        co_return;
    // Without a site the failure goes to the message bar and the lists from an earlier load stay
    // as they are.
    if (!read.siteId) {
        m_message = failureText(read.failure);
        renderRecent();
        co_return;
    }
    auto &[recent, items, inventory, catalogue] = read.lists;
    m_siteId = *read.siteId;
    m_recent = std::move(recent);
    m_items = std::move(items);
    m_inventory = std::move(inventory);
    m_catalogue = std::move(catalogue);
    m_message.reset();
    renderRecent();
    // Choosers follow the new lists; the lines themselves are kept.
    rebuildLines();
    rebuildDrugs();
    // Sent after the lists are stored and the rows rebuilt, so a listener finds the screen up to
    // date. A load that was overtaken or found no site ends without it.
    Q_EMIT loaded();
}

// Searches within the site that load stored in m_siteId. A blank text does nothing, and a failed
// search shows a toast; both leave the earlier results in place.
QCoro::Task<void> SelfRequestScreen::find()
{
    const QString text = m_search->text().trimmed();
    if (text.isEmpty())
        co_return;
    auto searching = outcome(this, call(QStringLiteral("GET"), "/api/patients",
                                        Query().add(QStringLiteral("q"), text).add(QStringLiteral("site_id"), m_siteId)));
    const Outcome<json::object> reply = co_await std::move(searching);
    if (!reply.value) {
        toast(failureText(reply.failure));
        co_return;
    }
    // The new matches replace the old ones entirely, and the rebuild draws them under the search
    // field, whose text and focus are kept.
    m_results = rows(*reply.value);
    rebuildPatient();
}

QCoro::Task<void> SelfRequestScreen::submit()
{
    // Tested here as well as on the button, so an incomplete request is not sent however this
    // method is reached.
    if (!ready())
        co_return;
    bool created = false;
    {
        // The hold lasts for this inner block and covers the whole exchange. It has to end before
        // the refresh below, which leaves the button untouched as long as the guard is busy.
        auto hold = m_submitting.tryHold();
        if (!hold)
            co_return; // the first press is still on its way
        // The body is fixed before the first wait, so edits made while the request is on its way
        // do not alter what is sent.
        const json::object body = requestBody();
        const QString success = kind() == Kind::Pharmacy ? QStringLiteral("Pharmacy request created: sent to the cashier for payment")
                                                         : QStringLiteral("Request created: invoice generated, patient pays at the cashier");
        auto sending = guarded(this, run([this, body] { return discarded(call(QStringLiteral("POST"), "/api/self-request", json::value(body))); },
                                         success));
        created = co_await std::move(sending);
    }
    // The lines, drugs and patient are cleared only after success. When the request fails they
    // stay in place for another try.
    if (created) {
        m_lines.clear();
        m_drugs.clear();
        m_patient.reset();
        m_results.clear();
        m_search->setText(QString());
        rebuildPatient();
        rebuildLines();
        rebuildDrugs();
    }
    refresh();
    if (created) {
        // Reads the lists again so that the new request can appear among the recent ones. The hold
        // has already ended, so this reading does not keep the next request waiting.
        auto reload = guarded(this, load());
        co_await std::move(reload);
    }
}
