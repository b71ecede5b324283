// The base of the visit workspace's panels: the backend they read and the key the workspace
// keeps them by.
#pragma once

#include <QString>
#include <QWidget>

class DesktopApi;

class VisitPanel : public QWidget
{
    Q_OBJECT
public:
    VisitPanel(DesktopApi *api, QString key, QWidget *parent = nullptr);
    DesktopApi *api() const { return m_api; }
    QString key() const { return m_key; }
    // Reads the panel's data again in place after the visit was reloaded: what the user typed or
    // opened in it stays.
    virtual void refresh() {}

private:
    DesktopApi *m_api;
    QString m_key;
};
