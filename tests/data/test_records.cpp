// Record classes of the data store: defaults, copy rules, node-stable lists and cursors.
#include "data/CQelBPerformanceType.h"
#include "data/CQelBProtocol.h"
#include "data/CQelBTest.h"
#include "data/CQelCard.h"
#include "data/CQelGroup.h"
#include "data/CQelTestref.h"
#include "data/CQelUser.h"
#include "data/User.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

#include <vector>

TEST(GroupRecord, NewGroupIsEmptyAndHasNoPersons)
{
    // A default-constructed group has ID -1, no name, a creation value of 0 and an empty person
    // list, so both cursor calls answer nullptr rather than failing on the empty list.
    CQelGroup g;
    EXPECT_EQ(g.GetID(), -1);
    EXPECT_TRUE(g.GetName().isEmpty());
    EXPECT_EQ(g.GetCreated(), 0.0);
    EXPECT_EQ(g.GetFirstPerson(), nullptr);
    EXPECT_EQ(g.GetNextPerson(), nullptr);
}

TEST(GroupRecord, CursorWalksThePersonsInTheOrderTheyWereAdded)
{
    CQelGroup g;
    std::vector<CQelPerson*> stored;
    for (const char* name : {"A", "B", "C"}) {
        CQelPerson p(&g);
        p.SetLastName(QString::fromLatin1(name));
        // Each local person goes out of scope at the end of its loop pass, so the pointer
        // AddPerson returns must address the group's own stored copy, not the argument.
        stored.push_back(g.AddPerson(p));
    }
    QStringList walked;
    for (CQelPerson* p = g.GetFirstPerson(); p; p = g.GetNextPerson())
        walked << p->GetLastName();
    EXPECT_EQ(walked, (QStringList{"A", "B", "C"}));
    // Adding more never moves what is already stored.
    for (int i = 0; i < 100; ++i)
        g.AddPerson(CQelPerson(&g));
    EXPECT_EQ(stored[0]->GetLastName(), QStringLiteral("A"));
    // The returned pointer equals the address of the third node of GetPersons(), so it is the list
    // element itself, and it is still valid after 100 more insertions.
    EXPECT_EQ(stored[2], &*std::next(g.GetPersons().begin(), 2));
}

TEST(GroupRecord, CopyRepointsItsPersonsAndOutlivesTheSource)
{
    auto source = std::make_unique<CQelGroup>();
    source->SetID(4);
    source->SetName(QStringLiteral("Clinic"));
    source->SetAdditionalInfo(QStringLiteral("info"));
    source->SetCreated(45000.5);
    CQelGroup other;
    CQelPerson mine(source.get());
    mine.SetLastName(QStringLiteral("Mine"));
    CQelPerson foreign(&other);
    source->AddPerson(mine);
    source->AddPerson(foreign);
    source->GetFirstPerson();  // cursor in the source's list

    // The source is destroyed before the copy is used, so the copy may hold no pointer into it:
    // ID, name, info and creation value are copied by value, and only persons that named the
    // source are repointed to the copy.
    CQelGroup copy(*source);
    source.reset();
    EXPECT_EQ(copy.GetID(), 4);
    EXPECT_EQ(copy.GetName(), QStringLiteral("Clinic"));
    EXPECT_EQ(copy.GetAdditionalInfo(), QStringLiteral("info"));
    EXPECT_EQ(copy.GetCreated(), 45000.5);
    CQelPerson* first = copy.GetFirstPerson();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetGroup(), &copy);
    EXPECT_EQ(first->GetLastName(), QStringLiteral("Mine"));
    CQelPerson* second = copy.GetNextPerson();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetGroup(), &other);  // it never named the source
    EXPECT_EQ(copy.GetNextPerson(), nullptr);

    CQelGroup assigned;
    // Assignment repoints the same way, to the assigned-to object rather than to the group it was
    // assigned from.
    assigned = copy;
    EXPECT_EQ(assigned.GetFirstPerson()->GetGroup(), &assigned);
}

