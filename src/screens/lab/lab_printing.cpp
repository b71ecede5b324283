/*
 * Prints lab orders through the platform's printing service, either as a visit set or as a chosen
 * part of one order. Both ways end in print(), which turns the orders into one HTML page and hands
 * it over. For a part, a dialog first asks which results to include, and a reduced copy of the
 * order goes to print(). The dialog's body is built anew at each redraw from one shared choice, so
 * a handler changes the choice first and then asks for the redraw.
 */
#include "screens/lab/lab_screen.h"

#include "core/api/desktop_api.h"
#include "core/platform/platform_services.h"
#include "kit/flow_row.h"
#include "kit/icons.h"
#include "kit/look.h"
#include "kit/number_input.h"
#include "kit/palette.h"
#include "kit/records_table.h"
#include "kit/small_controls.h"
#include "kit/staff_text.h"
#include "kit/web_ui.h"
#include "screens/lab/lab_rules.h"
#include "screens/lab/lab_screen_parts.h"

#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using namespace LabRules;
using namespace labparts;

void LabScreen::printOrder(const json::object &order) { spawn(this, print(visitSet(order, *m_orders))); }

QCoro::Task<void> LabScreen::print(Records orders)
{
    // The page is finished before the task starts, so the task carries plain text and reads
    // neither the orders nor the screen's state while it waits.
    const QString page = html(orders);
    QWidget *parent = this;
    auto ran = guarded(this, run([parent, page]() -> QCoro::Task<void> {
        // A missing service ends the task by an exception before printHtml() could be called
        // through a null pointer.
        Printing *printing = PlatformServices::printing();
        if (!printing)
            throw std::runtime_error("No printing service is available.");
        co_await printing->printHtml(parent, page, QStringLiteral("Document"));
    }, QStringLiteral("Print ready")));
    co_await std::move(ran);
}

void LabScreen::selectPrint(const json::object &order) { spawn(this, choosePrint(order)); }

