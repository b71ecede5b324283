// The dialog's frame. Staff messages and calls are not part of this program yet: until they are,
// the frame holds a notice saying so.
#include "screens/chat/staff_comms.h"

#include "core/async.h"
#include "kit/look.h"
#include "kit/plain_text.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<void> showStaffComms(QWidget *screen, DesktopApi *)
{
    auto *dialog = new QDialog(screen ? screen->window() : nullptr);
    dialog->setObjectName(QStringLiteral("staffComms"));
    dialog->setWindowTitle(QStringLiteral("Staff Comms"));
    dialog->setFixedSize(460, 620);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(kitText(QStringLiteral("Staff Comms"), TextRole::CardTitle));
    column->addStretch(1);
    QLabel *notice = plainLabel(QStringLiteral("Messages and calls between staff are not available in this version of the program."));
    notice->setObjectName(QStringLiteral("staffCommsNotice"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    setTextRole(notice, TextRole::Hint);
    column->addWidget(notice);
    column->addStretch(1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    Pending<bool> closed;
    QObject::connect(dialog, &QDialog::finished, dialog, [closed](int) mutable { closed.resolve(true); });
    // Closed with the window under it: the caller goes on all the same.
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.resolve(true); });
    dialog->open();
    co_await closed;
}