TEST(PersonRecord, DefaultsAndEightBitAdditionalInfo)
{
    CQelGroup g;
    CQelPerson p(&g);
    EXPECT_EQ(p.GetGroup(), &g);
    EXPECT_EQ(p.GetID(), -1);
    EXPECT_EQ(p.GetHeight(), 0);
    EXPECT_EQ(p.GetWeight(), 0);
    EXPECT_EQ(p.GetDateOfBirth(), 0.0);
    EXPECT_TRUE(p.GetCustomID().isEmpty());
    EXPECT_TRUE(p.GetAdditionalInfo().empty());
    // Windows-1252 keeps "é" and "€", loses a character it has no byte for.
    EXPECT_TRUE(p.SetAdditionalInfo(QString::fromUtf8("é€ж")));
    // Expected bytes: 0xE9 for "é", 0x80 for "€", and '?' for "ж". SetAdditionalInfo still answers
    // true when a character is replaced.
    EXPECT_EQ(p.GetAdditionalInfo(), std::string("\xE9\x80?"));
    // GetID hands out a reference to the stored field, so the reference sees the later SetID.
    const int& id = p.GetID();
    p.SetID(12);
    EXPECT_EQ(id, 12);
}

TEST(ProtocolRecord, SampleFrequencyRange)
{
    struct Case { int value; bool accepted; };
    // Each case starts from an accepted 100. A rejected value such as 49, 40 or 401 answers false
    // and leaves 100 in place, while 50 and 400 show that both ends of the range are accepted.
    for (Case c : {Case{49, false}, Case{401, false}, Case{40, false}, Case{50, true}, Case{400, true}, Case{200, true}}) {
        CQelBProtocol p;
        p.SetSampleFrequency(100);
        EXPECT_EQ(p.SetSampleFrequency(c.value), c.accepted) << c.value;
        EXPECT_EQ(p.GetSampleFrequency(), c.accepted ? c.value : 100) << c.value;
    }
    CQelBProtocol fresh;
    EXPECT_EQ(fresh.GetID(), -1);
    EXPECT_EQ(fresh.GetMeasureTime(), 0);
    EXPECT_EQ(fresh.GetAverageFactor(), 1);
    EXPECT_FALSE(fresh.GetHasBPerfs());
    // The default frequency is only checked against the lower end of the accepted range.
    EXPECT_GE(fresh.GetSampleFrequency(), 50);
    EXPECT_EQ(fresh.GetFirstPerformance(), nullptr);
}

TEST(ProtocolRecord, PerformancesStaySortedStablyAndNameTheProtocol)
{
    CQelBProtocol p;
    CQelBProtocol elsewhere;
    std::vector<CQelBPerformance*> stored;
    int tag = 0;
    // Input order is 3/"0", 1/"1", 2/"2", 1/"3". Sorting by execute number while keeping insertion
    // order among equals gives 1:1, 1:3, 2:2, 3:0. Each stored element is repointed to p even
    // though it was built naming another protocol.
    for (int n : {3, 1, 2, 1}) {
        CQelBPerformance perf(&elsewhere);
        perf.SetExecuteNumber(n);
        perf.SetName(QString::number(tag++));
        stored.push_back(p.AddPerformance(perf));
    }
    QStringList order;
    for (CQelBPerformance* x = p.GetFirstPerformance(); x; x = p.GetNextPerformance()) {
        order << QString::number(x->GetExecuteNumber()) + ":" + x->GetName();
        EXPECT_EQ(x->GetProtocol(), &p);
    }
    EXPECT_EQ(order, (QStringList{"1:1", "1:3", "2:2", "3:0"}));
    EXPECT_EQ(stored[0]->GetName(), QStringLiteral("0"));  // sorting moved no element
}

TEST(ProtocolRecord, CopyTakesPerformancesOnlyWhenFlagged)
{
    CQelBProtocol p;
    p.SetID(3);
    p.SetName(QStringLiteral("Romberg"));
    p.SetSampleFrequency(100);
    p.AddPerformance(CQelBPerformance());
    p.AddPerformance(CQelBPerformance());

    // Without the HasBPerfs flag the copy takes the scalar fields but no performances.
    CQelBProtocol without(p);
    EXPECT_EQ(without.GetID(), 3);
    EXPECT_EQ(without.GetName(), QStringLiteral("Romberg"));
    EXPECT_EQ(without.GetSampleFrequency(), 100);
    EXPECT_TRUE(without.GetPerformances().empty());

    p.SetHasBPerfs(true);
    CQelBProtocol with(p);
    ASSERT_EQ(with.GetPerformances().size(), 2u);
    for (const CQelBPerformance& x : with.GetPerformances())
        EXPECT_EQ(x.GetProtocol(), &with);
    CQelBProtocol assigned;
    assigned = with;
    // Assignment of a protocol that carries performances repoints them to the assigned-to object.
    EXPECT_EQ(assigned.GetFirstPerformance()->GetProtocol(), &assigned);
}

