/*
 * Builds the settings dialog's fixed 1280 by 1024 layout, then lets the settings controller fill
 * it through SetLanguages, SetChoices and SetDatabaseFiles and read it back through Choices.
 * ShowModal runs the dialog until the start picture ends it with 1 or the close picture with 2;
 * both go through done, which fades the window out first. The database search button hands the
 * controller's search to a detached thread and gets the answer back on the GUI thread in
 * SearchFinished. m_searching pairs each wait cursor set with one restore, whether the search ends
 * first or the window does.
 */
#include "app/forms/TSettingsForm.h"

#include "port/WindowPlacement.h"
#include "services/BeepThread.h"
#include "services/CQelBSettingsCtrl.h"
#include "services/CQelSettings.h"
#include "services/SoundNumbers.h"
#include "services/TFadeThread.h"
#include "services/TextCtrl.h"
#include "services/forms/ShellFonts.h"
#include "training/forms/TBaseTrainerForm.h"
#include "training/forms/TouchImage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <thread>

// kelvo-translations: SettingsForm HeaderPanel SoundsCheckBox UnitsLabel SIRadioButton USRadioButton
// kelvo-translations: SettingsForm SmartCardReaderLabel OnRadioButton OffRadioButton ZeroSpeedButton LanguageLabel
// kelvo-translations: SettingsForm DatabaseLocationLabel DBSpeedButton StartLabel CloseLabel _Searching _SharesNotAnswering

namespace {

const QColor kLightBlue(190, 220, 255);
// Text colour of the window and of the check and radio boxes (the style sheet's #204070 is this
// same value), and the background of the bottom panel.
const QColor kDarkBlue(0x20, 0x40, 0x70);
// Pixel size of most texts; the database list, the search line and the picture captions use 22 or
// 20 instead.
constexpr int kTextPx = 26;

// Sets the object name, the geometry in design coordinates and a shell font on a new widget, and
// returns it with its own type so each control is made and placed in one statement.
template <class W>
W* named(W* widget, const char* name, const QRect& geometry, int pixelSize, bool bold = false)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    widget->setFont(ShellFont(pixelSize, bold));
    return widget;
}

} // namespace

