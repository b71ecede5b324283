// The antenatal package manager: the covered items of each package, grouped by type, with the
// dialog that adds one (also used from an antenatal account's detail), removal and the backend's
// standard set restored.
#pragma once

#include "kit/web_kit.h"

#include <QWidget>

#include <functional>

// The three standard packages, in their order.
const QStringList &ancStandardPackages();

// The manager card shown above the antenatal account list to those who may manage accounts.
class AncPackageManager : public QWidget, public WebKit
{
    Q_OBJECT
public:
    explicit AncPackageManager(DesktopApi *api, QWidget *parent = nullptr);
};

// The covered-service dialog: type and name (searched in the catalogue or typed), "Add" while the
// trimmed name is not empty. On "Add" the dialog closes and `onAdd(typeCode, name)` is awaited.
// Completes when the dialog has closed.
using AncServiceAdd = std::function<QCoro::Task<void>(QString typeCode, QString name)>;
QCoro::Task<void> ancServiceDialog(WebKit &kit, QString title, QString hint, AncServiceAdd onAdd);
