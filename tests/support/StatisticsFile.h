#pragma once
// The overall game statistics as one value: read from and stored into a settings record, and as the
// statistics sections of a "Settings.ini" (CRLF lines, each section's keys in the order the settings
// controller writes them, so that writing the values back keeps the text as it is). For the tests of
// the games' statistics.
#include "services/CQelBSettingsCtrl.h"
#include "services/CQelSettings.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace testsupport {

struct OverallStatistics {
    int chaseCount = 0, chaseSum = 0;
    int mazeCount = 0, mazeBestSmall = 0, mazeBestBig = 0, mazeDonuts = 0;
    int tennisCount = 0, tennisBest = 0, tennisSmash = 0;
    int staticCount = 0, staticSum = 0, staticCheckpoints = 0;
    int stepperCount = 0, stepperBest = 0, stepperStars = 0;

    bool operator==(const OverallStatistics&) const = default;

    static OverallStatistics Of(const CQelSettings& s)
    {
        return {s.GetChaseCounter(),   s.GetChaseAverage(),  s.GetMazeCounter(),    s.GetMazeBestSmall(),
                s.GetMazeBestBig(),    s.GetMazeDonuts(),    s.GetTennisCounter(),  s.GetTennisBest(),
                s.GetTennisSmash(),    s.GetStaticCounter(), s.GetStaticAverage(),  s.GetStaticCheckpoints(),
                s.GetStepperCounter(), s.GetStepperBest(),   s.GetStepperStars()};
    }
    void StoreIn(CQelSettings& s) const
    {
        s.SetChaseStatistics(chaseCount, chaseSum);
        s.SetMazeStatistics(mazeCount, mazeBestSmall, mazeBestBig, mazeDonuts);
        s.SetTennisStatistics(tennisCount, tennisBest, tennisSmash);
        s.SetStaticStatistics(staticCount, staticSum, staticCheckpoints);
        s.SetStepperStatistics(stepperCount, stepperBest, stepperStars);
    }
    QByteArray IniText() const
    {
        const auto line = [](const char* key, int value) { return QByteArray(key) + '=' + QByteArray::number(value) + "\r\n"; };
        return "[Chase]\r\n" + line("Counter", chaseCount) + line("Average", chaseSum) +   //
               "[Maze]\r\n" + line("Counter", mazeCount) + line("BestDonuts", mazeDonuts) + //
               line("BestSmall", mazeBestSmall) + line("BestBig", mazeBestBig) +            //
               "[Tennis]\r\n" + line("Counter", tennisCount) + line("Best", tennisBest) +   //
               line("Smash", tennisSmash) +                                                 //
               "[Static]\r\n" + line("Counter", staticCount) + line("Average", staticSum) + //
               line("Checkpoints", staticCheckpoints) +                                     //
               "[Stepper]\r\n" + line("Counter", stepperCount) + line("Best", stepperBest) + line("Stars", stepperStars);
    }
};

inline void PrintTo(const OverallStatistics& s, std::ostream* os)
{
    *os << "Chase " << s.chaseCount << '/' << s.chaseSum << ", Maze " << s.mazeCount << '/' << s.mazeBestSmall << '/'
        << s.mazeBestBig << '/' << s.mazeDonuts << ", Tennis " << s.tennisCount << '/' << s.tennisBest << '/'
        << s.tennisSmash << ", Static " << s.staticCount << '/' << s.staticSum << '/' << s.staticCheckpoints
        << ", Stepper " << s.stepperCount << '/' << s.stepperBest << '/' << s.stepperStars;
}

// Statistics a long-used program has gathered: every value different, no best time of the big maze yet.
inline OverallStatistics UsedStatistics()
{
    OverallStatistics s;
    s.chaseCount = 4, s.chaseSum = 250;
    s.mazeCount = 7, s.mazeBestSmall = 95, s.mazeBestBig = 0, s.mazeDonuts = 3;
    s.tennisCount = 5, s.tennisBest = 730, s.tennisSmash = 212;
    s.staticCount = 3, s.staticSum = 560, s.staticCheckpoints = 8;
    s.stepperCount = 6, s.stepperBest = 17, s.stepperStars = 52;
    return s;
}

// A "Settings.ini" in a folder of its own, read into and written from a record of its own.
struct StatisticsFolder {
    QTemporaryDir dir;
    CQelSettings record;

    QString path() const { return dir.filePath(QStringLiteral("Settings.ini")); }
    // The file with the statistics of a long-used program; answers whether it was written.
    bool writeUsed() const
    {
        QFile file(path());
        return file.open(QIODevice::WriteOnly) && file.write(UsedStatistics().IniText()) > 0;
    }
    QByteArray text() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The settings controller over the file (reads it into the record); `writer` (borrowed) stands in for
    // the file system when it is given.
    std::unique_ptr<CQelBSettingsCtrl> open(port::MessageSink* messages, port::FileWriter* writer = nullptr)
    {
        CQelSettingsCtrl::Options options;
        options.folder = dir.path();
        options.writer = writer;
        options.messages = messages;
        return std::make_unique<CQelBSettingsCtrl>(QStringLiteral("Settings.ini"), options, &record);
    }
};

} // namespace testsupport