// Every control is created with the dialog or one of its panels as parent, so Qt deletes them with
// the dialog; the member pointers only refer to them.
TSettingsForm::TSettingsForm(QWidget* owner, BeepThread* soundThread, CQelBSettingsCtrl& settingsCtrl,
                             ZeroMeasurementLauncher zeroMeasurement)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog),
      m_soundThread(soundThread),
      m_settingsCtrl(settingsCtrl),
      m_zeroMeasurement(std::move(zeroMeasurement))
{
    setObjectName(QString::fromLatin1(kWindowName));
    setWindowTitle(QStringLiteral("Settings"));
    // The window may shrink to 1264 by 988 but never grow past the design size; the controls keep
    // their design coordinates either way.
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(kMinWidth, kMinHeight);
    setMaximumSize(kDesignWidth, kDesignHeight);
    setFont(ShellFont(kTextPx));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLightBlue);
    pal.setColor(QPalette::WindowText, kDarkBlue);
    setPalette(pal);

    m_headerPanel = named(new QLabel(this), "HeaderPanel", QRect(0, 0, kDesignWidth, 83), 56, true);
    m_headerPanel->setAlignment(Qt::AlignCenter);
    m_headerPanel->setStyleSheet(QStringLiteral("background-color: #204070; color: white;"));

    m_label1 = named(new QLabel(QStringLiteral("Logo:"), this), "Label1", QRect(169, 152, 300, 40), kTextPx, true);
    m_logoComboBox = named(new QComboBox(this), "LogoComboBox", QRect(160, 198, 313, 44), kTextPx);
    m_logoImage = named(new QLabel(this), "LogoImage", QRect(488, 176, 81, 74), kTextPx);
    m_logoImage->setAlignment(Qt::AlignCenter);
    m_soundsCheckBox = named(new QCheckBox(this), "SoundsCheckBox", QRect(664, 195, 420, 48), kTextPx, true);

    m_unitsLabel = named(new QLabel(this), "UnitsLabel", QRect(168, 288, 440, 40), kTextPx, true);
    // Each radio pair gets its own parent panel and button group, so choosing SI or US never
    // clears On or Off.
    auto* unitsPanel = named(new QWidget(this), "UnitsPanel", QRect(168, 328, 440, 112), kTextPx);
    m_siRadioButton = named(new QRadioButton(unitsPanel), "SIRadioButton", QRect(8, 6, 420, 44), kTextPx);
    m_usRadioButton = named(new QRadioButton(unitsPanel), "USRadioButton", QRect(8, 58, 420, 44), kTextPx);
    auto* unitsGroup = new QButtonGroup(unitsPanel);
    unitsGroup->addButton(m_siRadioButton);
    unitsGroup->addButton(m_usRadioButton);

    m_smartCardReaderLabel = named(new QLabel(this), "SmartCardReaderLabel", QRect(664, 288, 440, 40), kTextPx, true);
    auto* readerPanel = named(new QWidget(this), "ReaderPanel", QRect(672, 328, 432, 112), kTextPx);
    m_onRadioButton = named(new QRadioButton(readerPanel), "OnRadioButton", QRect(0, 6, 420, 44), kTextPx);
    m_offRadioButton = named(new QRadioButton(readerPanel), "OffRadioButton", QRect(0, 58, 420, 44), kTextPx);
    auto* readerGroup = new QButtonGroup(readerPanel);
    readerGroup->addButton(m_onRadioButton);
    readerGroup->addButton(m_offRadioButton);

    m_zeroSpeedButton = named(new QPushButton(this), "ZeroSpeedButton", QRect(168, 504, 305, 65), kTextPx, true);
    m_languageLabel = named(new QLabel(this), "LanguageLabel", QRect(664, 496, 420, 40), kTextPx, true);
    m_languageComboBox = named(new QComboBox(this), "LanguageComboBox", QRect(664, 536, 329, 44), kTextPx);

    // In the left column, with the units, the zero button and the database list below it.
    m_databaseLocationLabel = named(new QCheckBox(this), "DatabaseLocationLabel", QRect(168, 608, 480, 57), kTextPx, true);
    // A smaller 22 px font, so that long database paths fit in the 754 px wide list.
    m_dbComboBox = named(new QComboBox(this), "DBComboBox", QRect(168, 671, 754, 50), 22);
    m_dbSpeedButton = named(new QPushButton(this), "DBSpeedButton", QRect(928, 660, 137, 61), kTextPx, true);
    m_searchLabel = named(new QLabel(this), "SearchLabel", QRect(168, 728, 944, 60), 20);
    // Wrapping lets a long list of shares that did not answer run over several lines.
    m_searchLabel->setWordWrap(true);

    // Fills the bottom 188 pixels of the design height, from y 836 down to 1024.
    m_bottomPanel = named(new QWidget(this), "BottomPanel", QRect(0, kDesignHeight - 188, kDesignWidth, 188), kTextPx);
    m_bottomPanel->setAutoFillBackground(true);
    QPalette bottom = m_bottomPanel->palette();
    bottom.setColor(QPalette::Window, kDarkBlue);
    bottom.setColor(QPalette::WindowText, Qt::white);
    m_bottomPanel->setPalette(bottom);
    // The captions are 225 wide and start 40 pixels left of their 145 wide pictures, so both
    // centres match: 416 + 112.5 = 456 + 72.5 = 528.5.
    m_startImage = named(new TouchImage(m_bottomPanel), "StartImage", QRect(456, 6, 145, 145), kTextPx);
    m_startImage->setPixmap(trainerpictures::Start(140));
    m_startImage->setAlignment(Qt::AlignCenter);
    m_startLabel = named(new QLabel(m_bottomPanel), "StartLabel", QRect(416, 150, 225, 34), 22, true);
    m_startLabel->setAlignment(Qt::AlignCenter);
    m_closeImage = named(new TouchImage(m_bottomPanel), "CloseImage", QRect(672, 6, 145, 145), kTextPx);
    m_closeImage->setPixmap(trainerpictures::Close(140));
    m_closeImage->setAlignment(Qt::AlignCenter);
    m_closeLabel = named(new QLabel(m_bottomPanel), "CloseLabel", QRect(632, 150, 225, 34), 22, true);
    m_closeLabel->setAlignment(Qt::AlignCenter);

    // Boxes and buttons big enough for a finger, in the window's text colour.
    for (QAbstractButton* box : {static_cast<QAbstractButton*>(m_soundsCheckBox), static_cast<QAbstractButton*>(m_databaseLocationLabel),
                                 static_cast<QAbstractButton*>(m_siRadioButton), static_cast<QAbstractButton*>(m_usRadioButton),
                                 static_cast<QAbstractButton*>(m_onRadioButton), static_cast<QAbstractButton*>(m_offRadioButton)})
        box->setStyleSheet(QStringLiteral("QCheckBox, QRadioButton { color: #204070; }"
                                          "QCheckBox::indicator, QRadioButton::indicator { width: 30px; height: 30px; }"));

    m_startImage->setHandler([this] { StartImageClick(); });
    m_closeImage->setHandler([this] { CloseImageClick(); });
    connect(m_zeroSpeedButton, &QPushButton::clicked, this, [this] { ZeroSpeedButtonClick(); });
    connect(m_dbSpeedButton, &QPushButton::clicked, this, [this] { DBSpeedButtonClick(); });
    // toggled fires only on a real change, so SetChoices also calls the handler itself.
    connect(m_databaseLocationLabel, &QCheckBox::toggled, this, [this] { DatabaseLocationLabelClick(); });
    // ListLogos blocks this signal while it refills the box and then draws the logo once by a
    // direct call.
    connect(m_logoComboBox, &QComboBox::currentIndexChanged, this, [this] { LogoComboBoxChange(); });

    PlaceOnScreen();
    Translate();
    // The fade must exist before the first show, because FormShow and done use m_fade without a
    // null check.
    m_fade = std::make_unique<TFadeThread>(TFadeThread::Window, this, m_settingsCtrl.GetSettings()->CheckScreenWidth());
    // Comes after the logo box and picture exist, since it fills one and draws into the other.
    ListLogos();
}

