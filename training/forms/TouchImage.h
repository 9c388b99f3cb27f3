#pragma once
// A picture that acts on a touch (a mouse press), with a replaceable handler; disabled, it ignores touches.
#include <QLabel>

#include <functional>

class TouchImage : public QLabel {
    Q_OBJECT
public:
    explicit TouchImage(QWidget* parent = nullptr) : QLabel(parent) {}

    void setHandler(std::function<void()> handler) { m_handler = std::move(handler); }
    // Runs the handler as a touch would (when enabled).
    void touch()
    {
        if (isEnabled() && m_handler) {
            auto handler = m_handler; // the handler may replace itself
            handler();
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QLabel::mousePressEvent(event);
        touch();
    }

private:
    std::function<void()> m_handler;
};
