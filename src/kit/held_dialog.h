// A modal dialog whose buttons the caller names and whose body it may rebuild, and which can be
// made one that nothing closes but its own buttons: escape, the window's close and clicks outside
// it are then ignored (a required step the user cannot put off). A dialog that may be dismissed
// closes on escape and on a click outside it.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class HeldDialog : public QDialog
{
    Q_OBJECT
public:
    HeldDialog(QWidget *parent, const QString &title, int width = 440);
    ~HeldDialog() override;

    void setTitle(const QString &title);
    // Replaces the body (the old one is deleted later: a redraw may come from inside it).
    void setBody(QWidget *body);
    // Removes every button; then addButton adds them left to right.
    void clearButtons();
    QPushButton *addButton(const QString &label, bool primary, std::function<void()> onPress);
    QList<QPushButton *> buttons() const { return m_buttonList; }

    void setDismissable(bool dismissable) { m_dismissable = dismissable; }
    bool isDismissable() const { return m_dismissable; }

    void reject() override;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_title;
    QVBoxLayout *m_bodySlot;
    QHBoxLayout *m_buttons;
    QList<QPushButton *> m_buttonList;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_under;
    int m_width;
    bool m_dismissable = true;
    bool m_closing = false;
};