// A search still flagged as running is the only case with an override cursor left to undo; done
// clears the flag before this runs.
TSettingsForm::~TSettingsForm()
{
    if (m_searching)
        QApplication::restoreOverrideCursor();
}

void TSettingsForm::PlaceOnScreen()
{
    port::placeOnDesktop(*this);
    // Laid out 1280 wide over a main window that may be wider: black beside it.
    port::coverScreenBehind(*this);
}

void TSettingsForm::Translate()
{
    const TextCtrl& text = TextCtrl::GetInstance();
    // All texts are looked up under the window name "SettingsForm" with the control's key.
    auto t = [&](const char* key) { return text.SafeGetText(QString::fromLatin1(kWindowName), QString::fromLatin1(key)); };
    m_headerPanel->setText(t("HeaderPanel"));
    m_soundsCheckBox->setText(t("SoundsCheckBox"));
    m_unitsLabel->setText(t("UnitsLabel"));
    m_siRadioButton->setText(t("SIRadioButton"));
    m_usRadioButton->setText(t("USRadioButton"));
    m_smartCardReaderLabel->setText(t("SmartCardReaderLabel"));
    m_onRadioButton->setText(t("OnRadioButton"));
    m_offRadioButton->setText(t("OffRadioButton"));
    m_zeroSpeedButton->setText(t("ZeroSpeedButton"));
    m_languageLabel->setText(t("LanguageLabel"));
    m_databaseLocationLabel->setText(t("DatabaseLocationLabel"));
    m_dbSpeedButton->setText(t("DBSpeedButton"));
    m_startLabel->setText(t("StartLabel"));
    m_closeLabel->setText(t("CloseLabel"));
}

// Lists the logo folder's *.png files sorted by name and selects the logo stored in the settings.
// If that file is missing, indexOf gives -1 and nothing is selected. The signal blocker stops
// clear, addItems and setCurrentIndex from each calling LogoComboBoxChange, and the one explicit
// call then draws the picture once.
void TSettingsForm::ListLogos()
{
    const QDir folder(m_settingsCtrl.LogoFolder());
    const QStringList logos = folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    const QSignalBlocker block(m_logoComboBox);
    m_logoComboBox->clear();
    m_logoComboBox->addItems(logos);
    m_logoComboBox->setCurrentIndex(logos.indexOf(m_settingsCtrl.GetSettings()->GetLogo()));
    LogoComboBoxChange();
}

