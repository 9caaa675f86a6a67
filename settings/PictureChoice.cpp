// SPDX-License-Identifier: MIT
#include "settings/PictureChoice.h"

#include "app/seams/FailureReporter.h"
#include "app/seams/PictureLoader.h"
#include "app/seams/SystemServices.h"
#include "app/widgets/PictureBox.h"
#include "settings/PictureTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>

PictureChoice::PictureChoice(const SystemServices &services) : m_services(services) {}

// The generic picture is loaded and set after every mismatch, not once at the end: where a
// missing file stops the choice, and what the slot shows then, depend on it.
void PictureChoice::choose(const QLineEdit &nameField, PictureBox &picture, QWidget *window) const
{
    for (const PictureTable::Entry &entry : PictureTable::entries) {
        if (nameField.text() == entry.name) {
            show(entry.file, picture, window);
            return;
        }
        if (!show(PictureTable::genericFile, picture, window))
            return;
    }
}

bool PictureChoice::show(const QString &file, PictureBox &picture, QWidget *window) const
{
    const QString path = m_services.pictureFolder + QLatin1Char('/') + file;
    const LoadedPicture loaded = m_services.loader.load(path);
    if (!loaded.ok()) {
        m_services.reporter.report(
            window,
            QCoreApplication::translate("PictureChoice", "Cannot load the picture \"%1\":\n%2.")
                .arg(QDir::toNativeSeparators(path), loaded.failure));
        return false;
    }
    picture.setPicture(loaded.image);
    return true;
}
