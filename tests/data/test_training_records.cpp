// Training and maze records: defaults, copies and equality.
#include "data/CQelPerson.h"
#include "data/CQelMaze.h"
#include "data/CQelTraining.h"

#include <gtest/gtest.h>

TEST(TrainingRecord, NewTrainingHasTheDefaultsOfTheTable)
{
    CQelPerson person;
    CQelTraining t(&person);
    EXPECT_EQ(t.GetID(), -1);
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
    EXPECT_EQ(CQelTraining().GetPerson(), nullptr);
}

TEST(TrainingRecord, EqualityComparesTheIdentifierOnly)
{
    CQelTraining a, b;
    EXPECT_TRUE(a == b);  // both unsaved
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
    CQelTraining b(a);
    a.GetData()[0] = 99;
    a.GetData().push_back(4);
    EXPECT_EQ(b.GetData(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(b.GetPerson(), &person);
    EXPECT_EQ(b.GetTrainingName(), QStringLiteral("morning"));
    EXPECT_TRUE(b.SetSupervisor(QStringLiteral("S")));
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

    Cell c;
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.west | c.east | c.north | c.south, 0);
    c.index = 4;
    c.east = 1;
    Cell d(c);
    EXPECT_EQ(d, c);

    EXPECT_TRUE(m.SetData({c, d}));
    CQelMaze copy(m);
    m.GetData()[0].south = 1;
    EXPECT_EQ(copy.GetData()[0].south, 0);
    EXPECT_EQ(copy.GetData().size(), 2u);
}