QCoro::Task<void> LabScreen::choosePrint(json::object order)
{
    // One choice is shared by the builder, the handlers of each built body and the print action.
    // It is held by shared_ptr because the widgets that change it are replaced while it has to
    // last.
    struct Choice
    {
        // The keys of selection and the numbers in expanded are positions in this list, so its
        // order must not change while the dialog is open.
        Records entries;
        Selection selection;
        QSet<int> expanded; // the panels opened; a redraw keeps them open
    };
    auto choice = std::make_shared<Choice>();
    choice->entries = resultList(order);
    choice->selection = selectAll(choice->entries);
    const QPointer<LabScreen> self(this);

    auto builder = [this, choice](std::function<void()> redraw) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("selectPrint"));
        auto *layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel *intro = kitText(QStringLiteral("Choose which tests — and individual sub-entries within panels — to include in the printout."),
                                TextRole::Note);
        intro->setWordWrap(true);
        layout->addWidget(intro);
        QPushButton *all = btn(QStringLiteral("Select all"), [choice, redraw] {
            choice->selection = selectAll(choice->entries);
            redraw();
        });
        all->setObjectName(QStringLiteral("selectAll"));
        QPushButton *none = btn(QStringLiteral("Clear all"), [choice, redraw] {
            // Taken by reference, so the sets in the choice itself are emptied; their keys stay in
            // place.
            for (QSet<int> &s : choice->selection)
                s.clear();
            redraw();
        });
        none->setObjectName(QStringLiteral("clearAll"));
        // Counted afresh at each build: 1 reads "1 item selected", 0 and 2 read "0 items selected"
        // and "2 items selected".
        const int n = selectedCount(choice->selection);
        QLabel *count = kitText(QString::number(n) + QStringLiteral(" item") + (n == 1 ? QString() : QStringLiteral("s"))
                                    + QStringLiteral(" selected"),
                                TextRole::Hint);
        count->setObjectName(QStringLiteral("selectedCount"));
        layout->addWidget(row({all, none, count}));
        for (int i = 0; i < int(choice->entries.size()); ++i) {
            const json::object &entry = choice->entries[size_t(i)];
            const QString name = J(entry)["testName"].str();
            // Both conditions are needed for the panel form. An entry marked as a panel but
            // without a parameter list gets the single tick row below.
            if (J(entry)["isPanel"].flag() && J(entry)["parameters"].isList()) {
                Options options;
                QStringList ticked;
                // Doubles as option key and total: during the loop it is the parameter's position,
                // the number the selection stores, and afterwards it is the count in the title, as
                // in "(2/5 selected)".
                int p = 0;
                for (const json::object &param : J(entry)["parameters"].objects()) {
                    // The parameter's name, then its result and unit.
                    const QString value = (J(param)["result"].str() + QLatin1Char(' ') + J(param)["unit"].str()).trimmed();
                    options.append({QString::number(p), J(param)["name"].str() + QStringLiteral(" — ") + value});
                    if (choice->selection.value(i).contains(p))
                        ticked.append(QString::number(p));
                    ++p;
                }
                // The handler gets the ticked keys as text and replaces the panel's whole set, so
                // an unticked row drops out without being looked for.
                auto *rows = new TickRows(options, ticked, [choice, i, redraw](const QStringList &values) {
                    QSet<int> chosen;
                    for (const QString &v : values)
                        chosen.insert(v.toInt());
                    choice->selection[i] = chosen;
                    redraw();
                });
                rows->setObjectName(QStringLiteral("ticks:") + QString::number(i));
                auto *group = new Collapsible(name + QStringLiteral("  (") + QString::number(choice->selection.value(i).size())
                                                  + QLatin1Char('/') + QString::number(p) + QStringLiteral(" selected)"),
                                              rows, choice->expanded.contains(i));
                group->setObjectName(QStringLiteral("group:") + QString::number(i));
                // Opening or closing a panel redraws, so the dialog grows to show its rows.
                QObject::connect(group, &Collapsible::toggled, group, [choice, i, redraw](bool open) {
                    if (open)
                        choice->expanded.insert(i);
                    else
                        choice->expanded.remove(i);
                    redraw();
                });
                layout->addWidget(group);
            } else {
                const QString label = name + QStringLiteral(" — ") + J(entry)["result"].str() + QLatin1Char(' ')
                                      + J(entry)["unit"].str() + QStringLiteral(" · ") + J(entry)["flag"].str();
                // A single result uses the same shape as a panel: the set {0} means ticked, the
                // empty set means left out.
                auto *rows = new TickRows({{QStringLiteral("0"), label}},
                                          choice->selection.value(i).isEmpty() ? QStringList() : QStringList{QStringLiteral("0")},
                                          [choice, i, redraw](const QStringList &values) {
                                              choice->selection[i] = values.isEmpty() ? QSet<int>() : QSet<int>{0};
                                              redraw();
                                          });
                rows->setObjectName(QStringLiteral("ticks:") + QString::number(i));
                layout->addWidget(rows);
            }
        }
        return body;
    };
    // Reads the choice when the action runs, so it prints the ticks as they stand then, not as
    // they were when the dialog was built.
    auto printChosen = [self, order, choice]() -> QCoro::Task<void> {
        // The kit starts a dialog's action only while its screen is shown.
        const json::object reduced = reducedOrder(order, choice->entries, choice->selection);
        // A list of one order: unlike printOrder(), this does not widen the printout through
        // visitSet().
        co_await self->print({reduced});
    };
    // The print action needs at least one selected item, so after "Clear all" it is disabled until
    // something is ticked.
    auto shown = guarded(this, dialog(QStringLiteral("Select Tests to Print"), builder, QStringLiteral("Print Selected"), printChosen,
                                      DialogOptions{.enabled = [choice] { return selectedCount(choice->selection) > 0; },
                                                    .width = 520}));
    co_await std::move(shown);
}
