#include "services/forms/TErrorFrm.h"

#include "services/forms/ShellFonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

TErrorFrm* ErrorFrm = nullptr;

namespace {

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
constexpr QSize kCloseSize(117, 64);
constexpr QSize kIconSize(41, 37);

// The close picture: a rounded key with a white cross; pressed, it is darker and sunk by a pixel.
QPixmap closePicture(bool pressed)
{
    QImage img(kCloseSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF key = QRectF(2, 2, kCloseSize.width() - 4, kCloseSize.height() - 4).translated(pressed ? 1 : 0, pressed ? 1 : 0);
    QLinearGradient fill(key.topLeft(), key.bottomLeft());
    fill.setColorAt(0, pressed ? QColor(0x1f, 0x4e, 0x8c) : QColor(0x4f, 0x8f, 0xdc));
    fill.setColorAt(1, pressed ? QColor(0x12, 0x33, 0x60) : QColor(0x1f, 0x57, 0xa5));
    p.setPen(QPen(QColor(0x0c, 0x2a, 0x55), 2));
    p.setBrush(fill);
    p.drawRoundedRect(key, 12, 12);
    const QPointF c = key.center();
    const qreal r = 15;
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    return QPixmap::fromImage(img);
}

// The error icon: a red disc with a white cross.
QPixmap errorIcon()
{
    QImage img(kIconSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(3, 1, 35, 35);
    p.setPen(QPen(QColor(0x8a, 0x10, 0x10), 1.5));
    p.setBrush(QColor(0xd9, 0x22, 0x22));
    p.drawEllipse(disc);
    const QPointF c = disc.center();
    p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-8, -8), c + QPointF(8, 8));
    p.drawLine(c + QPointF(-8, 8), c + QPointF(8, -8));
    return QPixmap::fromImage(img);
}

// A picture that reports a touch (press and release inside it).
class TouchPicture final : public QLabel {
public:
    TouchPicture(QWidget* parent, std::function<void()> onClick) : QLabel(parent), m_onClick(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_pressed = true;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        m_pressed = false;
        e->accept();
        if (click && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
    bool m_pressed = false;
};

} // namespace

TErrorFrm::TErrorFrm(QWidget* owner, port::TimerFactory& timers)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_owner(owner), m_timer1(timers.create())
{
    setObjectName(QStringLiteral("ErrorFrm"));
    setFixedSize(kClientWidth + 2 * kBorderWidth, kClientHeight + 2 * kBorderWidth);
    setWindowOpacity(kAlpha / 255.0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kSkyBlue);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);

    const QPoint client(kBorderWidth, kBorderWidth);
    m_iconImage = new QLabel(this);
    m_iconImage->setObjectName(QStringLiteral("IconImage"));
    m_iconImage->setGeometry(QRect(client + QPoint(8, 12), kIconSize));
    m_iconImage->setPixmap(errorIcon());

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    m_errorLabel->setGeometry(QRect(client + QPoint(55, 8), QSize(201, 145)));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_errorLabel->setTextFormat(Qt::PlainText); // texts come from files and cards: never markup
    m_errorLabel->setFont(ShellFont(17, true));

    m_image1 = new TouchPicture(this, [this] { Image1Click(); });
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setGeometry(QRect(client + QPoint(96, 176), kCloseSize));
    m_image1->setScaledContents(true);
    m_image1->setPixmap(closePicture(false));

    m_manImage = new QLabel(this);
    m_manImage->setObjectName(QStringLiteral("ManImage"));
    m_manImage->hide();

    for (QLabel* l : {m_iconImage, m_errorLabel, m_image1, m_manImage})
        l->setFocusPolicy(Qt::NoFocus);

    m_timer1->setSingleShot(false);
    m_timer1->setCallback([this] { Timer1Timer(); });
}

TErrorFrm::~TErrorFrm()
{
    m_timer1->stop();
    if (m_host)
        m_host->removeEventFilter(this);
    if (ErrorFrm == this)
        ErrorFrm = nullptr;
}

void TErrorFrm::SetModal() { m_modal = true; }

void TErrorFrm::ShowCloseImage() { m_image1->show(); }

QString TErrorFrm::Text() const { return m_errorLabel->text(); }

int TErrorFrm::Display(const QString& text)
{
    const bool modal = m_modal;
    m_modal = false;
    if (isVisible())
        return 0; // the window shows another text: this one is dropped
    m_errorLabel->setText(text);
    placeOverActiveModal();
    centre();
    if (modal)
        return exec();
    setModal(false);
    show();
    raise();
    activateWindow();
    return 0;
}

void TErrorFrm::FormShow()
{
    m_image1->setPixmap(closePicture(false));
    if (m_image1->isHidden()) {
        m_timer1->setInterval(kSelfCloseMs);
        m_timer1->start();
    }
}

void TErrorFrm::Image1Click()
{
    m_image1->setPixmap(closePicture(true));
    m_image1->repaint();
    done(kResultConfirmed);
}

void TErrorFrm::Timer1Timer()
{
    m_timer1->stop();
    done(kResultCancelled);
}

void TErrorFrm::FormClose()
{
    m_timer1->stop();
    m_iconImage->show();
    m_manImage->hide();
}

void TErrorFrm::FormKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        done(kResultCancelled);
}

void TErrorFrm::done(int result)
{
    if (isVisible())
        FormClose();
    QDialog::done(result);
    returnToOwner();
}

void TErrorFrm::reject() { done(kResultCancelled); }

void TErrorFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TErrorFrm::closeEvent(QCloseEvent* event)
{
    // A close from outside (the window system) cancels like a closing key.
    if (isVisible())
        done(kResultCancelled);
    event->accept();
}

void TErrorFrm::keyPressEvent(QKeyEvent* event)
{
    // Only Enter closes; Escape and every other key are swallowed (no cancel key here).
    FormKeyDown(event->key());
    event->accept();
}

bool TErrorFrm::eventFilter(QObject* watched, QEvent* event)
{
    // The modal window we were shown over goes away while we are still up: keep the message on screen
    // under our own owner instead of being hidden or freed with it.
    // (A modal display stays: it ends through done(), which returns it to its owner.)
    if (watched == m_host && event->type() == QEvent::Hide && isVisible() && !isModal()) {
        returnToOwner();
        centre();
        show();
    }
    return QDialog::eventFilter(watched, event);
}

// Qt keeps input away from every window outside a running modal window; shown over one, this window
// becomes its child so that it can still be touched.
void TErrorFrm::placeOverActiveModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == this || modal == m_owner || isAncestorOf(modal))
        return;
    const Qt::WindowFlags flags = windowFlags();
    setParent(modal, flags);
    m_host = modal;
    modal->installEventFilter(this);
}

void TErrorFrm::returnToOwner()
{
    if (!m_host && parentWidget() == m_owner)
        return;
    if (m_host)
        m_host->removeEventFilter(this);
    m_host = nullptr;
    if (parentWidget() != m_owner.data()) {
        const Qt::WindowFlags flags = windowFlags();
        setParent(m_owner.data(), flags);
    }
}

void TErrorFrm::centre()
{
    QScreen* screen = m_owner ? m_owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect r = rect();
    r.moveCenter(screen->geometry().center());
    move(r.topLeft());
}
