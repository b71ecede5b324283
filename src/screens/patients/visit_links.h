// The two places where the patient register hands over to the visits area: the visit workspace
// (opened from a patient's visit history) and the new-visit dialog (opened from the register).
// The visits area owns both; it connects them here once, at start-up, with setVisitLinks. Until it
// does, the register says the visit screens are not available rather than pretending to open them.
#pragma once

#include "core/common.h"
#include "core/json.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class DesktopApi;
class WebKit;

struct VisitLinks
{
    // Builds a VisitWorkspace for the visit; `onBack` closes the page that holds it (the
    // workspace's "Queue" button and a deleted visit call it).
    std::function<QWidget *(DesktopApi *api, const QString &visitId, const QString &role, std::function<void()> onBack)>
        workspace;

    // What the register hands the new-visit dialog.
    struct NewVisit
    {
        WebKit *screen = nullptr;    // the dialog's owner
        DesktopApi *api = nullptr;
        json::object patient;        // the patient chosen in the register
        Records departments;         // the register's departments
        Records sites;               // offered as a site choice (sent as `siteId`) when two or more
    };
    // Runs the new-visit dialog; completes with true when a visit was created.
    std::function<QCoro::Task<bool>(NewVisit)> newVisit;
};

// Connects the visits area's screens (the lead's start-up code, or a test with stand-ins).
void setVisitLinks(VisitLinks links);
const VisitLinks &visitLinks();

// Opens the visit page over the whole window of `from`: the workspace fills it until its back
// action closes it. Nothing is reloaded when it closes. Without a connected workspace the page
// says so and offers "Back".
QWidget *openVisitPage(QWidget *from, DesktopApi *api, const QString &visitId, const QString &role);
