// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QList>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <functional>

class QShortcut;

// A framed box that stretches its picture to fill it and reports a click on it.
class PictureBox : public QWidget
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // Keeps only what the box shows: the picture scaled to the box in device pixels.
    void setPicture(const QImage &picture);
    bool hasPicture() const { return !m_shown.isNull(); }
    // What a click on the box does: assistive technology presses the box through it.
    void click();
    // A key that clicks the box whenever its window is active: the keyboard's way to a box
    // that takes no focus.
    void setShortcut(const QKeySequence &key);
    QKeySequence shortcut() const;
    // Shows that what a click began is still under way; assistive technology hears it as busy.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    // Takes files dragged onto the box: while a drag hovers, wouldTake says whether dropping them
    // would start anything, and the box shows the answer; a drop emits filesDropped. A drag that
    // holds no URL is not taken at all.
    void takeDroppedFiles(std::function<bool(const QList<QUrl> &)> wouldTake);
    bool takesFiles() const { return bool(m_wouldTake); }
    enum class DropLook { None, Takes, Refuses };
    Q_ENUM(DropLook)
    DropLook dropLook() const { return m_dropLook; }
    // The box's second action: choose files to start with. Assistive technology calls it by
    // this name.
    void chooseFiles();
    static QString chooseFilesName();

Q_SIGNALS:
    void clicked();
    void filesDropped(const QList<QUrl> &files);
    void filesWanted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QRect pictureRect() const;
    void setDropLook(DropLook look);
    // The picture as a refused drop shows it, made at the first such drag.
    QPixmap refusingLook() const;

    QPixmap m_shown;
    QPixmap m_lining; // the busy frame's lining, made for the picture shown
    mutable QPixmap m_refusing;
    bool m_pressed = false;
    QShortcut *m_shortcut = nullptr;
    bool m_busy = false;
    std::function<bool(const QList<QUrl> &)> m_wouldTake;
    DropLook m_dropLook = DropLook::None;
};
