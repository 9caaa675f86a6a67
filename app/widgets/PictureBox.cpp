// SPDX-License-Identifier: MIT
#include "app/widgets/PictureBox.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include <cmath>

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
    const QImage scaled = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    m_shown = QPixmap::fromImage(scaled);
    m_shown.setDevicePixelRatio(ratio);
    m_lining =
        QPixmap::fromImage(liningFor(scaled, qMax(1, qRound(2 * ratio)), qMax(1, qRound(ratio))));
    m_lining.setDevicePixelRatio(ratio);
    update();
}

// A ring inset from the picture's edge, each pixel black where the picture is light and white
// where it is dark: against any colour one of the two has a contrast of 4.5:1 or more.
QImage PictureBox::liningFor(const QImage &picture, int inset, int width)
{
    QImage lining(picture.size(), QImage::Format_ARGB32);
    lining.fill(Qt::transparent);
    const QRect outer = picture.rect().adjusted(inset, inset, -inset, -inset);
    const QRect inner = outer.adjusted(width, width, -width, -width);
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (inner.contains(x, y))
                continue;
            // Where black's contrast with the colour equals white's: relative luminance 0.18.
            const QColor colour = picture.pixelColor(x, y).toRgb();
            const auto linear = [](float c) {
                return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
            };
            const float luminance = 0.2126f * linear(colour.redF()) +
                                    0.7152f * linear(colour.greenF()) +
                                    0.0722f * linear(colour.blueF());
            lining.setPixel(x, y, luminance > 0.18f ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return lining;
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

void PictureBox::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    update();
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_shown.isNull())
        painter.drawPixmap(pictureRect(), m_shown);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_busy) {
        // The selection colour, which the style keeps apart from both text and background, in
        // light and dark schemes alike: a wash over the picture and a thick frame inside it.
        // A picture whose edge is close to that colour would hide the frame, so a lining inside
        // it is black or white, pixel by pixel, whichever stands out from the picture there.
        QColor highlight = palette().color(QPalette::Highlight);
        painter.setPen(QPen(highlight, 2));
        highlight.setAlpha(96);
        painter.setBrush(highlight);
        painter.drawRect(QRectF(pictureRect()).adjusted(1, 1, -1, -1));
        painter.drawPixmap(pictureRect(), m_lining);
    }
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