void TSettingsForm::LogoComboBoxChange()
{
    // Cleared first, so no selection or an unreadable file leaves the picture empty rather than
    // showing the previous logo.
    m_logoImage->clear();
    if (m_logoComboBox->currentIndex() < 0)
        return;
    const QPixmap logo(QDir(m_settingsCtrl.LogoFolder()).filePath(m_logoComboBox->currentText()));
    if (!logo.isNull())
        m_logoImage->setPixmap(logo.scaled(m_logoImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TSettingsForm::SetLanguages(const QStringList& files, const QString& selected)
{
    m_languageComboBox->clear();
    m_languageComboBox->addItems(files);
    // A language not in the list gives index -1: nothing is selected and Choices leaves the
    // language at its default.
    m_languageComboBox->setCurrentIndex(files.indexOf(selected)); // exact comparison
}

void TSettingsForm::SetChoices(const SettingsChoices& c)
{
    m_soundsCheckBox->setChecked(c.sounds);
    (c.metric ? m_siRadioButton : m_usRadioButton)->setChecked(true);
    (c.cardReader ? m_onRadioButton : m_offRadioButton)->setChecked(true);
    m_databaseLocationLabel->setChecked(c.databaseConnection);
    // Called directly so the database list and search button follow the checkbox even when its
    // state did not change.
    DatabaseLocationLabelClick();
    // An empty or unlisted logo keeps the choice ListLogos made. A new index emits
    // currentIndexChanged and redraws the picture.
    if (!c.logo.isEmpty() && m_logoComboBox->findText(c.logo) >= 0)
        m_logoComboBox->setCurrentIndex(m_logoComboBox->findText(c.logo));
}

void TSettingsForm::SetDatabaseFiles(const QStringList& files, int selected)
{
    m_dbComboBox->clear();
    m_dbComboBox->addItems(files);
    // -1 leaves the list with nothing selected.
    m_dbComboBox->setCurrentIndex(selected);
}

// Blocks in the dialog's own event loop until done is called, then returns 1 for start or 2 for
// close.
int TSettingsForm::ShowModal() { return exec(); }

SettingsChoices TSettingsForm::Choices() const
{
    SettingsChoices c;
    if (m_languageComboBox->currentIndex() >= 0)
        c.language = m_languageComboBox->currentText();
    if (m_logoComboBox->currentIndex() >= 0)
        c.logo = m_logoComboBox->currentText();
    c.sounds = m_soundsCheckBox->isChecked();
    c.metric = m_siRadioButton->isChecked();
    // Read as "not Off", so with neither reader radio checked the reader counts as on; units, by
    // contrast, are metric only when SI is checked.
    c.cardReader = !m_offRadioButton->isChecked();
    c.databaseConnection = m_databaseLocationLabel->isChecked();
    // With nothing selected the path is an empty string and the index is -1.
    c.databasePath = m_dbComboBox->currentText();
    c.databaseIndex = m_dbComboBox->currentIndex();
    return c;
}

void TSettingsForm::DatabaseLocationLabelClick()
{
    const bool on = m_databaseLocationLabel->isChecked();
    m_dbComboBox->setEnabled(on);
    // The search button is usable only while the database connection is ticked and no search is
    // running; this runs again when a search ends or is dropped.
    m_dbSpeedButton->setEnabled(on && !m_searching);
}

void TSettingsForm::PlayClick()
{
    // Without a sound thread every click stays silent.
    if (m_soundThread)
        m_soundThread->Play(sound::Click);
}

void TSettingsForm::StartImageClick()
{
    PlayClick();
    done(1);
}

void TSettingsForm::CloseImageClick()
{
    PlayClick();
    done(2);
}

void TSettingsForm::ZeroSpeedButtonClick()
{
    PlayClick();
    // With no launcher set, the button only clicks.
    if (m_zeroMeasurement)
        m_zeroMeasurement(this);
}

void TSettingsForm::DBSpeedButtonClick()
{
    if (m_searching)
        return;
    m_searching = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_dbSpeedButton->setEnabled(false);
    m_searchLabel->setText(TextCtrl::GetInstance().SafeGetText(QString::fromLatin1(kWindowName), QStringLiteral("_Searching")));
    // The walk works on its own copy of the search; a window closed meanwhile drops the answer.
    QPointer<TSettingsForm> window(this);
    std::thread([search = m_settingsCtrl.GetDatabaseSearch(), window]() mutable {
        QStringList unanswered;
        QStringList files = search.Run(&unanswered);
        // The answer is queued to qApp, so the lambda runs on the GUI thread. The QPointer turns
        // null if the window has been deleted, and the answer is then dropped.
        QMetaObject::invokeMethod(
            qApp,
            [window = std::move(window), files = std::move(files), unanswered = std::move(unanswered)] {
                if (window)
                    window->SearchFinished(files, unanswered);
            },
            Qt::QueuedConnection);
    }).detach();
}

// Stops at once if done has already cleared m_searching, so the cursor is not restored twice.
void TSettingsForm::SearchFinished(const QStringList& files, const QStringList& unanswered)
{
    if (!m_searching)
        return; // the window was closed meanwhile
    m_searching = false;
    QApplication::restoreOverrideCursor();
    // The open file first, then what was found; nothing selected.
    SetDatabaseFiles(m_settingsCtrl.CurrentDatabaseFiles() + files, -1);
    // The line is emptied when every share answered; otherwise it shows the translated note, a
    // space and the share names joined by ", ".
    m_searchLabel->setText(unanswered.isEmpty() ? QString()
                                                : TextCtrl::GetInstance().SafeGetText(QString::fromLatin1(kWindowName),
                                                                                      QStringLiteral("_SharesNotAnswering"))
                                   + QLatin1Char(' ') + unanswered.join(QStringLiteral(", ")));
    // Enables the search button again, if the database connection is still ticked.
    DatabaseLocationLabelClick();
}

void TSettingsForm::FormShow() { m_fade->StartFadeIn(); }

void TSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show fades in; the dialog shown again later appears at once.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TSettingsForm::done(int result)
{
    if (m_searching) {
        // A search still running is dropped with the window: the cursor is the default one again.
        m_searching = false;
        QApplication::restoreOverrideCursor();
        DatabaseLocationLabelClick();
    }
    // Blocks until the fade-out has finished, so the window closes only once it is fully faded.
    m_fade->FadeOutAndWait();
    QDialog::done(result);
}
