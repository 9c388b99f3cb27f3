// Training and maze records: defaults, copies and equality.
#include "data/CQelPerson.h"
#include "data/CQelMaze.h"
#include "data/CQelTraining.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

TEST(TrainingRecord, NewTrainingHasTheDefaultsOfTheTable)
{
    CQelPerson person;
    CQelTraining t(&person);
    // An ID of -1 marks a record that has never been saved.
    EXPECT_EQ(t.GetID(), -1);
    // Settings start as the text "0", while the other texts start empty.
    EXPECT_EQ(t.GetSettings(), QStringLiteral("0"));
    EXPECT_TRUE(t.GetData().empty());
    EXPECT_EQ(t.GetResult(), 0.0);
    EXPECT_EQ(t.GetDuration(), 0);
    EXPECT_EQ(t.GetCreated(), 0.0);
    EXPECT_TRUE(t.GetType().isEmpty());
    EXPECT_TRUE(t.GetSpeed().isEmpty());
    EXPECT_TRUE(t.GetTrainingName().isEmpty());
    EXPECT_TRUE(t.GetSupervisor().isEmpty());
    EXPECT_TRUE(t.GetTrainingInfo().isEmpty());
    EXPECT_EQ(t.GetPerson(), &person);
    // Without a person argument, the person pointer is null.
    EXPECT_EQ(CQelTraining().GetPerson(), nullptr);
}

TEST(TrainingRecord, EqualityComparesTheIdentifierOnly)
{
    CQelTraining a, b;
    // Both records still have ID -1, so they compare equal.
    EXPECT_TRUE(a == b);  // both unsaved
    // Different results do not affect equality.
    a.SetResult(10);
    b.SetResult(20);
    a.SetID(7);
    b.SetID(7);
    EXPECT_TRUE(a == b);
    b.SetID(8);
    EXPECT_FALSE(a == b);
}

TEST(TrainingRecord, CopyOwnsItsOwnDataAndKeepsThePerson)
{
    CQelPerson person;
    CQelTraining a(&person);
    a.SetData({1, 2, 3});
    a.SetTrainingName(QStringLiteral("morning"));
    // The copy is made before a is changed below.
    CQelTraining b(a);
    // Changing and growing a's data must leave b's three values as they were.
    a.GetData()[0] = 99;
    a.GetData().push_back(4);
    EXPECT_EQ(b.GetData(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(b.GetPerson(), &person);
    EXPECT_EQ(b.GetTrainingName(), QStringLiteral("morning"));
    // The copy still accepts a new supervisor, and SetSupervisor answers true.
    EXPECT_TRUE(b.SetSupervisor(QStringLiteral("S")));
}

// Records that share their texts, duration and person (as the cached trainings of a load do) stay
// separate records: a change to one, field by field, never shows in the other; a moved-from record is
// still a whole record.
TEST(TrainingRecord, SharedTextsChangeOnlyInTheRecordThatIsChanged)
{
    CQelPerson ann, bob;
    CQelTraining first(&ann);
    first.SetType(QStringLiteral("Chase"));
    first.SetSpeed(QStringLiteral("Fast"));
    first.SetSettings(QStringLiteral("3;1"));
    first.SetTrainingName(QStringLiteral("Morning"));
    first.SetSupervisor(QStringLiteral("Sue"));
    first.SetTrainingInfo(QStringLiteral("info"));
    first.SetDuration(60);
    // Each entry changes one field of the second record, and the loop checks that the change shows
    // in second's description while first stays as it was.
    const struct {
        const char* field;
        std::function<void(CQelTraining&)> change;
    } changes[] = {
        {"type", [](CQelTraining& t) { t.SetType(QStringLiteral("Maze")); }},
        {"speed", [](CQelTraining& t) { t.SetSpeed(QStringLiteral("Slow")); }},
        {"settings", [](CQelTraining& t) { t.SetSettings(QStringLiteral("0")); }},
        {"name", [](CQelTraining& t) { t.SetTrainingName(QStringLiteral("Evening")); }},
        {"supervisor", [](CQelTraining& t) { t.SetSupervisor(QStringLiteral("Tom")); }},
        {"info", [](CQelTraining& t) { t.SetTrainingInfo(QString()); }},
        {"duration", [](CQelTraining& t) { t.SetDuration(90); }},
        {"person", [&](CQelTraining& t) { t.SetPerson(&bob); }},
    };
    // The person is compared by address, turned into a number so it fits the text list.
    const auto describe = [](const CQelTraining& t) {
        return QStringList{t.GetType(), t.GetSpeed(), t.GetSettings(), t.GetTrainingName(), t.GetSupervisor(),
                           t.GetTrainingInfo(), QString::number(t.GetDuration()),
                           QString::number(reinterpret_cast<quintptr>(t.GetPerson()))};
    };
    const QStringList original = describe(first);
    for (const auto& c : changes) {
        SCOPED_TRACE(c.field);
        // A fresh record for each change, so every case starts from first's values alone.
        CQelTraining second(nullptr);
        // SetTextsFrom also brings over the duration and the person, as the equal description
        // shows.
        second.SetTextsFrom(first);
        EXPECT_EQ(describe(second), original);
        c.change(second);
        EXPECT_NE(describe(second), original);
        EXPECT_EQ(describe(first), original);
    }

    // moved is a copy of first, so it shares first's texts before being moved from.
    CQelTraining moved(first);
    moved.SetData({1, 2});
    CQelTraining target(std::move(moved));
    EXPECT_EQ(target.GetData(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(describe(moved), original);  // NOLINT(bugprone-use-after-move): still a whole record
}

TEST(MazeRecord, DefaultsAndCellCopies)
{
    CQelMaze m;
    EXPECT_EQ(m.GetID(), -1);
    EXPECT_EQ(m.GetRows(), 0);
    EXPECT_EQ(m.GetColumns(), 0);
    EXPECT_EQ(m.GetStartingCorner(), 0);
    EXPECT_EQ(m.GetCreated(), 0.0);
    EXPECT_TRUE(m.GetData().empty());

    // A default cell has index 0 and no walls set.
    Cell c;
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.west | c.east | c.north | c.south, 0);
    c.index = 4;
    c.east = 1;
    // The copy compares equal field for field.
    Cell d(c);
    EXPECT_EQ(d, c);

    // SetData answers true, and the copy taken next must keep its own cells when m's first cell
    // changes.
    EXPECT_TRUE(m.SetData({c, d}));
    CQelMaze copy(m);
    m.GetData()[0].south = 1;
    EXPECT_EQ(copy.GetData()[0].south, 0);
    EXPECT_EQ(copy.GetData().size(), 2u);
}
