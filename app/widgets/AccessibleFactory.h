// SPDX-License-Identifier: MIT
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// Gives Kestrova's picture boxes and windows the interfaces that assistive technology needs;
// Qt's own factory answers for every other widget.
class AccessibleFactory
{
public:
    static void install();
    static void remove();

private:
    static QAccessibleInterface *create(const QString &className, QObject *object);
};
