// SPDX-License-Identifier: MIT
#include "app/widgets/PictureBox.h"

#include <QAccessible>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include <cmath>

namespace {

// Black where the picture is light and white where it is dark, at the pixels within the area
// that marks picks, clear elsewhere: against any colour one of the two has a contrast of 4.5:1
// or more.
template <typename Marks>
QImage contrastingMarks(const QImage &picture, const QRect &within, Marks marks)
{
    QImage lining(picture.size(), QImage::Format_ARGB32);
    lining.fill(Qt::transparent);
    const QRect area = within & picture.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!marks(x, y))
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

} // namespace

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
    // A ring inset from the picture's edge.
    const int inset = qMax(1, qRound(2 * ratio)), width = qMax(1, qRound(ratio));
    const QRect outer = scaled.rect().adjusted(inset, inset, -inset, -inset);
    const QRect inner = outer.adjusted(width, width, -width, -width);
    m_lining = QPixmap::fromImage(
        contrastingMarks(scaled, outer, [&](int x, int y) { return !inner.contains(x, y); }));
    m_lining.setDevicePixelRatio(ratio);
    m_refusing = QPixmap();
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
    if (m_dropLook == DropLook::Refuses)
        painter.drawPixmap(pictureRect(), refusingLook());
    else if (!m_shown.isNull())
        painter.drawPixmap(pictureRect(), m_shown);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_busy || m_dropLook == DropLook::Takes) {
        // The selection colour, which the style keeps apart from both text and background, in
        // light and dark schemes alike: a thick frame inside the picture, and while busy a wash
        // over it. A picture whose edge is close to that colour would hide the frame, so a
        // lining inside it is black or white, pixel by pixel, whichever stands out there.
        QColor highlight = palette().color(QPalette::Highlight);
        painter.setPen(QPen(highlight, 2));
        highlight.setAlpha(96);
        painter.setBrush(m_busy ? QBrush(highlight) : QBrush());
        painter.drawRect(QRectF(pictureRect()).adjusted(1, 1, -1, -1));
        painter.drawPixmap(pictureRect(), m_lining);
    }
}

// The picture dimmed towards the window's colour and struck through with diagonal lines, black
// or white pixel by pixel as the lining is: no frame, and plain over any picture.
QPixmap PictureBox::refusingLook() const
{
    if (!m_refusing.isNull())
        return m_refusing;
    const qreal ratio = devicePixelRatioF();
    QImage dimmed(pictureRect().size() * ratio, QImage::Format_RGB32);
    QColor window = palette().color(QPalette::Window);
    dimmed.fill(window);
    QPainter painter(&dimmed);
    if (!m_shown.isNull()) {
        painter.drawImage(0, 0, m_shown.toImage());
        window.setAlpha(160);
        painter.fillRect(dimmed.rect(), window);
    }
    const int period = qMax(4, qRound(8 * ratio)), width = qMax(1, qRound(2 * ratio));
    painter.drawImage(0, 0, contrastingMarks(dimmed, dimmed.rect(), [&](int x, int y) {
                          return (x + y) % period < width;
                      }));
    painter.end();
    m_refusing = QPixmap::fromImage(dimmed);
    m_refusing.setDevicePixelRatio(ratio);
    return m_refusing;
}

void PictureBox::takeDroppedFiles(std::function<bool(const QList<QUrl> &)> wouldTake)
{
    m_wouldTake = std::move(wouldTake);
    setAcceptDrops(true);
}

QString PictureBox::chooseFilesName()
{
    return tr("Start with a file\u2026");
}

void PictureBox::chooseFiles()
{
    Q_EMIT filesWanted();
}

void PictureBox::setDropLook(DropLook look)
{
    if (look == m_dropLook)
        return;
    m_dropLook = look;
    update();
}

void PictureBox::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> files = event->mimeData()->urls();
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    setDropLook(m_wouldTake(files) ? DropLook::Takes : DropLook::Refuses);
    event->acceptProposedAction();
}

// A slot that would refuse the files still takes their drop, which the look already warns of:
// the drop's message then tells the user why, where a refused drop would end in silence.
void PictureBox::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void PictureBox::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropLook(DropLook::None);
}

void PictureBox::dropEvent(QDropEvent *event)
{
    const QList<QUrl> files = event->mimeData()->urls();
    if (files.isEmpty()) {
        setDropLook(DropLook::None);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Queued: the drag's source waits for the drop to end, and a failure's message box would
    // hold it until the user closed the box. Queued before the repaint the look's end asks for,
    // so that the start waits for no painting.
    QMetaObject::invokeMethod(
        this, [this, files] { Q_EMIT filesDropped(files); }, Qt::QueuedConnection);
    setDropLook(DropLook::None);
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
