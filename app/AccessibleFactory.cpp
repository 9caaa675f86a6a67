#include "app/AccessibleFactory.h"

#include "app/AccessiblePictureBox.h"
#include "app/PictureBox.h"

void AccessibleFactory::install()
{
    QAccessible::installFactory(&AccessibleFactory::create);
}

void AccessibleFactory::remove()
{
    QAccessible::removeFactory(&AccessibleFactory::create);
}

// Qt asks once for each class of the object, most derived first; this answers at the first.
// The test fails for a widget in QWidget's destructor, whose class is QWidget by then: no
// interface is made for a widget on its way out.
QAccessibleInterface *AccessibleFactory::create(const QString &, QObject *object)
{
    if (auto *box = qobject_cast<PictureBox *>(object))
        return new AccessiblePictureBox(box);
    return nullptr;
}
