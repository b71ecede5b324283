// The staff communication dialog that other screens open (the staff directory's "Staff Comms").
#pragma once

#include <QCoroTask>

class DesktopApi;
class QWidget;

// A modal 460 × 620 dialog over `screen` holding the staff communication panel for `api`;
// completes when it closes.
QCoro::Task<void> showStaffComms(QWidget *screen, DesktopApi *api);
