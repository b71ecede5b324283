// One visit in full: its header with the status steps and visit-level actions, and the tabs of the
// consultation record and its orders. The queue shows it in place of its list; the patient profile
// shows it in a page of its own.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include "screens/audit/record_correction.h"

#include <QDate>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class VisitCriticalAlerts;
class VisitPanel;

class VisitWorkspace : public QWidget, public WebKit
{
    Q_OBJECT
public:
    VisitWorkspace(DesktopApi *api, QString visitId, QString role, std::function<void()> onBack,
                   QWidget *parent = nullptr);
    ~VisitWorkspace() override;

    const QString &visitId() const { return m_visitId; }
    const QString &role() const { return m_role; }
    const json::object &visit() const { return _visit; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _loadExtras();
    // A list read that never fails: the reply's rows, or none on any failure.
    QCoro::Task<Records> _safe(QCoro::Task<json::object> request);
    QCoro::Task<void> _loadFlags();
    QCoro::Task<void> _setStatus(QString status);
    QCoro::Task<void> _deleteVisit();
    QCoro::Task<void> _correctVisit();
    QCoro::Task<void> _saveTriage();
    QCoro::Task<void> _addDx(json::object source);
    QCoro::Task<void> _removeDx(QString id);
    QCoro::Task<void> _saveNote();
    // The visit's invoice: its first one whatever its status, else one made for it. One invoice
    // is made at a time: a second charge waits for the first one's invoice.
    QCoro::Task<QString> _invoiceId();
    QCoro::Task<void> _addCharge(QString kind);
    QCoro::Task<void> _correctBilling();
    QCoro::Task<void> _orderLab();
    QCoro::Task<void> _deleteLab(json::object order);
    QCoro::Task<void> createInvoice();
    bool _canOrderRad() const;
    QCoro::Task<void> _newRadOrder();
    QCoro::Task<void> _cancelRad(QString id);
    QCoro::Task<void> _radToInvoice(QString id);
    // Whether an order may still be deleted: not started (PENDING, no status, ORDERED).
    static bool labNotStarted(const json::object &order);
    QCoro::Task<void> _openPrev(json::object entry);
    // Admits the patient to an available bed of the visit's site.
    QCoro::Task<void> _admit();
    // After an admission whose answer did not arrive: whether the bed is now this patient's.
    QCoro::Task<std::optional<bool>> _findAdmitted(QString bedId);
    // The ids of the visit's triage records as last loaded.
    QStringList triageIds() const;
    // After a triage whose answer did not arrive: reloads the visit and answers whether the
    // figures are stored (under the edited record, or on a new one).
    QCoro::Task<std::optional<bool>> _findTriage(std::optional<QString> editing, json::object vitals, QStringList before);
    // The admitting diagnosis offered: the provisional diagnosis being typed, else the last
    // note's, else the visit's notes.
    QString proposedDiagnosis() const;
    // Sends one prescription item to the pharmacy, searching the site's items with their stock.
    QCoro::Task<void> _prescribe();

    // The Billing tab's actions on one invoice (invoice_card.cpp).
    // The invoice workspace over this one; the visit reloads after each change and on closing.
    QCoro::Task<void> _openInvoice(json::object invoice);
    // One line charging a stay on a ward: days since admission at the ward's or a typed rate.
    QCoro::Task<void> _wardStay(json::object invoice);
    // The balance charged to the patient's group accounts, split over several.
    QCoro::Task<void> _groupCharge(json::object invoice);
    // Voids a line with a reason and a supervisor's one-time token.
    QCoro::Task<void> _removeLine(json::object line);
    bool hasGroupAccount() const { return _hasGroupAccount; }

    // The tab labels for the current visit, role and flags, in order.
    QStringList tabLabels() const;
    // The selected tab after clamping.
    int selectedTab() const;
    void selectTab(int index);

    bool _isClinical() const;
    bool _canDelete() const;
    bool _canCorrect() const;
    bool _closed() const;
    // Back to the queue, once the user has agreed to drop unsaved triage.
    QCoro::Task<void> leaveVisit();
    const json::object &_patient() const;
    QString patientId() const; // patientId, else the nested patient's id
    static QString _age(const QString &dob, const QDate &today = QDate::currentDate());
    // The live BMI and BSA line of the triage form; empty when weight or height is not a value a
    // person can have.
    static QString bmiLine(const QString &weight, const QString &height);
    // What is wrong with a vital as typed: a value no person can have, or not a number; none when
    // it is empty or fine.
    static std::optional<QString> vitalProblem(const QString &key, const QString &text);
    static double _sqrt(double x);

    TextField *vitalField(const QString &key) const { return _vitalCtl.value(key); }
    TextField *triageNotesField() const { return _triageNotesCtl; }
    TextField *dxSearchField() const { return _dxCtl; }
    const Records &diagnoses() const { return _diagnoses; }
    const Records &history() const { return _history; }
    TextField *noteField(const QString &key) const { return m_noteByKey.value(key); }
    void setNoteSection(const QString &section);
    void setGynGroup(int group);
    // Whether the role may write the doctor's note (and the visit is open).
    bool canWriteNote() const;
    // "Dr. " and the name without one leading title of its own.
    static QString doctorLine(const QString &seenBy);

private:
    friend class InvoiceCard;
    void redraw();
    QWidget *_header();
    QWidget *_progress();
    QWidget *_card(const QString &title, QWidget *content, QWidget *trailing = nullptr);
    QWidget *_field(const QString &label, const QString &value);
    QWidget *tabContent(const QString &label);
    QWidget *_summary();
    QWidget *_triage();
    QWidget *_vitals(const json::object &record);
    QWidget *_historyTab();
    QWidget *_dxTab();
    QWidget *_doctor();
    QWidget *_labTab();
    QWidget *_rxTab();
    QWidget *_radTab();
    // The "Correct" control beside a stored record; nothing when the record has no id.
    QWidget *corr(const QString &recordType, const json::value *id, QList<struct CorrectionField> fields);
    static CorrectionField _cf(const QString &key, const QString &label, const QString &type, const json::value *currentValue);
    QWidget *_billingTab();
    QWidget *_cfField(const struct ClinicalField &field);
    QWidget *noteFieldLines(const json::object &note, bool extras, bool pvAndPsych);
    QList<QWidget *> _closedSummary();
    QCoro::Task<void> correctNote(json::object note);
    QWidget *notYet(const QString &what);
    QCoro::Task<void> correctTriage(json::object record);
    QCoro::Task<void> searchDx(QString text);
    void keep(QWidget *field); // a long-lived input: survives the redraws
    // The triage form's BMI line brought in line with the weight and height, in place.
    void showBmi();
    // Each vital's message under its field, for the fields already left or after a save; answers
    // whether every vital is fine.
    bool showVitalMessages();
    // The diagnosis suggestions shown again under the search field, in place.
    void showDxHits();
    // The panel of a flag or role tab: made the first time its tab opens and kept while its
    // context (panelContext) stays the same.
    QWidget *keptPanel(const QString &prefix, const std::function<VisitPanel *()> &make);
    // The ids and visit type the panel of that prefix is made from, as one text.
    QString panelContext(const QString &prefix) const;

    QString m_visitId;
    QString m_role;
    std::function<void()> m_onBack;

    std::optional<QString> _error;
    json::object _visit;
    bool _hasGroupAccount = false;
    bool _loading = true;
    int _tab = 0;
    Records _history;
    Records _rxItems;
    Records _labOrders;
    Records _radOrders;
    Records _diagnoses;
    QMap<QString, TextField *> _vitalCtl;
    QStringList m_vitalOrder;
    TextField *_triageNotesCtl = nullptr;
    std::optional<QString> _editingTriageId;
    json::object _flags;
    bool _flagsRequested = false;
    QList<QPair<QString, TextField *>> _noteCtl;
    QHash<QString, TextField *> m_noteByKey;
    QString _noteSection = QStringLiteral("General");
    int _gynGroup = 0;
    bool _editingNote = false;
    TextField *_dxCtl = nullptr;
    Records _dxHits;
    QPointer<QLabel> m_bmiLine;     // in the triage form shown now, if any
    QHash<QString, QPointer<QLabel>> m_vitalMessages; // under each vital of the form shown now
    QSet<QString> m_vitalsLeft;     // vitals whose field the nurse has left: their message shows
    // Set while the page is drawn anew: an input moved into the fresh view loses the focus on the way,
    // which is not the nurse leaving it.
    bool m_redrawing = false;
    QPointer<QWidget> m_dxHitsBox;  // the suggestions under the search field shown now, if any
    struct KeptPanel
    {
        QPointer<QWidget> panel;
        QString context;
    };
    std::map<QString, KeptPanel> m_panels; // by prefix: "cf", "wf", "hiv", "ph"

    LoadTicket m_loads;
    LoadTicket m_dxSearches;
    BusyGuard m_triageSaving;
    BusyGuard m_noteSaving;
    BusyGuard m_invoiceCreating;
    BusyGuard m_radInvoicing;
    BusyGuard m_admitting;   // from opening the admission to its reply
    BusyGuard m_prescribing; // from opening the prescription to its reply
    BusyGuard m_invoiceChanging; // the Billing tab's line voids, ward stays and account charges
    BusyGuard m_removing;        // a diagnosis or radiology order removed: a double click sends one
    VisitCriticalAlerts *m_alertsBanner = nullptr; // one for the visit: its timer and notes outlive redraws
    bool m_invoiceInFlight = false;
    std::optional<QString> m_madeInvoiceId;
    QList<Pending<QString>> m_invoiceWaiters;
    QWidget *m_stash = nullptr;   // holds the long-lived inputs while no view shows them
    QPointer<QWidget> m_docsPanel; // the network documentation panel: kept while the visit shows
    QScrollArea *m_scroll = nullptr;
};
