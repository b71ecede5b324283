// An on/off switch: a rounded track with a knob, blue and to the right when on. Checkable: a click
// or Space flips it and emits clicked(bool) and toggled(); setChecked() draws a value without a
// click. Its accessible name is its label (setAccessibleName), as a check box's text would be.
#pragma once

#include <QAbstractButton>

class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
