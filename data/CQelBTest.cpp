/*
 * Holds a test's performances in a list, each pointing back at its test, with a member cursor for
 * walking them. Copying points the back-pointers at the copy and restarts the cursor.
 */
#include "data/CQelBTest.h"

CQelBTest::CQelBTest(const Stub& stub) : Stub(stub), m_cursor(m_performances.begin()) {}

CQelBTest::CQelBTest(const CQelBTest& other) : Stub(other), m_cursor(m_performances.begin())
{
    CopyPerformances(other);
}

CQelBTest& CQelBTest::operator=(const CQelBTest& other)
{
    if (this != &other) {
        Stub::operator=(other);
        CopyPerformances(other);
    }
    return *this;
}

void CQelBTest::CopyPerformances(const CQelBTest& other)
{
    m_performances = other.m_performances;
    for (CQelBTestPerformance& p : m_performances) {
        // Only performances that named the source move to the copy; one that points at another
        // test or at none keeps its pointer.
        if (p.GetTest() == &other)
            p.SetTest(this);
    }
    m_cursor = m_performances.begin();
}

CQelBTestPerformance* CQelBTest::AddPerformance(const CQelBTestPerformance& performance)
{
    m_performances.push_back(performance);
    m_performances.back().SetTest(this);
    return &m_performances.back();
}

CQelBTestPerformance* CQelBTest::GetFirstPerformance()
{
    m_cursor = m_performances.begin();
    if (m_cursor == m_performances.end())
        return nullptr;
    return &*m_cursor++;
}

CQelBTestPerformance* CQelBTest::GetNextPerformance()
{
    if (m_cursor == m_performances.end())
        return nullptr;
    return &*m_cursor++;
}
