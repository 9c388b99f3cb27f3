// The sound player against ALSA's file output device (there is no sound card on the build machines):
// what reaches the device must be the file's frames, and every failure must be quiet.
#include "port/SoundPlayer.h"
#include "tests/support/WavFile.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

using port::SoundPlayer;
using testsupport::WavData;

namespace {

class SoundPlayerTest : public ::testing::Test {
protected:
    // QFile::encodeName gives the file name in the local 8-bit encoding, as the C-level sound and
    // file calls take it.
    std::string path(const char* name) const { return QFile::encodeName(dir.filePath(name)).toStdString(); }
    // ALSA's file plugin writes what it is given to a WAV file and throws the sound away.
    std::string fileDevice() const { return "file:'" + path("out.wav") + "',wav"; }
    // Each call builds a new player for the given device and shares the fixture's abort flag with
    // it.
    SoundPlayer::Result play(const std::string& file, const std::string& device) const
    {
        SoundPlayer player(SoundPlayer::Options{device});
        return player.play(file, abort);
    }

    QTemporaryDir dir;
    // Setting this before play makes the player return Aborted without opening the device.
    std::atomic<bool> abort{false};
};

// The WAV written by the file device must have the input's channels, rate and exact samples, down
// to a one-frame file.
TEST_F(SoundPlayerTest, WritesTheFramesOfTheFileToTheDevice)
{
    struct Case { int channels, rate, frames; };
    for (const Case c : {Case{2, 44100, 5000}, Case{1, 22050, 777}, Case{2, 8000, 1}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz " << c.frames);
        const WavData src = testsupport::makeTone(c.channels, c.rate, c.frames);
        ASSERT_TRUE(testsupport::writeWav(path("in.wav"), src));
        // Removes the previous case's output so readWav sees only what this play wrote.
        QFile::remove(dir.filePath("out.wav"));

        EXPECT_EQ(play(path("in.wav"), fileDevice()), SoundPlayer::Result::Played);

        const WavData out = testsupport::readWav(path("out.wav"));
        EXPECT_EQ(out.channels, src.channels);
        EXPECT_EQ(out.sampleRate, src.sampleRate);
        EXPECT_EQ(out.samples, src.samples);
    }
}

// Each failure returns its result code, writes nothing to stderr and creates no output file.
// Missing, corrupt and empty files all give NoFile; unknown devices and a missing card give
// NoDevice.
TEST_F(SoundPlayerTest, BadFilesAndDevicesPlayNothingAndPrintNothing)
{
    ASSERT_TRUE(testsupport::writeWav(path("good.wav"), testsupport::makeTone(1, 8000, 100)));
    {
        QFile f(dir.filePath("corrupt.wav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is passed explicitly because the literal holds NUL bytes.
        f.write("RIFF\x10\x00\x00\x00WAVEfmt garbage that is no sound file", 44);
    }
    {
        // Opening for writing creates a zero-length file, which the scope closes.
        QFile f(dir.filePath("empty.wav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case { const char* file; std::string device; SoundPlayer::Result expected; };
    const Case cases[] = {
        {"missing.wav", fileDevice(), SoundPlayer::Result::NoFile},
        {"corrupt.wav", fileDevice(), SoundPlayer::Result::NoFile},
        {"empty.wav", fileDevice(), SoundPlayer::Result::NoFile},
        {"good.wav", "no_such_device_kelvo", SoundPlayer::Result::NoDevice},
        {"good.wav", "hw:99,0", SoundPlayer::Result::NoDevice},
        {"good.wav", "default", SoundPlayer::Result::NoDevice}, // no sound card here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " on " + c.device);
        // Where /dev/snd exists the default device may really play, so that case is skipped.
        if (c.device == "default" && QFile::exists(QStringLiteral("/dev/snd")))
            continue; // a machine with a sound card really plays it
        testing::internal::CaptureStderr();
        const auto result = play(path(c.file), c.device);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(printed, "");
        EXPECT_FALSE(QFile::exists(dir.filePath("out.wav")));
    }
}

// With abort already true, play returns Aborted before any frame is written, so no output file
// appears.
TEST_F(SoundPlayerTest, AbortedBeforeStartWritesNothing)
{
    ASSERT_TRUE(testsupport::writeWav(path("in.wav"), testsupport::makeTone(2, 44100, 4000)));
    abort = true;
    EXPECT_EQ(play(path("in.wav"), fileDevice()), SoundPlayer::Result::Aborted);
    EXPECT_FALSE(QFile::exists(dir.filePath("out.wav")));
}

} // namespace
