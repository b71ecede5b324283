// The ward office of one site: a dashboard of bed occupancy and current patients, the wards and
// beds, current and past admissions, incoming transfers with bed holds, and the chart of one
// admission. Built with the client, an optional site id (none: the organisation's first site)
// and the user's role code.
#pragma once

#include "core/common.h"
#include "kit/busy_guard.h"
#include "kit/icons.h"
#include "kit/load_ticket.h"
#include "kit/search_box.h"
#include "kit/web_kit.h"
#include "screens/inpatient/inpatient_rules.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;
struct Needs;

class InpatientScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    InpatientScreen(DesktopApi *api, std::optional<QString> siteId, std::optional<QString> role,
                    QWidget *parent = nullptr);
    ~InpatientScreen() override;

    // What tests and the wards screen read.
    const std::optional<QString> &site() const { return _site; }
    const std::optional<QString> &message() const { return _message; }
    const QString &tab() const { return _tab; }
    const QString &chartTab() const { return _chartTab; }
    const std::optional<json::object> &openAdmission() const { return _openAdmission; }
    bool urgent() const { return _urgent; }
    // "Now" for the stay lengths; tests pass a fixed instant.
    void setNowForTests(std::function<QDateTime()> now) { m_now = std::move(now); }

    void _tabTo(const QString &key);
    void _open(const json::object &admission);

    // What tells the visit's order cards apart: their names and texts, and their table's columns.
    struct VisitCard
    {
        const char *name, *title, *addText, *addName, *emptyTitle, *emptyHint, *table;
        Icon icon;
        QColor color;
        QStringList headers;
        QList<int> flex;
    };

