// SPDX-License-Identifier: MIT
#include "settings/PictureChoice.h"

#include "app/FailureReporter.h"
#include "app/PictureBox.h"
#include "app/PictureLoader.h"
#include "app/Platform.h"
#include "settings/PictureTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>

PictureChoice::PictureChoice(const Platform &platform) : m_platform(platform) {}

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
    const QString path = m_platform.pictureFolder + QLatin1Char('/') + file;
    const LoadedPicture loaded = m_platform.loader.load(path);
    if (!loaded.ok()) {
        m_platform.reporter.report(
            window,
            QCoreApplication::translate("PictureChoice", "Cannot load the picture \"%1\":\n%2.")
                .arg(QDir::toNativeSeparators(path), loaded.failure));
        return false;
    }
    picture.setPicture(loaded.image);
    return true;
}
