#pragma once
// The settings window: logo, sounds, units, card reader, language and database file, the search for
// database files on the network shares, and the start of the zero measurement. A thin view over the
// settings controller (CQelBSettingsCtrl), which fills it, stores what was saved and switches the
// database. The search runs on a worker thread; the window stays responsive and shows a wait cursor.
#include "services/SettingsViews.h"

#include <QDialog>

#include <functional>
#include <memory>

class BeepThread;
class CQelBSettingsCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TFadeThread;
class TouchImage;

class TSettingsForm final : public QDialog, public SettingsView {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "SettingsForm";
    static constexpr int kDesignWidth = 1280;
    static constexpr int kDesignHeight = 1024;
    static constexpr int kMinWidth = 1264;
    static constexpr int kMinHeight = 988;

    // Starts the zero measurement with the window as its owner; empty: the button only clicks.
    using ZeroMeasurementLauncher = std::function<void(QWidget* owner)>;

    TSettingsForm(QWidget* owner, BeepThread* soundThread, CQelBSettingsCtrl& settingsCtrl,
                  ZeroMeasurementLauncher zeroMeasurement = {});
    ~TSettingsForm() override;

    // SettingsView
    void SetLanguages(const QStringList& files, const QString& selected) override;
    void SetChoices(const SettingsChoices& choices) override;
    void SetDatabaseFiles(const QStringList& files, int selected) override;
    int ShowModal() override;
    SettingsChoices Choices() const override;
    void Translate() override;

    void PlaceOnScreen();
    void ListLogos();

    // Handlers.
    void FormShow();
    void StartImageClick();
    void CloseImageClick();
    void ZeroSpeedButtonClick();
    void DBSpeedButtonClick();
    void DatabaseLocationLabelClick();
    void LogoComboBoxChange();

    bool IsSearching() const { return m_searching; }

    // Controls, for the tests.
    QLabel* HeaderPanel() const { return m_headerPanel; }
    QComboBox* LogoComboBox() const { return m_logoComboBox; }
    QLabel* LogoImage() const { return m_logoImage; }
    QCheckBox* SoundsCheckBox() const { return m_soundsCheckBox; }
    QRadioButton* SIRadioButton() const { return m_siRadioButton; }
    QRadioButton* USRadioButton() const { return m_usRadioButton; }
    QRadioButton* OnRadioButton() const { return m_onRadioButton; }
    QRadioButton* OffRadioButton() const { return m_offRadioButton; }
    QPushButton* ZeroSpeedButton() const { return m_zeroSpeedButton; }
    QComboBox* LanguageComboBox() const { return m_languageComboBox; }
    QCheckBox* DatabaseLocationLabel() const { return m_databaseLocationLabel; }
    QComboBox* DBComboBox() const { return m_dbComboBox; }
    QPushButton* DBSpeedButton() const { return m_dbSpeedButton; }
    TouchImage* StartImage() const { return m_startImage; }
    TouchImage* CloseImage() const { return m_closeImage; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void PlayClick();
    void SearchFinished(const QStringList& files, const QStringList& unanswered);

    BeepThread* m_soundThread;            // borrowed
    CQelBSettingsCtrl& m_settingsCtrl;    // borrowed
    ZeroMeasurementLauncher m_zeroMeasurement;
    std::unique_ptr<TFadeThread> m_fade;
    bool m_searching = false;
    bool m_shownOnce = false;

    QLabel* m_headerPanel = nullptr;
    QLabel* m_label1 = nullptr;
    QComboBox* m_logoComboBox = nullptr;
    QLabel* m_logoImage = nullptr;
    QCheckBox* m_soundsCheckBox = nullptr;
    QLabel* m_unitsLabel = nullptr;
    QRadioButton* m_siRadioButton = nullptr;
    QRadioButton* m_usRadioButton = nullptr;
    QLabel* m_smartCardReaderLabel = nullptr;
    QRadioButton* m_onRadioButton = nullptr;
    QRadioButton* m_offRadioButton = nullptr;
    QPushButton* m_zeroSpeedButton = nullptr;
    QLabel* m_languageLabel = nullptr;
    QComboBox* m_languageComboBox = nullptr;
    QCheckBox* m_databaseLocationLabel = nullptr;
    QComboBox* m_dbComboBox = nullptr;
    QPushButton* m_dbSpeedButton = nullptr;
    QLabel* m_searchLabel = nullptr;
    QWidget* m_bottomPanel = nullptr;
    TouchImage* m_startImage = nullptr;
    QLabel* m_startLabel = nullptr;
    TouchImage* m_closeImage = nullptr;
    QLabel* m_closeLabel = nullptr;
};
