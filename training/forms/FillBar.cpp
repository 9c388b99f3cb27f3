/*
 * Keeps a clamped value in a range and turns it into a pixel width inside a one-pixel frame.
 * setValue compares the filled width before and after and asks only for the changed columns to be
 * repainted, while setRange and a resize repaint everything. paintEvent fills rectangles in three
 * colours and skips the frame when the repainted area lies wholly inside it.
 */
#include "training/forms/FillBar.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

const QColor FillBar::kFrame(0x9a, 0xa4, 0xb0);
const QColor FillBar::kFill(0x2a, 0x82, 0xda);
const QColor FillBar::kEmpty(Qt::white);

FillBar::FillBar(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted by paintEvent: nothing behind it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FillBar::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum collapses the range: setRange(10, 5) gives 10..10, and then
    // every filled width is 0.
    m_maximum = std::max(minimum, maximum);
    m_value = std::clamp(m_value, m_minimum, m_maximum);
    update();
}

int FillBar::FilledWidthFor(int value) const
{
    // The inside is the width less the two frame pixels. Example: range 0..100, width 202, value
    // 37 gives 37 * 200 / 100 = 74 pixels, with fractions cut off.
    const int span = m_maximum - m_minimum;
    const int inside = std::max(0, width() - 2);
    if (span <= 0)
        return 0;
    // The product is taken in 64 bits, so a wide range times the inside width cannot overflow int.
    return static_cast<int>(static_cast<long long>(value - m_minimum) * inside / span);
}

void FillBar::setValue(int value)
{
    value = std::clamp(value, m_minimum, m_maximum);
    const int before = FilledWidthFor(m_value);
    m_value = value;
    const int after = FilledWidthFor(m_value);
    if (after == before)
        return;
    const QRect inside = Inside();
    // Only the columns between the two widths are repainted. Example: a fill that grows from 74 to
    // 80 repaints 6 columns, starting 74 pixels into the inside.
    update(QRect(inside.left() + std::min(before, after), inside.top(), std::abs(after - before), inside.height()));
}

void FillBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width changes every filled width, so the whole bar is repainted.
    update();
}

void FillBar::paintEvent(QPaintEvent* event)
{
    QPainter p(this); // clipped to the event's region by the widget system
    const QRect all = rect();
    const QRect inside = Inside();
    // A repaint from setValue lies inside the frame, so the frame is not drawn again.
    if (!inside.contains(event->rect()))
        p.fillRect(all, kFrame);
    // A widget 2 pixels wide or high has no inside to fill.
    if (inside.isEmpty())
        return;
    const int filled = FilledWidth();
    p.fillRect(QRect(inside.left(), inside.top(), filled, inside.height()), kFill);
    p.fillRect(QRect(inside.left() + filled, inside.top(), inside.width() - filled, inside.height()), kEmpty);
}
