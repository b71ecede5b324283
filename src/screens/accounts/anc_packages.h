// The antenatal package manager: the covered items of each package, grouped by type, with the
// dialog that adds one (also used from an antenatal account's detail), removal and the backend's
// standard set restored.
#pragma once

#include "kit/busy_guard.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QList>
#include <QWidget>

#include <functional>

class Chip;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The three standard packages, in their order.
const QStringList &ancStandardPackages();

namespace anc {
// A covered item's type: its code, the manager's group heading, the dialog's option, the catalogue
// item type searched (empty: never searched) and the name field's hint.
struct ServiceType
{
    QString code;
    QString group;
    QString option;
    QString itemType;
    QString hint;
};
// In the manager's group order: LAB, DRUG, SERVICE, OTHER.
const QList<ServiceType> &serviceTypes();
// The type of a code; none for a code outside the four.
const ServiceType *serviceType(const QString &code);
// The package names: the standard three and the texts of the reply's `data` list (when it is one),
// repeats dropped (the first stays), in character-code order.
QStringList mergedPackageNames(const json::object &reply);
} // namespace anc

// The manager card shown above the antenatal account list to those who may manage accounts. It
// keeps its own state (the package names, the package managed and its items) and loads the names
// and the first package's items when made.
class AncPackageManager : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit AncPackageManager(DesktopApi *api, QWidget *parent = nullptr);
    ~AncPackageManager() override;

    // Never fail: a failed load leaves the names as they were, and empties the items.
    QCoro::Task<void> _loadPackages();
    // Only for the package managed (the caller sets it first); a reply that comes back once
    // another package is managed, or after a newer load, changes nothing.
    QCoro::Task<void> _loadMgrSvcs(QString name);
    // A chip tapped: the package becomes the managed one and its items load, also when it already
    // was.
    void choosePackage(const QString &name);
    QCoro::Task<void> _addItem();
    QCoro::Task<void> _removeItem(json::object item);
    QCoro::Task<void> _restoreDefaults();

    const QStringList &packageNames() const { return m_names; }
    const QString &managedPackage() const { return m_managed; }
    const Records &managedServices() const { return m_services; }
    bool managerLoading() const { return m_loading; }
    bool restoring() const { return m_restoring; }

private:
    void redrawChips();
    void redrawItems();
    void redrawButtons();

    QStringList m_names;
    QString m_managed;
    Records m_services;
    // The package `m_services` belongs to: removals go to it, never to another package.
    QString m_servicesOf;
    bool m_loading = false;
    bool m_restoring = false;
    LoadTicket m_serviceLoads;
    // One write at a time: an add, a removal or a restore, until its reload has ended.
    BusyGuard m_writing;
    QPushButton *m_restore = nullptr;
    QPushButton *m_add = nullptr;
    QVBoxLayout *m_chipSlot = nullptr;
    QList<Chip *> m_chips;
    QVBoxLayout *m_items = nullptr;
};

// The covered-service dialog: type and name (searched in the catalogue or typed), "Add" while the
// trimmed name is not empty. On "Add" the dialog closes and `onAdd(typeCode, name)` is awaited.
// Completes when the dialog has closed and `onAdd` has ended (a failed add opens it again with what
// was typed, as every kit dialog does).
using AncServiceAdd = std::function<QCoro::Task<void>(QString typeCode, QString name)>;
QCoro::Task<void> ancServiceDialog(WebKit &kit, QString title, QString hint, AncServiceAdd onAdd);
