// The sound thread: one request at a time, only while idle and with sounds on; a stop never hangs.
#include "services/BeepThread.h"
#include "services/CQelSettings.h"
#include "tests/support/WavFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

constexpr int kBoundMs = 10000; // generous bound for a wait that normally ends at once

// A player that records its calls and, while held, blocks until released or aborted.
struct FakePlayer {
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::string> played;
        bool holding = false;
        bool inside = false;
        bool ignoreAbort = false;
    };
    std::shared_ptr<Shared> s = std::make_shared<Shared>();

    BeepThread::Player player() const
    {
        return [s = s](const std::string& path, const std::atomic<bool>& abort) {
            std::unique_lock lock(s->m);
            s->played.push_back(path);
            s->inside = true;
            s->cv.notify_all();
            // The condition variable is woken by the test when it releases or raises abort.
            while (s->holding && (s->ignoreAbort || !abort.load()))
                s->cv.wait_for(lock, std::chrono::milliseconds(5));
            s->inside = false;
            s->cv.notify_all();
        };
    }
    bool waitInside()
    {
        std::unique_lock lock(s->m);
        return s->cv.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return s->inside; });
    }
    void release()
    {
        std::lock_guard lock(s->m);
        s->holding = false;
        s->cv.notify_all();
    }
    std::vector<std::string> played()
    {
        std::lock_guard lock(s->m);
        return s->played;
    }
};

class BeepThreadTest : public ::testing::Test {
protected:
    void SetUp() override { settings.SetSounds(true); }
    CQelSettings settings;
    QTemporaryDir dir;
    FakePlayer fake;
};

TEST_F(BeepThreadTest, SoundIdsMapToTheSevenFiles)
{
    const char* names[] = {"Windows Logon Sound.WAV", "cow_bell.WAV", "Windows Logoff Sound.WAV", "tada.WAV",
                           "Windows Notify.WAV", "Windows Balloon.WAV", "drum.WAV"};
    for (int id = 0; id < 7; ++id)
        EXPECT_EQ(BeepThread::SoundFileName(id), QString::fromLatin1(names[id]));
    EXPECT_TRUE(BeepThread::SoundFileName(-1).isEmpty());
    EXPECT_TRUE(BeepThread::SoundFileName(7).isEmpty());
}

TEST_F(BeepThreadTest, NamedSoundsPlayTheirFiles)
{
    const struct {
        sound::Number number;
        const char* file;
    } cases[] = {
        {sound::End, "tada.WAV"},
        {sound::Click, "Windows Balloon.WAV"},
        {sound::Card, "Windows Notify.WAV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(BeepThread::SoundFileName(c.number), QString::fromLatin1(c.file));
    }
}

TEST_F(BeepThreadTest, PlaysTheRequestedFileAndGoesIdle)
{
    BeepThread beep(settings, dir.path(), fake.player());
    beep.Play(5);
    ASSERT_TRUE(beep.WaitIdle(kBoundMs));
    ASSERT_EQ(fake.played().size(), 1u);
    EXPECT_EQ(fake.played()[0], QFile::encodeName(dir.filePath("Windows Balloon.WAV")).toStdString());
    beep.Play(3); // idle again: the next request passes
    ASSERT_TRUE(beep.WaitIdle(kBoundMs));
    EXPECT_EQ(fake.played().size(), 2u);
}

TEST_F(BeepThreadTest, SoundsOffOrUnknownIdPlaysNothing)
{
    BeepThread beep(settings, dir.path(), fake.player());
    for (int id : {-1, 7, 1000}) {
        beep.Play(id);
        EXPECT_TRUE(beep.IsIdle()) << id;
    }
    settings.SetSounds(false);
    beep.Play(5);
    EXPECT_TRUE(beep.IsIdle());
    settings.SetSounds(true);
    beep.Play(4);
    ASSERT_TRUE(beep.WaitIdle(kBoundMs));
    EXPECT_EQ(fake.played().size(), 1u); // only the last one
}

TEST_F(BeepThreadTest, RequestWhilePlayingIsDropped)
{
    fake.s->holding = true;
    BeepThread beep(settings, dir.path(), fake.player());
    beep.Play(5);
    beep.Play(3); // may come before or after the worker picked up the first: dropped either way
    ASSERT_TRUE(fake.waitInside());
    beep.Play(4);
    EXPECT_FALSE(beep.IsIdle());
    fake.release();
    ASSERT_TRUE(beep.WaitIdle(kBoundMs));
    const auto played = fake.played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_NE(played[0].find("Windows Balloon.WAV"), std::string::npos);
}

TEST_F(BeepThreadTest, StoppingDuringAPlayReturns)
{
    fake.s->holding = true;
    {
        BeepThread beep(settings, dir.path(), fake.player());
        beep.Play(3);
        ASSERT_TRUE(fake.waitInside());
    } // the destructor raises abort; the player returns
    std::unique_lock lock(fake.s->m);
    EXPECT_FALSE(fake.s->inside);
}

TEST_F(BeepThreadTest, StoppingAStalledPlayReturnsWithinTheBound)
{
    fake.s->holding = true;
    fake.s->ignoreAbort = true; // like a driver call that never comes back
    {
        BeepThread beep(settings, dir.path(), fake.player());
        beep.SetStopWaitMs(20);
        beep.Play(3);
        ASSERT_TRUE(fake.waitInside());
    } // returns after the bound although the player is still inside
    fake.release(); // the worker still owns everything it touches and ends cleanly
    std::unique_lock lock(fake.s->m);
    EXPECT_TRUE(fake.s->cv.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return !fake.s->inside; }));
}

// The real player, into ALSA's file output device.
class BeepThreadAlsaTest : public BeepThreadTest {
protected:
    std::string out() const { return QFile::encodeName(dir.filePath("out.wav")).toStdString(); }
    std::string fileDevice() const { return "file:'" + out() + "',wav"; }
    std::string sound(int id) const { return QFile::encodeName(dir.filePath(BeepThread::SoundFileName(id))).toStdString(); }
};

TEST_F(BeepThreadAlsaTest, PlaysTheFramesOfTheFile)
{
    const auto src = testsupport::makeTone(2, 44100, 3000);
    ASSERT_TRUE(testsupport::writeWav(sound(3), src));
    BeepThread beep(settings, dir.path(), fileDevice());
    beep.Play(3);
    ASSERT_TRUE(beep.WaitIdle(kBoundMs));
    const auto played = testsupport::readWav(out());
    EXPECT_EQ(played.channels, 2);
    EXPECT_EQ(played.samples, src.samples);
}

TEST_F(BeepThreadAlsaTest, MissingOrCorruptFileOrUnknownDeviceIsQuiet)
{
    ASSERT_TRUE(testsupport::writeWav(sound(5), testsupport::makeTone(1, 8000, 100)));
    {
        QFile f(QString::fromStdString(sound(4)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a WAV file at all");
    }
    struct Case { int id; std::string device; };
    const Case cases[] = {{3, fileDevice()}, {4, fileDevice()}, {5, "no_such_device_kelvo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testing::internal::CaptureStderr();
        {
            BeepThread beep(settings, dir.path(), c.device);
            beep.Play(c.id);
            EXPECT_TRUE(beep.WaitIdle(kBoundMs));
            beep.Play(c.id); // idle again: takes the next request
            EXPECT_TRUE(beep.WaitIdle(kBoundMs));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(QFile::exists(dir.filePath("out.wav")));
    }
}

} // namespace