private:
    // ---- start, frame, loaders -----------------------------------------------------------------
    QCoro::Task<void> _init(std::optional<QString> siteId);
    QCoro::Task<void> _refresh();
    QCoro::Task<void> _loadWards();
    QCoro::Task<void> _loadBeds(QString wardId);
    QCoro::Task<void> _loadAdms();
    QCoro::Task<void> _loadDash();
    QCoro::Task<void> _loadPast();
    QCoro::Task<void> _loadTransfers();
    QCoro::Task<void> _loadNotes(QString admissionId);
    QCoro::Task<void> _loadDoctorNotes(std::optional<QString> visitId);
    QCoro::Task<void> _loadHistory(QString admissionId);
    QCoro::Task<void> _loadUrgent(json::object admission);
    void redraw();
    // The shown tab's part made again inside the frame as it stands (the whole page when a
    // chart is open or no frame is shown).
    void redrawContent();
    // Kept inputs and long lists taken back from the view about to go.
    void reclaimKept();
    // The dashboard tab is what shows (no chart over it).
    bool dashboardShown() const;
    // A change of the dashboard's reply or loading state shown: its part alone over the dashboard.
    void showDash();
    QString admissionsTabLabel() const;
    QWidget *tabContent();
    // A filter of the imported history changed: the shown card is filtered again in place.
    void refreshHistory();
    // Brings the history card's counts, rows and empty lines in line with the filters, in place.
    void fillHistory();
    // The history card alone drawn again, when it is the one shown.
    void redrawHistoryCard();
    // The history's filter keys, worked out once per reply; empties both lists and their keys.
    void setHistory(Records items, Records bookings);
    void clearHistory();
    QWidget *framePage();
    QWidget *_dashboard();
    QWidget *currentPatientsTable();
    QWidget *wardCards(); // the dashboard's ward cards, made once per dashboard reply
    QWidget *_stat(const QString &value, const QString &label, std::optional<QColor> colour);
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }
    QString siteValue() const;
    // Loads that run inside attempt: a failure becomes the message.
    void fail(const QString &text);

    // ---- the screen's own controls -------------------------------------------------------------
    struct BtnStyle
    {
        std::optional<QColor> color;
        bool danger = false;
        QIcon icon;
        bool primary = false;
    };
    QPushButton *_btn(const QString &label, std::function<void()> onPressed, BtnStyle style);
    QPushButton *_btn(const QString &label, std::function<void()> onPressed);
    struct TfStyle
    {
        bool date = false;
        QString hint;
        int lines = 1;
        bool number = false;
        std::function<void(const QString &)> onChanged;
        bool withTime = false;
    };
    TextField *_tf(TextField *field, TfStyle style);
    QComboBox *_dd(const std::optional<QString> &value, const Options &options,
                   std::function<void(std::optional<QString>)> onChanged, const QString &hint = {});
    QCoro::Task<void> _dialog(QString title, BodyBuilder body, QString actionLabel, Action action,
                              bool destructive = false, std::function<bool()> enabled = {});
    QWidget *_picker(const Records &records, const QString &query, const QColor &colour,
                     std::function<void(const json::object &)> onPick, bool showCode = false);
    QCoro::Task<bool> _run(Action action, QString successText, WriteCheck check = {});
    // Awaits a write, then the load that shows what it changed (started only once the write is through).
    QCoro::Task<void> _sendThenLoad(QCoro::Task<json::object> sending, std::function<QCoro::Task<void>()> load);
    // After an admission whose answer did not arrive: whether the ward's bed is now the patient's.
    QCoro::Task<std::optional<bool>> _findAdmitted(QString wardId, QString bedId, QString patientId);
    QWidget *_bar(int percent, std::optional<QColor> base = std::nullopt);

    // ---- wards and beds ------------------------------------------------------------------------
    bool _isAdmin() const;
    QWidget *_wardsTab();
    // The fields a new ward and an edited one share, made at the first build from `ward` (empty:
    // a new ward, whose name redraws the dialog as it is typed).
    struct WardForm
    {
        QPointer<TextField> name, location, rate;
        QString type;
    };
    void _wardFields(QVBoxLayout *c, const std::shared_ptr<WardForm> &form, const json::object &ward, std::function<void()> redraw);
    // The admin's "Add …" button of the wards and beds.
    QPushButton *_adminButton(const QString &label, const QString &name, std::function<void()> onPressed);
    // The admin's edit and delete buttons of a ward or bed ("Ward", "Bed"); no `onDelete`: a faint
    // delete that does nothing.
    void _editAndDelete(QBoxLayout *into, const QString &noun, std::function<void()> onEdit, std::function<void()> onDelete);
    QCoro::Task<void> _newWard();
    QCoro::Task<void> _newBeds();
    QCoro::Task<void> _editWard(json::object ward);
    QCoro::Task<void> _editBed(json::object bed);
    QCoro::Task<void> _deleteBed(json::object bed);
    QCoro::Task<void> _deleteWard(json::object ward);
    void selectWard(const json::object &ward);

    // ---- admission, lists, chart, transfer, discharge, transfers -------------------------------
    // The ward and bed chosen in the admit and transfer dialogs; `redraw` is the dialog's, set once
    // it has handed it over.
    struct WardBedForm
    {
        std::optional<QString> wardId, bedId;
        Records beds;
        std::shared_ptr<std::function<void()>> redraw = std::make_shared<std::function<void()>>();
    };
    struct WardBedLook
    {
        QString wardLabel, wardName, bedLabel, bedName;
        std::function<QString(const json::object &)> wardText; // a ward's line in the list
        bool bedListWhenNone = false; // the empty bed list stays, above "No available beds…"
        std::function<void(const QString &)> also; // what choosing a ward does besides
    };
    // Adds the ward list and, once a ward is chosen, its available beds.
    void _wardAndBed(QVBoxLayout *c, const std::shared_ptr<WardBedForm> &form, const WardBedLook &look);
    QCoro::Task<void> _admit();
    QWidget *_admissionsTab();
    QWidget *currentList();
    QWidget *_pastTab();
    QWidget *pastList();
    QCoro::Task<void> _pickPast(bool from);
    QWidget *_detail(const json::object &admission);
    void closeChart();
    QWidget *_nursingCard();
    QWidget *_doctorNotesCard(const json::object &admission);
    QWidget *_historyCard(const json::object &admission);
    // A history section's loading or empty state; else its no-match line (the filters show it),
    // under which its table goes.
    QLabel *_historySection(QVBoxLayout *c, bool empty, const QString &emptyText, const QString &noMatchText);
    // What the nursing and doctor note dialogs share: the note's type from `types`, then the
    // note, whose text decides whether it can be saved; made at the first build.
    struct NoteForm
    {
        QStringList types;
        QString type;
        QPointer<TextField> note;
        bool ready() const { return note && !note->text().trimmed().isEmpty(); }
    };
    struct NoteLook
    {
        const char *name; // the note field's
        int lines;
        QString label;
    };
    void _noteFields(QVBoxLayout *c, const std::shared_ptr<NoteForm> &form, const NoteLook &look, std::function<void()> redraw);
    QCoro::Task<void> _addNursingNote();
    QCoro::Task<void> _addDoctorNote();
    QCoro::Task<void> _transfer();
    QCoro::Task<void> _toggleUrgent(json::object admission);
    QCoro::Task<void> _discharge();
    QWidget *_transfersTab();
    // Sends one hold action (`send`), then toasts and reloads; false on a failure.
    QCoro::Task<bool> _trAct(Action send, QString successText);
    QCoro::Task<void> searchArrivals(QString text);
    QString wardNameOf(const json::object &admission, const QString &fallback) const;
    // "2 days · UGX 100,000  @ 50,000/day": a current stay's charge so far.
    static QString stayText(const json::object &admission, const QDateTime &at);
    // Chart building blocks.
    QLabel *_t(const json::value *value, bool bold = false, bool muted = false);
    QWidget *_tbl(const QStringList &headers, const QList<QList<QWidget *>> &rows, const QList<int> &flex);
    QWidget *_empty(Icon icon, const QString &title, const QString &hint);
    QWidget *_head(const QString &title, Icon icon, QWidget *trailing, std::optional<QColor> color = std::nullopt);
    QLabel *_sb(const QString &status);

    // ---- orders and prescribing --------------------------------------------------------------
    // Loads lab orders, imaging requests or prescriptions of the open chart's visit; a reply
    // for a chart no longer open is dropped.
    QCoro::Task<void> _loadVisitList(QString kind, QString visitId);
    // Awaits the post of an order or prescription to the visit's `kind` list, then reloads that list.
    QCoro::Task<void> _placeOnVisit(QCoro::Task<json::object> posting, QString kind, QString visitId);
    // After the catalogue's load, the open chart's visit; none: no order can be placed.
    QCoro::Task<std::optional<QString>> _visitForOrder(QCoro::Task<void> catalogue);
    // An order or prescription dialog whose action posts `body()` to the visit's `kind` list
    // ("lab-orders") and reloads that list.
    struct VisitOrder
    {
        QString title, actionLabel, kind, successText;
        std::function<bool()> ready;
        std::function<json::object()> body;
    };
    QCoro::Task<void> _orderDialog(BodyBuilder form, VisitOrder order, QString visitId);
    QCoro::Task<void> _loadLabCat();
    QCoro::Task<void> _loadRadCat();
    // The frame the visit's order cards share (VisitCard, above): header with its add button
    // (only with a visit), the no-visit text, the empty state, else the table of the `lines` the
    // card's records make. The add button asks of the user what `needs` says.
    QWidget *_visitCard(const json::object &admission, const VisitCard &card, size_t count, std::function<void()> onAdd,
                        const std::function<QList<QList<QWidget *>>()> &lines, const Needs &needs);
    QWidget *_labCard(const json::object &admission);
    QWidget *_radCard(const json::object &admission);
    // The catalogue entry an orders dialog picks: the kit's search box over the catalogue loaded
    // for the dialog, matched as typed (Down and Up through the offers, Enter picks, Escape closes
    // them only), and once picked a chip with the entry in its place until cleared.
    struct CatalogueChoice
    {
        QPointer<SearchBox> search;
        std::optional<json::object> picked;
    };
    struct CatalogueLook
    {
        QString name, hint;
        const Records InpatientScreen::*catalogue;
        QColor colour;
        bool showCode = false; // "Full Blood Count (FBC)"
        bool priced = false;   // the chip shows the entry's price
        std::function<void(const json::object *)> onPicked; // the entry, or null once cleared
    };
    // Adds the chip or the search to `c`, making the search at the first build.
    void _catalogueChoice(QVBoxLayout *c, const std::shared_ptr<CatalogueChoice> &choice, const CatalogueLook &look,
                          std::function<void()> redraw);
    QCoro::Task<void> _newLabOrder();
    QCoro::Task<void> _newRadOrder();
    QWidget *_selected(const QString &name, const QColor &colour, const std::optional<QString> &price,
                       std::function<void()> onClear);
    QWidget *_rxCard(const json::object &admission);
    QCoro::Task<void> _prescribe();
    QCoro::Task<void> _loadStock();
    // One drug search of the prescribing dialog; none when it failed.
    QCoro::Task<std::optional<Records>> searchDrugs(QString text);
    // The drug search of the prescribing and medication dialogs: the pharmacy's drugs as typed
    // (from two characters) under the field, each with its price; a failed search keeps the offers
    // as they were. `options` brings the hint, how many show and what else an offer shows.
    SearchBox *_drugSearch(SearchBox::Options options);
    QCoro::Task<void> _reportAdr(json::object item);

    // ---- charges and bill ----------------------------------------------------------------------
    QCoro::Task<void> _loadCharges(QString admissionId);
    QCoro::Task<void> _loadBill(QString admissionId);
    QWidget *_chargesCard(const json::object &admission, bool editable);
    QWidget *_kv(const QString &label, const QString &value, std::optional<QColor> c = std::nullopt, int size = 12);
    QCoro::Task<void> _addChargeDialog(QString type);
    QCoro::Task<void> _loadChargeCats();
    QCoro::Task<void> _finalizeInvoice();

    // ---- pre-authorisation --------------------------------------------------------------------
    QCoro::Task<void> _loadPre(QString admissionId);
    QWidget *_preCard(const json::object &admission);
    QCoro::Task<void> _preAct(QString admissionId, QString method, ApiPath path, json::object body, QString successText);

    // ---- nursing record ----------------------------------------------------------------------
    QCoro::Task<void> _loadFluid(QString admissionId);
    QWidget *_fluidCard(const json::object &admission, bool admitted);
    QCoro::Task<void> _newFluid();
    QCoro::Task<void> pickFluidDate();
    QCoro::Task<void> _loadPlans(QString admissionId);
    QWidget *_plansCard(bool admitted);
    QCoro::Task<void> _newPlan();
    QCoro::Task<void> _planStatus(json::object plan, QString status);
    QCoro::Task<void> _loadMar(QString admissionId);
    QWidget *_marCard(bool admitted);
    QCoro::Task<void> _scheduleMed();
    QCoro::Task<void> _medStatus(json::object record, QString status);
    // One guard per care plan or dose: its buttons wait while its change is on its way.
    BusyGuard &recordGuard(const QString &key);
    bool recordBusy(const QString &key) const;

    std::optional<QString> m_role;
    std::function<QDateTime()> m_now;

    // State, as the ward office keeps it.
    std::optional<QString> _site;
    std::optional<QString> _message;
    QString _tab = QStringLiteral("dashboard");
    QString _chartTab = QStringLiteral("notes");
    Records _wards, _beds, _nursingNotes, _doctorNotes, _charges;
    // Long lists are read in place: their cards and rows are places in the one parsed reply.
    SharedRecords _admissions = std::make_shared<const Records>(), _pastAdmissions = std::make_shared<const Records>();
    std::optional<json::object> _dash;
    std::optional<json::object> _selectedWard;
    std::optional<json::object> _openAdmission;
    std::optional<json::object> _bill;
    bool _dashLoading = false, _pastLoading = false, _pastLoaded = false, _refreshing = false, _billLoading = false;
    QPointer<TextField> _pastSearch;
    QString _pastFrom, _pastTo;
    Records _labOrders, _radOrders, _prescriptions, _marEntries, _carePlans, _fluidEntries, _labCat, _radCat;
    QHash<QString, Decimal> _stock;
    bool _urgent = false, _urgentBusy = false;
    QString _fluidDate;
    Records _preauths, _consumableCat, _procedureCat, _extraChargeCat;
    SharedRecords _historyItems = std::make_shared<const Records>(), _historyTheatre = std::make_shared<const Records>();
    std::optional<QString> _legacyAdmNo;
    bool _historyLoading = false;
    QPointer<TextField> _preInsurer, _preNotes, _historyRound, _historyFrom, _historyTo, _historyLegacy;
    json::object _reservations;
    QList<QPair<QString, QString>> _freeBeds;
    QHash<QString, QString> _holdBed;
    QHash<QString, QPointer<TextField>> _holdHours;
    QHash<QString, QPointer<TextField>> _preRefs; // each pending request's approval reference
    std::optional<QString> _arriving;
    QPointer<TextField> _arriveSearch;
    Records _arrivePatients;
    // The urgency read of the open chart has not answered yet: the button waits for it.
    bool m_urgentKnown = false;

    LoadTicket m_bedLoads;      // the newest bed list of the selected ward
    quint64 m_chartGen = 0;     // which opening of a chart a reply belongs to
    LoadTicket m_pastLoads;
    LoadTicket m_arrivalSearches;
    BusyGuard m_discharging, m_transferring, m_reserving, m_arrivingGuard, m_finalizing;

    std::map<QString, std::unique_ptr<BusyGuard>> m_recordGuards;
    // Long lists read once per reply and shown in place, each with the chart opening it belongs
    // to (another opening shows none of them).
    SharedRecords m_marRows, m_chargeRows;
    std::vector<SharedRecords> m_billLines; // per invoice of the bill, in its order
    quint64 m_marGen = 0, m_chargeGen = 0, m_billGen = 0;
    // Each dose's "Given at" text by its place in m_marRows, worked out once per reply.
    std::vector<QString> m_marGiven;
    const Records &marRows() const;
    const Records &chargeRows() const;

    // What the filters read of each history record, by place; whether any carries a legacy number.
    std::vector<InpatientRules::HistoryKeys> m_itemKeys, m_bookingKeys;
    // What was read of a record of the loaded items (or bookings) by its place; none for a
    // record of an older list (a table about to go).
    const InpatientRules::HistoryKeys *keysOf(const json::object &record, bool item) const;
    bool m_itemsLegacy = false, m_bookingsLegacy = false;
    // The history card's parts that a filter keystroke changes.
    struct HistoryView
    {
        QPointer<QWidget> clear, count, itemsTable, noMatch, bookingsHead, bookingsLine, bookingsTable, noBookingMatch;
    } m_historyView;
    // The dashboard's current patients, parsed once per load; their table and the admissions'
    // card lists are kept across redraws and refilled only when their list changes.
    SharedRecords m_dashCurrent = std::make_shared<const Records>();
    InpatientRules::ListDates m_dashDates; // their admission dates, read as the table asks
    QPointer<QWidget> m_dashTable, m_dashWards, m_currentList, m_pastList;

    QPointer<QWidget> m_contentHost, m_content; // the frame's tab part and what it holds now
    QPointer<QWidget> m_cardHost; // where the chart's current card sits
    QPointer<QWidget> m_cardBody;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};