TEST(TestRecords, StubEqualityAndTestCopies)
{
    CQelPerson person;
    CQelBTest::Stub a(&person), b;
    EXPECT_EQ(a.GetID(), -1);
    EXPECT_EQ(a.GetProtocol(), nullptr);
    EXPECT_EQ(a.GetSensorCount(), 0);
    // A default stub and one built on a person compare equal, and they stay equal after both get
    // ID 5 and only one gets a test name.
    EXPECT_TRUE(a == b);
    a.SetID(5);
    a.SetTestName(QStringLiteral("x"));
    b.SetID(5);
    EXPECT_TRUE(a == b);

    CQelBProtocol protocol;
    a.SetProtocol(&protocol);
    // A test built from a stub takes its ID, name, person and protocol.
    CQelBTest test(a);
    EXPECT_EQ(test.GetID(), 5);
    EXPECT_EQ(test.GetTestName(), QStringLiteral("x"));
    EXPECT_EQ(test.GetPerson(), &person);
    EXPECT_EQ(test.GetProtocol(), &protocol);
    CQelBTestPerformance perf;
    perf.SetDataX({1.5, 2.5});
    test.AddPerformance(perf);
    // AddPerformance sets the stored performance's test to the owning test.
    EXPECT_EQ(test.GetFirstPerformance()->GetTest(), &test);

    CQelBTest copy(test);
    // Copying a test repoints its performances to the copy and copies their sample data.
    EXPECT_EQ(copy.GetFirstPerformance()->GetTest(), &copy);
    EXPECT_EQ(copy.GetFirstPerformance()->GetDataX(), (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(copy.GetNextPerformance(), nullptr);
}

TEST(SmallRecords, EveryFieldStartsDefined)
{
    CQelTestref ref;
    EXPECT_EQ(ref.GetID(), -1);
    EXPECT_TRUE(ref.GetSoftware().empty());
    EXPECT_TRUE(ref.GetTableName().empty());
    EXPECT_EQ(ref.GetCreated(), 0.0);
    // Passing nullptr to SetSoftware leaves an empty string rather than failing.
    ref.SetSoftware(nullptr);
    EXPECT_TRUE(ref.GetSoftware().empty());

    User u;
    // A new user starts at access level 3 with no last login and automatic login off.
    EXPECT_EQ(u.GetAccessLevel(), 3);
    EXPECT_EQ(u.GetLastLogin(), 0.0);
    EXPECT_FALSE(u.GetAutomaticLogin());
    u.SetNameAndPassword(QStringLiteral("n"), QStringLiteral("p"));
    EXPECT_EQ(u.GetUserName(), QStringLiteral("n"));
    EXPECT_EQ(u.GetUserPassword(), QStringLiteral("p"));

    CQelUser cu;
    EXPECT_TRUE(cu.GetUserName().empty());
    EXPECT_EQ(cu.GetPersonID(), 0);

    CQelCard card;
    EXPECT_EQ(card.GetPerson(), nullptr);
    EXPECT_EQ(card.GetCardType(), 0);
    EXPECT_TRUE(card.GetWelcomeName().isEmpty());

    CQelBPerformanceType type;
    EXPECT_EQ(type.GetID(), 0);
    EXPECT_TRUE(type.GetName().empty());
    CQelBPerformance perf;
    EXPECT_EQ(perf.GetType(), nullptr);
    EXPECT_EQ(perf.GetProtocol(), nullptr);
    EXPECT_EQ(perf.GetExecuteNumber(), 0);
    CQelBTestPerformance tp;
    EXPECT_EQ(tp.GetLeftDistribution(), 0.0f);
    EXPECT_TRUE(tp.GetForceData().empty());
}
