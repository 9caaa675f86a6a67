// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QPixmap>
#include <QWidget>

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

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QRect pictureRect() const;
    static QImage liningFor(const QImage &picture, int inset, int width);

    QPixmap m_shown;
    QPixmap m_lining; // the busy frame's lining, made for the picture shown
    bool m_pressed = false;
    QShortcut *m_shortcut = nullptr;
    bool m_busy = false;
};
