// The build generates the seven sounds into the runnable folder's Sounds/ under the names the sound thread plays.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <set>

namespace {

// Reads a little-endian 32-bit value from the four bytes starting at at; callers reach at most
// offset 43, which the size check of 44 bytes guarantees exists.
quint32 le32(const QByteArray& b, int at) { return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24; }
quint16 le16(const QByteArray& b, int at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }

TEST(SoundFiles, SevenDistinctShortPcmWavFiles)
{
    const char* names[] = {"Windows Logon Sound.WAV", "cow_bell.WAV", "Windows Logoff Sound.WAV", "tada.WAV",
                           "Windows Notify.WAV", "Windows Balloon.WAV", "drum.WAV"};
    std::set<QByteArray> contents;
    for (const char* name : names) {
        QFile f(QDir(KELVO_RUN_DIR "/Sounds").filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray b = f.readAll();
        ASSERT_GE(b.size(), 44) << name;
        EXPECT_EQ(b.left(4), "RIFF") << name;
        // The RIFF size counts everything after the "RIFF" tag and this field, hence the file size
        // minus 8.
        EXPECT_EQ(le32(b, 4), quint32(b.size() - 8)) << name;
        EXPECT_EQ(b.mid(8, 8), "WAVEfmt ") << name;
        EXPECT_EQ(le16(b, 20), 1) << name << ": PCM";
        EXPECT_EQ(le16(b, 22), 1) << name << ": mono";
        EXPECT_EQ(le32(b, 24), 22050u) << name;
        EXPECT_EQ(le16(b, 34), 16) << name << ": 16-bit";
        EXPECT_EQ(b.mid(36, 4), "data") << name;
        const quint32 dataBytes = le32(b, 40);
        EXPECT_EQ(dataBytes, quint32(b.size() - 44)) << name;
        // At 22050 mono 16-bit samples a second the data runs 44100 bytes per second, so 882 bytes
        // is 20 ms and 88200 bytes is 2 s.
        EXPECT_GT(dataBytes, 22050u * 2 / 50) << name << ": at least 20 ms";
        EXPECT_LT(dataBytes, 22050u * 2 * 2) << name << ": under 2 s";
        contents.insert(b);
    }
    // Identical files collapse into one set entry, so seven entries means every sound differs byte
    // for byte.
    EXPECT_EQ(contents.size(), 7u);
}

} // namespace
