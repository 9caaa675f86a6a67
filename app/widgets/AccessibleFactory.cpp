// SPDX-License-Identifier: MIT
#include "app/widgets/AccessibleFactory.h"

#include "app/widgets/AccessiblePictureBox.h"
#include "app/widgets/AccessibleWindow.h"
#include "app/widgets/PictureBox.h"

#include <QMenu>

void AccessibleFactory::install()
{
    QAccessible::installFactory(&AccessibleFactory::create);
}

void AccessibleFactory::remove()
{
    QAccessible::removeFactory(&AccessibleFactory::create);
}

// Qt asks once for each class of the object, most derived first; this answers at the first.
// Neither test holds for a widget in QWidget's destructor, whose class is QWidget by then: no
// interface is made for a widget on its way out.
QAccessibleInterface *AccessibleFactory::create(const QString &, QObject *object)
{
    if (auto *box = qobject_cast<PictureBox *>(object))
        return new AccessiblePictureBox(box);
    auto *widget = qobject_cast<QWidget *>(object);
    // A QMenu is a window built on QWidget too, but Qt's own interface gives it its items.
    if (widget && widget->isWindow() &&
        widget->metaObject()->superClass() == &QWidget::staticMetaObject &&
        !qobject_cast<QMenu *>(widget))
        return new AccessibleWindow(widget);
    return nullptr;
}
