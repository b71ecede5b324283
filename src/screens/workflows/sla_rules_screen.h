// The SLA rules: the time targets the backend's SLA engine watches, one card each, with the rule
// dialog, the switch that turns a rule on and off, and the default preset set.
#pragma once

#include "core/json.h"
#include "kit/busy_guard.h"
#include "kit/busy_guards.h"
#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class SlaRulesScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    SlaRulesScreen(DesktopApi *api, const QString &key, QWidget *parent = nullptr);

    QCoro::Task<void> _load();
    // The rule dialog: a new rule with none.
    QCoro::Task<void> _form(std::optional<json::object> rule);
    QCoro::Task<void> toggle(json::object rule);
    QCoro::Task<void> loadPresets();
    void setSite(const QString &site);

    const Records &rules() const { return m_rules; }
    const QString &site() const { return m_site; }
    bool loading() const { return m_loading; }

Q_SIGNALS:
    void loaded(); // a rule load has ended

private:
    QCoro::Task<void> _init();
    void buildSiteFilter();
    void render();
    QWidget *card(const json::object &rule);

    QString m_site = QStringLiteral("all"); // or a site id
    bool m_loading = true;
    Records m_rules;
    Records m_sites;
    std::optional<QString> m_error;
    LoadTicket m_loads;
    BusyGuards m_toggling; // per rule: a switch pressed twice flips it once
    BusyGuard m_presets;

    QHBoxLayout *m_siteSlot;
    QPushButton *m_presetsButton;
    MessageBar *m_messageBar;
    QVBoxLayout *m_cards;
};
