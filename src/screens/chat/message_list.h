// A conversation's messages, painted as bubbles by a delegate over a records model: a channel of
// thousands of messages costs no widget per message, and a refresh that brings nothing new
// changes no row. Own messages on the right in the accent blue, others' on the left in grey, each
// with the sender's header where the sender changes, the time under it and a delete button on its
// outer side.
#pragma once

#include "core/common.h"

#include <QListView>

#include <functional>
#include <optional>

class RecordsModel;

class MessageList : public QListView
{
    Q_OBJECT
public:
    static constexpr int kBubbleWidth = 300;

    explicit MessageList(QWidget *parent = nullptr);

    void setMessages(const Records &messages, const std::optional<QString> &me);
    const Records &messages() const { return m_messages; }
    const std::optional<QString> &me() const { return m_me; }
    // The delete button of the message at `row` was pressed.
    std::function<void(const QString &id)> onDelete;
    // Where the delete button of a row is drawn (for the delegate and the tests).
    QRect deleteRect(int row) const;
    // Presses the delete button of a row, as a click on it does.
    void pressDelete(int row);

protected:
    bool viewportEvent(QEvent *event) override;

private:
    friend class BubbleDelegate;
    RecordsModel *m_model;
    Records m_messages;
    std::optional<QString> m_me;
};
