// SPDX-License-Identifier: MIT
#pragma once

#include "app/seams/Desktop.h"

// Where Kestrova has no desktop to tell anything: natively on Wayland, offscreen, in tests. No
// start is announced, so none is watched; a start then ends at the program's end or its time.
class NoDesktop : public Desktop
{
    Q_OBJECT

public:
    using Desktop::Desktop;

    bool xServerAnswersAt(const QByteArray &) const override { return false; }
    void keepOffTaskbar(QWidget *) override {}
    QByteArray begin(const Launch &) override { return {}; }
    void watch(const QByteArray &, qint64, const QString &) override {}
    void end(const QByteArray &) override {}
};
