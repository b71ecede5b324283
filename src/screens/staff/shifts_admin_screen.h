// Shifts & rosters: today's live board (refreshed every 30 s while shown), the roster of a date
// and site with assigning and cancelling, and the shift types.
#pragma once

#include "kit/load_ticket.h"
#include "kit/web_kit.h"

#include <QWidget>

class CardList;
class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;
class RecordsTable;
class WebTabs;

class ShiftsAdminScreen : public QWidget, public WebKit
{
    Q_OBJECT
public:
    ShiftsAdminScreen(DesktopApi *api, const QString &key, QWidget *parent = nullptr);
    ~ShiftsAdminScreen() override;

    QCoro::Task<void> liveLoad();
    QCoro::Task<void> rosterLoad();
    QCoro::Task<void> _assign();
    QCoro::Task<void> _typeForm(std::optional<json::object> type);
    // The shift comes by value because a coroutine copies its parameters into its own frame; a
    // reference could dangle once the first suspension returns to the caller. _typeForm() takes
    // its optional type the same way.
    QCoro::Task<void> cancelShift(json::object shift);
    void selectTab(int index);

    static constexpr int kRefreshMs = 30000;

Q_SIGNALS:
    void liveLoaded();
    void rosterLoaded();

private:
    QCoro::Task<void> start();
    void render();
    QWidget *siteChooser(const QString &value, std::function<void(QString)> onChanged);

    std::optional<QString> m_error;
    int m_tab = 0;
    Records m_sites;
    json::object m_live;
    // Held apart from m_rosterSite, so the live board and the roster can each stand on a different
    // site.
    QString m_liveSite = QStringLiteral("all");
    QString m_date;
    QString m_rosterSite = QStringLiteral("all");
    Records m_roster, m_types, m_staff;
    // One ticket counter per kind of load, so a live refresh does not make a roster load still in
    // flight count as outdated.
    LoadTicket m_liveLoads, m_rosterLoads;

    // This pointer and the widget pointers below have no initialiser, so the constructor must set
    // them before anything reads them.
    QTimer *m_timer;
    MessageBar *m_messageBar;
    WebTabs *m_tabs;
    QList<QWidget *> m_pages;
    QList<QVBoxLayout *> m_pageLayouts;
    QList<QWidget *> m_pageBodies;
    CardList *m_presence;
    CardList *m_attendance;
    RecordsTable *m_rosterTable;
};
