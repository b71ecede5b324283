// The staff area's pages in the navigation table.
#include "screens/staff/my_shift_screen.h"
#include "screens/staff/role_permissions_screen.h"
#include "screens/staff/shifts_admin_screen.h"
#include "screens/staff/shifts_intelligence_screen.h"
#include "screens/staff/staff_screen.h"
#include "shell/navigation.h"
#include "shell/screen_areas.h"

// Fills the navigation table with the staff pages: the directory and role pages, the user's own
// shifts, and the "shifts" tab group. Each entry holds a factory, so a page is built from the
// HomeContext it is given when opened, not here.
void registerStaffScreens()
{
    using Navigation::registerScreen;
    // The header's "Add User" adds an account on the directory shown.
    registerScreen(QStringLiteral("staff"), [](const HomeContext &c) -> QWidget * { return new StaffScreen(c.api); },
                   {Navigation::HeaderButton{
                       .label = QStringLiteral("Add User"),
                       .onPressed = [](QWidget *page) {
                           // The header passes its page as a plain QWidget. The cast gives null
                           // for another class, and the press then does nothing. add() is a
                           // coroutine, which this ordinary callback can't await, so spawn runs
                           // it.
                           if (auto *staff = qobject_cast<StaffScreen *>(page))
                               spawn(staff, staff->add());
                       },
                       .icon = Icon::Plus,
                   }});
    registerScreen(QStringLiteral("role-permissions"),
                   [](const HomeContext &c) -> QWidget * { return new RolePermissionsScreen(c.api); });
    // Behind the site's staffShiftsEnabled, which the row's gate checks.
    registerScreen(QStringLiteral("my-shift"), [](const HomeContext &c) -> QWidget * { return new MyShiftScreen(c.api); });
    // The shifts tab group: only the chosen tab's screen exists.
    Navigation::registerTab(QStringLiteral("shifts"), QStringLiteral("Shifts & rosters"),
                            [](const HomeContext &c) -> QWidget * { return new ShiftsAdminScreen(c.api, QStringLiteral("sh-admin")); });
    // Three tabs share one screen class and differ only in title and section code.
    for (const auto &[title, section] : {std::pair{QStringLiteral("Alerts"), QStringLiteral("alerts")},
                                         std::pair{QStringLiteral("Coverage"), QStringLiteral("coverage")},
                                         std::pair{QStringLiteral("Attendance report"), QStringLiteral("attendance")}}) {
        // The factory runs long after this loop has ended, so it captures its own copy of the
        // section. "alerts" is passed both as the section and, prefixed, as "sh-alerts".
        const QString part = section;
        Navigation::registerTab(QStringLiteral("shifts"), title, [part](const HomeContext &c) -> QWidget * {
            return new ShiftsIntelligenceScreen(c.api, part, QStringLiteral("sh-") + part);
        });
    }
}
