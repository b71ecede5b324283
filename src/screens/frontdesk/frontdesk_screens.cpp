// The front desk's pages in the navigation table.
#include "screens/frontdesk/appointments_screen.h"
#include "screens/frontdesk/appointments_queue_screen.h"
#include "screens/frontdesk/checkin_screen.h"
#include "screens/frontdesk/referrals_screen.h"
#include "screens/frontdesk/shift_summary_screen.h"
#include "screens/frontdesk/sla_live_screen.h"
#include "screens/frontdesk/equipment_screen.h"
#include "screens/frontdesk/self_request_screen.h"
#include "screens/frontdesk/visitors_screen.h"
#include "core/session.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Gives the navigation table a page id and a factory lambda for each front desk screen. A lambda
// builds its screen on the heap when it is called and sets no parent, so the caller has to place
// the widget or delete it. Nothing is kept between calls: a screen gets its api, and where needed
// the role, site name or session, from the HomeContext passed in.
void registerFrontDeskScreens()
{
    using Navigation::registerScreen;
    registerScreen(QStringLiteral("appointments"), [](const HomeContext &c) -> QWidget * { return new AppointmentsScreen(c.api); });
    registerScreen(QStringLiteral("check-in"), [](const HomeContext &c) -> QWidget * { return new CheckInScreen(c.api); });
    registerScreen(QStringLiteral("queue"), [](const HomeContext &c) -> QWidget * { return new AppointmentsQueueScreen(c.api); });
    // The role stays optional here; ReferralsScreen::canPay() answers false when there is none.
    registerScreen(QStringLiteral("referrals"), [](const HomeContext &c) -> QWidget * { return new ReferralsScreen(c.api, c.role); });
    registerScreen(QStringLiteral("visitors"), [](const HomeContext &c) -> QWidget * { return new VisitorsScreen(c.api); });
    registerScreen(QStringLiteral("sla"), [](const HomeContext &c) -> QWidget * { return new SlaLiveScreen(c.api); });
    registerScreen(QStringLiteral("shift-summary"), [](const HomeContext &c) -> QWidget * {
        return new ShiftSummaryScreen(c.api, c.siteName, userNameFromToken(c.session.accessToken));
    });
    // This constructor takes a plain QString, so a missing role arrives as an empty one.
    registerScreen(QStringLiteral("self-request"), [](const HomeContext &c) -> QWidget * { return new SelfRequestScreen(c.api, c.role.value_or(QString())); });
    registerScreen(QStringLiteral("equipment"), [](const HomeContext &c) -> QWidget * { return new EquipmentScreen(c.api, c.role.value_or(QString())); });
}
