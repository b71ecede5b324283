// The network page's "Hospitals" tab: one hospital provider at a time with its departments, the
// units it runs and the independent businesses that work with it. It only reads: the links are set
// in each provider's detail.
#pragma once

#include "core/common.h"
#include "core/json.h"
#include "kit/load_ticket.h"
#include "kit/network_kit.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

class HospitalsTab : public QWidget, public WebKit, public NetKit
{
    Q_OBJECT
public:
    // Reads the hospitals and the first one's overview at once.
    explicit HospitalsTab(DesktopApi *api, QWidget *parent = nullptr);
    ~HospitalsTab() override;

    const std::optional<Records> &hospitals() const { return m_hospitals; }
    const QString &selectedId() const { return m_selectedId; }
    const std::optional<json::object> &overview() const { return m_overview; }
    const std::optional<QString> &error() const { return m_error; }

    // Shows another hospital: its overview is read afresh.
    void choose(const QString &id);

Q_SIGNALS:
    // Tests: the tab was drawn again.
    void redrawn();

private:
    QCoro::Task<void> _init();
    QCoro::Task<void> _loadOne();
    void render();
    QWidget *_units(const QString &title, const QString &subtitle, const json::value *units);

    std::optional<Records> m_hospitals;
    QString m_selectedId;
    std::optional<json::object> m_overview;
    std::optional<QString> m_error;
    LoadTicket m_overviews;
    QVBoxLayout *m_host;
    QWidget *m_drawn = nullptr;
};
