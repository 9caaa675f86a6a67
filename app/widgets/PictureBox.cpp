// SPDX-License-Identifier: MIT
#include "app/widgets/PictureBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QRect PictureBox::pictureRect() const
{
    return rect().adjusted(1, 1, -1, -1);
}

void PictureBox::setPicture(const QImage &picture)
{
    const qreal ratio = devicePixelRatioF();
    const QSize target = pictureRect().size() * ratio;
    m_shown =
        QPixmap::fromImage(picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_shown.setDevicePixelRatio(ratio);
    update();
}

void PictureBox::click()
{
    Q_EMIT clicked();
}

void PictureBox::setShortcut(const QKeySequence &key)
{
    if (!m_shortcut)
        m_shortcut = new QShortcut(key, this, this, &PictureBox::click, Qt::WindowShortcut);
    else
        m_shortcut->setKey(key);
}

QKeySequence PictureBox::shortcut() const
{
    return m_shortcut ? m_shortcut->key() : QKeySequence();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_shown.isNull())
        painter.drawPixmap(pictureRect(), m_shown);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    const bool clickedInside = m_pressed && event->button() == Qt::LeftButton &&
                               rect().contains(event->position().toPoint());
    m_pressed = false;
    if (clickedInside)
        click();
}

// The second press of a double click is no click; QWidget would treat it as a press.
void PictureBox::mouseDoubleClickEvent(QMouseEvent *)
{
    m_pressed = false;
}
